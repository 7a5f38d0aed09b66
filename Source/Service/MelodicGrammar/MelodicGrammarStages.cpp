/*
 * Builds a melodic line bar by bar from a list of stages. runPipeline clears the state, then runs
 * the stages through runStage for each bar that isn't a motif repeat, holds notes, articulates and
 * finally tidies the whole line. Within a stage the order is anchor, draw, rules, move and pitch
 * plan, all working on the shared line, with bar and barStart saying where. A step may be on with
 * pitch -1000, an attack still waiting for its pitch, and tidyLine gives the remaining ones the
 * chord root. The two functions at the end edit compact motif lines in place.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace Service::MelodicGrammar
{
namespace
{
    juce::String melodicStageText (const juce::var& object, const char* key)
    {
        const auto* value = selkor::findJsonProperty (object, key);
        return value != nullptr ? value->toString() : juce::String();
    }

    /** A velocity of 100..120 drawn for an anchored hit. */
    int melodicAnchorVelocity (double draw)
    {
        // A draw of 0.5 gives 110, and a draw of 0.99 gives 19.8, rounded to 20, so 120.
        return Utility::nearestIntHalvesAway (draw * 20.0) + 100;
    }

    /** Rest of a compact motif line. */
    MotifStep melodicMotifRest() noexcept
    {
        return {};
    }
}

