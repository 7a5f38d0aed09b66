/*
 * Handles the choice of style, flavour and section for the generators, and the saving and deleting
 * of user styles. The rhythm and melodic methods are thin wrappers that pass their StyleChoicePart
 * to one shared routine, so a change there affects both. A choice lives in two places: the style
 * id, flavour and section are undoable properties of the state, while the style library keeps its
 * own flavour record outside undo, which syncStyleFromState brings back in line. Picking a style
 * or flavour ends by copying the style's macro values into the part's knob parameters. The fill
 * condition is separate and lives in the user settings.
 */
#include "SelkorEngine.h"
#include "Engine/Core/EngineUtilities.h"
#include "Service/Styles/StyleLoader.h"
#include "Utility/IntegerArithmetic.h"

#include <array>
#include <cmath>

namespace ids = selkor::ids;

/** The rhythm and melodic choices run one set of steps; this is all they differ in. */
struct SelkorEngine::StyleChoicePart
{
    /** The part's key under "macros" and the part a saved user style is made for. */
    const char* name;
    // The two command names only prefix log messages; the two action ids below name the undo
    // steps.
    const char* pickCommand;
    const char* flavourCommand;
    const char* styleActionId;
    const char* flavourActionId;
    const char* defaultStyleId;
    const char* knobParameterPrefix;
    /** Fixed order: saved user styles list their knobs in it. */
    std::array<const char*, 8> knobNames;
    // State properties that hold the part's current choice. They are references, so the
    // identifiers they name must outlive the part.
    const juce::Identifier& styleIdProperty;
    const juce::Identifier& flavourProperty;
    const juce::Identifier& sectionProperty;
    // A member function pointer, called on the loader as
    // ((*styleLoader).*part.installedStyleIds)(), which lets shared code list just this part's
    // styles.
    juce::StringArray (Service::StyleLoader::* installedStyleIds)() const;
};

namespace
{
    // Values are matched to the fields by position, so adding or moving a field means changing
    // both parts in the same way.
    const SelkorEngine::StyleChoicePart rhythmStyleChoicePart {
        "rhythm", "pickRhythmStyle", "setRhythmFlavour", "rhythm-style", "rhythm-flavour", "dub-techno", "RHYTHM:GEN:",
        { "density", "syncopation", "surface", "accent", "looseness", "polymeter", "mutation", "fill" },
        ids::rhythmStyleId, ids::rhythmFlavour, ids::rhythmSection, &Service::StyleLoader::rhythmStyleIds
    };

    const SelkorEngine::StyleChoicePart melodicStyleChoicePart {
        "melodic", "pickMelodicStyle", "setMelodicFlavour", "melodic-style", "melodic-flavour", "acid-303", "MELODIC:GEN:",
        { "density", "syncopation", "range", "motion", "repetition", "surprise", "coupling", "glide" },
        ids::melodicStyleId, ids::melodicFlavour, ids::melodicSection, &Service::StyleLoader::melodicStyleIds
    };

    /** Halves go to the even neighbour, so a saved 62.5 reads back as the 62 a style author's
        tools show. */
    int styleChoiceKnobFromNumber (double value)
    {
        // Rounding comes first and the limit second, so 100.4 becomes 100 and 130 is held to 100.
        return juce::jlimit (0, 100, Utility::nearestInt (value));
    }

    bool styleChoiceLibraryKnows (const Service::StyleLoader& library, const juce::String& idOrAlias)
    {
        // The loader hands the callback a null record when it has no such style, and that is the
        // whole test; aliases are accepted as well as ids.
        return library.withStyle (idOrAlias, [] (const Service::StyleLoader::Loaded* record, const juce::String&)
        {
            return record != nullptr;
        });
    }

    juce::String styleChoiceKnobParameterId (const SelkorEngine::StyleChoicePart& part, const char* knobName)
    {
        // Knob names are lower case in style files and upper case in parameter ids: "density" with
        // the rhythm prefix gives "RHYTHM:GEN:DENSITY".
        return part.knobParameterPrefix + juce::String (knobName).toUpperCase();
    }
}

// Accepts only real numbers: text such as "50" or a boolean gives no value, and so does NaN, which
// has no nearest integer. An empty result tells applyStyleMacros to leave that knob alone.
std::optional<int> SelkorEngine::styleKnobValue (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;

    const auto number = (double) value;

    if (std::isnan (number))
        return std::nullopt;

    return styleChoiceKnobFromNumber (number);
}

