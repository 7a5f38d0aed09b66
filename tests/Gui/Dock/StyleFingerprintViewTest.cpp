/*
 * Checks when the fingerprint view cooks, which results it accepts, and what goes into its cook
 * keys and its melodic context. A poll builds a key from the sequencer on show and, if that key is
 * new, hands out a job with a fresh ticket. runJobs then runs the job on the test's own thread,
 * and the result comes back at once and is laid out for the current size. The style library and
 * the visible sequencer must be set before the poll that is to notice them.
 */
#include "Gui/Dock/StyleFingerprintView.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/FingerprintPicture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/StepsPanelFixture.h"
#include "Support/StyleTree.h"

#include <deque>

namespace
{
    namespace ids = selkor::ids;
    using Gui::StyleFingerprintView;

    /** A view on a plug-in engine whose jobs wait in a list until the test runs them, and whose
        results are delivered at once. */
    class StyleFingerprintViewTest : public selkor::test::StepsPanelFixture
    {
    protected:
        std::unique_ptr<StyleFingerprintView> view;
        std::deque<StyleFingerprintView::Job> jobs;
        // Given to each job as its stop flag. It stays false, so a cook started by runJobs goes
        // through to its end.
        std::atomic<bool> neverStop { false };

        void SetUp() override
        {
            build (700, 300);
            view = std::make_unique<StyleFingerprintView> (engine);
            view->setSize (260, 150);
            view->jobRunner = [this] (StyleFingerprintView::Job job) { jobs.push_back (std::move (job)); };
            view->resultPoster = [] (std::function<void()> delivery) { delivery(); };
        }

        // The view was built on the fixture's engine and has to go first. Jobs still in the list
        // are dropped without being run.
        void TearDown() override { view.reset(); }

        void showChordView()
        {
            // Rhythm off and chord on is what makes the next poll choose kind 1, the chord
            // picture.
            panel->setRhythmView (false, false);
            panel->setChordView (true, false);
        }

        void runJobs()
        {
            while (! jobs.empty())
            {
                // Taken out of the list before it runs, because the result is delivered inside the
                // call and the view may then queue another job. The loop picks up such a job as
                // well.
                auto job = std::move (jobs.front());
                jobs.pop_front();
                job (neverStop);
            }
        }

        void polls (int count)
        {
            for (int i = 0; i < count; ++i)
                view->poll();
        }

        /** The view over the generator panel's dark background, kept as the case's PNG. */
        void shoot (const juce::String& caseName) { selkor::test::keepFingerprintView (*view, caseName); }
    };
}

TEST_F (StyleFingerprintViewTest, AChordKeyCooksOnceWithEverySeedAndSettles)
{
    // The key layout and the cook expected here belong to the untrained chord source, so an
    // installed model makes the test meaningless rather than failed.
    if (engine.chordSourceIsTrained())
        GTEST_SKIP() << "a trained chord model is installed";
    showChordView();
    shoot ("before-the-first-poll");
    // Nothing has been looked up before the first poll, so the view reports no style even though
    // the chord sequencer is already on show.
    EXPECT_EQ (view->statusText(), "no style");

    view->poll();
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_TRUE (view->isCooking());
    EXPECT_FALSE (view->isCookPartial()) << "the chord view always cooks every seed";
    // Kept because the pending key is emptied on delivery, when it becomes the last cooked key
    // that is checked below.
    const auto key = view->pendingCookKey();
    EXPECT_TRUE (key.startsWith ("chord|"));
    EXPECT_TRUE (key.endsWith ("|32"));

    runJobs();
    EXPECT_FALSE (view->isCooking());
    EXPECT_EQ (view->lastCookKey(), key);
    EXPECT_TRUE (view->pendingCookKey().isEmpty());
    EXPECT_FALSE (view->figures().empty());
    EXPECT_EQ (view->getTooltip(), "Abstract Impression\nWhat this style does, drawn from the generator itself; context menu to save it as SVG.");
    EXPECT_TRUE (view->getProperties()["selkorHolds"].toString().isNotEmpty());
    shoot ("chord-cooked");

    // Ten polls are more than the seven after which a partial cook is followed by a full one, so a
    // chord cook wrongly treated as partial would show up here.
    polls (10);
    EXPECT_TRUE (jobs.empty()) << "a settled key cooks nothing more";

    // A resize lays the stored result out again without a cook.
    const auto before = view->figures().size();
    // Size changes where the figures lie but not how many there are, so equal counts show that the
    // stored result was used again.
    view->setSize (400, 200);
    EXPECT_TRUE (jobs.empty());
    EXPECT_EQ (view->figures().size(), before);
    shoot ("chord-relaid-at-400x200");

    // Another sequencer clears the picture at once; the stored results stay for a relayout.
    panel->setChordView (false, false);
    panel->setRhythmView (true, false);
    // The poll notices the change of sequencer. Its rhythm job, if there is one, has not run, so
    // no new figures can hide a picture that was not cleared.
    view->poll();
    EXPECT_TRUE (view->figures().empty());
    EXPECT_EQ (view->shownKind(), 0);
}

