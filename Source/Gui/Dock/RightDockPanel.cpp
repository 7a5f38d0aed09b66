/*
 * Splits the editor's body between the main column, a draggable bar and the panel dock, and keeps
 * the docked panels in step with the engine's flags. Control runs through resized(): it docks and
 * undocks panels first, then divides the width, writes the dock's ratio after a drag, and finally
 * applies the saved heights. The callbacks of the dock and the bar lead back into that path, so
 * syncing, inResized and layoutMoved record which changes come from the layout itself and which
 * from the user. The width queries work on a scratch copy of the split and move no component.
 */
#include "Gui/Dock/RightDockPanel.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Dock/ClipsPanel.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Dock/OriginPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "Gui/Dock/VariantsPanel.h"
#include "SelkorEngine.h"
#include "Style/SliderLookAndFeel.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr double rightDockDefaultRatio = 0.25;
    constexpr double rightDockLargestRatio = 0.75;
    constexpr int rightDockLeastWidth = 320;

    /** The engine flag that shows each row of the side panel table, in its order. */
    const CachedInt& rightDockFlagOf (const SelkorEngine& engine, size_t row)
    {
        // The pointers follow the row order of sidePanelTable(), and row is used unchecked, so it
        // must stay below 5.
        const auto& v = engine.cachedValues();
        const std::array<const CachedInt*, 5> flags { &v.showAlgorithmicGenerator, &v.showClips, &v.showHistory,
                                                      &v.showManual, &v.showOrigin };
        return *flags[row];
    }

    /** Some entry of a heights text holds a share worth applying. */
    bool rightDockHasUsableShare (const juce::String& heights)
    {
        // An entry without a colon is skipped, and a share that is no number reads as 0. In
        // "a:0.4,b:0.01" the first entry is enough; an empty text has no entries and gives false.
        for (const auto& token : juce::StringArray::fromTokens (heights, ",", {}))
            if (token.containsChar (':') && token.fromFirstOccurrenceOf (":", false, false).getDoubleValue() >= 0.02)
                return true;

        return false;
    }
}

// A row's position is a shared contract: rightDockFlagOf, sidePanelContent and isSidePanelBuilt
// index by it, so a new or moved row must change in those places too. syncPanels and
// expandWhenDocked's callers also spell out the ids "manual" and "origin".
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

RightDockPanel::DockResizerBar::DockResizerBar (juce::StretchableLayoutManager* layout, int itemIndex, bool vertical)
    : juce::StretchableLayoutResizerBar (layout, itemIndex, vertical)
{
}

void RightDockPanel::DockResizerBar::hasBeenMoved()
{
    // Must run before the base call, which makes the parent lay itself out: resized() finds
    // layoutMoved set and stores the new ratio in that same pass.
    if (onMoved)
        onMoved();

    juce::StretchableLayoutResizerBar::hasBeenMoved();
}

double RightDockPanel::dockRatioFrom (double stored) noexcept
{
    // The finite test comes first so that NaN takes the default. A stored -0.4 gives 0.4, while
    // 0.9 gives 0.25.
    const auto magnitude = std::abs (stored);
    return std::isfinite (magnitude) && magnitude > 0.0 && magnitude <= rightDockLargestRatio ? magnitude
                                                                                             : rightDockDefaultRatio;
}

