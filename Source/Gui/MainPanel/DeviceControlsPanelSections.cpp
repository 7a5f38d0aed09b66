/*
 * Builds, refreshes and lays out the rhythm, voice and chord sections, and draws the swatch that
 * shows a voice's colour. Edits run from a control's callback to a small handler that writes to
 * the engine for the current voice. refreshRhythmControls brings engine values back, and does so
 * without notifications so that a refresh is not taken for an edit. Controls and labels of the
 * rhythm and voice sections start hidden, and the layout shows them when their section is
 * expanded. The swatch polls the engine on a timer of its own and needs no call from the panel.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Steps/VoiceColourPicker.h"
#include "SelkorEngine.h"
#include "Style/SliderLookAndFeel.h"

namespace
{
    // A thin space between number and percent sign, written as a code point so the file's encoding
    // doesn't matter.
    const juce::String rhythmSettingsThinSpace = juce::String::charToString ((juce::juce_wchar) 0x2009);
    // Pixels of drag for the full range, whatever that range is: a 0 to 127 slider moves about one
    // step every 3.5 pixels.
    constexpr int rhythmSettingsDragSensitivity = 450;
    constexpr int rhythmVelocityBlock = 72;

    // Cuts a strip off the top and shrinks the area by it. The amount is held to what is left:
    // asking for 16 of a 10-pixel area takes 10 and leaves it empty, so a panel that is too short
    // never yields negative heights.
    juce::Rectangle<int> sectionCutTop (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
    }

    using SectionRow = std::pair<juce::Label*, juce::Component*>;

    /** Shows or hides each row's label and control; shown rows are laid out one under the other.
        Rows without a control are left alone. */
    void sectionLayOutRows (juce::Rectangle<int>& area, std::initializer_list<SectionRow> rows, bool shown)
    {
        for (auto [label, control] : rows)
        {
            if (control == nullptr)
                continue;

            label->setVisible (shown);
            control->setVisible (shown);

            // Hidden rows take no height, so whatever follows a collapsed section moves up.
            if (shown)
            {
                const auto row = DeviceControlsPanel::layoutLabelledRow (area);
                label->setBounds (row.label);
                control->setBounds (row.control);
            }
        }
    }
}

//==============================================================================
const juce::StringArray& DeviceControlsPanel::voiceInstrumentCodes()
{
    // Combo ids are positions in this list plus one: "BD" is 1 and "POLY" is 19. noInstrumentId
    // has to stay outside 1 to 19, or choosing None would look like a code.
    static const juce::StringArray codes { "BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY",
                                           "CB", "CL", "MA", "LC", "MC", "HC", "EK", "MONO", "POLY" };
    return codes;
}

int DeviceControlsPanel::currentVoice() const
{
    return loadCached (engine.cachedValues().currentRhythmVoice);
}

// Common set-up for the rhythm and voice sliders. Dragging is relative, so a press alone does not
// jump the value, and the slider is added hidden until the layout shows its row.
void DeviceControlsPanel::setUpSettingsSlider (juce::Slider& slider, double minimum, double maximum, const juce::String& suffix,
                                               const juce::String& title, const juce::String& tooltip)
{
    setUpBarSlider (slider, minimum, maximum, suffix);
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseDragSensitivity (rhythmSettingsDragSensitivity);
    slider.setTitle (title);
    slider.setTooltip (tooltip);
    addChildComponent (slider);
}

