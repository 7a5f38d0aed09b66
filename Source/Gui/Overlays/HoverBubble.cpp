/*
 * Turns tooltip content into a styled text layout, works out where its bubble goes and draws it
 * with an arrow to the target. The manager's static functions give the text width limit and the
 * placement, and the bubble does the measuring and painting. Content and width limit must be set
 * before the size is measured, and the placement needs that size. Layouts are rebuilt only when
 * the content key or the width limit changes. Margins are shared between measuring, placing and
 * painting, so their numbers have to change together.
 */
#include "Gui/Overlays/HoverBubbleManager.h"

#include "Selkor.h"

namespace
{
    // Values other than 1 and 2, negative ones included, get the dim colour.
    juce::Colour hoverBubbleSeverityColour (int severity)
    {
        if (severity == 2) return selkor::palette::textError;
        if (severity == 1) return selkor::palette::accent;
        return selkor::palette::textDim;
    }
}

namespace Gui
{
    juce::String HoverBubbleManager::BubbleText::joined() const
    {
        juce::StringArray pieces;
        if (title.isNotEmpty())
            pieces.add (title);
        pieces.addArray (details);
        pieces.addArray (lines);
        pieces.addArray (gestures);
        return pieces.joinIntoString ("\n");
    }

    bool HoverBubbleManager::BubbleText::isEmpty() const
    {
        return title.isEmpty() && details.isEmpty() && lines.isEmpty() && gestures.isEmpty();
    }

    HoverBubbleManager::Bubble::Bubble (juce::Font baseFont, float maxTextWidth, juce::Colour outlineColour)
        : font (std::move (baseFont)), maxWidth (maxTextWidth)
    {
        setColour (backgroundColourId, selkor::palette::surfaceRaised);
        setColour (outlineColourId, outlineColour);
        // The pointer acts on what lies beneath the bubble, as if the bubble were not there.
        setInterceptsMouseClicks (false, false);
    }

    void HoverBubbleManager::Bubble::setContent (const BubbleText& content)
    {
        // The title is repeated because the joined text alone cannot tell a bold title from a
        // first detail. A title "A" with a line "B" of severity 2 gives "A\nB\n#A\n%2", so a
        // change of severity alone also restyles the text. A line without a severity counts as 0.
        auto key = content.joined() + "\n#" + content.title + "\n%";
        for (int i = 0; i < content.lines.size(); ++i)
            key << (i < content.severities.size() ? content.severities[i] : 0);
        if (key == contentKey)
            return;
        contentKey = key;

        text = {};
        text.setJustification (juce::Justification::centred);
        const auto plain = font.withStyle (juce::Font::plain);
        bool first = true;
        const auto append = [&] (const juce::String& piece, const juce::Font& pieceFont, juce::Colour colour)
        {
            // The line break goes before each piece except the first, so the text has no empty
            // last line to add to its measured height.
            text.append ((first ? juce::String() : juce::String ("\n")) + piece, pieceFont, colour);
            first = false;
        };

        if (content.title.isNotEmpty())
            append (content.title, font.withStyle (juce::Font::bold), selkor::palette::textPrimary);
        for (const auto& line : content.details)
            append (line, plain, selkor::palette::textPrimary);
        for (int i = 0; i < content.lines.size(); ++i)
            append (content.lines[i], plain, hoverBubbleSeverityColour (i < content.severities.size() ? content.severities[i] : 0));
        for (const auto& gesture : content.gestures)
            append (gesture, plain, selkor::palette::textFaint);
        buildLayout();
    }

    // Uses the same contentKey as setContent, and the base font as given, in one colour.
    void HoverBubbleManager::Bubble::setText (const juce::String& newText)
    {
        if (newText == contentKey)
            return;
        contentKey = newText;
        text = {};
        text.setJustification (juce::Justification::centred);
        text.append (newText, font, selkor::palette::textPrimary);
        buildLayout();
    }

    void HoverBubbleManager::Bubble::setWidthLimit (float limit)
    {
        if (juce::approximatelyEqual (limit, widthLimit))
            return;
        widthLimit = limit;
        buildLayout();
    }

    void HoverBubbleManager::Bubble::buildLayout()
    {
        // The narrower limit wins: the one for the current owner or the bubble's own maximum.
        layout.createLayout (text, std::min (widthLimit, maxWidth));
        ++layoutBuilds;
        repaint();
    }

