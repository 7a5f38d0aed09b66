/*
 * Checks what the logo shows of the engine's render jobs, the bond role and the display scale. The
 * tests change a job, a bond fact or a parent's transform, then call applyMarkEdge by hand as the
 * tick that lets the logo catch up. One tick is enough for jobs, while the colour may take 15 and
 * the refit 30. Time comes from a field of the fixture, so how long a finished job lingers is
 * tested without waiting.
 */
#include "Gui/Toolbar/Top/TopToolbarLogo.h"

#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "SelkorIdentifiers.h"

#include <gtest/gtest.h>

#include <set>

using namespace selkor::test;
using Logo = Gui::TopToolbarItemFactory::LogoToolbarButton;
namespace props = selkor::componentProperties;

namespace
{
    /** The logo of a 40 px standalone row, reading the engine's job list at a clock the test sets. */
    struct TopToolbarLogo : testing::Test, TopToolbarRig
    {
        TopToolbarLogo()
        {
            // Has to come before the clock is set, since there is no logo until the row is built.
            // Another build would make a new logo that lacks this clock.
            build (400, 40, { 1 });
            logo().clock = [this] { return now; };
        }

        // Dereferenced unchecked, so it holds only while the built row still has its logo.
        Logo& logo() { return *factory.getLogo(); }

        // Gives an empty string when the property is not set, which is how the idle logo reads.
        juce::String holds() { return logo().getProperties()[props::selkorHolds].toString(); }

        // Equal colours collapse in the set, so a single entry proves that the whole mark has that
        // colour.
        std::set<juce::uint32> strokeColours()
        {
            std::set<juce::uint32> colours;

            for (auto* child : logo().getChildren())
                if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
                    Gui::forEachDrawablePath (*drawable, [&] (juce::DrawableShape& path)
                    {
                        colours.insert (path.getStrokeFill().colour.getARGB());
                    });

            return colours;
        }

        std::set<float> strokeWidths()
        {
            std::set<float> widths;

            for (auto* child : logo().getChildren())
                if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
                    Gui::forEachDrawablePath (*drawable, [&] (juce::DrawableShape& path)
                    {
                        // The width on screen: the stroke as the fitted transform scales it.
                        const auto& t = drawable->getTransform();
                        // The root of the transform's determinant is its mean scale, unaffected by
                        // rotation. A scale of 0.5 both ways has a determinant of 0.25 and a root
                        // of 0.5, so a stroke of 2 shows as 1.
                        widths.insert (path.getStrokeType().getStrokeThickness()
                                       * std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10)));
                    });

            return widths;
        }

        // The logo's clock returns this field, so time stands still until a test changes it.
        juce::uint32 now = 100000;
        // The engine's own list, reached through the rig, which as a base class is constructed
        // before this member.
        ClipRenderStatus& jobs = engine.clipRenderStatus;
    };
}

TEST_F (TopToolbarLogo, RunningJobsShowTheHighestPriorityAndListEveryJobAsHolds)
{
    saveSnapshotOnDark (toolbar, "idle");
    EXPECT_FALSE (logo().getProgressBar().isVisible());
    EXPECT_EQ (logo().getButtonText(), engine.getBuildLine());

    // A begins first and is alone in having progress, so the label and the bar show which job the
    // logo picked.
    auto a = jobs.beginJob ("A", 1, 1);
    jobs.setProgress (a.getId(), 0.4f);
    auto b = jobs.beginJob ("B", 0, 2);
    logo().applyMarkEdge();

    EXPECT_TRUE (logo().isShowingActivity());
    EXPECT_TRUE (logo().getProgressBar().isVisible());
    // Names the leading job and counts the others still running.
    EXPECT_EQ (logo().getActivityLabel().getText(), "B  +1");
    // juce's progress bar takes a value outside 0 to 1 as unknown progress and animates itself.
    EXPECT_EQ (logo().shownProgress(), -1.0) << "B has no progress: the bar runs on its own";
    // One line per job, with a percentage only where progress was set: 0.4 reads as 40%.
    EXPECT_EQ (holds(), "A (40%)\nB");
    EXPECT_EQ (logo().getTooltip(), "About");
    EXPECT_EQ (logo().getButtonText(), "");
    saveSnapshotOnDark (toolbar, "two jobs");

    b.finish();
    logo().applyMarkEdge();
    EXPECT_EQ (logo().getActivityLabel().getText(), "A");
    EXPECT_NEAR (logo().shownProgress(), 0.4, 1.0e-6);
    EXPECT_EQ (holds(), "A (40%)");

    // No tick runs between this and the finish. The hold lines therefore keep the 40% of the last
    // tick, although the bar later reads 1.0.
    jobs.setProgress (a.getId(), 1.0f);
    a.finish();
    // The finish is stamped by the job list and not by the fixture's field, so the steps below
    // count from this value.
    const auto finishedAt = jobs.getFinishedAt();

    struct Step { juce::uint32 after; bool showing; };

    // Pins the edge of the lingering: still shown 399 after the finish, gone at 400.
    for (auto step : { Step { 0, true }, Step { 399, true }, Step { 400, false } })
    {
        SCOPED_TRACE ((int) step.after);
        now = finishedAt + step.after;
        logo().applyMarkEdge();
        EXPECT_EQ (logo().isShowingActivity(), step.showing);
        EXPECT_EQ (logo().getProgressBar().isVisible(), step.showing);

        if (step.showing)
        {
            EXPECT_EQ (logo().getActivityLabel().getText(), "A");
            EXPECT_NEAR (logo().shownProgress(), 1.0, 1.0e-6);
            EXPECT_EQ (holds(), "A (40%)") << "the last hold lines stay while the display lingers";
        }
    }

    EXPECT_EQ (logo().getButtonText(), engine.getBuildLine());
    EXPECT_EQ (logo().getTooltip(), "Show About");
    EXPECT_EQ (holds(), "");
}

