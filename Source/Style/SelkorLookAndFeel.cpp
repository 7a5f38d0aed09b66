/*
 * Draws the program's controls on top of the framework's version 4 look: buttons, labels, combo
 * boxes, text editors, alerts, bar sliders, macro knobs and the toolbar. The constructor sets
 * default colours, which many paint methods read back through the component so that a colour set
 * on it wins. Button, label and toolbar texts pass through a choosing step that may shorten them
 * and hands the full and the shown text to setFullText. Slider kinds without a look of their own
 * go to the framework's method. Log lines wait in a list until a sink is set.
 */
#include "Style/SelkorLookAndFeel.h"

#include "Gui/Controls/FittedText.h"
#include "Gui/MainPanel/MacroSlider.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Controls/WindowPaint.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "Selkor.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace selkor
{
namespace
{
    // Bars show their value on themselves, so the label outline, the text box colours and the
    // track drawing below all depend on this test.
    bool lookAndFeelIsBarStyle (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    }

    /** The property name under which a component keeps a colour set on it, as
        juce::Component::setColour and findColour spell it ("jcclr_" and the id in lower-case
        hex), made once per id: each of those calls would otherwise build it again, asking the
        process-wide string pool, which is large and locked. Ids are the text box's, below. */
    const juce::Identifier& lookAndFeelColourPropertyId (int colourId)
    {
        struct Named { int colourId; juce::Identifier name; };

        // Built on the first call and not changed afterwards, so the references handed out stay
        // valid.
        static const auto names = []
        {
            std::vector<Named> made;

            // Each id that createSliderTextBox reads or sets must be in this list; one added there
            // has to be added here too.
            for (const auto id : { (int) juce::Slider::textBoxTextColourId, (int) juce::Slider::textBoxBackgroundColourId,
                                   (int) juce::Slider::textBoxOutlineColourId, (int) juce::Slider::textBoxHighlightColourId,
                                   (int) juce::Label::textColourId, (int) juce::Label::backgroundColourId,
                                   (int) juce::Label::outlineColourId, (int) juce::TextEditor::textColourId,
                                   (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                                   (int) juce::TextEditor::highlightColourId })
                made.push_back ({ id, juce::Identifier ("jcclr_" + juce::String::toHexString (id)) });

            return made;
        }();

        for (const auto& named : names)
            if (named.colourId == colourId)
                return named.name;

        // An id outside the list asserts in a debug build and otherwise gets a null name.
        jassertfalse;
        static const juce::Identifier none;
        return none;
    }

    /** What slider.findColour (colourId) answers, through the name made once. */
    juce::Colour lookAndFeelSliderColour (const juce::Slider& slider, int colourId)
    {
        // A colour set on the slider itself comes first. It is stored as a signed int, so the cast
        // to uint32 restores the ARGB bits. Parent components are not asked, just as findColour
        // does not ask them by default.
        if (const auto* value = slider.getProperties().getVarPointer (lookAndFeelColourPropertyId (colourId)))
            return juce::Colour ((juce::uint32) static_cast<int> (*value));

        return slider.getLookAndFeel().findColour (colourId);
    }

    /** A slider's text box as the framework's look-and-feels make it: it lets the wheel pass
        and hides from accessibility, the slider speaking for it. */
    class LookAndFeelSliderTextBox : public juce::Label
    {
    public:
        LookAndFeelSliderTextBox() : juce::Label ({}, {}) {}

        /** What setColour does, through the name made once. */
        void setColourOnce (int colourId, juce::Colour colour)
        {
            // set answers whether the value changed, so setting the same colour again causes no
            // colourChanged call.
            if (getProperties().set (lookAndFeelColourPropertyId (colourId), (int) colour.getARGB()))
                colourChanged();
        }

        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return createIgnoredAccessibilityHandler (*this);
        }
    };

    /** The indent beside a button's text at one edge: smaller where the edge joins a neighbour. */
    int lookAndFeelTextIndent (int fontIndent, int corner, bool connected)
    {
        // With a font indent of 9 and a corner of 12 a free edge gets min (9, 2 + 6) = 8, and a
        // joined edge min (9, 2 + 3) = 5.
        return std::min (fontIndent, 2 + corner / (connected ? 4 : 2));
    }

    /** The overflow button's picture: a disc with a plus sign cut out of it, in a 100 x 100 box. */
    std::unique_ptr<juce::Drawable> lookAndFeelPlusDisc (juce::Colour colour)
    {
        juce::Path disc;
        disc.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
        disc.addRectangle (22.0f, 43.0f, 56.0f, 14.0f);
        // The upright is two pieces, 22 to 43 and 57 to 78, so it does not overlap the crossbar
        // between them: under even-odd filling a third layer would be filled in again at the
        // centre.
        disc.addRectangle (43.0f, 22.0f, 14.0f, 21.0f);
        disc.addRectangle (43.0f, 57.0f, 14.0f, 21.0f);
        // Even-odd filling turns the bars, the second layer on the disc, into holes through which
        // the toolbar shows.
        disc.setUsingNonZeroWinding (false);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (disc);
        drawable->setFill (colour);
        return drawable;
    }

    /** Fills the knob's ring between two angles in 32 equal segments, segment i in colourAt (i). */
    template <typename ColourAt>
    void lookAndFeelFillKnobRing (juce::Graphics& g, juce::Rectangle<float> square, float fromAngle, float toAngle,
                                  ColourAt colourAt)
    {
        constexpr int segments = 32;
        // The step is negative when toAngle lies before fromAngle. The segments then run
        // backwards, and segment 0 still starts at fromAngle, so the colours progress away from
        // that angle in either direction.
        const auto step = (toAngle - fromAngle) / (float) segments;

        for (int i = 0; i < segments; ++i)
        {
            juce::Path segment;
            // The 0.55 leaves the inner 55 percent of the radius open, which makes a piece of ring
            // and not a wedge.
            segment.addPieSegment (square, fromAngle + (float) i * step, fromAngle + (float) (i + 1) * step, 0.55f);
            g.setColour (colourAt (i));
            g.fillPath (segment);
        }
    }
}

LookAndFeel_V4::LookAndFeel_V4()
{
    // Shared by text editors and slider text boxes, so selected text looks alike in both.
    const auto selection = palette::accent.withAlpha (0.4f);

    // These are defaults: a component that has a colour of its own set for an id keeps it, as
    // findColour looks there first.
    setColour (juce::TextEditor::backgroundColourId, palette::black);
    setColour (juce::TextEditor::outlineColourId, palette::grey);
    setColour (juce::TextEditor::highlightColourId, selection);
    setColour (juce::PopupMenu::backgroundColourId, palette::transparentBlack);
    setColour (juce::PopupMenu::textColourId, palette::white);
    setColour (juce::PopupMenu::headerTextColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::black);
    setColour (juce::ScrollBar::thumbColourId, palette::accent.darker (0.4f));
    setColour (juce::CaretComponent::caretColourId, palette::accent);
    setColour (juce::TextButton::buttonColourId, palette::transparentWhite);
    setColour (juce::TextButton::buttonOnColourId, palette::transparentWhite);
    setColour (juce::TextButton::textColourOffId, palette::white);
    setColour (juce::TextButton::textColourOnId, palette::white);
    setColour (juce::Toolbar::backgroundColourId, palette::surfaceDark);
    setColour (juce::Toolbar::buttonMouseOverBackgroundColourId, palette::surfaceDark);
    setColour (juce::Toolbar::buttonMouseDownBackgroundColourId, palette::recess);
    setColour (juce::Toolbar::labelTextColourId, palette::grey);
    setColour (juce::ComboBox::backgroundColourId, palette::transparentWhite);
    setColour (juce::ComboBox::outlineColourId, palette::outlineLight);
    setColour (juce::Slider::trackColourId, palette::transparentWhite);
    setColour (juce::Slider::textBoxOutlineColourId, palette::outlineLight);
    setColour (juce::Slider::textBoxHighlightColourId, selection);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::black);
    setColour (juce::Label::textColourId, palette::accent);
    setColour (juce::HyperlinkButton::textColourId, palette::textLink);

    // Alert windows and the file choosers the framework builds on them (their background is the
    // alert background), with the program's file browser: black, grey text, amber marks.
    setColour (juce::AlertWindow::backgroundColourId, palette::black);
    setColour (juce::AlertWindow::textColourId, palette::lightGrey);
    setColour (juce::AlertWindow::outlineColourId, palette::grey);
    setColour (juce::ListBox::backgroundColourId, palette::surfaceDark);
    setColour (juce::ListBox::outlineColourId, palette::grey);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, palette::black);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, palette::lightGrey);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, palette::accent);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, palette::recess);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, palette::white);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, palette::lightGrey);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, palette::accent.withAlpha (0.3f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, palette::white);
    setColour (juce::FileChooserDialogBox::titleTextColourId, palette::white);
}

