/*
 * Leads the user from the save dialog to a written preset. showPresetSaveDialog opens a file
 * browser kept to the user's preset folder; its answer goes to saveChosenPresetFile, which may ask
 * through confirmPresetOverwrite, or to showNewFolderDialog, which brings the save dialog back.
 * The factory owns the browser and its filter, while each window deletes itself when dismissed, so
 * the browser is taken out of the window before it is destroyed. Folder checks compare paths with
 * their links resolved. The callbacks hold the factory weakly, since it can go away while a dialog
 * is open.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "Service/Presets/PresetManager.h"

#include <filesystem>
#include <system_error>

namespace Gui
{
namespace
{
    constexpr juce::uint32 presetSaveAmber = 0xFFFFB000;

    /** The file with every symbolic link on its way resolved, as far as the path exists. */
    juce::File presetSaveResolved (const juce::File& file)
    {
        // weakly_canonical resolves the part of the path that exists and normalises the rest, so
        // it also works for a preset not yet written. Failures come back in error, and the path is
        // then used as given.
        std::error_code error;
        const auto resolved = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? file : juce::File (juce::String (resolved.string()));
    }

    /** Whether the file lies inside the folder once links are resolved on both sides. */
    bool presetSaveInside (const juce::File& file, const juce::File& folder)
    {
        return presetSaveResolved (file).isAChildOf (presetSaveResolved (folder));
    }

    // Needed beside presetSaveInside, because isAChildOf is false for the folder itself.
    bool presetSaveIsFolderItself (const juce::File& file, const juce::File& folder)
    {
        return presetSaveResolved (file) == presetSaveResolved (folder);
    }

    /** One plain name: no separator, not "." or "..", no control character, not absolute. */
    bool presetSavePlainFolderName (const juce::String& name)
    {
        // The backslash is refused on each platform, also where a file system would allow it,
        // because preset names use it between folders.
        if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || juce::File::isAbsolutePath (name))
            return false;

        // Refuses the codes below 0x20 and the delete character, 0x7F.
        for (auto character : name)
            if (character < 0x20 || character == 0x7F)
                return false;

        return true;
    }

    /** The listing, list, tree, text and label colours of everything inside the browser. */
    void presetSaveInnerColours (juce::Component& component, juce::Colour listingText, juce::Colour highlight)
    {
        const juce::Colour amber (presetSaveAmber), dark (0xFF1A1A1A), grey (0xFF808080);

        if (dynamic_cast<juce::DirectoryContentsDisplayComponent*> (&component) != nullptr || dynamic_cast<juce::ListBox*> (&component) != nullptr
            || dynamic_cast<juce::TreeView*> (&component) != nullptr)
        {
            component.setColour (juce::DirectoryContentsDisplayComponent::textColourId, listingText);
            component.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, highlight);
            component.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);
        }

        // Not an else of the test above: JUCE's file list is both a listing and a ListBox, and
        // needs both sets of colours.
        if (dynamic_cast<juce::ListBox*> (&component) != nullptr)
        {
            component.setColour (juce::ListBox::backgroundColourId, dark);
            component.setColour (juce::ListBox::outlineColourId, grey);
        }
        else if (dynamic_cast<juce::TreeView*> (&component) != nullptr)
        {
            component.setColour (juce::TreeView::backgroundColourId, dark);
        }
        else if (dynamic_cast<juce::TextEditor*> (&component) != nullptr)
        {
            component.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF333333));
            component.setColour (juce::TextEditor::textColourId, juce::Colours::white);
            component.setColour (juce::TextEditor::outlineColourId, grey);
            component.setColour (juce::TextEditor::focusedOutlineColourId, amber);
            component.setColour (juce::CaretComponent::caretColourId, amber);
        }
        else if (dynamic_cast<juce::Label*> (&component) != nullptr)
        {
            component.setColour (juce::Label::textColourId, amber);
        }

        // Goes down through each level, since the controls to be coloured can sit inside other
        // components.
        for (auto* child : component.getChildren())
            presetSaveInnerColours (*child, listingText, highlight);
    }

    // A JUCE component does not by default look its colours up in its parent, so the children are
    // coloured one by one after the browser itself.
    void presetSaveColours (juce::FileBrowserComponent& browser)
    {
        using Browser = juce::FileBrowserComponent;
        const juce::Colour amber (presetSaveAmber), listingText (0xFFD3D3D3), highlight = amber.withAlpha (0.3f);

        browser.setColour (Browser::currentPathBoxBackgroundColourId, juce::Colour (0xFF000000));
        browser.setColour (Browser::currentPathBoxTextColourId, listingText);
        browser.setColour (Browser::currentPathBoxArrowColourId, amber);
        browser.setColour (Browser::filenameBoxBackgroundColourId, juce::Colour (0xFF333333));
        browser.setColour (Browser::filenameBoxTextColourId, juce::Colours::white);
        browser.setColour (juce::DirectoryContentsDisplayComponent::textColourId, listingText);
        browser.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, highlight);
        browser.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);

        for (auto* child : browser.getChildren())
            presetSaveInnerColours (*child, listingText, highlight);
    }

    /** The browser's file name box, its one text editor of its own. */
    juce::TextEditor* presetSaveNameBox (juce::FileBrowserComponent& browser)
    {
        // Looks at direct children only, so an editor nested inside another control, such as the
        // path box, is not taken for the name box.
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                return box;

        return nullptr;
    }

    /** Clicks the window's button of that text as its shortcut key would; false when it has none. */
    bool presetSavePress (juce::AlertWindow& window, const juce::String& buttonText)
    {
        for (auto* child : window.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
            {
                // triggerClick posts the click as a message, so the key handler that led here has
                // returned before the dialog closes.
                button->triggerClick();
                return true;
            }
        }

        return false;
    }

    /** Return in the name box: the name of a folder shown opens that folder, as the browser does
        itself; any other name answers OK; no name does nothing. */
    void presetSaveAnswerReturn (juce::FileBrowserComponent& browser, juce::TextEditor& nameBox, juce::AlertWindow& dialog)
    {
        if (nameBox.getText().trim().isEmpty())
            return;

        // In save mode the browser answers with the typed name taken inside its current root. If
        // "Bass" is a folder there, Return opens it and the dialog stays.
        if (const auto typed = browser.getSelectedFile (0); typed.isDirectory())
        {
            browser.setRoot (typed);
            // Otherwise the old folder name would be taken as a preset name inside the folder just
            // opened.
            nameBox.clear();
            return;
        }

        presetSavePress (dialog, "OK");
    }

    /** Shows the window modally and deletes it once dismissed; the callback runs first. */
    void presetSaveShowModal (std::unique_ptr<SelkorEngine::AlertWindow> window, std::function<void (int)> onResult)
    {
        window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
        // The window now deletes itself on dismissal; without the release it would be destroyed
        // when this function returns.
        window.release();
    }
}

