/*
 * Runs a guided tour over its parent: a list of steps, each of which may hold sub-steps to
 * explore. stepIndex, exploring and subIndex name the step on show; the navigation methods change
 * them and then call showCurrent, which runs the steps' callbacks, fetches the texts, restarts the
 * reading time and lays out the bubble. While the tour is not paused the timer calls next when the
 * reading time is over. stop hides the overlay and reports the end through onFinished. Buttons,
 * keys, clicks and handleCommand all lead to the same few methods.
 */
#include "Gui/Overlays/TutorialOverlay.h"

#include "Gui/Controls/FolderLauncher.h"
#include "Selkor.h"
#include "Style/Icons.h"

namespace
{
    constexpr int tourTickMs = 40;
    constexpr int tourDragThreshold = 3;

    void tourSetButtonIcon (juce::DrawableButton& button, const juce::String& iconName, float scale,
                            const std::function<void (const juce::String&)>& report)
    {
        const selkor::IconLogger logger = report ? selkor::IconLogger (report) : selkor::IconLogger();
        auto normal = selkor::loadSvgIcon (iconName, selkor::palette::white, logger, scale);
        auto over = selkor::loadSvgIcon (iconName, selkor::palette::white, logger, scale);
        auto disabled = selkor::loadSvgIcon (iconName, selkor::palette::white.withAlpha (0.3f), logger, scale);
        // The button keeps its own copies of the drawables, so the local ones may go when this
        // function returns.
        button.setImages (normal.get(), over.get(), nullptr, disabled.get());
    }

    void tourStyleButton (juce::DrawableButton& button, const juce::String& tooltip)
    {
        button.setColour (juce::DrawableButton::backgroundColourId, selkor::palette::transparentBlack);
        button.setColour (juce::DrawableButton::backgroundOnColourId, selkor::palette::transparentBlack);
        button.setEdgeIndent (4);
        button.setTooltip (tooltip);
    }
}

namespace Gui
{
    std::int64_t TutorialOverlay::Anchor::toInt64() const noexcept
    {
        // The step takes the low 32 bits and the sub-step the high 32. Going through uint32 first
        // keeps a negative step from spreading its sign bits over the sub-step: { 2, -1 } becomes
        // 0xFFFFFFFF00000002.
        return (std::int64_t) (((std::uint64_t) (std::uint32_t) subStep << 32) | (std::uint64_t) (std::uint32_t) step);
    }

    TutorialOverlay::Anchor TutorialOverlay::Anchor::fromInt64 (std::int64_t value) noexcept
    {
        const auto bits = (std::uint64_t) value;
        // The casts through int32 bring negative values back, so a high half of 0xFFFFFFFF reads
        // as -1 again.
        return { (int) (std::int32_t) (std::uint32_t) (bits & 0xFFFFFFFFu), (int) (std::int32_t) (std::uint32_t) (bits >> 32) };
    }

    TutorialOverlay::TutorialOverlay()
    {
        setInterceptsMouseClicks (true, true);
        setWantsKeyboardFocus (true);
        // A replaceable member: openManualLink calls whatever is set here and reports a failure
        // when it returns false.
        launchBrowser = [] (const juce::String& address) { return openUrlInBrowser (address); };

        tourStyleButton (backButton, "Back");
        tourStyleButton (pauseButton, "Pause");
        tourStyleButton (nextButton, "Next");
        tourStyleButton (closeButton, "Close");
        // The casts give the buttons, which differ in type, one common type for the list.
        for (auto* button : { (juce::Component*) &backButton, (juce::Component*) &pauseButton, (juce::Component*) &nextButton,
                              (juce::Component*) &closeButton, (juce::Component*) &exploreChip })
            addAndMakeVisible (button);

        backButton.onClick = [this] { back(); };
        nextButton.onClick = [this] { next(); };
        closeButton.onClick = [this] { stop(); };
        pauseButton.onClick = [this] { togglePause(); };
        exploreChip.onClick = [this] { toggleExplore(); };
        refreshControls();
    }

    TutorialOverlay::~TutorialOverlay()
    {
        stopTimer();
    }

