#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The saved XML text of each stored variant slot, kept while the slot does not change. The
    engine keeps two: the text the last save wrote of each slot, so that a save writes again
    only the slots that changed since (a full state is nearly all stored variants, and hosts
    save often: undo points, autosave, a check after each edit); and the text the last restore
    read each slot from, so that a restore of the same text keeps the slot instead of reading
    it again (a host's undo and a reload hand back the state it has, with a few changes). It
    listens to the live "variants" node and forgets a slot's text as soon as anything inside
    the slot changes, or the slot leaves the node, and every text when the node leaves its
    parent. A slot's saved text depends on the slot alone.

    Message thread only, as every change of the live state. The texts take about as much memory
    as the slots' part of the saved block. A forgotten text's memory is kept for the next text
    until the end of the save (releaseSpareMemory): a host that saves after every edit would
    otherwise have each slot's text written into fresh pages on every save. */
class SavedVariantTexts : private juce::ValueTree::Listener
{
public:
    SavedVariantTexts() = default;
    ~SavedVariantTexts() override;

    /** Follows this live "variants" node; every text is forgotten when it is another node than
        the one followed so far, its memory kept for the texts that follow (releaseSpareMemory). */
    void follow (const juce::ValueTree& variantsNode);

    /** True when this is the node followed. */
    bool follows (const juce::ValueTree& variantsNode) const     { return variants.isValid() && variants == variantsNode; }

    using Text = std::vector<char>;

    /** The text kept for a slot (a child of the followed node), or null. */
    const Text* find (const juce::ValueTree& slot) const;

    using Kept = std::pair<juce::ValueTree, Text>;

    /** A slot of this type with its text, or null. */
    const Kept* findOfType (const juce::Identifier& type) const;

    /** At most this many texts are kept: a state of this program has 129 slots at most, and
        each look-up goes through the texts, which a crafted state with thousands of slots
        would make slow. Slots beyond are written, or read, every time. */
    static constexpr size_t mostKept = 1024;

    /** Keeps a copy of the text for the slot, in the memory of a forgotten text where there is
        one, unless mostKept are kept already. */
    void keep (const juce::ValueTree& slot, const char* text, size_t numBytes);
    void keep (const juce::ValueTree& slot, const juce::MemoryBlock& text);

    /** Forgets the slot's text and hands it over; empty when none is kept. */
    Text take (const juce::ValueTree& slot);

    /** Gives back the memory of forgotten texts that no text has taken since. */
    void releaseSpareMemory();

    /** Forgets every text and follows nothing. */
    void clear();

    size_t numKept() const noexcept     { return texts.size(); }

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree& node) override;

    void forgetSlotHolding (const juce::ValueTree& node);
    void forget (const juce::ValueTree& slot) noexcept;

    juce::ValueTree variants;
    std::vector<Kept> texts;
    std::vector<Text> spares;

    JUCE_DECLARE_NON_COPYABLE (SavedVariantTexts)
};
