/*
 * Builds a stack of side panels on a juce concertina and paints and lays out the header bar above
 * each one. The list of entries is the dock's own record, while the concertina holds the sizes, so
 * whether a panel counts as expanded is read back from its content's height rather than stored.
 * Adding a panel records an entry, puts the content into the concertina, wires a header to the
 * dock through callbacks and then expands it; clicks, drags and menu choices come back through
 * those callbacks. After the dock changes a size it calls refreshHeaders, which also lays the
 * headers out again and so shares out the accessory width anew. Close actions, accessory notices
 * and the menu's expansion are posted as messages, because they may outlive or delete the object
 * that started them.
 */
#include "Gui/Dock/PanelDock.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/TextFitting.h"
#include "Style/SelkorLookAndFeel.h"

#include <cmath>

namespace
{
    const juce::Colour panelDockBackground { 0xff000000 };
    const juce::Colour panelDockHeaderExpanded { 0xff262626 };
    const juce::Colour panelDockHeaderCollapsed { 0xff1a1a1a };
    const juce::Colour panelDockMutedText { 0xff9a9a9a };
    const juce::Colour panelDockAmber { 0xffffb000 };
    const juce::Colour panelDockGlyphIdle { 0xff808080 };

    constexpr int panelDockShowIconId = 19;

    juce::String panelDockTitleText (bool expanded, const juce::String& title)
    {
        return juce::String::charToString (expanded ? (juce::juce_wchar) 0x25BE : (juce::juce_wchar) 0x25B8) + " " + title;
    }

    /** The 7 px inset square of a header button; a side under 14 px has no extent. */
    juce::Rectangle<float> panelDockGlyphArea (const juce::Component& button)
    {
        // A 22 px square button leaves an 8 px glyph from 7 to 15 on both axes. At 10 px the side
        // is clamped to 0 instead of turning negative.
        const auto bounds = button.getLocalBounds().toFloat();
        const auto w = juce::jmax (0.0f, bounds.getWidth() - 14.0f);
        const auto h = juce::jmax (0.0f, bounds.getHeight() - 14.0f);
        return { 7.0f, 7.0f, w, h };
    }

    juce::Colour panelDockGlyphColour (bool highlighted, bool down)
    {
        return highlighted || down ? juce::Colours::white : panelDockGlyphIdle;
    }
}

//==============================================================================
void PanelDock::Header::MenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = panelDockGlyphArea (*this);
    g.setColour (panelDockGlyphColour (highlighted, down));

    // The outer bars move in by half of the 1.5 px stroke, so their edges stay inside the glyph
    // area: in a 22 px button the three centres are at 7.75, 11 and 14.25.
    for (const auto y : { area.getY() + 0.75f, area.getCentreY(), area.getBottom() - 0.75f })
        g.drawLine (area.getX(), y, area.getRight(), y, 1.5f);
}

void PanelDock::Header::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = panelDockGlyphArea (*this);
    g.setColour (panelDockGlyphColour (highlighted, down));
    g.drawLine (area.getX(), area.getY(), area.getRight(), area.getBottom(), 1.5f);
    g.drawLine (area.getRight(), area.getY(), area.getX(), area.getBottom(), 1.5f);
}

//==============================================================================
PanelDock::Header::Header()
{
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    // The label covers much of the bar; letting the mouse through keeps hover, click and drag on
    // the header itself.
    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.getProperties().set ("abbreviate", true);
    addAndMakeVisible (titleLabel);

    // The casts give the two button types one pointer type for the list. Neither button takes
    // keyboard focus, so a click here leaves the focus where it was.
    for (auto* button : { static_cast<juce::Button*> (&menuButton), static_cast<juce::Button*> (&closeButton) })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    menuButton.setTooltip ("Panels");

    menuButton.onClick = [this]
    {
        if (onMenuRequested)
            onMenuRequested (menuButton.getScreenBounds(), selkor::menu::Trigger::anchored);
    };

    // Deferred, so that the owner may delete the panel and this header in onClose.
    closeButton.onClick = [this]
    {
        // The header may be deleted between the click and the message, for instance when the panel
        // is removed in the meantime; the message then does nothing.
        juce::Component::SafePointer<Header> safeHeader (this);

        juce::MessageManager::callAsync ([safeHeader]
        {
            if (safeHeader == nullptr)
                return;

            // A copy: the action may delete this header, and with it the header's own function.
            const auto close = safeHeader->onClose;

            if (close)
                close();
        });
    };
}

