/*
 * Holds the help texts for toolbar items, the bond, clip ownership and sound routing to their
 * expected wording. Most tests run a table of cases through functions that get their inputs
 * directly: an item id with a standalone flag, an id with a view and a trained flag, or a
 * SoundSituation. Two tests use an engine instead and check the overloads that work those inputs
 * out from it. The item lookups report through their return value whether they know an id, and the
 * two strings they fill count only when it is true. The final test sweeps whole ranges of ids and
 * codes for forbidden words.
 */
#include "Gui/Tour/TourHelpTexts.h"

#include "SelkorIdentifiers.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

using Gui::SoundSituation;
using Gui::Tour::ShownView;

namespace
{
    struct TopHelpCase
    {
        int id;
        bool standalone;
        const char* title;
        const char* description;
    };

    // Id 15 appears twice because its description depends on the standalone flag: the app's own
    // clock or the bond's when true, the DAW's when false. Ids 13 and 14 share one text.
    TEST (TourHelpTexts, TopToolbarEntriesFollowTheirState)
    {
        const TopHelpCase cases[] {
            { 13, false, "Play / Stop", "Start and stop the sequencer. Inside a DAW, it follows the DAW's transport." },
            { 14, true, "Play / Stop", "Start and stop the sequencer. Inside a DAW, it follows the DAW's transport." },
            { 15, true, "Tempo & sync", "The tempo, and the clock: this app's own, or the bond's." },
            { 15, false, "Tempo & sync", "The tempo, and the clock source: inside a DAW, both are the DAW's." },
            { 2, false, "Copy", "Copy the whole preset to the clipboard - paste it into another Selkor." },
            { 17, false, "Sequencer", "Switch between the Chord, Melodic and Rhythm sequencers. Use the context menu to mute one - a muted sequencer goes grey here and its grid dims." },
            { 30, false, "View", "What the grid shows under the notes: the aspect LED rows, the deviation lanes, the automation lanes." },
        };

        for (const auto& c : cases)
        {
            juce::String title, description;
            // ASSERT, not EXPECT: after a false return the strings are still empty, and the
            // comparisons below would only add noise.
            ASSERT_TRUE (Gui::Tour::toolbarItemHelp (c.id, c.standalone, title, description)) << c.id;
            EXPECT_EQ (title, c.title) << c.id;
            EXPECT_EQ (description, c.description) << c.id;
        }
    }

    TEST (TourHelpTexts, UnknownIdsAnswerFalseAndLeaveTheOutputs)
    {
        // 23 and 25 are ids the toolbar never builds (no Tandrel mode, no Library workspace here).
        for (const int id : { 0, 3, 4, 18, 20, 22, 23, 25, 27, 31, -1 })
        {
            // Both strings start with a marker, so a lookup that cleared or partly wrote them
            // before returning false would be caught. The same strings pass through both
            // standalone settings.
            juce::String title ("kept"), description ("kept too");
            EXPECT_FALSE (Gui::Tour::toolbarItemHelp (id, true, title, description)) << id;
            EXPECT_FALSE (Gui::Tour::toolbarItemHelp (id, false, title, description)) << id;
            EXPECT_EQ (title, "kept");
            EXPECT_EQ (description, "kept too");
        }

        // The two toolbars number their items separately. 13, 17 and 30 are known at the top but
        // must be refused here, while 4 is refused at the top and is the generate die at the
        // bottom; 26 is Bond above and Favourite below.
        for (const int id : { 0, 5, 12, 13, 17, 30 })
        {
            juce::String title ("kept"), description ("kept too");
            EXPECT_FALSE (Gui::Tour::bottomToolbarItemHelp (id, ShownView::melodic, false, title, description)) << id;
            EXPECT_EQ (title, "kept");
            EXPECT_EQ (description, "kept too");
        }
    }

