/*
 * Implements the bottom toolbar's training or style button, its steps bar and its temperature bar,
 * with the text and menu helpers they share. The button caches which sequencer view is shown and
 * whether that view's source is trained or algorithmic; refresh() fills this cache, and the face
 * text, hold text, menu and selection code branch on it. A timer compares the cache with the
 * engine ten times a second and refreshes when the view, the source, the chord genre or the
 * algorithmic style differs. The steps bar wraps its drags in the engine's begin and end calls,
 * while the temperature bar writes to the engine and the user settings.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"
#include "Style/SelkorLookAndFeel.h"

#include <cmath>

namespace Gui
{
namespace
{
    // Menu id of the panel row. The other rows use their index plus one, so the id stays distinct
    // as long as a list holds fewer than 1000 entries.
    constexpr int generatorItemsPanelId = 1000;

    // Display names in the same order as the letters below: index 1 is shown as "909" and passed
    // to the engine as "B".
    const char* const generatorItemsSetNames[] { "Legacy", "909", "808", "606", "All" };
    const char* const generatorItemsSetLetters[] { "A", "B", "C", "D", "X" };

    // Compares A to D; "X" and unknown letters alike fall through to 4, the "All" entry.
    int generatorItemsSetIndex (const juce::String& letter)
    {
        for (int index = 0; index < 4; ++index)
            if (letter == generatorItemsSetLetters[index])
                return index;

        return 4;
    }

    // Falls back to the raw id when the display name comes out empty, so the result is empty only
    // for an empty id or a missing style loader.
    juce::String generatorItemsStyleName (SelkorEngine& engine, const juce::String& id)
    {
        if (id.isEmpty() || engine.styleLoader == nullptr)
            return {};

        const auto name = Service::displayNameFromId (engine.styleLoader->styleName (id));
        return name.isNotEmpty() ? name : id;
    }

    // The timer compares the button's text with a name that has passed through this helper, so the
    // face must be built with it too; otherwise an unnamed style would look changed on each tick.
    juce::String generatorItemsOrDash (const juce::String& text)
    {
        return text.isNotEmpty() ? text : juce::String ("-");
    }

    // A missing loader counts as zero rows, which makes the callers' clamps settle on row 0 and
    // keeps the menu loop from running.
    int generatorItemsChordRows (SelkorEngine& engine)
    {
        return engine.styleLoader != nullptr ? engine.styleLoader->chordGenreCount() : 0;
    }

    // A missing loader and a null row both give an empty name.
    juce::String generatorItemsChordRowName (SelkorEngine& engine, int row)
    {
        const auto* genre = engine.styleLoader != nullptr ? engine.styleLoader->chordGenreRow (row) : nullptr;
        return genre != nullptr ? juce::String (genre->name) : juce::String();
    }

    /** A trained chord genre row whose model file is missing cannot be rolled from. */
    bool generatorItemsChordModelMissing (SelkorEngine& engine, int row)
    {
        // Without a loader no row can be matched to a file, so it counts as missing.
        if (engine.styleLoader == nullptr)
            return true;

        // Model files are looked up by trained index, not by toolbar row, so the row is translated
        // first.
        return ! selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (row)).existsAsFile();
    }

    // Choice 1 of the parameter is the trained source; other choices are handled as written
    // styles.
    bool generatorItemsChordTrained (SelkorEngine& engine)
    {
        return parameterChoiceIndex (engine, "CHORD:SOURCE") == 1;
    }

    // In velocity mode the speed of the drag decides how far the value moves. The last argument
    // stops a modifier key from switching the user to the other drag mode.
    void generatorItemsConfigureBar (juce::Slider& slider)
    {
        slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        slider.setSliderStyle (juce::Slider::LinearBarVertical);
        slider.setTextBoxIsEditable (false);
        slider.setVelocityBasedMode (true);
        slider.setVelocityModeParameters (0.4, 1, 0.09, false);
    }

    /** Opens (begin) or closes the shown sequencer's length drag: one undo step per drag. */
    void generatorItemsLengthDrag (SelkorEngine& engine, bool begin)
    {
        // The view is looked up on each call, so a begin and its end pair up as long as the shown
        // view stays the same during the drag.
        const auto view = engine.generationTarget().view;

        if (view == GenerationTarget::chordView)
            begin ? engine.beginChordLengthDrag() : engine.endChordLengthDrag();
        else if (view == GenerationTarget::rhythmView)
            begin ? engine.beginRhythmLengthDrag() : engine.endRhythmLengthDrag();
        else
            begin ? engine.beginMelodicLengthDrag() : engine.endMelodicLengthDrag();
    }

    struct GeneratorItemsBarWidths { int preferred, minimum; };

    /** A bar slider's widths: its widest range text at height 15.4 with its margins, and 50 at least. */
    GeneratorItemsBarWidths generatorItemsBarWidths (juce::Slider& slider, int depth)
    {
        const auto minimum = maxTextWidth (juce::Font (15.4f), sliderRangeTexts (slider), 12 + 2 * toolbarControlInset (depth, 4));
        // The floor of 50 applies to the preferred width alone: a measured 44 gives 50 and 44, a
        // measured 63 gives 63 for both.
        return { juce::jmax (50, minimum), minimum };
    }

    juce::String generatorItemsOneDecimal (double value)
    {
        return juce::String (value, 1);
    }
}

