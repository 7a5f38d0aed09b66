#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

#include "GateCheck.h"

/** The records the rhythm grammar fills: one track per drum role and the report of one run.
    Plain values, copied freely; a run writes them on its caller's thread. */
namespace Service::RhythmGrammar
{
    /** The rule kinds the rhythm grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray rhythmRuleKinds();

    /** One drum role's result. Each per-step array holds the 128 steps a pattern can have, of
        which the run's first steps are used. A track takes part when active and not excluded. */
    struct RoleTrack
    {
        static constexpr int maximumSteps = 128;

        template <typename T>
        using PerStep = std::array<T, (size_t) maximumSteps>;

        /** The role's key in the style's roles. */
        juce::String name;
        /** The role's instrument names, most preferred first. */
        juce::StringArray instruments;
        bool skeleton = false;
        /** Set when any hit is written. */
        bool active = false;
        /** Own loop length in steps; 0 is the pattern length. */
        int cycle = 0;
        /** Swing percent 25..75; 50 is straight. */
        int swing = 50;
        double timingMean = 0.0;
        double timingSigma = 0.0;
        PerStep<bool> hit {};
        PerStep<int> velocity {};
        PerStep<int> probability {};
        PerStep<int> condition {};
        PerStep<int> ratioA {};
        PerStep<int> ratioB {};
        PerStep<bool> ratioNot {};
        PerStep<bool> accent {};
        PerStep<bool> ratchet {};
        /** 0 none, 1 plays only in fills, 2 only outside fills. */
        PerStep<int> fillMark {};
        PerStep<juce::String> noteName {};
        PerStep<int> noteOffset {};
        /** Dropped from this run: role lookups treat it as absent. */
        bool excluded = false;
        juce::String timingGroup;
        /** Drawn micro-timing with the humanising jitter, in milliseconds. */
        PerStep<double> timingDrawnMs {};
        /** Micro-timing written to the pattern, in milliseconds. */
        PerStep<double> timingMs {};
    };

    /** What one run drew and why; reset at the start of every run. */
    struct Report
    {
        int barSteps = 16;
        int bars = 1;
        /** Parts of the style the run did not honour, each text once. */
        juce::StringArray skipped;
        /** Story lines in order: drawn options ("rule -> option"), gate and repair lines. */
        juce::StringArray draws;
        int repairs = 0;
        std::vector<GateCheck> gates;
        /** The form state that played. */
        juce::String section;
        /** Why the run failed; empty on success. */
        juce::String error;
    };
}
