/*
 * Holds the help texts for the toolbars, the bond menu and the clips, and words the answer to
 * where the sound comes from. Toolbar lookups reduce the engine's state to a form number, search a
 * table for the item id and that form, and fill the caller's title and description. The routing
 * sentence is chosen by the code of a sound situation and filled in with its device, plugin and
 * port names. Most questions come in two overloads: one takes plain values and does the work, the
 * other reads those values from the engine and forwards them.
 */
#include "Gui/Tour/TourHelpTexts.h"

#include "SelkorEngine.h"
#include "Utility/AtomicWrapper.h"

namespace Gui::Tour
{
    namespace
    {
        /** One row of a help table. Rows of an id that reads the engine's state come once per
            case, told apart by form (0 for a row that has one form only). */
        struct TourHelpRow
        {
            // Not unique within a table: an item with several forms repeats its id, and the ids
            // have gaps, so a row is found by searching and not by index.
            int id;
            // A row with form 0 answers whatever form is asked for, so an id must have either one
            // such row or a set of numbered ones. Mixed, a form 0 row placed first would hide the
            // others.
            int form;
            const char* title;
            const char* description;   // none: the entry's text is built (the Bond chip)
        };

        // Shared by top items 13 and 14, which therefore cannot drift apart in wording.
        constexpr const char* tourPlayStopText = "Start and stop the sequencer. Inside a DAW, it follows the DAW's transport.";
        // Shared by bottom items 4 and 28.
        constexpr const char* tourDieText = "The star of the show. Roll it for a brand-new phrase (or groove, or progression - it rolls the sequencer you are looking at), shaped by the key, scale and temperature you set. Don't like it? Roll again. And again. No phrase police here. Its context menu is where you choose how it writes, per sequencer: Trained draws from a model that learned from music, Algorithmic follows a style's written rules - and on the chord and melodic sequencers the die changes colour to show which is on. It generates on your machine, so it works with the internet off.";

        // Forms of the rows that depend on state.
        constexpr int tourHelpStandalone = 1, tourHelpPlugin = 2;

        // Item 15 is the one id here with two forms, standalone and plugin. An id that is not
        // listed has no help, and the lookup then returns false.
        constexpr TourHelpRow tourTopHelpRows[] {
            { 1, 0, "About", "Click the logo for the version and the credits." },
            { 2, 0, "Copy", "Copy the whole preset to the clipboard - paste it into another Selkor." },
            { 5, 0, "New", "Start a fresh, empty preset." },
            { 6, 0, "Previous", "Load the previous preset in the list." },
            { 7, 0, "Presets", "The current preset's name, and the browser - opens the preset menu." },
            { 8, 0, "Next", "Load the next preset in the list." },
            { 9, 0, "Save", "Save the current preset." },
            { 10, 0, "Delete", "Delete the current preset." },
            { 11, 0, "Undo", "Undo the last change." },
            { 12, 0, "Redo", "Redo the last undone change." },
            { 13, 0, "Play / Stop", tourPlayStopText },
            { 14, 0, "Play / Stop", tourPlayStopText },
            { 15, tourHelpStandalone, "Tempo & sync", "The tempo, and the clock: this app's own, or the bond's." },
            { 15, tourHelpPlugin, "Tempo & sync", "The tempo, and the clock source: inside a DAW, both are the DAW's." },
            { 16, 0, "Menu", "Presets, edit and options - and this tutorial. Your customisation lives here." },
            { 17, 0, "Sequencer", "Switch between the Chord, Melodic and Rhythm sequencers. Use the context menu to mute one - a muted sequencer goes grey here and its grid dims." },
            { 19, 0, "Time signature", "The bar length used for the beat and bar markers." },
            { 21, 0, "Volume", "The master output level of the standalone app." },
            { 24, 0, "Fill", "Force every trig-condition step to fire while it is on - an instant fill." },
            { 26, 0, "Bond", nullptr },
            { 30, 0, "View", "What the grid shows under the notes: the aspect LED rows, the deviation lanes, the automation lanes." },
        };

        /** The form of bottom entry 1: view x 2 + 1 for the algorithmic source, + 2 for the trained. */
        constexpr int tourBottomStyleForm (ShownView view, bool trained) noexcept
        {
            // Gives each view its own pair of numbers: a view whose enum value is 0 gets 1 and 2,
            // and the next gets 3 and 4. Adding at least 1 keeps the result off 0 for the first
            // view, which matters because 0 is the form that matches every request.
            return (int) view * 2 + (trained ? 2 : 1);
        }

