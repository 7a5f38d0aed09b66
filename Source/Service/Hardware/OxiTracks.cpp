/*
 * Converts rendered melodic lines and drum voices into mono patterns with one note per step. Each
 * note's trig condition is folded into the single slot the device offers, and a probability the
 * fold leaves over is decided here by a seeded hash, so a losing note is left out of the pattern.
 * Melodic lines can be spread over several tracks, one MIDI channel per track, and tracks that end
 * up with no notes are not added.
 */
#include "Service/Hardware/OxiTracks.h"

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/ConditionFold.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Service::Hardware
{
    namespace
    {
        constexpr int oxiTicksPerStep = 24;
        constexpr int oxiMaxConditions = 128;
        constexpr int oxiMelodicRollSalt = 32;
        constexpr int oxiTiedLength = 101;
        constexpr const char* oxiPreRollWarning = "Some steps had both a probability and a condition; OXI's single slot "
                                                  "pre-rolled the probability (a few notes dropped).";

        // Many steps can raise the same warning, so each text is added only once. A null list
        // means the caller wants no warnings.
        void oxiWarn (juce::StringArray* warnings, const ConditionFold& fold)
        {
            if (warnings != nullptr)
                for (const auto& text : fold.warnings)
                    warnings->addIfNotAlreadyThere (juce::String (text), false);
        }

        bool oxiBit (const std::vector<bool>& bits, int step)
        {
            return step >= 0 && step < (int) bits.size() && bits[(size_t) step];
        }

        /** A melodic note's length in percent of a step: 100 from a whole step on, else 2..99. */
        int oxiLineLength (double ticks)
        {
            // 24 ticks or more give 100 and 12 ticks give 50. Anything that comes to 1 percent or
            // less, such as a note without a note-off, becomes 2.
            if (ticks / oxiTicksPerStep >= 1.0)
                return 100;

            const auto percent = (int) std::floor (ticks / oxiTicksPerStep * 100.0);
            return percent <= 1 ? 2 : juce::jmin (percent, 99);
        }

        // A negative stepCount gives no steps but is still stored in the pattern as passed.
        OxiMonoPattern oxiEmptyPattern (int stepCount)
        {
            OxiMonoPattern pattern;
            pattern.stepCount = stepCount;
            pattern.steps.resize ((size_t) juce::jmax (0, stepCount));
            return pattern;
        }
    }

    OxiMonoPattern oxiPatternFromLine (const RenderedMelodicLine& line, int stepCount, int transpose, int channel,
                                       const SelkorEngine* engine, juce::StringArray* warnings)
    {
        auto pattern = oxiEmptyPattern (stepCount);
        std::array<Utility::Trig::TrigCondition, oxiMaxConditions> conditions {};
        auto conditionCount = 1;
        std::uint32_t seed = 0;

        if (engine != nullptr)
        {
            // At least 1, because the count is a divisor below, and at most the size of the array
            // being filled.
            conditionCount = line.patternSteps <= 0 ? 1 : juce::jmin (line.patternSteps, oxiMaxConditions);
            engine->copyStepConditions (conditions.data(), conditionCount);
            seed = engine->getTrigConditionSeed();
        }

        for (const auto* event : line.events)
        {
            const auto& message = event->message;

            if (! message.isNoteOn())
                continue;

            const auto h = (int) (message.getTimeStamp() / oxiTicksPerStep);

            // The first note kept on a step wins. A note dropped by the roll below does not set
            // the step, so a later note there is still considered.
            if (h < 0 || h >= stepCount || message.getChannel() != channel || pattern.steps[(size_t) h].set)
                continue;

            OxiStep step;
            step.note = juce::jlimit (0, 127, message.getNoteNumber() + transpose);
            step.velocity = juce::jlimit (0, 127, (int) message.getVelocity());

            // A tie overrides the measured length with 101, one above the longest untied value.
            if (oxiBit (line.tie, h))
                step.length = oxiTiedLength;
            else
                step.length = oxiLineLength (event->noteOffObject != nullptr
                                                 ? event->noteOffObject->message.getTimeStamp() - message.getTimeStamp()
                                                 : 0.0);

            step.ratchet = oxiBit (line.ratchet, h) ? 2 : 1;

            if (engine != nullptr)
            {
                const auto index = h + line.stepOffset;
                const auto fold = foldCondition (dialectOxiOneMk2,
                                                 conditions[(size_t) ((index % conditionCount + conditionCount) % conditionCount)]);
                oxiWarn (warnings, fold);
                // Steps lie 64 keys apart and the salt fills the gap, so index 3 gives 3 * 64 + 32
                // = 224. The key depends only on the step, so notes sharing a step also share a
                // key. Unsigned arithmetic lets large or negative indexes wrap without overflow.
                const auto key = (std::int32_t) ((std::uint32_t) index * 64u + (std::uint32_t) oxiMelodicRollSalt);

                // The note stays when the hash value is below the probability; at 100 no roll is
                // made.
                if (fold.slotProbability < 100 && Utility::Trig::hashStepIndex (seed, key, 1, 100) >= fold.slotProbability)
                {
                    if (warnings != nullptr)
                        warnings->addIfNotAlreadyThere (oxiPreRollWarning, false);

                    continue;
                }

                step.condition = fold.slotUsed ? fold.slotCode : 0;
            }

            step.set = true;
            pattern.steps[(size_t) h] = step;
        }

        return pattern;
    }

    OxiMonoPattern oxiPatternFromVoice (const RenderedVoice& voice, int stepCount, std::uint32_t seed,
                                        juce::StringArray* warnings)
    {
        auto pattern = oxiEmptyPattern (stepCount);
        // Only gates limits the loop. The other lists may be shorter, and a step past their end
        // falls back to the voice's note, velocity 0, length 1, no ratchet and a default
        // condition.
        const auto count = juce::jmin (stepCount, (int) voice.gates.size());

        for (int i = 0; i < count; ++i)
        {
            const auto s = (size_t) i;

            if (! voice.gates[s])
                continue;

            const auto condition = s < voice.conditions.size() ? voice.conditions[s] : Utility::Trig::TrigCondition {};
            const auto fold = foldCondition (dialectOxiOneMk2, condition);
            oxiWarn (warnings, fold);
            // The voice number takes the place of the salt, so voices sharing a step roll
            // separately: step 2 of voice 5 has key 133.
            const auto key = (std::int32_t) ((std::uint32_t) i * 64u + (std::uint32_t) (voice.voice % 64));

            if (fold.slotProbability < 100 && Utility::Trig::hashStepIndex (seed, key, 1, 100) >= fold.slotProbability)
                continue;

            auto& step = pattern.steps[s];
            step.note = juce::jlimit (0, 127, s < voice.notes.size() ? voice.notes[s] : voice.note);
            step.velocity = juce::jlimit (0, 127, s < voice.velocities.size() ? voice.velocities[s] : 0);
            const auto length = s < voice.lengths.size() ? voice.lengths[s] : 0.0;
            // Rounds to the nearest percent and stops at 100: 12 ticks give 50, 30 ticks give 100
            // and 0 ticks give 1.
            step.length = juce::jlimit (1, 100, (int) std::lround (length * 100.0 / oxiTicksPerStep));
            step.ratchet = s < voice.ratchets.size() && voice.ratchets[s] ? 2 : 1;
            step.condition = fold.slotUsed ? fold.slotCode : 0;
            step.set = true;
        }

        return pattern;
    }

    void addLineTracks (const OxiLineContext& context, const juce::String& sourceName, int firstTrack, int width,
                        int baseChannel)
    {
        if (firstTrack < 0)
            return;

        for (int i = 0; i < width; ++i)
        {
            const auto track = firstTrack + i;
            // Channels wrap within 1..16: a base of 15 and a width of 3 use 15, 16 and 1.
            const auto channel = ((baseChannel + i - 1) % 16 + 16) % 16 + 1;

            if (track >= context.trackCount)
                continue;

            auto pattern = oxiPatternFromLine (context.line, context.stepCount, context.transpose, channel, context.engine,
                                               nullptr);

            // Skipping a silent channel does not renumber the others: from track 2, with the
            // middle of three channels silent, tracks 2 and 4 are added.
            if (std::none_of (pattern.steps.begin(), pattern.steps.end(), [] (const OxiStep& s) { return s.set; }))
                continue;

            OxiTrack added;
            added.track = track;
            added.name = width < 2 ? sourceName : sourceName + " ch" + juce::String (channel);
            added.mono = std::move (pattern);
            context.tracks.push_back (std::move (added));
        }
    }
}
