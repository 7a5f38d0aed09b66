#pragma once

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Export/MidiClip.h"

#include <vector>

class SelkorEngine;

/** What a clip render is asked for. */
struct ClipRenderOptions
{
    std::int32_t bars = 0;            // 0 or less: each part's natural length
    bool includeMelodic = true;
    bool includeRhythm = true;
    bool includeChord = true;
    bool combineMelodic = false;      // one clip for both melodic devices
    bool combineRhythm = false;       // one clip for every rhythm voice
    std::int32_t transpose = 0;       // semitones for melodic and chord notes, never rhythm
    std::int32_t maxSteps = 16384;    // used clamped to 1..16384
    std::int32_t maxBars = 4096;      // natural lengths only; 0 or less: none
};

/** A clip render's clips (chord, then melodic, then rhythm) with the tempo and meter they were
    made under, the file names' prefix, and sentences on what gave no clip or was cut. */
struct ClipRenderResult
{
    std::vector<MidiClip> clips;
    double bpm = 120.0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
    juce::String baseName;
    juce::StringArray notes;
    juce::StringArray shortened;      // one entry per clip family the cap made shorter
};

/** What the melodic planning stage hands the melodic clip stage. */
struct MelodicRenderPlan
{
    double stepBeats = 0.25;
    double naturalBars = 0.0;         // above 0 only when the natural length was over the cap
    bool hasSteps = false;
    double lengthBeats = 0.0;         // 0: from the step count
    std::int32_t askedSteps = 0;      // the steps a fixed length asks; 0 for natural length
    RenderedMelodicLine line;
};

/** The largest step cap there is; a clip never holds more steps. */
constexpr int clipRenderStepLimit = 16384;

/** Step length in beats of a speed factor in steps per sixteenth note; 0.25 for 0 or less. */
double stepBeatsForSpeed (double speedFactor) noexcept;
double stepsPerBar (double speedFactor, int numerator, int denominator) noexcept;

/** The steps a natural-length clip may hold: maxSteps, and maxBars of stepsPerBar when set. */
int effectiveStepCap (const ClipRenderOptions& options, double stepsPerBar) noexcept;

/** "1 bar", "3 bars", "2.5 bars". */
juce::String formatBars (double bars);

std::vector<juce::MidiMessageSequence> newStepSequences (int count);

// The stages of a clip render. Message thread, never the audio thread; each reads the engine
// through the calling thread's render context (its pinned snapshot) and changes nothing the
// engine plays.

/** Plans the melodic render into plan and request; false when the melodic sequencer is muted,
    when no render should run. */
bool planMelodicRender (SelkorEngine& engine, const ClipRenderOptions& options, const ClipRenderResult& result,
                        MelodicRenderPlan& plan, MelodicRenderRequest& request);

void renderMelodicClips (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result,
                         const MelodicRenderPlan& plan);
void renderRhythmClips (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result);
void renderChordClip (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result);

/** Puts every "chord" clip first, keeping the order of the rest. */
void moveChordClipsFirst (ClipRenderResult& result);

/** Appends to each sequence i, at i x 24 ticks, the automation lanes following clock (16 +
    voice for rhythm voices 0..15, 32 for the chord part) at step i, from a fresh controller
    memory: the first step states every value, later steps only changes. */
void addAutomationToSteps (SelkorEngine& engine, int clock, std::vector<juce::MidiMessageSequence>& steps);
