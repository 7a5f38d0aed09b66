/*
 * Runs the guided tour's steps: attachHooks gives each step a show hook that switches the view
 * and, for some, writes a demonstration where the user has no material, plus a leave hook that
 * undoes it. Demonstrations share one path: the old ledger and preset mark are noted, the writes
 * are grouped into one undo step, and that step is remembered in a DemoState so undoTourDemo can
 * recognise it later. View changes bypass undo; takeSnapshot must therefore run before the first
 * hook, and restoreViewState puts the view and settings back at the end.
 */
#include "Gui/Tour/TourActions.h"

#include "Engine/Core/Labels.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/SettingsFile.h"
#include "Utility/AtomicWrapper.h"
#include "Utility/ThreadRandom.h"

#include <array>

namespace Gui::Tour
{
    namespace ids = selkor::ids;

    namespace
    {
        /** The view values the tour changes and puts back. */
        const std::array<const juce::Identifier*, 15>& tourRestoredViewProperties()
        {
            // takeSnapshot checks this list to learn which values the state does not store. A view
            // value the tour writes but that is missing here would stay stored in the state after
            // the tour, hiding its default.
            static const std::array<const juce::Identifier*, 15> properties {
                &ids::showEditor, &ids::showAutomation, &ids::showRhythm, &ids::showChord, &ids::showDeviation,
                &ids::showKeyboard, &ids::showMacros, &ids::showAlgorithmicGenerator, &ids::showHistory,
                &ids::showClips, &ids::showManual, &ids::focusLane, &ids::monoLane, &ids::shownAutomationLane,
                &ids::currentRhythmVoice,
            };
            return properties;
        }

        int tourViewValue (SelkorEngine& engine, const juce::Identifier& property)
        {
            // Reads the cached value, so a property the state does not store yields its default.
            // One the engine keeps no cache for reads as 0, which for the show flags means hidden.
            const auto* cached = engine.cachedViewValue (property);
            return cached != nullptr ? loadCached (*cached) : 0;
        }

        // Sizes of the demonstrations: the chord roll covers 8 steps, and the automation lane gets
        // 16 steps over 4 passes.
        constexpr int tourDemoChordSteps = 8;
        constexpr int tourDemoLaneSteps = 16;
        constexpr int tourDemoLanePasses = 4;

        /** The bank letter of a well-formed slot name ("A".."H" and "01".."16"), else 'A'. */
        juce::juce_wchar tourSearchBank (const juce::String& slot)
        {
            // The length is tested first, so the character reads that follow stay inside the
            // string.
            if (slot.length() != 3 || slot[0] < 'A' || slot[0] > 'H' || ! juce::CharacterFunctions::isDigit (slot[1])
                || ! juce::CharacterFunctions::isDigit (slot[2]))
                return 'A';

            // The two digits must name a slot from 1 to 16: "C05" gives 'C', while "C00" and "C17"
            // fall back to 'A'.
            const auto number = slot.substring (1).getIntValue();
            return number >= 1 && number <= 16 ? slot[0] : (juce::juce_wchar) 'A';
        }
    }

    //==============================================================================
    juce::StringPairArray copySettings (juce::PropertySet* settings)
    {
        // Without a settings file the snapshot is an empty record, so callers need no null check
        // of their own.
        if (settings == nullptr)
            return {};

        // getAllProperties returns a reference to the live set. The copy for the return value is
        // made while the lock is still held, so no other thread can change the set halfway
        // through.
        const juce::ScopedLock lock (settings->getLock());
        return settings->getAllProperties();
    }

    void restoreOwnSettings (Service::SettingsFile& file, const juce::StringPairArray& snapshot)
    {
        // What this instance changed: its own values against the snapshot, in both directions.
        const auto own = copySettings (&file);
        // With a snapshot of a=1, b=2, d=5 and own values a=1, b=3, c=4, the first loop collects b
        // and c, and the second adds d, which was removed since. The key a is left alone.
        juce::StringArray changed;
        for (const auto& key : own.getAllKeys())
            if (! snapshot.containsKey (key) || snapshot[key] != own[key])
                changed.add (key);
        for (const auto& key : snapshot.getAllKeys())
            if (! own.containsKey (key))
                changed.add (key);

        // Nothing of this instance's to take back, so the file is neither read again nor written.
        if (changed.isEmpty())
            return;

        // Must come after the comparison: once the file is read again, its values may include
        // other instances' writes, and those would be mistaken for changes made here.
        file.reload();

        for (const auto& key : changed)
        {
            // containsKey separates a key the snapshot lacked from one stored with an empty value;
            // reading a missing key would give an empty string for both.
            if (snapshot.containsKey (key))
                file.setValue (key, snapshot[key]);
            else
                file.removeValue (key);
        }

        file.save();
    }

