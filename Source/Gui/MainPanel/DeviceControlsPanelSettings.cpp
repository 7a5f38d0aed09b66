/*
 * Builds, fills and lays out the note, device and input/output rows of the panel, and prepares the
 * chord controls, which start hidden. Sliders made by makeParameterSlider follow engine parameters
 * through attachments, while the accent slider, the combo boxes and the distribute menus write
 * through storeRoutingValue to a cached engine value and the user settings. The refresh methods
 * carry cached values back to the controls without setting off the change handlers. The build
 * methods must run before the layout and visibility methods, because those dereference the
 * controls that the build methods allocate.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/MainPanel/DistributeMode.h"
#include "Gui/Steps/InputChordChip.h"
#include "Gui/Controls/SliderSetUp.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Style/SliderLookAndFeel.h"

namespace
{
    // U+2009 is a thin space, so the percent sign stands slightly apart from the number.
    const juce::String deviceSettingsPercent = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";
    const juce::Colour deviceTagColourA { 0xffff4444 };
    const juce::Colour deviceTagColourB { 0xff4488ff };
    constexpr int deviceTagWidth = 16;
    // Item ids in the input channel box are 1 for Omni, 2 to 17 for channels 1 to 16, and this one
    // for None. It must stay one above the id of channel 16, because inputChannelChanged uses it
    // as the upper limit of valid ids.
    constexpr int deviceInputChannelNone = 18;

    // Id 2 is the "w/ Input" item. Any other id, including the 0 of an empty selection, is
    // described as independent.
    void deviceSetOutputHolds (juce::ComboBox& combo)
    {
        selkor::setHolds (combo, { combo.getSelectedId() == 2 ? "with input" : "independent" }, {});
    }

    /** Places the row's tags at the right end of its label area, the last tag right-most and
        4 px from the end, and narrows the label by what they took. */
    void deviceLayoutTags (juce::Rectangle<int>& label, std::initializer_list<juce::Label*> tags)
    {
        // With a label area from x 0 to 100 and two tags, free ends at 96, the last tag takes 80
        // to 96, the first 64 to 80, and the label then ends at 64. The jmin calls let the gap and
        // the tags shrink to nothing in a narrow row instead of running past its left edge.
        auto free = label.withTrimmedRight (juce::jmin (4, label.getWidth()));

        // The list is walked backwards because space is cut from the right, which leaves the tags
        // on screen in the order they were written.
        for (auto it = std::rbegin (tags); it != std::rend (tags); ++it)
            (*it)->setBounds (free.removeFromRight (juce::jmin (deviceTagWidth, free.getWidth())));

        label.setRight (juce::jmax (label.getX(), free.getRight()));
    }
}

//==============================================================================
void DeviceControlsPanel::setUpRowLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    // The name can differ from the text: both target rows read "target", and only the names
    // "target A" and "target B" tell the components apart.
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    // The text runs up to the control's gap: its whole box is room before it is shortened.
    label.setBorderSize (juce::BorderSize<int> (1));
    label.getProperties().set ("abbreviate", true);
    addAndMakeVisible (label);
}

