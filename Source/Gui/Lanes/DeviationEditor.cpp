/*
 * Draws and edits one deviation lane at a time, chord, rhythm or melodic, as a bar of 0 to 100 per
 * step against a dashed threshold line. Cached engine values pick the lane, and shownView() turns
 * them into a bounded snapshot that reading, writing, colours, labels and menus branch on.
 * Painting and mouse share one geometry and one scale, so a press writes the value whose bar is
 * drawn at that height. Edits go to the engine and the next paint reads them back. A press opens
 * the undo action that the writes of its drag join.
 */
#include "Gui/Lanes/DeviationEditor.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Lanes/LedRowPainting.h"
#include "Gui/MainPanel/MacroPanel.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Gui
{
    namespace
    {
        // Entry count used to wrap and clamp indices into a melodic lane's step values.
        constexpr int deviationEditorTableSize = 2048;
        constexpr int deviationEditorIconPaste = 4;
        // Room taken off the glow's length, 8 pixels at the cap and 8 at the line. A cap closer to
        // the line than this gets no glow.
        constexpr float deviationEditorGlowGap = 16.0f;
        const juce::Colour deviationEditorGrey { 0xff808080 };
        const juce::Colour deviationEditorDimTarget { 0xff333333 };

        // Indexed by rhythm lane, so the order matters. The spelling matters too: these names go
        // to the engine's roll, mutate and parameter calls and, in upper case, into the
        // threshold's parameter id.
        const char* const deviationEditorRhythmNames[] { "trigger", "accent", "ratchet", "humanize" };

        // Used for painting the threshold label and for measuring it in thresholdLabelArea(), so
        // the hover area keeps the width of the drawn text.
        juce::Font deviationEditorLabelFont() { return juce::Font (14.0f, juce::Font::bold); }

        juce::String deviationEditorRhythmName (int lane)
        {
            return deviationEditorRhythmNames[juce::jlimit (0, 3, lane)];
        }

        // Voices count from 0 but are named from 1: voice 0 is "L1" and voice 20 is "L21". The
        // result is part of the rhythm parameter ids as well as a fallback title.
        juce::String deviationEditorVoiceName (int voice)
        {
            return "L" + juce::String (juce::jlimit (0, 20, voice) + 1);
        }
    }

    DeviationEditor::DeviationEditor (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host) {}

    DeviationEditor::~DeviationEditor()
    {
        textCache.clear();
    }

    //==============================================================================
    DeviationEditor::ShownView DeviationEditor::shownView() const noexcept
    {
        const auto& values = engine.cachedValues();
        ShownView view;
        // Chord wins over rhythm when both flags are set, and melodic is what remains when neither
        // is.
        view.kind = loadCached (values.showChord) != 0 ? Kind::chord
                  : (loadCached (values.showRhythm) != 0 ? Kind::rhythm : Kind::melodic);
        view.deviationShown = loadCached (values.showDeviation) != 0;
        view.chordLane = juce::jlimit (0, 5, loadCached (values.currentChordDeviation));
        // The unclamped number is kept beside the clamped one. With -1 selected, rhythmLane is 0
        // and can be used as an index, while rawRhythmLane still lets hasShownLane() report that
        // no lane is shown.
        view.rawRhythmLane = loadCached (values.currentRhythmDeviation);
        view.rhythmLane = juce::jlimit (0, 3, view.rawRhythmLane);
        view.voice = juce::jlimit (0, 20, loadCached (values.currentRhythmVoice));

        const auto focus = loadCached (values.focusLane);
        // Anything outside the defined lanes becomes -1, so later code needs a single test,
        // focusLane < 0, for "no melodic lane".
        view.focusLane = focus >= 0 && focus < LaneDefinitions::numLanes ? focus : -1;
        return view;
    }

    // The gate that painting, the mouse, the playhead and the hover bubble pass first. Chord needs
    // the deviation flag alone, because its lane is already clamped. Rhythm ignores that flag and
    // needs a raw lane of 0 to 3. Melodic needs both the flag and a focused lane.
    bool DeviationEditor::hasShownLane() const noexcept
    {
        const auto view = shownView();

        switch (view.kind)
        {
            case Kind::chord:   return view.deviationShown;
            case Kind::rhythm:  return view.rawRhythmLane >= 0 && view.rawRhythmLane <= 3;
            case Kind::melodic: break;
        }

        return view.deviationShown && view.focusLane >= 0;
    }

    // Length, step width and offset of the shown lane in columns. Chord and melodic take the
    // phrase as it stands; rhythm has its own length and may start at an offset, which callers add
    // to turn a column into a pattern step.
    DeviationEditor::LaneSpan DeviationEditor::laneSpan (const ShownView& view) const noexcept
    {
        LaneSpan span;

        if (! usable())
            return span;

        span.length = geometry->phraseLength;
        span.stepWidth = geometry->stepWidth;

        if (view.kind == Kind::rhythm)
        {
            // The zoomed rhythm phrase is stretched over the width of the shown phrase.
            span.length = engine.applyPhraseZoom (std::max (1, engine.getRhythmPatternLength()), span.offset);
            // Keeps the total width equal to the phrase's: a phrase of 16 steps at 40 pixels is
            // 640 wide, so a rhythm of 8 shown steps gets 80 pixels per step. The test above
            // avoids dividing by zero.
            if (span.length > 0)
                span.stepWidth = (float) geometry->phraseLength * geometry->stepWidth / (float) span.length;
        }

        return span;
    }

    // Takes the raw lane number, so a value outside the four lanes yields a readable name, such as
    // "lane 7", where laneTitle() is not asked.
    juce::String DeviationEditor::rhythmLaneLabel (int lane)
    {
        if (lane < 0 || lane > 3)
            return "lane " + juce::String (lane);

        return RhythmDeviationPanel::laneTitle (lane);
    }

    //==============================================================================
    int DeviationEditor::deviationTableEntry (const TableInputs& in) noexcept
    {
        // Without settings there is no repetition or rotation to apply, and the step is just
        // wrapped into the table: 2050 gives 2, and -1 gives 2047 because floorMod does not go
        // negative.
        if (! in.hasSettings)
            return Utility::floorMod (in.step, deviationEditorTableSize);

        // The writer and the playback map a step through this same rule.
        return laneValueIndex (in.step, (int) std::clamp (in.pass, (std::int64_t) 0, (std::int64_t) std::numeric_limits<int>::max()),
                               std::max (1, in.period), std::clamp (in.iterations, 1, 16), std::clamp (in.repeats, 1, 16),
                               in.impactMask, in.rotationPercent);
    }

    // Resolves a step counted from the phrase start into what the melodic readers need: the lane,
    // the phrase, the step counted over passes and the table entry. A lane below 0 in the result
    // means nothing is focused, which stepValue() tests before reading.
    DeviationEditor::DeviationStep DeviationEditor::melodicDeviationStep (int step) const
    {
        DeviationStep result;
        const auto lane = shownView().focusLane;

        if (lane < 0)
            return result;

        result.lane = lane;
        result.phraseStart = usable() ? geometry->phraseOffset : 0;
        result.phraseLength = usable() ? geometry->phraseLength : 0;

        const auto pass = (std::int64_t) engine.currentPassOf (result.phraseLength);
        // Counts on through the passes without the phrase offset: step 3 of a 16-step phrase in
        // pass 2 is 3 + 16 * 2 = 35. It is 64-bit so that a long run cannot overflow the product.
        result.absoluteStep = (std::int64_t) step + (std::int64_t) result.phraseLength * pass;

        TableInputs in;
        // The table lookup, unlike the absolute step, counts from the pattern start: step 3 of a
        // phrase at offset 16 looks up step 19.
        in.step = step + result.phraseStart;
        in.period = std::max (1, engine.getPatternStepsAtLeastOne());
        in.pass = pass;
        in.hasSettings = engine.getLaneSettings (lane) != nullptr;

        if (in.hasSettings)
        {
            // The macro-moved settings, a value of 0 or less counting as 1.
            const EngineLaneReader reader (engine.lanes);
            in.iterations = std::max (1, Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::iterations)));
            in.repeats = std::max (1, Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::repeats)));
            in.impactMask = reader.activeQuarters (lane);
            in.rotationPercent = reader.laneParameter (lane, LaneDefinitions::rotation);
        }

        result.entry = deviationTableEntry (in);
        return result;
    }

    //==============================================================================
    int DeviationEditor::stepValue (int step) const
    {
        // The step follows the convention of stepAndValueAt(): a rhythm step already includes the
        // zoom offset, while a melodic step counts from the phrase start. A melodic lane that is
        // not focused or has no state reads as 0.
        const auto view = shownView();
        auto value = 0;

        if (view.kind == Kind::chord)
        {
            value = engine.getChordDeviationStepValue (view.chordLane, step);
        }
        else if (view.kind == Kind::rhythm)
        {
            value = engine.rhythmDeviationValueNow (view.voice, view.rhythmLane, step);
        }
        else if (const auto at = melodicDeviationStep (step); at.lane >= 0)
        {
            if (const auto* state = engine.getLaneState (at.lane))
                value = state->steps[(size_t) juce::jlimit (0, deviationEditorTableSize - 1, at.entry)].get().get();
        }

        return juce::jlimit (0, 100, value);
    }

    // Writes through the same three-way choice as stepValue(), so a value lands in the lane that
    // is on show. It opens no undo action itself; mouseDown() must have done so before the first
    // write.
    void DeviationEditor::setStepValue (int step, int value)
    {
        const auto view = shownView();
        value = juce::jlimit (0, 100, value);

        if (view.kind == Kind::chord)
        {
            engine.setChordDeviationStepValue (view.chordLane, step, value);
        }
        else if (view.kind == Kind::rhythm)
        {
            engine.setRhythmDeviationValueNow (view.voice, view.rhythmLane, step, value);
        }
        else if (view.focusLane >= 0)
        {
            auto state = engine.parameters.state;
            const auto start = usable() ? geometry->phraseOffset : 0;
            // The clamp comes before the cast because an 8-bit step would wrap: 266 would turn
            // into 10. Passing the undo manager makes the write part of the action opened by the
            // press.
            writeAutomationLaneSteps (engine.lanes, state, view.focusLane, -1, (std::uint8_t) juce::jlimit (0, 255, step + start),
                                      value, &engine.undoManager);
        }
    }

    // Builds the id under which the threshold is modulated and described. Voice 2 with rhythm lane
    // 1 gives "RHYTHM:L3:ACCENT:THRESHOLD". Without a focused melodic lane the id is empty.
    juce::String DeviationEditor::thresholdParameterId() const
    {
        const auto view = shownView();

        if (view.kind == Kind::chord)
            return "CHORD:" + juce::String (selkor::chordDeviationLaneNames[(size_t) view.chordLane]).toUpperCase() + ":THRESHOLD";

        if (view.kind == Kind::rhythm)
            return "RHYTHM:" + deviationEditorVoiceName (view.voice) + ":" + deviationEditorRhythmName (view.rhythmLane).toUpperCase()
                 + ":THRESHOLD";

        return view.focusLane >= 0 ? juce::String (engine.lanes.parameterId (view.focusLane, LaneDefinitions::threshold)) : juce::String();
    }

    // The threshold in whole percent. For rhythm the stored value is read first and then passed
    // through the modulation of its parameter id, so the line can move without an edit. A melodic
    // lane without focus or settings gives 0.
    int DeviationEditor::thresholdValue() const
    {
        const auto view = shownView();

        if (view.kind == Kind::chord)
            return juce::roundToInt (engine.chordLaneParams (view.chordLane, true).threshold);

        if (view.kind == Kind::rhythm)
        {
            const auto raw = engine.getRhythmDeviationParameter (view.voice, deviationEditorRhythmName (view.rhythmLane), selkor::ids::threshold);
            return Utility::nearestInt (engine.modulatedParameterValue (thresholdParameterId().toRawUTF8(), (float) raw));
        }

        if (view.focusLane < 0 || engine.getLaneSettings (view.focusLane) == nullptr)
            return 0;

        return Utility::nearestInt (EngineLaneReader (engine.lanes).laneParameter (view.focusLane, LaneDefinitions::threshold));
    }

    // Maps percent to a height with 100 at the top, below a margin of 4 pixels. In an area 200
    // high, 25 percent lies at 0.75 * 200 + 4 = 154. stepAndValueAt() undoes the same margin and
    // scale, so the two must change together.
    float DeviationEditor::thresholdY() const noexcept
    {
        const auto t = (float) juce::jlimit (0, 100, thresholdValue());
        return (100.0f - t) / 100.0f * barAreaHeight() + 4.0f;
    }

    // For rhythm the voice's instrument name comes first, with "L1" to "L21" standing in when it
    // has none. An empty title means no melodic lane is focused, and thresholdLabelArea() then
    // returns an empty area.
    juce::String DeviationEditor::laneTitle() const
    {
        const auto view = shownView();

        if (view.kind == Kind::chord)
            return selkor::chordDeviationLaneTitle (view.chordLane);

        if (view.kind == Kind::rhythm)
        {
            auto voiceName = engine.getVoiceInstrument (view.voice);
            if (voiceName.isEmpty())
                voiceName = deviationEditorVoiceName (view.voice);

            return voiceName + " " + RhythmDeviationPanel::laneTitle (view.rhythmLane);
        }

        if (view.focusLane < 0)
            return {};

        return panel.laneDisplayName (view.focusLane, engine.laneDisplayName (view.focusLane));
    }

    juce::Rectangle<int> DeviationEditor::thresholdLabelArea() const
    {
        const auto title = laneTitle();

        if (title.isEmpty() || ! usable())
            return {};

        const auto x = (int) x0() + 10;
        const auto textWidth = (int) std::ceil (deviationEditorLabelFont().getStringWidthFloat (title + " Threshold"));
        // Must match where paint() puts the label: 10 pixels in from the left and a box 20 high
        // that starts 12 above the line. The width is cut at the panel's edge and cannot become
        // negative on a narrow panel.
        return { x, (int) thresholdY() - 12, std::min (textWidth, std::max (0, getWidth() - x)), 20 };
    }

    juce::Colour DeviationEditor::barColour (int step) const
    {
        const auto view = shownView();

        if (view.kind == Kind::chord)
        {
            const auto colour = selkor::chordDeviationLaneColour (view.chordLane);
            // A chord lane that does not fire on this step moves a quarter of the way to dark
            // grey.
            return engine.chordLaneFiresNow (view.chordLane, step) ? colour : colour.interpolatedWith (deviationEditorDimTarget, 0.25f);
        }

        if (view.kind == Kind::rhythm)
        {
            const auto fires = engine.rhythmLaneFiresInPass (view.voice, view.rhythmLane, step, -1);
            const auto inImpact = engine.rhythmLaneInImpactInPass (view.voice, view.rhythmLane, step, -1);
            // The two reasons for dimming add up: a step that does not fire is dimmed by 0.25, one
            // outside the impact by another 0.25, so a step that fails both gets 0.5.
            return dimmedLedColour (RhythmDeviationPanel::laneColour (view.rhythmLane), (fires ? 0.0f : 0.25f) + (inImpact ? 0.0f : 0.25f));
        }

        if (view.focusLane < 0)
            return deviationEditorGrey;

        if (! panel.isLaneSetUp (view.focusLane))
            return juce::Colour (0xff555555);

        const auto at = melodicDeviationStep (step);
        bool fires = false, active = true;
        int value = 0;
        // The returned colour is what counts; fires, value and active are not read afterwards. The
        // absolute step is capped before the narrowing to int, and barLabel() passes the same
        // position so that colour and text describe the same step.
        return panel.laneStepColour (at.lane, at.phraseStart, at.phraseStart + step, at.phraseLength, fires, value, active,
                                     (int) std::min (at.absoluteStep, (std::int64_t) std::numeric_limits<int>::max()));
    }

    // Chord and rhythm show the lane's title where the step fires and nothing elsewhere. Melodic
    // lanes show the state text supplied by the panel. An empty result makes paintBar() leave the
    // label out.
    juce::String DeviationEditor::barLabel (int step) const
    {
        const auto view = shownView();

        if (view.kind == Kind::chord)
            return engine.chordLaneFiresNow (view.chordLane, step) ? selkor::chordDeviationLaneTitle (view.chordLane) : juce::String();

        if (view.kind == Kind::rhythm)
            return engine.rhythmLaneFiresInPass (view.voice, view.rhythmLane, step, -1) ? RhythmDeviationPanel::laneTitle (view.rhythmLane)
                                                                                        : juce::String();

        if (view.focusLane < 0)
            return {};

        const auto at = melodicDeviationStep (step);
        return panel.laneState (at.lane, at.phraseStart, at.phraseStart + step, at.phraseLength,
                                (int) std::min (at.absoluteStep, (std::int64_t) std::numeric_limits<int>::max()));
    }

    //==============================================================================
    bool DeviationEditor::stepAndValueAt (juce::Point<float> point, int& step, int& value) const
    {
        if (! usable())
            return false;

        const auto view = shownView();
        const auto span = laneSpan (view);
        const auto dx = point.x - x0();

        if (dx < 0.0f)
            return false;

        // The column on the page comes first: 100 pixels from the left at 40 per step is column 2.
        // The lower limit of 1 keeps a zero width from dividing.
        auto k = (int) std::floor (dx / std::max (1.0f, span.stepWidth));

        if (k < 0 || k >= geometry->stepsOnPage)
            return false;

        // The first step of the page is added after the page test and before the length test:
        // column 2 on a page starting at 16 is step 18, which is refused if the lane has 18 steps
        // or fewer.
        k += geometry->firstStep;

        if (k < 0 || k >= span.length)
            return false;

        // The rhythm offset goes on last, because the length checked above is that of the zoomed
        // span, which counts from 0.
        if (view.kind == Kind::rhythm)
            k += span.offset;

        const auto h = barAreaHeight();
        const auto y = juce::jlimit (0.0f, h, point.y - 4.0f);
        step = k;
        // The lowest 4 pixels snap to 0, which makes an empty step easy to hit; at a height of 200
        // they would otherwise give up to 2 percent. The test also keeps a height of 0 from
        // reaching the division. A point 50 pixels down gives (1 - 50 / 200) * 100 = 75.
        value = y >= h - 4.0f ? 0 : juce::roundToInt ((1.0f - y / h) * 100.0f);
        return true;
    }

    // The playing position as a column index of the shown span, without the rhythm offset, or -1
    // when nothing is to be marked. Melodic lanes ask the engine directly, while chord and rhythm
    // have play positions of their own that are wrapped here.
    int DeviationEditor::playingStep() const noexcept
    {
        if (! usable() || ! hasShownLane() || ! engine.isPlaybackRunning())
            return -1;

        const auto view = shownView();
        const auto length = laneSpan (view).length;

        if (length <= 0)
            return -1;

        if (view.kind == Kind::melodic)
            return engine.playingStepIn (length);

        // The part's own clock, or the bond's position scaled to the part's speed.
        if (engine.isPassiveStandaloneMember())
        {
            const auto bond = engine.readBondTransport();
            if (! bond.valid || ! bond.playing)
                return -1;
        }
        else if (engine.globalStepCounter() < 0)
        {
            return -1;
        }

        const auto position = view.kind == Kind::chord ? engine.getChordPlayPosition() : engine.getRhythmPlayPosition();
        // A negative position has to be caught before wrapping, since floorMod would turn it into
        // a valid step. Position 19 in a span of 16 becomes 3.
        return position < 0 ? -1 : Utility::floorMod (position, length);
    }

    // Limits playingStep() to the page on show. The result still counts from the span's start, not
    // from the page, so paint() subtracts firstStep.
    int DeviationEditor::playingColumn() const
    {
        const auto p = playingStep();   // -1 without a usable geometry
        return p >= 0 && p >= geometry->firstStep && p < geometry->firstStep + geometry->stepsOnPage ? p : -1;
    }

    //==============================================================================
    void DeviationEditor::paint (juce::Graphics& g)
    {
        // Comes before the geometry is read below.
        panel.updatePaging();

        if (! usable() || ! hasShownLane())
            return;

        const auto view = shownView();
        const auto span = laneSpan (view);
        const auto w = span.stepWidth;
        const auto left = x0();
        const auto h = barAreaHeight();
        const auto first = geometry->firstStep;
        const auto visible = geometry->stepsOnPage;

        // The steps panel repaints by this column as the playhead moves.
        if (const auto p = playingColumn(); p >= 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.035f));
            g.fillRect (juce::Rectangle<float> (left + (float) (p - first) * w, 4.0f, w, h));
        }

        // The threshold: its label at the left, the dashed line on from there.
        const auto font = deviationEditorLabelFont();
        const auto text = laneTitle() + " Threshold";
        const auto line = thresholdY();
        g.setColour (deviationEditorGrey);
        const float dashes[] { 5.0f, 5.0f };
        // The text starts 10 pixels in, so starting the dashes 20 pixels after its width leaves a
        // gap of 10 between them.
        g.drawDashedLine ({ left + font.getStringWidthFloat (text) + 20.0f, line, (float) getWidth(), line }, dashes, 2, 1.0f);

        if (const auto room = (float) getWidth() - left - 10.0f; room > 0.0f)
        {
            g.setFont (font);
            const auto shown = selkor::abbreviateToWidth (textCache, font, text, room, selkor::AbbreviationMode::plain);
            selkor::drawTextFitted (g, shown, { (int) (left + 10.0f), (int) (line - 12.0f), (int) room, 20 },
                                    juce::Justification::centredLeft);
        }

        // Step separators over a whole page, fainter past the lane's last step.
        const auto columns = geometry->pageCount > 1 ? geometry->pageSize : span.length;
        for (int k = first; k <= first + columns; ++k)
        {
            g.setColour (k > span.length ? juce::Colours::black.withAlpha (0.35f) : juce::Colours::black);
            g.drawVerticalLine ((int) (left + (float) (k - first) * w), 4.0f, h + 4.0f);
        }

        const auto offset = view.kind == Kind::rhythm ? span.offset : 0;
        // k places the bar on the page, while k + offset names the step whose value, colour and
        // label are read. The two differ only for a zoomed rhythm.
        for (int k = first; k < std::min (first + visible, span.length); ++k)
            paintBar (g, k, w, line, k + offset);

        panel.drawBeatLines (g, left, w, span.length, 4.0f, h + 4.0f, 0.3f, 0.15f);
    }

    void DeviationEditor::paintBar (juce::Graphics& g, int k, float w, float line, int laneStep)
    {
        const auto h = barAreaHeight();
        const auto v = (float) stepValue (laneStep);
        const auto colour = barColour (laneStep);
        const auto barX = x0() + (float) (k - geometry->firstStep) * w + 4.0f;
        const auto barWidth = w - 8.0f;
        // The cap is 3 pixels high, so taking off 1.5 centres it on the height thresholdY() gives
        // the same percentage. At a height of 200, a value of 75 is centred on 54 and its cap
        // starts at 52.5.
        const auto capY = (100.0f - v) / 100.0f * h + 4.0f - 1.5f;

        if (barWidth > 0.0f)
        {
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (barX, capY, barWidth, 3.0f));

            if (const auto label = barLabel (laneStep); label.isNotEmpty())
            {
                const juce::Font font (12.0f);
                g.setFont (font);
                // The label goes on the side of the cap that faces the line: above a cap that lies
                // below the line, ending 8 pixels over it, and otherwise beneath the cap.
                const auto labelY = capY > line ? capY - 30.0f : capY + 8.0f;
                const auto shown = selkor::abbreviateToWidth (textCache, font, label, barWidth, selkor::AbbreviationMode::plain);
                selkor::drawTextFitted (g, shown, juce::Rectangle<float> (barX, labelY, barWidth, 22.0f).toNearestInt(),
                                        juce::Justification::centred);
            }
        }

        // The glow runs from the cap towards the line, only where they are well apart.
        const auto glowX = barX - 2.0f, glowWidth = w - 4.0f;
        if (glowWidth <= 0.0f)
            return;

        const auto strong = colour.darker (0.4f).withAlpha (0.4f);
        juce::Rectangle<float> glow;
        auto opaqueAtTop = true;

        // With the line at 154 and the cap at 52.5, the glow starts at 60.5 and is 85.5 high, so
        // it ends at 146, 8 pixels short of the line.
        if (line - capY > deviationEditorGlowGap)
            glow = { glowX, capY + 8.0f, glowWidth, line - capY - deviationEditorGlowGap };
        else if (capY - line > deviationEditorGlowGap)
        {
            // The cap lies below the line here, so the strong end of the gradient has to be at the
            // bottom.
            glow = { glowX, line + 8.0f, glowWidth, capY - line - deviationEditorGlowGap + 2.5f };
            opaqueAtTop = false;
        }
        else
            return;

        juce::ColourGradient gradient (opaqueAtTop ? strong : strong.withAlpha (0.0f), 0.0f, glow.getY(),
                                       opaqueAtTop ? strong.withAlpha (0.0f) : strong, 0.0f, glow.getBottom(), false);
        // Lets the glow fade out over 70 percent of its length, measured from the cap. The stop is
        // mirrored to 0.3 when the cap is at the bottom.
        gradient.addColour (opaqueAtTop ? 0.7 : 0.3, strong.withAlpha (0.0f));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (glow, 5.0f);
    }

    //==============================================================================
    void DeviationEditor::mouseDown (const juce::MouseEvent& event)
    {
        if (! hasShownLane())
            return;

        // Tested before the step lookup, so the lane menu also opens beside the bars.
        if (event.mods.isPopupMenu())
        {
            showLaneMenu (event.getScreenPosition());
            return;
        }

        int step = 0, value = 0;
        if (! stepAndValueAt (event.position, step, value))
            return;

        // One press and the drag after it are one undo step.
        const auto view = shownView();
        // The action must be opened before the first write below. mouseDrag() opens none, which is
        // what keeps the whole gesture in one undo step.
        if (view.kind == Kind::chord)
            engine.undoManager.beginAction ("chord-deviation-value", selkor::chordDeviationLaneTitle (view.chordLane));
        else if (view.kind == Kind::rhythm)
            engine.undoManager.beginAction ("rhythm-deviation-value", rhythmLaneLabel (view.rawRhythmLane));
        else
            engine.undoManager.beginAction ("melodic-deviation-value", engine.laneDisplayName (view.focusLane));

        lastWritten = value;
        setStepValue (step, value);
        repaint();
    }

    void DeviationEditor::mouseDrag (const juce::MouseEvent& event)
    {
        if (! hasShownLane() || event.mods.isRightButtonDown())
            return;

        int step = 0, value = 0;
        if (! stepAndValueAt (event.position, step, value))
            return;

        // Holding shift on a melodic lane leaves lastWritten alone, so the drag spreads one value
        // over the steps it crosses. Chord and rhythm lanes follow the pointer with or without
        // shift.
        if (shownView().kind != Kind::melodic || ! event.mods.isShiftDown())
            lastWritten = value;

        setStepValue (step, lastWritten);
        repaint();
    }

    void DeviationEditor::showLaneMenu (juce::Point<int> screenPosition)
    {
        const auto view = shownView();

        // Automation lanes have their own menus in the automation view.
        if (view.kind == Kind::melodic && (view.focusLane < 0 || view.focusLane > entropyLane))
            return;

        const auto rhythmName = deviationEditorRhythmName (view.rhythmLane);
        const auto chordName = juce::String (selkor::chordDeviationLaneNames[(size_t) view.chordLane]);
        // Read when the menu opens and captured below, so the third item reverses the state the
        // menu was built with.
        const auto hidden = view.kind == Kind::chord    ? engine.isChordDeviationLaneHidden (view.chordLane)
                          : view.kind == Kind::rhythm   ? engine.isRhythmDeviationLaneHidden (view.rhythmLane)
                                                        : engine.isMelodicDeviationLaneHidden (view.focusLane);

        juce::PopupMenu menu;
        selkor::addLaneActionItems (menu, hidden);

        const auto paste = view.kind == Kind::chord    ? PasteMenus::chordLaneMenu (engine, *this, chordName)
                         : view.kind == Kind::rhythm   ? PasteMenus::rhythmLaneMenu (engine, *this, view.voice, rhythmName)
                                                       : PasteMenus::laneMenuForParameter (engine, *this, view.focusLane);
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", paste, deviationEditorIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);

        const SafePointer<DeviationEditor> safe (this);
        // The callback may run after this component is gone, hence the safe pointer. It captures
        // the view from the time of opening, so the choice acts on the lane that was clicked even
        // if another is selected meanwhile. Results 1, 2 and 3 are roll, mutate and hide or show;
        // others are ignored here.
        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, view, hidden, rhythmName] (int result)
                            {
                                if (safe == nullptr || result < 1 || result > 3)
                                    return;

                                auto& e = safe->engine;

                                if (view.kind == Kind::chord)
                                {
                                    if (result == 1)      e.rollChordDeviation (view.chordLane);
                                    else if (result == 2) e.mutateChordDeviation (view.chordLane, false);
                                    else                  e.setChordDeviationLaneHidden (view.chordLane, ! hidden);
                                }
                                else if (view.kind == Kind::rhythm)
                                {
                                    if (result == 1)      e.rollRhythmDeviation (view.voice, rhythmName);
                                    else if (result == 2) e.mutateRhythmDeviation (view.voice, rhythmName, false);
                                    else                  e.setRhythmDeviationLaneHidden (view.rhythmLane, ! hidden);
                                }
                                else
                                {
                                    if (result == 1)      e.diceMelodicLane (view.focusLane);
                                    else if (result == 2) e.mutateMelodicDeviation (view.focusLane, false);
                                    else                  e.setMelodicDeviationLaneHidden (view.focusLane, ! hidden);
                                }

                                safe->repaint();
                            });
    }

    //==============================================================================
    HoverBubbleManager::Info DeviationEditor::hoverInfo (juce::Point<int> point)
    {
        HoverBubbleManager::Info info;

        if (! usable() || ! hasShownLane())
            return info;

        const auto title = laneTitle();
        const auto labelArea = thresholdLabelArea();
        const auto line = thresholdY();

        // The threshold is tested before the steps, so it wins where a bar lies under it. Its
        // label counts, and so does a band of 4 pixels above and below the line from the first
        // column to the right.
        if (! labelArea.isEmpty()
            && (labelArea.contains (point) || ((float) point.x >= x0() && std::abs ((float) point.y - line) <= 4.0f)))
        {
            info.title = title + " threshold\nSteps whose bar stays at or below this line get the change. Raise the line and more steps get it.";
            const auto influence = describeMacroInfluence (engine, thresholdParameterId(), {});
            info.lines.add (influence.isNotEmpty() ? influence : juce::String (thresholdValue()) + "%");
            info.area = labelArea;
            return info;
        }

        int step = 0, value = 0;
        if (! stepAndValueAt (point.toFloat(), step, value))
            return info;

        const auto view = shownView();
        const auto span = laneSpan (view);
        const auto v = stepValue (step);
        const auto label = barLabel (step);

        info.title = title + " step " + juce::String (step + 1);
        info.lines.add (juce::String (v) + "%" + (label.isNotEmpty() ? ", " + label : juce::String()));

        if (view.kind == Kind::melodic)
        {
            if (label.isNotEmpty() && view.focusLane == deviceLane)
                info.lines.add (label == "B" ? "Device B (blue)" : "Device A (red)");

            info.gestures.add ("shift-drag: hold the last value");
        }

        const auto offset = view.kind == Kind::rhythm ? span.offset : 0;
        // Turns the lane step back into a page column by taking off what stepAndValueAt() added:
        // rhythm step 21 with offset 4 on a page starting at 16 is column 1.
        info.area = juce::Rectangle<float> (x0() + (float) (step - offset - geometry->firstStep) * span.stepWidth,
                                            (100.0f - (float) v) / 100.0f * barAreaHeight(), span.stepWidth, 8.0f)
                        .toNearestInt();
        return info;
    }

    // The bubble manager is reached through the enclosing editor, which a component has only once
    // it sits in the editor's hierarchy. Without one, nothing is registered until the hierarchy
    // changes again.
    void DeviationEditor::parentHierarchyChanged()
    {
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfo (point); }, false);
    }
}
