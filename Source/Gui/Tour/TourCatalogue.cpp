/*
 * Supplies the guided tour's steps. A fixed table holds each step's title, manual link, badge kind
 * and, for some steps, its text; the remaining texts are composed from the engine's present state
 * and from what the step's demonstration did. makeTourStep turns a table row into an overlay step
 * whose callbacks share the demonstration state and call a facts function when they run. They hand
 * the results to tourStepText, which picks a composer by step number, and to tourStepBadge. A
 * row's index is its step number, so moving a row also means renumbering the switch in
 * tourStepText and the step 10 case in makeTourStep.
 */
#include "Gui/Tour/TourCatalogue.h"

#include "Gui/Tour/TourHelpTexts.h"
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Utility/AtomicWrapper.h"

namespace Gui::Tour
{
    namespace
    {
        // The three fragments that frame every report on a demonstration.
        constexpr const char* tourLive = "Live: ";
        // Starts with a space, as tourUndo does, because both follow a sentence that has already
        // ended in a full stop; tourLive follows openings that bring their own trailing space.
        constexpr const char* tourDemo = " Demo: ";
        constexpr const char* tourUndo = " It is undone when the tour moves on.";

        // Entry 0 is the blank row handed out for numbers out of range, which makes the array one
        // longer than the tour and lets step n sit at index n. A null body means the text is
        // composed, so such a row needs its own case in tourStepText, whose default reads body. An
        // empty body is a real, empty text. Raising tourStepCount without adding a row would leave
        // a last entry with null pointers for its title and links.
        constexpr TourStepContent tourCatalogueSteps[tourStepCount + 1] {
            { "", "", "", TourBadge::none, "" },
            { "Where the sound comes from", "output-routing", "Output Routing", TourBadge::alwaysLive, nullptr },
            { "Roll the die", "generating-phrases", "Generating Phrases", TourBadge::demoShown, nullptr },
            { "It keeps changing", "deviation-lanes", "Deviation Lanes", TourBadge::demoShown, nullptr },
            { "There is always a way back", "top-toolbar", "Top Toolbar", TourBadge::none,
              "Rolled over something you liked? Undo takes you back one roll, and the History panel (next) lists every step of this session and jumps to any of them. Rolling costs nothing. Press Explore to meet the rest of the top toolbar: presets, transport, tempo." },
            { "Every step, listed", "", "", TourBadge::none,
              "The History panel is the undo stack as a list: every roll, every edit, newest on top, where you are now marked. Click a row and the session jumps there - back to the take you liked, or forward again. Nothing you did is ever out of reach. Press Explore for the filter and the list." },
            { "Three players, all playing", "the-three-views", "The Three Views", TourBadge::none,
              "Melodic, rhythm and chord are three players inside one Selkor, each writing its own part, all running at once. This switch picks who you are looking at, not who is playing - the other two carry on. The next two steps introduce them." },
            { "The rhythm player", "the-rhythm-sequencer", "The Rhythm Sequencer", TourBadge::demoShown, nullptr },
            { "The chord player", "the-chord-sequencer", "The Chord Sequencer", TourBadge::demoShown, nullptr },
            { "Keep the takes", "patterns-and-banks", "Patterns and Banks", TourBadge::slotKept, nullptr },
            { "The MIDI is yours", "clips", "Clips", TourBadge::none, nullptr },
            { "Take it with you: clips", "clips", "Clips", TourBadge::none,
              "The Clips panel renders every player to a MIDI clip, one row each, re-rendered as you edit. Drag a row into your DAW and the part lands on a track; Drag all takes them all at once; Save all writes the files. Import is the way back in: a MIDI file becomes a live phrase on the grid. Press Explore for the controls." },
            { "Underneath, when you want it", "the-melodic-sequencer", "The Melodic Sequencer", TourBadge::demoShown, nullptr },
            { "Shape one change, step by step", "editing-deviations", "Editing Deviations", TourBadge::none,
              "One lane of change, opened up: each bar is that step's draw on this pass, the dashed line is the cut - steps at or below it change, steps above it stay as written. Drag either. Nothing here is permanent and there are no wrong answers; undo has every move." },
            { "What the die writes", "the-algorithmic-generator", "The Algorithmic Generator", TourBadge::none,
              "The die has two brains. Trained learned from music. Algorithmic was told how a genre works - a style, written down as rules - and follows them. The switch at the top picks the brain for the sequencer you are looking at (the die's context menu is the same choice); the rest of the panel is the algorithmic brain's home and follows that sequencer: bass grammars and their dials here, and in the other two views the chord styles and the rhythm styles with an arrangement section. Pick a style, then a flavour; the dials bend the style's own rules and the part re-rolls from the same seed the moment you let go. In grey, the roll says what it just did; at the foot, the Abstract Impression draws what the style does. Both brains write the same six things on a step: note, octave, mute, accent, slide and its placement. Only the algorithmic one also writes the trig conditions, because probability and conditions are part of a style's phrase. Neither touches a deviation lane, an automation lane or a macro: each of those has its own die. Press Explore to walk it on all three sequencers." },
            { "Automation", "automation-lanes", "Automation Lanes", TourBadge::demoShown, nullptr },
            { "Play it: macros", "macros", "Macros", TourBadge::none,
              "One dial, many destinations. Drag a macro's handle onto any control and the dial sweeps it live - a filter opening, a build-up, more change and less - from a knob on your controller as much as from here. Press Explore to see a macro's dial, its target and its range." },
            { "The keyboard", "the-keyboard", "The Keyboard", TourBadge::none,
              "A playable keyboard, right here. Tap it to hear the instrument, or play a line into Selkor: incoming notes transpose the part or reshape it as it plays." },
        };

