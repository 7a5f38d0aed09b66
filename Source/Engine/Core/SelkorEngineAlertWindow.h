#pragma once

#include "SelkorEngine.h"

#include <memory>

/** The program's alert window: the framework's alert window in the program's colours, with its
    own button helpers and a spacer. Opened inside a host component (the editor) it becomes a
    plain child of that component instead of a window of its own, so it has no desktop peer and
    no shadow. Created, shown and destroyed on the message thread; owned by whoever shows it. */
class SelkorEngine::AlertWindow final : public juce::AlertWindow
{
public:
    /** An empty component whose only role is its size. */
    class Spacer final : public juce::Component
    {
    public:
        ~Spacer() override = default;
    };

    AlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                 juce::Component* hostComponent = nullptr);
    ~AlertWindow() override;

    /** Vertical space between the window's parts; a window keeps one spacer, so a second call
        replaces the first. */
    void addSpacer (int heightPixels);

    /** "OK", answering Return with 1. */
    void addOkButton();

    /** Any button, in the program's button colours. */
    void addStyledButton (const juce::String& name, int resultValue, const juce::KeyPress& shortcut);

    juce::Component* getHostComponent() const noexcept { return host; }
    Spacer* getSpacer() const noexcept { return spacer.get(); }

private:
    juce::Component* host = nullptr;   // not owned
    std::unique_ptr<Spacer> spacer;
};

namespace selkor
{
    /** Adds "OK" (1, Return) and "Cancel" (0, Escape) in the program's button colours. */
    void addOkCancelButtons (juce::AlertWindow& window);

    /** Gives the window's button of that name the program's button colours; a name that finds
        no button is ignored. */
    void styleAlertButton (juce::AlertWindow& window, const juce::String& buttonName);
}
