#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Gui
{
    /** A dialog shown inside the editor instead of in a window of its own: a dark veil over the
        whole parent with the content centred on it at its given size, framed by a thin white
        line. It is the framework's modal component while it shows, so the rest of the editor
        does not react until it is dismissed; it owns the content and deletes it with itself.
        Escape, a press on the veil with any button but the right one, and the content's own
        buttons (through dismissEnclosingModal) dismiss it. It follows its parent's size.
        Message thread only. */
    class InScreenModal : public juce::Component,
                          private juce::ComponentListener
    {
    public:
        InScreenModal (std::unique_ptr<juce::Component> content, int contentWidth, int contentHeight);
        ~InScreenModal() override;

        /** Leaves the modal state with result 0 when this is the foremost modal component (the
            framework's modal manager then deletes it); otherwise only hides it. */
        void dismiss();

        juce::Component* getContent() const noexcept { return content.get(); }

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& event) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void parentHierarchyChanged() override;

    private:
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
        void watchParent (juce::Component* parent);

        std::unique_ptr<juce::Component> content;
        int contentWidth = 0;
        int contentHeight = 0;
        juce::Component::SafePointer<juce::Component> watchedParent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InScreenModal)
    };
}

/** Shows the content inside the parent over a dark veil, centred at the given size: the modal
    covers the parent, comes to the front with the keyboard focus and enters the framework's
    modal state, to be deleted (with the content) when it is dismissed. Returns the modal, which
    the caller does not own. Message thread. */
Gui::InScreenModal* showInScreenModal (juce::Component& parent, std::unique_ptr<juce::Component> content,
                                       int contentWidth, int contentHeight);

/** Dismisses the nearest in-screen modal among the component's ancestors; nothing when there
    is none or the component is null. Dialog contents call it from their own buttons. */
void dismissEnclosingModal (juce::Component* component);
