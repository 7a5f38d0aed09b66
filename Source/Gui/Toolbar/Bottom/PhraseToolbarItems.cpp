/*
 * Provides the phrase controls of the bottom toolbar: a button that picks the phrase target, a
 * button that lists saved phrases in a popup menu, and helpers that shorten phrase names. Neither
 * button stores the target or the current phrase; both read them from the engine and its pattern
 * manager, so their text must be refreshed after a change. A new target goes to the engine first,
 * then to the settings and the manager, and the list button is re-read last. Menu callbacks hold
 * weak references, because an item can be deleted while its menu is open.
 */
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FolderLauncher.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"

#include <cstring>

namespace Gui
{
namespace
{
    /** Whether text starts with the shape, where "d" stands for any digit, "?" for any character
        and every other character for itself. */
    bool phraseNameStartsWithShape (const juce::String& text, const char* shape)
    {
        auto position = text.getCharPointer();

        for (auto* c = shape; *c != 0; ++c, ++position)
        {
            const auto character = *position;

            // Text shorter than the shape ends here, which also keeps position from moving past
            // the terminating zero. Text longer than the shape still matches, as only the start is
            // compared.
            if (character == 0)
                return false;

            if (*c == 'd' ? ! juce::CharacterFunctions::isDigit (character)
                          : (*c != '?' && character != (juce::juce_wchar) (unsigned char) *c))
                return false;
        }

        return true;
    }

    const char* const phraseDateTimeShape = "Selkor - dddd-dd-dd dd.dd";

    /** The automatic name in full: date, time, " #" and a running number to the end. */
    bool isNumberedPhraseName (const juce::String& name)
    {
        // The shape has 25 characters and each stands for one character of the name, so its length
        // is also the index where " #" must begin.
        const auto prefixLength = (int) std::strlen (phraseDateTimeShape);

        if (! phraseNameStartsWithShape (name, phraseDateTimeShape)
            || name.substring (prefixLength, prefixLength + 2) != " #")
            return false;

        const auto number = name.substring (prefixLength + 2);
        // containsOnly is true for an empty string, so a name that stops right after " #" needs
        // the separate emptiness test.
        return number.isNotEmpty() && number.containsOnly ("0123456789");
    }

    // White with alpha 0x66, which is 102 of 255 or 40 percent.
    const juce::Colour multiplePhrasesColour { 0x66ffffff };

    // These three arrays are indexed by the target (0 is A, 1 is B, 2 is both), so their order
    // must stay the same.
    const juce::StringArray phraseTargetTexts { "A", "B", "A+B" };
    const juce::StringArray phraseTargetHolds { "phrase A", "phrase B", "phrases A and B" };
    const juce::StringArray phraseTargetRows { "Phrase A", "Phrase B", "Phrases A and B" };

    // Maps whatever the engine reports to 0, 1 or 2, with 0 for unexpected values, so the result
    // can index the text arrays without a range check.
    int shownPatternTarget (const SelkorEngine& engine)
    {
        const auto target = engine.patternTarget();
        return target == 2 ? 2 : target == 1 ? 1 : 0;
    }

