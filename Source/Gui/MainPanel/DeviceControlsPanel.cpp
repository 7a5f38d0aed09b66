/*
 * Lays out a settings column: lane rows in three columns at the top and a scrolled stack of
 * collapsible sections below. The engine's cached values choose a chord, rhythm or melodic view,
 * and resized rebuilds the layout from them, so their changes reach the layout only when resized
 * runs. A layout pass first hides the lane rows and chord controls and then places what the view
 * needs, so the order of its steps matters. adoptSettingsControls moves the settings controls into
 * the scrolled content. The expanded flags are kept in the user settings.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/MainPanel/ImpactCanvas.h"
#include "Gui/Steps/InputChordChip.h"
#include "Gui/Controls/TextFitting.h"
#include "SelkorEngine.h"
#include "Style/SliderLookAndFeel.h"

namespace
{
    struct DeviceSectionInfo
    {
        const char* id;               // the id openSection takes
        const char* componentName;
        const char* text;
        int iconId;
        const char* expandedSetting;
        const char* tooltip;
        bool abbreviate;
    };

    // Entries must stand in the order of the Section enum, because indexes and Section values are
    // cast to each other in storeExpanded, openSection and mouseDown.
    const DeviceSectionInfo deviceSections[DeviceControlsPanel::numSections] = {
        { "note", "note section", "note settings", 50, "settings/note/section/expanded",
          "Note settings\nNote length and velocity, phrase zoom, accent velocity", false },
        { "device", "device section", "device settings", 55, "settings/device/section/expanded",
          "Device settings\nThe A/B targets, their channel distribution and the split note", false },
        { "io", "io section", "i/o settings", 53, "settings/io/section/expanded",
          "I/O settings\nInput channel, input mode and output mode", false },
        { "rhythm", "rhythm general", "rhythm", 51, "settings/rhythm/globals/section/expanded",
          "Rhythm settings\nstyle, channel and humanise", true },
        { "voice", "rhythm voice", "voice", 52, "settings/rhythm/voice/section/expanded",
          "Voice\nThe selected rhythm voice: name, instrument, note, steps and velocity", true },
        { "chord", "chord general", "chord settings", 49, "settings/chord/section/expanded",
          "Chord settings\nThe chord part's routing target and its length", false },
    };

    const juce::Colour deviceHeaderTextColour { 0xff808080 };
    constexpr int deviceHeaderHeight = 20;
    // Shared out in resized as a 6 px gap, a 16 px label and the remaining 34 px for inputChord.
    constexpr int deviceInputChordBlock = 56;

    enum class DeviceShownView { melodic, rhythm, chord };

    DeviceShownView deviceShownView (const SelkorEngine& engine)
    {
        const auto& values = engine.cachedValues();

        if (loadCached (values.showChord) != 0)
            return DeviceShownView::chord;

        return loadCached (values.showRhythm) != 0 ? DeviceShownView::rhythm : DeviceShownView::melodic;
    }

    /** Cuts up to amount px from the top of the area. */
    juce::Rectangle<int> deviceCutTop (juce::Rectangle<int>& area, int amount)
    {
        // The clamp means a short area gives what it has: asking 20 px of a 12 px area returns 12
        // and leaves it empty.
        return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
    }
}

//==============================================================================
DeviceControlsPanel::SectionHeaderLabel::SectionHeaderLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
}

void DeviceControlsPanel::SectionHeaderLabel::setIconId (int id)
{
    iconId = id;
    setBorderSize (juce::BorderSize<int> (0, id != 0 ? 38 : 19, 0, 0));
    repaint();
}

void DeviceControlsPanel::SectionHeaderLabel::setExpanded (bool shouldBeExpanded)
{
    if (expanded == shouldBeExpanded)
        return;

    expanded = shouldBeExpanded;
    repaint();
}

void DeviceControlsPanel::SectionHeaderLabel::paint (juce::Graphics& g)
{
    const auto colour = findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f);
    juce::Label::paint (g);

    auto& look = getLookAndFeel();
    const auto font = look.getLabelFont (*this);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (juce::String::charToString (expanded ? (juce::juce_wchar) 0x25BE : (juce::juce_wchar) 0x25B8),
                juce::Rectangle<int> (4, 0, 12, getHeight()), juce::Justification::centredLeft, false);

    if (iconId == 0)
        return;

    // The icons belong to the program's look-and-feel; under another one the header simply goes
    // without.
    if (auto* programLook = dynamic_cast<selkor::LookAndFeel_V4*> (&look))
    {
        if (auto* icon = programLook->menuIcon (iconId, colour, false))
        {
            const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            icon->drawWithin (g, selkor::inlineIconBox (font, getLocalBounds(), 35.0f, scale),
                              juce::RectanglePlacement::centred, 1.0f);
        }
    }
}

