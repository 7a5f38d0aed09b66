/*
 * Turns the automation lanes into MIDI. For each lane and step, automationLaneMessage checks
 * clock, channel and mutes and works out one value; emitAutomationStep passes the results to
 * writeAutomationValueTo together with the engine's sent values. A render reaches that same
 * template through writeAutomationMessage, with its own ControllerMemory and a message sequence in
 * place of the live emitter, so both encode alike. In both memories -1 stands for nothing sent
 * yet. Program changes have to be written before a step's other messages, because writing one
 * clears what is remembered for its channel.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"

#include <cmath>

namespace
{
    // Positions in a snapshot lane's settings, and the live record's numbers they copy.
    enum SnapshotLaneSetting { type = 0, number, channel, minimum, maximum, defaultValue, rangeMin, rangeMax, clockCode };
    // Snapshot setting i is the live record's number 10 + i, so channel, at position 2, is read
    // from live number 12. The order of SnapshotLaneSetting therefore has to match both layouts.
    constexpr int firstLiveNumber = 10;

    enum LaneType { none = 0, cc = 1, ccHighRes = 2, nrpn = 3, programChange = 4, aftertouch = 5, pitchBend = 6,
                    pluginParameter = 7 };

    constexpr int melodicClockPart = 1, rhythmClockPart = 2, chordClockPart = 3;
    // A step value at or below this counts as not set, and the lane then stays at its baseline
    // even when the step fires.
    constexpr int noStoredValue = -1024;

    using AutomationLaneClock::followsRhythmVoice;
    using AutomationLaneClock::followsChord;
    using AutomationLaneClock::rhythmVoiceOf;

    int partOfClock (int clock) noexcept
    {
        // A clock that follows neither a rhythm voice nor the chord counts as melodic, whatever
        // its number.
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

        // There is no range check: lane must be 0 to 31.
        return ids[lane];
    }

    /** Sends value when it differs from what the cache last held; the cache takes it either way. */
    bool changes (std::atomic<std::int32_t>& cache, int value) noexcept
    {
        // One exchange both reads the old value and stores the new one, so another thread's reset
        // cannot slip in between a separate compare and store.
        return cache.exchange (value) != value;
    }
}


namespace
{
    /** The live output's memory: the engine's sent values, taken by atomic exchange. */
    struct AutomationOutputLiveMemory
    {
        SelkorEngine::AutomationSentValues& sent;

        bool controllerChanges (size_t channelIndex, int controller, int value) noexcept
        {
            return changes (sent.controllers[channelIndex][(size_t) controller], value);
        }

        bool programChanges (size_t channelIndex, int value) noexcept  { return changes (sent.programs[channelIndex], value); }
        bool pressureChanges (size_t channelIndex, int value) noexcept { return changes (sent.aftertouch[channelIndex], value); }
        bool bendChanges (size_t channelIndex, int value) noexcept     { return changes (sent.pitchBend[channelIndex], value); }
        // The channel's program stays remembered. If it were cleared too, a lane holding one
        // program would send it again at every step and each time force the controllers out again.
        void forgetChannel (size_t channelIndex) noexcept              { sent.resetChannel ((int) channelIndex); }
        void rememberNrpn (size_t channelIndex, size_t part, int value) noexcept { sent.nrpn[channelIndex][part].store (value); }
    };

    /** One render's own memory, so rendering never touches what the live output sent. */
    struct AutomationOutputRenderMemory
    {
        SelkorEngine::ControllerMemory& memory;

        static bool takes (std::int32_t& slot, int value) noexcept
        {
            const auto changed = slot != value;
            slot = value;
            return changed;
        }

        bool controllerChanges (size_t channelIndex, int controller, int value) noexcept
        {
            return takes (memory.controllers[channelIndex][(size_t) controller], value);
        }

