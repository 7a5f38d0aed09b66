/*
 * Shows the installed manual as a page beside a filtered list of its headings, with a search that
 * narrows the list and finds words in the page. Loading waits for the first time the panel is
 * shown, or for a call that needs the headings. Jumps and searches are sent to the page as scripts
 * and answered through callbacks, which hold weak references because the panel may be gone by
 * then. Scripts wait until the page has reported itself loaded; an anchor asked for earlier is
 * kept until then. The rows on view are indices into the headings, so both must change together.
 * Without a page, a message and a button for the system's browser take its place.
 */
#include "Gui/Manual/ManualPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FolderLauncher.h"
#include "Gui/Manual/ManualPageScripts.h"
#include "Gui/Manual/ManualWebView.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Style/Icons.h"

#include <algorithm>
#include <filesystem>

namespace Gui
{
namespace
{
    // The background is also handed to the page when it is opened, so that panel, list and page
    // start out in one colour.
    const juce::Colour manualPanelBackground { 0xFF1A1A1A };
    const juce::Colour manualPanelDim { 0xFF9A9A9A };
    const juce::Colour manualPanelBright { 0xFFFFFFFF };

    // The button keeps its own copies of the drawables, so the ones loaded here may go at the end
    // of the call.
    void manualPanelSetIconImages (juce::DrawableButton& button, const juce::String& iconName)
    {
        auto normal = selkor::loadSvgIcon (iconName, manualPanelDim);
        auto bright = selkor::loadSvgIcon (iconName, manualPanelBright);
        button.setImages (normal.get(), bright.get(), bright.get());
    }

