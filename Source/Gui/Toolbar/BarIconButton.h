#pragma once

#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Gui/Toolbar/ToolbarFitting.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

/** The icon button of the toolbar rows: paints a named embedded icon tinted to its look,
    sheds with its rank and group when the row is narrow, takes right-clicks as an action of its
    own and may compute its tooltip each time it is asked. Message thread only. */
class BarIconButton : public HideableToolbarButton,
                      public selkor::toolbar::Sheddable
{
public:
    /** The button shows no image of its own (an empty 100 x 100 composite): paintButtonArea
        draws the icon. Not shed at first (rank -1, group 0). */
    BarIconButton (int itemId, const juce::String& label, bool compact, const juce::String& iconName,
                   std::function<void (const juce::String&)> logger);

    /** When set, the tooltip is computed each time it is asked for. */
    std::function<juce::String()> tooltipProvider;
    /** The right-click action of a bar button; before onRightClick. */
    std::function<void()> onBarRightClick;
    /** A 22 px icon in light grey; else a 28 px amber icon and 6 px more minimum width. */
    bool compact = true;
    juce::String iconName;
    /** Hears of a missing icon. */
    std::function<void (const juce::String&)> logger;
    /** 0 plain; 1 drawn dark grey (mid grey under the mouse); 2 brightened over the plain icon. */
    int favouriteLook = 0;
    /** All three sizes half the preferred one (at least 1). */
    bool halfSize = false;
    /** 0 centred; 1 pushed left, 2 pushed right, towards 3 px from the edge. */
    int iconNudge = 0;

    /** Draws the icon at the scale (negative: the icon's own optical scale); a new value empties
        the tinted icons and repaints, the same value does nothing. */
    void setIconScale (float scale);
    float getIconScale() const noexcept { return iconScale; }

    /** How many tinted icons are kept (one per colour drawn since the scale last changed). */
    size_t tintedIconCount() const noexcept { return tintedIcons.size(); }

    /** The square the icon is drawn in, in the content area's coordinates (width x height). */
    juce::Rectangle<float> iconArea (int width, int height) const;

    void mouseDown (const juce::MouseEvent& event) override;
    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    juce::String getTooltip() override;

    /** Zero sizes while hidden; else the button's sizes, halved for halfSize, or with the
        minimum of a horizontal bar cut to what its margins, icon and shortest label form need. */
    bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;

protected:
    /** The icon's name, size, favourite look, nudge and scale. */
    bool lookOfArea (AreaLook&) const override;

private:
    juce::Drawable& tintedIcon (juce::Colour colour);
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float opacity);

    float iconScale = -1.0f;
    std::map<std::uint32_t, std::unique_ptr<juce::Drawable>> tintedIcons;   // by ARGB

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarIconButton)
};
