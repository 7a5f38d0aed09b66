/*
 * Picks the component under the mouse that has help to show, composes that help and keeps one
 * bubble beside it inside the owner. Mouse events find the component through helpedComponentFor
 * and store it in hovered; once the rest time has passed, the timer calls refresh, which composes
 * the text, places the bubble and sets showing. lastMoveComponent remembers what the mouse was
 * really over, because hints can come from a child of the helped component. Short-lived bubbles
 * live in a separate list that the same timer expires and repositions. Hovered and registered
 * components are held weakly, so a deleted one reads as null at the next tick.
 */
#include "Gui/Overlays/HoverBubbleManager.h"

#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Utility/SystemClock.h"

namespace
{
    std::atomic<bool> hoverBubblesSwitch { true };

    // The rest time is checked on ticks, so a bubble appears on the first tick at or after 400 ms,
    // up to about one tick later.
    constexpr int hoverRestMs = 400;
    constexpr int hoverTickMs = 100;

    juce::uint32 hoverNowMs() { return selkor::SystemClock::millisecondCounter(); }

    bool hoverIsAtOrInside (const juce::Component* component, const juce::Component& ancestor)
    {
        return component == &ancestor || ancestor.isParentOf (component);
    }

    juce::String hoverTooltipOf (juce::Component* component)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
            return client->getTooltip();
        return {};
    }

    // A property that was not set reads as a void var, whose string is empty, so missing and empty
    // count the same for the callers.
    juce::String hoverTextProperty (const juce::Component& component, const juce::Identifier& property)
    {
        return component.getProperties() [property].toString();
    }

    juce::String hoverLongFormOf (const juce::Component& component)
    {
        namespace props = selkor::componentProperties;
        const auto longForm = hoverTextProperty (component, props::selkorLongForm);
        return longForm.isNotEmpty() ? longForm : hoverTextProperty (component, props::selkorFullText);
    }

    // Reports the component's own flag; whether its children take clicks is read too, but ignored.
    bool hoverTakesClicks (juce::Component& component)
    {
        bool self = false, children = false;
        component.getInterceptsMouseClicks (self, children);
        return self;
    }

    juce::ToolbarItemComponent* hoverToolbarItemAbove (juce::Component* component)
    {
        for (auto* level = component; level != nullptr; level = level->getParentComponent())
            if (auto* item = dynamic_cast<juce::ToolbarItemComponent*> (level))
                return item;
        return nullptr;
    }

    // Depth-first search: a child with a tooltip is taken before its own children are looked at,
    // and siblings are tried in child order.
    juce::Component* hoverTooltipClientBelow (juce::Component& parent, const juce::Component& owner)
    {
        for (auto* child : parent.getChildren())
        {
            if (hoverTooltipOf (child).isNotEmpty() && owner.isParentOf (child))
                return child;
            if (auto* found = hoverTooltipClientBelow (*child, owner))
                return found;
        }
        return nullptr;
    }

    /** The first non-empty text of the property from the component up to the owner (included). */
    const juce::Component* hoverFirstWith (const juce::Component* component, const juce::Component& owner,
                                           const juce::Identifier& property)
    {
        for (auto* level = component; level != nullptr; level = level->getParentComponent())
        {
            if (hoverTextProperty (*level, property).isNotEmpty())
                return level;
            // The owner is tested before the walk stops. A component outside the owner does not
            // meet it, so that walk runs up to its top-level parent.
            if (level == &owner)
                break;
        }
        return nullptr;
    }

    juce::StringArray hoverLinesOf (const juce::String& text)
    {
        return juce::StringArray::fromLines (text);
    }
}

namespace Gui
{
    HoverBubbleManager::HoverBubbleManager (juce::Component& ownerToUse)
        : owner (ownerToUse),
          bubble (juce::Font (15.0f, juce::Font::bold), 420.0f, selkor::palette::outlineLight)
    {
        // Added hidden; refresh makes it visible once there is content to show.
        owner.addChildComponent (bubble);
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        startTimer (hoverTickMs);
    }

    // The owner is used here, so it must outlive the manager. The timer and the global listener
    // are cut off so that no callback reaches a half-destroyed object.
    HoverBubbleManager::~HoverBubbleManager()
    {
        stopTimer();
        hideMenuBubble();
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        transients.clear();
        menuBubble.reset();
        owner.removeChildComponent (&bubble);
    }

