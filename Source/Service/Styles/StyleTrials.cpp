/*
 * Runs a style's generator many times over consecutive seeds and reports, as a JSON object,
 * statistics of what came out. runStyleTrials clamps the arguments, settles the knobs and passes
 * one StyleTrialRun to the rhythm, melodic or chord loop. Each loop builds fresh parameters from
 * the snapshot for every trial, lays the section and the knobs over them, generates, and adds the
 * measures to the run. A trial that yields nothing is only counted as failed. The summary is
 * written last, from the totals in the run, and only when no error was set.
 */
#include "Service/Styles/StyleTrials.h"

#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Generation/GenerationReports.h"
#include "SelkorEngine.h"
#include "Service/Chords/ChordSectionKnobs.h"
#include "Service/Chords/ChordStyleConversion.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/TrialStatistic.h"
#include "Utility/IntegerArithmetic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
    // Larger requests are clamped to this, not refused.
    constexpr int styleTrialMostTrials = 512;
    // Bounds the size of the report; trials past it are still measured.
    constexpr int styleTrialMostRenders = 16;

    /** A timing mean or spread below this many milliseconds is too small to call a feel. */
    constexpr double styleTrialFeelMs = 0.5;

    /** The chord knobs a knob map may set, and where the generator's record keeps them. */
    struct StyleTrialChordKnob
    {
        // The key looked up in the knob map, where values run from 0 to 100.
        const char* name;
        // A pointer to member, so that one loop can read or set every knob. The field holds the
        // knob as a fraction: 35 in the map is 0.35 here.
        double selkor::ChordGenParams::* field;
    };

    // Read both when the trials set the knobs and when the summary lists them, so an entry added
    // here reaches both. A chord knob that is not in this table cannot be set through the knob
    // map.
    constexpr StyleTrialChordKnob styleTrialChordKnobs[] {
        { "flow", &selkor::ChordGenParams::flow },
        { "surprise", &selkor::ChordGenParams::surprise },
        { "richness", &selkor::ChordGenParams::richness },
        { "sparseness", &selkor::ChordGenParams::sparseness },
        { "suspension", &selkor::ChordGenParams::suspension },
        { "smoothness", &selkor::ChordGenParams::smoothness },
        { "natural", &selkor::ChordGenParams::natural },
    };

    int styleTrialKnobValue (int value) noexcept { return juce::jlimit (0, 100, value); }

    /** Statistics by group and measure name, both in the order first seen, so that a report's
        roles read in the style's order. */
    class StyleTrialMeasures
    {
    public:
        // Finds or creates the group, then the measure within it, so callers need not declare
        // either beforehand.
        void add (const juce::String& group, const juce::String& measure, double x)
        {
            statisticOf (measuresOf (group), measure).add (x);
        }

        // DynamicObject keeps its properties in the order they are set, which carries the
        // first-seen order into the report.
        juce::var toVar() const
        {
            auto* object = new juce::DynamicObject();

            for (const auto& [group, measures] : groups)
            {
                auto* inner = new juce::DynamicObject();

                for (const auto& [measure, statistic] : measures)
                    inner->setProperty (measure, statistic.toVar());

                object->setProperty (group, juce::var (inner));
            }

            return juce::var (object);
        }

    private:
        using Measures = std::vector<std::pair<juce::String, TrialStatistic>>;

        // The reference holds only until another group is appended, since the vector may then move
        // its entries. add uses it at once and keeps nothing.
        Measures& measuresOf (const juce::String& group)
        {
            for (auto& entry : groups)
                if (entry.first == group)
                    return entry.second;

            return groups.emplace_back (group, Measures()).second;
        }

        // As with groups, the reference must not be kept over a later append to the same measures.
        static TrialStatistic& statisticOf (Measures& measures, const juce::String& measure)
        {
            for (auto& entry : measures)
                if (entry.first == measure)
                    return entry.second;

            return measures.emplace_back (measure, TrialStatistic()).second;
        }

        // A vector searched from the front, where a map would sort the names and lose the order.
        std::vector<std::pair<juce::String, Measures>> groups;
    };

    /** What every trial of one run adds to. */
    struct StyleTrialRun
    {
        // runStyleTrials fills this and the next three members by position, so their order must
        // match that initialiser. The object belongs to the caller's result, which has to outlive
        // the run.
        juce::DynamicObject& result;
        const Service::StyleLoader& styles;
        const GenerationSnapshot& snapshot;
        juce::String sequencer;
        int trials = 1;
        int steps = 16;
        std::int64_t seedBase = 1;
        bool includeRenders = false;
        // Overrides and style macros already merged and clamped to 0 to 100.
        std::map<juce::String, int> knobs;

        int failed = 0;
        // Takes one value per successful rhythm or melodic trial. Chord trials add none, and the
        // summary then leaves it out.
        TrialStatistic repairs;
        juce::Array<juce::var> renders;
        StyleTrialMeasures measures;
        selkor::DrawTally draws;
        selkor::GateTally gates;
        // The last section a trial reported, empty when none did.
        juce::String sectionSeen;

        // Consecutive seeds: a base of 100 and five trials use 100 to 104. One trial with a base
        // of 103 therefore draws with the same seed as the fourth of them. The sum is unsigned, so
        // it wraps at the top instead of overflowing.
        std::uint64_t seedOf (int trial) const noexcept { return (std::uint64_t) seedBase + (std::uint64_t) trial; }
        // The loops ask this only after a trial has succeeded, so the renders are those of the
        // first successful trials and failed ones take up no place.
        bool wantsRender() const noexcept { return includeRenders && renders.size() < styleTrialMostRenders; }

        // An empty name leaves the earlier one standing, so a trial without a section does not
        // erase it.
        void noteSection (const juce::String& section)
        {
            if (section.isNotEmpty())
                sectionSeen = section;
        }

        // Shared by the rhythm and melodic loops, and called only for a trial that generated
        // something, so repairs, draws and gates leave failed trials out.
        void addGrammarReport (const juce::String& section, int repairCount, const juce::StringArray& drawLines,
                               const std::vector<Service::GateCheck>& gateChecks)
        {
            noteSection (section);
            repairs.add (repairCount);
            selkor::tallyDraws (draws, drawLines);
            selkor::tallyGateChecks (gates, gateChecks);
        }

        // Does not stop the run by itself: callers return right after it, and the error property
        // then keeps runStyleTrials from writing the summary.
        void fail (const juce::String& message) { result.setProperty ("error", message); }
    };

    /** "home" plays the form's home state, an empty argument keeps the snapshot's section. */
    void applyStyleTrialSection (juce::String& paramsSection, const juce::String& section)
    {
        if (section == "home")
            paramsSection = {};
        else if (section.isNotEmpty())
            paramsSection = section;
    }

    // Must run after the parameters are built, so that the map wins. Names the map lacks keep the
    // value the builder gave them.
    void applyStyleTrialKnobs (std::map<juce::String, int>& paramsKnobs, const std::map<juce::String, int>& knobs)
    {
        for (const auto& [name, value] : knobs)
            paramsKnobs[name] = styleTrialKnobValue (value);
    }

    // The named style, else the snapshot's for the sequencer. The chord sequencer gets an empty id
    // here, so a chord run with neither a named style nor a document takes no macros from a style.
    juce::String styleTrialOwnStyleId (const juce::String& sequencer, const juce::String& styleId,
                                       const GenerationSnapshot& snapshot)
    {
        if (styleId.isNotEmpty())
            return styleId;

        if (sequencer == "rhythm")
            return snapshot.rhythmStyleId;

        if (sequencer == "melodic")
            return snapshot.melodicStyleId;

        return {};
    }

    // A given document wins over the id, which then serves only as a label. With neither, the
    // result is void, and the rhythm and melodic runs turn that into an error.
    juce::var styleTrialDocument (const Service::StyleLoader& styles, const juce::var& styleDocument,
                                  const juce::String& id)
    {
        if (styleDocument.isObject())
            return styleDocument;

        return id.isNotEmpty() ? styles.resolvedDocument (id) : juce::var();
    }

    /** The overrides, then the style's own "macros" of the sequencer that no override names:
        whole and fractional numbers only (a 64-bit integer is no macro value), rounded with
        halves to even. */
    std::map<juce::String, int> styleTrialKnobMap (const StyleTrialRun& run, const juce::String& styleId,
                                                   const juce::var& styleDocument,
                                                   const std::map<juce::String, int>& overrides, bool useStyleKnobs)
    {
        std::map<juce::String, int> knobs;

        for (const auto& [name, value] : overrides)
            knobs[name] = styleTrialKnobValue (value);

        if (! useStyleKnobs)
            return knobs;

        const auto id = styleTrialOwnStyleId (run.sequencer, styleId, run.snapshot);
        const auto document = styleTrialDocument (run.styles, styleDocument, id);
        // The test on the sequencer keeps an empty name from becoming an Identifier, which JUCE
        // does not allow. A document without macros gives void, and the loop below is then
        // skipped.
        const auto macros = run.sequencer.isNotEmpty() ? document["macros"][juce::Identifier (run.sequencer)] : juce::var();

        if (auto* object = macros.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
            {
                const auto name = property.name.toString();

                // An override hides the style's value even when the two differ widely: an override
                // of 40 stays 40 against a macro of 90. Without one, 62.5 becomes 62 and 120
                // becomes 100.
                if ((property.value.isInt() || property.value.isDouble()) && overrides.count (name) == 0)
                    knobs[name] = styleTrialKnobValue (Utility::nearestInt ((double) property.value));
            }
        }

        return knobs;
    }

    //==============================================================================
    /** The role's length in this run: its own cycle, never longer than the pattern. */
    int styleTrialRoleLength (const Service::RhythmGrammar::RoleTrack& track, int steps)
    {
        // A row of 12 in a run of 16 steps gives 12; a row of 32 gives 16.
        return std::min (selkor::rowLength (track, steps), steps);
    }

    /** The role names that a "section ...: out a, b" or "...: not yet in a, b" draw line left out. */
    void collectSilencedRoles (const juce::StringArray& drawLines, std::set<juce::String>& silenced)
    {
        for (const auto& line : drawLines)
        {
            if (! line.startsWith ("section "))
                continue;

            juce::String names;

            if (line.contains (": out "))
                names = line.fromFirstOccurrenceOf (": out ", false, false);
            else if (line.contains (": not yet in "))
                names = line.fromFirstOccurrenceOf (": not yet in ", false, false);
            else
                continue;

            for (const auto& name : juce::StringArray::fromTokens (names, ",", {}))
                if (name.trim().isNotEmpty())
                    silenced.insert (name.trim());
        }
    }

    // Adds one trial's figures per role. A cycle shorter than the pattern is counted once, not
    // repeated to fill the steps.
    void measureRhythmRoles (StyleTrialRun& run, const std::vector<Service::RhythmGrammar::RoleTrack>& tracks, int steps)
    {
        auto allOnsets = 0;

        for (const auto& track : tracks)
        {
            const auto present = track.active && ! track.excluded;
            // Recorded before the skip below, so it has a value for each trial that lists the
            // role, while the other measures cover only the trials in which it plays. If a role is
            // listed in ten trials and plays in four, present gets ten values and onsets four.
            run.measures.add (track.name, "present", present ? 1.0 : 0.0);

            if (! present)
                continue;

            const auto length = styleTrialRoleLength (track, steps);
            int hits = 0, offBeat = 0, accents = 0, ghosts = 0;
            TrialStatistic timing;

            for (int n = 0; n < length; ++n)
            {
                const auto i = (size_t) n;

                if (! track.hit[i])
                    continue;

                ++hits;
                // Steps 0, 4, 8 and 12 count as on the beat. Hits on 0, 3, 6, 10 and 12 make three
                // of five off it, a syncopation of 0.6.
                offBeat += n % 4 != 0 ? 1 : 0;
                accents += track.accent[i] ? 1 : 0;
                // A hit that is not certain to sound counts as a ghost, whether or not it is
                // accented.
                ghosts += track.probability[i] < 100 ? 1 : 0;
                timing.add (track.timingDrawnMs[i]);
            }

            const auto microMean = hits > 0 ? timing.sum / hits : 0.0;
            // Mean of the squares less the square of the mean, under a root: timings of 2 and 6 ms
            // give a mean of 4 and 20 - 16 = 4, so a spread of 2. Rounding can bring the
            // difference just below zero, and the max keeps the root from turning that into NaN.
            const auto microSpread = hits > 0 ? std::sqrt (std::max (0.0, timing.sumOfSquares / hits - microMean * microMean))
                                              : 0.0;

            run.measures.add (track.name, "onsets", hits);
            // Relative to the role's own cycle: 3 hits in a cycle of 12 are 0.25, whatever the
            // pattern's length.
            run.measures.add (track.name, "density", length > 0 ? (double) hits / length : 0.0);
            run.measures.add (track.name, "syncopation", hits > 0 ? (double) offBeat / hits : 0.0);
            run.measures.add (track.name, "accents", accents);
            run.measures.add (track.name, "ghosts", ghosts);
            run.measures.add (track.name, "microMean", microMean);
            run.measures.add (track.name, "microSpread", microSpread);
            run.measures.add (track.name, "swing", track.swing);
            allOnsets += hits;
        }

        // Added even when no role plays, so that silent trials count as 0.
        run.measures.add ("(all)", "onsets", allOnsets);
    }

    /** Each playing role as "X" (accent), "x" (hit) and "-" over its length, and its feel when
        the hits lean by half a millisecond or more. */
    juce::var renderRhythmTrial (std::uint64_t seed, const std::vector<Service::RhythmGrammar::RoleTrack>& tracks, int steps)
    {
        auto* render = new juce::DynamicObject();
        // A var has no unsigned 64-bit type, so the seed is stored as a signed one.
        render->setProperty ("seed", (juce::int64) seed);

        for (const auto& track : tracks)
        {
            if (! track.active || track.excluded)
                continue;

            const auto length = styleTrialRoleLength (track, steps);
            juce::String pattern;
            double timingSum = 0.0;
            int hits = 0;

            for (int n = 0; n < length; ++n)
            {
                const auto i = (size_t) n;
                pattern << (! track.hit[i] ? "-" : track.accent[i] ? "X" : "x");

                if (track.hit[i])
                {
                    ++hits;
                    timingSum += track.timingDrawnMs[i];
                }
            }

            render->setProperty (track.name, pattern);

            // The mean is signed, so hits that lean early and late cancel out: -3 and 3 ms give no
            // feel, while -1 and -2 ms give "-1.5 ms".
            if (hits > 0 && std::abs (timingSum / hits) >= styleTrialFeelMs)
                render->setProperty (track.name + ".feel", juce::String (timingSum / hits, 1) + " ms");
        }

        return juce::var (render);
    }

    // Draws, measures and renders the rhythm trials. It also writes the section itself, since here
    // it comes with a note on how to read the roles.
    void runRhythmTrials (StyleTrialRun& run, const juce::String& styleId, const juce::var& styleDocument,
                          const juce::String& section)
    {
        const auto id = styleId.isNotEmpty() ? styleId : run.snapshot.rhythmStyleId;
        const auto document = styleTrialDocument (run.styles, styleDocument, id);

        // Checked once before the loop, since the same document serves every trial.
        if (! document.isObject())
            return run.fail ("unknown style '" + id + "'");

        run.result.setProperty ("style", id);
        run.result.setProperty ("flavour", run.styles.defaultFlavour (id));

        std::map<juce::String, int> silencedTrials;

        for (int t = 0; t < run.trials; ++t)
        {
            // Made anew in each pass, so a section or knob laid over one trial cannot leak into
            // the next.
            Service::RhythmGrammar::Params params;
            buildRhythmGrammarParams (params, &run.styles, run.snapshot, id, run.steps, run.seedOf (t));
            applyStyleTrialSection (params.section, section);
            applyStyleTrialKnobs (params.macros, run.knobs);

            std::vector<Service::RhythmGrammar::RoleTrack> tracks;
            Service::RhythmGrammar::Report report;

            // An empty track list counts as a failure even when the generator reports success, as
            // there would be nothing to measure.
            if (! Service::RhythmGrammar::generate (document, params, tracks, report) || tracks.empty())
            {
                ++run.failed;
                continue;
            }

            run.addGrammarReport (report.section, report.repairs, report.draws, report.gates);

            std::set<juce::String> silenced;
            collectSilencedRoles (report.draws, silenced);

            // Counts trials, not lines: a role left out in 3 of 20 trials ends up as 3.
            for (const auto& role : silenced)
                ++silencedTrials[role];

            if (run.wantsRender())
                run.renders.add (renderRhythmTrial (run.seedOf (t), tracks, params.steps));

            // Takes the step count from the parameters the generator ran with, as the render does,
            // so that both look at the same stretch of each track.
            measureRhythmRoles (run, tracks, params.steps);
        }

        // Left out altogether when no section silenced a role, so its absence means zero for all
        // of them.
        if (! silencedTrials.empty())
        {
            auto* rolesSilent = new juce::DynamicObject();

            for (const auto& [role, count] : silencedTrials)
                rolesSilent->setProperty (role, count);

            run.result.setProperty ("rolesSilent", juce::var (rolesSilent));
        }

        if (run.sectionSeen.isNotEmpty())
        {
            run.result.setProperty ("section", run.sectionSeen);
            run.result.setProperty ("note", "section " + run.sectionSeen
                                                + " arranges the roles: present < 1 on a role means the section "
                                                  "silenced it or enters it after this phrase (generate {section} "
                                                  "picks another; the gates run on the drawn bar, before the section "
                                                  "layer)");
        }
    }

    //==============================================================================
    /** "-" silent, "=" held, else the note name (middle C is C3) with "!" for an accent and
        "~" for a slide. */
    juce::String melodicTrialStepText (const Service::MelodicGrammar::NoteStep& step)
    {
        // Tested first, so a step that is off shows as silent even if its tie flag is set.
        if (! step.on)
            return "-";

        if (step.tie)
            return "=";

        // Pitch 60 reads "C3", and 61 with both an accent and a slide reads "C#3!~".
        return juce::MidiMessage::getMidiNoteName (step.pitch, true, true, 3) + (step.accent ? "!" : "")
               + (step.slide ? "~" : "");
    }

    juce::var renderMelodicTrial (std::uint64_t seed, const Service::MelodicGrammar::Out& out,
                                  const Service::MelodicGrammar::Report& report)
    {
        juce::StringArray texts;

        for (const auto& step : out.line)
            texts.add (melodicTrialStepText (step));

        auto* render = new juce::DynamicObject();
        render->setProperty ("seed", (juce::int64) seed);
        render->setProperty ("a", texts.joinIntoString (" "));

        // Either figure is enough. A mean of 0.1 with a spread of 2.0 is still shown, as the notes
        // then move around the grid without leaning one way.
        if (std::abs (report.microMean) >= styleTrialFeelMs || report.microSpread >= styleTrialFeelMs)
            render->setProperty ("feel", juce::String (report.microMean, 1) + " ms, spread "
                                             + juce::String (report.microSpread, 1));

        return juce::var (render);
    }

    // Counts attacks from the line itself and takes the timing, coincidence and third share as the
    // generator reported them.
    void measureMelodicLine (StyleTrialRun& run, const juce::String& role, const Service::MelodicGrammar::Out& out,
                             const Service::MelodicGrammar::Report& report)
    {
        int attacks = 0, slides = 0, accents = 0, approachNotes = 0, accentsOnBeat = 0;
        // Start outside the MIDI range of 0 to 127 and the wrong way round, so the first pitched
        // attack sets both. If there is none, highest stays below lowest and the range is reported
        // as 0.
        int lowest = 128, highest = -1;

        for (size_t n = 0; n < out.line.size(); ++n)
        {
            const auto& step = out.line[n];

            if (! step.isAttack())
                continue;

            ++attacks;
            slides += step.slide ? 1 : 0;
            accents += step.accent ? 1 : 0;
            approachNotes += step.chromatic ? 1 : 0;
            // As for rhythm, every fourth step is a beat. The count becomes a share of the accents
            // below, 0 when there are none.
            accentsOnBeat += step.accent && n % 4 == 0 ? 1 : 0;

            // An attack without a pitch still counts above but must not widen the range. Pitches
            // 36, 43 and 48 give 12.
            if (step.isPitchedAttack())
            {
                lowest = std::min (lowest, step.pitch);
                highest = std::max (highest, step.pitch);
            }
        }

        const auto stepCount = (int) out.line.size();
        run.measures.add (role, "attacks", attacks);
        run.measures.add (role, "density", stepCount > 0 ? (double) attacks / stepCount : 0.0);
        run.measures.add (role, "slides", slides);
        run.measures.add (role, "accents", accents);
        run.measures.add (role, "approachNotes", approachNotes);
        run.measures.add (role, "accentOnBeat", accents > 0 ? (double) accentsOnBeat / accents : 0.0);
        run.measures.add (role, "range", highest >= lowest ? highest - lowest : 0);
        run.measures.add (role, "articulated", report.articulated);
        run.measures.add (role, "microMean", report.microMean);
        run.measures.add (role, "microSpread", report.microSpread);
        run.measures.add (role, "coincidence", report.coincidence);
        run.measures.add (role, "thirdShare", report.thirdShare);
    }

    // Follows the rhythm loop, but needs a document with a melodic role and feeds the generator
    // harmony and drums as well.
    void runMelodicTrials (StyleTrialRun& run, const juce::String& styleId, const juce::var& styleDocument,
                           const juce::String& section)
    {
        const auto id = styleId.isNotEmpty() ? styleId : run.snapshot.melodicStyleId;
        const auto document = styleTrialDocument (run.styles, styleDocument, id);

        if (! document.isObject() || Service::MelodicGrammar::primaryRole (document).isEmpty())
            return run.fail ("style '" + id + "' has no bass or lead pipeline");

        run.result.setProperty ("style", id);

        for (int t = 0; t < run.trials; ++t)
        {
            Service::MelodicGrammar::Params params;
            Service::MelodicGrammar::Harmony harmony;
            Service::MelodicGrammar::Drums drums;
            // Fills all three inputs from the snapshot, so it has to come before the section and
            // the knobs. Those two change only params; harmony and drums stay as built here.
            buildMelodicGrammarInputs (&run.styles, run.snapshot, document, id, run.steps, run.seedOf (t), params,
                                       harmony, drums);
            applyStyleTrialSection (params.section, section);
            applyStyleTrialKnobs (params.macros, run.knobs);

            Service::MelodicGrammar::Out out;
            Service::MelodicGrammar::Report report;

            if (! Service::MelodicGrammar::generate (document, params, harmony, drums, out, report) || out.line.empty())
            {
                ++run.failed;
                continue;
            }

            run.addGrammarReport (report.section, report.repairs, report.draws, report.gates);

            if (run.wantsRender())
                run.renders.add (renderMelodicTrial (run.seedOf (t), out, report));

            // Groups by the role the generator reported and falls back to the requested one, so
            // the measures never land under an empty name.
            measureMelodicLine (run, report.role.isNotEmpty() ? report.role : params.role, out, report);
        }
    }

    //==============================================================================
    /** A chord and the slots it holds on for. */
    struct ChordTrialBlock
    {
        int start = 0, length = 1;
    };

    // Groups the first count slots into chords; slots must hold at least that many. Hold flags of
    // no, yes, yes, no give a block at 0 of length 3 and one at 3 of length 1.
    std::vector<ChordTrialBlock> chordTrialBlocks (const std::vector<selkor::GeneratedChord>& slots, int count)
    {
        std::vector<ChordTrialBlock> blocks;

        for (int i = 0; i < count; ++i)
        {
            // Slot 0 opens a block even when it is marked as held, so the back() below never meets
            // an empty list.
            if (i == 0 || ! slots[(size_t) i].hold)
                blocks.push_back ({ i, 1 });
            else
                ++blocks.back().length;
        }

        return blocks;
    }

    /** The root as the part stores it: the generator's root moved by the voicing's octave. */
    int chordTrialRoot (const selkor::GeneratedChord& slot) noexcept { return slot.root + 12 * slot.octave; }

    // A plain remainder would be negative for a root below zero: -1 has to give 11, not -1. Root
    // 62 with octave -1 is 50, which gives 2.
    int chordTrialPitchClass (const selkor::GeneratedChord& slot) noexcept
    {
        return Utility::floorMod (chordTrialRoot (slot), 12);
    }

    // Adds one progression's figures. There must be at least one block, because the averages
    // divide by their number; the caller skips empty progressions.
    void measureChordBlocks (StyleTrialRun& run, const std::vector<selkor::GeneratedChord>& slots,
                             const std::vector<ChordTrialBlock>& blocks, std::map<int, int>& degrees)
    {
        int changes = 0, outside = 0, colour = 0;
        double inversions = 0.0, roots = 0.0, leaps = 0.0;

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto& slot = slots[(size_t) blocks[b].start];

            if (b > 0)
            {
                const auto& previous = slots[(size_t) blocks[b - 1].start];
                // Compares pitch classes, so the same root an octave away is no change, though it
                // adds 12 to the leaps below. A new chord quality on the same root is no change
                // either.
                changes += chordTrialPitchClass (slot) != chordTrialPitchClass (previous) ? 1 : 0;
                leaps += std::abs (chordTrialRoot (slot) - chordTrialRoot (previous));
            }

            outside += slot.degree < 0 ? 1 : 0;
            colour += slot.shape.count > 2 ? 1 : 0;
            inversions += slot.inversion;
            roots += chordTrialRoot (slot);

            // Summed over all trials of the run, unlike the measures. A negative degree is counted
            // as outside the key and gets no entry here.
            if (slot.degree >= 0)
                ++degrees[slot.degree];
        }

        const auto count = (double) blocks.size();
        run.measures.add ("progression", "blocks", count);
        run.measures.add ("progression", "changes", changes);
        run.measures.add ("progression", "outsideKey", outside);
        run.measures.add ("progression", "colourTones", colour);
        run.measures.add ("progression", "colourPerBlock", colour / count);
        run.measures.add ("progression", "changesPerBlock", changes / count);
        run.measures.add ("progression", "inversion", inversions / count);
        run.measures.add ("progression", "rootMidi", roots / count);
        // There is one leap fewer than there are blocks: roots 60, 65 and 67 leap 5 and 2, giving
        // 3.5. A single block would divide by zero and reports 0 instead.
        run.measures.add ("progression", "rootLeap", blocks.size() >= 2 ? leaps / (count - 1.0) : 0.0);
    }

    /** "<first slot>:<chord>", with "x<slots>" for a chord held over two slots or more. */
    juce::var renderChordTrial (std::uint64_t seed, const std::vector<selkor::GeneratedChord>& slots,
                                const std::vector<ChordTrialBlock>& blocks)
    {
        juce::StringArray tokens;

        for (const auto& block : blocks)
        {
            const auto& slot = slots[(size_t) block.start];
            // A block that starts at slot 4 and lasts three slots reads "4:", the chord symbol,
            // then "x3".
            auto token = juce::String (block.start) + ":" + chordSymbolText (chordTrialPitchClass (slot), slot.shape);

            if (block.length >= 2)
                token << "x" << block.length;

            tokens.add (token);
        }

        auto* render = new juce::DynamicObject();
        render->setProperty ("seed", (juce::int64) seed);
        render->setProperty ("progression", tokens.joinIntoString (" "));
        return juce::var (render);
    }

    // Runs the chord trials on the settings of a style row or of a given document. Settings are
    // read once, before the loop; what varies between trials is the seed and what follows from it.
    void runChordTrials (StyleTrialRun& run, const juce::String& styleId, const juce::var& styleDocument,
                         const juce::String& section)
    {
        // A named style that no row carries is an error, not a quiet run of the current row.
        const auto namedRow = styleId.isNotEmpty() ? run.styles.chordGenreIndex (styleId) : -1;
        const auto row = styleId.isNotEmpty() ? namedRow : run.snapshot.chordGenre;

        // Also catches a snapshot row outside the current list. A given document does not lift
        // this rule, as the row still supplies the style id for the report.
        if (row < 0 || row >= run.styles.chordGenreCount())
            return run.fail ("unknown chord style '" + styleId + "'");

        Service::ChordGenreSettings settings;
        std::string settingsName;
        const auto patched = styleDocument.isObject();

        // The document's settings stand in for the row's. One that does not parse ends the run
        // before any trial.
        if (patched)
        {
            if (const auto message = Service::parseChordStyleDocument (styleDocument, settings, settingsName);
                message.isNotEmpty())
                return run.fail ("the patched chord document does not parse: " + message);
        }
        else if (! run.styles.chordGenreSettings (row, settings, settingsName))
        {
            return run.fail ("unknown chord style row " + juce::String (row));
        }

        run.result.setProperty ("style", run.styles.chordGenreInfo (row).styleId);

        const auto trialSection = section == "home" ? juce::String()
                                                    : section.isNotEmpty() ? section : run.snapshot.chordSection;
        // The snapshot's scale holds only for the snapshot's own row. With row 3 and scale 5
        // there, naming row 3 keeps scale 5, while naming row 7 takes that style's own scale; so
        // does a snapshot scale of -1.
        const auto ownScale = (namedRow >= 0 && row != run.snapshot.chordGenre) || run.snapshot.chordScale == -1;

        // Allocated once at the largest length, which run.steps cannot exceed. It is reused by
        // each trial, so slots from count onwards may be left over from an earlier one and must
        // not be read.
        std::vector<selkor::GeneratedChord> slots ((size_t) Sequencer::maxSteps);
        std::map<int, int> degrees;

        for (int t = 0; t < run.trials; ++t)
        {
            // A copy, because the section and the knobs below change it and the snapshot must stay
            // as it is.
            auto params = run.snapshot.chordKnobs;
            Service::pointChordTablesAt (params, settings);

            // Section knobs are looked up by style row, so a run on a given document goes without
            // them and reports no section.
            if (! patched)
                run.noteSection (chordSectionKnobs (run.styles, row, trialSection, run.seedOf (t), params));

            params.scale = ownScale ? settings.scale : run.snapshot.chordScale;

            // Comes after the section so that the knob map has the last word; a knob it does not
            // name keeps its value. 35 in the map becomes 0.35.
            for (const auto& knob : styleTrialChordKnobs)
                if (const auto found = run.knobs.find (knob.name); found != run.knobs.end())
                    params.*knob.field = styleTrialKnobValue (found->second) / 100.0;

            params.length = run.steps;
            params.seed = run.seedOf (t);
            params.key = run.snapshot.chordKey;

            const auto count = selkor::generateChordProgression (params, selkor::scaleSnapTable, slots.data());

            // Zero chords would leave no blocks, and the averages in measureChordBlocks need at
            // least one.
            if (count <= 0)
            {
                ++run.failed;
                continue;
            }

            const auto blocks = chordTrialBlocks (slots, count);

            if (run.wantsRender())
                run.renders.add (renderChordTrial (run.seedOf (t), slots, blocks));

            measureChordBlocks (run, slots, blocks, degrees);
        }

        if (run.sectionSeen.isNotEmpty())
            run.result.setProperty ("section", run.sectionSeen);

        // Written even when every trial failed, as an empty object. The keys are the degree
        // numbers as text, in rising order from the map.
        auto* degreeCounts = new juce::DynamicObject();

        for (const auto& [degree, count] : degrees)
            degreeCounts->setProperty (juce::String (degree), count);

        run.result.setProperty ("degrees", juce::var (degreeCounts));
    }

    //==============================================================================
    /** The knobs that applied: the knob map's, else the snapshot's. */
    juce::var styleTrialKnobsInEffect (const StyleTrialRun& run)
    {
        auto* knobs = new juce::DynamicObject();

        if (run.sequencer == "chord")
        {
            for (const auto& knob : styleTrialChordKnobs)
            {
                const auto found = run.knobs.find (knob.name);
                // Both sources are given on the same 0 to 100 scale: a snapshot value of 0.35 is
                // listed as 35.
                knobs->setProperty (knob.name, found != run.knobs.end()
                                                   ? found->second
                                                   : Utility::nearestInt (run.snapshot.chordKnobs.*knob.field * 100.0));
            }

            // Comes straight from the snapshot, unscaled, since the knob map has no entry for it.
            knobs->setProperty ("register", (int) run.snapshot.chordKnobs.registerOffset);
            return juce::var (knobs);
        }

        const auto melodic = run.sequencer == "melodic";
        const auto& snapshotKnobs = melodic ? run.snapshot.melodicKnobs : run.snapshot.rhythmKnobs;

        // Only the names generationKnobNames returns are listed, so an override with some other
        // name does not show up. A knob found in neither map is left out instead of being shown as
        // 0.
        for (const auto* name : generationKnobNames (melodic))
        {
            if (const auto found = run.knobs.find (name); found != run.knobs.end())
                knobs->setProperty (name, found->second);
            else if (const auto own = snapshotKnobs.find (name); own != snapshotKnobs.end())
                knobs->setProperty (name, own->second);
        }

        return juce::var (knobs);
    }

    // Runs after the loop, when the totals are complete. Parts that gathered nothing are mostly
    // left out, so a missing key means there was no data.
    void writeStyleTrialSummary (StyleTrialRun& run, bool useStyleKnobs)
    {
        auto& result = run.result;
        result.setProperty ("failed", run.failed);
        result.setProperty ("knobs", styleTrialKnobsInEffect (run));
        result.setProperty ("knobSource", useStyleKnobs ? "style" : "live");

        if (run.repairs.count > 0)
            result.setProperty ("repairs", run.repairs.toVar());

        // Present whenever renders were asked for, so an empty list tells that no trial succeeded.
        if (run.includeRenders)
            result.setProperty ("renders", run.renders);

        // The sequencer is one of the three by now, as any other name has already ended in an
        // error.
        const auto groupKey = run.sequencer == "rhythm" ? "roles" : run.sequencer == "melodic" ? "line" : "progression";
        result.setProperty (groupKey, run.measures.toVar());

        // Only for melodic runs; the rhythm and chord loops have set their own section already.
        if (run.sequencer == "melodic" && run.sectionSeen.isNotEmpty())
            result.setProperty ("section", run.sectionSeen);

        if (! run.gates.checks.empty())
            result.setProperty ("gates", selkor::gateTallyToJson (run.gates));

        if (! run.draws.empty())
            result.setProperty ("draws", selkor::drawTallyToJson (run.draws));
    }
}