// Spells out a melodic training index for the menu rows and the hold text. An index outside 0 to
// 20 gives an empty string, on which the callers show the bare choice name.
juce::String melodicTrainingDescription (int index)
{
    // Entries are matched by position to the choices of GENERATOR:TRAINING, so the order must
    // follow that parameter. The bound of 20 below has to change with the size of the table.
    static const char* const descriptions[]
    {
        "random style", "Acid A", "Acid B", "Classical (Aurelio Venn)", "Baroque ground basses", "Acid legacy",
        "Flamenco", "Gypsy / Hungarian minor", "Irish traditional", "Jewish / Klezmer", "Alberti bass", "Minimalist",
        "Acid P", "Renaissance", "Lucien Marrow / Impressionist", "Acid T", "Romantic",
        "Klassik combined (C+D+L+M+S+W)", "Everything combined", "Acid combined (A+B+P+T)", "Non-acid combined"
    };

    return index >= 0 && index <= 20 ? juce::String (descriptions[index]) : juce::String();
}

//==============================================================================
int shownSequencerLength (SelkorEngine& engine, juce::String& word)
{
    // Returns the length and also writes the matching word for the hover text. Automation is
    // tested first because it is shown inside the melodic view and would otherwise be reported as
    // the melodic length.
    const auto view = engine.generationTarget().view;
    const auto& values = engine.cachedValues();
    const auto focus = loadCached (values.focusLane);

    // An automation lane is meant only when the deviation display is off and the focused lane is
    // above 10; with lane 10 the code falls through to the melodic length.
    if (view == GenerationTarget::melodicView && loadCached (values.showAutomation) != 0
        && loadCached (values.showDeviation) == 0 && focus > 10)
    {
        word = "automation";
        return engine.automationLanes.automationLaneLength (focus);
    }

    if (view == GenerationTarget::rhythmView)
    {
        word = "rhythm";
        return engine.getPatternLength();
    }

    if (view == GenerationTarget::chordView)
    {
        word = "chord";
        const auto chordSteps = engine.chordStepCount();
        // A chord step count of zero falls back to the engine's general step count, so 0 chord
        // steps with 16 general steps shows 16.
        return chordSteps > 0 ? chordSteps : engine.steps();
    }

    word = "melodic";
    return engine.steps();
}

