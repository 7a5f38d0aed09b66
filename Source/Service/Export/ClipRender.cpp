/*
 * Turns the engine's melodic, rhythm and chord patterns into MIDI clips appended to a
 * ClipRenderResult. A stage settles its step count from the bars asked, or from the pattern's
 * natural length held to a cap, and has one MIDI sequence per step, stamped in ticks from the
 * clip's start, converted to beats by clipRenderClip. The melodic part has two halves:
 * planMelodicRender writes the request, and renderMelodicClips later reads the line held in the
 * plan. Bar sums use the result's meter, which must be set first. A part with nothing to give
 * leaves a sentence in the notes instead of a clip.
 */
#include "Service/Export/ClipRender.h"

#include "SelkorEngine.h"
#include "Service/Patterns/RhythmPattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The unit of the event stamps below. StepSlotTiming carries the same figure, so
    // clipFromStepSlots divides it out again: stamp 36 is step 1.5, which is beat 0.375 when a
    // step lasts 0.25 beats.
    constexpr double clipRenderTicksPerStep = 24.0;

    int clipRenderChannel (int channel) noexcept { return std::clamp (channel, 1, 16); }

    int clipRenderStepCap (const ClipRenderOptions& options) noexcept
    {
        // A maxSteps of 0 or less still gives one step, and nothing gets past clipRenderStepLimit,
        // so sizes derived from this cap stay bounded.
        return std::clamp (options.maxSteps, 1, clipRenderStepLimit);
    }

    /** The beats of the asked bars under the result's meter. */
    double clipRenderBarsBeats (const ClipRenderOptions& options, const ClipRenderResult& result) noexcept
    {
        // Three bars of 6/8 make 3 x 6 x 4 / 8 = 9 beats. The cast makes the product a double, so
        // a large bar count cannot overflow an int.
        return options.bars * (double) result.timeSigNumerator * 4.0 / (double) result.timeSigDenominator;
    }

    /** ceil (bars x spb) in 64 bits, so a huge bar count cannot wrap. */
    std::int64_t clipRenderAskedSteps (const ClipRenderOptions& options, double spb) noexcept
    {
        // Rounding up covers a bar that ends inside a step: one bar at 10.67 steps per bar asks
        // for 11 steps.
        return (std::int64_t) std::ceil ((double) options.bars * spb);
    }

    /** The steps of a fixed length: the asked steps held to 1..cap. */
    int clipRenderFixedSteps (std::int64_t asked, int cap) noexcept
    {
        // The clamp happens in 64 bits and the narrowing comes after it, so the cast cannot lose
        // anything.
        return (int) std::clamp<std::int64_t> (asked, 1, cap);
    }

    /** A fixed length the step cap cut: a sentence and the family's shortened entry. */
    void clipRenderNoteCut (ClipRenderResult& result, const juce::String& family, const char* clipsAre, int bars, int steps)
    {
        result.notes.add (family + ": " + juce::String (bars) + " bars is past the render cap; " + clipsAre + " "
                          + juce::String (steps) + " steps.");
        result.shortened.add (family + " (" + juce::String (bars) + " bars asked)");
    }

    /** A fixed length of a clip stage: its steps, and its clip length unless the cap cut them
        (then 0, from the steps, and the cut is noted). */
    int clipRenderFixedLength (const ClipRenderOptions& options, ClipRenderResult& result, double spb, int cap,
                               const juce::String& family, const char* clipsAre, double& lengthBeats)
    {
        const auto asked = clipRenderAskedSteps (options, spb);
        const auto steps = clipRenderFixedSteps (asked, cap);

        // lengthBeats is written only when nothing was cut, so the caller must pass it in as 0.
        // The bar length matters when steps were rounded up: 11 steps of 0.375 beats would last
        // 4.125 beats, while one 4/4 bar has to end at 4.
        if (steps < asked)
            clipRenderNoteCut (result, family, clipsAre, options.bars, steps);
        else
            lengthBeats = clipRenderBarsBeats (options, result);

        return steps;
    }

    double clipRenderStepsPerBar (double speedFactor, const ClipRenderResult& result) noexcept
    {
        return stepsPerBar (speedFactor, result.timeSigNumerator, result.timeSigDenominator);
    }

    // What a render reads: the calling thread's pinned snapshot, else the live values.
    int clipRenderRhythmChannel (const SelkorEngine& engine) noexcept
    {
        const auto* snapshot = engine.pinnedSnapshot();
        return snapshot != nullptr ? snapshot->rhythm.channel : engine.rhythmSequencer.rhythmChannel.load();
    }

    int clipRenderRhythmSteps (const SelkorEngine& engine) noexcept
    {
        const auto* snapshot = engine.pinnedSnapshot();
        return snapshot != nullptr ? snapshot->rhythm.patternLength : engine.rhythmSequencer.patternLength.load();
    }

    /** Playback sends the chord on its route's channel; "CHORD:CHANNEL" 0 only silences it. */
    int clipRenderChordChannel (const SelkorEngine& engine) noexcept
    {
        return engine.chordSequencer.route.channel.load();
    }

    // The slots point into steps, which must outlive them and not be resized while they are in
    // use. A count above the number of steps gives just the slots there are.
    std::vector<const juce::MidiMessageSequence*> clipRenderSlots (const std::vector<juce::MidiMessageSequence>& steps,
                                                                   size_t count)
    {
        std::vector<const juce::MidiMessageSequence*> slots;
        slots.reserve (count);

        for (size_t i = 0; i < count && i < steps.size(); ++i)
            slots.push_back (&steps[i]);

        return slots;
    }

    // The conversion replaces notes, controllers and lengths but leaves id, name and channel
    // alone. clip.channel is one value for the clip; its notes keep the channel of their own
    // messages.
    MidiClip clipRenderClip (const juce::String& id, const juce::String& name, int channel,
                             const std::vector<const juce::MidiMessageSequence*>& slots, const StepSlotTiming& timing)
    {
        MidiClip clip;
        clip.id = id;
        clip.name = name;
        clip.channel = channel;
        clipFromStepSlots (clip, slots, timing);
        return clip;
    }

    // A note-on with velocity 0 is a note-off in MIDI and does not count as a note here.
    bool clipRenderHasNoteOn (const juce::MidiMessageSequence& sequence)
    {
        for (const auto* event : sequence)
            if (event->message.isNoteOn (false))
                return true;

        return false;
    }

    // Rhythm voices 16 to 20 would reach clocks 32 to 36, the chord part's lanes.
    constexpr int clipRenderAutomatedVoices = 16;
    constexpr int clipRenderRhythmClock = 16;
    constexpr int clipRenderChordClock = 32;
}

