#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Service
{
/** One instance's view of a settings file that other instances (standalone programs and
    plug-ins in several hosts) read and write at the same time, under the options' inter-process
    lock.

    A file is checked by the bounded XML reader before anything parses it: one it refuses, or
    that does not read as a settings document, is renamed aside with a time stamp ("....xml
    .damaged-20261218-142233"), one diagnostic line says so, and the instance starts with
    defaults. A save writes only the keys this instance set or removed since it last read or wrote
    the file: under the lock it reads the file again, applies those changes to what it finds,
    writes the result to a temporary file beside it and renames that over the old one, so two
    instances that change different keys both keep theirs, and the values others wrote are
    picked up.

    Values: any thread but the audio and MIDI threads (the set's own lock guards them). Saves run
    from a message-thread timer after a change, or where a caller asks. */
class SettingsFile final : public juce::PropertySet,
                           private juce::Timer
{
public:
    /** Reads options.getDefaultFile(); the options' lock, when given, must outlive the object. */
    explicit SettingsFile (const juce::PropertiesFile::Options& options);

    /** Saves what is left to save. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** True while this instance holds changes the file lacks. */
    bool needsToBeSaved() const;

    /** Saves when there are changes; true when there were none or the save succeeded. */
    bool saveIfNeeded();

    /** Merges this instance's changes into the file now; true when the file holds them. */
    bool save();

    /** The same, returning an empty text on success, else the problem ("cannot write <path>").
        A failed save leaves the file as it was and keeps the changes for the next one. */
    juce::String saveChanges();

    /** Replaces the values with the file's, dropping changes not saved; false when the lock
        could not be had. */
    bool reload();

    /** The name a damaged file is moved to: its own name + ".damaged-" + the local time as
        yyyymmdd-hhmmss. */
    static juce::String damagedFileName (const juce::File& file, juce::Time when);

private:
    struct DiskValues
    {
        juce::StringPairArray values;
        bool readable = true;
    };

    DiskValues readFromDisk() const;
    juce::StringPairArray mergedWithChanges (const DiskValues& disk);
    juce::String writeToDisk (const juce::StringPairArray& values) const;
    std::unique_ptr<juce::InterProcessLock::ScopedLockType> lockOtherProcesses() const;

    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const juce::PropertiesFile::Options options;

    /** The values as this instance last read or wrote them in the file: what it changed since
        is what differs from these. Guarded by the set's lock. */
    juce::StringPairArray valuesOnDisk;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
}