    TEST (TourHelpTexts, BondTextsAndTheBondChipEntry)
    {
        // The flag of bondHelpText changes only the opening sentence, so the rest is written once
        // and appended to both.
        const juce::String body ("Bonded Selkors play one shared pattern, each only its own part. Start bond begins a new bond, named after this track, with this Selkor leading it. Join bond lists the bonds that are running, how many Selkors each has and which hosts they run in.");
        EXPECT_EQ (Gui::Tour::bondHelpText (true), "The sync chip's menu holds the Bond row. " + body);
        EXPECT_EQ (Gui::Tour::bondHelpText (false), "The Bond chip's menu. " + body);

        juce::String title, description;
        // Even with the standalone flag set, the entry for id 26 uses the false variant, the one
        // that speaks of the Bond chip.
        ASSERT_TRUE (Gui::Tour::toolbarItemHelp (26, true, title, description));
        EXPECT_EQ (title, "Bond");
        EXPECT_EQ (description, Gui::Tour::bondHelpText (false));
        EXPECT_TRUE (Gui::Tour::clipsOwnershipText().startsWith ("Everything Selkor writes leaves as ordinary MIDI. "));
        // The leading space in the expected ending makes sure the last sentence is set apart from
        // the one before it.
        EXPECT_TRUE (Gui::Tour::clipsOwnershipText().endsWith (" Nothing is stored anywhere but on your machine."));
    }

    // Holds only the start of the description, so the rest of a long text can be reworded without
    // touching the table.
    struct BottomHelpCase
    {
        int id;
        ShownView view;
        bool trained;
        const char* title;
        const char* descriptionStart;
    };

    TEST (TourHelpTexts, BottomEntriesFollowTheViewAndItsSource)
    {
        // Id 1 is the item whose text depends on both view and source, so its six rows cover three
        // views times trained or not. With the melodic view, for example, trained gives "Training
        // set" and untrained "Melodic style". Ids 4 and 28 lead to the same die entry.
        const BottomHelpCase cases[] {
            { 1, ShownView::chord, true, "Genre", "Which genre the trained chord generator draws from" },
            { 1, ShownView::chord, false, "Chord style", "The style whose rules the algorithmic chord generator follows." },
            { 1, ShownView::rhythm, true, "Training set", "Which trained drum style the generator draws from, such as 808." },
            { 1, ShownView::rhythm, false, "Rhythm style", "The style whose rules the algorithmic rhythm generator plays" },
            { 1, ShownView::melodic, true, "Training set", "Which trained style the generator draws from. " },
            { 1, ShownView::melodic, false, "Melodic style", "The bass grammar the algorithmic melodic generator plays" },
            { 4, ShownView::rhythm, true, "The generate die", "The star of the show. Roll it for a brand-new phrase" },
            { 28, ShownView::chord, false, "The generate die", "The star of the show. Roll it for a brand-new phrase" },
            { 11, ShownView::melodic, false, "Pattern", "The current pattern slot - eight banks (A-H) of sixteen (A01-H16)," },
            { 29, ShownView::melodic, false, "Swing", "Shuffle the off-beats for a looser, human feel." },
            { 26, ShownView::melodic, false, "Favourite", "Mark the current phrase as a favourite." },
            { 27, ShownView::melodic, false, "Unfavourite", "Take the current phrase off your favourites." },
        };

        for (const auto& c : cases)
        {
            juce::String title, description;
            ASSERT_TRUE (Gui::Tour::bottomToolbarItemHelp (c.id, c.view, c.trained, title, description)) << c.id;
            EXPECT_EQ (title, c.title) << c.id;
            EXPECT_TRUE (description.startsWith (c.descriptionStart)) << description;
        }
    }

    class TourHelpTextsEngine : public selkor::test::EngineFixture {};

    TEST_F (TourHelpTextsEngine, EngineFactsAreReadWhenAsked)
    {
        juce::String title, description;
        // This overload takes the engine in place of the standalone flag. The fixture's engine
        // counts as a plug-in, so id 15 must give the DAW text.
        ASSERT_TRUE (Gui::Tour::toolbarItemHelp (engine, 15, title, description));
        EXPECT_EQ (description, "The tempo, and the clock source: inside a DAW, both are the DAW's.");
        EXPECT_FALSE (Gui::Tour::syncChipHoldsBondRow (engine));   // a plug-in has no sync chip Bond row

        // Both view flags on: the chord view is tested first.
        engine.parameters.state.setProperty (selkor::ids::showRhythm, 1, nullptr);
        engine.parameters.state.setProperty (selkor::ids::showChord, 1, nullptr);
        EXPECT_EQ (Gui::Tour::shownViewOf (engine), ShownView::chord);
        ASSERT_TRUE (Gui::Tour::bottomToolbarItemHelp (engine, 1, title, description));
        // The expected title is worked out from the engine, so the test holds whichever chord
        // source the fixture starts with. It still proves that the lookup asks about the chord
        // source and not another player's.
        EXPECT_EQ (title, engine.chordSourceIsTrained() ? "Genre" : "Chord style");

        // showRhythm is still 1 from above, so taking the chord flag away is enough to bring the
        // rhythm view forward.
        engine.parameters.state.setProperty (selkor::ids::showChord, 0, nullptr);
        EXPECT_EQ (Gui::Tour::shownViewOf (engine), ShownView::rhythm);
    }