    //==============================================================================
    TourActions::TourActions (SelkorEngine& owner, TourView& window) : engine (owner), view (window) {}

    int TourActions::demoSeed()
    {
        // The range's end is exclusive, so the largest seed is 1073741823. Seeds are always
        // positive, which keeps the cast to 64 bits in the rhythm roll free of sign extension.
        return selkor::threadRandom().nextInt (juce::Range<int> (1, 1 << 30));
    }

    void TourActions::setViewValue (const juce::Identifier& property, int value)
    {
        // A property without a cache is skipped silently. Passing no undo manager matters: a view
        // switch must not become an undo step, or it would sit on top of a demonstration and stop
        // the leave hook from recognising it as the newest.
        if (auto* cached = engine.cachedViewValue (property))
            cached->setValue (value, nullptr);   // writes only when different or missing
    }

    void TourActions::ensureEditorShown()
    {
        // Already shown: returning here spares a needless layout pass.
        if (tourViewValue (engine, ids::showEditor) != 0)
            return;

        setViewValue (ids::showEditor, 1);
        view.relayoutEditor();
    }

    void TourActions::ensureKeyboardShown()
    {
        if (tourViewValue (engine, ids::showKeyboard) != 0)
            return;

        setViewValue (ids::showKeyboard, 1);
        view.relayoutEditor();
    }

    void TourActions::ensureMacrosShown()
    {
        // There is no early return as in the other two, because a macro panel that is already open
        // may still be too low.
        setViewValue (ids::showEditor, 1);
        setViewValue (ids::showMacros, 1);
        view.relayoutEditor();

        // The preferred height depends on the panel's width, so it is asked for only after the
        // layout above. The panel is only ever raised: at height 80 with 120 preferred it grows to
        // 120, while one at 200 stays, and a second layout applies the change.
        const auto preferred = view.macroPreferredHeight();
        if (view.macroPanelHeight() < preferred)
        {
            view.setMacroPanelHeight (preferred);
            view.relayoutEditor();
        }
    }

    void TourActions::showPlainMelodicView()
    {
        // Switches off everything laid over or in place of the melodic steps. It does not open a
        // hidden editor; steps that need it visible also call ensureEditorShown.
        view.setShowDeviation (false);
        view.setShowAutomation (false);
        view.setRhythmView (false);
        view.setChordView (false);
        view.relayoutEditor();
    }

    void TourActions::showSoundSources()
    {
        showPlainMelodicView();
        ensureEditorShown();
        view.setDeviceSectionExpanded (0, true);
        view.setDeviceSectionExpanded (1, true);
    }

    void TourActions::showSidePanel (const juce::Identifier& viewValue, const juce::String& panelId)
    {
        // The last argument keeps the window from growing, unlike the generator steps, which pass
        // false.
        view.openSidePanel (viewValue, panelId, true);
    }

    void TourActions::showDeviationLanes()
    {
        ensureEditorShown();
        view.setRhythmView (false);
        view.setChordView (false);
        view.setShowAutomation (false);
        // A negative focus lane means none is chosen. A lane the user already focuses is kept, and
        // the octave lane set here is replaced again by restoreViewState.
        if (tourViewValue (engine, ids::focusLane) < 0)
        {
            view.setFocusLane (octaveLane);
            view.setMonoLane (octaveLane);
        }
        view.setShowDeviation (true);
        view.relayoutEditor();
    }

    //==============================================================================
    void TourActions::rememberWhatTheDemoChanges (DemoState& demo)
    {
        // Both must be read before the first write, since the demonstration itself can change them
        // and undoTourDemo puts these copies back.
        demo.ledgerBefore = engine.generationLedger;
        demo.presetModifiedBefore = engine.isPresetModified();
    }

    void TourActions::writeAsOneStep (const char* actionId, const std::function<void()>& write)
    {
        // The commands inside join this step instead of opening their own: a roll that marks its
        // style before it writes, a lane filled after its assignment, all go back in one undo.
        const SelkorEngine::GestureUndoManager::GroupedEdit step (engine.undoManager, actionId, {});
        write();
    }