// Clears what an earlier dialog left, picks the starting place, builds browser and window, and
// hands the window to its modal state. The answer comes later, in the callback at the end.
void TopToolbarItemFactory::showPresetSaveDialog()
{
    if (selkor::isModalDialogOpen() || engine.presetManager == nullptr)
        return;

    if (saveBrowser != nullptr)
        saveBrowser->removeListener (this);

    // The browser goes before the filter because it holds a plain pointer to it.
    saveBrowser.reset();
    saveFilter.reset();

    userPresetFolder = engine.presetManager->getFolders().own;

    if (! userPresetFolder.isDirectory())
        userPresetFolder.createDirectory();

    // This second test, not the result of createDirectory, decides whether there is a folder to
    // save in; without one no dialog opens.
    if (! userPresetFolder.isDirectory())
        return;

    // "User\Bass\Deep" becomes "User/Bass/Deep", then "Bass/Deep", and the dialog starts at
    // Bass/Deep.slk in the user's folder. A name under "Factory" is led to the same place. The
    // break limits this to one prefix.
    auto relative = engine.presetManager->currentPresetName().replaceCharacter ('\\', '/');

    for (const auto* prefix : { "User/", "Factory/" })
    {
        if (relative.startsWith (prefix))
        {
            relative = relative.fromFirstOccurrenceOf ("/", false, false);
            break;
        }
    }

    auto initial = relative.isNotEmpty() ? userPresetFolder.getChildFile (relative + ".slk") : userPresetFolder;

    // A preset name containing ".." or passing through a link could point elsewhere; the dialog
    // then starts at the folder itself.
    if (! presetSaveInside (initial, userPresetFolder))
        initial = userPresetFolder;

    saveFilter = std::make_unique<juce::WildcardFileFilter> ("*.slk;*.xml", "*", "Preset files");
    saveBrowser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::saveMode
                                                                    | juce::FileBrowserComponent::canSelectFiles,
                                                                initial, saveFilter.get(), nullptr);
    // The alert window lays a custom component out by the size it already has, so the size is set
    // before the browser is added.
    saveBrowser->setSize (400, 300);
    presetSaveColours (*saveBrowser);

    // Hides the path box, which would offer a way to places outside the folder.
    for (auto* child : saveBrowser->getChildren())
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            child->setVisible (false);

    // The listener is added after the browser has its first root and hears nothing of it, so the
    // button state is set by hand here. At the top folder the buttons are off; starting in "Bass"
    // they are on.
    enableSaveBrowserButtons (! presetSaveIsFolderItself (saveBrowser->getRoot(), userPresetFolder));
    saveBrowser->addListener (this);

    // "Bass/Deep" shows "Bass"; a name without a folder, or no name, shows the general title.
    saveDialogMessage = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String ("Selkor Presets");
    auto window = std::make_unique<SelkorEngine::AlertWindow> ("Save Preset", saveDialogMessage, juce::MessageBoxIconType::NoIcon, &editor);
    // The window does not take ownership of a custom component; the factory keeps the browser in
    // saveBrowser.
    window->addCustomComponent (saveBrowser.get());
    window->addSpacer (10);
    window->addButton ("New Folder", 2);

    for (auto* child : window->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "New Folder")
        {
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00FFFFFF));
            button->setColour (juce::TextButton::textColourOnId, juce::Colour (presetSaveAmber));
        }
    }

    selkor::addOkCancelButtons (*window);
    // Noted while the pointer is still at hand, because the window is moved away below and the key
    // handlers and browser callbacks need to find it.
    saveDialog = window.get();

    // The name box keeps Return and Escape from the window's own shortcuts; it answers them so.
    if (auto* nameBox = presetSaveNameBox (*saveBrowser))
    {
        const auto factory = juce::WeakReference<TopToolbarItemFactory> (this);

        // The handler is stored in the name box itself, so the plain nameBox pointer does not
        // outlive its target. The factory may go first and is held weakly.
        nameBox->onReturnKey = [factory, nameBox]
        {
            if (auto* self = factory.get(); self != nullptr && self->saveBrowser != nullptr && self->getSaveDialog() != nullptr)
                presetSaveAnswerReturn (*self->saveBrowser, *nameBox, *self->getSaveDialog());
        };

        nameBox->onEscapeKey = [factory]
        {
            if (auto* self = factory.get(); self != nullptr && self->getSaveDialog() != nullptr)
                presetSavePress (*self->getSaveDialog(), "Cancel");
        };
    }

    presetSaveShowModal (std::move (window),
        [factory = juce::WeakReference<TopToolbarItemFactory> (this), owner = juce::Component::SafePointer<juce::Component> (&editor)] (int result)
        {
            auto* self = factory.get();

            if (self == nullptr || owner == nullptr)
                return;

            // Must be read before the browser is reset further down.
            const auto chosen = self->saveBrowser != nullptr ? self->saveBrowser->getSelectedFile (0) : juce::File();

            // The window goes after this callback and must not lay out a deleted browser.
            if (auto* dialog = self->getSaveDialog())
                while (dialog->getNumCustomComponents() > 0)
                    dialog->removeCustomComponent (0);

            if (self->saveBrowser != nullptr)
                self->saveBrowser->removeListener (self);

            self->saveBrowser.reset();
            self->saveFilter.reset();

            // 2 is the New Folder button and 1 is OK; other results just end the dialog. The
            // browser is gone by now, so the next step works from the copied file and from
            // userPresetFolder.
            if (result == 2)
                self->showNewFolderDialog();
            else if (result == 1)
                self->saveChosenPresetFile (chosen);
        });
}