    constexpr int phraseMenuIcon = 67;
    constexpr int phraseFavouriteMenuIcon = 65;
    constexpr int phraseOpenMenuIcon = 15;
}

juce::String phraseDisplayName (const juce::String& name)
{
    // The numbered form is tested first because the tests below would lose part of it or leave the
    // year in. Index 14 skips "Selkor - " (9 characters) and "2024-" (5), so "Selkor - 2024-05-01
    // 13.45 #7" gives "05-01 13:45 #7".
    if (isNumberedPhraseName (name))
        return name.substring (14).replaceCharacter ('.', ':');

    // Characters 14 to 24 are month, day, hour and minute, so "Selkor - 2024-05-01 13.45.30"
    // becomes "05-01 13:45". The seconds and whatever follows them are dropped.
    if (phraseNameStartsWithShape (name, "Selkor - dddd-dd-dd dd.dd?dd"))
        return name.substring (14, 25).replaceCharacter ('.', ':');

    // A name that consists of the prefix alone comes back empty, which is why showMenu falls back
    // to the full name.
    if (name.startsWith ("Selkor - "))
        return name.substring (9);

    return name;
}

//==============================================================================
BottomToolbarItemFactory::PatternTargetToolbarToggle::PatternTargetToolbarToggle (int itemId, SelkorEngine& owner,
                                                                                  BottomToolbarItemFactory& itemFactory)
    : juce::ToolbarItemComponent (itemId, "target", false), engine (owner), factory (itemFactory)
{
    button.setClickingTogglesState (false);
    button.getProperties().set (selkor::componentProperties::wholeValue, true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTitle ("Phrase target");
    button.setTooltip ("Phrase target\nCycle between A, B and A+B.");
    refresh();

    // Steps through 0, 1, 2 and back to 0, since (2 + 1) % 3 is 0. The engine is read at the time
    // of the click, so a target set elsewhere is the starting point.
    button.onClick = [this] { setTarget ((shownPatternTarget (engine) + 1) % 3); };

    selkor::setContextItems (button, [toggle = juce::WeakReference<PatternTargetToolbarToggle> (this)] (juce::PopupMenu& menu)
    {
        if (auto* live = toggle.get())
            live->addTargetRadio (menu);
    });

    addAndMakeVisible (button);
}

void BottomToolbarItemFactory::PatternTargetToolbarToggle::refresh()
{
    const auto target = shownPatternTarget (engine);
    button.setButtonText (phraseTargetTexts[target]);
    selkor::setHolds (button, { phraseTargetHolds[target] }, {});
}

void BottomToolbarItemFactory::PatternTargetToolbarToggle::setTarget (int target)
{
    engine.setPatternTarget (target);

    // The value is read back from the engine, so the settings keep what the engine accepted and
    // not the raw argument.
    if (auto* file = engine.settings.getUserSettings())
        file->setValue ("pattern/target", engine.patternTarget());

    // This must follow setPatternTarget, so that the name is asked for under the new target, and
    // precede the list refresh, because updateText shows the manager's current name.
    if (engine.patternManager != nullptr)
        engine.patternManager->setCurrentPresetName (engine.getPatternName(), nullptr);

    // The list item is looked up on each call and may be absent from the toolbar.
    if (auto* list = factory.itemAs<PatternListToolbarComboBox> (phraseListId))
        list->refresh();

    engine.syncGeneratorSettingsAsync();
    refresh();
}

void BottomToolbarItemFactory::PatternTargetToolbarToggle::addTargetRadio (juce::PopupMenu& menu)
{
    const auto current = shownPatternTarget (engine);

    // Ids start at 1 because a JUCE popup menu reserves 0 for being dismissed without a choice.
    for (int target = 0; target < 3; ++target)
        selkor::menu::addRadioItem (menu, target + 1, phraseTargetRows[target], true, target == current,
                                    juce::Colours::transparentBlack, 0, 0);

    // The rows get their actions in a second pass over the finished menu. The menu may already
    // hold other rows, and they must not use ids 1 to 3, or their actions would be replaced here.
    for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
    {
        auto& row = rows.getItem();

        if (row.itemID >= 1 && row.itemID <= 3)
            row.action = [toggle = juce::WeakReference<PatternTargetToolbarToggle> (this), target = row.itemID - 1]
            {
                if (auto* live = toggle.get())
                    live->setTarget (target);
            };
    }
}

bool BottomToolbarItemFactory::PatternTargetToolbarToggle::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                                int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // At a depth of 40 the edge is 3, the inset 36, the button depth 20, the font height 12 and
    // both gaps 7. The minimum is then 8 + 14 + the widest text, and the preferred width is at
    // least 44.
    const auto edge = juce::jmin (4, juce::roundToInt (0.08 * depth));
    const auto inset = juce::jmax (42 - 2 * edge, 0);
    const auto buttonDepth = juce::jlimit (0, 22, juce::roundToInt (0.55 * depth) - 2);
    const auto fontHeight = juce::jmin (0.6f * (float) buttonDepth, 15.0f);
    const auto fontGap = juce::roundToInt (0.6f * fontHeight);
    const auto gap = juce::jmin (inset, buttonDepth) / 4 + 2;

    const juce::Font font (fontHeight);
    int widest = 0;

    // Measuring all three texts, not just the current one, keeps the width the same while the
    // target cycles. Rounding up avoids cutting off a fraction of a pixel.
    for (auto& text : phraseTargetTexts)
        widest = juce::jmax (widest, juce::roundToInt (std::ceil (font.getStringWidthFloat (text))));

    minimum = (44 - inset) + 2 * juce::jmin (gap, fontGap) + widest;
    preferred = juce::jmax (44, minimum);
    maximum = juce::jmax (preferred + 8, 52);
    // The maximum is passed before the minimum here, the reverse of this method's own parameters.
    // All three are ints, so the compiler would not notice a swap.
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void BottomToolbarItemFactory::PatternTargetToolbarToggle::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    placeItemButton (button, newArea);
}

//==============================================================================
BottomToolbarItemFactory::PatternListToolbarComboBox::PatternListToolbarComboBox (int itemId, SelkorEngine& owner,
                                                                                  BottomToolbarItemFactory& itemFactory)
    : juce::ToolbarItemComponent (itemId, "phrase", false), engine (owner), factory (itemFactory)
{
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTitle ("Phrases");
    button.setTooltip ("Phrases\nSelect a saved phrase.");
    button.setButtonText ("Phrases");
    button.onClick = [this] { showMenu (selkor::menu::Trigger::anchored); };
    selkor::setContextOpener (button, [list = juce::WeakReference<PatternListToolbarComboBox> (this)]
    {
        if (auto* live = list.get())
            live->showMenu (selkor::menu::Trigger::contextClick);
    });

    addAndMakeVisible (button);
    refresh();
}

void BottomToolbarItemFactory::PatternListToolbarComboBox::refresh()
{
    names = engine.patternManager != nullptr ? engine.patternManager->listPresetFiles() : juce::StringArray();
    updateText();
}

void BottomToolbarItemFactory::PatternListToolbarComboBox::updateText()
{
    const auto name = engine.patternManager != nullptr ? engine.patternManager->currentPresetName() : juce::String();
    const auto bothPhrases = engine.patternTarget() == 2;

    // The manager's current name takes precedence: "multiple" appears only when both phrases are
    // addressed and that name is empty. The hold lines then take the names from the two pattern
    // trees and leave out an empty one.
    if (bothPhrases && name.isEmpty())
    {
        const auto phraseA = getMelodicPattern (engine.parameters.state).getProperty (selkor::ids::name).toString();
        const auto phraseB = getMelodicAntiPattern (engine.parameters.state).getProperty (selkor::ids::name).toString();
        juce::StringArray holds;

        if (phraseA.isNotEmpty())
            holds.add ("phrase A: " + phraseA);

        if (phraseB.isNotEmpty())
            holds.add ("phrase B: " + phraseB);

        selkor::setHolds (button, holds, {});
        button.setButtonText ("multiple");
        button.setColour (juce::TextButton::textColourOffId, multiplePhrasesColour);
        button.setColour (juce::TextButton::textColourOnId, multiplePhrasesColour);
        return;
    }

    // The hold line carries the full name, while the button shows the shortened one.
    selkor::setHolds (button, name.isNotEmpty() ? juce::StringArray { name } : juce::StringArray(), {});
    button.setButtonText (name.isNotEmpty() ? phraseDisplayName (name) : juce::String ("Phrases"));
    // Undoes the faded colours of the "multiple" state, which would otherwise stay on the button.
    button.removeColour (juce::TextButton::textColourOffId);
    button.removeColour (juce::TextButton::textColourOnId);
}

void BottomToolbarItemFactory::PatternListToolbarComboBox::showMenu (selkor::menu::Trigger trigger)
{
    if (selkor::isModalDialogOpen() || engine.patternManager == nullptr)
        return;

    auto& manager = *engine.patternManager;
    // Listed again on each opening, so the menu does not depend on when refresh last ran.
    names = manager.listPresetFiles();
    const auto current = manager.currentPresetName();

    juce::PopupMenu menu, favourites;

    for (int i = 0; i < names.size(); ++i)
    {
        if (! manager.isFavourite (names[i]))
            continue;

        const auto shown = phraseDisplayName (names[i]);
        // The id is the position in names plus one, the same as in the full list below, so a
        // favourite loads correctly without the callback knowing which menu it came from.
        selkor::menu::addRadioItem (favourites, i + 1, shown.isNotEmpty() ? shown : names[i], true,
                                    names[i] == current, juce::Colours::transparentBlack, phraseMenuIcon, 1);
    }

    if (favourites.getNumItems() > 0)
    {
        selkor::menu::addSubMenu (menu, "Favourites", favourites, phraseFavouriteMenuIcon, true, false);
        menu.addSeparator();
    }

    for (int i = 0; i < names.size(); ++i)
    {
        const auto shown = phraseDisplayName (names[i]);
        selkor::menu::addRadioItem (menu, i + 1, shown.isNotEmpty() ? shown : names[i], true, names[i] == current,
                                    juce::Colours::transparentBlack, phraseMenuIcon,
                                    manager.isFavourite (names[i]) ? 1 : 0);
    }

    if (manager.hasCurrentPreset())
    {
        menu.addSeparator();
        // The id -1 cannot clash with the phrase rows, which start at 1, or with 0 for a dismissed
        // menu.
        selkor::menu::addItem (menu, -1, "Show Phrase in Explorer", phraseOpenMenuIcon, true);
    }

    // The callback keeps its own copy of the names. A refresh while the menu is open may replace
    // the member, and row 3 must still mean the third name that was shown.
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (this), trigger,
                        [list = juce::WeakReference<PatternListToolbarComboBox> (this), shownNames = names] (int chosen)
    {
        if (auto* live = list.get())
            live->performMenuChoice (chosen, shownNames);
    });
}

