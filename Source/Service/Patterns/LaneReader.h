#pragma once

/** What the deviation evaluation (laneValueAtStep) reads of a lane: its settings, its stored step
    values and its value list, and the few engine values the device lane needs.

    A reader is a short-lived view built for one query; the engine's reader answers from the
    calling thread's pinned playback snapshot or the live lane records, tests answer from tables,
    and the rhythm and chord deviation lanes wrap their settings and callables in one. Lane
    indexes are those of LaneDefinitions (0..42). Every operation is allocation-free and takes no
    lock, so a reader can be used on the audio thread. */
class LaneReader
{
public:
    virtual ~LaneReader() = default;

    /** The pass being played, at least 0. */
    virtual int currentPass() const noexcept = 0;

    /** The lane has its settings and its values. */
    virtual bool laneExists (int lane) const noexcept = 0;

    /** Lanes 0..10 only: the lane is hidden and does not deviate. */
    virtual bool laneHidden (int lane) const noexcept = 0;

    /** The lane's iterations, repeats, rotation or threshold (LaneDefinitions::ParameterKind 0..3)
        after macro modulation; 0 for another kind or a missing lane. */
    virtual float laneParameter (int lane, int kind) const noexcept = 0;

    /** The lane's impact mask: bit q set when quarter q plays its iterations; unmodulated. */
    virtual int activeQuarters (int lane) const noexcept = 0;

    /** The stored value of the lane at step 0..127 in the melodic pattern (bank false) or its
        anti-pattern (bank true); 0 outside the ranges. */
    virtual int stepValue (int step, int lane, bool bank) const noexcept = 0;

    /** Entry 0..2047 of the lane's value list; 0 or less means no value. */
    virtual int listValue (int lane, int index) const noexcept = 0;

    /** The number of steps the lane's value blocks span, at least 1. */
    virtual int laneLength (int lane) const noexcept = 0;

    /** The device split note after macro modulation. */
    virtual float deviceSplit() const noexcept = 0;

    /** Whether the lane's pulse pattern puts a pulse on step 0..count - 1 (isPulseStep with the
        lane's modulated pulses). */
    virtual bool pulse (int lane, int step, int count) const noexcept = 0;

    /** The pitch that key index key sounds in the pattern (bank false) or anti-pattern (true). */
    virtual int note (int key, bool bank) const noexcept = 0;

    /** False for an automation lane that runs on a rhythm voice's or the chord part's clock: the
        phrase lane does not switch its bank. */
    virtual bool followsPhrase (int lane) const noexcept = 0;

    /** Whether the phrase lane (7) fires at the step, folded into the window, on the current pass:
        then the other lanes read the anti-pattern's values there. */
    bool phraseBank (int step, int start, int length) const noexcept;
};