// Writes into the caller's result and returns that same reference. Problems with a style or
// sequencer are reported in the result's "error" property.
juce::var& runStyleTrials (juce::var& result, const Service::StyleLoader& styles, const GenerationSnapshot& snapshot,
                           const juce::String& sequencer, int trials, int steps, std::int64_t seedBase,
                           const juce::String& styleId, bool includeRenders, const juce::var& styleDocument,
                           const std::map<juce::String, int>& knobOverrides, bool useStyleKnobs,
                           const juce::String& section)
{
    // An object passed in is kept and added to, while anything else is replaced by a new one. It
    // must come first, because the run holds a reference to the object.
    if (result.getDynamicObject() == nullptr)
        result = juce::var (new juce::DynamicObject());

    StyleTrialRun run { *result.getDynamicObject(), styles, snapshot, sequencer };
    // Needs the sequencer, styles and snapshot already in the run, since it uses them to find the
    // style whose macros apply.
    run.knobs = styleTrialKnobMap (run, styleId, styleDocument, knobOverrides, useStyleKnobs);
    // 0 or less becomes 1 and 1000 becomes 512. The clamped number is the one reported.
    run.trials = juce::jlimit (1, styleTrialMostTrials, trials);
    run.steps = juce::jlimit (1, Sequencer::maxSteps, steps);
    // Anything below 1 asks for a fresh seed. The seed chosen is reported below as seedBase, so
    // that the run can be repeated.
    run.seedBase = seedBase >= 1 ? seedBase : (std::int64_t) SelkorEngine::freshSeed();
    run.includeRenders = includeRenders;

    run.result.setProperty ("sequencer", sequencer);
    run.result.setProperty ("trials", run.trials);
    run.result.setProperty ("steps", run.steps);
    run.result.setProperty ("seedBase", (juce::int64) run.seedBase);

    if (sequencer == "rhythm")
        runRhythmTrials (run, styleId, styleDocument, section);
    else if (sequencer == "melodic")
        runMelodicTrials (run, styleId, styleDocument, section);
    else if (sequencer == "chord")
        runChordTrials (run, styleId, styleDocument, section);
    else
        run.fail ("sequencer must be rhythm, melodic or chord");

    // After an error the result keeps the settings above and the message, without totals that
    // would look like a finished run.
    if (! run.result.hasProperty ("error"))
        writeStyleTrialSummary (run, useStyleKnobs);

    return result;
}
