/*
 * Builds the melodic panel's two context menus and applies what is picked in them. The step menu
 * copies one step's settings into a shared MelodicStepMenuState; its handler decodes the result
 * against that copy and writes a lane value, micro timing or a trig condition to the engine. The
 * spice menu joins pattern-wide actions with phrase pasting and, where micro timing is stored, an
 * item that clears it. Results arrive through callbacks, so the handlers hold the panel by
 * SafePointer and test it before reaching the engine. Changes the handlers make end with a
 * repaint.
 */
#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEngine.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <memory>

namespace Gui
{
    namespace
    {
        constexpr int melodicMenuMaxStep = 127;
        constexpr int melodicMenuPasteIcon = 4, melodicMenuStraightenIcon = 13;
        // Octave values start at -2 while menu choices start at 0. The shift is added when the
        // menu is built and taken off when a pick is stored, so both places must use this one
        // number.
        constexpr int melodicMenuOctaveShift = 2;

        /** What the step menu's handler needs of the step as the menu showed it. */
        struct MelodicStepMenuState
        {
            int step = 0;           // phrase-relative
            int absoluteStep = 0;   // within 0..127
            bool sideB = false;
            selkor::StepCondition condition;
            std::vector<selkor::StepAspectItem> aspects;
        };

        // A choiceCount of 1 marks an on/off item: the step menu's handler flips the stored value
        // of items with at most two choices instead of storing the decoded one.
        selkor::StepAspectItem melodicMenuToggle (int lane, const char* name, bool on)
        {
            selkor::StepAspectItem item;
            item.aspect = lane;
            item.name = name;
            item.value = on ? 1 : 0;
            item.choiceCount = 1;
            return item;
        }

        // The value is an index into the labels, so callers must bring a lane value into
        // 0..labels.size() - 1 first.
        selkor::StepAspectItem melodicMenuChoice (int lane, const char* name, int value, juce::StringArray labels, int neutral)
        {
            selkor::StepAspectItem item;
            item.aspect = lane;
            item.name = name;
            item.value = value;
            item.choiceCount = labels.size();
            // Moved after size() was read above; in the other order the count could come from an
            // emptied array.
            item.labels = std::move (labels);
            item.defaultValue = neutral;
            return item;
        }

        // Looks through steps 0..127 of both sides, not just the current phrase, so an offset
        // stored outside the phrase also counts.
        bool melodicMenuHasMicroTiming (const SelkorEngine& engine)
        {
            for (int side = 0; side < 2; ++side)
                for (int step = 0; step <= melodicMenuMaxStep; ++step)
                    if (engine.getMelodicStepMicro (step, side) != 0)
                        return true;
            return false;
        }
    }

    //==============================================================================
    int MelodicPanel::laneStepOfAspect (int step, int lane) const
    {
        if (geometry == nullptr)
            return 0;

        // At least 1, because floorMod below divides by it.
        const auto n = std::max (1, geometry->phraseLength);
        // The lane's rotation is a percentage of the phrase length, turned into whole steps here.
        const auto rotation = EngineLaneReader (engine.lanes).laneParameter (lane, LaneDefinitions::rotation);
        const auto shift = Utility::nearestInt ((double) rotation * n / 100.0);
        // With 16 steps and a rotation of 25 the shift is 4, so step 2 reads floorMod (-2, 16) =
        // 14, counted from the phrase's offset. The clamp keeps the result within the 128 stored
        // steps.
        return juce::jlimit (0, melodicMenuMaxStep, geometry->phraseOffset + Utility::floorMod (step - shift, n));
    }

