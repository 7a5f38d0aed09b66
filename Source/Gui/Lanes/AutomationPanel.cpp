/*
 * Draws and edits the one automation lane the engine's cached values name as shown: a curve of
 * value bars over a row of gate dots, with a lane header beside the gates. Geometry comes from the
 * steps panel in that panel's coordinates, so painting shifts the graphics origin, and mouse and
 * hover points are shifted the other way before they are compared. Lane data is read from the
 * engine on demand; between calls this code keeps just the drag state, the held curve value and
 * scratch or hover data. A press opens an undo action and sets the drag mode, later drag events
 * write into that same action, and the release clears the mode.
 */
#include "Gui/Lanes/AutomationPanel.h"

#include "Gui/Controls/FittedText.h"
#include "Gui/Lanes/LaneColours.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Sequencer/AutomationLaneBlock.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        // Marks a step that has no drawn value of its own. Readers test with "greater than", so a
        // real step value must lie above it.
        constexpr float automationUnsetValue = unsetAutomationStepValue;

        /** The playing step when it lies on the lane's shown page; -1 otherwise. */
        int automationPageColumn (const AutomationPanel::LaneAreas& a, int playing) noexcept
        {
            // The result stays a phrase step and is not made relative to the page: with firstStep
            // 16 and 16 steps on the page, step 20 returns 20 and step 32 returns -1.
            return playing >= a.firstStep && playing < a.firstStep + a.stepsOnPage ? playing : -1;
        }

        // Positions in the lane record's numbers (its binding order).
        constexpr size_t automationChannelNumber = 12;
        // The two limits may be stored in either order; rangeOf sorts them, so read the range
        // through it and not through these positions directly.
        constexpr size_t automationRangeMinNumber = 16;
        constexpr size_t automationRangeMaxNumber = 17;
        constexpr int automationIconPaste = 4;
        constexpr int automationIconDice = 10;
        constexpr int automationIconMutate = 11;

        const juce::Colour automationRangeLine (0xff808080);
        const juce::Colour automationBaselineDash (0xff555555);
        const juce::Colour automationBaselineText (0xffd3d3d3);
        const juce::Colour automationChordSegment (0xffa563f0);
        const juce::Colour automationMutedGrey (0xff808080);
        const juce::Colour automationUnsetLed (0xff555555);

        // Remainder that stays in 0 to divisor - 1 for negative values too: -3 with divisor 16
        // gives -3, then 13. A divisor of zero or less yields 0 and avoids the division.
        int automationModulo (int value, int divisor) noexcept
        {
            return divisor > 0 ? ((value % divisor) + divisor) % divisor : 0;
        }

        // The lane's text id, used to find its node in the state tree. The index is clamped, so a
        // lane outside the table gives the nearest valid id and no read past its end.
        juce::String automationViewLaneId (int lane)
        {
            return LaneDefinitions::names()[(size_t) juce::jlimit (0, LaneDefinitions::numLanes - 1, lane)];
        }
    }

    AutomationPanel::AutomationPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host)
    {
        addButton.setButtonText ("+ add a lane");
        addButton.setTitle ("Add automation lane");
        addButton.setTooltip ("Assign the lowest free automation lane to this sequencer and show it");
        addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The button takes no lane number: the steps panel picks the lane, and the next paint
        // finds it through shownLane.
        addButton.onClick = [this] { panel.assignFreeAutomationLane(); };
        // Added without being made visible. placeAddButton alone shows it, once a paint has found
        // that no lane is shown and that one is free.
        addChildComponent (addButton);
        header.loadIcons();
    }

    AutomationPanel::~AutomationPanel() = default;

    //==============================================================================
    int AutomationPanel::shownLane() const noexcept
    {
        // Read afresh on each call, so a change of the shown lane needs no notice here, only a
        // repaint.
        return loadCached (engine.cachedValues().shownAutomationLane);
    }

    // Mouse and hover points arrive relative to this component, while LaneAreas is measured in the
    // steps panel. Convert with this before comparing the two.
    juce::Point<float> AutomationPanel::toPanel (juce::Point<float> point) const noexcept
    {
        return point + getPosition().toFloat();
    }

    // Fills the rectangles and step counts that painting, hit testing and editing share, so a dot
    // is drawn where it can be pressed. On false the struct may be untouched or partly unusable,
    // so callers must test the result before using it.
    bool AutomationPanel::laneAreas (LaneAreas& a) const
    {
        if (geometry == nullptr || ! geometry->valid)
            return false;

        const auto& geo = *geometry;
        const auto lane = shownLane();

        // The negated comparison also rejects a step width that is not a number, which a plain "<=
        // 0" would let through. Later code divides by this width.
        if (lane < firstAutomationLane || lane > lastAutomationLane || geo.phraseLength <= 0 || ! (geo.stepWidth > 0.0f))
            return false;

        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);

        a.lane = lane;
        a.stepOffset = geo.phraseOffset;
        a.stepCount = geo.phraseLength;
        a.firstStep = geo.firstStep;
        a.stepsOnPage = geo.stepsOnPage;
        a.stepWidth = geo.stepWidth;
        a.x0 = geo.stepsLeft();
        const auto scaledRow = geo.rowUnit * geo.rowScale;
        // A row scale that gives zero, a negative number or no number at all falls back to the
        // unscaled row unit, so the gate row keeps a height.
        a.rowHeight = scaledRow > 0.0f ? scaledRow : geo.rowUnit;
        a.top = (float) top;
        a.height = (float) height;
        // The gate row takes the bottom of the view and the curve gets the rest less 12 px above
        // and below. With height 200 and row height 30 the gates start at 170 and the curve runs
        // from 12 to 158. The lower bounds of 1 keep curveHeight usable as a divisor in
        // writeCurveValue.
        const auto aboveGates = std::max ((float) height - a.rowHeight, 1.0f);
        a.gateTop = a.top + aboveGates;
        a.curveTop = a.top + 12.0f;
        a.curveHeight = std::max (aboveGates - 24.0f, 1.0f);
        a.contentRight = (float) geo.innerWidth;
        return std::isfinite (a.rowHeight) && std::isfinite (a.x0);
    }

    bool AutomationPanel::hasFreeLane() const noexcept
    {
        return engine.automationLanes.countUnclockedAutomationLanes() > 0;
    }

    juce::String AutomationPanel::emptyStateMessage() const
    {
        return hasFreeLane() ? "No automation attached - press + to assign a lane"
                             : "No automation attached - every automation lane is already in use";
    }

    bool AutomationPanel::followsSequencer (int lane) const noexcept
    {
        return engine.automationLanes.automationLaneFollowsSequencer (lane);
    }

    // The number of whole lengths the lane has run through, or -1 for a lane that does not follow
    // the sequencer. A position of 37 in a lane of length 16 gives pass 2; the lower bound of 1
    // prevents a division by a zero length.
    int AutomationPanel::lanePass (int lane) const noexcept
    {
        if (! followsSequencer (lane))
            return -1;

        return (int) (engine.automationLanes.automationLanePosition (lane, 0)
                      / std::max (1, engine.automationLanes.automationLaneLength (lane)));
    }

    // Asks the engine for the lane's resulting value at the step, unlike storedGate, which reads
    // what was placed by hand. The step is absolute, meaning it already includes the phrase
    // offset.
    bool AutomationPanel::firesAt (int lane, int absoluteStep, const LaneAreas& a) const noexcept
    {
        return engine.laneValueAt (lane, lanePass (lane), absoluteStep, a.stepOffset, a.stepCount) != 0;
    }

    // Decides which of a lane's two stored step banks a read or write concerns: the second one
    // where the phrase lane is non-zero at that step. The step counts from the start of the phrase
    // and the offset is added here. A lane that follows the sequencer stays on the first bank, so
    // reads and writes must both ask this.
    bool AutomationPanel::usesSecondBank (int lane, int step, int stepOffset, int stepCount) const noexcept
    {
        return ! followsSequencer (lane) && engine.laneValueAt (phraseLane, -1, stepOffset + step, stepOffset, stepCount) != 0;
    }

    int AutomationPanel::storedGate (int lane, int step, const LaneAreas& a) const noexcept
    {
        return engine.getLaneStepValue (step, lane, usesSecondBank (lane, step, a.stepOffset, a.stepCount));
    }

    // The lane's output limits in percent, sorted and clamped to 0 to 100: stored limits of 80 and
    // 20 come back as low 20, high 80. Without a record the full range is returned.
    void AutomationPanel::rangeOf (int lane, int& low, int& high) const noexcept
    {
        low = 0;
        high = 100;

        if (const auto* record = engine.getAutomationLane (lane))
        {
            const auto a = juce::jlimit (0, 100, record->numbers[automationRangeMinNumber].get().get());
            const auto b = juce::jlimit (0, 100, record->numbers[automationRangeMaxNumber].get().get());
            low = std::min (a, b);
            high = std::max (a, b);
        }
    }

    // The level a step takes when it does not fire or has no value. The stored setting goes
    // through the engine's modulation first and is limited to the lane's range afterwards, so
    // modulation cannot push it outside low to high.
    float AutomationPanel::baselineOf (int lane, int low, int high) const noexcept
    {
        float stored = 0.0f;

        if (const auto* settings = engine.getLaneSettings (lane))
            stored = (float) settings->values[LaneSettingsRecord::baselineSetting].get().get();

        const auto b = engine.modulatedParameterValue (engine.lanes.parameterId (lane, LaneDefinitions::baseline), stored);
        return b < (float) low ? (float) low : std::min (b, (float) high);
    }

    AutomationPanel::DeviceRange AutomationPanel::currentDeviceRange() const
    {
        if (controls == nullptr)
            return {};

        // The labels are passed as a pointer into the controls panel and not copied. Use the
        // result within the current call and do not keep it.
        return { controls->valueMin, controls->valueMax, controls->valueOffset, &controls->valueLabels };
    }

    // Tells whether the device lane matters for this lane's look. With a channel above 0, or when
    // the lane follows the sequencer, device differences must not break a run of equal steps into
    // separate bars.
    bool AutomationPanel::splitsOnDevice (int lane) const noexcept
    {
        const auto* record = engine.getAutomationLane (lane);
        return record != nullptr && record->numbers[automationChannelNumber].get().get() <= 0 && ! followsSequencer (lane);
    }

    AutomationPanel::StepFlags AutomationPanel::stepFlags (const LaneAreas& a, int step) const noexcept
    {
        StepFlags flags;
        const auto absolute = a.stepOffset + step;
        flags.active = firesAt (a.lane, absolute, a);

        // The mute and device lanes are consulted only for a lane that does not follow the
        // sequencer; otherwise both flags keep their defaults.
        if (! followsSequencer (a.lane))
        {
            // The mute lane's answer already carries the trig-condition overlay where this thread has it on.
            flags.muted = engine.laneValueAt (muteLane, -1, absolute, a.stepOffset, a.stepCount) != 0;
            flags.device = engine.laneValueAt (deviceLane, -1, absolute, a.stepOffset, a.stepCount) != 0;
        }

        return flags;
    }

    // Works out the level at which a step is drawn and the device value that goes with it. The
    // caller passes in whether the step fires, since paintBars already holds that answer in its
    // flags.
    AutomationPanel::ShownValue AutomationPanel::shownValue (const LaneAreas& a, int step, bool fires) const noexcept
    {
        ShownValue shown;
        int low = 0, high = 100;
        rangeOf (a.lane, low, high);
        const auto baseline = baselineOf (a.lane, low, high);
        const auto absolute = a.stepOffset + step;
        auto value = automationUnsetValue;

        // The absolute step is checked against 0 to 127 before the state is read; outside it the
        // step counts as unset and shows the baseline.
        if (engine.getAutomationLane (a.lane) != nullptr && absolute >= 0 && absolute < 128)
            value = storedStepValue (a.lane, absolute);

        // Both conditions are needed: a step with a drawn value that does not fire still shows the
        // baseline, so drawing a curve alone does not move the bar.
        if (value > automationUnsetValue && fires)
            shown.percent = (float) SelkorEngine::scalePercentIntoRange (std::min (value, 100.0f), low, high);
        else
        {
            shown.percent = baseline;
            shown.baseline = true;
        }

        shown.percent = std::max (shown.percent, 0.0f);
        const auto range = currentDeviceRange();
        // Maps the percentage onto the device's range: 50 per cent of 0 to 127 is 63.5 and gives
        // 63. Flooring rounds the same way below zero, where a plain cast would not: -64 to 63 at
        // 50 per cent is -0.5 and gives -1, not 0.
        shown.deviceValue = (int) std::floor ((float) range.valueMin + (float) (range.valueMax - range.valueMin) * shown.percent / 100.0f);
        return shown;
    }

    float AutomationPanel::storedStepValue (int lane, int absoluteStep) const
    {
        return automationLaneStepValue (getAutomationLane (engine.parameters.state, automationViewLaneId (lane)), absoluteStep);
    }

    // The text written at a bar. The first matching device label wins, so the order of overlapping
    // labels matters. Otherwise a lane with a type shows the number less the offset, for example
    // 64 with offset 64 reads "0", and a lane of type 0 shows nothing.
    juce::String AutomationPanel::valueText (int deviceValue) const
    {
        const auto range = currentDeviceRange();

        if (range.labels != nullptr)
            for (const auto& label : *range.labels)
                if (label.matches (deviceValue))
                    return label.text;

        const auto* record = engine.getAutomationLane (shownLane());

        if (record != nullptr && record->numbers[(size_t) AutomationLaneRecord::typeNumber].get().get() != 0)
            return juce::String (deviceValue - range.valueOffset);

        return {};
    }

    juce::String AutomationPanel::defaultLaneName (int lane) const
    {
        // Numbers the automation lanes from 1, so the first one, lane 11, becomes "Automation 1".
        return "Automation " + juce::String (lane - firstAutomationLane + 1);
    }

    juce::String AutomationPanel::laneTitle (int lane) const
    {
        if (const auto* record = engine.getAutomationLane (lane))
            if (const auto own = record->texts[(size_t) AutomationLaneRecord::nameText].get(); own.isNotEmpty())
                return own;

        return defaultLaneName (lane);
    }

    // The tests run in order of precedence: a chord clock, then a rhythm voice clock, then a fixed
    // channel, and only then the step's device flag, blue when set and red when not. That last
    // case is the one in which splitsOnDevice lets device changes start a new bar.
    juce::Colour AutomationPanel::segmentColour (int lane, bool device) const
    {
        const auto clock = engine.automationLanes.automationLaneClockRaw (lane);

        if (AutomationLaneClock::followsChord (clock))
            return automationChordSegment;

        if (AutomationLaneClock::followsRhythmVoice (clock))
            return juce::Colour::fromHSV (125.0f / 360.0f, 1.0f, 0.5f, 1.0f);

        if (const auto* record = engine.getAutomationLane (lane); record != nullptr && record->numbers[automationChannelNumber].get().get() > 0)
            return selkor::laneChipColour (lane);

        return device ? juce::Colour (0xff0000ff) : juce::Colour (0xffff0000);
    }

    //==============================================================================
    int AutomationPanel::playingStep() const noexcept
    {
        if (geometry == nullptr || ! geometry->valid || ! engine.isPlaybackRunning())
            return -1;

        const auto n = geometry->phraseLength;

        if (n <= 0)
            return -1;

        const auto& values = engine.cachedValues();

        if (loadCached (values.showChord) != 0 || loadCached (values.showRhythm) != 0)
        {
            // Both clocks' positions follow the bond's shared one, scaled, while this instance follows a bond.
            const auto position = loadCached (values.showChord) != 0 ? engine.getChordPlayPosition()
                                                                      : engine.getRhythmPlayPosition();
            return position >= 0 ? automationModulo (position, n) : -1;
        }

        return engine.playingStepIn (n);
    }

    int AutomationPanel::playingColumn() const
    {
        LaneAreas a;

        if (! laneAreas (a))
            return -1;

        return automationPageColumn (a, playingStep());
    }

    //==============================================================================
    void AutomationPanel::placeAddButton (bool show, float top, float height, float x0, float width)
    {
        if (show && hasFreeLane() && height > 0.0f && width > 0.0f)
        {
            const auto buttonWidth = std::min (width, 160.0f);
            addButton.setBounds (juce::roundToInt (x0 + (width - buttonWidth) * 0.5f) - getX(),
                                 juce::roundToInt ((height - 58.0f) * 0.5f + top + 32.0f - (float) getY()),
                                 juce::roundToInt (buttonWidth), 26);
            addButton.setVisible (true);
        }
        else
        {
            addButton.setVisible (false);
        }
    }

    void AutomationPanel::paintEmptyState (juce::Graphics& g)
    {
        // No null check is made here: paint has already verified the geometry, and has moved the
        // origin to panel coordinates, which the text below relies on.
        const auto& geo = *geometry;
        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);
        const auto x0 = geo.stepsLeft();
        const auto pageWidth = (float) geo.stepsOnPage * geo.stepWidth;
        // The steps panel's band is at least 1 px high; a view of no height shows nothing.
        placeAddButton (true, (float) top, getHeight() > 0 ? (float) height : 0.0f, x0, pageWidth);

        if (geo.phraseLength <= 0 || ! (geo.stepWidth > 0.0f) || getHeight() <= 0)
            return;

        // The message (22 px), a gap of 10 and the button (26) make one block centred in the view.
        const auto blockHeight = hasFreeLane() ? 58.0f : 22.0f;
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawFittedText (emptyStateMessage(), juce::roundToInt (x0), juce::roundToInt (((float) height - blockHeight) * 0.5f + (float) top),
                          juce::roundToInt (pageWidth), 22, juce::Justification::centred, 1);
    }

    void AutomationPanel::paint (juce::Graphics& g)
    {
        panel.updatePaging();

        if (geometry == nullptr || ! geometry->valid)
        {
            addButton.setVisible (false);
            return;
        }

        // From here on all drawing, and the clip bounds read by the helpers, are in the steps
        // panel's coordinates, the same as LaneAreas. Anything drawn before this line would be
        // placed relative to this component.
        g.addTransform (juce::AffineTransform::translation ((float) -getX(), (float) -getY()));
        LaneAreas a;

        if (shownLane() < firstAutomationLane || shownLane() > lastAutomationLane)
        {
            paintEmptyState (g);
            return;
        }

        addButton.setVisible (false);

        if (! laneAreas (a))
            return;

        panel.drawBeatLines (g, a.x0, a.stepWidth, a.stepCount, a.top, a.gateTop, 0.35f, 0.2f);

        int low = 0, high = 100;
        rangeOf (a.lane, low, high);
        // The bars need the baseline's height as well, to decide on which side of it their glow
        // and text go, so it is computed once and handed on.
        const auto baseY = a.yOf (baselineOf (a.lane, low, high));

        if (low != 0 || high != 100)
        {
            g.setColour (automationRangeLine.withAlpha (0.45f));
            for (const auto limit : { low, high })
                g.drawHorizontalLine (juce::roundToInt (a.yOf ((float) limit)), a.x0, a.contentRight);
        }

        paintBaseline (g, a, baseY);

        // A member is reused so that repeated paints, as during playback, need not allocate each
        // time. Resizing keeps old entries, but the loop below overwrites all stepCount of them.
        auto& flags = flagsScratch;
        flags.resize ((size_t) a.stepCount);

        for (int j = 0; j < a.stepCount; ++j)
            flags[(size_t) j] = stepFlags (a, j);

        {
            juce::Graphics::ScopedSaveState state (g);
            // Keeps bars that begin on an earlier page from being drawn over the header left of
            // the first shown step. The clip is deliberately huge vertically so that it limits
            // only sideways, and the scope ends before the gate row and header are drawn.
            g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (a.x0), -100000,
                                                      juce::roundToInt (128.0f * a.stepWidth), 200000));
            paintBars (g, a, flags, baseY, currentDeviceRange());
        }

        const auto playing = playingStep();

        // The playing step may be on another page, in which case no column is tinted. The tint
        // comes after the bars and before the gate dots, so the dots stay at full strength.
        if (automationPageColumn (a, playing) >= 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.04f));
            g.fillRect (juce::Rectangle<float> (a.stepLeft (playing), a.curveTop, a.stepWidth,
                                                a.gateTop + a.rowHeight - a.curveTop));
        }

        paintGateRow (g, a, flags, playing);

        const auto& geo = *geometry;
        // The left edge, gate top and row height given here match those given to hitTestLaneHeader
        // in mouseDown and hoverInfo. Change them together, or the die and mutate icons will
        // respond beside where they are drawn.
        drawLaneHeader (g, engine, panel, header, a.lane, panel.isLaneSetUp (a.lane), geo.centringOffset + (float) geo.leftMargin,
                        a.gateTop, a.rowHeight, a.stepWidth, geo.laneColumnSteps, a.stepCount, a.stepOffset);
    }

    void AutomationPanel::paintBaseline (juce::Graphics& g, const LaneAreas& a, float baseY)
    {
        const auto label = panel.laneDisplayName (a.lane, defaultLaneName (a.lane)) + " Baseline";
        const juce::Rectangle<int> box (juce::roundToInt (a.x0 + 10.0f), juce::roundToInt (baseY - 12.0f),
                                        juce::roundToInt (a.contentRight - a.x0 - 10.0f), 20);
        const auto font = g.getCurrentFont();
        const auto text = selkor::abbreviateToWidth (font, label, (float) box.getWidth(), selkor::AbbreviationMode::keepHalf);
        const auto textWidth = font.getStringWidthFloat (text);

        if (a.contentRight > a.x0 + textWidth + 20.0f)
        {
            juce::Path line, dashed;
            line.startNewSubPath (a.x0 + textWidth + 20.0f, baseY);
            line.lineTo (a.contentRight, baseY);
            const float dashes[] { 5.0f, 5.0f };
            juce::PathStrokeType (3.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (automationBaselineDash);
            g.fillPath (dashed);
        }

        g.setColour (automationBaselineText);
        selkor::drawTextFitted (g, text, box, juce::Justification::centredLeft);

        hitZonesFor (labelZones, -1);
        const auto zoneWidth = std::min (juce::roundToInt (textWidth + 20.0f) - 10, box.getWidth());

        // A hover zone is stored only when the label had to be shortened, so hoverInfo can show
        // the full text. The zone is in panel coordinates and limited to the text, leaving the
        // rest of the baseline to the step bubbles.
        if (text != label && label.isNotEmpty() && zoneWidth > 0)
            labelZones[-1].push_back ({ box.withWidth (zoneWidth), label });
    }

    // Draws one bar for each run of neighbouring steps with equal level and equal flags. It walks
    // the whole phrase and not just the page, because a run that reaches into view may have
    // started earlier. The flags must hold at least stepCount entries.
    void AutomationPanel::paintBars (juce::Graphics& g, const LaneAreas& a, const std::vector<StepFlags>& flags, float baseY,
                                     const DeviceRange& range)
    {
        if (engine.getAutomationLane (a.lane) == nullptr)
            return;

        const auto setUp = panel.isLaneSetUp (a.lane);
        const auto splits = splitsOnDevice (a.lane);
        const auto clip = g.getClipBounds().toFloat();
        // Shown percentages are never below 0, so -2 differs from any of them and the first step
        // always starts a bar.
        auto previous = -2.0f;
        StepFlags previousFlags;
        // Two steps can share a bar only if they would get the same colour: the mute flags must
        // agree, and the device flags too when the device decides the colour.
        const auto sameRun = [splits] (const StepFlags& x, const StepFlags& y)
        { return x.muted == y.muted && (! splits || x.device == y.device); };

        for (int k = 0; k < a.stepCount; ++k)
        {
            const auto& f = flags[(size_t) k];
            const auto shown = shownValue (a, k, f.active);
            const auto v = shown.percent;
            const auto startsBar = std::abs (v - previous) > 1.0e-6f || ! sameRun (f, previousFlags);
            // Stored before either early exit below, since the next step must be compared with its
            // direct neighbour even if this one drew nothing.
            previous = v;
            previousFlags = f;

            if (! startsBar)
                continue;

            auto added = 0.0f;

            // Extends the bar over the following steps that look alike. The outer loop then skips
            // those steps, because each equals its predecessor.
            for (int l = k + 1; l < a.stepCount; ++l)
            {
                const auto next = std::min (shownValue (a, l, flags[(size_t) l].active).percent, 100.0f);
                if (std::abs (next - v) > 1.0e-6f || ! sameRun (flags[(size_t) l], f))
                    break;
                added += std::floor (a.stepWidth);
            }

            const auto xL = a.stepLeft (k) + 10.0f;
            const auto xR = a.stepLeft (k + 1) + added - 10.0f;

            // Bars out of the clip are left out, with 10 px of slack for the knob and glow that
            // stick out beyond the bar's ends.
            if (clip.getX() > xR + 10.0f || clip.getRight() < xL - 10.0f)
                continue;

            const auto segY = a.yOf (v);
            // A lane that is not set up is drawn grey just like a muted step, whatever its clock,
            // channel or device colour would be.
            const auto lit = setUp && ! f.muted;
            const auto base = lit ? segmentColour (a.lane, f.device) : automationMutedGrey;
            g.setColour (lit ? base.brighter (1.8f) : automationMutedGrey);
            g.fillRect (juce::Rectangle<float> (xL, segY - 1.5f, xR - xL, 3.0f));

            // The knob, kept inside the view's value area.
            const auto cx = xL - 6.0f;
            auto ky = segY - 6.0f;
            // The bar may sit at the very edge of the value area, but its 12 px knob is held
            // between the view's top and the gate row so that it stays whole.
            ky = ky < a.top ? a.top : std::min (ky, a.gateTop - 12.0f);
            g.setColour (base);
            g.fillEllipse (cx, ky, 12.0f, 12.0f);
            g.setColour (base.brighter (0.6f).withAlpha (0.5f));
            g.fillEllipse (cx + 1.8f, ky + 1.2f, 5.4f, 4.8f);
            g.setColour (base.brighter (0.4f).withAlpha (0.3f));
            g.fillEllipse (cx + 6.6f, ky + 6.6f, 3.6f, 3.6f);
            g.setColour (base.brighter (0.25f).withAlpha (0.2f));
            g.fillEllipse (cx + 2.4f, ky + 6.6f, 7.2f, 3.6f);
            g.setColour (juce::Colours::black.withAlpha (0.4f));
            g.drawEllipse (cx, ky, 12.0f, 12.0f, 1.5f);

            const auto text = valueText (shown.deviceValue);
            const auto textColour = f.muted ? automationMutedGrey : base.brighter (1.8f);
            const auto barTop = segY - 1.5f;
            const auto transparent = juce::Colour::greyLevel (0.1f).withAlpha (0.0f);

            // Fills the space between bar and baseline with the bar's colour, strongest at the bar
            // and fully faded after 70 per cent of the way. fromTop means the bar is at the upper
            // edge.
            const auto glow = [&g, &base, transparent] (juce::Rectangle<float> area, bool fromTop)
            {
                if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
                    return;

                const auto strong = base.withAlpha (0.4f);
                juce::ColourGradient gradient (fromTop ? strong : transparent, 0.0f, area.getY(),
                                               fromTop ? transparent : strong, 0.0f, area.getBottom(), false);
                gradient.addColour (fromTop ? 0.7 : 0.3, transparent);
                g.setGradientFill (gradient);
                g.fillRoundedRectangle (area, 5.0f);
            };

            // Bar above the baseline, with enough space for a glow that keeps 12 px from both.
            // With barTop 100 and baseY 180 the glow is 56 px high, from 112 to 168, and the text
            // takes at most the 32 px nearest the bar.
            if (baseY > barTop + 24.0f)
            {
                const auto h = baseY - barTop - 24.0f;
                const juce::Rectangle<float> area (xL - 5.0f, barTop + 12.0f, xR - xL + 10.0f, h);
                glow (area, true);
                g.setColour (textColour);
                if (text.isNotEmpty())
                    drawTextShrinkingToFit (g, text, area.withHeight (std::min (h, 32.0f)), juce::Justification::centred);
            }
            else if (barTop - 24.0f > baseY)
            {
                const auto h = barTop - baseY - 24.0f + 2.5f;
                const juce::Rectangle<float> area (xL - 5.0f, baseY + 12.0f, xR - xL + 10.0f, h);
                glow (area, false);
                g.setColour (textColour);
                if (text.isNotEmpty())
                    drawTextShrinkingToFit (g, text, area.withTrimmedTop (std::max (0.0f, h - 32.0f)), juce::Justification::centred);
            }
            else
            {
                // Too close to the baseline for a glow, so the text sits right at the bar. A value
                // in the upper half of the range gets it underneath and a lower one on top,
                // towards the roomier side: in 0 to 127 the half is 63, so 64 is written below the
                // bar.
                const auto above = shown.deviceValue - range.valueMin > (range.valueMax - range.valueMin) / 2;
                g.setColour (textColour);
                if (text.isNotEmpty())
                    drawTextShrinkingToFit (g, text, { xL, above ? segY : segY - 32.0f, xR - xL, 32.0f },
                                            juce::Justification::centred);
            }
        }
    }

    void AutomationPanel::paintGateRow (juce::Graphics& g, const LaneAreas& a, const std::vector<StepFlags>& flags, int playing)
    {
        const auto setUp = panel.isLaneSetUp (a.lane);
        // The dot leaves 8 px free in the smaller direction of its cell and never shrinks below 2
        // px, so it remains visible on crowded pages.
        const auto d = std::max (std::min (a.rowHeight, a.stepWidth) - 8.0f, 2.0f);
        const auto middle = a.gateTop + a.rowHeight / 2.0f;
        const auto clip = g.getClipBounds();
        // Last step on the page, inclusive, and cut at the phrase's end: a page from 16 with 16
        // steps in a 24-step phrase ends at 23.
        const auto pageEnd = std::min (a.firstStep + a.stepsOnPage, a.stepCount) - 1;
        // Only dots touched by the clip are drawn. A clip starting 45 px right of x0 with steps 20
        // px wide begins two steps into the page. The division relies on laneAreas having rejected
        // a zero step width.
        const auto first = std::max (a.firstStep, a.firstStep + (int) std::floor (((float) clip.getX() - a.x0) / a.stepWidth));
        const auto last = std::min (pageEnd, a.firstStep + (int) std::floor (((float) clip.getRight() - a.x0) / a.stepWidth));

        for (int i = first; i <= last; ++i)
        {
            auto colour = automationUnsetLed;
            auto active = false;

            if (setUp)
            {
                int value = 0;
                bool flag = false;
                colour = panel.laneStepColour (a.lane, a.stepOffset, a.stepOffset + i, a.stepCount, active, value, flag, -1);
            }

            if (! active)
                colour = colour.interpolatedWith (juce::Colour (0xff333333), 0.25f);

            // Marks dots whose gate was placed by hand, as opposed to ones that fire without a
            // stored value.
            const auto placed = storedGate (a.lane, i, a) > 0;
            auto side = d;

            if (setUp && i == playing)
            {
                colour = colour.brighter (0.4f);
                side = 1.15f * d;
            }

            const auto cx = a.stepLeft (i) + a.stepWidth / 2.0f;
            selkor::drawLedDot (g, cx - side / 2.0f, middle - side / 2.0f, side, side, colour, placed);
        }

        juce::ignoreUnused (flags);
    }

    //==============================================================================
    bool AutomationPanel::hitTest (int x, int y)
    {
        // Tested first because JUCE asks a parent before its children: with no lane shown the rest
        // returns false, and the button would get no clicks.
        if (addButton.isVisible() && addButton.getBounds().contains (x, y))
            return true;

        LaneAreas a;

        if (! laneAreas (a) || a.stepCount < 1)
            return false;

        const auto py = (float) (getY() + y);
        // The 12 px strip above the curve is not claimed, so clicks there pass to whatever lies
        // behind this view.
        return py >= a.top + 12.0f && py < a.gateTop + a.rowHeight;
    }

    void AutomationPanel::reseed (int lane)
    {
        // The action is opened before the lane is reseeded, so that one undo takes back the new
        // gates without touching earlier edits.
        engine.undoManager.beginAction ("automation-gate-dice", engine.laneDisplayName (lane));
        engine.seedAutomationLaneInState (automationViewLaneId (lane), automationViewLaneId (lane), 0, &engine.undoManager, true);
    }

    // Menu clicks and header icons act at once and leave the drag mode at none, so moving the
    // mouse afterwards changes nothing. Only a press on a gate or in the curve starts a drag.
    void AutomationPanel::mouseDown (const juce::MouseEvent& event)
    {
        LaneAreas a;

        if (! laneAreas (a))
            return;

        lastMods = event.mods;

        if (event.mods.isPopupMenu())
        {
            showLaneMenu (a.lane, event.getScreenPosition());
            return;
        }

        const auto p = toPanel (event.position);
        const auto& geo = *geometry;
        float halfDie = 0.0f;
        const auto part = hitTestLaneHeader (a.lane, geo.centringOffset + (float) geo.leftMargin, a.gateTop, a.rowHeight,
                                             a.stepWidth, geo.laneColumnSteps, p.roundToInt(), halfDie);

        if (part == laneHeaderDie)
        {
            reseed (a.lane);
            repaint();
            return;
        }

        if (part == laneHeaderMutate)
        {
            engine.mutateMelodicDeviation (a.lane, event.mods.isShiftDown());
            repaint();
            return;
        }

        // A press on the lane's name is swallowed here so that it cannot reach the step lookup
        // below.
        if (part == laneHeaderName)
            return;

        const auto s = stepIndexAtX (geo, p.x);

        if (s < 0 || s >= a.stepCount)
            return;

        if (p.y >= a.gateTop && p.y < a.gateTop + a.rowHeight)
        {
            const auto second = usesSecondBank (a.lane, s, a.stepOffset, a.stepCount);
            // The inverse of the pressed step's stored gate becomes the value for the whole drag:
            // pressing an empty step paints gates, pressing a placed one erases them.
            gatePaintValue = engine.getLaneStepValue (s, a.lane, second) == 0 ? 1 : 0;
            engine.undoManager.beginAction ("automation-gate", engine.laneDisplayName (a.lane) + " step " + juce::String (s + 1));
            engine.setLaneStepValue (s, a.lane, gatePaintValue, second);
            dragMode = DragMode::gateRow;
            repaint();
        }
        else if (p.y >= a.curveTop && p.y < a.curveTop + a.curveHeight)
        {
            engine.undoManager.beginAction ("automation-curve", engine.laneDisplayName (a.lane));
            dragMode = DragMode::curve;
            writeCurveValue (s, p.y, a.stepOffset, a.stepCount, a.lane, a.curveTop, a.curveHeight);
            repaint();
        }
    }

    void AutomationPanel::mouseDrag (const juce::MouseEvent& event)
    {
        LaneAreas a;

        if (dragMode == DragMode::none || ! laneAreas (a))
            return;

        // Taken again on each move, so pressing or releasing shift or ctrl in mid-drag takes
        // effect from the next step written.
        lastMods = event.mods;
        const auto p = toPanel (event.position);
        const auto s = stepIndexAtX (*geometry, p.x);

        if (s < 0 || s >= a.stepCount)
            return;

        // A drag joins the transaction its press opened.
        if (dragMode == DragMode::gateRow)
        {
            // The bank is looked up per step, since the phrase lane may differ from one step to
            // the next within a single drag.
            const auto second = usesSecondBank (a.lane, s, a.stepOffset, a.stepCount);

            // Steps that already hold the painted value are skipped, so resting on a step causes
            // no repeated writes.
            if (gatePaintValue >= 0 && engine.getLaneStepValue (s, a.lane, second) != gatePaintValue)
                engine.setLaneStepValue (s, a.lane, gatePaintValue, second);
        }
        else
        {
            writeCurveValue (s, p.y, a.stepOffset, a.stepCount, a.lane, a.curveTop, a.curveHeight);
        }

        repaint();
    }

    void AutomationPanel::mouseUp (const juce::MouseEvent&)
    {
        // Both fields go back to their idle values, so a move without a fresh press writes
        // nothing.
        dragMode = DragMode::none;
        gatePaintValue = -1;
    }

    // Turns a height in the curve area into a stored step value and, where needed, switches the
    // step's gate to match. It opens no undo action; mouseDown must have done so. The step s
    // counts within the phrase and offset leads to its place in the lane.
    void AutomationPanel::writeCurveValue (int s, float y, int offset, int n, int lane, float curveTop, float curveHeight)
    {
        // The lowest 4 px count as exactly 0, so the bottom is easy to reach. With curveHeight
        // 146, 73 px below curveTop gives 0.5. A drag can leave the area: above it the fraction
        // exceeds 1 and is capped further down, below it the result is 0.
        const auto f = y >= curveTop + curveHeight - 4.0f ? 0.0f : (curveHeight - (y - curveTop)) / curveHeight;
        const auto shift = lastMods.isShiftDown();
        float v = automationUnsetValue;

        // With ctrl held the value stays unset, which clears the step. With shift held the
        // fraction of the last write made without shift is used, giving a level line wherever the
        // pointer goes.
        if (! lastMods.isCtrlDown())
        {
            // Every reader takes a stored value above 100 as 100 except the range strip's baseline
            // shift, which adds to the stored number; a cap keeps equal-looking steps equal there.
            v = std::min (100.0f * (shift ? heldFraction : f), 100.0f);

            if (engine.getAutomationLane (lane) != nullptr)
            {
                int low = 0, high = 100;
                rangeOf (lane, low, high);

                // The pointer shows the final level, but the stored value is a share of the lane's
                // range. In a range of 20 to 80, pointing at 35 stores 25, and pointing at 90 is
                // limited to 80 and stores 100. Equal limits are left out because they would
                // divide by zero.
                if ((low != 0 || high != 100) && low < high)
                    v = (juce::jlimit ((float) low, (float) high, v) - (float) low) * 100.0f / (float) (high - low);
            }
        }

        // Not updated while shift is down, or the held value would start to follow the pointer.
        if (! shift)
            heldFraction = f;

        // Whether the gate fires now. A step shows its drawn value only if it fires, so a positive
        // value on a silent step also flips the stored gate. A value of exactly 0 leaves the gate
        // as it is.
        const auto on = engine.laneValueAt (lane, -1, offset + s, offset, n) != 0;

        if (((v > 0.0f && ! on) || (v < 0.0f && on)) && engine.getLaneSettings (lane) != nullptr && n > 0)
        {
            const auto* settings = engine.getLaneSettings (lane);
            const auto rotation = engine.modulatedParameterValue (engine.lanes.parameterId (lane, LaneDefinitions::rotation),
                                                                  (float) settings->values[LaneSettingsRecord::rotationSetting].get().get());
            // The rotation is a percentage of the phrase: 25 with 16 steps gives r = 4. Shown step
            // 2 then leads to 2 - 4 = -2, which the double remainder below wraps to 14.
            const auto r = juce::roundToInt (rotation / 100.0f * (float) n);
            const auto t = offset + (n + (s - r) % n) % n;
            const auto second = usesSecondBank (lane, s, offset, n);
            engine.setLaneStepValue (t, lane, engine.getLaneStepValue (t, lane, second) == 0 ? 1 : 0, second);
        }

        auto state = engine.parameters.state;
        engine.writeLaneStepValue (state, "automat" + juce::String (lane - firstAutomationLane + 1), offset + s, v,
                                   &engine.undoManager);
    }

    //==============================================================================
    void AutomationPanel::parentHierarchyChanged()
    {
        // Done here and not in the constructor because the editor can be found only once this view
        // has been placed inside it. Without an editor nothing is registered.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfo (point); },
                                                            false);
    }

    void AutomationPanel::showLaneMenu (int lane, juce::Point<int> screenPosition)
    {
        // The menu's actions keep this lane number, so they apply to the lane that was clicked
        // even if another is shown by the time an entry is chosen.
        lane = juce::jlimit (0, LaneDefinitions::numLanes - 1, lane);
        // A menu entry may be chosen after this view has been deleted. The pointer then reads null
        // and the action does nothing.
        const SafePointer<AutomationPanel> safe (this);
        juce::PopupMenu menu;

        selkor::menu::addActionItem (menu, "Regenerate lane", automationIconDice, [safe, lane]
                                     {
                                         if (safe == nullptr)
                                             return;
                                         safe->reseed (lane);
                                         safe->repaint();
                                     }, true);
        selkor::menu::addActionItem (menu, "Mutate lane", automationIconMutate, [safe, lane]
                                     {
                                         if (safe == nullptr)
                                             return;
                                         // The flag is fixed to false here, the same as a click on
                                         // the mutate icon without shift.
                                         safe->engine.mutateMelodicDeviation (lane, false);
                                         safe->repaint();
                                     }, true);

        auto paste = PasteMenus::automationLaneMenu (engine, *this, automationViewLaneId (lane));

        // The submenu and its separator appear only when there is something to paste, so no empty
        // entry is left in the menu.
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", std::move (paste), automationIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);
        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, nullptr);
    }

    // Describes what lies under the pointer, tested from the most specific to the most general:
    // shortened baseline label, header icons, gate, curve. An empty result means there is nothing
    // to show. Points and the returned area are relative to this component.
    HoverBubbleManager::Info AutomationPanel::hoverInfo (juce::Point<int> point)
    {
        HoverBubbleManager::Info info;
        LaneAreas a;

        if (! laneAreas (a))
            return info;

        const auto p = toPanel (point.toFloat());
        const auto toView = [this] (juce::Rectangle<float> area)
        { return area.translated ((float) -getX(), (float) -getY()).toNearestInt(); };

        // Must come before the curve test, because the baseline label lies inside the curve area
        // and would otherwise give a step bubble.
        if (const auto* zone = findHitZone (labelZones, p.roundToInt(), -1); zone != nullptr && zone->text.isNotEmpty())
        {
            info.lines.add (zone->text);
            info.area = zone->area.translated (-getX(), -getY());
            return info;
        }

        const auto& geo = *geometry;
        float halfDie = 0.0f;
        juce::Rectangle<float> box;
        const auto part = hitTestLaneHeader (a.lane, geo.centringOffset + (float) geo.leftMargin, a.gateTop, a.rowHeight,
                                             std::max (a.stepWidth, 1.0f), geo.laneColumnSteps, p.roundToInt(), halfDie, &box);
        const auto title = laneTitle (a.lane);

        if (part == laneHeaderDie)
        {
            info.title = "Regenerate " + title + " lane";
            info.area = toView (box);
            return info;
        }

        if (part == laneHeaderMutate)
        {
            info.title = "Mutate " + title + " lane";
            info.gestures.add ("shift-click: mutate more - 5 per cent of the steps");
            info.area = toView (box);
            return info;
        }

        if (part == laneHeaderName)
        {
            // Only a name with a stored full text gets a bubble of its own; otherwise the search
            // goes on to the steps.
            if (const auto full = hitZoneText (header.nameZones, a.lane); full.isNotEmpty())
            {
                info.lines.add (full);
                info.area = toView (box);
                return info;
            }
        }

        const auto s = stepIndexAtX (geo, p.x);

        if (s < 0 || s >= a.stepCount)
            return info;

        const auto fires = firesAt (a.lane, a.stepOffset + s, a);

        if (p.y >= a.gateTop && p.y < a.gateTop + a.rowHeight)
        {
            info.title = "Gate step " + juce::String (s + 1);
            juce::String line (fires ? "on" : "off");
            // A step that fires without a stored gate was not set by hand, so the bubble calls it
            // generated.
            if (fires)
                line << (storedGate (a.lane, s, a) != 0 ? ", placed" : ", generated");
            info.lines.add (line);
            info.area = toView ({ a.stepLeft (s), a.gateTop, std::max (a.stepWidth, 1.0f), a.rowHeight });
            return info;
        }

        if (p.y >= a.curveTop && p.y < a.curveTop + a.curveHeight && engine.getAutomationLane (a.lane) != nullptr)
        {
            const auto shown = shownValue (a, s, fires);
            const auto range = currentDeviceRange();
            info.title = "Step " + juce::String (s + 1);
            // Shows the device number less its offset even where the bar itself carries a label
            // text, so the reader sees both.
            info.lines.add (juce::String (juce::roundToInt (shown.percent)) + "%" + (shown.baseline ? ", baseline" : "")
                            + "  = " + juce::String (shown.deviceValue - range.valueOffset));
            info.gestures.add ("shift-drag: hold the last value");

            // The run of steps that look like this one.
            const auto splits = splitsOnDevice (a.lane);
            const auto flagsAt = stepFlags (a, s);
            // Levels are compared as rounded percentages, the way the bubble prints them, so 49.6
            // and 50.4 both count as 50.
            const auto matches = [&] (int k)
            {
                const auto other = stepFlags (a, k);
                return juce::roundToInt (shownValue (a, k, other.active).percent) == juce::roundToInt (shown.percent)
                    && other.muted == flagsAt.muted && (! splits || other.device == flagsAt.device);
            };

            auto first = s, last = s;
            // The run is widened over the whole phrase, both ways from the hovered step, so it can
            // reach past the shown page.
            while (first > 0 && matches (first - 1))
                --first;
            while (last < a.stepCount - 1 && matches (last + 1))
                ++last;

            // The same 10 px insets that paintBars gives its bars, so the bubble is attached to
            // the bar; the minimum width of 1 covers steps narrower than both insets.
            const auto x = a.stepLeft (first) + 10.0f;
            const auto right = a.stepLeft (last + 1) - 10.0f;
            info.area = toView ({ x, a.yOf (shown.percent) - 4.0f, std::max (right - x, 1.0f), 8.0f });
        }

        return info;
    }
}
