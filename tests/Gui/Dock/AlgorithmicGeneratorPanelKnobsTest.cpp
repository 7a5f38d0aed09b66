/*
 * Drives the generator panel's knobs through a real engine and a tick-driven refresh. A table of
 * cases turns one knob, lets it rest for a counted number of ticks and checks whether a roll
 * followed. The other tests read back which knobs are greyed, both from component state and from
 * painted pixels, and compare the value text with the hover bubbles. The table's cases share one
 * engine and panel, so each loop pass ends by putting back what the next one relies on.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/GeneratorPanelFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using Gui::AlgorithmicGeneratorPanel;
using View = AlgorithmicGeneratorPanel::View;
using selkor::test::GeneratorPanelFixture;
using selkor::test::GeneratorView;

namespace
{
    namespace ids = selkor::ids;

    /** The generator panel over the shipped style library, with a grammar-written rhythm of 16
        steps, a melodic line whose sides' sources the test sets, and no chord steps. */
    struct GeneratorKnobsFixture : GeneratorPanelFixture
    {
        GeneratorKnobsFixture()
        {
            // userStyles is a member with its own initializer, so the temporary folder already
            // exists when the constructor body hands it to the loader.
            engine.styleLoader = std::make_unique<Service::StyleLoader> (
                juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), userStyles.folder);
            engine.styleLoader->loadStyleLibrary();

            // These edits pass no undo manager, and the history is cleared at the end, so a test
            // starts with no undo steps from the setup.
            auto state = engine.parameters.state;
            state.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 16 } }), nullptr);
            engine.editableRhythmTree().setProperty (ids::source, "grammar", nullptr);
            melodicSides ("local", "local");
            engine.undoManager.clearUndoHistory();
        }

        // Empties both sides and refills them with 16 equal steps. Calling it again therefore also
        // wipes whatever an earlier roll wrote there.
        void melodicSides (const char* pattern, const char* antiPattern)
        {
            auto state = engine.parameters.state;

            for (const auto anti : { false, true })
            {
                auto side = getOrCreateMelodicPattern (state, anti, nullptr);
                side.removeAllChildren (nullptr);
                side.setProperty (ids::source, anti ? antiPattern : pattern, nullptr);

                for (int i = 0; i < 16; ++i)
                    side.appendChild (juce::ValueTree (ids::step, { { ids::key, 3 } }), nullptr);
            }
        }

        // Takes the parameter's normalised 0 to 1 value, not its display value, and notifies the
        // listeners as a host change would.
        void turn (const char* parameterId, float normalised)
        {
            engine.parameters.getParameter (parameterId)->setValueNotifyingHost (normalised);
        }

        /** What rolls did since the mark: the undo revision and the lines the grammars logged
            about a roll they refused. */
        struct RollWatch
        {
            // The revision is read when the watch is built, and log capturing starts then too, so
            // build it after the setup and just before the action under test.
            explicit RollWatch (SelkorEngine& e) : engine (e), revision (e.undoManager.editRevision.load()) {}

            // Returns "edits/refusals". One undoable edit and no refusal reads "1/0"; a roll that
            // a grammar turned down without writing reads "0/1".
            juce::String trace() const
            {
                int refusals = 0;

                for (const auto& line : log.getLines())
                    if (line.contains ("Grammar") || line.contains ("generateChords"))
                        ++refusals;

                return juce::String (engine.undoManager.editRevision.load() - revision) + "/" + juce::String (refusals);
            }

            // True for a refused roll as well as for one that wrote, so it tells whether a roll
            // was tried, not whether it succeeded.
            bool rolled() const { return trace() != "0/0"; }

            SelkorEngine& engine;
            std::int64_t revision;
            selkor::test::ScopedLogCapture log;
        };

        selkor::test::TemporaryFolder userStyles { "generator-knobs-user-styles" };
    };

    /** The highest alpha of the amber name pixels in knob row i of a content snapshot. */
    int nameAlpha (const juce::Image& image, int row, int namesWidth)
    {
        // Rows are 26 px high, so row 3 covers y 78 to 103. Taking the maximum finds the solid
        // core of the glyphs and ignores their softened edges.
        int alpha = 0;

        for (int y = 26 * row; y < 26 * row + 26; ++y)
            for (int x = 0; x < namesWidth; ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());

        return alpha;
    }
}

