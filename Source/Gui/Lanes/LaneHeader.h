#pragma once

#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/PanelDrawing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class SelkorEngine;
struct BondTransport;

namespace Gui
{
    class StepsPanel;

    /** The icon row a lane editor draws in the label column beside a lane: the die, the mutate
        icon and the lane's name. One record per owning panel, loaded in its constructor; painting
        works on copies of the pictures. Message thread only. */
    struct LaneHeader
    {
        /** Entry 4 x (top - 1) + orientation: top face 1..6, orientation 0..3. */
        std::array<std::unique_ptr<juce::Drawable>, 24> dice;
        std::unique_ptr<juce::Drawable> mutateIcon;
        selkor::AbbreviationCache names;
        /** By lane: the shortened name's box and the full name, only while the name is shortened. */
        HitZoneMap nameZones;

        /** Parses the 24 die pictures and loads the "menu-mutate" icon (null when missing). */
        void loadIcons();

        ~LaneHeader();
    };

    /** What a point over a header hits. */
    enum LaneHeaderHit { laneHeaderNone = 0, laneHeaderDie = 1, laneHeaderMutate = 2, laneHeaderName = 3 };

    /** The three boxes of a header in a label column C = step width x column count wide:
        die t = max(min(0.4 C, H), 0) square, the mutate icon t / 2 wide beside it, the name in
        the rest less 4 px. */
    struct LaneHeaderBoxes
    {
        juce::Rectangle<float> die, mutate, name;
        float dieSize = 0.0f;
    };
    LaneHeaderBoxes laneHeaderBoxes (float x, float y, float rowHeight, float stepWidth, float labelColumns) noexcept;

    /** Which box holds the point, each box rounded field by field, right and bottom edges
        excluded; the die before the mutate icon before the name. halfDieOut always receives
        t / 2; boxOut (when given) the box hit, as computed. */
    LaneHeaderHit hitTestLaneHeader (int lane, float x, float y, float rowHeight, float stepWidth, float labelColumns,
                                     juce::Point<int> point, float& halfDieOut, juce::Rectangle<float>* boxOut = nullptr);

    /** The passes E played: position / pattern length while this instance follows a playing
        bond with a length and a position, else the current pass, at least 0. */
    std::int64_t laneHeaderPass (bool followsBond, const BondTransport& bond, int patternLength, int currentPass) noexcept;

    /** The step playing within the grid (offset added), or -1: from the bond's position while
        following a playing bond, else from the step counter when it is 0 or more. */
    int laneHeaderPlayingStep (bool followsBond, const BondTransport& bond, std::int64_t stepCounter, int count,
                               int offset) noexcept;

    /** The die's top face (1..6) and orientation (0..3). Without the lane's records the top is
        (E mod 6) + 1 at orientation 0; with them the repeat index turns the die and the
        iteration index, held at 0 outside the impact quarters, picks the top. */
    struct LaneDiePose { int top = 1; int orientation = 0; };
    LaneDiePose laneDiePose (bool hasRecords, int iterations, int repeats, int impactMask, std::int64_t pass,
                             int playingStep, int count) noexcept;

    /** The die's body and pip colours: the lane's seed colour and its contrast, or grey with
        black pips for a lane that is not set up. */
    std::pair<juce::Colour, juce::Colour> laneDieColours (bool setUp, std::int64_t seed);

    /** A copy of the die picture with black made the body colour and mid grey the pip colour,
        each independently of the other. */
    std::unique_ptr<juce::Drawable> colourLaneDie (const juce::Drawable& picture, juce::Colour body, juce::Colour pips);

    /** Paints the die, the mutate icon and the name of lane 0..42 at the label column's left x
        and the row's top y, H high, for a grid of count steps from offset. */
    void drawLaneHeader (juce::Graphics& g, SelkorEngine& engine, const StepsPanel& panel, LaneHeader& header, int lane,
                         bool setUp, float x, float y, float rowHeight, float stepWidth, float labelColumns, int count,
                         int offset);
}
