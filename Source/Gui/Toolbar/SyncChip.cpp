/*
 * Shows the clock source as a small pill with a tempo slider beside it, on a horizontal toolbar.
 * refresh reads the engine, compares it with what is shown and updates the label, tooltip and
 * width only on a change; in the standalone program a timer repeats it, since the state can change
 * elsewhere. There a click opens a menu whose answer goes through handlePopoverResult into the
 * engine, while slider moves go through tempoChanged. contentAreaChanged and paintButtonArea each
 * compute the same pill geometry, so the two must change together.
 */
#include "Gui/Toolbar/SyncChip.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/BondChip.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "Selkor.h"
#include "SelkorEngine.h"

namespace
{
    juce::Font syncChipFont() { return juce::Font (11.0f); }

    constexpr double syncChipSameTempo = 0.0005;
}

namespace Gui
{
    SyncChip::SyncChip (int itemId, SelkorEngine& engineToUse)
        : juce::ToolbarItemComponent (itemId, "sync", false),
          engine (engineToUse),
          sliderLook (std::make_unique<selkor::SliderLookAndFeel_V4>())
    {
        sourceLabel.setFont (syncChipFont());
        sourceLabel.setJustificationType (juce::Justification::centred);
        sourceLabel.setBorderSize ({});
        // Clicks on the label pass through to the chip, whose mouseDown opens the menu.
        sourceLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (sourceLabel);

        if (engine.isStandalone())
            setMouseCursor (juce::MouseCursor::PointingHandCursor);

        // The range comes before the value, as a slider clips to its range: with the default of 0
        // to 10, a tempo of 120 would become 10.
        tempoSlider.setRange (10.0, 400.0, 0.1);
        tempoSlider.setSliderStyle (juce::Slider::LinearBarVertical);
        tempoSlider.setVelocityBasedMode (true);
        tempoSlider.setVelocityModeParameters (0.4, 1, 0.09, false);
        tempoSlider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tempoSlider.setTitle ("BPM");
        tempoSlider.setTooltip ("BPM\nSet speed of playback.");
        tempoSlider.setValue (engine.getBpm(), juce::sendNotificationAsync);
        tempoSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        tempoSlider.onValueChange = [this] { tempoChanged(); };
        tempoSlider.setLookAndFeel (sliderLook.get());
        addAndMakeVisible (tempoSlider);

        if (engine.isStandalone())
        {
            bondMenu = std::make_unique<BondMenu> (engine, *this);
            bondMenu->onChanged = [this] { refresh(); };
            startTimer (250);
        }

        refresh();
    }

    SyncChip::~SyncChip()
    {
        // Stopped first so that no refresh runs during destruction; the slider does not own
        // sliderLook and must drop it while that object still exists.
        stopTimer();
        tempoSlider.setLookAndFeel (nullptr);
    }

    void SyncChip::tempoChanged()
    {
        const auto bpm = tempoSlider.getValue();

        // The value set at construction comes back here asynchronously; it is the engine's own
        // tempo, and writing it again would record a tempo step each time the editor opens.
        if (std::abs (bpm - engine.getBpm()) <= syncChipSameTempo)
            return;

        if (auto* settings = engine.getApplicationProperties().getUserSettings())
            settings->setValue ("playback/bpm", (float) bpm);

        engine.setTempo (bpm);
    }

    juce::String SyncChip::sourceShortLabel (int source)
    {
        switch (source)
        {
            case 1:  return "Link";
            case 2:  return "Ext";
            default: return "Int";
        }
    }

    juce::String SyncChip::sourceLongForm (int source)
    {
        switch (source)
        {
            case 1:  return "Ableton Link";
            case 2:  return "Selkor port";
            case 3:  return "Tandrel";
            default: return "Internal";
        }
    }

    juce::String SyncChip::sourceText() const
    {
        // The limit of 104 px is the largest source width less its margin, 122 - 18, so the
        // longest label still fits in sourceWidth.
        if (engine.isPassiveStandaloneMember())
            return BondChip::composeLabel (syncChipFont(), storedBondName (engine),
                                           juce::String (liveBondMemberCount (engine)), 104.0f);

        if (! engine.isStandalone())
            return "DAW";

        return sourceShortLabel (engine.getSyncType());
    }