    TEST (TourHelpTexts, StandaloneProgramReadsItsOwnClockAndHoldsTheBondRow)
    {
        // The processor owns the engine, so it must stay in scope for as long as the reference
        // below is used.
        auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        auto& standalone = processor->getEngine();
        // The two ASSERTs fix the starting point for the Bond row check: a standalone program
        // launched without the bond hint. If either stopped holding, the result below would say
        // nothing about this case.
        ASSERT_TRUE (standalone.isStandalone());
        ASSERT_FALSE (standalone.getLaunchOptions().bondHint);
        EXPECT_TRUE (Gui::Tour::syncChipHoldsBondRow (standalone));

        juce::String title, description;
        ASSERT_TRUE (Gui::Tour::toolbarItemHelp (standalone, 15, title, description));
        EXPECT_EQ (description, "The tempo, and the clock: this app's own, or the bond's.");
    }

    struct RoutingCase
    {
        int code;
        bool virtualPort, direct;
        const char* expected;
    };

    TEST (TourHelpTexts, SoundRoutingSentenceByCode)
    {
        // Ending shared by the port and nothing-receiving sentences when the part is not set to
        // Direct; directTail takes its place when it is. Both begin with a space so that they can
        // follow a full stop.
        const juce::String plainTail (" Selkor itself makes no sound. Pick an output in the audio and MIDI settings, or build a rig, and the sound is whatever you point it at.");
        const juce::String nothingCore ("Nothing is receiving the notes: no MIDI output is set and the virtual MIDI port is off.");
        const juce::String directOpening ("The melodic part targets Direct, not one of the rig's instruments, so none of them plays it. ");
        const juce::String directTail (" Point its target at a rig device (the left panel's device settings) and that instrument is the sound.");

        // Sentences written out in full. Code 8 has two rows because virtualPort changes its
        // second sentence: true says the notes also go out on the Selkor port, false that no MIDI
        // is sent. The sentences built from plainTail are checked after the loop.
        const RoutingCase cases[] {
            { 0, false, false, "Selkor plays instruments and makes no sound of its own. Put a synth after it on this track: Selkor sends the notes, the synth is the sound." },
            { 1, false, false, "The sound comes from Surge, the instrument Selkor hosts for Bass." },
            { 2, false, false, "The instrument for Bass is not loaded, so nothing is receiving the notes. Point the part at another target in the left panel's device settings." },
            { 3, false, false, "The notes go to Bass over Port 1 - that box is the sound. Selkor itself makes none." },
            { 4, false, false, "Bass on the rig has no MIDI port yet, so nothing is receiving the notes. Point the part at another target in the left panel's device settings." },
            { 8, true, false, "The demo sound plays these notes. This app also sends them on its Selkor port." },
            { 8, false, false, "The demo sound plays these notes. This app sends no MIDI." },
            { 9, false, false, "Nothing plays these notes here. Switch the demo on to hear them, or take the Selkor port as an input in your DAW." },
            { 10, false, false, "Nothing plays these notes here. Switch the demo on to hear them, or bond this app with Selkor in your DAW." },
            { 11, false, false, "Selkor in your DAW plays these notes in the bond." },
        };

        for (const auto& c : cases)
        {
            // A new situation for each row, with all three names filled in even where the sentence
            // uses none. Code 1 must pick the plug-in and the device, code 3 the device and the
            // port, and code 0 must mention none of them.
            SoundSituation situation;
            situation.code = c.code;
            situation.pluginName = "Surge";
            situation.deviceName = "Bass";
            situation.portName = "Port 1";
            situation.virtualPort = c.virtualPort;
            situation.direct = c.direct;
            EXPECT_EQ (Gui::Tour::soundRoutingText (situation), c.expected) << c.code;
        }

        // One situation is reused from here to the end, so what is set stays set: the order of the
        // checks matters, and a new one must allow for the flags left by those before it.
        SoundSituation situation;
        situation.portName = "Port 1";
        situation.code = SoundSituation::midiPort;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation), "The notes go out on Port 1 - whatever listens there is the sound." + plainTail);
        // With the same code, the flag adds the virtual port to the sentence beside Port 1.
        situation.virtualPort = true;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation),
                   "The notes go out on Port 1 and on Selkor's own virtual MIDI port - whatever listens there is the sound." + plainTail);

        situation.code = SoundSituation::virtualMidiPort;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation),
                   "No MIDI output is set; the notes go out on Selkor's own virtual MIDI port only, so only something listening there hears them." + plainTail);

        // virtualPort is still true here, yet the expected sentence says that port is off: for
        // this code the wording follows the code and not the flag.
        situation.code = SoundSituation::nothingReceiving;
        const auto seven = Gui::Tour::soundRoutingText (situation);
        EXPECT_EQ (seven, nothingCore + plainTail);
        // 12 and -3 lie on either side of the known codes and must both fall back to the
        // nothing-receiving sentence.
        situation.code = 12;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation), seven);
        situation.code = -3;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation), seven);

        situation.code = SoundSituation::nothingReceiving;
        // Direct wraps the same core differently: an opening that explains the target goes in
        // front, and the closing advice points to a rig device instead of the MIDI settings.
        situation.direct = true;
        EXPECT_EQ (Gui::Tour::soundRoutingText (situation), directOpening + nothingCore + directTail);
        EXPECT_NE (Gui::Tour::soundRoutingText (situation), seven);
    }

    TEST (TourHelpTexts, NoTextSendsTheUserToAControlThisProgramLacks)
    {
        // The program has no Plugins panel, Rig Editor, Library workspace, Tandrel mode or
        // Ableton Link: a help text that names one points at nothing.
        const juce::StringArray absent { "Plugins panel", "Rig Editor", "Library", "Tandrel", "Ableton Link", "Link" };
        // The search is for whole words and minds the case, so "Link" is found but "link" or
        // "Linked" is not. EXPECT lets the sweep go on after a hit, so one run lists all the
        // offending texts.
        const auto check = [&absent] (const juce::String& text, const juce::String& where)
        {
            for (const auto& word : absent)
                EXPECT_FALSE (text.containsWholeWord (word)) << where << " names " << word << ": " << text;
        };

        // The range reaches past the ids used in the tables above, whose highest is 31. Ids
        // without help return false and are skipped, so the sweep needs no list of valid ones.
        for (int id = -1; id <= 40; ++id)
        {
            for (const auto standalone : { true, false })
            {
                juce::String title, description;
                if (Gui::Tour::toolbarItemHelp (id, standalone, title, description))
                    check (title + " " + description, "top " + juce::String (id));
            }

            // Six combinations for each id, since the view and the source can each select a
            // different text.
            for (const auto view : { ShownView::chord, ShownView::rhythm, ShownView::melodic })
                for (const auto trained : { true, false })
                {
                    juce::String title, description;
                    if (Gui::Tour::bottomToolbarItemHelp (id, view, trained, title, description))
                        check (title + " " + description, "bottom " + juce::String (id));
                }
        }

        // Runs from -1 to 12 so that the fallback sentence on both sides is scanned too, each code
        // with and without Direct. The three names are filled in because several sentences quote
        // them.
        for (int code = -1; code <= 12; ++code)
            for (const auto direct : { true, false })
            {
                SoundSituation situation;
                situation.code = code;
                situation.direct = direct;
                situation.pluginName = "Surge";
                situation.deviceName = "Bass";
                situation.portName = "Port 1";
                check (Gui::Tour::soundRoutingText (situation), "sound code " + juce::String (code));
            }

        check (Gui::Tour::bondHelpText (true) + " " + Gui::Tour::bondHelpText (false) + " " + Gui::Tour::clipsOwnershipText(),
               "bond and clips");
    }
}
