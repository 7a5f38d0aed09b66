/*
 * Turns the standalone program's command-line words into a record of launch settings and keeps one
 * such record for the whole process. Control runs in three steps: parseCommandLine fills a
 * LaunchParse, describeLaunchError turns a bad one into a message, and setOptions copies the
 * settings to where options() reads them. The parse itself changes no shared state, so it can be
 * run again over the same words. The file walk at the end is separate and works on the raw
 * parameters.
 */
#include "Standalone/LaunchOptions.h"

#include <juce_events/juce_events.h>

namespace
{
    // The record is built on the first call, so code that runs during static initialisation can
    // reach it too. This non-const reference stays inside this file, which leaves setOptions as
    // the one place that writes it.
    LaunchOptions& processOptions()
    {
        static LaunchOptions record;
        return record;
    }
}

const LaunchOptions& options()
{
    return processOptions();
}

const LaunchOptions& defaultOptions()
{
    static const LaunchOptions record;
    return record;
}

void setOptions (const LaunchParse& parse)
{
    // Replaces the whole record, so nothing from an earlier call survives. The copy takes no lock
    // and the record holds strings, so it must be finished before another thread reads options().
    // The error fields are not looked at here; a caller checks describeLaunchError first.
    processOptions() = parse.options;
}

namespace
{
    constexpr int launchMinimumRate = 8000;
    constexpr int launchMaximumRate = 384000;
    constexpr int launchMinimumBlock = 16;
    constexpr int launchMaximumBlock = 8192;

    // Lengths are checked before any conversion, so no digit string can overflow.
    constexpr int launchMaximumRateDigits = 6;
    constexpr int launchMaximumBlockDigits = 5;

    constexpr const char* launchAudioSwitch = "--audio";
    constexpr const char* launchPresetsRootSwitch = "--presets-root";

    bool isLaunchNumber (const juce::String& text, int maximumDigits)
    {
        // The empty test is needed because containsOnly is true for an empty text. Signs, spaces
        // and decimal points fail, and leading zeros count towards the length: "048000" passes as
        // a rate, "0048000" does not.
        return text.isNotEmpty() && text.length() <= maximumDigits
            && text.containsOnly ("0123456789");
    }

    /** Fills the rate and block from "<rate>/<block>", or returns false and leaves them alone. */
    bool readLaunchAudioValue (const juce::String& value, LaunchOptions& into)
    {
        if (value.startsWith ("--"))
            return false;

        const auto slash = value.indexOfChar ('/');

        // Zero or less covers both a missing slash (-1) and an empty rate as in "/256"; the second
        // test refuses "48000/256/2".
        if (slash <= 0 || slash != value.lastIndexOfChar ('/'))
            return false;

        const auto rateText = value.substring (0, slash);
        const auto blockText = value.substring (slash + 1);

        if (! isLaunchNumber (rateText, launchMaximumRateDigits)
            || ! isLaunchNumber (blockText, launchMaximumBlockDigits))
            return false;

        const auto rate = rateText.getIntValue();
        const auto block = blockText.getIntValue();

        if (rate < launchMinimumRate || rate > launchMaximumRate
            || block < launchMinimumBlock || block > launchMaximumBlock)
            return false;

        // Stored only once both numbers have passed, so the pair is either fully set or untouched.
        into.audioSampleRate = rate;
        into.audioBlockSize = block;
        return true;
    }

    bool isLaunchPresetsRoot (const juce::String& value)
    {
        if (value.isEmpty() || value.startsWith ("--") || ! juce::File::isAbsolutePath (value))
            return false;

        const juce::File folder (value);
        // A folder that does not exist yet is accepted and not created here; an existing plain
        // file is refused.
        return ! folder.exists() || folder.isDirectory();
    }

    juce::String launchQuotedOrNothing (const juce::String& value)
    {
        return value.isEmpty() ? juce::String ("nothing") : "'" + value + "'";
    }
}

