#pragma once

#include "Engine/Undo/TransactionName.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** One pair of a display-name table: an action id (or an id's area) and its text. */
    struct HistoryTextPair
    {
        const char* key;
        const char* text;
    };

    /** The display texts of the known action ids, searched in order. */
    const std::array<HistoryTextPair, 122>& historyActionTable();
    /** The category of an action id's area (the part before its first "-"). */
    const std::array<HistoryTextPair, 18>& historyCategoryTable();

    /** The text of the first pair whose key is the full id or the short id; null without one. */
    const char* findHistoryText (const HistoryTextPair* pairs, size_t count, const juce::String& fullId,
                                 const juce::String& shortId);

    /** The words for an undo action id and its label: the action table's text, else the area's
        category and the rest of the id in words; "{}" takes the label ("lane" when it is empty),
        else a label follows after a space; " (MCP)" or " (paste)" for ids with those prefixes.
        An empty id reads "Global: edit". The history list and the undo and redo buttons both
        use it. Pure; any thread. */
    juce::String historyActionDisplayName (const juce::String& actionId, const juce::String& label);

    /** An action that changed only the view: "view-..." or "mcp-set-view". */
    bool isViewAction (const juce::String& actionId);

    /** How long ago an epoch time was, at now: "" for 0 or less, "now" up to a second, then
        "45s", "3m", "2h" in whole units. */
    juce::String relativeAge (std::int64_t timeMs, std::int64_t nowMs);

    /** "1 edit", "3 edits"; empty for a count below 0. */
    juce::String historySizeText (int actionCount);

    /** The undo history of this instance as a list, newest at the top, with the present state
        marked. A click on a row undoes or redoes as many steps as it takes to get there; a
        filter shows the music edits only or also the view changes. It polls the engine's undo
        manager every 250 ms and holds no history of its own; nothing of it is saved. Message
        thread only. */
    class HistoryPanel : public juce::Component,
                         public juce::Timer
    {
    public:
        /** One line of the list. */
        struct Row
        {
            juce::String where;         // the pattern slot the transaction happened in
            juce::String label;
            juce::String ago;
            juce::String size;
            int steps = 0;              // > 0 redo that many, < 0 undo that many, 0 here
            bool view = false;
            bool start = false;
            juce::StringArray details;
            bool record = false;        // a history note: cannot be jumped to
            std::int64_t time = 0;
        };

        /** The list itself, inside the viewport. */
        class Body : public juce::Component
        {
        public:
            explicit Body (HistoryPanel& owner);
            ~Body() override;

            void mouseMove (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            bool keyPressed (const juce::KeyPress&) override;
            void focusGained (juce::Component::FocusChangeType) override;

        private:
            HistoryPanel* panel;
        };

        static constexpr int rowHeight = 22;
        static constexpr int rowsTop = 2;
        static constexpr int timerIntervalMs = 250;

        explicit HistoryPanel (SelkorEngine& engine);
        ~HistoryPanel() override;

        /** The rows for these transactions, newest first: the redo future (furthest on top), the
            undo past with the notes placed before the first transaction not newer than each,
            the notes left over, and Start. The open transaction (no action count in its name)
            takes openActions as its size when that is above 0. */
        static std::vector<Row> buildRowsFrom (const juce::StringArray& undoDescriptions,
                                               const juce::StringArray& redoDescriptions, int openActions,
                                               const std::deque<TransactionName>& notes, std::int64_t nowMs);

        /** "2 changes, 1 undone  3 kB"; "nothing to undo yet" with neither. */
        static juce::String summaryText (int undoCount, int redoCount, int units);

        /** 0.4 for the redo future, 0.65 for view changes and notes, else 1. */
        static float rowAlpha (const Row& row) noexcept;

        /** The three stops of the guided tour: the two filter buttons and the list. */
        std::vector<TutorialOverlay::Step> tutorialSteps();

        /** Rows from the engine's undo manager. */
        void buildRows();
        /** Rows, then what the filter shows and where the marker is. */
        void rebuildVisibleRows();
        /** Visible rows, the list's size, repaint. */
        void refresh();
        /** Scrolls the marker row into view when it is outside it. */
        void scrollToMarker();
        /** "Everything" (true) or "Edits only". */
        void setShowAll (bool all);

        /** Moves the session to the row under y (list coordinates) and the cursor onto it. */
        void jumpToRowAt (int y);
        /** Moves the session to a visible row; the cursor stays. */
        void jumpToVisibleRow (int index);

        /** "Jump here" for a y on a visible row; the action does nothing once the panel is gone. */
        void addContextItems (juce::PopupMenu& menu, int y);

        /** The hover bubble at a point of the list: a shortened text's full form, the row's
            details. */
        HoverBubbleManager::Info hoverInfoAt (juce::Point<int> point) const;

        /** The visible row under a y of the list, or -1. */
        int visibleRowAt (int y) const noexcept;

        const std::vector<Row>& getRows() const noexcept       { return rows; }
        const std::vector<int>& getVisibleRows() const noexcept { return visibleRows; }
        const Row& visibleRow (int index) const                { return rows.at ((size_t) visibleRows.at ((size_t) index)); }
        int getMarker() const noexcept                         { return marker; }
        int getCursor() const noexcept                         { return cursor; }
        int getHover() const noexcept                          { return hover; }
        bool isShowingAll() const noexcept                     { return showAll; }
        /** How often the rows were built since construction. */
        int getRowBuildCount() const noexcept                  { return rowBuilds; }
        const HitZoneMap& getHoverZones() const noexcept       { return hoverZones; }

        juce::TextButton& getEditsButton() noexcept { return editsButton; }
        juce::TextButton& getAllButton() noexcept   { return allButton; }
        juce::Viewport& getViewport() noexcept      { return viewport; }
        Body& getBody() noexcept                    { return body; }

        void timerCallback() override;
        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        friend class Body;

        void setCursor (int index);
        void centreCursor();
        void paintList (juce::Graphics& g, int width);

        SelkorEngine& engine;
        juce::TextButton editsButton { "edits" }, allButton { "all" };
        bool showAll = false;
        juce::Viewport viewport;
        Body body { *this };
        std::vector<Row> rows;
        std::vector<int> visibleRows;
        int marker = -1;
        int cursor = -1;
        int hover = -1;
        int cachedUndoCount = 0, cachedRedoCount = -1, cachedOpenActions = 0;
        std::int64_t cachedRevision = 0;
        int tickCount = 0;
        int rowBuilds = 0;
        HitZoneMap hoverZones;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
    };
}
