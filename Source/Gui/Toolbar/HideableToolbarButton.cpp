/*
 * Draws and sizes a toolbar button that can shrink to nothing and that paints from a kept picture.
 * paintButton gathers what the drawing depends on into a PaintedLook, compares it with keptLook
 * and redraws keptPicture only on a difference; otherwise it just copies the picture. These
 * members belong together: keptLook must describe what keptPicture holds, and redrewPicture tells
 * which way the last paint went.
 */
#include "Gui/Toolbar/HideableToolbarButton.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/WindowPaint.h"
#include "Gui/Toolbar/ToolbarFitting.h"

#include <tuple>

HideableToolbarButton::HideableToolbarButton (int itemId, const juce::String& label,
                                              std::unique_ptr<juce::Drawable> normalImage,
                                              std::unique_ptr<juce::Drawable> toggledImage)
    : juce::ToolbarButton (itemId, label, std::move (normalImage), std::move (toggledImage))
{
    setTitle (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HideableToolbarButton::mouseDown (const juce::MouseEvent& event)
{
    // Without a handler a right press goes on to the base like any other press.
    if (event.mods.isRightButtonDown() && onRightClick != nullptr)
    {
        onRightClick();
        return;
    }

    juce::ToolbarButton::mouseDown (event);
}

void HideableToolbarButton::resized()
{
    juce::ToolbarButton::resized();
    selkor::fitButtonImage (*this);
}

bool HideableToolbarButton::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (hidden)
    {
        preferred = minimum = maximum = 0;
        return true;
    }

    // The base sets all three sizes to the bar's depth, such as 28, 28, 28 on a 28 px bar; the
    // fitting starts from that square.
    juce::ToolbarButton::getToolbarItemSizes (depth, vertical, preferred, minimum, maximum);
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

bool HideableToolbarButton::PaintedLook::operator== (const PaintedLook& other) const
{
    // std::tie compares by reference, copying no strings. A field added to PaintedLook must be
    // added here too, or its change would leave an outdated picture on screen.
    const auto tied = [] (const PaintedLook& l)
    {
        return std::tie (l.place, l.bounds, l.contentArea, l.toolbarWidth, l.toolbarHeight, l.style, l.editingMode,
                         l.toolbarColour, l.labelColour, l.overColour, l.downColour, l.over, l.down, l.enabled,
                         l.toggled, l.text, l.area.name, l.area.values, l.area.scale, l.lookAndFeel);
    };

    return tied (*this) == tied (other);
}

void HideableToolbarButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    redrewPicture = false;
    auto* toolbar = getToolbar();
    // Only a direct child qualifies, as the shading below is shifted by getPosition(), which
    // counts from the parent.
    const auto place = toolbar != nullptr && getParentComponent() == toolbar ? Gui::WindowPaint::placeOf (*this, g)
                                                                               : std::nullopt;
    const auto ground = toolbar != nullptr ? toolbar->findColour (juce::Toolbar::backgroundColourId) : juce::Colour();
    PaintedLook look;

    // The toolbar's shading under the button is opaque, so that the picture holds every pixel
    // the button's place shows.
    if (! place.has_value() || ! ground.isOpaque() || getWidth() <= 0 || getHeight() <= 0 || ! lookOfArea (look.area))
    {
        juce::ToolbarButton::paintButton (g, isMouseOver, isMouseDown);
        return;
    }

    look.place = *place;
    look.bounds = getBounds();
    look.contentArea = getContentArea();
    look.toolbarWidth = toolbar->getWidth();
    // The sign carries the direction: 40 for a horizontal bar 40 px high, -40 for a vertical one,
    // so a turned bar compares as different.
    look.toolbarHeight = toolbar->isVertical() ? -toolbar->getHeight() : toolbar->getHeight();
    look.style = (int) getStyle();
    look.editingMode = (int) getEditingMode();
    look.toolbarColour = ground.getARGB();
    look.over = isMouseOver;
    look.down = isMouseDown;
    look.enabled = isEnabled();
    look.toggled = getToggleState();
    look.text = getButtonText();
    look.lookAndFeel = &getLookAndFeel();

    // Only the colours the drawing reads: each is looked up through the parents.
    if (getStyle() != juce::Toolbar::iconsOnly)
        look.labelColour = findColour (juce::Toolbar::labelTextColourId, true).getARGB();
    // A colour not looked up stays 0; the over and down flags in the look still tell the states
    // apart.
    if (isMouseDown)
        look.downColour = findColour (juce::Toolbar::buttonMouseDownBackgroundColourId, true).getARGB();
    else if (isMouseOver)
        look.overColour = findColour (juce::Toolbar::buttonMouseOverBackgroundColourId, true).getARGB();

    if (! keptPicture.holds (getWidth(), getHeight(), *place) || ! (keptLook == look))
    {
        keptPicture.start (getWidth(), getHeight(), ground, *place);
        keptPicture.redraw (juce::RectangleList<int> (getLocalBounds()), ground,
                            [this, toolbar, isMouseOver, isMouseDown] (juce::Graphics& picture)
                            {
                                {
                                    // With the button at x = 120, the toolbar's own x = 120 lands
                                    // on the picture's x = 0. The saved state undoes the shift
                                    // before the button is drawn.
                                    juce::Graphics::ScopedSaveState state (picture);
                                    picture.setOrigin (-getPosition());
                                    toolbar->getLookAndFeel().paintToolbarBackground (picture, toolbar->getWidth(),
                                                                                      toolbar->getHeight(), *toolbar);
                                }

                                // The qualified call reaches the base drawing; an unqualified one
                                // would come back into this method.
                                juce::ToolbarButton::paintButton (picture, isMouseOver, isMouseDown);
                            });
        keptLook = std::move (look);
        redrewPicture = true;
    }

    keptPicture.draw (g, 0, 0);
}
