/*
 * Shows a bond follower its track line and flow strip, and turns clicks on the strip's cells into
 * menus whose choices go straight to the engine. A 250 ms timer drives refresh(), which copies
 * role and emit mask from the engine to the strip, so a change made here or elsewhere appears by
 * the next tick. The band keeps no copy of the bond, just the last size reported and whether hover
 * help is registered.
 */
#include "Gui/Toolbar/BondBand.h"

#include "Gui/Controls/ListenOnItems.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/BondMenu.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

namespace Gui
{
    BondBandMargins bondBandMargins()
    {
        const juce::Font bold (15.0f, juce::Font::bold);
        return { 28, juce::roundToInt (bold.getHeight()) + 30 };
    }

    BondBand::BondBand (SelkorEngine& engineToShow)
        : engine (engineToShow), trackBand (engineToShow), strip (engineToShow)
    {
        addAndMakeVisible (trackBand);
        addAndMakeVisible (strip);
        strip.setBondRole (engine.getBondRole());
        strip.onReceiveClick = [this] (bool) { return receiveClicked(); };
        strip.onSendClick = [this] (FlowStrip::Row row, bool) { return sendClicked (row); };
        // Runs before an owner can have set onSizeChanged, so the first size is recorded but not
        // reported; the owner has to ask preferredSize() for it.
        refresh();
        startTimer (250);
    }

    BondBand::~BondBand()
    {
        stopTimer();
    }

    juce::Point<int> BondBand::preferredSize()
    {
        // A strip 300 wide gives 300 + 28 + 12 = 340, which leaves the 20 px that resized() keeps
        // free on each side.
        const auto margins = bondBandMargins();
        return { strip.totalWidth() + margins.width + 12, margins.height + 82 };
    }

    void BondBand::refresh()
    {
        strip.setBondRole (engine.getBondRole());
        strip.setEmitMask (engine.getBondEmit());

        if (const auto size = preferredSize(); size != lastSize)
        {
            // Stored before the callback, so a refresh() made from inside it finds the size
            // unchanged and does not report again.
            lastSize = size;

            if (onSizeChanged != nullptr)
                onSizeChanged();
        }

        trackBand.refresh();
    }

    void BondBand::timerCallback()
    {
        refresh();
    }

    bool BondBand::receiveClicked()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        addListenOnItems (engine, menu);

        const auto cell = strip.stageArea (0, FlowStrip::receive);
        // The guard drops the choice if the band has been deleted by the time it arrives.
        juce::Component::SafePointer<BondBand> guard (this);
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&strip)
                                      .withTargetScreenArea (strip.localAreaToGlobal (cell)),
                            selkor::menu::Trigger::anchored, [guard] (int itemId)
                            {
                                if (guard != nullptr)
                                    guard->applyListenOnChoice (itemId);
                            });
        return true;
    }

    void BondBand::applyListenOnChoice (int itemId)
    {
        int channel = 0;

        if (! listenOnChannelFor (itemId, channel))
            return;

        if (auto* settings = engine.getApplicationProperties().getUserSettings())
            settings->setValue ("settings/input/notes/channel", channel);

        // The cached value writes "channelInputNotes" of the state, here without undo.
        engine.cachedValues().notesInputChannel.setValue (channel, nullptr);
    }

    bool BondBand::sendClicked (FlowStrip::Row row)
    {
        if (! engine.isBonded())
            return false;

        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());

        // Without items no menu opens: the part has no channel in use, or a single one that is
        // already sent. The click still counts as taken.
        if (addBondChannelItems (engine, menu, (int) channelKindOfPart (row)))
        {
            const auto cell = strip.stageArea (row, FlowStrip::send);
            juce::Component::SafePointer<BondBand> guard (this);
            selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&strip)
                                          .withTargetScreenArea (strip.localAreaToGlobal (cell)),
                                selkor::menu::Trigger::anchored, [guard] (int itemId)
                                {
                                    if (guard == nullptr || itemId < BondMenu::firstChannelId || itemId > BondMenu::lastChannelId)
                                        return;

                                    auto& bondEngine = guard->engine;
                                    // The id's offset is the bit number: channel 3 of kind 1 gives
                                    // 16 + 2 = 18, and the XOR flips that bit alone. The mask is
                                    // read now, not when the menu opened, so changes made in
                                    // between survive.
                                    bondEngine.setBondEmit (bondEngine.getBondEmit() ^ (std::uint64_t { 1 } << (itemId - BondMenu::firstChannelId)));
                                });
        }

        return true;
    }

    void BondBand::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }

    void BondBand::resized()
    {
        const auto h = getHeight();
        const auto w = getWidth();
        const auto marginHeight = bondBandMargins().height;

        trackBand.setBounds (0, 0, w, juce::jmin (h, 14));

        const auto below = juce::jmax (0, juce::jmax (h, 0) - 14);
        // With a margin height of 45, h = 127 leaves 113 under the track line: gap 22, full strip
        // of 62. At h = 90 the room is 76 - 22 = 54, so the strip is compact at 34. At h = 60 the
        // gap shrinks to 12 to keep those 34.
        const auto gap = juce::jmin (juce::jmax (below - 34, 0), marginHeight / 2, below);
        const auto room = below - gap;
        const auto full = room >= 62;

        strip.setCompact (! full);
        strip.setBounds (20, 14 + gap, juce::jmax (w - 40, 0), full ? 62 : juce::jmin (room, 34));
    }

    void BondBand::parentHierarchyChanged()
    {
        registerHoverHelp();
    }

    void BondBand::registerHoverHelp()
    {
        // Tried at each change of parents until an editor is found; after that the flag prevents a
        // second registration.
        auto* editor = hoverRegistered ? nullptr : findEnclosingEditor (*this);

        if (editor == nullptr)
            return;

        hoverRegistered = true;
        juce::Component::SafePointer<FlowStrip> stripGuard (&strip);
        editor->hoverBubbleManager().registerComponent (strip, [stripGuard] (juce::Point<int> point)
        {
            HoverBubbleManager::Info info;
            int row = 0, stage = 0;

            if (stripGuard == nullptr || ! stripGuard->hitTest (point, row, stage))
                return info;

            juce::Array<int> severities;
            info.title = stripGuard->hoverText (row, stage, info.lines, severities);
            info.area = stripGuard->stageArea (row, stage);
            return info;
        }, false);
    }
}
