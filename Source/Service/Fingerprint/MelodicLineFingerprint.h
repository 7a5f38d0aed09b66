#pragma once

#include "Service/Fingerprint/MelodicFingerprint.h"

namespace Service
{
    /** A line: one note event per step. */
    using MelodicLine = std::vector<MelodicGrammar::NoteStep>;

    /** The melodic fingerprint of lines made by any means, over a context: steps held to
        1..128, folded onto bars of barLength steps (0 or less: no folding). "no lines" as the
        error when there are none. Pure; any thread but the audio thread. */
    MelodicFingerprint melodicFingerprintFromLines (const std::vector<MelodicLine>& lines, const MelodicCookContext& context,
                                                    int stepCount, int barLength, const juce::String& name);

    /** A line written as text, one token a step, at most max (stepCount, 1) steps: a note name
        with octave ("C3" is 60, "F#2", "Eb4"), "!" for an accent and "~" for a slide; "=" holds
        the last note; "-" or "." rests. Unreadable tokens leave their steps empty. Pure. */
    MelodicLine parseMelodicLine (const juce::String& text, int stepCount);

    /** The harmony and drums a melodic style brings by itself: its own chord scale ("Minor"
        when it names none or one not known) over key C, and the drums of a rhythm grammar run
        of the rhythm style (or of the melodic style when that is no object). Never fails: a
        failed run leaves the drums empty. Any thread but the audio thread. */
    MelodicCookContext melodicContextFromStyle (const juce::var& melodicStyle, int stepCount, std::int64_t seed,
                                                const juce::var& rhythmStyle);
}
