/*
 * Checks the SysEx layer under the pattern codec: packing 8-bit data into 7-bit bytes, wrapping it
 * in dump frames, and parsing dump and query replies. Two literal frames act as fixed references
 * for builder and parser, while random payloads are sent through both and must come back the same.
 * The refusal tests change one aspect of a good frame at a time and pass in outputs that already
 * hold marks, since a refused frame must not alter them.
 */
#include "Service/Hardware/ElektronSysex.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using hw::SysexBytes;

    /** A dump frame for device 0x14, type 0x51, slot 5 whose single packed byte is a lone header:
        checksum 00 00, length 6. */
    const SysexBytes emptyDump { 0xF0, 0x00, 0x20, 0x3C, 0x14, 0x00, 0x51, 0x01, 0x01, 0x05,
                                 0x00, 0x00, 0x00, 0x00, 0x06, 0xF7 };

    /** A dump carrying 3 bytes 0x81 0x02 0x7F: packed 40 01 02 7F (sum 194 = 1:0x42), length 9. */
    const SysexBytes shortDump { 0xF0, 0x00, 0x20, 0x3C, 0x14, 0x00, 0x51, 0x01, 0x01, 0x07,
                                 0x40, 0x01, 0x02, 0x7F,
                                 0x01, 0x42, 0x00, 0x09, 0xF7 };

    // Gives every field a value that differs from those in the frames, plus a two-byte payload, so
    // any partial write shows. expectSentinel holds the same values and must be kept in step.
    hw::ElektronReply sentinelReply()
    {
        hw::ElektronReply reply;
        reply.deviceId = 0x33;
        reply.messageType = 0x44;
        reply.index = 0x55;
        const std::uint8_t marker[] = { 0xDE, 0xAD };
        reply.payload.replaceAll (marker, sizeof (marker));
        return reply;
    }

    void expectSentinel (const hw::ElektronReply& reply)
    {
        EXPECT_EQ (reply.deviceId, 0x33);
        EXPECT_EQ (reply.messageType, 0x44);
        EXPECT_EQ (reply.index, 0x55);
        ASSERT_EQ (reply.payload.getSize(), 2u);
        EXPECT_EQ (static_cast<const std::uint8_t*> (reply.payload.getData())[0], 0xDE);
    }

    // Copies by pointer and size, so a reply without payload gives an empty vector.
    SysexBytes payloadOf (const hw::ElektronReply& reply)
    {
        const auto* data = static_cast<const std::uint8_t*> (reply.payload.getData());
        return SysexBytes (data, data + reply.payload.getSize());
    }

    /** A query reply: F0 00 20 3C 10, an ignored byte, the data packed, F7. */
    SysexBytes queryReply (const SysexBytes& data)
    {
        // The packed data starts at index 6. Packing matters for the tests' data: a 0x82 in fifth
        // place travels as 0x02 with bit 2 set in its group header.
        SysexBytes frame { 0xF0, 0x00, 0x20, 0x3C, 0x10, 0x7E };
        const auto packed = hw::packElektron (data);
        frame.insert (frame.end(), packed.begin(), packed.end());
        frame.push_back (0xF7);
        return frame;
    }
}

// Up to seven bytes share one header in front of them. The first byte's top bit goes to header bit
// 6 and the seventh's to bit 0, so 0x80 first and 0xFF seventh give 0x41. A short last group fills
// from bit 6 as well: 0x90 in second place gives 0x20.
TEST (ElektronSysex, PackingMovesTopBitsIntoTheGroupHeader)
{
    struct Case { SysexBytes plain, packed; };

    for (const auto& c : { Case { {}, {} },
                           Case { { 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFF },
                                  { 0x41, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x7F } },
                           Case { { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88 },
                                  { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40, 0x08 } },
                           Case { { 0x00, 0x90 }, { 0x20, 0x00, 0x10 } } })
    {
        SCOPED_TRACE (c.plain.size());
        EXPECT_EQ (hw::packElektron (c.plain), c.packed);
        EXPECT_EQ (hw::unpackElektron (c.packed), c.plain);
    }
}

