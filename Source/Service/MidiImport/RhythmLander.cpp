/*
 * Works in two passes, because no lane can be sized until every note has been placed. The first
 * pass puts each note on a step and gathers the count, loudest velocity and micro-timing per note
 * number and step, while the highest step reached helps set the length all lanes share. The second
 * orders the note numbers into lanes and writes each step from those gathered values, filling the
 * returned lanes and stats.lanes in the same order.
 */
#include "Service/MidiImport/RhythmLander.h"

#include "Service/MidiImport/StepLanding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Service::MidiImport
{
namespace
{
    struct RhythmLanderHit
    {
        int count = 0;
        int velocity = 0;
        int micro = 0;     // from the first note on the step
    };

    struct RhythmLanderRecord
    {
        int note = 0;
        int order = 0;     // first seen
        int hits = 0;
        std::map<int, RhythmLanderHit> steps;
    };

    // The first entry with exactly this name wins, case included; a lane without a drum voice goes
    // straight to the default.
    int rhythmLanderThreshold (const RhythmGrid& grid, const juce::String& voice)
    {
        if (voice.isNotEmpty())
            for (const auto& [name, velocityHigh] : grid.voices)
                if (voice == juce::String (name))
                    return velocityHigh;

        return grid.defaultAccentThreshold;
    }
}

std::vector<RhythmLaneWrite> landRhythm (const MidiClip& clip, const RhythmGrid& grid, RhythmStats& stats)
{
    stats = {};
    const LandingGrid landing (grid.stepBeats, grid.stepsPerBar, grid.maxSteps, 64);

    std::map<int, RhythmLanderRecord> records;
    auto highest = -1;

    for (const auto& note : clip.notes)
    {
        ++stats.notes;
        LandedStart landed;

        if (! landOnGrid (note.startBeat, landing, grid.offGridTolerance, landed, stats.pastEnd, stats.offGrid))
            continue;

        const auto step = (int) landed.step;
        auto [found, created] = records.try_emplace (note.note);
        auto& record = found->second;

        if (created)
        {
            record.note = note.note;
            // The new record is already part of the size, so the first distinct note gets order 0.
            record.order = (int) records.size() - 1;
        }

        ++record.hits;
        auto& hit = record.steps[step];

        // Has to run before the count goes up, since a count of 0 is what marks the first note on
        // the step.
        if (hit.count == 0)
            hit.micro = microForOffset (landed.offset);

        ++hit.count;
        hit.velocity = std::max (hit.velocity, note.velocity);
        highest = std::max (highest, step);
    }

    // When nothing landed, highest is still -1 and the clip's length alone decides the step count.
    stats.steps = landedStepCount (highest, clip.lengthBeats, landing);

    std::vector<const RhythmLanderRecord*> ordered;

    for (const auto& [note, record] : records)
        ordered.push_back (&record);

    std::sort (ordered.begin(), ordered.end(), [] (const RhythmLanderRecord* a, const RhythmLanderRecord* b)
    {
        // No two records share an order, so lanes with equal hits still sort the same way each
        // time.
        return a->hits != b->hits ? a->hits > b->hits : a->order < b->order;
    });

    std::vector<RhythmLaneWrite> lanes;
    lanes.reserve (ordered.size());

    for (const auto* record : ordered)
    {
        NoteLane lane;
        lane.voice = drumVoiceForNote (record->note);
        lane.laneName = lane.voice.isEmpty() ? "N" + juce::String (record->note) : juce::String();
        lane.note = record->note;
        lane.hits = record->hits;

        const auto threshold = rhythmLanderThreshold (grid, lane.voice);
        RhythmLaneWrite write;
        write.name = lane.voice.isNotEmpty() ? lane.voice : lane.laneName;
        write.note = record->note;
        write.steps.resize ((size_t) stats.steps);

        for (int i = 0; i < stats.steps; ++i)
        {
            auto& step = write.steps[(size_t) i];
            step.trigger = step.accent = step.ratchet = 0;
            const auto hit = record->steps.find (i);

            if (hit == record->steps.end())
                continue;

            step.trigger = 1;

            // Velocities 90 and 110 on one step with a threshold of 100 give one trigger, one
            // accent and one ratchet, while the lane's hits count 2.
            if (hit->second.velocity >= threshold)
            {
                step.accent = 1;
                ++lane.accents;
            }

            if (hit->second.count >= 2)
            {
                step.ratchet = 1;
                ++lane.ratchets;
            }

            if (hit->second.micro != 0)
            {
                step.setMicro = true;
                step.micro = hit->second.micro;
            }
        }

        lanes.push_back (std::move (write));
        stats.lanes.push_back (lane);
    }

    return lanes;
}
}