    //==============================================================================
    int TutorialOverlay::countBodyTokens (const juce::String& body)
    {
        if (body.isEmpty())
            return 0;
        // Counts the whitespace characters outside double quotes, plus one, so a quoted phrase
        // counts as one word: Press "Play now" twice gives 3. Two spaces in a row count twice, and
        // an unclosed quote hides all the whitespace after it.
        int tokens = 1;
        bool quoted = false;
        for (const auto c : body)
        {
            if (c == '"')
                quoted = ! quoted;
            else if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                ++tokens;
        }
        return tokens;
    }

    int TutorialOverlay::readingTimeMs (const juce::String& body)
    {
        // 320 ms a token plus 3 s, kept between 5 and 16 s: 10 tokens give 6200 ms, 6 give 4920
        // and are raised to 5000, 41 give 16120 and are cut to 16000.
        return juce::jlimit (5000, 16000, countBodyTokens (body) * 320 + 3000);
    }

    //==============================================================================
    void TutorialOverlay::start (std::vector<Step> newSteps)
    {
        begin (std::move (newSteps), {}, false);
    }

    void TutorialOverlay::startAt (std::vector<Step> newSteps, Anchor anchor)
    {
        // An anchor outside the list begins nothing and leaves the overlay without steps.
        if (anchor.step < 0 || anchor.step >= (int) newSteps.size())
        {
            steps.clear();
            return;
        }
        // Begins paused, so the step asked for stays up until the user moves on.
        begin (std::move (newSteps), anchor, true);
    }

    void TutorialOverlay::begin (std::vector<Step> newSteps, Anchor anchor, bool startPaused)
    {
        steps = std::move (newSteps);
        if (steps.empty())
            return;

        if (auto* parent = getParentComponent())
        {
            setBounds (parent->getLocalBounds());
            // When a sibling is modal it would keep all input from the overlay, so the overlay
            // becomes modal on top of it. stop ends that state again.
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal != nullptr && modal != this && modal->getParentComponent() == parent && ! isCurrentlyModal())
                enterModalState (true, nullptr, false);
        }
        setVisible (true);
        toFront (true);
        grabKeyboardFocus();

        paused = startPaused;
        const bool anchorInside = anchor.step >= 0 && anchor.step < (int) steps.size();
        stepIndex = anchor.step < 0 ? 0 : std::min (anchor.step, (int) steps.size() - 1);
        // -1 means that no step has been entered; otherwise showCurrent could call onLeave on a
        // step of the new list because of an index from the old tour.
        enteredStep = -1;
        exploring = false;
        subIndex = 0;
        // Matches no key, so showCurrent takes the first step as newly shown.
        shownKey = -1;
        dragOffset = {};
        showCurrent();

