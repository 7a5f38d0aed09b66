#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

/** An on-screen keyboard whose held keys are tinted by the MIDI channels they sound on (an even
    mix when several do; the mouse's channel 16 only when no other channel does). Mouse presses
    play on channel 16 at full velocity. Message thread only. */
class ChannelColorMidiKeyboard : public juce::MidiKeyboardComponent
{
public:
    /** The colour of a note that sounds on channel 13, when there is one for it. */
    using NoteColourFunction = std::function<std::optional<juce::Colour> (int note)>;

    static constexpr int mouseChannel = 16;

    explicit ChannelColorMidiKeyboard (juce::MidiKeyboardState& state);

    void setNoteColourFunction (NoteColourFunction function);

    /** Channels 1 to 16; a change repaints. Out of range: nothing. */
    void setChannelColour (int channel, juce::Colour colour);
    juce::Colour getChannelColour (int channel) const;

    /** The tint of a note from the channels it sounds on now; transparent white when none. */
    juce::Colour keyColourOf (int note);

    /** The channels (bit 0 = channel 1) the note sounds on in the state. */
    std::uint16_t channelMaskOf (int note) const;

    /** The note the mouse plays, -1 when none. */
    int getMouseNote() const noexcept { return mouseNote; }

    /** Repaints the keys whose channels changed while they stayed down, which the framework's own
        watch (down or up only) misses. Called by a 20 Hz timer of the keyboard. */
    void repaintKeysWhoseChannelsChanged();

    /** @internal */
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                        bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    /** @internal */
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                        bool isOver, juce::Colour noteFillColour) override;
    /** @internal */
    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    /** @internal */
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    /** @internal */
    void colourChanged() override;

private:
    struct TintWatch : juce::Timer
    {
        explicit TintWatch (ChannelColorMidiKeyboard& k) : keyboard (k) {}
        void timerCallback() override { keyboard.repaintKeysWhoseChannelsChanged(); }
        ChannelColorMidiKeyboard& keyboard;
    };

    void setKeyDownOverlay (juce::Colour colour);

    juce::MidiKeyboardState& keyboardState;
    NoteColourFunction noteColour;
    int mouseNote = -1;
    std::array<std::uint16_t, 128> shownChannelMasks {};
    std::array<juce::Colour, 16> channelColours;
    bool settingPaintColours = false;
    TintWatch tintWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelColorMidiKeyboard)
};

/** The strip that holds the on-screen keyboard: at most 1200 px wide, centred. It paints nothing
    itself. Message thread only. */
class KeyboardPanel : public juce::Component
{
public:
    explicit KeyboardPanel (juce::MidiKeyboardState& state);

    /** Tall enough for 24 px of white key below the black keys. */
    int preferredHeight() const;

    ChannelColorMidiKeyboard& getKeyboard() noexcept { return keyboard; }

    /** @internal */
    void resized() override;

private:
    ChannelColorMidiKeyboard keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardPanel)
};
