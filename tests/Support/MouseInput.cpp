/*
 * Simulates the mouse for tests at two levels. The free functions build a juce::MouseEvent and
 * call the component's handlers directly, while DesktopMouse hands raw events to the component's
 * peer and lets the framework work out the target, clicks and drags. DesktopMouse keeps its own
 * event clock and puts the buttons into the global ModifierKeys::currentModifiers, so both must be
 * updated before an event is sent. The time of the last event is shared between drivers through a
 * file-level variable.
 */
#include "Support/MouseInput.h"

#include "Utility/SystemClock.h"

namespace
{
    // The main mouse source remembers its last presses across drivers; a driver that started
    // behind them would make its first press look like a second click.
    std::int64_t desktopMouseLastEventMs = 0;

    juce::Time mouseEventTime() { return juce::Time (selkor::SystemClock::currentTimeMillis()); }

    juce::ModifierKeys withoutButtons (juce::ModifierKeys modifiers) { return modifiers.withoutMouseButtons(); }

    /** A vertical turn of a notched wheel, as the Linux peer reports one. */
    juce::MouseWheelDetails wheelNotches (float deltaY)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }

    /** The screen point of a point of the component, in its peer's coordinates. */
    juce::Point<float> pointInPeer (juce::ComponentPeer& peer, juce::Component& component, juce::Point<float> position)
    {
        // Goes by way of the screen: in a window at (100, 100), the point (30, 60) of a child at
        // (200, 0) is (330, 160) on the screen and (230, 60) in the peer.
        return peer.globalToLocal (component.localPointToGlobal (position));
    }
}

namespace selkor::test
{
namespace mouse
{
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                          int clicks, juce::Point<float> downPosition, bool dragged)
{
    // A down point negative in both coordinates, as the default is, stands for the position
    // itself. One such as (-5, 10) is kept, so drags may start outside an edge.
    const auto down = downPosition.x < 0.0f && downPosition.y < 0.0f ? position : downPosition;
    const auto now = mouseEventTime();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, down, now,
                             clicks, dragged);
}

void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys button)
{
    component.mouseDown (eventAt (component, position, button));
    component.mouseUp (eventAt (component, position, button));
}

void rightClick (juce::Component& component, juce::Point<float> position)
{
    click (component, position, juce::ModifierKeys::rightButtonModifier);
}

void doubleClick (juce::Component& component, juce::Point<float> position)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    click (component, position, left);
    // No framework counts clicks on this path, so the second pair states its count of 2 itself.
    component.mouseDown (eventAt (component, position, left, 2));
    component.mouseUp (eventAt (component, position, left, 2));
    component.mouseDoubleClick (eventAt (component, position, left, 2));
}

void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys button)
{
    component.mouseDown (eventAt (component, from, button));

    // At least one step is taken, which also keeps the division below from dividing by zero. With
    // 2 steps from (0, 0) to (40, 80) the drags land on (20, 40) and (40, 80).
    for (int i = 1; i <= juce::jmax (1, steps); ++i)
    {
        const auto t = (float) i / (float) juce::jmax (1, steps);
        component.mouseDrag (eventAt (component, from + (to - from) * t, button, 1, from, true));
    }

    component.mouseUp (eventAt (component, to, button, 1, from, true));
}

void move (juce::Component& component, juce::Point<float> position)
{
    // Keeps keys such as shift from the global state but drops buttons, since with one held this
    // would be a drag.
    component.mouseMove (eventAt (component, position, withoutButtons (juce::ModifierKeys::currentModifiers)));
}

void wheel (juce::Component& component, juce::Point<float> position, float deltaY)
{
    component.mouseWheelMove (eventAt (component, position, withoutButtons (juce::ModifierKeys::currentModifiers)),
                              wheelNotches (deltaY));
}
}

//==============================================================================
DesktopMouse::DesktopMouse()
    : eventTimeMs (juce::jmax (SystemClock::currentTimeMillis(), desktopMouseLastEventMs))
{
}

// Lets go of buttons still held, by an event where possible, so that the pressed component also
// gets its mouseUp.
DesktopMouse::~DesktopMouse()
{
    // A button left down would make every later event a drag.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        if (lastTarget != nullptr)
        {
            const auto centre = lastTarget->getLocalBounds().getCentre().toFloat();
            release (*lastTarget, centre, juce::ModifierKeys::allMouseButtonModifiers);
        }

        // Still needed after the release above: the target may be deleted or have lost its peer,
        // and then no release was sent and the global flags are unchanged.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    }
}

// Advances the clock by 1 ms within a gesture, or by one more than the time-out before a new
// click. With a time-out of 400 ms, an event at 1000 is followed by a press at 1401.
std::int64_t DesktopMouse::nextEventTime (bool startsNewClick)
{
    // Past the double-click time-out, a press is a first click again.
    eventTimeMs += startsNewClick ? juce::MouseEvent::getDoubleClickTimeout() + 1 : 1;
    // The next driver starts no earlier than this, even when the simulated times have run ahead of
    // the system clock.
    desktopMouseLastEventMs = eventTimeMs;
    return eventTimeMs;
}

// Sends the current modifiers and eventTimeMs as they stand, so callers set both first.
bool DesktopMouse::send (juce::Component& component, juce::Point<float> position)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    // Stored before the event goes out, because a handler may delete the component; the safe
    // pointer then reads null.
    lastTarget = &component;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pointInPeer (*peer, component, position),
                            juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, eventTimeMs);
    return true;
}

bool DesktopMouse::pressAt (juce::Component& component, juce::Point<float> position,
                            juce::ModifierKeys::Flags button, bool startsNewClick)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    // Comes after the peer check, so a refused press leaves neither a button down nor the clock
    // moved.
    nextEventTime (startsNewClick);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (button);
    peer->toFront (true);
    return send (component, position);
}

bool DesktopMouse::press (juce::Component& component, juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    return pressAt (component, position, button, true);
}

bool DesktopMouse::release (juce::Component& component, juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    if (component.getPeer() == nullptr)
        return false;

    nextEventTime (false);
    // The flag goes before the event is sent: the framework recognises a release by the button
    // missing from the modifiers.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (button);
    return send (component, position);
}

bool DesktopMouse::moveTo (juce::Component& component, juce::Point<float> position)
{
    if (component.getPeer() == nullptr)
        return false;

    // The button flags are left alone, and they decide whether the framework sees a move or a
    // drag.
    nextEventTime (false);
    return send (component, position);
}

bool DesktopMouse::click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys::Flags button)
{
    return press (component, position, button) && release (component, position, button);
}

bool DesktopMouse::doubleClick (juce::Component& component, juce::Point<float> position)
{
    // The second press comes 2 ms after the first at the same point, well within the time-out, so
    // the framework counts it as click 2. A step that fails ends the sequence.
    return click (component, position)
        && pressAt (component, position, juce::ModifierKeys::leftButtonModifier, false)
        && release (component, position);
}

bool DesktopMouse::wheel (juce::Component& component, juce::Point<float> position, float deltaY)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    nextEventTime (false);
    // A wheel turn has its own entry point in the peer and bypasses send(), so the target is noted
    // here as well.
    lastTarget = &component;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, pointInPeer (*peer, component, position),
                            eventTimeMs, wheelNotches (deltaY));
    return true;
}
}
