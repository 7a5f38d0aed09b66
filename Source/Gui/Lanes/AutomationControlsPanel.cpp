/*
 * Shows and edits the settings of one automation lane: name, type, number, channel and an
 * information box for a lane picked from a device definition. The lane index is stored first and a
 * refresh then reads the engine's lane record into the controls. Edits go the other way, written
 * as lane properties into the engine's state tree under the lane's id, mostly with its undo
 * manager, after which the descriptions are usually rebuilt. The same record decides which rows
 * are visible and how high the panel wants to be. Menu results arrive through callbacks that first
 * check that the panel still exists.
 */
#include "Gui/Lanes/AutomationControlsPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Lanes/DeviceDatabasePicker.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Selkor.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Sequencer/AutomationLaneBlock.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Style/Icons.h"

namespace ids = selkor::ids;

namespace
{
    // Positions in AutomationLaneRecord::texts and ::numbers of the definition's values.
    enum AutomationControlsText { definitionManufacturer = 0, definitionDevice, definitionSection, definitionName,
                                  definitionUsage, definitionOrientation };

    // The code below takes a negative entry as a value the definition doesn't give.
    enum AutomationControlsNumber { ccMsb = 0, ccLsb, ccMin, ccMax, ccDefault, nrpnMsb, nrpnLsb, nrpnMin, nrpnMax,
                                    nrpnDefault };

    // Position of the MIDI channel in AutomationLaneRecord::numbers; a value of 0 or less there
    // means the device's own channel.
    constexpr int automationControlsChannelNumber = 12;
    // Button height used while the panel sits in no editor, or while the toolbar reports no
    // height.
    constexpr int automationControlsDefaultHeight = 34;
    // Menu ids 1 to 16 are the channels themselves and a popup menu keeps 0 for being dismissed,
    // so the device entry takes the next free id.
    constexpr int automationControlsDeviceChannelId = 17;

    int automationControlsNumberOf (const AutomationLaneRecord& record, int position)
    {
        return record.numbers[(size_t) position].get();
    }

    juce::String automationControlsTextOf (const AutomationLaneRecord& record, int position)
    {
        return record.texts[(size_t) position].get();
    }

    /** The value labels of a usage text ("0:Off;1-2:Low;3~5:High"); a single label is none. */
    std::vector<Gui::AutomationValueLabel> automationControlsParseUsage (const juce::String& usage)
    {
        std::vector<Gui::AutomationValueLabel> labels;

        for (const auto& entry : juce::StringArray::fromTokens (usage, ";", {}))
        {
            const auto colon = entry.indexOfChar (':');

            // Skips an entry without a colon and one with nothing before it, such as "Off" or
            // ":Off", since neither names a value.
            if (colon <= 0)
                continue;

            const auto key = entry.substring (0, colon);
            Gui::AutomationValueLabel label;
            label.text = entry.substring (colon + 1);

            // The search starts at the second character so that a leading minus stays part of the
            // number: "-5:Low" is the single value -5, and "-5-3:Low" runs from -5 to 3.
            auto mark = key.indexOfChar (1, '-');

            if (mark <= 0)
                mark = key.indexOfChar (1, '~');

            if (mark > 0)
            {
                // "3~5" gives from 3, to 5 and the mark '~'; the mark is kept so that the two
                // range notations can still be told apart.
                label.from = key.substring (0, mark).getIntValue();
                label.to = key.substring (mark + 1).getIntValue();
                label.rangeMark = (int) key[mark];
            }
            else
            {
                label.from = key.getIntValue();
                label.to = label.from;
            }

            labels.push_back (std::move (label));
        }

        if (labels.size() == 1)
            labels.clear();

        return labels;
    }

    /** A 14-bit value used by a 7-bit controller keeps its upper seven bits. */
    int automationControlsSevenBit (int value)
    {
        // 16383 becomes 127 and 8192 becomes 64, while 100 stays 100 and a missing -1 stays -1.
        return value > 127 ? value >> 7 : value;
    }

    std::unique_ptr<juce::Drawable> automationControlsDieImage (const juce::String& svgText, juce::uint32 argb)
    {
        return selkor::svgWithShade (svgText, juce::Colour (argb));
    }

    void automationControlsAddStep (std::vector<Gui::TutorialOverlay::Step>& steps, juce::Component& target,
                                    const char* title, const char* body)
    {
        Gui::TutorialOverlay::Step step;
        step.target = &target;
        step.title = title;
        step.body = body;
        steps.push_back (std::move (step));
    }
}