void DeviceControlsPanel::buildRhythmControls()
{
    setUpRowLabel (rhythm.styleLabel, "rhythm style", "style");
    setUpRowLabel (rhythm.channelLabel, "rhythm channel", "channel");
    setUpRowLabel (rhythm.humaniseLabel, "rhythm humanize", "humanise");

    // Labels start hidden, as their controls do; sectionLayOutRows later switches each pair
    // together.
    for (auto* label : { &rhythm.styleLabel, &rhythm.channelLabel, &rhythm.humaniseLabel })
        label->setVisible (false);

    rhythm.style.setJustificationType (juce::Justification::centred);
    rhythm.style.setTitle ("Rhythm style");
    rhythm.style.setTooltip ("Rhythm style\nthe drum style the generator plays, from the chosen training");
    rhythm.style.onChange = [this] { rhythmStyleChanged(); };
    addChildComponent (rhythm.style);

    setUpSettingsSlider (rhythm.channel, 0, 16, {}, "Rhythm MIDI channel",
                         "Rhythm MIDI channel\nThe output channel for every voice without its own (global)");
    // Zero is a real position with its own meaning, shown as "none". The function below turns the
    // typed word back into 0, so text and value agree both ways.
    rhythm.channel.textFromValueFunction = [] (double value) { return value < 0.5 ? juce::String ("none") : juce::String (juce::roundToInt (value)); };
    rhythm.channel.valueFromTextFunction = [] (const juce::String& text) { return text.trim() == "none" ? 0.0 : text.getDoubleValue(); };
    rhythm.channel.onValueChange = [this] { engine.setRhythmChannel (juce::roundToInt (rhythm.channel.getValue())); };

    setUpSettingsSlider (rhythm.humanise, 0, 100, rhythmSettingsThinSpace + "%", "Humanise",
                         "Humanise\nhow much the timing and velocity wander, for every voice");

    // Humanise is the one slider here driven by a plugin parameter. Its attachment moves the value
    // both ways and goes into the shared list, which keeps it alive.
    if (engine.parameters.getParameter ("RHYTHM:HUMANIZEAMOUNT") != nullptr)
        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (engine.parameters, "RHYTHM:HUMANIZEAMOUNT", rhythm.humanise));
}

void DeviceControlsPanel::buildVoiceControls()
{
    auto& v = voiceRows;
    setUpRowLabel (v.nameLabel, "rhythm name", "name");
    setUpRowLabel (v.instrumentLabel, "rhythm instrument", "instrument");
    setUpRowLabel (v.noteLabel, "rhythm note", "note");
    setUpRowLabel (v.stepsLabel, "rhythm steps", "steps");
    setUpRowLabel (v.swingLabel, "rhythm voice swing", "swing");
    setUpRowLabel (v.nudgeLabel, "rhythm voice nudge", "nudge");
    setUpRowLabel (v.targetLabel, "rhythm target", "target");
    setUpRowLabel (v.colourLabel, "rhythm colour", "colour");
    setUpRowLabel (v.velocityLabel, "rhythm vel", "velocity");
    for (auto* label : { &v.nameLabel, &v.instrumentLabel, &v.noteLabel, &v.stepsLabel, &v.swingLabel, &v.nudgeLabel,
                         &v.targetLabel, &v.colourLabel, &v.velocityLabel })
        label->setVisible (false);

    v.name.setJustification (juce::Justification::centred);
    v.name.setTitle ("Voice name");
    v.name.setTooltip ("Voice name\nThe display name for the current voice (cosmetic; generation still follows the instrument code)");
    // Giving up the focus after the commit matters: refreshRhythmControls leaves the name box
    // alone while it has focus. The loss of focus also triggers the handler below, which commits
    // the same text again.
    v.name.onReturnKey = [this]
    {
        voiceNameCommitted();
        juce::Component::unfocusAllComponents();
    };
    v.name.onFocusLost = [this] { voiceNameCommitted(); };
    addChildComponent (v.name);

    v.instrument.setJustificationType (juce::Justification::centred);
    v.instrument.setTitle ("Voice instrument");
    v.instrument.setTooltip ("Instrument\nThe code for the current voice (drives generation + drum-map note); None = no instrument");
    // Ids start at 1 because a JUCE combo box reserves 0 for no selection. voiceInstrumentChanged
    // subtracts the 1 again.
    v.instrument.addItemList (voiceInstrumentCodes(), 1);
    v.instrument.addSeparator();
    v.instrument.addItem ("None", noInstrumentId);
    v.instrument.onChange = [this] { voiceInstrumentChanged(); };
    addChildComponent (v.instrument);

    setUpSettingsSlider (v.note, 0, 127, {}, "Voice MIDI note", "Voice MIDI note\nThe note the current voice plays");
    v.note.onValueChange = [this] { voiceNoteChanged(); };

    // The upper end is only a starting value; refreshRhythmControls sets it to the pattern length.
    setUpSettingsSlider (v.steps, 0, 128, {}, "Voice steps",
                         "Voice steps\nSteps for the current voice (0 = follow the rhythm length / polymeter)");
    v.steps.textFromValueFunction = [] (double value) { return value < 0.5 ? juce::String ("grid") : juce::String (juce::roundToInt (value)); };

    setUpSettingsSlider (v.swing, 0, 75, {}, "Voice swing",
                         "Voice swing\nSwing for this voice alone (seq = follow the sequencer swing). The style sets it per role.");
    // Shows "seq" for what voiceSwingChanged stores as 0, the whole values below 25. So 24 reads
    // "seq", and 25 is the first to show as a percentage.
    v.swing.textFromValueFunction = [] (double value)
    {
        return value < 24.5 ? juce::String ("seq") : juce::String (juce::roundToInt (value)) + rhythmSettingsThinSpace + "%";
    };
    v.swing.valueFromTextFunction = [] (const juce::String& text) { return text.trim() == "seq" ? 0.0 : text.getDoubleValue(); };

    setUpSettingsSlider (v.nudge, -16, 16, {}, "Voice nudge",
                         "Voice nudge\nPush (+) or pull (-) this voice's hits by a percent of a step, the consistent offset a player's hand gives a part.");
    // Positive values get a plus sign, so late and early are told apart at a glance: 3 shows "+3
    // %", -4 shows "-4 %", and 0 stays bare.
    v.nudge.textFromValueFunction = [] (double value)
    {
        const auto n = juce::roundToInt (value);
        return n == 0 ? juce::String ("0") : (n > 0 ? "+" : "") + juce::String (n) + rhythmSettingsThinSpace + "%";
    };

    // These three sliders share the same drag bookkeeping. Starting a drag clears the changed
    // flag, so each gesture begins afresh. The value handlers ask this state whether a change
    // opens a new transaction and pass the answer to the engine.
    const std::pair<juce::Slider*, DragState*> dragged[] = { { &v.steps, &v.stepsDrag }, { &v.swing, &v.swingDrag }, { &v.nudge, &v.nudgeDrag } };

    for (auto [slider, drag] : dragged)
    {
        slider->onDragStart = [drag] { drag->dragging = true; drag->changed = false; };
        slider->onDragEnd = [drag] { drag->dragging = false; };
    }

    v.steps.onValueChange = [this] { voiceStepsChanged(); };
    v.swing.onValueChange = [this] { voiceSwingChanged(); };
    v.nudge.onValueChange = [this] { voiceNudgeChanged(); };

    v.velocity.setLookAndFeel (&sliderLook);
    v.velocity.setColour (juce::Slider::thumbColourId, juce::Colour (0xffffb000));
    // Set by hand because this slider skips setUpSettingsSlider. Its two thumbs carry the normal
    // and the accented velocity, neither of which can go below 1.
    v.velocity.setRange (1, 127, 1);
    v.velocity.setTitle ("Voice velocity");
    v.velocity.setTooltip ("Velocity\nNormal and accented velocity for the current voice");
    v.velocity.onValueChange = [this] { voiceVelocityChanged(); };
    addChildComponent (v.velocity);
}

