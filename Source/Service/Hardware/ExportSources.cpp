/*
 * Works out which rhythm voices and melodic lines an export can send and which device tracks they
 * land on. renderVoices turns the rhythm tree into per-step records by asking the engine what
 * fires. The default maps and the list of tracks in use build on those records, so a voice that
 * stays silent in the exported steps takes no track. Placement shares a list of used tracks that
 * each step marks, so the order of claims decides who gets a track. The results are string keys
 * such as "rhythm:3" or "melodicA", with ":w" added for a line's width, and trackMapValue reads
 * them back.
 */
#include "Service/Hardware/ExportSources.h"

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Playback/ChannelDistribution.h"
#include "SelkorEngine.h"

#include <array>
#include <set>

namespace Service::Hardware
{
    namespace
    {
        constexpr int exportSourcesMaxConditions = 128;
        // Serves both ways: note timestamps are divided by it to find their step, and step lengths
        // are scaled by it into ticks.
        constexpr int exportSourcesTicksPerStep = 24;
        // Compared with the profile's transport; a match selects voice placement for the lines and
        // the chord part as a source.
        constexpr int exportSourcesFreezeTransport = 2;

        // The values go to the engine as plain lane numbers, so they have to agree with its
        // numbering.
        enum ExportSourcesLane { exportLaneTrigger = 0, exportLaneAccent = 1, exportLaneRatchet = 2 };

        /** Turns the calling thread's mute overlay off for one scope and back as it was. */
        struct ExportSourcesOverlayOff
        {
            ExportSourcesOverlayOff() noexcept { SelkorEngine::suspendMuteOverlayForThread (saved); }
            ~ExportSourcesOverlayOff() { SelkorEngine::restoreMuteOverlayForThread (saved); }

            // A copy would run the restore a second time when it is destroyed.
            ExportSourcesOverlayOff (const ExportSourcesOverlayOff&) = delete;
            ExportSourcesOverlayOff& operator= (const ExportSourcesOverlayOff&) = delete;

            // Initialised before the constructor body runs, and handed back unchanged by this
            // struct to the restore call.
            bool saved = false;
        };

        /** The channels a line's own spread covers, limited to the tracks there are. */
        int exportSourcesWantedWidth (int code, int trackCount) noexcept
        {
            // A code of 0 or less means no spread. A cycle of 8 on a device with 6 tracks gives 6,
            // and the result is never below 1.
            return code <= 0 ? 1 : juce::jmax (1, juce::jmin (trackCount, passCycleLength (code)));
        }

        /** The steps rendered for a device: the export's steps at most the device's per track, 1
            when none are asked for. */
        int exportSourcesDeviceSteps (const PatternExporter::ExportOptions& options)
        {
            if (options.steps <= 0)
                return 1;

            // 64 steps asked of a device with 16 per track give 16; without a profile the 64 stay.
            return options.profile != nullptr ? juce::jmin (options.profile->stepsPerTrack, options.steps) : options.steps;
        }

        /** Lines on the freeze profile: downward from the highest free AUX voice, else the highest
            free voice. */
        void exportSourcesPlaceOnVoice (TrackMap& map, std::vector<bool>& used, const std::vector<int>& auxVoices,
                                        const juce::String& key, int wanted)
        {
            const auto count = (int) used.size();
            auto start = -1;

            // The list was filled in ascending order, so walking it backwards finds the highest
            // free AUX voice first.
            for (auto it = auxVoices.rbegin(); it != auxVoices.rend() && start < 0; ++it)
                if (*it >= 0 && *it < count && ! used[(size_t) *it])
                    start = *it;

            for (int v = count - 1; v >= 0 && start < 0; --v)
                if (! used[(size_t) v])
                    start = v;

            if (start < 0)
                return;

            auto run = 0;

            // The run may go on into voices that are not AUX; only a used voice or voice 0 ends
            // it.
            while (start - run >= 0 && ! used[(size_t) (start - run)])
                ++run;

            // With start 7, voice 5 used and 3 wanted, the run is 7 and 6, so the line gets a
            // width of 2 and both voices are marked.
            const auto fits = juce::jmin (run, wanted);
            const auto width = juce::jmax (1, fits);
            map[key] = start;

            // The width key is left out for a single track, which readers take as a width of 1.
            if (fits > 1)
                map[key + ":w"] = width;

            for (int v = start; v > start - width; --v)
                used[(size_t) v] = true;
        }

