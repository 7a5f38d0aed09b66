/*
 * Switches the editor between its full layout and a small surface made of the top toolbar and the
 * bond band. updateBondSurface compares what the engine now wants with bondSurfaceActive, then
 * enters or leaves and lays the window out again. While the surface is up, the band's preferred
 * size plus a 50 pixel toolbar fixes the window size, and the band's size callback leads back to
 * fitToBondBand. bondSizingGuard stops one resize from starting another. Children hidden on the
 * way in are remembered so that they can be shown again on the way out. The channel menu at the
 * end flips bits in the engine's emit mask.
 */
#include "SelkorEditor.h"

#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <climits>

namespace
{
    constexpr int selkorBondSurfaceToolbarHeight = 50;
    constexpr int selkorBondSurfaceFirstChannelId = 500;

    /** A CLAP host reads the editor's size limits again only when told; the CLAP build is the
        one whose wrapper type the framework leaves undefined. */
    void selkorBondSurfaceTellClapHostOfLimits (juce::AudioProcessor& processor)
    {
        if (processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
            return;

        if (auto* selkorProcessor = dynamic_cast<SelkorProcessor*> (&processor))
            selkorProcessor->notifyHostResizeHintsChanged();
    }
}

//==============================================================================
juce::Array<int> SelkorEditor::bondSurfaceItemIds (bool demoSoundPlayable)
{
    juce::Array<int> ids;
    Gui::TopToolbarItemFactory::getBondSurfaceItemSet (ids, demoSoundPlayable);
    return ids;
}

// The lead and a passive standalone member are bonded too but keep the full editor, so being
// bonded is not enough here.
bool SelkorEditor::wantsBondSurface() const
{
    return engine.isBonded() && ! engine.isLead() && ! engine.isPassiveStandaloneMember();
}

void SelkorEditor::updateBondSurface()
{
    // This reads bondSurfaceActive as it stood before the call. If the surface changes further
    // down, the closing resized() runs the layout again with the new value.
    const auto trackBandWanted = engine.isBonded() && engine.bondTier() == 1 && ! bondSurfaceActive;

    if (trackBandWanted != bondTrackBand.isVisible())
        resized();

    const auto wanted = wantsBondSurface();

    // Nothing to do when the mode is unchanged. The second half lets a wanted surface whose band
    // was not yet built go through, so that enterBondSurface can build it.
    if (wanted == bondSurfaceActive && (bondBand != nullptr || ! wanted))
        return;

    // Read before any layout pass of the full editor can store the surface's size as its own.
    const juce::Point<int> remembered { loadCached (engine.cachedValues().windowWidth),
                                        loadCached (engine.cachedValues().windowHeight) };
    bondSurfaceActive = wanted;
    // Gives layOutBondSurface one forced resize for the mode that starts now.
    bondSized = false;

    if (wanted)
        enterBondSurface();
    else
        leaveBondSurface (remembered);

    resized();
}

void SelkorEditor::enterBondSurface()
{
    if (bondBand == nullptr)
    {
        bondBand = std::make_unique<Gui::BondBand> (engine);
        bondBand->onSizeChanged = [safe = juce::Component::SafePointer<SelkorEditor> (this)]
        {
            if (safe != nullptr)
                safe->fitToBondBand();
        };
        addChildComponent (*bondBand);
    }

    hiddenForBondSurface.clear();

    // Children that are already hidden are not recorded, otherwise leaving the surface would show
    // parts the user had switched off.
    for (auto* child : getChildren())
    {
        if (child == &topToolbar || child == bondBand.get() || ! child->isVisible())
            continue;

        hiddenForBondSurface.add (child);
    }

    for (auto& child : hiddenForBondSurface)
        child->setVisible (false);

    bondBand->setVisible (true);
    bondBand->toFront (false);

    // clear() deletes the toolbar's item components, so topItems lets go of them first.
    topItems.forgetItems();
    topToolbar.clear();

    for (const auto itemId : bondSurfaceItemIds (engine.canPlayDemoSound()))
        topToolbar.addItem (topItems, itemId);

    fitToBondBand();
}

void SelkorEditor::leaveBondSurface (juce::Point<int> remembered)
{
    if (bondBand != nullptr)
        bondBand->setVisible (false);

    for (auto& child : hiddenForBondSurface)
        if (child != nullptr)
            child->setVisible (true);

    hiddenForBondSurface.clear();

    topItems.forgetItems();
    topToolbar.clear();
    topToolbar.addDefaultItems (topItems);

    // The surface pinned minimum and maximum to one size. The full editor's limits replace them
    // before the remembered size is asked for.
    const auto minimumWidth = minimumEditorWidth(), minimumHeight = minimumEditorHeight();
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, INT_MAX, INT_MAX);
    layout.lastMinimum = { minimumWidth, minimumHeight };

    const auto rememberedWidth = remembered.x, rememberedHeight = remembered.y;

