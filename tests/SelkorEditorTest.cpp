#include "SelkorEditor.h"

#include "SelkorProcessor.h"
#include "Standalone/LaunchOptions.h"
#include "Standalone/StandaloneFilterWindow.h"
#include "Support/HostBlockRun.h"
#include "Support/MessageLoop.h"
#include "Support/GuiSnapshot.h"
#include "Support/ScreenGrab.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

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

            EXPECT_EQ (editor->getWidth(), 1140);
            EXPECT_EQ (editor->getHeight(), 520);
            EXPECT_EQ (content->getLocalArea (editor, editor->getLocalBounds()), content->getLocalBounds())
                << "the content is the editor";

            const auto contentInWindow = window.getLocalArea (content, content->getLocalBounds());
            // The editor's panels paint over its background; the host's colour must not show
            // anywhere inside it, and only the host's colour outside it.
            const auto coverOf = [&] (const juce::Image& picture)
            {
                const auto shown = picture.getClippedImage (contentInWindow);
                auto cover = countCover (shown, content->getLocalBounds(), editorBackground, hostWindowFill);
                cover.wrongInside = countPixelsNear (shown, content->getLocalBounds(), hostWindowFill, 0)
                                    + content->getWidth() * content->getHeight()
                                    - shown.getWidth() * shown.getHeight();
                return cover;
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
