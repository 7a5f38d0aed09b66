// Storing a side of the melodic line as a pattern file of the pattern library.

#include "SelkorEngine.h"
#include "Service/JsonFileWriting.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"

namespace
{
    namespace presetFileIds = selkor::ids;

    // A collision counter past this finds no file name: " #01" to " #9999".
    constexpr int maxPatternNameCounter = 9999;

    // A "generated" text comes from a loaded state; a longer one is not a time.
    constexpr int maxPatternStampLength = 64;
}

juce::String SelkorEngine::storePattern (int side)
{
    const auto anti = side == 2;
    const auto source = getMelodicPatternSide (parameters.state, anti);

    if (! source.isValid() || source.getNumChildren() == 0)
    {
        logMessage ("storePattern: %s side has no steps - nothing stored", anti ? "the B" : "the A");
        return {};
    }

    if (patternManager == nullptr)
        return {};

    const auto folder = patternManager->getFolders().own;

    if (! folder.isDirectory())
        if (const auto result = folder.createDirectory(); result.failed())
            logMessage ("Could not create patterns directory: %s", result.getErrorMessage().toRawUTF8());

    auto generated = source[presetFileIds::generated].toString();

    if (generated.isEmpty())
        generated = juce::Time::getCurrentTime().toISO8601 (true);

    // Made a plain file name: the text may come from a loaded file.
    const auto stamp = juce::File::createLegalFileName (Service::presetfiles::patternStamp (generated, side)
                                                            .substring (0, maxPatternStampLength));
    const auto baseLength = Service::presetfiles::patternStampBaseLength (side);
    const auto fileFor = [&folder] (const juce::String& name)
    {
        return Service::presetfiles::containedFile (folder, name + ".slk");
    };

    auto name = "Selkor - " + stamp;

    for (int counter = 1; fileFor (name).exists(); ++counter)
    {
        if (counter > maxPatternNameCounter)
        {
            logMessage ("storePattern: no free file name for 'Selkor - %s' - nothing stored", stamp.toRawUTF8());
            return {};
        }

        name = "Selkor - " + stamp.substring (0, baseLength) + juce::String::formatted (" #%02d", counter);
    }

    const auto file = fileFor (name);

    if (file == juce::File())
    {
        logMessage ("storePattern: refused the name '%s' (a path, not a name)", name.toRawUTF8());
        return {};
    }

    // The file stores the line as "melodic"/"pattern" whichever side it came from.
    juce::ValueTree document (selkor::stateType);
    juce::ValueTree melodic (presetFileIds::melodic);
    juce::ValueTree pattern (presetFileIds::pattern);
    pattern.copyPropertiesFrom (source, nullptr);

    for (const auto& child : source)
        pattern.appendChild (child.createCopy(), nullptr);

    pattern.setProperty (presetFileIds::name, name, nullptr);
    melodic.appendChild (pattern, nullptr);
    document.appendChild (melodic, nullptr);

    auto xml = document.createXml();

    if (xml != nullptr)
        Service::presetfiles::stampAuthorship (*xml, Service::presetfiles::authorIdentity (settings));

    if (xml == nullptr || Service::replaceFileWithText (file, xml->toString()).isNotEmpty())
    {
        logMessage ("Could not create pattern file: %s", file.getFullPathName().toRawUTF8());
        return {};
    }

    return name;
}
