#include "Gui/Overlays/KeyboardPanel.h"

#include <benchmark/benchmark.h>

// The keyboard repaints whenever keys go up or down, which during playback is every step; it
// shares the editor's 60 Hz frame with the step grid.

// A full paint of a 1200 px keyboard with 48 keys down on mixed channels (a dense chord,
// both melodic lines, drums and the mouse). Goal: 1 ms at most.
static void keyboardPaintsManyKeysDown (benchmark::State& state)
{
    juce::MidiKeyboardState keys;
    KeyboardPanel panel (keys);
    panel.setSize (1200, panel.preferredHeight());
    panel.getKeyboard().setNoteColourFunction ([] (int note)
    {
        return std::optional<juce::Colour> (juce::Colour::fromHSV ((float) note / 128.0f, 0.8f, 0.6f, 1.0f));
    });

    for (int note = 36; note < 84; ++note)
    {
        keys.noteOn (1 + note % 3, note, 0.8f);
        keys.noteOn (note % 2 == 0 ? 13 : 14, note, 0.8f);

        if (note % 5 == 0)
            keys.noteOn (16, note, 1.0f);
    }

    juce::Image picture (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        panel.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (picture.getPixelAt (600, 60));
}
BENCHMARK (keyboardPaintsManyKeysDown)->Unit (benchmark::kMicrosecond);
