/*
 * Checks how a melodic line is rendered offline into a MIDI sequence: how many steps it covers,
 * which notes and flags each step gets, and that rendering in slices gives the same events as one
 * call. The fixture clears the pattern, and a test sets the few steps it needs. It then takes the
 * finished line from a single call, or begins a handle, renders slices until told it is finished,
 * and reads the events. Times are in ticks, 24 to a step. Lanes have to be set before a render
 * begins, because beginning it fixes the step count.
 */
#include "Engine/Playback/MelodicLineRender.h"
#include "Support/EngineFixture.h"
#include "Support/NotePairingCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
    enum LineLane { lineMute = 0, lineDevice = 1, lineAccent = 2, lineSlide = 3, lineRatchet = 4, lineLength = 5,
                    lineOctave = 6, linePattern = 7, lineKey = 8, lineVelocity = 9, lineEntropy = 10 };

    using Lines = std::vector<std::string>;

    /** "ticks on|off note [velocity] ch channel" or "ticks: bytes" for anything else. */
    std::string lineDescribe (const juce::MidiMessage& m)
    {
        // %g drops trailing zeros, so 48.0 reads "48" and 50.4 reads "50.4". It keeps six
        // significant digits, so smaller differences in time do not show.
        char time[32];
        std::snprintf (time, sizeof (time), "%g", m.getTimeStamp());
        juce::String text (time);

        // JUCE counts a note-on with velocity 0 as a note-off, so it is described as "off".
        // Controllers fall through to the hex bytes, which keeps automation in the comparisons
        // too.
        if (m.isNoteOn())
            text << " on " << m.getNoteNumber() << " " << (int) m.getVelocity() << " ch " << m.getChannel();
        else if (m.isNoteOff())
            text << " off " << m.getNoteNumber() << " ch " << m.getChannel();
        else
            for (int i = 0; i < m.getRawDataSize(); ++i)
                text << " " << juce::String::toHexString ((int) m.getRawData()[i]).paddedLeft ('0', 2);

        return text.toStdString();
    }

    Lines lineDescribe (const juce::MidiMessageSequence& sequence)
    {
        Lines lines;

        for (const auto* event : sequence)
            lines.push_back (lineDescribe (event->message));

        return lines;
    }

    /** Every note-on has its note-off in the sequence's order, and nothing sounds at the end. */
    std::string linePairingFaults (const juce::MidiMessageSequence& sequence)
    {
        selkor::test::NotePairingCheck check;

        // Rounding down keeps times before tick 0 apart from those after it: -0.5 becomes -1,
        // where a plain cast would give 0. An early first step can start there.
        for (const auto* event : sequence)
            check.message ((std::int64_t) std::floor (event->message.getTimeStamp()), event->message);

        check.stopped (0);

        // This looks at JUCE's own links between note-on and note-off, which the check above
        // cannot see, as it is given single messages. A note-on without a link gives -1 even if a
        // fitting note-off follows.
        for (int i = 0; i < sequence.getNumEvents(); ++i)
            if (sequence.getEventPointer (i)->message.isNoteOn() && sequence.getIndexOfMatchingKeyUp (i) < 0)
                return "note-on " + std::to_string (i) + " is not paired";

        return check.passed() ? std::string() : check.report();
    }

    /** A 16-step melodic line on channels 1 (A) and 2 (B), every lane clear. */
    class MelodicLineRender : public selkor::test::EngineFixture
    {
    protected:
        // Also called by hand between the cases of a table, so it must put back whatever a case
        // changes, such as the lane cycles.
        void SetUp() override
        {
            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues().channelA, 1);
            bind (engine.cachedValues().channelB, 2);
            bind (engine.cachedValues().baseAccent, 100);
            bind (engine.cachedValues().distributeA, 0);
            bind (engine.cachedValues().swing, 50.0f);
            bind (engine.cachedValues().swingGrid, 1);
            bind (engine.melodicSequencer.phraseZoom, 0);

            for (auto& lane : engine.melodicSequencer.laneParameters)
            {
                bind (lane.values[0], 1);   // iterations
                bind (lane.values[1], 1);   // repeats
            }

            // Both step sets are cleared, because a step with linePattern on takes its micro from
            // antiSteps instead of patternSteps.
            for (auto* steps : { &engine.melodicSequencer.patternSteps, &engine.melodicSequencer.antiSteps })
                for (auto& step : *steps)
                    for (int lane = lineMute; lane <= lineEntropy; ++lane)
                        bind (step.values[(size_t) lane], 0);

            for (auto* steps : { &engine.melodicSequencer.patternSteps, &engine.melodicSequencer.antiSteps })
                for (auto& step : *steps)
                    bind (step.values[(size_t) MelodicStepRecord::micro], 0);
        }

        void set (int step, LineLane lane, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) lane], value);
        }

        // The offset moves notes only in a render with withTiming; otherwise the line still lists
        // the micro number, but its events stay on the grid.
        void setMicro (int step, int micro, bool anti = false)
        {
            auto& steps = anti ? engine.melodicSequencer.antiSteps : engine.melodicSequencer.patternSteps;
            bind (steps[(size_t) step].values[(size_t) MelodicStepRecord::micro], micro);
        }

        /** Lane 1 cycles over 3 passes, lane 2 over 2 x 2: the line repeats after 12. */
        void cycleOverThreeAndFourPasses()
        {
            bind (engine.melodicSequencer.laneParameters[lineDevice].values[0], 3);
            bind (engine.melodicSequencer.laneParameters[lineAccent].values[0], 2);
            bind (engine.melodicSequencer.laneParameters[lineAccent].values[1], 2);
            // The callers' step counts rest on this: 12 passes of 16 steps make 192. ASSERT_EQ
            // needs a void function and returns from this helper only, so the test itself goes on
            // after a failure.
            ASSERT_EQ (engine.getPatternCycleLength(), 12);
        }

        void automate()
        {
            selkor::test::bindMelodicControllerLane (engine, [this] (auto& cached, auto value) { bind (cached, value); });
        }

        /** Keys, slides, a ratchet and a step on Melodic B: a line that exercises every path. */
        void busyLine()
        {
            // The keys run 0 to 4 and start again, so neighbours differ and the slide on step 2
            // goes from key 2 to key 3. Step 7 would get key 2; it is set to 1 below to match step
            // 6, because a slide into the same key makes a tie.
            for (int s = 0; s < 16; ++s)
                set (s, lineKey, s % 5);

            set (2, lineSlide, 100);
            set (6, lineSlide, 100);
            set (7, lineKey, 1);           // 6 ties into 7
            set (5, lineRatchet, 100);
            set (9, lineDevice, 100);
            set (11, lineMute, 100);
            set (15, lineSlide, 100);
            set (15, lineKey, 0);          // held over the pass's end into step 0
            setMicro (3, 60);
            setMicro (0, -96);
        }

        RenderedMelodicLine renderWith (MelodicRenderRequest request) { return renderMelodicLineWith (engine, request); }

        /** The same request rendered slice steps at a time. */
        juce::MidiMessageSequence renderInSlices (const MelodicRenderRequest& request, int slice)
        {
            // The handle carries the state from one call to the next. A slice of 0 renders all the
            // steps that are left, so this method with 0 is the render in one call.
            MelodicRenderHandle handle;
            beginMelodicRender (handle, engine, request);

            for (int calls = 0; ! renderMelodicSteps (handle, engine, slice); ++calls)
                if (calls > 100000)
                    ADD_FAILURE() << "the render never finished";

            return melodicRenderEvents (handle);
        }
    };

    std::vector<double> lineNoteOnTimes (const juce::MidiMessageSequence& sequence)
    {
        std::vector<double> times;

        for (const auto* event : sequence)
            if (event->message.isNoteOn())
                times.push_back (event->message.getTimeStamp());

        return times;
    }
}

