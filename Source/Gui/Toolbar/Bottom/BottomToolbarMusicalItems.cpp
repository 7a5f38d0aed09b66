/*
 * Fills, sizes and binds the drop-downs for scale, key, transposition and root key, and overlays a
 * chord row's rule on the first three. Rows come from the engine's parameter declarations; an
 * attachment then ties a box to its parameter, so filling has to come before attaching. Scale and
 * key share one popup, which adds genre presets that set both melodic parameters together.
 * refreshScaleItems compares a packed stamp of the rule state and, when it differs, writes texts,
 * colours and holds without notification, so the user's own parameters stay as they were.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "SelkorEngine.h"

#include <cmath>

namespace Gui
{
namespace
{
    /** The framework's default typeface at that height: what the item sizes are measured in. */
    juce::Font musicalItemsFont (float height)
    {
        return juce::Font (height);
    }

    // Collects the texts a user could pick, descending into submenus by recursion because the
    // iterator stays on one level. Separators, section headers and rows with id 0 are left out, so
    // they never widen a box.
    void musicalItemsAddRows (juce::StringArray& texts, const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
        {
            const auto& row = rows.getItem();

            if (row.subMenu != nullptr)
                musicalItemsAddRows (texts, *row.subMenu);
            else if (row.itemID != 0 && ! row.isSeparator && ! row.isSectionHeader)
                texts.add (row.text);
        }
    }

    /** "a strict chord row rules the scale", "... loose ...", "... auto ...". */
    juce::String scaleItemsRuleLine (int mode)
    {
        // Any mode other than 1 or 2 reads as "auto", including 0, so callers ask for this line
        // only while a rule is active.
        const auto* word = mode == 1 ? "strict" : mode == 2 ? "loose" : "auto";
        return juce::String ("a ") + word + " chord row rules the scale";
    }

    // The text colour that marks a value as coming from the chord row; removing it from a box
    // gives the user's own value its normal look back.
    const juce::Colour scaleItemsRuledColour { 0xFFA563F0 };

    /** The shared list of the scale and key boxes: the box's rows, then (melodic only) the genre
        presets, one of which is ticked when its key and scale are the current ones. */
    void scaleItemsShowPopup (SelkorEngine& engine, juce::ComboBox* box, bool isChord, selkor::menu::Trigger trigger,
                              bool keyBox)
    {
        if (box == nullptr)
            return;

        const auto rowCount = box->getNumItems();
        const auto selectedRow = box->getSelectedItemIndex();
        // The opened box supplies one half of the key and scale pair from its selected row, and
        // the other half is read from the melodic parameter. A missing parameter gives -1, which
        // matches no preset, so nothing is ticked.
        const auto otherIndex = parameterChoiceIndex (engine, keyBox ? "SCALE:MODE" : "SCALE:KEY");
        const auto presetKey = keyBox ? selectedRow : otherIndex;
        const auto presetScale = keyBox ? otherIndex : selectedRow;

        juce::PopupMenu menu;

        // Menu ids are row position plus one, not the box's item ids, because 0 is the result of a
        // menu closed without a choice. Disabled rows are carried over for the scale box, while
        // the key box offers every row.
        for (int row = 0; row < rowCount; ++row)
            selkor::menu::addRadioItem (menu, row + 1, box->getItemText (row),
                                        keyBox || box->isItemEnabled (box->getItemId (row)), row == selectedRow,
                                        juce::Colours::transparentBlack, 0, 0);

        // Presets write the melodic SCALE parameters, so a box bound to a chord parameter does not
        // offer them.
        if (! isChord)
        {
            juce::PopupMenu groups;
            // Preset ids continue straight after the rows and run on through all groups without a
            // gap; the callback depends on that to find the preset again.
            auto presetId = rowCount + 1;

            for (const auto& group : genrePresets())
            {
                juce::PopupMenu presets;
                bool groupTicked = false;

                for (const auto& preset : group.presets)
                {
                    const auto selected = preset.keyIndex == presetKey && preset.scaleIndex == presetScale;
                    selkor::menu::addRadioItem (presets, presetId++, preset.text, true, selected,
                                                juce::Colours::transparentBlack, 0, 0);
                    // The same pair can sit in several groups, so more than one group can be
                    // ticked: A Minor (2, 2) is in Pop, Dance and Flamenco.
                    groupTicked = groupTicked || selected;
                }

                selkor::menu::addSubMenu (groups, group.name, std::move (presets), 0, true, groupTicked);
            }

            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Genre Presets", std::move (groups), 0, true, false);
        }

        // The box may be deleted while the menu is open, hence the safe pointer. The engine is
        // captured by reference and has to outlive the menu.
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (box), trigger,
                            [safeBox = juce::Component::SafePointer<juce::ComboBox> (box), &engine, rowCount] (int result)
                            {
                                if (safeBox == nullptr || result <= 0)
                                    return;

                                if (result <= rowCount)
                                {
                                    // The synchronous notification makes the choice count like one
                                    // made in the box itself: the attachment writes the parameter
                                    // and onChange renews the holds before this returns.
                                    safeBox->setSelectedItemIndex (result - 1, juce::sendNotificationSync);
                                    return;
                                }

                                // Turns the id back into a preset by walking the groups in the
                                // order the menu was built. With 12 rows, result 19 gives index 6;
                                // Pop holds 6 presets, so the index drops to 0 and lands on
                                // Dance's first, A Dorian.
                                auto index = result - rowCount - 1;

                                for (const auto& group : genrePresets())
                                {
                                    if (index < (int) group.presets.size())
                                    {
                                        const auto& preset = group.presets[(size_t) index];
                                        applyGenrePreset (engine, preset.keyIndex, preset.scaleIndex);
                                        return;
                                    }

                                    index -= (int) group.presets.size();
                                }
                            });
    }
}

