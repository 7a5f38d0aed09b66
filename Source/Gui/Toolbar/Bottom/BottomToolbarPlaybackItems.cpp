/*
 * Builds three bottom-row controls (step speed, swing amount, pattern slot) and the hold lines
 * that spell out their values. The speed box and swing slider start on the melodic parameters and
 * are moved to another sequencer by setSequencer or setRhythm, which swap the attachment and then
 * the title and tooltip. The pattern box has no attachment: refresh copies the engine's "variants"
 * node into it, and a choice goes back as a request to switch. Changes the program makes itself
 * must not come back as choices, so the order of binding, selecting and listening matters.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "Engine/Core/Labels.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Selkor.h"
#include "SelkorEngine.h"

namespace Gui
{
namespace
{
    struct PlaybackItemsSequencer
    {
        const char* parameterId;
        const char* title;
        const char* tooltip;
    };

    // Indexed by the sequencer number that setSequencer takes, so the order melodic, rhythm, chord
    // must stay.
    const PlaybackItemsSequencer playbackItemsSpeeds[]
    {
        { "SPEED", "Melodic speed", "Melodic Speed" },
        { "RHYTHM:SPEED", "Rhythm speed", "Rhythm Speed" },
        { "CHORD:SPEED", "Chord speed", "Chord Speed" },
    };

    // Starts with a space because "Melodic" or "Rhythm" is put directly in front of it.
    const juce::String playbackItemsSwingTooltip { " swing\n50% straight, 66.7% triplet, below 50% pushes ahead. "
                                                   "Context menu for the swing grid." };

    /** The thin space before the unit: the number and its "%" stay one word. */
    const juce::String playbackItemsSwingSuffix = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";

    // Eight banks of 16 slots; the row building and refresh both count on a multiple of 16.
    constexpr int playbackItemsSlots = 128;
}

// Splits at the first slash and accepts plain digits on both sides. "1/16" gives a = 1, b = 16 and
// the name "sixteenth"; "1/16T" fails the digit test and comes back as it was.
juce::String describeSpeedChoice (const juce::String& text)
{
    if (! text.containsChar ('/'))
        return text;

    const auto before = text.upToFirstOccurrenceOf ("/", false, false).trim();
    const auto after = text.fromFirstOccurrenceOf ("/", false, false).trim();

    // The empty tests are needed as well, since containsOnly is true for an empty string; "/4"
    // would otherwise pass as digits.
    if (! before.containsOnly ("0123456789") || ! after.containsOnly ("0123456789") || before.isEmpty() || after.isEmpty())
        return text;

    const auto a = before.getIntValue();
    const auto b = after.getIntValue();

    // Digits alone still allow a zero, as in "0/4".
    if (a <= 0 || b <= 0)
        return text;

    if (a == 1)
    {
        static const std::pair<int, const char*> names[] { { 1, "whole" }, { 2, "half" }, { 4, "quarter" }, { 8, "eighth" },
                                                           { 16, "sixteenth" }, { 32, "thirty-second" },
                                                           { 64, "sixty-fourth" } };

        for (const auto& [denominator, name] : names)
            if (denominator == b)
                return text + ": one step per " + name + " note";

        // A denominator without a name keeps its number: "1/12" becomes "1/12: one step per 1/12
        // note".
        return text + ": one step per 1/" + juce::String (b) + " note";
    }

    // "1/1" never gets here, having been named a whole note above, so the plural fits.
    if (b == 1)
        return text + ": one step per " + juce::String (a) + " whole notes";

    return text;
}

void updateSwingHolds (juce::Slider& slider, SelkorEngine& engine, bool rhythm)
{
    // The melodic binding is also what the slider holds in the chord view, where the amount would
    // mislead.
    if (! rhythm && engine.generationTarget().view == GenerationTarget::chordView)
    {
        selkor::setHolds (slider, { "no chord swing" }, {});
        return;
    }

    // The slider moves in steps of 0.1, so a tolerance of half a step absorbs floating-point
    // noise: 50.0000001 reads "50%", while 66.7 is 0.3 away from 67 and keeps its decimal.
    const auto value = slider.getValue();
    const auto whole = std::abs (value - std::round (value)) < 0.05;
    const auto valueText = (whole ? juce::String (juce::roundToInt (value)) : juce::String (value, 1)) + "%";
    const auto grid = parameterChoiceIndex (engine, rhythm ? "RHYTHM:SWING:GRID" : "SWING:GRID");

    if (grid < 0)
        selkor::setHolds (slider, { valueText }, {});
    else
        selkor::setHolds (slider, { valueText, grid == 1 ? "grid 1/16" : "grid 1/8" }, {});
}