TEST_F (StyleFingerprintViewTest, StaleAndForeignResultsAreDropped)
{
    if (engine.chordSourceIsTrained())
        GTEST_SKIP() << "a trained chord model is installed";
    showChordView();
    // The queued job is deliberately left unrun: the cook stays open, and the results below are
    // handed in by hand.
    view->poll();
    ASSERT_TRUE (view->isCooking());
    const auto ticket = view->currentTicket();

    Gui::FingerprintCookResult stale;
    // Kind 1 is the kind on show, so the ticket alone is what makes this result unacceptable.
    stale.kind = 1;
    stale.ticket = ticket - 1;
    // Three blank figures, so a result that was wrongly accepted would leave the picture
    // non-empty.
    stale.figures.resize (3);
    view->handleCookResult (stale);
    EXPECT_TRUE (view->isCooking()) << "an older ticket changes nothing";
    EXPECT_TRUE (view->figures().empty());

    Gui::FingerprintCookResult foreign;
    // Here the ticket is right and only the kind is wrong: melodic figures must not appear in the
    // chord view, but the cook they answer is over.
    foreign.kind = 2;
    foreign.ticket = ticket;
    foreign.figures.resize (3);
    view->handleCookResult (foreign);
    EXPECT_FALSE (view->isCooking()) << "another kind still ends the cook";
    EXPECT_TRUE (view->figures().empty());
}

TEST_F (StyleFingerprintViewTest, ASeedCountAboveTheQuickOneSettlesWithAFullCook)
{
    // A style tree with nothing in it gives a library without any style, and with both other
    // sequencers off the view turns to the melodic kind.
    const selkor::test::StyleTree empty;
    engine.styleLoader = std::make_unique<Service::StyleLoader> (empty.factory, empty.user);
    engine.styleLoader->loadStyleLibrary();
    panel->setRhythmView (false, false);
    panel->setChordView (false, false);

    // Without a usable melodic style nothing cooks and the view says why.
    polls (3);
    EXPECT_TRUE (jobs.empty());
    EXPECT_EQ (view->statusText(), "no melodic style");
    shoot ("no-melodic-style");

    // A plain return instead of a skip, since the melodic half above has already been checked.
    if (engine.chordSourceIsTrained())
        return;
    showChordView();
    // 96 lies above the 32 seeds of a quick cook, which is where a rhythm key would get a partial
    // cook first.
    view->setSeeds (96);
    view->poll();
    ASSERT_EQ (jobs.size(), 1u);
    runJobs();
    const auto first = view->currentTicket();
    polls (6);
    EXPECT_EQ (view->currentTicket(), first) << "settled at once: the chord cook used every seed";
}

TEST_F (StyleFingerprintViewTest, TheKeyFollowsSeedsAndChordEditsBumpTheContext)
{
    if (engine.chordSourceIsTrained())
        GTEST_SKIP() << "a trained chord model is installed";
    showChordView();
    view->poll();
    const auto key = view->cookKey();
    EXPECT_EQ (juce::StringArray::fromTokens (key, "|", "").size(), 1 + 1 + 8 + 1) << "chord, genre, eight knobs, seeds";
    view->setSeeds (64);
    // cookKey is worked out afresh at each call, so the new seed count shows without a poll.
    EXPECT_TRUE (view->cookKey().endsWith ("|64"));

    auto state = engine.parameters.state;
    auto pattern = getOrCreateChordPattern (state, nullptr);
    // The step must exist before the revision is read, because adding one is itself a chord edit
    // and would count as well.
    if (pattern.getNumChildren() == 0)
        pattern.appendChild (juce::ValueTree (ids::step), nullptr);
    view->poll();
    const auto revision = view->contextRevisionNow();
    // Written straight into the pattern's tree, so the revision can only rise if the view listens
    // to that tree. One property change counts as one step.
    pattern.getChild (0).setProperty ("key", 5, nullptr);
    EXPECT_EQ (view->contextRevisionNow(), revision + 1);
    // Apart from the seed count in the last field, the key is the one taken before the edit.
    EXPECT_EQ (view->cookKey(), key.upToLastOccurrenceOf ("|", true, false) + "64") << "the chord key does not carry the context";

    struct Case { const char* text; const char* hash; };
    // Each character is added to the running value times 101: "ab" gives 97 * 101 + 98 = 9895, and
    // "{}" gives 123 * 101 + 125 = 12548. Other numbers here would change the keys built from the
    // same text.
    for (const auto c : { Case { "", "0" }, Case { "a", "97" }, Case { "ab", "9895" }, Case { "{}", "12548" } })
        EXPECT_EQ (StyleFingerprintView::patchHashText (c.text), c.hash) << c.text;
}

