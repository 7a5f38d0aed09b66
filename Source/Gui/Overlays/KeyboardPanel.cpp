/*
 * Plays notes from the mouse into a shared keyboard state and paints held keys by the channels
 * that sound in it. Painting a key stores the channel mask it was painted from; a timer compares
 * those masks with the live state and repaints only the keys that differ. The tint reaches the
 * framework's own drawing through its key-down colour, which is set just before each held key is
 * drawn. The panel at the end only sizes and centres this keyboard.
 */
#include "Gui/Overlays/KeyboardPanel.h"

#include "Selkor.h"

#include <cmath>

namespace
{
    constexpr int keyboardMaxWidth = 1200;
    constexpr int keyboardRhythmChannel = 13;
    constexpr std::uint16_t keyboardChannelsBelowMouse = 0x7FFF;   // channels 1 to 15

    bool isKeyboardChannel (int channel) noexcept { return channel >= 1 && channel <= 16; }
}

//==============================================================================
ChannelColorMidiKeyboard::ChannelColorMidiKeyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard),
      keyboardState (state)
{
    namespace palette = selkor::palette;

    // The fill comes first so that the named channels can replace it. The index is the channel
    // minus one: index 13 is channel 14, while the rhythm channel 13 sits at index 12.
    channelColours.fill (palette::keyboardOtherChannel);
    channelColours[0] = palette::keyboardLineA;
    channelColours[1] = palette::keyboardLineB;
    channelColours[keyboardRhythmChannel - 1] = palette::keyboardRhythm;
    channelColours[13] = palette::chord;
    channelColours[mouseChannel - 1] = palette::accent;

    setColour (keySeparatorLineColourId, palette::inactive);
    setColour (textLabelColourId, palette::textOnLight);
    setColour (mouseOverKeyOverlayColourId, palette::keyboardHover);

    // The framework's own press handling then agrees with ours: same channel, full velocity.
    setMidiChannel (mouseChannel);
    // The false stops the press position on the key from scaling the velocity.
    setVelocity (1.0f, false);

    tintWatch.startTimerHz (20);
}

void ChannelColorMidiKeyboard::setNoteColourFunction (NoteColourFunction function)
{
    // Two functions cannot be compared, so the whole keyboard is repainted even if the new one
    // gives the same colours.
    noteColour = std::move (function);
    repaint();
}

void ChannelColorMidiKeyboard::setChannelColour (int channel, juce::Colour colour)
{
    if (! isKeyboardChannel (channel) || channelColours[(size_t) channel - 1] == colour)
        return;

    channelColours[(size_t) channel - 1] = colour;
    repaint();
}

juce::Colour ChannelColorMidiKeyboard::getChannelColour (int channel) const
{
    return isKeyboardChannel (channel) ? channelColours[(size_t) channel - 1] : juce::Colour();
}

std::uint16_t ChannelColorMidiKeyboard::channelMaskOf (int note) const
{
    // A note held on channels 1 and 13 gives 0x0001 | 0x1000 = 0x1001.
    std::uint16_t mask = 0;

    for (int channel = 1; channel <= 16; ++channel)
        if (keyboardState.isNoteOn (channel, note))
            mask = (std::uint16_t) (mask | (1u << (channel - 1)));

    return mask;
}

juce::Colour ChannelColorMidiKeyboard::keyColourOf (int note)
{
    // The note indexes the 128 stored masks below, so anything outside 0 to 127 has to leave here.
    if (! juce::isPositiveAndBelow (note, 128))
        return juce::Colours::transparentWhite;

    auto mask = channelMaskOf (note);
    // The full mask is stored before the mouse's bit is dropped. With the reduced one, a key held
    // by both a part and the mouse would differ from the live state on each timer tick and be
    // repainted without end.
    shownChannelMasks[(size_t) note] = mask;

    // The mouse's amber only shows on a key no part plays.
    if ((mask & keyboardChannelsBelowMouse) != 0)
        mask &= keyboardChannelsBelowMouse;

    auto colour = juce::Colours::transparentWhite;
    int mixed = 0;

    for (int channel = 1; channel <= 16; ++channel)
    {
        if ((mask & (1u << (channel - 1))) == 0)
            continue;

        auto channelColour = channelColours[(size_t) channel - 1];

        // The function may have no answer for a note; the channel's own colour then stays.
        if (channel == keyboardRhythmChannel && noteColour != nullptr)
            if (const auto answer = noteColour (note))
                channelColour = *answer;

        ++mixed;
        // A running average: the nth colour enters with weight 1/n. With three channels the second
        // brings the mix to 1/2 and 1/2, and the third, at 1/3, leaves about a third for each,
        // whatever the order.
        colour = mixed == 1 ? channelColour : colour.interpolatedWith (channelColour, 1.0f / (float) mixed);
    }

    return colour;
}

