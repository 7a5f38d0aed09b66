/*
 * Generates a melodic line from a style's grammar and writes it to the pattern, the anti-pattern
 * or both. generateMelodic chooses between the trained source and the grammar.
 * generateMelodicGrammar settles style, sides and seed, runs the generator and collects the
 * outcome in a MelodicRunRecord, which writeMelodicGrammarRun then puts into the state tree under
 * the lane lock. The existing line is not touched until the generator has succeeded, and the seed
 * is stored with the result so that a later call with seed 0 can repeat it.
 */
#include "SelkorEngine.h"
#include "Service/MelodicGrammar/MelodicGenerationReport.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <map>

namespace ids = selkor::ids;

namespace
{
    constexpr const char* melodicGrammarSideBoth = "";
    constexpr const char* melodicGrammarSideNone = "none";

    /** A side the grammar wrote last: it exists, says so, and holds steps. */
    bool melodicSideIsFromGrammar (const juce::ValueTree& side)
    {
        return side.isValid() && side[ids::source].toString() == "grammar" && side.getNumChildren() > 0;
    }

    /** Every property of each step except the generated ones, by step index: what the user set
        on a step (its velocity, its length) outlives a new line. */
    std::vector<juce::NamedValueSet> melodicKeptStepProperties (const juce::ValueTree& side)
    {
        // Gets one entry per step, even an empty one, because the writer matches entries to new
        // steps by index.
        std::vector<juce::NamedValueSet> kept;
        kept.reserve ((size_t) side.getNumChildren());

        for (const auto& step : side)
        {
            juce::NamedValueSet properties;

            for (int i = 0; i < step.getNumProperties(); ++i)
            {
                const auto name = step.getPropertyName (i);

                // Generated properties are left out, since copying them back would carry parts of
                // the old line into the new one.
                if (std::find (selkor::generatedMelodicStepIds.begin(), selkor::generatedMelodicStepIds.end(), name)
                    == selkor::generatedMelodicStepIds.end())
                    properties.set (name, step[name]);
            }

            kept.push_back (std::move (properties));
        }

        return kept;
    }

    /** The lowest note at or above low whose pitch class is the key, within 0..127: where the
        line stands before its first attack. */
    int melodicGrammarStartNote (int registerLow, int keyRoot)
    {
        // Steps up from the register's low end to the key. For low 40 and key 0, -40 % 12 is -4,
        // adding 12 gives 8, and the note is 48. The second % turns 12 into 0 when low already
        // lies on the key.
        const auto up = ((keyRoot - registerLow) % 12 + 12) % 12;
        return juce::jlimit (0, 127, registerLow + up);
    }
}

// The training slot and the temperature matter to the trained source alone; the grammar takes just
// the length and the side.
void SelkorEngine::generateMelodic (int trainingSlot, int stepCount, float newTemperature, const juce::String& side)
{
    if (melodicSourceIsTrained())
    {
        auto root = parameters.state;
        generateMelodicTrained (root, trainingSlot, stepCount, newTemperature, side, true);
        return;
    }

    // A fresh seed asks for a new line, where 0 would repeat the stored one. The empty style id
    // selects the current melodic style.
    generateMelodicGrammar ((std::uint64_t) freshSeed(), stepCount, {}, side);
}

// Tells which sides hold a line from the grammar, in the same words that generateMelodicGrammar
// accepts as its side argument.
juce::String SelkorEngine::melodicGrammarSides() const
{
    const auto pattern = melodicSideIsFromGrammar (getMelodicPattern (parameters.state));
    const auto anti = melodicSideIsFromGrammar (getMelodicAntiPattern (parameters.state));

    if (pattern && anti)
        return melodicGrammarSideBoth;

    if (pattern)
        return "pattern";

    return anti ? "antiPattern" : melodicGrammarSideNone;
}

// The style's default tempo takes precedence, and the engine's tempo steps in when the style gives
// none above 0. The writer uses the result to convert timing offsets from milliseconds.
double SelkorEngine::melodicGrammarTempo (const juce::var& style) const
{
    const auto styleTempo = selkor::styleDefaultTempo (style);
    return styleTempo > 0.0 ? styleTempo : getBpm();
}

