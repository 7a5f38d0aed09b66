#include "Utility/TreeMerge.h"

#include "Utility/ParallelJobs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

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

        // The framework compares blocks with memcmp even when both are empty, whose data is a
        // null pointer then; sizes first, and the bytes only of blocks that hold some.
        if (const auto* firstBytes = first.getBinaryData())
        {
            const auto* secondBytes = second.getBinaryData();
            return firstBytes->getSize() == secondBytes->getSize()
                   && (firstBytes->isEmpty() || std::memcmp (firstBytes->getData(), secondBytes->getData(), firstBytes->getSize()) == 0);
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

    /** A value a write can bring exactly: one of the same plain kind that the framework's own
        comparison, which decides whether a write through undo happens, also calls different. */
    bool isWritableOverValue (const juce::var& value, const juce::var& wanted)
    {
        const auto plain = value.isInt() || value.isInt64() || value.isBool() || value.isDouble() || value.isString();
        return plain && value.hasSameTypeAs (wanted) && value != wanted;
    }

    /** True when node differs from wanted only in what writes can bring in wanted's order: the
        same type; its properties, less those wanted lacks, follow wanted's order and each holds
        an equal value or one writable over; the ones it lacks come last in wanted. Such a node is
        kept and written, instead of replacing its whole subtree (a lane of hundreds of steps whose
        pass counter moved, or that a load left without one). */
    bool canWriteValuesInPlace (const juce::ValueTree& node, const juce::ValueTree& wanted)
    {
        if (! node.hasType (wanted.getType()))
            return false;

        const auto wantedCount = wanted.getNumProperties();
        auto matched = 0;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto* wantedValue = wanted.getPropertyPointer (name);

            if (wantedValue == nullptr)
                continue;

            if (matched >= wantedCount || wanted.getPropertyName (matched) != name)
                return false;

            const auto& value = *node.getPropertyPointer (name);

            if (! isSameMergeValue (value, *wantedValue) && ! isWritableOverValue (value, *wantedValue))
                return false;

            ++matched;
        }

        return true;
    }

    /** Brings node's properties to wanted's where canWriteValuesInPlace holds: the ones wanted
        lacks go, differing values are written and the missing ones come in last, in order. */
    void writeDifferingValues (juce::ValueTree& node, const juce::ValueTree& wanted, juce::UndoManager* undo)
    {
        for (auto i = node.getNumProperties(); --i >= 0;)
            if (const auto name = node.getPropertyName (i); ! wanted.hasProperty (name))
                node.removeProperty (name, undo);

        for (int i = 0; i < wanted.getNumProperties(); ++i)
        {
            const auto name = wanted.getPropertyName (i);
            const auto& wantedValue = *wanted.getPropertyPointer (name);
            const auto* value = node.getPropertyPointer (name);

            if (value == nullptr || ! isSameMergeValue (*value, wantedValue))
                node.setProperty (name, wantedValue, undo);
        }
    }

    /** The node a merge reads in place of wanted: its replacement, held in resolved, when
        resolving, or wanted itself, taking no counted reference to it (a merge reads tens of
        thousands of nodes, and each reference taken is an atomic write). */
    const juce::ValueTree& readInPlaceOf (const juce::ValueTree& wanted, const Utility::MergeReplacements* replacements,
                                          bool resolves, std::optional<juce::ValueTree>& resolved)
    {
        if (! resolves || replacements == nullptr)
            return wanted;

        resolved = replacements->resolve (wanted);
        return *resolved;
    }

    /** What one merge keeps from node to node: the layouts learnt and the writes made so far. */
    struct MergeRun
    {
        MergePropertyLayouts layouts;
        std::size_t writes = 0;

        // Kept nodes found, side by side, with children that read as their twins' all the way
        // down: the merge passes by what lies below them. Only nodes this near the top are looked up.
        static constexpr int knownDepth = 2;
        std::vector<juce::ValueTree> childrenKnownAlike;
        int depth = 0;

        bool knowsChildrenAlike (const juce::ValueTree& node) const
        {
            return depth < knownDepth && std::find (childrenKnownAlike.begin(), childrenKnownAlike.end(), node) != childrenKnownAlike.end();
        }
    };

    /** A copy of node in which the replaced nodes at or below it carry their replacements'
        properties. Node may be a replacement itself: the children copied are its original's. */
    juce::ValueTree copyWithReplacements (const juce::ValueTree& node, const Utility::MergeReplacements& replacements)
    {
        const auto original = replacements.originalOf (node);
        const auto holdsReplaced = std::any_of (replacements.parents.begin(), replacements.parents.end(),
                                                [&original] (const juce::ValueTree& parent)
                                                { return parent == original || parent.isAChildOf (original); });

        if (original == node && ! holdsReplaced)
            return node.createCopy();

        juce::ValueTree copy (node.getType());
        copy.copyPropertiesFrom (node, nullptr);
        const auto replacesChildren = replacements.coversChildrenOf (original);

        for (const auto& child : original)
            copy.appendChild (copyWithReplacements (replacesChildren ? replacements.resolve (child) : child, replacements),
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
                            const Utility::MergeSources& sources, MergeRun& run, bool resolvesWanted = false);

    bool readAlikeWith (const juce::ValueTree& first, const juce::ValueTree& second, MergePropertyLayouts& layouts,
                        const Utility::MergeReplacements* replacements = nullptr, bool resolvesSecond = false);

    /** True when first's children read as second's, as readAlikeWith reads them. */
    bool childrenReadAlike (const juce::ValueTree& first, const juce::ValueTree& second, MergePropertyLayouts& layouts,
                            const Utility::MergeReplacements* replacements);

    bool mergeChildAt (juce::ValueTree& parent, int index, const juce::ValueTree& wanted, juce::UndoManager* undo,
                       bool adopt, const Utility::MergeReplacements* replacements, MergeRun& run, bool resolvesWanted);

    /** Brings the children of a kept node to those of its wanted twin, which lies in another
        tree. In their order, which is the order they lie in memory; a wanted child taken out of
        the twin moves the ones after it down by one, which taken counts. Below a copied twin,
        replacements name the children read with other properties. */
    void mergeTwinChildren (juce::ValueTree& node, const juce::ValueTree& twin, juce::UndoManager* undo, bool adopt,
                            const Utility::MergeReplacements* replacements, MergeRun& run)
    {
        const auto count = twin.getNumChildren();

        if ((count == 0 && node.getNumChildren() == 0) || run.knowsChildrenAlike (node))
            return;

        const juce::ScopedValueSetter<int> deeper (run.depth, run.depth + 1);

        // Only a parent of replaced nodes has its children looked up among the replacements.
        const auto resolves = replacements != nullptr && replacements->coversChildrenOf (twin);

        if (node.getNumChildren() != count)
        {
            std::vector<juce::ValueTree> wanted;
            wanted.reserve ((size_t) count);

            for (const auto& child : twin)
                wanted.push_back (child);

            Utility::MergeSources sources;
            sources.adopt = adopt;
            sources.replacements = replacements;
            mergeChildrenWith (node, wanted, undo, sources, run, resolves);
            return;
        }

        auto taken = 0;

        for (int i = 0; i < count; ++i)
        {
            if (mergeChildAt (node, i, twin.getChild (i - taken), undo, adopt, replacements, run, resolves))
                taken += adopt ? 1 : 0;
        }
    }

    /** Brings parent's child at index to wanted, read through its replacement when resolvesWanted:
        kept (its children merged with wanted's) where it reads alike, or differs only in values
        written in place; replaced otherwise. True when it was replaced. */
    bool mergeChildAt (juce::ValueTree& parent, int index, const juce::ValueTree& wanted, juce::UndoManager* undo,
                       bool adopt, const Utility::MergeReplacements* replacements, MergeRun& run, bool resolvesWanted)
    {
        auto child = parent.getChild (index);

        if (child == wanted)
            return false;

        std::optional<juce::ValueTree> resolved;
        const auto& read = readInPlaceOf (wanted, replacements, resolvesWanted, resolved);

        if (run.layouts.same (child, read))
        {
            mergeTwinChildren (child, wanted, undo, adopt, replacements, run);
            return false;
        }

        if (canWriteValuesInPlace (child, read))
        {
            writeDifferingValues (child, read, undo);
            ++run.writes;
            mergeTwinChildren (child, wanted, undo, adopt, replacements, run);
            return false;
        }

        parent.removeChild (index, undo);
        parent.addChild (takeMergeNode (read, adopt, replacements), index, undo);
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

    /** What pairs a child with a wanted node when the children are in another order: its type
        and, for nodes that carry one, its "id". Read without building a text: a root holds
        thousands of parameters to pair. */
    struct MergeOrderKey
    {
        const void* type = nullptr;   // the pooled name, one address per type
        bool hasId = false;
        juce::String id;

        explicit MergeOrderKey (const juce::ValueTree& node)
            : type (node.getType().getCharPointer().getAddress())
        {
            static const juce::Identifier idProperty ("id");

            if (const auto* value = node.getPropertyPointer (idProperty))
            {
                hasId = true;
                id = value->toString();
            }
        }

        bool operator== (const MergeOrderKey& other) const
        {
            return type == other.type && hasId == other.hasId && id == other.id;
        }

        struct Hash
        {
            size_t operator() (const MergeOrderKey& key) const noexcept
            {
                return std::hash<const void*>() (key.type) ^ (key.id.hash() * 31u + (key.hasId ? 1u : 0u));
            }
        };
    };

    /** True when some child stands where wanted has a node of another type. */
    bool typesOutOfPlace (const juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted)
    {
        for (size_t i = 0; i < wanted.size(); ++i)
            if (! parent.getChild ((int) i).hasType (wanted[i].getType()))
                return true;

        return false;
    }

    /** Where parent holds as many children as wanted but in another order (a loaded state's
        children against a slot's, say), moves each to the place of the wanted node it pairs with,
        so that the merge below finds it there instead of replacing it and the nodes after it. A
        child pairs with the first wanted node of its key still free; the children left over
        pair with the wanted places left over, in order. The fewest moves do it: the children
        along a longest run already in order stay, and each other goes, lowest place first, right
        after the child bound for the place before its own. True when anything moved. */
    bool moveChildrenIntoWantedOrder (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted,
                                      juce::UndoManager* undo, MergeRun& run)
    {
        const auto count = (int) wanted.size();
        std::vector<int> placeOf ((size_t) count, -1);
        std::vector<bool> placeTaken ((size_t) count, false);

        // The children that open the list in the wanted order pair with their own places: each
        // is the first of its key after the places before it, all taken by the children before.
        auto inPlace = 0;

        while (inPlace < count && MergeOrderKey (parent.getChild (inPlace)) == MergeOrderKey (wanted[(size_t) inPlace]))
        {
            placeOf[(size_t) inPlace] = inPlace;
            placeTaken[(size_t) inPlace] = true;
            ++inPlace;
        }

        // For each key its lowest wanted place still free, and from each place the next of its key.
        std::unordered_map<MergeOrderKey, int, MergeOrderKey::Hash> firstFreePlaceOfKey;
        std::vector<int> nextPlaceOfKey ((size_t) count, -1);
        firstFreePlaceOfKey.reserve ((size_t) (count - inPlace));

        for (int i = count; --i >= inPlace;)
        {
            auto [entry, isNew] = firstFreePlaceOfKey.try_emplace (MergeOrderKey (wanted[(size_t) i]), i);

            if (! isNew)
            {
                nextPlaceOfKey[(size_t) i] = entry->second;
                entry->second = i;
            }
        }

        for (int i = inPlace; i < count; ++i)
        {
            const auto entry = firstFreePlaceOfKey.find (MergeOrderKey (parent.getChild (i)));

            if (entry != firstFreePlaceOfKey.end() && entry->second >= 0)
            {
                const auto place = entry->second;
                placeOf[(size_t) i] = place;
                placeTaken[(size_t) place] = true;
                entry->second = nextPlaceOfKey[(size_t) place];
            }
        }

        for (int i = 0, nextFree = 0; i < count; ++i)
        {
            if (placeOf[(size_t) i] >= 0)
                continue;

            while (placeTaken[(size_t) nextFree])
                ++nextFree;

            placeOf[(size_t) i] = nextFree;
            placeTaken[(size_t) nextFree] = true;
        }

        // A longest run of children whose places rise (patience sorting, with links back).
        std::vector<int> runEnds, linkBack ((size_t) count, -1);

        for (int i = 0; i < count; ++i)
        {
            const auto place = placeOf[(size_t) i];
            const auto at = std::lower_bound (runEnds.begin(), runEnds.end(), place,
                                              [&placeOf] (int child, int wantedPlace) { return placeOf[(size_t) child] < wantedPlace; });

            if (at != runEnds.begin())
                linkBack[(size_t) i] = *(at - 1);

            if (at == runEnds.end())
                runEnds.push_back (i);
            else
                *at = i;
        }

        if ((int) runEnds.size() == count)
            return false;

        std::vector<bool> placeStays ((size_t) count, false);
        std::vector<juce::ValueTree> childFor ((size_t) count);

        for (auto i = runEnds.back(); i >= 0; i = linkBack[(size_t) i])
            placeStays[(size_t) placeOf[(size_t) i]] = true;

        for (int i = 0; i < count; ++i)
            childFor[(size_t) placeOf[(size_t) i]] = parent.getChild (i);

        // Each child placed so keeps the ones bound for lower places in order before it.
        for (int place = 0; place < count; ++place)
        {
            if (placeStays[(size_t) place])
                continue;

            const auto from = parent.indexOf (childFor[(size_t) place]);
            auto to = 0;

            if (place > 0)
            {
                const auto before = parent.indexOf (childFor[(size_t) place - 1]);
                to = from < before ? before : before + 1;
            }

            if (from != to)
            {
                parent.moveChild (from, to, undo);
                ++run.writes;
            }
        }

        return true;
    }

    /** Whether the wanted node at index is taken out of its parent (see MergeSources). */
    bool adoptsWantedAt (const Utility::MergeSources& sources, const std::vector<juce::ValueTree>& wanted, size_t index)
    {
        const auto copied = sources.copied.size() == wanted.size() && sources.copied[index];
        return sources.adopt && ! copied;
    }

    /** The replacements read below the wanted node at index: none for a node taken as it is. */
    const Utility::MergeReplacements* replacementsWantedAt (const Utility::MergeSources& sources,
                                                            const std::vector<juce::ValueTree>& wanted, size_t index)
    {
        return adoptsWantedAt (sources, wanted, index) ? nullptr : sources.replacements;
    }

    /** True when one of wanted is a child of parent already. */
    bool holdsAnyOf (const juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted)
    {
        return std::any_of (wanted.begin(), wanted.end(), [&parent] (const juce::ValueTree& node) { return node.getParent() == parent; });
    }

    /** The wanted node at index as the merge reads it: through its replacement when resolving. */
    juce::ValueTree readWantedAt (const Utility::MergeSources& sources, const std::vector<juce::ValueTree>& wanted, size_t index,
                                  bool resolvesWanted)
    {
        return resolvesWanted && sources.replacements != nullptr ? sources.replacements->resolve (wanted[index]) : wanted[index];
    }

    /** Compares, side by side, each place of parent not marked in passedBy whose child has as
        many children as its wanted node: each pair of their children is a job, which finds
        whether the two read alike at the pair itself and below it (as the merge reads them,
        through the replacements). A place that reads alike all the way down is marked in
        passedBy; a kept node whose children read as its twin's joins run's known ones. */
    void passByWhatReadsAlike (const juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted,
                               const Utility::MergeSources& sources, MergeRun& run, std::vector<bool>& passedBy)
    {
        struct Pair
        {
            juce::ValueTree child, wanted;
            const Utility::MergeReplacements* replacements;
            bool resolvesWanted;
            size_t place;
            // Bytes, not bits: each job writes its own.
            std::uint8_t same = 0, childrenAlike = 0;
        };

        std::vector<Pair> pairs;
        std::vector<std::uint8_t> compared (wanted.size(), 0), placeSame (wanted.size(), 0);

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            const auto child = parent.getChild ((int) i);
            const auto& node = wanted[i];
            const auto count = child.getNumChildren();

            // A wanted node that is the child itself is kept as it is anyway.
            if (passedBy[i] || child == node || count == 0 || count != node.getNumChildren())
                continue;

            compared[i] = 1;
            placeSame[i] = run.layouts.same (child, node) ? 1 : 0;
            const auto* replacements = replacementsWantedAt (sources, wanted, i);
            const auto resolvesChildren = replacements != nullptr && replacements->coversChildrenOf (node);

            for (int j = 0; j < count; ++j)
                pairs.push_back ({ child.getChild (j), node.getChild (j), replacements, resolvesChildren, i });
        }

        sources.parallel->run (pairs.size(), [&pairs] (size_t index)
        {
            auto& pair = pairs[index];
            MergePropertyLayouts layouts;
            const auto read = pair.resolvesWanted ? pair.replacements->resolve (pair.wanted) : pair.wanted;
            pair.same = layouts.same (pair.child, read) ? 1 : 0;
            pair.childrenAlike = childrenReadAlike (pair.child, pair.wanted, layouts, pair.replacements) ? 1 : 0;
        });

        auto placeChildrenAlike = compared;

        for (const auto& pair : pairs)
        {
            if (pair.same == 0 || pair.childrenAlike == 0)
                placeChildrenAlike[pair.place] = 0;

            if (pair.childrenAlike != 0)
                run.childrenKnownAlike.push_back (pair.child);
        }

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            if (placeChildrenAlike[i] != 0 && placeSame[i] != 0)
                passedBy[i] = true;
            else if (placeChildrenAlike[i] != 0)
                run.childrenKnownAlike.push_back (parent.getChild ((int) i));
        }
    }

    /** Where the counts differ and no wanted node is a child of parent: the places both have are
        merged one by one, then the children beyond the wanted ones go from the end, or the wanted
        ones beyond come in. A lane or a pattern of another length keeps the steps it shares. */
    void mergeByPlace (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                       const Utility::MergeSources& sources, MergeRun& run, bool resolvesWanted)
    {
        const auto count = (int) wanted.size();
        const auto shared = std::min (parent.getNumChildren(), count);

        for (int i = 0; i < shared; ++i)
            mergeChildAt (parent, i, wanted[(size_t) i], undo, adoptsWantedAt (sources, wanted, (size_t) i),
                          replacementsWantedAt (sources, wanted, (size_t) i), run, resolvesWanted);

        for (int i = parent.getNumChildren(); --i >= count;)
        {
            parent.removeChild (i, undo);
            ++run.writes;
        }

        for (int i = shared; i < count; ++i)
        {
            parent.appendChild (takeMergeNode (readWantedAt (sources, wanted, (size_t) i, resolvesWanted),
                                               adoptsWantedAt (sources, wanted, (size_t) i),
                                               replacementsWantedAt (sources, wanted, (size_t) i)),
                                undo);
            ++run.writes;
        }
    }

    /** With resolvesWanted, the wanted nodes are read through their replacements (see
        mergeChildAt). */
    void mergeChildrenWith (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                            const Utility::MergeSources& sources, MergeRun& run, bool resolvesWanted)
    {
        const auto adoptsAt = [&] (size_t index) { return adoptsWantedAt (sources, wanted, index); };
        const auto replacementsAt = [&] (size_t index) { return replacementsWantedAt (sources, wanted, index); };
        auto* leftAsItWas = sources.leftAsItWas;

        if (leftAsItWas != nullptr)
            leftAsItWas->assign (wanted.size(), false);

        if (keepsMergePlaces (parent, wanted))
        {
            // Children moved into the wanted order leave nothing known or kept by place.
            const auto moved = typesOutOfPlace (parent, wanted) && moveChildrenIntoWantedOrder (parent, wanted, undo, run);

            if (! moved || keepsMergePlaces (parent, wanted))
            {
                auto passedBy = ! moved && sources.knownSame.size() == wanted.size() ? sources.knownSame
                                                                                     : std::vector<bool> (wanted.size(), false);

                // What is compared here is what stands in place now, moved or not.
                if (! resolvesWanted && sources.parallel != nullptr && sources.parallel->threadCount() > 0)
                    passByWhatReadsAlike (parent, wanted, sources, run, passedBy);

                for (size_t i = 0; i < wanted.size(); ++i)
                {
                    const auto writesBefore = run.writes;

                    if (! passedBy[i])
                        mergeChildAt (parent, (int) i, wanted[i], undo, adoptsAt (i), replacementsAt (i), run, resolvesWanted);

                    if (leftAsItWas != nullptr)
                        (*leftAsItWas)[i] = ! moved && run.writes == writesBefore;
                }

                return;
            }
        }

        // Nothing is reported as left as it was where the places change.
        if (! holdsAnyOf (parent, wanted))
        {
            mergeByPlace (parent, wanted, undo, sources, run, resolvesWanted);
            return;
        }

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
                parent.addChild (takeMergeNode (readWantedAt (sources, wanted, i, resolvesWanted), adoptsAt (i), replacementsAt (i)),
                                 (int) i, undo);
                ++run.writes;
            }
        }
    }

    /** Utility::readAlike, with second read as a merge reads a wanted node: through its
        replacement when resolvesSecond, its children through theirs where it is the parent of
        replaced nodes. */
    bool readAlikeWith (const juce::ValueTree& first, const juce::ValueTree& second, MergePropertyLayouts& layouts,
                        const Utility::MergeReplacements* replacements, bool resolvesSecond)
    {
        std::optional<juce::ValueTree> resolved;
        return layouts.same (first, readInPlaceOf (second, replacements, resolvesSecond, resolved))
            && childrenReadAlike (first, second, layouts, replacements);
    }

    bool childrenReadAlike (const juce::ValueTree& first, const juce::ValueTree& second, MergePropertyLayouts& layouts,
                            const Utility::MergeReplacements* replacements)
    {
        const auto count = first.getNumChildren();

        if (second.getNumChildren() != count)
            return false;

        const auto resolvesChildren = replacements != nullptr && replacements->coversChildrenOf (second);

        for (int i = 0; i < count; ++i)
            if (! readAlikeWith (first.getChild (i), second.getChild (i), layouts, replacements, resolvesChildren))
                return false;

        return true;
    }
}

namespace Utility
{
bool readAlike (const juce::ValueTree& first, const juce::ValueTree& second)
{
    MergePropertyLayouts layouts;
    return readAlikeWith (first, second, layouts);
}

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

juce::ValueTree MergeReplacements::originalOf (const juce::ValueTree& node) const
{
    for (const auto& [original, replacement] : nodes)
        if (replacement == node)
            return original;

    return node;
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
