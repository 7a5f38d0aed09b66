/*
 * Turns an imported clip into a one-voice step line in two passes. The first puts each note that
 * lands on the grid into a slot for its step, folded into 36..71; the second turns the slots into
 * step records with key, octave, accent and micro timing. Slides come last, because they need two
 * neighbouring slots.
 */
#include "Service/MidiImport/MelodicLander.h"

#include "Service/MidiImport/StepLanding.h"

#include <algorithm>
#include <cmath>

namespace Service::MidiImport
{
namespace
{
    struct MelodicLanderSlot
    {
        bool occupied = false;
        int note = 0;
        int velocity = 0;
        double endBeat = 0.0;
        int micro = 0;
    };

    int melodicLanderFloorMod (int value, int divisor) noexcept
    {
        const auto r = value % divisor;
        return r < 0 ? r + divisor : r;
    }
}

std::pair<int, bool> foldNote (int note) noexcept
{
    // 47 - ((47 - note) mod 12) puts low notes into 36..47: 35 gives 47 and 24 gives 36.
    if (note < 36)
        return { 47 - melodicLanderFloorMod (47 - note, 12), true };

    // High notes go into 60..71: 72 gives 60 and 83 gives 71.
    if (note >= 72)
        return { 60 + melodicLanderFloorMod (note - 60, 12), true };

    return { note, false };
}

std::vector<MelodicStepWrite> landMelodic (const MidiClip& clip, const MelodicGrid& grid, MelodicStats& stats)
{
    stats = {};
    const LandingGrid landing (grid.stepBeats, grid.stepsPerBar, grid.maxSteps, 64);
    const auto stepBeats = landing.stepBeats;
    std::vector<MelodicLanderSlot> slots ((size_t) landing.maxSteps);
    auto highest = -1;

    for (const auto& note : clip.notes)
    {
        ++stats.notes;
        LandedStart landed;

        if (! landOnGrid (note.startBeat, landing, grid.offGridTolerance, landed, stats.pastEnd, stats.offGrid))
            continue;

        const auto [folded, moved] = foldNote (note.note);
        auto& slot = slots[(size_t) landed.step];

        // Notes are compared after folding: of 35 and 40 on one step, 35 has become 47, so 40
        // stays. On equal notes the first stays.
        if (slot.occupied)
        {
            ++stats.flattened;

            // The line keeps the lowest note of a chord.
            if (folded >= slot.note)
                continue;
        }

        if (moved)
            ++stats.movedOctave;

        slot = { true, folded, note.velocity, note.startBeat + note.lengthBeats, microForOffset (landed.offset) };
        highest = std::max (highest, (int) landed.step);
    }

    stats.steps = landedStepCount (highest, clip.lengthBeats, landing);
    std::vector<MelodicStepWrite> steps ((size_t) stats.steps);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        auto& step = steps[i];
        const auto& slot = slots[i];
        step.octave = 2;
        step.accent = 0;
        step.slide = 0;

        if (! slot.occupied)
        {
            step.mute = 1;
            continue;
        }

        step.mute = 0;
        step.key = slot.note % 12;
        // Folded notes give octaves 1..3: 47 is key 11 in octave 1, 60 is key 0 in octave 3.
        step.octave = std::min (slot.note / 12 - 2, 3);

        if (slot.velocity >= grid.accentVelocity)
        {
            step.accent = 1;
            ++stats.accents;
        }

        if (slot.micro != 0)
        {
            step.setMicro = true;
            step.micro = slot.micro;
        }
    }

    // A note held into the next one slides into it.
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        // With steps of 0.25 the note on step 0 must end after 0.2625, so one that just touches
        // the next step does not slide.
        if (slots[i].occupied && slots[i + 1].occupied
            && slots[i].endBeat > (double) (i + 1) * stepBeats + 0.05 * stepBeats)
        {
            steps[i + 1].slide = 1;
            ++stats.slides;
        }
    }

    return steps;
}
}
