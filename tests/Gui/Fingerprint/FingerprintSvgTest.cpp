/*
 * Checks the SVG text made from shapes, from a single number up to a file that other programs
 * read. Shapes go through writeFingerprintSvg, which turns them into elements and adds a caption
 * band when a caption is given; writeFingerprintSvgFile then puts the text on disk. The element
 * tests compare text exactly, so attribute order and number format are part of what they hold
 * fixed. The caption scales its logo by the measured size of the path, which is where pathBounds
 * comes in. The last test lays out rhythm, chord and melodic pictures and hands the files to
 * xmllint and rsvg-convert.
 */
#include "Gui/Fingerprint/FingerprintSvg.h"

#include "Gui/Fingerprint/ChordFigures.h"
#include "Gui/Fingerprint/MelodicFigures.h"
#include "Gui/Fingerprint/RhythmFigures.h"
#include "Support/GuiSnapshot.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using namespace Gui;

    // The fixed colour, alpha and stroke width let the expected elements below repeat the same
    // paint attributes, so a case has to add only its geometry.
    FingerprintShape shapeOf (std::int32_t kind, bool filled)
    {
        FingerprintShape s;
        s.kind = kind;
        s.filled = filled;
        s.colour = fingerprintColour (FingerprintColour::grey, 0, 0.0f, 0.0f);   // #8c8c8c
        s.alpha = 0.5f;
        s.strokeWidth = 2.0f;
        return s;
    }

    // Moving the shape in hands over its points and commands; a braced list would copy them.
    std::vector<FingerprintShape> oneShape (FingerprintShape s)
    {
        std::vector<FingerprintShape> list;
        list.push_back (std::move (s));
        return list;
    }

    // Works only for documents with the background #1a1a1a. If that text is not found, JUCE
    // returns an empty string and the comparison with the expected element fails.
    juce::String withoutFrame (const juce::String& document)
    {
        // The root element and the background rect are the same for every single-shape case.
        const auto afterBackground = document.fromFirstOccurrenceOf ("fill=\"#1a1a1a\"/>", false, false);
        return afterBackground.upToLastOccurrenceOf ("</svg>", false, false);
    }

    /** A small rhythm, chord and melodic picture, laid out by their own layouts. */
    std::vector<FingerprintShape> rhythmPicture()
    {
        Service::RhythmFingerprint f;
        f.steps = 16;
        f.barSteps = 16;
        f.seeds = 32;
        for (int r = 0; r < 2; ++r)
        {
            Service::RhythmFingerprint::Role role;
            role.name = r == 0 ? "kick" : "hat";
            role.presence = 1.0f;
            role.skeleton = r == 0;
            role.swing = 50;
            // The loop further down writes by index, so the lists need their 16 entries first, one
            // for each step.
            for (auto* v : { &role.hitRate, &role.accentRate, &role.ratchetRate, &role.velocity, &role.skeletonVelocity })
                v->assign (16, 0.0f);
            for (auto* b : { &role.skeletonHits, &role.skeletonAccents, &role.skeletonRatchets })
                b->assign (16, false);
            // The kick starts at step 0 and the hat at step 2. With a stride of 4 they alternate:
            // 0, 4, 8, 12 against 2, 6, 10, 14.
            for (int s = r * 2; s < 16; s += 4)
            {
                role.hitRate[(size_t) s] = r == 0 ? 1.0f : 0.6f;
                role.velocity[(size_t) s] = 100.0f;
            }
            f.roles.push_back (role);
        }
        return buildRhythmFigures (f, {}, 260.0f, 150.0f);
    }

    std::vector<FingerprintShape> chordPicture()
    {
        Service::ChordFingerprint f;
        f.steps = 4;
        f.seeds = 32;
        const int roots[] { 0, 7, 9, 5 };
        for (int i = 0; i < 4; ++i)
        {
            Service::ChordFingerprint::Step step;
            step.onsetRate = 1.0f;
            // Each step has a single root with rate 1, and the reference chord below repeats it,
            // so steps and reference agree.
            step.rootRate[(size_t) roots[i]] = 1.0f;
            step.brightness = 0.2f * (float) i - 0.3f;
            f.perStep.push_back (step);
            Service::ChordFingerprint::ReferenceChord chord;
            chord.root = roots[i];
            chord.bottom = 48 + roots[i];
            chord.top = 64 + i;
            f.reference.push_back (chord);
            f.rootShare[(size_t) roots[i]] = 0.25f;
        }
        f.rootMoves[0][7] = 0.3f;
        f.rootMoves[7][9] = 0.3f;
        // The braces take the default picture settings. The size is the 260 by 150 that the
        // documents are later written with, so the figures fill their viewBox.
        return chordFigures (f, {}, 260.0f, 150.0f);
    }

    std::vector<FingerprintShape> melodicPicture()
    {
        using Note = Service::MelodicGrammar::NoteStep;
        Service::MelodicFingerprint f;
        f.steps = 8;
        f.barSteps = 8;
        f.seeds = 32;
        f.low = 48;
        f.high = 60;
        f.scaleSize = 5;
        f.scale = { 0, 3, 5, 7, 10 };
        f.perStep.assign (8, {});
        // One entry for each pair of step and pitch: 48 to 60 inclusive is 13 pitches, so 8 x 13 =
        // 104 entries.
        f.pitchGrid.assign (8 * 13, 0.2f);
        f.tension.assign (8, 0.3f);
        f.kickSteps.assign (8, true);
        // Each pass adds a sounding note and a rest, so four passes fill the line with 8 entries,
        // as many as there are steps.
        for (int i = 0; i < 8; i += 2)
        {
            Note n;
            n.on = true;
            n.pitch = 48 + i;
            f.referenceLine.push_back (n);
            f.referenceLine.push_back (Note());
        }
        return melodicFigures (f, {}, 260.0f, 150.0f);
    }

    // Runs a program to its end and returns its normal and error output together, so that a failed
    // expectation can print what the program said.
    juce::String runOutside (const juce::StringArray& arguments, int& exitCode)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            // Any value but 0 would do: callers compare with 0, so a program that did not start
            // counts as one that failed.
            exitCode = -1;
            return "could not start " + arguments[0];
        }
        // The output is read to its end before the exit code is asked for. A child whose pipe is
        // full would wait for a reader, and the code means something only once the child has
        // finished.
        const auto output = process.readAllProcessOutput();
        exitCode = (int) process.getExitCode();
        return output;
    }
}

