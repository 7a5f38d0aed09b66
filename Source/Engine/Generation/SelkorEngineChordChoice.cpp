/*
 * Selects the chord style row and flavour, copies the row's values onto the chord knobs, and saves
 * or deletes user styles. The choice lives in three places that must agree: the row index in
 * configuration, the style id and flavour in the state tree, and the flavour recorded by the style
 * library. Only the tree follows undo. The index is a mere position that shifts when a style is
 * deleted, so restoreChordGenre finds the row again from the stored id.
 */
#include "SelkorEngine.h"
#include "Service/Styles/StyleLoader.h"

#include <array>

namespace ids = selkor::ids;

namespace
{
    /** The chord knobs in the order they are written and saved, with the row field each copies. */
    struct ChordChoiceKnob
    {
        // The key under which saveChordKnobsAsStyle writes this knob.
        const char* styleName;
        const char* parameterId;
        // A pointer to member, so one table serves both directions: row to parameter when
        // applying, parameter to style when saving.
        double Service::ChordGenreSettings::* field;
    };

    const std::array<ChordChoiceKnob, 7> chordChoiceKnobs { {
        { "flow", "CHORD:GEN:FLOW", &Service::ChordGenreSettings::flow },
        { "surprise", "CHORD:GEN:SURPRISE", &Service::ChordGenreSettings::surprise },
        { "richness", "CHORD:GEN:RICHNESS", &Service::ChordGenreSettings::richness },
        { "sparseness", "CHORD:GEN:SPARSENESS", &Service::ChordGenreSettings::sparseness },
        { "suspension", "CHORD:GEN:SUSPENSION", &Service::ChordGenreSettings::suspension },
        { "smoothness", "CHORD:GEN:SMOOTHNESS", &Service::ChordGenreSettings::smoothness },
        { "natural", "CHORD:GEN:NATURAL", &Service::ChordGenreSettings::natural },
    } };

    /** A knob value rounded halves to even and clamped to 0..100, as a style document's are: a
        row's 0.125 is written as 12. Not a number reads as 0. */
    int chordChoiceKnobValue (double value)
    {
        return SelkorEngine::styleKnobValue (juce::var (value)).value_or (0);
    }
}

void SelkorEngine::setChordGenre (int genre)
{
    const auto rows = styleLoader != nullptr ? styleLoader->getNumChordGenres() : 0;
    // With 5 rows a request for 9 becomes 4. The inner jmax keeps the upper limit at 0 when there
    // are no rows, since jlimit needs limits in order.
    configuration.chordGenre = juce::jlimit (0, juce::jmax (0, rows - 1), genre);

    // The index and this setting lie outside undo; restoreChordGenre brings the index back in line
    // with the tree.
    if (auto* file = settings.getUserSettings())
        file->setValue ("generator/chordGenre", configuration.chordGenre);

    if (styleLoader == nullptr || rows == 0)
        return;

    const auto info = styleLoader->chordGenreInfo (configuration.chordGenre);
    undoManager.beginAction ("chord-genre-preset", info.displayName);

    auto state = parameters.state;

    // A row the baked table alone fills names no style: the stored choice stays as it was.
    if (info.styleId.isNotEmpty())
    {
        state.setProperty (ids::chordStyleId, info.styleId, &undoManager);
        state.setProperty (ids::chordFlavour, info.defaultFlavour, &undoManager);
    }

    // Sections are looked up in the chosen style, so one picked for another style must not linger.
    // It is dropped even when the same genre is chosen again.
    state.removeProperty (ids::chordSection, &undoManager);
    applyChordGenreKnobs();
    crossThread.panelsRefreshPending = true;
}

void SelkorEngine::setChordFlavour (const juce::String& flavour)
{
    if (styleLoader == nullptr)
        return;

    const auto styleId = styleLoader->chordGenreInfo (configuration.chordGenre).styleId;

    if (styleId.isEmpty())
        return;

    // The library records the flavour outside undo; restoreChordGenre follows an undo later.
    const auto recorded = styleLoader->checkFlavour (styleId, flavour);

    // Recording comes first because it can fail: a refused flavour returns before the undo action
    // opens and leaves the tree untouched.
    if (recorded.failed())
    {
        logMessage ("%s", ("setChordFlavour: " + recorded.getErrorMessage()).toRawUTF8());
        return;
    }

    undoManager.beginAction ("chord-flavour", flavour);
    parameters.state.setProperty (ids::chordFlavour, flavour, &undoManager);
    // Has to follow the record above, because the knobs are read from the library's row and
    // recording a flavour reloads the library.
    applyChordGenreKnobs();
    crossThread.panelsRefreshPending = true;
}

juce::String SelkorEngine::getChordStyleId() const
{
    return parameters.state[ids::chordStyleId].toString();
}

