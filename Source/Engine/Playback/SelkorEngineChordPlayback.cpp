/*
 * Evaluates chord steps, compares the wanted notes with audioThread.chordPlay.held, and starts,
 * prolongs or ends notes from that difference. playChordInput is the way in for held keys: with
 * the clock stopped it replays them through replayChordSet, and with it running a changed input
 * runs processChordStep again in mid-step. Both record the new set and its channel afterwards,
 * because the next comparison and its note-offs depend on them. The scale decision sits in
 * chordBlockScale, which stores nothing, so applyChordBlockScale and the offline walk share it.
 * The offline functions read the live table under renderLock and repeat the same block, restrike
 * and length rules in units of steps.
 */
#include "SelkorEngine.h"
#include "Sequencer/ChordStepEvaluation.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Chords/ChordShape.h"
#include "Service/Playback/KeyStrike.h"
#include "Service/Patterns/RhythmDeviation.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

// The chord part at its step boundaries: a block's chord, altered by the six deviation lanes and
// voiced, plays as a difference against what already sounds, so shared notes ring on. Each block
// also tells the melodic line which pitches are welcome, through row 37 or a root shift.
// Audio thread only; nothing here allocates or waits.

namespace
{
    /** A scale row as a chord block measures against it: row 37 is the learned scale, never the
        chord scale a block put there. */
    selkor::ScaleRow chordPlaybackScaleRow (const SelkorEngine& engine, int index) noexcept
    {
        const auto row = juce::jlimit (0, selkor::numScales - 1, index);
        return row == selkor::numScales - 1 ? SelkorEngine::unpackScaleRow (engine.chordScale().backup.load())
                                            : engine.scaleTable()[(size_t) row];
    }

    bool chordPlaybackContains (const int* notes, int count, int note) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (notes[i] == note)
                return true;

        return false;
    }

    /** Kept notes that still sound ring on until due; kept notes that ended and new notes start. */
    template <typename StartNote>
    void chordPlaybackKeepAndStart (const ChordNoteLists& lists, std::array<Service::NoteState, 128>& row, int due,
                                    const StartNote& startNote) noexcept
    {
        for (int i = 0; i < lists.keep.count; ++i)
        {
            const auto note = lists.keep.notes[(size_t) i];

            // This guards the index into row. The start list needs no such test here, as startNote
            // goes through canStartChordNote, which rejects the same pitches.
            if (note < 0 || note > 127)
                continue;

            // A sounding note just gets a new end, with no second attack. One whose length ran
            // out, or that was held while the output was off, is struck instead.
            if (row[(size_t) note].isSounding())
                row[(size_t) note].dueOffset = due;
            else
                startNote (note);
        }

        for (int i = 0; i < lists.start.count; ++i)
            startNote (lists.start.notes[(size_t) i]);
    }

    /** The fraction of a step the block's last step sounds: 1.002 ties into the next block. */
    double chordPlaybackLengthFactor (double length, bool legato) noexcept
    {
        // The three ranges join without a jump: length 0.25 gives 0.775, 0.5 gives 0.95, 0.6 gives
        // 0.9708 and 0.75 gives 1.002. Legato takes the tied value whatever the length.
        if (length > 0.75 || legato)
            return 1.002;

        if (length <= 0.5)
            return (2.0 * length * 35.0 + 60.0) / 100.0;

        return (length - 0.5) * 4.0 * 0.052 + 0.95;
    }
}

