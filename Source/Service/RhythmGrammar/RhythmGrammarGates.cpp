/*
 * Checks the finished bar against the style's gates and redraws it while a gate fails.
 * runRepairRounds asks evaluateGate about each listed gate in turn, and GateEvaluator measures
 * each condition through measureMetric. Condition results are numbers: 1 holds, 0 fails, and 2
 * means the condition cannot be judged. A failed gate leads to redrawForRepair, which reruns
 * either the named stage or the whole pipeline, after which checking starts again from the first
 * gate. While a condition is measured, context.currentGate points at its trace, so comparisons are
 * recorded there.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Styles/StyleJsonLookups.h"

namespace Service::RhythmGrammar
{
namespace
{
    /** Gates look at the first bar only, and never past the tracks' arrays. */
    int gateBarSteps (const Context& context)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, context.barSteps());
    }

    /** The tracks a metric may read (indexed, not excluded) that also take part. */
    template <typename Visit>
    void forEachGateTrackTakingPart (const Context& context, Visit&& visit)
    {
        for (const auto& entry : context.roleIndex)
            if (const auto* track = context.findTrack (entry.first); track != nullptr && track->active)
                visit (*track);
    }

    int gateHitsInBar (const RoleTrack& track, int barSteps)
    {
        int hits = 0;

        for (int i = 0; i < barSteps; ++i)
            if (track.hit[(size_t) i])
                ++hits;

        return hits;
    }

    bool gateHitAtPosition (const Context& context, const RoleTrack& track, const juce::var& position)
    {
        // A position outside the first bar counts as no hit, so the gate sees a miss instead of an
        // error.
        const auto step = context.positionToStep (position.toString());
        return step >= 0 && step < gateBarSteps (context) && track.hit[(size_t) step];
    }

    int comparedGateNumber (const juce::var& condition, const Context& context, double x)
    {
        return compareToThreshold (condition, context, x) ? 1 : 0;
    }

    /** "equals", "contains" and "at" of "onsets" and "barsWithRoleAt" on a present track;
        2 when the condition has none of them. */
    int gatePatternTest (const Context& context, const juce::var& condition, const RoleTrack& track, bool countsAny)
    {
        const auto barSteps = gateBarSteps (context);

        // The whole bar has to match, so an extra hit fails as surely as a missing one. Steps
        // beyond the end of the wanted set are expected to be silent.
        if (const auto* equals = selkor::findJsonProperty (condition, "equals"); equals != nullptr && equals->isArray())
        {
            const auto wanted = positionsToSteps (context, *equals);

            for (int i = 0; i < barSteps; ++i)
                if (track.hit[(size_t) i] != (i < (int) wanted.size() && wanted[(size_t) i]))
                    return 0;

            return 1;
        }

        if (const auto* contains = selkor::findJsonProperty (condition, "contains"))
            return gateHitAtPosition (context, track, *contains) ? 1 : 0;

        if (const auto* at = selkor::findJsonProperty (condition, "at"); at != nullptr && at->isArray())
        {
            // An empty "at" list leaves all true and any false, so "onsets" holds while
            // "barsWithRoleAt" compares 0.
            bool all = true;
            bool any = false;

            for (const auto& position : *at->getArray())
            {
                const auto hit = gateHitAtPosition (context, track, position);
                all = all && hit;
                any = any || hit;
            }

            // With a single bar in view, the count of bars that have the role at one of these
            // positions is either 1 or 0.
            if (countsAny)
                return comparedGateNumber (condition, context, any ? 1.0 : 0.0);

            return all ? 1 : 0;
        }

        return 2;
    }

    /** Draws the bar again for a repair: the stages of that id with their own indices, or,
        for an empty id, the whole pipeline from empty tracks and a fresh memory of drawn
        onsets and fields. */
    void redrawForRepair (Context& context, const juce::String& repairStage)
    {
        if (repairStage.isEmpty())
        {
            // Stored onsets and fields were derived from the old hits, so they are dropped
            // together with the steps before the pipeline runs.
            for (auto& track : context.tracks)
                track.clearSteps();

            context.onsetSets.clear();
            context.fieldCache.clear();
            runPipelineStages (context);
            return;
        }

        // The stages belong to the style, which no step changes; the local reference keeps
        // the array alive whatever a stage does to the context.
        const auto stages = context.stages;

        if (const auto* list = stages.getArray())
        {
            // Every stage carrying the id is redrawn, and j stays its position in the full list.
            // An id that matches no stage changes nothing.
            for (int j = 0; j < list->size(); ++j)
            {
                const auto& stage = list->getReference (j);

                if (stage.getProperty ("id", {}).toString() != repairStage)
                    continue;

                // Only tracks named by this stage are emptied; the other tracks keep their hits
                // for the stage to work against.
                for (const auto& roleName : stageRoleNames (stage))
                {
                    const auto found = context.roleIndex.find (roleName);

                    if (found != context.roleIndex.end() && found->second >= 0 && found->second < (int) context.tracks.size())
                        context.tracks[(size_t) found->second].clearSteps();
                }

                runStage (context, stage, j);
            }
        }
    }
}