        // Frames one finished sentence as a demonstration report: "x." becomes " Demo: x. It is
        // undone when the tour moves on." The argument must bring its own full stop, since the
        // closing fragment starts a new sentence.
        juce::String tourDemoReport (const char* what)
        {
            // The first operand has to be a juce::String, because two plain character pointers
            // cannot be added.
            return juce::String (tourDemo) + what + tourUndo;
        }

        // Text of step 2. The demonstration's state picks the ending: with a demo shown, the step
        // count is left out, as the steps on the grid came from the die and not from the user.
        juce::String tourRollText (const TourTextFacts& facts, const DemoState& demo)
        {
            const juce::String opening ("Roll it and Selkor writes the part - a bassline, a beat or a chord progression, in the key, scale and style you picked. Roll until you like it; every roll is a fresh proposal, and none of them is final. Press Explore to meet the rest of the bottom toolbar. ");
            if (demo.shown)
                return opening + tourLive + "the melodic part was empty."
                       + tourDemoReport ("the die was just rolled once for you, so the grid shows what a roll writes.");
            // With 16 steps this ends "the melodic part on the grid is yours, 16 steps of it."
            return opening + tourLive + "the melodic part on the grid is yours, " + juce::String (facts.melodicSteps) + " steps of it.";
        }

        // Text of step 3, built from two independent choices: the transport decides the live
        // sentence, and the demonstration decides whether a report follows it. That gives four
        // possible texts, all with the same opening and closing.
        juce::String tourChangingText (const TourTextFacts& facts, const DemoState& demo)
        {
            // The conditional is evaluated each time the text is built, so the sentence about the
            // LEDs matches the transport at that moment and not at the time the step was made.
            auto text = juce::String ("Selkor does not loop what it wrote. Every bar it can change the part a little - drop a step, push a note up an octave, add a slide - inside the style, so the loop never goes stale. How much is yours to set: the lanes riding above the grid each hold one kind of change and one amount. ")
                        + tourLive
                        + (facts.transportRunning
                               ? "the transport is running, so this is your part changing as you watch - a lit LED under a step is a change landing there."
                               : "the transport is stopped, so nothing changes yet - press play and a lit LED under a step is a change landing there.");
            // Appended in place, between the live sentence and the closing invitation. The report
            // starts with its own space and the closing does too, so the text joins correctly with
            // or without it.
            if (demo.shown)
                text << tourDemoReport ("the melodic part was empty, so one roll is on the grid for this step.");
            return text + " Press Explore to meet the lanes.";
        }

        // Text of step 7, with the same two endings as tourRollText but with the rhythm part's
        // hits as the count.
        juce::String tourRhythmText (const TourTextFacts& facts, const DemoState& demo)
        {
            const juce::String opening ("Drums. In the rhythm view the grid is a voice-per-row drum machine, and every voice aspect (trigger, accent, ratchet, humanise) gets its own lane of change, exactly like the melodic side. Press Explore to walk a single voice. ");
            // The live half describes the part as it was before the demonstration, and the demo
            // half says what was added, so the user can tell their own work from the tour's.
            if (demo.shown)
                return opening + tourLive + "no rhythm voice had a hit."
                       + tourDemoReport ("the rhythm die was just rolled once, so the grid shows a beat.");
            return opening + tourLive + "the beat on the grid is yours, " + juce::String (facts.rhythmHits) + " hits of it.";
        }

