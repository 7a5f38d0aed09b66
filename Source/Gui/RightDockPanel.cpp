/*
 * Lays out the editor's body and keeps the dock in step with the engine's flags. Each layout pass
 * goes through resized(): it docks or undocks panels to match the flags, cuts the width into dock,
 * bar, main column and step grid, then applies the stored height shares if the docked ids changed.
 * The dock calls back when its shown state or its shares change, and two flags, inResized and
 * syncing, keep those callbacks from starting another layout or storing shares at the wrong
 * moment.
 */
#include "Gui/RightDockPanel.h"

#include "Gui/AlgorithmicGeneratorPanel.h"
#include "Gui/ClipsPanel.h"
#include "Gui/HistoryPanel.h"
#include "Gui/MainPanel.h"
#include "Gui/ManualPanel.h"
#include "Gui/OriginPanel.h"
#include "Gui/StepsPanel.h"
#include "Gui/VariantsPanel.h"
#include "SelkorEngine.h"
#include "Style/SliderLookAndFeel.h"

namespace
{
    /** The engine flag that shows each row of the side panel table, in its order. */
    const CachedInt& rightDockFlagOf (const SelkorEngine& engine, size_t row)
    {
        // The order must match sidePanelTable(), as the row number is the only link between them;
        // row 1 is showClips and "clips". The index is not checked, so callers stay below the
        // table's size.
        const auto& v = engine.cachedValues();
        const std::array<const CachedInt*, 5> flags { &v.showAlgorithmicGenerator, &v.showClips, &v.showHistory,
                                                      &v.showManual, &v.showOrigin };
        return *flags[row];
    }

    /** Some entry of a heights text holds a share worth applying. */
    bool rightDockHasUsableShare (const juce::String& heights)
    {
        // Entries read as "id:share". "manual:0.5" counts, while "manual:0.01", an entry without a
        // colon or one with no number after it (read as 0) does not.
        for (const auto& token : juce::StringArray::fromTokens (heights, ",", {}))
            if (token.containsChar (':') && token.fromFirstOccurrenceOf (":", false, false).getDoubleValue() >= 0.02)
                return true;

        return false;
    }
}

// A row's position also picks its flag in rightDockFlagOf() and its component in
// sidePanelContent(), so a row added, removed or moved here needs the same change in both.
const std::array<RightDockPanel::SidePanelRow, 5>& RightDockPanel::sidePanelTable()
{
    static const std::array<SidePanelRow, 5> table { {
        { "algorithmic-generator", "Generator", 10 },
        { "clips", "Clips", 24 },
        { "history", "History", 25 },
        { "manual", "Manual", 63 },
        { "origin", "Credits", 28 },
    } };
    return table;
}

RightDockPanel::RightDockPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& sliderLookAndFeel)
    : engine (engineToUse),
      steps (std::make_unique<Gui::StepsPanel> (engineToUse)),
      variants (std::make_unique<Gui::VariantsPanel> (engineToUse)),
      mainColumn (std::make_unique<MainPanel> (engineToUse, sliderLookAndFeel)),
      generator (std::make_unique<Gui::AlgorithmicGeneratorPanel> (engineToUse)),
      clips (std::make_unique<Gui::ClipsPanel> (engineToUse)),
      history (std::make_unique<Gui::HistoryPanel> (engineToUse)),
      manual (std::make_unique<Gui::ManualPanel> (engineToUse)),
      origin (std::make_unique<Gui::OriginPanel> (engineToUse)),
      dock (std::make_unique<PanelDock>())
{
    // Only the step grid starts visible; resized() decides on the main column and the dock. The
    // side panels are not added here, as syncPanels() hands them to the dock.
    addAndMakeVisible (*steps);
    addChildComponent (*variants);
    addChildComponent (*mainColumn);
    addChildComponent (*dock);

    // The returned callback holds its own copy of the id, because the parameter is gone by the
    // time a panel calls it. A request from a panel that is not docked, or is already expanded,
    // does nothing.
    const auto expandWhenDocked = [this] (const juce::String& id)
    {
        return [this, id]
        {
            if (dock->hasPanel (id) && ! dock->isPanelExpanded (id))
                dock->expandPanel (id, true);
        };
    };

    manual->onRequestExpand = expandWhenDocked ("manual");
    origin->onRequestExpand = expandWhenDocked ("origin");

    if (auto* file = engine.getApplicationProperties().getUserSettings())
        savedHeights = file->getValue (sidePanelsHeightsKey, {});

    // A change made by resized() itself must not start a second layout inside the first.
    dock->onShownChanged = [this]
    {
        if (! inResized)
            resized();
    };

    dock->onHeaderMenu = [this] (juce::Rectangle<int> area, juce::Component* content, selkor::menu::Trigger trigger)
    {
        if (onHeaderMenu)
            onHeaderMenu (area, content, (int) trigger);
    };

    // Changes caused by docking or undocking are not stored, nor is anything before the first
    // applySavedHeights() has noted the ids; otherwise the dock's starting shares could overwrite
    // the saved ones.
    dock->onLayoutChanged = [this]
    {
        if (! syncing && lastPanelIds.isNotEmpty())
            storePanelHeights();
    };
}

RightDockPanel::~RightDockPanel()
{
    // The dock lets go of the panels before they go.
    dock.reset();
}