// Tells the steps bar to leave the engine alone: its drag and value handlers return early while
// this is true. It needs the melodic view, automation on display and a focused lane that follows
// the sequencer.
bool automationLengthIsForeign (SelkorEngine& engine)
{
    const auto& values = engine.cachedValues();

    return engine.generationTarget().view == GenerationTarget::melodicView && loadCached (values.showAutomation) != 0
        && engine.automationLanes.automationLaneFollowsSequencer (loadCached (values.focusLane));
}

//==============================================================================
BottomToolbarItemFactory::TrainingToolbarButton::TrainingToolbarButton (int itemId, SelkorEngine& owner,
                                                                        BottomToolbarItemFactory& ownerFactory)
    : MusicalToolbarItem (itemId, "training"), engine (owner), factory (ownerFactory)
{
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = [this] { showMenu (nullptr, selkor::menu::Trigger::anchored); };
    selkor::setContextOpener (button, [this] { showMenu (nullptr, selkor::menu::Trigger::contextClick); });
    showControl (button);
    // The first refresh fills the flags that the timer compares with, so it comes before the timer
    // starts.
    refresh();
    startTimerHz (10);
}

// The timer is stopped first, so that no callback runs on an item being taken apart.
BottomToolbarItemFactory::TrainingToolbarButton::~TrainingToolbarButton()
{
    stopTimer();
}

// Reads the engine's training whatever view is shown, so in the chord and rhythm views it can
// differ from the stored selection.
int BottomToolbarItemFactory::TrainingToolbarButton::selectedIndex() const
{
    return engine.training();
}

// Copies the view and source from the engine into the cached flags, then derives the selection,
// title, tooltip and label from them. The flags must be set before setSelection(), because the
// text it shows is chosen by them.
void BottomToolbarItemFactory::TrainingToolbarButton::refresh()
{
    const auto view = engine.generationTarget().view;
    rhythmView = view == GenerationTarget::rhythmView;
    chordView = view == GenerationTarget::chordView;
    chordTrained = generatorItemsChordTrained (engine);

    juce::String title, tooltip;
    auto trained = true;

    if (chordView)
    {
        // With 5 rows a genre of 9 selects row 4. With no rows the inner jmax yields 0 instead of
        // -1, which keeps the upper limit from dropping below the lower one.
        setSelection (juce::jlimit (0, juce::jmax (0, generatorItemsChordRows (engine) - 1), (int) engine.chordGenre()));
        trained = chordTrained;
        title = trained ? "Chord training" : "Chord style";
        tooltip = trained ? "Chord training\nselects the music your generated progression learns from."
                          : "Chord style\nPicks the style the die writes in; it sets the Generator panel's dials.";
    }
    else if (rhythmView)
    {
        // Of the rhythm and melodic source flags, just the one for the shown view is updated. The
        // other may be stale, which does no harm because it is read only while its own view is
        // cached.
        rhythmAlgorithmic = ! engine.rhythmSourceIsTrained();
        trained = ! rhythmAlgorithmic;
        setSelection (generatorItemsSetIndex (engine.getRhythmTrainingSet()));
        title = trained ? "Rhythm training" : "Rhythm style";
        tooltip = trained ? "Rhythm training\nselects the music your generated rhythm learns from."
                          : "Rhythm style\nthe style whose rules the algorithmic generator plays; flavours and more "
                            "in the Generator panel.";
    }
    else
    {
        melodicAlgorithmic = ! engine.melodicSourceIsTrained();
        trained = ! melodicAlgorithmic;
        setSelection (engine.training());
        title = trained ? "Training" : "Melodic style";
        tooltip = trained ? "Training\nSelect the training your newly generated phrase will be based on. The menu "
                            "spells each style out. Choose 'Any' if you want to leave it to luck."
                          : "Melodic style\nthe style whose line (a bass or a lead grammar) the algorithmic generator "
                            "plays; flavours and knobs in the Generator panel.";
    }

    button.setTitle (title);
    button.setTooltip (tooltip);

    // The item's own text is its label; its sizes follow it, so the bar lays its items out again.
    if (const juce::String label (trained ? "training" : "style"); label != getButtonText())
    {
        setButtonText (label);

        // During construction the item has no parent yet, hence the null check.
        if (auto* bar = findEnclosingToolbar (*this))
            bar->resized();
    }
}