//==============================================================================
MusicalToolbarItem::MusicalToolbarItem (int itemId, const juce::String& label)
    : juce::ToolbarItemComponent (itemId, label, false)
{
}

// Keeps only the address of the control and takes no ownership, so the control must exist for as
// long as the item is laid out.
void MusicalToolbarItem::showControl (juce::Component& newControl)
{
    control = &newControl;
    addAndMakeVisible (newControl);
}

bool MusicalToolbarItem::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    // Returning false makes the toolbar hide the item, so these items appear in horizontal
    // toolbars only.
    if (vertical)
        return false;

    const auto sizes = ownSizes (depth);
    preferred = sizes.preferred;
    minimum = sizes.minimum;
    maximum = sizes.maximum;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    // Whatever the fitting leaves in preferred, the maximum is lifted to at least that, so the
    // toolbar never gets a range that excludes the preferred size.
    maximum = juce::jmax (maximum, preferred);
    return true;
}

// Leaves a pixel free on each side and caps the height at 22, centred. An area of 100 x 30 gives
// 98 x 22, and one of 100 x 20 gives 98 x 18; the zero floor keeps tiny areas from producing
// negative sizes.
void MusicalToolbarItem::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    if (control != nullptr)
        control->setBounds (newArea.withSizeKeepingCentre (juce::jmax (0, newArea.getWidth() - 2),
                                                      juce::jmax (0, juce::jmin (newArea.getHeight() - 2, 22))));
}

//==============================================================================
int parameterChoiceIndex (SelkorEngine& engine, const juce::String& parameterId)
{
    // The stored value is normalised to 0..1, so it is converted to the parameter's own range and
    // rounded to a choice index. -1 means there is no such parameter, and callers test for it
    // before selecting a row.
    auto* parameter = engine.parameters.getParameter (parameterId);
    return parameter != nullptr ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) : -1;
}

// The position in the returned list is the choice index. An unknown id gives an empty list, and
// indexing that yields an empty string rather than an error, which refreshScaleItems uses for its
// hold lines.
juce::StringArray parameterChoiceNames (SelkorEngine& engine, const juce::String& parameterId)
{
    for (const auto& spec : engine.declarations())
        if (spec.id == parameterId)
            return spec.choices;

    return {};
}

// Grows with the toolbar depth up to the cap: depth 40 gives 3.2, rounded to 3, while depth 60
// gives 5 and is cut to 4 under a cap of 4.
int toolbarControlInset (int depth, int cap)
{
    return juce::jmin (juce::roundToInt (depth * 0.08), cap);
}