        /** Lines on a device: the start whose run of free tracks upward comes nearest to the
            wanted width, the device's melodic tracks tried first. */
        void exportSourcesPlaceOnTracks (TrackMap& map, std::vector<bool>& used, const juce::Array<int>& melodicTracks,
                                         const juce::String& key, int wanted)
        {
            const auto count = (int) used.size();
            auto best = -1, bestRun = 0;

            const auto tryStart = [&] (int start)
            {
                if (start < 0 || start >= count || used[(size_t) start])
                    return;

                auto run = 0;

                while (start + run < count && ! used[(size_t) (start + run)])
                    ++run;

                // Only a strictly larger value replaces the best, so the earlier candidate wins a
                // tie. Capping at the wanted width keeps a longer run from beating one that is
                // already wide enough.
                if (const auto value = juce::jmin (run, wanted); value > bestRun)
                {
                    best = start;
                    bestRun = value;
                }
            };

            // A preferred start ends the search only when it reaches the full width; otherwise a
            // wider run elsewhere can still beat it.
            for (const auto track : melodicTracks)
            {
                if (bestRun >= wanted)
                    break;

                tryStart (track);
            }

            // With 8 tracks, track 2 used and 4 wanted, start 0 yields 2, start 1 yields 1 and
            // start 3 yields 4, so the line takes tracks 3 to 6.
            for (int track = 0; track < count && bestRun < wanted; ++track)
                tryStart (track);

            if (best < 0)
                return;

            map[key] = best;

            if (bestRun > 1)
                map[key + ":w"] = bestRun;

            for (int t = best; t < best + bestRun; ++t)
                used[(size_t) t] = true;
        }

        // Takes the lowest free track outside the avoided ones and falls back to an avoided one
        // only when nothing else is free; -1 when all are used.
        int exportSourcesFirstFree (const std::vector<bool>& used, const juce::Array<int>& avoided)
        {
            for (int t = 0; t < (int) used.size(); ++t)
                if (! used[(size_t) t] && ! avoided.contains (t))
                    return t;

            for (int t = 0; t < (int) used.size(); ++t)
                if (! used[(size_t) t])
                    return t;

            return -1;
        }

        // Places only the two melodic lines. A goes first, so B has to make do with the voices A
        // left, and a line that finds none gets no key.
        TrackMap exportSourcesFreezeMap (SelkorEngine& engine, const DeviceProfile& profile)
        {
            TrackMap map;
            std::vector<bool> used ((size_t) profile.trackCount, false);
            std::vector<int> auxVoices;

            for (int v = 0; v < profile.trackCount; ++v)
                if (engine.getVoiceInstrument (v).equalsIgnoreCase ("AUX"))
                    auxVoices.push_back (v);

            for (const auto deviceB : { false, true })
                exportSourcesPlaceOnVoice (map, used, auxVoices, deviceB ? "melodicB" : "melodicA",
                                           exportSourcesWantedWidth (engine.deviceDistributeMode (deviceB), profile.trackCount));

            return map;
        }

        // Claims tracks in three rounds: voices whose name matches a track, then the melodic
        // lines, then the remaining voices. Changing the order would let an unnamed voice take a
        // track that a line or a matching voice needs.
        TrackMap exportSourcesDeviceMap (SelkorEngine& engine, const DeviceProfile& profile,
                                         const PatternExporter::ExportOptions& options)
        {
            TrackMap map;
            std::vector<bool> used ((size_t) profile.trackCount, false);
            std::vector<int> waiting;

            if (profile.rhythmTracks)
            {
                for (const auto& voice : renderVoices (engine, engine.rhythmTree(), exportSourcesDeviceSteps (options), false))
                {
                    auto placed = false;

                    for (int t = 0; t < profile.trackCount && ! placed && voice.name.isNotEmpty(); ++t)
                    {
                        const auto trackName = profile.trackNames[t];

                        // Skipping used tracks lets a second voice of the same name take another
                        // track of that name, or wait for the last round if there is none.
                        if (! used[(size_t) t] && trackName.isNotEmpty() && trackName.equalsIgnoreCase (voice.name))
                        {
                            map["rhythm:" + juce::String (voice.voice)] = t;
                            used[(size_t) t] = true;
                            placed = true;
                        }
                    }

                    if (! placed)
                        waiting.push_back (voice.voice);
                }
            }

            for (const auto deviceB : { false, true })
                exportSourcesPlaceOnTracks (map, used, profile.skippedTracks, deviceB ? "melodicB" : "melodicA",
                                            exportSourcesWantedWidth (engine.deviceDistributeMode (deviceB), profile.trackCount));

            // On a one-track device line A has just taken the only track, so B found none and
            // shares it. When a voice took the track by name, neither line is mapped.
            if (profile.trackCount == 1 && map.count ("melodicA") != 0 && map.count ("melodicB") == 0)
                map["melodicB"] = map["melodicA"];

            for (const auto voice : waiting)
            {
                const auto track = exportSourcesFirstFree (used, profile.skippedTracks);

                // A voice left without a track gets no key, so a lookup returns the caller's
                // absent value.
                if (track < 0)
                    continue;

                map["rhythm:" + juce::String (voice)] = track;
                used[(size_t) track] = true;
            }

            return map;
        }
    }

