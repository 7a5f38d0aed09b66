/*
 * Tests the header drawn beside a lane: the pose and colours of its die, the pass and playing step
 * behind that pose, the hit boxes for die, mutate icon and name, and the painted result. The
 * calculations are free functions and are checked through tables of cases, each with the value
 * expected. Painting needs a steps panel and loaded icons, which LaneHeaderFixture prepares. Its
 * LaneHeader lives through a whole test, so the name zones left by one paint are still there at
 * the next, and the last test depends on that order.
 */
#include "Gui/Lanes/LaneHeader.h"

#include "Engine/Core/Labels.h"
#include "Gui/Steps/StepsPanel.h"
#include "Service/Bond/BrainBus.h"
#include "Support/GuiSnapshot.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

using namespace Gui;

namespace
{
    // The transport is marked valid in every case; the tables vary whether it plays and where its
    // counter stands.
    BondTransport laneHeaderBond (bool playing, std::uint64_t position)
    {
        BondTransport bond;
        bond.valid = true;
        bond.playing = playing;
        bond.stepCounter = position;
        return bond;
    }
}

TEST (LaneHeaderDie, PoseFollowsPassesRepeatsAndImpact)
{
    struct Case
    {
        const char* what;
        bool records;
        int iterations, repeats, impact;
        std::int64_t pass;
        int step, count;
        int top, orientation;
    };

    // With four repeats the pass splits into orientation, the remainder by 4, and top face, the
    // quotient plus 1: pass 4 gives top 2, orientation 0. The impact mask has one bit per quarter
    // of the grid. Step 9 of 16 lies in quarter 9 * 4 / 16 = 2, so 0b0100 lets pass 3 show its 4,
    // while 0b0001 leaves 1 on top.
    const Case cases[] = {
        { "one iteration: always 1 on top", true, 1, 1, 15, 7, 3, 16, 1, 0 },
        { "four repeats, pass 0", true, 4, 4, 15, 0, 0, 16, 1, 0 },
        { "four repeats, pass 1", true, 4, 4, 15, 1, 0, 16, 1, 1 },
        { "four repeats, pass 2", true, 4, 4, 15, 2, 0, 16, 1, 2 },
        { "four repeats, pass 3", true, 4, 4, 15, 3, 0, 16, 1, 3 },
        { "four repeats, pass 4: the next iteration", true, 4, 4, 15, 4, 0, 16, 2, 0 },
        { "playing step outside the impact quarters", true, 4, 1, 0b0001, 3, 9, 16, 1, 0 },
        { "playing step inside them", true, 4, 1, 0b0100, 3, 9, 16, 4, 0 },
        { "no playing step: the first quarter's bit, clear", true, 4, 1, 0b1110, 2, -1, 16, 1, 0 },
        { "no playing step: the first quarter's bit, set", true, 4, 1, 0b0001, 2, -1, 16, 3, 0 },
        { "no records: (E mod 6) + 1", false, 4, 4, 0, 8, 3, 16, 3, 0 },
    };

    for (const auto& c : cases)
    {
        const auto pose = laneDiePose (c.records, c.iterations, c.repeats, c.impact, c.pass, c.step, c.count);
        EXPECT_EQ (pose.top, c.top) << c.what;
        EXPECT_EQ (pose.orientation, c.orientation) << c.what;
    }
}