    /** The path with ".." and links resolved as far as it exists. */
    juce::File manualPanelResolved (const juce::File& file)
    {
        // With the error code, a failed lookup gives an empty file instead of an exception;
        // manualNavigationFor() refuses on that.
        std::error_code error;
        const auto resolved = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        return error ? juce::File() : juce::File (juce::String (resolved.string()));
    }
}

ManualNavigation manualNavigationFor (const juce::String& address, const juce::File& manualFolder)
{
    if (address.startsWith ("about:"))
        return ManualNavigation::load;

    if (address.startsWith ("file:"))
    {
        const auto withoutPlace = address.upToFirstOccurrenceOf ("#", false, false)
                                         .upToFirstOccurrenceOf ("?", false, false);
        // Both sides are resolved, because the comparison is between paths: if /app is a link to
        // /opt/app, resolving only one of them would make the manual's own page look like a
        // stranger.
        const auto file = manualPanelResolved (juce::URL (withoutPlace).getLocalFile());
        const auto folder = manualPanelResolved (manualFolder);

        // An unresolved path on either side refuses. The folder itself isn't its own child, so its
        // bare address is refused too.
        return file != juce::File() && folder != juce::File() && file.isAChildOf (folder)
                   ? ManualNavigation::load : ManualNavigation::refuse;
    }

    if (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://"))
        return ManualNavigation::openOutside;

    return ManualNavigation::refuse;
}

// Gives the field and its clear button their looks only; what they do on a click or a key, and
// when the button is visible, is left to the caller.
void styleSearchField (juce::TextEditor& field, juce::DrawableButton& clearButton, const juce::String& placeholder)
{
    field.setTextToShowWhenEmpty (placeholder, juce::Colour (0xFF808080));
    field.setMultiLine (false);
    // setFont() holds for text entered from now on, so text already in the field is changed by the
    // call after it.
    field.setFont (juce::Font (12.0f));
    field.applyFontToAllText (juce::Font (12.0f));
    field.setIndents (6, 0);
    field.setJustification (juce::Justification::centredLeft);

    manualPanelSetIconImages (clearButton, "panel-close");
    clearButton.setTooltip ("Clear the search");
    clearButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
void ManualPanel::HeadingsButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (highlighted || down ? manualPanelBright : manualPanelDim);

    // The icon is a centred square of at most 16 pixels. In a button of 30 by 26 it starts at 7,
    // 5, and its three rows lie at heights 8.2, 13 and 17.8.
    const auto side = (float) std::min ({ getHeight(), getWidth(), 16 });
    const auto left = ((float) getWidth() - side) * 0.5f;
    const auto top = ((float) getHeight() - side) * 0.5f;
    constexpr float dot = 2.5f;

    for (const auto share : { 0.2f, 0.5f, 0.8f })
    {
        const auto y = top + share * side;
        g.fillEllipse (left, y - dot * 0.5f, dot, dot);
        g.drawLine (left + 5.0f, y, left + side, y, 1.5f);
    }
}

//==============================================================================
ManualPanel::ManualPanel (SelkorEngine& engineToUse) : engine (engineToUse)
{
    // The services are read when they are used, so a folder or page factory replaced before the
    // first load takes effect, and so does a browser launcher replaced before a click.
    services.manualFolder = selkor::resourcesFolder().getChildFile ("manual");
    services.createPage = []() -> std::unique_ptr<ManualPage>
    {
        const auto program = ManualWebView::findPageProgram();

        // A null page isn't an error for loadManual(): it leaves the panel with its headings, the
        // message and the browser button.
        if (! ManualWebView::isSupported (program))
            return nullptr;
        return ManualWebView::open (program, manualPanelBackground);
    };
    services.launchBrowser = [] (const juce::String& address) { return openUrlInBrowser (address); };

    searchField.pasteGuard.maximumLength = maximumSearchLength;
    styleSearchField (searchField, clearButton, "Search the manual");
    searchField.setTooltip ("Search the manual\nTyping narrows the headings and finds the words in the page.");
    searchField.onTextChange = [this] { searchTextChanged(); };
    // Not from the top: Return steps to the next match, and when the page hasn't searched for this
    // query yet, the same call searches afresh.
    searchField.onReturnKey = [this]
    {
        requestExpand();
        runFind (false, {});
    };
    searchField.onEscapeKey = [this] { clearSearch(); };
    searchBar.addAndMakeVisible (searchField);

    clearButton.onClick = [this] { clearSearch(); };
    // Added hidden; searchTextChanged() shows it as soon as the field holds text.
    searchBar.addChildComponent (clearButton);

    matchLabel.setColour (juce::Label::textColourId, manualPanelDim);
    matchLabel.setJustificationType (juce::Justification::centredRight);
    matchLabel.setFont (juce::Font (11.0f));
    matchLabel.setMinimumHorizontalScale (1.0f);
    searchBar.addAndMakeVisible (matchLabel);

    manualPanelSetIconImages (nextButton, "alt-arrow-down");
    nextButton.setTooltip ("Next match");
    nextButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Stays disabled until an answer from the page reports at least one match.
    nextButton.setEnabled (false);
    nextButton.onClick = [this]
    {
        requestExpand();
        runFind (false, {});
    };
    searchBar.addAndMakeVisible (nextButton);

    headingsButton.setTooltip ("Headings");
    headingsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    headingsButton.setWantsKeyboardFocus (false);
    headingsButton.onClick = [this] { showHeadingsMenu(); };
    searchBar.addChildComponent (headingsButton);

    searchBar.onLayout = [this] { layoutSearchBar(); };
    addAndMakeVisible (searchBar);

    headingsList.setRowHeight (20);
    headingsList.setColour (juce::ListBox::backgroundColourId, manualPanelBackground);
    headingsList.setTitle ("Manual headings");
    addAndMakeVisible (headingsList);

    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, manualPanelDim);
    addChildComponent (messageLabel);

    openInBrowserButton.setTooltip (juce::String ("Open in browser\nThe manual on ") + selkor::onlineManualSiteName
                                    + ", at the same place");
    openInBrowserButton.onClick = [this] { openInBrowser(); };
    addChildComponent (openInBrowserButton);

    // The menu's actions may run after the panel has been deleted, so they hold a weak reference
    // instead of this.
    selkor::setContextItems (*this, [safe = juce::WeakReference<ManualPanel> (this)] (juce::PopupMenu& menu)
    {
        selkor::menu::addActionItem (menu, "Copy", 0, [safe]
        {
            if (auto* panel = safe.get())
                panel->copyPageSelection();
        }, true);
        selkor::menu::addActionItem (menu, "Open in browser", 0, [safe]
        {
            if (auto* panel = safe.get())
                panel->openInBrowser();
        }, true);
    });
}

// Cuts every way back into the panel before its members go: the timer, the list's model, the weak
// references held by pending callbacks, and the page's reports. The page is released last, so
// anything it does while closing finds no handler to call.
ManualPanel::~ManualPanel()
{
    stopTimer();
    headingsList.setModel (nullptr);
    masterReference.clear();

    if (webView != nullptr)
    {
        webView->onPageLoaded = nullptr;
        webView->onNavigation = nullptr;
        webView->onPageGone = nullptr;
    }

    webView.reset();
}

//==============================================================================
void ManualPanel::visibilityChanged()
{
    if (isVisible() && ! loadAttempted)
        loadManual();
}

// Runs once: reads the headings, opens the page if it can, then settles the fallback and the
// anchor. The flag is set before the work and stays set after a failure, so showing the panel
// again neither looks for a missing manual nor starts another page.
void ManualPanel::loadManual()
{
    loadAttempted = true;

    const auto file = manualFile();
    manualInstalled = file.existsAsFile();

    headings = manualInstalled ? parseHeadings (file.loadFileAsString()) : std::vector<Heading>();
    // With this heading left out, showAnchor("table-of-contents") finds nothing, answers false and
    // goes to the top of the page.
    headings.erase (std::remove_if (headings.begin(), headings.end(),
                                    [] (const Heading& heading) { return heading.id == "table-of-contents"; }),
                    headings.end());

    // Must follow the removal above, since rows are indices into headings. Text already in the
    // search field filters the list from the start.
    visibleRows = filterHeadings (headings, searchField.getText());
    headingsList.updateContent();

    if (manualInstalled && webView == nullptr && services.createPage != nullptr)
    {
        if (auto page = services.createPage())
        {
            // The handlers are in place before goToUrl(), so the first navigation is already put
            // to allowNavigation(). Once the panel is gone, navigation is refused.
            juce::WeakReference<ManualPanel> safe (this);

            page->onPageLoaded = [safe]
            {
                if (auto* panel = safe.get())
                    panel->handlePageLoaded();
            };
            page->onNavigation = [safe] (const juce::String& address)
            {
                auto* panel = safe.get();
                return panel != nullptr && panel->allowNavigation (address);
            };
            page->onPageGone = [safe]
            {
                if (auto* panel = safe.get())
                    panel->handlePageGone();
            };
            addChildComponent (page->getComponent());

            // Posted, so the repaint happens after this call, when the page's component has been
            // shown and given its bounds.
            juce::MessageManager::callAsync ([safe]
            {
                if (auto* panel = safe.get())
                    if (auto* window = panel->getTopLevelComponent())
                        window->repaint();
            });

            page->goToUrl (juce::URL (file).toString (false));
            webView = std::move (page);
            // A page opened while a modal covers the panel stays hidden until setCoveredByModal
            // (false).
            webView->getComponent().setVisible (! coveredByModal);
        }
    }

    // Set even when there is a page: the label is hidden then, but handlePageGone() may need its
    // text later.
    messageLabel.setText (manualInstalled ? "Selkor can't show the manual in this window yet."
                                          : "The manual isn't installed.",
                          juce::dontSendNotification);

    // The button opens the installed file when there is one, the maker's site only without it.
    if (manualInstalled)
        openInBrowserButton.setTooltip ("Open in browser\nThe installed manual in the system's browser, at the same place");

    showFallbackWithoutPage();
    // Selects the current anchor's row and, as the page isn't loaded yet, leaves the anchor for
    // handlePageLoaded().
    goToAnchor (currentAnchor);
}

// Called when the page has come or gone. The resized() at the end is also what gives a new page
// its first bounds.
void ManualPanel::showFallbackWithoutPage()
{
    messageLabel.setVisible (webView == nullptr);
    openInBrowserButton.setVisible (webView == nullptr);
    resized();
}

// Falls back to the message and the browser button for the rest of the panel's life, as
// loadManual() isn't run again. A second report finds webView empty and does nothing. pageReady
// keeps its value, so code that runs a script has to test webView as well.
void ManualPanel::handlePageGone()
{
    if (webView == nullptr)
        return;

    SelkorEngine::logMessage ("manual: the page can't be shown any more; \"Open in browser\" opens the manual");

    // The page is in the middle of its own report: it is released once that has returned.
    std::shared_ptr<ManualPage> released (std::move (webView));
    released->onPageLoaded = nullptr;
    released->onNavigation = nullptr;
    released->onPageGone = nullptr;
    removeChildComponent (&released->getComponent());
    // The lambda does nothing but own the page until the message has run. It needs shared
    // ownership, because callAsync() takes a std::function, which can't hold a move-only capture.
    juce::MessageManager::callAsync ([released] {});

    showFallbackWithoutPage();
}

juce::File ManualPanel::manualFile() const
{
    return services.manualFolder.getChildFile ("MANUAL.html");
}

// The installed file comes before the online address. With the heading "eq" the address ends in
// "#eq"; with no heading it gets no "#" at all.
juce::String ManualPanel::browserAddress (const juce::String& headingId) const
{
    const auto file = manualFile();
    auto address = file.existsAsFile() ? juce::URL (file).toString (false) : juce::String (selkor::onlineManualAddress);

    if (headingId.isNotEmpty())
        address << "#" << headingId;

    return address;
}

// True lets the page itself go to the address. A web address is handed to the browser and still
// answered with false, so the manual stays on view.
bool ManualPanel::allowNavigation (const juce::String& address)
{
    switch (manualNavigationFor (address, services.manualFolder))
    {
        case ManualNavigation::load:
            return true;

        case ManualNavigation::openOutside:
            if (services.launchBrowser != nullptr)
                services.launchBrowser (address);
            return false;

        case ManualNavigation::refuse:
            break;
    }

    return false;
}

// Runs for each load the page reports. A pending anchor wins over the current one and is used up;
// without one, a page that loads again returns to the current anchor.
void ManualPanel::handlePageLoaded()
{
    pageReady = true;

    const auto target = pendingAnchor.isNotEmpty() ? pendingAnchor : currentAnchor;
    pendingAnchor.clear();

    // Sent before the jump: installing the keeper resets the stored place, which would wipe out
    // the one the jump sets.
    if (webView != nullptr)
        webView->runScript (ManualPageScripts::placeKeeperScript, {});

    if (target.isNotEmpty())
        scrollPageTo (target);
}

//==============================================================================
bool ManualPanel::showAnchor (const juce::String& headingId)
{
    if (! loadAttempted)
        loadManual();

    const auto found = std::any_of (headings.begin(), headings.end(),
                                    [&] (const Heading& heading) { return heading.id == headingId; });
    goToAnchor (found ? headingId : juce::String());
    return found;
}

// May load the manual, but moves nothing. It is true only when the panel can show the heading in
// its own page, so without a page it is false even for a heading in the list.
bool ManualPanel::hasAnchor (const juce::String& headingId)
{
    if (! loadAttempted)
        loadManual();

    if (! manualInstalled || webView == nullptr)
        return false;

    return std::any_of (headings.begin(), headings.end(),
                        [&] (const Heading& heading) { return heading.id == headingId; });
}

// The one place where the anchor changes; the list's selection, the tick in the headings menu and
// the browser address follow from it. Before the page has loaded, each call replaces the pending
// anchor, so the last one wins.
void ManualPanel::goToAnchor (const juce::String& headingId)
{
    currentAnchor = headingId;
    selectRowForAnchor (headingId);

    if (webView != nullptr && manualInstalled)
    {
        if (! pageReady)
            pendingAnchor = headingId;
        else
            scrollPageTo (headingId);
    }
}

void ManualPanel::scrollPageTo (const juce::String& headingId)
{
    if (webView == nullptr)
        return;

    webView->runScript (ManualPageScripts::makeJumpScript (headingId),
                        [safe = juce::WeakReference<ManualPanel> (this), headingId] (const ManualScriptAnswer& answer)
    {
        if (safe.get() == nullptr)
            return;

        // The text goes in as an argument to "%s", because a percent sign in an id or in the
        // page's error would otherwise be read as a format. An empty id is a wanted jump to the
        // top, so its "false" isn't logged.
        if (answer.kind == ManualScriptAnswer::Kind::error)
            SelkorEngine::logMessage ("%s", ("manual: the jump to #" + headingId + " failed: " + answer.text).toRawUTF8());
        else if (answer.kind == ManualScriptAnswer::Kind::value && answer.text == "false" && headingId.isNotEmpty())
            SelkorEngine::logMessage ("%s", ("manual: #" + headingId + " is not in the page; it went to the top").toRawUTF8());
    });
}

void ManualPanel::selectRowForAnchor (const juce::String& headingId)
{
    // Selecting a row makes the list call selectedRowsChanged(), which would jump again; the flag
    // holds that back. The former value is restored instead of false, so a nested call doesn't
    // lift the guard of the outer one.
    const auto wasSelecting = selectingRowsProgrammatically;
    selectingRowsProgrammatically = true;

    // Stays -1 for an empty id and for a heading the search has filtered out; the selection is
    // then cleared, while the current anchor stays.
    int found = -1;

    if (headingId.isNotEmpty())
        for (size_t row = 0; row < visibleRows.size(); ++row)
            if (headings[(size_t) visibleRows[row]].id == headingId)
            {
                found = (int) row;
                break;
            }

    if (found >= 0)
    {
        headingsList.selectRow (found, false, true);
        headingsList.scrollToEnsureRowIsOnscreen (found);
    }
    else
    {
        headingsList.deselectAllRows();
    }

    selectingRowsProgrammatically = wasSelecting;
}

//==============================================================================
void ManualPanel::copyPageSelection()
{
    // With no loaded page there is nothing to copy. An empty selection later on leaves the
    // clipboard as it was.
    if (webView == nullptr || ! pageReady)
        return;

    webView->runScript (ManualPageScripts::selectionScript,
                        [safe = juce::WeakReference<ManualPanel> (this)] (const ManualScriptAnswer& answer)
    {
        if (safe.get() == nullptr)
            return;

        if (answer.kind == ManualScriptAnswer::Kind::error)
            SelkorEngine::logMessage ("%s", ("manual: copying the selection failed: " + answer.text).toRawUTF8());
        else if (answer.kind == ManualScriptAnswer::Kind::value && answer.text.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (answer.text);
    });
}

// The callback runs before this returns when there is no loaded page, otherwise once the answer
// arrives. It isn't called at all if the panel has gone in the meantime.
void ManualPanel::readPageState (std::function<void (juce::String)> callback)
{
    if (callback == nullptr)
        return;

    if (webView == nullptr || ! pageReady)
    {
        callback (manualInstalled ? "no page yet" : "no manual");
        return;
    }

    webView->runScript (ManualPageScripts::pageStateScript,
                        [safe = juce::WeakReference<ManualPanel> (this), callback] (const ManualScriptAnswer& answer)
    {
        if (safe.get() == nullptr)
            return;

        switch (answer.kind)
        {
            case ManualScriptAnswer::Kind::value:  callback (answer.text); break;
            case ManualScriptAnswer::Kind::error:  callback ("error: " + answer.text); break;
            case ManualScriptAnswer::Kind::none:   callback ("no answer"); break;
        }
    });
}

//==============================================================================
void ManualPanel::requestExpand()
{
    if (onRequestExpand != nullptr)
        onRequestExpand();
}

// Calls searchTextChanged() directly, so the list, the label and the page's highlights are reset
// whether or not the field announces its own clearing.
void ManualPanel::clearSearch()
{
    stopTimer();
    searchField.clear();
    searchTextChanged();
}

// Searches at once instead of after the typing delay: the timer that searchTextChanged() starts is
// stopped again. With 4 headings left and 12 matches in the page, onDone receives 4 and "1 of 12".
void ManualPanel::searchFor (const juce::String& text, std::function<void (int, juce::String)> onDone)
{
    if (! loadAttempted)
        loadManual();

    searchField.setText (text, juce::dontSendNotification);
    searchTextChanged();
    stopTimer();
    runFind (true, std::move (onDone));
}

// Filters the headings at once but leaves the page search to the timer. Old highlights stay in the
// page until the next find clears them, or go here when the query has become blank.
void ManualPanel::searchTextChanged()
{
    const auto text = searchField.getText();
    const auto hasQuery = text.trim().isNotEmpty();

    if (hasQuery)
        requestExpand();

    visibleRows = filterHeadings (headings, text);
    headingsList.updateContent();
    headingsList.repaint();
    // The filter has moved the rows, so the current heading is selected again at its new position,
    // without a jump.
    selectRowForAnchor (currentAnchor);

    // Looks at the untrimmed text: a field holding only spaces has no query, yet can be cleared.
    clearButton.setVisible (text.isNotEmpty());
    layoutSearchBar();

    // The old count belongs to the former query, so it goes now and not only when the new answer
    // arrives.
    currentMatch = 0;
    matchLabel.setText ({}, juce::dontSendNotification);
    nextButton.setEnabled (false);

    if (hasQuery)
    {
        // Every change starts the wait anew, so a run of quick keystrokes ends in one search.
        startTimer (searchDelayMs);
    }
    else
    {
        stopTimer();

        if (webView != nullptr && pageReady)
            webView->runScript (ManualPageScripts::clearScript, {});
    }
}

void ManualPanel::timerCallback()
{
    // The timer would repeat; stopping it makes it a single shot.
    stopTimer();
    runFind (true, {});
}

// Sends the find to the page and shows its answer. Without a query or a loaded page, onDone is
// called at once with the number of headings and an empty text.
void ManualPanel::runFind (bool fromTop, std::function<void (int, juce::String)> onDone)
{
    const auto query = trimmedSearchText();

    if (query.isEmpty() || webView == nullptr || ! pageReady)
    {
        if (onDone != nullptr)
            onDone ((int) visibleRows.size(), {});
        return;
    }

    webView->runScript (ManualPageScripts::makeFindScript (query, fromTop),
                        [safe = juce::WeakReference<ManualPanel> (this), query, onDone] (const ManualScriptAnswer& answer)
    {
        auto* panel = safe.get();

        // An answer to a query that has been changed since is dropped, and its onDone isn't
        // called.
        if (panel == nullptr || panel->trimmedSearchText() != query)
            return;

        if (answer.kind == ManualScriptAnswer::Kind::error)
        {
            SelkorEngine::logMessage ("%s", ("manual: the search failed: " + answer.text).toRawUTF8());
        }
        else if (answer.kind == ManualScriptAnswer::Kind::value)
        {
            // "3,12" becomes "3 of 12", and "0,0" becomes "no match". An answer without a comma
            // has a total of 0, and the limit keeps the current number between 1 and the total.
            const auto total = std::max (0, answer.text.fromFirstOccurrenceOf (",", false, false).getIntValue());
            auto current = answer.text.upToFirstOccurrenceOf (",", false, false).getIntValue();
            current = total > 0 ? juce::jlimit (1, total, current) : 0;

            panel->currentMatch = current;
            panel->matchLabel.setText (total == 0 ? juce::String ("no match")
                                                  : juce::String (current) + " of " + juce::String (total),
                                       juce::dontSendNotification);
            panel->nextButton.setEnabled (total > 0);
        }

        if (onDone != nullptr)
            onDone ((int) panel->visibleRows.size(), panel->matchLabel.getText());
    });
}

//==============================================================================
void ManualPanel::showHeadingsMenu()
{
    juce::PopupMenu menu;

    for (size_t i = 0; i < visibleRows.size(); ++i)
    {
        const auto& heading = headings[(size_t) visibleRows[i]];
        // Levels 1, 2 and 3 are indented by 0, 4 and 8 spaces; deeper ones stay at 8.
        const auto indents = juce::jlimit (0, 2, heading.level - 1);
        selkor::menu::addRadioItem (menu, (int) i + 1, juce::String::repeatedString (" ", 4 * indents) + heading.text,
                                    true, heading.id == currentAnchor, juce::Colours::transparentBlack, 0, 0);
    }

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&headingsButton),
                        selkor::menu::Trigger::anchored,
                        [safe = juce::WeakReference<ManualPanel> (this)] (int chosen)
    {
        auto* panel = safe.get();

        // Menu ids are the row plus one, which leaves 0 for a menu closed without a choice. The
        // rows may have been filtered while the menu was open, so the upper bound is checked
        // against the present list.
        if (panel == nullptr || chosen < 1 || chosen > (int) panel->visibleRows.size())
            return;

        panel->requestExpand();
        panel->openVisibleRow ((int) chosen - 1);
    });
}

