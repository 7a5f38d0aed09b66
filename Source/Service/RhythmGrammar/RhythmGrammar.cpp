/*
 * Generates one drum pattern from a style document in two phases. The generate function checks the
 * document, then works on a Context that holds private copies of the rules and roles and refers to
 * the caller's tracks and report. It first drafts and repairs a single bar, then spreads that bar
 * over the pattern and varies the copies, and lastly sets the timing. The steps communicate
 * through the Context and the tracks, so their order is part of the result.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/GrammarBiases.h"
#include "Service/Grammar/GrooveFeel.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

namespace Service::RhythmGrammar
{
/** The integer part of a document number held to lo..hi, or the fallback when it is none. */
int documentIntegerIn (const juce::var* value, int fallback, int lo, int hi)
{
    // The fallback is returned as given, without the lo..hi clamp, so it has to lie in the range
    // already.
    if (value == nullptr || ! selkor::isJsonNumber (*value))
        return fallback;

    // Bounding comes before the integer conversion: 1e30 first becomes 1e6 and then hi, and NaN
    // reads as 0 before the final clamp.
    const auto number = boundedDocumentNumber (selkor::getJsonNumber (*value, (double) fallback));
    return juce::jlimit (lo, hi, Utility::clampedInteger<int> (number));
}

StyleMeter readStyleMeter (const juce::var& style)
{
    StyleMeter meter;
    const auto* meta = selkor::findJsonProperty (style, "meta");

    if (meta == nullptr)
        return meter;

    // Only the first element counts: [3, 4] gives 3 beats, which with a grid of 4 makes a 12-step
    // bar. An empty array or a plain number leaves the default of 4.
    if (const auto* beats = selkor::findJsonProperty (*meta, "meter"); beats != nullptr && beats->isArray() && beats->getArray()->size() > 0)
        meter.beatsPerBar = documentIntegerIn (&beats->getArray()->getReference (0), 4, 1, 16);

    meter.grid = documentIntegerIn (selkor::findJsonProperty (*meta, "grid"), 4, 1, 8);
    return meter;
}

namespace
{
    /** The role's own value of each timing field that a new track carries. */
    void readRoleTrackTiming (RoleTrack& track, const juce::var& role)
    {
        const auto* timing = selkor::findJsonProperty (role, "timing");

        if (timing == nullptr || timing->getDynamicObject() == nullptr)
            return;

        // Rounded, then clamped: 66.6 becomes 67 and 90 becomes 75. A swing that is not a number
        // keeps the track's straight 50.
        if (const auto* swing = selkor::findJsonProperty (*timing, "swing"); swing != nullptr && selkor::isJsonNumber (*swing))
            track.swing = juce::jlimit (25, 75, Utility::nearestIntHalvesAway (boundedDocumentNumber (selkor::getJsonNumber (*swing, 50.0))));

        track.timingMean = selkor::getJsonNumber (timing->getProperty ("mean", {}), 0.0);
        track.timingSigma = selkor::getJsonNumber (timing->getProperty ("sigma", {}), 0.0);
        track.timingGroup = timing->getProperty ("group", {}).toString();
    }

    /** One track per role that plays in this run, in the roles' document order. Roles of
        another sequencer and roles without instruments are not drum roles and take no
        presence draw, so adding a melodic role never changes which drums play. */
    void buildRoleTracks (Context& context)
    {
        auto* roles = context.roles.getDynamicObject();

        if (roles == nullptr)
            return;

        // Counts the roles that reach the presence draw, including those that then drop out. One
        // role's absence therefore leaves the draws of later roles unchanged, but inserting a drum
        // role shifts the keys of those after it.
        int presenceIndex = 0;

        for (const auto& entry : roles->getProperties())
        {
            const auto& role = entry.value;

            if (role.getDynamicObject() == nullptr)
                continue;

            // A role without a sequencer entry counts as a rhythm role.
            if (const auto* sequencer = selkor::findJsonProperty (role, "sequencer"); sequencer != nullptr && sequencer->toString() != "rhythm")
                continue;

            const auto* instruments = selkor::findJsonProperty (role, "instrument");

            if (instruments == nullptr || ! instruments->isArray())
                continue;

            auto presence = 1.0;

            if (const auto* spec = selkor::findJsonProperty (role, "presence"))
                presence = juce::jlimit (0.0, 1.0, context.evalNumber (*spec, 1.0));

            const auto draw = selkor::seededUnitNoise (context.params.seed, 1, presenceIndex++, 0);

            // A presence of 0.7 keeps the role on a draw of 0.65 and drops it on 0.7 or above. A
            // dropped role gets no track and no index entry.
            if (draw >= presence)
                continue;

            RoleTrack track;
            track.name = entry.name.toString();

            for (const auto& instrument : *instruments->getArray())
                track.instruments.add (instrument.toString());

            track.skeleton = (bool) role.getProperty ("skeleton", false);
            readRoleTrackTiming (track, role);

            // The size before the push is the index the track is about to take, so this line must
            // come before the push. The name is also read here, before the track is moved from.
            context.roleIndex[track.name] = (int) context.tracks.size();
            context.tracks.push_back (std::move (track));
        }
    }

