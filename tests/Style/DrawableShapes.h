#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace selkor::test
{
    /** Calls the function for every shape inside the drawable, depth first. */
    inline void forEachDrawableShape (const juce::Drawable& drawable, const std::function<void (const juce::DrawableShape&)>& visit)
    {
        if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&drawable))
            visit (*shape);

        for (auto* child : drawable.getChildren())
            if (auto* childDrawable = dynamic_cast<const juce::Drawable*> (child))
                forEachDrawableShape (*childDrawable, visit);
    }

    /** The colours the drawable paints with: the ARGB of every fill and stroke that is a plain
        colour and not fully transparent. A gradient or image fill counts as 0, which is no
        colour an icon may use. */
    inline std::set<juce::uint32> paintedColours (const juce::Drawable& drawable)
    {
        std::set<juce::uint32> colours;

        const auto add = [&colours] (const juce::FillType& fill)
        {
            if (! fill.isColour())
                colours.insert (0u);
            else if (! fill.colour.isTransparent())
                colours.insert (fill.colour.getARGB());
        };

        forEachDrawableShape (drawable, [&add] (const juce::DrawableShape& shape)
        {
            add (shape.getFill());

            if (shape.getStrokeType().getStrokeThickness() > 0.0f)
                add (shape.getStrokeFill());
        });

        return colours;
    }
}
