/*
 * Runs tables of command lines through parseCommandLine and compares the whole outcome of each:
 * the options set, flattened to one string by launchFields, and the three error strings.
 * checkLaunchCases does the comparing, so a row needs only arguments and expected text. Later
 * tests check the wording describeLaunchError makes from a parse, and which arguments
 * forEachCommandLineFile hands on as files. Tests that need real paths create them in a temporary
 * folder that lives as long as the test.
 */
#include "Standalone/LaunchOptions.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    /** Every field of a record in one line, so a table can name the whole expected result. */
    juce::String launchFields (const LaunchOptions& o)
    {
        juce::StringArray set;
        // The order here fixes the order of names in the expected strings: --harness reads "noScan
        // noPlugins ... harness" however the parser sets its flags. A flag missing from this table
        // goes unnoticed by the rows.
        const std::pair<bool, const char*> flags[] = {
            { o.scanPlugins, "scanPlugins" }, { o.quick, "quick" }, { o.noScan, "noScan" },
            { o.noPlugins, "noPlugins" }, { o.noTandrel, "noTandrel" }, { o.noLink, "noLink" },
            { o.noCloud, "noCloud" }, { o.noMcp, "noMcp" }, { o.noTutorial, "noTutorial" },
            { o.noGreetWithContent, "noGreetWithContent" }, { o.noVirtualMidi, "noVirtualMidi" },
            { o.harness, "harness" }, { o.noAudio, "noAudio" } };

        for (const auto& [isSet, name] : flags)
            if (isSet)
                set.add (name);

        // Either number alone is enough, so a pair with one half set shows up instead of passing
        // as unset.
        if (o.audioSampleRate != 0 || o.audioBlockSize != 0)
            set.add ("audio " + juce::String (o.audioSampleRate) + "/" + juce::String (o.audioBlockSize));

        if (o.presetsRoot.isNotEmpty())
            set.add ("presetsRoot " + o.presetsRoot);

        // An untouched record gives an empty string, which is what rows with no accepted option
        // expect.
        return set.joinIntoString (" ");
    }

    // Rows may leave out trailing members, which are then empty strings. A row of just arguments
    // and fields therefore also demands that no error is reported.
    struct LaunchCase
    {
        juce::StringArray arguments;
        juce::String fields;                 // launchFields of the expected options
        juce::String unrecognisedOption;
        juce::String optionNeedingValue;
        juce::String badValue;
    };

    void checkLaunchCases (const std::vector<LaunchCase>& cases)
    {
        for (const auto& c : cases)
        {
            // Names the failing row by its arguments. The checks below don't end the test, so one
            // bad row doesn't hide the others.
            SCOPED_TRACE (c.arguments.joinIntoString (" | ").toStdString());
            const auto parse = parseCommandLine (c.arguments);
            EXPECT_EQ (launchFields (parse.options), c.fields);
            EXPECT_EQ (parse.unrecognisedOption, c.unrecognisedOption);
            EXPECT_EQ (parse.optionNeedingValue, c.optionNeedingValue);
            EXPECT_EQ (parse.badValue, c.badValue);
        }
    }

    // Pins the order and wording of the option list in the unknown-option message. It names 15
    // options, the number ErrorMessages expects from knownLaunchOptions, so a new option changes
    // both.
    const juce::String knownText = "(known: --harness, --no-plugins, --no-scan, --no-tandrel, --no-link, --no-cloud, "
                                   "--no-mcp, --no-tutorial, --no-greet-with-content, --no-virtual-midi, --no-audio, "
                                   "--audio <rate>/<block>, --presets-root <dir>, --scan-plugins, --quick)";
}

