#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Dock/ClipsPanel.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "Gui/Tour/TourDemoState.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/ManualPageText.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/ScopedWrapperType.h"

#include <gtest/gtest.h>

/* The manual's pictures, drawn from the standalone program's real editor with the shipped
   resources beside this program (the trained models the dice roll from among them), so they
   stay true when the editor changes. Each goes into test-artefacts/ManualPictures/; with
   SELKOR_MANUAL_PICTURES=<folder> also into that folder, which scripts/make-manual-pictures.sh
   points at resources/manual/images. */

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    constexpr int pictureWindowWidth = 1400, pictureWindowHeight = 860;

    constexpr juce::CommandID chordView = 8296, melodicView = 8297, rhythmView = 8298, editorPanels = 8224,
                              automationLanes = 8226, macroPanel = 8227, deviationLanes = 8228, keyboard = 8230;

    /** The standalone program's editor on the desktop at a size that shows every part. */
    class ManualPictures : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            open (juce::AudioProcessor::wrapperType_Standalone);
            wrapper = std::make_unique<ScopedWrapperType> (juce::AudioProcessor::wrapperType_Standalone);
            ASSERT_TRUE (engine().isStandalone());

            // As a second start: the first one opens the tour by itself, over the pictures.
            auto* settings = engine().getApplicationProperties().getUserSettings();
            ASSERT_NE (settings, nullptr);
            settings->setValue ("show/tutorial", true);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            sizeWindow();
        }

        void TearDown() override
        {
            if (editor != nullptr)
            {
                editor->getTutorial().stop();
                editor->removeFromDesktop();
            }

            OpenEditorFixture::TearDown();
            wrapper.reset();
        }

        /** Showing a part may grow the window; each picture of the window has the one size. */
        void sizeWindow()
        {
            editor->setSize (pictureWindowWidth, pictureWindowHeight);
            settle();
        }

        void settle()
        {
            editor->relayout();
            ticks (3);
            runMessageLoopUntilIdle();
        }

        void command (juce::CommandID id)
        {
            ASSERT_TRUE (editor->getCommandManager().invokeDirectly (id, false)) << id;
            settle();
        }

        /** A view value as the engine reads it: its default while the state stores none. */
        bool shown (const juce::Identifier& property)
        {
            if (const auto* cached = engine().cachedViewValue (property))
                return loadCached (*cached) != 0;

            return (int) state().getProperty (property, 0) != 0;
        }

        /** Runs the toggle command when the view value is not as wanted. */
        void show (const juce::Identifier& property, juce::CommandID toggle, bool on)
        {
            if (shown (property) != on)
                command (toggle);

            ASSERT_EQ (shown (property), on) << property.toString();
        }

        /** The bottom toolbar's die for the view on show. */
        void roll()
        {
            editor->generateWithWaitCursor();
            settle();
        }

        /** The picture of the component as the window shows it (cut from the window's picture,
            so that what the window paints behind it is there too), written into the test's
            artefacts and, when asked for, into the manual's picture folder. */
        void keep (juce::Component& component, const juce::String& name)
        {
            const auto area = editor->getLocalArea (&component, component.getLocalBounds()).getIntersection (editor->getLocalBounds());
            ASSERT_FALSE (area.isEmpty()) << name << " is not on show";
            const auto image = snapshotOf (*editor).getClippedImage (area);
            ASSERT_TRUE (image.isValid()) << name;
            ASSERT_TRUE (writePng (image, artefactFileFor (name))) << name;
            drawn.add (name + ".png");

            const auto folder = juce::SystemStats::getEnvironmentVariable ("SELKOR_MANUAL_PICTURES", {});

            if (folder.isEmpty())
                return;

            const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (folder);
            ASSERT_TRUE (target.createDirectory().wasOk()) << target.getFullPathName();
            ASSERT_TRUE (writePng (image, target.getChildFile (name + ".png"))) << name;
        }

        std::unique_ptr<ScopedWrapperType> wrapper;
        juce::StringArray drawn;
    };
}

