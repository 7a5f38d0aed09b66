/*
 * Decorates a bar whose notes are already in the line: passing notes, octave jumps and other
 * moves, runs into the next bar, slides and scoops. The options come from the pitch plan, while
 * noise keyed by the variant argument and the step decides where each one acts. Edits go straight
 * into the shared line, so an ornament sees what earlier ones left there, and pitches it marks
 * chromatic are passed over by several later checks. New pitches are tested against the register,
 * or moved into it, before they are written. Counters for each kind of ornament rise with every
 * change made.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cstdlib>

namespace Service::MelodicGrammar
{
namespace
{
    /** A document number held to -1000..1000 semitones before it becomes an integer. */
    int melodicOrnamentsSemitones (const juce::var* value, int fallback)
    {
        return RhythmGrammar::documentIntegerIn (value, fallback, -1000, 1000);
    }

    /** The option's value object, or null. */
    const juce::var* melodicOrnamentsValue (const juce::var& option)
    {
        if (option.getDynamicObject() == nullptr)
            return nullptr;

        const auto* value = selkor::findJsonProperty (option, "value");
        return value != nullptr && value->getDynamicObject() != nullptr ? value : nullptr;
    }

    bool melodicOrnamentsChordHas (const ChordShape& chord, int interval)
    {
        // Held to 7 so that a count out of range can't carry the loop beyond the seventh offset.
        const auto count = juce::jlimit (0, 7, (int) chord.count);

        for (int i = 0; i < count; ++i)
            if (chord.offsets[i] == interval)
                return true;

        return false;
    }
}

//==============================================================================
void Context::pitchPassing (const PitchPlan& plan, int s)
{
    const auto* options = selkor::findJsonProperty (plan.passing, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr)
        return;

    const auto steps = (int) line.size();
    const auto barEnd = std::min (barStart + barLength, steps);
    const auto keyRoot = Utility::floorMod (harmony.keyRoot, 12);
    int k = -1;

    for (const auto& option : options->getDynamicObject()->getProperties())
    {
        // Counted before an unusable option is skipped, so each option keeps its own noise keys,
        // 40 apart, whatever stands before it.
        ++k;
        const auto* value = melodicOrnamentsValue (option.value);

        if (value == nullptr)
            continue;

        // The options aren't alternatives: each one goes over the bar with its own weight as a
        // chance per step.
        const auto p = juce::jlimit (0.0, 1.0, optionWeight (option.value));
        const auto* passingOnly = selkor::findJsonProperty (*value, "passingOnly");
        const auto* semitoneValue = selkor::findJsonProperty (*value, "semitone");
        const auto semitone = semitoneValue != nullptr && selkor::isJsonNumber (*semitoneValue) ? melodicOrnamentsSemitones (semitoneValue, -1) : -1;
        // Needs passingOnly to be true and a semitone of 0 or more; a missing or non-numeric
        // semitone reads -1 and rules this form out.
        const auto blueNote = passingOnly != nullptr && passingOnly->isBool() && (bool) *passingOnly && semitone >= 0;
        const auto* quality = selkor::findJsonProperty (*value, "overChordQuality");
        const auto dominant = quality != nullptr && quality->toString() == "dominant";

        for (int step = barStart; step < barEnd; ++step)
        {
            const auto j = step - barStart;
            const auto& note = line[(size_t) step];

            if (! note.isPitchedAttack() || note.chromatic || kept[(size_t) step] || note.anchored
                || ! (noise (s, j + 40 * k + 740, 0) < p))
                continue;

            if (blueNote)
            {
                // A passing note needs a target, so the next attack must lie in the same bar, and
                // the bar's first step doesn't qualify.
                auto next = step + 1;

                while (next < steps && ! line[(size_t) next].isAttack())
                    ++next;

                if (j == 0 || next >= barEnd)
                    continue;

                const auto u = line[(size_t) next].pitch;
                // How far the target lies above the blue pitch class. In key 0 with semitone 6, a
                // target of 67 gives 1 and the candidate 66; a target of 65 gives 11, and the
                // other branch finds 66 above it.
                const auto e = Utility::floorMod (u - Utility::floorMod (semitone + keyRoot, 12), 12);
                const auto candidate = e <= 2 ? u - e : u - e + 12;

                // Taken only within 2 semitones of the target and inside the register; otherwise
                // the note keeps its pitch.
                if (std::abs (u - candidate) <= 2 && candidate >= registerLo && candidate <= registerHi)
                {
                    setAttackPitch (step, candidate, true);
                    line[(size_t) step].chromatic = ! inScale (candidate);
                    ++blueNotes;
                }
            }
            else if (dominant)
            {
                const auto chord = harmony.chordTones[(size_t) juce::jlimit (0, 127, step)];

                // The chord must hold both intervals 4 and 10 above its root, and the next step
                // must be free and in the bar, because the resolution is written there.
                if (! harmony.hasChords || ! melodicOrnamentsChordHas (chord, 4) || ! melodicOrnamentsChordHas (chord, 10)
                    || step + 1 >= barEnd || line[(size_t) step + 1].on)
                    continue;

                // The chord's third in the octave nearest to the present note. If it is 64, the
                // note becomes 63 and slides into 64 on the next step.
                const auto third = nearestOctave (placePitch (step, chordRootAt (step), 4, true), note.pitch);
                const auto below = third - 1;

                if (below < registerLo || third > registerHi)
                    continue;

                const auto velocity = note.velocity;
                setAttackPitch (step, below, true);
                line[(size_t) step].chromatic = ! inScale (below);
                line[(size_t) step].slide = true;

                auto& resolution = line[(size_t) step + 1];
                resolution = NoteStep {};
                resolution.on = true;
                resolution.pitch = third;
                resolution.velocity = velocity;
                resolution.chromatic = ! inScale (third);
                ++blueNotes;

                // The resolution is the passing note's target, not a note to pass from: left
                // in the walk, every later free step would chain another passing note.
                ++step;
            }
        }
    }
}