// Reads left to right and stops at the first error, so the result holds at most one, together with
// the switches read before it. No switch clears a flag, so the order of valid flags does not
// matter.
LaunchParse parseCommandLine (const juce::StringArray& arguments)
{
    LaunchParse parse;
    auto& set = parse.options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i].trim();

        // Single-hyphen words, file names and anything else are not switches of this program.
        if (! argument.startsWith ("--"))
            continue;

        if (argument == launchAudioSwitch || argument == launchPresetsRootSwitch)
        {
            // The next word is taken as the value whatever it looks like: "--audio --quick"
            // reports "--quick" as the bad value and leaves quick unset. At the end of the line
            // the value is empty, which the message shows as "nothing".
            const auto value = i + 1 < arguments.size() ? arguments[i + 1].trim() : juce::String();
            ++i;

            const auto accepted = argument == launchAudioSwitch ? readLaunchAudioValue (value, set)
                                                                : isLaunchPresetsRoot (value);

            if (! accepted)
            {
                parse.optionNeedingValue = argument;
                parse.badValue = value;
                return parse;
            }

            // The audio reader has already stored its numbers, while the folder check only judges.
            // When the switch is repeated, the last folder wins.
            if (argument == launchPresetsRootSwitch)
                set.presetsRoot = value;

            continue;
        }

        if (argument == "--harness")
        {
            // noMcp, noVirtualMidi and noAudio are not implied and need their own switches.
            set.harness = true;
            set.noScan = true;
            set.noPlugins = true;
            set.noLink = true;
            set.noCloud = true;
            set.noTandrel = true;
            set.noTutorial = true;
            set.noGreetWithContent = true;
        }
        else if (argument == "--no-plugins")
        {
            set.noPlugins = true;
            set.noScan = true;
        }
        else if (argument == "--scan-plugins")          set.scanPlugins = true;
        else if (argument == "--quick")                 set.quick = true;
        else if (argument == "--no-scan")               set.noScan = true;
        else if (argument == "--no-tandrel")            set.noTandrel = true;
        else if (argument == "--no-link")               set.noLink = true;
        else if (argument == "--no-cloud")              set.noCloud = true;
        else if (argument == "--no-mcp")                set.noMcp = true;
        else if (argument == "--no-tutorial")           set.noTutorial = true;
        else if (argument == "--no-greet-with-content") set.noGreetWithContent = true;
        else if (argument == "--no-virtual-midi")       set.noVirtualMidi = true;
        else if (argument == "--no-audio")              set.noAudio = true;
        else
        {
            // Matching is exact and case-sensitive, so "--Quick", "--audio=48000/256" and a bare
            // "--" all end here.
            parse.unrecognisedOption = argument;
            return parse;
        }
    }

    return parse;
}

// Text for the message only; the parser does not consult it, so a new switch has to be added both
// here and there.
const juce::StringArray& knownLaunchOptions()
{
    static const juce::StringArray known { "--harness", "--no-plugins", "--no-scan", "--no-tandrel",
                                           "--no-link", "--no-cloud", "--no-mcp", "--no-tutorial",
                                           "--no-greet-with-content", "--no-virtual-midi", "--no-audio",
                                           juce::String (launchAudioSwitch) + " <rate>/<block>",
                                           juce::String (launchPresetsRootSwitch) + " <dir>",
                                           "--scan-plugins", "--quick" };
    return known;
}

juce::String describeLaunchError (const LaunchParse& parse)
{
    if (parse.unrecognisedOption.isNotEmpty())
        return "unknown option " + parse.unrecognisedOption
             + " (known: " + knownLaunchOptions().joinIntoString (", ") + ")";

    const auto& option = parse.optionNeedingValue;

    if (option == launchPresetsRootSwitch)
        return option + " needs an absolute folder (one that exists must be a directory), for example "
             + option + " /tmp/home/Library/Audio/Presets/Ulmora/Selkor, got "
             + launchQuotedOrNothing (parse.badValue);

    // With the folder switch handled above, the remaining switch that takes a value is "--audio".
    // Another one would need its own branch before this.
    if (option.isNotEmpty())
        return option + " needs <rate>/<block>, for example " + option + " 48000/256 (rate "
             + juce::String (launchMinimumRate) + " to " + juce::String (launchMaximumRate)
             + ", block " + juce::String (launchMinimumBlock) + " to " + juce::String (launchMaximumBlock)
             + "), got " + launchQuotedOrNothing (parse.badValue);

    return {};
}

void forEachCommandLineFile (const juce::StringArray& parameters,
                             const std::function<void (const juce::File&)>& onFile)
{
    if (onFile == nullptr)
        return;

    for (auto parameter : parameters)
    {
        // Tested before quotes are removed, so a quoted name that begins with "-" still counts as
        // a file. Values of switches are not skipped: "48000/256" after "--audio" is tried as a
        // name and dropped unless such a file exists.
        if (parameter.startsWithChar ('-'))
            continue;

        if (parameter.startsWithChar ('"') || parameter.startsWithChar ('\''))
        {
            parameter = parameter.substring (1);

            if (parameter.endsWithChar ('"') || parameter.endsWithChar ('\''))
                parameter = parameter.dropLastCharacters (1);
        }

        if (parameter.isEmpty())
            continue;

        // getChildFile returns an absolute path as it is, so one call serves both kinds of name.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (parameter);

        if (file.existsAsFile())
            onFile (file);
    }
}

void forEachCommandLineFile (const std::function<void (const juce::File&)>& onFile)
{
    forEachCommandLineFile (juce::JUCEApplicationBase::getCommandLineParameterArray(), onFile);
}