// Seed 0 means repeat and any other value is used as given. Each early return leaves the existing
// line alone, though the style marks set by startGrammarRun stay.
void SelkorEngine::generateMelodicGrammar (std::uint64_t seed, int stepCount, const juce::String& styleId,
                                           const juce::String& side)
{
    juce::String id;
    const auto style = startGrammarRun (GrammarRunPart::melodic, styleId, id);

    // startGrammarRun has already logged the reason.
    if (style.isVoid())
        return;

    auto root = parameters.state;
    selkor::MelodicRunRecord run;
    run.styleId = id;
    run.role = Service::MelodicGrammar::primaryRole (style);

    if (run.role.isEmpty())
    {
        logMessage ("%s", ("generateMelodicGrammar: style '" + id + "' has no bass or lead pipeline").toRawUTF8());
        return;
    }

    // A call without seed or side rewrites what the grammar wrote last (both when it wrote neither).
    auto sides = side;

    // Both conditions are needed: a caller that names a side or brings its own seed is not
    // redirected to the sides written last.
    if (seed == 0 && sides.isEmpty())
        sides = melodicGrammarSides();

    if (sides == melodicGrammarSideNone)
        sides = melodicGrammarSideBoth;

    // Each side is ruled out only by the other's name, so any further value writes both and at
    // least one side is always written.
    run.writesPattern = sides != "antiPattern";
    run.writesAntiPattern = sides != "pattern";

    // A call without a seed repeats the line that is there.
    if (seed == 0 && run.writesPattern)
        seed = (std::uint64_t) (juce::int64) getMelodicPattern (root).getProperty (ids::grammarSeed, 0);

    // The pattern's seed has priority and the anti-pattern's is consulted only if that gave 0. One
    // seed serves the whole run, even when both sides are written.
    if (seed == 0 && run.writesAntiPattern)
        seed = (std::uint64_t) (juce::int64) getMelodicAntiPattern (root).getProperty (ids::grammarSeed, 0);

    // Still 0 here means no chosen side has a stored seed, so the run starts a new line.
    if (seed == 0)
        seed = (std::uint64_t) freshSeed();

    Service::MelodicGrammar::Params params;
    Service::MelodicGrammar::Harmony harmony;
    Service::MelodicGrammar::Drums drums;
    melodicGrammarInputs (style, id, stepCount, seed, params, harmony, drums);

    if (! Service::MelodicGrammar::generate (style, params, harmony, drums, run.out, run.report))
    {
        logMessage ("%s", ("generateMelodicGrammar: " + run.report.error).toRawUTF8());
        return;
    }

    // Records the values the run really used: the seed after the fallbacks above, and the step
    // count and flavour from the built parameters rather than from the caller.
    run.seed = seed;
    run.steps = params.steps;
    run.flavour = params.flavour;
    run.keyRoot = harmony.keyRoot;
    run.tempo = melodicGrammarTempo (style);
    writeMelodicGrammarRun (run);
}