//==============================================================================
DeviceControlsPanel::LaneParamRow::LaneParamRow() = default;
DeviceControlsPanel::LaneParamRow::~LaneParamRow() = default;
DeviceControlsPanel::LaneParamRow::LaneParamRow (LaneParamRow&&) noexcept = default;
DeviceControlsPanel::LaneParamRow& DeviceControlsPanel::LaneParamRow::operator= (LaneParamRow&&) noexcept = default;

//==============================================================================
DeviceControlsPanel::DeviceControlsPanel (SelkorEngine& owner, selkor::SliderLookAndFeel_V4& look)
    : engine (owner), sliderLook (look)
{
    laneRows.resize ((size_t) numLaneRows);
    rhythmRows.resize ((size_t) numRhythmRows);
    chordRows.resize ((size_t) numChordRows);

    for (auto* heading : { &passesHeading, &repeatsHeading, &impactHeading })
    {
        heading->setJustificationType (juce::Justification::centredTop);
        // A centred word takes the cell's whole width before it is shortened.
        heading->setBorderSize (juce::BorderSize<int> (1));
        heading->getProperties().set ("abbreviate", true);
        addAndMakeVisible (*heading);
    }

    // The build calls come before refresh, which uses chordTarget, rhythmTarget and the device
    // targets without testing them.
    buildHeaders();
    buildNoteControls();
    buildDeviceControls();
    buildIoControls();
    buildSectionPlaces();
    buildRhythmControls();
    buildVoiceControls();
    buildChordControls();
    buildLaneRows();
    readExpandedSettings();

    // Passing false leaves ownership of content with this panel; the viewport must not delete a
    // member.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    adoptSettingsControls();
    refresh();
}

DeviceControlsPanel::~DeviceControlsPanel()
{
    // The automation controls can outlive this panel, so their callback is taken back.
    if (automationControls != nullptr)
        automationControls->onLayoutChanged = nullptr;

    for (auto& header : headers)
        header->removeMouseListener (this);

    attachments.clear();
    voiceRows.velocity.setLookAndFeel (nullptr);
}

void DeviceControlsPanel::buildHeaders()
{
    for (int i = 0; i < numSections; ++i)
    {
        const auto& info = deviceSections[i];
        auto header = std::make_unique<SectionHeaderLabel> (info.componentName, info.text);
        header->setJustificationType (juce::Justification::centredLeft);
        header->setIconId (info.iconId);
        header->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        header->setColour (juce::Label::textColourId, deviceHeaderTextColour);
        header->setInterceptsMouseClicks (true, false);
        // The header's clicks arrive in this panel's mouseDown, which tells sections apart by
        // eventComponent; the destructor removes the listener again.
        header->addMouseListener (this, false);
        header->setTooltip (info.tooltip);

        if (info.abbreviate)
            header->getProperties().set ("abbreviate", true);

        addAndMakeVisible (*header);
        headers[(size_t) i] = std::move (header);
    }
}

void DeviceControlsPanel::buildSectionPlaces()
{
    // The rhythm, voice and chord sections: their routing targets and the colour swatch.
    chordTarget = std::make_unique<TargetButton> (engine, TargetButton::Role::chord, -1);
    chordTarget->setTitle ("Chord routing target");
    addChildComponent (*chordTarget);

    // The cached voice is clamped so the target starts with a valid index; refresh moves it to
    // later voices.
    const auto voice = juce::jlimit (0, SelkorEngine::numRhythmVoices - 1, loadCached (engine.cachedValues().currentRhythmVoice));
    rhythmTarget = std::make_unique<TargetButton> (engine, TargetButton::Role::rhythmVoice, voice);
    rhythmTarget->setTitle ("Rhythm routing target");
    addChildComponent (*rhythmTarget);

    colourSwatch = std::make_unique<VoiceColourSwatch> (engine);
    addChildComponent (*colourSwatch);

    addChildComponent (inputChordLabel);
}