void ChannelColorMidiKeyboard::repaintKeysWhoseChannelsChanged()
{
    // Painting is what updates the stored mask, so a key keeps being asked for until it has really
    // been drawn.
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        if (channelMaskOf (note) != shownChannelMasks[(size_t) note])
            repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

//==============================================================================
void ChannelColorMidiKeyboard::setKeyDownOverlay (juce::Colour colour)
{
    // Set while painting: the framework's colourChanged would repaint the whole keyboard again.
    const juce::ScopedValueSetter<bool> quiet (settingPaintColours, true);
    // A changed colour calls colourChanged at once, inside this call, so the flag is still set
    // when the override tests it.
    setColour (keyDownOverlayColourId, colour);
}

void ChannelColorMidiKeyboard::colourChanged()
{
    if (! settingPaintColours)
        juce::MidiKeyboardComponent::colourChanged();
}

void ChannelColorMidiKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour lineColour,
                                              juce::Colour textColour)
{
    // An up key records its mask too. Otherwise the mask of its last press would remain and the
    // timer would repaint the released key on each tick.
    if (isDown)
        setKeyDownOverlay (juce::Colours::transparentWhite.overlaidWith (keyColourOf (midiNoteNumber)));
    else
        shownChannelMasks[(size_t) midiNoteNumber] = channelMaskOf (midiNoteNumber);

    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);
}

void ChannelColorMidiKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    // The tint is laid over the black key's own fill, so a translucent channel colour still looks
    // dark here, unlike on a white key.
    if (isDown)
        setKeyDownOverlay (noteFillColour.overlaidWith (keyColourOf (midiNoteNumber)));
    else
        shownChannelMasks[(size_t) midiNoteNumber] = channelMaskOf (midiNoteNumber);

    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);
}

//==============================================================================
bool ChannelColorMidiKeyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // A drag inside the same key must not strike it again.
    if (midiNoteNumber == mouseNote && keyboardState.isNoteOn (mouseChannel, midiNoteNumber))
        return true;

    // The old note ends before the new one starts, so sliding across the keys never holds two
    // mouse notes.
    if (mouseNote >= 0 && keyboardState.isNoteOn (mouseChannel, mouseNote))
        keyboardState.noteOff (mouseChannel, mouseNote, 0.0f);

    if (! keyboardState.isNoteOn (mouseChannel, midiNoteNumber))
        keyboardState.noteOn (mouseChannel, midiNoteNumber, 1.0f);

    mouseNote = midiNoteNumber;
    return true;
}

bool ChannelColorMidiKeyboard::mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e)
{
    // A drag onto another key is treated as a new press there, which makes glissandi work.
    return mouseDownOnKey (midiNoteNumber, e);
}

void ChannelColorMidiKeyboard::mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // The key under the pointer at release may not be the one last struck, so both are tried. When
    // they are the same, the first pass has already cleared the note and the second does nothing.
    for (const auto note : { mouseNote, midiNoteNumber })
        if (note >= 0 && keyboardState.isNoteOn (mouseChannel, note))
            keyboardState.noteOff (mouseChannel, note, 0.0f);

    mouseNote = -1;
}

//==============================================================================
KeyboardPanel::KeyboardPanel (juce::MidiKeyboardState& state)
    : keyboard (state)
{
    addAndMakeVisible (keyboard);
}

int KeyboardPanel::preferredHeight() const
{
    // The white part below the black keys is 1 - ratio of the height: a ratio of 0.5 gives 24 /
    // 0.5 = 48 px. The upper limit keeps the divisor above zero and the height at no more than
    // about 480 px.
    const auto ratio = juce::jlimit (0.0f, 0.95f, keyboard.getBlackNoteLengthProportion());
    return (int) std::ceil (24.0f / (1.0f - ratio));
}

void KeyboardPanel::resized()
{
    auto area = getLocalBounds();

    // A panel 1500 px wide leaves 150 px free on each side; a narrower one than the limit is
    // filled completely.
    if (area.getWidth() > keyboardMaxWidth)
        area = area.withSizeKeepingCentre (keyboardMaxWidth, area.getHeight());

    keyboard.setBounds (area);
}