//==============================================================================
BottomToolbarItemFactory::SpeedToolbarComboBox::SpeedToolbarComboBox (int itemId, SelkorEngine& owner)
    : ParameterComboToolbarItem (itemId, "speed", owner)
{
    box.setTextWhenNothingSelected ("No Speed");
    box.popup = [this] (selkor::menu::Trigger trigger) { showHouseComboMenu (box, trigger); };
    box.onChange = [this] { selkor::setHolds (box, { describeSpeedChoice (box.getText()) }, {}); };
    showControl (box);
    // Rows come before the attachment, which turns the parameter's value into a row index using
    // the number of rows.
    fillRows ("SPEED");
    box.setTooltip ("Melodic Speed");
    attach ("SPEED");

    // The hold line shows the value from the start; the posted change writes nothing, the box
    // already showing the parameter's value.
    box.onChange();
}

void BottomToolbarItemFactory::SpeedToolbarComboBox::setSequencer (int newSequencer)
{
    if (newSequencer == sequencer)
        return;

    // Clamped because it indexes the three-entry table: 5 would bind the chord speed.
    sequencer = juce::jlimit (0, 2, newSequencer);
    const auto& binding = playbackItemsSpeeds[sequencer];
    fillRows (binding.parameterId);
    attach (binding.parameterId);
    box.setTitle (binding.title);
    box.setTooltip (binding.tooltip);
}

BottomToolbarItemFactory::SpeedToolbarComboBox::Sizes
BottomToolbarItemFactory::SpeedToolbarComboBox::ownSizes (int depth)
{
    const auto minimum = comboMinimum (depth, 4);
    // At least 50 wide when there is room: a minimum of 40 gives 50, 40, 50, and a minimum of 62
    // gives 62 for all three.
    const auto preferred = juce::jmax (50, minimum);
    return { preferred, minimum, preferred };
}

//==============================================================================
void BottomToolbarItemFactory::SwingToolbarSlider::RightClickSlider::mouseDown (const juce::MouseEvent& event)
{
    // Returns before the base class sees the press, so a right click cannot start a drag or change
    // the value.
    if (event.mods.isRightButtonDown())
    {
        if (rightClick != nullptr)
            rightClick();

        return;
    }

    juce::Slider::mouseDown (event);
}

BottomToolbarItemFactory::SwingToolbarSlider::SwingToolbarSlider (int itemId, SelkorEngine& owner)
    : MusicalToolbarItem (itemId, "swing"), engine (owner)
{
    // The editor's context routing leaves this slider to its own right-click menu.
    slider.getProperties().set ("selkorContextRoute", 0);
    slider.setRange (25.0, 75.0, 0.1);
    slider.setNumDecimalPlacesToDisplay (1);
    slider.setTextValueSuffix (playbackItemsSwingSuffix);
    slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    slider.setTooltip ("Melodic" + playbackItemsSwingTooltip);
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxIsEditable (false);
    slider.setVelocityBasedMode (true);
    slider.setVelocityModeParameters (0.4, 1, 0.09, false);
    slider.setLookAndFeel (&sliderLook);

    slider.rightClick = [this] { showSwingGridMenu(); };
    // Attached before onValueChange is set, so the parameter's first value does not run that
    // callback; the explicit updateSwingHolds call below fills the hold lines.
    attachAmount ("SWING");
    slider.onValueChange = [this] { updateSwingHolds (slider, engine, rhythm); };
    updateSwingHolds (slider, engine, rhythm);
    showControl (slider);
}

BottomToolbarItemFactory::SwingToolbarSlider::~SwingToolbarSlider()
{
    // The attachment lets go of the slider first, then the slider drops its pointer to sliderLook,
    // while all three still exist.
    attachment.reset();
    slider.setLookAndFeel (nullptr);
}

// Catches presses on the item outside the slider, such as the margin around it, so a right click
// there opens the same menu.
void BottomToolbarItemFactory::SwingToolbarSlider::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        showSwingGridMenu();
    else
        juce::ToolbarItemComponent::mouseDown (event);
}

