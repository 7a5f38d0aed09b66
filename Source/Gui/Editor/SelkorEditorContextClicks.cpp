/*
 * Turns right clicks in the editor into context menus, or hands them to the component under the
 * pointer. ContextClickCatcher is hit only while the right button is down and picks a route at the
 * press: 0 forwards press and release to the component and then to tutorialClicks, 1 opens the
 * menu itself on release, 2 swallows the click. TutorialContextClicks keeps right-pressed buttons
 * from clicking and opens their menu or opener on release. Both reach openContextMenu, which shows
 * what composeContextMenu gathers. Each release depends on what its press stored: target and route
 * in the catcher, claimedButton in the listener.
 */
#include "SelkorEditor.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorIdentifiers.h"

#include <algorithm>

namespace
{
    constexpr int selkorContextClicksFocusIcon = 19;

    bool selkorContextClicksTourShowsStep (const Gui::TutorialOverlay& tour)
    {
        // A visible overlay without steps does not count, so right clicks keep their menus then.
        return tour.isVisible() && tour.getNumSteps() > 0;
    }

    /** Whether the help of the component's window can explain it at the screen point. */
    bool selkorContextClicksExplainable (juce::Component& component, juce::Point<int> screenPoint)
    {
        // The filled menu is thrown away; only the answer counts. It comes from the same function
        // that later adds the real row.
        juce::PopupMenu scratch;
        return Gui::addTutorialItem (scratch, component, screenPoint);
    }
}

//==============================================================================
SelkorEditor::ContextClickCatcher::ContextClickCatcher (SelkorEditor& owner) : editor (owner)
{
    // Above the window's corner resizer too, which the framework keeps on top.
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, false);
    // The catcher does not take the focus, so a press that lands on it leaves the focus where it
    // was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

// The position is ignored, so the catcher's whole area counts. While askingEditor is set it must
// report a miss, or the lookup in mouseDown would find the catcher instead of the component below
// it.
bool SelkorEditor::ContextClickCatcher::hitTest (int, int)
{
    // Left clicks, moves and wheel turns fall through to the components below, and so does
    // everything while a modal is up.
    return ! askingEditor && juce::ModifierKeys::currentModifiers.isRightButtonDown()
        && juce::Component::getCurrentlyModalComponent() == nullptr;
}

// Walks from the clicked component up to, but not including, stop; the nearest one that decides
// wins, and 0 is the answer when none does. The property is tested before the type, so a slider
// can carry its own route. A stored 5 is clamped to 2.
int SelkorEditor::ContextClickCatcher::routeFor (juce::Component& clicked, const juce::Component* stop)
{
    for (auto* component = &clicked; component != nullptr && component != stop; component = component->getParentComponent())
    {
        const auto& properties = component->getProperties();

        if (properties.contains (selkor::componentProperties::selkorContextRoute))
            return std::clamp ((int) properties[selkor::componentProperties::selkorContextRoute], 0, 2);

        // The framework lets these take a right press as the start of a drag or as a played note,
        // so the press is not forwarded and the menu waits for the release.
        if (dynamic_cast<juce::Slider*> (component) != nullptr || dynamic_cast<juce::ScrollBar*> (component) != nullptr
            || dynamic_cast<juce::MidiKeyboardComponent*> (component) != nullptr)
            return 1;
    }

    return 0;
}

void SelkorEditor::ContextClickCatcher::mouseDown (const juce::MouseEvent& event)
{
    juce::Component* found = nullptr;

    {
        const juce::ScopedValueSetter<bool> asking (askingEditor, true);
        found = editor.getComponentAt (event.getEventRelativeTo (&editor).getPosition());
    }

    // With nothing else under the pointer the editor itself is the target; routeFor then meets its
    // stop at once and gives 0.
    if (found == nullptr || found == this)
        found = &editor;

    target = found;

    if (selkorContextClicksTourShowsStep (editor.tutorial))
    {
        // mouseUp has no branch for route 2, so the release does nothing either.
        route = 2;
        return;
    }

    route = routeFor (*found, &editor);

    if (route != 0)
        return;

    const auto passed = event.getEventRelativeTo (found);
    // The component may delete itself in its own mouseDown, and the passed event refers to it, so
    // it is checked again before the event travels on.
    const juce::Component::SafePointer<juce::Component> safeTarget (found);
    found->mouseDown (passed);

    // Must come after the component's own mouseDown: the listener claims a button only if it is
    // already down, and the forwarded press is what puts it down.
    if (safeTarget != nullptr)
        editor.tutorialClicks.mouseDown (passed);
}

