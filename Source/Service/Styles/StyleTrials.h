#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

struct GenerationSnapshot;

namespace Service
{
    class StyleLoader;
}

/** Measures what a style does without writing anything: runs the generator of one sequencer
    ("rhythm", "melodic" or "chord") trials times (held to 1..512) with the seeds seedBase,
    seedBase + 1, ... (a seedBase below 1 draws one in [1, 2^30)) over steps steps (1..128), and
    fills result (made an object when it is none) with the statistics of every measure, the
    tallies of the grammar's draws and gate checks, the knob values that applied and, when
    includeRenders is set, up to 16 results written out as text.

    styleId empty takes the snapshot's style of the sequencer; for "chord" it names a chord
    genre row by its style id. An object styleDocument replaces the library's document.
    knobOverrides (each held to 0..100) win over the style's own "macros" of the sequencer,
    which apply only with useStyleKnobs. section "home" runs the home state, an empty one the
    snapshot's section. Errors are written under "error" and end the run.

    Reads only the snapshot and the library (which locks itself); draws on the calling thread's
    own generator. Any thread except the audio thread. Returns result. */
juce::var& runStyleTrials (juce::var& result, const Service::StyleLoader& styles, const GenerationSnapshot& snapshot,
                           const juce::String& sequencer, int trials, int steps, std::int64_t seedBase,
                           const juce::String& styleId, bool includeRenders, const juce::var& styleDocument,
                           const std::map<juce::String, int>& knobOverrides, bool useStyleKnobs,
                           const juce::String& section);
