#pragma once

#include "Gui/Controls/ChipToggleButton.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Controls/TextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** What one row of the credits list is. */
    enum CreditRowKind
    {
        creditHeading = 0,
        creditEntry = 1,
        creditNote = 2,
        creditSeparator = 3
    };

    /** One row of the credits list, with its wrapped text once laid out. */
    struct CreditRow
    {
        int kind = creditNote;
        juce::String key;
        juce::String text;
        int hand = -1;       // the ledger kind whose colour and chip the row carries; -1 none
        bool dim = false;
        bool bold = false;
        juce::TextLayout layout;
        int height = 0;      // 0 while hidden
        bool visible = true;
    };

    /** The "Credits" side panel: who and what made the piece the instance holds. It lists the
        ledger's summary, the liner notes, the styles that wrote parts and what they were built
        from, the sources a model declared and every recorded gesture, under a search field,
        one filter chip per hand and the ledger's proportion strip. It only reads the state, the
        ledger and the style library, and polls them twice a second while it shows.
        Message thread. */
    class OriginPanel : public juce::Component,
                        public juce::Timer
    {
    public:
        /** Holds the search field and its clear button; the dock may put it into its header row. */
        using SearchBar = ManualPanel::SearchBar;

        /** The surface the rows are painted on; the rows take no clicks. */
        class Body : public juce::Component
        {
        public:
            explicit Body (OriginPanel& owner) : panel (owner) { setInterceptsMouseClicks (false, false); }
            void paint (juce::Graphics& g) override;

        private:
            OriginPanel& panel;
        };

        explicit OriginPanel (SelkorEngine& engineToUse);
        ~OriginPanel() override;

        /** Asks the dock to expand the panel; called when the user searches. */
        std::function<void()> onRequestExpand;

        /** Epoch milliseconds for the relative times of the credits; tests set their own. */
        std::function<std::int64_t()> epochClock;

        /** Takes the search bar back when the dock let go of it, and lays the panel out. */
        void reclaimSearchBar (bool);

        /** Puts the text into the search field and runs the search. */
        void setSearchText (const juce::String& text);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void timerCallback() override;

        /** "now", "12s ago", "5m ago", "3h ago", then the date; empty for a time of 0 or less. */
        static juce::String relativeTime (std::int64_t atMs, std::int64_t nowMs);
        /** An undo action id as words: "mcp-set-steps" gives "set steps". */
        static juce::String writerLabel (const juce::String& detail);
        /** "menu-" and the kind's key word for 0 to 8; empty otherwise. */
        static juce::String chipIconName (int kind);
        static juce::Colour kindColour (int kind);

        const std::vector<CreditRow>& getRows() const noexcept  { return rows; }
        ChipToggleButton& chip (int kind) noexcept              { return *chips[kind]; }
        int getActiveChip() const noexcept                      { return activeChip; }
        int getChipsHeight() const noexcept                     { return chipsHeight; }
        int getStripHeight() const noexcept                     { return stripHeight; }
        int getRebuildCount() const noexcept                    { return rebuildCount; }
        TextField& getSearchField() noexcept                    { return searchField; }
        juce::DrawableButton& getClearButton() noexcept         { return clearButton; }
        juce::Viewport& getViewport() noexcept                  { return viewport; }
        Body& getBody() noexcept                                { return body; }

        /** The six numbers whose change makes the poll rebuild (text hashes and the minute). */
        juce::String changeSignature() const;

        SearchBar searchBar;

    private:
        void rebuild();
        void buildRows();
        void addStyleCredits (const juce::ValueTree& styleOrigin);
        void addStyleCreditFromLibrary (const juce::String& id);
        void addModelSources();
        void addEveryCredit();
        void applyFilter();
        void layoutRows();
        int layoutChips (juce::Rectangle<int> area, bool place);
        int paintLedgerStrip (juce::Graphics& g, juce::Rectangle<int> area, bool measuring);
        void paintBody (juce::Graphics& g);
        void searchChanged();
        void chipClicked (int kind);
        void layoutSearchBar();
        bool searchBarIsOurs() const;
        juce::String patternNotes (bool anti) const;
        /** The model set file of a style id, only when the id is a plain file name that stays
            inside the models folder; the id arrives with states from outside. */
        juce::File modelSetFileFor (const juce::String& id) const;

        void addHeading (const juce::String& text);
        void addEntry (const juce::String& key, const juce::String& text, int hand, bool dim, bool bold);
        void addNote (const juce::String& text);
        void addSeparator();
        void addDimLine (const juce::String& text) { addEntry ({}, text, -1, true, false); }

        SelkorEngine& engine;
        TextField searchField;
        juce::DrawableButton clearButton { "clear search", juce::DrawableButton::ImageFitted };
        juce::Viewport viewport;
        Body body { *this };
        juce::OwnedArray<ChipToggleButton> chips;
        int activeChip = -1;
        std::vector<CreditRow> rows;
        int laidOutWidth = -1;
        int chipsHeight = 0;
        int stripHeight = 0;
        std::int64_t seenRevision = 0;
        int refreshPending = -1;
        int seenTotal = -1;
        juce::String seenSignature;
        int rebuildCount = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OriginPanel)
    };
}
