/*
 * Checks the slider that macros can be aimed at: the bar it paints for the averaged push of its
 * macros, and what it does when a macro's handle is dragged over it or dropped on it. The slider's
 * name is the target id that macros are matched against and its title is the label an assignment
 * stores. Painting is tested by drawing into an image and counting pixels of exact colours, and
 * drops by calling the drag-and-drop callbacks directly. A final test does the same without an
 * editor, where there is no wire to update.
 */
#include "Gui/MainPanel/MacroDrag.h"
#include "Gui/MainPanel/MacroPanel.h"
#include "Gui/MainPanel/MacroTarget.h"

#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace selkor::test;

namespace
{
    const juce::Colour targetTestAmber { 0xFFFFB000 };
    // The amber above with each channel divided by 1.4 and cut to a whole number: 255 gives 182
    // and 176 gives 125.
    const juce::Colour targetTestFill { 0xFFB67D00 };

    class MacroTargetFixture : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            // Start from macros that aim at nothing, so only the case's own macros count.
            for (int n = 1; n <= 16; ++n)
                record (n).setProperty ("target", "", nullptr);
        }

        juce::ValueTree record (int n) { return state().getChildWithProperty ("id", "MACRO:" + juce::String (n)); }

        // Opens the macro's range to -1 to 1 before setting its value, so the output asked for is
        // the one that enters the average.
        void aim (int n, const juce::String& target, double output)
        {
            auto node = record (n);
            node.setProperty ("target", target, nullptr);
            node.setProperty ("min", -1.0, nullptr);
            node.setProperty ("max", 1.0, nullptr);
            ASSERT_TRUE (engine().setMacroValue (n, (float) output).has_value());
        }

        std::unique_ptr<MacroTarget> makeTarget (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition box)
        {
            auto target = std::make_unique<MacroTarget> (engine(), "note", "length");
            // The name has to match the macros' targets exactly, or the slider would find no
            // influence to show.
            target->setName ("NOTE:LENGTH");
            target->setTitle ("Note Length");
            target->setRange (0.0, 100.0, 0.0);
            target->setValue (50.0, juce::dontSendNotification);
            target->setSliderStyle (style);
            target->setTextBoxStyle (box, false, 60, 80);
            target->setBounds (0, 0, 200, 100);
            return target;
        }

        static juce::Image paintOf (MacroTarget& target)
        {
            // The image starts out transparent, and calling paint directly leaves out child
            // components, so the text box cannot cover the bar.
            juce::Image image (juce::Image::ARGB, target.getWidth(), target.getHeight(), true);
            juce::Graphics g (image);
            target.paint (g);
            return image;
        }

        /** Rows of a column filled exactly in the bar's darker amber. */
        static int fillRows (const juce::Image& image, int x)
        {
            int rows = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                rows += image.getPixelAt (x, y) == targetTestFill ? 1 : 0;
            return rows;
        }

        static void keep (const juce::Image& image, const juce::String& name)
        {
            writePng (image, artefactFileFor (name));
        }
    };
}