    void HoverBubbleManager::setBubblesEnabled (bool enabled) noexcept  { hoverBubblesSwitch.store (enabled); }
    bool HoverBubbleManager::areBubblesEnabled() noexcept               { return hoverBubblesSwitch.load(); }

    //==============================================================================
    void HoverBubbleManager::registerComponent (juce::Component& component, Provider provider, bool showOnPress)
    {
        // A repeated registration replaces the entry in place, so panels that register again do
        // not grow the list.
        for (auto& entry : registrations)
            if (entry.component.get() == &component)
            {
                entry.provider = std::move (provider);
                entry.showOnPress = showOnPress;
                return;
            }

        Registration fresh { &component, std::move (provider), showOnPress };
        // Entries cleared by unregisterComponent have a null component as well, so they are reused
        // in the same way.
        for (auto& entry : registrations)
            if (entry.component.get() == nullptr)
            {
                entry = std::move (fresh);
                return;
            }
        registrations.push_back (std::move (fresh));
    }

    void HoverBubbleManager::registerValue (juce::Component& component, ValueLines valueLines)
    {
        // The entry can stay in the list after its component is deleted, so the provider holds a
        // weak reference and returns an empty Info when the component is gone.
        juce::WeakReference<juce::Component> weak (&component);
        registerComponent (component, [this, weak, valueLines = std::move (valueLines)] (juce::Point<int>)
        {
            Info info;
            if (auto* target = weak.get())
            {
                info.title = hoverTooltipOf (target);
                if (valueLines)
                    info.lines = valueLines();
                // The hook is read when the help is composed, not at registration, so setting it
                // later also affects values registered before. Its text goes in front of the live
                // lines.
                if (valueLineHook)
                    if (const auto first = valueLineHook (*target); first.isNotEmpty())
                        info.lines.insert (0, first);
            }
            return info;
        }, true);
    }

    void HoverBubbleManager::unregisterComponent (juce::Component& component)
    {
        // The entry is emptied rather than erased, which keeps the other entries where they are
        // and leaves a slot to reuse.
        for (auto& entry : registrations)
            if (entry.component.get() == &component)
                entry = {};

        if (hovered.get() == &component)
        {
            hideBubble();
            hovered = nullptr;
        }
    }

    // An entry whose provider is an empty function does not count as registered; findRegistration
    // and compose skip it too.
    bool HoverBubbleManager::isRegistered (juce::Component& component) const
    {
        return std::any_of (registrations.begin(), registrations.end(),
                            [&component] (const Registration& r) { return r.component.get() == &component && r.provider != nullptr; });
    }

    // Skips the rest time by calling refresh directly. The result is false when the switch is off,
    // a menu is open, the component is not showing or its help is empty.
    bool HoverBubbleManager::showFor (juce::Component& component)
    {
        hovered = &component;
        lastMoveComponent = &component;
        hoverStartMs = hoverNowMs();
        refresh();
        return showing;
    }

    //==============================================================================
    const HoverBubbleManager::Registration* HoverBubbleManager::findRegistration (juce::Component* component) const
    {
        for (auto* level = component; level != nullptr; level = level->getParentComponent())
            for (const auto& entry : registrations)
                if (entry.component.get() == level && entry.provider != nullptr)
                    return &entry;

        // Inside a toolbar item the mouse may be over the item itself while the registered control
        // is its child, which the upward walk cannot find. The first entry in list order that lies
        // in the item is used.
        if (auto* item = hoverToolbarItemAbove (component))
            for (const auto& entry : registrations)
                if (auto* registered = entry.component.get(); registered != nullptr && entry.provider != nullptr
                                                              && item->isParentOf (registered))
                    return &entry;
        return nullptr;
    }

    juce::Component* HoverBubbleManager::findTooltipClientFor (juce::Component* component) const
    {
        // The global listener also reports components of other windows, so a tooltip counts only
        // at or inside the owner.
        for (auto* level = component; level != nullptr; level = level->getParentComponent())
            if (hoverTooltipOf (level).isNotEmpty() && hoverIsAtOrInside (level, owner))
                return level;

        if (auto* item = hoverToolbarItemAbove (component))
            return hoverTooltipClientBelow (*item, owner);
        return nullptr;
    }

