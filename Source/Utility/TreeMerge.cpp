#include "Utility/TreeMerge.h"

#include <algorithm>
#include <array>
#include <functional>

namespace
{
    /** Equal values of the same kind: var's own comparison calls 1, 1.0, true and "1" equal. */
    bool isSameMergeValue (const juce::var& first, const juce::var& second)
    {
        if (! first.hasSameTypeAs (second))
            return false;

        if (first.isDouble())
            return (double) first == (double) second;

        if (const auto* firstItems = first.getArray())
        {
            const auto* secondItems = second.getArray();

            if (firstItems->size() != secondItems->size())
                return false;

            for (int i = 0; i < firstItems->size(); ++i)
                if (! isSameMergeValue (firstItems->getReference (i), secondItems->getReference (i)))
                    return false;

            return true;
        }

        return first == second;
    }

    /** The property names last seen on nodes of a few types, so that comparing nodes laid out
        alike reads no name off either: a read copies the name, which costs a counted reference,
        and a pattern is tens of thousands of steps laid out alike. A layout is checked on each
        node before it is trusted: every name found, in the order of the node's own storage. */
    class MergePropertyLayouts
    {
    public:
        /** Utility::hasSameTypeAndProperties, through the layouts kept. */
        bool same (const juce::ValueTree& first, const juce::ValueTree& second)
        {
            // Nodes come in runs of one type: the layout used last is tried first.
            if (auto& layout = layouts[lastUsed]; layout.type.isValid() && first.hasType (layout.type))
                return sameAs (layout, first, second);

            for (size_t i = 0; i < layouts.size(); ++i)
            {
                if (auto& layout = layouts[i]; layout.type.isValid() && first.hasType (layout.type))
                {
                    lastUsed = i;
                    return sameAs (layout, first, second);
                }
            }

            lastUsed = next;
            auto& layout = layouts[next];
            next = (next + 1) % layouts.size();
            layout.type = first.getType();

            if (! second.hasType (layout.type))
            {
                layout.names.clear();
                return false;
            }

            return learnAndCompare (layout, first, second);
        }

    private:
        enum class Answer { same, differs, unknown };

        struct Layout
        {
            juce::Identifier type;
            std::vector<juce::Identifier> names;
        };

        /** same for a node of layout's type. */
        static bool sameAs (Layout& layout, const juce::ValueTree& first, const juce::ValueTree& second)
        {
            if (! second.hasType (layout.type))
                return false;

            if (const auto answer = compare (first, second, layout.names); answer != Answer::unknown)
                return answer == Answer::same;

            return learnAndCompare (layout, first, second);
        }

        /** Differs or same where first is laid out as names; unknown where it is not. */
        static Answer compare (const juce::ValueTree& first, const juce::ValueTree& second,
                               const std::vector<juce::Identifier>& names)
        {
            const auto count = first.getNumProperties();

            if ((int) names.size() != count)
                return Answer::unknown;

            if (second.getNumProperties() != count)
                return Answer::differs;

            const juce::var* lastFirst = nullptr;
            const juce::var* lastSecond = nullptr;
            const std::less<const juce::var*> before;

            for (const auto& name : names)
            {
                const auto* firstValue = first.getPropertyPointer (name);

                if (firstValue == nullptr || (lastFirst != nullptr && ! before (lastFirst, firstValue)))
                    return Answer::unknown;

                // A name first has that second lacks, or holds out of first's order, differs.
                const auto* secondValue = second.getPropertyPointer (name);

                if (secondValue == nullptr || (lastSecond != nullptr && ! before (lastSecond, secondValue))
                    || ! isSameMergeValue (*firstValue, *secondValue))
                    return Answer::differs;

                lastFirst = firstValue;
                lastSecond = secondValue;
            }

            return Answer::same;
        }

