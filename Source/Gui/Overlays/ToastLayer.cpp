/*
 * Turns toasts into banner components and moves them through their life. ToastLayer::show
 * announces a toast, then adds a banner or queues the toast, and starts the timer; timerCallback
 * then fades, slides, expires and removes banners, fills free places from the queue and stops the
 * timer when nothing is left. Layout has two halves: restack works out each banner's targetY, and
 * the ticks bring currentY there, while placeBannersAtTargets skips the slide. A click only marks
 * a banner dismissed; the next ticks fade it and delete it.
 */
#include "Gui/Overlays/ToastLayer.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/TextFitting.h"
#include "SelkorPalette.h"
#include "Utility/SystemClock.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int toastColumnMargin = 12;          // from the layer's right edge and left limit
    constexpr int toastRestackGap = 8;
    constexpr int toastSlideInFrom = 24;           // new banners start this far above their place
    constexpr int toastHoverGraceMs = 1500;
    constexpr float toastFadeInStep = 0.22f;       // about five ticks
    constexpr float toastFadeOutStep = 0.132f;     // about eight ticks
    // Each tick covers 35 % of the distance left, so the slide starts fast and settles gently.
    // That alone would never quite arrive, so a rest below toastSlideSnap is dropped: from 24 px
    // away the rest falls under 0.5 px on the ninth tick, after about 300 ms.
    constexpr float toastSlideFraction = 0.35f;
    constexpr float toastSlideSnap = 0.5f;

    constexpr int toastTextLeft = 23;
    constexpr int toastTextTop = 10;
    constexpr int toastTitleHeight = 18;
    constexpr int toastMessageWidth = 287;
    constexpr int toastMessageMaxHeight = 80;
    constexpr int toastActionHeight = 16;

    juce::Font toastTitleFont()   { return juce::Font (14.0f, juce::Font::bold); }
    juce::Font toastMessageFont() { return juce::Font (13.0f); }

    // The counter wraps after about 49 days; a signed difference orders two readings across it.
    bool toastTimeReached (juce::uint32 now, juce::uint32 moment) noexcept
    {
        // With moment 5 ms before the wrap and now 5 ms after it, the unsigned difference is 10
        // and the answer is true; a plain now >= moment would say false. The two readings must lie
        // less than about 24 days apart, half the counter's range.
        return (std::int32_t) (now - moment) >= 0;
    }

    juce::uint32 toastLaterOf (juce::uint32 first, juce::uint32 second) noexcept
    {
        return toastTimeReached (first, second) ? first : second;
    }
}

namespace Gui
{
//==============================================================================
ToastLayer::Banner::Banner (Toast toastToShow, juce::uint32 createdMs)
    : toast (std::move (toastToShow))
{
    // The message is laid out once, here, because the banner's fixed height depends on it. A
    // layout 31.2 px high gives 32 + 4 = 36; without a message the height stays 0 and paint skips
    // the block.
    if (toast.message.isNotEmpty())
    {
        juce::AttributedString text;
        text.append (toast.message, toastMessageFont(), selkor::palette::textDim);
        text.setWordWrap (juce::AttributedString::byWord);
        messageLayout.createLayout (text, (float) toastMessageWidth);
        messageHeight = std::min (toastMessageMaxHeight, (int) std::ceil (messageLayout.getHeight()) + 4);
    }

    // The sum may wrap past the end of the counter, so expiryMs must only be compared through
    // toastTimeReached and toastLaterOf.
    expiryMs = createdMs + (juce::uint32) lifeTimeMsFor (toast);

    setSize (width, heightFor (toast, messageHeight));
    // Matches the starting fadeAlpha of 0; the first tick makes the banner visible.
    setAlpha (0.0f);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
}

int ToastLayer::Banner::heightFor (const Toast& toast, int messageHeight) noexcept
{
    // A 36 px message gives 94 px with an action and 74 px without. The paint method hands out
    // this height from top to bottom, so a change here must be matched there.
    return 58 + messageHeight - (toast.actionLabel.isEmpty() ? 20 : 0);
}

int ToastLayer::Banner::lifeTimeMsFor (const Toast& toast) noexcept
{
    if (toast.actionLabel.isNotEmpty())
        return 8000;

    switch (toast.kind)
    {
        case Toast::warning: return 6000;
        case Toast::error:   return 8000;
        default:             return 4000;
    }
}

juce::Colour ToastLayer::Banner::kindColour (int kind) noexcept
{
    switch (kind)
    {
        case Toast::success: return selkor::palette::limeGreen;
        case Toast::warning: return selkor::palette::accent;
        case Toast::error:   return selkor::palette::red;
        default:             return selkor::palette::textDim;
    }
}

void ToastLayer::Banner::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (selkor::palette::surfaceRaised);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (selkor::palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 3.0f, 1.0f);

