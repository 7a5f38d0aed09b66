/*
 * Works out how wide the two spacers around one toolbar item must be for that item to sit in the
 * middle of the row, and reports those widths to the bar. centringPair sums the sizes on both
 * sides of the target, derives the pair by arithmetic, then rehearses the bar's layout to correct
 * what rounding or stretching moved. Each spacer asks for the whole pair when its size is
 * requested and picks its own side, so neither depends on the other being measured first. A
 * file-wide flag cuts the recursion between measured items and the pair.
 */
#include "Gui/Toolbar/CentringSpacer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace selkor::toolbar
{
namespace
{
    // The items a pair asks for their sizes may ask for the pair again through the fit rules.
    bool centringPairRunning = false;

    /** One item of the rehearsed row, with the sizes the bar will lay it out with. */
    struct CentringEntry
    {
        int preferred = 0, minimum = 0, maximum = 0, order = 2;
        bool centring = false;   // a centring spacer: fixed at the pair's width
        bool before = false;     // ... placed before the target
        bool target = false;
    };

    /** The framework's own spacers stretch first (flexible) and second (fixed and bars). */
    int centringStretchOrder (int itemId)
    {
        if (itemId == juce::ToolbarItemFactory::flexibleSpacerId)
            return 0;

        if (itemId == juce::ToolbarItemFactory::spacerId || itemId == juce::ToolbarItemFactory::separatorBarId)
            return 1;

        return 2;
    }

    /** The target's centre in a bar of that length, laid out as the bar will lay it out. */
    double centringTargetCentre (const std::vector<CentringEntry>& row, CentringPair pair, int length)
    {
        juce::StretchableObjectResizer resizer;

        // Every entry adds exactly one resizer item, so index i means the same in both lists when
        // the sizes are read back below.
        for (const auto& entry : row)
        {
            if (entry.centring)
            {
                const auto width = entry.before ? pair.left : pair.right;
                // Equal minimum and maximum pin the spacer at the trial width, so the rehearsal
                // shows what that width does to the target.
                resizer.addItem (width, width, width, 2);
            }
            else
            {
                resizer.addItem (entry.preferred, entry.minimum, entry.maximum, entry.order);
            }
        }

        resizer.resizeToFit (length);
        int before = 0;

        for (int i = 0; i < resizer.getNumItems(); ++i)
        {
            const auto size = (int) resizer.getItemSize (i);

            if (row[(size_t) i].target)
                return before + size / 2.0;

            before += size;
        }

        return length / 2.0;
    }
}

CentringPair centringPair (juce::Toolbar& toolbar, int length, int depth, int targetId)
{
    // A nested request gets (0, 0) while the outer call carries on.
    if (length < 1 || depth < 1 || toolbar.isVertical() || centringPairRunning)
        return {};

    const juce::ScopedValueSetter<bool> running (centringPairRunning, true);

    std::vector<CentringEntry> row;
    double leftSum = 0.0, rightSum = 0.0, targetWidth = 0.0;
    int leftFlexible = 0, rightFlexible = 0;
    bool met = false;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
    {
        auto* item = toolbar.getItemComponent (i);

        if (item == nullptr)
            continue;

        // Centring spacers enter the row without being asked for sizes, since their answer is what
        // is being computed.
        if (dynamic_cast<CentringSpacer*> (item) != nullptr)
        {
            CentringEntry entry;
            entry.centring = true;
            entry.before = ! met;
            row.push_back (entry);
            continue;
        }

        const auto itemId = item->getItemId();
        const auto flexible = itemId == juce::ToolbarItemFactory::flexibleSpacerId;

        if (flexible)
            ++(met ? rightFlexible : leftFlexible);

        CentringEntry entry;
        entry.order = centringStretchOrder (itemId);

        if (! item->getToolbarItemSizes (depth, false, entry.preferred, entry.minimum, entry.maximum))
            continue;

        if (! flexible)
        {
            const auto preferred = entry.preferred < 1 ? 0 : entry.preferred;

            // The first item with the target id is the target; a later one with the same id adds
            // to the right sum.
            if (! met && itemId == targetId)
            {
                met = true;
                entry.target = true;
                targetWidth = preferred;
            }
            else
            {
                (met ? rightSum : leftSum) += preferred;
            }
        }

        row.push_back (entry);
    }

    if (! met)
        return {};

    // The room on either side of a centred target. A 400 px bar with a 40 px target gives 180;
    // with 100 px of items on the left, 60 px on the right and no flexible spacers, the pair
    // becomes 80 and 120.
    const auto half = length / 2.0 - targetWidth / 2.0;

    if (half - leftSum < 0.0 || half - rightSum < 0.0)
        return {};

    // Each flexible spacer keeps what the fuller side leaves it; under 4 px the row is too full.
    double flexibleWidth = 0.0;

    if (leftFlexible + rightFlexible >= 1)
    {
        // A side without flexible spacers gets a huge share, so min picks the other side.
        const auto leftShare = leftFlexible > 0 ? (half - leftSum) / leftFlexible : 1.0e9;
        const auto rightShare = rightFlexible > 0 ? (half - rightSum) / rightFlexible : 1.0e9;
        flexibleWidth = std::floor (std::min (leftShare, rightShare));

        if (flexibleWidth < 4.0)
            return {};
    }

    // juce::roundToInt takes halves to the even neighbour, as the bar's own arithmetic does.
    CentringPair pair;
    pair.left = std::max (0, juce::roundToInt (half - leftSum - leftFlexible * flexibleWidth));
    // The right spacer takes the remainder rather than its own rounding, so the widths add up to
    // the bar's length unless it is clamped at 0.
    pair.right = std::max (0, length - (int) ((leftFlexible + rightFlexible) * flexibleWidth)
                                  - juce::roundToInt (leftSum + targetWidth + rightSum) - pair.left);

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto offset = juce::roundToInt (centringTargetCentre (row, pair, length) - length / 2.0);
        // A positive offset means the target sits too far right, so width moves from the left
        // spacer to the right one. The limits keep both at 0 or more, and their sum stays the
        // same.
        const auto shift = offset >= -pair.right ? std::min (pair.left, offset) : -pair.right;

        if (shift == 0)
            break;

        pair.left -= shift;
        pair.right += shift;
    }

    return pair;
}