TEST (FingerprintSvg, NumbersColoursAndEscapes)
{
    struct Case { float value; const char* text; };
    // Numbers keep at most two decimals and lose trailing zeros. 0.125 and 0.375 are exact in
    // binary, so they are true ties and go to the even digit, 0.12 and 0.38. A small negative
    // value must not leave "-0", and values that are not finite become 0 because SVG has no way to
    // write them.
    for (const auto c : { Case { 3.0f, "3" }, Case { 0.5f, "0.5" }, Case { 12.25f, "12.25" }, Case { 10.0f, "10" },
                          Case { 0.125f, "0.12" }, Case { 0.375f, "0.38" }, Case { 2.5f, "2.5" }, Case { -1.5f, "-1.5" },
                          Case { -0.001f, "0" }, Case { 100.0f, "100" },
                          Case { std::numeric_limits<float>::quiet_NaN(), "0" },
                          Case { std::numeric_limits<float>::infinity(), "0" } })
        EXPECT_EQ (svgNumber (c.value), c.text) << c.value;

    const auto rgb = [] (juce::uint8 r, juce::uint8 g, juce::uint8 b)
    {
        juce::PixelRGB pixel;
        // PixelRGB holds no alpha, so the 255 only fills the parameter.
        pixel.setARGB (255, r, g, b);
        return pixel;
    };
    EXPECT_EQ (svgColour (rgb (0xAB, 0x0C, 0xFF)), juce::String ("#ab0cff"));
    EXPECT_EQ (svgColour (rgb (0, 0, 0)), juce::String ("#000000"));
    EXPECT_EQ (escapeXml ("Rock & <Roll> \"x\""), "Rock &amp; &lt;Roll&gt; &quot;x&quot;");
    // The control characters are joined on separately because a hex escape takes in every hex
    // digit that follows: "\x01b" would be one character, not two. The tab stays, as one of the
    // few control characters XML 1.0 allows.
    EXPECT_EQ (escapeXml (juce::String ("a") + juce::String::charToString (1) + "b\tc" + juce::String::charToString (0x1f)),
               "ab\tc") << "characters XML 1.0 forbids are left out";
}