LookAndFeel_V4::~LookAndFeel_V4() = default;

//==============================================================================
void LookAndFeel_V4::setLogSink (const void* owner, LogSink sink)
{
    // The owner is only an address for clearLogSink to compare; these methods do not dereference
    // it.
    logSinkOwner = owner;
    logSink = std::move (sink);

    // Setting a null sink leaves the waiting lines in place for the next one.
    if (logSink == nullptr)
        return;

    // Copied and cleared before any line is delivered, so a sink that itself reports something
    // does not change the list being walked.
    const auto waiting = pendingLogLines;
    pendingLogLines.clear();

    for (const auto& line : waiting)
        logSink (line);
}

void LookAndFeel_V4::clearLogSink (const void* owner)
{
    // An owner that goes away after another has set its own sink must not remove that newer sink.
    if (owner != logSinkOwner)
        return;

    logSinkOwner = nullptr;
    logSink = nullptr;
}

void LookAndFeel_V4::reportToLog (const juce::String& line)
{
    // Lines reported before a sink exists, such as during start-up, are kept in order and
    // delivered by setLogSink.
    if (logSink != nullptr)
        logSink (line);
    else
        pendingLogLines.add (line);
}

//==============================================================================
LookAndFeel_V4::ButtonTextChoice LookAndFeel_V4::chooseButtonText (juce::TextButton& button, const juce::Font& font,
                                                                   int textWidth)
{
    // The result holds head, tail, whole and tailWidth. drawButtonText gives the tail a box of its
    // own only where tailWidth is above 0; otherwise head and tail are drawn as one text.
    const auto fullText = button.getButtonText();
    const auto& properties = button.getProperties();

    // A button marked this way bypasses both the shortening and setFullText, and its text is drawn
    // as it is even where it is too wide.
    if ((bool) properties[componentProperties::wholeValue])
        return { fullText, {}, true, 0 };

    // For example "Banks/Bass/Deep", where too wide for the button, goes on as "Deep".
    auto text = fullText;

    // A path shows its last part when the whole does not fit.
    if (font.getStringWidthFloat (text) > (float) textWidth && text.containsChar ('/'))
        text = text.fromLastOccurrenceOf ("/", false, false).trimStart();

    // A button can name an ending of its text that has to stay readable; the part before it then
    // gives way.
    const auto tail = properties[componentProperties::wholeTail].toString();

    // A tail as long as the text leaves no head to shorten, and one containing a slash may have
    // lost its start in the path step. Both go on to the plain shortening below.
    if (tail.isNotEmpty() && tail.length() < text.length() && text.endsWith (tail))
    {
        const auto tailWidth = font.getStringWidthFloat (tail);
        // In a text width of 100 a tail 30 wide leaves 70 for the head; a tail wider than the
        // button leaves 0, never a negative width.
        const auto room = std::max (0.0f, (float) textWidth - tailWidth);
        const auto head = abbreviateToWidth (font, text.dropLastCharacters (tail.length()), room,
                                             AbbreviationMode::keepHalf);
        // The button's unshortened text is handed over, including any path parts dropped above.
        setFullText (button, fullText, head + tail);

        // The shortened head fits beside the tail, so the 0 lets both be drawn as one centred
        // text.
        if (room >= font.getStringWidthFloat (head))
            return { head, tail, false, 0 };

        // Even the shortened head is too wide, so the tail gets a strip of its own. Rounding up
        // keeps its last fraction of a pixel, and the limit keeps the head's box from a negative
        // width.
        return { head, tail, false, std::min ((int) std::ceil (tailWidth), textWidth) };
    }

    const auto shown = abbreviateToWidth (font, text, (float) textWidth, AbbreviationMode::keepHalf);
    setFullText (button, fullText, shown);
    return { shown, {}, false, 0 };
}

