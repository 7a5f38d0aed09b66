/*
 * Builds the guided tour from the editor's live components and runs it, either from the start or
 * from the step that explains a given component. buildTutorialPlan collects a target, sub-steps
 * and hooks for each step; launchTutorial then saves the settings, notes the window bounds, runs
 * the start hook, enlarges the window and hands the steps to the overlay. The hooks share one
 * context that knows the editor by a safe pointer, so they do nothing once the window is gone. At
 * the end the view is restored first and the window bounds after it.
 */
#include "SelkorEditor.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Dock/ClipsPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "Gui/Tour/EditorTourView.h"
#include "Gui/Tour/TourActions.h"
#include "Gui/Tour/TourCatalogue.h"
#include "Gui/Tour/TourHelpTexts.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/SettingsFile.h"

#include <array>

namespace
{
    using SelkorEditorTutorialStep = Gui::TutorialOverlay::Step;

    constexpr const char* selkorEditorTutorialManualKey = "tutorial/manualAddress";

    /** The die step's second choice of target on the bottom toolbar; the toolbar holds no item
        with that id today, so the toolbar itself follows the die item. */
    constexpr int selkorEditorTutorialSecondDieId = 28;

    /** What the hooks of one plan share: the window they act on (gone: they do nothing), and the
        tour's view operations and actions on it. Lives as long as the last hook holding it. */
    struct SelkorEditorTutorialContext
    {
        SelkorEditorTutorialContext (SelkorEditor& window, SelkorEngine& engine)
            : editor (&window), view (window, engine), actions (engine, view) {}

        juce::Component::SafePointer<SelkorEditor> editor;
        // Has to stay declared before actions, which is constructed with a reference to it;
        // members are built in declaration order.
        Gui::Tour::EditorTourView view;
        Gui::Tour::TourActions actions;
    };

    using SelkorEditorTutorialShared = std::shared_ptr<SelkorEditorTutorialContext>;

    /** The hook, run only while the plan's window exists; the context lives as long as it. */
    std::function<void()> selkorEditorTutorialGuarded (const SelkorEditorTutorialShared& context, std::function<void()> hook)
    {
        // An empty hook stays empty, so a null test on the result still tells whether there is
        // anything to run.
        if (hook == nullptr)
            return {};

        // The captured share keeps the context alive as long as the hook exists. Hooks may
        // therefore hold a bare pointer to its actions.
        return [context, hook = std::move (hook)]
        {
            if (context->editor != nullptr)
                hook();
        };
    }

    juce::Component* selkorEditorTutorialTargetOf (const SelkorEditorTutorialStep& step)
    {
        // The fixed target wins. The finder is asked only when there is none, or when the
        // component it pointed to has been deleted.
        if (auto* target = step.target.getComponent())
            return target;

        return step.findTarget != nullptr ? step.findTarget() : nullptr;
    }

    /** A sub-step on a toolbar item: its target, title and text, nothing else. */
    SelkorEditorTutorialStep selkorEditorTutorialItemStep (juce::Component& item, const juce::String& title, const juce::String& text)
    {
        SelkorEditorTutorialStep step;
        step.target = &item;
        step.title = title;
        step.body = text;
        return step;
    }

    /** isUsableTourTarget with the window's own state asked once: whether the window shows is
        a question to the window system, the visibility of the components inside it is not. */
    struct SelkorEditorTutorialUsability
    {
        explicit SelkorEditorTutorialUsability (juce::Component& windowToAsk)
            : window (windowToAsk), windowShowing (windowToAsk.isShowing()) {}

        bool operator() (const juce::Component* component) const
        {
            // A component two pixels or less in either direction counts as collapsed: the tour
            // would have nothing to point at.
            if (component == nullptr || component->getWidth() <= 2 || component->getHeight() <= 2)
                return false;

            // Walks from the component up to the window, where a single hidden ancestor is enough
            // to rule it out.
            for (auto* c = component; c != nullptr; c = c->getParentComponent())
            {
                if (! c->isVisible())
                    return false;

                if (c == &window)
                    return windowShowing;
            }

            // Reached only when the component does not lie inside the window, for instance in a
            // desktop window of its own. The stored answer says nothing about that one, so it is
            // asked directly.
            return component->isShowing();
        }

        /** The toolbar's item with that id when it is usable; none otherwise. */
        juce::Component* item (juce::Toolbar& toolbar, int itemId) const
        {
            // An item with the right id that is not usable does not end the search; a later one
            // with the same id can still be found.
            for (int i = 0; i < toolbar.getNumItems(); ++i)
                if (toolbar.getItemId (i) == itemId)
                    if (auto* found = toolbar.getItemComponent (i); (*this) (found))
                        return found;

            return nullptr;
        }

