/*
 * Turns one chord pitch into a note entry and hands it to startNoteEntry, either for a stepped
 * chord or for a chord replayed from the keys. Both starters pass the same gate, prefer the route
 * buffer when there is one and build the entry through one helper, so they differ in position,
 * source channel, shown channel and the note-on count. The offline queries at the end answer from
 * the same timing functions as live playback.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Playback/KeyStrike.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Utility/IntegerArithmetic.h"

namespace
{
    constexpr int chordSource = 3;

    // Runs before either starter dereferences the context, so a false result drops the note
    // silently. mainBuffer has to be set even when a route buffer will take the note.
    bool canStartChordNote (int note, bool skip, const Service::NoteStateTable* table, int row,
                            const SelkorEngine* engine, const juce::MidiBuffer* mainBuffer) noexcept
    {
        // A row outside the table has no entry to end the note later, so it must not sound at all.
        return ! skip && note >= 0 && note <= 127 && row >= 0 && row < 16 && table != nullptr && engine != nullptr
            && mainBuffer != nullptr;
    }

    /** The chord variant of a note entry: the key's held flag goes with it. shownChannel 0 keeps
        the keyboards out of it. */
    SelkorEngine::NoteEntry chordNoteEntry (const SelkorEngine& engine, int row, int bufferChannel, int note,
                                            int position, int velocity, int end, int sourceChannel,
                                            int shownChannel) noexcept
    {
        SelkorEngine::NoteEntry entry;
        entry.row = row;
        entry.channel = bufferChannel;
        entry.note = note;
        entry.position = position;
        // Counted in samples from the start of the current block, like position, so it may lie
        // well past the block's end.
        entry.due = end;
        entry.velocity = velocity;
        entry.source = chordSource;
        entry.sourceChannel = sourceChannel;
        // The emit mask decides at the strike whether the note is sent; a masked note still goes
        // on to startNoteEntry with send false.
        entry.send = SelkorEngine::emitMaskAllows (engine.bondEmitMask(), chordSource, bufferChannel);
        entry.shownChannel = shownChannel;
        entry.kind = SelkorEngine::NoteEntryKind::chord;
        return entry;
    }
}

//==============================================================================
void SelkorEngine::startChordNote (int note, const ChordNoteContext& context) noexcept
{
    if (! canStartChordNote (note, context.skip, context.table, context.row, context.engine, context.mainBuffer))
        return;

    auto& engine = *context.engine;
    engine.audioThread.chordNoteOnCount.fetch_add (1);
    auto& buffer = context.routeBuffer != nullptr ? *context.routeBuffer : *context.mainBuffer;
    engine.startNoteEntry (*context.table, buffer,
                           chordNoteEntry (engine, context.row, context.bufferChannel, note, context.position,
                                           context.velocity, context.end, context.portChannel, context.portChannel));
}

void SelkorEngine::startInputChordNote (int note, const InputChordNoteContext& context) noexcept
{
    if (! canStartChordNote (note, context.skip, context.table, context.row, context.engine, context.mainBuffer))
        return;

    auto& engine = *context.engine;
    auto& buffer = context.routeBuffer != nullptr ? *context.routeBuffer : *context.mainBuffer;
    // Replayed keys have no step position, so the note starts on the block's first sample.
    engine.startNoteEntry (*context.table, buffer,
                           chordNoteEntry (engine, context.row, context.bufferChannel, note, 0, context.velocity,
                                           context.end, context.sourceChannel, 0));
}

//==============================================================================
double SelkorEngine::offlineMelodicSwing (int step, int loopStart) const noexcept
{
    return swingForStep (step, loopStart);
}

// A loop length that truncates to 0, such as 0.5, is raised to 1, so the timing code is not handed
// an empty loop.
double SelkorEngine::melodicStepStart (const OfflineMelodicRender& render, int step) const
{
    // The live step records mirror the state the renderer reads, so the schedulers' offset serves.
    return stepTimeOffset (step, render.loopStart, juce::jmax (1, (int) render.loopLength), -1, -1);
}
