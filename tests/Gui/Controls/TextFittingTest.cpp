/*
 * Checks the measures that fit text and small marks into controls: chip and button widths, word
 * wrapping, abbreviation, stored full texts, corner radii, contrast shades and recoloured icons.
 * Text widths are measured at run time or only compared with each other, because fonts differ
 * between machines. Abbreviation is checked against the ladder, a list running from the fullest
 * form to the shortest, from which the first fitting form is taken. FittedControls then combines
 * several of the measures in one painted component, whose snapshot is read back and searched for
 * the inline mark.
 */
#include "Gui/Controls/TextFitting.h"
#include "Style/SelkorLookAndFeel.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    const juce::Identifier& fullTextKey = selkor::componentProperties::selkorFullText;

    // The shortest form of the text, which the abbreviating functions fall back to when no form
    // fits.
    juce::String lastFormOf (const juce::String& text)
    {
        const auto ladder = selkor::abbreviationLadder (text, selkor::AbbreviationMode::plain);
        return ladder[ladder.size() - 1];
    }
}

TEST (TextFitting, ChipWidths)
{
    // Margins of round(0.08 x height) on each side; font widths differ between machines, so
    // only relations are checked for texts.
    EXPECT_EQ (selkor::chipWidthFor ({}, 40), 6);
    // A height that is not above 0 gives width 0, with or without text. At height 40 the margin is
    // round(3.2) = 3 on each side, hence the 6 for an empty text.
    EXPECT_EQ (selkor::chipWidthFor ({}, -5), 0);
    EXPECT_EQ (selkor::chipWidthFor ("Swing", 0), 0);

    const auto shortText = selkor::chipWidthFor ("Go", 40);
    const auto longText = selkor::chipWidthFor ("Go further", 40);
    // 6 is the width of the margins alone, so the text itself has to add more than one pixel.
    EXPECT_GT (shortText, 6 + 1);
    EXPECT_GT (longText, shortText);

    // The font stops growing at 14: a taller chip adds only its margins.
    const auto tall = selkor::chipWidthFor ("Go further", 200);
    const auto taller = selkor::chipWidthFor ("Go further", 300);
    // Both heights use the capped font, so the text width cancels out. The margins are 0.08 x 300
    // = 24 and 0.08 x 200 = 16 on each side, a difference of 16 pixels.
    EXPECT_EQ (taller - tall, 2 * 24 - 2 * 16);
}

TEST (TextFitting, WrappingWordsIntoLines)
{
    const selkor::test::TextWidths widths (juce::Font (14.0f));
    const auto& font = widths.getFont();
    const auto space = widths.of (" ");
    const auto first = widths.of ("Swing");
    const auto second = widths.of ("amount");
    // Float sums can differ in the last bit when the order changes, and the first case below
    // leaves no slack at all: another order could make an exact fill look too wide.
    const auto exactFill = space + first + second;   // summed in the order the wrap sums them

    // fits is the expected answer for wrapping the text into at most this many lines of this
    // width. The last two rows are the limits: an empty text fits even a width of 0, while no
    // width is enough when there are 0 lines.
    struct Case { const char* text; float width; int lines; bool fits; };

    for (auto c : { Case { "Swing amount", exactFill, 1, true },                   // one space fills it exactly
                    Case { "Swing amount", exactFill - 0.01f, 1, false },
                    Case { "Swing amount", exactFill - 0.01f, 2, true },
                    Case { "  Swing   amount ", exactFill, 1, true },               // empty pieces take no room
                    Case { "Swing amount", second - 0.01f, 5, false },            // a word is never broken
                    Case { "Swing", first, 1, true },
                    Case { "", 0.0f, 1, true },
                    Case { "Swing", 1000.0f, 0, false } })
    {
        SCOPED_TRACE (juce::String (c.text) + " in " + juce::String (c.width) + " x " + juce::String (c.lines));
        EXPECT_EQ (selkor::fitsInLines (font, c.text, c.width, c.lines), c.fits);
        // The predicate form binds font, width and line count in advance and takes only the text;
        // it has to agree with the direct call in each case.
        EXPECT_EQ (selkor::fitsInLinesTest (font, c.width, c.lines) (c.text), c.fits);
    }
}

