/*
 * Lists the session's undo and redo transactions with the newest on top and moves the session to a
 * row that is clicked or chosen with the keyboard. A refresh turns the undo manager's descriptions
 * into rows, filters them into visibleRows and sizes the body; marker, hover, cursor, painting and
 * hit tests then work with positions in visibleRows, not in rows. A jump runs through the engine
 * and then rebuilds the list. A timer polls the undo manager for changes made elsewhere and keeps
 * the ages moving. The free functions turn action ids, times and counts into the short texts of a
 * row.
 */
#include "Gui/Dock/HistoryPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Gui
{
namespace
{
    const juce::Colour historyMuted (0xff9a9a9a);
    const juce::Colour historyMarkerFill (0xff262626);
    const juce::Colour historyHoverFill (0xff1a1a1a);
    const juce::Colour historySeparator (0xff444444);
    const juce::Colour historyFooterText (0xff808080);
    const juce::Colour historyAmber (0xffffb000);
    constexpr int historyJumpIconId = 25;
    const char* const historyFooter = "This session only. Not saved with the preset or the DAW project; starts empty when the plugin opens.";

    /** Where each text of a row goes in a list of a width. */
    struct HistoryColumns
    {
        juce::Rectangle<int> where, label, size, age;
    };

    HistoryColumns historyColumnsFor (int listWidth, int top)
    {
        // Widths are handed out in order of importance: age, size, where, and the label takes the
        // rest. For a list 300 wide, 276 are available from x = 18: where 18 to 48, label 48 to
        // 208, size 208 to 260, age 260 to 294. For a list 100 wide, 76 are available: age gets
        // 34, size 42, and where and label get none, which drawHistoryCell then skips.
        constexpr int left = 18;
        auto remaining = std::max (0, listWidth - 24);
        const auto right = left + remaining;

        const auto ageWidth = std::min (34, remaining);
        remaining -= ageWidth;
        const auto sizeWidth = std::min (52, remaining);
        remaining -= sizeWidth;
        const auto whereWidth = std::min (30, remaining);
        remaining -= whereWidth;

        HistoryColumns columns;
        columns.age = { right - ageWidth, top, ageWidth, HistoryPanel::rowHeight };
        columns.size = { right - ageWidth - sizeWidth, top, sizeWidth, HistoryPanel::rowHeight };
        columns.where = { left, top, whereWidth, HistoryPanel::rowHeight };
        columns.label = { left + whereWidth, top, remaining, HistoryPanel::rowHeight };
        return columns;
    }

    /** A row as a transaction of the undo or redo list shows it. */
    HistoryPanel::Row historyTransactionRow (const TransactionName& name, int steps, std::int64_t nowMs, int actionCount)
    {
        // The sign of steps says which way the row lies: positive for transactions to redo, zero
        // for the latest one done, negative for older ones. The raw time is kept beside the
        // formatted age.
        HistoryPanel::Row row;
        row.where = name.context;
        row.label = historyActionDisplayName (name.actionId, name.label);
        row.ago = relativeAge (name.epochMs, nowMs);
        row.size = historySizeText (actionCount);
        row.steps = steps;
        row.view = isViewAction (name.actionId);
        row.details = name.labelArgs;
        row.time = name.epochMs;
        return row;
    }

    HistoryPanel::Row historyNoteRow (const TransactionName& note, std::int64_t nowMs)
    {
        // A note is something recorded that is not an undo step. It gets no size and no steps of
        // its own, and the record flag is what keeps the marker and jumps away from it. Its label
        // is shown as stored, without a look-up in the action table.
        HistoryPanel::Row row;
        row.where = note.context;
        row.label = note.label;
        row.ago = relativeAge (note.epochMs, nowMs);
        row.details = note.labelArgs;
        row.record = true;
        row.time = note.epochMs;
        return row;
    }

    /** A text in its cell; one too wide for it gets an ellipsis and a hover zone with its whole
        text. */
    void drawHistoryCell (juce::Graphics& g, HitZoneMap& zones, const juce::String& text, juce::Rectangle<int> cell,
                          float fontHeight, juce::Colour colour, juce::Justification justification)
    {
        if (text.isEmpty() || cell.getWidth() <= 0)
            return;

        const juce::Font font (fontHeight);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, cell, justification, true);

        // Measured with the same font as the drawing. The zone goes under -1, the key that
        // hoverInfoAt searches.
        if (font.getStringWidthFloat (text) > (float) cell.getWidth())
            zones[-1].push_back ({ cell, text });
    }
}

