/*
 * Shows a state that lives behind callbacks as a sliding knob, and passes the user's wish to
 * change it back through them. The timer, a click and the menu all end in refresh(), which copies
 * the callbacks' answers into on and note; drawing reads only those copies. From on follows the
 * knob's target, and timerCallback() moves knob towards it one step per tick. contentAreaChanged()
 * sets track and iconBox, from which the knob's centre, the word's area and the drawing are worked
 * out.
 */
#include "Gui/Toolbar/ToggleSwitch.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "Selkor.h"

#include <algorithm>
#include <tuple>

namespace Gui
{
namespace
{
    constexpr int toggleSwitchRestingPollMs = 250;
    constexpr int toggleSwitchSlidingTickMs = 16;
    // A little over a third on purpose: 0, 0.34, 0.68, then 1 by clamping. With 0.33 the third
    // tick would stop at 0.99 and a fourth would be needed.
    constexpr float toggleSwitchKnobStep = 0.34f;   // three ticks from one end to the other

    // Ids start at 1 because a popup menu reports 0 when it is dismissed without a choice.
    enum ToggleSwitchMenuId { toggleSwitchOnId = 1, toggleSwitchOffId = 2 };

    /** Everything the switch's drawing reads beside the content area's size and place. */
    struct ToggleSwitchLook
    {
        bool on = false, dimmed = false, over = false;
        float knob = 0.0f;
        juce::Rectangle<int> track, iconBox;

        // A new value that drawSwitch() depends on has to join the fields and both ties, or two
        // different looks would compare equal.
        bool operator== (const ToggleSwitchLook& other) const
        {
            return std::tie (on, dimmed, over, knob, track, iconBox)
                == std::tie (other.on, other.dimmed, other.over, other.knob, other.track, other.iconBox);
        }
    };
}

ToggleSwitch::ToggleSwitch (int itemId, const juce::String& titleToUse, std::unique_ptr<juce::Drawable> iconToUse)
    : juce::ToolbarItemComponent (itemId, titleToUse.toLowerCase(), true),
      title (titleToUse),
      icon (std::move (iconToUse))
{
    setTitle (title);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The callbacks are still unset here. refresh() looks them up on each call, so those assigned
    // later take effect by the next poll.
    startTimer (toggleSwitchRestingPollMs);
}

ToggleSwitch::~ToggleSwitch()
{
    stopTimer();
}

void ToggleSwitch::setDescription (const juce::String& newDescription)
{
    description = newDescription;
    updateTooltip();
}

void ToggleSwitch::updateTooltip()
{
    setTooltip (description.isEmpty() ? title : title + "\n" + description);
}

void ToggleSwitch::refresh()
{
    const auto nowOn = isOn != nullptr && isOn();
    const auto nowNote = noteText != nullptr ? noteText() : juce::String();

    // The tooltip test lets the first refresh of an off switch without a note through: its answers
    // equal the initial values, so the other two tests see no change.
    if (nowOn != on || nowNote != note || juce::SettableTooltipClient::getTooltip().isEmpty())
    {
        on = nowOn;
        note = nowNote;
        updateTooltip();
        selkor::setHolds (*this, { on ? "on" : "off", note }, {});
        repaint();
    }

    // Only the timer is sped up here; the knob itself moves in timerCallback(). After a click the
    // slide therefore starts within 16 ms, not at the next resting poll.
    if (knob != knobTarget())
        startTimer (toggleSwitchSlidingTickMs);
}

void ToggleSwitch::timerCallback()
{
    refresh();

    const auto target = knobTarget();

    // Exact comparison is sound because the clamped step below assigns the target itself. The tick
    // that arrives leaves the fast timer running, and the next one lands here and slows it down.
    if (knob == target)
    {
        if (getTimerInterval() != toggleSwitchRestingPollMs)
            startTimer (toggleSwitchRestingPollMs);

        return;
    }

    // Starts from wherever the knob stands, so a state that flips in mid-slide turns it round
    // without a jump.
    knob = target > knob ? std::min (target, knob + toggleSwitchKnobStep)
                         : std::max (target, knob - toggleSwitchKnobStep);
    repaint();
}

void ToggleSwitch::showOnOffMenu()
{
    refresh();

    const auto available = note.isEmpty();
    juce::PopupMenu menu;
    selkor::menu::addRadioItem (menu, toggleSwitchOnId, "On", available, on, juce::Colours::transparentBlack, 0, 0);
    selkor::menu::addRadioItem (menu, toggleSwitchOffId, "Off", available, ! on, juce::Colours::transparentBlack, 0, 0);

    if (! available)
        selkor::menu::addNote (menu, note);

    // The menu answers later, when the switch may be gone, hence the safe pointer in place of a
    // captured this.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (this), selkor::menu::Trigger::contextClick,
                        [safeThis = juce::Component::SafePointer<ToggleSwitch> (this)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            // The state may have changed while the menu was open. Compared with a
                            // stale value, choosing "On" for a switch turned on meanwhile would
                            // toggle it off.
                            safeThis->refresh();

                            const auto wantsOther = (result == toggleSwitchOnId && ! safeThis->on)
                                                    || (result == toggleSwitchOffId && safeThis->on);

                            if (! wantsOther || safeThis->note.isNotEmpty())
                                return;

                            if (safeThis->onToggle != nullptr)
                                safeThis->onToggle();

                            // onToggle may have deleted the switch, so the pointer is tested
                            // again.
                            if (safeThis != nullptr)
                                safeThis->refresh();
                        });
}

