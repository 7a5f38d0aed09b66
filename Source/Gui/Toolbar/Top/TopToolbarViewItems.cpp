/*
 * Draws and drives two toolbar items: a three-part switch for the chord, melodic and rhythm
 * sequencers, and three buttons for the aspect, deviation and automation lanes. The switch keeps
 * its own display state and reports clicks through callbacks, which its toolbar item turns into
 * editor commands, mute changes or a menu. State flows back through the items' refresh methods,
 * which read the engine's cached values and mutes. The switch's timer eases the highlight between
 * segments and flashes a segment when its note counter moves. Measuring, painting and hit testing
 * share one set of segment width functions, so they have to agree on whether labels are shown.
 */
#include "Gui/Toolbar/Top/TopToolbarViewItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Style/Icons.h"

#include <cmath>
#include <tuple>

namespace Gui
{
namespace
{
    using Switch = TopToolbarItemFactory::ViewModeToolbarItem::SequencerSwitch;

    // The arrays below are all indexed by segment: 0 chord, 1 melodic, 2 rhythm. A change of order
    // has to be made in each of them, and in the show commands, which are numbered the same way.
    constexpr std::array<const char*, 3> viewSegmentLabels { "Chord", "Melodic", "Rhythm" };
    constexpr std::array<const char*, 3> viewSegmentIcons { "menu-chord", "menu-note", "menu-rhythm" };
    constexpr std::array<const char*, 3> viewSegmentTitles { "Chord sequencer", "Melodic sequencer", "Rhythm sequencer" };
    constexpr std::array<const char*, 3> viewSegmentHints { "Show the chord progression the melody follows.",
                                                            "Show the melody.", "Show the drum voices." };
    constexpr std::array<const char*, 3> viewSegmentWords { "chord", "melodic", "rhythm" };
    constexpr std::array<const char*, 3> viewMuteParameters { "CHORD:MUTE", "MELODIC:MUTE", "RHYTHM:MUTE" };
    constexpr std::array<juce::uint32, 3> viewSegmentColours { 0xFFA563F0, 0xFFFF0000, 0xFF0F931A };
    constexpr std::array<int, 3> viewSegmentProbes { 2, 0, 1 };   // the sequencer counters are melodic, rhythm, chord
    constexpr juce::uint32 viewMutedGrey = 0xFF808080, viewAmber = 0xFFFFB000;
    // The segment index is added to the base, so the three show commands must keep consecutive
    // ids, 8296 to 8298.
    constexpr int viewShowCommandBase = 8296, viewAspectsCommand = 8225, viewDeviationCommand = 8228,
                  viewAutomationCommand = 8226;

    const juce::String& viewSwitchTooltip()
    {
        static const juce::String text ("Sequencer\nPick which one you see: chord, melody or rhythm.");
        return text;
    }

    juce::Font viewSegmentFont() { return juce::Font (12.0f, juce::Font::bold); }

    /** k of the segment geometry at height x. */
    int viewSegmentK (int height) { return juce::roundToInt (height / 5.0); }

    /** Width over height of an icon's drawable, read once per icon for the process. */
    float viewIconRatio (int index)
    {
        static const auto ratios = []
        {
            // The ratios start at 1, so an icon that fails to load or has no height is treated as
            // square and the division by zero is avoided.
            std::array<float, 3> measured { 1.0f, 1.0f, 1.0f };

            for (size_t i = 0; i < measured.size(); ++i)
                if (auto icon = selkor::iconDrawable (viewSegmentIcons[i]))
                    if (const auto bounds = icon->getDrawableBounds(); bounds.getHeight() > 0.0f)
                        measured[i] = bounds.getWidth() / bounds.getHeight();

            return measured;
        }();

        return ratios[(size_t) juce::jlimit (0, 2, index)];
    }

    // The label's width in the segment font, measured on first use and then kept. A change to the
    // font or the labels while running would not be noticed.
    float viewLabelWidth (int index)
    {
        static const auto widths = []
        {
            std::array<float, 3> measured {};

            for (size_t i = 0; i < measured.size(); ++i)
                measured[i] = viewSegmentFont().getStringWidthFloat (viewSegmentLabels[i]);

            return measured;
        }();

        return widths[(size_t) juce::jlimit (0, 2, index)];
    }

