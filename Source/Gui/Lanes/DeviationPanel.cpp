/*
 * Builds one slider for each lane that has a threshold and uses the visible flag as the only
 * record of which one is current. The constructor makes each slider, attaches it to the parameter
 * named by its target key and sets a first melodic visibility from the engine's cached values.
 * After that, refreshThresholds moves the visibility from lane to lane, while resized and
 * shownSlider read it back. When the panel comes under an editor, its sliders are registered with
 * the editor's hover bubbles.
 */
#include "Gui/Lanes/DeviationPanel.h"

#include "Engine/Core/Labels.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Sequencer/Sequencer.h"

namespace
{
    // The header gives these counts as plain numbers, and the loops below index the engine's
    // tables with them unchecked. A table that changes size must therefore stop the build here.
    static_assert (Gui::DeviationPanel::numRhythmVoices == Sequencer::numRhythmVoices);
    static_assert (Gui::DeviationPanel::numRhythmLanes == (int) SelkorEngine::rhythmLaneRows.size());
    static_assert (Gui::DeviationPanel::numChordSliders == (int) selkor::chordDeviationLaneNames.size());

    const juce::String deviationPanelSetting { "threshold" };
    const juce::Colour deviationPanelThumb { 0xffffb000 };

    /** "L1" .. "L21": the name of a rhythm voice in parameter ids and in labels. */
    juce::String deviationPanelVoiceLabel (int voice)
    {
        return "L" + juce::String (voice + 1);
    }

    // The lane's row name is upper-cased for the group, while the label below formats the same row
    // name for reading. Voice 0 gives a group that starts with "RHYTHM:L1:".
    juce::String deviationPanelRhythmGroup (int voice, int lane)
    {
        return "RHYTHM:" + deviationPanelVoiceLabel (voice) + ":"
             + juce::String (SelkorEngine::rhythmLaneRows[(size_t) lane]).toUpperCase();
    }

    juce::String deviationPanelRhythmLabel (const juce::String& voiceName, int lane)
    {
        return voiceName + " " + selkor::formatLaneLabel (SelkorEngine::rhythmLaneRows[(size_t) lane]) + " Threshold";
    }
}

namespace Gui
{
    DeviationPanel::DeviationPanel (SelkorEngine& owner) : engine (owner)
    {
        const auto& laneNames = LaneDefinitions::names();
        const auto& displayNames = engine.lanes.getDisplayNames();

        for (int lane = 0; lane < numMelodicSliders; ++lane)
        {
            melodicSliders[(size_t) lane] = makeSlider (laneNames[(size_t) lane], displayNames[lane] + " Threshold");
            // attach may return null, and the null is still pushed, so an attachment has the same
            // index as its slider.
            melodicAttachments.push_back (attach (*melodicSliders[(size_t) lane]));
        }

        for (int index = 0; index < numRhythmSliders; ++index)
        {
            // Index 6 gives voice 1, lane 2. refreshThresholds uses the inverse, lane +
            // numRhythmLanes * voice, so both must change together.
            const auto voice = index / numRhythmLanes;
            const auto lane = index % numRhythmLanes;
            // The label starts with the voice number; refreshThresholds puts the instrument's name
            // in when the slider is shown.
            rhythmSliders[(size_t) index] = makeSlider (deviationPanelRhythmGroup (voice, lane),
                                                        deviationPanelRhythmLabel (deviationPanelVoiceLabel (voice), lane));
            rhythmAttachments.push_back (attach (*rhythmSliders[(size_t) index]));
        }

        for (int lane = 0; lane < numChordSliders; ++lane)
        {
            chordSliders[(size_t) lane] = makeSlider ("CHORD:" + juce::String (selkor::chordDeviationLaneNames[(size_t) lane]).toUpperCase(),
                                                      "Chord " + selkor::chordDeviationLaneName (lane) + " Threshold");
            chordAttachments.push_back (attach (*chordSliders[(size_t) lane]));
        }

        // Only the visible flag is set here, because the panel has no size yet; resized() supplies
        // the bounds. Rhythm and chord sliders stay hidden until refreshThresholds is called, even
        // if one of those views is already on.
        const auto& values = engine.cachedValues();
        const auto melodicShown = loadCached (values.showDeviation) != 0 && loadCached (values.showRhythm) == 0
                                  && loadCached (values.showChord) == 0;
        const auto focus = loadCached (values.focusLane);

        for (int lane = 0; lane < numMelodicSliders; ++lane)
            melodicSliders[(size_t) lane]->setVisible (melodicShown && focus == lane);
    }

    DeviationPanel::~DeviationPanel() = default;

