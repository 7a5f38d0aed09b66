/*
 * Reads and writes Elektron pattern and settings dumps over SysEx. A pattern is never built from
 * nothing: muting and exporting both fetch the slot, pick the layout from the version in its first
 * four bytes, change that buffer and send the whole of it back, so untouched bytes keep the
 * device's values. The request and send methods need ports that are already open, and the Elektron
 * flows leave them open on return, which openOrKeepPorts relies on. importFromDevice and
 * exportFromSelkor choose the route by the profile's transport and pass TD-3 work on to its own
 * methods.
 */
#include "Service/Hardware/PatternExporter.h"

#include "Service/Hardware/ElektronSysex.h"
#include "Service/Hardware/ElektronTrackWriter.h"
#include "SelkorEngine.h"

namespace Service::Hardware
{
    namespace
    {
        bool elektronFlowFail (juce::String& error, const juce::String& text)
        {
            error = text;
            return false;
        }

        // A zero in the profile means that no type is given, and the default is used instead.
        std::uint8_t elektronRequestType (const DeviceProfile& profile)
        {
            return profile.patternRequestType != 0 ? profile.patternRequestType : (std::uint8_t) 0x61;
        }

        // Used in both directions: the type expected in a pattern reply and the type given to a
        // pattern that is sent.
        std::uint8_t elektronDumpType (const DeviceProfile& profile)
        {
            return profile.patternDumpType != 0 ? profile.patternDumpType : (std::uint8_t) 0x51;
        }

        // Reads the version with the highest byte first, so 00 00 01 02 gives 258. The caller must
        // make sure that the payload has at least four bytes.
        std::uint32_t elektronVersionOf (const std::vector<std::uint8_t>& payload)
        {
            return ((std::uint32_t) payload[0] << 24) | ((std::uint32_t) payload[1] << 16) | ((std::uint32_t) payload[2] << 8)
                   | (std::uint32_t) payload[3];
        }
    }

    // Keeps only printable ASCII, so control characters sent by a device do not reach the
    // interface. The result can be empty.
    juce::String PatternExporter::printableDeviceText (const juce::String& text)
    {
        juce::String clean;

        for (const auto c : text)
            if (c >= 0x20 && c < 0x7F)
                clean << juce::String::charToString (c);

        return clean;
    }

    // Fetches the dump of one slot over ports that are already open. payload is replaced only
    // after the reply has passed each check.
    bool PatternExporter::requestPattern (const DeviceProfile& profile, int slot, std::vector<std::uint8_t>& payload,
                                          juce::String& error)
    {
        // Marks the place in the replies before the request goes out. Taken afterwards, it could
        // miss a device that answers very quickly.
        const auto mark = replyMark();

        if (! sendSysEx (buildElektronFrame (profile.sysexDeviceId, elektronRequestType (profile), slot, nullptr, 0)))
            return elektronFlowFail (error, "MIDI out unavailable");

        // The first message after the request is the one looked at, whatever it is.
        std::vector<std::uint8_t> reply;

        if (! waitForReply (mark, nullptr, timeouts.patternDumpMs, reply))
            return elektronFlowFail (error, "Timed out waiting for PatternResponse");

        ElektronReply frame;

        if (! parseElektronReply (reply.data(), reply.size(), frame))
            return elektronFlowFail (error, "Malformed PatternResponse frame");

        // The frame carries only the low eight bits of the slot, so the comparison is cut down the
        // same way. It keeps a dump of another slot from being edited and written to this one.
        if (frame.deviceId != profile.sysexDeviceId || frame.messageType != elektronDumpType (profile)
            || frame.index != (std::uint8_t) (slot & 0xFF))
            return elektronFlowFail (error, "Unexpected response (channel/type/index mismatch)");

        const auto* data = static_cast<const std::uint8_t*> (frame.payload.getData());
        // Copied out because the frame, and the payload it owns, end with this method.
        payload.assign (data, data + frame.payload.getSize());
        return true;
    }

