#include "Engine/Parameters/ParameterLayout.h"

#include <benchmark/benchmark.h>

// The declaration list and the 900 parameters, as every engine construction builds them.
static void buildDeclarationsAndParameterLayout (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto declarations = parameterDeclarations();
        EngineParameterList parameterList;
        EngineParameterMap parametersById;
        auto layout = buildParameterLayout (parameterList, parametersById, declarations, {});
        benchmark::DoNotOptimize (parameterList.data());
    }
}
BENCHMARK (buildDeclarationsAndParameterLayout)->Unit (benchmark::kMillisecond);
