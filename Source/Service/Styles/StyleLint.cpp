/*
 * Checks one style document and returns a report with lists of errors, warnings and info lines. A
 * run first makes sure that the rules and the entry are objects, then picks the sequencer from the
 * entry and takes the reachable rules from the rule graph. The checks of rules, bias targets,
 * silent lanes and unreachable rules read those results, so they have to come after. Findings
 * collect in three shared lists that are turned into JSON at the end. The document itself stays
 * unchanged, because bias targets are completed in a copy.
 */
#include "Service/Styles/StyleLint.h"

#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/RuleGraph.h"
#include "Service/Grammar/StageDrawRule.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Service/Styles/StylePatch.h"

#include <map>

namespace Service
{
namespace
{
    /** Every fixed piece of the report's sentences. A line is these pieces and the names it
        reports, joined with nothing in between; style tools match on the pieces, so they live
        here once. */
    namespace piece
    {
        // Pieces bring their own spaces and quotes, since nothing is put between them: namesQuote,
        // "x" and noSuchRule give " names 'x', no such rule".
        constexpr auto noRules = "the document has no rules";
        constexpr auto noEntry = "the document has no entry";
        constexpr auto schema = "schema: ";
        constexpr auto loader = "loader: ";

        constexpr auto entryPlace = "entry.";
        constexpr auto rulePlace = "rules.";
        // Also used as a prefix test on the rules of bias targets, so a change here changes which
        // targets are read as roles, not just the wording.
        constexpr auto rolePlace = "roles.";

        constexpr auto namesQuote = " names '";
        constexpr auto noSuchRule = "', no such rule";
        constexpr auto noSuchRole = "', no such role";

        constexpr auto isNotAnObject = " is not an object";
        constexpr auto dottedIds = ": a rule id is family.name (bias.coupling, field.kick); an id without a dot starts a "
                                   "second naming convention";
        constexpr auto hasNoKind = " has no kind";
        constexpr auto kindOpen = " (kind ";
        constexpr auto reachableButThe = ") is reachable but the ";
        constexpr auto notCarried = " interpreter does not carry that kind: it is reported as 'not carried' at generate time";

        constexpr auto stage = " stage ";
        constexpr auto namesRole = " names role '";
        constexpr auto draws = " draws '";
        constexpr auto namesRule = " names rule '";

        constexpr auto roleQuote = ": role '";
        constexpr auto firstOnInState = "' first switches on in state '";
        constexpr auto offInState = "' switches off in state '";
        constexpr auto silentIn = "', so it is silent in ";
        constexpr auto noLaterOnSilentIn = "' and no later state switches it back on, so it is silent in ";
        constexpr auto nameInStart = " - name it in the start state too if it should play from bar one";
        constexpr auto nameInReentry = " - name it in the re-entry state if it should come back";

        constexpr auto target = " target ";
        constexpr auto namesStage = " names stage '";
        constexpr auto inertStage = "', which this document's pipeline does not draw from: that target is inert here";
        constexpr auto weighs = " weighs ";
        constexpr auto stageOpen = " (stage ";
        constexpr auto noOptionsNorWeights = "), which has neither options nor weights";

        constexpr auto movesOnly = " moves only rules nothing draws in this style (";
        constexpr auto theKnob = "): the ";
        constexpr auto knobDead = " knob is DEAD here (style {action: fix, id} proposes a retarget)";
        constexpr auto colon = ": ";
        constexpr auto oneIs = " is";
        constexpr auto severalAre = " are";
        constexpr auto notDrawn = " named but not drawn in this style; the bias bites through its other targets";