//==============================================================================
void Context::runStage (const juce::var& stage, int index)
{
    // A stage whose condition fails returns before the resets below, so it leaves the line and the
    // previous stage's weights as they were.
    if (const auto* when = selkor::findJsonProperty (stage, "when"); when != nullptr && ! condition (*when))
        return;

    // Salt for this stage's draws. Stages from repairStage on get fresh draws on each repair pass,
    // while earlier ones repeat theirs: with repairStage 2 and pass 1, stage 3 draws with 103 and
    // stage 1 still with 1.
    const auto v = index >= repairStage ? index + 100 * repairPass : index;
    // The mask, the weights and the budget belong to one stage, so an anchor of the stage before
    // must not reach into this one.
    avoid.fill (false);
    stepWeights.clear();
    noteBudget = -1;

    const auto barEnd = std::min (barStart + barLength, (int) line.size());
    // Measured before the anchor adds hits, so it tells whether earlier stages left a pitch in
    // this bar; attacks still at -1000 don't count.
    bool barHasPitch = false;

    for (int s = barStart; s < barEnd; ++s)
        barHasPitch = barHasPitch || (line[(size_t) s].on && line[(size_t) s].pitch != -1000);

    if (const auto* anchor = selkor::findJsonProperty (stage, "anchor"); anchor != nullptr && anchor->getDynamicObject() != nullptr)
    {
        const auto mode = melodicStageText (*anchor, "mode");
        const auto role = melodicStageText (*anchor, "role");
        const auto field = melodicStageText (*anchor, "field");

        // The field values of a source divided by the line's largest; every quotient 1 when
        // that largest is 0.
        const auto quotients = [this] (const juce::String& source)
        {
            // The largest is taken over the whole line, not the bar, so bars stay comparable. With
            // values of 1.0 on hits and 0.2 elsewhere the quotients are the same numbers; if the
            // source has no hits, every value is 0.2 and every quotient 1.
            const auto values = fieldValues (source);
            const auto largest = values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
            std::vector<double> result ((size_t) barLength, 1.0);

            for (int j = 0; j < barLength; ++j)
            {
                const auto s = (size_t) (barStart + j);
                result[(size_t) j] = largest > 0.0 && s < values.size() ? values[s] / largest : (largest > 0.0 ? 0.0 : 1.0);
            }

            return result;
        };

        if (role.isNotEmpty() && (mode == "copy" || mode == "subset"))
        {
            // Each hit has its own draw and lands when keep exceeds it: at the default 0.5, a draw
            // of 0.31 keeps the hit and 0.74 drops it.
            const auto keep = mode == "copy" ? 1.0 : selkor::getJsonNumber (anchor->getProperty ("keep", {}), 0.5);

            for (int j = 0; j < barLength; ++j)
                if (hasHit (role, barStart + j) && keep > noise (v, j + 900, 0))
                    setAttack (barStart + j, melodicAnchorVelocity (noise (v, j + 910, 0)), true);
        }
        else if ((role.isNotEmpty() || field.isNotEmpty()) && mode == "lock")
        {
            // Anchors a few hits of the source, then weights the steps the other way round. A
            // field takes precedence over a role when both are given.
            const auto source = field.isNotEmpty() ? field : role;
            std::vector<int> listed;

            for (int j = 0; j < barLength; ++j)
                if (hasHit (source, barStart + j))
                    listed.push_back (j);

            const auto* count = selkor::findJsonProperty (*anchor, "count");
            // The limit to the number of listed hits keeps a large count from picking from an
            // empty list; without a count, two hits at most are locked.
            const auto locks = count != nullptr ? juce::jlimit (0, (int) listed.size(), drawCount (*count, 2, v, 950))
                                                : std::min ((int) listed.size(), 2);

            for (int k = 0; k < locks && ! listed.empty(); ++k)
            {
                const auto remaining = (int) listed.size();
                // With five hits remaining, a draw of 0.7 picks index 3. The limit keeps the index
                // valid even for a draw of 1.0, and erasing the pick below stops a step from being
                // locked twice.
                const auto pick = juce::jlimit (0, remaining - 1, (int) (noise (v, k + 960, 0) * remaining));
                setAttack (barStart + listed[(size_t) pick], melodicAnchorVelocity (noise (v, k + 970, 0)), true);
                listed.erase (listed.begin() + pick);
            }

            stepWeights = quotients (source);

            // A hit at 1.0 falls to the floor of 0.05 and a step at 0.2 rises to 0.8. The floor
            // keeps every weight above zero.
            for (auto& weight : stepWeights)
                weight = std::max (1.0 - weight, 0.05);
        }
        else if (role.isNotEmpty() && mode == "avoid")
        {
            // The mask is indexed from the start of the bar, not of the line, and is filled only
            // as far as its fixed size.
            for (int j = 0; j < barLength && j < (int) avoid.size(); ++j)
                avoid[(size_t) j] = hasHit (role, barStart + j);
        }
        else if ((role.isNotEmpty() || field.isNotEmpty()) && (mode == "for" || mode == "against"))
        {
            stepWeights = quotients (field.isNotEmpty() ? field : role);

            // With "for" a hit weighs 1.0 and other steps 0.2; with "against" they weigh 0.05 and
            // 0.8.
            for (auto& weight : stepWeights)
                weight = std::max (mode == "against" ? 1.0 - weight : weight, 0.05);
        }
        else if (field.isNotEmpty() && mode == "copy")
        {
            // Reached only without a role, since a role with "copy" is taken by the first branch.
            // These hits all get velocity 100 instead of a drawn one.
            for (int j = 0; j < barLength; ++j)
                if (hasHit (field, barStart + j))
                    setAttack (barStart + j, 100, true);
        }
    }

    PitchPlan plan;

    if (const auto* draw = selkor::findJsonProperty (stage, "draw"))
    {
        // The draw comes before the stage's rules, and a pipeline named by optionFollow runs in
        // between, so the rules work on the line it leaves.
        applyRule (draw->toString(), plan, v, barHasPitch, true);
        runFollowPipeline (index);
    }

    const auto* stageRules = selkor::findJsonProperty (stage, "rules");
    bool skipPositions = false;

    // Positions may come from the drawn option instead of the rules, but only while the bar has no
    // pitch from earlier stages and the option names a writer or a source with drum hits.
    if (stageRules != nullptr && stageRules->isArray() && ! barHasPitch
        && (optionWriter.isNotEmpty() || drumHits (optionFollow) != nullptr))
    {
        bool namesPositions = false;

        for (const auto& name : *stageRules->getArray())
            if (const auto* rule = selkor::findJsonProperty (rules, name.toString()))
                namesPositions = namesPositions || melodicStageText (*rule, "kind") == "positions";

        if (namesPositions)
        {
            // The named writer is asked first; the drum hits are followed only when it reports
            // that it played nothing.
            const auto played = namedWriter (v);
            bool followed = false;

            if (! played && drumHits (optionFollow) != nullptr)
            {
                for (int j = 0; j < barLength; ++j)
                {
                    if (! hasHit (optionFollow, barStart + j) || avoid[(size_t) j])
                        continue;

                    followed = true;
                    auto& note = line[(size_t) (barStart + j)];

                    // A tied step becomes an attack here, so what it took over from the held note
                    // is wiped, and only its anchored flag survives.
                    if (note.tie)
                    {
                        const auto anchoredBefore = note.anchored;
                        note = NoteStep {};
                        note.anchored = anchoredBefore;
                    }

                    // Read after the tie was wiped but before the step is switched on, so an
                    // attack that already had a pitch keeps it and the others are marked -1000 for
                    // later.
                    const auto pitched = note.isPitchedAttack();
                    note.on = true;
                    note.tie = false;
                    note.velocity = 96;
                    note.accent = false;

                    if (! pitched)
                        note.pitch = -1000;
                }
            }

            // If neither the writer nor the hits put anything in the bar, the positions rules
            // below still run.
            skipPositions = played || followed;
        }
    }

    if (stageRules != nullptr && stageRules->isArray())
    {
        int k = 0;

        for (const auto& name : *stageRules->getArray())
        {
            const auto text = name.toString();
            const auto* rule = selkor::findJsonProperty (rules, text);

            if (! (skipPositions && rule != nullptr && melodicStageText (*rule, "kind") == "positions"))
                applyRule (text, plan, v + 10 * (k + 1), barHasPitch, false);

            // Counted for skipped rules too, so a rule's salt depends on its place alone: the
            // third one gets v + 30 whether or not the first was skipped.
            ++k;
        }
    }

    if (const auto* move = selkor::findJsonProperty (stage, "move"); move != nullptr && move->getDynamicObject() != nullptr)
    {
        const auto p = resolveNumber (stage.getProperty ("p", 1.0), 1.0);
        const auto* from = selkor::findJsonProperty (*move, "from");
        const auto start = RhythmGrammar::barPositionStep (from != nullptr ? from->toString() : juce::String ("1"), beatsPerBar, stepsPerBar);
        // The shift is in bars, held to eight either way: -0.125 in a bar of 16 steps moves the
        // attack two steps earlier.
        const auto by = juce::jlimit (-8.0, 8.0, RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (move->getProperty ("by", {}), 0.0)));
        const auto d = Utility::nearestIntHalvesAway (stepsPerBar * by);
        const auto steps = (int) line.size();

        if (start >= 0 && start < barLength && d != 0 && p > noise (v, 920, 0)
            && line[(size_t) (barStart + start)].isAttack())
        {
            const auto source = barStart + start;
            // The line is a loop, so a move before its start lands at its end: from step 0 by -2
            // in 32 steps gives 30. The sum is made in 64 bits so it can't overflow.
            const auto target = Utility::floorMod ((std::int64_t) source + d, steps);

            // An occupied target leaves the attack where it is. Only the attack step moves; ties
            // left behind it lose the note they continue and are cleared in tidyLine.
            if (! line[(size_t) target].on)
            {
                line[(size_t) target] = line[(size_t) source];
                line[(size_t) target].anchored = false;
                line[(size_t) source] = NoteStep {};
                report.draws.add ("bar " + juce::String (bar + 1) + ": the downbeat anticipated by " + juce::String (-d) + " steps");
            }
        }
    }

    // Last, because the attacks must have reached their final steps before the pitch parts see
    // them.
    runPitchPlan (plan, v);
}