TEST (TextFitting, AbbreviatingToLines)
{
    const selkor::test::TextWidths widths (juce::Font (14.0f));
    const auto& font = widths.getFont();

    // Fits as it is, on one line or wrapped onto two.
    EXPECT_EQ (selkor::abbreviateToLines (font, "Velocity spread", 400.0f, 1), "Velocity spread");
    // The width is exactly that of the first word, so this relies on "spread" being no wider than
    // "Velocity" in the font used.
    EXPECT_EQ (selkor::abbreviateToLines (font, "Velocity spread", widths.of ("Velocity"), 2), "Velocity spread");

    // One word wider than the width: nothing fits, the shortest form is shown.
    EXPECT_EQ (selkor::abbreviateToLines (font, "Randomisation", 3.0f, 1), lastFormOf ("Randomisation"));
    EXPECT_EQ (selkor::abbreviateToLines (font, "Velocity spread", 3.0f, 3), lastFormOf ("Velocity spread"));

    // Between the two: the first form that fits, so the one before it does not.
    const juce::String text ("Humanise timing");
    // Three quarters of the full width rules out the unshortened text while leaving room for a
    // shorter form.
    const auto width = widths.of ("Humanise timing") * 0.75f;
    const auto shown = selkor::abbreviateToLines (font, text, width, 1);
    const auto ladder = selkor::abbreviationLadder (text, selkor::AbbreviationMode::plain);
    const auto index = ladder.indexOf (shown);
    // indexOf gives -1 for a text that is not in the ladder and 0 for the full text. Both would be
    // wrong here, and both would make ladder[index - 1] below meaningless.
    ASSERT_GT (index, 0) << shown;
    EXPECT_TRUE (selkor::fitsInLines (font, shown, width, 1));
    EXPECT_FALSE (selkor::fitsInLines (font, ladder[index - 1], width, 1));
}

TEST (TextFitting, AbbreviatingToAFitTest)
{
    const auto never = [] (const juce::String&) { return false; };
    const auto always = [] (const juce::String&) { return true; };
    // Depends on length alone, so the loop below does not depend on the fonts installed.
    const auto upToFive = [] (const juce::String& candidate) { return candidate.length() <= 5; };
    const auto label = juce::String ("Accent pattern");

    // With an empty test there is nothing to refuse the label, so it comes back whole.
    EXPECT_EQ (selkor::abbreviateToFit (label, {}, selkor::AbbreviationMode::plain), label);
    EXPECT_EQ (selkor::abbreviateToFit (label, always, selkor::AbbreviationMode::plain), label);
    EXPECT_EQ (selkor::abbreviateToFit (label, never, selkor::AbbreviationMode::plain), lastFormOf (label));
    // An empty text stays empty even when the test refuses it.
    EXPECT_EQ (selkor::abbreviateToFit ({}, never, selkor::AbbreviationMode::plain), juce::String());

    // The first form the test accepts: every fuller form was refused.
    for (auto mode : { selkor::AbbreviationMode::plain, selkor::AbbreviationMode::dictionary })
    {
        const auto ladder = selkor::abbreviationLadder (label, mode);
        const auto shortened = selkor::abbreviateToFit (label, upToFive, mode);
        const auto index = ladder.indexOf (shortened);
        // Whatever is returned has to be one of the ladder's own forms; -1 would mean it was made
        // up elsewhere.
        ASSERT_GE (index, 0) << shortened;

        // A refused result is allowed only as the fallback, when the end of the ladder was reached
        // without a fit.
        if (! upToFive (shortened))
            EXPECT_EQ (index, ladder.size() - 1) << "only the shortest form may be refused";

        for (int i = 0; i < index; ++i)
            EXPECT_FALSE (upToFive (ladder[i])) << ladder[i];
    }
}