        constexpr auto noSuchRoleForms = "', no such role (roles.<role>, roles.<role>.<path> or roles.*.<path>)";
        constexpr auto colonRoles = ": roles.";
        constexpr auto hasNoQuote = " has no '";
        constexpr auto cannotBite = "' (the bias cannot bite)";
        constexpr auto noRoleCarries = ": no role carries '";
        constexpr auto noSuchRuleOrRole = "', no such rule or role";
        constexpr auto optionsWithField = " names options with field '";
        constexpr auto optionsFieldUnknown = "': the engine applies options to the rule's options (field w), its count "
                                             "choice (field count), or a map of numbers the field path reaches - and '";
        constexpr auto noneOfThese = "' is none of these";
        constexpr auto namesOption = " names option '";
        constexpr auto optionOf = "' of ";
        constexpr auto whichHas = ", which has ";
        constexpr auto whichHasNoOptions = ", which has no options (kind ";
        constexpr auto close = ")";
        constexpr auto nothingToWeigh = " has neither options nor, for weighBy syncopation, weights to weigh "
                                        "(the target cannot bite)";
        constexpr auto hasNoField = " has no field '";
        constexpr auto cannotBiteOpen = "' (the bias cannot bite";
        // Goes between cannotBiteOpen and close, and only when the target names no field and the
        // value is of kind "choice"; otherwise an empty text takes its place.
        constexpr auto choiceHasNoWeights = "; a choice has no weights - name its options with field w";

        constexpr auto presenceZero = " is declared with presence 0 and no stage draws it: vocabulary a flavour or a "
                                      "child can switch on";
        constexpr auto hasPresence = " has presence ";
        constexpr auto neverSounds = " but no stage of this style's pipeline draws it: the lane can never sound (give it "
                                     "a stage, or set its presence to 0)";

        constexpr auto unreachable = " is not reachable from entry";
        constexpr auto corpusBank = " (a corpus bank nothing draws from)";
        constexpr auto alternateForm = " (an alternate form; entry.form picks one)";
        constexpr auto tierE1 = " (tier E1: profile data the interpreter does not play)";
        constexpr auto inheritedFrom = " (inherited from ";
        // Carries the bracket that closes the one opened by inheritedFrom.
        constexpr auto bypassed = ", bypassed by this style's pipeline)";

        constexpr auto listSeparator = ", ";
    }

    // Takes juce::String elements so that literals and names can be mixed freely in one list; two
    // bare literals could not be joined with a plus.
    juce::String line (std::initializer_list<juce::String> pieces)
    {
        juce::String text;

        for (const auto& p : pieces)
            text += p;

        return text;
    }

    /** A layer is off when it is false or a number at or below 0; anything else plays. The
        check reads a layer exactly as a run does. */
    bool layerIsOff (const juce::var& value)
    {
        return RhythmGrammar::parseLayerPresence (value).mode == RhythmGrammar::LayerPresence::Mode::off;
    }

    // Both ends are included: with the states intro, verse and drop, 0 to 1 gives "intro, verse".
    // A last index below the first gives an empty text.
    juce::String statesBetween (const juce::StringArray& states, int first, int last)
    {
        juce::StringArray names;

        for (int s = first; s <= last; ++s)
            names.add (states[s]);

        return names.joinIntoString (piece::listSeparator);
    }

    // Holds one run over one document. It keeps references to the input, which must outlive it,
    // and its lists only grow, so a second run on the same object would repeat the findings of the
    // first.
    class StyleLint
    {
    public:
        explicit StyleLint (const StyleLintInput& in)
            : input (in),
              document (in.document),
              rules (document.getProperty ("rules", {})),
              entry (document.getProperty ("entry", {})),
              roles (document.getProperty ("roles", {})),
              ruleIds (propertyNames (rules)),
              roleNames (propertyNames (roles))
        {
        }

        juce::var run()
        {
            // These four tests do not stop at the first hit, so a document that cannot be checked
            // further still reports its schema and loader problems.
            if (! isObject (rules))
                errors.add (piece::noRules);

            if (! isObject (entry))
                errors.add (piece::noEntry);

            if (input.schemaProblem.isNotEmpty())
                errors.add (line ({ piece::schema, input.schemaProblem }));

            if (input.loaderError.isNotEmpty())
                errors.add (line ({ piece::loader, input.loaderError }));

            // The later checks dereference the entry object without a test of their own, so this
            // return protects them. The short report leaves out the id, the sequencer and the rule
            // counts.
            if (! isObject (rules) || ! isObject (entry))
                return report (false);

            checkEntryReferences();
            // Must run before checkRule, which compares rule kinds with the carried list and puts
            // the sequencer's name in its message.
            chooseSequencer();

            const auto graph = ruleGraph (document);
            // Filled before the rule loop, because reachability decides there which checks run and
            // how severe a finding is.
            reachable = elementTexts (graph.getProperty ("reachable", {}));
            reachableListed = graph.getProperty ("reachable", {}).isArray();

            for (const auto& id : ruleIds)
                checkRule (id, rules.getProperty (id, {}));

            checkSilentLanes();
            checkUnreachable (elementTexts (graph.getProperty ("unreachable", {})));
            return report (true);
        }