//==============================================================================
void SelkorEngine::processChordStep (std::int64_t absoluteStep, juce::MidiBuffer& midi, int offset, int samplesPerStep,
                                     bool inputChanged, int elapsed) noexcept
{
    const auto* snapshot = pinnedSnapshot();

    if (snapshot == nullptr)
        return;

    const auto& chord = snapshot->chord;
    const ChordStepEvaluation::SnapshotTable table (chord);
    const auto n = table.stepCount();

    // This has to precede stepAt and the evaluation, since n is the divisor when steps are
    // wrapped.
    if (n < 1 || absoluteStep < 0)
        return;

    const auto transpose = snapshot->melodic.noteTranspose;
    const auto played = ChordStepEvaluation::evaluate (table, absoluteStep,
                                                       { transpose, snapshot->global.baseAccent, getChordVelocity() });
    const auto step = played.step;
    const auto rest = played.rest;
    const auto startsBlock = played.startsBlock;
    const auto velocity = played.velocity;
    const auto& fires = played.fires;
    // Wraps in both directions: with 8 steps, the step before step 0 is step 7.
    const auto stepAt = [&] (std::int64_t k) { return (int) Utility::floorMod (k, n); };

    const auto input = readHeldInput();
    // One key alone does not replace the pattern's chord unless it is latched; two or more do.
    const auto inputHeld = input.count >= 2 || (input.count == 1 && input.latched);
    std::array<int, NoteSet::capacity> notes {};
    auto count = 0;

    // A rest or zero velocity leaves count at 0, and comparing with the empty set is what ends the
    // chord before it.
    if (! rest && velocity > 0)
    {
        if (inputHeld)
        {
            for (int i = 0; i < input.count && count < NoteSet::capacity; ++i)
                if (input.notes[(size_t) i] >= 0 && input.notes[(size_t) i] < 128)
                    notes[(size_t) count++] = input.notes[(size_t) i];
        }
        else
        {
            count = std::min (played.noteCount, NoteSet::capacity);
            std::copy (played.notes.begin(), played.notes.begin() + count, notes.begin());
        }
    }

    // The output: the chord part's rig channel, or none while "CHORD:CHANNEL" turns it off.
    const auto outputOn = chord.channel > 0;
    // The clamp keeps channel - 1 a valid index into the note tables even while the output is off.
    const auto channel = juce::jlimit (1, 16, chordSequencer.route.channel.load());
    const auto length = (double) getChordLength();
    const auto previousIsOther = n > 1;
    // Shared notes ring into a new block if the block before was legato or the length is tied,
    // provided the channel is unchanged: a note cannot carry over to another channel. A one-step
    // pattern has no other block to hold over from, so it strikes again each time.
    const auto holdsOver = previousIsOther && (table.legato (stepAt (step - 1)) || length > 0.75)
                        && channel == audioThread.chordPlay.channel;
    // A change of keys in mid-step must not strike the shared notes again, so it overrides both
    // the block start and the retrig lane.
    const auto restrike = ! inputChanged && ((startsBlock && ! holdsOver) || fires[ChordStepEvaluation::retrig]);

    const auto lists = diffChordNotes (audioThread.chordPlay.held, notes.data(), count, restrike);

    // Within a block whose notes stay the same nothing is touched, and the ends set earlier stand.
    if (startsBlock || lists.stop.count > 0 || lists.start.count > 0)
    {
        // The span is counted from this step, not from the block's start, so a change inside the
        // block still ends with the block. With 4 steps left, factor 1.002 and 6000 samples per
        // step, the length is 4.002 * 6000 = 24012 samples.
        const auto span = ChordStepEvaluation::blockSpanFrom (table, step);
        const auto lastLegato = table.legato (stepAt (step + span - 1));
        const auto factor = chordPlaybackLengthFactor (length, lastLegato);
        const auto noteLength = (int) std::llround (((double) span - 1.0 + factor) * (double) samplesPerStep);
        auto due = offset + noteLength;

        // Here the step began elapsed samples ago, so the length is shortened to keep the end on
        // the step grid: 24012 with 2000 elapsed becomes 22012. At least one sample is left.
        if (inputChanged)
            due = std::max (offset + 1, due - elapsed);

        // The demo synth gets the same difference through its own queue, with lengths relative to
        // the event, hence due - offset. It also plays when the emit mask blocks the channel, if
        // the bond is being followed.
        if (isDemoSoundEnabled() && (emitMaskAllows (bondEmitMask(), 3, channel) || bondState.followsBond.load()))
        {
            auto& events = demoSynth.eventQueue();

            for (int i = 0; i < lists.stop.count; ++i)
                DemoSynth::pushChordEnd (events, offset, lists.stop.notes[(size_t) i]);

            for (int i = 0; i < lists.keep.count; ++i)
                DemoSynth::pushChordContinue (events, offset, lists.keep.notes[(size_t) i], velocity, due - offset);

            for (int i = 0; i < lists.start.count; ++i)
                DemoSynth::pushChordStart (events, offset, lists.start.notes[(size_t) i], velocity, due - offset);
        }

        auto& row = audioThread.blockNoteStates[(size_t) channel - 1];

        for (int i = 0; i < lists.stop.count; ++i)
        {
            const auto note = lists.stop.notes[(size_t) i];

            // The note-off belongs on the channel the chord started on, which may differ from the
            // current one. chordPlay.channel is therefore replaced only at the end of this branch.
            if (note >= 0 && note < 128 && audioThread.chordPlay.channel >= 1 && audioThread.chordPlay.channel <= 16)
                audioThread.blockNoteStates[(size_t) audioThread.chordPlay.channel - 1][(size_t) note].endAt (offset);
        }

        if (outputOn)
        {
            // Velocity is limited before it is narrowed to 8 bits, so a large value cannot wrap.
            // The lower bound is 1 because MIDI reads a note-on with velocity 0 as a note-off.
            const ChordNoteContext context { false, offset, &audioThread.blockNoteStates, channel - 1, this, channel, nullptr, &midi,
                                             channel, (std::uint8_t) juce::jlimit (1, 127, velocity), due };

            chordPlaybackKeepAndStart (lists, row, due, [&context] (int note) { startChordNote (note, context); });
        }

        // Held flags of another channel, or of notes that left the chord, end here.
        for (int c = 0; c < 16 && audioThread.chordNotesHeldCount > 0; ++c)
        {
            for (int note = 0; note < 128; ++note)
            {
                auto& held = audioThread.chordNotesHeld[(size_t) c][(size_t) note];

                // A flag survives only on the current channel, with the output on and the note
                // still in the chord. With the output off, this loop therefore releases all
                // flagged notes.
                if (held == 0 || (c == channel - 1 && outputOn && chordPlaybackContains (notes.data(), count, note)))
                    continue;

                auto& entry = audioThread.blockNoteStates[(size_t) c][(size_t) note];

                if (entry.isSounding())
                {
                    const auto noteOff = juce::MidiMessage::noteOff (c + 1, note, (juce::uint8) 0);

                    // A note whose own length ran out earlier in this block ends there: the
                    // block's scheduled note-offs run after the chord steps, so without this a
                    // note would last up to the next step in long blocks and not in short ones.
                    if (entry.sentToBuffer != 0)
                        addBlockEvent (midi, noteOff, std::min (entry.dueOffset, (std::int32_t) offset));

                    // Outside the sentToBuffer test, so a note that was not sent to the buffer is
                    // also cleared from the display.
                    showNoteOff (entry, noteOff, VisualKeyFrom::playback);
                }

                // Flag and counter change together: the outer loop stops once the counter reaches
                // 0, so a counter that ran low would leave flags set on later channels.
                held = 0;
                audioThread.chordNotesHeldCount = std::max (0, audioThread.chordNotesHeldCount - 1);
                entry.clearTiming();
            }
        }

        // Recorded with the output off too, so the comparison follows the pattern. When the output
        // returns, a kept note has no sounding entry and is started then.
        audioThread.chordPlay.held.count = 0;

        for (int i = 0; i < count; ++i)
            audioThread.chordPlay.held.notes[(size_t) audioThread.chordPlay.held.count++] = notes[(size_t) i];

        audioThread.chordPlay.valid = count > 0;
        audioThread.chordPlay.channel = channel;
    }

    // The melodic line's scale follows the chord that plays, whether or not it is sent.
    const auto lowering = 36 - transpose;
    // The shift amounts to note - 36 + transpose. At transpose 0, note 60 becomes 24 and stays
    // pitch class 0; at transpose 5 it becomes 29, pitch class 5.
    std::array<int, NoteSet::capacity> lowered {};

    for (int i = 0; i < count; ++i)
        lowered[(size_t) i] = notes[(size_t) i] - lowering;

    // -1 means the keys give no root, so the block's own key value counts.
    auto inputRoot = -1;

    if (inputHeld && count > 0)
    {
        // If no chord is recognised, the lowest held note serves as root: note 43 with lowering 36
        // gives 7.
        const auto recognised = ChordShape::fromNotes (notes.data(), count);
        auto lowest = notes[0];

        for (int i = 1; i < count; ++i)
            lowest = std::min (lowest, notes[(size_t) i]);

        inputRoot = (int) Utility::floorMod ((recognised.root >= 0 ? recognised.root : lowest) - lowering, 12);
    }

    // Reached on unchanged steps as well, so the scale is settled again at each step. A rest
    // passes mode 0 and no notes, which ends in switching the chord scale off.
    applyChordBlockScale (rest ? 0 : table.couple (played.blockStart), rest ? 0 : table.key (played.blockStart), inputRoot,
                          lowered.data(), count);
}