    float viewIconWidth (int index, int height)
    {
        // The icon is as tall as the segment less k - 1 at top and bottom, at least 1 each. At
        // height 20, k is 4, so the icon is 20 - 6 = 14 high, and its width is 14 times the ratio.
        const auto k = viewSegmentK (height);
        return (float) std::max (height - 2 * std::max (k - 1, 1), 0) * viewIconRatio (index);
    }

    // Eight percent of the depth, rounded and counted for both sides: a depth of 40 gives 3 per
    // side, 6 in all. A negative depth counts as 0.
    int viewItemsPad (int depth) { return 2 * juce::roundToInt (std::max (depth, 0) * 0.08); }
}

//==============================================================================
Switch::SequencerSwitch()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Sequencer");
    setTooltip (viewSwitchTooltip());
    // This timer advances both the highlight fade and the note flashes, so their speed depends on
    // its rate.
    startTimerHz (30);
}

Switch::~SequencerSwitch()
{
    stopTimer();
}

// Width of one segment at the fixed geometry height, not at the component's real height, so that
// the item can ask for it before anything is laid out. With k = 4 the room around the icon is 8 *
// 2 + 3 = 19, the same as in the compact form. The full form then adds a gap of 3 and the label.
float Switch::segmentWidth (int index, bool full)
{
    const auto k = viewSegmentK (geometryHeight);
    const auto icon = viewIconWidth (index, geometryHeight);
    return full ? icon + (float) (std::max (3, 2 * k) * 2 + 3) + 3.0f + viewLabelWidth (index) : icon + 19.0f;
}

float Switch::fullWidthSum()    { return segmentWidth (0, true) + segmentWidth (1, true) + segmentWidth (2, true); }
float Switch::compactWidthSum() { return segmentWidth (0, false) + segmentWidth (1, false) + segmentWidth (2, false); }

// Labels show when all three full segments fit. The 4 is for the two gaps of 2 between segments
// and the last 2 is spare: a sum of 200.4 needs 205 + 2 = 207 pixels. contentAreaChanged caps the
// width at this same figure, so the two sums have to change together.
bool Switch::showsLabels() const
{
    return (float) getWidth() >= std::ceil (fullWidthSum() + 4.0f) + 2.0f;
}

float Switch::segmentLeft (int index) const
{
    const auto full = showsLabels();
    const auto sum = full ? fullWidthSum() : compactWidthSum();
    // The row of segments is centred, so spare width is split between both ends. At width 210 with
    // a sum of 200 the first segment starts at (210 - 204) / 2 = 3.
    auto left = ((float) getWidth() - (sum + 4.0f)) * 0.5f;

    for (int i = 0; i < index; ++i)
        left += segmentWidth (i, full) + 2.0f;

    return left;
}

// Finds the segment under x, or -1. The right edge is exclusive, and the 2-pixel gaps and the
// outer margins belong to no segment, so callers must handle -1.
int Switch::segmentAt (float x) const
{
    const auto full = showsLabels();

    for (int i = 0; i < segments; ++i)
    {
        const auto left = segmentLeft (i);

        if (x >= left && x < left + segmentWidth (i, full))
            return i;
    }

    return -1;
}

juce::Colour Switch::segmentColour (int index) const
{
    const auto i = (size_t) juce::jlimit (0, 2, index);
    // Mute outranks the segment's own colour, and both the pad and the unshown segment's text take
    // their colour from here.
    return juce::Colour (muted[i] ? viewMutedGrey : viewSegmentColours[i]);
}

void Switch::setShownIndex (int index)
{
    const auto clamped = juce::jlimit (0, 2, index);

    // The first call sets the intensities outright, so the switch opens with its segment already
    // lit. Later calls change just the index and leave the fade to the timer.
    if (! shownSet)
    {
        shownSet = true;

        for (int i = 0; i < segments; ++i)
            intensity[(size_t) i] = i == clamped ? 1.0f : 0.0f;
    }

    if (clamped == shownIndex)
        return;

    shownIndex = clamped;
    updateTexts();
    repaint();
}

