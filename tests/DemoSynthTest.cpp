/*
 * Pins down the demo synth's event records, the list that queues them and the choice of a drum
 * kind. The push tests share one shape: a table pairs a callable with its outcome, each case runs
 * on its own list, and memory is compared byte by byte, for single records against one built by
 * event(). The block test goes through a synth's own queue instead, filling it by way of
 * eventQueue() and checking that renderBlock drains it.
 */
#include "DemoSynth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    using Event = DemoSynth::Event;
    using EventList = DemoSynth::EventList;

    /** An event from its fields in record order, reserved bytes 0. */
    Event event (int offset, int drum, int kind, int line, int slot, int note, int velocity, int flagA, int flagB,
                 int length)
    {
        // The reserved bytes are not assigned here, so they hold what Event's own initialisers
        // give them; sameBytes relies on that being alike for each record.
        Event e;
        e.offset = offset;
        e.drum = (std::uint8_t) drum;
        e.kind = kind;
        e.line = line;
        e.slot = slot;
        e.note = note;
        e.velocity = velocity;
        e.flagA = (std::uint8_t) flagA;
        e.flagB = (std::uint8_t) flagB;
        e.length = length;
        return e;
    }

    // Byte for byte, so a stray value in a reserved byte shows too.
    bool sameBytes (const Event& a, const Event& b) { return std::memcmp (&a, &b, sizeof (Event)) == 0; }

    std::string describe (const Event& e)
    {
        return "offset " + std::to_string (e.offset) + " drum " + std::to_string (e.drum) + " kind "
             + std::to_string (e.kind) + " line " + std::to_string (e.line) + " slot " + std::to_string (e.slot)
             + " note " + std::to_string (e.note) + " velocity " + std::to_string (e.velocity) + " flags "
             + std::to_string (e.flagA) + std::to_string (e.flagB) + " length " + std::to_string (e.length);
    }

    using Push = std::function<void (EventList&)>;

    // Note 3, offset 10 and velocity 100 are fixed, so a case that uses this differs by its slot
    // alone.
    void drumHit (EventList& list, int slot) { DemoSynth::pushDrumHit (list, slot, 3, 10, 100); }
}

// A field that changes its size or place is named in the failure. The one-byte drum at 4 is
// followed by kind at 8, which leaves bytes 5 to 7 reserved; bytes 30 and 31 lie likewise between
// flagB and length.
TEST (DemoSynthEvents, TheRecordKeepsItsFieldsAtTheirBytes)
{
    struct Case { const char* field; size_t offset, expected; };

    for (auto c : { Case { "offset", offsetof (Event, offset), 0 }, Case { "drum", offsetof (Event, drum), 4 },
                    Case { "kind", offsetof (Event, kind), 8 }, Case { "line", offsetof (Event, line), 12 },
                    Case { "slot", offsetof (Event, slot), 16 }, Case { "note", offsetof (Event, note), 20 },
                    Case { "velocity", offsetof (Event, velocity), 24 }, Case { "flagA", offsetof (Event, flagA), 28 },
                    Case { "flagB", offsetof (Event, flagB), 29 }, Case { "length", offsetof (Event, length), 32 } })
        EXPECT_EQ (c.offset, c.expected) << c.field;
}

TEST (DemoSynthEvents, EachPushAppendsItsRecord)
{
    struct Case { const char* name; Push push; Event expected; };

    // A melodic push takes line, channel, offset, note, velocity, two flags and length. Channels
    // count from 1 and are clamped into slots 0 to 15: channel 10 becomes slot 9, 0 becomes slot 0
    // and 20 becomes slot 15. Negative offsets become 0, as -7 and -3 show.
    const Case cases[] {
        { "melodic", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 1, 10, 5, 60, 100, true, false, 480); },
          event (5, 0, 0, 1, 9, 60, 100, 1, 0, 480) },
        { "melodic, channel 0 and negative offset",
          [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 0, -7, 48, 90, false, true, 100); },
          event (0, 0, 0, 0, 0, 48, 90, 0, 1, 100) },
        { "melodic, channel 20", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 20, 0, 48, 90, false, false, 1); },
          event (0, 0, 0, 0, 15, 48, 90, 0, 0, 1) },
        { "drum", [] (EventList& l) { DemoSynth::pushDrumHit (l, 20, 13, 100, 90); },
          event (100, 1, 0, 0, 20, 13, 90, 0, 0, 0) },
        { "drum, negative offset", [] (EventList& l) { DemoSynth::pushDrumHit (l, 0, 0, -3, 1); },
          event (0, 1, 0, 0, 0, 0, 1, 0, 0, 0) },
        { "chord note", [] (EventList& l) { DemoSynth::pushChordNote (l, 3, 64, 70, 1000); },
          event (3, 0, 1, 0, 0, 64, 70, 0, 0, 1000) },
        { "chord tie", [] (EventList& l) { DemoSynth::pushChordTie (l, 4, 67, 71, 2000); },
          event (4, 0, 2, 0, 0, 67, 71, 0, 0, 2000) },
        { "chord note off", [] (EventList& l) { DemoSynth::pushChordNoteOff (l, 8, 64); },
          event (8, 0, 3, 0, 0, 64, 0, 0, 0, 0) },
    };

    for (const auto& c : cases)
    {
        EventList list;
        // With one record already in the list, an append has to land at index 1; a push that
        // overwrote the start would leave the count at 1.
        drumHit (list, 1);
        c.push (list);

        ASSERT_EQ (list.count, 2) << c.name;
        EXPECT_TRUE (sameBytes (list.events[1], c.expected)) << c.name << ": " << describe (list.events[1]);
    }
}

