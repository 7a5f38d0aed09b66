#pragma once

#include "Gui/Fingerprint/FingerprintShape.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** The shapes painted over the picture's dark background, kept as the case's PNG. */
    inline void keepFingerprintPicture (const std::vector<Gui::FingerprintShape>& shapes, int width, int height,
                                        const juce::String& caseName)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (26, 26, 26));
            Gui::paintFingerprintShapes (g, shapes, image.getBounds());
        }
        EXPECT_TRUE (writePng (image, artefactFileFor (caseName)));
    }

    /** A fingerprint view over the generator panel's dark background, kept as the case's PNG. */
    inline void keepFingerprintView (juce::Component& view, const juce::String& caseName)
    {
        juce::Image picture (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        {
            juce::Graphics g (picture);
            g.fillAll (juce::Colour (0xff1a1a1a));
            g.drawImageAt (snapshotOf (view), 0, 0);
        }
        EXPECT_TRUE (writePng (picture, artefactFileFor (caseName)));
    }
}
