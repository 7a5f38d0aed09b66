#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours every step editor, lane chip row and lane editor shows a lane of the sequencer in,
    and the glossy round LED dot painted wherever a lane or step shows an on/off state. Lanes are
    numbered as the engine numbers them (0 mute ... 10 entropy, 11 to 42 the automation lanes).
    Pure functions; any thread (drawLedDot paints into the context it is given). */
namespace selkor
{
    /** The lane's fixed colour; the automation lanes cycle through eight full hues; grey for a
        number that names no lane. */
    juce::Colour laneColour (int lane);

    /** The brighter colour the lane's chips and buttons use. */
    juce::Colour laneChipColour (int lane);

    /** The colour of a step of the lane at level 0 (low), 1 (middle) or 2 (high); levels below
        0 count as 0 and above 2 as 2. */
    juce::Colour laneStateColour (int lane, int level);

    /** Same hue and alpha, full saturation and brightness. */
    juce::Colour saturatedColour (juce::Colour colour);

    /** How far apart two hues lie on the colour circle, in turns (0 to 0.5). */
    float hueDistance (juce::Colour first, juce::Colour second);

    /** A round LED in the box: body, highlights and rim, and a bright core when lit. Nothing
        when the width or height is negative. */
    void drawLedDot (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, bool lit);

    /** Chord deviation lane 0..5 (bright, add7, drop5, invert, octave, retrig) as its rows show
        it: the lane name with a capital first letter, the index clamped. */
    juce::String chordDeviationLaneTitle (int lane);

    /** The chord deviation lane's fixed colour; below 0 the first lane's, above 5 the last's. */
    juce::Colour chordDeviationLaneColour (int lane);
}