TEST (DemoSynthEvents, PushesOutsideTheirRangeOrIntoAFullListAreIgnored)
{
    struct Case { const char* name; Push push; bool fillFirst; };

    const Case cases[] {
        { "melodic line 2", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 2, 1, 0, 60, 100, false, false, 10); }, false },
        { "melodic line -1", [] (EventList& l) { DemoSynth::pushMelodicNote (l, -1, 1, 0, 60, 100, false, false, 10); }, false },
        { "drum slot 21", [] (EventList& l) { drumHit (l, 21); }, false },
        { "drum slot -1", [] (EventList& l) { drumHit (l, -1); }, false },
        { "melodic into a full list", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 1, 0, 60, 100, false, false, 10); }, true },
        { "drum into a full list", [] (EventList& l) { drumHit (l, 0); }, true },
        { "chord note into a full list", [] (EventList& l) { DemoSynth::pushChordNote (l, 0, 60, 100, 10); }, true },
        { "chord tie into a full list", [] (EventList& l) { DemoSynth::pushChordTie (l, 0, 60, 100, 10); }, true },
        { "chord off into a full list", [] (EventList& l) { DemoSynth::pushChordNoteOff (l, 0, 60); }, true },
    };

    for (const auto& c : cases)
    {
        EventList list;

        if (c.fillFirst)
            for (int i = 0; i < DemoSynth::maxEvents; ++i)
                DemoSynth::pushDrumHit (list, 5, 1, i, 64);

        // The comparison spans the whole array, unused slots included, so it also catches a push
        // that writes a record without raising the count.
        const auto before = list;
        c.push (list);

        EXPECT_EQ (list.count, before.count) << c.name;
        EXPECT_EQ (std::memcmp (list.events.data(), before.events.data(), sizeof (list.events)), 0) << c.name;
    }
}

TEST (DemoSynthEvents, EveryBlockEmptiesTheQueueAndAResetIsTaken)
{
    struct Case { const char* name; bool prepared, reset; };

    for (auto c : { Case { "prepared", true, false }, Case { "prepared, reset raised", true, true },
                    Case { "never prepared", false, false } })
    {
        DemoSynth synth;

        if (c.prepared)
            synth.prepare (48000.0);

        // The caller raises this flag and the block lowers it, so it has to read false afterwards
        // in each case. The queue has to empty even without prepare, or events would pile up until
        // the list is full and later pushes are ignored.
        synth.resetRequested.store (c.reset);
        drumHit (synth.eventQueue(), 0);
        DemoSynth::pushChordNoteOff (synth.eventQueue(), 0, 60);
        ASSERT_EQ (synth.queuedEvents().count, 2) << c.name;

        float left[64] {}, right[64] {};
        synth.renderBlock (left, right, 64, 120.0);

        EXPECT_EQ (synth.queuedEvents().count, 0) << c.name;
        EXPECT_FALSE (synth.resetRequested.load()) << c.name;
    }
}

TEST (DemoSynthDrumKinds, NamesMatchWholeInAnyCaseAndOtherwiseTheNoteDecides)
{
    struct Case { const char* name; int note, expected; };

    // A matching name wins over the note: sd gives 1 even at note 20. BDX and a BD with a leading
    // space match nothing and fall back to the note, where the borders are 40 and 60: 39 gives
    // kind 0, 40 and 59 give 8, and 60 gives 12.
    for (auto c : { Case { "oh", 60, 13 }, Case { "XY", 36, 0 }, Case { "XY", 50, 8 }, Case { "XY", 80, 12 },
                    Case { "BDX", 36, 0 }, Case { "", 39, 0 }, Case { "", 40, 8 }, Case { "", 59, 8 },
                    Case { "", 60, 12 }, Case { "Cl", 80, 3 }, Case { "EK", 80, 0 }, Case { "sd", 20, 1 },
                    Case { "MA", 30, 10 }, Case { "cy", 10, 14 }, Case { "CB", 90, 11 }, Case { " BD", 80, 12 } })
        EXPECT_EQ (demoDrumKindForInstrument (c.name, c.note), c.expected) << "\"" << c.name << "\" " << c.note;
}