TEST_F (MacroTargetFixture, TheBarShowsTheAveragedPushOnTheSideOfItsDirection)
{
    // The text box on the left of a 200 x 100 slider: reduced by 2, narrowed to x 2..47 and
    // trimmed (96 - 80) / 2 + 4 = 12 at top and bottom, so the area is 45 x 72 at (2, 14).
    struct Case { const char* name; double first, second; bool right; };
    // The two outputs have opposite signs, so the average of (0.5 - 0.1) / 2 = 0.2 differs from
    // their sum of 0.4 and from either one alone.
    const Case cases[] {
        { "pushed up", 0.5, -0.1, true },
        { "pushed down", -0.5, 0.1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        aim (1, "NOTE:LENGTH", c.first);
        aim (2, "NOTE:LENGTH", c.second);
        auto target = makeTarget (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
        ASSERT_EQ (target->influenceArea(), juce::Rectangle<int> (2, 14, 45, 72));

        const auto own = target->getValue();
        const auto modulated = (double) engine().modulatedParameterValue ("NOTE:LENGTH", (float) own);
        // Makes sure that the bar's side agrees with the way the engine really moves the value,
        // and not merely with the sign of the inputs.
        ASSERT_EQ (modulated > own, c.right) << "the engine moves the value the way the macros push";

        const auto help = editor->hoverBubbleManager().valueLineHook (*target);
        EXPECT_TRUE (help.endsWith ("   (Macros 1 and 2, averaged)")) << help;

        const auto influence = target->influence();
        ASSERT_TRUE (influence.has_value());
        EXPECT_NEAR (*influence, c.right ? 0.2 : -0.2, 1.0e-6);

        const auto image = paintOf (*target);
        keep (image, c.name);
        // 72 x 0.2 x 0.999 is 14.39, cut to 14 rows. The outline takes one row at each end, which
        // leaves 12 rows of fill.
        const auto height = (int) std::trunc (72 * 0.2 * 0.999);
        // The area spans x 2 to 47. An upward push is drawn at its right edge, sampled at column
        // 43, and a downward one at its left edge, sampled at column 4.
        const auto barColumn = c.right ? 47 - 5 + 1 : 2 + 2;
        const auto otherColumn = c.right ? 2 + 2 : 47 - 5 + 1;
        EXPECT_EQ (fillRows (image, barColumn), height - 2) << "filled inside its one-pixel amber outline";
        EXPECT_EQ (fillRows (image, otherColumn), 0);

        // An upward bar stands on the bottom of the area: 14 + 1 + 57 = 72, and 14 rows more reach
        // 86, where the area ends. A downward bar hangs from the top at 14.
        const auto top = c.right ? 14 + 1 + (int) std::trunc ((1.0 - 0.2 * 0.999) * 72) : 14;
        EXPECT_EQ (image.getPixelAt (barColumn, top), targetTestAmber);
        EXPECT_EQ (image.getPixelAt (barColumn, top + 1), targetTestFill);
    }
}

TEST_F (MacroTargetFixture, NoBarWithoutAMacroThatCountsOrWithoutATextBox)
{
    auto target = makeTarget (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);

    aim (1, "NOTE:LENGTH", 0.3);
    aim (2, "NOTE:LENGTH", -0.3);
    // An average of 0 is still a value, unlike the empty result further down when no macro aims
    // here. Both paint nothing, but callers can tell them apart.
    ASSERT_TRUE (target->influence().has_value());
    EXPECT_EQ (*target->influence(), 0.0);
    auto image = paintOf (*target);
    keep (image, "averaging zero");
    EXPECT_EQ (fillRows (image, 43) + fillRows (image, 4), 0) << "outputs averaging 0 draw nothing";

    aim (2, "note:length", 0.9);
    // Were the lower-case target counted, the average of 0.3 and 0.9 would be 0.6. Matching is by
    // exact case here, whereas the wire's colour accepts either.
    EXPECT_NEAR (*target->influence(), 0.3, 1.0e-6) << "a lower-case target does not count";

    // A missing macro node is skipped.
    auto third = record (3);
    aim (3, "NOTE:LENGTH", 0.9);
    auto parent = third.getParent();
    // Remembers the position so that the record goes back where it was. While it is out, its 0.9
    // must not enter the average, which stays at macro 1's 0.3.
    const auto at = parent.indexOf (third);
    parent.removeChild (third, nullptr);
    EXPECT_NEAR (*target->influence(), 0.3, 1.0e-6);
    parent.addChild (third, at, nullptr);

    for (int n = 1; n <= 3; ++n)
        record (n).setProperty ("target", "", nullptr);
    EXPECT_FALSE (target->influence().has_value());

    // No text box and no bar style: never a bar, but a hovering handle still draws the outline.
    aim (1, "NOTE:LENGTH", 0.8);
    auto bare = makeTarget (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    EXPECT_TRUE (bare->influenceArea().isEmpty());
    image = paintOf (*bare);
    EXPECT_EQ (fillRows (image, 193) + fillRows (image, 4), 0);

    bare->dragHover = true;
    image = paintOf (*bare);
    keep (image, "hover outline");
    // The outline follows the 200 x 100 bounds reduced by 2, so its outer columns are 2 and 197.
    EXPECT_EQ (image.getPixelAt (2, 50), targetTestAmber);
    EXPECT_EQ (image.getPixelAt (197, 50), targetTestAmber);
    EXPECT_EQ (fillRows (image, 193), 0) << "the outline replaces the bar";
}

TEST_F (MacroTargetFixture, ABarStyleShowsItsBarOverTheWholeSlider)
{
    aim (1, "NOTE:LENGTH", 0.5);
    aim (2, "NOTE:LENGTH", -0.1);
    auto target = makeTarget (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    // A bar style needs no text box: the area is the whole slider reduced by 2 on each side.
    EXPECT_EQ (target->influenceArea(), juce::Rectangle<int> (2, 2, 196, 96));

    const auto image = paintOf (*target);
    keep (image, "bar style");
    // 96 x 0.2 x 0.999 is 19.18, cut to 19 rows, of which 17 are fill inside the outline.
    EXPECT_EQ (fillRows (image, 198 - 5 + 1), (int) std::trunc (96 * 0.2 * 0.999) - 2);
}

TEST_F (MacroTargetFixture, AHandleDropAssignsButNothingElseMovesTheValue)
{
    aim (3, "", 0.0);
    auto target = makeTarget (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    EXPECT_EQ ((int) target->getProperties()["selkorContextRoute"], 0);
    MacroDrag handle;
    handle.attach (editor.get(), 3, &engine());
    juce::TextButton other;

    // A right-button drag belongs to the context menu.
    mouse::drag (*target, { 20.0f, 50.0f }, { 190.0f, 50.0f }, 4, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (target->getValue(), 50.0);

    // Both sources carry the same description and differ only in their component, so accepting one
    // and refusing the other shows that the component decides.
    const juce::DragAndDropTarget::SourceDetails fromHandle ("macro", &handle, { 10, 10 });
    const juce::DragAndDropTarget::SourceDetails fromOther ("macro", &other, { 10, 10 });
    EXPECT_TRUE (target->isInterestedInDragSource (fromHandle));
    EXPECT_FALSE (target->isInterestedInDragSource (fromOther)) << "the description is not what counts";

    auto& wire = editor->macroWire();
    // Entering makes the wire's end opaque and gives it this slider's id, from which the editor
    // works out the wire's colour. Leaving has to take both back, or the wire would keep showing a
    // target it is no longer over.
    target->itemDragEnter (fromHandle);
    EXPECT_TRUE (target->dragHover);
    EXPECT_EQ (wire.endAlpha, 1.0f);
    EXPECT_EQ (wire.targetId, "NOTE:LENGTH");
    keep (paintOf (*target), "handle over it");

    target->itemDragExit (fromHandle);
    EXPECT_FALSE (target->dragHover);
    EXPECT_EQ (wire.endAlpha, 0.4f);
    EXPECT_EQ (wire.targetId, "");

    // Counted before the foreign drop as well, so the total of one more step also proves that this
    // drop left nothing in the undo history.
    const auto stepsBefore = engine().undoManager.getUndoDescriptions().size();
    target->itemDropped (fromOther);
    EXPECT_EQ (record (3)["target"].toString(), "") << "a drop from anything else changes nothing";

    target->itemDropped (fromHandle);
    EXPECT_EQ (record (3)["target"].toString(), "NOTE:LENGTH");
    EXPECT_EQ (record (3)["label"].toString(), "Note Length");
    EXPECT_EQ (engine().undoManager.getUndoDescriptions().size(), stepsBefore + 1) << "assigned once";
    EXPECT_EQ (target->getValue(), 50.0);
    EXPECT_FALSE (target->dragHover);

    // An empty name stores an empty target.
    target->setName ({});
    target->itemDropped (fromHandle);
    EXPECT_EQ (record (3)["target"].toString(), "");
}

TEST (MacroTargetWithoutEditor, SkipsTheWireAndStillAssigns)
{
    // The engine belongs to the processor, which is declared first and therefore destroyed after
    // the target and the handle that refer to the engine.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    ASSERT_EQ (processor->getActiveEditor(), nullptr);

    MacroTarget target (engine, "mute", "threshold");
    target.setName ("MUTE:THRESHOLD");
    target.setTitle ("Mute Threshold");
    MacroDrag handle;
    // The handle gets an engine but no editor. That is enough to assign, because the record is
    // reached through the engine and the editor is only needed for the wire.
    handle.attach (nullptr, 9, &engine);
    const juce::DragAndDropTarget::SourceDetails details ("macro", &handle, {});

    target.itemDragEnter (details);
    EXPECT_TRUE (target.dragHover);
    target.itemDragExit (details);
    target.itemDropped (details);
    EXPECT_EQ (processor->getState().getChildWithProperty ("id", "MACRO:9")["target"].toString(), "MUTE:THRESHOLD");
}
