/*
 * Works out how long a rhythm voice takes to repeat and which notes it sends at one step. The
 * cycle length is the least common multiple of the voice's lane cycles, counted in passes of the
 * pattern, and the render length is capped by it. The event list is built in two sweeps: the first
 * gathers values, hit kinds and notes per voice, the second turns the collected hits into timed
 * events. The functions read the calling thread's pinned snapshot when there is one and the live
 * atomics otherwise, so a render stays on one consistent state.
 */
#include "SelkorEngine.h"

#include "Sequencer/RhythmHumanise.h"
#include "Sequencer/RhythmStepCache.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Playback/RhythmPlayback.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace
{
    // Upper limit in passes. One lane of 16 pages with 16 repeats already reaches it (16 x 16 =
    // 256), and lanes without common factors would go far beyond.
    constexpr int voiceCyclesMaxCycle = 256;
    // Room for a main hit and a second hit from each voice; collectStepHits gets this as the
    // capacity of its output array.
    constexpr int voiceCyclesMaxHits = 2 * SelkorEngine::numRhythmVoices;

    bool voiceCyclesIsVoice (int voice) noexcept { return voice >= 0 && voice < SelkorEngine::numRhythmVoices; }

    /** The passes one lane takes to come round: iterations x repeats, 1 for a single page. */
    std::int64_t voiceCyclesLanePasses (int iterations, int repeats) noexcept
    {
        // With one page the repeats change nothing, so they are ignored: 1 x 4 gives 1, while 4
        // pages x 2 repeats gives 8. Zero or negative settings count as 1, which keeps the result
        // usable in a least common multiple.
        const auto pages = std::clamp (iterations, 1, 16);
        return pages == 1 ? 1 : (std::int64_t) pages * std::clamp (repeats, 1, 16);
    }

    /** The rhythm length the calling thread sees: its render context's, else the published one. */
    int voiceCyclesRhythmLength (const SelkorEngine& engine, const EngineSnapshot* snapshot) noexcept
    {
        // The length is returned as stored, so callers must reject values below 1 before they
        // divide by it.
        return snapshot != nullptr ? snapshot->rhythm.patternLength : engine.rhythmSequencer.patternLength.load();
    }

    /** The hits of one step as the step reader gives them, from hit kinds worked out beforehand. */
    class VoiceCyclesStepReader final : public Service::RhythmPlayback::StepReader
    {
    public:
        // Both arrays are kept by reference, so they must outlive the reader.
        VoiceCyclesStepReader (const std::array<int, SelkorEngine::numRhythmVoices>& hitKinds,
                               const std::array<int, SelkorEngine::numRhythmVoices>& hitNotes) noexcept
            : kinds (hitKinds), notes (hitNotes) {}

        // The step argument is ignored because the kinds were worked out for a single step. A
        // reader is therefore valid for that step alone.
        bool fires (int voice, int) const noexcept override { return kindOf (voice) != RhythmStepCache::noHit; }
        bool accent (int voice, int) const noexcept override { return kindOf (voice) == RhythmStepCache::accentHit; }
        bool secondHit (int voice, int) const noexcept override { return kindOf (voice) == RhythmStepCache::ratchetHit; }
        int note (int voice) const noexcept override { return voiceCyclesIsVoice (voice) ? notes[(size_t) voice] : -1; }

    private:
        int kindOf (int voice) const noexcept
        {
            return voiceCyclesIsVoice (voice) ? kinds[(size_t) voice] : RhythmStepCache::noHit;
        }

        const std::array<int, SelkorEngine::numRhythmVoices>& kinds;
        const std::array<int, SelkorEngine::numRhythmVoices>& notes;
    };
}