// Shortens a generated name to the part after its first number group, for display only; other
// texts come back unchanged.
juce::String LookAndFeel_V4::shortGeneratedPresetName (const juce::String& text)
{
    // Generated names are short; a long text cannot be one and is not handed to the matcher.
    if (text.length() > 256)
        return text;

    // Compiling a pattern is costly, so both are made once, on the first text short enough to be
    // tested. This one is anchored at both ends, so nothing may follow the number.
    static const std::regex numbered (R"(^Selkor - \d\d\d\d-\d\d-\d\d \d\d\.\d\d #\d+$)", std::regex::ECMAScript);
    // Anchored only at the start, so further text may follow, and the character before the last
    // two digits may be any.
    static const std::regex timed (R"(^Selkor - \d\d\d\d-\d\d-\d\d \d\d\.\d\d.\d\d)", std::regex::ECMAScript);

    // The match runs over UTF-8 bytes while the cut below counts characters. The two agree because
    // the first 25 characters of a matching name are plain ASCII.
    const auto plain = text.toStdString();
    juce::String shown;

    // "Selkor - " takes 9 characters and the four digits with their dash 5, so both cuts start at
    // 14. A numbered name keeps the rest with its number; a timed one ends at 25, after the eleven
    // characters of the form dd-dd dd.dd, which drops its last two digits.
    if (std::regex_search (plain, numbered))
        shown = text.substring (14);
    else if (std::regex_search (plain, timed))
        shown = text.substring (14, 25);
    else
        return text;

    // The names carry the time with a dot, so 23.59 is shown as 23:59.
    return shown.replaceCharacter ('.', ':');
}

