/*
 * Builds the paste menus from the preset on the clipboard, offering just the parts that have
 * content there. A menu function fetches the clipboard tree and runs an item builder for each
 * pattern slot in it; the current slot's items go directly into the menu and the others into
 * sub-menus. No item keeps the tree it was built from: its action finds the manager again, reads
 * the clipboard again and resolves its slot label again before it calls a CopyPasteManager paste.
 * The same builders and content tests serve the single-target menus and the larger Edit menu,
 * where a target is chosen as well.
 */
#include "Gui/Clipboard/PasteMenus.h"

#include "Gui/Clipboard/CopyPasteManager.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmVoice.h"

#include <functional>

namespace
{
    namespace ids = selkor::ids;

    // Voices and fixed lanes are looped from 0, while macros and automation lanes are numbered
    // from 1. The loops below follow that difference, and so do the conversions from a menu
    // position to a target.
    constexpr int pasteMenuVoices = 21;
    constexpr int pasteMenuMacros = 16;
    constexpr int pasteMenuAutomationLanes = 32;
    constexpr int pasteMenuFixedLanes = 11;
    // Eight banks of sixteen slots give the slot indices 0..127.
    constexpr int pasteMenuBanks = 8;
    constexpr int pasteMenuSlotsPerBank = 16;

    using PasteFunction = std::function<void (CopyPasteManager&, const juce::ValueTree&)>;

    /** Adds items for one source (the preset itself or one of its slots) to a menu. */
    using ItemBuilder = std::function<void (juce::PopupMenu&, const juce::ValueTree& source, const juce::String& label)>;

    juce::ValueTree clipboardTreeFor (juce::Component& component)
    {
        // Without an editor above the component, or without a preset on the clipboard, the result
        // is an invalid tree, which the callers turn into an empty menu.
        if (auto* manager = Gui::PasteMenus::findCopyPasteManager (component))
            if (manager->clipboardHoldsPreset())
                return manager->getClipboardTree();

        return {};
    }

    /** The menu action: the clipboard is read again when chosen, since it may have changed. */
    std::function<void()> pasteAction (juce::Component& component, PasteFunction paste)
    {
        // The action can run after the component has been deleted, for example when the editor
        // closes while the menu is open. The SafePointer then turns null, and the action does
        // nothing.
        return [weak = juce::Component::SafePointer<juce::Component> (&component), paste = std::move (paste)]
        {
            if (weak == nullptr)
                return;

            // The manager is searched again instead of being captured, because the editor that
            // owns it may be gone or the component may have been moved out of it.
            auto* manager = Gui::PasteMenus::findCopyPasteManager (*weak);

            if (manager == nullptr)
                return;

            // If the clipboard no longer gives a valid tree, the choice has no effect.
            if (const auto tree = manager->getClipboardTree(); tree.isValid())
                paste (*manager, tree);
        };
    }

    /** A paste of one item of the slot label: nothing when the clipboard no longer holds it. */
    template <typename Paste>
    PasteFunction pasteFromSlot (const juce::String& label, Paste paste)
    {
        // The label is captured and not the slot's tree, so the item refers to the slot by name.
        // If another preset has been copied in the meantime, its slot with that label is used.
        return [label, paste] (CopyPasteManager& manager, const juce::ValueTree& tree)
        {
            if (const auto source = CopyPasteManager::variantSource (tree, label); source.isValid())
                paste (manager, source);
        };
    }

    void addPasteItem (juce::PopupMenu& menu, juce::Component& component, const juce::String& text, PasteFunction paste)
    {
        selkor::menu::addActionItem (menu, text, 0, pasteAction (component, std::move (paste)), true);
    }

