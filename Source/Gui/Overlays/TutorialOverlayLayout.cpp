/*
 * Works out where the tour's bubble, arrow, link and controls go, and paints them. layoutBubble
 * turns the current step, the badge and the overlay's size into text layouts and rectangles kept
 * in members; paint and its helpers then draw from those members without measuring the body or
 * moving anything. The geometry must therefore be laid out again whenever the step, badge, link,
 * size, drag offset or chip changes, or the old picture stays. The chip's visibility and text have
 * to be set before the layout, which reads both.
 */
#include "Gui/Overlays/TutorialOverlay.h"

#include "Selkor.h"
#include "Style/SelkorLookAndFeel.h"

namespace
{
    // Several offsets below are worked out from this width by hand: the body is 292 wide (320 less
    // 14 on either side), and the next button starts at 284 to end 10 short of the right edge.
    // Changing it means changing those as well.
    constexpr int tourBubbleWidth = 320;
    constexpr int tourMargin = 8;
    constexpr int tourGap = 10;
    constexpr int tourTutorialMenuIconId = 63;

    const juce::Colour tourGrey { selkor::palette::textDim };
    const juce::Colour tourLinkFill { selkor::palette::surfaceChip };

    juce::TextLayout tourLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float width,
                                 float lineSpacing = 0.0f)
    {
        juce::AttributedString attributed;
        attributed.setLineSpacing (lineSpacing);
        attributed.append (text, font, colour);
        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        return layout;
    }

    // Measures the text itself rather than the width it was allowed to wrap at, so the link's box
    // can hug a short label. It rounds up so that a fraction of a pixel is not cut off, and gives
    // 0 for a layout without lines.
    int tourWidestLine (const juce::TextLayout& layout)
    {
        float widest = 0.0f;
        for (const auto& line : layout)
            widest = std::max (widest, line.getLineBoundsX().getLength());
        return (int) std::ceil (widest);
    }

    // The shared area in square pixels; 0 when the two are apart or merely touch.
    int tourOverlap (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        const auto both = a.getIntersection (b);
        return both.getWidth() * both.getHeight();
    }
}

namespace Gui
{
    int TutorialOverlay::badgeWidth() const
    {
        // Text plus 6 on either side, but at least 36: a text 20.3 wide gives 21 + 12 = 33, so 36,
        // and one 30.2 wide gives 43. The title's wrap width and the painted box both use this
        // result, which keeps them from colliding.
        if (badge.isEmpty())
            return 0;
        return std::max (36, (int) std::ceil (juce::Font (10.0f).getStringWidthFloat (badge)) + 12);
    }

