/*
 * Checks how icons go from embedded SVG text to tinted drawables and painted pixels, and that the
 * caches on the way do not change what is drawn. Names, optical scales and reports of missing
 * icons are tested first, then colours and strokes shape by shape. Other tests render to images
 * and compare them pixel by pixel with drawables that freshlyTinted builds without a cache. The
 * counts from iconCacheFills show whether a request did new work; they are compared with a count
 * taken shortly before, and clearIconCaches gives a known start. The last test also saves its
 * sheet of icons as PNG files.
 */
#include "Style/Icons.h"
#include "Style/DrawableShapes.h"
#include "Style/SvgRendering.h"
#include "Selkor.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour amber { 0xffffb000 };

    /** Collects what a logger hears. */
    struct HeardLines
    {
        juce::StringArray lines;
        // The returned function holds a pointer to this object, so the object must stay in place
        // for as long as the logger may be called.
        selkor::IconLogger logger() { return [this] (const juce::String& line) { lines.add (line); }; }
    };

    /** A name no icon has and no earlier run of this process reported: missing names stay
        reported for the whole process, and the tests may be repeated. */
    juce::String freshMissingIconName()
    {
        // Static, so the number goes on rising from test to test: the first call gives
        // menu-nothing-1, the next menu-nothing-2.
        static int count = 0;
        return "menu-nothing-" + juce::String (++count);
    }

    /** SVG text parsed afresh and tinted, as drawing it from its text did before texts were
        parsed once: what every drawable made from a once-parsed text must draw. */
    std::unique_ptr<juce::Drawable> freshlyTinted (const juce::String& svg, juce::Colour colour, juce::Colour shade)
    {
        auto drawable = selkor::parseSvgDrawable (svg);

        // Text that does not parse becomes an empty composite, so callers can use the result
        // without a null check and find empty bounds.
        if (drawable == nullptr)
            return std::make_unique<juce::DrawableComposite>();

        selkor::replaceIconColours (*drawable, colour, shade);
        return drawable;
    }

    // The widths come in the depth-first order of the shapes, so the lists of two drawables with
    // the same structure can be compared index by index. Shapes without a stroke leave no entry.
    std::vector<float> strokeWidths (const juce::Drawable& drawable)
    {
        std::vector<float> widths;
        selkor::test::forEachDrawableShape (drawable, [&widths] (const juce::DrawableShape& shape)
        {
            if (shape.getStrokeType().getStrokeThickness() > 0.0f)
                widths.push_back (shape.getStrokeType().getStrokeThickness());
        });
        return widths;
    }

    juce::Image drawnWithin (const juce::Drawable& drawable, int side)
    {
        // The last argument clears the image to transparent, so every pixel with some alpha was
        // painted by the drawable.
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        drawable.drawWithin (g, { 0.0f, 0.0f, (float) side, (float) side }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        // Needed beside the pixel loop, which runs over the size of the first image only: a pixel
        // outside an image reads as transparent, so blank images of different sizes would
        // otherwise count as the same.
        return a.getBounds() == b.getBounds();
    }

    // Counts pixels with any alpha at all, soft edges included. The right and bottom of the area
    // are exclusive: a height of 4 from y = 0 covers rows 0 to 3.
    int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    }

    /** Where a GUI test keeps the pictures it shows: test-artefacts/<test>/<case>.png in the
        build tree, beside the tests folder that holds this program. */
    juce::File testArtefact (const juce::String& test, const juce::String& testCase)
    {
        // The first step up leaves the folder of the program, the second the folder above it, so a
        // program at build/tests/program writes below build/test-artefacts.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory().getParentDirectory()
            .getChildFile ("test-artefacts").getChildFile (test).getChildFile (testCase + ".png");
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        if (! file.getParentDirectory().createDirectory())
            return false;

        // FileOutputStream starts writing at the end of a file that exists, so without this a new
        // picture would be appended to the one from an earlier run.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** The icons of the menus and toolbars, by icon name (the file names of their pictures). */
    juce::StringArray menuAndToolbarIconNames()
    {
        juce::StringArray names;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            // The original file name keeps the hyphens that the resource name has lost:
            // menu-select-all cannot be got back from menuselectall_svg.
            const juce::String file (BinaryData::originalFilenames[i]);

            if (file.startsWith ("toolbar-") || file.startsWith ("menu-"))
                names.add (file.upToLastOccurrenceOf (".svg", false, false));
        }

        return names;
    }
}

