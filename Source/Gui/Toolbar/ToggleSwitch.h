#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Gui
{
    /** A two-state chip of the toolbar: a pill-shaped track with a sliding knob, optionally
        under an icon. It holds no state of its own: it asks isOn and noteText four times a second
        (and on every click), slides the knob over when the answer changes, refuses clicks while a
        note explains why it is unavailable, and offers an On/Off menu on right-click. What it
        switches is wired through the callbacks. Message thread only. */
    class ToggleSwitch : public juce::ToolbarItemComponent,
                         private juce::Timer
    {
    public:
        /** Named by the title in lower case, with the title as its accessible title; the icon,
            when given, is owned. Off, knob at 0, polling every 250 ms. */
        ToggleSwitch (int itemId, const juce::String& title, std::unique_ptr<juce::Drawable> icon = {});
        ~ToggleSwitch() override;

        /** The state to show; off when unset. */
        std::function<bool()> isOn;
        /** A non-empty note makes the switch unavailable and says why; none when unset. */
        std::function<juce::String()> noteText;
        /** Flips the state. */
        std::function<void()> onToggle;
        /** When set, a right-click calls it in place of the On/Off menu. */
        std::function<void (const juce::MouseEvent&)> onContextMenu;

        /** The tooltip's body under the title. */
        void setDescription (const juce::String& newDescription);

        /** Reads isOn and noteText again; on a change updates the tooltip, the hold lines ("on"
            or "off", then the note) and the picture; starts the knob's slide when it is not
            where the state puts it. */
        void refresh();

        /** "On" and "Off" as radio rows (disabled while a note is set, which then follows as a
            note row); choosing the other state toggles. */
        void showOnOffMenu();

        bool shownOn() const noexcept                  { return on; }
        const juce::String& shownNote() const noexcept { return note; }
        /** 0 off to 1 on, sliding. */
        float knobPosition() const noexcept            { return knob; }
        /** The timer's interval: 250 while resting, 16 while the knob slides. */
        int pollIntervalMs() const noexcept            { return getTimerInterval(); }

        /** Track and icon area, in the content area's coordinates. */
        juce::Rectangle<int> trackArea() const noexcept { return track; }
        juce::Rectangle<int> iconArea() const noexcept  { return iconBox; }

        /** Where the "on" or "off" word is drawn beside the knob; empty when it does not fit
            (or the switch has an icon). */
        juce::Rectangle<float> wordArea() const;

        void mouseDown (const juce::MouseEvent& event) override;
        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

        /** One poll: refresh, then the knob a step of 0.34 towards its target; back to the
            250 ms poll once it is there. */
        void timerCallback() override;

    private:
        void updateTooltip();
        /** The icon, track, knob and word in the content area's pixels. */
        void drawSwitch (juce::Graphics&, bool isMouseOver);
        float knobTarget() const noexcept { return on ? 1.0f : 0.0f; }
        juce::Font wordFont() const;
        float knobCentreX() const;

        juce::String title, description;
        std::unique_ptr<juce::Drawable> icon;
        bool on = false;
        float knob = 0.0f;
        juce::String note;
        juce::Rectangle<int> track, iconBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
    };
}
