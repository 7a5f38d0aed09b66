#pragma once

#include "SelkorEngine.h"

/** The one door through which tests and benchmarks reach the engine's data groups: to set up what
    no function sets (a clock position, a held note, a pending flag) or to watch what no function
    returns. Everything else goes through the engine's own functions. */
struct SelkorEngineTestAccess
{
    static auto& configuration (SelkorEngine& engine) noexcept  { return engine.configuration; }
    static auto& messageThread (SelkorEngine& engine) noexcept  { return engine.messageThread; }
    static auto& crossThread (SelkorEngine& engine) noexcept    { return engine.crossThread; }
    static auto& midiInputState (SelkorEngine& engine) noexcept { return engine.midiInputState; }
    static auto& bondState (SelkorEngine& engine) noexcept      { return engine.bondState; }
    static auto& audioThread (SelkorEngine& engine) noexcept    { return engine.audioThread; }
    static auto& clockMarkers (SelkorEngine& engine) noexcept   { return engine.masterClock.clockMarkers; }
};
