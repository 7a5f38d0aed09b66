/*
 * Works out, for one sequencer step, what value each automation lane should have and sends it as a
 * MIDI message. A lane's settings come from the pinned snapshot when there is one and from the
 * live lane record otherwise. Each lane passes through type, mask and mute checks, then takes
 * either its step value or its baseline, both held to a percent window, and scales the result to
 * its MIDI range. The last values sent are kept per channel, so that most message types go out
 * only on a change. Program changes run before all other lanes, because sending one clears that
 * channel's kept controller values.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"

#include <cmath>

namespace
{
    // Positions in a snapshot lane's settings, and the live record's numbers they copy.
    enum SnapshotLaneSetting { type = 0, number, channel, minimum, maximum, defaultValue, rangeMin, rangeMax, clockCode };
    // Snapshot settings are numbered from 0, while the live record holds the same fields from 10
    // on: channel is setting 2 in a snapshot and number 12 in the live record. The enum order must
    // therefore match both layouts.
    constexpr int firstLiveNumber = 10;

    enum LaneType { none = 0, cc = 1, ccHighRes = 2, nrpn = 3, programChange = 4, aftertouch = 5, pitchBend = 6,
                    pluginParameter = 7 };

    constexpr int melodicClockPart = 1, rhythmClockPart = 2, chordClockPart = 3;
    // A step holding this or less has no value of its own, and the lane then uses its baseline.
    constexpr int noStoredValue = -1024;

    using AutomationLaneClock::followsRhythmVoice;
    using AutomationLaneClock::followsChord;
    using AutomationLaneClock::rhythmVoiceOf;

    int partOfClock (int clock) noexcept
    {
        // Rhythm is tested first, then chord; every other clock code counts as melodic.
        return followsRhythmVoice (clock) ? rhythmClockPart : (followsChord (clock) ? chordClockPart : melodicClockPart);
    }

    /** The parameter each lane rests at when it does not fire: its baseline, in percent. */
    const char* automationBaselineId (int lane) noexcept
    {
        static constexpr const char* ids[] = {
            "AUTOMAT1:BASELINE", "AUTOMAT2:BASELINE", "AUTOMAT3:BASELINE", "AUTOMAT4:BASELINE",
            "AUTOMAT5:BASELINE", "AUTOMAT6:BASELINE", "AUTOMAT7:BASELINE", "AUTOMAT8:BASELINE",
            "AUTOMAT9:BASELINE", "AUTOMAT10:BASELINE", "AUTOMAT11:BASELINE", "AUTOMAT12:BASELINE",
            "AUTOMAT13:BASELINE", "AUTOMAT14:BASELINE", "AUTOMAT15:BASELINE", "AUTOMAT16:BASELINE",
            "AUTOMAT17:BASELINE", "AUTOMAT18:BASELINE", "AUTOMAT19:BASELINE", "AUTOMAT20:BASELINE",
            "AUTOMAT21:BASELINE", "AUTOMAT22:BASELINE", "AUTOMAT23:BASELINE", "AUTOMAT24:BASELINE",
            "AUTOMAT25:BASELINE", "AUTOMAT26:BASELINE", "AUTOMAT27:BASELINE", "AUTOMAT28:BASELINE",
            "AUTOMAT29:BASELINE", "AUTOMAT30:BASELINE", "AUTOMAT31:BASELINE", "AUTOMAT32:BASELINE"
        };

        // There is no range check, so lane must be 0 to 31, and the table needs one entry for
        // every lane in AutomationLaneBlock.
        return ids[lane];
    }

    /** Sends value when it differs from what the cache last held; the cache takes it either way. */
    bool changes (std::atomic<std::int32_t>& cache, int value) noexcept
    {
        // The exchange stores and compares in one atomic step. Sending is left to the caller,
        // which must do so on true, since the cache already holds the new value.
        return cache.exchange (value) != value;
    }
}

//==============================================================================
void SelkorEngine::AutomationSentValues::reset() noexcept
{
    for (int channel = 0; channel < 16; ++channel)
    {
        // -1 matches no MIDI value, so the next value for each cleared slot counts as a change and
        // is sent.
        resetChannel (channel);
        programs[(size_t) channel].store (-1);

        for (auto& value : nrpn[(size_t) channel])
            value.store (-1);
    }
}

