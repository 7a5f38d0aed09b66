/*
 * Tests the panel that edits one automation lane: its layout at different widths, the fields and
 * menus that write the lane's node, the info box describing a parameter definition, the guided
 * tour and the die button. Most tests use a panel without an editor; they change the node
 * directly, then call refresh() to bring the controls up to date and layout() to place them. Edits
 * made through a text field or a simulated click arrive by message, so the message loop has to run
 * before the node is read. The tests of the die's link with the toolbar borrow the panel from a
 * real editor instead.
 */
#include "Gui/Lanes/AutomationControlsPanel.h"

#include "Gui/Steps/StepsPanel.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;
using Gui::AutomationControlsPanel;

namespace
{
    /** A definition's values as the lane menu stores them; -1 or empty where it has none. */
    struct LaneDefinition
    {
        // The tables below fill this struct by position, so a new or moved field shifts the
        // meaning of every row that lists values after it.
        juce::String name, usage, orientation;
        int type = 0;
        // MSB and LSB are the two 7-bit halves of an address. A plain controller has only the
        // first; with both, the number is MSB x 128 + LSB.
        int ccMsb = -1, ccLsb = -1, ccMin = -1, ccMax = -1, ccDefault = -1;
        int nrpnMsb = -1, nrpnLsb = -1, nrpnMin = -1, nrpnMax = -1, nrpnDefault = -1;
    };

    // Reads the text a control publishes about its present content; a control without that
    // property gives an empty string.
    juce::String controlsHolds (const juce::Component& component)
    {
        return component.getProperties()["selkorHolds"].toString();
    }

    /** The panel over a dark ground, as the device column shows it. */
    void saveControlsPicture (juce::Component& panel, const juce::String& caseName)
    {
        // The picture is at least one pixel each way, because a panel may have no size and an
        // image may not.
        juce::Image image (juce::Image::ARGB, std::max (1, panel.getWidth()), std::max (1, panel.getHeight()), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff222222));
            g.drawImageAt (selkor::test::snapshotOf (panel), 0, 0);
        }
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
    }

    /** One automation lane in use and a panel showing it, the automation lanes shown. */
    struct AutomationControls : selkor::test::EngineFixture
    {
        // The automation view is switched on first because the panel shows nothing without it, and
        // the lane must exist before the panel is told to show it.
        AutomationControls()
        {
            root.setProperty (ids::showAutomation, 1, nullptr);
            lane = engine.automationLanes.assignAutomationLane (0);
            // Node ids count from 1, so the first automation lane is "automat1".
            laneId = "automat" + juce::String (lane - firstAutomationLane + 1);
            panel.showLane (lane);
            panel.refresh();
            panel.setBounds (0, 0, 200, 400);
        }

        // Looks the node up by id on each call, so a test need not hold on to a tree of its own.
        juce::ValueTree node() { return getAutomationLane (root, laneId); }

        // Writes past the controls and without an undo manager; the panel shows the change after
        // the next refresh().
        void set (const juce::Identifier& key, const juce::var& value) { node().setProperty (key, value, nullptr); }

        // Stores a whole definition as if it had been picked from the lane menu. Every number is
        // written, the -1 ones too, so nothing of an earlier definition survives into the next
        // case.
        void define (const LaneDefinition& d)
        {
            set (ids::parameter_manufacturer, "Vellmar Instruments");
            set (ids::parameter_device, "Drift 6");
            set (ids::parameter_name, d.name);
            set (ids::parameter_usage, d.usage);
            set (ids::parameter_orientation, d.orientation);
            set (ids::type, d.type);
            const std::pair<const juce::Identifier*, int> numbers[] {
                { &ids::parameter_cc_msb, d.ccMsb }, { &ids::parameter_cc_lsb, d.ccLsb },
                { &ids::parameter_cc_min_value, d.ccMin }, { &ids::parameter_cc_max_value, d.ccMax },
                { &ids::parameter_cc_default_value, d.ccDefault }, { &ids::parameter_nrpn_msb, d.nrpnMsb },
                { &ids::parameter_nrpn_lsb, d.nrpnLsb }, { &ids::parameter_nrpn_min_value, d.nrpnMin },
                { &ids::parameter_nrpn_max_value, d.nrpnMax }, { &ids::parameter_nrpn_default_value, d.nrpnDefault } };

            for (const auto& [key, value] : numbers)
                set (*key, value);

            panel.refresh();
            // A definition changes which rows are visible and adds the info box, so the controls
            // must be placed again after the refresh.
            panel.layout();
        }

        void savePicture (const juce::String& caseName) { saveControlsPicture (panel, caseName); }

        // A ValueTree is a handle to shared data, so writing through this member changes the
        // engine's own state.
        juce::ValueTree root = engine.parameters.state;
        int lane = -1;
        juce::String laneId;
        AutomationControlsPanel panel { engine };
    };
}

