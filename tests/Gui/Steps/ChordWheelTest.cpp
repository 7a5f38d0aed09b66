/*
 * Checks a round chord picker through the geometry it reports, the pixels it paints and the
 * callbacks it fires for simulated mouse events. A test builds a wheel on the stack, sizes it
 * directly or through a host component, gives it degrees and then queries or clicks it. Sectors
 * are numbered by position in the degree array and run clockwise from twelve o'clock, so the
 * helpers can turn an index or an angle into a point. Those points follow the wheel's bounds, so
 * the size has to be set before a point is worked out.
 */
#include "Gui/Steps/ChordWheel.h"

#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/RepaintRequests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Degree = Gui::ChordWheel::Degree;

    // The array index is the sector number the tests expect back. The last field is the kind that
    // picks the colour: 0 takes the accent, 1 green and 2 orange, as the sector colour test spells
    // out.
    juce::Array<Degree> majorKeyDegrees()
    {
        return juce::Array<Degree> { Degree { "I", "Cmaj", 0 },  Degree { "ii", "Dmin", 1 },
                                     Degree { "iii", "Emin", 1 }, Degree { "IV", "Fmaj", 0 },
                                     Degree { "V", "Gmaj", 0 },  Degree { "vi", "Amin", 1 },
                                     Degree { "viio", "Bdim", 2 } };
    }

    /** The chord panel's black behind the wheel. */
    struct WheelHost : juce::Component
    {
        WheelHost (Gui::ChordWheel& wheelToHold, int side) : wheel (wheelToHold)
        {
            // The host only borrows the wheel. setSize then triggers resized(), which stretches
            // the wheel over the whole host, so wheel coordinates and host coordinates are the
            // same in a snapshot.
            addAndMakeVisible (wheel);
            setSize (side, side);
        }

        // The wheel is declared before its host in the tests, so it outlives the host and is
        // detached here rather than deleted.
        ~WheelHost() override { removeChildComponent (&wheel); }

        void resized() override { wheel.setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        Gui::ChordWheel& wheel;
    };

    // Counts by subtraction: all pixels minus those that stayed fully transparent, with a
    // tolerance of 0 so that even a faint mark counts. It takes the wheel's own snapshot, because
    // the host's black fill would make every pixel count as painted.
    int paintedPixels (Gui::ChordWheel& wheel)
    {
        const auto image = selkor::test::snapshotOf (wheel);
        return image.getWidth() * image.getHeight()
               - selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    }

    // The angle is in radians, clockwise from twelve o'clock. Screen y grows downwards, hence sine
    // for x and minus cosine for y: angle 0 gives a point straight above the centre, a quarter
    // turn one to the right.
    juce::Point<float> pointAt (const Gui::ChordWheel& wheel, float angle, float radius)
    {
        const auto c = wheel.getLocalBounds().toFloat().getCentre();
        return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
    }

    /** A point of the sector's fill, away from its label and its outline. */
    juce::Point<int> fillPoint (const Gui::ChordWheel& wheel, int index)
    {
        // Needs at least one degree, as the turn is divided by their number. Seven degrees give
        // about 0.898 rad each, so index 0 is sampled at its middle, 0.449 rad, 4 px inside the
        // outer circle.
        const auto s = juce::MathConstants<float>::twoPi / (float) wheel.getDegrees().size();
        return pointAt (wheel, ((float) index + 0.5f) * s, wheel.outerRadius() - 4.0f).toInt();
    }

    // Compares red, green and blue one by one and ignores alpha. The tolerance leaves room for
    // small rounding differences in the painted pixels.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Records what the wheel reports. The callbacks capture this object's address, so it must stay
    // in place and alive for as long as the wheel may be clicked.
    struct Presses
    {
        std::vector<int> degrees;
        int centre = 0;

        void wire (Gui::ChordWheel& wheel)
        {
            wheel.onDegreeClick = [this] (int d, const juce::ModifierKeys&) { degrees.push_back (d); };
            wheel.onCentreClick = [this] { ++centre; };
        }
    };
}

