#pragma once

#include "Service/Patterns/LaneReader.h"

#include <cstdint>
#include <type_traits>

/** The deviation lanes of the rhythm voices and of the chord part, evaluated with the one lane
    deviation algorithm: a lane spans the window being played, its settings arrive already macro
    modulated and whole, and its stored values and value list come from the caller's callables.
    The boolean evaluations behave like the accent lane and the value evaluation like the
    velocity lane, so neither the device nor the entropy rule applies, and no phrase lane switches
    banks.

    Callables are taken by reference for the length of the call and never stored or copied, so
    evaluating allocates nothing: the audio thread calls these with lambdas over its pinned
    tables. Pure; any thread. */
namespace Service::RhythmDeviation
{
    /** One lane's settings, each already passed through the macros and taken to an integer. */
    struct Params
    {
        std::int32_t iterations = 4;
        std::int32_t repeats = 1;
        std::int32_t impact = 15;       // active-quarter mask, bits 0..3
        std::int32_t threshold = 0;
        std::int32_t pulses = 0;        // per cent of the steps
        std::int32_t rotation = 0;      // per cent of the window
    };

    /** The order every deviation lane stores its settings in. */
    enum Setting { iterationsSetting = 0, repeatsSetting, impactSetting, thresholdSetting, pulsesSetting, rotationSetting };

    /** A lane's Params from its settings: setting (k) gives the k-th in the stored order, already
        through the macros where the caller wants them. */
    template <typename SettingAt>
    Params paramsFromSettings (const SettingAt& setting) noexcept
    {
        Params params;
        params.iterations = (std::int32_t) setting (iterationsSetting);
        params.repeats = (std::int32_t) setting (repeatsSetting);
        params.impact = (std::int32_t) setting (impactSetting);
        params.threshold = (std::int32_t) setting (thresholdSetting);
        params.pulses = (std::int32_t) setting (pulsesSetting);
        params.rotation = (std::int32_t) setting (rotationSetting);
        return params;
    }

    struct Result
    {
        bool fires = false;
        float amount = 0.0f;
        bool active = true;

        bool operator== (const Result& other) const noexcept
        {
            return fires == other.fires && amount == other.amount && active == other.active;
        }
    };

    /** A callable from an int to an int, referred to but not owned: it must outlive the call. */
    class IntLookup
    {
    public:
        template <typename Callable, std::enable_if_t<! std::is_function_v<Callable>, int> = 0>
        IntLookup (const Callable& callable) noexcept
            : target (&callable),
              invoke ([] (const IntLookup& self, int argument) noexcept
                      {
                          return (int) (*static_cast<const Callable*> (self.target)) (argument);
                      })
        {
        }

        IntLookup (int (*function) (int)) noexcept
            : plainFunction (function),
              invoke ([] (const IntLookup& self, int argument) noexcept { return self.plainFunction (argument); })
        {
        }

        int operator() (int argument) const noexcept { return invoke (*this, argument); }

    private:
        const void* target = nullptr;
        int (*plainFunction) (int) = nullptr;
        int (*invoke) (const IntLookup&, int) noexcept;
    };

    /** Whether the lane's step fires on the pass (boolean mode). values is the lane's list of 2048
        values, or null to count every entry as 1; storedValue gives the stored value (0 = off) of
        an absolute step. A negative pass counts as 0; length below 1 gives {false, 0, true}. */
    Result evaluate (const Params& params, int pass, int step, int start, int length, const int* values,
                     IntLookup storedValue) noexcept;

    /** The same with the value list given as a callable from an index to the value. */
    Result evaluateLane (const Params& params, int pass, int step, int start, int length, IntLookup valueAt,
                         IntLookup storedValue) noexcept;

    /** The step's value 0..range - 1 after the lane (value mode); 0 when length < 1 or range < 2. */
    int deviatedValue (const Params& params, int pass, int step, int start, int length, int range, IntLookup valueAt,
                       IntLookup storedValue) noexcept;

    /** The entry of the value list that the lane's step uses on the pass, for the writers of the
        list (the evaluation's counterpart for a window that starts at start); 0 when length is
        0 or less. */
    int laneValue (const Params& params, int pass, int step, int start, int length) noexcept;
}
