/*
 * Runs a style document's melodic pipeline for one role and completes the report of that run.
 * generate checks the document, then works on clones of its rules and roles inside a Context: form
 * state, biases and groove feel come first, then the register, then the stages. Failing gates can
 * run the stages again before layers, timing, statistics and closing lines follow, and the outputs
 * are filled last. The query functions use the same lookups to tell which role a style can play
 * and which macros affect it.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/Grammar/GrammarBiases.h"
#include "Service/Grammar/GrooveFeel.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "SelkorScales.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::MelodicGrammar
{
namespace
{
    // The key into rules that entry holds for the role, or an empty text when there is none;
    // hasRolePipeline and generate both resolve the pipeline through it.
    juce::String melodicEntryPipelineName (const juce::var& style, const juce::String& role)
    {
        if (const auto* entry = selkor::findJsonProperty (style, "entry"))
            if (const auto* named = selkor::findJsonProperty (*entry, role))
                return named->toString();

        return {};
    }

    /** The register from the role's register and span and the range macro. */
    void melodicEntryRegister (Context& context)
    {
        // These bounds stand when the role has no register array of at least two elements.
        auto lo = 28;
        auto hi = 52;

        if (const auto* range = selkor::findJsonProperty (context.roleObject, "register"); range != nullptr && range->isArray() && range->getArray()->size() >= 2)
        {
            lo = RhythmGrammar::documentIntegerIn (&range->getArray()->getReference (0), 28, 0, 127);
            const auto* second = &range->getArray()->getReference (1);
            // The fallback of 52 can lie below a high lo, so it is raised to lo: a register of 60
            // with an unreadable second element becomes 60..60.
            hi = selkor::isJsonNumber (*second) ? RhythmGrammar::documentIntegerIn (second, 52, lo, 127) : juce::jmax (lo, 52);
        }

        const auto r = context.macroValue ("range") / 100.0;
        int width;

        // A span decides the width alone, and the register's hi then has no effect. The macro
        // moves the width in a straight line between the two ends: lo 12 and hi 36 at macro 50
        // give 24. Without a hi the width stays at lo whatever the macro says.
        if (const auto* span = selkor::findJsonProperty (context.roleObject, "span"); span != nullptr && span->getDynamicObject() != nullptr)
        {
            const auto spanLo = juce::jlimit (12.0, 60.0, RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (span->getProperty ("lo", {}), 12.0)));
            const auto spanHi = juce::jlimit (12.0, 60.0, RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (span->getProperty ("hi", {}), spanLo)));
            width = Utility::nearestIntHalvesAway ((spanHi - spanLo) * r + spanLo);
        }
        else
        {
            // Without a span the register's own distance is the width at macro 50. Below that it
            // shrinks towards an octave, or stays put when the register is no wider than one;
            // above it grows by up to 7 semitones. For 28..52 the distance is 24, so macro 0 gives
            // 12, macro 25 gives 18 and macro 100 gives 31.
            const auto d = hi - lo;

            if (r < 0.5)
            {
                const auto m = std::min (12, d);
                width = Utility::nearestIntHalvesAway ((d - m) * 2.0 * r + m);
            }
            else
            {
                width = d + Utility::nearestIntHalvesAway ((r - 0.5) * 2.0 * 7.0);
            }
        }

        // Only the top moves with the width; the register always starts at lo. The two limits keep
        // hi from passing 127 or falling below lo.
        context.registerLo = lo;
        context.registerHi = std::min (127, lo + std::max (width, 0));
        context.report.registerLo = context.registerLo;
        context.report.registerHi = context.registerHi;
    }

    /** The role's scale name, when it is one of the system's scales, replaces the scale. */
    void melodicEntryRoleScale (const juce::var& roles, const juce::String& roleKey, Harmony& harmony, Report& report)
    {
        // Reads the role from the style's own roles and changes the harmony passed in, which
        // generate hands over as its private copy.
        const auto* role = selkor::findJsonProperty (roles, roleKey);
        const auto* scale = role != nullptr ? selkor::findJsonProperty (*role, "scale") : nullptr;

        if (scale == nullptr || ! scale->isString())
            return;

        const auto name = scale->toString();

        for (size_t i = 0; i < selkor::scaleNames.size(); ++i)
        {
            if (name != selkor::scaleNames[i])
                continue;

            // The snap table is read with the index of the matching name, so both lists must keep
            // the same order.
            const auto notes = selkor::makeScaleNotes (selkor::scaleSnapTable[i]);
            harmony.scaleSize = juce::jlimit (0, 12, (int) notes.count);
            // Cleared before filling, so that offsets of a longer previous scale do not remain
            // behind a shorter one.
            harmony.scale = {};

            for (int k = 0; k < harmony.scaleSize; ++k)
                harmony.scale[(size_t) k] = (std::uint8_t) notes.offsets[(size_t) k];

            report.draws.add ("the field is the style's " + name);
            return;
        }

        // An unknown name leaves the caller's scale in force and is reported instead of failing
        // the run.
        report.skipped.addIfNotAlreadyThere ("roles." + roleKey + ".scale '" + name + "' (not a Selkor scale name)");
    }

    /** The gate-and-repair loop: at most 8 passes and 2 repairs per gate. */
    void melodicEntryGates (Context& context, const juce::var& gates, const juce::var& stages)
    {
        // Repairs are counted per gate id over all passes. Local keeps the repair lines apart,
        // because the report's draws are cleared before each new run of the stages.
        std::map<juce::String, int> repaired;
        juce::StringArray local;

        for (int pass = 0; pass < 8; ++pass)
        {
            juce::String failedGate;
            juce::String repairStage;
            bool remembered = false;

            // Gates are judged in list order, and the first failing one with repairs left ends the
            // pass, since its repair replaces the line the later gates would have judged. A gate
            // that has used both repairs is accepted and no longer stops the others: one that
            // always fails is repaired in passes 1 and 2 and accepted in pass 3.
            for (const auto& gate : *gates.getArray())
            {
                const auto id = gate.toString();
                const auto verdict = context.gateVerdict (id);

                if (! verdict.failed)
                    continue;

                if (repaired[id] < 2)
                {
                    failedGate = id;
                    repairStage = verdict.repairStage;
                    remembered = true;
                    break;
                }

                context.report.draws.addIfNotAlreadyThere ("gate " + id + " accepted after " + juce::String (2) + " repairs");
            }

            // Each gate has passed or been accepted, so the line stands as it is.
            if (! remembered)
                break;

            context.report.repairs += 1;
            repaired[failedGate] += 1;
            context.repairPass += 1;
            // Index 0 is the default, so a gate that names no stage, or an id found in no stage,
            // repairs from the start.
            context.repairStage = 0;

            if (stages.isArray())
                for (int i = 0; i < stages.getArray()->size(); ++i)
                    if (repairStage.isNotEmpty() && stages[i].getProperty ("id", {}).toString() == repairStage)
                        context.repairStage = i;

            local.add ("gate " + failedGate + " failed, repairing from stage " + (repairStage.isNotEmpty() ? repairStage : juce::String ("the start")));
            // Emptied so that the draws describe only the run whose line is kept, not the ones it
            // replaced.
            context.report.draws.clear();
            context.runPipeline (stages);
        }

        auto& draws = context.report.draws;

        // Moves the gate lines behind the other draws of the final run. The index stays put after
        // a removal, because the next entry slides into the freed place.
        for (int i = 0; i < draws.size();)
        {
            if (draws[i].startsWith ("gate "))
            {
                local.addIfNotAlreadyThere (draws[i]);
                draws.remove (i);
            }
            else
            {
                ++i;
            }
        }

        draws.addArray (local);
    }

    /** The report's closing lines, in their fixed order. */
    void melodicEntryClosingLines (Context& context, const Harmony& harmony)
    {
        auto& report = context.report;
        auto& draws = report.draws;
        const auto repetition = juce::String (context.macroValue ("repetition"));

        if (report.motifBars > 0)
        {
            int k = 0;

            // Counts attacks only; a tied step continues a note already counted.
            for (int s = 0; s < (int) context.motif.size(); ++s)
                k += context.motif[(size_t) s].on && ! context.motif[(size_t) s].tie ? 1 : 0;

            auto text = "a " + juce::String (report.motifBars) + " bar motif of " + countedText (k, " note", " notes");
            draws.add (text);

            // Repeats after the first statement, counting a last one that is cut short: 8 bars of
            // a 2 bar motif give 7 / 2 = 3, and 5 bars give 4 / 2 = 2.
            const auto q = context.bars > report.motifBars ? (context.bars - 1) / report.motifBars : 0;

            if (q > 0)
            {
                auto repeats = countedText (q, " repeat", " repeats") + ", " + juce::String (context.transformed) + " transformed";

                if (context.backToMotif > 0)
                    repeats << ", " << context.backToMotif << " back to the motif";

                draws.add (repeats + " (repetition " + repetition + ")");
            }

            if (context.anticipations > 0)
                draws.add (countedText (context.anticipations, " repeat anticipates", " repeats anticipate") + " the bar line");

            if (context.blueNotes > 0)
                draws.add (countedText (context.blueNotes, " blue note", " blue notes"));
        }
        else if (context.rerolledBars > 0)
        {
            draws.add (countedText (context.rerolledBars, " bar re-rolled", " bars re-rolled") + " (repetition " + repetition + ")");
        }
        else if (context.bars > 1)
        {
            draws.add ("every bar repeats bar 1 (repetition " + repetition + ")");
        }

        if (context.answerBarCount > 0)
            draws.add ("an answer bar every fourth");

        if (context.heldNotes > 0)   draws.add (countedText (context.heldNotes, " held note", " held notes"));
        if (context.glides > 0)      draws.add (countedText (context.glides, " glide", " glides"));
        if (context.scoops > 0)      draws.add (countedText (context.scoops, " scoop", " scoops"));
        if (context.octaveJumps > 0) draws.add (countedText (context.octaveJumps, " octave jump", " octave jumps"));

        if (context.cappedBars > 0)
            draws.add ("the note budget capped the extra notes in " + countedText (context.cappedBars, " bar", " bars"));

        // Reads the share stored in the report, so generate must work out the coincidence before
        // asking for these lines.
        if (context.drums.present)
            draws.add (juce::String (Utility::nearestInt (report.coincidence * 100.0)) + "% of the attacks sit on the kick");
        else
            draws.add ("no drums to couple to");

        if (! harmony.hasChords)
            draws.add ("no chords: the key's root is the only root");

        if (report.articulated > 0)
            draws.add ("articulation drawn on " + countedText (report.articulated, " attack", " attacks"));
    }
}

