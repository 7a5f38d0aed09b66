/*
 * Runs the preset chooser of the top row and the factory's actions that step through, save and
 * delete presets. The chooser caches the preset names, and each menu carries its own copy of them,
 * so a chosen id keeps the meaning it had when shown. The work goes through the engine's preset
 * manager, which can be null and is checked before use. After a load, the phrase list and the
 * generator settings follow. A new button text leads through refit to a fresh toolbar layout, but
 * just when the preferred width differs from that of the last layout.
 */
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FolderLauncher.h"
#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Presets/PresetManager.h"
#include "Style/SelkorLookAndFeel.h"

#include <map>

namespace Gui
{
namespace
{
    constexpr int presetTreeOpenIcon = 15, presetTreePresetIcon = 66, presetTreeFolderIcon = 69;
    constexpr int presetWidest = 300;
    // The rows of an empty library's menu; preset rows count from 1, the file row is -1.
    constexpr int presetNothingYetId = -3, presetShowFolderId = -2;

    // The text is built on first use and shared by reference afterwards, so callers must not
    // expect a fresh copy.
    const juce::String& presetNoneText()
    {
        static const juce::String text ("Presets");
        return text;
    }

    // Without a manager the name is empty, which the button shows in the same way as having no
    // current preset.
    juce::String presetCurrentName (SelkorEngine& engine)
    {
        return engine.presetManager != nullptr ? engine.presetManager->currentPresetName() : juce::String();
    }

