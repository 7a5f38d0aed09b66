/*
 * Remembers a bubble provider for each registered component and holds one on/off switch shared by
 * all managers.
 */
#include "Gui/HoverBubbleManager.h"

namespace Gui
{
    namespace
    {
        std::atomic<bool> hoverBubbleManagerSwitch { true };
    }

    HoverBubbleManager::HoverBubbleManager (juce::Component& ownerToUse) : owner (ownerToUse) {}

    void HoverBubbleManager::registerComponent (juce::Component& component, Provider provider, bool)
    {
        // Registering a component again replaces its earlier entry.
        providers[&component] = { juce::Component::SafePointer<juce::Component> (&component), std::move (provider) };
    }

    bool HoverBubbleManager::isRegistered (juce::Component& component) const
    {
        // An entry can outlast its component; the safe pointer is then null and the component
        // counts as unregistered.
        const auto found = providers.find (&component);
        return found != providers.end() && found->second.first != nullptr;
    }

    void HoverBubbleManager::setBubblesEnabled (bool enabled) noexcept  { hoverBubbleManagerSwitch.store (enabled); }
    bool HoverBubbleManager::areBubblesEnabled() noexcept               { return hoverBubbleManagerSwitch.load(); }
}
