/*
 * Checks what the program's look-and-feel paints and which texts and colours it picks, by
 * comparing pixels, colours and component properties with expected values or with the framework's
 * own look. Many cases paint off screen into an image, keep that image as a PNG and then count or
 * probe its pixels. The shortening tests instead call the static text choosers with a known font
 * and box, and read back the full text left in the component's properties. Shared state is slight:
 * each test gets a fresh look-and-feel from the fixture, and components are detached from it
 * before the test ends. The last tests also use window paints, where kept or row-wise drawing must
 * match a fresh one pixel for pixel.
 */
#include "Style/SelkorLookAndFeel.h"
#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/MainPanel/MacroSlider.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Controls/WindowPaint.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "Support/GuiSnapshot.h"
#include "Support/ItemToolbar.h"
#include "Support/KeptPictureWindow.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/TemporaryFolder.h"
#include "Selkor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using selkor::test::countPixelsNear;
    using selkor::test::pixelAt;

    // The accent colour most expectations start from: red 255, green 176, blue 0. The missing blue
    // is what lets the tests tell amber drawing from grey text.
    const juce::Colour amber { 0xffffb000 };
    const juce::Colour backdrop { 0xff222222 };

    /** A picture of what the look-and-feel paints, on the panel colour, kept as the case's PNG. */
    template <typename Paint>
    juce::Image paintAndKeep (const juce::String& caseName, int width, int height, Paint&& paint,
                              juce::Colour background = backdrop)
    {
        // The image starts out fully transparent, so a case that passes a transparent background
        // can read the painted alpha back from the pixels.
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            // The graphics context ends with this block, before the image is written or read, so
            // that a renderer that holds drawing back has delivered all of it by then.
            juce::Graphics g (image);
            g.fillAll (background);
            paint (g);
        }
        // An EXPECT, as the ASSERT macros return nothing and so cannot stand in a function that
        // returns an image. A failed write marks the test as failed, but the caller still gets the
        // picture and can go on checking it.
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
        return image;
    }

    juce::Image componentPicture (juce::Component& component, const juce::String& caseName)
    {
        // Paints the component with its children straight into the image, so no window is needed.
        // The picture takes the component's present size, which means bounds must be set before
        // the call. Passing true ignores the component's own alpha.
        return paintAndKeep (caseName, component.getWidth(), component.getHeight(),
                             [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
    }

    /** The first column (from the left) holding a pixel that is light and grey, like text; -1 when none. */
    int leftmostGreyInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto c = pixelAt (image, x, y);

                // Light means red above 90, grey means red and blue less than 16 apart. The
                // backdrop (34, 34, 34) is grey but too dark, amber (255, 176, 0) is bright but
                // 255 apart, and light grey text (211, 211, 211) passes. A mid-grey outline would
                // pass as well, so callers must leave outlines out of the area.
                if (c.getRed() > 90 && std::abs (c.getRed() - c.getBlue()) < 16)
                    return x;
            }

        return -1;
    }

    juce::String fullTextOf (const juce::Component& component)
    {
        // A property that is not there reads as an empty string, so this alone cannot tell a
        // missing full text from an empty one. hasFullText asks for the property itself.
        return component.getProperties()[selkor::componentProperties::selkorFullText].toString();
    }

    bool hasFullText (const juce::Component& component)
    {
        return component.getProperties().contains (selkor::componentProperties::selkorFullText);
    }

    constexpr int buttonHeight = 24;

    /** The width of a text button of buttonHeight whose text box is exactly boxWidth wide (no
        connected edges, wider than high). */
    int buttonWidthForBox (selkor::LookAndFeel_V4& laf, juce::TextButton& button, int boxWidth)
    {
        // Works backwards from the text box to the button. With a button 24 high the cap is 2 + 12
        // / 2 = 8. A font 14.4 high, for instance, would give an indent of 9, which is capped to
        // 8, so a box 30 wide needs a button 46 wide. The result holds while the button is wider
        // than high, which the callers assert.
        const auto font = laf.getTextButtonFont (button, buttonHeight);
        const auto indent = juce::roundToInt (0.6f * font.getHeight());
        // The indent is capped by the corner, half the button's smaller side.
        const auto side = std::min (indent, 2 + (buttonHeight / 2) / 2);
        return boxWidth + 2 * side;
    }

    // GoogleTest builds a new fixture for each test, so colours, log lines and sinks set in one
    // test do not reach the next. Components in a test body are destroyed before this member, and
    // the tests also detach them from it with setLookAndFeel (nullptr).
    class SelkorLookAndFeel : public ::testing::Test
    {
    protected:
        selkor::LookAndFeel_V4 laf;
    };
}

