/*
 * Turns rendered melodic lines and chord clips into fixed-size lists of VoiceStep, one record per
 * step, in which steps without a note stay as constructed. The melodic path walks the events in
 * order and lets the first accepted note claim its step, while the chord path first gathers the
 * clip's notes by step and then reduces each group to a root and intervals. Both measure lengths
 * in hundredths of a step through the same helper. Merging runs the melodic path and fills only
 * free steps, so the order in which lines are merged decides which one keeps a shared step.
 */
#include "Service/Hardware/FreezeSteps.h"

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Chords/ChordShape.h"
#include "Service/Patterns/RhythmStep.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Service::Hardware
{
    namespace
    {
        constexpr int freezeTicksPerStep = 24;
        constexpr int freezeMaxIntervals = 7;

        // An index outside the list reads as false, so a list may be shorter than the pattern: a
        // step past the end of lineB counts as Melodic A, and one past accent or ratchet has
        // neither.
        bool freezeBitAt (const std::vector<bool>& bits, int index)
        {
            return index >= 0 && (size_t) index < bits.size() && bits[(size_t) index];
        }

        int freezeValueAt (const std::vector<int>& values, int index)
        {
            return index >= 0 && (size_t) index < values.size() ? values[(size_t) index] : 0;
        }

        // Hundredths of a step, to the nearest whole with halves to the even neighbour, at least 1.
        int freezeHundredths (double steps)
        {
            return std::max (1, (int) std::nearbyint (steps * 100.0));
        }
    }

    std::vector<VoiceStep> melodicFreezeSteps (const juce::MidiMessageSequence& events, const std::vector<bool>& lineB,
                                               const std::vector<bool>& accent, const std::vector<bool>& ratchet,
                                               const std::vector<int>& micro, int line, int channel, int stepCount,
                                               int transpose, const Utility::Trig::TrigCondition* conditions,
                                               int conditionCount, int stepOffset)
    {
        if (stepCount <= 0)
            return {};

        std::vector<VoiceStep> steps ((size_t) stepCount);
        const auto withConditions = conditions != nullptr && conditionCount > 0;

        for (int i = 0; i < events.getNumEvents(); ++i)
        {
            const auto* event = events.getEventPointer (i);
            const auto& message = event->message;

            // The render ends notes with 0x80 note-offs, so a 0x90 of velocity 0 is a silent
            // note-on: it freezes as the softest step.
            if (! message.isNoteOn (true))
                continue;

            const auto onTick = message.getTimeStamp();

            // The cast to int below truncates toward zero, so without this check a note at tick -5
            // would land on step 0.
            if (onTick < 0.0)
                continue;

            const auto step = (int) (onTick / freezeTicksPerStep);

            if (step >= stepCount || freezeBitAt (lineB, step) != (line == 1))
                continue;

            if (channel > 0 && message.getChannel() != channel)
                continue;

            const auto note = juce::jlimit (0, 127, message.getNoteNumber() + transpose);
            const auto offTick = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() : onTick;
            // The length runs from the start of the step, not from the note-on: on at tick 30 and
            // off at 42 gives step 1 and (42 - 24) / 24 = 0.75, stored as 75. A note with no
            // paired note-off ends at its own note-on tick.
            const auto length = freezeHundredths ((offTick - step * freezeTicksPerStep) / freezeTicksPerStep);
            auto& target = steps[(size_t) step];

            if (target.active)
            {
                // Notes are compared after transposing and clamping, so two pitches both pushed up
                // to 127 count as a repeat. A different pitch is dropped, and velocity and flags
                // stay those of the first note.
                if (target.note == note)
                    target.length = std::max (target.length, length);

                continue;
            }

            target.active = true;
            target.origin = line + 1;
            target.note = note;
            target.velocity = juce::jlimit (1, 127, (int) message.getVelocity());
            target.length = length;
            target.accent = freezeBitAt (accent, step);
            target.ratchet = freezeBitAt (ratchet, step);
            target.micro = freezeValueAt (micro, step);

            if (withConditions)
            {
                // The sum is 64-bit so that a large offset cannot overflow, and the second modulo
                // brings negative sums into range: offset -3, step 1 and 4 entries give -2, then
                // 2, so entry 2 is used.
                const auto& condition = conditions[(size_t) ((((std::int64_t) stepOffset + step) % conditionCount
                                                              + conditionCount) % conditionCount)];
                target.probability = condition.prob;
                target.condition = condition.cnd;
                target.ratA = condition.ratA;
                target.ratB = condition.ratB;
                target.ratNot = condition.ratNot;
            }
        }

        return steps;
    }

    std::vector<VoiceStep> chordFreezeSteps (const MidiClip& clip, double stepBeats, int stepCount)
    {
        if (stepCount <= 0 || stepBeats <= 0.0)
            return {};

        std::vector<VoiceStep> steps ((size_t) stepCount);
        std::map<int, std::vector<const MidiClip::Note*>> notesByStep;

        for (const auto& note : clip.notes)
        {
            if (note.lengthBeats <= 0.0 || note.note < 0 || note.note > 127)
                continue;

            // Halves round up: with stepBeats 0.25, a start of 0.375 gives floor (1.5 + 0.5) =
            // step 2. Using floor keeps a start well before the clip negative, so it is rejected
            // below, and a late note that rounds to stepCount is dropped as well.
            const auto step = (int) std::floor (note.startBeat / stepBeats + 0.5);

            if (step >= 0 && step < stepCount)
                notesByStep[step].push_back (&note);
        }

        for (auto& [step, notes] : notesByStep)
        {
            double earliest = notes.front()->startBeat;

            for (const auto* n : notes)
                earliest = std::min (earliest, n->startBeat);

            // The tolerance absorbs rounding differences between starts meant to be equal. The
            // earliest note always passes its own test, so front() below has an element to return.
            std::vector<const MidiClip::Note*> counted;

            for (const auto* n : notes)
                if (n->startBeat - earliest <= 1.0e-9)
                    counted.push_back (n);

            // Stable, so when the lowest pitch occurs twice, the one that comes first in the clip
            // supplies the velocity.
            std::stable_sort (counted.begin(), counted.end(), [] (auto* a, auto* b) { return a->note < b->note; });

            auto& target = steps[(size_t) step];
            const auto root = counted.front()->note;
            auto longest = 0.0;

            for (const auto* n : counted)
                longest = std::max (longest, n->lengthBeats);

            ChordShape shape;

            for (size_t i = 1; i < counted.size() && shape.count < freezeMaxIntervals; ++i)
            {
                const auto interval = counted[i]->note - root;
                const auto* first = shape.offsets;
                const auto* end = first + shape.count;

                // A doubled root gives interval 0 and a doubled upper note is already in the list,
                // so neither uses up a slot: 60, 60, 64, 64, 67 leaves the intervals 4 and 7.
                if (interval >= 1 && interval <= 127 && std::find (first, end, (std::int8_t) interval) == end)
                    shape.offsets[shape.count++] = (std::int8_t) interval;
            }

            target.active = true;
            target.note = root;
            target.velocity = juce::jlimit (1, 127, (int) counted.front()->velocity);
            target.length = freezeHundredths (longest / stepBeats);
            target.intervals = packIntervals (shape);
        }

        return steps;
    }

    void mergeFrozenLine (std::vector<VoiceStep>& target, const RenderedMelodicLine& rendered, int line,
                          const FrozenLineSettings& settings)
    {
        const auto built = melodicFreezeSteps (rendered.events, rendered.lineB, rendered.accent, rendered.ratchet,
                                               rendered.micro, line, 0, (int) target.size(), settings.transpose,
                                               settings.conditions, settings.conditionCount, rendered.stepOffset);

        for (size_t i = 0; i < std::min (target.size(), built.size()); ++i)
            if (built[i].active && ! target[i].active)
                target[i] = built[i];
    }
}
