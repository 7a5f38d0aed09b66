/*
 * Checks a JSON value against a JSON Schema and returns the first problem as one line of text,
 * empty when there is none. Validation::validate is the recursive centre: it runs the keyword
 * checks over one value in a fixed order, and they call it again for members, items, branches and
 * references. Two things travel along: the path of the current value, used in messages and to spot
 * circular references, and the set of property names already accounted for, which
 * unevaluatedProperties reads last. The public class guards its schema and compiled patterns with
 * a lock.
 */
#include "Service/Styles/JsonSchemaValidator.h"

#include "Service/Styles/StyleJsonLookups.h"

#include "Service/JsonBounds.h"
#include "Service/JsonEquality.h"
#include "Service/Styles/StyleDocumentWalk.h"

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <utility>
#include <vector>

namespace Service
{
// Compiled regular expressions keyed by the text of the pattern. A Validation borrows the cache by
// reference and fills it while checking, so later runs with the same cache skip the compiling.
struct JsonSchemaValidator::PatternCache
{
    std::map<juce::String, std::regex> compiled;
};

namespace
{
    namespace keyword
    {
        const juce::Identifier ref { "$ref" }, type { "type" }, constValue { "const" }, enumValues { "enum" },
            minimum { "minimum" }, maximum { "maximum" }, exclusiveMinimum { "exclusiveMinimum" },
            exclusiveMaximum { "exclusiveMaximum" }, multipleOf { "multipleOf" }, pattern { "pattern" },
            minLength { "minLength" }, maxLength { "maxLength" }, prefixItems { "prefixItems" }, items { "items" },
            minItems { "minItems" }, maxItems { "maxItems" }, uniqueItems { "uniqueItems" }, contains { "contains" },
            properties { "properties" }, patternProperties { "patternProperties" },
            additionalProperties { "additionalProperties" }, required { "required" },
            propertyNames { "propertyNames" }, minProperties { "minProperties" }, maxProperties { "maxProperties" },
            allOf { "allOf" }, anyOf { "anyOf" }, oneOf { "oneOf" }, notSchema { "not" }, ifSchema { "if" },
            thenSchema { "then" }, elseSchema { "else" }, unevaluatedProperties { "unevaluatedProperties" };
    }

    // libstdc++ matches a regular expression by recursing about once per character, so a long
    // text could exhaust the stack: such a text gets a message instead of a match.
    constexpr size_t maxMatchedTextBytes = 10000;

    // Its pattern compiler recurses once per nesting level; a pattern longer than any a schema
    // needs is treated like one that does not compile.
    constexpr size_t maxPatternBytes = 1000;

    // One broken rule: where in the value it is and what is wrong there. The two stay apart until
    // message() so that chosenMiss can compare paths and the propertyNames check can quote the
    // sentence alone.
    struct Failure
    {
        // Empty for the document itself, otherwise a "/" and a name or index for each level, such
        // as "/items/2".
        juce::String path;
        juce::String sentence;
        // A failed "const": the weakest kind of miss when a failed anyOf or oneOf picks its
        // message.
        bool isConstMiss = false;

        juce::String message() const { return (path.isEmpty() ? "(root)" : path) + ": " + sentence; }
    };

    using Outcome = std::optional<Failure>;
    using EvaluatedSet = std::set<juce::String>;

    // Makes an ordinary miss; the const check builds its Failure directly because it has to set
    // the flag.
    Outcome fail (const juce::String& path, const juce::String& sentence)
    {
        return Failure { path, sentence, false };
    }

    using selkor::isJsonNumber;

    // True for a number without a fraction, however it is stored: 3 and 3.0 both count, 3.5 does
    // not. A bool is neither int nor double to juce::var, so true is not a whole number.
    bool isWholeNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return true;

        if (! value.isDouble())
            return false;

        const auto number = static_cast<double> (value);
        // The finite test is needed because floor leaves infinity equal to itself, which would
        // pass as whole.
        return std::isfinite (number) && std::floor (number) == number;
    }

    // JUCE's parser turns a JSON null into a void var; undefined is treated the same way.
    bool isNull (const juce::var& value)
    {
        return value.isVoid() || value.isUndefined();
    }