TEST_F (GeneratorKnobsFixture, KnobsRestingAfterATurnReRollFromTheStoredSeed)
{
    struct Case
    {
        // Printed through SCOPED_TRACE, so a failure names its case.
        const char* what;
        GeneratorView view;
        const char* knob;
        // Runs before the panel settles and before the watch starts, so its own changes are not
        // taken for a roll.
        std::function<void (GeneratorKnobsFixture&)> prepare;
        // Runs after the watch starts and right before the knob moves, to imitate something else
        // happening at the moment of the turn.
        std::function<void (GeneratorKnobsFixture&)> duringTurn;
        bool rolls;
        const char* actionId;   // the step a roll that wrote leaves, or null
    };

    const auto nothing = [] (GeneratorKnobsFixture&) {};

    const Case cases[] = {
        { "a rhythm knob turned", { 0, 1 }, "RHYTHM:GEN:DENSITY", nothing, nothing, true, nullptr },
        { "a preset load moved the knob", { 0, 1 }, "RHYTHM:GEN:DENSITY", nothing,
          [] (GeneratorKnobsFixture& f) { ++f.engine.bulkChangeCount(); }, false, nullptr },
        { "a bulk load is under way", { 0, 1 }, "RHYTHM:GEN:FILL", nothing,
          [] (GeneratorKnobsFixture& f) { ++f.engine.quietDepth(); }, false, nullptr },
        { "the rhythm was not written by the grammar", { 0, 1 }, "RHYTHM:GEN:DENSITY",
          [] (GeneratorKnobsFixture& f) { f.engine.editableRhythmTree().setProperty (ids::source, "local", nullptr); },
          nothing, false, nullptr },
        { "the rhythm source is trained", { 0, 1 }, "RHYTHM:GEN:DENSITY",
          [] (GeneratorKnobsFixture& f) { f.setSource ("RHYTHM:SOURCE", true); }, nothing, false, nullptr },
        { "chords without steps", { 1, 0 }, "CHORD:GEN:FLOW", nothing, nothing, false, nullptr },
        { "no melodic side written by the grammar", {}, "MELODIC:GEN:DENSITY", nothing, nothing, false, nullptr },
        { "the anti-pattern written by the grammar", {}, "MELODIC:GEN:DENSITY",
          [] (GeneratorKnobsFixture& f)
          {
              // The style is picked first because melodicSides then rewrites both sides, so the
              // steps compared later do not depend on what the pick did.
              f.engine.pickMelodicStyle ("acid-303");
              // Only the anti-pattern counts as grammar-written here, which lets the test prove
              // that the pattern side stays untouched.
              f.melodicSides ("local", "grammar");
          }, nothing, true,
          "melodic-generate-algorithmic" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare (*this);
        show (c.view);
        tick (2);
        // Settles the panel on the prepared state, so that the later turn stands out as the one
        // knob change of this case.
        panel->rereadKnobValues();
        const auto patternSteps = [this]
        {
            // Works on a copy with the side's own properties stripped, so the comparison covers
            // the steps alone and ignores things such as the source.
            auto copy = getMelodicPatternSide (engine.parameters.state, false).createCopy();
            copy.removeAllProperties (nullptr);
            return copy.toXmlString();
        };
        const auto patternBefore = patternSteps();

        RollWatch watch (engine);
        const auto quietBefore = engine.quietDepth();
        c.duringTurn (*this);
        turn (c.knob, 0.8f);
        // This tick follows the turn directly; the quiet ticks are counted after it. With the six
        // below that makes seven ticks without a roll, and the eighth is the one that may roll.
        tick();
        tick (6);
        EXPECT_FALSE (watch.rolled()) << "six quiet ticks are not enough";
        tick();
        EXPECT_EQ (watch.rolled(), c.rolls);
        const auto afterRest = watch.trace();
        // A knob left alone must not roll again, so the trace has to stay exactly as it was after
        // the first roll.
        tick (3);
        EXPECT_EQ (watch.trace(), afterRest) << "one roll per rest";

        // Set only for the case that must write an undo step; the plain rhythm case accepts a
        // refused roll too and has nothing to compare here.
        if (c.actionId != nullptr)
        {
            EXPECT_EQ (engine.undoManager.lastActionId, c.actionId);
            EXPECT_EQ (patternSteps(), patternBefore) << "only the anti-pattern is rolled";
        }

        // One case raises the quiet depth and does not lower it again. Without this the later
        // cases would run as if a bulk load were still under way.
        engine.quietDepth() = quietBefore;
        // Moves the knob off 0.8; several cases use the same knob, and the next turn to 0.8 has to
        // be a real change.
        turn (c.knob, 0.5f);
        setSource ("RHYTHM:SOURCE", false);
        engine.editableRhythmTree().setProperty (ids::source, "grammar", nullptr);
        melodicSides ("local", "local");
    }
}

TEST_F (GeneratorPanelFixture, KnobsTheStyleDoesNotReadAreGreyed)
{
    // No rhythm style in the library: the style reads "accent" and "looseness" only.
    show (0, 1);
    panel->setSize (320, 600);
    tick();
    auto& content = panel->getKnobsContent (View::Rhythm);
    ASSERT_EQ (panel->getKnobsViewport().getViewedComponent(), &content);

    // The index is the knob's place in the content, which is also its painted row, so one number
    // finds both the component and its name pixels.
    struct Row { size_t index; const char* name; bool used; };
    const Row rows[] = { { 3, "accent", true }, { 4, "looseness", true }, { 5, "polymeter", false }, { 0, "density", false } };

    // Taken once, after the tick, and shared by the four rows.
    auto image = selkor::test::snapshotOf (content);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& knob = content.getKnob (row.index);
        EXPECT_EQ (knob.isEnabled(), row.used);
        EXPECT_EQ (holdsOf (knob), row.used ? juce::String() : juce::String ("not used by this style"));
        EXPECT_TRUE (knob.getTooltip().isNotEmpty());
        const auto alpha = nameAlpha (image, (int) row.index, content.namesWidth());
        // A used name is painted almost opaque. An unused one must be faint yet still visible,
        // hence a lower bound as well as an upper one.
        EXPECT_TRUE (row.used ? alpha > 240 : (alpha > 40 && alpha < 90)) << alpha;
    }

    selkor::test::saveSnapshot (*panel, "rhythm-knobs-empty-library");

    // A trained source or a target off the main line disables all eight.
    struct Case { const char* what; GeneratorView view; bool trained; };

    for (const auto& c : { Case { "trained", { 0, 1 }, true }, Case { "automation lanes", { 0, 1, 0, 1 }, false } })
    {
        SCOPED_TRACE (c.what);
        setSource ("RHYTHM:SOURCE", c.trained);
        show (c.view);
        tick();
        // The earlier image shows the previous state, so the pixels have to be captured again for
        // each case.
        image = selkor::test::snapshotOf (content);

        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_FALSE (content.getKnob (i).isEnabled()) << i;
            EXPECT_LT (nameAlpha (image, (int) i, content.namesWidth()), 90) << i;
        }
    }

    setSource ("RHYTHM:SOURCE", false);
    show (1, 0);
    tick();
    // Proves that the chord knobs work on the main line, so the disabled state checked below comes
    // from the automation target.
    EXPECT_TRUE (panel->getKnobsContent (View::Chord).getKnob (0).isEnabled());
    show (1, 0, 0, -1);
    GeneratorView chordAutomation;
    chordAutomation.chord = 1;
    chordAutomation.automation = 1;
    show (chordAutomation);
    tick();

    for (size_t i = 0; i < 8; ++i)
        EXPECT_FALSE (panel->getKnobsContent (View::Chord).getKnob (i).isEnabled()) << i;
}