void Switch::setMuted (int index, bool isMuted)
{
    auto& flag = muted[(size_t) juce::jlimit (0, 2, index)];

    if (flag == isMuted)
        return;

    flag = isMuted;
    updateTexts();
    repaint();
}

void Switch::setHoverIndex (int index)
{
    // Everything outside the segments becomes -1, so moving between gaps and margins doesn't cause
    // repeated updates.
    const auto clamped = index >= 0 && index < segments ? index : -1;

    if (clamped == hoverIndex)
        return;

    hoverIndex = clamped;
    updateTexts();
    repaint();
}

// Builds the tooltip, gesture and hold texts from the hovered segment. They also depend on which
// segment is shown and on the mutes, so the setters for those call this as well.
void Switch::updateTexts()
{
    if (hoverIndex < 0)
    {
        setTooltip (viewSwitchTooltip());
        selkor::setGestures (*this, {});
        selkor::setHolds (*this, {}, {});
        return;
    }

    const auto i = (size_t) hoverIndex;
    setTooltip (hoverIndex == shownIndex ? juce::String (viewSegmentTitles[i])
                                         : juce::String (viewSegmentTitles[i]) + "\n" + viewSegmentHints[i]);
    selkor::setGestures (*this, { "alt-click: mute this sequencer instead of showing it" });

    juce::StringArray holds;

    if (hoverIndex == shownIndex)
        holds.add ("shown");

    if (muted[i])
        holds.add ("muted");

    selkor::setHolds (*this, holds, {});
}

void Switch::mouseMove (const juce::MouseEvent& event)
{
    setHoverIndex (segmentAt (event.position.x));
}

void Switch::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void Switch::mouseDown (const juce::MouseEvent& event)
{
    const auto segment = segmentAt (event.position.x);

    // The right button is handled first, so alt has no effect on it. The segment is passed on even
    // when it is -1, in which case the menu omits its "Show" row.
    if (event.mods.isRightButtonDown())
    {
        if (onContextMenu != nullptr)
            onContextMenu (segment);

        return;
    }

    if (segment < 0)
        return;

    // Alt-click mutes the segment without showing it, and works on the shown one too. A plain
    // click on the shown segment does nothing.
    if (event.mods.isAltDown())
    {
        if (onToggleMute != nullptr)
            onToggleMute (segment);
    }
    else if (segment != shownIndex && onShow != nullptr)
    {
        onShow (segment);
    }
}

juce::Drawable* Switch::iconFor (int index, juce::Colour colour)
{
    const auto key = std::make_pair (index, colour.getARGB());

    if (auto found = icons.find (key); found != icons.end())
        return found->second.get();

    // The icon is loaded opaque because drawSwitch passes the alpha when drawing; with the alpha
    // in the icon as well it would be applied twice. The map owns the drawable, and the returned
    // pointer is borrowed. A failed load is stored as null and not tried again.
    auto icon = selkor::loadSvgIcon (viewSegmentIcons[(size_t) index], colour.withAlpha (1.0f));
    return icons.emplace (key, std::move (icon)).first->second.get();
}

namespace
{
    /** What the switch shows beside its size and place. */
    struct SwitchLook
    {
        std::array<float, Switch::segments> intensity {}, flash {};
        std::array<bool, Switch::segments> muted {};
        int hoverIndex = -1;

        // Two looks are equal when drawSwitch would give the same result at the same size. State
        // that drawSwitch starts to read has to be added here and filled in by paint, or an
        // outdated picture could be kept.
        bool operator== (const SwitchLook& other) const
        {
            return std::tie (intensity, flash, muted, hoverIndex)
                == std::tie (other.intensity, other.flash, other.muted, other.hoverIndex);
        }
    };
}