    /** After a preset loads: the phrase list re-reads its phrases, the generator its settings. */
    void presetLoadedFollowUps (SelkorEngine& engine, SelkorEditor* editor)
    {
        if (editor != nullptr)
            refreshPhraseListOf (editor);

        // Runs without an editor too, since the generator settings belong to the engine.
        engine.syncGeneratorSettingsAsync();
    }
}

// The false tells ToolbarItemComponent that it is not a button itself; the inner TextButton takes
// the clicks. The closing refresh replaces the placeholder text, and its refit does nothing yet
// because the item has no toolbar.
TopToolbarItemFactory::PresetListToolbarComboBox::PresetListToolbarComboBox (int itemId, SelkorEngine& engineToUse,
                                                                             TopToolbarItemFactory& owner)
    : juce::ToolbarItemComponent (itemId, "preset", false), engine (engineToUse), factory (owner)
{
    setTitle ("Preset");
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTooltip ("Presets\nSelect a preset.");
    button.setButtonText (presetNoneText());
    button.onClick = [this] { showMenu (selkor::menu::Trigger::anchored); };
    selkor::setContextOpener (button, [this] { showMenu (selkor::menu::Trigger::contextClick); });
    addAndMakeVisible (button);
    refresh();
}

void TopToolbarItemFactory::PresetListToolbarComboBox::refresh()
{
    names = engine.presetManager != nullptr ? engine.presetManager->listPresetFiles() : juce::StringArray();
    updateText();
}

void TopToolbarItemFactory::PresetListToolbarComboBox::updateText()
{
    // An edited preset shows " *" after its name until it is saved or another one is loaded.
    const auto name = presetCurrentName (engine);
    // The test for a name keeps a modified engine without a current preset from showing a lone "
    // *", which setShownText would not replace with "Presets".
    setShownText (name.isNotEmpty() && engine.isPresetModified() ? name + " *" : name);
}

void TopToolbarItemFactory::PresetListToolbarComboBox::setShownText (const juce::String& text)
{
    button.setButtonText (text.isEmpty() ? presetNoneText() : text);
    // Must follow the text change, because the sizes are measured from the button's text.
    refit();
}

void TopToolbarItemFactory::PresetListToolbarComboBox::refit()
{
    auto* toolbar = getToolbar();

    // True while the item is being constructed, and until the toolbar has a size; the first layout
    // fits the item then.
    if (toolbar == nullptr || toolbar->getThickness() <= 0)
        return;

    int preferred = 0, minimum = 0, maximum = 0;

    // getSheddableSizes is asked directly, not getToolbarItemSizes, so this check leaves
    // askedWidth alone. An unchanged width needs no layout.
    if (getSheddableSizes (toolbar->getThickness(), toolbar->isVertical(), preferred, minimum, maximum) && preferred != fittedWidth)
        toolbar->resized();
}

// Calls itself once per folder. "Bass\Deep\Sub" first goes into folder "Bass"; under the prefix
// "Bass\" the rest is "Deep\Sub" and goes into "Deep"; under "Bass\Deep\" the rest is "Sub", a
// leaf. Names stay whole on the way down, so that they can still be found in allNames and compared
// with the current name.
void TopToolbarItemFactory::PresetListToolbarComboBox::addPresetTree (juce::PopupMenu& menu, const juce::StringArray& list,
                                                                      const juce::String& prefix, const juce::StringArray& allNames,
                                                                      const juce::String& currentName)
{
    std::map<juce::String, juce::StringArray> folders;   // juce::String's < compares as plain text
    juce::StringArray leaves;

    for (const auto& name : list)
    {
        const auto rest = prefix.isEmpty() ? name : name.substring (prefix.length());

        if (rest.containsChar ('\\'))
            folders[rest.upToFirstOccurrenceOf ("\\", false, false)].add (name);
        else
            leaves.add (name);
    }

    for (const auto& [folder, inside] : folders)
    {
        // The closing separator matters for the tick: a current preset "Bass2\Lead" must not tick
        // the folder "Bass".
        const auto folderPrefix = prefix + folder + "\\";
        juce::PopupMenu subMenu;
        addPresetTree (subMenu, inside, folderPrefix, allNames, currentName);
        selkor::menu::addSubMenu (menu, folder, subMenu, presetTreeFolderIcon, true, currentName.startsWith (folderPrefix));
    }

    // Leaves keep the order of the list. The id depends on the position in the full list and not
    // on the depth: the third name gets 3 wherever it sits in the tree.
    for (const auto& leaf : leaves)
        selkor::menu::addRadioItem (menu, 1 + allNames.indexOf (leaf), prefix.isEmpty() ? leaf : leaf.substring (prefix.length()),
                                    true, leaf == currentName, juce::Colour (0x00000000), presetTreePresetIcon, 0);
}

void TopToolbarItemFactory::PresetListToolbarComboBox::showMenu (selkor::menu::Trigger trigger)
{
    if (selkor::isModalDialogOpen())
        return;

    // Reloaded on each opening, so that presets added or removed on disk since the last refresh
    // are reflected.
    refresh();
    juce::PopupMenu menu;
    addPresetTree (menu, names, {}, names, presetCurrentName (engine));

    // An empty library still answers the click: it says so and where presets will go.
    if (names.isEmpty())
    {
        selkor::menu::addItem (menu, presetNothingYetId, "No presets yet - save one to start", 0, false);
        menu.addSeparator();
        selkor::menu::addItem (menu, presetShowFolderId, "Show Presets Folder", presetTreeOpenIcon, true);
    }
    else if (engine.presetManager != nullptr && engine.presetManager->hasCurrentPreset())
    {
        menu.addSeparator();
        selkor::menu::addItem (menu, -1, "Show Preset in Explorer", presetTreeOpenIcon, true);
    }

    // The names are copied into the callback because a refresh may replace the member while the
    // menu is open, which would shift what an id stands for.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&button), trigger,
                        [item = juce::Component::SafePointer<PresetListToolbarComboBox> (this), menuNames = names] (int chosen)
                        {
                            if (auto* live = item.getComponent())
                                live->performMenuChoice (chosen, menuNames);
                        });
}

void TopToolbarItemFactory::PresetListToolbarComboBox::performMenuChoice (int itemId, const juce::StringArray& menuNames)
{
    if (engine.presetManager == nullptr)
        return;

    if (itemId == -1)
    {
        // The desktop's file browser opens the folder through an argument list, never a shell.
        openFolderInFileBrowser (engine.presetManager->currentPresetFile().getParentDirectory());
        return;
    }

    if (itemId == presetShowFolderId)
    {
        const auto folder = engine.presetManager->getFolders().own;
        // The folder may not exist before the first save, and the file browser needs something to
        // open.
        folder.createDirectory();
        openFolderInFileBrowser (folder);
        return;
    }

    // Catches the 0 of a dismissed menu and the -3 of the disabled row as well as ids beyond the
    // list.
    if (itemId < 1 || itemId > menuNames.size())
        return;

    const auto name = menuNames[itemId - 1];
    engine.presetManager->loadPresetFile (name);
    // Shown straight from the chosen name, so no " *" is added at this point.
    setShownText (name);
    presetLoadedFollowUps (engine, factory.getEditor());
}