    //==============================================================================
    int trackMapValue (const TrackMap& map, const juce::String& key, int absent)
    {
        // Uses find because the map is const and a lookup must not add a key.
        const auto found = map.find (key);
        return found != map.end() ? found->second : absent;
    }

    std::vector<RenderedVoice> renderVoices (SelkorEngine& engine, const juce::ValueTree& rhythm, int steps,
                                             bool includeMuted)
    {
        std::vector<RenderedVoice> voices;
        // Lives until the function returns, so each early return restores the overlay too.
        const ExportSourcesOverlayOff overlayOff;

        if (! rhythm.isValid() || steps <= 0 || engine.isRhythmMuted())
            return voices;

        const auto length = getPatternSteps (rhythm);

        if (length <= 0)
            return voices;

        // At least 1, since an empty pattern has already returned; the modulo in the step loop
        // depends on that.
        const auto conditionCount = juce::jmin (length, exportSourcesMaxConditions);
        std::array<Utility::Trig::TrigCondition, exportSourcesMaxConditions> conditions {};

        for (const auto v : voicesInDisplayOrder (rhythm, -1))
        {
            if (v >= SelkorEngine::numRhythmVoices)
                continue;

            const auto note = getVoiceNote (rhythm, v);
            const auto muted = isVoiceMuted (rhythm, v);

            if (note < 0 || isVoiceHidden (rhythm, v) || (muted && ! includeMuted))
                continue;

            const auto low = getVoiceVelocityLow (rhythm, v, 80);
            const auto high = getVoiceVelocityHigh (rhythm, v, 110);
            // The array is shared by all voices, so it is cleared first; a slot the copy leaves
            // alone would otherwise keep the previous voice's condition.
            conditions.fill ({});
            engine.copyVoiceConditions (v, conditions.data(), conditionCount);

            RenderedVoice voice;
            voice.voice = v;
            voice.note = note;
            voice.name = engine.getVoiceInstrument (v).trim();

            if (voice.name.isEmpty())
                voice.name = "note " + juce::String (note);

            // Every per-step list gets exactly steps entries, so one index fits them all. Steps
            // that do not fire keep these defaults: velocity 0, the voice's own note and a length
            // of 12 ticks, half a step.
            voice.gates.assign ((size_t) steps, false);
            voice.velocities.assign ((size_t) steps, 0);
            voice.ratchets.assign ((size_t) steps, false);
            voice.notes.assign ((size_t) steps, note);
            voice.lengths.assign ((size_t) steps, exportSourcesTicksPerStep / 2.0);
            voice.conditions.resize ((size_t) steps);
            // A voice the device does not own is still returned, but flagged as muted there.
            voice.deviceMuted = muted || ! isVoiceDeviceOwned (rhythm, v);
            auto fires = false;

            for (int j = 0; j < steps; ++j)
            {
                voice.conditions[(size_t) j] = conditions[(size_t) (j % conditionCount)];

                const auto fired = [&] (int lane)
                {
                    // The export may run longer than the pattern: with a length of 16, step 18 is
                    // asked as step 2 of pass 1.
                    return engine.rhythmLaneFires (v, lane, j % length, length, j / length, nullptr, j, false, -1);
                };

                if (! fired (exportLaneTrigger))
                    continue;

                fires = true;
                voice.gates[(size_t) j] = true;
                // Accent and ratchet are asked only after the trigger has fired, so both matter
                // only on gated steps.
                const auto accented = fired (exportLaneAccent);
                voice.ratchets[(size_t) j] = fired (exportLaneRatchet);
                auto velocity = accented ? high : low;
                const auto played = engine.voicePlayStep (v, j, length);

                // A negative play step means there are no stored step values to read, so the
                // voice's note, its accent velocity and the default length stand.
                if (played >= 0)
                {
                    const auto stepNote = getStepNote (rhythm, v, played);
                    const auto stepVelocity = getStepVelocity (rhythm, v, played);
                    const auto stepLength = getStepLength (rhythm, v, played);

                    if (stepNote >= 0)
                        voice.notes[(size_t) j] = stepNote;

                    // A stored velocity of 1 or more overrides both the low and the accented
                    // value; anything lower leaves the accent's choice.
                    if (stepVelocity >= 1)
                        velocity = stepVelocity;

                    // The stored length is a percentage of a step: 50 gives 12 ticks, 100 gives 24
                    // and 150 gives 36.
                    if (stepLength > 0)
                        voice.lengths[(size_t) j] = stepLength * (double) exportSourcesTicksPerStep / 100.0;
                }

                voice.velocities[(size_t) j] = velocity;
            }

            // A voice that never triggered within the steps is dropped here, which keeps it out of
            // the maps and the source list.
            if (fires)
                voices.push_back (std::move (voice));
        }

        return voices;
    }