TEST_F (TopToolbarLogo, TheActivityLineSitsAboveAThinBarAtTheBottomEdge)
{
    auto a = jobs.beginJob ("Preparing clips", 1, 1);
    jobs.setProgress (a.getId(), 0.65f);
    logo().applyMarkEdge();
    // The pixel values below hold for this height only, so another height ends the test.
    ASSERT_EQ (logo().getHeight(), 40);

    const auto label = logo().getActivityLabel().getBounds();
    const auto bar = logo().getProgressBar().getBounds();
    EXPECT_EQ (label.getHeight(), 11);
    EXPECT_EQ (bar.getHeight(), 5);
    // At 5 high with its bottom at 38, the bar starts at 33 and leaves 2 px under it. The label
    // has to end by 33.
    EXPECT_EQ (bar.getBottom(), 38);
    EXPECT_LE (label.getBottom(), bar.getY());
    EXPECT_EQ (logo().getActivityLabel().getFont().getHeight(), 11.0f);
    EXPECT_EQ (logo().getProgressBar().findColour (juce::ProgressBar::foregroundColourId).getARGB(), 0xFFFFB000u);
    // The same amber as the bar with an alpha of 0x2E, about 18%.
    EXPECT_EQ (logo().getProgressBar().findColour (juce::ProgressBar::backgroundColourId).getARGB(), 0x2EFFB000u);
    saveSnapshotOnDark (toolbar, "preparing clips");
}

TEST_F (TopToolbarLogo, FollowingADirectorGreysTheMarkWithinFifteenTicks)
{
    EXPECT_EQ (strokeColours(), std::set<juce::uint32> { Logo::amberStroke });

    bonded = true;
    lead = false;
    int ticks = 0;

    // Counts the ticks instead of running a fixed number. It ends on the follower's colour or at
    // 15, and the check after it tells which.
    while (strokeColours() != std::set<juce::uint32> { Logo::followerStroke } && ticks < 15)
    {
        logo().applyMarkEdge();
        ++ticks;
    }

    EXPECT_EQ (strokeColours(), std::set<juce::uint32> { Logo::followerStroke });
    EXPECT_LE (ticks, 15);
    saveSnapshotOnDark (toolbar, "follower");

    // Still bonded, so it is the lead fact alone that brings the amber back.
    lead = true;

    for (int i = 0; i < 15; ++i)
        logo().applyMarkEdge();

    EXPECT_EQ (strokeColours(), std::set<juce::uint32> { Logo::amberStroke }) << "the Lead's mark is amber";
}

TEST_F (TopToolbarLogo, TheMarkIsRefittedWithinThirtyTicksOfAScaleChange)
{
    for (auto width : strokeWidths())
        EXPECT_NEAR (width, 1.0f, 0.01f);

    // Scaling a parent changes the size on screen while the logo's own bounds stay the same, so no
    // resize prompts the refit.
    juce::Component parent;
    parent.setSize (800, 80);
    parent.addAndMakeVisible (toolbar);
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    // The wanted scale is known at once; the fitted one follows only with the ticks.
    EXPECT_FLOAT_EQ (logo().markScale(), 2.0f);

    for (int i = 0; i < 30; ++i)
        logo().applyMarkEdge();

    EXPECT_FLOAT_EQ (logo().fittedScale(), 2.0f);

    // From a scale of 1.5 on, the strokes are 0.9 of a logical pixel.
    for (auto width : strokeWidths())
        EXPECT_NEAR (width, 0.9f, 0.01f);

    // Now under the 1.5 limit, which also shows that the fit follows a falling scale.
    parent.setTransform (juce::AffineTransform::scale (1.25f));

    for (int i = 0; i < 30; ++i)
        logo().applyMarkEdge();

    EXPECT_FLOAT_EQ (logo().fittedScale(), 1.25f);

    // Below it, they are one device pixel: 1 / 1.25 of a logical one.
    for (auto width : strokeWidths())
        EXPECT_NEAR (width, 0.8f, 0.01f);
    // The rig owns the toolbar, so it is taken out before the local parent goes.
    parent.removeChildComponent (&toolbar);
}

TEST_F (TopToolbarLogo, TheLogoIsAsWideAsItsChipAndAtLeast150)
{
    int preferred = 0, minimum = 0, maximum = 0;
    ASSERT_TRUE (logo().getToolbarItemSizes (40, false, preferred, minimum, maximum));
    EXPECT_EQ (preferred, std::max (150, selkor::chipWidthFor (engine.getBuildLine(), 40)));
    // With all three sizes equal, the toolbar can neither shrink nor stretch the logo.
    EXPECT_EQ (minimum, preferred);
    EXPECT_EQ (maximum, preferred);
    EXPECT_FALSE (logo().getToolbarItemSizes (40, true, preferred, minimum, maximum));
}
