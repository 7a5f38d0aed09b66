#pragma once

#include "SelkorEngine.h"
#include "Service/Chords/ChordShape.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Gui
{
    /** The chip that shows the chord held on the MIDI input: its name, its notes and whether the
        sustain pedal latches it. A click lets the chord go; a drag carries it onto the chord lane
        as a text description ("input-chord:root:octave:inversion:intervals"). It reads the
        engine's held input twenty times a second while visible and paints only the copy it
        kept. Message thread only. */
    class InputChordChip : public juce::Component,
                           public juce::SettableTooltipClient,
                           private juce::Timer
    {
    public:
        /** A drag description read back. */
        struct DragChord
        {
            int root = 0;        // pitch class 0..11
            int octave = 2;      // -2..7
            int inversion = 0;   // 0..8
            ChordShape intervals;
        };

        explicit InputChordChip (SelkorEngine& engine);
        ~InputChordChip() override;

        /** Reads a description the chip's drags carry; false (out left at its start values) for
            anything else: not a string, another prefix, an empty root or octave. */
        static bool parseDragDescription (const juce::var& description, DragChord& out);

        /** The description a drag of these held notes carries; empty when they make no chord. */
        static juce::String dragDescriptionFor (const SelkorEngine::HeldInput& held);

        /** The hover lines of a held input. */
        static juce::StringArray holdLinesFor (const SelkorEngine::HeldInput& held);

        /** The copy paint draws from, as the timer last read it. */
        const SelkorEngine::HeldInput& shownInput() const noexcept { return shown; }

        /** Whether the chip has its icon (false when the lookup failed). */
        bool hasIcon() const noexcept { return icon != nullptr; }

        /** Whether the kept copy shows a chord: at least one note with a root found. */
        bool showsChord() const noexcept { return chordShown; }

        static constexpr juce::uint32 chipColour = 0xffffb000;
        static constexpr int pollHz = 20;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

        void timerCallback() override;

    private:
        void updateHolds();
        void releaseHeldChord();

        SelkorEngine& engine;
        SelkorEngine::HeldInput shown;
        bool dragStarted = false;
        bool chordShown = false;
        juce::String shownName, shownNoteNames;
        std::unique_ptr<juce::Drawable> icon;
        std::unique_ptr<juce::Drawable> shownIcon;   // the icon in the chip's tint
        bool iconLatched = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputChordChip)
    };
}
