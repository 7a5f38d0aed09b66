/*
 * Checks how the look picks the font height of a slider's value label and how it draws the value,
 * comparing against a formula, a brightness ratio and the base look's own drawing. The drawing
 * tests set up a real slider, fetch its text box with textBoxOf, render it through drawnLabel and
 * read pixels back, partly through brightestRed. The slider has to be fully configured before the
 * label is fetched, since JUCE rebuilds the text box when the look or the text box style changes.
 */
#include "Style/SliderLookAndFeel.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    // Returns the first direct child that is a Label, or null if there is none, so callers assert
    // on the result before using it. The slider keeps ownership.
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    /** The label drawn by the look on black, kept as the case's PNG. */
    template <typename Draw>
    juce::Image drawnLabel (juce::Label& label, const juce::String& caseName, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        {
            // The inner scope ends the graphics context, and with it the drawing, before the image
            // is written and returned.
            juce::Graphics g (image);
            // On opaque black, white text at 40 percent alpha gives a red value of about 102, so
            // brightness can stand for alpha.
            g.fillAll (juce::Colours::black);
            draw (g);
        }
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the image is returned even if writing failed.
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
        return image;
    }

    // Scans the columns from fromX up to but not including toX over the full height. The range is
    // clamped to the image, and an empty range gives 0.
    int brightestRed (const juce::Image& image, int fromX, int toX)
    {
        int brightest = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = std::max (0, fromX); x < std::min (image.getWidth(), toX); ++x)
                brightest = std::max (brightest, (int) image.getPixelAt (x, y).getRed());

        return brightest;
    }

    class SliderLookAndFeel : public ::testing::Test
    {
    protected:
        selkor::SliderLookAndFeel_V4 laf;
    };
}

TEST_F (SliderLookAndFeel, ValueLabelFontsStartFromTheirHeightAndShrinkToFitButNeverBelowSeven)
{
    juce::Label label;

    // A memberHeight of 0 selects 0.7 of the label's height, so a 20 pixel label starts at 14; a
    // positive one is the starting height itself.
    struct Case { const char* name; float memberHeight; int width, height; const char* text; };

    for (const auto& c : { Case { "short text, 0.7 of the label", 0.0f, 100, 20, "5" },
                           Case { "short text, the set height", 10.0f, 100, 20, "5" },
                           Case { "too wide: shrinks", 0.0f, 40, 20, "1234 Hz" },
                           Case { "far too wide: stops at 7", 0.0f, 30, 20, "1234567890123456 Hz" },
                           Case { "no room to measure", 0.0f, 4, 20, "1234567890 Hz" },
                           Case { "no text", 0.0f, 10, 20, "" } })
    {
        SCOPED_TRACE (c.name);
        laf.setLabelFontHeight (c.memberHeight);
        label.setBounds (0, 0, c.width, c.height);
        label.setText (c.text, juce::dontSendNotification);

        const auto start = c.memberHeight > 0.0f ? c.memberHeight : 0.7f * (float) c.height;
        const auto startWidth = label.getFont().withHeight (start).getStringWidthFloat (c.text);
        const auto room = (float) (c.width - 4);
        // Text width grows in proportion to font height, so scaling by room over width makes it
        // fit: text 48 wide at height 14 in a room of 36 gives 10.5. A label 4 wide has no room,
        // and keeps 14 instead of dropping to 7.
        const auto expected = c.width > 4 && startWidth > room ? std::max (7.0f, room * start / startWidth) : start;

        EXPECT_FLOAT_EQ (laf.getLabelFont (label).getHeight(), expected);
        EXPECT_GE (laf.getLabelFont (label).getHeight(), 7.0f);
    }

    laf.setLabelFontHeight (0.0f);
}

TEST_F (SliderLookAndFeel, AValuesSuffixIsDrawnAtFortyPercentOfTheTextsAlpha)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&laf);
    // The step of 1 makes the value print without decimals, which the text check and the glyph
    // count below depend on.
    slider.setRange (0.0, 100.0, 1.0);
    slider.setTextValueSuffix (" dB");
    slider.setValue (50.0, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 120, 40);
    slider.setBounds (0, 0, 300, 40);

    auto* label = textBoxOf (slider);
    ASSERT_NE (label, nullptr);
    ASSERT_EQ (label->getText(), "50 dB");
    label->setColour (juce::Label::textColourId, juce::Colours::white);

    const auto picture = drawnLabel (*label, "50 dB", [this, label] (juce::Graphics& g) { laf.drawLabel (g, *label); });

    // Where the suffix begins, laid out as the look lays it out.
    const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (laf.getLabelFont (*label), label->getText(), area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), label->getJustificationType(), 1, label->getMinimumHorizontalScale());
    // Index 2 is the space that starts the suffix only if each of the five characters of "50 dB"
    // got its own glyph.
    ASSERT_EQ (glyphs.getNumGlyphs(), 5);
    const auto suffixStart = (int) glyphs.getGlyph (2).getLeft();

    const auto number = brightestRed (picture, 1, suffixStart);
    // Skipping a column after the truncated start keeps the soft edge of the last digit out of the
    // suffix, and the outermost columns are left out on both sides.
    const auto suffix = brightestRed (picture, suffixStart + 1, picture.getWidth() - 1);
    EXPECT_GT (number, 200);
    // With the number at 255, the suffix may peak between 82 and 122.
    EXPECT_NEAR ((float) suffix / (float) number, 0.4f, 0.08f);
    slider.setLookAndFeel (nullptr);
}

TEST_F (SliderLookAndFeel, AValueWithoutSuffixIsDrawnAsAnyLabel)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&laf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 120, 40);
    slider.setBounds (0, 0, 300, 40);

    auto* label = textBoxOf (slider);
    ASSERT_NE (label, nullptr);

    const auto ours = drawnLabel (*label, "no suffix", [this, label] (juce::Graphics& g) { laf.drawLabel (g, *label); });
    // The qualified call bypasses the override and runs the base drawing on the same object and
    // label, so only the drawLabel code differs between the pictures.
    const auto plain = drawnLabel (*label, "no suffix as a label", [this, label] (juce::Graphics& g)
                                   { laf.selkor::LookAndFeel_V4::drawLabel (g, *label); });
    EXPECT_EQ (selkor::test::countDifferingPixels (ours, plain), 0);
    // Two blank pictures would also be equal, so this makes the comparison above mean something.
    EXPECT_GT (brightestRed (ours, 0, ours.getWidth()), 200) << "the value is drawn";
    slider.setLookAndFeel (nullptr);
}