//==============================================================================
CentringSpacer::CentringSpacer (int itemId, int targetItemId)
    : juce::ToolbarItemComponent (itemId, {}, false), targetId (targetItemId)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

bool CentringSpacer::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    auto* toolbar = getToolbar();

    if (vertical || depth < 1 || toolbar == nullptr)
        return false;

    preferred = minimum = maximum = 0;

    // A shed spacer still answers true, with zero sizes, and skips measuring the row.
    if (isShed (*toolbar, *this))
        return true;

    const auto pair = centringPair (*toolbar, toolbar->getLength(), depth, targetId);
    // The minimum stays 0, so the bar may squeeze the spacer when the row runs short.
    preferred = maximum = standsBeforeTarget() ? pair.left : pair.right;
    lastPreferredSize = preferred;
    return true;
}

bool CentringSpacer::getSheddableSizes (int, bool vertical, int& preferred, int& minimum, int& maximum)
{
    preferred = minimum = maximum = 0;
    return ! vertical;
}

// Whichever comes first in the bar decides, this spacer or an item with the target id. Without
// such an item the answer is true, but the pair is (0, 0) then.
bool CentringSpacer::standsBeforeTarget() const
{
    auto* toolbar = getToolbar();

    if (toolbar == nullptr)
        return false;

    for (int i = 0; i < toolbar->getNumItems(); ++i)
    {
        auto* item = toolbar->getItemComponent (i);

        if (item == this)
            return true;

        if (item != nullptr && item->getItemId() == targetId)
            return false;
    }

    return false;
}
}