TEST (FingerprintSvg, EachShapeKindIsWrittenAsItsElement)
{
    struct Case { const char* what; FingerprintShape shape; const char* element; };

    // Filled but not marked closed, and still expected as a polygon: either flag is enough to
    // choose that element.
    auto filledLine = shapeOf (FingerprintShape::polyline, true);
    filledLine.points = { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    auto openLine = shapeOf (FingerprintShape::polyline, false);
    openLine.points = { { 1, 2 }, { 3.5f, 4 } };
    // Two points marked closed are written as a polygon, whereas the painter strokes such a pair
    // as an open line.
    auto closedPair = openLine;
    closedPair.closed = true;
    auto filledPath = shapeOf (FingerprintShape::path, true);
    // The fields after the verb are three pairs, x1 y1 to x3 y3. A cubic writes all three; a move
    // or a line writes the first pair, so the zeros never reach the text.
    filledPath.commands = { { PathCommand::move, 1, 2, 0, 0, 0, 0 }, { PathCommand::cubic, 3, 4, 5, 6, 7, 8 } };
    auto strokedPath = shapeOf (FingerprintShape::path, false);
    strokedPath.commands = { { PathCommand::move, 1, 2, 0, 0, 0, 0 }, { PathCommand::line, 9, 10, 0, 0, 0, 0 } };
    auto circle = shapeOf (FingerprintShape::circle, true);
    circle.centre = { 10, 20 };
    circle.radius = 4.5f;
    auto rect = shapeOf (FingerprintShape::rect, false);
    rect.area = { 1, 2, 30, 40 };

    for (const auto& c : {
             Case { "filled polyline", filledLine, "<polygon points=\"1,2 3,4 5,6\" fill=\"#8c8c8c\" fill-opacity=\"0.5\"/>" },
             Case { "open polyline", openLine,
                    "<polyline points=\"1,2 3.5,4\" fill=\"none\" stroke=\"#8c8c8c\" stroke-opacity=\"0.5\" stroke-width=\"2\" stroke-linejoin=\"miter\"/>" },
             Case { "closed two points", closedPair,
                    "<polygon points=\"1,2 3.5,4\" fill=\"none\" stroke=\"#8c8c8c\" stroke-opacity=\"0.5\" stroke-width=\"2\" stroke-linejoin=\"miter\"/>" },
             Case { "filled path", filledPath, "<path d=\"M 1 2 C 3 4, 5 6, 7 8\" fill=\"#8c8c8c\" fill-opacity=\"0.5\"/>" },
             Case { "stroked path", strokedPath,
                    "<path d=\"M 1 2 L 9 10\" fill=\"none\" stroke=\"#8c8c8c\" stroke-opacity=\"0.5\" stroke-width=\"2\" stroke-linecap=\"round\"/>" },
             Case { "circle", circle, "<circle cx=\"10\" cy=\"20\" r=\"4.5\" fill=\"#8c8c8c\" fill-opacity=\"0.5\"/>" },
             Case { "rect", rect,
                    "<rect x=\"1\" y=\"2\" width=\"30\" height=\"40\" fill=\"none\" stroke=\"#8c8c8c\" stroke-opacity=\"0.5\" stroke-width=\"2\"/>" } })
    {
        // Without a caption there is no band, so the document keeps the 150 height of the figures.
        const auto document = writeFingerprintSvg (oneShape (c.shape), 260, 150, "#1a1a1a", nullptr);
        EXPECT_EQ (withoutFrame (document), c.element) << c.what;
        EXPECT_TRUE (document.startsWith ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 260 150\" width=\"260\" height=\"150\">"
                                          "<rect width=\"260\" height=\"150\" fill=\"#1a1a1a\"/>")) << c.what;
    }

    // The painter holds an alpha of 1.7 at 1, but the writer passes the number on, so a reader of
    // the document has to deal with it.
    auto alphaAbove = circle;
    alphaAbove.alpha = 1.7f;
    EXPECT_TRUE (writeFingerprintSvg (oneShape (alphaAbove), 10, 10, "#000000", nullptr).contains ("fill-opacity=\"1.7\""))
        << "the alpha is written unclamped";
}