// Opens at the anchor last set by goToAnchor(); scrolling the page by hand doesn't change it.
void ManualPanel::openInBrowser()
{
    const auto address = browserAddress (currentAnchor);

    if (services.launchBrowser == nullptr || ! services.launchBrowser (address))
        SelkorEngine::logMessage ("%s", ("manual: the browser did not open " + address).toRawUTF8());
}

//==============================================================================
void ManualPanel::setCoveredByModal (bool isCovered)
{
    if (isCovered == coveredByModal)
        return;

    // Kept even without a page, because loadManual() reads it when it opens one.
    coveredByModal = isCovered;

    if (webView != nullptr)
        webView->getComponent().setVisible (! coveredByModal);

    repaint();
}

// The page's area in the other component's coordinates, or an empty rectangle while there is no
// page, it isn't showing or it has no width yet.
juce::Rectangle<int> ManualPanel::getWebViewArea (juce::Component& relativeTo) const
{
    if (webView == nullptr)
        return {};

    auto& view = webView->getComponent();

    if (! view.isShowing() || view.getWidth() <= 0)
        return {};

    return relativeTo.getLocalArea (&view, view.getLocalBounds());
}

//==============================================================================
void ManualPanel::paint (juce::Graphics& g)
{
    g.fillAll (manualPanelBackground);

    // The line fills the one pixel that resized() leaves between the list and the page.
    if (! narrow)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (headingsList.getRight(), 0, 1, getHeight());
    }
}