        /** The first usable candidate, else the fallback, usable or not. */
        juce::Component* firstOf (std::initializer_list<juce::Component*> candidates, juce::Component& fallback) const
        {
            // Candidates may be null, since the test rejects null, so the results of item() can be
            // passed in unchecked.
            for (auto* candidate : candidates)
                if ((*this) (candidate))
                    return candidate;

            return &fallback;
        }

        juce::Component& window;
        bool windowShowing;
    };
}

//==============================================================================
bool SelkorEditor::isUsableTourTarget (const juce::Component* component)
{
    // Without a parent a component is its own top level, so getTopLevelComponent gives a window to
    // ask for any component that is not null.
    return component != nullptr && SelkorEditorTutorialUsability (*component->getTopLevelComponent()) (component);
}

juce::Component* SelkorEditor::usableToolbarItem (juce::Toolbar& toolbar, int itemId)
{
    return SelkorEditorTutorialUsability (*toolbar.getTopLevelComponent()).item (toolbar, itemId);
}

// Picks the manual's address in this order: the one stored in the settings, the manual panel's own
// page, and the online address if there is no such panel.
juce::String SelkorEditor::tourManualAddress()
{
    auto* manual = dynamic_cast<Gui::ManualPanel*> (body.sidePanelContent ("manual"));
    const auto ownPage = manual != nullptr ? manual->browserAddress ({}) : juce::String (selkor::onlineManualAddress);
    auto* settings = engine.getApplicationProperties().getUserSettings();
    const auto address = settings != nullptr ? settings->getValue (selkorEditorTutorialManualKey, ownPage).trim() : ownPage;
    // A stored value of nothing but blanks has been trimmed away by now and counts as not set.
    return address.isNotEmpty() ? address : ownPage;
}

//==============================================================================
Gui::TutorialOverlay::Anchor SelkorEditor::TutorialPlan::anchorFor (juce::Component& component, juce::Point<int> screenPoint) const
{
    // The callers recognise this default anchor by its negative step.
    if (steps.empty())
        return {};

    if (const auto found = Gui::TutorialOverlay::findAnchor (steps, component, screenPoint); found.step >= 0)
        return found;

    // Nothing smaller covers the point: the first step about the component or an ancestor.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        for (size_t i = 0; i < steps.size(); ++i)
            if (auto* target = selkorEditorTutorialTargetOf (steps[i]); target == c && target->isShowing())
                return { (int) i, -1 };

    // With no match the tour's first step is the answer, so a plan that has steps yields an anchor
    // for any component.
    return { 0, -1 };
}