// Clears controllers, aftertouch and pitch bend but leaves the program and NRPN entries alone.
// This lets it run right after a program change without making that same program go out again.
void SelkorEngine::AutomationSentValues::resetChannel (int channelIndex) noexcept
{
    for (auto& value : controllers[(size_t) channelIndex])
        value.store (-1);

    aftertouch[(size_t) channelIndex].store (-1);
    pitchBend[(size_t) channelIndex].store (-1);
}

//==============================================================================
namespace
{
    int laneSetting (const EngineSnapshot* snapshot, const AutomationLaneBlock& live, int lane, int setting) noexcept
    {
        if (snapshot != nullptr)
            return snapshot->automation.lanes[(size_t) lane].settings[(size_t) setting];

        return loadCached (live.lanes[(size_t) lane].numbers[(size_t) (firstLiveNumber + setting)]);
    }

    int laneStepValue (const EngineSnapshot* snapshot, const AutomationLaneBlock& live, int lane, int step) noexcept
    {
        if (snapshot != nullptr)
            return snapshot->automation.lanes[(size_t) lane].steps[(size_t) step];

        return loadCached (live.lanes[(size_t) lane].stepNumbers[(size_t) step]);
    }
}

// The bounds may come in either order and are clamped to 0..100 first. With bounds 80 and 20, a
// value of 25 gives 20 + 60 * 25 / 100 = 35. A full 0..100 window returns the value as it is,
// without clamping it.
double SelkorEngine::scalePercentIntoRange (double value, int boundA, int boundB) noexcept
{
    const auto a = juce::jlimit (0, 100, boundA), b = juce::jlimit (0, 100, boundB);
    const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);

    if (lo == 0 && hi == 100)
        return value;

    return lo + (hi - lo) * juce::jlimit (0.0, 100.0, value) / 100.0;
}

int SelkorEngine::automationLaneType (int lane) const noexcept
{
    return laneSetting (pinnedSnapshot(), automationLanes, lane, type);
}

int SelkorEngine::automationLaneChannel (int lane) const noexcept
{
    return laneSetting (pinnedSnapshot(), automationLanes, lane, channel);
}

// Picks the channel for a lane that has none set. A chord lane takes the chord channel, with 1
// standing in for zero or less; a rhythm lane takes its voice's channel if that is 1 to 16, else
// the rhythm channel clamped to that range. Other lanes get the caller's fallback.
int SelkorEngine::automationFallbackChannel (int lane, int fallback) const noexcept
{
    const auto clock = automationLanes.automationLaneClock (firstAutomationLane + lane);
    const auto* snapshot = pinnedSnapshot();

    if (followsChord (clock))
    {
        const auto chordChannel = snapshot != nullptr ? snapshot->chord.channel : loadCached (chordSequencer.channel);
        return chordChannel <= 0 ? 1 : juce::jmin (chordChannel, 16);
    }

    if (followsRhythmVoice (clock))
    {
        const auto voiceChannel = rhythmVoiceValues (rhythmVoiceOf (clock)).channel;

        if (voiceChannel >= 1 && voiceChannel <= 16)
            return voiceChannel;

        const auto rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();
        return juce::jlimit (1, 16, rhythmChannel);
    }

    return fallback;
}

void SelkorEngine::emitAutomationStep (const MelodicStepContext& context, ControllerEmitter& output, int step,
                                       int counter, int fallbackChannel, bool followersOnly) noexcept
{
    // The first pass handles program change lanes only, the second all the rest. Controllers
    // cleared by a program change are thus sent again within the same step, after the program; a
    // single pass could send a controller before it.
    for (auto programPass : { true, false })
        for (int lane = 0; lane < AutomationLaneBlock::numLanes; ++lane)
            emitAutomationLane (context, output, lane, step, counter, fallbackChannel, followersOnly, programPass);
}

