/*
 * Keeps the toolbar's transport items in step with the sync source and the bond, and supplies the
 * tempo, director and demo sound texts and the demo sound menu. refreshTransportItems decides
 * which items show in the standalone program, while refreshBondTransportItems takes over play and
 * stop for a passive member. refreshSyncChip writes the plain tooltips and clears the hold lines
 * of the same two buttons, so for a passive member the bond refresh has to run after it for its
 * own texts to stay. Items are looked up by id and may be absent, hence the null checks.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/HideableToolbarSpacer.h"
#include "Gui/Toolbar/SyncChip.h"
#include "Gui/Toolbar/ToggleSwitch.h"
#include "Gui/Toolbar/Top/TopToolbarTimeSignature.h"
#include "SelkorEngine.h"

namespace Gui
{
namespace
{
    constexpr int topTransportSelkorPort = 2, topTransportTandrel = 3;

    /** Lays the bar out again once its items changed their sizes. */
    void topTransportRelayout (juce::Component* anyItem)
    {
        // Calling resized() makes the juce::Toolbar ask its items for their sizes again, which a
        // mere change of visibility does not do. One item is enough to reach the bar they share.
        if (anyItem != nullptr)
            if (auto* bar = dynamic_cast<juce::Toolbar*> (anyItem->getParentComponent()))
                bar->resized();
    }

    void topTransportShow (BarIconButton* button, bool shown)
    {
        if (button == nullptr)
            return;

        button->hidden = ! shown;
        button->setVisible (shown);
    }
}

void TopToolbarItemFactory::refreshSyncChip()
{
    if (auto* chip = itemAs<SyncChip> (syncChipId))
    {
        chip->refresh();
        selkor::setHolds (chip->getTempoSlider(), {}, {});
        chip->getTempoSlider().setTooltip ("BPM\nSet speed");
    }

    for (auto [itemId, tooltip] : { std::pair<int, const char*> { playId, "Play" }, { stopId, "Stop" } })
    {
        if (auto* button = itemAs<BarIconButton> (itemId))
        {
            selkor::setHolds (*button, {}, {});
            button->setTooltip (tooltip);
        }
    }
}

void TopToolbarItemFactory::refreshFillSwitch()
{
    if (auto* toggle = itemAs<ToggleSwitch> (fillSwitchId))
        toggle->refresh();
}

void TopToolbarItemFactory::refreshBondTransportItems()
{
    auto* playButton = itemAs<BarIconButton> (playId);
    auto* stopButton = itemAs<BarIconButton> (stopId);

    if (playButton == nullptr && stopButton == nullptr)
        return;

    const auto passive = facts.passiveMember();

    if (! passive)
    {
        for (auto* button : { playButton, stopButton })
            if (button != nullptr)
                button->setEnabled (true);

        // -1 equals neither 0 nor 1, so the next refresh as a passive member sets the visibility
        // and layout even if the bond's state is the one last seen.
        lastBondPlaying = -1;
        return;
    }

    const auto canDrive = facts.canDriveHost();
    const juce::StringArray holds = canDrive ? juce::StringArray() : juce::StringArray ("No bonded track can drive its host");

    for (auto [button, text] : { std::pair<BarIconButton*, const char*> { playButton, "Play there" }, { stopButton, "Stop there" } })
    {
        if (button == nullptr)
            continue;

        button->setEnabled (canDrive);
        button->setTitle (text);
        button->setTooltip (text);
        selkor::setHolds (*button, holds, {});
    }

    // The bond's state is compared as 0 or 1 with the last one applied, so the bar is laid out
    // again when it flips and not on each refresh.
    const auto playing = facts.bondTransport().playing ? 1 : 0;

    if (playing == lastBondPlaying)
        return;

    lastBondPlaying = playing;
    topTransportShow (playButton, playing == 0);
    topTransportShow (stopButton, playing != 0);
    topTransportRelayout (playButton != nullptr ? playButton : stopButton);
}