// A header with no byte after it carries no data. The third case has a full group of eight
// followed by a lone 0x7F, which must not produce a byte.
TEST (ElektronSysex, UnpackingDropsALoneHeader)
{
    struct Case { SysexBytes packed, plain; };

    for (const auto& c : { Case { { 0x40 }, {} },
                           Case { { 0x40, 0x05 }, { 0x85 } },
                           Case { { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7F },
                                  { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07 } } })
    {
        SCOPED_TRACE (c.packed.size());
        EXPECT_EQ (hw::unpackElektron (c.packed), c.plain);
    }

    EXPECT_TRUE (hw::unpackElektron (nullptr, 0).empty());
}

TEST (ElektronSysex, RandomPayloadsRoundTripThroughPackingAndFrames)
{
    juce::Random random (139);

    // Lengths 0 to 59 cover empty input, exact multiples of seven and each size of short last
    // group. The length also serves as the frame index and stays below 128, so masking does not
    // change it.
    for (int length = 0; length < 60; ++length)
    {
        SCOPED_TRACE (length);
        SysexBytes plain ((size_t) length);

        for (auto& b : plain)
            b = (std::uint8_t) random.nextInt (256);

        const auto packed = hw::packElektron (plain);
        // One header is added per started group: 59 bytes need 9 headers and pack into 68.
        EXPECT_EQ (packed.size(), plain.size() + (plain.size() + 6) / 7);

        for (auto b : packed)
            EXPECT_LT (b, 0x80);

        EXPECT_EQ (hw::unpackElektron (packed), plain);

        const auto frame = hw::buildElektronFrame (0x15, 0x54, length, plain.data(), plain.size());
        hw::ElektronReply reply;
        // A frame built from no data is 15 bytes long and is refused by the parser, which needs at
        // least one packed byte. The result is therefore expected to be false for length 0 alone.
        ASSERT_EQ (hw::parseElektronReply (frame.data(), frame.size(), reply), ! packed.empty());

        if (! packed.empty())
        {
            EXPECT_EQ (reply.deviceId, 0x15);
            EXPECT_EQ (reply.messageType, 0x54);
            EXPECT_EQ (reply.index, length);
            EXPECT_EQ (payloadOf (reply), plain);
        }
    }
}

TEST (ElektronSysex, FramesCarryTheMaskedIndexChecksumAndLength)
{
    // The length field counts the packed bytes plus 5, so an empty payload gives 5. The index
    // keeps its low seven bits: 130 becomes 2.
    EXPECT_EQ (hw::buildElektronFrame (0x14, 0x61, 3, nullptr, 0),
               (SysexBytes { 0xF0, 0x00, 0x20, 0x3C, 0x14, 0x00, 0x61, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x05, 0xF7 }));

    EXPECT_EQ (hw::buildElektronFrame (0x14, 0x61, 130, nullptr, 0)[9], 0x02);

    // 157 bytes of 0x7F and one of 0x3D pack into 23 zero headers and bytes summing to 20000.
    SysexBytes payload (157, 0x7F);
    // 157 * 127 + 61 = 20000 is more than 14 bits can hold. The checksum keeps 20000 - 16384 =
    // 3616, which is 28 * 128 + 32 and is sent as 0x1C, 0x20.
    payload.push_back (0x3D);
    const auto frame = hw::buildElektronFrame (0x06, 0x54, 0, payload.data(), payload.size());

    // 158 bytes plus 23 headers make 181, and the frame adds 15 more. The trailer therefore starts
    // at 10 + 181 = 191.
    ASSERT_EQ (frame.size(), 181u + 15u);
    EXPECT_EQ (frame[191], 0x1C);
    EXPECT_EQ (frame[192], 0x20);
    EXPECT_EQ (frame[193], 0x01);      // length 186 = 1:0x3A
    EXPECT_EQ (frame[194], 0x3A);
    EXPECT_EQ (frame[195], 0xF7);

    EXPECT_EQ (hw::buildElektronFrame (0x14, 0x51, 7, std::vector<std::uint8_t> { 0x81, 0x02, 0x7F }.data(), 3), shortDump);
}

