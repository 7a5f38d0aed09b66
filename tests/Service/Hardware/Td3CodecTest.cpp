/*
 * Holds the Td3 pattern codec to exact bytes and exact error texts, together with the short
 * request, firmware and acknowledgement messages. Two hand-built messages, one for a new Pattern
 * and one for busyPattern, tie the encoder and the decoder to fixed bytes rather than only to each
 * other. Random messages then go through decode, encode and decode again to show that nothing is
 * lost. The refusal tests start from a valid value, damage it and compare the result, and cases
 * with two faults also fix the order of the decoder's checks.
 */
#include "Service/Hardware/Td3Codec.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using namespace Service::Td3;

    /** A new pattern's message, byte by byte: header, slot 0/0, unknown1 0, sixteen pitches of 24
        (01 08), sixteen accents and sixteen slides of 0, triplet 0, 16 steps (01 00), 00 00, empty
        tie and rest masks, F7. */
    const Bytes defaultMessage {
        0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x78,
        0x00, 0x00,
        0x00, 0x00,
        0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08,
        0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x08,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00,
        0x01, 0x00,
        0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        0xF7 };

    /** Slot III-B6 (group 2, pattern 13), unknown1 0x1234, 7 steps, triplet; note 0 has pitch 0xAB
        and an accent, note 3 a slide; ties on steps 0, 5, 9 and 14 (mask 0x4221), rests on steps 7
        to 15 (mask 0xFF80). */
    Pattern busyPattern()
    {
        // Group 2, pattern 13 and the pitch nibbles A and B all differ, so fields or nibbles
        // swapped in the message would show.
        Pattern p;
        p.group = 2;
        p.pattern = 13;
        p.unknown1 = 0x1234;
        p.stepCount = 7;
        p.triplet = true;
        p.steps[0].pitch = 0xAB;
        p.steps[0].accent = true;
        p.steps[3].slide = true;

        // Bit k of the mask stands for step k: 0x1 + 0x20 + 0x200 + 0x4000 = 0x4221.
        for (int k : { 0, 5, 9, 14 })
            p.steps[(size_t) k].tie = true;

        // The rests begin where the 7 counted steps end. Flags beyond stepCount, like the ties on
        // 9 and 14, still have to be kept by the codec.
        for (int k = 7; k < 16; ++k)
            p.steps[(size_t) k].rest = true;

        return p;
    }

    Bytes busyMessage()
    {
        // Only the bytes that busyPattern changes are patched; the rest stay as in a new pattern's
        // message.
        auto m = defaultMessage;
        m[8] = 0x02;
        m[9] = 0x0D;
        // unknown1 travels as two 7-bit halves, high half first, because a SysEx data byte cannot
        // exceed 0x7F: 0x24 * 128 + 0x34 = 4608 + 52 = 4660 = 0x1234.
        m[10] = 0x24;              // 0x1234 >> 7
        m[11] = 0x34;              // 0x1234 & 0x7F
        // Pitches are nibble pairs from byte 12 on, high nibble first, so 0xAB becomes 0A 0B.
        m[12] = 0x0A;
        m[13] = 0x0B;
        // Accent pairs start at byte 44, and a flag of 1 sits in the low half of its pair, here
        // byte 45.
        m[45] = 0x01;              // accent of note 0
        // Slide pairs start at byte 76, two bytes per step, so the low half for step 3 is byte 83.
        m[76 + 2 * 3 + 1] = 0x01;  // slide of note 3
        m[109] = 0x01;             // triplet
        m[110] = 0x00;
        // Both halves of the step count change: the default 16 is 01 00, while 7 is 00 07.
        m[111] = 0x07;
        // A mask goes out low byte first, each byte with its high nibble first: 0x4221 splits into
        // 0x21, then 0x42, which gives 02 01 04 02.
        m[114] = 0x02; m[115] = 0x01; m[116] = 0x04; m[117] = 0x02;   // 0x4221: bits 4-7, 0-3, 12-15, 8-11
        m[118] = 0x08; m[119] = 0x00; m[120] = 0x0F; m[121] = 0x0F;   // 0xFF80
        return m;
    }

    std::optional<Pattern> decode (const Bytes& bytes, std::string* error = nullptr)
    {
        return decodeTd3Pattern (bytes.data(), bytes.size(), error);
    }

    /** A message the decoder accepts, every field drawn at random within its range. */
    Bytes randomAcceptedMessage (juce::Random& random)
    {
        auto m = defaultMessage;
        // nextInt (n) gives 0 to n - 1, so the bounds here are one above the largest accepted
        // value: groups 0-3, patterns 0-15.
        m[8] = (std::uint8_t) random.nextInt (4);
        m[9] = (std::uint8_t) random.nextInt (16);
        m[10] = (std::uint8_t) random.nextInt (128);
        m[11] = (std::uint8_t) random.nextInt (128);

        // Bytes 12 to 43 are the sixteen pitch pairs. Any two nibbles make a pitch of 0-255, so
        // each byte can be drawn on its own.
        for (size_t i = 12; i < 44; ++i)
            m[i] = (std::uint8_t) random.nextInt (16);

        // The odd bytes from 45 to 109 are the low halves of the accents, the slides and the
        // triplet. Their high halves stay 0, because 01 00 would read as 16, which is refused.
        for (size_t i = 45; i < 110; i += 2)
            m[i] = (std::uint8_t) random.nextInt (2);

        // The count starts at 1 because 0 is refused; 16 is written as 01 00.
        const auto steps = 1 + random.nextInt (16);
        m[110] = (std::uint8_t) (steps >> 4);
        m[111] = (std::uint8_t) (steps & 15);

        // The eight mask nibbles may hold any bits. Bytes 112 and 113 before them are left at 0,
        // as the decoder demands.
        for (size_t i = 114; i < 122; ++i)
            m[i] = (std::uint8_t) random.nextInt (16);

        return m;
    }
}