void TopToolbarItemFactory::refreshTransportItems()
{
    if (! facts.standalone())
        return;

    const auto source = facts.syncSource();
    const auto passive = facts.passiveMember();
    // Source 0 reads the engine's own playing flag and source 1 the host transport. With another
    // source the transport counts as stopped here, unless the bond's state replaces it below.
    auto playing = source == 0 ? engine.enginePlaying().load() : (source == 1 && engine.hostTransport.isPlaying());
    auto external = source == topTransportSelkorPort || source == topTransportTandrel;
    auto ours = ! external;

    // A passive member's transport is the bond's, started and stopped through the bond.
    if (passive)
    {
        playing = facts.bondTransport().playing;
        external = false;
        ours = true;
    }

    auto* playButton = itemAs<BarIconButton> (playId);
    auto* stopButton = itemAs<BarIconButton> (stopId);
    // At most one of the two shows: play while stopped, stop while playing, and neither while an
    // outside clock drives the program.
    topTransportShow (playButton, ours && ! playing);
    topTransportShow (stopButton, ours && playing);

    if (auto* spacer = itemAs<HideableToolbarSpacer> (transportSpacerId))
    {
        spacer->hidden = external;
        spacer->setVisible (ours);
    }

    if (auto* chip = itemAs<SyncChip> (syncChipId))
    {
        auto& tempo = chip->getTempoSlider();
        // Without mouse interception, drags and clicks pass the slider by, so the tempo cannot be
        // changed from here while the port source or the bond governs it.
        const auto draggable = ! (source == topTransportSelkorPort || passive);
        tempo.setInterceptsMouseClicks (draggable, draggable);
        tempo.setMouseCursor (draggable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }

    if (auto* signature = itemAs<TimeSignatureToolbarItem> (timeSignatureId))
    {
        // The flag has to be set before the relayout at the end, because the item answers the
        // bar's size query from it: zero width when true.
        signature->externallyClocked = external;
        signature->setVisible (ours);
        signature->refresh();
    }

    // The chip is preferred as the way to the bar, then play, then stop. If none of them exists
    // the relayout does nothing.
    topTransportRelayout (item (syncChipId) != nullptr ? item (syncChipId) : (playButton != nullptr ? playButton : stopButton));
}

//==============================================================================
juce::StringArray TopToolbarItemFactory::tempoLines (double bpm) const
{
    // A tempo within 0.05 of a whole number loses its decimal: 120.04 reads "120 BPM", while 120.3
    // reads "120.3 BPM".
    const auto whole = std::abs (bpm - std::round (bpm)) <= 0.05;
    juce::StringArray lines { (whole ? juce::String (juce::roundToInt (bpm)) : juce::String (bpm, 1)) + " BPM" };

    if (facts.passiveMember())
        lines.add ("set by the bond's DAW");
    else if (! facts.standalone())
        lines.add ("set by the DAW");
    else if (facts.syncSource() == topTransportTandrel)
        lines.add ("set by the Selkor Tandrel");

    return lines;
}

// The cases are tried in order and the first match wins: no bond, then an elected standalone
// program, then this track as lead. An empty result means that none of them applies.
juce::String TopToolbarItemFactory::directorNote() const
{
    if (! facts.bonded())
        return "join a bond first";

    if (const auto election = facts.electLead(); election.found && election.standalone)
    {
        const auto name = election.memberName.trim();
        // A member name that is blank after trimming falls back to a general one, so the sentence
        // never starts with a gap.
        return (name.isEmpty() ? juce::String ("Selkor App") : name) + " directs this bond";
    }

    if (facts.lead())
        return "this track directs the bond - direct from another track to move it";

    return {};
}

juce::String TopToolbarItemFactory::demoSoundNote() const
{
    return facts.playsAnyPart() ? juce::String() : juce::String ("In this bond this Selkor plays no part, so it has no demo sound.");
}

void TopToolbarItemFactory::showDemoSoundMenu()
{
    auto* toggle = itemAs<ToggleSwitch> (demoSoundSwitchId);

    if (toggle == nullptr)
        return;

    const auto on = engine.isDemoSoundEnabled();
    const auto plays = facts.playsAnyPart();
    juce::PopupMenu menu;
    // Both rows are disabled when no part is played, and the note added below tells why.
    selkor::menu::addRadioItem (menu, 1, "On", plays, on, juce::Colour (0x00000000), 0, 0);
    selkor::menu::addRadioItem (menu, 2, "Off", plays, ! on, juce::Colour (0x00000000), 0, 0);

    if (! plays)
        selkor::menu::addNote (menu, demoSoundNote());

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (toggle), selkor::menu::Trigger::contextClick,
                        [target = juce::Component::SafePointer<ToggleSwitch> (toggle), owner = &engine] (int chosen)
                        {
                            // The switch may be deleted while the menu is open, so it is checked
                            // before the engine pointer is used. Ids other than 1 and 2, such as 0
                            // for a dismissed menu, change nothing.
                            auto* live = target.getComponent();

                            if (live == nullptr || (chosen != 1 && chosen != 2))
                                return;

                            owner->setDemoSoundEnabled (chosen == 1);
                            live->refresh();
                        });
}
}