    void TutorialOverlay::layoutBubble()
    {
        const auto* step = currentStep();
        if (step == nullptr || getWidth() <= 0 || getHeight() <= 0)
            return;

        // 1. What is highlighted, grown a little so the outline does not touch it.
        targetArea = {};
        // Without a showing target, or with an empty area, targetArea stays empty. The bubble then
        // goes to the middle, and neither outline nor arrow is drawn.
        if (auto* target = resolveTarget (*step); target != nullptr && target->isShowing())
            if (const auto area = highlightArea (*step, *target); ! area.isEmpty())
                targetArea = getLocalArea (target, area).expanded (4);

        // 2-4. Texts, laid out here and never in paint.
        const auto badgeSpace = badgeWidth();
        // The title starts 14 in and must stop 6 short of what stands to its right. Without a
        // badge that is the close button at 298, hence 278. With a badge 36 wide, the badge starts
        // at 256 and the title gets 236, ending at 250.
        titleLayout = tourLayout (step->title, juce::Font (16.0f, juce::Font::bold), selkor::palette::accent,
                                  (float) (badgeSpace > 0 ? 272 - badgeSpace : 278));
        titleHeight = (int) std::ceil (titleLayout.getHeight());
        bodyLayout = tourLayout (step->body, juce::Font (13.5f), selkor::palette::white, 292.0f, 1.0f);
        const auto bodyHeight = (int) std::ceil (bodyLayout.getHeight());

        const bool hasLink = getManualAddress().isNotEmpty();
        int linkHeight = 0;
        if (hasLink)
        {
            // The colour becomes part of the text layout, so a change of hover needs a new layout,
            // not just a repaint, to recolour the label.
            const auto colour = linkHovered ? selkor::palette::accent.brighter (0.2f) : selkor::palette::accent;
            // The box adds 30 to the label, 24 before it for the icon and 6 after, so 262 keeps
            // the widest box at the body's 292.
            linkLayout = tourLayout (linkLabel(), juce::Font (13.5f), colour, 262.0f);
            linkHeight = std::max (18, (int) std::ceil (linkLayout.getHeight()));
        }
        else
        {
            linkLayout = {};
        }

        const auto contentHeight = titleHeight + bodyHeight + (hasLink ? linkHeight + 6 : 0);
        // The 68 is 14 above the title, 6 between title and body, and 48 at the bottom for the
        // controls. With title 20, body 60 and link 18, the content is 104 and the bubble 172; the
        // link then spans 106 to 124 and the buttons start at 135.
        const auto bubbleHeight = contentHeight + 68;

        // 5-6. The usable region, the default place and the four candidates around the target.
        const auto region = getLocalBounds().reduced (tourMargin);
        // The outer max makes the left and top edges win when the region is too small. In an
        // overlay 300 wide the right-hand limit is 292 - 320 = -28, and x becomes 8.
        const auto clampIntoRegion = [&region, bubbleHeight] (juce::Point<int> p)
        {
            return juce::Point<int> (std::max (region.getX(), std::min (p.x, region.getRight() - tourBubbleWidth)),
                                     std::max (region.getY(), std::min (p.y, region.getBottom() - bubbleHeight)));
        };

        enum class Side { none, below, above, right, left };
        auto side = Side::none;
        auto origin = clampIntoRegion ({ region.getCentreX() - tourBubbleWidth / 2, region.getCentreY() - bubbleHeight / 2 });
        if (! targetArea.isEmpty())
        {
            const auto& t = targetArea;
            // The order is the preference: the first place that clears the target is taken, and on
            // equal overlap the earlier one stays.
            const std::pair<Side, juce::Point<int>> candidates[] = {
                { Side::below, { t.getCentreX() - tourBubbleWidth / 2, t.getBottom() + tourGap } },
                { Side::above, { t.getCentreX() - tourBubbleWidth / 2, t.getY() - tourGap - bubbleHeight } },
                { Side::right, { t.getRight() + tourGap, t.getCentreY() - bubbleHeight / 2 } },
                { Side::left, { t.getX() - tourBubbleWidth - tourGap, t.getCentreY() - bubbleHeight / 2 } },
            };
            int leastOverlap = -1;
            for (const auto& [candidateSide, position] : candidates)
            {
                // Clamp before measuring, since clamping can push the bubble back over the target.
                // In an overlay 600 high with a target ending at 580, a bubble 172 high wanted at
                // 590 lands at 420 and covers it.
                const auto clamped = clampIntoRegion (position);
                const auto overlap = tourOverlap ({ clamped.x, clamped.y, tourBubbleWidth, bubbleHeight }, t);
                if (leastOverlap < 0 || overlap < leastOverlap)
                {
                    leastOverlap = overlap;
                    side = candidateSide;
                    origin = clamped;
                }
                if (overlap == 0)
                    break;
            }
        }

        // 7. The user's drag moves it, within the region.
        bubbleOrigin = origin;
        // The offset is added to the undragged origin, so repeated layouts do not add up the drag.
        // Only the result is clamped; dragOffset keeps its value.
        const auto position = clampIntoRegion (bubbleOrigin + dragOffset);
        bubbleArea = { position.x, position.y, std::min (tourBubbleWidth, std::max (0, region.getWidth())),
                       std::min (bubbleHeight, std::max (0, region.getHeight())) };

        // 8. The arrow, only when the bubble stands clear of the target.
        arrowTip = {};
        const auto& b = bubbleArea;
        const auto& t = targetArea;
        // A zero arrowTip means no arrow, and paintBubble tests for exactly that.
        if (! t.isEmpty() && ! b.intersects (t))
        {
            // The side was chosen before the drag was applied, so the bubble's real position is
            // checked too; a bubble dragged from beside the target to below it takes the other
            // branch.
            const bool sideways = side == Side::left || side == Side::right;
            const bool rightOfTarget = b.getX() >= t.getRight();
            const bool leftOfTarget = b.getRight() <= t.getX();
            if (sideways && (rightOfTarget || leftOfTarget))
            {
                // The tip sits on the target's near edge but at most 24 from the bubble: with the
                // target's right edge at 200 and the bubble at 300, it stops at 276. Vertically it
                // keeps 12 away from the bubble's corners.
                const auto x = juce::jlimit (b.getX() - 24, b.getRight() + 24, rightOfTarget ? t.getRight() : t.getX());
                const auto y = juce::jlimit (b.getY() + 12, b.getBottom() - 12, t.getCentreY());
                arrowTip = { (float) x, (float) y };
            }
            else
            {
                const auto x = juce::jlimit (b.getX() + 12, b.getRight() - 12, t.getCentreX());
                // A bubble starting above the target's bottom points at its top edge, otherwise at
                // its bottom edge.
                const auto edge = b.getY() < t.getBottom() ? t.getY() : t.getBottom();
                const auto y = juce::jlimit (b.getY() - 24, b.getBottom() + 24, edge);
                arrowTip = { (float) x, (float) y };
            }
        }

        // 9. The manual link's box.
        linkArea = hasLink ? juce::Rectangle<int> (b.getX() + 14, b.getY() + titleHeight + bodyHeight + 26,
                                                   tourWidestLine (linkLayout) + 30, linkHeight)
                           : juce::Rectangle<int>();

        // 10. Controls and the counter, from the bubble's left edge and bottom.
        const auto controlsY = b.getBottom() - 37;
        backButton.setBounds (b.getX() + 10, controlsY, 26, 26);
        pauseButton.setBounds (b.getX() + 38, controlsY, 26, 26);
        nextButton.setBounds (b.getX() + 284, controlsY, 26, 26);
        closeButton.setBounds (b.getX() + b.getWidth() - 22, b.getY() + 4, 18, 18);
        if (exploreChip.isVisible())
        {
            const auto chipWidth = exploreChip.getPreferredWidth();
            // The chip and counter share the 212 between 72 and the next button at 284. A chip 100
            // wide leaves the counter 172 to 280. One 240 wide keeps its width, hangs 14 over
            // either end of the slot, and leaves the counter no room.
            const auto slot = std::min (chipWidth, 212);
            exploreChip.setBounds (b.getX() + 72 + (slot - chipWidth) / 2, b.getBottom() - 36, chipWidth, 24);
            counterArea = { b.getX() + 72 + slot, b.getBottom() - 38, std::max (0, 212 - slot - 4), 28 };
        }
        else
        {
            counterArea = { b.getX() + 64, b.getBottom() - 38, 216, 28 };
        }
    }