void Switch::paint (juce::Graphics& g)
{
    // In the window's paint the switch keeps a picture of itself over the toolbar's shading,
    // drawn again while its pads fade or flash.
    SwitchLook look;
    look.hoverIndex = hoverIndex;

    for (size_t i = 0; i < (size_t) segments; ++i)
    {
        look.intensity[i] = intensity[i];
        look.flash[i] = flash[i];
        look.muted[i] = muted[i];
    }

    // If no picture could be used, the switch is drawn straight into the given context.
    if (! Gui::ToolbarShadedPicture::paint (*this, g, getLocalBounds(), look, [this] (juce::Graphics& picture) { drawSwitch (picture); }))
        drawSwitch (g);
}

void Switch::drawSwitch (juce::Graphics& g)
{
    const auto full = showsLabels();
    const auto height = getHeight();
    const auto sum = full ? fullWidthSum() : compactWidthSum();
    const auto left = segmentLeft (0);

    // The frame spans the three segments, their two gaps (4 in total) and 1 pixel at each end,
    // hence sum + 6.
    const juce::Rectangle<float> frame (left - 1.0f, 0.0f, sum + 6.0f, (float) height);
    g.setColour (juce::Colour (0xFF181818));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (frame.reduced (0.5f), 4.0f, 1.0f);

    // The pads stand 2 pixels clear of the top and bottom. The icons are sized from this real pad
    // height, whereas the segment widths come from the fixed geometry height.
    const auto e = std::max (height - 4, 0);
    const auto pad = juce::roundToInt (e / 5.0);
    const auto font = viewSegmentFont();

    for (int i = 0; i < segments; ++i)
    {
        const auto w = segmentWidth (i, full);
        const juce::Rectangle<float> padArea (segmentLeft (i) + 1.5f, 2.0f, std::max (w - 3.0f, 0.0f), (float) e);
        const auto c = segmentColour (i);
        const auto p = intensity[(size_t) i];
        const auto f = flash[(size_t) i];

        // The filled pad fades in with the intensity p, and a flash brightens its colour by up to
        // 0.45.
        if (p > 0.01f)
        {
            g.setColour (c.darker (0.1f).brighter (f * 0.45f).withAlpha (p));
            g.fillRoundedRectangle (padArea, 3.0f);
            selkor::paintGlossyPad (g, padArea, c, p);
        }

        // A segment that isn't fully lit shows its flash as a tint instead. The factor 1 - p fades
        // the tint out as the filled pad takes over, so the two don't add up during a switch.
        if (p < 0.99f && f > 0.0f)
        {
            g.setColour (c.withAlpha (f * 0.45f * (1.0f - p)));
            g.fillRoundedRectangle (padArea, 3.0f);
        }

        // An idle segment's text has alpha 0.62 and a hovered one's 0.95. A full flash adds 0.38,
        // which brings the idle one to exactly 1; the limit catches the hovered case.
        auto alpha = juce::jlimit (0.0f, 1.0f, f * 0.38f + (i == hoverIndex ? 0.95f : 0.62f));
        auto textColour = c;

        // Past the halfway point the text lies on a filled pad, so it turns white, or near black
        // on the muted grey. Its alpha can rise but not drop: p = 0.75 gives 0.5, so an idle 0.62
        // stays, and p = 1 gives 1.
        if (p >= 0.5f)
        {
            alpha = std::max (alpha, (p - 0.5f) * 2.0f);
            textColour = muted[(size_t) i] ? juce::Colour (0xFF101010) : juce::Colours::white;
        }

        const auto colour = textColour.withAlpha (alpha);
        const auto iconWidth = viewIconWidth (i, e);
        const auto iconHeight = (float) std::max (e - 2 * std::max (pad - 1, 1), 0);
        const auto labelWidth = full ? viewLabelWidth (i) : 0.0f;
        // Icon, gap and label are centred in the pad as one block, so the icon's position depends
        // on whether labels are shown.
        const auto together = full ? iconWidth + 3.0f + labelWidth : iconWidth;
        const auto iconX = padArea.getCentreX() - together * 0.5f;
        const juce::Rectangle<float> iconBox (iconX, padArea.getCentreY() - iconHeight * 0.5f, iconWidth, iconHeight);

        if (auto* icon = iconFor (i, colour); icon != nullptr && ! iconBox.isEmpty())
            icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, colour.getFloatAlpha());

        if (full)
        {
            const auto labelX = iconBox.getRight() + 3.0f;
            // The room is held at zero or above, and the label is shortened to fit it instead of
            // running into the next segment.
            const auto room = std::max (0.0f, padArea.getRight() - labelX);
            const auto text = selkor::abbreviateToWidth (font, viewSegmentLabels[(size_t) i], room,
                                                         selkor::AbbreviationMode::dictionary);
            g.setColour (colour);
            g.setFont (font);
            selkor::drawTextFitted (g, text, juce::Rectangle<float> (labelX, padArea.getY(), room, padArea.getHeight()).toNearestInt(),
                                    juce::Justification::centredLeft);
        }
    }
}