//==============================================================================
const std::array<HistoryTextPair, 122>& historyActionTable()
{
    static const std::array<HistoryTextPair, 122> table { {
        { "melodic-edit", "Melodic: edit note" },
        { "melodic-dice", "Melodic: roll the dice" },
        { "melodic-led-on", "Melodic: LED on" },
        { "melodic-led-off", "Melodic: LED off" },
        { "melodic-led-set", "Melodic: LED set" },
        { "melodic-generate-trained", "Melodic: generate (trained)" },
        { "melodic-generate-algorithmic", "Melodic: generate (algorithmic)" },
        { "melodic-generate-midi", "Melodic: generate (MIDI)" },
        { "melodic-generate-lane", "Melodic: generate lane" },
        { "melodic-shift", "Melodic: shift pattern" },
        { "rhythm-shift", "Rhythm: shift pattern" },
        { "rhythm-shift-voice", "Rhythm: shift voice" },
        { "melodic-reseed", "Melodic: re-seed distribution" },
        { "rhythm-map", "Rhythm: map" },
        { "import-midi", "Import MIDI" },
        { "melodic-length", "Melodic: pattern length" },
        { "melodic-micro", "Melodic: micro timing" },
        { "melodic-micro-clear", "Melodic: clear micro timing" },
        { "melodic-lane-reorder", "Melodic: reorder lanes" },
        { "melodic-deviation-value", "Melodic: {} deviation value" },
        { "melodic-deviation-mutate", "Melodic: {} deviation mutate" },
        { "rhythm-deviation-edit", "Rhythm: {} deviation edit" },
        { "rhythm-deviation-value", "Rhythm: {} deviation value" },
        { "rhythm-deviation-mutate", "Rhythm: {} deviation mutate" },
        { "rhythm-deviation-roll", "Rhythm: {} deviation roll" },
        { "rhythm-deviation-param", "Rhythm: {} change" },
        { "chord-deviation-value", "Chord: {} deviation value" },
        { "chord-deviation-mutate", "Chord: {} deviation mutate" },
        { "chord-deviation-roll", "Chord: {} deviation roll" },
        { "melodic-label-clicked", "Melodic: lane label" },
        { "melodic-step-menu-aspect", "Melodic: step aspect" },
        { "melodic-impact", "Melodic: aspect impact" },
        { "melodic-trig-spice", "Melodic: spice trigs" },
        { "melodic-trig-clear", "Melodic: clear trigs" },
        { "melodic-trig-reroll", "Melodic: reroll trigs" },
        { "rhythm-edit", "Rhythm: edit trig" },
        { "rhythm-generate-trained", "Rhythm: generate (trained)" },
        { "rhythm-generate-algorithmic", "Rhythm: generate (algorithmic)" },
        { "rhythm-micro-clear", "Rhythm: clear micro timing" },
        { "rhythm-step-menu-aspect", "Rhythm: step aspect" },
        { "rhythm-step-menu-micro", "Rhythm: step micro timing" },
        { "rhythm-trig-spice", "Rhythm: spice trigs" },
        { "rhythm-trig-clear", "Rhythm: clear trigs" },
        { "rhythm-label-clicked", "Rhythm: lane label" },
        { "rhythm-auto-assign", "Rhythm: auto-assign voices" },
        { "chord-generate", "Chord: generate" },
        { "chord-clear-all", "Chord: clear all" },
        { "automation-generate-midi", "Automation: generate (MIDI)" },
        { "tempo-set", "Tempo: set" },
        { "variant-switch", "Pattern: switch to" },
        { "variant-new", "Pattern: new" },
        { "melodic-style", "Melodic: style" },
        { "rhythm-style", "Rhythm: style" },
        { "chord-genre-preset", "Chord: style" },
        { "melodic-flavour", "Melodic: flavour" },
        { "rhythm-flavour", "Rhythm: flavour" },
        { "chord-flavour", "Chord: flavour" },
        { "melodic-section", "Melodic: section" },
        { "rhythm-section", "Rhythm: section" },
        { "chord-section", "Chord: section" },
        { "rhythm-length", "Rhythm: length" },
        { "melodic-trig-condition", "Melodic: trig condition" },
        { "rhythm-trig-condition", "Rhythm: trig condition" },
        { "rhythm-lane-instrument", "Rhythm: instrument" },
        { "rhythm-lane-label", "Rhythm: voice label" },
        { "rhythm-voice-clear", "Rhythm: clear voice" },
        { "rhythm-voice-steps", "Rhythm: voice steps" },
        { "rhythm-voice-swing", "Rhythm: voice swing" },
        { "rhythm-voice-nudge", "Rhythm: voice nudge" },
        { "midi-direct-channel", "MIDI: direct channel" },
        { "melodic-change-param", "Melodic: change" },
        { "rhythm-change-param", "Rhythm: change" },
        { "chord-change-param", "Chord: change" },
        { "macro-change-param", "Macro: change" },
        { "automation-change-param", "Automation: change" },
        { "master-change-param", "Master: change" },
        { "generator-change-param", "Generator: change" },
        { "global-change-param", "Global: change" },
        { "global-edit", "Global: edit" },
        { "mcp-activate-style", "Style: activate" },
        { "mcp-assign-macro-target", "Macro: assign target" },
        { "mcp-clear-chord", "Chord: clear" },
        { "mcp-erase-chord-range", "Chord: erase range" },
        { "mcp-generate-deviation", "Melodic: generate lane" },
        { "mcp-paint-chord-block", "Chord: paint block" },
        { "mcp-sketch-chord-progression", "Chord: sketch progression" },
        { "mcp-set-notes", "Melodic: notes" },
        { "mcp-set-parameter", "Parameter: set" },
        { "mcp-set-pattern", "Melodic: phrase" },
        { "mcp-set-root-key", "Melodic: root key" },
        { "mcp-set-scale", "Melodic: scale" },
        { "mcp-set-speed", "Melodic: speed" },
        { "mcp-set-step", "Melodic: step" },
        { "mcp-set-swing", "Melodic: swing" },
        { "mcp-set-velocity", "Melodic: velocity" },
        { "mcp-set-zoom", "View: zoom" },
        { "paste-voice", "Rhythm: voice" },
        { "preset-load", "Preset: load" },
        { "melodic-load", "Phrase: load" },
        { "view-toggle-editor", "View: edit mode" },
        { "view-toggle-aspects", "View: aspects" },
        { "view-toggle-macros", "View: macros" },
        { "view-toggle-gutter", "View: gutter" },
        { "view-toggle-keyboard", "View: keyboard" },
        { "view-toggle-flow-strip", "View: Flow" },
        { "view-toggle-flow-strip-compact", "View: Flow" },
        { "view-toggle-plugins-panel", "View: Plugins panel" },
        { "view-toggle-hardware-panel", "View: Hardware panel" },
        { "view-toggle-algorithmic-generator-panel", "View: Generator panel" },
        { "view-toggle-clips-panel", "View: Clips panel" },
        { "view-toggle-history-panel", "View: History panel" },
        { "view-toggle-manual-panel", "View: Manual panel" },
        { "view-toggle-origin-panel", "View: Credits panel" },
        { "view-toggle-debug-panel", "View: Debug panel" },
        { "sync-set-type", "Sync: source" },
        { "sync-set-ableton-link", "Sync: Ableton Link" },
        { "chord-led", "Chord: LED" },
        { "rhythm-drum-map", "Rhythm: drum map" },
        { "plugin-bind-param", "Automation: bind plugin parameter" },
        { "preset-new", "Preset: new" },
        { "sound-pick", "Sound: pick" },
        { "roto-gesture", "ROTO-CONTROL: gesture" },
    } };
    return table;
}