TEST_F (GeneratorPanelFixture, KnobValuesReadAsTheirBubblesSay)
{
    juce::Component owner;
    Gui::HoverBubbleManager manager (owner);
    panel->registerHoverBubbles (manager);

    auto& chord = panel->getKnobsContent (View::Chord);
    auto& flow = chord.getKnob (0);
    auto& registerKnob = chord.getKnob (7);
    // A fractional value on purpose: 55.4 has to read as 55 in the bubble.
    flow.setValue (55.4);
    registerKnob.setValue (2.0);

    // The knob's own text puts a thin space (U+2009) before the percent sign, while the bubble
    // shows "55%" without it.
    EXPECT_EQ (flow.getTextFromValue (55), "55" + juce::String::charToString ((juce::juce_wchar) 0x2009) + "%");
    EXPECT_FALSE (registerKnob.getTextFromValue (2).contains ("%"));
    EXPECT_EQ (manager.describe (flow, {}).lines.joinIntoString ("|"), "55%");
    EXPECT_EQ (manager.describe (registerKnob, {}).lines.joinIntoString ("|"), registerKnob.getTextFromValue (2).trim());

    // Over the names column a shortened name shows in full; over the knobs, the knob's tooltip.
    panel->setSize (150, 600);
    tick();
    ASSERT_EQ (panel->getKnobsViewport().getViewedComponent(), &chord);
    // Must be above zero, or the point probed below would not lie over a name at all.
    const auto names = chord.namesWidth();
    ASSERT_GT (names, 0);
    // Whether the name fits in the narrow panel depends on the font, so the expectation follows
    // what was drawn instead of assuming that it was cut.
    const auto shortened = chord.drawnName (3) != "sparseness";
    // Row 3 starts at y 78, and 13 more is its middle, y 91.
    const auto overName = chord.bubbleAt ({ names / 2, 26 * 3 + 13 });
    EXPECT_EQ (overName.lines.joinIntoString ("|"), shortened ? juce::String ("sparseness") : juce::String());
    const auto overKnob = chord.bubbleAt (chord.getKnob (2).getBounds().getCentre());
    EXPECT_EQ (overKnob.title, chord.getKnob (2).getTooltip());
    selkor::test::saveSnapshot (*panel, "narrow-chord-knobs");
}