TEST_F (StyleFingerprintViewTest, TheMelodicContextFoldsChordsAndCountsVisibleDrums)
{
    auto state = engine.parameters.state;
    auto pattern = getOrCreateChordPattern (state, nullptr);
    pattern.removeAllChildren (nullptr);
    // A negative key checks the folding into one octave: -3 becomes 9, while 2 stays as it is.
    for (const auto key : { 2, -3 })
    {
        juce::ValueTree step (ids::step);
        ChordStep chord;
        chord.key = key;
        chord.intervals = parseIntervals ("4,7");
        writeChordStep (step, chord, true, nullptr);
        pattern.appendChild (step, nullptr);
    }

    makeRhythmVoices (2);
    auto rhythm = root.getChildWithName (ids::rhythm);
    rhythm.setProperty (ids::steps, 4, nullptr);
    engine.publishRhythmPattern (-1);
    // The two voices play on different steps, 1 and 2, so the density list shows which of them was
    // counted.
    engine.setRhythmStepTrig (0, 1, true);
    engine.setRhythmStepTrig (1, 2, true);
    // Fetched again after the engine's edits, so the hidden flag is set on the rhythm tree that
    // the root holds now.
    rhythm = root.getChildWithName (ids::rhythm);
    setVoiceHidden (rhythm, 1, true, nullptr);

    // Six steps are longer than both patterns, so two chords and four drum steps have to repeat:
    // step 5 takes the chord at index 1 and the drum step at index 1.
    const auto context = view->buildMelodicCookContext (6);
    const int roots[] { 2, 9, 2, 9, 2, 9 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (context.harmony.chordRoot[(size_t) i], roots[i]) << i;
    EXPECT_TRUE (context.harmony.hasChords);

    ASSERT_TRUE (context.drums.present);
    // An ASSERT, because the checks below index up to 5 and must not run on a shorter list.
    ASSERT_EQ (context.drums.density.size(), 6u);
    // Only the visible voice 0 plays on step 1, and its velocity of 1 out of 127 is the whole
    // density.
    EXPECT_NEAR (context.drums.density[1], 1.0 / 127.0, 1.0e-9) << "an unset velocity counts 1";
    EXPECT_NEAR (context.drums.density[5], 1.0 / 127.0, 1.0e-9) << "the voice's four steps repeat";
    EXPECT_EQ (context.drums.density[2], 0.0) << "a hidden voice adds nothing";
}

TEST_F (StyleFingerprintViewTest, ARhythmKeyCooksQuicklyThenInFullAfterSevenPolls)
{
    // The small style library of the style choice fixtures.
    selkor::test::StyleTree styles;
    juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/StyleChoice").copyDirectoryTo (styles.root);
    styles.copyShipped ("style.schema.json");
    styles.factory.getChildFile ("chord").createDirectory();
    engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
    engine.styleLoader->loadStyleLibrary();

    panel->setChordView (false, false);
    panel->setRhythmView (true, false);
    ASSERT_TRUE (engine.currentRhythmStyleId().isNotEmpty());
    // The next line stores through this pointer, so a missing parameter has to end the test here.
    ASSERT_NE (engine.parameters.getRawParameterValue ("RHYTHM:SOURCE"), nullptr);
    engine.parameters.getRawParameterValue ("RHYTHM:SOURCE")->store (0.0f);     // the algorithmic source
    ASSERT_FALSE (engine.rhythmSourceIsTrained());

    view->setSeeds (96);
    view->poll();
    const auto key = view->pendingCookKey();
    EXPECT_TRUE (key.startsWith ("rhythm|" + engine.currentRhythmStyleId() + "|"));
    // Unlike the chord key, the rhythm key ends with the pattern length, so the seed count is the
    // last field but one.
    EXPECT_TRUE (key.endsWith ("|96|" + juce::String (engine.getPatternLength())));
    EXPECT_TRUE (key.contains ("|f|") || key.contains ("|-|"));
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_TRUE (view->isCookPartial()) << "the quick cook plays 32 of 96 seeds";
    const auto quickTicket = view->currentTicket();

    // The count starts after the poll that began the quick cook: six more polls with the same key
    // leave the ticket alone, and the next one raises it by one.
    polls (6);
    EXPECT_EQ (view->currentTicket(), quickTicket);
    view->poll();
    EXPECT_EQ (view->currentTicket(), quickTicket + 1) << "the seventh poll with the same key starts the full cook";
    EXPECT_FALSE (view->isCookPartial());
    // Neither job has been run, so both the quick and the full cook are still in the list.
    EXPECT_EQ (jobs.size(), 2u);

    // A chord edit leaves the rhythm key alone.
    auto state = engine.parameters.state;
    auto pattern = getOrCreateChordPattern (state, nullptr);
    pattern.appendChild (juce::ValueTree (ids::step), nullptr);
    view->poll();
    EXPECT_EQ (view->cookKey(), key);
}

TEST_F (StyleFingerprintViewTest, AStyleRoleFollowsTheLowestVisibleVoiceOfItsFirstNamedInstrument)
{
    selkor::test::StyleTree styles;
    styles.copyShipped ("style.schema.json");
    styles.factory.getChildFile ("rhythm").createDirectory();
    styles.factory.getChildFile ("chord").createDirectory();
    // The only melodic style in the tree, so it becomes the current one. The role "kick" belongs
    // to the rhythm sequencer, while "hats" is melodic and names two instruments, whose order
    // matters.
    styles.write ("factory/melodic/roled.style.json",
                  R"({ "spec": "selkor-style/1", "id": "roled", "name": "Roled", "entry": { "bass": "bass.pipe" },
                       "rules": { "bass.pipe": { "kind": "pipeline", "stages": [] } },
                       "roles": { "kick": { "sequencer": "rhythm", "instrument": [ "CH" ] },
                                  "hats": { "sequencer": "melodic", "instrument": [ "OH", "CH" ] } } })");
    engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
    engine.styleLoader->loadStyleLibrary();
    ASSERT_EQ (engine.currentMelodicStyleId(), "roled");

    makeRhythmVoices (3);
    auto rhythm = root.getChildWithName (ids::rhythm);
    rhythm.setProperty (ids::steps, 4, nullptr);
    // Two voices carry "OH" and one carries "CH", so both the order of the names and the choice
    // among equal voices come into play.
    const char* instruments[] { "OH", "CH", "OH" };
    for (int v = 0; v < 3; ++v)
        setVoiceInstrument (rhythm, v, instruments[v], nullptr);
    engine.publishRhythmPattern (-1);
    // Each voice hits a different step, 0, 1 or 3, so the resulting hits tell which voice was
    // followed.
    engine.setRhythmStepTrig (0, 0, true);
    engine.setRhythmStepTrig (1, 1, true);
    engine.setRhythmStepTrig (2, 3, true);
    rhythm = root.getChildWithName (ids::rhythm);
    setVoiceHidden (rhythm, 0, true, nullptr);

    // Eight steps are two rounds of the four-step pattern, so a hit on step 3 comes back on step
    // 7.
    const auto context = view->buildMelodicCookContext (8);
    const auto& hits = context.drums.roleHits;
    EXPECT_EQ (hits.count ("kick"), 0u) << "a rhythm role is the drums' own";
    ASSERT_EQ (hits.count ("hats"), 1u);
    // "OH" comes first: voice 0 is hidden, so voice 2 plays the role, on step 3 of every four.
    EXPECT_EQ (hits.at ("hats"), std::vector<bool> ({ false, false, false, true, false, false, false, true }));

    // In the melodic view a chord edit changes the key, through the listened context.
    panel->setRhythmView (false, false);
    panel->setChordView (false, false);
    engine.parameters.getRawParameterValue ("MELODIC:SOURCE")->store (0.0f);
    auto state = engine.parameters.state;
    auto chords = getOrCreateChordPattern (state, nullptr);
    view->poll();
    const auto key = view->cookKey();
    ASSERT_TRUE (key.startsWith ("melodic|roled|"));
    // No poll follows, so the difference comes from the edit raising the context revision, which
    // the melodic key includes.
    chords.appendChild (juce::ValueTree (ids::step), nullptr);
    EXPECT_NE (view->cookKey(), key);
}