//==============================================================================
double stepBeatsForSpeed (double speedFactor) noexcept
{
    // A factor of 2 gives steps of 0.125 beats. The test also keeps a factor of 0 out of the
    // division.
    return speedFactor > 0.0 ? 0.25 / speedFactor : 0.25;
}

double stepsPerBar (double speedFactor, int numerator, int denominator) noexcept
{
    // Beats per bar divided by beats per step: 7/8 at factor 2 is 3.5 / 0.125 = 28 steps. A
    // numerator or denominator below 1 counts as 1, which avoids a division by zero.
    return std::max (1, numerator) * 4.0 / std::max (1, denominator) / stepBeatsForSpeed (speedFactor);
}

int effectiveStepCap (const ClipRenderOptions& options, double spb) noexcept
{
    const auto cap = clipRenderStepCap (options);

    // maxBars is rounded down so that the clip stays inside those bars: one bar of 10.67 steps
    // allows 10. The smaller cap is picked as a double before the cast, since the product may
    // exceed an int. With the defaults in 4/4 at factor 1, 4096 bars would be 65536 steps, so
    // maxSteps decides with 16384.
    if (options.maxBars > 0 && spb > 0.0)
    {
        const auto c = std::floor ((double) options.maxBars * spb);
        return c < 1.0 ? 1 : (int) std::min ((double) cap, c);
    }

    return cap;
}

juce::String formatBars (double bars)
{
    const auto rounded = std::round (bars);

    // Values within a hundredth of a whole number are shown as whole, so 2.996 reads "3 bars" and
    // 0.996 reads "1 bar".
    if (std::abs (bars - rounded) < 0.01)
        return juce::String ((juce::int64) rounded) + (rounded == 1.0 ? " bar" : " bars");

    return juce::String (bars, 1) + " bars";
}