TEST (TextFitting, FullTextOfAShortenedControl)
{
    // stored is the property before the call and expected the one after it, with nullptr for none.
    // The property should exist only when there is a full text and the shown text differs from it.
    struct Case { const char* stored; const char* full; const char* shown; const char* expected; };

    // nullptr: no property.
    for (auto c : { Case { nullptr, "Velocity", "Vel", "Velocity" },
                    Case { "Old", "Velocity", "Vel", "Velocity" },
                    Case { "Velocity", "Velocity", "Velocity", nullptr },   // a stale one goes
                    Case { nullptr, "Velocity", "Velocity", nullptr },
                    Case { "Old", "", "Vel", nullptr },                      // no full text to show
                    Case { nullptr, "Velocity", "", "Velocity" } })
    {
        SCOPED_TRACE (juce::String (c.full) + " / " + c.shown);
        // A new label for each case, so no property is carried over from the one before.
        juce::Label label;

        if (c.stored != nullptr)
            label.getProperties().set (fullTextKey, c.stored);

        selkor::setFullText (label, c.full, c.shown);

        if (c.expected == nullptr)
            EXPECT_FALSE (label.getProperties().contains (fullTextKey));
        else
            EXPECT_EQ (label.getProperties()[fullTextKey].toString(), c.expected);
    }

    // Painting calls it again and again: an unchanged full text leaves the stored value alone.
    juce::Label label;
    selkor::setFullText (label, "Velocity", "Vel");
    // A juce::String shares its character buffer between copies, so the temporary from toString()
    // points at the stored characters. The address therefore changes if the property is given a
    // newly built string, even one with equal text.
    const auto* before = label.getProperties().getVarPointer (fullTextKey)->toString().getCharPointer().getAddress();
    // Joined from two pieces, so the equal text arrives in a buffer of its own; storing it would
    // show up as a new address.
    selkor::setFullText (label, juce::String ("Veloc") + "ity", "Vel");
    EXPECT_EQ (label.getProperties().getVarPointer (fullTextKey)->toString().getCharPointer().getAddress(), before);

    // A value of another type is replaced by the text.
    label.getProperties().set (fullTextKey, 7);
    selkor::setFullText (label, "7", "");
    EXPECT_TRUE (label.getProperties()[fullTextKey].isString());
}

TEST (TextFitting, ButtonWidthForText)
{
    const juce::String text ("Generate");
    const auto textWidthAt = [&] (int height)
    {
        // The button font is 0.6 of the height, at most 16: height 22 gives 13.2 and height 60
        // gives 16. The width is rounded up so that the last fraction of a pixel is not lost.
        return (int) std::ceil (juce::Font (std::min (16.0f, 0.6f * (float) height)).getStringWidthFloat (text));
    };

    juce::TextButton button;
    const auto widthAt = [&] (int height, int connectedEdges)
    {
        // The edges stay set on the button between calls, so each measurement sets them again
        // instead of relying on the previous case.
        button.setConnectedEdges (connectedEdges);
        return selkor::LookAndFeel_V4::buttonWidthForText (button, text, height);
    };

    constexpr auto left = juce::Button::ConnectedOnLeft;
    constexpr auto right = juce::Button::ConnectedOnRight;

    // Indents: min(round(0.6 x font height), (height / 2) / (connected ? 4 : 2) + 2) at each edge.
    struct Case { int height, edges, indents; };

    // The divisions are whole-number ones: at height 22 a free edge gets 11 / 2 + 2 = 5 + 2 = 7
    // and a connected one 11 / 4 + 2 = 2 + 2 = 4. At height 60 the font term of 10 wins at a free
    // edge (30 / 2 + 2 = 17) but loses at a connected one (30 / 4 + 2 = 9).
    for (auto c : { Case { 22, 0, 7 + 7 },             // font 13.2: round(7.92) = 8 > 11 / 2 + 2
                    Case { 22, left, 4 + 7 },          // 11 / 4 + 2
                    Case { 22, left | right, 4 + 4 },
                    Case { 21, right, 7 + 4 },         // 10 / 2 + 2, 10 / 4 + 2
                    Case { 10, 0, 4 + 4 },             // font 6: round(3.6) = 4 < 5 / 2 + 2
                    Case { 10, left, 3 + 4 },          // 5 / 4 + 2
                    Case { 60, 0, 10 + 10 },           // font 16: round(9.6) = 10 < 17
                    Case { 60, left | right, 9 + 9 } })
    {
        SCOPED_TRACE ("height " + juce::String (c.height) + ", edges " + juce::String (c.edges));
        EXPECT_EQ (widthAt (c.height, c.edges), textWidthAt (c.height) + c.indents);
    }

    // Not above 0 measures as 22.
    for (auto edges : { 0, (int) left, left | right })
    {
        EXPECT_EQ (widthAt (0, edges), widthAt (22, edges));
        EXPECT_EQ (widthAt (-4, edges), widthAt (22, edges));
    }

    // The right inset adds its pixels when positive; an empty text is only the indents.
    button.getProperties().set (selkor::componentProperties::textInsetRight, 10);
    EXPECT_EQ (widthAt (22, 0), textWidthAt (22) + 14 + 10);
    button.getProperties().set (selkor::componentProperties::textInsetRight, -10);
    EXPECT_EQ (widthAt (22, 0), textWidthAt (22) + 14);
    // Relies on the call before it, which left the button with no connected edges: 7 + 7 = 14. The
    // negative inset is still set and adds nothing.
    EXPECT_EQ (selkor::LookAndFeel_V4::buttonWidthForText (button, {}, 22), 14);
}

