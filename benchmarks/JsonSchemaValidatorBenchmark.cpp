#include "Service/Styles/JsonSchemaValidator.h"

#include <benchmark/benchmark.h>

// The check every style write runs: one factory chord style against the shipped schema, with
// the schema's patterns compiled once and kept.
static void validateAFactoryChordStyleAgainstTheShippedSchema (benchmark::State& state)
{
    const auto styles = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles");
    Service::JsonSchemaValidator validator;
    validator.setSchema (juce::JSON::parse (styles.getChildFile ("style.schema.json").loadFileAsString()));
    const auto document = juce::JSON::parse (styles.getChildFile ("chord/pop-chords.style.json").loadFileAsString());

    for (auto _ : state)
        benchmark::DoNotOptimize (validator.validate (document));
}
BENCHMARK (validateAFactoryChordStyleAgainstTheShippedSchema);
