/*
 * Decides how much of the steps view is redrawn on each editor tick. refreshForTick gathers what
 * the drawing depends on into a RenderKey, compares it with the previous tick's key, and repaints
 * nothing, the columns the playhead crossed, or the whole panel. The playhead-only path works from
 * the positions kept in drawn and returns false when it cannot tell which columns are stale; a
 * whole repaint follows and rememberPlayhead stores the positions afresh. Repaints after single
 * step edits use the same column arithmetic but leave the keys alone.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Engine/Core/EngineUtilities.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ids = selkor::ids;

// The redraw protocol: the render key the editor's tick compares, the playhead-only repaints
// and the repaints after single step edits.
namespace Gui
{
    namespace
    {
        /** The pass of a part's position; -1 for a part without steps, whose position passes
            nothing that is drawn (it would otherwise change on every step). */
        int stepsRedrawPartPass (int position, int patternSteps) noexcept
        {
            // With 16 steps, position 35 is in pass 2 (35 / 16, truncated).
            return patternSteps > 0 ? position / patternSteps : -1;
        }

        // Stays within 0..modulus - 1 for negative values too: -1 in 16 gives 15, where a plain %
        // would give -1. A modulus of zero or less gives 0.
        int stepsRedrawWrap (int value, int modulus) noexcept
        {
            return modulus <= 0 ? 0 : ((value % modulus) + modulus) % modulus;
        }
    }

    //==============================================================================
    std::uint32_t StepsPanel::fnvAdd (std::uint32_t hash, std::int32_t word) noexcept
    {
        return (hash ^ (std::uint32_t) word) * fnvPrime;
    }

    // Keeps four decimals, so smaller changes do not count as a difference: 0.50001 and 0.5 both
    // give 5000, while 0.5001 gives 5001.
    std::int32_t StepsPanel::hashWordOf (float value) noexcept
    {
        // Halves go to the even neighbour (the default rounding mode); a value read mid-change
        // or out of range must not overflow the word.
        const auto scaled = std::nearbyint ((double) value * 10000.0);

        // NaN has to be caught before the clamp: it compares false with both limits and would pass
        // through, and casting it to an integer is undefined.
        if (std::isnan (scaled))
            return 0;

        return (std::int32_t) juce::jlimit ((double) std::numeric_limits<std::int32_t>::min(),
                                            (double) std::numeric_limits<std::int32_t>::max(), scaled);
    }

    std::uint32_t StepsPanel::textHash (const juce::String& text) noexcept
    {
        std::uint32_t hash = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            hash = 31u * hash + (std::uint32_t) p.getAndAdvance();

        return hash;
    }

    // The ids whose values parameterHash mixes in. A parameter that alters the drawing belongs in
    // this list; otherwise a change of its value leaves that hash as it was.
    juce::StringArray StepsPanel::renderParameterIds (const LaneDefinitions& lanes)
    {
        juce::StringArray result { "SCALE:MODE", "SCALE:KEY", "SCALE:SOURCE", "NOTE:TRANSPOSE", "NOTE:ROOTKEY",
                                   "NOTE:LENGTH", "PATTERN:ZOOM", "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:SOURCE" };

        for (int voice = 0; voice < SelkorEngine::numRhythmVoices; ++voice)
            for (auto* lane : { "trigger", "accent", "ratchet", "humanize" })
                for (auto* setting : { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION" })
                    result.add (selkor::rhythmVoiceParameterId (voice, lane, setting));

        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
            for (int kind = 0; kind < LaneDefinitions::numParameterKinds; ++kind)
                result.add (lanes.parameterId (lane, kind));

        return result;
    }

    //==============================================================================
    int StepsPanel::melodicPhraseLength() const noexcept
    {
        return std::max (1, engine.getPatternSteps (true, nullptr));
    }

    std::uint32_t StepsPanel::macroHash() const noexcept
    {
        auto hash = fnvOffsetBasis;

        for (const auto& macro : engine.cachedValues().macros)
        {
            hash = fnvAdd (hash, hashWordOf (loadCached (macro.value)));
            hash = fnvAdd (hash, hashWordOf (loadCached (macro.minimum)));
            hash = fnvAdd (hash, hashWordOf (loadCached (macro.maximum)));
        }

        return hash;
    }

    std::uint32_t StepsPanel::harmonyHash() const noexcept
    {
        const auto& harmony = engine.chordScale();

        // A fixed 0 while inactive keeps changes to the dormant root shift, mode or hash from
        // causing a repaint.
        if (! harmony.active.load())
            return 0;

        auto hash = fnvAdd (fnvOffsetBasis, harmony.rootShift.load());
        hash = fnvAdd (hash, harmony.mode.load());
        hash = fnvAdd (hash, harmony.followsRoot.load() ? 1 : 0);
        return fnvAdd (hash, (std::int32_t) harmony.hash.load());
    }

    // The first call keeps pointers to the atomic values, so later ticks only load and hash them.
    // They belong to engine.parameters, which must outlive the panel. Unknown ids give null and
    // are left out.
    std::uint32_t StepsPanel::parameterHash()
    {
        if (! renderParametersFound)
        {
            // Looked up once: the parameter set never changes while the panel lives.
            renderParametersFound = true;
            const auto idList = renderParameterIds (engine.lanes);
            renderParameters.reserve ((size_t) idList.size());

            for (const auto& id : idList)
                if (auto* value = engine.parameters.getRawParameterValue (id))
                    renderParameters.push_back (value);
        }

        auto hash = fnvOffsetBasis;

        for (const auto* value : renderParameters)
            hash = fnvAdd (hash, hashWordOf (value->load()));

        return hash;
    }

    std::uint32_t StepsPanel::laneClockHash() const noexcept
    {
        auto hash = fnvOffsetBasis;

        for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        {
            if (! engine.automationLanes.automationLaneFollowsSequencer (lane))
                continue;

            // The lane number goes in beside the pass, so lane 2 in pass 3 hashes differently from
            // lane 3 in pass 3, and a lane that leaves the sequencer's clock shows up as well.
            hash = fnvAdd (hash, lane);
            hash = fnvAdd (hash, automationPassOf (lane));
        }

        return hash;
    }

    StepsPanel::RenderKey StepsPanel::computeRenderKey (bool forced)
    {
        RenderKey key;
        const auto view = viewIndex();
        const auto melodicLength = melodicPhraseLength();

        key.playing = engine.isPlaybackRunning();
        key.forced = forced;
        key.stateRevision = engine.editCount().load();
        // Bits 1 and 2 mark the rhythm and chord views, 4 and 8 the shown deviation and automation
        // lanes. The chord view with automation alone gives 2 + 8 = 10; the melodic view with
        // neither gives 0.
        key.viewMask = (view == 1 ? 1 : 0) | (view == 2 ? 2 : 0) | (viewValue (ids::showDeviation) != 0 ? 4 : 0)
                     | (viewValue (ids::showAutomation) != 0 ? 8 : 0);
        key.page = layout.valid ? layout.currentPage : 0;
        key.width = getWidth();
        key.height = getHeight();

        // When stopped, these three keep the defaults of a fresh key, so a position that moves
        // without playback does not look like a moving playhead.
        if (key.playing)
        {
            key.melodicStep = engine.playingStepIn (melodicLength);
            key.rhythmPosition = engine.getRhythmPlayPosition();
            key.chordPosition = engine.getChordPlayPosition();
        }

        key.stepInPhrase = layout.valid ? playingStepInPhrase (layout.phraseLength) : -1;
        key.melodicPass = engine.getPlayPosition (melodicLength);
        // Needs the positions stored above. Within a pass only the position changes, which
        // compareRenderKeys rates 1; entering the next pass raises the rating to 2.
        key.rhythmPass = stepsRedrawPartPass (key.rhythmPosition, engine.getRhythmPatternLength());
        key.chordPass = stepsRedrawPartPass (key.chordPosition, engine.chordStepCount());
        key.macroHash = macroHash();
        key.fill = engine.melodicConditions().fill.load();
        key.variantPending = engine.variants.futureIndex.load() != Service::VariantManager::none;
        key.inputKey = engine.recordPosition();
        key.harmonyHash = harmonyHash();
        key.parameterHash = parameterHash();

        if (const auto* pinned = engine.pinnedSnapshot())
            key.snapshot = pinned;
        else
            key.snapshot = engine.currentSnapshot().load();

        key.laneClockHash = laneClockHash();
        key.trainingSetHash = textHash (engine.getRhythmTrainingSet());
        return key;
    }

    // Rates the difference: 2 asks for a whole repaint, 1 for the playhead's columns, 0 for
    // nothing. The forced flag counts only while stopped; during playback the other fields decide.
    // A field added to RenderKey has no effect until it is compared here.
    int StepsPanel::compareRenderKeys (const RenderKey& previous, const RenderKey& next) noexcept
    {
        if (next.forced && ! next.playing)
            return 2;

        if (previous.stateRevision != next.stateRevision || previous.playing != next.playing
            || previous.viewMask != next.viewMask || previous.page != next.page || previous.width != next.width
            || previous.height != next.height || previous.macroHash != next.macroHash
            || previous.melodicPass != next.melodicPass || previous.rhythmPass != next.rhythmPass
            || previous.chordPass != next.chordPass || previous.fill != next.fill
            || previous.variantPending != next.variantPending || previous.inputKey != next.inputKey
            || previous.harmonyHash != next.harmonyHash || previous.parameterHash != next.parameterHash
            || previous.snapshot != next.snapshot || previous.laneClockHash != next.laneClockHash
            || previous.trainingSetHash != next.trainingSetHash)
            return 2;

        if (previous.melodicStep != next.melodicStep || previous.rhythmPosition != next.rhythmPosition
            || previous.chordPosition != next.chordPosition || previous.stepInPhrase != next.stepInPhrase)
            return 1;

        return 0;
    }

    void StepsPanel::notePlayingColumns()
    {
        // The lane panels wash the playing column while they paint; what each would wash now is
        // what the comparison below holds against the column it remembered drawing.
        const auto playing = engine.isPlaybackRunning();

        for (StepGridChild* child : { (StepGridChild*) melodicAspects.get(), (StepGridChild*) chordAspects.get(),
                                      (StepGridChild*) rhythmAspects.get(), (StepGridChild*) deviationEditorPanel.get(),
                                      (StepGridChild*) automationPanel.get() })
            child->playheadColumn = playing && child->isVisible() ? child->playingColumn() : -1;
    }

    // previousKey is replaced before anything is repainted, so each change is answered once. The
    // return value is the rating of the comparison: a 1 stays 1 even if the playhead-only path
    // failed and the whole panel was repainted.
    int StepsPanel::refreshForTick (bool forced)
    {
        notePlayingColumns();
        const auto key = computeRenderKey (forced);
        const auto result = compareRenderKeys (previousKey, key);
        previousKey = key;

        if (result == 2 || (result == 1 && ! repaintPlayheadOnly (key)))
        {
            repaintWhole (*this);
            rememberPlayhead (key);
        }

        return result;
    }

    //==============================================================================
    StepsPanel::ColumnRanges StepsPanel::playheadRepaintRanges (int oldStep, int newStep, int lead, int firstStep,
                                                                int count, int tail) noexcept
    {
        // One half-open range for the column the playhead leaves and one for the column it enters;
        // a step off the page adds none. Each has one column of margin on both sides, plus lead
        // before and tail after, cut to the page. On page 0..16 with lead 2 and tail 1, step 4
        // gives 1..7 and step 0 gives 0..3.
        ColumnRanges result;
        const auto end = std::max (firstStep, count < 1 ? firstStep : firstStep + count);

        for (const auto step : { oldStep, newStep })
        {
            if (step < firstStep || step >= end)
                continue;

            const auto start = std::max (firstStep, step - std::max (lead, 0) - 1);
            const auto stop = std::min (end, std::max (start, step + 2 + (tail >= 1 ? tail : 0)));

            if (stop > start)
                result.ranges[(size_t) result.count++] = { start, stop };
        }

        return result;
    }

    // Covers columns a up to but not including b, with 2 pixels to spare on each side and the
    // edges rounded outwards. A step starting at 40.5 and 10.25 wide spans 38.5 to 52.75, hence x
    // 38 and width 15.
    juce::Rectangle<int> StepsPanel::columnRectangle (const Geometry& geometry, int a, int b, int height) noexcept
    {
        const auto left = geometry.stepLeft (a) - 2.0f;
        const auto right = left + (float) (b - a) * geometry.stepWidth + 4.0f;
        const auto x = (int) std::floor (left);
        return { x, 0, (int) std::ceil (right) - x, height };
    }

    bool StepsPanel::isOnShownPage (int step) const noexcept
    {
        return step >= layout.firstStep && step < layout.firstStep + layout.stepsOnPage;
    }

    // The column and whole repaints below go through here, so onRedraw hears of the same area that
    // was queued. A direct call to repaint would escape that report.
    void StepsPanel::repaintArea (juce::Component& component, juce::Rectangle<int> area)
    {
        component.repaint (area);

        if (onRedraw != nullptr)
            onRedraw (component, area);
    }

    void StepsPanel::repaintWhole (juce::Component& component)
    {
        repaintArea (component, component.getLocalBounds());
    }

    void StepsPanel::repaintColumns (juce::Component& child, int a, int b)
    {
        repaintArea (child, columnRectangle (layout, a, b, child.getHeight()));
    }

    // Equal neighbours are sent once: repaintMelodicStep passes the same step as old and new,
    // which yields the same range twice.
    void StepsPanel::repaintRanges (juce::Component& child, const ColumnRanges& ranges)
    {
        if (! child.isVisible() || child.getBounds().isEmpty())
            return;

        for (int i = 0; i < ranges.count; ++i)
            if (i == 0 || ! (ranges.ranges[(size_t) i] == ranges.ranges[(size_t) i - 1]))
                repaintColumns (child, ranges.ranges[(size_t) i].start, ranges.ranges[(size_t) i].end);
    }

    // Moves one lane panel from its remembered column to the current one; false tells the caller
    // to fall back to a whole repaint. For a visible child, wholeWhenChanged repaints it on any
    // change, wholeWhenBackward only when the column jumps back, and forwardOnly fails on such a
    // jump.
    bool StepsPanel::repaintLaneColumn (StepGridChild& child, int& remembered, ColumnMove move)
    {
        // Kept even when the move fails: a full repaint follows, which remembers it anyway.
        const auto now = child.currentColumn();
        const auto before = std::exchange (remembered, now);

        if (! child.isVisible() || now == before)
            return true;

        if (move == ColumnMove::wholeWhenChanged)
        {
            repaintWhole (child);
            return true;
        }

        // No range can be built without a column at both ends. wholeWhenChanged has already
        // returned, so it copes with a column that appears or disappears.
        if (now < 0 || before < 0)
            return false;

        if (now < before)
        {
            if (move != ColumnMove::wholeWhenBackward)
                return false;

            repaintWhole (child);
            return true;
        }

        // Both ends are included, so skipped columns are covered: a move from 3 to 5 repaints 3, 4
        // and 5.
        repaintColumns (child, before, now + 1);
        return true;
    }

    // Folds the running position into the timeline: position 37 with 16 steps is step 5. The
    // length is capped at 128, and -1 stands for no step.
    int StepsPanel::chordTimelineStep (const RenderKey& key) const noexcept
    {
        const auto length = juce::jlimit (0, 128, engine.chordStepCount());

        if (! key.playing || key.chordPosition < 0 || length <= 0)
            return -1;

        return stepsRedrawWrap (key.chordPosition, length);
    }

    StepGridChild& StepsPanel::shownAspectRows() const noexcept
    {
        if (viewIndex() == 2)
            return *chordAspects;

        return *rhythmAspects;
    }

    // A step backwards, such as the wrap from 15 to 0, and a change to or from -1 are left to the
    // whole repaint. Inside one block the crossed columns are enough; entering another repaints
    // the whole chord panel.
    bool StepsPanel::repaintChordPlayhead (const RenderKey& key)
    {
        const auto chordStep = chordTimelineStep (key);

        if (chordStep != drawn.chordStep)
        {
            if (chordStep < 0 || drawn.chordStep < 0 || chordStep < drawn.chordStep)
                return false;

            if (chordPanel->isVisible())
            {
                const auto block = chordPanel->blockStartAt (chordStep);

                if (block >= 0 && block == chordPanel->blockStartAt (drawn.chordStep))
                {
                    repaintColumns (*chordPanel, drawn.chordStep, chordStep + 1);
                }
                else
                {
                    ++drawn.chordBlockChanges;
                    repaintWhole (*chordPanel);
                }
            }
        }

        // A failure ends the chain and leaves later panels with their old columns, which
        // rememberPlayhead then replaces.
        if (! repaintLaneColumn (*chordAspects, drawn.aspectColumn, ColumnMove::forwardOnly)
            || ! repaintLaneColumn (*deviationEditorPanel, drawn.deviationColumn, ColumnMove::forwardOnly)
            || ! repaintLaneColumn (*automationPanel, drawn.automationColumn, ColumnMove::forwardOnly))
            return false;

        drawn.chordStep = chordStep;
        drawn.stepInPhrase = key.stepInPhrase;
        return true;
    }

    // More tolerant than the chord view: the deviation editor is repainted whole on any change of
    // column, and the automation panel whole on a jump back, without giving up the playhead-only
    // path.
    bool StepsPanel::repaintRhythmPlayhead (const RenderKey& key)
    {
        if (key.rhythmPosition != drawn.rhythmPosition && ! rhythmPanel->repaintPlayhead (drawn.rhythmPosition, key.rhythmPosition))
            return false;

        if (! repaintLaneColumn (*rhythmAspects, drawn.aspectColumn, ColumnMove::forwardOnly)
            || ! repaintLaneColumn (*deviationEditorPanel, drawn.deviationColumn, ColumnMove::wholeWhenChanged)
            || ! repaintLaneColumn (*automationPanel, drawn.automationColumn, ColumnMove::wholeWhenBackward))
            return false;

        drawn.rhythmPosition = key.rhythmPosition;
        drawn.stepInPhrase = key.stepInPhrase;
        return true;
    }

    // Asks the engine for the step again, as rememberPlayhead does, instead of taking the key's.
    // Both steps must be on the shown page, or one would yield no range. A wrap within the page
    // works, since 15 and 0 simply give two separate ranges.
    bool StepsPanel::repaintMelodicPlayhead (const RenderKey&)
    {
        const auto step = engine.playingStepIn (melodicPhraseLength());

        if (step < 0 || drawn.melodicStep < 0 || ! isOnShownPage (step) || ! isOnShownPage (drawn.melodicStep))
            return false;

        if (step == drawn.melodicStep)
            return true;

        const auto spill = melodicPanel->overhang;
        const auto ranges = playheadRepaintRanges (drawn.melodicStep, step, spill, layout.firstStep, layout.stepsOnPage, spill);

        for (juce::Component* child : { (juce::Component*) melodicPanel.get(), (juce::Component*) melodicAspects.get(),
                                        (juce::Component*) deviationEditorPanel.get(), (juce::Component*) automationPanel.get() })
            repaintRanges (*child, ranges);

        // The keyboard column left of the steps shows the playing note.
        if (melodicPanel->isVisible())
            repaintArea (*melodicPanel, { 0, 0, (int) std::ceil (layout.stepsLeft()), melodicPanel->getHeight() });

        drawn.melodicStep = step;
        return true;
    }

    // Unlike the melodic path, the rhythm and chord paths first need the old and new phrase step
    // on the shown page.
    bool StepsPanel::repaintPlayheadOnly (const RenderKey& key)
    {
        if (! layout.valid || ! key.playing)
            return false;

        const auto view = viewIndex();

        if (view == 0)
            return repaintMelodicPlayhead (key);

        if (key.stepInPhrase < 0 || drawn.stepInPhrase < 0 || ! isOnShownPage (key.stepInPhrase)
            || ! isOnShownPage (drawn.stepInPhrase))
            return false;

        return view == 2 ? repaintChordPlayhead (key) : repaintRhythmPlayhead (key);
    }

    // Goes with a whole repaint; without it the next playhead-only repaint would start from an
    // outdated column. The overhangs can be cleared here because JUCE paints later, not inside
    // repaint().
    void StepsPanel::rememberPlayhead (const RenderKey& key)
    {
        // The grids measure their overhangs again while they paint.
        melodicPanel->overhang = 0;
        rhythmPanel->overhang = 0;
        rhythmPanel->overhangMeasured = false;

        drawn.melodicStep = key.playing && layout.valid ? engine.playingStepIn (melodicPhraseLength()) : -1;
        drawn.rhythmPosition = key.playing ? key.rhythmPosition : -1;
        drawn.chordStep = chordTimelineStep (key);
        drawn.stepInPhrase = key.stepInPhrase;
        drawn.aspectColumn = shownAspectRows().currentColumn();
        drawn.deviationColumn = deviationEditorPanel->currentColumn();
        drawn.automationColumn = automationPanel->currentColumn();
    }

    //==============================================================================
    void StepsPanel::repaintMelodicStep (int step)
    {
        if (! layout.valid || viewIndex() != 0)
            return;

        // Columns count from the start of the phrase: with an offset of 16, step 20 is column 4.
        const auto column = step - layout.phraseOffset;

        if (! isOnShownPage (column))
            return;

        const auto spill = melodicPanel->overhang;
        const auto ranges = playheadRepaintRanges (column, column, spill, layout.firstStep, layout.stepsOnPage, spill);
        repaintRanges (*melodicPanel, ranges);
        repaintRanges (*melodicAspects, ranges);
    }

    // The guards come before lastEditedVoice is set, so a call made in another view leaves it
    // unchanged.
    void StepsPanel::repaintRhythmVoice (int voice)
    {
        if (! layout.valid || viewIndex() != 1 || voice < 0)
            return;

        drawn.lastEditedVoice = voice;
        rhythmPanel->repaintVoice (voice);
    }
}
