#pragma once

#include "Gui/Controls/WindowPaint.h"
#include "Style/SelkorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor::test
{
    /** A window in the program's look that lets its children keep pictures while it paints, with
        a component shown at a place of it that is not its corner; painted without keeping,
        everything is drawn afresh. Message thread. */
    class KeptPictureWindow : public juce::Component
    {
    public:
        explicit KeptPictureWindow (juce::Component& shown)
        {
            setLookAndFeel (&look);
            addAndMakeVisible (shown);
            shown.setTopLeftPosition (37, 411);
            setSize (500, 480);
        }

        ~KeptPictureWindow() override { setLookAndFeel (nullptr); }

        /** The whole window painted into a picture of its size. */
        juce::Image painted (bool keepPictures)
        {
            keep = keepPictures;
            juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics g (image);
            paintEntireComponent (g, true);
            return image;
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1a1a1a));
            if (keep)
                Gui::WindowPaint::begin (*this);
        }

        void paintOverChildren (juce::Graphics&) override { Gui::WindowPaint::end (*this); }

    private:
        selkor::LookAndFeel_V4 look;
        bool keep = true;
    };
}