TEST (Icons, ResourceNamesAndOpticalScales)
{
    struct Case { const char* name; const char* resource; float scale; };

    // Hyphens go and _svg is added, but letter case stays and matters: Toolbar-Play gets the scale
    // 1 although toolbar-play has 0.85. A name with nothing left after its hyphens gives an empty
    // resource name, without the suffix.
    const Case cases[] {
        { "menu-undo", "menuundo_svg", 0.6f },
        { "menu-redo", "menuredo_svg", 0.6f },
        { "toolbar-play", "toolbarplay_svg", 0.85f },
        { "toolbar-stop", "toolbarstop_svg", 0.85f },
        { "menu-save", "menusave_svg", 0.85f },
        { "tutorial-pause", "tutorialpause_svg", 0.85f },
        { "toolbar-previous", "toolbarprevious_svg", 0.6678572f },
        { "toolbar-next", "toolbarnext_svg", 0.6678572f },
        { "menu-select-all", "menuselectall_svg", 1.0f },
        { "toolbar-record", "toolbarrecord_svg", 1.0f },
        { "arrowDown", "arrowDown_svg", 1.0f },
        { "Toolbar-Play", "ToolbarPlay_svg", 1.0f },
        { "--", "", 1.0f },
        { "", "", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (selkor::iconResourceName (c.name), juce::String (c.resource));
        EXPECT_FLOAT_EQ (selkor::iconOpticalScale (c.name), c.scale);
    }
}

TEST (Icons, FindsTheSvgOfAnIconAndNothingForAMissingOne)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("toolbarplay_svg", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (selkor::findIconSvg ("toolbar-play"), juce::String::fromUTF8 (data, size));

    // Hyphens are dropped, letter case is not.
    EXPECT_EQ (selkor::findIconSvg ("tool-bar-play-"), selkor::findIconSvg ("toolbar-play"));

    // Wrong letter case, one letter too many, and two names that give an empty resource name. Both
    // lookups must refuse them, one with empty text and the other with null.
    for (const auto* missing : { "Toolbar-Play", "toolbar-plays", "--", "" })
    {
        EXPECT_TRUE (selkor::findIconSvg (missing).isEmpty()) << missing;
        EXPECT_EQ (selkor::iconDrawable (missing), nullptr) << missing;
    }
}

TEST (Icons, AMissingIconIsReportedOncePerWayOfAsking)
{
    const auto name = freshMissingIconName();
    // The report names the resource, not the icon: menu-nothing-1 is looked for as
    // menunothing1_svg.
    const auto resource = selkor::iconResourceName (name);
    HeardLines heard;

    EXPECT_EQ (selkor::iconDrawable (name, heard.logger()), nullptr);
    EXPECT_EQ (selkor::iconDrawable (name, heard.logger()), nullptr);
    EXPECT_TRUE (selkor::findIconSvg (name, heard.logger()).isEmpty());
    EXPECT_TRUE (selkor::findIconSvg (name, heard.logger()).isEmpty());

    const auto tinted = selkor::tintedIcon (name, amber, heard.logger());
    // Unlike iconDrawable, a request for a tinted icon answers a missing name with an empty
    // drawable instead of null.
    ASSERT_NE (tinted, nullptr);
    EXPECT_TRUE (tinted->getDrawableBounds().isEmpty());

    // All five requests above write to the same list, so these two lines show both that the
    // repeats stay quiet and that the two wordings come in this order.
    EXPECT_EQ (heard.lines, juce::StringArray ("icon '" + name + "': BinaryData::" + resource
                                                   + " not found or not parsed, re-save Selkor.jucer in Projucer",
                                               "toolbar icon '" + name + "': BinaryData::" + resource
                                                   + " not found, re-save Selkor.jucer in Projucer"));

    // A request without a logger reports nothing and does not use up the report.
    const auto unheard = freshMissingIconName();
    HeardLines later;
    EXPECT_EQ (selkor::iconDrawable (unheard), nullptr);
    EXPECT_EQ (selkor::iconDrawable (unheard, later.logger()), nullptr);
    EXPECT_EQ (selkor::iconDrawable (unheard, later.logger()), nullptr);
    // The second of the three requests is the one that reports: the first had no logger and the
    // third comes too late.
    EXPECT_EQ (later.lines.size(), 1);
}

TEST (Icons, RecolouringTurnsBlackIntoTheColourAndGreyIntoItsShade)
{
    const char* blackAndGrey = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
                                    <rect x="0" y="0" width="5" height="10" fill="#000000"/>
                                    <path d="M 6 1 V 9" fill="none" stroke="#808080" stroke-width="1.5"/></svg>)";

    // Grey as the colour must not turn the grey parts into the colour and then into the shade.
    for (const auto colour : { amber, juce::Colour (0xff808080), juce::Colour (0x80ffffff) })
    {
        SCOPED_TRACE (colour.toDisplayString (true).toStdString());
        auto drawable = selkor::makeIconDrawable (blackAndGrey);
        selkor::recolourIcon (*drawable, colour);

        std::vector<juce::uint32> fills, strokes;
        // Each shape adds one entry to both lists, so index 0 is the rectangle and index 1 the
        // path, in the order of the SVG text. Only the fill of the one and the stroke of the other
        // are compared below.
        selkor::test::forEachDrawableShape (*drawable, [&] (const juce::DrawableShape& shape)
        {
            fills.push_back (shape.getFill().colour.getARGB());
            strokes.push_back (shape.getStrokeFill().colour.getARGB());
        });

        ASSERT_EQ (fills.size(), 2u);
        EXPECT_EQ (fills[0], colour.getARGB());
        // The shade halves the alpha the colour already has: 0x80ffffff gives 0x40ffffff.
        EXPECT_EQ (strokes[1], colour.withMultipliedAlpha (0.5f).getARGB());
    }
}