TEST (TextFitting, CornerRadiiAndContrastShades)
{
    // The expected radii follow min(limit, 0.4 x height), not below 0. A limit of 10 at height 20
    // is cut to 8, while 5 at height 12.5 is just reached.
    struct Radius { float limit, height, radius; };

    for (auto c : { Radius { 3.0f, 20.0f, 3.0f }, Radius { 10.0f, 20.0f, 8.0f }, Radius { 5.0f, 12.5f, 5.0f },
                    Radius { 3.0f, -5.0f, 0.0f }, Radius { -1.0f, 10.0f, 0.0f }, Radius { 3.0f, 0.0f, 0.0f } })
        EXPECT_FLOAT_EQ (selkor::cornerRadiusFor (c.limit, c.height), c.radius) << c.limit << ", " << c.height;

    // Perceived brightness above 0.45 darkens by 0.8, otherwise brightens by 1.4; a grey's
    // brightness is its level, so 0x73 (0.451) and 0x72 (0.447) fall on either side.
    struct Shade { juce::uint32 argb; bool darkens; };

    for (auto c : { Shade { 0xffffb000, true }, Shade { 0xff222222, false }, Shade { 0xff737373, true },
                    Shade { 0xff727272, false }, Shade { 0x80ffffff, true }, Shade { 0xff000000, false } })
    {
        const juce::Colour colour (c.argb);
        SCOPED_TRACE (colour.toDisplayString (true));
        const auto expected = c.darkens ? colour.darker (0.8f) : colour.brighter (1.4f);
        // Comparing ARGB values includes the alpha, which matters for the half-transparent white.
        EXPECT_EQ (selkor::contrastShade (colour).getARGB(), expected.getARGB());
    }

    const auto amber = selkor::contrastShade (juce::Colour (0xffffb000));
    EXPECT_LT (amber.getPerceivedBrightness(), juce::Colour (0xffffb000).getPerceivedBrightness());
    EXPECT_NEAR (amber.getHue(), juce::Colour (0xffffb000).getHue(), 0.01f) << "still an amber";
    const auto grey = selkor::contrastShade (juce::Colour (0xff222222));
    EXPECT_GT (grey.getPerceivedBrightness(), juce::Colour (0xff222222).getPerceivedBrightness());
    EXPECT_EQ (grey.getRed(), grey.getBlue()) << "still a grey";
}

