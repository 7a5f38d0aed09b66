#pragma once

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** Keeps the component's picture over the toolbar's dark background, as it is seen there:
        toolbar items paint only their own marks and leave the rest transparent. */
    inline juce::File saveSnapshotOnDark (juce::Component& component, const juce::String& caseName = {})
    {
        const auto own = snapshotOf (component);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, own.getWidth()), juce::jmax (1, own.getHeight()), true);

        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1a1a1a));
            g.drawImageAt (own, 0, 0);
        }

        const auto file = artefactFileFor (caseName);
        EXPECT_TRUE (writePng (image, file)) << file.getFullPathName();
        return file;
    }
}
