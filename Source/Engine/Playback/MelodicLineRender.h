#pragma once

#include "SelkorEngine.h"

#include <memory>
#include <vector>

/** What an offline render of the melodic line covers and what it keeps. */
struct MelodicRenderRequest
{
    std::int32_t distributionA = -1;   // replaces Melodic A's spread code for the render; -1 keeps the line's own
    std::int32_t distributionB = -1;
    std::int32_t steps = 0;            // 0 or less: no limit
    bool wholePasses = false;          // cut at the last whole pass that fits in steps instead of at steps
    bool muteOverlayOff = false;       // the calling thread's trig-condition overlay is off during each call
    bool withTiming = false;           // events move by the step's swing and micro-timing
    bool withAutomation = false;       // the automation lanes that follow the line are rendered too
    bool perStepEvents = false;        // keep each step's events apart as well
    std::uint8_t reserved = 0;         // carried along, read by nobody
    std::int32_t minSteps = 0;         // above 0: at least this many steps (more passes) and at most this many
};

/** The melodic line as it would sound: note pairs (and controllers when asked) at 24 ticks a step
    from the first rendered step, and per step the lanes that callers fold into devices. */
struct RenderedMelodicLine
{
    juce::MidiMessageSequence events;
    std::vector<bool> lineB;      // lane 1 fires: the step belongs to Melodic B
    std::vector<bool> patternB;   // lane 7 fires: the step plays the second pattern
    std::vector<bool> tie;        // lane 3 fires and the note ties into the next step
    std::vector<bool> ratchet;    // lane 4
    std::vector<bool> accent;     // lane 2
    std::vector<int> micro;       // the step's micro-timing in 1/384 of a step
    int stepOffset = 0;           // the zoomed window's first pattern step
    int patternSteps = 0;         // after the phrase zoom
    int passes = 0;               // whole or begun passes rendered
    int totalSteps = 0;
    std::vector<juce::MidiMessageSequence> stepEvents;   // one per step with perStepEvents, else empty
};

/** One render in progress. It belongs to one thread at a time; the handle owns it. */
struct MelodicRender
{
    MelodicRenderRequest request;
    SelkorEngine::OfflineMelodicRender window { juce::ValueTree ("STATE") };
    std::vector<SelkorEngine::ChordScaleStep> chordScales;   // what the chord part leaves at each step
    juce::MidiMessageSequence accumulator;
    int accumulated = 0;
    int pass = -1;
    int done = 0;
    bool finished = false;
    SelkorEngine::ControllerMemory memory;
    RenderedMelodicLine line;
};

using MelodicRenderHandle = std::unique_ptr<MelodicRender>;

/** Renders with no bound of steps or minSteps stop here: the longest clip there is. */
constexpr int melodicRenderUnboundedSteps = 16384;

/** Starts a render in handle (freeing the one it held) and returns its step count, 0 when there is
    nothing to render. Message thread or a worker, never the audio thread; changes nothing the
    engine plays. */
int beginMelodicRender (MelodicRenderHandle& handle, SelkorEngine& engine, const MelodicRenderRequest& request);

/** Renders the next steps (at most steps; 0 or less: all that remain); true when the render is
    finished, also for an empty handle. */
bool renderMelodicSteps (MelodicRenderHandle& handle, SelkorEngine& engine, int steps);

int renderedStepCount (const MelodicRenderHandle& handle) noexcept;
int melodicRenderTotal (const MelodicRenderHandle& handle) noexcept;

/** The events rendered so far (empty for an empty handle). */
const juce::MidiMessageSequence& melodicRenderEvents (const MelodicRenderHandle& handle) noexcept;

/** A whole render in one call. */
RenderedMelodicLine renderMelodicLineWith (SelkorEngine& engine, const MelodicRenderRequest& request);

/** The same with the distribution overrides and steps given, the overlay off and nothing else. */
RenderedMelodicLine renderMelodicLine (SelkorEngine& engine, int distributionA, int distributionB, int steps);
