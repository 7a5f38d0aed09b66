/*
 * Turns the record of one melodic run into two accounts, a readable paragraph and a JSON object.
 * Both read the same MelodicRunRecord and change nothing in it. The story skips the parts that
 * have nothing to say, while the JSON keeps its keys in a fixed order and leaves out only the
 * section and motif keys when they are empty. The text form is that object printed on one line,
 * and the timing conversion stands apart from both.
 */
#include "Service/MelodicGrammar/MelodicGenerationReport.h"
#include "Service/Generation/GenerationReportGates.h"
#include "Service/Generation/GenerationReports.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"
#include "Engine/Core/EngineUtilities.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
    juce::String melodicStoryNoteName (int note)
    {
        // Middle C (60) is "C3", as the note names everywhere else in the program.
        return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, note), true, true, 3);
    }
}

namespace selkor
{
    juce::String melodicGrammarStory (const MelodicRunRecord& run, const Service::StyleLoader* library)
    {
        const auto& report = run.report;
        juce::String story;

        // Any role other than "lead" is told as Bass.
        story << (run.role == "lead" ? "Lead, " : "Bass, ")
              << report.bars << (report.bars == 1 ? " bar of " : " bars of ") << report.barSteps << " steps";

        if (run.flavour.isNotEmpty())
            story << ", flavour "
                  << (library != nullptr ? library->flavourName (run.styleId, run.flavour)
                                         : Service::displayNameFromId (run.flavour));

        // The seed prints unsigned here, while the report stores it as a signed 64-bit number
        // because juce::var has no unsigned type; a seed with its top bit set therefore looks
        // negative in the JSON.
        story << ", seed " << juce::String ((juce::uint64) run.seed)
              << ", register " << melodicStoryNoteName (report.registerLo)
              << " to " << melodicStoryNoteName (report.registerHi) << ".";

        juce::StringArray draws;

        // Draws for which drawSentence gives no text are left out, so the join never puts an empty
        // sentence between two full stops.
        for (const auto& draw : report.draws)
            if (const auto sentence = drawSentence (draw); sentence.isNotEmpty())
                draws.add (sentence);

        if (! draws.isEmpty())
            story << " " << draws.joinIntoString (". ") << ".";

        if (report.repairs > 0)
            story << " Repairs: " << report.repairs << ".";

        if (! report.skipped.isEmpty())
            story << " Not carried: " << humaniseIdentifier (report.skipped.joinIntoString (", ")) << ".";

        return story;
    }

    juce::var melodicGrammarReport (const MelodicRunRecord& run)
    {
        const auto& report = run.report;

        // juce::DynamicObject keeps insertion order, which is the order readers see.
        auto* object = new juce::DynamicObject();
        object->setProperty ("sequencer", "melodic");
        object->setProperty ("style", run.styleId);
        object->setProperty ("role", run.role);
        object->setProperty ("flavour", run.flavour);
        object->setProperty ("seed", (juce::int64) run.seed);
        object->setProperty ("steps", run.steps);
        object->setProperty ("bars", report.bars);
        object->setProperty ("barSteps", report.barSteps);
        object->setProperty ("registerLo", report.registerLo);
        object->setProperty ("registerHi", report.registerHi);
        object->setProperty ("repairs", report.repairs);

        if (report.section.isNotEmpty())
            object->setProperty ("section", report.section);

        object->setProperty ("articulated", report.articulated);
        object->setProperty ("microMean", report.microMean);
        object->setProperty ("microSpread", report.microSpread);
        object->setProperty ("coincidence", report.coincidence);
        object->setProperty ("thirdShare", report.thirdShare);
        object->setProperty ("attacks", report.attacks);

        // Without a motif both keys are missing rather than zero, so a reader must test for them.
        if (report.motifBars > 0)
        {
            object->setProperty ("motifBars", report.motifBars);
            object->setProperty ("transforms", report.transforms);
        }

        object->setProperty ("gates", gateTracesToJson (report.gates));
        object->setProperty ("draws", textsToJson (report.draws));
        object->setProperty ("skipped", textsToJson (report.skipped));
        object->setProperty ("a", summariseMelodicLine (run.out.line));
        object->setProperty ("b", summariseMelodicLine (run.out.antiLine));
        // The var takes the counted reference that later frees the object; up to here it is only a
        // bare pointer.
        return juce::var (object);
    }

    juce::String melodicGrammarReportText (const MelodicRunRecord& run)
    {
        return juce::JSON::toString (melodicGrammarReport (run), true, 15);
    }

    int melodicMicroUnits (double offsetMs, double tempo)
    {
        // A stopped or very slow clock would stretch a step without bound.
        const auto stepMs = 60000.0 / (juce::jmax (tempo, 20.0) * 4.0);
        // At 120 bpm a step, a quarter of a beat, lasts 60000 / 480 = 125 ms, so 10 ms gives 30.72
        // units and is stored as 31, while 100 ms gives 307.2 and is held at 191.
        const auto units = offsetMs / stepMs * 384.0;

        // A NaN tempo or offset from a damaged style says nothing about timing.
        if (! std::isfinite (units))
            return 0;

        // Held before rounding, so that a far-off value cannot overflow the conversion.
        return (int) std::lround (juce::jlimit (-192.0, 191.0, units));
    }
}