void SelkorEngine::applyChordBlockScale (int mode, int blockRoot, int inputRoot, const int* notes, int count) noexcept
{
    const auto scale = chordBlockScale (mode, blockRoot, inputRoot, notes, count);

    if (scale.action == ChordBlockScale::keep)
        return;

    // Both remaining actions need the learned scale back in place. Following the root then shifts
    // that scale, so the shift is set after the restore.
    if (scale.action != ChordBlockScale::holdRow)
    {
        crossThread.chordScale.followsRoot.store (false);
        crossThread.chordScale.rootShift.store (0);
        restoreLearnedScaleInBlock();

        if (scale.action == ChordBlockScale::followRoot)
        {
            crossThread.chordScale.followsRoot.store (true);
            crossThread.chordScale.rootShift.store (scale.rootShift);
        }

        return;
    }

    PitchMap pitchMap {};

    for (size_t p = 0; p < pitchMap.size(); ++p)
        pitchMap[p] = scale.row[p];

    // Must come before the row is overwritten, or the learned scale could not be restored later.
    saveLearnedScale();
    crossThread.chordScale.row.store (packScaleRow (scale.row));
    crossThread.chordScale.hash.store (couplingMapHash (pitchMap));
    crossThread.chordScale.followsRoot.store (false);
    crossThread.chordScale.rootShift.store (0);
    crossThread.chordScale.mode.store (scale.mode);
    // Raised last, when row, hash and mode already describe the new scale.
    crossThread.chordScale.active.store (true);
}