    private:
        // The match is case-sensitive, and the empty text names nothing.
        bool namesRule (const juce::String& text) const { return text.isNotEmpty() && ruleIds.contains (text); }
        bool namesRole (const juce::String& text) const { return text.isNotEmpty() && roleNames.contains (text); }
        bool isReachable (const juce::String& id) const { return reachable.contains (id); }

        juce::var report (bool whole) const
        {
            auto* object = new juce::DynamicObject();
            // The var takes shared ownership of the new object here; the raw pointer is only used
            // while result is alive.
            juce::var result (object);

            if (whole)
            {
                object->setProperty ("id", input.id);
                object->setProperty ("sequencer", sequencer);
            }

            object->setProperty ("errors", textArray (errors));
            object->setProperty ("warnings", textArray (warnings));
            object->setProperty ("info", textArray (info));

            if (whole)
            {
                object->setProperty ("reachable", reachableListed ? reachable.size() : 0);
                object->setProperty ("rules", ruleIds.size());
            }

            return result;
        }

        // Reports the names inside the entry that are not rule ids. Names come from any depth, and
        // collectNames also yields the keys of nested objects, so with { "form": { "main":
        // "form.a" } } both "main" and "form.a" have to be rules.
        void checkEntryReferences()
        {
            for (const auto& property : entry.getDynamicObject()->getProperties())
            {
                juce::StringArray names;
                collectNames (property.value, names);

                for (const auto& name : names)
                    if (! namesRule (name))
                        errors.add (line ({ piece::entryPlace, property.name.toString(), piece::namesQuote, name,
                                            piece::noSuchRule }));
            }
        }

        // Chooses by which properties the entry has, whatever their values are. An entry with both
        // "rhythm" and "bass" stays "rhythm" but carries the kinds of both grammars. With none of
        // the three names the sequencer is "chord" and the carried list stays empty, which turns
        // off the kind check in checkRule.
        void chooseSequencer()
        {
            if (hasNamedProperty (entry, "rhythm"))
            {
                sequencer = "rhythm";
                carried = RhythmGrammar::rhythmRuleKinds();
            }

            if (hasNamedProperty (entry, "bass") || hasNamedProperty (entry, "lead"))
            {
                carried.addArray (MelodicGrammar::ruleKinds());
                // May add the rhythm kinds a second time; the list is only asked whether it is
                // empty or contains a kind, so repeats do not matter.
                carried.addArray (RhythmGrammar::rhythmRuleKinds());

                if (sequencer != "rhythm")
                    sequencer = "melodic";
            }

            if (sequencer.isEmpty())
                sequencer = "chord";
        }

        // Runs the checks that suit one rule's kind. Stages are checked in any pipeline and
        // targets in any bias, reachable or not, while form layers are checked for reachable forms
        // only.
        void checkRule (const juce::String& id, const juce::var& rule)
        {
            // This is a juce::String, which lets the lines below append pieces with a plus.
            const auto place = piece::rulePlace + id;

            if (! isObject (rule))
            {
                errors.add (place + piece::isNotAnObject);
                return;
            }

            const auto kind = propertyText (rule, "kind");

            if (! id.containsChar ('.'))
                warnings.add (place + piece::dottedIds);

            const auto ruleIsReachable = isReachable (id);

            if (kind.isEmpty())
                errors.add (place + piece::hasNoKind);
            else if (ruleIsReachable && ! carried.isEmpty() && ! carried.contains (kind) && kind != "lanes")
                warnings.add (line ({ place, piece::kindOpen, kind, piece::reachableButThe, sequencer, piece::notCarried }));

            if (kind == "pipeline")
                checkStages (place, rule);
            else if (kind == "form" && ruleIsReachable)
                checkFormLayers (place, rule);
            else if (kind == "bias")
                checkBiasTargets (place, rule, ruleIsReachable);
        }

