/*
 * Decides which page of the phrase is on show, which pass is current and what the pager says about
 * both. updatePaging is the centre: it reads the phrase length, clamps or follows the page,
 * rebuilds layout and refreshes the caption if something in it changed. User actions from the
 * scroll bar or the menu change the per-view page, the page size or the phrase length, and the
 * next updatePaging turns them into geometry. The flag followPlayingPage arbitrates between the
 * user and the playing step: starting playback sets it, and choosing a page during playback clears
 * it.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Steps/PagerControls.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

#include <algorithm>
#include <cmath>

namespace ids = selkor::ids;

// Paging, passes, page following, the pager's caption, scroll bar and menu.
namespace Gui
{
    namespace
    {
        constexpr int stepsPagingIconPage = 41;
        constexpr int stepsPagingIconSteps = 42;

        // A remainder that stays in range for negative values too: -1 over 4 gives 3, where %
        // alone gives -1. A modulus of zero or less gives 0 instead of dividing by it.
        int stepsPagingWrap (int value, int modulus) noexcept
        {
            return modulus <= 0 ? 0 : ((value % modulus) + modulus) % modulus;
        }

        int stepsPagingPages (int steps, int pageSize) noexcept
        {
            // Rounds up, so a partly filled page counts: 40 steps in pages of 16 make 3. No steps
            // still make one page.
            return std::max (1, (steps + pageSize - 1) / std::max (1, pageSize));
        }
    }

    // Picks the largest of 16, 32, 64 and 128 that does not exceed the setting: 100 gives 64, 5
    // gives 16 and 500 gives 128. Applying it to its own result changes nothing.
    int StepsPanel::pageSizeFor (int setting) noexcept
    {
        auto size = 16;

        while (size < 128 && size * 2 <= setting)
            size *= 2;

        return size;
    }

    // Finds the length for the current view, and through the optional pointer the offset where the
    // phrase starts. The offset stays 0 unless the engine call that supplies the length sets it. A
    // result of zero or less tells callers that there is no phrase.
    int StepsPanel::phraseLength (int* offset) const noexcept
    {
        int start = 0;
        const auto melodicPhrase = [this, &start] { return engine.getPatternSteps (true, &start); };
        auto length = 0;

        // Must be tested first, since it is a special case of the melodic view: an automation lane
        // on show there uses the pattern length without an offset, held between 1 and 128.
        if (viewValue (ids::showAutomation) != 0 && viewValue (ids::showDeviation) == 0 && viewIndex() == 0
            && viewValue (ids::shownAutomationLane) >= firstAutomationLane)
        {
            length = juce::jlimit (1, 128, engine.getPatternSteps (false, nullptr));
        }
        else if (viewIndex() == 2)
        {
            const auto chordSteps = engine.chordStepCount();
            // A chord or rhythm part without steps of its own borrows the melodic phrase, so its
            // view still has columns to show.
            length = chordSteps > 0 ? std::min (chordSteps, 128) : melodicPhrase();
        }
        else if (viewIndex() == 1)
        {
            const auto rhythmSteps = engine.getRhythmPatternLength();
            length = rhythmSteps > 0 ? engine.applyPhraseZoom (rhythmSteps, start) : melodicPhrase();
        }
        else
        {
            length = melodicPhrase();
        }

        if (offset != nullptr)
            *offset = start;

        return length;
    }

    // Rebuilds layout from the current state. It moves no child component, so it can also run from
    // within a placement, as layoutPager does.
    void StepsPanel::updatePaging()
    {
        int offset = 0;
        const auto length = phraseLength (&offset);

        if (length <= 0)
        {
            // Only the flag and the length are reset; the other fields keep old values, which is
            // why readers check valid first.
            layout.valid = false;
            layout.phraseLength = 0;
            return;
        }

        const auto pageSize = pageSizeFor (requestedPageSize);
        const auto pageCount = stepsPagingPages (length, pageSize);
        const auto view = viewIndex();
        const auto playing = engine.isPlaybackRunning();

        // Reacts to the change from stopped to playing, not to playing itself. Otherwise a user
        // who leaves the playing page would be pulled back at the next update.
        if (playing && ! wasPlaying)
            followPlayingPage = true;

        wasPlaying = playing;

        // The phrase may have become shorter since the page was stored, so the index is brought
        // back into range before use.
        auto page = juce::jlimit (0, pageCount - 1, pages[(size_t) view]);

        if (pageCount > 1 && playing && followPlayingPage)
            if (const auto step = playingStepInPhrase (length); step >= 0)
                page = juce::jlimit (0, pageCount - 1, step / pageSize);

        pages[(size_t) view] = page;

        GeometryInputs inputs;
        inputs.bounds = getLocalBounds();
        inputs.phraseLength = length;
        inputs.phraseOffset = offset;
        inputs.pageSize = pageSize;
        inputs.firstStep = page * pageSize;
        // The last page may be partly filled: 40 steps in pages of 16 leave 40 - 32 = 8 steps on
        // index 2.
        inputs.stepsOnPage = std::min (length - inputs.firstStep, pageSize);
        inputs.pageCount = pageCount;
        inputs.currentPage = page;
        inputs.laneRows = laneRowCount();
        inputs.aspectRows = aspectRowCount();

        const auto aspects = viewValue (ids::showAspects);
        // When this is false computeGeometry sets rowScale to zero, so the aspect rows take no
        // share of the height.
        inputs.rowsShown = (aspects == 2 || viewValue (ids::monoLane) >= 0) && (viewValue (ids::showEditor) != 0 || aspects != 0);
        inputs.laneColumnShown = (viewValue (ids::showEditor) != 0 || viewValue (ids::showGutter) != 0) && ! engine.isGutterCollapsed();
        inputs.laneColumnWidth = labelColumnWidth();

        // A new column width shifts the painted steps even if the panel keeps its size, so it asks
        // for a repaint. The half-pixel margin ignores rounding noise.
        if (std::abs (inputs.laneColumnWidth - lastLabelColumn) > 0.5f)
        {
            lastLabelColumn = inputs.laneColumnWidth;
            repaint();
        }

        // Has to be stored before passInfo and pagerText run, because they read the phrase length
        // and page count from it.
        layout = computeGeometry (inputs);

        const auto passes = passInfo();
        const CaptionKey key { page, pageCount, playing, passes.current, passes.count };

        // Skips both the label text and the scroll bar update inside pagerText while the key is
        // unchanged, so repeated calls during playback stay cheap.
        if (key.page != caption.page || key.pageCount != caption.pageCount || key.playing != caption.playing
            || key.pass != caption.pass || key.passCount != caption.passCount)
        {
            caption = key;
            pageLabel->setText (pagerText(), juce::dontSendNotification);
        }
    }

    // Stores the page for the current view; layout follows when updatePaging next runs. The limit
    // comes from the last layout, or is a single page if that is invalid.
    void StepsPanel::showPage (int page, bool byUser)
    {
        const auto pageCount = layout.valid ? layout.pageCount : 1;
        pages[(size_t) viewIndex()] = juce::jlimit (0, pageCount - 1, page);

        // Without this the next updatePaging would return to the page of the playing step.
        if (byUser && engine.isPlaybackRunning())
            followPlayingPage = false;

        repaint();
    }

    void StepsPanel::setPageSize (int size, bool persist)
    {
        const auto setting = pageSizeFor (size);

        // Saving comes before the comparison, so a size that is already in use but was not saved
        // earlier still gets written.
        if (persist)
            if (auto* file = engine.getApplicationProperties().getUserSettings())
                file->setValue ("view/pageSteps", setting);

        if (setting == requestedPageSize)
            return;

        requestedPageSize = setting;
        forgetCaption();
        // The page index is kept, not the step: index 2 starts at step 32 with pages of 16 and at
        // step 64 with pages of 32. updatePaging clamps it if fewer pages remain.
        resized();
        repaint();
    }

    // Changes the length of whichever part the current view shows, held between 1 and 128 steps.
    void StepsPanel::setPhraseLength (int steps)
    {
        steps = juce::jlimit (1, 128, steps);

        // An automation lane with its own clock does not take its length from the pattern, so the
        // request is dropped. The pager menu hides its step entries under the same condition.
        if (viewValue (ids::showAutomation) != 0 && shownAutomationLaneFollowsItsOwnClock())
            return;

        switch (viewIndex())
        {
            case 2:
                engine.setChordLength (steps);
                break;

            case 1:
                // The rhythm length is changed through the engine's drag calls, so a single change
                // has to be opened and closed like a drag.
                engine.beginRhythmLengthDrag();
                engine.applyRhythmLengthDrag (steps);
                engine.endRhythmLengthDrag();
                break;

            default:
                // The generator's step count is saved and applied when a settings file is
                // available; the melodic length is set either way.
                if (auto* file = engine.getApplicationProperties().getUserSettings())
                {
                    file->setValue ("generator/steps", steps);
                    engine.setGeneratorSteps (steps);
                }

                engine.setMelodicLength (steps);
                break;
        }

        repaint();
    }

    // Takes the index of the last page, not a count: index 2 with pages of 16 gives 48 steps.
    // Negative indexes do nothing, and setPhraseLength caps the product at 128.
    void StepsPanel::setPageCount (int lastPageIndex)
    {
        if (lastPageIndex >= 0)
            setPhraseLength ((lastPageIndex + 1) * pageSizeFor (requestedPageSize));
    }

    // Reports the pass within the current view's cycle. The count is at least 1 and the counter is
    // wrapped into it, so pass 9 of a four-pass cycle is reported as 1, counted from zero.
    StepsPanel::PassInfo StepsPanel::passInfo() const noexcept
    {
        PassInfo info;

        switch (viewIndex())
        {
            case 2:
                info.count = std::max (1, engine.patternCycleLength());
                info.current = stepsPagingWrap (engine.chordPassNow(), info.count);
                break;

            case 1:
                info.count = std::max (1, engine.rhythmVoiceCycleLength (viewValue (ids::currentRhythmVoice)));
                info.current = stepsPagingWrap (engine.currentRhythmPass(), info.count);
                break;

            default:
                info.count = std::max (1, engine.getPatternCycleLength());
                info.current = stepsPagingWrap (std::max (0, engine.getPlayPosition (std::max (1, layout.phraseLength))), info.count);
                break;
        }

        return info;
    }

    void StepsPanel::setCurrentPass (int pass)
    {
        // During playback the running clock decides the pass, so the request is ignored.
        if (engine.isPlaybackRunning())
            return;

        const auto info = passInfo();
        pass = juce::jlimit (0, info.count - 1, pass);

        if (pass != info.current)
            announcePass (pass);

        forgetCaption();
    }

    // Expects stopped playback; setCurrentPass and pagerScrolled check that before calling.
    void StepsPanel::announcePass (int pass)
    {
        // The chord part keeps its own pass counter; the others share the stopped clock's.
        if (viewIndex() == 2)
            engine.jumpChordToCyclePass (pass);
        else
            engine.setStoppedPass (pass);

        engine.updateCurrentPass (true);
    }

    // Gives the playing step within the phrase, or -1 when playback is stopped or no position is
    // known yet.
    int StepsPanel::playingStepInPhrase (int length) const noexcept
    {
        if (length <= 0 || ! engine.isPlaybackRunning())
            return -1;

        const auto view = viewIndex();

        if (view == 0)
            return engine.playingStepIn (length);

        // Each of the two clocks counts at its own speed; a bond's position comes scaled already.
        const auto step = view == 2 ? engine.getChordPlayPosition() : engine.getRhythmPlayPosition();

        // The global counter matters only when the engine does not follow a bond; there a negative
        // count means that no step has been reached.
        if (step < 0 || (! engine.followsBond().load() && engine.globalStepCounter() < 0))
            return -1;

        // The position runs on across repeats, so it is wrapped: 37 in a 16-step phrase is step 5.
        return stepsPagingWrap (step, length);
    }

    // Tells which page the playing step is on whether or not following is switched on, and gives
    // -1 when there is no such page.
    int StepsPanel::followedPageIndex() const noexcept
    {
        if (! layout.valid || ! engine.isPlaybackRunning())
            return -1;

        const auto step = playingStepInPhrase (layout.phraseLength);

        if (step < 0)
            return -1;

        return juce::jlimit (0, layout.pageCount - 1, step / std::max (1, layout.pageSize));
    }

    // Builds the caption and, as a side effect, sets the scroll bar to match. The bar lays the
    // pages of all passes end to end: 3 pages and 4 passes give a range of 12.
    juce::String StepsPanel::pagerText()
    {
        const auto passes = passInfo();
        const auto pageCount = layout.valid ? layout.pageCount : 1;
        const auto page = layout.valid ? juce::jlimit (0, pageCount - 1, layout.currentPage) : 0;

        scrollBar->setRangeLimits (0.0, (double) (pageCount * passes.count), juce::dontSendNotification);
        // Page index 1 in pass index 2 puts the thumb at 1 + 2 * 3 = 7. No notification is sent,
        // so setting the bar here is not taken for a user's scroll.
        scrollBar->setCurrentRange ((double) (page + passes.current * pageCount), 1.0, juce::dontSendNotification);
        scrollBar->setSingleStepSize (1.0);
        scrollBar->setEnabled (true);

        auto text = "pass " + juce::String (passes.current + 1) + " of " + juce::String (passes.count);

        if (pageCount > 1)
            text = "page " + juce::String (page + 1) + " of " + juce::String (pageCount) + " - " + text;

        return text;
    }

    // Undoes the sum made in pagerText: with 3 pages, position 7 gives page 7 % 3 = 1 and pass 7 /
    // 3 = 2. While playing only the page is taken, and following stops.
    void StepsPanel::pagerScrolled (double newThumbStart)
    {
        // Halves to even, as every position in the program is taken.
        const auto position = std::max (0, (int) std::nearbyint (newThumbStart));
        const auto pageCount = layout.valid ? layout.pageCount : 1;
        const auto running = engine.isPlaybackRunning();

        pages[(size_t) viewIndex()] = std::min (pageCount - 1, position % pageCount);

        if (running)
            followPlayingPage = false;

        repaint();

        if (! running)
        {
            const auto info = passInfo();
            const auto wanted = std::min (info.count - 1, position / pageCount);

            if (wanted != info.current)
                announcePass (wanted);
        }

        forgetCaption();
    }

    // Supplies the pattern's own length, without the chord and rhythm fallbacks of phraseLength,
    // to tick the matching entry in the step list.
    int StepsPanel::patternLengthForMenu() const
    {
        switch (viewIndex())
        {
            case 2:  return std::max (1, engine.chordStepCount());
            case 1:  return engine.getRhythmPatternLength();
            default: return engine.getPatternSteps (false, nullptr);
        }
    }

    // A pageIndex of -1 means that no particular page was clicked, and the entries about one page
    // are left out.
    void StepsPanel::showPagerMenu (juce::Point<int> screenPosition, int pageIndex)
    {
        namespace menu = selkor::menu;

        // The menu's callbacks can run after the panel is gone, so each of them holds this pointer
        // and tests it instead of capturing the panel itself.
        juce::Component::SafePointer<StepsPanel> safeThis (this);
        const auto pageSize = pageSizeFor (requestedPageSize);
        const auto currentPage = layout.valid ? layout.currentPage : 0;
        juce::PopupMenu pagerMenu;

        if (pageIndex >= 0)
        {
            menu::addActionItem (pagerMenu, "Go to page " + juce::String (pageIndex + 1), stepsPagingIconPage,
                                 [safeThis, pageIndex]
                                 {
                                     if (safeThis != nullptr)
                                         safeThis->showPage (pageIndex, true);
                                 },
                                 pageIndex != currentPage);
            pagerMenu.addSeparator();
        }

        menu::addTickItem (pagerMenu, 1, "Follow playing page", true, followPlayingPage, 0);
        pagerMenu.addSeparator();
        menu::addItem (pagerMenu, 2, "First page", stepsPagingIconPage, true);
        menu::addItem (pagerMenu, 3, "Last page", stepsPagingIconPage, true);

        juce::PopupMenu sizes;

        // The ids 200 to 203 stand for 16, 32, 64 and 128 steps; the callback reverses this with
        // the same shift.
        for (int i = 0; i < 4; ++i)
            menu::addRadioItem (sizes, 200 + i, juce::String (16 << i) + " steps", true, (16 << i) == pageSize,
                                juce::Colours::transparentBlack, 0, 0);

        menu::addSubMenu (pagerMenu, "Page size", sizes, stepsPagingIconPage, true, false);

        if (! (viewValue (ids::showAutomation) != 0 && shownAutomationLaneFollowsItsOwnClock()))
        {
            juce::PopupMenu lengths;
            const auto current = patternLengthForMenu();

            for (int i = 1; i <= 8; ++i)
            {
                // Ids 101 to 108 carry the length in sixteenths of a hundred-based number: 103
                // means 3 * 16 = 48 steps. A pattern of 40 steps matches no entry, so none is
                // ticked.
                const auto steps = i * 16;
                const auto pagesForSteps = stepsPagingPages (steps, pageSize);
                menu::addRadioItem (lengths, 100 + i,
                                    juce::String (steps) + " steps (" + juce::String (pagesForSteps)
                                        + (pagesForSteps == 1 ? " page)" : " pages)"),
                                    true, steps == current, juce::Colours::transparentBlack, 0, 0);
            }

            menu::addSubMenu (pagerMenu, "Steps", lengths, stepsPagingIconSteps, true, false);

            if (pageIndex >= 0)
                menu::addActionItem (pagerMenu, "Steps: end on page " + juce::String (pageIndex + 1), stepsPagingIconSteps,
                                     [safeThis, pageIndex]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->setPageCount (pageIndex);
                                     },
                                     true);
        }

        addTutorialItem (pagerMenu, *scrollBar, screenPosition);

        const auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 });

        // The page count is read from layout when the choice arrives, not when the menu opens, so
        // a phrase that changed in between is respected. An id outside the ranges only causes a
        // repaint.
        menu::show (pagerMenu, options, menu::Trigger::contextClick, [safeThis] (int chosen)
        {
            if (safeThis == nullptr)
                return;

            auto& panel = *safeThis;

            if (chosen == 1)
            {
                panel.followPlayingPage = ! panel.followPlayingPage;
            }
            else if (chosen == 2)
            {
                panel.pages[(size_t) panel.viewIndex()] = 0;

                if (panel.engine.isPlaybackRunning())
                    panel.followPlayingPage = false;
            }
            else if (chosen == 3)
            {
                panel.showPage ((panel.layout.valid ? panel.layout.pageCount : 1) - 1, true);
            }
            else if (chosen >= 101 && chosen <= 108)
            {
                panel.setPhraseLength ((chosen - 100) * 16);
            }
            else if (chosen >= 200 && chosen <= 203)
            {
                panel.setPageSize (16 << (chosen - 200), true);
            }

            panel.repaint();
        });
    }

    void StepsPanel::mouseDown (const juce::MouseEvent& event)
    {
        if (! scrollBar->isVisible() || ! event.mods.isPopupMenu())
            return;

        // The scroll bar is inset within its row, so the area is widened by four pixels above and
        // below to catch clicks beside it.
        const auto pagerArea = pageLabel->getBounds().getUnion (scrollBar->getBounds()).expanded (0, 4);

        if (pagerArea.contains (event.getPosition()))
            showPagerMenu (event.getScreenPosition(), -1);
    }
}