    // Names the value for the "expected ..., got ..." message. Numbers get their narrowest name,
    // so 2.0 shows as "integer" and 2.5 as "number"; "value" is left for kinds that JSON does not
    // have, such as binary data.
    juce::String typeNameOf (const juce::var& value)
    {
        if (isNull (value))
            return "null";

        if (value.isBool())
            return "boolean";

        if (value.isArray())
            return "array";

        if (value.getDynamicObject() != nullptr)
            return "object";

        if (value.isString())
            return "string";

        if (isJsonNumber (value))
            return isWholeNumber (value) ? "integer" : "number";

        return "value";
    }

    // A value can answer to two names: 2.0 is both "integer" and "number", while 2.5 is only
    // "number".
    bool hasTypeNamed (const juce::var& value, const juce::String& name)
    {
        if (name == "object")   return value.getDynamicObject() != nullptr;
        if (name == "array")    return value.isArray();
        if (name == "string")   return value.isString();
        if (name == "boolean")  return value.isBool();
        if (name == "number")   return isJsonNumber (value);
        if (name == "integer")  return isWholeNumber (value);
        if (name == "null")     return isNull (value);

        // A name outside the vocabulary restricts nothing.
        return true;
    }

    // A count keyword read as an integer, held where a double converts safely.
    juce::int64 countOf (const juce::var& limit)
    {
        const auto number = static_cast<double> (limit);
        // The fraction is dropped, so a limit of 2.9 counts as 2. A limit of 1e300 is held at
        // 1e15, because converting a double outside the range of int64 is undefined. NaN is caught
        // first since jlimit would let it through.
        return std::isnan (number) ? 0 : (juce::int64) juce::jlimit (-1.0e15, 1.0e15, std::trunc (number));
    }

    // A keyword's value when it is a number; keywords of the wrong type are ignored.
    const juce::var* numberKeyword (const juce::NamedValueSet& keywords, const juce::Identifier& name)
    {
        const auto* value = keywords.getVarPointer (name);
        return value != nullptr && isJsonNumber (*value) ? value : nullptr;
    }

    // The "needs at least" and "allows at most" limits on how many items or properties a
    // value has.
    Outcome checkCount (const juce::NamedValueSet& keywords, const juce::Identifier& minimumName,
                        const juce::Identifier& maximumName, juce::int64 count, const char* noun,
                        const juce::String& path)
    {
        // Both limits are inclusive: with a minimum of 2, two items pass and one gives "needs at
        // least 2 items, has 1".
        if (const auto* minimum = numberKeyword (keywords, minimumName); minimum != nullptr && count < countOf (*minimum))
            return fail (path, "needs at least " + juce::String (countOf (*minimum)) + " " + noun + ", has " + juce::String (count));

        if (const auto* maximum = numberKeyword (keywords, maximumName); maximum != nullptr && count > countOf (*maximum))
            return fail (path, "allows at most " + juce::String (countOf (*maximum)) + " " + noun + ", has " + juce::String (count));

        return {};
    }

    // The name goes in as it stands, without escaping a "/" inside it, so the result is meant for
    // reading and for comparing places, not for resolving as a JSON Pointer.
    juce::String childPath (const juce::String& path, const juce::String& name)
    {
        return path + "/" + name;
    }

    juce::String childPath (const juce::String& path, int index)
    {
        return path + "/" + juce::String (index);
    }

    // The deeper of two failures by the length of their paths (the document itself, whose path
    // is empty, being the shallowest); the earlier on a tie.
    void keepDeeper (Outcome& kept, const Failure& candidate)
    {
        if (! kept.has_value() || candidate.path.length() > kept->path.length())
            kept = candidate;
    }

    /** One validation: the root schema for references, the compiled patterns, and the
        references being followed, so that a reference leading back to itself at the same place
        ends with a message. */
    class Validation
    {
    public:
        Validation (const juce::var& rootSchema, JsonSchemaValidator::PatternCache& cache)
            : root (rootSchema), patterns (cache)
        {
        }