//==============================================================================
SelkorEditor::TutorialPlan SelkorEditor::buildTutorialPlan()
{
    namespace Tour = Gui::Tour;
    auto context = std::make_shared<SelkorEditorTutorialContext> (*this, engine);
    // A bare pointer is enough, because the closures that use it are wrapped by the guard, and the
    // guard holds a share of the context.
    auto* actions = &context->actions;
    // One instance serves the whole plan. If the window is not showing, everything inside it is
    // unusable: the toolbars give no sub-steps and firstOf returns its fallbacks.
    const SelkorEditorTutorialUsability usable (*this);

    // 1: the view as it is now, for the end.
    auto snapshot = std::make_shared<const Tour::ViewSnapshot> (actions->takeSnapshot());

    // 2: the top toolbar's items, each with its help; the tempo item's Bond row too.
    std::vector<SelkorEditorTutorialStep> topSubSteps;
    for (int i = 0; i < topToolbar.getNumItems(); ++i)
    {
        const auto id = topToolbar.getItemId (i);
        auto* item = topToolbar.getItemComponent (i);
        juce::String title, text;

        // Usability comes first and also rejects a null item. The help call fills title and text;
        // an item it has no help for gets no sub-step.
        if (! usable (item) || ! Tour::toolbarItemHelp (engine, id, title, text))
            continue;

        topSubSteps.push_back (selkorEditorTutorialItemStep (*item, title, text));

        // The Bond row has no target of its own: its sub-step points at the same toolbar item as
        // the one before it.
        if (id == Gui::TopToolbarItemFactory::syncChipId && Tour::syncChipHoldsBondRow (engine))
            topSubSteps.push_back (selkorEditorTutorialItemStep (*item, "Bond", Tour::bondHelpText (true)));
    }

    // 3: the bottom toolbar's items that have an entry.
    std::vector<SelkorEditorTutorialStep> bottomSubSteps;
    for (int i = 0; i < bottomToolbar.getNumItems(); ++i)
    {
        auto* item = bottomToolbar.getItemComponent (i);
        juce::String title, text;

        if (usable (item) && Tour::bottomToolbarItemHelp (engine, bottomToolbar.getItemId (i), title, text))
            bottomSubSteps.push_back (selkorEditorTutorialItemStep (*item, title, text));
    }

    // 4: the seventeen steps in tour order.
    auto& steps = getStepsPanel();
    auto& deviceControls = body.editorPanels();
    auto& laneParams = body.mainPanel().laneParams();
    // Null when the side panel has no clips content; step 11 then has neither a target nor
    // sub-steps.
    auto* clips = dynamic_cast<Gui::ClipsPanel*> (body.sidePanelContent ("clips"));
    auto& generator = body.generatorPanel();
    // The two closures below go into the panels' own steps and hold the context only weakly: they
    // do not prolong its life, and they do nothing once it or the window is gone.
    const std::weak_ptr<SelkorEditorTutorialContext> weakContext = context;

    auto showGeneratorView = [weakContext] (Gui::AlgorithmicGeneratorPanel::View view)
    {
        if (auto live = weakContext.lock(); live != nullptr && live->editor != nullptr)
            live->actions.showGeneratorViewForTour ((int) view);
    };
    auto revealMacros = [weakContext]
    {
        if (auto live = weakContext.lock(); live != nullptr && live->editor != nullptr)
            live->actions.ensureMacrosShown();
    };

    struct Entry
    {
        juce::Component* target;
        std::vector<SelkorEditorTutorialStep> subSteps;
    };

    // The position decides the step: step n takes entries[n - 1], so moving an entry puts it under
    // another step's text. Too few entries would still compile and leave the last steps with a
    // null target.
    std::array<Entry, Tour::tourStepCount> entries {
        Entry { &deviceControls, deviceControls.tutorialSteps() },
        Entry { usable.firstOf ({ usable.item (bottomToolbar, Gui::BottomToolbarItemFactory::generateId),
                                  usable.item (bottomToolbar, selkorEditorTutorialSecondDieId) }, bottomToolbar),
                std::move (bottomSubSteps) },
        Entry { &steps, steps.tourSteps() },
        Entry { usable.firstOf ({ usable.item (topToolbar, Gui::TopToolbarItemFactory::undoId) }, topToolbar),
                std::move (topSubSteps) },
        Entry { &body.historyPanel(), body.historyPanel().tutorialSteps() },
        Entry { usable.firstOf ({ &flowStrip, usable.item (topToolbar, Gui::TopToolbarItemFactory::viewChooserId) }, topToolbar),
                {} },
        Entry { &steps, steps.rhythmGrid().tutorialSteps() },
        Entry { &steps.chordTimeline(), steps.chordTimeline().tutorialSteps() },
        Entry { &laneParams, laneParams.tutorialSteps() },
        Entry { usable.firstOf ({ usable.item (bottomToolbar, Gui::BottomToolbarItemFactory::clipsId) }, bottomToolbar),
                {} },
        Entry { clips, clips != nullptr ? clips->tutorialSteps() : std::vector<SelkorEditorTutorialStep> {} },
        Entry { &steps, {} },
        Entry { &steps.deviationEditor(), {} },
        Entry { &generator, generator.tutorialSteps (showGeneratorView) },
        Entry { &steps.automationLanesPanel(), steps.automationTourSteps() },
        Entry { &macroPanel, macroPanel.tutorialSteps (revealMacros) },
        Entry { &keyboard, {} },
    };

    TutorialPlan plan;
    plan.steps.reserve (entries.size());
    // Passed on as a function, so the facts can be read from the engine when a text is needed and
    // not only while the plan is built. The engine is held by reference and must outlive the plan.
    auto facts = [&owner = engine] { return Tour::tourTextFactsOf (owner); };

    for (int number = 1; number <= Tour::tourStepCount; ++number)
    {
        auto& entry = entries[(size_t) number - 1];
        // Each step has its own demo state, shared between the step and the hooks attached to it.
        auto demo = std::make_shared<Tour::DemoState>();
        auto step = Tour::makeTourStep (number, demo, facts);
        step.target = entry.target;
        step.subSteps = std::move (entry.subSteps);
        actions->attachHooks (step, number, demo);
        // Wrapped only after attachHooks, so the guard also covers the hooks set there.
        step.onShow = selkorEditorTutorialGuarded (context, std::move (step.onShow));
        step.onLeave = selkorEditorTutorialGuarded (context, std::move (step.onLeave));
        plan.steps.push_back (std::move (step));
    }

    // 5: the plan's own hooks.
    plan.onStart = selkorEditorTutorialGuarded (context, [actions] { actions->ensureEditorShown(); });
    // The snapshot was taken before onStart could change anything, so this leads back to the view
    // from before the tour.
    plan.onFinish = selkorEditorTutorialGuarded (context, [actions, snapshot] { actions->restoreViewState (*snapshot); });
    return plan;
}

