/*
 * Builds the panel's own help: the steps of its guided tours and the content of its hover bubbles.
 * The tour methods pair live components with texts and leave out a component that is null. The
 * bubble methods read the engine, the pager layout and the page label when they are called, so
 * their text follows playback. parentHierarchyChanged hands them to the editor's bubble manager,
 * which needs the panel to sit inside an editor and its controls to exist. For the pass summary,
 * passLanes collects the lane cycles and passSummary turns them into a sentence.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationChips.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Lanes/AutomationRangeStrip.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

#include <array>

namespace Gui
{
    namespace
    {
        struct StepsPanelTourText
        {
            const char* title;
            const char* body;
        };

        // The chord, rhythm and melodic views, each its grid and then its aspect rows; last the pager.
        constexpr std::array<StepsPanelTourText, 7> stepsPanelTourTexts { {
            { "The chord lane", "Each block is a chord and each column a step. Drag a block's edge to hold it longer, drop the chord you are playing onto it from the input chip, or let the dice write the whole progression and take it from there." },
            { "The chord lanes", "The same trick the other two sequencers pull, on harmony. Brightness, added 7ths, dropped 5ths, inversions, octave and retrig each ride their own generative lane above the blocks, so a four-chord loop keeps re-voicing itself instead of playing the same four chords at you." },
            { "The voice grid", "Each row is a drum voice, each column a step. Click to drop a hit, drag to paint a whole groove across the row. Go on, make a mess." },
            { "The deviation lanes", "Here is the good part. Every voice aspect - trigger, accent, ratchet, humanise - gets its OWN generative lane that keeps quietly re-shuffling the beat as it loops. It is why a Selkor groove breathes instead of looping like a metronome with a grudge." },
            { "The note grid", "Each row is a pitch, each column a step. Click to place a note, drag to paint a melody; ties and slides join notes together. Nothing is precious here - undo is right where you left it." },
            { "The deviation lanes", "This is Selkor's beating heart. Every aspect - accent, slide, octave, ratchet, entropy, the A/B phrase - rides its OWN generative lane above the grid, shifting and evolving as the pattern loops. Eight bars in and it still surprises you. That is the whole trick: a short sequence that refuses to play the same way twice." },
            { "Pages", "A grid longer than one page shows a page at a time, the way a box does. This slider walks the pages: while playing it follows the playing page; grab it and you take over. The label beside it reads the pass - which cycle of the deviation lanes you are looking at. A page is 16 steps by default; the context menu here sets it to 32, 64 or 128, so a wide window can hold a whole phrase at once." },
        } };

        // Index of the pager's entry. The three views share it, so it sits after their pairs and
        // has to move along when a pair is added.
        constexpr int stepsPanelTourPager = 6;
        constexpr int stepsPanelLaneCapacity = 64;

        /** Index of a view's two texts in the table: melodic 4, rhythm 2, chord 0. */
        int stepsPanelTourFirstText (int view) noexcept
        {
            // The result is the grid's text and the entry after it belongs to the aspect rows, so
            // view 1 uses entries 2 and 3. A view other than 1 or 2 gets the melodic pair.
            return view == 2 ? 0 : view == 1 ? 2 : 4;
        }

        // Appends one step, or nothing when the target is null. Callers can pass the pointers they
        // hold without checking them, and the tour just gets shorter.
        void stepsPanelAddStep (std::vector<TutorialOverlay::Step>& steps, juce::Component* target, const char* title,
                                const char* body)
        {
            if (target == nullptr)
                return;

            TutorialOverlay::Step step;
            step.target = target;
            step.title = title;
            step.body = body;
            steps.push_back (std::move (step));
        }
    }

    //==============================================================================
    std::vector<TutorialOverlay::Step> StepsPanel::tourStepsFor (int view, juce::Component* grid, juce::Component* aspectRows,
                                                                 juce::Component* pager)
    {
        const auto first = (size_t) stepsPanelTourFirstText (view);
        std::vector<TutorialOverlay::Step> steps;
        stepsPanelAddStep (steps, grid, stepsPanelTourTexts[first].title, stepsPanelTourTexts[first].body);
        stepsPanelAddStep (steps, aspectRows, stepsPanelTourTexts[first + 1].title, stepsPanelTourTexts[first + 1].body);
        stepsPanelAddStep (steps, pager, stepsPanelTourTexts[stepsPanelTourPager].title, stepsPanelTourTexts[stepsPanelTourPager].body);
        return steps;
    }

    std::vector<TutorialOverlay::Step> StepsPanel::tourSteps()
    {
        const auto view = viewIndex();
        // The melodic pair is the default, matching stepsPanelTourFirstText, which also treats a
        // view other than 1 and 2 as melodic. If only one of the two changed, the texts would
        // describe a different grid from the one targeted.
        juce::Component* grid = melodicPanel.get();
        juce::Component* rows = melodicAspects.get();
        if (view == 1)
        {
            grid = rhythmPanel.get();
            rows = rhythmAspects.get();
        }
        else if (view == 2)
        {
            grid = chordPanel.get();
            rows = chordAspects.get();
        }
        return tourStepsFor (view, grid, rows, scrollBar.get());
    }

    // Puts the chip strip and the add button first, then the steps of the controls, then those of
    // the range strip. Both step lists are taken by value, so their contents can be moved out.
    std::vector<TutorialOverlay::Step> StepsPanel::automationTourStepsFor (juce::Component* chipStrip, juce::Component* addButton,
                                                                           std::vector<TutorialOverlay::Step> controlSteps,
                                                                           std::vector<TutorialOverlay::Step> rangeSteps)
    {
        std::vector<TutorialOverlay::Step> steps;
        stepsPanelAddStep (steps, chipStrip, "The lane chips",
                           "One chip per automation lane this sequencer owns - click a chip to show that lane. A chip's "
                           "context menu disconnects that lane and frees it up again.");
        stepsPanelAddStep (steps, addButton, "Add automation",
                           "Hands this sequencer a free automation lane and shows it. When a plugin plays this sequencer, "
                           "the lane starts out as a plugin parameter lane.");

        // The list holds pointers because an initializer list of vectors would copy them and
        // expose its elements as const, which would rule out the moves below.
        for (auto* more : { &controlSteps, &rangeSteps })
            for (auto& step : *more)
                steps.push_back (std::move (step));
        return steps;
    }

    std::vector<TutorialOverlay::Step> StepsPanel::automationTourSteps()
    {
        // The controls panel and the range strip are asked for their steps here, so both must
        // exist by now. The chip strip and the add button may be null, as only their pointers are
        // passed on.
        return automationTourStepsFor (automationChipStrip.get(), addAutomation.get(), automationControlsPanel->tutorialSteps(),
                                       rangeStrip->tutorialSteps());
    }

    //==============================================================================
    juce::String StepsPanel::joinWithAnd (const juce::StringArray& items)
    {
        // No items give an empty string and one item gives itself, so the code below can count on
        // at least two: a, b, c becomes "a, b and c".
        if (items.size() <= 1)
            return items.joinIntoString ({});

        juce::StringArray leading (items);
        leading.remove (leading.size() - 1);
        return leading.joinIntoString (", ") + " and " + items[items.size() - 1];
    }

    // Names the lanes that need more than one pass to repeat, each with its cycle: 6 passes with
    // Accent at 2 and Slide at 3 give "6 passes: Accent (2) and Slide (3)". An empty result tells
    // pageLabelHoverInfo to add no line.
    juce::String StepsPanel::passSummary (int passCount, const std::vector<PassLane>& lanes)
    {
        juce::StringArray aspects, automation;
        for (const auto& lane : lanes)
            if (lane.cycle > 1 && lane.name.isNotEmpty())
                (lane.isAutomation ? automation : aspects).add (lane.name + " (" + juce::String (lane.cycle) + ")");

        if (passCount < 2 || (aspects.isEmpty() && automation.isEmpty()))
            return {};

        const auto head = juce::String (passCount) + " passes: ";
        if (automation.isEmpty())
            return head + joinWithAnd (aspects);

        // One automation lane reads in the singular. If Accent has 2 and an automation lane called
        // Cutoff has 3, the text is "6 passes: Accent (2), and Cutoff (3) - an automation lane, in
        // the Automation view".
        const auto note = automation.size() == 1 ? "an automation lane, in the Automation view"
                                                 : "automation lanes, in the Automation view";
        const auto lanesText = joinWithAnd (automation) + " - " + note;
        return aspects.isEmpty() ? head + lanesText : head + joinWithAnd (aspects) + ", and " + lanesText;
    }

    std::vector<StepsPanel::PassLane> StepsPanel::passLanes() const
    {
        // The engine gets the capacity along with the pointer. Only the first count entries hold
        // results, so the loop below must stop at count and not at the array's size.
        std::array<SelkorEngine::LaneCycle, stepsPanelLaneCapacity> cycles;
        const auto count = engine.collectLaneStates (cycles.data(), (int) cycles.size());
        const auto& fixedNames = engine.lanes.getDisplayNames();

        std::vector<PassLane> lanes;
        for (int i = 0; i < count; ++i)
        {
            const auto& cycle = cycles[(size_t) i];
            lanes.push_back ({ laneDisplayName (cycle.lane, fixedNames[cycle.lane]), cycle.passCycle, cycle.isAutomation });
        }
        return lanes;
    }

    //==============================================================================
    HoverBubbleManager::Info StepsPanel::addAutomationHoverInfo()
    {
        HoverBubbleManager::Info info;
        info.title = automationAssignChipLabel (engine, info.lines);
        info.area = addAutomation->getLocalBounds();
        return info;
    }

    HoverBubbleManager::Info StepsPanel::automationChipHoverInfo (juce::Point<int> point)
    {
        HoverBubbleManager::Info info;
        int lane = 0;
        juce::Rectangle<int> bounds;
        // Only the x position decides which chip is meant. Without a hit, lane and bounds mean
        // nothing and the empty info goes back.
        if (! automationChipStrip->chipAtX (point.x, lane, bounds))
            return info;

        info.title = automationChipDescription (engine, lane, info.lines);
        info.area = bounds;
        return info;
    }

    // The bubble has three forms: stopped, with a hint on turning pages and passes; playing
    // without follow, with a hint on looking around; and playing with follow, with no hint but a
    // last line "following".
    HoverBubbleManager::Info StepsPanel::pagerHoverInfo()
    {
        HoverBubbleManager::Info info;
        if (! layout.valid)
            return info;

        const auto playing = engine.isPlaybackRunning();
        info.title = "Pager";
        if (! playing)
            info.title << "\nTurn the pages, then the passes; the context menu sets the page size";
        else if (! followPlayingPage)
            info.title << "\nLook around the phrase while it plays; the context menu sets follow and the page size";

        // Pages and passes count from 0 inside and from 1 on screen, so currentPage 2 of 4 reads
        // "page 3 of 4". A single page gets no page line, while the pass line is added either way.
        if (layout.pageCount > 1)
            info.lines.add ("page " + juce::String (layout.currentPage + 1) + " of " + juce::String (layout.pageCount));

        const auto pass = passInfo();
        info.lines.add ("pass " + juce::String (pass.current + 1) + " of " + juce::String (pass.count));
        if (playing && followPlayingPage)
            info.lines.add ("following");
        return info;
    }

    HoverBubbleManager::Info StepsPanel::pageLabelHoverInfo()
    {
        HoverBubbleManager::Info info;
        info.title = "Page and pass";
        if (const auto text = pageLabel->getText(); text.isNotEmpty())
            info.lines.add (text);

        // Only the melodic view gets the summary. A cycle length below 1 is raised to 1, and
        // passSummary answers fewer than 2 passes with an empty string, so a pattern that repeats
        // on each pass adds no line.
        if (viewIndex() == 0)
            if (const auto summary = passSummary (std::max (1, engine.getPatternCycleLength()), passLanes()); summary.isNotEmpty())
                info.lines.add (summary);
        return info;
    }

    // JUCE calls this whenever the panel or one of its ancestors gets a new parent, so it can run
    // several times, and also while no editor is above it. Registration is all or nothing: it
    // waits until the manager and all four controls exist, since each is dereferenced below.
    void StepsPanel::parentHierarchyChanged()
    {
        auto* editor = findParentComponentOfClass<SelkorEditor>();
        auto* manager = editor != nullptr ? hoverBubblesOf (*editor) : nullptr;
        if (manager == nullptr || addAutomation == nullptr || automationChipStrip == nullptr || scrollBar == nullptr
            || pageLabel == nullptr)
            return;

        // The callbacks may be kept longer than the panel lives. A SafePointer turns null when its
        // component is deleted, so a late call returns an empty info, where a captured this would
        // dangle.
        const juce::Component::SafePointer<StepsPanel> safe (this);
        // Wraps a member function that needs no point in a callback that receives one and ignores
        // it. Three controls show one bubble for their whole area and share this; the chip strip
        // needs the point to find its chip.
        const auto provider = [safe] (HoverBubbleManager::Info (StepsPanel::*info)())
        {
            return [safe, info] (juce::Point<int>) { return safe != nullptr ? (safe.getComponent()->*info)() : HoverBubbleManager::Info(); };
        };

        manager->registerComponent (*addAutomation, provider (&StepsPanel::addAutomationHoverInfo), false);
        manager->registerComponent (*automationChipStrip, [safe] (juce::Point<int> point)
        {
            return safe != nullptr ? safe->automationChipHoverInfo (point) : HoverBubbleManager::Info();
        }, false);
        manager->registerComponent (*scrollBar, provider (&StepsPanel::pagerHoverInfo), false);
        manager->registerComponent (*pageLabel, provider (&StepsPanel::pageLabelHoverInfo), false);
    }
}