std::vector<juce::MidiMessageSequence> newStepSequences (int count)
{
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    return std::vector<juce::MidiMessageSequence> ((size_t) std::max (0, count));
}

void addAutomationToSteps (SelkorEngine& engine, int clock, std::vector<juce::MidiMessageSequence>& steps)
{
    SelkorEngine::ControllerMemory memory;
    SelkorEngine::initControllerMemory (memory);

    // One controller memory spans the whole loop, so the steps must be visited in ascending order
    // from 0; a memory made inside the loop would state the values again at every step.
    for (size_t i = 0; i < steps.size(); ++i)
        engine.renderPartAutomation (clock, (long long) i, steps[i], (double) i * clipRenderTicksPerStep, memory);
}

void moveChordClipsFirst (ClipRenderResult& result)
{
    // The prepare job renders the chord last, so its clip arrives at the back. A stable partition
    // moves it forward without disturbing melodic before rhythm or the voice order.
    std::stable_partition (result.clips.begin(), result.clips.end(),
                           [] (const MidiClip& clip) { return clip.id == "chord"; });
}

//==============================================================================
bool planMelodicRender (SelkorEngine& engine, const ClipRenderOptions& options, const ClipRenderResult& result,
                        MelodicRenderPlan& plan, MelodicRenderRequest& request)
{
    // Reset before the muted return, so a plan reused for a muted sequencer reads as having no
    // steps. stepBeats and naturalBars are set only past that return, and line is not touched
    // here.
    plan.hasSteps = false;
    plan.lengthBeats = 0.0;
    plan.askedSteps = 0;

    if (engine.isMelodicMuted())
        return false;

    plan.stepBeats = stepBeatsForSpeed (engine.getMelodicSpeedFactor());
    const auto spb = clipRenderStepsPerBar (engine.getMelodicSpeedFactor(), result);
    auto limit = clipRenderStepCap (options);
    plan.naturalBars = 0.0;
    auto steps = 0;

    // Natural length is pattern steps times cycle length, multiplied in 64 bits. With 64 steps, a
    // cycle of 8 and 16 steps per bar it is 512 steps; a maxBars of 16 allows 256, so naturalBars
    // becomes 32 and the limit 256. When the length fits, naturalBars stays 0 and nothing is
    // reported as shortened.
    if (options.bars <= 0 && spb > 0.0)
    {
        const auto natural = (std::int64_t) std::max (1, engine.getPatternCycleLength())
                           * std::max (0, engine.getPatternSteps (true, nullptr));
        const auto cap = effectiveStepCap (options, spb);

        if (natural > cap)
        {
            plan.naturalBars = (double) natural / spb;
            limit = std::min (limit, cap);
        }
    }
    else if (options.bars > 0)
    {
        // The asked count is kept beside the capped one so that renderMelodicClips can tell a cut.
        // It is held to the 32-bit range because askedSteps is narrower than the sum. A cut length
        // leaves lengthBeats at 0, so the clip's length follows its steps.
        const auto asked = clipRenderAskedSteps (options, spb);
        plan.askedSteps = (std::int32_t) std::min<std::int64_t> (asked, std::numeric_limits<std::int32_t>::max());
        steps = clipRenderFixedSteps (asked, limit);
        limit = steps;
        plan.lengthBeats = steps < asked ? 0.0 : clipRenderBarsBeats (options, result);
    }

    // A fixed length sets steps and minSteps to the same figure with wholePasses off. For a
    // natural length minSteps is 0 and steps carries just the cap. perStepEvents is needed because
    // the clip stage reads one sequence per step to split the devices.
    request = {};
    request.distributionA = -1;
    request.distributionB = -1;
    request.steps = limit;
    request.wholePasses = options.bars <= 0;
    request.minSteps = options.bars > 0 ? steps : 0;
    request.withTiming = true;
    request.withAutomation = true;
    request.perStepEvents = true;
    request.muteOverlayOff = false;
    return true;
}

