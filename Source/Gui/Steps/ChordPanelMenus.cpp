/*
 * Builds the context menus for a chord block and for the whole pattern, and carries out the chosen
 * command. Both menus return a plain item id through a callback that holds the panel only by a
 * SafePointer. Block results go to applyBlockCommand, which checks the block again, edits its step
 * properties and passes ids it does not handle to applyPatternCommand. The pattern menu calls that
 * last method directly. Most choices map to an id base plus an index, so menu building and
 * dispatch must use the same bases and ranges.
 */
#include "Gui/Steps/ChordPanel.h"

#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEngine.h"

#include <algorithm>

namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        // Values from 100 upwards are bases to which a row index is added: key 7 is 107, inversion
        // 2 is 202, coupling 3 is 503. The ranges must not overlap, and 0 stays unused because the
        // menu returns it when dismissed. The chord table has to stay below 200 rows, or shape ids
        // would run into the coupling base.
        enum ChordMenuId
        {
            chordMenuMutate = 1,
            chordMenuClearBlock = 2,
            chordMenuAccent = 3,
            chordMenuSlide = 4,
            chordMenuOctaveUp = 5,
            chordMenuOctaveDown = 6,
            chordMenuLock = 7,
            chordMenuClearAll = 10,
            chordMenuRegenerate = 11,
            chordMenuRegenerateNewSeed = 12,
            chordMenuKey = 100,
            chordMenuInversion = 200,
            chordMenuShape = 300,
            chordMenuCouple = 500
        };

        // Rows of the menu icon table.
        enum ChordMenuIcon
        {
            chordIconPaste = 4,
            chordIconDice = 10,
            chordIconMutate = 11,
            chordIconTranspose = 46,
            chordIconAspect = 48,
            chordIconClear = 72
        };

        /** Sets the flag to 1, or removes it when it is set; returns the label of the new state. */
        juce::String toggleChordFlag (juce::ValueTree& step, const juce::Identifier& id, juce::UndoManager* undoManager)
        {
            if ((int) step.getProperty (id, 0) != 0)
            {
                // Removing the property equals storing 0, because the flag is read with 0 as its
                // default.
                step.removeProperty (id, undoManager);
                return "off";
            }

            step.setProperty (id, 1, undoManager);
            return "on";
        }

        // Gives the state a toggle would lead to, not the current one: a set flag yields "off".
        // The undo action needs this label before toggleChordFlag makes the change.
        juce::String chordFlagLabel (const juce::ValueTree& step, const juce::Identifier& id)
        {
            return (int) step.getProperty (id, 0) != 0 ? "off" : "on";
        }

        // Shared ending of both menus. The paste entry and its separator are left out together
        // when there is nothing to paste, so no stray line remains.
        void addPasteAndExplain (juce::PopupMenu& menu, SelkorEngine& engine, ChordPanel& panel, juce::Point<int> screenPosition)
        {
            const auto paste = PasteMenus::chordMenu (engine, panel);

            if (paste.getNumItems() > 0)
            {
                menu.addSeparator();
                selkor::menu::addSubMenu (menu, "Paste chord", paste, chordIconPaste, true, false);
            }

            addTutorialItem (menu, panel, screenPosition);
        }

        // Both menus use the same ids for these items, which is why applyBlockCommand can forward
        // them unchanged.
        void addPatternItems (juce::PopupMenu& menu)
        {
            selkor::menu::addItem (menu, chordMenuClearAll, "Clear All", chordIconClear, true);
            selkor::menu::addItem (menu, chordMenuRegenerate, "Re-generate", chordIconDice, true);
            selkor::menu::addItem (menu, chordMenuRegenerateNewSeed, "Re-generate, New Seed", chordIconDice, true);
        }
    }

    // The position in this list is the stored coupling value, offered as chordMenuCouple plus the
    // index. Reordering names would change what existing patterns mean, and adding one also
    // requires raising the limit of 6 used when reading and dispatching.
    const juce::StringArray& ChordPanel::couplingNames()
    {
        static const juce::StringArray names { "Follow Scale Source", "Strict (Chord Tones)", "Loose (Chord + Scale)",
                                               "Hold Previous", "Local (Uncoupled)", "Transpose Only (Root)",
                                               "Auto (Progression Scale)" };
        return names;
    }

    // Zero and below read as the root position; 1, 2 and 3 take their own endings and everything
    // above takes "th", as in "4th Inversion".
    juce::String ChordPanel::inversionName (int inversion)
    {
        if (inversion <= 0)
            return "Root Position";

        const auto suffix = inversion == 1 ? "st" : (inversion == 2 ? "nd" : (inversion == 3 ? "rd" : "th"));
        return juce::String (inversion) + suffix + " Inversion";
    }

    void ChordPanel::showBlockMenu (const Block& block, juce::Point<int> screenPosition)
    {
        const auto onsetNode = getChordStep (engine.parameters.state, block.index);

        // A run without an onset has a negative index, and a missing step has no properties to
        // show, so neither opens a menu.
        if (block.index < 0 || ! onsetNode.isValid())
            return;

        const auto onset = readChordStep (onsetNode);
        const auto key = juce::jlimit (0, 11, (int) onsetNode.getProperty (ids::key, 0));
        const auto type = ChordShape::qualityIndex (onset.intervals);
        const auto tones = (int) onset.intervals.count;
        // Limited to the seven known couplings, so a stored value outside them still ticks a row.
        const auto couple = juce::jlimit (0, 6, (int) onsetNode.getProperty (ids::couple, 0));
        const auto lastStep = block.start + block.length - 1;
        // Slide belongs to the end of the block, so its tick is read from the last step while the
        // other ticks come from the onset. For a block at 4 with length 4 that is step 7.
        const auto lastNode = getChordStep (engine.parameters.state, lastStep);
        const auto slide = lastNode.isValid() && (int) lastNode.getProperty (ids::slide, 0) != 0;
        const auto none = juce::Colours::transparentBlack;

        juce::PopupMenu menu, shapes, keys, inversions, couplings;

        for (int t = 0; t < (int) chordQualityTable.size(); ++t)
            selkor::menu::addRadioItem (shapes, chordMenuShape + t, chordQualityTable[(size_t) t].name, true, t == type, none, 0, 0);
        selkor::menu::addSubMenu (menu, "Chord", shapes, 0, true, false);

        for (int k = 0; k < 12; ++k)
            selkor::menu::addRadioItem (keys, chordMenuKey + k, selkor::noteNames[(size_t) k], true, k == key, none, 0, 0);
        selkor::menu::addSubMenu (menu, "Key", keys, chordIconAspect, true, false);

        // The interval count leaves out the root, so the loop includes its upper bound: a chord
        // with intervals 4 and 7 offers the root position and two inversions. With no intervals
        // the submenu is disabled below.
        for (int i = 0; i <= tones; ++i)
            selkor::menu::addRadioItem (inversions, chordMenuInversion + i, inversionName (i), true, i == onset.inversion, none, 0, 0);
        selkor::menu::addSubMenu (menu, "Inversion", inversions, chordIconTranspose, tones > 0, false);

        for (int v = 0; v < couplingNames().size(); ++v)
            selkor::menu::addRadioItem (couplings, chordMenuCouple + v, couplingNames()[v], true, v == couple, none, 0, 0);
        selkor::menu::addSubMenu (menu, "Melody Coupling", couplings, 0, true, false);

        selkor::menu::addItem (menu, chordMenuOctaveUp, "Octave Up", chordIconTranspose, true);
        selkor::menu::addItem (menu, chordMenuOctaveDown, "Octave Down", chordIconTranspose, true);

        menu.addSeparator();
        selkor::menu::addItem (menu, chordMenuMutate, "Mutate", chordIconMutate, true);
        selkor::menu::addTickItem (menu, chordMenuLock, "Lock Chord", true, (int) onsetNode.getProperty (ids::lock, 0) != 0, 0);
        selkor::menu::addTickItem (menu, chordMenuAccent, "Accent", true, onset.accent != 0, 0);
        selkor::menu::addTickItem (menu, chordMenuSlide, "Slide Into Next", true, slide, 0);
        selkor::menu::addItem (menu, chordMenuClearBlock, "Clear Block", chordIconClear, true);

        menu.addSeparator();
        addPatternItems (menu);
        addPasteAndExplain (menu, engine, *this, screenPosition);

        // The callback may run after the panel or the Block reference is gone, so it captures a
        // SafePointer and copies of the numbers instead of either one.
        const SafePointer<ChordPanel> safe (this);
        const auto index = block.index, start = block.start, length = block.length;

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, index, start, length, lastStep] (int result)
                            {
                                applyBlockCommand (safe, index, start, length, lastStep, result);
                            });
    }

    void ChordPanel::showPatternMenu (juce::Point<int> screenPosition)
    {
        juce::PopupMenu menu;
        addPatternItems (menu);
        addPasteAndExplain (menu, engine, *this, screenPosition);

        const SafePointer<ChordPanel> safe (this);
        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, [safe] (int result)
        {
            // Zero means the menu was dismissed without a choice.
            if (safe == nullptr || result == 0)
                return;

            safe->applyPatternCommand (result);
            safe->repaint();
        });
    }

    // Static, so that it can be called when the panel no longer exists; the pointer is tested
    // before anything is reached through it. Each id is matched against the single commands first,
    // then against the ranges.
    void ChordPanel::applyBlockCommand (SafePointer<ChordPanel> safe, int onset, int start, int length, int lastStep, int itemId)
    {
        if (safe == nullptr || itemId == 0)
            return;

        auto& p = *safe;
        auto& engine = p.engine;
        auto* undo = &engine.undoManager;
        auto pattern = getChordPattern (engine.parameters.state);
        auto step = getChordStep (engine.parameters.state, onset);

        // The block may have gone while the menu was open (another edit, an undo).
        if (! step.isValid() || isChordHoldStep (pattern, onset) || isChordRestStep (pattern, onset))
            return;

        // Called in each branch just before its write, so every edit made through it gets its own
        // undo action with a label for the chosen value.
        const auto begin = [&engine] (const char* actionId, const juce::String& label)
        {
            engine.undoManager.beginAction (actionId, label);
        };

        if (itemId == chordMenuMutate)
        {
            // The engine does this edit itself from the onset step, so no property is written
            // here.
            engine.mutateChordBlock (onset);
        }
        else if (itemId == chordMenuClearBlock)
        {
            begin ("chord-block-clear", {});
            resetChordSteps (pattern, start, length, undo);
            p.selected = -1;
        }
        else if (itemId == chordMenuAccent || itemId == chordMenuLock)
        {
            const auto& id = itemId == chordMenuAccent ? ids::accent : ids::lock;
            // The label is worked out before the toggle, while the step still holds the old state.
            begin (itemId == chordMenuAccent ? "chord-block-accent" : "chord-block-lock", chordFlagLabel (step, id));
            toggleChordFlag (step, id, undo);
        }
        else if (itemId == chordMenuSlide)
        {
            // Slide is toggled on the last step, matching where showBlockMenu read the tick. It
            // may be missing even though the onset passed its check, so it is tested separately.
            auto last = getChordStep (engine.parameters.state, lastStep);
            if (last.isValid())
            {
                begin ("chord-block-slide", chordFlagLabel (last, ids::slide));
                toggleChordFlag (last, ids::slide, undo);
            }
        }
        else if (itemId == chordMenuOctaveUp || itemId == chordMenuOctaveDown)
        {
            const auto up = itemId == chordMenuOctaveUp;
            begin ("chord-block-octave", up ? "up" : "down");
            // The octave stays within -2 to 7: going up from 7 remains at 7, and a step without
            // the property counts as 0.
            step.setProperty (ids::octave, juce::jlimit (-2, 7, (int) step.getProperty (ids::octave, 0) + (up ? 1 : -1)), undo);
        }
        else if (itemId >= chordMenuKey && itemId < chordMenuKey + 12)
        {
            begin ("chord-block-key", selkor::noteNames[(size_t) (itemId - chordMenuKey)]);
            step.setProperty (ids::key, itemId - chordMenuKey, undo);
        }
        else if (itemId >= chordMenuInversion && itemId <= chordMenuInversion + 7)
        {
            const auto inversion = itemId - chordMenuInversion;
            begin ("chord-block-inversion", inversion == 0 ? juce::String ("root") : juce::String (inversion));
            // The root position is stored as an absent property, which reads back as 0 wherever
            // the default is 0.
            if (inversion == 0)
                step.removeProperty (ids::inversion, undo);
            else
                step.setProperty (ids::inversion, inversion, undo);
        }
        else if (itemId >= chordMenuShape && itemId < chordMenuShape + (int) chordQualityTable.size())
        {
            const auto& row = chordQualityTable[(size_t) (itemId - chordMenuShape)];
            begin ("chord-block-shape", row.name);
            setChordIntervals (step, row.shape, undo);
            // A smaller chord may not have enough tones for the old inversion. Changing to a shape
            // with 2 intervals drops a third inversion back to the root position but keeps a
            // second one.
            if (row.shape.count < (int) step.getProperty (ids::inversion, 0))
                step.removeProperty (ids::inversion, undo);
        }
        else if (itemId >= chordMenuCouple && itemId <= chordMenuCouple + 6)
        {
            const auto couple = itemId - chordMenuCouple;
            begin ("chord-block-couple", couple == 0 ? juce::String ("follow") : juce::String (couple));
            // Value 0 follows the same convention as the inversion: the default is stored by
            // removing the property.
            if (couple == 0)
                step.removeProperty (ids::couple, undo);
            else
                step.setProperty (ids::couple, couple, undo);
            // The choice is also handed to the engine, beyond the value stored on this block's
            // step.
            engine.setChordCouple (couple);
        }
        else
        {
            // Clear All and the two re-generate items arrive here from the block menu; an id that
            // matches nothing falls through without effect.
            p.applyPatternCommand (itemId);
        }

        p.repaint();
    }

    // Handles the commands that concern the whole pattern, from either menu. Callers repaint
    // afterwards, so it does not do so itself.
    void ChordPanel::applyPatternCommand (int itemId)
    {
        const auto length = juce::jlimit (0, 128, countChordSteps (engine.parameters.state));
        // Generating needs a length even when no steps exist yet, so 0 becomes 16, while a pattern
        // of 32 steps keeps its 32. Clear All uses the unadjusted length instead.
        const auto steps = length <= 0 ? 16 : length;

        switch (itemId)
        {
            case chordMenuClearAll:
            {
                auto pattern = getChordPattern (engine.parameters.state);
                // With nothing to clear, leaving here avoids an empty undo action and keeps the
                // selection.
                if (! pattern.isValid() || length <= 0)
                    return;

                engine.undoManager.beginAction ("chord-clear-all", {});
                resetChordSteps (pattern, 0, length, &engine.undoManager);
                // The selected block no longer exists after the reset.
                selected = -1;
                break;
            }
            case chordMenuRegenerate:
                engine.generateChords (engine.chordGenre(), 0, steps, -1, -1);
                break;
            // Differs from the plain re-generate only in the second argument, a value from
            // freshSeed instead of 0; genre and length are the same.
            case chordMenuRegenerateNewSeed:
                engine.generateChords (engine.chordGenre(), SelkorEngine::freshSeed(), steps, -1, -1);
                break;
            default:
                break;
        }
    }
}