// The accessory belongs to someone else, so it is detached before the header goes. The false
// notice is posted with its own copy of the callback and can still arrive after this header is
// gone. A header that no longer holds the accessory sends nothing.
PanelDock::Header::~Header()
{
    if (holdsAccessory())
    {
        removeChildComponent (accessory.get());
        notifyAccessoryShown (false);
    }
}

void PanelDock::Header::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    setTooltip (title + " panel");
    closeButton.setTooltip ("Close " + title);
    titleLabel.setText (panelDockTitleText (expanded, title), juce::dontSendNotification);
}

// The icon moves the title's start and widens titleWidth, which in turn limits the accessory, so a
// new id needs a layout as well as a repaint.
void PanelDock::Header::setIconId (int newIconId)
{
    iconId = newIconId;
    resized();
    repaint();
}

void PanelDock::Header::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    titleLabel.setColour (juce::Label::textColourId, expanded ? juce::Colours::white : panelDockMutedText);
    titleLabel.setText (panelDockTitleText (expanded, title), juce::dontSendNotification);
    resized();
    repaint();
}

// Lays out at once, and that layout decides whether the component becomes a child of the header.
// The width functions and onAccessoryShown must therefore be set before this call, as attachHeader
// does. Only a weak reference is kept.
void PanelDock::Header::setAccessory (juce::Component* accessoryComponent)
{
    accessory = accessoryComponent;
    resized();
}

bool PanelDock::Header::holdsAccessory() const
{
    return accessory != nullptr && accessory->getParentComponent() == this;
}

int PanelDock::Header::titleWidth() const
{
    const auto border = titleLabel.getBorderSize();
    const auto textWidth = (int) std::ceil (titleLabel.getFont().getStringWidthFloat (panelDockTitleText (false, title)));
    // The 18 and the additional 20 must match the title's start of 18 or 38 in resized, or the
    // space kept free for the title would no longer fit it.
    return textWidth + border.getLeft() + border.getRight() + 18 + (iconId != 0 ? 20 : 0);
}

void PanelDock::Header::notifyAccessoryShown (bool shown)
{
    if (! onAccessoryShown)
        return;

    // The callback, the weak reference and the flag are captured by value, so the message needs
    // nothing from this header. The flag is the one of the posting layout, and several layouts in
    // a row deliver several calls in order.
    juce::MessageManager::callAsync ([callback = onAccessoryShown, watched = accessory, shown]
    {
        if (watched != nullptr)
            callback (shown);
    });
}

void PanelDock::Header::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PanelDock::Header::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PanelDock::Header::mouseUp (const juce::MouseEvent& e)
{
    // A drag is tested first, so that releasing after a resize neither expands the panel nor opens
    // the menu, whichever button was used. The concertina does the resizing itself during the
    // drag; only its end is reported here.
    if (e.mouseWasDraggedSinceMouseDown())
    {
        if (onDragEnd)
            onDragEnd();
    }
    else if (e.mods.isPopupMenu())
    {
        // The menu gets a 1 by 1 px area at the pointer, where the menu button passes its whole
        // screen bounds.
        if (onMenuRequested)
            onMenuRequested (juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition()),
                             selkor::menu::Trigger::contextClick);
    }
    else if (onClick)
    {
        onClick();
    }
}

void PanelDock::Header::paint (juce::Graphics& g)
{
    auto background = expanded ? panelDockHeaderExpanded : panelDockHeaderCollapsed;

    if (hovered)
        background = background.brighter (0.12f);

    g.fillAll (background);

    const auto textArea = titleLabel.getBorderSize().subtractedFrom (titleLabel.getBounds());
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto* programLook = dynamic_cast<selkor::LookAndFeel_V4*> (&getLookAndFeel());

    auto ledMiddle = (float) getHeight() * 0.5f;

    // Under a juce V4 look the LED follows the middle of the inline icon box for the title's font,
    // which lines it up with the text; under another look it stays at half the header's height.
    if (dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()) != nullptr)
        ledMiddle = selkor::inlineIconBox (titleLabel.getFont(), textArea, (float) textArea.getRight(), scale).getCentreY();

    const auto ledTop = ledMiddle - 3.0f;
    auto ledColour = panelDockAmber;

    if (expanded)
    {
        // The glow is concentric with the LED: 5.5 plus half of 11 and 8 plus half of 6 both give
        // x = 11, and the 2.5 px rise does the same vertically.
        g.setColour (panelDockAmber.withAlpha (0.28f));
        g.fillEllipse (5.5f, ledTop - 2.5f, 11.0f, 11.0f);
    }
    else
    {
        ledColour = panelDockAmber.withMultipliedBrightness (0.3f);
    }

    selkor::drawLedDot (g, 8.0f, ledTop, 6.0f, 6.0f, ledColour, false);

    g.setColour (juce::Colours::black);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    // The icon comes from the program's own look and feel. Under another one it is not drawn,
    // though resized still keeps its space.
    if (iconId != 0 && programLook != nullptr)
    {
        if (auto* icon = programLook->menuIcon (iconId, expanded ? juce::Colours::white : panelDockMutedText, true))
            icon->drawWithin (g, selkor::inlineIconBox (titleLabel.getFont(), textArea, 34.0f, scale),
                              juce::RectanglePlacement::centred, 1.0f);
    }
}

