#include "Gui/Manual/ManualHeadingIndex.h"
#include "Gui/Tour/TourCatalogue.h"
#include "SelkorEditor.h"
#include "Support/ManualPageText.h"
#include "Support/OpenEditorFixture.h"
#include "Support/ScopedWrapperType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

/* The manual the program ships (resources/manual/MANUAL.html) as the program uses it: every
   heading the program opens is in it under the title the link names, and every picture it shows
   is shipped beside it. tests/Pictures draws those pictures from the real editor. */

using namespace selkor::test;

namespace
{
    /** Heading id to heading text, as the Manual panel lists them: the contents heading is not
        a place the panel can go to. */
    std::map<juce::String, juce::String> listedHeadings (const juce::String& html)
    {
        std::map<juce::String, juce::String> titles;

        for (const auto& heading : Gui::parseHeadings (html))
            if (heading.id != "table-of-contents")
                titles.emplace (heading.id, heading.text);

        return titles;
    }

    /** A place in the program that opens the manual at a heading, and the label it shows. */
    struct ManualLink
    {
        juce::String where, anchor, title;
    };

    void collectTourLinks (const std::vector<Gui::TutorialOverlay::Step>& steps, const juce::String& where,
                           std::vector<ManualLink>& links)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& step = steps[i];
            const auto place = where + " " + juce::String ((int) i + 1) + " \"" + step.title + "\"";

            if (step.manualAnchor.isNotEmpty())
                links.push_back ({ place, step.manualAnchor, step.manualTitle });

            collectTourLinks (step.subSteps, place + " >", links);
        }
    }

    /** The guided tour as the editor builds it, on the desktop so that every sub-step whose
        target shows is in the plan. */
    class ManualLinks : public OpenEditorFixture
    {
    protected:
        void TearDown() override
        {
            if (editor != nullptr)
                editor->removeFromDesktop();

            OpenEditorFixture::TearDown();
        }

        std::vector<ManualLink> tourLinks (juce::AudioProcessor::WrapperType wrapper)
        {
            open (wrapper);
            ScopedWrapperType scope (wrapper);
            engine().cachedValues().showKeyboard.setValue (1, nullptr);
            editor->setSize (1400, 820);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            editor->relayout();

            std::vector<ManualLink> links;
            collectTourLinks (editor->buildTutorialPlan().steps, "tour step", links);
            editor->removeFromDesktop();
            return links;
        }
    };
}

TEST_F (ManualLinks, EveryHeadingTheTourAndExplainThisOpenIsInTheShippedPage)
{
    const auto titles = listedHeadings (manualText());
    ASSERT_FALSE (titles.empty());

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        const auto links = tourLinks (wrapper);
        EXPECT_FALSE (links.empty()) << "the tour links into the manual";

        for (const auto& link : links)
        {
            SCOPED_TRACE (link.where);
            const auto found = titles.find (link.anchor);
            ASSERT_TRUE (found != titles.end()) << "no heading #" << link.anchor;

            // The link shows its title as its label: the heading it lands on says the same.
            if (link.title.isNotEmpty())
            {
                EXPECT_EQ (found->second, link.title) << "#" << link.anchor;
            }
        }
    }
}

TEST (ManualLinksCatalogue, EveryTourStepLinksToAListedHeading)
{
    // The catalogue holds the links of steps whose targets a small window may not show, which
    // the plan above leaves out.
    const auto titles = listedHeadings (manualText());

    for (int step = 1; step <= Gui::Tour::tourStepCount; ++step)
    {
        const auto& content = Gui::Tour::tourStepContent (step);
        const juce::String anchor (content.manualAnchor);
        SCOPED_TRACE (juce::String (step) + " \"" + content.title + "\"");

        if (anchor.isEmpty())
            continue;

        const auto found = titles.find (anchor);
        ASSERT_TRUE (found != titles.end()) << "no heading #" << anchor;
        EXPECT_EQ (found->second, juce::String (content.manualTitle));
    }
}

TEST (ManualPage, ShowsOnlyShippedPicturesEachWithItsAltText)
{
    const auto html = manualText();
    ASSERT_TRUE (html.isNotEmpty());

    juce::StringArray shown;

    for (const auto& tag : imageTags (html))
    {
        SCOPED_TRACE (tag);
        const auto source = attributeOf (tag, "src");
        EXPECT_TRUE (source.startsWith ("images/") && source.endsWith (".png") && ! source.contains ("..")) << source;
        EXPECT_TRUE (attributeOf (tag, "alt").trim().isNotEmpty()) << "a picture says in words what it shows";

        const auto file = manualFolder().getChildFile (source);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        ASSERT_GE (bytes.getSize(), sizeof (signature));
        EXPECT_EQ (std::memcmp (bytes.getData(), signature, sizeof (signature)), 0) << "not a PNG";

        // Pictures stay small: the manual is read inside a plug-in window and copied into every bundle.
        EXPECT_LE (file.getSize(), 400 * 1024) << file.getFileName();
        shown.addIfNotAlreadyThere (file.getFileName());
    }

    // Nothing ships that the page does not show.
    for (const auto& file : manualFolder().getChildFile ("images").findChildFiles (juce::File::findFiles, false))
        EXPECT_TRUE (shown.contains (file.getFileName())) << file.getFileName() << " is not shown by the page";
}
