/*
 * Carries patterns over MIDI SysEx to and from two kinds of device: TD-3 slots, which are written,
 * read back and compared, and OXI ONE tracks, which are planned first and then sent one message at
 * a time. For the TD-3, exportToTd3 renders the melodic line into notes and an encoded message,
 * and sendTd3Message opens the ports and talks to the device; pullTd3 does only the read.
 * readAllTd3Slots works on a session with an exporter of its own, so its ports stay open from one
 * slot to the next. buildOxiPlan sends nothing: it fills parallel lists, and finished patterns go
 * out through sendOxiMessage. Failures come back as false with a text in error, while warnings go
 * to a list that may be null.
 */
#include "Service/Hardware/PatternExporter.h"

#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/ConditionFold.h"
#include "Service/Hardware/ExportSources.h"
#include "Service/Hardware/OxiCodec.h"
#include "Service/Hardware/Td3LineNotes.h"
#include "Service/Hardware/Td3NoteList.h"
#include "Service/Playback/ChannelDistribution.h"
#include "SelkorEngine.h"

#include <algorithm>

namespace Service::Hardware
{
    namespace
    {
        // The value DeviceProfile::transport holds for a TD-3. The import and export entry points
        // compare against a literal 3, so the two have to change together.
        constexpr int devicesTd3Transport = 3;
        // Slots are numbered 0 to 63 and reach the device as a group and a pattern, 16 patterns to
        // a group: slot 37 is group 2, pattern 5.
        constexpr int devicesTd3Slots = 64;
        // Upper limit of notes in one poly step. Once a step holds seven, the remaining voices of
        // the group are skipped for that step.
        constexpr int devicesMaxPolyNotes = 7;

        // Sets the error text and returns false, so a caller can fail in a single return
        // statement.
        bool devicesFail (juce::String& error, const juce::String& text)
        {
            error = text;
            return false;
        }

        // Accepts a null list, and adds a text only once, so exporting several tracks in a row
        // does not repeat a warning. The comparison is case-sensitive.
        void devicesWarn (juce::StringArray* warnings, const juce::String& text)
        {
            if (warnings != nullptr)
                warnings->addIfNotAlreadyThere (text, false);
        }

        /** Closes the exporter's ports when the flow leaves, whatever way it leaves. */
        struct DevicesPortsCloser
        {
            // Declared right after a successful openPorts, so each later return runs the
            // destructor. It holds a reference, so the exporter has to outlive it.
            PatternExporter& exporter;
            ~DevicesPortsCloser() { exporter.closePorts(); }
        };

        // Builds the test that picks one slot's dump out of the incoming messages. A dump for
        // another slot, such as a late answer to an earlier request, does not match. The size is
        // compared first, so a shorter message is turned away before bytes 7 to 9 are read.
        std::function<bool (const std::vector<std::uint8_t>&)> devicesTd3PatternReply (int slot)
        {
            const auto group = (std::uint8_t) (slot / 16), pattern = (std::uint8_t) (slot % 16);

            return [group, pattern] (const std::vector<std::uint8_t>& b)
            {
                return b.size() == Service::Td3::td3PatternMessageSize && b[7] == 0x78 && b[8] == group && b[9] == pattern;
            };
        }

        bool devicesIsTd3 (const DeviceProfile* profile) { return profile != nullptr && profile->transport == devicesTd3Transport; }

        // Middle C is numbered as octave 3, so note 60 reads C3 in the warnings.
        juce::String devicesNoteName (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 3); }

