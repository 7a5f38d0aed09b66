/*
 * Fills the popup menus behind the style, flavour and section buttons and applies the row the user
 * picks. Rows come from the engine's style library, and without one no menu opens. The pick
 * arrives later in a callback holding a SafePointer to the panel. Apart from the chord style menu,
 * which works with row numbers, the callbacks also keep a copy of the list and the view they were
 * opened for, so a result is read against the rows that were shown. After the engine has taken the
 * pick, the callback re-rolls, re-reads the knobs and rebuilds the body.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"

// The generator panel's style, flavour and section menus. A choice runs the engine's named
// command, rebuilds the body and re-rolls from the same seed, so the change is heard rather
// than a different bar.
namespace Gui
{
    namespace
    {
        const juce::String& generatorMenusUserHeader()
        {
            static const juce::String text { "User styles and patches" };
            return text;
        }

        // The callback receives the chosen item id. JUCE reports 0 for a menu closed without a
        // choice, so the callers ignore results below 1.
        void generatorMenusShow (juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> callback)
        {
            selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&target),
                                selkor::menu::Trigger::anchored, std::move (callback));
        }

        // The id must not be 0, which JUCE reserves for "nothing chosen"; the callers number their
        // rows from 1 or 2.
        void generatorMenusRadio (juce::PopupMenu& menu, int itemId, const juce::String& text, bool ticked)
        {
            selkor::menu::addRadioItem (menu, itemId, text, true, ticked, juce::Colour(), 0, 0);
        }
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::refreshBodyOf (View view)
    {
        switch (view)
        {
            case View::Rhythm:  refreshRhythmBody(); return;
            case View::Melodic: refreshMelodicBody(); return;
            case View::Chord:   break;
        }

        refreshChordBody();
    }

    // Common end of the rhythm and melodic style picks and of the flavour picks in all three
    // views. Call it after the engine setter, so the rebuild and the roll work with the new
    // choice.
    void AlgorithmicGeneratorPanel::afterStyleChoice (View view)
    {
        refreshBodyOf (view);
        engine.regenerateFromStyle();
        rereadKnobValues();
    }

    void AlgorithmicGeneratorPanel::showStyleMenu()
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto trained = engine.chordSourceIsTrained();
        juce::PopupMenu menu;
        // The heading goes in once, before the first user row, so it only divides the list
        // properly while user rows follow the factory ones.
        bool headerAdded = false;

        {
            // The row pointers lead into the library's own data, so the read lock stays held while
            // they are used. The block ends before the menu is shown, which keeps the lock from
            // being held while the user decides.
            const juce::ScopedReadLock lock (library->getLock());
            const auto rows = library->chordGenreCount();
            // Keeps the ticked row inside the list: with 12 rows, a stored genre of 20 ticks row
            // 11. The inner jmax stops the upper limit from becoming -1 when there are no rows.
            const auto current = juce::jlimit (0, juce::jmax (0, rows - 1), (int) engine.chordGenre());

            for (int i = 0; i < rows; ++i)
            {
                const auto* row = library->chordGenreRow (i);

                if (row == nullptr)
                    continue;

                // With the trained source, a genre is offered only if its model file exists on
                // disk. The model is looked up by the trained index, not by the row number.
                if (trained && ! selkor::chordModelFile (library->trainedGenreIndex (i)).existsAsFile())
                    continue;

                auto text = juce::String (row->name);

                if (row->info.isUser)
                {
                    if (! headerAdded)
                    {
                        menu.addSeparator();
                        menu.addSectionHeader (generatorMenusUserHeader());
                        headerAdded = true;
                    }

                    text << " (" << userChangeKindName (library->userChangeKind (row->info.styleId)).toLowerCase() << ")";
                }

                // The id comes from the row number, not from a count of added rows, so skipped
                // rows leave gaps. If rows 1 and 2 are skipped, row 3 still has id 4 and comes
                // back as genre 3.
                generatorMenusRadio (menu, i + 1, text, i == current);
            }
        }

        generatorMenusShow (menu, styleButton, [safe = juce::Component::SafePointer<AlgorithmicGeneratorPanel> (this)] (int result)
        {
            if (safe == nullptr || result <= 0)
                return;

            safe->engine.setChordGenre (result - 1);
            safe->refreshChordBody();
            safe->engine.regenerateFromStyle();
            safe->rereadKnobValues();
        });
    }

    void AlgorithmicGeneratorPanel::showRhythmStyleMenu()  { showStyleMenuFor (View::Rhythm); }
    void AlgorithmicGeneratorPanel::showMelodicStyleMenu() { showStyleMenuFor (View::Melodic); }

    // Unlike the chord menu, this one works with style ids. The list is captured by value, so a
    // reload while the menu is open cannot shift which id a result stands for.
    void AlgorithmicGeneratorPanel::showStyleMenuFor (View view)
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto rhythm = view == View::Rhythm;
        const auto ids = rhythm ? library->rhythmStyleIds() : library->melodicStyleIds();
        const auto current = rhythm ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId();
        juce::PopupMenu menu;
        bool headerAdded = false;

        for (int i = 0; i < ids.size(); ++i)
        {
            const auto& id = ids[i];
            auto text = styleDisplayWords (id);

            if (library->isUserStyle (id))
            {
                if (! headerAdded)
                {
                    menu.addSeparator();
                    menu.addSectionHeader (generatorMenusUserHeader());
                    headerAdded = true;
                }

                text << " (" << userChangeKindName (library->userChangeKind (id)).toLowerCase() << ")";
            }

            // Independent of the user mark above, so one row can carry both suffixes.
            if (library->isAiWritten (id))
                text << " (AI)";

            generatorMenusRadio (menu, i + 1, text, id == current);
        }

        generatorMenusShow (menu, styleButton,
                            [safe = juce::Component::SafePointer<AlgorithmicGeneratorPanel> (this), ids, view] (int result)
        {
            if (safe == nullptr || result < 1 || result > ids.size())
                return;

            if (view == View::Rhythm)
                safe->engine.pickRhythmStyle (ids[result - 1]);
            else
                safe->engine.pickMelodicStyle (ids[result - 1]);

            safe->afterStyleChoice (view);
        });
    }

    void AlgorithmicGeneratorPanel::showFlavourMenu()        { showFlavourMenuFor (View::Chord); }
    void AlgorithmicGeneratorPanel::showRhythmFlavourMenu()  { showFlavourMenuFor (View::Rhythm); }
    void AlgorithmicGeneratorPanel::showMelodicFlavourMenu() { showFlavourMenuFor (View::Melodic); }

    void AlgorithmicGeneratorPanel::showFlavourMenuFor (View view)
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto style = styleInEffect (view);
        // Chord flavours come from the genre row, the others from the style id.
        const auto flavours = view == View::Chord ? library->chordGenreInfo ((int) engine.chordGenre()).flavourIds
                                                  : library->flavourIds (style.id);
        juce::PopupMenu menu;
        // Plain holds id 1, so flavour i gets id i + 2. With two flavours the valid results are 1
        // to 3, and 3 means flavours[1].
        generatorMenusRadio (menu, 1, "Plain", style.flavour.isEmpty());

        for (int i = 0; i < flavours.size(); ++i)
            generatorMenusRadio (menu, i + 2, library->flavourName (style.id, flavours[i]), flavours[i] == style.flavour);

        generatorMenusShow (menu, flavourButton,
                            [safe = juce::Component::SafePointer<AlgorithmicGeneratorPanel> (this), flavours, view] (int result)
        {
            if (safe == nullptr || result < 1 || result > flavours.size() + 1)
                return;

            // Plain is passed on as an empty flavour, the same value that ticks it when the menu
            // opens.
            const auto flavour = result == 1 ? juce::String() : flavours[result - 2];

            switch (view)
            {
                case View::Chord:   safe->engine.setChordFlavour (flavour); break;
                case View::Rhythm:  safe->engine.setRhythmFlavour (flavour); break;
                case View::Melodic: safe->engine.setMelodicFlavour (flavour); break;
            }

            safe->afterStyleChoice (view);
        });
    }

    void AlgorithmicGeneratorPanel::showSectionMenu()
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto view = currentView();
        const auto style = library->resolvedDocument (styleInEffect (view).id);
        const auto states = Service::RhythmGrammar::formStateNames (style);

        // A style without form states has no sections to choose from, so no menu opens.
        if (states.isEmpty())
            return;

        const auto home = Service::RhythmGrammar::homeFormState (style);
        const auto section = view == View::Rhythm ? engine.getRhythmSection()
                           : view == View::Melodic ? engine.getMelodicSection() : engine.getChordSection();
        const auto isAuto = section == "auto";
        // Three cases: "auto" ticks no state, a section the style has ticks itself, and one it
        // lacks falls back to the home state. With states intro and peak, home peak and a stored
        // "groove", peak is ticked.
        const auto ticked = isAuto ? juce::String() : states.contains (section) ? section : home;
        juce::PopupMenu menu;

        for (int i = 0; i < states.size(); ++i)
            generatorMenusRadio (menu, i + 2, Service::displayNameFromId (states[i]) + (states[i] == home ? " (home)" : ""),
                                 states[i] == ticked);

        menu.addSeparator();
        // Auto is listed last but holds id 1; the states start at 2, hence the result - 2 in the
        // callback.
        generatorMenusRadio (menu, 1, "Auto", isAuto);

        generatorMenusShow (menu, sectionButton,
                            [safe = juce::Component::SafePointer<AlgorithmicGeneratorPanel> (this), states, view] (int result)
        {
            if (safe == nullptr || result < 1 || result > states.size() + 1)
                return;

            // The view in which the menu opened: the user may have switched since.
            const auto chosen = result == 1 ? juce::String ("auto") : states[result - 2];

            switch (view)
            {
                case View::Chord:   safe->engine.setChordSection (chosen); break;
                case View::Rhythm:  safe->engine.setRhythmSection (chosen); break;
                case View::Melodic: safe->engine.setMelodicSection (chosen); break;
            }

            safe->engine.regenerateFromStyle();
            safe->rereadKnobValues();
            safe->refreshBodyOf (view);
        });
    }
}
