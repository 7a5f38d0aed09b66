/*
 * Edits a slider's value as a bit mask drawn as a row of segments, with bit 0 at the left. A press
 * decides whether the stroke sets or clears bits, and the drag applies that to the segments at the
 * pointer positions it receives. The slider holds the only copy of the mask, and painting reads it
 * back from there.
 */
#include "Gui/MainPanel/ImpactCanvas.h"

#include "SelkorEngine.h"

#include <cmath>

namespace
{
    const juce::Colour impactCanvasFill { 0xff555555 };
    const juce::Colour impactCanvasEdge { 0xffd3d3d3 };
}

ImpactCanvas::ImpactCanvas (SelkorEngine& engineToUse)
    : engine (&engineToUse)
{
    setOpaque (false);
}

ImpactCanvas::~ImpactCanvas() = default;

int ImpactCanvas::segmentAt (float x, int width, int count) noexcept
{
    if (width <= 0)
        return -1;

    // Rounding down keeps positions left of the canvas negative, where a plain cast would turn
    // -0.24 into segment 0. At x equal to width the result is count, which applyToValue ignores.
    return (int) std::floor (x / (float) width * (float) count);
}

int ImpactCanvas::applyToValue (int value, int segment, int count, bool clear) noexcept
{
    // Also guards the shift below against a negative segment.
    if (segment < 0 || segment >= count)
        return value;

    const auto bit = 1 << segment;
    return clear ? (value & ~bit) : (value | bit);
}

juce::Array<int> ImpactCanvas::segmentWidths (int innerWidth, int count)
{
    juce::Array<int> widths;
    auto rest = juce::jmax (0, innerWidth);

    for (int i = 0; i < count; ++i)
    {
        // Dividing what is left by the segments still to come spreads the remainder: 30 px over 8
        // segments gives 3, 3 and then six times 4.
        const auto width = juce::jmin (rest, rest / (count - i));
        widths.add (width);
        rest -= width;
    }

    return widths;
}

int ImpactCanvas::currentMask() const noexcept
{
    return (int) slider.getValue();
}

void ImpactCanvas::applyAt (float x)
{
    const auto segment = segmentAt (x, getWidth(), segmentCount);
    const auto value = applyToValue (currentMask(), segment, segmentCount, clearing);

    // The slider's value changes at once and only its listeners are told later, so the repaint
    // below already shows the new mask.
    if (value != currentMask())
        slider.setValue (value, juce::sendNotificationAsync);

    repaint();
}

void ImpactCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    // Every press is a step of its own in the history, whatever lane the canvas edits; the drag
    // that follows joins it.
    if (engine != nullptr)
        engine->undoManager.beginAction ("melodic-impact", {});

    const auto segment = segmentAt (e.position.x, getWidth(), segmentCount);

    // Decided once per press, so dragging from a set segment only clears and dragging from an
    // empty one only sets.
    if (segment >= 0 && segment < segmentCount)
        clearing = (currentMask() & (1 << segment)) != 0;

    applyAt (e.position.x);
}

void ImpactCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    applyAt (e.position.x);
}

void ImpactCanvas::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    if (w - 2 > 0 && h - 2 > 0)
    {
        g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
        g.drawRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) (w - 2), (float) (h - 2), 3.0f, 1.0f);
    }

    const auto widths = segmentWidths (w - 4, segmentCount);
    const auto mask = currentMask();
    auto segmentX = x + 2;

    for (int i = 0; i < segmentCount; ++i)
    {
        const auto segmentWidth = widths[i];

        if ((mask & (1 << i)) != 0)
        {
            const juce::Rectangle<float> box ((float) (segmentX + 1), (float) (y + 3),
                                              (float) juce::jmax (0, segmentWidth - 2), (float) juce::jmax (0, h - 6));

            if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
            {
                g.setColour (impactCanvasFill);
                g.fillRoundedRectangle (box, 2.0f);
                g.setColour (impactCanvasEdge);
                g.drawRoundedRectangle (box, 2.0f, 1.0f);
            }
        }

        // Advances past unset segments too, so each box stays in its own place.
        segmentX += segmentWidth;
    }
}