//==============================================================================
void DeviceControlsPanel::rhythmStyleChanged()
{
    const auto id = rhythm.style.getSelectedId();
    const auto styles = engine.trainedStyleNames();

    // The id is the style's position plus one, so id 3 picks the style at index 2. An id of 0, or
    // one past the end of the current list, changes nothing.
    if (id >= 1 && id <= styles.size())
        engine.setRhythmStyleSetting (styles[id - 1]);
}

void DeviceControlsPanel::voiceNameCommitted()
{
    // The name belongs to the voice that was showing when the text was loaded, not to the one
    // selected now. Without this, picking another voice while typing would rename the wrong one. A
    // negative nameVoice falls back to the current voice.
    const auto voice = voiceRows.nameVoice >= 0 ? voiceRows.nameVoice : currentVoice();
    auto text = voiceRows.name.getText().trim();

    // A name that merely repeats the instrument code is stored as empty: "BD" typed on a voice
    // whose instrument is BD sets no label of its own.
    if (text == engine.getVoiceInstrument (voice))
        text = {};

    engine.setVoiceLabel (voice, text);
}

void DeviceControlsPanel::voiceInstrumentChanged()
{
    const auto id = voiceRows.instrument.getSelectedId();
    juce::String code;

    // Three outcomes: a listed code is sent, None sends an empty code, and any other id, such as 0
    // for no selection, is ignored.
    if (id >= 1 && id <= voiceInstrumentCodes().size())
        code = voiceInstrumentCodes()[id - 1];
    else if (id != noInstrumentId)
        return;

    engine.setVoiceInstrument (currentVoice(), code);
}

void DeviceControlsPanel::voiceNoteChanged()
{
    const auto voice = currentVoice();
    // The note is stored before the audition is requested, so the request follows the new value.
    engine.setVoiceNote (voice, juce::roundToInt (voiceRows.note.getValue()), true);
    engine.requestRhythmAudition (voice);
}

