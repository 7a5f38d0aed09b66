/*
 * Checks the line format that carries a verb and its fields. A field is percent-encoded, verb and
 * fields are joined into one line that ends in a newline, and parsing that line without the
 * newline must give the same verb and fields back. Lines that break the format must be refused.
 */
#include "Gui/Manual/ManualPageMessages.h"

#include <gtest/gtest.h>

namespace
{
    namespace Messages = Gui::ManualPageMessages;

    TEST (ManualPageMessages, FieldsSurviveTheLineWhateverTheyHold)
    {
        struct Case { std::string field; std::string encoded; };
        // In this table spaces, control characters, 0x7F and the percent sign are escaped, with
        // upper-case hex digits; quotes, brackets and # pass as they are.
        const Case cases[] = {
            { "file:///opt/Ulmora/MANUAL.html#clips", "file:///opt/Ulmora/MANUAL.html#clips" },
            { "two words", "two%20words" },
            { "line\nbreak\r", "line%0Abreak%0D" },
            { "100%", "100%25" },
            { "tab\there\x7f", "tab%09here%7F" },
            { "", "" },
            { "Ände é", "Ände%20é" },   // UTF-8 bytes pass unchanged
            { "javascript:void((function(){var r=('a b');})())", "javascript:void((function(){var%20r=('a%20b');})())" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.field);
            EXPECT_EQ (Messages::encodeField (c.field), c.encoded);

            const auto line = Messages::format ({ Messages::navigate, { "7", c.field, "last" } });
            ASSERT_EQ (line.back(), '\n');
            EXPECT_EQ (line.find ('\n'), line.size() - 1) << "one message, one line";

            Messages::Message read;
            // parse takes the line without its newline, so the last character is cut off first.
            ASSERT_TRUE (Messages::parse (line.substr (0, line.size() - 1), read));
            EXPECT_EQ (read.verb, Messages::navigate);
            EXPECT_EQ (read.fields, (std::vector<std::string> { "7", c.field, "last" }));
        }
    }

    TEST (ManualPageMessages, LinesThatDoNotReadAreRefused)
    {
        Messages::Message read;

        // Refused are an empty line, a space before the verb, a percent sign with fewer than two
        // digits after it, and a digit that isn't hex.
        for (const auto* line : { "", " load x", "load %", "load %4", "load %G1", "load a%2" })
        {
            SCOPED_TRACE (line);
            EXPECT_FALSE (Messages::parse (line, read));
        }

        ASSERT_TRUE (Messages::parse ("quit", read));
        EXPECT_EQ (read.verb, "quit");
        EXPECT_TRUE (read.fields.empty());

        // Single spaces part the fields, so empty ones are kept in their places.
        ASSERT_TRUE (Messages::parse ("failed  message", read));
        EXPECT_EQ (read.fields, (std::vector<std::string> { "", "message" }));
        ASSERT_TRUE (Messages::parse ("decide 3%20 1", read));
        EXPECT_EQ (read.fields, (std::vector<std::string> { "3 ", "1" }));
    }
}
