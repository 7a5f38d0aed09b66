#pragma once

#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/MainPanel/TargetButton.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Gui/Controls/TextField.h"
#include "Utility/AtomicWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ImpactCanvas;
class SelkorEngine;

namespace Gui { class AutomationControlsPanel; class InputChordChip; }
namespace selkor { class SliderLookAndFeel_V4; }

/** The left column of the main panel: a row of deviation-lane parameters level with every lane
    row the step grid shows, and below them a scrolling column of collapsible settings sections
    for the shown sequencer (Note and Device for the melodic line, Rhythm and Voice, Chord, and
    I/O in every view). While the automation lanes are shown and the deviation view is off, the
    column shows the embedded automation lane controls in place of the sections. The view, the
    lane lists and the automation state are read from the engine at every layout. Message thread. */
class DeviceControlsPanel : public juce::Component
{
public:
    /** The six collapsible sections, in the order of their stored flags. */
    enum class Section { note = 0, device, io, rhythm, voice, chord };
    static constexpr int numSections = 6;

    DeviceControlsPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLook);
    ~DeviceControlsPanel() override;

    /** Embeds the automation lane controls, held weakly: the steps panel owns them. */
    void setAutomationConfig (Gui::AutomationControlsPanel* controls);

    /** The step grid's cell geometry; changes below 1e-9 in all three values lay nothing out. */
    void setRowGeometry (double rowPitch, double rowOffset, double rowUnit);
    double getRowPitch() const noexcept { return rowPitch; }

    /** Re-reads every control from the engine, without notifications. */
    void refresh();

    /** Expands the section of that id ("note", "device", "io", "rhythm", "voice", "chord"),
        remembers it like a header click when asked to, lays out and scrolls it into view.
        False for an unknown id. */
    bool openSection (const juce::String& sectionId, bool rememberExpanded = true);

    bool isSectionExpanded (Section section) const noexcept { return expanded[(size_t) section]; }

    /** Expands or collapses a section without remembering it in the settings (the tour opens
        sections and puts them back), and lays out when that changed anything. */
    void setSectionExpanded (Section section, bool shouldBeExpanded);

    /** The deviation view is on and a rhythm or chord view is shown, or a lane is focused. */
    bool isShowingNothing() const;

    /** The automation lane controls exist, the automation lanes are shown and the deviation
        view is off. */
    bool isShowingAutomationSettings() const;

    /** The height the content needs at that width. */
    int contentHeight (int width) const;

    /** The row size of a width: width / 6 when above 22, else 22. */
    static int rowUnitFor (int width) noexcept;

    /** One labelled settings row cut from the top of the area. */
    struct LabelledRow
    {
        juce::Rectangle<int> label, control;
    };
    static LabelledRow layoutLabelledRow (juce::Rectangle<int>& area);

    /** The three column cells of an area (each inset 2 px), t = panelWidth / 3 wide. */
    static std::array<juce::Rectangle<int>, 3> layoutThreeColumns (juce::Rectangle<int> area, int panelWidth);

    /** A hover value provider: the control and the lines that say what its value means. */
    using ValueLines = std::function<juce::StringArray()>;
    std::vector<std::pair<juce::Component*, ValueLines>> hoverValueProviders();

    /** The note name with sharps, middle C (60) in octave 3, and the number: "C3 (60)"; "none"
        from 128. */
    static juce::String noteNameWithNumber (int note);

    /** The tour steps of the controls the shown view has. */
    std::vector<Gui::TutorialOverlay::Step> tutorialSteps();

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    //==============================================================================
    /** A section header: disclosure triangle, menu icon and text. */
    class SectionHeaderLabel : public juce::Label
    {
    public:
        SectionHeaderLabel (const juce::String& componentName, const juce::String& text);

        void setIconId (int id);
        int getIconId() const noexcept { return iconId; }
        void setExpanded (bool shouldBeExpanded);
        bool isExpanded() const noexcept { return expanded; }

        void paint (juce::Graphics&) override;

    private:
        int iconId = 0;
        bool expanded = true;
    };

    /** The viewport's content; its presses reach the panel. */
    class MiddleContent : public juce::Component
    {
    public:
        explicit MiddleContent (DeviceControlsPanel& owner) : panel (owner) {}
        void mouseDown (const juce::MouseEvent& event) override { panel.mouseDown (event); }

    private:
        DeviceControlsPanel& panel;
    };

    /** The shown rhythm voice's colour, named in black or white text: polls the engine at 4 Hz
        and repaints only when the voice, its hue or its own-hue flag changed; a click opens the
        voice colour picker in a call-out box. */
    class VoiceColourSwatch : public juce::Button,
                              public juce::Timer
    {
    public:
        explicit VoiceColourSwatch (SelkorEngine& engine);

        void clicked() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void timerCallback() override;

        int getShownVoice() const noexcept { return shownVoice; }
        const juce::String& getColourName() const noexcept { return colourName; }
        /** The text colour on that swatch colour: black on bright colours, else white. */
        static juce::Colour textColourOn (juce::Colour colour) noexcept;
        /** The fill colour of a hue, before the pressed or highlighted shading. */
        static juce::Colour colourOfHue (int hue) noexcept;

    private:
        SelkorEngine& engine;
        int shownVoice = -1;
        int shownHue = -1;
        bool ownHue = false;
        juce::String colourName;

        JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceColourSwatch)
    };

    /** One deviation lane's passes, repeats and impact controls; each may be absent. The band
        is where the last layout placed the row. */
    struct LaneParamRow
    {
        std::unique_ptr<MacroTarget> passes, repeats;
        std::unique_ptr<ImpactCanvas> impact;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> passesAttachment, repeatsAttachment, impactAttachment;
        juce::Rectangle<int> band;
        bool placed = false;

        LaneParamRow();
        ~LaneParamRow();
        LaneParamRow (LaneParamRow&&) noexcept;
        LaneParamRow& operator= (LaneParamRow&&) noexcept;
    };

    static constexpr int numLaneRows = 43;
    static constexpr int numRhythmRows = 4;
    static constexpr int numChordRows = 6;

    /** The rhythm deviation lanes ("trigger" ...) and the chord deviation lanes ("bright" ...). */
    static const juce::StringArray& rhythmRowLanes();
    static const juce::StringArray& chordRowLanes();

    /** The drag sensitivity of a lane slider's range: n x 30 px below 16 values, else n x 15. */
    static int laneDragSensitivity (double minimum, double maximum) noexcept;

    /** What a rhythm row's slider does on a change: writes the current voice's lane setting. */
    void rhythmRowChanged (int row, const juce::Identifier& setting, double value);

    //==============================================================================
    // The parts a test or the hover help reads.
    juce::Viewport& getViewport() noexcept { return viewport; }
    MiddleContent& getContent() noexcept { return content; }
    SectionHeaderLabel& header (Section section) noexcept { return *headers[(size_t) section]; }
    const LaneParamRow& laneRow (int lane) const { return laneRows[(size_t) lane]; }
    const LaneParamRow& rhythmRow (int row) const { return rhythmRows[(size_t) row]; }
    const LaneParamRow& chordRow (int row) const { return chordRows[(size_t) row]; }

    struct NoteControls
    {
        juce::Label lengthLabel, velocityLabel, zoomLabel, accentLabel;
        std::unique_ptr<MacroTarget> length, velocity, zoom;
        juce::Slider accent;
    };

    struct DeviceControls
    {
        juce::Label splitLabel, targetALabel, distributeALabel, targetBLabel, distributeBLabel;
        juce::Label splitTagA, splitTagB, targetATag, distributeATag, targetBTag, distributeBTag;
        std::unique_ptr<MacroTarget> split;
        std::unique_ptr<TargetButton> targetA, targetB;
        juce::TextButton distributeA, distributeB;
    };

    struct IoControls
    {
        juce::Label inputChannelLabel { "input channel", "input channel" };
        juce::Label inputModeLabel { "input mode", "input mode" };
        juce::Label outputModeLabel { "output mode", "output mode" };
        juce::ComboBox inputChannel { "input channel combo" };
        juce::ComboBox inputMode { "input mode combo" };
        juce::ComboBox outputMode { "output mode combo" };
    };

    struct RhythmControls
    {
        juce::Label styleLabel, channelLabel, humaniseLabel;
        juce::ComboBox style;
        juce::Slider channel, humanise;
    };

    /** A settings slider whose drags make one undo entry: dragging and changed-in-this-drag. */
    struct DragState
    {
        bool dragging = false, changed = false;
        /** The new-transaction flag of the next change, which then counts as made. */
        bool nextOpensTransaction() noexcept
        {
            const auto open = ! (dragging && changed);
            changed = true;
            return open;
        }
    };

    struct VoiceControls
    {
        juce::Label nameLabel, instrumentLabel, noteLabel, stepsLabel, swingLabel, nudgeLabel, targetLabel, colourLabel,
            velocityLabel;
        Gui::TextField name;
        juce::ComboBox instrument;
        juce::Slider note, steps, swing, nudge;
        juce::Slider velocity { juce::Slider::TwoValueVertical, juce::Slider::NoTextBox };
        DragState stepsDrag, swingDrag, nudgeDrag;
        int nameVoice = -1;
    };

    /** The 19 instrument codes of the instrument box, ids 1 to 19; "None" is id 1000. */
    static const juce::StringArray& voiceInstrumentCodes();
    static constexpr int noInstrumentId = 1000;

    struct ChordControls
    {
        juce::Label targetLabel, lengthLabel, velocityLabel;
        std::unique_ptr<MacroTarget> length, velocity;
    };

    ChordControls& chordControls() noexcept { return chord; }
    Gui::InputChordChip* inputChordChip() noexcept { return inputChord.get(); }
    juce::Label& inputChordCaption() noexcept { return inputChordLabel; }

    NoteControls& noteControls() noexcept { return note; }
    RhythmControls& rhythmControls() noexcept { return rhythm; }
    VoiceControls& voiceControls() noexcept { return voiceRows; }

    /** What the Rhythm and Voice controls do on a change. */
    void rhythmStyleChanged();
    void voiceNameCommitted();
    void voiceInstrumentChanged();
    void voiceNoteChanged();
    void voiceStepsChanged();
    void voiceSwingChanged();
    void voiceNudgeChanged();
    void voiceVelocityChanged();
    DeviceControls& deviceControls() noexcept { return device; }
    IoControls& ioControls() noexcept { return io; }
    TargetButton* chordTargetButton() noexcept { return chordTarget.get(); }
    TargetButton* rhythmTargetButton() noexcept { return rhythmTarget.get(); }
    VoiceColourSwatch* voiceColourSwatch() noexcept { return colourSwatch.get(); }

    /** Opens the distribution menu of device 0 (A) or 1 (B). */
    void showDistributeMenu (juce::TextButton& button, int device, selkor::menu::Trigger trigger);

    /** What the I/O combo boxes and the accent slider do on a change. */
    void inputChannelChanged();
    void inputModeChanged();
    void outputModeChanged();
    void accentVelocityChanged();

