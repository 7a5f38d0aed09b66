#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The standalone program's launch switches. One process-wide record (options) is filled once
    from the command line at start, before any processor exists; plug-ins read a second record
    (defaultOptions) in which nothing is set. Both are only read after start, from any thread. */
struct LaunchOptions
{
    bool scanPlugins = false;          // "--scan-plugins"
    bool quick = false;                // "--quick"
    bool noScan = false;               // "--no-scan", "--no-plugins", "--harness"
    bool noPlugins = false;            // "--no-plugins", "--harness"
    bool noTandrel = false;            // "--no-tandrel", "--harness"
    bool noLink = false;               // "--no-link", "--harness"
    bool noCloud = false;              // "--no-cloud", "--harness"
    bool noMcp = false;                // "--no-mcp"
    bool noTutorial = false;           // "--no-tutorial", "--harness"
    bool noGreetWithContent = false;   // "--no-greet-with-content", "--harness"
    bool noVirtualMidi = false;        // "--no-virtual-midi"
    bool harness = false;              // "--harness": a test run; the engine then leaves the demo sound alone
    bool noAudio = false;              // "--no-audio"
    std::int32_t audioSampleRate = 0;  // "--audio <rate>/<block>"; 0 = not given
    std::int32_t audioBlockSize = 0;
    juce::String presetsRoot;          // "--presets-root <dir>"; empty = not given

    // A hint that this program should take part in a bond as an ordinary member; no switch sets
    // it. It counts only when the flag is set together with a text or a number.
    bool bondHint = false;
    juce::String bondHintText;
    std::int32_t bondHintNumber = 0;

    bool hasBondHint() const noexcept { return bondHint && (bondHintText.isNotEmpty() || bondHintNumber != 0); }
};

/** What reading a command line gave: the options, and when the line was bad, why. */
struct LaunchParse
{
    LaunchOptions options;
    juce::String unrecognisedOption;   // the first "--" argument that matches no switch
    juce::String optionNeedingValue;   // "--audio" or "--presets-root" with a missing or bad value
    juce::String badValue;             // that value, empty when it was missing
};

/** The process-wide record, filled from the standalone program's command line. */
const LaunchOptions& options();

/** The record in which nothing is set, for plug-ins. */
const LaunchOptions& defaultOptions();

/** Copies the options of a parse into the process-wide record. Called once at the standalone
    program's start, before any window, processor or engine exists (tests call it too). */
void setOptions (const LaunchParse& parse);

/** Reads the standalone program's command-line parameters (already split at spaces outside
    quotes). Only parameters beginning "--" are looked at; the first unrecognised switch or bad
    value stops the reading and is named in the result. Any thread; touches no file but to ask
    whether a "--presets-root" folder exists. */
LaunchParse parseCommandLine (const juce::StringArray& arguments);

/** The one-line message for a bad command line, or an empty text when the parse holds no error. */
juce::String describeLaunchError (const LaunchParse& parse);

/** The switches named in the message for an unrecognised one, in the order shown. */
const juce::StringArray& knownLaunchOptions();

/** Calls onFile once for every parameter that names an existing file (not a folder), in order.
    Parameters beginning "-" are switches and are skipped; on Linux "/" begins every absolute
    path, so it is not taken for a switch. A parameter wrapped in quotes loses them; a relative
    name is resolved against the current folder. Does nothing when onFile is empty.
    The program opens the first ".slk" file named itself; other readers leave those out, so
    that such a file is loaded once. */
void forEachCommandLineFile (const juce::StringArray& parameters,
                             const std::function<void (const juce::File&)>& onFile);

/** The same over the running application's own command-line parameters. */
void forEachCommandLineFile (const std::function<void (const juce::File&)>& onFile);
