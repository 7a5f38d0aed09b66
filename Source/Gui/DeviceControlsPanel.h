#pragma once

#include "Gui/MacroTarget.h"
#include "Gui/TargetButton.h"
#include "Utility/AtomicWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ImpactCanvas;
class SelkorEngine;

namespace Gui { class AutomationControlsPanel; }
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

    /** Re-reads every control from the engine, without notifications. */
    void refresh();

    /** Expands the section of that id ("note", "device", "io", "rhythm", "voice", "chord"),
        remembers it like a header click, lays out and scrolls it into view. False for an
        unknown id. */
    bool openSection (const juce::String& sectionId);

    bool isSectionExpanded (Section section) const noexcept { return expanded[(size_t) section]; }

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

    void mouseDown (const juce::MouseEvent&) override;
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

    /** The place of the shown rhythm voice's colour in the Voice section: a button that draws
        nothing and does nothing when clicked. */
    class VoiceColourSwatch : public juce::Button,
                              private juce::Timer
    {
    public:
        explicit VoiceColourSwatch (SelkorEngine& engine);

        void clicked() override {}
        void paintButton (juce::Graphics&, bool, bool) override {}

    private:
        void timerCallback() override {}

        SelkorEngine& engine;
        int shownVoice = -1;
        int shownHue = -1;
        bool ownHue = false;
        juce::String colourName;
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

    NoteControls& noteControls() noexcept { return note; }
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
