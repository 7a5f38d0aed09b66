/*
 * Takes a MIDI file from the file chooser to an import into the engine, with a dialog in between
 * for choosing what each track becomes. The chosen file is read into a Plan, which moves into the
 * dialog and is its single working state: the controls write their changes straight into it, and
 * the import button applies it as it stands. After a target change the service previews the plan
 * again, and the row texts and the root key toggle are refilled from it. Control row i belongs to
 * plan row i, so both lists must keep the same length and order.
 */
#include "Gui/Dock/MidiImportDialog.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/InScreenModal.h"
#include "SelkorEngine.h"
#include "Service/MidiImport/MidiImportApply.h"

namespace
{
    using Service::MidiImport::Role;

    constexpr int importDialogWidth = 560;
    // Role values are cast to and from 0 to 4, so the enum has to run without gaps from 0; combo
    // box ids are one higher, because JUCE keeps id 0 for "nothing selected".
    constexpr int importRoleCount = 5;

    /** The one file chooser of every dialog: each launch replaces the last, and the holder goes
        at program exit. */
    std::unique_ptr<juce::FileChooser>& importDialogChooser()
    {
        static std::unique_ptr<juce::FileChooser> chooser;
        return chooser;
    }

    // Counts every modal component of the application, not just this dialog.
    bool importDialogModalActive()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    }

    // Empty strings are dropped first, so callers can pass "" for a line that does not apply.
    void importDialogHold (juce::Component& component, juce::StringArray lines)
    {
        lines.removeEmptyStrings();
        selkor::setHolds (component, lines, {});
    }
}

