#include "Gui/Toolbar/ToolbarFitting.h"

#include "Gui/Controls/TextFitting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace selkor::toolbar
{
namespace
{
    /** Sizes an item reports as itself, never asking the shed rules: what the rules are
        computed from. */
    struct ItemSizes
    {
        bool shown = false;
        int preferred = 0, minimum = 0, maximum = 0;
    };

    ItemSizes ownSizes (juce::ToolbarItemComponent& item, int depth)
    {
        ItemSizes sizes;

        if (auto* sheddable = dynamic_cast<Sheddable*> (&item))
            sizes.shown = sheddable->getSheddableSizes (depth, false, sizes.preferred, sizes.minimum, sizes.maximum);
        else
            sizes.shown = item.getToolbarItemSizes (depth, false, sizes.preferred, sizes.minimum, sizes.maximum);

        if (! sizes.shown)
            sizes = {};

        return sizes;
    }

    bool isSeparatorItem (juce::ToolbarItemComponent& item)
    {
        if (item.getItemId() == juce::ToolbarItemFactory::separatorBarId)
            return true;

        auto* sheddable = dynamic_cast<Sheddable*> (&item);
        return sheddable != nullptr && sheddable->isSeparator();
    }

    bool isShedByLevel (const Sheddable* item, int level)
    {
        return item != nullptr && item->shedLevel >= 0 && item->shedLevel < level;
    }

    std::vector<juce::ToolbarItemComponent*> itemsOf (const juce::Toolbar& toolbar)
    {
        std::vector<juce::ToolbarItemComponent*> items;

        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (auto* item = toolbar.getItemComponent (i))
                items.push_back (item);

        return items;
    }

    //==============================================================================
    // The label width cache: chip widths are measured with a font, and toolbars ask often.
    std::map<std::pair<juce::String, int>, int>& labelWidths()
    {
        static std::map<std::pair<juce::String, int>, int> widths;
        return widths;
    }

    //==============================================================================
    // The fit cache: a layout pass asks every item, and every item asks whether the bar fits.
    struct FitEntry
    {
        // A bar deleted and another made at its address must not inherit its answer.
        juce::Component::SafePointer<juce::Toolbar> toolbar;
        int length;
        std::uint64_t itemHash;
        bool fits;
    };

    std::vector<FitEntry>& fitEntries()
    {
        static std::vector<FitEntry> entries;
        return entries;
    }

    bool fitQueryRunning = false;
    bool fitClearingPosted = false;

    /** The shed level of the bar the running fit query asks about. The query only reads sizes,
        so the level cannot change inside it, yet every item it asks would work it out again. */
    struct QueryShedLevel
    {
        const juce::Toolbar* toolbar = nullptr;
        int length = 0, depth = 0, level = 0;
    };

    QueryShedLevel queryShedLevel;

    /** The shed level a SheddingToolbar's layout pass worked out, with what it was worked out
        from: the bar's length and depth and each item's place, visibility and style. */
    struct PassShedLevel
    {
        struct Item
        {
            const juce::ToolbarItemComponent* item;
            juce::Rectangle<int> bounds;
            bool visible;
            juce::Toolbar::ToolbarItemStyle style;
        };

        const juce::Toolbar* toolbar = nullptr;   // the bar in its pass; none outside one
        bool known = false;
        int length = 0, depth = 0, level = 0;
        std::vector<Item> items;

        bool standsFor (const juce::Toolbar& bar) const
        {
            if (! known || length != bar.getLength() || depth != bar.getThickness() || (int) items.size() != bar.getNumItems())
                return false;

            for (int i = 0; i < bar.getNumItems(); ++i)
            {
                const auto* item = bar.getItemComponent (i);
                const auto& kept = items[(size_t) i];

                if (item != kept.item || item == nullptr || item->getBounds() != kept.bounds
                    || item->isVisible() != kept.visible || item->getStyle() != kept.style)
                    return false;
            }

            return true;
        }

        void keep (const juce::Toolbar& bar, int shedLevel)
        {
            known = true;
            length = bar.getLength();
            depth = bar.getThickness();
            level = shedLevel;
            items.clear();

            for (int i = 0; i < bar.getNumItems(); ++i)
                if (const auto* item = bar.getItemComponent (i))
                    items.push_back ({ item, item->getBounds(), item->isVisible(), item->getStyle() });
                else
                    items.push_back ({ nullptr, {}, false, juce::Toolbar::iconsOnly });
        }
    };

    PassShedLevel passShedLevel;

    void storeFit (const FitEntry& entry)
    {
        auto& entries = fitEntries();

        if (entries.size() >= 256)
            entries.clear();

        entries.push_back (entry);

        // Sizes change between turns (labels, visibility, fonts): keep an answer for one turn.
        if (! fitClearingPosted)
            fitClearingPosted = juce::MessageManager::callAsync ([]
            {
                fitEntries().clear();
                fitClearingPosted = false;
            });
    }

    /** The bar's items and their visibility, folded into one number; read without copying the
        list, as every size query of every item asks it. */
    std::uint64_t itemHash (const juce::Toolbar& toolbar)
    {
        auto hash = (std::uint64_t) toolbar.getNumItems();

        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (auto* item = toolbar.getItemComponent (i))
                hash = hash * 31u + 2u * (std::uint64_t) reinterpret_cast<std::uintptr_t> (item)
                     + (item->isVisible() ? 1u : 0u);

        return hash;
    }

    /** The minimum size the bar lays an item out with: the shed rules' answer. */
    int shedAwareMinimum (juce::ToolbarItemComponent& item, int depth)
    {
        int preferred = 0, minimum = 0, maximum = 0;

        if (! item.getToolbarItemSizes (depth, false, preferred, minimum, maximum))
            return 0;

        return minimum;
    }
}

int measureLabelWidth (const juce::String& text, int height)
{
    auto& widths = labelWidths();
    const auto key = std::make_pair (text, height);

    if (const auto found = widths.find (key); found != widths.end())
        return found->second;

    if (widths.size() > 512)
        widths.clear();

    const auto width = chipWidthFor (text, height);
    widths.emplace (key, width);
    return width;
}

void fitToolbarItemSizes (juce::ToolbarItemComponent& item, int depth, bool vertical,
                          int& preferred, int& maximum, int& minimum)
{
    const auto label = item.getButtonText();

    if (vertical || (preferred <= 0 && maximum <= 0) || label.isEmpty())
        return;

    const auto width = measureLabelWidth (label, depth);
    preferred = std::max (preferred, width);
    maximum = std::max (maximum, preferred);

    auto* toolbar = item.getToolbar();

    if (toolbar == nullptr || toolbarItemFitsCached (*toolbar))
        minimum = std::max (minimum, std::min (preferred, width));
}

bool toolbarItemFitsCached (juce::Toolbar& toolbar)
{
    const auto length = toolbar.getLength();

    // Items ask this from inside their size queries, which this query calls.
    if (fitQueryRunning || toolbar.isVertical() || length < 1)
        return true;

    const auto hash = itemHash (toolbar);
    const auto& entries = fitEntries();

    // Newest first: a layout pass asks about the bar it last stored. Each key is stored once.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->toolbar.getComponent() == &toolbar && entry->length == length && entry->itemHash == hash)
            return entry->fits;

    const auto items = itemsOf (toolbar);
    fitQueryRunning = true;
    queryShedLevel = {};
    int sum = 0;

    for (auto* item : items)
        if (const auto minimum = shedAwareMinimum (*item, toolbar.getThickness()); minimum >= 1)
            sum += minimum;

    fitQueryRunning = false;
    queryShedLevel = {};

    const auto fits = length >= sum;
    storeFit ({ juce::Component::SafePointer<juce::Toolbar> (&toolbar), length, hash, fits });
    return fits;
}

int currentShedLevel (juce::Toolbar& toolbar)
{
    const auto inQuery = fitQueryRunning;

    if (inQuery && queryShedLevel.toolbar == &toolbar && queryShedLevel.length == toolbar.getLength()
        && queryShedLevel.depth == toolbar.getThickness())
        return queryShedLevel.level;

    const auto inPass = ! inQuery && passShedLevel.toolbar == &toolbar;

    if (inPass && passShedLevel.standsFor (toolbar))
        return passShedLevel.level;

    const auto level = shedLevelOf (toolbar);

    if (inQuery)
        queryShedLevel = { &toolbar, toolbar.getLength(), toolbar.getThickness(), level };

    if (inPass)
        passShedLevel.keep (toolbar, level);

    return level;
}

void SheddingToolbar::resized()
{
    // A pass inside another one (this bar laid out again from an item that changed, or another
    // bar) keeps its own level; the outer pass then works its level out again, since what the
    // inner one followed may have changed its items.
    auto outer = std::move (passShedLevel);
    passShedLevel = {};
    passShedLevel.toolbar = keepsShedLevelInPass ? this : nullptr;
    juce::Toolbar::resized();
    passShedLevel = std::move (outer);
    passShedLevel.known = false;
}

int shedLevelOf (juce::Toolbar& toolbar)
{
    constexpr int levels = 6;
    std::array<int, levels> perLevel {};
    int sum = 0;

    for (auto* item : itemsOf (toolbar))
    {
        const auto minimum = ownSizes (*item, toolbar.getThickness()).minimum;
        sum += minimum;

        if (auto* sheddable = dynamic_cast<Sheddable*> (item);
            sheddable != nullptr && sheddable->shedLevel >= 0 && sheddable->shedLevel < levels)
            perLevel[(size_t) sheddable->shedLevel] += minimum;
    }

    int dropped = 0;

    while (sum > toolbar.getLength() && dropped < levels)
    {
        if (perLevel[(size_t) dropped] > 0)
            sum -= perLevel[(size_t) dropped];

        ++dropped;
    }

    return dropped;
}

bool groupStraddlesEdge (juce::Toolbar& toolbar, int group)
{
    const auto level = currentShedLevel (toolbar);
    const auto depth = toolbar.getThickness();
    std::vector<std::pair<int, bool>> ends;  // (end position, in the group)
    int position = 0;

    for (auto* item : itemsOf (toolbar))
    {
        auto* sheddable = dynamic_cast<Sheddable*> (item);

        if (isShedByLevel (sheddable, level))
            continue;

        position += ownSizes (*item, depth).minimum;
        ends.emplace_back (position, sheddable != nullptr && sheddable->shedGroup == group);
    }

    if (position <= toolbar.getLength())
        return false;

    const auto edge = toolbar.getLength() - depth / 2.0 - 8.0;
    bool endsBefore = false, endsBeyond = false;

    for (const auto& [end, inGroup] : ends)
    {
        if (! inGroup)
            continue;

        endsBefore = endsBefore || end <= edge;
        endsBeyond = endsBeyond || end > edge;
    }

    return endsBefore && endsBeyond;
}

bool isShed (juce::Toolbar& toolbar, const Sheddable& item)
{
    if (isShedByLevel (&item, currentShedLevel (toolbar)))
        return true;

    return item.shedGroup > 0 && groupStraddlesEdge (toolbar, item.shedGroup);
}

bool itemShowsAtLevel (juce::Toolbar& toolbar, juce::ToolbarItemComponent& item, int level)
{
    if (isSeparatorItem (item) || item.getItemId() < 0 || isShedByLevel (dynamic_cast<Sheddable*> (&item), level))
        return false;

    const auto sizes = ownSizes (item, toolbar.getThickness());
    return sizes.preferred > 0 || sizes.minimum > 0;
}

bool separatorIsRedundant (juce::ToolbarItemComponent& separator, juce::Toolbar& toolbar)
{
    const auto items = itemsOf (toolbar);
    const auto found = std::find (items.begin(), items.end(), &separator);

    if (found == items.end())
        return false;

    const auto index = (int) std::distance (items.begin(), found);
    const auto level = currentShedLevel (toolbar);

    bool showsBefore = false;

    for (int i = index - 1; i >= 0 && ! isSeparatorItem (*items[(size_t) i]); --i)
        if (itemShowsAtLevel (toolbar, *items[(size_t) i], level))
        {
            showsBefore = true;
            break;
        }

    if (! showsBefore)
        return true;

    for (int i = index + 1; i < (int) items.size(); ++i)
    {
        // A separator further on takes over: this one still divides what stands before it.
        if (isSeparatorItem (*items[(size_t) i]))
            return false;

        if (itemShowsAtLevel (toolbar, *items[(size_t) i], level))
            return false;
    }

    return true;
}

bool shedAwareItemSizes (juce::ToolbarItemComponent& item, Sheddable& sheddable, int depth, bool vertical,
                         int& preferred, int& minimum, int& maximum)
{
    if (auto* toolbar = item.getToolbar(); toolbar != nullptr && isShed (*toolbar, sheddable))
        return false;

    if (! sheddable.getSheddableSizes (depth, vertical, preferred, minimum, maximum))
        return false;

    sheddable.lastPreferredSize = preferred;
    return true;
}

//==============================================================================
ShedSeparator::ShedSeparator (int itemId)
    : juce::ToolbarItemComponent (itemId, {}, false)
{
    setInterceptsMouseClicks (false, false);
}

bool ShedSeparator::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (auto* toolbar = getToolbar(); toolbar != nullptr && separatorIsRedundant (*this, *toolbar))
        return false;

    return shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool ShedSeparator::getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (vertical || depth < 1)
        return false;

    const auto a = std::max (1, juce::roundToInt (depth * 0.1));
    preferred = maximum = 3 * a;
    minimum = 3 * std::min (a, 4);
    return true;
}

bool ShedSeparator::showsBar() const
{
    auto* toolbar = getToolbar();

    if (toolbar == nullptr)
        return false;

    const auto items = itemsOf (*toolbar);
    const auto found = std::find (items.begin(), items.end(), this);

    for (auto it = found == items.end() ? found : std::next (found); it != items.end(); ++it)
    {
        if (! (*it)->isVisible())
            continue;

        if (isSeparatorItem (**it))
            return false;

        if ((*it)->getWidth() > 0)
            return true;
    }

    return false;
}

void ShedSeparator::paint (juce::Graphics& g)
{
    if (! showsBar())
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (findColour (juce::Toolbar::separatorColourId, true));
    g.fillRect (w * 0.5f - w / 30.0f, h * 0.1f, w / 15.0f, h * 0.8f);
}
}