        // Runs one schema against one value and returns the first failure. callerSet receives the
        // property names this schema accounted for; callers pass null when the names belong to a
        // different object or do not matter to them.
        Outcome validate (const juce::var& value, const juce::var& schema, const juce::String& path,
                          EvaluatedSet* callerSet)
        {
            // A boolean schema is a verdict in itself: true accepts any value, false rejects any
            // value.
            if (schema.isBool())
                return static_cast<bool> (schema) ? Outcome() : fail (path, "no value is allowed here");

            auto* schemaObject = schema.getDynamicObject();

            // A schema that is neither a bool nor an object restricts nothing.
            if (schemaObject == nullptr)
                return {};

            const auto& keywords = schemaObject->getProperties();
            EvaluatedSet evaluated;

            // The order matters at the end: checkUnevaluated must come after the reference, object
            // and composition checks, which fill the evaluated set. Placed earlier, it would
            // refuse properties that an allOf branch describes. A failing step also stops the ones
            // after it, so the order decides which message the user sees.
            for (auto step : { &Validation::checkReference, &Validation::checkTypeAndValues,
                               &Validation::checkNumber, &Validation::checkString, &Validation::checkArray,
                               &Validation::checkObject, &Validation::checkComposition,
                               &Validation::checkUnevaluated })
                if (auto failure = (this->*step) (value, keywords, path, evaluated))
                    return failure;

            // Reached only when no check failed, so a failed branch hands no names to its caller.
            if (callerSet != nullptr)
                callerSet->insert (evaluated.begin(), evaluated.end());

            return {};
        }

    private:
        using Keywords = juce::NamedValueSet;

        // Checks the value against the schema that $ref points to. Keywords beside the $ref still
        // apply, because validate goes on to its other steps. The target writes into this schema's
        // own set, so an unevaluatedProperties next to the $ref knows the names the target
        // describes.
        Outcome checkReference (const juce::var& value, const Keywords& keywords, const juce::String& path,
                                EvaluatedSet& evaluated)
        {
            const auto* reference = keywords.getVarPointer (keyword::ref);

            if (reference == nullptr || ! reference->isString())
                return {};

            const auto text = reference->toString();
            const auto* target = resolveReference (text);

            if (target == nullptr)
                return fail (path, "schema reference '" + text + "' does not resolve");

            // Following the same reference again at the same place can only go round forever.
            const auto visit = std::make_pair (target, path);

            // Recursive schemas still work, because each step into a member or item lengthens the
            // path: a tree node at "" and its child at "/children/0" make different pairs even
            // with the same target. Only a chain that never moves down meets its own pair, such as
            // a root schema whose $ref is "#".
            if (std::find (activeReferences.begin(), activeReferences.end(), visit) != activeReferences.end())
                return fail (path, "schema reference '" + text + "' loops back to itself");

            activeReferences.push_back (visit);
            // The result is held so that the entry is popped after a failure too. Left behind, it
            // would make another anyOf branch that uses the same reference at the same place look
            // like a loop.
            auto failure = validate (value, *target, path, &evaluated);
            activeReferences.pop_back();
            return failure;
        }

        // Only references into this schema resolve: "#" or "#/" and a JSON Pointer.
        const juce::var* resolveReference (const juce::String& reference) const
        {
            if (reference == "#")
                return &root;

            // The framework's tokeniser gives no token at all for an empty text, and "#/" names
            // the property "" of the root, which no parsed schema can have.
            const auto pointer = reference.substring (2);

            if (! reference.startsWith ("#/") || pointer.isEmpty())
                return nullptr;

            // Walks down from the root one token at a time: "#/$defs/note" goes through the
            // property "$defs" to its property "note". The result points into the root schema
            // itself, which is what lets checkReference compare targets by address.
            const auto* current = &root;

            for (auto token : juce::StringArray::fromTokens (pointer, "/", {}))
            {
                // "~1" has to be replaced before "~0". The token "~01" stands for the name "~1":
                // this order leaves it alone first and then yields "~1", while the reverse order
                // would turn it into "/".
                token = token.replace ("~1", "/").replace ("~0", "~");

                // An empty token, as in "#/a//b", ends the walk here, before it could be used as
                // an Identifier, which must not be empty.
                if (token.isEmpty())
                    return nullptr;

                if (auto* object = current->getDynamicObject())
                {
                    current = object->getProperties().getVarPointer (token);
                }
                else if (const auto* array = current->getArray())
                {
                    // At most nine digits keep the index within an int, since 999999999 still
                    // fits, and the digits-only test rules out a minus sign. An index equal to the
                    // size is already outside.
                    if (! token.containsOnly ("0123456789") || token.length() > 9
                        || token.getIntValue() >= array->size())
                        return nullptr;

                    current = &array->getReference (token.getIntValue());
                }
                else
                {
                    return nullptr;
                }

                if (current == nullptr)
                    return nullptr;
            }

            return current;
        }

