/*
 * Gives lanes their colours and paints the LED dot. Lanes 0 to 10 have hand-picked colours, one
 * set for the lanes and another for their chips, while automation lanes 11 to 42 get a computed
 * hue and other numbers are grey. laneStateColour starts from the lane's colour and varies it over
 * three levels, with the saturation and hue helpers doing the arithmetic. The functions keep no
 * changing state, so they can be called in any order.
 */
#include "Gui/Lanes/LaneColours.h"

#include "Selkor.h"

#include <cmath>

namespace
{
    constexpr int laneColoursFirstAutomationLane = 11;
    constexpr int laneColoursLastLane = 42;

    const juce::Colour laneColoursStateDark { 0xff333333 };

    bool laneColoursIsAutomationLane (int lane)
    {
        return lane >= laneColoursFirstAutomationLane && lane <= laneColoursLastLane;
    }

    // Eight full hues, so neighbouring automation lanes never look alike; lane 14 lands on red.
    juce::Colour laneColoursAutomationColour (int lane)
    {
        // Lane 14 gives (14 - 6) % 8 = 0, hue 0; lane 11 gives 5, hue 0.625; lane 19 repeats lane
        // 11. Adding 8 keeps the step positive for lanes below 6.
        const auto step = ((lane - 6) % 8 + 8) % 8;
        return juce::Colour::fromHSV ((float) step / 8.0f, 1.0f, 1.0f, 1.0f);
    }

    juce::Colour laneColoursHalfway (juce::Colour from, juce::Colour to)
    {
        return from.interpolatedWith (to, 0.5f);
    }

    // A lane with two partner colours runs from the partner nearer its own hue (low) to its own
    // colour (high), or from its own colour to the farther partner, so that the ramp always
    // spans two distinct hues.
    juce::Colour laneColoursRampColour (juce::Colour base, juce::Colour firstPartner, juce::Colour secondPartner, int level)
    {
        // The nearer partner is dropped. If that is the second one, or on a tie, the ramp runs
        // from the first partner up to the lane's own colour; otherwise it runs from the own
        // colour to the second partner.
        const auto secondIsNearer = selkor::hueDistance (base, secondPartner) <= selkor::hueDistance (base, firstPartner);
        const auto low = selkor::saturatedColour (secondIsNearer ? firstPartner : base);
        const auto high = selkor::saturatedColour (secondIsNearer ? base : secondPartner);

        if (level <= 0)
            return low;

        return level >= 2 ? high : laneColoursHalfway (low, high);
    }
}