TEST (ElektronSysex, DumpFramesAreParsed)
{
    // Starting from the marked reply shows that its two payload bytes are removed even when the
    // frame holds no data. The second parse reuses the reply and must replace its contents.
    hw::ElektronReply reply = sentinelReply();
    ASSERT_TRUE (hw::parseElektronReply (emptyDump.data(), emptyDump.size(), reply));
    EXPECT_EQ (reply.deviceId, 0x14);
    EXPECT_EQ (reply.messageType, 0x51);
    EXPECT_EQ (reply.index, 0x05);
    EXPECT_EQ (reply.payload.getSize(), 0u);

    ASSERT_TRUE (hw::parseElektronReply (shortDump.data(), shortDump.size(), reply));
    EXPECT_EQ (payloadOf (reply), (SysexBytes { 0x81, 0x02, 0x7F }));
}

TEST (ElektronSysex, MalformedDumpFramesAreRefusedAndLeaveTheReply)
{
    auto withByte = [] (SysexBytes frame, size_t at, std::uint8_t value) { frame[at] = value; return frame; };
    auto cut = [] (const SysexBytes& frame, size_t size) { return SysexBytes (frame.begin(), frame.begin() + (long) size); };
    auto grown = shortDump;
    // The added byte is zero, so the checksum still fits and the length alone can give the frame
    // away: five packed bytes need 10, and the field says 9.
    grown.insert (grown.begin() + 12, 0x00);      // a byte more: the length field no longer fits

    struct Case { const char* what; SysexBytes frame; };

    // Where a case could fail for two reasons, the other one is ruled out: the inner 0x80 comes
    // with checksum 1:00, so only its top bit is wrong. The frame cut after a data byte gets a new
    // F7, so its end mark is right and the fields before it are not.
    for (const auto& c : { Case { "empty", {} },
                           Case { "a lone F0", { 0xF0 } },
                           Case { "15 bytes", cut (emptyDump, 15) },
                           Case { "no F0", withByte (emptyDump, 0, 0xF1) },
                           Case { "no F7", withByte (emptyDump, 15, 0x00) },
                           Case { "another manufacturer", withByte (emptyDump, 3, 0x3D) },
                           Case { "another manufacturer's first byte", withByte (emptyDump, 1, 0x01) },
                           Case { "checksum high byte", withByte (shortDump, 14, 0x00) },
                           Case { "checksum low byte", withByte (shortDump, 15, 0x45) },
                           Case { "length high byte", withByte (shortDump, 16, 0x01) },
                           Case { "length low byte", withByte (shortDump, 17, 0x08) },
                           Case { "a packed byte changed", withByte (shortDump, 11, 0x03) },
                           Case { "a status byte inside, its checksum right", withByte (withByte (emptyDump, 10, 0x80), 11, 0x01) },
                           Case { "a status byte as the device id", withByte (emptyDump, 4, 0x94) },
                           Case { "a byte more", grown },
                           Case { "cut before the F7", cut (shortDump, 18) },
                           Case { "cut after a data byte", withByte (cut (shortDump, 17), 16, 0xF7) } })
    {
        SCOPED_TRACE (c.what);
        const SysexBytes exact (c.frame);     // a buffer of exactly the frame's own size
        auto reply = sentinelReply();
        EXPECT_FALSE (hw::parseElektronReply (exact.empty() ? nullptr : exact.data(), exact.size(), reply));
        expectSentinel (reply);
    }

    auto reply = sentinelReply();
    // 16 is the smallest size a dump can have, so the size check would let this through and the
    // null pointer has to be caught by itself.
    EXPECT_FALSE (hw::parseElektronReply (nullptr, 16, reply));
    expectSentinel (reply);
}