void DeviceControlsPanel::voiceStepsChanged()
{
    // Asked once for each value change, and passed on with the value so the engine knows whether
    // to open a transaction or carry on with the current one.
    const auto open = voiceRows.stepsDrag.nextOpensTransaction();
    engine.setVoiceSteps (currentVoice(), juce::roundToInt (voiceRows.steps.getValue()), open);
}

void DeviceControlsPanel::voiceSwingChanged()
{
    const auto value = (int) voiceRows.swing.getValue();
    const auto open = voiceRows.swingDrag.nextOpensTransaction();
    // Swing has no values from 1 to 24. They collapse to 0, which means following the sequencer,
    // so 18 is stored as 0 and 25 as 25.
    engine.setVoiceSwing (currentVoice(), value < 25 ? 0 : value, open);
}

void DeviceControlsPanel::voiceNudgeChanged()
{
    const auto open = voiceRows.nudgeDrag.nextOpensTransaction();
    engine.setVoiceNudge (currentVoice(), juce::roundToInt (voiceRows.nudge.getValue()), open);
}

// Writes both ends whichever thumb moved, so the engine's pair matches what the slider shows.
void DeviceControlsPanel::voiceVelocityChanged()
{
    const auto voice = currentVoice();
    engine.setVoiceVelocityLow (voice, juce::roundToInt (voiceRows.velocity.getMinValue()));
    engine.setVoiceVelocityHigh (voice, juce::roundToInt (voiceRows.velocity.getMaxValue()));
}

//==============================================================================
void DeviceControlsPanel::refreshRhythmControls()
{
    auto& v = voiceRows;
    const auto voice = currentVoice();

    v.velocity.setMinAndMaxValues (engine.getVoiceVelocityLow (voice), engine.getVoiceVelocityHigh (voice), juce::dontSendNotification);

    const auto noteRange = engine.voiceNoteRange (voice);
    // The range comes before the value, because a slider clamps a new value to the range it has at
    // that moment.
    v.note.setRange (noteRange.first, noteRange.second, 1.0);
    v.note.setValue (engine.getVoiceNote (voice), juce::dontSendNotification);

    // A voice can have as many steps as the pattern and no more. The floor of 1 keeps the range
    // from being empty: length 16 gives 0 to 16, length 0 gives 0 to 1.
    v.steps.setRange (0, juce::jmax (1, engine.getPatternLength()), 1.0);
    v.steps.setValue (engine.getVoiceSteps (voice), juce::dontSendNotification);
    v.swing.setValue (engine.getVoiceSwing (voice), juce::dontSendNotification);
    v.nudge.setValue (engine.getVoiceNudge (voice), juce::dontSendNotification);

    rhythm.channel.setValue (engine.getRhythmPartChannel(), juce::dontSendNotification);

    const auto code = engine.getVoiceInstrument (voice);
    const auto position = voiceInstrumentCodes().indexOf (code);
    // An empty code selects None. A code missing from the list has position -1, which gives id 0
    // and leaves the combo with nothing selected.
    v.instrument.setSelectedId (code.isEmpty() ? noInstrumentId : position + 1, juce::dontSendNotification);

    // Text being typed must not be overwritten by a refresh. Skipping nameVoice together with the
    // text keeps the two paired, which voiceNameCommitted depends on.
    if (! v.name.hasKeyboardFocus (true))
    {
        v.nameVoice = voice;
        v.name.setText (engine.getVoiceDisplayName (voice), false);
    }

    const auto styles = engine.trainedStyleNames();
    const auto trainingSet = engine.getRhythmTrainingSet();

    // The style list is rebuilt only when the training set changes, so an ordinary refresh leaves
    // the items alone.
    if (trainingSet != styleListTrainingSet)
    {
        styleListTrainingSet = trainingSet;
        rhythm.style.clear (juce::dontSendNotification);
        rhythm.style.addItemList (styles, 1);
    }

    // A stored style that isn't in the list gives -1, which is raised to 0, so the first entry is
    // shown. The engine's setting stays as it is.
    rhythm.style.setSelectedId (juce::jmax (0, styles.indexOf (engine.getRhythmStyleSetting())) + 1, juce::dontSendNotification);
}

