/*
 * Feeds MIDI events, laid out in step slots, to clipFromStepSlots and checks the notes and
 * controllers that come out. Most tests go through convert, which sorts events into slots by beat
 * and supplies the timing; the last two build the slots by hand to reach null slots and odd
 * timings. Results are compared as short text lines, so a failure shows the whole clip. In a note
 * line, "1+0.5 62 v90 r0 ch1" means start 1, length 0.5, key 62, velocity 90, release 0, channel
 * 1.
 */
#include "Service/Export/MidiClip.h"
#include "Support/ClipText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    using Lines = std::vector<std::string>;

    using selkor::test::clipNoteLines;

    // The kind is printed as its enum number, so reordering MidiClip::ControllerKind changes the
    // expected lines.
    Lines clipControllers (const MidiClip& clip)
    {
        Lines lines;

        for (const auto& c : clip.controllers)
        {
            char text[96];
            std::snprintf (text, sizeof (text), "%g kind%d ch%d #%d =%d", c.beat, (int) c.kind, c.channel, c.number, c.value);
            lines.push_back (text);
        }

        return lines;
    }

    /** An event at a beat of a 24-ticks-a-step, quarter-beat-a-step range, in slot floor (beat x 4). */
    struct SlotEvent
    {
        double beat;
        juce::MidiMessage message;
    };

    // The cast to uint8 is needed: noteOn also has a float overload for velocities from 0 to 1,
    // and a plain int would fit both equally. The same holds for noteOff in the next helper.
    juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }

    juce::MidiMessage off (int note, int velocity = 0, int channel = 1)
    {
        return juce::MidiMessage::noteOff (channel, note, (juce::uint8) velocity);
    }

    // A lengthBeats of 0 lets the length follow from the slots. slotCount must be at least 1 when
    // there are events, since the slot index is clamped to slotCount - 1.
    MidiClip convert (int slotCount, const std::vector<SlotEvent>& events, int transpose = 0, double lengthBeats = 0.0)
    {
        std::vector<juce::MidiMessageSequence> sequences ((size_t) slotCount);

        for (const auto& e : events)
        {
            // Beat 0.75 goes to slot 3. An event at beat 4.0 of 16 slots would be slot 16 and is
            // held in slot 15, which is how the tests place events exactly at the clip's end.
            const auto slot = std::min (slotCount - 1, std::max (0, (int) (e.beat * 4.0)));
            // Time stamps count from the start of the range, not of the slot: 24 ticks a step and
            // 4 steps a beat make 96 ticks a beat. Events with equal times keep the order in which
            // they were added, and the retrigger cases depend on that.
            sequences[(size_t) slot].addEvent (e.message, e.beat * 96.0);
        }

        std::vector<const juce::MidiMessageSequence*> slots;

        // The slots are pointers into sequences, so that vector must not grow after this and has
        // to outlive the conversion.
        for (const auto& s : sequences)
            slots.push_back (&s);

        MidiClip clip;
        clip.id = "melodicA";
        clip.name = "Melodic A";
        clip.channel = 5;
        clipFromStepSlots (clip, slots, { 24.0, 0.25, lengthBeats, transpose });
        return clip;
    }
}