// Chooses the button's face from the cached view and source. For algorithmic rhythm and melodic
// styles the index is ignored and the engine's current style id decides; in the other cases the
// index is clamped into its list.
juce::String BottomToolbarItemFactory::TrainingToolbarButton::shownText (int index) const
{
    if (chordView)
    {
        const auto row = juce::jlimit (0, juce::jmax (0, generatorItemsChordRows (engine) - 1), index);

        // setSelection() looks for this dash in the chord view and then explains the missing model
        // in the hold text.
        if (chordTrained && generatorItemsChordModelMissing (engine, row))
            return "-";

        return generatorItemsChordRowName (engine, row);
    }

    if (rhythmView)
        return rhythmAlgorithmic ? generatorItemsOrDash (generatorItemsStyleName (engine, engine.currentRhythmStyleId()))
                                 : juce::String (generatorItemsSetNames[juce::jlimit (0, 4, index)]);

    if (melodicAlgorithmic)
        return generatorItemsOrDash (generatorItemsStyleName (engine, engine.currentMelodicStyleId()));

    const auto choices = parameterChoiceNames (engine, "GENERATOR:TRAINING");
    // The empty list is caught first because its upper limit would be -1.
    return choices.isEmpty() ? juce::String() : choices[juce::jlimit (0, choices.size() - 1, index)];
}

// Stores the index, with negatives raised to 0, and brings the face and hold text in line. It
// changes the button alone; selectEntry() tells the engine before calling it.
void BottomToolbarItemFactory::TrainingToolbarButton::setSelection (int index)
{
    selection = juce::jmax (index, 0);
    const auto text = shownText (selection);

    if (text != button.getButtonText())
    {
        button.setButtonText (text);

        // The item's sizes follow its text: the bar lays its items out again.
        if (auto* bar = findEnclosingToolbar (*this))
            bar->resized();
    }

    // The dash here stands for a missing chord model, so that note takes the place of the usual
    // description.
    if (chordView && text == "-")
    {
        const auto row = juce::jlimit (0, juce::jmax (0, generatorItemsChordRows (engine) - 1), selection);
        selkor::setHolds (button, { generatorItemsChordRowName (engine, row) + ": no trained bin on disk" }, {});
        return;
    }

    auto line = describeSelection();

    // Adds the letter to the set name: selection 1 reads "909 (training B)".
    if (rhythmView && ! rhythmAlgorithmic)
        line << " (training " << generatorItemsSetLetters[juce::jlimit (0, 4, selection)] << ")";

    selkor::setHolds (button, { line }, {});
}

// A longer wording of what shownText() gives: for a trained melodic choice the description is
// appended, so index 6 ends in " - Flamenco". An algorithmic style without a name gives an empty
// string here and not a dash.
juce::String BottomToolbarItemFactory::TrainingToolbarButton::describeSelection() const
{
    if (chordView)
        return generatorItemsChordRows (engine) > 0
                   ? generatorItemsChordRowName (engine, juce::jlimit (0, generatorItemsChordRows (engine) - 1, selection))
                   : juce::String();

    if (rhythmView)
        return rhythmAlgorithmic ? generatorItemsStyleName (engine, engine.currentRhythmStyleId())
                                 : juce::String (generatorItemsSetNames[juce::jlimit (0, 4, selection)]);

    if (melodicAlgorithmic)
        return generatorItemsStyleName (engine, engine.currentMelodicStyleId());

    const auto choices = parameterChoiceNames (engine, "GENERATOR:TRAINING");

    if (choices.isEmpty())
        return button.getButtonText();

    const auto index = juce::jlimit (0, choices.size() - 1, selection);
    const auto description = melodicTrainingDescription (index);
    return description.isNotEmpty() ? choices[index] + " - " + description : choices[index];
}