// Used when an id has no pair in the action table: the part before the first dash is looked up
// here, so "rig-open" becomes "Rig: open".
const std::array<HistoryTextPair, 18>& historyCategoryTable()
{
    static const std::array<HistoryTextPair, 18> table { {
        { "melodic", "Melodic" }, { "rhythm", "Rhythm" }, { "chord", "Chord" }, { "automation", "Automation" },
        { "variant", "Variant" }, { "preset", "Preset" }, { "tempo", "Tempo" }, { "macro", "Macro" },
        { "sound", "Sound" }, { "plugin", "Plugin" }, { "midi", "MIDI" }, { "sync", "Sync" },
        { "view", "View" }, { "roto", "ROTO-CONTROL" }, { "rig", "Rig" }, { "master", "Master" },
        { "generator", "Generator" }, { "global", "Global" },
    } };
    return table;
}

// Tests a pair against both ids before going on, so the order of the table decides, not which id
// matched. Returns null when neither id is found; otherwise the text belongs to the table and is
// not copied.
const char* findHistoryText (const HistoryTextPair* pairs, size_t count, const juce::String& fullId, const juce::String& shortId)
{
    for (size_t i = 0; i < count; ++i)
        if (fullId == pairs[i].key || shortId == pairs[i].key)
            return pairs[i].text;

    return nullptr;
}

namespace
{
    /** findHistoryText over the action table through an index of each key's first pair: the
        earlier of the two ids' pairs wins, as in the search in order. */
    const char* historyActionTextOf (const juce::String& fullId, const juce::String& shortId)
    {
        // Built at the first call and kept, as the table never changes. emplace leaves an existing
        // key alone, which is what makes the first of two equal keys win.
        static const auto firstPairOf = []
        {
            std::map<juce::String, size_t> index;
            const auto& table = historyActionTable();

            for (size_t i = 0; i < table.size(); ++i)
                index.emplace (table[i].key, i);

            return index;
        }();

        // The table's size stands for "not found", and the smaller of the two positions is kept.
        // When both ids are equal, the second look-up merely repeats the first.
        auto first = historyActionTable().size();

        for (const auto* id : { &fullId, &shortId })
            if (const auto found = firstPairOf.find (*id); found != firstPairOf.end())
                first = std::min (first, found->second);

        return first < historyActionTable().size() ? historyActionTable()[first].text : nullptr;
    }
}

