/*
 * Keeps a running count per kind of gesture and a bounded list of the newest gestures, words the
 * counts as a sentence and mirrors both to and from a state tree. record feeds counts and list
 * together, but the counts outlive entries dropped from the list, so neither can be worked out
 * from the other. Kinds are saved by their id text and mapped back through kindTable, which also
 * supplies the wording.
 */
#include "Service/Generation/GenerationLedger.h"

namespace ids = selkor::ids;

namespace
{
    struct KindRow
    {
        const char* id;
        const char* plural;
        const char* singular;
        bool model;
        bool counted;
    };

    // A row's position is its kind number, so the order must follow LedgerKind::Kind. The ids are
    // also the property names and kind texts in saved states: after renaming one, older states
    // would lose that count and load its gestures as "hand".
    constexpr std::array<KindRow, LedgerKind::count> kindTable { {
        { "hand",    "by hand",         "by hand",         false, true },
        { "knob",    "parameter moves", "parameter move",  false, false },
        { "style",   "from a style",    "from a style",    false, true },
        { "trained", "trained rolls",   "trained roll",    true,  true },
        { "model",   "from a model",    "from a model",    true,  true },
        { "paste",   "pastes",          "paste",           false, true },
        { "undo",    "undos",           "undo",            false, true },
        { "redo",    "redos",           "redo",            false, true },
        { "import",  "imports",         "import",          false, true },
    } };

    // A number outside the table reads the "hand" row, so the lookups below need no range check of
    // their own.
    const KindRow& rowOf (int kind)
    {
        return kindTable[(size_t) (kind >= 0 && kind < LedgerKind::count ? kind : LedgerKind::hand)];
    }

    // A missing property reads as empty text, so "asked" is also compared by presence:
    // writeToState leaves it out when empty. The transaction is not compared because it is not
    // saved.
    bool childMatchesEntry (const juce::ValueTree& child, const GenerationLedger::Entry& entry)
    {
        return child.hasType (ids::ledgerGesture)
            && child[ids::hand].toString() == ledgerKindName (entry.kind)
            && child[ids::detail].toString() == entry.detail
            && child[ids::asked].toString() == entry.asked
            && child.hasProperty (ids::asked) == entry.asked.isNotEmpty()
            && (juce::int64) child[ids::at] == (juce::int64) entry.at;
    }
}

juce::String ledgerKindName (int kind)      { return rowOf (kind).id; }
juce::String ledgerKindPlural (int kind)    { return rowOf (kind).plural; }
bool ledgerKindIsModel (int kind)           { return rowOf (kind).model; }
bool ledgerKindIsCounted (int kind)         { return rowOf (kind).counted; }

const std::array<std::uint32_t, LedgerKind::count>& ledgerKindColours()
{
    // Listed in kind order like kindTable; static storage keeps the returned reference valid after
    // the call.
    static constexpr std::array<std::uint32_t, LedgerKind::count> colours {
        0xFFFF6EC7, 0xFFB6F04A, 0xFF14C9A6, 0xFFFF5214, 0xFFFFB000, 0xFF6C8CFF, 0xFFF7E45A, 0xFF5EE7FF, 0xFFC27BFF
    };
    return colours;
}

juce::String ledgerKindLabel (int kind, int count)
{
    return count == 1 ? rowOf (kind).singular : rowOf (kind).plural;
}

int ledgerKindOf (const juce::String& id)
{
    for (int kind = 0; kind < LedgerKind::count; ++kind)
        if (id == kindTable[(size_t) kind].id)
            return kind;

    return LedgerKind::hand;
}

//==============================================================================
std::int64_t GenerationLedger::nowMs() const
{
    return epochClock ? epochClock() : juce::Time::currentTimeMillis();
}

// Joins the newest entry or appends a new one. Only the newest entry can be joined: a transaction
// that returns after another one was recorded starts a second entry and is counted again.
void GenerationLedger::record (std::uint64_t transaction, int kind, const juce::String& detail, bool relabel)
{
    // The kind indexes counts, so it is clamped first. A number above the range becomes the last
    // kind here, not "hand" as in rowOf.
    kind = juce::jlimit (0, LedgerKind::count - 1, kind);

    // The flag is needed because 0 is a possible transaction number and also the one loaded
    // entries carry; without it a first gesture numbered 0 could join an entry read from a state.
    if (hasLastTransaction && lastTransaction == transaction && ! entries.empty())
    {
        auto& newest = entries.back();

        // Moves one count so that the total stays the same: hand 5 and trained 2 become hand 4 and
        // trained 3. A second relabelling overwrites "asked" with the kind held just before it.
        if (relabel && kind != newest.kind)
        {
            auto& oldCount = counts[(size_t) newest.kind];
            oldCount = juce::jmax (0, oldCount - 1);
            newest.asked = ledgerKindName (newest.kind);
            newest.kind = kind;
            ++counts[(size_t) kind];
        }

        // A joining gesture refreshes the time even without a relabel, while an empty detail
        // leaves the earlier one in place.
        newest.at = nowMs();

        if (detail.isNotEmpty())
            newest.detail = detail;

        return;
    }

    entries.push_back ({ kind, detail, {}, nowMs(), transaction });
    ++counts[(size_t) kind];

    // Only the list is trimmed, oldest first; counts still include the dropped gestures.
    while (entries.size() > maxEntries)
        entries.pop_front();

    lastTransaction = transaction;
    hasLastTransaction = true;
}