// Hands each part that the plan sets to applyPitchPart, in a fixed order. The salt offset belongs
// to the part and not to its place in the order, so passing runs second with 6; reordering the
// calls must not renumber them.
void Context::runPitchPlan (const PitchPlan& plan, int salt)
{
    if (! plan.relative.isVoid())
    {
        applyPitchPart (PitchPart::relative, plan, salt + 1);

        if (isLead)
            applyPitchPart (PitchPart::leapRecovery, plan, salt + 1);
    }

    if (! plan.passing.isVoid())
        applyPitchPart (PitchPart::passing, plan, salt + 6);

    if (! plan.markov.isVoid())
        applyPitchPart (PitchPart::markov, plan, salt + 2);

    // A jump probability alone is enough to run this part; a negative one counts as not set.
    if (! plan.previousNote.isVoid() || plan.jumpP >= 0.0)
        applyPitchPart (PitchPart::previousNote, plan, salt + 3);

    if (! plan.approach.isVoid())
        applyPitchPart (PitchPart::approach, plan, salt + 4);

    if (! plan.leap.isVoid())
        applyPitchPart (PitchPart::leap, plan, salt + 5);
}

// Extends the attack at start up to, but not including, end by writing ties. From 4 to 8 it ties
// steps 5, 6 and 7 and sets the slide on 4, 5 and 6. It stops early at another attack.
void Context::hold (int start, int end)
{
    const auto steps = (int) line.size();

    if (start < 0 || start + 1 >= end || start >= steps)
        return;

    const auto first = line[(size_t) start];

    // Rests, attacks without a pitch and chromatic notes are not held.
    if (! first.on || first.pitch == -1000 || first.chromatic)
        return;

    for (int j = start; j < end && j < steps; ++j)
    {
        auto& note = line[(size_t) j];

        if (j > start)
        {
            if (note.isAttack())
                break;

            note.on = true;
            note.tie = true;
            note.pitch = first.pitch;
            note.velocity = first.velocity;
            note.accent = false;
            note.chromatic = false;
            note.anchored = false;
        }

        // The last step gets no slide, so the held note ends there instead of running into the
        // next one.
        if (j < end - 1 && j + 1 < steps)
            note.slide = true;
    }
}