void ToggleSwitch::mouseDown (const juce::MouseEvent& event)
{
    // Handled before the note is looked at, so that an unavailable switch still opens its menu,
    // where the note is shown.
    if (event.mods.isRightButtonDown())
    {
        if (onContextMenu != nullptr)
            onContextMenu (event);
        else
            showOnOffMenu();

        return;
    }

    if (note.isNotEmpty())
        return;

    juce::Component::SafePointer<ToggleSwitch> safeThis (this);

    if (onToggle != nullptr)
        onToggle();

    if (safeThis != nullptr)
        refresh();
}

bool ToggleSwitch::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // Both widths leave 3 pixels on each side of the track that contentAreaChanged() lays out: 20
    // + 6 with an icon, 34 + 6 without.
    const auto base = icon != nullptr ? 26 : 40;
    preferred = std::max (base, selkor::chipWidthFor (getButtonText(), depth));
    minimum = base;
    maximum = preferred;
    // The maximum goes before the minimum here, unlike in this method's own parameters; all are
    // int references, so a swap would compile. The call raises the minimum to the label's width
    // while the bar has room for its items, otherwise it stays at base.
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void ToggleSwitch::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    const auto w = newArea.getWidth();
    const auto h = newArea.getHeight();
    iconBox = {};

    if (icon == nullptr)
    {
        const auto m = std::min (h, 14);
        track = { (w - 34) / 2, (h - m) / 2, 34, m };
        return;
    }

    const auto m = std::min (h, 11);
    const auto k = std::min (h - m - 3, 14);

    // The icon gets what the track and a gap of 3 leave. A height of 30 gives an 11 pixel track
    // and a 14 pixel icon, starting at 1; at 14 or less nothing is left, and the track stands
    // alone with iconBox empty.
    if (k <= 0)
    {
        track = { (w - 20) / 2, (h - m) / 2, 20, m };
        return;
    }

    const auto x = (w - 20) / 2;
    const auto top = (h - (k + 3 + m)) / 2;
    iconBox = { x, top, 20, k };
    track = { x, top + k + 3, 20, m };
}

juce::Font ToggleSwitch::wordFont() const
{
    return juce::Font (8.0f);
}

