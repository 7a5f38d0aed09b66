/*
 * Checks the panel's geometry and section state: row and column arithmetic, header toggling and
 * what it stores, content height per view, embedded automation controls and the lane rows. The
 * static layout functions are tested without a panel, the rest on the fixture's panel, which
 * make() rebuilds when a test needs a fresh one. Flags and views are set on the engine's values,
 * and the tests call resized() before they look at the resulting visibility or bounds. Several
 * tests shrink the viewport to a marker size first, so that its bounds tell whether a layout has
 * run.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorIdentifiers.h"
#include "Support/DarkSnapshot.h"
#include "Support/DeviceControlsFixture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using Section = DeviceControlsPanel::Section;
    using DeviceControlsFixture = selkor::test::DeviceControlsFixture;
}

TEST (DeviceControlsRows, LabelledRowsAndColumnsUseIntegerArithmetic)
{
    // Here left is the height remaining in the area after the row is cut off. In the first case
    // 100 - 71 gives a row of 29; the label loses 2 px above and below (25) and the control 4 px
    // (21). In the third case only 10 px are available, so the same insets leave 6 and 2 and
    // nothing remains.
    struct Case { juce::Rectangle<int> area; juce::Rectangle<int> label, control; int left; };
    const Case cases[] = {
        { { 0, 0, 175, 100 }, { 4, 2, 86, 25 }, { 92, 4, 77, 21 }, 71 },
        { { 10, 5, 60, 100 }, { 14, 7, 8, 18 }, { 24, 9, 40, 14 }, 78 },   // r = 22, g = 44
        { { 0, 0, 175, 10 }, { 4, 2, 86, 6 }, { 92, 4, 77, 2 }, 0 },       // the row height is what is left
        { { 0, 0, 6, 30 }, { 4, 2, 0, 18 }, { 6, 4, 0, 14 }, 8 },          // g = max (0, w - 8) = 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        // The layout call shrinks the rectangle it is given, so each case works on a copy.
        auto area = c.area;
        const auto row = DeviceControlsPanel::layoutLabelledRow (area);
        EXPECT_EQ (row.label, c.label);
        EXPECT_EQ (row.control, c.control);
        EXPECT_EQ (area.getHeight(), c.left);
    }

    // The column pitch is 175 / 3 = 58 in integer division, and a 2 px inset on each side leaves
    // 54. The cells therefore start at 2, 60 and 118.
    const auto cells = DeviceControlsPanel::layoutThreeColumns ({ 0, 0, 175, 20 }, 175);
    EXPECT_EQ (cells[0], juce::Rectangle<int> (2, 2, 54, 16));
    EXPECT_EQ (cells[1], juce::Rectangle<int> (60, 2, 54, 16));
    EXPECT_EQ (cells[2], juce::Rectangle<int> (118, 2, 54, 16));
    // The second argument sets the pitch, but the area still limits the cell. A 12 px area leaves
    // 8 of the 54 px, and a 6 px area gives a width of zero, never a negative one.
    EXPECT_EQ (DeviceControlsPanel::layoutThreeColumns ({ 0, 0, 12, 20 }, 175)[0].getWidth(), 8);
    EXPECT_EQ (DeviceControlsPanel::layoutThreeColumns ({ 0, 0, 6, 20 }, 175)[0].getWidth(), 0);
}

TEST_F (DeviceControlsFixture, HeadersToggleOnALeftClickAndRememberAtOnce)
{
    // These starting states matter below: each header is clicked once, so the expected result is
    // the opposite of what is seen here.
    EXPECT_TRUE (panel->isSectionExpanded (Section::note));
    EXPECT_FALSE (panel->isSectionExpanded (Section::device));
    EXPECT_FALSE (panel->isSectionExpanded (Section::io));

    // Headers keep their text clear of the triangle, and of the icon when they have one.
    EXPECT_EQ (panel->header (Section::note).getBorderSize().getLeft(), 38);
    EXPECT_EQ (panel->header (Section::note).getText(), "note settings");
    EXPECT_EQ (panel->header (Section::io).getName(), "io section");
    EXPECT_TRUE ((bool) panel->header (Section::voice).getProperties()["abbreviate"]);
    EXPECT_FALSE (panel->header (Section::device).getProperties().contains ("abbreviate"));
    // Removing the icon narrows the left border from 38 to 19, which leaves room for the triangle
    // alone.
    panel->header (Section::chord).setIconId (0);
    EXPECT_EQ (panel->header (Section::chord).getBorderSize().getLeft(), 19);

    // A right click must leave the section as it was; if it toggled, the device row of the table
    // below would end up wrong as well.
    clickHeader (Section::device, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (panel->isSectionExpanded (Section::device));

    struct Case { Section section; const char* key; bool after; };
    const Case cases[] = {
        { Section::note, "settings/note/section/expanded", false },
        { Section::device, "settings/device/section/expanded", true },
        { Section::io, "settings/io/section/expanded", true },
    };

    for (const auto& c : cases)
    {
        clickHeader (c.section);
        EXPECT_EQ (panel->isSectionExpanded (c.section), c.after);
        EXPECT_EQ (panel->header (c.section).isExpanded(), c.after);

        if (settingsFile != nullptr)
        {
            // The fallback is the opposite of the expected value, so a key that was not written
            // straight after the click fails the check.
            EXPECT_EQ (settingsFile->getBoolValue (c.key, ! c.after), c.after) << c.key;
        }
    }

    // A press anywhere else toggles nothing; a new panel starts from what was stored.
    panel->mouseDown (selkor::test::mouse::eventAt (panel->getContent(), { 5.0f, 5.0f }));
    EXPECT_TRUE (panel->isSectionExpanded (Section::device));

    if (settingsFile != nullptr)
    {
        // Rebuilding proves something only with a settings file, because the new panel has nowhere
        // else to read the earlier clicks from.
        make();
        EXPECT_FALSE (panel->isSectionExpanded (Section::note));
        EXPECT_TRUE (panel->isSectionExpanded (Section::device));
    }
}

TEST_F (DeviceControlsFixture, TheIoHeaderNamesTheControlsTheSectionHolds)
{
    const auto tooltip = panel->header (Section::io).getTooltip();
    EXPECT_EQ (tooltip, "I/O settings\nInput channel, input mode and output mode");

    // Each control of the section is named, and nothing the section does not have.
    auto& io = panel->ioControls();
    // Case is ignored because the tooltip writes the names inside a sentence. Renaming a label
    // without changing the tooltip fails here.
    for (const auto* label : { &io.inputChannelLabel, &io.inputModeLabel, &io.outputModeLabel })
        EXPECT_TRUE (tooltip.containsIgnoreCase (label->getText())) << label->getText();
    EXPECT_FALSE (tooltip.containsIgnoreCase ("virtual"));

    // The section starts collapsed, so it must be opened before its controls can be visible.
    ASSERT_TRUE (panel->openSection ("io"));
    for (const auto* control : { &io.inputChannel, &io.inputMode, &io.outputMode })
        EXPECT_TRUE (control->isVisible()) << control->getName();
    selkor::test::snapshotOnBackground (*panel, "io-section", juce::Colours::black);
}

TEST_F (DeviceControlsFixture, OpenSectionExpandsAndShowsTheNamedSection)
{
    // An unknown name is reported by the return value, so a caller can tell that nothing was
    // opened.
    EXPECT_FALSE (panel->openSection ("nothing"));
    EXPECT_TRUE (panel->openSection ("io"));
    EXPECT_TRUE (panel->isSectionExpanded (Section::io));
    EXPECT_TRUE (panel->ioControls().inputChannel.isVisible());
    EXPECT_TRUE (panel->openSection ("device"));
    EXPECT_TRUE (panel->deviceControls().targetA->isVisible());
    // Opening a section that is already open succeeds and leaves it open; a toggle would close it
    // here.
    EXPECT_TRUE (panel->openSection ("device"));
    EXPECT_TRUE (panel->isSectionExpanded (Section::device));
    EXPECT_TRUE (settingsFile->getBoolValue ("settings/io/section/expanded", false)) << "remembered like a click";

    // Opened without remembering: expanded on screen, the stored choice left as it was.
    settingsFile->removeValue ("settings/note/section/expanded");
    clickHeader (Section::note);
    ASSERT_FALSE (panel->isSectionExpanded (Section::note));
    const auto storedNote = settingsFile->getValue ("settings/note/section/expanded");
    // The second argument decides whether the new state is stored. With false, the screen shows
    // the section open while the settings still say collapsed.
    EXPECT_TRUE (panel->openSection ("note", false));
    EXPECT_TRUE (panel->isSectionExpanded (Section::note));
    EXPECT_EQ (settingsFile->getValue ("settings/note/section/expanded"), storedNote);
}

TEST_F (DeviceControlsFixture, ContentHeightFollowsTheViewAndTheSections)
{
    // The row unit depends on the width: 29 at 175 px and 22 at 100 px. Content heights therefore
    // hold only for the width they were asked for.
    EXPECT_EQ (DeviceControlsPanel::rowUnitFor (175), 29);
    EXPECT_EQ (DeviceControlsPanel::rowUnitFor (100), 22);
    EXPECT_EQ (panel->contentHeight (175), 196);

    panel->openSection ("device");
    panel->openSection ("io");
    EXPECT_EQ (panel->contentHeight (175), 432);
    // The I/O section is closed again so that the heights of the next views count it as collapsed.
    // The device section stays open.
    clickHeader (Section::io);

    setView (0, 1);
    // The height falls to 155 although the device section is still expanded, because sections that
    // the view does not show must add nothing. The height is already right before resized() runs.
    EXPECT_EQ (panel->contentHeight (175), 155);
    panel->resized();
    EXPECT_FALSE (panel->header (Section::note).isVisible());
    EXPECT_FALSE (panel->deviceControls().targetA->isVisible());
    EXPECT_TRUE (panel->header (Section::chord).isVisible());
    EXPECT_TRUE (panel->chordTargetButton()->isVisible());
    EXPECT_TRUE (panel->header (Section::io).isVisible());
    selkor::test::snapshotOnBackground (*panel, "chord-view", juce::Colours::black);

    setView (1, 0);
    EXPECT_EQ (panel->contentHeight (175), 503);
    panel->resized();
    EXPECT_FALSE (panel->header (Section::device).isVisible());
    EXPECT_FALSE (panel->chordTargetButton()->isVisible());
    EXPECT_TRUE (panel->header (Section::rhythm).isVisible());
    EXPECT_TRUE (panel->header (Section::voice).isVisible());
    EXPECT_TRUE (panel->rhythmTargetButton()->isVisible());
    selkor::test::snapshotOnBackground (*panel, "rhythm-view", juce::Colours::black);

    setFlag (values().showDeviation, 1);
    // With the deviation display on, the height is 0 whatever is expanded. The headers are checked
    // only after the resized() call below.
    EXPECT_TRUE (panel->isShowingNothing());
    EXPECT_EQ (panel->contentHeight (175), 0);

    panel->resized();
    EXPECT_FALSE (panel->header (Section::io).isVisible());
    EXPECT_FALSE (panel->header (Section::rhythm).isVisible());
    selkor::test::snapshotOnBackground (*panel, "showing-nothing", juce::Colours::black);
}

TEST_F (DeviceControlsFixture, EmbeddedAutomationControlsTakeTheColumnAndAreHeldWeakly)
{
    auto controls = std::make_unique<Gui::AutomationControlsPanel> (engine);
    controls->showLane (11);
    // The panel receives a plain pointer while the test keeps ownership. The controls become a
    // child of the content at once but take over the column only when the automation flag is set.
    panel->setAutomationConfig (controls.get());
    EXPECT_EQ (controls->getParentComponent(), &panel->getContent());
    EXPECT_FALSE (panel->isShowingAutomationSettings());
    EXPECT_TRUE (panel->header (Section::note).isVisible());

    setFlag (values().showAutomation, 1);
    panel->resized();
    EXPECT_TRUE (panel->isShowingAutomationSettings());
    // A positive height is required first, since the comparison below would also hold if both
    // sides were 0.
    ASSERT_GT (controls->preferredHeight (175), 0);
    EXPECT_EQ (panel->contentHeight (175), controls->preferredHeight (175));
    EXPECT_EQ (controls->getHeight(), controls->preferredHeight (panel->getContent().getWidth()));
    EXPECT_TRUE (controls->isVisible());
    EXPECT_FALSE (panel->header (Section::note).isVisible());
    EXPECT_FALSE (panel->header (Section::io).isVisible());
    EXPECT_EQ (controls->getX(), 0);
    EXPECT_EQ (controls->getWidth(), panel->getContent().getWidth());

    // The controls' layout callback lays the panel out while it exists, and does nothing after.
    ASSERT_TRUE (controls->onLayoutChanged);
    // The callback is copied because the panel clears the original when it is destroyed. The copy
    // can then still be called with the panel gone.
    const auto callback = controls->onLayoutChanged;
    // Shrinking the viewport to 1 x 1 makes the layout visible: the height can only grow again if
    // the callback lays the panel out.
    panel->getViewport().setBounds (0, 0, 1, 1);
    callback();
    EXPECT_GT (panel->getViewport().getHeight(), 1);

    panel.reset();
    callback();
    EXPECT_FALSE (controls->onLayoutChanged);

    // Controls gone first: the panel behaves as if none had been handed in.
    make();
    panel->setAutomationConfig (controls.get());
    // The automation flag is still set at this point, so only the loss of the controls can bring
    // the ordinary sections and their height of 196 back.
    controls.reset();
    panel->resized();
    EXPECT_FALSE (panel->isShowingAutomationSettings());
    EXPECT_EQ (panel->contentHeight (175), 196);
}

TEST_F (DeviceControlsFixture, WidthZeroAndTinyGeometryChangesLayNothingOut)
{
    const auto laidOut = panel->getViewport().getBounds();
    // The 3 x 3 size is a marker that a layout would overwrite, so finding it unchanged means that
    // none ran.
    panel->getViewport().setBounds (0, 0, 3, 3);
    // Each value is 1e-10 away from 18, 0 and 18. Differences that small count as no change, which
    // spares a layout for rounding noise, while the half pixel below does trigger one.
    panel->setRowGeometry (18.0 + 1e-10, 1e-10, 18.0 - 1e-10);
    EXPECT_EQ (panel->getViewport().getBounds(), juce::Rectangle<int> (0, 0, 3, 3));

    panel->setRowGeometry (18.5, 0.0, 18.0);
    EXPECT_NE (panel->getViewport().getBounds(), juce::Rectangle<int> (0, 0, 3, 3));
    EXPECT_FALSE (laidOut.isEmpty());

    panel->getViewport().setBounds (0, 0, 3, 3);
    // setSize calls resized() directly, and with a width of 0 that call has to return without
    // touching the viewport.
    panel->setSize (0, 700);
    EXPECT_EQ (panel->getViewport().getBounds(), juce::Rectangle<int> (0, 0, 3, 3));
}

TEST_F (DeviceControlsFixture, LaneRowsTakeRoundedBandsOfThePitch)
{
    // -1 selects no single lane, so all the visible ones are laid out. At least two are needed for
    // the rounding to build up from row to row.
    setFlag (values().monoLane, -1);
    const auto lanes = engine.visibleMelodicDeviationLanes();
    ASSERT_GE (lanes.size(), 2u);

    for (const auto pitch : { 17.3, 18.5, 22.0 })
    {
        SCOPED_TRACE (pitch);
        panel->setRowGeometry (pitch, 0.0, 18.0);
        auto y = 24.0;   // below the 20 px headings and the 4 px gap

        for (const auto lane : lanes)
        {
            const auto& row = panel->laneRow (lane);
            EXPECT_TRUE (row.placed) << lane;
            EXPECT_EQ (row.band.getY(), juce::roundToInt (y)) << lane;
            // Both edges are rounded, not the height, so neighbouring bands meet without gaps or
            // overlaps. At a pitch of 17.3 the edges 24, 41.3, 58.6 and 75.9 become 24, 41, 59 and
            // 76, giving heights of 17, 18 and 17. y itself must stay unrounded, or the error
            // would grow with each row.
            EXPECT_EQ (row.band.getHeight(), juce::roundToInt (y + pitch) - juce::roundToInt (y)) << lane;
            y += pitch;
        }

        // The settings start below the rows and the gap of the bottom band (18 + 16 px).
        EXPECT_EQ (panel->getViewport().getY(), juce::roundToInt (y) + 34);
    }

    // One lane at a time: only its row is placed, at the top.
    setFlag (values().monoLane, 3);
    panel->resized();

    // The loop covers every row, not just the visible lanes, so a row left over from the earlier
    // layout is found too.
    for (int lane = 0; lane < DeviceControlsPanel::numLaneRows; ++lane)
        EXPECT_EQ (panel->laneRow (lane).placed, lane == 3) << lane;

    // Lane 3 moves up to where the first row was; it does not keep the offset it had among the
    // other lanes.
    EXPECT_EQ (panel->laneRow (3).band.getY(), 24);
}