void DeviceControlsPanel::readExpandedSettings()
{
    if (auto* file = engine.getApplicationProperties().getUserSettings())
        for (int i = 0; i < numSections; ++i)
            expanded[(size_t) i] = file->getBoolValue (deviceSections[i].expandedSetting, expanded[(size_t) i]);
}

void DeviceControlsPanel::storeExpanded (Section section)
{
    if (auto* file = engine.getApplicationProperties().getUserSettings())
        file->setValue (deviceSections[(int) section].expandedSetting, expanded[(size_t) section]);
}

//==============================================================================
void DeviceControlsPanel::setAutomationConfig (Gui::AutomationControlsPanel* controls)
{
    automationControls = controls;

    if (controls != nullptr)
    {
        // The callback may be called after this panel is gone, so it holds a SafePointer rather
        // than a bare this.
        controls->onLayoutChanged = [safe = juce::Component::SafePointer<DeviceControlsPanel> (this)]
        {
            if (safe != nullptr)
                safe->resized();
        };
    }

    // The controls must be a child of content before resized gives them bounds, which are relative
    // to their parent.
    adoptSettingsControls();
    resized();
}

void DeviceControlsPanel::setRowGeometry (double newPitch, double newOffset, double newUnit)
{
    constexpr double tolerance = 1e-9;

    // Sizes come in as doubles, so changes up to 1e-9 count as none and spare a full layout.
    if (std::abs (newPitch - rowPitch) <= tolerance && std::abs (newOffset - rowOffset) <= tolerance
        && std::abs (newUnit - rowUnit) <= tolerance)
        return;

    rowPitch = newPitch;
    rowOffset = newOffset;
    rowUnit = newUnit;
    resized();
}

// Returns false for an unknown id. The opened state is stored only with rememberExpanded;
// otherwise the flag changes in memory alone.
bool DeviceControlsPanel::openSection (const juce::String& sectionId, bool rememberExpanded)
{
    for (int i = 0; i < numSections; ++i)
    {
        if (sectionId != deviceSections[i].id)
            continue;

        expanded[(size_t) i] = true;

        if (rememberExpanded)
            storeExpanded ((Section) i);

        // The header's y is right only after this layout, so scrolling has to follow it.
        resized();

        const auto& header = *headers[(size_t) i];
        if (header.getParentComponent() == &content)
            viewport.setViewPosition (0, header.getY());

        return true;
    }

    return false;
}

void DeviceControlsPanel::setSectionExpanded (Section section, bool shouldBeExpanded)
{
    auto& flag = expanded[(size_t) section];

    if (flag == shouldBeExpanded)
        return;

    flag = shouldBeExpanded;
    resized();
}

// The deviation display leaves no settings in the rhythm and chord views, nor in the melodic view
// once a lane has focus. With focusLane below 0 the melodic sections stay.
bool DeviceControlsPanel::isShowingNothing() const
{
    const auto& values = engine.cachedValues();
    return loadCached (values.showDeviation) != 0
           && (loadCached (values.showRhythm) != 0 || loadCached (values.showChord) != 0 || loadCached (values.focusLane) >= 0);
}

// Asks for showDeviation to be 0 where isShowingNothing asks for the opposite, so the two are
// never true together.
bool DeviceControlsPanel::isShowingAutomationSettings() const
{
    const auto& values = engine.cachedValues();
    return automationControls != nullptr && loadCached (values.showAutomation) != 0 && loadCached (values.showDeviation) == 0;
}

int DeviceControlsPanel::rowUnitFor (int width) noexcept
{
    // A sixth of the width in whole pixels, but at least 22: width 240 gives 40, width 120 gives
    // 20 and so 22.
    return width / 6 > 22 ? width / 6 : 22;
}