    //==============================================================================
    void TutorialOverlay::paint (juce::Graphics& g)
    {
        if (currentStep() == nullptr)
            return;

        // Everything dimmed but the target, which is outlined.
        juce::Path shade;
        shade.addRectangle (getLocalBounds().toFloat());
        if (! targetArea.isEmpty())
            shade.addRoundedRectangle (targetArea.toFloat(), 5.0f);
        // Even-odd filling turns the target's rectangle, lying inside the full-size one, into a
        // hole, which leaves the target undimmed.
        shade.setUsingNonZeroWinding (false);
        g.setColour (selkor::palette::black.withAlpha (0.74f));
        g.fillPath (shade);
        if (! targetArea.isEmpty())
        {
            g.setColour (selkor::palette::accent.withAlpha (0.9f));
            g.drawRoundedRectangle (targetArea.toFloat(), 5.0f, 2.0f);
        }

        paintBubble (g);
    }

    void TutorialOverlay::paintBubble (juce::Graphics& g) const
    {
        const auto b = bubbleArea;
        if (b.isEmpty())
            return;

        juce::Path body;
        // The largest area allowed to the shape has to take in the tip, so the bubble is joined
        // with a one-pixel square around it.
        if (arrowTip != juce::Point<float>())
            body.addBubble (b.toFloat(), b.toFloat().getUnion ({ arrowTip.x - 0.5f, arrowTip.y - 0.5f, 1.0f, 1.0f }), arrowTip, 6.0f, 16.0f);
        else
            body.addRoundedRectangle (b.toFloat(), 6.0f);
        g.setColour (selkor::palette::surfaceRaised);
        g.fillPath (body);
        g.setColour (selkor::palette::accent.withAlpha (0.6f));
        g.strokePath (body, juce::PathStrokeType (1.5f));

        // These insets repeat the ones layoutBubble used for the height and the link's box; they
        // must change together.
        titleLayout.draw (g, { (float) b.getX() + 14.0f, (float) b.getY() + 14.0f, titleLayout.getWidth(), (float) titleHeight });
        bodyLayout.draw (g, { (float) b.getX() + 14.0f, (float) (b.getY() + titleHeight + 20), 292.0f, bodyLayout.getHeight() });

        if (badge.isNotEmpty())
        {
            // Placed leftwards from the close button, so it follows that button's bounds.
            const auto close = closeButton.getBounds();
            const auto width = badgeWidth();
            const juce::Rectangle<float> box ((float) (close.getX() - width - 6), (float) (close.getY() + 1),
                                              (float) width, (float) (close.getHeight() - 2));
            const auto colour = badge == "DEMO" ? selkor::palette::accent : tourGrey;
            g.setColour (colour);
            g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
            g.setFont (juce::Font (10.0f));
            g.drawText (badge, box, juce::Justification::centred, false);
        }

        paintLink (g);

        g.setColour (tourGrey);
        g.setFont (juce::Font (11.0f));
        g.drawText (getCounterText(), counterArea, juce::Justification::centredRight, false);

        // The strip is empty while paused, and the test on dwellMs also prevents a division by
        // zero. At 1500 of 6000 ms it covers a quarter, 80 of 320 pixels.
        const auto progress = paused || dwellMs <= 0 ? 0.0f : std::min (1.0f, (float) elapsedMs / (float) dwellMs);
        g.setColour (selkor::palette::accent);
        g.fillRect (juce::Rectangle<float> ((float) b.getX(), (float) b.getBottom() - 3.0f, (float) b.getWidth() * progress, 3.0f));
    }