//==============================================================================
TEST_F (SelkorLookAndFeel, SetsItsColourTableOverTheFrameworksDarkScheme)
{
    struct Case { const char* name; int id; juce::uint32 argb; };

    // Colours are alpha, red, green, blue. Entries with alpha 00 are meant to be invisible, as
    // with the menu and button backgrounds, and 0x66 or 0x4C make a see-through highlight. The
    // whole value is compared, so even the colour bits under a zero alpha must match.
    for (const auto& c : { Case { "editor background", juce::TextEditor::backgroundColourId, 0xFF000000 },
                           Case { "editor outline", juce::TextEditor::outlineColourId, 0xFF808080 },
                           Case { "editor highlight", juce::TextEditor::highlightColourId, 0x66FFB000 },
                           Case { "menu background", juce::PopupMenu::backgroundColourId, 0x00000000 },
                           Case { "menu text", juce::PopupMenu::textColourId, 0xFFFFFFFF },
                           Case { "menu header", juce::PopupMenu::headerTextColourId, 0xFFFFB000 },
                           Case { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, 0xFFFFB000 },
                           Case { "menu highlighted text", juce::PopupMenu::highlightedTextColourId, 0xFF000000 },
                           Case { "scroll thumb", juce::ScrollBar::thumbColourId, 0xFFB67D00 },
                           Case { "caret", juce::CaretComponent::caretColourId, 0xFFFFB000 },
                           Case { "button", juce::TextButton::buttonColourId, 0x00FFFFFF },
                           Case { "button on", juce::TextButton::buttonOnColourId, 0x00FFFFFF },
                           Case { "button text off", juce::TextButton::textColourOffId, 0xFFFFFFFF },
                           Case { "button text on", juce::TextButton::textColourOnId, 0xFFFFFFFF },
                           Case { "toolbar", juce::Toolbar::backgroundColourId, 0xFF1A1A1A },
                           Case { "toolbar over", juce::Toolbar::buttonMouseOverBackgroundColourId, 0xFF1A1A1A },
                           Case { "toolbar down", juce::Toolbar::buttonMouseDownBackgroundColourId, 0xFF333333 },
                           Case { "toolbar label", juce::Toolbar::labelTextColourId, 0xFF808080 },
                           Case { "combo background", juce::ComboBox::backgroundColourId, 0x00FFFFFF },
                           Case { "combo outline", juce::ComboBox::outlineColourId, 0xFF777777 },
                           Case { "slider track", juce::Slider::trackColourId, 0x00FFFFFF },
                           Case { "slider box outline", juce::Slider::textBoxOutlineColourId, 0xFF777777 },
                           Case { "slider box highlight", juce::Slider::textBoxHighlightColourId, 0x66FFB000 },
                           Case { "slider box background", juce::Slider::textBoxBackgroundColourId, 0xFF000000 },
                           Case { "label text", juce::Label::textColourId, 0xFFFFB000 },
                           Case { "hyperlink", juce::HyperlinkButton::textColourId, 0xFF6C6CFF },
                           Case { "alert background", juce::AlertWindow::backgroundColourId, 0xFF000000 },
                           Case { "alert text", juce::AlertWindow::textColourId, 0xFFD3D3D3 },
                           Case { "alert outline", juce::AlertWindow::outlineColourId, 0xFF808080 },
                           Case { "list background", juce::ListBox::backgroundColourId, 0xFF1A1A1A },
                           Case { "list outline", juce::ListBox::outlineColourId, 0xFF808080 },
                           Case { "browser path box", juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0xFF000000 },
                           Case { "browser path text", juce::FileBrowserComponent::currentPathBoxTextColourId, 0xFFD3D3D3 },
                           Case { "browser path arrow", juce::FileBrowserComponent::currentPathBoxArrowColourId, 0xFFFFB000 },
                           Case { "browser name box", juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0xFF333333 },
                           Case { "browser name text", juce::FileBrowserComponent::filenameBoxTextColourId, 0xFFFFFFFF },
                           Case { "browser row text", juce::DirectoryContentsDisplayComponent::textColourId, 0xFFD3D3D3 },
                           Case { "browser row highlight", juce::DirectoryContentsDisplayComponent::highlightColourId, 0x4CFFB000 },
                           Case { "browser highlighted text", juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 0xFFFFFFFF },
                           Case { "file chooser title", juce::FileChooserDialogBox::titleTextColourId, 0xFFFFFFFF } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb) << std::hex << laf.findColour (c.id).getARGB();
    }

    // Everything else is the framework's dark look.
    juce::LookAndFeel_V4 framework;
    EXPECT_TRUE (laf.getCurrentColourScheme() == juce::LookAndFeel_V4::getDarkColourScheme());

    // The ids come from separate enums in separate classes, so each is cast to int to give the
    // list one element type. None of them stands in the table above: an id that gets a colour of
    // its own has to move from here to there.
    for (const auto id : { (int) juce::ResizableWindow::backgroundColourId, (int) juce::TextEditor::textColourId,
                           (int) juce::TextEditor::focusedOutlineColourId, (int) juce::ComboBox::textColourId,
                           (int) juce::ComboBox::arrowColourId, (int) juce::Slider::thumbColourId,
                           (int) juce::Slider::backgroundColourId, (int) juce::Slider::rotarySliderFillColourId,
                           (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                           (int) juce::ListBox::textColourId, (int) juce::ScrollBar::trackColourId,
                           (int) juce::TooltipWindow::backgroundColourId })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (laf.findColour (id), framework.findColour (id));
    }
}