    // The 33 px are the 23 px left of the text and 10 px to its right: 320 - 33 = 287, the width
    // the message was wrapped for in the constructor. The two must stay equal or lines would be
    // cut.
    const auto textWidth = std::max (0, w - 33);
    // The height still to be shared out. Title, message and action take from it in that order,
    // each limited to what is left, so a box that is too low shortens the later ones first.
    auto room = std::max (0, h - 20);
    const juce::Rectangle<int> titleArea (toastTextLeft, toastTextTop, textWidth, toastTitleHeight);

    // The dot sits on the middle of the title's lower-case letters, as an inline icon would.
    const auto titleFont = toastTitleFont();
    const auto mark = selkor::inlineIconBox (titleFont, titleArea, 0.0f,
                                             g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto dotTop = mark.getCentreY() - 3.5f;
    const auto colour = kindColour (toast.kind);

    if (toast.kind >= Toast::success && toast.kind <= Toast::error)
    {
        // The 12 px glow starts 2.5 px left of and above the 7 px dot, which puts both on one
        // centre.
        g.setColour (colour.withAlpha (0.28f));
        g.fillEllipse (7.5f, dotTop - 2.5f, 12.0f, 12.0f);
    }

    selkor::drawLedDot (g, 10.0f, dotTop, 7.0f, 7.0f, colour, false);

    const auto titleHeight = std::min (room, toastTitleHeight);
    g.setColour (selkor::palette::white);
    g.setFont (titleFont);
    g.drawText (toast.title, juce::Rectangle<int> (toastTextLeft, toastTextTop, textWidth, titleHeight),
                juce::Justification::centredLeft, true);
    room -= titleHeight;
    auto y = toastTextTop + titleHeight + 10;

    if (messageHeight > 0)
    {
        const auto shown = std::min (room, messageHeight);
        const juce::Rectangle<int> messageArea (toastTextLeft, y, textWidth, shown);

        // A layout draws every line it has; a message longer than its share stops at the share.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (messageArea);
        messageLayout.draw (g, messageArea.toFloat());
        room -= shown;
        y += shown;
    }

    if (toast.actionLabel.isEmpty())
    {
        actionArea = {};
        return;
    }

    const auto actionFont = toastMessageFont();
    const auto labelWidth = std::min ((int) std::ceil (actionFont.getStringWidthFloat (toast.actionLabel)) + 2, textWidth);
    const auto labelHeight = std::min (room, toastActionHeight);
    // The link is right-aligned with the text and ends at the bottom of the room left: a 62 px
    // label starts at 23 + 287 - 62 = 248. mouseUp tests clicks against this rectangle, so the
    // link answers only once it has been painted.
    actionArea = { toastTextLeft + textWidth - labelWidth, y + room - labelHeight, labelWidth, labelHeight };

    g.setColour (selkor::palette::accent);
    g.setFont (actionFont);
    g.drawText (toast.actionLabel, actionArea, juce::Justification::centredRight, true);
}

void ToastLayer::Banner::mouseUp (const juce::MouseEvent& event)
{
    // Ignoring a fading banner keeps its action from running twice.
    if (event.mods.isRightButtonDown() || dismissed)
        return;

    // Set before the action runs, because the banner may no longer exist afterwards. The timer
    // does the fading and the removal.
    dismissed = true;

    if (toast.actionLabel.isNotEmpty() && toast.action != nullptr && actionArea.contains (event.getPosition()))
    {
        // A copy: the action may show toasts or close the editor, which may delete this banner.
        const auto action = toast.action;
        // No member may be touched after this call.
        action();
    }
}

void ToastLayer::Banner::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
}

void ToastLayer::Banner::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
}

//==============================================================================
ToastLayer::ToastLayer()
{
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
}

ToastLayer::~ToastLayer()
{
    stopTimer();
}

juce::String ToastLayer::announcementFor (const Toast& toast)
{
    return toast.message.isEmpty() ? toast.title : toast.title + ". " + toast.message;
}

juce::AccessibilityHandler::AnnouncementPriority ToastLayer::announcementPriorityFor (const Toast& toast)
{
    using Priority = juce::AccessibilityHandler::AnnouncementPriority;
    return toast.kind == Toast::warning || toast.kind == Toast::error ? Priority::high : Priority::medium;
}

