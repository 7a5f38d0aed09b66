#pragma once

#include "Support/HostBlockRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace selkor::test
{
    /** The saved state in tests/Fixtures/SavedState/three-parts.xml as the block a host hands to
        setStateInformation: one 16-step pass in which the rhythm (the kick, snare and hi-hat of
        rhythmStateTree), the melodic part (four notes, swing 60, two steps moved by micro-timing)
        and the chord part (a triad held over two steps, another on one step) each sound. No
        ratchets, and every note ends before it is struck again, so that nothing in it depends
        on where a block begins. Empty when the file cannot be read. */
    inline juce::MemoryBlock threePartStateBlock()
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/SavedState/three-parts.xml");
        juce::MemoryBlock block;

        if (auto xml = juce::parseXML (file))
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

        return block;
    }

    /** One pass of the fixture at 48 kHz and 120 bpm in 4/4: 16 steps of 6000 samples. */
    constexpr std::int64_t threePartPassSamples = 16 * 6000;

    /** What the fixture plays from the start of the transport over the passes given, note-offs
        spelt plainly (withPlainNoteOffs). */
    inline HostMidiEvents threePartStateEvents (int passes)
    {
        struct Row { std::int64_t sample; int status, note, velocity; };

        // Step s begins at s x 6000 = 48000 x 60 / 120 / 4 x s.
        // Melodic, channel 1: note = key + 24 (C major keeps every key played); velocity = base
        // velocity 100 x "NOTE:VELOCITY" 75 / 100 = 75; length "NOTE:LENGTH" 50 % x 6000 = 3000.
        // "SWING" 60 on the 1/16 grid: f = 60 x 2 / 100 - 1 = 0.2, odd steps late by 0.2 x 6000
        // = 1200; micro-timing moves a step by micro / 384 x 6000.
        // Chord, channel 3, "CHORD:SPEED" 1/16 (a chord step is a melodic step): root + 12 x
        // octave 2 - 12 - "NOTE:TRANSPOSE" 36 + 72 = root + 48, voiced 0, 4, 7; velocity 100 x
        // "CHORD:VELOCITY" 90 / 100 = 90; "CHORD:LENGTH" 50 gives f = (2 x 0.5 x 35 + 60) / 100
        // = 0.95 and a length of (span - 1 + 0.95) x 6000.
        // Rhythm, channel 16: velocity 80, length 3000, no swing ("RHYTHM:SWING" 50).
        static const Row table[] {
            { 0, 0x90, 24, 75 },         // melodic step 0, key 0: 0 x 6000
            { 3000, 0x80, 24, 0 },       // + 3000
            { 19200, 0x90, 26, 75 },     // step 3, key 2: 3 x 6000 + swing 1200
            { 22200, 0x80, 26, 0 },      // + 3000
            { 36750, 0x90, 28, 75 },     // step 6, key 4: 6 x 6000 + micro 48 / 384 x 6000 = 750
            { 39750, 0x80, 28, 0 },      // + 3000
            { 66825, 0x90, 29, 75 },     // step 11, key 5: 11 x 6000 + 1200 swing - 24 / 384 x 6000 = 375
            { 69825, 0x80, 29, 0 },      // + 3000

            { 0, 0x92, 48, 90 },         // chord step 0, C held over step 1 (span 2)
            { 0, 0x92, 52, 90 },
            { 0, 0x92, 55, 90 },
            { 11700, 0x82, 48, 0 },      // (2 - 1 + 0.95) x 6000 = 11700, before the rest at step 2
            { 11700, 0x82, 52, 0 },
            { 11700, 0x82, 55, 0 },
            { 48000, 0x92, 55, 90 },     // chord step 8, G (root 7, span 1): 8 x 6000
            { 48000, 0x92, 59, 90 },
            { 48000, 0x92, 62, 90 },
            { 53700, 0x82, 55, 0 },      // 48000 + (1 - 1 + 0.95) x 6000 = 53700
            { 53700, 0x82, 59, 0 },
            { 53700, 0x82, 62, 0 },

            { 0, 0x9f, 36, 80 },         // kick, steps 0, 4, 8, 12
            { 3000, 0x8f, 36, 0 },
            { 24000, 0x9f, 36, 80 },
            { 27000, 0x8f, 36, 0 },
            { 48000, 0x9f, 36, 80 },
            { 51000, 0x8f, 36, 0 },
            { 72000, 0x9f, 36, 80 },
            { 75000, 0x8f, 36, 0 },
            { 24000, 0x9f, 38, 80 },     // snare, steps 4 and 12
            { 27000, 0x8f, 38, 0 },
            { 72000, 0x9f, 38, 80 },
            { 75000, 0x8f, 38, 0 },
            { 0, 0x9f, 42, 80 },         // hi-hat, the even steps: 2k x 6000, off 3000 later
            { 3000, 0x8f, 42, 0 },
            { 12000, 0x9f, 42, 80 },
            { 15000, 0x8f, 42, 0 },
            { 24000, 0x9f, 42, 80 },
            { 27000, 0x8f, 42, 0 },
            { 36000, 0x9f, 42, 80 },
            { 39000, 0x8f, 42, 0 },
            { 48000, 0x9f, 42, 80 },
            { 51000, 0x8f, 42, 0 },
            { 60000, 0x9f, 42, 80 },
            { 63000, 0x8f, 42, 0 },
            { 72000, 0x9f, 42, 80 },
            { 75000, 0x8f, 42, 0 },
            { 84000, 0x9f, 42, 80 },
            { 87000, 0x8f, 42, 0 },
        };

        HostMidiEvents events;

        for (int pass = 0; pass < passes; ++pass)
            for (const auto& row : table)
                events.push_back ({ pass * threePartPassSamples + row.sample,
                                    { (std::uint8_t) row.status, (std::uint8_t) row.note, (std::uint8_t) row.velocity } });

        std::sort (events.begin(), events.end());
        return events;
    }
}
