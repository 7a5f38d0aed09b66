#pragma once

#include "Service/MidiImport/MidiImportPlan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** Where a Standard MIDI File becomes part of the piece: an in-window dialog listing the
        file's tracks, each with the part it lands on and a live summary, the keep-take and
        root-key options, Import and Cancel. It owns its plan: nothing reaches the engine before
        Import, which lands the plan as one undo step and reports through a toast and the step's
        history lines. Message thread. */
    class MidiImportDialog : public juce::Component
    {
    public:
        /** Asks for a MIDI file with the platform's chooser, then opens it; nothing while a modal
            component is active. */
        static void launchWithChooser (juce::Component& parent, SelkorEngine& engine);

        /** Reads the file and shows the dialog over the parent; false (and a toast naming the
            file and the reader's message) when it cannot be read, false at once while a modal
            component is active. */
        static bool openFile (juce::Component& parent, SelkorEngine& engine, const juce::File& file);

        MidiImportDialog (SelkorEngine& engine, Service::MidiImport::Plan plan);
        ~MidiImportDialog() override;

        /** The header line: "Import song.mid  (120 BPM, 4/4)". */
        juce::String headerText() const;

        const Service::MidiImport::Plan& getPlan() const noexcept { return plan; }
        juce::ComboBox& targetOf (int row) { return rows[(size_t) row]->target; }
        juce::Label& detailOf (int row) { return rows[(size_t) row]->detail; }
        juce::Viewport& getList() noexcept { return list; }
        juce::Component& getListContent() noexcept { return listContent; }
        juce::ToggleButton& getKeepTakeToggle() noexcept { return keepTakeToggle; }
        juce::ToggleButton& getRootKeyToggle() noexcept { return rootKeyToggle; }
        juce::TextButton& getImportButton() noexcept { return importButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The rows the list shows at once, and the height they give the dialog. */
        static constexpr int rowHeight = 46;
        static int heightFor (int rowCount) noexcept { return rowHeight * juce::jlimit (1, 6, rowCount) + 144; }

    private:
        struct Row
        {
            juce::Label nameLabel;
            juce::ComboBox target;
            juce::Label detail;
        };

        void targetChanged (int row);
        void refreshRootKey (bool afterTargetChange);
        void runImport();

        SelkorEngine& engine;
        Service::MidiImport::Plan plan;
        std::vector<std::unique_ptr<Row>> rows;
        juce::Viewport list;
        juce::Component listContent;
        juce::ToggleButton keepTakeToggle { "Keep the current pattern as a take" };
        juce::ToggleButton rootKeyToggle { "Set the root key from the clip" };
        juce::TextButton cancelButton { "Cancel" };
        juce::TextButton importButton { "Import" };

        JUCE_DECLARE_NON_COPYABLE (MidiImportDialog)
    };
}