//==============================================================================
juce::String SelkorEngine::currentRhythmStyleId() const { return currentStyleId (rhythmStyleChoicePart); }
juce::String SelkorEngine::currentMelodicStyleId() const { return currentStyleId (melodicStyleChoicePart); }
void SelkorEngine::pickRhythmStyle (const juce::String& idOrAlias) { pickStyle (rhythmStyleChoicePart, idOrAlias); }
void SelkorEngine::pickMelodicStyle (const juce::String& idOrAlias) { pickStyle (melodicStyleChoicePart, idOrAlias); }
void SelkorEngine::setRhythmFlavour (const juce::String& flavour) { setStyleFlavour (rhythmStyleChoicePart, flavour); }
void SelkorEngine::setMelodicFlavour (const juce::String& flavour) { setStyleFlavour (melodicStyleChoicePart, flavour); }
void SelkorEngine::syncRhythmStyleFromState() { syncStyleFromState (rhythmStyleChoicePart); }
void SelkorEngine::syncMelodicStyleFromState() { syncStyleFromState (melodicStyleChoicePart); }
void SelkorEngine::applyRhythmStyleMacros (const juce::String& actionId) { applyStyleMacros (rhythmStyleChoicePart, actionId); }
void SelkorEngine::applyMelodicStyleMacros (const juce::String& actionId) { applyStyleMacros (melodicStyleChoicePart, actionId); }

juce::Result SelkorEngine::saveRhythmUserStyle (const juce::String& name, juce::String& newId)
{
    return saveUserStyle (rhythmStyleChoicePart, name, newId);
}

juce::Result SelkorEngine::saveMelodicUserStyle (const juce::String& name, juce::String& newId)
{
    return saveUserStyle (melodicStyleChoicePart, name, newId);
}

juce::Result SelkorEngine::deleteRhythmUserStyle (const juce::String& styleId)
{
    return deleteUserStyle (rhythmStyleChoicePart, styleId);
}

juce::Result SelkorEngine::deleteMelodicUserStyle (const juce::String& styleId)
{
    return deleteUserStyle (melodicStyleChoicePart, styleId);
}

// Sections bypass StyleChoicePart because the chord part has a section here but no part record.
void SelkorEngine::setRhythmSection (const juce::String& section) { setPartSection (ids::rhythmSection, "rhythm-section", section); }
void SelkorEngine::setMelodicSection (const juce::String& section) { setPartSection (ids::melodicSection, "melodic-section", section); }
void SelkorEngine::setChordSection (const juce::String& section) { setPartSection (ids::chordSection, "chord-section", section); }

//==============================================================================
juce::String SelkorEngine::currentStyleId (const StyleChoicePart& part) const
{
    // Falls back in order: the stored style if the library knows it, the part's default if
    // installed, the first installed style, and last the stored text even if unknown. The fallback
    // is only returned, never written to the state.
    const auto stored = parameters.state[part.styleIdProperty].toString();

    // Without a library the stored id cannot be checked, so it is returned as it stands and may be
    // empty.
    if (styleLoader == nullptr)
        return stored;

    if (stored.isNotEmpty() && styleChoiceLibraryKnows (*styleLoader, stored))
        return stored;

    const auto installed = ((*styleLoader).*part.installedStyleIds)();

    if (installed.contains (part.defaultStyleId))
        return part.defaultStyleId;

    return installed.isEmpty() ? stored : installed[0];
}