float ToggleSwitch::knobCentreX() const
{
    const auto area = track.toFloat();
    const auto r = area.getHeight() / 2.0f;
    // The centre travels between the centres of the track's round ends. For a track 34 by 14 at x
    // = 3 the radius is 7, so it runs from 10 to 30.
    return area.getX() + r + (area.getWidth() - 2.0f * r) * juce::jlimit (0.0f, 1.0f, knob);
}

juce::Rectangle<float> ToggleSwitch::wordArea() const
{
    if (icon != nullptr)
        return {};

    const auto area = track.toFloat();
    const auto knobRadius = area.getHeight() / 2.0f - 2.0f;
    const auto knobX = knobCentreX();

    // The word takes the side the knob has left. Just after switching on, the knob is still at the
    // off end and the part is about 2 pixels wide, so the word stays hidden until the slide makes
    // room.
    const auto part = on ? area.withRight (knobX - knobRadius) : area.withLeft (knobX + knobRadius);

    if (wordFont().getStringWidthFloat (on ? "on" : "off") > part.getWidth() - 2.0f)
        return {};

    return part;
}

void ToggleSwitch::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool)
{
    // In the window's paint the switch keeps a picture of its content area over the toolbar's
    // shading, drawn again while the knob slides.
    {
        const ToggleSwitchLook look { on, note.isNotEmpty(), isMouseOver, knob, track, iconBox };
        const auto content = getContentArea();
        juce::Graphics::ScopedSaveState inItemPixels (g);
        // Moves the origin from the content area to the item's corner; the picture's callback
        // moves it back for drawSwitch(). The saved state ends with this block, so the direct
        // drawing below starts from the original origin.
        g.setOrigin (-content.getPosition());

        if (ToolbarShadedPicture::paint (*this, g, content, look,
                                         [this, content, isMouseOver] (juce::Graphics& picture)
                                         {
                                             picture.setOrigin (content.getPosition());
                                             drawSwitch (picture, isMouseOver);
                                         }))
            return;
    }

    drawSwitch (g, isMouseOver);
}

void ToggleSwitch::drawSwitch (juce::Graphics& g, bool isMouseOver)
{
    const auto dim = note.isNotEmpty() ? 0.4f : 1.0f;

    if (icon != nullptr && ! iconBox.isEmpty())
        icon->drawWithin (g, iconBox.toFloat(), juce::RectanglePlacement::centred, (on ? 1.0f : 0.75f) * dim);

    const auto area = track.toFloat();
    const auto r = area.getHeight() / 2.0f;

    if (on)
    {
        g.setColour (selkor::palette::accent.withAlpha ((isMouseOver ? 1.0f : 0.85f) * dim));
        g.fillRoundedRectangle (area, r);
    }
    else
    {
        // Inset by half a pixel so that the 1 pixel stroke stays inside the track.
        const juce::Rectangle<float> outline (area.getX() + 0.5f, area.getY() + 0.5f,
                                              std::max (0.0f, area.getWidth() - 1.0f),
                                              std::max (0.0f, area.getHeight() - 1.0f));
        g.setColour (selkor::palette::white.withAlpha ((isMouseOver ? 0.45f : 0.28f) * dim));
        g.drawRoundedRectangle (outline, r, 1.0f);
    }

    // The knob keeps 2 pixels clear of the track's edge, so a track 4 pixels high or less has
    // none.
    if (const auto knobRadius = r - 2.0f; knobRadius > 0.0f)
    {
        const auto knobX = knobCentreX();
        g.setColour (on ? selkor::palette::black.withAlpha (0.85f * dim) : selkor::palette::white.withAlpha (0.7f * dim));
        g.fillEllipse (knobX - knobRadius, area.getY() + r - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);
    }

    if (const auto word = wordArea(); ! word.isEmpty())
    {
        g.setFont (wordFont());
        g.setColour ((on ? selkor::palette::black : selkor::palette::white).withAlpha (0.75f * dim));
        g.drawText (on ? "on" : "off", word, juce::Justification::centred, false);
    }
}
}