        // Text of step 8. Unlike the melodic and rhythm texts, it states the count in both
        // endings, because the number of blocks the die wrote is part of the demonstration report.
        juce::String tourChordText (const TourTextFacts& facts, const DemoState& demo)
        {
            const juce::String opening ("In the chord view the grid is a chord timeline: blocks you drag, resize and draw, with a progression the die is happy to write for you. The wheel on the left is the key itself - every chord the scale offers, coloured by how much tension it carries. Click one and the block becomes that chord, voice-led so it never jumps registers. Do it while the transport runs and it writes the NEXT block, which is how you compose with the music playing instead of stopping to think. Click the wheel's middle and it flips to sketching: click degrees in order - one, six, four, five - and Selkor writes the whole progression and voices it for you. Love a chord? Lock it from its context menu and every later throw keeps it, regenerating around it. What the die writes is shaped next door, in the Generator panel - part of the deep layer, later in this tour. Press Explore for the wheel and the blocks. ");
            // Comes from the facts at build time, so while a demonstration is on the timeline this
            // counts the blocks it wrote. With four children in the chord pattern it reads "4".
            const juce::String blocks (facts.chordBlocks);
            // Joined from the fragments by hand, since tourDemoReport takes a plain character
            // pointer and the block count sits in the middle of the sentence.
            if (demo.shown)
                return opening + tourLive + "the chord player held no chords." + tourDemo + "the die just wrote a progression of "
                       + blocks + " blocks so the timeline has something to show." + tourUndo;
            return opening + tourLive + "the chord player holds " + blocks + " blocks; what you see is yours.";
        }

        // Text of step 9. Its demonstration is recognised by a slot name in keptSlot and not by
        // the shown flag, the same test tourStepBadge makes for slotKept, so text and badge agree.
        juce::String tourKeepText (const TourTextFacts& facts, const DemoState& demo)
        {
            // The two numbers have different sources: filledSlots was stored in the shared state
            // when the step was shown, while currentSlot comes from the facts. The total of 128 is
            // the eight banks of sixteen named in the opening. With 3 filled slots and A01
            // current, it reads "3 of 128 slots hold a pattern; you are on A01."
            auto text = juce::String ("Like this one? Mark it a favourite in the bottom toolbar, or keep it in a pattern slot: eight banks of sixteen, A01 to H16, each a complete snapshot you can come back to from the toolbar or over MIDI. ")
                        + tourLive + juce::String (demo.filledSlots) + " of 128 slots hold a pattern; you are on " + facts.currentSlot + ".";
            // An empty keptSlot means no take was copied for this step, and the report is then
            // left out entirely.
            if (demo.keptSlot.isNotEmpty())
                text << tourDemo << "this take was just kept in " << demo.keptSlot << " - its marble lit." << tourUndo;
            return text + " Press Explore to see the pattern banks and the page LEDs.";
        }

        // Text of step 12. It takes no facts, because nothing in it depends on the engine: without
        // a demonstration it is just the opening and the closing.
        juce::String tourDeepText (const DemoState& demo)
        {
            auto text = juce::String ("That is the whole loop: roll, listen, keep, send. Under it sits a sequencer as deep as the hardware - the deviation editor, per-step conditions, micro timing, ratchets, automation lanes, macros - and none of it is required. ");
            // The added space at the end is needed here, because the closing sentence below starts
            // without one, unlike the closings of the neighbouring texts.
            if (demo.shown)
                text << tourLive << "the melodic part was empty."
                     << tourDemoReport ("one roll on the grid, so the deep layer has a part to work on.") << " ";
            return text + "Close the tour here if you have what you need; press Next and it walks the deep layer, panel by panel. Any step comes back later from the context menu of what it explains: Explain this.";
        }

        // Text of step 15. Opening, live label and closing are shared by its branches, and just
        // the sentence between them varies.
        juce::String tourAutomationText (const TourTextFacts& facts, const DemoState& demo)
        {
            auto text = juce::String ("Want the filter to open over eight bars, or the mod wheel to wander? Automation lanes draw CC, NRPN or plugin-parameter moves per step, one row of values per lane. ") + tourLive;
            // The demonstration is tested before the lane value, because a lane that the demo
            // assigned would otherwise be described as the user's own.
            if (demo.shown)
                text << "this sequencer owned no automation lane."
                     << tourDemoReport ("one was just assigned and a rising curve drawn in it, so you can see the shape.");
            else if (facts.shownAutomationLane > 10)
                text << "this sequencer owns an automation lane; the curve you see is yours.";
            else
                text << "this sequencer owns no automation lane and the pool has none free.";
            return text + " Press Explore to meet the lane chips, the + and the rest.";
        }
    }

    //==============================================================================
    const TourStepContent& tourStepContent (int stepNumber)
    {
        // Numbers below 1 or above tourStepCount, such as 0, -3 or 18, fall back to the blank
        // entry 0, so callers can use the result without a range check. The reference points into
        // a constant table and stays valid for the whole run.
        return tourCatalogueSteps[stepNumber >= 1 && stepNumber <= tourStepCount ? stepNumber : 0];
    }

