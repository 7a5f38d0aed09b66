#include "Standalone/LaunchOptions.h"

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

// The README is the first thing a producer reads: the commands it shows must work and the
// files it names must be where the build puts them.
namespace
{
    juce::String readmeText()
    {
        return juce::File (SELKOR_TESTS_FOLDER).getParentDirectory().getChildFile ("README.md").loadFileAsString();
    }

    /** Every text between a pair of backticks, in order. */
    juce::StringArray readmeCodeSpans (const juce::String& text)
    {
        juce::StringArray spans;
        for (int start = text.indexOfChar ('`'); start >= 0;)
        {
            const auto end = text.indexOfChar (start + 1, '`');
            if (end < 0)
                break;
            spans.add (text.substring (start + 1, end));
            start = text.indexOfChar (end + 1, '`');
        }
        return spans;
    }

    /** The README's section under a "## " heading, up to the next one. */
    juce::String readmeSection (const juce::String& text, const juce::String& heading)
    {
        const auto from = text.indexOf ("## " + heading + "\n");
        if (from < 0)
            return {};
        const auto to = text.indexOf (from + 3, "\n## ");
        return text.substring (from, to < 0 ? text.length() : to);
    }
}

TEST (Readme, TheStandaloneCommandsItShowsParse)
{
    const auto text = readmeText();
    ASSERT_TRUE (text.isNotEmpty());

    int commands = 0;
    for (const auto& span : readmeCodeSpans (text))
    {
        juce::StringArray words;
        words.addTokens (span, " ", "\"");
        words.removeEmptyStrings();
        if (words.isEmpty() || ! (words[0] == "Selkor" || words[0].endsWith ("/Standalone/Selkor")) || words.size() < 2)
            continue;
        ++commands;
        words.remove (0);
        const auto parse = parseCommandLine (words);
        EXPECT_TRUE (describeLaunchError (parse).isEmpty())
            << span << ": " << describeLaunchError (parse);
    }
    EXPECT_GE (commands, 1) << "the README shows how to start the standalone program without a sound card";
}

TEST (Readme, TheBuiltDeliverablesItNamesExist)
{
    const auto section = readmeSection (readmeText(), "Built deliverables");
    ASSERT_TRUE (section.isNotEmpty());

    const auto release = selkor::test::testArtefactsFolder().getParentDirectory().getChildFile ("Selkor_artefacts/Release");
    int checked = 0;
    for (const auto& line : juce::StringArray::fromLines (section))
    {
        if (! line.startsWith ("- `"))
            continue;
        const auto spans = readmeCodeSpans (line);
        const auto deliverable = release.getChildFile (spans[0]);
        EXPECT_TRUE (deliverable.exists()) << deliverable.getFullPathName();
        ++checked;

        // Further paths of the entry: inside the bundle ("Contents/..."), or beside the deliverable.
        for (int i = 1; i < spans.size(); ++i)
        {
            const auto& path = spans[i];
            if (! path.containsChar ('/') || path.startsWithChar ('/') || path.startsWithChar ('~'))
                continue;
            const auto file = path.startsWith ("Contents/") ? deliverable.getChildFile (path) : release.getChildFile (path);
            EXPECT_TRUE (file.exists()) << file.getFullPathName() << " (named beside " << spans[0] << ")";
            ++checked;
        }
    }
    EXPECT_GE (checked, 3);
}