TEST (Td3Codec, ANewPatternEncodesToTheGoldenMessage)
{
    // Preset so that the last check can show a successful call leaves the error text alone.
    std::string error = "untouched";
    const auto bytes = encodeTd3Pattern (Pattern {}, &error);
    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (*bytes, defaultMessage);
    EXPECT_EQ (error, "untouched");
}

TEST (Td3Codec, EveryFieldLandsInItsPlace)
{
    EXPECT_EQ (encodeTd3Pattern (busyPattern(), nullptr), std::optional<Bytes> (busyMessage()));

    const auto decoded = decode (busyMessage());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_TRUE (*decoded == busyPattern());
    // Checked against literals too, since the comparison above relies on Pattern's own operator==.
    // Steps 13 and 6 lie next to set flags and would catch a mask shifted by one.
    EXPECT_EQ (decoded->steps[0].pitch, 0xAB);
    EXPECT_TRUE (decoded->steps[14].tie);
    EXPECT_FALSE (decoded->steps[13].tie);
    EXPECT_TRUE (decoded->steps[7].rest);
    EXPECT_FALSE (decoded->steps[6].rest);
}

TEST (Td3Codec, MessagesAndPatternsSurviveTheRoundTrip)
{
    // The fixed seed gives the same 300 messages on each run, so a failing trial can be repeated
    // by its number.
    juce::Random random (132);

    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE (trial);
        const auto message = randomAcceptedMessage (random);
        const auto pattern = decode (message);
        ASSERT_TRUE (pattern.has_value());

        const auto again = encodeTd3Pattern (*pattern, nullptr);
        ASSERT_TRUE (again.has_value());
        // Byte equality means the decoder keeps everything it accepts, including unknown1 and the
        // flags of steps beyond the step count.
        EXPECT_EQ (*again, message);

        const auto back = decode (*again);
        ASSERT_TRUE (back.has_value());
        EXPECT_TRUE (*back == *pattern);
    }
}