        static bool learnAndCompare (Layout& layout, const juce::ValueTree& first, const juce::ValueTree& second)
        {
            layout.names.clear();

            for (int i = 0; i < first.getNumProperties(); ++i)
                layout.names.push_back (first.getPropertyName (i));

            return compare (first, second, layout.names) == Answer::same;
        }

        std::array<Layout, 8> layouts;
        size_t next = 0;
        size_t lastUsed = 0;
    };

    /** What one merge keeps from node to node: the layouts learnt and the writes made so far. */
    struct MergeRun
    {
        MergePropertyLayouts layouts;
        std::size_t writes = 0;
    };

    /** A copy of node in which the replaced nodes below it are copies of their replacements. */
    juce::ValueTree copyWithReplacements (const juce::ValueTree& node, const Utility::MergeReplacements& replacements)
    {
        const auto holdsReplaced = std::any_of (replacements.parents.begin(), replacements.parents.end(),
                                                [&node] (const juce::ValueTree& parent) { return parent == node || parent.isAChildOf (node); });

        if (! holdsReplaced)
            return node.createCopy();

        juce::ValueTree copy (node.getType());
        copy.copyPropertiesFrom (node, nullptr);
        const auto replacesChildren = replacements.coversChildrenOf (node);

        for (const auto& child : node)
            copy.appendChild (replacesChildren ? replacements.resolve (child).createCopy() : copyWithReplacements (child, replacements),
                              nullptr);

        return copy;
    }

    /** The node to put into the merged tree: the wanted one out of its parent, or a copy (with
        the replacements below it, when given). */
    juce::ValueTree takeMergeNode (const juce::ValueTree& wanted, bool adopt, const Utility::MergeReplacements* replacements = nullptr)
    {
        if (! adopt)
            return replacements != nullptr ? copyWithReplacements (wanted, *replacements) : wanted.createCopy();

        if (auto parent = wanted.getParent(); parent.isValid())
            parent.removeChild (wanted, nullptr);

        return wanted;
    }

    void mergeChildrenWith (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                            const Utility::MergeSources& sources, MergeRun& run);
    bool mergeChildAt (juce::ValueTree& parent, int index, const juce::ValueTree& wanted, juce::UndoManager* undo,
                       bool adopt, const Utility::MergeReplacements* replacements, MergeRun& run);

    /** Brings the children of a kept node to those of its wanted twin, which lies in another
        tree. In their order, which is the order they lie in memory; a wanted child taken out of
        the twin moves the ones after it down by one, which taken counts. Below a copied twin,
        replacements name the children read in place of the twin's own. */
    void mergeTwinChildren (juce::ValueTree& node, const juce::ValueTree& twin, juce::UndoManager* undo, bool adopt,
                            const Utility::MergeReplacements* replacements, MergeRun& run)
    {
        const auto count = twin.getNumChildren();

        if (count == 0 && node.getNumChildren() == 0)
            return;

        const auto* replaced = replacements != nullptr && replacements->coversChildrenOf (twin) ? replacements : nullptr;
        const auto wantedAt = [&] (int index)
        {
            auto child = twin.getChild (index);

            if (replaced != nullptr)
                return replaced->resolve (child);

            return child;
        };

        if (node.getNumChildren() != count)
        {
            std::vector<juce::ValueTree> wanted;
            wanted.reserve ((size_t) count);

            for (int i = 0; i < count; ++i)
                wanted.push_back (wantedAt (i));

            Utility::MergeSources sources;
            sources.adopt = adopt;
            sources.replacements = replacements;
            mergeChildrenWith (node, wanted, undo, sources, run);
            return;
        }

        auto taken = 0;

        for (int i = 0; i < count; ++i)
        {
            if (mergeChildAt (node, i, wantedAt (i - taken), undo, adopt, replacements, run))
                taken += adopt ? 1 : 0;
        }
    }

