#include "Service/Hardware/ElektronSysex.h"
#include "Service/Hardware/PatternExporter.h"
#include "Service/Patterns/RhythmStep.h"
#include "Support/ClipRenderFixture.h"
#include "Support/LoopbackMidiPorts.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Bytes = std::vector<std::uint8_t>;
    using Loopback = selkor::test::LoopbackMidiPorts;

    Bytes bytesOf (const juce::MidiMessage& m) { return { m.getRawData(), m.getRawData() + m.getRawDataSize() }; }
    juce::MidiMessage messageOf (const Bytes& b) { return juce::MidiMessage (b.data(), (int) b.size()); }

    Bytes blankDump (const hw::DeviceProfile& layout)
    {
        Bytes bytes ((size_t) layout.patternSize, 0);
        bytes[3] = (std::uint8_t) layout.patternVersion;
        std::fill (bytes.begin() + (std::ptrdiff_t) layout.lockAreaBegin, bytes.begin() + (std::ptrdiff_t) layout.lockAreaEnd, 0xFF);
        return bytes;
    }

    Bytes blankSettings (const hw::DeviceProfile& profile)
    {
        Bytes bytes ((size_t) profile.settingsSize, 0);
        bytes[3] = (std::uint8_t) profile.settingsVersion;
        return bytes;
    }

    /** An Elektron box: serves its slots and settings, keeps the dumps it is sent, and misbehaves
        as told. Frames are read at their fixed places: id at 4, type at 6, index at 9. */
    struct FakeElektron
    {
        const hw::DeviceProfile* profile = &hw::digitoneIIProfile();
        std::map<int, Bytes> slots;
        Bytes settings = blankSettings (hw::digitoneIIProfile());
        std::vector<hw::ElektronReply> received;

        enum class Fault { none, otherSlot, badChecksum, silent, oversized, ignoresSettings, silentVerify, brokenVerify };
        Fault fault = Fault::none;
        int settingsRequests = 0;

        void operator() (const juce::MidiMessage& message, Loopback::Record& record)
        {
            const auto bytes = bytesOf (message);

            if (bytes.size() < 10)
                return;

            if (bytes == hw::buildDeviceQuery())
            {
                Bytes reply { 0xF0, 0x00, 0x20, 0x3C, 0x10, 0x7E };
                const auto packed = hw::packElektron (Bytes { 1, 2, 3, 4, 0x82, 'D', 'n', 0x07, 0, '2', '.', '0' });
                reply.insert (reply.end(), packed.begin(), packed.end());
                reply.push_back (0xF7);
                record.deliver (messageOf (reply));
                return;
            }

            const auto type = bytes[6];
            const auto index = bytes[9];

            if (hw::ElektronReply frame; hw::parseElektronReply (bytes.data(), bytes.size(), frame))
            {
                received.push_back (frame);
                const auto* data = static_cast<const std::uint8_t*> (frame.payload.getData());

                if (frame.messageType == 0x51)
                    slots[frame.index] = Bytes (data, data + frame.payload.getSize());
                else if (frame.messageType == profile->settingsDumpType && fault != Fault::ignoresSettings)
                    settings = Bytes (data, data + frame.payload.getSize());

                return;
            }

            if (type == 0x61)
            {
                if (fault == Fault::silent)
                    return;

                if (fault == Fault::oversized)
                {
                    Bytes huge ((size_t) hw::PatternExporter::replyCapacity + 10, 0x11);
                    huge.front() = 0xF0;
                    huge.back() = 0xF7;
                    record.deliver (messageOf (huge));
                    return;
                }

                const auto& payload = slots[index];
                auto frame = hw::buildElektronFrame (profile->sysexDeviceId, 0x51, fault == Fault::otherSlot ? index + 1 : index,
                                                     payload.data(), payload.size());

                if (fault == Fault::badChecksum)
                    frame[frame.size() - 5] ^= 1;

                record.deliver (messageOf (frame));
            }
            else if (type == profile->settingsRequestType)
            {
                ++settingsRequests;

                if (settingsRequests > 1 && fault == Fault::silentVerify)
                    return;

                auto payload = settings;

                if (settingsRequests > 1 && fault == Fault::brokenVerify)
                    payload.pop_back();

                record.deliver (messageOf (hw::buildElektronFrame (profile->sysexDeviceId, profile->settingsDumpType, 0,
                                                                   payload.data(), payload.size())));
            }
        }
    };

    struct ElektronFlows : selkor::test::ClipRenderFixture
    {
        ElektronFlows()
        {
            ports->inputs.add ({ "Device", "in" });
            ports->outputs.add ({ "Device", "out" });
            ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { box (m, r); };
            exporter.timeouts = { 20, 20, 20, 0, 20, 20, 20, 20, 0 };
            box.slots[5] = blankDump (hw::digitoneIIProfile());
        }

        hw::PatternExporter::ExportOptions options (const hw::DeviceProfile& profile, int steps = 16, hw::TrackMap map = {})
        {
            hw::PatternExporter::ExportOptions o;
            o.profile = &profile;
            o.inputId = "in";
            o.outputId = "out";
            o.slot = 5;
            o.steps = steps;
            o.trackMap = std::move (map);
            return o;
        }

        bool exportTo (const hw::PatternExporter::ExportOptions& o)
        {
            publish();
            error = {};
            return exporter.exportFromSelkor (engine, o, error, &warnings);
        }

        std::shared_ptr<Loopback::Record> ports = std::make_shared<Loopback::Record>();
        hw::PatternExporter exporter { std::make_unique<Loopback> (ports) };
        FakeElektron box;
        juce::String error;
        juce::StringArray warnings;
    };
}

