/*
 * Turns the notes of a clip into chords on a step grid. Notes are sorted by start and grouped into
 * attacks, each attack is landed on a step, and the first one on a step is kept. Each kept attack
 * is then named and given length and accent, and a last pass sets the slides, which need the
 * following chord. The maps and groups hold pointers into the clip and the attack list, so neither
 * may change meanwhile.
 */
#include "Service/MidiImport/ChordLander.h"

#include "Service/Chords/ChordSymbols.h"
#include "Service/MidiImport/StepLanding.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Service::MidiImport
{
namespace
{
    // Notes struck together: start is that of the first note, end the latest end among them.
    struct ChordLanderAttack
    {
        double start = 0.0;
        double end = 0.0;
        std::vector<const MidiClip::Note*> notes;
    };

    /** The root, octave, inversion and shape of the distinct notes, ascending: identified when
        there are at most 8, else the lowest note as root under the seven lowest further notes. */
    void chordLanderName (const std::vector<int>& notes, ChordStepWrite& chord, ChordStats& stats)
    {
        const auto count = (int) notes.size();

        if (count <= 8)
        {
            const auto identified = identifyChord (notes.data(), count, ChordShape::fromNotes (notes.data(), count));

            if (identified.root >= 0)
            {
                chord.root = identified.root % 12;
                // Note 60 gives octave 3; the cap matters for the highest notes, where 120 would
                // give 8.
                chord.octave = std::min (identified.root / 12 - 2, 7);
                chord.inversion = identified.inversion;
                chord.shape = identified.shape;
                ChordShape::normalise (chord.shape);
                return;
            }
        }

        // Reached for more than eight notes or when no root was found. The list must not be empty,
        // which holds because each attack begins with a note.
        const auto lowest = notes.front();
        chord.root = lowest % 12;
        chord.octave = std::min (lowest / 12 - 2, 7);
        chord.inversion = 0;
        chord.shape = {};

        for (size_t i = 1; i < notes.size(); ++i)
        {
            const auto interval = notes[i] - lowest;
            const auto* begin = chord.shape.offsets;
            const auto* end = chord.shape.offsets + chord.shape.count;

            // Shapes take seven distinct intervals above the root; each further note is counted as
            // dropped.
            if (chord.shape.count < 7 && interval >= 1 && interval <= 127 && std::find (begin, end, interval) == end)
                chord.shape.offsets[chord.shape.count++] = (std::int8_t) interval;
            else
                ++stats.dropped;
        }

        ChordShape::normalise (chord.shape);
    }
}

std::vector<ChordStepWrite> landChords (const MidiClip& clip, const ChordGrid& grid, ChordStats& stats)
{
    stats = {};
    const LandingGrid landing (grid.stepBeats, grid.stepsPerBar, grid.maxSteps, 64);
    const auto stepBeats = landing.stepBeats;
    const auto maxSteps = landing.maxSteps;
    // In beats: a quarter of a 0.25-beat step is 0.0625.
    const auto window = std::clamp (grid.mergeWindow, 0.0, 0.5) * stepBeats;
    stats.notes = (std::int32_t) clip.notes.size();

    std::vector<const MidiClip::Note*> ordered;

    for (const auto& note : clip.notes)
        ordered.push_back (&note);

    // Grouping compares with the latest attack only, so it needs ascending starts; notes with
    // equal starts keep the clip's order.
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const MidiClip::Note* a, const MidiClip::Note* b) { return a->startBeat < b->startBeat; });

    std::vector<ChordLanderAttack> attacks;

    for (const auto* note : ordered)
    {
        const auto end = note->startBeat + note->lengthBeats;

        // Measured from the attack's first note, so a run of close notes can't stretch one attack
        // on and on.
        if (! attacks.empty() && note->startBeat <= attacks.back().start + window)
        {
            attacks.back().end = std::max (attacks.back().end, end);
            attacks.back().notes.push_back (note);
        }
        else
        {
            attacks.push_back ({ note->startBeat, end, { note } });
        }
    }

    std::map<int, const ChordLanderAttack*> kept;   // the earlier attack of a step wins

    for (const auto& attack : attacks)
    {
        LandedStart landed;

        // An attack that doesn't land is left out; the two counters are passed along to record
        // why.
        if (! landOnGrid (attack.start, landing, grid.offGridTolerance, landed, stats.pastEnd, stats.offGrid))
            continue;

        if (! kept.emplace ((int) landed.step, &attack).second)
            ++stats.merged;
    }

    std::vector<ChordStepWrite> chords;
    auto furthestEnd = 0;

    for (auto it = kept.begin(); it != kept.end(); ++it)
    {
        const auto s = it->first;
        const auto& attack = *it->second;
        const auto next = std::next (it) != kept.end() ? std::next (it)->first : maxSteps;

        std::vector<int> notes;
        auto loudest = 0;

        for (const auto* note : attack.notes)
        {
            notes.push_back (std::clamp (note->note, 0, 127));
            loudest = std::max (loudest, note->velocity);
        }

        // Naming expects ascending, distinct notes, so doubled ones are removed and don't count as
        // dropped.
        std::sort (notes.begin(), notes.end());
        notes.erase (std::unique (notes.begin(), notes.end()), notes.end());

        ChordStepWrite chord;
        chord.step = s;
        // A note may be held for 10^8 beats and more: the steps it covers are capped before the
        // cast, at the grid's end, which no length goes past anyway.
        const auto heldSteps = std::clamp (std::round ((attack.end - attack.start) / stepBeats), 1.0, (double) maxSteps);
        // A chord ends at the next kept one at the latest: held for 6 steps from step 4 with the
        // next at 8, it gets 4. Very short ones still get 1.
        chord.length = std::min (std::max (1, next - s), (int) heldSteps);
        chordLanderName (notes, chord, stats);

        if (chord.shape.count == 0)
            ++stats.singleNotes;

        // One loud note is enough to accent the whole chord.
        chord.accent = loudest >= grid.accentVelocity ? 1 : 0;
        stats.accents += chord.accent;
        chord.slide = 0;
        chords.push_back (chord);
        furthestEnd = std::max (furthestEnd, s + chord.length);
    }

    // The last covered step is passed, which is -1 when nothing landed.
    stats.steps = landedStepCount (furthestEnd - 1, clip.lengthBeats, landing);
    stats.chords = (std::int32_t) chords.size();

    // A chord held past the next attack slides into it.
    size_t index = 0;

    for (auto it = kept.begin(); it != kept.end() && std::next (it) != kept.end(); ++it, ++index)
    {
        const auto next = std::next (it)->first;

        // Compares the unrounded end with the next chord's grid position, with 5% of a step to
        // spare: at 0.25 beats a step and the next chord on step 4, the end must lie past 1.0125
        // beats.
        if (it->second->end > (double) next * stepBeats + 0.05 * stepBeats)
        {
            // The chords were added in the map's order, so index + 1 is the chord at next.
            chords[index + 1].slide = 1;
            ++stats.slides;
        }
    }

    return chords;
}
}