//==============================================================================
TEST_F (SelkorLookAndFeel, AButtonWithWholeValueShowsAllOfItsTextAndKeepsNoFullText)
{
    juce::TextButton button ("Presets/Factory/Deep");
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 40, 24);
    button.getProperties().set (selkor::componentProperties::wholeValue, true);

    // A box of 20 pixels is far too narrow for this path, so the text can only stay complete
    // because of the wholeValue property and not because it happens to fit.
    const auto font = laf.getTextButtonFont (button, 24);
    const auto choice = selkor::LookAndFeel_V4::chooseButtonText (button, font, 20);
    EXPECT_TRUE (choice.whole);
    EXPECT_EQ (choice.head, "Presets/Factory/Deep");

    const auto picture = componentPicture (button, "WholeValue");
    EXPECT_FALSE (hasFullText (button));
    EXPECT_GT (countPixelsNear (picture, picture.getBounds(), juce::Colours::white, 40), 0) << "the text is drawn";
    button.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, ANarrowButtonShowsThePathsLastPartAndStoresTheFullText)
{
    const juce::String path ("Presets/Factory/Deep");
    juce::TextButton button (path);
    button.setLookAndFeel (&laf);
    const auto font = laf.getTextButtonFont (button, 24);
    const auto deepWidth = (int) std::ceil (font.getStringWidthFloat ("Deep"));
    // All the forms the last part may be shortened to. The test asks for membership instead of one
    // exact string, because which step fits depends on the font's widths on the machine.
    const auto ladder = selkor::abbreviationLadder ("Deep", selkor::AbbreviationMode::keepHalf);

    struct Case { const char* name; int boxWidth; bool deepWhole; };

    // The first box holds the last part with two pixels to spare, the second has half the width it
    // needs. Both are too narrow for the whole path, so the full text must be stored either way.
    for (const auto& c : { Case { "room for Deep", deepWidth + 2, true }, Case { "less room than Deep needs", deepWidth / 2, false } })
    {
        SCOPED_TRACE (c.name);
        button.setBounds (0, 0, buttonWidthForBox (laf, button, c.boxWidth), buttonHeight);
        // Guards the assumption in buttonWidthForBox. If the button were no wider than high, its
        // smaller side would set the corner and the box would no longer be boxWidth wide.
        ASSERT_GT (button.getWidth(), buttonHeight);
        const auto choice = selkor::LookAndFeel_V4::chooseButtonText (button, font, c.boxWidth);

        EXPECT_FALSE (choice.whole);
        EXPECT_TRUE (choice.tail.isEmpty());
        EXPECT_TRUE (ladder.contains (choice.head)) << choice.head;

        if (c.deepWhole)
        {
            EXPECT_EQ (choice.head, "Deep");
        }

        // Painting makes its own choice from the button's real bounds, so the full text checked
        // next must still be right after a paint, not just after the direct call above.
        componentPicture (button, c.name);
        EXPECT_EQ (fullTextOf (button), path);
    }

    // Room for the whole path: the text is shown as it is and no full text is kept.
    button.setBounds (0, 0, buttonWidthForBox (laf, button, (int) std::ceil (font.getStringWidthFloat (path)) + 2), 24);
    // The narrow cases left a full text on this same button. With room for the path it has to be
    // gone again after the paint, or hover help would go on offering a text that is already shown
    // whole.
    EXPECT_EQ (selkor::LookAndFeel_V4::chooseButtonText (button, font, (int) std::ceil (font.getStringWidthFloat (path)) + 2).head, path);
    componentPicture (button, "room for the path");
    EXPECT_FALSE (hasFullText (button));
    button.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, AWholeTailIsNeverShortened)
{
    const juce::String text ("Humanise timing spread 120 ms");
    // The tail begins with the space, so head and tail join without anything between them: 22
    // characters of head and 7 of tail make the 29 of the text.
    const juce::String tail (" 120 ms");
    juce::TextButton button (text);
    button.setLookAndFeel (&laf);
    button.getProperties().set (selkor::componentProperties::wholeTail, tail);
    const auto font = laf.getTextButtonFont (button, 24);
    const auto tailWidth = font.getStringWidthFloat (tail);
    const auto headWidth = font.getStringWidthFloat (text.dropLastCharacters (tail.length()));

    struct Case { const char* name; int boxWidth; bool tailApart; };

    // Three quarters of the head's width beside the tail leaves room for a shortened head. Four
    // pixels beside the tail leave room for practically none, and then the tail is laid out on its
    // own.
    for (const auto& c : { Case { "the head shortened beside the tail", (int) (tailWidth + 0.75f * headWidth), false },
                           Case { "no room for any head", (int) tailWidth + 4, true } })
    {
        SCOPED_TRACE (c.name);
        button.setBounds (0, 0, buttonWidthForBox (laf, button, c.boxWidth), buttonHeight);
        ASSERT_GT (button.getWidth(), buttonHeight);
        const auto choice = selkor::LookAndFeel_V4::chooseButtonText (button, font, c.boxWidth);

        EXPECT_EQ (choice.tail, tail);
        EXPECT_LT (choice.head.length(), text.length() - tail.length());
        // No paint has happened yet in the first case, so this shows that chooseButtonText itself
        // stores the full text on the button.
        EXPECT_EQ (fullTextOf (button), text);
        // A tailWidth above zero says that the tail gets its own part of the box. Zero says that
        // head and tail are drawn as one string.
        EXPECT_EQ (choice.tailWidth > 0, c.tailApart);

        if (c.tailApart)
        {
            // The width is rounded up so that the last character is not cut, and never exceeds the
            // box. A tail 40.3 wide gives a box of 40 + 4 = 44 and a tail width of min (41, 44) =
            // 41.
            EXPECT_EQ (choice.tailWidth, std::min ((int) std::ceil (tailWidth), c.boxWidth));
        }
        else
        {
            // One pixel of slack allows for text widths being fractions while the box is measured
            // in whole pixels.
            EXPECT_LE (font.getStringWidthFloat (choice.head + choice.tail), (float) c.boxWidth + 1.0f);
        }

        componentPicture (button, c.name);
    }

    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (SelkorLookAndFeel, GeneratedPresetNamesShowShorterOnlyInsideAComboBox)
{
    struct Case { const char* text; const char* shown; };

    // The name must begin with the prefix and carry a time. The year and the seconds go, and the
    // dot in the time becomes a colon. A number such as #12 stays, as it tells names of the same
    // minute apart. After seconds a trailing copy is dropped, but after a number it leaves the
    // name untouched, and so does a missing time or words before the prefix.
    for (const auto& c : { Case { "Selkor - 2025-03-07 14.05.33", "03-07 14:05" },
                           Case { "Selkor - 2025-03-07 14.05 #2", "03-07 14:05 #2" },
                           Case { "Selkor - 2025-03-07 14.05 #12", "03-07 14:05 #12" },
                           Case { "Selkor - 2025-03-07 14.05.33 copy", "03-07 14:05" },
                           Case { "Selkor - 2025-03-07 14.05 #2 copy", "Selkor - 2025-03-07 14.05 #2 copy" },
                           Case { "Selkor - 2025-03-07", "Selkor - 2025-03-07" },
                           Case { "My Selkor - 2025-03-07 14.05.33", "My Selkor - 2025-03-07 14.05.33" },
                           Case { "Deep house 1.2", "Deep house 1.2" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (selkor::LookAndFeel_V4::shortGeneratedPresetName (c.text), juce::String (c.shown));
    }

    for (const auto* name : { "Selkor - 2025-03-07 14.05.33", "Selkor - 2025-03-07 14.05 #2" })
    {
        SCOPED_TRACE (name);
        juce::ComboBox box;
        box.setLookAndFeel (&laf);
        box.setBounds (0, 0, 220, 24);
        box.setText (name, juce::dontSendNotification);

        // The combo box has its label made by the look-and-feel, and makes it anew when the
        // look-and-feel changes. The label must therefore be looked up after setLookAndFeel, as an
        // earlier pointer could dangle.
        juce::Label* boxLabel = nullptr;

        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                boxLabel = label;

        ASSERT_NE (boxLabel, nullptr);
        const auto font = laf.getLabelFont (*boxLabel);
        const auto area = boxLabel->getBorderSize().subtractedFrom (boxLabel->getLocalBounds());
        // The chooser sees only the label and has to notice for itself that the label sits in a
        // combo box. The full name then goes to the combo box and not to the label, as the check
        // after the paint shows.
        EXPECT_EQ (selkor::LookAndFeel_V4::chooseLabelText (*boxLabel, font, area),
                   selkor::LookAndFeel_V4::shortGeneratedPresetName (name));
        componentPicture (box, juce::String ("combo box ") + name);
        EXPECT_EQ (fullTextOf (box), juce::String (name)) << "the combo box keeps the name for hover help";

        // The same name with the same font and room, but without a combo box around it: nothing is
        // shortened and no full text is kept.
        juce::Label plain ({}, name);
        plain.setBounds (0, 0, 220, 24);
        EXPECT_EQ (selkor::LookAndFeel_V4::chooseLabelText (plain, font, plain.getLocalBounds()), juce::String (name));
        EXPECT_FALSE (hasFullText (plain));
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (SelkorLookAndFeel, ALabelWithAbbreviateShortensToItsLines)
{
    const juce::String text ("Humanise timing spread");
    juce::Label label ({}, text);
    label.setLookAndFeel (&laf);
    label.getProperties().set (selkor::componentProperties::abbreviate, true);
    const auto font = laf.getLabelFont (label);
    const auto fullWidth = font.getStringWidthFloat (text);

    struct Case { const char* name; int width; int height; };

    // The heights decide the number of lines. With a font 15 high, 19 pixels less the label's
    // default border of one above and one below leave 17, which is one line, and 34 leave 32,
    // which is two. The widths are below half the text's width, so the text fits in neither.
    for (const auto& c : { Case { "one narrow line", (int) (0.5f * fullWidth), (int) font.getHeight() + 4 },
                           Case { "two narrow lines", (int) (0.45f * fullWidth), 2 * (int) font.getHeight() + 4 } })
    {
        SCOPED_TRACE (c.name);
        label.setBounds (0, 0, c.width, c.height);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // Counts only lines that fit completely, but at least one, so a label lower than its font
        // still asks for a line. It has to match the look-and-feel's own count, or the two
        // abbreviations below would differ.
        const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));
        const auto shown = selkor::LookAndFeel_V4::chooseLabelText (label, font, area);

        EXPECT_EQ (shown, selkor::abbreviateToLines (font, text, (float) area.getWidth(), lines));
        EXPECT_NE (shown, text);
        EXPECT_TRUE (selkor::fitsInLines (font, shown, (float) area.getWidth(), lines)) << shown;
        EXPECT_EQ (fullTextOf (label), text);
        componentPicture (label, c.name);
    }

    // Twenty extra pixels cover the default border of five on each side and leave ten to spare.
    // The full text stored by the narrow cases has to disappear from this same label.
    label.setBounds (0, 0, (int) fullWidth + 20, (int) font.getHeight() + 4);
    EXPECT_EQ (selkor::LookAndFeel_V4::chooseLabelText (label, font, label.getBorderSize().subtractedFrom (label.getLocalBounds())), text);
    EXPECT_FALSE (hasFullText (label));
    label.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (SelkorLookAndFeel, TheResizerBarIsDarkAtRestAmberWhenHoveredOrDragged)
{
    struct Case { const char* name; bool over, dragging; juce::Colour expected; };

    // Dragging wins over hovering, and counts even when the mouse has left the bar, which happens
    // easily during a quick drag.
    for (const auto& c : { Case { "at rest", false, false, juce::Colour (0xff333333) },
                           Case { "hovered", true, false, amber.withAlpha (0.7f) },
                           Case { "dragged", true, true, amber },
                           Case { "dragged without hover", false, true, amber } })
    {
        SCOPED_TRACE (c.name);
        // Painted on a transparent background so that the hovered amber keeps its alpha of 0.7 in
        // the image. On the usual backdrop it would be blended and no longer match the expected
        // colour.
        const auto picture = paintAndKeep (c.name, 8, 40, [this, &c] (juce::Graphics& g)
                                           { laf.drawStretchableLayoutResizerBar (g, 8, 40, true, c.over, c.dragging); },
                                           juce::Colours::transparentBlack);
        // All 320 pixels must match, so the bar has neither a border nor a handle. The tolerance
        // of 3 takes up the rounding of half-transparent colours.
        EXPECT_EQ (countPixelsNear (picture, picture.getBounds(), c.expected, 3), 8 * 40);
    }
}

TEST_F (SelkorLookAndFeel, AnAlertWithAnIconShowsTheLogoAndMovesItsTextRight)
{
    // Amber becomes about (230, 158, 0) and orange about (230, 149, 0). They differ by some 10 in
    // green, more than the tolerances of 4 and 3 used below put together, so a pixel of one is not
    // counted as the other.
    const auto logoAmber = amber.withMultipliedBrightness (0.9f);   // amber at opacity 0.9 on black
    const auto logoOrange = juce::Colour (0xffffa500).withMultipliedBrightness (0.9f);

    struct Case { const char* name; juce::MessageBoxIconType icon; int height; int side; };

    for (const auto& c : { Case { "warning, short", juce::MessageBoxIconType::WarningIcon, 120, 58 },
                           Case { "info, tall", juce::MessageBoxIconType::InfoIcon, 240, 64 },
                           Case { "question, low", juce::MessageBoxIconType::QuestionIcon, 70, 24 },
                           Case { "no icon", juce::MessageBoxIconType::NoIcon, 120, 0 } })
    {
        SCOPED_TRACE (c.name);
        juce::Component host;
        host.setBounds (0, 0, 800, 600);
        SelkorEngine::AlertWindow alert ("Preset not saved", "The folder is read-only.", c.icon, &host);
        alert.setLookAndFeel (&laf);
        // The height is set by hand, whatever size the alert chose for itself, because the logo's
        // side depends on it.
        alert.setBounds (0, 0, 400, c.height);

        // drawAlertBox takes a finished text layout, so one is built here with the heading alone.
        // Its light grey is what leftmostGreyInk looks for.
        juce::AttributedString text;
        text.append ("Preset not saved", juce::Font (18.0f, juce::Font::bold), juce::Colours::lightgrey);
        text.setJustification (juce::Justification::topLeft);
        juce::TextLayout layout;
        layout.createLayout (text, 300.0f);

        const auto picture = paintAndKeep (c.name, 400, c.height, [this, &alert, &layout] (juce::Graphics& g)
                                           { laf.drawAlertBox (g, alert, {}, layout); });

        // The logo is centred in a column 80 wide that starts at x = 1, with its top at y = 23. A
        // side of 58 puts the left edge at 1 + 22 / 2 = 12, and a side of 24 at 1 + 56 / 2 = 29.
        // Without an icon the square is empty.
        const juce::Rectangle<int> square (1 + (80 - c.side) / 2, 23, c.side, c.side);
        const auto amberInSquare = countPixelsNear (picture, square, logoAmber, 4);
        const auto amberAnywhere = countPixelsNear (picture, picture.getBounds(), logoAmber, 4);
        // The strip starts at x = 3 and ends at 397, so the alert's grey outline at the sides is
        // not mistaken for text.
        const auto textLeft = leftmostGreyInk (picture, { 3, 30, 394, 20 });

        if (c.side > 0)
        {
            // The logo is a drawing and not a filled square, so one pixel in forty is enough: 3364
            // / 40 = 84 for a side of 58.
            EXPECT_GT (amberInSquare, c.side * c.side / 40) << "the logo fills its square";
            EXPECT_EQ (amberAnywhere, amberInSquare) << "and stays inside it";
            EXPECT_EQ (countPixelsNear (picture, picture.getBounds(), logoOrange, 3), 0) << "orange became amber";
            // The icon's column ends at 81, and the text must begin there or within the next few
            // pixels. The lower bound also fails when no text was found at all, since the result
            // is then -1.
            EXPECT_GE (textLeft, 81);
            EXPECT_LT (textLeft, 90);
        }
        else
        {
            EXPECT_EQ (amberAnywhere, 0);
            EXPECT_GE (textLeft, 3);
            EXPECT_LT (textLeft, 10);
        }

        alert.setLookAndFeel (nullptr);
    }

    // Both calls have to return a reference to the same object, so a caller may keep the reference
    // and the drawing is not built again for each alert.
    EXPECT_EQ (&laf.alertLogo(), &laf.alertLogo()) << "the logo is made once";
}

TEST_F (SelkorLookAndFeel, TheAlertWindowAsAWholeInTheProgramsLook)
{
    juce::Component host;
    host.setBounds (0, 0, 800, 600);
    SelkorEngine::AlertWindow alert ("Preset not saved", "The folder is read-only. Choose another folder.",
                                     juce::MessageBoxIconType::WarningIcon, &host);
    alert.setLookAndFeel (&laf);
    alert.addOkButton();
    // Unlike the test before, the alert keeps the size it chose itself, and painting goes through
    // its own paint method, with its button. The logo is looked for in the left 90 columns, over
    // the full height, as its exact place depends on that size.
    const auto picture = componentPicture (alert, "whole alert window");
    EXPECT_GT (countPixelsNear (picture, { 0, 0, 90, picture.getHeight() }, amber.withMultipliedBrightness (0.9f), 4), 0);
    alert.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, TheFrameworksFileChooserIsInTheProgramsLookAndEscapeInItsNameBoxCancels)
{
    // As the framework's own file chooser is built where no system dialog exists: its background
    // is the alert colour, found while the program's look-and-feel is the default one.
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    // Runs on each way out, including a failed ASSERT, because the fixture's look-and-feel is
    // about to be destroyed and must not stay the default. It is declared before the dialog and
    // the browser, so these are destroyed first, while the look-and-feel is still in place.
    const juce::ScopeGuard frameworkDefaultAfterwards { [] { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); } };
    selkor::test::TemporaryFolder folder { "selkor-look-file-chooser" };
    ASSERT_TRUE (folder.folder.getChildFile ("Groove.slk").replaceWithText ("<Selkor/>"));
    juce::WildcardFileFilter filter ("*.slk", "*", "Selkor files");
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                        folder.folder.getChildFile ("Groove.slk"), &filter, nullptr);
    juce::FileChooserDialogBox dialog ("Save to a file", {}, browser, false,
                                       browser.findColour (juce::AlertWindow::backgroundColourId), nullptr);
    // Gives the dialog its size and lays out the browser inside it. Before this there would be
    // nothing to paint.
    dialog.centreWithDefaultSize (nullptr);

    EXPECT_EQ (dialog.getBackgroundColour().getARGB(), 0xFF000000u);
    juce::TextEditor* nameBox = nullptr;

    // The path box is a combo box, so the text editor found directly under the browser is the name
    // box.
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            nameBox = box;

    ASSERT_NE (nameBox, nullptr);
    // The browser's own colour for the name box must win over the black that the colour table
    // gives to text editors in general.
    EXPECT_EQ (nameBox->findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xFF333333u);
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&browser] { return browser.getDisplayComponent() != nullptr; }));
    const auto picture = componentPicture (dialog, "file chooser");
    EXPECT_GT (countPixelsNear (picture, picture.getBounds(), juce::Colours::black, 8), picture.getWidth() * picture.getHeight() / 4)
        << "a black dialog, not the framework's slate one";

    // Cancel answers 0, so the start value must be something else, or a callback that never came
    // would look like a Cancel.
    int result = -1;
    // The last argument keeps the dialog from being deleted when it is dismissed. It lives on the
    // stack, and it is still asked for its modal state afterwards.
    dialog.enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
    selkor::test::modal::typeKey (*nameBox, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (result, 0) << "Escape in the name box is the dialog's Cancel";
    EXPECT_FALSE (dialog.isCurrentlyModal());
}

