#pragma once

#include "Gui/Controls/ChipStrip.h"
#include "Gui/Steps/StepsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class SelkorEngine;

/** The names of the fixed melodic lanes 0..10 ("Mute" .. "Entropy"); "" for any other lane. */
juce::String fixedLaneName (int lane);

/** The editor's step grid with, in a band above it, the lane chips of the sequencer on show:
    the melodic deviation lanes, the rhythm voices and the rhythm deviation lanes, or the chord
    deviation lanes. The three chip rows share one band and differ only in which is visible.
    Every chip click, hide and show raises the engine's steps-view flag, which the editor's
    refresh reads. Keeps no view state of its own: the engine holds it. Message thread. */
class LaneChipStrip : public juce::Component
{
public:
    explicit LaneChipStrip (SelkorEngine& engine);
    ~LaneChipStrip() override;

    /** The length in pixels the longest of the three rows needs. */
    int preferredLength() const;

    /** Whether the band above the grid shows: the editor panels, every aspect lane, or one
        aspect lane with a mono lane chosen. */
    static bool isBandShown (int editorPanels, int aspectMode, int monoLane) noexcept;

    /** What a rhythm voice's chip says: "None" for no name, "A7" for "AUX7", else the name. */
    static juce::String rhythmVoiceChipLabel (const juce::String& displayName);

    /** The chord deviation row's colour of a lane, the lane clamped to 0..5. */
    static juce::Colour chordChipColour (int lane) noexcept;

    /** A chip's hover bubble: its area in the row, a title and the state lines. */
    struct HoverInfo
    {
        juce::Rectangle<int> area;
        juce::String title;
        juce::StringArray lines;

        bool isEmpty() const noexcept { return title.isEmpty(); }
    };

    enum class Row { deviation = 0, rhythm, chord };

    /** The bubble of the chip under the point of a row (in the row's coordinates); empty outside
        any chip. The hover bubbles of the editor ask this. */
    HoverInfo hoverInfoAt (Row row, juce::Point<int> position);

    /** How often the hover providers were handed to an editor above. */
    int hoverRegistrations() const noexcept { return registrations; }

    Gui::StepsPanel& stepsPanel() noexcept { return steps; }
    Gui::ChipStrip& chipRow (Row row) noexcept { return *rows[(size_t) row]; }

    void parentHierarchyChanged() override;
    void resized() override;

private:
    SelkorEngine& engine;
    Gui::StepsPanel steps;
    std::array<Gui::ChipStrip::Model, 3> models;   // deviation, rhythm, chord; the rows keep copies
    std::array<std::unique_ptr<Gui::ChipStrip>, 3> rows;
    int registrations = 0;

    Gui::ChipStrip::Model makeDeviationChipModel();
    Gui::ChipStrip::Model makeRhythmChipModel();
    Gui::ChipStrip::Model makeChordChipModel();

    HoverInfo deviationHover (int id);
    HoverInfo rhythmHover (int id);
    HoverInfo chordHover (int id);

    JUCE_DECLARE_NON_COPYABLE (LaneChipStrip)
};
