/*
 * Turns the named rules of a style document into state for the current bar. applyRule looks at a
 * rule's kind and either writes steps at once, sets a field such as noteBudget or legato, or files
 * the rule in the PitchPlan. applyPitchPart later runs one pitch pass from that plan, so the rules
 * that fill it must have been applied by then. Values meant to last beyond a bar, such as
 * motifBars and the entries of drawn, are drawn once and reused. applyDrawnOption unpacks a chosen
 * option into the option fields, of which pitchRelative reads optionNotes.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>

namespace Service::MelodicGrammar
{
namespace
{
    juce::String melodicRulesText (const juce::var& object, const char* key)
    {
        const auto* value = selkor::findJsonProperty (object, key);
        // Missing text comes back empty, so callers can compare it without a null check.
        return value != nullptr ? value->toString() : juce::String();
    }

    bool melodicRulesHasKey (const juce::var& object, const char* key)
    {
        return selkor::findJsonProperty (object, key) != nullptr;
    }

    /** What a choice's options say about it, gathered in one pass over all of them. */
    struct MelodicChoiceKinds
    {
        // The two flags that start true must hold for every option and are narrowed by each one;
        // the others need a single matching option.
        bool repetition = false, numeric = true, aboveBelow = true, jump = false, answer = false,
             anticipation = false, chordToneOnStrong = false, passing = false, follow = false,
             semitones = false, leap = false;
    };

    // Looks at option keys first, then inside those options that are objects. One rule may set
    // several flags; applyRule settles which counts by the order of its tests.
    MelodicChoiceKinds melodicRulesClassify (const juce::NamedValueSet& options)
    {
        MelodicChoiceKinds kinds;

        // An empty option table is no numeric budget: its draw would read 0 and silence the bar.
        kinds.numeric = ! options.isEmpty();
        // Without options nothing could disprove this flag, and applyRule would file the rule as
        // an above/below one.
        kinds.aboveBelow = ! options.isEmpty();

        for (const auto& option : options)
        {
            const auto key = option.name.toString();
            const auto isObject = option.value.getDynamicObject() != nullptr;

            kinds.repetition = kinds.repetition || key == "rerollBar" || key == "transform" || key == "returnToOriginal";
            // One object among the options, or one key that isCountKey turns down, is enough to
            // stop the rule from being a note budget.
            kinds.numeric = kinds.numeric && GrammarDocumentReader::isCountKey (key) && ! isObject;
            kinds.aboveBelow = kinds.aboveBelow && (key == "below" || key == "above");
            kinds.jump = kinds.jump || key == "jump";
            kinds.answer = kinds.answer || key == "answeringBarB";
            kinds.anticipation = kinds.anticipation || key == "anticipateHarmonyBySixteenth";
            kinds.chordToneOnStrong = kinds.chordToneOnStrong || key == "chordToneOnStrongStep";

            if (! isObject)
                continue;

            // follow may stand on the option itself or inside its value; applyDrawnOption looks in
            // both places.
            kinds.follow = kinds.follow || melodicRulesHasKey (option.value, "follow");

            const auto* value = selkor::findJsonProperty (option.value, "value");

            if (value == nullptr || value->getDynamicObject() == nullptr)
                continue;

            const auto has = [value] (const char* property) { return melodicRulesHasKey (*value, property); };
            kinds.passing = kinds.passing || has ("passingOnly") || has ("overChordQuality");
            // These are properties that applyDrawnOption unpacks. Another one added there needs a
            // place here as well, or a rule that has nothing else is drawn but not applied unless
            // isDraw is set.
            kinds.follow = kinds.follow || has ("notes") || has ("gate") || has ("follow") || has ("rule");
            kinds.semitones = kinds.semitones || has ("semitones");
            kinds.leap = kinds.leap || has ("minLeapSemitones") || has ("fromSemitonesBelow");
        }

        return kinds;
    }
}