    std::unique_ptr<MacroTarget> DeviationPanel::makeSlider (const juce::String& group, const juce::String& label)
    {
        auto slider = std::make_unique<MacroTarget> (engine, group, deviationPanelSetting, juce::Slider::NoTextBox);
        // The text box goes first: every change of style, colour or look-and-feel rebuilds it.
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 20);
        slider->setSliderStyle (juce::Slider::LinearVertical);
        slider->setRange (0.0, 100.0, 1.0);
        slider->setColour (juce::Slider::thumbColourId, deviationPanelThumb);
        slider->setTextValueSuffix ("%");
        slider->setLookAndFeel (&lookAndFeel);
        // attach() uses this name as the parameter id, so it has to be set before the slider is
        // attached.
        slider->setName (slider->targetKey());
        slider->setTitle (label);
        slider->setTooltip (label);
        // Adds the slider without making it visible.
        addChildComponent (*slider);
        return slider;
    }

    std::unique_ptr<DeviationPanel::Attachment> DeviationPanel::attach (MacroTarget& slider)
    {
        // A lane whose threshold the parameter set lacks keeps a free slider that writes nothing.
        if (engine.parameters.getParameter (slider.getName()) == nullptr)
            return {};

        auto attachment = std::make_unique<Attachment> (engine.parameters, slider.getName(), slider);

        // The attachment takes the parameter's range, and the octave and key thresholds reach
        // down to -100; the value editor draws 0 to 100, so the slider keeps that span and its
        // pointer stays level with the editor's threshold line.
        slider.setRange (0.0, 100.0, 1.0);
        return attachment;
    }

    void DeviationPanel::showSlider (MacroTarget& slider, bool shown)
    {
        // Hidden sliders are skipped by resized() and may hold old bounds, so a slider gets the
        // current ones just before it appears.
        if (shown)
            slider.setBounds (getLocalBounds());

        slider.setVisible (shown);
    }

    // Visits every slider, so the one shown before is hidden in the same pass. The chord and
    // rhythm tests don't exclude each other: a single slider results only if at most one of
    // rhythmView and chordView is set.
    void DeviationPanel::refreshThresholds (bool showDeviation, int focusedLane, bool rhythmView, int rhythmVoice,
                                            int rhythmLane, bool chordView, int chordLane)
    {
        const auto melodicView = showDeviation && ! rhythmView && ! chordView;

        for (int lane = 0; lane < numMelodicSliders; ++lane)
            showSlider (*melodicSliders[(size_t) lane], melodicView && focusedLane == lane);

        for (int lane = 0; lane < numChordSliders; ++lane)
            showSlider (*chordSliders[(size_t) lane], showDeviation && chordView && chordLane == lane);

        // Voice 2, lane 3 gives index 11. Voice and lane are checked separately because voice 0,
        // lane 5 would otherwise land on index 5, which is voice 1, lane 1. The -1 matches no
        // index, so no rhythm slider shows.
        const auto wanted = rhythmVoice >= 0 && rhythmVoice < numRhythmVoices && rhythmLane >= 0 && rhythmLane < numRhythmLanes
                                ? rhythmLane + numRhythmLanes * rhythmVoice
                                : -1;

        for (int index = 0; index < numRhythmSliders; ++index)
        {
            auto& slider = *rhythmSliders[(size_t) index];
            const auto shown = showDeviation && rhythmView && wanted == index;

            if (shown)
            {
                // The instrument is read at each refresh, so a changed name reaches the label at
                // the next call. A voice without one falls back to "L1" and so on.
                const auto instrument = engine.getVoiceInstrument (rhythmVoice);
                const auto label = deviationPanelRhythmLabel (instrument.isNotEmpty() ? instrument : deviationPanelVoiceLabel (rhythmVoice),
                                                              rhythmLane);
                slider.setTooltip (label);
                slider.setTitle (label);
            }

            showSlider (slider, shown);
        }
    }

    MacroTarget* DeviationPanel::shownSlider() const noexcept
    {
        // isVisible() is the slider's own flag, so the answer doesn't depend on whether the panel
        // itself is on screen.
        for (auto* slider : allSliders())
            if (slider->isVisible())
                return slider;

        return nullptr;
    }

    // The pointers are not owned and last only as long as the panel.
    std::vector<MacroTarget*> DeviationPanel::allSliders() const
    {
        std::vector<MacroTarget*> sliders;
        sliders.reserve (numMelodicSliders + numRhythmSliders + numChordSliders);

        for (const auto& slider : melodicSliders)
            sliders.push_back (slider.get());
        for (const auto& slider : rhythmSliders)
            sliders.push_back (slider.get());
        for (const auto& slider : chordSliders)
            sliders.push_back (slider.get());

        return sliders;
    }

    juce::String DeviationPanel::valueLine (const juce::Slider& slider)
    {
        return juce::String (juce::roundToInt (slider.getValue())) + "%";
    }

    void DeviationPanel::parentHierarchyChanged()
    {
        auto* editor = findParentComponentOfClass<SelkorEditor>();

        // This also runs while the panel or a parent of it is not yet inside an editor; a later
        // change of hierarchy then does the registering.
        if (editor == nullptr)
            return;

        auto& bubbles = editor->hoverBubbleManager();

        for (auto* slider : allSliders())
        {
            // The callback is handed to the bubble manager and may be called after the slider is
            // gone. The safe pointer turns null then, and the hover text is empty.
            juce::Component::SafePointer<MacroTarget> safeSlider (slider);
            bubbles.registerValue (*slider, [safeSlider]
            {
                if (safeSlider == nullptr)
                    return juce::StringArray();

                return juce::StringArray (valueLine (*safeSlider));
            });
        }
    }

    void DeviationPanel::resized()
    {
        // Only a visible slider is laid out; the others get their bounds in showSlider.
        for (auto* slider : allSliders())
            if (slider->isVisible())
                slider->setBounds (getLocalBounds());
    }
}