void Context::movePrevious (const PitchPlan& plan, int s)
{
    const auto barEnd = std::min (barStart + barLength, (int) line.size());

    // A negative jumpP turns the octave jumps off.
    if (plan.jumpP >= 0.0)
    {
        for (int step = barStart; step < barEnd; ++step)
        {
            auto& note = line[(size_t) step];

            // Up is tried before down: in a register of 36 to 60, a pitch of 50 can't rise to 62
            // and drops to 38.
            if (! note.isPitchedAttack() || note.chromatic || kept[(size_t) step]
                || ! (plan.jumpP > noise (s, step - barStart + 40, 0)))
                continue;

            // Ties keep the pitch they held; a note with no room either way stays.
            if (note.pitch + 12 <= registerHi)
                note.pitch += 12;
            else if (note.pitch - 12 >= registerLo)
                note.pitch -= 12;
            else
                continue;

            ++octaveJumps;
        }
    }

    if (plan.previousNote.isVoid())
        return;

    std::vector<int> candidates;
    auto firstAttack = true;

    for (int step = barStart; step < barEnd; ++step)
    {
        const auto& note = line[(size_t) step];

        if (! note.isAttack())
            continue;

        // Used up by the bar's first attack even if that has no pitch, so the opening note is
        // never moved below.
        const auto isFirst = firstAttack;
        firstAttack = false;

        // Besides the marks tested here, only odd steps of the bar qualify, which leaves the notes
        // on even steps in place.
        if (! isFirst && note.pitch != -1000 && ! note.chromatic && (step - barStart) % 2 == 1 && ! kept[(size_t) step])
            candidates.push_back (step);
    }

    const auto hasScale = harmony.scaleSize > 0;
    // Brings a moved pitch into the scale by at most one semitone, trying the side given by
    // firstTry before the other. Whole octaves, and pitches with no scale tone beside them, stay
    // as they are. In C major, 66 with firstTry -1 becomes 65.
    const auto snap = [this, hasScale] (int t, int h, int firstTry)
    {
        if (h % 12 == 0 || ! hasScale || inScale (t))
            return t;

        if (inScale (t + firstTry))
            return t + firstTry;

        if (inScale (t - firstTry))
            return t - firstTry;

        return t;
    };

    // A negative moveCount means one move. A candidate that ends up unchanged still uses up its
    // move.
    const auto moves = plan.moveCount >= 0 ? plan.moveCount : 1;

    for (int i = 0; i < moves && ! candidates.empty(); ++i)
    {
        const auto remaining = (int) candidates.size();
        const auto pick = juce::jlimit (0, remaining - 1, (int) (noise (s, i + 50, 0) * remaining));
        const auto step = candidates[(size_t) pick];
        candidates.erase (candidates.begin() + pick);

        // The name of the drawn option is itself the interval in semitones.
        const auto h = RhythmGrammar::integerOfText (drawOption (plan.previousNote, {}, s, i + 50, 1));
        const auto o = line[(size_t) step].pitch;
        auto t = snap (o + h, h, -1);

        // Above the register the interval is turned downwards: in C major, 60 with an interval of
        // 7 and a top of 64 goes to 53 instead of 67.
        if (t > registerHi)
            t = snap (o - h, h, 1);

        // A result below the register isn't turned back up; it is dropped here, as is a move that
        // lands on the old pitch.
        if (t >= registerLo && t <= registerHi && t != o)
        {
            setAttackPitch (step, t, true);
            ++octaveJumps;
        }
    }
}

