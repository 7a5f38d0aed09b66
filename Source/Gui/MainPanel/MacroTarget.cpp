/*
 * Turns the macro records on the engine's parameter tree into a signed bar drawn in a slider's
 * text box, and lets a dragged macro handle assign itself to that slider. Painting works
 * everything out afresh: paint() asks influence(), which averages the outputs of the macros aimed
 * at targetKey() and takes a sign from the engine's modulated value, then influenceArea() gives
 * paintInfluence() its place. The drag callbacks share dragHover with paint(), which draws an
 * outline instead of the bar while it is set.
 */
#include "Gui/MainPanel/MacroTarget.h"

#include "Engine/Parameters/ParameterDeclaration.h"
#include "Gui/MainPanel/MacroDrag.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <cmath>

namespace ids = selkor::ids;

namespace MacroRecords
{
    // Maps a knob value of -1..1 onto minimum..maximum: with a range of 0 to 1, a value of 0.5
    // gives 0 + 1 * 1.5 / 2 = 0.75. The value is not clamped, so one beyond 1 lands outside the
    // range.
    double output (double value, double minimum, double maximum) noexcept
    {
        const auto rounded = std::round (value * 100000.0) / 100000.0;
        return minimum + (maximum - minimum) * (rounded + 1.0) / 2.0;
    }

    juce::ValueTree node (SelkorEngine& engine, int macroNumber)
    {
        if (macroNumber < 1 || macroNumber > numMacros)
            return {};
        return engine.parameters.state.getChildWithProperty (ids::id, macroParameterId (macroNumber));
    }

    juce::String defaultTarget (const SelkorEngine& engine, int macroNumber)
    {
        return engine.thresholdIds()[macroNumber - 1];
    }

    juce::String targetOf (const SelkorEngine& engine, const juce::ValueTree& record, int macroNumber)
    {
        // The default stands in only for a missing property; a target stored as an empty string
        // stays empty.
        return record.getProperty (ids::target, defaultTarget (engine, macroNumber)).toString();
    }

    std::optional<double> averagedOutputFor (SelkorEngine& engine, const juce::String& targetKey)
    {
        double sum = 0.0;
        int count = 0;
        for (int n = 1; n <= numMacros; ++n)
        {
            const auto record = node (engine, n);
            // Validity comes first: targetOf() would give an invalid record its default target,
            // and the macro would be counted in.
            if (! record.isValid() || targetOf (engine, record, n) != targetKey)
                continue;
            sum += output ((double) record.getProperty (ids::value, 0.0), (double) record.getProperty (ids::min, -1.0),
                           (double) record.getProperty (ids::max, 1.0));
            ++count;
        }
        // Keeps "no macro" apart from an average of 0, and the division below from a zero count.
        if (count == 0)
            return std::nullopt;
        return sum / count;
    }
}

namespace
{
    SelkorEditor* macroTargetEditorOf (SelkorEngine& engine)
    {
        return dynamic_cast<SelkorEditor*> (engine.parameters.processor.getActiveEditor());
    }

    bool macroTargetIsHandle (const juce::DragAndDropTarget::SourceDetails& details)
    {
        return dynamic_cast<MacroDrag*> (details.sourceComponent.get()) != nullptr;
    }

    const juce::Colour macroTargetAmber { 0xFFFFB000 };
}

MacroTarget::MacroTarget (SelkorEngine& engineToUse, juce::String groupName, juce::String settingName,
                          juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (juce::Slider::LinearHorizontal, textBoxPosition),
      engine (engineToUse), group (std::move (groupName)), setting (std::move (settingName))
{
    getProperties().set (selkor::componentProperties::selkorContextRoute, 0);
}

MacroTarget::~MacroTarget() = default;

juce::String MacroTarget::targetKey() const
{
    return (group + ":" + setting).toUpperCase();
}

// A right-button press belongs to the context menu: the value stays and no gesture starts.
void MacroTarget::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseDown (event);
}

void MacroTarget::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseDrag (event);
}

// The modifiers of a mouse-up still name the released button, so a right press that mouseDown()
// kept from the slider is not ended there either.
void MacroTarget::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::Slider::mouseUp (event);
}

// With an average of -0.5, a value of 0.2 that the engine modulates to 0.4 gives 0.5, and one
// modulated to 0.1 gives -0.5.
std::optional<double> MacroTarget::influence()
{
    const auto key = targetKey();
    auto amount = MacroRecords::averagedOutputFor (engine, key);
    if (! amount.has_value())
        return std::nullopt;

    // The sign says which way the macros move the value, the size how strongly.
    const auto own = getValue();
    const auto modulated = (double) engine.modulatedParameterValue (key.toRawUTF8(), (float) own);
    if (own > modulated)
        return -std::abs (*amount);
    if (own < modulated)
        return std::abs (*amount);
    return amount;
}

