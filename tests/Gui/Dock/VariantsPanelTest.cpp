/*
 * Runs the pattern bank panel against a real engine and editor, and checks what its buttons, drops
 * and menus show and do. Each test writes the variants node of the engine state, has the variant
 * manager read it, and only then builds a panel, which sits on a backdrop inside the editor.
 * Actions are then made through mouse clicks, simulated drags or picked menu rows, and judged by
 * the state tree, the undo description and the button flags. Switches, drops and menu picks are
 * read back only after settle() or a run of the message loop. Time stands still unless a test
 * moves nowMs.
 */
#include "Gui/Dock/VariantsPanel.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Clipboard/CopyPasteManager.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    namespace mouse = selkor::test::mouse;

    // Keeps the text in memory, so a test puts a preset on the clipboard by assigning text, and
    // whatever the machine's own clipboard holds has no influence.
    struct VariantsPanelClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; }
        juce::String text;
    };

    /** The dark main column the panel sits on in the editor, for its pictures. */
    struct VariantsPanelBackdrop final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1A1A1A)); }
    };

    /** Counts the change messages a panel sends. */
    struct VariantsPanelMessages final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    /** An editor with a pattern bank panel of its own inside, over a stopped engine; the blink
        reads the test's clock and the panel's timer is left to the test. */
    class VariantsPanels : public testing::Test
    {
    public:
        // The clipboard is swapped before a test can open a menu, because the slot menu offers its
        // paste rows according to what the clipboard holds.
        void SetUp() override
        {
            processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            // The caller owns the editor that createEditorIfNeeded() returns, so the fixture keeps
            // it in a unique_ptr and has to delete it before the processor.
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
            editor->copyPasteManager().useClipboard (clipboard);
            editor->addAndMakeVisible (backdrop);
        }

        void TearDown() override
        {
            // The panel is null when a test built none or has already dropped it itself.
            if (panel != nullptr)
            {
                panel->removeChangeListener (&messages);
                backdrop.removeChildComponent (panel.get());
            }

            // Goes from the inside out: the panel is built over the engine, so it is deleted while
            // the processor still lives, and the backdrop is detached because it is a fixture
            // member that the editor does not own.
            panel.reset();
            editor->removeChildComponent (&backdrop);
            editor.reset();
        }

        SelkorEngine& engine() { return processor->getEngine(); }
        juce::ValueTree variantsNode() { return engine().parameters.state.getChildWithName (ids::variants); }

        /** Sets "current" and "future" of the variants node (creating it) and lets the manager read them. */
        void setSlots (const juce::String& current, const juce::String& future = {})
        {
            // A ValueTree refers to shared data, so writing through these local copies changes the
            // engine's own state. The null undo manager keeps the preparation out of the undo
            // history, so lastActionId() reports what the panel did.
            auto state = engine().parameters.state;
            auto node = state.getOrCreateChildWithName (ids::variants, nullptr);
            node.setProperty (ids::current, current, nullptr);

            // An omitted future takes the property away, so a later setSlots ("A10") also cancels
            // anything queued before.
            if (future.isEmpty())
                node.removeProperty (ids::future, nullptr);
            else
                node.setProperty (ids::future, future, nullptr);

            // The tree alone is not enough: the manager is told to read it again. A panel that
            // already exists still needs its own refresh() after this.
            engine().variants.refresh();
        }

        /** Gives a slot content of its own: a copy of the live state's first child. */
        void fill (const juce::String& label)
        {
            auto node = engine().parameters.state.getOrCreateChildWithName (ids::variants, nullptr);
            auto slot = node.getOrCreateChildWithName (selkor::variantPrefix + label, nullptr);
            // One childless node named "filled" is enough, because a slot counts as holding
            // content as soon as it has a child. Filling the same label twice adds a second child.
            slot.appendChild (juce::ValueTree ("filled"), nullptr);
            engine().variants.refresh();
        }

        bool hasContent (const juce::String& label)
        {
            // A slot that was never created gives an invalid tree with no children, so a missing
            // slot and an emptied one both read as false.
            return variantsNode().getChildWithName (selkor::variantPrefix + label).getNumChildren() > 0;
        }

        // Replaces any earlier panel, so a reference from a previous call must not be used again.
        // The default size leaves 400 x 300 inside a one pixel border, which divides evenly into
        // four columns of 100 and six rows of 50.
        Gui::VariantsPanel& makePanel (int width = 402, int height = 302)
        {
            panel = std::make_unique<Gui::VariantsPanel> (engine());
            // The blink phase now follows nowMs, so a test chooses the phase and its pictures do
            // not depend on when they are taken.
            panel->blinkClock = [this] { return nowMs; };
            panel->setSize (width, height);
            panel->addChangeListener (&messages);
            backdrop.setSize (width, height);
            backdrop.addAndMakeVisible (*panel);
            return *panel;
        }

        /** The pattern button of a label of the shown bank. */
        Gui::VariantsPanel::VariantButton& slot (const juce::String& label)
        {
            for (int k = 0; k < 16; ++k)
                if (panel->patternButton (k).getButtonText() == label)
                    return panel->patternButton (k);

            // A reference has to be returned even when the label is missing, so the failure is
            // recorded and the test goes on with the first button. Labels of a bank that is not
            // shown end up here.
            ADD_FAILURE() << "not shown: " << label;
            return panel->patternButton (0);
        }

        /** A drag from one pattern button onto another, as the drag container reports it. */
        void drop (Gui::VariantsPanel::VariantButton& from, Gui::VariantsPanel::VariantButton& onto)
        {
            const juce::DragAndDropTarget::SourceDetails details ("variant", &from, {});
            // The panel hears of the drag before a target is asked and again after the drop, in
            // the order a drag container uses.
            panel->dragOperationStarted (details);

            // A target that declines gets neither the enter nor the drop call. hoverSeen then
            // keeps its value from the previous drop.
            if (onto.isInterestedInDragSource (details))
            {
                onto.itemDragEnter (details);
                // Read between entering and dropping, the only moment at which the highlight says
                // whether this drop would do something.
                hoverSeen = onto.dropHover;
                onto.itemDropped (details);
            }

            panel->dragOperationEnded (details);
        }

        juce::String holdsOf (juce::Component& c) { return c.getProperties()[selkor::componentProperties::selkorHolds].toString(); }
        // Reads the name of the newest undo step, so it tells which action ran last, not whether
        // the one just tried did anything.
        juce::String lastActionId() { return parseTransactionName (engine().undoManager.getUndoDescription()).actionId; }
        juce::String currentLabel() { return variantsNode()[ids::current].toString(); }

        // The order matters: the message loop first delivers what is still pending, then the
        // manager reads the resulting state, and last the panel redraws its flags from the
        // manager.
        void settle()
        {
            selkor::test::runMessageLoopUntilIdle();
            engine().variants.refresh();
            panel->refresh();
        }

        // Declared first and therefore destroyed last, after the editor and panel that work on its
        // engine.
        std::unique_ptr<SelkorProcessor> processor;
        std::unique_ptr<SelkorEditor> editor;
        VariantsPanelBackdrop backdrop;
        std::unique_ptr<Gui::VariantsPanel> panel;
        std::shared_ptr<VariantsPanelClipboard> clipboard = std::make_shared<VariantsPanelClipboard>();
        VariantsPanelMessages messages;
        selkor::test::MenuCapture capture;
        juce::uint32 nowMs = 0;
        bool hoverSeen = false;
    };
}