        // Applies type, then const, then enum, so a value of the wrong type is told the expected
        // type rather than the list of allowed values.
        Outcome checkTypeAndValues (const juce::var& value, const Keywords& keywords, const juce::String& path,
                                    EvaluatedSet&)
        {
            if (const auto* type = keywords.getVarPointer (keyword::type))
            {
                juce::StringArray names;

                // With a list, one fitting name is enough: for ["string", "null"] the value 5
                // gives "expected string or null, got integer".
                if (const auto* list = type->getArray())
                    for (const auto& name : *list)
                        names.add (name.toString());
                else
                    names.add (type->toString());

                if (! std::any_of (names.begin(), names.end(), [&value] (const juce::String& name)
                                   { return hasTypeNamed (value, name); }))
                    return fail (path, "expected " + names.joinIntoString (" or ") + ", got " + typeNameOf (value));
            }

            // Sets the const flag by hand. Where the branches of an anyOf differ by a constant, a
            // const miss mostly tells that the branch was not the one intended, so chosenMiss
            // prefers other misses to it.
            if (const auto* constant = keywords.getVarPointer (keyword::constValue))
                if (! strictDeepEquals (value, *constant))
                    return Failure { path, "must be " + juce::JSON::toString (*constant, true, 15), true };

            // The [] operator gives a void var for an absent keyword, so a missing enum and one
            // that is not an array both yield null here and are skipped. The other list and object
            // keywords below rely on the same behaviour.
            if (const auto* allowed = keywords[keyword::enumValues].getArray())
            {
                if (std::none_of (allowed->begin(), allowed->end(), [&value] (const juce::var& element)
                                  { return strictDeepEquals (value, element); }))
                {
                    juce::StringArray texts;

                    for (const auto& element : *allowed)
                        texts.add (element.toString());

                    return fail (path, "'" + value.toString() + "' is not one of " + texts.joinIntoString (", "));
                }
            }

            return {};
        }

        // Applies the number keywords. A value that is not a number passes them all; refusing it
        // is left to the type keyword.
        Outcome checkNumber (const juce::var& value, const Keywords& keywords, const juce::String& path,
                             EvaluatedSet&)
        {
            if (! isJsonNumber (value))
                return {};

            const auto number = static_cast<double> (value);
            const auto text = value.toString();

            auto limit = [&keywords] (const juce::Identifier& name) { return numberKeyword (keywords, name); };

            if (const auto* minimum = limit (keyword::minimum); minimum != nullptr && number < (double) *minimum)
                return fail (path, text + " is below the minimum " + minimum->toString());

            if (const auto* maximum = limit (keyword::maximum); maximum != nullptr && number > (double) *maximum)
                return fail (path, text + " is above the maximum " + maximum->toString());

            // Here a value equal to the bound fails, while minimum and maximum let it pass: with a
            // bound of 0, the value 0 is refused and 0.1 accepted.
            if (const auto* bound = limit (keyword::exclusiveMinimum); bound != nullptr && number <= (double) *bound)
                return fail (path, text + " must be greater than " + bound->toString());

            if (const auto* bound = limit (keyword::exclusiveMaximum); bound != nullptr && number >= (double) *bound)
                return fail (path, text + " must be less than " + bound->toString());

            // A zero or negative divisor is ignored, which also keeps the division below from
            // dividing by zero.
            if (const auto* divisor = limit (keyword::multipleOf); divisor != nullptr && (double) *divisor > 0.0)
            {
                const auto quotient = number / (double) *divisor;

                // 7.5 by 2.5 gives 3 and passes; 7 by 2 gives 3.5 and fails. A quotient that
                // overflows to infinity needs its own test, because floor would leave it equal to
                // itself.
                if (! std::isfinite (quotient) || std::floor (quotient) != quotient)
                    return fail (path, text + " is not a multiple of " + divisor->toString());
            }

            return {};
        }

