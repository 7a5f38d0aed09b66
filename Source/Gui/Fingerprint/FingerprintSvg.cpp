/*
 * Writes a list of fingerprint shapes as an SVG document, with an optional caption band below the
 * picture, and prepares that caption's logo. The writer puts out the background, then the shapes
 * in list order, then the caption, because SVG paints later elements over earlier ones. Float
 * values go through svgNumber, and caption texts through escapeXml. For the logo,
 * makeFingerprintCaption takes the path data out of an SVG picture and measures it with
 * pathBounds, and the caption writer uses that box to scale and place it. The functions keep no
 * state between calls apart from one constant picture.
 */
#include "Gui/Fingerprint/FingerprintSvg.h"

#include "Service/JsonFileWriting.h"

#include <cmath>
#include <cstdio>

namespace Gui
{
    namespace
    {
        /** name="value" with the leading space. */
        juce::String fingerprintSvgAttribute (const char* name, const juce::String& value)
        {
            // The value goes in as it stands, so it must not hold quotes or markup characters;
            // text from outside needs escapeXml first.
            return juce::String (" ") + name + "=\"" + value + "\"";
        }

        juce::String fingerprintSvgNumberAttribute (const char* name, float value)
        {
            return fingerprintSvgAttribute (name, svgNumber (value));
        }

        // Gives "x,y x,y ..." with a blank between the pairs, and an empty string for no points.
        juce::String fingerprintSvgPoints (const std::vector<juce::Point<float>>& points)
        {
            juce::StringArray texts;
            for (const auto& p : points)
                texts.add (svgNumber (p.x) + "," + svgNumber (p.y));
            return texts.joinIntoString (" ");
        }

        juce::String fingerprintSvgPathData (const std::vector<PathCommand>& commands)
        {
            juce::String d;
            for (const auto& c : commands)
            {
                // Every command ends in a blank so that the next can follow directly; the trim at
                // the end removes the last one. An unknown verb writes nothing.
                if (c.verb == PathCommand::move || c.verb == PathCommand::line)
                    d << (c.verb == PathCommand::move ? "M " : "L ") << svgNumber (c.x1) << " " << svgNumber (c.y1) << " ";
                else if (c.verb == PathCommand::cubic)
                    d << "C " << svgNumber (c.x1) << " " << svgNumber (c.y1) << ", " << svgNumber (c.x2) << " "
                      << svgNumber (c.y2) << ", " << svgNumber (c.x3) << " " << svgNumber (c.y3) << " ";
            }
            return d.trim();
        }

        // No stroke attribute is needed, since SVG draws no outline by default.
        juce::String fingerprintSvgFillPaint (const juce::String& colour, float alpha)
        {
            return fingerprintSvgAttribute ("fill", colour) + fingerprintSvgNumberAttribute ("fill-opacity", alpha);
        }

        // The explicit fill of none matters: SVG fills shapes black by default, which would cover
        // what lies beneath an outline.
        juce::String fingerprintSvgStrokePaint (const juce::String& colour, float alpha, float width)
        {
            return fingerprintSvgAttribute ("fill", "none") + fingerprintSvgAttribute ("stroke", colour)
                   + fingerprintSvgNumberAttribute ("stroke-opacity", alpha) + fingerprintSvgNumberAttribute ("stroke-width", width);
        }

        // Gives one complete element, or an empty string for an unknown kind, so the writer can
        // append the result without a test.
        juce::String fingerprintSvgShape (const FingerprintShape& shape)
        {
            const auto colour = svgColour (resolveColour (shape.colour));
            const auto paint = shape.filled ? fingerprintSvgFillPaint (colour, shape.alpha)
                                            : fingerprintSvgStrokePaint (colour, shape.alpha, shape.strokeWidth);
            switch (shape.kind)
            {
                case FingerprintShape::polyline:
                {
                    // A polygon joins its last point to its first by itself, so the closing point
                    // is not repeated in the list.
                    const auto element = shape.filled || shape.closed ? "<polygon" : "<polyline";
                    return element + fingerprintSvgAttribute ("points", fingerprintSvgPoints (shape.points)) + paint
                           + (shape.filled ? juce::String() : fingerprintSvgAttribute ("stroke-linejoin", "miter")) + "/>";
                }
                case FingerprintShape::path:
                    return "<path" + fingerprintSvgAttribute ("d", fingerprintSvgPathData (shape.commands)) + paint
                           + (shape.filled ? juce::String() : fingerprintSvgAttribute ("stroke-linecap", "round")) + "/>";
                case FingerprintShape::circle:
                    return "<circle" + fingerprintSvgNumberAttribute ("cx", shape.centre.x) + fingerprintSvgNumberAttribute ("cy", shape.centre.y)
                           + fingerprintSvgNumberAttribute ("r", shape.radius) + paint + "/>";
                case FingerprintShape::rect:
                    return "<rect" + fingerprintSvgNumberAttribute ("x", shape.area.getX()) + fingerprintSvgNumberAttribute ("y", shape.area.getY())
                           + fingerprintSvgNumberAttribute ("width", shape.area.getWidth())
                           + fingerprintSvgNumberAttribute ("height", shape.area.getHeight()) + paint + "/>";
                default:
                    return {};
            }
        }