    // Takes the layout that matches the dump's version, not just the selected profile, since
    // patternSize can differ between them. True means that the dump was handed to the MIDI output;
    // nothing is read back here.
    bool PatternExporter::sendPattern (const DeviceProfile& layout, int slot, const std::vector<std::uint8_t>& payload,
                                       juce::String& error)
    {
        if ((std::uint64_t) payload.size() != layout.patternSize)
            return elektronFlowFail (error, "Pattern buffer is not " + juce::String ((juce::uint64) layout.patternSize) + " bytes");

        if (! sendSysEx (buildElektronFrame (layout.sysexDeviceId, elektronDumpType (layout), slot, payload.data(), payload.size())))
            return elektronFlowFail (error, "MIDI out unavailable");

        return true;
    }

    // Works like requestPattern, but settings have no slot: the request goes out with index 0 and
    // the reply's index is not compared.
    bool PatternExporter::requestSettings (const DeviceProfile& profile, std::vector<std::uint8_t>& payload, juce::String& error)
    {
        const auto mark = replyMark();

        if (! sendSysEx (buildElektronFrame (profile.sysexDeviceId, profile.settingsRequestType, 0, nullptr, 0)))
            return elektronFlowFail (error, "MIDI out unavailable");

        std::vector<std::uint8_t> reply;

        if (! waitForReply (mark, nullptr, timeouts.settingsDumpMs, reply))
            return elektronFlowFail (error, "The device did not answer the settings request");

        ElektronReply frame;

        if (! parseElektronReply (reply.data(), reply.size(), frame))
            return elektronFlowFail (error, "Malformed settings response frame");

        if (frame.deviceId != profile.sysexDeviceId || frame.messageType != profile.settingsDumpType)
            return elektronFlowFail (error, "Unexpected response (channel/type mismatch)");

        const auto* data = static_cast<const std::uint8_t*> (frame.payload.getData());
        payload.assign (data, data + frame.payload.getSize());
        return true;
    }

    // Needs open ports. identity is cleared first, so after a failure it is empty and does not
    // still name an earlier device.
    bool PatternExporter::askIdentity (std::optional<std::pair<juce::String, juce::String>>& identity)
    {
        identity.reset();
        std::vector<std::uint8_t> reply;

        if (! sendAndWait (buildDeviceQuery(), nullptr, timeouts.deviceIdentityMs, reply))
            return false;

        juce::String first, second;

        if (! parseDeviceQueryReply (reply.data(), reply.size(), first, second))
            return false;

        identity.emplace (printableDeviceText (first), printableDeviceText (second));
        return true;
    }

    bool PatternExporter::queryDevice (const juce::String& inputId, const juce::String& outputId,
                                       std::optional<std::pair<juce::String, juce::String>>& identity)
    {
        // Cleared here as well, because askIdentity is not reached when the ports fail to open.
        identity.reset();
        return openPorts (inputId, outputId) && askIdentity (identity);
    }

    // The ids matter only when a port is closed: with both open, the present ones are kept without
    // comparing. Switching to other ports therefore takes a call to openPorts.
    bool PatternExporter::openOrKeepPorts (const juce::String& inputId, const juce::String& outputId)
    {
        if (ports->isInputOpen() && ports->isOutputOpen())
            return true;

        return openPorts (inputId, outputId);
    }

    bool PatternExporter::readChannelConfig (const DeviceProfile& profile, const juce::String& inputId,
                                             const juce::String& outputId, DeviceSettings& settings,
                                             std::optional<std::pair<juce::String, juce::String>>* identity,
                                             juce::String& error)
    {
        if (! profile.supportsSettings())
            return elektronFlowFail (error, profile.name + ": channel-config read is not supported on this device");

        if (! openOrKeepPorts (inputId, outputId))
            return elektronFlowFail (error, "Could not open the device's MIDI ports");

        // Optional extra: the result is ignored, so a device that does not identify itself can
        // still have its settings read.
        if (identity != nullptr)
            askIdentity (*identity);

        std::vector<std::uint8_t> payload;

        if (! requestSettings (profile, payload, error))
            return false;

        const auto result = decodeDeviceSettings (profile, payload.data(), payload.size(), settings);
        // elektronFlowFail returns false, so a failed decode sets the error and makes the whole
        // expression false.
        return result.wasOk() || elektronFlowFail (error, result.getErrorMessage());
    }

