#include "Service/Hardware/ExportSources.h"
#include "Service/Hardware/OxiCodec.h"
#include "Service/Hardware/PatternExporter.h"
#include "Service/Hardware/Td3NoteList.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/ClipRenderFixture.h"
#include "Support/LoopbackMidiPorts.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    namespace hw = Service::Hardware;
    namespace td3 = Service::Td3;
    using Bytes = std::vector<std::uint8_t>;
    using Loopback = selkor::test::LoopbackMidiPorts;

    Bytes bytesOf (const juce::MidiMessage& m) { return { m.getRawData(), m.getRawData() + m.getRawDataSize() }; }
    juce::MidiMessage messageOf (const Bytes& b) { return juce::MidiMessage (b.data(), (int) b.size()); }

    /** A TD-3 that stores what it is sent and answers as told. */
    struct FakeTd3
    {
        std::optional<std::array<std::uint8_t, 3>> firmware { { 2, 0, 1 } };
        bool acknowledges = true;
        bool echoesOtherSlot = false;
        bool corruptsEcho = false;
        std::set<int> silentSlots;
        bool answersEverySlot = false;     // with a blank pattern when nothing is stored
        std::map<int, Bytes> stored;

        void operator() (const juce::MidiMessage& message, Loopback::Record& record)
        {
            const auto bytes = bytesOf (message);

            if (bytes == td3::td3FirmwareRequest())
            {
                if (firmware.has_value())
                    record.deliver (messageOf ({ 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x09, 0x00, (*firmware)[0],
                                                 (*firmware)[1], (*firmware)[2], 0xF7 }));
                return;
            }

            if (bytes.size() == td3::td3PatternMessageSize && bytes[7] == 0x78)
            {
                stored[bytes[8] * 16 + bytes[9]] = bytes;

                if (acknowledges)
                    record.deliver (messageOf ({ 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x01, 0x00, 0x00, 0xF7 }));
                return;
            }

            if (bytes.size() == 11 && bytes[7] == 0x77)
            {
                const auto slot = bytes[8] * 16 + bytes[9];

                if (silentSlots.count (slot) != 0)
                    return;

                auto answer = stored.count (slot) != 0 ? std::optional<Bytes> (stored[slot]) : std::nullopt;

                if (! answer.has_value() && answersEverySlot)
                {
                    td3::Pattern blank;
                    blank.group = slot / 16;
                    blank.pattern = slot % 16;
                    answer = td3::encodeTd3Pattern (blank, nullptr);
                }

                if (! answer.has_value())
                    return;

                if (echoesOtherSlot)
                    answer = td3::reslotTd3Message (*answer, bytes[8], (bytes[9] + 1) % 16);

                if (corruptsEcho)
                    (*answer)[60] ^= 1;

                record.deliver (messageOf (*answer));
            }
        }
    };

    struct DeviceFlows : selkor::test::ClipRenderFixture
    {
        DeviceFlows()
        {
            ports->inputs.add ({ "Device", "in" });
            ports->outputs.add ({ "Device", "out" });
            exporter.timeouts = { 20, 20, 20, 0, 20, 20, 20, 20, 0 };
            exporter.makePorts = [this] { return std::make_unique<Loopback> (ports); };

            for (int voice = 0; voice < 21; ++voice)
                setVoiceHidden (rhythm, voice, false, nullptr);

            setVoiceNote (rhythm, 0, 36, nullptr);
            setVoiceNote (rhythm, 1, 38, nullptr);
            publish();
        }

        hw::PatternExporter::ExportOptions options (const hw::DeviceProfile& profile, hw::TrackMap map, int steps = 16)
        {
            hw::PatternExporter::ExportOptions o;
            o.profile = &profile;
            o.inputId = "in";
            o.outputId = "out";
            o.steps = steps;
            o.trackMap = std::move (map);
            return o;
        }

        bool toTd3 (hw::TrackMap map, int steps = 16, int transpose = 0)
        {
            auto o = options (hw::td3Profile(), std::move (map), steps);
            o.transpose = transpose;
            publish();
            error = {};
            warnings.clear();
            const auto ok = exporter.exportToTd3 (engine, o, error, &warnings);
            EXPECT_FALSE (ports->inputOpen || ports->outputOpen) << "the ports are closed after the flow";
            return ok;
        }

        int sentEqual (const Bytes& wanted) const
        {
            return (int) std::count_if (ports->sent.begin(), ports->sent.end(),
                                        [&wanted] (const juce::MidiMessage& m) { return bytesOf (m) == wanted; });
        }

        std::shared_ptr<Loopback::Record> ports = std::make_shared<Loopback::Record>();
        hw::PatternExporter exporter { std::make_unique<Loopback> (ports) };
        FakeTd3 td3Device;
        juce::String error;
        juce::StringArray warnings;
    };
}