// Decides without storing anything, which lets the offline walk call it for blocks that are not
// playing. notes must already be lowered, and inputRoot is -1 when no keys give a root.
SelkorEngine::ChordBlockScale SelkorEngine::chordBlockScale (int mode, int blockRoot, int inputRoot, const int* notes,
                                                             int count) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    ChordBlockScale result;

    if (mode == 3)
        return result;

    // From here on, each early return means the chord scale goes off, unless the action is set
    // again first.
    result.action = ChordBlockScale::switchOff;

    if (mode == 4)
        return result;

    if (mode == 5)
    {
        // A root from held keys takes precedence over the one stored in the block.
        const auto root = inputRoot >= 0 ? inputRoot : blockRoot;
        auto shift = (int) Utility::floorMod (root - getChordKey(), 12);

        // Takes the shorter way round the octave, giving -5 to 6. With key 2 and root 11 the
        // difference is 9, which becomes -3; a tritone stays at 6.
        if (shift > 6)
            shift -= 12;

        result.action = ChordBlockScale::followRoot;
        result.rootShift = shift;
        return result;
    }

    std::array<int, 12> map {};
    const auto tones = count > 0 ? nearestChordToneMap (notes, count, map.data()) : 0;
    // Without a snapshot the cached parameter value is used instead.
    const auto scaleMode = snapshot != nullptr ? snapshot->melodic.scaleMode : loadCached (melodicSequencer.scaleMode);
    auto& row = result.row;

    if (mode == 6)
    {
        if (tones == 0)
            return result;

        // Any row of the table, 0..37, else the melodic scale.
        const auto* chosen = keptParameter (crossThread.chordScaleParameter, "CHORD:SCALE");
        // A missing parameter gives -1, which fails the range test below and so selects the
        // melodic scale.
        const auto chordScaleIndex = chosen != nullptr ? juce::roundToInt (chosen->load()) : -1;
        const auto scale = chordPlaybackScaleRow (*this, chordScaleIndex >= 0 && chordScaleIndex < selkor::numScales
                                                             ? chordScaleIndex : scaleMode);
        const auto key = getChordKey();

        // A pitch class that belongs to the chosen scale in this key stays, and the others go to
        // the chord tone map. For key 2 and p 4 the scale is read at 2: if it holds 2 there, (2 +
        // 2) % 12 is 4 and p stays.
        for (int p = 0; p < 12; ++p)
            row[(size_t) p] = (key + scale[(size_t) Utility::floorMod (p - key, 12)]) % 12 == p ? p : map[(size_t) p];

        // Reported as mode 3 to set it apart from 1 and 2. There is no clash with an incoming mode
        // 3, which has already returned above.
        mode = 3;
    }
    else
    {
        // An unknown mode is treated as 0, which leaves the choice to the melodic part's scale
        // source.
        if (mode < 0 || mode > 2)
            mode = 0;

        if (mode == 0)
        {
            const auto source = snapshot != nullptr ? snapshot->melodic.scaleSource : loadCached (melodicSequencer.scaleSource);

            if (source == 0)
                return result;

            // Source 2 keeps the learned notes next to the chord tones; any other source but 0
            // uses the chord tones alone.
            mode = source == 2 ? 2 : 1;
        }

        if (tones == 0)
            return result;

        // An index out of range falls back to row 0. The clamp in chordPlaybackScaleRow alone
        // would turn one that is too high into row 37.
        const auto learned = chordPlaybackScaleRow (*this, scaleMode >= 0 && scaleMode < selkor::numScales ? scaleMode : 0);

        // In mode 2 a pitch class that the learned row maps to itself stays put. In mode 1 all
        // twelve go through the chord tone map.
        for (int p = 0; p < 12; ++p)
            row[(size_t) p] = mode == 2 && learned[(size_t) p] == p ? p : map[(size_t) p];
    }

    result.action = ChordBlockScale::holdRow;
    result.mode = mode;
    return result;
}