    int SyncChip::sourceWidth() const
    {
        if (! engine.isPassiveStandaloneMember())
            return 38;

        // A text 60.3 px wide gives 61 + 18 = 79; one of 15 px gives 33 and is raised to 38.
        return juce::jlimit (38, 122, (int) std::ceil (syncChipFont().getStringWidthFloat (sourceText())) + 18);
    }

    void SyncChip::refresh()
    {
        const auto text = sourceText();
        const auto standalone = engine.isStandalone();
        const auto passive = engine.isPassiveStandaloneMember();
        const auto tip = passive ? "Sync source\nTempo follows the bond's DAW."
                                 : (standalone ? "Sync source\nThe clock source and forwarding." : "Sync source\nTempo follows the DAW.");
        const auto nowInteractive = standalone && ! passive;

        // The timer comes here four times a second, so an unchanged chip costs no update.
        // refreshed lets the first call through whatever the other members start with.
        if (refreshed && text == shownText && nowInteractive == interactive)
            return;

        shownText = text;
        interactive = nowInteractive;
        refreshed = true;

        sourceLabel.setText (text, juce::dontSendNotification);
        sourceLabel.setColour (juce::Label::textColourId, interactive ? selkor::palette::accent
                                                                      : juce::Colours::white.withAlpha (0.55f));
        setTooltip (tip);

        selkor::setHolds (*this, passive ? bondNameAndCountLines (storedBondName (engine), liveBondMemberCount (engine))
                                         : juce::StringArray(), {});
        selkor::setLongForm (sourceLabel, ! passive && text != "DAW" ? sourceLongForm (engine.getSyncType()) : juce::String());

        // Only a new width needs the toolbar to lay out again. In the constructor the chip has no
        // toolbar yet, so just the width is noted.
        if (const auto width = sourceWidth(); width != lastSourceWidth)
        {
            lastSourceWidth = width;

            if (auto* toolbar = findEnclosingToolbar (*this))
                toolbar->resized();
        }
    }

    void SyncChip::timerCallback()
    {
        refresh();
    }

    // Sets only the flag and the visibility; the gap closes when the toolbar next asks for sizes,
    // so the caller has to see to a new layout.
    void SyncChip::setCollapsed (bool shouldCollapse)
    {
        collapsed = shouldCollapse;
        setVisible (! collapsed);
    }

    void SyncChip::mouseDown (const juce::MouseEvent&)
    {
        showPopover();
    }

