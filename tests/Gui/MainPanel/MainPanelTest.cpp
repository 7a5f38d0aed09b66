/*
 * Checks how a main panel shares its width between the device controls, the lane chip strip and
 * the lane parameters, first on its own and then inside a whole editor window. The fixture builds
 * a panel of a given size; a test then changes the editor view property or the shed flag, calls
 * resized() where the size stays the same, and reads bounds, visibility and row pitch. The pitch
 * comes from the grid in the chip strip, and both side columns have to repeat it. Destruction
 * order matters too: the device controls show a component the grid owns.
 */
#include "Gui/MainPanel/MainPanel.h"

#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Style/SelkorLookAndFeel.h"
#include "Style/SliderLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    /** A main panel on a plug-in engine, in the program's look, laid out by setSize. */
    struct MainPanelFixture : selkor::test::EngineFixture
    {
        ~MainPanelFixture() override
        {
            // A test may have dropped the panel already, so null is allowed; otherwise the
            // borrowed look is taken off while both objects still exist.
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);

            panel.reset();
        }

        MainPanel& make (int width, int height)
        {
            // The look goes on before the size, so the first layout, which setSize triggers on the
            // new 0 x 0 panel, already uses it. A second call replaces the panel and ends earlier
            // references to it.
            panel = std::make_unique<MainPanel> (engine, sliderLook);
            panel->setLookAndFeel (&look);
            panel->setSize (width, height);
            return *panel;
        }

        void showEditor (int on) { engine.parameters.state.setProperty (ids::showEditor, on, nullptr); }

        /** The grid's row pitch as the main panel reads it, from the grid as it is now. */
        double gridPitch()
        {
            float inset = 0, offset = 0, column = 0, unit = 0;
            return (double) panel->stepsPanel().cellFit (inset, offset, column, unit);
        }

        selkor::LookAndFeel_V4 look;
        selkor::SliderLookAndFeel_V4 sliderLook;
        std::unique_ptr<MainPanel> panel;
    };

    /** Records, in order, the names of the watched components as they are deleted. */
    struct DeletionOrder : juce::ComponentListener
    {
        juce::StringArray names;

        void watch (juce::Component& component, const juce::String& name)
        {
            // The component ID carries the name to the deletion callback, replacing any ID the
            // component had.
            component.setComponentID (name);
            component.addComponentListener (this);
        }

        void componentBeingDeleted (juce::Component& component) override
        {
            // This runs from the juce::Component destructor, when the derived part is gone, so
            // only base class members such as the ID can be read.
            names.add (component.getComponentID());
            component.removeComponentListener (this);
        }
    };
}

TEST_F (MainPanelFixture, TheSideColumnsTake175And180WhileTheEditorViewIsOnAndNotShed)
{
    struct Case { const char* name; int editorView; bool shed; bool sideColumns; };

    auto& p = make (1000, 600);

    // One panel goes through all four cases, so the order counts: the first case lays the columns
    // out, and the hidden cases find the widths 175 and 180 it left behind.
    for (const auto& c : { Case { "editor view on", 1, false, true },
                           Case { "editor view off", 0, false, false },
                           Case { "shed by the width ladder", 1, true, false },
                           Case { "on again", 1, false, true } })
    {
        SCOPED_TRACE (c.name);
        showEditor (c.editorView);
        p.setSideColumnsShed (c.shed);
        // The panel's size is unchanged and JUCE would not lay it out again, so the layout is
        // asked for by hand.
        p.resized();

        EXPECT_EQ (p.areSideColumnsShown(), c.sideColumns);
        EXPECT_EQ (p.deviceControls().isVisible(), c.sideColumns);
        EXPECT_EQ (p.laneParams().isVisible(), c.sideColumns);
        EXPECT_TRUE (p.laneChipStrip().isVisible());

        if (c.sideColumns)
        {
            // At 1000 wide the strip gets 1000 - 355 = 645 pixels, from x 175 to x 820, where the
            // lane parameters begin.
            EXPECT_EQ (p.deviceControls().getBounds(), juce::Rectangle<int> (0, 0, 175, 600));
            EXPECT_EQ (p.laneChipStrip().getBounds(), juce::Rectangle<int> (175, 0, 1000 - 355, 600));
            EXPECT_EQ (p.laneParams().getBounds(), juce::Rectangle<int> (1000 - 180, 0, 180, 600));
        }
        else
        {
            EXPECT_EQ (p.laneChipStrip().getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));
            // Hidden columns keep where they last stood.
            EXPECT_EQ (p.deviceControls().getWidth(), 175);
            EXPECT_EQ (p.laneParams().getWidth(), 180);
        }

        // The grid fills the strip's width whatever the columns do.
        EXPECT_EQ (p.stepsPanel().getWidth(), p.laneChipStrip().getWidth());
        selkor::test::saveSnapshot (p, c.name);
    }

    EXPECT_EQ (MainPanel::deviceControlsWidth + MainPanel::laneParamsWidth, RightDockPanel::editorPanelsWidth);
}

