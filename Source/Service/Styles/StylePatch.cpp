/*
 * Applies, reads and merges style documents as JSON trees. applyStylePatch carries out a patch: a
 * null deletes, an object merges, and a key with dots is a path that applyDottedKey walks through
 * objects and arrays. valueAtPath reads along such paths, and mergeStyle lays one document over
 * another without carrying out deletions or paths. Property names may contain dots themselves, so
 * walking a path prefers the longest name that exists. The results are fresh copies; target,
 * patch, base and overlay stay unchanged.
 */
#include "Service/Styles/StylePatch.h"

namespace Service
{
namespace
{
    juce::DynamicObject* asObject (const juce::var& value)
    {
        return value.getDynamicObject();
    }

    // The empty test comes first because a JUCE Identifier must not be made from an empty string.
    bool hasKey (juce::DynamicObject& object, const juce::String& key)
    {
        return key.isNotEmpty() && object.hasProperty (key);
    }

    // Splits at every dot; empty pieces stay, so "a..b" gives "a", "", "b".
    juce::StringArray splitAtDots (const juce::String& key)
    {
        juce::StringArray pieces;
        int start = 0;

        for (;;)
        {
            const auto dot = key.indexOfChar (start, '.');

            if (dot < 0)
            {
                pieces.add (key.substring (start));
                return pieces;
            }

            pieces.add (key.substring (start, dot));
            start = dot + 1;
        }
    }

    // Joins the first count pieces: "a", "b", "c" with a count of 2 gives "a.b". Empty pieces were
    // kept by the split, so joining all of them restores the original text.
    juce::String joinPieces (const juce::StringArray& pieces, int count)
    {
        return pieces.joinIntoString (".", 0, count);
    }

    // An index piece is decimal digits only. A piece too long to fit an int is kept as the
    // largest int, which no array size reaches.
    bool readIndexPiece (const juce::String& piece, int& index)
    {
        if (piece.isEmpty() || ! piece.containsOnly ("0123456789"))
            return false;

        // Leading zeros do not count towards the length: "007" is 7. "0" is trimmed to nothing,
        // which still reads as 0. Nine digits always fit an int.
        const auto digits = piece.trimCharactersAtStart ("0");
        index = digits.length() > 9 ? std::numeric_limits<int>::max() : digits.getIntValue();
        return true;
    }

    // An object with a "kind" is taken as a complete rule, which applyDottedKey may store under a
    // dotted name as it is.
    bool isWholeRule (const juce::var& value)
    {
        auto* object = asObject (value);
        return object != nullptr && object->hasProperty ("kind");
    }

    void addError (juce::StringArray* errors, const juce::String& line)
    {
        if (errors != nullptr)
            errors->add (line);
    }

    // One line per key: a key that already explained itself gets no second line.
    void reportNothingFound (juce::StringArray* errors, const juce::String& key)
    {
        if (errors != nullptr
            && (errors->isEmpty() || ! errors->strings.getLast().startsWith (key + ":")))
            errors->add (key + ": the path resolves to nothing");
    }

    // Sets, merges or removes a single property whose name is taken literally. Two objects merge
    // through applyStylePatch, so nested patches may hold deletions and dotted keys too; in other
    // cases the value replaces what was there.
    void applyLeaf (juce::DynamicObject& object, const juce::String& key, const juce::var& value,
                    juce::StringArray* errors)
    {
        if (key.isEmpty())
            return;

        // A JSON null arrives as a void var and means deletion. Removing a key that does not exist
        // does nothing.
        if (value.isVoid())
        {
            object.removeProperty (key);
            return;
        }

        const auto existing = object.getProperty (key);

        if (asObject (value) != nullptr && asObject (existing) != nullptr)
            object.setProperty (key, applyStylePatch (existing, value, errors));
        else
            object.setProperty (key, value.clone());
    }

