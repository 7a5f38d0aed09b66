#include "SelkorEngine.h"

bool SelkorEngine::fillActive() const noexcept
{
    return crossThread.melodicConditions.fill.load();
}

void SelkorEngine::flipFillActive() noexcept
{
    auto& fill = crossThread.melodicConditions.fill;
    auto expected = fill.load();

    // A failed exchange reloads expected, so the flip always inverts the value it replaces.
    while (! fill.compare_exchange_weak (expected, ! expected))
    {
    }
}