juce::String historyActionDisplayName (const juce::String& actionId, const juce::String& label)
{
    // An id that is empty after trimming returns at once, and its label is not shown.
    const auto id = actionId.trim();

    if (id.isEmpty())
        return "Global: edit";

    auto shortId = id;
    juce::String suffix;

    // The prefix becomes a suffix of the text, and the shortened id lets such an action share the
    // plain action's pair. "mcp-melodic-edit" has no pair, but "melodic-edit" has, giving
    // "Melodic: edit note (MCP)". The full id is kept for the look-up too, since "mcp-set-step"
    // and "paste-voice" have pairs of their own.
    if (id.startsWith ("mcp-"))
    {
        suffix = " (MCP)";
        shortId = id.substring (4);

        if (shortId.startsWith ("set-"))
            shortId = shortId.substring (4);
    }
    else if (id.startsWith ("paste-"))
    {
        suffix = " (paste)";
        shortId = id.substring (6);
    }

    juce::String text;

    if (const auto* found = historyActionTextOf (id, shortId))
    {
        text = found;
    }
    else
    {
        // Builds a text from the id itself. "mcp-set-tempo" is shortened to "tempo", which has a
        // category but no dash, so rest is empty and the result is "Tempo (MCP)".
        const auto dash = shortId.indexOfChar ('-');
        const auto area = dash < 0 ? shortId : shortId.substring (0, dash);
        auto rest = dash < 0 ? juce::String() : shortId.substring (dash + 1).replaceCharacter ('-', ' ');
        const auto& categories = historyCategoryTable();
        juce::String category = "Global";
        bool known = false;

        for (const auto& pair : categories)
        {
            if (area == pair.key)
            {
                category = pair.text;
                known = true;
                break;
            }
        }

        // With an unknown first word that word must not be lost, so the whole short id becomes the
        // rest: "foo-bar" gives "Global: foo bar".
        if (! known)
            rest = shortId.replaceCharacter ('-', ' ');

        text = rest.isEmpty() ? category : category + ": " + rest;
    }

    // "melodic-deviation-value" with the label "Cutoff" gives "Melodic: Cutoff deviation value",
    // and with no label "Melodic: lane deviation value". "variant-switch" with "B" gives "Pattern:
    // switch to B". The suffix is added after this, so it stays last.
    if (text.contains ("{}"))
        text = text.replace ("{}", label.isEmpty() ? juce::String ("lane") : label);
    else if (label.isNotEmpty())
        text << " " << label;

    return text + suffix;
}

bool isViewAction (const juce::String& actionId)
{
    // Decides which transactions the Edits list hides and which are drawn fainter in the full
    // list.
    return actionId.startsWith ("view-") || actionId == "mcp-set-view";
}

juce::String relativeAge (std::int64_t timeMs, std::int64_t nowMs)
{
    // A time of zero or less means that none was recorded, and the age stays blank.
    if (timeMs <= 0)
        return {};

    // A time ahead of now, as after a clock change, is held at zero and reads "now". The divisions
    // round down: 1999 ms is "now", 2000 ms "2s", 90 s "1m" and 25 hours "25h", as hours are the
    // largest unit.
    const auto seconds = std::max<std::int64_t> (0, (nowMs - timeMs) / 1000);

    if (seconds <= 1)
        return "now";

    if (seconds < 60)
        return juce::String (seconds) + "s";

    if (seconds < 3600)
        return juce::String (seconds / 60) + "m";

    return juce::String (seconds / 3600) + "h";
}

juce::String historySizeText (int actionCount)
{
    // A negative count means that the size is not known, so the cell is left empty instead of
    // showing a number.
    if (actionCount < 0)
        return {};

    return juce::String (actionCount) + (actionCount == 1 ? " edit" : " edits");
}

//==============================================================================
HistoryPanel::Body::Body (HistoryPanel& owner) : panel (&owner)
{
    setTitle ("History");
    // Without this the body could not take the focus, and keyPressed would not be reached.
    setWantsKeyboardFocus (true);
    juce::Component::SafePointer<HistoryPanel> safePanel (&owner);
    // The items are added when the menu is asked for, so the mouse position is read at that
    // moment. The safe pointer covers a panel that has gone by then.
    selkor::setContextItems (*this, [this, safePanel] (juce::PopupMenu& menu)
    {
        if (safePanel != nullptr)
            safePanel->addContextItems (menu, getMouseXYRelative().y);
    });
}

HistoryPanel::Body::~Body() = default;

void HistoryPanel::Body::mouseMove (const juce::MouseEvent& e)
{
    // A negative y is kept out here because the division in visibleRowAt rounds towards zero and
    // would report row 0 for a point just above the list.
    const auto row = e.y >= 0 ? panel->visibleRowAt (e.y) : -1;

    // Repaints just when another row is reached, not at each mouse event.
    if (row != panel->hover)
    {
        panel->hover = row;
        repaint();
    }
}

void HistoryPanel::Body::mouseExit (const juce::MouseEvent&)
{
    panel->hover = -1;
    repaint();
}

void HistoryPanel::Body::mouseDown (const juce::MouseEvent& e)
{
    // The editor opens the context menu on a right-button press.
    if (e.mods.isPopupMenu())
        return;

    panel->jumpToRowAt (e.y);
}

void HistoryPanel::Body::paint (juce::Graphics& g)
{
    panel->paintList (g, getWidth());
}

bool HistoryPanel::Body::keyPressed (const juce::KeyPress& key)
{
    const auto count = (int) panel->visibleRows.size();

    // With no rows the key is not used, so it can travel on to other components.
    if (count == 0)
        return false;

    if (key == juce::KeyPress::escapeKey)
    {
        giveAwayKeyboardFocus();
        return true;
    }

    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        // The cursor may be -1 or past the end after the list has shrunk, so it is brought into
        // range before the step. With 5 rows, Down at row 4 stays at 4, and Up from -1 gives 0.
        const auto from = juce::jlimit (0, count - 1, panel->cursor);
        panel->setCursor (juce::jlimit (0, count - 1, from + (key == juce::KeyPress::upKey ? -1 : 1)));
        panel->centreCursor();
        return true;
    }

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        // The cursor may rest on a note; the jump then does nothing, yet the key still counts as
        // used.
        panel->jumpToVisibleRow (panel->cursor);
        return true;
    }

    return false;
}