TEST_F (DeviceFlows, TheTd3TakesTheMappedLineIntoItsSlotAndProvesItByReadingItBack)
{
    ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { td3Device (m, r); };

    EXPECT_FALSE (toTd3 ({}));
    EXPECT_EQ (error, "Nothing is set to go to the Behringer TD-3 - set Melodic A or Melodic B as its target");
    EXPECT_TRUE (ports->sent.empty());

    for (auto s : { 2, 6, 9 })
        melodic (s, lineDevice, 100);   // Melodic B's steps

    struct Case { const char* key; size_t notes; };

    for (auto c : { Case { "melodicB", 3 }, Case { "melodicA", 13 } })
    {
        SCOPED_TRACE (c.key);
        ASSERT_TRUE (toTd3 ({ { c.key, 0 } }, 32, -12)) << error;   // an octave down: inside the range
        const auto& sent = td3Device.stored.at (0);
        const auto pattern = td3::decodeTd3Pattern (sent.data(), sent.size(), nullptr);
        ASSERT_TRUE (pattern.has_value());
        EXPECT_EQ (pattern->stepCount, 16) << "32 steps asked, 16 exported";
        EXPECT_EQ (td3::td3NoteEvents (*pattern).size(), c.notes);
        EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("; ");
    }
}

TEST_F (DeviceFlows, Td3RepliesThatAreMissingOrWrongAreClearErrors)
{
    ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { td3Device (m, r); };

    struct Case { const char* name; std::function<void (FakeTd3&)> setUp; bool ok; const char* error; const char* warning; };

    for (const auto& c : std::vector<Case> {
             { "no firmware reply", [] (FakeTd3& d) { d.firmware.reset(); }, true, "",
               "The Behringer TD-3 did not say its firmware version - check the MIDI In port." },
             { "other firmware", [] (FakeTd3& d) { d.firmware = { { 1, 2, 3 } }; }, true, "",
               "The Behringer TD-3 runs firmware 1.2.3; this export was proven on 2.0.1." },
             { "no acknowledgement", [] (FakeTd3& d) { d.acknowledges = false; }, false,
               "The Behringer TD-3 did not confirm the pattern - check both MIDI ports", nullptr },
             { "another slot", [] (FakeTd3& d) { d.echoesOtherSlot = true; }, false,
               "The Behringer TD-3 confirmed the pattern but did not send it back for checking", nullptr },
             { "a changed byte", [] (FakeTd3& d) { d.corruptsEcho = true; }, false,
               "The pattern the Behringer TD-3 holds is not the one sent - export again", nullptr } })
    {
        SCOPED_TRACE (c.name);
        td3Device = {};
        c.setUp (td3Device);
        EXPECT_EQ (toTd3 ({ { "melodicA", 0 } }, 16, -12), c.ok);
        EXPECT_EQ (error, c.error);

        if (c.warning != nullptr)
        {
            EXPECT_EQ (warnings, juce::StringArray (c.warning));
        }
    }

    auto o = options (hw::td3Profile(), { { "melodicA", 0 } });
    o.slot = 64;
    EXPECT_FALSE (exporter.exportToTd3 (engine, o, error, nullptr));
    EXPECT_EQ (error, "That pattern slot is not on the Behringer TD-3");
    EXPECT_FALSE (exporter.sendTd3Message (o, Bytes (122, 0), error, nullptr));
    EXPECT_EQ (error, "Not a TD-3 pattern to send");
}

