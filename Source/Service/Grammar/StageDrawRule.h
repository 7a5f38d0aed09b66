#pragma once

#include <juce_core/juce_core.h>

/** Which rule a pipeline stage draws with. Bias targets and document checks may name a stage
    instead of a rule; the numbers they move live in the stage's drawing rule. The one shared
    walk over entry -> rules -> stages. Pure readers; any thread. */
namespace Service
{
    /** The drawing rule of the first stage with that id in the pipelines of entry.rhythm,
        entry.bass, entry.lead and entry.chord, in that order; a matching stage without a
        drawing rule does not end the search. Empty when none. */
    juce::String stageDrawRule (const juce::var& style, const juce::String& stageId);

    /** The stage's "draw" when it is non-empty text; else the first id of its "rules" array
        that names a rule of kind "choice", "positions" or "pattern" in the rules object;
        else empty. */
    juce::String drawRuleOfStage (const juce::var& rules, const juce::var& stage);
}