private:
    // Construction of each section's controls.
    void buildHeaders();
    void buildNoteControls();
    void buildDeviceControls();
    void buildIoControls();
    void buildSectionPlaces();
    void buildRhythmControls();
    void buildChordControls();
    void buildLaneRows();
    /** Sets up a lane row's slider made without a text box and gives it the default box. */
    void setUpLaneSlider (MacroTarget& slider, const juce::String& text, const juce::String& name);
    void setUpImpactCanvas (ImpactCanvas& canvas, const juce::String& text, const juce::String& name);
    void refreshRhythmRows();
    void buildVoiceControls();
    void setUpSettingsSlider (juce::Slider& slider, double minimum, double maximum, const juce::String& suffix,
                              const juce::String& title, const juce::String& tooltip);
    void refreshRhythmControls();
    int currentVoice() const;
    void setUpRowLabel (juce::Label& label, const juce::String& name, const juce::String& text);
    void setUpBarSlider (juce::Slider& slider, double minimum, double maximum, const juce::String& suffix);
    std::unique_ptr<MacroTarget> makeParameterSlider (const juce::String& group, const juce::String& setting,
                                                      const juce::String& parameterId, double minimum, double maximum,
                                                      const juce::String& suffix, const juce::String& title);
    void setUpDeviceTag (juce::Label& tag, bool deviceB);
    void readExpandedSettings();

    // Layout.
    void layoutLaneRows (juce::Rectangle<int>& area);
    void placeLaneRow (LaneParamRow& row, juce::Rectangle<int> band);
    void hideLaneRow (LaneParamRow& row);
    void layoutShownAutomationLaneRow (juce::Rectangle<int>& band);
    void layoutNoteAndDeviceSections (juce::Rectangle<int>& area);
    void layoutIoSection (juce::Rectangle<int>& area);
    void layoutRhythmSections (juce::Rectangle<int>& area);
    void layoutChordSection (juce::Rectangle<int>& area);
    void placeHeader (Section section, juce::Rectangle<int>& area);
    void setNoteControlsVisible (bool visible);
    void setDeviceControlsVisible (bool visible);
    void setIoControlsVisible (bool visible);
    void setRhythmControlsVisible (bool visible);
    void hideMelodicSections();
    void hideSettingsControls();
    void adoptSettingsControls();
    /** Shortens the scrolled view of the settings so that its lower edge cuts no row: what is
        below shows whole once scrolled to. */
    void endViewOnWholeRows();
    void refreshIoControls();
    void refreshDistributeButtons();
    void storeExpanded (Section section);
    /** Writes a routing field of the engine (and so the state) and its user setting. */
    void storeRoutingValue (CachedInt& field, const char* settingsKey, int value, bool applyRouting);

    SelkorEngine& engine;
    selkor::SliderLookAndFeel_V4& sliderLook;

    juce::Viewport viewport;
    MiddleContent content { *this };

    std::vector<LaneParamRow> laneRows, rhythmRows, chordRows;
    juce::Label passesHeading { "iterations", "passes" };
    juce::Label repeatsHeading { "repeats", "repeats" };
    juce::Label impactHeading { "impact", "impact" };

    NoteControls note;
    DeviceControls device;
    IoControls io;
    RhythmControls rhythm;
    ChordControls chord;
    std::unique_ptr<Gui::InputChordChip> inputChord;
    VoiceControls voiceRows;
    juce::String styleListTrainingSet;
    std::unique_ptr<TargetButton> chordTarget, rhythmTarget;
    std::unique_ptr<VoiceColourSwatch> colourSwatch;
    juce::Label inputChordLabel { "input chord", "input chord" };

    std::array<std::unique_ptr<SectionHeaderLabel>, numSections> headers;
    std::array<bool, numSections> expanded { true, false, false, true, true, true };

    juce::Component::SafePointer<Gui::AutomationControlsPanel> automationControls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;

    double rowPitch = 0.0, rowOffset = 0.0, rowUnit = 0.0;
    juce::Rectangle<int> bottomBand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceControlsPanel)
};
