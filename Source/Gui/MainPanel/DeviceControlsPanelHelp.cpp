/*
 * Puts words to the panel's controls in two ways: short live readings for the editor's hover
 * bubbles, and longer steps for a guided tour. The readings are callbacks that look at a control
 * when they are called, so they follow its current value and need no refresh. They are handed to
 * the editor's bubble manager whenever the panel finds itself inside an editor. The tour is built
 * afresh on each request from the cached view flags, so it covers the controls of the view being
 * shown.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/MainPanel/ImpactCanvas.h"
#include "Gui/Steps/InputChordChip.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

namespace
{
    using HelpLines = DeviceControlsPanel::ValueLines;

    // Readings go through this rounding, so a slider at 63.6 is described as 64.
    int helpRounded (const juce::Slider& slider) { return juce::roundToInt (slider.getValue()); }

    // The callback holds a reference to the slider, not its value, so the slider has to live as
    // long as the callback can be called.
    HelpLines helpPercent (juce::Slider& slider)
    {
        return [&slider] { return juce::StringArray { juce::String (helpRounded (slider)) + "%" }; };
    }

    // An empty combo gives an empty list rather than one blank line.
    HelpLines helpComboText (juce::ComboBox& combo)
    {
        return [&combo]
        {
            const auto text = combo.getText();
            return text.isEmpty() ? juce::StringArray() : juce::StringArray { text };
        };
    }

    // Keeps the singular right: 1 gives "1 pass", 4 gives "4 passes".
    juce::StringArray helpPasses (int n)
    {
        return { n == 1 ? juce::String ("1 pass") : juce::String (n) + " passes" };
    }

    // Plain row for the tour tables below. The control may be null, which lets a table name a
    // control that was not built.
    struct HelpStep
    {
        juce::Component* control;
        const char* title;
        const char* body;
    };

    // Turns table rows into overlay steps and appends them in table order, so the order of a table
    // is the order of the tour.
    void helpAddSteps (std::vector<Gui::TutorialOverlay::Step>& steps, std::initializer_list<HelpStep> list)
    {
        for (const auto& item : list)
        {
            // A step needs something to point at, so a row without a control is dropped and the
            // tour closes up around it.
            if (item.control == nullptr)
                continue;

            Gui::TutorialOverlay::Step step;
            step.target = item.control;
            step.title = item.title;
            // Bodies are decoded as UTF-8 and may hold any character. Titles use the plain char
            // conversion, which expects ASCII, so keep accents and dashes out of them.
            step.body = juce::String::fromUTF8 (item.body);
            steps.push_back (std::move (step));
        }
    }
}

//==============================================================================
juce::String DeviceControlsPanel::noteNameWithNumber (int note)
{
    // MIDI notes end at 127, so a slider that reaches 128 uses that position to mean no note.
    if (note >= 128)
        return "none";

    // Uses sharps and counts middle C as octave 3: 60 gives "C3 (60)" and 61 gives "C#3 (61)".
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " (" + juce::String (note) + ")";
}

// Pairs controls with the callbacks that describe them. The callbacks capture control pointers or
// this panel, so they are valid only while the panel and its controls exist. Every pointer in the
// list must be non-null, because parentHierarchyChanged dereferences it without a check.
std::vector<std::pair<juce::Component*, DeviceControlsPanel::ValueLines>> DeviceControlsPanel::hoverValueProviders()
{
    std::vector<std::pair<juce::Component*, ValueLines>> providers;

    for (auto& header : headers)
    {
        // The raw pointer is captured, not the loop variable, which is gone once the loop ends.
        auto* label = header.get();
        providers.push_back ({ label, [label] { return juce::StringArray { label->isExpanded() ? "expanded" : "collapsed" }; } });
    }

    // These sliders are held by pointer and may be absent, hence the check before one is
    // dereferenced.
    for (auto* slider : { note.velocity.get(), note.length.get(), note.zoom.get(), chord.length.get(), chord.velocity.get() })
        if (slider != nullptr)
            providers.push_back ({ slider, helpPercent (*slider) });

    if (auto* split = device.split.get())
        providers.push_back ({ split, [split] { return juce::StringArray { "split at " + noteNameWithNumber (helpRounded (*split)) }; } });

    providers.push_back ({ &note.accent, [this] { return juce::StringArray { "velocity " + juce::String (helpRounded (note.accent)) }; } });

    for (auto* combo : { &io.inputMode, &io.inputChannel, &rhythm.style, &voiceRows.instrument })
        providers.push_back ({ combo, helpComboText (*combo) });

    // The three row groups share one row shape, so one loop serves them. A part of a row that was
    // not built is skipped on its own, and the rest of the row still gets its reading.
    for (auto* rows : { &laneRows, &rhythmRows, &chordRows })
    {
        for (auto& row : *rows)
        {
            if (auto* passes = row.passes.get())
                providers.push_back ({ passes, [passes] { return helpPasses (helpRounded (*passes)); } });

            if (auto* repeats = row.repeats.get())
                providers.push_back ({ repeats, [repeats] { return juce::StringArray { Gui::describePassRepeats (helpRounded (*repeats)) }; } });

            // The bubble belongs to the canvas, but the value comes from the slider inside it.
            if (auto* impact = row.impact.get())
                providers.push_back ({ impact, [impact] { return juce::StringArray { Gui::describeEvolveQuarters (helpRounded (impact->slider)) }; } });
        }
    }

    auto& v = voiceRows;
    providers.push_back ({ &v.steps, [this]
    {
        // Zero means the voice has no length of its own, so the reading gives the pattern length
        // it falls back to, fetched at the moment of hovering.
        const auto n = (int) voiceRows.steps.getValue();
        return juce::StringArray { n > 0 ? juce::String (n) + " steps"
                                         : "follows the rhythm length: " + juce::String (engine.getPatternLength()) };
    } });

    providers.push_back ({ &v.swing, [this]
    {
        const auto n = (int) voiceRows.swing.getValue();

        // Matches voiceSwingChanged, which stores anything below 25 as 0. So 25 reads "25%", while
        // 24 is described as following the sequencer.
        if (n >= 25)
            return juce::StringArray { juce::String (n) + "%" };

        juce::String text ("follows the sequencer swing");

        // Adds the sequencer's present swing if the parameter exists: with 54 stored, the text is
        // "follows the sequencer swing: 54%". Without the parameter the sentence stands alone.
        if (auto* swing = engine.parameters.getRawParameterValue ("RHYTHM:SWING"))
            text << ": " << juce::roundToInt (swing->load()) << "%";

        return juce::StringArray { text };
    } });

    providers.push_back ({ &rhythm.channel, [this]
    {
        const auto n = (int) rhythm.channel.getValue();
        return juce::StringArray { n > 0 ? "channel " + juce::String (n) : juce::String ("none: voices without their own channel stay silent") };
    } });

    providers.push_back ({ &v.note, [this] { return juce::StringArray { noteNameWithNumber (helpRounded (voiceRows.note)) }; } });

    providers.push_back ({ &v.nudge, [this]
    {
        // The sign becomes a word and the number loses it: -3 reads "3% of a step early" and 3
        // reads "3% of a step late".
        const auto n = helpRounded (voiceRows.nudge);

        if (n == 0)
            return juce::StringArray { "on the grid" };

        return juce::StringArray { juce::String (std::abs (n)) + "% of a step " + (n > 0 ? "late" : "early") };
    } });

    providers.push_back ({ &rhythm.humanise, [this]
    {
        const auto n = helpRounded (rhythm.humanise);
        return juce::StringArray { n > 0 ? juce::String (n) + "%" : juce::String ("off") };
    } });

    providers.push_back ({ &v.velocity, [this]
    {
        // The lower thumb is the normal velocity and the upper thumb the accented one, as in
        // voiceVelocityChanged.
        return juce::StringArray { "normal " + juce::String (juce::roundToInt (voiceRows.velocity.getMinValue())) + ", accent "
                                   + juce::String (juce::roundToInt (voiceRows.velocity.getMaxValue())) };
    } });

    return providers;
}

// JUCE calls this whenever the panel or one of its parents is moved in the component tree, so it
// can run several times, and the same control can be registered again.
void DeviceControlsPanel::parentHierarchyChanged()
{
    auto* editor = findParentComponentOfClass<SelkorEditor>();

    // The panel can be given a parent before that parent sits in an editor. Nothing is registered
    // then; a later call does it.
    if (editor == nullptr)
        return;

    auto& bubbles = editor->hoverBubbleManager();

    for (auto& [control, lines] : hoverValueProviders())
        bubbles.registerValue (*control, std::move (lines));
}

//==============================================================================
std::vector<Gui::TutorialOverlay::Step> DeviceControlsPanel::tutorialSteps()
{
    // The automation view replaces the panel's usual controls, so its own steps are the whole tour
    // and the input and output steps at the end are left out.
    if (isShowingAutomationSettings())
        return automationControls->tutorialSteps();

    std::vector<Gui::TutorialOverlay::Step> steps;
    const auto& values = engine.cachedValues();

    // The chord flag is tested first, so it wins if the rhythm flag is set too. The note view is
    // what remains when neither is set.
    if (loadCached (values.showChord) != 0)
    {
        helpAddSteps (steps, {
            { chordTarget.get(), "Routing target", "Where the chord sequencer plays: a rig device or part, or a plain MIDI channel." },
            { chord.velocity.get(), "Chord velocity", "How loud the chord sequencer plays, on its own: the melodic line's velocity is set beside the notes." },
            { chord.length.get(), "Chord length", "How long every chord holds at playback, whichever engine or hand wrote it: low releases early so the tails breathe, mid connects, high melts one chord into the next with only the changed voices re-struck." },
            { inputChord.get(), "Input chord", "The chord you are playing on the MIDI input. Hold the sustain pedal and it stays put - notes only get added, never taken away - so you can lift your hand and drag it onto the chord lane: onto a block to make that block your chord, onto empty space for a new one. Hold the pedal first and you can feed a chord in one note at a time, wider than your hand. Click the chip to let it go." },
        });
    }
    else if (loadCached (values.showRhythm) != 0)
    {
        auto& v = voiceRows;
        // Most of these controls are direct members and cannot be null. The routing target is held
        // by pointer, and its row drops out if it is missing.
        helpAddSteps (steps, {
            { &rhythm.style, "Style", "The drum style the generator riffs on for this voice." },
            { &rhythm.channel, "MIDI channel", "The channel the rhythm sends on; none keeps every voice without its own channel silent." },
            { &rhythm.humanise, "Humanise", "Loosen the timing and velocity a touch, so it feels played rather than programmed." },
            { &v.instrument, "Instrument", "Which drum sound this voice maps to." },
            { &v.note, "Note", "The MIDI note this voice fires. Moving it plays the note once." },
            { &v.steps, "Voice length", "This voice's own step count for polymeter; set it to \"grid\" to just follow the pattern length." },
            { &v.swing, "Voice swing", "This voice's own swing; \"seq\" follows the sequencer swing. A style sets hats and percussion looser than the kick." },
            { &v.nudge, "Voice nudge", "A constant push or pull for this voice, in percent of a step: the felt looseness of a part." },
            { &v.velocity, "Velocity", "A two-ended slider: the normal velocity this voice plays at, and the accent velocity its accented steps play at." },
            { rhythmTarget.get(), "Routing target", "Where this voice plays: a rig device or part, or a plain MIDI channel." },
        });
    }
    else
    {
        const auto focused = loadCached (values.focusLane);
        // The tour explains the row of the focused lane. The index is held within 0 to 10: -1,
        // with no lane focused, uses row 0, and 14 would use row 10.
        auto& row = laneRows[(size_t) (focused < 0 ? 0 : juce::jmin (focused, 10))];
        helpAddSteps (steps, {
            { row.passes.get(), "Passes", "How many passes of the loop this deviation lane evolves over before it repeats. More passes = it evolves over more bars before coming round." },
            { row.repeats.get(), "Repeats", "How many times each pass repeats before the next one. Stretch a pass out, or race through them." },
            { row.impact.get(), "Impact", "A row of blocks marking which quarters of the phrase evolve across the passes; outside them the lane stays on its first pass." },
            { note.length.get(), "Note length", "How long each note holds - short and stabby, or long and legato." },
            { note.velocity.get(), "Note velocity", "The overall loudness of the notes." },
            { note.zoom.get(), "Phrase zoom", "Zoom into part of a long phrase to edit it up close - it still plays in full." },
            { &note.accent, "Accent velocity", "The louder velocity an accented step gets." },
            { device.split.get(), "Split note", "Notes at or above this one go to device B, below it to A - layer two sounds across the keyboard." },
            { device.targetA.get(), "Device A", "Where the A device plays - a rig part, or a MIDI channel." },
            { device.targetB.get(), "Device B", "Where the B device plays. The Device deviation lane picks A or B per step, all on its own." },
        });
    }

    // Shared by the chord, rhythm and note views, and added last so the tour ends on input and
    // output.
    helpAddSteps (steps, {
        { &io.inputChannel, "Input channel", "The MIDI channel Selkor listens on for live input." },
        { &io.inputMode, "Input mode", "What incoming notes do: ignore them, transpose the phrase, or pass straight through." },
        { &io.outputMode, "Output mode", "How Selkor's own output sits relative to that input." },
    });

    return steps;
}