TEST (LaunchOptions, EachSwitchSetsItsFlags)
{
    // Two switches imply others: --no-plugins also sets noScan, and --harness sets seven more
    // flags but leaves noMcp, noVirtualMidi and noAudio alone. Surrounding whitespace is ignored
    // and a repeated switch changes nothing.
    checkLaunchCases ({
        { {}, "" },
        { { "--scan-plugins" }, "scanPlugins" },
        { { "--quick" }, "quick" },
        { { "--no-scan" }, "noScan" },
        { { "--no-tandrel" }, "noTandrel" },
        { { "--no-link" }, "noLink" },
        { { "--no-cloud" }, "noCloud" },
        { { "--no-mcp" }, "noMcp" },
        { { "--no-tutorial" }, "noTutorial" },
        { { "--no-greet-with-content" }, "noGreetWithContent" },
        { { "--no-virtual-midi" }, "noVirtualMidi" },
        { { "--no-audio" }, "noAudio" },
        { { "--no-plugins" }, "noScan noPlugins" },
        { { "--harness" }, "noScan noPlugins noTandrel noLink noCloud noTutorial noGreetWithContent harness" },
        { { "  --no-audio\t" }, "noAudio" },
        { { "--no-mcp", "--no-mcp" }, "noMcp" },
        { { "--harness", "--harness", "--no-plugins" },
          "noScan noPlugins noTandrel noLink noCloud noTutorial noGreetWithContent harness" },
        // Single hyphens, slashes and plain words are not this parser's business.
        { { "-x", "/x", "word", "-", "/tmp/a.slk", "--quick" }, "quick" },
    });
}

TEST (LaunchOptions, AudioValues)
{
    // The limits themselves are accepted: rates 8000 and 384000, blocks 16 and 8192. A later pair
    // replaces an earlier one, and --no-audio leaves the pair in place.
    checkLaunchCases ({
        { { "--audio", "48000/256" }, "audio 48000/256" },
        { { "--audio", " 48000/16 " }, "audio 48000/16" },
        { { "--audio", "384000/8192" }, "audio 384000/8192" },
        { { "--audio", "8000/256" }, "audio 8000/256" },
        { { "--audio", "48000/256", "--audio", "96000/1024" }, "audio 96000/1024" },
        { { "--audio", "48000/256", "--no-audio" }, "noAudio audio 48000/256" },
    });

    std::vector<LaunchCase> refused;

    // The first rows step just past each limit, as with 7999 and 8193; the rest are malformed or
    // far too large. Each is followed by --quick, and the empty expected fields show that reading
    // stopped before it.
    for (const auto* value : { "7999/256", "48000/8193", "48000/15", "384001/256", "1000000/256", "99999999999/256",
                               "48000/99999999999", "/256", "48000/", "/", "48000/256/2", "48000.0/256",
                               "+48000/256", "48000/-256", "48 000/256", "48000", "abc/def", "--48000/256" })
        refused.push_back ({ { "--audio", value, "--quick" }, "", "", "--audio", value });

    // The value is the next argument whatever it is; missing, it is empty.
    refused.push_back ({ { "--no-mcp", "--audio" }, "noMcp", "", "--audio", "" });
    // The switch is used up as the value, so noAudio stays unset.
    refused.push_back ({ { "--audio", "--no-audio" }, "", "", "--audio", "--no-audio" });
    // The value is trimmed before it is reported, so a blank one looks the same as a missing one.
    refused.push_back ({ { "--audio", "   " }, "", "", "--audio", "" });
    checkLaunchCases (refused);
}

TEST (LaunchOptions, PresetsRootValues)
{
    const selkor::test::TemporaryFolder temporary;
    const auto existingFile = temporary.folder.getChildFile ("presets.txt");
    // Without this file the path would look like a folder yet to be created, which is accepted,
    // and the row expecting a refusal would fail for the wrong reason.
    ASSERT_TRUE (existingFile.replaceWithText ("x"));
    const auto existingFolder = temporary.folder.getFullPathName();
    // Neither level of this path is created here, so its rows show that an absolute folder need
    // not exist yet.
    const auto newFolder = temporary.folder.getChildFile ("not/yet").getFullPathName();

    checkLaunchCases ({
        { { "--presets-root", existingFolder }, "presetsRoot " + existingFolder },
        { { "--presets-root", newFolder }, "presetsRoot " + newFolder },
        { { "--presets-root", " " + newFolder + " " }, "presetsRoot " + newFolder },
        { { "--presets-root", "rel" }, "", "", "--presets-root", "rel" },
        { { "--presets-root", "rel/sub" }, "", "", "--presets-root", "rel/sub" },
        { { "--presets-root", existingFile.getFullPathName() }, "", "", "--presets-root", existingFile.getFullPathName() },
        { { "--presets-root" }, "", "", "--presets-root", "" },
        { { "--presets-root", "--no-audio" }, "", "", "--presets-root", "--no-audio" },
    });
}