        // Applies the string keywords, the pattern before the lengths, so a text that breaks both
        // is reported for its pattern.
        Outcome checkString (const juce::var& value, const Keywords& keywords, const juce::String& path,
                             EvaluatedSet&)
        {
            if (! value.isString())
                return {};

            const auto text = value.toString();

            if (const auto* pattern = keywords.getVarPointer (keyword::pattern); pattern != nullptr && pattern->isString())
            {
                bool found = false;

                // A failure from search means that the text is too long to be matched at all; an
                // ordinary mismatch comes back through found instead.
                if (auto failure = search (pattern->toString(), text, path, found))
                    return failure;

                if (! found)
                    return fail (path, "'" + text + "' does not match " + pattern->toString());
            }

            // juce::String counts code points, as the schema's lengths do.
            const auto length = (juce::int64) text.length();

            if (const auto* minimum = numberKeyword (keywords, keyword::minLength); minimum != nullptr && length < countOf (*minimum))
                return fail (path, "'" + text + "' is shorter than " + juce::String (countOf (*minimum)) + " characters");

            if (const auto* maximum = numberKeyword (keywords, keyword::maxLength); maximum != nullptr && length > countOf (*maximum))
                return fail (path, "'" + text + "' is longer than " + juce::String (countOf (*maximum)) + " characters");

            return {};
        }

        // Applies the array keywords. Items are validated before the count, uniqueness and
        // contains, so a problem inside an item is reported ahead of one with the array as a
        // whole. Items get a null set, because their property names belong to other objects than
        // this value.
        Outcome checkArray (const juce::var& value, const Keywords& keywords, const juce::String& path,
                            EvaluatedSet&)
        {
            const auto* elements = value.getArray();

            if (elements == nullptr)
                return {};

            const auto size = elements->size();
            int firstUnchecked = 0;

            if (const auto* prefix = keywords[keyword::prefixItems].getArray())
            {
                // The number of items that have a positional schema of their own. With three items
                // and two prefix schemas, items 0 and 1 are checked here and item 2 by "items"; an
                // array shorter than the prefix is not a failure in itself.
                firstUnchecked = juce::jmin (size, prefix->size());

                for (int i = 0; i < firstUnchecked; ++i)
                    if (auto failure = validate (elements->getReference (i), prefix->getReference (i),
                                                 childPath (path, i), nullptr))
                        return failure;
            }

            if (const auto* items = keywords.getVarPointer (keyword::items))
                for (int i = firstUnchecked; i < size; ++i)
                    if (auto failure = validate (elements->getReference (i), *items, childPath (path, i), nullptr))
                        return failure;

            if (auto failure = checkCount (keywords, keyword::minItems, keyword::maxItems, size, "items", path))
                return failure;

            // Compares each pair once, so the work grows with the square of the size: 100 items
            // without duplicates take 4950 comparisons.
            if (const auto* unique = keywords.getVarPointer (keyword::uniqueItems); unique != nullptr && unique->isBool() && (bool) *unique)
                for (int j = 0; j < size; ++j)
                    for (int k = j + 1; k < size; ++k)
                        if (strictDeepEquals (elements->getReference (j), elements->getReference (k)))
                            return fail (path, "items must be unique, " + elements->getReference (j).toString() + " appears twice");

            if (const auto* contains = keywords.getVarPointer (keyword::contains))
            {
                bool matched = false;

                // Stops at the first item that fits and discards the failures of the others. An
                // empty array never enters the loop, so it fails contains.
                for (int j = 0; j < size && ! matched; ++j)
                    matched = ! validate (elements->getReference (j), *contains, childPath (path, j), nullptr).has_value();

                if (! matched)
                    return fail (path, "no item matches the required shape");
            }

            return {};
        }

