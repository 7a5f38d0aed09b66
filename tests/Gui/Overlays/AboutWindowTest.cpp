/*
 * Checks the build line that swaps between date and commit hash, the layout of the About content,
 * and the separate desktop window used on the bond surface. The line is tested alone with
 * simulated clicks, the content is built from the fixture's engine, and the last test goes through
 * the editor. Copying and closing take effect only once the message loop runs, so those tests pump
 * it before looking at the result.
 */
#include "Gui/Overlays/AboutWindow.h"

#include "Engine/Core/BuildIdentity.h"

#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;

namespace
{
    class AboutWindow : public OpenEditorFixture {};

    // Searches the desktop's top-level components afresh on each call and returns null when no
    // such window is there, so it can also be polled to see the window disappear.
    BandAboutWindow* bandAboutWindowOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<BandAboutWindow*> (desktop.getComponent (i)))
                return window;

        return nullptr;
    }
}

TEST_F (AboutWindow, TheBuildTextNamesDayMonthYearAndTime)
{
    struct Case { juce::Time time; const char* text; };
    // Months in juce::Time count from 0, so 11 is December and 0 is January. The day has no
    // leading zero, while hour and minute are padded: 2 and 5 give 02:05.
    const Case cases[] {
        { juce::Time (2026, 11, 20, 2, 5), "Build: 20 Dec 2026 02:05" },
        { juce::Time (2025, 0, 3, 14, 30), "Build: 3 Jan 2025 14:30" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AboutBuildLine::buildTextFor (c.time), c.text);

    EXPECT_EQ (AboutBuildLine::shownCommitOf ("00000000"), "") << "a build without git has no hash";
    EXPECT_EQ (AboutBuildLine::shownCommitOf ("1a2b3c4d"), "1a2b3c4d");
    EXPECT_EQ (AboutBuildLine::shownCommitOf (""), "");
}

TEST_F (AboutWindow, ALineWithoutAHashOnlyShowsTheDate)
{
    AboutBuildLine line ("Build: 3 Jan 2025 14:30", {});
    line.setBounds (0, 0, 200, 20);
    EXPECT_EQ (line.getCopyButton(), nullptr);
    mouse::click (line, { 100.0f, 10.0f });
    EXPECT_FALSE (line.isShowingHash());
    EXPECT_EQ (line.getLabel().getText(), "Build: 3 Jan 2025 14:30");
    EXPECT_EQ (line.getTooltip(), "Version\nShow the commit hash");
}

TEST_F (AboutWindow, AClickShowsTheHashWithItsCopyButtonAndASecondReturns)
{
    AboutBuildLine line ("Build: 3 Jan 2025 14:30", "1a2b3c4d");
    line.setBounds (0, 0, 260, 20);
    // The button exists from the start and is only shown or hidden, so this pointer stays good
    // through every click below.
    auto* copy = line.getCopyButton();
    ASSERT_NE (copy, nullptr);
    EXPECT_FALSE (copy->isVisible());

    mouse::click (line, { 100.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (line.isShowingHash()) << "a right click changes nothing";

    mouse::click (line, { 100.0f, 10.0f });
    EXPECT_TRUE (line.isShowingHash());
    EXPECT_EQ (line.getLabel().getText(), "Commit hash: 1a2b3c4d");
    EXPECT_EQ (line.getTooltip(), "Version\nShow the build date");
    EXPECT_TRUE (copy->isVisible());
    EXPECT_EQ (copy->getTooltip(), "Copy the commit hash");

    // Wide: the icon sits just right of the centred text.
    const auto textWidth = juce::roundToInt (std::ceil (line.getLabel().getFont().getStringWidthFloat (line.getLabel().getText())));
    EXPECT_EQ (copy->getBounds(), juce::Rectangle<int> ((textWidth + 260) / 2 + 4, 1, 18, 18));

    // triggerClick only posts the click, so the tooltip and clipboard change once the loop below
    // has run.
    copy->triggerClick();
    runMessageLoopUntil ([copy] { return copy->getTooltip() == "Copied to clipboard"; });
    EXPECT_EQ (copy->getTooltip(), "Copied to clipboard");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1a2b3c4d");

    // Narrow: the icon goes to the right edge.
    line.setSize (textWidth + 20, 20);
    EXPECT_EQ (copy->getX(), line.getWidth() - 18);
    EXPECT_EQ (line.getLabel().getRight(), line.getWidth() - 22);

    mouse::click (line, { 10.0f, 10.0f });
    EXPECT_FALSE (line.isShowingHash());
    EXPECT_EQ (line.getLabel().getText(), "Build: 3 Jan 2025 14:30");
    EXPECT_FALSE (copy->isVisible());
    EXPECT_EQ (copy->getTooltip(), "Copy the commit hash") << "the next click resets the copy tooltip";
    // With the icon hidden, the label takes back the whole line, though the line is still narrow.
    EXPECT_EQ (line.getLabel().getBounds(), line.getLocalBounds());
}

TEST_F (AboutWindow, TheWindowShowsTheBuildLineTheLinkAndTheRights)
{
    AboutWindowComponent about (engine());
    EXPECT_EQ (about.getWidth(), 500);
    EXPECT_EQ (about.getHeight(), 300);
    EXPECT_EQ (about.getVersionLabel().getText(), engine().getBuildLine());
    EXPECT_TRUE (about.getVersionLabel().getText().endsWith (" (Linux x64)"));
    EXPECT_EQ (about.getLink().getButtonText(), "About Ulmora");
    EXPECT_EQ (about.getLink().getURL().toString (false), AboutWindowComponent::makerAddress);
    // The year comes from the build's timestamp, not from today's clock, so an old build still
    // passes in a later year.
    EXPECT_TRUE (about.getRightsLabel().getText().contains (juce::String (selkor::buildTimestamp().getYear())));

    // Centre column between the 150 px side columns; the rights line in the bottom strip.
    EXPECT_EQ (about.getVersionLabel().getX(), 150);
    EXPECT_EQ (about.getVersionLabel().getWidth(), 200);
    EXPECT_EQ (about.getRightsLabel().getBounds(), juce::Rectangle<int> (0, 248, 500, 20));
    EXPECT_LT (about.getLink().getBottom(), 280);
    saveSnapshot (about, "window");
}

TEST_F (AboutWindow, OnTheBondSurfaceItOpensInAWindowOfItsOwn)
{
    auto& bond = installFakeBond (engine());
    bondWith (engine(), bond, "Night shift", 2, SelkorEngine::allBondParts);
    bond.fakeBus.members[1].directorFlag = true;
    // The bond and the flag are set up first, because this call is what makes the editor take them
    // in. The check after it stops the test if the surface did not become active, as the window
    // would then be opened under other conditions.
    editor->updateBondSurface();
    ASSERT_TRUE (editor->isBondSurfaceActive());

    editor->showAboutWindow();
    auto* window = bandAboutWindowOnDesktop();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "About Selkor");
    auto* content = dynamic_cast<AboutWindowComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (content->getHeight(), 300);
    saveSnapshot (*content, "bandWindow");

    window->closeButtonPressed();
    EXPECT_EQ (bandAboutWindowOnDesktop(), window) << "deleted by a posted message, not inside its own press";
    // Looks the window up again instead of using the pointer, which dangles once the posted
    // message has deleted the window.
    runMessageLoopUntil ([] { return bandAboutWindowOnDesktop() == nullptr; });
    EXPECT_EQ (bandAboutWindowOnDesktop(), nullptr);
}