//==============================================================================
void SelkorEngine::replayChordSet (juce::MidiBuffer& midi, const int* notes, int count, int velocity, int due) noexcept
{
    const auto channel = juce::jlimit (1, 16, chordSequencer.route.channel.load());
    auto& row = audioThread.blockNoteStates[(size_t) channel - 1];
    // No restrike: while the keys stay down this runs again and again with the same set, and each
    // run must merely prolong the notes.
    const auto lists = diffChordNotes (audioThread.chordPlay.held, notes, count, false);

    // Notes that left end at the start of the block, on the channel they started on.
    for (int i = 0; i < lists.stop.count; ++i)
    {
        const auto note = lists.stop.notes[(size_t) i];
        // Before any chord has played, the stored channel may not be valid; the current one then
        // stands in.
        const auto c = audioThread.chordPlay.channel >= 1 && audioThread.chordPlay.channel <= 16 ? audioThread.chordPlay.channel : channel;

        if (note < 0 || note > 127)
            continue;

        auto& entry = audioThread.blockNoteStates[(size_t) c - 1][(size_t) note];
        Service::dropHeldChordNote (audioThread.chordNotesHeld, audioThread.chordNotesHeldCount, entry, c, note);
        entry.endAt (0);
    }

    const InputChordNoteContext context { false, &audioThread.blockNoteStates, channel - 1, this, channel, nullptr, &midi,
                                          juce::jlimit (1, 127, velocity), due, channel };

    chordPlaybackKeepAndStart (lists, row, due, [&context] (int note) { startInputChordNote (note, context); });

    audioThread.chordPlay.held.count = 0;

    // With a count of 0 the loop does not read notes, so a null pointer is allowed for ending the
    // whole chord.
    for (int i = 0; i < count && i < NoteSet::capacity; ++i)
        audioThread.chordPlay.held.notes[(size_t) audioThread.chordPlay.held.count++] = notes[i];

    audioThread.chordPlay.valid = audioThread.chordPlay.held.count > 0;
    audioThread.chordPlay.channel = channel;
}