void BottomToolbarItemFactory::PatternListToolbarComboBox::performMenuChoice (int itemId, const juce::StringArray& shownNames)
{
    // Checked again because the choice arrives later than the check in showMenu.
    if (engine.patternManager == nullptr)
        return;

    if (itemId == -1)
    {
        const auto file = engine.patternManager->currentPresetFile();

        if (file != juce::File())
            Gui::openFolderInFileBrowser (file.getParentDirectory());

        return;
    }

    // Covers a dismissed menu, which reports 0, and guards the index below: id 1 loads
    // shownNames[0].
    if (itemId < 1 || itemId > shownNames.size())
        return;

    engine.patternManager->loadPresetFile (shownNames[itemId - 1]);

    if (auto* editor = factory.getEditor())
        editor->markPresetModified ("pattern");

    updateText();
}

bool BottomToolbarItemFactory::PatternListToolbarComboBox::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                                int& minimum, int& maximum)
{
    // The item is passed twice, once as the toolbar component and once as the Sheddable whose own
    // widths come from getSheddableSizes.
    return selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool BottomToolbarItemFactory::PatternListToolbarComboBox::getSheddableSizes (int depth, bool vertical, int& preferred,
                                                                              int& minimum, int& maximum)
{
    if (vertical)
        return false;

    // Starting widths only; the fitting call below receives them by name and may adjust them.
    preferred = 120;
    minimum = 100;
    maximum = 140;
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}

void BottomToolbarItemFactory::PatternListToolbarComboBox::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    placeItemButton (button, newArea);
}
}
