#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>

namespace Service::MelodicGrammar
{
namespace
{
    /** The constraint's "value" cut to an integer of at least 1, clamped before the cut so no
        outside number overflows. */
    int melodicConstraintLimit (const juce::var& rule, int fallback)
    {
        return RhythmGrammar::documentIntegerIn (selkor::findJsonProperty (rule, "value"), fallback, 1, 1000000);
    }

    /** "never": clears the attacks on the listed bar positions of every bar. */
    int melodicClearNeverPositions (Context& context, const juce::var& positions)
    {
        int cleared = 0;
        const auto steps = (int) context.line.size();

        for (int b = 0; b < context.bars; ++b)
        {
            for (const auto& position : *positions.getArray())
            {
                const auto step = RhythmGrammar::barPositionStep (position.toString(), context.beatsPerBar, context.stepsPerBar);

                if (step < 0)
                    continue;

                const auto s = step + b * context.stepsPerBar;

                if (s < steps && context.line[(size_t) s].isAttack())
                {
                    context.line[(size_t) s] = NoteStep {};
                    ++cleared;
                }
            }
        }

        return cleared;
    }

    /** "maxLeap": folds a leap wider than the limit by octaves towards the previous note,
        inside the register. Chromatic notes, and the note after one, keep their pitch. */
    int melodicFoldLeaps (Context& context, int limit)
    {
        auto previous = -1000;
        auto afterChromatic = false;
        int folded = 0;

        for (auto& note : context.line)
        {
            if (! note.isAttack() || note.pitch == -1000)
                continue;

            const auto pitch = note.pitch;

            if (note.chromatic || afterChromatic)
            {
                previous = pitch;
                afterChromatic = note.chromatic;
            }
            else if (previous == -1000)
            {
                previous = pitch;
            }
            else if (std::abs (pitch - previous) > limit)
            {
                auto candidate = pitch;

                for (int tries = 0; tries < 4; ++tries)
                {
                    const auto moved = candidate > previous ? candidate - 12 : candidate + 12;

                    if (moved < context.registerLo || moved > context.registerHi)
                        break;

                    candidate = moved;

                    if (std::abs (candidate - previous) <= limit)
                        break;
                }

                if (candidate != pitch)
                {
                    note.pitch = candidate;
                    ++folded;
                }

                previous = candidate;
            }
            else
            {
                previous = pitch;
            }
        }

        return folded;
    }

    /** "maxAccentRun": in a run of accented attacks longer than the limit, clears the newest
        accent that no articulation locked (the arriving one when all are locked). Rests and
        ties do not end a run; an unaccented attack does. */
    int melodicBreakAccentRuns (Context& context, int limit)
    {
        std::vector<int> run;
        int cleared = 0;

        for (int s = 0; s < (int) context.line.size(); ++s)
        {
            if (! context.line[(size_t) s].isAttack())
                continue;

            if (! context.line[(size_t) s].accent)
            {
                run.clear();
                continue;
            }

            run.push_back (s);

            if ((int) run.size() <= limit)
                continue;

            auto pick = run.size() - 1;

            for (auto k = run.size(); k-- > 0;)
                if (! context.accentLock[(size_t) run[k]])
                {
                    pick = k;
                    break;
                }

            auto& note = context.line[(size_t) run[pick]];
            note.accent = false;
            note.velocity = std::min (note.velocity, 100);
            run.erase (run.begin() + (std::ptrdiff_t) pick);
            ++cleared;
        }

        return cleared;
    }
}

void Context::applyConstraints()
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* constraints = entry != nullptr ? selkor::findJsonProperty (*entry, "constraints") : nullptr;

    if (constraints == nullptr || ! constraints->isArray())
        return;

    for (const auto& item : *constraints->getArray())
    {
        const auto id = item.toString();
        const auto* rule = selkor::findJsonProperty (rules, id);

        if (rule == nullptr || rule->getDynamicObject() == nullptr)
            continue;

        if (! gateAppliesToRole (*rule) && rule->getProperty ("sequencer", {}).toString() != "melodic")
            continue;

        const auto type = rule->getProperty ("type", {}).toString();

        if (type == "never")
        {
            // An option that owns the one, or a named writer, placed the line on purpose.
            const auto* positions = selkor::findJsonProperty (*rule, "positions");

            if (ownsTheOne != 0 || optionWriter == "offbeat" || optionWriter == "roller" || positions == nullptr || ! positions->isArray())
                continue;

            if (const auto cleared = melodicClearNeverPositions (*this, *positions); cleared > 0)
                report.draws.add (id + " cleared " + countedText (cleared, " note", " notes"));
        }
        else if (type == "barLocked")
        {
            // Known, so it is not reported as unsupported; it sets no limit on a finished line.
        }
        else if (type == "maxLeap")
        {
            if (const auto folded = melodicFoldLeaps (*this, melodicConstraintLimit (*rule, 12)); folded > 0)
                report.draws.add (id + " folded " + countedText (folded, " leap", " leaps"));
        }
        else if (type == "maxAccentRun")
        {
            if (const auto cleared = melodicBreakAccentRuns (*this, melodicConstraintLimit (*rule, 2)); cleared > 0)
                report.draws.add (id + " cleared " + countedText (cleared, " accent", " accents"));
        }
        else
        {
            report.skipped.addIfNotAlreadyThere (id + " (constraint " + type + ")");
        }
    }
}
}