TEST (FingerprintSvg, TheCaptionBandHoldsLogoNameAndTitles)
{
    // The logo box starts at the origin, so no offset enters the translation. Its scale comes from
    // the height: the band of 25 less a pad of 7 above and below leaves 11 for a logo 20 high.
    FingerprintCaption caption;
    caption.logoPath = "M 0 0 L 10 20";
    caption.logoX = 0;
    caption.logoY = 0;
    caption.logoWidth = 10;
    caption.logoHeight = 20;
    caption.name = "Selkor";
    caption.title = "Rock & <Roll>";
    caption.subtitle = "Dusty - rhythm style";
    caption.bandHeight = 25;

    // The band goes below the figures, so 50 + 25 gives a document 75 high, and the titles end at
    // 100 - 7 = 93. SVG paints in document order, so comparing the whole text also fixes that the
    // background comes first, then the band, and the logo and texts on top.
    const auto document = writeFingerprintSvg ({}, 100, 50, "#1a1a1a", &caption);
    // a = 25, pad = 7, s = 11 / 20 = 0.55, translate (7, 57), name at 5.5 + 6.3 + 7 = 18.8, baseline 67.
    EXPECT_EQ (document,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 75\" width=\"100\" height=\"75\">"
               "<rect width=\"100\" height=\"75\" fill=\"#1a1a1a\"/>"
               "<rect x=\"0\" y=\"50\" width=\"100\" height=\"25\" fill=\"#101010\"/>"
               "<rect x=\"0\" y=\"50\" width=\"100\" height=\"0.6\" fill=\"#ffb000\" fill-opacity=\"0.28\"/>"
               "<g transform=\"translate(7 57) scale(0.55)\"><path d=\"M 0 0 L 10 20\" fill=\"#ffb000\" fill-opacity=\"0.85\"/></g>"
               "<text x=\"18.8\" y=\"67\" font-family=\"Copperplate, 'Copperplate Gothic Bold', Georgia, serif\" font-size=\"11.5\" "
               "letter-spacing=\"1\" fill=\"#ffb000\" fill-opacity=\"0.9\">Selkor</text>"
               "<text x=\"93\" y=\"67\" text-anchor=\"end\" font-family=\"Helvetica Neue, Helvetica, Arial, sans-serif\" font-size=\"10\" "
               "fill=\"#dddddd\" fill-opacity=\"0.75\">Rock &amp; &lt;Roll&gt;  |  Dusty - rhythm style</text></svg>");

    // Each case names one piece of text that must appear and one that must not, so a leftover
    // element is noticed too.
    struct Case { const char* what; FingerprintCaption caption; const char* holds; const char* lacks; };
    auto noLogo = caption;
    noLogo.logoPath.clear();
    auto subtitleOnly = noLogo;
    subtitleOnly.title.clear();
    auto thin = caption;
    // A band of 4 is raised to 10, which makes the document 50 + 10 = 60 high.
    thin.bandHeight = 4;
    for (const auto& c : { Case { "no logo: the name starts at the pad", noLogo, "<text x=\"7\"", "<g " },
                           Case { "a subtitle alone has no bar", subtitleOnly, ">Dusty - rhythm style</text>", "|" },
                           Case { "the band is at least 10 high", thin, "viewBox=\"0 0 100 60\"", "height=\"4\"" } })
    {
        const auto text = writeFingerprintSvg ({}, 100, 50, "#1a1a1a", &c.caption);
        EXPECT_TRUE (text.contains (c.holds)) << c.what << "\n" << text;
        EXPECT_FALSE (text.contains (c.lacks)) << c.what << "\n" << text;
    }

    // With no logo, name or titles the band is dropped whatever its height, so the viewBox keeps
    // the height of the figures.
    FingerprintCaption empty;
    EXPECT_TRUE (writeFingerprintSvg ({}, 100, 50, "#1a1a1a", &empty).contains ("viewBox=\"0 0 100 50\""))
        << "a caption with nothing to say draws no band";
    // The last two arguments change only the displayed size. The viewBox stays in figure
    // coordinates, and 300 by 225 is three times 100 by 75, so the proportions hold.
    EXPECT_TRUE (writeFingerprintSvg ({}, 100, 50, "#1a1a1a", &caption, 300, 225).contains ("viewBox=\"0 0 100 75\" width=\"300\" height=\"225\""));
}