// Labels map to zero-based indices: C05 is bank button 2 and pattern button 4, C07 is pattern
// button 6, and D02 is bank button 3 and pattern button 1.
TEST_F (VariantsPanels, RefreshMarksCurrentShownAndQueued)
{
    setSlots ("C05");
    fill ("C07");
    auto& panel = makePanel();

    EXPECT_EQ (panel.getName(), "VariantsPanel");
    EXPECT_TRUE (panel.bankButton (2).isCurrent);
    EXPECT_TRUE (panel.bankButton (2).isShown);
    EXPECT_TRUE (panel.bankButton (2).hasContent);
    EXPECT_FALSE (panel.bankButton (0).hasContent);
    EXPECT_EQ (panel.patternButton (0).getButtonText(), "C01");
    EXPECT_EQ (panel.patternButton (15).getButtonText(), "C16");
    EXPECT_TRUE (panel.patternButton (4).isCurrent);
    // C05 was given no content here, yet it reads as current: being current takes precedence over
    // being empty in the text.
    EXPECT_EQ (holdsOf (panel.patternButton (4)), "current");
    EXPECT_EQ (holdsOf (panel.patternButton (6)), "has content");
    EXPECT_TRUE (panel.patternButton (6).slotHasContent());
    EXPECT_FALSE (panel.patternButton (7).slotHasContent());
    EXPECT_EQ (holdsOf (panel.patternButton (7)), "empty");
    EXPECT_EQ (holdsOf (panel.bankButton (2)), "the current pattern's bank\nshown below");
    EXPECT_EQ (holdsOf (panel.bankButton (4)), "empty");

    // The expected texts differ by state: only the bank that is not shown carries the second
    // tooltip line, since clicking the shown one would bring up nothing new.
    struct TextCase { juce::Component* component; juce::String title, description, tooltip; };

    for (const auto& c : { TextCase { &panel.bankButton (2), "Bank C", "Shown bank", "Bank C" },
                           TextCase { &panel.bankButton (4), "Bank E", "Empty bank", "Bank E\nShow its patterns" },
                           TextCase { &panel.patternButton (4), "Pattern C05", "Current pattern", "Pattern C05" },
                           TextCase { &panel.patternButton (6), "Pattern C07", "Pattern with content", "Pattern C07" },
                           TextCase { &panel.patternButton (7), "Pattern C08", "Empty pattern", "Pattern C08" } })
    {
        SCOPED_TRACE (c.title);
        EXPECT_EQ (c.component->getTitle(), c.title);
        EXPECT_EQ (c.component->getDescription(), c.description);
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (c.component)->getTooltip(), c.tooltip);
    }

    // Nothing is queued yet, so there is nothing to blink and the timer has to stay off.
    EXPECT_FALSE (panel.isTimerRunning());
    selkor::test::saveSnapshot (backdrop, "c05-current");

    // A queued pattern in another bank: that bank blinks, the slot only while its bank is shown.
    setSlots ("C05", "D02");
    panel.refresh();
    EXPECT_TRUE (panel.bankButton (3).isPending);
    // Bank C is still shown, so pattern button 1 stands for C02 here and must not blink for D02.
    EXPECT_FALSE (panel.patternButton (1).isPending);
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), Gui::VariantsPanel::blinkIntervalMs);

    panel.showBank (3);
    EXPECT_EQ (panel.patternButton (1).getButtonText(), "D02");
    EXPECT_TRUE (panel.patternButton (1).isPending);
    EXPECT_EQ (holdsOf (panel.patternButton (1)), "queued - switches at the next pass");
    selkor::test::saveSnapshot (backdrop, "d02-queued");

    // The queued pattern has become the current one, as after the switch. A future equal to
    // current no longer counts as pending, so both blinks and the timer stop.
    setSlots ("D02", "D02");
    panel.refresh();

    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (panel.bankButton (i).isPending) << i;

    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE (panel.patternButton (k).isPending) << k;

    EXPECT_FALSE (panel.isTimerRunning());
}