//==============================================================================
TEST_F (AutomationControls, NothingIsLaidOutAtWidthZeroOrWithoutALane)
{
    ASSERT_GE (lane, firstAutomationLane);

    // This panel has never had a size, so bounds left over from an earlier layout cannot disturb
    // the check.
    AutomationControlsPanel fresh (engine);
    fresh.showLane (lane);
    fresh.setSize (0, 400);

    for (auto* child : fresh.getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getName();

    // No lane shown, or the automation lanes hidden: nothing to show and no height.
    for (const auto& [shown, automation] : { std::pair { -1, 1 }, std::pair { lane, 0 } })
    {
        // The first pass has the view on but no lane, the second a valid lane but the view off;
        // either alone must empty the panel.
        root.setProperty (ids::showAutomation, automation, nullptr);
        panel.showLane (shown);
        panel.layout();
        EXPECT_EQ (panel.preferredHeight (200), 0);
        EXPECT_FALSE (panel.nameField().isVisible());
        EXPECT_FALSE (panel.dieButton().isVisible());
    }
}

TEST_F (AutomationControls, HeightAndRowsFollowTheWidthAndTheDefinition)
{
    // Narrow: labels above their controls, rowHeight 22, the editorless Generate height 34.
    panel.setSize (100, 400);
    ASSERT_FALSE (panel.labelsFitBeside (100));
    // This comes to 234 px. The wide layout below needs 354, since its repeated term grows from 40
    // to 70.
    EXPECT_EQ (panel.preferredHeight (100), 34 + 4 * 40 + 40);
    // The flags are JUCE's left (1) plus vertically centred (32); the wide layout expects 2, which
    // is right.
    EXPECT_EQ (panel.rowLabel (0).getJustificationType().getFlags(), 33);
    EXPECT_LT (panel.rowLabel (0).getBottom(), panel.nameField().getY() + 1) << "label above its field";
    // The field starts at y = 86, is 92 px wide, which is 100 less a 4 px margin on both sides,
    // and is 4 px lower than the 22 px row.
    EXPECT_EQ (panel.nameField().getBounds(), juce::Rectangle<int> (4, 6 + 20 + 42 + 16 + 2, 92, 18));
    savePicture ("narrow");

    // Wide: every label fits beside its control, right-justified.
    panel.setSize (420, 400);
    ASSERT_TRUE (panel.labelsFitBeside (420));
    EXPECT_EQ (panel.preferredHeight (420), 34 + 4 * 70 + 40);
    EXPECT_EQ (panel.rowLabel (0).getJustificationType().getFlags(), 2);
    EXPECT_EQ (panel.rowLabel (0).getX(), 4);
    EXPECT_GT (panel.nameField().getX(), panel.rowLabel (0).getRight() - 1) << "field beside its label";
    // The 76 px are two buttons of 34 with a gap of 8, centred as a pair: at width 420 the die
    // starts at x = 172 and the menu button at 172 + 34 + 8 = 214.
    EXPECT_EQ (panel.dieButton().getBounds(), juce::Rectangle<int> ((420 - 76) / 2, 30, 34, 34));
    EXPECT_EQ (panel.laneMenuButton().getX(), panel.dieButton().getRight() + 8);
    savePicture ("wide");

    // A number-less type hides the number row, which keeps its space.
    panel.setSize (100, 400);
    // Remembered to show that the row below does not move up when the number row disappears.
    const auto channelRow = panel.channelButton().getBounds();
    // Type 5 sends no number, so there is nothing to type in.
    set (ids::type, 5);
    panel.refresh();
    panel.layout();
    EXPECT_FALSE (panel.numberField().isVisible());
    EXPECT_EQ (panel.channelButton().getBounds(), channelRow);

    // A definition: the info box below the rows, 88 px more, the number row hidden as well.
    define ({ "Cutoff", {}, {}, 1, 74, -1, 0, 127, 64 });
    // The height is now 322 px, and the box itself takes 84 of the 88 added. The number field is
    // hidden although type 1 uses a number, because the definition supplies it.
    EXPECT_EQ (panel.preferredHeight (100), 34 + 4 * 40 + 40 + 88);
    EXPECT_TRUE (panel.infoBox().isVisible());
    EXPECT_FALSE (panel.numberField().isVisible());
    EXPECT_EQ (panel.channelButton().getBounds(), channelRow);
    EXPECT_EQ (panel.infoBox().getBounds(), juce::Rectangle<int> (4, channelRow.getBottom() + 2 + 2 + 4, 92, 84));
    panel.setSize (160, panel.preferredHeight (160));
    savePicture ("with-definition");

    // Deviation lanes shown: no die.
    root.setProperty (ids::showDeviation, 1, nullptr);
    // Only layout() runs here, so the die's visibility has to be decided there and not just in
    // refresh().
    panel.layout();
    EXPECT_FALSE (panel.dieButton().isVisible());
    EXPECT_TRUE (panel.laneMenuButton().isVisible());
}

TEST_F (AutomationControls, FieldsAndMenusWriteTheLaneNode)
{
    // The number field: five digits at most, an empty field stores -1.
    panel.numberField().insertTextAtCaret ("12a34567");
    // The letter is dropped and the digits left over are cut after the fifth, so "12a34567"
    // becomes "12345".
    EXPECT_EQ (panel.numberField().getText(), "12345");
    // A JUCE text editor announces a change through a posted message, so the node still has its
    // old number until the loop has run.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ ((int) node()[ids::number], 12345);

    // The true asks for that change message; without it the node would keep 12345.
    panel.numberField().setText ({}, true);
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ ((int) node()[ids::number], -1);

    // The channel menu: "Device Channel" stores the text "0".
    auto channels = panel.channelMenu();
    juce::PopupMenu::MenuItemIterator first (channels);
    ASSERT_TRUE (first.next());
    // A fresh lane has no channel of its own, which is why this entry carries the tick.
    EXPECT_EQ (first.getItem().text, "Device Channel");
    EXPECT_TRUE (first.getItem().isTicked);

    panel.applyChannelChoice (5);
    EXPECT_EQ (node()[ids::channel].toString(), "5");
    EXPECT_EQ (panel.channelButton().getButtonText(), "5");
    EXPECT_EQ (controlsHolds (panel.channelButton()), "channel 5");
    // Choices 1 to 16 are the MIDI channels, and 17 is the entry for the device's channel.
    panel.applyChannelChoice (17);
    // Comparing toString() alone would also accept the number 0, so the stored kind is checked
    // separately.
    EXPECT_TRUE (node()[ids::channel].isString());
    EXPECT_EQ (node()[ids::channel].toString(), "0");
    EXPECT_EQ (panel.channelButton().getButtonText(), "Device");
    EXPECT_EQ (controlsHolds (panel.channelButton()), "the device's own channel");
    // 18 lies beyond the last choice, and the node still reads "0" after it.
    panel.applyChannelChoice (18);
    EXPECT_EQ (node()[ids::channel].toString(), "0");

    // The type menu's ids and the range each stores.
    struct Case { int id, type, max; const char* typeText; };
    // Menu ids are not types: ids 2, 3, 4 and 7 each stand for the type one lower, while id 8
    // stands for type 0. The maximum is 127 for the 7-bit types and 16383 for the 14-bit ones.
    for (const auto& c : { Case { 2, 1, 127, "CC" }, Case { 3, 2, 16383, "CC high-res" }, Case { 4, 3, 16383, "NRPN" },
                           Case { 7, 6, 16383, "Pitchbend" }, Case { 8, 0, 127, "None" } })
    {
        // Starts from a minimum other than 0, so that the reset to 0 can be seen in each case.
        set (ids::min, 5);
        panel.applyTypeChoice (c.id);
        EXPECT_EQ ((int) node()[ids::type], c.type) << c.id;
        EXPECT_EQ ((int) node()[ids::min], 0) << c.id;
        EXPECT_EQ ((int) node()[ids::max], c.max) << c.id;
        EXPECT_EQ (panel.typeButton().getButtonText(), c.typeText) << c.id;
        EXPECT_EQ (controlsHolds (panel.typeButton()), c.typeText) << c.id;
    }

    // "Aftertouch" names an unnamed lane and keeps a named one's name.
    node().removeProperty (ids::name, nullptr);
    panel.refresh();
    // Delivers any change message still under way before the field is emptied, so it cannot write
    // a name later on.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // The false suppresses the change message, so the field is empty while the node has no name at
    // all.
    panel.nameField().setText ({}, false);
    panel.applyTypeChoice (6);
    EXPECT_EQ (node()[ids::name].toString(), "Aftertouch");
    EXPECT_EQ (panel.nameField().getText(), "Aftertouch");

    set (ids::name, "Pressure");
    panel.refresh();
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // Same choice as before, but the lane now has a name, and that one must win over the
    // suggestion.
    panel.applyTypeChoice (6);
    EXPECT_EQ (node()[ids::name].toString(), "Pressure");

    // Typing a name writes it.
    panel.nameField().setText ("Filter", true);
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (node()[ids::name].toString(), "Filter");

    // What the number field holds.
    set (ids::number, -1);
    // The number was written straight to the node, so the field and its description follow only
    // after a refresh.
    panel.refresh();
    EXPECT_EQ (controlsHolds (panel.numberField()), "no number set");
    set (ids::number, 7);
    panel.refresh();
    EXPECT_EQ (controlsHolds (panel.numberField()), "number 7");
    EXPECT_EQ (panel.numberField().getText(), "7");
    savePicture ("after-edits");
}

TEST_F (AutomationControls, ADefinitionRestrictsTheTypeMenu)
{
    // Builds the menu anew on each call, since what it offers depends on the definition stored at
    // that moment.
    auto offeredIds = [this]
    {
        juce::Array<int> offered;
        auto menu = panel.typeMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            offered.add (it.getItem().itemID);

        return offered;
    };

    // Without a definition the ids 1 to 7 are offered. Id 8 is not among them, although
    // applyTypeChoice accepts it.
    EXPECT_EQ (offeredIds(), juce::Array<int> ({ 1, 2, 3, 4, 5, 6, 7 }));

    // The type says controller, but all the addresses stay at -1, so no type could reach the
    // parameter.
    define ({ "Mystery", {}, {}, 1 });
    EXPECT_TRUE (offeredIds().isEmpty()) << "neither a controller nor an NRPN address";

    // Controller halves 3 and 35 allow ids 2 and 3, plain and high-res, and the NRPN address 1/2
    // allows id 4.
    define ({ "Cutoff", {}, {}, 2, 3, 35, 0, 127, -1, 1, 2, 0, 127 });
    EXPECT_EQ (offeredIds(), juce::Array<int> ({ 2, 3, 4 }));
}

TEST_F (AutomationControls, TheInfoBoxDescribesTheDefinition)
{
    struct Case
    {
        const char* what;
        LaneDefinition definition;
        const char* info;
        // The range and offset the panel works with after the definition is read; they may differ
        // from the definition's own limits.
        int valueMin, valueMax, valueOffset;
        size_t labels;
    };

    // Two 7-bit halves combine as MSB x 128 + LSB, so 3/35 prints 419 and 2/5 prints 261. A 14-bit
    // default used as a plain controller is divided by 128, 8192 giving 64, but a default whose
    // maximum is 127 stays as it is even in high-res. A centred parameter without a default takes
    // the middle of its range, 500 for 0 to 1000.
    const Case cases[] = {
        { "pitch bend prints its default less the offset", { "Bend", {}, {}, 6 },
          "Vellmar Instruments\nDrift 6\nBend\nPitchbend\n(default 0)\n", 0, 16383, 8191, 0 },
        { "unless a value label matches it", { "Bend", "0:Down;8191:Centre;16383:Up", {}, 6 },
          "Vellmar Instruments\nDrift 6\nBend\nPitchbend\n(default Centre)\n", 0, 16383, 8191, 3 },
        { "one usage entry gives no labels", { "Switch", "0:Off", {}, 1, 12, -1, 0, 1, 0 },
          "Vellmar Instruments\nDrift 6\nSwitch\nCC 12\n(default 0)\n", 0, 1, 0, 0 },
        { "a range with '~' matches", { "Mode", "0:Off;1-2:Low;3~5:High", {}, 1, 12, -1, 0, 5, 4 },
          "Vellmar Instruments\nDrift 6\nMode\nCC 12\n(default High)\n", 0, 5, 0, 3 },
        { "a parameter named like its type line", { "CC 74", {}, {}, 1, 74, -1, 0, 127, 64 },
          "Vellmar Instruments\nDrift 6\nCC 74\n(default 64)\n", 0, 127, 0, 0 },
        { "a 14-bit definition used as a plain controller", { "Cutoff", {}, {}, 1, 3, 35, 0, 16383, 8192 },
          "Vellmar Instruments\nDrift 6\nCutoff\nCC 3\n(default 64)\n", 0, 127, 0, 0 },
        { "high-res with a 127 maximum", { "Cutoff", {}, {}, 2, 3, 35, 0, 127, 100 },
          "Vellmar Instruments\nDrift 6\nCutoff\nCC high-res 419\n(default 100)\n", 0, 16383, 0, 0 },
        { "centered without default: the middle", { "Pan", {}, "centered", 3, -1, -1, -1, -1, -1, 2, 5, 0, 1000 },
          "Vellmar Instruments\nDrift 6\nPan\nNRPN 261\n(default 500)\n", 0, 1000, 0, 0 },
        { "no default, not centered", { "Pan", {}, "linear", 3, -1, -1, -1, -1, -1, 2, 5, 0, 1000 },
          "Vellmar Instruments\nDrift 6\nPan\nNRPN 261\n", 0, 1000, 0, 0 },
        { "a missing address prints as stored", { "Loose", {}, {}, 1 },
          "Vellmar Instruments\nDrift 6\nLoose\nCC -1\n", 0, 127, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Replaces all values of the case before, so the rows do not depend on their order.
        define (c.definition);
        EXPECT_EQ (panel.infoBox().getText(), c.info);
        EXPECT_EQ (panel.valueMin, c.valueMin);
        EXPECT_EQ (panel.valueMax, c.valueMax);
        // Pitch bend is the one type here with an offset: its stored centre 8191 prints as 8191 -
        // 8191 = 0.
        EXPECT_EQ (panel.valueOffset, c.valueOffset);
        // The usage text is split at ";", and a single entry is treated as no labels at all, so
        // "0:Off" gives 0.
        EXPECT_EQ (panel.valueLabels.size(), c.labels);
    }

    // The last case left a definition without labels, so the one with three is stored again.
    define ({ "Mode", "0:Off;1-2:Low;3~5:High", {}, 1, 12, -1, 0, 5, 4 });
    ASSERT_EQ (panel.valueLabels.size(), (size_t) 3);
    const auto& labels = panel.valueLabels;
    EXPECT_EQ (labels[0].from, 0);
    // A label for a single value has no range mark, which tells it apart from the two range forms
    // below.
    EXPECT_EQ (labels[0].rangeMark, 0);
    EXPECT_EQ (labels[1].from, 1);
    EXPECT_EQ (labels[1].to, 2);
    EXPECT_EQ (labels[1].rangeMark, (int) '-');
    EXPECT_EQ (labels[1].text, "Low");
    EXPECT_EQ (labels[2].rangeMark, (int) '~');
    // The upper end belongs to the range: "3~5" takes 5 but not 6.
    EXPECT_TRUE (labels[2].matches (5));
    EXPECT_FALSE (labels[2].matches (6));
    EXPECT_FALSE (labels[0].matches (1));

    panel.setSize (180, panel.preferredHeight (180));
    savePicture ("info-box");
}

TEST_F (AutomationControls, TheDefinitionsNumberIsNoUndoStepAndTheOffsetFollowsTheLane)
{
    define ({ "Cutoff", {}, {}, 2, 3, 35, 0, 127, 100 });
    engine.undoManager.clearUndoHistory();
    // Removes the number that define() led to, so the value checked next must come from the call
    // below.
    set (ids::number, -1);
    panel.describeAutomationType();
    EXPECT_EQ ((int) node()[ids::number], 3 * 128 + 35);
    // Both checks are needed: the first would miss an action waiting in the open transaction, the
    // second one already closed.
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);

    // From a pitch-bend lane to one of type None: the offset goes back to 0.
    define ({ "Bend", {}, {}, 6 });
    // Makes sure there is an offset to lose; otherwise the check after the lane change would prove
    // nothing.
    ASSERT_EQ (panel.valueOffset, 8191);

    const auto other = engine.automationLanes.assignAutomationLane (0);
    ASSERT_GT (other, lane);
    panel.showLane (other);
    panel.refresh();
    EXPECT_EQ (panel.valueOffset, 0);
    EXPECT_EQ (panel.valueMax, 127);

    // With no lane shown the text of the previous one must go as well.
    panel.showLane (-1);
    panel.refresh();
    EXPECT_TRUE (panel.infoBox().getText().isEmpty());
}

TEST_F (AutomationControls, TheTourWalksTheSevenControls)
{
    const auto steps = panel.tutorialSteps();
    // The controls are compared by address, so a step with the right title on the wrong control
    // fails.
    const std::pair<const char*, juce::Component*> expected[] {
        { "Re-roll", &panel.dieButton() }, { "Lane menu", &panel.laneMenuButton() }, { "Name", &panel.nameField() },
        { "Type", &panel.typeButton() }, { "Number", &panel.numberField() },
        { "Parameter", &panel.pluginParameterButton() }, { "Channel", &panel.channelButton() } };

    // An assertion, because the loop below reads expected with an index that runs over steps.
    ASSERT_EQ (steps.size(), std::size (expected));

    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].title, expected[i].first);
        EXPECT_EQ (steps[i].target.getComponent(), expected[i].second) << expected[i].first;
    }

    EXPECT_EQ (steps[1].body, "Pick what this lane drives from the MIDI definitions: maker, device, then the parameter. "
                              "Remove Selection clears it.");
    // The tour lists this button even while it is hidden, so a step's target need not be visible.
    EXPECT_FALSE (panel.pluginParameterButton().isVisible());

    auto asked = 0;
    panel.onLaneMenuRequested = [&asked] { ++asked; };
    panel.laneMenuButton().triggerClick();
    // triggerClick() only posts the click, so the callback has not been called until the loop has
    // run.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (asked, 1);
}