TEST_F (DeviceFlows, ASuccessfulTd3ExportPostsItsHistoryRecordWithTheMoves)
{
    ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { td3Device (m, r); };
    engine.undoManager.historyRecords.clear();

    ASSERT_TRUE (toTd3 ({ { "melodicA", 0 } }, 16, 48)) << error;
    ASSERT_FALSE (warnings.isEmpty()) << "notes four octaves up leave the device's range";
    EXPECT_TRUE (warnings[0].startsWith ("Step 1: ")) << warnings[0];
    EXPECT_TRUE (warnings[0].endsWith (" to fit the Behringer TD-3's range")) << warnings[0];
    EXPECT_TRUE (engine.undoManager.historyRecords.empty()) << "posted, not added at once";

    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    ASSERT_EQ (engine.undoManager.historyRecords.size(), 1u);
    EXPECT_EQ (engine.undoManager.historyRecords.front().label, "Exported to I-A1 on the Behringer TD-3");
    EXPECT_EQ (engine.undoManager.historyRecords.front().labelArgs, warnings);
}

TEST_F (DeviceFlows, AllTd3SlotsAreReadOverOneSession)
{
    ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { td3Device (m, r); };
    td3Device.answersEverySlot = true;
    const auto o = options (hw::td3Profile(), {});

    std::vector<std::optional<td3::Pattern>> patterns;
    std::vector<int> progress;
    std::atomic<bool> cancel { false };
    {
        auto session = exporter.openTd3SlotSession (o, error);
        ASSERT_NE (session, nullptr) << error;
        const auto report = [&] (int done, int total)
        {
            progress.push_back (done);
            EXPECT_EQ (total, 64);
            cancel = done == 4;
        };

        EXPECT_FALSE (hw::PatternExporter::readAllTd3Slots (*session, patterns, error, report, &cancel, 5));
        EXPECT_EQ (error, "The read was stopped at slot 5 of 64");
        EXPECT_EQ (progress, (std::vector<int> { 1, 2, 3, 4 }));

        for (auto slot : { 10, 20, 30, 40 })
            td3Device.silentSlots.insert (slot);

        error = {};
        EXPECT_TRUE (hw::PatternExporter::readAllTd3Slots (*session, patterns, error, nullptr, nullptr, 5));
        EXPECT_EQ (error, "4 of 64 slots did not answer");
        ASSERT_TRUE (patterns[63].has_value());
        EXPECT_EQ (patterns[63]->group, 3);
        EXPECT_FALSE (patterns[10].has_value());

        td3Device.silentSlots = { 0 };
        EXPECT_FALSE (hw::PatternExporter::readAllTd3Slots (*session, patterns, error, nullptr, nullptr, 5));
        EXPECT_EQ (error, "The Behringer TD-3 did not answer - check both MIDI ports");
        EXPECT_TRUE (ports->inputOpen) << "a session keeps its ports open";
    }

    EXPECT_FALSE (ports->inputOpen || ports->outputOpen) << "and closes them when it ends";
    EXPECT_EQ (exporter.openTd3SlotSession (options (hw::oxiOneMk2Profile(), {}), error), nullptr);
    EXPECT_EQ (error, "Not a TD-3 profile");
}

TEST_F (DeviceFlows, AnOxiPlanMergesOrPolysVoicesOnOneTrackAndLabelsEveryTrack)
{
    hw::PatternExporter::OxiExportPlan plan;
    const auto& oxi = hw::oxiOneMk2Profile();

    struct Case { hw::TrackMap map; std::vector<std::string> labels; bool poly; };

    for (const auto& c : {
             Case { { { "rhythm:0", 3 }, { "rhythm:1", 3 }, { "rhythm:0:poly", 1 }, { "rhythm:1:poly", 1 }, { "melodicA", 4 } },
                    { "Poly: BD+SD  ->  T4", "Melodic A  ->  T5" }, true },
             Case { { { "rhythm:0", 3 }, { "rhythm:1", 3 } }, { "BD + SD  ->  T4" }, false } })
    {
        SCOPED_TRACE (c.labels[0]);
        ASSERT_TRUE (exporter.buildOxiPlan (engine, options (oxi, c.map), plan, error)) << error;
        std::vector<std::string> labels;

        for (const auto& l : plan.labels)
            labels.push_back (l.toStdString());

        EXPECT_EQ (labels, c.labels);
        EXPECT_EQ (plan.tracks.front(), 3);
        EXPECT_EQ (plan.polyPatterns.front().has_value(), c.poly);

        if (c.poly)
        {
            const auto& steps = plan.polyPatterns.front()->steps;
            ASSERT_TRUE (steps[0].has_value() && steps[2].has_value());
            EXPECT_EQ (steps[0]->front().note, 36);
            EXPECT_EQ (steps[2]->front().note, 38);
            EXPECT_EQ (steps[2]->front().length, 50);
            EXPECT_FALSE (steps[1].has_value());
        }
        else
        {
            const auto& steps = plan.monoPatterns.front().steps;
            EXPECT_EQ (steps[0].note, 36);
            EXPECT_EQ (steps[2].note, 38) << "the second voice fills the first one's empty steps";
        }
    }

    EXPECT_FALSE (exporter.buildOxiPlan (engine, options (oxi, { { "melodicA", -1 } }), plan, error));
    EXPECT_EQ (error, "Nothing mapped to a track");

    setParameter ("MELODIC:MUTE", 1.0f);
    EXPECT_FALSE (exporter.buildOxiPlan (engine, options (oxi, { { "melodicA", 0 } }), plan, error));
    EXPECT_EQ (error, "No steps to export");
}

