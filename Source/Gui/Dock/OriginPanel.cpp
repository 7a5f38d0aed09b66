/*
 * Shows a scrolling list of credits for the current piece, built from the engine's state, the
 * generation ledger and the style library, and narrowed by a search text and kind chips. A timer
 * polls for changes and calls rebuild(), which recreates the rows, filters them, measures them and
 * repaints. The steps share the rows vector and must run in that order: buildRows() fills it,
 * applyFilter() sets each row's visibility, layoutRows() sets heights and text layouts, and
 * paintBody() draws from those stored values. The ledger strip above the list is measured in
 * resized() and drawn in paint() by the same routine, so both agree on its height.
 */
#include "Gui/Dock/OriginPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "Service/Generation/GenerationLedger.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/ProvenanceBasis.h"
#include "Service/Styles/StyleLoader.h"

namespace ids = selkor::ids;

namespace
{
    const juce::Colour originPanelBackground { 0xFF000000 };
    const juce::Colour originPanelDivider { 0xFF444444 };
    const juce::Colour originPanelText { 0xFFFFFFFF };
    const juce::Colour originPanelDim { 0xFF9A9A9A };
    const juce::Colour originPanelKey { 0xFF808080 };
    const juce::Colour originPanelAccent { 0xFFFFB000 };

    juce::String originPanelTextOf (const juce::ValueTree& node, const juce::Identifier& property)
    {
        return node.isValid() ? node.getProperty (property).toString() : juce::String();
    }

    int originPanelNumber (const juce::ValueTree& node, const juce::Identifier& property)
    {
        return node.isValid() ? (int) node.getProperty (property, 0) : 0;
    }

    /** The gestures the ledger counts: every one but parameter moves, which total() includes. */
    int originPanelCountedTotal (const GenerationLedger& ledger)
    {
        return ledger.total() - ledger.countAt (LedgerKind::knob);
    }

    // Used only to notice that a text has changed, so the signature stays short however long the
    // notes grow.
    std::int64_t originPanelHash (const juce::String& text)
    {
        return text.hashCode64();
    }
}