    /** Brings parent's child at index to wanted: kept (its children merged) where it reads
        alike, replaced otherwise; true when it was replaced. */
    bool mergeChildAt (juce::ValueTree& parent, int index, const juce::ValueTree& wanted, juce::UndoManager* undo,
                       bool adopt, const Utility::MergeReplacements* replacements, MergeRun& run)
    {
        auto child = parent.getChild (index);

        if (child == wanted)
            return false;

        if (run.layouts.same (child, wanted))
        {
            mergeTwinChildren (child, wanted, undo, adopt, replacements, run);
            return false;
        }

        parent.removeChild (index, undo);
        parent.addChild (takeMergeNode (wanted, adopt, replacements), index, undo);
        ++run.writes;
        return true;
    }

    /** A wanted node that is parent's child already must stand at its own index. */
    bool keepsMergePlaces (const juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted)
    {
        if (parent.getNumChildren() != (int) wanted.size())
            return false;

        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i].getParent() == parent && parent.getChild ((int) i) != wanted[i])
                return false;

        return true;
    }

    void mergeChildrenWith (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                            const Utility::MergeSources& sources, MergeRun& run)
    {
        const auto copiedAt = [&] (size_t index) { return sources.copied.size() == wanted.size() && sources.copied[index]; };
        const auto adoptsAt = [&] (size_t index) { return sources.adopt && ! copiedAt (index); };
        const auto replacementsAt = [&] (size_t index) { return adoptsAt (index) ? nullptr : sources.replacements; };
        auto* leftAsItWas = sources.leftAsItWas;

        if (leftAsItWas != nullptr)
            leftAsItWas->assign (wanted.size(), false);

        if (keepsMergePlaces (parent, wanted))
        {
            const auto skips = sources.knownSame.size() == wanted.size();

            for (size_t i = 0; i < wanted.size(); ++i)
            {
                const auto writesBefore = run.writes;

                if (! (skips && sources.knownSame[i]))
                    mergeChildAt (parent, (int) i, wanted[i], undo, adoptsAt (i), replacementsAt (i), run);

                if (leftAsItWas != nullptr)
                    (*leftAsItWas)[i] = run.writes == writesBefore;
            }

            return;
        }

        // Everything moves here: nothing is reported as left as it was.
        for (int i = parent.getNumChildren(); --i >= 0;)
        {
            const auto child = parent.getChild (i);

            if (std::find (wanted.begin(), wanted.end(), child) == wanted.end())
            {
                parent.removeChild (i, undo);
                ++run.writes;
            }
        }

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            if (parent.getChild ((int) i) != wanted[i])
            {
                parent.addChild (takeMergeNode (wanted[i], adoptsAt (i), replacementsAt (i)), (int) i, undo);
                ++run.writes;
            }
        }
    }
}

namespace Utility
{
bool hasSameTypeAndProperties (const juce::ValueTree& first, const juce::ValueTree& second)
{
    const auto count = first.getNumProperties();

    if (count != second.getNumProperties() || ! first.hasType (second.getType()))
        return false;

    for (int i = 0; i < count; ++i)
    {
        const auto name = first.getPropertyName (i);

        if (name != second.getPropertyName (i))
            return false;

        const auto* firstValue = first.getPropertyPointer (name);
        const auto* secondValue = second.getPropertyPointer (name);

        if (! isSameMergeValue (*firstValue, *secondValue))
            return false;
    }

    return true;
}

bool MergeReplacements::coversChildrenOf (const juce::ValueTree& node) const
{
    return std::find (parents.begin(), parents.end(), node) != parents.end();
}

juce::ValueTree MergeReplacements::resolve (const juce::ValueTree& wanted) const
{
    for (const auto& [original, replacement] : nodes)
        if (original == wanted)
            return replacement;

    return wanted;
}

void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                    const MergeSources& sources)
{
    MergeRun run;
    mergeChildrenWith (parent, wanted, undo, sources, run);
}

void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo, bool adopt,
                    const std::vector<bool>& knownSame)
{
    MergeSources sources;
    sources.adopt = adopt;
    sources.knownSame = knownSame;
    mergeChildren (parent, wanted, undo, sources);
}
}
