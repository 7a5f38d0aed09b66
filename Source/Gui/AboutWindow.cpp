/*
 * Gives the content its fixed size and keeps the engine reference.
 */
#include "Gui/AboutWindow.h"

AboutWindowComponent::AboutWindowComponent (SelkorEngine& engineToDescribe) : engine (engineToDescribe)
{
    juce::ignoreUnused (engine);
    setSize (width, height);
}