//==============================================================================
void DeviceControlsPanel::layoutRhythmSections (juce::Rectangle<int>& area)
{
    const auto x = area.getX(), w = area.getWidth();
    // Works on a copy with a margin of 6 above and below: an area from 0 to 300 becomes 6 to 294.
    // The original is kept for its edges and adjusted at the end.
    auto inside = area;
    sectionCutTop (inside, 6);
    inside.setHeight (juce::jmax (0, area.getHeight() - 12));

    placeHeader (Section::rhythm, inside);
    // The index is clamped before the name is looked up, so the header has a valid voice to name
    // even if the cached one is out of range.
    headers[(size_t) Section::voice]->setText ("voice: " + engine.getVoiceDisplayName (juce::jlimit (0, SelkorEngine::numRhythmVoices - 1, currentVoice())),
                                               juce::dontSendNotification);

    const auto rhythmExpanded = isSectionExpanded (Section::rhythm);

    if (rhythmExpanded)
        sectionCutTop (inside, 4);

    sectionLayOutRows (inside, { { &rhythm.styleLabel, &rhythm.style }, { &rhythm.channelLabel, &rhythm.channel },
                                 { &rhythm.humaniseLabel, &rhythm.humanise } }, rhythmExpanded);

    sectionCutTop (inside, 16);
    placeHeader (Section::voice, inside);

    auto& v = voiceRows;
    const auto voiceExpanded = isSectionExpanded (Section::voice);

    if (voiceExpanded)
        sectionCutTop (inside, 4);

    sectionLayOutRows (inside, { { &v.nameLabel, &v.name }, { &v.instrumentLabel, &v.instrument }, { &v.noteLabel, &v.note },
                                 { &v.stepsLabel, &v.steps }, { &v.swingLabel, &v.swing }, { &v.nudgeLabel, &v.nudge },
                                 { &v.targetLabel, rhythmTarget.get() }, { &v.colourLabel, colourSwatch.get() } },
                       voiceExpanded);

    // Velocity is taller than a normal row, so it is placed by hand and its visibility has to be
    // set here too.
    v.velocityLabel.setVisible (voiceExpanded);
    v.velocity.setVisible (voiceExpanded);

    if (voiceExpanded)
    {
        // Uses up to 72 pixels, or whatever height is left in a short panel.
        const auto block = juce::jmin (inside.getHeight(), rhythmVelocityBlock);
        const auto y = inside.getY();
        const auto inner = juce::jmax (0, w - 8);
        // The control column is 7/15 of the width, at least 44, and never wider than the space.
        // With a width of 240, inner is 232 and g is 112, so the slider starts 126 pixels in and
        // is 108 wide, and the label gets 120.
        const auto g = juce::jmin (inner, juce::jmax (44, w * 7 / 15));
        const auto sliderHeight = juce::jmax (0, block - 4);
        v.velocity.setBounds (x + inner - g + 6, y + 2, juce::jmax (0, g - 4), sliderHeight);
        v.velocityLabel.setBounds (x + 4, y + 2, inner - g, juce::jmin (sliderHeight, 24));
        sectionCutTop (inside, block);
    }

    // By now the top of inside is the first free line. The bottom of area stays put, and its top
    // never passes it.
    area.setTop (juce::jmin (area.getBottom(), inside.getY() + 6));
}

// Works directly on the caller's area, so the space left below the section is what the caller gets
// back.
void DeviceControlsPanel::layoutChordSection (juce::Rectangle<int>& area)
{
    sectionCutTop (area, 6);
    area.setWidth (juce::jmax (0, area.getWidth()));
    placeHeader (Section::chord, area);
    const auto chordExpanded = isSectionExpanded (Section::chord);

    if (chordExpanded)
        sectionCutTop (area, 4);

    sectionLayOutRows (area, { { &chord.targetLabel, chordTarget.get() }, { &chord.lengthLabel, chord.length.get() },
                               { &chord.velocityLabel, chord.velocity.get() } }, chordExpanded);

    // Done after the rows have been placed, and only when the target exists and is on show.
    if (chordExpanded && chordTarget != nullptr)
        chordTarget->refreshLabel();
}

// Switches the two headers both ways but can only hide the other controls: showing keeps a child
// visible only if it already was. This stops rows of a collapsed section from appearing. Rows
// hidden here come back through layoutRhythmSections, so showing has to be followed by a layout.
void DeviceControlsPanel::setRhythmControlsVisible (bool visible)
{
    headers[(size_t) Section::rhythm]->setVisible (visible);
    headers[(size_t) Section::voice]->setVisible (visible);

    auto& v = voiceRows;

    for (auto* child : std::initializer_list<juce::Component*> {
             &rhythm.styleLabel, &rhythm.channelLabel, &rhythm.humaniseLabel, &rhythm.style, &rhythm.channel, &rhythm.humanise,
             &v.nameLabel, &v.instrumentLabel, &v.noteLabel, &v.stepsLabel, &v.swingLabel, &v.nudgeLabel, &v.targetLabel,
             &v.colourLabel, &v.velocityLabel, &v.name, &v.instrument, &v.note, &v.steps, &v.swing, &v.nudge, &v.velocity,
             rhythmTarget.get(), colourSwatch.get() })
        if (child != nullptr)
            child->setVisible (visible && child->isVisible());
}