    /** The clipboard's current slot's items directly, each other slot's under "Pattern " + label. */
    juce::PopupMenu buildPerVariantMenu (const juce::ValueTree& tree, const ItemBuilder& builder)
    {
        // Stays empty for an invalid tree, so callers can test the number of items instead of the
        // clipboard.
        juce::PopupMenu menu;

        if (! tree.isValid())
            return menu;

        // Read once before the loop. The comparison with it decides whether a slot's items are
        // placed flat or in a sub-menu.
        const auto current = CopyPasteManager::currentVariantLabel (tree);
        auto separated = false;

        for (const auto& label : CopyPasteManager::listVariantLabels (tree))
        {
            // A label may be listed without giving a usable tree; such a slot is passed over.
            const auto source = CopyPasteManager::variantSource (tree, label);

            if (! source.isValid())
                continue;

            // The builder writes straight into the outer menu here, so the most likely source
            // needs no extra level.
            if (label == current)
            {
                builder (menu, source, label);
                continue;
            }

            juce::PopupMenu slotMenu;
            builder (slotMenu, source, label);

            // A slot without matching content gets no entry, which avoids sub-menus that open onto
            // nothing.
            if (slotMenu.getNumItems() == 0)
                continue;

            // The flag allows one separator at most, before the first sub-menu, and only if items
            // already stand above it.
            if (! separated && menu.getNumItems() > 0)
                menu.addSeparator();

            separated = true;
            selkor::menu::addSubMenu (menu, "Pattern " + label, std::move (slotMenu), 0, true, false);
        }

        return menu;
    }

    // The index is used unchecked, so callers stay within the table. The loops here go from 0 to
    // 10.
    const char* pasteMenuLaneId (int index) { return LaneDefinitions::names()[(size_t) index]; }
    // The number counts from 1 to 32, so 1 gives "automat1".
    juce::String pasteMenuAutomationLaneId (int number) { return "automat" + juce::String (number); }

    //==============================================================================
    // The item builders of the menus and of the Edit menu's sections.

    ItemBuilder voiceItems (juce::Component& component, int targetVoice)
    {
        // The component is captured by reference because the builder runs while the menu is being
        // put together. What outlives that is the action, which holds its own SafePointer.
        return [&component, targetVoice] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
        {
            // Voices without an active step are left out. The texts show the source's voices,
            // while the target voice is fixed by where the menu was opened.
            for (int voice = 0; voice < pasteMenuVoices; ++voice)
                if (Gui::PasteMenus::voiceHasTrigs (source, voice))
                    addPasteItem (menu, component, Gui::PasteMenus::voiceDisplayName (source, voice),
                                  pasteFromSlot (label, [voice, targetVoice] (CopyPasteManager& m, const juce::ValueTree& s)
                                                 { m.pasteVoice (s, voice, targetVoice); }));
        };
    }

    ItemBuilder phraseItems (juce::Component& component)
    {
        return [&component] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
        {
            // False stands for phrase A and true for phrase B, on the source side as well as on
            // the target side.
            for (const auto sourceSide : { false, true })
            {
                if (! Gui::PasteMenus::phraseHasSteps (source, sourceSide))
                    continue;

                juce::PopupMenu onto;

                // Both targets are offered for each source, so phrase A can be pasted onto B and
                // the other way round.
                for (const auto targetSide : { false, true })
                    addPasteItem (onto, component, juce::String ("Onto Phrase ") + (targetSide ? "B" : "A"),
                                  pasteFromSlot (label, [sourceSide, targetSide] (CopyPasteManager& m, const juce::ValueTree& s)
                                                 { m.pasteMelodicPhrase (s, sourceSide, targetSide); }));

                selkor::menu::addSubMenu (menu, juce::String ("Phrase ") + (sourceSide ? "B" : "A"), std::move (onto), 0, true, false);
            }
        };
    }

    ItemBuilder chordItems (juce::Component& component)
    {
        return [&component] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
        {
            // The target is the instance's one chord part, so a single item is enough and no
            // target is captured.
            if (Gui::PasteMenus::chordHasSteps (source))
                addPasteItem (menu, component, "Chord Pattern",
                              pasteFromSlot (label, [] (CopyPasteManager& m, const juce::ValueTree& s) { m.pasteChord (s); }));
        };
    }
}

