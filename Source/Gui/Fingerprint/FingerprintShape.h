#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace Gui
{
    /** The colour of a figure: a position on one of three palettes, faded towards grey, or the
        grey or the background itself. Resolved when drawn. */
    struct FingerprintColour
    {
        enum Source : std::int32_t { palette = 0, grey = 1, background = 2 };

        std::int32_t source = palette;
        std::int32_t paletteIndex = 0;      // 0, 1 or 2; any other value is palette 0
        float position = 0.0f;              // -1..1 along the palette
        float fade = 0.0f;                  // 0..1: up to 45 % of the way to grey
    };

    /** One step of a path: move and line use (x1, y1); a cubic runs through the controls (x1, y1)
        and (x2, y2) to (x3, y3). */
    struct PathCommand
    {
        enum Verb : std::int32_t { move = 0, line = 1, cubic = 2 };

        std::int32_t verb = move;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    };

    /** One drawing primitive of a style fingerprint, in pixels of the view it was laid out for
        (y grows downwards). Lists of them are built on the fingerprint worker and moved, never
        copied, into the view; screen and SVG draw the same list in order. */
    struct FingerprintShape
    {
        enum Kind : std::int32_t { polyline = 0, path = 1, circle = 2, rect = 3 };

        std::int32_t kind = polyline;
        FingerprintColour colour;
        float alpha = 1.0f;                 // clamped to 0..1 when painted
        float strokeWidth = 1.0f;
        bool filled = false;
        bool closed = false;                // a polyline of 3 points or more is closed when set
        std::vector<juce::Point<float>> points;
        std::vector<PathCommand> commands;
        juce::Point<float> centre;
        float radius = 0.0f;
        juce::Rectangle<float> area;        // the rect kind's rectangle
    };

    /** The red, green and blue of a colour. */
    juce::PixelRGB resolveColour (const FingerprintColour& colour);

    /** A smooth path through the points: cubic segments with controls at tension x the
        neighbours' distance / 3 (0.5 is Catmull-Rom); no commands for fewer than two points. */
    FingerprintShape smoothCurve (const std::vector<juce::Point<float>>& points, float tension,
                                  FingerprintColour colour, float alpha, float strokeWidth);

    /** A half-ellipse from x0 to x1 on the baseline, reaching height below it (above for a
        negative height). */
    FingerprintShape archShape (float x0, float x1, float baseline, float height,
                                FingerprintColour colour, float alpha, float strokeWidth);

    /** A line from one point to another, bent towards a third by amount 0..1. */
    FingerprintShape bentLine (juce::Point<float> from, juce::Point<float> to, juce::Point<float> toward, float amount,
                               FingerprintColour colour, float alpha, float strokeWidth);

    /** A circular arc from startAngle to endAngle (radians, clockwise on screen), in quarter
        turns at most; at most eight segments. */
    FingerprintShape arcShape (juce::Point<float> centre, float radius, float startAngle, float endAngle,
                               FingerprintColour colour, float alpha, float strokeWidth);

    /** A stroked, unfilled polyline through the points, closed when asked and when it has three
        points or more. */
    FingerprintShape polylineShape (std::vector<juce::Point<float>> points, FingerprintColour colour, float alpha,
                                    float strokeWidth, bool closed);

    /** A circle, stroked or filled. */
    FingerprintShape circleShape (juce::Point<float> centre, float radius, FingerprintColour colour, float alpha,
                                  float strokeWidth, bool filled);

    /** A palette colour at a position with a fade; grey is source 1. */
    FingerprintColour fingerprintColour (std::int32_t source, std::int32_t paletteIndex, float position, float fade) noexcept;

    /** Paints the shapes in order, clipped to bounds. Message thread, inside a paint. */
    void paintFingerprintShapes (juce::Graphics& g, const std::vector<FingerprintShape>& shapes,
                                 juce::Rectangle<int> bounds);
}
