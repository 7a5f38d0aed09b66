#pragma once

#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/JsonText.h"

#include <algorithm>
#include <vector>

/** Small melodic grammar inputs and a Context ready for one bar's stages, shared by the
    melodic grammar's test files. */
namespace selkor::test::melodic
{
    using namespace Service::MelodicGrammar;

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

    /** A Context over a style with a fresh line of rests, as a pipeline run starts it. */
    struct Fixture
    {
        explicit Fixture (const juce::var& styleIn = bassStyle(), Params paramsIn = bassParams(),
                          Harmony harmonyIn = cMajor(), Drums drumsIn = {})
            : style (styleIn), drums (std::move (drumsIn)),
              context (style, style["rules"].clone(), style["roles"].clone(), paramsIn, harmonyIn, drums, report)
        {
            context.line.assign ((size_t) context.params.steps, NoteStep {});
            context.stepsPerBar = std::min (16, context.params.steps);
            context.barLength = context.stepsPerBar;
            context.bars = (context.params.steps + context.stepsPerBar - 1) / context.stepsPerBar;
        }

        juce::var style;
        Drums drums;
        Report report;
        Context context;
    };

    /** A bass style whose one stage applies the listed rules (a JSON array of names) and
        whose rules object is the given JSON text. */
    inline juce::var styleWithRules (const char* rules, const char* stage = R"({"rules": ["r"]})")
    {
        juce::String text = R"({"entry": {"bass": "line"}, "rules": {"line": {"kind": "pipeline", "stages": [)";
        text << stage << "]}, " << juce::String (rules).trim().substring (1).dropLastCharacters (1)
             << R"(}, "roles": {"kick": {"sequencer": "rhythm"}, "low": {"sequencer": "melodic", "role": "bass"}}})";
        return parseValid (text);
    }

    inline int attacksOf (const std::vector<NoteStep>& line)
    {
        int count = 0;

        for (const auto& step : line)
            count += step.on && ! step.tie ? 1 : 0;

        return count;
    }
}
