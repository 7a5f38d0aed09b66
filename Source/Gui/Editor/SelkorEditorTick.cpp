/*
 * Drives the editor from a timer: each tick polls the engine for toasts, flags and pending
 * requests, and brings toolbars, keyboard, overlays and panels in line with what it finds. Several
 * refresh steps compare the new value with the one on show and touch the component only on a
 * difference, because they run on every tick. timerTicks paces the rest: some work runs on each
 * sixth tick, the keyboard hook-up on the first and the delayed layout on the sixtieth. The phase
 * and area of the generate glow are kept between ticks, so that an old glow can be erased.
 */
#include "SelkorEditor.h"

#include "Engine/Core/Labels.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Toolbar/SoundSituation.h"
#include "Gui/Toolbar/SyncChip.h"
#include "Gui/Toolbar/Top/TopToolbarLogo.h"
#include "Gui/Dock/VariantsPanel.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Standalone/LaunchOptions.h"

namespace ids = selkor::ids;

namespace
{
    constexpr int selkorTickVeilPeriod = 6;
    constexpr int selkorTickFirstLayout = 60;
    constexpr int selkorTickGlowMargin = 60;
    constexpr double selkorTickSwitchEarliestMs = 140.0;
    constexpr double selkorTickSwitchLatestMs = 450.0;

    /** A pulse phase shows a glow while it lies in [0, 1) and is drawn bright enough. */
    bool selkorTickShowsGlow (float phase) noexcept
    {
        // The range is tested first, so the intensity is asked only for a phase in [0, 1); the -1
        // that stands for no pulse stops here.
        return phase >= 0.0f && phase < 1.0f && SelkorEditor::generatePulseIntensity (phase) > 0.0f;
    }
}

//==============================================================================
void SelkorEditor::timerCallback()
{
    // Counted before use, so the first callback sees 1; the tests against 1, 6 and 60 rely on
    // that.
    ++timerTicks;
    updateBondSurface();

    for (auto& toast : engine.takeToasts())
        toasts.show (std::move (toast));

    // The manual's page is a window of its own, drawn over anything in the editor: it hides
    // while a modal or the tour's veil is up, and the banners keep clear of it. A manual not
    // built yet has no page.
    if (auto* manual = body.builtManualPanel())
    {
        manual->setCoveredByModal (isModalShown() || isTourRunning());
        toasts.setAvoidArea (manual->getWebViewArea (*this));
    }
    else
    {
        toasts.setAvoidArea ({});
    }

    refreshKeyboardColour();

    if (timerTicks == 1 && engine.isStandalone())
    {
        grabKeyboardFocus();
        auto* top = getTopLevelComponent();

        // The command keys listen on the enclosing window too, so a key press that reaches the
        // window still runs its command. keyWindow remembers which window got the listener. An
        // editor that is its own top level adds none.
        if (top != nullptr && top != this)
        {
            top->addKeyListener (commandManager.getKeyMappings());
            keyWindow = top;
        }
    }

    topItems.refreshFillSwitch();
    topItems.refreshBondTransportItems();

    if (auto* logo = topItems.getLogo())
        logo->applyMarkEdge();

    bottomToolbarFactory()->refreshScaleItems();
    refreshKeyboardButton();
    refreshGeneratePulse();

    if (timerTicks % selkorTickVeilPeriod == 0)
    {
        const auto area = stepGridArea();
        const auto& values = engine.cachedValues();
        // The chord view wins over the rhythm view: with both on the part is 2, with rhythm alone
        // 1, with neither 0.
        const auto part = loadCached (values.showChord) != 0 ? 2 : (loadCached (values.showRhythm) != 0 ? 1 : 0);
        veil.refresh (area, ! tutorial.isRunning() && area.getWidth() >= 1 && area.getHeight() >= 1, part);
    }

    refreshFlowStripBondMarks();

    if (refreshRequested)
    {
        // Cleared before the work, so a request raised while the panels refresh is kept for the
        // next tick.
        refreshRequested = false;
        refreshPanels();
        topItems.refreshViewItems();
        resized();
        engine.requestEditorRepaint();
    }

    // Asked after the block above, so a repaint requested there can go out in this same tick.
    if (engine.takeEditorRepaint())
        repaint();

    // The steps panel keeps the key it last drew and repaints what the new one asks for.
    const auto playing = engine.isPlaybackRunning();
    getStepsPanel().refreshForTick (engine.takeStepsViewDirty());
    wasPlaying = playing;
    refreshPageLeds();
    followSyncTempo();
    refreshPresetModifiedMark();

    if (engine.takePanelsRefresh())
        refreshPanels();

    carryOutPendingLabel();
    carryOutPendingSwitch();

    if (timerTicks == selkorTickFirstLayout)
        runDelayedFirstLayout();

    if (macroDrag.active)
        repaint();
}

