#include "Gui/Controls/KeptPicture.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Gui
{
    namespace
    {
        /** A picture of the given size whose pixels exist only in the area at the place: a
            drawing into it rounds as one into a picture of the whole size would, at the cost of
            the area alone. Drawings are clipped to the area; nothing reads or writes outside it. */
        class PlacedPixelData : public juce::ImagePixelData
        {
        public:
            PlacedPixelData (juce::Image::PixelFormat format, juce::Rectangle<int> area)
                : juce::ImagePixelData (format, area.getRight(), area.getBottom()),
                  backing (format, area.getWidth(), area.getHeight(), true),
                  placed (area)
            {
                const juce::Image::BitmapData pixels (backing, juce::Image::BitmapData::readWrite);
                base = pixels.data;
                lineStride = pixels.lineStride;
                pixelStride = pixels.pixelStride;
            }

            std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
            {
                sendDataChangeMessage();
                return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this), juce::Point<int>(),
                                                                                 juce::RectangleList<int> (placed));
            }

            juce::ImagePixelData::Ptr clone() override
            {
                auto* copy = new PlacedPixelData (pixelFormat, placed);
                copy->backing = backing.createCopy();
                const juce::Image::BitmapData pixels (copy->backing, juce::Image::BitmapData::readWrite);
                copy->base = pixels.data;
                return *copy;
            }

            std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

            void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                                       juce::Image::BitmapData::ReadWriteMode mode) override
            {
                // Addresses left of or above the area are formed but never read: every drawing is
                // clipped to the area.
                const auto offset = (std::ptrdiff_t) (x - placed.getX()) * pixelStride + (std::ptrdiff_t) (y - placed.getY()) * lineStride;
                bitmap.data = reinterpret_cast<juce::uint8*> (reinterpret_cast<std::uintptr_t> (base) + (std::uintptr_t) offset);
                bitmap.size = (size_t) std::max<std::ptrdiff_t> (0, (std::ptrdiff_t) lineStride * backing.getHeight() - offset);
                bitmap.pixelFormat = pixelFormat;
                bitmap.lineStride = lineStride;
                bitmap.pixelStride = pixelStride;

                if (mode != juce::Image::BitmapData::readOnly)
                    sendDataChangeMessage();
            }

        private:
            juce::Image backing;
            juce::Rectangle<int> placed;
            juce::uint8* base = nullptr;
            int lineStride = 0, pixelStride = 0;
        };

        /** The software renderer's state now: its target picture, clip, transform and brush. */
        struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
        {
            static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
            {
                return *(renderer.*(&SoftwareRendererState::stack));
            }
        };

        using RectangleListClip = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;

        /** Writes each pixel of the area of an opaque picture into a picture with an alpha
            channel as the renderer blends it there: its colour, fully opaque. */
        void copyWithAlpha (const juce::Image& opaque, juce::Image& withAlpha, juce::Rectangle<int> area)
        {
            const juce::Image::BitmapData source (opaque, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData target (withAlpha, juce::Image::BitmapData::readWrite);

            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto* from = source.getPixelPointer (area.getX(), y);
                auto* to = target.getPixelPointer (area.getX(), y);

                for (int x = 0; x < area.getWidth(); ++x, from += source.pixelStride, to += target.pixelStride)
                    reinterpret_cast<juce::PixelARGB*> (to)->blend (*reinterpret_cast<const juce::PixelRGB*> (from));
            }
        }
    }

    void KeptPicture::draw (juce::Graphics& g, int x, int y)
    {
        // Only an untransformed, fully opaque drawing of an opaque picture into a picture with an
        // alpha channel, clipped to rectangles, is a copy of rows; the renderer draws the rest.
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

        if (renderer == nullptr || ! image.isValid() || image.getFormat() != juce::Image::RGB)
        {
            g.drawImageAt (image, x, y);
            return;
        }

        auto& state = SoftwareRendererState::of (*renderer);
        const auto* clip = dynamic_cast<const RectangleListClip*> (state.clip.get());

        if (state.clip == nullptr || state.fillType.colour.isTransparent())
            return;

        if (clip == nullptr || ! state.transform.isOnlyTranslated || state.fillType.colour.getAlpha() != 255
            || state.image.getFormat() != juce::Image::ARGB)
        {
            g.drawImageAt (image, x, y);
            return;
        }

        juce::Image::BitmapData target (state.image, juce::Image::BitmapData::readWrite);

        if (target.pixelStride != (int) sizeof (juce::PixelARGB))
        {
            g.drawImageAt (image, x, y);
            return;
        }

        if (alphaCopy.getWidth() != image.getWidth() || alphaCopy.getHeight() != image.getHeight())
        {
            alphaCopy = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
            staleInCopy = image.getBounds();
        }

        for (const auto& area : staleInCopy)
            copyWithAlpha (image, alphaCopy, area);
        staleInCopy.clear();

        const auto topLeft = juce::Point<int> (x, y) + state.transform.offset;
        const auto placed = image.getBounds().withPosition (topLeft).getIntersection (state.image.getBounds());
        const juce::Image::BitmapData source (alphaCopy, juce::Image::BitmapData::readOnly);

        for (const auto& clipArea : clip->clip)
        {
            const auto area = clipArea.getIntersection (placed);

            for (int row = area.getY(); row < area.getBottom(); ++row)
                std::memcpy (target.getPixelPointer (area.getX(), row),
                             source.getPixelPointer (area.getX() - topLeft.x, row - topLeft.y),
                             (size_t) area.getWidth() * sizeof (juce::PixelARGB));
        }
    }

    void KeptPicture::start (int width, int height, juce::Colour backdrop, juce::Point<int> place)
    {
        const auto format = backdrop.isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        width = std::max (1, width);
        height = std::max (1, height);
        place = { std::max (0, place.x), std::max (0, place.y) };

        if (image.getWidth() != width || image.getHeight() != height || store.getFormat() != format || origin != place)
        {
            const juce::Rectangle<int> area { place.x, place.y, width, height };
            store = place.isOrigin() ? juce::Image (format, width, height, true) : juce::Image (new PlacedPixelData (format, area));
            image = place.isOrigin() ? store : store.getClippedImage (area);
            origin = place;
            alphaCopy = {};
            staleInCopy.clear();
        }

        valid = true;
    }

    void KeptPicture::forget()
    {
        store = {};
        image = {};
        alphaCopy = {};
        staleInCopy.clear();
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
            staleInCopy.add (wider);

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