namespace Gui
{
    void MidiImportDialog::launchWithChooser (juce::Component& parent, SelkorEngine& engine)
    {
        if (importDialogModalActive())
            return;

        // launchAsync returns before the user has chosen, so the chooser must outlive this call; a
        // local one would be destroyed at once and take its window with it.
        auto& chooser = importDialogChooser();
        chooser = std::make_unique<juce::FileChooser> ("Import a MIDI file",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.mid;*.midi;*.smf", true, false, nullptr);
        // The parent can be deleted while the chooser is open; the safe pointer then turns null
        // and the result is ignored.
        juce::Component::SafePointer<juce::Component> safeParent (&parent);
        auto* enginePointer = &engine;
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeParent, enginePointer] (const juce::FileChooser& chosen)
                              {
                                  const auto file = chosen.getResult();
                                  // A cancelled chooser gives an empty File, whose path is empty.
                                  if (safeParent != nullptr && file.getFullPathName().isNotEmpty())
                                      openFile (*safeParent, *enginePointer, file);
                              });
    }

    // Returns true only when the dialog was shown. A file that cannot be read is reported by a
    // toast instead.
    bool MidiImportDialog::openFile (juce::Component& parent, SelkorEngine& engine, const juce::File& file)
    {
        // Checked again here, since another modal may have opened while the chooser was up.
        if (importDialogModalActive())
            return false;

        Service::MidiImport::Plan plan;
        juce::String error;
        if (! Service::MidiImport::readPlan (engine, file, plan, error))
        {
            engine.postToast (3, "Cannot import " + file.getFileName(), error);
            return false;
        }

        // Worked out before the next call, because arguments are evaluated in no fixed order and
        // the plan could already be moved from.
        const auto height = heightFor ((int) plan.rows.size());
        showInScreenModal (parent, std::make_unique<MidiImportDialog> (engine, std::move (plan)), importDialogWidth, height);
        return true;
    }

    MidiImportDialog::MidiImportDialog (SelkorEngine& engineToUse, Service::MidiImport::Plan planToEdit)
        : engine (engineToUse), plan (std::move (planToEdit))
    {
        list.setViewedComponent (&listContent, false);
        list.setScrollBarsShown (true, false);
        addAndMakeVisible (list);

        for (int i = 0; i < (int) plan.rows.size(); ++i)
        {
            const auto& planRow = plan.rows[(size_t) i];
            // Each row is held by pointer so that its controls keep their address while the vector
            // grows; listContent refers to them as children.
            auto row = std::make_unique<Row>();

            row->nameLabel.setText (planRow.name, juce::dontSendNotification);
            row->nameLabel.setFont (juce::Font (14.0f));
            row->nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
            row->nameLabel.setTooltip (planRow.name.isNotEmpty() ? planRow.name : juce::String ("Track"));
            importDialogHold (row->nameLabel, { juce::String (planRow.noteCount) + " notes",
                                                planRow.looksLikeDrums ? "drum track" : "",
                                                planRow.mostlyChords ? "mostly chords" : "" });

            for (int role = 0; role < importRoleCount; ++role)
                row->target.addItem (Service::MidiImport::roleName ((Role) role), role + 1);
            const auto roleValue = (int) planRow.role;
            // Role value 3 selects id 4; a value outside 0 to 4 falls back to id 2, the second
            // entry.
            row->target.setSelectedId (roleValue >= 0 && roleValue < importRoleCount ? roleValue + 1 : 2, juce::dontSendNotification);
            row->target.setTooltip (juce::String ("Target")
                                    + (planRow.mostlyChords ? "\nMostly chords: Chord keeps them whole, a melodic target keeps the lowest note of each"
                                                            : ""));
            importDialogHold (row->target, { "suggested: " + Service::MidiImport::roleName (planRow.suggestedRole) });
            row->target.onChange = [this, i] { targetChanged (i); };

            row->detail.setFont (juce::Font (12.0f));
            row->detail.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF).withAlpha (0.7f));
            row->detail.setText (planRow.summary, juce::dontSendNotification);

            listContent.addAndMakeVisible (row->nameLabel);
            listContent.addAndMakeVisible (row->target);
            listContent.addAndMakeVisible (row->detail);
            rows.push_back (std::move (row));
        }

        keepTakeToggle.setToggleState (plan.keepTake, juce::dontSendNotification);
        keepTakeToggle.setTooltip ("Keep take\nThe pattern that is playing now goes to the first free pattern slot before the import replaces it");
        keepTakeToggle.onClick = [this] { plan.keepTake = keepTakeToggle.getToggleState(); };
        // Without a free slot the take has nowhere to go. Setting the toggle without notification
        // does not run onClick, so the plan is cleared by hand.
        if (engine.firstFreeVariant() < 0)
        {
            keepTakeToggle.setEnabled (false);
            keepTakeToggle.setToggleState (false, juce::dontSendNotification);
            importDialogHold (keepTakeToggle, { "no free pattern slot: the current pattern cannot be kept as a take (undo stays the way back)" });
            plan.keepTake = false;
        }
        addAndMakeVisible (keepTakeToggle);

        rootKeyToggle.setToggleState (plan.setRootKey, juce::dontSendNotification);
        rootKeyToggle.setTooltip ("Set root key\nThe pitch class most of the imported notes sit on becomes the melodic root key; the scale is left as it is");
        rootKeyToggle.onClick = [this] { plan.setRootKey = rootKeyToggle.getToggleState(); };
        rootKeyToggle.onStateChange = [this] { importDialogHold (rootKeyToggle, { rootKeyToggle.getToggleState() ? "on" : "off" }); };
        refreshRootKey (false);
        addAndMakeVisible (rootKeyToggle);

        cancelButton.onClick = [this] { dismissEnclosingModal (this); };
        importButton.onClick = [this] { runImport(); };
        addAndMakeVisible (cancelButton);
        addAndMakeVisible (importButton);

        // Comes last because it triggers resized(), which lays out the rows built above.
        setSize (importDialogWidth, heightFor ((int) plan.rows.size()));
    }

    MidiImportDialog::~MidiImportDialog()
    {
        // Detaches the content while viewport and content both still exist; the viewport does not
        // own it.
        list.setViewedComponent (nullptr, false);
    }

    // A tempo of 0 is left out: 119.6 BPM in 3/4 reads "(120 BPM, 3/4)", without a tempo "(3/4)".
    juce::String MidiImportDialog::headerText() const
    {
        const auto tempo = plan.read.bpm > 0.0 ? juce::String (juce::roundToInt (plan.read.bpm)) + " BPM, " : juce::String();
        return "Import " + plan.file.getFileName() + "  (" + tempo + juce::String (plan.read.timeSigNumerator) + "/"
             + juce::String (plan.read.timeSigDenominator) + ")";
    }

    void MidiImportDialog::targetChanged (int rowIndex)
    {
        if (rowIndex < 0 || rowIndex >= (int) rows.size())
            return;
        const auto id = rows[(size_t) rowIndex]->target.getSelectedId();
        // Id 0, no selection, becomes Skip.
        plan.rows[(size_t) rowIndex].role = id >= 1 && id <= importRoleCount ? (Role) (id - 1) : Role::Skip;

        Service::MidiImport::preview (engine, plan);
        // All rows are refilled, not just the changed one, since the preview covers the whole
        // plan.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->detail.setText (plan.rows[i].summary, juce::dontSendNotification);
        refreshRootKey (true);
    }

    // Without a root key name the toggle is disabled. Only after a target change is it also
    // switched off in the plan, and it then stays off when a name comes back, until the user ticks
    // it.
    void MidiImportDialog::refreshRootKey (bool afterTargetChange)
    {
        if (plan.rootKeyName.isNotEmpty())
        {
            rootKeyToggle.setEnabled (true);
            rootKeyToggle.setButtonText ("Set the root key from the clip (looks like " + plan.rootKeyName + ")");
            return;
        }
        rootKeyToggle.setEnabled (false);
        rootKeyToggle.setButtonText ("Set the root key from the clip (no melodic track)");
        if (afterTargetChange)
        {
            rootKeyToggle.setToggleState (false, juce::dontSendNotification);
            plan.setRootKey = false;
        }
    }

    void MidiImportDialog::runImport()
    {
        const auto result = Service::MidiImport::apply (engine, plan);
        const auto fileName = plan.file.getFileName();
        if (result.ok)
        {
            // Must follow apply, so that the lines are attached to the transaction current after
            // the import.
            annotateCurrentTransaction (engine.undoManager, result.lines);
            const auto message = result.lines.size() > 1 ? juce::String (result.lines.size()) + " tracks reported, see History"
                                                         : result.lines[0];
            engine.postToast (1, "Imported " + fileName, message);
        }
        else
        {
            engine.postToast (2, "Nothing imported", result.lines[0]);
        }
        dismissEnclosingModal (this);
    }

    void MidiImportDialog::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xFF000000));
        g.setColour (juce::Colour (0xFFFFFFFF));
        g.setFont (juce::Font (16.0f));
        g.drawText (headerText(), juce::Rectangle<int> (12, 12, getWidth() - 24, 22), juce::Justification::centredLeft, true);
    }

    void MidiImportDialog::resized()
    {
        auto area = getLocalBounds().reduced (12);
        const auto take = [&area] (int height) { return area.removeFromTop (std::min (height, area.getHeight())); };

        // The header drawn in paint() ends at y 34; this strip reaches y 40, leaving 6 pixels
        // above the list.
        take (28);
        const auto count = (int) rows.size();
        // Shows one to six rows; from the seventh on the list scrolls.
        list.setBounds (take (rowHeight * juce::jlimit (1, 6, count)));
        // Leaves 12 pixels for the scroll bar. At width 560 the list is 536 wide, so seven rows
        // get 524: the target takes 130 at x 394, the name 386 after a gap of 8.
        const auto contentWidth = list.getWidth() - (count >= 7 ? 12 : 0);
        listContent.setSize (std::max (0, contentWidth), rowHeight * count);
        for (int i = 0; i < count; ++i)
        {
            auto& row = *rows[(size_t) i];
            const auto y = rowHeight * i;
            const auto targetWidth = std::min (130, contentWidth);
            row.target.setBounds (contentWidth - targetWidth, y, targetWidth, 24);
            const auto gap = std::min (8, std::max (0, contentWidth - targetWidth));
            row.nameLabel.setBounds (0, y, std::max (0, contentWidth - targetWidth - gap), 24);
            row.detail.setBounds (0, y + 24, contentWidth, 18);
        }

        take (10);
        keepTakeToggle.setBounds (take (24));
        rootKeyToggle.setBounds (take (24));
        take (10);
        auto buttons = take (24);
        // Placed from the right edge inwards: import, a gap of 8, then cancel. The minimums keep
        // widths from going negative in a narrow dialog.
        importButton.setBounds (buttons.removeFromRight (std::min (100, buttons.getWidth())));
        buttons.removeFromRight (std::min (8, buttons.getWidth()));
        cancelButton.setBounds (buttons.removeFromRight (std::min (100, buttons.getWidth())));
    }
}
