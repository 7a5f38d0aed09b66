#pragma once

#include "Gui/Controls/TextField.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class SelkorEngine;
struct AutomationLaneRecord;

namespace Gui
{
    /** One value label of a device definition's usage text: a single value (rangeMark 0) or the
        range from..to, marked by the character code of '-' or '~'. */
    struct AutomationValueLabel
    {
        int from = 0;
        int to = 0;
        int rangeMark = 0;
        juce::String text;

        /** A range holds from..to; a single value equals from. */
        bool matches (int value) const noexcept { return rangeMark != 0 ? from <= value && value <= to : from == value; }
    };

    /** The text of an automation lane type: "None", "CC", "CC high-res", "NRPN", "Program Change",
        "Aftertouch", "Pitchbend"; 7 (a plug-in parameter lane) and any other value read "None". */
    juce::String automationTypeName (int type);

    /** The settings column of the shown automation lane (11 to 42): re-roll die, lane menu
        button, name, type, number and channel, and an info box describing the lane's picked
        device definition. It keeps no lane data: every field is read from the engine's record of
        the shown lane and every edit is written into the lane's node through the engine's
        lane-property commands. Message thread. */
    class AutomationControlsPanel : public juce::Component
    {
    public:
        explicit AutomationControlsPanel (SelkorEngine& owner);
        ~AutomationControlsPanel() override;

        //==============================================================================
        /** Takes the lane the steps panel shows (-1, or 11 to 42). */
        void showLane (int automationLane);
        int shownLane() const noexcept { return lane; }

        /** Reads the shown lane's settings again into the rows and the info box. */
        void refresh();

        /** Places the controls again. */
        void layout() { resized(); }

        /** Sets the controls' visibility for the shown lane and lays them out. */
        void resized() override;

        /** The height the column needs at the width: 0 without a shown lane record. */
        int preferredHeight (int width);

        /** Refreshes the name, type, number and channel rows from the lane (when it is shown). */
        void describeAutomationTarget (int automationLane);

        /** Refreshes the info box, valueMin, valueMax, valueOffset and valueLabels for the shown
            lane, then runs onLayoutChanged. */
        void describeAutomationType();

        /** Runs onLayoutChanged when set, else lays the panel out again. */
        void notifyLayoutChanged();

        /** The height of the enclosing editor's Generate button in this panel's coordinates; 34
            without an editor or a showing button. */
        int generateButtonHeight() const;

        /** Whether every row label fits beside its control at the width. */
        bool labelsFitBeside (int width) const;

        /** Takes the picture of the editor's toolbar die; without an editor keeps its own. */
        void refreshDieFace();

        /** The die picture (an SVG text) the die button shows. */
        const juce::String& shownDiePicture() const noexcept { return diePictureText; }

        /** Seven steps, one per control. */
        std::vector<TutorialOverlay::Step> tutorialSteps();

        //==============================================================================
        // The actions behind the controls.

        /** Re-rolls the shown lane's values as one "automation-randomise" step and advances the
            toolbar die. */
        void rerollShownLane();

        /** The lane menu button's action: runs onLaneMenuRequested when set. */
        void showLaneMenu();

        /** The type menu of the shown lane (empty without a record) and its choice. */
        juce::PopupMenu typeMenu();
        void showTypeMenu();
        void applyTypeChoice (int itemId);

        /** The channel menu of the shown lane (empty without a record) and its choice. */
        juce::PopupMenu channelMenu();
        void showChannelMenu();
        void applyChannelChoice (int itemId);

        /** The shown lane's id, "automat1" to "automat32"; empty outside 11 to 42. */
        juce::String shownLaneId() const;

        /** The shown lane's record when the lane is above 10 and automation lanes are shown. */
        AutomationLaneRecord* shownRecord() const;

        /** Whether the shown lane has a picked device definition ("parameter_name" not empty). */
        bool shownLaneHasDefinition() const;

        //==============================================================================
        juce::Label& headerLabel() noexcept             { return header; }
        juce::Label& rowLabel (int row) noexcept        { return *rowLabels[(size_t) juce::jlimit (0, 3, row)]; }
        TextField& nameField() noexcept                 { return name; }
        juce::TextButton& typeButton() noexcept         { return type; }
        TextField& numberField() noexcept               { return number; }
        juce::TextButton& channelButton() noexcept      { return channel; }
        juce::DrawableButton& laneMenuButton() noexcept { return laneMenu; }
        juce::DrawableButton& dieButton() noexcept      { return die; }
        TextField& infoBox() noexcept                   { return info; }
        juce::TextButton& pluginParameterButton() noexcept { return presets; }

        /** The device database columns a definition may store, each under "parameter_" + name. */
        static const std::array<const char*, 18>& definitionColumns();

        //==============================================================================
        std::function<void()> onLayoutChanged;
        /** Opens the lane menu for the shown lane (the device definitions). */
        std::function<void()> onLaneMenuRequested;

        int valueMin = 0;
        int valueMax = 127;
        int valueOffset = 0;
        std::vector<AutomationValueLabel> valueLabels;

        SelkorEngine& engine;

    private:
        void commitLaneName();
        void commitLaneNumber();
        void setDiePicture (const juce::String& svgText);
        void layoutRow (juce::Rectangle<int>& area, juce::Label& label, juce::Component& control, bool beside,
                        int rowHeight, int controlWidth);
        bool automationShown() const noexcept;
        bool deviationShown() const noexcept;

        int lane = -1;
        juce::String diePictureText;

        juce::Label header { "automation header", "automation lane" };
        juce::Label presetsLabel { "presets", "param" };
        juce::Label nameLabel { "name", "name" };
        juce::Label typeLabel { "type", "type" };
        juce::Label numberLabel { "number", "number" };
        juce::Label channelLabel { "channel", "channel" };
        juce::TextButton presets { "Presets" };
        TextField name { "Name" };
        juce::TextButton type { "Type" };
        TextField number { "Number" };
        juce::TextButton channel { "Channel" };
        juce::DrawableButton laneMenu { "automation menu", juce::DrawableButton::ImageFitted };
        juce::DrawableButton die { "automation die", juce::DrawableButton::ImageFitted };
        TextField info;

        std::array<juce::Label*, 4> rowLabels { &nameLabel, &typeLabel, &numberLabel, &channelLabel };

        JUCE_DECLARE_NON_COPYABLE (AutomationControlsPanel)
    };
}
