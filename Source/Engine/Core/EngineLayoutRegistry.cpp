/*
 * Checks at run time that separately compiled units agree on one engine layout. Calls to
 * registerEngineLayout go to the process-wide registry, where the first layout becomes the
 * reference for all later ones. The other free functions query or silence that same registry. Its
 * state is read and changed under one lock, and a mismatch is logged without stopping the program.
 */
#include "Engine/Core/EngineLayoutRegistry.h"

namespace selkor
{
void EngineLayoutRegistry::registerLayout (const char* headerPath, const EngineLayout& layout)
{
    // A null path is replaced before a String is built from it, so a report still has a name to
    // show.
    const juce::String path (headerPath != nullptr ? headerPath : "?");
    const juce::ScopedLock scope (lock);

    if (! seen)
    {
        seen = true;
        firstLayout = layout;
        firstHeaderPath = path;
        registrationCount = 1;
        return;
    }

    // A match is not counted, and the comparison is with the first layout, not the previous one:
    // layouts A, A, B, A leave the count at 2.
    if (layout == firstLayout)
        return;

    ++registrationCount;

    // The count has already gone up, so silencing hides the log lines but not the mismatch itself.
    if (silenced)
        return;

    juce::Logger::writeToLog ("SELKOR LAYOUT MISMATCH - this binary contains two different SelkorEngine layouts, "
                              "which means some objects were compiled against a different version of Selkor. "
                              "It will read garbage through member offsets. Rebuild clean.");
    // Still under the lock, so two threads reporting through this registry cannot mix their lines.
    juce::Logger::writeToLog (describe (firstHeaderPath, firstLayout));
    juce::Logger::writeToLog (describe (path, layout));
}

int EngineLayoutRegistry::getRegistrationCount() const
{
    const juce::ScopedLock scope (lock);
    return registrationCount;
}

EngineLayout EngineLayoutRegistry::getFirstLayout() const
{
    const juce::ScopedLock scope (lock);
    return firstLayout;
}

void EngineLayoutRegistry::setSilenced (bool shouldBeSilenced)
{
    const juce::ScopedLock scope (lock);
    silenced = shouldBeSilenced;
}

EngineLayoutRegistry& EngineLayoutRegistry::getInstance()
{
    // Units register during static initialisation, in an order nobody controls, so the
    // registry must exist before the first of them asks.
    static EngineLayoutRegistry registry;
    return registry;
}

juce::String EngineLayoutRegistry::describe (const juce::String& headerPath, const EngineLayout& layout)
{
    return "  " + headerPath + ": size " + juce::String (layout.engineSize)
         + ", apvts +" + juce::String (layout.parameterStateOffset)
         + ", variants +" + juce::String (layout.variantManagerOffset);
}

void registerEngineLayout (const char* headerPath, const EngineLayout& layout)
{
    EngineLayoutRegistry::getInstance().registerLayout (headerPath, layout);
}
}

namespace selkor
{
int engineLayoutRegistrationCount()
{
    return EngineLayoutRegistry::getInstance().getRegistrationCount();
}

EngineLayout firstEngineLayout()
{
    return EngineLayoutRegistry::getInstance().getFirstLayout();
}

void silenceEngineLayoutMismatch (bool shouldBeSilenced)
{
    EngineLayoutRegistry::getInstance().setSilenced (shouldBeSilenced);
}
}