TEST (LaneHeaderDie, PassAndPlayingStepComeFromTheClockThatDrives)
{
    struct PassCase { const char* what; bool follows; BondTransport bond; int length, current; std::int64_t pass; };
    // A playing bond at position 70 with a phrase of 16 is in pass 70 / 16 = 4, whatever the
    // current pass says. A stopped bond, a length of 0 or a lane that does not follow falls back
    // to the current pass, and a negative one is raised to 0.
    const PassCase passes[] = {
        { "a bond follower: position / phrase length", true, laneHeaderBond (true, 70), 16, 9, 4 },
        { "a stopped bond: the current pass", true, laneHeaderBond (false, 70), 16, 9, 9 },
        { "no length: the current pass", true, laneHeaderBond (true, 70), 0, 2, 2 },
        { "not following: the current pass", false, laneHeaderBond (true, 70), 16, 5, 5 },
        { "a negative pass reads 0", false, {}, 16, -3, 0 },
    };

    for (const auto& c : passes)
        EXPECT_EQ (laneHeaderPass (c.follows, c.bond, c.length, c.current), c.pass) << c.what;

    struct StepCase { const char* what; bool follows; BondTransport bond; std::int64_t counter; int count, offset, step; };
    // The counter wraps within the grid before the page offset is added: 37 mod 16 = 5, and 5 + 32
    // = 37. An empty grid gives -1, so nothing is divided by 0. A follower takes the bond's
    // position, 21 mod 8 = 5, even with its own counter stopped. Unlike the pass, a stopped bond
    // does not fall back to the local counter: 37 is ignored and the step is -1.
    const StepCase steps[] = {
        { "counter within the grid", false, {}, 37, 16, 0, 5 },
        { "with the page offset", false, {}, 37, 16, 32, 37 },
        { "stopped counter", false, {}, -1, 16, 0, -1 },
        { "empty grid", false, {}, 37, 0, 0, -1 },
        { "bond position", true, laneHeaderBond (true, 21), -1, 8, 0, 5 },
        { "stopped bond", true, laneHeaderBond (false, 21), 37, 8, 0, -1 },
    };

    for (const auto& c : steps)
        EXPECT_EQ (laneHeaderPlayingStep (c.follows, c.bond, c.counter, c.count, c.offset), c.step) << c.what;
}

TEST (LaneHeaderDie, ColoursReplaceEachPlaceholderOnItsOwn)
{
    // The seed has no effect when the flag is false; grey and black come back even for 12345.
    const auto [greyBody, blackPips] = laneDieColours (false, 12345);
    EXPECT_EQ (greyBody, juce::Colour (0xff808080));
    EXPECT_EQ (blackPips, juce::Colour (0xff000000));

    const auto [zero, zeroPips] = laneDieColours (true, 0);
    EXPECT_FLOAT_EQ (zero.getHue(), 0.0f);
    EXPECT_NEAR (zero.getSaturation(), 0.6f, 0.005f);
    EXPECT_NEAR (zero.getBrightness(), 0.7f, 0.005f);
    EXPECT_EQ (zeroPips, zero.contrasting (0.6f));
    // The sign of the seed is dropped, so a negative seed is as usable as its positive twin.
    EXPECT_EQ (laneDieColours (true, -7).first, laneDieColours (true, 7).first);

    // A grey body with black pips: both placeholders at once, neither swallowing the other.
    LaneHeader header;
    // The dice pictures are filled in by loadIcons(), so it must run before the pointer is checked
    // and dereferenced.
    header.loadIcons();
    ASSERT_NE (header.dice[0], nullptr);

    struct Case { const char* what; juce::Colour body, pips; };

    for (const auto& c : { Case { "grey body, black pips", juce::Colour (0xff808080), juce::Colour (0xff000000) },
                           Case { "seed colour", zero, zeroPips } })
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            colourLaneDie (*header.dice[0], c.body, c.pips)->draw (g, 1.0f);   // the picture's own 100 x 100
        }

        // Entry 0 shows 1 on top, its pip at (50, 33); above it the top face is bare body.
        EXPECT_EQ (image.getPixelAt (50, 33), c.pips);
        // The two sampled points tell pips from body, so a swap of the two colours or a
        // replacement that ran twice over the same shape would show.
        EXPECT_EQ (image.getPixelAt (50, 22), c.body);
        selkor::test::writePng (image, selkor::test::artefactFileFor (c.what));
    }
}