RightDockPanel::RightDockPanel (SelkorEngine& engineToUse, selkor::SliderLookAndFeel_V4& sliderLookAndFeel)
    : engine (engineToUse),
      mainColumn (std::make_unique<MainPanel> (engineToUse, sliderLookAndFeel)),
      dock (std::make_unique<PanelDock>()),
      resizer (&splitLayout, 1, true)
{
    // The clips panel writes its settings back, clamped, when it is built: it is built with the
    // body, so that settings are written when a window opens and never by a tour's plan.
    clipsPanel();
    resizer.onMoved = [this] { layoutMoved = true; };

    addAndMakeVisible (*mainColumn);
    // Added hidden, like the bar below; resized() shows both once a panel is docked and dockHidden
    // is off.
    addChildComponent (*dock);

    addChildComponent (resizer);

    auto ratio = rightDockDefaultRatio;

    if (auto* file = engine.getApplicationProperties().getUserSettings())
    {
        // The fallback is negated like the stored value, and dockRatioFrom drops the sign of
        // either. Without a settings file the ratio stays 0.25 and the saved heights stay empty.
        ratio = dockRatioFrom (file->getDoubleValue (privatePanelRatioKey, -rightDockDefaultRatio));
        savedHeights = file->getValue (sidePanelsHeightsKey, {});
    }

    // Negative sizes are shares of the whole width, positive ones pixels.
    splitLayout.setItemLayout (0, -0.1, -0.9, -(1.0 - ratio));
    splitLayout.setItemLayout (1, resizerWidth, resizerWidth, resizerWidth);
    // The least width is in pixels while the preferred one is a share: at a body width of 1000 the
    // default asks for 250, which is less than the 320 minimum.
    splitLayout.setItemLayout (2, rightDockLeastWidth, -0.9, -ratio);

    dock->onShownChanged = [this]
    {
        // Docking inside syncPanels can raise this while resized() is already running; the guard
        // prevents a nested layout.
        if (! inResized)
            resized();
    };

    dock->onHeaderMenu = [this] (juce::Rectangle<int> area, juce::Component* content, selkor::menu::Trigger trigger)
    {
        if (onPanelMenu)
            onPanelMenu (area, content, trigger);
    };

    dock->onLayoutChanged = [this]
    {
        // Changes made while syncPanels docks or undocks are not the user's, and storing them
        // would overwrite the saved shares before applySavedHeights has used them. An empty
        // lastPanelIds means that no heights were applied yet.
        if (! syncing && lastPanelIds.isNotEmpty())
            storePanelHeights();
    };
}

RightDockPanel::~RightDockPanel()
{
    // The dock lets go of the panels before they go.
    dock.reset();
}

Gui::StepsPanel& RightDockPanel::stepsPanel() noexcept
{
    return mainColumn->stepsPanel();
}

Gui::VariantsPanel& RightDockPanel::variantsPanel() noexcept
{
    return mainColumn->laneParams().variantsPanel();
}

DeviceControlsPanel& RightDockPanel::editorPanels() noexcept
{
    return mainColumn->deviceControls();
}

std::function<void()> RightDockPanel::expandWhenDocked (const juce::String& id)
{
    // Whether the panel is docked is tested when the request comes, not when the callback is made,
    // because a panel can be built and asked for before it is docked.
    return [this, id]
    {
        if (dock->hasPanel (id) && ! dock->isPanelExpanded (id))
            dock->expandPanel (id, true);
    };
}

Gui::AlgorithmicGeneratorPanel& RightDockPanel::generatorPanel()
{
    if (generator == nullptr)
        generator = std::make_unique<Gui::AlgorithmicGeneratorPanel> (engine);

    return *generator;
}

Gui::ClipsPanel& RightDockPanel::clipsPanel()
{
    if (clips == nullptr)
        clips = std::make_unique<Gui::ClipsPanel> (engine);

    return *clips;
}

Gui::HistoryPanel& RightDockPanel::historyPanel()
{
    if (history == nullptr)
        history = std::make_unique<Gui::HistoryPanel> (engine);

    return *history;
}

Gui::ManualPanel& RightDockPanel::manualPanel()
{
    if (manual == nullptr)
    {
        manual = std::make_unique<Gui::ManualPanel> (engine);
        manual->onRequestExpand = expandWhenDocked ("manual");
    }

    return *manual;
}

Gui::OriginPanel& RightDockPanel::originPanel()
{
    if (origin == nullptr)
    {
        origin = std::make_unique<Gui::OriginPanel> (engine);
        origin->onRequestExpand = expandWhenDocked ("origin");
    }

    return *origin;
}