void TopToolbarItemFactory::saveChosenPresetFile (const juce::File& chosen)
{
    if (chosen == juce::File() || engine.presetManager == nullptr)
        return;

    // The listing also shows .xml files, but saving writes .slk: choosing "Lead.xml" saves to
    // "Lead.slk", and a bare "Lead" gains the extension.
    const auto path = chosen.withFileExtension (".slk");

    // Outside the folder, a link on the way included: the choice is ignored.
    if (! presetSaveInside (path, userPresetFolder))
        return;

    const auto relative = path.getRelativePathFrom (userPresetFolder);

    // The name starts with a space, which substring (1) drops for the message. The whole relative
    // path is compared, so just the file directly in the user's folder is protected.
    if (relative == " init.slk")
    {
        engine.postToast (3, "Unable to overwrite '" + relative.substring (1) + "'", "Sorry!");
        return;
    }

    if (! path.existsAsFile())
    {
        // Cuts off the extension, which is certain to be there after withFileExtension: "Lead.slk"
        // is saved as "Lead".
        engine.presetManager->savePreset (relative.dropLastCharacters (4));
        refreshPresetList();
        return;
    }

    confirmPresetOverwrite (relative);
}

// Expects a path relative to the user's folder that ends in ".slk" and has passed the checks in
// saveChosenPresetFile, as none of them is repeated here.
void TopToolbarItemFactory::confirmPresetOverwrite (const juce::String& relativePath)
{
    auto window = std::make_unique<SelkorEngine::AlertWindow> ("Overwrite Preset '" + relativePath + "'",
                                                               "Are you sure you want to overwrite this preset?",
                                                               juce::MessageBoxIconType::NoIcon, &editor);
    selkor::addOkCancelButtons (*window);
    presetSaveShowModal (std::move (window),
        [factory = juce::WeakReference<TopToolbarItemFactory> (this), relativePath] (int result)
        {
            auto* self = factory.get();

            // The manager is tested again because time passes between the question and the answer.
            if (self == nullptr || result != 1 || self->engine.presetManager == nullptr)
                return;

            self->engine.presetManager->savePreset (relativePath.dropLastCharacters (4));
            self->refreshPresetList();
        });
}