TEST (ElektronSysex, TheDeviceQueryIsThirteenFixedBytes)
{
    EXPECT_EQ (hw::buildDeviceQuery(), (SysexBytes { 0xF0, 0x00, 0x20, 0x3C, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0xF7 }));
}

// After unpacking, the fifth byte must be 0x82 and the texts start behind it. The first ends at a
// zero byte or at the end of the data; the second does the same and is empty when nothing follows.
TEST (ElektronSysex, QueryRepliesGiveTwoTexts)
{
    struct Case { const char* what; SysexBytes data; const char* first; const char* second; };

    // Each text byte stands for one character of the same code, so 0xE9 becomes U+00E9, written
    // here as the UTF-8 pair c3 a9. The empty texts also show that seven data bytes are enough.
    for (const auto& c : { Case { "two texts", { 0, 0, 0, 0, 0x82, 'D', 'T', '2', 0, '1', '.', '0', 0 }, "DT2", "1.0" },
                           Case { "second ends with the data", { 1, 2, 3, 4, 0x82, 'A', 0, 'B', 'C' }, "A", "BC" },
                           Case { "no zero byte", { 1, 2, 3, 4, 0x82, 'A', 'B', 'C' }, "ABC", "" },
                           Case { "empty texts", { 1, 2, 3, 4, 0x82, 0, 0 }, "", "" },
                           Case { "a byte with its top bit", { 1, 2, 3, 4, 0x82, 0xE9, 0 }, "\xc3\xa9", "" } })
    {
        SCOPED_TRACE (c.what);
        const auto frame = queryReply (c.data);
        // Preset so that a text decoded as empty is told apart from one that was never written.
        juce::String first ("old"), second ("old");
        ASSERT_TRUE (hw::parseDeviceQueryReply (frame.data(), frame.size(), first, second));
        EXPECT_EQ (first, juce::String::fromUTF8 (c.first));
        EXPECT_EQ (second, juce::String::fromUTF8 (c.second));
    }
}

TEST (ElektronSysex, MalformedQueryRepliesAreRefusedAndLeaveTheTexts)
{
    const auto good = queryReply ({ 1, 2, 3, 4, 0x82, 'A', 0, 'B' });
    auto withByte = [] (SysexBytes frame, size_t at, std::uint8_t value) { frame[at] = value; return frame; };

    struct Case { const char* what; SysexBytes frame; };

    // The changed bytes are frame positions, while the queryReply cases change the data before it
    // is packed. Six unpacked bytes are one short of the minimum even though the 0x82 is in place.
    for (const auto& c : { Case { "empty", {} },
                           Case { "seven bytes", { 0xF0, 0x00, 0x20, 0x3C, 0x10, 0x00, 0xF7 } },
                           Case { "byte 4 is 0x81", queryReply ({ 1, 2, 3, 4, 0x81, 'A', 0, 'B' }) },
                           Case { "six unpacked bytes", queryReply ({ 1, 2, 3, 4, 0x82, 'A' }) },
                           Case { "no F0", withByte (good, 0, 0x00) },
                           Case { "no F7", withByte (good, good.size() - 1, 0x00) },
                           Case { "another manufacturer", withByte (good, 2, 0x21) },
                           Case { "not the query device", withByte (good, 4, 0x14) },
                           Case { "a status byte inside", withByte (good, 7, 0x90) } })
    {
        SCOPED_TRACE (c.what);
        const SysexBytes exact (c.frame);
        // Two different presets, so that swapped outputs would be noticed as well as overwritten
        // ones.
        juce::String first ("old"), second ("older");
        EXPECT_FALSE (hw::parseDeviceQueryReply (exact.empty() ? nullptr : exact.data(), exact.size(), first, second));
        EXPECT_EQ (first, "old");
        EXPECT_EQ (second, "older");
    }
}