TEST_F (SelkorLookAndFeel, TheToolbarOverflowButtonIsAnAmberDiscWithAPlusCutOut)
{
    juce::Toolbar toolbar;
    // The look-and-feel hands over a raw pointer and the caller owns it. The pictures taken from
    // the button below belong to the button, so it has to outlive them.
    std::unique_ptr<juce::Button> button (laf.createToolbarMissingItemsButton (toolbar));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "more");
    EXPECT_EQ (button->getTooltip(), "More\nOpen the toolbar items that did not fit");

    auto* drawableButton = dynamic_cast<juce::DrawableButton*> (button.get());
    ASSERT_NE (drawableButton, nullptr);

    // The disabled picture is only reachable as the child a disabled button shows.
    button->setEnabled (false);
    juce::Drawable* disabledImage = nullptr;

    // A drawable button shows its current picture as a child, so disabling it first makes the
    // disabled picture the visible one. If none is found the pointer stays null and the assertion
    // in its case reports it.
    for (auto* child : button->getChildren())
        if (auto* drawable = dynamic_cast<juce::Drawable*> (child); drawable != nullptr && drawable->isVisible())
            disabledImage = drawable;

    struct Case { const char* name; juce::Drawable* image; juce::uint32 argb; };

    // Hovering moves amber a fifth of the way to white: green goes from 176 to 191 and blue from 0
    // to 51. The disabled disc is mid grey with an alpha of 0x59, about 35 percent.
    for (const auto& c : { Case { "normal", drawableButton->getNormalImage(), 0xFFFFB000 },
                           Case { "over", drawableButton->getOverImage(), 0xFFFFBF33 },
                           Case { "down", drawableButton->getDownImage(), 0xFFC48700 },
                           Case { "disabled", disabledImage, 0x59808080 } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.image, nullptr);
        // Stretching to 100 by 100 makes the probe points below independent of the drawing's own
        // size, and the transparent background lets a hole show up as alpha 0 and the disabled
        // disc keep its own alpha.
        const auto picture = paintAndKeep (juce::String ("overflow ") + c.name, 100, 100, [&c] (juce::Graphics& g)
                                           { c.image->drawWithin (g, { 0.0f, 0.0f, 100.0f, 100.0f }, juce::RectanglePlacement::stretchToFit, 1.0f); },
                                           juce::Colours::transparentBlack);
        // The point (30, 30) lies diagonally off the centre, between the bars of the plus sign, so
        // it hits the disc itself. The other three points lie on the vertical and horizontal
        // middle lines, where the bars are.
        EXPECT_EQ (countPixelsNear (picture, { 30, 30, 1, 1 }, juce::Colour (c.argb), 2), 1) << "the disc";
        EXPECT_EQ (pixelAt (picture, 50, 50).getAlpha(), 0) << "the plus sign's middle is cut out";
        EXPECT_EQ (pixelAt (picture, 50, 30).getAlpha(), 0) << "and its upper bar";
        EXPECT_EQ (pixelAt (picture, 25, 50).getAlpha(), 0) << "and its left bar";
    }
}