// Looking up a known id builds its panel as a side effect; callers that just want to know whether
// it exists use isSidePanelBuilt.
juce::Component* RightDockPanel::sidePanelContent (const juce::String& id)
{
    const auto& table = sidePanelTable();

    if (id == table[0].id) return &generatorPanel();
    if (id == table[1].id) return &clipsPanel();
    if (id == table[2].id) return &historyPanel();
    if (id == table[3].id) return &manualPanel();
    if (id == table[4].id) return &originPanel();

    return nullptr;
}

bool RightDockPanel::isSidePanelBuilt (const juce::String& id) const noexcept
{
    // Reads the owning pointers directly, since the panel getters would build what is being asked
    // about. The order is that of sidePanelTable().
    const std::array<const juce::Component*, 5> built { generator.get(), clips.get(), history.get(), manual.get(), origin.get() };
    const auto& table = sidePanelTable();

    for (size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return built[i] != nullptr;

    return false;
}

bool RightDockPanel::layOutScratch (int width, juce::StretchableLayoutManager& scratch) const
{
    for (int item = 0; item < 3; ++item)
    {
        double minimum = 0, maximum = 0, preferred = 0;

        if (! splitLayout.getItemLayout (item, minimum, maximum, preferred))
            return false;

        scratch.setItemLayout (item, minimum, maximum, preferred);
    }

    // With null components the manager computes the three sizes and moves nothing, so a what-if
    // width leaves the visible split alone.
    juce::Component* noComponents[3] {};
    scratch.layOutComponents (noComponents, 3, 0, 0, width, 0, false, false);
    return true;
}

int RightDockPanel::dockWidthFor (int width) const
{
    juce::StretchableLayoutManager scratch;

    if (width <= 0 || ! layOutScratch (width, scratch))
        return 0;

    // What the main column and the bar leave over: with 875 and 5 of 1200 pixels taken, the dock
    // gets 320.
    return std::max (0, width - scratch.getItemCurrentAbsoluteSize (0) - scratch.getItemCurrentAbsoluteSize (1));
}

int RightDockPanel::dockMinimumWidth (int width) const
{
    double minimum = 0, maximum = 0, preferred = 0;

    if (width <= 0 || ! splitLayout.getItemLayout (2, minimum, maximum, preferred))
        return 0;

    // A negative minimum is a share and is rounded up, so -0.2 of 1001 gives 201; a positive one
    // is already in pixels.
    return (int) std::ceil (minimum < 0 ? width * -minimum : minimum);
}

std::vector<int> RightDockPanel::heightSteps (int width) const
{
    if (dock->getEntries().empty() || width <= 0)
        return {};

    const auto spare = dockWidthFor (width);

    if (spare <= 0)
        return {};

    const auto least = juce::jlimit (0, spare, dockMinimumWidth (width));
    const auto excess = spare - least;
    std::vector<int> result;
    result.reserve (33);

    // Differences of rounded running totals add up exactly to the excess. For a dock of 420 with a
    // minimum of 320, the slices are 3 or 4 pixels and sum to 100; the last step is then 325.
    for (int slice = 0; slice < 32; ++slice)
        result.push_back (excess * (slice + 1) / 32 - excess * slice / 32);

    result.push_back (least + resizerWidth);
    return result;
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
            // Closing just reports the id. The panel leaves the dock in a later pass, when its
            // flag reads 0.
            auto onClose = [this, id]
            {
                if (onPanelClosed)
                    onPanelClosed (id);
            };

            // The manual and the credits put their search bars into their header rows; the
            // dock reports after placing one, and the panel lays itself out again.
            auto* content = sidePanelContent (id);

            // The content must have been built by the call above, since manual and origin are
            // dereferenced here for their search bars. The manual's last callback returns the
            // height plus 2 for headers up to 500 wide, so 24 gives 26, and 0 for wider ones.
            if (id == "manual")
                dock->addPanel (id, table[i].title, table[i].iconId, content, std::move (onClose),
                                &manual->searchBar,
                                [safe = juce::Component::SafePointer<Gui::ManualPanel> (manual.get())] (bool)
                                {
                                    if (safe != nullptr)
                                        safe->resized();
                                },
                                [] (int headerWidth, int height) { return headerWidth <= 500 ? height + 2 : 0; });
            else if (id == "origin")
                dock->addPanel (id, table[i].title, table[i].iconId, content, std::move (onClose),
                                &origin->searchBar,
                                [safe = juce::Component::SafePointer<Gui::OriginPanel> (origin.get())] (bool hostsBar)
                                {
                                    if (safe != nullptr)
                                        safe->reclaimSearchBar (hostsBar);
                                });
            else
                dock->addPanel (id, table[i].title, table[i].iconId, content, std::move (onClose));
        }
        else if (! shown && dock->hasPanel (id))
        {
            dock->removePanel (id);
        }
    }
}

