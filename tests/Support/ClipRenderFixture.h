/*
 * Builds an engine holding three small parts with known values, so a test can work out by hand
 * what a rendered clip should contain. The constructor gives the melodic and chord parts their
 * values directly on the engine's records, while the rhythm is written into a value tree that
 * reaches the engine by publishing. A test then changes steps, lanes or parameters, calls
 * publish() and renders. The lookups at the end search a render's result by clip id.
 */
#pragma once

#include "Service/Export/ClipRender.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"

#include <string>
#include <vector>

namespace selkor::test
{
    /** The three parts at sixteenth steps in 4/4, nothing random: a 16-step melodic line on
        channels 1 (A) and 2 (B), a 16-step rhythm whose voices 0 and 1 hit (on the rhythm
        channel 10), and a 4-step chord part on channel 3 (C, F, G, C major). */
    struct ClipRenderFixture : RhythmVoiceFixture
    {
        // Indexes into a step's values. lineMute and lineEntropy are also the bounds of the
        // constructor's clearing loop, which covers 0 to 10 and so the unnamed lanes between them.
        enum MelodicLane { lineMute = 0, lineDevice = 1, lineKey = 8, lineEntropy = 10 };

        ClipRenderFixture()
        {
            bind (engine.cachedValues().speed, 4.0f);
            bind (engine.rhythmSequencer.speed, 4);
            bind (engine.chordSequencer.speed, 7);
            bind (engine.cachedValues().timeSigNumerator, 4);
            bind (engine.cachedValues().timeSigDenominator, 4);

            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues().channelA, 1);
            bind (engine.cachedValues().channelB, 2);
            bind (engine.cachedValues().baseAccent, 100);
            bind (engine.cachedValues().distributeA, 0);
            bind (engine.cachedValues().distributeB, 0);
            bind (engine.cachedValues().swing, 50.0f);
            bind (engine.cachedValues().swingGrid, 1);
            bind (engine.melodicSequencer.phraseZoom, 0);
            bind (engine.melodicSequencer.noteTranspose, 0);

            for (auto& lane : engine.melodicSequencer.laneParameters)
            {
                bind (lane.values[0], 1);
                bind (lane.values[1], 1);
            }

            // Both sides are zeroed, anti-steps included, so a lane the test leaves alone has a
            // known value whichever side is read.
            for (auto* steps : { &engine.melodicSequencer.patternSteps, &engine.melodicSequencer.antiSteps })
                for (auto& step : *steps)
                {
                    for (int lane = lineMute; lane <= lineEntropy; ++lane)
                        bind (step.values[(size_t) lane], 0);

                    bind (step.values[(size_t) MelodicStepRecord::micro], 0);
                }

            // Neighbouring steps differ in key (0, 1, 2, 3, 4, 0, ...), so a shifted or swapped
            // step shows. Only the wrap repeats one: step 15 gives 0, as step 0 does.
            for (int s = 0; s < 16; ++s)
                melodic (s, lineKey, s % 5);

            // Covers the voices without hits too. Families 0 and 1 get 1, family 2 gets 15 and
            // families 3 to 5 get 0.
            for (int voice = 0; voice < SelkorEngine::numRhythmVoices; ++voice)
                for (int lane = 0; lane < RhythmVoiceRecord::numLanes; ++lane)
                    for (int family = 0; family < 6; ++family)
                        bind (engine.rhythmSequencer.voices[(size_t) voice].lanes[(size_t) lane].settings[(size_t) family],
                              family <= 1 ? 1 : family == 2 ? 15 : 0);

            rhythm = makeRhythm (16);
            engine.setRhythmChannel (10);

            // At sixteenths four steps make a beat, so voice 0 hits on each of the bar's four
            // beats.
            for (auto s : { 0, 4, 8, 12 })
                setStepTrig (rhythm, 0, s, true, nullptr);

            // Steps 2 and 10 lie half a beat after the first and third beats, so these hits never
            // coincide with voice 0.
            for (auto s : { 2, 10 })
                setStepTrig (rhythm, 1, s, true, nullptr);

            // Channel 0 leaves a voice without a channel of its own, so it plays on the rhythm
            // channel 10 set above.
            for (int voice = 0; voice < 2; ++voice)
                setVoiceChannel (rhythm, voice, 0, nullptr);

            // Has to follow the edits above, which only change the tree.
            engine.publishRhythmPattern (-1);

            bind (engine.melodicSequencer.noteTranspose, 0);
            engine.chordSequencer.route.channel.store (3);
            engine.chordSequencer.stepCount.store (4);

            for (auto& lane : engine.chordSequencer.lanes)
            {
                bind (lane.settings[0], 1);   // iterations
                bind (lane.settings[1], 1);   // repeats
            }

            // Each key is the root under the intervals 0,4,7: key 5 gives 5, 9 and 12, which is F
            // major.
            for (auto [s, key] : { std::pair { 0, 0 }, { 1, 5 }, { 2, 7 }, { 3, 0 } })
                chordStep (s, key);

            for (auto* id : { "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:MUTE" })
                setParameter (id, 0.0f);
        }

        void melodic (int step, MelodicLane lane, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) lane], value);
        }

        void chordStep (int s, int key)
        {
            auto& record = engine.chordSequencer.steps[(size_t) s];
            // Only the key differs from zero. The loop below runs to the record's size, so this
            // table needs at least as many entries as the record has values.
            const int values[] = { key, 0, 0, 0, 0, 0, 0, 0 };

            for (size_t i = 0; i < record.values.size(); ++i)
                bind (record.values[i], values[i]);

            bind (record.intervals, juce::String ("0,4,7"));
        }

        // Takes the value in the parameter's own range and converts it to the 0 to 1 a host sends.
        // The id must exist, as the pointer is used unchecked.
        void setParameter (const char* id, float plainValue)
        {
            auto* parameter = engine.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        /** Automation lane index (0..31) as a control change on the clock, its value per step
            (the last one repeated) in percent of 0..127. */
        void automationLane (int index, int controller, int clock, std::vector<int> stepValues)
        {
            // With stepValues { 0, 50, 100 }, steps 0 to 2 read 0, 50 and 100 and every later step
            // reads 100. The list must hold at least one value, because size() - 1 wraps round on
            // an empty one.
            bindControllerLane (engine, [this] (auto& cached, auto value) { bind (cached, value); }, index, controller, clock,
                                [&stepValues] (size_t s) { return stepValues[std::min (s, stepValues.size() - 1)]; });
        }

        /** The published state a render reads through its pinned snapshot. */
        void publish()
        {
            engine.publishRhythmPattern (-1);
            engine.buildSnapshot (false);
        }

        // The pointer refers into the result, so keep the result alive and its clips unchanged
        // while using it. The first clip with the id wins; null means there is none.
        const MidiClip* clip (const ClipRenderResult& result, const juce::String& id) const
        {
            for (const auto& c : result.clips)
                if (c.id == id)
                    return &c;

            return nullptr;
        }

        static std::vector<std::string> ids (const ClipRenderResult& result)
        {
            std::vector<std::string> list;

            for (const auto& c : result.clips)
                list.push_back (c.id.toStdString());

            return list;
        }

        // Kept so a test can edit the rhythm further; such edits need publish() before a render.
        juce::ValueTree rhythm;
    };
}