    // Reads the settings, changes one track's channel in the dump, sends it back and reads again
    // to confirm. A failure after the send can leave the change on the device, which is why those
    // messages say that it was sent.
    bool PatternExporter::writeChannelConfig (const DeviceProfile& profile, const juce::String& inputId,
                                              const juce::String& outputId, int track, int channel, juce::String& error)
    {
        if (! profile.supportsSettings())
            return elektronFlowFail (error, profile.name + ": channel-config write is not supported on this device");

        if (! openOrKeepPorts (inputId, outputId))
            return elektronFlowFail (error, "Could not open the device's MIDI ports");

        std::vector<std::uint8_t> payload;

        if (! requestSettings (profile, payload, error))
            return false;

        // setTrackChannel edits payload in place, so a copy is needed to see whether anything
        // changed. If the channel was already right, nothing is sent and the call succeeds.
        const auto before = payload;

        if (const auto result = setTrackChannel (profile, payload.data(), payload.size(), track, channel); result.failed())
            return elektronFlowFail (error, result.getErrorMessage());

        if (payload == before)
            return true;

        if (! sendSysEx (buildElektronFrame (profile.sysexDeviceId, profile.settingsDumpType, 0, payload.data(), payload.size())))
            return elektronFlowFail (error, "MIDI out unavailable");

        if (timeouts.verifyPauseMs > 0)
            juce::Thread::sleep (timeouts.verifyPauseMs);   // the device stores the dump before it answers again

        // Kept apart from error so that the final text can say the change went out before giving
        // the reason.
        juce::String verifyError;

        if (! requestSettings (profile, payload, verifyError))
            return elektronFlowFail (error, "The channel change was sent, but the device did not answer the verify read: " + verifyError);

        DeviceSettings settings;

        if (const auto result = decodeDeviceSettings (profile, payload.data(), payload.size(), settings); result.failed())
            return elektronFlowFail (error, "The channel change was sent, but the verify read failed: " + result.getErrorMessage());

        // The range test comes first because track is used as an index. A device that ignored the
        // dump shows up here, since it still reports the old channel.
        if (track < 0 || track >= (int) settings.trackChannels.size() || settings.trackChannels[(size_t) track] != channel)
            return elektronFlowFail (error, profile.name + " did not accept the channel change.");

        return true;
    }

    // Changes one bit in the stored pattern: fetches the slot, sets or clears the track's bit and
    // sends the pattern back.
    bool PatternExporter::setPatternMute (const DeviceProfile& profile, int slot, int track, bool muted,
                                          const juce::String& inputId, const juce::String& outputId, juce::String& error)
    {
        const auto& device = profile.name;

        if (profile.transport != 0)
            return elektronFlowFail (error, device + " has no pattern mute over SysEx");

        // Offset 0 stands for not known. It is tested on the profile here, before any port opens,
        // and again on the layout chosen by the dump's version.
        if (profile.muteMaskOffset == 0)
            return elektronFlowFail (error, device + "'s pattern-mute location is not known yet");

        // The mask is 16 bits wide, so only tracks 0 to 15 have a bit in it.
        if (track < 0 || track > 15)
            return elektronFlowFail (error, "Track " + juce::String (track + 1) + " is outside the pattern-mute mask");

        if (! openPorts (inputId, outputId))
            return elektronFlowFail (error, "Could not open " + device + " MIDI ports");

        std::vector<std::uint8_t> payload;

        if (! requestPattern (profile, slot, payload, error))
            return false;

        // The version takes four bytes, which elektronVersionOf reads without checking.
        if (payload.size() <= 3)
            return elektronFlowFail (error, device + " returned too little data to read a pattern version");

        const auto* layout = profile.layoutForVersion ((std::int32_t) elektronVersionOf (payload));

        if (layout == nullptr || (std::uint64_t) payload.size() != layout->patternSize || layout->muteMaskOffset == 0)
            return elektronFlowFail (error, device + " returned a pattern layout this build does not know");

        const auto at = (size_t) layout->muteMaskOffset;

        // The mask takes two bytes, so the one after the offset must be inside the dump too.
        if (at + 1 >= payload.size())
            return elektronFlowFail (error, "Pattern-mute offset is outside the dumped pattern");

        // High byte first, with track 0 in the lowest bit. Muting track 9 in a mask of 0x0001 adds
        // 0x0200 and gives 0x0201, stored as 02 01.
        const auto mask = (payload[at] << 8) | payload[at + 1];
        const auto changed = muted ? (mask | (1 << track)) : (mask & ~(1 << track));

        // The track is already in the wanted state, so the slot is not written again.
        if (changed == mask)
            return true;

        payload[at] = (std::uint8_t) (changed >> 8);
        payload[at + 1] = (std::uint8_t) (changed & 0xFF);
        return sendPattern (*layout, slot, payload, error);
    }

