/*
 * Works out what a step of the melodic phrase plays and draws the note area: a grid of twelve
 * pitch rows, the keyboard column beside it and the focus ring. noteArea turns the shared geometry
 * into the vertical extent the drawing methods take, and stepAt collects one step's values from
 * the engine's lanes. Slide lengths and tinted arrows are cached between calls, the first until
 * the play pass, phrase or edits change. Rows count upwards, so pitch class 0 is at the bottom and
 * row r starts 11 - r rows below the top.
 */
#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Steps/ChordPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Style/Icons.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        // The value ranges handed to the engine's lane queries: on or off, four octaves, twelve
        // keys.
        constexpr int melodicPanelOnOff = 2, melodicPanelOctaves = 4, melodicPanelKeys = 12;

        // Takes a pitch class from 0 to 11. The value 12 also answers false, which paintGrid
        // relies on for its closing line.
        bool melodicPanelBlackKey (int pitchClass) noexcept
        {
            return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        }
    }

    MelodicPanel::~MelodicPanel() = default;

    MelodicPanel::MelodicPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host)
    {
        setTitle ("Note grid");
        setInterceptsMouseClicks (true, true);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (true);
    }

    //==============================================================================
    MelodicPanel::NoteArea MelodicPanel::noteArea() const
    {
        NoteArea area;
        // Without usable geometry the default area is returned, so callers have to check its valid
        // flag before drawing.
        if (geometry == nullptr || ! geometry->valid)
            return area;

        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);
        area.top = (float) top;
        area.height = (float) std::max (1, height);
        // From one and a half row units up, the area is split into twelve pitch rows; below that
        // it is a single row. With a row unit of 20, a height of 30 gives rows of 2.5, while 29
        // stays one row of 20.
        area.expanded = area.height >= 1.5f * geometry->rowUnit;
        area.rowHeight = area.expanded ? area.height / 12.0f : geometry->rowUnit;
        area.valid = std::isfinite (area.top) && std::isfinite (area.rowHeight) && area.rowHeight > 0.0f;
        return area;
    }

    MelodicPanel::Step MelodicPanel::stepAt (int s) const
    {
        Step step;
        if (geometry == nullptr || ! geometry->valid)
            return step;

        const auto origin = geometry->phraseOffset;
        const auto length = std::max (1, geometry->phraseLength);
        // Any step number is accepted and wrapped into the phrase. With offset 32 and length 16,
        // step -1 becomes index 15 and absolute step 47. Lane queries use the absolute step,
        // channel queries the index.
        const auto index = Utility::floorMod (s, length);
        const auto absolute = origin + index;
        const auto pass = engine.getPlayPosition (length);

        MelodicStepContext context;
        context.pass = pass;
        context.loopStart = origin;
        context.loopLength = length;
        context.currentStep = absolute;
        // Modulation can push the velocity outside its range, so it is rounded and then held to
        // 0..100.
        context.velocityBase = std::clamp (Utility::nearestInt (engine.modulatedParameterValue (
                                               "NOTE:VELOCITY", (float) loadCached (engine.melodicSequencer.noteVelocity))), 0, 100);

        const auto value = [&] (int lane, int at, int range, float* amount = nullptr)
        { return engine.laneValueAt (lane, pass, at, origin, length, amount, range, nullptr, -1); };
        const auto fires = [&] (int lane, int at, float* amount = nullptr) { return value (lane, at, melodicPanelOnOff, amount) != 0; };

        // The mute lane's query adds the trig-condition overlay while this thread has it on.
        step.muted = fires (muteLane, absolute);
        step.deviceB = fires (deviceLane, absolute);
        step.accent = fires (accentLane, absolute);
        step.ratchet = fires (ratchetLane, absolute);
        step.slideLane = fires (slideLane, absolute);
        // Settled before the notes below, because both note lookups depend on it.
        step.phraseB = engine.patternLaneFiresAt (context, absolute);

        OctaveAndNote raw { value (octaveLane, absolute, melodicPanelOctaves), value (keyLane, absolute, melodicPanelKeys) };
        // A nonzero entropy value replaces octave and key together, so everything derived below
        // follows the transposed pair.
        if (const auto entropy = value (entropyLane, absolute, melodicPanelOnOff); entropy != 0)
            raw = transposeByEntropy (entropy, raw.note, raw.octave);
        step.octave = raw.octave;
        step.key = raw.note;
        // The two pitch classes differ only in the fifth argument of the lookup. keyboardRowFor
        // makes the same pair for the keyboard column, but with the phrase B argument fixed to
        // false.
        step.pc = Utility::floorMod (engine.melodicNoteAt (raw.note, true, true, true, true, step.phraseB), 12);
        step.rawPc = Utility::floorMod (engine.melodicNoteAt (raw.note, true, true, true, false, step.phraseB), 12);
        // Octave 0 starts at note 24, so pitch class 7 in octave 2 is 7 + 24 + 24 = 55.
        step.note = step.pc + 12 * step.octave + 24;

        MelodicStepView view;
        view.valid = true;
        // A muted step skips the engine's view. It and a step the view refuses take the fallback,
        // which still fills in velocity and gate so there is something to show, but marks the step
        // silent.
        if (! step.muted && engine.viewMelodicStep (context, absolute, view))
        {
            step.velocity = view.velocity;
            step.gate = view.gatePercent;
            step.silent = view.silent;
        }
        else
        {
            float amount = 0.0f;
            // The lane's amount comes back through the pointer and is used with the firing flag to
            // raise the base gate.
            const auto lengthFires = fires (lengthLane, absolute, &amount);
            step.velocity = context.velocityBase;
            step.gate = raiseTowardsFull (Utility::nearestInt (engine.melodicGatePercent (context)), lengthFires, amount);
            step.silent = true;
        }

        step.channel = engine.stepChannel (index);
        // A slide joins two steps only when both are on the same channel. Neighbours wrap around
        // the phrase: in a phrase of 16, the step after index 15 is index 0.
        step.slideToNext = step.slideLane && engine.stepChannel (Utility::floorMod (index + 1, length)) == step.channel;
        step.slideFromPrev = fires (slideLane, origin + Utility::floorMod (index - 1, length))
                          && engine.stepChannel (Utility::floorMod (index - 1, length)) == step.channel;

        std::array<Utility::Trig::TrigCondition, 128> conditions;
        // The copy fills the array from its start, so it has to reach one entry past the wanted
        // index: absolute step 5 copies six entries. Clamping to 127 keeps both the copy and the
        // read inside the array.
        const auto stored = std::clamp (absolute, 0, 127);
        engine.copyStepConditions (conditions.data(), stored + 1);
        const auto& condition = conditions[(size_t) stored];
        step.probability = condition.prob;
        step.conditionKind = condition.cnd;
        step.ratioA = condition.ratA;
        step.ratioB = condition.ratB;
        step.ratioNot = condition.ratNot;
        step.micro = engine.stepMicroTiming (absolute, origin, length, pass, -1);
        return step;
    }

    bool MelodicPanel::sameOutput (int a, int b, const Step& stepA, const Step& stepB) const
    {
        // Steps on the same device need no engine query. Only when the devices differ is the
        // routing compared, and from there on geometry must be set.
        if (stepA.deviceB == stepB.deviceB)
            return true;

        const auto length = std::max (1, geometry->phraseLength);
        const auto origin = geometry->phraseOffset;
        return engine.stepsShareRouting (origin + Utility::floorMod (a, length), origin + Utility::floorMod (b, length),
                                         engine.getPlayPosition (length), origin, length, -1);
    }

    //==============================================================================
    void MelodicPanel::refreshSlideLengths()
    {
        const auto length = geometry != nullptr ? geometry->phraseLength : 0;
        const auto pass = engine.getPlayPosition (std::max (1, length));
        const auto offset = geometry != nullptr ? geometry->phraseOffset : 0;
        // The edit count and snapshot are loaded before the slide query and stored as loaded. An
        // edit that moves the count during the query therefore makes the next comparison fail, and
        // the lengths are fetched again.
        const auto changes = engine.editCount().load();
        // Kept just to compare identity; the pointer is never followed here.
        const void* snapshot = engine.currentSnapshot().load();

        if (slides.valid && slides.pass == pass && slides.offset == offset && slides.length == length
            && slides.changes == changes && slides.snapshot == snapshot)
            return;

        // Counts real queries, since calls answered from the cache have already returned.
        ++slideQueries;
        slides.values = engine.slideLengths (pass, &slides.firstStep);
        slides.valid = true;
        slides.pass = pass;
        slides.offset = offset;
        slides.length = length;
        slides.changes = changes;
        slides.snapshot = snapshot;
    }

    int MelodicPanel::tailAt (int s)
    {
        refreshSlideLengths();
        // The last step of the phrase has no tail: with length 16, steps 0 to 14 can answer and 15
        // gives 0. The size test covers a list shorter than the phrase.
        if (s < 0 || s > slides.length - 2 || s >= (int) slides.values.size())
            return 0;
        return slides.values[(size_t) s];
    }

    //==============================================================================
    bool MelodicPanel::keyboardShown() const
    {
        const auto& values = engine.cachedValues();
        const auto column = (loadCached (values.showEditor) != 0 || loadCached (values.showGutter) != 0) && ! engine.isGutterCollapsed();
        // The keyboard needs a visible side column, from either the editor or the gutter, and
        // gives way to the automation and deviation views.
        return column && loadCached (values.showAutomation) == 0 && loadCached (values.showDeviation) == 0;
    }

    MelodicPanel::KeyboardRow MelodicPanel::keyboardRowFor (int key) const
    {
        return { Utility::floorMod (engine.melodicNoteAt (key, true, true, true, false, false), 12),
                 Utility::floorMod (engine.melodicNoteAt (key, true, true, true, true, false), 12) };
    }

    juce::Colour MelodicPanel::scaleArrowTint() const
    {
        // The default colour is transparent, which paintKeyboard reads as no chord tint and
        // replaces with a grey.
        return engine.chordScaleActive() ? chordAccentColour (engine) : juce::Colour();
    }

    void MelodicPanel::drawArrow (juce::Graphics& g, bool up, juce::Rectangle<float> box, juce::Colour tint)
    {
        auto& icon = up ? arrowUp : arrowDown;
        // Loaded on first use. A failed load leaves the pointer null, so the next call tries
        // again.
        if (icon == nullptr)
        {
            const selkor::IconLogger logger = [] (const juce::String& message) { SelkorEngine::logMessage ("%s", message.toRawUTF8()); };
            icon = selkor::iconDrawable (up ? "panel-arrow-up" : "panel-arrow-down", logger);
            if (icon == nullptr)
                return;
        }

        if (box.isEmpty())
            return;

        // The key is the direction and the opaque colour, while the opacity is applied at drawing
        // time, so a fading tint reuses one copy. The lookup itself adds an empty entry for a new
        // key.
        auto& tinted = tintedArrows[{ up, tint.withAlpha (1.0f).getARGB() }];
        if (tinted == nullptr)
        {
            if (tintedArrows.size() > 64)
            {
                // Clearing destroys the entry that tinted refers to, so it must not be touched
                // afterwards. The repeated call starts with an empty cache, finds a size of 1 and
                // so goes no deeper.
                tintedArrows.clear();
                drawArrow (g, up, box, tint);
                return;
            }
            tinted = icon->createCopy();
            selkor::recolourIcon (*tinted, tint.withAlpha (1.0f));
        }
        tinted->drawWithin (g, box, juce::RectanglePlacement::centred, tint.getFloatAlpha());
    }

    //==============================================================================
    void MelodicPanel::paintGrid (juce::Graphics& g, const NoteArea& area)
    {
        const auto& geo = *geometry;
        // A single page is as wide as the phrase; with several, each is a full page wide even if
        // the last holds fewer steps.
        const auto pageSteps = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        const auto sw = geo.stepWidth, h = area.height / 12.0f, left = geo.stepsLeft();

        if (area.expanded)
        {
            g.setColour (juce::Colours::black.brighter (0.06f));
            // Runs to 12 so that the top edge gets its line too. A white row draws its bottom
            // edge, a black row is filled: with rows of 10, row 0 has its line at 120 below the
            // top and row 1 fills 100 to 110.
            for (int i = 0; i <= 12; ++i)
            {
                if (melodicPanelBlackKey (i))
                    g.fillRect (juce::Rectangle<float> (left, area.top + (float) (11 - i) * h, (float) pageSteps * sw + 1.0f, h));
                else
                    g.drawHorizontalLine ((int) (area.top + (float) (12 - i) * h), left, left + (float) pageSteps * sw);
            }
        }

        // Darkens the unused end of a partly filled page. A phrase of 20 on pages of 16 leaves 4
        // steps on the second page and 12 columns dimmed.
        if (geo.stepsOnPage < pageSteps)
        {
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillRect (juce::Rectangle<float> (geo.stepLeft (geo.phraseLength), area.top,
                                                (float) (pageSteps - geo.stepsOnPage) * sw, area.height));
        }

        const auto counter = engine.globalStepCounter();
        // The counter runs on past the phrase and is wrapped: 18 in a phrase of 16 marks step 2. A
        // negative counter marks none.
        const auto marked = counter < 0 ? -1 : Utility::floorMod (counter, geo.phraseLength);
        panel.drawStepSeparators (g, left, sw, geo.phraseLength - 1, area.top, area.top + area.height, marked);
        panel.drawBeatLines (g, left, sw, geo.phraseLength, area.top, area.top + area.height, 0.35f, 0.2f);

        // The highlight is inset by 4 pixels on each side, so anything 8 pixels or smaller would
        // leave no area to fill.
        if (engine.isPlaybackRunning() && sw > 8.0f && area.height > 8.0f)
        {
            const auto playing = engine.playingStepIn (geo.phraseLength);
            if (playing >= geo.firstStep && playing < geo.firstStep + geo.stepsOnPage)
            {
                g.setColour (juce::Colours::white.withAlpha (0.05f));
                g.fillRoundedRectangle (juce::Rectangle<float> (geo.stepLeft (playing) + 4.0f, area.top + 4.0f, sw - 8.0f,
                                                                area.height - 8.0f), 5.0f);
            }
        }
    }

    void MelodicPanel::paintKeyboard (juce::Graphics& g, const NoteArea& area)
    {
        if (! keyboardShown())
            return;

        const auto& geo = *geometry;
        const auto x = (float) geo.leftMargin + geo.centringOffset + 0.5f;
        const auto width = geo.laneColumnSteps * geo.stepWidth - 3.0f;
        const auto h = area.height / 12.0f;
        if (width <= 0.0f || h - 1.0f <= 0.0f)
            return;

        const auto chordTint = scaleArrowTint();
        // Goes through keys, not rows. Two keys that map to the same pitch class draw on the same
        // row, and the later one covers the earlier.
        for (int k = 0; k < 12; ++k)
        {
            const auto row = keyboardRowFor (k);
            const auto t = row.shown;
            const auto cell = juce::Rectangle<float> (x, area.top + (float) (11 - t) * h + 0.5f, width, h - 1.0f);
            const auto black = melodicPanelBlackKey (t);
            g.setColour (black ? juce::Colours::black.brighter (0.01f) : juce::Colours::white.darker (3.0f));
            g.fillRoundedRectangle (cell, 5.0f);

            // An arrow marks a key whose played pitch class differs from the one it is drawn at.
            // It points up when the played one is higher, such as 4 drawn and 5 played.
            if (row.played != t)
            {
                const auto tint = ! chordTint.isTransparent() ? chordTint
                                : black ? juce::Colours::white.darker (4.0f) : juce::Colours::black.brighter (0.2f);
                const auto box = melodicArrowBox (cell);
                // At the right of the cell, vertically centred.
                drawArrow (g, t < row.played, box.withX (cell.getRight() - box.getHeight() - 2.0f).withWidth (box.getHeight()), tint);
            }
        }
    }

    juce::Rectangle<float> MelodicPanel::focusRingRectangle (const NoteArea& area, float line) const
    {
        if (geometry == nullptr || ! geometry->valid || ! area.valid || ! area.expanded)
            return {};

        const auto& geo = *geometry;
        // The stored focus step can lie beyond a phrase that has become shorter, so it is limited
        // here without changing the stored value. A step on another page gets no ring.
        const auto step = juce::jlimit (0, std::max (0, geo.phraseLength - 1), focusStep);
        if (step < geo.firstStep || step >= geo.firstStep + geo.stepsOnPage)
            return {};

        const auto h = area.height / 12.0f;
        const auto row = juce::jlimit (0, 11, focusRow);
        const auto xs = geo.stepLeft (step);
        // The width is the difference between two rounded edges, so neighbouring cells meet
        // without gaps. A left edge of 10.4 and a step width of 20.3 give x 10, right edge 31 and
        // width 21.
        const auto x = juce::roundToInt (xs), w = juce::roundToInt (xs + geo.stepWidth) - x;
        const auto y = juce::roundToInt (area.top + (float) (11 - row) * h), ch = juce::roundToInt ((float) y + h) - y;
        if (w <= 2 || ch <= 2)
            return {};

        const auto left = geo.stepsLeft();
        const auto stepArea = juce::Rectangle<float>::leftTopRightBottom (left, area.top,
                                                                          std::min ((float) panel.getWidth(), left + (float) geo.stepsOnPage * geo.stepWidth),
                                                                          area.top + area.height)
                                  .reduced (line / 2.0f);
        // The ring sits 2 pixels outside the cell. As the stroke is centred on its outline, the
        // limiting area was reduced by half a line to keep the whole stroke inside the steps.
        return juce::Rectangle<int> (x, y, w, ch).toFloat().expanded (2.0f).getIntersection (stepArea);
    }

    float MelodicPanel::focusRingLineWidth() const
    {
        // Two physical pixels, whatever the display's scale.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
        const auto scale = display != nullptr ? (float) display->scale : 0.0f;
        // Rounds two logical pixels to whole physical ones and converts back. At scale 1.2, 2.4
        // rounds to 2 physical pixels, about 1.67 logical; at scale 2 it is 4 physical, 2 logical.
        // Without a display the width is 2.
        return scale > 0.0f ? std::max (1.0f, (float) juce::roundToInt (2.0f * scale)) / scale : 2.0f;
    }

    void MelodicPanel::paintFocusRing (juce::Graphics& g, const NoteArea& area)
    {
        // A drag keeps the ring visible even without keyboard focus. Focus on a child component
        // does not count.
        if (! (hasKeyboardFocus (false) || dragging))
            return;

        const auto line = focusRingLineWidth();
        const auto ring = focusRingRectangle (area, line);
        // Also catches the empty rectangle returned when there is no cell to mark.
        if (ring.getWidth() <= line || ring.getHeight() <= line)
            return;

        g.setColour (juce::Colour (0xffffb000));
        g.drawRoundedRectangle (ring, 5.0f, line);
    }
}
