/*
 * Replaces a rhythm voice's contents with a line of step records, whether that line was frozen
 * from a melodic side or read from a hardware device. Both routes end in writeLineIntoVoice, which
 * grows the pattern if needed, overwrites every step, resets the voice's deviation lanes and then
 * publishes the pattern to playback. Tree changes go through the undo manager. The device import
 * opens an undo action of its own, while the two line writers open none and so rely on their
 * caller for that.
 */
#include "SelkorEngine.h"
#include "Engine/Core/EngineUtilities.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

#include <algorithm>
#include <limits>
#include <set>

namespace
{
    namespace ids = selkor::ids;

    // Shared by the writer and the device import, so the warnings about cut tracks match what is
    // really written.
    constexpr int voiceLineMaxSteps = 128;

    /** The digits after "rhythm:" as a voice 0..20; -1 for anything else. The target comes from a
        device mapping, so signs, spaces, trailing text and long numbers are refused. */
    int voiceLineRhythmTarget (const juce::String& target)
    {
        const auto digits = target.fromFirstOccurrenceOf ("rhythm:", false, false);

        // Two digits at most keeps the conversion small: "rhythm:7" gives 7, "rhythm:007" is
        // refused here, and "rhythm:21" falls at the range check below.
        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
            return -1;

        const auto voice = digits.getIntValue();
        return voice <= 20 ? voice : -1;
    }

    juce::String voiceLineSideName (int side)
    {
        return side == 1 ? "Melodic B" : "Melodic A";
    }
}

