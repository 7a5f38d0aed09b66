#pragma once

#include "SelkorIdentifiers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

/** The kinds of gesture the ledger tells apart; the number is the kind stored and counted. */
namespace LedgerKind
{
    enum Kind : int
    {
        hand = 0,
        knob = 1,      // a parameter move: recorded, never counted in the summary
        style = 2,
        trained = 3,
        model = 4,
        paste = 5,
        undo = 6,
        redo = 7,
        import = 8
    };

    constexpr int count = 9;
}

/** The kind's id ("hand" ... "import"); "hand" for a number outside the table. */
juce::String ledgerKindName (int kind);

/** "by hand", "parameter moves", "trained rolls", ... */
juce::String ledgerKindPlural (int kind);

/** The singular text for a count of 1 ("trained roll"), the plural otherwise. */
juce::String ledgerKindLabel (int kind, int count);

bool ledgerKindIsModel (int kind);

/** The program-wide ARGB colour of each kind, 0 to 8: the credits panel's hands and chips. */
const std::array<std::uint32_t, LedgerKind::count>& ledgerKindColours();
bool ledgerKindIsCounted (int kind);

/** The kind whose id is exactly id; "hand" when none is. */
int ledgerKindOf (const juce::String& id);

/** Who made the material: one entry per undoable gesture with its kind, running counts per kind,
    and the newest gestures. It travels with the state as the root's "ledger" child (counts and
    the newest 24 gestures) and turns into one sentence for the credits panel.

    The counts only grow, except that relabelling a gesture moves one count to another kind;
    dropping old entries leaves them alone. Message thread only. */
class GenerationLedger
{
public:
    struct Entry
    {
        int kind = LedgerKind::hand;
        juce::String detail;          // the transaction's action id
        juce::String asked;           // the kind id before relabelling; empty when never relabelled
        std::int64_t at = 0;          // epoch milliseconds when last touched
        std::uint64_t transaction = 0;  // the undo transaction; 0 for entries read from a state
    };

    static constexpr size_t maxEntries = 256;
    static constexpr int savedEntries = 24;

    /** Records one gesture. A gesture of the same transaction as the newest entry joins it (and,
        with relabel, moves it to kind); any other starts a new entry. */
    void record (std::uint64_t transaction, int kind, const juce::String& detail, bool relabel);

    int countAt (int kind) const;
    int total() const;

    /** Trained rolls plus gestures from a model. */
    int modelCount() const;

    /** "3 gestures made this: 2 by hand, 1 trained roll. 1 of the 3 came from a model; ..." or
        "Nothing recorded yet." when nothing but parameter moves was recorded. */
    juce::String summary() const;

    /** Mirrors the counts and the newest 24 entries into the root's "ledger" child, without
        undo; children are rewritten only when they differ. */
    void writeToState (juce::ValueTree& stateRoot) const;

    /** Forgets everything: counts, entries and the last transaction. */
    void clear();

    const std::deque<Entry>& getEntries() const noexcept { return entries; }

    /** Epoch milliseconds for "at"; tests set their own. */
    std::function<std::int64_t()> epochClock;

private:
    friend void loadGenerationLedger (GenerationLedger&, const juce::ValueTree&);

    std::int64_t nowMs() const;

    std::array<int, LedgerKind::count> counts {};
    std::deque<Entry> entries;
    std::uint64_t lastTransaction = 0;
    bool hasLastTransaction = false;
};

/** Replaces the ledger by what the state's "ledger" child holds (an empty ledger without one). */
void loadGenerationLedger (GenerationLedger& ledger, const juce::ValueTree& state);