void renderMelodicClips (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result,
                         const MelodicRenderPlan& plan)
{
    // Muting is tested before hasSteps because a muted plan has no steps either, and would
    // otherwise be reported as an empty pattern.
    if (engine.isMelodicMuted())
    {
        result.notes.add ("The melodic sequencer is muted.");
        return;
    }

    if (! plan.hasSteps)
    {
        result.notes.add ("The melodic pattern is empty.");
        return;
    }

    const auto& line = plan.line;
    const auto rendered = (int) line.stepEvents.size();

    if (plan.naturalBars > 0.0)
        result.shortened.add ("Melodic (" + formatBars (plan.naturalBars) + ")");

    // Compares against the steps actually rendered, so the sentence names the clip's real size.
    if (options.bars > 0 && rendered < plan.askedSteps)
        clipRenderNoteCut (result, "Melodic", "the clip is", options.bars, rendered);

    const StepSlotTiming timing { clipRenderTicksPerStep, plan.stepBeats, plan.lengthBeats, options.transpose };
    const auto channelA = clipRenderChannel (engine.deviceChannel (false));
    const auto channelB = clipRenderChannel (engine.deviceChannel (true));

    // Steps past the end of lineB count as device A.
    const auto onB = [&line] (int k) { return (size_t) k < line.lineB.size() && line.lineB[(size_t) k]; };
    bool hasA = false, hasB = false;

    // A device counts as used only when one of its steps has a sounding note-on; steps with
    // nothing but controllers do not earn it a clip.
    for (int k = 0; k < rendered; ++k)
        if (clipRenderHasNoteOn (line.stepEvents[(size_t) k]))
            (onB (k) ? hasB : hasA) = true;

    if (! hasA && ! hasB)
    {
        result.notes.add ("The melodic line has no notes.");
        return;
    }

    const auto all = clipRenderSlots (line.stepEvents, (size_t) rendered);

    // The combined clip is labelled with A's channel as soon as A sounds at all, and with B's only
    // when A is silent.
    if (options.combineMelodic)
    {
        result.clips.push_back (clipRenderClip ("melodic", "Melodic", hasA ? channelA : channelB, all, timing));
        return;
    }

    // The other device's steps are set to null rather than erased. The slot count gives the clip
    // its stepCount and, without a fixed length, its length, so both clips stay equally long and
    // line up.
    if (hasA && hasB)
    {
        for (const auto deviceB : { false, true })
        {
            auto slots = all;

            for (int k = 0; k < rendered; ++k)
                if (onB (k) != deviceB)
                    slots[(size_t) k] = nullptr;

            result.clips.push_back (clipRenderClip (deviceB ? "melodicB" : "melodicA", deviceB ? "Melodic B" : "Melodic A",
                                                    deviceB ? channelB : channelA, slots, timing));
        }

        return;
    }

    // With one sounding device all slots are passed on, so controllers on the silent device's
    // steps are kept too. The id still tells which device it was, while the name is plain
    // "Melodic".
    result.clips.push_back (clipRenderClip (hasA ? "melodicA" : "melodicB", "Melodic", hasA ? channelA : channelB,
                                            all, timing));
}