TEST_F (ManualPictures, DrawsEveryPictureTheManualShows)
{
    auto& steps = editor->getStepsPanel();
    auto& body = editor->getBody();

    // Content in the three parts, rolled as a producer would: each view's die.
    for (const auto view : { rhythmView, chordView, melodicView })
    {
        command (view);
        roll();
    }

    // The first start mutes the rhythm and the chords so that the line is heard first: a
    // producer unmutes them.
    for (const auto* mute : { "RHYTHM:MUTE", "CHORD:MUTE" })
        engine().setParameterChildValue (mute, 0.0f);

    settle();
    ASSERT_GT (Gui::Tour::countRhythmHits (engine().rhythmTree()), 0) << "the rhythm die wrote a beat";
    ASSERT_GT (Gui::Tour::countMelodicSteps (state()), 0) << "the melodic die wrote a line";

    show (ids::showEditor, editorPanels, true);
    show (ids::showKeyboard, keyboard, false);
    sizeWindow();
    keep (*editor, "window");
    keep (editor->getTopToolbar(), "top-toolbar");
    keep (editor->getBottomToolbar(), "bottom-toolbar");
    keep (editor->getFlowStrip(), "flow");
    keep (body.editorPanels(), "editor-panels");
    keep (body.mainPanel().laneParams(), "pattern-bank");

    command (rhythmView);
    sizeWindow();
    keep (*editor, "rhythm-view");

    command (chordView);
    sizeWindow();
    keep (*editor, "chord-view");

    command (melodicView);
    show (ids::showDeviation, deviationLanes, true);
    sizeWindow();
    keep (body.mainPanel(), "deviation-editor");
    show (ids::showDeviation, deviationLanes, false);

    show (ids::showAutomation, automationLanes, true);
    steps.assignFreeAutomationLane();
    roll();
    sizeWindow();
    keep (body.mainPanel(), "automation-lanes");
    show (ids::showAutomation, automationLanes, false);

    show (ids::showMacros, macroPanel, true);
    sizeWindow();
    keep (editor->getMacroPanel(), "macros");
    show (ids::showMacros, macroPanel, false);

    show (ids::showKeyboard, keyboard, true);
    sizeWindow();
    keep (editor->getKeyboard(), "keyboard");
    show (ids::showKeyboard, keyboard, false);

    editor->startTutorial();
    settle();
    ASSERT_TRUE (editor->isTourRunning());
    keep (*editor, "tour");
    editor->getTutorial().stop();
    sizeWindow();

    // The generator panel in the chord view: the algorithmic engine with its style, dials and picture.
    command (chordView);
    editor->openSidePanel (ids::showAlgorithmicGenerator, "algorithmic-generator", nullptr, true);
    sizeWindow();
    body.generatorPanel().refresh();
    settle();
    keep (body.generatorPanel(), "generator-panel");

    command (melodicView);
    editor->openSidePanel (ids::showHistory, "history", nullptr, true);
    sizeWindow();
    body.historyPanel().refresh();
    keep (body.historyPanel(), "history-panel");

    editor->openSidePanel (ids::showClips, "clips", nullptr, true);
    sizeWindow();
    auto* clips = dynamic_cast<Gui::ClipsPanel*> (body.sidePanelContent ("clips"));
    ASSERT_NE (clips, nullptr);
    clips->prepareClicked();
    ASSERT_TRUE (runMessageLoopUntil ([clips] { return clips->isActive(); }, 20000)) << "the clips were prepared";
    settle();
    keep (*clips, "clips-panel");

    // Every picture the manual shows is one drawn here, so none goes stale.
    for (const auto& tag : imageTags (manualText()))
    {
        const auto source = attributeOf (tag, "src").fromLastOccurrenceOf ("/", false, false);
        EXPECT_TRUE (drawn.contains (source)) << source << " is shown by the manual but drawn by no test";
    }
}