    juce::Point<int> HoverBubbleManager::Bubble::measuredContentSize() const
    {
        // The extra 14 and 8 are twice the 7 and 4 that paintContent takes off each side. Text of
        // 100 by 30 measures 114 by 38.
        return { juce::roundToInt (layout.getWidth()) + 14, juce::roundToInt (layout.getHeight()) + 8 };
    }

    void HoverBubbleManager::Bubble::setPlacement (juce::Rectangle<int> contentInBubble, juce::Point<int> tipInBubble)
    {
        contentArea = contentInBubble;
        arrowTip = tipInBubble;
        repaint();
    }

    void HoverBubbleManager::Bubble::getContentSize (int& width, int& height)
    {
        const auto size = measuredContentSize();
        width = size.x;
        height = size.y;
    }

    void HoverBubbleManager::Bubble::paint (juce::Graphics& g)
    {
        if (! hasContent() || contentArea.isEmpty())
            return;

        // Half a pixel inwards keeps the 1 px outline, which is centred on the path, within the
        // content area.
        const auto body = contentArea.toFloat().reduced (0.5f);
        const auto tip = arrowTip.toFloat();
        // Limits the arrow's base on small bubbles: content of 114 by 38 gives min (22.6, 7.4, 15)
        // = 7.4.
        const auto arrowBase = std::min ({ body.getWidth() * 0.2f, body.getHeight() * 0.2f, 15.0f });
        juce::Path path;
        // The union must hold the tip itself: an empty rectangle would add nothing to it.
        path.addBubble (body, body.getUnion (juce::Rectangle<float> (tip.x - 0.5f, tip.y - 0.5f, 1.0f, 1.0f)), tip, 5.0f, arrowBase);

        g.setColour (findColour (backgroundColourId));
        g.fillPath (path);
        g.setColour (findColour (outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));

        juce::Graphics::ScopedSaveState saved (g);
        // The clip is given in bubble coordinates, so it has to come before the origin moves to
        // the content's corner.
        g.reduceClipRegion (contentArea);
        g.setOrigin (contentArea.getPosition());
        paintContent (g, contentArea.getWidth(), contentArea.getHeight());
    }

    void HoverBubbleManager::Bubble::paintContent (juce::Graphics& g, int width, int height)
    {
        layout.draw (g, juce::Rectangle<int> (0, 0, width, height).reduced (7, 4).toFloat());
    }

    float HoverBubbleManager::widthLimitFor (int ownerWidth)
    {
        // 42 is the 28 px placementFor adds around the content plus the 14 px of text padding. In
        // an owner 200 wide, text of 158 makes content of 172 and a bubble of exactly 200.
        return (float) std::min (std::max (ownerWidth - 42, 1), 420);
    }

    HoverBubbleManager::Placement HoverBubbleManager::placementFor (juce::Point<int> contentSize, juce::Rectangle<int> target,
                                                                   int ownerWidth, int ownerHeight)
    {
        const auto contentWidth = juce::jlimit (1, std::max (ownerWidth - 28, 1), contentSize.x);
        const auto contentHeight = juce::jlimit (1, std::max (ownerHeight - 28, 1), contentSize.y);
        const auto bubbleWidth = contentWidth + 28;
        const auto bubbleHeight = contentHeight + 28;

        Placement placement;
        const auto roomAbove = target.getY();
        const auto roomBelow = ownerHeight - target.getBottom();
        // Above is preferred. Below is chosen only when the space above is too small and also
        // smaller than the space below.
        placement.below = roomAbove < contentHeight + 22 && roomAbove < roomBelow;

        // If the owner is smaller than the bubble, the upper limit becomes 0 and the bubble starts
        // at the edge.
        const auto x = juce::jlimit (0, std::max (0, ownerWidth - bubbleWidth), target.getCentreX() - bubbleWidth / 2);
        // Both cases leave 8 px between content and target for the arrow: the content starts 14 px
        // into the bubble, and the bubble overlaps the target by 6.
        const auto wantedY = placement.below ? target.getBottom() - 6 : target.getY() - contentHeight - 22;
        const auto y = juce::jlimit (0, std::max (0, ownerHeight - bubbleHeight), wantedY);

        placement.bounds = { x, y, bubbleWidth, bubbleHeight };
        placement.content = { 14, 14, contentWidth, contentHeight };
        // Measured from the clamped position, so the arrow still points at the target when the
        // bubble was pushed sideways. With content of 114 by 38, an owner of 400 by 300 and a 40
        // by 20 target at (10, 20), the bubble goes below at (0, 34) with its tip at (30, 6).
        placement.tip = { target.getCentreX() - x, (placement.below ? target.getBottom() : target.getY()) - y };
        return placement;
    }
}