TEST_F (SelkorLookAndFeel, AToolbarItemLabelWrapsIntoTheLinesItHasAndElseShortens)
{
    const juce::String text ("Automation lanes");
    juce::ToolbarButton item (1, text, std::make_unique<juce::DrawableRectangle>(), nullptr);
    item.setLookAndFeel (&laf);
    item.setBounds (0, 0, 120, 50);

    // An item 50 high keeps 14 pixels for its label below the icon: a font of 0.85 x 14.
    const juce::Font font (0.85f * 14.0f);
    // Wide enough for the longer of the two words with four pixels to spare. The assertion below
    // makes sure that both words do not fit side by side, otherwise wrapping would not be tested.
    const auto width = (int) std::ceil (std::max (font.getStringWidthFloat ("Automation"), font.getStringWidthFloat ("lanes"))) + 4;
    ASSERT_GT (font.getStringWidthFloat (text), (float) width);

    struct Case { const char* name; int height; bool shortened; };

    // The font is 0.85 x 14 = 11.9 high. Two lines need 23.8, so they fit into 30 but not into 18,
    // where a single line is left and the text must be shortened.
    for (const auto& c : { Case { "two lines: all of it", 30, false }, Case { "one line: shortened", 18, true } })
    {
        SCOPED_TRACE (c.name);
        paintAndKeep (c.name, width, c.height, [this, &item, &text, width, &c] (juce::Graphics& g)
                      { laf.paintToolbarButtonLabel (g, 0, 0, width, c.height, text, item); });
        EXPECT_EQ (hasFullText (item), c.shortened);

        if (c.shortened)
        {
            EXPECT_EQ (fullTextOf (item), text);
        }
    }

    item.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, ButtonCornersAreSquareWhereTheButtonJoinsANeighbour)
{
    juce::TextButton button;
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 60, 24);

    // The outermost pixel of a corner is covered by the outline only where the corner is square.
    const auto squareCorners = [this, &button] (int flags)
    {
        // Each call draws into a new transparent image, so no corner pixel is left over from the
        // flags tried before.
        button.setConnectedEdges (flags);
        juce::Image image (juce::Image::ARGB, 60, 24, true);
        {
            juce::Graphics g (image);
            laf.drawButtonBackground (g, button, juce::Colours::red, false, false);
        }
        juce::String corners;

        // Checks the four outermost pixels of a 60 by 24 button. A rounded corner leaves its pixel
        // transparent or only partly covered, so an alpha above 200 means that the outline runs
        // right into the corner.
        for (const auto& corner : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 23 }, { 59, 23 } })
            corners << (image.getPixelAt (corner.x, corner.y).getAlpha() > 200 ? "#" : ".");

        return corners;
    };

    struct Case { const char* name; int flags; const char* corners; };   // top-left, top-right, bottom-left, bottom-right

    // A joined side squares both corners at its ends, and joined sides add up. Left and bottom
    // together give #.##, with only the top right corner still round.
    for (const auto& c : { Case { "alone", 0, "...." },
                           Case { "left", juce::Button::ConnectedOnLeft, "#.#." },
                           Case { "right", juce::Button::ConnectedOnRight, ".#.#" },
                           Case { "top", juce::Button::ConnectedOnTop, "##.." },
                           Case { "bottom", juce::Button::ConnectedOnBottom, "..##" },
                           Case { "left and bottom", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom, "#.##" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (squareCorners (c.flags), juce::String (c.corners));
    }

    button.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, ComboBoxesAreOutlinedBoxesWithoutAnArrow)
{
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setBounds (0, 0, 120, 24);
    // The look-and-feel's own combo background is transparent. An opaque black one gives the arrow
    // check a single exact colour to count.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);

    const auto picture = componentPicture (box, "empty combo box");
    // The area covers x 100 to 115 and y 4 to 19, inside the outline. All 256 pixels must be
    // exactly black, so even a faint arrow would fail.
    EXPECT_EQ (countPixelsNear (picture, { 100, 4, 16, 16 }, juce::Colours::black, 0), 16 * 16) << "no arrow at the right";
    EXPECT_EQ (pixelAt (picture, 60, 0), juce::Colour (0xff777777)) << "the outline";
    // The font is 0.85 of the box's height but at most 16. A height of 24 would give 20.4 and is
    // capped, while 12 gives 10.2.
    EXPECT_EQ (laf.getComboBoxFont (box).getHeight(), 16.0f);
    box.setSize (120, 12);
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), 0.85f * 12.0f);
    box.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, LabelsAreOutlinedExceptOnBarSliders)
{
    juce::Component panel;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);

    // The cast gives both entries the type juce::Component*, which the braced list needs to have
    // one element type. The same label code runs twice, and its parent is the sole difference.
    for (auto* parent : { &panel, static_cast<juce::Component*> (&bar) })
    {
        const auto onBar = parent == &bar;
        SCOPED_TRACE (onBar ? "on a bar slider" : "on a panel");
        juce::Label label ({}, "42");
        label.setColour (juce::Label::outlineColourId, juce::Colours::red);
        parent->addAndMakeVisible (label);
        label.setBounds (0, 0, 60, 20);

        juce::Image picture (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (picture);
            laf.drawLabel (g, label);
        }
        // The middle of the top edge is red where the outline is drawn. Comparing the result with
        // ! onBar checks both directions, so a missing outline on the panel fails just as an extra
        // one on the bar does.
        EXPECT_EQ (pixelAt (picture, 30, 0) == juce::Colours::red, ! onBar);
        parent->removeChildComponent (&label);
    }
}