//==============================================================================
void SelkorEditor::launchTutorial (TutorialPlan plan, Gui::TutorialOverlay::Anchor anchor)
{
    if (plan.steps.empty())
        return;

    // Writes of this instance still waiting for the save timer go out now: the restore at the
    // end reads the file again, and would otherwise drop them (the first-use start writes
    // "show/tutorial" just before it launches).
    if (auto* settings = engine.getApplicationProperties().getUserSettings())
        settings->saveIfNeeded();

    // The window as the user left it, before the start shows the sequencer area: the end puts
    // exactly this back.
    juce::Component::SafePointer<juce::Component> measured (&windowToGrow());
    const auto before = measured->getBounds();

    if (plan.onStart != nullptr)
        plan.onStart();

    // Comes after the start hook, so the window grows with the editor already shown, and after the
    // bounds were noted.
    growForTour();

    tutorial.setManual (tourManualAddress(), [] (const juce::String& line) { SelkorEngine::logMessage ("%s", line.toRawUTF8()); });

    // Answers false if the window is gone, there is no manual, or the manual lacks the anchor. The
    // side panel is opened only once the anchor is known to exist, so a failed call leaves the
    // view alone.
    tutorial.openManualAnchor = [safe = juce::Component::SafePointer<SelkorEditor> (this)] (const juce::String& anchorId)
    {
        if (safe == nullptr)
            return false;

        auto* manual = dynamic_cast<Gui::ManualPanel*> (safe->body.sidePanelContent ("manual"));

        if (manual == nullptr || ! manual->hasAnchor (anchorId))
            return false;

        safe->openSidePanel (selkor::ids::showManual, "manual", nullptr, false);
        return manual->showAnchor (anchorId);
    };

    tutorial.onFinished = [safe = juce::Component::SafePointer<SelkorEditor> (this), measured, before,
                           onFinish = std::move (plan.onFinish)]
    {
        // Runs before the test on the editor because it carries its own guard. It may change the
        // layout, so the saved bounds are put back afterwards and have the last word.
        if (onFinish != nullptr)
            onFinish();

        if (safe == nullptr)
            return;

        // Needs a live editor, hence the test above; it spans the change of bounds and is released
        // once that is done.
        LayoutHold hold (*safe, 1);

        if (measured != nullptr)
            measured->setBounds (before);

        hold.releaseLayoutHold();
    };

    // A negative step stands for a plain start from the beginning. The explain path does not get
    // here with one, since explainWith returns first.
    if (anchor.step < 0)
        tutorial.start (std::move (plan.steps));
    else
        tutorial.startAt (std::move (plan.steps), anchor);
}

void SelkorEditor::startTutorial()
{
    launchTutorial (buildTutorialPlan(), {});
}

//==============================================================================
bool SelkorEditor::canExplain (juce::Component& component, juce::Point<int> screenPoint)
{
    if (tutorial.isRunning())
        return false;

    // Builds a complete plan just to ask it. None of the plan's start, finish or step hooks are
    // run here, so the question does not start a tour.
    return buildTutorialPlan().anchorFor (component, screenPoint).step >= 0;
}

void SelkorEditor::explain (juce::Component& component, juce::Point<int> screenPoint)
{
    if (! tutorial.isRunning())
        explainWith (buildTutorialPlan(), component, screenPoint);
}

void SelkorEditor::explainWith (TutorialPlan plan, juce::Component& component, juce::Point<int> screenPoint)
{
    // The anchor holds indexes into plan.steps, so it is looked up before the plan is moved away,
    // and it stays valid because the steps keep their order.
    const auto anchor = plan.anchorFor (component, screenPoint);

    if (anchor.step < 0)
    {
        SelkorEngine::logMessage ("Explain this: the tour has no steps");
        return;
    }

    launchTutorial (std::move (plan), anchor);
}