TEST (LaunchOptions, TheFirstErrorStopsReading)
{
    // Options read before the error are kept, those after it are not: --no-mcp counts, --no-audio
    // behind --bogus doesn't. Names are case-sensitive, and the form with an equals sign is
    // reported whole as unknown. A refused value ends reading too, so the --bogus after 1/1 is
    // never mentioned.
    checkLaunchCases ({
        { { "--Harness" }, "", "--Harness" },
        { { "--no-mcp", "--bogus", "--no-audio", "--also-bogus" }, "noMcp", "--bogus" },
        { { "--audio=48000/256" }, "", "--audio=48000/256" },
        { { "--" }, "", "--" },
        { { "--audio", "1/1", "--bogus", "--no-audio" }, "", "", "--audio", "1/1" },
        { { "--presets-root", "rel", "--audio", "48000/256" }, "", "", "--presets-root", "rel" },
    });
}

TEST (LaunchOptions, ErrorMessages)
{
    const auto errorFor = [] (juce::StringArray arguments) { return describeLaunchError (parseCommandLine (arguments)); };

    EXPECT_EQ (errorFor ({ "--bogus" }), "unknown option --bogus " + knownText);
    EXPECT_EQ (errorFor ({ "--audio", "7999/256" }),
               "--audio needs <rate>/<block>, for example --audio 48000/256 (rate 8000 to 384000, block 16 to 8192), got '7999/256'");
    // A missing value reads "got nothing", without the quotes that surround a real one.
    EXPECT_EQ (errorFor ({ "--audio" }),
               "--audio needs <rate>/<block>, for example --audio 48000/256 (rate 8000 to 384000, block 16 to 8192), got nothing");
    EXPECT_EQ (errorFor ({ "--presets-root", "rel" }),
               "--presets-root needs an absolute folder (one that exists must be a directory), for example "
               "--presets-root /tmp/home/Library/Audio/Presets/Ulmora/Selkor, got 'rel'");
    EXPECT_EQ (errorFor ({ "--presets-root" }),
               "--presets-root needs an absolute folder (one that exists must be a directory), for example "
               "--presets-root /tmp/home/Library/Audio/Presets/Ulmora/Selkor, got nothing");
    // No error gives an empty message, and a plain file name among the options is no error.
    EXPECT_EQ (errorFor ({ "--harness", "--audio", "48000/256", "file.slk" }), juce::String());
    EXPECT_EQ (knownLaunchOptions().size(), 15);
}

TEST (LaunchOptions, CommandLineFiles)
{
    const selkor::test::TemporaryFolder temporary;
    // The hyphens inside the name must not make the path look like an option.
    const auto file = temporary.folder.getChildFile ("my-first-song.slk");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto path = file.getFullPathName();
    const auto missing = temporary.folder.getChildFile ("missing.slk").getFullPathName();

    struct Case { juce::String parameter; bool reported; };

    // One pair of single or double quotes around a path is removed. A leading hyphen, a folder, a
    // missing file and an empty name report nothing.
    for (const auto& c : { Case { path, true },
                           Case { "\"" + path + "\"", true },
                           Case { "'" + path + "'", true },
                           Case { "-" + path, false },
                           Case { "--" + path, false },
                           Case { temporary.folder.getFullPathName(), false },
                           Case { missing, false },
                           Case { "\"\"", false },
                           Case { "", false } })
    {
        SCOPED_TRACE (c.parameter.toStdString());
        juce::Array<juce::File> reported;
        forEachCommandLineFile (juce::StringArray { c.parameter }, [&] (const juce::File& f) { reported.add (f); });

        if (c.reported)
        {
            ASSERT_EQ (reported.size(), 1);
            EXPECT_EQ (reported[0], file);
        }
        else
        {
            EXPECT_TRUE (reported.isEmpty());
        }
    }

    // Every existing file, in order; an empty callback is not called.
    juce::Array<juce::File> reported;
    // The same path given twice is reported twice; the option and the missing file between them
    // are skipped.
    forEachCommandLineFile ({ path, "--harness", missing, path }, [&] (const juce::File& f) { reported.add (f); });
    EXPECT_EQ (reported, juce::Array<juce::File> ({ file, file }));
    // Calling an empty std::function throws, so getting past this line is the check.
    forEachCommandLineFile ({ path }, std::function<void (const juce::File&)>());
}
