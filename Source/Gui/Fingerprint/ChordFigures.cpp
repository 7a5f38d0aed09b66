/*
 * Turns a chord fingerprint into a list of vector shapes: a wheel of the twelve roots in the upper
 * part and a band with the reference chord run below it. chordFigures turns away input it cannot
 * draw, derives the measures from width and height, and then calls the figure methods the settings
 * select. The methods append to one shared list, so the order of the calls is the order of the
 * shapes. They also rely on measures that must be set before the first of them runs.
 */
#include "Gui/Fingerprint/ChordFigures.h"

#include "Service/Fingerprint/ChordFingerprintDimensions.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Gui
{
    namespace
    {
        constexpr float chordFigurePi = juce::MathConstants<float>::pi;
        constexpr std::int32_t chordFigurePalette = 1;

        // The callers here keep position within [-1, 1] and fade within [0, 1].
        FingerprintColour chordFigureColour (float position, float fade)
        {
            return fingerprintColour (FingerprintColour::palette, chordFigurePalette, position, fade);
        }

        FingerprintColour chordFigureGrey()
        {
            return fingerprintColour (FingerprintColour::grey, 0, 0.0f, 0.0f);
        }

        float chordFigureClampedUnit (float value) noexcept
        {
            return std::clamp (value, -1.0f, 1.0f);
        }

        /** Up to three marks for an extension share: 3.6 x share, halves to even. */
        int chordFigureExtensionMarks (float extension) noexcept
        {
            // A share of 0.1 gives 0.36 and no mark, 0.5 gives 1.8 and two marks, 0.7 gives 2.52
            // and three. A negative share would give a negative count, which the drawing loops
            // treat as none.
            return std::min (Utility::nearestInt ((double) extension * 3.6), 3);
        }

        /** The measures of one picture and the list it fills. */
        struct ChordFigureLayout
        {
            // Held by reference, so a layout must not outlive the arguments of chordFigures. That
            // function also fills the fields by position, so their order here must match its
            // initialiser.
            const Service::ChordFingerprint& fingerprint;
            const ChordPictureSettings& settings;
            std::array<float, Service::chordDimensionCount> dims;
            float width, height;
            float wheelHeight, centreX, centreY, radius;
            float bandTop, bandHeight;
            std::vector<FingerprintShape> shapes;

            float position (int dimension) const
            {
                // Dimension 0 and indexes out of range give the neutral 0, so a colour setting of
                // 0 can mean that no dimension was chosen.
                return dimension > 0 && dimension < (int) dims.size() ? chordFigureClampedUnit (dims[(size_t) dimension]) : 0.0f;
            }

            /** The circle of fifths with the key root at the top. */
            static float angleOf (int pitchClass) noexcept
            {
                // A fifth is 7 semitones, so 7 x pitch class mod 12 counts the places round the
                // circle: pitch class 7 gives 49 mod 12 = 1, one place or 30 degrees clockwise
                // from the top, and pitch class 2 gives 14 mod 12 = 2. The quarter turn taken off
                // moves place 0 from the right to the top, as y grows downwards.
                return 2.0f * chordFigurePi * (float) Utility::floorMod (7 * pitchClass, 12) / 12.0f - chordFigurePi / 2.0f;
            }

            juce::Point<float> pointAt (float angle, float factor) const
            {
                return { centreX + factor * radius * std::cos (angle), centreY + factor * radius * std::sin (angle) };
            }

            // At 0.92 of the radius the roots sit just inside the ticks, which run from 0.94 to
            // the ring.
            juce::Point<float> rootPoint (int pitchClass) const { return pointAt (angleOf (pitchClass), 0.92f); }
            juce::Point<float> centre() const { return { centreX, centreY }; }

            /** The lowest bottom and highest top note of the reference run. */
            std::pair<int, int> referenceRange() const
            {
                // front() needs at least one chord; chordFigures returns early on an empty run.
                auto lo = fingerprint.reference.front().bottom, hi = fingerprint.reference.front().top;
                for (const auto& chord : fingerprint.reference)
                {
                    lo = std::min (lo, chord.bottom);
                    hi = std::max (hi, chord.top);
                }
                return { lo, hi };
            }

            float semitoneScale (int lo, int hi) const
            {
                // Pixels per semitone: the range, taken as at least 8, has to fit the band less 4
                // pixels, but a semitone gets no more than 1/26 of the band. In a band of 52 a
                // range of 40 gives 48 / 40 = 1.2, while a range of 12 would give 4 and is held at
                // 2.
                return std::min ((bandHeight - 4.0f) / (float) std::max (hi - lo, 8), bandHeight / 26.0f);
            }

            // Draws a faint filled disc, a clear outline and six rays. The rays end at 1.8 x rho,
            // so the figure is much wider than the disc itself.
            void addStarredDisc (juce::Point<float> at, float rho, FingerprintColour colour)
            {
                shapes.push_back (circleShape (at, rho, colour, 0.12f, 1.0f, true));
                shapes.push_back (circleShape (at, rho, colour, 0.8f, 1.0f, false));
                for (int j = 0; j < 6; ++j)
                {
                    const auto angle = 2.0f * chordFigurePi * (float) j / 6.0f + chordFigurePi / 12.0f;
                    const juce::Point<float> ray { std::cos (angle), std::sin (angle) };
                    shapes.push_back (polylineShape ({ at + ray * (1.3f * rho), at + ray * (1.8f * rho) }, colour, 0.6f, 0.9f, false));
                }
            }

            void wheelRings()
            {
                const auto colour = chordFigureColour (position (settings.wheelColour), 0.35f);
                shapes.push_back (circleShape (centre(), radius, colour, 0.16f, 0.7f, false));
                shapes.push_back (circleShape (centre(), 0.52f * radius, colour, 0.09f, 0.6f, false));

                // Twelve ticks 30 degrees apart, starting at the top, which are the same
                // directions angleOf gives to the roots.
                for (int k = 0; k < 12; ++k)
                {
                    const auto angle = 2.0f * chordFigurePi * (float) k / 12.0f - chordFigurePi / 2.0f;
                    shapes.push_back (polylineShape ({ pointAt (angle, 0.94f), pointAt (angle, 1.0f) }, chordFigureGrey(), 0.35f, 0.6f, false));
                }

                // Four equal background blocks in two alternating shades; each is one pixel short,
                // which leaves a thin gap between neighbours.
                for (int i = 0; i < 4; ++i)
                {
                    FingerprintShape block;
                    block.kind = FingerprintShape::rect;
                    block.area = { (float) i * width / 4.0f, bandTop, width / 4.0f - 1.0f, bandHeight };
                    block.colour = colour;
                    block.alpha = i % 2 == 1 ? 0.04f : 0.07f;
                    block.strokeWidth = 1.0f;
                    block.filled = true;
                    shapes.push_back (std::move (block));
                }
            }

            void rootMoves()
            {
                // Strengths are relative to the largest move between two different roots. The
                // diagonal is left out, so a root that mostly stays does not make the real moves
                // look weak.
                auto largest = 0.0f;
                for (int i = 0; i < 12; ++i)
                    for (int j = 0; j < 12; ++j)
                        if (i != j)
                            largest = std::max (largest, fingerprint.rootMoves[(size_t) i][(size_t) j]);
                // Also keeps the division by largest below from meeting zero.
                if (largest <= 0.0f)
                    return;

                for (int i = 0; i < 12; ++i)
                    for (int j = 0; j < 12; ++j)
                    {
                        const auto share = fingerprint.rootMoves[(size_t) i][(size_t) j];
                        // Moves of at most 6 percent of the largest are dropped: with a largest
                        // share of 0.5, everything up to 0.03.
                        if (i == j || share <= 0.06f * largest)
                            continue;

                        // The further apart two roots lie on the circle of fifths, the more the
                        // line bends: a distance of 1 gives 0.25, a distance of 6 gives 0.75.
                        const auto amount = 0.6f * (float) Service::chordFifthsDistance (i, j) / 6.0f + 0.15f;
                        // With no dimension chosen, the colour follows the brightness of the root
                        // at the line's far end, j.
                        const auto at = settings.rootMovesColour != 0 ? position (settings.rootMovesColour)
                                                                      : chordFigureClampedUnit (fingerprint.rootBrightness[(size_t) j]);
                        // Above 0.06 and at most 1 after the test above, so the strongest line is
                        // unfaded, with alpha 0.85 and width 2.8, and the weakest stay visible at
                        // about 0.29 and 0.73.
                        const auto strength = share / largest;
                        shapes.push_back (bentLine (rootPoint (i), rootPoint (j), centre(), amount,
                                                    chordFigureColour (at, std::clamp (1.0f - strength, 0.0f, 1.0f)),
                                                    0.6f * strength + 0.25f, 2.2f * strength + 0.6f));
                    }
            }

            void extensionArcs()
            {
                for (int p = 0; p < 12; ++p)
                {
                    // The same threshold as in rootDiscs, so arcs appear only around roots that
                    // get a full disc there.
                    if (fingerprint.rootShare[(size_t) p] <= settings.discThreshold)
                        continue;

                    const auto marks = chordFigureExtensionMarks (fingerprint.rootExtension[(size_t) p]);
                    const auto colour = chordFigureColour (chordFigureClampedUnit (fingerprint.rootBrightness[(size_t) p]), 0.2f);
                    const auto theta = angleOf (p);
                    for (int j = 0; j < marks; ++j)
                    {
                        // Each further arc is longer, wider out and fainter: the sweeps are 81,
                        // 113.4 and 145.8 degrees. They are centred on the root's own direction,
                        // so they bulge away from the middle of the wheel. The step of at least
                        // 1.6 pixels keeps them apart on a small wheel.
                        const auto sweep = (0.45f + 0.18f * (float) j) * chordFigurePi;
                        const auto arcRadius = (float) j * std::max (0.055f * radius, 1.6f) + 0.2f * radius;
                        shapes.push_back (arcShape (rootPoint (p), arcRadius, theta - sweep / 2.0f, theta + sweep / 2.0f, colour,
                                                    0.5f - 0.09f * (float) j, 0.9f));
                    }
                }
            }

            void rootDiscs()
            {
                const auto top = std::max (0.0f, *std::max_element (fingerprint.rootShare.begin(), fingerprint.rootShare.end()));
                // If no root has a share, nothing is drawn, not even the grey dots, and the
                // division by top is avoided.
                if (top <= 0.0f)
                    return;

                for (int p = 0; p < 12; ++p)
                {
                    const auto share = fingerprint.rootShare[(size_t) p];
                    if (share <= settings.discThreshold)
                    {
                        shapes.push_back (circleShape (rootPoint (p), 1.2f, chordFigureGrey(), 0.4f, 1.0f, true));
                        continue;
                    }

                    // Relative to the strongest root, which gets a quarter of the wheel's radius
                    // and alpha 0.85; half its share gives 0.165 of the radius and alpha 0.6.
                    const auto u = share / top;
                    const auto rho = (0.08f + 0.17f * u) * radius;
                    const auto colour = chordFigureColour (chordFigureClampedUnit (fingerprint.rootBrightness[(size_t) p]), 0.0f);
                    shapes.push_back (circleShape (rootPoint (p), rho, colour, 0.35f + 0.5f * u, 1.0f, true));
                    shapes.push_back (circleShape (rootPoint (p), rho, colour, 0.7f, 0.8f, false));
                }
            }

            void ribbon()
            {
                const auto& chords = fingerprint.reference;
                const auto n = (int) chords.size();
                const auto d = width / (float) std::max (n, 1);
                const auto [lo, hi] = referenceRange();
                const auto s = semitoneScale (lo, hi);
                const auto g = (float) (hi + lo) / 2.0f;
                // The middle of the range lies on the middle of the band, and higher notes get a
                // smaller y. With bandTop 100, height 52 and notes 40 to 60, s is 2, so note 60
                // lands at 106 and note 40 at 146.
                const auto yOf = [&] (float note) { return bandHeight / 2.0f + bandTop - (note - g) * s; };

                const auto y48 = yOf (48.0f);
                // The line for note 48 sticks to the nearer edge when the note lies outside the
                // band, and is then drawn fainter, at 0.12 in place of 0.3.
                const auto lineY = std::clamp (y48, bandTop, bandTop + bandHeight);
                shapes.push_back (polylineShape ({ { 0.0f, lineY }, { width, lineY } }, chordFigureGrey(),
                                                 bandTop < y48 && y48 < bandTop + bandHeight ? 0.3f : 0.12f, 0.6f, false));

                const auto gap = std::min (0.18f * d, 1.6f);
                for (int i = 0; i < n; ++i)
                {
                    const auto& chord = chords[(size_t) i];
                    // A held chord continues the block before it: it starts one gap early and
                    // takes the full column. With columns of 10 the gap is 1.6, so a struck chord
                    // runs from 1.6 to 8.4 and a held one after it from 8.4 to 18.4. The first
                    // chord has nothing to join.
                    const auto joined = chord.held && i > 0;
                    const auto h = std::max ((float) (chord.top - chord.bottom) * s, 2.5f);
                    // std::clamp needs its upper limit not below its lower one, hence the inner
                    // max for a block taller than the band.
                    const auto y = std::clamp (yOf ((float) chord.top), bandTop, std::max (bandTop, bandTop + bandHeight - h));
                    const auto x = (float) i * d + (joined ? -gap : gap);
                    const auto blockWidth = std::max (d - (joined ? 0.0f : 2.0f * gap), 1.0f);
                    const auto at = settings.ribbonColour != 0 ? position (settings.ribbonColour) : chordFigureClampedUnit (chord.brightness);
                    const auto colour = chordFigureColour (at, 0.0f);

                    FingerprintShape block;
                    block.kind = FingerprintShape::rect;
                    block.area = { x, y, blockWidth, h };
                    block.colour = colour;
                    block.alpha = joined ? 0.35f : 0.72f;
                    block.strokeWidth = 1.0f;
                    block.filled = true;
                    // Pushed as a copy, because the same block is changed below and pushed again
                    // as the outline. Held chords get no outline and stay paler.
                    shapes.push_back (block);

                    if (! joined)
                    {
                        block.filled = false;
                        block.alpha = 0.9f;
                        block.strokeWidth = 0.7f;
                        shapes.push_back (block);
                    }

                    const auto marks = chordFigureExtensionMarks (chord.extension);
                    for (int j = 0; j < marks; ++j)
                    {
                        // The marks sit at 22, 46 and 70 percent of the block's height, so three
                        // still fit inside.
                        const auto tickY = y + (0.22f + 0.24f * (float) j) * h;
                        shapes.push_back (polylineShape ({ { x + 0.25f * blockWidth, tickY }, { x + 0.75f * blockWidth, tickY } }, colour,
                                                         0.5f, 0.7f, false));
                    }
                }
            }

            void topVoice()
            {
                const auto& chords = fingerprint.reference;
                const auto n = (int) chords.size();
                // A single chord makes no line, and n - 1 is a divisor below.
                if (n < 2)
                    return;

                const auto c = width / (float) n;
                const auto [lo, hi] = referenceRange();
                const auto s = semitoneScale (lo, hi);
                std::vector<juce::Point<float>> points;
                auto movement = 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    const auto top = (float) chords[(size_t) i].top;
                    // Uses the same scale and middle as the ribbon, so the line follows the tops
                    // of its blocks, at mid-column. It is kept one pixel inside the band.
                    points.push_back ({ (float) i * c + c / 2.0f,
                                        std::clamp (bandHeight / 2.0f + bandTop - (top - (float) (hi + lo) / 2.0f) * s, bandTop + 1.0f,
                                                    bandTop + bandHeight - 1.0f) });
                    if (i > 0)
                        movement += (float) std::abs (chords[(size_t) i].top - chords[(size_t) i - 1].top);
                }
                // The mean step of the top note in semitones: tops of 60, 62 and 59 give (2 + 3) /
                // 2 = 2.5.
                movement /= (float) (n - 1);

                const auto colour = chordFigureColour (std::clamp (0.5f * dims[Service::chordDimensionBrightness], -1.0f, 1.0f), 0.15f);
                // A calm top voice becomes a smooth curve, one that moves more than the threshold
                // a line with corners. Only the chosen branch is evaluated, so the move cannot
                // empty the points the curve needs.
                shapes.push_back (movement <= settings.travelThreshold ? smoothCurve (points, 0.55f, colour, 0.85f, 1.2f)
                                                                       : polylineShape (std::move (points), colour, 0.85f, 1.2f, false));
            }

            // Columns for per-step figures: the width is divided by the fingerprint's steps, not
            // by the number of reference chords as in the ribbon.
            float stepColumn() const { return width / (float) std::max (fingerprint.steps, 1); }

            void substitutions()
            {
                const auto c = stepColumn();
                // Rates up to 0.08 are left out. The circle's radius is 3 x rate but at least 1.5,
                // so it only starts to grow above a rate of 0.5; it sits just above the band.
                for (size_t i = 0; i < fingerprint.perStep.size(); ++i)
                    if (const auto rate = fingerprint.perStep[i].substitutionRate; rate > 0.08f)
                        shapes.push_back (circleShape ({ (float) i * c + c / 2.0f, bandTop - 3.0f }, std::max (3.0f * rate, 1.5f),
                                                       chordFigureColour (0.6f, 0.0f), 0.35f + 0.55f * rate, 0.9f, false));
            }

            void surprise()
            {
                auto best = -1;
                auto bestSurprise = 0.0f;
                for (size_t i = 0; i < fingerprint.perStep.size(); ++i)
                {
                    const auto& rates = fingerprint.perStep[i].rootRate;
                    const auto w = std::max (0.0f, *std::max_element (rates.begin(), rates.end()));
                    const auto k = (int) std::count_if (rates.begin(), rates.end(), [] (float r) { return r > 0.02f; });
                    // High when no root dominates and several compete: a strongest rate of 0.4
                    // with three roots above 0.02 gives 0.6 x 0.75 = 0.45. A step with one certain
                    // root gives 0, and a fourth root is the last that adds anything.
                    const auto value = (1.0f - w) * std::min (0.25f * (float) k, 1.0f);
                    // The strict comparison keeps the earliest step on a tie.
                    if (best < 0 || value > bestSurprise)
                    {
                        best = (int) i;
                        bestSurprise = value;
                    }
                }
                // Below 0.25 even the best step is too ordinary to be marked, so a picture has one
                // star or none.
                if (best < 0 || bestSurprise < 0.25f)
                    return;

                const auto c = stepColumn();
                const auto rho = std::min (0.3f * bandHeight, 0.9f * c);
                addStarredDisc ({ (float) best * c + c / 2.0f, bandTop + bandHeight / 2.0f }, rho,
                                chordFigureColour (chordFigureClampedUnit (fingerprint.perStep[(size_t) best].brightness), 0.0f));
            }
        };
    }

    std::vector<FingerprintShape> chordFigures (const Service::ChordFingerprint& fingerprint, const ChordPictureSettings& settings,
                                                float width, float height)
    {
        // The figures depend on these tests: referenceRange reads the first chord without
        // checking. An empty list is the answer for input that cannot be drawn.
        if (fingerprint.perStep.empty() || fingerprint.reference.empty() || fingerprint.error.isNotEmpty() || width <= 1.0f
            || height <= 1.0f)
            return {};

        ChordFigureLayout layout { fingerprint, settings, Service::chordFingerprintDimensions (fingerprint), width, height,
                                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {} };
        // Worked through for 300 x 200 with a share of 0.6: the wheel is 120 high with its centre
        // at (150, 60), the radius is the smaller of 90 and 52.8, the band starts at 124 and is 74
        // high. The lower limits of 6 keep radius and band positive in very small pictures.
        layout.wheelHeight = std::clamp (settings.wheelShare, 0.35f, 0.85f) * height;
        layout.centreX = width / 2.0f;
        layout.centreY = layout.wheelHeight / 2.0f;
        layout.radius = std::max (std::min (0.3f * width, 0.44f * layout.wheelHeight), 6.0f);
        layout.bandTop = layout.wheelHeight + 4.0f;
        layout.bandHeight = std::max (height - layout.bandTop - 2.0f, 6.0f);

        using Figure = ChordPictureSettings::Figure;
        const auto has = [&settings] (Figure figure) { return (settings.figures & figure) != 0; };
        // The order is fixed here, whatever the settings say: the discs come after the lines and
        // arcs that share their root points, and the star comes last.
        if (has (Figure::wheelRings))    layout.wheelRings();
        if (has (Figure::rootMoves))     layout.rootMoves();
        if (has (Figure::extensionArcs)) layout.extensionArcs();
        if (has (Figure::rootDiscs))     layout.rootDiscs();
        if (has (Figure::ribbon))        layout.ribbon();
        if (has (Figure::topVoice))      layout.topVoice();
        if (has (Figure::substitutions)) layout.substitutions();
        if (has (Figure::surprise))      layout.surprise();
        // shapes is a member and not a local variable, so without the move the whole list would be
        // copied.
        return std::move (layout.shapes);
    }
}
