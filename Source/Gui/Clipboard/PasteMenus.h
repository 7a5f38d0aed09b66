#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;
class CopyPasteManager;

/** The paste sub-menus: for a paste target, what the clipboard's preset holds for it, named as
    the user knows it, with the preset's other stored slots under "Pattern " + label. Menus are
    built each time a context menu opens and hold nothing but their items' actions; an action
    keeps a weak reference to the clicked component, reads the clipboard again when chosen and
    does nothing once the component or its editor is gone. The clipboard service is the one of
    the component's editor. Message thread. */
namespace Gui::PasteMenus
{
    //==============================================================================
    // What a clipboard preset (or one of its slots) holds.

    bool voiceHasTrigs (const juce::ValueTree& tree, int voice);
    bool voiceDeviationLaneHasContent (const juce::ValueTree& tree, int voice, const juce::String& lane);
    bool phraseHasSteps (const juce::ValueTree& tree, bool sideB);
    bool melodicDeviationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane);
    bool chordHasSteps (const juce::ValueTree& tree);
    bool chordDeviationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane);

    /** The lane exists and is assigned ("sequencer" other than 127) or named. */
    bool automationLaneHasContent (const juce::ValueTree& tree, const juce::String& lane);
    bool hasMacro (const juce::ValueTree& tree, int macro);

    /** The voice's "label", else its "instrument", else "L" + (voice + 1). */
    juce::String voiceDisplayName (const juce::ValueTree& tree, int voice);
    juce::String automationLaneName (const juce::ValueTree& tree, const juce::String& lane);
    juce::String macroLabel (const juce::ValueTree& tree, int macro);

    /** The first character in capitals ("velocity" gives "Velocity"). */
    juce::String capitaliseFirst (const juce::String& text);

    /** "Lane " + the lane's number, then ": " + its name when it has one. */
    juce::String automationLaneTitle (const juce::ValueTree& tree, const juce::String& lane);

    /** "Macro " + the number, then ": " + its label when it has one. */
    juce::String macroTitle (const juce::ValueTree& tree, int macro);

    //==============================================================================
    // The builders: each an empty menu when there is no editor above the component or no
    // readable preset on the clipboard.

    juce::PopupMenu voiceMenu (SelkorEngine& engine, juce::Component& component, int targetVoice);
    juce::PopupMenu rhythmLaneMenu (SelkorEngine& engine, juce::Component& component, int targetVoice,
                                    const juce::String& lane);
    juce::PopupMenu melodicPatternMenu (SelkorEngine& engine, juce::Component& component);
    juce::PopupMenu melodicLaneMenu (SelkorEngine& engine, juce::Component& component, const juce::String& targetLane);
    juce::PopupMenu chordMenu (SelkorEngine& engine, juce::Component& component);
    juce::PopupMenu chordLaneMenu (SelkorEngine& engine, juce::Component& component, const juce::String& targetLane);
    juce::PopupMenu automationLaneMenu (SelkorEngine& engine, juce::Component& component, const juce::String& targetLane);

    /** The automation or melodic lane menu of lane 0..42 of the lane-name table; empty outside. */
    juce::PopupMenu laneMenuForParameter (SelkorEngine& engine, juce::Component& component, int laneIndex);

    /** targetMacro 1..16. */
    juce::PopupMenu macroMenu (SelkorEngine& engine, juce::Component& component, int targetMacro);

    /** Every slot the clipboard offers, pasted into the slot targetLabel ("A01" to "H16"); the
        clipboard's current slot first, set apart by a separator. */
    juce::PopupMenu variantMenu (SelkorEngine& engine, juce::Component& component, const juce::String& targetLabel);

    /** The Edit menu's sections, one per kind, each a sub-menu of sources with their targets. */
    void appendToPasteMenu (juce::PopupMenu& menu, SelkorEngine& engine, juce::Component& component);

    /** Adds subMenu under text with the icon, enabled and not ticked, when it has items. */
    void addSubMenuIfNotEmpty (juce::PopupMenu& menu, const juce::String& text, juce::PopupMenu subMenu, int iconId);

    /** The clipboard service of the first editor above the component (from its parent up), or
        null. */
    CopyPasteManager* findCopyPasteManager (juce::Component& component);
}
