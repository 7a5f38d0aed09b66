#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "GateCheck.h"

/** The records the melodic grammar fills: the generated lines and the report of one run.
    Plain values, copied freely; a run writes them on its caller's thread. */
namespace Service::MelodicGrammar
{
    /** The rule kinds the melodic grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray ruleKinds();

    /** One step of a generated line. An attack is a step that is on and not tie. */
    struct NoteStep
    {
        /** The step sounds: an attack, or the continuation of a held note when tie is set. */
        bool on = false;
        /** MIDI note 0..127; -1000 while a run has not given an attack its pitch yet. */
        int pitch = 0;
        bool accent = false;
        /** Glides into the next step. */
        bool slide = false;
        /** Outside the run's scale: approach and passing notes. */
        bool chromatic = false;
        /** Continues the note of the previous step. */
        bool tie = false;
        /** Placed on a drum role's hit; later edits leave it in place. */
        bool anchored = false;
        int velocity = 100;
        int probability = 100;
        /** Trig condition code, 0 for none. */
        int condition = 0;
        int ratioA = 1;
        int ratioB = 1;
        bool ratioNot = false;
        /** The drawn micro-timing offset. */
        double micro = 0.0;
        /** The stored micro-timing offset, in milliseconds. */
        double microMs = 0.0;
    };

    /** The pattern line and the anti-pattern line written beside it, one step each. */
    struct Out
    {
        std::vector<NoteStep> line;
        std::vector<NoteStep> antiLine;
    };

    /** What one run drew and why; reset at the start of every run. */
    struct Report
    {
        int barSteps = 16;
        int bars = 1;
        /** The key of the style's roles entry that was used. */
        juce::String role;
        int registerLo = 0;
        int registerHi = 0;
        /** What the run cannot carry, each text once. */
        juce::StringArray skipped;
        /** The explanatory lines, in order; gate lines come last. */
        juce::StringArray draws;
        int repairs = 0;
        std::vector<GateCheck> gates;
        /** Share of the attacks that sit on a kick hit. */
        double coincidence = 0.0;
        double thirdShare = 0.0;
        int attacks = 0;
        int motifBars = 0;
        int transforms = 0;
        /** The form state that played. */
        juce::String section;
        int articulated = 0;
        double microMean = 0.0;
        double microSpread = 0.0;
        /** Why the run wrote nothing; empty on success. */
        juce::String error;
    };
}