void ToastLayer::show (Toast toast)
{
    // Announced on arrival, before the toast is moved away, even if it then has to wait;
    // timerCallback does not announce it again when it gets its banner.
    juce::AccessibilityHandler::postAnnouncement (announcementFor (toast), announcementPriorityFor (toast));

    // Fading banners still count as taken places. Toasts wait only while all places are taken,
    // since the tick that removes a banner also refills from the queue, so a new toast cannot
    // overtake a waiting one.
    if (banners.size() < maxBanners)
    {
        addBanner (std::move (toast), selkor::SystemClock::millisecondCounter());
        restack();
    }
    else
    {
        pending.push_back (std::move (toast));

        while ((int) pending.size() > maxPending)
            pending.pop_front();
    }

    // Restarting a running timer would put its next tick off; a steady stream of toasts must
    // not hold the banners still.
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

void ToastLayer::setTopInset (int pixels)
{
    const auto inset = std::max (0, pixels);

    if (inset == topInset)
        return;

    topInset = inset;
    // Only the targets change in height, so the banners slide to the new inset over the following
    // ticks.
    restack();
}

void ToastLayer::setAvoidArea (juce::Rectangle<int> area)
{
    if (area == avoidArea)
        return;

    avoidArea = area;
    // The area affects only the column's x, so the existing targets still hold and no restack is
    // needed.
    placeBannersAtTargets();
}

int ToastLayer::bannerColumnX() const noexcept
{
    constexpr auto offset = Banner::width + toastColumnMargin;
    auto x = getWidth() - offset;

    // The two x tests together mean that the area overlaps the column; its vertical position plays
    // no part. In a layer 800 px wide the column starts at 800 - 332 = 468 and ends at 788, so an
    // area from 500 to 800 moves it to 500 - 332 = 168.
    if (avoidArea.getWidth() > 0 && avoidArea.getHeight() > 0
        && x < avoidArea.getRight() && avoidArea.getX() < getWidth() - toastColumnMargin)
        x = avoidArea.getX() - offset;

    // An area starting at x 300 would give -32; the column then stays at 12 and lies over the
    // area.
    return std::max (x, toastColumnMargin);
}

void ToastLayer::resized()
{
    restack();
    placeBannersAtTargets();
}

void ToastLayer::timerCallback()
{
    const auto now = selkor::SystemClock::millisecondCounter();
    auto removedAny = false;

    // Runs backwards because remove deletes the banner and shifts those behind it.
    for (int i = banners.size(); --i >= 0;)
    {
        auto& banner = *banners.getUnchecked (i);

        // A hovered banner keeps at least 1.5 s from now. At 9000 an expiry of 10000 becomes
        // 10500; at 8000 it stays 10000. A banner already dismissed goes on fading, as nothing
        // resets that flag.
        if (banner.hovered)
            banner.expiryMs = toastLaterOf (banner.expiryMs, now + (juce::uint32) toastHoverGraceMs);

        if (toastTimeReached (now, banner.expiryMs))
            banner.dismissed = true;

        const auto step = banner.dismissed ? -toastFadeOutStep : toastFadeInStep;
        banner.fadeAlpha = juce::jlimit (0.0f, 1.0f, banner.fadeAlpha + step);
        banner.setAlpha (banner.fadeAlpha);

        // The position is kept as a float because the component sits on whole pixels; sliding from
        // the rounded position would lose the small last steps.
        banner.currentY += ((float) banner.targetY - banner.currentY) * toastSlideFraction;

        if (std::abs ((float) banner.targetY - banner.currentY) < toastSlideSnap)
            banner.currentY = (float) banner.targetY;

        banner.setTopLeftPosition (banner.getX(), juce::roundToInt (banner.currentY));

        if (banner.dismissed && banner.fadeAlpha <= 0.0f)
        {
            banners.remove (i);
            removedAny = true;
        }
    }

    // A dismissal alone does not move the other banners; they close the gap at the next restack,
    // at the latest on the tick that removes the dismissed one.
    if (removedAny || ! pending.empty())
    {
        while (banners.size() < maxBanners && ! pending.empty())
        {
            // The life time counts from now, not from the toast's arrival, so waiting costs it
            // nothing.
            addBanner (std::move (pending.front()), now);
            pending.pop_front();
        }

        restack();
    }

    if (banners.isEmpty() && pending.empty())
        stopTimer();
}

void ToastLayer::addBanner (Toast toast, juce::uint32 nowMs)
{
    // The array owns the banner. Index 0 is the top place, and restack relies on this newest-first
    // order.
    auto* banner = banners.insert (0, new Banner (std::move (toast), nowMs));
    addAndMakeVisible (banner);
    // With an inset of 62 the banner starts at 38. The others still have their old targets here,
    // so the caller must restack afterwards.
    banner->targetY = topInset;
    banner->currentY = (float) (topInset - toastSlideInFrom);
    banner->setTopLeftPosition (bannerColumnX(), juce::roundToInt (banner->currentY));
}

void ToastLayer::restack()
{
    const auto x = bannerColumnX();
    auto y = topInset;

    for (auto* banner : banners)
    {
        // Only x takes effect at once; y follows through the ticks. With the top banner at 62 and
        // 74 px high, the next target is 62 + 74 + 8 = 144.
        banner->targetY = y;
        banner->setTopLeftPosition (x, juce::roundToInt (banner->currentY));

        // A fading banner keeps its place but no longer holds the others down.
        if (! banner->dismissed)
            y += banner->getHeight() + toastRestackGap;
    }
}

void ToastLayer::placeBannersAtTargets()
{
    const auto x = bannerColumnX();

    for (auto* banner : banners)
    {
        banner->currentY = (float) banner->targetY;
        banner->setTopLeftPosition (x, banner->targetY);
    }
}
}