    // Climbs from the component to the owner and returns the first long form found, looking at
    // each level's own text before that of its children.
    juce::String HoverBubbleManager::longFormAt (juce::Component* component, juce::Point<int> point) const
    {
        for (auto* level = component; level != nullptr; level = level->getParentComponent())
        {
            if (const auto own = hoverLongFormOf (*level); own.isNotEmpty())
                return own;

            // A child that takes no clicks, such as a passive label, does not become the event
            // component, so it is found by its bounds, which use the same coordinates as the
            // point.
            for (auto* child : level->getChildren())
                if (child->isVisible() && ! hoverTakesClicks (*child) && child->getBounds().contains (point))
                    if (const auto childText = hoverLongFormOf (*child); childText.isNotEmpty())
                        return childText;

            if (level == &owner)
                break;
            // For a level at (10, 20) in its parent, the point (5, 5) becomes (15, 25).
            point = level->getPosition() + point;   // into the parent's coordinates
        }
        return {};
    }

    // The order sets the priority: a registration beats a tooltip, and a tooltip beats a long
    // form. For a long form the component itself is returned, even if the text came from a parent
    // or child, since compose repeats the search from the pointer.
    juce::Component* HoverBubbleManager::helpedComponentFor (juce::Component* component, juce::Point<int> point) const
    {
        if (component == nullptr)
            return nullptr;
        if (const auto* registration = findRegistration (component))
            return registration->component.get();
        if (auto* client = findTooltipClientFor (component))
            return client;
        if (longFormAt (component, point).isNotEmpty())
            return component;
        return nullptr;
    }

    // Works with two components: the helped one supplies the provider's Info or the tooltip, while
    // the pointer, the one under the mouse, supplies hold lines, gestures and the long form. Each
    // point is in the coordinates of its own component.
    HoverBubbleManager::BubbleText HoverBubbleManager::compose (juce::Component& component, juce::Point<int> point,
                                                                juce::Component& pointer, juce::Point<int> pointerPoint,
                                                                juce::Rectangle<int>* areaOut) const
    {
        namespace props = selkor::componentProperties;

        Info info;
        const auto registration = std::find_if (registrations.begin(), registrations.end(), [&component] (const Registration& entry)
                                                { return entry.component.get() == &component && entry.provider != nullptr; });
        // The provider runs from inside registrations, so it must not register components: a
        // growing list would move the function while it executes.
        if (registration != registrations.end())
            info = registration->provider (point);
        else
            info.title = hoverTooltipOf (&component);
        if (areaOut != nullptr)
            *areaOut = info.area;

        if (const auto* holder = hoverFirstWith (&pointer, owner, props::selkorHolds))
        {
            // Severities match lines by index, so they are brought to the line count before the
            // hold lines are appended. With three lines and severities {2}, the resize gives {2,
            // 0, 0}, and the digits "21" then make {2, 0, 0, 2, 1}.
            info.severities.resize (info.lines.size());
            info.lines.addArray (hoverLinesOf (hoverTextProperty (*holder, props::selkorHolds)));
            // Characters that are not digits are clamped into 0 to 9: a space gives -16 and
            // becomes 0, a letter becomes 9.
            for (const auto digit : hoverTextProperty (*holder, props::selkorHoldsSeverity))
                info.severities.add (juce::jlimit (0, 9, (int) (digit - '0')));
        }
        if (const auto* holder = hoverFirstWith (&pointer, owner, props::selkorGestures))
            info.gestures.addArray (hoverLinesOf (hoverTextProperty (*holder, props::selkorGestures)));

        const auto longForm = longFormAt (&pointer, pointerPoint);

        BubbleText text;
        // Blank lines are dropped first, so "Gain", an empty line and "Output level" give the
        // title "Gain" and one detail line.
        auto titleLines = hoverLinesOf (info.title);
        titleLines.removeEmptyStrings (true);
        if (! titleLines.isEmpty())
        {
            text.title = titleLines[0];
            titleLines.remove (0);
            text.details = titleLines;
        }
        text.lines = info.lines;
        text.severities = info.severities;
        text.gestures = info.gestures;

        const auto trimmedLongForm = longForm.trim();
        // The long form is left out when the title text contains it, or when a title, detail or
        // detail line equals it apart from case and outer spaces. "Cutoff frequency" is added
        // below the title "Cutoff", but not below a line "cutoff frequency".
        if (trimmedLongForm.isNotEmpty() && ! info.title.contains (longForm))
        {
            const auto repeats = [&trimmedLongForm] (const juce::String& other)
                                 { return other.trim().equalsIgnoreCase (trimmedLongForm); };
            const bool alreadyThere = repeats (text.title)
                                      || std::any_of (text.details.begin(), text.details.end(), repeats)
                                      || std::any_of (text.lines.begin(), text.lines.end(), repeats);
            if (! alreadyThere)
                text.lines.add (longForm);
        }
        return text;
    }

