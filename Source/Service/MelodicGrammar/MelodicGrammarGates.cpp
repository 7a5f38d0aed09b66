/*
 * Measures the finished line against the quality gates of the rules and tells the caller whether a
 * gate failed and which stage should redraw. gateVerdict finds the rule, lets gateConditionsResult
 * run its conditions through evaluateCondition, and has settleGateChecks turn the collected checks
 * into the verdict and the report. Results are three-valued throughout: 1 holds, 0 fails and 2
 * could not be measured. The two metrics are shares from 0 to 1 taken over the attacks of the
 * line, so pitches and drum hits must be in place first.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/Styles/StyleJsonLookups.h"

namespace Service::MelodicGrammar
{
bool Context::gateAppliesToRole (const juce::var& rule) const
{
    return gateNamesRole (rule, [this] (const juce::String& role) { return role == roleKey; });
}

// A missing rule, a rule for another role or an unmeasurable gate returns before failed is
// assigned, so the verdict keeps its default there.
GateVerdict Context::gateVerdict (const juce::String& gateId)
{
    GateVerdict verdict;
    const auto* rule = selkor::findJsonProperty (rules, gateId);

    if (rule == nullptr || rule->getDynamicObject() == nullptr)
        return verdict;

    // The metric alone opens a third-doubling gate: a lead that doubles the chord's third is
    // measured by the same demand as a bass.
    if (! gateAppliesToRole (*rule) && selkor::getJsonPropertyByName (*rule, "metric").toString() != "bassDoublesThird")
        return verdict;

    if (const auto* repair = selkor::findJsonProperty (*rule, "repair"))
    {
        // Filled in before the conditions run, because each check records the repair stage as it
        // stands at that moment.
        verdict.repairStage = selkor::getJsonPropertyByName (*repair, "stage").toString();

        // Odd passes try the alternative stage, so two repairs of one gate redraw different material.
        if (const auto* then = selkor::findJsonProperty (*repair, "then"); then != nullptr && repairPass % 2 == 1)
            verdict.repairStage = then->toString();
    }

    std::vector<GateCheck> checks;

    const auto evaluate = [&] (const juce::var& condition)
    {
        GateCheck check;
        check.gate = gateId;
        check.role = roleKey;
        check.round = repairPass;
        check.repairStage = verdict.repairStage;
        const auto result = evaluateCondition (condition, check);

        // Checks that could not be measured stay out of the list, so they do not reach
        // settleGateChecks.
        if (result != 2)
            checks.push_back (check);

        return result;
    };

    const auto result = gateConditionsResult (*rule, evaluate);

    if (result == 2)
    {
        // Without drums a coincidence gate cannot be measured by design; only a run that has
        // drums and still cannot measure names the gate.
        if (drums.present)
        {
            // A rule with no metric of its own is named by the fallback label, so the skipped
            // entry still says what kind of gate it was.
            const auto metric = selkor::getJsonPropertyByName (*rule, "metric").toString();
            report.skipped.addIfNotAlreadyThere (gateId + " (gate metric " + (metric.isNotEmpty() ? metric : juce::String ("all/any")) + ")");
        }

        return verdict;
    }

    verdict.failed = settleGateChecks (*rule, result, checks, report.gates);
    return verdict;
}

// Fills in the check's metric and outcome; the caller has already set gate, role, round and stage.
// An unknown metric stays at 2.
int Context::evaluateCondition (const juce::var& condition, GateCheck& check) const
{
    check.metric = selkor::getJsonPropertyByName (condition, "metric").toString();
    check.evaluated = false;
    check.holds = false;
    int result = 2;

    if (check.metric == "roleCoincidence")
    {
        juce::String drumRole;

        // Takes the listed role that is not this one: ["kick", "bass"] gives "kick" for the bass.
        // With several others the last one wins.
        if (const auto* names = selkor::findJsonProperty (condition, "roles"); names != nullptr && names->isArray())
            for (const auto& name : *names->getArray())
                if (name.toString() != roleKey)
                    drumRole = name.toString();

        if (drumRole.isNotEmpty() && drums.present && drumHits (drumRole) != nullptr)
            result = compareMetric (condition, roleCoincidence (drumRole), check) ? 1 : 0;
    }
    else if (check.metric == "bassDoublesThird")
    {
        // Needs no drums, so this metric always yields 0 or 1.
        result = compareMetric (condition, thirdShare(), check) ? 1 : 0;
    }

    check.holds = result == 1;
    return result;
}

// Share of this line's attacks that fall on a hit of the drum role: 6 of 8 gives 0.75. Drum hits
// without a melodic attack do not count, and a line without attacks gives 0.
double Context::roleCoincidence (const juce::String& drumRole) const
{
    int attacks = 0;
    int hits = 0;

    for (int s = 0; s < (int) line.size(); ++s)
    {
        if (! line[(size_t) s].isAttack())
            continue;

        ++attacks;
        hits += hasHit (drumRole, s) ? 1 : 0;
    }

    return attacks > 0 ? (double) hits / attacks : 0.0;
}

// Share of pitched attacks that sound the third of the chord at their step, in any octave. Attacks
// without a pitch are left out of the total, while those over a chord with no third count as
// misses.
double Context::thirdShare() const
{
    int counted = 0;
    int matches = 0;

    for (int s = 0; s < (int) line.size(); ++s)
    {
        const auto& note = line[(size_t) s];

        if (! note.isAttack() || note.pitch == -1000)
            continue;

        ++counted;
        const auto third = chordThird (s);
        // The second modulo brings a negative remainder back into 0..11, the range chordThird
        // returns.
        matches += third != -1 && third == ((note.pitch % 12) + 12) % 12 ? 1 : 0;
    }

    return counted > 0 ? (double) matches / counted : 0.0;
}
}
