#include "Gui/Controls/KeptPicture.h"

#include <array>

namespace Gui
{
    void KeptPicture::start (int width, int height, juce::Colour backdrop, juce::Point<int> place)
    {
        const auto format = backdrop.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        width = std::max (1, width);
        height = std::max (1, height);
        place = { std::max (0, place.x), std::max (0, place.y) };

        if (image.getWidth() != width || image.getHeight() != height || store.getFormat() != format || origin != place)
        {
            store = juce::Image (format, place.x + width, place.y + height, true);
            image = place.isOrigin() ? store : store.getClippedImage ({ place.x, place.y, width, height });
            origin = place;
        }

        valid = true;
    }

    void KeptPicture::forget()
    {
        store = {};
        image = {};
        valid = false;
    }

    void KeptPicture::redraw (const juce::RectangleList<int>& areas, juce::Colour backdrop,
                              const std::function<void (juce::Graphics&)>& draw)
    {
        const auto bounds = image.getBounds();
        auto list = areas;
        list.clipTo (bounds);
        list.consolidate();
        redrawn.add (list);

        // The renderer clamps a shape that reaches past the clip's left or right into the clip's
        // first or last column, which a drawing of the whole component does not: each area is
        // drawn a column wider on each side, and those two columns are put back as they were.
        for (const auto& area : list)
        {
            const auto wider = area.expanded (1, 0).getIntersection (bounds);
            std::array<juce::Image, 2> edges;
            const std::array<int, 2> edgeX { wider.getX(), wider.getRight() - 1 };

            for (size_t side = 0; side < 2; ++side)
                if (edgeX[side] != (side == 0 ? area.getX() : area.getRight() - 1))
                    edges[side] = image.getClippedImage ({ edgeX[side], wider.getY(), 1, wider.getHeight() }).createCopy();

            image.clear (wider, backdrop);

            {
                juce::Graphics g (image);
                g.reduceClipRegion (wider);
                draw (g);
            }

            for (size_t side = 0; side < 2; ++side)
            {
                if (! edges[side].isValid())
                    continue;

                juce::Graphics g (image);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                image.clear ({ edgeX[side], wider.getY(), 1, wider.getHeight() });
                g.drawImageAt (edges[side], edgeX[side], wider.getY());
            }
        }
    }
}