//==============================================================================
void Context::applyRule (const juce::String& name, PitchPlan& plan, int salt, bool barHasPitch, bool isDraw)
{
    // The run's rules may be edited by a rule below (a follow pipeline, biases); keep this one.
    const auto rule = documentReader.ruleToApply (rules, name, report.skipped);

    if (rule.isVoid())
        return;

    const auto kind = melodicRulesText (rule, "kind");

    if (kind == "positions")
    {
        if (const auto* velocity = selkor::findJsonProperty (rule, "velocity"); velocity != nullptr && velocity->getDynamicObject() != nullptr)
        {
            // An upper velocity of 50 is reported and not placed, 51 is placed. A rule without hi
            // is placed as well.
            if (const auto* hi = selkor::findJsonProperty (*velocity, "hi"); hi != nullptr && selkor::getJsonNumber (*hi, 127.0) <= 50.0)
            {
                report.skipped.addIfNotAlreadyThere (name + " (ghost notes: the VELOCITY lane)");
                return;
            }
        }

        if (barHasPitch)
            placeHeldNotes (rule, salt);
        else
            placePositions (rule, salt);

        if (const auto line = GrammarDocumentReader::trigBlockDrawLine (name, rule); line.isNotEmpty())
            report.draws.add (line);
    }
    else if (kind == "pattern")
    {
        placePattern (rule);
    }
    else if (kind == "markov")
    {
        // Only stored: the walk itself runs when applyPitchPart is called for the markov part.
        plan.markov = rule;
        plan.markovName = name;
    }
    else if (kind == "range")
    {
        // A range means different things by unit. Those that are neither a fraction nor bars are a
        // move count first and a note count only after that.
        const auto unit = melodicRulesText (rule, "unit");

        if (unit == "fraction")
        {
            const auto* hi = selkor::findJsonProperty (rule, "hi");
            const auto* lo = selkor::findJsonProperty (rule, "lo");
            // hi is preferred, then lo, then 0.5: a range of 0.4 to 0.8 gives 0.8.
            legato = hi != nullptr && selkor::isJsonNumber (*hi) ? selkor::getJsonNumber (*hi, 0.5)
                   : lo != nullptr && selkor::isJsonNumber (*lo) ? selkor::getJsonNumber (*lo, 0.5)
                                                                 : 0.5;
        }
        else if (unit == "bars")
        {
            // 0 means not drawn yet, so later bars keep the first length. The result lies between
            // 1 and the number of bars: a draw of 8 in a run of 4 bars gives 4.
            if (motifBars == 0)
            {
                const auto n = drawCount (rule, 1, salt, 91);
                motifBars = n >= 1 ? std::min (n, std::max (bars, 1)) : 1;
                drawn[name] = juce::String (motifBars);
            }
        }
        else if (! plan.previousNote.isVoid() || name.contains ("jump"))
        {
            // A document count bounds the move loop; no bar has more than 128 candidates.
            plan.moveCount = std::min (drawCount (rule, 1, salt, 90), 128);
        }
        else if (const auto* isInteger = selkor::findJsonProperty (rule, "int");
                 ! barHasPitch && isInteger != nullptr && isInteger->isBool() && (bool) *isInteger)
        {
            // -1 means not drawn yet; the count is for the whole motif and is shared out among its
            // bars below.
            if (motifNoteCount == -1)
            {
                motifNoteCount = juce::jlimit (1, 128 * 128, drawCount (rule, 4, salt, 92));
                drawn[name] = juce::String (motifNoteCount);
            }

            const auto m = std::max (1, motifBars);
            // Divides the notes so that earlier bars take the remainder. 7 notes over 2 bars give
            // (7 - 0 - 1 + 2) / 2 = 4 and (7 - 1 - 1 + 2) / 2 = 3. With 1 note over 4 bars the
            // last bar gets 1 / 4 = 0, never a negative budget.
            noteBudget = (motifNoteCount - (bar % m) - 1 + m) / m;
        }
    }
    else if (kind == "field")
    {
        fieldValues (name);
    }
    else if (kind == "ops")
    {
        motifOps = rule;
        motifOpsName = name;
    }
    else if (kind == "articulation")
    {
        articulation = rule;
        articulationName = name;
    }
    else if (kind != "choice")
    {
        report.skipped.addIfNotAlreadyThere (name + " (" + kind + ")");
    }
    else
    {
        const auto* optionsVar = selkor::findJsonProperty (rule, "options");

        if (optionsVar == nullptr || optionsVar->getDynamicObject() == nullptr)
            return;

        // The copied var holds a reference to the option object, so optionSet stays valid to the
        // end of this branch.
        const auto options = *optionsVar;
        const auto& optionSet = options.getDynamicObject()->getProperties();
        const auto relativeTo = melodicRulesText (rule, "relativeTo");
        const auto independent = melodicRulesText (rule, "mode") == "independent";
        const auto kinds = melodicRulesClassify (optionSet);
        // Held to 0 to 1 because the results are used as probabilities.
        const auto weightOf = [this, &options] (const char* key)
        {
            return juce::jlimit (0.0, 1.0, optionWeight (options.getProperty (key, {})));
        };

        // From here the first match wins, so the order matters. A rule with relativeTo is a pitch
        // rule even if all its keys are numbers, and must be caught before the numeric test would
        // read it as a note budget.
        if (relativeTo == "previousNote")
        {
            plan.previousNote = rule;
        }
        else if (relativeTo.isNotEmpty())
        {
            plan.relative = rule;
            plan.relativeName = name;
        }
        else if (kinds.semitones)
        {
            plan.approach = rule;
            plan.approachName = name;
        }
        else if (kinds.aboveBelow)
        {
            plan.aboveBelow = rule;
            plan.aboveBelowName = name;
        }
        else if (kinds.leap)
        {
            plan.leap = rule;
            plan.leapName = name;
        }
        else if (independent && kinds.passing)
        {
            plan.passing = rule;
            plan.passingName = name;
        }
        else if (independent && kinds.chordToneOnStrong)
        {
            plan.chordToneOnStrongP = weightOf ("chordToneOnStrongStep");
        }
        else if (independent && kinds.anticipation)
        {
            anticipate = weightOf ("anticipateHarmonyBySixteenth");
        }
        else if (independent && kinds.jump)
        {
            plan.jumpP = weightOf ("jump");
        }
        else if (independent && kinds.repetition)
        {
            // The contains tests let an option that is absent keep the probability set earlier,
            // for instance by another rule.
            if (optionSet.contains ("rerollBar"))        rerollP = weightOf ("rerollBar");
            if (optionSet.contains ("transform"))        transformP = weightOf ("transform");
            if (optionSet.contains ("returnToOriginal")) returnP = weightOf ("returnToOriginal");
        }
        else if (independent && kinds.answer)
        {
            // Decided in the first bar only, so the whole run agrees on whether bars answer.
            if (bar == 0)
                answerBars = noise (salt, 95, 0) < weightOf ("answeringBarB");
        }
        else if (kinds.numeric && ! isDraw)
        {
            // Drawn on each call, unlike the choice below, so the budget follows the salt; drawn
            // only records the latest value.
            const auto option = drawOption (rule, {}, salt, 96, 0);

            // An option table whose weights are all 0 draws nothing; the bar keeps its budget.
            if (option.isNotEmpty())
            {
                noteBudget = RhythmGrammar::integerOfText (option);
                drawn[name] = juce::String (noteBudget);
            }
        }
        else
        {
            juce::String option;

            // Later bars repeat the option found under this name. Bar 0 draws afresh even if an
            // entry exists.
            if (const auto earlier = drawn.find (name); bar > 0 && earlier != drawn.end())
            {
                option = earlier->second;
            }
            else
            {
                option = drawOption (rule, {}, salt, 97, 0);
                // Stored before the empty test, so a later bar finds the empty entry and does not
                // draw again.
                drawn[name] = option;

                if (option.isEmpty())
                    return;

                report.draws.add (name + " -> " + option);
            }

            // Other choices are only recorded in drawn and in the report; they leave the option
            // fields untouched.
            if (option.isNotEmpty() && (kinds.follow || isDraw))
                applyDrawnOption (name, option, options.getProperty (option, {}));
        }
    }
}