TEST (Icons, TintedIconsAreCopiesOfOneParsedDrawable)
{
    // An earlier test may have left toolbar-record parsed, and then the count would not rise
    // below.
    selkor::clearIconCaches();
    // Clearing the caches does not set this counter back, which is why the end of the test expects
    // before + 2 and the checks work with differences.
    const auto before = selkor::iconCacheFills().parsedIcons;

    const auto first = selkor::tintedIcon ("toolbar-record", amber);
    const auto second = selkor::tintedIcon ("toolbar-record", juce::Colours::white);
    EXPECT_EQ (selkor::iconCacheFills().parsedIcons, before + 1);

    // This icon paints in black only, so a copy shows one colour and no shade. The first copy is
    // looked at after the second was made, and must still be amber.
    EXPECT_EQ (selkor::test::paintedColours (*first), std::set<juce::uint32> { amber.getARGB() });
    EXPECT_EQ (selkor::test::paintedColours (*second), std::set<juce::uint32> { 0xffffffffu });

    // The cached drawable keeps its placeholders whatever a copy was tinted with.
    const auto plain = selkor::iconDrawable ("toolbar-record");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (selkor::test::paintedColours (*plain), std::set<juce::uint32> { 0xff000000u });

    // A missing icon is not looked up again either.
    const auto missing = freshMissingIconName();
    selkor::iconDrawable (missing);
    selkor::iconDrawable (missing);
    // Still one more than at the start: a name without an SVG adds nothing to the count, however
    // often it is asked for.
    EXPECT_EQ (selkor::iconCacheFills().parsedIcons, before + 1);

    selkor::clearIconCaches();
    selkor::tintedIcon ("toolbar-record", amber);
    EXPECT_EQ (selkor::iconCacheFills().parsedIcons, before + 2);
}