void Switch::repaintSegment (int index)
{
    // The area is widened by 1 pixel on each side and rounded outwards, so that no trace of an
    // earlier frame stays at fractional edges.
    const auto left = segmentLeft (index);
    const auto w = segmentWidth (index, showsLabels());
    repaint (juce::Rectangle<float> (left - 1.0f, 0.0f, w + 2.0f, (float) getHeight()).getSmallestIntegerContainer());
}

void Switch::timerCallback()
{
    // Copies from before this tick, used at the end to find the segments that look different.
    std::array<float, segments> before = intensity, flashBefore = flash;

    for (int i = 0; i < segments; ++i)
    {
        auto& p = intensity[(size_t) i];
        const auto target = i == shownIndex ? 1.0f : 0.0f;
        // Each tick covers half of the remaining distance: 0, 0.5, 0.75 and so on. Below 0.01 the
        // value snaps to its target, which a full fade reaches on the seventh tick, about a
        // quarter of a second. Without the snap the repaints would go on long after the change
        // could be seen.
        p += (target - p) * 0.5f;

        if (std::abs (target - p) < 0.01f)
            p = target;
    }

    if (activityProbe != nullptr)
    {
        for (int i = 0; i < segments; ++i)
        {
            const auto counter = activityProbe (viewSegmentProbes[(size_t) i]);

            // The first pass just stores the counters, since without an earlier reading any count
            // would look like new notes. A muted segment doesn't flash, but its counter is stored
            // all the same, so unmuting doesn't flash for notes already past.
            if (countersRead && counter != lastCounter[(size_t) i] && ! muted[(size_t) i])
                flash[(size_t) i] = 1.0f;

            lastCounter[(size_t) i] = counter;
        }

        countersRead = true;
    }

    for (auto& f : flash)
        if (f > 0.0f)
            f = f < 0.04f ? 0.0f : f * 0.82f;

    // Flash levels are compared in steps of 1/64, so a change too small to see costs no repaint,
    // and an idle switch paints nothing.
    for (int i = 0; i < segments; ++i)
        if (std::abs (intensity[(size_t) i] - before[(size_t) i]) > 0.000001f
            || (int) (flash[(size_t) i] * 64.0f) != (int) (flashBefore[(size_t) i] * 64.0f))
            repaintSegment (i);
}

//==============================================================================
TopToolbarItemFactory::ViewModeToolbarItem::ViewModeToolbarItem (int itemId, SelkorEngine& engineToUse,
                                                                 TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "sequencer", false), engine (engineToUse), factory (owner),
      sequencerSwitch (std::make_unique<SequencerSwitch>())
{
    sequencerSwitch->onShow = [this] (int segment) { showSequencer (segment); };
    sequencerSwitch->onToggleMute = [this] (int segment) { toggleMute (segment); };
    sequencerSwitch->onContextMenu = [this] (int segment) { showSwitchMenu (segment); };
    // The argument is the engine's sequencer number, already translated from the segment by
    // viewSegmentProbes. The switch just tests the count for change, so its absolute size doesn't
    // matter.
    sequencerSwitch->activityProbe = [this] (int sequencer)
    {
        return sequencer >= 0 && sequencer < 3 ? (int) engine.sequencerNoteCount()[(size_t) sequencer].load() : 0;
    };
    addAndMakeVisible (*sequencerSwitch);
    refresh();
}