        // The rows of item 1 compute their form with the same function the lookup uses, so table
        // and lookup stay in step even if the order of the views changes. A new view needs two
        // more rows here, or item 1 has no help in it.
        constexpr TourHelpRow tourBottomHelpRows[] {
            { 1, tourBottomStyleForm (ShownView::chord, true), "Genre", "Which genre the trained chord generator draws from - Psy, House, Jazz and so on. Each has its own trained chord model. Switch the die to Algorithmic and this same button lists the chord styles instead." },
            { 1, tourBottomStyleForm (ShownView::chord, false), "Chord style", "The style whose rules the algorithmic chord generator follows. Picking one preloads its character dials; flavours, the dials and the Abstract Impression live in the Generator panel, and the last item of this menu opens it." },
            { 1, tourBottomStyleForm (ShownView::rhythm, true), "Training set", "Which trained drum style the generator draws from, such as 808. Switch the die to Algorithmic (style) and this same button lists the rhythm styles instead." },
            { 1, tourBottomStyleForm (ShownView::rhythm, false), "Rhythm style", "The style whose rules the algorithmic rhythm generator plays - the same pick the Generator panel makes, where the flavour, the section and the dials are. The last item of this menu opens the panel." },
            { 1, tourBottomStyleForm (ShownView::melodic, true), "Training set", "Which trained style the generator draws from. Switch the die to Algorithmic (style) and this same button lists the melodic styles instead." },
            { 1, tourBottomStyleForm (ShownView::melodic, false), "Melodic style", "The bass grammar the algorithmic melodic generator plays - the same pick the Generator panel makes, where the flavour and the dials are. The last item of this menu opens the panel." },
            { 2, 0, "Steps", "The length of the shown sequencer, in steps." },
            { 3, 0, "Temperature", "How adventurous the trained generator is: low stays close to the training, high gets wild. The algorithmic engine does not read it - its character lives in the Generator panel's dials - so it greys out when that engine is on." },
            { 4, 0, "The generate die", tourDieText },
            { 6, 0, "Scale", "The scale the generator snaps its notes to." },
            { 7, 0, "Key", "The key the generated phrase is built around." },
            { 8, 0, "Transpose", "Shift everything - melody and chords together - up or down in semitones. One control for both, live from any view, and playable from a MIDI keyboard." },
            { 9, 0, "Root key", "The root note everything is transposed around." },
            { 10, 0, "Speed", "This sequencer's step rate - its clock division." },
            { 11, 0, "Pattern", "The current pattern slot - eight banks (A-H) of sixteen (A01-H16), each an independent snapshot you switch between." },
            { 14, 0, "Nudge left", "Rotate the sequencer you are looking at one step to the left: melodic, rhythm or chord." },
            { 15, 0, "Nudge right", "Rotate the sequencer you are looking at one step to the right: melodic, rhythm or chord." },
            { 16, 0, "Clips", "Show or hide the Clips panel: every sounding source as a MIDI clip, each one dragged into your DAW on its own, or all at once." },
            { 21, 0, "Keyboard", "Show or hide the on-screen keyboard." },
            { 22, 0, "Target", "Which phrase, A or B, the generator writes into." },
            { 23, 0, "Phrases", "The saved-phrase list for this preset." },
            { 24, 0, "Previous phrase", "Load the previous saved phrase." },
            { 25, 0, "Next phrase", "Load the next saved phrase." },
            { 26, 0, "Favourite", "Mark the current phrase as a favourite." },
            { 27, 0, "Unfavourite", "Take the current phrase off your favourites." },
            { 28, 0, "The generate die", tourDieText },
            { 29, 0, "Swing", "Shuffle the off-beats for a looser, human feel." },
        };

        // Both openings end in a space because bondHelpText sets the body directly after them.
        constexpr const char* tourBondSyncChipOpening = "The sync chip's menu holds the Bond row. ";
        constexpr const char* tourBondChipOpening = "The Bond chip's menu. ";
        constexpr const char* tourBondBody = "Bonded Selkors play one shared pattern, each only its own part. Start bond begins a new bond, named after this track, with this Selkor leading it. Join bond lists the bonds that are running, how many Selkors each has and which hosts they run in.";

        constexpr const char* tourClipsOwnership = "Everything Selkor writes leaves as ordinary MIDI. The Clips panel holds each part as a clip - drag one straight into your track and it stays yours, with Selkor gone from that track. Nothing is stored anywhere but on your machine.";

        // The array is taken by reference so that its length is deduced, which lets one function
        // search both tables. The first match wins: id 15 with form 2 passes over the standalone
        // row and returns the plugin one, while id 15 with form 0 matches nothing. The pointer
        // refers to a constant table and needs no release.
        template <size_t size>
        const TourHelpRow* tourFindHelpRow (const TourHelpRow (&rows)[size], int id, int form) noexcept
        {
            for (const auto& row : rows)
                if (row.id == id && (row.form == 0 || row.form == form))
                    return &row;
            return nullptr;
        }