juce::String LookAndFeel_V4::chooseLabelText (juce::Label& label, const juce::Font& font, juce::Rectangle<int> textArea)
{
    // An area 40 high with a font 15 high holds 2 lines; an area lower than the font still counts
    // as one.
    const auto lines = std::max (1, (int) ((float) textArea.getHeight() / font.getHeight()));
    // A combo box shows its current choice in a child label, so the parent tells whether the text
    // may be a generated preset name.
    auto* comboBox = dynamic_cast<juce::ComboBox*> (label.getParentComponent());
    const auto text = label.getText();
    auto shown = comboBox != nullptr ? shortGeneratedPresetName (text) : text;

    if ((bool) label.getProperties()[componentProperties::abbreviate])
    {
        shown = abbreviateToLines (font, shown, (float) textArea.getWidth(), lines);
        setFullText (label, text, shown);
    }

    if (comboBox != nullptr)
    {
        // A one-line text that does not fit is cut off: its full text is worth showing.
        const auto cutOff = lines == 1 && font.getStringWidthFloat (shown) > (float) textArea.getWidth();
        // The box itself is told of the text because the label covers it. For a cut-off line the
        // shown text is passed as empty, which makes it differ from the full one although nothing
        // was abbreviated.
        setFullText (*comboBox, text, cutOff ? juce::String() : shown);
    }

    return shown;
}

juce::Drawable& LookAndFeel_V4::alertLogo()
{
    // Parsed and recoloured when the first alert with an icon is painted, then kept for later
    // ones.
    if (madeAlertLogo == nullptr)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource ("ulmora_svg", size);
        madeAlertLogo = makeIconDrawable (data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size)
                                                                      : juce::String());
        madeAlertLogo->replaceColour (palette::orange, palette::accent);
    }

    return *madeAlertLogo;
}

//==============================================================================
void LookAndFeel_V4::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr auto corner = 3.0f;
    // Keyboard focus shows as stronger saturation, and a disabled button is drawn at half its
    // alpha.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Being pressed wins over being hovered: the pointer is usually over a pressed button, so both
    // flags can be set.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        base = base.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    // Half a pixel in on each side puts the middle of the one-pixel outline on pixel centres, so
    // it is drawn sharp and inside the button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);
    // Buttons borrow the combo box outline, so the two kinds of control match when they stand side
    // by side.
    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    g.setColour (base);

    if (left || right || top || bottom)
    {
        juce::Path path;
        // A corner is rounded only if neither of its two edges joins a neighbour: a button
        // connected on the left has both left corners square and both right ones round.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }
}

void LookAndFeel_V4::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setFont (font);
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto height = button.getHeight();
    // At most 4, and less on low buttons: a height of 10 gives 3.
    const auto yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const auto corner = std::min (button.getWidth(), height) / 2;
    const auto fontIndent = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = lookAndFeelTextIndent (fontIndent, corner, button.isConnectedOnLeft());
    const auto rightIndent = lookAndFeelTextIndent (fontIndent, corner, button.isConnectedOnRight());
    // Room a button keeps free at its right edge. A button without the property reads as 0, and
    // negative values are raised to 0.
    const auto inset = std::max (0, (int) button.getProperties()[componentProperties::textInsetRight]);
    const auto textWidth = button.getWidth() - inset - rightIndent - leftIndent;

    // A button narrower than its indents shows no text, and chooseButtonText is not asked to work
    // with a width of zero or less.
    if (textWidth <= 0)
        return;

    const juce::Rectangle<int> box (leftIndent, yIndent, textWidth, height - 2 * yIndent);
    const auto choice = chooseButtonText (button, font, textWidth);

    if (choice.whole)
        g.drawText (choice.head, box, juce::Justification::centred, false);
    else if (choice.tailWidth > 0)
    {
        // The head is right-aligned and the tail left-aligned in adjoining boxes, so they meet and
        // read as one text: with a text width of 80 and a tail of 30 the head ends and the tail
        // begins 50 pixels into the box.
        drawTextFitted (g, choice.head, box.withWidth (textWidth - choice.tailWidth), juce::Justification::centredRight);
        g.drawText (choice.tail, box.withTrimmedLeft (textWidth - choice.tailWidth), juce::Justification::centredLeft, false);
    }
    else
        drawTextFitted (g, choice.head + choice.tail, box, juce::Justification::centred);
}

