#include "SelkorEditor.h"

#include "Gui/MainPanel/MainPanel.h"
#include "SelkorProcessor.h"
#include "Standalone/LaunchOptions.h"
#include "Standalone/StandaloneFilterWindow.h"
#include "Support/FakePlayHead.h"
#include "Support/HostBlockRun.h"
#include "Support/MessageLoop.h"
#include "Support/GuiSnapshot.h"
#include "Support/ScreenGrab.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    const juce::Colour editorBackground { 0xFF1A1A1A };
    const juce::Colour hostWindowFill { 0xFFFF00FF };

    /** An editor of a fresh plug-in instance, deleted before its processor. */
    class SelkorEditorOpen : public testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
        }

        std::unique_ptr<SelkorProcessor> processor;
        std::unique_ptr<SelkorEditor> editor;
    };
}

TEST (SelkorEditor, TakesTheWindowSizeTheEngineKeeps)
{
    struct Case { const char* name; juce::var settingWidth, settingHeight, stateWidth, stateHeight; int width, height; };

    for (const auto& c : { Case { "nothing stored", {}, {}, {}, {}, 1140, 520 },
                           Case { "the user's last size", 900, 610, {}, {}, 900, 610 },
                           Case { "the project's size over the user's", 900, 610, 1300, 700, 1300, 700 },
                           Case { "a damaged project size", {}, {}, 0, -5, 1140, 520 } })
    {
        SCOPED_TRACE (c.name);
        SharedSettingsFile::remove();

        if (! c.settingWidth.isVoid())
            SharedSettingsFile::write ({ { "window/width", c.settingWidth }, { "window/height", c.settingHeight } });

        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

        if (! c.stateWidth.isVoid())
        {
            processor->getState().setProperty (ids::windowWidth, c.stateWidth, nullptr);
            processor->getState().setProperty (ids::windowHeight, c.stateHeight, nullptr);
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<SelkorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (processor->getActiveEditor(), editor.get());

        editor = nullptr;
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }
}

TEST_F (SelkorEditorOpen, PaintsEveryPixelInTheOpaqueBackground)
{
    EXPECT_TRUE (editor->isOpaque());

    // Its own paint is the background alone, over every pixel.
    juce::Image background (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (background);
        g.fillAll (hostWindowFill);
        editor->paint (g);
    }

    EXPECT_EQ (countPixelsNear (background, background.getBounds(), editorBackground, 0),
               background.getWidth() * background.getHeight());

    // With its panels over it: a pixel the editor leaves out shows magenta.
    juce::Image picture (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (hostWindowFill);
        editor->paintEntireComponent (g, true);
    }

    EXPECT_EQ (countPixelsNear (picture, picture.getBounds(), hostWindowFill, 0), 0);
    EXPECT_EQ (picture.getPixelAt (0, 0).getARGB(), 0xFF1A1A1Au);
}

TEST_F (SelkorEditorOpen, ItsTimerRunsAtSixtyHertzAndCountsTicksFromZero)
{
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 16);
    EXPECT_EQ (editor->tickCounter(), 0u);

    for (int tick = 0; tick < 121; ++tick)
        editor->timerCallback();

    EXPECT_EQ (editor->tickCounter(), 121u);

    // The message loop drives the same count.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->tickCounter() >= 124u; }));

    // Past the settling ticks the engine hands a modification on; the window has nothing to show it in.
    const auto state = processor->getState().toXmlString();
    processor->getEngine().notifyPresetModified ("paste-voice");
    EXPECT_EQ (processor->getState().toXmlString(), state);
}

