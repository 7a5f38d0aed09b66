#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** A component's drawing kept in an image of its size, one pixel per point, so that a paint
        of what has not changed copies the image and a change redraws only the areas it reaches.
        Each redrawn area is cleared to the backdrop and drawn whole by the component's own
        drawing, every layer that reaches it in its order, so that the image holds what one
        drawing of the whole component would. Message thread. */
    class KeptPicture
    {
    public:
        /** Whether the image holds a drawing of a component of that size at that place. */
        bool holds (int width, int height, juce::Point<int> place = {}) const noexcept
        {
            return valid && image.getWidth() == width && image.getHeight() == height && origin == place;
        }

        /** Makes the image the size, to be drawn whole over the backdrop it will be given. An
            opaque backdrop keeps an opaque image, which a paint copies rather than blends.
            The renderer rounds some shapes and shadings by where they fall on the device: a
            picture that must match a drawing made at a place of its device draws at that same
            place of a larger image, and keeps only the part it needs visible. */
        void start (int width, int height, juce::Colour backdrop = {}, juce::Point<int> place = {});

        /** Lets go of the image. */
        void forget();

        /** Clears each area to the backdrop (transparent for none) and has draw draw into it, the
            graphics' clip set to the area; draw paints in the component's own pixels. */
        void redraw (const juce::RectangleList<int>& areas, juce::Colour backdrop,
                     const std::function<void (juce::Graphics&)>& draw);

        const juce::Image& picture() const noexcept { return image; }

        /** Draws the picture with its top left at (x, y), as g.drawImageAt would. The renderer
            blends an opaque picture into a picture with an alpha channel (a window's, mostly)
            pixel by pixel; there the rows are copied from a copy of the picture kept in that
            format, brought up to date with what the redraws changed. */
        void draw (juce::Graphics& g, int x, int y);

        /** What the redraws since the last call of beginPaint drew, in the component's pixels. */
        const juce::RectangleList<int>& redrawnArea() const noexcept { return redrawn; }
        void beginPaint() { redrawn.clear(); }

    private:
        juce::Image store, image;   // store: place plus size, with pixels only in image, the component's part
        juce::Image alphaCopy;      // image with an alpha channel, as the renderer would draw it into one
        juce::RectangleList<int> staleInCopy;
        juce::Point<int> origin;
        juce::RectangleList<int> redrawn;
        bool valid = false;
    };
}