TEST (TextFitting, InlineIconBox)
{
    const juce::Font font (juce::Font (14.0f, juce::Font::bold));
    const juce::Rectangle<int> area (23, 10, 200, 18);

    const auto atOne = selkor::inlineIconBox (font, area, 40.0f, 1.0f);
    // A scale that is not above 0 is treated as 1.
    EXPECT_EQ (selkor::inlineIconBox (font, area, 40.0f, 0.0f), atOne);
    EXPECT_EQ (selkor::inlineIconBox (font, area, 40.0f, -2.0f), atOne);

    // Where the glyphs of text centred vertically in the area actually lie.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, "Hx", (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), juce::Justification::centredLeft, 1);
    juce::Path capital, lower;
    glyphs.getGlyph (0).createPath (capital);
    glyphs.getGlyph (1).createPath (lower);
    // The icon is centred on the middle of the "x", not on that of the capital, so that it lines
    // up with running lower-case text.
    const auto lowerMiddle = lower.getBounds().getCentreY();

    for (auto scale : { 1.0f, 1.5f, 2.0f, 3.0f })
    {
        // Rounding to whole physical pixels can move a size or position by half of one, which is
        // 0.5 / scale in logical units: 0.5 at scale 1 but 0.25 at scale 2. The small extra term
        // covers float error.
        SCOPED_TRACE (scale);
        const auto box = selkor::inlineIconBox (font, area, 40.0f, scale);
        // The third argument is the box's right edge: the square grows to the left from x = 40,
        // whatever the scale.
        EXPECT_FLOAT_EQ (box.getRight(), 40.0f);
        EXPECT_FLOAT_EQ (box.getWidth(), box.getHeight());
        EXPECT_NEAR (box.getHeight(), capital.getBounds().getHeight(), 0.5f / scale + 0.001f) << "as tall as a capital";
        EXPECT_NEAR (box.getCentreY(), lowerMiddle, 0.5f / scale + 0.01f) << "centred on the lower-case letters";

        // Side and top on the physical pixel grid.
        EXPECT_NEAR (box.getHeight() * scale, std::round (box.getHeight() * scale), 0.001f);
        EXPECT_NEAR (box.getY() * scale, std::round (box.getY() * scale), 0.001f);
    }

    // A font too small to show a pixel of capital still gets one physical pixel.
    EXPECT_FLOAT_EQ (selkor::inlineIconBox (juce::Font (0.5f), area, 10.0f, 1.0f).getHeight(), 1.0f);
}

TEST (TextFitting, MenuOptionsAimAtAPoint)
{
    const auto options = selkor::menuOptionsAt ({ 340, 215 });
    // The target is a point, given as an area of no size, so the menu is placed by position and
    // not against a component.
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (340, 215, 0, 0));
    EXPECT_EQ (options.getTargetComponent(), nullptr);
    // Compared with default options instead of a fixed number, so the check holds whatever default
    // the framework uses.
    EXPECT_EQ (options.getMaximumNumColumns(), juce::PopupMenu::Options().getMaximumNumColumns());
    EXPECT_EQ (options.getMinimumWidth(), 0);
}

TEST (TextFitting, ShadedSvgIcon)
{
    // Black and mid grey are the two placeholders.
    const juce::String svg ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\">"
                            "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#000000\"/>"
                            "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"#808080\"/></svg>");
    const juce::Colour amber (0xffffb000);
    // Black should come out as the given colour and mid grey as its contrast shade.
    const auto drawable = selkor::svgWithShade (svg, amber);
    ASSERT_NE (drawable, nullptr);

    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        // The inner scope destroys the Graphics before the pixels are read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0.0f, 0.0f, 20.0f, 10.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    // The image has one pixel for each viewBox unit, so x = 5 and x = 15 lie in the middle of the
    // two squares, clear of blended edges.
    EXPECT_EQ (selkor::test::pixelAt (image, 5, 5).getARGB(), amber.getARGB());
    EXPECT_EQ (selkor::test::pixelAt (image, 15, 5).getARGB(), selkor::contrastShade (amber).getARGB());
}

namespace
{
    /** A column of labels shortened to their boxes, buttons sized to their texts and a title
        with an inline mark, the way panels use these measures. */
    struct FittedControls final : juce::Component
    {
        // shown is the form of text that was chosen for this box and line count; paint draws it
        // without measuring again.
        struct Fitted { juce::String text; juce::Rectangle<int> box; int lines; juce::String shown; };