// Builds the rows for the cached view and source. Row ids are the index plus one, because JUCE
// reports a dismissed menu as 0; performMenuChoice() takes the one off again.
void BottomToolbarItemFactory::TrainingToolbarButton::showMenu (juce::Component* target, selkor::menu::Trigger trigger)
{
    juce::PopupMenu menu;
    auto addRow = [&menu] (int itemId, const juce::String& text, bool ticked)
    {
        selkor::menu::addRadioItem (menu, itemId, text, true, ticked, juce::Colours::transparentBlack, 0, 0);
    };
    // Added to the chord menu and to both algorithmic menus; the trained rhythm and trained
    // melodic menus end without it.
    auto addPanelRow = [this, &menu]
    {
        menu.addSeparator();
        selkor::menu::addTickItem (menu, generatorItemsPanelId, "Generator panel", true,
                                   loadCached (engine.cachedValues().showAlgorithmicGenerator) != 0, 0);
    };
    // The tick is decided by style id, since the stored selection is not a position in the style
    // list while the source is algorithmic.
    auto addStyleRows = [this, &addRow] (const juce::StringArray& styleIds, const juce::String& current)
    {
        for (int index = 0; index < styleIds.size(); ++index)
            addRow (index + 1, generatorItemsOrDash (generatorItemsStyleName (engine, styleIds[index])),
                    styleIds[index] == current);
    };

    if (chordView)
    {
        bool userHeaderAdded = false;

        for (int row = 0; row < generatorItemsChordRows (engine); ++row)
        {
            // Skipped rows leave gaps in the ids: if row 2 is left out, row 3 still has id 4, so a
            // choice leads back to the right engine row.
            if (chordTrained && generatorItemsChordModelMissing (engine, row))
                continue;

            // The flag puts the header in once, before the first user genre that is listed. The
            // loader needs no null check here, because without it the row count is 0 and the loop
            // does not run.
            if (! userHeaderAdded && engine.styleLoader->chordGenreInfo (row).isUser)
            {
                menu.addSeparator();
                menu.addSectionHeader ("User styles");
                userHeaderAdded = true;
            }

            addRow (row + 1, generatorItemsChordRowName (engine, row), row == selection);
        }

        addPanelRow();
    }
    else if (rhythmView && ! rhythmAlgorithmic)
    {
        for (int index = 0; index < 5; ++index)
            addRow (index + 1, generatorItemsSetNames[index], index == selection);
    }
    else if (rhythmView || melodicAlgorithmic)
    {
        // Without a loader the menu holds just the panel row.
        if (engine.styleLoader != nullptr)
            addStyleRows (rhythmView ? engine.styleLoader->rhythmStyleIds() : engine.styleLoader->melodicStyleIds(),
                          rhythmView ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId());

        addPanelRow();
    }
    else
    {
        const auto choices = parameterChoiceNames (engine, "GENERATOR:TRAINING");

        for (int index = 0; index < choices.size(); ++index)
        {
            const auto description = melodicTrainingDescription (index);
            addRow (index + 1, description.isNotEmpty() ? choices[index] + " - " + description : choices[index],
                    index == selection);
        }
    }

    // The choice may arrive after the toolbar has dropped this item, so the callback holds a weak
    // reference and does nothing once the item is gone.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (target != nullptr ? target : &button),
                        trigger, [item = juce::WeakReference<TrainingToolbarButton> (this)] (int result)
                        {
                            if (auto* live = item.get())
                                live->performMenuChoice (result);
                        });
}

