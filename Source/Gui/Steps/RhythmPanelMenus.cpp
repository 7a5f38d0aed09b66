/*
 * Builds the context menus for a rhythm voice and for a single step, and applies what is picked.
 * Some items carry their own action, while spice, step aspect, micro timing and condition choices
 * come back as a result number that the callback passed to show has to decode. The step menu keeps
 * its aspects, condition and base note in shared state, so a result is read against the menu as it
 * was shown. Freezing a melodic phrase or a chord runs through runFreeze, which reports the
 * outcome as a toast. Menu callbacks hold the panel through a SafePointer, because it may be gone
 * by the time one fires.
 */
#include "Gui/Steps/RhythmPanel.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Gui/Steps/VoiceColourPicker.h"
#include "SelkorEngine.h"
#include "Service/Hardware/PatternExporter.h"

#include <array>

namespace Gui
{
    namespace
    {
        constexpr int rhythmMenuMaxVoice = 20;
        constexpr int rhythmMenuMaxStep = 127;
        // Step lengths in per cent. The menu's Length choice is used directly as an index here, so
        // the order and the count must match the labels in showStepMenu, along with the count of 9
        // and the limit of 8 used there.
        constexpr std::array<int, 9> rhythmMenuLengths { 0, 25, 50, 75, 100, 110, 200, 300, 400 };
        // These ids must stay clear of 0 to 3, which the step menu uses for trigger, accent,
        // ratchet and humanise.
        constexpr int rhythmMenuNoteAspect = 100, rhythmMenuVelocityAspect = 101, rhythmMenuLengthAspect = 102;
        // The position in this table serves both as the aspect id in the step menu and as the lane
        // number given to rhythmLaneFiresAt, so the entries cannot be reordered on their own.
        const char* const rhythmMenuFlagLanes[] { "trigger", "accent", "ratchet" };

        // Looks the icon up by name so that callers need no ids; an unknown name gives 0, the same
        // value the freeze phrase items pass.
        int rhythmMenuIcon (const char* name)
        {
            for (const auto& entry : selkor::menu::menuIconTable)
                if (juce::String (entry.name) == name)
                    return entry.id;
            return 0;
        }

        /** The index of the nearest length of the table, the first of equally near ones; 0 below 1. */
        int rhythmMenuLengthIndex (int length)
        {
            if (length < 1)
                return 0;

            // The strict comparison keeps the earlier entry on a tie. A length of 105 is 5 away
            // from both 100 and 110 and stays at 100, index 4; 150 is closest to 110, index 5.
            int best = 0;
            for (int i = 1; i < (int) rhythmMenuLengths.size(); ++i)
                if (std::abs (rhythmMenuLengths[(size_t) i] - length) < std::abs (rhythmMenuLengths[(size_t) best] - length))
                    best = i;
            return best;
        }

        /** What a step menu's result callback needs of the step as it was shown. */
        struct RhythmStepMenuState
        {
            // The result callback decodes against this same list, so it has to be the one the menu
            // was built from.
            std::vector<selkor::StepAspectItem> aspects;
            selkor::StepCondition condition;
            // The note in the middle of the Note list; the callback adds the picked offset to it.
            int noteBase = 60;
        };

        // For an on/off aspect the count is 1 and there are no labels; for a list of choices it
        // equals the number of labels.
        selkor::StepAspectItem rhythmMenuAspect (int id, const juce::String& title, int value, int count,
                                                 juce::StringArray labels = {})
        {
            selkor::StepAspectItem item;
            item.aspect = id;
            item.name = title;
            item.value = value;
            item.choiceCount = count;
            item.labels = std::move (labels);
            return item;
        }
    }

    //==============================================================================
    void RhythmPanel::makeVoiceCurrent (int voice)
    {
        panel.setCurrentRhythmVoice (voice, true);
    }