TEST (Icons, AShrunkIconKeepsItsBoxAndDrawsWiderStrokesScaledAboutTheCentre)
{
    const auto svg = selkor::findIconSvg ("toolbar-next");
    // The widening checked at the end applies to strokes of this width, so the icon must have one
    // for the test to mean anything.
    ASSERT_TRUE (svg.contains ("stroke-width=\"1.5\""));
    const auto shade = amber.withMultipliedAlpha (0.5f);
    const auto unscaled = selkor::makeTintedIconDrawable (svg, amber, shade);
    const auto fullBox = unscaled->getDrawableBounds();
    ASSERT_FALSE (fullBox.isEmpty());

    // A scale of -1 asks for the icon's own optical scale, which is 0.6678572 for toolbar-next.
    const auto icon = selkor::loadSvgIcon ("toolbar-next", amber, {}, -1.0f);
    ASSERT_EQ (icon->getNumChildComponents(), 2);
    // The bounds must stay at full size because drawWithin fits them to the target area: if they
    // shrank with the shapes, the fit would enlarge the icon again and undo the scaling.
    EXPECT_EQ (icon->getDrawableBounds(), fullBox);

    // The first child is a rectangle filled with transparent black. It shows nothing and is there
    // to hold the bounds open round the smaller icon.
    auto* box = dynamic_cast<juce::DrawablePath*> (icon->getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getPath().getBounds(), fullBox);
    EXPECT_TRUE (box->getFill().isColour());
    EXPECT_EQ (box->getFill().colour, juce::Colours::transparentBlack);

    auto* shrunk = dynamic_cast<juce::Drawable*> (icon->getChildComponent (1));
    ASSERT_NE (shrunk, nullptr);
    const auto s = 0.6678572f;
    // Scaling about the centre adds an offset of centre * (1 - s): with a centre at x = 12, mat02
    // would be 12 * 0.3321428, about 3.99.
    const auto expected = juce::AffineTransform::scale (s, s, fullBox.getCentreX(), fullBox.getCentreY());
    const auto actual = shrunk->getTransform();

    for (auto [a, b] : { std::pair { actual.mat00, expected.mat00 }, { actual.mat01, expected.mat01 },
                         { actual.mat02, expected.mat02 }, { actual.mat10, expected.mat10 },
                         { actual.mat11, expected.mat11 }, { actual.mat12, expected.mat12 } })
        EXPECT_NEAR (a, b, 1.0e-5f);

    // Every stroke of width 1.5 is drawn 1.7647 wide; the colours are those of the tint.
    const auto before = strokeWidths (*unscaled);
    // These widths are those set on the shapes, before the transform. 1.7647 is 1.5 / 0.85, so an
    // icon scaled by 0.85 keeps a line of 1.5; at the 0.6678572 used here the line comes out about
    // 1.18 wide instead of 1.00.
    const auto after = strokeWidths (*shrunk);
    // The loop below indexes both lists together, so their lengths must match first.
    ASSERT_EQ (after.size(), before.size());
    ASSERT_FALSE (before.empty());

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ (after[i], before[i] == 1.5f ? 1.7647f : before[i]) << i;

    EXPECT_EQ (selkor::test::paintedColours (*shrunk), selkor::test::paintedColours (*unscaled));
}

TEST (Icons, AScaleOfOneOrMoreLeavesTheIconAsBuilt)
{
    struct Case { const char* name; float scale; };

    // An icon is not enlarged, so 2.5 draws the same as 1. A scale that is given wins over the
    // icon's own: menu-undo at 1 stays full size despite its 0.6. For toolbar-record, -1 falls
    // back to its optical scale, which is 1.
    for (const auto& c : { Case { "toolbar-next", 1.0f }, Case { "toolbar-next", 2.5f }, Case { "menu-undo", 1.0f },
                           Case { "toolbar-record", -1.0f } })
    {
        SCOPED_TRACE (c.name + std::string (" at ") + std::to_string (c.scale));
        const auto built = selkor::makeTintedIconDrawable (selkor::findIconSvg (c.name), amber, amber.withMultipliedAlpha (0.5f));
        const auto icon = selkor::loadSvgIcon (c.name, amber, {}, c.scale);

        EXPECT_EQ (icon->getDrawableBounds(), built->getDrawableBounds());
        EXPECT_EQ (strokeWidths (*icon), strokeWidths (*built));
        EXPECT_TRUE (sameImages (drawnWithin (*icon, 48), drawnWithin (*built, 48)));
    }

    // A missing icon still gives a drawable, if an empty one, so callers can draw the result
    // without a null check.
    const auto missing = selkor::loadSvgIcon (freshMissingIconName(), amber);
    ASSERT_NE (missing, nullptr);
    EXPECT_TRUE (missing->getDrawableBounds().isEmpty());
}