void BottomToolbarItemFactory::TrainingToolbarButton::performMenuChoice (int itemId)
{
    // A dismissed menu gives 0, which would otherwise turn into entry -1.
    if (itemId <= 0)
        return;

    // Tested before the conversion below, which would read this id as entry 999.
    if (itemId == generatorItemsPanelId)
    {
        if (factory.onToggleGeneratorPanel != nullptr)
            factory.onToggleGeneratorPanel();

        return;
    }

    selectEntry (itemId - 1);
}

// Applies the entry to whichever source the cached flags name. The algorithmic branches return
// early because their index is a position in a style list and must not be stored as the selection;
// the others end in setSelection(index).
void BottomToolbarItemFactory::TrainingToolbarButton::selectEntry (int index)
{
    if (chordView)
    {
        // regenerateFromStyle() takes no argument, so the genre has to be set on the engine first.
        engine.setChordGenre (index);
        engine.regenerateFromStyle();
        factory.refreshDieFace();
    }
    else if (rhythmView && rhythmAlgorithmic)
    {
        // The list is read again when the choice arrives, so the index is checked against its
        // present size.
        const auto styleIds = engine.styleLoader != nullptr ? engine.styleLoader->rhythmStyleIds() : juce::StringArray();

        if (index >= 0 && index < styleIds.size())
        {
            engine.pickRhythmStyle (styleIds[index]);
            engine.regenerateFromStyle();
        }

        // The face ignores the index in this mode; the call serves to show the name of the style
        // just picked.
        setSelection (0);
        return;
    }
    else if (rhythmView)
    {
        engine.setRhythmTrainingSet (generatorItemsSetLetters[juce::jlimit (0, 4, index)]);
    }
    else if (melodicAlgorithmic)
    {
        const auto styleIds = engine.styleLoader != nullptr ? engine.styleLoader->melodicStyleIds() : juce::StringArray();

        if (index >= 0 && index < styleIds.size())
        {
            engine.pickMelodicStyle (styleIds[index]);
            engine.regenerateFromStyle();
        }

        setSelection (engine.training());
        return;
    }
    else
    {
        // The choice is saved if a settings file is available; the engine gets it either way.
        if (auto* file = engine.settings.getUserSettings())
            file->setValue ("generator/training", index);

        engine.setGeneratorTraining (index);
    }

    setSelection (index);
}

// Compares the engine with the flags and text of the last refresh and returns early when they
// agree, so an idle button costs no layout or repaint.
void BottomToolbarItemFactory::TrainingToolbarButton::timerCallback()
{
    const auto view = engine.generationTarget().view;
    const auto nowRhythm = view == GenerationTarget::rhythmView;
    const auto nowChord = view == GenerationTarget::chordView;

    // Set when the source switches between trained and algorithmic; the die's face is then
    // refreshed as well.
    bool sourceChanged = false;
    bool differs = false;

    // Clamped exactly as in refresh(). With 5 rows and a genre of 9 the selection is 4, and
    // comparing it with the raw 9 would cause a refresh on each tick.
    if (chordView)
        differs = juce::jlimit (0, juce::jmax (0, generatorItemsChordRows (engine) - 1), (int) engine.chordGenre()) != selection;

    if (rhythmView && (! engine.rhythmSourceIsTrained()) != rhythmAlgorithmic)
        differs = sourceChanged = true;

    // An algorithmic style has no index to compare, so the shown name is compared instead, dash
    // included.
    if (rhythmView && rhythmAlgorithmic
        && button.getButtonText() != generatorItemsOrDash (generatorItemsStyleName (engine, engine.currentRhythmStyleId())))
        differs = true;

    if (! rhythmView && ! chordView)
    {
        if ((! engine.melodicSourceIsTrained()) != melodicAlgorithmic)
            differs = sourceChanged = true;

        if (melodicAlgorithmic
            && button.getButtonText() != generatorItemsOrDash (generatorItemsStyleName (engine, engine.currentMelodicStyleId())))
            differs = true;
    }

    // The tests above work on the view as last shown; this one catches a change of the view
    // itself.
    if (nowRhythm != rhythmView || nowChord != chordView)
        differs = true;

    if (chordView && generatorItemsChordTrained (engine) != chordTrained)
        differs = sourceChanged = true;

    if (! differs)
        return;

    refresh();

    if (sourceChanged)
        factory.refreshDieFace();
}

