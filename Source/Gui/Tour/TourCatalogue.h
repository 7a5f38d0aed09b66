#pragma once

#include "Gui/Tour/TourDemoState.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <functional>

class SelkorEngine;

namespace Gui::Tour
{
    /** The guided tour's top-level steps, numbered 1 to tourStepCount in tour order. */
    constexpr int tourStepCount = 17;

    /** How a step's badge is decided. */
    enum class TourBadge { none, alwaysLive, demoShown, slotKept };

    /** One step's fixed content: title, manual link and badge kind, and its text when fixed
        (none: the text is built each time the step is shown). */
    struct TourStepContent
    {
        const char* title;
        const char* manualAnchor;   // empty: no manual link
        const char* manualTitle;
        TourBadge badge;
        const char* body;
    };

    /** The content of step 1..tourStepCount; a number out of range gives an empty entry. */
    const TourStepContent& tourStepContent (int stepNumber);

    /** What the computed texts report on, read from the engine when a text is built. */
    struct TourTextFacts
    {
        juce::String soundRouting;   // the sound-routing sentence of the melodic part
        int melodicSteps = 0;
        bool transportRunning = false;
        int rhythmHits = 0;
        int chordBlocks = 0;
        juce::String currentSlot { "A01" };
        int shownAutomationLane = -1;
    };

    /** The facts of the engine now. Message thread. */
    TourTextFacts tourTextFactsOf (SelkorEngine&);

    /** The step's text for the facts and its demonstration's state; a fixed text for a step
        that has one. */
    juce::String tourStepText (int stepNumber, const TourTextFacts&, const DemoState&);

    /** The step's badge: "LIVE", "DEMO", or empty for a step without one. */
    juce::String tourStepBadge (int stepNumber, const DemoState&);

    /** A step with its title, manual link, text and badge; a computed text reads the facts and
        the shared state each time the step is shown. Target and show and leave hooks are the
        caller's. */
    TutorialOverlay::Step makeTourStep (int stepNumber, SharedDemoState demo, std::function<TourTextFacts()> facts);
}