        // The parent step has been shown first, so its onShow has run before the sub-step is
        // judged; it may have opened what the sub-step points at.
        if (anchorInside && anchor.subStep >= 0)
        {
            const auto& parent = steps[(size_t) stepIndex];
            if (anchor.subStep < (int) parent.subSteps.size())
            {
                const auto& sub = parent.subSteps[(size_t) anchor.subStep];
                // A sub-step that is not showable yet is accepted when it has an onShow, which may
                // bring its target up.
                if (isShowable (sub) || sub.onShow != nullptr)
                {
                    exploring = true;
                    subIndex = anchor.subStep;
                    showCurrent();
                }
            }
        }
        // The timer runs during a pause too; timerCallback just ignores those ticks.
        startTimer (tourTickMs);
    }

    void TutorialOverlay::setManual (const juce::String& address, std::function<void (const juce::String&)> reportFailure)
    {
        manualBase = address.trim();
        report = std::move (reportFailure);
        // The icons are loaded again with the new report function as their logger.
        refreshControls();
    }

    //==============================================================================
    TutorialOverlay::Step* TutorialOverlay::currentStep()
    {
        // The const overload does the lookup; the cast is allowed because this object is not const
        // here.
        return const_cast<Step*> (std::as_const (*this).currentStep());
    }

    const TutorialOverlay::Step* TutorialOverlay::currentStep() const
    {
        if (stepIndex < 0 || stepIndex >= (int) steps.size())
            return nullptr;
        const auto& step = steps[(size_t) stepIndex];
        if (! exploring)
            return &step;
        // Null when an index has left the list, which callbacks that change the steps can cause.
        // Callers have to check.
        return subIndex >= 0 && subIndex < (int) step.subSteps.size() ? &step.subSteps[(size_t) subIndex] : nullptr;
    }

    const TutorialOverlay::Step* TutorialOverlay::parentStep() const
    {
        return stepIndex >= 0 && stepIndex < (int) steps.size() ? &steps[(size_t) stepIndex] : nullptr;
    }

    juce::Component* TutorialOverlay::resolveTarget (const Step& step)
    {
        // A fixed target wins while it exists; otherwise findTarget looks the component up on each
        // call, which suits targets that are created late or replaced.
        if (auto* target = step.target.getComponent())
            return target;
        return step.findTarget != nullptr ? step.findTarget() : nullptr;
    }

    juce::Rectangle<int> TutorialOverlay::highlightArea (const Step& step, juce::Component& target)
    {
        // The area is in the target's own coordinates.
        return step.area != nullptr ? step.area() : target.getLocalBounds();
    }

    bool TutorialOverlay::isShowable (const Step& step) const
    {
        // Depends on what is on screen at this moment, so the answer can change between two calls.
        // Navigation skips sub-steps that fail this test, but top-level steps are shown
        // regardless.
        auto* target = resolveTarget (step);
        if (target == nullptr || ! target->isShowing())
            return false;
        const auto area = highlightArea (step, *target);
        return area.getWidth() > 0 && area.getHeight() > 0;
    }

    int TutorialOverlay::findShowableSubStep (int from, int direction) const
    {
        const auto* parent = parentStep();
        if (parent == nullptr)
            return -1;
        // A start outside the list, such as subIndex + 1 after the last sub-step, gives -1 at
        // once. The direction must be 1 or -1; with 0 the loop would not end on a hidden sub-step.
        for (int i = from; i >= 0 && i < (int) parent->subSteps.size(); i += direction)
            if (isShowable (parent->subSteps[(size_t) i]))
                return i;
        return -1;
    }

    int TutorialOverlay::showableSubStepCount() const
    {
        const auto* parent = parentStep();
        if (parent == nullptr)
            return 0;
        return (int) std::count_if (parent->subSteps.begin(), parent->subSteps.end(), [this] (const Step& s) { return isShowable (s); });
    }

    int TutorialOverlay::shownPosition() const
    {
        if (! exploring)
            return stepIndex;
        // Counts only the showable sub-steps up to the current one. With sub-steps 0 and 2
        // showable, 1 hidden and subIndex 2, the count is 2 and the position 1, so the counter
        // reads "explore 2 / 2".
        const auto* parent = parentStep();
        int showable = 0;
        for (int i = 0; parent != nullptr && i <= subIndex && i < (int) parent->subSteps.size(); ++i)
            if (isShowable (parent->subSteps[(size_t) i]))
                ++showable;
        // Stays at 0 when the current sub-step and those before it have all gone off screen.
        return std::max (0, showable - 1);
    }

    int TutorialOverlay::shownCount() const
    {
        if (! exploring)
            return (int) steps.size();
        // At least 1, so the counter never reads "1 / 0".
        return std::max (1, showableSubStepCount());
    }

    juce::String TutorialOverlay::getCounterText() const
    {
        return (exploring ? "explore " : "") + juce::String (shownPosition() + 1) + " / " + juce::String (shownCount());
    }

    //==============================================================================
    void TutorialOverlay::showCurrent()
    {
        if (currentStep() == nullptr)
            return;

        // Entering and leaving concerns top-level steps only: moving among a step's sub-steps
        // keeps the step entered, and its onLeave waits until another top-level step is shown or
        // the tour stops.
        if (stepIndex != enteredStep)
        {
            if (enteredStep >= 0 && enteredStep < (int) steps.size() && steps[(size_t) enteredStep].onLeave != nullptr)
                steps[(size_t) enteredStep].onLeave();
            enteredStep = stepIndex;
        }

        if (auto* step = currentStep(); step != nullptr && step->onShow != nullptr)
        {
            // Runs each time the step is shown, also on the way back from its sub-steps, so the
            // callback must bear being repeated. It may raise other components, hence the move to
            // the front afterwards.
            step->onShow();
            toFront (true);
        }

        // The callbacks may have changed the steps: look the step up again.
        auto* step = currentStep();
        if (step == nullptr)
            return;
        // The supplied text replaces the stored body, which the reading time below and getState
        // then use.
        if (step->bodyText != nullptr)
            step->body = step->bodyText();
        badge = step->badgeText != nullptr ? step->badgeText() : juce::String();
        elapsedMs = 0;
        dwellMs = readingTimeMs (step->body);

        // Comes after the callbacks because the Explore chip depends on which sub-steps can be
        // shown now.
        refreshControls();
        linkHovered = false;

        // One number for each step and sub-step: step 3 is 3, its sub-step 2 is 3 * 1000 + 2 +
        // 1000 = 4002. The keys stay distinct while there are at most 1000 steps with fewer than
        // 1000 sub-steps each. Showing the same step again keeps the place the user dragged the
        // bubble to.
        const auto key = exploring ? stepIndex * 1000 + subIndex + 1000 : stepIndex;
        if (key != shownKey)
        {
            shownKey = key;
            dragOffset = {};
        }
        layoutBubble();
        repaint();
    }

    void TutorialOverlay::refreshControls()
    {
        // While exploring, the button keeps its "Next" look even under the last step, since it may
        // lead to another sub-step.
        const bool lastTopLevel = ! exploring && stepIndex >= (int) steps.size() - 1;
        tourSetButtonIcon (closeButton, "panel-close", -1.0f, report);
        tourSetButtonIcon (backButton, "toolbar-previous", 1.0f, report);
        tourSetButtonIcon (pauseButton, paused ? "toolbar-play" : "tutorial-pause", -1.0f, report);
        pauseButton.setTooltip (paused ? "Play" : "Pause");
        tourSetButtonIcon (nextButton, lastTopLevel ? "tutorial-done" : "toolbar-next", lastTopLevel ? -1.0f : 1.0f, report);
        nextButton.setTooltip (lastTopLevel ? "Done" : "Next");

        // Back works on the first sub-step too, where it returns to the parent step.
        backButton.setEnabled (shownPosition() > 0 || exploring);

        const selkor::IconLogger logger = report ? selkor::IconLogger (report) : selkor::IconLogger();
        exploreChip.setIcon (selkor::loadSvgIcon (exploring ? "tutorial-back-out" : "tutorial-explore", selkor::palette::black, logger));
        exploreChip.setButtonText (exploring ? "Back out" : "Explore");
        exploreChip.setTooltip (exploring ? "Back out" : "Explore");
        // Visible while exploring as the way out, otherwise only when at least one sub-step can be
        // shown now.
        exploreChip.setVisible (exploring || (currentStep() != nullptr && findShowableSubStep (0, 1) >= 0));
    }

    //==============================================================================
    void TutorialOverlay::next()
    {
        if (steps.empty())
            return;
        if (exploring)
        {
            const auto following = findShowableSubStep (subIndex + 1, 1);
            if (following >= 0)
            {
                subIndex = following;
                showCurrent();
                return;
            }
            // After the last showable sub-step the code below goes on to the next top-level step,
            // not back to the parent, and ends the tour when the parent was the last one.
            exploring = false;
        }

        if (stepIndex >= (int) steps.size() - 1)
        {
            stop();
            return;
        }
        // The paused state is left as it is, so moving on by hand does not restart the automatic
        // advance.
        ++stepIndex;
        showCurrent();
    }

    void TutorialOverlay::back()
    {
        if (steps.empty())
            return;
        if (exploring)
        {
            // From the first showable sub-step this leads back to the parent step.
            const auto previous = findShowableSubStep (subIndex - 1, -1);
            if (previous >= 0)
                subIndex = previous;
            else
                exploring = false;
        }
        else if (stepIndex > 0)
        {
            --stepIndex;
        }
        // On the first step this shows the same step again: its onShow runs once more and the
        // reading time starts over.
        showCurrent();
    }

    void TutorialOverlay::enterExplore()
    {
        const auto* parent = parentStep();
        if (exploring || parent == nullptr || parent->subSteps.empty())
            return;
        // Searched before any state changes, so a step whose sub-steps are all hidden stays as it
        // is.
        const auto first = findShowableSubStep (0, 1);
        if (first < 0)
            return;
        subIndex = first;
        exploring = true;
        // Exploring goes at the user's pace. leaveExplore does not lift the pause.
        paused = true;
        showCurrent();
    }

    void TutorialOverlay::leaveExplore()
    {
        if (! exploring)
            return;
        // stepIndex has not moved meanwhile, so the parent step comes back.
        exploring = false;
        showCurrent();
    }

    void TutorialOverlay::toggleExplore()
    {
        if (exploring)
            leaveExplore();
        else
            enterExplore();
    }

    void TutorialOverlay::togglePause()
    {
        setPaused (! paused);
    }

    void TutorialOverlay::setPaused (bool shouldBePaused)
    {
        // elapsedMs is left alone, so playing again uses up only the rest of the reading time.
        paused = shouldBePaused;
        refreshControls();
        repaint();
    }

    void TutorialOverlay::stop()
    {
        // The timer stops first so that no tick can advance a tour that is ending.
        stopTimer();
        setVisible (false);
        // Only true when begin, or some other code, made the overlay modal.
        if (isCurrentlyModal())
            exitModalState (0);
        if (enteredStep >= 0 && enteredStep < (int) steps.size() && steps[(size_t) enteredStep].onLeave != nullptr)
            steps[(size_t) enteredStep].onLeave();
        // Keeps a second stop from running the same onLeave again.
        enteredStep = -1;
        if (onFinished != nullptr)
            onFinished();
    }

    void TutorialOverlay::timerCallback()
    {
        if (paused || ! isRunning())
            return;
        // Adds the nominal tick length rather than measured time: 5000 ms take 125 ticks, and late
        // ticks stretch the step.
        elapsedMs += tourTickMs;
        if (elapsedMs >= dwellMs)
        {
            next();
            return;
        }
        // Between steps only the bubble's lowest 4 px change with time, so nothing else is
        // repainted.
        repaint (bubbleArea.getX(), bubbleArea.getBottom() - 4, bubbleArea.getWidth(), 4);
    }

    //==============================================================================
    TutorialOverlay::Anchor TutorialOverlay::findAnchor (const std::vector<Step>& steps, juce::Component& component,
                                                         juce::Point<int> screenPoint)
    {
        // The size of the area a step qualifies with, or -1 when it does not.
        const auto qualifyingSize = [&component, screenPoint] (const Step& step) -> std::int64_t
        {
            // A step qualifies when its target is showing and is the component itself or one of
            // its ancestors.
            auto* target = resolveTarget (step);
            if (target == nullptr || ! target->isShowing() || ! (target == &component || target->isParentOf (&component)))
                return -1;
            if (step.area != nullptr)
            {
                const auto area = step.area();
                // The area is in the target's coordinates, so the screen point is converted before
                // the test.
                if (area.isEmpty() || ! area.contains (target->getLocalPoint (nullptr, screenPoint)))
                    return -1;
                // The cast comes first so that the product is worked out in 64 bits.
                return (std::int64_t) area.getWidth() * area.getHeight();
            }
            // Without an area of its own, the whole target counts and the point is not tested.
            return (std::int64_t) target->getWidth() * target->getHeight();
        };

        Anchor best;
        std::int64_t bestSize = -1;
        for (int i = 0; i < (int) steps.size(); ++i)
        {
            const auto& step = steps[(size_t) i];
            // The smallest area wins, as the closest description of the component. At equal size a
            // top-level step replaces a sub-step found earlier, but not an earlier top-level step:
            // if a sub-step of step 0 and step 3 itself both measure 10000, the result is { 3, -1
            // }.
            if (const auto size = qualifyingSize (step); size >= 0
                && (bestSize < 0 || size < bestSize || (size == bestSize && best.subStep >= 0)))
            {
                best = { i, -1 };
                bestSize = size;
            }
            // Sub-steps have to be strictly smaller than the best so far, so one that covers the
            // same area as its parent loses to it.
            for (int s = 0; s < (int) step.subSteps.size(); ++s)
                if (const auto size = qualifyingSize (step.subSteps[(size_t) s]); size >= 0 && (bestSize < 0 || size < bestSize))
                {
                    best = { i, s };
                    bestSize = size;
                }
        }
        return best;
    }

    //==============================================================================
    juce::var TutorialOverlay::getState() const
    {
        auto* state = new juce::DynamicObject();
        // The var takes shared ownership of the object, so the early return below neither leaks
        // nor frees it too soon.
        juce::var result (state);
        state->setProperty ("running", isRunning());
        if (! isRunning())
            return result;

        const auto* step = currentStep();
        state->setProperty ("step", shownPosition() + 1);
        state->setProperty ("count", shownCount());
        state->setProperty ("explore", exploring);
        state->setProperty ("paused", paused);
        state->setProperty ("title", step != nullptr ? step->title : juce::String());
        state->setProperty ("body", step != nullptr ? step->body : juce::String());
        state->setProperty ("badge", badge);
        state->setProperty ("manual", getManualAddress());

        const auto inParent = [this] (juce::Rectangle<int> area)
        {
            auto* box = new juce::DynamicObject();
            // The areas are stored relative to the overlay; adding its position gives the parent's
            // coordinates.
            const auto moved = area + getPosition();
            box->setProperty ("x", moved.getX());
            box->setProperty ("y", moved.getY());
            box->setProperty ("w", moved.getWidth());
            box->setProperty ("h", moved.getHeight());
            return juce::var (box);
        };
        // The property is left out when there is no area, so a reader has to expect it to be
        // missing.
        if (! targetArea.isEmpty())
            state->setProperty ("target", inParent (targetArea));
        if (! bubbleArea.isEmpty())
            state->setProperty ("bubble", inParent (bubbleArea));
        return result;
    }

    bool TutorialOverlay::handleCommand (const juce::String& command)
    {
        // The names are matched exactly, case included. "explore" and "pause" toggle, so sending
        // them twice restores the former state.
        if (command == "next")         next();
        else if (command == "back")    back();
        else if (command == "explore") toggleExplore();
        else if (command == "pause")   togglePause();
        else if (command == "stop")    stop();
        else                           return false;
        return true;
    }

    //==============================================================================
    juce::String TutorialOverlay::getManualAddress() const
    {
        if (manualBase.isEmpty() || parentStep() == nullptr)
            return {};
        // A sub-step's own anchor comes first, then that of its parent step; without either there
        // is no address.
        const auto* step = currentStep();
        auto anchor = step != nullptr ? step->manualAnchor : juce::String();
        if (anchor.isEmpty())
            anchor = parentStep()->manualAnchor;
        return anchor.isEmpty() ? juce::String() : manualBase + "#" + anchor;
    }

    juce::String TutorialOverlay::linkLabel() const
    {
        const auto* step = currentStep();
        // Title and anchor come from the same step that supplies the address. A sub-step with an
        // anchor but no title therefore shows its anchor, not the parent's title.
        const auto* supplier = step != nullptr && step->manualAnchor.isNotEmpty() ? step : parentStep();
        if (supplier == nullptr)
            return {};
        return supplier->manualTitle.isNotEmpty() ? supplier->manualTitle : supplier->manualAnchor;
    }

    void TutorialOverlay::openManualLink()
    {
        // Read before stop, whose callbacks may change the steps.
        const auto address = getManualAddress();
        if (address.isEmpty())
            return;
        stop();

        // Opening waits until the current mouse event has been handled and the modal state has
        // ended. The overlay may be deleted before then, hence the weak pointer and the copied
        // address.
        juce::Component::SafePointer<TutorialOverlay> weak (this);
        juce::MessageManager::callAsync ([weak, address]
        {
            auto* overlay = weak.getComponent();
            if (overlay == nullptr)
                return;
            const auto anchor = address.fromLastOccurrenceOf ("#", false, false);
            // The built-in manual gets the first chance; when it is not set or returns false, the
            // browser is tried, and a failure there is reported.
            if (overlay->openManualAnchor != nullptr && address.containsChar ('#') && overlay->openManualAnchor (anchor))
                return;
            const bool opened = overlay->launchBrowser != nullptr && overlay->launchBrowser (address);
            if (! opened && overlay->report != nullptr)
                overlay->report ("tutorial: the browser did not open " + address);
        });
    }

    //==============================================================================
    void TutorialOverlay::mouseMove (const juce::MouseEvent& event)
    {
        const auto position = event.getEventRelativeTo (this).getPosition();
        const bool overLink = linkArea.contains (position);
        // Only a change of state lays out and repaints, not each mouse move.
        if (overLink != linkHovered)
        {
            linkHovered = overLink;
            layoutBubble();
            repaint (linkArea.expanded (2));
        }
        setMouseCursor (overLink ? juce::MouseCursor::PointingHandCursor
                                 : bubbleArea.contains (position) ? juce::MouseCursor::DraggingHandCursor
                                                                  : juce::MouseCursor::NormalCursor);
    }

    void TutorialOverlay::mouseExit (const juce::MouseEvent&)
    {
        if (linkHovered)
        {
            linkHovered = false;
            layoutBubble();
            repaint (linkArea.expanded (2));
        }
    }

    void TutorialOverlay::mouseDown (const juce::MouseEvent& event)
    {
        const auto position = event.getEventRelativeTo (this).getPosition();
        // mouseUp needs both ends of a click: the link opens only when the button went down and
        // came up on it.
        pressedInLink = linkArea.contains (position);
        linkPressed = pressedInLink;
        pressedInBubble = bubbleArea.contains (position);
        // mouseDrag measures from the press, so it needs the offset the bubble had at that moment.
        dragStartOffset = dragOffset;
        dragging = false;
    }

    void TutorialOverlay::mouseDrag (const juce::MouseEvent& event)
    {
        // Up to 3 px of movement still counts as a click. Buttons and other places outside the
        // bubble do not start a drag.
        if (! pressedInBubble || event.getDistanceFromDragStart() <= tourDragThreshold)
            return;
        if (! dragging)
        {
            dragging = true;
            // Otherwise the reading time could run out and change the step under the user's hand.
            // The pause remains after the drag.
            if (! paused)
                setPaused (true);
        }
        dragOffset = dragStartOffset + event.getOffsetFromDragStart();
        layoutBubble();
        // Takes over the place the bubble really got. If 50 px were asked for and the layout
        // allowed 30, the offset becomes 30; otherwise the next drag would start from a place the
        // bubble never had.
        dragOffset = bubbleArea.getPosition() - bubbleOrigin;
        repaint();
    }

    void TutorialOverlay::mouseUp (const juce::MouseEvent& event)
    {
        linkPressed = false;
        // Letting go after a drag is not a click, so it neither opens the link nor moves the tour
        // on.
        if (dragging)
        {
            dragging = false;
            return;
        }
        const auto position = event.getEventRelativeTo (this).getPosition();
        if (pressedInLink && linkArea.contains (position))
        {
            openManualLink();
            return;
        }
        // A click inside the bubble does nothing; one anywhere else on the overlay counts as Next.
        if (bubbleArea.contains (position))
            return;
        next();
    }

    bool TutorialOverlay::keyPressed (const juce::KeyPress& key)
    {
        if (key == juce::KeyPress::escapeKey)                                    stop();
        else if (key == juce::KeyPress::rightKey || key == juce::KeyPress::spaceKey) next();
        else if (key == juce::KeyPress::leftKey)                                 back();
        else                                                                     return false;
        // Only handled keys return true; the others are passed on by the framework.
        return true;
    }

    void TutorialOverlay::parentSizeChanged()
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
        // The target may have moved along with the parent, so the bubble is placed again.
        layoutBubble();
    }

    juce::String TutorialOverlay::getTooltip()
    {
        const auto label = linkLabel();
        // An empty text shows no tooltip, so one appears only over the link.
        return linkHovered && label.isNotEmpty() ? "Open the manual at " + label : juce::String();
    }
}