// Rounds the widest text up, so a fraction of a pixel never clips it; without texts the result is
// just the extra.
int maxTextWidth (const juce::Font& font, const juce::StringArray& texts, int extra)
{
    float widest = 0.0f;

    for (const auto& text : texts)
        widest = juce::jmax (widest, font.getStringWidthFloat (text));

    return extra + (int) std::ceil (widest);
}

// Measures the middle as well as both ends, because a value in between can have the longer text: a
// range of 0 to 1 is sampled at 1, 0 and 0.5.
juce::StringArray sliderRangeTexts (juce::Slider& slider)
{
    const auto range = slider.getRange();
    return { slider.getTextFromValue (range.getEnd()), slider.getTextFromValue (range.getStart()),
             slider.getTextFromValue (range.getStart() + range.getLength() / 2.0) };
}

juce::StringArray comboRowTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    if (auto* rows = box.getRootMenu())
        musicalItemsAddRows (texts, *rows);

    // A box without rows is measured by the text it shows, so the list always has at least one
    // entry.
    if (texts.isEmpty())
        texts.add (box.getText());

    return texts;
}

//==============================================================================
const std::vector<GenrePresetGroup>& genrePresets()
{
    // Each preset holds its label, key index and scale index, the indexes being choice positions
    // of SCALE:KEY and SCALE:MODE. Keys count semitones downwards from B: B is 0, A is 2, G is 4
    // and C is 11. Reordering either parameter's choices would therefore make these labels wrong.
    static const std::vector<GenrePresetGroup> groups
    {
        { "Pop", { { "C Major", 11, 1 }, { "G Major", 4, 1 }, { "D Major", 9, 1 }, { "A Major", 2, 1 },
                   { "A Minor", 2, 2 }, { "E Minor", 7, 2 } } },
        { "Dance", { { "A Dorian", 2, 7 }, { "D Dorian", 9, 7 }, { "A Minor", 2, 2 }, { "G Minor", 4, 2 },
                     { "C Minor", 11, 2 } } },
        { "Trance / Acid", { { "A Harmonic Minor", 2, 3 }, { "E Harmonic Minor", 7, 3 }, { "B Harmonic Minor", 0, 3 },
                             { "A Phrygian Dominant", 2, 10 }, { "E Phrygian Dominant", 7, 10 } } },
        { "Classical", { { "C Major", 11, 1 }, { "G Major", 4, 1 }, { "D Major", 9, 1 }, { "F Major", 6, 1 },
                         { "C Minor", 11, 2 }, { "D Minor", 9, 2 }, { "C Harmonic Minor", 11, 3 } } },
        { "Irish", { { "D Major", 9, 1 }, { "G Major", 4, 1 }, { "D Mixolydian", 9, 14 }, { "G Mixolydian", 4, 14 },
                     { "A Mixolydian", 2, 14 }, { "D Dorian", 9, 7 }, { "A Dorian", 2, 7 } } },
        { "Gypsy", { { "D Hungarian Minor", 9, 20 }, { "A Hungarian Minor", 2, 20 }, { "G Hungarian Minor", 4, 20 } } },
        { "Jewish / Klezmer", { { "D Phrygian Dominant", 9, 10 }, { "A Phrygian Dominant", 2, 10 },
                                { "G Phrygian Dominant", 4, 10 }, { "D Harmonic Minor", 9, 3 },
                                { "A Harmonic Minor", 2, 3 } } },
        { "Flamenco", { { "E Phrygian Dominant", 7, 10 }, { "A Phrygian Dominant", 2, 10 },
                        { "D Phrygian Dominant", 9, 10 }, { "A Minor", 2, 2 }, { "D Minor", 9, 2 } } },
    };

    return groups;
}

void applyGenrePreset (SelkorEngine& engine, int keyIndex, int scaleIndex)
{
    // Both parameters are checked before anything is written, so a preset is applied whole or not
    // at all.
    if (engine.parameters.getParameter ("SCALE:KEY") == nullptr || engine.parameters.getParameter ("SCALE:MODE") == nullptr)
        return;

    // The action is opened once ahead of both writes, so key and scale do not each start their
    // own.
    engine.undoManager.beginAction ("melodic-genre-preset", {});
    engine.setParameterChildValue ("SCALE:KEY", (float) keyIndex);
    engine.setParameterChildValue ("SCALE:MODE", (float) scaleIndex);
}

