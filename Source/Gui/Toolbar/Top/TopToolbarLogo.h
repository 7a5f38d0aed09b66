#pragma once

#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"
#include "Service/Export/ClipRenderStatus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Gui
{
    /** The top row's logo: the program's mark over the build line, a click for About. It doubles
        as the display of the engine's background jobs (a thin bar and a small text at its bottom
        edge while jobs run and for 400 ms after the last one ends, the jobs as hold lines),
        greys its mark while the instance follows a Director and refits the mark to the pixel
        grid when the display scale changes. Message thread only. */
    class TopToolbarItemFactory::LogoToolbarButton : public juce::ToolbarButton
    {
    public:
        using ActivitySource = std::function<ClipActivitySnapshot()>;

        /** Either image may be null; the source is read on every applyMarkEdge. */
        LogoToolbarButton (int itemId, const juce::String& label, std::unique_ptr<juce::Drawable> normalImage,
                           std::unique_ptr<juce::Drawable> toggledImage, ActivitySource activitySource);

        /** True while the instance follows a Director: the mark's strokes turn light grey. */
        std::function<bool()> markPredicate;
        /** The system's millisecond clock, replaceable to time the linger. */
        std::function<juce::uint32()> clock;

        static constexpr int lingerMs = 400;
        static constexpr juce::uint32 amberStroke = 0xFFFFB000, followerStroke = 0xFFB4B6BA;

        /** Where the mark is drawn: the content area, at most 150 less twice the edge wide, centred. */
        juce::Rectangle<int> markArea() const;
        /** The display scale times the scale of the parents' transforms; at least 1. */
        float markScale() const;
        /** Places the mark centred in markArea on the device pixel grid, its strokes one device
            pixel wide (0.9 on dense displays). */
        void refitMark();
        /** One editor tick: the follower colour every 15th call, a changed scale every 30th, the
            activity display every call. */
        void applyMarkEdge();

        bool isShowingActivity() const noexcept { return showing; }
        double shownProgress() const noexcept { return progress; }
        float fittedScale() const noexcept { return fittedMarkScale; }
        juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
        juce::Label& getActivityLabel() noexcept { return activityLabel; }
        const juce::String& getLabelText() const noexcept { return labelText; }

        void enablementChanged() override;
        void resized() override;
        void buttonStateChanged() override;
        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;

    private:
        void layOutActivity();
        void recolourStrokes (juce::Colour colour);

        ActivitySource activitySource;
        ClipActivitySnapshot lastActivity;
        int shownCounter = -1;
        bool showing = false;
        juce::String labelText;
        float fittedMarkScale = 1.0f;
        int predicateTicks = 0, scaleTicks = 0;
        bool markOn = false;
        double progress = 0.0;
        juce::ProgressBar progressBar { progress };
        juce::Label activityLabel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoToolbarButton)
    };

    /** Visits every path of the drawable, depth first through composites. */
    void forEachDrawablePath (juce::Drawable& drawable, const std::function<void (juce::DrawableShape&)>& visit);

    /** The mark of the logo: the embedded logo picture with its black made white, every path
        filled dark grey and outlined in amber; null when the picture is missing. */
    std::unique_ptr<juce::Drawable> makeLogoMark();
}