//==============================================================================
namespace Gui::PasteMenus
{
bool voiceHasTrigs (const juce::ValueTree& tree, int voice)
{
    // Having steps is not enough: a pattern of 16 steps whose trig values are all 0 counts as
    // empty. A step without the property counts as 0, and the first active one ends the search.
    for (const auto& step : getVoicePattern (getVoice (tree.getChildWithName (ids::rhythm), voice)))
        if ((int) step.getProperty (ids::trig, 0) != 0)
            return true;

    return false;
}

bool voiceDeviationLaneHasContent (const juce::ValueTree& tree, int voice, const juce::String& lane)
{
    // For deviation lanes the presence of any child is what counts, with no look at the values.
    // The lane pastes use the same test, so an item listed here is not refused for an empty
    // source.
    return getVoiceDeviationLane (tree.getChildWithName (ids::rhythm), voice, lane).getNumChildren() > 0;
}

bool phraseHasSteps (const juce::ValueTree& tree, bool sideB)
{
    // The same condition as in pasteMelodicPhrase, so a listed phrase is one that the paste
    // accepts.
    return getMelodicPatternSide (tree, sideB).getNumChildren() > 0;
}

bool melodicDeviationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane)
{
    return getMelodicDeviationLane (tree, lane).getNumChildren() > 0;
}

bool chordHasSteps (const juce::ValueTree& tree)
{
    // Tests the chord pattern's steps, as pasteChord does, so a chord node that has only settings
    // is not offered.
    return getChordPattern (tree).getNumChildren() > 0;
}

bool chordDeviationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane)
{
    return getChordDeviationLane (tree, lane).getNumChildren() > 0;
}

bool automationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane)
{
    const auto node = getAutomationLane (tree, lane);
    // An automation lane counts as used when its sequencer value differs from 127 or when it has a
    // name. A missing value reads as 127, so an unnamed lane without the property is left out,
    // while a name alone is enough to list it.
    return node.isValid() && ((int) node.getProperty (ids::sequencer, 127) != 127 || node[ids::name].toString().isNotEmpty());
}

bool hasMacro (const juce::ValueTree& tree, int macro)
{
    // Presence of the entry is enough; neither its value nor its assignment is looked at.
    return tree.getChildWithProperty (ids::id, "MACRO:" + juce::String (macro)).isValid();
}

juce::String voiceDisplayName (const juce::ValueTree& tree, int voice)
{
    const auto rhythm = tree.getChildWithName (ids::rhythm);

    if (rhythm.isValid())
    {
        // The label wins over the instrument, and the number is the last resort. Voice 4 with
        // neither is shown as "L5", because the display counts from 1.
        if (const auto label = getVoiceLabel (rhythm, voice); label.isNotEmpty())
            return label;

        if (const auto instrument = getVoiceInstrument (rhythm, voice); instrument.isNotEmpty())
            return instrument;
    }

    return "L" + juce::String (voice + 1);
}

juce::String automationLaneName (const juce::ValueTree& tree, const juce::String& lane)
{
    // A missing lane needs no check: reading a property of an invalid tree gives an empty value,
    // and so an empty string.
    return getAutomationLane (tree, lane)[ids::name].toString();
}

juce::String macroLabel (const juce::ValueTree& tree, int macro)
{
    // Empty when the macro is missing or has no label. macroTitle then shows the number alone.
    return tree.getChildWithProperty (ids::id, "MACRO:" + juce::String (macro))[ids::label].toString();
}

juce::String capitaliseFirst (const juce::String& text)
{
    return selkor::formatLaneLabel (text);
}

juce::String automationLaneTitle (const juce::ValueTree& tree, const juce::String& lane)
{
    const auto name = automationLaneName (tree, lane);
    // Cutting the first seven characters leaves the number, so the lane must be an "automat" name.
    // "automat12" with the name "Filter" gives "Lane 12: Filter", and without a name "Lane 12".
    return "Lane " + lane.substring (7) + (name.isNotEmpty() ? ": " + name : juce::String());
}

juce::String macroTitle (const juce::ValueTree& tree, int macro)
{
    const auto label = macroLabel (tree, macro);
    // Macro 3 labelled "Drive" gives "Macro 3: Drive".
    return "Macro " + juce::String (macro) + (label.isNotEmpty() ? ": " + label : juce::String());
}

