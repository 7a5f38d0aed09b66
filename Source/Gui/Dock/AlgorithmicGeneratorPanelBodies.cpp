/*
 * Fills the panel's style rows for the chord, rhythm and melodic views. refreshChordBody is the
 * entry point: it passes rhythm and melodic views on to their own refreshes, which share
 * refreshStyleBody, and handles the chord view itself. A refresh first gathers every text it would
 * show and joins them into one key. When that key equals bodyKey the rows stay untouched;
 * otherwise applyBody stores the new key and sets texts, visibility and enablement together. The
 * save button and style actions sit outside this test and are updated each time a style library is
 * present.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorScales.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"

// The generator panel's style rows and the roll's story: what each sequencer's algorithmic
// generator follows, read from the style library and the state, never written.
namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        const juce::String& generatorBodiesRolledBefore()
        {
            // Static because the function hands out a reference, which has to stay valid after the
            // return.
            static const juce::String text { "Rolled before the story was kept; roll again to read it." };
            return text;
        }

        juce::String generatorBodiesScaleName (int index)
        {
            // An index outside the table is clamped instead of read: -1 gives the first scale
            // name, and a number past the end gives the last.
            return selkor::scaleNames[(size_t) juce::jlimit (0, (int) selkor::scaleNames.size() - 1, index)];
        }
    }

    //==============================================================================
    juce::String AlgorithmicGeneratorPanel::userChangeKindName (int kind)
    {
        // Kinds other than 1 and 2 give an empty string, so callers can append the result without
        // testing for "no change" first.
        return kind == 1 ? juce::String ("User Patch") : kind == 2 ? juce::String ("User Style") : juce::String();
    }

    juce::String AlgorithmicGeneratorPanel::styleDisplayWords (const juce::String& styleId) const
    {
        // Both a missing loader and a style without a name end in the same fallback, where the id
        // itself is turned into display words.
        const auto name = engine.styleLoader != nullptr ? engine.styleLoader->styleName (styleId) : juce::String();
        return Service::displayNameFromId (name.isNotEmpty() ? name : styleId);
    }

    // Builds the text in layers: description or fallback, then provenance, then the brief and the
    // reasoning kept in the style's origin. The fallback serves twice, once when there is no
    // library and once when the style has no description.
    juce::String AlgorithmicGeneratorPanel::styleTooltipText (const juce::String& styleId, const juce::String& fallback) const
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return fallback;

        auto text = library->styleDescription (styleId);

        if (text.isEmpty())
            text = fallback;

        const auto origin = library->origin (styleId);

        // A style without an origin object stops here, so its provenance is not shown either.
        if (! origin.isObject())
            return text;

        // The blank line goes in only when text already stands above it, so provenance can open
        // the tooltip without leading empty lines.
        if (const auto provenance = library->provenanceText (styleId); provenance.isNotEmpty())
            text << (text.isEmpty() ? "" : "\n\n") << provenance;

        if (const auto brief = origin["brief"].toString(); brief.isNotEmpty())
            text << "\n\nAsked for: " << brief;

        if (const auto reasoning = origin["reasoning"].toString(); reasoning.isNotEmpty())
            text << "\n\nWhy it reads as it does: " << reasoning;

        return text;
    }

    void AlgorithmicGeneratorPanel::setStyleButtonTooltip (juce::Label& story, const juce::String& text, const juce::String& storyText)
    {
        // The tooltip explains the button and stays the same for every style; what the chosen
        // style says about itself goes in through setHolds, split into lines.
        styleButton.setTooltip ("Style\nPicks the style the algorithmic generator draws from and preloads its character "
                                "knobs; the dice reads the knobs.");
        selkor::setHolds (styleButton, juce::StringArray::fromLines (text), {});
        // The story label gets no tooltip of its own; the whole story is attached as its long form
        // instead.
        story.setTooltip ({});
        selkor::setLongForm (story, storyText);
    }

    void AlgorithmicGeneratorPanel::setStyleRowsEnabled (bool enabled)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &styleLabel, &styleButton, &flavourLabel, &flavourButton,
                                                                 &sectionLabel, &sectionButton, &impressionLabel, &fingerprint })
            c->setEnabled (enabled);

        // The fingerprint is also faded to 0.4 by hand, next to being disabled like the others.
        fingerprint.setAlpha (enabled ? 1.0f : 0.4f);
    }

    juce::String AlgorithmicGeneratorPanel::flavourText (const juce::String& styleId, const juce::String& flavour) const
    {
        // "Plain" stands both for a style without a chosen flavour and for a missing library, so
        // the flavour button never ends up blank on either account.
        if (flavour.isEmpty() || engine.styleLoader == nullptr)
            return "Plain";

        return engine.styleLoader->flavourName (styleId, flavour);
    }

    // Returns the words for the section button and reports through stateCount how many form states
    // the style has. Callers use the count to decide whether the section row is shown.
    juce::String AlgorithmicGeneratorPanel::sectionText (const juce::var& style, const juce::String& section, int& stateCount) const
    {
        const auto states = Service::RhythmGrammar::formStateNames (style);
        // Set before the first return, so the caller can rely on the count even when the text
        // comes back empty.
        stateCount = states.size();

        if (states.isEmpty())
            return {};

        // Tested after the empty check, so a style without form states shows no section even when
        // the setting is "auto".
        if (section == "auto")
            return "Auto";

        // A section name that this style does not have falls back to its home state. With states a
        // and b and a setting of c, the button shows the home state's name, not c.
        return Service::displayNameFromId (states.contains (section) ? section : Service::RhythmGrammar::homeFormState (style));
    }

    void AlgorithmicGeneratorPanel::applyBody (const juce::String& key, const juce::String& styleName, const juce::String& story,
                                               const juce::String& tooltip, const juce::String& flavour, bool flavourRow,
                                               const juce::String& section, bool sectionRow, bool live)
    {
        bodyKey = key;
        styleButton.setButtonText (styleName);
        storyLabel.setText (story, juce::dontSendNotification);
        setStyleButtonTooltip (storyLabel, tooltip, story);
        flavourButton.setButtonText (flavour);
        sectionButton.setButtonText (section);

        // Flavour and section rows belong to the algorithmic body alone. Any of the three other
        // modes hides them, whatever the style offers, so these flags must be current before
        // applyBody runs.
        const auto algorithmicBody = ! deviationMode && ! trainedMode && ! automationMode;

        for (auto* c : std::initializer_list<juce::Component*> { &flavourLabel, &flavourButton })
            c->setVisible (algorithmicBody && flavourRow);

        for (auto* c : std::initializer_list<juce::Component*> { &sectionLabel, &sectionButton })
            c->setVisible (algorithmicBody && sectionRow);

        setStyleRowsEnabled (live);

        // With no width yet there is nothing to lay out, so only a repaint is requested.
        if (getWidth() > 0)
            layOutAndRepaint();
        else
            repaint();
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::refreshChordBody()
    {
        const auto view = currentView();

        if (view == View::Rhythm)
        {
            refreshRhythmBody();
            return;
        }

        if (view == View::Melodic)
        {
            refreshMelodicBody();
            return;
        }

        // Counted after the hand-over above, because refreshStyleBody counts its own run; one
        // refresh therefore adds one. Runs that end early at a missing library or an unchanged key
        // are counted too.
        ++counts.bodyRebuilds;
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        // The inner jmax keeps the upper limit at 0 when the library has no rows; without it
        // jlimit would get a range of 0 to -1. The row pointer is still checked below, leaving an
        // empty name and scale 0.
        const auto rowIndex = juce::jlimit (0, juce::jmax (0, library->chordGenreCount() - 1), (int) engine.chordGenre());
        const auto info = library->chordGenreInfo (rowIndex);
        juce::String rowName;
        int rowScale = 0;

        if (const auto* row = library->chordGenreRow (rowIndex))
        {
            rowName = juce::String (row->name);
            rowScale = row->settings.scale;
        }

        // The scale line: the scale in effect, whose it is, and where the style comes from.
        const auto* rawScale = engine.parameters.getRawParameterValue ("CHORD:SCALE");
        // A missing parameter becomes -1, which lands in the same branch below as any other value
        // outside 1 to 36.
        const auto scaleParameter = rawScale != nullptr ? juce::roundToInt (rawScale->load()) : -1;
        const auto scaleInEffect = engine.getChordScaleIndex (rowScale);
        auto scaleLineText = generatorBodiesScaleName (scaleInEffect);

        // Three outcomes: a parameter of 0 or 37 says the style's scale is used, a value from 1 to
        // 36 that leads to a different scale adds the style's own in brackets, and one that
        // matches the style's scale adds nothing.
        if (scaleParameter < 1 || scaleParameter > 36)
            scaleLineText << " (the style's; the chord scale is no harmonic field)";
        else if (scaleInEffect != rowScale)
            scaleLineText << " (style: " << generatorBodiesScaleName (rowScale) << ")";

        const auto kind = info.hasStyle ? library->userChangeKind (info.styleId) : 0;

        // The order matters: a user style is named as such before the patch test is reached, so a
        // row that is both gets a single label.
        if (! info.hasStyle)
            scaleLineText << " - built-in table";
        else if (info.isUser)
            scaleLineText << " - user style - " << (kind == 2 ? "User Style" : "User Patch");
        else if (info.userPatched)
            scaleLineText << " - " << userChangeKindName (kind);

        if (info.hasStyle)
            if (const auto provenance = library->provenanceText (info.styleId); provenance.isNotEmpty())
                scaleLineText << " - " << provenance;

        const auto flavour = info.hasStyle ? library->defaultFlavour (info.styleId) : juce::String();
        const auto flavourShown = flavourText (info.styleId, flavour);
        const auto live = knobsLive (View::Chord);
        // The flavour count is part of the key because it decides whether the flavour row is
        // visible, and the last letter because it decides whether the rows are enabled. Anything
        // else applyBody should react to has to be added to the key as well.
        const auto firstPart = rowName + "|" + scaleLineText + "|" + flavourShown + "|" + juce::String (info.flavourIds.size())
                             + "|" + (live ? "a" : "t");

        // Done before the key test, since these buttons can change while every text in the key
        // stays the same.
        refreshSaveButton();
        refreshStyleActions (live, info.hasStyle && info.userPatched, info.isUser);

        const auto pattern = getChordPattern (engine.parameters.state);
        auto story = pattern[ids::story].toString();

        // An empty story has two readings: a pattern that names a source was rolled without one,
        // while a missing pattern or one without a source counts as not rolled.
        if (story.isEmpty())
            story = pattern.isValid() && pattern[ids::source].toString().isNotEmpty()
                  ? generatorBodiesRolledBefore()
                  : juce::String ("Not rolled yet: the dice (or a knob, flavour or style change) generates this progression from the style.");

        int states = 0;
        const auto style = info.hasStyle ? library->resolvedDocument (info.styleId) : juce::var();
        const auto section = sectionText (style, engine.getChordSection(), states);
        const auto key = firstPart + "|" + story + "|" + section + "|" + juce::String (states);

        if (key == bodyKey)
            return;

        // applyBody is shared with the other views and does not handle the scale line, so it is
        // set here, once the key has proved different.
        scaleLine.setText (scaleLineText, juce::dontSendNotification);
        applyBody (key, rowName, story, styleTooltipText (info.styleId, info.description), flavourShown,
                   ! info.flavourIds.isEmpty(), section, states > 0, live);
    }

    void AlgorithmicGeneratorPanel::refreshRhythmBody()  { refreshStyleBody (View::Rhythm); }
    void AlgorithmicGeneratorPanel::refreshMelodicBody() { refreshStyleBody (View::Melodic); }

    juce::String AlgorithmicGeneratorPanel::styleStory (View view, const juce::String& styleId) const
    {
        if (view == View::Rhythm)
        {
            if (styleId.isEmpty())
                return "No rhythm styles installed.";

            const auto rhythm = engine.rhythmTree();
            // Only a pattern whose source is "grammar" has its story read; any other source is
            // reported as not rolled, even if the tree holds a pattern.
            const auto byGrammar = rhythm[ids::source].toString() == "grammar";
            const auto story = byGrammar ? rhythm[ids::grammarStory].toString() : juce::String();

            if (story.isNotEmpty())
                return story;

            return byGrammar ? generatorBodiesRolledBefore()
                             : juce::String ("Not rolled yet: the dice (or a knob, flavour or section change) generates this pattern from the style.");
        }

        if (styleId.isEmpty())
            return "No melodic styles installed.";

        // The side the grammar wrote last tells the story.
        const auto side = engine.melodicGrammarSides();
        // The flag picks the anti-pattern for "antiPattern" and the main pattern for any other
        // side but "none", which skips the lookup.
        const auto story = side != "none"
                         ? getMelodicPatternSide (engine.parameters.state, side == "antiPattern")[ids::grammarStory].toString()
                         : juce::String();

        if (story.isNotEmpty())
            return story;

        return side != "none" ? generatorBodiesRolledBefore()
                              : juce::String ("Not rolled yet: the dice (or a knob, flavour or style change) writes the line from the style.");
    }

    void AlgorithmicGeneratorPanel::refreshStyleBody (View view)
    {
        ++counts.bodyRebuilds;
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto rhythm = view == View::Rhythm;
        const auto id = rhythm ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId();
        const auto name = styleDisplayWords (id);
        const auto flavours = library->flavourIds (id);
        // The rows are live only when the source is not the trained one and the die is aimed at
        // the main line; aiming at a deviation lane dims them.
        const auto live = ! shownSourceIsTrained (view) && engine.generationTarget().kind == GenerationTarget::mainLine;
        const auto isUser = library->isUserStyle (id);
        const auto story = styleStory (view, id);

        int states = 0;
        // sectionText fills states, so this call has to come before the key and applyBody use the
        // count.
        const auto section = sectionText (library->resolvedDocument (id), rhythm ? engine.getRhythmSection() : engine.getMelodicSection(),
                                          states);
        const auto flavourShown = flavourText (id, library->defaultFlavour (id));
        // The leading view name keeps a rhythm body and a melodic body apart even when all their
        // other texts agree.
        const auto key = juce::String (rhythm ? "rhythm|" : "melodic|") + id + "|" + name + "|" + story + "|" + flavourShown
                       + "|" + juce::String (flavours.size()) + "|" + section + "|" + juce::String (states) + "|"
                       + (isUser ? "u" : "f") + "|" + (live ? "a" : "t");

        refreshSaveButton();
        refreshStyleActions (live, library->userPatch (id).isObject(), isUser);

        if (key == bodyKey)
            return;

        // A style without display words shows a dash so that the button is not blank; the key
        // keeps the empty name.
        applyBody (key, name.isEmpty() ? juce::String ("-") : name, story, styleTooltipText (id), flavourShown,
                   ! flavours.isEmpty(), section, states > 0, live);
    }
}