    // Follows a dotted key down from the result until one piece is left, then writes there. Each
    // round consumes an array index or the longest run of pieces that names an existing property.
    // Where nothing exists the way is built, except for deletions.
    void applyDottedKey (const juce::var& result, const juce::String& key, const juce::var& value,
                         juce::StringArray* errors)
    {
        auto pieces = splitAtDots (key);
        auto current = result; // shares the result's objects, so writes land in the result

        while (pieces.size() > 1)
        {
            if (auto* array = current.getArray())
            {
                int index = 0;

                // An index on the way must name an existing element; only the last piece may point
                // one past the end.
                if (readIndexPiece (pieces[0], index) && index < array->size())
                {
                    current = array->getReference (index);
                    pieces.remove (0);
                    continue;
                }

                addError (errors, key + ": '" + pieces[0] + "' is not an index of that array ("
                                      + juce::String (array->size()) + " elements)");
                reportNothingFound (errors, key);
                return;
            }

            auto* object = asObject (current);

            if (object == nullptr)
            {
                reportNothingFound (errors, key);
                return;
            }

            // If all remaining pieces together name a property, they become one leaf. For
            // "rules.bass.root" with a rule called "bass.root", the first round steps into "rules"
            // and the second finds "bass.root" here.
            const auto rest = joinPieces (pieces, pieces.size());

            if (hasKey (*object, rest))
            {
                pieces = juce::StringArray (rest);
                break;
            }

            // Longest run first, so an existing "a.b" wins over "a". All pieces together were just
            // tried, hence the start at one less.
            int run = 0;

            for (int count = pieces.size() - 1; count >= 1 && run == 0; --count)
                if (hasKey (*object, joinPieces (pieces, count)))
                    run = count;

            if (run == 0)
            {
                // A new rule keeps its dotted name: if "rules" exists without "bass.root", a whole
                // rule sent to "rules.bass.root" is added under the key "bass.root", not as "root"
                // inside a new "bass".
                if (isWholeRule (value))
                {
                    object->setProperty (rest, value.clone());
                    return;
                }

                // Any other value nests: one piece names the next object to create.
                run = 1;
            }

            const auto runKey = joinPieces (pieces, run);

            // An empty piece ("a..b", ".a") cannot name a property: a key "" would make the
            // document unreadable as JSON.
            if (runKey.isEmpty())
            {
                reportNothingFound (errors, key);
                return;
            }

            auto next = object->getProperty (runKey);

            // A missing value and a plain one such as a number are treated alike: both give way to
            // a new object so that the path can go on.
            if (asObject (next) == nullptr && next.getArray() == nullptr)
            {
                // The rest of the path lies in new empty objects. Create them only when the
                // key will land there: a deletion, or a path that ends in nothing, must leave
                // no empty objects behind.
                if (value.isVoid())
                    return;

                // A whole rule with several pieces left needs no such test, because the next round
                // stores it under all of them as one key. With a single piece left it is an
                // ordinary leaf, which needs a name.
                if (! isWholeRule (value) || pieces.size() - run == 1)
                {
                    for (int i = run; i < pieces.size() - 1; ++i)
                    {
                        if (pieces[i].isEmpty())
                        {
                            reportNothingFound (errors, key);
                            return;
                        }
                    }

                    if (pieces[pieces.size() - 1].isEmpty())
                        return;
                }

                next = juce::var (new juce::DynamicObject());
                object->setProperty (runKey, next);
            }

            // Both vars share one object, so the next round still writes into the result.
            current = next;
            pieces.removeRange (0, run);
        }

        const auto& piece = pieces[0];

        if (auto* array = current.getArray())
        {
            int index = 0;

            // With three elements, index 2 changes the last one, 3 appends and 4 is an error.
            if (! readIndexPiece (piece, index) || index > array->size())
            {
                addError (errors, key + ": index " + piece + " is out of range (" + juce::String (array->size())
                                      + " elements; " + juce::String (array->size()) + " appends)");
                return;
            }

            // Removal moves later elements down, and keys are applied in order: after "list.0" is
            // deleted, "list.1" in the same patch means the former element 2. Deleting one past
            // the end does nothing.
            if (value.isVoid())
            {
                if (index < array->size())
                    array->remove (index);
            }
            else if (index == array->size())
            {
                array->add (value.clone());
            }
            else
            {
                auto& element = array->getReference (index);
                element = asObject (element) != nullptr && asObject (value) != nullptr
                              ? applyStylePatch (element, value, errors)
                              : value.clone();
            }

            return;
        }

        if (auto* object = asObject (current))
            applyLeaf (*object, piece, value, errors);
    }