        FittedControls()
        {
            setSize (420, 260);
            const juce::Font font (14.0f);

            // Width and line count of each box. The third and fourth share a width and differ only
            // in lines, and the test below picks them by index, so keep the order.
            const std::vector<std::pair<int, int>> boxes { { 300, 1 }, { 150, 1 }, { 70, 1 }, { 70, 2 }, { 40, 2 } };
            auto y = 40;

            for (auto [width, lines] : boxes)
            {
                const juce::Rectangle<int> box (10, y, width, 18 * lines + 4);
                // The 4 pixels taken off are the 2 on each side that paint removes with reduced
                // (2). The test measures with the same 4, so all three have to change together.
                labels.push_back ({ "Humanise timing spread", box, lines,
                                    selkor::abbreviateToLines (font, "Humanise timing spread", (float) box.getWidth() - 4.0f, lines) });
                y += box.getHeight() + 6;
            }

            auto x = 10;

            for (auto text : { "Generate", "Mutate", "Clear all steps" })
            {
                // The array owns the button; addAndMakeVisible only makes it a child.
                auto& button = *buttons.add (new juce::TextButton (text));
                // Measured for the same height of 24 that setBounds uses, since both the font and
                // the indents depend on it.
                const auto width = selkor::LookAndFeel_V4::buttonWidthForText (button, text, 24);
                button.setBounds (x, 226, width, 24);
                addAndMakeVisible (button);
                x += width + 8;
            }
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff222222));

            const juce::Font title (14.0f, juce::Font::bold);
            const juce::Rectangle<int> titleArea (30, 10, 300, 18);
            g.setColour (juce::Colour (0xffffb000));
            // The mark ends at x = 24, leaving 6 pixels before the title starts at 30.
            g.fillRect (selkor::inlineIconBox (title, titleArea, 24.0f, 1.0f));
            g.setColour (juce::Colours::white);
            g.setFont (title);
            g.drawText ("Fitted labels", titleArea, juce::Justification::centredLeft);

            g.setFont (juce::Font (14.0f));

            for (const auto& label : labels)
            {
                g.setColour (juce::Colour (0xff444444));
                g.drawRect (label.box);
                g.setColour (juce::Colour (0xffffb000));
                // A minimum horizontal scale of 1 keeps the text from being squeezed, so a form
                // that was measured too wide cannot pass unnoticed in the snapshot.
                g.drawFittedText (label.shown, label.box.reduced (2), juce::Justification::centredLeft, label.lines, 1.0f);
                g.setColour (juce::Colour (0xff9a9a9a));
                g.drawText (juce::String (label.box.getWidth()) + " px, " + juce::String (label.lines) + " line(s)",
                            label.box.getRight() + 8, label.box.getY(), 110, 18, juce::Justification::centredLeft);
            }
        }

        std::vector<Fitted> labels;
        juce::OwnedArray<juce::TextButton> buttons;
    };
}

TEST (TextFitting, LabelsAndButtonsFittedToTheirBoxes)
{
    FittedControls controls;
    // Has to be the font the constructor shortened the labels with, or the widths checked here
    // would not be those it used.
    const juce::Font font (14.0f);

    for (const auto& label : controls.labels)
    {
        SCOPED_TRACE (label.shown);
        // A label may overflow its box only when it is already the shortest form.
        EXPECT_TRUE (selkor::fitsInLines (font, label.shown, (float) label.box.getWidth() - 4.0f, label.lines)
                     || label.shown == lastFormOf (label.text));
    }

    EXPECT_EQ (controls.labels.front().shown, "Humanise timing spread");
    EXPECT_NE (controls.labels[2].shown, controls.labels[2].text);
    EXPECT_GE (controls.labels[3].shown.length(), controls.labels[2].shown.length()) << "two lines keep more";

    const auto file = selkor::test::saveSnapshot (controls);
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    // The searched area ends at y = 30, above the first label box at y = 40, so the labels' text
    // in the same amber is not counted.
    EXPECT_GT (selkor::test::countPixelsNear (image, { 10, 8, 16, 22 }, juce::Colour (0xffffb000), 0), 40) << "the inline mark";
}