// Space is cut from the right in a fixed order: close button, menu button, accessory, and the
// title gets what is left. The minimums keep the buttons inside a header narrower than two
// squares.
void PanelDock::Header::resized()
{
    auto area = getLocalBounds();
    closeButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), getHeight())));
    menuButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), getHeight())));

    if (accessory != nullptr)
    {
        // The accessory's width is a fixed part plus a flexible one. With a 400 by 22 header the
        // buttons leave 356; a fixed part of 20 and a title width of 100 give a flexible part of
        // 356 - 20 - 100 - 4 = 232, under the cap of 260. The accessory is then 252 wide from x =
        // 104, and after the gap the title has exactly its 100.
        const auto remaining = area.getWidth();
        const auto accessoryHeight = juce::jmax (0, getHeight() - 4);
        const auto fixed = accessoryWidth ? juce::jmax (0, accessoryWidth (getWidth(), accessoryHeight)) : 0;
        auto flexible = juce::jmin (accessoryCap, remaining - fixed - titleWidth() - accessoryGap);

        // Takes the narrowest result among the docked accessories, so that their flexible parts
        // come out equally wide.
        if (sharedAccessoryWidth)
            flexible = juce::jmin (flexible, sharedAccessoryWidth (remaining, getWidth()));

        // Below 90 px the accessory is dropped altogether rather than squeezed, and the title gets
        // its space.
        const auto shown = flexible >= accessoryLeast;

        if (shown)
        {
            // Adding a component takes it away from its current parent, so this is done only when
            // the header does not hold it yet.
            if (accessory->getParentComponent() != this)
                addAndMakeVisible (accessory.get());

            const auto width = juce::jmin (remaining, flexible + fixed);
            accessory->setBounds (area.getRight() - width, 2, width, accessoryHeight);
            area.removeFromRight (width);
            area.removeFromRight (juce::jmin (accessoryGap, area.getWidth()));
        }
        else if (holdsAccessory())
        {
            // Reached only while this header is the parent; an accessory that its owner has placed
            // elsewhere is left there.
            removeChildComponent (accessory.get());
        }

        // Sent on each layout with an accessory, not only when the state changes, so the callback
        // must cope with the same value again.
        notifyAccessoryShown (shown);
    }

    const auto titleX = iconId != 0 ? 38 : 18;
    titleLabel.setBounds (titleX, 0, juce::jmax (0, area.getRight() - titleX), getHeight());
}

//==============================================================================
PanelDock::PanelDock()
{
    addAndMakeVisible (concertina);
    setVisible (false);
}

// The concertina deletes the headers it owns and lets go of the contents, which are the owner's
// and may already be gone: nothing here touches them.
PanelDock::~PanelDock() = default;

