#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>

/** What every fingerprint cook shares: the ranges of its request, the stop flag, how it reads a
    style document's names and how it keeps the reason of its first failed trial. */
namespace Service
{
    inline constexpr int fingerprintMostSteps = 128;
    inline constexpr int fingerprintMostSeeds = 4096;

    /** The error of a cook ended by its stop flag. */
    inline constexpr const char* fingerprintStoppedError = "stopped";

    /** The steps of one trial, held to 1..128. */
    inline int fingerprintStepCount (int requested) noexcept
    {
        return std::clamp (requested, 1, fingerprintMostSteps);
    }

    /** The number of trials, held to 1..4096. */
    inline int fingerprintTrialCount (int requested) noexcept
    {
        return std::clamp (requested, 1, fingerprintMostSeeds);
    }

    /** The caller's flag asks the cook to end between trials. */
    inline bool fingerprintStopRequested (const std::atomic<bool>* stop) noexcept
    {
        return stop != nullptr && stop->load();
    }

    /** A dimension's display name from its table; "?" for an index out of range. */
    template <size_t size>
    juce::String fingerprintDimensionNameIn (const char* const (&names)[size], int dimension)
    {
        return dimension < 0 || dimension >= (int) size ? juce::String ("?") : juce::String (names[dimension]);
    }

    /** Reads the document's "id" and "name" properties as text (each left as it is when
        missing); false when the document is not a JSON object. */
    bool readFingerprintStyleNames (const juce::var& style, juce::String& id, juce::String& name);

    /** The reason of the first failed trial: the generator's error text, or a plain word that it
        returned false. */
    struct FingerprintFirstFailure
    {
        juce::String reason;
        bool remembered = false;

        void note (const juce::String& error)
        {
            if (remembered)
                return;

            reason = error.isNotEmpty() ? error : juce::String ("generate() returned false");
            remembered = true;
        }
    };
}