//==============================================================================
TEST (SelkorEditor, OpensInTheStandaloneWindowAtItsSizeCoveringItAndAgainTwiceOver)
{
    ScreenGrab screen;
    ASSERT_TRUE (screen.isOpen()) << "needs a display (xvfb-run)";

    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    setOptions (parseCommandLine ({ "--no-audio", "--harness" }));
    const juce::ScopeGuard plainOptionsAfterwards { [] { setOptions (LaunchParse()); } };
    juce::PropertySet settings;
    const auto desktopComponentsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto windowsBefore = screen.windowsOfThisProcess().size();

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        juce::Component::SafePointer<juce::Component> shownEditor;
        unsigned long windowId = 0;

        {
            // The window is filled with magenta where its content leaves it uncovered.
            juce::StandaloneFilterWindow window ("Selkor", hostWindowFill,
                                                 std::make_unique<juce::StandalonePluginHolder> (&settings, false));
            window.setVisible (true);

            auto* editor = dynamic_cast<SelkorEditor*> (window.getAudioProcessor()->getActiveEditor());
            auto* content = window.getContentComponent();
            ASSERT_NE (editor, nullptr);
            ASSERT_NE (content, nullptr);
            ASSERT_NE (window.getPeer(), nullptr);
            shownEditor = editor;
            windowId = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();

            // The screen grab reads the window from the screen: all of it must be on it.
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
            ASSERT_NE (display, nullptr);

            if (! display->totalArea.getSmallestIntegerContainer().contains (window.getScreenBounds()))
                GTEST_SKIP() << "needs a display that holds the " << window.getWidth() << " x " << window.getHeight()
                             << " window; this one is " << display->totalArea.toString()
                             << " (scripts/test.sh runs the tests on xvfb-run -s \"-screen 0 1920x1080x24\")";

            EXPECT_EQ (editor->getWidth(), 1140);
            EXPECT_EQ (editor->getHeight(), 520);
            EXPECT_EQ (content->getLocalArea (editor, editor->getLocalBounds()), content->getLocalBounds())
                << "the content is the editor";

            const auto contentInWindow = window.getLocalArea (content, content->getLocalBounds());
            // The editor's panels paint over its background; the host's colour must not show
            // anywhere inside it, and only the host's colour outside it.
            const auto coverOf = [&] (const juce::Image& picture)
            {
                return countEditorCover (picture.getClippedImage (contentInWindow), content->getLocalBounds(),
                                         editorBackground, hostWindowFill);
            };

            const auto picture = screen.grabUntil (windowId, [&] { return screen.screenBoundsOf (windowId); },
                                                   [&] (const juce::Image& p) { return coverOf (p).isExact(); },
                                                   pumpJuceMessageLoop);

            ASSERT_TRUE (picture.isValid());
            EXPECT_EQ (picture.getBounds(), window.getLocalBounds());
            const auto cover = coverOf (picture);
            ASSERT_EQ (cover.wrongInside, 0) << "pixels of the editor's area left uncovered";

            EXPECT_GT (screen.windowsOfThisProcess().size(), windowsBefore) << "the window is seen";

            if (opening == 1)
            {
                EXPECT_TRUE (writePng (picture, artefactFileFor()));
            }
        }

        runMessageLoopUntilIdle();
        EXPECT_EQ (shownEditor, nullptr) << "closing the window deletes its editor";
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore);
        EXPECT_TRUE (screen.screenBoundsOf (windowId).isEmpty()) << "its window is gone from the screen";
        EXPECT_EQ (screen.windowsOfThisProcess().size(), windowsBefore);
    }
}

//==============================================================================
namespace
{
    /** A window that explains every component; counts what it was asked. */
    class ExplainingWindow : public juce::Component,
                             public Gui::TutorialHost
    {
    public:
        bool canExplain (juce::Component&, juce::Point<int>) override { ++asked; return true; }
        void explain (juce::Component&, juce::Point<int>) override {}

        juce::Component child;
        int asked = 0;

        ExplainingWindow() { addAndMakeVisible (child); }
    };

    int countExplainRows (juce::PopupMenu& menu)
    {
        int rows = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            rows += it.getItem().text == "Explain this" ? 1 : 0;

        return rows;
    }
}