    // The kept slot is tested too because the slot copy never sets the shown flag. Once another
    // edit follows the demonstration, this turns false and the step starts over from the material
    // now present.
    bool TourActions::keepsOwnDemo (DemoState& demo)
    {
        // Shown again from its own sub-steps: its demonstration is still the newest edit, so the
        // step keeps reporting it (and its leave hook still takes it back).
        return (demo.shown || demo.keptSlot.isNotEmpty()) && isDemoNewest (engine, demo);
    }

    bool TourActions::demonstrate (DemoState& demo, const std::function<bool()>& hasMaterial,
                                   const std::function<void()>& write, const char* actionIdPrefix)
    {
        // Comes before the clear below, which would wipe the record this test relies on.
        if (keepsOwnDemo (demo))
            return false;

        // The user's own material is never written over. Returning with a cleared record also
        // means the leave hook finds nothing to undo.
        demo.clear();
        if (hasMaterial())
            return false;

        // The ledger, the preset mark and the newest step's name are all taken before writing; the
        // name shows afterwards whether the roll opened a step.
        rememberWhatTheDemoChanges (demo);
        const auto newestBefore = newestTransactionName (engine);
        writeAsOneStep (actionIdPrefix, write);

        // The same test that allowed the write now checks its result, so it must read live data
        // and not a copy made earlier.
        if (! hasMaterial())
        {
            // A roll that wrote nothing to show (no model to read, a grammar that refused) may
            // still have opened its step: it goes at once, with its credit, as if never rolled.
            if (newestTransactionName (engine) != newestBefore && rememberDemo (engine, demo, actionIdPrefix))
            {
                // undoTourDemo acts only on a demonstration marked as shown, so the mark is set
                // even though nothing reached the screen.
                demo.shown = true;
                undoTourDemo (demo);
            }

            demo.clear();
            return false;
        }

        demo.shown = true;
        rememberDemo (engine, demo, actionIdPrefix);
        return true;
    }

    void TourActions::rollMelodicIfEmpty (DemoState& demo)
    {
        // A ValueTree copy refers to the same shared data, so the captured state sees the steps
        // the roll writes when it is counted the second time.
        const auto state = engine.parameters.state;
        demonstrate (
            demo, [state] { return countMelodicSteps (state) > 0; },
            [this] { engine.generateMelodic (engine.training(), engine.steps(), engine.temperature(), "pattern"); },
            "melodic-generate");
    }

    void TourActions::rollRhythmIfSilent (DemoState& demo)
    {
        // The view is switched before demonstrate decides anything, so the step shows the rhythm
        // view even when the user's own hits or an earlier demonstration are kept.
        ensureEditorShown();
        view.setShowDeviation (false);
        view.setShowAutomation (false);
        view.setRhythmView (true);
        view.relayoutEditor();

        auto roll = [this]
        {
            // A pattern length of 0 or 1 is too short to show a rhythm and becomes 16; a length of
            // 12 stays 12.
            auto length = getPatternSteps (engine.rhythmTree());
            if (length < 2)
                length = 16;

            // The trained source rolls with the engine's temperature, the grammar with a fresh
            // seed instead. Both write through the same demonstrate call, so either one coming out
            // empty is handled there.
            if (engine.rhythmSourceIsTrained())
            {
                auto state = engine.parameters.state;
                engine.generateRhythmTrained (state, length, engine.temperature(), {});
            }
            else
            {
                engine.generateRhythmGrammar ((std::uint64_t) demoSeed(), length, {});
            }
        };

        demonstrate (demo, [this] { return countRhythmHits (engine.rhythmTree()) > 0; }, roll, "rhythm-generate");
    }

    void TourActions::writeChordsIfEmpty (DemoState& demo)
    {
        ensureEditorShown();
        view.setShowDeviation (false);
        view.setShowAutomation (false);
        view.setChordView (true);
        view.relayoutEditor();

        const auto state = engine.parameters.state;
        // The selection changes only when this call wrote the chords. With the user's chords, or a
        // demonstration kept from before, the current selection stays as it is.
        if (demonstrate (
                demo, [state] { return getChordPattern (state).getNumChildren() > 0; },
                [this] { engine.generateChords (engine.chordGenre(), demoSeed(), tourDemoChordSteps, -1, -1); },
                "chord-generate"))
            view.selectChordBlockAtStep (-1);
    }