void SelkorEditor::ContextClickCatcher::mouseUp (const juce::MouseEvent& event)
{
    // Takes the target and clears it first, so one press serves one release whatever the handlers
    // below do.
    const juce::Component::SafePointer<juce::Component> clicked (target.getComponent());
    target = nullptr;

    if (clicked == nullptr)
        return;

    if (route == 0)
    {
        // Built before the component handles the release, because converting the position needs it
        // alive.
        const auto passed = event.getEventRelativeTo (clicked.getComponent());
        clicked->mouseUp (passed);

        if (clicked != nullptr)
            editor.tutorialClicks.mouseUp (passed);
    }
    else if (route == 1 && ! event.mouseWasDraggedSinceMouseDown()
             && juce::Component::getCurrentlyModalComponent() == nullptr)
    {
        editor.openContextMenu (*clicked, event.getScreenPosition());
    }
}

//==============================================================================
juce::Component* SelkorEditor::TutorialContextClicks::heardComponent (const juce::MouseEvent& event) const
{
    auto* component = event.eventComponent;

    // The catcher's own events come again, passed on to the component under them.
    if (component == nullptr || component == &editor->contextCatcher || ! event.mods.isRightButtonDown()
        || selkorContextClicksTourShowsStep (editor->tutorial))
        return nullptr;

    return component;
}

void SelkorEditor::TutorialContextClicks::mouseDown (const juce::MouseEvent& event)
{
    // The catcher's own press reaches this listener after the catcher passed it on (and this
    // listener claimed the button): it must not forget that claim.
    if (event.eventComponent == &editor->contextCatcher)
        return;

    // Each press starts without a claim, so one whose release never arrived cannot carry over.
    claimedButton = nullptr;
    auto* button = dynamic_cast<juce::Button*> (heardComponent (event));

    // A framework button takes a right press for a left one: it is down now and would click on
    // the release. Over instead of down, the release clicks nothing.
    if (button == nullptr || ! button->isDown() || button->getTriggeredOnMouseDown())
        return;

    // Claims the button only if the release will have something to offer, an opener or an
    // explanation. An unclaimed button stays down and clicks as the framework has it.
    if (selkor::contextOpenerOf (*button) != nullptr
        || selkorContextClicksExplainable (*button, event.getScreenPosition()))
    {
        button->setState (juce::Button::buttonOver);
        claimedButton = button;
    }
}

void SelkorEditor::TutorialContextClicks::mouseDrag (const juce::MouseEvent& event)
{
    if (event.eventComponent == &editor->contextCatcher)
        return;

    // A drag back over the button puts it down again; keep it from clicking.
    if (auto* button = claimedButton.getComponent(); button != nullptr && button->isDown())
        button->setState (juce::Button::buttonOver);
}

void SelkorEditor::TutorialContextClicks::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent == &editor->contextCatcher)
        return;

    // The claim is read and then dropped before the early returns, so a dragged or ignored release
    // ends it too.
    auto* claimed = claimedButton.getComponent();
    claimedButton = nullptr;
    // The right-button test works on a release as well, since the event's modifiers still hold the
    // button being let go.
    auto* component = heardComponent (event);

    if (component == nullptr || event.mouseWasDraggedSinceMouseDown())
        return;

    // While a modal is up, only the modal itself and components inside it may open a menu.
    if (auto* modal = juce::Component::getCurrentlyModalComponent();
        modal != nullptr && modal != component && ! modal->isParentOf (component))
        return;

    if (auto* button = dynamic_cast<juce::Button*> (component))
    {
        // Without a claim the right press was left to act as a click, so no menu is added to it.
        if (button != claimed)
            return;

        // A button's own opener takes the place of the composed menu.
        if (auto opener = selkor::contextOpenerOf (*button))
        {
            opener();
            return;
        }
    }

    editor->openContextMenu (*component, event.getScreenPosition());
}