TEST_F (SelkorEditorOpen, IsBuiltWithItsOverlaysOnTopMenusOfItsOwnShapeAndTheExplainHook)
{
    // The catcher stays the top child, also above a child added later.
    ASSERT_GT (editor->getNumChildComponents(), 0);
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), &editor->getContextCatcher());
    juce::Component later;
    editor->addAndMakeVisible (later);
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), &editor->getContextCatcher());
    editor->removeChildComponent (&later);

    EXPECT_EQ (editor->getContextCatcher().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getToasts().getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (editor->getVeil().isVisible());
    EXPECT_FALSE (editor->getTutorial().isVisible());
    EXPECT_EQ (editor->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0x00FFFFFFu);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), Gui::StepsPanel::baseHeight() + 136);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), editor->minimumEditorWidth());
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), INT_MAX);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), INT_MAX);
    saveSnapshot (*editor);

    // The show hook adds "Explain this" once, through the component's tutorial host.
    const auto& hook = selkor::menu::getShowHook();
    ASSERT_TRUE (hook != nullptr);
    ExplainingWindow window;
    const auto options = juce::PopupMenu::Options().withTargetComponent (&window.child);

    juce::PopupMenu plain;
    plain.addItem (1, "Copy");
    hook (plain, options);
    hook (plain, options);
    EXPECT_EQ (countExplainRows (plain), 1);
    EXPECT_EQ (plain.getNumItems(), 2) << "the row and the explain row (separators are not counted)";

    struct Case { const char* name; std::function<void (juce::PopupMenu&)> fill; };

    for (const auto& c : { Case { "by id", [] (juce::PopupMenu& m) { m.addItem ((int) 0xFFF00000, "Help"); } },
                           Case { "Tutorial", [] (juce::PopupMenu& m) { m.addItem (7, "Tutorial"); } },
                           Case { "Explain this", [] (juce::PopupMenu& m) { m.addItem (7, "Explain this"); } } })
    {
        SCOPED_TRACE (c.name);
        juce::PopupMenu menu;
        c.fill (menu);
        const auto askedBefore = window.asked;
        hook (menu, options);
        EXPECT_EQ (menu.getNumItems(), 1);
        EXPECT_EQ (window.asked, askedBefore);
    }

    // The editor's own components are explained by its tour, except while the tour runs.
    juce::PopupMenu onEditor;
    hook (onEditor, juce::PopupMenu::Options().withTargetComponent (&editor->getStepsPanel()));
    EXPECT_EQ (countExplainRows (onEditor), 1);

    Gui::TutorialOverlay::Step step;
    step.title = "Running";
    editor->getTutorial().start ({ step });
    juce::PopupMenu whileRunning;
    hook (whileRunning, juce::PopupMenu::Options().withTargetComponent (&editor->getStepsPanel()));
    EXPECT_EQ (whileRunning.getNumItems(), 0);
    editor->getTutorial().stop();
}

TEST_F (SelkorEditorOpen, RefreshingThePanelsReReadsTheDeviceControls)
{
    // The modes change in the state, as a loaded preset changes them; the combo boxes show
    // them only once the panels are refreshed.
    auto& io = editor->getBody().editorPanels().ioControls();
    auto state = processor->getState();
    state.setProperty ("inputMode", 1, nullptr);
    state.setProperty ("outputMode", 1, nullptr);
    EXPECT_EQ (io.outputMode.getSelectedId(), 1);

    editor->refreshPanels();
    EXPECT_EQ (io.inputMode.getSelectedId(), 2);
    EXPECT_EQ (io.outputMode.getSelectedId(), 2);
}

TEST (SelkorEditor, AStoredSizeTheWindowDoesNotGrantIsLaidOutAtTheGrantedSize)
{
    SharedSettingsFile::write ({ { "window/width", 200 }, { "window/height", 100 } });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), editor->minimumEditorWidth());
    EXPECT_EQ (editor->getHeight(), SelkorEditor::minimumEditorHeight());
    EXPECT_EQ (editor->getBottomToolbar().getBottom(), editor->getHeight() - 4) << "laid out at the granted size";
    EXPECT_EQ (editor->getBody().getRight(), editor->getWidth() - 4);
    EXPECT_EQ (processor->getState()[ids::windowHeight], juce::var (SelkorEditor::minimumEditorHeight()));
    editor.reset();
    SharedSettingsFile::remove();
}