    void TourActions::keepTakeInFreeSlot (DemoState& demo)
    {
        showPlainMelodicView();
        ensureEditorShown();

        if (keepsOwnDemo (demo))
            return;

        const auto state = engine.parameters.state;
        demo.clear();
        // Counted before the copy, so the number does not include the slot the demonstration
        // fills.
        demo.filledSlots = countFilledPatternSlots (state);

        const auto current = currentPatternSlot (state);
        // The search stays in the current slot's bank. With "C05" current and C01 and C02 filled,
        // C03 receives the copy.
        const auto bank = tourSearchBank (current);
        const auto variants = state.getChildWithName (ids::variants);

        for (int number = 1; number <= 16; ++number)
        {
            // The number is padded to two digits to match the slot names, so 3 in bank C gives
            // "C03". A slot that has no tree yet yields an invalid one with no children and so
            // counts as free.
            const auto name = juce::String::charToString (bank) + juce::String (number).paddedLeft ('0', 2);
            if (name == current || variants.getChildWithName ("variant:" + name).getNumChildren() > 0)
                continue;

            // Only a copy that became an undo step is the step's demonstration.
            rememberWhatTheDemoChanges (demo);
            writeAsOneStep ("variant-copy", [this, &current, &name] { engine.variants.copyVariant (current, name); });
            if (rememberDemo (engine, demo, "variant-copy"))
                demo.keptSlot = name;
            // One copy at most, even if it could not be remembered. When all sixteen slots are
            // taken the loop simply ends and nothing is written.
            return;
        }
    }

    void TourActions::assignDemoAutomationLane (DemoState& demo)
    {
        ensureEditorShown();
        view.setRhythmView (false);
        view.setChordView (false);
        view.setShowDeviation (false);
        view.setShowAutomation (true);
        view.relayoutEditor();

        if (keepsOwnDemo (demo))
            return;

        demo.clear();
        // An automation lane is already on show, so there is something to look at and the user's
        // lane is left untouched.
        if (tourViewValue (engine, ids::shownAutomationLane) >= firstAutomationLane)
            return;
        if (engine.automationLanes.countUnclockedAutomationLanes() <= 0)
            return;

        rememberWhatTheDemoChanges (demo);
        // Set inside the grouped write and read after it, to tell whether an assignment took
        // place.
        auto lane = -1;

        writeAsOneStep ("automation-assign", [this, &lane]
        {
            view.assignFreeAutomationLane();
            // The view call returns nothing, so the assigned lane is read back from the view
            // value. This return leaves only the lambda; the same range test below ends the
            // method.
            lane = tourViewValue (engine, ids::shownAutomationLane);
            if (lane < firstAutomationLane || lane > lastAutomationLane)
                return;

            // The values form a rising ramp, (step + 1) * 6.25: 6.25 at step 0, 50 at step 7 and
            // 100 at step 15.
            auto state = engine.parameters.state;
            const juce::String laneName (LaneDefinitions::names()[(size_t) lane]);
            for (int step = 0; step < tourDemoLaneSteps; ++step)
                engine.writeLaneStepValue (state, laneName, step, (float) (step + 1) * 6.25f, &engine.undoManager);

            // The record reads the steps just written, and the lane's device fields, at once.
            if (auto* record = engine.getAutomationLane (lane))
                engine.importDeviceParameterMap (*record, laneName);

            for (int step = 0; step < tourDemoLaneSteps; ++step)
                engine.setLaneStepValue (step, lane, 1, false);

            // Every pass gets all 16 steps, 64 writes in total. They all go through the undo
            // manager but join the one step opened around this lambda.
            for (int pass = 0; pass < tourDemoLanePasses; ++pass)
                for (int step = 0; step < tourDemoLaneSteps; ++step)
                    writeAutomationLaneSteps (engine.lanes, state, lane, pass, (std::uint8_t) step, 100, &engine.undoManager);
        });

        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return;

        // Reached only with a valid lane, after the grouped step has closed, so the sync and the
        // record both see the finished lane.
        engine.syncGeneratorSettingsAsync();
        demo.shown = true;
        rememberDemo (engine, demo, "automation-assign");
        view.relayoutStepsPanel();
    }