void ManualPanel::resized()
{
    // Must come before the new bounds are set, so that the heading marked is the one at the top in
    // the old layout. A page without a width hasn't been laid out yet and has no place to keep.
    if (webView != nullptr && webView->getComponent().getWidth() > 0 && pageReady)
        webView->runScript (ManualPageScripts::markPlaceCall, {});

    // At 500 pixels the list gives way to the headings button; at 501 it has its own column.
    const auto isNarrowNow = getWidth() < 501;

    if (isNarrowNow != narrow)
    {
        narrow = isNarrowNow;
        headingsList.setVisible (! narrow);
    }

    // The bar may be placed in another component. If it has no parent at all it comes back here;
    // if another one holds it, its bounds are left alone and the list and page use the full
    // height.
    if (searchBar.getParentComponent() == nullptr)
        addAndMakeVisible (searchBar);

    const auto barIsOurs = searchBar.getParentComponent() == this;
    auto area = getLocalBounds();

    const auto placeBar = [this] (juce::Rectangle<int> taken)
    {
        searchBar.setBounds (taken.getX() + 2, taken.getY() + 3,
                             std::max (0, taken.getWidth() - 4), std::max (0, taken.getHeight() - 6));
    };

    if (! narrow)
    {
        // A third of the width up to 180: 170 at a width of 510, and 180 from 540 on.
        auto column = area.removeFromLeft (std::min (getWidth() / 3, 180));

        if (barIsOurs)
            placeBar (column.removeFromTop (std::min (column.getHeight(), 30)));

        headingsList.setBounds (column);
        area.removeFromLeft (1);
    }
    else if (barIsOurs)
    {
        placeBar (area.removeFromTop (std::min (area.getHeight(), 30)));
    }

    // Called even if the bar's bounds haven't changed, because a switch of narrow shows or hides
    // the headings button.
    layoutSearchBar();

    if (webView != nullptr)
        webView->getComponent().setBounds (area);

    // Centres a block 60 high: in an area that starts at 0 and is 400 high, the label lies at 170
    // and the button at 199.
    messageLabel.setBounds (area.getX(), area.getY() + (area.getHeight() - 60) / 2, area.getWidth(), 28);
    openInBrowserButton.setBounds (area.getX() + (area.getWidth() - 140) / 2, messageLabel.getY() + 29, 140, 26);
}