        // Turns a search result into the answer of the public functions. For a null row it returns
        // false and leaves both strings as the caller passed them, so the caller must check the
        // result before showing them.
        bool tourFillHelp (const TourHelpRow* row, juce::String& title, juce::String& description)
        {
            if (row == nullptr)
                return false;

            title = juce::String (juce::CharPointer_UTF8 (row->title));
            // A null description stands for the Bond chip's text, not for an item without help.
            // Any other row given a null description would show that same text.
            description = row->description != nullptr ? juce::String (juce::CharPointer_UTF8 (row->description))
                                                      : bondHelpText (false);
            return true;
        }

        // The code of a standalone run whose notes go to the Selkor port with nothing playing them.
        constexpr int tourRoutingSelkorPortIdle = 9;

        // The sound-routing sentence's cores and tails.
        constexpr const char* tourRoutingNothingCore = "Nothing is receiving the notes: no MIDI output is set and the virtual MIDI port is off.";
        // A core states just where the notes go. The advice on what to do about it is added by
        // tourRoutingWithTail.
        constexpr const char* tourRoutingVirtualCore = "No MIDI output is set; the notes go out on Selkor's own virtual MIDI port only, so only something listening there hears them.";
        // Ends in a space because a core follows it, while the tails below start with one because
        // they follow a core.
        constexpr const char* tourRoutingDirectOpening = "The melodic part targets Direct, not one of the rig's instruments, so none of them plays it. ";
        constexpr const char* tourRoutingDirectTail = " Point its target at a rig device (the left panel's device settings) and that instrument is the sound.";
        // Used by the two cases where a device is targeted but cannot receive: its instrument is
        // not loaded, or it has no MIDI port.
        constexpr const char* tourRoutingOtherTarget = " Point the part at another target in the left panel's device settings.";
        constexpr const char* tourRoutingPlainTail = " Selkor itself makes no sound. Pick an output in the audio and MIDI settings, or build a rig, and the sound is whatever you point it at.";

        // Wraps a core according to the part's target. A direct part gets an explanation in front
        // and the advice to choose a rig device behind; any other gets the advice to pick an
        // output or build a rig. The core must be a complete sentence, as it stands between
        // others.
        juce::String tourRoutingWithTail (const juce::String& core, bool direct)
        {
            if (direct)
                return juce::String (tourRoutingDirectOpening) + core + tourRoutingDirectTail;
            return core + tourRoutingPlainTail;
        }
    }

    //==============================================================================
    bool toolbarItemHelp (int itemId, bool standalone, juce::String& title, juce::String& description)
    {
        // Only item 15 reads the standalone flag. The other items ask for form 0, which their
        // single rows have, so for them the flag makes no difference.
        const auto form = itemId == 15 ? (standalone ? tourHelpStandalone : tourHelpPlugin) : 0;
        return tourFillHelp (tourFindHelpRow (tourTopHelpRows, itemId, form), title, description);
    }

    // Answers for the running engine by supplying its standalone state. The lookup itself stays
    // free of the engine, so it can be asked about either kind of run.
    bool toolbarItemHelp (const SelkorEngine& engine, int itemId, juce::String& title, juce::String& description)
    {
        return toolbarItemHelp (itemId, engine.isStandalone(), title, description);
    }

    // The view and the source matter for item 1 alone. The rhythm view with an untrained source,
    // for example, finds "Rhythm style", and with a trained one "Training set"; item 2 gives
    // "Steps" in all cases.
    bool bottomToolbarItemHelp (int itemId, ShownView view, bool trainedSource, juce::String& title, juce::String& description)
    {
        const auto form = itemId == 1 ? tourBottomStyleForm (view, trainedSource) : 0;
        return tourFillHelp (tourFindHelpRow (tourBottomHelpRows, itemId, form), title, description);
    }

    // Derives one view from two separate flags. The order settles the overlap: if both are set,
    // chord wins, and with neither set the view is melodic, which has no flag of its own here.
    ShownView shownViewOf (const SelkorEngine& engine)
    {
        const auto& values = engine.cachedValues();
        if (loadCached (values.showChord) != 0)
            return ShownView::chord;
        if (loadCached (values.showRhythm) != 0)
            return ShownView::rhythm;
        return ShownView::melodic;
    }