TEST_F (ElektronFlows, AnExportRewritesTheSlotsDumpAndSendsItBack)
{
    const auto& layout = hw::digitoneIIProfile();
    const auto trackLength = [&layout] (const Bytes& dump) { return dump[(size_t) (4 + layout.trackLengthOffset)]; };

    struct Case { int steps, written; };

    for (auto c : { Case { 0, 1 }, Case { 500, 128 }, Case { 16, 16 } })
    {
        SCOPED_TRACE (c.steps);
        box.slots[5] = blankDump (layout);
        box.received.clear();
        ASSERT_TRUE (exportTo (options (layout, c.steps))) << error;
        ASSERT_EQ (box.received.size(), 1u);
        EXPECT_EQ (box.received[0].index, 5);
        EXPECT_EQ (trackLength (box.slots[5]), c.written);
        EXPECT_TRUE (ports->outputOpen) << "Elektron flows leave the ports open";
    }

    hw::DecodedPattern decoded;
    Bytes raw;
    ASSERT_TRUE (exporter.importFromDevice (options (layout), decoded, raw, error)) << error;
    EXPECT_EQ (raw, box.slots[5]);
    EXPECT_TRUE (decoded.tracks[0].steps[0].on) << "what was exported reads back";
}

TEST_F (ElektronFlows, BadOrMissingDumpsEndTheExportBeforeAnythingIsSent)
{
    const auto& layout = hw::digitoneIIProfile();
    using Fault = FakeElektron::Fault;

    struct Case { Fault fault; const char* error; };

    for (auto c : { Case { Fault::otherSlot, "Unexpected response (channel/type/index mismatch)" },
                    Case { Fault::badChecksum, "Malformed PatternResponse frame" },
                    Case { Fault::silent, "Timed out waiting for PatternResponse" },
                    Case { Fault::oversized, "Timed out waiting for PatternResponse" } })
    {
        SCOPED_TRACE (c.error);
        box.fault = c.fault;
        box.received.clear();
        EXPECT_FALSE (exportTo (options (layout)));
        EXPECT_EQ (error, c.error);
        EXPECT_TRUE (box.received.empty());
    }

    box.fault = Fault::none;
    box.slots[5] = Bytes (100, 0);
    EXPECT_FALSE (exportTo (options (layout)));
    EXPECT_EQ (error, "Elektron Digitone II pattern version 0 is not supported. The firmware may have changed the format - "
                      "please file an issue (or run the FW-check tool to add it).");

    box.slots[5] = blankDump (layout);
    box.slots[5].pop_back();
    EXPECT_FALSE (exportTo (options (layout)));
    EXPECT_EQ (error, "Unexpected pattern size 89087 B (expected 89088 B for version 3)");

    box.slots[5] = blankDump (layout);
    EXPECT_FALSE (exportTo (options (layout, 16, { { "melodicA", -1 } })));
    EXPECT_EQ (error, "No tracks to write (no notes found in rendered pattern)");
    EXPECT_TRUE (box.received.empty());
}

TEST_F (ElektronFlows, ProfilesWithoutDumpsAreRefusedBeforeAnyPortOpens)
{
    struct Case { const hw::DeviceProfile* profile; const char* error; };

    for (auto c : { Case { &hw::selkorFreezeProfile(), "Selkor (freeze melodic) cannot be exported to from here yet" },
                    Case { &hw::oxiOneMk2Profile(), "OXI ONE mk2 is exported via the multi-track wizard, not exportFromSelkor" } })
    {
        SCOPED_TRACE (c.error);
        EXPECT_FALSE (exportTo (options (*c.profile)));
        EXPECT_EQ (error, c.error);
    }

    hw::PatternExporter::ExportOptions none;
    EXPECT_FALSE (exporter.exportFromSelkor (engine, none, error, nullptr));
    EXPECT_EQ (error, "No device profile selected");
    EXPECT_EQ (ports->inputOpens + ports->outputOpens, 0);
}

