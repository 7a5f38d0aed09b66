/*
 * Exercises a macro's drag handle in its two roles: assigning a target to its macro, and driving
 * the wire the editor draws during a drag. An assignment is followed from the handle into the
 * macro's record, the undo history, the settings and the panel's label, while a press and drag are
 * read back from the editor's wire overlay. Handles are indexed from 0 but macros and their
 * records count from 1, so handle 2 belongs to macro 3. The last test asks the editor for a wire's
 * colour directly, without a drag.
 */
#include "Gui/MainPanel/MacroDrag.h"

#include "Engine/Undo/TransactionName.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Support/CachedBinding.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;

namespace
{
    class MacroDragFixture : public OpenEditorFixture
    {
    protected:
        // Searches the state on each call, so once a record has been removed this returns an
        // invalid tree. A test that takes a record out has to hold the node itself to put it back.
        juce::ValueTree record (int n) { return state().getChildWithProperty ("id", "MACRO:" + juce::String (n)); }
        Service::SettingsFile& settings() { return *engine().getApplicationProperties().getUserSettings(); }
        int undoSteps() { return engine().undoManager.getUndoDescriptions().size(); }
        // JUCE lists undo descriptions newest first, so index 0 is the latest transaction.
        TransactionName lastStep() { return parseTransactionName (engine().undoManager.getUndoDescriptions()[0]); }
    };
}

TEST_F (MacroDragFixture, AssigningATargetIsOneUndoStepAndReachesTheSettingsAndThePanel)
{
    auto& handle = editor->getMacroPanel().getHandle (2);
    ASSERT_EQ (handle.getMacroNumber(), 3) << "the editor attaches its handles";
    EXPECT_EQ ((int) handle.getProperties()["selkorContextRoute"], 1);
    // The old values are written without an undo manager and the history is then cleared, so the
    // single step counted below can only come from assignTarget.
    record (3).setProperty ("target", "MUTE:THRESHOLD", nullptr);
    record (3).setProperty ("label", "Mute Threshold", nullptr);
    engine().undoManager.clearUndoHistory();

    handle.assignTarget ("NOTE:LENGTH", "Note Length");
    EXPECT_EQ (record (3)["target"].toString(), "NOTE:LENGTH");
    EXPECT_EQ (record (3)["label"].toString(), "Note Length");
    ASSERT_EQ (undoSteps(), 1);
    EXPECT_EQ (lastStep().actionId, "macro-assign-target");
    EXPECT_EQ (lastStep().label, "Macro 3 -> Note Length");
    EXPECT_EQ (settings().getValue ("macro:3/target"), "NOTE:LENGTH");
    EXPECT_EQ (settings().getValue ("macro:3/label"), "Note Length");
    EXPECT_TRUE (editor->getMacroPanel().getLabel (2).getText().isNotEmpty()) << "the panel re-read its macros";
    EXPECT_NE (editor->getMacroPanel().getLabel (2).getText(), "Mute Threshold");
    saveSnapshot (editor->getMacroPanel(), "assigned");

    // One undo brings back both target and label, which shows that the two writes share a
    // transaction.
    engine().undoManager.undo();
    EXPECT_EQ (record (3)["target"].toString(), "MUTE:THRESHOLD");
    EXPECT_EQ (record (3)["label"].toString(), "Mute Threshold");
    EXPECT_EQ (settings().getValue ("macro:3/target"), "NOTE:LENGTH") << "the settings keep the new values";

    // Empty strings clear the assignment through the same path, and the step's label keeps its
    // arrow with nothing after it.
    handle.assignTarget ({}, {});
    EXPECT_EQ (record (3)["target"].toString(), "");
    EXPECT_EQ (lastStep().label, "Macro 3 -> ");
}

TEST_F (MacroDragFixture, NothingIsWrittenWithoutAnEngineOrARecord)
{
    settings().setValue ("macro:4/target", "untouched");
    engine().undoManager.clearUndoHistory();

    MacroDrag unattached;
    unattached.assignTarget ("NOTE:LENGTH", "Note Length");

    MacroDrag orphan;
    orphan.attach (editor.get(), 4, &engine());
    // The local copies keep the node and its parent reachable while the record is out of the tree.
    // It returns at the end of the parent's children, which record() does not mind because it
    // searches by id.
    auto node = record (4);
    auto parent = node.getParent();
    parent.removeChild (node, nullptr);
    orphan.assignTarget ("NOTE:LENGTH", "Note Length");
    parent.appendChild (node, nullptr);

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (settings().getValue ("macro:4/target"), "untouched");
}

