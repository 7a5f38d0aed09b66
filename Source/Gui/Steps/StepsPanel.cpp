/*
 * Builds the step grid's hosted panels, wires their callbacks, and holds the setters and queries
 * of the view state. A setter brings its argument into range and passes it to writeViewValue,
 * which stores it in the engine's state tree; viewValue reads it back through the engine's cached
 * values, often within the same call. The setters then refresh the lane editors and lay out this
 * panel, the enclosing editor or both. Several setters call one another to keep view, focus lane,
 * mono lane and automation lane consistent, so the order of writes and reads matters.
 * restoreViewState replays the stored state through these same setters at the end of construction.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationChips.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/AutomationRangeStrip.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Lanes/DeviationPanel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/RhythmPattern.h"

#include <algorithm>

namespace ids = selkor::ids;

// With offsets 0 2 4 5 7 9 11 and root 9, degree -1 becomes index 6, so the pitch is 9 + 11 = 20
// and the result is 8.
int pitchClassOfDegree (const selkor::ScaleNotes& scale, int degree, int root) noexcept
{
    // A count beyond the record would index past it; read it as the record's size.
    const auto n = std::min (scale.count, (std::int32_t) scale.offsets.size());
    // The wider type keeps root plus offset from overflowing when root lies near the limits of
    // int.
    auto pitch = (long long) root;

    // The test keeps an empty scale from dividing by zero. The remainder takes the sign of the
    // degree in C++, so n is added and the remainder taken again to get an index of 0 to n - 1.
    if (n > 0)
        pitch += scale.offsets[(size_t) (((degree % n) + n) % n)];

    // The same folding handles a negative sum: -3 gives 9.
    return (int) (((pitch % 12) + 12) % 12);
}

namespace Gui
{
    //==============================================================================
    StepsPanel::StepsPanel (SelkorEngine& ownerEngine)
        : engine (ownerEngine)
    {
        scrollBar = std::make_unique<Gui::ScrollBar> (false);
        pageLabel = std::make_unique<Gui::PagerLabel>();
        melodicAspects = std::make_unique<DeviationLEDsPanel> (engine, *this);
        melodicPanel = std::make_unique<MelodicPanel> (engine, *this);
        rhythmPanel = std::make_unique<RhythmPanel> (engine, *this);
        chordPanel = std::make_unique<ChordPanel> (engine, *this);
        chordAspects = std::make_unique<ChordDeviationPanel> (engine, *this);
        automationPanel = std::make_unique<AutomationPanel> (engine, *this);
        rhythmAspects = std::make_unique<RhythmDeviationPanel> (engine, *this);
        deviationEditorPanel = std::make_unique<DeviationEditor> (engine, *this);
        deviationPanel = std::make_unique<DeviationPanel> (engine);
        automationControlsPanel = std::make_unique<AutomationControlsPanel> (engine);
        // The lane panel gets a plain pointer to the controls, so this can run only once both
        // exist; automationControlsPanel keeps the ownership.
        automationPanel->controls = automationControlsPanel.get();
        rangeStrip = std::make_unique<AutomationRangeStrip> (engine);
        addAutomation = std::make_unique<ChipActionButton>();

        addAndMakeVisible (*scrollBar);
        addAndMakeVisible (*pageLabel);
        pageLabel->setName ("current pass");
        addAndMakeVisible (*melodicAspects);
        addAndMakeVisible (*melodicPanel);

        // addChildComponent leaves these invisible, so they stay hidden until something shows
        // them. The casts give the braced list a single element type, which the loop needs.
        for (juce::Component* hidden : { (juce::Component*) rhythmPanel.get(), (juce::Component*) chordPanel.get(),
                                         (juce::Component*) chordAspects.get(), (juce::Component*) automationPanel.get(),
                                         (juce::Component*) rhythmAspects.get(), (juce::Component*) deviationEditorPanel.get(),
                                         (juce::Component*) deviationPanel.get(), (juce::Component*) rangeStrip.get(),
                                         (juce::Component*) addAutomation.get() })
            addChildComponent (hidden);

        AutomationChipCallbacks callbacks;
        // The callbacks are handed to another object, so they hold a pointer that turns null when
        // the panel is deleted; a late call then does nothing.
        juce::Component::SafePointer<StepsPanel> safeThis (this);
        callbacks.showLane = [safeThis] (int lane)
        {
            if (safeThis != nullptr)
                safeThis->setShownAutomationLane (lane, true);
        };
        callbacks.disconnectLane = [safeThis] (int lane)
        {
            if (safeThis == nullptr || lane < firstAutomationLane || lane > lastAutomationLane)
                return;

            // The lane is disconnected first, so the check on the next line sees its clock after
            // the change and can choose another lane to show.
            safeThis->engine.automationLanes.disconnectAutomationLane (lane);
            safeThis->ensureShownAutomationLane (true);
            safeThis->automationControlsPanel->layout();
            safeThis->updateAddAutomationButton();
        };
        callbacks.lanesChanged = [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->updateAddAutomationButton();
        };

        // The callbacks are moved away here, so all three must be set before this line.
        automationChipStrip = std::make_unique<ChipStrip> (makeAutomationChipModel (engine, std::move (callbacks)));
        automationChipStrip->setPackedLayout (true);
        automationChipStrip->setMaxChipWidth (160.0f);
        automationChipStrip->setTitle ("Automation lanes");
        addChildComponent (*automationChipStrip);

        scrollBar->getProperties().set ("selkorContextRoute", 0);
        // Without this, JUCE hides the bar whenever its thumb covers the whole range, as with a
        // single page.
        scrollBar->setAutoHide (false);
        scrollBarListener.onMoved = [this] (juce::ScrollBar*, double start) { pagerScrolled (start); };
        scrollBar->addListener (&scrollBarListener);

        // Both pager children share this handler. It passes the screen position because the
        // event's own coordinates are relative to whichever child was clicked.
        auto openPagerMenu = [safeThis] (const juce::MouseEvent& event)
        {
            if (safeThis != nullptr)
                safeThis->showPagerMenu (event.getScreenPosition(), -1);
        };
        scrollBar->onContextClick = openPagerMenu;
        pageLabel->onContextClick = openPagerMenu;
        pageLabel->setColour (juce::Label::textColourId, juce::Colour (0xff808080));
        pageLabel->setFont (juce::Font (12.0f));
        pageLabel->setJustificationType (juce::Justification::centred);

        addAutomation->setButtonText ("Add automation");
        addAutomation->setTitle ("Add automation lane");
        addAutomation->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAutomation->onClick = [this] { assignFreeAutomationLane(); };

        // This comes last because the setters it runs use rangeStrip and automationControlsPanel,
        // which must exist by then.
        restoreViewState();
    }

    StepsPanel::~StepsPanel()
    {
        // The bar keeps a plain pointer to the listener, so the link is cut before either of them
        // goes away.
        scrollBar->removeListener (&scrollBarListener);

        // The children are deleted in the reverse of their construction order, while the panel
        // they refer to still has its other members.
        automationChipStrip.reset();
        addAutomation.reset();
        rangeStrip.reset();
        automationControlsPanel.reset();
        deviationPanel.reset();
        deviationEditorPanel.reset();
        rhythmAspects.reset();
        automationPanel.reset();
        chordAspects.reset();
        chordPanel.reset();
        rhythmPanel.reset();
        melodicPanel.reset();
        melodicAspects.reset();
        pageLabel.reset();
        scrollBar.reset();
    }

    //==============================================================================
    int StepsPanel::viewValue (const juce::Identifier& property) const noexcept
    {
        // A property missing from this list reads as 0. writeViewValue compares against that
        // result, so it would skip storing a 0 over an existing 1; a new view property therefore
        // needs its own line here.
        const auto& values = engine.cachedValues();

        if (property == ids::showEditor)             return loadCached (values.showEditor);
        if (property == ids::showAspects)            return loadCached (values.showAspects);
        if (property == ids::showGutter)             return loadCached (values.showGutter);
        if (property == ids::showRhythm)             return loadCached (values.showRhythm);
        if (property == ids::showChord)              return loadCached (values.showChord);
        if (property == ids::showDeviation)          return loadCached (values.showDeviation);
        if (property == ids::showAutomation)         return loadCached (values.showAutomation);
        if (property == ids::monoLane)               return loadCached (values.monoLane);
        if (property == ids::focusLane)              return loadCached (values.focusLane);
        if (property == ids::shownAutomationLane)    return loadCached (values.shownAutomationLane);
        if (property == ids::currentRhythmVoice)     return loadCached (values.currentRhythmVoice);
        if (property == ids::currentRhythmDeviation) return loadCached (values.currentRhythmDeviation);
        if (property == ids::currentChordDeviation)  return loadCached (values.currentChordDeviation);

        return 0;
    }

    void StepsPanel::writeViewValue (const juce::Identifier& property, int value, const char* settingsKey, bool persist)
    {
        // Never through the cached value: that would record an undo step for a view change.
        auto root = engine.parameters.state;

        // The second test matters when the cached default already equals the value: the property
        // is then still created in the tree.
        if (viewValue (property) != value || ! root.hasProperty (property))
            root.setProperty (property, value, nullptr);

        // The setting is written even when the state already held the value, so a value first
        // applied without persist can be saved later.
        if (persist)
            if (auto* file = engine.getApplicationProperties().getUserSettings())
                file->setValue (settingsKey, value);
    }

    void StepsPanel::setMonoLane (int lane, bool persist)
    {
        // A lane that is too high is ignored, with nothing written, whereas negative lanes become
        // -1, which means no mono lane.
        if (lane > entropyLane)
            return;

        writeViewValue (ids::monoLane, std::max (-1, lane), "stepsPanel/monoLane", persist);
        relayoutEditor();
    }

    void StepsPanel::setFocusLane (int lane, bool persist)
    {
        lane = juce::jlimit (-1, (int) lastAutomationLane, lane);
        writeViewValue (ids::focusLane, lane, "stepsPanel/focusLane", persist);

        const auto mono = viewValue (ids::monoLane);

        // An active mono lane follows the focus: with mono 1, focusing lane 2 makes mono 2. With
        // mono -1, or a focus above entropyLane, it stays as it is.
        if (lane >= 0 && lane <= entropyLane && mono >= 0 && mono != lane)
            setMonoLane (lane, persist);

        // The nested call passes false and so skips the branch that sets a focus; the two setters
        // cannot call each other endlessly.
        if (lane < 0 && viewValue (ids::showDeviation) != 0)
            setShowDeviation (false, persist);

        refreshLaneEditors();
        automationControlsPanel->showLane (viewValue (ids::shownAutomationLane));
        automationControlsPanel->refresh();
    }

    void StepsPanel::setShowDeviation (bool show, bool persist)
    {
        // The melodic view's deviation editor needs a focused lane, so the first shown one is
        // focused. The rhythm and chord views do without.
        if (show && viewIndex() == 0 && viewValue (ids::focusLane) < 0)
        {
            const auto order = engine.shownMelodicDeviationLanes();

            // With no lane to focus, the request turns into hiding, and 0 is what gets stored.
            if (order.empty())
                show = false;
            else
                setFocusLane (order.front(), persist);
        }

        writeViewValue (ids::showDeviation, show ? 1 : 0, "show/deviation", persist);
        refreshLaneEditors();
    }

    void StepsPanel::setShowAutomation (bool show, bool persist)
    {
        writeViewValue (ids::showAutomation, show ? 1 : 0, "show/automation", persist);

        // A lane chosen here goes into the state but not into the user settings.
        if (show)
            ensureShownAutomationLane (false);

        refreshLaneEditors();
        relayoutEditor();
    }

    void StepsPanel::setRhythmView (bool on, bool persist)
    {
        writeViewValue (ids::showRhythm, on ? 1 : 0, "show/rhythm", persist);

        if (on)
        {
            // Turning one view on clears the other's flag. Turning it off leaves the other alone,
            // and with both at 0 the melodic view shows.
            writeViewValue (ids::showChord, 0, "show/chord", persist);

            const auto voices = countVoices (engine.rhythmTree());
            const auto voice = viewValue (ids::currentRhythmVoice);

            // A stored voice the pattern lacks falls back to the first: with 3 voices, 5 becomes
            // 0. A pattern without voices leaves the stored value untouched.
            if (voices > 0 && (voice < 0 || voice >= voices))
                setCurrentRhythmVoice (0, true);
        }

        // The shown sequencer may have changed with the view, so the automation lane is checked
        // against its clock again.
        if (viewValue (ids::showAutomation) != 0)
            ensureShownAutomationLane (true);

        resized();
    }

    void StepsPanel::setChordView (bool on, bool persist)
    {
        writeViewValue (ids::showChord, on ? 1 : 0, "show/chord", persist);

        if (on)
            writeViewValue (ids::showRhythm, 0, "show/rhythm", persist);

        if (viewValue (ids::showAutomation) != 0)
            ensureShownAutomationLane (true);

        resized();
    }

    void StepsPanel::setCurrentRhythmVoice (int voice, bool persist)
    {
        // The limit is the engine's number of voices, not the number in the pattern; setRhythmView
        // checks the latter.
        writeViewValue (ids::currentRhythmVoice, juce::jlimit (0, SelkorEngine::numRhythmVoices - 1, voice),
                        "currentRhythmVoice", persist);

        if (viewValue (ids::showAutomation) != 0 && viewValue (ids::showRhythm) != 0)
            ensureShownAutomationLane (true);

        resized();
    }

    void StepsPanel::setCurrentRhythmDeviation (int lane, bool persist)
    {
        writeViewValue (ids::currentRhythmDeviation, juce::jlimit (0, 3, lane), "currentRhythmDeviation", persist);
        // The panel lays itself out first because relayoutEditor does nothing when there is no
        // enclosing editor.
        resized();
        relayoutEditor();
    }

    void StepsPanel::setCurrentChordDeviation (int lane, bool persist)
    {
        writeViewValue (ids::currentChordDeviation, juce::jlimit (0, 5, lane), "currentChordDeviation", persist);
        resized();
        relayoutEditor();
    }

    void StepsPanel::setShownAutomationLane (int lane, bool persist)
    {
        // Anything below the first automation lane becomes -1, no lane, while anything above the
        // last becomes the last.
        lane = lane < firstAutomationLane ? -1 : std::min (lane, (int) lastAutomationLane);
        writeViewValue (ids::shownAutomationLane, lane, "stepsPanel/shownAutomationLane", persist);

        refreshLaneEditors();
        automationControlsPanel->showLane (lane);
        automationControlsPanel->refresh();
        automationControlsPanel->layout();
        relayoutEditor();
    }

    void StepsPanel::restoreViewState()
    {
        // The setters below ask for a layout many times over; the flag holds those back until the
        // single resized call at the end.
        layoutSuspended = true;

        auto pageSetting = 16;

        if (auto* file = engine.getApplicationProperties().getUserSettings())
            pageSetting = file->getIntValue ("view/pageSteps", 16);

        if (const auto size = pageSizeFor (pageSetting); size != requestedPageSize)
        {
            requestedPageSize = size;
            forgetCaption();
            resized();
            repaint();
        }

        // Read before setFocusLane, which clears the flag when no lane is focused. In the rhythm
        // view with focus -1, the flag would otherwise be lost on restoring.
        const auto deviationWasShown = viewValue (ids::showDeviation) != 0;

        setMonoLane (viewValue (ids::monoLane), false);
        setFocusLane (viewValue (ids::focusLane), false);
        setShowAutomation (viewValue (ids::showAutomation) != 0, false);
        setShowDeviation (deviationWasShown, false);
        // If both flags were stored as on, this call clears the chord flag before the next line
        // reads it, so the rhythm view wins.
        setRhythmView (viewValue (ids::showRhythm) != 0, false);
        setChordView (viewValue (ids::showChord) != 0, false);

        layoutSuspended = false;
        resized();
    }

    void StepsPanel::ensureShownAutomationLane (bool persist)
    {
        const auto clock = engine.shownSequencerClock();
        const auto shown = viewValue (ids::shownAutomationLane);

        // The range is tested first, so the clock is asked only of a valid lane. A lane already on
        // the right clock is kept, even when another one shares that clock.
        if (shown < firstAutomationLane || shown > lastAutomationLane
            || engine.automationLanes.automationLaneClockRaw (shown) != clock)
            setShownAutomationLane (engine.automationLanes.automationLaneWithClock (clock), persist);
    }

    void StepsPanel::assignFreeAutomationLane()
    {
        // A negative result means no lane was assigned; the shown lane then stays and only the
        // button's state is updated.
        if (const auto lane = engine.automationLanes.assignAutomationLane (engine.shownSequencerClock()); lane >= 0)
        {
            setShownAutomationLane (lane, true);
            automationControlsPanel->layout();
        }

        updateAddAutomationButton();
    }

    void StepsPanel::updateAddAutomationButton()
    {
        addAutomation->setEnabled (hasFreeAutomationLane (engine));
    }

    void StepsPanel::refreshLaneEditors()
    {
        // The layout shows the threshold slider of the lane in view.
        rangeStrip->refresh (viewValue (ids::showDeviation) != 0, viewValue (ids::shownAutomationLane));
        resized();
    }

    // During construction the panel has no parent yet, so the calls made by restoreViewState end
    // here without effect.
    void StepsPanel::relayoutEditor()
    {
        // The editor's layout reads the panel's wanted size; it has to see a change in this turn.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->resized();
    }

    int StepsPanel::viewIndex() const noexcept
    {
        // The chord flag is tested first, so it decides if both flags are set.
        if (viewValue (ids::showChord) != 0)
            return 2;

        return viewValue (ids::showRhythm) != 0 ? 1 : 0;
    }

    bool StepsPanel::isDeviationEditorShown() const noexcept
    {
        if (viewValue (ids::showDeviation) == 0)
            return false;

        // The flag can be on without a focused lane, for instance after leaving the rhythm view
        // for the melodic one, so the flag alone is not enough.
        return viewIndex() != 0 || viewValue (ids::focusLane) >= 0;
    }

    bool StepsPanel::isAutomationView() const noexcept
    {
        // Both flags can be on together; the deviation view then takes precedence.
        return viewValue (ids::showAutomation) != 0 && viewValue (ids::showDeviation) == 0;
    }

    bool StepsPanel::shownAutomationLaneFollowsItsOwnClock() const noexcept
    {
        return engine.automationLanes.automationLaneFollowsSequencer (viewValue (ids::shownAutomationLane));
    }
}