// Both cases end at bank 0 and A01. Z99 fails on both parts, as the banks run from A to H and the
// patterns from 01 to 16.
TEST_F (VariantsPanels, MissingOrUnreadableStateFallsBackToA01)
{
    struct Case { const char* name; std::function<void (VariantsPanels&)> setUp; };

    for (const auto& c : { Case { "no variants", [] (VariantsPanels& f)
                                  {
                                      auto state = f.engine().parameters.state;
                                      state.removeChild (state.getChildWithName (ids::variants), nullptr);
                                      // The node has been removed, yet it must be valid again once
                                      // the manager has refreshed and the panel is built.
                                      f.engine().variants.refresh();
                                  } },
                           Case { "unparsable current", [] (VariantsPanels& f) { f.setSlots ("Z99"); } } })
    {
        SCOPED_TRACE (c.name);
        c.setUp (*this);
        auto& panel = makePanel();

        EXPECT_TRUE (variantsNode().isValid());
        EXPECT_TRUE (panel.bankButton (0).isCurrent);
        EXPECT_EQ (panel.patternButton (0).getButtonText(), "A01");

        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE (panel.bankButton (i).isPending);

        // Each case needs a panel built from its own state. The member is reached through this->
        // because the local reference has the same name, and that reference is dead after the
        // reset.
        backdrop.removeChildComponent (this->panel.get());
        this->panel.reset();
    }
}