// Shared by the parameter sliders and the accent slider, which has no parameter attachment. The
// interval of 1 in setRange keeps values whole, so accentVelocityChanged can cast to int without
// losing anything.
void DeviceControlsPanel::setUpBarSlider (juce::Slider& slider, double minimum, double maximum, const juce::String& suffix)
{
    selkor::setUpSliderWithOneTextBox (slider, [this, &slider]
    {
        slider.setLookAndFeel (&sliderLook);
        slider.setSliderStyle (juce::Slider::LinearBarVertical);
    });
    slider.setVelocityBasedMode (true);
    // The false argument keeps modifier keys from switching a drag between velocity and absolute
    // mode.
    slider.setVelocityModeParameters (0.4, 1, 0.09, false, (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    slider.setRange (minimum, maximum, 1.0);
    slider.setTextValueSuffix (suffix);
}

// The caller owns the returned slider, while its attachment goes into the attachments list and
// keeps a reference to the slider. An attachment must therefore be destroyed before its slider,
// and replacing a slider means removing the old attachment first.
std::unique_ptr<MacroTarget> DeviceControlsPanel::makeParameterSlider (const juce::String& group, const juce::String& setting,
                                                                       const juce::String& parameterId, double minimum,
                                                                       double maximum, const juce::String& suffix,
                                                                       const juce::String& title)
{
    auto slider = std::make_unique<MacroTarget> (engine, group, setting);
    setUpBarSlider (*slider, minimum, maximum, suffix);
    slider->setTooltip (title);
    slider->setTitle (title);
    slider->setName (parameterId);

    // A parameter id the engine doesn't know leaves a visible slider that is bound to nothing, as
    // an attachment needs an existing parameter.
    if (engine.parameters.getParameter (parameterId) != nullptr)
        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (engine.parameters, parameterId, *slider));

    addAndMakeVisible (*slider);
    return slider;
}

// The letter has only the 16 px that deviceLayoutTags grants it, so the border is removed and
// horizontal squeezing is turned off.
void DeviceControlsPanel::setUpDeviceTag (juce::Label& tag, bool deviceB)
{
    tag.setText (deviceB ? "B" : "A", juce::dontSendNotification);
    tag.setColour (juce::Label::textColourId, deviceB ? deviceTagColourB : deviceTagColourA);
    tag.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    tag.setBorderSize (juce::BorderSize<int> (0));
    tag.setJustificationType (juce::Justification::centred);
    tag.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (tag);
}

void DeviceControlsPanel::buildNoteControls()
{
    setUpRowLabel (note.lengthLabel, "note length", "note length");
    setUpRowLabel (note.velocityLabel, "note velocity", "note velocity");
    setUpRowLabel (note.zoomLabel, "phrase zoom", "phrase zoom");
    setUpRowLabel (note.accentLabel, "accent velocity", "accent velocity");

    // These three sliders get their values from their parameter attachments and need no change
    // handler here.
    note.length = makeParameterSlider ("note", "length", "NOTE:LENGTH", 0, 100, deviceSettingsPercent, "Note Length");
    note.velocity = makeParameterSlider ("note", "velocity", "NOTE:VELOCITY", 0, 100, deviceSettingsPercent, "Note Velocity");
    note.zoom = makeParameterSlider ("pattern", "zoom", "PATTERN:ZOOM", 0, 100, deviceSettingsPercent, "Phrase Zoom");

    // Accent velocity is a stored routing setting, not an attached parameter, so it gets its own
    // handler. Its starting value is loaded by refreshIoControls, together with the combo boxes.
    note.accent.setName ("accent velocity");
    setUpBarSlider (note.accent, 0, 127, {});
    note.accent.setTitle ("Accent Velocity");
    note.accent.setTooltip ("Accent Velocity");
    note.accent.onValueChange = [this] { accentVelocityChanged(); };
    addAndMakeVisible (note.accent);
}

// Builds the rows for both devices. The distribute buttons get no text here, since
// refreshDistributeButtons derives it from the cached modes.
void DeviceControlsPanel::buildDeviceControls()
{
    setUpRowLabel (device.splitLabel, "device split", "split note");
    setUpRowLabel (device.targetALabel, "target A", "target");
    setUpRowLabel (device.distributeALabel, "distribute A", "distribute");
    setUpRowLabel (device.targetBLabel, "target B", "target");
    setUpRowLabel (device.distributeBLabel, "distribute B", "distribute");

    setUpDeviceTag (device.splitTagA, false);
    setUpDeviceTag (device.splitTagB, true);
    setUpDeviceTag (device.targetATag, false);
    setUpDeviceTag (device.distributeATag, false);
    setUpDeviceTag (device.targetBTag, true);
    setUpDeviceTag (device.distributeBTag, true);

    device.split = makeParameterSlider ("device", "split", "DEVICE:SPLIT", 0, 127, {}, "Device Split");

    device.targetA = std::make_unique<TargetButton> (engine, TargetButton::Role::deviceA, -1);
    device.targetA->setTitle ("Device A routing target");
    addAndMakeVisible (*device.targetA);
    device.targetB = std::make_unique<TargetButton> (engine, TargetButton::Role::deviceB, -1);
    device.targetB->setTitle ("Device B routing target");
    addAndMakeVisible (*device.targetB);

    for (auto deviceIndex : { 0, 1 })
    {
        // The reference is bound to a member of the panel, so the lambdas below can capture it by
        // reference and still use it after this loop pass has ended.
        auto& button = deviceIndex == 0 ? device.distributeA : device.distributeB;
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.setTooltip (deviceIndex == 0 ? "Device A (red) Channel Distribution" : "Device B (blue) Channel Distribution");
        button.onClick = [this, &button, deviceIndex] { showDistributeMenu (button, deviceIndex, selkor::menu::Trigger::anchored); };
        // The context opener may outlive the panel, so it checks the SafePointer before touching
        // the button, which is a member of the panel. The onClick lambda is held by the button
        // itself and can use a plain this.
        selkor::setContextOpener (button, [safe = juce::Component::SafePointer<DeviceControlsPanel> (this), &button, deviceIndex]
        {
            if (safe != nullptr)
                safe->showDistributeMenu (button, deviceIndex, selkor::menu::Trigger::contextClick);
        });
        addAndMakeVisible (button);
    }
}

void DeviceControlsPanel::buildChordControls()
{
    setUpRowLabel (chord.targetLabel, "chord target", "target");
    setUpRowLabel (chord.lengthLabel, "chord length", "length");
    setUpRowLabel (chord.velocityLabel, "chord velocity", "velocity");

    chord.length = makeParameterSlider ("chord", "length", "CHORD:LENGTH", 0, 100, deviceSettingsPercent, "Chord Length");
    // Has to come after makeParameterSlider, which sets the tooltip to the short title. The title
    // itself stays "Chord Length".
    chord.length->setTooltip ("Chord length\nhow long every chord holds at playback: low releases early, mid connects, high melts one chord into the next.");
    chord.velocity = makeParameterSlider ("chord", "velocity", "CHORD:VELOCITY", 0, 100, deviceSettingsPercent, "Chord Velocity");
    chord.velocity->setTooltip ("Chord velocity\nhow loud the chord sequencer plays, on its own: the notes' velocity is the melodic line's.");

    // setUpRowLabel and makeParameterSlider make whatever they add visible, so the chord rows are
    // hidden again here. The sliders must exist by now, as the list takes their raw pointers.
    for (auto* child : std::initializer_list<juce::Component*> { &chord.targetLabel, &chord.lengthLabel, &chord.velocityLabel,
                                                                 chord.length.get(), chord.velocity.get() })
        child->setVisible (false);

    inputChordLabel.setJustificationType (juce::Justification::centredLeft);
    inputChordLabel.getProperties().set ("abbreviate", true);
    inputChord = std::make_unique<Gui::InputChordChip> (engine);
    // addChildComponent adds the chip without showing it, unlike addAndMakeVisible.
    addChildComponent (*inputChord);
}

void DeviceControlsPanel::buildIoControls()
{
    for (auto* label : { &io.inputChannelLabel, &io.inputModeLabel, &io.outputModeLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }

    // Holds a reference to a member combo box and pointers to string literals, so the table can be
    // dropped once the loop has run.
    struct ComboSetUp
    {
        juce::ComboBox& combo;
        const char* title;
        const char* tooltip;
    };

    const ComboSetUp combos[] = {
        { io.inputChannel, "Incoming MIDI note channel", "Incoming MIDI Note Channel\nOmni listens on all of them" },
        { io.inputMode, "Incoming MIDI note mode", "Incoming MIDI note mode" },
        { io.outputMode, "Outgoing MIDI mode", "Outgoing MIDI Mode" },
    };

    for (const auto& setUp : combos)
    {
        setUp.combo.setJustificationType (juce::Justification::centred);
        setUp.combo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setUp.combo.setTitle (setUp.title);
        setUp.combo.setTooltip (setUp.tooltip);
        addAndMakeVisible (setUp.combo);
    }

    // Ids start at 1 because a ComboBox uses 0 for "nothing selected". Channel 10 therefore gets
    // id 11, and inputChannelChanged and refreshIoControls both rely on this offset.
    io.inputChannel.addItem ("Omni", 1);
    for (int channel = 1; channel <= 16; ++channel)
        io.inputChannel.addItem (juce::String (channel), channel + 1);
    io.inputChannel.addItem ("None", deviceInputChannelNone);

    // Numbering starts at 1, so the stored mode is the id minus 1: "Transpose" has id 2 and is
    // stored as mode 1. Reordering the items would change the meaning of modes already stored.
    io.inputMode.addItemList ({ "Ignore", "Transpose", "Add Start", "Add End" }, 1);
    io.outputMode.addItemList ({ "Independent", "w/ Input" }, 1);

    io.inputChannel.onChange = [this] { inputChannelChanged(); };
    io.inputMode.onChange = [this] { inputModeChanged(); };
    io.outputMode.onChange = [this] { outputModeChanged(); };

    // Needs the items added above, because a ComboBox can only select an id it contains.
    refreshIoControls();
    // refreshIoControls selects without notification, so outputModeChanged doesn't run and the
    // description has to be set directly once.
    deviceSetOutputHolds (io.outputMode);
}

//==============================================================================
void DeviceControlsPanel::storeRoutingValue (CachedInt& field, const char* settingsKey, int value, bool applyRouting)
{
    // The cached value and the settings file are written before the routing is applied, so
    // applyRoutingSettings runs with the new value in place. If there is no user settings file,
    // the value still reaches the cached field and the routing.
    field.setValue (value, nullptr);

    if (auto* file = engine.getApplicationProperties().getUserSettings())
        file->setValue (settingsKey, value);

    if (applyRouting)
        engine.applyRoutingSettings (engine.parameters.state, true, false);
}

void DeviceControlsPanel::inputChannelChanged()
{
    const auto id = io.inputChannel.getSelectedId();

    // Id 0 means that nothing is selected. Without this check it would fall through to id - 1,
    // which is -1, and be stored as None.
    if (id < 1 || id > deviceInputChannelNone)
        return;

    // The incoming channel is not a routing setting the state is rebuilt from: no apply.
    const auto channel = id == deviceInputChannelNone ? -1 : (id == 1 ? 0 : id - 1);
    // The stored channel is 0 for Omni, 1 to 16 for a single channel and -1 for None: id 1 gives
    // 0, id 11 gives 10 and id 18 gives -1.
    storeRoutingValue (engine.cachedValues().notesInputChannel, "settings/input/notes/channel", channel, false);
}

void DeviceControlsPanel::inputModeChanged()
{
    // An empty selection has id 0 and so gives mode -1, which is not stored.
    if (const auto mode = io.inputMode.getSelectedId() - 1; mode >= 0)
        storeRoutingValue (engine.cachedValues().inputMode, "settings/input/mode", mode, true);
}

void DeviceControlsPanel::outputModeChanged()
{
    // Comes before the check below so that the description follows the box even when there is no
    // valid mode to store.
    deviceSetOutputHolds (io.outputMode);

    if (const auto mode = io.outputMode.getSelectedId() - 1; mode >= 0)
        storeRoutingValue (engine.cachedValues().outputMode, "settings/output/mode", mode, true);
}

// Runs on each value change the slider reports, so one drag can store the setting and apply the
// routing many times.
void DeviceControlsPanel::accentVelocityChanged()
{
    storeRoutingValue (engine.cachedValues().baseAccent, "settings/accent/velocity", (int) note.accent.getValue(), true);
}

// The reverse of the change handlers: it turns stored values into item ids. Nothing is notified,
// otherwise loading a value would store it again and reapply the routing.
void DeviceControlsPanel::refreshIoControls()
{
    const auto& values = engine.cachedValues();
    io.inputMode.setSelectedId (loadCached (values.inputMode) + 1, juce::dontSendNotification);
    io.outputMode.setSelectedId (loadCached (values.outputMode) + 1, juce::dontSendNotification);

    const auto channel = loadCached (values.notesInputChannel);
    // Maps -1 to None and 1 to 16 to ids 2 to 17. The rest, meaning 0 and out-of-range values such
    // as 40, shows as Omni, while the stored value stays as it is.
    const auto channelId = channel == -1 ? deviceInputChannelNone : (channel >= 1 && channel <= 16 ? channel + 1 : 1);
    io.inputChannel.setSelectedId (channelId, juce::dontSendNotification);
    note.accent.setValue (loadCached (values.baseAccent), juce::dontSendNotification);
}

//==============================================================================
void DeviceControlsPanel::refreshDistributeButtons()
{
    const auto& values = engine.cachedValues();

    for (auto deviceIndex : { 0, 1 })
    {
        auto& button = deviceIndex == 0 ? device.distributeA : device.distributeB;
        const auto mode = loadCached (deviceIndex == 0 ? values.distributeA : values.distributeB);
        // The button shows the short text, for example "RR 4" for mode 3, and the long form "Round
        // Robin, 4 channels" is handed over separately.
        button.setButtonText (DistributeMode::shortLabel (mode));
        selkor::setLongForm (button, DistributeMode::longForm (mode));
    }
}

// Opens the same menu for a plain click and a context click; only the trigger differs. The choice
// is handled in a callback, which can run after this method has returned.
void DeviceControlsPanel::showDistributeMenu (juce::TextButton& button, int deviceIndex, selkor::menu::Trigger trigger)
{
    const auto deviceB = deviceIndex == 1;
    const auto current = loadCached (deviceB ? engine.cachedValues().distributeB : engine.cachedValues().distributeA);
    auto menu = DistributeMode::buildMenu (current);
    const auto options = juce::PopupMenu::Options().withTargetComponent (&button);

    // The panel and the button are captured as SafePointers because either may be gone when the
    // choice arrives. The deviceB flag is copied, as the local variable won't exist by then.
    selkor::menu::show (menu, options, trigger,
                        [safe = juce::Component::SafePointer<DeviceControlsPanel> (this),
                         safeButton = juce::Component::SafePointer<juce::TextButton> (&button), deviceB] (int chosen)
    {
        if (safe == nullptr)
            return;

        auto& engine = safe->engine;

        // Must be tested before the id is turned into a mode: the re-seed id is 200, for which
        // modeForItemId returns -1, and the choice would be dropped. Re-seeding leaves the stored
        // mode unchanged.
        if (chosen == DistributeMode::reseedItemId)
        {
            engine.reseedMelodicDistribution (deviceB);
            return;
        }

        const auto mode = DistributeMode::modeForItemId (chosen);

        // Ids outside 1 to 46, such as 0, give -1 and change nothing.
        if (mode < 0)
            return;

        // Updates the button at once instead of waiting for refreshDistributeButtons. The mode is
        // stored below even if the button no longer exists.
        if (safeButton != nullptr)
        {
            safeButton->setButtonText (DistributeMode::shortLabel (mode));
            selkor::setLongForm (*safeButton, DistributeMode::longForm (mode));
        }

        safe->storeRoutingValue (deviceB ? engine.cachedValues().distributeB : engine.cachedValues().distributeA,
                                 deviceB ? "settings/device/B/distribute" : "settings/device/A/distribute", mode, true);
        // Called after storing, so the engine already has the new mode when it updates the mask.
        engine.updateUsedChannelMask (-1);
    });
}

//==============================================================================
void DeviceControlsPanel::setNoteControlsVisible (bool visible)
{
    // The sliders are reached through raw pointers without a null check, so buildNoteControls must
    // have run. A control added to the note section belongs in this list too, or it stays visible
    // when the section is collapsed.
    for (auto* child : std::initializer_list<juce::Component*> { &note.lengthLabel, &note.velocityLabel, &note.zoomLabel,
                                                                 &note.accentLabel, note.length.get(), note.velocity.get(),
                                                                 note.zoom.get(), &note.accent })
        child->setVisible (visible);
}

void DeviceControlsPanel::setDeviceControlsVisible (bool visible)
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &device.splitLabel, &device.targetALabel, &device.distributeALabel, &device.targetBLabel, &device.distributeBLabel,
             &device.splitTagA, &device.splitTagB, &device.targetATag, &device.distributeATag, &device.targetBTag,
             &device.distributeBTag, device.split.get(), device.targetA.get(), device.targetB.get(), &device.distributeA,
             &device.distributeB })
        child->setVisible (visible);
}