//==============================================================================
juce::String countedText (int n, const char* singular, const char* plural)
{
    // Both forms bring their own leading space: 1 with " note" and " notes" gives "1 note", and 0
    // gives "0 notes".
    return juce::String (n) + (n == 1 ? singular : plural);
}

juce::StringArray ruleKinds()
{
    return { "markov", "range", "field", "ops", "choice", "positions", "pattern",
             "articulation", "pipeline", "form", "gate", "constraint", "bias", "weights" };
}

juce::StringArray macroNames()
{
    return { "density", "syncopation", "range", "motion", "repetition", "surprise", "coupling", "glide" };
}

// True when an independent choice rule offers at least one of the three bar-repetition options.
// Rules that are not objects are passed over.
bool hasRepetitionChoice (const juce::var& style)
{
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (rules == nullptr || rules->getDynamicObject() == nullptr)
        return false;

    for (const auto& rule : rules->getDynamicObject()->getProperties())
    {
        if (rule.value.getDynamicObject() == nullptr
            || rule.value.getProperty ("kind", {}).toString() != "choice"
            || rule.value.getProperty ("mode", {}).toString() != "independent")
            continue;

        if (auto* options = rule.value.getProperty ("options", {}).getDynamicObject())
            for (const auto* key : { "rerollBar", "transform", "returnToOriginal" })
                if (options->hasProperty (key))
                    return true;
    }

    return false;
}