void SelkorEngine::playChordInput (juce::MidiBuffer& midi, int numSamples) noexcept
{
    const auto& clock = chordSequencer;
    const auto* snapshot = pinnedSnapshot();
    // samplesPerStep is tested here because the running path below divides by it.
    const auto running = clock.currentStep >= 0 && clock.loopSteps > 0 && clock.samplesPerStep > 0;

    if (! running)
    {
        if (hostTransport.isPlaying())
        {
            // The clock waits for its first chord step: nothing of the last chord rings into it.
            if (audioThread.chordPlay.held.count > 0)
                replayChordSet (midi, nullptr, 0, 100, 0);

            return;
        }

        std::array<int, NoteSet::capacity> keys {};
        auto count = 0;
        const auto input = readHeldInput();

        // With the pedal down, the latched set is played rather than the keys under the fingers,
        // which may already be up.
        if (midiInputState.sustainHeld.load() && input.latched)
        {
            for (int i = 0; i < input.count && count < NoteSet::capacity; ++i)
                keys[(size_t) count++] = input.notes[(size_t) i];
        }
        else
        {
            // Channel by channel, in memory order; each key is read on its own, so relaxed is enough.
            std::uint64_t down = 0;   // bit k: key 24 + k

            // Merging the channels in one mask makes a key held on two channels count once. The 60
            // keys from 24 to 83 fit in 64 bits; key 60 is bit 36.
            for (const auto& channelKeys : midiInputState.heldInputNotes)
                for (int note = 24; note <= 83; ++note)
                    if (channelKeys[(size_t) note].load (std::memory_order_relaxed) >= 0)
                        down |= 1ull << (note - 24);

            // Reading upwards gives ascending notes, and if more keys are down than a note set
            // holds, the lowest ones are kept.
            for (int note = 24; note <= 83 && count < NoteSet::capacity; ++note)
                if (((down >> (note - 24)) & 1u) != 0)
                    keys[(size_t) count++] = note;
        }

        // "CHORD:CHANNEL" 0 turns the chord output off, for the keys played through too.
        if (snapshot != nullptr && snapshot->chord.channel <= 0)
            count = 0;

        // Having no keys is not enough to leave: a chord that still sounds has to be replaced by
        // the empty set below.
        if (count == 0 && audioThread.chordPlay.held.count == 0)
            return;

        const auto velocity = snapshot != nullptr ? snapshot->global.baseAccent : 100;
        const auto samples = std::max (0, numSamples);
        // The end lies past this block so that the next call can move it on before the notes run
        // out: 512 samples give 1024, and 64 give 320.
        replayChordSet (midi, keys.data(), count, velocity, samples + std::max (256, samples));
        return;
    }

    if (snapshot == nullptr || snapshot->chord.stepCount <= 0)
        return;

    const auto input = readHeldInput();
    const auto& last = audioThread.chordPlay.lastInput;
    // Only the notes within count are compared, as the rest of the array means nothing. The clamp
    // keeps an odd count inside the array.
    const auto changed = input.count != last.count || input.latched != last.latched
                      || ! std::equal (input.notes.begin(), input.notes.begin() + std::clamp (input.count, 0, 8), last.notes.begin());

    if (! changed)
        return;

    // Stored before the step is processed, so one change leads to one pass and not to one in each
    // block.
    audioThread.chordPlay.lastInput = input;

    const auto sinceAnchor = audioThread.samplePosition - clock.anchorTime;
    // Rounding down keeps elapsed between 0 and samplesPerStep - 1, even before the anchor. With
    // 6000 samples per step, 14000 gives whole 2 and elapsed 2000, while -1000 gives -1 and 5000.
    const auto whole = (std::int64_t) Utility::floorDivide (sinceAnchor, (std::int64_t) clock.samplesPerStep);
    const auto elapsed = (int) (sinceAnchor - whole * clock.samplesPerStep);
    // With loop count 3, 16 loop steps, current step 5, offset 0 and whole 2 this is 48 + 5 + 2 =
    // 55. A negative result is turned away by processChordStep.
    const auto step = (std::int64_t) clock.loopCount * clock.loopSteps + clock.currentStep - clock.stepOffset + whole;

    processChordStep (step, midi, 0, clock.samplesPerStep, true, elapsed);
}

// Puts the melodic line back on the learned scale with no root shift. It does not touch chordPlay
// itself, so ending notes that still sound is up to the caller.
void SelkorEngine::resetChordAndInputPlayback() noexcept
{
    crossThread.chordScale.followsRoot.store (false);
    crossThread.chordScale.rootShift.store (0);
    restoreLearnedScaleInBlock();
    midiInputState.inputKeys.recordPosition.store (-1);
}

//==============================================================================
// Offline: the same chord rules on the live chord table, for renders off the audio thread.

void SelkorEngine::chordLanesInUse (std::array<bool, 6>& flags) const noexcept
{
    flags.fill (false);
    // The cap keeps the loop inside the step array even if the stored count is larger.
    const auto n = juce::jmin (chordSequencer.stepCount.load(), Sequencer::maxSteps);

    for (int s = 0; s < n; ++s)
        for (size_t lane = 0; lane < flags.size(); ++lane)
            if (loadCached (chordSequencer.steps[(size_t) s].deviationFlags[lane]) != 0)
                flags[lane] = true;
}