    TrackMap defaultTrackMap (SelkorEngine& engine, const PatternExporter::ExportOptions& options)
    {
        const auto* profile = options.profile;

        // Stopping at a track count of 0 or less also keeps a negative count from being cast to a
        // huge size for the used list.
        if (profile == nullptr || profile->trackCount <= 0)
            return {};

        if (profile->transport == exportSourcesFreezeTransport)
            return exportSourcesFreezeMap (engine, *profile);

        return exportSourcesDeviceMap (engine, *profile, options);
    }

    std::vector<int> deviceTracksInUse (SelkorEngine& engine, const PatternExporter::ExportOptions& options)
    {
        const auto* profile = options.profile;

        if (profile == nullptr)
            return {};

        // An empty map stands for "nothing set by the user", so the default placement is used.
        const auto map = options.trackMap.empty() ? defaultTrackMap (engine, options) : options.trackMap;
        std::set<int> tracks;
        // A map set by the user can name tracks the device does not have; those are left out of
        // the result.
        const auto inside = [profile] (int track) { return track >= 0 && track < profile->trackCount; };

        // A mapped line counts whether or not it plays notes, whereas a rhythm voice below counts
        // only if it fires.
        for (const auto* key : { "melodicA", "melodicB" })
        {
            const auto first = trackMapValue (map, key, -1);

            if (first < 0)
                continue;

            const auto width = juce::jmax (1, trackMapValue (map, juce::String (key) + ":w", 1));

            for (int t = first; t < first + width; ++t)
                if (inside (t))
                    tracks.insert (t);
        }

        for (const auto& voice : renderVoices (engine, engine.rhythmTree(), exportSourcesDeviceSteps (options), false))
            if (const auto track = trackMapValue (map, "rhythm:" + juce::String (voice.voice), -1); inside (track))
                tracks.insert (track);

        return { tracks.begin(), tracks.end() };
    }

    std::vector<std::pair<juce::String, juce::String>> exportSources (SelkorEngine& engine,
                                                                      const PatternExporter::ExportOptions& options)
    {
        std::vector<std::pair<juce::String, juce::String>> sources;
        auto steps = juce::jmax (1, options.steps);

        if (options.profile != nullptr)
            steps = juce::jmax (1, juce::jmin (steps, options.profile->stepsPerTrack));

        const auto line = renderMelodicLine (engine, -1, -1, steps);
        auto hasA = false, hasB = false;

        for (const auto* event : line.events)
        {
            const auto& message = event->message;

            if (! message.isNoteOn())
                continue;

            // The division is cut to a whole step: tick 47 belongs to step 1 and tick 48 to step
            // 2.
            const auto step = (int) (message.getTimeStamp() / exportSourcesTicksPerStep);

            if (step < 0 || step >= steps)
                continue;

            // A step beyond the end of lineB counts as line A.
            const auto onB = step < (int) line.lineB.size() && line.lineB[(size_t) step];
            (onB ? hasB : hasA) = true;
        }

        // The letter appears in the label only when both lines play; the key keeps it either way,
        // so the map lookup still works.
        const auto both = hasA && hasB;

        if (hasA)
            sources.emplace_back ("melodicA", both ? "Melodic A" : "Melodic");

        if (hasB)
            sources.emplace_back ("melodicB", both ? "Melodic B" : "Melodic");

        if (options.profile != nullptr && options.profile->transport == exportSourcesFreezeTransport)
        {
            // The chord freeze's own test of a chord part with steps.
            if (! engine.isChordMuted() && engine.chordSequencer.stepCount.load() > 0)
                sources.emplace_back ("chord", "Chord");

            // Returns before the rhythm voices, which are not offered as sources on this profile.
            return sources;
        }

        for (const auto& voice : renderVoices (engine, engine.rhythmTree(), steps, false))
            sources.emplace_back ("rhythm:" + juce::String (voice.voice), engine.getVoiceDisplayName (voice.voice));

        return sources;
    }

    // Codes fall into three families: up to 15, 16 to 30, and above 30. A width of 2 maps to the
    // first code of each, 1, 16 or 31, and a width of 16 to 15, 30 or 45. Wider values would run
    // into the next family's codes, so callers should stay within 16.
    int distributionCodeForWidth (int code, int width) noexcept
    {
        const auto channels = code <= 0 ? 1 : passCycleLength (code);

        if (width == channels)
            return -1;

        // A code that already means no spread needs no change, hence -1; a spreading code is
        // switched off with 0.
        if (width <= 1)
            return code <= 0 ? -1 : 0;

        if (code > 30)
            return width + 29;

        if (code >= 16)
            return width + 14;

        return width - 1;
    }
}