TEST_F (VariantsPanels, BlinkFollowsTheClockAndLayoutIsAGrid)
{
    auto& panel = makePanel (402, 302);

    struct Case { juce::uint32 ms; bool odd; };

    // The phase is the parity of ms / 200 in whole numbers: 199 gives 0 and 200 gives 1, both 200
    // and 399 are odd, and 400 gives 2. The largest 32-bit value gives 21474836, which is even.
    for (const auto& c : { Case { 0, false }, Case { 199, false }, Case { 200, true }, Case { 399, true }, Case { 400, false },
                           Case { 0xFFFFFFFFu, false } })
    {
        nowMs = c.ms;
        EXPECT_EQ (panel.blinkOddPeriod(), c.odd) << c.ms;
    }

    // Each cell is 100 x 50, starting one pixel in. Bank buttons are inset by 6 and pattern
    // buttons by 3, and the patterns begin below two bank rows. Pattern 15 is in column 3 of row
    // 5, so x = 1 + 300 + 3 = 304 and y = 1 + 250 + 3 = 254.
    EXPECT_EQ (panel.bankButton (0).getBounds(), juce::Rectangle<int> (7, 7, 88, 38));
    EXPECT_EQ (panel.bankButton (7).getBounds(), juce::Rectangle<int> (307, 57, 88, 38));
    EXPECT_EQ (panel.patternButton (0).getBounds(), juce::Rectangle<int> (4, 104, 94, 44));
    EXPECT_EQ (panel.patternButton (15).getBounds(), juce::Rectangle<int> (304, 254, 94, 44));

    panel.setSize (202, 602);   // rows no taller than the columns are wide
    // The columns are (202 - 2) / 4 = 50 wide, while the six rows could be (602 - 2) / 6 = 100
    // tall. The height is capped at 50, and the inset of 3 on both sides leaves 44.
    EXPECT_EQ (panel.patternButton (0).getHeight(), 50 - 6);
}

// Looking at another bank is not a switch: the shown bank changes while the current pattern stays
// C05.
TEST_F (VariantsPanels, BankButtonsShowBanksWithoutAChangeMessage)
{
    setSlots ("C05");
    auto& panel = makePanel();

    mouse::click (panel.bankButton (4), { 10.0f, 10.0f });
    EXPECT_EQ (engine().variants.shownBank(), 4);
    EXPECT_TRUE (panel.bankButton (4).isShown);
    EXPECT_EQ (panel.patternButton (0).getButtonText(), "E01");
    EXPECT_EQ (currentLabel(), "C05");

    mouse::click (panel.bankButton (2), { 10.0f, 10.0f });
    // Going back to the current pattern's bank clears the choice instead of storing bank 2, so the
    // shown bank is the current pattern's again.
    EXPECT_EQ (engine().variants.queuedBank.load(), Service::VariantManager::none);
    EXPECT_EQ (engine().variants.shownBank(), 2);

    // Change messages are delivered asynchronously, so a count of zero proves something only after
    // the loop has run.
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (messages.count, 0);

    // The menu of bank G holds this single choice, and its effect is read after the message loop
    // has run.
    mouse::rightClick (panel.bankButton (6), { 10.0f, 10.0f });
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().choicePaths(), juce::StringArray ("Show bank G"));
    ASSERT_TRUE (capture.pick ("Show bank G"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine().variants.shownBank(), 6);
}

// The result of a drop depends on whether the source has content and on which slot is current, so
// the steps build on one another and their order matters.
TEST_F (VariantsPanels, DropsSwitchCopyAndClear)
{
    setSlots ("A01");
    fill ("A02");
    fill ("A04");
    auto& panel = makePanel();

    // A press and release on one slot switches to it.
    drop (slot ("A02"), slot ("A02"));
    settle();
    EXPECT_EQ (currentLabel(), "A02");
    EXPECT_EQ (lastActionId(), "variant-switch");

    // A filled slot onto another copies it there and switches.
    drop (slot ("A02"), slot ("A05"));
    EXPECT_TRUE (hoverSeen);
    settle();
    EXPECT_TRUE (hasContent ("A05"));
    EXPECT_EQ (currentLabel(), "A05");

    // An empty slot onto a filled one that is not current empties it.
    ASSERT_TRUE (hasContent ("A04"));
    drop (slot ("A09"), slot ("A04"));
    settle();
    EXPECT_FALSE (hasContent ("A04"));
    EXPECT_EQ (lastActionId(), "variant-clear");
    EXPECT_EQ (currentLabel(), "A05");

    // Anything empty onto the current slot, or the current empty slot anywhere: nothing.
    setSlots ("A10");
    // setSlots() refreshes only the manager, so the panel must be told that the empty A10 is now
    // current before the drops are tried.
    panel.refresh();
    // A refused drop must leave no undo step, so the newest description is compared before and
    // after.
    const auto undoBefore = engine().undoManager.getUndoDescription();
    drop (slot ("A11"), slot ("A10"));
    EXPECT_FALSE (hoverSeen);
    drop (slot ("A10"), slot ("A02"));
    EXPECT_FALSE (hoverSeen);
    settle();
    EXPECT_EQ (currentLabel(), "A10");
    EXPECT_TRUE (hasContent ("A02"));
    EXPECT_EQ (engine().undoManager.getUndoDescription(), undoBefore);

    // Drops only come from this panel's pattern buttons.
    juce::Component stranger;
    // Both sources carry the same "variant" description as a real pattern drag, so the refusal has
    // to come from the source component.
    const juce::DragAndDropTarget::SourceDetails foreign ("variant", &stranger, {});
    panel.dragOperationStarted (foreign);
    EXPECT_FALSE (slot ("A02").isInterestedInDragSource (foreign));
    const juce::DragAndDropTarget::SourceDetails fromBank ("variant", &panel.bankButton (1), {});
    EXPECT_FALSE (slot ("A02").isInterestedInDragSource (fromBank));
    panel.dragOperationEnded (foreign);
    EXPECT_FALSE (panel.isDraggingVariant());
    EXPECT_GT (messages.count, 0);
}