TEST_F (ElektronFlows, ChannelChangesAreWrittenOnlyWhenNeededAndVerified)
{
    const auto& profile = hw::digitoneIIProfile();
    using Fault = FakeElektron::Fault;

    EXPECT_TRUE (exporter.writeChannelConfig (profile, "in", "out", 2, 1, error)) << error;
    EXPECT_TRUE (box.received.empty()) << "track 3 already plays on channel 1";

    EXPECT_TRUE (exporter.writeChannelConfig (profile, "in", "out", 2, 7, error)) << error;
    ASSERT_EQ (box.received.size(), 1u);
    hw::DeviceSettings settings;
    std::optional<std::pair<juce::String, juce::String>> identity;
    ASSERT_TRUE (exporter.readChannelConfig (profile, "in", "out", settings, &identity, error)) << error;
    EXPECT_EQ (settings.trackChannels[2], 7);
    ASSERT_TRUE (identity.has_value());
    EXPECT_EQ (identity->first, "Dn") << "control characters never reach the user";
    EXPECT_EQ (identity->second, "2.0");

    struct Case { Fault fault; int channel; juce::String error; };

    for (const auto& c : { Case { Fault::ignoresSettings, 9, "Elektron Digitone II did not accept the channel change." },
                           Case { Fault::silentVerify, 10, "The channel change was sent, but the device did not answer the verify "
                                                       "read: The device did not answer the settings request" },
                           Case { Fault::brokenVerify, 11, "The channel change was sent, but the verify read failed: " } })
    {
        SCOPED_TRACE (c.error);
        box.fault = c.fault;
        box.settingsRequests = 0;
        EXPECT_FALSE (exporter.writeChannelConfig (profile, "in", "out", 3, c.channel, error));
        EXPECT_TRUE (error.startsWith (c.error)) << error;
    }

    EXPECT_FALSE (exporter.readChannelConfig (hw::oxiOneMk2Profile(), "in", "out", settings, nullptr, error));
    EXPECT_EQ (error, "OXI ONE mk2: channel-config read is not supported on this device");
}

TEST_F (ElektronFlows, PatternMutesSwitchOneBitOfTheSlot)
{
    const auto& profile = hw::digitoneIIProfile();
    const auto mask = [this] { return (box.slots[5][88804] << 8) | box.slots[5][88805]; };

    EXPECT_FALSE (exporter.setPatternMute (profile, 5, 16, true, "in", "out", error));
    EXPECT_EQ (error, "Track 17 is outside the pattern-mute mask");
    EXPECT_EQ (ports->inputOpens, 0) << "refused before any port opens";

    ASSERT_TRUE (exporter.setPatternMute (profile, 5, 15, true, "in", "out", error)) << error;
    EXPECT_EQ (mask(), 0x8000);
    EXPECT_EQ (box.received.size(), 1u);

    ASSERT_TRUE (exporter.setPatternMute (profile, 5, 15, true, "in", "out", error)) << error;
    EXPECT_EQ (box.received.size(), 1u) << "an already muted track sends nothing";

    EXPECT_FALSE (exporter.setPatternMute (hw::digitaktIIProfile(), 5, 1, true, "in", "out", error));
    EXPECT_EQ (error, "Elektron Digitakt II's pattern-mute location is not known yet");
}

TEST_F (ElektronFlows, APulledPatternLandsInTheMappedVoice)
{
    const auto& layout = hw::digitoneIIProfile();
    auto dump = blankDump (layout);
    const auto track1 = 4 + layout.trackStride;

    for (int s = 0; s < 128; ++s)
        dump[(size_t) (track1 + 2 * (std::uint64_t) s + 1)] = 16;   // trig-off words

    dump[(size_t) (track1 + 2 * 3)] = 0x03;
    dump[(size_t) (track1 + 2 * 3 + 1)] = 0x81;                       // a trig on step 3
    box.slots[5] = dump;

    auto o = options (layout, 16, { { "rhythm:4", 1 } });
    publish();
    ASSERT_TRUE (exporter.pullFromDevice (engine, o, error, &warnings)) << error;
    EXPECT_TRUE (getStepTrig (engine.rhythmTree(), 4, 3));
    EXPECT_FALSE (getStepTrig (engine.rhythmTree(), 4, 2));
}