//==============================================================================
TEST_F (SelkorLookAndFeel, BarSlidersAreFlatBarsWithTransparentTextBoxOutlines)
{
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    juce::Slider rotary (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    // As with the toolbar button, the returned box belongs to the caller, so a unique_ptr takes it
    // over.
    std::unique_ptr<juce::Label> barBox (laf.createSliderTextBox (bar));
    std::unique_ptr<juce::Label> rotaryBox (laf.createSliderTextBox (rotary));

    EXPECT_EQ (barBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_NE (rotaryBox->findColour (juce::Label::outlineColourId).getAlpha(), 0) << "only bars lose the outline";

    // The colour table makes the track transparent. Without a colour of its own the bar's filled
    // part could not be seen.
    bar.setColour (juce::Slider::trackColourId, juce::Colours::red);
    // The 60 is a position in pixels and not a slider value. As the bar starts at 0 and is 100
    // wide, it is filled up to x = 60, which puts the probe at 30 inside and the one at 80
    // outside.
    const auto picture = paintAndKeep ("bar at 60 of 100", 100, 20, [this, &bar] (juce::Graphics& g)
                                       { laf.drawLinearSlider (g, 0, 0, 100, 20, 60.0f, 0.0f, 0.0f, juce::Slider::LinearBar, bar); });
    EXPECT_EQ (pixelAt (picture, 30, 10), juce::Colours::red) << "filled up to the position";
    EXPECT_EQ (pixelAt (picture, 80, 10), backdrop) << "and not beyond";
    EXPECT_GT (countPixelsNear (picture, { 80, 0, 10, 2 }, juce::Colour (0xff777777), 40), 0) << "inside its outline";
}

TEST_F (SelkorLookAndFeel, ASliderTextBoxIsTheFrameworksBoxColourForColour)
{
    // The box is built without the framework's colour calls; it must hold what they would set,
    // in the same order, over slider styles, colours set on the slider and colour schemes.
    struct Case { juce::Slider::SliderStyle style; bool slidersOwnColours; bool greyScheme; };
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, false, false }, { juce::Slider::LinearHorizontal, true, false },
        { juce::Slider::LinearBar, false, false },        { juce::Slider::LinearBar, true, false },
        { juce::Slider::LinearBarVertical, true, false }, { juce::Slider::RotaryVerticalDrag, true, false },
        { juce::Slider::LinearBar, false, true },         { juce::Slider::LinearBarVertical, true, true },
        { juce::Slider::IncDecButtons, false, true },
    };
    const int labelColourIds[] = { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId,
                                   juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId,
                                   juce::TextEditor::outlineColourId, juce::TextEditor::highlightColourId };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.style) + (c.slidersOwnColours ? " own colours" : "") + (c.greyScheme ? " grey" : ""));
        // A look-and-feel per case, because setting a colour scheme changes it for good and would
        // carry over to the cases after it.
        selkor::LookAndFeel_V4 lookAndFeel;

        // A new scheme makes the framework fill in its colours again over those set before, so
        // these cases take the box's colours from a different table than the others.
        if (c.greyScheme)
            lookAndFeel.setColourScheme (juce::LookAndFeel_V4::getGreyColourScheme());

        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);

        if (c.slidersOwnColours)
        {
            // Four different colours, two of them half transparent, so that two swapped ids or a
            // lost alpha would show.
            slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff102030));
            slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x80405060));
            slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff708090));
            slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x40a0b0c0));
        }

        std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
        // The qualified call goes past the override and runs the framework's version on the same
        // object, so both boxes are built from the same slider and the same colours.
        std::unique_ptr<juce::Label> frameworks (lookAndFeel.juce::LookAndFeel_V4::createSliderTextBox (slider));

        // The one intended difference: on bar sliders the program's box has no visible outline. It
        // is applied to the framework's box by hand so that everything else can be compared
        // without exceptions.
        if (c.style == juce::Slider::LinearBar || c.style == juce::Slider::LinearBarVertical)
            frameworks->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);

        for (const auto id : labelColourIds)
        {
            // findColour falls back to the look-and-feel when the label has no colour of its own,
            // so equal colours alone would not show that the box holds them. This asks the box
            // itself.
            EXPECT_TRUE (box->isColourSpecified (id)) << juce::String::toHexString (id);
            EXPECT_EQ (box->findColour (id), frameworks->findColour (id)) << juce::String::toHexString (id);
        }

        ASSERT_EQ (box->getProperties().size(), frameworks->getProperties().size());

        // The framework keeps a component's colours among its properties, so comparing names and
        // values by index checks the order in which they were set too. The sizes are asserted
        // equal first, as the loop uses one index for both.
        for (int i = 0; i < box->getProperties().size(); ++i)
        {
            EXPECT_EQ (box->getProperties().getName (i), frameworks->getProperties().getName (i));
            EXPECT_EQ (box->getProperties().getValueAt (i), frameworks->getProperties().getValueAt (i));
        }

        EXPECT_EQ (box->getJustificationType(), frameworks->getJustificationType());

        // The keyboard type reaches the editor the box opens.
        box->showEditor();
        frameworks->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        ASSERT_NE (frameworks->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (box->getCurrentTextEditor()->getKeyboardType(), frameworks->getCurrentTextEditor()->getKeyboardType());
        box->hideEditor (true);
        frameworks->hideEditor (true);
        EXPECT_TRUE (box->getText().isEmpty());
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (SelkorLookAndFeel, ASliderTextBoxLeavesTheWheelAloneAndAccessibilityIgnoresIt)
{
    // As the framework's box: a wheel over the box does not turn the slider (a plain label
    // would hand it on), and only the slider is announced.
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&laf);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (50.0);
    slider.setBounds (0, 0, 200, 20);
    std::unique_ptr<juce::Label> box (laf.createSliderTextBox (slider));

    // Accessibility asks only components in a window.
    {
        // The window lives in its own block and is gone before the wheel is tested. The box is
        // taken out first, since the unique_ptr and not the window owns it.
        juce::Component window;
        window.setSize (100, 20);
        window.addAndMakeVisible (*box);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        auto* handler = box->getAccessibilityHandler();

        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::ignored);
        window.removeChildComponent (box.get());
        window.removeFromDesktop();
    }

    // The wheel test needs the box the slider made for itself. The one created above has no slider
    // as its parent, so a wheel it passed on would not reach the slider and the check would prove
    // nothing.
    juce::Label* sliderBox = nullptr;

    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            sliderBox = label;

    ASSERT_NE (sliderBox, nullptr);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    const auto now = juce::Time::getCurrentTime();
    // The event is built by hand, with the box as the component it happens to, and given straight
    // to the box. If the box passed it on to its parent, the half turn in the wheel details would
    // move the slider from its 50.
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation, 0.0f, 0.0f, sliderBox, sliderBox, now,
                                         { 5.0f, 5.0f }, now, 1, false);
    sliderBox->mouseWheelMove (event, wheel);
    EXPECT_EQ (slider.getValue(), 50.0) << "the box itself does nothing with the wheel";
    slider.setLookAndFeel (nullptr);
}

