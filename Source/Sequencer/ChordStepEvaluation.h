#pragma once

#include "Engine/Snapshots/EngineSnapshot.h"
#include "Service/Chords/ChordShape.h"
#include "Service/Patterns/RhythmDeviation.h"

#include <array>
#include <cstdint>

class ChordSequencer;

/** What a chord step plays, worked out in one place for every reader: the block the step belongs
    to (walking back over the steps that hold the chord before them), the deviation lanes that fire
    on its pass, the block's velocity and the voiced chord. The block processing reads a chord
    table from its pinned snapshot; the offline render and the editors read the live tables, or a
    snapshot pinned on their thread. So the three can never disagree about a step.

    Pure and allocation-free. A snapshot table may be read on any thread that has it pinned; the
    live table reads atomics, except a step's interval text, which only the message thread or a
    holder of the engine's render lock may read (the binding writes it there). */
namespace ChordStepEvaluation
{
    enum Lane { bright = 0, add7, drop5, invert, octave, retrig, numLanes };

    static constexpr int maxNotes = 8;   // what ChordShape::voice writes

    /** The chord steps and lanes of a pinned snapshot. */
    class SnapshotTable
    {
    public:
        explicit SnapshotTable (const EngineSnapshot::Chord& chordPart) noexcept : chord (chordPart) {}

        int stepCount() const noexcept;
        const EngineSnapshot::ChordStep& step (int index) const noexcept;
        ChordShape shape (int index) const noexcept { return step (index).shape; }
        bool marked (int index, int lane) const noexcept { return step (index).deviationFlags[(size_t) lane] != 0; }

        bool laneHidden (int lane) const noexcept { return (chord.hiddenLaneMask & (1u << lane)) != 0; }
        Service::RhythmDeviation::Params laneParams (int lane) const noexcept;
        int laneValue (int lane, int index) const noexcept;

        /** The fields of a step that the evaluation reads, by name. */
        int key (int index) const noexcept        { return step (index).key; }
        int octave (int index) const noexcept     { return step (index).octave; }
        int inversion (int index) const noexcept  { return step (index).inversion; }
        bool held (int index) const noexcept      { return step (index).hold != 0; }
        bool muted (int index) const noexcept     { return step (index).mute != 0; }
        bool accented (int index) const noexcept  { return step (index).accent != 0; }
        bool legato (int index) const noexcept    { return step (index).slide != 0; }
        int couple (int index) const noexcept     { return step (index).couple; }

    private:
        const EngineSnapshot::Chord& chord;
    };

    /** The engine's live chord tables, as the state binds them. */
    class LiveTable
    {
    public:
        explicit LiveTable (const ChordSequencer& liveChord) noexcept : chord (liveChord) {}

        int stepCount() const noexcept;

        /** Parses the step's interval text: message thread or the render lock only. */
        ChordShape shape (int index) const;

        bool marked (int index, int lane) const noexcept;
        bool laneHidden (int lane) const noexcept;
        Service::RhythmDeviation::Params laneParams (int lane) const noexcept;
        int laneValue (int lane, int index) const noexcept;

        int key (int index) const noexcept;
        int octave (int index) const noexcept;
        int inversion (int index) const noexcept;
        bool held (int index) const noexcept;
        bool muted (int index) const noexcept;
        bool accented (int index) const noexcept;
        bool legato (int index) const noexcept;
        int couple (int index) const noexcept;

    private:
        int value (int index, int position) const noexcept;

        const ChordSequencer& chord;
    };

    /** What the reader brings besides the table. */
    struct Settings
    {
        int transpose = 36;        // "NOTE:TRANSPOSE": 36 keeps octave 3 at middle C
        int baseVelocity = 100;    // the accent velocity
        int chordVelocity = 100;   // "CHORD:VELOCITY": per cent of the base for an unaccented block
    };

    /** One chord step as it plays. */
    struct Chord
    {
        int pass = 0, step = 0;     // the pass and the step within the pattern
        int blockStart = -1;        // the block's first step, -1 when no step starts one
        bool rest = true;           // no step starts the block, or its first step is muted
        bool startsBlock = false;   // the step is its block's first
        int velocity = 0;           // 1..127; 0 makes the block silent
        std::array<bool, numLanes> fires {};
        ChordShape shape;           // the first step's shape after bright, add7 and drop5
        int noteCount = 0;          // 0 for a rest or a silent block
        std::array<int, maxNotes> notes {};
    };

    /** Chord step absoluteStep, counted over passes: nothing (a rest at step 0) for a table
        without steps or a step before the first. */
    Chord evaluate (const SnapshotTable&, std::int64_t absoluteStep, const Settings&) noexcept;
    Chord evaluate (const LiveTable&, std::int64_t absoluteStep, const Settings&);

    /** Whether the lane fires at the step on the pass. A hidden lane, and one with neither
        iterations nor repeats, never does. */
    bool laneFires (const SnapshotTable&, int lane, int pass, int step) noexcept;
    bool laneFires (const LiveTable&, int lane, int pass, int step) noexcept;

    /** The steps from step on that sound as one block: 1 + the steps after it that hold the
        chord on (a muted step ends it), at most the pattern's length. */
    int blockSpanFrom (const SnapshotTable&, int step) noexcept;
    int blockSpanFrom (const LiveTable&, int step) noexcept;
}