    // Adds the header buttons' actions as menu items, with a Select item in front. Each item first
    // makes the voice current, then acts, then repaints.
    void RhythmPanel::addVoicePrimaryItems (juce::PopupMenu& menu, int voice)
    {
        const auto label = voiceLabel (voice);
        const auto muted = engine.isRhythmVoiceMuted (voice);
        const juce::Component::SafePointer<RhythmPanel> safe (this);

        const auto add = [&] (const juce::String& text, const char* icon, std::function<void (RhythmPanel&)> act)
        {
            // The callback runs after this function has returned, so it copies the panel pointer,
            // the voice and the action instead of referring to locals.
            selkor::menu::addActionItem (menu, text, rhythmMenuIcon (icon), [safe, voice, act]
            {
                if (safe == nullptr)
                    return;
                safe->makeVoiceCurrent (voice);
                act (*safe);
                safe->repaint();
            }, true);
        };

        // The action is empty because making the voice current, which the wrapper does for every
        // item, is all that selecting needs.
        add ("Select " + label, "select", [] (RhythmPanel&) {});
        add ("Regenerate " + label, "dice", [voice] (RhythmPanel& p) { p.engine.regenerateRhythmVoice (voice, false); });
        add ("Continue " + label + " groove", "dice", [voice] (RhythmPanel& p) { p.engine.regenerateRhythmVoice (voice, true); });
        add ("Mutate " + label, "mutate", [voice] (RhythmPanel& p) { p.engine.mutateRhythmVoice (voice, false); });
        // Uses the mute state read when the menu was built, so the item does what its text says
        // even if the state has changed since.
        add ((muted ? "Unmute " : "Mute ") + label, "hide",
             [voice, muted] (RhythmPanel& p) { p.engine.setRhythmVoiceMuted (voice, ! muted); });
        add ("Clear " + label, "clear", [voice] (RhythmPanel& p) { p.engine.clearRhythmVoice (voice); });
    }

