/*
 * Turns one part of a rendered melodic line into a list of TD-3 notes by step, and condenses
 * octave-move texts into one sentence. A first pass places each note-on in its step, a second
 * stretches notes through ties, and a third moves the slide of a held note to its end. The order
 * matters, because the later passes rely on which steps stayed empty and on the lengths already
 * set.
 */
#include "Service/Hardware/Td3LineNotes.h"

#include "Engine/Playback/MelodicLineRender.h"

#include <cmath>

namespace Service::Hardware
{
    namespace
    {
        constexpr int td3LineMaxSteps = 16;
        constexpr double td3LineTicksPerStep = 24.0;

        bool td3LineBit (const std::vector<bool>& bits, int step)
        {
            return step >= 0 && step < (int) bits.size() && bits[(size_t) step];
        }
    }

    std::vector<Service::Td3::Td3Note> td3NotesFromRender (const RenderedMelodicLine& line, int stepCount, int part,
                                                           int transpose)
    {
        const auto count = juce::jlimit (1, td3LineMaxSteps, stepCount);
        std::vector<Service::Td3::Td3Note> notes ((size_t) count);
        std::vector<double> durations ((size_t) count, 0.0);
        const auto partB = part == 1;

        for (const auto* event : line.events)
        {
            const auto& message = event->message;

            if (! message.isNoteOn())
                continue;

            // Rounds toward zero, so a note at tick 47 still belongs to step 1.
            const auto d = (int) (message.getTimeStamp() / td3LineTicksPerStep);

            // The lineB bit of a step decides which part owns it. The first note-on in event order
            // keeps the step; later ones there are dropped.
            if (d < 0 || d >= count || td3LineBit (line.lineB, d) != partB || notes[(size_t) d].on)
                continue;

            auto& entry = notes[(size_t) d];
            entry.on = true;
            entry.note = message.getNoteNumber() + transpose;
            entry.accent = td3LineBit (line.accent, d);
            entry.slide = td3LineBit (line.tie, d);

            if (event->noteOffObject != nullptr)
            {
                const auto duration = (event->noteOffObject->message.getTimeStamp() - message.getTimeStamp()) / td3LineTicksPerStep;
                durations[(size_t) d] = duration;
                const auto rounded = (int) std::lround (duration);
                // Without a note-off the length stays 1; 36 ticks are 1.5 steps and round to 2.
                entry.length = rounded < 2 ? 1 : rounded;
            }
        }

        // A tie carries the note over the empty steps of its own part that follow.
        for (int j = 0; j < count; ++j)
        {
            if (! notes[(size_t) j].on || durations[(size_t) j] <= 0.0)
                continue;

            auto k = j;

            // The note must sound past the end of step k to reach the next one; the small margin
            // absorbs rounding errors. A tied note of 30 ticks (1.25 steps) rounds to 1 above but
            // gets length 2 here if the next step is empty.
            while (td3LineBit (line.tie, k) && k + 1 < count && td3LineBit (line.lineB, k + 1) == partB
                   && ! notes[(size_t) (k + 1)].on && durations[(size_t) j] - (k - j + 1) > 0.000001)
                ++k;

            if (k > j)
                notes[(size_t) j].length = k - j + 1;
        }

        // A held note slides from the last step it covers, not from its first.
        for (int k = 0; k < count; ++k)
        {
            const auto& entry = notes[(size_t) k];

            if (! entry.on || entry.length <= 1 || k + 1 >= count || notes[(size_t) (k + 1)].on)
                continue;

            auto l = k + 1;

            // Stops at the end of the list, the end of the note or the next note. Length 3 from
            // step 4 gives l = 6.
            while (l + 1 < count && l + 1 < k + entry.length && ! notes[(size_t) (l + 1)].on)
                ++l;

            notes[(size_t) k].slide = false;
            // This entry is off, yet its slide counts: td3PatternFromNotes reads it for the held
            // note.
            notes[(size_t) l].slide = td3LineBit (line.tie, l);
        }

        return notes;
    }

    juce::String summarizeTd3Moves (const juce::StringArray& texts)
    {
        auto count = 0;
        juce::String device;

        for (const auto& text : texts)
        {
            if (! text.startsWith ("Step ") || ! text.contains (" moved to ") || ! text.endsWith ("'s range"))
                continue;

            ++count;
            device = text.fromFirstOccurrenceOf (" to fit the ", false, false).upToLastOccurrenceOf ("'s range", false, false);
        }

        if (count == 0)
            return {};

        return juce::String (count) + (count == 1 ? " step" : " steps") + " moved by an octave to fit the " + device + "'s range";
    }
}