// Brings the index and the library's flavour in line with the tree. Without a stored id the tree
// is filled from the playing row; with an id that is not installed the index stays and a message
// is logged; otherwise the index follows the id.
void SelkorEngine::restoreChordGenre()
{
    if (styleLoader == nullptr)
        return;

    auto state = parameters.state;
    const auto styleId = getChordStyleId();

    if (styleId.isEmpty())
    {
        const auto info = styleLoader->chordGenreInfo (configuration.chordGenre);

        if (info.styleId.isNotEmpty())
        {
            // Written without the undo manager, so filling in a default does not become a step the
            // user has to undo.
            state.setProperty (ids::chordStyleId, info.styleId, nullptr);
            state.setProperty (ids::chordFlavour, info.defaultFlavour, nullptr);
        }

        return;
    }

    const auto row = styleLoader->chordGenreIndex (styleId);

    if (row < 0)
    {
        const auto playing = styleLoader->chordGenreInfo (configuration.chordGenre).displayName;
        logMessage ("%s", ("chord style '" + styleId + "' is not installed; playing '" + playing + "'").toRawUTF8());
        return;
    }

    configuration.chordGenre = row;
    const auto flavour = state[ids::chordFlavour].toString();

    // The condition below works by its order. Equal flavours never reach checkFlavour, which
    // records as well as tests. Stored "a" against recorded "b" records "a"; only if that fails,
    // and something was recorded, is the record cleared.
    const auto recordedFlavour = styleLoader->defaultFlavour (styleId);

    // Each record reloads the whole library, and this runs before every publication: only a
    // flavour that differs is recorded, and a record already empty is not cleared again.
    if (flavour != recordedFlavour && styleLoader->checkFlavour (styleId, flavour).failed()
        && recordedFlavour.isNotEmpty())
        styleLoader->checkFlavour (styleId, {});
}

void SelkorEngine::applyChordGenreKnobs (const juce::String& actionId)
{
    if (styleLoader == nullptr || styleLoader->getNumChordGenres() == 0)
        return;

    // Without an id the writes join the action the caller has opened, as setChordGenre and
    // setChordFlavour rely on.
    if (actionId.isNotEmpty())
        undoManager.beginAction (actionId, {});

    Service::ChordGenreSettings row;
    std::string name;

    if (! styleLoader->chordGenreSettings (juce::jlimit (0, styleLoader->getNumChordGenres() - 1, configuration.chordGenre), row, name))
        return;

    // Row fields are fractions and the knobs run 0..100, so 0.35 is written as 35.
    for (const auto& knob : chordChoiceKnobs)
        setParameterChildValue (knob.parameterId, (float) chordChoiceKnobValue (row.*knob.field * 100.0));

    setParameterChildValue ("CHORD:SCALE", (float) juce::jlimit (0, selkor::numScales - 1, (int) row.scale));
}

// Saves the knobs as they stand now, not the row's own values, together with the id of the current
// style.
juce::Result SelkorEngine::saveChordKnobsAsStyle (const juce::String& name, juce::String& newId)
{
    const auto info = styleLoader != nullptr ? styleLoader->chordGenreInfo (configuration.chordGenre) : Service::ChordGenreInfo();

    if (info.styleId.isEmpty())
        return juce::Result::fail ("the built-in table cannot be saved as a style; install the style files first");

    juce::DynamicObject::Ptr knobs (new juce::DynamicObject());

    // A parameter that does not exist is left out of the object rather than saved as 0.
    for (const auto& knob : chordChoiceKnobs)
        if (const auto* value = parameters.getRawParameterValue (knob.parameterId))
            knobs->setProperty (knob.styleName, chordChoiceKnobValue ((double) value->load()));

    const auto created = styleLoader->createUserStyle (name, info.styleId, juce::var (knobs.get()), newId, "chord");

    if (created.failed())
        return created;

    // The library filled in newId, and its row is looked up afresh. If no row is found the save
    // still succeeds and the genre stays.
    if (const auto row = styleLoader->chordGenreIndex (newId); row >= 0)
        setChordGenre (row);

    return juce::Result::ok();
}

juce::Result SelkorEngine::deleteChordStyle (const juce::String& styleId)
{
    const auto row = styleLoader != nullptr ? styleLoader->chordGenreIndex (styleId) : -1;

    if (row < 0)
        return juce::Result::fail ("unknown style '" + styleId + "'");

    // Both are read before the delete, because afterwards the same index names another style or
    // none.
    const auto trainedRow = styleLoader->trainedGenreIndex (row);
    const auto current = configuration.chordGenre;
    const auto deleted = styleLoader->deleteUserStyle (styleId);

    if (deleted.failed())
        return deleted;

    // The playing style is gone, or its index ran off the shorter list. The trained row of the
    // deleted style takes over, and a negative answer becomes row 0.
    if (row == current || current >= styleLoader->getNumChordGenres())
    {
        setChordGenre (juce::jmax (0, trainedRow));
    }
    else if (row < current)
    {
        // The rows after the deleted one moved up by one: follow the same style there.
        configuration.chordGenre = current - 1;
        // Deleting row 2 while row 4 plays leaves 3; the stored id then confirms the row.
        restoreChordGenre();
    }

    crossThread.panelsRefreshPending = true;
    return juce::Result::ok();
}
