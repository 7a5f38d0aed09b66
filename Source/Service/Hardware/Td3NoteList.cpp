/*
 * Translates between a list with one entry per time step and the device's pattern, where pitch,
 * accent and slide are packed into the first slots in note order while tie and rest stay on their
 * time steps. td3PatternFromNotes folds each note into range, gives it the next slot and marks the
 * steps it holds; td3NoteEvents goes the other way, taking a slot whenever a step starts a note.
 * mergeTd3Notes combines two lists into one of the same form.
 */
#include "Service/Hardware/Td3NoteList.h"

#include <algorithm>
#include <cstdint>

namespace Service::Td3
{
    namespace
    {
        // The remainder in C++ takes the sign of the value; this one stays in 0..divisor-1 for a
        // positive divisor, so -1 and 12 give 11.
        std::int64_t td3NotesFloorMod (std::int64_t value, std::int64_t divisor) noexcept
        {
            const auto rest = value % divisor;
            return rest < 0 ? rest + divisor : rest;
        }
    }

    bool Td3NoteEvent::operator== (const Td3NoteEvent& other) const noexcept
    {
        return step == other.step && note == other.note && length == other.length
            && accent == other.accent && slide == other.slide;
    }

    std::int32_t foldTd3Note (std::int32_t note) noexcept
    {
        // 64-bit so that no note from outside overflows on its way into range.
        std::int64_t folded = note;

        // Lands in the lowest octave, 24..35: 20 becomes 35 - 15 % 12 = 32, and 23 becomes 35.
        if (folded < 24)
            folded = 35 - td3NotesFloorMod (35 - folded, 12);

        // Lands in the highest octave, 49..60: 61 becomes 49, and 70 becomes 49 + 21 % 12 = 58.
        if (folded > 60)
            folded = 49 + td3NotesFloorMod (folded - 49, 12);

        return (std::int32_t) folded;
    }

    std::optional<Pattern> td3PatternFromNotes (const std::vector<Td3Note>& notes, std::int32_t group,
                                                std::int32_t pattern, std::vector<Td3Move>* moves,
                                                std::string* error)
    {
        const auto fail = [error] (const std::string& reason) -> std::optional<Pattern>
        {
            if (error != nullptr)
                *error = "td3: " + reason;

            return std::nullopt;
        };

        if (notes.empty() || notes.size() > 16)
            return fail ("a pattern holds 1-16 steps, not " + std::to_string (notes.size()));

        // The unsigned casts turn negative numbers into huge ones, so one comparison checks both
        // ends.
        if ((std::uint32_t) group > 3u || (std::uint32_t) pattern > 15u)
            return fail ("slot " + std::to_string (group) + "/" + std::to_string (pattern) + " out of range");

        Pattern result;
        result.group = group;
        result.pattern = pattern;
        result.stepCount = (std::int32_t) notes.size();

        const auto count = (int) notes.size();
        int written = 0;
        int heldSlot = -1;
        std::int64_t heldUntil = -1;
        std::int32_t lastPitch = 24;

        // Here k counts time steps and written counts notes. With notes at step 0 (length 2) and
        // step 3 of four, slots 0 and 1 are filled, step 1 has its tie cleared and step 2 rests.
        for (int k = 0; k < 16; ++k)
        {
            auto& step = result.steps[(size_t) k];
            step.tie = true;

            if (k >= count)
            {
                step.rest = true;
                continue;
            }

            const auto& entry = notes[(size_t) k];

            if (entry.on)
            {
                const auto folded = foldTd3Note (entry.note);

                // Moves are appended to whatever the list already holds; the checks above fail
                // before any is added.
                if (folded != entry.note && moves != nullptr)
                    moves->push_back ({ k, entry.note, folded });

                // At most one note starts per step, so the slots never run out.
                auto& slot = result.steps[(size_t) written];
                slot.pitch = folded - 12;
                slot.accent = entry.accent;
                slot.slide = entry.slide;
                lastPitch = slot.pitch;
                heldSlot = written++;
                // The last step the note covers: length 3 from step 2 holds until 4. The sum is
                // 64-bit so that a huge length cannot overflow. A new note replaces the held one
                // even if that has steps left.
                heldUntil = entry.length < 2 ? k : (std::int64_t) k + entry.length - 1;
            }
            else if (heldSlot >= 0 && k <= heldUntil)
            {
                step.tie = false;
                // Each held step overwrites the slide, so the last one covered decides, not the
                // step where the note began.
                result.steps[(size_t) heldSlot].slide = entry.slide;
            }
            else
            {
                step.rest = true;
                heldSlot = -1;
            }
        }

        // Slots without a note repeat the last pitch, or 24 when the whole pattern rests.
        for (int slot = written; slot < 16; ++slot)
        {
            auto& step = result.steps[(size_t) slot];
            step.pitch = lastPitch;
            step.accent = false;
            step.slide = false;
        }

        return result;
    }

    std::vector<Td3Note> mergeTd3Notes (const std::vector<Td3Note>& first, const std::vector<Td3Note>& second)
    {
        std::vector<Td3Note> merged (std::max (first.size(), second.size()));

        for (size_t k = 0; k < merged.size(); ++k)
        {
            const auto* a = k < first.size() ? &first[k] : nullptr;
            const auto* b = k < second.size() ? &second[k] : nullptr;

            if (a != nullptr && a->on)
                merged[k] = *a;
            else if (b != nullptr && b->on)
                merged[k] = *b;
            else
                merged[k].slide = (a != nullptr && a->slide) || (b != nullptr && b->slide);
        }

        return merged;
    }

    std::vector<Td3NoteEvent> td3NoteEvents (const Pattern& pattern)
    {
        const auto count = pattern.stepCount >= 1 && pattern.stepCount <= 16 ? pattern.stepCount : 16;
        std::vector<Td3NoteEvent> events;
        size_t slot = 0;

        for (int k = 0; k < count; ++k)
        {
            const auto& step = pattern.steps[(size_t) k];

            if (step.rest)
                continue;

            // A cleared tie can only continue a sounding note; at the first step or after a rest
            // it starts one instead. Testing k == 0 first also keeps the index k - 1 valid.
            const auto startsNote = k == 0 || step.tie || events.empty() || pattern.steps[(size_t) k - 1].rest;

            if (! startsNote)
            {
                ++events.back().length;
                continue;
            }

            if (slot == pattern.steps.size())
                break;

            // The slot advances per started note, not per step, so rests and held steps use none.
            const auto& held = pattern.steps[slot++];
            const auto note = (std::int32_t) std::min<std::int64_t> ((std::int64_t) held.pitch + 12, INT32_MAX);
            events.push_back ({ k, note, 1, held.accent, held.slide });
        }

        return events;
    }
}