//==============================================================================
void renderRhythmClips (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result)
{
    if (engine.isRhythmMuted())
    {
        result.notes.add ("The rhythm sequencer is muted.");
        return;
    }

    if (clipRenderRhythmSteps (engine) <= 0)
    {
        result.notes.add ("The rhythm pattern is empty.");
        return;
    }

    constexpr int voices = SelkorEngine::numRhythmVoices;
    const auto cap = clipRenderStepCap (options);
    const auto stepBeats = stepBeatsForSpeed (engine.getRhythmSpeedFactor());
    const auto spb = clipRenderStepsPerBar (engine.getRhythmSpeedFactor(), result);
    const auto rhythm = engine.rhythmTree();
    // Without a valid tree the order is empty, and the voices are then picked up by index further
    // down.
    const auto order = rhythm.isValid() ? voicesInDisplayOrder (rhythm, -1) : std::vector<int>();

    std::array<int, voices> capped {};
    std::int64_t longest = 0, common = 1;
    int longestCapped = 1;

    // Keeps two measures apart: capped and longestCapped size the render, while longest and common
    // describe the uncapped pattern for the shortened entry.
    for (int v = 0; v < voices; ++v)
    {
        const auto cycle = engine.rhythmRenderSteps (v, std::numeric_limits<int>::max());
        capped[(size_t) v] = std::min (cap, cycle);
        longest = std::max<std::int64_t> (longest, cycle);
        longestCapped = std::max (longestCapped, capped[(size_t) v]);

        // Growth stops once common is past the 32-bit range. Up to there both factors fit in 31
        // bits, so the multiple stays within 64. A cycle of 0 counts as 1 and changes nothing.
        if (common <= std::numeric_limits<std::int32_t>::max())
            common = SelkorEngine::leastCommonMultiple (common, std::max (1, cycle));
    }

    int steps = 0;
    auto lengthBeats = 0.0;

    if (options.bars > 0)
    {
        steps = clipRenderFixedLength (options, result, spb, cap, "Rhythm", "the clips are", lengthBeats);
    }
    else
    {
        // One shared clip must run until all voices come round together, so it takes the least
        // common multiple: cycles of 16 and 12 give 48 steps, or 32 under a cap of 32. The loop
        // ends as soon as the cap is passed. Separate clips need only the longest cycle, 16 here.
        if (options.combineRhythm)
        {
            std::int64_t running = 1;

            for (int v = 0; v < voices && running <= cap; ++v)
                running = SelkorEngine::leastCommonMultiple (running, std::max (1, capped[(size_t) v]));

            steps = running > cap ? cap : (int) running;
        }
        else
        {
            steps = longestCapped;
        }

        if (spb > 0.0)
        {
            // This cap also includes maxBars, which the step counts above ignore, so steps is
            // trimmed once more.
            const auto e = effectiveStepCap (options, spb);
            const auto natural = options.combineRhythm ? common : longest;

            if (natural > e)
                result.shortened.add ("Rhythm (" + formatBars ((double) natural / spb) + ")");

            steps = std::min (steps, e);
        }
    }

    // An empty outer vector means that the voice had no hit, and the code below relies on this.
    // The per-step sequences are therefore made at a voice's first hit and not up front.
    std::array<std::vector<juce::MidiMessageSequence>, voices> sequences;
    std::array<int, voices> channels {};
    std::vector<SelkorEngine::RhythmStepEvent> hits;
    hits.reserve (SelkorEngine::maxRhythmStepEvents);

    for (int j = 0; j < steps; ++j)
    {
        engine.rhythmEventsAtStep (j, hits);

        for (const auto& hit : hits)
        {
            if (hit.voice < 0 || hit.voice >= voices)
                continue;

            auto& own = sequences[(size_t) hit.voice];

            if (own.empty())
                own = newStepSequences (steps);

            const auto channel = clipRenderChannel (hit.channel);
            // Offset and length are in steps: step 4 with offset 0.25 starts at tick 102, and a
            // length of 0.5 ends it at 114. Velocity is held to at least 1 because a note-on with
            // 0 would be read as a note-off.
            const auto onset = (j + hit.offset) * clipRenderTicksPerStep;
            own[(size_t) j].addEvent (juce::MidiMessage::noteOn (channel, std::clamp (hit.note, 0, 127),
                                                                 (juce::uint8) std::clamp (hit.velocity, 1, 127)), onset);
            // The note-off is stored in the step of its note-on even when it falls later, so a
            // clip made from the first few steps still has both ends of its notes.
            own[(size_t) j].addEvent (juce::MidiMessage::noteOff (channel, std::clamp (hit.note, 0, 127), (juce::uint8) 0),
                                      onset + hit.length * clipRenderTicksPerStep);
            // The last hit decides the channel given to the voice's own clip.
            channels[(size_t) hit.voice] = channel;
        }
    }

    std::vector<int> withHits;

    for (auto v : order)
        if (v >= 0 && v < voices && ! sequences[(size_t) v].empty())
            withHits.push_back (v);

    // Adds voices that have hits but are missing from the display order, by index; the search
    // keeps listed ones from appearing twice.
    for (int v = 0; v < voices; ++v)
        if (! sequences[(size_t) v].empty() && std::find (withHits.begin(), withHits.end(), v) == withHits.end())
            withHits.push_back (v);

    if (withHits.empty())
    {
        result.notes.add ("No rhythm voice has a hit.");
        return;
    }

    for (int v = 0; v < clipRenderAutomatedVoices; ++v)
        if (! sequences[(size_t) v].empty())
            addAutomationToSteps (engine, clipRenderRhythmClock + v, sequences[(size_t) v]);

    const StepSlotTiming timing { clipRenderTicksPerStep, stepBeats, lengthBeats, 0 };

    if (options.combineRhythm)
    {
        auto merged = newStepSequences (steps);

        // Stamps already count from the clip's start, so the sequences are merged with no time
        // shift.
        for (auto v : withHits)
            for (int k = 0; k < steps; ++k)
                merged[(size_t) k].addSequence (sequences[(size_t) v][(size_t) k], 0.0);

        result.clips.push_back (clipRenderClip ("rhythm", "Rhythm", clipRenderChannel (clipRenderRhythmChannel (engine)),
                                                clipRenderSlots (merged, (size_t) steps), timing));
        return;
    }

    for (auto v : withHits)
    {
        // Everything was rendered to the longest cycle, but a natural-length clip takes just its
        // own: a 12-step voice beside a 16-step one gives a 12-step clip. Fixed lengths use all
        // steps, so those clips end together.
        const auto n = options.bars > 0 ? steps : std::min (std::max (1, capped[(size_t) v]), steps);
        result.clips.push_back (clipRenderClip ("rhythm:" + juce::String (v), engine.getVoiceDisplayName (v),
                                                channels[(size_t) v], clipRenderSlots (sequences[(size_t) v], (size_t) n),
                                                timing));
    }
}