TEST_F (SelkorLookAndFeel, AMacroKnobDrawsItsValueArcFromTheMiddleOrFromTheStart)
{
    constexpr int side = 100;
    // Angles run clockwise from the top, and the sweep is 1.5 pi. Position 0.5 lands on 2 pi,
    // straight up, 0.9 on 2.6 pi at the lower right, and 0.1 on 1.4 pi at the lower left.
    constexpr auto start = juce::MathConstants<float>::pi * 1.25f;
    constexpr auto end = juce::MathConstants<float>::pi * 2.75f;
    MacroSlider knob;
    knob.colour = juce::Colours::red;

    // Pixels of the ring (not the cap) clearly in the knob's colour; the track is grey.
    const auto arcPixels = [] (const juce::Image& picture, bool leftHalf)
    {
        const auto centre = side / 2;
        // For a side of 100 the radius is 42.5, and distances between 25.5 and 42.5 count as the
        // ring. Red must exceed green by more than 60, which no grey does. The columns next to the
        // middle are left out, so an arc that ends at the top is not counted on the wrong side.
        const auto r = 0.85f * (float) centre;
        int count = 0;

        for (int y = 0; y < side; ++y)
            for (int x = leftHalf ? 0 : centre + 2; x < (leftHalf ? centre - 2 : side); ++x)
            {
                const auto distance = std::hypot ((float) (x - centre), (float) (y - centre));
                const auto c = pixelAt (picture, x, y);

                if (distance > 0.6f * r && distance < r && c.getRed() - c.getGreen() > 60)
                    ++count;
            }

        return count;
    };

    struct Case { const char* name; bool fromStart; float position; bool arcOnLeft, arcOnRight; };

    // At 0.5 an arc from the middle has no length, while one from the start covers the whole left
    // half. Values above the middle fill to the right and values below it to the left.
    for (const auto& c : { Case { "middle, from the middle", false, 0.5f, false, false },
                           Case { "middle, from the start", true, 0.5f, true, false },
                           Case { "top, from the middle", false, 0.9f, false, true },
                           Case { "bottom, from the middle", false, 0.1f, true, false } })
    {
        SCOPED_TRACE (c.name);
        knob.arcFromStart = c.fromStart;
        const auto picture = paintAndKeep (c.name, side, side, [this, &knob, &c, start, end] (juce::Graphics& g)
                                           { laf.drawRotarySlider (g, 0, 0, side, side, c.position, start, end, knob); });

        // The threshold of 20 pixels keeps stray coloured pixels, such as those from soft edges,
        // from counting as an arc.
        EXPECT_EQ (arcPixels (picture, true) > 20, c.arcOnLeft);
        EXPECT_EQ (arcPixels (picture, false) > 20, c.arcOnRight);
        EXPECT_GT (countPixelsNear (picture, { 0, 0, side, side }, juce::Colour (0xff555555), 12), 0) << "the track's bright end";
    }
}