TEST (Icons, AnIconDrawnFromItsOnceParsedTextDrawsWhatAFreshParseDraws)
{
    // What drawing an icon from its text parsed afresh each time gives: the tinted drawable, or,
    // for an icon drawn smaller, its text with wider strokes scaled about the full box's centre.
    const auto freshlyParsed = [] (const juce::String& name, juce::Colour colour) -> std::unique_ptr<juce::Drawable>
    {
        const auto svg = selkor::findIconSvg (name);
        const auto shade = colour.withMultipliedAlpha (0.5f);
        auto full = freshlyTinted (svg, colour, shade);
        const auto s = selkor::iconOpticalScale (name);
        const auto box = full->getDrawableBounds();

        // An icon at full size needs no wrapping, and an empty one has no box to scale within.
        if (s >= 1.0f || box.isEmpty())
            return full;

        // Replacing in the text, before it is parsed, reaches only attributes written exactly like
        // this, with either kind of quote. Strokes of other widths are left as they are and simply
        // get thinner with the scale.
        auto shrunk = freshlyTinted (svg.replace ("stroke-width=\"1.5\"", "stroke-width=\"1.7647\"")
                                        .replace ("stroke-width='1.5'", "stroke-width='1.7647'"),
                                     colour, shade);
        shrunk->setTransform (juce::AffineTransform::scale (s, s, box.getCentreX(), box.getCentreY()));
        auto boxPath = std::make_unique<juce::DrawablePath>();
        juce::Path path;
        path.addRectangle (box);
        boxPath->setPath (path);
        // A new DrawablePath is filled with black, which would hide what lies behind the icon.
        // Transparent black stays unseen, and paintedColours leaves it out.
        boxPath->setFill (juce::Colours::transparentBlack);
        auto group = std::make_unique<juce::DrawableComposite>();
        // The composite deletes its children, so release hands both over to it. The box goes in
        // first and lies beneath the icon.
        group->addAndMakeVisible (boxPath.release());
        group->addAndMakeVisible (shrunk.release());
        return group;
    };

    // With the caches empty, the first pass in amber fills them and the later passes draw from
    // what it left.
    selkor::clearIconCaches();
    auto names = menuAndToolbarIconNames();
    names.add ("panel-drag");
    int shrunkIcons = 0;

    // Each colour in turn, twice: a copy tinted before leaves nothing in the next.
    for (const auto colour : { amber, juce::Colours::white, amber, juce::Colour (0xff2080ff) })
    {
        for (const auto& name : names)
        {
            SCOPED_TRACE (name + " in " + colour.toDisplayString (true));
            const auto icon = selkor::loadSvgIcon (name, colour);
            const auto expected = freshlyParsed (name, colour);
            // Counts on both amber passes, so each shrunk icon adds 2. The total only has to be
            // above 0, to prove that the branch with the scaled icon was compared at all.
            shrunkIcons += colour == amber && selkor::iconOpticalScale (name) < 1.0f ? 1 : 0;

            EXPECT_EQ (icon->getDrawableBounds(), expected->getDrawableBounds());
            EXPECT_EQ (selkor::test::paintedColours (*icon), selkor::test::paintedColours (*expected));

            // Several sizes, since a small shift or a different stroke width can vanish in the
            // rounding at one size and show at another.
            for (const auto side : { 17, 24, 48 })
                EXPECT_TRUE (sameImages (drawnWithin (*icon, side), drawnWithin (*expected, side))) << side << " px";
        }
    }

    EXPECT_GT (shrunkIcons, 0) << "some icons are drawn smaller";
}

TEST (Icons, APictureMadeFromItsOnceParsedTextDrawsWhatAFreshParseDraws)
{
    // The pictures drawn from SVG text rather than by icon name: the logo, the alert logo, the die
    // pictures the Generate button and the lanes show, each tinted twice in two colours.
    const auto resource = [] (const char* name)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        return data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
    };

    struct Case { juce::String name, svg; };
    std::vector<Case> cases { { "logo", resource ("selkor_svg") }, { "alert logo", resource ("ulmora_svg") } };

    // Takes the pictures 0, 5, 10, 15 and 20.
    for (int face = 0; face < 24; face += 5)
        cases.push_back ({ "die picture " + juce::String (face), selkor::diceFace (face) });

    selkor::clearIconCaches();

    for (const auto colour : { amber, juce::Colours::white, amber })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name + " in " + colour.toDisplayString (true));
            // A resource name that is not found gives empty text, which must stop the test here
            // rather than let two empty pictures be compared.
            ASSERT_TRUE (c.svg.isNotEmpty());
            const auto shade = colour.withMultipliedAlpha (0.5f);
            const auto picture = selkor::makeTintedIconDrawable (c.svg, colour, shade);
            const auto expected = freshlyTinted (c.svg, colour, shade);

            // Tested on the expected side too, so that two drawables without any content cannot
            // pass as equal.
            EXPECT_FALSE (expected->getDrawableBounds().isEmpty());
            EXPECT_EQ (picture->getDrawableBounds(), expected->getDrawableBounds());
            EXPECT_EQ (selkor::test::paintedColours (*picture), selkor::test::paintedColours (*expected));

            for (const auto side : { 17, 48 })
                EXPECT_TRUE (sameImages (drawnWithin (*picture, side), drawnWithin (*expected, side))) << side << " px";
        }
    }
}