void showScaleModePopup (SelkorEngine& engine, juce::ComboBox* box, bool isChord, selkor::menu::Trigger trigger)
{
    scaleItemsShowPopup (engine, box, isChord, trigger, false);
}

void showScaleKeyPopup (SelkorEngine& engine, juce::ComboBox* box, bool isChord, selkor::menu::Trigger trigger)
{
    scaleItemsShowPopup (engine, box, isChord, trigger, true);
}

//==============================================================================
void BottomToolbarItemFactory::ScaleComboBox::mouseDown (const juce::MouseEvent& event)
{
    // The framework's own press handling would open its list: the popup function replaces it.
    if (isEnabled() && popup != nullptr)
        popup (event.mods.isRightButtonDown() ? selkor::menu::Trigger::contextClick : selkor::menu::Trigger::anchored);
}

// Openings that do not come from a mouse press, such as the keyboard, arrive here and get the same
// custom list. Without a popup function the framework's list opens instead, whereas a press then
// does nothing.
void BottomToolbarItemFactory::ScaleComboBox::showPopup()
{
    if (popup != nullptr)
        popup (selkor::menu::Trigger::anchored);
    else
        juce::ComboBox::showPopup();
}

//==============================================================================
ParameterComboToolbarItem::ParameterComboToolbarItem (int itemId, const juce::String& label, SelkorEngine& owner)
    : MusicalToolbarItem (itemId, label), engine (owner)
{
    box.setJustificationType (juce::Justification::centred);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ParameterComboToolbarItem::~ParameterComboToolbarItem()
{
    // The attachment listens to the box and refers to it, so it goes first, whatever the order of
    // the members.
    attachment.reset();
}

void ParameterComboToolbarItem::fillRows (const juce::String& parameterId)
{
    // The attachment would write the parameter while the rows go.
    attachment.reset();
    // Cleared silently, so onChange does not run on a half-filled box. The box is left unbound
    // when this method ends; the caller has to attach it again.
    box.clear (juce::dontSendNotification);
    box.removeColour (juce::ComboBox::textColourId);

    const auto names = parameterChoiceNames (engine, parameterId);

    // Item ids are choice index plus one, since a combo box reserves 0 for "nothing selected". The
    // attachment works by row position, so rows must match the parameter's choices in number and
    // order.
    for (int index = 0; index < names.size(); ++index)
        box.addItem (names[index], index + 1);
}

void ParameterComboToolbarItem::attach (const juce::String& parameterId)
{
    // Releases the old binding before the new one is built, so the box is never tied to two
    // parameters at once. Building the attachment selects the row of the current value, which can
    // run onChange, so the rows must already be there. An unknown parameter leaves the box
    // unbound.
    attachment.reset();

    if (engine.parameters.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (engine.parameters,
                                                                                              parameterId, box);
}

int ParameterComboToolbarItem::comboMinimum (int depth, int insetCap)
{
    // The widest row at font height 16, plus 14 pixels and the inset on both sides. At depth 40
    // with a cap of 3, a widest text of 20.3 gives 21 + 14 + 6 = 41.
    return maxTextWidth (musicalItemsFont (16.0f), comboRowTexts (box), 14 + 2 * toolbarControlInset (depth, insetCap));
}

//==============================================================================
BottomToolbarItemFactory::ScaleModeToolbarComboBox::ScaleModeToolbarComboBox (int itemId, SelkorEngine& owner)
    : ParameterComboToolbarItem (itemId, "scale", owner)
{
    box.setTextWhenNothingSelected ("No Scale");
    // Reads parameterId when the list opens, not when the function is set, so the same function
    // serves the melodic and the chord parameter after a rebind.
    box.popup = [this] (selkor::menu::Trigger trigger)
    {
        showScaleModePopup (engine, &box, parameterId.startsWith ("CHORD:"), trigger);
    };
    box.onChange = [this] { selkor::setHolds (box, { box.getText() }, {}); };
    showControl (box);
    // Comes last because attaching may run onChange at once, and that is what fills the first hold
    // line.
    setParameter ("SCALE:MODE");
}

void BottomToolbarItemFactory::ScaleModeToolbarComboBox::setParameter (const juce::String& id)
{
    if (id == parameterId)
        return;

    fillRows (id);

    if (id.startsWith ("CHORD:"))
    {
        // Ids 1 and 38 are choice indexes 0 and 37. The popup asks the box which rows are enabled,
        // so both show greyed out there too. Going back to the melodic scale needs no re-enabling,
        // since fillRows builds fresh rows.
        box.setItemEnabled (1, false);
        box.setItemEnabled (38, false);
        box.setTooltip ("Scale\nthe chord sequencer's own scale: its next roll is written in it. Picking a chord "
                        "style presets it to the style's scale; the melodic scale is the melodic view's.");
    }
    else
    {
        box.setTooltip ("Scale\nSelect the scale that the already generated phrase will be played with. It will force "
                        "all notes into the selected key and scale. The effect of it can be 'seen': the arrows show "
                        "the enforced effect.");
    }

    parameterId = id;
    attach (id);
}

BottomToolbarItemFactory::ScaleModeToolbarComboBox::Sizes
BottomToolbarItemFactory::ScaleModeToolbarComboBox::ownSizes (int)
{
    // Fixed widths that ignore depth and rows, unlike the other boxes here, which measure their
    // rows; the scale can shrink to 70.
    return { 170, 70, 170 };
}

//==============================================================================
BottomToolbarItemFactory::ScaleKeyToolbarComboBox::ScaleKeyToolbarComboBox (int itemId, SelkorEngine& owner)
    : ParameterComboToolbarItem (itemId, "key", owner)
{
    box.setTextWhenNothingSelected ("No Key");
    box.popup = [this] (selkor::menu::Trigger trigger)
    {
        showScaleKeyPopup (engine, &box, parameterId.startsWith ("CHORD:"), trigger);
    };
    box.onChange = [this] { selkor::setHolds (box, { box.getText() }, {}); };
    showControl (box);
    setParameter ("SCALE:KEY");
}

void BottomToolbarItemFactory::ScaleKeyToolbarComboBox::setParameter (const juce::String& id)
{
    if (id == parameterId)
        return;

    // The key box keeps its own text colour; only the rows and the binding change.
    const auto hadColour = box.isColourSpecified (juce::ComboBox::textColourId);
    // findColour also answers with the look and feel's default, so hadColour has to be noted
    // first: otherwise the default would be fixed on the box as its own colour. Both are read
    // before fillRows removes the colour.
    const auto colour = box.findColour (juce::ComboBox::textColourId);
    fillRows (id);

    if (hadColour)
        box.setColour (juce::ComboBox::textColourId, colour);

    // The rebind below shows a key again, so the flag has to agree; if it stayed true, the next
    // setKeyless (true) would return early and leave the key showing.
    keyless = false;
    box.setTextWhenNothingSelected ("No Key");
    box.setTooltip (id.startsWith ("CHORD:")
                        ? "Key\nthe chord sequencer's own key: its next roll is written in it. The melodic key is the "
                          "melodic view's."
                        : "Key\nSelect the key that the already generated phrase will be played with. It will force all "
                          "notes into the selected key and scale. The effect of it can be 'seen': the arrows show the "
                          "enforced effect.");
    parameterId = id;
    attach (id);
}

void BottomToolbarItemFactory::ScaleKeyToolbarComboBox::setKeyless (bool shouldBeKeyless)
{
    if (shouldBeKeyless == keyless)
        return;

    keyless = shouldBeKeyless;

    if (keyless)
    {
        // Detached first, so later parameter changes cannot put a key name back into the emptied
        // box. The parameter keeps the user's key. The placeholder is emptied as well, or "No Key"
        // would appear in place of the blank.
        detach();
        box.setTextWhenNothingSelected ({});
        box.setText ({}, juce::dontSendNotification);
    }
    else
    {
        box.setTextWhenNothingSelected ("No Key");

        // Attaching again selects the parameter's present value, so a key changed while the box
        // was blank shows correctly.
        if (parameterId.isNotEmpty())
            attach (parameterId);
    }
}

BottomToolbarItemFactory::ScaleKeyToolbarComboBox::Sizes
BottomToolbarItemFactory::ScaleKeyToolbarComboBox::ownSizes (int depth)
{
    // Never narrower than its widest row, and preferred at 40 or more. The maximum equals the
    // preferred width, so spare toolbar space does not stretch the key box.
    const auto minimum = comboMinimum (depth, 3);
    const auto preferred = juce::jmax (40, minimum);
    return { preferred, minimum, preferred };
}

//==============================================================================
BottomToolbarItemFactory::TransposeToolbarComboBox::TransposeToolbarComboBox (int itemId, SelkorEngine& owner)
    : ParameterComboToolbarItem (itemId, "transpose", owner)
{
    box.setTextWhenNothingSelected ("No Transpose");
    box.popup = [this] (selkor::menu::Trigger trigger) { showHouseComboMenu (box, trigger); };
    // Set before the attach below, so the row selected there already fills the hold line.
    box.onChange = [this] { updateHolds(); };
    showControl (box);
    fillRows ("NOTE:TRANSPOSE");
    attach ("NOTE:TRANSPOSE");
}

void BottomToolbarItemFactory::TransposeToolbarComboBox::updateHolds()
{
    // An empty text clears the holds; parsing it as a number would give 0 and claim a
    // transposition of zero.
    const auto text = box.getText().trim();
    selkor::setHolds (box, text.isEmpty() ? juce::StringArray() : juce::StringArray (selkor::formatSemitones (text.getIntValue())), {});
}

BottomToolbarItemFactory::TransposeToolbarComboBox::Sizes
BottomToolbarItemFactory::TransposeToolbarComboBox::ownSizes (int depth)
{
    const auto minimum = comboMinimum (depth, 4);
    const auto preferred = juce::jmax (50, minimum);
    // Unlike the key box, this one may grow 10 pixels beyond its preferred width.
    return { preferred, minimum, preferred + 10 };
}

//==============================================================================
BottomToolbarItemFactory::RootKeyToolbarComboBox::RootKeyToolbarComboBox (int itemId, SelkorEngine& owner)
    : ParameterComboToolbarItem (itemId, "root key", owner)
{
    box.setTextWhenNothingSelected ("No Root Key");
    box.popup = [this] (selkor::menu::Trigger trigger) { showHouseComboMenu (box, trigger); };
    box.onChange = [this]
    {
        const auto text = box.getText();
        selkor::setHolds (box, text.isEmpty() ? juce::StringArray() : juce::StringArray ("root key " + text), {});
    };
    showControl (box);
    fillRows ("NOTE:ROOTKEY");
    attach ("NOTE:ROOTKEY");
}

BottomToolbarItemFactory::RootKeyToolbarComboBox::Sizes
BottomToolbarItemFactory::RootKeyToolbarComboBox::ownSizes (int depth)
{
    const auto minimum = comboMinimum (depth, 4);
    const auto preferred = juce::jmax (50, minimum);
    return { preferred, minimum, preferred + 10 };
}

//==============================================================================
void BottomToolbarItemFactory::refreshScaleItems()
{
    const auto rhythm = engine.generationTarget().view == GenerationTarget::rhythmView;
    const auto chord = engine.generationTarget().view == GenerationTarget::chordView;
    const auto melodic = ! rhythm && ! chord;
    const auto chordView = chord && ! rhythm;

    // 0 stands for no rule, whatever mode the engine reports while its chord scale is inactive; 1
    // is strict, 2 loose and 3 auto.
    const auto mode = engine.chordScaleActive() ? engine.chordScaleMode() : 0;
    const auto transposing = engine.chordTransposing();
    const auto chordShift = engine.chordRootShift();
    const auto keyIndex = parameterChoiceIndex (engine, "SCALE:KEY");
    const auto key = keyIndex >= 0 ? keyIndex + 1 : 0;

    // Packs the state into one integer: mode and key from bit 13 up, the melodic flag in bit 12,
    // transposing in bit 11, and the shift offset by 512 so that negative shifts stay in the low
    // bits. Melodic, mode 1, key 12, transposing by -3 gives 794624 + 4096 + 2560 - 3 = 801277.
    // Mode must stay below 8 or it would run into the key.
    const auto stamp = ((melodic ? 4096 : 0) | ((mode + 8 * key) << 13) | (transposing ? 2560 : 512)) + chordShift;

    if (stamp == scaleItemsStamp)
        return;

    scaleItemsStamp = stamp;

    auto enable = [] (juce::Component& itemComponent, juce::Component& control, bool enabled)
    {
        itemComponent.setEnabled (enabled);
        control.setEnabled (enabled);
    };

    if (auto* scale = itemAs<ScaleModeToolbarComboBox> (scaleId))
    {
        // In the melodic view, strict and auto lock the scale, while a loose rule leaves it open
        // to the user. The key below is locked under every rule.
        enable (*scale, scale->box, chordView || (melodic && mode != 1 && mode != 3));

        if (! chordView)
        {
            const auto scaleIndex = parameterChoiceIndex (engine, "SCALE:MODE");

            if (mode != 0)
            {
                scale->box.setColour (juce::ComboBox::textColourId, scaleItemsRuledColour);
                // "Custom" replaces the shown text without notifying, so the attachment does not
                // write it to the parameter; the user's scale is still named in the second hold
                // line.
                scale->box.setText ("Custom", juce::dontSendNotification);
                const auto scaleName = parameterChoiceNames (engine, "SCALE:MODE")[scaleIndex];
                selkor::setHolds (scale->box, { scaleItemsRuleLine (mode),
                                                scaleName.isEmpty() ? juce::String() : "your scale: " + scaleName }, {});
            }
            else
            {
                scale->box.removeColour (juce::ComboBox::textColourId);

                // Writing "Custom" dropped the selection, and the attachment would restore it only
                // at the next parameter change, so the row is selected here by its id, index plus
                // one.
                if (scaleIndex >= 0)
                    scale->box.setSelectedId (scaleIndex + 1, juce::dontSendNotification);

                selkor::setHolds (scale->box, { scale->box.getText() }, {});
            }
        }
    }

    if (auto* keyItem = itemAs<ScaleKeyToolbarComboBox> (keyId))
    {
        enable (*keyItem, keyItem->box, chordView || (melodic && mode == 0));

        if (melodic && mode != 0)
        {
            keyItem->setKeyless (true);
            const auto keyName = parameterChoiceNames (engine, "SCALE:KEY")[keyIndex];
            selkor::setHolds (keyItem->box, { scaleItemsRuleLine (mode), keyName.isEmpty() ? juce::String() : "your key: " + keyName }, {});
        }
        else
        {
            keyItem->setKeyless (false);
            selkor::setHolds (keyItem->box, {}, {});
        }
    }

    if (auto* transpose = itemAs<TransposeToolbarComboBox> (transposeId))
    {
        enable (*transpose, transpose->box, ! rhythm && ! transposing);
        const auto index = parameterChoiceIndex (engine, "NOTE:TRANSPOSE");

        if (transposing)
        {
            // Choices run downwards from +36: index 0 is +36, 36 is 0 and 72 is -36; a missing
            // parameter counts as 0. Index 31 means the user's +5, and with a chord shift of -2
            // the box shows the applied "+3".
            const auto user = 36 - (index >= 0 ? index : 36);
            const auto applied = chordShift + user;
            transpose->box.setColour (juce::ComboBox::textColourId, scaleItemsRuledColour);
            // Only positive sums need a sign added. The silent write matters: if the sum reached
            // the parameter, it would replace the user's own transposition and the chord shift
            // would be added to it again.
            transpose->box.setText (applied > 0 ? "+" + juce::String (applied) : juce::String (applied),
                                    juce::dontSendNotification);
            selkor::setHolds (transpose->box, { "applied " + selkor::formatSemitones (applied),
                                                "your " + selkor::formatSemitones (user),
                                                "chord " + selkor::formatSemitones (chordShift) }, {});
        }
        else
        {
            transpose->box.removeColour (juce::ComboBox::textColourId);

            // Puts back the user's own row after an applied sum was shown. The silent selection
            // does not run onChange, so the holds are renewed by hand.
            if (index >= 0)
                transpose->box.setSelectedId (index + 1, juce::dontSendNotification);

            transpose->updateHolds();
        }
    }
}
}