BottomToolbarItemFactory::TrainingToolbarButton::Sizes
BottomToolbarItemFactory::TrainingToolbarButton::ownSizes (int depth)
{
    Sizes sizes { 50, 30, 70 };
    const auto text = button.getButtonText();

    // Short texts such as "909" may widen the item beyond its defaults. Longer ones such as
    // "Legacy" keep the fixed sizes.
    if (text.length() >= 1 && text.length() <= 3)
    {
        if (dynamic_cast<selkor::LookAndFeel_V4*> (&button.getLookAndFeel()) != nullptr)
        {
            // At depth 30 the cap gives 22, and the margin is 2 * 2 + 2 = 6, since 30 * 0.08
            // rounds to 2.
            const auto width = selkor::LookAndFeel_V4::buttonWidthForText (button, text, juce::jmin (depth - 2, 22))
                             + 2 * juce::roundToInt (depth * 0.08) + 2;
            // A width of 44 raises the minimum to 44 and leaves the preferred 50; a width of 58
            // raises both to 58.
            sizes.minimum = juce::jmax (sizes.minimum, width);
            sizes.preferred = juce::jmax (sizes.preferred, sizes.minimum);
        }
    }

    return sizes;
}

//==============================================================================
BottomToolbarItemFactory::StepsToolbarSlider::StepsToolbarSlider (int itemId, SelkorEngine& owner)
    : MusicalToolbarItem (itemId, "steps"), engine (owner)
{
    // The range comes before the value below, because setValue() clamps to it.
    slider.setRange (1.0, 128.0, 1.0);
    generatorItemsConfigureBar (slider);
    juce::String word;
    // Set without notification and before the handlers are attached, so building the item does not
    // edit a sequencer.
    slider.setValue (shownSequencerLength (engine, word), juce::dontSendNotification);
    slider.onDragStart = [this] { dragStarted(); };
    slider.onDragEnd = [this] { dragEnded(); };
    slider.onValueChange = [this] { valueChanged(); };
    showControl (slider);
}

// The editor can be found only once the item sits inside it, so the hover bubble is registered
// here and not in the constructor.
void BottomToolbarItemFactory::StepsToolbarSlider::parentHierarchyChanged()
{
    auto* editor = findEnclosingEditor (*this);

    if (editor == nullptr)
        return;

    // The text is worked out when the bubble asks for it, so it follows the view shown at that
    // moment, for example "chord length: 16".
    editor->hoverBubbleManager().registerComponent (slider, [this] (juce::Point<int>)
    {
        HoverBubbleManager::Info info;
        juce::String word;
        const auto length = shownSequencerLength (engine, word);
        info.title = "Steps";
        info.lines.add (word + " length: " + juce::String (length));
        return info;
    }, false);
}

// Opens the engine's length drag. The dragging flag makes valueChanged() treat the changes up to
// dragEnded() as parts of that drag.
void BottomToolbarItemFactory::StepsToolbarSlider::dragStarted()
{
    if (automationLengthIsForeign (engine))
        return;

    dragging = true;
    generatorItemsLengthDrag (engine, true);
}

// Makes the same test as dragStarted(), so that a drag which was not opened there is not closed
// here.
void BottomToolbarItemFactory::StepsToolbarSlider::dragEnded()
{
    if (automationLengthIsForeign (engine))
        return;

    dragging = false;
    generatorItemsLengthDrag (engine, false);
}