void SelkorEngine::emitAutomationLane (const MelodicStepContext& context, ControllerEmitter& output, int lane,
                                       int step, int counter, int fallbackChannel, bool followersOnly,
                                       bool programPass) noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto setting = [&] (int which) { return laneSetting (snapshot, automationLanes, lane, which); };
    const auto laneType = setting (type);

    if (laneType == none || programPass != (laneType == programChange))
        return;

    const auto clock = automationLanes.automationLaneClock (firstAutomationLane + lane);
    const auto part = partOfClock (clock);
    const auto mask = bondEmitMask();
    auto laneChannel = 0;

    if (laneType == pluginParameter)
    {
        // The mask holds 16 bits per part: chord at bit 0, melodic at 16, rhythm at 32. This lane
        // type has no channel setting, so it takes the lowest channel enabled for its part; rhythm
        // channel 3 is bit 34.
        const auto group = part == rhythmClockPart ? 2 : (part == chordClockPart ? 0 : 1);

        for (int c = 1; c <= 16 && laneChannel == 0; ++c)
            if (((mask >> (16 * group + c - 1)) & 1) != 0)
                laneChannel = c;
    }
    else
    {
        laneChannel = setting (channel);

        if (laneChannel < 1)
            laneChannel = automationFallbackChannel (lane, fallbackChannel);
    }

    if (! emitMaskAllows (mask, part, laneChannel))
        return;

    if (followsRhythmVoice (clock))
    {
        const auto voice = rhythmVoiceValues (rhythmVoiceOf (clock));
        const auto rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();

        // The rhythm channel matters only when the voice has no valid channel of its own. This
        // check applies even if the lane sets its own channel.
        if (isRhythmMuted() || voice.muted != 0 || ((voice.channel < 1 || voice.channel > 16) && rhythmChannel < 1))
            return;
    }
    else if (followsChord (clock))
    {
        const auto chordChannel = snapshot != nullptr ? snapshot->chord.channel : loadCached (chordSequencer.channel);

        if (isChordMuted() || chordChannel < 1)
            return;
    }
    else if (clock >= 0 && clock <= 15)
    {
        if (isMelodicMuted() || context.deviceHasNoChannel)
            return;

        // With followersOnly set, only lanes on a rhythm voice or chord clock go on.
        if (followersOnly)
            return;
    }
    else if (followersOnly)
    {
        return;
    }

    // The value ranges: 14 bits for high-resolution CC, NRPN and pitch bend, 7 bits otherwise.
    const auto limit = laneType == ccHighRes || laneType == nrpn || laneType == pitchBend ? 16383 : 127;
    auto low = setting (minimum);
    auto high = setting (maximum);

    // The unsigned cast turns a negative setting into a huge number, so one comparison catches
    // both ends. An unusable minimum becomes 0 and an unusable maximum becomes the limit.
    if ((std::uint32_t) low > (std::uint32_t) limit)
        low = 0;

    if ((std::uint32_t) high > (std::uint32_t) limit)
        high = limit;

    const auto windowA = juce::jlimit (0, 100, setting (rangeMin));
    const auto windowB = juce::jlimit (0, 100, setting (rangeMax));
    const auto lo = juce::jmin (windowA, windowB), hi = juce::jmax (windowA, windowB);

    const auto* parameter = keptParameter (automationBaselines[(size_t) lane], automationBaselineId (lane));
    const auto stored = parameter != nullptr ? parameter->load() : 0.0f;
    const auto modulated = modulatedParameterValue (automationBaselineId (lane), stored);
    // A non-finite baseline becomes 0 before it is held to the window. A baseline of 62.4 rounds
    // to 62, and with a window of 20 to 50 ends up as 50.
    const auto rounded = std::isfinite (modulated) ? juce::jmax (0.0, std::nearbyint ((double) modulated)) : 0.0;
    const auto base = rounded < lo ? (double) lo : juce::jmin ((double) hi, rounded);

    // Where the lane stands: on its own clock's counter when it follows one. The clock code is the
    // one read above, so the lane's checks and its position follow the same clock.
    const auto laneIndex = firstAutomationLane + lane;
    // At least 1, because length is a divisor below.
    const auto length = juce::jmax (1, automationLanes.clockLength (clock));
    const auto position = automationLanes.clockPosition (clock, counter);
    const auto ownClock = (followsRhythmVoice (clock) || followsChord (clock)) && position >= 0;

    // On its own clock the lane's pass and step come from its position: position 37 with length 16
    // is pass 2, step 5. Otherwise the melodic context supplies them.
    const auto fires = ownClock
        ? laneValueAt (laneIndex, (int) (position / length), (int) (position % length), 0, length, nullptr, 2, nullptr,
                       (int) position) != 0
        : laneValueAt (laneIndex, context.pass, step, context.loopStart, context.loopLength, nullptr, 2, nullptr,
                       counter) != 0;

    auto value = base;

    if (fires)
    {
        // Without a position, the step is wrapped so that negatives stay in range: step -3 with
        // length 16 gives 13. The cap at 127 bounds the index into the lane's steps.
        const auto index = juce::jlimit (0, 127, position < 0 ? (int) (((std::int64_t) step % length + length) % length)
                                                              : (int) (position % length));
        const auto stepValue = laneStepValue (snapshot, automationLanes, lane, index);

        if (stepValue > noStoredValue)
            value = scalePercentIntoRange (stepValue, lo, hi);
    }

    if (laneType == pluginParameter || ! outputEnabled.load())
        return;

    const auto scaled = percentToRange (value, low, high);
    // The enumerator must be qualified, because the new local hides it from its own initialiser
    // on.
    const auto number = setting (SnapshotLaneSetting::number);
    const auto ch = juce::jmin (laneChannel, 16);

    if (ch < 1)
        return;

    const auto index = (size_t) ch - 1;
    auto& sent = automationSent;

    switch (laneType)
    {
        case programChange:
            // The reset comes after the send and only when the program really changed, so
            // repeating a program leaves the other kept values valid.
            if (changes (sent.programs[index], scaled))
            {
                output.programChange (ch, scaled);
                sent.resetChannel ((int) index);
            }
            break;

        case cc:
            // The range test must come first, since it guards the array index; a negative number
            // fails it through the cast.
            if ((std::uint32_t) number <= 127 && changes (sent.controllers[index][(size_t) number], scaled))
                output.controller (ch, number, scaled);
            break;

        case ccHighRes:
        {
            if ((std::uint32_t) number > 16383)
                break;

            // The setting packs two controllers: the low 7 bits name the one for the high half of
            // the value, the next 7 bits the one for the low half. 4225 is 33 * 128 + 1, so
            // controller 1 gets the high half and 33 the low. A value of 8197 is sent as 64 and 5,
            // and each half is skipped if unchanged. With a maximum of 127 or less, one plain
            // controller is enough.
            const auto msbController = number & 127;

            if (high > 127)
            {
                const auto lsbController = number >> 7;

                if (changes (sent.controllers[index][(size_t) msbController], scaled >> 7))
                    output.controller (ch, msbController, scaled >> 7);

                if (changes (sent.controllers[index][(size_t) lsbController], scaled & 127))
                    output.controller (ch, lsbController, scaled & 127);
            }
            else if (changes (sent.controllers[index][(size_t) msbController], scaled))
            {
                output.controller (ch, msbController, scaled);
            }
            break;
        }

        case nrpn:
        {
            if (number < 0 || number > 16383)
                break;

            // Always sent whole: a receiver may have lost its place in the parameter sequence.
            const int values[] = { number >> 7, number & 127, high > 127 ? scaled >> 7 : scaled, high > 127 ? scaled & 127 : 0 };
            // Parameter number high and low, then data entry high and low; the order matters, as
            // the data applies to the parameter selected before it. Number 300 sends 2 and 44.
            // With a maximum of 127 or less the value goes whole into the high data byte and the
            // low one is 0.
            const int controllers[] = { 99, 98, 6, 38 };

            for (size_t i = 0; i < 4; ++i)
            {
                output.controller (ch, controllers[i], values[i]);
                sent.nrpn[index][i].store (values[i]);
            }
            break;
        }

        case aftertouch:
            if (changes (sent.aftertouch[index], scaled))
                output.channelPressure (ch, scaled);
            break;

        case pitchBend:
            if (changes (sent.pitchBend[index], scaled))
                output.pitchWheel (ch, scaled);
            break;

        default:
            break;
    }
}
