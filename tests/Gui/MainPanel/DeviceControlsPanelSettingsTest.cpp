/*
 * Works the panel as a user would, through its combos, sliders, menus and headers, and checks what
 * reaches the cached engine values, the state tree and the settings file. A routing probe is
 * planted before an action and read after it, so the answer covers that action alone. In the other
 * direction, tests set a flag or the view and then call refresh() or resized() before looking at
 * the controls. Menu picks need the message loop to run before their effect can be checked. Checks
 * on the stored settings are mostly guarded, because the fixture can have no settings file.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Steps/InputChordChip.h"
#include "SelkorIdentifiers.h"
#include "Support/DarkSnapshot.h"
#include "Support/DeviceControlsFixture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    using Section = DeviceControlsPanel::Section;
    using DeviceControlsFixture = selkor::test::DeviceControlsFixture;
}

TEST_F (DeviceControlsFixture, ACollapsedDeviceSectionShowsOnlyItsHeader)
{
    auto& device = panel->deviceControls();
    panel->resized();

    // Invisibility and hit testing are checked separately: a control hidden by a collapsed section
    // must also not be what the content finds at the centre of its old bounds, or it could still
    // take clicks.
    for (auto* control : std::initializer_list<juce::Component*> { device.targetA.get(), device.targetB.get(),
                                                                   &device.distributeA, &device.distributeB })
    {
        EXPECT_FALSE (control->isVisible());
        const auto centre = control->getBounds().getCentre();
        EXPECT_NE (panel->getContent().getComponentAt (centre), control);
    }

    EXPECT_TRUE (panel->header (Section::note).isVisible());
    EXPECT_TRUE (panel->header (Section::device).isVisible());
    EXPECT_TRUE (panel->header (Section::io).isVisible());
    selkor::test::snapshotOnBackground (*panel, "melodic-defaults", juce::Colours::black);

    // Both sections start collapsed, so one click on each opens them. The loop below then expects
    // the exact opposite of the first one.
    clickHeader (Section::device);
    clickHeader (Section::io);

    for (auto* control : std::initializer_list<juce::Component*> { device.targetA.get(), device.targetB.get(),
                                                                   &device.distributeA, &device.distributeB })
    {
        EXPECT_TRUE (control->isVisible());
        EXPECT_EQ (panel->getContent().getComponentAt (control->getBounds().getCentre()), control);
    }

    // The split row's tags sit at the right end of its label area, B right-most and 4 px in.
    auto rowArea = juce::Rectangle<int> (0, 0, panel->getContent().getWidth(), 100);
    // layoutLabelledRow cuts the row off the rectangle it is given, hence the non-const rowArea.
    // Only horizontal positions are compared, so the row's place from the top does not matter. In
    // a 175 px wide row the label area ends at 90, which puts tag B from 70 to 86 and makes tag A
    // end at 70.
    const auto labelArea = DeviceControlsPanel::layoutLabelledRow (rowArea).label;
    EXPECT_EQ (device.splitTagB.getRight(), labelArea.getRight() - 4);
    EXPECT_EQ (device.splitTagB.getWidth(), 16);
    EXPECT_EQ (device.splitTagA.getRight(), device.splitTagB.getX());
    EXPECT_EQ (device.splitLabel.getRight(), device.splitTagA.getX());
    EXPECT_EQ (device.targetATag.getRight(), labelArea.getRight() - 4);
    EXPECT_EQ (device.targetALabel.getRight(), device.targetATag.getX());
    selkor::test::snapshotOnBackground (*panel, "melodic-all-open", juce::Colours::black);
}

TEST_F (DeviceControlsFixture, SliderSuffixesAndParameterNames)
{
    auto& note = panel->noteControls();
    // The suffix is a thin space (U+2009) followed by the percent sign. Building it from the code
    // point keeps the comparison independent of the source file's encoding; an ordinary space
    // would not match.
    const auto percent = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";

    // The slider pointers are borrowed from the panel's owning pointers, so the table is valid
    // only while this panel lives.
    struct Case { MacroTarget* slider; const char* name; const char* title; bool percentSuffix; };
    const Case cases[] = {
        { note.length.get(), "NOTE:LENGTH", "Note Length", true },
        { note.velocity.get(), "NOTE:VELOCITY", "Note Velocity", true },
        { note.zoom.get(), "PATTERN:ZOOM", "Phrase Zoom", true },
        { panel->deviceControls().split.get(), "DEVICE:SPLIT", "Device Split", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.slider->getName(), c.name);
        EXPECT_EQ (c.slider->getTitle(), c.title);
        EXPECT_EQ (c.slider->getTooltip(), c.title);
        // The component name and the target key must be the same string, so renaming one without
        // the other fails here.
        EXPECT_EQ (c.slider->targetKey(), c.name);
        EXPECT_EQ (c.slider->getTextValueSuffix(), c.percentSuffix ? percent : juce::String());
        EXPECT_EQ (c.slider->getSliderStyle(), juce::Slider::LinearBarVertical);
        EXPECT_TRUE (c.slider->getVelocityBasedMode());
    }

    // Accent is a plain value up to 127, not a percentage, so it carries no suffix.
    EXPECT_EQ (note.accent.getTextValueSuffix(), "");
    EXPECT_EQ (note.accent.getMaximum(), 127.0);
}

TEST_F (DeviceControlsFixture, InputChannelWritesWithoutUndoOrRoutingAndShowsOmniForStrayValues)
{
    auto& combo = panel->ioControls().inputChannel;

    struct Case { const char* item; int stored; };

    // Channels are stored under their own number, with 0 for "Omni" and -1 for "None". The combo's
    // item position is therefore not the stored value.
    for (const auto c : { Case { "None", -1 }, Case { "Omni", 0 }, Case { "16", 16 }, Case { "3", 3 } })
    {
        SCOPED_TRACE (c.item);
        plantRoutingProbe();
        // The action count is taken just before the choice. An equal count afterwards shows that
        // the choice added nothing to the current undo transaction.
        const auto steps = engine.undoManager.getNumActionsInCurrentTransaction();
        choose (combo, c.item);
        EXPECT_EQ (loadCached (values().notesInputChannel), c.stored);
        EXPECT_EQ ((int) engine.parameters.state[selkor::ids::channelInputNotes], c.stored);
        EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), steps);
        EXPECT_FALSE (routingApplied());

        // The fallback of 99 is not among the expected values, so a key that was never written
        // fails the check instead of passing by accident.
        if (settingsFile != nullptr)
        {
            EXPECT_EQ (settingsFile->getIntValue ("settings/input/notes/channel", 99), c.stored);
        }
    }

    // The strays lie on both sides of the accepted range of -1 to 16: 17 is just above it and -5
    // below it.
    for (const auto stray : { 17, -5 })
    {
        setFlag (values().notesInputChannel, stray);
        panel->refresh();
        EXPECT_EQ (combo.getText(), "Omni") << stray;
    }

    // -1 is negative too but has a meaning of its own, so a fallback that sent every negative
    // value to "Omni" would fail here.
    setFlag (values().notesInputChannel, -1);
    panel->refresh();
    EXPECT_EQ (combo.getText(), "None");
}

TEST_F (DeviceControlsFixture, ModesAndAccentWriteTheEngineTheSettingsAndApplyRouting)
{
    auto& io = panel->ioControls();

    // Unlike the input channel, the modes and the accent have to re-apply routing. The probe is
    // planted again before each change, since an earlier change would otherwise satisfy the later
    // check.
    plantRoutingProbe();
    choose (io.inputMode, "Add End");
    EXPECT_EQ (loadCached (values().inputMode), 3);
    EXPECT_TRUE (routingApplied());

    struct Case { const char* item; int mode; const char* holds; };

    for (const auto c : { Case { "w/ Input", 1, "with input" }, Case { "Independent", 0, "independent" } })
    {
        plantRoutingProbe();
        choose (io.outputMode, c.item);
        EXPECT_EQ (loadCached (values().outputMode), c.mode);
        // The property carries a spelled-out form of the choice, so the abbreviated "w/ Input" is
        // held as "with input". It has to follow each new selection.
        EXPECT_EQ (io.outputMode.getProperties()["selkorHolds"].toString(), c.holds);
        EXPECT_TRUE (routingApplied());

        if (settingsFile != nullptr)
        {
            EXPECT_EQ (settingsFile->getIntValue ("settings/output/mode", 99), c.mode);
        }
    }

    plantRoutingProbe();
    // Synchronous notification runs the slider's listeners before setValue returns, so the checks
    // below need no message loop.
    panel->noteControls().accent.setValue (64, juce::sendNotificationSync);
    EXPECT_EQ (loadCached (values().baseAccent), 64);
    EXPECT_EQ ((int) engine.parameters.state[selkor::ids::baseAccent], 64);
    EXPECT_TRUE (routingApplied());

    if (settingsFile != nullptr)
    {
        // The input mode was chosen first, so finding 3 here also shows that the later output mode
        // and accent changes did not overwrite it.
        EXPECT_EQ (settingsFile->getIntValue ("settings/input/mode", 99), 3);
        EXPECT_EQ (settingsFile->getIntValue ("settings/accent/velocity", 99), 64);
    }

    // Shown again from the engine, without notifications.
    setFlag (values().inputMode, 1);
    setFlag (values().baseAccent, 90);
    panel->refresh();
    EXPECT_EQ (io.inputMode.getText(), "Transpose");
    EXPECT_EQ (panel->noteControls().accent.getValue(), 90.0);
}

TEST_F (DeviceControlsFixture, WithoutASettingsFileTheEngineAndStateStillChange)
{
    // Closing the files is not enough by itself, because JUCE's ApplicationProperties opens them
    // again on request. Emptying the storage parameters first leaves it no application name to
    // open a file for.
    engine.settings.setStorageParameters ({});
    engine.settings.closeFiles();
    ASSERT_EQ (engine.getApplicationProperties().getUserSettings(), nullptr);
    // The panel is rebuilt so that its construction, too, runs without a settings file. The header
    // click and the choices below then each reach a point where they would normally store
    // something.
    make();

    clickHeader (Section::io);
    EXPECT_TRUE (panel->isSectionExpanded (Section::io));
    choose (panel->ioControls().inputChannel, "7");
    EXPECT_EQ ((int) engine.parameters.state[selkor::ids::channelInputNotes], 7);
    choose (panel->ioControls().outputMode, "w/ Input");
    EXPECT_EQ (loadCached (values().outputMode), 1);
    panel->noteControls().accent.setValue (12, juce::sendNotificationSync);
    EXPECT_EQ ((int) engine.parameters.state[selkor::ids::baseAccent], 12);
}

TEST_F (DeviceControlsFixture, TheDistributeMenuSetsTheModeAndReseedsTheRandomSpread)
{
    // The capture has to exist before a button is clicked, since it stands in for the user by
    // picking from or dismissing the menu that opens.
    selkor::test::MenuCapture menus;
    auto& button = panel->deviceControls().distributeB;
    EXPECT_EQ (button.getButtonText(), "Single");
    EXPECT_EQ (button.getTooltip(), "Device B (blue) Channel Distribution");

    button.onClick();
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    // The text before the > names the submenu and the text after it the entry. The pick takes
    // effect through the message loop, so the values are read only once the loop is idle.
    ASSERT_TRUE (menus.pick ("Random Any > 4 Channels"));
    selkor::test::runMessageLoopUntilIdle();
    // One pick shows up in four forms: mode 18 in the cached value and the state, "RA 4" on the
    // button and the long form in a property.
    EXPECT_EQ (loadCached (values().distributeB), 18);
    EXPECT_EQ ((int) engine.parameters.state[selkor::ids::distributeB], 18);
    EXPECT_EQ (button.getButtonText(), "RA 4");
    EXPECT_EQ (button.getProperties()["selkorLongForm"].toString(), "Random Any, 4 channels");

    if (settingsFile != nullptr)
    {
        EXPECT_EQ (settingsFile->getIntValue ("settings/device/B/distribute", 99), 18);
    }

    // The selected entry again still writes and applies.
    plantRoutingProbe();
    // The opener is fetched from the button and called at once. It leads to the same menu as a
    // click, but the trigger is contextClick instead of anchored.
    selkor::contextOpenerOf (button)();
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    ASSERT_TRUE (menus.pick ("Random Any > 4 Channels"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_TRUE (routingApplied());
    EXPECT_EQ (loadCached (values().distributeB), 18);

    // Re-seeding opens its own step and leaves the mode.
    const auto seed = loadCached (values().seedB);
    // Clearing the last action id first ensures that the id found below was set by this re-seed
    // and is not left over from the earlier picks.
    engine.undoManager.lastActionId = {};
    button.onClick();
    ASSERT_TRUE (menus.pick ("Re-seed Spread"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-reseed");
    // The transaction name is parsed for its label, which tells a re-seed of device B from one of
    // device A.
    EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).label, "B");
    EXPECT_NE (loadCached (values().seedB), seed);
    EXPECT_EQ (loadCached (values().distributeB), 18);

    // A dismissed menu and device A's own button.
    button.onClick();
    menus.dismiss();
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (loadCached (values().distributeB), 18);

    // Device A moves to 15 while B stays at 18, so a handler bound to the wrong device would fail
    // one of the two checks.
    panel->deviceControls().distributeA.onClick();
    ASSERT_TRUE (menus.pick ("Round Robin > 16 Channels"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (loadCached (values().distributeA), 15);
    EXPECT_EQ (loadCached (values().distributeB), 18);

    // A refresh shows a mode changed elsewhere.
    setFlag (values().distributeA, 45);
    panel->refresh();
    EXPECT_EQ (panel->deviceControls().distributeA.getButtonText(), "RO 16");
}

TEST_F (DeviceControlsFixture, ChordSectionAndTheInputChordChipByView)
{
    setView (0, 1);
    panel->resized();

    auto& chord = panel->chordControls();
    auto* chip = panel->inputChordChip();
    // The chip is dereferenced throughout the rest of the test, so a null pointer has to end the
    // test here.
    ASSERT_NE (chip, nullptr);
    EXPECT_TRUE (chord.length->isVisible());
    EXPECT_TRUE (chord.velocity->isVisible());
    EXPECT_EQ (chord.length->getName(), "CHORD:LENGTH");
    EXPECT_TRUE (chip->isVisible());
    // The chip block: 56 px above the bottom band, 6 gap, label 16, chip 34, inset 8 px.
    const auto blockBottom = 700 - (18 + 16);
    // With a panel height of 700 the block ends at 666 and starts at 610. The caption takes 616 to
    // 632 and the chip 632 to 666, so 6 + 16 + 34 fills the 56 px exactly. The width of 159 plus
    // two insets of 8 gives a column of 175.
    EXPECT_EQ (panel->inputChordCaption().getBounds(), juce::Rectangle<int> (8, blockBottom - 56 + 6, 159, 16));
    EXPECT_EQ (chip->getBounds(), juce::Rectangle<int> (8, blockBottom - 34, 159, 34));
    selkor::test::snapshotOnBackground (*panel, "chord-section", juce::Colours::black);

    // Collapsing the section hides its sliders and target button but neither the header, which is
    // needed to open it again, nor the chip, which does not belong to the section.
    clickHeader (Section::chord);
    EXPECT_TRUE (panel->header (Section::chord).isVisible());
    EXPECT_FALSE (chord.length->isVisible());
    EXPECT_FALSE (panel->chordTargetButton()->isVisible());
    EXPECT_TRUE (chip->isVisible());
    selkor::test::snapshotOnBackground (*panel, "chord-collapsed", juce::Colours::black);

    // The deviation flag overrides the chord view: even the header and the chip go, although the
    // view itself has not changed.
    setFlag (values().showDeviation, 1);
    panel->resized();
    EXPECT_FALSE (panel->header (Section::chord).isVisible());
    EXPECT_FALSE (chip->isVisible());
    EXPECT_FALSE (panel->inputChordCaption().isVisible());

    // The flag is cleared before the view changes, so the chip staying hidden is due to the view
    // and not to the deviation display.
    setFlag (values().showDeviation, 0);
    setView (0, 0);
    panel->resized();
    EXPECT_FALSE (chip->isVisible());
    EXPECT_FALSE (chord.velocity->isVisible());
}