int GenerationLedger::countAt (int kind) const
{
    return kind >= 0 && kind < LedgerKind::count ? counts[(size_t) kind] : 0;
}

int GenerationLedger::total() const
{
    int sum = 0;

    for (auto c : counts)
        sum += c;

    return sum;
}

int GenerationLedger::modelCount() const
{
    // Names the same kinds that kindTable marks as model; a new model kind has to be added in both
    // places.
    return countAt (LedgerKind::trained) + countAt (LedgerKind::model);
}

// Hand 2, trained 1 and knob 4 give 3 gestures, "2 by hand, 1 trained roll", 1 of the 3 from a
// model, then the 4 parameter moves. Subtracting only the knob count agrees with the listed items
// because knob is the one row not marked as counted.
juce::String GenerationLedger::summary() const
{
    const auto knobMoves = countAt (LedgerKind::knob);
    const auto gestures = total() - knobMoves;

    if (gestures == 0)
        return "Nothing recorded yet.";

    juce::StringArray items;

    for (int kind = 0; kind < LedgerKind::count; ++kind)
        if (ledgerKindIsCounted (kind) && countAt (kind) > 0)
            items.add (juce::String (countAt (kind)) + " " + ledgerKindLabel (kind, countAt (kind)));

    auto text = juce::String (gestures) + (gestures == 1 ? " gesture made this: " : " gestures made this: ")
              + items.joinIntoString (", ") + ". " + juce::String (modelCount()) + " of the "
              + juce::String (gestures) + " came from a model";

    if (knobMoves > 0)
        text << "; " << knobMoves << " " << ledgerKindLabel (LedgerKind::knob, knobMoves)
             << (knobMoves == 1 ? " is" : " are") << " recorded but not counted here";

    return text + ".";
}

void GenerationLedger::writeToState (juce::ValueTree& stateRoot) const
{
    auto node = stateRoot.getOrCreateChildWithName (ids::ledger, nullptr);

    for (int kind = 0; kind < LedgerKind::count; ++kind)
    {
        const juce::Identifier property (ledgerKindName (kind));

        // A missing property reads as 0, so a zero count is not written into a fresh node.
        if ((int) node.getProperty (property, 0) != counts[(size_t) kind])
            node.setProperty (property, counts[(size_t) kind], nullptr);
    }

    // With 30 entries, 24 are kept and first is 6, so entries 6 to 29 are saved, oldest first.
    const auto kept = juce::jmin ((int) entries.size(), savedEntries);
    const auto first = entries.size() - (size_t) kept;
    auto same = node.getNumChildren() == kept;

    for (int i = 0; same && i < kept; ++i)
        same = childMatchesEntry (node.getChild (i), entries[first + (size_t) i]);

    // Leaving matching children alone spares the tree's listeners a removal and an addition for
    // each gesture on every save.
    if (same)
        return;

    node.removeAllChildren (nullptr);

    for (auto i = first; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        juce::ValueTree child (ids::ledgerGesture);
        child.setProperty (ids::hand, ledgerKindName (entry.kind), nullptr);
        child.setProperty (ids::detail, entry.detail, nullptr);

        if (entry.asked.isNotEmpty())
            child.setProperty (ids::asked, entry.asked, nullptr);

        child.setProperty (ids::at, (juce::int64) entry.at, nullptr);
        node.appendChild (child, nullptr);
    }
}

void GenerationLedger::clear()
{
    counts.fill (0);
    entries.clear();
    lastTransaction = 0;
    hasLastTransaction = false;
}

void loadGenerationLedger (GenerationLedger& ledger, const juce::ValueTree& state)
{
    // Clearing first gives an empty ledger when the state has no child, and resets the last
    // transaction so that the next gesture starts its own entry.
    ledger.clear();
    const auto node = state.getChildWithName (ids::ledger);

    if (! node.isValid())
        return;

    // Counts come from the properties, not from the children, which hold only the newest gestures.
    for (int kind = 0; kind < LedgerKind::count; ++kind)
        ledger.counts[(size_t) kind] = (int) node.getProperty (juce::Identifier (ledgerKindName (kind)), 0);

    for (const auto& child : node)
        ledger.entries.push_back ({ ledgerKindOf (child[ids::hand].toString()), child[ids::detail].toString(),
                                    child[ids::asked].toString(), (std::int64_t) (juce::int64) child.getProperty (ids::at, 0), 0 });
}