//==============================================================================
CopyPasteManager* findCopyPasteManager (juce::Component& component)
{
    // The search starts at the parent, so the component has to sit somewhere inside an editor. One
    // that is not yet attached, or sits in a window of its own, gives null.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* editor = dynamic_cast<SelkorEditor*> (parent))
            return &editor->copyPasteManager();

    return nullptr;
}

void addSubMenuIfNotEmpty (juce::PopupMenu& menu, const juce::String& text, juce::PopupMenu subMenu, int iconId)
{
    // Lets callers add sections without testing them first; a menu without content leaves no
    // trace.
    if (subMenu.getNumItems() > 0)
        selkor::menu::addSubMenu (menu, text, std::move (subMenu), iconId, true, false);
}

juce::PopupMenu voiceMenu (SelkorEngine&, juce::Component& component, int targetVoice)
{
    // The current slot's voices are at the top level and the other slots' voices under their
    // pattern names.
    return buildPerVariantMenu (clipboardTreeFor (component), voiceItems (component, targetVoice));
}

juce::PopupMenu rhythmLaneMenu (SelkorEngine&, juce::Component& component, int targetVoice, const juce::String& lane)
{
    // The lane is the same on both sides and only the source voice varies. An accent lane's menu
    // therefore lists the voices that have accent content.
    return buildPerVariantMenu (clipboardTreeFor (component),
                                [&component, targetVoice, lane] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
    {
        // Runs once for each slot, so the display names come from the slot that is listed and not
        // from the live state.
        for (int voice = 0; voice < pasteMenuVoices; ++voice)
            if (voiceDeviationLaneHasContent (source, voice, lane))
                addPasteItem (menu, component, voiceDisplayName (source, voice),
                              pasteFromSlot (label, [voice, targetVoice, lane] (CopyPasteManager& m, const juce::ValueTree& s)
                                             { m.pasteRhythmDeviationLane (s, voice, lane, targetVoice, lane); }));
    });
}

juce::PopupMenu melodicPatternMenu (SelkorEngine&, juce::Component& component)
{
    return buildPerVariantMenu (clipboardTreeFor (component), phraseItems (component));
}

juce::PopupMenu melodicLaneMenu (SelkorEngine&, juce::Component& component, const juce::String& targetLane)
{
    return buildPerVariantMenu (clipboardTreeFor (component),
                                [&component, targetLane] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
    {
        // All eleven fixed lanes are tried as sources for the one target lane, so content can move
        // between different lanes.
        for (int index = 0; index < pasteMenuFixedLanes; ++index)
        {
            const juce::String lane (pasteMenuLaneId (index));

            if (melodicDeviationLaneHasContent (source, lane))
                addPasteItem (menu, component, capitaliseFirst (lane),
                              pasteFromSlot (label, [lane, targetLane] (CopyPasteManager& m, const juce::ValueTree& s)
                                             { m.pasteMelodicDeviationLane (s, lane, targetLane); }));
        }
    });
}

juce::PopupMenu chordMenu (SelkorEngine&, juce::Component& component)
{
    return buildPerVariantMenu (clipboardTreeFor (component), chordItems (component));
}

juce::PopupMenu chordLaneMenu (SelkorEngine&, juce::Component& component, const juce::String& targetLane)
{
    return buildPerVariantMenu (clipboardTreeFor (component),
                                [&component, targetLane] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
    {
        // Here too the source lane may differ from the target. The names come from the shared
        // table, which is also what pasteChordDeviationLane checks its target against.
        for (const auto* name : selkor::chordDeviationLaneNames)
        {
            const juce::String lane (name);

            if (chordDeviationLaneHasContent (source, lane))
                addPasteItem (menu, component, capitaliseFirst (lane),
                              pasteFromSlot (label, [lane, targetLane] (CopyPasteManager& m, const juce::ValueTree& s)
                                             { m.pasteChordDeviationLane (s, lane, targetLane); }));
        }
    });
}

