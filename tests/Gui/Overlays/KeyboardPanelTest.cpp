/*
 * Checks a piano keyboard panel in both directions: the colour it gives a sounding key, and the
 * notes a mouse drag sends. Tests feed notes into a juce::MidiKeyboardState, then read the result
 * back as a computed key colour and as pixels of a snapshot. The mouse test runs the other way,
 * from simulated moves through the keyboard into the same kind of state, which a listener records.
 * The last tests check the panel's layout against sizes that follow from simple arithmetic.
 */
#include "Gui/Overlays/KeyboardPanel.h"

#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr int keyboardTestWhiteNote = 62;   // D: no octave label, black keys on both sides
    constexpr int keyboardTestBlackNote = 61;

    /** The panel as the editor shows it, scrolled so that the octave of middle C is on screen. */
    struct KeyboardOnScreen
    {
        KeyboardOnScreen()
        {
            panel.setSize (800, panel.preferredHeight());
            keyboard().setLowestVisibleKey (48);
            // The framework finds the key under the mouse only in a visible component.
            panel.setVisible (true);
        }

        ChannelColorMidiKeyboard& keyboard() { return panel.getKeyboard(); }

        /** A point of the key inside the keyboard: a white key below the black keys, a black key
            in its middle. */
        juce::Point<float> pointOnKey (int note)
        {
            // A white key runs the full height, with black keys over its upper part. With black
            // keys 0.7 as long, 0.85 lands midway down the strip that no black key reaches.
            const auto key = keyboard().getRectangleForKey (note);
            const auto isBlack = juce::MidiMessage::isMidiNoteBlack (note);
            return { key.getCentreX(), key.getY() + key.getHeight() * (isBlack ? 0.5f : 0.85f) };
        }

        juce::Colour pixelOnKey (const juce::Image& image, int note)
        {
            // pointOnKey answers in the keyboard's own coordinates, while the snapshot is of the
            // whole panel, so the keyboard's position is added before the pixel is read.
            const auto p = pointOnKey (note) + keyboard().getPosition().toFloat();
            return selkor::test::pixelAt (image, juce::roundToInt (p.x), juce::roundToInt (p.y));
        }

        // Declared before the panel, which takes it at construction: members are built in this
        // order and destroyed in reverse, so the state outlives the panel.
        juce::MidiKeyboardState state;
        KeyboardPanel panel { state };
    };

    /** Every note-on and note-off the state passes on. */
    struct KeyboardEvents : juce::MidiKeyboardState::Listener
    {
        struct Event { bool on; int channel, note; float velocity; };

        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            events.push_back ({ true, channel, note, velocity });
        }

        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override
        {
            events.push_back ({ false, channel, note, velocity });
        }

        std::vector<Event> events;
    };

    // Averages red, green and blue separately and returns an opaque colour. The division is in
    // whole numbers, so fractions are dropped: 0xFFFF4848 with 0xFF4848FF gives red (255 + 72) / 2
    // = 163, green 72, blue 163. The list must not be empty, since its size is the divisor.
    juce::Colour evenMix (std::initializer_list<juce::uint32> colours)
    {
        int r = 0, g = 0, b = 0;

        for (const auto argb : colours)
        {
            const juce::Colour c (argb);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }

        const auto n = (int) colours.size();
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }

    // The tolerance applies to each colour component by itself, which absorbs rounding in mixes
    // and painting; alpha has to match exactly.
    bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == b.getAlpha();
    }

    std::vector<int> notesOnChannel (const juce::MidiKeyboardState& state, int channel)
    {
        std::vector<int> notes;

        for (int note = 0; note < 128; ++note)
            if (state.isNoteOn (channel, note))
                notes.push_back (note);

        return notes;
    }
}

