/*
 * Draws and drives a grid of bank and pattern buttons over the "variants" node of the engine's
 * state. Button gestures and menu items end in switchTo(), clearPattern(), copyPattern() or
 * showBank(), which change the engine and then call refresh(), which writes the resulting marks,
 * colours and labels into the buttons for painting and later gestures to read. A pattern button's
 * content is remembered only as the alpha of its button colour, so refresh() has to run before a
 * drag or menu can judge a slot. The blink of queued buttons is computed from a clock at paint
 * time, and the timer merely asks for the repaints.
 */
#include "Gui/Dock/VariantsPanel.h"

#include "Engine/Core/Labels.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Utility/SystemClock.h"

namespace
{
    // The mark of an empty slot as well as a colour: its alpha of 0 is what slotHasContent() and
    // paintPattern() test for.
    const juce::Colour variantsNoColour { 0x00FFFFFF };

    // Menu icons of the slot menu.
    constexpr int variantsIconSelect = 22;
    constexpr int variantsIconClear = 72;
    constexpr int variantsIconCopy = 2;
    constexpr int variantsIconMove = 3;
    constexpr int variantsIconPaste = 5;

    // The two counts must match the sizes of the button arrays in the class. A slot's overall
    // index is bank * 16 + position, so the 8 banks cover indices 0 to 127.
    constexpr int variantsBankCount = 8;
    constexpr int variantsSlotsPerBank = 16;

    /** The slot's node holds at least one child. */
    bool variantsSlotHasContent (const juce::ValueTree& variants, const juce::String& label)
    {
        // A slot without a node gives an invalid tree, which counts as empty; the lookup creates
        // nothing.
        const auto slot = variants.getChildWithName (selkor::variantPrefix + label);
        return slot.isValid() && slot.getNumChildren() > 0;
    }

    // Expects bank 0 to 7: bank 2 gives "C".
    juce::String variantsBankLetter (int bank)
    {
        return juce::String::charToString ((juce::juce_wchar) ('A' + bank));
    }

    /** The square of side min(width, height) in the middle of the bounds. */
    juce::Rectangle<float> variantsSquare (juce::Rectangle<int> bounds)
    {
        // Bounds of 40 by 30 give a side of 30, placed 5 pixels in from the left and right edges.
        const auto side = (float) juce::jmin (bounds.getWidth(), bounds.getHeight());
        return juce::Rectangle<float> (side, side).withCentre (bounds.toFloat().getCentre());
    }
}

namespace Gui
{
    //==============================================================================
    // VariantButton

