#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

/** The About window's content, shown inside the editor at its fixed size. Holds the engine it
    describes; shows no pictures or texts. Message thread. */
class AboutWindowComponent : public juce::Component
{
public:
    static constexpr int width = 500;
    static constexpr int height = 300;

    explicit AboutWindowComponent (SelkorEngine& engineToDescribe);

private:
    SelkorEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindowComponent)
};
