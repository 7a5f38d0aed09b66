#pragma once

#include "Gui/Steps/ChordPanel.h"
#include "Gui/Steps/ChordWheel.h"
#include "Service/Patterns/ChordPattern.h"
#include "Support/DarkSnapshot.h"
#include "Support/GuiSnapshot.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** A steps panel in the chord view over a chord pattern written from a layout text, one
        character a step: a letter C D E F G A B is an onset of that root's major triad at
        octave 2 (lower case: minor), "." holds the chord before it, "-" is a rest. The pattern
        is published before the panel lays out. */
    class ChordPanelFixture : public StepsPanelFixture
    {
    protected:
        Gui::ChordPanel& makeChords (const juce::String& layout, int width = 700, int height = 300)
        {
            writeLayout (layout);
            auto& p = build (width, height);
            p.setChordView (true, false);
            p.updatePaging();
            p.resized();
            return p.chordTimeline();
        }

        void writeLayout (const juce::String& layout)
        {
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (selkor::ids::chord), nullptr);
            auto pattern = getOrCreateChordPattern (state, nullptr);
            growChordSteps (pattern, layout.length(), nullptr);

            for (int i = 0; i < layout.length(); ++i)
            {
                auto step = pattern.getChild (i);
                const auto c = layout[i];

                if (c == '-')
                {
                    resetChordStep (step, nullptr);
                    continue;
                }

                ChordStep chord;
                if (c != '.')
                {
                    chord.key = keyOf (c);
                    chord.intervals = parseIntervals (juce::CharacterFunctions::isLowerCase (c) ? "3,7" : "4,7");
                }
                else
                {
                    chord = readChordStep (pattern.getChild (i - 1));
                }

                writeChordStep (step, chord, c != '.', nullptr);
            }

            engine.chordPatternChanged();
        }

        static int keyOf (juce::juce_wchar c)
        {
            switch (juce::CharacterFunctions::toUpperCase (c))
            {
                case 'C': return 0;
                case 'D': return 2;
                case 'E': return 4;
                case 'F': return 5;
                case 'G': return 7;
                case 'A': return 9;
                case 'B': return 11;
                default:  return 0;
            }
        }

        /** The pattern back as a layout text: the onset's root letter (minor in lower case, "?"
            for a root off the white keys), "." for a hold, "-" for a rest. */
        juce::String layoutNow() const
        {
            const auto pattern = getChordPattern (engine.parameters.state);
            juce::String text;

            for (int i = 0; i < pattern.getNumChildren(); ++i)
            {
                if (isChordRestStep (pattern, i))
                    text << "-";
                else if (isChordHoldStep (pattern, i))
                    text << ".";
                else
                {
                    const auto chord = readChordStep (pattern.getChild (i));
                    const auto name = juce::String (selkor::noteNames[(size_t) chord.key]);
                    const auto letter = name.length() == 1 ? name : juce::String ("?");
                    text << (chord.intervals.count > 0 && chord.intervals.offsets[0] == 3 ? letter.toLowerCase() : letter);
                }
            }

            return text;
        }

        Gui::ChordPanel& chords() { return panel->chordTimeline(); }
        juce::ValueTree pattern() const { return getChordPattern (engine.parameters.state); }
        juce::ValueTree stepNode (int i) const { return pattern().getChild (i); }

        /** A point in the chord panel's own coordinates: the middle of a step's column in the
            block row, moved by dx. */
        juce::Point<float> stepPoint (int step, float dx = 0.0f)
        {
            const auto geo = chords().chordGeometry();
            const auto x = geo.x0 + ((float) (step - geo.firstStep) + 0.5f) * geo.stepWidth + dx;
            return juce::Point<float> (x, geo.blockTop + geo.blockHeight / 2.0f) - chords().getPosition().toFloat();
        }

        /** The left edge x of a step, in the chord panel's coordinates. */
        float edgeX (int step)
        {
            const auto geo = chords().chordGeometry();
            return geo.x0 + (float) (step - geo.firstStep) * geo.stepWidth - (float) chords().getX();
        }

        juce::String lastActionId() const { return engine.undoManager.lastActionId; }
        std::int64_t editRevision() const { return engine.undoManager.editRevision.load(); }

        /** The panel (its wheel included) over the editor's dark panel colour, kept as the case's
            PNG; probes read it in the chord panel's pixels. */
        juce::Image shoot (const juce::String& caseName)
        {
            return snapshotOnBackground (chords(), caseName, juce::Colour (0xff222222));
        }
    };
}