TEST_F (DeviceFlows, OxiSendsCheckTheFirmwareOncePerExporter)
{
    const Bytes query { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x03, 0x00, 0xF7 };
    std::optional<std::string> version;
    bool dropsOutput = false;

    ports->device = [&] (const juce::MidiMessage& m, Loopback::Record& r)
    {
        if (bytesOf (m) != query)
            return;

        if (dropsOutput)
            r.outputOpen = false;

        if (version.has_value())
        {
            Bytes reply { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x03, 0x00 };
            reply.insert (reply.end(), version->begin(), version->end());
            reply.push_back (0);
            reply.push_back (0xF7);
            r.deliver (messageOf (reply));
        }
    };

    const auto o = options (hw::oxiOneMk2Profile(), {});
    hw::OxiMonoPattern pattern;

    struct Case { std::optional<std::string> version; const char* warning; };

    for (const auto& c : { Case { std::string ("2.2.1"), nullptr },
                           Case { std::string ("1.0\x07.0"), "OXI ONE mk2 firmware 1.0.0 differs from the 2.2.1 this export was "
                                                           "validated against - the pattern may not import correctly." },
                           Case { std::nullopt, "Could not read the OXI ONE mk2 firmware version (no reply on the MIDI input) "
                                                "- exported without a firmware check." } })
    {
        SCOPED_TRACE (c.version.value_or ("none"));
        version = c.version;
        ports->sent.clear();
        warnings.clear();
        hw::PatternExporter fresh { std::make_unique<Loopback> (ports) };
        fresh.timeouts = exporter.timeouts;

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (fresh.sendOxiPattern (o, pattern, error, &warnings)) << error;

        EXPECT_EQ (sentEqual (query), 1);
        EXPECT_EQ (sentEqual (hw::buildOxiMonoMessage (pattern, 0, 0)), 3);
        EXPECT_EQ (warnings, c.warning != nullptr ? juce::StringArray (c.warning) : juce::StringArray());
        EXPECT_FALSE (ports->inputOpen || ports->outputOpen);
    }

    dropsOutput = true;
    hw::PatternExporter failing { std::make_unique<Loopback> (ports) };
    failing.timeouts = exporter.timeouts;
    EXPECT_FALSE (failing.sendOxiPattern (o, pattern, error, &warnings));
    EXPECT_EQ (error, "Failed to send pattern to OXI ONE mk2");
}

TEST_F (DeviceFlows, OneTd3SlotIsReadAsADeviceTrack)
{
    ports->device = [this] (const juce::MidiMessage& m, Loopback::Record& r) { td3Device (m, r); };
    td3::Pattern stored;
    stored.pattern = 3;
    stored.stepCount = 8;
    td3Device.stored[3] = *td3::encodeTd3Pattern (stored, nullptr);

    auto o = options (hw::td3Profile(), {});
    o.slot = 3;
    hw::DecodedPattern decoded;
    Bytes raw;
    ASSERT_TRUE (exporter.importFromDevice (o, decoded, raw, error)) << error;
    EXPECT_EQ (raw, td3Device.stored[3]);
    ASSERT_EQ (decoded.tracks.size(), 1u);
    EXPECT_EQ (decoded.tracks[0].length, 8);
    EXPECT_FALSE (ports->inputOpen || ports->outputOpen);

    td3Device.silentSlots = { 3 };
    EXPECT_FALSE (exporter.importFromDevice (o, decoded, raw, error));
    EXPECT_EQ (error, "The Behringer TD-3 did not send I-A4 - check both MIDI ports");
}