// The first flag is set for the filled A03 and the second for the current A01, while A07 has
// neither.
TEST_F (VariantsPanels, SlotMenusOfferWhatTheSlotAllows)
{
    setSlots ("A01");
    fill ("A03");
    auto& panel = makePanel();

    panel.showVariantContextMenu ("A07", false, false, {});
    auto* empty = &capture.last();
    ASSERT_GE (empty->rows.size(), 4u);
    EXPECT_EQ (empty->rows[0].text, "Switch to A07 (creates it)");
    EXPECT_TRUE (empty->rows[0].enabled);

    // Actions that need content stay visible but disabled on an empty slot, whereas the paste row
    // is absent until the clipboard holds a preset.
    for (const auto* text : { "Clear", "Copy to", "Move to" })
    {
        ASSERT_NE (empty->row (text), nullptr) << text;
        EXPECT_FALSE (empty->row (text)->enabled) << text;
    }

    EXPECT_EQ (empty->row ("Paste from"), nullptr);

    panel.showVariantContextMenu ("A01", false, true, {});
    // The current slot has nothing to switch to, so the switch row is left out and Clear moves to
    // the top.
    EXPECT_EQ (capture.last().rows[0].text, "Clear");

    panel.showVariantContextMenu ("A03", true, false, {});
    auto& filled = capture.last();
    EXPECT_EQ (filled.rows[0].text, "Switch to A03");
    ASSERT_NE (filled.row ("Copy to > Bank A > A03"), nullptr);
    // The slot's own label stays in the target list, so the grid of labels is complete, but it
    // cannot be picked.
    EXPECT_FALSE (filled.row ("Copy to > Bank A > A03")->enabled);
    EXPECT_TRUE (filled.row ("Copy to > Bank A > A04")->enabled);
    EXPECT_TRUE (filled.row ("Move to > Bank H > H16")->enabled);
    EXPECT_TRUE (filled.row ("Clear")->enabled);

    // Move: copied there, the source emptied, switched to the target.
    ASSERT_TRUE (capture.pick (filled, "Move to > Bank B > B02"));
    settle();
    EXPECT_TRUE (hasContent ("B02"));
    EXPECT_FALSE (hasContent ("A03"));
    EXPECT_EQ (currentLabel(), "B02");

    // With a preset on the clipboard the menu can paste from it.
    clipboard->text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Selkor><variants current=\"C02\"/>"
                      "<rhythm steps=\"1\"><voice index=\"0\"><pattern><step trig=\"1\"/></pattern></voice></rhythm></Selkor>\n";
    panel.showVariantContextMenu ("A07", false, false, {});
    // The row is named after the current pattern stored in the preset, C02, not after the slot A07
    // that receives it.
    ASSERT_NE (capture.last().row ("Paste from > Pattern C02"), nullptr);
    ASSERT_TRUE (capture.pick (capture.last(), "Paste from > Pattern C02"));
    settle();
    EXPECT_TRUE (hasContent ("A07"));
    EXPECT_TRUE (lastActionId().startsWith ("paste-"));
}

TEST_F (VariantsPanels, MenuCopyAndClearAreUndoSteps)
{
    setSlots ("A01");
    fill ("A03");
    auto& panel = makePanel();

    // The undo step of a copy or a clear is in place when the call returns, so its name is read at
    // once. The switch further down is read after settle().
    panel.copyPattern ("A03", "A06");
    EXPECT_EQ (lastActionId(), "variant-copy");
    panel.clearPattern ("A06");
    EXPECT_EQ (lastActionId(), "variant-clear");
    panel.switchTo ("A03");
    settle();
    EXPECT_EQ (lastActionId(), "variant-switch");
    EXPECT_EQ (currentLabel(), "A03");
    selkor::test::saveSnapshot (backdrop, "a03-current");
}
