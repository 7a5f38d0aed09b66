/*
 * Turns a melodic fingerprint into a flat list of shapes for a picture of the given size. The
 * entry function at the end rejects unusable input, works out the column width, the bottom of the
 * note field and the height of the rail beneath it, then calls the figure methods that the
 * settings select. These methods share one layout object: they read its measures, place steps and
 * notes through the same two mapping functions and append to its one list. The measures must
 * therefore be set before the first figure is drawn, and the order of the calls is the order of
 * the shapes.
 */
#include "Gui/Fingerprint/MelodicFigures.h"

#include "Service/Fingerprint/MelodicFingerprintDimensions.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr float melodicFigurePi = juce::MathConstants<float>::pi;
        constexpr std::int32_t melodicFigurePalette = 2;

        FingerprintColour melodicFigureColour (float position, float fade)
        {
            return fingerprintColour (FingerprintColour::palette, melodicFigurePalette, position, fade);
        }

        // Position and fade are passed as zero, since grey is chosen by kind and not by a place on
        // the palette.
        FingerprintColour melodicFigureGrey()
        {
            return fingerprintColour (FingerprintColour::grey, 0, 0.0f, 0.0f);
        }

        // A tied event prolongs the note before it, so it does not count as a new attack.
        bool melodicFigureIsOnset (const Service::MelodicGrammar::NoteStep& event) noexcept
        {
            return event.on && ! event.tie;
        }

        /** The measures of one picture and the list it fills. */
        struct MelodicFigureLayout
        {
            // Both references point at the arguments of melodicFigures, so a layout must not
            // outlive that call.
            const Service::MelodicFingerprint& fingerprint;
            const MelodicPictureSettings& settings;
            std::array<float, Service::melodicDimensionCount> dims;
            float width, height;
            int steps;
            // These three start at zero and are filled in by melodicFigures before a figure method
            // runs.
            float column, fieldBottom, railY;
            std::vector<FingerprintShape> shapes;

            // The centre of the step's column: with columns 10 wide, step 0 lies at 5 and step 3
            // at 35.
            float xOf (int step) const { return ((float) step + 0.5f) * column; }

            float yOf (int note) const
            {
                const auto low = fingerprint.low, high = fingerprint.high;
                // Notes outside the range are drawn on its edge. With low 36, high 60 and
                // fieldBottom 100, note 36 lies at 100, note 48 at 51.5 and note 60 at 3, the top
                // margin. The divisor is at least 1, so a range of a single note does not divide
                // by zero.
                const auto clamped = std::clamp (note, low, std::max (low, high));
                return fieldBottom - ((float) (clamped - low) / (float) std::max (high - low, 1)) * (fieldBottom - 3.0f);
            }

            FingerprintColour tensionColour (int step, float fade) const
            {
                // A step without a tension value counts as 0, the middle of the colour range.
                const auto value = step >= 0 && (size_t) step < fingerprint.tension.size() ? fingerprint.tension[(size_t) step] : 0.0f;
                return melodicFigureColour (std::clamp (value, -1.0f, 1.0f), fade);
            }

            /** The steps below the column count whose events of the line are onsets, in order. */
            std::vector<int> onsetsOf (const std::vector<Service::MelodicGrammar::NoteStep>& line) const
            {
                std::vector<int> onsets;
                // The line may be shorter or longer than the picture. Stopping at the smaller
                // count means that callers can index the line with the returned steps without a
                // further check.
                for (int i = 0; i < std::min ((int) line.size(), steps); ++i)
                    if (melodicFigureIsOnset (line[(size_t) i]))
                        onsets.push_back (i);
                return onsets;
            }

            void across (float y, FingerprintColour colour, float alpha, float strokeWidth)
            {
                shapes.push_back (polylineShape ({ { 0.0f, y }, { width, y } }, colour, alpha, strokeWidth, false));
            }

            void fieldRails()
            {
                // Index 0 and indices outside dims select grey; other indices colour the rails by
                // the value of that dimension.
                const auto railColour = settings.railColour > 0 && settings.railColour < (int) dims.size()
                                            ? melodicFigureColour (std::clamp (dims[(size_t) settings.railColour], -1.0f, 1.0f), 0.4f)
                                            : melodicFigureGrey();

                if (fingerprint.declaredLow < fingerprint.declaredHigh)
                {
                    const auto yHigh = yOf (fingerprint.declaredHigh), yLow = yOf (fingerprint.declaredLow);
                    FingerprintShape band;
                    band.kind = FingerprintShape::rect;
                    // y grows downwards, so the high note gives the top edge. When both declared
                    // notes are clamped to the same edge of the range the height would be 0, and
                    // the minimum of 1 keeps the band visible.
                    band.area = { 0.0f, yHigh, width, std::max (yLow - yHigh, 1.0f) };
                    band.colour = melodicFigureColour (0.35f, 0.5f);
                    band.alpha = 0.06f;
                    band.strokeWidth = 1.0f;
                    band.filled = true;
                    shapes.push_back (std::move (band));
                    across (yHigh, melodicFigureColour (0.35f, 0.4f), 0.22f, 0.5f);
                    across (yLow, melodicFigureColour (0.35f, 0.4f), 0.22f, 0.5f);
                }

                // At most twelve scale entries are read; a size of 0 or less reads none, and then
                // no rail is drawn.
                const auto scaleSize = std::clamp (fingerprint.scaleSize, 0, 12);
                for (int note = fingerprint.low; note <= fingerprint.high; ++note)
                {
                    // The distance from the key root within the octave: with root 2, note 62 gives
                    // 60 and so pitch class 0, the root, which gets the stronger rail below. The
                    // floor modulus keeps notes below the root in 0 to 11 as well.
                    const auto pitchClass = Utility::floorMod (note - fingerprint.keyRoot, 12);
                    const auto inScale = std::any_of (fingerprint.scale.begin(), fingerprint.scale.begin() + scaleSize,
                                                      [pitchClass] (std::uint8_t tone) { return Utility::floorMod ((int) tone, 12) == pitchClass; });
                    if (inScale)
                        across (yOf (note), railColour, pitchClass == 0 ? 0.28f : 0.12f, pitchClass == 0 ? 0.8f : 0.5f);
                }
            }

            void cloud()
            {
                for (int i = 0; i < steps; ++i)
                    for (int note = fingerprint.low; note <= fingerprint.high; ++note)
                        if (const auto share = fingerprint.gridAt (i, note); share > settings.cloudThreshold)
                        {
                            // The dash grows with the share: at 0.5 it reaches 0.37 of a column to
                            // either side, and at 1 it reaches 0.52, so full dashes in
                            // neighbouring columns just touch.
                            const auto half = column * (0.3f * share + 0.22f);
                            shapes.push_back (polylineShape ({ { xOf (i) - half, yOf (note) }, { xOf (i) + half, yOf (note) } },
                                                             melodicFigureColour (0.45f, 0.25f), 0.65f * share + 0.25f, 1.6f, false));
                        }
            }

            void phraseB()
            {
                const auto onsets = onsetsOf (fingerprint.phraseB);
                // A single onset gives no line to draw, so its dot is left out too.
                if (onsets.size() < 2)
                    return;

                std::vector<juce::Point<float>> points;
                // The points are onsets alone, so the line runs straight across rests and held
                // steps between them.
                for (const auto step : onsets)
                    points.push_back ({ xOf (step), yOf (fingerprint.phraseB[(size_t) step].pitch) });

                const auto colour = melodicFigureColour (-1.0f, 0.1f);
                shapes.push_back (polylineShape (points, colour, 0.6f, 1.2f, false));
                for (const auto& point : points)
                    shapes.push_back (circleShape (point, 2.0f, colour, 0.65f, 1.0f, true));
            }

            void thread()
            {
                const auto& line = fingerprint.referenceLine;
                const auto onsets = onsetsOf (line);

                // Links join neighbouring onsets, starting from the second; with fewer than two
                // onsets the loop does nothing. The later onset decides both the colour and
                // whether the link is a slide.
                for (size_t k = 1; k < onsets.size(); ++k)
                {
                    const auto a = onsets[k - 1], b = onsets[k];
                    const juce::Point<float> from { xOf (a), yOf (line[(size_t) a].pitch) }, to { xOf (b), yOf (line[(size_t) b].pitch) };
                    const auto colour = tensionColour (b, 0.15f);
                    if (line[(size_t) b].slide)
                    {
                        // The four points leave level from the first note and arrive level at the
                        // second. From (5, 80) to (25, 40) they are (5, 80), (15, 80), (15, 40)
                        // and (25, 40).
                        const auto middle = (from.x + to.x) / 2.0f;
                        shapes.push_back (smoothCurve ({ from, { middle, from.y }, { middle, to.y }, to }, 0.8f, colour, 0.8f, 1.6f));
                    }
                    else
                    {
                        shapes.push_back (polylineShape ({ from, to }, colour, 0.75f, 1.3f, false));
                    }
                }

                const auto last = std::min ((int) line.size(), steps);
                for (const auto a : onsets)
                {
                    auto held = a;
                    // Follows the ties up to a rest, a new onset or the end of the drawn steps. An
                    // onset at step 4 with ties at 5 and 6 gives held 6, and with columns 10 wide
                    // the bar runs from 45 to 68.5. Without a tie no bar is drawn.
                    while (held + 1 < last && line[(size_t) held + 1].on && line[(size_t) held + 1].tie)
                        ++held;
                    if (held > a)
                    {
                        const auto y = yOf (line[(size_t) a].pitch);
                        shapes.push_back (polylineShape ({ { xOf (a), y }, { xOf (held) + 0.35f * column, y } }, tensionColour (a, 0.1f),
                                                         0.55f, 3.0f, false));
                    }
                }
            }

            void attacks()
            {
                const auto& line = fingerprint.referenceLine;
                // Keeps a dot within its column, but never below 2, so the upper limit of the
                // clamp stays above its lower limit of 1.6.
                const auto largest = std::max (0.42f * column, 2.0f);
                for (const auto a : onsetsOf (line))
                {
                    const auto& event = line[(size_t) a];
                    // At attackScale 1, velocity 64 gives about 3.3 and velocity 127 gives 5. With
                    // columns 10 wide the limit is 4.2, so the louder dot is cut to that.
                    const auto rho = std::clamp (((float) event.velocity * 3.4f / 127.0f + 1.6f) * settings.attackScale, 1.6f,
                                                 std::max (1.6f, largest));
                    const juce::Point<float> centre { xOf (a), yOf (event.pitch) };
                    const auto colour = tensionColour (a, 0.0f);

                    // A chromatic note is a hollow ring and ends here, so an accent on it adds no
                    // outer ring.
                    if (event.chromatic)
                    {
                        shapes.push_back (circleShape (centre, rho, colour, 0.9f, 1.0f, false));
                        continue;
                    }
                    shapes.push_back (circleShape (centre, rho, colour, event.accent ? 0.95f : 0.7f, 1.0f, true));
                    if (event.accent)
                        shapes.push_back (circleShape (centre, rho + 1.6f, colour, 0.7f, 0.9f, false));
                }
            }

            void drumTether()
            {
                // The rail comes first in the list, ahead of the kick marks and tethers that meet
                // it.
                across (railY, melodicFigureGrey(), 0.25f, 0.6f);

                for (int i = 0; i < std::min (steps, (int) fingerprint.kickSteps.size()); ++i)
                    if (fingerprint.kickSteps[(size_t) i])
                        shapes.push_back (polylineShape ({ { xOf (i) - 0.22f * column, railY }, { xOf (i) + 0.22f * column, railY } },
                                                         melodicFigureGrey(), 0.75f, 2.0f, false));

                const auto& line = fingerprint.referenceLine;
                // Each anchored onset is tied to the rail by a vertical line from its own pitch.
                for (const auto a : onsetsOf (line))
                    if (line[(size_t) a].anchored)
                        shapes.push_back (polylineShape ({ { xOf (a), yOf (line[(size_t) a].pitch) }, { xOf (a), railY } },
                                                         melodicFigureColour (0.2f, 0.5f), 0.3f, 0.7f, false));
            }

            void surprise()
            {
                // Looks for the one step whose shares are spread widest. The value is high when
                // several notes have a share and none of them dominates.
                auto best = -1;
                auto bestSurprise = 0.0f;
                for (int i = 0; i < steps; ++i)
                {
                    auto cells = 0;
                    auto largest = 0.0f;
                    for (int note = fingerprint.low; note <= fingerprint.high; ++note)
                    {
                        const auto share = fingerprint.gridAt (i, note);
                        // Shares of 0.03 or less are too faint to count as a choice.
                        cells += share > 0.03f ? 1 : 0;
                        largest = std::max (largest, share);
                    }
                    // Three counted notes with a largest share of 0.4 give 0.6 x 0.75 = 0.45. Four
                    // or more notes reach the full factor of 1, and a step with no counted note
                    // gives 0.
                    const auto value = (1.0f - largest) * std::min (0.25f * (float) cells, 1.0f);
                    // The strict comparison keeps the earliest of equal steps; the test for a
                    // negative index lets the first step in whatever its value.
                    if (best < 0 || value > bestSurprise)
                    {
                        best = i;
                        bestSurprise = value;
                    }
                }
                // One counted note yields less than 0.25 and so never passes; two pass if the
                // largest share is at most about 0.3. With no steps, best is still -1.
                if (best < 0 || bestSurprise < 0.35f)
                    return;

                const auto& line = fingerprint.referenceLine;
                // A held note also counts here, not just an onset. On a rest or past the end of
                // the line the mark sits at the middle of the range.
                const auto note = (size_t) best < line.size() && line[(size_t) best].on ? line[(size_t) best].pitch
                                                                                       : (fingerprint.low + fingerprint.high) / 2;
                const juce::Point<float> centre { xOf (best), yOf (note) };
                // The smaller of the two measures wins: columns 10 wide and a field 80 high give
                // 5.6. The clamp keeps the mark legible in dense pictures and modest in large
                // ones.
                const auto rho = std::clamp (std::min (0.8f * column, 0.07f * fieldBottom), 2.5f, 7.0f);
                const auto position = (size_t) best < fingerprint.tension.size()
                                          ? std::clamp (fingerprint.tension[(size_t) best], -1.0f, 1.0f) : 0.4f;
                const auto colour = melodicFigureColour (position, 0.0f);

                // A faint disc and a stronger ring of the same radius, so what lies beneath can
                // show through.
                shapes.push_back (circleShape (centre, rho, colour, 0.12f, 1.0f, true));
                shapes.push_back (circleShape (centre, rho, colour, 0.8f, 1.0f, false));
                for (int j = 0; j < 6; ++j)
                {
                    // Six rays 60 degrees apart, turned by 15 degrees so that none is horizontal
                    // or vertical and runs along a rail or a tether.
                    const auto angle = 2.0f * melodicFigurePi * (float) j / 6.0f + melodicFigurePi / 12.0f;
                    const juce::Point<float> ray { std::cos (angle), std::sin (angle) };
                    shapes.push_back (polylineShape ({ centre + ray * (1.3f * rho), centre + ray * (1.8f * rho) }, colour, 0.6f, 0.9f, false));
                }
            }
        };
    }

    std::vector<FingerprintShape> melodicFigures (const Service::MelodicFingerprint& fingerprint, const MelodicPictureSettings& settings,
                                                  float width, float height)
    {
        // A fingerprint with an error or without steps or a reference line, or a picture no larger
        // than 1 in either direction, gives an empty list.
        if (fingerprint.error.isNotEmpty() || fingerprint.perStep.empty() || fingerprint.referenceLine.empty() || width <= 1.0f
            || height <= 1.0f)
            return {};

        // The values follow the order of the members in the struct, so reordering those fields
        // means changing this list too.
        MelodicFigureLayout layout { fingerprint, settings, Service::melodicFingerprintDimensions (fingerprint), width, height,
                                     fingerprint.steps, 0.0f, 0.0f, 0.0f, {} };
        // At least one column is assumed, which avoids a division by zero.
        layout.column = width / (float) std::max (fingerprint.steps, 1);
        layout.fieldBottom = std::clamp (settings.fieldShare, 0.4f, 0.95f) * height;
        // The rail lies halfway between the field and the bottom edge, at least 6 below the field
        // but no lower than 3 above the edge. At height 100, a share of 0.8 gives 90; a share of
        // 0.95 would give 101 and is held at 97.
        layout.railY = std::min (std::max ((height - layout.fieldBottom) / 2.0f, 6.0f) + layout.fieldBottom, height - 3.0f);

        using Figure = MelodicPictureSettings::Figure;
        const auto has = [&settings] (Figure figure) { return (settings.figures & figure) != 0; };
        // Rails and cloud go in first and the surprise mark last, so painting in list order leaves
        // the background figures beneath the notes.
        if (has (Figure::fieldRails)) layout.fieldRails();
        if (has (Figure::cloud))      layout.cloud();
        if (has (Figure::phraseB))    layout.phraseB();
        if (has (Figure::thread))     layout.thread();
        if (has (Figure::attacks))    layout.attacks();
        if (has (Figure::drumTether)) layout.drumTether();
        if (has (Figure::surprise))   layout.surprise();
        // A member of a local object is not moved on return by itself; the explicit move avoids
        // copying the list.
        return std::move (layout.shapes);
    }
}