    // Composes the help without touching hovered or the bubble, so asking for a text does not
    // change what is shown.
    HoverBubbleManager::BubbleText HoverBubbleManager::describe (juce::Component& component, juce::Point<int> point)
    {
        auto* helped = helpedComponentFor (&component, point);
        if (helped == nullptr)
            return {};
        const auto helpedPoint = helped->getLocalPoint (&component, point);
        return compose (*helped, helpedPoint, component, point);
    }

    juce::String HoverBubbleManager::describeText (juce::Component& component, juce::Point<int> point)
    {
        return describe (component, point).joined();
    }

    //==============================================================================
    void HoverBubbleManager::mouseMove (const juce::MouseEvent& event)
    {
        // Runs before the hover logic because it must see moves in other windows, where the menu
        // rows are.
        trackMenuRow (event);

        auto* eventComponent = event.eventComponent;
        const auto candidate = helpedComponentFor (eventComponent, event.getPosition());

        const bool moveComponentChanged = eventComponent != lastMoveComponent.get();
        lastMoveComponent = eventComponent;
        // Moving between two children of one helped component leaves hovered unchanged, but the
        // hints and the long form depend on the child, so the bubble is recomposed at once.
        if (moveComponentChanged && showing && candidate != nullptr && candidate == hovered.get())
            refresh();

        // Returning here keeps hoverStartMs, so small moves on the same component do not restart
        // the rest time.
        if (candidate == hovered.get())
            return;

        hovered = candidate;
        hoverStartMs = hoverNowMs();
        // While a bubble is showing, moving to another helped component switches it without a new
        // wait. Once it has been hidden, the next component must rest the full time.
        if (showing)
        {
            if (candidate != nullptr)
                refresh();
            else
                hideBubble();
        }
    }

    void HoverBubbleManager::mouseExit (const juce::MouseEvent& event)
    {
        if (event.eventComponent != nullptr && event.eventComponent == hovered.get())
        {
            hovered = nullptr;
            hideBubble();
        }
    }

    void HoverBubbleManager::mouseDown (const juce::MouseEvent& event)
    {
        if (! event.mods.isRightButtonDown())
            clearTransients();

        // A component registered with showOnPress gets its bubble on the press itself. Drags are
        // not handled here, so hovered stays put and the timer keeps the values live.
        const auto* registration = findRegistration (event.eventComponent);
        if (registration != nullptr && registration->showOnPress)
        {
            hovered = registration->component;
            lastMoveComponent = event.eventComponent;
            refresh();
            return;
        }
        // Other presses close the bubble and forget the component; the next mouse move onto it
        // starts a new rest time.
        hideBubble();
        hovered = nullptr;
    }

    void HoverBubbleManager::timerCallback()
    {
        tickMenuRow();
        tickTransients();

        if (hovered.get() != nullptr)
        {
            // Only the first appearance waits. The unsigned difference survives a wrap: from
            // 4294967200 to 304 it is 400, so the bubble may show.
            if (! showing && hoverNowMs() - hoverStartMs < (juce::uint32) hoverRestMs)
                return;
            refresh();
        }
        else
        {
            hideBubble();
        }
    }

    //==============================================================================
    void HoverBubbleManager::menuOpens()
    {
        // Clearing hovered as well keeps the timer from refreshing the old component; a later
        // mouse move has to choose one again.
        hideBubble();
        hovered = nullptr;
    }

