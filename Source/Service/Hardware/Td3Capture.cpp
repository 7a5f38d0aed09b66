/*
 * Turns notes heard from the device into grid events and compares them with stored patterns. The
 * step duration and offset put each heard note on a whole step; the resulting events feed the
 * period search, the step list and the pattern search, which take positions relative to the first
 * event. These searches read the first and last entries as the ends of the phrase, so events must
 * be in step order. Nothing is kept between calls.
 */
#include "Service/Hardware/Td3Capture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Service::Td3
{
    namespace
    {
        /** The nearest whole number (halves away from zero) as a 32-bit int, held inside its range;
            0 for a value that is not a number. */
        std::int32_t td3CaptureRound (double value) noexcept
        {
            if (std::isnan (value))
                return 0;

            // The clamp has to come before the rounding, since std::lround has no defined result
            // for a value outside long, which may have 32 bits.
            const auto limit = (double) std::numeric_limits<std::int32_t>::max();
            return (std::int32_t) std::lround (std::clamp (value, -limit, limit));
        }

        // In C++ the remainder takes the sign of the dividend, so -1 % 16 is -1; adding the
        // divisor gives 15, a valid ring index. The divisor must be positive.
        std::int64_t td3CaptureFloorMod (std::int64_t value, std::int64_t divisor) noexcept
        {
            const auto rest = value % divisor;
            return rest < 0 ? rest + divisor : rest;
        }

        // The step is not compared. Callers pass withShape as false for the last note of a phrase,
        // so that its slide and length may differ.
        bool td3CaptureSameNote (const Td3NoteEvent& a, const Td3NoteEvent& b, bool withShape) noexcept
        {
            return a.note == b.note && a.accent == b.accent
                && (! withShape || (a.slide == b.slide && a.length == b.length));
        }
    }

    double estimateStepDuration (const std::vector<Td3HeardNote>& heard)
    {
        std::vector<double> gaps;

        for (size_t i = 1; i < heard.size(); ++i)
            if (const auto gap = heard[i].time - heard[i - 1].time; gap > 20.0)
                gaps.push_back (gap);

        if (gaps.empty())
            return 0.0;

        // Gaps of 100, 110 and 200 give a smallest of 100 and a limit of 120, so the mean is 105
        // and the 200, a gap of two steps, does not distort it.
        const auto smallest = *std::min_element (gaps.begin(), gaps.end());
        double sum = 0.0;
        int counted = 0;

        for (auto gap : gaps)
            if (gap <= 1.2 * smallest)
            {
                sum += gap;
                ++counted;
            }

        return counted > 0 ? sum / counted : 0.0;
    }

    std::vector<Td3NoteEvent> quantizeHeardNotes (const std::vector<Td3HeardNote>& heard, double stepDuration,
                                                  double timeOffset)
    {
        std::vector<Td3NoteEvent> events;

        // The negated test also catches a step duration that is not a number, which "<= 0.0" would
        // let through.
        if (! (stepDuration > 0.0))
            return events;

        for (const auto& note : heard)
        {
            Td3NoteEvent event;
            event.step = td3CaptureRound ((note.time - timeOffset) / stepDuration);
            event.note = note.note;
            event.accent = note.velocity >= 96;

            const auto steps = note.duration / stepDuration;
            const auto whole = td3CaptureRound (steps);

            // 1.9 steps is within 0.25 of 2 and becomes length 2 with a slide; 1.3 steps is too
            // far from 1 and goes to the other branch.
            if (whole >= 1 && std::abs ((double) whole - steps) <= 0.25)
            {
                event.length = whole;
                event.slide = true;
            }
            else
            {
                // Adding a half before rounding acts as rounding up: 1.3 becomes 1.8 and then 2. A
                // note far shorter than a step still gets length 1.
                event.length = std::max (1, td3CaptureRound (steps + 0.5));
                event.slide = false;
            }

            events.push_back (event);
        }

        return events;
    }

    int phrasePeriod (const std::vector<Td3NoteEvent>& events)
    {
        if (events.size() < 2)
            return 0;

        // Steps can lie near either end of the 32-bit range after clamping, so differences are
        // taken in 64 bits.
        const std::int64_t first = events.front().step, last = events.back().step;
        const auto span = last - first;

        const auto matchAt = [&events] (std::int64_t step, const Td3NoteEvent* like)
        {
            for (size_t j = 0; j < events.size(); ++j)
                if (events[j].step == step
                    && (like == nullptr || td3CaptureSameNote (*like, events[j], j + 1 != events.size())))
                    return true;

            return false;
        };

        for (int period = 1; period <= 16 && 2 * (std::int64_t) period <= span + 1; ++period)
        {
            const auto repeats = std::all_of (events.begin(), events.end(), [&] (const Td3NoteEvent& e)
            {
                const auto later = (std::int64_t) e.step + period;
                const auto earlier = (std::int64_t) e.step - period;
                // Looking ahead compares the notes; looking back only asks for some note there,
                // which catches extra ones. With equal notes at steps 0, 2 and 3, period 2 passes
                // every look ahead, but step 3 finds nothing at step 1 and the period fails.
                return (later > last || matchAt (later, &e)) && (earlier < first || matchAt (earlier, nullptr));
            });

            if (repeats)
                return period;
        }

        return 0;
    }

    std::vector<Td3Note> stepsFromEvents (const std::vector<Td3NoteEvent>& events, int count)
    {
        if (count < 1 || count > 16 || events.empty())
            return {};

        std::vector<Td3Note> steps ((size_t) count);
        const std::int64_t first = events.front().step;

        for (const auto& event : events)
        {
            const auto d = (std::int64_t) event.step - first;

            if (d < 0 || d >= count)
                continue;

            auto& entry = steps[(size_t) d];
            entry.on = true;
            entry.note = event.note;
            entry.accent = event.accent;
            // The length is cut at the end of the list: with count 16, an event at d = 14 of
            // length 4 gets length 2. This also keeps the slide index below in range.
            entry.length = (std::int32_t) std::max<std::int64_t> (1, std::min<std::int64_t> (count - d, event.length));

            // The slide belongs to the last step the note covers, here index 15, not to the step
            // where it starts.
            if (event.slide)
                steps[(size_t) (d + entry.length - 1)].slide = true;
        }

        return steps;
    }

    std::vector<int> findPatternsHoldingPhrase (const std::vector<Td3NoteEvent>& phrase,
                                                const std::vector<std::optional<Pattern>>& patterns)
    {
        std::vector<int> holding;

        if (phrase.empty())
            return holding;

        const std::int64_t first = phrase.front().step;
        const auto span = (std::int64_t) phrase.back().step - first;

        for (size_t index = 0; index < patterns.size(); ++index)
        {
            if (! patterns[index])
                continue;

            const auto& pattern = *patterns[index];
            const std::int64_t ringSize = pattern.stepCount >= 1 && pattern.stepCount <= 16 ? pattern.stepCount : 16;
            const auto events = td3NoteEvents (pattern);
            std::array<const Td3NoteEvent*, 16> ring {};

            // The ring points into events, which must therefore outlive it; steps without a note
            // stay null.
            for (const auto& event : events)
                ring[(size_t) td3CaptureFloorMod (event.step, ringSize)] = &event;

            const auto window = std::min (span + 1, ringSize);

            for (std::int64_t rotation = 0; rotation < ringSize; ++rotation)
            {
                auto fits = true;

                for (size_t i = 0; i < phrase.size() && fits; ++i)
                {
                    const auto* held = ring[(size_t) td3CaptureFloorMod (rotation + (phrase[i].step - first), ringSize)];
                    fits = held != nullptr && td3CaptureSameNote (phrase[i], *held, i + 1 != phrase.size());
                }

                std::int64_t inWindow = 0;

                for (std::int64_t w = 0; w < window; ++w)
                    inWindow += ring[(size_t) td3CaptureFloorMod (rotation + w, ringSize)] != nullptr ? 1 : 0;

                // The count rejects patterns with extra notes between those of the phrase. A
                // phrase with more notes than the ring holds can never match.
                if (fits && inWindow == (std::int64_t) phrase.size())
                {
                    holding.push_back ((int) index);
                    // One fitting rotation is enough, so an index is listed once.
                    break;
                }
            }
        }

        return holding;
    }
}