// Sends the new count to the shown sequencer. Outside a drag, chord and melodic have a setter of
// their own, while rhythm wraps the single change in a begin and end pair.
void BottomToolbarItemFactory::StepsToolbarSlider::valueChanged()
{
    if (automationLengthIsForeign (engine))
        return;

    const auto count = (int) slider.getValue();
    const auto view = engine.generationTarget().view;

    if (view == GenerationTarget::chordView)
    {
        if (dragging)
            engine.applyChordLengthDrag (count);
        else
            engine.setChordLength (count);
    }
    else if (view == GenerationTarget::rhythmView)
    {
        // A value set without a drag is one step of its own.
        if (! dragging)
            engine.beginRhythmLengthDrag();

        engine.applyRhythmLengthDrag (count);

        if (! dragging)
            engine.endRhythmLengthDrag();
    }
    else
    {
        if (auto* file = engine.settings.getUserSettings())
            file->setValue ("generator/steps", count);

        // Must come before the length is applied, because a change outside a drag reads the count
        // back through engine.steps().
        engine.setGeneratorSteps (count);

        if (dragging)
            engine.applyMelodicLengthDrag (count);
        else
            engine.setMelodicLength (engine.steps());
    }
}

BottomToolbarItemFactory::StepsToolbarSlider::Sizes
BottomToolbarItemFactory::StepsToolbarSlider::ownSizes (int depth)
{
    // A measured text width of 44 gives 50, 44 and 70.
    const auto widths = generatorItemsBarWidths (slider, depth);
    return { widths.preferred, widths.minimum, widths.preferred + 20 };
}

//==============================================================================
BottomToolbarItemFactory::TemperatureToolbarSlider::TemperatureToolbarSlider (int itemId, SelkorEngine& owner)
    : MusicalToolbarItem (itemId, "temperature"), engine (owner)
{
    slider.setRange (1.0, 5.0, 0.1);
    generatorItemsConfigureBar (slider);
    slider.setTitle ("Temperature");
    slider.setTooltip ("Temperature\nHow adventurous the next roll is: low stays close to the training, high gets wild.");
    slider.setValue (engine.temperature(), juce::dontSendNotification);
    updateTemperatureHolds (engine);
    // The starting value was set without notification and before this handler existed, so building
    // the item saves nothing.
    slider.onValueChange = [this]
    {
        updateTemperatureHolds (engine);
        engine.setGeneratorTemperature ((float) slider.getValue());

        if (auto* file = engine.settings.getUserSettings())
            file->setValue ("generator/temperature", slider.getValue());
    };
    showControl (slider);
}

// Shows the value to one decimal in the melodic view and a note in the other two. The text depends
// on the view, so refreshForView() calls this again after a switch.
void BottomToolbarItemFactory::TemperatureToolbarSlider::updateTemperatureHolds (SelkorEngine& owner)
{
    const auto view = owner.generationTarget().view;

    if (view == GenerationTarget::rhythmView)
        selkor::setHolds (slider, { "not used by the rhythm generator" }, {});
    else if (view == GenerationTarget::chordView)
        selkor::setHolds (slider, { "not used by the chord generator" }, {});
    else
        selkor::setHolds (slider, { generatorItemsOneDecimal (slider.getValue()) }, {});
}

BottomToolbarItemFactory::TemperatureToolbarSlider::Sizes
BottomToolbarItemFactory::TemperatureToolbarSlider::ownSizes (int depth)
{
    const auto widths = generatorItemsBarWidths (slider, depth);
    return { widths.preferred, widths.minimum, widths.preferred + 10 };
}

//==============================================================================
void BottomToolbarItemFactory::refreshStepsSlider()
{
    if (auto* steps = itemAs<StepsToolbarSlider> (stepsId))
    {
        // While the mouse button is down the value belongs to the user; setting it now would pull
        // the bar away from the pointer.
        if (! steps->slider.isMouseButtonDown())
        {
            juce::String word;
            // Sent without notification, so valueChanged() does not take the refresh for an edit.
            steps->slider.setValue (shownSequencerLength (engine, word), juce::dontSendNotification);
        }
    }
}
}