TEST_F (StyleFingerprintViewTest, AViewDeletedDuringACookStopsItAndDropsTheLateResult)
{
    if (engine.chordSourceIsTrained())
        GTEST_SKIP() << "a trained chord model is installed";
    showChordView();

    // The view's own worker and the posted delivery this time.
    view->jobRunner = nullptr;
    view->resultPoster = nullptr;
    // With the usual 32 seeds the cook could be over before the view is deleted, and there would
    // be nothing left to stop.
    view->setSeeds (4096);
    view->poll();
    ASSERT_TRUE (view->isCooking());

    view.reset();       // stops the cook at its next trial
    // A delivery posted before the deletion is still waiting in the message queue. Running the
    // loop lets it arrive, and it must not touch the deleted view.
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle()) << "a late delivery finds the view gone and does nothing";
}

TEST_F (StyleFingerprintViewTest, AKnobWithoutItsParameterAddsNothingToTheKey)
{
    // Stands in for the parameter lookup: two ids have a value, and any other id counts as a knob
    // that does not exist.
    const auto valueOf = [] (const juce::String& id) -> std::optional<int>
    {
        if (id == "RHYTHM:GEN:DENSITY") return 40;
        if (id == "RHYTHM:GEN:FILL")    return -7;
        return std::nullopt;
    };

    // Each value brings its own leading bar, in the order of the names given. A missing knob
    // leaves out the bar too, so it makes no empty field.
    EXPECT_EQ (StyleFingerprintView::knobKeyText ("RHYTHM:GEN:", { "DENSITY", "GONE", "FILL" }, valueOf), "|40|-7");
    EXPECT_EQ (StyleFingerprintView::knobKeyText ("RHYTHM:GEN:", { "FILL", "DENSITY" }, valueOf), "|-7|40");
    EXPECT_EQ (StyleFingerprintView::knobKeyText ("RHYTHM:GEN:", { "GONE" }, valueOf), "");
    EXPECT_EQ (StyleFingerprintView::knobKeyText ("MELODIC:GEN:", { "DENSITY" }, valueOf), "") << "the prefix is part of the id";

    // Every knob the engine has counts: the chord key holds one field per knob of its eight.
    if (! engine.chordSourceIsTrained())
    {
        showChordView();
        view->poll();
        EXPECT_EQ (juce::StringArray::fromTokens (view->cookKey(), "|", "").size(), 1 + 1 + 8 + 1);
    }
}