// Holds the lane lock for the whole rewrite and opens the undo action before the first change to
// the tree. Whatever the user set on a step is read out, the side is emptied, and the new steps
// are written with those settings put back.
void SelkorEngine::writeMelodicGrammarRun (const selkor::MelodicRunRecord& run)
{
    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction ("melodic-generate-algorithmic", run.styleId);
    auto* undo = &undoManager;
    auto root = parameters.state;

    // Story and report are made once, so both sides carry the same text.
    const auto story = selkor::melodicGrammarStory (run, styleLoader.get());
    const auto reportText = selkor::melodicGrammarReportText (run);
    const auto author = Service::presetfiles::authorIdentity (settings);

    for (const auto anti : { false, true })
    {
        if (! (anti ? run.writesAntiPattern : run.writesPattern))
            continue;

        // The separate anti line is used only when both sides are written; an anti-pattern written
        // alone gets the main line.
        const auto& steps = anti && run.writesPattern ? run.out.antiLine : run.out.line;
        auto node = getOrCreateMelodicPattern (root, anti, undo);

        if (! node.isValid())
            continue;

        // Must be read before the node is cleared two statements further on.
        const auto kept = melodicKeptStepProperties (node);
        const auto aiNotes = node[ids::aiNotes];

        node.removeAllChildren (undo);
        node.removeAllProperties (undo);

        // The notes are the one property of the old side that is carried over, and only when they
        // are non-empty text.
        if (aiNotes.isString() && aiNotes.toString().isNotEmpty())
            node.setProperty (ids::aiNotes, aiNotes, undo);

        node.setProperty (ids::training, juce::String(), undo);
        node.setProperty (ids::generated, juce::Time::getCurrentTime().toISO8601 (true), undo);
        node.setProperty (ids::source, "grammar", undo);
        node.setProperty (ids::style, run.styleId, undo);
        // Stored as a signed 64-bit value because juce::var has no unsigned one; the casts on
        // reading restore the same bits.
        node.setProperty (ids::grammarSeed, (juce::int64) run.seed, undo);
        node.setProperty (ids::grammarStory, story, undo);
        node.setProperty (ids::grammarReport, reportText, undo);

        // Only what the user entered as their author identity: never the system account's name.
        if (author.name.isNotEmpty())
            node.setProperty (ids::user, author.name, undo);

        if (author.email.isNotEmpty())
            node.setProperty (ids::email, author.email, undo);

        // Gives a pitch to silent steps that come before the first sounding one.
        auto note = melodicGrammarStartNote (run.report.registerLo, run.keyRoot);

        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& step = steps[i];
            juce::ValueTree stepNode (ids::step);
            node.appendChild (stepNode, undo);

            // Kept settings go in first, so the generated values written below take precedence.
            // Steps beyond the old length have nothing to restore, and settings of steps beyond
            // the new length are dropped.
            if (i < kept.size())
                for (const auto& property : kept[i])
                    stepNode.setProperty (property.name, property.value, undo);

            // A silent step leaves note unchanged and so is stored with the pitch of the last
            // sounding step.
            if (step.on)
                note = juce::jlimit (0, 127, step.pitch);

            stepNode.setProperty (ids::key, note % 12, undo);
            // Note 60 is stored as key 0 and octave 3, note 0 as octave -2.
            stepNode.setProperty (ids::octave, note / 12 - 2, undo);
            stepNode.setProperty (ids::accent, step.on && step.accent ? 1 : 0, undo);
            stepNode.setProperty (ids::slide, step.on && step.slide ? 1 : 0, undo);
            // Silence is stored as a muted step, so the side keeps one node per step and the
            // indexes stay aligned.
            stepNode.setProperty (ids::mute, step.on ? 0 : 1, undo);

            // A tie continues the note before it: the timing and the condition are that note's.
            if (step.isAttack())
            {
                // Only an offset that does not round away to 0 is stored.
                if (const auto micro = selkor::melodicMicroUnits (step.microMs, run.tempo); micro != 0)
                    stepNode.setProperty (ids::micro, micro, undo);

                writeMelodicTrigCondition (stepNode, step.probability, step.condition, step.ratioA, step.ratioB,
                                           step.ratioNot);
            }
            else
            {
                // Ties and silent steps alike get probability 100, condition 0 and a 1:1 ratio,
                // whatever the generator put in those fields.
                writeMelodicTrigCondition (stepNode, 100, 0, 1, 1, false);
            }
        }
    }

    // Follows the loop so that the estimates see the finished steps; both calls are made whichever
    // sides were written.
    estimateMelodicRootKey (root, undo, 0);
    estimateMelodicRootKey (root, undo, 1);
    connectValues();

    // Slot 1 belongs to the pattern and slot 2 to the anti-pattern, and a side that was not
    // written is not stored again.
    if (run.writesPattern)
        storeAndNameGeneratedPattern (1);

    if (run.writesAntiPattern)
        storeAndNameGeneratedPattern (2);

    // The requests are raised last, once the tree holds the complete line.
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.panelsRefreshPending.store (true);
}