juce::PopupMenu automationLaneMenu (SelkorEngine&, juce::Component& component, const juce::String& targetLane)
{
    return buildPerVariantMenu (clipboardTreeFor (component),
                                [&component, targetLane] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
    {
        // Numbered from 1 because the lane ids are. The list shows the source's lane titles, which
        // include the names given in the copied preset.
        for (int number = 1; number <= pasteMenuAutomationLanes; ++number)
        {
            const auto lane = pasteMenuAutomationLaneId (number);

            if (automationLaneHasContent (source, lane))
                addPasteItem (menu, component, automationLaneTitle (source, lane),
                              pasteFromSlot (label, [lane, targetLane] (CopyPasteManager& m, const juce::ValueTree& s)
                                             { m.pasteAutomationLane (s, lane, targetLane); }));
        }
    });
}

juce::PopupMenu laneMenuForParameter (SelkorEngine& engine, juce::Component& component, int laneIndex)
{
    // The table lookup below is unchecked, so an index outside it returns an empty menu here.
    if (laneIndex < 0 || laneIndex >= LaneDefinitions::numLanes)
        return {};

    // The name decides which kind of menu is built: "automat32" at index 42 leads to the
    // automation menu, "mute" at index 0 to the melodic one. The resolved name is passed on as the
    // paste target.
    const juce::String lane (LaneDefinitions::names()[(size_t) laneIndex]);
    return lane.startsWithIgnoreCase ("automat") ? automationLaneMenu (engine, component, lane)
                                                 : melodicLaneMenu (engine, component, lane);
}

juce::PopupMenu macroMenu (SelkorEngine&, juce::Component& component, int targetMacro)
{
    return buildPerVariantMenu (clipboardTreeFor (component),
                                [&component, targetMacro] (juce::PopupMenu& menu, const juce::ValueTree& source, const juce::String& label)
    {
        // The ids run from 1 to 16. A title such as "Macro 3" refers to the source's macro;
        // targetMacro is the one that will be overwritten.
        for (int macro = 1; macro <= pasteMenuMacros; ++macro)
            if (hasMacro (source, macro))
                addPasteItem (menu, component, macroTitle (source, macro),
                              pasteFromSlot (label, [macro, targetMacro] (CopyPasteManager& m, const juce::ValueTree& s)
                                             { m.pasteMacro (s, macro, targetMacro); }));
    });
}

juce::PopupMenu variantMenu (SelkorEngine&, juce::Component& component, const juce::String& targetLabel)
{
    juce::PopupMenu menu;
    const auto tree = clipboardTreeFor (component);

    // The slots themselves are the items here, so no builder is needed. pasteVariant looks the
    // slot up by its label, which is why the action passes on the whole tree and does not go
    // through pasteFromSlot.
    for (const auto& label : CopyPasteManager::listVariantLabels (tree))
    {
        addPasteItem (menu, component, "Pattern " + label, [label, targetLabel] (CopyPasteManager& m, const juce::ValueTree& t)
                      { m.pasteVariant (t, label, targetLabel); });

        // The count is 1 only right after the first entry, so this sets the first slot apart from
        // the rest.
        if (menu.getNumItems() == 1)
            menu.addSeparator();
    }

    return menu;
}