TEST_F (StyleFingerprintViewTest, AViewWithoutWidthLaysItsFiguresOutForOnePixel)
{
    if (engine.chordSourceIsTrained())
        GTEST_SKIP() << "a trained chord model is installed";

    // The expected figures come from the same layout function with the same input, so the values
    // are compared exactly, without a tolerance.
    const auto expectSameFigures = [] (const std::vector<Gui::FingerprintShape>& shown, const std::vector<Gui::FingerprintShape>& expected)
    {
        // Leaves the lambda when the counts differ, before the loop could index past the shorter
        // list.
        ASSERT_EQ (shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (shown[i].kind, expected[i].kind);
            EXPECT_EQ (shown[i].centre, expected[i].centre);
            EXPECT_EQ (shown[i].radius, expected[i].radius);
            EXPECT_EQ (shown[i].area, expected[i].area);
            EXPECT_EQ (shown[i].points, expected[i].points);
        }
    };

    showChordView();
    view->poll();
    runJobs();
    ASSERT_FALSE (view->figures().empty());

    // A resize to no width lays the stored result out for one pixel.
    view->setSize (0, 150);
    // The height stays at 150; only the width of 0 is raised to 1.
    expectSameFigures (view->figures(), Gui::chordFigures (view->chordResult(), view->chordSettings, 1.0f, 150.0f));

    // So does a cook started while the view has no width.
    view->setSeeds (64);
    view->poll();
    runJobs();
    // Makes sure the new cook has arrived. Otherwise the comparison below would only look at the
    // earlier result again.
    ASSERT_EQ (view->lastCookKey(), view->cookKey());
    expectSameFigures (view->figures(), Gui::chordFigures (view->chordResult(), view->chordSettings, 1.0f, 150.0f));
    view->setSize (260, 150);
    shoot ("relaid-after-no-width");
}