        // Lays out the band from y = height down to height + a, with every measure but the thin
        // line taken as a share of a. A band of 50 gives a margin of 14, a name size of 23 and a
        // text baseline 34 below the picture.
        juce::String fingerprintSvgCaption (const FingerprintCaption& caption, float a, float width, float height)
        {
            const auto pad = 0.28f * a;
            juce::String out;
            out << "<rect x=\"0\"" << fingerprintSvgNumberAttribute ("y", height) << fingerprintSvgNumberAttribute ("width", width)
                << fingerprintSvgNumberAttribute ("height", a) << " fill=\"#101010\"/>";
            // A thin line along the band's top edge; it comes after the band's rectangle, which
            // would otherwise cover it.
            out << "<rect x=\"0\"" << fingerprintSvgNumberAttribute ("y", height) << fingerprintSvgNumberAttribute ("width", width)
                << " height=\"0.6\" fill=\"#ffb000\" fill-opacity=\"0.28\"/>";

            // Without a logo the name starts at the left margin; with one it is moved right below.
            auto nameX = pad;
            // A height of 0 would divide by zero in the scale.
            if (caption.logoPath.isNotEmpty() && caption.logoHeight > 0.0f)
            {
                // Fits the logo's height between the upper and lower margins; the same factor is
                // used for the width, so its proportions are kept.
                const auto s = (a - 2.0f * pad) / caption.logoHeight;
                // SVG applies the scale before the translation, so the offset has to take away the
                // scaled left edge to bring the logo to the margin. The vertical offset does the
                // same with the top edge.
                const auto tx = pad - s * caption.logoX;
                const auto ty = pad + height - s * caption.logoY;
                // Left margin, scaled logo width and a gap of 0.9 margins. With a band of 50 and a
                // logo of 174 x 224 that is 14 + 17.1 + 12.6, about 43.7.
                nameX = s * caption.logoWidth + 0.9f * pad + pad;
                out << "<g transform=\"translate(" << svgNumber (tx) << " " << svgNumber (ty) << ") scale(" << svgNumber (s) << ")\">"
                    << "<path d=\"" << caption.logoPath << "\" fill=\"#ffb000\" fill-opacity=\"0.85\"/></g>";
            }

            const auto baseline = height + 0.68f * a;
            if (caption.name.isNotEmpty())
                out << "<text" << fingerprintSvgNumberAttribute ("x", nameX) << fingerprintSvgNumberAttribute ("y", baseline)
                    << " font-family=\"Copperplate, 'Copperplate Gothic Bold', Georgia, serif\""
                    << fingerprintSvgNumberAttribute ("font-size", 0.46f * a) << fingerprintSvgNumberAttribute ("letter-spacing", 0.04f * a)
                    << " fill=\"#ffb000\" fill-opacity=\"0.9\">" << escapeXml (caption.name) << "</text>";

            // Each part is escaped as it is added, so the joined text must not be escaped again
            // when written. The bar appears between two parts, not before a subtitle that stands
            // alone.
            auto right = escapeXml (caption.title);
            if (caption.subtitle.isNotEmpty())
                right << (caption.title.isNotEmpty() ? "  |  " : "") << escapeXml (caption.subtitle);
            // Anchored at its end, the text grows to the left from the right margin, so its width
            // need not be known.
            if (right.isNotEmpty())
                out << "<text" << fingerprintSvgNumberAttribute ("x", width - pad) << fingerprintSvgNumberAttribute ("y", baseline)
                    << " text-anchor=\"end\" font-family=\"Helvetica Neue, Helvetica, Arial, sans-serif\""
                    << fingerprintSvgNumberAttribute ("font-size", 0.4f * a) << " fill=\"#dddddd\" fill-opacity=\"0.75\">" << right << "</text>";
            return out;
        }

