#include "Service/Patterns/DetachedNodes.h"

DetachedNodes::~DetachedNodes()
{
    restore();
}

void DetachedNodes::restore()
{
    // Last out, first back: two nodes of one parent get their own indices again.
    for (auto place = places.rbegin(); place != places.rend(); ++place)
        place->parent.addChild (place->node, place->index, nullptr);

    places.clear();
}

void DetachedNodes::detach (const juce::ValueTree& node)
{
    auto parent = node.getParent();

    if (! parent.isValid())
        return;

    const auto index = parent.indexOf (node);
    parent.removeChild (index, nullptr);
    places.push_back ({ node, parent, index });
}