namespace selkor
{
juce::Colour laneColour (int lane)
{
    switch (lane)
    {
        case 0:  return juce::Colour (0xff4ade5f);
        case 1:  return juce::Colour (0xff5b7cff);
        case 2:  return juce::Colour (0xffff4fd8);
        case 3:  return juce::Colour (0xffff7a1f);
        case 4:  return juce::Colour (0xff22d39a);
        case 5:  return juce::Colour (0xff3ee8ff);
        case 6:  return juce::Colour (0xffb85cff);
        case 7:  return juce::Colour (0xffffb000);
        case 8:  return juce::Colour (0xffffe83d);
        case 9:  return juce::Colour (0xffa6f53d);
        case 10: return juce::Colour (0xffff3b5c);
        default: break;
    }

    return laneColoursIsAutomationLane (lane) ? laneColoursAutomationColour (lane) : palette::grey;
}

// Differs from laneColour only for lanes 0 to 10; automation lanes get the same hue from both.
juce::Colour laneChipColour (int lane)
{
    switch (lane)
    {
        case 0:  return palette::limeGreen;
        case 1:  return palette::blue.brighter (0.4f);
        case 2:  return palette::magenta;
        case 3:  return palette::orange;
        case 4:  return palette::lime.darker (0.4f);
        case 5:  return palette::cyan;
        case 6:  return palette::purple.brighter (0.4f);
        case 7:  return palette::orangeRed.brighter (0.4f);
        case 8:  return palette::yellow;
        case 9:  return palette::lime;
        case 10: return palette::red;
        default: break;
    }

    return laneColoursIsAutomationLane (lane) ? laneColoursAutomationColour (lane) : palette::grey;
}

juce::Colour laneStateColour (int lane, int level)
{
    const auto base = laneColour (lane);

    switch (lane)
    {
        case 0:
            // Lane 0 runs the other way from the lanes that start dark: full colour at level 0,
            // dark at 2 and a blend between.
            if (level <= 0)
                return saturatedColour (base);
            return level >= 2 ? laneColoursStateDark : laneColoursHalfway (saturatedColour (base), laneColoursStateDark);

        case 1:
            return laneColoursRampColour (base, palette::red, palette::blue, level);

        case 7:
            return laneColoursRampColour (base, palette::orangeRed, palette::darkViolet, level);

        case 2: case 3: case 4: case 5: case 9: case 10:
            // Level 1 is plain white here, not a blend of the two ends.
            if (level <= 0)
                return laneColoursStateDark;
            return level >= 2 ? saturatedColour (base) : palette::white;

        default:
            // Octave, key, the automation lanes and numbers that name no lane keep one colour.
            return base;
    }
}

juce::Colour saturatedColour (juce::Colour colour)
{
    // Alpha is kept. A grey has hue 0 in JUCE and would come out red, so this suits only colours
    // with a hue of their own.
    return juce::Colour::fromHSV (colour.getHue(), 1.0f, 1.0f, colour.getFloatAlpha());
}

float hueDistance (juce::Colour first, juce::Colour second)
{
    // Hue is a circle from 0 to 1, so the shorter way round counts: 0.95 and 0.05 are 0.1 apart,
    // and no result exceeds 0.5.
    const auto apart = std::abs (first.getHue() - second.getHue());
    return std::min (apart, 1.0f - apart);
}

void drawLedDot (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, bool lit)
{
    if (w < 0.0f || h < 0.0f)
        return;

    // Turns fractions of the dot into coordinates: with x 10 and w 20, left 0.3 and width 0.4 give
    // 16 and 8.
    const auto part = [x, y, w, h] (float left, float top, float width, float height)
    {
        return juce::Rectangle<float> (x + left * w, y + top * h, width * w, height * h);
    };

    g.setColour (colour);
    g.fillEllipse (x, y, w, h);

    g.setColour (colour.brighter (0.6f).withAlpha (0.5f));
    g.fillEllipse (part (0.15f, 0.1f, 0.45f, 0.4f));
    g.setColour (colour.brighter (0.4f).withAlpha (0.3f));
    g.fillEllipse (part (0.55f, 0.55f, 0.3f, 0.3f));
    g.setColour (colour.brighter (0.25f).withAlpha (0.2f));
    g.fillEllipse (part (0.2f, 0.55f, 0.6f, 0.3f));

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawEllipse (x, y, w, h, 1.5f);

    // An unlit dot ends here, with its highlights and rim but no core.
    if (! lit)
        return;

    const auto core = part (0.3f, 0.3f, 0.4f, 0.4f);
    g.setColour (colour.darker (0.4f));
    g.fillEllipse (core);

    // The core and its copy nudged up-left, filled even-odd, leave a bright crescent on the core.
    juce::Path crescent;
    crescent.addEllipse (core);
    crescent.addEllipse (core.translated (-core.getWidth() / 5.0f, -core.getHeight() / 5.0f));
    // Even-odd filling leaves out the overlap of the two ellipses. With non-zero winding they
    // would fill as one solid shape.
    crescent.setUsingNonZeroWinding (false);
    g.setColour (colour.brighter (0.4f).withAlpha (0.5f));
    g.fillPath (crescent);
}

juce::String chordDeviationLaneTitle (int lane)
{
    // The clamp comes before the cast, so a negative lane becomes 0 instead of a huge index.
    const juce::String name (chordDeviationLaneNames[(size_t) juce::jlimit (0, 5, lane)]);
    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

juce::Colour chordDeviationLaneColour (int lane)
{
    // Bright is the palette's chord deviation colour; the others stand apart from it and each other.
    static const juce::Colour colours[] { palette::chordDeviation, juce::Colour (0xff4fc3a1), juce::Colour (0xffe0a04f),
                                          juce::Colour (0xff5f9de0), juce::Colour (0xff7ddc6a), juce::Colour (0xffe06a6a) };
    // Lanes 1 to 5 repeat the values in LaneChipStrip::chordChipColour, so the two tables need
    // changing together to stay equal.
    return colours[juce::jlimit (0, 5, lane)];
}
}
