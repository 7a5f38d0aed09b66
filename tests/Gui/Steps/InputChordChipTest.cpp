/*
 * Checks a small component that shows the notes held on the input, lets them be dragged as a text
 * description and releases them on a click. Held notes are published to the engine, and the chip
 * picks them up when its timerCallback() runs, which the tests call by hand. The text it shows is
 * read back from a component property. Clicks and drags are simulated, and their effect is
 * observed on the engine's key states, a request flag and the host that receives the drag.
 */
#include "Gui/Steps/InputChordChip.h"

#include "Selkor.h"
#include "Service/Chords/ChordSymbols.h"
#include "Service/Patterns/ChordPattern.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    namespace props = selkor::componentProperties;

    // Offsets are semitones above the root, which is not listed itself: 4 and 7 stand for a chord
    // of three notes.
    ChordShape majorTriad()
    {
        const int offsets[] = { 4, 7 };
        return ChordShape::fromIntervals (offsets, 2);
    }

    /** The device column's dark background behind the chip; a drag container when asked. */
    struct ChipHost : juce::Component
    {
        ChipHost (Gui::InputChordChip& chipToHold, int width, int height) : chip (chipToHold)
        {
            addAndMakeVisible (chip);
            setSize (width, height);
        }

        // The chip belongs to the fixture and may go into another host afterwards, so it is
        // detached and left alive.
        ~ChipHost() override { removeChildComponent (&chip); }

        void resized() override { chip.setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1a1a1a)); }

        Gui::InputChordChip& chip;
    };

    // Adding the container base is the whole difference from ChipHost: the chip finds a drag
    // container among its parents or it doesn't. The fields record how many drags started and what
    // the last one carried.
    struct DragHost : ChipHost, juce::DragAndDropContainer
    {
        using ChipHost::ChipHost;

        void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
        {
            ++drags;
            description = details.description;
        }

        int drags = 0;
        juce::var description;
    };

    /** Counts the note-offs that reach the keyboard display. */
    struct NoteOffCounter : juce::MidiKeyboardState::Listener
    {
        // Note-ons are ignored. Note-offs keep their order of arrival, so a test can compare the
        // exact notes and not just their number.
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override {}
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { notes.push_back (note); }

        std::vector<int> notes;
    };

    // The engine comes from the base class, so it exists before the chip that refers to it and is
    // destroyed after it.
    class InputChordChipTest : public selkor::test::EngineFixture
    {
    protected:
        void hold (std::initializer_list<std::int32_t> notes, bool latched = false)
        {
            const std::vector<std::int32_t> list (notes);
            engine.publishHeldInput (list.data(), (int) list.size(), latched);
            // Runs the update at once instead of waiting for the timer. A hidden chip skips it,
            // which is why SetUp() makes the chip visible.
            chip.timerCallback();
        }

        juce::String holds() const { return chip.getProperties()[props::selkorHolds].toString(); }

        // Two separate key states: this one holds the keys down on the input, the next one what
        // the keyboard display shows. A release can touch one without the other.
        juce::MidiKeyboardState& liveKeys() { return SelkorEngineTestAccess::crossThread (engine).liveInputKeys.state; }
        juce::MidiKeyboardState& shownKeys() { return SelkorEngineTestAccess::crossThread (engine).sentKeys.state; }
        bool releaseRequested() { return SelkorEngineTestAccess::midiInputState (engine).inputKeys.resetLatchRequested.load(); }

        void SetUp() override { chip.setVisible (true); }

        Gui::InputChordChip chip { engine };
    };
}

