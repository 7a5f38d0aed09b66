/*
 * Derives a contrasting second line from the finished pattern line, leaving the pattern line
 * itself unchanged. A run that has a motif and transforms fills the line with forced motif
 * variations and stops there. Otherwise each bar collects its movable attacks, may push one later,
 * may shift one by an octave, then re-pitches about a third of them. The three edits share one
 * candidate list, so their order matters. It reads the context's line, motif, pitch rule and
 * register, so those must be settled beforehand.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Service::MelodicGrammar
{
namespace
{
    /** The draw of an index into a list of that many entries, held inside it. */
    int antiPatternIndex (double draw, int count)
    {
        // Needs a count of at least 1. A draw of 0.5 over 5 entries gives 2; the limit keeps a
        // draw of 1 from indexing one past the end.
        return juce::jlimit (0, count - 1, (int) std::floor (draw * count));
    }
}

void Context::writeAntiPattern (std::vector<NoteStep>& out)
{
    out = line;
    const auto steps = (int) out.size();
    const auto seed = params.seed;

    if (motifBars > 0 && ! motif.empty() && motifOps.getDynamicObject() != nullptr)
    {
        // A chain of freshly transformed motifs; the report counts only the line's own repeats.
        const auto n = (int) motif.size();

        for (int a = 0; n * a < steps; ++a)
        {
            // Repeat indices from 1000 and their own salt base keep these variations apart from
            // the low-numbered repeats.
            const auto copy = transformMotif (a + 1000, 7000, true, false);

            // The last copy is cut at the line's end, and a copy shorter than the motif leaves the
            // pattern line's steps in the gap.
            for (int i = 0; i < n && n * a + i < steps && i < (int) copy.size(); ++i)
                out[(size_t) (n * a + i)] = copy[(size_t) i];
        }

        return;
    }

    const auto barSteps = std::max (stepsPerBar, 1);
    const auto keyRoot = Utility::floorMod (harmony.keyRoot, 12);
    const auto scaleSize = juce::jlimit (0, 12, harmony.scaleSize);
    // Without a pitch rule, or after a Markov walk, there are no interval options to draw from, so
    // new pitches come from scale degrees.
    const auto byDegree = pitchRule.isVoid() || markovPitched;

    for (int b = 0; b < bars; ++b)
    {
        const auto start = b * barSteps;
        const auto end = std::min (start + barSteps, steps);
        std::vector<int> candidates;

        for (int s = start; s < end; ++s)
        {
            const auto& note = out[(size_t) s];

            // The flags in kept cover 128 steps only, so the bound must be tested before the
            // lookup.
            if (note.on && ! note.tie && ! note.chromatic && note.pitch != -1000 && ! (s < 128 && kept[(size_t) s]))
                candidates.push_back (s);
        }

        // The index draws below need at least one entry.
        if (candidates.empty())
            continue;

        // Push one note a step later, onto a free step.
        if (selkor::seededUnitNoise (seed, 5000, b, 0) < 0.5 && candidates.size() >= 2)
        {
            const auto count = (int) candidates.size();

            for (int t = 0; t < 4; ++t)
            {
                const auto index = antiPatternIndex (selkor::seededUnitNoise (seed, 5001, b, t), count);
                const auto v = candidates[(size_t) index];

                // A held note stays put too, because its first tie already occupies the next step.
                // The push may cross into the next bar, but not past the line's end.
                if (v + 1 >= steps || out[(size_t) v + 1].on || out[(size_t) v].anchored || out[(size_t) v].slide)
                    continue;

                out[(size_t) v + 1] = out[(size_t) v];
                out[(size_t) v] = NoteStep {};
                // The list must follow the moved note, or the later edits would change the rest it
                // left behind.
                candidates.erase (candidates.begin() + index);
                candidates.push_back (v + 1);
                break;
            }
        }

        // Move one note an octave, inside the register.
        if (selkor::seededUnitNoise (seed, 5004, b, 0) < 0.3)
        {
            const auto count = (int) candidates.size();
            auto& note = out[(size_t) candidates[(size_t) antiPatternIndex (selkor::seededUnitNoise (seed, 5005, b, 0), count)]];

            // Up is tried first: in a register of 28 to 52, 40 becomes 52, while 45 drops to 33. A
            // note with room in neither direction stays.
            if (note.pitch + 12 <= registerHi)
                note.pitch += 12;
            else if (note.pitch - 12 >= registerLo)
                note.pitch -= 12;
        }

        // Re-pitch about a third of the candidates.
        const auto quota = std::max ((int) std::lround (candidates.size() / 3.0), 1);

        for (int k = 0; k < quota && ! candidates.empty(); ++k)
        {
            const auto index = antiPatternIndex (selkor::seededUnitNoise (seed, 5003 + k, b, 0), (int) candidates.size());
            const auto i = candidates[(size_t) index];
            // Removal keeps a note from being re-pitched twice.
            candidates.erase (candidates.begin() + index);

            const auto root = chordRootAt (i);
            int interval = 7;

            if (byDegree)
            {
                const auto d = repitchDegreeOrder[(size_t) ((int) std::floor (selkor::seededUnitNoise (seed, 5020 + k, b, 0) * 7) % 7)];
                const auto rel = Utility::floorMod (root - keyRoot, 12);
                int target = keyRoot;

                if (scaleSize > 0)
                {
                    int degree = 0;

                    // Finds the highest scale degree at or below the chord root, which relies on
                    // ascending intervals. With key 0, a major scale and root 7, this is degree 4;
                    // a drawn offset of 4 wraps to degree 1, pitch class 2, which lies 7 semitones
                    // above the root.
                    for (int x = 0; x < scaleSize; ++x)
                        if (harmony.scale[(size_t) x] <= rel)
                            degree = x;

                    target = Utility::floorMod (keyRoot + harmony.scale[(size_t) ((degree + d) % scaleSize)], 12);
                }

                interval = Utility::floorMod (target - root, 12);
            }
            else
            {
                juce::StringArray allowed;
                const auto* options = selkor::findJsonProperty (pitchRule, "options");

                for (const auto& name : optionNotes)
                    if (options != nullptr && selkor::findJsonProperty (*options, name) != nullptr)
                        allowed.add (name);

                juce::StringArray passing;

                if (const auto* list = selkor::findJsonProperty (pitchRule, "passingAllowed"); list != nullptr && list->isArray())
                    for (const auto& entry : *list->getArray())
                        passing.add (entry.toString());

                // Each try draws afresh, rejecting passing intervals; if all four fail, the
                // interval stays at 7.
                for (int t = 0; t < 4; ++t)
                {
                    const auto pick = drawOption (pitchRule, allowed, 5010 + k, b, t);

                    if (pick.isNotEmpty() && ! passing.contains (pick))
                    {
                        interval = RhythmGrammar::integerOfText (pick);
                        break;
                    }
                }
            }

            const auto oldPitch = out[(size_t) i].pitch;
            const auto pitch = placePitch (i, root, interval, false);
            out[(size_t) i].pitch = pitch;

            // Ties still at the old pitch follow their attack, even over the bar line, so the held
            // note stays one note.
            for (auto j = (size_t) i + 1; j < out.size() && out[j].on && out[j].tie && out[j].pitch == oldPitch; ++j)
                out[j].pitch = pitch;
        }
    }
}
}
