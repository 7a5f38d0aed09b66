/*
 * Turns the record of a finished rhythm run into a paragraph of prose and a JSON object, which is
 * also available as text. The story draws on the run's report and lane lists, while the JSON adds
 * statistics measured on the tracks themselves, with each track joined to its placement by index.
 * Report and tracks are borrowed through pointers: a null report reads as a new one, and null
 * tracks give an empty role list.
 */
#include "Service/RhythmGrammar/RhythmGenerationReport.h"
#include "Engine/Core/EngineUtilities.h"
#include "Service/Generation/GenerationReportGates.h"
#include "Service/Generation/GenerationReports.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"

#include <cmath>

namespace
{
    juce::String rhythmStoryWords (const juce::String& text)
    {
        return selkor::humaniseIdentifier (text);
    }

    // The excluded flag needs its own test because doubling can still write hits on an excluded
    // track and so make it active.
    bool rhythmReportCounts (const Service::RhythmGrammar::RoleTrack& track)
    {
        return track.active && ! track.excluded;
    }
}

namespace selkor
{
    juce::String rhythmGrammarStory (const RhythmRunRecord& run, const Service::StyleLoader* library)
    {
        const Service::RhythmGrammar::Report empty;
        // Both arms are const lvalues, so this binds without copying the report. The local default
        // must therefore live as long as the reference.
        const auto& report = run.report != nullptr ? *run.report : empty;
        juce::String story;

        if (report.section.isNotEmpty())
            story << "Section " << Service::displayNameFromId (report.section) << ", ";

        story << report.bars << (report.bars == 1 ? " bar of " : " bars of ") << report.barSteps << " steps";

        if (run.flavour.isNotEmpty())
            story << ", flavour "
                  << (library != nullptr ? library->flavourName (run.styleId, run.flavour)
                                         : Service::displayNameFromId (run.flavour));

        story << ", seed " << juce::String ((juce::uint64) run.seed) << ".";

        // Each entry has the form role>instrument, and the replacement makes it read as role on
        // instrument.
        if (! run.placedLanes.isEmpty())
            story << " Lanes: " << rhythmStoryWords (run.placedLanes.joinIntoString (", ")).replace (">", " on ") << ".";

        if (! run.unplacedRoles.isEmpty())
            story << " No lane for " << rhythmStoryWords (run.unplacedRoles.joinIntoString (", ")) << ".";

        if (! report.draws.isEmpty())
        {
            juce::StringArray draws;

            for (const auto& draw : report.draws)
                draws.add (selkor::drawSentence (draw));

            // Each draw becomes a sentence of its own: the join closes all but the last, and the
            // final full stop closes that one.
            story << " " << draws.joinIntoString (". ") << ".";
        }

        if (report.repairs != 0)
            story << " Repairs: " << report.repairs << ".";

        if (! report.skipped.isEmpty())
            story << " Not carried: " << rhythmStoryWords (report.skipped.joinIntoString (", ")) << ".";

        return story;
    }