        // Reports stages that name unknown roles or rules. The two single fields may be left out,
        // but the lists are held to each of their elements.
        void checkStages (const juce::String& place, const juce::var& rule)
        {
            // The temporary var shares its array with the document, so the pointer stays good
            // after the temporary is gone, as long as the document is not changed.
            const auto* stages = rule.getProperty ("stages", {}).getArray();

            if (stages == nullptr)
                return;

            for (int i = 0; i < stages->size(); ++i)
            {
                const auto& stage = stages->getReference (i);
                // A stage without an id is named by its position from 0, so the third one reads
                // "stage 2".
                const auto label = hasNamedProperty (stage, "id") ? propertyText (stage, "id") : juce::String (i);
                const auto stagePlace = place + piece::stage + label;

                const auto role = propertyText (stage, "role");

                if (role.isNotEmpty() && ! namesRole (role))
                    errors.add (line ({ stagePlace, piece::namesRole, role, piece::noSuchRole }));

                // An element without a text arrives here as an empty name and is reported, unlike
                // an empty single "role" above.
                for (const auto& text : elementTexts (stage.getProperty ("roles", {})))
                    if (! namesRole (text))
                        errors.add (line ({ stagePlace, piece::namesRole, text, piece::noSuchRole }));

                const auto draw = propertyText (stage, "draw");

                if (draw.isNotEmpty() && ! namesRule (draw))
                    errors.add (line ({ stagePlace, piece::draws, draw, piece::noSuchRule }));

                for (const auto& text : elementTexts (stage.getProperty ("rules", {})))
                    if (! namesRule (text))
                        errors.add (line ({ stagePlace, piece::namesRule, text, piece::noSuchRule }));
            }
        }

        /** The layers object of a state, or null. */
        static juce::DynamicObject* layersOf (const juce::var& rule, const juce::String& state)
        {
            if (state.isEmpty())
                return nullptr;

            const auto* states = childProperty (rule, "states");
            const auto* stateValue = states != nullptr ? childProperty (*states, state) : nullptr;
            // The object belongs to the document and is only read here; a state without layers, or
            // with layers of another type, gives null.
            return stateValue != nullptr ? stateValue->getProperty ("layers", {}).getDynamicObject() : nullptr;
        }

        // Finds roles that a form leaves silent without saying so. One pass over the states notes
        // by index where a role first plays, last plays and is last switched off; the two loops
        // after it turn those indices into warnings. A state that does not mention a role changes
        // none of its entries.
        void checkFormLayers (const juce::String& place, const juce::var& rule)
        {
            const auto states = RhythmGrammar::formStateNamesOfRule (rule);
            const auto count = states.size();

            // juce::String orders by code point, the byte order of UTF-8: role names come out sorted.
            std::map<juce::String, int> firstOn, lastOn, lastOff;
            // Roles seen off so far. A role written as off before it first plays gets no firstOn
            // entry, so its late start is not warned about.
            juce::StringArray switchedOff;

            for (int s = 0; s < count; ++s)
            {
                if (auto* layers = layersOf (rule, states[s]))
                {
                    for (const auto& layer : layers->getProperties())
                    {
                        const auto role = layer.name.toString();

                        if (layerIsOff (layer.value))
                        {
                            switchedOff.addIfNotAlreadyThere (role);
                            lastOff[role] = s;
                        }
                        else
                        {
                            if (firstOn.count (role) == 0 && ! switchedOff.contains (role))
                                firstOn[role] = s;

                            lastOn[role] = s;
                        }
                    }
                }
            }

            // With the states intro, verse and drop, a role first named in drop has index 2 and is
            // reported silent in "intro, verse". Index 0 plays from the start and needs no line.
            for (const auto& [role, first] : firstOn)
                if (first > 0)
                    warnings.add (line ({ place, piece::roleQuote, role, piece::firstOnInState, states[first], piece::silentIn,
                                          statesBetween (states, 0, first - 1), piece::nameInStart }));

            // The switch-off check below is made for the rhythm sequencer only; the late-start
            // check above is made for any.
            if (sequencer != "rhythm")
                return;

            for (const auto& [role, off] : lastOff)
            {
                const auto on = lastOn.find (role);

                // Off in verse (1) of three states and last on in intro (0) is reported silent in
                // drop. A role that is on again in drop (2) is not, nor is one switched off in the
                // last state, since no state follows it.
                if (off < count - 1 && (on == lastOn.end() || on->second < off))
                    warnings.add (line ({ place, piece::roleQuote, role, piece::offInState, states[off],
                                          piece::noLaterOnSilentIn, statesBetween (states, off + 1, count - 1),
                                          piece::nameInReentry }));
            }
        }