// Starts from the macros that biases drive and adds the two that can act without one. Repetition
// is added when the style has no repetition choice of its own; with such a choice it counts only
// if a bias names it.
juce::StringArray usedMelodicMacros (const juce::var& style)
{
    auto names = biasDrivenMacros (style, "melodic");

    if (! hasRepetitionChoice (style))
        names.addIfNotAlreadyThere ("repetition");

    // The range knob widens the register unless every role that has one fixes its width with
    // a span whose hi is not above its lo.
    const auto* roles = selkor::findJsonProperty (style, "roles");
    bool rangeMoves = roles == nullptr || roles->getDynamicObject() == nullptr;

    if (! rangeMoves)
    {
        for (const auto& role : roles->getDynamicObject()->getProperties())
        {
            auto* object = role.value.getDynamicObject();

            if (object == nullptr || ! (object->hasProperty ("register") || object->hasProperty ("span")))
                continue;

            const auto span = object->getProperty ("span");

            // Without a span the width follows the register and the macro, so one such role is
            // enough to settle the answer.
            if (span.getDynamicObject() == nullptr)
            {
                rangeMoves = true;
                break;
            }

            // A missing hi falls back to lo, as it does when the register is computed: a span of
            // only lo 24 is fixed, while lo 12 with hi 24 moves.
            const auto lo = selkor::getJsonNumber (span.getProperty ("lo", {}), 12.0);
            const auto hi = selkor::getJsonNumber (span.getProperty ("hi", {}), lo);

            if (hi > lo)
            {
                rangeMoves = true;
                break;
            }
        }
    }

    if (rangeMoves)
        names.addIfNotAlreadyThere ("range");

    return names;
}