TEST_F (MainPanelFixture, AfterAResizeBothSideColumnsHaveTheGridsRowPitch)
{
    showEditor (1);
    auto& p = make (900, 420);
    const auto firstPitch = gridPitch();
    ASSERT_GT (firstPitch, 0.0);
    EXPECT_DOUBLE_EQ (p.deviceControls().getRowPitch(), firstPitch);
    EXPECT_DOUBLE_EQ (p.laneParams().getRowPitch(), firstPitch);

    // Taller and wider: the rows grow, and both columns follow the grid as it now stands.
    p.setSize (1400, 820);
    const auto pitch = gridPitch();
    // Without a changed pitch the next two checks could pass on values left from the first layout.
    EXPECT_NE (pitch, firstPitch);
    EXPECT_DOUBLE_EQ (p.deviceControls().getRowPitch(), pitch);
    EXPECT_DOUBLE_EQ (p.laneParams().getRowPitch(), pitch);
    selkor::test::saveSnapshot (p, "1400x820");

    // The editor view off and on: the strip widens and narrows, and the pitch follows it.
    showEditor (0);
    p.resized();
    EXPECT_DOUBLE_EQ (p.laneParams().getRowPitch(), gridPitch());
    showEditor (1);
    p.resized();
    EXPECT_DOUBLE_EQ (p.deviceControls().getRowPitch(), pitch);
    EXPECT_DOUBLE_EQ (p.laneParams().getRowPitch(), pitch);
}

TEST_F (MainPanelFixture, TheDeviceControlsHoldTheGridsAutomationControlsUntilTheGridGoes)
{
    showEditor (1);
    auto& p = make (1000, 600);
    auto& automation = p.stepsPanel().automationControls();
    EXPECT_TRUE (p.deviceControls().isParentOf (&automation)) << "the device controls show them in their column";
    ASSERT_TRUE (automation.onLayoutChanged != nullptr);
    // A copy, because the original callback dies with the automation controls and is called after
    // that.
    const auto layoutChanged = automation.onLayoutChanged;

    DeletionOrder order;
    order.watch (p.deviceControls(), "device controls");
    order.watch (p.laneChipStrip(), "chip strip");
    order.watch (automation, "automation controls");
    order.watch (p.laneParams(), "lane parameters");

    // A component reports its deletion after its own members are gone: the grid's automation
    // controls go inside the chip strip's destruction.
    panel->setLookAndFeel (nullptr);
    panel.reset();
    // The device controls must go last: the automation controls are their child and leave a parent
    // that is still alive.
    EXPECT_EQ (order.names.joinIntoString (", "), "lane parameters, automation controls, chip strip, device controls");

    // What the automation controls handed out holds the device controls weakly: gone, it does nothing.
    layoutChanged();
}

TEST (MainPanelInEditor, TheWindowShowsTheThreeColumnsBesideTheDockWithTheEditorViewOnAndOnlyTheGridWithItOff)
{
    struct Case { const char* name; int editorView; };

    for (const auto& c : { Case { "editor view on", 1 }, Case { "editor view off", 0 } })
    {
        SCOPED_TRACE (c.name);
        auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto state = processor->getState();
        state.setProperty (ids::showEditor, c.editorView, nullptr);
        state.setProperty (ids::showHistory, 1, nullptr);
        // The caller owns the editor that JUCE hands back as a base pointer; the cast gives null
        // for another type.
        std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // No timer tick can then alter the editor between the resize and the checks.
        editor->stopTimer();
        editor->setSize (1600, 900);

        auto& body = editor->getBody();
        auto& column = body.mainPanel();
        // Addresses are compared: the body must hand out the very parts that stand in the columns,
        // not others like them.
        EXPECT_EQ (&body.stepsPanel(), &column.laneChipStrip().stepsPanel());
        EXPECT_EQ (&body.variantsPanel(), &column.laneParams().variantsPanel());
        EXPECT_EQ (&body.editorPanels(), &column.deviceControls());
        EXPECT_EQ (column.getBounds().getRight(), body.resizerBar().getX()) << "the main column reaches the dock's bar";

        const auto shown = c.editorView != 0;
        EXPECT_EQ (column.deviceControls().isVisible(), shown);
        EXPECT_EQ (column.laneParams().isVisible(), shown);
        EXPECT_EQ (column.laneChipStrip().getWidth(), column.getWidth() - (shown ? 355 : 0));

        if (shown)
        {
            EXPECT_EQ (column.deviceControls().getWidth(), 175);
            EXPECT_EQ (column.laneParams().getWidth(), 180);
            EXPECT_TRUE (column.laneParams().variantsPanel().isVisible());
            EXPECT_TRUE (column.laneParams().pageLedsRow().isVisible());
        }

        selkor::test::saveSnapshot (*editor, c.name);
        editor.reset();
    }
}
