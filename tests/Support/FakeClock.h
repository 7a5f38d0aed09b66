#pragma once

#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Utility/SystemClock.h"

#include <cstdint>
#include <functional>

namespace selkor::test
{
    /** Holds the system clock still while it lives and moves it forward only when told, so a
        test steps time instead of sleeping. Both readings (the millisecond counter and the wall
        clock) move together. One at a time; message thread. */
    class FakeClock
    {
    public:
        FakeClock()  { SystemClock::hold(); }
        ~FakeClock() { SystemClock::release(); }

        void advance (std::int64_t milliseconds) { SystemClock::advanceHeld (milliseconds); }

        juce::uint32 millisecondCounter() const { return SystemClock::millisecondCounter(); }
        std::int64_t currentTimeMillis() const  { return SystemClock::currentTimeMillis(); }

        /** Makes the engine's own injected clocks read this one: its monotonic clock follows the
            millisecond counter, and the undo manager and the generation ledger the wall clock. Once
            this clock is gone they read the running system clock, which may lie behind the
            advanced one: keep the engine's test inside this clock's life. */
        void drive (SelkorEngine& engine) const
        {
            SelkorEngineTestAccess::configuration (engine).monotonicClock = [] { return (std::int64_t) SystemClock::millisecondCounter(); };
            engine.undoManager.epochClock = [] { return SystemClock::currentTimeMillis(); };
            engine.generationLedger.epochClock = [] { return SystemClock::currentTimeMillis(); };
        }

    private:
        JUCE_DECLARE_NON_COPYABLE (FakeClock)
    };
}
