#include "Service/SettingsFile.h"

#include "SelkorEngine.h"
#include "Service/JsonFileWriting.h"
#include "Utility/BoundedXml.h"

namespace
{
    // The framework's tags and attributes, so files written before this class read the same.
    constexpr const char* settingsFileRootTag = "PROPERTIES";
    constexpr const char* settingsFileValueTag = "VALUE";
    constexpr const char* settingsFileNameAttribute = "name";
    constexpr const char* settingsFileValueAttribute = "val";

    /** The inter-process lock lets every thread of this process in at once: reads and writes of
        settings files in one process take turns here as well. Taken after a set's own lock,
        never before it. */
    juce::CriticalSection& settingsFileDiskLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    /** The values of a settings document as the framework's reader takes them: a value held as
        an element is its single-line text. */
    juce::StringPairArray settingsFileValuesOf (const juce::XmlElement& document, bool ignoreCaseOfKeyNames)
    {
        juce::StringPairArray values (ignoreCaseOfKeyNames);

        for (auto* element : document.getChildWithTagNameIterator (settingsFileValueTag))
        {
            const auto name = element->getStringAttribute (settingsFileNameAttribute);

            if (name.isEmpty())
                continue;

            if (auto* child = element->getFirstChildElement())
                values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            else
                values.set (name, element->getStringAttribute (settingsFileValueAttribute));
        }

        return values;
    }

    /** A value that reads as XML is stored as an element, as the framework does; it is checked by
        the bounded reader first, since values are the user's text. */
    std::unique_ptr<juce::XmlElement> settingsFileValueAsXml (const juce::String& value)
    {
        if (! value.trimStart().startsWithChar ('<'))
            return {};

        return selkor::boundedxml::parse (value);
    }
}

namespace Service
{
SettingsFile::SettingsFile (const juce::PropertiesFile::Options& optionsToUse)
    : juce::PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      file (optionsToUse.getDefaultFile()),
      options (optionsToUse),
      valuesOnDisk (optionsToUse.ignoreCaseOfKeyNames)
{
    reload();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
    stopTimer();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock scope (getLock());
    return needsWriting;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock scope (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    return saveChanges().isEmpty();
}

juce::String SettingsFile::saveChanges()
{
    const juce::ScopedLock scope (getLock());
    stopTimer();

    const auto folder = file.getParentDirectory();

    if (file == juce::File() || folder.createDirectory().failed())
        return "cannot write " + file.getFullPathName();

    const juce::ScopedLock diskScope (settingsFileDiskLock());
    const auto processLock = lockOtherProcesses();

    if (processLock != nullptr && ! processLock->isLocked())
        return "cannot lock " + file.getFullPathName() + " for writing";

    const auto merged = mergedWithChanges (readFromDisk());
    const auto problem = writeToDisk (merged);

    if (problem.isNotEmpty())
    {
        SelkorEngine::logMessage ("Settings not saved: %s", problem.toRawUTF8());
        return problem;
    }

    getAllProperties() = merged;
    valuesOnDisk = merged;
    needsWriting = false;
    return {};
}

bool SettingsFile::reload()
{
    const juce::ScopedLock scope (getLock());
    const juce::ScopedLock diskScope (settingsFileDiskLock());
    const auto processLock = lockOtherProcesses();

    if (processLock != nullptr && ! processLock->isLocked())
        return false;

    const auto disk = readFromDisk();
    getAllProperties() = disk.values;
    valuesOnDisk = disk.values;
    needsWriting = false;
    return true;
}

juce::String SettingsFile::damagedFileName (const juce::File& damaged, juce::Time when)
{
    return damaged.getFileName() + ".damaged-" + when.formatted ("%Y%m%d-%H%M%S");
}

SettingsFile::DiskValues SettingsFile::readFromDisk() const
{
    DiskValues disk;
    disk.values.setIgnoresCase (options.ignoreCaseOfKeyNames);

    if (! file.existsAsFile())
        return disk;

    // A settings file holds a few hundred short values and the standalone program's state.
    selkor::boundedxml::Limits limits;
    limits.maxTextBytes = 512 * 1024 * 1024;

    juce::String problem;
    juce::MemoryBlock bytes;

    if (file.getSize() > limits.maxTextBytes)
        problem = "larger than " + juce::String (limits.maxTextBytes) + " bytes";
    else if (! file.loadFileAsData (bytes))
        problem = "cannot be read";

    if (problem.isEmpty())
    {
        auto document = selkor::boundedxml::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(),
                                                   limits, &problem);

        if (document != nullptr && document->hasTagName (settingsFileRootTag))
            disk.values = settingsFileValuesOf (*document, options.ignoreCaseOfKeyNames);
        else if (problem.isEmpty())
            problem = document == nullptr ? "not readable XML" : "not a settings document";
    }

    if (problem.isEmpty())
        return disk;

    // Left in place it would be refused at every start; moved aside, the user can still look at it.
    disk.readable = false;
    const auto aside = file.getSiblingFile (damagedFileName (file, juce::Time::getCurrentTime()));
    const auto target = aside.exists() ? aside.getNonexistentSibling (false) : aside;

    if (file.moveFileTo (target))
        SelkorEngine::logMessage ("%s not read (%s): moved aside to %s; the settings start from their defaults",
                                  file.getFullPathName().toRawUTF8(), problem.toRawUTF8(),
                                  target.getFileName().toRawUTF8());
    else
        SelkorEngine::logMessage ("%s not read (%s) and could not be moved aside; the settings start from their defaults",
                                  file.getFullPathName().toRawUTF8(), problem.toRawUTF8());

    return disk;
}

juce::StringPairArray SettingsFile::mergedWithChanges (const DiskValues& disk)
{
    const auto& current = getAllProperties();

    // A file that could not be read has nothing to merge with: what this instance holds wins whole.
    if (! disk.readable)
        return current;

    auto merged = disk.values;

    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];

        if (! valuesOnDisk.containsKey (key) || valuesOnDisk.getValue (key, {}) != value)
            merged.set (key, value);
    }

    for (const auto& key : valuesOnDisk.getAllKeys())
        if (! current.containsKey (key))
            merged.remove (juce::StringRef (key));

    return merged;
}

juce::String SettingsFile::writeToDisk (const juce::StringPairArray& values) const
{
    juce::XmlElement document (settingsFileRootTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (settingsFileValueTag);
        element->setAttribute (settingsFileNameAttribute, values.getAllKeys()[i]);

        if (auto asXml = settingsFileValueAsXml (values.getAllValues()[i]))
            element->addChildElement (asXml.release());
        else
            element->setAttribute (settingsFileValueAttribute, values.getAllValues()[i]);
    }

    return replaceFileWithText (file, document.toString());
}

std::unique_ptr<juce::InterProcessLock::ScopedLockType> SettingsFile::lockOtherProcesses() const
{
    if (options.processLock == nullptr)
        return {};

    return std::make_unique<juce::InterProcessLock::ScopedLockType> (*options.processLock);
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}
}
