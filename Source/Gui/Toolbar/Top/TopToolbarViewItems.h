#pragma once

#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"
#include "Gui/Toolbar/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace Gui
{
    /** The view chooser of the top row: the sequencer switch, whose lit segment is the sequencer
        the step grid shows. A click shows another sequencer, an alt-click mutes one, a right-click
        offers a small menu, and a segment flashes while its sequencer plays. Message thread only. */
    class TopToolbarItemFactory::ViewModeToolbarItem : public juce::ToolbarItemComponent
    {
    public:
        class SequencerSwitch;

        ViewModeToolbarItem (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);
        ~ViewModeToolbarItem() override;

        /** Reads the shown sequencer and the three mute states into the switch. */
        void refresh();

        /** Shows the sequencer of a segment (0 chord, 1 melodic, 2 rhythm) through the editor's
            view command; nothing without an editor. */
        void showSequencer (int segment);
        /** Mutes or unmutes the sequencer of a segment as one undoable step. */
        void toggleMute (int segment);
        /** The menu of a segment (-1: outside the segments): show it, the three mutes, "Explain this". */
        void showSwitchMenu (int segment);
        /** What a chosen row of that menu does: 1 to 3 mute, 10 to 12 show; others nothing. */
        void performMenuChoice (int itemId);

        SequencerSwitch& getSwitch() noexcept { return *sequencerSwitch; }

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& area) override;

    private:
        SelkorEngine& engine;
        TopToolbarItemFactory& factory;
        std::unique_ptr<SequencerSwitch> sequencerSwitch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewModeToolbarItem)
    };

    /** Three glossy segments, "Chord", "Melodic" and "Rhythm", with icons, that fade their pads
        to the shown one at 30 Hz and flash on their sequencer's notes. It holds only what it
        shows; what a gesture does goes through the callbacks. Message thread only. */
    class TopToolbarItemFactory::ViewModeToolbarItem::SequencerSwitch : public juce::Component,
                                                                        public juce::SettableTooltipClient,
                                                                        public juce::Timer
    {
    public:
        SequencerSwitch();
        ~SequencerSwitch() override;

        std::function<void (int segment)> onShow;
        std::function<void (int segment)> onContextMenu;
        std::function<void (int segment)> onToggleMute;
        /** The note counter of a sequencer: 0 melodic, 1 rhythm, 2 chord. */
        std::function<int (int sequencer)> activityProbe;

        static constexpr int segments = 3;
        static constexpr int geometryHeight = 18;

        void setShownIndex (int index);
        void setMuted (int index, bool isMuted);
        void setHoverIndex (int index);

        int getShownIndex() const noexcept                { return shownIndex; }
        int getHoverIndex() const noexcept                { return hoverIndex; }
        bool isMuted (int index) const noexcept           { return muted[(size_t) juce::jlimit (0, 2, index)]; }
        float padIntensity (int index) const noexcept     { return intensity[(size_t) juce::jlimit (0, 2, index)]; }
        float flashLevel (int index) const noexcept       { return flash[(size_t) juce::jlimit (0, 2, index)]; }

        /** The full (icon and label) or compact (icon only) width of a segment at height 18. */
        static float segmentWidth (int index, bool full);
        static float fullWidthSum();
        static float compactWidthSum();
        /** Whether the switch is wide enough for labels. */
        bool showsLabels() const;
        /** The segment under x; -1 outside the three. */
        int segmentAt (float x) const;

        /** The segment's colour: its base colour, or grey while muted. */
        juce::Colour segmentColour (int index) const;

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;
        /** One 30 Hz step: pads halfway to their targets, notes read, flashes decayed. */
        void timerCallback() override;

    private:
        void drawSwitch (juce::Graphics&);
        float segmentLeft (int index) const;
        void updateTexts();
        void repaintSegment (int index);
        juce::Drawable* iconFor (int index, juce::Colour colour);

        std::map<std::pair<int, juce::uint32>, std::unique_ptr<juce::Drawable>> icons;
        int shownIndex = 1;
        std::array<bool, segments> muted {};
        int hoverIndex = -1;
        bool shownSet = false;
        std::array<float, segments> intensity { 0.0f, 1.0f, 0.0f };
        std::array<float, segments> flash {};
        std::array<int, segments> lastCounter {};
        bool countersRead = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerSwitch)
    };

    /** The lane toggles of the top row: aspect LED rows, deviation lanes and automation lanes,
        each an icon button that invokes the editor's view command. The row sheds them last but
        one. Message thread only. */
    class TopToolbarItemFactory::ViewLanesToolbarItem : public juce::ToolbarItemComponent,
                                                        public selkor::toolbar::Sheddable
    {
    public:
        ViewLanesToolbarItem (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);

        /** Re-reads the view flags into the buttons' icons, tooltips and hold lines. */
        void refresh();

        /** The aspect state: the aspect mode (0 to 2), or 3 and 4 while the editor panels show. */
        int aspectState() const;

        juce::DrawableButton& getAspectsButton() noexcept   { return aspects; }
        juce::DrawableButton& getDeviationButton() noexcept { return deviation; }
        juce::DrawableButton& getAutomationButton() noexcept { return automation; }

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        /** 2 x round(0.08 x depth) + 82 for all three sizes, widened to the label; none when vertical. */
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDown) override;
        void contentAreaChanged (const juce::Rectangle<int>& area) override;

    private:
        void invoke (int commandId);
        void setButtonImages (juce::DrawableButton& button, const juce::String& iconName, juce::Colour normal, juce::Colour over);

        SelkorEngine& engine;
        TopToolbarItemFactory& factory;
        juce::DrawableButton aspects { "Aspects", juce::DrawableButton::ImageFitted };
        juce::DrawableButton deviation { "Deviation", juce::DrawableButton::ImageFitted };
        juce::DrawableButton automation { "Automation", juce::DrawableButton::ImageFitted };
        bool deviationShown = false, automationShown = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewLanesToolbarItem)
    };
}
