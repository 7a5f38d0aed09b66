#pragma once

#include "Gui/Manual/ManualHeadingIndex.h"
#include "Gui/Manual/ManualPage.h"
#include "Gui/Controls/TextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** Whether the manual panel loads an address in its page, hands it to the system's browser,
        or refuses it. */
    enum class ManualNavigation { load, openOutside, refuse };

    /** The panel's rule: "file:" addresses that resolve inside the manual folder and "about:"
        load; http and https go to the system's browser; everything else is refused. */
    ManualNavigation manualNavigationFor (const juce::String& address, const juce::File& manualFolder);

    /** The search field's look, shared with the credits panel: placeholder, one line, font,
        indents and the clear button's icon, tooltip and cursor. */
    void styleSearchField (juce::TextEditor& field, juce::DrawableButton& clearButton, const juce::String& placeholder);

    /** The "Manual" side panel: the program's HTML manual in an embedded browser, a list of its
        headings that typing narrows, a search bar that finds the typed words in the page and
        steps through them, and a headings menu when the panel is narrow. The file is read the
        first time the panel shows (or an operation needs it); the browser is made then too.
        Message thread. */
    class ManualPanel : public juce::Component,
                        public juce::ListBoxModel,
                        public juce::Timer
    {
    public:
        /** A heading of the manual's page, as the headings list shows it. */
        using Heading = ManualHeading;

        /** Holds the five search controls; the dock may put it into its header row. */
        class SearchBar : public juce::Component
        {
        public:
            std::function<void()> onLayout;

            void resized() override
            {
                if (onLayout != nullptr)
                    onLayout();
            }
        };

        /** The narrow layout's button that opens the headings menu: three dotted lines. */
        class HeadingsButton : public juce::Button
        {
        public:
            HeadingsButton() : juce::Button ("headings") {}
            void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        };

        /** What the panel reaches outside itself through; replaced before the first show by
            tests. */
        struct Services
        {
            /** The folder holding MANUAL.html. */
            juce::File manualFolder;
            /** Makes the page; null when no browser can be shown on this system. */
            std::function<std::unique_ptr<ManualPage>()> createPage;
            /** Opens an address in the system's browser; false when it did not open. */
            std::function<bool (const juce::String& address)> launchBrowser;
        };

        explicit ManualPanel (SelkorEngine& engineToUse);
        ~ManualPanel() override;

        /** Asks the dock for room: on a non-blank search text, Return, the next button and a pick
            from the headings menu. */
        std::function<void()> onRequestExpand;

        Services services;

        /** Jumps to the heading with exactly that id (the top of the page when none has it);
            answers whether one has it. */
        bool showAnchor (const juce::String& headingId);

        /** Whether the page can be shown and has a heading with exactly that id. */
        bool hasAnchor (const juce::String& headingId);

        /** Puts the page's selected text, when there is some, on the clipboard. */
        void copyPageSelection();

        /** Answers the page-state script's text, "no page yet", "no manual", "no answer" or
            "error: " and the message. */
        void readPageState (std::function<void (juce::String)> callback);

        /** Searches for the text at once, from the top; onDone gets the visible rows and the
            match label's text. */
        void searchFor (const juce::String& text, std::function<void (int, juce::String)> onDone);

        /** Hides the native browser while a modal component or the tour covers the editor. */
        void setCoveredByModal (bool isCovered);

        /** The browser's area in that component's coordinates; empty when no browser shows. */
        juce::Rectangle<int> getWebViewArea (juce::Component& relativeTo) const;

        /** The page's keyboard focus is not followed: always false. */
        bool pageHasKeyboardFocus() const  { return false; }

        void showHeadingsMenu();

        /** Where "Open in browser" goes for that heading (none: the top): the installed
            MANUAL.html as a file address, the online manual only when it is not installed. */
        juce::String browserAddress (const juce::String& headingId) const;

        // Read by the dock and by tests.
        const std::vector<Heading>& getHeadings() const noexcept  { return headings; }
        const std::vector<int>& getVisibleRows() const noexcept   { return visibleRows; }
        const juce::String& getCurrentAnchor() const noexcept     { return currentAnchor; }
        const juce::String& getPendingAnchor() const noexcept     { return pendingAnchor; }
        int getCurrentMatch() const noexcept                      { return currentMatch; }
        bool isManualInstalled() const noexcept                   { return manualInstalled; }
        bool isPageReady() const noexcept                         { return pageReady; }
        bool isNarrow() const noexcept                            { return narrow; }
        ManualPage* getPage() const noexcept                      { return webView.get(); }
        TextField& getSearchField() noexcept                      { return searchField; }
        juce::DrawableButton& getClearButton() noexcept           { return clearButton; }
        juce::Label& getMatchLabel() noexcept                     { return matchLabel; }
        juce::DrawableButton& getNextButton() noexcept            { return nextButton; }
        HeadingsButton& getHeadingsButton() noexcept              { return headingsButton; }
        juce::ListBox& getHeadingsList() noexcept                 { return headingsList; }
        juce::Label& getMessageLabel() noexcept                   { return messageLabel; }
        juce::TextButton& getOpenInBrowserButton() noexcept       { return openInBrowserButton; }

        SearchBar searchBar;

        void visibilityChanged() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;
        juce::String getTooltipForRow (int row) override;

        /** The search delay ran out: finds from the top. */
        void timerCallback() override;

        static constexpr int searchDelayMs = 250;
        static constexpr int maximumSearchLength = 80;

    private:
        void loadManual();
        void runFind (bool fromTop, std::function<void (int, juce::String)> onDone);
        void scrollPageTo (const juce::String& headingId);
        void goToAnchor (const juce::String& headingId);
        void searchTextChanged();
        void layoutSearchBar();
        void selectRowForAnchor (const juce::String& headingId);
        void openInBrowser();
        void handlePageLoaded();
        bool allowNavigation (const juce::String& address);
        void requestExpand();
        void goToVisibleRow (int row);
        void openVisibleRow (int row);
        void handlePageGone();
        void showFallbackWithoutPage();
        juce::File manualFile() const;
        void clearSearch();
        juce::String trimmedSearchText() const  { return searchField.getText().trim(); }

        SelkorEngine& engine;
        std::vector<Heading> headings;
        std::vector<int> visibleRows;
        bool manualInstalled = false;
        bool loadAttempted = false;
        bool pageReady = false;
        bool coveredByModal = false;
        juce::String currentAnchor;
        juce::String pendingAnchor;
        bool selectingRowsProgrammatically = false;
        int currentMatch = 0;
        TextField searchField { "Search the manual" };
        juce::DrawableButton clearButton { "clear search", juce::DrawableButton::ImageFitted };
        juce::Label matchLabel;
        juce::DrawableButton nextButton { "next match", juce::DrawableButton::ImageFitted };
        HeadingsButton headingsButton;
        bool narrow = false;
        juce::ListBox headingsList { "Manual headings", this };
        juce::Label messageLabel;
        juce::TextButton openInBrowserButton { "Open in browser" };
        std::unique_ptr<ManualPage> webView;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ManualPanel)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
    };
}
