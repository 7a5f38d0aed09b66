/*
 * Applies seeded changes to a pattern's hits: it empties or doubles parts of bars at phrase ends,
 * adds quiet percussion ticks, shifts single hat hits and marks one hit to repeat. The stages run
 * in a fixed order over the same tracks, so a later stage works on the hits an earlier one has
 * added, moved or cleared. Chance comes from draws keyed by the seed, a number for the purpose and
 * a bar or step. What was done is told as lines in the report's draws.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/FormStatesAndLayers.h"
#include "Utility/SeededUnitNoise.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>
#include <vector>

namespace Service::RhythmGrammar
{
namespace
{
    /** A role the phrase edits may touch: its track exists, takes part and is not excluded. */
    RoleTrack* phraseEditTrack (Context& context, const char* name)
    {
        auto* track = context.findTrack (name);
        return track != nullptr && track->active ? track : nullptr;
    }

    int phraseEditStepCount (const BarShape& shape)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);
    }

    /** An index 0..count - 1 from a draw in [0, 1). */
    int phraseEditPick (double draw, int count)
    {
        // With count 3 a draw of 0.7 gives 2.1, so index 2. The remainder keeps a draw of exactly
        // 1 inside the range by wrapping it to 0. The count must be above zero, so callers test
        // for an empty list first.
        return Utility::clampedInteger<int> (std::trunc (draw * count)) % count;
    }

    /** The step range [first, end) of a bar, never past a track. */
    void phraseEditBarSteps (int bar, const BarShape& shape, int& first, int& end)
    {
        // Both ends are held to the track length, so a bar that lies wholly past it gives an empty
        // range and loops over it do nothing.
        first = juce::jmin (bar * shape.barSteps, RoleTrack::maximumSteps);
        end = juce::jmin (first + shape.barSteps, RoleTrack::maximumSteps);
    }

    // Holds references only, so the context and the shape must outlive the run. The edits write
    // straight into the context's tracks.
    struct PhraseEditRun
    {
        Context& context;
        const BarShape& shape;

        double draw (int a, int b, int c) const { return selkor::seededUnitNoise (context.params.seed, a, b, c); }

        void say (const juce::String& line) { context.report.draws.add (line); }

        void hatsOut (int bar)
        {
            juce::StringArray names;

            for (const auto* name : { "hat", "openHat" })
            {
                if (auto* track = phraseEditTrack (context, name))
                {
                    // Silences the whole bar. Both hat roles go together, so no open hat is left
                    // sounding alone in the gap.
                    silenceBar (*track, bar, shape);
                    names.add (name);
                }
            }

            if (! names.isEmpty())
                say ("phrase edit: " + names.joinIntoString (" and ") + " out of bar " + juce::String (bar + 1));
        }

        void kickTail (int bar)
        {
            auto* kick = phraseEditTrack (context, "kick");

            if (kick == nullptr)
                return;

            int first = 0, end = 0;
            phraseEditBarSteps (bar, shape, first, end);
            int cleared = 0;

            // Clears from the middle of the bar on: with 16 steps per bar, steps 8 to 15 of the
            // bar go and the first half stays.
            for (int p = first + shape.barSteps / 2; p < end; ++p)
            {
                const auto i = (size_t) p;

                if (kick->hit[i])
                {
                    // Accent and ratchet are cleared with the hit, so that a hit placed here later
                    // does not inherit them. Velocity and probability may stay, because the code
                    // that adds hits here writes both anew.
                    kick->hit[i] = false;
                    kick->accent[i] = false;
                    kick->ratchet[i] = false;
                    ++cleared;
                }
            }

            if (cleared > 0)
                say ("phrase edit: the kick tail leaves bar " + juce::String (bar + 1));
        }

        void percussionDoubles (int bar)
        {
            int added = 0;

            for (const auto* name : { "percA", "percB" })
            {
                auto* track = phraseEditTrack (context, name);

                // A track with a cycle of its own is left alone, since its steps are not edited
                // bar by bar here.
                if (track == nullptr || track->cycle > 0)
                    continue;

                // Stops one step before the bar's last, so a doubled hit never spills into the
                // next bar.
                for (int s = 0; s <= shape.barSteps - 2; ++s)
                {
                    const auto p = bar * shape.barSteps + s;

                    if (p + 1 >= RoleTrack::maximumSteps)
                        break;

                    const auto i = (size_t) p;
                    const auto next = (size_t) (p + 1);

                    // The walk goes upwards, so a hit just added can itself be doubled on the next
                    // turn: velocity 100 gives 70, then 49. The draw is keyed by step and not by
                    // role, so both percussion roles get the same answer at the same step.
                    if (track->hit[i] && ! track->hit[next] && draw (4641, p, 0) < 0.5)
                    {
                        track->hit[next] = true;
                        track->velocity[next] = juce::jlimit (1, 127, Utility::clampedInteger<int> (std::round (track->velocity[i] * 0.7)));
                        track->probability[next] = 100;
                        ++added;
                    }
                }
            }

            if (added > 0)
                say ("phrase edit: the percussion doubles in bar " + juce::String (bar + 1));
        }

        /** The last bar of each four-bar phrase, or the last bar of a shorter run. */
        void phraseEndEdits()
        {
            if (! context.edits || shape.bars < 2)
                return;

            // Bars are counted from 0. Eight bars give 3 and 7, six bars give only 3, and three
            // bars give 2.
            std::vector<int> editedBars;

            if (shape.bars >= 4)
                for (int b = 3; b < shape.bars; b += 4)
                    editedBars.push_back (b);
            else
                editedBars.push_back (shape.bars - 1);

            for (const auto bar : editedBars)
            {
                // One draw picks one edit per bar: 40 percent hats out, 35 percent kick tail, 25
                // percent doubled percussion. If the picked edit finds no track or hit to work on,
                // the bar stays as it is and no other edit is tried.
                const auto d = draw (4640, bar, 0);

                if (d < 0.4)
                    hatsOut (bar);
                else if (d < 0.75)
                    kickTail (bar);
                else
                    percussionDoubles (bar);
            }
        }

        void microGhosts()
        {
            if (! context.micro)
                return;

            // percB is used only when percA cannot be, and the name is kept in step with the track
            // because the report line prints it.
            const char* name = "percA";
            auto* track = phraseEditTrack (context, name);

            if (track == nullptr)
            {
                name = "percB";
                track = phraseEditTrack (context, name);
            }

            if (track == nullptr)
                return;

            int added = 0;

            // Visits odd steps only, so the even steps between them are never touched. About 22
            // percent of the free ones get a tick.
            for (int p = 1; p < phraseEditStepCount (shape); p += 2)
            {
                const auto i = (size_t) p;

                if (track->hit[i] || draw (4620, p, 0) >= 0.22)
                    continue;

                track->hit[i] = true;
                // Velocity runs from 18 to 28: a draw of 0.5 gives 5 + 18 = 23.
                track->velocity[i] = Utility::clampedInteger<int> (std::round (draw (4621, p, 0) * 10.0)) + 18;
                track->probability[i] = 100;
                track->accent[i] = false;
                ++added;
            }

            if (added > 0)
                say ("micro ghosts: " + juce::String (added) + " ticks on the " + name);
        }

        void jam()
        {
            if (! context.jam || shape.bars < 2)
                return;

            auto* hat = phraseEditTrack (context, "hat");

            if (hat == nullptr || hat->cycle != 0)
                return;

            int moved = 0;

            // Starts at the second bar, so the first one keeps the hat pattern as written. At most
            // one hit moves in each later bar.
            for (int bar = 1; bar < shape.bars; ++bar)
            {
                int first = 0, end = 0;
                phraseEditBarSteps (bar, shape, first, end);
                std::vector<int> sounding;

                for (int p = first; p < end; ++p)
                    if (hat->hit[(size_t) p])
                        sounding.push_back (p);

                // A bar whose hats were taken out by the phrase-end edit has nothing to move, and
                // the pick below needs at least one entry.
                if (sounding.empty())
                    continue;

                const auto p = sounding[(size_t) phraseEditPick (draw (4630, bar, 0), (int) sounding.size())];
                const auto q = draw (4630, bar, 1) < 0.5 ? p - 1 : p + 1;

                // A hit may not leave its bar or land on another hit. With 16 steps, a hit on step
                // 16 that is drawn to go earlier would reach 15, so bar 1 stays unchanged.
                if (q < first || q >= end || hat->hit[(size_t) q])
                    continue;

                const auto from = (size_t) p;
                const auto to = (size_t) q;
                hat->hit[to] = true;
                hat->velocity[to] = hat->velocity[from];
                hat->probability[to] = hat->probability[from];
                hat->accent[to] = hat->accent[from];
                hat->hit[from] = false;
                hat->accent[from] = false;
                // The ratchet is dropped and not carried to the new step, unlike velocity,
                // probability and accent.
                hat->ratchet[from] = false;
                ++moved;
            }

            if (moved > 0)
                say ("jam: " + juce::String (moved) + (moved == 1 ? " hat hit" : " hat hits") + " played by hand");
        }

        void echoThrow()
        {
            if (! context.throws)
                return;

            const auto steps = phraseEditStepCount (shape);

            // The order of the names is the order of preference: the first role with a usable hit
            // takes the throw and the search ends there.
            for (const auto* name : { "clap", "snare", "percA" })
            {
                auto* track = phraseEditTrack (context, name);

                if (track == nullptr)
                    continue;

                std::vector<int> open;

                // Looks at the second half of the whole pattern, not of each bar. Hits that
                // already ratchet are passed over, since marking them again would change nothing.
                for (int p = steps / 2; p < steps; ++p)
                    if (track->hit[(size_t) p] && ! track->ratchet[(size_t) p])
                        open.push_back (p);

                if (open.empty())
                    continue;

                const auto step = open[(size_t) phraseEditPick (draw (4650, 0, 0), (int) open.size())];
                track->ratchet[(size_t) step] = true;
                say (juce::String ("echo throw: the ") + name + " repeats on step " + juce::String (step + 1));
                return;
            }
        }
    };
}

void applyPhraseEdits (Context& context, const BarShape& shape)
{
    // Contours are applied whatever the edit switches say, and before the stages below, which then
    // work on the tracks as the contours leave them.
    for (const auto& contour : context.contourRules)
        applyContour (context, contour, shape);

    PhraseEditRun run { context, shape };
    // The order matters: ghosts may fill steps that a phrase-end edit left free, and the echo
    // throw may pick one of those ghosts on percA.
    run.phraseEndEdits();
    run.microGhosts();
    run.jam();
    run.echoThrow();
}
}