// Pairing goes by key and channel. A note ends at its note-off, at a new note-on of the same key,
// or at the clip's length, whichever comes first.
TEST (MidiClip, NotesPairPerKeyAndAreTrimmedToTheClip)
{
    struct Case { const char* name; std::vector<SlotEvent> events; int transpose; Lines notes; };

    // In the first case the note-on at beat 1 closes the open note with release 0; the note-off at
    // the same beat belongs to that closed note and must not end the new one, which lasts until 2.
    // With the order reversed, the note-off closes the first note and its release of 33 is kept.
    // For the transposes, 120 + 12 = 132 and 5 - 12 = -7 fall outside 0 to 127, so those notes are
    // dropped rather than clamped.
    const Case cases[] = {
        { "note-on first at beat 1: the retrigger swallows the note-off there",
          { { 0.0, on (60) }, { 1.0, on (60) }, { 1.0, off (60) }, { 2.0, off (60) } }, 0,
          { "0+1 60 v100 r0 ch1", "1+1 60 v100 r0 ch1" } },
        { "note-off first at beat 1",
          { { 0.0, on (60) }, { 1.0, off (60, 33) }, { 1.0, on (60) }, { 2.0, off (60) } }, 0,
          { "0+1 60 v100 r33 ch1", "1+1 60 v100 r0 ch1" } },
        { "a retrigger before the note-off at 1.5 closes the first; 1.5 ends the second",
          { { 0.0, on (62) }, { 1.0, on (62, 90) }, { 1.5, off (62) } }, 0,
          { "0+1 62 v100 r0 ch1", "1+0.5 62 v90 r0 ch1" } },
        { "a transpose past 127 drops the note and its note-off",
          { { 0.0, on (120) }, { 0.5, on (60) }, { 1.0, off (120) }, { 1.5, off (60) } }, 12,
          { "0.5+1 72 v100 r0 ch1" } },
        { "below 0 as well",
          { { 0.0, on (5) }, { 0.5, on (60) }, { 1.0, off (5) }, { 1.5, off (60) } }, -12,
          { "0.5+1 48 v100 r0 ch1" } },
        { "an open note is cut at the length; one starting at the length is not kept",
          { { 3.0, on (64) }, { 4.0, on (65) }, { 4.0, off (65) } }, 0,
          { "3+1 64 v100 r0 ch1" } },
        { "velocity 0 ends a note with release 0",
          { { 0.0, on (60) }, { 0.75, on (60, 0) } }, 0,
          { "0+0.75 60 v100 r0 ch1" } },
        { "one key on two channels: two notes",
          { { 0.0, on (60, 100, 1) }, { 0.25, on (60, 80, 2) }, { 0.5, off (60, 0, 1) }, { 1.0, off (60, 0, 2) } }, 0,
          { "0+0.5 60 v100 r0 ch1", "0.25+0.75 60 v80 r0 ch2" } },
        { "a note-off without a note is ignored",
          { { 0.0, off (60) }, { 0.5, on (61) }, { 0.75, off (61) } }, 0,
          { "0.5+0.25 61 v100 r0 ch1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto clip = convert (16, c.events, c.transpose);
        EXPECT_EQ (clipNoteLines (clip), c.notes);
        EXPECT_EQ (clip.stepCount, 16);
        EXPECT_DOUBLE_EQ (clip.lengthBeats, 4.0);
        EXPECT_EQ (clip.id, "melodicA");
        EXPECT_EQ (clip.name, "Melodic A");
        EXPECT_EQ (clip.channel, 5) << "the caller's channel stays";
    }
}

TEST (MidiClip, ControllersKeepTheirValuesAndAreNeverTransposed)
{
    const auto clip = convert (8, { { 0.0, juce::MidiMessage::pitchWheel (2, 12345) },
                                    { 0.25, juce::MidiMessage::programChange (3, 17) },
                                    { 0.5, juce::MidiMessage::controllerEvent (4, 74, 99) },
                                    { 0.75, juce::MidiMessage::channelPressureChange (1, 55) },
                                    { 1.0, juce::MidiMessage::aftertouchChange (1, 60, 10) },
                                    { 2.0, juce::MidiMessage::controllerEvent (1, 7, 1) } },   // at the length
                               12);

    EXPECT_EQ (clipControllers (clip), (Lines { "0 kind3 ch2 #0 =12345", "0.25 kind1 ch3 #0 =17", "0.5 kind0 ch4 #74 =99",
                                                "0.75 kind2 ch1 #0 =55" }));
}

// Without a given length it is slots x beats a step: 6 x 0.5 = 3. With 0 ticks a step no event can
// be placed in time, yet the length still comes out as 6 x 0.25 = 1.5.
TEST (MidiClip, TheLengthComesFromTheTimingOrTheSlots)
{
    struct Case { const char* name; int slots; double ticksPerStep, stepBeats, lengthBeats, expectedLength; size_t notes; };

    for (const auto& c : { Case { "from the slots", 6, 24.0, 0.5, 0.0, 3.0, 1 },
                           Case { "given", 6, 24.0, 0.5, 10.0, 10.0, 1 },
                           Case { "no slots", 0, 24.0, 0.25, 2.0, 2.0, 0 },
                           Case { "no ticks a step", 6, 0.0, 0.25, 0.0, 1.5, 0 },
                           Case { "no beats a step", 6, 24.0, 0.0, 0.0, 0.0, 0 } })
    {
        SCOPED_TRACE (c.name);
        juce::MidiMessageSequence step;
        step.addEvent (on (60), 0.0);
        step.addEvent (off (60), 12.0);

        // Null slots stand for steps without events; they still count towards the length and the
        // step count.
        std::vector<const juce::MidiMessageSequence*> slots ((size_t) c.slots, nullptr);

        if (! slots.empty())
            slots[0] = &step;

        MidiClip clip;
        // A leftover note, to show that the conversion clears the clip: the expected counts are 1
        // or 0, without this one.
        clip.notes.push_back ({});
        clipFromStepSlots (clip, slots, { c.ticksPerStep, c.stepBeats, c.lengthBeats, 0 });
        EXPECT_DOUBLE_EQ (clip.lengthBeats, c.expectedLength);
        EXPECT_EQ (clip.stepCount, c.slots);
        EXPECT_DOUBLE_EQ (clip.stepBeats, c.stepBeats);
        EXPECT_EQ (clip.notes.size(), c.notes);
    }
}

TEST (MidiClip, EventsOfOneBeatKeepSlotOrderThenEventOrder)
{
    // A later slot's event with an earlier time stamp (pulled early) sorts by its beat; equal
    // beats keep slot order.
    juce::MidiMessageSequence first, second;
    // In beats (96 ticks each), key 60 lasts from 0 to 0.25, 61 from 0.125 to 0.375 and 62 from
    // 0.25 to 0.375. Key 61 lies in the third slot but starts before the first slot's note has
    // ended.
    first.addEvent (on (60), 0.0);
    first.addEvent (off (60), 24.0);
    second.addEvent (on (61), 12.0);
    second.addEvent (on (62), 24.0);
    second.addEvent (off (61), 36.0);
    second.addEvent (off (62), 36.0);

    MidiClip clip;
    clipFromStepSlots (clip, { &first, nullptr, &second }, { 24.0, 0.25, 0.0, 0 });
    EXPECT_EQ (clipNoteLines (clip), (Lines { "0+0.25 60 v100 r0 ch1", "0.125+0.25 61 v100 r0 ch1",
                                          "0.25+0.125 62 v100 r0 ch1" }));
}