//==============================================================================
void Context::runPipeline (const juce::var& stages)
{
    // Everything a former run left is reset first, so counters, caches and options start afresh.
    // -1 marks a probability as not set, and -1000 means no pitch yet.
    articulation = juce::var();
    articulationName = {};
    rerollP = transformP = returnP = -1.0;
    accentLock.fill (false);
    kept.fill (false);
    line.assign ((size_t) params.steps, NoteStep {});
    drawn.clear();
    ruleState.clear();
    ruleCounts.clear();
    fieldCache.clear();
    drawnOptionKey = {};
    optionNotes.clear();
    optionGate = {};
    optionFollow = {};
    optionWriter = {};
    ownsTheOne = 0;
    followDepth = 0;
    legato = 0.5;
    answerBars = false;
    motifBars = 0;
    motifNoteCount = -1;
    motifOps = juce::var();
    motifOpsName = {};
    motif.clear();
    transformCache.clear();
    anticipate = 0.0;
    report.articulated = 0;
    heldNotes = glides = scoops = octaveJumps = approaches = answerBarCount = 0;
    rerolledBars = cappedBars = transformed = backToMotif = anticipations = blueNotes = 0;
    approachBar = -1;
    bar = barStart = barVariant = 0;
    barLength = stepsPerBar;
    noteBudget = -1;
    avoid.fill (false);
    stepWeights.clear();
    lastPitch = -1000;
    markovState = 0;

    const auto repetition = macroValue ("repetition");
    const auto steps = params.steps;

    for (int i = 0; i < bars; ++i)
    {
        bar = i;
        barStart = i * stepsPerBar;
        // The last bar may be cut short: 40 steps in bars of 16 leave it 8.
        barLength = std::min (stepsPerBar, steps - barStart);
        barVariant = 0;
        accentWeight.fill (1.0);

        // Once the motif bars are done and motif operations are set, a bar is copied from the
        // motif. It skips the stages, the holding and the articulation, which the stored motif
        // already went through.
        if (motifBars > 0 && i >= motifBars && ! motifOps.isVoid())
        {
            playMotifRepeat (i);
            continue;
        }

        if (i > 0)
        {
            // Each motif bar gets its own variant. An answer bar is the last of every four, so bar
            // index 3 gets 1003, apart from the plain index a reroll uses. Other bars keep 0, the
            // first bar's variant, unless rerolled.
            if (motifBars > 0 && i < motifBars)
            {
                barVariant = i;
            }
            else if (answerBars && bars >= 4 && i % 4 == 3)
            {
                barVariant = i + 1000;
                ++answerBarCount;
            }
            else
            {
                // Without an explicit probability a repetition of 70 gives 0.3, so a bar rerolls
                // when its seeded draw is below 0.3.
                const auto p = rerollP >= 0.0 ? rerollP : 1.0 - repetition / 100.0;

                if (p > selkor::seededUnitNoise (params.seed, 77, i, 0))
                {
                    barVariant = i;
                    ++rerolledBars;
                }
            }
        }

        if (stages.isArray())
        {
            int j = 0;

            for (const auto& stage : *stages.getArray())
                runStage (stage, j++);
        }

        if (optionGate == "long" || legato >= 0.75)
        {
            const auto barEnd = barStart + barLength;

            for (int k = barStart; k < barEnd; ++k)
            {
                const auto& note = line[(size_t) k];

                if (! note.isPitchedAttack())
                    continue;

                auto next = k + 1;

                // The search for the next attack may run into later bars, but the hold is cut at
                // the bar's end.
                while (next < steps && ! line[(size_t) next].isAttack())
                    ++next;

                hold (k, std::min (next, barEnd));
            }
        }

        if (! articulation.isVoid())
            articulateBar();

        // Stored after the last motif bar was held and articulated, so the repeats carry both.
        if (motifBars > 0 && i == motifBars - 1)
            motif.assign (line.begin(), line.begin() + std::min (motifBars * stepsPerBar, steps));
    }

    // These work on the finished line; tidyLine comes last so that ties and slides match the final
    // notes.
    applyConstraints();
    tidyLine();
}