void appendToPasteMenu (juce::PopupMenu& menu, SelkorEngine& engine, juce::Component& component)
{
    // Read once and shared by all the sections below, so they describe the same clipboard content.
    // The actions still read it again when they are chosen.
    const auto tree = clipboardTreeFor (component);

    if (! tree.isValid())
        return;

    const auto live = engine.parameters.state;
    auto first = true;

    // Captures the flag by reference, since one section's result decides what the next one does.
    const auto addSection = [&menu, &first] (const juce::String& title, juce::PopupMenu section)
    {
        if (section.getNumItems() == 0)
            return;

        // The separator waits for the first section that has content, so a menu to which nothing
        // is added does not end in a line.
        if (first)
            menu.addSeparator();

        first = false;
        selkor::menu::addSubMenu (menu, title, std::move (section), 0, true, false);
    };

    // The targets' names in the live state, read once: every source offers all of them.
    juce::StringArray liveVoices, liveLanes, fixedLanes, chordLanes, liveMacros;

    // The position in each list is the only link back to the target. Here position and voice
    // number are equal, since both count from 0.
    for (int voice = 0; voice < pasteMenuVoices; ++voice)
        liveVoices.add (voiceDisplayName (live, voice));

    // These titles start at lane 1, so position 0 stands for "automat1" and the paste has to add
    // 1.
    for (int number = 1; number <= pasteMenuAutomationLanes; ++number)
        liveLanes.add (automationLaneTitle (live, pasteMenuAutomationLaneId (number)));

    // Filled in table order, so a position can be turned back into a lane id by pasteMenuLaneId.
    for (int index = 0; index < pasteMenuFixedLanes; ++index)
        fixedLanes.add (capitaliseFirst (pasteMenuLaneId (index)));

    for (const auto* name : selkor::chordDeviationLaneNames)
        chordLanes.add (capitaliseFirst (name));

    // As with the automation lanes, position 0 is macro 1.
    for (int macro = 1; macro <= pasteMenuMacros; ++macro)
        liveMacros.add (macroTitle (live, macro));

    // A sub-menu of targets per source: "Onto " + each target's name.
    const auto perSource = [&component] (const juce::String& sourceTitle, const juce::StringArray& targetTitles,
                                         const std::function<PasteFunction (int)>& pasteOnto)
    {
        // pasteOnto is called at once for each target position and returns the function that the
        // item will run later. The title is handed back with the menu so that the caller can add
        // both in one go.
        juce::PopupMenu onto;

        for (int target = 0; target < targetTitles.size(); ++target)
            addPasteItem (onto, component, "Onto " + targetTitles[target], pasteOnto (target));

        return std::make_pair (sourceTitle, std::move (onto));
    };

    juce::PopupMenu patterns;

    // Each copied slot can go onto any of the 128 slots, so the targets are split into banks to
    // keep the menus short.
    for (const auto& label : CopyPasteManager::listVariantLabels (tree))
    {
        juce::PopupMenu banks;

        for (int bank = 0; bank < pasteMenuBanks; ++bank)
        {
            juce::PopupMenu slots;

            for (int number = 0; number < pasteMenuSlotsPerBank; ++number)
            {
                // Bank 2 with number 5 gives slot index 2 * 16 + 5 = 37. The name is worked out
                // now and captured as text, because pasteVariant expects a label.
                const auto slot = selkor::patternSlotName (bank * pasteMenuSlotsPerBank + number);
                addPasteItem (slots, component, "Onto " + slot, [label, slot] (CopyPasteManager& m, const juce::ValueTree& t)
                              { m.pasteVariant (t, label, slot); });
            }

            // The letter follows the bank number, so bank 2 is shown as "Bank C".
            selkor::menu::addSubMenu (banks, "Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + bank)), std::move (slots), 0, true, false);
        }

        selkor::menu::addSubMenu (patterns, "Pattern " + label, std::move (banks), 0, true, false);

        // Sets the first source apart, as in variantMenu.
        if (patterns.getNumItems() == 1)
            patterns.addSeparator();
    }

    addSection ("Pattern", std::move (patterns));

    // The outer builder may capture by reference because buildPerVariantMenu runs it before this
    // function returns. The inner functions are kept in the menu items and run after these locals
    // are gone, so they capture by value.
    addSection ("Rhythm Voice", buildPerVariantMenu (tree, [&] (juce::PopupMenu& m, const juce::ValueTree& source, const juce::String& label)
    {
        for (int voice = 0; voice < pasteMenuVoices; ++voice)
        {
            if (! voiceHasTrigs (source, voice))
                continue;

            // The source's name titles the sub-menu, and the live voices' names label the targets
            // in it. The position is passed on unchanged as the target voice.
            auto [title, onto] = perSource (voiceDisplayName (source, voice), liveVoices,
                                            [label, voice] (int target) { return pasteFromSlot (label, [voice, target] (CopyPasteManager& c, const juce::ValueTree& s) { c.pasteVoice (s, voice, target); }); });
            selkor::menu::addSubMenu (m, title, std::move (onto), 0, true, false);
        }
    }));

    // Phrases and the chord use the same builders as their own menus, because those items already
    // name the target or have just one.
    addSection ("Melodic Phrase", buildPerVariantMenu (tree, phraseItems (component)));
    addSection ("Chord", buildPerVariantMenu (tree, chordItems (component)));

    addSection ("Automation Lane", buildPerVariantMenu (tree, [&] (juce::PopupMenu& m, const juce::ValueTree& source, const juce::String& label)
    {
        for (int number = 1; number <= pasteMenuAutomationLanes; ++number)
        {
            const auto lane = pasteMenuAutomationLaneId (number);

            if (! automationLaneHasContent (source, lane))
                continue;

            // The position is turned into a lane id by adding 1: the first target, position 0,
            // pastes onto "automat1".
            auto [title, onto] = perSource (automationLaneTitle (source, lane), liveLanes,
                                            [label, lane] (int target) { return pasteFromSlot (label, [lane, target] (CopyPasteManager& c, const juce::ValueTree& s) { c.pasteAutomationLane (s, lane, pasteMenuAutomationLaneId (target + 1)); }); });
            selkor::menu::addSubMenu (m, title, std::move (onto), 0, true, false);
        }
    }));

    addSection ("Melodic Deviation Lane", buildPerVariantMenu (tree, [&] (juce::PopupMenu& m, const juce::ValueTree& source, const juce::String& label)
    {
        for (int index = 0; index < pasteMenuFixedLanes; ++index)
        {
            const juce::String lane (pasteMenuLaneId (index));

            if (! melodicDeviationLaneHasContent (source, lane))
                continue;

            // Position and table index are the same here, so position 0 is the first fixed lane
            // and nothing is added.
            auto [title, onto] = perSource (capitaliseFirst (lane), fixedLanes,
                                            [label, lane] (int target) { return pasteFromSlot (label, [lane, target] (CopyPasteManager& c, const juce::ValueTree& s) { c.pasteMelodicDeviationLane (s, lane, pasteMenuLaneId (target)); }); });
            selkor::menu::addSubMenu (m, title, std::move (onto), 0, true, false);
        }
    }));

    addSection ("Chord Deviation Lane", buildPerVariantMenu (tree, [&] (juce::PopupMenu& m, const juce::ValueTree& source, const juce::String& label)
    {
        for (const auto* name : selkor::chordDeviationLaneNames)
        {
            const juce::String lane (name);

            if (! chordDeviationLaneHasContent (source, lane))
                continue;

            // The target list was filled from this same table in the same order, so the position
            // can index it directly.
            auto [title, onto] = perSource (capitaliseFirst (lane), chordLanes,
                                            [label, lane] (int target) { return pasteFromSlot (label, [lane, target] (CopyPasteManager& c, const juce::ValueTree& s) { c.pasteChordDeviationLane (s, lane, selkor::chordDeviationLaneNames[(size_t) target]); }); });
            selkor::menu::addSubMenu (m, title, std::move (onto), 0, true, false);
        }
    }));

    addSection ("Macro", buildPerVariantMenu (tree, [&] (juce::PopupMenu& m, const juce::ValueTree& source, const juce::String& label)
    {
        for (int macro = 1; macro <= pasteMenuMacros; ++macro)
        {
            if (! hasMacro (source, macro))
                continue;

            // Position 0 stands for macro 1, hence the added 1. Without it the first item would
            // ask for macro 0, which pasteMacro refuses, and the others would land one macro too
            // low.
            auto [title, onto] = perSource (macroTitle (source, macro), liveMacros,
                                            [label, macro] (int target) { return pasteFromSlot (label, [macro, target] (CopyPasteManager& c, const juce::ValueTree& s) { c.pasteMacro (s, macro, target + 1); }); });
            selkor::menu::addSubMenu (m, title, std::move (onto), 0, true, false);
        }
    }));
}
}