    void SyncChip::showPopover()
    {
        if (! engine.isStandalone())
            return;

        const auto passive = engine.isPassiveStandaloneMember();
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        menu.addSectionHeader ("Sync");
        selkor::menu::addRadioItem (menu, internalId, "Internal", ! passive, engine.getSyncType() == 0 && ! passive,
                                    juce::Colours::transparentBlack, 0, 0);
        menu.addSeparator();

        if (bondMenu != nullptr)
        {
            bondMenu->addBondSubMenu (menu);
            menu.addSeparator();
        }

        // The chip may be deleted while the menu is open; guard is null then. An itemId of 0 means
        // the menu was dismissed.
        juce::Component::SafePointer<SyncChip> guard (this);
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                            selkor::menu::Trigger::anchored, [guard] (int itemId)
                            {
                                if (guard != nullptr && itemId != 0)
                                    guard->handlePopoverResult (itemId);
                            });
    }

    bool SyncChip::handlePopoverResult (int itemId)
    {
        if (bondMenu != nullptr && bondMenu->handleResult (itemId))
            return true;

        switch (itemId)
        {
            case internalId:     setSyncSource (0); return true;
            case linkId:         setSyncSource (1); return true;
            case selkorPortId:   setSyncSource (2); return true;
            case selkorPortNoDeviceId:
                // The undo action is opened before the values are written, so that type and port
                // both belong to it.
                engine.undoManager.beginAction ("sync-set-type", "Selkor port, no device");

                if (engine.getSyncType() != 2)
                    engine.cachedValues().syncType = 2;

                engine.cachedValues().midiClockPort = juce::String();
                refresh();
                return true;
            case clockToNoPortId:
                for (const auto& port : clockOutPorts)
                    engine.setClockOutPort (port, false);

                engine.saveClockOutPorts();
                return true;
            default:
                break;
        }

        // selkorPortDeviceBase + 2 stands for syncInPorts[2]; an id outside the list falls on to
        // the next test.
        if (const auto port = itemId - selkorPortDeviceBase; port >= 0 && port < syncInPorts.size())
        {
            engine.undoManager.beginAction ("sync-set-type", "Selkor port");

            if (engine.getSyncType() != 2)
                engine.cachedValues().syncType = 2;

            engine.cachedValues().midiClockPort = syncInPorts[port];
            refresh();
            return true;
        }

        if (const auto port = itemId - clockPortBase; port >= 0 && port < clockOutPorts.size())
        {
            // Picking a port switches it to the opposite of its present state. The chip shows
            // nothing of the clock outputs, so no refresh follows.
            const auto& ports = engine.clockOutputPorts();
            engine.setClockOutPort (clockOutPorts[port], ! ports.contains (clockOutPorts[port]));
            engine.saveClockOutPorts();
            return true;
        }

        return false;
    }

    void SyncChip::setSyncSource (int source)
    {
        // Picking the current source again opens no undo action.
        if (source == engine.getSyncType())
            return;

        engine.undoManager.beginAction ("sync-set-type", sourceLongForm (source));
        engine.cachedValues().syncType = source;
        refresh();
    }

    bool SyncChip::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
    {
        // Tested before the direction, so a collapsed chip takes no space on a vertical bar
        // either. An open chip returns false there, which tells the toolbar it cannot be used that
        // way.
        if (collapsed)
        {
            preferredSize = minSize = maxSize = 0;
            return true;
        }

        if (isVertical)
            return false;

        // With the narrowest source of 38 px this gives 118 preferred and at most, 112 at least.
        const auto width = sourceWidth();
        preferredSize = width + 80;
        minSize = width + 74;
        maxSize = preferredSize;
        return true;
    }

    void SyncChip::contentAreaChanged (const juce::Rectangle<int>& area)
    {
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        // Below 6 px the label and slider get zero width at the right edge instead of a negative
        // one. For an area of 118 x 28 the pill is 22 high at y 3, the label spans x 5 to 33 with
        // 10 px left for the arrow, and the slider spans 45 to 113.
        const auto narrow = w - 2 < 4;
        const auto left = narrow ? w - 1 : 5;
        const auto pillHeight = juce::jmin (h - 2, 22);
        const auto top = y + (h - pillHeight) / 2;
        const auto room = narrow ? 0 : w - 6;
        const auto source = juce::jmin (room, sourceWidth());

        sourceLabel.setBounds (x + left, top, source - juce::jmin (source, 10), pillHeight);

        const auto gap = juce::jmin (room - source, 2);
        const auto rest = room - source - gap;
        tempoSlider.setBounds (x + left + source + gap, top, rest - juce::jmin (rest, 4), pillHeight);
    }

    void SyncChip::paintButtonArea (juce::Graphics& g, int width, int height, bool, bool)
    {
        const auto pillHeight = juce::jmin (height - 2, 22);
        const auto top = (height - pillHeight) / 2;

        if (width - 3 > 0 && pillHeight - 1 > 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawRoundedRectangle (1.5f, (float) top + 0.5f, (float) (width - 3), (float) (pillHeight - 1), 3.0f, 1.0f);
        }

        // A plug-in has no menu to open, so it gets neither the fill nor the arrow.
        if (! engine.isStandalone())
            return;

        const auto narrow = width - 2 < 4;
        const auto x = narrow ? width - 1 : 5;
        const auto pillWidth = narrow ? 0 : juce::jmax (0, juce::jmin (width - 6, sourceWidth()));
        // The pill's height less 3 px above and below: 22 - 6 = 16 on a tall bar, and 20 - 8 = 12
        // for a height of 20, whose pill is 18.
        const auto innerHeight = height - 2 > 22 ? 16 : (height >= 9 ? height - 8 : 0);

        if (pillWidth > 0 && innerHeight > 0)
        {
            g.setColour (selkor::palette::accent.withAlpha (0.16f));
            g.fillRoundedRectangle ((float) x, (float) (top + 3), (float) pillWidth, (float) innerHeight, 3.0f);
        }

        // The 5 px arrow ends 3 px before the pill's right edge, inside the 10 px the label leaves
        // free: a 38 px pill from 5 to 43 puts it at 35 to 40.
        const auto ax = (float) (x + pillWidth - 8);
        const auto cy = (float) (top + 3 + innerHeight / 2);
        juce::Path arrow;
        arrow.addTriangle (ax, cy - 1.5f, ax + 5.0f, cy - 1.5f, ax + 2.5f, cy + 2.0f);
        g.setColour (selkor::palette::accent);
        g.fillPath (arrow);
    }
}