    void TourActions::undoTourDemo (DemoState& demo)
    {
        // If the user has edited since, the newest step is not the tour's. Nothing is undone then,
        // and the demonstration stays as part of the user's work.
        if ((demo.shown || demo.keptSlot.isNotEmpty()) && isDemoNewest (engine, demo))
        {
            // As if it never happened: no step to redo, and no gesture of it or of its undo in
            // the credits.
            engine.undoWithoutRedo();

            // Restored after the undo, not before, so that whatever the undo itself adds to the
            // ledger or does to the changed mark is overwritten too.
            if (demo.ledgerBefore.has_value())
            {
                engine.generationLedger = *demo.ledgerBefore;
                engine.setPresetModified (demo.presetModifiedBefore);
            }
        }

        demo.clear();
    }

    //==============================================================================
    void TourActions::openGeneratorForTour()
    {
        ensureEditorShown();
        view.setShowDeviation (false);
        view.setShowAutomation (false);
        view.setRhythmView (false);
        view.setChordView (false);
        view.openSidePanel (ids::showAlgorithmicGenerator, "algorithmic-generator", false);
        // Refreshed last, once the view switches above are done and the panel has been opened.
        view.refreshGeneratorPanel();
    }

    void TourActions::showGeneratorViewForTour (int shownView)
    {
        ensureEditorShown();
        view.setShowDeviation (false);
        view.setShowAutomation (false);

        // Melodic has no switch of its own: it is what remains with rhythm and chord off. A number
        // outside 0 to 2 leaves those two as they are, though the editor is open and the deviation
        // and automation lanes are off by now.
        if (shownView == 0)
        {
            view.setChordView (true);
        }
        else if (shownView == 1)
        {
            view.setRhythmView (true);
        }
        else if (shownView == 2)
        {
            view.setRhythmView (false);
            view.setChordView (false);
        }

        view.openSidePanel (ids::showAlgorithmicGenerator, "algorithmic-generator", false);
        view.refreshGeneratorPanel();
    }

    //==============================================================================
    ViewSnapshot TourActions::takeSnapshot()
    {
        // The values are read through the cache, where a default looks the same as a stored value.
        // The list filled at the end records which ones were defaults.
        ViewSnapshot s;
        s.showEditor = tourViewValue (engine, ids::showEditor);
        s.showDeviation = tourViewValue (engine, ids::showDeviation);
        s.showAutomation = tourViewValue (engine, ids::showAutomation);
        s.showRhythm = tourViewValue (engine, ids::showRhythm);
        s.showChord = tourViewValue (engine, ids::showChord);
        s.focusLane = tourViewValue (engine, ids::focusLane);
        s.monoLane = tourViewValue (engine, ids::monoLane);
        s.showMacros = tourViewValue (engine, ids::showMacros);
        s.macroPanelHeight = view.macroPanelHeight();
        s.deviceSectionExpanded = view.isDeviceSectionExpanded (0);
        s.ioSectionExpanded = view.isDeviceSectionExpanded (1);
        s.showKeyboard = tourViewValue (engine, ids::showKeyboard);
        s.showAlgorithmicGenerator = tourViewValue (engine, ids::showAlgorithmicGenerator);
        s.showHistory = tourViewValue (engine, ids::showHistory);
        s.showClips = tourViewValue (engine, ids::showClips);
        s.showManual = tourViewValue (engine, ids::showManual);
        s.dockLayout = view.saveDockLayout();
        s.shownAutomationLane = tourViewValue (engine, ids::shownAutomationLane);
        s.currentRhythmVoice = tourViewValue (engine, ids::currentRhythmVoice);
        s.chordSelection = view.chordSelection();
        auto* file = engine.settings.getUserSettings();
        s.hadSettings = file != nullptr;
        s.settings = copySettings (file);

        for (const auto* property : tourRestoredViewProperties())
            if (! engine.parameters.state.hasProperty (*property))
                s.unstoredViewProperties.add (*property);

        return s;
    }