juce::Rectangle<int> MacroTarget::influenceArea() const
{
    auto area = getLocalBounds().reduced (2);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));

    const auto style = getSliderStyle();
    if (style == LinearBar || style == LinearBarVertical)
        return area;

    const auto boxWidth = getTextBoxWidth();
    const auto boxHeight = getTextBoxHeight();
    // Keeps each cut between 0 and what is left, so neither an oversized text box nor a tiny
    // slider can produce a negative size.
    const auto capped = [] (int wanted, int left) { return juce::jlimit (0, std::max (0, left), wanted); };
    switch (getTextBoxPosition())
    {
        case NoTextBox:
            return {};
        case TextBoxLeft:
        {
            // With an area of 100 by 40 and a box of 60 by 20, 55 goes from the right and 14 from
            // both top and bottom, which leaves 45 by 12.
            area.removeFromRight (capped (area.getWidth() - boxWidth + 15, area.getWidth()));
            const auto trim = (area.getHeight() - boxHeight) / 2 + 4;
            area.removeFromTop (capped (trim, area.getHeight()));
            area.removeFromBottom (capped (trim, area.getHeight()));
            break;
        }
        case TextBoxRight:
            area.removeFromLeft (capped (area.getWidth() - boxWidth + 4, area.getWidth()));
            break;
        case TextBoxAbove:
            area.removeFromBottom (capped (area.getHeight() - boxHeight + 4, area.getHeight()));
            break;
        case TextBoxBelow:
            area.removeFromTop (capped (area.getHeight() - boxHeight + 4, area.getHeight()));
            break;
        default:
            break;
    }
    return area;
}

void MacroTarget::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (dragHover)
    {
        const auto width = std::max (0, getWidth() - 4) - 1;
        const auto height = std::max (0, getHeight() - 4) - 1;
        if (width > 0 && height > 0)
        {
            g.setColour (macroTargetAmber);
            g.drawRoundedRectangle (2.5f, 2.5f, (float) width, (float) height, 0.5f, 2.0f);
        }
        return;
    }

    const auto amount = influence();
    if (! amount.has_value())
        return;
    const auto area = influenceArea();
    if (area.isEmpty())
        return;
    // Scaled to just under 1 so that a full bar fits: at height 20 it is 19 pixels high and starts
    // one below the top, where 20 pixels would run past the bottom edge.
    paintInfluence (g, *amount * 0.999, area);
}

// Reads the amount as a share of the area's height. A positive bar grows up from the bottom at the
// right edge, a negative one down from the top at the left edge, and 0 draws nothing. At height
// 20, 0.4995 gives a bar 9 high, starting 11 below the area's top.
void MacroTarget::paintInfluence (juce::Graphics& g, double amount, juce::Rectangle<int> area) const
{
    const auto height = (double) area.getHeight();
    const auto fill = macroTargetAmber.darker (0.4f);
    const auto drawBar = [&g, fill] (juce::Rectangle<int> bar)
    {
        if (bar.getHeight() == 0)
            return;
        g.setColour (fill);
        g.fillRect (bar);
        g.setColour (macroTargetAmber);
        g.drawRect (bar, 1);
    };

    g.setColour (macroTargetAmber);
    if (amount > 0.0)
    {
        drawBar ({ area.getRight() - 5, area.getY() + 1 + (int) std::trunc ((1.0 - amount) * height), 4,
                   (int) std::trunc (height * amount) });
        g.setColour (macroTargetAmber);
        const auto y = (float) std::trunc (area.getY() + (1.0 - amount) * height - 1.0);
        g.drawLine ((float) (area.getRight() - 6), y, (float) area.getRight(), y);
    }
    else if (amount < 0.0)
    {
        drawBar ({ area.getX() + 1, area.getY(), 4, (int) std::trunc (-amount * height) });
        g.setColour (macroTargetAmber);
        const auto y = (float) std::trunc (area.getY() + 1 + std::abs (amount) * height);
        g.drawLine ((float) area.getX(), y, (float) (area.getX() + 6), y);
    }
}

bool MacroTarget::isInterestedInDragSource (const SourceDetails& details)
{
    return macroTargetIsHandle (details);
}

void MacroTarget::itemDragEnter (const SourceDetails& details)
{
    if (! macroTargetIsHandle (details))
        return;
    dragHover = true;
    if (auto* editor = macroTargetEditorOf (engine))
    {
        editor->macroWire().endAlpha = 1.0f;
        editor->macroWire().targetId = getName();
    }
    repaint();
}

void MacroTarget::itemDragMove (const SourceDetails&) {}

void MacroTarget::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    if (auto* editor = macroTargetEditorOf (engine))
    {
        editor->macroWire().endAlpha = 0.4f;
        editor->macroWire().targetId = {};
    }
    repaint();
}

void MacroTarget::itemDropped (const SourceDetails& details)
{
    // The handle is given the component name, while influence() matches records against
    // targetKey(), so the owner must name the slider with that same key for the drop to show here.
    if (auto* handle = dynamic_cast<MacroDrag*> (details.sourceComponent.get()))
        handle->assignTarget (getName(), getTitle());
    // JUCE may not call itemDragExit() after a drop, so without this the hover outline could stay.
    dragHover = false;
    repaint();
}
