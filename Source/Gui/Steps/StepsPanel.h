#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Selkor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class SelkorEngine;
struct EngineSnapshot;
class LaneDefinitions;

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
    class StepGridChild;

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
            /** The left edge of step s: stepsLeft() + (s - firstStep) x stepWidth. */
            float stepLeft (int step) const noexcept { return stepsLeft() + (float) (step - firstStep) * stepWidth; }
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
        // Redraws. The panel has no timer: the editor's tick asks for a render key and repaints
        // nothing, the playhead columns or everything, as the comparison with the last key says.

        /** Everything the drawing depends on, read from the engine in one pass. Values that only
            exist while playing are -1 otherwise. The hashes are FNV-1a over 32-bit words. */
        struct RenderKey
        {
            bool playing = false;
            bool forced = false;
            std::int64_t stateRevision = 0;
            int viewMask = 0;               // 1 rhythm view + 2 chord view + 4 deviation + 8 automation
            int page = 0;                   // 0 while the geometry is not valid
            int width = 0, height = 0;
            int melodicStep = -1;
            int rhythmPosition = -1;
            int chordPosition = -1;
            int stepInPhrase = -1;
            int melodicPass = 0, rhythmPass = -1, chordPass = -1;
            std::uint32_t macroHash = 0;
            bool fill = false;
            bool variantPending = false;
            int inputKey = -99;
            std::uint32_t harmonyHash = 0;  // 0 while the chord scale is off
            std::uint32_t parameterHash = 0;
            const EngineSnapshot* snapshot = nullptr;   // compared by identity only
            std::uint32_t laneClockHash = 0;
            std::uint32_t trainingSetHash = 0;
        };

        /** Reads the key; forced is the engine's one-shot full-repaint request. */
        RenderKey computeRenderKey (bool forced);

        /** 2 full repaint, 1 only the playhead moved, 0 nothing to draw. */
        static int compareRenderKeys (const RenderKey& previous, const RenderKey& next) noexcept;

        /** Repaints the columns the playhead left and entered; false when that cannot be done
            column by column and the whole panel must repaint. */
        bool repaintPlayheadOnly (const RenderKey& key);

        /** Records the playhead the panel now shows (after a full repaint) and lets the grids
            measure their overhangs afresh. */
        void rememberPlayhead (const RenderKey& key);

        /** The editor's tick, for this panel: notes the lane panels' playing columns, compares
            the key with the last one, keeps it and repaints what changed. Returns the comparison
            (0, 1 or 2). */
        int refreshForTick (bool forced);

        /** Each lane panel's shown column becomes the one it would wash now (playingColumn; -1
            while hidden or stopped), so the protocol compares it with the one it remembered. */
        void notePlayingColumns();

        /** After an edit of one step or voice: repaint only what shows it. */
        void repaintMelodicStep (int step);
        void repaintRhythmVoice (int voice);

        /** A half-open range of step columns. */
        struct ColumnRange
        {
            int start = 0, end = 0;
            bool operator== (const ColumnRange& other) const noexcept { return start == other.start && end == other.end; }
        };

        /** The columns to repaint around the old and the new playhead step, clipped to the page
            [firstStep, firstStep + count); lead and tail widen them by a grid's overhang. Empty
            ranges are left out, so the list holds 0, 1 or 2 ranges (old first). */
        struct ColumnRanges
        {
            std::array<ColumnRange, 2> ranges {};
            int count = 0;
        };

        static ColumnRanges playheadRepaintRanges (int oldStep, int newStep, int lead, int firstStep, int count,
                                                   int tail) noexcept;

        /** The pixels of columns [a, b) in a hosted child of the given height: 2 px spare on each
            side, left floored and right ceiled. */
        static juce::Rectangle<int> columnRectangle (const Geometry& geometry, int a, int b, int height) noexcept;

        /** FNV-1a over 32-bit words, and a value's word for it: x 10000, halves to even. */
        static constexpr std::uint32_t fnvOffsetBasis = 2166136261u;
        static constexpr std::uint32_t fnvPrime = 16777619u;
        static std::uint32_t fnvAdd (std::uint32_t hash, std::int32_t word) noexcept;
        static std::int32_t hashWordOf (float value) noexcept;

        /** h = 31 h + code point, modulo 2^32. */
        static std::uint32_t textHash (const juce::String& text) noexcept;

        /** The parameter ids whose values the drawing follows: ten named ones, the six settings
            of each rhythm voice's four aspect lanes, and the seven of each lane. */
        static juce::StringArray renderParameterIds (const LaneDefinitions& lanes);

        /** The values of the render parameters that exist, looked up on the first key. */
        const std::vector<std::atomic<float>*>& renderParameterValues() const noexcept { return renderParameters; }

        /** What the panel last drew of the playhead; -1 for nothing. */
        struct DrawnPlayhead
        {
            int melodicStep = -1;
            int rhythmPosition = -1;
            int stepInPhrase = -1;
            int chordStep = -1;
            int chordBlockChanges = 0;
            int aspectColumn = -1;          // the chord or rhythm aspect rows
            int deviationColumn = -1;
            int automationColumn = -1;
            int lastEditedVoice = -1;
        };

        const DrawnPlayhead& drawnPlayhead() const noexcept { return drawn; }

        /** Called with the component and the area (its local bounds for a whole repaint) of every
            repaint this protocol asks for, the panel itself for a full one. */
        std::function<void (const juce::Component&, juce::Rectangle<int>)> onRedraw;

        /** The press time the lanes share: the millisecond counter at the last press any lane
            acted on, so a press that follows within 100 ms is taken as a bounce. pressClock
            replaces the counter (tests). */
        int lastPressMs = std::numeric_limits<int>::min();
        std::function<juce::uint32()> pressClock;
        juce::uint32 pressClockNow() const { return pressClock != nullptr ? pressClock() : juce::Time::getMillisecondCounter(); }

        /** The melodic LED rows' own press time: the millisecond counter (through pressClock) at
            their last LED or label click; only those rows stamp and test it. */
        int laneClickMs = std::numeric_limits<int>::min();

        /** Whether a press at now comes 100 ms or less after the last accepted one (unsigned
            differences, so a wrapped counter still works); never before the first. */
        bool isPressBounce (juce::uint32 now) const noexcept
        {
            return lastPressMs != std::numeric_limits<int>::min() && now - (juce::uint32) lastPressMs <= 100;
        }

        //==============================================================================
        // Tour steps, hover help and the pass summary. Fixed English texts.

        /** The tour's steps for the shown view: its grid, its aspect rows, then the pager. */
        std::vector<TutorialOverlay::Step> tourSteps();

        /** The automation view's steps: the lane chips, "Add automation", then the steps of the
            automation controls and of the range strip. */
        std::vector<TutorialOverlay::Step> automationTourSteps();

        /** The three steps of a view (0 melodic, 1 rhythm, 2 chord) aimed at these targets; the
            step of a missing target is left out. */
        static std::vector<TutorialOverlay::Step> tourStepsFor (int view, juce::Component* grid, juce::Component* aspectRows,
                                                                juce::Component* pager);

        /** The automation steps for these targets: without a chip strip the tour starts with the
            button; the controls' and the range strip's steps follow in that order. */
        static std::vector<TutorialOverlay::Step> automationTourStepsFor (juce::Component* chipStrip, juce::Component* addButton,
                                                                          std::vector<TutorialOverlay::Step> controlSteps,
                                                                          std::vector<TutorialOverlay::Step> rangeSteps);

        /** A lane that makes the pattern take several passes: its name, its cycle in passes, and
            whether it is an automation lane. */
        struct PassLane
        {
            juce::String name;
            int cycle = 1;
            bool isAutomation = false;
        };

        /** "4 passes: Accent (2) and Octave (4), and Filter (4) - an automation lane, in the
            Automation view"; "" below two passes or when no named lane cycles. */
        static juce::String passSummary (int passCount, const std::vector<PassLane>& lanes);

        /** One item alone; more joined with ", " and the last with " and ". */
        static juce::String joinWithAnd (const juce::StringArray& items);

        /** The engine's lane states, each named as the lane-name column names it. */
        std::vector<PassLane> passLanes() const;

        /** The hover bubbles of the assign button, the automation chips (at a point of the
            strip), the pager's scroll bar and the page label. */
        HoverBubbleManager::Info addAutomationHoverInfo();
        HoverBubbleManager::Info automationChipHoverInfo (juce::Point<int> point);
        HoverBubbleManager::Info pagerHoverInfo();
        HoverBubbleManager::Info pageLabelHoverInfo();

        /** Registers the four hover providers with the enclosing editor's hover help. */
        void parentHierarchyChanged() override;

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

        RenderKey previousKey;
        DrawnPlayhead drawn;
        std::vector<std::atomic<float>*> renderParameters;
        bool renderParametersFound = false;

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

        // Redraw helpers: each repaint goes through repaintArea so onRedraw sees it.
        void repaintArea (juce::Component& component, juce::Rectangle<int> area);
        void repaintWhole (juce::Component& component);
        void repaintColumns (juce::Component& child, int a, int b);
        void repaintRanges (juce::Component& child, const ColumnRanges& ranges);
        /** How a lane panel's playhead column may move and still be repainted column by column. */
        enum class ColumnMove
        {
            forwardOnly,        // a backward move asks for a full repaint
            wholeWhenChanged,   // any move repaints the panel whole
            wholeWhenBackward   // forward column by column, backward the panel whole
        };

        bool repaintLaneColumn (StepGridChild& child, int& remembered, ColumnMove move);
        bool repaintChordPlayhead (const RenderKey& key);
        bool repaintRhythmPlayhead (const RenderKey& key);
        bool repaintMelodicPlayhead (const RenderKey& key);
        bool isOnShownPage (int step) const noexcept;
        int melodicPhraseLength() const noexcept;
        int chordTimelineStep (const RenderKey& key) const noexcept;
        StepGridChild& shownAspectRows() const noexcept;
        std::uint32_t macroHash() const noexcept;
        std::uint32_t harmonyHash() const noexcept;
        std::uint32_t parameterHash();
        std::uint32_t laneClockHash() const noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepsPanel)
    };
}
