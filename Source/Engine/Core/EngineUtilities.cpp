/*
 * Helpers that complete stored state, build or correct ids, and turn identifiers and knob settings
 * into usable values. The two id lists are linked: the instance-only list is built from the
 * bond-shared one, so an id added there appears in both. Only the log gate keeps data that changes
 * between calls, which is why it alone takes a mutex.
 */
#include "Engine/Core/EngineUtilities.h"

#include "Selkor.h"
#include "Service/Styles/StyleLoader.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace selkor
{
void fillMissingParameterNodes (juce::AudioProcessor& processor, juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    static const juce::Identifier parameterNode { "PARAM" };

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // Without a range or an id a parameter cannot be stored as an id and a plain value, so it
        // is skipped.
        if (ranged == nullptr || ranged->getParameterID().isEmpty())
            continue;

        const auto& id = ranged->getParameterID();

        // A node the tree already has is the tree's to keep, even when out of range.
        if (tree.getChildWithProperty (ids::id, id).isValid())
            continue;

        juce::ValueTree node (parameterNode);
        node.setProperty (ids::id, id, nullptr);
        // getValue is normalised to 0..1, while the tree holds plain values: a linear 0..200
        // parameter at 0.5 is stored as 100.
        node.setProperty (ids::value, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        // From here on the lookup above finds this node, so a second parameter with the same id
        // adds nothing.
        tree.appendChild (node, nullptr);
    }
}

const juce::StringArray& bondSharedParameterIds()
{
    static const juce::StringArray list { "NOTE:TRANSPOSE", "NOTE:ROOTKEY" };
    return list;
}

const juce::StringArray& instanceOnlyParameterIds()
{
    static const juce::StringArray list = []
    {
        juce::StringArray ids { "MASTER:VOLUME" };
        ids.addArray (bondSharedParameterIds());
        return ids;
    }();

    return list;
}

juce::String rhythmVoiceParameterId (int voice, const juce::String& laneName, const juce::String& parameterName)
{
    static const juce::StringArray voiceParameters { "ITERATIONS", "REPEATS", "IMPACT",
                                                     "THRESHOLD", "PULSES", "ROTATION" };

    // Upper-cased first because the lookup is case-sensitive. The lane name is not checked against
    // a list: voice 4, "swing" and "pulses" give "RHYTHM:L5:SWING:PULSES".
    const auto parameter = parameterName.toUpperCase();

    if (voice < 0 || voice > 20 || ! voiceParameters.contains (parameter))
        return {};

    return "RHYTHM:L" + juce::String (voice + 1) + ":" + laneName.toUpperCase() + ":" + parameter;
}

juce::String canonicaliseStoredStyleId (const Service::StyleLoader& library, juce::ValueTree& tree,
                                        const juce::Identifier& idProperty,
                                        const juce::Identifier& flavourProperty,
                                        juce::UndoManager* undoManager)
{
    // Copied before the property is overwritten, since the log text needs the old id.
    const auto id = tree.getProperty (idProperty).toString();

    if (id.isEmpty())
        return {};

    const auto resolved = library.resolve (id);

    if (! resolved.found())
        return {};

    tree.setProperty (idProperty, resolved.id, undoManager);

    // A flavour the user chose wins over the one the old alias implied.
    if (resolved.flavour.isNotEmpty() && tree.getProperty (flavourProperty).toString().isEmpty())
        tree.setProperty (flavourProperty, resolved.flavour, undoManager);

    // Built for each id the library knows, even one already canonical, so a non-empty result does
    // not prove that the tree changed. The flavour shown is the resolved one, even where the tree
    // kept its own.
    auto text = "'" + id + "' -> '" + resolved.id + "'";

    if (resolved.flavour.isNotEmpty())
        text << " flavour '" << resolved.flavour << "'";

    return text;
}

bool firstTimeSeen (const juce::String& text)
{
    static std::mutex lock;
    static std::set<juce::String> seen;

    const std::lock_guard<std::mutex> guard (lock);
    // insert tells whether the text was new, so testing and recording are one step under the lock.
    // Entries are never removed: each different text stays in memory until the process ends.
    return seen.insert (text).second;
}

juce::String humaniseIdentifier (const juce::String& text)
{
    using Chars = juce::CharacterFunctions;
    juce::String words;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // On the last character this reads the terminating zero, which is not a letter, so a
        // closing dot or the last capital of a run stays as it is.
        const auto next = *(p + 1);

        if (c == '.' && Chars::isLetter (previous) && Chars::isLetter (next))
        {
            words << ' ';
        }
        else if (Chars::isUpperCase (c)
                 && (Chars::isLowerCase (previous) || Chars::isDigit (previous)
                     || (Chars::isUpperCase (previous) && Chars::isLowerCase (next))))
        {
            words << ' ' << juce::String::charToString (Chars::toLowerCase (c));
        }
        else
        {
            words << juce::String::charToString (c);
        }

        // After a dot the next capital sees the dot, not a lower-case letter, and so is not split
        // or lowered: "chord.Swing" gives "chord Swing".
        previous = c;
    }

    return words;
}

void knobPercent (const std::map<juce::String, int>& knobs, const juce::String& knobName, double& value)
{
    const auto found = knobs.find (knobName);

    // The clamp works on whole percents, and 100.0 forces a floating-point division: 150 gives
    // 1.0, 35 gives 0.35 and -5 gives 0.
    if (found != knobs.end())
        value = std::clamp (found->second, 0, 100) / 100.0;
}
}