void HistoryPanel::Body::focusGained (juce::Component::FocusChangeType)
{
    const auto count = (int) panel->visibleRows.size();

    // A cursor that no longer fits the list starts at the marker, the row where the session
    // stands. One that still fits is kept, so leaving and coming back does not lose the place.
    if (panel->cursor < 0 || panel->cursor >= count)
        panel->cursor = count > 0 ? juce::jlimit (0, count - 1, panel->marker) : -1;

    repaint();
}

//==============================================================================
HistoryPanel::HistoryPanel (SelkorEngine& engineToUse) : engine (engineToUse)
{
    struct ButtonSetup { juce::TextButton* button; const char* title; const char* tooltip; int edges; };

    for (const auto& setup : { ButtonSetup { &editsButton, "Edits only", "Edits\nList the changes to the music", juce::Button::ConnectedOnRight },
                               ButtonSetup { &allButton, "Everything", "All\nAlso list view changes (panels opened and closed); they are undoable too", juce::Button::ConnectedOnLeft } })
    {
        setup.button->setTitle (setup.title);
        setup.button->setTooltip (setup.tooltip);
        setup.button->setConnectedEdges (setup.edges);
        // A click must not flip a button by itself: setShowAll sets both states, which keeps
        // exactly one of the two lit.
        setup.button->setClickingTogglesState (false);
        setup.button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
        setup.button->setColour (juce::TextButton::buttonOnColourId, historyAmber);
        addAndMakeVisible (*setup.button);
    }

    editsButton.onClick = [this] { setShowAll (false); };
    allButton.onClick = [this] { setShowAll (true); };

    viewport.setScrollBarsShown (true, false);
    // The false leaves ownership of the body with the panel; the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    addAndMakeVisible (viewport);

    // Builds the rows and sizes the body, so the list is filled before the timer's first tick.
    setShowAll (false);
    startTimer (timerIntervalMs);
}

HistoryPanel::~HistoryPanel()
{
    stopTimer();
    // Detaches the body first, so the viewport holds no pointer to it while the members are being
    // destroyed.
    viewport.setViewedComponent (nullptr, false);
}

std::vector<HistoryPanel::Row> HistoryPanel::buildRowsFrom (const juce::StringArray& undoDescriptions,
                                                            const juce::StringArray& redoDescriptions, int openActions,
                                                            const std::deque<TransactionName>& notes, std::int64_t nowMs)
{
    std::vector<Row> result;
    result.reserve ((size_t) (undoDescriptions.size() + redoDescriptions.size()) + notes.size() + 1);

    // Both lists arrive with their nearest step first, so the redo list is walked backwards to put
    // the furthest one on top. With 2 to redo and 3 to undo, the rows carry steps 2, 1, 0, -1, -2
    // and Start gets -3. Row k of the undo list has -k because undoing k transactions leaves that
    // one as the latest still done.
    for (int i = redoDescriptions.size(); --i >= 0;)
    {
        const auto name = parseTransactionName (redoDescriptions[i]);
        result.push_back (historyTransactionRow (name, i + 1, nowMs, name.actionCount));
    }

    // Marks notes that already have a row, so none is listed twice.
    std::vector<bool> placed (notes.size(), false);

    for (int k = 0; k < undoDescriptions.size(); ++k)
    {
        const auto name = parseTransactionName (undoDescriptions[k]);

        for (size_t n = 0; n < notes.size(); ++n)
        {
            // A note goes above the first undo row, seen from the newest, that is not younger than
            // it. With undo rows at times 300 and 100, a note at 200 fails against 300, passes
            // against 100 and lands between them. Redo rows are not compared, so notes stay below
            // them.
            if (! placed[n] && notes[n].epochMs >= name.epochMs)
            {
                result.push_back (historyNoteRow (notes[n], nowMs));
                placed[n] = true;
            }
        }

        // The newest transaction can still be collecting actions. Its stored count would then lag
        // behind, so the live count is shown until it is sealed.
        const auto open = k == 0 && ! name.isSealed() && openActions > 0;
        result.push_back (historyTransactionRow (name, -k, nowMs, open ? openActions : name.actionCount));
    }

    // Notes older than all undo rows, or all notes when there is nothing to undo, end up just
    // above Start.
    for (size_t n = 0; n < notes.size(); ++n)
        if (! placed[n])
            result.push_back (historyNoteRow (notes[n], nowMs));

    Row start;
    start.label = "Start";
    // Undoes everything; zero when there is nothing to undo, so that Start itself can carry the
    // marker.
    start.steps = -undoDescriptions.size();
    start.start = true;
    result.push_back (start);
    return result;
}