// The key in roles can differ from the role it plays: an entry "acid" with sequencer "melodic" and
// role "bass" is found for "bass". The first match in document order wins, and an empty text means
// none.
juce::String melodicRoleKey (const juce::var& style, const juce::String& role)
{
    const auto* roles = selkor::findJsonProperty (style, "roles");

    if (roles == nullptr || roles->getDynamicObject() == nullptr)
        return {};

    for (const auto& entry : roles->getDynamicObject()->getProperties())
        if (entry.value.getDynamicObject() != nullptr
            && entry.value.getProperty ("sequencer", {}).toString() == "melodic"
            && entry.value.getProperty ("role", {}).toString() == role)
            return entry.name.toString();

    return {};
}

// Asks the questions that generate asks before it runs, without running anything. Keep the two in
// step, or a style could be offered for a role that generate then refuses.
bool hasRolePipeline (const juce::var& style, const juce::String& role)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (entry == nullptr || selkor::findJsonProperty (*entry, role) == nullptr || rules == nullptr
        || melodicRoleKey (style, role).isEmpty())
        return false;

    const auto* pipeline = selkor::findJsonProperty (*rules, melodicEntryPipelineName (style, role));
    const auto* stages = pipeline != nullptr ? selkor::findJsonProperty (*pipeline, "stages") : nullptr;
    return stages != nullptr && stages->isArray() && stages->getArray()->size() > 0;
}

// Bass goes first, so a style that can play both roles answers "bass"; an empty text means it can
// play neither.
juce::String primaryRole (const juce::var& style)
{
    if (hasRolePipeline (style, "bass"))
        return "bass";

    if (hasRolePipeline (style, "lead"))
        return "lead";

    return {};
}

