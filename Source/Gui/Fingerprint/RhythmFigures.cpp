/*
 * Turns a rhythm fingerprint into an ordered list of shapes; nothing is painted here.
 * buildRhythmFigures turns away unusable input, splits the sufficiently present roles into spine
 * and others, and fixes the shared colours in one RhythmFigureLayout. The figure functions read
 * that record and append to its shapes, so the order of the calls is the stacking order. The
 * layout also holds the rules for step positions, lanes, loudness and drawn steps, which keeps the
 * figures of a role aligned.
 */
#include "Gui/Fingerprint/RhythmFigures.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        using RhythmFigureRole = Service::RhythmFingerprint::Role;

        // Gives 0 for a step outside the vector, so a measure that is empty or shorter than the
        // pattern counts as silent instead of being read out of bounds.
        template <typename T>
        float rhythmFigureAt (const std::vector<T>& values, int step) noexcept
        {
            return step >= 0 && (size_t) step < values.size() ? (float) values[(size_t) step] : 0.0f;
        }

        FingerprintColour rhythmFigureColour (std::int32_t source, float position = 0.0f, float fade = 0.0f)
        {
            FingerprintColour colour;
            colour.source = source;
            colour.position = position;
            colour.fade = fade;
            return colour;
        }

        FingerprintShape rhythmFigurePolyline (std::vector<juce::Point<float>> points, FingerprintColour colour, float alpha,
                                               float strokeWidth, bool closed = false, bool filled = false)
        {
            auto shape = polylineShape (std::move (points), colour, alpha, strokeWidth, closed);
            shape.filled = filled;
            return shape;
        }

        FingerprintShape rhythmFigureCircle (juce::Point<float> centre, float radius, FingerprintColour colour, float alpha,
                                             bool filled)
        {
            return circleShape (centre, radius, colour, alpha, 1.0f, filled);
        }

        /** The working record of one layout: the measures, the geometry and the roles sorted
            into spine and other roles. */
        struct RhythmFigureLayout
        {
            // The fingerprint and the settings are held by reference, so a layout must not outlive
            // the call that received them. buildRhythmFigures fills the members by position; a new
            // or moved member has to be matched there.
            const Service::RhythmFingerprint& fingerprint;
            Service::RhythmFingerprintDimensions dimensions;
            const RhythmPictureSettings& settings;
            float width, height;
            int steps;
            float horizonY;
            // Each active role is in exactly one of spine and others. A role's place in others is
            // also its lane number.
            std::vector<int> active, spine, others;     // role indices, in role order
            float triangleValue = 0.0f;
            FingerprintColour spineColour;
            std::vector<FingerprintShape> shapes;

            const RhythmFigureRole& role (int index) const { return fingerprint.roles[(size_t) index]; }
            // Takes the role's own index, not its place in spine or others, and relies on there
            // being a row for each role.
            const Service::RhythmFingerprintDimensions::RoleRow& row (int index) const { return dimensions.rows[(size_t) index]; }

            float dimensionValue (int dimension) const
            {
                return dimension > 0 && dimension < (int) dimensions.values.size() ? dimensions.values[(size_t) dimension] : 0.0f;
            }

            // Middle of the step's column: 16 steps in 320 pixels make columns of 20, so step 0
            // lies at 10 and step 15 at 310.
            float stepCentre (int step) const { return (float) step / (float) steps * width + width / (float) steps * 0.5f; }
            // The floor of 1 prevents a division by zero when there are no other roles;
            // rhythmFigureSurprise can still ask for the height then.
            float laneHeight() const { return (horizonY - 6.0f) / (float) std::max<size_t> (1, others.size()); }
            // Lane 0 is the lowest, next to the horizon. With horizonY 206 and four lanes of 50
            // pixels, lane 0 is centred at 178 and lane 3 at 28.
            float laneY (int k) const { return horizonY - laneHeight() * ((float) k + 0.5f) - 3.0f; }
            // Less than half a lane, so a wave at loudness 127 stays within its own lane.
            float amplitude() const { return laneHeight() * 0.44f; }

            bool isSkeletonHit (const RhythmFigureRole& r, int step) const
            {
                return r.hasSkeleton && (size_t) step < r.skeletonHits.size() && r.skeletonHits[(size_t) step];
            }

            // Skeleton velocity comes first, then the measured one. A step with neither counts as
            // 100, so it is still drawn at a clear size.
            float loudness (const RhythmFigureRole& r, int step) const
            {
                if (r.hasSkeleton && rhythmFigureAt (r.skeletonVelocity, step) > 0.0f)
                    return rhythmFigureAt (r.skeletonVelocity, step);

                if (rhythmFigureAt (r.velocity, step) > 0.0f)
                    return rhythmFigureAt (r.velocity, step);

                return 100.0f;
            }

            // Ascending steps that carry a role's figures. A single skeleton hit is enough for the
            // hit rates to be ignored; only without one do the rates decide. With a threshold of
            // 0.3, rates of 0.9, 0.3 and 0.5 give steps 0 and 2, as the comparison is strict. The
            // result may be empty.
            std::vector<int> drawnSteps (const RhythmFigureRole& r) const
            {
                std::vector<int> drawn;

                for (int s = 0; s < steps; ++s)
                    if (isSkeletonHit (r, s))
                        drawn.push_back (s);

                if (! drawn.empty())
                    return drawn;

                for (int s = 0; s < steps; ++s)
                    if (rhythmFigureAt (r.hitRate, s) > settings.hitThreshold)
                        drawn.push_back (s);

                return drawn;
            }

            // Dimension 0 colours each role by its own lean. Any other dimension gives all lanes
            // the same position, and only the fade still differs by role.
            FingerprintColour roleColour (int index) const
            {
                const auto position = settings.waveColourDimension == 0 ? row (index).lean
                                                                         : dimensionValue (settings.waveColourDimension);
                return rhythmFigureColour (FingerprintColour::palette, position, row (index).uncertainty);
            }
        };

        void rhythmFigureBeatBlocks (RhythmFigureLayout& l)
        {
            // A block spans a quarter of barSteps, but at least one step: 32 steps with barSteps
            // 16 give 8 blocks of 4. That lower bound also keeps the number of blocks from
            // exceeding the number of steps.
            const auto n = l.steps;
            // Halves to the even neighbour.
            const auto blocks = std::max (1, (int) std::nearbyint ((double) n / std::max (l.fingerprint.barSteps * 0.25, 1.0)));
            const auto perBlock = std::max (1, n / blocks);
            const auto tone = l.dimensionValue (l.settings.blockColourDimension);

            for (int i = 0; i < blocks; ++i)
            {
                double sum = 0.0;

                for (int s = i * perBlock; s < std::min ((i + 1) * perBlock, n); ++s)
                    for (auto index : l.active)
                        sum += rhythmFigureAt (l.role (index).hitRate, s);

                // Full strength is reached at 55 % of the possible hits. Two roles over 4 steps
                // have a reference of 4.4, so summed rates of 2.2 give 0.5.
                const auto fill = std::clamp (sum / std::max ((double) l.active.size() * perBlock * 0.55, 1.0), 0.0, 1.0);

                FingerprintShape block;
                block.kind = FingerprintShape::rect;
                block.filled = true;
                // One pixel is left off the width as a seam between neighbours.
                block.area = { (float) (i * perBlock) / (float) n * l.width, 0.0f, l.width / (float) blocks - 1.0f, l.height };
                // Odd blocks are shifted by 0.12 so that neighbours differ under a single tone:
                // 0.3 alternates with 0.42.
                block.colour = rhythmFigureColour (FingerprintColour::palette,
                                                   std::clamp (tone + (i % 2 == 1 ? 0.12f : 0.0f), -1.0f, 1.0f), 0.25f);
                // Stays between 0.02 and 0.075: a block without hits remains faintly visible, and
                // a full one does not compete with the figures above it.
                block.alpha = (float) (fill * 0.055 + 0.02);
                l.shapes.push_back (std::move (block));
            }
        }

        // Draws an arc for each long gap between the drawn steps of the first spine role. The
        // spine must not be empty, which the caller checks.
        void rhythmFigureGapArcs (RhythmFigureLayout& l)
        {
            const auto drawn = l.drawnSteps (l.role (l.spine.front()));

            for (size_t i = 0; i < drawn.size(); ++i)
            {
                const auto a = l.stepCentre (drawn[i]);
                // The last hit has no successor, so its gap runs to the right edge and does not
                // wrap round to the first hit.
                const auto b = std::min (i + 1 < drawn.size() ? l.stepCentre (drawn[i + 1]) : l.width, l.width);
                const auto extent = b - a;

                // Neighbouring steps are one column apart and fall below this limit; hits two or
                // more steps apart get an arc.
                if (extent < l.width / (float) l.steps * 1.2f)
                    continue;

                // Longer gaps get larger and stronger arcs. In a 320 pixel view, a gap of 80 gives
                // a size of 33.6, unless the room below the horizon is smaller, and an alpha of
                // 0.285.
                l.shapes.push_back (archShape (a, b, l.horizonY, std::min (extent * 0.42f, l.height - l.horizonY - 1.0f),
                                               l.spineColour, std::clamp (extent / l.width, 0.0f, 1.0f) * 0.5f + 0.16f, 0.9f));
            }
        }

        // Stands the spine roles' hits on the horizon as triangles. Roles at even places in the
        // spine point up and those at odd places down, so two spine roles do not cover each other.
        void rhythmFigureTriangles (RhythmFigureLayout& l)
        {
            const auto y = l.horizonY;

            for (size_t j = 0; j < l.spine.size(); ++j)
            {
                const auto& r = l.role (l.spine[j]);
                const auto above = j % 2 == 0;
                const auto room = (above ? y : l.height - y) - 2.0f;
                const auto side = above ? -1.0f : 1.0f;
                // The half width shrinks as hits get denser: 320 pixels with 8 hits give 13.6.
                // Four hits give 27.2, which the default maximum cuts to 16.
                const auto q = l.width / (float) std::max<size_t> (3, l.drawnSteps (r).size()) * 0.34f;
                // The maximum is a setting and may lie below 2.5, where std::clamp would be
                // undefined; this form stays defined.
                const auto c = q < 2.5f ? 2.5f : std::min (l.settings.maxTriangleHalfWidth, q);

                for (int f = 0; f < l.steps; ++f)
                {
                    const auto v = rhythmFigureAt (r.hitRate, f);
                    const auto firm = l.isSkeletonHit (r, f);

                    // Skeleton hits are drawn whatever their rate. Others need more than 0.25, a
                    // limit that does not follow hitThreshold.
                    if (! firm && v <= 0.25f)
                        continue;

                    const auto centre = l.stepCentre (f);
                    // Moves triangles near an edge inwards so that their whole base stays in view.
                    const auto x = centre < c ? c : std::min (l.width - c, centre);
                    // A skeleton hit takes 30 % of the room at loudness 0 and 72 % at 127; other
                    // hits get 45 % of that. Loudness 100 in a room of 150 gives about 94.6 or
                    // 42.6 pixels.
                    const auto h = (l.loudness (r, f) / 127.0f * 0.42f + 0.3f) * room * (firm ? 1.0f : 0.45f);
                    const auto apex = y + side * h;
                    std::vector<juce::Point<float>> points { { x - c, y }, { x + c, y }, { x, apex } };

                    // Hits outside the skeleton remain outlines, and the continue skips their
                    // accent and ratchet marks.
                    if (! firm)
                    {
                        l.shapes.push_back (rhythmFigurePolyline (std::move (points), l.spineColour,
                                                                  std::min (std::pow (v, 0.7f), 0.6f), 1.0f, true, false));
                        continue;
                    }

                    l.shapes.push_back (rhythmFigurePolyline (std::move (points), l.spineColour,
                                                              std::min (0.4f * v + 0.55f, 0.95f), 1.0f, true, true));

                    // The accent is a smaller triangle in the background colour that looks like a
                    // hole, so it must come after the fill.
                    if (rhythmFigureAt (r.accentRate, f) > 0.15f)
                        l.shapes.push_back (rhythmFigurePolyline ({ { x - 0.42f * c, y + side * 0.1f * h },
                                                                    { x + 0.42f * c, y + side * 0.1f * h },
                                                                    { x, y + side * 0.5f * h } },
                                                                  rhythmFigureColour (FingerprintColour::background), 1.0f, 1.0f,
                                                                  true, true));

                    // Stands at 0.45 of the half width, just outside the accent's 0.42, so both
                    // marks can be read together.
                    if (rhythmFigureAt (r.ratchetRate, f) > 0.02f)
                        l.shapes.push_back (rhythmFigurePolyline ({ { x + 0.45f * c, y }, { x + 0.45f * c, apex } },
                                                                  rhythmFigureColour (FingerprintColour::grey), 0.9f, 0.7f));
                }
            }
        }

        // Draws the lane of one role outside the spine; k is its place in others, while index
        // finds its data. Each figure tests its own settings bit.
        void rhythmFigureOtherRole (RhythmFigureLayout& l, int k)
        {
            const auto index = l.others[(size_t) k];
            const auto& r = l.role (index);
            const auto& row = l.row (index);
            const auto laneY = l.laneY (k);
            const auto amplitude = l.amplitude();
            const auto colour = l.roleColour (index);
            const auto drawn = l.drawnSteps (r);
            const auto figures = l.settings.figures;

            if ((figures & RhythmPictureSettings::waves) != 0)
            {
                const auto alpha = std::min (r.presence * 0.5f + 0.4f, 0.9f);
                const auto stroke = row.spread * 1.5f + 1.1f;
                // Swing away from 50, nudge and lacking certainty add up. Swing 59, a nudge of 6
                // ms and certainty 0.8 give 0.5 + 0.25 + 0.1 = 0.85, which is above the default
                // curveThreshold, so the wave is curved. A role with none of these gives 0 and
                // keeps its corners.
                const auto tension = (float) std::clamp (std::abs (r.swing - 50) / 18.0 + std::min (std::abs (r.nudgeMs) / 12.0, 1.0) * 0.5
                                                             + (1.0 - row.certainty) * 0.5, 0.0, 1.0);

                if (drawn.size() >= 2)
                {
                    std::vector<juce::Point<float>> points { { 0.0f, laneY } };

                    // Peaks alternate, starting above the lane, since y grows downwards. Loudness
                    // scales them from 40 % to 100 % of the amplitude.
                    for (size_t b = 0; b < drawn.size(); ++b)
                        points.push_back ({ l.stepCentre (drawn[b]),
                                            laneY + (l.loudness (r, drawn[b]) / 127.0f * 0.6f + 0.4f) * amplitude * (b % 2 == 0 ? -1.0f : 1.0f) });

                    points.push_back ({ l.width, laneY });

                    if (tension > l.settings.curveThreshold)
                        l.shapes.push_back (smoothCurve (points, std::min (tension, 0.9f), colour, alpha, stroke));
                    else
                        l.shapes.push_back (rhythmFigurePolyline (std::move (points), colour, alpha, stroke));
                }
                else if (drawn.size() == 1)
                {
                    // A lone hit peaks at the full amplitude whatever its loudness.
                    l.shapes.push_back (rhythmFigurePolyline ({ { 0.0f, laneY }, { l.stepCentre (drawn[0]), laneY - amplitude },
                                                                { l.width, laneY } }, colour, alpha, 1.1f));
                }
                else
                {
                    // A role without drawn steps keeps a faint flat line, so its lane does not
                    // look missing.
                    l.shapes.push_back (rhythmFigurePolyline ({ { 0.0f, laneY }, { l.width, laneY } }, colour, alpha * 0.55f, 0.8f));
                }
            }

            if ((figures & RhythmPictureSettings::discs) != 0)
            {
                // The stable sort lets the earlier step win among equals: loudness 90, 110, 90
                // with two discs marks the second hit and then the first.
                auto loudest = drawn;
                std::stable_sort (loudest.begin(), loudest.end(),
                                  [&l, &r] (int a, int b) { return l.loudness (r, a) > l.loudness (r, b); });

                // A negative discCount is raised to 0 before the conversion to size_t, which would
                // turn it into a huge number.
                for (size_t i = 0; i < std::min ((size_t) std::max (0, (int) l.settings.discCount), loudest.size()); ++i)
                {
                    const auto loud = l.loudness (r, loudest[i]) / 127.0f;
                    auto disc = rhythmFigureCircle ({ l.stepCentre (loudest[i]), laneY }, std::max ((loud * 0.6f + 0.3f) * amplitude, 1.6f),
                                                    colour, loud * 0.16f + 0.16f, true);
                    l.shapes.push_back (std::move (disc));
                }
            }

            // Without a skeleton, each step above impulseThreshold gets a tick, even where the
            // wave already has a peak.
            if ((figures & RhythmPictureSettings::looseImpulses) != 0)
                for (int s = 0; s < l.steps; ++s)
                    if (const auto v = rhythmFigureAt (r.hitRate, s); v > l.settings.impulseThreshold && ! l.isSkeletonHit (r, s))
                        l.shapes.push_back (rhythmFigurePolyline ({ { l.stepCentre (s), laneY },
                                                                    { l.stepCentre (s), laneY - (v * 0.75f + 0.35f) * amplitude } },
                                                                  rhythmFigureColour (FingerprintColour::grey), v * 0.45f + 0.25f, 0.8f));

            if ((figures & RhythmPictureSettings::polymeterRings) != 0 && r.oddCycleShare > 0.2f)
            {
                // A lane of 50 pixels would give 21, which is held to 9. The centre moves with the
                // radius, so the ring ends 1.5 pixels before the right edge.
                const auto ring = l.laneHeight() * 0.42f;
                const auto radius = ring < 2.5f ? 2.5f : std::min (9.0f, ring);
                l.shapes.push_back (rhythmFigureCircle ({ l.width - radius - 1.5f, laneY }, radius, colour, 0.85f, false));
            }
        }

        // Marks one step at most: the one whose hit rate is least decided among all active roles,
        // weighted by presence.
        void rhythmFigureSurprise (RhythmFigureLayout& l)
        {
            int bestRole = -1, bestStep = -1;
            float bestScore = 0.0f;

            for (auto index : l.active)
                for (int s = 0; s < l.steps; ++s)
                {
                    const auto v = rhythmFigureAt (l.role (index).hitRate, s);

                    if (! (v > 0.04f && v < 0.96f))
                        continue;

                    // Highest at a rate of 0.5 and falling towards 0 and 1. A rate of 0.4 at
                    // presence 0.5 scores 0.8 * 0.5 = 0.4.
                    const auto score = (1.0f - 2.0f * std::abs (v - 0.5f)) * l.role (index).presence;

                    // The strict comparison keeps the earlier role and step on a tie.
                    if (bestRole < 0 || score > bestScore)
                    {
                        bestRole = index;
                        bestStep = s;
                        bestScore = score;
                    }
                }

            if (bestRole < 0 || ! (bestScore > l.settings.surpriseThreshold))
                return;

            // A spine role has no lane, so its mark sits half a lane above the horizon and takes
            // the triangles' colour position.
            const auto other = std::find (l.others.begin(), l.others.end(), bestRole);
            const auto isOther = other != l.others.end();
            const auto x = l.stepCentre (bestStep);
            const auto y = isOther ? l.laneY ((int) (other - l.others.begin())) : l.horizonY - l.laneHeight() * 0.5f;
            const auto colour = rhythmFigureColour (FingerprintColour::palette, isOther ? l.row (bestRole).lean : l.triangleValue,
                                                    l.row (bestRole).uncertainty);
            const auto radius = std::min (l.width / (float) l.steps * 1.15f, l.height * 0.11f);

            l.shapes.push_back (rhythmFigureCircle ({ x, y }, radius, colour, 0.1f, true));
            l.shapes.push_back (rhythmFigureCircle ({ x, y }, radius, colour, 0.8f, false));

            for (int m = 0; m < 6; ++m)
            {
                // Six rays 60 degrees apart, turned by 15 degrees so that none is level or
                // upright. They start at 1.3 radii, clear of the circle.
                const auto phi = (double) m / 6.0 * juce::MathConstants<double>::twoPi + juce::MathConstants<double>::pi / 12.0;
                const juce::Point<float> ray ((float) std::cos (phi), (float) std::sin (phi));
                l.shapes.push_back (rhythmFigurePolyline ({ { x + ray.x * 1.3f * radius, y + ray.y * 1.3f * radius },
                                                            { x + ray.x * 1.8f * radius, y + ray.y * 1.8f * radius } },
                                                          colour, 0.65f, 0.9f));
            }
        }
    }

    std::vector<FingerprintShape> buildRhythmFigures (const Service::RhythmFingerprint& fingerprint,
                                                      const RhythmPictureSettings& settings, float width, float height)
    {
        // The negated comparisons also reject NaN sizes, which a test for 1 or less would let
        // through.
        if (fingerprint.roles.empty() || fingerprint.steps <= 0 || ! (width > 1.0f) || ! (height > 1.0f))
            return {};

        RhythmFigureLayout l { fingerprint, Service::measureRhythmFingerprint (fingerprint), settings, width, height,
                               fingerprint.steps, std::clamp (settings.horizonFraction, 0.2f, 0.95f) * height, {}, {}, {}, 0.0f, {}, {} };

        for (int index = 0; index < (int) fingerprint.roles.size(); ++index)
        {
            const auto& r = fingerprint.roles[(size_t) index];

            // Nearly absent roles take no lane and do not dilute the beat blocks' average.
            if (! (r.presence > 0.02f))
                continue;

            // Either the skeleton flag or the timing group is enough to put a role in the spine.
            l.active.push_back (index);
            (r.skeleton || r.timingGroup == "skeleton" ? l.spine : l.others).push_back (index);
        }

        if (l.active.empty())
            return {};

        // The triangle value and spine colour must be set before the figures run, as arcs,
        // triangles and the surprise mark read them.
        const auto triangleValue = l.dimensionValue (settings.triangleColourDimension);
        l.triangleValue = settings.triangleColourPositive ? std::clamp (triangleValue, 0.0f, 1.0f) : std::clamp (triangleValue, -1.0f, 1.0f);
        l.spineColour = rhythmFigureColour (FingerprintColour::palette, l.triangleValue,
                                            l.spine.empty() ? 0.0f : l.row (0).uncertainty);

        const auto figures = settings.figures;

        if ((figures & RhythmPictureSettings::beatBlocks) != 0)
            rhythmFigureBeatBlocks (l);

        if ((figures & RhythmPictureSettings::horizon) != 0)
            l.shapes.push_back (rhythmFigurePolyline ({ { 0.0f, l.horizonY }, { width, l.horizonY } },
                                                      rhythmFigureColour (FingerprintColour::grey), 0.3f, 0.6f));

        // rhythmFigureGapArcs reads the first spine role, so an empty spine must be stopped here.
        if ((figures & RhythmPictureSettings::gapArcs) != 0 && ! l.spine.empty())
            rhythmFigureGapArcs (l);

        if ((figures & RhythmPictureSettings::triangles) != 0)
            rhythmFigureTriangles (l);

        // Called whatever the bits say, because they are tested per lane; all figures of one lane
        // are therefore stacked before the next lane's.
        for (int k = 0; k < (int) l.others.size(); ++k)
            rhythmFigureOtherRole (l, k);

        if ((figures & RhythmPictureSettings::surprise) != 0)
            rhythmFigureSurprise (l);

        // A member of a local is not moved implicitly on return, so without std::move the whole
        // list would be copied.
        return std::move (l.shapes);
    }
}
