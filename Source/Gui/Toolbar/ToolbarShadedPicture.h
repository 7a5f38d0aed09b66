#pragma once

#include "Gui/Controls/KeptPicture.h"
#include "Gui/Controls/WindowPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <tuple>
#include <typeinfo>

namespace Gui
{
    /** Part of a toolbar item's drawing (or of a component inside one) kept as a picture of it
        over the toolbar's shading, in the component's properties, so that it lives and goes with
        the component. Only in a window's paint (see WindowPaint), on an opaque shading, and while
        the item draws no pressed or mouse-over background: the caller vouches that nothing else
        lies under the area between the shading and its drawing. Message thread. */
    class ToolbarShadedPicture
    {
    public:
        /** Draws the area (the component's pixels) from the kept picture, having the drawing
            draw it again when the look, the area, the place or the toolbar changed; false, with
            nothing drawn, where no picture can stand for the drawing. draw paints in the
            component's own pixels. */
        template <typename Look>
        static bool paint (juce::Component& component, juce::Graphics& g, juce::Rectangle<int> area, const Look& look,
                           const std::function<void (juce::Graphics&)>& draw)
        {
            Ground ground;

            if (! groundUnder (component, g, area, ground))
                return false;

            auto* kept = keptFor<Look> (component);
            const auto redrawn = ! kept->picture.holds (area.getWidth(), area.getHeight(), ground.place)
                              || ! (kept->ground == ground) || ! (kept->look == look);

            if (redrawn)
            {
                drawPicture (kept->picture, component, area, ground, draw);
                kept->ground = ground;
                kept->look = look;
            }

            lastRedrew (component, redrawn);
            kept->picture.draw (g, area.getX(), area.getY());
            return true;
        }

        /** Whether the component's last paint through here drew its picture again (an item may
            keep one picture per kind of look: its label's and its content's). */
        static bool lastPaintRedrew (const juce::Component&);

    private:
        struct Ground
        {
            juce::Point<int> place;
            juce::Rectangle<int> toolbarArea;   // the toolbar's bounds in the component's pixels
            juce::uint32 colour = 0;
            bool vertical = false;
            const void* lookAndFeel = nullptr;

            bool operator== (const Ground& other) const
            {
                return std::tie (place, toolbarArea, colour, vertical, lookAndFeel)
                    == std::tie (other.place, other.toolbarArea, other.colour, other.vertical, other.lookAndFeel);
            }
        };

        template <typename Look>
        struct Kept : public juce::ReferenceCountedObject
        {
            KeptPicture picture;
            Ground ground;
            Look look;
        };

        static bool groundUnder (juce::Component&, juce::Graphics&, juce::Rectangle<int> area, Ground&);
        static void drawPicture (KeptPicture&, juce::Component&, juce::Rectangle<int> area, const Ground&,
                                 const std::function<void (juce::Graphics&)>& draw);
        static void lastRedrew (juce::Component&, bool);
        static const juce::Identifier& property();

        template <typename Look>
        static const juce::Identifier& propertyFor()
        {
            static const juce::Identifier name { property().toString() + typeid (Look).name() };
            return name;
        }

        template <typename Look>
        static Kept<Look>* keptFor (juce::Component& component)
        {
            auto& properties = component.getProperties();

            if (auto* kept = dynamic_cast<Kept<Look>*> (properties[propertyFor<Look>()].getObject()))
                return kept;

            auto* kept = new Kept<Look>();
            properties.set (propertyFor<Look>(), juce::var (kept));
            return kept;
        }
    };
}