//==============================================================================
namespace
{
    /** The steps panel's controls shown inside an open editor, as the device column shows them. */
    struct AutomationControlsInEditor : selkor::test::OpenEditorFixture
    {
        // The base class opens the editor, so it must go first. The panel is then taken from the
        // editor's steps panel and made a direct child of the editor, which keeps it visible
        // whatever the steps panel shows; adding it there removes it from its former parent.
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            state().setProperty (ids::showAutomation, 1, nullptr);
            lane = engine().automationLanes.assignAutomationLane (0);
            controls = &editor->getStepsPanel().automationControls();
            controls->showLane (lane);
            controls->refresh();
            editor->addAndMakeVisible (*controls);
            controls->setBounds (0, 0, 200, 300);
        }

        void TearDown() override
        {
            // Runs before the base class takes the editor down, while both pointers can still be
            // used.
            editor->removeChildComponent (controls);
            OpenEditorFixture::TearDown();
        }

        // Reads the first lane's node by its fixed name, so the result belongs to the shown lane
        // only if that is the first automation lane.
        juce::StringArray stepValues()
        {
            juce::StringArray values;

            for (const auto& step : getAutomationLane (state(), "automat1"))
                values.add (step[ids::value].toString());

            return values;
        }

        int lane = -1;
        // Points at the panel inside the editor and does not own it.
        AutomationControlsPanel* controls = nullptr;
    };
}