TopToolbarItemFactory::ViewModeToolbarItem::~ViewModeToolbarItem() = default;

void TopToolbarItemFactory::ViewModeToolbarItem::refresh()
{
    const auto& values = engine.cachedValues();
    // The chord flag is tested first, then rhythm. Melodic is what remains when neither is set, so
    // there is always exactly one shown segment, even if both flags are on.
    const auto shown = loadCached (values.showChord) != 0 ? 0 : (loadCached (values.showRhythm) != 0 ? 2 : 1);
    sequencerSwitch->setShownIndex (shown);
    sequencerSwitch->setMuted (0, engine.isChordMuted());
    sequencerSwitch->setMuted (1, engine.isMelodicMuted());
    sequencerSwitch->setMuted (2, engine.isRhythmMuted());
}

void TopToolbarItemFactory::ViewModeToolbarItem::showSequencer (int segment)
{
    if (segment < 0 || segment > 2)
        return;

    // The switch isn't moved here; its highlight follows when refresh next reads the engine's
    // values. Without an editor the click has no effect.
    if (auto* editor = factory.getEditor())
        editor->getCommandManager().invokeDirectly (viewShowCommandBase + segment, false);
}

void TopToolbarItemFactory::ViewModeToolbarItem::toggleMute (int segment)
{
    if (segment < 0 || segment > 2)
        return;

    const auto* parameterId = viewMuteParameters[(size_t) segment];
    auto* parameter = engine.parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // The state comes from the parameter itself, converted to its real range, and not from the
    // switch's copy, which may be out of date.
    const auto wasMuted = parameter->convertFrom0to1 (parameter->getValue()) >= 0.5f;
    // The action is opened before the value is written, so that the change falls into its own undo
    // step, named for example "chord-mute" or "chord-unmute".
    engine.undoManager.beginAction (juce::String (viewSegmentWords[(size_t) segment]) + (wasMuted ? "-unmute" : "-mute"), {});
    engine.setParameterChildValue (parameterId, wasMuted ? 0.0f : 1.0f);
    refresh();
}

void TopToolbarItemFactory::ViewModeToolbarItem::showSwitchMenu (int segment)
{
    // The mutes may have changed since the last view refresh: tick what the engine holds now.
    refresh();
    juce::PopupMenu menu;

    if (segment >= 0 && segment <= 2)
    {
        // The show row uses ids 10 to 12 and the mute rows 1 to 3, and performMenuChoice relies on
        // these ranges. The row is disabled for the segment already shown.
        selkor::menu::addItem (menu, 10 + segment, juce::String ("Show ") + viewSegmentLabels[(size_t) segment], 0,
                               segment != sequencerSwitch->getShownIndex());
        menu.addSeparator();
    }

    for (int i = 0; i < 3; ++i)
        selkor::menu::addTickItem (menu, 1 + i, juce::String ("Mute ") + viewSegmentLabels[(size_t) i], true,
                                   sequencerSwitch->isMuted (i), 0);

    Gui::addTutorialItem (menu, *sequencerSwitch, sequencerSwitch->getScreenBounds().getCentre());

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (sequencerSwitch.get()),
                        selkor::menu::Trigger::contextClick,
                        [item = juce::Component::SafePointer<ViewModeToolbarItem> (this)] (int chosen)
                        {
                            // The item may be removed from the toolbar while the menu is open; the
                            // choice is then dropped.
                            if (auto* live = item.getComponent())
                                live->performMenuChoice (chosen);
                        });
}

// Ids outside both ranges, including 0 for a dismissed menu, are ignored here.
void TopToolbarItemFactory::ViewModeToolbarItem::performMenuChoice (int itemId)
{
    if (itemId >= 1 && itemId <= 3)
        toggleMute (itemId - 1);
    else if (itemId >= 10 && itemId <= 12)
        showSequencer (itemId - 10);
}