juce::String HistoryPanel::summaryText (int undoCount, int redoCount, int units)
{
    // With one of the counts above zero the full text is built, so after undoing two out of two it
    // reads "0 changes, 2 undone".
    if (undoCount <= 0 && redoCount <= 0)
        return "nothing to undo yet";

    juce::String text;
    text << undoCount << (undoCount == 1 ? " change" : " changes");

    if (redoCount > 0)
        text << ", " << redoCount << " undone";

    text << "  ";

    // The units are shown as bytes and the division rounds down: 500 gives "500 B" and 2047 gives
    // "1 kB".
    if (units >= 1024)
        text << (units / 1024) << " kB";
    else
        text << units << " B";

    return text;
}

float HistoryPanel::rowAlpha (const Row& row) noexcept
{
    // Tested first, so an undone view change is as faint as other undone rows.
    if (row.steps > 0)
        return 0.4f;

    return row.view || row.record ? 0.65f : 1.0f;
}

std::vector<TutorialOverlay::Step> HistoryPanel::tutorialSteps()
{
    std::vector<TutorialOverlay::Step> steps;
    const auto add = [&steps] (juce::Component& target, const char* title, const char* text)
    {
        TutorialOverlay::Step step;
        step.target = &target;
        step.title = title;
        step.body = text;
        steps.push_back (std::move (step));
    };

    add (editsButton, "Edits", "The list holds the music: every roll, every drawn step, every parameter move, one row each.");
    add (allButton, "All", "Also the view changes - a panel opened, a sequencer switched - so you can walk back through everything you did.");
    add (viewport, "The list", "Newest at the top, where you are now marked: where (the pattern slot), what, how big, when. "
                               "Click any row and the session jumps there - forward or back - with nothing lost: the rows past it stay until you edit.");
    return steps;
}

void HistoryPanel::buildRows()
{
    auto& undo = engine.undoManager;
    // Replaces all rows at once, so the positions in visibleRows mean nothing until
    // rebuildVisibleRows has filled them again.
    rows = buildRowsFrom (undo.getUndoDescriptions(), undo.getRedoDescriptions(), undo.getNumActionsInCurrentTransaction(),
                          undo.historyRecords, undo.nowMs());
    ++rowBuilds;
}

void HistoryPanel::rebuildVisibleRows()
{
    buildRows();
    visibleRows.clear();
    // The marker is the first visible row, from the top, that is neither undone nor a note. If the
    // latest transaction is a view change hidden by the Edits list, the marker falls on the next
    // row down, whose steps are then -1 or lower.
    marker = -1;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].view && ! showAll)
            continue;

        visibleRows.push_back ((int) i);

        if (marker < 0 && ! rows[i].record && rows[i].steps <= 0)
            marker = (int) visibleRows.size() - 1;
    }

    // The list may have become shorter under a resting mouse. The cursor is not corrected here;
    // its users check it against the list themselves.
    if (hover >= (int) visibleRows.size())
        hover = -1;
}

void HistoryPanel::refresh()
{
    rebuildVisibleRows();
    // The height follows the number of visible rows, which is what gives the viewport its scroll
    // range, so this must come after the rebuild. The 12 pixels leave room for the scroll bar.
    body.setSize (std::max (10, viewport.getWidth() - 12), std::max (10, rowHeight * (int) visibleRows.size() + 4));
    // Needed even when the size stays the same, since setSize repaints nothing then. The panel is
    // repainted too because its summary shows the counts.
    body.repaint();
    repaint();
}

void HistoryPanel::scrollToMarker()
{
    if (marker < 0)
        return;

    const auto top = rowHeight * marker;
    const auto shownTop = viewport.getViewPositionY();
    const auto shownBottom = shownTop + viewport.getViewHeight();

    // Leaves the scroll position alone while the marker's row is in view. Otherwise the row is put
    // about a third of the way down: with a view 300 high and the row at 880, the position becomes
    // 880 - 100 + 2 = 782.
    if (top + 2 < shownTop || top + 24 > shownBottom)
        viewport.setViewPosition (0, std::max (0, top - viewport.getViewHeight() / 3 + 2));
}

void HistoryPanel::setShowAll (bool all)
{
    showAll = all;
    editsButton.setToggleState (! all, juce::dontSendNotification);
    allButton.setToggleState (all, juce::dontSendNotification);
    // The rows must be filtered anew before scrolling, because the marker's position depends on
    // which rows are shown.
    refresh();
    scrollToMarker();
}

int HistoryPanel::visibleRowAt (int y) const noexcept
{
    // Takes a y in the body's coordinates, which include the scrolled part. The division rounds
    // towards zero, so a point less than one row above rowsTop still gives row 0; points below the
    // last row give -1.
    const auto row = (y - rowsTop) / rowHeight;
    return row >= 0 && row < (int) visibleRows.size() ? row : -1;
}

void HistoryPanel::jumpToRowAt (int y)
{
    const auto row = visibleRowAt (y);

    if (row < 0)
        return;

    // The cursor moves first, so the keyboard goes on from the clicked row even when that row is a
    // note and nothing is jumped to.
    setCursor (row);
    jumpToVisibleRow (row);
}