//==============================================================================
void SelkorEditor::openContextMenu (juce::Component& component, juce::Point<int> screenPoint)
{
    auto menu = composeContextMenu (component, screenPoint);

    if (menu.getNumItems() == 0)
        return;

    // Every row carries its own action.
    selkor::menu::show (menu, selkor::menuOptionsAt (screenPoint), selkor::menu::Trigger::contextClick, [] (int) {});
}

juce::PopupMenu SelkorEditor::composeContextMenu (juce::Component& component, juce::Point<int> screenPoint)
{
    juce::PopupMenu menu;
    const auto explainable = selkorContextClicksExplainable (component, screenPoint);

    // The nearest ancestor with items of its own supplies the rows, while the tutorial row still
    // concerns the component that was clicked. If nobody supplies rows and there is no
    // explanation, the menu stays empty and openContextMenu shows nothing.
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (auto addItems = selkor::contextItemsOf (*c))
        {
            addItems (menu);

            if (explainable)
                Gui::addTutorialItem (menu, component, screenPoint);

            return menu;
        }
    }

    if (! explainable)
        return menu;

    // The hover bubble's title, else the accessibility title, else the control's own text.
    const auto labelOr = [&] (const juce::String& ownText)
    {
        // A null source component means the point is given in screen coordinates.
        auto label = hoverBubbles.describe (component, component.getLocalPoint (nullptr, screenPoint)).title;

        if (label.isEmpty())
            label = component.getTitle();

        return label.isNotEmpty() ? label : ownText;
    };

    if (auto* button = dynamic_cast<juce::Button*> (&component))
    {
        // The button can be gone by the time the row is chosen, hence the safe pointer.
        selkor::menu::addActionItem (menu, labelOr (button->getButtonText()), 0,
                                     [safe = juce::Component::SafePointer<juce::Button> (button)]
        {
            if (safe != nullptr)
                safe->triggerClick();
        }, true);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&component); box != nullptr && box->isEnabled())
    {
        // A disabled box does not get here, so its menu holds the tutorial row alone.
        selkor::menu::addActionItem (menu, labelOr (box->getName()), 0,
                                     [safe = juce::Component::SafePointer<juce::ComboBox> (box)]
        {
            if (safe != nullptr)
                safe->showPopup();
        }, true);
    }

    Gui::addTutorialItem (menu, component, screenPoint);
    return menu;
}

//==============================================================================
juce::String SelkorEditor::flowFocusItemText (int row, int stage)
{
    static const char* const rowNames[] { "Melodic", "Rhythm", "Chord" };
    // Clamping keeps the index inside the table: row -1 reads as "Melodic" and row 5 as "Chord".
    const juce::String rowName (rowNames[std::clamp (row, 0, 2)]);

    switch (stage)
    {
        case Gui::FlowStrip::style:   return "Open the Generator panel";
        case Gui::FlowStrip::receive: return "Show the keyboard";
        case Gui::FlowStrip::vary:    return "Show the " + rowName + " deviation lanes";
        case Gui::FlowStrip::send:    return "Open the Clips panel";
        case Gui::FlowStrip::name:
        case Gui::FlowStrip::write:
        case Gui::FlowStrip::keep:
        case 7:                       return "Show the " + rowName + " sequencer";
        default:                      return {};
    }
}

void SelkorEditor::addFlowFocusItem (juce::PopupMenu& menu, Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
{
    // The row goes through the strip's onStageClick, so it does the same as clicking that stage.
    // The callback is tested when the row is chosen, because calling an empty one would throw.
    selkor::menu::addActionItem (menu, flowFocusItemText (row, stage), selkorContextClicksFocusIcon,
                                 [safe = juce::Component::SafePointer<SelkorEditor> (this), row, stage]
    {
        if (safe != nullptr && safe->flowStrip.onStageClick != nullptr)
            safe->flowStrip.onStageClick (row, stage);
    }, true);

    menu.addSeparator();
}