void DeviceControlsPanel::setIoControlsVisible (bool visible)
{
    for (auto* child : std::initializer_list<juce::Component*> { &io.inputChannelLabel, &io.inputModeLabel, &io.outputModeLabel,
                                                                 &io.inputChannel, &io.inputMode, &io.outputMode })
        child->setVisible (visible);
}

// The area is passed by reference and used up from the top, so what remains on return is the space
// below these two sections. The order of the calls is the order on screen.
void DeviceControlsPanel::layoutNoteAndDeviceSections (juce::Rectangle<int>& area)
{
    area.removeFromTop (juce::jmin (4, area.getHeight()));
    placeHeader (Section::note, area);

    const auto noteExpanded = isSectionExpanded (Section::note);
    // Set in both states, so collapsing the section hides its controls instead of leaving them at
    // their old positions.
    setNoteControlsVisible (noteExpanded);

    if (noteExpanded)
    {
        const std::pair<juce::Label*, juce::Component*> rows[] = {
            { &note.lengthLabel, note.length.get() }, { &note.velocityLabel, note.velocity.get() },
            { &note.zoomLabel, note.zoom.get() }, { &note.accentLabel, &note.accent } };

        for (const auto& [label, control] : rows)
        {
            const auto row = layoutLabelledRow (area);
            label->setBounds (row.label);
            control->setBounds (row.control);
        }
    }

    placeHeader (Section::device, area);
    const auto deviceExpanded = isSectionExpanded (Section::device);
    setDeviceControlsVisible (deviceExpanded);

    // A collapsed section keeps only its header, and its hidden controls keep their previous
    // bounds.
    if (! deviceExpanded)
        return;

    // The tags member only refers to an array that lives as long as the rows table below. Copying
    // a DeviceRow to somewhere that outlives the table would leave it dangling.
    struct DeviceRow
    {
        juce::Label& label;
        juce::Component* control;
        std::initializer_list<juce::Label*> tags;
    };

    const DeviceRow rows[] = {
        { device.splitLabel, device.split.get(), { &device.splitTagA, &device.splitTagB } },
        { device.targetALabel, device.targetA.get(), { &device.targetATag } },
        { device.distributeALabel, &device.distributeA, { &device.distributeATag } },
        { device.targetBLabel, device.targetB.get(), { &device.targetBTag } },
        { device.distributeBLabel, &device.distributeB, { &device.distributeBTag } },
    };

    for (const auto& deviceRow : rows)
    {
        auto row = layoutLabelledRow (area);
        // Has to run before the label gets its bounds, because it narrows row.label. Given enough
        // room, the split row loses 36 px for two tags and the gap, and the other rows lose 20.
        deviceLayoutTags (row.label, deviceRow.tags);
        deviceRow.label.setBounds (row.label);
        deviceRow.control->setBounds (row.control);
    }
}

