/*
 * Turns laid-out geometry into FingerprintShape values and paints lists of them with JUCE. The
 * builders do nothing but fill in a shape: curved ones become one move followed by cubic segments,
 * and colours stay symbolic. Painting goes through the list in order, resolves each colour to RGB
 * and rebuilds a juce::Path for polylines and paths, while circles and rectangles are drawn
 * directly. The one piece of shared state is a constant palette table. Builders store most numbers
 * unchecked, so NaN and range handling for colour and alpha happens when the shape is resolved or
 * painted.
 */
#include "Gui/Fingerprint/FingerprintShape.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Gui
{
    namespace
    {
        // Channels are on the 0..255 scale but kept as floats, so that blending between two stops
        // is rounded once, at the end.
        struct FingerprintStop { float position; float red, green, blue; };

        // The returned reference points into a static table built on the first call, so it stays
        // valid for the rest of the program. Stops must be in ascending order, run from -1 to 1
        // and number at least two; resolveColour relies on all three.
        const std::vector<FingerprintStop>& fingerprintPaletteStops (std::int32_t palette)
        {
            static const std::array<std::vector<FingerprintStop>, 3> palettes {
                std::vector<FingerprintStop> { { -1.0f, 0, 217, 192 }, { -0.45f, 50, 205, 50 }, { 0.0f, 255, 176, 0 },
                                               { 0.55f, 255, 69, 0 }, { 1.0f, 165, 99, 240 } },
                std::vector<FingerprintStop> { { -1.0f, 91, 63, 214 }, { -0.4f, 165, 99, 240 }, { 0.2f, 240, 85, 192 },
                                               { 1.0f, 255, 176, 0 } },
                std::vector<FingerprintStop> { { -1.0f, 20, 20, 255 }, { -0.35f, 120, 90, 230 }, { 0.0f, 255, 0, 0 },
                                               { 0.55f, 255, 140, 0 }, { 1.0f, 255, 80, 200 } } };

            // Testing for 1 and 2 before the cast keeps a negative or too large index from
            // reaching past the table; it gets palette 0.
            return palettes[palette == 1 || palette == 2 ? (size_t) palette : 0];
        }

        // Common start of the curve builders. The commands are left empty for the caller to add,
        // and filled keeps its default of false, so the result is stroked.
        FingerprintShape fingerprintPathShape (FingerprintColour colour, float alpha, float strokeWidth)
        {
            FingerprintShape shape;
            shape.kind = FingerprintShape::path;
            shape.colour = colour;
            shape.alpha = alpha;
            shape.strokeWidth = strokeWidth;
            return shape;
        }

        PathCommand fingerprintMove (juce::Point<float> p) { return { PathCommand::move, p.x, p.y, 0, 0, 0, 0 }; }

        PathCommand fingerprintCubic (juce::Point<float> c1, juce::Point<float> c2, juce::Point<float> end)
        {
            return { PathCommand::cubic, c1.x, c1.y, c2.x, c2.y, end.x, end.y };
        }

        // Handles the polyline and path kinds. A shape without points or commands gives an empty
        // path, which the painter skips.
        juce::Path fingerprintPathOf (const FingerprintShape& shape)
        {
            juce::Path path;

            if (shape.kind == FingerprintShape::polyline)
            {
                // front() on an empty vector is undefined, so this test has to come first.
                if (shape.points.empty())
                    return path;

                path.startNewSubPath (shape.points.front());

                for (size_t i = 1; i < shape.points.size(); ++i)
                    path.lineTo (shape.points[i]);

                // Two points make no polygon: a closed pair is still stroked as a line.
                if (shape.closed && shape.points.size() >= 3)
                    path.closeSubPath();

                return path;
            }

            bool started = false;

            // Commands before the first move are dropped, and a verb that is none of the three
            // adds nothing.
            for (const auto& c : shape.commands)
            {
                if (c.verb == PathCommand::move)
                {
                    path.startNewSubPath (c.x1, c.y1);
                    started = true;
                }
                else if (! started)
                    continue;       // a segment needs a sub-path to start from
                else if (c.verb == PathCommand::line)
                    path.lineTo (c.x1, c.y1);
                else if (c.verb == PathCommand::cubic)
                    path.cubicTo (c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
            }

            return path;
        }
    }

    juce::PixelRGB resolveColour (const FingerprintColour& colour)
    {
        juce::PixelRGB rgb;

        if (colour.source == FingerprintColour::grey)
        {
            rgb.setARGB (255, 140, 140, 140);
            return rgb;
        }

        if (colour.source == FingerprintColour::background)
        {
            rgb.setARGB (255, 26, 26, 26);
            return rgb;
        }

        const auto& stops = fingerprintPaletteStops (colour.paletteIndex);
        // std::clamp lets NaN through because its comparisons are false, so NaN is replaced by 0
        // first.
        const auto position = std::isnan (colour.position) ? 0.0f : std::clamp (colour.position, -1.0f, 1.0f);
        // Starts at the last pair as a fallback. The first matching pair wins, so a position
        // exactly on an inner stop belongs to the pair below it: 0 on palette 0 takes the stops
        // -0.45 and 0 with t = 1, which gives the same colour as the upper pair would with t = 0.
        auto lower = stops.size() - 2;

        for (size_t i = 0; i + 1 < stops.size(); ++i)
            if (stops[i].position <= position && position <= stops[i + 1].position)
            {
                lower = i;
                break;
            }

        const auto& a = stops[lower];
        const auto& b = stops[lower + 1];
        const auto t = b.position > a.position ? (position - a.position) / (b.position - a.position) : 0.0f;
        const auto fade = std::isnan (colour.fade) ? 0.0f : std::clamp (colour.fade, 0.0f, 1.0f);
        // The exponent keeps small fades weak: a fade of 0.5 moves the colour about 17 % of the
        // way to grey, a fade of 1 the full 45 %.
        const auto towardsGrey = 0.45 * std::pow ((double) fade, 1.4);

        // Blends between the stops first, then towards 140, the value of the grey source. On
        // palette 0 at position 0.275 without fade, t is 0.5 and green is 176 + (69 - 176) * 0.5 =
        // 122.5, which rounds to 122.
        const auto channel = [t, towardsGrey] (float from, float to)
        {
            const auto c = from + (to - from) * (double) t;
            // Halves go to the even neighbour, as the SVG writer rounds them too.
            return (std::uint8_t) std::clamp (std::nearbyint ((140.0 - c) * towardsGrey + c), 0.0, 255.0);
        };

        rgb.setARGB (255, channel (a.red, b.red), channel (a.green, b.green), channel (a.blue, b.blue));
        return rgb;
    }

    // The points are taken by value and moved on, so a caller that passes a temporary or a moved
    // vector pays for no copy.
    FingerprintShape polylineShape (std::vector<juce::Point<float>> points, FingerprintColour colour, float alpha,
                                    float strokeWidth, bool closed)
    {
        FingerprintShape shape;
        shape.kind = FingerprintShape::polyline;
        shape.points = std::move (points);
        shape.colour = colour;
        shape.alpha = alpha;
        shape.strokeWidth = strokeWidth;
        shape.closed = closed;
        return shape;
    }

    FingerprintShape circleShape (juce::Point<float> centre, float radius, FingerprintColour colour, float alpha,
                                  float strokeWidth, bool filled)
    {
        FingerprintShape shape;
        shape.kind = FingerprintShape::circle;
        shape.centre = centre;
        shape.radius = radius;
        shape.colour = colour;
        shape.alpha = alpha;
        shape.strokeWidth = strokeWidth;
        shape.filled = filled;
        return shape;
    }

    // Stores the values as given; an odd palette index, a NaN or a value out of range is dealt
    // with in resolveColour.
    FingerprintColour fingerprintColour (std::int32_t source, std::int32_t paletteIndex, float position, float fade) noexcept
    {
        FingerprintColour colour;
        colour.source = source;
        colour.paletteIndex = paletteIndex;
        colour.position = position;
        colour.fade = fade;
        return colour;
    }

    FingerprintShape smoothCurve (const std::vector<juce::Point<float>>& points, float tension,
                                  FingerprintColour colour, float alpha, float strokeWidth)
    {
        auto shape = fingerprintPathShape (colour, alpha, strokeWidth);

        if (points.size() < 2)
            return shape;

        shape.commands.push_back (fingerprintMove (points.front()));

        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            // The end points stand in for their missing neighbours, which keeps the indices in
            // range and gives the curve a shorter tangent at both ends.
            const auto p0 = points[i == 0 ? 0 : i - 1];
            const auto p1 = points[i];
            const auto p2 = points[i + 1];
            const auto p3 = points[std::min (i + 2, points.size() - 1)];
            // The tangent at a point follows the line between its two neighbours, so adjoining
            // segments meet without a corner. For (0,0), (6,6), (12,0) at tension 0.5 the first
            // segment has the controls (1,1) and (4,6). Tension 0 gives straight lines.
            shape.commands.push_back (fingerprintCubic (p1 + (p2 - p0) * (tension / 3.0f),
                                                        p2 - (p3 - p1) * (tension / 3.0f), p2));
        }

        return shape;
    }

    FingerprintShape archShape (float x0, float x1, float baseline, float height,
                                FingerprintColour colour, float alpha, float strokeWidth)
    {
        auto shape = fingerprintPathShape (colour, alpha, strokeWidth);
        const auto mid = (x0 + x1) * 0.5f;
        // Keeps the arch at least 2 pixels wide around its middle, even when x0 equals x1 or lies
        // to its right: 10 and 10 give an arch from 9 to 11.
        const auto half = std::max ((x1 - x0) * 0.5f, 1.0f);
        // The usual control distance, as a share of the radius, with which one cubic approximates
        // a quarter circle; scaled separately in x and y it serves for a quarter ellipse.
        const auto k = 0.5522848f;

        shape.commands.push_back (fingerprintMove ({ mid - half, baseline }));
        shape.commands.push_back (fingerprintCubic ({ mid - half, baseline + k * height }, { mid - k * half, baseline + height },
                                                    { mid, baseline + height }));
        shape.commands.push_back (fingerprintCubic ({ mid + k * half, baseline + height }, { mid + half, baseline + k * height },
                                                    { mid + half, baseline }));
        return shape;
    }

    FingerprintShape bentLine (juce::Point<float> from, juce::Point<float> to, juce::Point<float> toward, float amount,
                               FingerprintColour colour, float alpha, float strokeWidth)
    {
        auto shape = fingerprintPathShape (colour, alpha, strokeWidth);
        // Both controls move the same share of the way to the third point, so 0 gives a straight
        // line. The curve's middle covers three quarters of that share: from (0,0) to (8,0)
        // towards (4,8) with 0.5 it passes through (4,3).
        const auto t = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
        shape.commands.push_back (fingerprintMove (from));
        shape.commands.push_back (fingerprintCubic (from + (toward - from) * t, to + (toward - to) * t, to));
        return shape;
    }

    FingerprintShape arcShape (juce::Point<float> centre, float radius, float startAngle, float endAngle,
                               FingerprintColour colour, float alpha, float strokeWidth)
    {
        auto shape = fingerprintPathShape (colour, alpha, strokeWidth);
        const auto quarter = juce::MathConstants<double>::halfPi;
        const auto pointAt = [centre, radius] (double angle)
        {
            return centre + juce::Point<float> ((float) std::cos (angle), (float) std::sin (angle)) * radius;
        };

        // Runs in double so that adding up the segments does not build up float error before the
        // end test.
        double angle = startAngle;
        shape.commands.push_back (fingerprintMove (pointAt (angle)));

        // Eight quarter turns limit the arc to two full circles. Equal angles, or a NaN end angle,
        // leave just the opening move.
        for (int segment = 0; segment < 8 && std::abs ((double) endAngle - angle) > 0.0001; ++segment)
        {
            // The step keeps its sign, so an end angle below the start runs the other way round;
            // the control length below turns negative with it. From 0 to 2 radians the steps are
            // about 1.571 and 0.429.
            const auto d = std::clamp ((double) endAngle - angle, -quarter, quarter);
            const auto l = (float) (d / quarter * 0.5522848 * radius);
            const auto start = pointAt (angle);
            const auto end = pointAt (angle + d);
            // Unit tangents in the direction of growing angle; placing the controls along them
            // makes neighbouring segments join smoothly.
            const juce::Point<float> startTangent ((float) -std::sin (angle), (float) std::cos (angle));
            const juce::Point<float> endTangent ((float) -std::sin (angle + d), (float) std::cos (angle + d));
            shape.commands.push_back (fingerprintCubic (start + startTangent * l, end - endTangent * l, end));
            angle += d;
        }

        return shape;
    }

    void paintFingerprintShapes (juce::Graphics& g, const std::vector<FingerprintShape>& shapes,
                                 juce::Rectangle<int> bounds)
    {
        // Restores the caller's clip region and colour on leaving, so the clip set next does not
        // outlast this call.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (bounds);

        for (const auto& shape : shapes)
        {
            const auto rgb = resolveColour (shape.colour);
            const auto alpha = std::isnan (shape.alpha) ? 0.0f : std::clamp (shape.alpha, 0.0f, 1.0f);
            g.setColour (juce::Colour (rgb.getRed(), rgb.getGreen(), rgb.getBlue(), alpha));

            if (shape.kind == FingerprintShape::polyline || shape.kind == FingerprintShape::path)
            {
                const auto path = fingerprintPathOf (shape);

                // Skipping here also leaves out shapes that smoothCurve returned without commands.
                if (path.isEmpty())
                    continue;

                if (shape.filled)
                    g.fillPath (path);
                else
                    g.strokePath (path, juce::PathStrokeType (shape.strokeWidth, juce::PathStrokeType::mitered,
                                                              juce::PathStrokeType::rounded));
            }
            else if (shape.kind == FingerprintShape::circle)
            {
                // JUCE takes an ellipse by its bounding rectangle, so the centre and radius are
                // turned into a square with sides of twice the radius.
                const auto square = juce::Rectangle<float> (shape.centre.x - shape.radius, shape.centre.y - shape.radius,
                                                            2.0f * shape.radius, 2.0f * shape.radius);

                if (shape.filled)
                    g.fillEllipse (square);
                else
                    g.drawEllipse (square, shape.strokeWidth);
            }
            else if (shape.kind == FingerprintShape::rect)
            {
                if (shape.filled)
                    g.fillRect (shape.area);
                else
                    g.drawRect (shape.area, shape.strokeWidth);
            }
        }
    }
}