TEST (LaneHeaderHits, BoxesAreRoundedAndTheDieWins)
{
    // C = 10 x 6 = 60, t = min(24, 20) = 20: die (2, 0, 20, 20), mutate (22, 0, 10, 20), name (32, 0, 24, 20).
    struct Case { juce::Point<int> point; LaneHeaderHit hit; };
    // Each pair of points sits on either side of an edge: 21 is the die's last column and 22 the
    // mutate icon's first, 55 is the name's last and 56 is outside. The bottom edge is exclusive
    // too, so y = 20 misses.
    const Case cases[] = {
        { { 2, 0 }, laneHeaderDie }, { { 21, 19 }, laneHeaderDie }, { { 22, 5 }, laneHeaderMutate },
        { { 31, 5 }, laneHeaderMutate }, { { 32, 5 }, laneHeaderName }, { { 55, 19 }, laneHeaderName },
        { { 56, 5 }, laneHeaderNone }, { { 10, 20 }, laneHeaderNone }, { { 1, 5 }, laneHeaderNone },
    };

    for (const auto& c : cases)
    {
        // Starts at a value no box can have, so the check below proves that half is written for
        // each point, including those that hit nothing. It is half of t, here 20 / 2 = 10.
        float half = -1.0f;
        juce::Rectangle<float> box;
        EXPECT_EQ (hitTestLaneHeader (3, 0.0f, 0.0f, 20.0f, 10.0f, 6.0f, c.point, half, &box), c.hit)
            << c.point.toString();
        EXPECT_FLOAT_EQ (half, 10.0f);
    }

    // Fractional boxes, each field rounded on its own: the die 2.4 + 7.2 covers pixels 2..8, the
    // mutate box from 9.6 starts at pixel 10, so pixel 9 belongs to neither; boxes come back unrounded.
    float half = 0.0f;
    juce::Rectangle<float> box;
    // Here C = 3 x 6 = 18 and t = 0.4 x 18 = 7.2, well under the height of 30, so half is 3.6.
    EXPECT_EQ (hitTestLaneHeader (0, 0.4f, 0.0f, 30.0f, 3.0f, 6.0f, { 8, 12 }, half, &box), laneHeaderDie);
    EXPECT_FLOAT_EQ (box.getX(), 2.4f);
    EXPECT_FLOAT_EQ (half, 3.6f);
    // The box pointer is optional; null asks for the hit alone.
    EXPECT_EQ (hitTestLaneHeader (0, 0.4f, 0.0f, 30.0f, 3.0f, 6.0f, { 9, 12 }, half, nullptr), laneHeaderNone);
    EXPECT_EQ (hitTestLaneHeader (0, 0.4f, 0.0f, 30.0f, 3.0f, 6.0f, { 10, 12 }, half, &box), laneHeaderMutate);
    EXPECT_FLOAT_EQ (box.getX(), 9.6f);

    // t = 7.6: rounded one by one, neighbouring boxes can share a pixel; the earlier box keeps it.
    struct Shared { float x; juce::Point<int> point; LaneHeaderHit hit; };
    // Sizes are rounded apart from positions: the die's 7.6 becomes 8 pixels and the mutate box's
    // 3.8 becomes 4. That is how the die covers 3..10 although the mutate box also starts at 10.
    const Shared shared[] = {
        { 0.6f, { 10, 3 }, laneHeaderDie },     // die 3..10, mutate from round (10.2) = 10
        { 0.6f, { 11, 3 }, laneHeaderMutate },
        { 1.0f, { 14, 3 }, laneHeaderMutate },  // mutate 11..14, name from round (14.4) = 14
        { 1.0f, { 15, 3 }, laneHeaderName },
    };

    for (const auto& c : shared)
    {
        EXPECT_EQ (hitTestLaneHeader (0, c.x, 0.0f, 7.6f, 10.0f, 6.0f, c.point, half, nullptr), c.hit)
            << c.x << " " << c.point.toString();
        EXPECT_FLOAT_EQ (half, 3.8f);
    }
}