        /** Reads path data the way the logo's bounds need it: numbers, commands and the pen. */
        struct FingerprintPathReader
        {
            // The next unread character. It points into the caller's string, which must outlive
            // the reader.
            juce::String::CharPointerType p;

            void skipSeparators()
            {
                // Blanks and commas count alike and in any number, so "1,2", "1 2" and "1 , 2"
                // read the same.
                while (! p.isEmpty() && (p.isWhitespace() || *p == ','))
                    ++p;
            }

            // Reads one number and leaves p just behind it. When no number starts here it returns
            // false with value unchanged and p on the character that did not fit.
            bool readNumber (float& value)
            {
                skipSeparators();
                const auto c = *p;
                // A sign or a point can begin a number without a separator before it, as path data
                // allows: "10-5" reads as 10 and -5, "1.5.5" as 1.5 and .5.
                if (! (juce::CharacterFunctions::isDigit (c) || c == '-' || c == '+' || c == '.'))
                    return false;

                juce::String text;
                auto take = [&] { text << juce::String::charToString (*p); ++p; };
                if (*p == '-' || *p == '+')
                    take();
                while (juce::CharacterFunctions::isDigit (*p))
                    take();
                if (*p == '.')
                {
                    take();
                    while (juce::CharacterFunctions::isDigit (*p))
                        take();
                }
                if ((*p == 'e' || *p == 'E'))
                {
                    // Looks past the letter and its sign before taking anything, so an e without
                    // digits behind it stays unread for the caller.
                    auto ahead = p + 1;
                    if (*ahead == '-' || *ahead == '+')
                        ++ahead;
                    if (juce::CharacterFunctions::isDigit (*ahead))
                    {
                        take();
                        while (*p == '-' || *p == '+' || juce::CharacterFunctions::isDigit (*p))
                            take();
                    }
                }
                value = text.getFloatValue();
                // An infinite result counts as a failed read, which keeps it out of the bounds.
                return std::isfinite (value);
            }
        };
    }

    //==============================================================================
    juce::String svgNumber (float value)
    {
        // Scaling comes before the finite test so that a value which overflows on the way, such as
        // 1e37, is caught along with infinity and NaN.
        auto hundredths = value * 100.0f;
        if (! std::isfinite (hundredths))
            return "0";
        hundredths = std::nearbyint (hundredths);
        // Covers negative values that round to nothing as well: -0.001 becomes -0 here and would
        // otherwise be written as "-0.00".
        if (hundredths == 0.0f)
            return "0";

        // Large enough for any float: after the division at most 37 digits are left before the
        // point, plus a sign, two decimals and the terminator.
        char buffer[64];
        std::snprintf (buffer, sizeof (buffer), "%.2f", (double) hundredths / 100.0);
        juce::String text (buffer);
        // Zeros go first, then a point left at the end: 12.50 becomes "12.5" and 100.00 becomes
        // "100". Without a point in the text, the trim would eat the zeros of a whole number.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text;
    }

    juce::String svgColour (juce::PixelRGB colour)
    {
        // Two digits per channel with a leading zero keep the length fixed; the background's 26,
        // 26, 26 gives "#1a1a1a".
        return juce::String::formatted ("#%02x%02x%02x", (unsigned) colour.getRed(), (unsigned) colour.getGreen(),
                                        (unsigned) colour.getBlue());
    }