// resized sizes the scrolled content from this figure, so it has to agree with what the section
// layouts use up. At width 240 the unit is 40, and the melodic view with everything open needs 144
// for io, 220 for note and 200 for device, 564 in all.
int DeviceControlsPanel::contentHeight (int width) const
{
    if (isShowingAutomationSettings())
        return automationControls->preferredHeight (width);

    if (isShowingNothing())
        return 0;

    const auto r = rowUnitFor (width);
    const auto ioHeight = isSectionExpanded (Section::io) ? 3 * r + 24 : 20;

    switch (deviceShownView (engine))
    {
        case DeviceShownView::chord:
            if (! isSectionExpanded (Section::chord))
                return ioHeight + 44;

            return ioHeight + 48 + r * (chordTarget != nullptr ? 3 : 2);

        case DeviceShownView::rhythm:
        {
            auto height = ioHeight + (isSectionExpanded (Section::rhythm) ? 3 * r + 88 : 84);

            if (isSectionExpanded (Section::voice))
            {
                // Six rows are fixed, and the target and swatch add one apiece: eight rows of 40
                // plus 76 make 396.
                const auto rows = 6 + (rhythmTarget != nullptr ? 1 : 0) + (colourSwatch != nullptr ? 1 : 0);
                height += r * rows + 76;
            }

            return height;
        }

        case DeviceShownView::melodic:
            break;
    }

    return ioHeight + (isSectionExpanded (Section::note) ? 4 * r + 60 : 60)
           + (isSectionExpanded (Section::device) ? 5 * r : 0);
}

DeviceControlsPanel::LabelledRow DeviceControlsPanel::layoutLabelledRow (juce::Rectangle<int>& area)
{
    // The area's numbers are copied before removeFromTop changes it. Width 240 and enough height
    // give a 40 px row with a control share of 112: the label runs from x + 4 for 120 px and the
    // control from x + 126 for 108 px.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto rowHeight = juce::jmin (h, rowUnitFor (w));
    const auto controlWidth = juce::jmin (juce::jmax (0, w - 8), juce::jmax (44, w * 7 / 15));
    area.removeFromTop (juce::jmax (0, rowHeight));

    LabelledRow row;
    row.label = { x + 4, y + 2, juce::jmax (0, w - 8) - controlWidth, juce::jmax (0, rowHeight - 4) };
    row.control = { x + juce::jmax (w - 4, 4) - controlWidth + 2, y + 4, juce::jmax (0, controlWidth - 4),
                    juce::jmax (0, rowHeight - 8) };
    return row;
}

std::array<juce::Rectangle<int>, 3> DeviceControlsPanel::layoutThreeColumns (juce::Rectangle<int> area, int panelWidth)
{
    // The column width comes from the panel, not the area, so an inset row keeps columns of the
    // headings' width as far as it can. A 240 px panel gives thirds of 80 and cells of 76 after
    // the 2 px margin.
    const auto third = panelWidth / 3;
    std::array<juce::Rectangle<int>, 3> cells;

    for (auto& cell : cells)
    {
        auto placed = area.removeFromLeft (juce::jmin (area.getWidth(), third)).reduced (2);
        // Sides under 5 px become 0, so a control is blanked rather than drawn as a sliver.
        cell = { placed.getX(), placed.getY(), placed.getWidth() < 5 ? 0 : placed.getWidth(),
                 placed.getHeight() < 5 ? 0 : placed.getHeight() };
    }

    return cells;
}

//==============================================================================
void DeviceControlsPanel::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        return;

    for (int i = 0; i < numSections; ++i)
    {
        if (event.eventComponent != headers[(size_t) i].get())
            continue;

        expanded[(size_t) i] = ! expanded[(size_t) i];
        storeExpanded ((Section) i);
        resized();
        return;
    }
}