TEST_F (MelodicLineRender, AMutedLineAndAnEmptyHandleRenderNothingAndAreFinished)
{
    // A handle that was never begun counts as finished, so a loop that runs until
    // renderMelodicSteps returns true ends at once.
    MelodicRenderHandle empty;
    EXPECT_TRUE (renderMelodicSteps (empty, engine, 4));
    EXPECT_EQ (renderedStepCount (empty), 0);
    EXPECT_EQ (melodicRenderTotal (empty), 0);
    EXPECT_EQ (melodicRenderEvents (empty).getNumEvents(), 0);

    auto* mute = engine.parameters.getParameter ("MELODIC:MUTE");
    ASSERT_NE (mute, nullptr);
    mute->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (engine.isMelodicMuted());

    MelodicRenderHandle handle;
    EXPECT_EQ (beginMelodicRender (handle, engine, {}), 0);
    EXPECT_TRUE (renderMelodicSteps (handle, engine, 0));
    EXPECT_EQ (renderedStepCount (handle), 0);
    EXPECT_EQ (melodicRenderTotal (handle), 0);
    EXPECT_EQ (melodicRenderEvents (handle).getNumEvents(), 0);
}

TEST_F (MelodicLineRender, TheStepCountFollowsTheCycleAndTheRequest)
{
    struct Case { const char* name; bool cycled; int steps; bool wholePasses; int minSteps, total, passes; };

    // A pass is 16 steps, and a started pass counts: 100 steps touch 7 passes, since 6 x 16 is
    // only 96. The steps limit wins over minSteps, so 100 cut at 50 gives 50 steps in 4 passes.
    // With wholePasses, 40 becomes 2 x 16 = 32, while 10 is raised to one full pass of 16.
    const Case cases[] = {
        { "no limit: the whole cycle", true, 0, false, 0, 192, 12 },
        { "cut at steps", true, 64, false, 0, 64, 4 },
        { "whole passes that fit", true, 40, true, 0, 32, 2 },
        { "whole passes, fewer steps than one pass", true, 10, true, 0, 16, 1 },
        { "whole passes, more steps than the cycle", true, 500, true, 0, 192, 12 },
        { "at least minSteps, at most minSteps", false, 0, false, 100, 100, 7 },
        { "minSteps cut at steps", false, 50, false, 100, 50, 4 },
        { "one pass without a cycle", false, 0, false, 0, 16, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();

        if (c.cycled)
            cycleOverThreeAndFourPasses();

        MelodicRenderRequest request;
        request.steps = c.steps;
        request.wholePasses = c.wholePasses;
        request.minSteps = c.minSteps;

        MelodicRenderHandle handle;
        EXPECT_EQ (beginMelodicRender (handle, engine, request), c.total);
        EXPECT_EQ (melodicRenderTotal (handle), c.total);
        EXPECT_EQ (renderedStepCount (handle), 0);
        EXPECT_TRUE (renderMelodicSteps (handle, engine, 0));
        EXPECT_EQ (renderedStepCount (handle), c.total);
        EXPECT_EQ (handle->line.totalSteps, c.total);
        EXPECT_EQ (handle->line.passes, c.passes);
        EXPECT_EQ (handle->line.lineB.size(), (size_t) c.total);
        EXPECT_EQ (handle->line.micro.size(), (size_t) c.total);
        EXPECT_TRUE (handle->line.stepEvents.empty());
    }
}

TEST_F (MelodicLineRender, ALineThatNeverRepeatsStopsAtTheLongestClip)
{
    // Coprime cycles: the lanes line up again only after billions of steps.
    const int cycles[] { 13, 11, 7, 5, 3, 16, 9, 17, 19, 23, 29 };

    for (int lane = 0; lane <= lineEntropy; ++lane)
        bind (engine.melodicSequencer.laneParameters[(size_t) lane].values[0], cycles[lane]);

    // The length is widened before it is multiplied, so a huge cycle cannot overflow an int. The
    // line has to be longer than the limit, or the next check would not show the limit at work.
    ASSERT_GT ((std::int64_t) engine.getPatternCycleLength() * 16, (std::int64_t) melodicRenderUnboundedSteps);

    MelodicRenderHandle handle;
    EXPECT_EQ (beginMelodicRender (handle, engine, {}), melodicRenderUnboundedSteps);

    MelodicRenderRequest asked;
    asked.steps = 20000;
    EXPECT_EQ (beginMelodicRender (handle, engine, asked), 20000) << "a bound the caller gives holds";
}

TEST_F (MelodicLineRender, AZoomedLineStartsAtTheZoomOffsetAndReadsItsFlagsFromTheLanes)
{
    bind (engine.melodicSequencer.phraseZoom, 50);   // pattern steps 8 to 15

    set (8, lineKey, 5);
    setMicro (8, -96);
    // Turning linePattern on makes step 9 read the other step set, so its micro is expected to be
    // 48 from antiSteps and not 12 from patternSteps.
    set (9, linePattern, 100);
    setMicro (9, 12);
    setMicro (9, 48, true);
    set (10, lineDevice, 100);
    set (11, lineAccent, 100);
    set (12, lineSlide, 100);      // 12 and 13 play one note: a tie
    set (13, lineRatchet, 100);
    set (14, lineSlide, 100);
    set (15, lineKey, 3);          // 14 slides into another note: no tie

    MelodicRenderRequest request;
    request.minSteps = 16;

    MelodicRenderHandle handle;
    ASSERT_EQ (beginMelodicRender (handle, engine, request), 16);
    // pass is -1 until a step has been rendered, then names the pass of the last rendered step: 0
    // after 8 steps, 1 after the ninth.
    EXPECT_EQ (handle->pass, -1);
    renderMelodicSteps (handle, engine, 8);
    EXPECT_EQ (handle->pass, 0) << "the first pattern's steps are pass 0";
    renderMelodicSteps (handle, engine, 1);
    EXPECT_EQ (handle->pass, 1) << "step 8 begins pass 1";
    ASSERT_TRUE (renderMelodicSteps (handle, engine, 0));

    const auto& line = handle->line;
    EXPECT_EQ (line.stepOffset, 8);
    EXPECT_EQ (line.patternSteps, 8);
    EXPECT_EQ (line.passes, 2);

    // Entry i stands for pattern step 8 + i, so step 10 on line B is entry 2 and the tie of step
    // 12 is entry 4. Entry 6 of tie is 0 because step 14 slides from key 0 to key 3.
    const std::vector<bool> lineB { 0, 0, 1, 0, 0, 0, 0, 0 }, patternB { 0, 1, 0, 0, 0, 0, 0, 0 },
                            accent { 0, 0, 0, 1, 0, 0, 0, 0 }, tie { 0, 0, 0, 0, 1, 0, 0, 0 },
                            ratchet { 0, 0, 0, 0, 0, 1, 0, 0 };
    const std::vector<int> micro { -96, 48, 0, 0, 0, 0, 0, 0 };

    for (int k = 0; k < 16; ++k)
    {
        SCOPED_TRACE (k);
        const auto i = (size_t) (k % 8);
        EXPECT_EQ (line.lineB[(size_t) k], lineB[i]);
        EXPECT_EQ (line.patternB[(size_t) k], patternB[i]);
        EXPECT_EQ (line.accent[(size_t) k], accent[i]);
        EXPECT_EQ (line.tie[(size_t) k], tie[i]);
        EXPECT_EQ (line.ratchet[(size_t) k], ratchet[i]);
        EXPECT_EQ (line.micro[(size_t) k], micro[i]);
    }

    // Render step 0 sounds pattern step 8's key, five above step 11's (key 0), at tick 0.
    const auto& events = line.events;
    ASSERT_GT (events.getNumEvents(), 0);
    const auto& first = events.getEventPointer (0)->message;
    ASSERT_TRUE (first.isNoteOn());
    EXPECT_EQ (first.getTimeStamp(), 0.0);

    // Pattern step 11 is render step 3, which starts at 3 x 24 = 72 ticks. The exact comparison
    // works because untimed steps start on whole multiples of 24. The -1 stays if no note starts
    // there.
    auto accentNote = -1;

    for (const auto* event : events)
        if (event->message.isNoteOn() && event->message.getTimeStamp() == 3 * 24.0)
            accentNote = event->message.getNoteNumber();

    EXPECT_EQ (first.getNoteNumber(), accentNote + 5);
}

TEST_F (MelodicLineRender, AFixturePatternRendersToKnownEvents)
{
    set (0, lineKey, 2);
    set (1, lineSlide, 100);
    set (2, lineKey, 4);
    set (3, lineRatchet, 100);
    set (4, lineAccent, 100);
    set (5, lineDevice, 100);
    set (6, lineMute, 100);

    MelodicRenderRequest request;
    request.steps = 8;
    const auto line = renderWith (request);

    // "NOTE:VELOCITY" 80 and "NOTE:LENGTH" 50 of the parameters; step 1 glides into step 2, step 3
    // strikes twice, step 4 is accented, step 5 plays on Melodic B, step 6 is muted.
    EXPECT_EQ (lineDescribe (line.events),
               Lines ({ "0 on 26 80 ch 1", "12 off 26 ch 1",
                        "24 on 24 80 ch 1", "48 on 28 80 ch 1", "50.4 off 24 ch 1", "60 off 28 ch 1",
                        "72 on 24 80 ch 1", "78 off 24 ch 1", "79 on 24 80 ch 1", "84 off 24 ch 1",
                        "96 on 24 100 ch 1", "108 off 24 ch 1",
                        "120 on 24 80 ch 2", "132 off 24 ch 2",
                        "168 on 24 80 ch 1", "180 off 24 ch 1" }));
    EXPECT_EQ (line.ratchet, std::vector<bool> ({ 0, 0, 0, 1, 0, 0, 0, 0 }));
    EXPECT_EQ (line.lineB, std::vector<bool> ({ 0, 0, 0, 0, 0, 1, 0, 0 }));
}

TEST_F (MelodicLineRender, SlicesGiveTheEventsOfOneCall)
{
    busyLine();
    automate();
    cycleOverThreeAndFourPasses();

    struct Case { const char* name; bool timing, automation; int minSteps; };

    for (auto c : { Case { "plain", false, false, 0 }, Case { "timed, automated, past the accumulator", true, true, 300 } })
    {
        SCOPED_TRACE (c.name);
        MelodicRenderRequest request;
        request.withTiming = c.timing;
        request.withAutomation = c.automation;
        request.minSteps = c.minSteps;

        const auto whole = renderInSlices (request, 0);
        // Slices of 10 do not divide a pass of 16, so borders such as 10 and 20 fall inside a
        // pass. The one at 80 falls on a pass's end, where step 15 holds its note into step 0.
        const auto sliced = renderInSlices (request, 10);

        EXPECT_GT (whole.getNumEvents(), 100);
        EXPECT_EQ (lineDescribe (sliced), lineDescribe (whole));
        EXPECT_EQ (linePairingFaults (whole), "");
        EXPECT_EQ (linePairingFaults (sliced), "");
    }
}

TEST_F (MelodicLineRender, ARenderCutAtAPassBoundaryEndsTheNoteHeldOverIt)
{
    busyLine();
    cycleOverThreeAndFourPasses();

    MelodicRenderRequest request;
    // 32 steps are two of the 12 passes. The last step rendered, step 15, is held into a step 0
    // that is no longer part of the render, so the render's end has to supply the note-off.
    request.steps = 32;
    const auto line = renderWith (request);

    ASSERT_EQ (line.totalSteps, 32);
    EXPECT_EQ (linePairingFaults (line.events), "");

    auto last = 0.0;

    for (const auto* event : line.events)
        last = std::max (last, event->message.getTimeStamp());

    EXPECT_LE (last, 32 * 24.0) << "the held note ends with the render";
}

TEST_F (MelodicLineRender, TimingMovesEachStepByItsOffsetAndPerStepEventsKeepEachStepApart)
{
    // Neighbouring keys differ within the pass and no slide is set, so each step sounds exactly
    // one note, and entry k of the note-on times belongs to step k.
    for (int s = 0; s < 16; ++s)
        set (s, lineKey, s % 3);

    setMicro (0, -96);
    setMicro (5, 40);

    MelodicRenderRequest request;
    request.minSteps = 32;
    request.perStepEvents = true;

    const auto plain = renderWith (request);
    request.withTiming = true;
    const auto timed = renderWith (request);

    const auto plainOns = lineNoteOnTimes (plain.events);
    const auto timedOns = lineNoteOnTimes (timed.events);
    ASSERT_EQ (plainOns.size(), 32u);
    ASSERT_EQ (timedOns.size(), 32u);
    EXPECT_LT (timedOns[0], 0.0) << "step 0 starts early";

    for (int k = 0; k < 32; ++k)
    {
        SCOPED_TRACE (k);
        const auto step = k % 16;
        EXPECT_EQ (plainOns[(size_t) k], k * 24.0);
        // stepTimeOffset is measured in steps, hence the factor of 24 ticks. For k = 20 it is
        // asked for step 4 in pass 1. The tolerance allows for rounding, which the untimed times
        // do not need.
        EXPECT_NEAR (timedOns[(size_t) k], k * 24.0 + engine.stepTimeOffset (step, 0, 16, k / 16, k) * 24.0, 1e-9);

        // Each step's own sequence holds its note and nothing of the others.
        for (const auto* line : { &plain, &timed })
        {
            const auto ons = lineNoteOnTimes (line->stepEvents[(size_t) k]);
            ASSERT_EQ (ons.size(), 1u);
            EXPECT_EQ (ons[0], (line == &plain ? plainOns : timedOns)[(size_t) k]);
        }
    }

    for (const auto* line : { &plain, &timed })
    {
        Lines joined;

        for (const auto& own : line->stepEvents)
            for (const auto& text : lineDescribe (own))
                joined.push_back (text);

        auto all = lineDescribe (line->events);
        // The steps' sequences are joined in step order, which need not be the line's order, so
        // both are sorted first. Duplicates survive the sort, so an event stored twice would show.
        std::sort (joined.begin(), joined.end());
        std::sort (all.begin(), all.end());
        EXPECT_EQ (joined, all);
    }
}

TEST_F (MelodicLineRender, ADistributionOverrideSpreadsTheLineOrKeepsItsOwnCode)
{
    for (int s = 0; s < 16; ++s)
        set (s, lineKey, s % 4);

    // No rhythm voice claims a channel the spread could take.
    SelkorEngineTestAccess::crossThread (engine).usedChannelMask.store (0);

    struct Case { int distribution; size_t channels; };

    // 2 spreads the line over three channels. -1 keeps the line's own setting, which SetUp made 0,
    // and 0 asks for no spread, so both of those use one channel.
    for (auto c : { Case { 2, 3 }, Case { -1, 1 }, Case { 0, 1 } })
    {
        SCOPED_TRACE (c.distribution);
        const auto line = renderMelodicLine (engine, c.distribution, -1, 16);
        std::set<int> channels;

        for (const auto* event : line.events)
            if (event->message.isNoteOn())
                channels.insert (event->message.getChannel());

        EXPECT_EQ (channels.size(), c.channels) << testing::PrintToString (lineDescribe (line.events));
        EXPECT_EQ (linePairingFaults (line.events), "");
    }
}

TEST_F (MelodicLineRender, EachCallLeavesTheThreadsOverlaySwitchAsItFoundIt)
{
    busyLine();

    // Both starting states are needed: a call that simply turned the switch on at its end would
    // pass with true alone.
    for (auto enabled : { true, false })
    {
        SCOPED_TRACE (enabled);
        SelkorEngine::enableMuteOverlayForThread (enabled);

        MelodicRenderRequest request;
        request.muteOverlayOff = true;
        MelodicRenderHandle handle;
        beginMelodicRender (handle, engine, request);
        EXPECT_EQ (SelkorEngine::muteOverlayEnabledForThread(), enabled);
        renderMelodicSteps (handle, engine, 5);
        EXPECT_EQ (SelkorEngine::muteOverlayEnabledForThread(), enabled);
        renderMelodicSteps (handle, engine, 0);
        EXPECT_EQ (SelkorEngine::muteOverlayEnabledForThread(), enabled);
    }

    // The switch belongs to the thread and outlives the fixture, so the loop's last value, false,
    // must not reach the tests that follow.
    SelkorEngine::enableMuteOverlayForThread (true);
}

TEST_F (MelodicLineRender, EachStepPlaysUnderTheChordScaleThePartLeavesThere)
{
    // Chord eighths under melodic sixteenths: a major block that holds the scale for two steps,
    // then a minor one on 5 that moves the line's root for two.
    bind (engine.melodicSequencer.noteTranspose, 0);
    bind (engine.melodicSequencer.scaleSource, 1);
    bind (engine.cachedValues().speed, 4);
    bind (engine.chordSequencer.speed, 6);
    engine.chordSequencer.stepCount.store (2);

    for (int s = 0; s < 2; ++s)
    {
        auto& record = engine.chordSequencer.steps[(size_t) s];
        const int values[] = { s == 0 ? 0 : 5, 0, 0, 0, 0, 0, 0, 0 };

        for (size_t i = 0; i < record.values.size(); ++i)
            bind (record.values[i], values[i]);

        bind (record.intervals, juce::String (s == 0 ? "0,4,7" : "0,3,7"));
        bind (record.couple, s == 0 ? 1 : 5);
    }

    for (int s = 0; s < 16; ++s)
        set (s, lineKey, s % 7);

    const auto scales = engine.chordScalesForMelodicSteps (8);
    // Each chord step lasts two melodic steps, so melodic step 2 is the first under the second
    // chord. This makes sure the root really moves there before the renders are compared.
    ASSERT_TRUE (scales[2].followsRoot && scales[2].rootShift == 5);

    const auto line = renderMelodicLine (engine, -1, -1, 8);
    ASSERT_EQ (line.totalSteps, 8);

    // Step by step under the scale the chord part leaves at that step.
    SelkorEngine::OfflineMelodicRender window { juce::ValueTree ("STATE"), 0, 16, 1, false };
    juce::MidiMessageSequence expected, chordless;

    for (int k = 0; k < 8; ++k)
    {
        const auto scale = SelkorEngine::chordScaleOverrideFor (scales[(size_t) k]);
        // The thread is given a pointer to scale, which lives only for this turn of the loop, so
        // the override is taken back before the turn ends.
        ASSERT_TRUE (SelkorEngine::setChordScaleOverrideForThread (&engine, &scale));
        engine.renderMelodicStep (window, 0, k, expected);
        SelkorEngine::setChordScaleOverrideForThread (&engine, nullptr);
    }

    engine.chordSequencer.stepCount.store (0);
    const auto withoutChords = renderMelodicLine (engine, -1, -1, 8);

    const auto notesOf = [] (const juce::MidiMessageSequence& sequence)
    {
        std::vector<int> notes;

        for (const auto* event : sequence)
            if (event->message.isNoteOn())
                notes.push_back (event->message.getNoteNumber());

        return notes;
    };

    // The notes are compared in order, without their times or note-offs. The second check is
    // needed because the first would also pass if the chords had no effect at all.
    EXPECT_EQ (notesOf (line.events), notesOf (expected));
    EXPECT_NE (notesOf (line.events), notesOf (withoutChords.events)) << "the chord part moves the line";
}
