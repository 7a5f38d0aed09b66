#include "Gui/HoverBubbleManager.h"

#include "SelkorEditor.h"

namespace Gui
{
    namespace
    {
        std::atomic<bool> hoverBubbleManagerSwitch { true };
    }

    HoverBubbleManager::HoverBubbleManager (juce::Component& ownerToUse) : owner (ownerToUse) {}

    void HoverBubbleManager::registerComponent (juce::Component& component, Provider provider, bool)
    {
        providers[&component] = { juce::Component::SafePointer<juce::Component> (&component), std::move (provider) };
    }

    bool HoverBubbleManager::isRegistered (juce::Component& component) const
    {
        const auto found = providers.find (&component);
        return found != providers.end() && found->second.first != nullptr;
    }

    void HoverBubbleManager::registerValue (juce::Component& component, ValueProvider provider)
    {
        valueProviders[&component] = { juce::Component::SafePointer<juce::Component> (&component), std::move (provider) };
    }

    bool HoverBubbleManager::hasValueProvider (juce::Component& component) const
    {
        const auto found = valueProviders.find (&component);
        return found != valueProviders.end() && found->second.first != nullptr;
    }

    juce::StringArray HoverBubbleManager::valueLinesOf (juce::Component& component) const
    {
        const auto found = valueProviders.find (&component);

        if (found == valueProviders.end() || found->second.first == nullptr || ! found->second.second)
            return {};

        return found->second.second();
    }

    void HoverBubbleManager::setBubblesEnabled (bool enabled) noexcept  { hoverBubbleManagerSwitch.store (enabled); }
    bool HoverBubbleManager::areBubblesEnabled() noexcept               { return hoverBubbleManagerSwitch.load(); }

    HoverBubbleManager* hoverBubblesOf (SelkorEditor& editor)
    {
        return &editor.hoverBubbleManager();
    }
}