// Each false return comes before the first step is written, so a refused line leaves the voice's
// steps as they were. Records beyond the step limit are dropped without a message; callers that
// want to report this must do so themselves.
bool SelkorEngine::writeLineIntoVoice (const std::vector<VoiceStep>& records, int voice, const VoiceLineOptions& options)
{
    if (voice < 0 || voice >= numRhythmVoices || records.empty())
        return false;

    const auto count = (int) std::min<std::size_t> (records.size(), (std::size_t) voiceLineMaxSteps);
    auto rhythm = editableRhythmTree();

    if (! rhythm.isValid())
        return false;

    auto length = getPatternLength();

    // The pattern is only ever lengthened here. A line of 32 steps in a pattern of 16 makes it 32,
    // while a line of 12 leaves it at 16 and gives the voice a length of its own.
    if (length < count)
    {
        // The other voices keep their steps: the lengthened ones repeat them from the copy.
        const auto saved = rhythm.createCopy();
        resizePatternStepsFrom (rhythm, count, saved, &undoManager);
        // Read again because the voice length depends on it: a line as long as the pattern stores
        // 0, which means "follow the pattern", and a shorter one stores its own count.
        length = getPatternLength();
    }

    ::setVoiceSteps (rhythm, voice, count == length ? 0 : count, &undoManager);

    const VoiceStep blank;
    // Runs to the end of the pattern, not just of the line, so old hits behind a short line are
    // wiped. With 12 records in a pattern of 16, steps 12 to 15 are written from the blank record.
    const auto last = std::min (std::max (count, length), voiceLineMaxSteps) - 1;

    for (int i = 0; i <= last; ++i)
    {
        const auto& record = i < count ? records[(size_t) i] : blank;
        // A silent step gets the rest value of each property, such as note -1, probability 100 and
        // ratio 1:1. Otherwise locks from the previous contents would come back as soon as someone
        // switches the step on.
        const auto on = record.active;

        setStepTrig (rhythm, voice, i, on, &undoManager);
        setStepAccent (rhythm, voice, i, on && record.accent, &undoManager);
        setStepRatchet (rhythm, voice, i, on && record.ratchet, &undoManager);
        setStepHumanize (rhythm, voice, i, 0, &undoManager);
        setStepMicro (rhythm, voice, i, on ? record.micro : 0, &undoManager);
        setStepNote (rhythm, voice, i, on ? record.note : -1, &undoManager);
        setStepVelocity (rhythm, voice, i, on ? record.velocity : 0, &undoManager);
        setStepLength (rhythm, voice, i, on ? record.length : 0, &undoManager);
        setStepIntervals (rhythm, voice, i, unpackIntervals (on ? record.intervals : 0), &undoManager);
        setStepChord (rhythm, voice, i, on ? record.chord : juce::String(), &undoManager);
        setStepOrigin (rhythm, voice, i, on ? record.origin : 0, &undoManager);
        setStepProbability (rhythm, voice, i, on ? record.probability : 100, &undoManager);
        setStepCondition (rhythm, voice, i, on ? record.condition : 0, &undoManager);
        setStepRatio (rhythm, voice, i, on ? record.ratA : 1, on ? record.ratB : 1, &undoManager);
        setStepRatioNot (rhythm, voice, i, on && record.ratNot, &undoManager);
    }

    // The voice takes the note of its first sounding step. The search ends at the count, so
    // records that were cut off can't decide it, and a line without active steps leaves the
    // voice's note alone.
    const auto firstActive = std::find_if (records.begin(), records.begin() + count,
                                           [] (const VoiceStep& r) { return r.active; });

    if (firstActive != records.begin() + count)
        ::setVoiceNote (rhythm, voice, firstActive->note, &undoManager);

    // An empty label means that the voice keeps the one it has.
    if (options.label.isNotEmpty())
        ::setVoiceLabel (rhythm, voice, options.label, &undoManager);

    setVoiceFrozen (rhythm, voice, options.freezeState, &undoManager);

    // A line without a freeze state also strips the colouring that an earlier freeze left on the
    // voice.
    if (isFreezeState (options.freezeState))
        freezeVoice (rhythm, voice, [this] (int kind) { return freezeStateHue (kind); }, &undoManager);
    else
        clearVoiceFreezeColouring (rhythm, voice, &undoManager);

    // Any channel outside 1 to 16 leaves the voice's channel untouched, so 0 can stand for "don't
    // change".
    if (options.channel >= 1 && options.channel <= 16)
        setVoiceChannel (rhythm, voice, options.channel, &undoManager);

    // Hidden and muted voices are treated as not playable, so both flags are cleared to make the
    // new line heard. Device ownership silences a voice too, but it is left to the device import.
    setVoiceHidden (rhythm, voice, false, &undoManager);
    setVoiceMuted (rhythm, voice, false, &undoManager);

    // A line plays as written: the deviation lanes go back to their rest settings, in the
    // parameter the host sees where there is one and in the lane itself.
    for (const auto* lane : rhythmLaneRows)
    {
        for (size_t p = 0; p < 6; ++p)
        {
            const auto& identifier = selkor::deviationParameterIds[p];
            const auto value = deviationParameterDefault (identifier);
            const auto parameterId = selkor::rhythmVoiceParameterId (voice, lane, identifier.toString());

            // Not every lane setting has a host parameter. The tree is written either way, so the
            // two agree where both exist.
            if (parameterId.isNotEmpty() && parameters.getParameter (parameterId) != nullptr)
                setParameterChildValue (parameterId, (float) value);

            setVoiceDeviationParameter (rhythm, voice, lane, identifier, value, &undoManager);
        }

        setVoiceDeviationParameter (rhythm, voice, lane, ids::baseline, 0, &undoManager);
    }

    // Published once, after all tree writes, so playback is handed the complete line and not a
    // half-written one.
    publishRhythmPattern (-1);
    syncGeneratorSettingsAsync();
    crossThread.panelsRefreshPending.exchange (true);
    return true;
}

bool SelkorEngine::freezeLineIntoVoice (const std::vector<VoiceStep>& records, int voice, bool sideB, int channel,
                                        const juce::String& label)
{
    VoiceLineOptions options;
    options.freezeState = sideB ? FreezeState::melodicB : FreezeState::melodicA;
    options.label = label;
    // Limited to a real channel, so a frozen line always sets the voice's channel: 0 becomes 1 and
    // is not taken as "don't change".
    options.channel = juce::jlimit (1, 16, channel);
    return writeLineIntoVoice (records, voice, options);
}