        bool programChanges (size_t channelIndex, int value) noexcept  { return takes (memory.programs[channelIndex], value); }
        bool pressureChanges (size_t channelIndex, int value) noexcept { return takes (memory.pressure[channelIndex], value); }
        bool bendChanges (size_t channelIndex, int value) noexcept     { return takes (memory.pitchBend[channelIndex], value); }

        // Clears the same three kinds of value as the live resetChannel and likewise keeps the
        // program, so a render repeats controllers after a program change just as the live output
        // does.
        void forgetChannel (size_t channelIndex) noexcept
        {
            memory.controllers[channelIndex].fill (-1);
            memory.pressure[channelIndex] = -1;
            memory.pitchBend[channelIndex] = -1;
        }

        // Nothing to keep: NRPN messages go out without being compared with earlier ones.
        void rememberNrpn (size_t, size_t, int) noexcept {}
    };

    /** Writes a render's messages into a sequence at one time, in the emitter's encoding. */
    struct AutomationOutputSequence
    {
        juce::MidiMessageSequence& out;
        // All messages of one value share this time. MidiMessageSequence places an event after
        // those already there at the same time, so the order of the calls, which matters for NRPN,
        // survives.
        double time;

        void controller (int channel, int number, int value) { out.addEvent (juce::MidiMessage::controllerEvent (channel, number & 127, value & 127), time); }
        void programChange (int channel, int program) { out.addEvent (juce::MidiMessage::programChange (channel, program & 127), time); }
        void pitchWheel (int channel, int value) { out.addEvent (juce::MidiMessage::pitchWheel (channel, value & 0x3FFF), time); }
        void channelPressure (int channel, int value) { out.addEvent (juce::MidiMessage::channelPressureChange (channel, value & 127), time); }
    };

    /** One lane value (already in 0..maxValue) as MIDI, for the live output and for renders alike:
        only what differs from the memory goes out, NRPN always whole, and a program change makes
        its channel's controllers, pressure and bend go out again. Channel 1..16. */
    template <typename Memory, typename Output>
    void writeAutomationValueTo (Memory& memory, Output& output, int laneType, int ch, int number, int scaled,
                                 int maxValue)
    {
        const auto index = (size_t) ch - 1;
        // The lane's upper limit decides the resolution, not its type: a high-resolution lane with
        // a maximum of 100 is sent as a single 7-bit value.
        const auto fourteenBits = maxValue > 127;

        switch (laneType)
        {
            case programChange:
                if (memory.programChanges (index, scaled))
                {
                    output.programChange (ch, scaled);
                    memory.forgetChannel (index);
                }
                break;

            case cc:
                // The unsigned cast turns a negative number into a huge one, so this single
                // comparison rejects both ends before number is used as an index.
                if ((std::uint32_t) number <= 127 && memory.controllerChanges (index, number, scaled))
                    output.controller (ch, number, scaled);
                break;

            case ccHighRes:
            {
                if ((std::uint32_t) number > 16383)
                    break;

                // One number packs two controllers: the low 7 bits name the coarse one, the bits
                // above them the fine one. 4097 is 32 * 128 + 1, so controller 1 takes the upper
                // half of the value and controller 32 the lower half.
                const auto msbController = number & 127;

                if (fourteenBits)
                {
                    const auto lsbController = number >> 7;

                    // The halves are compared separately. Going from 8192 (64 and 0) to 8193 (64
                    // and 1) sends only the fine controller.
                    if (memory.controllerChanges (index, msbController, scaled >> 7))
                        output.controller (ch, msbController, scaled >> 7);

                    if (memory.controllerChanges (index, lsbController, scaled & 127))
                        output.controller (ch, lsbController, scaled & 127);
                }
                else if (memory.controllerChanges (index, msbController, scaled))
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
                const int values[] = { number >> 7, number & 127, fourteenBits ? scaled >> 7 : scaled,
                                       fourteenBits ? scaled & 127 : 0 };
                // Parameter number first (99 coarse, 98 fine), then data entry (6 coarse, 38
                // fine); the receiver applies the data to the parameter selected last, so the
                // order must stay. Parameter 300 with value 1000 in 14 bits goes out as 2, 44, 7,
                // 104.
                const int controllers[] = { 99, 98, 6, 38 };

                for (size_t i = 0; i < 4; ++i)
                {
                    output.controller (ch, controllers[i], values[i]);
                    memory.rememberNrpn (index, i, values[i]);
                }
                break;
            }

            case aftertouch:
                if (memory.pressureChanges (index, scaled))
                    output.channelPressure (ch, scaled);
                break;

            case pitchBend:
                if (memory.bendChanges (index, scaled))
                    output.pitchWheel (ch, scaled);
                break;

            // Lanes of type none and plugin parameter lanes have no MIDI form and end here.
            default:
                break;
        }
    }
}