    // decoded and raw are filled only after the whole import has succeeded; until then the work is
    // done on locals.
    bool PatternExporter::importFromDevice (const ExportOptions& options, DecodedPattern& decoded,
                                            std::vector<std::uint8_t>& raw, juce::String& error)
    {
        const auto* profile = options.profile;

        if (profile == nullptr)
            return elektronFlowFail (error, "No device profile selected");

        // Handled before openPorts, because pullTd3 opens and closes the ports itself.
        if (profile->transport == 3)
            return pullTd3 (*profile, options, decoded, raw, error);

        if (profile->transport != 0)
            return elektronFlowFail (error, profile->name + " has no request-dump - nothing to import");

        if (! openPorts (options.inputId, options.outputId))
            return elektronFlowFail (error, "Could not open " + profile->name + " MIDI ports");

        std::vector<std::uint8_t> payload;

        if (! requestPattern (*profile, options.slot, payload, error))
            return false;

        DecodedPattern pattern;

        if (const auto result = decodeElektronPattern (*profile, payload.data(), payload.size(), pattern); result.failed())
            return elektronFlowFail (error, result.getErrorMessage());

        decoded = std::move (pattern);
        raw = std::move (payload);
        return true;
    }

    bool PatternExporter::pullFromDevice (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                                          juce::StringArray* warnings)
    {
        DecodedPattern decoded;
        std::vector<std::uint8_t> raw;

        if (! importFromDevice (options, decoded, raw, error))
            return false;

        // The profile cannot be null here, since importFromDevice has already failed in that case.
        return engine.importDeviceTracks (*options.profile, decoded, options.trackMap, error, warnings);
    }

    // Fetches the slot's present pattern, writes the engine's tracks into it and sends it back.
    // Each check comes before the send, so a failure on the way leaves the slot as it was.
    bool PatternExporter::exportFromSelkor (SelkorEngine& engine, const ExportOptions& requested, juce::String& error,
                                            juce::StringArray* warnings)
    {
        const auto options = requested;
        const auto* profile = options.profile;

        if (profile == nullptr)
            return elektronFlowFail (error, "No device profile selected");

        const auto& device = profile->name;

        // An OXI export goes through a plan with several tracks, built by buildOxiPlan, which this
        // single-slot flow does not do.
        if (profile->transport == 1)
            return elektronFlowFail (error, "OXI ONE mk2 is exported via the multi-track wizard, not exportFromSelkor");

        if (profile->transport == 3)
            return exportToTd3 (engine, options, error, warnings);

        if (profile->transport != 0)
            return elektronFlowFail (error, device + " cannot be exported to from here yet");

        if (! openPorts (options.inputId, options.outputId))
            return elektronFlowFail (error, "Could not open " + device + " MIDI ports");

        std::vector<std::uint8_t> payload;

        if (! requestPattern (*profile, options.slot, payload, error))
            return false;

        if (payload.size() < 4)
            return elektronFlowFail (error, device + " returned only " + juce::String ((int) payload.size())
                                                + " B (too small to read a pattern version)");

        const auto version = elektronVersionOf (payload);
        // The version found in the dump, not the profile alone, decides the layout. The size
        // check, the writer and the send below all have to use this same layout.
        const auto* layout = profile->layoutForVersion ((std::int32_t) version);

        if (layout == nullptr)
            return elektronFlowFail (error, device + " pattern version " + juce::String (version)
                                                + " is not supported. The firmware may have changed the format - please file "
                                                  "an issue (or run the FW-check tool to add it).");

        // The writer works with this layout's positions, so a dump of another length is refused
        // before anything is written to it.
        if ((std::uint64_t) payload.size() != layout->patternSize)
            return elektronFlowFail (error, "Unexpected pattern size " + juce::String ((juce::uint64) payload.size()) + " B (expected "
                                                + juce::String ((juce::uint64) layout->patternSize) + " B for version "
                                                + juce::String (version) + ")");

        // Edits payload in place. If it fails, the half-edited buffer is dropped and never reaches
        // the device.
        if (! writeElektronPattern (payload, *layout, options, engine, error, warnings))
            return false;

        return sendPattern (*layout, options.slot, payload, error);
    }
}
