#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace selkor::test
{
    /** Calls a component's own mouse handlers with events of the main mouse source, at points in
        the component's coordinates. Nothing else takes part: no hit testing, no modal blocking,
        no listeners of parents. For a component that is not on the desktop. Message thread. */
    namespace mouse
    {
        /** An event at the point, as the framework builds one for the component. */
        juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position,
                                  juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                  int clicks = 1, juce::Point<float> downPosition = { -1.0f, -1.0f },
                                  bool dragged = false);

        /** mouseDown, then mouseUp (whose event still carries the released button, as the
            framework's does). */
        void click (juce::Component& component, juce::Point<float> position,
                    juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

        /** A click with the right button: the context click. */
        void rightClick (juce::Component& component, juce::Point<float> position);

        /** Two clicks, the second counted as the second click, then mouseDoubleClick. */
        void doubleClick (juce::Component& component, juce::Point<float> position);

        /** mouseDown at from, mouseDrag at steps points up to to, mouseUp at to. */
        void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 4,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier);

        /** mouseMove with no button down. */
        void move (juce::Component& component, juce::Point<float> position);

        /** mouseWheelMove by deltaY (positive is up; one notch of a wheel is 50/256). */
        void wheel (juce::Component& component, juce::Point<float> position, float deltaY);
    }

    /** Feeds mouse events to the peer of a component on the desktop, as the Linux window system
        does with the X server's events: the button flags go into ModifierKeys::currentModifiers,
        then ComponentPeer::handleMouseEvent takes it from there, so hit testing, modal blocking,
        overlays and mouse listeners all take part. Points are in the given component's
        coordinates. Event times advance by themselves, separate clicks far enough apart not to
        count as a double click. Releases what it left pressed when it goes. Message thread. */
    class DesktopMouse
    {
    public:
        DesktopMouse();
        ~DesktopMouse();

        /** False when the component has no peer (nothing was sent). */
        bool press (juce::Component& component, juce::Point<float> position,
                    juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier);
        bool release (juce::Component& component, juce::Point<float> position,
                      juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier);

        /** A move, or a drag while a button is down. */
        bool moveTo (juce::Component& component, juce::Point<float> position);

        bool click (juce::Component& component, juce::Point<float> position,
                    juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier);
        bool doubleClick (juce::Component& component, juce::Point<float> position);

        /** One turn of the wheel by deltaY (positive is up; one notch is 50/256). */
        bool wheel (juce::Component& component, juce::Point<float> position, float deltaY);

    private:
        bool pressAt (juce::Component&, juce::Point<float>, juce::ModifierKeys::Flags, bool startsNewClick);
        bool send (juce::Component&, juce::Point<float>);
        std::int64_t nextEventTime (bool startsNewClick);

        std::int64_t eventTimeMs = 0;
        juce::Component::SafePointer<juce::Component> lastTarget;

        JUCE_DECLARE_NON_COPYABLE (DesktopMouse)
    };
}
