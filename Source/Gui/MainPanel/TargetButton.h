#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

/** The small button that shows and sets the MIDI channel one part sends on: a rhythm voice (or
    the rhythm part as a whole), device A, device B or the chord part. It shows "Ch " and the
    channel, or "None"; a click opens a menu of the sixteen channels, and the choice is one undo
    step "midi-direct-channel". The channel is never cached: every refresh reads the engine.
    Message thread. */
class TargetButton : public juce::TextButton,
                     public juce::ChangeListener,
                     public juce::Timer
{
public:
    enum class Role
    {
        rhythmVoice = 0,   // a voice (index 0 or more) or the rhythm part (index -1)
        deviceA = 1,
        deviceB = 2,
        chord = 3
    };

    static constexpr int followGlobalItemId = 3;
    static constexpr int noneItemId = 256;      // "Channel " n is noneItemId + n

    TargetButton (SelkorEngine& engine, Role role, int index);
    ~TargetButton() override;

    /** The rhythm voice this button routes; the owner calls it when the shown voice changes. */
    void setIndex (int index);
    int getIndex() const noexcept { return index; }
    Role getRole() const noexcept { return role; }

    /** Text, tooltip and long form from the engine's channel now. */
    void refreshLabel();

    /** "Ch " and the effective channel when it is above 0, else "None". */
    static juce::String channelLabel (SelkorEngine& engine, Role role, int index);
    static int effectiveChannel (SelkorEngine& engine, Role role, int index);

    /** The label with every "Ch " n spelled "MIDI channel " n; the highest channels are replaced
        first, so that channel 1 never matches inside channel 16. */
    static juce::String longFormOf (const juce::String& label);

    juce::PopupMenu buildMenu();
    void showBuiltMenu (juce::PopupMenu& menu, selkor::menu::Trigger trigger);

    /** Writes channel 0..16 as one undo step (a voice's 0: it follows the rhythm channel). */
    void applyChannel (int channel);

    /** Whether the route is flagged as not reachable (the outline and triangle are drawn). */
    bool isRouteUnreachable() const noexcept { return warningState == 2; }

    void mouseDown (const juce::MouseEvent&) override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

private:
    /** Where the part's notes were last found to go. Nothing in the program resolves it, so it
        stays unresolved and the button never warns. */
    struct RouteStatus
    {
        bool resolved = false;
        bool direct = false;
        juce::String portName;
        juce::StringArray texts;
    };

    int routeWarningNow();
    void paintRouteWarning (juce::Graphics&);

    int warningState = 0;
    RouteStatus routeStatus;
    std::int64_t routeStatusKey = -1;

    SelkorEngine& engine;
    Role role;
    int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetButton)
};
