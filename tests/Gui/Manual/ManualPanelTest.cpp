/*
 * Tests the manual panel with a fake page that keeps the scripts it is sent and lets the test
 * answer them by hand, so no browser is needed. The fixture has a temporary manual folder and puts
 * its own page maker and browser launcher into the panel's services before showing it, as showing
 * makes the panel read the manual. A typical test makes a ready panel, acts as a user would,
 * checks the last script, answers it and checks the result. The last two tests read the shipped
 * manual instead.
 */
#include "Gui/Manual/ManualPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FolderLauncher.h"
#include "Gui/Manual/ManualPageScripts.h"
#include "Selkor.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    using Gui::ManualScriptAnswer;
    namespace Scripts = Gui::ManualPageScripts;

    // There are five headings, but the panel lists four, as the one with the id table-of-contents
    // is left out. The rows are therefore intro 0, rhythm 1, steps 2 and chords 3; the tests use
    // these numbers, so a heading added here shifts them.
    const char* const manualPanelFixtureHtml =
        "<html><body>"
        "<h1 id=\"intro\">Introduction</h1><p>Start here.</p>"
        "<h2 id=\"table-of-contents\">Contents</h2><p>list</p>"
        "<h2 id=\"rhythm\">The Rhythm Sequencer</h2><p>Voices.</p>"
        "<h3 id=\"steps\">Steps and Accents</h3><p>Steps.</p>"
        "<h2 id=\"chords\">The Chord Sequencer</h2><p>Chords.</p>"
        "</body></html>";

    /** A page that keeps what the panel asks of it; the test answers the scripts. */
    struct FakeManualPage : Gui::ManualPage
    {
        // Paints a plain white area with a word in it, so that the snapshots show where the page
        // lies.
        struct View : juce::Component
        {
            void paint (juce::Graphics& g) override
            {
                g.fillAll (juce::Colours::white);
                g.setColour (juce::Colours::black);
                g.drawText ("page", getLocalBounds(), juce::Justification::centred);
            }
        };

        // Keeps a script together with its callback, so that a test can answer it late, after
        // other scripts, or not at all.
        struct Sent
        {
            juce::String script;
            Gui::ManualScriptCallback callback;
        };

        // The view is a member of the page, so it is valid only as long as the page itself.
        juce::Component& getComponent() override  { return view; }
        void goToUrl (const juce::String& address) override  { loaded.add (address); }
        void runScript (const juce::String& script, Gui::ManualScriptCallback onAnswer) override
        {
            scripts.push_back ({ script, std::move (onAnswer) });
        }

        // Reports the end of loading through the page's own hook; until a test calls this, the
        // panel treats the page as not ready.
        void finishLoading()  { onPageLoaded(); }

        // Counts exact matches over everything sent since the list was last cleared, answered or
        // not.
        int count (const juce::String& script) const
        {
            int n = 0;
            for (const auto& sent : scripts)
                n += sent.script == script ? 1 : 0;
            return n;
        }

        /** Answers the last script sent. */
        void answerLast (ManualScriptAnswer::Kind kind, const juce::String& text = {})
        {
            // At least one script must have been sent, as back needs a non-empty list. The entry
            // stays in the list after the answer, so later checks with count or back still see it.
            auto& sent = scripts.back();
            if (sent.callback != nullptr)
                sent.callback ({ kind, text });
        }

        View view;
        juce::StringArray loaded;
        std::vector<Sent> scripts;
    };

    // The panel's callbacks write into this object's members, so the fixture has to outlive the
    // panel it makes.
    struct ManualPanelFixture : selkor::test::EngineFixture
    {
        // Members are destroyed in reverse order, so launched and the flags, declared after the
        // panel, would be gone before it. Releasing the panel here lets it close while everything
        // its callbacks use still exists.
        ~ManualPanelFixture() override  { panel.reset(); }

        void writeManual (const juce::String& html = manualPanelFixtureHtml)
        {
            // A failed ASSERT returns only from this helper; the calling test goes on.
            ASSERT_TRUE (manualFolder.folder.getChildFile ("MANUAL.html").replaceWithText (html));
        }

        /** A panel over the fixture folder, shown (so it reads the manual) and sized. */
        Gui::ManualPanel& makePanel (int width = 700, int height = 360)
        {
            // This destroys the panel of an earlier call together with its page, so references and
            // pointers from that call must not be used any more.
            panel = std::make_unique<Gui::ManualPanel> (engine);
            // The services have to be set before setVisible below, because showing the panel reads
            // the folder and asks for a page.
            panel->services.manualFolder = manualFolder.folder;
            panel->services.createPage = [this]() -> std::unique_ptr<Gui::ManualPage>
            {
                // A null page tells the panel that no browser can be used.
                if (! browserUsable)
                    return nullptr;
                auto made = std::make_unique<FakeManualPage>();
                // The panel gets the ownership; the fixture keeps a plain pointer to reach the
                // fake.
                page = made.get();
                return made;
            };
            panel->services.launchBrowser = [this] (const juce::String& address)
            {
                // The panel hands over only the address. The program name is added here, so that
                // the entries have the same form as the command lines of the real launcher.
                launched.push_back ({ "xdg-open", address });
                return launchSucceeds;
            };
            panel->onRequestExpand = [this] { ++expandRequests; };
            panel->setSize (width, height);
            panel->setVisible (true);
            return *panel;
        }

        /** A panel whose page has finished loading, with the scripts of the load forgotten. */
        Gui::ManualPanel& makeReadyPanel (int width = 700)
        {
            writeManual();
            auto& made = makePanel (width);
            page->finishLoading();
            page->scripts.clear();
            return made;
        }

        /** Types the text the way a key press changes it. */
        void type (const juce::String& text)
        {
            // The field is told to notify nobody and the handler is called directly, so the change
            // is handled once, before this helper returns, and not by a later message.
            panel->getSearchField().setText (text, juce::dontSendNotification);
            panel->getSearchField().onTextChange();
        }

        juce::StringArray headingIds() const
        {
            juce::StringArray ids;
            for (const auto& heading : panel->getHeadings())
                ids.add (heading.id);
            return ids;
        }

        selkor::test::TemporaryFolder manualFolder { "manual-panel" };
        std::unique_ptr<Gui::ManualPanel> panel;
        // Borrowed from the panel and null until createPage has made a page.
        FakeManualPage* page = nullptr;
        // Must be set before makePanel, as createPage looks at it while the panel is being shown.
        bool browserUsable = true;
        // What the launcher reports back; the address is recorded either way.
        bool launchSucceeds = true;
        std::vector<juce::StringArray> launched;
        int expandRequests = 0;
    };

    using ManualPanelTest = ManualPanelFixture;

    TEST_F (ManualPanelTest, WithoutTheFileItSaysSoAndFindsNoAnchor)
    {
        auto& shown = makePanel();

        // browserUsable is true here, so a null pointer shows that createPage was not called at
        // all.
        EXPECT_EQ (page, nullptr);
        EXPECT_FALSE (shown.isManualInstalled());
        EXPECT_EQ (shown.getMessageLabel().getText(), "The manual isn't installed.");
        EXPECT_TRUE (shown.getMessageLabel().isVisible());
        EXPECT_TRUE (shown.getOpenInBrowserButton().isVisible());
        EXPECT_FALSE (shown.hasAnchor ("intro"));
        EXPECT_FALSE (shown.showAnchor ("intro"));
        EXPECT_EQ (shown.getHeadingsList().getSelectedRow(), -1);
        EXPECT_EQ (shown.getCurrentAnchor(), "");

        juce::String state;
        // With no page to ask, the answer comes inside the call, so it can be checked without
        // running the message loop. The same holds for the search in the next test.
        shown.readPageState ([&] (juce::String text) { state = text; });
        EXPECT_EQ (state, "no manual");
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, WithoutABrowserTheHeadingsStillListAndFilter)
    {
        writeManual();
        browserUsable = false;
        auto& shown = makePanel();

        EXPECT_EQ (headingIds(), juce::StringArray ({ "intro", "rhythm", "steps", "chords" }));
        EXPECT_EQ (shown.getMessageLabel().getText(), "Selkor can't show the manual in this window yet.");
        EXPECT_TRUE (shown.getOpenInBrowserButton().isVisible());
        // intro is a listed heading, yet hasAnchor is false, since there is no page that could go
        // to it.
        EXPECT_FALSE (shown.hasAnchor ("intro"));

        // Both start with values the callback never gives here, so a call that doesn't come is
        // noticed.
        int doneRows = -1;
        juce::String doneText = "unset";
        shown.searchFor ("sequencer", [&] (int rows, juce::String text) { doneRows = rows; doneText = text; });
        // Two heading texts contain the word, the Rhythm and the Chord Sequencer. The second
        // argument is the page's match text, which stays empty without a page.
        EXPECT_EQ (doneRows, 2);
        EXPECT_EQ (doneText, "");
        EXPECT_EQ (shown.getHeadingsList().getModel()->getNumRows(), 2);

        juce::String state;
        shown.readPageState ([&] (juce::String text) { state = text; });
        EXPECT_EQ (state, "no page yet");
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, FindAnswersBecomeTheCountAndTheNextButton)
    {
        struct Case { const char* answer; const char* label; bool nextEnabled; int current; };
        // An answer holds the current match and the total. If the total is above zero, the current
        // match is held between 1 and the total: 0,3 becomes 1 of 3 and 9,3 becomes 3 of 3. A
        // total of zero or less, as in 2,-4, means no match, and the current match is 0.
        const Case cases[] = {
            { "3,12", "3 of 12", true, 3 },
            { "0,0", "no match", false, 0 },
            { "0,3", "1 of 3", true, 1 },
            { "9,3", "3 of 3", true, 3 },
            { "2,-4", "no match", false, 0 },
        };

        for (const auto& c : cases)
        {
            // Each case gets a new panel, so no label or match is left over from the case before.
            auto& shown = makeReadyPanel();
            int doneRows = -1;
            juce::String doneText;
            shown.searchFor ("sequencer", [&] (int rows, juce::String text) { doneRows = rows; doneText = text; });

            // searchFor sends its find at once, without the delay that typing has.
            ASSERT_EQ (page->scripts.size(), 1u) << c.answer;
            EXPECT_EQ (page->scripts.back().script, Scripts::makeFindScript ("sequencer", true));
            page->answerLast (ManualScriptAnswer::Kind::value, c.answer);

            EXPECT_EQ (shown.getMatchLabel().getText(), c.label) << c.answer;
            EXPECT_EQ (shown.getNextButton().isEnabled(), c.nextEnabled) << c.answer;
            EXPECT_EQ (shown.getCurrentMatch(), c.current) << c.answer;
            // This number is the headings left by the filter, not the matches in the page, so it
            // is 2 whatever the page answers.
            EXPECT_EQ (doneRows, 2) << c.answer;
            EXPECT_EQ (doneText, c.label) << c.answer;
            selkor::test::saveSnapshot (shown, juce::String ("answer ") + c.answer);
        }
    }

    TEST_F (ManualPanelTest, AnAnswerForAnOlderQueryIsDroppedAndAnErrorIsLogged)
    {
        auto& shown = makeReadyPanel();
        bool called = false;
        shown.searchFor ("rhythm", [&] (int, juce::String) { called = true; });
        type ("chord");
        // The first script is the find for rhythm. Its answer arrives after the text has changed
        // to chord, as it would from a slow page, and must neither reach the callback nor change
        // the label.
        page->scripts.front().callback ({ ManualScriptAnswer::Kind::value, "1,4" });
        EXPECT_FALSE (called);
        EXPECT_EQ (shown.getMatchLabel().getText(), "");
        EXPECT_FALSE (shown.getNextButton().isEnabled());

        selkor::test::ScopedLogCapture log;
        juce::String doneText = "unset";
        shown.searchFor ("chord", [&] (int, juce::String text) { doneText = text; });
        page->answerLast (ManualScriptAnswer::Kind::error, "boom");
        EXPECT_EQ (log.countLinesContaining ("manual: the search failed: boom"), 1);
        // After an error the callback still runs, with an empty text, so a caller waiting for the
        // search isn't left hanging.
        EXPECT_EQ (doneText, "");
        EXPECT_EQ (shown.getMatchLabel().getText(), "");
    }

    TEST_F (ManualPanelTest, FastTypingFindsOnceAfterTheLastKey)
    {
        auto& shown = makeReadyPanel();

        for (const auto* text : { "r", "rh", "rhy" })
        {
            type (text);
            // After each key the timer runs with the full delay, and none of the keys sends a find
            // by itself.
            EXPECT_TRUE (shown.isTimerRunning());
            EXPECT_EQ (shown.getTimerInterval(), Gui::ManualPanel::searchDelayMs);
        }

        EXPECT_TRUE (page->scripts.empty());
        // Each of the three changes asks for more room, although the find itself waits.
        EXPECT_EQ (expandRequests, 3);
        // Called by hand, so the test needs neither the real delay nor a running message loop.
        shown.timerCallback();
        EXPECT_FALSE (shown.isTimerRunning());
        ASSERT_EQ (page->scripts.size(), 1u);
        EXPECT_EQ (page->scripts.back().script, Scripts::makeFindScript ("rhy", true));
        // Visible rows are indices into the full list of headings: 1 is The Rhythm Sequencer, the
        // only heading with rhy in its text.
        EXPECT_EQ (shown.getVisibleRows(), std::vector<int> ({ 1 }));

        // Return steps on from the current match and asks for room.
        page->answerLast (ManualScriptAnswer::Kind::value, "1,5");
        shown.getSearchField().onReturnKey();
        // The flag false goes on from the current match, while a new query starts from the top
        // with true.
        EXPECT_EQ (page->scripts.back().script, Scripts::makeFindScript ("rhy", false));
        EXPECT_EQ (expandRequests, 4);
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, SpacesOnlyShowTheClearButtonAndClearThePage)
    {
        auto& shown = makeReadyPanel();
        // The field holds text, so there is something to clear, but the trimmed query is empty, so
        // there is nothing to find: no delay is started and no room is asked for.
        type ("   ");

        EXPECT_TRUE (shown.getClearButton().isVisible());
        EXPECT_FALSE (shown.getNextButton().isVisible());
        EXPECT_FALSE (shown.getMatchLabel().isVisible());
        EXPECT_FALSE (shown.isTimerRunning());
        EXPECT_EQ (expandRequests, 0);
        ASSERT_FALSE (page->scripts.empty());
        // The clear script is sent at once, which removes marks an earlier query may have left in
        // the page.
        EXPECT_EQ (page->scripts.back().script, juce::String (Scripts::clearScript));
        selkor::test::saveSnapshot (shown);

        shown.getClearButton().onClick();
        EXPECT_EQ (shown.getSearchField().getText(), "");
        EXPECT_FALSE (shown.getClearButton().isVisible());
    }

    TEST_F (ManualPanelTest, AJumpBeforeThePageIsReadyWaitsForIt)
    {
        writeManual();
        auto& shown = makePanel();
        ASSERT_NE (page, nullptr);
        // The load is started while the panel is being shown, but the page counts as ready only
        // after it has reported the end of loading.
        EXPECT_EQ (page->loaded.size(), 1);
        EXPECT_TRUE (page->loaded[0].startsWith ("file://"));
        EXPECT_TRUE (page->loaded[0].endsWith ("/MANUAL.html"));

        EXPECT_TRUE (shown.hasAnchor ("steps"));
        // True means that the heading is known, not that the page is there already. The row is
        // selected at once, while the id waits as the pending anchor, since a script sent now
        // would meet a page that isn't loaded.
        EXPECT_TRUE (shown.showAnchor ("steps"));
        EXPECT_EQ (shown.getPendingAnchor(), "steps");
        EXPECT_EQ (page->count (Scripts::makeJumpScript ("steps")), 0);
        EXPECT_EQ (shown.getHeadingsList().getSelectedRow(), 2);

        page->finishLoading();
        EXPECT_TRUE (shown.isPageReady());
        EXPECT_EQ (shown.getPendingAnchor(), "");
        // The end of loading sends exactly two scripts, first the place keeper and then the
        // waiting jump, and empties the pending anchor so that the jump isn't made twice.
        ASSERT_EQ (page->scripts.size(), 2u);
        EXPECT_EQ (page->scripts[0].script, juce::String (Scripts::placeKeeperScript));
        EXPECT_EQ (page->scripts[1].script, Scripts::makeJumpScript ("steps"));

        // Once ready, a jump goes straight to the page.
        EXPECT_TRUE (shown.showAnchor ("chords"));
        EXPECT_EQ (page->scripts.back().script, Scripts::makeJumpScript ("chords"));
        EXPECT_EQ (shown.getPendingAnchor(), "");
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, AnIdThePageLacksGoesToTheTopWithoutALine)
    {
        auto& shown = makeReadyPanel();
        selkor::test::ScopedLogCapture log;

        EXPECT_TRUE (shown.showAnchor ("rhythm"));
        EXPECT_EQ (shown.getHeadingsList().getSelectedRow(), 1);
        // An unknown id clears the row and the current anchor and is not passed on: the jump is
        // made with an empty id, which scrolls the page to its top.
        EXPECT_FALSE (shown.showAnchor ("nowhere"));
        EXPECT_EQ (shown.getHeadingsList().getSelectedRow(), -1);
        EXPECT_EQ (shown.getCurrentAnchor(), "");
        EXPECT_EQ (page->scripts.back().script, Scripts::makeJumpScript (""));
        // The jump script answers false for an empty id by design, so this answer must not be
        // logged.
        page->answerLast (ManualScriptAnswer::Kind::value, "false");
        EXPECT_EQ (log.getLines().size(), 0);

        // A listed heading the page lacks, and a failing jump, are logged.
        shown.showAnchor ("chords");
        // chords is in the list, so false now means that the list and the page disagree, and that
        // is logged.
        page->answerLast (ManualScriptAnswer::Kind::value, "false");
        shown.showAnchor ("steps");
        page->answerLast (ManualScriptAnswer::Kind::error, "gone");
        EXPECT_EQ (log.countLinesContaining ("manual: #chords is not in the page; it went to the top"), 1);
        EXPECT_EQ (log.countLinesContaining ("manual: the jump to #steps failed: gone"), 1);
    }

    TEST_F (ManualPanelTest, TheHeadingsMenuIndentsByLevelAndTicksTheCurrentHeading)
    {
        // 400 pixels is in the narrow range, where the headings menu takes the place of the list.
        auto& shown = makeReadyPanel (400);
        EXPECT_TRUE (shown.isNarrow());
        shown.showAnchor ("steps");

        selkor::test::MenuCapture capture;
        shown.showHeadingsMenu();
        ASSERT_EQ (capture.count(), 1);
        // Each level below h1 adds four spaces. They are part of the row's text, so looking up or
        // picking a row needs them too.
        EXPECT_EQ (capture.last().choicePaths(),
                   juce::StringArray ({ "Introduction", "    The Rhythm Sequencer", "        Steps and Accents",
                                        "    The Chord Sequencer" }));
        EXPECT_FALSE (capture.last().row ("Introduction")->ticked);
        EXPECT_TRUE (capture.last().row ("        Steps and Accents")->ticked);

        ASSERT_TRUE (capture.pick ("    The Chord Sequencer"));
        // Lets a choice that is delivered through the message loop arrive before the checks.
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (shown.getCurrentAnchor(), "chords");
        EXPECT_EQ (expandRequests, 1);
        EXPECT_EQ (page->scripts.back().script, Scripts::makeJumpScript ("chords"));
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, ListRowsNavigateOnlyWhenTheUserSelectsThem)
    {
        auto& shown = makeReadyPanel();

        shown.getHeadingsList().selectRow (3);   // as the keyboard does
        EXPECT_EQ (shown.getCurrentAnchor(), "chords");
        EXPECT_EQ (page->count (Scripts::makeJumpScript ("chords")), 1);

        type ("chord");   // the filter re-selects the row itself
        // The filter leaves only the chord heading, which moves from row 3 to row 0. The selection
        // follows it without counting as a choice by the user, so the number of jumps below stays
        // at 1.
        EXPECT_EQ (shown.getHeadingsList().getSelectedRow(), 0);
        EXPECT_EQ (page->count (Scripts::makeJumpScript ("chords")), 1);
        EXPECT_EQ (shown.getTooltipForRow (0), "The Chord Sequencer");
        // A row past the end of the filtered list gives an empty text instead of reading outside
        // it.
        EXPECT_EQ (shown.getTooltipForRow (5), "");
    }

    TEST_F (ManualPanelTest, CopyAndPageStateGoThroughTheirScripts)
    {
        auto& shown = makeReadyPanel();
        selkor::test::ScopedLogCapture log;

        // A known text is put in first, so that an unwanted copy would show.
        juce::SystemClipboard::copyTextToClipboard ("before");
        shown.copyPageSelection();
        EXPECT_EQ (page->scripts.back().script, juce::String (Scripts::selectionScript));
        page->answerLast (ManualScriptAnswer::Kind::value, "");
        // An empty selection leaves the clipboard alone, so what the user copied before is not
        // lost.
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
        shown.copyPageSelection();
        page->answerLast (ManualScriptAnswer::Kind::value, "selected words");
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "selected words");
        shown.copyPageSelection();
        page->answerLast (ManualScriptAnswer::Kind::error, "denied");
        EXPECT_EQ (log.countLinesContaining ("manual: copying the selection failed: denied"), 1);

        struct Case { ManualScriptAnswer::Kind kind; const char* text; const char* expected; };
        // A value is passed on unchanged, an error gets a prefix, and a script that returned
        // nothing becomes a fixed text, so the caller receives something to show for each of the
        // three kinds.
        const Case cases[] = {
            { ManualScriptAnswer::Kind::value, "keeper on", "keeper on" },
            { ManualScriptAnswer::Kind::error, "bad", "error: bad" },
            { ManualScriptAnswer::Kind::none, "", "no answer" },
        };

        for (const auto& c : cases)
        {
            juce::String state;
            shown.readPageState ([&] (juce::String text) { state = text; });
            EXPECT_EQ (page->scripts.back().script, juce::String (Scripts::pageStateScript));
            page->answerLast (c.kind, c.text);
            EXPECT_EQ (state, c.expected);
        }
    }

    TEST_F (ManualPanelTest, NavigationLoadsTheManualAndHandsWebPagesToTheSystemBrowser)
    {
        makeReadyPanel();
        // The argument false leaves out the address's parameters.
        const auto folder = juce::URL (manualFolder.folder).toString (false);

        struct Case { juce::String address; bool loads; bool launched; };
        // The page may load what lies in the manual's folder, and about:blank written exactly so.
        // http and https addresses are refused there and go to the system browser instead; the
        // other kinds are refused and go nowhere. The address with /../ begins with the folder's
        // text but leads out of it, so comparing beginnings alone would not be enough.
        const Case cases[] = {
            { folder + "/MANUAL.html", true, false },
            { folder + "/MANUAL.html#clips", true, false },
            { folder + "/images/a.png", true, false },
            { "about:blank", true, false },
            { "https://example.org/page", false, true },
            { "http://example.org/", false, true },
            { folder + "/../secret.html", false, false },
            { "file:///etc/passwd", false, false },
            { "mailto:someone@example.org", false, false },
            { "ftp://example.org/file", false, false },
            { "data:text/html,hello", false, false },
            { "ABOUT:blank", false, false },
        };

        for (const auto& c : cases)
        {
            // The list collects over the whole test, so it is emptied for each address.
            launched.clear();
            // The return value tells the page whether to go on with the load itself.
            EXPECT_EQ (page->onNavigation (c.address), c.loads) << c.address;

            if (c.launched)
            {
                EXPECT_EQ (launched, std::vector<juce::StringArray> ({ { "xdg-open", c.address } })) << c.address;
            }
            else
            {
                EXPECT_TRUE (launched.empty()) << c.address;
            }
        }
    }

    TEST_F (ManualPanelTest, OpenInBrowserOpensTheInstalledManualAtTheCurrentHeading)
    {
        auto& shown = makeReadyPanel();
        selkor::test::ScopedLogCapture log;

        // No heading has been chosen yet, so the first address has no fragment; the second one,
        // after showAnchor, carries #rhythm.
        shown.getOpenInBrowserButton().onClick();
        shown.showAnchor ("rhythm");
        // From here the launcher reports a failure. The attempt is still recorded, so two entries
        // are expected, and the failure has to appear in the log.
        launchSucceeds = false;
        shown.getOpenInBrowserButton().onClick();

        const auto file = juce::URL (manualFolder.folder.getChildFile ("MANUAL.html")).toString (false);
        ASSERT_EQ (launched.size(), 2u);
        EXPECT_EQ (launched[0], (juce::StringArray { "xdg-open", file }));
        EXPECT_EQ (launched[1], (juce::StringArray { "xdg-open", file + "#rhythm" }));
        EXPECT_TRUE (file.startsWith ("file:///"));
        EXPECT_EQ (log.countLinesContaining ("manual: the browser did not open " + file + "#rhythm"), 1);

        // The context menu offers the same, and Copy.
        juce::PopupMenu menu;
        // The first call gives the function that adds the component's context items, the second
        // lets it fill this menu.
        selkor::contextItemsOf (shown) (menu);
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text);
        EXPECT_EQ (texts, juce::StringArray ({ "Copy", "Open in browser" }));
    }

    /** Restores the launchers' real start when the test ends. */
    struct ScopedProgramStarts
    {
        // The exchange returns the starter used before, which is kept for the destructor. The new
        // one holds a pointer to this object, so the object must stay where it is until then.
        ScopedProgramStarts()
            : previous (Gui::exchangeProgramStarter ([this] (const juce::StringArray& arguments)
              {
                  started.push_back (arguments);
                  return true;
              }))
        {
        }

        ~ScopedProgramStarts()  { Gui::exchangeProgramStarter (std::move (previous)); }

        // Declared before previous, so that the list exists before the starter that writes to it
        // is installed.
        std::vector<juce::StringArray> started;
        Gui::ProgramStarter previous;
    };

    /** Without a page, the button, its context item and a heading the user picks (a click, Return,
        the narrow layout's menu) start xdg-open with the installed file at that heading; moving
        the selection with the keys starts nothing. Not installed: the online manual. */
    TEST_F (ManualPanelTest, WithoutAPageTheInstalledManualOpensInTheSystemBrowser)
    {
        // A folder name with a space: the address carries it escaped and still names the file.
        selkor::test::TemporaryFolder spaced ("manual panel");
        ASSERT_TRUE (spaced.folder.getChildFile ("MANUAL.html").replaceWithText (manualPanelFixtureHtml));
        // The panel's own launcher, with the program start seen instead of made.
        panel = std::make_unique<Gui::ManualPanel> (engine);
        panel->services.manualFolder = spaced.folder;
        panel->services.createPage = [] { return std::unique_ptr<Gui::ManualPage>(); };
        ScopedProgramStarts starts;
        panel->setSize (700, 360);
        panel->setVisible (true);
        auto& bare = *panel;
        // The headings come from the file, so they are there without a page.
        ASSERT_EQ (bare.getHeadings().size(), 4u);

        const auto file = juce::URL (spaced.folder.getChildFile ("MANUAL.html")).toString (false);
        EXPECT_TRUE (file.contains ("manual%20panel")) << file;
        EXPECT_EQ (juce::URL (file).getLocalFile(), spaced.folder.getChildFile ("MANUAL.html"));

        // No heading is current yet, so this start names the file without a fragment.
        bare.getOpenInBrowserButton().onClick();
        // Row 2 is steps and, in the next line, row 1 is rhythm. Both count as a choice by the
        // user, so each starts the browser at its heading.
        bare.listBoxItemClicked (2, selkor::test::mouse::eventAt (bare.getHeadingsList(), { 20.0f, 50.0f }));
        bare.returnKeyPressed (1);
        bare.getHeadingsList().selectRow (3);   // as the arrow keys do
        juce::PopupMenu menu;
        selkor::contextItemsOf (bare) (menu);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Open in browser")
                it.getItem().action();

        const std::vector<juce::StringArray> expected {
            { "xdg-open", file },
            { "xdg-open", file + "#steps" },
            { "xdg-open", file + "#rhythm" },
            { "xdg-open", file + "#chords" },   // the context item, at the heading the keys reached
        };
        EXPECT_EQ (starts.started, expected);
        EXPECT_EQ (bare.getCurrentAnchor(), "chords");

        // Narrow, the headings menu picks the same way.
        starts.started.clear();
        // The same panel is resized across the narrow limit, so the menu has to work with what it
        // has already read.
        bare.setSize (400, 360);
        selkor::test::MenuCapture capture;
        bare.showHeadingsMenu();
        ASSERT_TRUE (capture.pick ("Introduction"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (starts.started, (std::vector<juce::StringArray> { { "xdg-open", file + "#intro" } }));
        selkor::test::saveSnapshot (bare);

        // Without MANUAL.html: the online manual.
        starts.started.clear();
        // The file is deleted after the panel has read it, so the button must look for it again at
        // the click.
        ASSERT_TRUE (spaced.folder.getChildFile ("MANUAL.html").deleteFile());
        bare.getOpenInBrowserButton().onClick();
        // The fragment is the heading picked from the menu just before; the current anchor is kept
        // although the file is gone.
        EXPECT_EQ (starts.started, (std::vector<juce::StringArray> { { "xdg-open", juce::String (selkor::onlineManualAddress) + "#intro" } }));
        EXPECT_TRUE (juce::String (selkor::onlineManualAddress).startsWith ("https://"));
    }

    TEST_F (ManualPanelTest, APageThatGoesAwayLeavesTheFallbackAndTheHeadings)
    {
        auto& shown = makeReadyPanel();
        selkor::test::ScopedLogCapture log;
        ASSERT_NE (shown.getPage(), nullptr);
        EXPECT_FALSE (shown.getMessageLabel().isVisible());
        EXPECT_TRUE (shown.hasAnchor ("steps"));

        // The fixture's pointer is cleared before the report, because the report makes the panel
        // give the page up.
        auto* gone = page;
        page = nullptr;
        gone->onPageGone();

        EXPECT_EQ (shown.getPage(), nullptr);
        // The panel has let go of the page, but the object still exists here, so its view can be
        // named. After the loop has run below, gone must not be used any more.
        EXPECT_EQ (shown.getIndexOfChildComponent (&gone->view), -1);
        EXPECT_EQ (log.countLinesContaining ("manual: the page can't be shown any more"), 1);
        EXPECT_TRUE (shown.getMessageLabel().isVisible());
        EXPECT_EQ (shown.getMessageLabel().getText(), "Selkor can't show the manual in this window yet.");
        EXPECT_TRUE (shown.getOpenInBrowserButton().isVisible());
        EXPECT_FALSE (shown.hasAnchor ("steps"));

        // The page is released once its report has returned; the panel works on without it.
        selkor::test::runMessageLoopUntilIdle();
        int rows = -1;
        shown.searchFor ("sequencer", [&] (int visible, juce::String) { rows = visible; });
        EXPECT_EQ (rows, 2);
        launched.clear();
        // Row 0 is counted in the filtered list, where rhythm is the first of the two sequencer
        // headings. Without a page, Return opens it in the browser.
        shown.returnKeyPressed (0);
        EXPECT_EQ (launched, (std::vector<juce::StringArray> {
            { "xdg-open", juce::URL (manualFolder.folder.getChildFile ("MANUAL.html")).toString (false) + "#rhythm" } }));
        selkor::test::saveSnapshot (shown);
    }

    TEST_F (ManualPanelTest, LayoutFollowsTheWidth)
    {
        struct Case { int width; bool narrow; int listWidth; };
        // 500 is the last narrow width. Above it the expected list widths fit a third of the
        // panel, limited to 180: 501 / 3 is 167, while 900 / 3 would be 300.
        const Case cases[] = { { 500, true, 0 }, { 501, false, 167 }, { 900, false, 180 } };

        for (const auto& c : cases)
        {
            auto& shown = makeReadyPanel (c.width);
            // Text in the field brings out the clear button, whose place is checked below.
            type ("rhythm");
            EXPECT_EQ (shown.isNarrow(), c.narrow) << c.width;
            EXPECT_EQ (shown.getHeadingsButton().isVisible(), c.narrow) << c.width;
            EXPECT_EQ (shown.getHeadingsList().isVisible(), ! c.narrow) << c.width;

            const auto listColumn = c.narrow ? 0 : c.listWidth;
            // The bar spans the whole panel when narrow and the list's column when wide, less 2
            // pixels on each side.
            const auto barWidth = (c.narrow ? c.width : c.listWidth) - 4;
            EXPECT_EQ (shown.searchBar.getBounds(), juce::Rectangle<int> (2, 3, barWidth, 24)) << c.width;

            if (! c.narrow)
            {
                // The list starts under the 30-pixel bar and fills the rest of the height, 360 -
                // 30 = 330.
                EXPECT_EQ (shown.getHeadingsList().getBounds(), juce::Rectangle<int> (0, 30, c.listWidth, 330)) << c.width;
            }

            // Narrow, the page lies below the bar and has the full width. Wide, it has the full
            // height and starts one pixel right of the list: at 501 that is x 168 and a width of
            // 333.
            const auto pageTop = c.narrow ? 30 : 0;
            EXPECT_EQ (page->view.getBounds(),
                       juce::Rectangle<int> (c.narrow ? 0 : listColumn + 1, pageTop, c.width - (c.narrow ? 0 : listColumn + 1),
                                             360 - pageTop)) << c.width;

            // The clear button sits in the 24-pixel field's right border.
            const auto& field = shown.getSearchField();
            EXPECT_EQ (field.getHeight(), 24);
            // The button is centred in the border: 3 + 16 + 3 gives its 22 pixels across, and 4 +
            // 16 + 4 the field's 24 in height.
            EXPECT_EQ (shown.getClearButton().getBounds(),
                       juce::Rectangle<int> (field.getRight() - 22 + 3, field.getY() + 4, 16, 16)) << c.width;
            // The order is top, left, bottom, right, so text is kept clear of the button's side
            // only.
            EXPECT_EQ (field.getBorder(), juce::BorderSize<int> (0, 0, 0, 22));
            // Compared with the bar's width and not its right edge, as the button's position is
            // relative to the bar.
            EXPECT_TRUE (shown.getNextButton().getBounds().getRight() <= shown.searchBar.getWidth());
            selkor::test::saveSnapshot (shown, "width " + juce::String (c.width));
        }
    }

    TEST_F (ManualPanelTest, TheMessageSitsInTheMiddleAndAModalHidesTheBrowser)
    {
        // No manual has been written yet, so this panel shows the message.
        auto& missing = makePanel (900, 400);
        // At 900 the list takes 180 pixels and one more parts it from the page, so the area starts
        // at 181 and is 719 wide.
        const juce::Rectangle<int> area (181, 0, 719, 400);
        // Label and button are placed as a block 60 high in the middle: (400 - 60) / 2 puts the
        // label at y 170 and the button 29 lower, at 199. The button's x is 181 + (719 - 140) / 2
        // = 470 in whole numbers.
        EXPECT_EQ (missing.getMessageLabel().getBounds(),
                   juce::Rectangle<int> (area.getX(), (400 - 60) / 2, area.getWidth(), 28));
        EXPECT_EQ (missing.getOpenInBrowserButton().getBounds(),
                   juce::Rectangle<int> (area.getX() + (719 - 140) / 2, (400 - 60) / 2 + 29, 140, 26));
        selkor::test::saveSnapshot (missing, "message");

        juce::Component window;
        // This replaces the fixture's panel, so missing must not be used from here on.
        auto& shown = makeReadyPanel();
        window.setSize (800, 400);
        window.addAndMakeVisible (shown);
        shown.setTopLeftPosition (100, 0);
        // In JUCE a component counts as showing only inside a window that is on the desktop.
        window.addToDesktop (0);
        window.setVisible (true);

        // The area is given in the window's coordinates, so the page's bounds move by the panel's
        // own position.
        EXPECT_EQ (shown.getWebViewArea (window), page->view.getBounds() + juce::Point<int> (100, 0));
        // While a modal covers the panel, the browser view is hidden and its area is empty;
        // uncovering brings the view back without a new load.
        shown.setCoveredByModal (true);
        EXPECT_FALSE (page->view.isVisible());
        EXPECT_TRUE (shown.getWebViewArea (window).isEmpty());
        shown.setCoveredByModal (false);
        EXPECT_TRUE (page->view.isVisible());
        // The panel belongs to the fixture and outlives the local window, so it is taken out
        // before the window is destroyed.
        window.removeChildComponent (&shown);
    }
}

namespace
{
    // The tests below read the manual from the resources and not from a temporary folder, so they
    // fail when its text and the tables here drift apart.
    juce::File shippedManualFile()
    {
        return juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual").getChildFile ("MANUAL.html");
    }

    TEST (ShippedManual, HoldsEveryHeadingTheTourAndTheHelpLinkTo)
    {
        const auto html = shippedManualFile().loadFileAsString();
        ASSERT_TRUE (html.isNotEmpty());

        const auto headings = Gui::parseHeadings (html);
        std::map<juce::String, juce::String> titles;

        // emplace doesn't replace an entry that exists, so second is false when an id comes up
        // again.
        for (const auto& heading : headings)
            EXPECT_TRUE (titles.emplace (heading.id, heading.text).second) << "id used twice: " << heading.id;

        // Pairs of id and exact title. A heading renamed in the manual has to be changed here and
        // wherever it is linked.
        const std::pair<const char*, const char*> linked[] = {
            { "output-routing", "Output Routing" }, { "generating-phrases", "Generating Phrases" },
            { "deviation-lanes", "Deviation Lanes" }, { "top-toolbar", "Top Toolbar" },
            { "the-three-views", "The Three Views" }, { "the-rhythm-sequencer", "The Rhythm Sequencer" },
            { "the-chord-sequencer", "The Chord Sequencer" }, { "patterns-and-banks", "Patterns and Banks" },
            { "clips", "Clips" }, { "the-melodic-sequencer", "The Melodic Sequencer" },
            { "editing-deviations", "Editing Deviations" }, { "the-algorithmic-generator", "The Algorithmic Generator" },
            { "automation-lanes", "Automation Lanes" }, { "macros", "Macros" }, { "the-keyboard", "The Keyboard" },
            { "history", "History" }, { "credits", "Credits" }, { "midi-import", "MIDI Import" }, { "the-bond", "The Bond" },
        };

        for (const auto& [id, title] : linked)
        {
            // Asserted before the title is read, as the map's index operator would add an empty
            // entry for an unknown id.
            ASSERT_EQ (titles.count (id), 1u) << id;
            EXPECT_EQ (titles[id], title) << id;
        }

        // Every in-page link reaches a heading, or the contents list's own.
        for (auto rest = html; rest.contains ("href=\"");)
        {
            // Each turn cuts the text just behind the next link's opening quote, so the loop moves
            // on and ends when no link is left.
            rest = rest.fromFirstOccurrenceOf ("href=\"", false, false);
            const auto target = rest.upToFirstOccurrenceOf ("\"", false, false);
            // A link may lead within the page or to an https address; relative paths and other
            // schemes fail.
            EXPECT_TRUE (target.startsWith ("#") || target.startsWith ("https://")) << target;
            if (target.startsWith ("#"))
            {
                EXPECT_EQ (titles.count (target.substring (1)), 1u) << target;
            }
        }
    }

    TEST (ShippedManual, IsPlainValidHtmlWithoutScriptsOrRemoteResources)
    {
        const auto file = shippedManualFile();
        const auto html = file.loadFileAsString();

        juce::ChildProcess lint;
        // xmllint has to be installed for this test to pass. With --noout it doesn't print the
        // document, so whatever it does print is a complaint.
        ASSERT_TRUE (lint.start (juce::StringArray { "xmllint", "--html", "--noout", file.getFullPathName() }));
        // Reading goes on until the program's output ends, so it comes before the exit code is
        // asked for.
        const auto output = lint.readAllProcessOutput();
        EXPECT_EQ (lint.getExitCode(), 0u);
        EXPECT_EQ (output, "");

        // Besides scripts and remote resources, the list holds the names that the page scripts use
        // for their own marks and state; the manual must not contain them, or the two could be
        // mixed up. Adjacent literals are joined by the compiler, and the comparison ignores case.
        for (const auto* forbidden : { "<script", "javascript:", "src=\"http", "src='http", "url(http", "@import",
                                       "http://", "__selkor", "selkor-find-style", "data-selkor", "selkor-match",
                                       "selkor-current", " on" "click=", " on" "load=" })
            EXPECT_FALSE (html.containsIgnoreCase (forbidden)) << forbidden;

        // Headings are written the one way the index reads them.
        for (auto rest = html; rest.contains ("<h");)
        {
            // This also stops at tags such as html and head; only those with 1, 2 or 3 next are
            // checked.
            rest = rest.fromFirstOccurrenceOf ("<h", false, false);
            if (rest.startsWithChar ('1') || rest.startsWithChar ('2') || rest.startsWithChar ('3'))
            {
                // The id has to be the first attribute, after a single space and in double quotes.
                EXPECT_TRUE (rest.substring (1).startsWith (" id=\"")) << rest.substring (0, 40);
            }
        }

        for (const auto& heading : Gui::parseHeadings (html))
            EXPECT_LE (heading.text.length(), 28) << heading.text;
    }
}
