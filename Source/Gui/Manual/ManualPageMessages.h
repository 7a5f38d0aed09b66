#pragma once

#include <cstddef>
#include <string>
#include <vector>

/** The messages between the manual panel and its page program (selkor-manual-page), one per
    line: a verb, then its fields, each separated by one space. A field is percent-encoded where
    it holds a space, a control character, DEL or "%", so no field breaks a line or another field;
    every other byte (UTF-8 included) stays as it is. Plain C++ without the framework: the page
    program, which links only GTK and WebKitGTK, reads and writes the same lines.

    Panel to page: "load <address>", "decide <number> <1|0>", "quit".
    Page to panel: "window <X window id>", "navigate <number> <address>" (answered by "decide"),
    "newwindow <address>", "loaded <address>", "failed <address> <message>". */
namespace Gui::ManualPageMessages
{
    inline constexpr const char* load = "load";
    inline constexpr const char* decide = "decide";
    inline constexpr const char* quit = "quit";
    inline constexpr const char* window = "window";
    inline constexpr const char* navigate = "navigate";
    inline constexpr const char* newWindow = "newwindow";
    inline constexpr const char* loaded = "loaded";
    inline constexpr const char* failed = "failed";

    /** No line is longer: a reader drops its peer rather than buffer without end. */
    inline constexpr std::size_t maximumLineLength = 8 * 1024 * 1024;

    struct Message
    {
        std::string verb;
        std::vector<std::string> fields;
    };

    inline std::string encodeField (const std::string& text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        out.reserve (text.size());

        for (const auto c : text)
        {
            const auto byte = (unsigned char) c;

            if (byte <= 0x20 || byte == 0x7f || byte == '%')
            {
                out += '%';
                out += hex[byte >> 4];
                out += hex[byte & 0x0f];
            }
            else
            {
                out += c;
            }
        }

        return out;
    }

    /** False when a "%" is not followed by two hexadecimal digits. */
    inline bool decodeField (const std::string& text, std::string& out)
    {
        const auto digit = [] (char c) -> int
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };

        out.clear();
        out.reserve (text.size());

        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '%')
            {
                out += text[i];
                continue;
            }

            if (i + 2 >= text.size())
                return false;

            const auto high = digit (text[i + 1]);
            const auto low = digit (text[i + 2]);

            if (high < 0 || low < 0)
                return false;

            out += (char) (high * 16 + low);
            i += 2;
        }

        return true;
    }

    /** The line for a message, ending in a line feed. */
    inline std::string format (const Message& message)
    {
        auto line = message.verb;

        for (const auto& field : message.fields)
            line += ' ' + encodeField (field);

        return line + '\n';
    }

    /** Reads one line (without its line feed). False for an empty verb or a field that does not
        decode; fields are split at every single space, so an empty field survives. */
    inline bool parse (const std::string& line, Message& message)
    {
        message = {};
        std::size_t start = 0;
        bool first = true;

        for (;;)
        {
            const auto space = line.find (' ', start);
            const auto piece = line.substr (start, space == std::string::npos ? std::string::npos : space - start);

            if (first)
            {
                if (piece.empty())
                    return false;

                message.verb = piece;
                first = false;
            }
            else
            {
                std::string field;

                if (! decodeField (piece, field))
                    return false;

                message.fields.push_back (std::move (field));
            }

            if (space == std::string::npos)
                return true;

            start = space + 1;
        }
    }
}