// Returns false with the reason in report.error when the style cannot play the role. The outputs
// and the report are reset before the first check, so a refused run leaves both lines empty and
// nothing from an earlier run remains.
bool generate (const juce::var& style, const Params& params, const Harmony& harmony, const Drums& drums,
               Out& out, Report& report)
{
    out.line.clear();
    out.antiLine.clear();
    report = Report {};

    if (style.getDynamicObject() == nullptr)
    {
        report.error = "not a style document";
        return false;
    }

    const auto& role = params.role;
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* rules = selkor::findJsonProperty (style, "rules");
    const auto* roles = selkor::findJsonProperty (style, "roles");

    if (entry == nullptr || selkor::findJsonProperty (*entry, role) == nullptr
        || rules == nullptr || rules->getDynamicObject() == nullptr
        || roles == nullptr || roles->getDynamicObject() == nullptr)
    {
        report.error = "the style has no " + role + " pipeline (entry." + role + ")";
        return false;
    }

    const auto pipelineName = melodicEntryPipelineName (style, role);
    const auto* pipeline = selkor::findJsonProperty (*rules, pipelineName);
    const auto* stages = pipeline != nullptr ? selkor::findJsonProperty (*pipeline, "stages") : nullptr;

    if (stages == nullptr || ! stages->isArray() || stages->getArray()->isEmpty())
    {
        report.error = role + " pipeline '" + pipelineName + "' has no stages";
        return false;
    }

    const auto roleKey = melodicRoleKey (style, role);

    if (roleKey.isEmpty())
    {
        report.error = "the style has no melodic role '" + role + "'";
        return false;
    }

    const auto meter = RhythmGrammar::readStyleMeter (style);

    auto runParams = params;
    // Held to 1..128 before the Context is built, so the bar count and the loops below work from
    // the same limited number.
    runParams.steps = juce::jlimit (1, 128, params.steps);
    auto runHarmony = harmony;
    // Must come before the Context, which is given the harmony with the role's scale already in
    // place.
    melodicEntryRoleScale (*roles, roleKey, runHarmony, report);

    // A copied var shares its object, so the rules and roles are cloned: the biases and the groove
    // feel are applied to them and must not reach the caller's style document.
    Context context (style, rules->clone(), roles->clone(), runParams, runHarmony, drums, report);
    const auto steps = runParams.steps;
    context.beatsPerBar = meter.beatsPerBar;
    // A run shorter than one bar makes the bar as short as the run. The count rounds up, so a cut
    // last bar is still a bar: 40 steps in bars of 16 give 55 / 16 = 3.
    context.stepsPerBar = std::min (meter.grid * meter.beatsPerBar, steps);
    context.bars = (steps + context.stepsPerBar - 1) / context.stepsPerBar;
    context.roleKey = roleKey;
    report.barSteps = context.stepsPerBar;
    report.bars = context.bars;
    report.role = roleKey;

    context.enterFormState();
    applyStyleBiases (style, context.rules, context.roles, "melodic",
                      [&context] (const juce::String& name) { return context.macroValue (name); });
    // The noise depends on the run's seed and fixed numbers, so the same seed gives the same feel
    // value.
    applyGrooveFeel (context.rules, context.roles, selkor::seededUnitNoise (runParams.seed, 4700, 0, 0), &report.draws);

    // Read only after the biases and the feel, so that the register and span used are the adjusted
    // ones.
    context.roleObject = context.roles.getProperty (roleKey, {});
    melodicEntryRegister (context);
    context.isLead = role == "lead";

    // The stages come from the adjusted clone, with the style's own list as the fallback; the gate
    // repairs run this same list.
    const auto pipelineStages = context.rules[juce::Identifier (pipelineName)].getProperty ("stages", *stages);
    context.runPipeline (pipelineStages);

    if (const auto* gates = selkor::findJsonProperty (*entry, "gates"); gates != nullptr && gates->isArray())
        melodicEntryGates (context, *gates, pipelineStages);

    // Applied once, after the gate loop has settled on a line; a repair would run the stages again
    // and replace it.
    context.applyLayers();
    context.humaniseTiming();

    double microSum = 0.0, microSquares = 0.0;

    for (const auto& note : context.line)
        if (note.on && ! note.tie)
        {
            ++report.attacks;
            microSum += note.micro;
            microSquares += note.micro * note.micro;
        }

    if (report.attacks > 0)
    {
        report.microMean = microSum / report.attacks;
        // The spread is the root of the mean square less the squared mean: offsets 1 and 3 give 5
        // - 4 = 1. Rounding can push nearly equal offsets slightly below zero, where the root
        // would be NaN, hence the floor.
        report.microSpread = std::sqrt (std::max (0.0, microSquares / report.attacks - report.microMean * report.microMean));
    }

    // The share of attacks on a step with a kick hit, so 3 of 4 give 0.75. Without drums it keeps
    // the 0 from the reset.
    if (drums.present)
    {
        int attacks = 0, onKick = 0;

        for (int s = 0; s < steps; ++s)
        {
            const auto& note = context.line[(size_t) s];

            if (note.on && ! note.tie)
            {
                ++attacks;
                onKick += context.hasHit ("kick", s) ? 1 : 0;
            }
        }

        report.coincidence = attacks > 0 ? (double) onKick / attacks : 0.0;
    }

    report.thirdShare = context.thirdShare();
    report.motifBars = context.motifBars;
    report.transforms = context.transformed;
    // Runs after the figures above are stored, since the lines read the coincidence and the motif
    // bars from the report.
    melodicEntryClosingLines (context, runHarmony);

    context.writeAntiPattern (out.antiLine);
    out.line = context.line;
    return true;
}
}