// Shares out the bar from both ends and gives the field what is left. In a wide panel with a bar
// of 176 by 24 and a query, the next button's square takes 24, the label 50 and a gap 2, which
// leaves 100 for the field. The limits against zero keep tiny bars from giving negative sizes.
void ManualPanel::layoutSearchBar()
{
    auto area = searchBar.getLocalBounds();

    headingsButton.setVisible (narrow);

    if (narrow)
    {
        const auto side = std::min (area.getWidth(), area.getHeight());
        const auto square = area.removeFromLeft (side);
        headingsButton.setBounds (square.getX() + 2, square.getY() + 2,
                                  std::max (0, side - 4), std::max (0, area.getHeight() - 4));
        area.removeFromLeft (std::min (2, area.getWidth()));
    }

    const auto hasText = trimmedSearchText().isNotEmpty();
    nextButton.setVisible (hasText);
    matchLabel.setVisible (hasText);

    if (hasText)
    {
        const auto side = std::min (area.getWidth(), area.getHeight());
        const auto square = area.removeFromRight (side);
        nextButton.setBounds (square.getX() + 3, square.getY() + 3,
                              std::max (0, side - 6), std::max (0, area.getHeight() - 6));
        matchLabel.setBounds (area.removeFromRight (std::min (area.getWidth() / 3, 56)));
        area.removeFromRight (std::min (2, area.getWidth()));
    }

    searchField.setBounds (area);

    const auto f = area.getHeight();
    // For a field 24 high, the slot is 22 wide and the clear button 16 by 16, 4 pixels from the
    // top. The slot is also the field's right border, so text doesn't run under the button. At a
    // height of 8 or less the button shrinks to nothing.
    const auto slot = f > 8 ? f - 2 : 6;
    const auto side = f > 8 ? f - 8 : 0;
    const auto slotWidth = std::min (area.getWidth(), slot);
    const auto slotX = area.getRight() - slotWidth;
    clearButton.setBounds (slotX + (slotWidth - side) / 2, area.getY() + (f > 8 ? 4 : f / 2), side, side);
    searchField.setBorder (juce::BorderSize<int> (0, 0, 0, slot));
}