        // Checks a bias in three passes that share one list of targets. The stage pass must be
        // first: the other two look only at a target's "rule", which it fills in for targets that
        // name a stage.
        void checkBiasTargets (const juce::String& place, const juce::var& rule, bool biasIsReachable)
        {
            // The stage pass fills in the rules that stages draw with; that stays in this copy.
            const auto targets = rule.getProperty ("targets", {}).clone();
            const auto* list = targets.getArray();

            if (list == nullptr)
                return;

            resolveStageTargets (place, *list);
            checkDeadKnob (place, propertyText (rule, "macro"), *list, biasIsReachable);

            // The same shape finding is an error in a reachable bias and just information in one
            // that is not reachable.
            auto& findings = biasIsReachable ? errors : info;

            for (int t = 0; t < list->size(); ++t)
                checkTargetShape (place + piece::target + juce::String (t), list->getReference (t), findings);
        }

        // Gives a "rule" to targets that name a stage instead. The array is const, but its
        // elements refer to shared objects, so writing through them changes the caller's clone.
        void resolveStageTargets (const juce::String& place, const juce::Array<juce::var>& targets)
        {
            for (int t = 0; t < targets.size(); ++t)
            {
                const auto& target = targets.getReference (t);
                const auto stage = propertyText (target, "stage");

                // A target that already has a "rule" property keeps it, even when it names a stage
                // too.
                if (stage.isEmpty() || hasNamedProperty (target, "rule"))
                    continue;

                const auto targetPlace = place + piece::target + juce::String (t);
                const auto drawn = stageDrawRule (document, stage);

                if (drawn.isEmpty())
                {
                    // The target is left without a rule, so the two later passes skip it and this
                    // warning is its only finding.
                    warnings.add (line ({ targetPlace, piece::namesStage, stage, piece::inertStage }));
                    continue;
                }

                // The pointer cannot be null here: a non-empty "stage" text was read from this
                // target, so it is an object.
                target.getDynamicObject()->setProperty ("rule", drawn);
                const auto drawnRule = rules.getProperty (drawn, {});

                // Options or weights only need to be present here. Whether they have a shape that
                // the weighing can use is tested later, in checkTargetValue.
                if (hasNamedProperty (target, "weighBy") && ! hasNamedProperty (drawnRule, "options")
                    && ! hasNamedProperty (drawnRule, "weights"))
                    errors.add (line ({ targetPlace, piece::weighs, drawn, piece::stageOpen, stage, piece::noOptionsNorWeights }));
            }
        }

