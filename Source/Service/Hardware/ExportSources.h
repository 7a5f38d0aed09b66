#pragma once

#include "Service/Hardware/PatternExporter.h"
#include "Service/Hardware/RenderedVoice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

class SelkorEngine;

namespace Service::Hardware
{
    /** The rhythm voices of the "rhythm" tree that fire in the first steps steps, in display
        order. Hidden voices and voices without a note are left out, muted ones unless
        includeMuted; empty for an invalid tree, no steps, a muted rhythm part or an empty
        pattern. The calling thread's mute overlay is off meanwhile. Message thread. */
    std::vector<RenderedVoice> renderVoices (SelkorEngine& engine, const juce::ValueTree& rhythm, int steps,
                                             bool includeMuted);

    /** Where each source goes when the user set nothing: named voices on the device tracks of
        their name, the melodic lines on the device's melodic tracks (as wide as their spread),
        the other voices on what is left. On the freeze profile the lines go to rhythm voices,
        AUX voices first, from the top down. Empty without a profile or tracks. Message thread. */
    TrackMap defaultTrackMap (SelkorEngine& engine, const PatternExporter::ExportOptions& options);

    /** The device tracks an export with these options writes, ascending, each once. */
    std::vector<int> deviceTracksInUse (SelkorEngine& engine, const PatternExporter::ExportOptions& options);

    /** The sources an export can send, as (track map key, label): the melodic lines that play,
        then the chord part (freeze profile) or the rhythm voices that fire. */
    std::vector<std::pair<juce::String, juce::String>> exportSources (SelkorEngine& engine,
                                                                      const PatternExporter::ExportOptions& options);

    /** The spread code of code's family that covers width channels; -1 when code already does,
        0 (no spread) for a width of 1 or less. */
    int distributionCodeForWidth (int code, int width) noexcept;

    /** The track map's value of key, absent when it has none. */
    int trackMapValue (const TrackMap& map, const juce::String& key, int absent);
}