        // Applies the object keywords: first each member against the schemas that describe it,
        // then required names, the names themselves and the count. It records in evaluated which
        // members were described, for checkUnevaluated.
        Outcome checkObject (const juce::var& value, const Keywords& keywords, const juce::String& path,
                             EvaluatedSet& evaluated)
        {
            auto* object = value.getDynamicObject();

            if (object == nullptr)
                return {};

            const auto& members = object->getProperties();
            auto* properties = keywords[keyword::properties].getDynamicObject();
            auto* patternProperties = keywords[keyword::patternProperties].getDynamicObject();
            const auto* additional = keywords.getVarPointer (keyword::additionalProperties);

            for (const auto& member : members)
            {
                const auto name = member.name.toString();
                const auto memberPath = childPath (path, name);
                // A member can be checked by properties and by several patterns in turn, and it
                // has to pass them all. The flag only remembers whether one of them applied, since
                // additionalProperties is for the members that none describes.
                bool matched = false;

                if (properties != nullptr)
                {
                    if (const auto* schema = properties->getProperties().getVarPointer (member.name))
                    {
                        matched = true;

                        if (auto failure = validate (member.value, *schema, memberPath, nullptr))
                            return failure;
                    }
                }

                if (patternProperties != nullptr)
                {
                    for (const auto& entry : patternProperties->getProperties())
                    {
                        bool found = false;

                        // A pattern that cannot be compiled comes back as found, so its schema
                        // then applies to every member and none of them reaches
                        // additionalProperties.
                        if (auto failure = search (entry.name.toString(), name, memberPath, found))
                            return failure;

                        if (! found)
                            continue;

                        matched = true;

                        if (auto failure = validate (member.value, entry.value, memberPath, nullptr))
                            return failure;
                    }
                }

                // A member that neither a schema above nor additionalProperties covers stays out
                // of the set, so that checkUnevaluated still judges it.
                if (matched)
                {
                    evaluated.insert (name);
                }
                else if (additional != nullptr)
                {
                    // false is handled apart to name the property in the message; validate would
                    // only say that no value is allowed here.
                    if (additional->isBool() && ! (bool) *additional)
                        return fail (memberPath, "unknown property '" + name + "'");

                    if (auto failure = validate (member.value, *additional, memberPath, nullptr))
                        return failure;

                    evaluated.insert (name);
                }
            }

            if (const auto* required = keywords[keyword::required].getArray())
            {
                for (const auto& entry : *required)
                {
                    const auto name = scalarText (entry);

                    // An entry without text names no property and is skipped.
                    if (name.isNotEmpty() && ! members.contains (name))
                        return fail (path, "missing required property '" + name + "'");
                }
            }

            if (const auto* names = keywords.getVarPointer (keyword::propertyNames))
            {
                for (const auto& member : members)
                {
                    const auto memberPath = childPath (path, member.name.toString());

                    // The name is validated as a string value, so keywords such as pattern and
                    // maxLength work on it. Only the sentence of the inner failure is quoted,
                    // because message() puts the path in front of the whole.
                    if (auto failure = validate (member.name.toString(), *names, memberPath, nullptr))
                        return fail (memberPath, "property name '" + member.name.toString()
                                                     + "' is not allowed here (" + failure->sentence + ")");
                }
            }

            return checkCount (keywords, keyword::minProperties, keyword::maxProperties, members.size(), "properties", path);
        }

