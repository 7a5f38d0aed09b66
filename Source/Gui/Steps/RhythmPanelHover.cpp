/*
 * Supplies the hover bubble for whatever lies under the pointer in the rhythm panel, and the
 * tutorial steps that point at the current voice's row. hoverInfo resolves the point with spotAt,
 * as the mouse gestures do, and then describes either a header control or a step's hit from live
 * engine state. parentHierarchyChanged hands hoverInfo to the editor's bubble manager as soon as
 * the panel sits inside an editor. The tutorial returns callbacks that work out their rectangles
 * when called, so both paths hold the panel through a SafePointer.
 */
#include "Gui/Steps/RhythmPanel.h"

#include "Gui/Steps/StepMenus.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Chords/ChordSymbols.h"
#include "Service/Patterns/RhythmStep.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr int rhythmHoverMaxVoice = 20;
        constexpr int rhythmHoverStepSlots = 128;
    }

    // Returns an info that is still untouched when there is nothing to describe, for instance
    // outside the lanes, on an empty cell or in the gap around a pad.
    HoverBubbleManager::Info RhythmPanel::hoverInfo (juce::Point<int> position)
    {
        HoverBubbleManager::Info info;
        const auto spot = spotAt (position);
        if (! spot.valid || ! spot.inRows || engine.countRhythmVoices() <= 0 || spot.voice > rhythmHoverMaxVoice)
            return info;

        const auto voice = spot.voice;
        const auto name = voiceLabel (voice);
        const auto& rows = spot.rows;
        const auto rowTop = rows.rowTop (spot.listIndex), rowHeight = rows.rowHeight;
        const auto origin = getPosition().toFloat();
        // Rows and header are laid out in the parent's coordinates, while the bubble's area is
        // local to this panel. Rounding goes outward, so a span from 10.4 to 20.2 becomes 10 to
        // 21.
        const auto toPanel = [origin] (juce::Rectangle<float> area) { return (area - origin).getSmallestIntegerContainer(); };

        if (spot.onHeader)
        {
            const auto& header = spot.header;
            const auto left = (float) geometry->leftMargin;

            if (spot.headerPart < 5)
            {
                const auto muted = engine.isRhythmVoiceMuted (voice);
                // Indexed by headerPart, so the order must match the cases of the switch in
                // pressHeader.
                const juce::String titles[] { "Regenerate " + name + " voice (Trained)", "Continue " + name + " groove",
                                              "Mutate " + name + " voice",
                                              (muted ? "Unmute " : "Mute ") + name + " voice", "Clear " + name + " voice" };
                info.title = titles[spot.headerPart];
                if (spot.headerPart == 2)
                    info.gestures.add ("shift-click: mutate more - 5 per cent of the steps");

                // Buttons start right after the die, and part 1 is the first of them: part 3
                // begins two button widths past the die.
                info.area = toPanel (spot.headerPart == 0
                                         ? juce::Rectangle<float> (left, rowTop, header.dieSize, rowHeight)
                                         : juce::Rectangle<float> (left + header.dieSize + (float) (spot.headerPart - 1) * header.buttonWidth,
                                                                   rowTop, header.buttonWidth, rowHeight));
                return info;
            }

            for (const auto& zone : hoverZonesFor (voice))
                info.lines.add (zone.text);

            const auto instrument = engine.getVoiceInstrument (voice);
            if (instrument == "MONO")
                info.lines.add ("Mono part (one note per step)");
            else if (instrument == "POLY")
                info.lines.add ("Poly part (a chord per step)");

            // The label area gets a bubble only if a hover zone or the instrument type supplied a
            // line.
            if (! info.lines.isEmpty())
                info.area = toPanel ({ header.labelLeft, rowTop, header.labelWidth, rowHeight });
            return info;
        }

        const auto c = spot.column;
        if (c < 0 || c >= geometry->phraseLength)
            return info;

        int offset = 0;
        // Raising the length to at least 1 means that column 0 always counts as inside the voice.
        const auto n = std::max (1, engine.getZoomedVoiceLength (voice, &offset));
        // c is the column in the zoomed window and s is the stored step: with an offset of 16,
        // column 3 is step 19. Queries about what plays take c, queries about stored data take s.
        const auto s = juce::jlimit (0, rhythmHoverStepSlots - 1, c + offset);
        // A column at or past the voice's length does not play. With a length of 12, column 14 is
        // parked, and it gets a bubble only if its trigger is stored.
        const auto parked = c >= n;
        const auto stored = engine.getRhythmStepFlag (voice, "trigger", s);
        const auto kind = parked ? (stored ? 1 : 0) : engine.rhythmHitKindAt (voice, c);
        if (kind == 0)
            return info;

        const auto sw = geometry->stepWidth;
        const auto cellLeft = geometry->stepLeft (c);
        // Insets the cell by 4 pixels on each side, so a step 30 wide has a pad of 22. At a step
        // width of 8 or less the pad has no width and contains no point.
        auto pad = juce::Rectangle<float> (cellLeft + 4.0f, rowTop + 4.0f, std::max (sw, 1.0f) - 8.0f, rowHeight - 8.0f);
        if (! pad.contains (spot.grid))
            return info;

        juce::String line;
        // Each fragment starts with two spaces as its separator; the trim when the line is added
        // removes the leading pair. A parked hit has kind 1 at most, so it is never described as
        // accented.
        line << (parked ? "  parked" : kind > 1 ? "  accented hit" : "  hit") << (stored ? "  placed" : "  generated");
        if (! parked)
        {
            // The lane queries take a window column within the playing length, so a parked step
            // skips them.
            if (engine.voiceMuteOverlayAt (voice, c, n, -1))
                line << "  skipped this loop";
            if (engine.rhythmLaneFiresAt (voice, 2, c))
                line << "  ratchet";
            if (engine.rhythmLaneFiresAt (voice, 3, c))
                line << "  humanise";
        }

        const auto values = engine.rhythmStepValues (voice, s);
        // A negative note means that the step has none stored, and the note and chord text is left
        // out.
        if (const auto note = (int) values.note; note >= 0)
        {
            // The last argument sets the octave number of middle C, so note 60 reads C3, as in the
            // step menu.
            line << "  note " << juce::MidiMessage::getMidiNoteName (note, true, true, 3);
            const auto chord = unpackIntervals ((std::uint64_t) values.intervals);
            if (chord.count > 0)
            {
                juce::StringArray intervals;
                for (int t = 0; t < chord.count; ++t)
                    intervals.add (juce::String ((int) chord.offsets[t]));
                // A chord symbol found in the rhythm tree for this step wins; otherwise one is
                // formed from the note and its intervals.
                auto symbol = getStepChord (engine.rhythmTree(), voice, s);
                if (symbol.isEmpty())
                    symbol = formatChordSymbol (note, chord);
                line << " + " << intervals.joinIntoString (",") << " (" << symbol << ")";
            }
        }

        const auto condition = engine.getRhythmTrigCondition (voice, s);
        if (const auto summary = selkor::conditionSummary (condition); summary.isNotEmpty())
            line << "  [" << summary << "]";
        if (const auto micro = selkor::microTimingLabel (engine.getRhythmStepMicro (voice, s), engine.getRhythmStepMs());
            micro.isNotEmpty())
            line << "  " << micro;

        // The number counts from the start of the window, not the stored pattern: the first
        // visible column is step 1 even when the offset is 16.
        info.title = "Step " + juce::String (c + 1) + " " + name;
        info.lines.add (line.trim());
        if (const auto explanation = selkor::conditionExplanation (condition.cnd); explanation.isNotEmpty())
            info.lines.add (explanation);

        // Lane 1 is the accent lane. The area grows 6 pixels upward with its bottom edge fixed,
        // and since this comes after the contains test, it widens the bubble's area but not the
        // zone that triggers it.
        if (! parked && engine.rhythmLaneFiresAt (voice, 1, c))
            pad = pad.withTop (pad.getY() - 6.0f);
        info.area = toPanel (pad);
        return info;
    }

    // JUCE calls this on each change among the ancestors, which can happen before an editor is
    // above the panel. The flag is set only after a successful registration, so early calls try
    // again later and the panel never registers twice.
    void RhythmPanel::parentHierarchyChanged()
    {
        if (hoverRegistered)
            return;

        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            if (auto* manager = hoverBubblesOf (*editor))
            {
                const juce::Component::SafePointer<RhythmPanel> safe (this);
                // The manager may call this after the panel has been deleted; the SafePointer is
                // then null and the bubble stays empty.
                manager->registerComponent (*this, [safe] (juce::Point<int> point)
                {
                    return safe != nullptr ? safe->hoverInfo (point) : HoverBubbleManager::Info();
                }, false);
                hoverRegistered = true;
            }
    }

    //==============================================================================
    std::vector<TutorialOverlay::Step> RhythmPanel::tutorialSteps()
    {
        const juce::Component::SafePointer<RhythmPanel> safe (this);

        // A rectangle of the current voice's row: x from the header's left, y within the row.
        using Part = std::function<juce::Rectangle<float> (const RhythmPanel&, const RhythmBand&, float rowTop)>;
        // Turns a Part into a callback that looks up the band, the shown voices and the current
        // voice on every call, so the highlight follows changes made while the tutorial is open. A
        // deleted or hidden panel gives an empty rectangle.
        const auto areaOf = [safe] (Part part)
        {
            return [safe, part]() -> juce::Rectangle<int>
            {
                if (safe == nullptr || ! safe->isVisible())
                    return {};

                const auto band = safe->rhythmBand();
                const auto shown = safe->engine.visibleRhythmVoices();
                const auto current = loadCached (safe->engine.cachedValues().currentRhythmVoice);
                const auto at = std::find (shown.begin(), shown.end(), current);
                // If the current voice is not shown, the highlight falls back to position 0, the
                // bottom row.
                const auto position = at == shown.end() ? 0 : (int) std::distance (shown.begin(), at);
                // Positions count from the bottom: with 6 rows, position 0 lies 5 row heights
                // below the top of the band.
                const auto rowTop = band.top + (float) (band.rowCount - position - 1) * band.rowHeight;
                return part (*safe, band, rowTop).toNearestInt();
            };
        };

        // The index starts at the first button after the die, so it is one less than headerPart:
        // index 0 is Continue, index 2 is Mute.
        const auto button = [] (int index)
        {
            return [index] (const RhythmPanel&, const RhythmBand& band, float rowTop)
            {
                return juce::Rectangle<float> (band.headerLeft + band.dieSize + (float) index * band.buttonWidth, rowTop,
                                               band.buttonWidth, band.rowHeight);
            };
        };

        std::vector<TutorialOverlay::Step> steps;
        // Steps appear in the order of the calls below. The rectangles stay in the band's
        // coordinates, without the shift to local ones that hoverInfo makes, and the target is
        // panel, not this component.
        const auto add = [&] (const char* title, const char* body, Part part)
        {
            TutorialOverlay::Step step;
            step.target = &panel;
            step.title = title;
            step.body = body;
            step.area = areaOf (std::move (part));
            steps.push_back (std::move (step));
        };

        add ("Roll a voice",
             "Every voice has its own die. Click it to regenerate just that voice and leave the rest of the kit alone. "
             "A voice die always rolls the trained model, whatever the Generate source says - the algorithmic style "
             "only rolls the whole kit from the toolbar dice.",
             [] (const RhythmPanel&, const RhythmBand& band, float rowTop)
             {
                 // Centres the die's square in the row: a die of 20 in a row of 30 starts 5 pixels
                 // below rowTop.
                 return juce::Rectangle<float> (band.headerLeft, rowTop + (band.rowHeight - band.dieSize) / 2.0f,
                                                band.dieSize, band.dieSize);
             });
        add ("Continue the groove",
             "The arrow rolls a continuation that carries on in the same feel, instead of a whole new pattern - keep "
             "the vibe, change the detail.",
             button (0));
        add ("Mutate it",
             "The mutate icon nudges the voice - one hit moves, the groove shifts a touch. Perfect for small, tasteful "
             "variations.",
             button (1));
        add ("Mute a voice",
             "The speaker silences this voice while leaving its row - and its pattern - right where they are. Hiding "
             "a lane removes it; muting just shuts it up.",
             button (2));
        add ("The hits",
             "This voice's row of steps. Click to drop a hit, drag to paint - go on, lay down a groove.",
             [] (const RhythmPanel& p, const RhythmBand& band, float rowTop)
             {
                 const auto* geo = p.geometry;
                 // Without valid geometry there is no step width to use, so the highlight is made
                 // eight times as wide as the header.
                 const auto width = geo != nullptr && geo->valid ? (float) geo->stepsOnPage * geo->stepWidth
                                                                 : 8.0f * (band.gridLeft - band.headerLeft);
                 return juce::Rectangle<float> (band.gridLeft, rowTop, width, band.rowHeight);
             });
        return steps;
    }
}