    // Takes one snapshot of what the composed texts can mention. Every field is filled whichever
    // step asks, so the composers need no access to the engine.
    TourTextFacts tourTextFactsOf (SelkorEngine& engine)
    {
        // Copying a ValueTree copies a handle to the same shared data, not the tree, so the counts
        // below read the engine's current content.
        const auto state = engine.parameters.state;
        TourTextFacts facts;
        facts.soundRouting = soundRoutingText (engine);
        facts.melodicSteps = countMelodicSteps (state);
        facts.transportRunning = engine.hostTransport.isPlaying();
        facts.rhythmHits = countRhythmHits (engine.rhythmTree());
        // A session without a chord pattern gives an invalid tree, which is reported as 0 blocks.
        const auto chords = getChordPattern (state);
        facts.chordBlocks = chords.isValid() ? chords.getNumChildren() : 0;
        facts.currentSlot = currentPatternSlot (state);
        facts.shownAutomationLane = loadCached (engine.cachedValues().shownAutomationLane);
        return facts;
    }

    // The cases must cover each row of the table whose body is null. The facts and the state are
    // handed on just to the composers that use them.
    juce::String tourStepText (int stepNumber, const TourTextFacts& facts, const DemoState& demo)
    {
        switch (stepNumber)
        {
            // The routing sentence comes first and is already complete, so the text that follows
            // it starts with a space.
            case 1:
                return facts.soundRouting + " Some steps of this tour put a demo on screen - marked DEMO, and undone as the tour moves on; everything marked LIVE is your own session. Press Explore to see where each part plugs into the world.";
            case 2:  return tourRollText (facts, demo);
            case 3:  return tourChangingText (facts, demo);
            case 7:  return tourRhythmText (facts, demo);
            case 8:  return tourChordText (facts, demo);
            case 9:  return tourKeepText (facts, demo);
            case 10: return clipsOwnershipText();
            case 12: return tourDeepText (demo);
            case 15: return tourAutomationText (facts, demo);
            // Reached by steps with a fixed body and by numbers out of range, which give the blank
            // entry and so an empty text. The explicit UTF-8 pointer matters because juce::String
            // treats a plain character pointer as ASCII.
            default: return juce::String (juce::CharPointer_UTF8 (tourStepContent (stepNumber).body));
        }
    }

    // Reads the shared state on each call, so the same step can answer "LIVE" before its
    // demonstration has run, "DEMO" while it is shown and "LIVE" again once the state is cleared.
    juce::String tourStepBadge (int stepNumber, const DemoState& demo)
    {
        // There is no default label, which lets a compiler that checks enum switches report a
        // badge kind added without a case.
        switch (tourStepContent (stepNumber).badge)
        {
            case TourBadge::alwaysLive: return "LIVE";
            case TourBadge::demoShown:  return demo.shown ? "DEMO" : "LIVE";
            case TourBadge::slotKept:   return demo.keptSlot.isNotEmpty() ? "DEMO" : "LIVE";
            case TourBadge::none:       break;
        }
        return {};
    }

    // Fixed texts are stored in body, while composed ones become a bodyText callback. A step gets
    // one or the other, never both.
    TutorialOverlay::Step makeTourStep (int stepNumber, SharedDemoState demo, std::function<TourTextFacts()> facts)
    {
        const auto& content = tourStepContent (stepNumber);
        TutorialOverlay::Step step;
        step.title = content.title;
        step.manualAnchor = content.manualAnchor;
        step.manualTitle = content.manualTitle;

        // Has to come before the lambdas, which copy the pointer and dereference it unchecked. A
        // caller without a demonstration gets a fresh state with shown false and no kept slot, so
        // its texts and badges report live content.
        if (demo == nullptr)
            demo = std::make_shared<DemoState>();

        // Step 10 has a null body in the table, yet its text depends on neither facts nor state,
        // so it is resolved once here instead of through a callback. Without this branch it would
        // fall to the last one and be rebuilt at each show.
        if (stepNumber == 10)
            step.body = clipsOwnershipText();
        else if (content.body != nullptr)
            step.body = juce::String (juce::CharPointer_UTF8 (content.body));
        else
            step.bodyText = [stepNumber, demo, facts]
            {
                // The captured shared pointer keeps the state alive for as long as the step exists
                // and lets the callback see what the show and leave hooks change in it. With no
                // facts function, the defaults are used: empty routing text, zero counts, a
                // stopped transport and slot A01.
                return tourStepText (stepNumber, facts != nullptr ? facts() : TourTextFacts {}, *demo);
            };

        // Steps whose badge kind is none leave badgeText unset instead of installing a callback
        // that would return an empty string.
        if (content.badge != TourBadge::none)
            step.badgeText = [stepNumber, demo] { return tourStepBadge (stepNumber, *demo); };

        return step;
    }
}