    void TourActions::restoreViewState (const ViewSnapshot& s)
    {
        // These switches go through the view so that the steps panel follows; the values after
        // them are written straight to the state and take effect with the relayout at the end.
        view.setRhythmView (s.showRhythm != 0);
        view.setChordView (s.showChord != 0);
        view.setShowAutomation (s.showAutomation != 0);
        view.setShowDeviation (s.showDeviation != 0);
        view.setFocusLane (s.focusLane);
        view.setMonoLane (s.monoLane);

        setViewValue (ids::showEditor, s.showEditor);
        setViewValue (ids::showMacros, s.showMacros);
        setViewValue (ids::showKeyboard, s.showKeyboard);
        setViewValue (ids::showAlgorithmicGenerator, s.showAlgorithmicGenerator);
        setViewValue (ids::showHistory, s.showHistory);
        setViewValue (ids::showClips, s.showClips);
        setViewValue (ids::showManual, s.showManual);

        view.setMacroPanelHeight (s.macroPanelHeight);
        view.setDeviceSectionExpanded (0, s.deviceSectionExpanded);
        view.setDeviceSectionExpanded (1, s.ioSectionExpanded);

        setViewValue (ids::shownAutomationLane, s.shownAutomationLane);
        setViewValue (ids::currentRhythmVoice, s.currentRhythmVoice);

        // A negative selection means no block was selected, which has a call of its own.
        if (s.chordSelection < 0)
            view.clearChordSelection();
        else
            view.selectChordBlockAtStep (s.chordSelection);

        // Runs after the view switches, so any setting they write is compared with the snapshot
        // and taken back as well.
        if (auto* file = engine.settings.getUserSettings())
            restoreOwnSettings (*file, s.settings);

        // A value the state did not store goes again, so its default (the user's setting) applies
        // as before: the View menu ticks what it ticked.
        for (const auto& property : s.unstoredViewProperties)
            engine.parameters.state.removeProperty (property, nullptr);

        // The dock layout comes last, when the panels' visibility and the window's layout are
        // already those of the snapshot.
        view.relayoutEditor();
        view.restoreDockLayout (s.dockLayout);
    }

    //==============================================================================
    void TourActions::attachHooks (TutorialOverlay::Step& step, int stepNumber, SharedDemoState demo)
    {
        // The hooks dereference the state without a check, so a caller that passes none gets a
        // fresh one for this step.
        if (demo == nullptr)
            demo = std::make_shared<DemoState>();

        // The hooks keep a plain pointer to this object, which must therefore outlive the steps.
        // The demonstration state is captured as a shared pointer and lives as long as any hook
        // holds it.
        auto* self = this;
        auto undoOwn = [self, demo] { self->undoTourDemo (*demo); };

        switch (stepNumber)
        {
            // Steps that only switch views get no leave hook: the next step sets the view it
            // needs, and restoreViewState puts back the user's at the end.
            case 1:
                step.onShow = [self] { self->showSoundSources(); };
                break;
            case 2:
                step.onShow = [self, demo] { self->showPlainMelodicView(); self->rollMelodicIfEmpty (*demo); };
                step.onLeave = undoOwn;
                break;
            case 3:
            // Step 12 needs the same material as step 3. Leaving step 3 took its roll back, so
            // step 12 rolls anew if the pattern is still empty.
            case 12:
                step.onShow = [self, demo]
                {
                    self->showPlainMelodicView();
                    self->ensureEditorShown();
                    self->rollMelodicIfEmpty (*demo);
                };
                step.onLeave = undoOwn;
                break;
            case 4:
            case 6:
            case 10:
                step.onShow = [self] { self->showPlainMelodicView(); };
                break;
            case 5:
                step.onShow = [self] { self->showPlainMelodicView(); self->showSidePanel (ids::showHistory, "history"); };
                break;
            case 7:
                step.onShow = [self, demo] { self->rollRhythmIfSilent (*demo); };
                step.onLeave = undoOwn;
                break;
            case 8:
                step.onShow = [self, demo] { self->writeChordsIfEmpty (*demo); };
                step.onLeave = undoOwn;
                break;
            case 9:
                step.onShow = [self, demo] { self->keepTakeInFreeSlot (*demo); };
                step.onLeave = undoOwn;
                break;
            case 11:
                step.onShow = [self] { self->showPlainMelodicView(); self->showSidePanel (ids::showClips, "clips"); };
                break;
            case 13:
                step.onShow = [self] { self->showDeviationLanes(); };
                break;
            case 14:
                step.onShow = [self] { self->openGeneratorForTour(); };
                break;
            case 15:
                step.onShow = [self, demo] { self->assignDemoAutomationLane (*demo); };
                step.onLeave = undoOwn;
                break;
            case 16:
                // The plain view comes first because ensureMacrosShown opens panels but switches
                // no lanes off.
                step.onShow = [self] { self->showPlainMelodicView(); self->ensureMacrosShown(); };
                break;
            case 17:
                step.onShow = [self] { self->showPlainMelodicView(); self->ensureKeyboardShown(); };
                break;
            // Numbers outside 1 to 17 leave the step's hooks as they were.
            default:
                break;
        }
    }
}