TEST (ChordWheel, DrawsOnlyWithDegreesAndFromThirtyPixels)
{
    // The expected values are separate on purpose: isLarge() depends on the side alone, so the 200
    // px wheel without degrees is large and still draws nothing.
    struct Case { const char* name; int side; bool withDegrees; bool draws; bool large; };

    // The sides sit in pairs around the two limits: 29 and 30 for drawing at all, 109 and 110 for
    // the large layout.
    for (auto c : { Case { "no_degrees", 200, false, false, true }, Case { "side_29", 29, true, false, false },
                    Case { "side_30", 30, true, true, false }, Case { "side_109", 109, true, true, false },
                    Case { "side_110", 110, true, true, true }, Case { "side_240", 240, true, true, true } })
    {
        SCOPED_TRACE (c.name);
        Gui::ChordWheel wheel;
        WheelHost host (wheel, c.side);
        wheel.setInteractive (true);

        if (c.withDegrees)
            wheel.setDegrees (majorKeyDegrees(), "C Major");

        EXPECT_EQ (wheel.drawsAnything(), c.draws);
        EXPECT_EQ (wheel.isLarge(), c.large);
        EXPECT_EQ (paintedPixels (wheel) > 0, c.draws);
        selkor::test::saveSnapshot (host, c.name);

        Presses presses;
        presses.wire (wheel);
        // An angle of 0.3 rad lies in the first of seven sectors, which ends near 0.898, and the
        // radius is halfway across the ring. The 29 px wheel has to report this click too: hit
        // testing depends on having degrees, not on being drawn.
        selkor::test::mouse::click (wheel, pointAt (wheel, 0.3f, (wheel.innerRadius() + wheel.outerRadius()) / 2.0f));
        EXPECT_EQ (presses.degrees.size(), c.withDegrees ? 1u : 0u);
    }
}

// Fixes the edges of the hit areas: where sector 0 starts, which way the numbers run, and what
// belongs to neither the ring nor the centre.
TEST (ChordWheel, HitTestsSectorsClockwiseFromTwelve)
{
    Gui::ChordWheel wheel;
    wheel.setSize (106, 106);   // outer radius 50, inner 22
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    ASSERT_FLOAT_EQ (wheel.outerRadius(), 50.0f);

    const auto c = wheel.getLocalBounds().toFloat().getCentre();
    const auto inner = wheel.innerRadius();
    // Halfway between the radii, (22 + 50) / 2 = 36, so the probes below stay clear of both
    // circles.
    const auto ring = (inner + wheel.outerRadius()) / 2.0f;

    EXPECT_EQ (wheel.degreeAt ({ c.x, c.y - ring }), 0);
    // One pixel left of twelve o'clock is almost a full turn clockwise, so it falls in the last
    // sector and must not come out as a negative index.
    EXPECT_EQ (wheel.degreeAt ({ c.x - 1.0f, c.y - ring }), 6);
    EXPECT_EQ (wheel.degreeAt ({ c.x + ring, c.y }), 1);   // a quarter turn of seven: the second sector
    // Half a turn is 180 degrees, and 180 / 51.43 = 3.5, the middle of sector 3.
    EXPECT_EQ (wheel.degreeAt ({ c.x, c.y + ring }), 3);
    EXPECT_EQ (wheel.degreeAt ({ c.x, c.y - wheel.outerRadius() - 1.0f }), -1);

    // The inner circle itself is neither centre nor sector.
    const juce::Point<float> onInnerCircle { c.x, c.y - inner };
    // The checks after this hold only if the point is exactly on the circle, so that is asserted
    // first.
    ASSERT_FLOAT_EQ (onInnerCircle.getDistanceFrom (c), inner);
    EXPECT_FALSE (wheel.isInCentre (onInnerCircle));
    EXPECT_EQ (wheel.degreeAt (onInnerCircle), -1);
    EXPECT_TRUE (wheel.isInCentre ({ c.x, c.y - inner + 0.5f }));

    Presses presses;
    presses.wire (wheel);
    wheel.setInteractive (true);
    // The press handling has to agree with degreeAt() and isInCentre(): a click on the boundary
    // fires neither callback.
    selkor::test::mouse::click (wheel, onInnerCircle);
    EXPECT_TRUE (presses.degrees.empty());
    EXPECT_EQ (presses.centre, 0);

    selkor::test::mouse::click (wheel, { c.x - 1.0f, c.y - ring });
    selkor::test::mouse::click (wheel, c);
    EXPECT_EQ (presses.degrees, std::vector<int> ({ 6 }));
    EXPECT_EQ (presses.centre, 1);
}