namespace
{
    struct LaneHeaderFixture : selkor::test::StepsPanelFixture
    {
        // The panel is built and the icons are loaded before any test body runs, since paint()
        // dereferences the panel and hands the header straight to the drawing code.
        LaneHeaderFixture()
        {
            build();
            header.loadIcons();
        }

        // Each call paints into a new image but with the same header, so the pixels start afresh
        // while header.nameZones carries over from the call before.
        juce::Image paint (int lane, bool setUp, float stepWidth, float columns, float height = 24.0f)
        {
            juce::Image image (juce::Image::ARGB, 160, 30, true);
            juce::Graphics g (image);
            // An opaque black ground gives translucent drawing a known result: a colour at a
            // quarter opacity ends up at a quarter of its channel values.
            g.fillAll (juce::Colours::black);
            drawLaneHeader (g, engine, *panel, header, lane, setUp, 0.0f, 2.0f, height, stepWidth, columns, 16, 0);
            return image;
        }

        LaneHeader header;
    };
}

TEST_F (LaneHeaderFixture, NamesAreShortenedToTheirBoxAndHoverInFull)
{
    // A wide column draws "Automation 12" whole: no zone.
    auto image = paint (22, true, 20.0f, 7.5f);
    // C = 20 x 7.5 = 150 leaves room for the whole name. A name that can be read in full needs no
    // hover text, so no zone is recorded.
    EXPECT_TRUE (header.nameZones[22].empty());
    // With t = 24 the die ends at x = 26 and the mutate icon at 38, so amber found from x = 40 on
    // belongs to the name.
    EXPECT_GT (selkor::test::countPixelsNear (image, { 40, 2, 120, 24 }, juce::Colour (0xffffb000), 60), 0) << "amber name";
    selkor::test::writePng (image, selkor::test::artefactFileFor ("whole-name"));

    // A narrow one shortens it: one zone holding the full name.
    image = paint (22, true, 10.0f, 6.0f);
    // C is now 10 x 6 = 60. The size is asserted because the next line reads the first zone.
    ASSERT_EQ (header.nameZones[22].size(), (size_t) 1);
    EXPECT_EQ (header.nameZones[22][0].text, "Automation 12");
    selkor::test::writePng (image, selkor::test::artefactFileFor ("shortened-name"));

    // Too narrow for a name: the zone list stays as it was.
    paint (22, true, 3.5f, 6.0f);
    // The one zone left is from the paint before; a header without room for a name does not touch
    // the list.
    EXPECT_EQ (header.nameZones[22].size(), (size_t) 1);

    // Drawn whole again: the zone goes.
    paint (22, true, 20.0f, 7.5f);
    // A whole name clears the zone that was carried over, so an outdated hover text does not
    // linger.
    EXPECT_TRUE (header.nameZones[22].empty());

    // Not set up: grey die, grey name, no amber anywhere.
    image = paint (5, false, 20.0f, 7.5f);
    EXPECT_EQ (selkor::test::countPixelsNear (image, image.getBounds(), juce::Colour (0xffffb000), 40), 0);
    EXPECT_GT (selkor::test::countPixelsNear (image, { 40, 2, 120, 24 }, juce::Colour (0xff808080), 24), 0) << "grey name";

    // t = 24: the mutate icon inside (28, 4, 8, 20), at a quarter of its light grey over black.
    auto brightest = 0;
    // Takes the brightest green value in the area, because the icon covers just part of it and its
    // edges are blended.
    for (int y = 4; y < 24; ++y)
        for (int x = 28; x < 36; ++x)
            brightest = std::max (brightest, (int) image.getPixelAt (x, y).getGreen());

    // The lower bound proves that something was drawn. The upper one is a quarter of 0xd3, 211 / 4
    // = 52, plus 4 for rounding, so an icon drawn at full strength would fail.
    EXPECT_GT (brightest, 0x20);
    EXPECT_LE (brightest, 0xd3 / 4 + 4);
    selkor::test::writePng (image, selkor::test::artefactFileFor ("not-set-up"));
}