        // Tells a bias whose rule targets all miss from one that misses in part. With three
        // targets on "field.a", "field.a" and "field.b", none reachable, three of three are
        // unreached and the line lists "field.a, field.b" as an error. If "field.b" is reachable
        // it is two of three, and "field.a" goes to info.
        void checkDeadKnob (const juce::String& place, const juce::String& macro, const juce::Array<juce::var>& targets,
                            bool biasIsReachable)
        {
            int named = 0, unreached = 0;
            juce::StringArray undrawn;

            for (const auto& target : targets)
            {
                const auto rule = propertyText (target, "rule");

                // Targets on roles are left out of the count, as reachability is known for rules
                // only. A name that is both a rule and a role counts as a rule.
                if (rule.isEmpty() || rule.startsWith (piece::rolePlace) || (namesRole (rule) && ! namesRule (rule)))
                    continue;

                ++named;

                // A name that is no rule at all also lands here unless the graph lists it as
                // reachable.
                if (! isReachable (rule))
                {
                    undrawn.addIfNotAlreadyThere (rule);
                    ++unreached;
                }
            }

            // The verdict is only given for a reachable bias.
            if (! biasIsReachable)
                return;

            const auto rulesText = undrawn.joinIntoString (piece::listSeparator);

            // Counts targets, not distinct rules, on both sides. Requiring at least one keeps a
            // bias with role targets alone from being called dead.
            if (named >= 1 && named == unreached)
                errors.add (line ({ place, piece::movesOnly, rulesText, piece::theKnob, macro, piece::knobDead }));
            else if (! undrawn.isEmpty())
                info.add (line ({ place, piece::colon, rulesText, undrawn.size() == 1 ? piece::oneIs : piece::severalAre,
                                  piece::notDrawn }));
        }

        // Finds the value that a target points at, then hands it to checkTargetValue. A target
        // that points at nothing gets one finding here and goes no further.
        void checkTargetShape (const juce::String& targetPlace, const juce::var& target, juce::StringArray& findings) const
        {
            const auto rule = propertyText (target, "rule");
            const auto field = propertyText (target, "field");

            // Covers targets without a rule and those whose stage draws nothing.
            if (rule.isEmpty())
                return;

            juce::var value;

            if (rule.startsWith (piece::rolePlace))
            {
                // "roles.kick.steps.w" splits into the role "kick" and the path "steps.w";
                // "roles.kick" has an empty path.
                const auto rest = rule.substring (juce::String (piece::rolePlace).length());
                const auto role = rest.upToFirstOccurrenceOf (".", false, false);
                const auto path = rest.fromFirstOccurrenceOf (".", false, false);

                if (role == "*")
                {
                    // One matching role is enough for "*". There is no single value to test
                    // further, so the target's options and weighBy are not looked at in this form.
                    if (! someRoleCarries (path, field))
                        findings.add (line ({ targetPlace, piece::noRoleCarries, path.isNotEmpty() ? path + "." : juce::String(),
                                              field, piece::cannotBite }));
                    return;
                }

                if (! namesRole (role))
                {
                    findings.add (line ({ targetPlace, piece::namesQuote, rule, piece::noSuchRoleForms }));
                    return;
                }

                value = valueAtPath (roles.getProperty (role, {}), path);

                if (value.isVoid())
                {
                    findings.add (line ({ targetPlace, piece::colonRoles, role, piece::hasNoQuote, path, piece::cannotBite }));
                    return;
                }
            }
            else if (namesRule (rule))
            {
                value = rules.getProperty (rule, {});
            }
            else if (namesRole (rule))
            {
                value = roles.getProperty (rule, {});
            }
            else
            {
                findings.add (line ({ targetPlace, piece::namesQuote, rule, piece::noSuchRuleOrRole }));
                return;
            }

            checkTargetValue (targetPlace, target, rule, field, value, findings);
        }

        // The path and the field must be found in the same role: the field is looked up inside the
        // value that the path led to. An empty field asks for the path alone.
        bool someRoleCarries (const juce::String& path, const juce::String& field) const
        {
            if (auto* object = roles.getDynamicObject())
            {
                for (const auto& role : object->getProperties())
                {
                    const auto carrier = valueAtPath (role.value, path);

                    if (! carrier.isVoid() && (field.isEmpty() || ! valueAtPath (carrier, field).isVoid()))
                        return true;
                }
            }

            return false;
        }