    // Takes a phrase-relative step and shows nothing if the geometry is invalid or the step lies
    // outside the phrase. The lanes' present values become ticked or chosen items; the writing is
    // left to the callback at the end.
    void MelodicPanel::showStepMenu (int step, juce::Point<int> screenPosition)
    {
        if (geometry == nullptr || ! geometry->valid || step < 0 || step >= geometry->phraseLength)
            return;

        const auto& geo = *geometry;
        const auto length = std::max (1, geo.phraseLength);
        const auto pass = engine.getPlayPosition (length);

        // Shared with the callback, which needs the copy after this method has returned.
        auto state = std::make_shared<MelodicStepMenuState>();
        state->step = step;
        state->absoluteStep = juce::jlimit (0, melodicMenuMaxStep, geo.phraseOffset + step);
        state->sideB = playsPhraseB (step);

        const auto t = state->absoluteStep;
        // The phrase lane is read with side false whatever the step plays; the handler below keeps
        // to the same rule when it writes.
        const auto sideOf = [&state] (int lane) { return lane != phraseLane && state->sideB; };
        // Two ways to read a lane: stored takes the raw value at the step the rotation leads to,
        // while fires asks the engine what the lane gives at this play position.
        const auto stored = [&] (int lane) { return engine.getLaneStepValue (laneStepOfAspect (step, lane), lane, sideOf (lane)); };
        const auto fires = [&] (int lane) { return engine.laneValueAt (lane, pass, t, geo.phraseOffset, length) != 0; };

        const std::pair<int, const char*> toggles[] { { muteLane, "Mute" }, { deviceLane, "Device" }, { accentLane, "Accent" },
                                                      { slideLane, "Slide" }, { ratchetLane, "Ratchet" }, { lengthLane, "Length" },
                                                      { phraseLane, "Phrase" }, { velocityLane, "Velocity" },
                                                      { entropyLane, "Entropy" } };
        for (const auto& [lane, name] : toggles)
        {
            if (engine.isMelodicDeviationLaneHidden (lane))
                continue;

            bool on = false;
            if (lane == entropyLane)
            {
                // Entropy is ticked from its stored value, not from what the engine evaluates for
                // this pass.
                on = stored (lane) != 0;
            }
            else if (lane == muteLane)
            {
                // What the lane itself says, without the trig conditions' mutes.
                bool overlay = true;
                // The suspension is per thread and must be ended by the matching restore with the
                // same variable, so nothing that could return early belongs between the two calls.
                SelkorEngine::suspendMuteOverlayForThread (overlay);
                on = fires (lane);
                SelkorEngine::restoreMuteOverlayForThread (overlay);
            }
            else
            {
                on = fires (lane);
            }
            state->aspects.push_back (melodicMenuToggle (lane, name, on));
        }

        // The stored key is clamped to 0..11 to index the twelve names. The neutral value -1
        // equals none of these indices.
        if (! engine.isMelodicDeviationLaneHidden (keyLane))
            state->aspects.push_back (melodicMenuChoice (keyLane, "Key", juce::jlimit (0, 11, stored (keyLane)),
                                                         { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, -1));
        // A stored octave of 1 becomes choice 3, labelled "+1"; values beyond -2..+3 show as the
        // nearest end.
        if (! engine.isMelodicDeviationLaneHidden (octaveLane))
            state->aspects.push_back (melodicMenuChoice (octaveLane, "Octave",
                                                         juce::jlimit (0, 5, stored (octaveLane) + melodicMenuOctaveShift),
                                                         { "-2", "-1", "0", "+1", "+2", "+3" }, melodicMenuOctaveShift));

        state->condition = engine.getMelodicTrigCondition (t);

        juce::PopupMenu menu;
        selkor::addStepAspectItems (menu, state->aspects);
        selkor::addMicroTimingMenu (menu, engine.getMelodicStepMicro (t, state->sideB ? 1 : 0), engine.getMelodicStepMs());
        selkor::addConditionMenus (menu, state->condition, true, false);
        addTutorialItem (menu, *this, screenPosition);

        // The panel may be deleted while the menu is open; the pointer then reads as null.
        const juce::Component::SafePointer<MelodicPanel> safe (this);
        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, state] (int result)
        {
            if (safe == nullptr || result == 0)
                return;

            auto& p = *safe;
            auto& e = p.engine;
            const auto absolute = state->absoluteStep;
            int lane = 0, value = 0, micro = 0;
            selkor::StepCondition condition;

            // The decoders are tried in turn, and the first that recognises the result decides
            // what is written.
            if (selkor::decodeStepAspectChoice (result, state->aspects, lane, value))
            {
                // Opened before the lane is written, so that the write falls under this undo
                // action.
                e.undoManager.beginAction ("melodic-step-menu-aspect", {});
                // The rotation is applied afresh, since each lane can have its own and the chosen
                // lane is known only now.
                const auto s = p.laneStepOfAspect (state->step, lane);

                // The side and the stored value are read again: the step may have changed while the menu showed.
                const auto side = lane != phraseLane && p.playsPhraseB (state->step);
                const auto item = std::find_if (state->aspects.begin(), state->aspects.end(),
                                                [lane] (const selkor::StepAspectItem& a) { return a.aspect == lane; });
                const auto toggle = item == state->aspects.end() || item->choiceCount <= 2;
                // A toggle ignores the decoded value and flips what is stored now: 0 becomes 1,
                // anything else 0. For the octave lane choice 5 is stored as 3; a key is stored as
                // its index.
                const auto newValue = toggle ? (e.getLaneStepValue (s, lane, side) == 0 ? 1 : 0)
                                             : value - (lane == octaveLane ? melodicMenuOctaveShift : 0);
                e.setLaneStepValue (s, lane, newValue, side);
            }
            else if (selkor::decodeMicroTimingChoice (result, micro))
            {
                // Micro timing goes to the unrotated absolute step, on the side the menu was built
                // for.
                e.setMelodicStepMicro (absolute, micro, state->sideB ? 1 : 0);
            }
            else if (selkor::decodeConditionChoice (result, state->condition, condition))
            {
                // Conditions are addressed by absolute step alone, with no side.
                e.setMelodicTrigCondition (absolute, condition.prob, condition.cnd, condition.ratA, condition.ratB, condition.ratNot);
            }
            else
            {
                return;
            }
            p.repaint();
        });
    }

    //==============================================================================
    void MelodicPanel::showSpiceMenu (juce::Point<int> screenPosition)
    {
        const juce::Component::SafePointer<MelodicPanel> safe (this);

        juce::PopupMenu menu;
        selkor::addSpiceMenu (menu, false);

        // A paste menu supplied through phrasePasteMenu takes precedence over the general melodic
        // one. An empty menu adds neither the separator nor the submenu.
        const auto paste = phrasePasteMenu != nullptr ? phrasePasteMenu() : PasteMenus::melodicPatternMenu (engine, *this);
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste phrase", paste, melodicMenuPasteIcon, true, false);
        }

        if (melodicMenuHasMicroTiming (engine))
        {
            menu.addSeparator();
            // This item carries its own action, so it needs no case in the result handler below.
            selkor::menu::addActionItem (menu, "Straighten the phrase", melodicMenuStraightenIcon, [safe]
            {
                if (safe == nullptr)
                    return;
                safe->engine.clearMelodicMicro();
                safe->repaint();
            }, true);
        }

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, [safe] (int result)
        {
            selkor::SpiceChoice choice;
            // Results that are not spice choices, a dismissed menu among them, end here without a
            // repaint.
            if (safe == nullptr || ! selkor::decodeSpiceChoice (result, choice))
                return;

            auto& e = safe->engine;
            switch (choice.action)
            {
                case 1: e.spiceMelodicPattern (false, choice.flavour); break;
                case 2: e.spiceMelodicPattern (true, choice.flavour); break;
                case 3: e.rerollMelodicTrigs(); break;
                case 4: e.clearMelodicTrigConditions(); break;
                case 5:
                // Both actions go to the same function, which receives the whole choice and so can
                // tell them apart.
                case 6: selkor::applyEveryPartSpice (e, choice); break;
                default: return;
            }
            safe->repaint();
        });
    }
}