TEST (FingerprintSvg, PathBoundsReadEveryCommand)
{
    struct Case { const char* d; bool valid; float x, y, w, h; };
    // Control points count like end points, so the box can be larger than the curve: the C case
    // spans -5 to 5. The mirrored control point that S and T imply is not counted: after q 5 10 10
    // 0 it would lie at (15, -10), yet the box stops at -3. Lower-case commands add to the current
    // point. Reading stops at the first thing it cannot use and keeps the box found so far, but a
    // box without width or height counts as none.
    for (const auto c : { Case { "M 1 2 L 5 8", true, 1, 2, 4, 6 },
                          Case { "m 1 2 l 4 6", true, 1, 2, 4, 6 },
                          Case { "M 0 0 H 10 V 5", true, 0, 0, 10, 5 },
                          Case { "M 2 2 h 3 v -4", true, 2, -2, 3, 4 },
                          Case { "M 0 0 C 1 -5, 2 5, 3 0", true, 0, -5, 3, 10 },
                          Case { "M 10 10 c 1 1 2 2 3 -3", true, 10, 7, 3, 5 },
                          Case { "M 0 0 Q 5 10 10 0", true, 0, 0, 10, 10 },
                          Case { "M 0 0 q 5 10 10 0 t 5 -3", true, 0, -3, 15, 13 },
                          Case { "M 0 0 S 2 4 6 0 s 1 1 2 2", true, 0, 0, 8, 4 },
                          Case { "M 0 0 T 4 4", true, 0, 0, 4, 4 },
                          Case { "M 0 0 A 50 50 0 1 1 10 10", true, 0, 0, 10, 10 },          // the end point only
                          Case { "M 5 5 L 6 9 Z l 2 -1", true, 5, 4, 2, 5 },                // Z returns to 5,5
                          Case { "M 1 1 3 4 5 2", true, 1, 1, 4, 3 },                       // pairs after a move are lines
                          Case { "M1,1L3,3", true, 1, 1, 2, 2 },
                          Case { "M 0 0 L 4 4 x 9 9", true, 0, 0, 4, 4 },                   // stops at a command nobody knows
                          Case { "M 0 0 L 4 4 L q", true, 0, 0, 4, 4 },                     // stops where a number is missing
                          Case { "M 0 0 L 10 0", false, 0, 0, 0, 0 },                       // no area
                          Case { "no numbers here", false, 0, 0, 0, 0 },
                          Case { "", false, 0, 0, 0, 0 } })
    {
        const auto bounds = pathBounds (c.d);
        // Ends the test before an empty optional could be dereferenced below.
        ASSERT_EQ (bounds.has_value(), c.valid) << c.d;
        if (! c.valid)
            continue;
        EXPECT_FLOAT_EQ (bounds->getX(), c.x) << c.d;
        EXPECT_FLOAT_EQ (bounds->getY(), c.y) << c.d;
        EXPECT_FLOAT_EQ (bounds->getWidth(), c.w) << c.d;
        EXPECT_FLOAT_EQ (bounds->getHeight(), c.h) << c.d;
    }
}