//==============================================================================
TEST (KeyboardPanel, KeysAreTintedByTheChannelsTheySoundOn)
{
    using ColourFunction = ChannelColorMidiKeyboard::NoteColourFunction;
    const ColourFunction answersCyan = [] (int) { return std::optional<juce::Colour> (juce::Colour (0xff00aaff)); };
    const ColourFunction answersNothing = [] (int) { return std::optional<juce::Colour>(); };

    struct Case { const char* name; std::vector<int> channels; ColourFunction colourFunction; juce::Colour expected; };

    // The expected colour is an even mix of the sounding channels, with two exceptions. Channel
    // 16, the mouse, yields to others: together with channel 1 the key shows plain 0xFFFF4848.
    // Channel 13 takes its colour from the note function when that answers, and that colour then
    // enters the mix, as in rhythmAndLineB.
    const Case cases[] = {
        { "lineAandB", { 1, 2 }, nullptr, evenMix ({ 0xFFFF4848, 0xFF4848FF }) },
        { "mouseOnly", { 16 }, nullptr, juce::Colour (0xFFFFB000) },
        { "mouseAndLineA", { 16, 1 }, nullptr, juce::Colour (0xFFFF4848) },
        { "threeChannels", { 1, 2, 5 }, nullptr, evenMix ({ 0xFFFF4848, 0xFF4848FF, 0xFF5B5B5B }) },
        { "chordChannel", { 14 }, nullptr, juce::Colour (0xFFA563F0) },
        { "rhythmOwnColour", { 13 }, answersCyan, juce::Colour (0xff00aaff) },
        { "rhythmNoAnswer", { 13 }, answersNothing, juce::Colour (0xFF0F5114) },
        { "rhythmNoFunction", { 13 }, nullptr, juce::Colour (0xFF0F5114) },
        { "rhythmAndLineB", { 13, 2 }, answersCyan, evenMix ({ 0xFF4848FF, 0xff00aaff }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeyboardOnScreen k;
        k.keyboard().setNoteColourFunction (c.colourFunction);
        // Taken after the colour function is set and before a note sounds, so the notes are the
        // sole difference from the later image.
        const auto idle = selkor::test::snapshotOf (k.panel);

        for (const auto note : { keyboardTestWhiteNote, keyboardTestBlackNote })
            for (const auto channel : c.channels)
                k.state.noteOn (channel, note, 0.8f);

        EXPECT_TRUE (coloursNear (k.keyboard().keyColourOf (keyboardTestWhiteNote), c.expected, 1))
            << k.keyboard().keyColourOf (keyboardTestWhiteNote).toDisplayString (true);

        const auto image = selkor::test::snapshotOf (k.panel);
        selkor::test::writePng (image, selkor::test::artefactFileFor (c.name));

        for (const auto note : { keyboardTestWhiteNote, keyboardTestBlackNote })
        {
            SCOPED_TRACE (note);
            const auto shown = k.pixelOnKey (image, note);
            EXPECT_TRUE (coloursNear (shown, c.expected, 2)) << shown.toDisplayString (true);
        }

        // Keys that nothing plays keep their own colours.
        for (const auto note : { 63, 64 })
            EXPECT_EQ (k.pixelOnKey (image, note), k.pixelOnKey (idle, note)) << note;

        // Without this, a case whose expected colour lay close to the idle key could pass with
        // nothing tinted.
        EXPECT_NE (k.pixelOnKey (image, keyboardTestWhiteNote), k.pixelOnKey (idle, keyboardTestWhiteNote));
    }
}

TEST (KeyboardPanel, TheChordChannelColourCanBeSet)
{
    KeyboardOnScreen k;
    k.keyboard().setChannelColour (14, juce::Colour (0xFFFF1AEC));
    // MIDI channels run from 1 to 16, so 17 and 0 lie just outside. The checks on channels 14 and
    // 1 show that these calls changed neither of them.
    k.keyboard().setChannelColour (17, juce::Colour (0xFF00FF00));
    k.keyboard().setChannelColour (0, juce::Colour (0xFF00FF00));
    k.state.noteOn (14, keyboardTestWhiteNote, 1.0f);

    EXPECT_EQ (k.keyboard().getChannelColour (14), juce::Colour (0xFFFF1AEC));
    EXPECT_EQ (k.keyboard().keyColourOf (keyboardTestWhiteNote), juce::Colour (0xFFFF1AEC));
    EXPECT_EQ (k.keyboard().getChannelColour (1), juce::Colour (0xFFFF4848));
    selkor::test::saveSnapshot (k.panel);
}

TEST (KeyboardPanel, KeyboardColoursAreSetAtConstruction)
{
    KeyboardOnScreen k;
    EXPECT_EQ (k.keyboard().findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId), juce::Colour (0xFF808080));
    EXPECT_EQ (k.keyboard().findColour (juce::MidiKeyboardComponent::textLabelColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (k.keyboard().findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId), juce::Colour (0x99FFC74C));
}

TEST (KeyboardPanel, DraggingAcrossKeysLeavesOnlyTheLastOneSoundingOnTheMouseChannel)
{
    // The framework finds the key under the mouse only in a component on the desktop.
    KeyboardOnScreen k;
    k.panel.addToDesktop (0);
    KeyboardEvents heard;
    k.state.addListener (&heard);
    selkor::test::DesktopMouse mouse;

    auto& keyboard = k.keyboard();
    const auto start = k.pointOnKey (60);
    ASSERT_TRUE (mouse.press (keyboard, start));
    EXPECT_EQ (notesOnChannel (k.state, 16), std::vector<int> { 60 });
    EXPECT_EQ (keyboard.getMouseNote(), 60);

    // A drag inside the pressed key does not strike it again.
    const auto heardBefore = heard.events.size();
    mouse.moveTo (keyboard, start + juce::Point<float> (1.0f, 0.0f));
    EXPECT_EQ (heard.events.size(), heardBefore);

    // Passes over D, E and F. Each new key must release the one before, or more than note 65 would
    // still be held at the end.
    for (const auto note : { 62, 64, 65 })
        mouse.moveTo (keyboard, k.pointOnKey (note));

    EXPECT_EQ (notesOnChannel (k.state, 16), std::vector<int> { 65 });
    EXPECT_EQ (keyboard.getMouseNote(), 65);
    selkor::test::saveSnapshot (k.panel, "dragged");

    mouse.release (keyboard, k.pointOnKey (65));
    EXPECT_TRUE (notesOnChannel (k.state, 16).empty());
    EXPECT_EQ (keyboard.getMouseNote(), -1);

    for (int channel = 1; channel <= 15; ++channel)
        EXPECT_TRUE (notesOnChannel (k.state, channel).empty()) << channel;

    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE (heard.events.empty());

    for (const auto& e : heard.events)
    {
        EXPECT_EQ (e.channel, 16);

        if (e.on)
        {
            EXPECT_FLOAT_EQ (e.velocity, 1.0f);
        }
    }

    // The listener is declared after the fixture and so destroyed first; unhooking it keeps the
    // state from holding a pointer to a dead object.
    k.state.removeListener (&heard);
}

TEST (KeyboardPanel, AWidePanelCentresATwelveHundredPixelKeyboard)
{
    struct Case { int panelWidth, keyboardX, keyboardWidth; };

    // Above 1200 pixels the rest is split evenly: (2000 - 1200) / 2 = 400. At 1201 the single
    // spare pixel halves to 0 in whole numbers. Up to 1200 the keyboard fills the panel.
    for (const auto c : { Case { 2000, 400, 1200 }, Case { 1201, 0, 1200 }, Case { 1200, 0, 1200 }, Case { 800, 0, 800 } })
    {
        SCOPED_TRACE (c.panelWidth);
        juce::MidiKeyboardState state;
        KeyboardPanel panel (state);
        panel.setSize (c.panelWidth, 80);

        EXPECT_EQ (panel.getKeyboard().getX(), c.keyboardX);
        EXPECT_EQ (panel.getKeyboard().getWidth(), c.keyboardWidth);
        EXPECT_EQ (panel.getKeyboard().getHeight(), 80);
    }

    juce::MidiKeyboardState state;
    KeyboardPanel panel (state);
    panel.setSize (2000, 80);
    state.noteOn (1, 60, 1.0f);
    state.noteOn (2, 64, 1.0f);
    state.noteOn (14, 67, 1.0f);
    selkor::test::saveSnapshot (panel, "wide");
}

TEST (KeyboardPanel, PreferredHeightLeavesTwentyFourPixelsBelowTheBlackKeys)
{
    struct Case { float ratio; int height; };

    // The black keys take the given share of the height and 24 pixels remain, so the height is 24
    // / (1 - ratio): 24 / 0.3 = 80 and 24 / 0.5 = 48. At 0.99 the formula alone would give 2400,
    // so the expected 480 shows an upper limit.
    for (const auto c : { Case { 0.7f, 80 }, Case { 0.5f, 48 }, Case { 0.0f, 24 }, Case { 0.99f, 480 } })
    {
        SCOPED_TRACE (c.ratio);
        juce::MidiKeyboardState state;
        KeyboardPanel panel (state);

        // The 0.7 case leaves the proportion untouched, so it also checks the value the keyboard
        // starts with. The exact comparison works because both sides are the same literal.
        if (c.ratio != 0.7f)
            panel.getKeyboard().setBlackNoteLengthProportion (c.ratio);

        EXPECT_EQ (panel.preferredHeight(), c.height);
    }
}
