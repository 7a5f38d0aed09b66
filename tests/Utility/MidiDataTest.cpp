/*
 * Checks how the length of a short MIDI message is derived from its status byte and confirmed
 * against the bytes available, plus the range tests for channels and data values. A length of 0
 * means no valid short message: a missing status byte, missing data, a data byte of 0x80 or more,
 * or system exclusive bytes.
 */
#include "Utility/MidiData.h"

#include <gtest/gtest.h>

#include <vector>

TEST (MidiDataRobustness, OnlyCompleteMessagesWithDataBytesBelow0x80HaveALength)
{
    struct Case { std::vector<std::uint8_t> bytes; int available, length; };

    for (const auto& c : { Case { { 0x90, 60, 100 }, 3, 3 },     Case { { 0x8f, 127, 0 }, 3, 3 },
                           Case { { 0xc0, 5, 0x90 }, 3, 2 },      // program change: the third byte is not its own
                           Case { { 0xf8 }, 1, 1 },               Case { { 0xb0, 7 }, 2, 0 },
                           Case { { 0x90, 0x80, 100 }, 3, 0 },    Case { { 0x9f, 60, 0xff }, 3, 0 },
                           Case { { 0xbf, 0xfb, 0 }, 3, 0 },      Case { { 0xc0, 0x80 }, 2, 0 },
                           Case { { 0x40, 7, 100 }, 3, 0 },       Case { { 0xf0, 0x43, 0xf7 }, 3, 0 },
                           Case { { 0xf7 }, 1, 0 },               Case { {}, 0, 0 } })
    {
        SCOPED_TRACE (testing::PrintToString (c.bytes));
        EXPECT_EQ (Utility::validShortMidiMessageLength (c.bytes.data(), c.available), c.length);
        // The stricter question also requires the message to fill the buffer exactly: C0 05 90 has
        // length 2 with 3 bytes available, so it has a length but is not valid.
        EXPECT_EQ (Utility::isValidShortMidiMessage (c.bytes.data(), c.available), c.length > 0 && c.length == c.available);
    }

    EXPECT_EQ (Utility::validShortMidiMessageLength (nullptr, 3), 0);
}

TEST (MidiDataRobustness, TableIndicesAreChannelsOneToSixteenAndValuesUpTo127)
{
    for (auto channel : { 0, 1, 16, 17, -1 })
        EXPECT_EQ (Utility::isMidiChannel (channel), channel >= 1 && channel <= 16) << channel;

    for (auto value : { -1, 0, 127, 128, 255 })
        EXPECT_EQ (Utility::isMidiDataValue (value), value >= 0 && value <= 127) << value;
}