bool TopToolbarItemFactory::PresetListToolbarComboBox::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                            int& minimum, int& maximum)
{
    // A refused request leaves askedWidth at the last width that was answered.
    const auto answered = selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);

    // Other measurements of the row ask too (whether all its items fit); only a layout that
    // places the item fits it, in contentAreaChanged.
    if (answered)
        askedWidth = preferred;

    return answered;
}

bool TopToolbarItemFactory::PresetListToolbarComboBox::getSheddableSizes (int depth, bool vertical, int& preferred,
                                                                          int& minimum, int& maximum)
{
    if (vertical)
        return false;

    maximum = presetWidest;

    // The text measurement further down belongs to this look-and-feel; under another one, a fixed
    // width of 250 is both preferred and minimum.
    if (dynamic_cast<selkor::LookAndFeel_V4*> (&getLookAndFeel()) == nullptr)
    {
        preferred = minimum = 250;
        return true;
    }

    const auto text = button.getButtonText();
    // A text without "/" stays whole, as fromLastOccurrenceOf then returns all of it.
    const auto tail = text.fromLastOccurrenceOf ("/", false, false).trimStart();
    // The last rung of the ladder is taken as the shortest form; an empty ladder means the tail
    // itself is used.
    const auto ladder = selkor::abbreviationLadder (tail, selkor::AbbreviationMode::keepHalf);
    const auto shortest = ladder.isEmpty() ? tail : ladder[ladder.size() - 1];
    // At a depth of 32 the pad is round(2.56) = 3 on each side and the height min(30, 22) + 2 =
    // 24.
    const auto pad = juce::roundToInt (depth * 0.08);
    const auto height = std::min (depth - 2, 22) + 2;

    // With a pad of 3, a text 320 wide asks for 326 and is cut to 300. A shortest form 60 wide
    // gives a minimum of 6 + 60 + 2 = 68. The minimum is held to the preferred width, and neither
    // goes below 1 before the final fitting.
    preferred = std::min (presetWidest, 2 * pad + selkor::LookAndFeel_V4::buttonWidthForText (button, text, height));
    preferred = preferred > 0 ? preferred : 1;
    minimum = std::min (preferred, 2 * pad + selkor::LookAndFeel_V4::buttonWidthForText (button, shortest, height) + 2);
    minimum = minimum > 0 ? minimum : 1;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void TopToolbarItemFactory::PresetListToolbarComboBox::contentAreaChanged (const juce::Rectangle<int>& area)
{
    // Without this, fittedWidth would stay at -1 and refit would have the toolbar laid out at each
    // new text.
    fittedWidth = askedWidth;
    placeItemButton (button, area);
}

//==============================================================================
void TopToolbarItemFactory::refreshPresetList()
{
    if (auto* list = itemAs<PresetListToolbarComboBox> (presetListId))
        list->refresh();
}

// Which preset comes next is the manager's decision; the chooser's cached names play no part. The
// button is brought up to date before the phrase list and the generator follow.
void TopToolbarItemFactory::stepPreset (bool forward)
{
    if (engine.presetManager == nullptr)
        return;

    if (forward)
        engine.presetManager->loadNextPreset();
    else
        engine.presetManager->loadPreviousPreset();

    refreshPresetList();
    presetLoadedFollowUps (engine, getEditor());
}

void TopToolbarItemFactory::savePreset()
{
    if (selkor::isModalDialogOpen() || engine.presetManager == nullptr)
        return;

    // The key is read when the action runs, so Shift must still be held at that moment.
    if (! juce::ModifierKeys::getCurrentModifiers().isShiftDown())
    {
        showPresetSaveDialog();
        return;
    }

    // Shift saves the current preset again under its own name.
    if (! engine.presetManager->hasCurrentPreset())
        return;

    // This writes without asking, unlike the save dialog, which confirms before replacing an
    // existing file.
    engine.presetManager->savePreset (engine.presetManager->currentPresetName());
    refreshPresetList();
}

void TopToolbarItemFactory::deletePreset()
{
    if (selkor::isModalDialogOpen() || engine.presetManager == nullptr)
        return;

    // With Shift the current preset is deleted at once, without the prompt that a plain click
    // brings.
    if (juce::ModifierKeys::getCurrentModifiers().isShiftDown())
    {
        engine.presetManager->deletePreset (engine.presetManager->currentPresetName());
        refreshPresetList();
        return;
    }

    // The button asks even with no preset current, unlike the Delete Preset command.
    if (auto* owner = getEditor())
        owner->promptDeletePreset (true);
}
}