namespace Gui
{
    // Used for the type button, the menu rows and the default names, so these agree. Type 0, type
    // 7 and unknown values read "None".
    juce::String automationTypeName (int type)
    {
        switch (type)
        {
            case 1: return "CC";
            case 2: return "CC high-res";
            case 3: return "NRPN";
            case 4: return "Program Change";
            case 5: return "Aftertouch";
            case 6: return "Pitchbend";
            default: return "None";
        }
    }

    //==============================================================================
    AutomationControlsPanel::AutomationControlsPanel (SelkorEngine& owner) : engine (owner)
    {
        header.setJustificationType (juce::Justification::centredLeft);
        header.setBorderSize ({ 0, 4, 0, 0 });
        header.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
        // The header is only a caption; clicks on it pass through to what lies behind.
        header.setInterceptsMouseClicks (false, false);

        for (auto* label : { &nameLabel, &typeLabel, &presetsLabel, &numberLabel, &channelLabel })
            label->getProperties().set ("abbreviate", true);

        presets.setTitle ("Plugin parameter");
        presets.setTooltip ("Plugin parameter\nPick the plugin parameter this automation lane drives");

        name.setTitle ("Automation name");
        name.setTooltip ("Automation name\nShown on the lane and in menus");
        name.setJustification (juce::Justification::centred);

        type.setTitle ("Automation type");
        type.setTooltip ("Automation type\nCC, NRPN, pitch bend, aftertouch or a plugin parameter");

        number.setTitle ("CC or NRPN number");
        number.setTooltip ("CC or NRPN number\nThe number this lane sends");
        number.setJustification (juce::Justification::centred);
        // Five digits are enough for 16383, the highest number two 7-bit halves can form. A minus
        // can't be typed, so an empty field is the way to say that no number is set.
        number.setInputRestrictions (5, "0123456789");

        channel.setTitle ("Automation MIDI channel");
        channel.setTooltip ("Automation MIDI channel\nThe MIDI channel this automation sends on");

        laneMenu.setTitle ("Automation library");
        laneMenu.setTooltip ("Automation Library");
        {
            const auto normal = selkor::tintedIcon ("menu-library", juce::Colour (0xffffb000));
            const auto over = selkor::tintedIcon ("menu-library", juce::Colour (0xffffffff));
            const auto down = selkor::tintedIcon ("menu-library", juce::Colour (0xff808080));
            laneMenu.setImages (normal.get(), over.get(), down.get());
        }

        die.setTitle ("Randomise automation");
        die.setTooltip ("Randomise automation");
        // No parent editor exists yet during construction, so the die starts with a fixed face;
        // refreshDieFace later takes over the pose of the toolbar's die.
        setDiePicture (selkor::diceFace (0));

        // Debian has no Arial: the default sans at the same height.
        info.setMultiLine (true, true);
        info.setEnabled (false);
        info.setFont (juce::Font (11.0f));
        info.setJustification (juce::Justification::right);
        info.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd3d3d3).darker (1.0f));
        info.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.brighter (0.1f));
        info.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        info.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

        // Added without being made visible: resized() shows the header once there is a record to
        // describe.
        addChildComponent (header);
        addChildComponent (presetsLabel);
        addChildComponent (presets);

        // The casts give the braced list one element type, which the loop needs because the
        // controls are of different classes.
        for (juce::Component* shown : { (juce::Component*) &nameLabel, (juce::Component*) &typeLabel,
                                        (juce::Component*) &numberLabel, (juce::Component*) &channelLabel,
                                        (juce::Component*) &name, (juce::Component*) &type,
                                        (juce::Component*) &number, (juce::Component*) &channel,
                                        (juce::Component*) &laneMenu, (juce::Component*) &die,
                                        (juce::Component*) &info })
            addAndMakeVisible (shown);

        die.onClick = [this] { rerollShownLane(); };
        laneMenu.onClick = [this] { showLaneMenu(); };
        name.onTextChange = [this] { commitLaneName(); };
        type.onClick = [this] { showTypeMenu(); };
        number.onTextChange = [this] { commitLaneNumber(); };
        channel.onClick = [this] { showChannelMenu(); };

        describeAutomationType();
    }

    AutomationControlsPanel::~AutomationControlsPanel() = default;

    //==============================================================================
    void AutomationControlsPanel::showLane (int automationLane)
    {
        // Only stores the index. The controls go on showing the previous lane until refresh() is
        // called, although edits already go to the new one.
        lane = automationLane;
    }

    void AutomationControlsPanel::refresh()
    {
        // The type comes first because it may store a number derived from the definition, and the
        // second call then shows the lane's number in its field.
        describeAutomationType();
        describeAutomationTarget (lane);
    }

    bool AutomationControlsPanel::automationShown() const noexcept
    {
        return loadCached (engine.cachedValues().showAutomation) != 0;
    }

    bool AutomationControlsPanel::deviationShown() const noexcept
    {
        return loadCached (engine.cachedValues().showDeviation) != 0;
    }

    AutomationLaneRecord* AutomationControlsPanel::shownRecord() const
    {
        // Null is the common sign for nothing to show: preferredHeight() then gives 0, resized()
        // hides the rows, and name edits and the channel menu do nothing.
        if (lane <= 10 || ! automationShown())
            return nullptr;

        auto* record = engine.getAutomationLane (lane);

        // A lane that has no node has no settings to show.
        if (record == nullptr || ! record->numbers[AutomationLaneRecord::typeNumber].getValueTree().isValid())
            return nullptr;

        return record;
    }

    bool AutomationControlsPanel::shownLaneHasDefinition() const
    {
        const auto* record = shownRecord();
        return record != nullptr && automationControlsTextOf (*record, definitionName).isNotEmpty();
    }

    juce::String AutomationControlsPanel::shownLaneId() const
    {
        // An empty id tells the commit and apply methods to write nothing. Within the range, lane
        // 11 becomes "automat1" and lane 42 "automat32".
        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return {};

        return "automat" + juce::String (lane - firstAutomationLane + 1);
    }

    const std::array<const char*, 18>& AutomationControlsPanel::definitionColumns()
    {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid.
        static const std::array<const char*, 18> columns {
            "manufacturer", "device", "section", "cc_msb", "cc_lsb", "cc_min_value", "cc_max_value",
            "cc_default_value", "nrpn_msb", "nrpn_lsb", "nrpn_min_value", "nrpn_max_value",
            "nrpn_default_value", "name", "code", "description", "orientation", "usage"
        };
        return columns;
    }

    //==============================================================================
    int AutomationControlsPanel::generateButtonHeight() const
    {
        // The const_cast is needed because this is a const method and the toolbar factory takes a
        // component that isn't const. A height of 0 falls through to the default.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            if (const auto height = editor->bottomToolbarFactory()->generateButtonArea (const_cast<AutomationControlsPanel*> (this)).getHeight();
                height > 0)
                return height;

        return automationControlsDefaultHeight;
    }

    bool AutomationControlsPanel::labelsFitBeside (int width) const
    {
        if (width < 1)
            return false;

        // These two formulas must stay equal to those in resized(), or the fit is judged for other
        // sizes than the ones laid out. At width 180 the row is 30 high, the control 84 wide and
        // 88 remain for the label, so its text may measure up to 78 after the margin of 10.
        const auto rowHeight = std::max (22, width / 6);
        const auto controlWidth = std::max (44, width * 7 / 15);
        const juce::Font font ((float) (rowHeight - 4) * 0.7f);
        const auto space = (float) (width - controlWidth - 8);

        // One label that is too wide moves all of them above their controls, so the rows never mix
        // both styles. Labels that are hidden at the moment count too.
        for (const auto* label : { &nameLabel, &typeLabel, &presetsLabel, &numberLabel, &channelLabel })
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, label->getText(), 0.0f, 0.0f);

            if (glyphs.getBoundingBox (0, -1, true).getWidth() + 10.0f > space)
                return false;
        }

        return true;
    }

    int AutomationControlsPanel::preferredHeight (int width)
    {
        if (shownRecord() == nullptr)
            return 0;

        // Must agree with resized(). The 40 covers the top gap of 6, the header of 20, 8 around
        // the buttons and 6 spare; a definition adds the box of 84 and its gap of 4. At width 180
        // with buttons 34 high and labels beside, a defined lane needs 34 + 4 * 30 + 128 = 282.
        const auto rowHeight = std::max (22, std::max (width, 0) / 6);
        const auto beside = labelsFitBeside (width);
        return generateButtonHeight() + 4 * (beside ? rowHeight : rowHeight + 18) + (shownLaneHasDefinition() ? 128 : 40);
    }

    void AutomationControlsPanel::resized()
    {
        const auto w = getWidth();

        if (w < 1)
            return;

        const auto* record = shownRecord();
        const auto hasRecord = record != nullptr;
        const auto hasDefinition = hasRecord && automationControlsTextOf (*record, definitionName).isNotEmpty();
        const auto laneType = hasRecord ? automationControlsNumberOf (*record, AutomationLaneRecord::typeNumber) : 0;
        // Program change, aftertouch and pitch bend are sent without a number, so their number row
        // is hidden.
        const auto numberless = laneType >= 4 && laneType <= 6;

        // Visibility is settled before the return for a missing record; otherwise the rows of the
        // previous lane would stay on screen.
        for (juce::Component* row : { (juce::Component*) &header, (juce::Component*) &laneMenu,
                                      (juce::Component*) &nameLabel, (juce::Component*) &name,
                                      (juce::Component*) &typeLabel, (juce::Component*) &type,
                                      (juce::Component*) &channelLabel, (juce::Component*) &channel })
            row->setVisible (hasRecord);

        // Re-rolling from here is offered only while the deviation view is off.
        die.setVisible (hasRecord && ! deviationShown());
        // With a definition the number comes from the definition through describeAutomationType(),
        // so there is no field to type it in.
        numberLabel.setVisible (hasRecord && ! hasDefinition && ! numberless);
        number.setVisible (hasRecord && ! hasDefinition && ! numberless);
        info.setVisible (hasDefinition);
        presetsLabel.setVisible (false);
        presets.setVisible (false);

        const auto rowHeight = std::max (22, w / 6);
        const auto controlWidth = std::max (44, w * 7 / 15);

        if (! hasRecord)
            return;

        auto area = getLocalBounds();
        area.removeFromTop (6);
        header.setBounds (area.removeFromTop (20));

        const auto generateHeight = generateButtonHeight();
        // The two square buttons and their gap of 8 are centred as a group. At width 180 and
        // height 34 the side is 34, the die starts at 52 and the menu button at 94. A panel too
        // narrow for them gives a side of 0, not a negative size.
        auto side = std::min ((w - 16) / 2, generateHeight);
        side = side < 1 ? 0 : side;
        const auto buttonRow = area.removeFromTop (std::min (area.getHeight(), generateHeight + 8));
        const auto groupX = (w - (2 * side + 8)) / 2;
        const auto buttonY = buttonRow.getY() + (buttonRow.getHeight() - side) / 2;
        die.setBounds (groupX, buttonY, side, side);
        laneMenu.setBounds (groupX + side + 8, buttonY, side, side);

        const auto beside = labelsFitBeside (w);
        const auto justification = beside ? juce::Justification (juce::Justification::right)
                                          : juce::Justification (juce::Justification::centredLeft);

        for (auto* label : { &nameLabel, &typeLabel, &presetsLabel, &numberLabel, &channelLabel })
            label->setJustificationType (justification);

        // layoutRow() takes its strip from the top of the area, so the order of these calls is the
        // order on screen. The number row uses its strip even when hidden, which keeps the channel
        // row in place and matches the four rows in preferredHeight().
        layoutRow (area, nameLabel, name, beside, rowHeight, controlWidth);
        layoutRow (area, typeLabel, type, beside, rowHeight, controlWidth);
        layoutRow (area, numberLabel, number, beside, rowHeight, controlWidth);
        layoutRow (area, channelLabel, channel, beside, rowHeight, controlWidth);

        if (hasDefinition)
        {
            // The box takes what is left when the panel is lower than it asked to be.
            area.removeFromTop (4);
            const auto box = area.removeFromTop (std::min (area.getHeight(), 84));
            info.setBounds (4, box.getY(), std::max (w - 8, 0), box.getHeight());
        }
    }

    // Cuts the space it uses off the caller's area, so successive calls stack downwards. Each cut
    // is capped at the height left, so a panel that is too low gets flat or empty rows but no
    // negative heights.
    void AutomationControlsPanel::layoutRow (juce::Rectangle<int>& area, juce::Label& label, juce::Component& control,
                                             bool beside, int rowHeight, int controlWidth)
    {
        const auto w = getWidth();

        if (beside)
        {
            const auto row = area.removeFromTop (std::min (area.getHeight(), rowHeight));
            const auto h = row.getHeight();
            // At width 180 with a control width of 84, inner is 172: the label covers 4 to 92 and
            // the control 94 to 174. The small-size checks keep widths and heights from going
            // below 0.
            const auto inner = w < 9 ? 0 : w - 8;
            const auto cw = std::min (inner, controlWidth);
            control.setBounds (inner - cw + 6, row.getY() + 4, cw < 5 ? 0 : cw - 4, std::max (h - 8, 0));
            label.setBounds (4, row.getY() + 2, inner - cw, h < 5 ? 0 : h - 4);
            return;
        }

        // The stacked form uses 16 for the label, the row height for the control and 2 as a gap,
        // which is the rowHeight + 18 that preferredHeight() counts.
        const auto labelRow = area.removeFromTop (std::min (area.getHeight(), 16));
        label.setBounds (6, labelRow.getY(), w < 13 ? 0 : w - 12, labelRow.getHeight());

        const auto controlRow = area.removeFromTop (std::min (area.getHeight(), rowHeight));
        control.setBounds (4, controlRow.getY() + 2, w < 9 ? 0 : w - 8,
                           controlRow.getHeight() < 5 ? 0 : controlRow.getHeight() - 4);
        area.removeFromTop (std::min (area.getHeight(), 2));
    }

    void AutomationControlsPanel::notifyLayoutChanged()
    {
        // An owner that listens can resize the panel to its new preferred height; without one the
        // panel just arranges itself within its current bounds.
        if (onLayoutChanged != nullptr)
            onLayoutChanged();
        else
            resized();
    }

    //==============================================================================
    void AutomationControlsPanel::describeAutomationTarget (int automationLane)
    {
        // The same conditions as in shownRecord(), but applied to the lane passed in. When one
        // fails, the controls keep their present texts.
        if (automationLane <= 10 || ! automationShown())
            return;

        auto* record = engine.getAutomationLane (automationLane);

        if (record == nullptr || ! record->numbers[AutomationLaneRecord::typeNumber].getValueTree().isValid())
            return;

        const auto laneType = automationControlsNumberOf (*record, AutomationLaneRecord::typeNumber);
        const auto laneNumber = automationControlsNumberOf (*record, AutomationLaneRecord::destinationNumber);
        const auto laneChannel = automationControlsNumberOf (*record, automationControlsChannelNumber);

        name.setText (automationControlsTextOf (*record, AutomationLaneRecord::nameText), true);
        type.setButtonText (automationTypeName (laneType));
        // A negative number means unset and shows as an empty field, the reverse of what
        // commitLaneNumber() stores for an empty text.
        number.setText (laneNumber < 0 ? juce::String() : juce::String (laneNumber), true);
        channel.setButtonText (laneChannel <= 0 ? juce::String ("Device") : juce::String (laneChannel));

        selkor::setHolds (type, { automationTypeName (laneType) }, {});
        selkor::setHolds (number, { laneNumber < 0 ? juce::String ("no number set") : "number " + juce::String (laneNumber) }, {});
        selkor::setHolds (channel, { laneChannel <= 0 ? juce::String ("the device's own channel")
                                                      : "channel " + juce::String (laneChannel) }, {});
    }

    void AutomationControlsPanel::describeAutomationType()
    {
        // Resetting first keeps values of the previous lane from leaking into this one. Types
        // without a branch below, such as program change, keep the range 0 to 127.
        valueLabels.clear();
        valueMin = 0;
        valueMax = 127;
        valueOffset = 0;

        if (lane < firstAutomationLane)
        {
            info.setText ({}, true);
        }
        else if (const auto* record = engine.getAutomationLane (lane); record != nullptr)
        {
            auto value = [record] (int position) { return automationControlsNumberOf (*record, position); };
            const auto laneType = value (AutomationLaneRecord::typeNumber);
            const auto orientation = automationControlsTextOf (*record, definitionOrientation);
            const auto definition = automationControlsTextOf (*record, definitionName);
            auto root = engine.parameters.state;
            const auto laneId = shownLaneId();
            // -1 stands for no known default; if it is still negative at the end, the text gets no
            // default line.
            auto defaultValue = -1;

            // The number a definition gives is part of the pick, not an edit of its own.
            auto storeNumber = [&] (int derived)
            {
                engine.setLaneProperty (root, laneId, ids::number, derived, nullptr);
            };

            if (laneType == 1)
            {
                // A definition with an LSB may give its range in 14 bits, while a plain CC sends
                // only 7, so the limits are scaled down: a maximum of 16383 becomes 127 and a
                // default of 8192 becomes 64.
                const auto shift = value (ccLsb) >= 0;
                const auto low = shift ? automationControlsSevenBit (value (ccMin)) : value (ccMin);
                const auto high = shift ? automationControlsSevenBit (value (ccMax)) : value (ccMax);
                const auto fallback = shift ? automationControlsSevenBit (value (ccDefault)) : value (ccDefault);
                // A missing limit is negative, so the minimum falls back to 0 and the maximum to
                // 127.
                valueMin = std::max (low, 0);
                valueMax = high >= 0 ? high : 127;
                defaultValue = fallback < 0 ? -1 : fallback;

                if (value (ccMsb) >= 0)
                    storeNumber (value (ccMsb));
            }
            else if (laneType == 2 || laneType == 3)
            {
                // CC high-res and NRPN follow the same rules and differ only in which set of
                // record positions they read.
                const auto nrpn = laneType == 3;
                const auto msb = value (nrpn ? nrpnMsb : ccMsb), lsb = value (nrpn ? nrpnLsb : ccLsb);
                const auto high = value (nrpn ? nrpnMax : ccMax);
                valueMin = std::max (value (nrpn ? nrpnMin : ccMin), 0);
                // Both of these types span 14 bits, so a missing maximum, or one that only fills 7
                // bits, is widened to the full range.
                valueMax = high < 0 || high == 127 ? 16383 : high;
                defaultValue = value (nrpn ? nrpnDefault : ccDefault);

                // Both halves are needed to form the number: MSB 1 and LSB 8 give 1 * 128 + 8 =
                // 136.
                if (msb >= 0 && lsb >= 0)
                    storeNumber (msb * 128 + lsb);
            }
            else if (laneType == 5)
            {
                defaultValue = 0;
            }
            else if (laneType == 6)
            {
                // Pitch bend is stored from 0 to 16383 but shown around its centre: the offset
                // turns 8191 into 0, so the default reads 0.
                valueMax = 16383;
                valueOffset = 8191;
                defaultValue = 8191;
            }

            valueLabels = automationControlsParseUsage (automationControlsTextOf (*record, definitionUsage));

            juce::String text;

            // Each part the definition gives gets a line of its own; empty parts leave no blank
            // line.
            for (const auto position : { definitionManufacturer, definitionDevice, definitionSection, definitionName })
                if (const auto part = automationControlsTextOf (*record, position); part.isNotEmpty())
                    text << part << "\n";

            juce::String typeLine;

            switch (laneType)
            {
                case 3: typeLine = "NRPN " + juce::String (value (nrpnMsb) * 128 + value (nrpnLsb)); break;
                case 2: typeLine = "CC high-res " + juce::String (value (ccMsb) * 128 + value (ccLsb)); break;
                case 1: typeLine = "CC " + juce::String (value (ccMsb)); break;
                case 4: typeLine = "Program Change"; break;
                case 5: typeLine = "Aftertouch"; break;
                case 6: typeLine = "Pitchbend"; break;
                default: break;
            }

            // A definition named after its own number, such as "CC 74", would otherwise appear
            // twice in a row.
            if (typeLine.isNotEmpty() && definition != typeLine)
                text << typeLine << "\n";

            // Only fills in for a definition without a default. The halving rounds down: 0 to 127
            // gives 63 and 0 to 16383 gives 8191.
            if (defaultValue < 0 && orientation == "centered")
                defaultValue = valueMin + (valueMax - valueMin) / 2;

            if (defaultValue >= 0)
            {
                auto defaultText = juce::String (defaultValue - valueOffset);

                // Labels are matched against the stored value, before the offset is taken off, and
                // the first match wins: with "0:Off;1:On" a default of 0 reads "(default Off)".
                for (const auto& label : valueLabels)
                    if (label.matches (defaultValue))
                    {
                        defaultText = label.text;
                        break;
                    }

                text << "(default " << defaultText << ")\n";
            }

            info.setText (text, true);
        }

        // The text and the definition can change the height the panel needs. Unlike
        // notifyLayoutChanged(), this doesn't fall back to resized() when nobody listens.
        if (onLayoutChanged != nullptr)
            onLayoutChanged();
    }

    //==============================================================================
    void AutomationControlsPanel::commitLaneName()
    {
        if (shownRecord() == nullptr)
            return;

        // A copied ValueTree refers to the same underlying data, so writes through this local
        // reach the engine's state.
        auto root = engine.parameters.state;
        const auto laneId = shownLaneId();
        // The leading colons choose the global function that searches the state tree; the engine's
        // method of the same name returns the cached record.
        const auto node = ::getAutomationLane (root, laneId);
        const auto text = name.getText();

        // Comparing first keeps an unchanged name from being written again. An empty name equals a
        // missing property as text, so the second test still lets it be stored once.
        if (text != node.getProperty (ids::name).toString() || ! node.hasProperty (ids::name))
            engine.setLaneProperty (root, laneId, ids::name, text, &engine.undoManager);

        describeAutomationType();
        describeAutomationTarget (lane);
    }

    void AutomationControlsPanel::commitLaneNumber()
    {
        const auto laneId = shownLaneId();

        if (laneId.isEmpty())
            return;

        const auto text = number.getText();
        auto root = engine.parameters.state;
        // An emptied field stores -1, the value that the rest of the code reads as no number.
        engine.setLaneProperty (root, laneId, ids::number, text.isEmpty() ? -1 : text.getIntValue(), &engine.undoManager);
    }

    //==============================================================================
    juce::PopupMenu AutomationControlsPanel::typeMenu()
    {
        juce::PopupMenu menu;
        const auto* record = lane >= firstAutomationLane ? engine.getAutomationLane (lane) : nullptr;

        if (record == nullptr)
            return menu;

        // A lane with a definition may only switch between the kinds of message for which that
        // definition gives numbers.
        const auto restricted = shownLaneHasDefinition();
        const auto current = automationControlsNumberOf (*record, AutomationLaneRecord::typeNumber);
        auto value = [record] (int position) { return automationControlsNumberOf (*record, position); };

        // Indexed by type, from 0 for none to 6 for pitch bend. A definition with a CC MSB but no
        // LSB and no NRPN numbers leaves "CC" as the only row.
        const bool offered[] = {
            ! restricted,
            ! restricted || value (ccMsb) >= 0,
            ! restricted || (value (ccMsb) >= 0 && value (ccLsb) >= 0),
            ! restricted || (value (nrpnMsb) >= 0 && value (nrpnLsb) >= 0),
            ! restricted, ! restricted, ! restricted,
        };

        for (int id = 1; id <= 7; ++id)
        {
            if (! offered[id - 1])
                continue;

            // A row's id is its type plus one, because a popup menu returns 0 when dismissed. The
            // "None" row is also ticked for a stored type outside 1 to 7.
            const auto ticked = id == 1 ? (current < 1 || current > 7) : current == id - 1;
            selkor::menu::addRadioItem (menu, id, automationTypeName (id - 1), true, ticked, juce::Colour(), 0, 0);
        }

        return menu;
    }

    void AutomationControlsPanel::showTypeMenu()
    {
        if (lane < firstAutomationLane || engine.getAutomationLane (lane) == nullptr)
            return;

        auto menu = typeMenu();
        // The menu's result can arrive after the panel has been deleted, for instance when the
        // editor closes; the safe pointer is null by then and the choice is dropped.
        juce::Component::SafePointer<AutomationControlsPanel> safeThis (this);
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&type), selkor::menu::Trigger::anchored,
                            [safeThis] (int id)
                            {
                                if (safeThis != nullptr)
                                    safeThis->applyTypeChoice (id);
                            });
    }

    void AutomationControlsPanel::applyTypeChoice (int itemId)
    {
        const auto laneId = shownLaneId();

        // A dismissed menu gives 0 and stops here, as does a lane outside the automation range,
        // which has an empty id.
        if (itemId < 1 || itemId > 8 || laneId.isEmpty())
            return;

        const auto newType = itemId == 8 ? 0 : itemId - 1;
        auto root = engine.parameters.state;
        auto* undo = &engine.undoManager;

        // These ids are program change, aftertouch and pitch bend, which have no number to tell
        // them apart, so a lane without a name takes the type's name. A name already entered is
        // kept.
        if (itemId >= 5 && itemId <= 7 && name.isEmpty())
        {
            name.setText (automationTypeName (newType), false);
            engine.setLaneProperty (root, laneId, ids::name, automationTypeName (newType), undo);
        }

        type.setButtonText (automationTypeName (newType));
        // The old range makes no sense for the new type, so it is reset with it: 0 to 16383 for CC
        // high-res, NRPN and pitch bend, 0 to 127 for the others, and a default of 0.
        engine.setLaneProperty (root, laneId, ids::type, newType, undo);
        engine.setLaneProperty (root, laneId, ids::min, 0, undo);
        engine.setLaneProperty (root, laneId, ids::max, newType == 2 || newType == 3 || newType == 6 ? 16383 : 127, undo);
        engine.setLaneProperty (root, laneId, ids::defaultValue, 0, undo);

        // Both descriptions are rebuilt before the layout is asked for, since the new type decides
        // whether the number row is shown.
        describeAutomationType();
        describeAutomationTarget (lane);
        notifyLayoutChanged();
    }

    juce::PopupMenu AutomationControlsPanel::channelMenu()
    {
        juce::PopupMenu menu;
        const auto* record = shownRecord();

        if (record == nullptr)
            return menu;

        const auto current = automationControlsNumberOf (*record, automationControlsChannelNumber);
        // Ticked for 0 and below, so a lane that never got a channel shows as following its
        // device.
        selkor::menu::addRadioItem (menu, automationControlsDeviceChannelId, "Device Channel", true, current < 1,
                                    juce::Colour(), 0, 0);

        for (int id = 1; id <= 16; ++id)
            selkor::menu::addRadioItem (menu, id, "Channel " + juce::String (id), true, current == id, juce::Colour(), 0, 0);

        return menu;
    }

    void AutomationControlsPanel::showChannelMenu()
    {
        if (shownRecord() == nullptr)
            return;

        auto menu = channelMenu();
        // As with the type menu, the panel may be gone by the time a channel is chosen.
        juce::Component::SafePointer<AutomationControlsPanel> safeThis (this);
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&channel),
                            selkor::menu::Trigger::anchored,
                            [safeThis] (int id)
                            {
                                if (safeThis != nullptr)
                                    safeThis->applyChannelChoice (id);
                            });
    }

    void AutomationControlsPanel::applyChannelChoice (int itemId)
    {
        const auto laneId = shownLaneId();

        // Accepts 1 to 16 and the device entry 17; the 0 of a dismissed menu leaves the lane as it
        // is.
        if (itemId < 1 || itemId > automationControlsDeviceChannelId || laneId.isEmpty())
            return;

        const auto device = itemId == automationControlsDeviceChannelId;
        channel.setButtonText (device ? juce::String ("Device") : juce::String (itemId));

        auto root = engine.parameters.state;
        // The device entry is stored as "0" and not as its menu id 17, which would otherwise be
        // read back as a channel number.
        engine.setLaneProperty (root, laneId, ids::channel, device ? juce::String ("0") : juce::String (itemId),
                                &engine.undoManager);

        // The channel's hold line follows the new value.
        describeAutomationTarget (lane);
    }

    void AutomationControlsPanel::showLaneMenu()
    {
        // An owner can put its own menu in place of the device picker by setting the callback.
        if (onLaneMenuRequested != nullptr)
            onLaneMenuRequested();
        else
            DeviceDatabasePicker::showLaneMenu (engine, lane, selkor::resourcesFolder(), laneMenu, DeviceDatabasePicker::fieldsOf (*this));
    }

    //==============================================================================
    void AutomationControlsPanel::rerollShownLane()
    {
        // The lane's number within the automation lanes, from 1 to 32; any other lane is ignored
        // before a command is begun.
        const auto n = lane - firstAutomationLane + 1;

        if (n <= 0 || lane > lastAutomationLane)
            return;

        engine.beginLaneCommand ("automation-randomise");
        engine.laneCommandById ("automat" + juce::String (n));

        // The face belongs to the toolbar's die, so it is rolled there first and then read back by
        // refreshDieFace(). Outside an editor the lane is still randomised but the picture stays.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->bottomToolbarFactory()->rollDieFace();

        refreshDieFace();
    }

    void AutomationControlsPanel::refreshDieFace()
    {
        // The picture is compared with the one on show, so repeated calls with the same pose don't
        // parse the SVG three times again.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            if (const juce::String picture (selkor::diceFace (editor->bottomToolbarFactory()->diePose()));
                picture != diePictureText)
                setDiePicture (picture);
    }

    void AutomationControlsPanel::setDiePicture (const juce::String& svgText)
    {
        // Remembered for the comparison in refreshDieFace(). The same drawing is tinted three
        // times, for the normal, hovered and pressed states.
        diePictureText = svgText;
        const auto normal = automationControlsDieImage (svgText, 0xff9c27b0);
        const auto over = automationControlsDieImage (svgText, 0xffffffff);
        const auto down = automationControlsDieImage (svgText, 0xff555555);
        die.setImages (normal.get(), over.get(), down.get());
    }

    //==============================================================================
    std::vector<TutorialOverlay::Step> AutomationControlsPanel::tutorialSteps()
    {
        // The steps mostly follow the controls from top to bottom, and each points at a member of
        // this panel, so they are only of use while the panel exists.
        std::vector<TutorialOverlay::Step> steps;
        automationControlsAddStep (steps, die, "Re-roll", "Roll the die for new values on this lane.");
        automationControlsAddStep (steps, laneMenu, "Lane menu",
                                   "Pick what this lane drives from the MIDI definitions: maker, device, then the "
                                   "parameter. Remove Selection clears it.");
        automationControlsAddStep (steps, name, "Name", "A label for the lane, so you remember what it does at a glance.");
        automationControlsAddStep (steps, type, "Type",
                                   "What the lane sends: a MIDI CC, an NRPN, pitch bend, aftertouch, or a plugin's "
                                   "parameter.");
        automationControlsAddStep (steps, number, "Number", "The CC or NRPN number this lane drives.");
        automationControlsAddStep (steps, presets, "Parameter",
                                   "For a plugin-parameter lane, this replaces the number: pick which of the plugin's "
                                   "parameters to automate.");
        automationControlsAddStep (steps, channel, "Channel", "The MIDI channel the lane sends on.");
        return steps;
    }
}