// Replaces the previous option's fields. They are cleared first, so an option that is a plain
// weight leaves no notes, gate, follow or writer behind.
void Context::applyDrawnOption (const juce::String& choiceName, const juce::String& key, const juce::var& option)
{
    drawnOptionKey = key;
    optionNotes.clear();
    optionGate = {};
    optionFollow = {};
    optionWriter = {};

    if (option.getDynamicObject() != nullptr)
    {
        if (const auto* follow = selkor::findJsonProperty (option, "follow"))
            optionFollow = follow->toString();

        if (const auto* value = selkor::findJsonProperty (option, "value"); value != nullptr && value->getDynamicObject() != nullptr)
        {
            if (const auto* notes = selkor::findJsonProperty (*value, "notes"); notes != nullptr && notes->isArray())
                for (const auto& note : *notes->getArray())
                    optionNotes.add (note.toString());

            optionGate = melodicRulesText (*value, "gate");

            // Read after the outer follow, so the one inside value wins when both are present.
            if (const auto* follow = selkor::findJsonProperty (*value, "follow"))
                optionFollow = follow->toString();

            optionWriter = melodicRulesText (*value, "rule");

            // Not among the fields cleared above: an option without this property leaves
            // ownsTheOne as it was.
            if (const auto* owns = selkor::findJsonProperty (*value, "ownsTheOne"); owns != nullptr && owns->isBool() && (bool) *owns)
                ownsTheOne = 1;
        }
    }

    // Only reported: the option fields stay as filled, whatever the writer is called.
    if (optionWriter.isNotEmpty() && optionWriter != "offbeat" && optionWriter != "roller")
        report.skipped.addIfNotAlreadyThere (choiceName + " " + optionWriter + " (named writer; the table plays)");
}

//==============================================================================
void Context::applyPitchPart (PitchPart part, const PitchPlan& plan, int salt)
{
    switch (part)
    {
        case PitchPart::relative:     pitchRelative (plan, salt); break;
        case PitchPart::leapRecovery: leapRecovery(); break;
        case PitchPart::passing:      pitchPassing (plan, salt); break;
        case PitchPart::markov:       pitchMarkov (plan, salt); break;
        case PitchPart::previousNote: movePrevious (plan, salt); break;
        case PitchPart::approach:     approachNextBar (plan, salt); break;
        case PitchPart::leap:         shapeLeaps (plan, salt); break;
    }
}
}
