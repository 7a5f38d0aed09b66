/*
 * Builds style ids from free text, adds placement hints to schema messages and lists how two
 * documents differ. The difference walk recurses through objects and same-length arrays, carries
 * the dotted path down with it and appends to one array owned by the caller, so entries stand in
 * visiting order. Nothing is kept between calls.
 */
#include "Service/Styles/StyleWriting.h"

#include "Service/JsonEquality.h"

namespace Service
{
namespace
{
    // Upper-case letters fail this test, so makeUserId lower-cases the text before asking.
    bool isSlugCharacter (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }

    // An empty path adds no dot: "macros" at the top stays "macros", and a key below it gives
    // "macros.key".
    juce::String joinedPath (const juce::String& path, const juce::String& key)
    {
        return path.isEmpty() ? key : path + "." + key;
    }

    juce::var change (const juce::String& path, const char* op, const juce::var& from, const juce::var& to)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("path", path);
        entry->setProperty ("op", op);

        // The clone keeps later edits of the document out of the entry, as a plain copy of a var
        // shares its objects and arrays.
        if (! from.isVoid())
            entry->setProperty ("from", from.clone());

        if (! to.isVoid())
            entry->setProperty ("to", to.clone());

        return entry;
    }
}

juce::String makeUserId (const juce::String& text)
{
    juce::String slug;
    bool inRun = false;

    for (auto c : text.toLowerCase())
    {
        if (isSlugCharacter (c))
        {
            // The dash waits until the next run starts, so separators at either end leave none:
            // "--a  b!" gives "a-b".
            if (! inRun && slug.isNotEmpty())
                slug << '-';

            slug << juce::String::charToString (c);
            inRun = true;
        }
        else
        {
            inRun = false;
        }
    }

    if (slug.isEmpty() || ! (slug[0] >= 'a' && slug[0] <= 'z'))
        slug = "user-" + slug;

    return slug;
}

juce::String explainSchemaError (const juce::var& document, const juce::String& message)
{
    if (message.isEmpty())
        return {};

    if (message.startsWith ("/macros/"))
    {
        // Cuts the name out of the message: "/macros/swing/x: bad" gives "swing".
        const auto knob = message.fromFirstOccurrenceOf ("/macros/", false, false)
                              .upToFirstOccurrenceOf (":", false, false)
                              .upToFirstOccurrenceOf ("/", false, false)
                              .trim();

        // The first part holding the knob wins; when none does, the message passes on unchanged.
        if (knob.isNotEmpty())
            if (auto* macros = document.getProperty ("macros", {}).getDynamicObject())
                for (const auto& part : macros->getProperties())
                    if (auto* knobs = part.value.getDynamicObject(); knobs != nullptr && knobs->hasProperty (knob))
                        return message + " (the knob lives at macros." + part.name.toString() + "." + knob + ")";
    }

    if (message.startsWith ("/rules/") && message.contains ("missing required property 'kind'"))
        return message + " (a rule is written whole, {kind, ...}, at its dotted id: rules.family.name)";

    return message;
}

void diffDocuments (const juce::var& oldDocument, const juce::var& newDocument, const juce::String& path,
                    juce::Array<juce::var>& changes)
{
    if (strictDeepEquals (oldDocument, newDocument))
        return;

    auto* oldObject = oldDocument.getDynamicObject();
    auto* newObject = newDocument.getDynamicObject();

    if (oldObject != nullptr && newObject != nullptr)
    {
        const auto& oldProperties = oldObject->getProperties();
        const auto& newProperties = newObject->getProperties();

        for (const auto& property : oldProperties)
        {
            const auto childPath = joinedPath (path, property.name.toString());

            // A key on both sides is compared in depth, so a nested edit is reported at its own
            // path and not as a change of the whole object.
            if (const auto* newValue = newProperties.getVarPointer (property.name))
                diffDocuments (property.value, *newValue, childPath, changes);
            else
                changes.add (change (childPath, "remove", property.value, {}));
        }

        for (const auto& property : newProperties)
            if (! oldProperties.contains (property.name))
                changes.add (change (joinedPath (path, property.name.toString()), "add", {}, property.value));

        return;
    }

    const auto* oldArray = oldDocument.getArray();
    const auto* newArray = newDocument.getArray();

    // Arrays of different length fall through to the end: [1, 2] against [1, 2, 3] gives one
    // "change" carrying both arrays whole.
    if (oldArray != nullptr && newArray != nullptr && oldArray->size() == newArray->size())
    {
        for (int i = 0; i < oldArray->size(); ++i)
            diffDocuments (oldArray->getReference (i), newArray->getReference (i), joinedPath (path, juce::String (i)),
                           changes);

        return;
    }

    changes.add (change (path, "change", oldDocument, newDocument));
}
}