void DeviceControlsPanel::resized()
{
    auto area = getLocalBounds();

    // The constructor's refresh can lead here before the panel has a size.
    if (area.getWidth() == 0)
        return;

    const auto headings = deviceCutTop (area, deviceHeaderHeight);
    const auto cells = layoutThreeColumns (headings, getWidth());
    passesHeading.setBounds (cells[0]);
    repeatsHeading.setBounds (cells[1]);
    impactHeading.setBounds (cells[2]);
    deviceCutTop (area, 4);

    // Runs before the rest because it hides lane rows and chord controls that later steps show
    // again, and moves the area's top below the rows.
    layoutLaneRows (area);

    // The same height is cut above and below the settings: unit 40 gives 56. The lower band is
    // kept for the shown automation lane's row.
    const auto band = juce::jmax (0, juce::roundToInt (rowUnit)) + 16;
    deviceCutTop (area, band);
    bottomBand = area.removeFromBottom (juce::jmin (band, area.getHeight()));

    const auto& values = engine.cachedValues();
    const auto view = deviceShownView (engine);
    const auto automationShown = isShowingAutomationSettings();

    // Bounds are set under the same conditions in which the chord case below shows these two: with
    // the deviation display on or the automation settings open, the method returns before reaching
    // it.
    if (view == DeviceShownView::chord && ! automationShown && loadCached (values.showDeviation) == 0)
    {
        auto block = area.removeFromBottom (juce::jmin (deviceInputChordBlock, area.getHeight())).reduced (8, 0);
        deviceCutTop (block, 6);
        inputChordLabel.setBounds (deviceCutTop (block, 16));
        inputChord->setBounds (block);
    }

    // Full bounds are restored on each pass, which undoes the shortening endViewOnWholeRows did
    // last time.
    viewport.setBounds (area);
    adoptSettingsControls();

    auto contentWidth = viewport.getWidth();

    // If the content is too tall the vertical bar takes some width, and the height is then worked
    // out again since the row unit depends on width: with an 8 px bar, 240 becomes 232 and the
    // unit drops from 40 to 38.
    if (contentHeight (contentWidth) > viewport.getHeight())
        contentWidth -= viewport.getScrollBarThickness();

    content.setSize (contentWidth, juce::jmax (contentHeight (contentWidth), viewport.getHeight()));

    auto inside = content.getLocalBounds();
    // A copy, since layoutShownAutomationLaneRow cuts from the rectangle it is given.
    auto bottom = bottomBand;
    // Wider than automationShown: the lane's row can appear whenever automation is on, even while
    // the deviation display hides the settings.
    const auto automationLanesShown = loadCached (values.showAutomation) != 0;

    if (automationControls != nullptr)
        automationControls->setVisible (automationShown);

    if (automationShown)
    {
        // The automation settings take the place of the sections, so the sections' controls are
        // hidden before the pane is given the content's full width.
        hideSettingsControls();

        if (automationLanesShown)
            layoutShownAutomationLaneRow (bottom);

        automationControls->setBounds (0, 0, contentWidth, juce::jmax (0, automationControls->preferredHeight (contentWidth)));
        automationControls->layout();
        return;
    }

    if (isShowingNothing())
    {
        hideSettingsControls();

        if (automationLanesShown)
            layoutShownAutomationLaneRow (bottom);

        return;
    }

    switch (view)
    {
        case DeviceShownView::chord:
            hideMelodicSections();
            setRhythmControlsVisible (false);

            if (automationLanesShown)
                layoutShownAutomationLaneRow (bottom);

            deviceCutTop (inside, 6);
            layoutChordSection (inside);
            deviceCutTop (inside, 6);
            layoutIoSection (inside);
            // layoutLaneRows hid these two earlier in the pass, so this case has to show them
            // again.
            inputChordLabel.setVisible (true);
            inputChord->setVisible (true);
            break;

        case DeviceShownView::rhythm:
            hideMelodicSections();
            setRhythmControlsVisible (true);

            if (automationLanesShown)
                layoutShownAutomationLaneRow (bottom);

            deviceCutTop (inside, 6);
            layoutRhythmSections (inside);
            layoutIoSection (inside);
            break;

        case DeviceShownView::melodic:
            setRhythmControlsVisible (false);

            if (automationLanesShown)
                layoutShownAutomationLaneRow (bottom);

            layoutNoteAndDeviceSections (inside);
            layoutIoSection (inside);
            break;
    }

    endViewOnWholeRows();
}

void DeviceControlsPanel::endViewOnWholeRows()
{
    // Rows that do not fit scroll into view; the view's lower edge never cuts one in half.
    constexpr int tallestRow = 48;
    const auto viewTop = viewport.getViewPositionY();
    auto visibleHeight = viewport.getMaximumVisibleHeight();
    // The frame is what the viewport takes beyond its visible area, and must be added back when a
    // height is set.
    const auto frame = viewport.getHeight() - visibleHeight;

    // Raising the edge for one row can cut a neighbour, so the scan repeats until nothing moves.
    // With 100 px visible, a row at 90 to 130 moves the edge to 90, and one at 70 to 95 then moves
    // it to 70. It ends because each move lowers the height.
    for (auto moved = true; moved && visibleHeight > 0;)
    {
        moved = false;

        for (auto* row : content.getChildren())
        {
            const auto top = row->getY() - viewTop, bottom = row->getBottom() - viewTop;

            // Children taller than 48 px are left to be cut, or a tall one could shrink the view
            // to nothing.
            if (row->isVisible() && row->getHeight() <= tallestRow && top < visibleHeight && bottom > visibleHeight)
            {
                visibleHeight = std::max (0, top);
                moved = true;
            }
        }
    }

    if (visibleHeight + frame < viewport.getHeight())
        viewport.setSize (viewport.getWidth(), visibleHeight + frame);
}