    // The single place that shows the hover bubble. It is safe to call repeatedly: whenever a
    // condition fails or the content is empty, the bubble is hidden instead.
    void HoverBubbleManager::refresh()
    {
        auto* target = hovered.get();
        if (! areBubblesEnabled() || selkor::menu::isMenuOpen() || target == nullptr || ! target->isShowing())
        {
            hideBubble();
            return;
        }

        // The last component is used only if it is related to the target, as part of it or as a
        // parent such as a toolbar item. Otherwise its hints would belong to something else.
        auto* pointer = lastMoveComponent.get();
        if (pointer == nullptr || ! (hoverIsAtOrInside (pointer, *target) || pointer->isParentOf (target)))
            pointer = target;

        // The current mouse position is read because the timer calls this without an event.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
        juce::Rectangle<int> area;
        const auto content = compose (*target, target->getLocalPoint (nullptr, mouse), *pointer,
                                      pointer->getLocalPoint (nullptr, mouse), &area);
        if (content.isEmpty())
        {
            hideBubble();
            return;
        }
        if (area.isEmpty())
            area = target->getLocalBounds();

        // The content must be set before placing, since the placement measures the text.
        bubble.setContent (content);
        placeBubble (bubble, owner.getLocalArea (target, area));
        if (! showing)
        {
            bubble.setVisible (true);
            bubble.toFront (false);
            showing = true;
        }
    }

    void HoverBubbleManager::hideBubble()
    {
        if (showing)
            bubble.setVisible (false);
        showing = false;
    }

    void HoverBubbleManager::placeBubble (Bubble& target, juce::Rectangle<int> targetInOwner)
    {
        // The order matters: the width limit changes the line breaks, those change the measured
        // size, and the bounds follow from that size. A 300 px wide owner gives a limit of 258.
        target.setWidthLimit (widthLimitFor (owner.getWidth()));
        const auto placement = placementFor (target.measuredContentSize(), targetInOwner, owner.getWidth(), owner.getHeight());
        target.setBounds (placement.bounds);
        target.setPlacement (placement.content, placement.tip);
    }

    //==============================================================================
    const HoverBubbleManager::Bubble* HoverBubbleManager::transientBubbleFor (juce::Component& component) const
    {
        for (const auto& entry : transients)
            if (entry.component.get() == &component)
                return entry.bubble.get();
        return nullptr;
    }

    void HoverBubbleManager::showTransient (juce::Component& component, const juce::String& text, int durationMs, int placement)
    {
        const auto expiry = durationMs > 0 ? hoverNowMs() + (juce::uint32) durationMs : 0u;

        // A component has at most one short-lived bubble: a repeated call changes its text,
        // restarts its time and moves it.
        for (auto& entry : transients)
            if (entry.component.get() == &component)
            {
                entry.bubble->setAllowedPlacement (placement);
                entry.bubble->setText (text);
                entry.expiryMs = expiry;
                placeTransient (entry);
                return;
            }

        Transient entry { std::make_unique<Bubble> (juce::Font (13.5f), 280.0f, selkor::palette::outline), &component, expiry };
        entry.bubble->setAllowedPlacement (placement);
        owner.addChildComponent (*entry.bubble);
        entry.bubble->setText (text);
        placeTransient (entry);
        // The move transfers the pointer, not the bubble, so the owner's child stays at the same
        // address.
        transients.push_back (std::move (entry));
    }

    void HoverBubbleManager::clearTransients()
    {
        // Destroying a bubble also removes it from the owner, as the JUCE component destructor
        // does.
        transients.clear();
    }

    void HoverBubbleManager::placeTransient (Transient& entry)
    {
        auto* component = entry.component.get();
        // The entry is kept while its component is hidden, so the bubble returns if the component
        // shows again before the expiry.
        if (component == nullptr || ! component->isShowing())
        {
            entry.bubble->setVisible (false);
            return;
        }
        placeBubble (*entry.bubble, owner.getLocalArea (component, component->getLocalBounds()));
        entry.bubble->setVisible (true);
        entry.bubble->toFront (false);
    }

    void HoverBubbleManager::tickTransients()
    {
        const auto now = hoverNowMs();
        transients.erase (std::remove_if (transients.begin(), transients.end(), [now] (const Transient& entry)
                          {
                              // The signed difference handles a wrapped counter: with now
                              // 4294967290 and expiry 50 it is -56, so the bubble stays, where a
                              // plain comparison would drop it at once.
                              const bool expired = entry.expiryMs != 0 && (juce::int32) (now - entry.expiryMs) >= 0;
                              return entry.component.get() == nullptr || expired;
                          }),
                          transients.end());
        // Placing the rest on each tick lets a bubble follow a component that moves.
        for (auto& entry : transients)
            placeTransient (entry);
    }

    //==============================================================================
    HoverBubbleManager* hoverBubblesOf (SelkorEditor& editor)
    {
        return &editor.hoverBubbleManager();
    }
}
