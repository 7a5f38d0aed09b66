#pragma once

#include "Selkor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SelkorEngine;

/** The pitch class 0..11 of a scale degree over a root key: (root + offset of degree mod n)
    mod 12 for a scale of n degrees, root mod 12 for an empty scale. A negative degree counts
    from the top of the scale (-1 is the last degree). The step grid and the chord writers
    share this one rule, so a degree names the same note everywhere. Any thread. */
int pitchClassOfDegree (const selkor::ScaleNotes& scale, int degree, int root) noexcept;

namespace Gui
{
    class ScrollBar;
    class PagerLabel;
    class DeviationLEDsPanel;
    class MelodicPanel;
    class RhythmPanel;
    class ChordPanel;
    class ChordDeviationPanel;
    class AutomationPanel;
    class RhythmDeviationPanel;
    class DeviationEditor;
    class DeviationPanel;
    class AutomationControlsPanel;
    class AutomationRangeStrip;
    class ChipActionButton;
    class ChipStrip;

    /** The step grid of the sequencer the editor shows: hosts the three grids, the lane panels
        around them, the automation chip row and the pager; chooses what is visible for the view,
        lays it out, pages the phrase and publishes one Geometry that every hosted child draws
        and hit-tests through, so all of them line up column for column. The view state lives in
        the engine (bound to the state tree); the panel's setters change it. Message thread. */
    class StepsPanel : public juce::Component,
                       public juce::Timer,
                       public juce::DragAndDropContainer
    {
    public:
        /** The layout of the shown page, in the panel's pixels. A step s starts at
            (s - firstStep) x stepWidth + leftMargin + laneColumn + centringOffset. */
        struct Geometry
        {
            int phraseOffset = 0;
            int phraseLength = 0;
            float rowScale = 0.0f;
            float stepWidth = 0.0f;
            float rowUnit = 0.0f;
            float centringOffset = 0.0f;
            float topOffset = 0.0f;
            float laneColumnSteps = 0.0f;
            float laneColumn = 0.0f;
            float reservedHeight = 8.0f;
            int leftMargin = 0;
            juce::Point<int> innerOrigin;
            int innerWidth = 0;
            int innerHeight = 0;
            int aspectAreaHeight = 0;
            int firstStep = 0;
            int stepsOnPage = 0;
            int pageCount = 1;
            int currentPage = 0;
            int pageSize = 16;
            bool valid = false;

            /** The x of the first step column: leftMargin + laneColumn + centringOffset. */
            float stepsLeft() const noexcept { return (float) leftMargin + laneColumn + centringOffset; }
        };

        /** Forwards the pager scroll bar's moves to onMoved. Message thread. */
        class ScrollBarListenerImpl : public juce::ScrollBar::Listener
        {
        public:
            std::function<void (juce::ScrollBar*, double)> onMoved;

            void scrollBarMoved (juce::ScrollBar* scrollBar, double newRangeStart) override
            {
                if (onMoved != nullptr)
                    onMoved (scrollBar, newRangeStart);
            }
        };

        explicit StepsPanel (SelkorEngine& engine);
        ~StepsPanel() override;

        //==============================================================================
        // View state. Each setter clamps, writes the state property (no undo) when it differs or
        // is absent, and with persist writes the user settings key.

        void setMonoLane (int lane, bool persist);
        void setFocusLane (int lane, bool persist);
        void setShowDeviation (bool show, bool persist);
        void setShowAutomation (bool show, bool persist);
        void setRhythmView (bool on, bool persist);
        void setChordView (bool on, bool persist);
        void setCurrentRhythmVoice (int voice, bool persist);
        void setCurrentRhythmDeviation (int lane, bool persist);
        void setCurrentChordDeviation (int lane, bool persist);
        void setShownAutomationLane (int lane, bool persist);

        /** Applies the view the state holds, once, with layout suspended until it is done. */
        void restoreViewState();

        /** Shows the first automation lane on the shown sequencer's clock when the shown one is
            on another clock (or none). */
        void ensureShownAutomationLane (bool persist);

        /** "Add automation": assigns the lowest free lane to the shown sequencer and shows it. */
        void assignFreeAutomationLane();

        /** Tells the lane settings strip and the range strip the view, then lays out. */
        void refreshLaneEditors();

        /** Lays out the enclosing editor's layout hosts now; nothing without an editor. */
        void relayoutEditor();

        /** 2 chord view, 1 rhythm view, else 0 (melodic). */
        int viewIndex() const noexcept;

        /** The deviation editor is shown for the view (rhythm, chord, or melodic with a focus). */
        bool isDeviationEditorShown() const noexcept;

        //==============================================================================
        // Paging.

        /** Steps of what is shown; offset (when given) receives the phrase zoom's first step. */
        int phraseLength (int* offset = nullptr) const noexcept;

        /** Paging and geometry; every hosted child calls it before painting. Allocates nothing
            while the lane names and the font height stay. */
        void updatePaging();

        void showPage (int page, bool byUser);
        void setPageSize (int size, bool persist);
        void setPhraseLength (int steps);
        void setPageCount (int lastPageIndex);

        struct PassInfo { int count = 1; int current = 0; };
        PassInfo passInfo() const noexcept;

        /** Only while stopped: the pass the lanes show, announced with its bubble. */
        void setCurrentPass (int pass);

        int playingStepInPhrase (int length) const noexcept;
        int followedPageIndex() const noexcept;

        /** The caption; also sets the scroll bar's range and thumb to the page and pass. */
        juce::String pagerText();

        void pagerScrolled (double newThumbStart);
        void showPagerMenu (juce::Point<int> screenPosition, int pageIndex);

        /** The page size a setting gives: the largest of 16, 32, 64, 128 not above it, at least 16. */
        static int pageSizeFor (int setting) noexcept;

        int pageSizeSetting() const noexcept { return requestedPageSize; }
        bool isFollowingPlayingPage() const noexcept { return followPlayingPage; }
        int pageOfView (int view) const noexcept { return pages[(size_t) juce::jlimit (0, 2, view)]; }

        //==============================================================================
        // Geometry and layout.

        const Geometry& geometry() const noexcept { return layout; }

        int laneRowCount() const noexcept;
        int aspectRowCount();

        /** How many aspect rows the editor's height layout lets the panel show: 0 as the view
            chooses, 1 at most one row, 2 none. Lays out again when it changes. */
        void setAspectRowCap (int cap);
        int aspectRowCap() const noexcept { return rowCap; }

        int preferredHeight (int rowsMode);
        static int baseHeight() noexcept;
        int preferredWidth();
        int stepsAreaWidth() const noexcept;

        /** For the main panel's sizing: the row height, and the slack that square cells leave. 0
            (outputs untouched) with no phrase. */
        float cellFit (float& horizontalSlack, float& verticalSlack, float& laneColumnOut, float& rowUnitOut);

        /** A child's drawing band; a grid in its one-row strip form loses 2 px at the top. */
        void componentExtentFor (const juce::Component& child, int& top, int& height) const;

        /** What the geometry is computed from. */
        struct GeometryInputs
        {
            juce::Rectangle<int> bounds;
            int phraseLength = 0, phraseOffset = 0;
            int pageSize = 16, firstStep = 0, stepsOnPage = 0, pageCount = 1, currentPage = 0;
            int laneRows = 1;       // laneRowCount
            int aspectRows = 1;     // aspectRowCount
            bool rowsShown = true;  // the aspect rows get height at all
            bool laneColumnShown = true;
            float laneColumnWidth = 0.0f;
        };

        /** The geometry of a page: the arithmetic of updatePaging without the engine. */
        static Geometry computeGeometry (const GeometryInputs& inputs) noexcept;

        /** The lane-name column for a row unit and the widest measured name: capped at 140. */
        static float labelColumnWidthFor (float rowUnit, float widestName) noexcept;

        /** Beat and bar lines in white at the two alphas over the shown page. */
        void drawBeatLines (juce::Graphics& g, float x0, float stepWidth, int phraseLengthSteps, float top,
                            float bottom, float barAlpha, float beatAlpha) const;

        /** The page's step separators; steps past lastStep faded, the marked step grey. */
        void drawStepSeparators (juce::Graphics& g, float x0, float stepWidth, int lastStep, float top, float bottom,
                                 int markedStep) const;

        //==============================================================================
        // Lane texts, names and colours.

        juce::String laneState (int lane, int baseStep, int step, int length, int absoluteStep) const;
        bool isLaneSetUp (int lane) const noexcept;
        juce::String laneDisplayName (int lane, const juce::String& fixedName) const;
        juce::Colour colourForLane (int lane) const;
        float labelColumnWidth();
        juce::Colour laneStepColour (int lane, int baseStep, int step, int length, bool& fires, int& value,
                                     bool& flag, int absoluteStep) const;

        /** The two rules above over a value already read (integer value, float amount). */
        static juce::String laneStateText (int lane, int value, float amount);
        static juce::Colour cellColour (int lane, int value, float amount, bool& fires);

        /** The value kind the lane reader is asked with: 4 octave, 12 key, else 2. */
        static int laneValueKind (int lane) noexcept;

        /** ln (100 |x|) / ln (100), negated below 0; minus infinity at 0. */
        static float valueCurve (float x) noexcept;

        //==============================================================================
        // The hosted children, for the editor and the main panel.

        Gui::ScrollBar& pagerScrollBar() noexcept { return *scrollBar; }
        Gui::PagerLabel& pagerLabel() noexcept { return *pageLabel; }
        DeviationLEDsPanel& melodicAspectRows() noexcept { return *melodicAspects; }
        MelodicPanel& melodicGrid() noexcept { return *melodicPanel; }
        RhythmPanel& rhythmGrid() noexcept { return *rhythmPanel; }
        ChordPanel& chordTimeline() noexcept { return *chordPanel; }
        ChordDeviationPanel& chordAspectRows() noexcept { return *chordAspects; }
        AutomationPanel& automationLanesPanel() noexcept { return *automationPanel; }
        RhythmDeviationPanel& rhythmAspectRows() noexcept { return *rhythmAspects; }
        DeviationEditor& deviationEditor() noexcept { return *deviationEditorPanel; }
        DeviationPanel& laneSettingsStrip() noexcept { return *deviationPanel; }
        AutomationControlsPanel& automationControls() noexcept { return *automationControlsPanel; }
        AutomationRangeStrip& automationRangeStrip() noexcept { return *rangeStrip; }
        ChipActionButton& addAutomationButton() noexcept { return *addAutomation; }
        ChipStrip& automationChips() noexcept { return *automationChipStrip; }

        /** How many times resized placed the children (not counting suspended calls). */
        int layoutCount() const noexcept { return layoutPasses; }

        void resized() override;
        void paint (juce::Graphics&) override {}
        void mouseDown (const juce::MouseEvent&) override;
        void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
        void timerCallback() override {}

    private:
        SelkorEngine& engine;

        std::unique_ptr<Gui::ScrollBar> scrollBar;
        std::unique_ptr<Gui::PagerLabel> pageLabel;
        std::unique_ptr<DeviationLEDsPanel> melodicAspects;
        std::unique_ptr<MelodicPanel> melodicPanel;
        std::unique_ptr<RhythmPanel> rhythmPanel;
        std::unique_ptr<ChordPanel> chordPanel;
        std::unique_ptr<ChordDeviationPanel> chordAspects;
        std::unique_ptr<AutomationPanel> automationPanel;
        std::unique_ptr<RhythmDeviationPanel> rhythmAspects;
        std::unique_ptr<DeviationEditor> deviationEditorPanel;
        std::unique_ptr<DeviationPanel> deviationPanel;
        std::unique_ptr<AutomationControlsPanel> automationControlsPanel;
        std::unique_ptr<AutomationRangeStrip> rangeStrip;
        std::unique_ptr<ChipActionButton> addAutomation;
        std::unique_ptr<ChipStrip> automationChipStrip;
        ScrollBarListenerImpl scrollBarListener;

        std::array<int, 3> pages { 0, 0, 0 };
        bool followPlayingPage = true;
        int requestedPageSize = 16;
        bool wasPlaying = false;

        struct CaptionKey { int page = -1, pageCount = 0; bool playing = false; int pass = 0, passCount = 0; };
        CaptionKey caption;

        Geometry layout;
        float lastLabelColumn = -1.0f;

        struct LabelColumnCache { float widestName = -1.0f; float fontHeight = -1.0f; juce::StringArray names; };
        LabelColumnCache labelColumn;

        bool layoutSuspended = true;
        int layoutPasses = 0;
        int rowCap = 0;

        // View setters' common step: the property written without undo, the key persisted.
        void writeViewValue (const juce::Identifier& property, int value, const char* settingsKey, bool persist);
        int viewValue (const juce::Identifier& property) const noexcept;
        bool isAutomationView() const noexcept;
        bool shownAutomationLaneFollowsItsOwnClock() const noexcept;
        void forgetCaption() noexcept { caption.page = -1; }
        void layoutPager (juce::Rectangle<int> row);
        void placeChildren();
        void updateAddAutomationButton();
        int patternLengthForMenu() const;
        int automationPassOf (int lane) const noexcept;
        void announcePass (int pass);
        int aspectRowCountForView();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepsPanel)
    };
}
