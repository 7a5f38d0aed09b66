#pragma once

#include "JsonText.h"
#include "Service/MelodicGrammar.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace selkor::test
{
    using Service::MelodicGrammar::Context;
    using Service::MelodicGrammar::Drums;
    using Service::MelodicGrammar::Harmony;
    using Service::MelodicGrammar::NoteStep;
    using Service::MelodicGrammar::Params;
    using Service::MelodicGrammar::Report;

    /** A bass style whose one stage is the given object, with a melodic role "low" (extra
        role fields spliced in) and a rhythm role "kick". */
    inline juce::var bassStyle (const char* stage = R"({"anchor": {"mode": "copy", "role": "kick"}})",
                         const char* roleFields = "", const char* meta = nullptr)
    {
        juce::String text = R"({"entry": {"bass": "line"}, "rules": {"line": {"kind": "pipeline", "stages": [)";
        text << stage << R"(]}}, "roles": {"kick": {"sequencer": "rhythm"}, "low": {"sequencer": "melodic", "role": "bass")"
             << roleFields << "}}";

        if (meta != nullptr)
            text << R"(, "meta": )" << meta;

        return parseValid (text + "}");
    }

    inline Params bassParams (int steps = 16)
    {
        Params params;
        params.steps = steps;
        params.seed = 1234;
        params.role = "bass";
        return params;
    }

    /** C major, every chord root C, no chords. */
    inline Harmony cMajor()
    {
        Harmony harmony;
        harmony.scaleSize = 7;
        const int notes[] { 0, 2, 4, 5, 7, 9, 11 };

        for (int i = 0; i < 7; ++i)
            harmony.scale[(size_t) i] = (std::uint8_t) notes[i];

        return harmony;
    }

    /** Drums whose kick hits the listed steps of a line of that length. */
    inline Drums kickOn (std::vector<int> steps, int length = 16)
    {
        Drums drums;
        drums.present = true;
        auto& kick = drums.roleHits["kick"];
        kick.assign ((size_t) length, false);

        for (const auto step : steps)
            kick[(size_t) step] = true;

        return drums;
    }

    /** A Context over a style with a fresh line of rests and the role key of Params.role, as a
        pipeline run starts it. */
    struct MelodicContextFixture
    {
        explicit MelodicContextFixture (const juce::var& styleIn = bassStyle(), Params paramsIn = bassParams(),
                                        Harmony harmonyIn = cMajor(), Drums drumsIn = {})
            : style (styleIn), drums (std::move (drumsIn)),
              context (style, style["rules"].clone(), style["roles"].clone(), paramsIn, harmonyIn, drums, report)
        {
            context.line.assign ((size_t) context.params.steps, NoteStep {});
            context.stepsPerBar = std::min (16, context.params.steps);
            context.barLength = context.stepsPerBar;
            context.bars = (context.params.steps + context.stepsPerBar - 1) / context.stepsPerBar;
            context.roleKey = Service::MelodicGrammar::melodicRoleKey (style, context.params.role);
        }

        juce::var style;
        Drums drums;
        Report report;
        Context context;
    };

    inline int attacksOf (const std::vector<NoteStep>& line)
    {
        int count = 0;

        for (const auto& step : line)
            count += step.on && ! step.tie ? 1 : 0;

        return count;
    }
}