juce::Component* RightDockPanel::sidePanelContent (const juce::String& id) noexcept
{
    const std::array<juce::Component*, 5> contents { generator.get(), clips.get(), history.get(), manual.get(), origin.get() };
    const auto& table = sidePanelTable();

    for (size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return contents[i];

    return nullptr;
}

bool RightDockPanel::hasSidePanel() const
{
    const auto& v = engine.cachedValues();

    for (const auto* shown : { &v.showPlugins, &v.showHardware, &v.showAlgorithmicGenerator, &v.showClips,
                               &v.showHistory, &v.showManual, &v.showOrigin })
        if (loadCached (*shown) != 0)
            return true;

    return false;
}

int RightDockPanel::sideWidthFor (int totalWidth) const
{
    return totalWidth > 0 ? sidePanelWidth : 0;
}

std::vector<int> RightDockPanel::widthSteps (int bodyWidth) const
{
    if (! hasSidePanel())
        return {};

    // The lower bound of 1 keeps the steps the same for a body without a width yet: 360 - 240
    // leaves 120 to share out.
    const auto excess = std::max (0, sideWidthFor (std::max (1, bodyWidth)) - sidePanelMinimumWidth);
    std::vector<int> result;
    result.reserve (33);

    // Taking differences of rounded running totals loses no pixel: with 120 the first slices are
    // 3, then 7 - 3 = 4, and all 32 add up to exactly 120.
    for (int k = 0; k < 32; ++k)
        result.push_back (excess * (k + 1) / 32 - excess * k / 32);

    result.push_back (sidePanelMinimumWidth + sideBarWidth);
    return result;
}

void RightDockPanel::setLayoutState (bool hidden, bool shed, int shrink)
{
    sideHidden = hidden;
    editorShed = shed;
    sideShrink = std::max (0, shrink);
    resized();
}

void RightDockPanel::syncPanels()
{
    const juce::ScopedValueSetter<bool> inSync (syncing, true);
    const auto& table = sidePanelTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const juce::String id (table[i].id);
        const auto shown = loadCached (rightDockFlagOf (engine, i)) != 0;

        if (shown && ! dock->hasPanel (id))
        {
            // onClosePanel is looked up when the button is used, so it may be set after the panel
            // was docked.
            auto onClose = [this, id]
            {
                if (onClosePanel)
                    onClosePanel (id);
            };

            // The manual and the credits put their search bars into their header rows; the
            // dock reports after placing one, and the panel lays itself out again.
            if (id == "manual")
                dock->addPanel (id, table[i].title, table[i].iconId, sidePanelContent (id), std::move (onClose),
                                &manual->searchBar,
                                [safe = juce::Component::SafePointer<Gui::ManualPanel> (manual.get())] (bool)
                                {
                                    if (safe != nullptr)
                                        safe->resized();
                                },
                                [] (int headerWidth, int height) { return headerWidth <= 500 ? height + 2 : 0; });
            else if (id == "origin")
                dock->addPanel (id, table[i].title, table[i].iconId, sidePanelContent (id), std::move (onClose),
                                &origin->searchBar,
                                [safe = juce::Component::SafePointer<Gui::OriginPanel> (origin.get())] (bool hostsBar)
                                {
                                    if (safe != nullptr)
                                        safe->reclaimSearchBar (hostsBar);
                                });
            else
                dock->addPanel (id, table[i].title, table[i].iconId, sidePanelContent (id), std::move (onClose));
        }
        else if (! shown && dock->hasPanel (id))
        {
            dock->removePanel (id);
        }
    }
}

void RightDockPanel::applySavedHeights()
{
    // The same ids mean the user's current shares stand, so an ordinary resize does not reset
    // them.
    const auto ids = dock->panelIds();

    if (ids == lastPanelIds)
        return;

    // On the first run there are no earlier ids, so no panel is expanded over the restored shares.
    // Later, going from "clips" to "clips,manual" expands only "manual".
    const auto hadIds = lastPanelIds.isNotEmpty();
    const auto old = juce::StringArray::fromTokens (lastPanelIds, ",", {});
    lastPanelIds = ids;

    if (rightDockHasUsableShare (savedHeights))
        dock->restoreLayout (savedHeights);

    // A panel opened beside others gets the height; the dock then reports the new shares.
    if (hadIds)
        for (const auto& id : juce::StringArray::fromTokens (ids, ",", {}))
            if (! old.contains (id))
                dock->expandPanel (id, true);
}

void RightDockPanel::storePanelHeights()
{
    // The member is updated even without a settings file, so the shares still hold for this
    // session.
    savedHeights = dock->saveLayout();

    if (auto* file = engine.getApplicationProperties().getUserSettings())
        file->setValue (sidePanelsHeightsKey, savedHeights);
}

void RightDockPanel::resized()
{
    const juce::ScopedValueSetter<bool> laying (inResized, true);
    // Runs before any bounds are set, so the dock already holds the right panels when it is sized.
    syncPanels();

    auto area = getLocalBounds();
    const auto sideShown = hasSidePanel() && ! sideHidden;

    if (sideShown)
    {
        // The order of the cuts matters, as the grid gets what is left. At a width of 1200 with a
        // shrink of 50, the dock takes 310, the bar 5 and the column 355, leaving 530.
        const auto width = std::max (sidePanelMinimumWidth, sideWidthFor (getWidth()) - sideShrink);
        dock->setBounds (area.removeFromRight (width));
        area.removeFromRight (sideBarWidth);
    }

    dock->setVisible (sideShown);

    const auto columnShown = loadCached (engine.cachedValues().showEditor) != 0 && ! editorShed;

    if (columnShown)
        mainColumn->setBounds (area.removeFromLeft (editorPanelsWidth));

    mainColumn->setVisible (columnShown);
    steps->setBounds (area);

    // Shares wait for a dock that is shown and has a width; until then lastPanelIds stays as it
    // was, so the change is picked up by a later layout.
    if (sideShown && getWidth() > 0)
        applySavedHeights();
}