//==============================================================================
int ManualPanel::getNumRows()
{
    return (int) visibleRows.size();
}

void ManualPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    paintHeadingListRow (g, headings, visibleRows, rowNumber, searchField.getText(), width, height, rowIsSelected);
}

// Only moves within the panel; a row out of range, such as -1 for no selection, is ignored.
void ManualPanel::goToVisibleRow (int row)
{
    if (row >= 0 && row < (int) visibleRows.size())
        goToAnchor (headings[(size_t) visibleRows[(size_t) row]].id);
}

void ManualPanel::openVisibleRow (int row)
{
    if (row < 0 || row >= (int) visibleRows.size())
        return;

    // Goes to the heading first, since openInBrowser() takes its address from the current anchor.
    goToVisibleRow (row);

    // Without a page, a heading the user picks opens in the system's browser instead.
    if (webView == nullptr && manualInstalled)
        openInBrowser();
}

// A click on the row already selected changes no selection, so this call is what brings the page
// back to that heading.
void ManualPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    openVisibleRow (row);
}

void ManualPanel::returnKeyPressed (int lastRowSelected)
{
    openVisibleRow (lastRowSelected);
}

// Follows the selection as it moves, for instance with the arrow keys. It calls goToVisibleRow()
// and not openVisibleRow(), so without a page, moving through the list doesn't open the browser
// for every row.
void ManualPanel::selectedRowsChanged (int lastRowSelected)
{
    if (selectingRowsProgrammatically)
        return;

    // The heading already current is skipped, which saves the page a second jump to it.
    if (lastRowSelected >= 0 && lastRowSelected < (int) visibleRows.size()
        && headings[(size_t) visibleRows[(size_t) lastRowSelected]].id != currentAnchor)
        goToVisibleRow (lastRowSelected);
}

juce::String ManualPanel::getTooltipForRow (int row)
{
    if (row < 0 || row >= (int) visibleRows.size())
        return {};

    return headings[(size_t) visibleRows[(size_t) row]].text;
}
}