//==============================================================================
juce::Colour SelkorEditor::chordKeyboardColour (bool trainedSource)
{
    return trainedSource ? juce::Colour (0xFFA563F0) : juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f);
}

void SelkorEditor::refreshKeyboardColour()
{
    const auto* source = engine.parameters.getParameter ("CHORD:SOURCE");
    // getValue is normalised to 0..1 and has to be converted back before it is an index. A missing
    // parameter counts as source 0.
    const auto sourceIndex = source != nullptr ? juce::roundToInt (source->convertFrom0to1 (source->getValue())) : 0;
    // Packs both settings into one number: source 2 with genre 7 gives 207. The limit of 99 keeps
    // the genre from running into the hundreds that hold the source.
    const auto key = sourceIndex * 100 + juce::jlimit (0, 99, (int) engine.chordGenre());

    if (key == chordColourKey)
        return;

    chordColourKey = key;
    const auto colour = chordKeyboardColour (engine.chordSourceIsTrained());
    auto& keys = keyboard.getKeyboard();

    // Different keys can lead to the same colour, and then the keyboard needs no repaint.
    if (keys.getChannelColour (14) != colour)
    {
        keys.setChannelColour (14, colour);
        keys.repaint();
    }
}

SelkorEditor::KeyboardButtonTexts SelkorEditor::keyboardButtonTexts (bool parked, bool shown)
{
    if (parked)
        return { "Keyboard\nParked: the window is too short. Press to bring it back now.", "parked" };

    if (shown)
        return { "Keyboard\nHide the keyboard", "shown" };

    return { "Keyboard\nShow the keyboard", "hidden" };
}

void SelkorEditor::refreshKeyboardButton()
{
    auto* button = bottomToolbarFactory()->item (Gui::BottomToolbarItemFactory::keyboardId);

    if (button == nullptr)
        return;

    const auto shown = loadCached (engine.cachedValues().showKeyboard) != 0;
    // Parked counts only together with shown: a keyboard the user switched off reads as hidden
    // even while the window is too short for it.
    const auto texts = keyboardButtonTexts (layout.keyboardParked && shown, shown);

    if (button->getTooltip() != texts.tooltip)
        button->setTooltip (texts.tooltip);

    selkor::setHolds (*button, { texts.hold }, {});
}

// Moves the glow on by one tick and repaints around the button. pulse still holds the previous
// phase until the last line, so the tick on which the glow ends repaints once more and erases it.
void SelkorEditor::refreshGeneratePulse()
{
    auto& items = *bottomToolbarFactory();
    // -1 means no glow: the tour and the bond surface both suppress it.
    const auto next = tutorial.isRunning() || bondSurfaceActive ? -1.0f : (float) items.firstRollPulse (timerTicks);

    if (timerTicks % selkorTickVeilPeriod == 0)
        items.checkDieThrown();

    auto* peer = getPeer();
    const auto windowShowing = peer != nullptr && isShowing() && ! peer->isMinimised();

    if (windowShowing && (selkorTickShowsGlow (next) || selkorTickShowsGlow (pulse)))
    {
        const auto area = items.generateButtonArea (this);

        if (area.getWidth() > 0 && area.getHeight() > 0)
        {
            // The glow drawn last may lie around where the button stood before the bar was laid
            // out again (a side panel shown or hidden): that goes too, or it stays on screen.
            const auto glow = area.expanded (selkorTickGlowMargin);
            generateGlowLastRepaint = glow.getUnion (generateGlowRepainted);
            // Only the new glow is remembered, not the union, or the repainted area would grow
            // with each move of the button.
            generateGlowRepainted = glow;
            repaint (generateGlowLastRepaint);
        }
    }

    pulse = next;
}

// Takes the largest of 16, 32, 64 and 128 that the setting reaches and counts how often it fits in
// 128: a setting of 50 picks 32 and gives 4, anything below 32 gives 8, and 128 or more gives 1.
int SelkorEditor::leastPageLedCount (int pageSizeSetting) noexcept
{
    auto pageSize = 16;

    for (const auto size : { 32, 64, 128 })
        if (size <= pageSizeSetting)
            pageSize = size;

    return std::max (1, 128 / pageSize);
}

void SelkorEditor::refreshPageLeds()
{
    auto& steps = getStepsPanel();
    const auto& grid = steps.geometry();
    body.mainPanel().laneParams().pageLedsRow().setPages (grid.valid ? std::max (1, grid.pageCount) : 1,
                                                          grid.valid ? grid.currentPage : 0,
                                                          steps.followedPageIndex(),
                                                          leastPageLedCount (steps.pageSizeSetting()));
}

void SelkorEditor::refreshFlowStripBondMarks()
{
    if (engine.isBonded())
    {
        flowStrip.setBondRole (engine.getBondRole());
        flowStrip.setEmitMask (engine.getBondEmit());
        return;
    }

    // Reset on each tick outside a bond, so the marks of an ended bond go without a separate
    // notice.
    flowStrip.setBondRole (0);
    flowStrip.setEmitMask (Gui::noBondEmitMask);
}