void Context::approachNextBar (const PitchPlan& plan, int s)
{
    const auto& rule = plan.approach;

    if (const auto* p = selkor::findJsonProperty (rule, "p"); p != nullptr && noise (s, 60, 0) >= juce::jlimit (0.0, 1.0, resolveNumber (*p, 1.0)))
        return;

    const auto steps = (int) line.size();
    const auto n = barStart + barLength;
    const auto currentRoot = chordRootAt (n - 1);
    // After the last bar the target is step 0, so the run leads back to the start of the line.
    const auto t = n < steps ? n : 0;
    const auto nextRoot = chordRootAt (t);

    // With chords, a run is written only into a change of root. Without chords this test doesn't
    // apply.
    if (harmony.hasChords && nextRoot == currentRoot)
        return;

    const auto option = drawOption (rule, {}, s, 61, 0);

    if (option.isEmpty())
        return;

    const auto* optionValue = melodicOrnamentsValue (selkor::getJsonPropertyByName (selkor::getJsonPropertyByName (rule, "options"), option));
    const auto* semitones = optionValue != nullptr ? selkor::findJsonProperty (*optionValue, "semitones") : nullptr;

    // The run must be shorter than the bar, so that at least the bar's first step is left alone.
    if (semitones == nullptr || ! semitones->isArray() || semitones->getArray()->isEmpty()
        || semitones->getArray()->size() >= barLength)
        return;

    auto fromAbove = false;

    // Without an aboveBelow rule the run comes from below. The choice is stored in drawn under the
    // rule's name.
    if (! plan.aboveBelow.isVoid())
    {
        fromAbove = drawOption (plan.aboveBelow, {}, s, 62, 0) == "above";
        drawn[plan.aboveBelowName] = fromAbove ? "above" : "below";
    }

    auto target = placePitch (t, nextRoot, 0, false);

    if (n < steps)
    {
        approachBar = bar + 1;
    }
    else
    {
        // The run wraps to the start of the line, where a first attack with a pitch replaces the
        // chord root as the target.
        for (int step = 0; step < std::min (stepsPerBar, steps); ++step)
            if (line[(size_t) step].isAttack())
            {
                if (line[(size_t) step].pitch != -1000)
                    target = line[(size_t) step].pitch;

                break;
            }
    }

    const auto& offsets = *semitones->getArray();
    const auto c = offsets.size();

    // All steps are checked before the first is written, so a kept note cancels the whole run
    // instead of leaving half of it.
    for (int k = n - c; k < n; ++k)
        if (kept[(size_t) k])
            return;

    for (int i = 0; i < c; ++i)
    {
        // The run fills the end of the bar: with n at 16 and two offsets it takes steps 14 and 15.
        const auto k = n - c + i;
        const auto& offset = offsets.getReference (i);
        auto w = selkor::isJsonNumber (offset) ? melodicOrnamentsSemitones (&offset, -1) : -1;

        // Offsets are given as from below; -2 and -1 turn into 2 and 1 when the run comes from
        // above.
        if (fromAbove)
            w = -w;

        // An offset that would leave the register at the bottom is mirrored: target 36 with -2 and
        // a low end of 36 gives 38. The clamp then covers whatever still lies outside.
        auto pitch = target + w < registerLo ? target - w : target + w;
        pitch = juce::jlimit (registerLo, registerHi, pitch);

        auto& note = line[(size_t) k];
        // Reset first, so that a tie, slide or condition of the replaced note doesn't carry over.
        note = NoteStep {};
        note.on = true;
        note.pitch = pitch;
        note.velocity = Utility::nearestIntHalvesAway (noise (s, k + 63, 0) * 12.0) + 84;
        note.accent = false;
        note.chromatic = ! inScale (pitch);
    }

    // Recorded only after the notes are written, so the report doesn't name a run that was given
    // up above.
    drawn[plan.approachName] = option;
    report.draws.add ("bar " + juce::String (bar + 1) + ": " + plan.approachName + " -> " + option
                      + (fromAbove ? " from above" : " from below"));
    ++approaches;
}