void BottomToolbarItemFactory::SwingToolbarSlider::setRhythm (bool shouldBeRhythm)
{
    if (shouldBeRhythm == rhythm)
        return;

    // Set before attaching: the new attachment pushes its parameter's value into the slider at
    // once, and onValueChange reads this flag to choose the hold lines.
    rhythm = shouldBeRhythm;
    attachAmount (rhythm ? "RHYTHM:SWING" : "SWING");

    slider.setTitle (rhythm ? "Rhythm swing" : "Melodic swing");
    slider.setTooltip ((rhythm ? "Rhythm" : "Melodic") + playbackItemsSwingTooltip);
    // Needed even after the attachment's update, because two parameters with equal values cause no
    // value change and the grid may still differ.
    updateSwingHolds (slider, engine, rhythm);
}

void BottomToolbarItemFactory::SwingToolbarSlider::attachAmount (const juce::String& parameterId)
{
    // The old attachment must go before the new one is built. With both alive, the new parameter's
    // value would move the slider and the old attachment would write it into the parameter being
    // left.
    attachment.reset();

    if (engine.parameters.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (engine.parameters,
                                                                                            parameterId, slider);

    // The attachment puts in the parameter's own two-decimal text and double-click value.
    slider.textFromValueFunction = [] (double value) { return juce::String (value, 1); };
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue(); };
    // A double click, or a click with alt held, returns to 50, straight time.
    slider.setDoubleClickReturnValue (true, 50.0, juce::ModifierKeys::altModifier);
    // Replacing the text function does not redraw the text already shown.
    slider.updateText();
}

void BottomToolbarItemFactory::SwingToolbarSlider::showSwingGridMenu()
{
    // Captured by value below, so the answer writes to the grid the menu was opened for.
    const juce::String gridId = rhythm ? "RHYTHM:SWING:GRID" : "SWING:GRID";
    const auto grid = parameterChoiceIndex (engine, gridId);

    if (grid < 0)
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader (rhythm ? "Rhythm Swing Grid" : "Melodic Swing Grid");
    // Row ids are not choice indices: row 1 stands for choice 1 and row 2 for choice 0, because a
    // result of 0 means the menu was dismissed.
    selkor::menu::addRadioItem (menu, 1, "1/16 - swings the off-beat 16ths (Elektron, OXI, MPC)", true, grid == 1,
                                juce::Colours::transparentBlack, 0, 0);
    selkor::menu::addRadioItem (menu, 2, "1/8 - shuffle, swings only the \"&\" of each beat", true, grid == 0,
                                juce::Colours::transparentBlack, 0, 0);
    Gui::addTutorialItem (menu, slider, slider.localPointToGlobal (slider.getLocalBounds().getCentre()));

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&slider), selkor::menu::Trigger::contextClick,
                        [item = juce::WeakReference<SwingToolbarSlider> (this), gridId] (int result)
                        {
                            // The answer arrives later, when the toolbar may already have deleted
                            // this item; the weak reference is then null.
                            auto* live = item.get();

                            if (live == nullptr || result <= 0)
                                return;

                            // Opens the undo step before the write, so the grid change is a step
                            // of its own.
                            live->engine.undoManager.beginAction (live->rhythm ? "rhythm-swing-grid" : "melodic-swing-grid",
                                                                  result == 1 ? "1/16" : "1/8");
                            live->engine.setParameterChildValue (gridId, result == 1 ? 1.0f : 0.0f);
                            // A new grid leaves the slider's value alone, so onValueChange does
                            // not run and the lines are updated here.
                            updateSwingHolds (live->slider, live->engine, live->rhythm);
                        });
}

BottomToolbarItemFactory::SwingToolbarSlider::Sizes
BottomToolbarItemFactory::SwingToolbarSlider::ownSizes (int depth)
{
    // Measures the range's texts, not the current value, so the width stays put during a drag. At
    // depth 50 the inset is 4 and the extra 12 + 8 = 20; at depth 100 the inset of 8 is capped to
    // 6, giving 24.
    const auto minimum = maxTextWidth (juce::Font (15.4f), sliderRangeTexts (slider),
                                       12 + 2 * toolbarControlInset (depth, 6));
    const auto preferred = juce::jmax (70, minimum);
    return { preferred, minimum, preferred };
}

