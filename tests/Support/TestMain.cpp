#include "Gui/Controls/SelkorMenu.h"
#include "Support/MessageLoop.h"
#include "Support/StuckTestWatchdog.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace
{
    // Tests never read or write the real home: every run gets a fresh one, set before
    // the first JUCE call so no JUCE path is computed from the real one.
    std::filesystem::path useTemporaryHome()
    {
        char pattern[] = "/tmp/selkor-test-home-XXXXXX";

        if (mkdtemp (pattern) == nullptr)
        {
            std::cerr << "Could not make a temporary HOME for the tests." << std::endl;
            std::exit (1);
        }

        const std::filesystem::path home (pattern);
        setenv ("HOME", pattern, 1);
        setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        return home;
    }

    /** Every test starts from empty shared settings: engines save to the one settings file, so a
        metre or a temperature an earlier test left there would decide a later test's result, and
        a shuffled or repeated run would fail where the listed order passes. The whole settings
        folder goes (the user styles beside the file too), and before each suite as well: a suite
        may build one engine for all its tests. */
    class EmptySettingsForEveryTest : public testing::EmptyTestEventListener
    {
        void OnTestSuiteStart (const testing::TestSuite&) override { removeSettings(); }
        void OnTestStart (const testing::TestInfo&) override { removeSettings(); }

        static void removeSettings()
        {
            if (! selkor::test::SharedSettingsFile::removeFolder())
                ADD_FAILURE() << "Could not remove the settings folder "
                              << selkor::test::SharedSettingsFile::location().getParentDirectory().getFullPathName();
        }
    };

    /** A test that shows a real menu and ends without answering it leaves the menu open, and a
        later test would find its hover bubbles held back by it. Each test ends with none. */
    class NoMenuLeftOpen : public testing::EmptyTestEventListener
    {
        void OnTestEnd (const testing::TestInfo&) override
        {
            if (! selkor::menu::isMenuOpen())
                return;

            juce::PopupMenu::dismissAllActiveMenus();
            selkor::test::runMessageLoopUntilIdle();
        }
    };

    // Without a window manager Xvfb reports harmless errors that Xlib's default handler
    // turns into an exit.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

int main (int argc, char** argv)
{
    const auto home = useTemporaryHome();
    XSetErrorHandler (ignoreXError);

    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new EmptySettingsForEveryTest);
    testing::UnitTest::GetInstance()->listeners().Append (new NoMenuLeftOpen);
    selkor::test::watchForStuckTests (testing::UnitTest::GetInstance()->listeners());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
