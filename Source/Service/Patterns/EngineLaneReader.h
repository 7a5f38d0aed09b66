#pragma once

#include "Service/Patterns/LaneReader.h"

class LaneDefinitions;
struct EngineSnapshot;
class SelkorEngine;

/** The engine's lane reader: what laneValueAtStep sees of the 43 lanes of one engine, read from
    the engine's live lane records with atomic loads (the audio thread's pinned snapshot joins
    when the engine publishes one). Built for one query on the caller's stack; any thread. */
class EngineLaneReader final : public LaneReader
{
public:
    explicit EngineLaneReader (const LaneDefinitions& definitions) noexcept;

    int currentPass() const noexcept override;
    bool laneExists (int lane) const noexcept override;
    bool laneHidden (int lane) const noexcept override;
    float laneParameter (int lane, int kind) const noexcept override;
    int activeQuarters (int lane) const noexcept override;
    int stepValue (int step, int lane, bool bank) const noexcept override;
    int listValue (int lane, int index) const noexcept override;
    int laneLength (int lane) const noexcept override;
    float deviceSplit() const noexcept override;
    bool pulse (int lane, int step, int count) const noexcept override;
    int note (int key, bool bank) const noexcept override;
    bool followsPhrase (int lane) const noexcept override;

private:
    /** The lane's stored setting at a position of its settings record, put through the macros
        that target that setting. */
    float modulatedSetting (int lane, int recordPosition) const noexcept;

    const LaneDefinitions& definitions;
    const SelkorEngine& engine;
    const EngineSnapshot* const snapshot;   // the calling thread's pinned snapshot, or null for the live values
};

/** The value of one of the engine's lanes at a step on a pass (laneValueAtStep through the
    engine's reader, with the same arguments). Any thread. */
int laneValueAt (const LaneDefinitions& definitions, int lane, int pass, int step, int start, int length,
                 float* amountOut, int range, bool* activeOut, int absoluteStep) noexcept;