TEST (SelkorEditor, TearDownLeavesNothingRegisteredAndEveryEditorSharesOneLookAndFeel)
{
    ScopedLogCapture log;
    auto first = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto second = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<SelkorEditor> firstEditor (dynamic_cast<SelkorEditor*> (first->createEditorIfNeeded()));
    std::unique_ptr<SelkorEditor> secondEditor (dynamic_cast<SelkorEditor*> (second->createEditorIfNeeded()));
    ASSERT_NE (firstEditor, nullptr);
    ASSERT_NE (secondEditor, nullptr);

    auto& lookAndFeel = firstEditor->getSharedLookAndFeel();
    EXPECT_EQ (&lookAndFeel, &secondEditor->getSharedLookAndFeel());
    EXPECT_EQ (&firstEditor->getSharedSliderLookAndFeel(), &secondEditor->getSharedSliderLookAndFeel());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (&lookAndFeel));
    EXPECT_EQ (&firstEditor->getStepsPanel().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&lookAndFeel));

    // What the look-and-feel reports goes to the diagnostic log of the editor that set the sink last.
    lookAndFeel.reportToLog ("missing picture one");
    EXPECT_EQ (log.countLinesContaining ("missing picture one"), 1);

    // Closing the first keeps the second's look and its report line.
    const std::weak_ptr<selkor::LookAndFeel_V4> watched = SelkorEditor::sharedLookAndFeel();
    firstEditor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (&secondEditor->getSharedLookAndFeel()));
    EXPECT_EQ (&secondEditor->getStepsPanel().getLookAndFeel(), static_cast<juce::LookAndFeel*> (&lookAndFeel));
    lookAndFeel.reportToLog ("missing picture two");
    EXPECT_EQ (log.countLinesContaining ("missing picture two"), 1);

    // The engines outlive the editor: their broadcasts and tree changes reach no editor.
    first->getEngine().sendSynchronousChangeMessage();
    first->getEngine().undoManager.sendSynchronousChangeMessage();
    first->getState().setProperty ("probe", 1, nullptr);

    {
        // Held beyond the last editor: the sink is cleared, so a report waits for the next one.
        const auto kept = SelkorEditor::sharedLookAndFeel();
        secondEditor.reset();
        kept->reportToLog ("missing picture three");
        EXPECT_EQ (log.countLinesContaining ("missing picture three"), 0);
        EXPECT_EQ (dynamic_cast<selkor::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    second->getEngine().sendSynchronousChangeMessage();
    second->getEngine().undoManager.sendSynchronousChangeMessage();
    second->getState().setProperty ("probe", 1, nullptr);

    // The last owner gone: released, the framework's default is its own again, no menu hook.
    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (selkor::menu::getShowHook() == nullptr);
    EXPECT_EQ (dynamic_cast<selkor::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

//==============================================================================
TEST (SelkorEditor, TheCommandLineOnlyLogsPathsAndHandsOverFilesThatAreNotPresets)
{
    TemporaryFolder folder;
    const auto midi = folder.folder.getChildFile ("groove.mid");
    const auto preset = folder.folder.getChildFile ("song.slk");
    ASSERT_TRUE (midi.create().wasOk());
    ASSERT_TRUE (preset.create().wasOk());
    const auto missing = folder.folder.getChildFile ("gone.mid");

    const juce::StringArray parameters { "--no-audio", preset.getFullPathName(), midi.getFullPathName(),
                                         midi.getFullPathName(), missing.getFullPathName() };
    EXPECT_EQ (SelkorEditor::commandLineFilesToDrop (parameters), juce::StringArray (midi.getFullPathName()));
    EXPECT_TRUE (SelkorEditor::commandLineFilesToDrop ({ preset.getFullPathName() }).isEmpty());

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3,
                                juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE ((int) wrapper);
        auto processor = makeProcessor (wrapper);
        std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        const auto stateBefore = processor->getState().toXmlString();

        ScopedLogCapture log;
        editor->logCommandLinePaths (parameters);
        editor->dropCommandLineFiles (parameters);

        const auto standalone = wrapper == juce::AudioProcessor::wrapperType_Standalone;
        EXPECT_EQ (log.countLinesContaining ("Args: "), standalone ? 4 : 0);
        EXPECT_EQ (log.countLinesContaining ("Args: " + preset.getFullPathName()), standalone ? 1 : 0);
        EXPECT_EQ (log.countLinesContaining ("Args: --no-audio"), 0);
        EXPECT_EQ (processor->getState().toXmlString(), stateBefore) << "no preset loaded";
    }
}

TEST (SelkorEditor, TheGeneratePulseDrawsOnlyWhileBrightEnoughToSee)
{
    struct Case { float pulse; float intensity; };

    for (const auto& c : { Case { -1.0f, 0.0f }, Case { 0.0f, 0.9f }, Case { 0.5f, 0.225f },
                           Case { 0.85f, 0.02025f }, Case { 0.86f, 0.0f }, Case { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.pulse);
        EXPECT_NEAR (SelkorEditor::generatePulseIntensity (c.pulse), c.intensity, 1.0e-5f);
    }
}

// The first-roll glow is drawn over the children around the Generate button, up to 58 pixels out.
// When the bottom bar is laid out again the button moves, and what the glow drew at its old place
// must be painted over at the next tick, or it stays on screen (seen after hiding the side panel).
TEST (SelkorEditor, TheGeneratePulseRepaintsTheGlowItDrewWhereTheButtonStoodBefore)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    editor->stopTimer();   // ticks come from the test alone
    ASSERT_TRUE (runMessageLoopUntilIdle());

    const auto buttonArea = [&editor] { return editor->bottomToolbarFactory()->generateButtonArea (editor.get()); };
    const auto glowReach = [] (juce::Rectangle<int> button) { return button.expanded (58); };
    const auto before = buttonArea();
    ASSERT_FALSE (before.isEmpty());

    editor->timerCallback();   // no die thrown yet: the glow shows
    EXPECT_TRUE (editor->generateGlowRepaintArea().contains (glowReach (before)));

    // The bar moves its items (as a new fit does) between two ticks.
    auto& bar = editor->getBottomToolbar();
    bar.setTopLeftPosition (bar.getX() + 300, bar.getY());
    const auto after = buttonArea();
    ASSERT_EQ (after, before.translated (300, 0));

    editor->timerCallback();
    const auto repainted = editor->generateGlowRepaintArea();
    EXPECT_TRUE (repainted.contains (glowReach (after))) << repainted.toString();
    EXPECT_TRUE (repainted.contains (glowReach (before))) << "the glow at the old place is painted over: " << repainted.toString();

    // Once the button stays, its glow alone is repainted.
    editor->timerCallback();
    EXPECT_FALSE (editor->generateGlowRepaintArea().intersects (before)) << editor->generateGlowRepaintArea().toString();
    bar.setTopLeftPosition (bar.getX() - 300, bar.getY());
}

TEST (SelkorEditor, GrowsTheStandaloneWindowOnTheAskedSideInsideTheDisplay)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    setOptions (parseCommandLine ({ "--no-audio", "--harness" }));
    const juce::ScopeGuard plainOptionsAfterwards { [] { setOptions (LaunchParse()); } };
    juce::PropertySet settings;
    juce::StandaloneFilterWindow window ("Selkor", hostWindowFill, std::make_unique<juce::StandalonePluginHolder> (&settings, false));
    window.setVisible (true);
    auto* editor = dynamic_cast<SelkorEditor*> (window.getAudioProcessor()->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getTopLevelComponent(), &window);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea.getSmallestIntegerContainer();

    // The growth is measured on the display the test gets: up to 300 pixels, with a third of it
    // left between the window and the display's right edge. The window must fit with room to
    // grow, and with 90 pixels above and below it.
    const auto growth = juce::jmin (300, area.getWidth() - window.getWidth());
    const auto margin = growth / 3;

    if (growth < 30 || area.getHeight() < window.getHeight() + 90)
        GTEST_SKIP() << "needs a display at least " << window.getWidth() + 30 << " x " << window.getHeight() + 90
                     << " (the window is " << window.getWidth() << " x " << window.getHeight() << ", the display's user area "
                     << area.getWidth() << " x " << area.getHeight()
                     << "); scripts/test.sh runs the tests on xvfb-run -s \"-screen 0 1920x1080x24\"";

    // Near the right edge: grown to the right, then moved left to stay inside.
    window.setBounds (area.getRight() - window.getWidth() - margin, area.getY() + 50, window.getWidth(), window.getHeight());
    const auto before = window.getBounds();
    editor->growWindow (growth, 3);
    EXPECT_EQ (window.getWidth(), before.getWidth() + growth);
    EXPECT_EQ (window.getRight(), area.getRight());
    EXPECT_LT (window.getX(), before.getX()) << "moved left";
    EXPECT_EQ (window.getY(), before.getY());
    EXPECT_EQ (editor->getWidth(), window.getContentComponent()->getWidth());

    // Upward: the bottom edge stays.
    const auto taller = window.getBounds();
    editor->growWindow (40, 0);
    EXPECT_EQ (window.getBottom(), taller.getBottom());
    EXPECT_EQ (window.getHeight(), taller.getHeight() + 40);

    // Wider than the display: the display's left and width.
    editor->growWindow (area.getWidth(), 3);
    EXPECT_EQ (window.getX(), area.getX());
    EXPECT_EQ (window.getWidth(), area.getWidth());
    saveSnapshot (*editor);
}

//==============================================================================
// On the desktop every child that comes or goes calls the editor's childrenChanged, which raises
// the click catcher: children come while the members are still being built (before the catcher
// exists) and go while they are taken apart (after it is gone). The sanitizer build sees any call
// into a member outside its lifetime, and any engine call that still reaches the closed editor.
TEST (SelkorEditor, KeepsItsClickCatcherOnTopWhileOpenOnScreenAndClosesWithoutReachingIt)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (engine.activeEditor(), editor.get());

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_TRUE (editor->isShowing());

    const auto topChild = [&editor] { return editor->getChildComponent (editor->getNumChildComponents() - 1); };
    ASSERT_NE (dynamic_cast<SelkorEditor::ContextClickCatcher*> (topChild()), nullptr);

    {
        juce::Component latecomer;
        editor->addAndMakeVisible (latecomer);
        EXPECT_NE (dynamic_cast<SelkorEditor::ContextClickCatcher*> (topChild()), nullptr) << "the catcher stays on top";
        editor->removeChildComponent (&latecomer);
    }

    engine.notifyPresetModified ("test");
    runMessageLoopUntilIdle();
    saveSnapshot (*editor);

    editor = nullptr;
    EXPECT_EQ (engine.activeEditor(), nullptr);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);

    // The engine's calls into its editor find none now.
    engine.notifyPresetModified ("test");
    engine.refreshEditorTransportControls();
    engine.showCurrentPass (true);
    runMessageLoopUntilIdle();
}