    juce::var rhythmRoleReport (const Service::RhythmGrammar::RoleTrack& track, const RhythmRolePlacement& placement,
                                int steps)
    {
        // The clamp keeps every index below inside the fixed per-step arrays. A negative count
        // becomes 0, which yields a report of zeros.
        steps = juce::jlimit (0, Service::RhythmGrammar::RoleTrack::maximumSteps, steps);
        // With 64 steps, a cycle of 14 measures 14 steps, a cycle of 0 measures 64, and a cycle of
        // 96 is cut to 64.
        const auto length = track.cycle >= 1 ? juce::jmin (track.cycle, steps) : steps;

        int onsets = 0, onBeat = 0, offBeat = 0, sixteenths = 0, accents = 0, ghosts = 0, ratchets = 0;
        double sum = 0.0, squares = 0.0;

        for (int n = 0; n < length; ++n)
        {
            const auto i = (size_t) n;

            if (! track.hit[i])
                continue;

            ++onsets;

            // Positions count from the loop's start in groups of four steps: 0, 4, 8 are on the
            // beat, 2, 6, 10 off it, and odd steps are sixteenths.
            switch (n % 4)
            {
                case 0:  ++onBeat; break;
                case 2:  ++offBeat; break;
                default: ++sixteenths; break;
            }

            accents += track.accent[i] ? 1 : 0;
            // A ghost here is a hit that may not sound, with a probability under 100; its velocity
            // plays no part.
            ghosts += track.probability[i] < 100 ? 1 : 0;
            ratchets += track.ratchet[i] ? 1 : 0;
            sum += track.timingDrawnMs[i];
            squares += track.timingDrawnMs[i] * track.timingDrawnMs[i];
        }

        const auto mean = onsets > 0 ? sum / onsets : 0.0;
        // Population standard deviation from the running sums. Offsets of 2, 4 and 6 ms give a
        // mean of 4 and a spread of sqrt (56 / 3 - 16), about 1.63. Rounding can push the
        // difference just below zero, where the root would be NaN, hence the floor.
        const auto spread = onsets > 0 ? std::sqrt (juce::jmax (0.0, squares / onsets - mean * mean)) : 0.0;

        auto* role = new juce::DynamicObject();
        role->setProperty ("role", track.name);
        role->setProperty ("lane", placement.placed ? placement.lane : juce::String());
        role->setProperty ("placed", placement.placed);
        role->setProperty ("skeleton", track.skeleton);
        role->setProperty ("steps", length);
        role->setProperty ("onsets", onsets);
        role->setProperty ("density", length >= 1 ? (double) onsets / length : 0.0);
        role->setProperty ("onBeat", onBeat);
        role->setProperty ("offBeat", offBeat);
        role->setProperty ("sixteenths", sixteenths);
        // The share of hits away from the beat: hits on steps 0, 3, 6 and 8 give (1 + 1) / 4 =
        // 0.5.
        role->setProperty ("syncopation", onsets > 0 ? (double) (offBeat + sixteenths) / onsets : 0.0);
        role->setProperty ("accents", accents);
        role->setProperty ("ghosts", ghosts);
        role->setProperty ("ratchets", ratchets);
        role->setProperty ("swing", track.swing);
        // This value and the next are the role's timing settings; the two after them are measured
        // from the offsets drawn for its hits.
        role->setProperty ("nudgeMs", track.timingMean);
        role->setProperty ("spreadMs", track.timingSigma);
        role->setProperty ("microMean", mean);
        role->setProperty ("microSpread", spread);

        if (track.timingGroup.isNotEmpty())
            role->setProperty ("timingGroup", track.timingGroup);

        return juce::var (role);
    }

    juce::var rhythmGrammarReport (const RhythmRunRecord& run)
    {
        const Service::RhythmGrammar::Report empty;
        const auto& report = run.report != nullptr ? *run.report : empty;

        juce::Array<juce::var> roles;
        int onsets = 0;

        if (run.tracks != nullptr)
        {
            for (size_t t = 0; t < run.tracks->size(); ++t)
            {
                const auto& track = (*run.tracks)[t];

                if (! rhythmReportCounts (track))
                    continue;

                // The index is the track's place in the full list, so skipped tracks do not shift
                // the pairing. A track beyond the end of the placements is reported as not placed.
                const auto placement = t < run.placements.size() ? run.placements[t] : RhythmRolePlacement();
                auto role = rhythmRoleReport (track, placement, run.steps);
                // The total adds up one loop of each role, so a role with a short cycle counts its
                // hits once, however often the loop repeats in the pattern.
                onsets += (int) role.getProperty ("onsets", 0);
                roles.add (role);
            }
        }

        auto* object = new juce::DynamicObject();
        object->setProperty ("sequencer", "rhythm");
        object->setProperty ("style", run.styleId);
        object->setProperty ("flavour", run.flavour);
        object->setProperty ("section", report.section);
        // juce::var holds signed 64-bit integers, so a seed of 2^63 or more shows as negative
        // here, while the story prints it unsigned.
        object->setProperty ("seed", (juce::int64) run.seed);
        object->setProperty ("steps", run.steps);
        object->setProperty ("bars", report.bars);
        object->setProperty ("barSteps", report.barSteps);
        object->setProperty ("repairs", report.repairs);
        object->setProperty ("gates", gateTracesToJson (report.gates));
        object->setProperty ("draws", textsToJson (report.draws));
        object->setProperty ("skipped", textsToJson (report.skipped));
        object->setProperty ("roles", roles);
        object->setProperty ("onsets", onsets);
        return juce::var (object);
    }

    juce::String rhythmGrammarReportText (const RhythmRunRecord& run)
    {
        return juce::JSON::toString (rhythmGrammarReport (run), true, 15);
    }
}