void SelkorEngine::pickStyle (const StyleChoicePart& part, const juce::String& idOrAlias)
{
    // An unknown style is logged and leaves state, knobs and undo history untouched.
    if (styleLoader == nullptr || ! styleChoiceLibraryKnows (*styleLoader, idOrAlias))
    {
        logMessage ("%s", (part.pickCommand + juce::String (": unknown style '") + idOrAlias + "'").toRawUTF8());
        return;
    }

    const auto resolved = styleLoader->resolve (idOrAlias);
    const auto canonical = resolved.id.isNotEmpty() ? resolved.id : idOrAlias;

    if (resolved.viaAlias)
    {
        (void) selkor::firstTimeSeen ("'" + idOrAlias + "' -> '" + canonical + "'");

        // An alias may carry a flavour. It has to be recorded in the library before the state is
        // written, because the flavour property below is filled from defaultFlavour.
        if (resolved.flavour.isNotEmpty())
        {
            // A refused flavour still leaves the style worth picking.
            const auto recorded = styleLoader->checkFlavour (canonical, resolved.flavour);

            if (recorded.failed())
                logMessage ("%s", (part.pickCommand + juce::String (": ") + recorded.getErrorMessage()).toRawUTF8());
        }
    }

    // Opened only after the checks, so a refused pick adds no undo step; the property changes and
    // the knob changes below then belong to this one action.
    undoManager.beginAction (part.styleActionId, canonical);

    auto state = parameters.state;
    state.setProperty (part.styleIdProperty, canonical, &undoManager);
    state.setProperty (part.flavourProperty, styleLoader->defaultFlavour (canonical), &undoManager);
    // The section was chosen for the previous style and is not carried over to the new one.
    state.removeProperty (part.sectionProperty, &undoManager);

    // Must follow the style id write, since the macros are looked up through currentStyleId. The
    // empty action id keeps the knob changes inside the action already open.
    applyStyleMacros (part, {});
    crossThread.panelsRefreshPending = true;
}

void SelkorEngine::setStyleFlavour (const StyleChoicePart& part, const juce::String& flavour)
{
    const auto styleId = currentStyleId (part);

    if (styleId.isEmpty() || styleLoader == nullptr)
        return;

    // The library records the flavour outside undo; syncStyleFromState follows an undo later.
    const auto recorded = styleLoader->checkFlavour (styleId, flavour);

    // A flavour the style refuses stops here, before the state or the knobs change.
    if (recorded.failed())
    {
        logMessage ("%s", (part.flavourCommand + juce::String (": ") + recorded.getErrorMessage()).toRawUTF8());
        return;
    }

    undoManager.beginAction (part.flavourActionId, flavour);
    parameters.state.setProperty (part.flavourProperty, flavour, &undoManager);
    // The knobs are set again from the document as it resolves after the new flavour was recorded.
    applyStyleMacros (part, {});
    crossThread.panelsRefreshPending = true;
}

void SelkorEngine::setPartSection (const juce::Identifier& property, const char* actionId, const juce::String& section)
{
    const auto trimmed = section.trim();
    auto state = parameters.state;

    // Compared after trimming, and an absent property reads as empty text. So "drop " over a
    // stored "drop", or blanks when no section is set, adds no undo step.
    if (trimmed == state[property].toString())
        return;

    undoManager.beginAction (actionId, section);

    // No section is an absent property, never an empty one: the grammar reads presence.
    if (trimmed.isNotEmpty())
        state.setProperty (property, trimmed, &undoManager);
    else
        state.removeProperty (property, &undoManager);

    crossThread.panelsRefreshPending = true;
}

void SelkorEngine::syncStyleFromState (const StyleChoicePart& part)
{
    if (styleLoader == nullptr)
        return;

    auto state = parameters.state;
    // The null undo manager means that replacing an alias with its canonical id does not become a
    // step in the history.
    const auto note = selkor::canonicaliseStoredStyleId (*styleLoader, state, part.styleIdProperty,
                                                         part.flavourProperty, nullptr);

    if (note.isNotEmpty())
        (void) selkor::firstTimeSeen (note);

    const auto styleId = state[part.styleIdProperty].toString();

    // A style the library does not know has no flavour record to bring in line, so the state is
    // kept as it is.
    if (styleId.isEmpty() || ! styleChoiceLibraryKnows (*styleLoader, styleId))
        return;

    const auto flavour = state[part.flavourProperty].toString();
    const auto recordedFlavour = styleLoader->defaultFlavour (styleId);

    // The usual case ends here. After an undo the two differ: if the state is back at one flavour
    // while the library still holds another, the state's flavour is recorded again below.
    if (flavour == recordedFlavour)
        return;

    // Each record reloads the whole library, and this runs before every publication: clearing
    // a record that is already empty would reload for nothing each time.
    if (styleLoader->checkFlavour (styleId, flavour).failed() && recordedFlavour.isNotEmpty())
        styleLoader->checkFlavour (styleId, {});
}

