#pragma once

#include "Service/MelodicGrammar/MelodicGrammar.h"

namespace Service
{
    class StyleLoader;
}

/** The record of one melodic grammar run, and the story and JSON report it leaves on each
    melodic side it writes. Pure; message thread and workers. */
namespace selkor
{
    /** What a melodic grammar run produced and where it goes: the write-back, the story and the
        report read it. */
    struct MelodicRunRecord
    {
        juce::String styleId;
        /** "bass" or "lead". */
        juce::String role { "bass" };
        std::uint64_t seed = 0;
        /** The run's step count, 1..128. */
        int steps = 16;
        juce::String flavour;
        /** The harmony's key, 0..11: where the running note of a leading rest comes from. */
        int keyRoot = 0;
        /** Beats per minute the micro-timing is measured against; held to at least 20. */
        double tempo = 120.0;
        bool writesPattern = true;
        bool writesAntiPattern = true;
        Service::MelodicGrammar::Out out;
        Service::MelodicGrammar::Report report;
    };

    /** One paragraph: role, bars and bar steps, the flavour (its display name through the
        library, when given), the seed, the register as note names ("C3" is 60), the draws, the
        repairs and what the run did not carry. */
    juce::String melodicGrammarStory (const MelodicRunRecord& run, const Service::StyleLoader* library);

    /** The report object, its keys in a fixed order, with "a" and "b" summarising the two step
        lists: built as objects so that style ids and draw texts from user files can never break
        the JSON text. */
    juce::var melodicGrammarReport (const MelodicRunRecord& run);

    /** The report as one line of JSON text, numbers with at most 15 decimal places. */
    juce::String melodicGrammarReportText (const MelodicRunRecord& run);

    /** Stored micro-timing (1/384 of a step, -192..191) of an offset in milliseconds at the
        tempo, held to at least 20 bpm; rounded half away from zero. */
    int melodicMicroUnits (double offsetMs, double tempo);
}