    void TutorialOverlay::paintLink (juce::Graphics& g) const
    {
        if (linkArea.isEmpty())
            return;
        const auto box = linkArea.toFloat();
        g.setColour (linkHovered ? tourLinkFill.brighter (0.12f) : tourLinkFill);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (selkor::palette::accent.withAlpha (linkHovered ? 0.6f : 0.3f));
        g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);

        // The icon needs this particular look-and-feel. With another one, or when no icon comes
        // back, the label is still drawn at the same indent.
        if (auto* lookAndFeel = dynamic_cast<selkor::LookAndFeel_V4*> (&const_cast<TutorialOverlay*> (this)->getLookAndFeel()))
        {
            const auto tint = linkHovered ? selkor::palette::accent.brighter (0.2f) : selkor::palette::accent;
            if (auto* icon = lookAndFeel->menuIcon (tourTutorialMenuIconId, tint, false))
                icon->drawWithin (g, { box.getX() + 6.0f, box.getCentreY() - 7.0f, 14.0f, 14.0f },
                                  juce::RectanglePlacement::centred, 1.0f);
        }
        linkLayout.draw (g, { box.getX() + 24.0f, box.getCentreY() - linkLayout.getHeight() / 2.0f,
                              linkLayout.getWidth(), linkLayout.getHeight() });
    }

    //==============================================================================
    TutorialOverlay::ChipButton::ChipButton (const juce::String& name) : juce::Button (name) {}

    // Takes ownership and drops the previous icon; null leaves the chip with text alone.
    void TutorialOverlay::ChipButton::setIcon (std::unique_ptr<juce::Drawable> drawable)
    {
        icon = std::move (drawable);
        repaint();
    }

    int TutorialOverlay::ChipButton::getPreferredWidth() const
    {
        // The 37 is what paintButton spends around the text: 8 before the icon, 14 for it, 5 after
        // it and 10 at the end.
        return (int) std::ceil (juce::Font (13.0f).getStringWidthFloat (getButtonText())) + 37;
    }

    void TutorialOverlay::ChipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        auto fill = selkor::palette::accent.withAlpha (0.85f);
        if (down)
            fill = fill.darker (0.15f);
        else if (highlighted)
            fill = selkor::palette::accent;
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (fill);
        g.fillRoundedRectangle ({ bounds.getX() + 0.5f, bounds.getY() + 2.0f, bounds.getWidth() - 1.0f, bounds.getHeight() - 4.0f }, 5.0f);

        // The icon shrinks once the chip is narrower than 32: at 24 wide it is 6, and at 18 or
        // less it vanishes. The text start moves with it, and its space is kept even when no icon
        // is set.
        const auto side = std::max (0.0f, std::min (14.0f, bounds.getWidth() - 18.0f));
        if (icon != nullptr && side > 0.0f)
            icon->drawWithin (g, { 8.0f, (bounds.getHeight() - side) / 2.0f, side, side }, juce::RectanglePlacement::centred, 1.0f);

        g.setColour (selkor::palette::black);
        g.setFont (juce::Font (13.0f));
        const auto textX = 8 + (int) side + 5;
        g.drawText (getButtonText(), textX, 0, std::max (0, getWidth() - textX), getHeight(), juce::Justification::centredLeft, false);
    }
}