void SelkorEngine::chordStepOffline (int absoluteStep, [[maybe_unused]] const std::array<bool, 6>& lanesInUse,
                                     ChordStepOffline& out)
{
    out = {};

    // renderChordEvents and chordScalesForMelodicSteps already hold this lock when they call in;
    // that works because JUCE's critical section can be entered again by the same thread.
    const juce::ScopedLock lock (crossThread.renderLock);
    const ChordStepEvaluation::LiveTable table (chordSequencer);
    const auto n = table.stepCount();

    if (n < 1 || absoluteStep < 0)
        return;

    const auto played = ChordStepEvaluation::evaluate (table, absoluteStep, offlineChordSettings());
    // Set before the return for rests, so the caller learns of a retrigger on a silent step too.
    out.retrig = played.fires[ChordStepEvaluation::retrig];

    if (played.rest)
        return;

    const auto first = played.blockStart;
    // Counted from the block's start, unlike in processChordStep, so extraSteps describes the
    // whole block whichever of its steps was asked for: 3 for a block of 4.
    const auto span = ChordStepEvaluation::blockSpanFrom (table, first);

    out.sounds = true;
    out.blockStart = first;
    out.extraSteps = span - 1;
    out.legato = table.legato ((int) Utility::floorMod ((std::int64_t) first + span - 1, n));
    out.scaleMode = table.couple (first);
    out.velocity = played.velocity;
    out.noteCount = juce::jlimit (0, (int) out.notes.size(), played.noteCount);
    std::copy (played.notes.begin(), played.notes.begin() + out.noteCount, out.notes.begin());
}

ChordStepEvaluation::Settings SelkorEngine::offlineChordSettings() const noexcept
{
    // The same three settings that processChordStep takes from its snapshot, read here from the
    // cached values, since offline code works on the live table.
    return { loadCached (melodicSequencer.noteTranspose), loadCached (crossThread.cachedValues.baseAccent),
             getChordVelocity() };
}

// Times are in steps, and a request longer than the pattern runs round it again. A muted part or a
// step count out of range gives an empty list.
std::vector<ChordNoteEvent> SelkorEngine::renderChordEvents (int steps)
{
    const auto n = chordSequencer.stepCount.load();

    if (steps <= 0 || n < 1 || n > Sequencer::maxSteps || isChordMuted())
        return {};

    const juce::ScopedLock lock (crossThread.renderLock);
    const ChordStepEvaluation::LiveTable table (chordSequencer);
    const auto stepAt = [n] (std::int64_t k) { return (int) Utility::floorMod (k, n); };

    std::array<bool, 6> lanesInUse {};
    chordLanesInUse (lanesInUse);

    const auto length = (double) getChordLength();

    ChordNoteList list;
    // Plays the part that chordPlay.held has in live playback: the set each step is compared with.
    NoteSet sounding;
    ChordStepOffline chord;

    for (int e = 0; e < steps; ++e)
    {
        chordStepOffline (e, lanesInUse, chord);

        const auto step = e % n;
        const auto startsBlock = ! table.held (step);
        // The live rule without its channel test, as a render has no channel to change.
        const auto holdsOver = n > 1 && (table.legato (stepAt (step - 1)) || length > 0.75);
        const auto restrike = chord.retrig || (startsBlock && ! holdsOver);

        std::array<int, 8> notes {};
        const auto count = chord.sounds ? chord.noteCount : 0;

        for (int i = 0; i < count; ++i)
            notes[(size_t) i] = chord.notes[(size_t) i];

        const auto lists = diffChordNotes (sounding, notes.data(), count, restrike);

        if (! startsBlock && lists.stop.count == 0 && lists.start.count == 0)
            continue;

        // The notes ring to the end of the block from this step on.
        const auto span = ChordStepEvaluation::blockSpanFrom (table, step);
        const auto factor = chordPlaybackLengthFactor (length, table.legato (stepAt (step + span - 1)));

        list.currentTime = e;
        // At step 8, with a span of 4 and factor 0.95, the notes end at 8 + 4 - 1 + 0.95 = 11.95.
        list.currentEndTime = e + span - 1 + factor;
        list.currentVelocity = chord.velocity;

        // Closing comes before opening, so a pitch found in both lists ends its old event before
        // the new one begins.
        for (int i = 0; i < lists.stop.count; ++i)
            list.closeChordNote (lists.stop.notes[(size_t) i], e);

        for (int i = 0; i < lists.keep.count; ++i)
            list.keepChordNote (lists.keep.notes[(size_t) i]);

        for (int i = 0; i < lists.start.count; ++i)
            list.openChordNote (lists.start.notes[(size_t) i]);

        sounding = mergeNoteLists (lists);
    }

    // No later step closes what is still open, so infinity takes the place of that step's time.
    for (int note = 0; note < 128; ++note)
        list.closeChordNote (note, std::numeric_limits<double>::infinity());

    return list.events;
}