juce::Slider* SelkorEditor::syncTempoSlider() const
{
    auto* chip = topItems.itemAs<Gui::SyncChip> (Gui::TopToolbarItemFactory::syncChipId);
    return chip != nullptr ? &chip->getTempoSlider() : nullptr;
}

void SelkorEditor::followSyncTempo()
{
    // Under an incoming MIDI clock the tempo that plays is the measured one, not the state's.
    if (engine.getSyncType() != 2)
        return;

    if (auto* slider = syncTempoSlider())
        followTempo (*slider, engine.measuredClockTempo());
}

bool SelkorEditor::followTempo (juce::Slider& slider, double bpm)
{
    // A bar slider's value box covers it and takes the press: held counts through its children.
    if (slider.isMouseButtonDown (true) || std::abs (bpm - slider.getValue()) <= 0.05)
        return false;

    // Sent without notification, so the slider's listeners do not take the measured tempo for a
    // user's edit.
    slider.setValue (bpm, juce::dontSendNotification);
    return true;
}

//==============================================================================
void SelkorEditor::carryOutPendingLabel()
{
    const auto slot = engine.takePendingPatternLabel();

    if (slot < 0 || slot > 127)
        return;

    auto variantsNode = engine.parameters.state.getChildWithName (ids::variants);

    // Written through the undo manager, so the label change can be undone.
    if (variantsNode.isValid())
        variantsNode.setProperty (ids::future, selkor::patternSlotName (slot), &engine.undoManager);

    engine.broadcastChangeReason ("lanes-changed");
}

// A stopped transport or the at-once flag switches right away. Otherwise the pattern end must be
// 140 to 450 ms off: at 500 the switch waits, at 300 it goes, at 100 it waits for a later pass. A
// tick has to fall inside that window for the switch to go.
bool SelkorEditor::switchGoesNow (bool running, bool atOnce, double msUntilPatternEnd) noexcept
{
    return ! running || atOnce
        || (msUntilPatternEnd >= selkorTickSwitchEarliestMs && msUntilPatternEnd <= selkorTickSwitchLatestMs);
}

void SelkorEditor::carryOutPendingSwitch()
{
    // A switch the engine's own tick has already made live only waits for the pass boundary,
    // and its at-once flag is the audio thread's to act on.
    if (engine.isQueuedSwitchUnderway())
        return;

    const auto slot = engine.pendingSwitchSlot();
    const auto atOnce = engine.takeSwitchAtOnce();

    if (slot < 0)
        return;

    const auto running = engine.isTransportRunning();

    // When stopped, the -1 is only a filler: switchGoesNow has already said yes before it looks at
    // the time.
    if (! switchGoesNow (running, atOnce, running ? engine.msUntilPatternEnd() : -1.0))
        return;

    // Cleared before the switch, so that a request raised while it runs is not wiped out with this
    // one.
    engine.clearPendingSwitch();
    engine.switchVariant (selkor::patternSlotName (slot), 0);
    body.variantsPanel().refresh();
    bottomToolbarFactory()->refreshVariantBox();
}

//==============================================================================
void SelkorEditor::runDelayedFirstLayout()
{
    grabKeyboardFocus();
    refreshPanels();
    topItems.refreshViewItems();
    resized();
    engine.requestEditorRepaint();

    if (engine.getLaunchOptions().noTutorial)
        return;

    // On a bond bus only the lead or a passive standalone member goes on. The others leave before
    // the setting is written, so they do not use up the first-use tour.
    if (engine.hasBondBus() && ! engine.isLead() && ! engine.isPassiveStandaloneMember())
        return;

    auto* settings = engine.getApplicationProperties().getUserSettings();

    if (settings == nullptr || settings->getBoolValue ("show/tutorial", false))
        return;

    // Marked before the start, so a tour broken off early does not come back by itself the next
    // time.
    settings->setValue ("show/tutorial", true);
    startTutorial();
}

void SelkorEditor::generateWithWaitCursor()
{
    juce::MouseCursor::showWaitCursor();
    bottomToolbarFactory()->generate (false);
    juce::MouseCursor::hideWaitCursor();
}

// Covers two kinds of modal: components in JUCE's modal manager that lie inside this editor, and
// visible in-screen modals that are its direct children. The manager is shared by the whole
// process, so isParentOf keeps out modals belonging to other windows.
bool SelkorEditor::isModalShown() const
{
    auto& modals = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modals.getNumModalComponents(); ++i)
        if (auto* modal = modals.getModalComponent (i); modal != nullptr && isParentOf (modal))
            return true;

    for (auto* child : getChildren())
        if (child->isVisible() && dynamic_cast<Gui::InScreenModal*> (child) != nullptr)
            return true;

    return false;
}