bool TopToolbarItemFactory::ViewModeToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                      int& minimum, int& maximum)
{
    // Returning false tells the juce::Toolbar that the item can't be shown in a vertical bar.
    if (vertical)
        return false;

    const auto pad = viewItemsPad (depth);
    // The 4 comes from the segment gaps. The last 4 covers the 2 that contentAreaChanged takes off
    // the area and the 2 spare pixels showsLabels asks for, so the labels just fit at the
    // preferred size. The minimum makes the same sum for icons alone.
    preferred = pad + (int) std::ceil (SequencerSwitch::fullWidthSum() + 4.0f) + 4;
    minimum = pad + (int) std::ceil (SequencerSwitch::compactWidthSum() + 4.0f) + 4;
    maximum = preferred + 20;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void TopToolbarItemFactory::ViewModeToolbarItem::contentAreaChanged (const juce::Rectangle<int>& area)
{
    // The switch grows no wider than its labels need and is centred in any extra room. The lower
    // limit of 60 holds even when the area is narrower.
    const auto width = std::max (std::min (area.getWidth() - 2, (int) std::ceil (SequencerSwitch::fullWidthSum() + 4.0f) + 2), 60);
    const auto height = std::min (area.getHeight() - 2, 24);
    sequencerSwitch->setBounds (juce::Rectangle<int> (width, std::max (0, height)).withCentre (area.getCentre()));
}

//==============================================================================
TopToolbarItemFactory::ViewLanesToolbarItem::ViewLanesToolbarItem (int itemId, SelkorEngine& engineToUse,
                                                                   TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "view", false), engine (engineToUse), factory (owner)
{
    aspects.onClick = [this] { invoke (viewAspectsCommand); };
    deviation.onClick = [this] { invoke (viewDeviationCommand); };
    automation.onClick = [this] { invoke (viewAutomationCommand); };

    for (auto* button : { &aspects, &deviation, &automation })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // An icon button shows no text, so its name also becomes the title that screen readers
        // announce.
        button->setTitle (button->getName());
        addAndMakeVisible (*button);
    }

    refresh();
}

void TopToolbarItemFactory::ViewLanesToolbarItem::invoke (int commandId)
{
    if (auto* editor = factory.getEditor())
        editor->getCommandManager().invokeDirectly (commandId, false);
}

// Folds two values into one index from 0 to 4 for the tables in refresh. With the editor closed it
// is the mode itself: off, one lane or every lane. With the editor open, mode 2 gives 4, and modes
// 0 and 1 both give 3.
int TopToolbarItemFactory::ViewLanesToolbarItem::aspectState() const
{
    const auto& values = engine.cachedValues();
    const auto mode = juce::jlimit (0, 2, (int) loadCached (values.showAspects));
    return loadCached (values.showEditor) != 0 ? (mode == 2 ? 4 : 3) : mode;
}

void TopToolbarItemFactory::ViewLanesToolbarItem::setButtonImages (juce::DrawableButton& button, const juce::String& iconName,
                                                                   juce::Colour normal, juce::Colour over)
{
    const auto log = factory.iconLog();
    const auto normalImage = selkor::loadSvgIcon (iconName, normal, log, -1.0f);
    const auto overImage = selkor::loadSvgIcon (iconName, over, log, -1.0f);
    // juce::DrawableButton makes its own copies of the images, so the local ones may go at the end
    // of this method.
    button.setImages (normalImage.get(), overImage.get());
}