void RightDockPanel::applySavedHeights()
{
    const auto ids = dock->panelIds();

    // With unchanged ids nothing is restored, so an ordinary resize does not undo heights the user
    // has set since.
    if (ids == lastPanelIds)
        return;

    // Taken before lastPanelIds is overwritten. On the first layout it is false, so the saved
    // shares stand and no panel is expanded; going from "clips" to "clips,history" expands
    // history.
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
    // The member is updated even without a settings file, so heights still carry over within the
    // session.
    savedHeights = dock->saveLayout();

    if (auto* file = engine.getApplicationProperties().getUserSettings())
        file->setValue (sidePanelsHeightsKey, savedHeights);
}

void RightDockPanel::resized()
{
    const juce::ScopedValueSetter<bool> laying (inResized, true);
    // Comes before show is worked out, which depends on the dock's entries.
    syncPanels();

    const auto bounds = getLocalBounds();
    const auto show = ! dock->getEntries().empty() && ! dockHidden;
    auto mainArea = bounds;

    if (show)
    {
        // The null slot reserves the main column's width without moving it; the column gets its
        // bounds once, further down, after the dock has yielded.
        juce::Component* parts[] { nullptr, &resizer, dock.get() };
        splitLayout.layOutComponents (parts, 3, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                      false, true);

        // The dock yields what the editor asks, never below its minimum.
        const auto shift = std::min (dock->getWidth() - dockMinimumWidth (bounds.getWidth()), dockShrink);

        // With a dock of 420, a minimum of 320 and a dockShrink of 150, the shift is 100: the
        // dock's left edge and the bar move right and the dock ends at 320.
        if (shift > 0)
        {
            dock->setBounds (dock->getBounds().withLeft (std::min (dock->getRight(), dock->getX() + shift)));
            resizer.setTopLeftPosition (resizer.getX() + shift, resizer.getY());
        }

        mainArea = bounds.withRight (std::max (bounds.getX(), resizer.getX()));

        // The exchange clears the flag, so the ratio is written after a drag and not on each
        // window resize. A dock of 300 in a body of 1200 stores -0.25.
        if (std::exchange (layoutMoved, false) && bounds.getWidth() > 0)
            if (auto* file = engine.getApplicationProperties().getUserSettings())
                file->setValue (privatePanelRatioKey, -(double) dock->getWidth() / (double) bounds.getWidth());
    }

    dock->setVisible (show);
    resizer.setVisible (show);
    // Set ahead of setBounds, which can lay the column out at once and needs the current shed
    // state.
    mainColumn->setSideColumnsShed (editorShed);
    mainColumn->setBounds (mainArea);

    if (show && getWidth() > 0)
        applySavedHeights();

    // setBounds triggers a layout just when the size changes; this call also covers a changed
    // editorShed at equal size.
    mainColumn->resized();
}