//==============================================================================
void LookAndFeel_V4::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list,
                                                 juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                 juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // The framework places the parts first; this override only adds the Escape key handling.
    juce::LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);

    // A dialog of the framework's (a file chooser) or of ours: the nearest modal component
    // around the browser ends with 0, its Cancel. An owner's own Escape handling is kept.
    if (filenameBox == nullptr || filenameBox->onEscapeKey != nullptr)
        return;

    // The safe pointer becomes null if the text box is deleted, and the loop then does nothing.
    // Later layouts of the same browser find this handler already set and return above.
    filenameBox->onEscapeKey = [box = juce::Component::SafePointer<juce::TextEditor> (filenameBox)]
    {
        for (juce::Component* around = box.getComponent(); around != nullptr; around = around->getParentComponent())
        {
            // With false, a modal component counts even when another one is in front of it.
            if (around->isCurrentlyModal (false))
            {
                around->exitModalState (0);
                // Stops at the innermost modal component, so a dialog that opened this one stays
                // open.
                return;
            }
        }
    };
}

void LookAndFeel_V4::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The same radius of 3 as the outline below, so the background does not show outside the
    // outline's corners.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
}

void LookAndFeel_V4::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    // The path runs half a pixel inside the editor, so the one-pixel line fills whole pixels and
    // is not clipped at the edges.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);
}

//==============================================================================
void LookAndFeel_V4::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    constexpr auto corner = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The line is 2 thick and centred on the window's edge, so its outer half is clipped away and
    // one pixel remains. The fill that follows starts one pixel in and covers the rest, so the
    // outline has to come first.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // Keeps the logo and a long text from painting over the outline.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    auto iconSpace = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The logo grows with the window between limits: a height of 100 gives 38, and from 126
        // upwards it is 64.
        const auto side = juce::jlimit (24, 64, alert.getHeight() - 62);
        // Centred in a column 80 wide behind the one-pixel outline: a side of 64 starts at x = 9.
        // The text moves right by the same 80.
        const juce::Rectangle<int> square (1 + (80 - side) / 2, 23, side, side);
        alertLogo().drawWithin (g, square.toFloat(), juce::RectanglePlacement::centred, 0.9f);
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The height leaves out the button row and 20 pixels more, so the text layout's area ends
    // above the buttons.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpace, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

//==============================================================================
void LookAndFeel_V4::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // A box in a property panel fills its row, where square corners join up with the row's edges.
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, corner, 1.0f);
}

juce::Font LookAndFeel_V4::getComboBoxFont (juce::ComboBox& box)
{
    // A box 16 high gets 13.6; from 19 upwards the font stays at 16.
    return { std::min (16.0f, 0.85f * (float) box.getHeight()) };
}

void LookAndFeel_V4::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // One pixel is left free on each side, as the label is painted after the box and its
    // background would otherwise cover the box's outline.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeel_V4::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

    // While the label is being edited its text editor shows the text, so only the background and
    // outline are drawn here.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The same sum as in chooseLabelText. The two must stay equal, or a text would be
        // shortened for another number of lines than it is drawn in.
        const auto lines = std::max (1, (int) ((float) area.getHeight() / font.getHeight()));
        const auto shown = chooseLabelText (label, font, area);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        g.drawFittedText (shown, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
        // Set after the text for the outline at the end of the method, which uses whatever colour
        // is current.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // A bar slider's value is drawn on the bar itself, which has its own outline.
    const auto* slider = dynamic_cast<const juce::Slider*> (label.getParentComponent());

    if (slider == nullptr || ! lookAndFeelIsBarStyle (slider->getSliderStyle()))
        g.drawRect (label.getLocalBounds());
}

//==============================================================================
void LookAndFeel_V4::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    // Only the two bar styles are drawn here; knobs on a track and the multi-value styles keep the
    // framework's drawing.
    if (! lookAndFeelIsBarStyle (style))
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // A horizontal bar fills from its left edge to the value, a vertical one from the value down
    // to its bottom, as y grows downwards: with y = 0, a height of 100 and a position of 30, the
    // fill covers 30 to 100.
    const auto filled = style == juce::Slider::LinearBar
                            ? juce::Rectangle<float> ((float) x, (float) y + 0.5f, sliderPos - (float) x, (float) height - 1.0f)
                            : juce::Rectangle<float> ((float) x + 0.5f, sliderPos, (float) width - 1.0f,
                                                      (float) (y + height) - sliderPos);

    // At its minimum the bar has no extent, and there is nothing to fill.
    if (! filled.isEmpty())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRoundedRectangle (filled, 3.0f);
    }

    // Drawn after the fill, so the outline stays whole at any value.
    drawLinearSliderOutline (g, x, y, width, height, style, slider);
}