TEST (FingerprintSvg, TheCaptionTakesTheFirstMeasurablePathOfTheLogo)
{
    struct Case { const char* what; const char* picture; const char* path; };
    // Where no box can be measured, the path stays empty and the writer leaves the logo out. The
    // flat path can be read but has no height, and the scale divides by the height. The name and
    // the band height of 20 are set in each case, so a caption without a logo can still be drawn.
    for (const auto c : { Case { "first path", "<svg><path id=\"x\" d=\"M 1 1 L 3 4\"/><path d=\"M 0 0 L 9 9\"/></svg>", "M 1 1 L 3 4" },
                          Case { "no path element", "<svg><rect width=\"3\" height=\"4\"/></svg>", "" },
                          Case { "an unreadable path", "<svg><path d=\"nothing\"/></svg>", "" },
                          Case { "a flat path", "<svg><path d=\"M 0 0 H 10\"/></svg>", "" } })
    {
        const auto caption = makeFingerprintCaption (c.picture);
        EXPECT_EQ (caption.logoPath, c.path) << c.what;
        EXPECT_EQ (caption.name, "Selkor");
        EXPECT_TRUE (caption.title.isEmpty() && caption.subtitle.isEmpty());
        EXPECT_FLOAT_EQ (caption.bandHeight, 20.0f);
    }

    // The numbers below belong to the picture that fingerprintLogoPicture returns, so a redrawn
    // mark needs new ones here.
    const auto own = makeFingerprintCaption (fingerprintLogoPicture());
    EXPECT_TRUE (own.logoPath.isNotEmpty()) << "the product mark has a measurable path";
    EXPECT_FLOAT_EQ (own.logoX, 46.0f);
    EXPECT_FLOAT_EQ (own.logoY, 48.0f);
    EXPECT_FLOAT_EQ (own.logoWidth, 174.0f);
    EXPECT_FLOAT_EQ (own.logoHeight, 224.0f);
}

TEST (FingerprintSvg, SuggestedFileNamesAndAFailedWrite)
{
    struct Case { const char* id; const char* name; };
    // The id is put in lower case and its space and slash become hyphens, which keeps the slash
    // from naming a folder; the underscore stays. An empty id becomes "style", so the name does
    // not start with a hyphen.
    for (const auto c : { Case { "Dusty Breaks/Alt", "dusty-breaks-alt-abstract-impression.svg" },
                          Case { "", "style-abstract-impression.svg" },
                          Case { "deep_house", "deep_house-abstract-impression.svg" } })
        EXPECT_EQ (fingerprintSvgFileName (c.id), c.name) << c.id;

    const selkor::test::TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("a.svg");
    // An empty string means success; otherwise the result is a message with the full path.
    EXPECT_EQ (writeFingerprintSvgFile (file, "<svg/>"), "");
    EXPECT_EQ (file.loadFileAsString(), "<svg/>");

    // A directory in the file's place stops even root.
    const auto blocked = temporary.folder.getChildFile ("b.svg");
    ASSERT_TRUE (blocked.createDirectory());
    // The directory must not be empty: JUCE can delete an empty one, which might then give way to
    // the new file.
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("kept"));
    EXPECT_EQ (writeFingerprintSvgFile (blocked, "<svg/>"), "cannot write " + blocked.getFullPathName());
    EXPECT_TRUE (blocked.isDirectory());
}