TEST_F (AutomationControlsInEditor, TheDieRerollsTheLaneAndFollowsTheToolbarDie)
{
    // stepValues() depends on this.
    ASSERT_EQ (lane, firstAutomationLane);
    auto& toolbar = *editor->bottomToolbarFactory();
    // A copy of the pose before the click, from which the expected next one is worked out.
    const auto pose = toolbar.diePose();

    controls->dieButton().triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());

    EXPECT_EQ (engine().undoManager.lastActionId, "automation-randomise");
    const auto values = stepValues();
    EXPECT_EQ (values.size(), engine().automationLanes.automationLaneLength (lane));

    for (const auto& v : values)
    {
        EXPECT_GE (v.getFloatValue(), 0.0f) << v;
        // A rolled value may be 0 but stays below 100.
        EXPECT_LT (v.getFloatValue(), 100.0f) << v;
    }

    auto advanced = pose;
    // Moves the copy on by one face; a die that rolled twice for one click would end on another
    // pose.
    selkor::nextDiceFace (advanced);
    EXPECT_EQ (toolbar.diePose(), advanced) << "advanced once";
    EXPECT_EQ (controls->shownDiePicture(), juce::String (selkor::diceFace (toolbar.diePose())));
    controls->dieButton().setState (juce::Button::buttonNormal);   // the click's flash, not what rests on screen
    saveControlsPicture (*controls, "after-reroll");

    // The toolbar's own roll reaches the panel as well.
    toolbar.rollDieFace();
    // No refresh() is called in between, so the roll itself must have updated the panel.
    EXPECT_EQ (controls->shownDiePicture(), juce::String (selkor::diceFace (toolbar.diePose())));

    // The Generate button's height sets the buttons' side.
    const auto generateHeight = toolbar.generateButtonArea (controls).getHeight();
    // A button area without height cannot set a size, so the panel falls back to 34.
    EXPECT_EQ (controls->generateButtonHeight(), generateHeight > 0 ? generateHeight : 34);
}

TEST_F (AutomationControls, WithoutAnEditorTheDieKeepsItsPicture)
{
    const juce::String first (selkor::diceFace (0));
    ASSERT_EQ (panel.shownDiePicture(), first);

    panel.rerollShownLane();
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-randomise");
    // The reroll fills the lane with one child per step even though there is no editor.
    EXPECT_EQ (node().getNumChildren(), engine.automationLanes.automationLaneLength (lane));
    EXPECT_EQ (panel.shownDiePicture(), first);
    // Asking for the picture directly changes nothing either, as there is no toolbar die to
    // follow.
    panel.refreshDieFace();
    EXPECT_EQ (panel.shownDiePicture(), first);
    EXPECT_EQ (panel.generateButtonHeight(), 34);
}
