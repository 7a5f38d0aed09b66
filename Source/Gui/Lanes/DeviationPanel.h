#pragma once

#include "Gui/MainPanel/MacroTarget.h"
#include "Style/PointerThumbLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** The threshold sliders of every deviation lane: 16 melodic (lanes 0..15, the eleven aspect
        lanes and automation lanes 1 to 5), 84 rhythm (voice i div 4, lane i mod 4) and 6 chord,
        built once and attached to the lanes' threshold parameters. It shows the one slider of the
        lane in the deviation value editor, over its whole bounds, and paints nothing itself.
        Message thread. */
    class DeviationPanel : public juce::Component
    {
    public:
        static constexpr int numMelodicSliders = 16;
        static constexpr int numRhythmVoices = 21;
        static constexpr int numRhythmLanes = 4;
        static constexpr int numRhythmSliders = numRhythmVoices * numRhythmLanes;
        static constexpr int numChordSliders = 6;

        explicit DeviationPanel (SelkorEngine& owner);
        ~DeviationPanel() override;

        /** Shows exactly the slider of the lane the value editor shows, relabelling a shown rhythm
            slider with its voice's instrument; none while the deviation display is off. */
        void refreshThresholds (bool showDeviation, int focusedLane, bool rhythmView, int rhythmVoice, int rhythmLane,
                                bool chordView, int chordLane);

        /** The visible slider; null when none is. */
        MacroTarget* shownSlider() const noexcept;

        /** Every slider in building order: melodic, rhythm, chord. */
        std::vector<MacroTarget*> allSliders() const;

        MacroTarget& melodicSlider (int lane) const     { return *melodicSliders[(size_t) lane]; }
        MacroTarget& rhythmSlider (int index) const     { return *rhythmSliders[(size_t) index]; }
        MacroTarget& chordSlider (int lane) const       { return *chordSliders[(size_t) lane]; }

        /** The hover line of a threshold slider: its value rounded, then "%". */
        static juce::String valueLine (const juce::Slider& slider);

        void parentHierarchyChanged() override;
        void resized() override;

        SelkorEngine& engine;

    private:
        using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

        std::unique_ptr<MacroTarget> makeSlider (const juce::String& group, const juce::String& label);
        std::unique_ptr<Attachment> attach (MacroTarget& slider);
        void showSlider (MacroTarget& slider, bool shown);

        // Members are destroyed in reverse: each attachment goes before the slider it holds, and
        // the look-and-feel outlives every slider that draws with it.
        selkor::PointerThumbLookAndFeel lookAndFeel;
        std::array<std::unique_ptr<MacroTarget>, numMelodicSliders> melodicSliders;
        std::vector<std::unique_ptr<Attachment>> melodicAttachments;
        std::array<std::unique_ptr<MacroTarget>, numRhythmSliders> rhythmSliders;
        std::vector<std::unique_ptr<Attachment>> rhythmAttachments;
        std::array<std::unique_ptr<MacroTarget>, numChordSliders> chordSliders;
        std::vector<std::unique_ptr<Attachment>> chordAttachments;

        JUCE_DECLARE_NON_COPYABLE (DeviationPanel)
    };
}