// Saves the current knob positions as a new style based on the current one, then picks it. newId
// is filled by the loader and is meaningful only when the result is ok.
juce::Result SelkorEngine::saveUserStyle (const StyleChoicePart& part, const juce::String& name, juce::String& newId)
{
    const auto styleId = currentStyleId (part);

    if (styleId.isEmpty() || styleLoader == nullptr)
        return juce::Result::fail ("no " + juce::String (part.name) + " style to save; install the style files first");

    juce::DynamicObject::Ptr knobs (new juce::DynamicObject());

    // The values come from the live parameters, not from the base style's macros, so the user's
    // own adjustments are what gets saved. A knob without a parameter is left out.
    for (const auto* knobName : part.knobNames)
        if (const auto* value = parameters.getRawParameterValue (styleChoiceKnobParameterId (part, knobName)))
            knobs->setProperty (knobName, styleChoiceKnobFromNumber ((double) value->load()));

    const auto created = styleLoader->createUserStyle (name, styleId, juce::var (knobs.get()), newId, part.name);

    if (created.failed())
        return created;

    // Goes through the normal pick, so the new style gets its own undo step, its default flavour
    // and no section.
    pickStyle (part, newId);
    return juce::Result::ok();
}

juce::Result SelkorEngine::deleteUserStyle (const StyleChoicePart& part, const juce::String& styleId)
{
    if (styleLoader == nullptr || ! styleChoiceLibraryKnows (*styleLoader, styleId))
        return juce::Result::fail ("unknown style '" + styleId + "'");

    // Both answers have to be taken before the deletion: afterwards currentStyleId would fall back
    // to another style, and the record naming the base would be gone.
    const auto wasCurrent = styleId == currentStyleId (part);
    const auto base = styleLoader->basedOn (styleId);
    const auto deleted = styleLoader->deleteUserStyle (styleId);

    if (deleted.failed())
        return deleted;

    // Deleting a style that is not in use leaves the current choice alone. Otherwise the base
    // style takes over, or the first installed one if the base is missing or unknown.
    if (wasCurrent)
    {
        if (base.isNotEmpty() && styleChoiceLibraryKnows (*styleLoader, base))
        {
            pickStyle (part, base);
        }
        else
        {
            // Read after the deletion, so the list reflects what is still installed; if it is
            // empty, nothing is picked.
            const auto installed = ((*styleLoader).*part.installedStyleIds)();

            if (! installed.isEmpty())
                pickStyle (part, installed[0]);
        }
    }

    crossThread.panelsRefreshPending = true;
    return juce::Result::ok();
}

void SelkorEngine::applyStyleMacros (const StyleChoicePart& part, const juce::String& actionId)
{
    if (styleLoader == nullptr)
        return;

    const auto document = styleLoader->resolvedDocument (currentStyleId (part));
    // juce::var::getProperty returns the given default when the value is not an object, so these
    // lookups can be chained before the check below.
    const auto macros = document.getProperty ("macros", {});
    const auto knobs = macros.getProperty (part.name, {});

    if (! document.isObject() || ! macros.isObject() || ! knobs.isObject())
        return;

    // With an empty id the changes join the action the caller has opened; a direct call passes an
    // id to get a step of its own.
    if (actionId.isNotEmpty())
        undoManager.beginAction (actionId, {});

    // Only knobs the style names with a usable number are moved; the rest keep their present
    // value.
    for (const auto* knobName : part.knobNames)
        if (knobs.hasProperty (knobName))
            if (const auto value = styleKnobValue (knobs[knobName]))
                setParameterChildValue (styleChoiceKnobParameterId (part, knobName), (float) *value);
}

//==============================================================================
bool SelkorEngine::rhythmFillCondition()
{
    // Kept in the user settings instead of the project state, so it is shared between projects and
    // not undoable. With no settings file the answer is false.
    const auto* file = settings.getUserSettings();
    return file != nullptr && file->getBoolValue ("generator/rhythm-fill-condition", false);
}

void SelkorEngine::setRhythmFillCondition (bool on)
{
    // Without a settings file the choice is not stored, but the panels are still asked to refresh
    // and will then show the stored answer.
    if (auto* file = settings.getUserSettings())
        file->setValue ("generator/rhythm-fill-condition", on);

    crossThread.panelsRefreshPending = true;
}