        // Tries the ways a target can act in a fixed order: an options array first, then weighBy,
        // then a field. The first one present decides alone, so a target with options is not
        // checked for its weighBy.
        static void checkTargetValue (const juce::String& targetPlace, const juce::var& target, const juce::String& rule,
                                      const juce::String& field, const juce::var& value, juce::StringArray& findings)
        {
            if (const auto* options = target.getProperty ("options", {}).getArray())
            {
                checkTargetOptions (targetPlace, *options, rule, field, value, findings);
                return;
            }

            if (hasNamedProperty (target, "weighBy"))
            {
                // An options object will do for any weighBy, while a weights object counts only
                // when weighBy is "syncopation".
                const auto bites = isObject (value.getProperty ("options", {}))
                                || (isObject (value.getProperty ("weights", {})) && propertyText (target, "weighBy") == "syncopation");

                if (! bites)
                    findings.add (line ({ targetPlace, piece::colon, rule, piece::nothingToWeigh }));

                return;
            }

            // A target that names no field is taken to mean "weights".
            const auto fieldPath = field.isNotEmpty() ? field : juce::String ("weights");

            if (valueAtPath (value, fieldPath).isVoid())
                findings.add (line ({ targetPlace, piece::colon, rule, piece::hasNoField, fieldPath, piece::cannotBiteOpen,
                                      field.isEmpty() && propertyText (value, "kind") == "choice" ? piece::choiceHasNoWeights : "",
                                      piece::close }));
        }

        // Checks the option names of a target against the map they belong to. An empty field or
        // "w" means the rule's own options, "count" means the options under its count, and another
        // field must lead to an object whose keys are the names.
        static void checkTargetOptions (const juce::String& targetPlace, const juce::Array<juce::var>& options,
                                        const juce::String& rule, const juce::String& field, const juce::var& value,
                                        juce::StringArray& findings)
        {
            const auto namesOwnOptions = field.isEmpty() || field == "w";

            // Returns after one line, because without a map each option would repeat the same
            // complaint.
            if (! namesOwnOptions && field != "count" && ! isObject (valueAtPath (value, field)))
            {
                findings.add (line ({ targetPlace, piece::optionsWithField, field, piece::optionsFieldUnknown, field,
                                      piece::noneOfThese }));
                return;
            }

            const auto optionMap = namesOwnOptions ? value.getProperty ("options", {})
                                 : field == "count" ? valueAtPath (value, "count.options")
                                                    : valueAtPath (value, field);
            // Says in the message which map was searched: for "field.kick" that is "field.kick",
            // "field.kick.count" or, with the field "steps", "field.kick.steps".
            const auto label = namesOwnOptions ? rule : field == "count" ? rule + ".count" : rule + "." + field;

            for (const auto& option : options)
            {
                const auto name = scalarText (option);

                // Only the rule's own options and the count options can be missing here; a map
                // named by another field has passed the test above.
                if (! isObject (optionMap))
                    findings.add (line ({ targetPlace, piece::namesOption, name, piece::optionOf, label, piece::whichHasNoOptions,
                                          propertyText (value, "kind"), piece::close }));
                else if (! hasNamedProperty (optionMap, name))
                    findings.add (line ({ targetPlace, piece::namesOption, name, piece::optionOf, label, piece::whichHas,
                                          propertyNames (optionMap).joinIntoString (piece::listSeparator) }));
            }
        }

        // Gathers the roles named by reachable pipelines, on the rule itself and on its stages.
        // The flag separates a style without such a pipeline from one whose pipelines name no
        // roles. Repeats stay in, as the result is only searched.
        juce::StringArray drawnRoles (bool& anyPipeline) const
        {
            juce::StringArray drawn;
            anyPipeline = false;

            for (const auto& id : ruleIds)
            {
                const auto rule = rules.getProperty (id, {});

                if (! isObject (rule) || propertyText (rule, "kind") != "pipeline" || ! isReachable (id))
                    continue;

                anyPipeline = true;
                drawn.add (propertyText (rule, "role"));

                if (const auto* stages = rule.getProperty ("stages", {}).getArray())
                {
                    for (const auto& stage : *stages)
                    {
                        drawn.add (propertyText (stage, "role"));
                        drawn.addArray (elementTexts (stage.getProperty ("roles", {})));
                    }
                }
            }

            // Pipelines and stages without a role have added empty texts above.
            drawn.removeEmptyStrings();
            return drawn;
        }