// A role that is not listed, or that names no sequencer, counts as belonging to this one.
bool isOtherSequencerRole (const Context& context, const juce::String& roleName)
{
    const auto* role = selkor::findJsonProperty (context.roles, roleName);

    if (role == nullptr)
        return false;

    const auto* sequencer = selkor::findJsonProperty (*role, "sequencer");
    return sequencer != nullptr && sequencer->toString() != "rhythm";
}

// True as soon as gateNamesRole finds a matching role in the rule; evaluateGate then lets the gate
// pass without a note.
bool Context::concernsOtherSequencer (const juce::var& rule) const
{
    return gateNamesRole (rule, [this] (const juce::String& role) { return isOtherSequencerRole (*this, role); });
}

// Outside a gate check currentGate is null, so the comparison is written to a throwaway record and
// only its result is used.
bool compareToThreshold (const juce::var& condition, const Context& context, double x)
{
    GateCheck unrecorded;
    return compareMetric (condition, x, context.currentGate != nullptr ? *context.currentGate : unrecorded);
}

// Measures one condition on the first bar. An unknown metric, or a missing "role" where one is
// needed, gives 2. A role that is named but has no track is judged as silent.
int measureMetric (const Context& context, const juce::var& condition)
{
    const auto* metricValue = selkor::findJsonProperty (condition, "metric");
    const auto metric = metricValue != nullptr ? metricValue->toString() : juce::String();
    const auto* roleValue = selkor::findJsonProperty (condition, "role");
    const auto* track = roleValue != nullptr ? context.findTrack (roleValue->toString()) : nullptr;
    const auto barSteps = gateBarSteps (context);

    if (metric == "onsets")
    {
        if (roleValue == nullptr)
            return 2;

        // An absent track fails outright, even if "equals" asks for silence.
        return track != nullptr ? gatePatternTest (context, condition, *track, false) : 0;
    }

    if (metric == "barsWithRoleAt")
    {
        if (roleValue == nullptr)
            return 2;

        // Here an absent track counts as 0 bars, so a threshold that accepts 0 can still hold.
        return track != nullptr ? gatePatternTest (context, condition, *track, true)
                                : comparedGateNumber (condition, context, 0.0);
    }

    if (metric == "polymetricVoices")
    {
        int voices = 0;
        forEachGateTrackTakingPart (context, [&] (const RoleTrack& t) { voices += t.cycle > 0 ? 1 : 0; });
        return comparedGateNumber (condition, context, (double) voices);
    }

    if (metric == "roleDensity")
    {
        // Four hits in a 16-step bar give 0.25; an absent track or an empty bar gives 0.
        const auto density = track != nullptr && barSteps > 0 ? (double) gateHitsInBar (*track, barSteps) / (double) barSteps : 0.0;
        return comparedGateNumber (condition, context, density);
    }

    if (metric == "onsetDensity")
    {
        int hits = 0;
        int voices = 0;
        forEachGateTrackTakingPart (context, [&] (const RoleTrack& t) { hits += gateHitsInBar (t, barSteps); ++voices; });
        // Hits are shared over all steps of all active voices: 12 hits from 3 voices in 16 steps
        // give 12 / 48 = 0.25. Active tracks without hits still count as voices and lower the
        // result.
        const auto density = voices > 0 && barSteps > 0 ? (double) hits / ((double) barSteps * (double) voices) : 0.0;
        return comparedGateNumber (condition, context, density);
    }

    if (metric == "swingMax")
    {
        int largest = 0;
        forEachGateTrackTakingPart (context, [&] (const RoleTrack& t) { largest = juce::jmax (largest, t.swing); });
        return comparedGateNumber (condition, context, (double) largest);
    }

    if (metric == "swingMean")
    {
        double sum = 0.0;
        int voices = 0;
        forEachGateTrackTakingPart (context, [&] (const RoleTrack& t) { sum += t.swing; ++voices; });
        // With no voices the mean is taken as 50, which avoids a division by zero, whereas
        // swingMax reports 0 in that case.
        return comparedGateNumber (condition, context, voices > 0 ? sum / voices : 50.0);
    }

    return 2;
}