// A wheel is not interactive until told so. This runs the same sector click before and after
// setInteractive (true), with a centre click that counts in the first state.
TEST (ChordWheel, NonInteractiveWheelTakesOnlyCentrePresses)
{
    Gui::ChordWheel wheel;
    wheel.setSize (200, 200);
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    Presses presses;
    presses.wire (wheel);

    juce::ModifierKeys seenModifiers;
    // Replaces the degree handler that wire() installed, to keep the modifiers as well. Presses
    // still go into the same list, and the centre handler stays.
    wheel.onDegreeClick = [&] (int d, const juce::ModifierKeys& mods) { presses.degrees.push_back (d); seenModifiers = mods; };

    // Two and a half sectors from twelve o'clock is the middle of index 2, at about 128.6 degrees.
    const auto onDegreeTwo = pointAt (wheel, 2.5f * juce::MathConstants<float>::twoPi / 7.0f, 70.0f);
    selkor::test::mouse::click (wheel, onDegreeTwo);
    selkor::test::mouse::click (wheel, wheel.getLocalBounds().toFloat().getCentre());
    EXPECT_TRUE (presses.degrees.empty());
    EXPECT_EQ (presses.centre, 1);

    wheel.setInteractive (true);
    const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    selkor::test::mouse::click (wheel, onDegreeTwo, altLeft);
    EXPECT_EQ (presses.degrees, std::vector<int> ({ 2 }));
    EXPECT_TRUE (seenModifiers.isAltDown());

    juce::Point<int> menuAt { -1, -1 };
    wheel.onContextMenu = [&] (juce::Point<int> screen) { menuAt = screen; };
    selkor::test::mouse::rightClick (wheel, onDegreeTwo);
    // The menu position arrives in screen coordinates, so the expected point is converted from the
    // wheel's own. The size check after it shows that a right click is not counted as a degree
    // press.
    EXPECT_EQ (menuAt, wheel.localPointToGlobal (onDegreeTwo.roundToInt()));
    EXPECT_EQ (presses.degrees.size(), 1u);
}