    /** A role that "doubles" another gets a hit of its own on each of the other's sure, not
        quiet hits of the bar, even when it was excluded from the run. */
    void applyRoleDoubles (Context& context)
    {
        auto* roles = context.roles.getDynamicObject();

        if (roles == nullptr)
            return;

        // Only the first bar is filled; the later bars receive these hits when the bar is tiled.
        const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, context.barSteps());

        for (const auto& entry : roles->getProperties())
        {
            const auto* doubled = selkor::findJsonProperty (entry.value, "doubles");

            if (doubled == nullptr)
                continue;

            // Looked up in the index directly, since findTrack would hide excluded roles.
            const auto own = context.roleIndex.find (entry.name.toString());
            const auto source = context.roleIndex.find (doubled->toString());

            if (own == context.roleIndex.end() || source == context.roleIndex.end())
                continue;

            const auto& sourceTrack = context.tracks[(size_t) source->second];
            StepSet steps ((size_t) barSteps, false);

            for (int i = 0; i < barSteps; ++i)
            {
                const auto step = (size_t) i;
                // A hit with probability 90 or velocity 49 is not doubled. The set is complete
                // before anything is written, and because roles go in document order, a source
                // that itself doubles another passes on its new hits only to roles after it.
                steps[step] = sourceTrack.hit[step] && sourceTrack.probability[step] >= 100 && sourceTrack.velocity[step] >= 50;
            }

            context.fillHits (context.tracks[(size_t) own->second], entry.value, steps, {}, 7, own->second, {});
        }
    }

    /** Where a fill mark took a hit's condition slot, the rule's own condition is lost; say so
        once per track. */
    void noteFillMarkedConditions (Context& context, int steps)
    {
        for (const auto& track : context.tracks)
        {
            if (! track.active || track.excluded)
                continue;

            juce::StringArray numbers;

            for (int i = 0; i < juce::jmin (steps, RoleTrack::maximumSteps); ++i)
            {
                const auto step = (size_t) i;

                // Only a hit with both a fill mark and a condition is listed. Numbers are shown
                // counting from 1, so index 4 reads as step 5.
                if (track.hit[step] && track.fillMark[step] != 0 && track.condition[step] != 0)
                    numbers.add (juce::String (i + 1));
            }

            // Goes into the draws list, so the line appears in the run's story.
            if (! numbers.isEmpty())
                context.report.draws.add (track.name + ": the fill mark keeps the condition slot on step "
                                          + numbers.joinIntoString (", ") + " (the rule's cnd is dropped there)");
        }
    }

    // Records the reason and returns false, so that a check in generate can fail in one statement.
    // Values already written to the report, such as the bar shape, stay there.
    bool failRhythmRun (Report& report, const juce::String& error)
    {
        report.error = error;
        return false;
    }
}

juce::StringArray rhythmRuleKinds()
{
    return { "positions", "pattern", "choice", "field", "pipeline", "form",
             "gate", "constraint", "bias", "ops", "contour", "nudge" };
}

void RoleTrack::clearSteps()
{
    // Starts from a new track and carries over only the role's own settings, so hits, cycle and
    // the active flag fall back to their defaults. A new field that describes the role must be
    // added to this list, or a repair will lose it; a new per-step field resets by itself.
    RoleTrack cleared;
    cleared.name = name;
    cleared.instruments = instruments;
    cleared.skeleton = skeleton;
    cleared.excluded = excluded;
    cleared.swing = swing;
    cleared.timingMean = timingMean;
    cleared.timingSigma = timingSigma;
    cleared.timingGroup = timingGroup;
    *this = std::move (cleared);
}

// The rules and roles are cloned because juce::var shares its objects, and a change to a plain
// copy would reach the loaded style. The lambdas capture this, which ties them to this one object,
// and they read the params when called, so they see the bar length that generate sets afterwards.
Context::Context (const juce::var& styleToRead, const Params& paramsToUse, std::vector<RoleTrack>& tracksToFill, Report& reportToFill)
    : style (styleToRead),
      rules (selkor::getJsonPropertyByName (styleToRead, "rules").clone()),
      roles (selkor::getJsonPropertyByName (styleToRead, "roles").clone()),
      params (paramsToUse),
      report (reportToFill),
      tracks (tracksToFill),
      macroLookup ([this] (const juce::String& macroId) { return macroValue (macroId); }),
      documentReader ([this] (const juce::var& condition) { return evalCondition (condition); },
                      [this] (int a, int b, int c) { return selkor::seededUnitNoise (params.seed, a, b, c); })
{
}

RoleTrack* Context::findTrack (const juce::String& roleName)
{
    // Casting away const is valid because this overload is only called on a non-const Context, and
    // it keeps the lookup rules in one place.
    return const_cast<RoleTrack*> (static_cast<const Context&> (*this).findTrack (roleName));
}