    // Escapes for element text and for attributes in double quotes; a single quote passes
    // unchanged. Call it once per text, since a second pass would turn "&lt;" into "&amp;lt;".
    juce::String escapeXml (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8() + 8);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            // Steps by whole Unicode characters rather than bytes, which the range tests below
            // depend on.
            const auto c = p.getAndAdvance();
            if (c == '&')
                out << "&amp;";
            else if (c == '<')
                out << "&lt;";
            else if (c == '>')
                out << "&gt;";
            else if (c == '"')
                out << "&quot;";
            else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe
                     || c == 0xffff || c > 0x10ffff)
                continue;   // XML 1.0 has no way to write these
            else
                out << juce::String::charToString (c);
        }
        return out;
    }

    float fingerprintSvgBandHeight (const FingerprintCaption* caption)
    {
        // A subtitle on its own opens no band. A result of 0 means no caption at all; otherwise
        // the band is at least 10 high, so a bandHeight of 4 becomes 10.
        const auto drawn = caption != nullptr
                           && (caption->logoPath.isNotEmpty() || caption->title.isNotEmpty() || caption->name.isNotEmpty());
        return drawn ? std::max (caption->bandHeight, 10.0f) : 0.0f;
    }

    juce::String writeFingerprintSvg (const std::vector<FingerprintShape>& figures, float width, float height,
                                      const juce::String& background, const FingerprintCaption* caption)
    {
        // The shown size equals the drawing size including the band, so one drawing unit is one
        // pixel: 800 x 600 with a band of 50 is shown at 800 x 650.
        const auto band = fingerprintSvgBandHeight (caption);
        return writeFingerprintSvg (figures, width, height, background, caption, width, height + band);
    }

    juce::String writeFingerprintSvg (const std::vector<FingerprintShape>& figures, float width, float height,
                                      const juce::String& background, const FingerprintCaption* caption,
                                      float shownWidth, float shownHeight)
    {
        // The band is added below the figures, so their coordinates stay the same with or without
        // a caption. The shown size scales the finished picture through the viewBox and moves
        // nothing inside it.
        const auto band = fingerprintSvgBandHeight (caption);
        const auto drawn = band > 0.0f;
        const auto total = height + band;

        juce::String out;
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << svgNumber (width) << " " << svgNumber (total) << "\""
            << fingerprintSvgNumberAttribute ("width", shownWidth) << fingerprintSvgNumberAttribute ("height", shownHeight) << ">";
        // Covers the caption band as well and must stay the first element, or it would hide the
        // figures.
        out << "<rect" << fingerprintSvgNumberAttribute ("width", width) << fingerprintSvgNumberAttribute ("height", total)
            << fingerprintSvgAttribute ("fill", background) << "/>";
        for (const auto& shape : figures)
            out << fingerprintSvgShape (shape);
        // A band above 0 implies a caption that is not null, so it can be dereferenced. The band
        // height is passed on in place of the caption's own bandHeight because of the minimum of
        // 10.
        if (drawn)
            out << fingerprintSvgCaption (*caption, band, width, height);
        out << "</svg>";
        return out;
    }

    //==============================================================================
    std::optional<juce::Rectangle<float>> pathBounds (const juce::String& pathData)
    {
        // Walks the path data once and widens a box around the points it names. Reading ends at
        // the first thing that does not fit, and the box gathered until then still counts.
        FingerprintPathReader reader { pathData.getCharPointer() };
        // The pen position, and the start of the current sub-path that a Z returns to.
        juce::Point<float> current, start;
        float left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        juce::juce_wchar command = 0;

        // The first point sets all four edges; otherwise the initial zeros would pull the origin
        // into every box.
        auto widen = [&] (juce::Point<float> p)
        {
            left = any ? std::min (left, p.x) : p.x;
            right = any ? std::max (right, p.x) : p.x;
            top = any ? std::min (top, p.y) : p.y;
            bottom = any ? std::max (bottom, p.y) : p.y;
            any = true;
        };

        for (;;)
        {
            reader.skipSeparators();
            if (reader.p.isEmpty())
                break;
            if (juce::CharacterFunctions::isLetter (*reader.p))
            {
                // The letter is kept over the following rounds, so further groups of numbers
                // repeat it: "L 1 2 3 4" is two lines.
                command = reader.p.getAndAdvance();
                if (command == 'Z' || command == 'z')
                {
                    // Z takes no numbers but moves the pen, which matters for a relative command
                    // after it.
                    current = start;
                    continue;
                }
            }
            else if (command == 0 || command == 'Z' || command == 'z')
                break;   // numbers with no command to take them

            const auto relative = juce::CharacterFunctions::isLowerCase (command);
            const auto upper = juce::CharacterFunctions::toUpperCase (command);
            // Lower case counts from the pen's place before the command. All pairs of a curve
            // share this origin, so the pen must not move until the whole group is handled.
            const auto origin = relative ? current : juce::Point<float>();

            int count = 0;
            switch (upper)
            {
                case 'M': case 'L': case 'T': count = 2; break;
                case 'Q': case 'S':           count = 4; break;
                case 'C':                     count = 6; break;
                case 'H': case 'V':           count = 1; break;
                case 'A':                     count = 7; break;
                // The break leaves just the switch; the -1 is what ends the outer loop afterwards.
                default:                      count = -1; break;     // a command this reader does not know
            }
            if (count < 0)
                break;

            // Seven is the largest group, that of an arc.
            float values[7] {};
            bool complete = true;
            for (int i = 0; i < count && complete; ++i)
                complete = reader.readNumber (values[i]);
            // A group cut short is dropped as a whole, so no half-read point reaches the box.
            if (! complete)
                break;

            // One coordinate changes and the other stays with the pen: "m 46 216 h 30" leads to
            // (76, 216).
            if (upper == 'H' || upper == 'V')
            {
                if (upper == 'H')
                    current.x = values[0] + (relative ? current.x : 0.0f);
                else
                    current.y = values[0] + (relative ? current.y : 0.0f);
                widen (current);
            }
            else if (upper == 'A')
            {
                // The end point is what counts for an arc; the radii, rotation and flags are read
                // to get past them.
                current = origin + juce::Point<float> (values[5], values[6]);
                widen (current);
            }
            else
            {
                // Control points widen the box too. A Bezier curve stays within the hull of its
                // points, so the box holds the curve but can be larger than it.
                for (int i = 0; i < count; i += 2)
                    widen (origin + juce::Point<float> (values[i], values[i + 1]));
                current = origin + juce::Point<float> (values[count - 2], values[count - 1]);
                if (upper == 'M')
                {
                    // Remembered for the next Z.
                    start = current;
                    command = relative ? 'l' : 'L';   // further pairs after a move draw lines
                }
            }
        }

        // A box without width or height is refused, as the caption's scale divides by the height.
        if (! any || right - left <= 0.0f || bottom - top <= 0.0f)
            return std::nullopt;
        return juce::Rectangle<float> (left, top, right - left, bottom - top);
    }

    FingerprintCaption makeFingerprintCaption (const juce::String& logoPicture)
    {
        // The name is set before the search, so each early return below still gives a usable
        // caption, just without a logo.
        FingerprintCaption caption;
        caption.name = "Selkor";

        const auto elementStart = logoPicture.indexOf ("<path");
        if (elementStart < 0)
            return caption;
        // Without a closing bracket the rest of the text is searched.
        const auto elementEnd = logoPicture.indexOfChar (elementStart, '>');
        const auto element = logoPicture.substring (elementStart, elementEnd < 0 ? logoPicture.length() : elementEnd);

        // The d attribute itself, not the tail of another name such as id.
        int at = -1;
        // Tries each match in turn and accepts it if a blank stands before it. In id="x" d="M..."
        // the first match follows an i and is passed over.
        for (int from = 0; (from = element.indexOf (from, "d=\"")) >= 0; ++from)
            if (from > 0 && juce::CharacterFunctions::isWhitespace (element[from - 1]))
            {
                at = from;
                break;
            }
        if (at < 0)
            return caption;

        // Skips the three characters of the match itself: the letter, the equals sign and the
        // opening quote.
        const auto valueStart = at + 3;
        const auto valueEnd = element.indexOfChar (valueStart, '"');
        if (valueEnd < 0)
            return caption;

        const auto data = element.substring (valueStart, valueEnd);
        // Path and box are set together, so a caption made here with a logoPath also has a
        // positive logoHeight.
        if (const auto bounds = pathBounds (data))
        {
            caption.logoPath = data;
            caption.logoX = bounds->getX();
            caption.logoY = bounds->getY();
            caption.logoWidth = bounds->getWidth();
            caption.logoHeight = bounds->getHeight();
        }
        return caption;
    }

    const juce::String& fingerprintLogoPicture()
    {
        // The toolbar's mark is drawn from rectangles and a circle; the caption needs one path.
        static const juce::String picture (
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 320\">"
            "<path d=\"M 128 48 C 152.3 48 172 67.7 172 92 C 172 116.3 152.3 136 128 136 C 103.7 136 84 116.3 84 92 "
            "C 84 67.7 103.7 48 128 48 Z M 46 216 H 76 V 272 H 46 Z M 94 176 H 124 V 272 H 94 Z "
            "M 142 196 H 172 V 272 H 142 Z M 190 148 H 220 V 272 H 190 Z\" fill=\"#ffb000\"/></svg>");
        // Built on the first call and kept, so the reference stays valid. Its path runs from 46 to
        // 220 across and from 48 to 272 down, which pathBounds measures as 174 x 224.
        return picture;
    }

    juce::String fingerprintSvgFileName (const juce::String& styleId)
    {
        // A blank and a slash each turn into a hyphen, so "Big Band/Swing" gives the stem
        // "big-band-swing"; characters not allowed in file names are removed afterwards.
        const auto stem = styleId.isEmpty() ? juce::String ("style") : styleId.toLowerCase().replaceCharacters (" /", "--");
        return juce::File::createLegalFileName (stem + "-abstract-impression.svg");
    }

    juce::String writeFingerprintSvgFile (const juce::File& file, const juce::String& document)
    {
        // The string that comes back is handed on unchanged, so the caller has to look at it.
        return Service::replaceFileWithText (file, document, "\r\n");
    }
}