// Covers which lines win in the centre. Sketching replaces the key, the outside-key note and the
// footer; otherwise the key comes first, and the note appears only when no valid degree is
// selected.
TEST (ChordWheel, CentreShowsKeySelectionAndSketch)
{
    struct Case
    {
        const char* name;
        int selected;
        bool outsideKey, sketching;
        const char* hint;
        const char* footer;
        juce::StringArray lines;
    };

    // Index 9 is past the seven degrees and so counts as no selection, which lets the outside-key
    // note through, while index 2 suppresses it. An empty hint while sketching falls back to
    // "click degrees".
    const Case cases[] = {
        { "key_only", 0, false, false, "", "", { "C Major" } },
        { "outside_key", -1, true, false, "", "", { "C Major", "outside the key" } },
        { "outside_key_but_selected", 2, true, false, "", "", { "C Major" } },
        { "index_past_the_degrees", 9, true, false, "", "", { "C Major", "outside the key" } },
        { "footer", -1, false, false, "", "next block", { "C Major", "next block" } },
        { "sketching_without_hint", -1, true, true, "", "next block", { "sketching", "click degrees" } },
        { "sketching_with_hint", -1, false, true, "3 chords", "", { "sketching", "3 chords" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Gui::ChordWheel wheel;
        WheelHost host (wheel, 240);
        wheel.setDegrees (majorKeyDegrees(), "C Major");
        wheel.setInteractive (true);
        wheel.setSelectedDegree (c.selected, c.outsideKey);
        wheel.setSketching (c.sketching, c.hint);
        wheel.setFooter (c.footer);

        // An index outside 0 to 6 reads back as -1, not as the number passed in.
        EXPECT_EQ (wheel.getSelectedDegree(), juce::isPositiveAndBelow (c.selected, 7) ? c.selected : -1);
        EXPECT_EQ (wheel.centreLines(), c.lines);
        selkor::test::saveSnapshot (host, c.name);
    }
}

TEST (ChordWheel, SectorsTakeTheirKindColourAndState)
{
    Gui::ChordWheel wheel;
    WheelHost host (wheel, 240);
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    wheel.setInteractive (true);
    wheel.setSelectedDegree (4, false);
    // One and a half sectors from twelve is the middle of index 1. The hover is asserted next
    // because the colour checks below depend on it.
    selkor::test::mouse::move (wheel, pointAt (wheel, 1.5f * juce::MathConstants<float>::twoPi / 7.0f, 80.0f));
    ASSERT_EQ (wheel.getHoveredDegree(), 1);

    const juce::Colour accent (Gui::ChordWheel::defaultAccent), green (0xff3ad9ac), orange (0xfff3a536);
    EXPECT_EQ (wheel.sectorFill (4), accent);                 // selected
    EXPECT_EQ (wheel.sectorFill (1), green.darker (0.2f));    // hovered
    // Neither selected nor hovered, so the kind colour is darkened by 0.5, against 0.2 under the
    // mouse and not at all when selected.
    EXPECT_EQ (wheel.sectorFill (0), accent.darker (0.5f));
    EXPECT_EQ (wheel.sectorFill (6), orange.darker (0.5f));

    const auto image = selkor::test::snapshotOf (host);
    selkor::test::saveSnapshot (host, "selected_V_hovered_ii");

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        // Compares the painted pixel with sectorFill(), so the colour a sector reports and the
        // colour it shows cannot drift apart.
        const auto p = fillPoint (wheel, i);
        EXPECT_TRUE (near (selkor::test::pixelAt (image, p.x, p.y), wheel.sectorFill (i)))
            << selkor::test::pixelAt (image, p.x, p.y).toDisplayString (true);
    }

    // Not interactive: dimmed to 0.85 of the brightness, and no hover.
    wheel.setInteractive (false);
    // Sector 0 is at rest here, so the dimming applies on top of its already darkened colour.
    const auto full = accent.darker (0.5f);
    EXPECT_EQ (wheel.sectorFill (0), full.withBrightness (full.getBrightness() * 0.85f));
    selkor::test::mouse::move (wheel, pointAt (wheel, 0.3f, 80.0f));
    EXPECT_EQ (wheel.getHoveredDegree(), -1);
    selkor::test::saveSnapshot (host, "not_interactive");

    wheel.setAccentColour (juce::Colour (0xffff0000));
    // Kind 0 has no colour of its own and follows the accent when it changes.
    EXPECT_EQ (wheel.kindColour (0), juce::Colour (0xffff0000));
}

TEST (ChordWheel, LabelsShrinkIntoTheirBoxOrAreLeftOut)
{
    Gui::ChordWheel wheel;
    WheelHost host (wheel, 160);
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    // The starting height is 0.145 of the outer radius, held between 11 and 20 px. A radius of 50,
    // for example, gives 7.25, which is raised to 11.
    const auto labelSize = juce::jlimit (11.0f, 20.0f, 0.145f * wheel.outerRadius());
    const auto boxWidth = wheel.labelBox (0).getWidth();
    const juce::Font labelFont (labelSize);

    // One label about 1.4 times its box (fits once shrunk), one over three times it (would need
    // less than 7 px), made from this machine's font widths.
    auto degrees = majorKeyDegrees();
    juce::String shrinking ("ii"), tooLong ("MM");

    // A label 1.4 times too wide needs about 1 / 1.4 = 0.71 of its height. Even from the smallest
    // start, 11 px, that leaves about 7.9, above the 7 px limit.
    while (labelFont.getStringWidthFloat (shrinking) < 1.4f * boxWidth)
        shrinking << "i";

    // At 3.2 times the box even the largest start, 20 px, would shrink to 6.25, below the 7 px
    // limit, so this label has to go whatever the wheel's size.
    while (labelFont.getStringWidthFloat (tooLong) < 3.2f * boxWidth)
        tooLong << "M";

    degrees.getReference (1).label = shrinking;
    degrees.getReference (2).label = tooLong;
    wheel.setDegrees (degrees, "C Major");
    wheel.setInteractive (true);

    for (int i = 0; i < degrees.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto height = wheel.labelHeight (i);
        const auto box = wheel.labelBox (i);

        // A height of 0 means the label is left out, so the limits apply only to labels that are
        // drawn.
        if (height > 0.0f)
        {
            EXPECT_GE (height, 7.0f);
            EXPECT_LE (height, std::min (labelSize, box.getHeight()));
            EXPECT_LE (juce::Font (height).getStringWidthFloat (degrees[i].label), box.getWidth());
        }
    }

    EXPECT_FLOAT_EQ (wheel.labelHeight (0), std::min (labelSize, wheel.labelBox (0).getHeight()));
    EXPECT_GT (wheel.labelHeight (1), 0.0f);
    EXPECT_LT (wheel.labelHeight (1), wheel.labelHeight (0));
    EXPECT_EQ (wheel.labelHeight (2), 0.0f);
    selkor::test::saveSnapshot (host, "long_labels");

    // The shrunk label is drawn in its box (lighter than the fill); the one left out leaves its
    // box to the sector's fill.
    const auto image = selkor::test::snapshotOf (wheel);
    // Counts pixels clearly brighter than the sector's fill. The box is reduced by 2 px on each
    // side to keep its edges out of the count, and the margin of 0.1 ignores slight shading.
    const auto lightPixelsIn = [&] (int i)
    {
        const auto box = wheel.labelBox (i).toNearestInt().reduced (2);
        const auto fill = wheel.sectorFill (i).getBrightness();
        auto light = 0;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                light += selkor::test::pixelAt (image, x, y).getBrightness() > fill + 0.1f ? 1 : 0;

        return light;
    };
    EXPECT_GT (lightPixelsIn (0), 0);
    EXPECT_GT (lightPixelsIn (1), 0);
    EXPECT_EQ (lightPixelsIn (2), 0);
}

// Each take() covers the calls since the previous one, so a whole run of setters can be checked
// with one expected 0.
TEST (ChordWheel, SettersRepaintOnlyOnChange)
{
    Gui::ChordWheel wheel;
    wheel.setSize (160, 160);
    selkor::test::RepaintRequests repaints (wheel);

    wheel.setDegrees (majorKeyDegrees(), "C Major");
    EXPECT_EQ (repaints.take(), 1);

    // Every call in this group repeats the current state. Index 12 does too: it is past the seven
    // degrees, so the selection stays at none.
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    wheel.setSelectedDegree (-1, false);
    wheel.setSelectedDegree (12, false);
    wheel.setFooter ({});
    wheel.setInteractive (false);
    wheel.setSketching (false, {});
    wheel.setAccentColour (juce::Colour (Gui::ChordWheel::defaultAccent));
    EXPECT_EQ (repaints.take(), 0);

    wheel.setSelectedDegree (3, false);
    EXPECT_EQ (repaints.take(), 1);
    // The degrees are the same and only the key name differs, which is still a visible change.
    wheel.setDegrees (majorKeyDegrees(), "A minor");
    EXPECT_EQ (repaints.take(), 1);
}

TEST (ChordWheel, DroppingTheHoveredDegreeReportsNoHover)
{
    Gui::ChordWheel wheel;
    wheel.setSize (200, 200);
    wheel.setDegrees (majorKeyDegrees(), "C Major");
    wheel.setInteractive (true);

    std::vector<int> hovers;
    wheel.onHoverChange = [&] (int d) { hovers.push_back (d); };

    selkor::test::mouse::move (wheel, pointAt (wheel, 6.5f * juce::MathConstants<float>::twoPi / 7.0f, 70.0f));
    // Both points lie in sector 6, which spans 6 to 7 sector widths, so the second move must not
    // report the hover again.
    selkor::test::mouse::move (wheel, pointAt (wheel, 6.6f * juce::MathConstants<float>::twoPi / 7.0f, 72.0f));
    EXPECT_EQ (hovers, std::vector<int> ({ 6 }));

    auto pentatonic = majorKeyDegrees();
    // Five degrees remain, so index 6 no longer exists. The hover becomes -1 and is reported once,
    // although the last mouse position now lies over one of the wider sectors.
    pentatonic.removeLast (2);
    wheel.setDegrees (pentatonic, "C Major pentatonic");
    EXPECT_EQ (wheel.getHoveredDegree(), -1);
    EXPECT_EQ (hovers, std::vector<int> ({ 6, -1 }));

    // Centre hover shows the pointing hand even on a wheel that takes no degrees.
    wheel.setInteractive (false);
    selkor::test::mouse::move (wheel, wheel.getLocalBounds().toFloat().getCentre());
    EXPECT_TRUE (wheel.isCentreHovered());
    EXPECT_EQ (wheel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Leaving is passed to the wheel directly, since its hover state is cleared by mouseExit().
    wheel.mouseExit (selkor::test::mouse::eventAt (wheel, { 0.0f, 0.0f }));
    EXPECT_FALSE (wheel.isCentreHovered());
}

TEST (ChordWheel, TellsAccessibilityWhatItIs)
{
    Gui::ChordWheel wheel;
    EXPECT_EQ (wheel.getTitle(), "Chord wheel");
    EXPECT_FALSE (wheel.getWantsKeyboardFocus());
    EXPECT_EQ (wheel.getAccentColour(), juce::Colour (0xffa563f0));
}

// centreLines() and centreLineBoxes() must agree: a line without room is missing from both, not
// cut short.
TEST (ChordWheel, TheCentreLinesStayInsideTheInnerCircleOrAreDroppedWhole)
{
    struct Case { int side; juce::StringArray lines; };

    // At 110 px, the wheel of a 1000 x 620 window, the footer has no readable room left.
    for (const auto& c : { Case { 110, { "C Major" } }, Case { 160, { "C Major", "next: step 3" } },
                           Case { 240, { "C Major", "next: step 3" } } })
    {
        SCOPED_TRACE (c.side);
        Gui::ChordWheel wheel;
        WheelHost host (wheel, c.side);
        wheel.setDegrees (majorKeyDegrees(), "C Major");
        wheel.setInteractive (true);
        wheel.setFooter ("next: step 3");

        EXPECT_EQ (wheel.centreLines(), c.lines);
        const auto boxes = wheel.centreLineBoxes();
        ASSERT_EQ ((int) boxes.size(), c.lines.size());

        const auto centre = wheel.getLocalBounds().toFloat().getCentre();

        for (const auto& box : boxes)
        {
            ASSERT_FALSE (box.isEmpty());

            // A circle is convex, so a box whose four corners are inside it is inside as a whole.
            for (const auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
                EXPECT_LE (corner.getDistanceFrom (centre), wheel.innerRadius()) << box.toString();
        }

        selkor::test::saveSnapshot (host, "centre " + juce::String (c.side));
    }
}