//==============================================================================
int SelkorEngine::rhythmVoiceCycleLength (int voice) const noexcept
{
    // 1 is the neutral answer: a caller that multiplies by it or takes a common multiple gets its
    // own length back.
    if (! voiceCyclesIsVoice (voice))
        return 1;

    const auto* snapshot = pinnedSnapshot();
    std::int64_t cycle = 1;

    for (int lane = 0; lane < RhythmVoiceRecord::numLanes; ++lane)
    {
        // The readers apply modulation to the stored setting, so a modulated page or repeat count
        // changes the cycle as well.
        const auto readers = rhythmLaneReaders (voice, lane, -1, -1);
        const auto stored = [&] (int family)
        {
            return snapshot != nullptr
                 ? snapshot->rhythm.voices[(size_t) voice].lanes[(size_t) lane].settings[(size_t) family]
                 : loadCached (rhythmSequencer.voices[(size_t) voice].lanes[(size_t) lane].settings[(size_t) family]);
        };

        // Family 0 is the page count and family 1 the repeats. Lanes of 4 and 6 passes line up
        // again after 12.
        cycle = leastCommonMultiple (cycle, voiceCyclesLanePasses (readers.modulatedParameter (0, stored (0)),
                                                                   readers.modulatedParameter (1, stored (1))));
    }

    // Automation lanes on this voice's clock repeat with it.
    for (int lane = LaneDefinitions::numFixedLanes; lane < LaneDefinitions::numLanes; ++lane)
    {
        if (automationLanes.automationLaneClock (lane) != Sequencer::rhythmCode + voice)
            continue;

        const auto* settings = getLaneSettings (lane);

        // A lane without settings adds nothing to the cycle.
        if (settings == nullptr)
            continue;

        const auto modulated = [&] (int position)
        {
            // The targets form one flat table with numParameterKinds entries per lane, so the row
            // is found by multiplying. The modulated value is a float and is rounded to a whole
            // page or repeat count.
            const auto& target = configuration.laneTargets[(size_t) (lane * LaneDefinitions::numParameterKinds + position)];
            return Utility::nearestInt (modulatedValue (target, (float) loadCached (settings->values[(size_t) position])));
        };

        cycle = leastCommonMultiple (cycle, voiceCyclesLanePasses (modulated (LaneSettingsRecord::iterationsSetting),
                                                                   modulated (LaneSettingsRecord::repeatsSetting)));
    }

    // The multiple is kept in 64 bits until here and then limited. Lanes of 240 and 7 passes need
    // 1680, which is returned as 256: at that point the result is a ceiling, not the true repeat.
    return (int) std::clamp<std::int64_t> (cycle, 1, voiceCyclesMaxCycle);
}

int SelkorEngine::currentVoiceCycleLength() const noexcept
{
    // The stored selection is clamped first, so a value out of range still gives the cycle of an
    // existing voice.
    return rhythmVoiceCycleLength (std::clamp (loadCached (crossThread.cachedValues.currentRhythmVoice), 0, numRhythmVoices - 1));
}

// Gives the number of steps worth rendering: the wanted count, at least 1, but no more than it
// takes the voice to repeat. With a pattern of 16, a voice of 12 steps and a cycle of 2 passes,
// the whole is lcm (12, 32) = 96, so a wish for 128 becomes 96 and a wish for 64 stays.
int SelkorEngine::rhythmRenderSteps (int voice, int wantedSteps) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto length = voiceCyclesRhythmLength (*this, snapshot);

    if (length <= 0 || ! voiceCyclesIsVoice (voice))
        return 0;

    const auto own = snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                         : rhythmSequencer.voices[(size_t) voice].voiceSteps.load();
    // A voice length of 0, or one longer than the pattern, means that the voice follows the
    // pattern length.
    const auto voiceLength = own >= 1 && own <= length ? own : length;
    const auto whole = leastCommonMultiple (voiceLength, (std::int64_t) length * rhythmVoiceCycleLength (voice));

    if (whole <= 0)
        return 1;

    return (int) std::min<std::int64_t> (std::max (1, wantedSteps), whole);
}