//==============================================================================
BottomToolbarItemFactory::VariantToolbarComboBox::VariantToolbarComboBox (int itemId, SelkorEngine& owner)
    : MusicalToolbarItem (itemId, "pattern"), engine (owner)
{
    box.setJustificationType (juce::Justification::centred);
    box.setTextWhenNothingSelected ("No Pattern");
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The rows are read again as the menu opens: a slot filled or emptied since the last refresh
    // (a copy, an undo) shows as it is, so a row that looks enabled is one that acts.
    box.popup = [this] (selkor::menu::Trigger trigger)
    {
        refresh();
        showHouseComboMenu (box, trigger);
    };
    showControl (box);

    auto* root = box.getRootMenu();

    for (int bank = 0; bank < playbackItemsSlots / 16; ++bank)
    {
        juce::PopupMenu slots;

        // Ids are slot + 1 because a combo box uses id 0 for "nothing selected". Bank B covers
        // slots 16 to 31, ids 17 to 32.
        for (int slot = bank * 16; slot < bank * 16 + 16; ++slot)
            slots.addItem (slot + 1, selkor::patternSlotName (slot));

        root->addSubMenu ("Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + bank)), slots, true);
    }

    // Runs after the rows exist, since enabling and selecting look them up by id.
    refresh();
    // Only now: the first selection is the program's, not a choice.
    box.addListener (this);
}

BottomToolbarItemFactory::VariantToolbarComboBox::~VariantToolbarComboBox()
{
    box.removeListener (this);
}

// Without a "variants" node, all rows are disabled, nothing is selected and the hold lines are
// empty.
void BottomToolbarItemFactory::VariantToolbarComboBox::refresh()
{
    namespace ids = selkor::ids;
    const auto variants = engine.parameters.state.getChildWithName (ids::variants);

    for (int slot = 0; slot < playbackItemsSlots; ++slot)
    {
        const auto stored = variants.isValid() ? variants.getChildWithName (selkor::variantKey (slot)) : juce::ValueTree();
        // A slot node without children counts as empty.
        box.setItemEnabled (slot + 1, stored.isValid() && stored.getNumChildren() > 0);
    }

    auto current = -1;

    if (variants.isValid())
        current = selkor::parsePatternSlotName (variants.getProperty (ids::current, "A01").toString());

    // With no current slot, -1 + 1 is 0, the id of an empty selection, so one comparison covers
    // both cases. The selection is set silently so that comboBoxChanged does not take it for a
    // choice.
    if (box.getSelectedId() != current + 1)
    {
        if (current < 0)
            box.setSelectedId (0, juce::dontSendNotification);
        else
            box.setSelectedId (current + 1, juce::dontSendNotification);
    }

    juce::StringArray lines;

    if (current >= 0)
    {
        const auto bank = current / 16;
        // Slot 18 gives bank 18 / 16 = 1, "B", and pattern 18 % 16 + 1 = 3: "bank B, pattern 3".
        lines.add ("bank " + (bank <= 7 ? juce::String::charToString ((juce::juce_wchar) ('A' + bank)) : juce::String())
                   + ", pattern " + juce::String (current % 16 + 1));
    }

    const auto future = variants.isValid() ? variants[ids::future].toString() : juce::String();

    if (future.isNotEmpty())
        lines.add ("queued: " + future);

    selkor::setHolds (box, lines, {});
}

void BottomToolbarItemFactory::VariantToolbarComboBox::comboBoxChanged (juce::ComboBox*)
{
    // The program's own refreshes and switches are never a choice.
    if (engine.quietDepth() > 0)
        return;

    const auto chosen = box.getSelectedId();

    if (chosen <= 0)
        return;

    const auto variants = engine.parameters.state.getChildWithName (selkor::ids::variants);
    const auto current = variants.isValid() ? variants.getProperty (selkor::ids::current, "A01").toString()
                                            : juce::String ("A01");

    // Choosing the slot already playing queues nothing. The box shows the chosen row at once, but
    // the state decides: the next refresh selects whatever slot it holds as current.
    if (chosen != selkor::parsePatternSlotName (current) + 1)
        engine.queueVariantSwitch (selkor::patternSlotName (chosen - 1));
}

BottomToolbarItemFactory::VariantToolbarComboBox::Sizes
BottomToolbarItemFactory::VariantToolbarComboBox::ownSizes (int depth)
{
    // Measures all slot names, so switching patterns never changes the width.
    const auto minimum = maxTextWidth (juce::Font (16.0f), selkor::allPatternSlotNames(),
                                       14 + 2 * toolbarControlInset (depth, 4));
    const auto preferred = juce::jmax (50, minimum);
    // Unlike the speed and swing items, this one may stretch 10 pixels past its preferred width.
    return { preferred, minimum, preferred + 10 };
}
}