    // Decides whether an overlay object takes the place of the base object instead of merging with
    // it. If either side is not an object the answer is false, and mergeStyle lets the overlay win
    // anyway.
    bool replacesWhole (const juce::Identifier& key, const juce::var& base, const juce::var& overlay,
                        bool optionsRule)
    {
        auto* baseObject = asObject (base);
        auto* overlayObject = asObject (overlay);

        if (baseObject == nullptr || overlayObject == nullptr)
            return false;

        // Fields of one kind would be left over in a rule of another kind if the two were merged.
        if (baseObject->hasProperty ("kind") && overlayObject->hasProperty ("kind")
            && baseObject->getProperty ("kind").toString() != overlayObject->getProperty ("kind").toString())
            return true;

        if (! optionsRule || key.toString() != "options")
            return false;

        // Options sharing a name with the base adjust it; options sharing none are a new set. Over
        // {"a": 1, "b": 2}, {"b": 5} merges to a 1 and b 5, while {"c": 3} leaves only c. An empty
        // overlay shares nothing and so clears the options.
        for (const auto& property : overlayObject->getProperties())
            if (baseObject->hasProperty (property.name))
                return false;

        return true;
    }
}

// Returns a patched copy of target. A patch that is not an object replaces the target outright,
// and a target that is not an object counts as an empty one. errors may be null, in which case
// problems are dropped.
juce::var applyStylePatch (const juce::var& target, const juce::var& patch, juce::StringArray* errors)
{
    auto* patchObject = asObject (patch);

    if (patchObject == nullptr)
        return patch.clone();

    auto result = asObject (target) != nullptr ? target.clone() : juce::var (new juce::DynamicObject());
    auto& resultObject = *result.getDynamicObject();

    for (const auto& property : patchObject->getProperties())
    {
        const auto key = property.name.toString();

        // Tested against the result as it stands now: a property whose literal name has dots is
        // hit directly, even if an earlier key of this patch created it.
        if (! key.containsChar ('.') || hasKey (resultObject, key))
            applyLeaf (resultObject, key, property.value, errors);
        else
            applyDottedKey (result, key, property.value, errors);
    }

    return result;
}

// Returns a copy of what lies at a path, or a void var when any step fails. Empty pieces are
// skipped here, unlike in a patch, so "a..b" reads the same as "a.b" and an empty path gives the
// whole value.
juce::var valueAtPath (const juce::var& value, const juce::String& path)
{
    juce::StringArray pieces;

    for (const auto& piece : splitAtDots (path.trim()))
        if (piece.trim().isNotEmpty())
            pieces.add (piece);

    auto current = value;

    while (! pieces.isEmpty())
    {
        if (const auto* array = current.getArray())
        {
            int index = 0;

            // Reading needs an existing element, so an index equal to the size fails here although
            // a patch may append there.
            if (! readIndexPiece (pieces[0], index) || index >= array->size())
                return {};

            current = array->getReference (index);
            pieces.remove (0);
            continue;
        }

        auto* object = asObject (current);

        if (object == nullptr)
            return {};

        int run = 0;

        // Starts with all the pieces, so "bass.root" as one name is found before "root" inside
        // "bass".
        for (int count = pieces.size(); count >= 1 && run == 0; --count)
            if (hasKey (*object, joinPieces (pieces, count)))
                run = count;

        if (run == 0)
            return {};

        current = object->getProperty (joinPieces (pieces, run));
        pieces.removeRange (0, run);
    }

    return current.clone();
}

// Lays overlay over base, object by object; arrays and plain values are replaced whole. A null in
// the overlay is kept as a value and deletes nothing, which patchStyle relies on to combine stored
// patches. optionsRule turns on the special treatment of "options".
juce::var mergeStyle (const juce::var& base, const juce::var& overlay, bool optionsRule)
{
    auto* baseObject = asObject (base);
    auto* overlayObject = asObject (overlay);

    if (baseObject == nullptr || overlayObject == nullptr)
        return overlay.clone();

    // Built key by key rather than on a clone of base, so that nothing is copied twice.
    auto* resultObject = new juce::DynamicObject();
    juce::var result (resultObject);

    for (const auto& property : baseObject->getProperties())
    {
        // The choice is made here, not inside the recursive call, because it depends on the
        // property's name.
        if (const auto* overlayValue = overlayObject->getProperties().getVarPointer (property.name))
            resultObject->setProperty (property.name,
                                       replacesWhole (property.name, property.value, *overlayValue, optionsRule)
                                           ? overlayValue->clone()
                                           : mergeStyle (property.value, *overlayValue, optionsRule));
        else
            resultObject->setProperty (property.name, property.value.clone());
    }

    // Keys new in the overlay follow those of the base, so the base's order is kept.
    for (const auto& property : overlayObject->getProperties())
        if (! baseObject->hasProperty (property.name))
            resultObject->setProperty (property.name, property.value.clone());

    return result;
}

// Looks up flavours, then the flavour's name, then "patch". A missing level, or a patch that is
// not an object, gives a void var, so callers can tell by isObject whether there is one.
juce::var flavourPatchOf (const juce::var& document, const juce::String& flavour)
{
    if (flavour.isEmpty())
        return {};

    const auto patch = document.getProperty ("flavours", {}).getProperty (flavour, {}).getProperty ("patch", {});
    return asObject (patch) != nullptr ? patch.clone() : juce::var();
}
}