TEST (IconDrawing, GlowsAreRenderedAtAPixelScaleOfOneToFour)
{
    struct Case { float pixelScale; bool rendersAnotherGlow; };

    // In this order: 0.5 reuses the glow made at 1, 6 the one made at 4; 2 needs its own.
    const Case cases[] { { 1.0f, true }, { 0.5f, false }, { 2.0f, true }, { 4.0f, true }, { 6.0f, false } };

    // The table counts on an empty cache: a glow left at scale 1 by an earlier test would make the
    // first case render nothing new.
    selkor::clearIconCaches();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixelScale);
        // The image grows with the scale, so the same 48 by 48 units always fit: 24 pixels a side
        // at 0.5 and 288 at 6.
        const auto side = juce::roundToInt (48.0f * c.pixelScale);
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.pixelScale));
        // The cases are only meaningful if the context really reports this scale, so that is
        // settled before anything is drawn.
        ASSERT_FLOAT_EQ (g.getInternalContext().getPhysicalPixelScaleFactor(), c.pixelScale);

        const auto before = selkor::iconCacheFills().renderedGlows;
        selkor::drawCachedIcon (g, "toolbar-play", amber, { 12.0f, 12.0f, 24.0f, 24.0f });
        EXPECT_EQ (selkor::iconCacheFills().renderedGlows - before, c.rendersAnotherGlow ? 1 : 0);

        // The glow covers the icon's shape and reaches past it, and stays near it.
        juce::Image iconOnly (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics ig (iconOnly);
            ig.addTransform (juce::AffineTransform::scale (c.pixelScale));
            selkor::loadSvgIcon ("toolbar-play", amber)->drawWithin (ig, { 12.0f, 12.0f, 24.0f, 24.0f },
                                                                     juce::RectanglePlacement::centred, 1.0f);
        }

        EXPECT_GT (image.getPixelAt (side / 2, side / 2).getAlpha(), 0);
        // Both images have the same size and scale, so a higher count means that the glow paints
        // more than the icon's own shape.
        EXPECT_GT (paintedPixels (image, image.getBounds()), paintedPixels (iconOnly, iconOnly.getBounds()));
        // The icon's area starts at y = 12 and the top 4 units must stay empty, so the glow may
        // reach at most 8 units above it. At scale 2 that strip is 8 pixels high.
        EXPECT_EQ (paintedPixels (image, { 0, 0, side, juce::roundToInt (4.0f * c.pixelScale) }), 0);
    }

    // The same request again is served from the cache.
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    juce::Graphics g (image);
    // This context is at scale 1 again, so the glow of the first case must still be there after
    // those for 2 and 4 were added.
    const auto before = selkor::iconCacheFills().renderedGlows;
    selkor::drawCachedIcon (g, "toolbar-play", amber, { 12.0f, 12.0f, 24.0f, 24.0f });
    EXPECT_EQ (selkor::iconCacheFills().renderedGlows, before);

    selkor::clearIconCaches();
    selkor::drawCachedIcon (g, "toolbar-play", amber, { 12.0f, 12.0f, 24.0f, 24.0f });
    EXPECT_EQ (selkor::iconCacheFills().renderedGlows, before + 1);
}

