/*
 * Turns a lane's value at a step into the text, colour and firing state of its cell, and works out
 * the space its name needs. laneState and laneStepColour ask the engine for the value with the
 * same pass and value kind, then hand it to laneStateText and cellColour, which work from their
 * arguments alone. Graded colours are mixes whose proportion comes from valueCurve. Only
 * labelColumnWidth keeps state here, a cache of the widest name.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationChips.h"
#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Lanes/LaneColours.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ids = selkor::ids;

// The texts, names and cell colours of the lanes, and the width of the lane-name column.
namespace Gui
{
    namespace
    {
        constexpr float laneCellsColumnCap = 140.0f;

        // Proportion 0 gives the first colour and 1 the second. NaN is replaced beforehand because
        // comparisons with it are false, so jlimit would let it through.
        juce::Colour laneCellsMix (juce::Colour first, juce::Colour second, float proportion) noexcept
        {
            // The value curve gives infinities near 0: clamp before mixing, never after.
            if (std::isnan (proportion))
                proportion = 0.0f;

            return first.interpolatedWith (second, juce::jlimit (0.0f, 1.0f, proportion));
        }

        /** The strong colour of an A/B lane: the pair's second colour, where the lane's own colour
            takes the place of the candidate it is nearer to in hue. */
        juce::Colour laneCellsSecondOfPair (juce::Colour own, juce::Colour first, juce::Colour second)
        {
            // A tie goes to own. When own is nearer to the first colour it stands in for that one,
            // and the second is returned unchanged.
            return selkor::hueDistance (own, second) <= selkor::hueDistance (own, first) ? own : second;
        }

        juce::String laneCellsSigned (int value)
        {
            return value > 0 ? "+" + juce::String (value) : juce::String (value);
        }
    }

    // A logarithmic curve that lifts small values: 1 gives 1, 0.1 gives 0.5 and 0.01 gives 0.
    // Closer to 0 the logarithm turns negative and the result leaves that range. Negative input
    // flips the sign, so -0.1 gives -0.5.
    float StepsPanel::valueCurve (float x) noexcept
    {
        if (x == 0.0f)
            return -std::numeric_limits<float>::infinity();

        const auto curve = std::log (100.0f * std::abs (x)) / std::log (100.0f);
        return x < 0.0f ? -curve : curve;
    }

    int StepsPanel::laneValueKind (int lane) noexcept
    {
        return lane == octaveLane ? 4 : (lane == keyLane ? 12 : 2);
    }

    int StepsPanel::automationPassOf (int lane) const noexcept
    {
        // A lane on its own clock shows that clock's pass.
        if (lane < firstAutomationLane || ! engine.automationLanes.automationLaneFollowsSequencer (lane))
            return -1;

        // Counts whole passes: position 35 in a lane of length 16 is pass 2. The lower bound of 1
        // keeps a length of 0 from dividing by zero.
        return (int) (engine.automationLanes.automationLanePosition (lane, 0)
                      / std::max (1, engine.automationLanes.automationLaneLength (lane)));
    }

    juce::String StepsPanel::laneState (int lane, int baseStep, int step, int length, int absoluteStep) const
    {
        if (lane < 0 || lane > lastAutomationLane)
        {
            SelkorEngine::logMessage ("Unknown laneState lane: %d", lane);
            return {};
        }

        float amount = 0.0f;
        const auto value = engine.laneValueAt (lane, automationPassOf (lane), step, baseStep, length, &amount,
                                               laneValueKind (lane), nullptr, absoluteStep);
        return laneStateText (lane, value, amount);
    }

    juce::String StepsPanel::laneStateText (int lane, int value, float amount)
    {
        const auto fired = value != 0;

        switch (lane)
        {
            case muteLane:     return fired ? "Muted" : "";
            case deviceLane:
            case phraseLane:   return fired ? "B" : "A";
            case accentLane:   return fired ? "Accent" : "";
            case slideLane:    return fired ? "Slide" : "";
            case ratchetLane:  return fired ? "Ratchet" : "";
            case lengthLane:   return fired ? "Length" : "";
            case velocityLane: return fired ? "Velocity" : "";
            // amount decides whether there is a text and value what it says, so a non-zero amount
            // with value 0 still reads "0".
            case octaveLane:   return amount != 0.0f ? juce::String (value) : juce::String();
            // An amount of 0 reads "0" whatever value holds. Above 0 a plus sign is added, so 5
            // reads "+5"; below 0 the number brings its own minus sign.
            case keyLane:      return amount == 0.0f ? juce::String ("0") : (amount > 0.0f ? laneCellsSigned (value) : juce::String (value));
            case entropyLane:  return fired ? laneCellsSigned (value) : juce::String();
            default:           break;
        }

        return lane >= firstAutomationLane && lane <= lastAutomationLane && fired ? "Deviate" : "";
    }

    bool StepsPanel::isLaneSetUp (int lane) const noexcept
    {
        if (lane <= entropyLane)
            return true;

        // A lane without a record is shown by its fixed name, as if set up.
        return engine.getAutomationLane (lane) == nullptr || isAutomationLaneSetUp (engine, lane);
    }

    juce::String StepsPanel::laneDisplayName (int lane, const juce::String& fixedName) const
    {
        if (lane <= entropyLane)
            return fixedName;

        // The null check must come first: isLaneSetUp also answers true for a lane without a
        // record, so it cannot guard the access below. An empty own name falls back to the fixed
        // one.
        if (const auto* record = engine.getAutomationLane (lane); record != nullptr && isLaneSetUp (lane))
            if (const auto own = record->texts[(size_t) AutomationLaneRecord::nameText].get(); own.isNotEmpty())
                return own;

        return fixedName;
    }

    juce::Colour StepsPanel::colourForLane (int lane) const
    {
        return selkor::laneColour (lane);
    }

    // Adds room to the widest name that grows with the row unit, up to a unit of 56. At 12 the
    // first formula gives 40 + 12 + 4 = 56 and the second 24, so a name 50 wide needs 106. The
    // second wins only for units below about 0.7.
    float StepsPanel::labelColumnWidthFor (float rowUnit, float widestName) noexcept
    {
        const auto u = std::max (0.0f, rowUnit);
        const auto d = std::max (10.0f / 3.0f * std::min (u, 25.2f) + std::min (u, 56.0f) + 4.0f,
                                 1.5f * std::min (u, 56.0f) + 6.0f);
        return std::min (laneCellsColumnCap, widestName + d);
    }

    float StepsPanel::labelColumnWidth()
    {
        if ((viewValue (ids::showEditor) == 0 && viewValue (ids::showGutter) == 0) || engine.isGutterCollapsed())
            return 0.0f;

        // The unit is the usable height shared by the lane rows and 12 further units: 496 high
        // with 12 rows gives 480 / 24 = 20 and a font height of 12. Both parts stay at 1 or more,
        // so a panel without a size cannot give a zero or negative font height.
        const auto u = (float) std::max (1, getHeight() - 16) / (float) std::max (1, laneRowCount() + 12);
        const auto fontHeight = std::min (0.6f * u, 13.0f);
        const auto& names = engine.lanes.getDisplayNames();

        // Glyph measuring is the costly part of a paging pass: only when font or names changed.
        if (fontHeight != labelColumn.fontHeight || names != labelColumn.names)
        {
            const juce::Font font (fontHeight);
            auto widest = 0.0f;

            for (const auto& name : names)
            {
                const auto ladder = selkor::abbreviationLadder (name, selkor::AbbreviationMode::plain);
                // The last form on the ladder is measured, so the column is sized for abbreviated
                // names. A name without a ladder counts in full.
                const auto shortest = ladder.isEmpty() ? name : ladder[ladder.size() - 1];

                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, shortest, 0.0f, 0.0f);
                widest = std::max (widest, glyphs.getBoundingBox (0, -1, true).getWidth());
            }

            // The three are stored together, because widestName is valid only for this font height
            // and these names.
            labelColumn.widestName = widest;
            labelColumn.fontHeight = fontHeight;
            labelColumn.names = names;
        }

        return labelColumnWidthFor (u, labelColumn.widestName);
    }

    // fires, value and flag are results for the caller. A lane out of range returns grey and
    // leaves all three untouched, so they need starting values.
    juce::Colour StepsPanel::laneStepColour (int lane, int baseStep, int step, int length, bool& fires, int& value,
                                             bool& flag, int absoluteStep) const
    {
        if (lane < 0 || lane > lastAutomationLane)
            return juce::Colour (0xff808080);

        float amount = 0.0f;
        value = engine.laneValueAt (lane, automationPassOf (lane), step, baseStep, length, &amount, laneValueKind (lane),
                                    &flag, absoluteStep);
        return cellColour (lane, value, amount, fires);
    }

    juce::Colour StepsPanel::cellColour (int lane, int value, float amount, bool& fires)
    {
        const juce::Colour grey (0xff808080);

        if (lane < 0 || lane > lastAutomationLane)
            return grey;

        const auto white = juce::Colours::white;

        if (lane == octaveLane)
        {
            fires = value != 0;

            // Doubling stretches each half-unit band to the curve's full range. An amount of 0.55
            // becomes 0.1, the curve gives 0.5, and the cell is halfway between blue and white; 1
            // is pure blue.
            if (amount >= 0.5f)   return laneCellsMix (juce::Colour (0xff0000ff), white, 1.0f - valueCurve (2.0f * (amount - 0.5f)));
            if (amount >= 0.0f)   return laneCellsMix (juce::Colour (0xff008000), white, 1.0f - valueCurve (2.0f * amount));
            if (amount > -0.5f)   return laneCellsMix (juce::Colour (0xff800080), white, valueCurve (2.0f * amount) + 1.0f);
            return laneCellsMix (juce::Colour (0xffff0000), white, valueCurve (2.0f * (amount + 0.5f)) + 1.0f);
        }

        if (lane == keyLane)
        {
            // The % operator keeps the sign, so 12 is added and the remainder taken again: -1
            // becomes 11. Whole octaves such as 12 or -12 land on 0 and count as not fired,
            // although value is not 0.
            const auto semitone = ((value % 12) + 12) % 12;
            fires = semitone != 0;
            return semitone == 0 ? grey : juce::Colour::fromHSV ((float) semitone / 12.0f, 0.65f, 0.95f, 1.0f);
        }

        fires = value != 0;

        if (lane == entropyLane)
        {
            if (value == 0)
                return selkor::laneStateColour (lane, 0);

            // From 12 up, in either direction, the colour has full strength. A value of 3 gives
            // 0.25, the curve lifts that to about 0.7, and the mix goes 0.3 of the way to the
            // state colour.
            const auto g = std::min (1.0f, (float) std::abs (value) / 12.0f);
            return laneCellsMix (selkor::saturatedColour (selkor::laneColour (lane)), selkor::laneStateColour (lane, 1),
                                 1.0f - valueCurve (g));
        }

        if (lane >= firstAutomationLane)
        {
            // Their own hue circle, not laneColour's: each lane a step of 1/8 from red.
            const auto hue = std::fmod ((float) (lane - 10) * 0.125f, 1.0f);

            // Negative amounts take the opposite hue, half a circle away: lane 12 has 0.25 above
            // zero and 0.75 below. An amount of 0 is white.
            if (amount >= 0.0f)
                return laneCellsMix (juce::Colour::fromHSV (hue, 1.0f, 1.0f, 1.0f), white, 1.0f - valueCurve (amount));

            return laneCellsMix (juce::Colour::fromHSV (std::fmod (hue + 0.5f, 1.0f), 1.0f, 1.0f, 1.0f), white,
                                 valueCurve (amount) + 1.0f);
        }

        const auto low = selkor::laneStateColour (lane, 0);
        const auto middle = selkor::laneStateColour (lane, 1);

        // Below 0 the colour runs from low at -1 to middle close to 0, and the last line carries
        // on from middle at 0 to strong at 1, so both halves meet in the same colour.
        if (amount < 0.0f)
            return laneCellsMix (low, middle, valueCurve (amount) + 1.0f);

        const auto own = selkor::laneColour (lane);
        auto strong = selkor::saturatedColour (own);

        // Mute has a fixed dark grey as its strong end. For the two A/B lanes saturation comes
        // after the choice, so a lane colour that takes a place in the pair is strengthened too.
        if (lane == muteLane)
            strong = juce::Colour (0xff333333);
        else if (lane == deviceLane)
            strong = selkor::saturatedColour (laneCellsSecondOfPair (own, juce::Colour (0xffff0000), juce::Colour (0xff0000ff)));
        else if (lane == phraseLane)
            strong = selkor::saturatedColour (laneCellsSecondOfPair (own, juce::Colour (0xffff4500), juce::Colour (0xff9400d3)));

        return laneCellsMix (strong, middle, 1.0f - valueCurve (amount));
    }
}
