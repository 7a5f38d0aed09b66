#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** What a window that can explain its components offers: whether a component can be
        explained at a screen point, and the explanation itself. Components inside the window
        find it by walking their parent chain. Message thread. */
    class TutorialHost
    {
    public:
        virtual ~TutorialHost() = default;
        virtual bool canExplain (juce::Component& component, juce::Point<int> screenPoint) = 0;
        virtual void explain (juce::Component& component, juce::Point<int> screenPoint) = 0;
    };

    /** The component itself or its nearest ancestor that is a TutorialHost; none when the chain
        ends without one. */
    TutorialHost* findTutorialHost (juce::Component& component);

    /** The id of the "Explain this" row. */
    constexpr int explainItemId = (int) 0xFFF00000;

    /** Ends a context menu with "Explain this" when the component's tutorial host can explain
        it at that screen point: a separator when the menu holds rows, then the row (id
        0xFFF00000) whose action, while the component exists, asks its host to explain it. True
        when it added the row. Message thread. */
    bool addTutorialItem (juce::PopupMenu& menu, juce::Component& component, juce::Point<int> screenPoint);

    /** addTutorialItem for the topmost component the desktop finds at the screen point; false
        when there is none. */
    bool addTutorialItemAt (juce::PopupMenu& menu, juce::Point<int> screenPoint);

    /** The popup-menu show hook: adds "Explain this" for the options' target component (or the
        component under the mouse) unless the menu's top level already holds a row with that id
        or the text "Tutorial" or "Explain this". */
    void explainMenuHook (juce::PopupMenu& menu, const juce::PopupMenu::Options& options);
}