TEST_F (MacroDragFixture, APressStartsTheWireAndTheDragShowsAnAmberIcon)
{
    editor->setSize (1400, 900);
    auto& handle = editor->getMacroPanel().getHandle (0);
    handle.setBounds (10, 40, 30, 20);
    handle.setColour (juce::Colour (0xFF808080));

    const juce::Point<float> press { 5.0f, 6.0f };
    handle.mouseDown (mouse::eventAt (handle, press));
    const auto& wire = editor->macroWire();
    EXPECT_TRUE (wire.active);
    EXPECT_EQ (wire.start, editor->getLocalPoint (&handle, press));
    // The offset runs from the press to the handle's centre: 30 x 20 has its centre at (15, 10),
    // so a press at (5, 6) gives (10, 4).
    EXPECT_EQ (wire.startOffset, juce::Point<float> (15.0f - 5.0f, 10.0f - 6.0f));
    EXPECT_EQ (wire.end, wire.start);
    EXPECT_EQ (wire.endAlpha, 0.4f);
    EXPECT_EQ (wire.colour, juce::Colour (0xFF808080)) << "the wire takes the handle's colour";

    // The pointer moved by (300.4, 119.6), which must round to (300, 120); cutting off the
    // fraction would give 119.
    handle.mouseDrag (mouse::eventAt (handle, { 305.4f, 125.6f }, juce::ModifierKeys::leftButtonModifier, 1, press, true));
    EXPECT_EQ (wire.end, wire.start + juce::Point<float> (300.0f, 120.0f)) << "whole pixels from the press";
    saveSnapshot (*editor, "wire");

    editor->dragOperationEnded ({ "macro", &handle, {} });
    EXPECT_FALSE (wire.active);

    const auto image = MacroDrag::dragImage();
    writePng (image, artefactFileFor ("drag image"));
    EXPECT_EQ (image.getWidth(), 40);
    EXPECT_EQ (image.getHeight(), 40);
    EXPECT_GT (countPixelsNear (image, image.getBounds(), juce::Colour (0xFFFFB000), 8), 20);
    EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colour (0xFF808080), 8), 0) << "amber whatever the handle's colour";

    // Without the editor as container a press does nothing.
    MacroDrag loose;
    loose.attach (nullptr, 1, &engine());
    loose.setBounds (0, 0, 30, 20);
    loose.mouseDown (mouse::eventAt (loose, press));
    EXPECT_FALSE (editor->macroWire().active);
}

TEST_F (MacroDragFixture, TheWireTakesTheColourOfTheLaneItsTargetNames)
{
    auto& panel = editor->getMacroPanel();
    panel.laneColour = [] (int lane) { return lane == 13 ? juce::Colour (0xFF2060A0) : juce::Colour (0xFF40C040); };
    std::vector<juce::ValueTree> scratch;
    // Type 0 with destination -1 leaves lane 13 not set up, the lane that AUTOMAT3 refers to.
    auto& lane13 = *engine().getAutomationLane (13);
    bindCachedValue (scratch, lane13.numbers[(size_t) AutomationLaneRecord::typeNumber], 0);
    bindCachedValue (scratch, lane13.numbers[(size_t) AutomationLaneRecord::destinationNumber], -1);

    SelkorEditor::MacroDragOverlay wire;
    wire.colour = juce::Colour (0xFF808080);
    struct Case { const char* target; juce::Colour colour; };
    // Targets without a lane keep the wire's own colour and lane targets take the lane's, whatever
    // their case. A baseline target is brightened by 0.4, even for AUTOMAT3, whose lane gives no
    // colour yet.
    const Case unsetCases[] {
        { "", juce::Colour (0xFF808080) },
        { "NOTE:LENGTH", juce::Colour (0xFF808080) },
        { "OCTAVE:THRESHOLD", juce::Colour (0xFF40C040) },
        { "octave:baseline", juce::Colour (0xFF40C040).brighter (0.4f) },
        { "AUTOMAT3:BASELINE", juce::Colour (0xFF808080).brighter (0.4f) },
    };

    for (const auto& c : unsetCases)
    {
        SCOPED_TRACE (c.target);
        wire.targetId = c.target;
        EXPECT_EQ (SelkorEditor::macroWireColour (wire, engine(), panel), c.colour);
    }

    // With a type and a destination the lane counts as set up, so the same target now starts from
    // the lane's blue instead of the wire's grey.
    bindCachedValue (scratch, lane13.numbers[(size_t) AutomationLaneRecord::typeNumber], 1);
    bindCachedValue (scratch, lane13.numbers[(size_t) AutomationLaneRecord::destinationNumber], 7);
    wire.targetId = "AUTOMAT3:BASELINE";
    EXPECT_EQ (SelkorEditor::macroWireColour (wire, engine(), panel), juce::Colour (0xFF2060A0).brighter (0.4f));
}