    void RhythmPanel::showVoiceMenu (int voice, juce::Point<int> screenPosition)
    {
        voice = juce::jlimit (0, rhythmMenuMaxVoice, voice);
        const juce::Component::SafePointer<RhythmPanel> safe (this);
        // For menus that apply their changes themselves, such as the colour menu, and need only a
        // repaint afterwards.
        const auto repaintPanel = [safe] { if (safe != nullptr) safe->repaint(); };

        // An action of this menu: the voice made current, the action, a repaint.
        const auto action = [safe, voice] (std::function<void (RhythmPanel&)> act)
        {
            // Everything is captured by value, since the item fires after showVoiceMenu has
            // returned.
            return [safe, voice, act]
            {
                if (safe == nullptr)
                    return;
                safe->makeVoiceCurrent (voice);
                act (*safe);
                safe->repaint();
            };
        };

        juce::PopupMenu menu;
        addVoicePrimaryItems (menu, voice);

        menu.addSeparator();
        selkor::menu::addSubMenu (menu, "Colour", buildColourMenu (engine, voice, repaintPanel), rhythmMenuIcon ("colour"),
                                  true, false);

        menu.addSeparator();
        // These items have no callback here; their results are decoded in the lambda passed to
        // show at the end.
        selkor::addSpiceMenu (menu, true);

        // Paste: only what the clipboard offers, and nothing at all when it offers nothing.
        const auto pasteMenu = [this, voice] (const juce::String& lane)
        {
            // A pasteMenus function, when set, takes the place of the built-in menus. An empty
            // lane name asks for the whole voice's menu.
            if (pasteMenus != nullptr)
                return pasteMenus (voice, lane);
            return lane.isEmpty() ? PasteMenus::voiceMenu (engine, *this, voice)
                                  : PasteMenus::rhythmLaneMenu (engine, *this, voice, lane);
        };

        const auto pasteIcon = rhythmMenuIcon ("paste");
        const auto voicePaste = pasteMenu ({});
        juce::PopupMenu lanePaste;
        for (const juce::String lane : { "trigger", "accent", "ratchet", "humanize" })
        {
            const auto laneMenu = pasteMenu (lane);
            // Capitalises the engine's lane name for display, so "trigger" becomes "Trigger lane".
            if (laneMenu.getNumItems() > 0)
                selkor::menu::addSubMenu (lanePaste, lane.substring (0, 1).toUpperCase() + lane.substring (1) + " lane",
                                          laneMenu, pasteIcon, true, false);
        }

        if (voicePaste.getNumItems() > 0 || lanePaste.getNumItems() > 0)
        {
            menu.addSeparator();
            if (voicePaste.getNumItems() > 0)
                selkor::menu::addSubMenu (menu, "Paste voice", voicePaste, pasteIcon, true, false);
            if (lanePaste.getNumItems() > 0)
                selkor::menu::addSubMenu (menu, "Paste deviation lane", lanePaste, pasteIcon, true, false);
        }

        menu.addSeparator();
        const auto freezeIcon = rhythmMenuIcon ("freeze");
        juce::PopupMenu freezeMelodic;
        const char* const phrases[] { "Phrase A", "Phrase B", "Phrase A + B" };
        // The index is passed on as the phrase: 0 for A, 1 for B and 2 for both, the same order as
        // the source names in runFreeze.
        for (int phrase = 0; phrase < 3; ++phrase)
            selkor::menu::addActionItem (freezeMelodic, phrases[phrase], 0,
                                         action ([voice, phrase] (RhythmPanel& p) { p.freezeMelodicHere (voice, phrase); }), true);
        selkor::menu::addSubMenu (menu, "Freeze melodic here", freezeMelodic, freezeIcon, true, false);
        selkor::menu::addActionItem (menu, "Freeze chord here", freezeIcon,
                                     action ([voice] (RhythmPanel& p) { p.freezeChordHere (voice); }), true);

        menu.addSeparator();
        juce::PopupMenu micro;
        // The swing items work on all voices and take no voice number, yet the action wrapper
        // still makes this menu's voice current.
        selkor::menu::addActionItem (micro, "Freeze swing into micro (all voices)", freezeIcon,
                                     action ([] (RhythmPanel& p) { p.engine.freezeSwingToMicro(); }), true);
        selkor::menu::addActionItem (micro, "Thaw micro back to swing (all voices)", rhythmMenuIcon ("restore"),
                                     action ([] (RhythmPanel& p) { p.engine.thawMicroToSwing(); }), true);
        micro.addSeparator();
        selkor::menu::addActionItem (micro, "Straighten this voice", rhythmMenuIcon ("straighten"),
                                     action ([voice] (RhythmPanel& p) { p.engine.clearRhythmVoiceMicro (voice); }), true);
        selkor::menu::addSubMenu (menu, "Micro timing", micro, rhythmMenuIcon ("micro-timing"), true, false);

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, [safe, voice] (int result)
        {
            selkor::SpiceChoice choice;
            // A result that is not a spice choice ends here, before the current voice or the
            // engine is touched.
            if (safe == nullptr || ! selkor::decodeSpiceChoice (result, choice))
                return;

            auto& p = *safe;
            p.makeVoiceCurrent (voice);
            auto& e = p.engine;

            // Actions 1 and 2 differ only in the flag passed to spiceRhythmVoice. Actions 5 and 6
            // share one call, which receives the whole choice and can tell them apart. An action
            // not listed leaves without a repaint.
            switch (choice.action)
            {
                case 1: e.spiceRhythmVoice (voice, false, choice.flavour); break;
                case 2: e.spiceRhythmVoice (voice, true, choice.flavour); break;
                case 3: e.rerollMelodicTrigs(); break;
                case 4: e.clearRhythmTrigConditions (voice); break;
                case 5:
                case 6: selkor::applyEveryPartSpice (e, choice); break;
                default: return;
            }
            p.repaint();
        });
    }

    //==============================================================================
    RhythmPanel::FreezeToast RhythmPanel::runFreeze (int voice, int phrase)
    {
        // The sign of phrase selects the source: 0 to 2 freeze a melodic phrase, and a negative
        // value freezes the chord. error and adjustments are filled by whichever freezer runs.
        juce::String error;
        juce::StringArray adjustments;
        bool ok = false;

        // A freezer function, when set, replaces the exporter. The exporter is declared in the
        // condition of the second branch, which keeps it alive for the last branch too.
        if (freezer != nullptr)
            ok = freezer (voice, phrase, error, adjustments);
        else if (Service::Hardware::PatternExporter exporter; phrase >= 0)
            ok = exporter.freezeMelodicToVoice (engine, voice, phrase, 0, error, &adjustments);
        else
            ok = exporter.freezeChordToVoice (engine, voice, 128, 0, error, &adjustments);

        // Kind 1 is a plain success, 2 a success that needed adjustments and 3 a failure that
        // carries the error text.
        FreezeToast toast;
        if (! ok)
        {
            toast = { 3, phrase >= 0 ? "Freeze melodic failed" : "Freeze chord failed", error };
        }
        else
        {
            const juce::String sources[] { "Melodic A", "Melodic B", "Melodic A+B" };
            // The clamp keeps the index inside the three names, whatever phrase was passed.
            const auto source = phrase >= 0 ? sources[juce::jlimit (0, 2, phrase)] : juce::String ("Chord");
            const auto frozen = source + " frozen into " + voiceLabel (voice);
            const auto count = adjustments.size();

            if (count > 0)
            {
                // Attaches the details to the transaction that is current right after the freeze,
                // so this has to run before another action begins. The toast gives only their
                // number and points to History.
                annotateCurrentTransaction (engine.undoManager, adjustments);
                toast = { 2, frozen, count == 1 ? juce::String ("1 adjustment, see History")
                                                : juce::String (count) + " adjustments, see History" };
            }
            else
            {
                toast = { 1, "Frozen", frozen + "." };
            }
        }

        // The toast is both posted and returned, so a caller can read the outcome without looking
        // at the screen.
        engine.postToast (toast.kind, toast.title, toast.message);
        return toast;
    }

    RhythmPanel::FreezeToast RhythmPanel::freezeMelodicHere (int voice, int phrase)
    {
        // The clamp also keeps the phrase from being negative, which runFreeze would take as a
        // request for the chord.
        return runFreeze (voice, juce::jlimit (0, 2, phrase));
    }

    RhythmPanel::FreezeToast RhythmPanel::freezeChordHere (int voice)
    {
        // The negative phrase selects the chord branch of runFreeze.
        return runFreeze (voice, -1);
    }

    //==============================================================================
    juce::PopupMenu RhythmPanel::buildColourMenu (SelkorEngine& engine, int voice, std::function<void()> afterChange)
    {
        // The callback outlives this call and keeps a copy of the pointer, so the engine must live
        // at least as long as the menu.
        auto* e = &engine;
        return buildHueMenu (engine, "Family", engine.getVoiceHue (voice), engine.voiceHasOwnHue (voice),
                             [e, voice] (int hue, juce::String& error) { return e->setVoiceHue (voice, hue, &error, true); },
                             std::move (afterChange));
    }

    juce::PopupMenu RhythmPanel::buildHitColourMenu (SelkorEngine& engine, int voice, int step, std::function<void()> afterChange)
    {
        auto* e = &engine;
        // A negative step hue means that the hit has no colour of its own. The menu then starts
        // from the voice's hue and is told, through the flag, that the colour is not the step's
        // own.
        const auto stepHue = engine.getStepHue (voice, step);
        return buildHueMenu (engine, "Voice", stepHue >= 0 ? stepHue : engine.getVoiceHue (voice), stepHue >= 0,
                             [e, voice, step] (int hue, juce::String& error) { return e->setStepHue (voice, step, hue, &error, true); },
                             std::move (afterChange));
    }

    //==============================================================================
    void RhythmPanel::showStepMenu (int voice, int step, juce::Point<int> screenPosition)
    {
        voice = juce::jlimit (0, rhythmMenuMaxVoice, voice);
        step = juce::jlimit (0, rhythmMenuMaxStep, step);

        // Inside the zoomed window the flags show what plays; elsewhere what the step stores.
        int offset = 0;
        const auto n = engine.getZoomedVoiceLength (voice, &offset);
        const auto column = step - offset;
        // With an offset of 16 and a length of 8, steps 16 to 23 are in the window. The minimum of
        // 1 keeps the first column in it even when the length is 0.
        const auto inWindow = column >= 0 && column < std::max (n, 1);
        const auto flag = [&] (int lane)
        {
            if (! inWindow)
                return engine.getRhythmStepFlag (voice, rhythmMenuFlagLanes[lane], step);
            return lane == 0 ? engine.rhythmHitKindAt (voice, column) > 0 : engine.rhythmLaneFiresAt (voice, lane, column);
        };

        auto state = std::make_shared<RhythmStepMenuState>();
        const auto ownNote = engine.getRhythmStepNote (voice, step);
        const auto voiceNote = engine.getVoiceNote (voice);
        // The list is centred on the step's own note, else on the voice's note, else on 60.
        state->noteBase = juce::jlimit (0, 127, ownNote >= 0 ? ownNote : (voiceNote < 0 ? 60 : voiceNote));

        juce::StringArray noteNames { "Voice note" };
        // Lists an octave either way around the base. With "Voice note" at index 0, the base
        // itself lands on index 13; for a base of 60, index 1 is note 48 and index 25 is note 72.
        for (int k = 0; k <= 24; ++k)
            noteNames.add (juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, state->noteBase - 12 + k), true, true, 3));

        const auto velocity = engine.getRhythmStepVelocity (voice, step);
        const auto humanise = engine.getRhythmDeviationStepValue (voice, "humanize", step);

        auto& aspects = state->aspects;
        aspects.push_back (rhythmMenuAspect (0, "Trigger", flag (0) ? 1 : 0, 1));
        aspects.push_back (rhythmMenuAspect (1, "Accent", flag (1) ? 1 : 0, 1));
        aspects.push_back (rhythmMenuAspect (2, "Ratchet", flag (2) ? 1 : 0, 1));
        // Rounds to the nearest quarter, so a stored 60 shows as 50%. Picking an entry writes its
        // index times 25.
        aspects.push_back (rhythmMenuAspect (3, "Humanise", juce::jlimit (0, 4, juce::roundToInt (humanise / 25.0)), 5,
                                             { "Off", "25%", "50%", "75%", "100%" }));
        // A step with its own note is the centre of the list, so its entry is always 13; the
        // callback reverses this with noteBase + k - 13.
        aspects.push_back (rhythmMenuAspect (rhythmMenuNoteAspect, "Note", ownNote >= 0 ? 13 : 0, noteNames.size(), noteNames));
        // Index k stands for k * 16, so a stored 100 shows as 96. The last entry would be 128,
        // past the MIDI range, and is written as 127; index 0 stores 0.
        aspects.push_back (rhythmMenuAspect (rhythmMenuVelocityAspect, "Velocity",
                                             velocity <= 0 ? 0 : juce::jlimit (1, 8, juce::roundToInt (velocity / 16.0)), 9,
                                             { "From accents", "16", "32", "48", "64", "80", "96", "112", "127" }));
        aspects.push_back (rhythmMenuAspect (rhythmMenuLengthAspect, "Length",
                                             rhythmMenuLengthIndex (engine.getRhythmStepLength (voice, step)), 9,
                                             { "Default (half step)", "25%", "50%", "75%", "Full step", "Slide (110%)",
                                               "2 steps", "3 steps", "4 steps" }));
        // Kept in the state because decodeConditionChoice works from the condition that the menu
        // displayed.
        state->condition = engine.getRhythmTrigCondition (voice, step);

        const juce::Component::SafePointer<RhythmPanel> safe (this);
        juce::PopupMenu menu;
        selkor::addStepAspectItems (menu, aspects);
        selkor::addMicroTimingMenu (menu, engine.getRhythmStepMicro (voice, step), engine.getRhythmStepMs());
        selkor::addConditionMenus (menu, state->condition, true, true);
        menu.addSeparator();
        // Colour picks are applied by the submenu's own callback and do not pass through the
        // decoding below.
        selkor::menu::addSubMenu (menu, "Colour",
                                  buildHitColourMenu (engine, voice, step, [safe] { if (safe != nullptr) safe->repaint(); }),
                                  rhythmMenuIcon ("colour"), true, false);
        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, voice, step, state] (int result)
        {
            // JUCE reports 0 when a menu is closed without a choice; in that case not even the
            // current voice changes.
            if (safe == nullptr || result == 0)
                return;

            safe->makeVoiceCurrent (voice);
            auto& e = safe->engine;
            int aspect = 0, k = 0, micro = 0;
            selkor::StepCondition condition;

            // The decoders are tried in turn and the first to accept the result wins, so their
            // result ranges must not overlap.
            if (selkor::decodeStepAspectChoice (result, state->aspects, aspect, k))
            {
                // The action is opened before the setter so that the change belongs to it. Aspects
                // 0 to 2 invert the flag stored at this moment; the others write the value of the
                // chosen entry.
                e.undoManager.beginAction ("rhythm-step-menu-aspect", {});
                if (aspect >= 0 && aspect <= 2)
                    e.setRhythmStepFlag (voice, rhythmMenuFlagLanes[aspect], step,
                                         ! e.getRhythmStepFlag (voice, rhythmMenuFlagLanes[aspect], step));
                else if (aspect == 3)
                    e.setRhythmDeviationStepValue (voice, "humanize", step, k * 25);
                else if (aspect == rhythmMenuNoteAspect)
                    e.setRhythmStepNote (voice, step, k == 0 ? -1 : juce::jlimit (0, 127, state->noteBase + k - 13));
                else if (aspect == rhythmMenuVelocityAspect)
                    e.setRhythmStepVelocity (voice, step, k == 0 ? 0 : k >= 8 ? 127 : k * 16);
                else if (aspect == rhythmMenuLengthAspect)
                    e.setRhythmStepLength (voice, step, rhythmMenuLengths[(size_t) juce::jlimit (0, 8, k)]);
            }
            else if (selkor::decodeMicroTimingChoice (result, micro))
            {
                // Opened before the setter, as for the aspects, but under its own name.
                e.undoManager.beginAction ("rhythm-step-menu-micro", {});
                e.setRhythmStepMicro (voice, step, micro);
            }
            else if (selkor::decodeConditionChoice (result, state->condition, condition))
            {
                // The condition is written as a whole, with all five fields in one call.
                e.setRhythmTrigCondition (voice, step, condition.prob, condition.cnd, condition.ratA, condition.ratB,
                                          condition.ratNot);
            }
            else
            {
                // No decoder recognised the result, so nothing was edited and the repaint is
                // skipped.
                return;
            }
            safe->repaint();
        });
    }
}
