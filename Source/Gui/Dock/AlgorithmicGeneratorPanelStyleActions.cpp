/*
 * Works out what the save, delete, reset and reload icons may do for the current view, and carries
 * it out. styleInEffect gathers the selected style's id, flavour and user-change kind; the save
 * icon's state, the dialogs and the reset all start from it. Save and delete ask first in a modal
 * dialog and then call the engine, while reset and reload act on the style library directly and
 * then request a new engine snapshot. Each of the four ends by refreshing the body, so the panel
 * shows the library's new state.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"
#include "Style/Icons.h"

// The four icons under the style rows: save the style with the live knobs, delete a user style,
// reset a user patch to the factory file, and read the style files again.
namespace Gui
{
    namespace
    {
        const juce::Colour styleActionsGrey { 0xff808080 };
        const juce::Colour styleActionsAmber { 0xffffb000 };

        // The result is used as a key under "macros" in the style document, so these words must
        // match the keys stored there. Melodic leaves the switch for the last return, which gives
        // every path a value.
        const char* styleActionsKnobPart (AlgorithmicGeneratorPanel::View view) noexcept
        {
            switch (view)
            {
                case AlgorithmicGeneratorPanel::View::Chord:  return "chord";
                case AlgorithmicGeneratorPanel::View::Rhythm: return "rhythm";
                case AlgorithmicGeneratorPanel::View::Melodic: break;
            }

            return "melodic";
        }

        // An empty line is passed on as an empty array, not as an array with one blank entry.
        void styleActionsHold (juce::Component& button, const juce::String& line)
        {
            selkor::setHolds (button, line.isEmpty() ? juce::StringArray() : juce::StringArray (line), {});
        }

        /** Shows an in-window alert modally, without blocking; it deletes itself when dismissed. */
        void styleActionsShowModal (SelkorEngine::AlertWindow* window, std::function<void (int)> onResult)
        {
            window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
        }
    }

    //==============================================================================
    AlgorithmicGeneratorPanel::StyleInEffect AlgorithmicGeneratorPanel::styleInEffect (View view) const
    {
        // Without a library the caller gets this default value, so callers test the id or the
        // library before acting on a style.
        StyleInEffect style;
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return style;

        if (view == View::Chord)
        {
            // The same clamp as in the chord style menu, so the style reported here is the one
            // ticked there.
            const auto rowIndex = juce::jlimit (0, juce::jmax (0, library->chordGenreCount() - 1), (int) engine.chordGenre());
            const auto info = library->chordGenreInfo (rowIndex);
            style.id = info.styleId;
            style.displayName = info.displayName;
            style.isUser = info.isUser;
        }
        else
        {
            style.id = view == View::Rhythm ? engine.currentRhythmStyleId() : engine.currentMelodicStyleId();
            style.displayName = styleDisplayWords (style.id);
            style.isUser = library->isUserStyle (style.id);
        }

        // The flavour is the library's default for this style id, not something kept per view. An
        // empty id gives no flavour and change kind 0.
        style.flavour = style.id.isNotEmpty() ? library->defaultFlavour (style.id) : juce::String();
        style.changeKind = style.id.isNotEmpty() ? library->userChangeKind (style.id) : 0;
        return style;
    }

    // Tells whether any live knob has moved off the value the style stores for it. It stops at the
    // first difference, and without a library or an id it answers false.
    bool AlgorithmicGeneratorPanel::knobsDifferFromStyle (View view, const juce::String& styleId) const
    {
        if (engine.styleLoader == nullptr || styleId.isEmpty())
            return false;

        // A missing "macros" or view entry yields a void value here, so every knob below is
        // skipped and the style counts as unchanged.
        const auto defaults = engine.styleLoader->resolvedDocument (styleId)["macros"][styleActionsKnobPart (view)];
        const auto& table = generatorKnobTable (view);
        // The register is no part of a chord style's character: only the first seven count.
        const auto compared = view == View::Chord ? (size_t) 7 : table.size();

        for (size_t i = 0; i < compared; ++i)
        {
            const auto stored = defaults[juce::Identifier (table[i].shortName)];
            const auto* raw = engine.parameters.getRawParameterValue (table[i].parameterId);

            // Both sides are rounded to whole numbers, so a knob at 50.4 equals a stored 50 while
            // 50.6 becomes 51 and differs. A knob without a parameter or without a stored default
            // cannot count as a change.
            if (raw != nullptr && ! stored.isVoid() && juce::roundToInt (raw->load()) != juce::roundToInt ((double) stored))
                return true;
        }

        return false;
    }

    void AlgorithmicGeneratorPanel::setUpStyleActionButton (juce::DrawableButton& button, const juce::String& iconName)
    {
        const auto logger = [] (const juce::String& text) { SelkorEngine::logMessage ("%s", text.toRawUTF8()); };
        const auto normal = selkor::tintedIcon (iconName, styleActionsGrey.brighter (0.1f), logger);
        const auto over = selkor::tintedIcon (iconName, styleActionsAmber, logger);
        const auto down = selkor::tintedIcon (iconName, styleActionsAmber.darker (0.3f), logger);
        const auto disabled = selkor::tintedIcon (iconName, styleActionsGrey.withAlpha (0.35f), logger);
        // DrawableButton makes its own copies of the images, so the four local icons may go out of
        // scope afterwards.
        button.setImages (normal.get(), over.get(), down.get(), disabled.get());
        button.setEdgeIndent (3);
        // The accessible title is taken from the button's name, which must therefore be set before
        // this call.
        button.setTitle (button.getName());
    }

    void AlgorithmicGeneratorPanel::layoutStyleActions (juce::Rectangle<int> box)
    {
        // The 12 is three gaps of 4 pixels between four square icons. A box of 108 by 20 allows 24
        // by width but only 20 by height, so the side is 20 and the row takes 92 pixels, leaving
        // 16 free on the left.
        auto side = juce::jmin ((box.getWidth() - 12) / 4, box.getHeight());

        // A very narrow box gives zero or a negative side, for example -3 at width 0; the icons
        // then keep one pixel.
        if (side < 2)
            side = 1;

        const auto top = box.getY() + (box.getHeight() - side) / 2;
        auto right = box.getRight();

        // Placed from the right edge inwards, so on screen the order from the left is save,
        // delete, reset, reload.
        for (auto* icon : std::initializer_list<juce::Component*> { &reloadIcon, &resetIcon, &deleteIcon, &saveIcon })
        {
            icon->setBounds (right - side, top, side, side);
            right -= side + 4;
        }
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::refreshSaveButton()
    {
        const auto view = currentView();
        const auto style = styleInEffect (view);
        const auto flavoured = style.flavour.isNotEmpty();

        // Set before the early return below, so the tooltip also fits the style while the icon is
        // inert.
        saveIcon.setTooltip (style.changeKind == 2 || flavoured
            ? "Save\nSaves a user STYLE: its rules or its flavour differ from the factory style, so it is saved whole "
              "and listed under the factory ones in every picker."
            : "Save\nSaves a user PATCH: only the knobs differ from the factory style, so just those are kept on top of it.");

        // Saving is off while the view shows the trained source or the generator aims at anything
        // but the main line, whatever the knobs say.
        if (shownSourceIsTrained (view) || engine.generationTarget().kind != GenerationTarget::mainLine)
        {
            saveIcon.setEnabled (false);
            styleActionsHold (saveIcon, "inert while " + inertReason());
            return;
        }

        // One reason is enough: a flavour, a user change or a moved knob. The knob comparison
        // comes last because it resolves the style document, and it is skipped once an earlier
        // test holds.
        const auto somethingToSave = flavoured || style.changeKind != 0 || knobsDifferFromStyle (view, style.id);
        saveIcon.setEnabled (style.id.isNotEmpty() && somethingToSave);
        styleActionsHold (saveIcon, somethingToSave ? juce::String()
                                                    : juce::String ("nothing to save yet: the knobs sit on the style's defaults, "
                                                                    "no flavour is selected and no rule was changed"));
    }

    // While not live, all three icons are off and give the same reason. Otherwise reset needs a
    // patch, delete needs a user style, and reload has no further condition.
    void AlgorithmicGeneratorPanel::refreshStyleActions (bool live, bool hasPatch, bool isUser)
    {
        resetIcon.setEnabled (live && hasPatch);
        deleteIcon.setEnabled (live && isUser);
        reloadIcon.setEnabled (live);

        if (! live)
        {
            const auto inert = "inert while " + inertReason();

            for (auto* icon : { &resetIcon, &deleteIcon, &reloadIcon })
                styleActionsHold (*icon, inert);
        }
        else
        {
            styleActionsHold (resetIcon, hasPatch ? juce::String() : juce::String ("nothing to reset: this style carries no user patch"));
            styleActionsHold (deleteIcon, isUser ? juce::String()
                                                 : juce::String ("nothing to delete: this is a factory style, not one of yours"));
            styleActionsHold (reloadIcon, {});
        }

        deleteIcon.setTooltip ("Delete user style\nDeletes this user style from disk.");
        resetIcon.setTooltip ("Reset to factory\nRemoves this style's user patch and goes back to the factory file.");
        reloadIcon.setTooltip ("Reload\nRe-reads the style files and the user patches from disk.");
    }

    //==============================================================================
    juce::String AlgorithmicGeneratorPanel::proposedSaveName()
    {
        // Joins style name, flavour name and a suffix: House with the flavour Acid is proposed as
        // "House Acid (mine)".
        const auto style = styleInEffect (currentView());
        auto name = style.displayName;

        if (style.flavour.isNotEmpty() && engine.styleLoader != nullptr)
            name << " " << engine.styleLoader->flavourName (style.id, style.flavour);

        return name + " (mine)";
    }

    void AlgorithmicGeneratorPanel::showSaveDialog()
    {
        const auto view = currentView();
        const auto style = styleInEffect (view);
        // A change kind of 2 or a selected flavour makes it a style, anything else a patch. The
        // word only steers the dialog and log texts; the engine's save calls do not receive it.
        const juce::String word = style.changeKind == 2 || style.flavour.isNotEmpty() ? "user style" : "user patch";
        const auto message = word == "user style"
            ? "The current style, its flavour, its changed rules and the live knobs become a new style of your own."
            : "The current style with the live knobs as its defaults becomes a user patch of your own: the same rules, your settings.";

        auto* window = new SelkorEngine::AlertWindow ("Save as " + word, message, juce::MessageBoxIconType::NoIcon,
                                                      getTopLevelComponent());
        window->addTextEditor ("name", proposedSaveName(), "Name");
        window->addSpacer (10);
        window->addStyledButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addStyledButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        juce::Component::SafePointer<AlgorithmicGeneratorPanel> safe (this);
        // The callback needs the window as well as the panel, because the typed name is read from
        // its text editor after the dialog closes.
        juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);

        styleActionsShowModal (window, [safe, safeWindow, view, word] (int result)
        {
            if (safe == nullptr || result != 1 || safeWindow == nullptr)
                return;

            // Only surrounding blanks are removed here. Whether the name can be used is left to
            // the engine, whose failure message is shown to the user.
            const auto name = safeWindow->getTextEditorContents ("name").trim();
            juce::String newId;
            // The view captured when the dialog opened picks the save command, so switching
            // sequencers in the meantime does not redirect the save.
            const auto outcome = view == View::Rhythm  ? safe->engine.saveRhythmUserStyle (name, newId)
                               : view == View::Melodic ? safe->engine.saveMelodicUserStyle (name, newId)
                                                       : safe->engine.saveChordKnobsAsStyle (name, newId);

            // On failure the message goes to the log and into a second alert, and the body is left
            // as it was.
            if (outcome.failed())
            {
                SelkorEngine::logMessage ("%s", ("save as " + word + ": " + outcome.getErrorMessage()).toRawUTF8());
                auto* error = new SelkorEngine::AlertWindow ("Save as " + word, outcome.getErrorMessage(),
                                                             juce::MessageBoxIconType::WarningIcon, safe->getTopLevelComponent());
                error->addSpacer (10);
                error->addOkButton();
                styleActionsShowModal (error, [] (int) {});
                return;
            }

            safe->bodyKey.clear();
            safe->refreshChordBody();
        });
    }

    void AlgorithmicGeneratorPanel::showDeleteDialog()
    {
        const auto view = currentView();
        const auto style = styleInEffect (view);

        // Checks again that this is a user style instead of relying on the icon's enabled state,
        // so a factory style never gets as far as the dialog.
        if (style.id.isEmpty() || engine.styleLoader == nullptr || ! engine.styleLoader->isUserStyle (style.id))
            return;

        const juce::String word = style.changeKind == 2 ? "user style" : "user patch";
        auto* window = new SelkorEngine::AlertWindow ("Delete " + word,
                                                      "Delete the " + word + " '" + style.displayName
                                                          + "' from disk? The style it was based on stays.",
                                                      juce::MessageBoxIconType::QuestionIcon, getTopLevelComponent());
        window->addSpacer (10);
        window->addStyledButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addStyledButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // The id is captured with the view, so the style named in the question is the one deleted
        // even if the selection has changed since.
        styleActionsShowModal (window, [safe = juce::Component::SafePointer<AlgorithmicGeneratorPanel> (this), view,
                                        id = style.id] (int result)
        {
            if (safe == nullptr || result != 1)
                return;

            const auto outcome = view == View::Rhythm  ? safe->engine.deleteRhythmUserStyle (id)
                               : view == View::Melodic ? safe->engine.deleteMelodicUserStyle (id)
                                                       : safe->engine.deleteChordStyle (id);

            // A failed delete is only logged; the body is refreshed either way and shows whatever
            // the library still holds.
            if (outcome.failed())
                SelkorEngine::logMessage ("%s", ("delete user style: " + outcome.getErrorMessage()).toRawUTF8());

            safe->bodyKey.clear();
            safe->refreshChordBody();
        });
    }

    void AlgorithmicGeneratorPanel::resetToFactory()
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        const auto view = currentView();
        const auto id = styleInEffect (view).id;

        // The library checks that the id names a plain file in the user folder before it deletes.
        if (id.isNotEmpty())
            if (const auto result = library->resetUserPatch (id); result.failed())
                SelkorEngine::logMessage ("%s", ("AlgorithmicGeneratorPanel: reset failed: " + result.getErrorMessage()).toRawUTF8());

        // Requested after the patch has been dealt with, so the rebuild works from the library's
        // new state.
        engine.requestSnapshotRebuild();

        // The chord view only needs its body refreshed here. The other two also clear the body key
        // and invalidate the fingerprint before their own refresh.
        if (view == View::Chord)
        {
            refreshChordBody();
            return;
        }

        bodyKey.clear();
        fingerprint.invalidate();
        refreshBodyOf (view);
    }

    void AlgorithmicGeneratorPanel::reloadStyles()
    {
        auto* library = engine.styleLoader.get();

        if (library == nullptr)
            return;

        // The files are read first, because the status text, the snapshot and the refreshed body
        // that follow all depend on the reloaded library.
        library->loadStyleLibrary();
        SelkorEngine::logMessage ("%s", ("AlgorithmicGeneratorPanel: " + library->statusText()).toRawUTF8());
        engine.requestSnapshotRebuild();
        fingerprint.invalidate();
        refreshChordBody();
    }
}