void LookAndFeel_V4::drawLinearSliderOutline (juce::Graphics& g, int x, int y, int width, int height,
                                              juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (slider.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRoundedRectangle ((float) x + 0.5f, (float) y + 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);
}

void LookAndFeel_V4::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Only macro knobs carry the colour and arc origin the knob look needs.
    const auto* knob = dynamic_cast<const MacroSlider*> (&slider);

    if (knob == nullptr)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle,
                                                slider);
        return;
    }

    // Integer halves put the knob's centre on a whole pixel, also for odd sizes.
    const auto halfWidth = width / 2;
    const auto halfHeight = height / 2;
    const auto cx = (float) (x + halfWidth);
    const auto cy = (float) (y + halfHeight);
    const auto r = 0.85f * (float) std::min (halfHeight, halfWidth);
    // sliderPos runs from 0 to 1 over the knob's travel, so 0 points at the start angle and 1 at
    // the end angle.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::Rectangle<float> square (cx - r, cy - r, 2.0f * r + 1.0f, 2.0f * r + 1.0f);

    // The whole travel is painted first as an unlit ring; the value's arc then covers part of it.
    lookAndFeelFillKnobRing (g, square, rotaryStartAngle, rotaryEndAngle, [] (int i)
                             { return palette::knobShadow.interpolatedWith (palette::knobBody, (float) i / 32.0f); });

    const auto colour = knob->colour;
    const auto dark = colour.darker (0.4f);
    const auto bright = colour.brighter (0.4f).brighter (0.4f);
    // A knob that does not fill from the start has its origin in the middle of the travel. With
    // angles from -2.4 to 2.4 the origin is 0: a position of 0.75 fills from 0 to 1.2, and 0.25
    // fills backwards to -1.2.
    const auto origin = knob->arcFromStart ? rotaryStartAngle
                                           : rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) / 2.0f;

    // At the origin the arc has no length, so its 32 empty segments are skipped.
    if (! juce::approximatelyEqual (origin, angle))
        lookAndFeelFillKnobRing (g, square, origin, angle, [dark, bright] (int i)
                                 { return dark.interpolatedWith (bright, (float) i / 32.0f); });

    juce::Path pointer;
    // Built around (0, 0) pointing straight up, which is angle 0, then turned and moved to the
    // centre. It reaches from one pixel beyond the radius in to about 0.27 r, just short of the
    // cap, whose radius is 0.2 r.
    pointer.addRectangle (-0.075f * r, -r - 1.0f, 0.15f * r, 0.73f * r);
    g.setColour (palette::knobHighlight.withAlpha (0.3f));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));

    const auto d = 0.4f * r;
    const juce::Rectangle<float> cap (cx - d / 2.0f, cy - d / 2.0f, d, d);
    const auto capX = cap.getX();
    const auto capY = cap.getY();

    g.setColour (dark);
    g.fillEllipse (cap);
    // The translucent ellipses, placed as fractions of the cap's diameter, give it a lit upper
    // left and a soft reflection below. They build on each other, so their order shapes the
    // result, and the dark rim comes last.
    g.setColour (colour.withAlpha (0.5f));
    g.fillEllipse (capX + 0.15f * d, capY + 0.1f * d, 0.45f * d, 0.4f * d);
    g.setColour (dark.brighter (0.4f).withAlpha (0.3f));
    g.fillEllipse (capX + 0.55f * d, capY + 0.55f * d, 0.3f * d, 0.3f * d);
    g.setColour (dark.brighter (0.25f).withAlpha (0.2f));
    g.fillEllipse (capX + 0.2f * d, capY + 0.55f * d, 0.6f * d, 0.3f * d);
    g.setColour (palette::black.withAlpha (0.4f));
    g.drawEllipse (cap, 1.5f);
}