void HistoryPanel::jumpToVisibleRow (int index)
{
    if (index < 0 || index >= (int) visibleRows.size())
        return;

    // A copy, because the rows are replaced by the refresh that follows the jump.
    const auto target = visibleRow (index);

    if (target.record)
        return;

    // One call covers the whole distance: steps of -3 ask for three undos. The row that is already
    // current has 0, so nothing is undone and the list is merely brought up to date.
    if (target.steps < 0)
        engine.undoSteps (-target.steps);
    else if (target.steps > 0)
        engine.redoSteps (target.steps);

    refresh();
    scrollToMarker();
}

void HistoryPanel::addContextItems (juce::PopupMenu& menu, int y)
{
    if (visibleRowAt (y) < 0)
        return;

    // The menu's choice comes later, when the panel may be gone.
    juce::Component::SafePointer<HistoryPanel> safePanel (this);
    selkor::menu::addActionItem (menu, "Jump here", historyJumpIconId, [safePanel, y]
    {
        if (safePanel != nullptr)
            safePanel->jumpToRowAt (y);
    }, true);
}

HoverBubbleManager::Info HistoryPanel::hoverInfoAt (juce::Point<int> point) const
{
    HoverBubbleManager::Info info;

    // Two sources share one bubble: the full text of a cut cell under the mouse comes first, then
    // the row's details.
    if (const auto* zone = findHitZone (hoverZones, point, -1))
    {
        info.lines.add (zone->text);
        info.area = zone->area;
    }

    const auto row = visibleRowAt (point.y);

    if (row >= 0)
    {
        const auto& details = visibleRow (row).details;
        info.lines.addArray (details);

        // Without a cut cell the bubble is tied to the whole row, but just when there are details
        // to show; otherwise the area stays empty.
        if (! details.isEmpty() && info.area.isEmpty())
            info.area = { 0, rowHeight * row + rowsTop, body.getWidth(), rowHeight };
    }

    return info;
}

void HistoryPanel::setCursor (int index)
{
    // No range check is made here; callers pass a position they have already tested or limited.
    if (cursor != index)
    {
        cursor = index;
        body.repaint();
    }
}

void HistoryPanel::centreCursor()
{
    const auto viewHeight = viewport.getViewHeight();
    // Puts the cursor's row near the middle and stops at both ends of the list. With a view 200
    // high, a body 1000 high and the row at 500, y is 500 - 100 + 2 = 402, and it can never pass
    // 800.
    const auto y = juce::jlimit (0, std::max (0, body.getHeight() - viewHeight), rowHeight * cursor - viewHeight / 2 + 2);
    viewport.setViewPosition (0, y);
}

void HistoryPanel::timerCallback()
{
    // The cached values are left as they are while hidden, so changes made meanwhile are still
    // noticed at the first tick after the panel shows again.
    if (getHeight() <= 0 || ! isShowing())
        return;

    auto& undo = engine.undoManager;
    const auto undoCount = undo.getUndoDescriptions().size();
    const auto redoCount = undo.getRedoDescriptions().size();
    const auto openActions = undo.getNumActionsInCurrentTransaction();
    const auto revision = undo.editRevision.load();

    // Counts alone could miss an edit that leaves them equal, such as undoing one transaction and
    // making another between two ticks; the revision is compared for such cases.
    if (undoCount == cachedUndoCount && redoCount == cachedRedoCount && openActions == cachedOpenActions
        && revision == cachedRevision)
    {
        // Rebuilt now and then so that the ages move on.
        if (++tickCount % 4 == 0)
        {
            rebuildVisibleRows();
            body.repaint();
        }

        return;
    }

    cachedUndoCount = undoCount;
    cachedRedoCount = redoCount;
    cachedOpenActions = openActions;
    cachedRevision = revision;
    // A real change does scroll to the marker, as the session has moved.
    refresh();
    scrollToMarker();
}

void HistoryPanel::parentHierarchyChanged()
{
    // The editor can be found only once the panel sits below it. The body is registered rather
    // than the panel, so the points reach hoverInfoAt in the coordinates that the rows and zones
    // use.
    if (auto* editor = findParentComponentOfClass<SelkorEditor>())
        if (auto* manager = hoverBubblesOf (*editor))
            manager->registerComponent (body, [this] (juce::Point<int> point) { return hoverInfoAt (point); }, false);
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // Inner is the height without 4 pixels at top and bottom. It and strip are worked out the same
    // way in resized, and the two must agree or the text and the child components drift apart.
    const auto inner = std::max (0, h - 8);
    const auto strip = std::min (26, inner);
    const auto wide = std::max (0, w - 16);

    g.fillAll (juce::Colour (0xff000000));

    auto& undo = engine.undoManager;
    g.setFont (juce::Font (11.0f));
    g.setColour (historyMuted);
    // Keeps 96 pixels on the right free for the two buttons. At a width of 300 the text covers x
    // from 8 to 196, and the buttons start at 200.
    g.drawText (summaryText (undo.getUndoDescriptions().size(), undo.getRedoDescriptions().size(),
                             undo.getNumberOfUnitsTakenUpByStoredCommands()),
                juce::Rectangle<int> (x + 8, y + 4, wide - std::min (96, wide), strip), juce::Justification::centredLeft, true);

    const auto footer = std::min (30, inner);
    const auto footerTop = y + h - 4 - footer;
    g.setColour (historySeparator);
    g.fillRect (x + 8, footerTop, std::max (0, w - 16), 1);
    g.setFont (juce::Font (10.5f));
    g.setColour (historyFooterText);
    g.drawFittedText (historyFooter, x + 8, footerTop + 4, w - 16, footer - 4, juce::Justification::topLeft, 2, 1.0f);
}

