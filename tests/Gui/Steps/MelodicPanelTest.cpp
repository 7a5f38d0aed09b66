/*
 * Checks how the melodic grid turns engine state into colours, step values, pixels and hover
 * texts. The colour tests call free functions and compare them with reference rows. The grid tests
 * write lane values with set(), rebuild the engine's snapshot where slides or the kept picture
 * depend on it, paint the grid into a picture with shoot() and then probe single pixels. Probes
 * read the last picture taken, so a change shows up only after another shoot(). The final test
 * goes through a whole editor instead, to see that its hover help gives the grid's own answer.
 */
#include "Gui/Steps/MelodicPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "SelkorEditor.h"
#include "Support/GuiSnapshot.h"
#include "Support/OpenEditorFixture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/MelodicGridFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using Gui::MelodicPanel;

    constexpr juce::uint32 blackKeyRow = 0xff0e0e0e;

    /** A melodic pattern of one pass per lane in the melodic view of a steps panel: velocity 100,
        length 50 %, chromatic scale, root C, no transposition. */
    class MelodicPanelGrid : public selkor::test::MelodicGridFixture
    {
    protected:
        // Writes the lane value straight into the pattern and does not rebuild the snapshot. A
        // test that needs slide lengths has to call engine.buildSnapshot() afterwards, as
        // makeSlide() does.
        void set (int step, int lane, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) lane], value);
        }

        /** Step slides from key to the next step's key. */
        void makeSlide (int step, int key, int nextKey)
        {
            // There is no wrap at the end: nextKey goes to step + 1, so step must not be the last
            // of the phrase.
            set (step, slideLane, 1);
            set (step, keyLane, key);
            set (step + 1, keyLane, nextKey);
            engine.buildSnapshot (false);
        }

        /** The grid painted over the editor's dark panel colour, kept as the case's PNG; probes
            read it in the steps panel's pixels. */
        void shoot (const juce::String& caseName)
        {
            // The inner block ends the Graphics object before the picture is written or probed, so
            // that drawing is finished by then.
            picture = juce::Image (juce::Image::ARGB, grid().getWidth(), grid().getHeight(), true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (selkor::test::snapshotOf (grid()), 0, 0);
            }
            EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor (caseName)));
        }

        juce::Colour at (float x, float y)
        {
            // Probe points come from the geometry, which counts from the panel's corner, while the
            // picture starts at the grid's corner; hence the subtraction. Fractions are cut off,
            // not rounded.
            return selkor::test::pixelAt (picture, (int) x - grid().getX(), (int) y - grid().getY());
        }

        float stepX (int step) { return geo().stepLeft (step); }

        /** The vertical middle of the row of a pitch class in the expanded grid. */
        float rowMiddle (int pitchClass)
        {
            const auto area = grid().noteArea();
            // Rows are numbered from the top but pitch classes from the bottom: C (0) is row 11
            // and B (11) is row 0.
            return area.rowTop (11 - pitchClass) + area.rowHeight / 2.0f;
        }

        /** Whether the pixel is a bar's colour rather than the grid behind it. */
        bool isBar (juce::Colour c) { return c.getRed() > 60 || c.getBlue() > 60; }

        /** Whether any pixel of the picture is the focus ring's amber. */
        bool amberSeen()
        {
            for (int y = 0; y < picture.getHeight(); ++y)
                for (int x = 0; x < picture.getWidth(); ++x)
                    if (const auto c = picture.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() > 140 && c.getGreen() < 200 && c.getBlue() < 40)
                        return true;
            return false;
        }

        juce::Image picture;
    };

    //==============================================================================
    struct MelodicColourCase
    {
        // The first five fields are in the order in which MelodicCellLook takes them; rgb is the
        // expected colour without its alpha.
        bool deviceB;
        int octave, velocity;
        bool accent, silent;
        juce::uint32 rgb;
    };

    TEST (MelodicPanelColours, CellColourFollowsTheHsvFormulaOfTheReference)
    {
        // Rows printed by tests/Gui/Steps/melodic_colour_reference.py.
        const MelodicColourCase cases[] {
            { false, 0, 100, false, false, 0xb80000 },
            { true, 0, 100, false, false, 0x1010c7 },
            { true, 1, 50, false, false, 0x5555d5 },
            { false, 2, 30, true, false, 0xdb0000 },
            { false, -1, 0, false, true, 0x1e1e1e },
            { true, 3, 80, false, true, 0x2b2b2b },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String::toHexString ((int) c.rgb).toStdString());
            const auto colour = Gui::melodicCellColour ({ c.deviceB, c.octave, c.velocity, c.accent, c.silent });
            EXPECT_EQ (colour.getARGB(), 0xff000000u | c.rgb);

            const auto bar = Gui::melodicBarColours ({ c.deviceB, c.octave, c.velocity, c.accent, c.silent });
            EXPECT_EQ (bar.outline, colour);
            // JUCE's darker (1.0f) halves each channel, so the outline 0xb80000 has a fill of
            // 0x5c0000. Fill and text both derive from the cell colour, and a change to it moves
            // all three.
            EXPECT_EQ (bar.fill, colour.darker (1.0f));
            EXPECT_EQ (bar.text, colour.brighter (0.8f));
        }
    }

    TEST (MelodicPanelColours, DimmingGateAndHighlightChangeTheColours)
    {
        const Gui::MelodicCellLook plain { false, 1, 80, false, false };
        auto dimmed = plain;
        dimmed.dimmed = true;
        float h, s, v, hd, sd, vd;
        Gui::melodicCellColour (plain).getHSB (h, s, v);
        Gui::melodicCellColour (dimmed).getHSB (hd, sd, vd);
        // Dimming takes saturation down to 0.4 of its value and leaves brightness alone. The
        // tolerances cover the rounding to 8 bits per channel on the way to a colour and back.
        EXPECT_NEAR (sd, 0.4f * s, 0.02f);
        EXPECT_NEAR (vd, v, 0.01f);

        auto gated = plain;
        gated.gateClosed = true;
        // A closed gate halves the opacity, 128 of 255, instead of changing the hue.
        EXPECT_EQ (Gui::melodicCellColour (gated).getAlpha(), 128);
        EXPECT_EQ (Gui::melodicBarColours (gated).light.getAlpha(), 128);

        auto lit = plain;
        lit.highlighted = true;
        const auto bar = Gui::melodicBarColours (lit);
        // The highlight replaces the device colour altogether. The text has to be a light grey, or
        // it would vanish on the white fill.
        EXPECT_EQ (bar.fill, juce::Colours::white);
        EXPECT_EQ (bar.outline, juce::Colours::white);
        EXPECT_EQ (bar.text.getARGB(), 0xffd3d3d3u);
    }

    struct MelodicRingCase
    {
        // mix is the amount reported through the pointer; distance lies between the colour and its
        // ring, and lightness is that of the ring alone.
        juce::uint32 rgb;
        double mix, distance, lightness;
    };

    TEST (MelodicPanelColours, ContrastRingMatchesTheLabReference)
    {
        // Rows printed by tests/Gui/Steps/melodic_colour_reference.py: the amount, CIE76 distance and L*.
        const MelodicRingCase cases[] {
            { 0xb80000, 0.457766, 56.9468, 66.1708 },
            { 0xffffff, 0.150000, 0.0000, 100.0000 },
            { 0x1414ff, 0.508534, 70.0696, 61.3919 },
            { 0x000000, 0.739233, 27.9749, 27.9749 },
            { 0x808080, 0.413394, 27.7406, 81.3256 },
            { 0xffc800, 0.397974, 45.3121, 92.5190 },
            { 0x28c85a, 0.421130, 45.1523, 86.5775 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String::toHexString ((int) c.rgb).toStdString());
            const auto colour = juce::Colour (0xff000000u | c.rgb);
            // Starts outside the expected range, so the check fails if the function does not write
            // the amount.
            float mix = -1.0f;
            const auto ring = Gui::contrastRingColour (colour, &mix);
            EXPECT_NEAR (mix, c.mix, 1.0e-3);
            EXPECT_EQ (ring.getAlpha(), 255);

            const auto a = Gui::cieLabOf (colour), b = Gui::cieLabOf (ring);
            EXPECT_NEAR (b.l, c.lightness, 0.5);
            // CIE76 is the straight-line distance in Lab space, hence the three-argument hypot.
            // Between two greys just the lightness counts: 0x808080 has an L* of about 53.59 and
            // its ring 81.33, which gives the 27.74 in the table. White already has the highest
            // lightness, so its ring is white too, at distance 0.
            EXPECT_NEAR (std::hypot (a.l - b.l, a.a - b.a, a.b - b.b), c.distance, 0.5);
        }
    }

    TEST (MelodicPanelTexts, NoteNamesAndChannelText)
    {
        // Middle C, note 60, is named C3 here: the octave is the note divided by 12, less 2. Note
        // 24 therefore is C0.
        EXPECT_EQ (Gui::melodicNoteName (60), "C3");
        EXPECT_EQ (Gui::melodicNoteName (24), "C0");
        EXPECT_EQ (Gui::melodicNoteName (61), "C#3");
        EXPECT_EQ (Gui::midiChannelText (7), "MIDI channel 7");
    }

    //==============================================================================
    struct MelodicEntropyCase
    {
        // fires says whether the entropy lane is set on the step; octave and key are the values
        // before any shift.
        bool fires;
        int octave, key;
    };

    TEST_F (MelodicPanelGrid, StepModelMovesKeyAndOctaveByEntropy)
    {
        makeGrid();
        const MelodicEntropyCase cases[] { { false, 1, 4 }, { true, 1, 4 }, { true, 2, 11 }, { true, 0, 9 }, { true, 3, 11 }, { false, 3, 11 } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.fires << " " << c.octave << " " << c.key);
            set (3, octaveLane, c.octave);
            set (3, keyLane, c.key);
            set (3, entropyLane, c.fires ? 1 : 0);

            // The shift is what the lane reports where it fires.
            const auto d = engine.laneValueAt (entropyLane, engine.getPlayPosition (16), 3, 0, 16, nullptr, 2);
            // A shift of 0 in a firing case would make the checks below pass without testing
            // entropy, so the case stops here.
            ASSERT_EQ (d != 0, c.fires);
            // The offset 24 puts key 0 of octave 0 on note 24. Without a shift, octave 1 and key 4
            // give 12 + 4 + 24 = 40, which splits back into key 40 % 12 = 4 and octave 40 / 12 - 2
            // = 1. The shift is added before the split, so it can carry a note into the next
            // octave, and the clamp keeps it a valid MIDI note.
            const auto n = juce::jlimit (0, 127, d + 12 * c.octave + c.key + 24);
            const auto step = grid().stepAt (3);
            EXPECT_EQ (step.key, n % 12);
            EXPECT_EQ (step.octave, n / 12 - 2);
            EXPECT_EQ (step.pc, n % 12);       // chromatic, root C
            EXPECT_EQ (step.note, n);
        }
    }

    TEST_F (MelodicPanelGrid, StepModelVelocityGateAndSilence)
    {
        makeGrid();
        bind (engine.melodicSequencer.noteVelocity, 60);

        auto step = grid().stepAt (2);
        EXPECT_EQ (step.velocity, 60);
        EXPECT_EQ (step.gate, 50);
        EXPECT_FALSE (step.silent);

        set (2, muteLane, 1);
        EXPECT_TRUE (grid().stepAt (2).muted);
        EXPECT_TRUE (grid().stepAt (2).silent);
        // The mute goes back to 0, so the silence checked next can come from the velocity alone.
        set (2, muteLane, 0);

        bind (engine.melodicSequencer.noteVelocity, 0);
        EXPECT_TRUE (grid().stepAt (2).silent);
        // An accent makes the step sound even though the base velocity is still 0, so silence has
        // to be judged after the accent is applied.
        set (2, accentLane, 1);
        EXPECT_FALSE (grid().stepAt (2).silent);
    }

    TEST_F (MelodicPanelGrid, SlideToNextOnlyWithEqualStepChannels)
    {
        makeGrid();
        bind (engine.cachedValues().channelA, 1);
        bind (engine.cachedValues().channelB, 2);
        set (4, slideLane, 1);
        // The channel of each step is a derived value: it has to be recomputed after a change of
        // the channels or of the device lane, before stepAt() is asked.
        engine.updateStepChannels();
        EXPECT_TRUE (grid().stepAt (4).slideToNext);
        EXPECT_TRUE (grid().stepAt (5).slideFromPrev);

        set (5, deviceLane, 1);
        engine.updateStepChannels();
        EXPECT_NE (engine.stepChannel (4), engine.stepChannel (5));
        // A slide needs one channel for both notes. Step 5 now plays on device B's channel, so the
        // slide does not happen, although the lane value of step 4 is still set.
        EXPECT_FALSE (grid().stepAt (4).slideToNext);
        EXPECT_TRUE (grid().stepAt (4).slideLane);
    }

    TEST_F (MelodicPanelGrid, TailIsZeroOutsideThePhraseAndTheListIsAskedAgainOnlyWhenItsKeyChanges)
    {
        makeGrid();
        set (2, slideLane, 1);
        set (3, muteLane, 1);
        set (15, slideLane, 1);
        engine.buildSnapshot (false);

        // Queries made before this point do not matter: the checks below count from here.
        const auto asked = grid().slideLengthQueries();
        EXPECT_GT (grid().tailAt (2), 0);
        EXPECT_EQ (grid().tailAt (-1), 0);
        EXPECT_EQ (grid().tailAt (14 + 1), 0);   // the last step: outside 0 .. length - 2
        EXPECT_EQ (grid().tailAt (16), 0);
        // Four calls cost one query. The first fetched the list, and the others were answered from
        // it or fell outside the range.
        EXPECT_EQ (grid().slideLengthQueries(), asked + 1);

        // A state change alone makes the list stale, even though no step was edited, so the next
        // call must fetch it again.
        engine.noteStateChanged (false);
        grid().tailAt (2);
        EXPECT_EQ (grid().slideLengthQueries(), asked + 2);
        grid().tailAt (3);
        EXPECT_EQ (grid().slideLengthQueries(), asked + 2) << "the same key: the list kept";

        engine.buildSnapshot (false);
        grid().tailAt (2);
        EXPECT_EQ (grid().slideLengthQueries(), asked + 3) << "another snapshot";

        setMelodicSteps (12);
        panel->updatePaging();
        ASSERT_EQ (geo().phraseLength, 12);
        grid().tailAt (2);
        EXPECT_EQ (grid().slideLengthQueries(), asked + 4) << "another length";
        // The grid is painted into a small scratch image just to see that drawing uses the kept
        // list; the pixels are of no interest.
        juce::Image scratch (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (scratch);
        grid().paint (g);
        EXPECT_EQ (grid().slideLengthQueries(), asked + 4) << "painting asks no more";
    }

    //==============================================================================
    TEST_F (MelodicPanelGrid, GridFillsBlackKeyRowsAndDarkensPastThePhraseEnd)
    {
        // 20 steps need a second page, which shows both the end of the phrase and empty columns
        // after it.
        makeGrid (20);
        ASSERT_GT (geo().pageCount, 1);
        panel->showPage (1, true);
        shoot ("past-the-end");

        const auto area = grid().noteArea();
        ASSERT_TRUE (area.expanded);
        // An empty column of the page: a black-key row (C sharp) filled, a white-key row not.
        const auto x = stepX (19) + geo().stepWidth / 2.0f + 3.0f;
        EXPECT_EQ (at (x, rowMiddle (1)).getARGB(), blackKeyRow);
        EXPECT_EQ (at (x, rowMiddle (2)).getARGB(), 0xff222222u);

        // Past the phrase end the same rows are darkened at 0.45.
        const auto beyond = stepX (24) + geo().stepWidth / 2.0f + 3.0f;
        // Interpolating by 0.45 towards black leaves 55 % of each channel: the ground's 34 comes
        // down to about 19.
        EXPECT_EQ (at (beyond, rowMiddle (1)).getARGB(), juce::Colour (blackKeyRow).interpolatedWith (juce::Colours::black, 0.45f).getARGB());
        EXPECT_EQ (at (beyond, rowMiddle (2)).getARGB(), juce::Colour (0xff222222).interpolatedWith (juce::Colours::black, 0.45f).getARGB());

        // Bars stop at the phrase end.
        EXPECT_TRUE (isBar (at (stepX (19) + 8.0f, rowMiddle (0))));
        // Index 19 is the last of the 20 steps, so no bar may be drawn from index 20 on.
        EXPECT_FALSE (isBar (at (stepX (20) + 8.0f, rowMiddle (0))));
    }

    TEST_F (MelodicPanelGrid, PlayingColumnLightsOnlyWhilePlayingAndOnThePage)
    {
        makeGrid();
        // With every step muted no note can light up, which leaves the lit column as the one
        // difference between the two pictures.
        for (int s = 0; s < 16; ++s)
            set (s, muteLane, 1);

        // Reads whatever picture was taken last, so the same probe serves before and after the
        // transport starts.
        const auto probe = [&]
        {
            return at (stepX (5) + geo().stepWidth / 2.0f + 3.0f, rowMiddle (2));
        };

        shoot ("stopped");
        const auto stopped = probe();
        setPlaying (true, 5);
        grid().repaint();
        shoot ("playing-step-5");
        EXPECT_GT (probe().getBrightness(), stopped.getBrightness());

        // The playing note lights up; the others keep their colour.
        set (5, muteLane, 0);
        set (6, muteLane, 0);
        shoot ("playing-note-5");
        const auto lit = at (stepX (5) + 8.0f, rowMiddle (0)), other = at (stepX (6) + 8.0f, rowMiddle (0));
        // The lowest of the three channels is above 200 only if the bar is close to white. The red
        // bar of step 6 has little green, which shows that it did not light up.
        EXPECT_GT (std::min ({ lit.getRed(), lit.getGreen(), lit.getBlue() }), 200);
        EXPECT_LT (other.getGreen(), 120);
    }

    TEST_F (MelodicPanelGrid, StepsOfAnOwnedDeviceAreShaded)
    {
        makeGrid();
        for (int s = 0; s < 16; ++s)
            set (s, muteLane, 1);
        // Device B's side has to have a step of its own, or there would be nothing to shade.
        set (9, deviceLane, 1);
        shoot ("not-owned");
        const auto plain = at (stepX (9) + geo().stepWidth / 2.0f, rowMiddle (2));

        engine.setMelodicSideDeviceOwned (1, true, true);
        ASSERT_TRUE (engine.isMelodicSideDeviceOwned (1));
        shoot ("device-b-owned");
        // The expected colour is worked out from the pixel of the first picture, so the test does
        // not depend on the grid's own colour at that spot.
        EXPECT_EQ (at (stepX (9) + geo().stepWidth / 2.0f, rowMiddle (2)).getARGB(),
                   plain.interpolatedWith (juce::Colours::black, 0.3f).getARGB());
        EXPECT_EQ (at (stepX (8) + geo().stepWidth / 2.0f, rowMiddle (2)).getARGB(), plain.getARGB()) << "device A's steps";
    }

    struct MelodicKeyboardCase
    {
        // name appears in the trace of a failing case; shown is the expected answer.
        const char* name;
        int showEditor, showGutter;
        bool collapsed, automation, deviation;
        bool shown;
    };

    TEST_F (MelodicPanelGrid, KeyboardColumnOnlyWithTheLaneNameColumnAndTheNoteView)
    {
        // Either column setting is enough on its own. A collapsed gutter wins over both, and the
        // automation and deviation views each hide the keyboard whatever the columns say.
        const MelodicKeyboardCase cases[] {
            { "editor", 1, 0, false, false, false, true },
            { "gutter", 0, 1, false, false, false, true },
            { "no-column", 0, 0, false, false, false, false },
            { "collapsed-gutter", 1, 1, true, false, false, false },
            { "automation", 1, 0, false, true, false, false },
            { "deviation", 1, 0, false, false, true, false },
        };

        makeGrid();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            bind (engine.cachedValues().showEditor, c.showEditor);
            bind (engine.cachedValues().showGutter, c.showGutter);
            bind (engine.cachedValues().showAutomation, c.automation ? 1 : 0);
            bind (engine.cachedValues().showDeviation, c.deviation ? 1 : 0);
            // All five settings are written in every round, so no case inherits anything from the
            // one before.
            engine.setGutterCollapsed (c.collapsed);
            EXPECT_EQ (grid().keyboardShown(), c.shown);
        }
    }

    TEST_F (MelodicPanelGrid, ScaleArrowsMarkKeysTheScaleMoves)
    {
        makeGrid();
        for (int k = 0; k < 12; ++k)
        {
            const auto row = grid().keyboardRowFor (k);
            EXPECT_EQ (row.shown, k);
            EXPECT_EQ (row.played, k) << "chromatic: no arrow";
        }

        // Transposition rotates every row by the same number of semitones.
        const auto transpose = loadCached (engine.melodicSequencer.noteTranspose);
        bind (engine.melodicSequencer.noteTranspose, transpose + 2);
        // The shift is read from row 0, not assumed. The other rows must then follow it round the
        // octave: with a shift of 2, key 11 shows in row 13 % 12 = 1.
        const auto shift = grid().keyboardRowFor (0).shown;
        EXPECT_NE (shift, 0);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ (grid().keyboardRowFor (k).shown, (k + shift) % 12);
        // Back to the old transposition, or the scale checks below would see rotated rows.
        bind (engine.melodicSequencer.noteTranspose, transpose);

        bind (engine.melodicSequencer.scaleMode, 1);   // major: C sharp plays C
        const auto sharp = grid().keyboardRowFor (1);
        EXPECT_EQ (sharp.shown, 1);
        EXPECT_EQ (sharp.played, 0);
        EXPECT_EQ (grid().keyboardRowFor (2).played, 2);

        set (4, keyLane, 1);
        const auto step = grid().stepAt (4);
        EXPECT_EQ (step.rawPc, 1);
        EXPECT_EQ (step.pc, 0);

        shoot ("major-scale-arrows");
        const auto area = grid().noteArea();
        // The keyboard cell of C sharp carries the arrow: some pixel of its right part is lighter than the cell.
        const auto cellRight = (float) geo().leftMargin + geo().centringOffset + geo().laneColumnSteps * geo().stepWidth - 6.0f;
        // The fill of a black-key row, 0x0e, has a brightness of about 0.055, so a pixel above 0.1
        // must come from something drawn over it.
        auto arrowSeen = false;
        for (auto x = cellRight - area.rowHeight; x < cellRight; x += 1.0f)
            arrowSeen = arrowSeen || at (x, rowMiddle (1)).getBrightness() > 0.1f;
        EXPECT_TRUE (arrowSeen);
        // The played note sits in C's row; the arrow in C sharp's row, in the device's red.
        EXPECT_TRUE (isBar (at (stepX (4) + 10.0f, rowMiddle (0))));
        auto noteArrowSeen = false;
        // The arrow's exact shape does not matter, so a strip 8 pixels high is searched across the
        // whole step. Greys have equal red and green and cannot reach the margin of 20, which
        // leaves a red mark as the match.
        for (auto x = stepX (4); x < stepX (5); x += 1.0f)
            for (auto y = rowMiddle (1) - 4.0f; y < rowMiddle (1) + 4.0f; y += 1.0f)
                noteArrowSeen = noteArrowSeen || at (x, y).getRed() > at (x, y).getGreen() + 20;
        EXPECT_TRUE (noteArrowSeen);
    }

    TEST_F (MelodicPanelGrid, ShortPanelCollapsesToOneRow)
    {
        makeGrid (16, 700, 300);
        // Shrinks the grid alone, after the panel is laid out, so the step geometry stays valid
        // while the twelve rows no longer fit.
        grid().setBounds (grid().getX(), grid().getY(), grid().getWidth(), (int) geo().rowUnit + 2);
        const auto area = grid().noteArea();
        EXPECT_FALSE (area.expanded);
        set (2, keyLane, 7);
        grid().dragging = true;     // shows the focus ring where there is one
        shoot ("collapsed");
        EXPECT_FALSE (amberSeen());

        // Every note in the one row; no keyboard column drawn.
        EXPECT_EQ (grid().stepAt (2).pc, 7);
        EXPECT_TRUE (isBar (at (stepX (2) + 8.0f, area.top + area.rowHeight / 2.0f)));
        const auto keyboardX = (float) geo().leftMargin + geo().centringOffset + 4.0f;
        // The pixel equals the ground that shoot() filled in, so the grid drew nothing where the
        // keyboard column would be.
        EXPECT_EQ (at (keyboardX, area.top + area.rowHeight / 2.0f).getARGB(), 0xff222222u);
    }

    TEST_F (MelodicPanelGrid, FocusRingMarksTheCursorCellWhileDragging)
    {
        makeGrid();
        grid().focusStep = 3;
        grid().focusRow = 6;
        // The cursor has a place already, but dragging is still false, so no ring may show.
        shoot ("no-focus");
        EXPECT_FALSE (amberSeen());

        grid().dragging = true;
        shoot ("focus-step-4-row-6");
        const auto h = grid().noteArea().rowHeight;
        const auto top = grid().noteArea().rowTop (11 - 6);
        // The probe lies 2 pixels left of the step, since the ring runs outside the cell it marks.
        const auto ring = at (stepX (3) - 2.0f, top + h / 2.0f);
        EXPECT_GT (ring.getRed(), 180);
        EXPECT_LT (ring.getBlue(), 60);
        EXPECT_TRUE (amberSeen());
    }

    //==============================================================================
    TEST_F (MelodicPanelGrid, TheKeptPictureRedrawsWhatChangedAsAFreshDrawingWouldDrawIt)
    {
        makeGrid();
        // Muted steps give the cases below a silent neighbour to slide into and a step that can
        // start to sound.
        for (const auto step : { 4, 5, 6, 7, 12, 13, 14, 15 })
            set (step, muteLane, 1);
        makeSlide (2, 4, 7);
        engine.buildSnapshot (false);

        // Over a ground its owner lays under it, the grid keeps a picture of itself, drawn where
        // the owner's paint draws it.
        const auto ground = juce::Colour (0xff222222);
        auto& whole = *grid().getTopLevelComponent();
        // At position 0, 0 a picture drawn at the wrong offset would look right, so the test
        // requires the grid to sit elsewhere.
        ASSERT_NE (grid().getPosition(), juce::Point<int>());
        const auto paintedOnGround = [this, ground, &whole] (bool keep)
        {
            // A transparent colour switches the kept picture off. The second argument is the
            // grid's corner in the coordinates of the top-level component, where the picture is
            // drawn.
            grid().setGround (keep ? ground : juce::Colour(), whole.getLocalPoint (&grid(), juce::Point<int>()));
            juce::Image image (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
            {
                juce::Graphics g (image);
                g.fillAll (ground);
                whole.paintEntireComponent (g, true);
            }
            return image;
        };
        const auto snapshot = [&paintedOnGround] { return paintedOnGround (true); };

        // Without a ground the grid draws afresh every time, straight onto what lies under it.
        const auto drawnOnGround = [&paintedOnGround] { return paintedOnGround (false); };

        snapshot();
        // The first paint builds the picture. The second finds nothing changed, so its redrawn
        // area has to be empty.
        snapshot();
        EXPECT_TRUE (grid().lastRedrawnArea().isEmpty()) << "an unchanged grid copies its picture";

        struct Case
        {
            const char* name;
            std::function<void()> change;
            // False means that the size of the redrawn area is not checked; it does not demand a
            // full redraw.
            bool onlyPart;   // less than the whole grid is redrawn
        };

        const auto edit = [this] (int step, int lane, int value)
        {
            set (step, lane, value);
            // Slide lengths come from the snapshot, so a lane edit without a rebuild would leave
            // the tails as they were.
            engine.buildSnapshot (false);
        };

        // The cases build on one another and their order matters. Step 8 gets its slide first,
        // then steps 8 and 9 get the same key and become a tie, and later the playhead lands on
        // that tied note.
        const std::vector<Case> cases {
            { "another key", [&] { edit (9, keyLane, 5); }, true },
            { "an octave up", [&] { edit (10, octaveLane, 2); }, true },
            { "an accent", [&] { edit (11, accentLane, 1); }, true },
            { "a ratchet", [&] { edit (0, ratchetLane, 1); }, true },
            { "the other device", [&] { edit (1, deviceLane, 1); }, true },
            { "a muted step sounding", [&] { edit (5, muteLane, 0); }, true },
            { "a slide into the muted step after it", [&] { edit (8, slideLane, 1); }, true },
            { "a tie into the same note", [&] { edit (9, keyLane, 0); edit (8, keyLane, 0); }, true },
            { "a condition", [&] { engine.setMelodicTrigCondition (3, 40, 0, 1, 1, false); }, true },
            { "the transport running at step 5", [&] { setPlaying (true, 5); }, false },
            { "the playhead a step on", [&] { setPlaying (true, 6); }, true },
            { "the playhead on the tied note", [&] { setPlaying (true, 9); }, true },
            { "the transport stopped", [&] { setPlaying (false); }, false },
            { "the cursor shown", [&] { grid().focusStep = 3; grid().dragging = true; }, false },
            { "the cursor hidden", [&] { grid().dragging = false; }, false },
            { "another size", [&] { panel->setSize (panel->getWidth() - 40, panel->getHeight()); panel->updatePaging(); panel->resized(); }, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            c.change();
            const auto kept = snapshot();
            // This has to be read before the next paint, which would replace it with its own area.
            const auto redrawn = grid().lastRedrawnArea();
            EXPECT_FALSE (redrawn.isEmpty()) << "the change is seen";

            if (c.onlyPart)
            {
                EXPECT_FALSE (redrawn.containsRectangle (grid().getLocalBounds())) << "only what changed is redrawn";
            }

            // Compares the patched picture with one drawn without any picture, then with one built
            // from nothing. A stale pixel outside the redrawn area would differ in both.
            EXPECT_EQ (selkor::test::countDifferingPixels (kept, drawnOnGround()), 0) << "the picture is what drawing straight onto the ground gives";
            grid().forgetPicture();
            const auto fresh = snapshot();
            EXPECT_EQ (selkor::test::countDifferingPixels (kept, fresh), 0) << "the kept picture is a fresh drawing";
        }

        // Without a ground, shoot() gets a directly drawn grid again.
        grid().setGround ({});
        shoot ("kept-picture");
    }

    //==============================================================================
    TEST_F (MelodicPanelGrid, SlideIntoTheSameNoteDrawsOneBar)
    {
        makeGrid();
        makeSlide (2, 4, 4);
        shoot ("tie");

        const auto y = rowMiddle (4);
        // One bar across the boundary of steps 2 and 3, ending with step 3's gate (50 %).
        EXPECT_TRUE (isBar (at (stepX (3), y)));
        EXPECT_TRUE (isBar (at (stepX (3) + 0.4f * geo().stepWidth - 6.0f, y)));
        EXPECT_FALSE (isBar (at (stepX (3) + 0.5f * geo().stepWidth + 2.0f, y)));
        EXPECT_GE (grid().overhang, 1);
    }

    TEST_F (MelodicPanelGrid, SlideIntoAnotherNoteDrawsAFullBarAConnectorAndARamp)
    {
        makeGrid();
        makeSlide (2, 2, 7);
        shoot ("slide-up-five");

        const auto y = rowMiddle (2);
        // With a gate of 50 % the bar would normally end in the middle of step 2. The slide
        // stretches it to the end of the step, which this probe near the boundary shows.
        EXPECT_TRUE (isBar (at (stepX (3) - 6.0f, y))) << "the sliding bar fills its step";
        const auto connector = at (stepX (3), y);
        EXPECT_GT (connector.getBrightness(), 0.5f) << "the connector at the boundary";
        // The ramp rises towards the next note's row right of the boundary.
        // The ramp rises through E's row towards G's; A's row above it stays the grid's.
        EXPECT_NE (at (stepX (3) + 2.5f, rowMiddle (4)).getARGB(), at (stepX (3) + 2.5f, rowMiddle (9)).getARGB());
    }

    TEST_F (MelodicPanelGrid, SilentStepDrawsAGreyBarWithoutConnector)
    {
        makeGrid();
        set (5, muteLane, 1);
        // The slide is set on the muted step itself, so silence is the one thing that can hold the
        // connector back.
        set (5, slideLane, 1);
        set (6, keyLane, 9);
        shoot ("muted-step");

        const auto c = at (stepX (5) + 8.0f, rowMiddle (0));
        EXPECT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()) << "grey";
        const auto boundary = at (stepX (6), rowMiddle (0));
        EXPECT_LT (boundary.getBrightness(), 0.3f) << "no connector at the boundary";

        // The counter-check: the same slide with the mute off has to draw the connector, which
        // shows that the boundary probe looks at the right place.
        set (5, muteLane, 0);
        shoot ("sounding-step");
        EXPECT_GT (at (stepX (6), rowMiddle (0)).getBrightness(), 0.5f) << "sounding, the same slide draws one";
    }

    TEST_F (MelodicPanelGrid, RatchetSplitsTheBarWhenItFits)
    {
        makeGrid();
        set (1, ratchetLane, 1);
        shoot ("ratchet");
        // The first box starts 4 pixels into the step and is a quarter step less 7 pixels wide;
        // the probe lies 2 pixels past its end. For a step 40 wide the box runs from 4 to 7 and
        // the gap is probed at 9, while the probe at 6 below hits the box.
        const auto gap = juce::roundToInt (stepX (1) + 4.0f + geo().stepWidth / 4.0f - 7.0f) + 2;
        EXPECT_FALSE (isBar (at ((float) gap, rowMiddle (0))));
        EXPECT_TRUE (isBar (at (stepX (1) + 6.0f, rowMiddle (0))));
    }

    TEST_F (MelodicPanelGrid, RatchetTooNarrowToSplitDrawsOnePlainBar)
    {
        makeGrid (16, 420, 300);
        // A quarter step less 7 pixels is negative for steps under 28 pixels wide, so there is no
        // room for the first box.
        ASSERT_LT (geo().stepWidth / 4.0f - 7.0f, 0.0f) << "the leading box would be empty";
        set (1, ratchetLane, 1);
        // With a note length of 100 % the bar fills its step, so every pixel between the 4-pixel
        // margins must belong to it and any split would show.
        bind (engine.melodicSequencer.noteLength, 100);
        shoot ("ratchet-narrow");
        for (auto x = stepX (1) + 4.0f; x < stepX (2) - 4.0f; x += 1.0f)
            EXPECT_TRUE (isBar (at (x, rowMiddle (0)))) << x - stepX (1);
    }

    TEST_F (MelodicPanelGrid, CollapsedGridShowsSlidesAsTicks)
    {
        makeGrid();
        grid().setBounds (grid().getX(), grid().getY(), grid().getWidth(), (int) geo().rowUnit + 2);
        // A slide to another key is set, yet one row cannot show the change of pitch, so the slide
        // is marked by a tick at the boundary.
        set (2, slideLane, 1);
        set (3, keyLane, 5);
        shoot ("collapsed-slide");
        const auto area = grid().noteArea();
        const auto y = area.top + area.rowHeight / 2.0f;
        EXPECT_GT (at (stepX (3), y).getBrightness(), 0.5f) << "the tick between the two notes";
        EXPECT_LT (at (stepX (5), y).getBrightness(), 0.3f) << "no tick without a slide";
    }

    TEST_F (MelodicPanelGrid, SlideFromTheLastStepRepeatsItsConnectorAtThePageStart)
    {
        makeGrid();
        set (15, slideLane, 1);
        set (15, keyLane, 3);
        set (0, keyLane, 8);
        shoot ("wrap-connector");
        // Step 15 slides on into step 0, whose boundary is at the left edge of the page. The
        // connector is repeated there in row 3, the row of the note that slides, not in row 8
        // where the next note sits.
        EXPECT_GT (at (stepX (0), rowMiddle (3)).getBrightness(), 0.5f);
    }

    TEST_F (MelodicPanelGrid, ChannelBadgeAndItsHoverLineOnlyWhenTheBadgeIsLargeEnough)
    {
        // The two heights are meant to fall on either side of the badge's size limit; the expected
        // result is worked out from the geometry in each round.
        for (const auto height : { 260, 420 })
        {
            SCOPED_TRACE (height);
            makeGrid (8, 900, height);
            engine.cachedValues().routeA.channel.store (5);
            bind (engine.melodicSequencer.noteLength, 100);
            engine.updateStepChannels();
            ASSERT_EQ (engine.stepChannel (0), 5);
            const auto h = grid().noteArea().rowHeight;
            // The badge's size is bounded by the step width, the row height and a maximum of 9. It
            // needs at least 7, which means a row of 22 pixels, as (22 - 8) / 2 = 7, and a step
            // about 44 wide, as 0.16 * 44 is just over 7.
            const auto e = std::min ({ 0.16f * geo().stepWidth, (h - 8.0f) / 2.0f, 9.0f });
            shoot ("channel-badge-height-" + juce::String (height));

            // The badge's digit is drawn in the text colour at the bar's top right.
            auto digitSeen = false;
            const auto right = stepX (1) - 4.0f, top = grid().noteArea().rowTop (11) + 4.0f;
            for (auto x = right - 1.7f * e - 3.0f; x < right - 3.0f; x += 1.0f)
                for (auto y = top + 1.0f; y < top + 3.0f + std::max (e, 7.0f); y += 1.0f)
                    digitSeen = digitSeen || at (x, y).getGreen() > 90;
            EXPECT_EQ (digitSeen, e >= 7.0f);

            const auto info = grid().hoverInfoAt ({ juce::roundToInt (stepX (0) + 10.0f) - grid().getX(),
                                                    juce::roundToInt (rowMiddle (0)) - grid().getY() });
            // The hover text names the channel under the same condition as the badge, so the two
            // cannot disagree.
            EXPECT_EQ (info.lines.contains ("MIDI channel 5"), e >= 7.0f);
        }
    }

    //==============================================================================
    TEST_F (MelodicPanelGrid, HoverNamesTheFirstStepOfATiedNote)
    {
        makeGrid (16, 900, 400);
        makeSlide (2, 4, 4);
        const auto point = juce::Point<int> (juce::roundToInt (stepX (3) + 10.0f) - grid().getX(), juce::roundToInt (rowMiddle (4)) - grid().getY());
        const auto info = grid().hoverInfoAt (point);
        // The pointer is over index 3, but the tied note began at index 2, and titles count from
        // 1: "Step 3" is the first step of the tie, not the one under the pointer.
        EXPECT_EQ (info.title, "Step 3");
        ASSERT_FALSE (info.lines.isEmpty());
        EXPECT_TRUE (info.lines[0].startsWith ("E0  phrase A  velocity 100%  slide")) << info.lines[0];
        EXPECT_TRUE (info.area.contains (point));
    }

    TEST_F (MelodicPanelGrid, HoverOverAMutedStepUnderASlideDescribesThePreviousNote)
    {
        makeGrid (16, 900, 400);
        set (6, slideLane, 1);
        set (6, keyLane, 9);
        set (7, muteLane, 1);
        engine.buildSnapshot (false);
        // Without a tail there would be nothing under the pointer to describe, so this is made
        // sure of first.
        ASSERT_GT (grid().tailAt (6), 0);
        const auto info = grid().hoverInfoAt ({ juce::roundToInt (stepX (7) + 3.0f) - grid().getX(), juce::roundToInt (rowMiddle (9)) - grid().getY() });
        // Index 7 is muted and the slide of index 6 reaches into it. The pointer is in row 9,
        // where that note sounds, so the title names index 6, counted from 1.
        EXPECT_EQ (info.title, "Step 7");
    }

    TEST_F (MelodicPanelGrid, HoverTextsForConditionsAccentAndEmptyAreas)
    {
        makeGrid (16, 900, 400);
        auto& record = engine.melodicSequencer.patternSteps[4];
        bind (record.values[(size_t) MelodicStepRecord::probability], 70);
        const auto point = juce::Point<int> (juce::roundToInt (stepX (4) + 8.0f) - grid().getX(), juce::roundToInt (rowMiddle (0)) - grid().getY());

        auto info = grid().hoverInfoAt (point);
        ASSERT_EQ (info.lines.size(), 1);
        EXPECT_TRUE (info.lines[0].endsWith ("  [70%]")) << info.lines[0];
        const auto plainArea = info.area;

        // At 100 the probability adds no text of its own, so the second line can only come from
        // the condition.
        bind (record.values[(size_t) MelodicStepRecord::probability], 100);
        bind (record.values[(size_t) MelodicStepRecord::condition], 7);
        set (4, accentLane, 1);
        info = grid().hoverInfoAt (point);
        ASSERT_EQ (info.lines.size(), 2);
        EXPECT_EQ (info.lines[1], "First: plays on the first loop only");
        // The accent extends the hover area upwards by 6 pixels and leaves its bottom edge where
        // it was.
        EXPECT_EQ (info.area.getY(), plainArea.getY() - 6);
        EXPECT_EQ (info.area.getBottom(), plainArea.getBottom());

        EXPECT_TRUE (grid().hoverInfoAt (point.translated (0, -30)).title.isEmpty()) << "above the bar";
    }

    class MelodicPanelInEditor : public selkor::test::OpenEditorFixture {};

    TEST_F (MelodicPanelInEditor, EditorHoverHelpAsksTheGrid)
    {
        auto& steps = editor->getStepsPanel();
        // Brings the paging up to date before the grid is asked for its geometry below.
        steps.updatePaging();
        auto& grid = steps.melodicGrid();
        ASSERT_TRUE (grid.isShowing() || grid.getHeight() > 0);

        // The first point over a bar, as the grid itself answers.
        juce::Point<int> over { -1, -1 };
        // Looks for a bar in steps of 3 pixels, since the default pattern's notes are not fixed
        // here. Both loops test over.x, so the search ends at the first hit.
        for (int y = 0; y < grid.getHeight() && over.x < 0; y += 3)
            for (int x = 0; x < grid.getWidth() && over.x < 0; x += 3)
                if (grid.hoverInfoAt ({ x, y }).title.isNotEmpty())
                    over = { x, y };
        ASSERT_GE (over.x, 0) << "no note bar in the default pattern";

        juce::Image picture (juce::Image::ARGB, steps.getWidth(), steps.getHeight(), true);
        {
            juce::Graphics g (picture);
            g.fillAll (juce::Colour (0xff222222));     // the editor's panel colour behind the grid
            g.drawImageAt (selkor::test::snapshotOf (steps), 0, 0);
        }
        EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor ("default-pattern")));
        // The editor's bubble manager gets the grid and a point in the grid's own coordinates, and
        // has to come back with the title the grid gives for that point.
        const auto bubble = editor->hoverBubbleManager().describe (grid, over);
        EXPECT_EQ (bubble.title, grid.hoverInfoAt (over).title);
        EXPECT_TRUE (bubble.title.startsWith ("Step "));
    }
}