TEST (Td3Codec, EncodingRefusesFieldsOutOfRange)
{
    struct Case { const char* name; std::function<void (Pattern&)> change; const char* error; };

    // Error texts count steps from 1, so steps[15] is reported as step 16. With two bad fields the
    // first one checked is named: group before pattern, and the lower step before the higher.
    // 0x4000 is 16384, one more than two 7-bit halves can hold.
    const Case cases[] = {
        { "group 4", [] (Pattern& p) { p.group = 4; }, "td3: group 4 out of 0-3" },
        { "group -1", [] (Pattern& p) { p.group = -1; }, "td3: group -1 out of 0-3" },
        { "group before pattern", [] (Pattern& p) { p.group = 9; p.pattern = 99; }, "td3: group 9 out of 0-3" },
        { "pattern 16", [] (Pattern& p) { p.pattern = 16; }, "td3: pattern 16 out of 0-15" },
        { "pattern -1", [] (Pattern& p) { p.pattern = -1; }, "td3: pattern -1 out of 0-15" },
        { "no steps", [] (Pattern& p) { p.stepCount = 0; }, "td3: stepCount 0 out of 1-16" },
        { "17 steps", [] (Pattern& p) { p.stepCount = 17; }, "td3: stepCount 17 out of 1-16" },
        { "unknown1 wide", [] (Pattern& p) { p.unknown1 = 0x4000; }, "td3: unknown1 16384 out of 0-0x3FFF" },
        { "unknown1 negative", [] (Pattern& p) { p.unknown1 = -1; }, "td3: unknown1 -1 out of 0-0x3FFF" },
        { "pitch 300", [] (Pattern& p) { p.steps[15].pitch = 300; }, "td3: step 16 pitch 300 out of 0-255" },
        { "pitch -1", [] (Pattern& p) { p.steps[0].pitch = -1; }, "td3: step 1 pitch -1 out of 0-255" },
        { "first pitch named", [] (Pattern& p) { p.steps[4].pitch = 256; p.steps[9].pitch = 999; }, "td3: step 5 pitch 256 out of 0-255" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pattern pattern;
        c.change (pattern);

        std::string error;
        EXPECT_FALSE (encodeTd3Pattern (pattern, &error).has_value());
        EXPECT_EQ (error, c.error);
        // The error pointer is optional, and a null one must not change the refusal.
        EXPECT_FALSE (encodeTd3Pattern (pattern, nullptr).has_value());
    }

    // The edges of every range are taken.
    Pattern edges;
    edges.group = 3;
    edges.pattern = 15;
    edges.stepCount = 1;
    // The largest value fills both 7-bit halves: 7F 7F.
    edges.unknown1 = 0x3FFF;
    edges.steps[0].pitch = 255;
    edges.steps[1].pitch = 0;
    EXPECT_TRUE (encodeTd3Pattern (edges, nullptr).has_value());
}

TEST (Td3Codec, DecodingRefusesEveryMalformedMessage)
{
    // Entries with two faults pin the order of the checks: header before end byte, tie mask before
    // rest mask, masks before steps, steps before step count, step count before triplet. "step
    // order" shows that one step is checked whole before the next: the bad accent of step 1 is
    // named, not the bad pitch of step 2. Reordering the decoder's checks changes these texts.
    struct Case { const char* name; std::function<void (Bytes&)> change; const char* error; };

    const auto set = [] (std::vector<std::pair<size_t, std::uint8_t>> bytes)
    {
        // The list is captured by copy because the returned lambda outlives this call. Offsets are
        // not checked, so they have to lie inside the 123 bytes.
        return [bytes] (Bytes& m) { for (auto [at, value] : bytes) m[at] = value; };
    };

    // Offsets in the texts are hexadecimal and name the start of a pair, even when its second byte
    // is at fault: a bad byte 43 is reported at 0x2a, which is 42.
    const Case cases[] = {
        { "122 bytes", [] (Bytes& m) { m.pop_back(); }, "td3: length 122, expected 123" },
        { "124 bytes", [] (Bytes& m) { m.push_back (0xF7); }, "td3: length 124, expected 123" },
        { "empty", [] (Bytes& m) { m.clear(); }, "td3: length 0, expected 123" },
        { "one byte", [] (Bytes& m) { m.resize (1); }, "td3: length 1, expected 123" },
        { "first byte", set ({ { 0, 0xF1 } }), "td3: header byte 0 is 0xf1" },
        { "byte 3 zero", set ({ { 3, 0x00 } }), "td3: header byte 3 is 0x0" },
        { "byte 7", set ({ { 7, 0x77 } }), "td3: header byte 7 is 0x77" },
        { "header before end", set ({ { 7, 0x77 }, { 122, 0x00 } }), "td3: header byte 7 is 0x77" },
        { "no F7", set ({ { 122, 0x00 } }), "td3: no F7 at the end" },
        { "unknown2 first", set ({ { 112, 0x01 } }), "td3: unknown2 is not 00 00" },
        { "unknown2 second", set ({ { 113, 0x7F } }), "td3: unknown2 is not 00 00" },
        { "unknown1 high", set ({ { 10, 0x80 } }), "td3: unknown1 is not 7-bit" },
        { "unknown1 low", set ({ { 11, 0xFF } }), "td3: unknown1 is not 7-bit" },
        { "group 4", set ({ { 8, 0x04 } }), "td3: slot 4/0 out of range" },
        { "pattern 16", set ({ { 9, 0x10 } }), "td3: slot 0/16 out of range" },
        { "group 255", set ({ { 8, 0xFF }, { 9, 0x03 } }), "td3: slot 255/3 out of range" },
        { "tie mask", set ({ { 114, 0x10 } }), "td3: tie mask byte at 0x72 > 0x0F" },
        { "tie mask last", set ({ { 117, 0x80 } }), "td3: tie mask byte at 0x75 > 0x0F" },
        { "rest mask", set ({ { 118, 0x10 } }), "td3: rest mask byte at 0x76 > 0x0F" },
        { "rest mask last", set ({ { 121, 0xFF } }), "td3: rest mask byte at 0x79 > 0x0F" },
        { "tie before rest", set ({ { 121, 0xFF }, { 115, 0x20 } }), "td3: tie mask byte at 0x73 > 0x0F" },
        { "masks before steps", set ({ { 12, 0x10 }, { 118, 0x10 } }), "td3: rest mask byte at 0x76 > 0x0F" },
        { "pitch pair", set ({ { 12, 0x10 }, { 13, 0x00 } }), "td3: step 1 pitch at 0xc is not a nibble pair" },
        { "pitch low nibble", set ({ { 43, 0x10 } }), "td3: step 16 pitch at 0x2a is not a nibble pair" },
        { "accent 2", set ({ { 44, 0x00 }, { 45, 0x02 } }), "td3: step 1 accent at 0x2c is 2, not 0 or 1" },
        { "accent 16", set ({ { 44, 0x01 } }), "td3: step 1 accent at 0x2c is 16, not 0 or 1" },
        { "accent not nibbles", set ({ { 47, 0x81 } }), "td3: step 2 accent at 0x2e is not a nibble pair" },
        { "slide 2", set ({ { 107, 0x02 } }), "td3: step 16 slide at 0x6a is 2, not 0 or 1" },
        { "step order", set ({ { 14, 0x10 }, { 45, 0x02 } }), "td3: step 1 accent at 0x2c is 2, not 0 or 1" },
        { "steps before count", set ({ { 110, 0x00 }, { 111, 0x00 }, { 77, 0x05 } }), "td3: step 1 slide at 0x4c is 5, not 0 or 1" },
        { "no steps", set ({ { 110, 0x00 }, { 111, 0x00 } }), "td3: step count 0 out of 1-16" },
        { "17 steps", set ({ { 110, 0x01 }, { 111, 0x01 } }), "td3: step count 17 out of 1-16" },
        { "step count pair", set ({ { 110, 0x10 } }), "td3: step count at 0x6e is not a nibble pair" },
        { "count before triplet", set ({ { 110, 0x00 }, { 109, 0x09 } }), "td3: step count 0 out of 1-16" },
        { "triplet 2", set ({ { 109, 0x02 } }), "td3: triplet at 0x6c is 2, not 0 or 1" },
        { "triplet not nibbles", set ({ { 108, 0xF0 } }), "td3: triplet at 0x6c is not a nibble pair" },
        { "all ones", [] (Bytes& m) { std::fill (m.begin(), m.end(), 0xFF); }, "td3: header byte 0 is 0xff" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case damages its own copy, so faults do not add up from one case to the next.
        auto message = defaultMessage;
        c.change (message);

        // Held in a buffer of exactly its own size, so a read past it is a read out of bounds.
        std::string error = "untouched";
        EXPECT_FALSE (decode (message, &error).has_value());
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (decode (message, nullptr).has_value());
    }

    std::string error;
    // A null pointer counts as an empty message, whatever size is passed with it.
    EXPECT_FALSE (decodeTd3Pattern (nullptr, 123, &error).has_value());
    EXPECT_EQ (error, "td3: length 0, expected 123");
}

TEST (Td3Codec, TheSmallMessagesAreFramedByteForByte)
{
    // The two bytes before F7 are group and pattern, in the same places, 8 and 9, as in a pattern
    // message; byte 7 is 0x77 here and 0x78 there.
    EXPECT_EQ (td3PatternRequest (2, 5), (Bytes { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x77, 0x02, 0x05, 0xF7 }));
    EXPECT_EQ (td3PatternRequest (3, 15).size(), 11u);

    // Each pair lies just outside one end of the ranges 0-3 and 0-15. The refusal is an empty
    // message, so a caller has to check for that before sending.
    for (auto [group, pattern] : { std::pair { 4, 0 }, std::pair { 0, 16 }, std::pair { -1, 0 }, std::pair { 0, -1 } })
        EXPECT_TRUE (td3PatternRequest (group, pattern).empty()) << group << "/" << pattern;

    EXPECT_EQ (td3FirmwareRequest(), (Bytes { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x08, 0x00, 0xF7 }));
}

TEST (Td3Codec, FirmwareRepliesAreReadOnlyWhenExact)
{
    const Bytes reply { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x09, 0x00, 0x01, 0x02, 0x03, 0xF7 };
    EXPECT_EQ (parseTd3FirmwareReply (reply.data(), reply.size()), std::optional<std::string> ("1.2.3"));

    auto wide = reply;
    // The three version bytes are printed in decimal, not as digits: 0A 00 7F reads as 10.0.127.
    wide[9] = 10; wide[10] = 0; wide[11] = 127;
    EXPECT_EQ (parseTd3FirmwareReply (wide.data(), wide.size()), std::optional<std::string> ("10.0.127"));

    struct Case { const char* name; std::function<void (Bytes&)> change; };

    // The two length cases add or remove a byte before the F7, so header and ending stay right and
    // only the length is wrong.
    const Case refused[] = {
        { "one byte more", [] (Bytes& m) { m.insert (m.end() - 1, 0x04); } },
        { "one byte less", [] (Bytes& m) { m.erase (m.begin() + 11); } },
        { "other command", [] (Bytes& m) { m[7] = 0x08; } },
        { "byte 8 set", [] (Bytes& m) { m[8] = 0x01; } },
        { "no F7", [] (Bytes& m) { m[12] = 0x00; } },
        { "other maker", [] (Bytes& m) { m[3] = 0x33; } },
        { "not a data byte", [] (Bytes& m) { m[10] = 0x80; } },
        { "empty", [] (Bytes& m) { m.clear(); } },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        auto message = reply;
        c.change (message);
        EXPECT_FALSE (parseTd3FirmwareReply (message.data(), message.size()).has_value());
    }

    // 13 is the correct length of a reply, so a length check alone would not stop the null
    // pointer.
    EXPECT_FALSE (parseTd3FirmwareReply (nullptr, 13).has_value());
}

TEST (Td3Codec, OnlyTheExactAcknowledgementCounts)
{
    const Bytes ack { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x01, 0x00, 0x00, 0xF7 };
    EXPECT_TRUE (isTd3WriteAck (ack.data(), ack.size()));
    EXPECT_FALSE (isTd3WriteAck (ack.data(), ack.size() - 1));
    EXPECT_FALSE (isTd3WriteAck (nullptr, 11));

    // Flips the lowest bit of one byte at a time, so a comparison that skipped a byte would fail
    // here and print its index. At i = 7, for instance, 01 becomes 00.
    for (size_t i = 0; i < ack.size(); ++i)
    {
        auto changed = ack;
        changed[i] ^= 0x01;
        EXPECT_FALSE (isTd3WriteAck (changed.data(), changed.size())) << i;
    }

    auto longer = ack;
    // The extra byte goes before the F7, so the message still begins and ends correctly.
    longer.insert (longer.end() - 1, 0x00);
    EXPECT_FALSE (isTd3WriteAck (longer.data(), longer.size()));
}

TEST (Td3Codec, FramesAreTheHeaderAndF7)
{
    // Seven header bytes, one command byte and F7 make nine, the least a frame can have. The
    // command 0x42 occurs in no other message here, so the frame check must not depend on known
    // commands.
    const Bytes shortest { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x42, 0xF7 };
    EXPECT_TRUE (isTd3Frame (defaultMessage.data(), defaultMessage.size()));
    EXPECT_TRUE (isTd3Frame (shortest.data(), shortest.size()));
    EXPECT_FALSE (isTd3Frame (shortest.data(), 8));
    EXPECT_FALSE (isTd3Frame (nullptr, 9));

    auto noEnd = shortest;
    noEnd.back() = 0x00;
    EXPECT_FALSE (isTd3Frame (noEnd.data(), noEnd.size()));

    auto otherDevice = shortest;
    // Byte 6 is the last one of the header, so a check that stopped short of it would let this
    // through.
    otherDevice[6] = 0x0B;
    EXPECT_FALSE (isTd3Frame (otherDevice.data(), otherDevice.size()));
}

TEST (Td3Codec, ReslottingMovesOnlyTheSlot)
{
    // Only bytes 8 and 9 may differ from the source; comparing the whole message shows the notes
    // and masks are carried over as they were.
    auto expected = busyMessage();
    expected[8] = 0x03;
    expected[9] = 0x0F;
    EXPECT_EQ (reslotTd3Message (busyMessage(), 3, 15), std::optional<Bytes> (expected));

    EXPECT_FALSE (reslotTd3Message (busyMessage(), 4, 0).has_value());
    EXPECT_FALSE (reslotTd3Message (busyMessage(), 0, -1).has_value());

    // The source message is checked as well as the slot: one byte short, or empty, and there is no
    // result.
    auto broken = busyMessage();
    broken.pop_back();
    EXPECT_FALSE (reslotTd3Message (broken, 0, 0).has_value());
    EXPECT_FALSE (reslotTd3Message ({}, 0, 0).has_value());
}

TEST (Td3Codec, NibbleWritersStayInsideTheirBuffer)
{
    Bytes three { 0xAA, 0xAA, 0xAA };
    // A pair at offset 2 would need bytes 2 and 3 of a three-byte buffer. The refusal must come
    // before the first half is written, which the unchanged AA bytes show.
    EXPECT_FALSE (writeTd3NibblePair (three, 2, 0x18));
    EXPECT_FALSE (writeTd3NibblePair (three, 9, 0x18));
    EXPECT_EQ (three, (Bytes { 0xAA, 0xAA, 0xAA }));
    EXPECT_TRUE (writeTd3NibblePair (three, 1, 0x18));
    EXPECT_EQ (three, (Bytes { 0xAA, 0x01, 0x08 }));

    Bytes four (4, 0xAA);
    // A mask takes four bytes, and from offset 1 only three are left.
    EXPECT_FALSE (writeTd3MaskNibbles (four, 1, 0x4221));
    EXPECT_EQ (four, Bytes (4, 0xAA));
    EXPECT_TRUE (writeTd3MaskNibbles (four, 0, 0x4221));
    EXPECT_EQ (four, (Bytes { 0x02, 0x01, 0x04, 0x02 }));
}