TEST (IconDrawing, AnEmptyAreaOrAMissingIconDrawsNothing)
{
    struct Case { const char* what; juce::String name; juce::Rectangle<float> area; };

    // The negative width would span x from 10 to 30 if it were read backwards, which lies inside
    // the image, so anything drawn for it would be noticed.
    const Case cases[] {
        { "zero width", "toolbar-play", { 10.0f, 10.0f, 0.0f, 20.0f } },
        { "zero height", "toolbar-play", { 10.0f, 10.0f, 20.0f, 0.0f } },
        { "negative width", "toolbar-play", { 30.0f, 10.0f, -20.0f, 20.0f } },
        { "missing icon", freshMissingIconName(), { 10.0f, 10.0f, 20.0f, 20.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        const auto before = selkor::iconCacheFills().renderedGlows;

        selkor::drawCachedIcon (g, c.name, amber, c.area);

        // The count shows that the request ends before a glow is rendered, and not merely that the
        // glow came out blank.
        EXPECT_EQ (selkor::iconCacheFills().renderedGlows, before);
        EXPECT_EQ (paintedPixels (image, image.getBounds()), 0);
    }
}

TEST (IconDrawing, SheetOfToolbarAndMenuIcons)
{
    const auto names = menuAndToolbarIconNames();
    // 75 menu and 17 toolbar icons; adding or removing one changes this total.
    ASSERT_EQ (names.size(), 92);

    // Each icon at 24 px in a 40 px cell, its name under it: glow first, then the icon; on a
    // plain display and on one of pixel scale 2.
    const int columns = 12, cell = 40, label = 12, iconSide = 24;
    // Rounds up so that a part-filled last row gets its space: (92 + 11) / 12 gives 8 rows, with 4
    // cells left empty at the end.
    const int rows = (names.size() + columns - 1) / columns;

    for (const auto pixelScale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (pixelScale);
        // With 8 rows the sheet measures 480 by 416 pixels at scale 1, since each row is a cell of
        // 40 and a label of 12, and 960 by 832 at scale 2.
        juce::Image sheet (juce::Image::ARGB, juce::roundToInt ((float) (columns * cell) * pixelScale),
                           juce::roundToInt ((float) (rows * (cell + label)) * pixelScale), true);
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        g.fillAll (juce::Colour (0xff222222));

        for (int i = 0; i < names.size(); ++i)
        {
            SCOPED_TRACE (names[i]);
            const auto cellX = (float) ((i % columns) * cell);
            const auto cellY = (float) ((i / columns) * (cell + label));
            // Centred across the cell and 6 units below its top. For i = 13 the cell is at column
            // 1, row 1, so it starts at (40, 52) and the box at (48, 58). The box ends 30 units
            // down, clear of the label at 32.
            const juce::Rectangle<float> box (cellX + (float) (cell - iconSide) / 2.0f, cellY + 6.0f,
                                              (float) iconSide, (float) iconSide);

            selkor::drawCachedIcon (g, names[i], amber, box);
            selkor::loadSvgIcon (names[i], amber)->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);

            g.setColour (juce::Colour (0xff9a9a9a));
            g.setFont (7.5f);
            // Cuts at the first hyphen only, so menu-select-all is labelled select-all. Long names
            // are squeezed into a single line, down to 0.6 of their width.
            g.drawFittedText (names[i].fromFirstOccurrenceOf ("-", false, false),
                              juce::Rectangle<float> (cellX, cellY + 32.0f, (float) cell, (float) label).toNearestInt(),
                              juce::Justification::centredTop, 1, 0.6f);

            // The icon shows: full amber on a fair part of its box.
            const auto physical = (box * pixelScale).toNearestInt();
            // Pixels are read in image coordinates, hence the box multiplied by the scale. The
            // limits let opaque amber (ffb000) through but not the background (222222), nor amber
            // at half alpha over it, whose red is only about 0x90, so parts drawn in the shade do
            // not count.
            int amberPixels = 0;

            for (int y = physical.getY(); y < physical.getBottom(); ++y)
                for (int x = physical.getX(); x < physical.getRight(); ++x)
                    if (const auto p = sheet.getPixelAt (x, y); p.getRed() > 0xd0 && p.getGreen() > 0x90 && p.getBlue() < 0x40)
                        ++amberPixels;

            // At scale 1 the box has 576 pixels and the division gives 14, so 15 must be amber; at
            // scale 2 it has 2304 and 58 are needed.
            EXPECT_GT (amberPixels, physical.getWidth() * physical.getHeight() / 40);
        }

        // The scale in the name keeps the two sheets apart. The checks above do not end the test
        // when they fail, so the picture is still written and can be looked at.
        EXPECT_TRUE (writePng (sheet, testArtefact ("IconDrawing", "SheetOfToolbarAndMenuIconsAtScale" + juce::String ((int) pixelScale))));
    }
}
