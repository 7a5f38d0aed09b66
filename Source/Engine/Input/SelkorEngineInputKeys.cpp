#include "SelkorEngine.h"
#include "Service/Chords/ChordShape.h"

#include <cmath>

// Keys played into the instance steer it instead of sounding: the input chord, the root key or
// transposition, step recording, the generator temperature, lane dice and the user scale. The
// audio thread is the one that looks at the keys (once per block), so the input chord has one
// writer; whatever touches the state tree or a parameter goes to the message thread as a command
// record.

namespace
{
    constexpr int inputKeysLowest = 12;
    constexpr int inputKeysChordLow = 24, inputKeysChordHigh = 83;
    constexpr int inputKeysTemperatureLow = 84, inputKeysTemperatureHigh = 95;
    constexpr int inputKeysLaneLow = 96, inputKeysAutomationLow = 112;
    constexpr int inputKeysLaneTriggers = 43;
    constexpr int inputKeysPhraseLane = 7;
    constexpr int inputKeysUserScale = 37;
}

void SelkorEngine::setScreenKeyDown (int note, bool down) noexcept
{
    if (note < 0 || note > 127)
        return;

    const auto bit = 1ull << (note % 64);
    auto& word = midiInputState.inputKeys.screenKeys[(size_t) note / 64];

    if (down)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);
}

namespace
{
    using InputKeysMask = std::array<std::uint64_t, 2>;

    /** Channel by channel, in memory order. Each key is read on its own, so relaxed loads see
        nothing less than ordered ones would. */
    InputKeysMask inputKeysScan (const SelkorEngine& engine) noexcept
    {
        InputKeysMask mask {};

        for (const auto& channel : engine.heldInputNotes())
            for (int note = inputKeysLowest; note < 128; ++note)
                if (channel[(size_t) note].load (std::memory_order_relaxed) >= 0)
                    mask[(size_t) note / 64] |= 1ull << (note % 64);

        return mask;
    }

    // What the held keys ask of the message thread, as one number: the kind in the top byte.
    constexpr std::uint64_t inputKeysAskParameter = 1, inputKeysAskScaleMap = 2, inputKeysAskScaleReset = 3;

    constexpr std::uint64_t inputKeysRequest (std::uint64_t kind, std::uint64_t payload) noexcept
    {
        return kind << 56 | payload;
    }

    /** The twelve entries (each 0..11) four bits apiece. */
    std::uint64_t inputKeysPackedScaleMap (const std::array<int, 12>& map) noexcept
    {
        std::uint64_t packed = 0;

        for (size_t p = 0; p < map.size(); ++p)
            packed |= (std::uint64_t) (map[p] & 15) << (4 * p);

        return packed;
    }
}


/** Everything the held keys do, with the input keys given as a mask (bit n: key n is down on
    some input channel). */