namespace Gui
{
//==============================================================================
void OriginPanel::Body::paint (juce::Graphics& g)
{
    // The rows and their layouts belong to the panel; the scrolled body only provides the surface
    // and its size.
    panel.paintBody (g);
}

//==============================================================================
OriginPanel::OriginPanel (SelkorEngine& engineToUse) : engine (engineToUse)
{
    // Must be set before the rebuild() at the end of this constructor, because addEveryCredit()
    // calls it to work out ages. changeSignature() reads the same clock.
    epochClock = [] { return juce::Time::currentTimeMillis(); };

    styleSearchField (searchField, clearButton, "Search the credits");
    searchField.onTextChange = [this] { searchChanged(); };
    searchField.onReturnKey = [this]
    {
        if (onRequestExpand != nullptr)
            onRequestExpand();
    };
    searchBar.addAndMakeVisible (searchField);
    // The bar lays out its own contents, so the field and the clear button follow its size even
    // while the bar sits in another parent.
    searchBar.onLayout = [this] { layoutSearchBar(); };
    addAndMakeVisible (searchBar);

    // Runs the same steps as searchChanged() except the expand request, which an empty field would
    // not make anyway.
    clearButton.onClick = [this]
    {
        searchField.clear();
        clearButton.setVisible (searchField.getText().isNotEmpty());
        applyFilter();
        layoutRows();
    };
    searchBar.addChildComponent (clearButton);

    // A chip's index in the array is its ledger kind. chipClicked(), rebuild() and applyFilter()
    // depend on that, so chips that have no credits are hidden rather than left out.
    for (int kind = 0; kind < LedgerKind::count; ++kind)
    {
        auto* chipButton = chips.add (std::make_unique<ChipToggleButton> (ledgerKindName (kind)));
        chipButton->setButtonText (ledgerKindName (kind));
        chipButton->colour = kindColour (kind);
        chipButton->iconName = chipIconName (kind);
        // The toggle state flips before onClick runs, so chipClicked() reads the new state.
        chipButton->setClickingTogglesState (true);
        chipButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        chipButton->setWantsKeyboardFocus (false);
        const auto plural = ledgerKindPlural (kind);
        chipButton->setTooltip (plural + " credits\nShow only the credits for: " + plural);
        chipButton->onClick = [this, kind] { chipClicked (kind); };
        addAndMakeVisible (chipButton);
    }

    // The false keeps ownership of the body with this panel; the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    rebuild();
    startTimer (500);
}

OriginPanel::~OriginPanel()
{
    stopTimer();

    // The chips go last first.
    while (! chips.isEmpty())
        chips.removeLast();
}

//==============================================================================
juce::String OriginPanel::relativeTime (std::int64_t atMs, std::int64_t nowMs)
{
    // A time of zero or less counts as not recorded and gives an empty string, which leaves the
    // row's key column blank.
    if (atMs <= 0)
        return {};

    const auto d = nowMs - atMs;
    const auto s = d / 1000;

    // This also catches times ahead of the clock: an entry stamped five seconds in the future
    // gives s = -5 and reads "now".
    if (s < 2)
        return "now";
    if (s < 60)
        return juce::String (s) + "s ago";
    // Whole units are cut off, not rounded: 150000 ms is 150 s, and 150000 / 60000 gives "2m ago".
    if (s < 3600)
        return juce::String (d / 60000) + "m ago";
    if (s < 86400)
        return juce::String (d / 3600000) + "h ago";

    // From 24 hours on, the local calendar date replaces the age.
    return juce::Time (atMs).formatted ("%Y-%m-%d");
}

juce::String OriginPanel::writerLabel (const juce::String& detail)
{
    // Turns a stored writer name into readable words: "mcp-some-tool" becomes "some tool". The
    // prefix is dropped first, while its hyphen is still there to match.
    auto text = detail.trim();

    if (text.startsWith ("mcp-"))
        text = text.substring (4);

    return text.replaceCharacter ('-', ' ');
}

juce::String OriginPanel::chipIconName (int kind)
{
    if (kind < 0 || kind >= LedgerKind::count)
        return {};

    return "menu-" + ledgerKindName (kind);
}

juce::Colour OriginPanel::kindColour (int kind)
{
    // Rows without a hand carry -1, so an out-of-range kind must not reach the colour table.
    if (kind < 0 || kind >= LedgerKind::count)
        return originPanelKey;

    return juce::Colour (ledgerKindColours()[(size_t) kind]);
}

// Joins hashes of the texts the rows are built from, so timerCallback() can compare one string
// instead of the texts themselves. A text that rebuild() starts to read should be added here if
// its edits are to be noticed by this comparison. A missing tree contributes 0.
juce::String OriginPanel::changeSignature() const
{
    const auto& state = engine.parameters.state;
    const auto pattern = getMelodicPatternSide (state, false);
    const auto anti = getMelodicPatternSide (state, true);
    const auto styleOrigin = state.getChildWithName (ids::styleOrigin);

    juce::StringArray numbers;
    numbers.add (juce::String (originPanelHash (originPanelTextOf (state, ids::aiNotes))));
    numbers.add (juce::String (originPanelHash (originPanelTextOf (state, ids::aiOrigins))));
    numbers.add (juce::String (pattern.isValid() ? originPanelHash (originPanelTextOf (pattern, ids::aiNotes)) : 0));
    numbers.add (juce::String (anti.isValid() ? originPanelHash (originPanelTextOf (anti, ids::aiNotes)) : 0));
    // The whole subtree is hashed as XML, so a change to any property of any style credit counts.
    numbers.add (juce::String (styleOrigin.isValid() ? originPanelHash (styleOrigin.toXmlString()) : 0));
    // The minute makes the relative times be redone at least once a minute.
    numbers.add (juce::String (epochClock() / 60000));
    return numbers.joinIntoString (":");
}

//==============================================================================
void OriginPanel::reclaimSearchBar (bool)
{
    // Takes the bar back only when it has no parent. A bar still held by another component stays
    // there, and resized() then leaves no room for it.
    if (searchBar.getParentComponent() == nullptr)
        addAndMakeVisible (searchBar);

    resized();
    repaint();
}

void OriginPanel::setSearchText (const juce::String& text)
{
    // The false suppresses the field's own change notification; searchChanged() is called directly
    // instead, so the filter runs once.
    searchField.setText (text, false);
    searchChanged();
}

void OriginPanel::searchChanged()
{
    // Spaces alone still bring up the clear button, since there is something to clear, but the
    // trimmed test below keeps them from asking the panel to expand.
    clearButton.setVisible (searchField.getText().isNotEmpty());
    // Filtering comes first because it discards the cached row heights that layoutRows() then
    // works out again.
    applyFilter();
    layoutRows();

    if (searchField.getText().trim().isNotEmpty() && onRequestExpand != nullptr)
        onRequestExpand();
}

void OriginPanel::chipClicked (int kind)
{
    // Clicking the active chip again switches it off, and -1 means no kind filter.
    activeChip = chips[kind]->getToggleState() ? kind : -1;

    // At most one chip stays on. The others are switched off without notification, so their click
    // handlers do not run.
    for (int i = 0; i < chips.size(); ++i)
        if (i != kind)
            chips[i]->setToggleState (false, juce::dontSendNotification);

    applyFilter();
    layoutRows();
}

void OriginPanel::timerCallback()
{
    // While the panel is hidden or has no height the seen values are left alone, so a change made
    // meanwhile is still found on the first tick after it is shown.
    if (getHeight() <= 0 || ! isShowing())
        return;

    const auto revision = engine.sharedChangeCount();
    // Parameter moves are left out, so they do not change this number.
    const auto total = originPanelCountedTotal (engine.generationLedger);
    const auto signature = changeSignature();

    // A nonzero refreshPending forces a rebuild even when the other three values match.
    if (revision == seenRevision && total == seenTotal && refreshPending == 0 && signature == seenSignature)
        return;

    // These values were read before the rebuild, so a change that arrives later still differs from
    // them on the next tick.
    seenRevision = revision;
    seenTotal = total;
    seenSignature = signature;
    refreshPending = 0;
    rebuild();
}

//==============================================================================
void OriginPanel::addHeading (const juce::String& text)
{
    CreditRow row;
    row.kind = creditHeading;
    row.text = text;
    rows.push_back (std::move (row));
}

// The hand is a ledger kind: it picks the colour of the row's square and the chip that shows the
// row. -1 means neither, so such a row disappears while any chip is active.
void OriginPanel::addEntry (const juce::String& key, const juce::String& text, int hand, bool dim, bool bold)
{
    CreditRow row;
    row.kind = creditEntry;
    row.key = key;
    row.text = text;
    row.hand = hand;
    row.dim = dim;
    row.bold = bold;
    rows.push_back (std::move (row));
}

void OriginPanel::addNote (const juce::String& text)
{
    CreditRow row;
    row.kind = creditNote;
    row.text = text;
    row.dim = true;
    rows.push_back (std::move (row));
}

void OriginPanel::addSeparator()
{
    CreditRow row;
    row.kind = creditSeparator;
    rows.push_back (std::move (row));
}

//==============================================================================
void OriginPanel::rebuild()
{
    ++rebuildCount;
    buildRows();

    for (int kind = 0; kind < chips.size(); ++kind)
    {
        // A chip is offered only when at least one row carries its kind.
        const auto present = std::any_of (rows.begin(), rows.end(), [kind] (const CreditRow& row) { return row.hand == kind; });
        chips[kind]->setVisible (present);

        // A chip that is about to vanish must also let go of the filter. Otherwise the list would
        // stay filtered by a kind no row has, with no visible chip to switch it off.
        if (! present && activeChip == kind)
        {
            activeChip = -1;
            chips[kind]->setToggleState (false, juce::dontSendNotification);
        }
    }

    applyFilter();
    // New rows have no heights or text layouts yet, so they must be measured even though the
    // panel's width has not changed.
    laidOutWidth = -1;
    resized();
    repaint();
}

juce::String OriginPanel::patternNotes (bool anti) const
{
    // Trimmed so that notes made only of whitespace count as absent and add no empty entry.
    const auto node = getMelodicPatternSide (engine.parameters.state, anti);
    return node.isValid() ? node.getProperty (ids::aiNotes).toString().trim() : juce::String();
}

void OriginPanel::buildRows()
{
    // The rows are rebuilt from nothing each time, in display order. A section is a heading and
    // everything up to the next heading, which is how applyFilter() finds its end.
    rows.clear();
    const auto& state = engine.parameters.state;

    addHeading ("Who made this");
    {
        // Built by hand because addNote() would dim it; the summary is meant to stand out in the
        // full text colour.
        CreditRow summary;
        summary.kind = creditNote;
        summary.text = engine.generationLedger.summary();
        rows.push_back (std::move (summary));
    }
    addNote ("Credits count acts, not notes. Which of the steps you hear came from which hand is not credited yet.");
    addSeparator();

    const auto presetNotes = originPanelTextOf (state, ids::aiNotes).trim();
    const auto notesA = patternNotes (false);
    const auto notesB = patternNotes (true);

    // The whole section, heading and separator included, is left out when all three texts are
    // blank.
    if (presetNotes.isNotEmpty() || notesA.isNotEmpty() || notesB.isNotEmpty())
    {
        addHeading ("Liner notes");

        if (presetNotes.isNotEmpty())
            addEntry ("preset", presetNotes, -1, false, false);
        if (notesA.isNotEmpty())
            addEntry ("pattern A", notesA, -1, false, false);
        if (notesB.isNotEmpty())
            addEntry ("pattern B", notesB, -1, false, false);

        addSeparator();
    }

    addStyleCredits (state.getChildWithName (ids::styleOrigin));
    addModelSources();
    addEveryCredit();

    addHeading ("Not credited yet");
    addNote ("Which steps came from which hand, per step. And for a trained roll, what the partition itself "
             "learned from: that waits until the training sets are settled.");
}

// Collects the records that wrote content, orders them by sequencer, then adds a bold entry for
// each with its details beneath. Records that carry a credit line are told from their own fields;
// the others are looked up in the style library.
void OriginPanel::addStyleCredits (const juce::ValueTree& styleOrigin)
{
    addHeading ("Style credits");

    if (! styleOrigin.isValid() || styleOrigin.getNumChildren() == 0)
        addNote ("No style has been picked or has written anything in this piece yet.");

    // Only a style or model that wrote content is credited: the record also keeps each part's
    // current style, which may not have written a step.
    const auto wrote = [] (const juce::ValueTree& child) { return originPanelNumber (child, ids::wrote) == 1; };
    std::vector<juce::ValueTree> ordered;

    // The outer loop sets the order: children stored as rhythm, melodic, chord are listed as
    // chord, melodic, rhythm. Several children of one sequencer keep their stored order.
    for (const auto* sequencer : { "chord", "melodic", "rhythm" })
        for (const auto& child : styleOrigin)
            if (child[ids::sequencer].toString() == sequencer && wrote (child))
                ordered.push_back (child);

    // The second pass picks up any other sequencer value, so a credit with an unfamiliar one is
    // listed last instead of being dropped.
    for (const auto& child : styleOrigin)
    {
        const auto sequencer = child[ids::sequencer].toString();

        if (sequencer != "chord" && sequencer != "melodic" && sequencer != "rhythm" && wrote (child))
            ordered.push_back (child);
    }

    // Requires existing children, so this note and the one for an empty record never appear
    // together.
    if (ordered.empty() && styleOrigin.isValid() && styleOrigin.getNumChildren() > 0)
        addNote ("No style has written anything in this piece yet.");

    for (const auto& credit : ordered)
    {
        const auto id = originPanelTextOf (credit, ids::id);
        const auto name = originPanelTextOf (credit, ids::name);
        const auto ai = originPanelNumber (credit, ids::ai);

        const auto label = (name.isNotEmpty() ? name : id) + ", wrote part of this piece";

        addEntry (originPanelTextOf (credit, ids::sequencer), label, ai == 1 ? LedgerKind::model : -1, false, true);

        const auto line = originPanelTextOf (credit, ids::line);

        // Without a stored line the basis, brief and reasoning are skipped too, and the library is
        // asked instead.
        if (line.isEmpty())
        {
            addStyleCreditFromLibrary (id);
            continue;
        }

        addDimLine (line);

        const auto basis = originPanelTextOf (credit, ids::basis);

        // Only a model's credit says that its basis is missing; a credit not marked as a model's
        // simply gets no basis line.
        if (basis.isNotEmpty())
            addDimLine (basis + (originPanelNumber (credit, ids::basisChecked) == 1 ? ", checked" : ""));
        else if (ai == 1)
            addDimLine ("basis: not declared (written before sources were asked for)");

        const auto brief = originPanelTextOf (credit, ids::brief);

        if (brief.isNotEmpty())
            addDimLine ("Asked for: " + brief);

        const auto reasoning = originPanelTextOf (credit, ids::reasoning);

        if (reasoning.isNotEmpty())
            addDimLine ("Why: " + reasoning);
    }

    addNote ("The factory styles were written as rule documents from what is known of each genre, and every one "
             "was checked by hand by listening to it. Nearly every one lists what it was built from.");
    addSeparator();
}

// Maps an id from the piece's state to its file in the trained models folder, without checking
// that the file exists. An id "abc" gives "abc.bin". The result is an empty File when the id is
// empty, holds a separator, a colon or "..", or would be altered by the legal file name rules.
juce::File OriginPanel::modelSetFileFor (const juce::String& id) const
{
    const auto folder = selkor::trainedModelsFolder();
    const auto fileName = id + ".bin";

    // The empty id needs its own test, because ".bin" alone could pass as a file name.
    if (id.isEmpty() || fileName != juce::File::createLegalFileName (fileName)
        || id.containsAnyOf ("/\\:") || id.contains (".."))
        return {};

    const auto file = folder.getChildFile (fileName);
    return file.isAChildOf (folder) ? file : juce::File();
}

void OriginPanel::addStyleCreditFromLibrary (const juce::String& id)
{
    auto* library = engine.styleLoader.get();

    // The read lock covers just the lookup and is released before any row is added. A missing
    // library or an empty id counts as not found, so past the next test the library pointer is
    // known to be set.
    const auto found = [library, &id]
    {
        if (library == nullptr || id.isEmpty())
            return false;

        const juce::ScopedReadLock lock (library->getLock());
        return library->find (id) != nullptr;
    };

    if (! found())
    {
        const auto modelSet = modelSetFileFor (id);

        if (modelSet != juce::File() && modelSet.existsAsFile())
            addEntry ({}, "A trained model set that ships with Selkor", LedgerKind::trained, true, false);
        else
            addDimLine ("Not installed on this machine, so its credit cannot be read here");

        return;
    }

    // Looks the record up again instead of keeping the earlier pointer, because a record is only
    // used while the lock is held. If it has gone in between, the style is treated as not the
    // user's.
    const auto isUser = [library, &id]
    {
        const juce::ScopedReadLock lock (library->getLock());
        const auto* record = library->find (id);
        return record != nullptr && library->isUserStyle (record->id);
    }();

    if (isUser)
    {
        addDimLine ("Your own style, saved before styles carried credits");
        return;
    }

    addDimLine ("Ships with Selkor");

    // A document without these properties yields a void value whose getArray() is null, so a style
    // with no listed sources adds no lines.
    const auto sources = library->resolvedDocument (id)["meta"]["sources"];

    if (const auto* items = sources.getArray())
        for (const auto& item : *items)
            if (const auto text = item.toString().trim(); text.isNotEmpty())
                addDimLine ("Built from: " + text);
}

void OriginPanel::addModelSources()
{
    const auto origins = originPanelTextOf (engine.parameters.state, ids::aiOrigins);
    const auto declaredBasis = Service::sessionBasis();

    // One of three things is enough for this section: a model credit in the ledger, recorded
    // origins, or a basis declared for the session.
    if (engine.generationLedger.countAt (LedgerKind::model) <= 0 && origins.trim().isEmpty() && declaredBasis.kinds.isEmpty())
        return;

    addHeading ("The model's sources");

    if (origins.trim().isEmpty() && declaredBasis.kinds.isEmpty())
        addNote ("No model has written to this piece. A model's own words appear here when one generates.");

    for (const auto& line : juce::StringArray::fromLines (origins))
    {
        if (line.trim().isEmpty())
            continue;

        // The first double space separates key from value; a line without one becomes a key with
        // an empty value. For "bass  style x [abc]" the key is "bass" and the value "style x
        // [abc]", which the bracket step below turns into "style x, through abc".
        const auto split = line.indexOf ("  ");
        const auto key = split < 0 ? line : line.substring (0, split);
        auto value = split < 0 ? juce::String() : line.substring (split + 2).trim();

        if (value.endsWith ("]") && value.contains ("["))
        {
            const auto open = value.lastIndexOf ("[");
            value = value.substring (0, open).trim() + ", through " + value.substring (open + 1, value.length() - 1);
        }

        addEntry (key, value, LedgerKind::model, false, false);
    }

    if (! declaredBasis.kinds.isEmpty())
        addEntry ("standing", Service::describeBasis (declaredBasis) + (declaredBasis.verified ? ", checked" : ""),
                  LedgerKind::model, false, false);

    addNote ("\"training\" means the model wrote from what it knows, with no particular source. That is an answer, "
             "not a blank. \"repo\" and \"style\" name something that must exist here, or the write is refused.");
    addSeparator();
}

void OriginPanel::addEveryCredit()
{
    addHeading ("Every credit");

    const auto& entries = engine.generationLedger.getEntries();

    if (entries.empty())
        addNote ("No credits yet. They appear as styles, models and sources contribute to the piece.");

    const auto now = epochClock();

    // Newest last in the ledger; a run of equal neighbours is one row told by its newest entry.
    for (auto newest = entries.rbegin(); newest != entries.rend();)
    {
        // Starts one past the newest entry, so the outer loop moves on even when the run is a
        // single entry.
        auto next = std::next (newest);
        int runLength = 1;

        // The time is not compared, and only neighbours merge. Entries stored oldest first as A,
        // A, B, A give three rows: A, then B, then "A, 2 times".
        while (next != entries.rend() && next->kind == newest->kind && next->detail == newest->detail
               && next->asked == newest->asked)
        {
            ++next;
            ++runLength;
        }

        auto text = ledgerKindLabel (newest->kind, 1) + ": " + writerLabel (newest->detail);

        if (newest->asked.isNotEmpty())
            text << ", asked for by " << newest->asked;
        if (runLength > 1)
            text << ", " << runLength << " times";

        // The age is fixed text until the next rebuild, which is why the change signature includes
        // the clock.
        addEntry (relativeTime (newest->at, now), text, newest->kind, false, false);
        newest = next;
    }

    addSeparator();
}

//==============================================================================
void OriginPanel::applyFilter()
{
    // With no chip active each one reads "shown"; otherwise the active one reads "shown alone" and
    // the rest "filtered out".
    for (int i = 0; i < chips.size(); ++i)
        selkor::setHolds (*chips[i], { activeChip < 0 ? "shown" : (activeChip == i ? "shown alone" : "filtered out") }, {});

    const auto query = searchField.getText().trim();

    for (auto& row : rows)
    {
        // Reset to visible on each run, because an earlier filter may have hidden them. The pass
        // further down hides them again where needed.
        if (row.kind == creditHeading || row.kind == creditSeparator)
        {
            row.visible = true;
            continue;
        }

        // Chip and search text must both match. The text may be found in either the row's text or
        // its key, in any case.
        const auto handMatches = activeChip < 0 || row.hand == activeChip;
        const auto textMatches = query.isEmpty() || row.text.containsIgnoreCase (query) || row.key.containsIgnoreCase (query);
        row.visible = handMatches && textMatches;
    }

    // Removes sections the filter has emptied. A heading with two hidden entries and a separator
    // disappears as a whole, so no bare heading is left behind. Without a filter this is not
    // needed.
    if (activeChip >= 0 || query.isNotEmpty())
    {
        for (size_t heading = 0; heading < rows.size(); ++heading)
        {
            if (rows[heading].kind != creditHeading)
                continue;

            auto end = heading + 1;
            bool anyShown = false;

            // The separator does not count as content: it was just marked visible, and would keep
            // each emptied section alive.
            for (; end < rows.size() && rows[end].kind != creditHeading; ++end)
                anyShown = anyShown || (rows[end].kind != creditSeparator && rows[end].visible);

            if (! anyShown)
                for (auto i = heading; i < end; ++i)
                    rows[i].visible = false;
        }
    }

    // Row heights are cached by width, and hidden rows must drop to zero height, so a filter
    // change has to void the cache.
    laidOutWidth = -1;
}

// A bar without a parent counts as ours, which lets resized() adopt it again.
bool OriginPanel::searchBarIsOurs() const
{
    const auto* parent = searchBar.getParentComponent();
    return parent == nullptr || parent == this;
}

// Works from top to bottom: search bar, chips, ledger strip, then the list in what remains. Each
// height depends on the one before, and chipsHeight and stripHeight are kept for paint().
void OriginPanel::resized()
{
    auto area = getLocalBounds();
    area = { area.getX() + 8, area.getY(), std::max (0, area.getWidth() - 16), std::max (0, area.getHeight() - 8) };

    const auto barIsOurs = searchBarIsOurs();

    if (barIsOurs)
    {
        if (searchBar.getParentComponent() == nullptr)
            addAndMakeVisible (searchBar);

        // The band of 30 and the gap of 4 make the 34 pixels that paint() takes off the top;
        // change both together.
        const auto band = std::min (30, area.getHeight());
        searchBar.setBounds (area.getX(), area.getY() + 7, area.getWidth(), std::max (0, band - 6));
        area.removeFromTop (band);
        area.removeFromTop (std::min (4, area.getHeight()));
    }

    chipsHeight = layoutChips ({ area.getX(), area.getY() + 4, area.getWidth(), area.getHeight() }, true);

    const auto c = std::min (chipsHeight > 0 ? chipsHeight + 8 : 0, area.getHeight());
    {
        // Measuring needs a Graphics because the strip routine sets its font on one; nothing is
        // drawn into this one-pixel image.
        juce::Image scratch (juce::Image::ARGB, 1, 1, true);
        juce::Graphics measuring (scratch);
        stripHeight = paintLedgerStrip (measuring, { area.getX(), area.getY() + 4 + c, area.getWidth(), area.getHeight() - c }, true);
    }

    // Leaves 8 pixels below the strip. With one chip row of 24, a strip of 16 and our own bar, top
    // is 24 + 8 + 16 + 46 = 94, while the strip ends at 86. Without the bar's 34 pixels the
    // constant is 12 and top is 60.
    const auto top = (chipsHeight > 0 ? chipsHeight + 8 + stripHeight : stripHeight) + (barIsOurs ? 46 : 12);
    viewport.setBounds (8, top, std::max (0, getWidth() - 8), std::max (0, getHeight() - top));

    layoutRows();
}

// Keeps a square clear button inside the right end of the field. A bar 24 high gives s = 16 and r
// = 22, so the button starts 19 pixels from the right edge. The field's right border is also r,
// which stops text from running under the button. At a height of 8 or less the button shrinks to
// nothing.
void OriginPanel::layoutSearchBar()
{
    const auto bar = searchBar.getLocalBounds();
    const auto h = bar.getHeight();
    const auto w = bar.getWidth();
    const auto s = h > 8 ? h - 8 : 0;
    const auto r = h > 8 ? h - 2 : 6;
    const auto m = std::min (w, r);

    searchField.setBounds (bar);
    clearButton.setBounds (bar.getX() + w - m + (m - s) / 2, h > 8 ? bar.getY() + 4 : bar.getY() + h / 2, s, s);
    searchField.setBorder ({ 0, 0, 0, r });
}

// Flows the visible chips from left to right and returns the height used; with place false it only
// measures. In an area 200 wide with w = 90, two chips fit (98 + 94 = 192), the third starts a row
// 28 lower, and the result is 28 + 24 = 52. Zero means no chip is visible, and the callers then
// drop the gap as well.
int OriginPanel::layoutChips (juce::Rectangle<int> area, bool place)
{
    const juce::Font font (14.0f);
    auto x = area.getX();
    auto y = area.getY();
    bool anyVisible = false;

    for (auto* chipButton : chips)
    {
        if (! chipButton->isVisible())
            continue;

        anyVisible = true;
        const auto w = (int) std::ceil ((chipButton->iconName.isNotEmpty() ? 17.0f : 0.0f) + 16.0f
                                        + font.getStringWidthFloat (chipButton->getButtonText()) + 18.0f);

        // The first test keeps a chip wider than the area on its own row instead of wrapping from
        // an empty one.
        if (x > area.getX() && x + w + 4 > area.getRight())
        {
            x = area.getX();
            y += 28;
        }

        if (place)
            chipButton->setBounds (x, y, w + 4, 24);

        x += w + 8;
    }

    return anyVisible ? y - area.getY() + 24 : 0;
}

// Measures rows only when the width differs from the last one, then sizes the body from the stored
// heights. Callers that change rows or visibility must set laidOutWidth to -1 first, or old
// heights are reused.
void OriginPanel::layoutRows()
{
    // The floor of 80 keeps the entry text width, width - 80, from going negative.
    const auto width = std::max (80, viewport.getMaximumVisibleWidth());

    if (width != laidOutWidth)
    {
        laidOutWidth = width;

        for (auto& row : rows)
        {
            if (! row.visible)
            {
                row.height = 0;
                continue;
            }

            if (row.kind == creditHeading || row.kind == creditSeparator)
            {
                row.height = row.kind == creditHeading ? 24 : 6;
                continue;
            }

            const auto isEntry = row.kind == creditEntry;
            juce::Font font (isEntry ? 12.0f : 11.0f, row.bold ? juce::Font::bold : juce::Font::plain);
            juce::AttributedString text;
            text.append (row.text, font, row.dim ? originPanelDim : originPanelText);
            // Entries wrap at width - 80 because paintBody() draws them from x = 76, which leaves
            // 4 pixels spare at the right.
            row.layout.createLayout (text, (float) (isEntry ? width - 80 : width - 4));
            row.height = juce::roundToInt (row.layout.getHeight()) + 3;
        }
    }

    // Must equal the starting y in paintBody(), or the last row would not line up with the body's
    // height.
    auto total = 4;

    for (const auto& row : rows)
        if (row.visible)
            total += row.height;

    body.setSize (width, std::max (total + 8, viewport.getMaximumVisibleHeight()));
    // Needed because setSize() does not repaint when the size stays the same, although the rows
    // may have changed.
    body.repaint();
}

//==============================================================================
void OriginPanel::paint (juce::Graphics& g)
{
    g.fillAll (originPanelBackground);

    auto area = getLocalBounds();
    area = { area.getX() + 8, area.getY(), std::max (0, area.getWidth() - 16), std::max (0, area.getHeight() - 8) };

    // The same 34 pixels that resized() gives the search bar and its gap.
    if (searchBarIsOurs())
        area.removeFromTop (std::min (34, area.getHeight()));

    const auto c = std::min (chipsHeight > 0 ? chipsHeight + 8 : 0, area.getHeight());
    paintLedgerStrip (g, { area.getX(), area.getY() + 4 + c, area.getWidth(), std::min (area.getHeight() - c, stripHeight) }, false);

    g.setColour (originPanelDivider);
    g.fillRect (0, viewport.getY() - 4, getWidth(), 1);
}

// Draws the share bar, the legend and the model sentence, or with measuring true only works out
// their height. Both uses run through the same wrapping code, so the height from resized() fits
// what paint() draws. Drawing must therefore stay behind the measuring checks, while changes to x
// and y in the legend stay outside them.
int OriginPanel::paintLedgerStrip (juce::Graphics& g, juce::Rectangle<int> area, bool measuring)
{
    const juce::Font font (10.5f);
    const auto& ledger = engine.generationLedger;
    const auto total = originPanelCountedTotal (ledger);

    // Returning here also keeps the division by total below from meeting zero, for instance when
    // the ledger holds nothing but parameter moves.
    if (total == 0)
    {
        if (! measuring)
        {
            g.setFont (font);
            g.setColour (originPanelDim);
            g.drawText ("No credits yet", area.getX(), area.getY(), area.getWidth(), std::min (area.getHeight(), 16),
                        juce::Justification::centredLeft, true);
        }

        return 16;
    }

    const auto barH = std::min (8, area.getHeight());
    const auto rest = area.getHeight() - barH;

    if (! measuring)
    {
        auto x = area.getX();

        for (int kind = 0; kind < LedgerKind::count; ++kind)
        {
            const auto count = ledger.countAt (kind);

            if (! ledgerKindIsCounted (kind) || count == 0)
                continue;

            // A count of 3 out of 4 across 200 pixels gives 150. A share that rounds to zero is
            // still drawn one pixel wide, but x does not advance, so the next kind starts on that
            // same pixel.
            const auto w = juce::roundToInt ((double) count * area.getWidth() / total);
            g.setColour (kindColour (kind));
            g.fillRect (x, area.getY(), std::max (1, w), barH);
            x += w;
        }
    }

    g.setFont (font);
    auto x = area.getX();
    auto y = area.getY() + barH + std::min (4, rest);

    for (int kind = 0; kind < LedgerKind::count; ++kind)
    {
        const auto count = ledger.countAt (kind);

        // Unlike the bar, the legend also lists kinds that are not counted, in a greyer text
        // colour.
        if (count == 0)
            continue;

        const auto label = juce::String (count) + " " + ledgerKindName (kind);
        const auto lw = (int) std::ceil (font.getStringWidthFloat (label));

        if (x > area.getX() && x + lw + 18 > area.getRight())
        {
            x = area.getX();
            y += 15;
        }

        if (! measuring)
        {
            g.setColour (kindColour (kind));
            g.fillRect (x, y + 5, 6, 6);
            g.setColour (ledgerKindIsCounted (kind) ? originPanelDim : originPanelKey);
            g.drawText (label, x + 10, y, lw + 18, 15, juce::Justification::centredLeft, true);
        }

        x += lw + 18;
    }

    if (! measuring)
    {
        const auto models = ledger.modelCount();
        g.setColour (models > 0 ? originPanelAccent : originPanelDim);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (juce::String (models) + " of " + juce::String (total) + (total == 1 ? " gesture" : " gestures")
                        + " came from a model",
                    area.getX(), y + 17, area.getWidth(), 16, juce::Justification::centredLeft, true);
    }

    // The last legend line plus the sentence, which starts 17 below it and is 16 high. With full
    // room and one legend line, y is 8 + 4 = 12 below the top and the result is 45; a second line
    // makes it 60.
    return y - area.getY() + 33;
}

// Draws from the heights and layouts stored by layoutRows() and measures nothing itself. Hidden
// rows are skipped without moving y.
void OriginPanel::paintBody (juce::Graphics& g)
{
    const auto width = body.getWidth();
    const juce::Font plain (10.5f);
    const juce::Font bold (10.5f, juce::Font::bold);
    auto y = 4;

    for (const auto& row : rows)
    {
        if (! row.visible)
            continue;

        switch (row.kind)
        {
            case creditHeading:
                g.setColour (originPanelDim);
                g.setFont (bold);
                g.drawText (row.text.toUpperCase(), 0, y + 6, width, 14, juce::Justification::centredLeft, true);
                g.setColour (originPanelDivider);
                g.fillRect (0, y + 21, width, 1);
                break;

            // Three columns: the key in the first 62 pixels, cut short if longer, the coloured
            // square from 62 to 68, and the wrapped text from 76.
            case creditEntry:
                if (row.key.isNotEmpty())
                {
                    g.setColour (originPanelKey);
                    g.setFont (plain);
                    g.drawText (row.key, 0, y + 1, 62, 14, juce::Justification::topLeft, true);
                }

                if (row.hand >= 0)
                {
                    g.setColour (kindColour (row.hand));
                    g.fillRect (62, y + 5, 6, 6);
                }

                row.layout.draw (g, juce::Rectangle<int> (76, y, width - 76, row.height).toFloat());
                break;

            case creditNote:
                row.layout.draw (g, juce::Rectangle<int> (0, y, width, row.height).toFloat());
                break;

            // Separators draw nothing; their 6 pixels of height are the gap itself.
            default:
                break;
        }

        y += row.height;
    }
}
}