// Sorts the mapping into rhythm and melodic entries first, then writes the rhythm voices and after
// them the melodic lines. It returns false only when no entry can be used; a single track that
// can't be imported becomes a warning and the rest goes on.
bool SelkorEngine::importDeviceTracks (const Service::Hardware::DeviceProfile& profile,
                                       const Service::Hardware::DecodedPattern& pattern, const DeviceTrackMap& mapping,
                                       juce::String& error, juce::StringArray* warnings)
{
    const auto warn = [warnings] (const juce::String& text)
    {
        if (warnings != nullptr)
            warnings->add (text);
    };

    const auto nothingMapped = "Nothing is mapped to import from " + profile.name;

    if (mapping.empty())
    {
        error = nothingMapped;
        return false;
    }

    struct RhythmEntry { int voice, track; };
    struct MelodicEntry { int side, track; };
    std::vector<RhythmEntry> rhythmEntries;
    std::vector<MelodicEntry> melodicEntries;
    const auto trackCount = (std::int64_t) pattern.tracks.size();

    for (const auto& [target, track] : mapping)
    {
        // Keys ending in ":w" or ":poly" describe another target and name no track of their own. A
        // negative track means that the target is unmapped.
        if (track < 0 || target.endsWith (":w") || target.endsWith (":poly"))
            continue;

        // Track numbers are zero-based in the mapping and shown from 1 in the messages.
        if (track >= trackCount)
        {
            warn (target + " targets track " + juce::String ((juce::int64) track + 1) + ", which " + profile.name
                  + " does not have - skipped");
            continue;
        }

        if (target.startsWith ("rhythm:"))
        {
            if (const auto voice = voiceLineRhythmTarget (target); voice >= 0)
                rhythmEntries.push_back ({ voice, track });

            continue;
        }

        if (target == "melodicA" || target == "melodicB")
        {
            const auto side = target == "melodicB" ? 1 : 0;
            const auto width = mapping.find (target + ":w");

            // The width sits in the mapping under the side's name plus ":w". A missing entry, or a
            // width below 2, is an ordinary single-track line.
            if (width != mapping.end() && width->second >= 2)
                warn (voiceLineSideName (side) + " spans " + juce::String (width->second)
                      + " device tracks - importing a line spread over several tracks is not supported yet, skipped");
            else
                melodicEntries.push_back ({ side, track });
        }
    }

    // Checked before the undo action is opened, so an import with nothing to do adds no undo step.
    if (rhythmEntries.empty() && melodicEntries.empty())
    {
        error = nothingMapped;
        return false;
    }

    undoManager.beginAction ("rhythm-pull-from-device", profile.id);

    const auto takeAccents = Service::Hardware::takesAccents (profile);
    int extraChordTones = 0;

    // The warnings every imported track gives alike: an over-long track, and its slides.
    const auto checkTrack = [&] (const Service::Hardware::DecodedTrack& track)
    {
        const auto held = (int) std::min<std::size_t> (track.steps.size(), (std::size_t) std::numeric_limits<int>::max());
        // A track that states no length counts as long as the steps it holds.
        const auto length = track.length >= 1 ? (int) track.length : held;

        if (length > voiceLineMaxSteps)
            warn (profile.name + " track " + juce::String ((juce::int64) track.index + 1) + " is " + juce::String (length)
                  + " steps - imported the first " + juce::String (voiceLineMaxSteps));

        // The stated length may exceed the steps present, so the walk takes the smallest of the
        // three: length 64 with 16 steps held and a limit of 128 reads 16.
        const auto walked = std::min ({ length, held, voiceLineMaxSteps });

        for (int i = 0; i < walked; ++i)
            if (track.steps[(size_t) i].slide)
                warn ("Step " + juce::String (i + 1) + " slides into step " + juce::String (i + 2) + " on the "
                      + profile.name + "; a rhythm voice can't hold a slide, so it plays plain");

        // Added up over all tracks, so the user gets one message at the end.
        extraChordTones += track.countChordTones (voiceLineMaxSteps);
    };

    auto rhythm = editableRhythmTree();
    // Voices that are already written in this import. The rhythm entries name their voice outright
    // and go first, so a melodic line can't overwrite one of them.
    std::set<int> reserved;

    for (const auto& entry : rhythmEntries)
    {
        const auto& track = pattern.tracks[(size_t) entry.track];
        const auto v = entry.voice;
        checkTrack (track);

        const auto records = Service::Hardware::voiceStepsFromTrack (track, voiceLineMaxSteps, takeAccents);

        VoiceLineOptions options;

        // Tested before the write, because afterwards the voice would have hits. A voice that has
        // a label or played hits keeps its label as it is.
        if (getVoiceLabel (rhythm, v).isEmpty() && ! voiceHasPlayedHits (v))
            options.label = Service::Hardware::deviceTrackName (profile, track.index);

        writeLineIntoVoice (records, v, options);
        // Fetched again so that the changes below go to the tree the engine holds after the line
        // was written.
        rhythm = editableRhythmTree();
        reserved.insert (v);

        // A device-owned voice is not played by the engine, so the imported line would stay
        // silent. The live copy is set along with the tree because the pattern was already
        // published inside writeLineIntoVoice.
        if (isVoiceDeviceOwned (rhythm, v))
        {
            setVoiceDeviceOwned (rhythm, v, false, &undoManager);
            rhythmSequencer.voices[(size_t) v].deviceOwned.exchange (0);

            auto name = getVoiceLabel (rhythm, v);

            if (name.isEmpty())
                name = getVoiceInstrument (v);

            if (name.isEmpty())
                name = "Voice " + juce::String (v + 1);

            warn (name + " plays in Selkor again - it was handed to the device");
        }

        // Has to follow the line write, which unmutes the voice; in the other order the device's
        // mute would be lost.
        if (Service::Hardware::importsTrackMutes (profile))
        {
            setVoiceMuted (rhythm, v, track.muted, &undoManager);
            rhythmSequencer.voices[(size_t) v].settings[RhythmVoiceRecord::muted].exchange (track.muted ? 1 : 0);
        }
    }

    for (const auto& entry : melodicEntries)
    {
        const auto& track = pattern.tracks[(size_t) entry.track];
        const auto sideName = voiceLineSideName (entry.side);
        checkTrack (track);

        const auto label = Service::Hardware::deviceTrackName (profile, track.index);
        auto chosen = -1;

        // A voice that already carries the track's name is taken first, so importing the same
        // track again lands in the same voice and doesn't use up another.
        for (int v = 0; v < numRhythmVoices && chosen < 0; ++v)
            if (reserved.count (v) == 0 && getVoiceLabel (rhythm, v) == label)
                chosen = v;

        // Otherwise the highest voice without played hits is used. The search runs downwards and
        // passes over voices written earlier in this import.
        for (int v = numRhythmVoices - 1; v >= 0 && chosen < 0; --v)
            if (reserved.count (v) == 0 && ! voiceHasPlayedHits (v))
                chosen = v;

        if (chosen < 0)
        {
            warn ("No free rhythm voice for " + label + " - " + sideName + "'s device track was not imported");
            continue;
        }

        reserved.insert (chosen);
        const auto records = Service::Hardware::voiceStepsFromTrack (track, voiceLineMaxSteps, takeAccents);

        if (std::none_of (records.begin(), records.end(), [] (const VoiceStep& r) { return r.active && r.note >= 0; }))
            warn (sideName + "'s device track carries no note locks - voice " + label + " keeps its own note");

        VoiceLineOptions options;
        options.freezeState = entry.side == 1 ? FreezeState::melodicB : FreezeState::melodicA;
        options.label = label;
        // The voice takes over the channel of its melodic side, so the line goes out on the
        // channel that side is set to.
        options.channel = juce::jlimit (1, 16, loadCached (entry.side == 1 ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA));
        writeLineIntoVoice (records, chosen, options);
        rhythm = editableRhythmTree();
    }

    if (extraChordTones > 0)
        warn (juce::String (extraChordTones) + " chord tone(s) on the device were not imported - a rhythm step holds one note today");

    // Requested once more because device ownership and mutes may have changed after the last line
    // write made its own request.
    syncGeneratorSettingsAsync();
    crossThread.panelsRefreshPending.exchange (true);

    notifyPresetModified ("pull-from-" + profile.id);

    return true;
}
