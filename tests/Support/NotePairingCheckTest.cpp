/*
 * Feeds hand-written note events to a NotePairingCheck and compares the faults it collects with
 * those each sequence should give. The first test runs a table of sequences, each on a fresh
 * check, through bytes and then stopped. The second passes whole blocks and a direct noteOff, then
 * reads the fault's text.
 */
#include "Support/NotePairingCheck.h"

#include <gtest/gtest.h>

TEST (NotePairingCheck, FaultsEveryBreakOfTheOnOffAlternationAndEveryNoteLeftOn)
{
    struct Event { std::int64_t sample; int status, key, velocity; };
    struct Case { const char* name; std::vector<Event> events; size_t faults; };

    // In the last case the note-off at 493 finds a silent key and the second note-on at 494 a
    // sounding one, which makes 2. The single note-off at 900 ends the key, so stopped adds none.
    const std::vector<Case> cases {
        { "paired notes, keys and channels apart", { { 0, 0x90, 36, 100 }, { 0, 0x91, 36, 100 }, { 5, 0x80, 36, 0 },
                                                     { 5, 0x81, 36, 0 }, { 5, 0x90, 36, 90 }, { 9, 0x80, 36, 0 } }, 0 },
        { "a velocity-0 note-on ends the note", { { 0, 0x90, 36, 100 }, { 5, 0x90, 36, 0 } }, 0 },
        { "a second note-on of a sounding key", { { 0, 0x90, 36, 100 }, { 1, 0x90, 36, 100 }, { 2, 0x80, 36, 0 } }, 1 },
        { "a note-off of a silent key", { { 0, 0x80, 36, 0 } }, 1 },
        { "a note still on after stop", { { 0, 0x90, 36, 100 }, { 0, 0x90, 37, 100 }, { 4, 0x80, 37, 0 } }, 1 },
        { "a doubled pair leaves the key on", { { 493, 0x80, 36, 0 }, { 494, 0x90, 36, 90 }, { 494, 0x90, 36, 90 },
                                                { 900, 0x80, 36, 0 } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selkor::test::NotePairingCheck check;

        for (const auto& e : c.events)
            check.bytes (e.sample, (std::uint8_t) e.status, (std::uint8_t) e.key, (std::uint8_t) e.velocity);

        check.stopped (1000);
        EXPECT_EQ (check.faults.size(), c.faults) << check.report();
        EXPECT_EQ (check.passed(), c.faults == 0);
    }
}

TEST (NotePairingCheck, OutputsArePairedApartAndABlockIsReadAtItsStart)
{
    selkor::test::NotePairingCheck check;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 7);
    // The same channel and key go to outputs 0 and 1, so pairing them together would report a
    // second note-on instead of two sounding notes.
    check.block (512, midi, 0);
    check.block (512, midi, 1);
    EXPECT_EQ (check.soundingCount(), 2);

    // Ends the note on output 1 only, which leaves the one on output 0 as the single fault.
    check.noteOff (600, 3, 60, 1);
    check.stopped (700);
    ASSERT_EQ (check.faults.size(), 1u);
    EXPECT_EQ (check.faults[0], "sample 700: a note still on after stop (output 0, channel 3, key 60)");
}