// The pointer goes into the vector and is valid only until an entry is added or removed. Callbacks
// therefore keep the id and look the entry up again.
PanelDock::Entry* PanelDock::findEntry (const juce::String& id)
{
    for (auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const PanelDock::Entry* PanelDock::findEntry (const juce::String& id) const
{
    return const_cast<PanelDock*> (this)->findEntry (id);
}

void PanelDock::addPanel (const juce::String& id, const juce::String& title, int iconId, juce::Component* content,
                          std::function<void()> onClose, juce::Component* accessory,
                          std::function<void (bool)> onAccessoryShown, std::function<int (int, int)> accessoryWidth)
{
    if (auto* existing = findEntry (id))
    {
        // The header holds its own copy of the close action, so both copies have to be replaced.
        existing->onClose = onClose;

        if (existing->header != nullptr)
            existing->header->onClose = onClose;

        expandPanel (id, true);
        return;
    }

    const auto wasEmpty = entries.empty();

    Entry entry;
    entry.id = id;
    entry.title = title;
    entry.iconId = iconId;
    entry.content = content;
    entry.accessory = accessory;
    entry.onAccessoryShown = std::move (onAccessoryShown);
    entry.accessoryWidth = std::move (accessoryWidth);
    entry.onClose = std::move (onClose);
    entries.push_back (std::move (entry));

    // An entry without content still counts as docked and shows the dock, but it has no concertina
    // panel and no header, which is why later code tests both pointers.
    if (content != nullptr)
    {
        // The -1 appends the panel at the bottom and false leaves the content with its owner. The
        // panel must be in the concertina before attachHeader can give it a custom header.
        concertina.addPanel (-1, content, false);
        attachHeader (entries.back());
    }

    // Becoming visible is reported before the expansion, so bounds that the owner sets in the
    // callback already apply when the heights are shared out.
    if (wasEmpty)
    {
        setVisible (true);

        if (onShownChanged)
            onShownChanged();
    }

    expandPanel (id, true);
}

void PanelDock::attachHeader (Entry& entry)
{
    auto header = std::make_unique<Header>();
    header->setTitle (entry.title);
    header->setExpanded (true);
    header->setIconId (entry.iconId);

    // Copied for the callbacks, because the entry itself may move when the vector grows.
    const auto id = entry.id;

    header->onClick = [this, id]
    {
        // The change is not animated, so the content heights are final when refreshHeaders reads
        // them on the next step.
        if (auto* found = findEntry (id); found != nullptr && found->content != nullptr)
            concertina.expandPanelFully (found->content, false);

        refreshHeaders();

        if (onLayoutChanged)
            onLayoutChanged();
    };

    header->onClose = entry.onClose;

    header->onMenuRequested = [this, id] (juce::Rectangle<int> area, selkor::menu::Trigger trigger)
    {
        if (auto* found = findEntry (id); found != nullptr && onHeaderMenu)
            onHeaderMenu (area, found->content, trigger);
    };

    header->onDragEnd = [this]
    {
        refreshHeaders();

        if (onLayoutChanged)
            onLayoutChanged();
    };

    // Ownership passes to the concertina with the true argument; the entry keeps a plain pointer
    // that is good until the panel is removed.
    auto* made = header.release();
    concertina.setCustomPanelHeader (entry.content, made, true);
    concertina.setPanelHeaderSize (entry.content, headerHeight);
    entry.header = made;

    // The concertina lays a holder out only when its size changes, which a lone panel's does not.
    if (auto* holder = made->getParentComponent())
        holder->resized();

    // The entry's header pointer is already set here, so this header's own title counts in
    // sharedAccessoryWidth during the layout that setAccessory starts.
    if (entry.accessory != nullptr)
    {
        made->accessoryWidth = entry.accessoryWidth;
        made->sharedAccessoryWidth = [this] (int remaining, int headerWidth) { return sharedAccessoryWidth (remaining, headerWidth); };
        made->onAccessoryShown = entry.onAccessoryShown;
        made->setAccessory (entry.accessory);
    }
}

// Applies the asking header's widths to each docked accessory and keeps the smallest result. With
// 356 remaining and no fixed parts, title widths of 100 and 140 allow 252 and 212, so both headers
// get 212. The result can be negative, which the caller treats as too narrow to show. The 18 is
// the accessory height in a 22 px header.
int PanelDock::sharedAccessoryWidth (int remainingWidth, int headerWidth) const
{
    auto result = accessoryCap;

    for (const auto& entry : entries)
    {
        if (entry.accessory == nullptr || entry.header == nullptr)
            continue;

        const auto fixed = entry.accessoryWidth ? juce::jmax (0, entry.accessoryWidth (headerWidth, 18)) : 0;
        result = juce::jmin (result, remainingWidth - fixed - entry.header->titleWidth() - accessoryGap);
    }

    return result;
}

void PanelDock::removePanel (const juce::String& id)
{
    const auto found = std::find_if (entries.begin(), entries.end(), [&id] (const Entry& e) { return e.id == id; });

    if (found == entries.end())
        return;

    // The content pointer is saved and the entry erased before the concertina deletes the header,
    // so no entry is left pointing to a deleted one.
    auto* content = found->content;
    entries.erase (found);

    if (content != nullptr)
        concertina.removePanel (content);

    if (entries.empty())
    {
        setVisible (false);

        if (onShownChanged)
            onShownChanged();

        return;
    }

    expandPanel (entries.front().id, true);
}

bool PanelDock::hasPanel (const juce::String& id) const
{
    return findEntry (id) != nullptr;
}

bool PanelDock::isPanelExpanded (const juce::String& id) const
{
    const auto* entry = findEntry (id);
    return entry != nullptr && entry->content != nullptr && entry->content->getHeight() > 0;
}

void PanelDock::expandPanel (const juce::String& id, bool notify)
{
    auto* entry = findEntry (id);

    if (entry == nullptr || entry->content == nullptr)
        return;

    concertina.expandPanelFully (entry->content, false);
    refreshHeaders();

    if (notify && onLayoutChanged)
        onLayoutChanged();
}

juce::String PanelDock::panelIds() const
{
    juce::StringArray ids;

    for (const auto& entry : entries)
        ids.add (entry.id);

    return ids.joinIntoString (",");
}

// This sum is the base of the ratios in both saveLayout and restoreLayout, so the two must go on
// using the same measure.
int PanelDock::contentHeightSum() const
{
    int total = 0;

    for (const auto& entry : entries)
        if (entry.content != nullptr)
            total += entry.content->getHeight();

    return total;
}

juce::String PanelDock::saveLayout() const
{
    const auto total = contentHeightSum();

    if (entries.empty() || total <= 0)
        return {};

    juce::StringArray tokens;

    // Heights of 300 and 100 give ratios of 0.7500 and 0.2500. An id must contain neither a comma
    // nor a colon, since restoreLayout splits the text at these.
    for (const auto& entry : entries)
        if (entry.content != nullptr)
            tokens.add (entry.id + ":" + juce::String ((double) entry.content->getHeight() / (double) total, 4));

    return tokens.joinIntoString (",");
}

void PanelDock::restoreLayout (const juce::String& layoutText)
{
    if (layoutText.isEmpty() || entries.size() < 2)
        return;

    // Taken once before the first size is set, so each ratio refers to the same total. A ratio of
    // 0.75 saved at a total of 400 becomes 600 when the dock now has 800.
    const auto total = contentHeightSum();

    if (total <= 0)
        return;

    for (const auto& token : juce::StringArray::fromTokens (layoutText, ",", {}))
    {
        // A token without a colon is read as an id with ratio 0, which asks for a panel squeezed
        // to its header. Ids that are not docked are skipped.
        const auto colon = token.indexOfChar (':');
        const auto id = (colon < 0 ? token : token.substring (0, colon)).trim();
        const auto ratio = colon < 0 ? 0.0 : token.substring (colon + 1).getDoubleValue();

        if (auto* entry = findEntry (id); entry != nullptr && entry->content != nullptr)
            concertina.setPanelSize (entry->content, juce::roundToInt ((double) total * ratio), false);
    }

    refreshHeaders();
}

void PanelDock::addHeaderPrimaryItems (juce::PopupMenu& menu, const juce::Component* content)
{
    if (content == nullptr)
        return;

    for (const auto& entry : entries)
    {
        if (entry.content != content)
            continue;

        // The menu may outlast the dock or the panel: a deleted dock leaves the weak reference
        // null, and expandPanel ignores an id that is no longer docked.
        juce::WeakReference<PanelDock> safeDock (this);
        const auto id = entry.id;

        // Posted, so that the expansion happens once the menu has let go of the dock.
        selkor::menu::addActionItem (menu, "Expand " + entry.title, panelDockShowIconId, [safeDock, id]
        {
            juce::MessageManager::callAsync ([safeDock, id]
            {
                if (auto* dock = safeDock.get())
                    dock->expandPanel (id, true);
            });
        }, true);

        menu.addSeparator();
        return;
    }
}

// Also runs the layout of each header, even when its state stays the same. This is how older
// headers adapt their accessory after a panel with a longer title was added or removed.
void PanelDock::refreshHeaders()
{
    for (auto& entry : entries)
        if (entry.header != nullptr)
            entry.header->setExpanded (entry.content != nullptr && entry.content->getHeight() > 0);
}

void PanelDock::paint (juce::Graphics& g)
{
    g.fillAll (panelDockBackground);
}

void PanelDock::resized()
{
    concertina.setBounds (getLocalBounds());
}