// Runs the stages of the pipeline that optionFollow names, inside the current stage. Nesting ends
// at three levels, which also stops pipelines that follow each other in a circle.
void Context::runFollowPipeline (int stageIndex)
{
    if (optionFollow.isEmpty() || followDepth >= 3)
        return;

    const auto* rule = selkor::findJsonProperty (rules, optionFollow);

    if (rule == nullptr || melodicStageText (*rule, "kind") != "pipeline")
        return;

    const auto* stages = selkor::findJsonProperty (*rule, "stages");

    if (stages == nullptr || ! stages->isArray())
        return;

    const auto followed = *stages;
    // Cleared before the nested stages run, so they don't follow the same name again. The array
    // was copied out first and stays alive for the loop.
    optionFollow = {};
    ++followDepth;
    int k = 0;

    for (const auto& stage : *followed.getArray())
        runStage (stage, stageIndex * 10 + 10 + k++);

    --followDepth;
}

// Settles pitches, then ties, then slides. The first pass goes upwards, so when a tie is cleared,
// the ties continuing it fail the same test in turn. Neighbours wrap round the line's end.
void Context::tidyLine()
{
    const auto n = (int) line.size();

    for (int s = 0; s < n; ++s)
    {
        auto& note = line[(size_t) s];

        // Must precede the tie test, which compares pitches.
        if (note.on && note.pitch == -1000)
            note.pitch = placePitch (s, chordRootAt (s), 0, false);

        if (note.tie)
        {
            const auto& previous = line[(size_t) Utility::floorMod (s - 1, n)];

            // A tie stands only if the step before is on, has the same pitch and slides into it;
            // otherwise it becomes a rest.
            if (! (previous.on && previous.pitch == note.pitch && previous.slide))
                note = NoteStep {};
        }

        if (! note.on)
        {
            note.accent = false;
            note.slide = false;
        }
    }

    // A second pass, because the first may still have turned the following step into a rest; a
    // slide needs a sounding step to go to.
    for (int s = 0; s < n; ++s)
    {
        auto& note = line[(size_t) s];

        if (note.on && note.slide && ! line[(size_t) Utility::floorMod (s + 1, n)].on)
            note.slide = false;
    }
}

//==============================================================================
void rotateMotif (std::vector<MotifStep>& line, int count, int by)
{
    if (count < 2 || count > 128 || (int) line.size() < count)
        return;

    // Steps move later for a positive shift and wrap within the first count steps; the rest of the
    // line stays. With count 8 and shift 3, step 0 goes to step 3, and a shift of -1 becomes 7.
    const auto r = Utility::floorMod (by, count);

    if (r == 0)
        return;

    std::rotate (line.begin(), line.begin() + (count - r), line.begin() + count);
}

// Makes the note at index last the given number of steps by adding or removing ties. Returns true
// only if the line changed; a rest, a tie, a bad index or a length below 1 is refused.
bool setMotifNoteLength (std::vector<MotifStep>& line, int count, int index, int length)
{
    count = std::min (count, (int) line.size());

    if (index < 0 || index >= count || ! line[(size_t) index].on || line[(size_t) index].tie || length <= 0)
        return false;

    int current = 1;

    while (index + current < count && line[(size_t) (index + current)].on && line[(size_t) (index + current)].tie)
        ++current;

    // The length is cut at the end of the motif and at the next attack, which is never
    // overwritten: from index 4 with length 6 and an attack at 8, it becomes 4.
    auto wanted = std::min (length, count - index);

    for (int j = index + 1; j < index + wanted; ++j)
        if (line[(size_t) j].on && ! line[(size_t) j].tie)
        {
            wanted = j - index;
            break;
        }

    if (wanted == current)
        return false;

    auto& note = line[(size_t) index];

    for (int j = index + 1; j < index + wanted; ++j)
    {
        auto& tied = line[(size_t) j];
        tied.on = true;
        tied.tie = true;
        tied.pitch = note.pitch;
        tied.velocity = note.velocity;
        tied.accent = false;
        tied.slide = j < index + wanted - 1;
    }

    // On shortening, the former ties become rests: from 4 steps to 2, the third and fourth are
    // emptied.
    for (int j = index + wanted; j < index + current; ++j)
        line[(size_t) j] = melodicMotifRest();

    note.slide = wanted > 1;
    return true;
}
}