//==============================================================================
void DeviceControlsPanel::hideLaneRow (LaneParamRow& row)
{
    row.placed = false;

    if (row.passes != nullptr) row.passes->setVisible (false);
    if (row.repeats != nullptr) row.repeats->setVisible (false);
    if (row.impact != nullptr) row.impact->setVisible (false);
}

// band is the full row, while the column width comes from the panel. A null part leaves its column
// empty for that lane.
void DeviceControlsPanel::placeLaneRow (LaneParamRow& row, juce::Rectangle<int> band)
{
    row.band = band;
    row.placed = true;
    const auto cells = layoutThreeColumns (band, getWidth());
    juce::Component* parts[] = { row.passes.get(), row.repeats.get(), (juce::Component*) row.impact.get() };

    for (size_t i = 0; i < 3; ++i)
    {
        if (parts[i] != nullptr)
        {
            parts[i]->setBounds (cells[i]);
            parts[i]->setVisible (true);
        }
    }
}

// Hides the rows of all views first, so switching views or hiding a lane leaves no stale row
// behind, then places the lanes in the engine's visible order.
void DeviceControlsPanel::layoutLaneRows (juce::Rectangle<int>& area)
{
    const auto view = deviceShownView (engine);

    for (auto& row : rhythmRows)
        if (view != DeviceShownView::rhythm)
            hideLaneRow (row);

    for (auto& row : chordRows)
        hideLaneRow (row);

    chordTarget->setVisible (false);
    headers[(size_t) Section::chord]->setVisible (false);
    inputChordLabel.setVisible (false);
    inputChord->setVisible (false);

    for (auto* child : std::initializer_list<juce::Component*> { &chord.targetLabel, &chord.lengthLabel, &chord.velocityLabel,
                                                                 chord.length.get(), chord.velocity.get() })
        child->setVisible (false);

    for (auto& row : laneRows)
        hideLaneRow (row);

    std::vector<int> lanes;
    std::vector<LaneParamRow>* rows = &laneRows;

    if (view == DeviceShownView::chord)
    {
        lanes = engine.visibleChordDeviationLanes();
        rows = &chordRows;
    }
    else if (view == DeviceShownView::rhythm)
    {
        for (auto& row : rhythmRows)
            hideLaneRow (row);

        lanes = engine.visibleRhythmDeviationLanes();
        rows = &rhythmRows;
    }
    else
    {
        lanes = engine.visibleMelodicDeviationLanes();
    }

    const auto top = area.getY();
    auto y = (double) top;

    for (const auto lane : lanes)
    {
        if (lane < 0 || lane >= (int) rows->size())
            continue;

        // y stays fractional and the edges are rounded, so rows meet without gaps and errors do
        // not add up: pitch 20.4 from 0 gives tops 0, 20, 41 and heights 20, 21, 20.
        const auto start = juce::roundToInt (y);
        const auto height = juce::jmin (juce::roundToInt (y + rowPitch) - start, area.getBottom() - start);
        placeLaneRow ((*rows)[(size_t) lane], { area.getX(), start, area.getWidth(), juce::jmax (0, height) });
        y += rowPitch;
    }

    area.setTop (juce::jlimit (area.getY(), area.getBottom(), juce::roundToInt (y)));
}

void DeviceControlsPanel::layoutShownAutomationLaneRow (juce::Rectangle<int>& band)
{
    // The row sits at the band's foot: band height 56 and pitch 40 give 40, inset to 36 high at y
    // + 18.
    const auto b = juce::jmin (band.getHeight(), juce::roundToInt (rowPitch));
    const auto x = band.getX(), y = band.getY(), w = band.getWidth(), h = band.getHeight();
    band.removeFromBottom (juce::jmax (0, b));

    const auto lane = loadCached (engine.cachedValues().shownAutomationLane);

    // Depends on layoutLaneRows having run earlier in the pass, as that hides this same row. Lanes
    // outside 11 to 42 get no row here.
    if (lane >= 11 && lane <= 42)
        placeLaneRow (laneRows[(size_t) lane], { x + 4, y + h - b + 2, juce::jmax (0, w - 8), juce::jmax (0, b - 4) });
}

