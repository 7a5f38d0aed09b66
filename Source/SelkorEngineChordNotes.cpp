/*
 * Starts chord notes, both sequenced ones and those from an input chord, in the buffer of a block.
 * Both public starters check their context, choose the route buffer or the main one, and hand over
 * to startNoteOnOutput. That function asks the note table how the new onset meets a note already
 * on the key, then skips, joins or restrikes it. The table entry, the held flags and the held
 * count have to change together.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/KeyStrike.h"
#include "Service/LaneSubtrees.h"
#include "Utility/IntegerArithmetic.h"

namespace
{
    // Identifies chords as the source in the emit mask, the table entries and the posted key
    // events.
    constexpr int chordSource = 3;

    /** What both kinds of chord note do once the caller's own checks passed. */
    struct ChordNoteStart
    {
        SelkorEngine& engine;
        Service::NoteStateTable& table;
        int row;
        // Goes on the messages written to the buffer; sourceChannel goes on those posted to the
        // keyboards and into the table entry.
        int bufferChannel;
        juce::MidiBuffer& buffer;
        int position;
        int velocity;
        int end;
        int sourceChannel;
        bool post;         // tell the keyboards, on the source channel
    };

    // Both starters dereference the table, the engine and the main buffer as soon as this passes,
    // so the null checks must stay here.
    bool canStart (int note, bool skip, const Service::NoteStateTable* table, int row, const SelkorEngine* engine,
                   const juce::MidiBuffer* mainBuffer) noexcept
    {
        // A row outside the table has no entry to end the note later, so it must not sound at all.
        return ! skip && note >= 0 && note <= 127 && row >= 0 && row < 16 && table != nullptr && engine != nullptr
            && mainBuffer != nullptr;
    }

    void postChordNote (SelkorEngine& engine, const juce::MidiMessage& message) noexcept
    {
        engine.scheduleNoteEvent (chordSource, 0, message, SelkorEngine::VisualKeyFrom::playback, 0);
    }

    void startNoteOnOutput (int note, const ChordNoteStart& start) noexcept
    {
        auto& engine = start.engine;
        auto& entry = start.table[(size_t) start.row][(size_t) note];
        auto& held = engine.chordNotesHeld[(size_t) start.row][(size_t) note];
        // Velocity 127 becomes 1.0, the float scale that juce::MidiMessage::noteOn takes.
        const auto level = (float) start.velocity / 127.0f;
        const auto strike = Service::meetOnset (entry, start.buffer, start.bufferChannel, note, start.position);

        if (strike == Service::KeyStrike::skip)
            return;

        if (strike == Service::KeyStrike::join)
        {
            Service::joinOnset (entry, start.buffer, start.bufferChannel, note, start.end, start.velocity, chordSource,
                                start.sourceChannel);

            if (start.post)
                postChordNote (engine, juce::MidiMessage::noteOn (start.sourceChannel, note, level));

            // A joined key may be held already. Counting only the change from 0 to 1 keeps
            // chordNotesHeldCount equal to the number of set flags.
            if (held == 0)
            {
                held = 1;
                ++engine.chordNotesHeldCount;
            }

            return;
        }

        if (entry.isSounding() || held != 0)
        {
            // Must run before beginNote, since it reads from the entry whether the old note
            // reached the buffer.
            engine.endNoteBeforeRestrike (entry, start.buffer, start.bufferChannel, note, start.position);

            if (start.post)
                postChordNote (engine, juce::MidiMessage::noteOff (start.sourceChannel, note, (juce::uint8) 0));

            if (held != 0)
            {
                held = 0;
                --engine.chordNotesHeldCount;
            }
        }

        // A masked note is still posted and entered in the table; the entry is told whether it was
        // sent.
        const auto send = SelkorEngine::emitMaskAllows (engine.bondEmitMask(), chordSource, start.bufferChannel);

        if (send)
            engine.addBlockEvent (start.buffer, juce::MidiMessage::noteOn (start.bufferChannel, note, level), start.position);

        if (start.post)
            postChordNote (engine, juce::MidiMessage::noteOn (start.sourceChannel, note, level));

        entry.beginNote (start.position, start.end, start.velocity, chordSource, start.sourceChannel, send);
        // The flag is 0 by now, either from the start or cleared above, so the count may go up
        // without a test.
        held = 1;
        ++engine.chordNotesHeldCount;
    }
}

//==============================================================================
void SelkorEngine::startChordNote (int note, const ChordNoteContext& context) noexcept
{
    if (! canStart (note, context.skip, context.table, context.row, context.engine, context.mainBuffer))
        return;

    // Counts requests that pass the checks, including those that are then skipped or joined.
    context.engine->chordNoteOnCount.fetch_add (1);
    auto& buffer = context.routeBuffer != nullptr ? *context.routeBuffer : *context.mainBuffer;
    startNoteOnOutput (note, { *context.engine, *context.table, context.row, context.bufferChannel, buffer,
                               context.position, context.velocity, context.end, context.portChannel, true });
}

void SelkorEngine::startInputChordNote (int note, const InputChordNoteContext& context) noexcept
{
    if (! canStart (note, context.skip, context.table, context.row, context.engine, context.mainBuffer))
        return;

    auto& buffer = context.routeBuffer != nullptr ? *context.routeBuffer : *context.mainBuffer;
    // Input chord notes start at position 0 of the block and are not posted to the keyboards.
    startNoteOnOutput (note, { *context.engine, *context.table, context.row, context.bufferChannel, buffer, 0,
                               context.velocity, context.end, context.sourceChannel, false });
}

void SelkorEngine::endNoteBeforeRestrike (const Service::NoteState& entry, juce::MidiBuffer& midi, int channel,
                                          int note, int position) noexcept
{
    // One sample earlier keeps the release ahead of the new onset: position 64 gives 63. At
    // position 0 both fall on the same sample, so the caller must add this note-off before its
    // note-on. A note that never reached the buffer gets none.
    if (entry.sentToBuffer != 0)
        addBlockEvent (midi, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), juce::jmax (position - 1, 0));
}

//==============================================================================
double SelkorEngine::offlineMelodicSwing (int step, int loopStart) const noexcept
{
    return swingForStep (step, loopStart);
}

// The loop length is raised to at least 1, so an empty loop does not pass a zero length on.
double SelkorEngine::melodicStepStart (const OfflineMelodicRender& render, int step) const
{
    // The live step records mirror the state the renderer reads, so the schedulers' offset serves.
    return stepTimeOffset (step, render.loopStart, juce::jmax (1, (int) render.loopLength), -1, -1);
}
