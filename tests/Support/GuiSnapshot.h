#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor::test
{
    /** build/test-artefacts: where GUI tests keep pictures of what they show, for a person to
        look at. Nothing compares them with stored pictures. */
    juce::File testArtefactsFolder();

    /** test-artefacts/<suite>/<case>.png for the running test; the case is the test's own name
        when empty. Characters that do not belong in a file name become "_". */
    juce::File artefactFileFor (const juce::String& caseName = {});

    /** The component as it paints itself and its children, at scale 1. */
    juce::Image snapshotOf (juce::Component& component);

    /** Writes the component's snapshot as a PNG (artefactFileFor the case) and returns the file;
        a failed write is a test failure, and the file returned then does not exist. */
    juce::File saveSnapshot (juce::Component& component, const juce::String& caseName = {});

    /** Writes an image as a PNG, replacing the file; false on failure. */
    bool writePng (const juce::Image& image, const juce::File& file);

    /** The colour at a pixel; transparent black outside the image. */
    juce::Colour pixelAt (const juce::Image& image, int x, int y);

    /** How many pixels of the area (cut to the image) lie within tolerance of the colour in each
        of the four channels. */
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8);

    /** How many pixels differ between two pictures; the pixels of a size difference count as differing. */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b);
}