        /** The line's spread narrowed to its width; -1 keeps the line's own. */
        int devicesOxiOverride (int track, int code, int width)
        {
            // An unmapped line, a code below 1 or a width that already covers the whole cycle
            // needs no narrowing. The -1 then goes on to renderMelodicLine, which keeps the line's
            // own spread.
            if (track < 0 || code < 1 || width >= passCycleLength (code))
                return -1;

            return clampPassCycle (code, width);
        }
    }

    //==============================================================================
    PatternExporter::Td3SlotSession::~Td3SlotSession()
    {
        // A session has no exporter until openTd3SlotSession assigns one, hence the null test. The
        // destructor also runs when opening the ports failed.
        if (exporter != nullptr)
            exporter->closePorts();
    }

    // Everything that can be refused is checked, rendered and encoded before any port opens, so a
    // pattern that cannot be built leaves the device untouched.
    bool PatternExporter::exportToTd3 (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                                       juce::StringArray* warnings)
    {
        const auto* profile = options.profile;

        if (! devicesIsTd3 (profile))
            return devicesFail (error, "Not a TD-3 profile");

        const auto& device = profile->name;

        if (options.slot < 0 || options.slot >= devicesTd3Slots)
            return devicesFail (error, "That pattern slot is not on the " + device);

        // A line goes to the TD-3 only when it is mapped to track 0. A missing key gives -1 and
        // counts as not mapped.
        const auto toA = trackMapValue (options.trackMap, "melodicA", -1) == 0;
        const auto toB = trackMapValue (options.trackMap, "melodicB", -1) == 0;

        if (! toA && ! toB)
            return devicesFail (error, "Nothing is set to go to the " + device + " - set Melodic A or Melodic B as its target");

        // A TD-3 export covers at most 16 steps: a request for 32 renders the first 16, and 0
        // becomes 1.
        const auto steps = juce::jlimit (1, 16, options.steps);
        const auto line = renderMelodicLine (engine, -1, -1, steps);
        // The third argument picks the line, 0 for Melodic A and 1 for Melodic B. With both
        // mapped, A is taken here and B is merged into it below.
        auto notes = td3NotesFromRender (line, steps, toA ? 0 : 1, options.transpose);

        if (toA && toB)
            notes = Service::Td3::mergeTd3Notes (notes, td3NotesFromRender (line, steps, 1, options.transpose));

        std::vector<Service::Td3::Td3Move> moves;
        std::string reason;
        const auto pattern = Service::Td3::td3PatternFromNotes (notes, options.slot / 16, options.slot % 16, &moves, &reason);
        // Encoding is skipped when no pattern came back, so the single test below covers both
        // stages. Both write to the same reason, which therefore holds the text of the stage that
        // failed.
        const auto message = pattern.has_value() ? Service::Td3::encodeTd3Pattern (*pattern, &reason) : std::nullopt;

        if (! message.has_value())
            return devicesFail (error, "Could not build the " + device + " pattern (" + juce::String (reason) + ")");

        juce::StringArray moveLines;

        // Steps count from 0 in the move and from 1 in the text.
        for (const auto& move : moves)
            moveLines.add ("Step " + juce::String (move.step + 1) + ": " + devicesNoteName (move.from) + " moved to "
                           + devicesNoteName (move.to) + " to fit the " + device + "'s range");

        if (! sendTd3Message (options, *message, error, warnings))
            return false;

        // Handed over only after the device has confirmed the pattern, so a failed export reports
        // no moved notes.
        if (warnings != nullptr)
            warnings->addArray (moveLines);

        const auto text = "Exported to " + profile->slotName (options.slot) + " on the " + device;
        // The history record is added later on the message thread, when the engine may already be
        // gone. The weak reference is tested there, and the texts are captured by value because
        // this call's locals no longer exist by then.
        juce::WeakReference<SelkorEngine> weak (&engine);

        juce::MessageManager::callAsync ([weak, text, moveLines]
        {
            if (auto* alive = weak.get())
                alive->addHistoryRecord (text, moveLines);
        });

        return true;
    }

    // Asks for the firmware version, writes the pattern, waits for the acknowledgement, then reads
    // the slot back and compares. Only the firmware step may go unanswered; a failure in any later
    // step fails the export, possibly after the device has already stored the pattern.
    bool PatternExporter::sendTd3Message (const ExportOptions& options, const std::vector<std::uint8_t>& message,
                                          juce::String& error, juce::StringArray* warnings)
    {
        const auto* profile = options.profile;

        if (! devicesIsTd3 (profile) || message.size() != Service::Td3::td3PatternMessageSize)
            return devicesFail (error, "Not a TD-3 pattern to send");

        const auto& device = profile->name;

        if (! openPorts (options.inputId, options.outputId))
            return devicesFail (error, "Could not open " + device + " MIDI ports");

        const DevicesPortsCloser closer { *this };
        std::vector<std::uint8_t> reply;
        const auto firmware = [] (const std::vector<std::uint8_t>& b)
        {
            return Service::Td3::parseTd3FirmwareReply (b.data(), b.size()).has_value();
        };

        // The version is for information only: a mismatch or silence adds a warning and the write
        // still goes ahead.
        if (sendAndWait (Service::Td3::td3FirmwareRequest(), firmware, timeouts.td3FirmwareMs, reply))
        {
            const auto version = juce::String (Service::Td3::parseTd3FirmwareReply (reply.data(), reply.size()).value_or (""));

            // An empty provenFirmware turns this comparison off.
            if (profile->provenFirmware.isNotEmpty() && profile->provenFirmware != version)
                devicesWarn (warnings, "The " + device + " runs firmware " + version + "; this export was proven on "
                                           + profile->provenFirmware + ".");
        }
        else
        {
            devicesWarn (warnings, "The " + device + " did not say its firmware version - check the MIDI In port.");
        }

        const auto acknowledged = [] (const std::vector<std::uint8_t>& b) { return Service::Td3::isTd3WriteAck (b.data(), b.size()); };

        if (! sendAndWait (message, acknowledged, timeouts.td3AcknowledgeMs, reply))
            return devicesFail (error, "The " + device + " did not confirm the pattern - check both MIDI ports");

        // The slot written is the one encoded in the message, while the slot read back comes from
        // the options. Both must name the same slot, because the reply carries its group and
        // pattern in bytes 8 and 9 and the comparison below covers the whole message. The clamp
        // keeps the request inside the 64 slots for callers that did not check the range.
        const auto slot = juce::jlimit (0, devicesTd3Slots - 1, options.slot);

        if (! sendAndWait (Service::Td3::td3PatternRequest (slot / 16, slot % 16), devicesTd3PatternReply (slot),
                           timeouts.td3SlotReadMs, reply))
            return devicesFail (error, "The " + device + " confirmed the pattern but did not send it back for checking");

        // Compares byte for byte, header included, so the device has to return exactly what was
        // sent.
        if (reply != message)
            return devicesFail (error, "The pattern the " + device + " holds is not the one sent - export again");

        return true;
    }

    // Reads one slot. decoded and raw are assigned only at the very end, so after a failure the
    // caller still has its earlier values.
    bool PatternExporter::pullTd3 (const DeviceProfile& profile, const ExportOptions& options, DecodedPattern& decoded,
                                   std::vector<std::uint8_t>& raw, juce::String& error)
    {
        const auto& device = profile.name;

        if (options.slot < 0 || options.slot >= devicesTd3Slots)
            return devicesFail (error, "That pattern slot is not on the " + device);

        if (! openPorts (options.inputId, options.outputId))
            return devicesFail (error, "Could not open " + device + " MIDI ports");

        const DevicesPortsCloser closer { *this };
        std::vector<std::uint8_t> reply;

        if (! sendAndWait (Service::Td3::td3PatternRequest (options.slot / 16, options.slot % 16),
                           devicesTd3PatternReply (options.slot), timeouts.td3SlotReadMs, reply))
            return devicesFail (error, "The " + device + " did not send " + profile.slotName (options.slot)
                                           + " - check both MIDI ports");

        std::string reason;
        const auto pattern = Service::Td3::decodeTd3Pattern (reply.data(), reply.size(), &reason);

        if (! pattern.has_value())
            return devicesFail (error, "The " + device + " sent a pattern this build cannot read (" + juce::String (reason) + ")");

        // The reply is given away only now, since decoding had to read it first.
        raw = std::move (reply);
        decoded = decodedPatternFromTd3 (*pattern);
        return true;
    }

    // Gives the session a separate exporter, so reading many slots neither uses nor closes this
    // exporter's ports. Returns null with error set on failure.
    std::unique_ptr<PatternExporter::Td3SlotSession> PatternExporter::openTd3SlotSession (const ExportOptions& options,
                                                                                         juce::String& error)
    {
        if (! devicesIsTd3 (options.profile))
        {
            error = "Not a TD-3 profile";
            return {};
        }

        auto session = std::make_unique<Td3SlotSession>();
        // The session's ports come from the same factory as this exporter's when one is set. The
        // timeouts and the factory are then passed on, so the session's exporter behaves like this
        // one.
        session->exporter = makePorts != nullptr ? std::make_unique<PatternExporter> (makePorts())
                                                 : std::make_unique<PatternExporter>();
        session->exporter->timeouts = timeouts;
        session->exporter->makePorts = makePorts;
        session->deviceName = options.profile->name;

        if (! session->exporter->openPorts (options.inputId, options.outputId))
        {
            error = "Could not open " + session->deviceName + " MIDI ports";
            // Dropping the session here runs its destructor, which closes whatever the failed
            // attempt left open.
            return {};
        }

        return session;
    }

    // Returns true as soon as one slot could be read, so a caller has to look at error as well:
    // after a partial read it is true with a text. With 60 slots read, the text says that 4 of 64
    // did not answer.
    bool PatternExporter::readAllTd3Slots (Td3SlotSession& session, std::vector<std::optional<Service::Td3::Pattern>>& patterns,
                                           juce::String& error, const std::function<void (int, int)>& progress,
                                           const std::atomic<bool>* cancel, int timeoutMs)
    {
        // Sized up front so that the index is the slot number. Slots that were not reached or not
        // readable stay empty, and those read before a stop are kept.
        patterns.assign ((size_t) devicesTd3Slots, std::nullopt);

        if (session.exporter == nullptr)
            return devicesFail (error, "The TD-3's ports are not open");

        auto read = 0;
        std::vector<std::uint8_t> reply;

        for (int slot = 0; slot < devicesTd3Slots; ++slot)
        {
            // Checked only between slots, so a stop takes effect once the wait for the current
            // slot has ended.
            if (cancel != nullptr && cancel->load())
                return devicesFail (error, "The read was stopped at slot " + juce::String (slot + 1) + " of "
                                               + juce::String (devicesTd3Slots));

            // A timeout is not fatal here: the slot stays empty and the loop goes on. The wait is
            // at least 1 ms even when the caller passes 0 or less.
            if (session.exporter->sendAndWait (Service::Td3::td3PatternRequest (slot / 16, slot % 16),
                                               devicesTd3PatternReply (slot), juce::jmax (1, timeoutMs), reply))
                if (auto pattern = Service::Td3::decodeTd3Pattern (reply.data(), reply.size(), nullptr))
                {
                    // Only a reply that also decodes is counted; one that does not is reported
                    // like a slot that never answered.
                    patterns[(size_t) slot] = std::move (pattern);
                    ++read;
                }

            // Called for unread slots too, so the count still reaches 64 of 64.
            if (progress != nullptr)
                progress (slot + 1, devicesTd3Slots);

            // Gives up after the first slot, because a device that is not connected would
            // otherwise cost 64 full timeouts: at 500 ms each, 32 seconds.
            if (slot == 0 && ! patterns[0].has_value())
                return devicesFail (error, "The " + session.deviceName + " did not answer - check both MIDI ports");
        }

        if (read < devicesTd3Slots)
            error = juce::String (devicesTd3Slots - read) + " of " + juce::String (devicesTd3Slots) + " slots did not answer";

        return read > 0;
    }

    //==============================================================================
    bool PatternExporter::buildOxiPlan (SelkorEngine& engine, const ExportOptions& options, OxiExportPlan& plan,
                                        juce::String& error)
    {
        // Cleared first, so that a reused plan cannot keep rows from an earlier call.
        plan = {};
        const auto* profile = options.profile;

        if (profile == nullptr)
            return devicesFail (error, "No device profile selected");

        const auto trackCount = juce::jmax (1, profile->trackCount);
        const auto steps = juce::jlimit (1, 128, options.steps);
        // An empty map means the caller made no choice and gets the default one. From here on only
        // map is read, not options.trackMap.
        const auto map = options.trackMap.empty() ? defaultTrackMap (engine, options) : options.trackMap;

        const auto trackA = trackMapValue (map, "melodicA", -1), trackB = trackMapValue (map, "melodicB", -1);
        // A missing, zero or negative width counts as one track.
        const auto widthA = juce::jmax (1, trackMapValue (map, "melodicA:w", 1));
        const auto widthB = juce::jmax (1, trackMapValue (map, "melodicB:w", 1));
        plan.distributionA = devicesOxiOverride (trackA, engine.deviceDistributeMode (false), widthA);
        plan.distributionB = devicesOxiOverride (trackB, engine.deviceDistributeMode (true), widthB);
        // Tells the caller that at least one line is rendered with a spread other than its own.
        // The render below receives the same two values, so the plan describes what was really
        // rendered.
        plan.distributionOverridden = plan.distributionA >= 0 || plan.distributionB >= 0;

        const auto line = renderMelodicLine (engine, plan.distributionA, plan.distributionB, steps);

        if (line.patternSteps <= 0)
            return devicesFail (error, "No steps to export");

        std::vector<OxiTrack> tracks;
        const OxiLineContext context { trackCount, line, steps, options.transpose, &engine, tracks };
        // The order of adding decides who wins a shared mono track: Melodic A, then Melodic B,
        // then the rhythm voices.
        addLineTracks (context, "Melodic A", trackA, widthA, engine.deviceChannel (false));
        addLineTracks (context, "Melodic B", trackB, widthB, engine.deviceChannel (true));

        const auto seed = engine.getTrigConditionSeed();
        // Ordered by device track. The groups hold pointers into voices, so that vector must not
        // change while they are in use.
        std::map<int, std::vector<const RenderedVoice*>> polyGroups;
        const auto voices = renderVoices (engine, engine.rhythmTree(), steps, false);

        for (const auto& voice : voices)
        {
            const auto key = "rhythm:" + juce::String (voice.voice);
            const auto track = trackMapValue (map, key, -1);

            if (track < 0 || track >= trackCount)
                continue;

            // Voices marked as poly are only collected here. Those that share a track become a
            // single chord pattern in the loop below.
            if (trackMapValue (map, key + ":poly", 0) != 0)
            {
                polyGroups[track].push_back (&voice);
                continue;
            }

            OxiTrack added;
            added.track = track;
            added.name = voice.name;
            added.mono = oxiPatternFromVoice (voice, steps, seed, nullptr);
            tracks.push_back (std::move (added));
        }

        for (const auto& [track, group] : polyGroups)
        {
            OxiPolyPattern poly;
            poly.stepCount = steps;
            // One entry per step, kept in line with stepCount. A step without notes keeps its
            // empty entry.
            poly.steps.resize ((size_t) steps);
            juce::StringArray names;

            for (const auto* voice : group)
                names.add (voice->name);

            for (int s = 0; s < steps; ++s)
            {
                std::vector<PolyNote> notes;

                for (const auto* voice : group)
                {
                    const auto i = (size_t) s;

                    // A voice's lists may be shorter than the pattern, so each is checked against
                    // the step before it is read. A voice left out by its probability does not use
                    // up one of the seven places.
                    if ((int) notes.size() >= devicesMaxPolyNotes || i >= voice->gates.size() || ! voice->gates[i])
                        continue;

                    const auto condition = i < voice->conditions.size() ? voice->conditions[i] : Utility::Trig::TrigCondition {};
                    const auto fold = foldCondition (dialectOxiOneMk2, condition);
                    // Packs voice and step into one number, the voice in the low six bits: voice 3
                    // on step 5 gives 3 + 5 * 64 = 323. Each step of a voice therefore gets its
                    // own draw.
                    const auto key = (std::int32_t) (((std::uint32_t) voice->voice & 63u) | ((std::uint32_t) s << 6));

                    // A probability that is left over after folding is settled here, at export,
                    // and the note is either in the pattern or not. With slotProbability 30, a
                    // hash of 29 keeps the note and 30 drops it.
                    if (fold.slotProbability < 100 && Utility::Trig::hashStepIndex (seed, key, 1, 100) >= fold.slotProbability)
                        continue;

                    PolyNote note;
                    // Falls back to the voice's base note when the step has none of its own. A
                    // missing velocity becomes 0.
                    note.note = juce::jlimit (0, 127, i < voice->notes.size() ? voice->notes[i] : voice->note);
                    note.velocity = juce::jlimit (0, 127, i < voice->velocities.size() ? voice->velocities[i] : 0);
                    note.length = 50;
                    note.condition = fold.slotUsed ? fold.slotCode : 0;
                    notes.push_back (note);
                }

                if (! notes.empty())
                    poly.steps[(size_t) s] = std::move (notes);
            }

            OxiTrack added;
            added.track = track;
            added.name = "Poly: " + names.joinIntoString ("+");
            added.poly = std::move (poly);
            tracks.push_back (std::move (added));
        }

        if (tracks.empty())
            return devicesFail (error, "Nothing mapped to a track");

        // Mono tracks on one device track become one: the first keeps its trigs, the others fill
        // its empty steps.
        std::vector<OxiTrack> merged;

        for (auto& track : tracks)
        {
            // Only mono patterns are merged. A poly pattern always gets its own row, so one device
            // track can show up in the plan as both a mono and a poly row. The search runs afresh
            // for each track, because push_back may invalidate earlier iterators.
            auto target = std::find_if (merged.begin(), merged.end(), [&track] (const OxiTrack& t)
                                        { return ! t.poly.has_value() && ! track.poly.has_value() && t.track == track.track; });

            if (target == merged.end())
            {
                merged.push_back (std::move (track));
                continue;
            }

            auto& steps0 = target->mono.steps;

            // If the first pattern has steps 0 and 4 and the second has 0 and 2, the result has 0,
            // 2 and 4, with step 0 from the first. Steps beyond the shorter of the two are
            // ignored.
            for (size_t s = 0; s < steps0.size() && s < track.mono.steps.size(); ++s)
                if (! steps0[s].set)
                    steps0[s] = track.mono.steps[s];

            target->name << " + " << track.name;
        }

        // Stable, so rows on the same device track stay in the order in which they were added.
        std::stable_sort (merged.begin(), merged.end(), [] (const OxiTrack& a, const OxiTrack& b) { return a.track < b.track; });

        for (auto& track : merged)
        {
            // The lists are parallel: index i means the same row in each of them, so all must grow
            // together. Track 0 is labelled T1.
            plan.labels.push_back (track.name + "  ->  T" + juce::String (track.track + 1));
            plan.results.push_back (0);
            plan.tracks.push_back (track.track);
            plan.monoPatterns.push_back (std::move (track.mono));
            plan.polyPatterns.push_back (std::move (track.poly));
        }

        return true;
    }

    bool PatternExporter::sendOxiPattern (const ExportOptions& options, const OxiMonoPattern& pattern, juce::String& error,
                                          juce::StringArray* warnings)
    {
        return sendOxiMessage (options, buildOxiMonoMessage (pattern, 0, 0), false, error, warnings);
    }

    bool PatternExporter::sendOxiPolyPattern (const ExportOptions& options, const OxiPolyPattern& pattern, juce::String& error,
                                              juce::StringArray* warnings)
    {
        return sendOxiMessage (options, buildOxiPolyMessage (pattern, 0, 0), true, error, warnings);
    }

    // Shared by the mono and poly senders. True means that the message went out, not that the
    // device accepted it.
    bool PatternExporter::sendOxiMessage (const ExportOptions& options, const std::vector<std::uint8_t>& message, bool poly,
                                          juce::String& error, juce::StringArray* warnings)
    {
        const auto device = options.profile != nullptr ? options.profile->name : juce::String ("OXI ONE mk2");

        if (! openPorts (options.inputId, options.outputId))
            return devicesFail (error, "Could not open " + device + " MIDI ports");

        const DevicesPortsCloser closer { *this };

        if (! oxiFirmwareChecked)
        {
            // Set before the query, so a device that stays silent costs the firmware timeout once
            // and not again for each further track.
            oxiFirmwareChecked = true;

            if (options.profile != nullptr)
                checkOxiFirmware (*options.profile, warnings);
        }

        // Taken before sending, so that an answer arriving at once still counts as new for the
        // wait below.
        const auto mark = replyMark();

        if (! sendSysEx (message))
            return devicesFail (error, (poly ? "Failed to send poly pattern to " : "Failed to send pattern to ") + device);

        // The device takes a moment over a whole pattern; what it answers does not matter.
        std::vector<std::uint8_t> reply;
        // Keeps the ports open until some message arrives or the pause runs out; returning at once
        // would close them straight after the send.
        waitForReply (mark, nullptr, timeouts.oxiSendPauseMs, reply);
        return true;
    }

    // Leaves version empty and returns false when there is no reply, a foreign reply or no
    // printable text.
    bool PatternExporter::queryOxiFirmware (juce::String& version)
    {
        version = {};
        const std::vector<std::uint8_t> request { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x03, 0x00, 0xF7 };
        std::vector<std::uint8_t> reply;

        // Without a matcher, any message can end the wait, so the header has to be checked
        // afterwards.
        if (! sendAndWait (request, nullptr, timeouts.oxiFirmwareMs, reply))
            return false;

        static constexpr std::uint8_t header[] = { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x03, 0x00 };

        // The length test must come first: std::equal reads eight bytes from the reply without
        // knowing where it ends.
        if (reply.size() <= 10 || ! std::equal (std::begin (header), std::end (header), reply.begin()))
            return false;

        std::string text;

        // The version follows the eight header bytes; the last byte is the frame's end.
        for (size_t i = std::size (header); i + 1 < reply.size() && reply[i] != 0; ++i)
            if (reply[i] >= 0x20 && reply[i] < 0x7F)   // only what prints reaches a warning
                text.push_back ((char) reply[i]);

        version = juce::String (text);
        return version.isNotEmpty();
    }

    void PatternExporter::checkOxiFirmware (const DeviceProfile& profile, juce::StringArray* warnings)
    {
        // With no list to write to, the result could not be reported, so the query and its wait
        // are skipped.
        if (warnings == nullptr)
            return;

        juce::String version;

        if (! queryOxiFirmware (version))
        {
            devicesWarn (warnings, "Could not read the OXI ONE mk2 firmware version (no reply on the MIDI input) - exported "
                                   "without a firmware check.");
            return;
        }

        // An empty validatedFirmware turns this comparison off.
        if (profile.validatedFirmware.isNotEmpty() && profile.validatedFirmware != version)
            devicesWarn (warnings, "OXI ONE mk2 firmware " + version + " differs from the " + profile.validatedFirmware
                                       + " this export was validated against - the pattern may not import correctly.");
    }
}