TEST_F (InputChordChipTest, ShowsWhatIsHeld)
{
    ChipHost host (chip, 170, 40);

    struct Case
    {
        const char* name;
        std::vector<std::int32_t> notes;
        bool latched;
        bool chord;
        juce::String holds;
    };

    // The expected name comes from the same function for the same notes, so the test checks the
    // sentence around it and not the naming rules.
    const int triad[] = { 60, 64, 67 };
    const auto triadName = chordNameFromNotes (triad, 3);
    // Note 60 is written C3, as 60 / 12 - 2 = 3, and 37 is C#1. A single note makes showsChord()
    // true although its text says it is not a chord. The latched case adds a second line to the
    // same text.
    const Case cases[] = {
        { "nothing_held", {}, false, false, "no chord held" },
        { "one_note", { 60 }, false, true, "one note: C3, not a chord" },
        { "triad", { 60, 64, 67 }, false, true, triadName + " held: C3 E3 G3" },
        { "triad_latched", { 60, 64, 67 }, true, true, triadName + " held: C3 E3 G3\nsustain on: notes only get added" },
        { "sharps_low", { 37, 41, 44, 47 }, false, true, chordNameFromNotes (std::vector<int> ({ 37, 41, 44, 47 }).data(), 4) + " held: C#1 F1 G#1 B1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.publishHeldInput (c.notes.data(), (int) c.notes.size(), c.latched);
        chip.timerCallback();

        EXPECT_EQ ((int) chip.shownInput().count, (int) c.notes.size());
        EXPECT_EQ (chip.showsChord(), c.chord);
        EXPECT_EQ (holds(), c.holds);
        selkor::test::saveSnapshot (host, c.name);
    }

    // Below 26 px of content only the name shows; from there the notes go under it.
    hold ({ 60, 64, 67 }, true);
    host.setSize (170, 28);
    selkor::test::saveSnapshot (host, "triad_latched_one_row");
    host.setSize (170, 60);
    selkor::test::saveSnapshot (host, "triad_latched_two_rows");
}

// The held input stays published in the engine, so after the chip is shown one more timer call is
// enough to pick it up, without publishing again.
TEST_F (InputChordChipTest, ReadsTheEngineOnlyWhileVisible)
{
    chip.setVisible (false);
    hold ({ 60, 64, 67 });
    EXPECT_EQ ((int) chip.shownInput().count, 0);
    EXPECT_EQ (holds(), "no chord held");

    chip.setVisible (true);
    chip.timerCallback();
    EXPECT_EQ ((int) chip.shownInput().count, 3);
    EXPECT_TRUE (chip.showsChord());
}

TEST_F (InputChordChipTest, DescribesTheHeldChordForADrag)
{
    hold ({ 60, 64, 67 });
    const auto description = Gui::InputChordChip::dragDescriptionFor (chip.shownInput());
    // The fields after the prefix are root, octave and inversion, followed by the intervals. Notes
    // 60, 64 and 67 give root 0, octave 3 and inversion 0.
    EXPECT_TRUE (description.startsWith ("input-chord:0:3:0:")) << description;

    Gui::InputChordChip::DragChord parsed;
    ASSERT_TRUE (Gui::InputChordChip::parseDragDescription (description, parsed));
    EXPECT_EQ (parsed.root, 0);
    EXPECT_EQ (parsed.octave, 3);
    EXPECT_EQ (parsed.inversion, 0);
    EXPECT_EQ (parsed.intervals, majorTriad());

    // The first inversion keeps the root's pitch class and octave and says it is inverted.
    const SelkorEngine::HeldInput inverted { 3, { 64, 67, 72 }, false };
    EXPECT_TRUE (Gui::InputChordChip::dragDescriptionFor (inverted).startsWith ("input-chord:0:")) ;
    ASSERT_TRUE (Gui::InputChordChip::parseDragDescription (Gui::InputChordChip::dragDescriptionFor (inverted), parsed));
    EXPECT_GT (parsed.inversion, 0);
    EXPECT_EQ (parsed.intervals, majorTriad());

    // Nothing held gives an empty description, not one with default values.
    EXPECT_TRUE (Gui::InputChordChip::dragDescriptionFor ({}).isEmpty());
}

TEST (InputChordChipParse, ReadsAndClampsDescriptions)
{
    using Chip = Gui::InputChordChip;
    const auto triad = formatIntervals (majorTriad());

    struct Case
    {
        const char* name;
        juce::var description;
        bool accepted;
        int root, octave, inversion;
        bool triadIntervals;
    };

    // Numbers out of range are clamped, not wrapped or refused: root 14 becomes 11, octave 9
    // becomes 7 and -5 becomes -2, inversion 12 becomes 8. With four fields the inversion is
    // absent and reads as 0. Rejected input leaves the defaults: root 0, octave 2, inversion 0 and
    // no intervals.
    const Case cases[] = {
        { "five_fields", "input-chord:0:3:0:" + triad, true, 0, 3, 0, true },
        { "four_fields", "input-chord:4:5:" + triad, true, 4, 5, 0, true },
        { "inverted", "input-chord:7:1:2:" + triad, true, 7, 1, 2, true },
        { "root_too_high", "input-chord:14:3:0:" + triad, true, 11, 3, 0, true },
        { "octave_too_high", "input-chord:0:9:0:" + triad, true, 0, 7, 0, true },
        { "octave_too_low", "input-chord:0:-5:0:" + triad, true, 0, -2, 0, true },
        { "inversion_too_high", "input-chord:0:3:12:" + triad, true, 0, 3, 8, true },
        { "empty_root", "input-chord::3:0:" + triad, false, 0, 2, 0, false },
        { "no_octave", "input-chord:4", false, 0, 2, 0, false },
        { "other_prefix", "chord-block:0:3:0:" + triad, false, 0, 2, 0, false },
        { "prefix_without_colon", "input-chords:0:3:0:" + triad, false, 0, 2, 0, false },
        { "not_a_string", juce::var (42), false, 0, 2, 0, false },
        { "empty_var", juce::var(), false, 0, 2, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Chip::DragChord parsed;
        // Values that differ from the defaults show that a rejected description resets the result
        // instead of leaving the old chord in it.
        parsed.root = 5;   // what an earlier read left behind
        parsed.octave = 6;
        EXPECT_EQ (Chip::parseDragDescription (c.description, parsed), c.accepted);
        EXPECT_EQ (parsed.root, c.root);
        EXPECT_EQ (parsed.octave, c.octave);
        EXPECT_EQ (parsed.inversion, c.inversion);
        EXPECT_EQ (parsed.intervals, c.triadIntervals ? majorTriad() : ChordShape());
    }
}

// With the latch on, a click only raises the request flag. The display gets no note-offs and the
// three input keys stay down.
TEST_F (InputChordChipTest, ClickReleasesALatchedChordThroughTheRequest)
{
    NoteOffCounter offs;
    shownKeys().addListener (&offs);
    chip.setSize (170, 40);
    hold ({ 60, 64, 67 }, true);
    // Cleared first, so that finding it set afterwards can only be the click's doing.
    SelkorEngineTestAccess::midiInputState (engine).inputKeys.resetLatchRequested.store (false);

    for (auto note : { 60, 64, 67 })
        liveKeys().noteOn (1, note, 1.0f);

    selkor::test::mouse::click (chip, { 20.0f, 20.0f });
    EXPECT_TRUE (releaseRequested());
    EXPECT_TRUE (offs.notes.empty());
    EXPECT_EQ (engine.liveInputKeysDown().size(), 3u);
    // The listener is a local object while the key state belongs to the engine, so it has to be
    // removed before the test returns.
    shownKeys().removeListener (&offs);
}

// The opposite path to the latched case: the click lifts the keys itself, on the input and on the
// display, and leaves the request flag alone.
TEST_F (InputChordChipTest, ClickReleasesAnUnlatchedChordByNoteOffs)
{
    chip.setSize (170, 40);
    hold ({ 60, 64, 67 });
    SelkorEngineTestAccess::midiInputState (engine).inputKeys.resetLatchRequested.store (false);

    // The keys are down on the input and shown on the display as the live input shows them.
    for (auto note : { 60, 64, 67 })
    {
        liveKeys().noteOn (1, note, 1.0f);
        // The display state must have these notes down, because a MidiKeyboardState tells its
        // listeners about a note-off only for a key that is on.
        engine.scheduleNoteEvent (0, 16, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100),
                                  SelkorEngine::VisualKeyFrom::immediate, 0);
    }

    NoteOffCounter offs;
    shownKeys().addListener (&offs);
    selkor::test::mouse::click (chip, { 20.0f, 20.0f });
    shownKeys().removeListener (&offs);

    EXPECT_EQ (offs.notes, std::vector<int> ({ 60, 64, 67 }));
    EXPECT_TRUE (engine.liveInputKeysDown().empty());
    EXPECT_FALSE (releaseRequested());

    // A drag is no click: nothing is released.
    liveKeys().noteOn (1, 60, 1.0f);
    // The click above emptied the input, so the one key expected here is the note just pressed,
    // still down after a drag of 40 px.
    selkor::test::mouse::drag (chip, { 20.0f, 20.0f }, { 60.0f, 20.0f });
    EXPECT_EQ (engine.liveInputKeysDown().size(), 1u);
}

// A drag needs both a held chord and a container above the chip; the two failing cases each take
// away one of them.
TEST_F (InputChordChipTest, DragsOnlyAChordAndOnlyFromADragContainer)
{
    struct Case { const char* name; bool container; std::vector<std::int32_t> notes; int drags; };

    for (const auto& c : { Case { "chord_in_container", true, { 60, 64, 67 }, 1 },
                           Case { "nothing_held", true, {}, 0 },
                           Case { "no_container", false, { 60, 64, 67 }, 0 } })
    {
        SCOPED_TRACE (c.name);
        engine.publishHeldInput (c.notes.data(), (int) c.notes.size(), false);
        chip.timerCallback();

        std::unique_ptr<ChipHost> host;
        // A second, non-owning pointer to the same host, kept to read the drag records. It stays
        // null when the host is no container.
        DragHost* dragHost = nullptr;

        if (c.container)
            host.reset (dragHost = new DragHost (chip, 170, 40));
        else
            host = std::make_unique<ChipHost> (chip, 170, 40);

        // The simulated mouse works on desktop windows, so the host has to be one and be visible
        // before the press.
        host->addToDesktop (0);
        host->setVisible (true);
        // Taken before the press, so that the difference during the drag counts just what the drag
        // added.
        const auto childrenBefore = host->getNumChildComponents();

        {
            // The block ends the mouse's life before the host leaves the desktop.
            selkor::test::DesktopMouse mouse;
            ASSERT_TRUE (mouse.press (chip, { 20.0f, 20.0f }));

            // Moves in steps of 10 px, from 30 to 80, as a real drag would, instead of jumping to
            // the end.
            for (float x = 30.0f; x <= 80.0f; x += 10.0f)
                mouse.moveTo (chip, { x, 22.0f });

            // The drag's picture lives in the container while the drag lasts.
            EXPECT_EQ (host->getNumChildComponents() - childrenBefore, c.drags);
            mouse.release (chip, { 80.0f, 22.0f });
        }

        if (dragHost != nullptr)
        {
            EXPECT_EQ (dragHost->drags, c.drags);

            if (c.drags > 0)
                EXPECT_EQ (dragHost->description.toString(), Gui::InputChordChip::dragDescriptionFor (chip.shownInput()));
        }

        host->removeFromDesktop();
    }
}

// The limits are 9 px of width and 7 px of height, and either one falling short is enough to draw
// nothing. Each case changes one side and keeps the other ample.
TEST_F (InputChordChipTest, TooSmallAChipDrawsNothing)
{
    hold ({ 60, 64, 67 }, true);

    struct Case { int width, height; bool draws; };

    for (auto c : { Case { 8, 40, false }, Case { 170, 6, false }, Case { 9, 40, true }, Case { 170, 7, true } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        chip.setSize (c.width, c.height);
        // The chip has no host here, so no background is painted and any pixel that isn't
        // transparent is the chip's own.
        const auto image = selkor::test::snapshotOf (chip);
        const auto painted = image.getWidth() * image.getHeight()
                             - selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0);
        EXPECT_EQ (painted > 0, c.draws);
    }
}

TEST_F (InputChordChipTest, TellsTheEditorAndAccessibilityWhatItIs)
{
    EXPECT_EQ (chip.getTitle(), "Input chord");
    EXPECT_EQ ((int) chip.getProperties()[props::selkorContextRoute], 1);
    // Only the start and the end of the tooltip are fixed, so the text between them can change
    // freely.
    EXPECT_TRUE (chip.getTooltip().startsWith ("Input chord\nThe chord you are playing on the MIDI input."));
    EXPECT_TRUE (chip.getTooltip().endsWith ("through the chord sequencer's output."));
    EXPECT_TRUE (chip.hasIcon());
    // The text has to be there from the start, before any input is published or timerCallback() is
    // called by the test.
    EXPECT_EQ (holds(), "no chord held");
}