void DeviceControlsPanel::layoutIoSection (juce::Rectangle<int>& area)
{
    const auto r = rowUnitFor (content.getWidth());
    const auto ioExpanded = isSectionExpanded (Section::io);
    // The expanded height is a 20 px header, a 4 px gap and three row units, so a unit of 20 gives
    // 84. It is cut to the height that is left, and the whole block is taken from area at once.
    auto section = area.removeFromTop (juce::jmin (area.getHeight(), ioExpanded ? 3 * r + 24 : 20));

    auto& header = *headers[(size_t) Section::io];
    header.setBounds (section.removeFromTop (juce::jmin (20, section.getHeight())));
    header.setExpanded (ioExpanded);
    header.setVisible (true);
    setIoControlsVisible (ioExpanded);

    if (! ioExpanded)
        return;

    section.removeFromTop (juce::jmin (4, section.getHeight()));
    const std::pair<juce::Label*, juce::ComboBox*> rows[] = { { &io.inputChannelLabel, &io.inputChannel },
                                                              { &io.inputModeLabel, &io.inputMode },
                                                              { &io.outputModeLabel, &io.outputMode } };

    for (const auto& [label, combo] : rows)
    {
        // Rows are cut from section, not area, so they stay inside the block reserved above.
        const auto row = layoutLabelledRow (section);
        label->setBounds (row.label);
        combo->setBounds (row.control);
    }
}