void TopToolbarItemFactory::showNewFolderDialog()
{
    auto window = std::make_unique<SelkorEngine::AlertWindow> ("New Folder", "Enter folder name:",
                                                               juce::MessageBoxIconType::NoIcon, &editor);
    window->addTextEditor ("folderName", {}, "Folder Name");
    window->addSpacer (10);
    selkor::addOkCancelButtons (*window);
    // Taken before the move below. The order in which the call's arguments are set up is not
    // fixed, so calling window.get() inside the capture could already find an emptied pointer.
    auto* shown = window.get();

    presetSaveShowModal (std::move (window),
        [factory = juce::WeakReference<TopToolbarItemFactory> (this), owner = juce::Component::SafePointer<juce::Component> (&editor),
         dialog = juce::Component::SafePointer<juce::AlertWindow> (shown)] (int result)
        {
            auto* self = factory.get();

            if (self == nullptr || owner == nullptr)
                return;

            // The window still exists here, as it is deleted after this callback, so its text can
            // be read.
            if (result == 1 && dialog != nullptr)
                self->createPresetFolder (dialog->getTextEditorContents ("folderName"));

            // The save dialog comes back once this one has gone.
            juce::MessageManager::callAsync ([factory]
            {
                // Reached after OK, Cancel and a refused name alike. A direct call could still
                // find a modal dialog open, and showPresetSaveDialog would return at once.
                if (auto* live = factory.get())
                    live->showPresetSaveDialog();
            });
        });
}

void TopToolbarItemFactory::createPresetFolder (const juce::String& typedName)
{
    const auto name = typedName.trim();

    if (name.isEmpty())
        return;

    // This merely forms a path, which for "../x" would lie outside; nothing is written before the
    // checks below have passed.
    const auto folder = userPresetFolder.getChildFile (name);

    // The first test refuses names such as "a/b". The second also catches a plain name that
    // already exists as a link leading out of the folder.
    if (! presetSavePlainFolderName (name) || ! presetSaveInside (folder, userPresetFolder))
    {
        engine.postToast (2, "Folder not created", "A folder name is one plain name, without \"/\" or \"..\".");
        return;
    }

    // A folder that already exists is left as it is.
    folder.createDirectory();
}

void TopToolbarItemFactory::fileDoubleClicked (const juce::File& file)
{
    // Folders the browser opens itself; the file chosen is the one the name box now holds.
    if (auto* dialog = getSaveDialog(); dialog != nullptr && saveBrowser != nullptr && ! file.isDirectory())
        presetSavePress (*dialog, "OK");
}

// Covers the browser's own buttons, such as the one that goes up a level. New Folder, OK and
// Cancel are children of the window and stay enabled.
void TopToolbarItemFactory::enableSaveBrowserButtons (bool enabled)
{
    if (saveBrowser == nullptr)
        return;

    for (auto* child : saveBrowser->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setEnabled (enabled);
}

void TopToolbarItemFactory::browserRootChanged (const juce::File& newRoot)
{
    if (saveBrowser == nullptr || ! userPresetFolder.isDirectory())
        return;

    // Both tests are needed, since the user's folder itself is allowed but does not count as
    // inside itself.
    if (! presetSaveIsFolderItself (newRoot, userPresetFolder) && ! presetSaveInside (newRoot, userPresetFolder))
    {
        // Changing the root from within this notification would re-enter the browser, so it is put
        // off to a later message. That setRoot then calls this method again with a permitted root,
        // which updates message and buttons.
        juce::MessageManager::callAsync ([factory = juce::WeakReference<TopToolbarItemFactory> (this)]
        {
            if (auto* self = factory.get(); self != nullptr && self->saveBrowser != nullptr)
                self->saveBrowser->setRoot (self->userPresetFolder);
        });
        return;
    }

    // "." stands for the top folder and is turned into the general title below; a folder such as
    // "Bass" is shown by its relative path.
    const auto relative = presetSaveIsFolderItself (newRoot, userPresetFolder) ? juce::String (".")
                                                                             : newRoot.getRelativePathFrom (userPresetFolder);

    saveDialogMessage = relative == "." ? juce::String ("Selkor Presets") : relative;

    if (auto* dialog = getSaveDialog())
        dialog->setMessage (saveDialogMessage);

    // Switched off at the top folder, so that the browser's up button cannot lead out of it.
    enableSaveBrowserButtons (relative != ".");
}
}