        // Under "rhythm" a role needs an instrument and may leave its sequencer out. Under the
        // other sequencers it has to name that sequencer exactly, so a role without one is not
        // checked there.
        bool laneBelongsHere (const juce::var& role) const
        {
            const auto roleSequencer = propertyText (role, "sequencer");

            if (sequencer == "rhythm")
                return hasNamedProperty (role, "instrument") && (roleSequencer.isEmpty() || roleSequencer == "rhythm");

            return roleSequencer == sequencer;
        }

        // Reports lanes that belong to this style's sequencer but that no reachable pipeline
        // names.
        void checkSilentLanes()
        {
            bool anyPipeline = false;
            const auto drawn = drawnRoles (anyPipeline);
            auto* object = roles.getDynamicObject();

            // Without a reachable pipeline the drawn list is empty and says nothing about the
            // lanes; going on would report them all.
            if (! anyPipeline || object == nullptr)
                return;

            for (const auto& property : object->getProperties())
            {
                const auto name = property.name.toString();
                const auto& role = property.value;

                // A role with a "doubles" property is exempt, whatever the value of that property
                // is.
                if (drawn.contains (name) || ! isObject (role) || hasNamedProperty (role, "doubles") || ! laneBelongsHere (role))
                    continue;

                // A presence that is written but is no number silences the lane like 0 does.
                double presence = hasNamedProperty (role, "presence") ? 0.0 : 1.0;
                // Changes the preset only when a number is found: no presence keeps 1.0 and is
                // reported as "1.00", the text "0.5" keeps 0.0.
                numberProperty (role, "presence", presence);

                if (presence <= 0.0)
                    info.add (line ({ piece::rolePlace, name, piece::presenceZero }));
                else
                    errors.add (line ({ piece::rolePlace, name, piece::hasPresence, juce::String (presence, 2), piece::neverSounds }));
            }
        }

        // Gives an unreachable rule the first explanation that fits, as information; a rule that
        // none fits becomes a warning. The order matters: a "corpus." rule of kind "form" is
        // described as a corpus bank.
        void checkUnreachable (const juce::StringArray& unreachable)
        {
            for (const auto& id : unreachable)
            {
                const auto place = piece::rulePlace + id + piece::unreachable;
                const auto rule = rules.getProperty (id, {});
                // Stays empty when the sources have no text for this id; such a rule cannot count
                // as inherited and may end as a warning.
                const auto source = scalarText (input.ruleSources.getProperty (id, {}));

                if (id.startsWith ("corpus."))
                    info.add (place + piece::corpusBank);
                else if (propertyText (rule, "kind") == "form")
                    info.add (place + piece::alternateForm);
                else if (propertyText (rule, "tier") == "E1")
                    info.add (place + piece::tierE1);
                // Through an alias the style's own rules must not read as inherited.
                else if (source.isNotEmpty() && source != input.id && source != input.styleId && source != "user" && ! source.startsWith ("flavour:"))
                    info.add (line ({ place, piece::inheritedFrom, source, piece::bypassed }));
                else
                    warnings.add (place);
            }
        }

        // The references and const values are set up in the order declared here. The id lists are
        // read from rules and roles, so they have to stay below them.
        const StyleLintInput& input;
        const juce::var& document;
        // These share their objects with the document, so writing through them would change the
        // caller's data.
        const juce::var rules, entry, roles;
        const juce::StringArray ruleIds, roleNames;

        juce::String sequencer;
        // An empty carried list means that no kind is refused, not that none is allowed.
        juce::StringArray carried, reachable;
        bool reachableListed = false;
        juce::StringArray errors, warnings, info;
    };
}

juce::var lintStyleDocument (const StyleLintInput& input)
{
    // The checker lives for this call alone, so its references to the input cannot outlast it and
    // no findings pass from one document to the next.
    return StyleLint (input).run();
}
}