//==============================================================================
void SelkorEngine::rhythmEventsAtStep (std::int64_t absoluteStep, std::vector<RhythmStepEvent>& events) const
{
    // Cleared before the checks, so an early return leaves an empty list and not the events of the
    // previous call.
    events.clear();

    const auto* snapshot = pinnedSnapshot();
    const auto length = voiceCyclesRhythmLength (*this, snapshot);

    if (length < 1 || absoluteStep < 0)
        return;

    // Absolute step 35 in a pattern of 16 is pass 2, step 3. The pass is capped before the cast
    // because a very large absolute step would not fit an int.
    const auto pass = (int) std::min<std::int64_t> (absoluteStep / length, std::numeric_limits<int>::max());
    const auto step = (int) (absoluteStep % length);

    std::array<int, numRhythmVoices> kinds {}, notes {}, normal {}, accented {};
    std::array<bool, numRhythmVoices> humanized {};
    std::array<double, numRhythmVoices> amounts {};
    std::array<RhythmVoiceValues, numRhythmVoices> voices;

    for (int v = 0; v < numRhythmVoices; ++v)
    {
        voices[(size_t) v] = rhythmVoiceValues (v);
        const auto& values = voices[(size_t) v];
        bool isHumanized = false;
        double amount = 0.0;
        // The humanize flag and amount come back with the hit kind and are kept for the second
        // sweep, where the jitter is applied.
        const auto kind = rhythmHitWithHumanize (v, step, length, pass, &isHumanized, &amount, absoluteStep, false);
        const auto playable = RhythmStepCache::playableVoice (values.hidden, values.muted, values.deviceOwned);

        // A hidden, muted or device-owned voice is turned into "no hit" here, so nothing further
        // down has to test for it.
        kinds[(size_t) v] = playable ? kind : RhythmStepCache::noHit;
        humanized[(size_t) v] = isHumanized;
        amounts[(size_t) v] = amount;
        normal[(size_t) v] = values.velocityLow;
        accented[(size_t) v] = values.velocityHigh;

        // The step's own note when it has one, else the voice's.
        const auto played = voicePlayStep (v, absoluteStep, length);
        // A voice with its own length may be on another step than the pattern, so the note is
        // looked up at the voice's step. A negative step note means that none is set.
        const auto own = played >= 0 && played < Sequencer::maxSteps ? rhythmStepValues (v, played).note : -1;
        notes[(size_t) v] = own >= 0 ? own : values.note;
    }

    const VoiceCyclesStepReader reader (kinds, notes);
    const RhythmVelocities velocities { 80, 110, normal.data(), accented.data() };
    std::array<RhythmHit, voiceCyclesMaxHits> hits;
    const auto count = collectStepHits (reader, step, numRhythmVoices, velocities, hits.data(), voiceCyclesMaxHits);

    const auto [swing, grid] = rhythmSwing (snapshot);
    const auto rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();
    // Worked out once for all voices; a voice with its own timing subtracts it again below.
    const auto globalSwing = (double) swingOffset (step, 0, swing, grid);

    for (int h = 0; h < count; ++h)
    {
        const auto& hit = hits[(size_t) h];
        const auto v = hit.voice;

        if (! voiceCyclesIsVoice (v))
            continue;

        const auto& values = voices[(size_t) v];
        const auto played = voicePlayStep (v, absoluteStep, length);
        const auto hasStep = played >= 0 && played < Sequencer::maxSteps;
        // Without a valid voice step the defaults stand in, and the velocity, length and micro
        // taken below are 0, which leaves the hit's own values in force.
        const auto stepValues = hasStep ? rhythmStepValues (v, played) : RhythmStepValues {};
        const auto stepVelocity = hasStep ? stepValues.velocity : 0;
        const auto stepLength = hasStep ? stepValues.length : 0;
        const auto micro = hasStep ? stepValues.micro : 0;

        RhythmStepEvent event;
        event.voice = v;
        event.note = std::clamp (hit.note, 0, 127);
        event.velocity = stepVelocity >= 1 ? stepVelocity : hit.velocity;
        event.secondHit = hit.secondHit;

        // The same keys and spreads as the scheduler's, so a rendered hit moves as a played one.
        auto jitter = 0.0;
        const auto amount = amounts[(size_t) v];

        // Only the main hit is moved; a second hit keeps its plain velocity and its fixed
        // distance.
        if (! hit.secondHit && humanized[(size_t) v] && amount > 0.0)
        {
            const auto seed = (std::uint64_t) values.seed;
            // The key is built from the step inside the pattern and not from the absolute step, so
            // every pass uses the same key for a given step and voice.
            const auto key = RhythmHumanise::hitKey (step, v);
            const auto r1 = RhythmHumanise::hitUniform (seed, key - RhythmHumanise::velocityKeyOffset);
            const auto r2 = RhythmHumanise::hitUniform (seed, key - RhythmHumanise::timingKeyOffset);
            event.velocity = std::clamp (event.velocity + Utility::nearestInt (r1 * amount * RhythmHumanise::velocitySpread),
                                         1, 127);
            // The limit keeps jitter from pulling a hit forward by more than 0.5.
            jitter = std::max (-0.5, r2 * amount * RhythmHumanise::timingSpread);
        }

        // A voice's own swing or nudge replaces the global swing's share at this step.
        auto voiceAdjustment = 0.0;

        if (values.voiceSwing > 0 || values.voiceNudge != 0)
        {
            // The global swing is subtracted because the offset below adds it back, which leaves
            // just the voice's own timing. With an own swing of 0.10, a nudge of 4 and a global
            // swing of 0.06, the adjustment is 0.10 + 0.04 - 0.06 = 0.08, and the total is 0.14. A
            // nudge without own swing keeps the global amount.
            const auto own = values.voiceSwing >= 1 ? (float) values.voiceSwing : swing;
            voiceAdjustment = (double) swingOffset (step, 0, own, grid)
                            + (double) std::clamp (values.voiceNudge, -16, 16) / 100.0 - globalSwing;
        }

        // All parts share one unit: a micro value of 48 adds 48 / 384 = 0.125, the same distance a
        // second hit is set back.
        event.offset = voiceAdjustment + globalSwing + (double) micro / 384.0 + jitter + (hit.secondHit ? 0.125 : 0.0);
        // The step length is a percentage, so 75 gives 0.75; an unset length gives 0.5.
        event.length = stepLength < 1 ? 0.5 : std::max (0.01, (double) stepLength / 100.0);

        const auto channel = values.channel >= 1 ? values.channel : rhythmChannel;

        // With neither a voice channel nor a rhythm channel there is nowhere to send the hit, so
        // it is dropped together with its chord.
        if (channel < 1)
            continue;

        event.channel = std::min (channel, 16);
        events.push_back (event);

        if (! hasStep)
            continue;

        // The step's chord intervals stack on the hit's note, each note once per voice and hit.
        for (int i = 0; i < 7; ++i)
        {
            // Seven intervals are packed at 7 bits each, lowest first, and a zero ends the list.
            // The value 900 holds 4 and then 7 (4 + 7 x 128), so a hit on note 60 adds 64 and 67.
            const auto interval = (int) ((stepValues.intervals >> (7 * i)) & 0x7F);

            if (interval == 0)
                break;

            const auto stacked = event.note + interval;

            // A note above the MIDI range is left out, not clamped, and the loop goes on because a
            // later interval may be smaller.
            if (stacked > 127)
                continue;

            auto present = false;

            // Walks back from the end, where this hit's own notes were just added, root included.
            // The first event of another voice or hit kind ends the search.
            for (auto e = events.size(); e-- > 0;)
            {
                const auto& earlier = events[e];

                if (earlier.voice != v || earlier.secondHit != event.secondHit)
                    break;

                if (earlier.note == stacked)
                {
                    present = true;
                    break;
                }
            }

            if (present)
                continue;

            // The copy keeps the velocity, offset, length and channel, so the whole chord moves
            // together with its root.
            auto extra = event;
            extra.note = stacked;
            events.push_back (extra);
        }
    }
}