juce::Label* LookAndFeel_V4::createSliderTextBox (juce::Slider& slider)
{
    // The framework's box (juce::LookAndFeel_V2 and _V4), colour for colour in the same order,
    // with each colour's property name made once: an editor builds some hundreds of boxes.
    auto* label = new LookAndFeelSliderTextBox();
    const auto bar = lookAndFeelIsBarStyle (slider.getSliderStyle());
    // Colours are resolved once, here, and stored on the label, which from then on does not ask
    // the slider for them.
    const auto text = lookAndFeelSliderColour (slider, juce::Slider::textBoxTextColourId);
    const auto background = lookAndFeelSliderColour (slider, juce::Slider::textBoxBackgroundColourId);
    const auto outline = lookAndFeelSliderColour (slider, juce::Slider::textBoxOutlineColourId);

    label->setJustificationType (juce::Justification::centred);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setColourOnce (juce::Label::textColourId, text);
    // On a bar the label lies over the bar's fill, so its background has to be transparent for the
    // fill to be seen.
    label->setColourOnce (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColourOnce (juce::Label::outlineColourId, outline);
    // The editor a label opens takes over the colours set on the label, so the text editor's ids
    // are set here as well.
    label->setColourOnce (juce::TextEditor::textColourId, text);
    // On a bar the editor stays slightly see-through; elsewhere it is opaque whatever alpha the
    // slider's own background has.
    label->setColourOnce (juce::TextEditor::backgroundColourId, background.withAlpha (bar ? 0.7f : 1.0f));
    label->setColourOnce (juce::TextEditor::outlineColourId, outline);
    label->setColourOnce (juce::TextEditor::highlightColourId, lookAndFeelSliderColour (slider, juce::Slider::textBoxHighlightColourId));

    // Replaces the text colour set above, so it has to come after it.
    if (bar && getCurrentColourScheme() == getGreyColourScheme())
        label->setColourOnce (juce::Label::textColourId, juce::Colours::black.withAlpha (0.7f));

    // The bar draws its own outline in drawLinearSliderOutline, so the one set above is taken
    // back.
    if (bar)
        label->setColourOnce (juce::Label::outlineColourId, palette::transparentBlack);

    // The slider that asked for the box takes ownership of it.
    return label;
}

//==============================================================================
juce::Button* LookAndFeel_V4::createToolbarMissingItemsButton (juce::Toolbar&)
{
    const auto normal = lookAndFeelPlusDisc (palette::accent);
    const auto over = lookAndFeelPlusDisc (palette::accent.brighter (0.25f));
    const auto down = lookAndFeelPlusDisc (palette::accent.darker (0.3f));
    const auto disabled = lookAndFeelPlusDisc (palette::grey.withAlpha (0.35f));

    auto* button = new juce::DrawableButton ("more", juce::DrawableButton::ImageFitted);
    // The button makes its own copies of the four pictures, so the local ones may go when this
    // method ends; the toolbar owns the returned button.
    button->setImages (normal.get(), over.get(), down.get(), disabled.get());
    button->setTooltip ("More\nOpen the toolbar items that did not fit");
    return button;
}

void LookAndFeel_V4::paintToolbarBackground (juce::Graphics& g, int width, int height, juce::Toolbar& toolbar)
{
    const auto background = toolbar.findColour (juce::Toolbar::backgroundColourId);
    const auto place = Gui::WindowPaint::placeOf (toolbar, g);

    // The row-by-row shading needs a known place, a horizontal toolbar and an opaque colour. A
    // height below 2 would put both gradient points on the same row and make the scale below a
    // division by zero.
    if (! place.has_value() || toolbar.isVertical() || ! background.isOpaque() || height < 2 || width <= 0)
    {
        juce::LookAndFeel_V4::paintToolbarBackground (g, width, height, toolbar);
        return;
    }

    // The framework's shading, worked out as its renderer does for an untransformed fill at the
    // toolbar's place: the points moved to the place and half a pixel back, a colour table of
    // three entries a pixel, and each row's entry found in 12-bit fixed point (the colours are
    // opaque, so a row filled with its entry's colour gets the shading's pixels).
    juce::ColourGradient shading { background, 0.0f, 0.0f, background.darker (0.2f), 0.0f, (float) height - 1.0f, false };
    const auto toPlace = juce::AffineTransform::translation ((float) place->x, (float) place->y).translated (-0.5f, -0.5f);
    shading.point1.applyTransform (toPlace);
    shading.point2.applyTransform (toPlace);

    juce::HeapBlock<juce::PixelARGB> table;
    const auto last = shading.createLookupTable ({}, table) - 1;
    constexpr int scaleBits = 12;
    // Table entries per row in 4096ths, shifted in 64 bits to avoid overflow. A toolbar 41 high at
    // y = 0 has its points 40 apart and 120 entries, so last is 119 and the scale is 119 * 4096 /
    // 40, rounded to 12186.
    const auto scale = juce::roundToInt ((double) ((int64_t) last << scaleBits) / (double) (shading.point2.y - shading.point1.y));
    const auto start = juce::roundToInt (shading.point1.y * (float) scale);
    // Only rows that need repainting are filled, and none outside the toolbar.
    const auto clip = g.getClipBounds().getIntersection ({ 0, 0, width, height });

    for (int row = clip.getY(); row < clip.getBottom(); ++row)
    {
        // In the example above start is -6093, so row 20 gives (243720 + 6093) >> 12 = 60. The
        // last row, 40, works out at 120, one past the table, and is limited to 119.
        const auto entry = juce::jlimit (0, last, ((place->y + row) * scale - start) >> scaleBits);
        g.setColour (juce::Colour (table[entry]));
        g.fillRect (clip.getX(), row, clip.getWidth(), 1);
    }
}

namespace
{
    /** A toolbar item's label as the look-and-feel draws it. */
    void drawToolbarLabel (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text, juce::ToolbarItemComponent& item)
    {
        // The true lets the colour come from a parent such as the toolbar when the item has none.
        // withAlpha replaces the colour's own alpha.
        g.setColour (item.findColour (juce::Toolbar::labelTextColourId, true).withAlpha (item.isEnabled() ? 1.0f : 0.25f));

        // The label shares the item with its icon; measured as chipWidthFor measures it.
        const auto itemHeight = item.getHeight();
        // An item 40 high has margins of 3 and an icon of 22, which leaves 12 for the label and
        // gives a font of 10.2; one 60 high leaves 17 and reaches the limit of 14, provided the
        // box is high enough.
        const auto margin = juce::roundToInt (0.08 * itemHeight);
        const auto icon = juce::roundToInt (0.55 * itemHeight);
        const auto free = std::min (itemHeight - 2 * margin - icon, box.getHeight());
        // The inner limit of 1 keeps the font height positive when margins and icon use up the
        // item.
        const juce::Font font (std::min (14.0f, 0.85f * (float) std::max (1, free)));
        const auto lines = std::max (1, box.getHeight() / std::max (1, (int) font.getHeight()));

        // Several lines are tested by laying the text out in them; a single line is only measured
        // for its width and may use dictionary abbreviations.
        const auto shown = lines > 1 ? abbreviateToFit (text, fitsInLinesTest (font, (float) box.getWidth(), lines), AbbreviationMode::plain)
                                     : abbreviateToWidth (font, text, (float) box.getWidth(), AbbreviationMode::dictionary);
        setFullText (item, text, shown);

        g.setFont (font);
        // The scale of 1.0 forbids squeezing the letters, as the text has already been shortened
        // to fit.
        g.drawFittedText (shown, box.getX(), box.getY(), box.getWidth(), box.getHeight(), juce::Justification::centred, lines, 1.0f);
    }

    /** What a toolbar item's label shows beside its place and the toolbar's shading. */
    struct ToolbarLabelLook
    {
        juce::Rectangle<int> box;
        int itemHeight = 0;
        juce::uint32 colour = 0;
        bool enabled = false;
        juce::String text;
        // Compared as an address only, so a label drawn by another look-and-feel object does not
        // count as the same.
        const void* lookAndFeel = nullptr;

        bool operator== (const ToolbarLabelLook& other) const
        {
            // Equal looks must mean equal drawings: anything more that drawToolbarLabel comes to
            // depend on has to be added to the fields and to both sides here.
            return std::tie (box, itemHeight, colour, enabled, text, lookAndFeel)
                == std::tie (other.box, other.itemHeight, other.colour, other.enabled, other.text, other.lookAndFeel);
        }
    };

    /** Draws the label from the item's kept picture of it over the toolbar's shading; false where
        none can stand for the drawing (see Gui::ToolbarShadedPicture). The picture reaches a little
        past the box, over any ink of the text outside it: before the label only the shading lies
        there. */
    bool paintKeptToolbarLabel (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text,
                                juce::ToolbarItemComponent& item, const void* lookAndFeel)
    {
        // There is nothing worth keeping for an empty label, so the caller draws it directly.
        if (text.isEmpty())
            return false;

        ToolbarLabelLook look;
        look.box = box;
        look.itemHeight = item.getHeight();
        // The colour before dimming; whether the item is enabled, which sets the alpha, is a field
        // of its own.
        look.colour = item.findColour (juce::Toolbar::labelTextColourId, true).getARGB();
        look.enabled = item.isEnabled();
        look.text = text;
        look.lookAndFeel = lookAndFeel;

        // A box at (10, 30) of 40 x 12 gives a picture area at (7, 28) of 46 x 16, cut to the
        // item's bounds. The text is still laid out in the unexpanded box.
        return Gui::ToolbarShadedPicture::paint (item, g, box.expanded (3, 2).getIntersection (item.getLocalBounds()), look,
                                                 [&] (juce::Graphics& picture) { drawToolbarLabel (picture, box, text, item); });
    }
}

void LookAndFeel_V4::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height,
                                              const juce::String& text, juce::ToolbarItemComponent& item)
{
    const juce::Rectangle<int> box { x, y, width, height };

    // Kept and direct painting both go through drawToolbarLabel, so a change to the label's
    // drawing reaches both.
    if (! paintKeptToolbarLabel (g, box, text, item, this))
        drawToolbarLabel (g, box, text, item);
}

void LookAndFeel_V4::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                      bool isMouseDragging)
{
    // Dragging is tested before hovering, as the pointer is normally over the bar during a drag.
    g.fillAll (isMouseDragging ? palette::accent : isMouseOver ? palette::accent.withAlpha (0.7f) : palette::recess);
}
}