    if (rememberedWidth <= 0 || rememberedHeight <= 0)
    {
        SelkorEngine::logMessage ("bond: promoted with no remembered size (%dx%d) - falling back to the full-UI floor",
                                  rememberedWidth, rememberedHeight);
        setSize (std::max (getWidth(), minimumWidth), std::max (getHeight(), minimumHeight));
    }
    else
    {
        // The remembered size is raised to the floor side by side: with a minimum of 900 x 600, a
        // stored 1200 x 500 becomes 1200 x 600.
        setSize (std::max (rememberedWidth, minimumWidth), std::max (rememberedHeight, minimumHeight));
        SelkorEngine::logMessage ("bond: promoted, asked for the stashed window %dx%d and got %dx%d",
                                  rememberedWidth, rememberedHeight, getWidth(), getHeight());
    }

    selkorBondSurfaceTellClapHostOfLimits (processor);
    refreshTransportControls();
}

void SelkorEditor::fitToBondBand()
{
    if (! bondSurfaceActive || bondBand == nullptr || bondSizingGuard)
        return;

    const auto preferred = bondBand->preferredSize();
    const juce::Point<int> target { preferred.x, preferred.y + selkorBondSurfaceToolbarHeight };

    if (getWidth() != target.x || getHeight() != target.y)
    {
        // The limits may still be pinned to the previous band size, so they are opened for the
        // change and closed on the new target below.
        setResizeLimits (1, 1, INT_MAX, INT_MAX);
        // setSize calls resized() before it returns; with the guard set, neither that layout nor a
        // size callback from the band starts a second resize.
        const juce::ScopedValueSetter<bool> guard (bondSizingGuard, true);
        setSize (target.x, target.y);
    }

    setResizeLimits (target.x, target.y, target.x, target.y);

    // Fixed limits make the framework clear the resizable flag; only a VST3 host keeps it, and
    // no build shows a corner resizer on the surface.
    setResizable (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3, false);

    selkorBondSurfaceTellClapHostOfLimits (processor);
}

void SelkorEditor::layOutBondSurface()
{
    contextCatcher.setBounds (getLocalBounds());
    toasts.setBounds (getLocalBounds());

    if (bondBand == nullptr)
        return;

    const auto preferred = bondBand->preferredSize();
    const juce::Point<int> target { preferred.x, preferred.y + selkorBondSurfaceToolbarHeight };

    // One attempt per entry. If the window ends up at another size, later passes lay out in the
    // space they get instead of asking again. The setSize below triggers its own layout pass,
    // hence the return.
    if (! bondSized && ! bondSizingGuard && (getWidth() != target.x || getHeight() != target.y))
    {
        bondSized = true;
        const juce::ScopedValueSetter<bool> guard (bondSizingGuard, true);
        setSize (target.x, target.y);
        return;
    }

    auto area = getLocalBounds();
    topToolbar.setVisible (true);
    // A band of 300 x 120 wants a window of 300 x 170. At a height of 100 the toolbar still takes
    // 50 and the band is cut to the other 50.
    layOutTopRow (area.removeFromTop (std::min (area.getHeight(), selkorBondSurfaceToolbarHeight)),
                  selkorBondSurfaceToolbarHeight);
    bondBand->setBounds (area.getX(), area.getY(), std::min (preferred.x, area.getWidth()),
                         std::min (preferred.y, area.getHeight()));
}

//==============================================================================
void SelkorEditor::showBondChannelMenu (int partRow, int trigger)
{
    // Rows and kinds are numbered differently: row 0 is kind 1, row 1 is kind 2, and other rows
    // fall to kind 0.
    const auto kind = partRow == 0 ? 1 : (partRow == 1 ? 2 : 0);
    const auto passive = engine.isPassiveStandaloneMember();
    const auto facts = bondChannelFacts (kind);

    if (facts.channelsInUse.isEmpty())
        return;

    const auto contextClick = trigger == (int) selkor::menu::Trigger::contextClick;
    const auto row = (Gui::FlowStrip::Row) juce::jlimit (0, 2, partRow);
    juce::PopupMenu menu;

    if (contextClick)
        addFlowFocusItem (menu, row, Gui::FlowStrip::send);

    addBondChannelRows (menu, kind, passive, facts);

    const auto cell = flowStrip.stageArea (row, Gui::FlowStrip::send);

    if (contextClick)
        Gui::addTutorialItem (menu, flowStrip, flowStrip.localPointToGlobal (cell.getCentre()));

    auto options = juce::PopupMenu::Options().withTargetComponent (&flowStrip)
                                             .withTargetScreenArea (flowStrip.localAreaToGlobal (cell));

    selkor::menu::show (menu, options, (selkor::menu::Trigger) trigger,
                        [safe = juce::Component::SafePointer<SelkorEditor> (this), passive] (int chosen)
    {
        // Three kinds of sixteen channels fill ids 500 to 547. A dismissed menu answers 0 and
        // changes nothing.
        if (safe == nullptr || passive || chosen < selkorBondSurfaceFirstChannelId
            || chosen >= selkorBondSurfaceFirstChannelId + 48)
            return;

        // Kind 1, channel 3 has id 499 + 16 + 3 = 518, so bit 18 flips, the same bit its tick was
        // read from.
        const auto bit = (std::uint64_t) 1 << (chosen - selkorBondSurfaceFirstChannelId);
        safe->engine.setBondEmit (safe->engine.getBondEmit() ^ bit);
    });
}