const RoleTrack* Context::findTrack (const juce::String& roleName) const
{
    const auto found = roleIndex.find (roleName);

    if (found == roleIndex.end() || found->second < 0 || found->second >= (int) tracks.size())
        return nullptr;

    const auto& track = tracks[(size_t) found->second];
    return track.excluded ? nullptr : &track;
}

void runPipelineStages (Context& context)
{
    // The array belongs to the style, which no step changes; a local reference keeps it alive
    // whatever a stage does to the context.
    const auto stages = context.stages;

    // The place in the list is the index that salts a stage's draws, so moving a stage changes
    // what it draws as well as when it runs.
    if (const auto* list = stages.getArray())
        for (int i = 0; i < list->size(); ++i)
            runStage (context, list->getReference (i), i);
}

bool generate (const juce::var& style, const Params& params, std::vector<RoleTrack>& tracks, Report& report)
{
    // Both outputs are reset before the first check. The later failure also requires an empty
    // list, so a false return leaves no tracks behind.
    tracks.clear();
    report = Report();

    if (style.getDynamicObject() == nullptr)
        return failRhythmRun (report, "not a style document");

    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* pipelineId = entry != nullptr ? selkor::findJsonProperty (*entry, "rhythm") : nullptr;
    const auto* rules = selkor::findJsonProperty (style, "rules");
    const auto* roles = selkor::findJsonProperty (style, "roles");

    const auto isObject = [] (const juce::var* value) { return value != nullptr && value->getDynamicObject() != nullptr; };

    // The entry gives only the id of a rule; the pipeline itself is looked up among the style's
    // rules below.
    if (pipelineId == nullptr || ! isObject (rules) || ! isObject (roles))
        return failRhythmRun (report, "the style has no rhythm pipeline (entry.rhythm)");

    const auto id = pipelineId->toString();
    const auto* pipeline = selkor::findJsonProperty (*rules, id);
    const auto* stages = pipeline != nullptr ? selkor::findJsonProperty (*pipeline, "stages") : nullptr;

    if (stages == nullptr || ! stages->isArray())
        return failRhythmRun (report, "rhythm pipeline '" + id + "' has no stages");

    const auto meter = readStyleMeter (style);
    const auto steps = juce::jlimit (1, RoleTrack::maximumSteps, params.steps);
    // The bar is never longer than the pattern. With 4 beats of 4 steps, 64 steps give 4 bars of
    // 16, 8 steps give one bar of 8, and 40 steps give 2 whole bars while the shape keeps all 40
    // steps.
    const auto barSteps = juce::jmin (meter.beatsPerBar * meter.grid, steps);
    const BarShape shape { barSteps, juce::jmax (1, steps / juce::jmax (1, barSteps)), steps };
    report.barSteps = shape.barSteps;
    report.bars = shape.bars;

    Context context (style, params, tracks, report);
    // From here on barSteps() means one bar, so this must be set before any step that places hits.
    context.params.steps = barSteps;
    context.beatsPerBar = meter.beatsPerBar;
    context.stages = *stages;

    // Biases and feel change the role copies, and buildRoleTracks reads presence, swing and timing
    // from those copies once. Run later, they would not reach the tracks.
    applyBiases (context);
    applyGrooveFeel (context.rules, context.roles, selkor::seededUnitNoise (params.seed, 4700, 0, 0), &report.draws);

    buildRoleTracks (context);

    if (tracks.empty())
        return failRhythmRun (report, "no rhythm roles present");

    applyEnablers (context);
    // The stages draw the bar and the repairs may redraw parts of it. Doubling follows, so it
    // copies the final source hits. Constraints come after the grid feel because that step can add
    // swing and odd loops, which the constraints may have to straighten again.
    runPipelineStages (context);
    runRepairRounds (context);
    applyRoleDoubles (context);
    applyGridFeel (context, barSteps);
    context.applyConstraints();

    // A pattern of one bar has no copies to vary. Otherwise tiling goes first, since the phrase
    // operations edit the copied bars and the fills then work on the result.
    if (steps > barSteps)
    {
        copyFirstBar (tracks, shape);
        context.applyPhraseBudget (shape);
        context.applyFills (shape);
    }

    applyPhraseEdits (context, shape);
    applySectionEntry (context, shape);
    applyAccentMacro (context, shape);
    // Clears the timing arrays before writing them, so it has to follow the steps that add hits
    // and precede the nudges, whose offsets are added on top.
    applyLooseness (context, shape);

    for (size_t k = 0; k < context.nudgeRules.size(); ++k)
    {
        // Holds its own copy of the entry, so the rule stays valid whatever the call does to the
        // context. Each nudge gets a salt of its own, from 4660 upwards.
        const auto nudge = context.nudgeRules[k];
        applyNudge (context, nudge, shape, 4660 + (int) k);
    }

    // Runs last so that it sees the final fill marks and conditions, over the whole pattern and
    // not just the first bar.
    noteFillMarkedConditions (context, steps);
    return true;
}
}