// Walks the chord pattern from its first step and notes the scale in force at each melodic step.
// The walk cannot begin in the middle, because a block may keep the scale set by an earlier one.
std::vector<SelkorEngine::ChordScaleStep> SelkorEngine::chordScalesForMelodicSteps (int count)
{
    // The line starts where a stopped engine stands: the chord scale off, row 37 the learned scale.
    ChordScaleStep state;
    // Once a backup is taken the live row may hold a chord scale, and the learned one is then in
    // the backup.
    state.row = unpackScaleRow (crossThread.chordScale.backupTaken.load() ? crossThread.chordScale.backup.load() : crossThread.chordScale.row.load());

    // Filled with the learned scale in advance, so the early return below still hands back one
    // usable entry per step.
    std::vector<ChordScaleStep> scales ((size_t) juce::jmax (0, count), state);
    const auto n = chordSequencer.stepCount.load();

    if (scales.empty() || n < 1 || n > Sequencer::maxSteps || isChordMuted())
        return scales;

    const juce::ScopedLock lock (crossThread.renderLock);

    std::array<bool, 6> lanesInUse {};
    chordLanesInUse (lanesInUse);

    const auto learned = state.row;
    const auto lowering = 36 - loadCached (melodicSequencer.noteTranspose);
    const auto chordFactor = (double) getChordSpeedFactor();
    const auto melodicFactor = (double) getMelodicSpeedFactor();
    ChordStepOffline chord;
    std::int64_t nextChordStep = 0;

    for (size_t j = 0; j < scales.size(); ++j)
    {
        // Converts through the two speeds: chord factor 1 and melodic factor 2 put melodic step 5
        // on chord step 2. A melodic factor of 0 stays on chord step 0 instead of dividing by it.
        const auto chordStep = melodicFactor > 0.0 ? (std::int64_t) std::floor ((double) j * chordFactor / melodicFactor) : 0;

        // Catches up on all chord steps passed since the last melodic step; at double chord speed,
        // melodic step 3 handles chord steps 5 and 6. If no new chord step is due, the state
        // carries over. The upper bound protects the cast to int.
        for (; nextChordStep <= chordStep && nextChordStep <= std::numeric_limits<std::int32_t>::max(); ++nextChordStep)
        {
            chordStepOffline ((int) nextChordStep, lanesInUse, chord);

            // As playback reads a block: a rest plays mode 0 without notes.
            std::array<int, 8> lowered {};
            const auto noteCount = chord.sounds ? juce::jlimit (0, (int) lowered.size(), (int) chord.noteCount) : 0;

            for (int i = 0; i < noteCount; ++i)
                lowered[(size_t) i] = chord.notes[(size_t) i] - lowering;

            const auto blockRoot = chord.sounds
                                 ? loadCached (chordSequencer.steps[(size_t) chord.blockStart].values[0])
                                 : 0;
            // A render has no held keys, so the input root is -1 and the block's own root is used.
            const auto block = chordBlockScale (chord.sounds ? chord.scaleMode : 0, blockRoot, -1, lowered.data(),
                                                noteCount);

            switch (block.action)
            {
                case ChordBlockScale::keep:
                    break;

                case ChordBlockScale::switchOff:
                case ChordBlockScale::followRoot:
                    // Starting from a fresh state clears active as well, so a scale held by an
                    // earlier block does not linger.
                    state = {};
                    state.row = learned;
                    state.followsRoot = block.action == ChordBlockScale::followRoot;
                    state.rootShift = state.followsRoot ? block.rootShift : 0;
                    break;

                case ChordBlockScale::holdRow:
                    // The reset drops any root shift left by an earlier block, matching what
                    // applyChordBlockScale stores for a held row.
                    state = {};
                    state.active = true;
                    state.row = block.row;
                    break;
            }
        }

        scales[j] = state;
    }

    return scales;
}

// followsRoot is not passed on. The walk above sets the shift to 0 when it switches the scale off,
// so rootShift alone carries the information.
SelkorEngine::ChordScaleOverride SelkorEngine::chordScaleOverrideFor (const ChordScaleStep& scale) noexcept
{
    ChordScaleOverride result;
    result.active = scale.active;
    result.row = packScaleRow (scale.row);
    result.rootShift = scale.rootShift;
    return result;
}