//==============================================================================
DeviceControlsPanel::VoiceColourSwatch::VoiceColourSwatch (SelkorEngine& owner)
    : juce::Button ("rhythm colour swatch"), engine (owner)
{
    setTitle ("Voice colour");
    setTooltip ("Voice colour\nChoose this voice's colour");
    // Run once by hand so the colour and name are ready for the first paint instead of a quarter
    // of a second later.
    timerCallback();
    startTimerHz (4);
}

void DeviceControlsPanel::VoiceColourSwatch::timerCallback()
{
    const auto voice = juce::jlimit (0, SelkorEngine::numRhythmVoices - 1, loadCached (engine.cachedValues().currentRhythmVoice));
    const auto hue = engine.getVoiceHue (voice);
    const auto own = engine.voiceHasOwnHue (voice);

    // Repaints only on a real change, so four checks a second cost little. The own-hue flag is
    // compared as well, so a voice that gains or loses its own hue is refreshed even if the number
    // stays the same.
    if (voice == shownVoice && hue == shownHue && own == ownHue)
        return;

    shownVoice = voice;
    shownHue = hue;
    ownHue = own;
    colourName = Gui::hueDisplayName (engine, voice);
    repaint();
}

juce::Colour DeviceControlsPanel::VoiceColourSwatch::colourOfHue (int hue) noexcept
{
    // Wraps any angle into 0 to 359. The second addition is needed because the remainder of a
    // negative number is negative in C++: -30 becomes 330, and 480 becomes 120.
    const auto degrees = ((hue % 360) + 360) % 360;
    return juce::Colour::fromHSL ((float) degrees / 360.0f, 1.0f, 0.5f, 1.0f);
}

juce::Colour DeviceControlsPanel::VoiceColourSwatch::textColourOn (juce::Colour colour) noexcept
{
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    // Weights the channels by how bright they look, green most and blue least. Yellow comes to
    // about 0.97 and gets black text; blue comes to about 0.26 and gets white.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.55f ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}

void DeviceControlsPanel::VoiceColourSwatch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto colour = colourOfHue (shownHue);

    if (down)
        colour = colour.darker (0.2f);
    else if (highlighted)
        colour = colour.brighter (0.1f);

    auto fill = getLocalBounds().toFloat().reduced (1.0f);
    fill.setSize (juce::jmax (0.0f, fill.getWidth()), juce::jmax (0.0f, fill.getHeight()));
    g.setColour (colour);
    g.fillRoundedRectangle (fill, 3.0f);

    // The text colour is chosen from the shade actually painted, so the darker pressed state or
    // the lighter hover state can tip it over.
    g.setColour (textColourOn (colour));
    g.setFont (13.0f);
    g.drawFittedText (colourName, getLocalBounds().reduced (4, 0), juce::Justification::centred, 1);
}

void DeviceControlsPanel::VoiceColourSwatch::clicked()
{
    const auto voice = juce::jlimit (0, SelkorEngine::numRhythmVoices - 1, loadCached (engine.cachedValues().currentRhythmVoice));
    // The picker runs in its own box and may outlive this swatch, so its callback holds a weak
    // reference and does nothing once the swatch is gone. Otherwise it updates the swatch at once,
    // without waiting for the next tick.
    auto picker = std::make_unique<Gui::VoiceColourPicker> (engine, voice, [safe = juce::WeakReference<VoiceColourSwatch> (this)]
    {
        if (auto* swatch = safe.get())
            swatch->timerCallback();
    });

    // With a parent, the box needs the target area in that parent's coordinates. Without one it
    // opens on the desktop and needs screen coordinates, so area and parent have to be changed
    // together.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        juce::CallOutBox::launchAsynchronously (std::move (picker), top->getLocalArea (this, getLocalBounds()), top);
    else
        juce::CallOutBox::launchAsynchronously (std::move (picker), getScreenBounds(), nullptr);
}