//==============================================================================
void renderChordClip (SelkorEngine& engine, const ClipRenderOptions& options, ClipRenderResult& result)
{
    if (engine.isChordMuted())
    {
        result.notes.add ("The chord sequencer is muted.");
        return;
    }

    const auto chordSteps = engine.chordStepCount();

    if (chordSteps <= 0)
    {
        result.notes.add ("The chord pattern is empty.");
        return;
    }

    const auto limit = clipRenderStepCap (options);
    const auto stepBeats = stepBeatsForSpeed (engine.getChordSpeedFactor());
    const auto spb = clipRenderStepsPerBar (engine.getChordSpeedFactor(), result);
    const auto cycle = std::max (1, engine.patternCycleLength());
    int steps = 0;
    auto lengthBeats = 0.0;

    // Worked as for the melodic part: 16 chord steps with a cycle of 8 are 128 steps, or 8 bars at
    // 16 per bar. Under a cap of 100 the clip gets 100 steps and the entry says "Chord (8 bars)".
    if (options.bars <= 0)
    {
        const auto natural = (std::int64_t) chordSteps * cycle;
        steps = (int) std::min<std::int64_t> (limit, natural);

        if (spb > 0.0 && effectiveStepCap (options, spb) < natural)
        {
            result.shortened.add ("Chord (" + formatBars ((double) natural / spb) + ")");
            steps = std::min (steps, effectiveStepCap (options, spb));
        }
    }
    else
    {
        steps = clipRenderFixedLength (options, result, spb, limit, "Chord", "the clip is", lengthBeats);
    }

    auto events = engine.renderChordEvents (steps);

    // The chord render gives its events in the order it made them.
    std::stable_sort (events.begin(), events.end(),
                      [] (const ChordNoteEvent& a, const ChordNoteEvent& b) { return a.time < b.time; });

    // Note-offs alone do not make a clip.
    if (std::none_of (events.begin(), events.end(), [] (const ChordNoteEvent& e) { return e.noteOn; }))
    {
        result.notes.add ("The chord sequencer has no sounding step.");
        return;
    }

    const auto channel = clipRenderChannel (clipRenderChordChannel (engine));
    auto sequences = newStepSequences (steps);

    for (const auto& e : events)
    {
        // Event times are in steps. A note-off at the very end, such as 16.0 in a 16-step clip,
        // has no step of its own and goes into the last one; its stamp keeps the true time of 384
        // ticks.
        const auto slot = (size_t) std::clamp (std::floor (e.time), 0.0, (double) (steps - 1));
        const auto note = std::clamp (e.note, 0, 127);
        const auto message = e.noteOn ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) std::clamp (e.velocity, 1, 127))
                                      : juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);
        sequences[slot].addEvent (message, e.time * clipRenderTicksPerStep);
    }

    addAutomationToSteps (engine, clipRenderChordClock, sequences);

    const StepSlotTiming timing { clipRenderTicksPerStep, stepBeats, lengthBeats, options.transpose };
    result.clips.push_back (clipRenderClip ("chord", "Chord", channel, clipRenderSlots (sequences, (size_t) steps), timing));
}