void Context::shapeLeaps (const PitchPlan& plan, int s)
{
    const auto* options = selkor::findJsonProperty (plan.leap, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr)
        return;

    const auto steps = (int) line.size();
    const auto barEnd = std::min (barStart + barLength, steps);

    for (const auto& option : options->getDynamicObject()->getProperties())
    {
        const auto* value = melodicOrnamentsValue (option.value);

        if (value == nullptr)
            continue;

        const auto p = juce::jlimit (0.0, 1.0, optionWeight (option.value));

        // Which key is present decides the kind of ornament, tested in this order; the option's
        // name plays no part.
        if (selkor::findJsonProperty (*value, "adjacentOnly") != nullptr)
        {
            const auto* widest = selkor::findJsonProperty (*value, "maxSemitones");
            const auto maxSemitones = widest != nullptr && selkor::isJsonNumber (*widest) ? melodicOrnamentsSemitones (widest, 127) : 127;

            // The following step may belong to the next bar, so it is bounded by the line and not
            // by the bar.
            for (int step = barStart; step < barEnd && step + 1 < steps; ++step)
            {
                auto& note = line[(size_t) step];
                const auto& next = line[(size_t) step + 1];

                if (note.isPitchedAttack() && ! note.chromatic && next.isPitchedAttack()
                    && std::abs (next.pitch - note.pitch) <= maxSemitones && p > noise (s, step - barStart + 73, 0))
                {
                    note.slide = true;
                    ++glides;
                }
            }
        }
        else if (const auto* minLeap = selkor::findJsonProperty (*value, "minLeapSemitones"))
        {
            const auto minimum = selkor::isJsonNumber (*minLeap) ? melodicOrnamentsSemitones (minLeap, 5) : 5;

            for (int step = barStart; step < barEnd; ++step)
            {
                const auto& note = line[(size_t) step];

                if (! note.isPitchedAttack())
                    continue;

                auto next = step + 1;

                while (next < steps && ! line[(size_t) next].isAttack())
                    ++next;

                // At most one step may lie between the two attacks; a wider gap is not bridged.
                if (next >= steps || next > step + 2)
                    continue;

                const auto& following = line[(size_t) next];

                // The leap counts in both directions: with a minimum of 5, both 60 to 65 and 60 to
                // 55 qualify.
                if (following.pitch != -1000 && ! following.chromatic && std::abs (following.pitch - note.pitch) >= minimum
                    && p > noise (s, step - barStart + 70, 0))
                {
                    hold (step, next);
                    ++glides;
                }
            }
        }
        else if (const auto* below = selkor::findJsonProperty (*value, "fromSemitonesBelow"); below != nullptr && below->isArray() && below->getArray()->size() >= 2)
        {
            // A scoop leads into the bar's first attack; a bar without one, or whose first attack
            // has no pitch, gets none.
            auto first = barStart;

            while (first < barEnd && ! line[(size_t) first].isAttack())
                ++first;

            if (first >= barEnd || line[(size_t) first].pitch == -1000)
                continue;

            // Wraps to the last step of the line when the attack is on step 0. The step must be
            // silent, since the scoop note is written there.
            const auto previous = Utility::floorMod (first - 1, steps);

            if (line[(size_t) previous].on || ! (p > noise (s, 71, 0)))
                continue;

            const auto& range = *below->getArray();
            const auto lo = selkor::isJsonNumber (range.getReference (0)) ? melodicOrnamentsSemitones (&range.getReference (0), 3) : 3;
            const auto hi = selkor::isJsonNumber (range.getReference (1)) ? melodicOrnamentsSemitones (&range.getReference (1), 5) : 5;
            const auto& attack = line[(size_t) first];
            // With an attack of 60, a range of 3 to 5 and a draw of 0.5, k starts at 56. It then
            // falls by up to three semitones to reach the scale, which gives 55 in C major.
            auto k = attack.pitch - (lo + Utility::nearestIntHalvesAway ((hi - lo) * noise (s, 72, 0)));

            for (int tries = 0; tries < 3 && ! inScale (k); ++tries)
                --k;

            // Written pitches stay inside the register, above as well as below.
            if (inScale (k) && k >= registerLo && k <= registerHi)
            {
                // The scoop is 20 softer than the note it leads to, but at least 1.
                const auto velocity = std::max (1, attack.velocity - 20);
                auto& scoop = line[(size_t) previous];
                scoop = NoteStep {};
                scoop.on = true;
                scoop.pitch = k;
                scoop.slide = true;
                scoop.velocity = velocity;
                ++scoops;
            }
        }
    }
}
}