int GateEvaluator::evaluateGateCondition (const juce::var& condition)
{
    GateTrace check;
    check.gate = gate;

    if (const auto* metric = selkor::findJsonProperty (condition, "metric"))
        check.metric = metric->toString();

    if (const auto* role = selkor::findJsonProperty (condition, "role"))
        check.role = role->toString();

    check.round = context.repairPass;
    check.repairStage = repairStage;

    // The pointer refers to a local trace, so it has to be reset before the trace is moved away
    // and this method returns.
    context.currentGate = &check;
    const auto result = measureMetric (context, condition);
    context.currentGate = nullptr;

    check.holds = result == 1;
    traces.push_back (std::move (check));
    return result;
}

// Returns the gate's id when it fails and an empty string when it passes, does not apply or cannot
// be judged. repairStage is filled in as soon as the rule names one, so it means something only
// together with a returned id.
juce::String evaluateGate (Context& context, const juce::String& gateId, juce::String& repairStage)
{
    repairStage = {};
    const auto* rule = selkor::findJsonProperty (context.rules, gateId);

    if (rule == nullptr || rule->getDynamicObject() == nullptr || context.concernsOtherSequencer (*rule))
        return {};

    if (const auto* repair = selkor::findJsonProperty (*rule, "repair"))
    {
        if (const auto* stage = selkor::findJsonProperty (*repair, "stage"))
        {
            repairStage = stage->toString();

            // "then" takes turns with "stage" by the parity of repairPass: pass 0 uses "stage",
            // pass 1 "then", pass 2 "stage" again. The pass counts repairs of all gates, not just
            // of this one.
            if (const auto* then = selkor::findJsonProperty (*repair, "then"); then != nullptr && context.repairPass % 2 == 1)
                repairStage = then->toString();
        }
    }

    GateEvaluator evaluator { context, gateId, repairStage, {} };
    const auto result = gateConditionsResult (*rule, [&evaluator] (const juce::var& c) { return evaluator.evaluateGateCondition (c); });

    // A gate that cannot be judged is reported and treated as passed. Its traces are dropped,
    // since settleGateChecks is not reached.
    if (result == 2)
    {
        const auto* metric = selkor::findJsonProperty (*rule, "metric");
        context.report.skipped.addIfNotAlreadyThere (gateId + " (gate metric " + (metric != nullptr ? metric->toString() : juce::String ("all/any")) + ")");
        return {};
    }

    return settleGateChecks (*rule, result, evaluator.traces, context.report.gates) ? gateId : juce::String();
}

// Repairs one gate at a time. A gate that keeps failing is repaired in two rounds, then accepted
// with a note, so the scan can move on to the gates after it. The limit of 8 rounds bounds the
// total when many gates fail.
void runRepairRounds (Context& context)
{
    const auto* entry = selkor::findJsonProperty (context.style, "entry");
    const auto* gatesValue = entry != nullptr ? selkor::findJsonProperty (*entry, "gates") : nullptr;

    if (gatesValue == nullptr || ! gatesValue->isArray())
        return;

    // The style's own list, which no step changes, held by value for the whole loop.
    const auto gates = *gatesValue;
    constexpr int maximumRounds = 8;
    constexpr int repairsPerGate = 2;
    std::map<juce::String, int> repairsOfGate;

    for (int round = 0; round < maximumRounds; ++round)
    {
        juce::String failedGate;
        juce::String failedRepairStage;

        for (const auto& gateValue : *gates.getArray())
        {
            const auto gateId = gateValue.toString();
            juce::String repairStage;

            if (evaluateGate (context, gateId, repairStage).isEmpty())
                continue;

            if (repairsOfGate[gateId] < repairsPerGate)
            {
                failedGate = gateId;
                failedRepairStage = repairStage;
                // Later gates are not measured in this round, because the redraw may change what
                // they would see.
                break;
            }

            context.report.draws.addIfNotAlreadyThere ("gate " + gateId + " accepted after " + juce::String (repairsPerGate) + " repairs");
        }

        if (failedGate.isEmpty())
            return;

        ++context.report.repairs;
        ++repairsOfGate[failedGate];
        context.report.draws.add ("gate " + failedGate + " failed"
                                  + (failedRepairStage.isNotEmpty() ? ", repairing stage " + failedRepairStage : juce::String (", re-running the bar")));

        // The pass is raised and drew is emptied before the redraw, so the stages run with the new
        // pass number and without the previous round's entries.
        ++context.repairPass;
        context.drew.clear();
        redrawForRepair (context, failedRepairStage);
    }
}
}