void DeviceControlsPanel::placeHeader (Section section, juce::Rectangle<int>& area)
{
    auto& header = *headers[(size_t) section];
    header.setBounds (deviceCutTop (area, deviceHeaderHeight));
    header.setExpanded (isSectionExpanded (section));
    header.setVisible (true);
}

void DeviceControlsPanel::hideMelodicSections()
{
    setNoteControlsVisible (false);
    setDeviceControlsVisible (false);
    headers[(size_t) Section::note]->setVisible (false);
    headers[(size_t) Section::device]->setVisible (false);
}

// The chord controls are not hidden here, since layoutLaneRows has already done so in the same
// pass.
void DeviceControlsPanel::hideSettingsControls()
{
    hideMelodicSections();
    setRhythmControlsVisible (false);
    setIoControlsVisible (false);
    headers[(size_t) Section::io]->setVisible (false);
}

void DeviceControlsPanel::adoptSettingsControls()
{
    const auto adopt = [this] (juce::Component* child)
    {
        // A control already in content is passed over, which lets resized call this on each pass.
        if (child == nullptr || child->getParentComponent() == &content)
            return;

        // Moving to a new parent must not reveal a control, so its visibility is noted and put
        // back.
        const auto visible = child->isVisible();
        content.addChildComponent (child);
        child->setVisible (visible);
    };

    adopt (automationControls.getComponent());

    for (auto& header : headers)
        adopt (header.get());

    // A new settings control has to be named here, or it stays a child of the panel and does not
    // scroll.
    for (auto* child : std::initializer_list<juce::Component*> {
             &note.lengthLabel, &note.velocityLabel, &note.zoomLabel, &note.accentLabel, note.length.get(),
             note.velocity.get(), note.zoom.get(), &note.accent,
             &device.splitLabel, &device.targetALabel, &device.distributeALabel, &device.targetBLabel,
             &device.distributeBLabel, &device.splitTagA, &device.splitTagB, &device.targetATag, &device.distributeATag,
             &device.targetBTag, &device.distributeBTag, device.split.get(), device.targetA.get(), device.targetB.get(),
             &device.distributeA, &device.distributeB,
             &io.inputChannelLabel, &io.inputModeLabel, &io.outputModeLabel, &io.inputChannel, &io.inputMode, &io.outputMode,
             chordTarget.get(), rhythmTarget.get(), colourSwatch.get(),
             &rhythm.styleLabel, &rhythm.channelLabel, &rhythm.humaniseLabel, &rhythm.style, &rhythm.channel, &rhythm.humanise,
             &voiceRows.nameLabel, &voiceRows.instrumentLabel, &voiceRows.noteLabel, &voiceRows.stepsLabel,
             &voiceRows.swingLabel, &voiceRows.nudgeLabel, &voiceRows.targetLabel, &voiceRows.colourLabel,
             &voiceRows.velocityLabel, &voiceRows.name, &voiceRows.instrument, &voiceRows.note, &voiceRows.steps,
             &voiceRows.swing, &voiceRows.nudge, &voiceRows.velocity,
             &chord.targetLabel, &chord.lengthLabel, &chord.velocityLabel, chord.length.get(), chord.velocity.get() })
        adopt (child);
}

void DeviceControlsPanel::refresh()
{
    refreshIoControls();
    device.targetA->refreshLabel();
    device.targetB->refreshLabel();
    chordTarget->refreshLabel();
    refreshDistributeButtons();
    refreshRhythmControls();
    refreshRhythmRows();

    const auto voice = loadCached (engine.cachedValues().currentRhythmVoice);

    // The target follows the current voice; for an unchanged or out-of-range voice just the label
    // is refreshed.
    if (voice >= 0 && voice < SelkorEngine::numRhythmVoices && voice != rhythmTarget->getIndex())
        rhythmTarget->setIndex (voice);
    else
        rhythmTarget->refreshLabel();

    // The rhythm view is laid out again on refresh; the others keep the layout of their last
    // resized.
    if (loadCached (engine.cachedValues().showRhythm) != 0)
        resized();
}