//==============================================================================
// Runs under ThreadSanitizer too. The framework holds the processor's editor lock while it builds
// the editor, and the first editor of a new instance fills its state with content. Meanwhile a
// host plays on its audio thread and saves and restores on a thread of its own; each of those
// calls holds the window's thread still, and a restore rewrites the lanes and looks for the editor.
TEST (SelkorEditorConcurrency, OpensAndClosesWhileAHostPlaysSavesAndRestores)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (sampleRate, blockSize);
    FakePlayHead playHead;
    playHead.play (120.0);
    processor->setPlayHead (&playHead);

    std::atomic<bool> finished { false }, hostFinished { false };
    std::atomic<int> hostRounds { 0 }, refusedRestores { 0 };
    std::atomic<std::int64_t> blocksPlayed { 0 };

    // The play head is the audio thread's alone: it moves it on before each block. Each block runs
    // under the processor's callback lock, as the framework's wrappers and the CLAP layer run it.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (std::int64_t block = 0; ! finished.load(); ++block)
        {
            playHead.info.setTimeInSamples (block * blockSize);
            playHead.info.setPpqPosition ((double) (block * blockSize) / sampleRate * 2.0);
            midi.clear();
            const juce::ScopedLock callbackLocked (processor->getCallbackLock());
            processor->processBlock (buffer, midi);
            blocksPlayed = block + 1;
            std::this_thread::yield();
        }
    });

    std::thread host ([&]
    {
        while (! finished.load())
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);

            if (! block.isEmpty() && ! processor->restoreState (block.getData(), (int) block.getSize()))
                ++refusedRestores;

            ++hostRounds;

            pauseBetweenHostCalls();
        }

        hostFinished = true;
    });

    const juce::ScopeGuard stopTheHost { [&]
    {
        // A host call waiting for the window's thread gets it before the host is joined.
        finished = true;
        runMessageLoopUntil ([&] { return hostFinished.load(); }, 60000);
        host.join();
        audio.join();
        processor->setPlayHead (nullptr);
    } };

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        const auto roundsBefore = hostRounds.load();
        std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);

        if (opening == 0)
        {
            EXPECT_TRUE (processor->getEngine().freshPieceMark().isSet) << "the first editor fills the new state";
        }

        // The host saves and restores twice more while the editor is open, each call holding the
        // window's thread while it turns its message loop.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return hostRounds.load() >= roundsBefore + 2; }, 60000));

        if (opening == 0)
            saveSnapshot (*editor);
    }

    EXPECT_TRUE (runMessageLoopUntil ([&] { return blocksPlayed.load() > 0; }, 60000));
    EXPECT_EQ (refusedRestores.load(), 0);
}
