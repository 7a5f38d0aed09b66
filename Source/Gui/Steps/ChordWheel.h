#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Gui
{
    /** The circular chord picker of the chord view: one sector per scale degree with its numeral
        (and, when large, the chord's name), the key and the sketch state in the centre. It holds
        no engine: its owner feeds the degrees, selection and texts through the setters (each
        repaints only on a real change) and acts on the callbacks. Message thread only. */
    class ChordWheel : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        /** One sector: the numeral, the chord name drawn under it and the kind that picks its colour. */
        struct Degree
        {
            juce::String label;
            juce::String detail;
            int kind = 0;

            bool operator== (const Degree& other) const noexcept
            {
                return label == other.label && detail == other.detail && kind == other.kind;
            }
            bool operator!= (const Degree& other) const noexcept { return ! (*this == other); }
        };

        ChordWheel();
        ~ChordWheel() override;

        /** A left press on a sector of an interactive wheel: the degree and the press's modifiers. */
        std::function<void (int, const juce::ModifierKeys&)> onDegreeClick;
        /** The hovered degree changed (-1 for none). */
        std::function<void (int)> onHoverChange;
        /** A left press inside the centre, interactive or not. */
        std::function<void()> onCentreClick;
        /** A right press, at its screen position. */
        std::function<void (juce::Point<int>)> onContextMenu;

        /** Replaces the degrees and the centre's title; a hovered degree that no longer exists
            is dropped with onHoverChange (-1). */
        void setDegrees (const juce::Array<Degree>& newDegrees, const juce::String& newTitle);
        /** An index outside the degrees selects none. */
        void setSelectedDegree (int index, bool outsideKey);
        void setFooter (const juce::String& newFooter);
        /** Interactive wheels take degree presses and show the pointing hand. */
        void setInteractive (bool shouldBeInteractive);
        void setSketching (bool shouldSketch, const juce::String& hint);
        void setAccentColour (juce::Colour newAccent);

        /** The degree whose sector holds the point (beyond the inner radius, up to the outer one); -1 otherwise. */
        int degreeAt (juce::Point<float> point) const;
        /** The point lies strictly inside the inner radius. */
        bool isInCentre (juce::Point<float> point) const;

        int getSelectedDegree() const noexcept      { return selectedDegree; }
        int getHoveredDegree() const noexcept       { return hoveredDegree; }
        bool isOutsideKey() const noexcept          { return outsideKey; }
        bool isInteractive() const noexcept         { return interactive; }
        bool isSketching() const noexcept           { return sketching; }
        bool isCentreHovered() const noexcept       { return centreHovered; }
        juce::Colour getAccentColour() const noexcept { return accent; }
        const juce::Array<Degree>& getDegrees() const noexcept { return degrees; }

        /** The outer radius: max(min(width, height) / 2 - 3, 1). */
        float outerRadius() const noexcept;
        float innerRadius() const noexcept   { return 0.44f * outerRadius(); }
        /** Large wheels (outer radius 52 or more) show each degree's chord name. */
        bool isLarge() const noexcept        { return outerRadius() >= largeRadius; }
        /** Whether paint draws anything: degrees exist and the outer radius is at least 12. */
        bool drawsAnything() const noexcept;

        /** The centre's lines as paint draws them, top to bottom. */
        juce::StringArray centreLines() const;

        /** The boxes paint fits the centre's lines into, top to bottom, one for each of
            centreLines: each lies inside the inner circle, off the sectors. The lines after the
            first are dropped, last first, while one of them would not be readable (8 px) in its
            box; the first shrinks to its box. */
        std::vector<juce::Rectangle<float>> centreLineBoxes() const;

        /** The sector's fill: its kind's colour, full when selected, darkened by 0.2 when hovered
            and by 0.5 otherwise, dimmed on a wheel that is not interactive. */
        juce::Colour sectorFill (int index) const;
        /** The colour of a kind: 0 the accent, 1 green, 2 and more orange. */
        juce::Colour kindColour (int kind) const;

        /** The box a degree's numeral is fitted into, and the one its chord name is drawn in. */
        juce::Rectangle<float> labelBox (int index) const;
        juce::Rectangle<float> detailBox (int index) const;

        /** The height the numeral is drawn at in its box; 0 when it does not fit at 7 px. */
        float labelHeight (int index) const;

        static constexpr juce::uint32 defaultAccent = 0xffa563f0;
        static constexpr float largeRadius = 52.0f;
        static constexpr float smallestRadius = 12.0f;

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        struct Sizes
        {
            float label, detail, title;
        };

        struct CentreLine
        {
            juce::String text;
            bool bold;
            float height;
            juce::Colour colour;
        };

        struct PlacedLine
        {
            CentreLine line;
            juce::Rectangle<float> box;
        };

        Sizes fontSizes() const noexcept;
        std::vector<CentreLine> centreLineStyles() const;
        /** The centre's lines that fit, each with its box. */
        std::vector<PlacedLine> placedCentreLines() const;
        float sectorAngle() const noexcept;
        float dimFactor() const noexcept     { return interactive ? 1.0f : 0.85f; }
        juce::Point<float> centre() const noexcept { return getLocalBounds().toFloat().getCentre(); }
        juce::Point<float> pointAt (float angle, float radius) const noexcept;
        juce::Path sectorPath (int index) const;
        void updateCursor();
        void paintSector (juce::Graphics& g, int index) const;
        void paintCentre (juce::Graphics& g) const;

        juce::Array<Degree> degrees;
        juce::String title, footer, sketchHint;
        juce::Colour accent { defaultAccent };
        int selectedDegree = -1;
        bool outsideKey = false, interactive = false, sketching = false, centreHovered = false;
        int hoveredDegree = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordWheel)
    };
}