    bool bottomToolbarItemHelp (const SelkorEngine& engine, int itemId, juce::String& title, juce::String& description)
    {
        const auto view = shownViewOf (engine);
        // Stays false for the other items, whose rows do not depend on the source, so the engine
        // is asked about it for item 1 only.
        auto trained = false;
        if (itemId == 1)
            trained = view == ShownView::chord    ? engine.chordSourceIsTrained()
                    : view == ShownView::rhythm   ? engine.rhythmSourceIsTrained()
                                                  : engine.melodicSourceIsTrained();
        return bottomToolbarItemHelp (itemId, view, trained, title, description);
    }

    // The same explanation serves two menus, and just the opening sentence names the one it
    // belongs to.
    juce::String bondHelpText (bool forSyncChip)
    {
        return juce::String (forSyncChip ? tourBondSyncChipOpening : tourBondChipOpening) + tourBondBody;
    }

    // The one source of this wording, used both for the fixed body of tour step 10 and by
    // tourStepText for that step.
    juce::String clipsOwnershipText()
    {
        return tourClipsOwnership;
    }

    // Maps each situation to one complete text. Names are inserted as they stand in the situation,
    // so the fields a case uses must be filled for its code: pluginName and deviceName for a
    // loaded plugin, deviceName and portName for a device with a port. The direct flag is read
    // only by the cases that go through tourRoutingWithTail.
    juce::String soundRoutingText (const SoundSituation& situation)
    {
        switch (situation.code)
        {
            case SoundSituation::hostPlays:
                return "Selkor plays instruments and makes no sound of its own. Put a synth after it on this track: Selkor sends the notes, the synth is the sound.";
            case SoundSituation::loadedPlugin:
                return "The sound comes from " + situation.pluginName + ", the instrument " + "Selkor" + " hosts for "
                       + situation.deviceName + ".";
            case SoundSituation::pluginNotLoaded:
                // The device is already the target here, so the advice is to choose another
                // target, and neither tail of tourRoutingWithTail applies.
                return "The instrument for " + situation.deviceName + " is not loaded, so nothing is receiving the notes." + tourRoutingOtherTarget;
            case SoundSituation::deviceWithPort:
                return "The notes go to " + situation.deviceName + " over " + situation.portName + " - that box is the sound. Selkor itself makes none.";
            case SoundSituation::deviceWithoutPort:
                return situation.deviceName + " on the rig has no MIDI port yet, so nothing is receiving the notes." + tourRoutingOtherTarget;
            case SoundSituation::midiPort:
                // The virtual port is mentioned only when it is on as well. For a port called X
                // the core then reads "The notes go out on X and on Selkor's own virtual MIDI port
                // - whatever listens there is the sound."
                return tourRoutingWithTail ("The notes go out on " + situation.portName
                                                + (situation.virtualPort ? " and on Selkor's own virtual MIDI port" : "")
                                                + " - whatever listens there is the sound.",
                                            situation.direct);
            // Here the virtual port is the sole way out, so no port name is inserted.
            case SoundSituation::virtualMidiPort:
                return tourRoutingWithTail (tourRoutingVirtualCore, situation.direct);
            case SoundSituation::demoSound:
                // The demo sound is heard in both variants; virtualPort only decides whether the
                // text says that MIDI is sent too.
                return situation.virtualPort ? "The demo sound plays these notes. This app also sends them on its Selkor port."
                                             : "The demo sound plays these notes. This app sends no MIDI.";
            // This label is a plain number defined above and not a SoundSituation name. It must
            // differ from the values of the other labels, or the switch does not compile.
            case tourRoutingSelkorPortIdle:
                return "Nothing plays these notes here. Switch the demo on to hear them, or take the Selkor port as an input in your DAW.";
            case SoundSituation::nothingPlays:
                return "Nothing plays these notes here. Switch the demo on to hear them, or bond this app with Selkor in your DAW.";
            case SoundSituation::bondPlays:
                return "Selkor in your DAW plays these notes in the bond.";
            // Also catches any code without a case of its own, which is then described as nothing
            // receiving the notes. A new code therefore needs a case here to get its own wording.
            default:
                return tourRoutingWithTail (tourRoutingNothingCore, situation.direct);
        }
    }

    // Asks about part 0, the melodic one, so the sentence can differ from what the other two
    // players would report.
    juce::String soundRoutingText (const SelkorEngine& engine)
    {
        return soundRoutingText (soundSituationFor (engine, 0));
    }

    // Needs both conditions: a plugin always gets false, and so does a standalone run launched
    // with bondHint set.
    bool syncChipHoldsBondRow (const SelkorEngine& engine)
    {
        return engine.isStandalone() && ! engine.getLaunchOptions().bondHint;
    }
}
