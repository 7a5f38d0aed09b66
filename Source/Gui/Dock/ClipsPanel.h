#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Service/Export/ClipPrepareJob.h"
#include "Service/Export/ClipRenderStatus.h"
#include "Style/SliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** The "Clips" side panel: takes the piece out of the program as MIDI. Prepare renders one
        clip per player in 8 ms slices from the panel's own timer (no worker thread), writes each
        as a Standard MIDI File into the panel's private temporary folder and lists them as rows
        that drag into a host one by one or all ticked at once, or are saved into a folder.
        Prepared clips belong to the state revision they were made from: an edit of the piece or
        of an option dims them until the next Prepare, so a drag always delivers what is heard.
        Options and ticks live in the shared settings file. Message thread. */
    class ClipsPanel : public juce::Component,
                       public juce::Timer
    {
    public:
        /** One prepared clip: its file is empty when writing it failed. */
        struct Row
        {
            MidiClip clip;
            juce::File file;
            bool included = true;
        };

        /** One row of the list: tick, colour, name and size; drags the clip's file. */
        class Chip : public juce::Component
        {
        public:
            Chip (ClipsPanel& owner, size_t rowIndex);

            /** Tick from the row, cursor from the active state, repaint. */
            void refresh();

            /** 1 for a ticked, active row whose file exists; 0.45 (dimmed) otherwise. */
            float drawOpacity() const;

            /** The hover help at a point: the full text of a cut-off name or summary there. */
            HoverBubbleManager::Info hoverInfoAt (juce::Point<int> point) const;

            const HitZoneMap& getHoverZones() const noexcept { return hoverZones; }
            juce::ToggleButton& getIncludeToggle() noexcept { return includeToggle; }
            size_t getIndex() const noexcept { return index; }

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void parentHierarchyChanged() override;
            void paint (juce::Graphics&) override;
            void resized() override;

        private:
            ClipsPanel& panel;
            const size_t index;
            juce::ToggleButton includeToggle;
            juce::Point<int> downPosition;
            bool dragStarted = false;
            HitZoneMap hoverZones;
        };

        /** "Drag all (n)": drags the files of every ticked row in one go. */
        class DragAllChip : public juce::Component
        {
        public:
            explicit DragAllChip (ClipsPanel& owner) : panel (owner) {}

            /** "Drag all", with " (n)" for n ticked rows that have a file. */
            juce::String text() const;

            /** 1 while active with at least one file to drag; 0.45 otherwise. */
            float drawOpacity() const;

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;

        private:
            ClipsPanel& panel;
            juce::Point<int> downPosition;
            bool dragStarted = false;
        };

        explicit ClipsPanel (SelkorEngine& engine);
        ~ClipsPanel() override;

        /** The panel's steps for the guided tour and "Explain this". */
        std::vector<TutorialOverlay::Step> tutorialSteps();

        /** The tick of a row: stored in the row and the settings; an index out of range is ignored. */
        void setIncluded (size_t rowIndex, bool included);

        /** Full paths of the files of all ticked rows whose file exists, in row order. */
        juce::StringArray includedFiles() const;

        /** "chord", "melodicB", rhythm voices by their hue, the combined rhythm clip at hue 125,
            everything else red. */
        juce::Colour clipColour (const juce::String& clipId) const;

        /** "2 bars / 32 steps / 14 notes" under the last preparation's meter. */
        juce::String clipSummary (const Row& row) const;

        /** Save all...: checks that there is something to save, then asks for a folder. */
        void saveAll();

        /** Copies the files into the folder (created when missing), replacing files of the same
            names, and reports the outcome as a toast. */
        void saveFilesInto (const juce::File& folder, const juce::StringArray& files);

        /** Hands the files to the platform's external drag, as copies, from the source component. */
        void startDrag (juce::Component& source, const juce::StringArray& filePaths);

        /** Prepare pressed: cancels a running preparation ("Cancelled."), else starts one. */
        void prepareClicked();

        /** Takes over a finished render: writes its files into a new render folder, makes the rows. */
        void finishPrepare (ClipRenderResult finished);

        /** The prepared rows are usable: prepared, not out of date and nothing preparing. */
        bool isActive() const noexcept { return prepared && ! stale && ! preparing; }
        bool isPrepared() const noexcept { return prepared; }
        bool isStale() const noexcept { return stale; }
        bool isPreparing() const noexcept { return preparing; }

        /** The row's clip can be dragged and saved: ticked, active and its file written. */
        bool isRowUsable (size_t rowIndex) const;

        const std::vector<Row>& getRows() const noexcept { return rows; }
        const ClipRenderResult& getResult() const noexcept { return result; }
        const juce::Drawable* getDragIcon() const noexcept { return dragIcon.get(); }
        SelkorEngine& getEngine() noexcept { return engine; }

        juce::File getTempFolder() const { return tempFolder; }
        const std::vector<juce::File>& getRenderFolders() const noexcept { return renderFolders; }

        juce::Slider& getBarsSlider() noexcept { return barsSlider; }
        juce::Slider& getTransposeSlider() noexcept { return transposeSlider; }
        juce::Label& getBarsValue() noexcept { return barsValue; }
        juce::Label& getTransposeValue() noexcept { return transposeValue; }
        juce::ToggleButton& getCombineMelodic() noexcept { return combineMelodic; }
        juce::ToggleButton& getCombineRhythm() noexcept { return combineRhythm; }
        juce::TextButton& getPrepareButton() noexcept { return prepareButton; }
        juce::TextButton& getImportButton() noexcept { return importButton; }
        juce::TextButton& getSaveAllButton() noexcept { return saveAllButton; }
        juce::Label& getStatus() noexcept { return status; }
        juce::Label& getEmptyMessage() noexcept { return emptyMessage; }
        juce::Viewport& getList() noexcept { return list; }
        DragAllChip& getDragAllChip() noexcept { return dragAll; }
        Chip* chipAt (size_t rowIndex) noexcept { return rowIndex < chips.size() ? chips[rowIndex].get() : nullptr; }

        /** The engine's state revision; tests give a counter of their own. */
        std::function<std::int64_t()> stateRevision;

        /** The preparation's clock in milliseconds; empty: the job's own. */
        ClipPrepareJob::Clock jobClock;

        /** The platform's external file drag; tests record the list instead. */
        std::function<void (juce::Component& source, const juce::StringArray& items)> externalDrag;

        /** Asks for the folder Save all writes into and calls back with it (an empty File when
            none was chosen); empty: the system's folder chooser. */
        std::function<void (std::function<void (const juce::File&)>)> chooseSaveFolder;

        static constexpr int idleIntervalMs = 100;
        static constexpr int preparingIntervalMs = 16;
        static constexpr double sliceBudgetMs = 8.0;
        static constexpr int rowPitch = 32;

        /** The list items a drag hands over for file paths: "file://" URIs, percent-encoded. */
        static juce::StringArray dragItemsFor (const juce::StringArray& filePaths);

        /** "natural", "1 bar", "5 bars". */
        static juce::String barsText (int bars);
        /** "0", "+3", "-1". */
        static juce::String transposeText (int semitones);

        void timerCallback() override;
        void visibilityChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void buildControls();
        void loadSettings();
        void saveSettings();
        void optionChanged();
        void barsChanged();
        void transposeChanged();
        void toggleChanged (juce::ToggleButton& toggle);
        void importClicked();

        void startPrepare();
        void cancelPrepare (const juce::String& message);
        void pieceChanged();
        void refreshState();
        void rebuildChips();
        void layoutChips();
        void layoutCombineToggles (juce::Rectangle<int>& area);
        std::int64_t currentRevision() const;
        void makeTempFolder();
        void removeTempFolders();

        SelkorEngine& engine;
        selkor::SliderLookAndFeel_V4 sliderLook;
        juce::Label barsCaption, barsValue;
        juce::Slider barsSlider;
        juce::Label transposeCaption, transposeValue;
        juce::Slider transposeSlider;
        juce::ToggleButton combineMelodic { "Combine Melodic" }, combineRhythm { "Combine Rhythm" };
        DragAllChip dragAll { *this };
        juce::Viewport list;
        juce::Component listContent;
        std::vector<std::unique_ptr<Chip>> chips;
        juce::Label emptyMessage, status;
        juce::TextButton prepareButton { "Prepare" }, importButton { "Import..." }, saveAllButton { "Save all..." };
        juce::String statusText;
        bool statusIsNotice = false;
        std::unique_ptr<juce::FileChooser> saveChooser;
        std::unique_ptr<juce::Drawable> dragIcon;
        std::vector<Row> rows;
        std::unique_ptr<ClipPrepareJob> job;
        ClipJobHandle statusHandle;
        ClipRenderResult result;
        juce::File tempRoot, tempFolder;
        std::vector<juce::File> renderFolders;
        int renderCount = 0;
        std::int64_t preparedRevision = 0;
        bool prepared = false;
        bool stale = false;
        bool preparing = false;
        bool loadingSettings = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipsPanel)
    };
}