void TopToolbarItemFactory::ViewLanesToolbarItem::refresh()
{
    // The tips, hold texts and colours in this method are indexed by aspectState and need five
    // entries each. A tip says what a click will do, while a hold text says what is the case now.
    static const std::array<const char*, 5> aspectTips { "Show the aspect LED rows, one lane", "Show the aspect LED rows, every lane",
                                                         "Hide the aspect LED rows", "Show every aspect lane",
                                                         "Hide the aspect LED rows" };
    static const std::array<const char*, 5> aspectHolds { "off", "shown for one lane", "shown for every lane",
                                                          "edit mode, shown for one lane", "edit mode, shown for every lane" };
    const juce::Colour amber (viewAmber);
    const auto b = aspectState();
    const std::array<juce::Colour, 5> aspectColours { juce::Colour (viewMutedGrey).darker (0.4f), amber.darker (0.3f), amber,
                                                      amber.brighter (0.3f), amber.brighter (0.6f) };
    const auto aspectColour = aspectColours[(size_t) b];
    setButtonImages (aspects, "toolbar-aspects", aspectColour, b == 0 ? juce::Colour (viewMutedGrey) : aspectColour.brighter (0.2f));
    aspects.setTooltip (juce::String ("Aspect LED rows\n") + aspectTips[(size_t) b]);
    selkor::setHolds (aspects, { aspectHolds[(size_t) b] }, {});

    const auto& values = engine.cachedValues();
    // Both flags are kept as members because paintButtonArea reads them later to decide which
    // icons glow.
    deviationShown = loadCached (values.showDeviation) != 0;
    automationShown = loadCached (values.showAutomation) != 0;

    struct Lane { juce::DrawableButton& button; const char* icon; const char* title; const char* noun; bool shown; };

    for (const auto& lane : { Lane { deviation, "toolbar-deviation", "Deviation lanes", "deviation", deviationShown },
                              Lane { automation, "toolbar-automation", "Automation lanes", "automation", automationShown } })
    {
        setButtonImages (lane.button, lane.icon, lane.shown ? amber.brighter (0.2f) : juce::Colour (0xFF444444),
                         lane.shown ? amber.brighter (0.2f) : juce::Colour (viewMutedGrey));
        lane.button.setTooltip (juce::String (lane.title) + "\n" + (lane.shown ? "Hide the " : "Show the ") + lane.noun + " lanes");
        selkor::setHolds (lane.button, { lane.shown ? "shown" : "hidden" }, {});
    }

    // The glow is painted by this item and not by the buttons, so new button images alone would
    // not update it.
    repaint();
}

bool TopToolbarItemFactory::ViewLanesToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                       int& minimum, int& maximum)
{
    return selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool TopToolbarItemFactory::ViewLanesToolbarItem::getSheddableSizes (int depth, bool vertical, int& preferred,
                                                                     int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // The row at full size takes two steps of 26 and a last button of 22, 74 in all, which leaves
    // 8 spare. All three sizes are equal, so before fitting the item asks for a fixed width.
    preferred = minimum = maximum = viewItemsPad (depth) + 82;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void TopToolbarItemFactory::ViewLanesToolbarItem::paintButtonArea (juce::Graphics& g, int, int, bool, bool)
{
    // The shown lanes' icons glow over their buttons.
    for (auto [button, icon, shown] : { std::tuple<juce::DrawableButton*, const char*, bool> { &deviation, "toolbar-deviation", deviationShown },
                                        { &automation, "toolbar-automation", automationShown } })
    {
        if (! button->isVisible() || ! shown)
            continue;

        // JUCE puts the origin at the content area's corner before calling this method, while a
        // button's position is relative to the item. Subtracting the corner brings the icon's
        // bounds into the coordinates painted in.
        const auto area = button->getImageBounds().translated ((float) (button->getX() - getContentArea().getX()),
                                                               (float) (button->getY() - getContentArea().getY()));
        selkor::drawCachedIcon (g, icon, juce::Colour (viewAmber), area, factory.iconLog());
    }
}

void TopToolbarItemFactory::ViewLanesToolbarItem::contentAreaChanged (const juce::Rectangle<int>& area)
{
    // Buttons are at most 22 wide, spaced 26 apart. An area 40 high gives that full size and a row
    // of 74; one 20 high gives buttons of 16, spaced 20 apart, and a row of 56.
    const auto large = area.getHeight() - 4 > 22;
    const auto side = large ? 22 : std::max (0, area.getHeight() - 4);
    const auto pitch = large ? 26 : area.getHeight();
    const auto rowWidth = 2 * pitch + side;
    // The row is centred in the area. If the area is narrower than the row, x starts left of it
    // and the buttons overhang on both sides.
    auto x = area.getX() + (area.getWidth() - rowWidth) / 2;

    for (auto* button : { &aspects, &deviation, &automation })
    {
        button->setBounds (x, area.getCentreY() - side / 2, side, side);
        x += pitch;
    }
}
}