    VariantsPanel::VariantButton::VariantButton (VariantsPanel& owner, const juce::String& text, bool isBankButton)
        : juce::TextButton (text), isBank (isBankButton), panel (owner)
    {
        // A new button counts as empty until refresh() gives it the colour of its slot.
        setColour (juce::TextButton::buttonColourId, variantsNoColour);
        setColour (juce::TextButton::buttonOnColourId, selkor::palette::accent);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    bool VariantsPanel::VariantButton::slotHasContent() const
    {
        // Reads back the colour stored by refresh(). The hasContent field is no substitute, as
        // refresh() sets it for bank buttons only and it stays false on pattern buttons.
        return findColour (juce::TextButton::buttonColourId).getAlpha() > 10;
    }

    // A popup press opens a menu and a left press on a bank shows it at once. A left press on a
    // pattern only starts a drag: a plain click becomes a switch when the drag is dropped on the
    // button it began on, in itemDropped().
    void VariantsPanel::VariantButton::mouseDown (const juce::MouseEvent& event)
    {
        if (event.mods.isPopupMenu())
        {
            if (isBank)
            {
                juce::PopupMenu menu;
                const auto bank = getButtonText().trim().toUpperCase()[0] - 'A';
                // The menu action holds a safe pointer, so it does nothing if the panel is gone by
                // the time an item is chosen.
                juce::Component::SafePointer<VariantsPanel> owner (&panel);
                selkor::menu::addActionItem (menu, "Show bank " + getButtonText(), 0,
                                             [owner, bank] { if (owner != nullptr) owner->showBank (bank); }, true);
                selkor::menu::show (menu, selkor::menuOptionsAt (event.getScreenPosition()), selkor::menu::Trigger::contextClick, {});
            }
            else
            {
                panel.showVariantContextMenu (getButtonText(), slotHasContent(), isCurrent, event.getScreenPosition());
            }

            return;
        }

        if (isBank)
        {
            const auto text = getButtonText().trim().toUpperCase();

            // Only a single letter from A to H is accepted, so the index passed on lies between 0
            // and 7.
            if (text.length() == 1 && text[0] >= 'A' && text[0] <= 'H')
                panel.showBank (text[0] - 'A');

            return;
        }

        // The cursor is set on the panel for the length of the drag; dragOperationEnded() puts the
        // normal one back.
        panel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // With an empty image, JUCE drags a snapshot of the button itself. The false keeps the
        // drag inside this window.
        panel.startDragging ("variant", this, juce::ScaledImage(), false);
    }

    // Returns the dragged pattern button, or null when the source has been deleted, is another
    // kind of component, is a bank button or belongs to another panel. Slots can therefore be
    // dropped only within one panel.
    VariantsPanel::VariantButton* VariantsPanel::VariantButton::sourceOf (const SourceDetails& details) const
    {
        auto* source = dynamic_cast<VariantButton*> (details.sourceComponent.get());
        return source != nullptr && &source->panel == &panel && ! source->isBank ? source : nullptr;
    }

    bool VariantsPanel::VariantButton::isInterestedInDragSource (const SourceDetails& details)
    {
        // The dragging flag is set by dragOperationStarted(), so a drag is accepted only between
        // that call and dragOperationEnded().
        return panel.dragging && ! isBank && sourceOf (details) != nullptr;
    }

    void VariantsPanel::VariantButton::itemDragEnter (const SourceDetails& details)
    {
        auto* source = sourceOf (details);

        if (! panel.dragging || isBank || source == nullptr)
            return;

        // Highlights only where itemDropped() would copy or clear, so the two conditions must stay
        // in step. With A01 current, an empty A03 dragged over A05 lights it up, but over A01 it
        // does not. The button the drag began on is never lit, although dropping there switches to
        // it.
        if (source->getButtonText() != getButtonText() && (source->slotHasContent() || (! source->isCurrent && ! isCurrent)))
        {
            dropHover = true;
            repaint();
        }
    }

    void VariantsPanel::VariantButton::itemDragExit (const SourceDetails&)
    {
        dropHover = false;
        repaint();
    }

    void VariantsPanel::VariantButton::itemDropped (const SourceDetails& details)
    {
        // The panel calls below run engine code and refresh the buttons, so this button is touched
        // afterwards only if it still exists.
        juce::Component::SafePointer<VariantButton> self (this);

        if (auto* source = sourceOf (details); source != nullptr && ! isBank)
        {
            // Both labels are copied, because each action calls refresh(), which sets the text of
            // every pattern button again while the labels are still needed.
            const auto from = source->getButtonText();
            const auto to = getButtonText();

            // Press and release on the same button: this is how a plain click switches.
            if (from == to)
            {
                panel.switchTo (to);
            }
            else if (source->slotHasContent())
            {
                // Copying comes before switching, so the target already holds the pattern when the
                // switch is requested. The target may be the current slot or already have content.
                panel.copyPattern (from, to);
                panel.switchTo (to);
            }
            else if (! source->isCurrent && ! isCurrent)
            {
                // Dropping an empty slot clears the target, as if the emptiness were copied.
                // Neither slot may be the current one; otherwise the drop does nothing.
                panel.clearPattern (to);
            }
        }

        if (self != nullptr)
        {
            dropHover = false;
            repaint();
        }
    }

    void VariantsPanel::VariantButton::paintButton (juce::Graphics& g, bool, bool)
    {
        // The blink phase comes from the clock and not from a field of the button, so all queued
        // marks blink together.
        const auto odd = panel.blinkOddPeriod();

        if (isBank)
            paintBank (g, odd);
        else
            paintPattern (g, odd);
    }

    // Paints in layers, each over the last: the pad, the ring of the current bank, the hover ring,
    // the queued mark and the letter. The order matters because the queued mark may fill the whole
    // pad and would hide a letter drawn earlier.
    void VariantsPanel::VariantButton::paintBank (juce::Graphics& g, bool odd)
    {
        const auto c = (float) juce::jmin (getWidth(), getHeight());

        if (c < 1.0f || getWidth() <= 0 || getHeight() <= 0)
            return;

        const auto square = variantsSquare (getLocalBounds());
        // The floor of 2 keeps the smaller radii used below, corner - 1 and corner - 1.5, above
        // zero. A side of 40 gives 7.2, while a side of 10 would give 1.8 and is raised to 2.
        const auto corner = juce::jmax (2.0f, 0.18f * c);
        const auto inset = square.reduced (1.0f);

        if (isShown)
        {
            g.setColour (selkor::palette::accent);
            g.fillRoundedRectangle (square, corner);
            selkor::paintGlossyPad (g, square, selkor::palette::accent, 1.0f);
            g.setColour (selkor::palette::accent.darker (0.5f));
            g.drawRoundedRectangle (square, corner, 1.5f);
        }
        else
        {
            g.setColour (juce::Colours::black.brighter (0.08f));
            g.fillRoundedRectangle (square, corner);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawRoundedRectangle (square, corner, 1.2f);
        }

        // A shown bank is already filled with the accent colour, so the ring is needed only when
        // the current pattern lies in a bank that is not shown.
        if (isCurrent && ! isShown)
        {
            g.setColour (selkor::palette::accent.withAlpha (0.85f));
            g.drawRoundedRectangle (inset, corner - 1.0f, 1.5f);
        }

        if (isMouseOver() && ! isShown)
        {
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.drawRoundedRectangle (inset, corner - 1.0f, 1.2f);
        }

        if (isPending)
        {
            juce::Colour ring;

            // The shown pad is accent coloured, so its blink is drawn in black; on the dark pads
            // the blink uses the accent colour.
            if (isShown)
            {
                if (odd)
                {
                    g.setColour (juce::Colours::black.withAlpha (0.4f));
                    g.fillRoundedRectangle (square, corner);
                    ring = juce::Colours::black.withAlpha (0.35f);
                }
                else
                {
                    ring = juce::Colours::black.withAlpha (0.85f);
                }
            }
            else if (odd)
            {
                ring = selkor::palette::accent.withAlpha (0.45f);
            }
            else
            {
                g.setColour (selkor::palette::accent.withAlpha (0.45f));
                g.fillRoundedRectangle (inset, corner - 1.0f);
                ring = selkor::palette::accent;
            }

            g.setColour (ring);
            g.drawRoundedRectangle (square.reduced (1.5f), corner - 1.5f, 2.0f);
        }

        g.setFont (juce::Font (c / 2.0f, isShown ? juce::Font::bold : juce::Font::plain));
        g.setColour (isShown ? juce::Colours::black
                     : hasContent ? juce::Colours::white.withAlpha (0.7f)
                                  : selkor::palette::textDim.withAlpha (0.6f));
        g.drawText (getButtonText(), square, juce::Justification::centred, false);
    }

    // Paints the disc, its gloss, the hover ring, the queued mark, the label and last the drop
    // ring, which therefore stays visible over everything else.
    void VariantsPanel::VariantButton::paintPattern (juce::Graphics& g, bool odd)
    {
        const auto c = (float) juce::jmin (getWidth(), getHeight());

        if (c < 1.0f || getWidth() <= 0 || getHeight() <= 0)
            return;

        const auto s = variantsSquare (getLocalBounds());
        const auto base = findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
        const auto nc = ! isCurrent;
        // Slots other than the current one are faded to 40 percent, so an opaque colour drops from
        // alpha 255 to 102. Brightening leaves alpha as it is, so an empty slot stays at 0 in both
        // cases.
        const auto fill = nc ? base.withMultipliedAlpha (0.4f) : base.brighter (0.5f);

        g.setColour (fill);
        g.fillEllipse (s);

        // The same threshold as in slotHasContent(): an empty slot gets only an outline, even when
        // it is the current one.
        if (fill.getAlpha() <= 10)
        {
            g.setColour (selkor::palette::outline);
            g.drawEllipse (s.reduced (1.0f), 1.2f);
        }
        else
        {
            // Positions and sizes are fractions of the diameter, so the gloss scales with the
            // button. At a diameter of 40 the first highlight starts 6 right and 4 down and
            // measures 18 by 16.
            const auto highlight = [&g, &s, c, &base] (float x, float y, float w, float h, float brighter, float alpha)
            {
                g.setColour (base.brighter (brighter).withAlpha (alpha));
                g.fillEllipse (s.getX() + x * c, s.getY() + y * c, w * c, h * c);
            };

            highlight (0.15f, 0.1f, 0.45f, 0.4f, nc ? 0.6f : 0.8f, nc ? 0.5f : 0.6f);
            highlight (0.55f, 0.55f, 0.3f, 0.3f, nc ? 0.4f : 0.6f, nc ? 0.3f : 0.4f);
            highlight (0.2f, 0.55f, 0.6f, 0.3f, nc ? 0.25f : 0.4f, nc ? 0.2f : 0.3f);

            g.setColour (juce::Colours::black.withAlpha (0.4f));
            g.drawEllipse (s, nc ? 1.5f : 2.0f);

            if (! nc)
            {
                g.setColour (juce::Colours::white.withAlpha (0.7f));
                g.fillEllipse (s.getX() + 0.2f * c, s.getY() + 0.12f * c, 0.25f * c, 0.2f * c);
            }
        }

        if (isMouseOver() && ! dropHover)
        {
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawEllipse (s.reduced (1.0f), 1.5f);
        }

        // Even periods show a tinted disc with a full ring, odd ones only a ring at 45 percent.
        if (isPending)
        {
            if (! odd)
            {
                g.setColour (selkor::palette::accent.withAlpha (0.35f));
                g.fillEllipse (s.reduced (1.0f));
            }

            g.setColour (selkor::palette::accent.withAlpha (odd ? 0.45f : 1.0f));
            g.drawEllipse (s.reduced (1.25f), 2.5f);
        }

        if (nc)
        {
            auto font = getLookAndFeel().getTextButtonFont (*this, juce::roundToInt (c));
            // The label is larger on the current slot: at a diameter of 40 this height is about
            // 13, against about 16.7 in the other branch.
            g.setFont (font.withHeight (0.45f * c * 0.72f));
            g.setColour (juce::Colours::white.withAlpha (0.65f));
        }
        else
        {
            g.setFont (juce::Font (0.58f * c * 0.72f, juce::Font::bold).withExtraKerningFactor (-0.05f));
            g.setColour (selkor::palette::accent.darker (0.6f));
        }

        g.drawText (getButtonText(), s, juce::Justification::centred, false);

        if (dropHover)
        {
            g.setColour (selkor::palette::accent);
            g.drawEllipse (s.reduced (2.0f), 4.0f);
        }
    }

    //==============================================================================
    // VariantsPanel

    VariantsPanel::VariantsPanel (SelkorEngine& engineToUse)
        : engine (engineToUse)
    {
        setName ("VariantsPanel");

        for (int i = 0; i < variantsBankCount; ++i)
        {
            bankButtons[(size_t) i] = std::make_unique<VariantButton> (*this, variantsBankLetter (i), true);
            addAndMakeVisible (*bankButtons[(size_t) i]);
        }

        for (int k = 0; k < variantsSlotsPerBank; ++k)
        {
            // These labels are provisional: refresh() renames the sixteen buttons for whichever
            // bank is shown.
            patternButtons[(size_t) k] = std::make_unique<VariantButton> (*this, selkor::patternSlotName (k), false);
            addAndMakeVisible (*patternButtons[(size_t) k]);
        }

        // Has to come after both loops, because refresh() dereferences all the buttons.
        refresh();
    }

    VariantsPanel::~VariantsPanel()
    {
        // The timer stops before the buttons go, since timerCallback() dereferences each of them.
        stopTimer();

        for (auto& button : patternButtons)
            button.reset();

        for (auto& button : bankButtons)
            button.reset();
    }

    bool VariantsPanel::blinkOddPeriod() const
    {
        // Integer division numbers the periods and the lowest bit tells odd from even: 399 ms
        // falls in period 1, which is odd, and 400 ms in period 2, which is even.
        const auto now = blinkClock ? blinkClock() : selkor::SystemClock::millisecondCounter();
        return ((now / blinkPeriodMs) & 1u) != 0;
    }

    // Rebuilds every mark from the state tree and the shown bank. The panel does not listen to the
    // tree, so a change made elsewhere appears only once this is called.
    void VariantsPanel::refresh()
    {
        // A ValueTree is a handle to shared data, so the node appended below lands in the engine's
        // own state.
        auto state = engine.parameters.state;
        auto variants = state.getChildWithName (selkor::ids::variants);

        if (! variants.isValid())
        {
            variants = juce::ValueTree (selkor::ids::variants);
            // No undo manager is passed, so creating the missing node leaves no undo step.
            state.appendChild (variants, nullptr);
        }

        const auto current = variants.getProperty (selkor::ids::current, "A01").toString();
        const auto future = variants.getProperty (selkor::ids::future, {}).toString();
        // A negative parse result is treated as slot 0, which keeps the bank index below from
        // going negative.
        const auto cur = juce::jmax (0, selkor::parsePatternSlotName (current));
        const auto fut = future.isEmpty() ? -1 : selkor::parsePatternSlotName (future);
        const auto currentBank = cur / variantsSlotsPerBank;
        // Slot 37 lies in bank 37 / 16 = 2, the letter C. Anything outside 0 to 127 gives -1,
        // which matches no bank button.
        const auto futureBank = fut >= 0 && fut < 128 ? fut / variantsSlotsPerBank : -1;
        // Clamped because it forms the slot labels below: with bank 2 shown, position 5 stands for
        // slot 2 * 16 + 5 = 37.
        const auto shown = juce::jlimit (0, variantsBankCount - 1, engine.variants.shownBank());
        bool anyPending = false;

        for (int i = 0; i < variantsBankCount; ++i)
        {
            auto& button = *bankButtons[(size_t) i];
            const auto letter = variantsBankLetter (i);
            button.hasContent = false;

            // Stops at the first slot with content, as one is enough to mark the bank.
            for (int k = 0; k < variantsSlotsPerBank && ! button.hasContent; ++k)
                button.hasContent = variantsSlotHasContent (variants, selkor::patternSlotName (i * variantsSlotsPerBank + k));

            button.isCurrent = i == currentBank;
            button.isShown = i == shown;
            // A bank blinks only when the queued slot is in a bank other than the current one.
            // With slot 3 current, queueing slot 37 makes bank C blink, whereas queueing slot 9
            // marks only its pattern button.
            button.isPending = fut != -1 && fut != cur && futureBank == i && futureBank != currentBank;
            button.setColour (juce::TextButton::buttonColourId, button.hasContent ? selkor::palette::accent : variantsNoColour);
            button.setColour (juce::TextButton::buttonOnColourId, button.hasContent ? selkor::palette::accent.brighter (0.3f) : variantsNoColour);
            button.setTitle ("Bank " + letter);
            button.setDescription (button.isShown ? "Shown bank" : button.hasContent ? "Bank with patterns" : "Empty bank");
            button.setTooltip ("Bank " + letter + (button.isShown ? juce::String() : juce::String ("\nShow its patterns")));
            selkor::setHolds (button, { button.isCurrent ? "the current pattern's bank" : button.hasContent ? "has patterns" : "empty",
                                        button.isShown ? "shown below" : "" }, {});
            anyPending = anyPending || button.isPending;
            button.repaint();
        }

        for (int k = 0; k < variantsSlotsPerBank; ++k)
        {
            auto& button = *patternButtons[(size_t) k];
            const auto label = selkor::patternSlotName (shown * variantsSlotsPerBank + k);
            button.setButtonText (label);

            const auto content = variantsSlotHasContent (variants, label);
            // This colour is also the stored content state that slotHasContent() reads for drags
            // and the context menu.
            button.setColour (juce::TextButton::buttonColourId, content ? selkor::palette::accent : variantsNoColour);
            button.setColour (juce::TextButton::buttonOnColourId, content ? selkor::palette::accent.brighter (0.3f) : variantsNoColour);
            // Patterns are matched by label text and banks by parsed index, so the stored labels
            // must be spelled just as patternSlotName() writes them.
            button.isCurrent = label == current;
            button.setEnabled (true);
            button.setTitle ("Pattern " + label);
            button.setDescription (button.isCurrent ? "Current pattern" : content ? "Pattern with content" : "Empty pattern");
            button.isPending = future.isNotEmpty() && future != current && future == label;
            button.setTooltip ("Pattern " + label);
            selkor::setHolds (button, { button.isCurrent ? "current"
                                        : button.isPending ? "queued - switches at the next pass"
                                        : content ? "has content" : "empty" }, {});
            anyPending = anyPending || button.isPending;
            button.repaint();
        }

        // The timer runs only while one of the 24 buttons is marked as queued. Recording the
        // present phase first keeps the first tick from repainting without need, and a timer
        // already running is not restarted.
        if (anyPending && ! isTimerRunning())
        {
            blinkPhase = blinkOddPeriod();
            startTimer (blinkIntervalMs);
        }
        else if (! anyPending)
        {
            stopTimer();
        }
    }

    // Ticks every 20 ms but repaints only when the 200 ms period changes, so a flip shows promptly
    // without redrawing on every tick.
    void VariantsPanel::timerCallback()
    {
        const auto phase = blinkOddPeriod();

        if (phase == blinkPhase)
            return;

        blinkPhase = phase;

        for (auto& button : bankButtons)
            button->repaint();

        for (auto& button : patternButtons)
            button->repaint();
    }

    //==============================================================================
    // Actions

    void VariantsPanel::switchTo (const juce::String& label)
    {
        engine.queueVariantSwitch (label);
        refresh();
        sendChangeMessage();
    }

    void VariantsPanel::clearPattern (const juce::String& label)
    {
        engine.variants.clearVariant (label);
        refresh();
        sendChangeMessage();
    }

    void VariantsPanel::copyPattern (const juce::String& from, const juce::String& to)
    {
        engine.variants.copyVariant (from, to);
        refresh();
        sendChangeMessage();
    }

    void VariantsPanel::showBank (int bank)
    {
        // Callers derive the index from button text, so a value outside 0 to 7 is dropped here and
        // never reaches the variant manager.
        if (bank < 0 || bank >= variantsBankCount)
            return;

        engine.variants.queueBank (bank);
        refresh();
    }

    // The flags describe the slot at the moment of the press and are not read again while the menu
    // is open.
    void VariantsPanel::showVariantContextMenu (const juce::String& label, bool hasContent, bool isCurrent,
                                                juce::Point<int> screenPosition)
    {
        juce::Component::SafePointer<VariantsPanel> self (this);
        // Wraps an action so that it runs only if the panel still exists. The safe pointer and the
        // action are held by value, as the chosen item may run after this method has returned.
        const auto whenShown = [self] (std::function<void (VariantsPanel&)> action)
        {
            return [self, action] { if (self != nullptr) action (*self); };
        };

        juce::PopupMenu menu;

        if (! isCurrent)
        {
            selkor::menu::addActionItem (menu, "Switch to " + label + (hasContent ? juce::String() : juce::String (" (creates it)")),
                                         variantsIconSelect, whenShown ([label] (VariantsPanel& p) { p.switchTo (label); }), true);
            menu.addSeparator();
        }

        // Clear stays in the menu for an empty slot but is disabled, as are the copy and move
        // submenus below.
        selkor::menu::addActionItem (menu, "Clear", variantsIconClear,
                                     whenShown ([label] (VariantsPanel& p) { p.clearPattern (label); }), hasContent);

        // Builds eight bank submenus of sixteen slots each, for copying or for moving. Capturing
        // by reference is fine here because it is called only within this method; the item actions
        // capture their labels by value.
        const auto targetsMenu = [&] (bool move)
        {
            juce::PopupMenu banks;

            for (int bank = 0; bank < variantsBankCount; ++bank)
            {
                juce::PopupMenu slots;

                for (int k = 0; k < variantsSlotsPerBank; ++k)
                {
                    const auto target = selkor::patternSlotName (bank * variantsSlotsPerBank + k);
                    selkor::menu::addActionItem (slots, target, 0, whenShown ([label, target, move] (VariantsPanel& p)
                                                 {
                                                     // The order matters: the source is cleared only
                                                     // after it has been copied. Moving A02 to B05 copies
                                                     // A02 to B05, clears A02 and then switches to B05.
                                                     // The source slot is disabled as a target, since
                                                     // moving a slot onto itself would end by clearing
                                                     // it.
                                                     p.copyPattern (label, target);

                                                     if (move)
                                                         p.clearPattern (label);

                                                     p.switchTo (target);
                                                 }), target != label);
                }

                selkor::menu::addSubMenu (banks, "Bank " + variantsBankLetter (bank), slots, 0, true, false);
            }

            return banks;
        };

        selkor::menu::addSubMenu (menu, "Copy to", targetsMenu (false), variantsIconCopy, hasContent, false);
        selkor::menu::addSubMenu (menu, "Move to", targetsMenu (true), variantsIconMove, hasContent, false);

        auto paste = PasteMenus::variantMenu (engine, *this, label);

        // The separator is added only when there is something to paste, so the menu never shows an
        // empty section.
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            PasteMenus::addSubMenuIfNotEmpty (menu, "Paste from", std::move (paste), variantsIconPaste);
        }

        addTutorialItem (menu, *this, screenPosition);
        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, {});
    }

    //==============================================================================
    // Dragging, layout, painting

    void VariantsPanel::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
    {
        // Opens the gate for isInterestedInDragSource(); while this is false no pattern button
        // accepts a drop.
        dragging = true;
    }

    void VariantsPanel::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
    {
        dragging = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    void VariantsPanel::paint (juce::Graphics& g)
    {
        if (getWidth() <= 0 || getHeight() <= 0)
            return;

        g.setColour (juce::Colours::white.withAlpha (0.15f));
        // Shrinking by half a pixel centres the 1 pixel line on the edge pixels, so the frame is
        // not cut off.
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
    }

    void VariantsPanel::resized()
    {
        // Leaves 1 pixel on each side for the frame; a panel narrower or lower than 2 pixels gives
        // 0, not a negative size.
        const auto w = juce::jmax (0, getWidth() - 2);
        const auto h = juce::jmax (0, getHeight() - 2);
        const auto column = w / 4;
        // Rows are never taller than the columns are wide. A panel of 202 by 402 gives w = 200 and
        // h = 400, so columns of 50 and rows of min(66, 50) = 50; the remaining 100 pixels stay
        // empty at the bottom.
        const auto row = juce::jmin (h / 6, w / 4);

        juce::Grid grid;
        grid.justifyContent = juce::Grid::JustifyContent::start;
        grid.alignContent = juce::Grid::AlignContent::start;
        grid.justifyItems = juce::Grid::JustifyItems::stretch;
        grid.alignItems = juce::Grid::AlignItems::stretch;
        grid.autoFlow = juce::Grid::AutoFlow::row;

        for (int i = 0; i < 4; ++i)
            grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Px (column)));

        for (int i = 0; i < 6; ++i)
            grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Px (row)));

        // Cells fill row by row in the order of adding, so the eight banks take the first two rows
        // and the patterns the next four. Adding the patterns first would swap the blocks.
        for (auto& button : bankButtons)
            grid.items.add (juce::GridItem (*button).withMargin (juce::GridItem::Margin (6.0f)));

        // The smaller margin makes patterns larger than banks: a 50 pixel cell leaves 44 for a
        // pattern and 38 for a bank.
        for (auto& button : patternButtons)
            grid.items.add (juce::GridItem (*button).withMargin (juce::GridItem::Margin (3.0f)));

        grid.performLayout ({ 1, 1, w, h });
    }
}
