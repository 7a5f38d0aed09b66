#include "DemoSynth.h"

void DemoSynth::prepare (double newSampleRate) noexcept
{
    prepared = false;
    sampleRate = newSampleRate;
    resetRequested.store (false);
    prepared = true;
}

void DemoSynth::renderBlock (float*, float*, int, double) noexcept
{
    if (prepared)
        resetRequested.store (false);
}