        // Applies the keywords that hold further schemas for the same value, which is why the path
        // stays unchanged. Names described by branches that pass are merged into evaluated, so
        // that unevaluatedProperties can see through the composition.
        Outcome checkComposition (const juce::var& value, const Keywords& keywords, const juce::String& path,
                                  EvaluatedSet& evaluated)
        {
            if (const auto* all = keywords[keyword::allOf].getArray())
                for (const auto& schema : *all)
                    if (auto failure = validate (value, schema, path, &evaluated))
                        return failure;

            if (const auto* any = keywords[keyword::anyOf].getArray())
            {
                std::vector<Failure> misses;

                // The loop goes on after a branch has passed, because each passing branch can
                // describe other names: if one describes "a" and another "b", both have to reach
                // the evaluated set.
                for (const auto& schema : *any)
                {
                    EvaluatedSet branchSet;

                    if (auto failure = validate (value, schema, path, &branchSet))
                        misses.push_back (*failure);
                    else
                        evaluated.insert (branchSet.begin(), branchSet.end());
                }

                // An empty anyOf fails here as well, with 0 misses for 0 branches, and gets the
                // general sentence of chosenMiss.
                if ((int) misses.size() == any->size())
                    return chosenMiss (misses, path);
            }

            if (const auto* one = keywords[keyword::oneOf].getArray())
            {
                std::vector<Failure> misses;
                EvaluatedSet passedSet;
                int passes = 0;

                for (const auto& schema : *one)
                {
                    EvaluatedSet branchSet;

                    if (auto failure = validate (value, schema, path, &branchSet))
                    {
                        misses.push_back (*failure);
                    }
                    else
                    {
                        ++passes;
                        // A second pass overwrites the set, but it is read only when exactly one
                        // branch has passed.
                        passedSet = std::move (branchSet);
                    }
                }

                // Passing more than one shape is an error for oneOf, unlike anyOf, and none of the
                // misses would explain it, so the message gives the number of passes.
                if (passes > 1)
                    return fail (path, "is ambiguous: it matches " + juce::String (passes)
                                           + " of the allowed shapes, which must be exactly one");

                if (passes == 0)
                    return chosenMiss (misses, path);

                evaluated.insert (passedSet.begin(), passedSet.end());
            }

            // Turns the result round: the inner failure is the wanted outcome and its message is
            // dropped. No set is passed, because a schema that must not match describes no
            // properties.
            if (const auto* notSchema = keywords.getVarPointer (keyword::notSchema))
                if (! validate (value, *notSchema, path, nullptr).has_value())
                    return fail (path, "matches a shape that is not allowed here");

            if (const auto* condition = keywords.getVarPointer (keyword::ifSchema))
            {
                EvaluatedSet conditionSet;
                // A condition that does not hold is no failure; it only selects the branch.
                // Without an "if", neither "then" nor "else" is looked at.
                const auto holds = ! validate (value, *condition, path, &conditionSet).has_value();

                // The condition describes properties too, but its names count only when it holds,
                // even if there is no "then".
                if (holds)
                    evaluated.insert (conditionSet.begin(), conditionSet.end());

                if (const auto* branch = keywords.getVarPointer (holds ? keyword::thenSchema : keyword::elseSchema))
                    if (auto failure = validate (value, *branch, path, &evaluated))
                        return failure;
            }

            return {};
        }

        // Judges the members that no earlier step of this schema has described. If properties
        // covers "a", an allOf branch covers "b" and the value has "a", "b" and "c", only "c" is
        // checked here.
        Outcome checkUnevaluated (const juce::var& value, const Keywords& keywords, const juce::String& path,
                                  EvaluatedSet& evaluated)
        {
            auto* object = value.getDynamicObject();
            const auto* unevaluated = keywords.getVarPointer (keyword::unevaluatedProperties);

            if (object == nullptr || unevaluated == nullptr)
                return {};

            for (const auto& member : object->getProperties())
            {
                const auto name = member.name.toString();

                if (evaluated.count (name) != 0)
                    continue;

                const auto memberPath = childPath (path, name);

                if (unevaluated->isBool() && ! (bool) *unevaluated)
                    return fail (memberPath, "property '" + name + "' does not belong to this shape");

                if (auto failure = validate (member.value, *unevaluated, memberPath, nullptr))
                    return failure;

                // Recorded so that validate passes the name on and an enclosing schema's
                // unevaluatedProperties does not judge the member again.
                evaluated.insert (name);
            }

            return {};
        }

        // A failed anyOf or oneOf names the deepest shape miss, else the deepest constant miss:
        // the branch that got furthest into the value says the most about what is wrong.
        static Outcome chosenMiss (const std::vector<Failure>& misses, const juce::String& path)
        {
            // The kind of miss counts before the depth: a const miss at "/kind" loses to a missing
            // property at the root, although its path is longer. The chosen Failure keeps its
            // flag, so an enclosing anyOf or oneOf ranks it the same way.
            Outcome shapeMiss, constMiss;

            for (const auto& miss : misses)
                keepDeeper (miss.isConstMiss ? constMiss : shapeMiss, miss);

            if (shapeMiss.has_value())
                return shapeMiss;

            if (constMiss.has_value())
                return constMiss;

            return fail (path, "matches none of the allowed shapes");
        }