TEST_F (SelkorLookAndFeel, ARotarySliderThatIsNoMacroKnobIsTheFrameworks)
{
    juce::Slider plain (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::LookAndFeel_V4 framework;
    // Calls through the base reference, so the same code draws with the program's look and with
    // the framework's, using the same slider, position and angles.
    const auto drawWith = [&plain] (juce::LookAndFeel& look, const juce::String& name)
    {
        return paintAndKeep (name, 80, 80, [&look, &plain] (juce::Graphics& g)
                             { look.drawRotarySlider (g, 0, 0, 80, 80, 0.3f, 3.8f, 8.8f, plain); });
    };

    const auto ours = drawWith (laf, "ours");
    EXPECT_EQ (selkor::test::countDifferingPixels (ours, drawWith (framework, "framework")), 0);
    // Two empty pictures would be equal as well. At least 101 of the 6400 pixels must therefore
    // differ from the backdrop.
    EXPECT_LT (countPixelsNear (ours, ours.getBounds(), backdrop, 0), 80 * 80 - 100) << "the knob is drawn";
}

//==============================================================================
TEST_F (SelkorLookAndFeel, ReportedLinesWaitForTheSinkAndReachItInOrder)
{
    juce::StringArray heard;
    // The addresses of these two serve as the identity of an owner, and their values are never
    // read.
    int owner = 0, stranger = 0;
    const auto sink = [&heard] (const juce::String& line) { heard.add (line); };

    laf.reportToLog ("first");
    laf.reportToLog ("second");
    EXPECT_TRUE (heard.isEmpty());

    // Setting a sink delivers the waiting lines at once, oldest first, before the call returns.
    // Later lines go straight through.
    laf.setLogSink (&owner, sink);
    EXPECT_EQ (heard, juce::StringArray ({ "first", "second" }));

    laf.reportToLog ("third");
    EXPECT_EQ (heard.size(), 3);
    EXPECT_EQ (heard[2], "third");

    // Clearing works only for the owner that set the sink. One that goes away late thus cannot cut
    // off the sink that another has set since.
    laf.clearLogSink (&stranger);
    laf.reportToLog ("fourth");
    EXPECT_EQ (heard.size(), 4) << "another owner's clear changes nothing";

    // From here on there is no sink, so the fifth line is held back for whoever comes next and the
    // old list stays at four.
    laf.clearLogSink (&owner);
    laf.reportToLog ("fifth");
    EXPECT_EQ (heard.size(), 4);

    juce::StringArray later;
    laf.setLogSink (&stranger, [&later] (const juce::String& line) { later.add (line); });
    EXPECT_EQ (later, juce::StringArray ({ "fifth" })) << "lines already delivered are not sent again";
}

TEST_F (SelkorLookAndFeel, AToolbarsShadingDrawnARowAtATimeIsTheFrameworksShadingAtItsPlace)
{
    // An empty clip means that the whole bar is painted. The place matters because the shading has
    // to come out the same wherever the bar sits in the window.
    struct Case { int width, height; juce::Point<int> place; juce::uint32 colour; juce::Rectangle<int> clip; };

    // Bars at their places in a window painted whole, including places where the framework's
    // fixed-point rounding turns, and a paint clipped to part of the bar.
    const Case cases[] {
        { 300, 40, { 0, 0 }, 0xff1a1a1a, {} },
        { 300, 40, { 0, 779 }, 0xff1a1a1a, {} },
        { 120, 52, { 13, 1021 }, 0xff303850, {} },
        { 64, 2, { 5, 7 }, 0xff806040, {} },
        { 200, 37, { 0, 333 }, 0xffeeeeee, { 20, 5, 50, 20 } },
        { 200, 250, { 3, 4 }, 0xff1a1a1a, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " high at " + c.place.toString());
        juce::Component window;
        juce::Toolbar toolbar;
        window.setSize (c.place.x + c.width + 10, c.place.y + c.height + 10);
        window.addAndMakeVisible (toolbar);
        toolbar.setBounds ({ c.place.x, c.place.y, c.width, c.height });
        toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (c.colour));

        const auto shaded = [&] (juce::LookAndFeel& look, bool inWindowPaint)
        {
            juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
            juce::Graphics g (image);
            // The origin is moved first, so both clips are given in the bar's own coordinates, the
            // way a toolbar is painted inside its window.
            g.setOrigin (c.place);
            g.reduceClipRegion (0, 0, c.width, c.height);
            if (! c.clip.isEmpty())
                g.reduceClipRegion (c.clip);
            if (inWindowPaint)
                Gui::WindowPaint::begin (window);
            look.paintToolbarBackground (g, c.width, c.height, toolbar);
            // Ends the window's paint before the next picture is made, so the later call with
            // false really runs outside one.
            Gui::WindowPaint::end (window);
            return image;
        };

        juce::LookAndFeel_V4 framework;
        // The framework's drawing is the reference. The program's look has to match it both inside
        // a window's paint, where it draws row by row, and outside one.
        const auto expected = shaded (framework, false);
        const auto rows = shaded (laf, true);
        EXPECT_EQ (selkor::test::countDifferingPixels (rows, expected), 0);
        EXPECT_EQ (selkor::test::countDifferingPixels (shaded (laf, false), expected), 0) << "outside a window's paint: the framework's";
    }
}

namespace
{
    /** A toolbar item of a label and a control, as the bottom row's musical items are. */
    class LabelledToolbarItem : public juce::ToolbarItemComponent
    {
    public:
        // The false says that the item does not itself act as a button. Its child control takes
        // the clicks.
        explicit LabelledToolbarItem (int itemId, const juce::String& label) : juce::ToolbarItemComponent (itemId, label, false)
        {
            addAndMakeVisible (control);
        }

        bool getToolbarItemSizes (int depth, bool, int& preferred, int& minimum, int& maximum) override
        {
            // All three sizes are equal, so the toolbar can neither stretch nor squeeze the item.
            // On a bar 48 deep it is 78 wide, and a deeper bar makes it wider.
            preferred = minimum = maximum = depth + 30;
            return true;
        }

        // Draws nothing, so apart from the control the item shows just its label, and a difference
        // between two pictures points to the label or the shading behind it.
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& area) override { control.setBounds (area.reduced (2)); }

        juce::TextButton control { "16" };
    };
}

TEST_F (SelkorLookAndFeel, AToolbarItemsKeptLabelIsWhatAFreshDrawingDrawsAfterEveryChange)
{
    selkor::test::ItemToolbar bar ({ [] (int itemId) { return new LabelledToolbarItem (itemId, "steps"); },
                                     [] (int itemId) { return new LabelledToolbarItem (itemId, "temperature"); } },
                                   300, 48);
    bar.bar.setStyle (juce::Toolbar::iconsWithText);
    selkor::test::KeptPictureWindow window (bar);
    auto& item = bar.item<LabelledToolbarItem> (0);
    // This first paint has to come before the check below, which asks whether the last paint drew
    // the label's picture anew. With nothing kept yet, it must have.
    ASSERT_TRUE (selkor::test::writePng (window.painted (true), selkor::test::artefactFileFor ("labels")));
    EXPECT_TRUE (Gui::ToolbarShadedPicture::lastPaintRedrew (item)) << "a window's paint keeps the label";

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    // The changes build on one another, as all of them act on the same bar and item and are not
    // undone. Enabling needs the disabling before it, and the empty text is tried in the text-only
    // style. The functions hold references to the bar and the item, which therefore must outlive
    // the list.
    const std::vector<Case> cases {
        { "another text", [&] { item.setButtonText ("tempo range"); } },
        { "disabled", [&] { item.setEnabled (false); } },
        { "enabled again", [&] { item.setEnabled (true); } },
        { "under the mouse", [&] { item.setState (juce::Button::buttonOver); } },
        { "pressed", [&] { item.setState (juce::Button::buttonDown); } },
        { "released", [&] { item.setState (juce::Button::buttonNormal); } },
        { "another label colour", [&] { bar.bar.setColour (juce::Toolbar::labelTextColourId, juce::Colours::orange); } },
        { "another shading", [&] { bar.bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff303850)); } },
        { "a deeper bar", [&] { bar.setSize (260, 56); } },
        { "the bar moved", [&] { bar.setTopLeftPosition (12, 250); } },
        { "text only", [&] { bar.bar.setStyle (juce::Toolbar::textOnly); } },
        { "an empty text", [&] { item.setButtonText ({}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        // The kept picture is taken first, straight after the change, so that a label that is out
        // of date cannot be refreshed by another paint before it is compared. The second kept
        // paint then shows that reusing the label gives the same pixels.
        const auto kept = window.painted (true);
        EXPECT_EQ (selkor::test::countDifferingPixels (kept, window.painted (false)), 0) << "the kept label is a fresh drawing";
        EXPECT_EQ (selkor::test::countDifferingPixels (kept, window.painted (true)), 0) << "and stays so while nothing changes";
    }
}
