/*
 * Paints the bond's name, member count and part colours as a pill in the toolbar and opens the
 * bond menu when pressed. refresh() polls the engine, from the timer and after a menu action, and
 * keeps a snapshot of what it read. Painting uses that snapshot instead of the engine, so the
 * picture changes only through refresh(). The full label serves to detect changes and to work out
 * the preferred width; the text drawn is shortened at paint time to the width the toolbar really
 * gave.
 */
#include "Gui/Toolbar/BondChip.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Toolbar/SoundSituation.h"
#include "Selkor.h"
#include "SelkorEngine.h"

namespace
{
    const juce::String bondChipUnbondedTooltip ("Bond\nPlay as one instrument across your tracks");
    const juce::String bondChipMiddleDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    juce::Font bondChipFont() { return juce::Font (12.0f); }

    float bondChipGlyphWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        // Measures the box around the laid-out glyphs, white space included, rather than the
        // font's nominal string width.
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    /** The first form of the ladder whose width fits, or the last form when none does. */
    juce::String bondChipFittingForm (const juce::StringArray& ladder, const juce::Font& font, float width)
    {
        // Half a pixel of excess is tolerated: for a width of 40, forms 52, 40.4 and 25 wide give
        // the second. The order of the ladder decides, so an earlier form wins over a later one
        // that fits too.
        for (const auto& form : ladder)
            if (font.getStringWidthFloat (form) <= width + 0.5f)
                return form;

        return ladder.isEmpty() ? juce::String() : ladder[ladder.size() - 1];
    }

    juce::String bondChipUnbondedLabel (const juce::Font& font, float width)
    {
        return bondChipFittingForm (selkor::abbreviationLadder ("Bond", selkor::AbbreviationMode::plain), font, width);
    }
}

namespace Gui
{
    juce::String bondSendsLine (int roleBits)
    {
        juce::StringArray parts;

        // The order of the pairs is the order of the words; bits above 4 are ignored.
        for (const auto& [bit, name] : { std::pair { 1, "chord" }, std::pair { 2, "melodic" }, std::pair { 4, "rhythm" } })
            if ((roleBits & bit) != 0)
                parts.add (name);

        if (parts.isEmpty())
            return "this track sends no notes";

        // The last part is split off to take the "and": role bits 5 give "chord" and "rhythm",
        // joined as "chord and rhythm".
        auto joined = parts[parts.size() - 1];

        if (parts.size() > 1)
        {
            parts.remove (parts.size() - 1);
            joined = parts.joinIntoString (", ") + " and " + joined;
        }

        return "this track sends the " + joined + " notes";
    }

    juce::StringArray bondNameAndCountLines (const juce::String& bondName, int members)
    {
        juce::StringArray lines;

        if (bondName.trim().isNotEmpty())
            lines.add (bondName.trim());

        lines.add (bondMemberCountLine (members));
        return lines;
    }

    BondChip::BondChip (int itemId, SelkorEngine& engineToShow)
        : juce::ToolbarItemComponent (itemId, "bond", false),
          engine (engineToShow),
          menu (engineToShow, *this),
          tooltip (bondChipUnbondedTooltip)
    {
        // Needed here because refresh() sets the tooltip only when it differs from the stored one,
        // which already holds the unbonded text.
        setTooltip (tooltip);
        // Shows the effect of a menu action at once instead of at the next tick.
        menu.onChanged = [this] { refresh(); };
        startTimer (250);
        refresh();
    }

    BondChip::~BondChip()
    {
        stopTimer();
    }

    juce::String BondChip::composeLabel (const juce::Font& font, const juce::String& bondName,
                                         const juce::String& memberCount, float maxWidth)
    {
        // The count is never shortened: its width is set aside first and the name gets what
        // remains. With maxWidth 100 and a suffix of 20, a form of the name may be up to 80.5
        // wide.
        const auto suffix = bondChipMiddleDot + memberCount;
        const auto suffixWidth = font.getStringWidthFloat (suffix);

        if (const auto name = bondName.trim(); name.isNotEmpty())
            for (const auto& form : selkor::abbreviationLadder (name, selkor::AbbreviationMode::keepHalf))
                if (bondChipGlyphWidth (font, form) + suffixWidth <= maxWidth + 0.5f)
                    return form + suffix;

        // Reached when the name is blank or none of its forms fit. The last form of "Bonded" is
        // used even if it is too wide, so the result can exceed maxWidth.
        return bondChipFittingForm (selkor::abbreviationLadder ("Bonded", selkor::AbbreviationMode::plain), font,
                                    maxWidth - suffixWidth) + suffix;
    }

    juce::Array<juce::Colour> BondChip::barColours() const
    {
        // Each path returns at least one colour: a faint bar when unbonded, a stronger white one
        // when bonded without a part, else one bar per role bit.
        if (! engine.isBonded())
            return { juce::Colours::white.withAlpha (0.25f) };

        const auto role = engine.getBondRole();

        if (role == 0)
            return { juce::Colours::white.withAlpha (0.55f) };

        juce::Array<juce::Colour> colours;

        if ((role & 1) != 0)
            colours.add (selkor::palette::chord);

        if ((role & 2) != 0)
        {
            const auto use = melodicDeviceUse (engine, engine.getBondEmit());
            // Blue needs device B to be both used and sent while device A is not; with both
            // devices, or neither, the bar is red.
            const auto deviceB = use.usesDeviceB && use.sendsDeviceB && ! (use.usesDeviceA && use.sendsDeviceA);
            colours.add (deviceB ? selkor::palette::softBlue : selkor::palette::red);
        }

        if ((role & 4) != 0)
            colours.add (selkor::palette::accent);

        return colours;
    }