TEST (FingerprintSvg, OutsideReadersAcceptAndRenderTheDocuments)
{
    int code = 0;
    // Only the exit code matters here. Without a working rsvg-convert the whole test is skipped
    // rather than failed.
    runOutside ({ "rsvg-convert", "--version" }, code);
    if (code != 0)
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";

    auto caption = makeFingerprintCaption (fingerprintLogoPicture());
    caption.title = "Dusty Breaks";
    caption.subtitle = "Alt - rhythm style";
    // This height makes the document 150 + 19.5 = 169.5 high, and three times that is 508.5, a tie
    // that has to be rounded to whole pixels.
    caption.bandHeight = 19.5f;

    // Copied once the other fields are set, so only the title differs. XML 1.0 has no valid form
    // for characters 1 and 0x0b, not even as an escape, so the writer has to drop them for xmllint
    // to accept the file.
    auto hostile = caption;
    hostile.title = juce::String ("Bad") + juce::String::charToString (1) + juce::String::charToString (0x0b) + " & <name>";
    auto nanShape = shapeOf (FingerprintShape::polyline, false);
    // The coordinate that is not a number is written as 0, which puts the second point at (0, 4)
    // and keeps the points list readable.
    nanShape.points = { { 1, 2 }, { std::numeric_limits<float>::quiet_NaN(), 4 }, { 200, 100 } };

    // The caption is held by pointer, so caption and hostile must outlive the list; both are
    // declared before it in the same scope.
    struct Case { const char* what; std::vector<FingerprintShape> figures; const FingerprintCaption* caption; };
    std::vector<Case> cases;
    cases.push_back ({ "rhythm", rhythmPicture(), &caption });
    cases.push_back ({ "chord", chordPicture(), &caption });
    cases.push_back ({ "melodic", melodicPicture(), &caption });
    cases.push_back ({ "control characters in the title", rhythmPicture(), &hostile });
    cases.push_back ({ "a coordinate that is not a number", oneShape (nanShape), &caption });

    const selkor::test::TemporaryFolder temporary;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A document without figures would still be valid and have the right size, so an empty
        // layout has to be caught here.
        ASSERT_FALSE (c.figures.empty());
        const auto svg = temporary.folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '-') + ".svg");
        // The displayed size is three times the drawing: 3 x 260 = 780, and 508.5 goes to the even
        // 508 in the default rounding mode. The image size expected at the end depends on both
        // numbers.
        ASSERT_EQ (writeFingerprintSvgFile (svg, writeFingerprintSvg (c.figures, 260, 150, "#1a1a1a", c.caption,
                                                                      780, std::nearbyint (3.0f * 169.5f))), "");

        // With --noout the tool prints only its complaints, so the returned text serves as the
        // failure message.
        const auto lint = runOutside ({ "xmllint", "--noout", svg.getFullPathName() }, code);
        EXPECT_EQ (code, 0) << lint;

        const auto png = selkor::test::artefactFileFor (c.what);
        // The folder has to exist first, because the outside program only writes the file.
        png.getParentDirectory().createDirectory();
        const auto render = runOutside ({ "rsvg-convert", "-o", png.getFullPathName(), svg.getFullPathName() }, code);
        EXPECT_EQ (code, 0) << render;

        // A picture that cannot be read loads as a null image of width 0, so the size checks
        // report it instead of crashing.
        const auto image = juce::ImageFileFormat::loadFrom (png);
        EXPECT_EQ (image.getWidth(), 780);
        EXPECT_EQ (image.getHeight(), 508);
    }
}
