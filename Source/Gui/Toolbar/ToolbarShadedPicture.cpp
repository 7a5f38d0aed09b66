/*
 * Decides whether a toolbar item's drawing may be shown from a kept picture, and draws that
 * picture over the toolbar's own background. groundUnder gathers all that the background depends
 * on into a Ground; the paint template compares it with the one stored beside the picture and
 * calls drawPicture only on a difference.
 */
#include "Gui/Toolbar/ToolbarShadedPicture.h"

namespace Gui
{
    namespace
    {
        const juce::Identifier redrewProperty { "selkorShadedPictureRedrawn" };
    }

    const juce::Identifier& ToolbarShadedPicture::property()
    {
        // A stem only: propertyFor appends the look's type name, so pictures for two kinds of look
        // do not replace each other.
        static const juce::Identifier name { "selkorShadedPicture" };
        return name;
    }

    bool ToolbarShadedPicture::lastPaintRedrew (const juce::Component& component)
    {
        // A component not yet painted this way has no such property, and the void value reads as
        // false.
        return (bool) component.getProperties()[redrewProperty];
    }

    void ToolbarShadedPicture::lastRedrew (juce::Component& component, bool redrawn)
    {
        component.getProperties().set (redrewProperty, redrawn);
    }

    bool ToolbarShadedPicture::groundUnder (juce::Component& component, juce::Graphics& g, juce::Rectangle<int> area,
                                            Ground& ground)
    {
        auto* toolbar = component.findParentComponentOfClass<juce::Toolbar>();

        if (toolbar == nullptr || area.isEmpty())
            return false;

        // The item on the toolbar draws its pressed or mouse-over background first, under
        // everything of it.
        for (auto* c = &component; c != toolbar; c = c->getParentComponent())
            if (auto* item = dynamic_cast<juce::ToolbarItemComponent*> (c))
                if (item->getParentComponent() != toolbar || item->getState() != juce::Button::buttonNormal
                    || item->getEditingMode() != juce::ToolbarItemComponent::normalMode)
                    return false;

        const auto colour = toolbar->findColour (juce::Toolbar::backgroundColourId);
        const auto place = WindowPaint::placeOf (component, g);

        // Through a translucent background something behind the bar could show, and a change there
        // would not be noticed by comparing Grounds.
        if (! place.has_value() || ! colour.isOpaque())
            return false;

        ground.place = *place + area.getPosition();
        // For a component 40 px from the bar's left edge this area starts at x = -40, which lets
        // drawPicture line the shading up.
        ground.toolbarArea = component.getLocalArea (toolbar, toolbar->getLocalBounds());
        ground.colour = colour.getARGB();
        ground.vertical = toolbar->isVertical();
        // Kept as an identity to compare; drawPicture asks the toolbar for its look again.
        ground.lookAndFeel = &toolbar->getLookAndFeel();
        return true;
    }

    void ToolbarShadedPicture::drawPicture (KeptPicture& picture, juce::Component& component, juce::Rectangle<int> area,
                                            const Ground& ground, const std::function<void (juce::Graphics&)>& draw)
    {
        // Not null here, because groundUnder found the toolbar earlier in the same paint call.
        auto* toolbar = component.findParentComponentOfClass<juce::Toolbar>();
        const auto colour = juce::Colour (ground.colour);
        picture.start (area.getWidth(), area.getHeight(), colour, ground.place);
        picture.redraw (juce::RectangleList<int> ({ 0, 0, area.getWidth(), area.getHeight() }), colour,
                        [&] (juce::Graphics& g)
                        {
                            // The picture's corner is the area's corner: with an area at (5, 3),
                            // what draw paints at (5, 3) lands at (0, 0).
                            g.setOrigin (-area.getPosition());
                            {
                                // The shift to the toolbar's origin must end before draw runs, as
                                // draw works in the component's own pixels.
                                juce::Graphics::ScopedSaveState state (g);
                                g.setOrigin (ground.toolbarArea.getPosition());
                                toolbar->getLookAndFeel().paintToolbarBackground (g, toolbar->getWidth(), toolbar->getHeight(),
                                                                                  *toolbar);
                            }
                            draw (g);
                        });
    }
}