    juce::String BondChip::labelText() const
    {
        if (! engine.isBonded())
            return "Bond";

        return storedBondName (engine) + bondChipMiddleDot + juce::String (liveBondMemberCount (engine));
    }

    juce::StringArray BondChip::holdLines() const
    {
        if (! engine.isBonded())
            return {};

        auto lines = bondNameAndCountLines (storedBondName (engine), liveBondMemberCount (engine));
        lines.add (bondSendsLine (engine.getBondRole()));
        return lines;
    }

    void BondChip::refresh()
    {
        const auto label = labelText();
        const auto bars = barColours();
        // Taken on each refresh, changed or not, so that paint finds name, count and bonded state
        // from the same reading.
        shownBonded = engine.isBonded();
        shownName = storedBondName (engine);
        shownCount = juce::String (liveBondMemberCount (engine));

        // Runs every 250 ms, so layout and repaint are kept for a real change.
        if (label != shownLabel || bars != shownBars)
        {
            shownLabel = label;
            shownBars = bars;

            int preferred = 0, minimum = 0, maximum = 0;
            getToolbarItemSizes (0, false, preferred, minimum, maximum);

            // The toolbar lays out again only when the wanted width moves; a new label of equal
            // width just repaints. During construction there is no parent yet, so the width is
            // merely stored.
            if (preferred != preferredWidth)
            {
                preferredWidth = preferred;

                if (auto* toolbar = dynamic_cast<juce::Toolbar*> (getParentComponent()))
                    toolbar->resized();
            }

            repaint();
        }

        const auto& wanted = engine.isBonded() ? juce::String ("Bond") : bondChipUnbondedTooltip;

        if (wanted != tooltip)
        {
            tooltip = wanted;
            setTooltip (tooltip);
        }

        selkor::setHolds (*this, holdLines(), {});
    }

    void BondChip::timerCallback()
    {
        refresh();
    }

    // The base class is not called, so the menu opens on the press and the button's own click
    // handling does not run.
    void BondChip::mouseDown (const juce::MouseEvent&)
    {
        menu.show();
    }

    bool BondChip::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
    {
        // A false answer tells the toolbar that the item has no size for a vertical bar.
        if (isVertical)
            return false;

        preferredSize = unbondedWidth;

        if (engine.isBonded())
        {
            const auto labelWidth = (int) std::ceil (bondChipFont().getStringWidthFloat (labelText()));
            // Three bars and a label 60 wide give 30 + 16 + 60 = 106. Painting then takes 12 for
            // the margins, 28 for the bars and 5 for the gap, which leaves 61 for the text. Small
            // sums are raised to 96, large ones cut to 170.
            preferredSize = juce::jlimit (unbondedWidth, widestWidth,
                                          10 * juce::jmax (barColours().size(), 1) + 16 + labelWidth);
        }

        minSize = minimumWidth;
        maxSize = preferredSize;
        return true;
    }

    void BondChip::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool)
    {
        const auto pillHeight = juce::jmin (height - 2, 22);
        const auto top = (height - pillHeight) / 2;

        g.setColour (juce::Colours::white.withAlpha (isMouseOver ? 0.38f : 0.25f));

        // The half-pixel offsets put the 1 px line on whole pixels; an area too small for an
        // outline gets none.
        if (width - 3 > 0 && pillHeight - 1 > 0)
            g.drawRoundedRectangle (1.5f, (float) top + 0.5f, (float) (width - 3), (float) (pillHeight - 1), 3.0f, 1.0f);

        const auto& colours = shownBars;
        auto left = width < 13 ? 0 : width - 12;
        // Each bar is 8 px with 2 px between, so three take 3 * 10 - 2 = 28.
        const auto barsWidth = juce::jmax (colours.size(), 1) * 10 - 2;
        const auto blockWidth = juce::jmin (left, barsWidth);
        left -= blockWidth;

        const auto barHeight = juce::jlimit (0, 10, height - 10);
        auto x = 6 + (blockWidth - barsWidth) / 2;
        const auto barTop = top + (juce::jmax (pillHeight, 0) - barHeight) / 2;
        auto remaining = barsWidth;

        for (const auto& colour : colours)
        {
            const auto barWidth = juce::jmin (remaining, 8);
            remaining -= barWidth;

            if (barWidth > 0 && barHeight > 0)
            {
                g.setColour (colour);
                g.fillRoundedRectangle ((float) x, (float) barTop, (float) barWidth, (float) barHeight, 2.0f);
            }

            // The gap after the last bar comes out as 0, since nothing remains of the width by
            // then.
            const auto gap = juce::jmin (remaining, 2);
            remaining -= gap;
            x += barWidth + gap;
        }

        const auto textGap = juce::jmin (left, 5);
        left -= textGap;

        const auto font = bondChipFont();
        // The toolbar may squeeze the item down to its minimum width, so the label is fitted to
        // the space left here and not to the preferred width.
        const auto text = shownBonded ? composeLabel (font, shownName, shownCount, (float) left)
                                      : bondChipUnbondedLabel (font, (float) left);

        g.setColour (shownBonded ? juce::Colours::white : juce::Colours::white.withAlpha (0.55f));
        g.setFont (font);
        g.drawText (text, juce::Rectangle<int> (6 + blockWidth + textGap, top, left, juce::jmax (pillHeight, 0)),
                    juce::Justification::centredLeft, false);
    }
}
