#pragma once

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** The component's picture over a background colour, kept as the case's PNG and returned
        for probing (pixels in the component's coordinates). */
    inline juce::Image snapshotOnBackground (juce::Component& component, const juce::String& caseName, juce::Colour background)
    {
        const auto own = snapshotOf (component);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, own.getWidth()), juce::jmax (1, own.getHeight()), true);

        {
            juce::Graphics g (image);
            g.fillAll (background);
            g.drawImageAt (own, 0, 0);
        }

        const auto file = artefactFileFor (caseName);
        EXPECT_TRUE (writePng (image, file)) << file.getFullPathName();
        return image;
    }

    /** Keeps the component's picture over the toolbar's dark background, as it is seen there:
        toolbar items paint only their own marks and leave the rest transparent. */
    inline juce::File saveSnapshotOnDark (juce::Component& component, const juce::String& caseName = {})
    {
        snapshotOnBackground (component, caseName, juce::Colour (0xff1a1a1a));
        return artefactFileFor (caseName);
    }
}