bool SelkorEngine::runInputKeys (const std::array<std::uint64_t, 2>& inputMask) noexcept
{
    auto& state = midiInputState.inputKeys;
    const auto* snapshot = pinnedSnapshot();

    // A held key asks once, not every block: while the message thread stalls, repeats would fill
    // the command queue within a second and the control surface's moves would be dropped. A
    // record the full queue refused is asked for again in the next block.
    std::uint64_t askedThisBlock = 0;

    const auto askOnce = [&state, &askedThisBlock] (std::uint64_t request, auto&& post)
    {
        askedThisBlock = request;

        if (request != state.postedKeyRequest)
            state.postedKeyRequest = post() ? request : 0;
    };

    // 1. The held keys (input on any channel, or the on-screen keyboard) and the chord keys.
    std::array<int, 128> held {};
    auto heldCount = 0;
    std::array<int, NoteSet::capacity> chordKeys {};
    auto chordCount = 0;
    const InputKeysMask screenMask { state.screenKeys[0].load(), state.screenKeys[1].load() };

    for (int note = inputKeysLowest; note < 128; ++note)
    {
        const auto onInput = ((inputMask[(size_t) note / 64] >> (note % 64)) & 1u) != 0;
        const auto onScreen = ((screenMask[(size_t) note / 64] >> (note % 64)) & 1u) != 0;

        if (onInput || onScreen)
            held[(size_t) heldCount++] = note;

        if (onInput && note >= inputKeysChordLow && note <= inputKeysChordHigh && chordCount < NoteSet::capacity)
            chordKeys[(size_t) chordCount++] = note;
    }

    // 2. The editor's reset of the latch.
    auto chord = readHeldInput();

    if (state.resetLatchRequested.exchange (false))
    {
        publishHeldInput (nullptr, 0, false);
        chord = {};
        state.previousSustain = false;
    }

    // 3. The input chord, by the sustain pedal.
    const auto sustain = midiInputState.sustainHeld.load();

    if (sustain && ! state.previousSustain)
    {
        publishHeldInput (chordKeys.data(), chordCount, chordCount > 0);
    }
    else if (sustain)
    {
        std::array<std::int32_t, NoteSet::capacity> merged {};
        auto mergedCount = 0;
        auto a = 0, b = 0;

        while ((a < chord.count || b < chordCount) && mergedCount < NoteSet::capacity)
        {
            const auto takeA = b >= chordCount || (a < chord.count && chord.notes[(size_t) a] <= chordKeys[(size_t) b]);
            const auto next = takeA ? chord.notes[(size_t) a++] : chordKeys[(size_t) b++];

            if (mergedCount == 0 || merged[(size_t) mergedCount - 1] != next)
                merged[(size_t) mergedCount++] = next;
        }

        publishHeldInput (merged.data(), mergedCount, mergedCount > 0);
    }
    else if (! chord.latched)
    {
        publishHeldInput (chordKeys.data(), chordCount, false);
    }

    state.previousSustain = sustain;
    chord = readHeldInput();
    const auto chordHeld = chord.count >= 2 || (chord.count == 1 && chord.latched);

    const auto scaleMode = snapshot != nullptr ? snapshot->melodic.scaleMode : loadCached (melodicSequencer.scaleMode);
    const auto inputMode = snapshot != nullptr ? snapshot->global.inputMode : loadCached (crossThread.cachedValues.inputMode);
    const auto outputMode = snapshot != nullptr ? snapshot->global.outputMode : loadCached (crossThread.cachedValues.outputMode);
    bool gate;

    if (heldCount > 0)
    {
        // 4. The lowest key decides what the keys do.
        const auto e = held[0];

        if (scaleMode == inputKeysUserScale && e >= inputKeysChordLow && e <= inputKeysChordHigh)
        {
            std::array<int, 12> map {};

            if (nearestChordToneMap (held.data(), heldCount, map.data()) > 0)
            {
                selkor::ScaleRow row {};

                for (size_t p = 0; p < row.size(); ++p)
                    row[p] = map[p];

                postScaleEdit (row, false);

                if (sustain)
                    askOnce (inputKeysRequest (inputKeysAskScaleMap, inputKeysPackedScaleMap (map)),
                             [this, &map] { return postUserScaleMap (map); });
            }
        }
        else if (e < inputKeysChordLow)
        {
            askOnce (inputKeysRequest (inputKeysAskParameter, (std::uint64_t) e),
                     [this, e] { return postKeyParameter (0, (float) (23 - e)); });
        }
        else if (e <= inputKeysChordHigh)
        {
            if (inputMode == 1 && ! chordHeld)
            {
                askOnce (inputKeysRequest (inputKeysAskParameter, 128 + (std::uint64_t) e),
                         [this, e] { return postKeyParameter (1, (float) (84 - e)); });
            }
            else if ((inputMode == 2 || inputMode == 3) && ! chordHeld && e != state.previousLowest)
            {
                state.previousLowest = e;
                const auto length = getPatternStepsAtLeastOne();
                auto position = state.recordPosition.load();

                if (position < 0)
                    position = 0;
                else if (inputMode == 2)
                    position = position + 1 >= length ? 0 : position + 1;
                else
                    position = position <= 0 ? length - 1 : std::min (position - 1, length - 1);

                state.recordPosition.store (position);
                state.recordPositionChanged.store (true);

                const auto anti = laneValueAt (inputKeysPhraseLane, std::max (0, currentPass().load()), position, 0, length) != 0;
                postStepWrite (inputMode == 2, position, e % 12, e / 12 - 2, anti);
            }
        }
        else
        {
            // The upper zones: each trigger acts once while its key stays down.
            auto& temperature = state.triggers[0];

            for (int i = 0; i < heldCount && ! temperature; ++i)
            {
                const auto key = held[(size_t) i];

                if (key >= inputKeysTemperatureLow && key <= inputKeysTemperatureHigh)
                {
                    temperature = true;
                    EngineCommand command { EngineCommand::Kind::temperature };
                    command.value = 1.0f + (float) (key - inputKeysTemperatureLow) * 4.0f / 11.0f;
                    postCommand (command);
                }
            }

            const auto isHeld = [&] (int key)
            {
                return std::find (held.begin(), held.begin() + heldCount, key) != held.begin() + heldCount;
            };

            for (int m = 0; m < inputKeysLaneTriggers; ++m)
            {
                auto& trigger = state.triggers[(size_t) (1 + m)];
                const auto down = inputKeysLaneLow + m <= 127 && isHeld (inputKeysLaneLow + m);

                if (down && ! trigger)
                    postCommand ({ EngineCommand::Kind::laneGenerate, m });

                trigger = down;
            }

            for (int m = 0; m < SelkorEngine::InputKeysState::numTriggers - 1 - inputKeysLaneTriggers; ++m)
            {
                auto& trigger = state.triggers[(size_t) (1 + inputKeysLaneTriggers + m)];
                const auto down = inputKeysAutomationLow + m <= 127 && isHeld (inputKeysAutomationLow + m);

                if (down && ! trigger)
                    postCommand ({ EngineCommand::Kind::automationLaneGenerate, m });

                trigger = down;
            }
        }

        if (heldCount > 1)
            state.previousLowest = -1;

        gate = true;
    }
    else
    {
        // 5. Nothing held: the triggers rearm, and the user scale goes back to row 37.
        state.triggers.fill (false);
        state.previousLowest = -1;

        const auto& userScale = melodicSequencer.userScale;
        selkor::ScaleRow stored {};
        auto identity = true;

        for (size_t p = 0; p < stored.size(); ++p)
        {
            const auto entry = (int) loadCached (userScale[p]);
            stored[p] = entry >= 0 && entry < 12 ? entry : (int) p;
            identity = identity && stored[p] == (int) p;
        }

        if (sustain && ! identity)
            askOnce (inputKeysRequest (inputKeysAskScaleReset, 0), [this] { return postUserScaleReset(); });

        if (scaleMode == inputKeysUserScale)
            postScaleEdit (stored, true);

        gate = outputMode == 0;
    }

    // A block that asks nothing lets the same request go out again later.
    if (askedThisBlock == 0)
        state.postedKeyRequest = 0;

    return state.melodicGate.exchange (gate);
}

//==============================================================================
bool SelkorEngine::processInputKeys() noexcept
{
    return runInputKeys (inputKeysScan (*this));
}

void SelkorEngine::takeInputKeys() noexcept
{
    // The keys change only with a block's incoming MIDI, a released input channel or a MIDI
    // input message, and each of those raises the request, so between them the last scan stands.
    if (midiInputState.inputKeys.requested.exchange (false) || ! midiInputState.inputKeys.keysScanned)
    {
        midiInputState.inputKeys.scannedKeys = inputKeysScan (*this);
        midiInputState.inputKeys.keysScanned = true;
    }

    runInputKeys (midiInputState.inputKeys.scannedKeys);
}