void HistoryPanel::resized()
{
    const auto bounds = getLocalBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto inner = std::max (0, h - 8);
    const auto strip = std::min (26, inner);

    // Both buttons share up to 92 pixels at the right. At a width of 300 the first covers 200 to
    // 246 and the second 245 to 292; the overlap of one pixel joins their borders into one.
    const auto box = std::min (92, std::max (0, w - 16));
    const auto boxX = w - 8 - box;
    const auto buttonHeight = std::max (0, strip - 6);
    editsButton.setBounds (boxX, y + 7, box / 2, buttonHeight);
    allButton.setBounds (boxX + box / 2 - 1, y + 7, box - box / 2 + 1, buttonHeight);

    // Each part takes what the one before it has left, so no height turns negative in a low panel.
    // At a height of 400 the strip takes 26, the gap 4 and the footer 34, and the list runs from
    // 34 to 362, just above the footer's line at 366.
    const auto gap = std::min (4, inner - strip);
    const auto left = inner - strip - gap;
    viewport.setBounds (x + 8, y + 4 + strip + gap, std::max (0, w - 16), left - std::min (34, left));

    // The width follows the viewport, so the body is sized again here, with the same sums as in
    // refresh; the rows themselves need no rebuilding.
    body.setSize (std::max (10, viewport.getWidth() - 12), std::max (10, rowHeight * (int) visibleRows.size() + 4));
}

void HistoryPanel::paintList (juce::Graphics& g, int width)
{
    hitZonesFor (hoverZones, -1);
    const auto hasFocus = body.hasKeyboardFocus (false);

    // Only the rows the clip reaches: a long session holds thousands.
    const auto clip = g.getClipBounds();
    // A clip that starts above the rows is held at the first one. With no visible rows, last is -1
    // and the loop does not run.
    const auto first = std::max (0, (clip.getY() - rowsTop) / rowHeight);
    const auto last = std::min ((int) visibleRows.size() - 1, (clip.getBottom() - rowsTop) / rowHeight);

    for (int i = first; i <= last; ++i)
    {
        const auto& row = visibleRow (i);
        const auto top = rowsTop + rowHeight * i;
        const auto alpha = rowAlpha (row);
        const auto highlight = juce::Rectangle<float> (1.0f, (float) top + 1.0f, (float) std::max (0, width - 2), 20.0f);

        // The marker goes before hover, so the current row keeps its look under the mouse.
        if (i == marker)
        {
            g.setColour (historyMarkerFill);
            g.fillRoundedRectangle (highlight, 4.0f);
            g.setColour (historyAmber.withAlpha (0.28f));
            g.fillEllipse (5.5f, (float) top + 5.5f, 11.0f, 11.0f);
            selkor::drawLedDot (g, 8.0f, (float) top + 8.0f, 6.0f, 6.0f, historyAmber, false);
        }
        else if (i == hover)
        {
            g.setColour (historyHoverFill);
            g.fillRoundedRectangle (highlight, 4.0f);
        }

        const auto columns = historyColumnsFor (width, top);
        const auto muted = historyMuted.withMultipliedAlpha (alpha);
        const auto labelColour = (row.start || row.record ? historyMuted : juce::Colours::white).withMultipliedAlpha (alpha);

        drawHistoryCell (g, hoverZones, row.where, columns.where, 10.5f, muted, juce::Justification::centredLeft);
        drawHistoryCell (g, hoverZones, row.label, columns.label, row.start ? 11.0f : 12.0f, labelColour, juce::Justification::centredLeft);
        drawHistoryCell (g, hoverZones, row.size, columns.size, 10.5f, muted, juce::Justification::centredRight);
        drawHistoryCell (g, hoverZones, row.ago, columns.age, 10.5f, muted, juce::Justification::centredRight);

        // Draws a line above the current row to part it from what lies over it, such as undone
        // rows. On the first row there is nothing to part.
        if (i == marker && i > 0 && row.steps <= 0)
        {
            g.setColour (historySeparator);
            g.fillRect (6, top, std::max (0, width - 12), 1);
        }

        // The frame shows just while the body has the focus, which is why focusGained repaints.
        if (i == cursor && hasFocus && width > 2)
        {
            // 1.2 px drawn in whole device pixels, at least one.
            const auto scale = std::max (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
            // At a scale of 2, 1.2 * 2 = 2.4 rounds to 2 device pixels, which is 1.0 in drawing
            // units. The lower limit on scale prevents a division by zero.
            const auto thickness = std::max (1.0f, std::round (1.2f * scale)) / scale;
            g.setColour (historyAmber);
            g.drawRoundedRectangle (1.0f, (float) top + 1.0f, (float) width - 2.0f, 20.0f, 2.0f, thickness);
        }
    }
}
}