        // Searches the UTF-8 bytes of the text for the pattern anywhere; found is true also
        // when the pattern cannot be compiled.
        Outcome search (const juce::String& pattern, const juce::String& text, const juce::String& path, bool& found)
        {
            // Set before the first return, so that a pattern that cannot be used never causes a
            // mismatch.
            found = true;
            const auto* expression = compiled (pattern);

            if (expression == nullptr)
                return {};

            const auto bytes = text.toStdString();

            // The limit counts UTF-8 bytes, not characters, and exactly 10000 are still matched.
            // As the test follows the compiling, a long text gets no message when the pattern is
            // unusable anyway.
            if (bytes.size() > maxMatchedTextBytes)
                return fail (path, "text of " + juce::String ((juce::int64) bytes.size())
                                       + " bytes is too long to check against " + pattern);

            try
            {
                found = std::regex_search (bytes, *expression);
            }
            catch (const std::exception&)
            {
                // The matcher gave up (too complex): treated like a pattern it cannot use.
                found = true;
            }

            return {};
        }

        // Returns the cached expression or compiles and stores a new one; null means that the
        // pattern is too long or that std::regex rejected it. The pointer stays valid while other
        // patterns are added, because a std::map does not move its entries, but not after the
        // cache is cleared.
        const std::regex* compiled (const juce::String& pattern)
        {
            const auto cached = patterns.compiled.find (pattern);

            if (cached != patterns.compiled.end())
                return &cached->second;

            const auto bytes = pattern.toStdString();

            if (bytes.size() > maxPatternBytes)
                return nullptr;

            try
            {
                // Not cached when it fails, so the next use tries again.
                return &patterns.compiled.emplace (pattern, std::regex (bytes, std::regex::ECMAScript)).first->second;
            }
            catch (const std::exception&)
            {
                return nullptr;
            }
        }

        // Both references are borrowed, so the schema and the cache must outlive this object. The
        // schema must also stay unchanged during a run, since activeReferences holds pointers into
        // it.
        const juce::var& root;
        JsonSchemaValidator::PatternCache& patterns;
        // Used as a stack: the references on the way from the root to the current value, each with
        // the place where it was followed.
        std::vector<std::pair<const juce::var*, juce::String>> activeReferences;
    };

    // Shared by both public entry points; an empty text means that the value passed. The depth
    // tests have to come before validate, whose recursion follows the nesting of both the value
    // and the schema.
    juce::String firstProblem (const juce::var& value, const juce::var& schema,
                               JsonSchemaValidator::PatternCache& patterns)
    {
        // Both are walked recursively: a value or schema beyond the depth every document is
        // held to (or one that contains itself) is refused rather than risking the stack.
        if (! jsonDepthWithin (schema))
            return "(root): the schema is nested deeper than 128 levels";

        if (! jsonDepthWithin (value))
            return "(root): the value is nested deeper than 128 levels";

        // Made anew for each run, so no reference stays marked as active from an earlier document;
        // only the compiled patterns carry over.
        Validation validation (schema, patterns);
        const auto failure = validation.validate (value, schema, {}, nullptr);
        return failure.has_value() ? failure->message() : juce::String();
    }
}

JsonSchemaValidator::JsonSchemaValidator()
    : patterns (std::make_unique<PatternCache>())
{
}

// Defaulted here rather than in the header, because unique_ptr can destroy a PatternCache only
// where the type is complete.
JsonSchemaValidator::~JsonSchemaValidator() = default;

// Keeps a deep copy, so that later changes to the caller's objects cannot reach a check. The lock
// makes this wait for a running validate, which holds pointers into the old schema.
void JsonSchemaValidator::setSchema (const juce::var& newSchema)
{
    const juce::ScopedLock sl (lock);
    schema = newSchema.clone();
    // The entries are keyed by their text and would still be right for the new schema; clearing
    // drops the patterns it no longer uses.
    patterns->compiled.clear();
}

// Holds the lock for the whole check, not just while reading the schema, because the run also adds
// to the shared pattern cache. Checks on one validator therefore run one after the other.
juce::String JsonSchemaValidator::validate (const juce::var& document) const
{
    const juce::ScopedLock sl (lock);

    // Without an object as its schema the validator checks nothing, and the empty text reads as no
    // problem.
    if (schema.getDynamicObject() == nullptr)
        return {};

    return firstProblem (document, schema, *patterns);
}

// Checks against a schema given for this call alone. The cache is local, so no lock is needed, but
// the patterns are compiled again each time; for repeated checks a JsonSchemaValidator keeps them.
juce::String validateAgainstSchema (const juce::var& value, const juce::var& schema)
{
    JsonSchemaValidator::PatternCache patterns;
    return firstProblem (value, schema, patterns);
}
}