//==============================================================================
void SelkorEngine::AutomationSentValues::reset() noexcept
{
    for (int channel = 0; channel < 16; ++channel)
    {
        resetChannel (channel);
        // Programs are forgotten only in this full reset, since resetChannel also runs right after
        // a program change and must leave them alone.
        programs[(size_t) channel].store (-1);

        for (auto& value : nrpn[(size_t) channel])
            value.store (-1);
    }
}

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
        // A pinned snapshot wins over the live values, so reads under one pin agree with each
        // other even while the lane is being edited.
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

double SelkorEngine::scalePercentIntoRange (double value, int boundA, int boundB) noexcept
{
    // The bounds may come in either order: 80 and 20 give the window 20 to 80, in which 25 percent
    // becomes 20 + 60 * 0.25 = 35.
    const auto a = juce::jlimit (0, 100, boundA), b = juce::jlimit (0, 100, boundB);
    const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);

    // With the full window the value passes through as it is, without the clamp to 0..100 applied
    // below.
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

int SelkorEngine::automationFallbackChannel (int lane, int fallback) const noexcept
{
    // The clock is read from the live lanes even under a pin, while the channels below come from
    // the snapshot when there is one.
    const auto clock = automationLanes.automationLaneClock (firstAutomationLane + lane);
    const auto* snapshot = pinnedSnapshot();

    if (followsChord (clock))
    {
        const auto chordChannel = snapshot != nullptr ? snapshot->chord.channel : loadCached (chordSequencer.channel);
        // An unset chord channel gives 1 here, yet automationLaneMessage still drops a chord lane
        // whose chord channel is below 1.
        return chordChannel <= 0 ? 1 : juce::jmin (chordChannel, 16);
    }

    if (followsRhythmVoice (clock))
    {
        const auto voiceChannel = rhythmVoiceValues (rhythmVoiceOf (clock)).channel;

        // A voice's own channel counts only within 1..16; otherwise the voice shares the rhythm
        // part's channel, limited to that range.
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
    // All lanes are walked twice, first for program changes and then for the rest. A program
    // change makes its channel's controllers due again, so they follow it within the same step; in
    // a single walk, controllers of earlier lanes would go out ahead of the new program. Each lane
    // passes the type check in just one of the two walks.
    for (auto programPass : { true, false })
        for (int lane = 0; lane < AutomationLaneBlock::numLanes; ++lane)
            emitAutomationLane (context, output, lane, step, counter, fallbackChannel, followersOnly, programPass);
}

void SelkorEngine::emitAutomationLane (const MelodicStepContext& context, ControllerEmitter& output, int lane,
                                       int step, int counter, int fallbackChannel, bool followersOnly,
                                       bool programPass) noexcept
{
    const auto message = automationLaneMessage (context, lane, step, counter, fallbackChannel, followersOnly, false,
                                                programPass, -1);

    // With the output off the function leaves before the memory is touched, so the first value
    // after it is switched on is compared with what was really sent last.
    if (! message.send || ! crossThread.outputEnabled.load())
        return;

    AutomationOutputLiveMemory memory { audioThread.automationSent };
    writeAutomationValueTo (memory, output, message.type, message.channel, message.number, message.value,
                            message.maxValue);
}

SelkorEngine::AutomationLaneMessage SelkorEngine::automationLaneMessage (const MelodicStepContext& context, int lane,
                                                                        int step, int counter, int fallbackChannel,
                                                                        bool followersOnly, bool melodicOnly,
                                                                        bool programPass, std::int64_t partStep) noexcept
{
    AutomationLaneMessage message;
    const auto* snapshot = pinnedSnapshot();
    const auto setting = [&] (int which) { return laneSetting (snapshot, automationLanes, lane, which); };
    const auto laneType = setting (type);

    // Leaves out unused lanes and those that belong to the other pass. From here on, each early
    // return hands back the message without setting send, which is how the callers learn that the
    // lane is silent.
    if (laneType == none || programPass != (laneType == programChange))
        return message;

    const auto clock = automationLanes.automationLaneClock (firstAutomationLane + lane);
    const auto part = partOfClock (clock);

    if (melodicOnly && part != melodicClockPart)
        return message;

    const auto mask = bondEmitMask();
    auto laneChannel = 0;

    if (laneType == pluginParameter)
    {
        // The bond mask holds 16 channel bits for each part: chord from bit 0, melodic from bit
        // 16, rhythm from bit 32. The loop takes the lowest channel set in the lane's group, so
        // melodic channel 3 is found at bit 18; with no bit set laneChannel stays 0.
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
        return message;

    if (followsRhythmVoice (clock))
    {
        const auto voice = rhythmVoiceValues (rhythmVoiceOf (clock));
        const auto rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();

        // A voice without a channel of its own needs the rhythm part's. When that is below 1 too
        // the lane stays silent, although automationFallbackChannel would have limited it to 1.
        if (isRhythmMuted() || voice.muted != 0 || ((voice.channel < 1 || voice.channel > 16) && rhythmChannel < 1))
            return message;
    }
    else if (followsChord (clock))
    {
        const auto chordChannel = snapshot != nullptr ? snapshot->chord.channel : loadCached (chordSequencer.channel);

        if (isChordMuted() || chordChannel < 1)
            return message;
    }
    else if (clock >= 0 && clock <= 15)
    {
        if (isMelodicMuted() || context.deviceHasNoChannel)
            return message;

        // With followersOnly, only lanes on a rhythm voice's or the chord's clock go on. Those on
        // clocks 0 to 15 stop here, and any other clock stops in the branch below.
        if (followersOnly)
            return message;
    }
    else if (followersOnly)
    {
        return message;
    }

    // The value ranges: 14 bits for high-resolution CC, NRPN and pitch bend, 7 bits otherwise.
    const auto limit = laneType == ccHighRes || laneType == nrpn || laneType == pitchBend ? 16383 : 127;
    auto low = setting (minimum);
    auto high = setting (maximum);

    // Cast to unsigned, a negative bound is above the limit as well, so an unset or impossible
    // minimum becomes 0 and an impossible maximum becomes the full limit.
    if ((std::uint32_t) low > (std::uint32_t) limit)
        low = 0;

    if ((std::uint32_t) high > (std::uint32_t) limit)
        high = limit;

    const auto windowA = juce::jlimit (0, 100, setting (rangeMin));
    const auto windowB = juce::jlimit (0, 100, setting (rangeMax));
    const auto lo = juce::jmin (windowA, windowB), hi = juce::jmax (windowA, windowB);

    const auto* parameter = keptParameter (crossThread.automationBaselines[(size_t) lane], automationBaselineId (lane));
    const auto stored = parameter != nullptr ? parameter->load() : 0.0f;
    const auto modulated = modulatedParameterValue (automationBaselineId (lane), stored);
    // Casting NaN or infinity to an integer later on would be undefined, so a modulated value that
    // is not finite counts as 0.
    const auto rounded = std::isfinite (modulated) ? juce::jmax (0.0, std::nearbyint ((double) modulated)) : 0.0;
    // The baseline is clamped to the window while step values are scaled into it. With a window of
    // 20 to 80, a baseline of 90 rests at 80, but a step value of 90 plays at 74.
    const auto base = rounded < lo ? (double) lo : juce::jmin ((double) hi, rounded);

    // Where the lane stands: on its own clock's counter when it follows one (or on the part step a
    // render asks for). The clock code is the one read above, so the lane's checks and its
    // position follow the same clock.
    const auto laneIndex = firstAutomationLane + lane;
    // At least 1, because length is the divisor of the position below.
    const auto length = juce::jmax (1, automationLanes.clockLength (clock));
    const auto position = partStep >= 0 ? partStep : automationLanes.clockPosition (clock, counter);
    // A follower whose clock has no position yet (negative) is judged by the melodic pass and step
    // instead.
    const auto ownClock = (followsRhythmVoice (clock) || followsChord (clock)) && position >= 0;

    // On its own clock the position is split into pass and step: position 37 with a length of 16
    // asks for step 5 of pass 2, counting from 0. Otherwise the melodic context gives the pass,
    // the step and the loop.
    const auto fires = ownClock
        ? laneValueAt (laneIndex, (int) (position / length), (int) (position % length), 0, length, nullptr, 2, nullptr,
                       (int) position) != 0
        : laneValueAt (laneIndex, context.pass, step, context.loopStart, context.loopLength, nullptr, 2, nullptr,
                       counter) != 0;

    auto value = base;

    if (fires)
    {
        // The remainder of a negative step is negative in C++, so length is added and the
        // remainder taken again: step -3 of 16 reads 13. The clamp keeps the index within 0..127
        // for longer lengths.
        const auto index = juce::jlimit (0, 127, position < 0 ? (int) (((std::int64_t) step % length + length) % length)
                                                              : (int) (position % length));
        const auto stepValue = laneStepValue (snapshot, automationLanes, lane, index);

        if (stepValue > noStoredValue)
            value = scalePercentIntoRange (stepValue, lo, hi);
    }

    const auto ch = juce::jmin (laneChannel, 16);

    // A plugin parameter lane passes through the checks above but yields no MIDI message. The
    // channel can still be below 1 here when the caller's fallback was.
    if (laneType == pluginParameter || ch < 1)
        return message;

    message.send = true;
    message.type = laneType;
    message.channel = ch;
    message.number = setting (SnapshotLaneSetting::number);
    message.value = percentToRange (value, low, high);
    // The upper bound goes along because writeAutomationValueTo picks 7 or 14 bits by it.
    message.maxValue = high;
    return message;
}

//==============================================================================
void SelkorEngine::initControllerMemory (ControllerMemory& memory) noexcept
{
    // No MIDI value is -1, so the first value of each kind in a render differs from the memory and
    // is written.
    for (auto& channelValues : memory.controllers)
        channelValues.fill (-1);

    memory.programs.fill (-1);
    memory.pressure.fill (-1);
    memory.pitchBend.fill (-1);
    memory.melodicOnly = false;
}

void SelkorEngine::writeAutomationMessage (int laneType, bool programPass, int channelNumber, int number, int value,
                                           int maxValue, double time, juce::MidiMessageSequence& out,
                                           ControllerMemory& memory)
{
    // As in emitAutomationStep, the caller has to write a step's program changes before its other
    // lanes; a call for the wrong pass writes nothing and leaves the memory as it was.
    if (laneType == none || programPass != (laneType == programChange))
        return;

    AutomationOutputRenderMemory renderMemory { memory };
    AutomationOutputSequence sequence { out, time };
    // The channel is limited first because the template uses channel - 1 as an array index without
    // checking it.
    writeAutomationValueTo (renderMemory, sequence, laneType, juce::jlimit (1, 16, channelNumber), number, value,
                            maxValue);
}
