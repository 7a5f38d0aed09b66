/*
 * Builds the top toolbar's items by id and wires them to the engine, to menus or to commands for
 * the editor. createItem has buildItem make the component and remember keep a pointer to it,
 * through which item, getLogo and refreshViewItems reach it later; the toolbar owns the component
 * itself. The item sets and some switches ask their questions through the facts functions, which
 * the constructor fills. The callbacks hold a plain pointer to the factory, so it must outlive the
 * items it built.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/BondChip.h"
#include "Gui/Toolbar/CentringSpacer.h"
#include "Gui/Toolbar/HideableToolbarSpacer.h"
#include "Gui/Toolbar/SyncChip.h"
#include "Gui/Toolbar/ToggleSwitch.h"
#include "Gui/Toolbar/Top/TopToolbarLogo.h"
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"
#include "Gui/Toolbar/Top/TopToolbarTimeSignature.h"
#include "Gui/Toolbar/Top/TopToolbarViewItems.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Style/Icons.h"

namespace Gui
{
namespace
{
    // Fully opaque; createSwitch gives this colour to the icon loader for every switch.
    constexpr auto topToolbarAmber = 0xFFFFB000u;
}

/** A gap of a sixth of the row's depth (nothing below 1 px); no size in a vertical bar. */
class TopToolbarItemFactory::FixedToolbarSpacer : public juce::ToolbarItemComponent
{
public:
    explicit FixedToolbarSpacer (int itemId);

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>&) override {}
};

TopToolbarItemFactory::TopToolbarItemFactory (SelkorEngine& engineToUse, juce::Component& owner)
    : engine (engineToUse), editor (owner)
{
    // Each function asks the engine when it is called, not now, so an item set requested later
    // follows the state of that moment. They hold this, so a copy of facts must not be called once
    // the factory is gone.
    facts.standalone = [this] { return engine.isStandalone(); };
    facts.demoSoundAvailable = [this] { return engine.canPlayDemoSound(); };
    facts.bonded = [this] { return engine.isBonded(); };
    facts.lead = [this] { return engine.isLead(); };
    facts.passiveMember = [this] { return engine.isPassiveStandaloneMember(); };
    facts.canDriveHost = [this] { return engine.canBondDriveHost(); };
    // An engine outside a bond counts as playing; emitsAnyPart is asked only for a bonded one.
    facts.playsAnyPart = [this] { return ! engine.isBonded() || engine.emitsAnyPart(); };
    facts.syncSource = [this] { return (int) loadCached (engine.cachedValues().syncType); };
    facts.electLead = [this] { return engine.electLead(); };
    facts.bondTransport = [this] { return engine.readBondTransport(); };
}

TopToolbarItemFactory::~TopToolbarItemFactory()
{
    // The listener goes before the browser is destroyed, while there is still a browser to take it
    // from.
    if (saveBrowser != nullptr)
        saveBrowser->removeListener (this);

    // The browser goes before the filter, because a JUCE file browser keeps a plain pointer to the
    // filter it was given.
    saveBrowser.reset();
    saveFilter.reset();
}

//==============================================================================
void TopToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    // The ids are appended to the caller's array; nothing already in it is removed.
    ids.addArray ({ 1, 28, 2, 5, 6, 7, 8, 9, 10, 11, 12, 24, 26, 27 });

    // The same two questions, standalone and demo sound, decide these ids in getDefaultItemSet, so
    // the two lists agree on them.
    if (facts.standalone())
        ids.addArray ({ 13, 14, 15, 19, 18 });

    if (facts.demoSoundAvailable())
        ids.add (demoSoundSwitchId);

    // The casts give the braced list a single element type; JUCE's enum constants beside plain
    // ints would not compile. JUCE's toolbar builds the items of these three special ids itself,
    // without asking createItem.
    ids.addArray ({ 16, 17, 30, (int) separatorBarId, 29, 32, (int) spacerId, (int) flexibleSpacerId });
}

void TopToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // Plain ints, so that they can stand in one braced list with the numbers below.
    constexpr int fixed = spacerId, flexible = flexibleSpacerId;
    const auto standalone = facts.standalone();
    const auto demo = facts.demoSoundAvailable();

    // Logo and menu; save, undo and redo; the preset group; the view chooser centred.
    ids.addArray ({ 1, 28, 16, flexible, 29, 9, 11, 12, flexible, 29, 6, 7, 8, 32, 17, 30, 32 });

    // The demo switch has a different place in each form. With demo sound the standalone row goes
    // on 13, 14, demo, 18, 15, 19, fill, while the other goes on fill, demo, spacer, 27, 26; the
    // order of the appends is the order on the bar.
    if (standalone)
    {
        ids.addArray ({ 13, 14 });

        if (demo)
            ids.add (demoSoundSwitchId);

        ids.addArray ({ 18, 15, 19 });
    }

    ids.add (fillSwitchId);

    if (! standalone)
    {
        if (demo)
            ids.add (demoSoundSwitchId);

        ids.addArray ({ fixed, 27, 26 });
    }

    ids.addArray ({ flexible, 29, fixed });
}

void TopToolbarItemFactory::getBondSurfaceItemSet (juce::Array<int>& ids, bool withDemo)
{
    // The flexible spacer takes up the spare width, which pushes the items after it to the far
    // end. Unlike in getDefaultItemSet, the caller decides about the demo switch and facts is not
    // asked.
    ids.addArray ({ 1, (int) flexibleSpacerId });

    if (withDemo)
        ids.add (demoSoundSwitchId);

    ids.addArray ({ 27, 26, (int) spacerId });
}

juce::ToolbarItemComponent* TopToolbarItemFactory::createItem (int itemId)
{
    // An id without a case gives null here, and remember has no case for it either, so the null
    // goes straight back to the toolbar.
    auto* created = buildItem (itemId);
    remember (itemId, created);
    return created;
}

void TopToolbarItemFactory::remember (int itemId, juce::ToolbarItemComponent* created)
{
    // The pointer follows the latest item built for its id. An item that must be reachable later
    // needs a case here, its pointer in the list of forgetItems and a case in item; the save and
    // delete buttons have none, so item answers null for them.
    switch (itemId)
    {
        case logoId:            logo = created; break;
        case presetListId:      presetList = created; break;
        case newId:             newPreset = created; break;
        case copyId:            copyPreset = created; break;
        case undoId:            undo = created; break;
        case redoId:            redo = created; break;
        case bondChipId:        bondChip = created; break;
        case directorSwitchId:  directorSwitch = created; break;
        case syncChipId:        syncChip = created; break;
        case fillSwitchId:      fillSwitch = created; break;
        case demoSoundSwitchId: demoSoundSwitch = created; break;
        case playId:            play = created; break;
        case stopId:            stop = created; break;
        case transportSpacerId: transportSpacer = created; break;
        case timeSignatureId:   timeSignature = created; break;
        case nextPresetId:      nextPreset = created; break;
        case previousPresetId:  previousPreset = created; break;
        case menuId:            menu = created; break;
        case viewChooserId:     viewChooser = created; break;
        case laneTogglesId:     laneToggles = created; break;
        default:                break;   // spacers and separators are reached by no refresh
    }
}

void TopToolbarItemFactory::forgetItems()
{
    // Clears the pointers and deletes no component. Until createItem runs again, item answers null
    // for these ids, and the refreshes that go through it find nothing to do.
    for (auto* pointer : { &logo, &presetList, &newPreset, &copyPreset, &undo, &redo, &bondChip, &directorSwitch,
                           &syncChip, &fillSwitch, &demoSoundSwitch, &play, &stop, &transportSpacer, &timeSignature,
                           &nextPreset, &previousPreset, &menu, &viewChooser, &laneToggles })
        *pointer = nullptr;
}

juce::ToolbarItemComponent* TopToolbarItemFactory::item (int itemId) const
{
    // Null also stands for an item that is not built yet or was forgotten, so callers must test
    // the result.
    switch (itemId)
    {
        case logoId:            return logo.getComponent();
        case presetListId:      return presetList.getComponent();
        case newId:             return newPreset.getComponent();
        case copyId:            return copyPreset.getComponent();
        case undoId:            return undo.getComponent();
        case redoId:            return redo.getComponent();
        case bondChipId:        return bondChip.getComponent();
        case directorSwitchId:  return directorSwitch.getComponent();
        case syncChipId:        return syncChip.getComponent();
        case fillSwitchId:      return fillSwitch.getComponent();
        case demoSoundSwitchId: return demoSoundSwitch.getComponent();
        case playId:            return play.getComponent();
        case stopId:            return stop.getComponent();
        case transportSpacerId: return transportSpacer.getComponent();
        case timeSignatureId:   return timeSignature.getComponent();
        case nextPresetId:      return nextPreset.getComponent();
        case previousPresetId:  return previousPreset.getComponent();
        case menuId:            return menu.getComponent();
        case viewChooserId:     return viewChooser.getComponent();
        case laneTogglesId:     return laneToggles.getComponent();
        default:                return nullptr;
    }
}

TopToolbarItemFactory::LogoToolbarButton* TopToolbarItemFactory::getLogo() const
{
    return itemAs<LogoToolbarButton> (logoId);
}

SelkorEditor* TopToolbarItemFactory::getEditor() const noexcept
{
    // Null when the owner is some other component; createSyncChip then goes without the hover
    // bubble.
    return dynamic_cast<SelkorEditor*> (&editor);
}

std::function<void (const juce::String&)> TopToolbarItemFactory::iconLog() const
{
    // The line goes in as an argument to "%s", so a percent sign in it is not read as a format.
    // The function captures nothing and may outlive the factory.
    return [] (const juce::String& line) { SelkorEngine::logMessage ("%s", line.toRawUTF8()); };
}

void TopToolbarItemFactory::refreshViewItems()
{
    // Either item may be absent, since an item set need not contain both.
    if (auto* chooser = itemAs<ViewModeToolbarItem> (viewChooserId))
        chooser->refresh();

    if (auto* toggles = itemAs<ViewLanesToolbarItem> (laneTogglesId))
        toggles->refresh();
}

void TopToolbarItemFactory::handToEditor (const juce::String& command)
{
    // Stored before the message is sent, because JUCE delivers a change message later, on the
    // message thread. Another command given before that delivery takes this one's place.
    pendingCommand = command;
    sendChangeMessage();
}

//==============================================================================
juce::ToolbarItemComponent* TopToolbarItemFactory::buildItem (int itemId)
{
    // Ids that share a case make a pair of buttons differing in texts, icon and action. The flag
    // that tells them apart is captured by value, as the callback runs long after this call has
    // returned.
    switch (itemId)
    {
        case logoId: return createLogo();

        case copyId:
        case newId:
        {
            const auto copy = itemId == copyId;
            auto* button = createBarButton (itemId, copy ? "copy" : "new", copy ? "menu-copy" : "menu-new",
                                            copy ? "Copy preset" : "New preset", copy ? "Copy" : "New Init");
            button->onClick = [this, copy] { handToEditor (copy ? "copy" : "new"); };
            return button;
        }

        case previousPresetId:
        case nextPresetId:
        {
            const auto next = itemId == nextPresetId;
            auto* button = createBarButton (itemId, next ? "next" : "previous", next ? "toolbar-next" : "toolbar-previous",
                                            next ? "Next preset" : "Previous preset", next ? "Next Preset" : "Previous Preset");
            button->iconNudge = next ? 1 : 2;   // both lean towards the preset list between them
            button->repaint();
            // An item hides once the bar's shed level is above its own, so level 4 holds out until
            // the bar reaches 5. The preset list has the same level, which keeps the arrows from
            // staying without the list between them.
            button->shedLevel = 4;
            button->onClick = [this, next] { stepPreset (next); };
            return button;
        }

        case presetListId:
        {
            auto* list = new PresetListToolbarComboBox (itemId, engine, *this);
            list->shedLevel = 4;
            return list;
        }

        case saveId:
        {
            auto* button = createBarButton (itemId, "save", "menu-save", "Save preset", "Save Preset");
            // One below the preset group: at bar level 4 the save button is hidden while the list
            // and its arrows still show.
            button->shedLevel = 3;
            button->onClick = [this] { savePreset(); };
            return button;
        }

        case deleteId:
        {
            auto* button = createBarButton (itemId, "delete", "menu-remove", "Delete preset", "Delete Preset");
            button->onClick = [this] { deletePreset(); };
            return button;
        }

        case undoId:
        case redoId:
        {
            const auto isUndo = itemId == undoId;
            auto* button = createBarButton (itemId, isUndo ? "undo" : "redo", isUndo ? "menu-undo" : "menu-redo",
                                            isUndo ? "Undo" : "Redo", isUndo ? "Undo" : "Redo");
            // Redo goes first, from bar level 1 on; undo stays through levels 1 and 2 and goes at
            // 3.
            button->shedLevel = isUndo ? 2 : 0;
            // Taken once, as the button is built, so that it starts out right; this line does not
            // follow later changes of the undo history.
            button->setEnabled (isUndo ? engine.undoManager.canUndo() : engine.undoManager.canRedo());
            button->onClick = [this, isUndo]
            {
                if (isUndo)
                    engine.undo();
                else
                    engine.redo();
            };
            return button;
        }

        case playId:
        case stopId:
        {
            const auto isPlay = itemId == playId;
            auto* button = createBarButton (itemId, isPlay ? "play" : "stop", isPlay ? "toolbar-play" : "toolbar-stop",
                                            isPlay ? "Play" : "Stop", isPlay ? "Play" : "Stop");
            button->onClick = [this, isPlay]
            {
                if (isPlay)
                    engine.play();
                else
                    engine.stop();
            };
            return button;
        }

        case syncChipId: return createSyncChip();

        case menuId:
        {
            auto* button = createBarButton (itemId, "menu", "toolbar-menu", "Menu", "Menu");
            button->onClick = [this] { showMainMenu(); };
            // Runs whatever onClick holds at that moment, so the context gesture and the click
            // open the same menu. The safe pointer makes the call do nothing once the button is
            // deleted.
            selkor::setContextOpener (*button, [target = juce::Component::SafePointer<BarIconButton> (button)]
            {
                if (auto* live = target.getComponent(); live != nullptr && live->onClick != nullptr)
                    live->onClick();
            });
            return button;
        }

        case viewChooserId: return new ViewModeToolbarItem (itemId, engine, *this);

        case laneTogglesId:
        {
            auto* toggles = new ViewLanesToolbarItem (itemId, engine, *this);
            // The highest level given to an item here, so the lane toggles hide only at bar level
            // 6.
            toggles->shedLevel = 5;
            return toggles;
        }

        // The empty second argument is the spacer's own; no callback or shed level is set on it
        // here.
        case transportSpacerId: return new HideableToolbarSpacer (itemId, {});
        case timeSignatureId:   return new TimeSignatureToolbarItem (itemId, engine);

        case fillSwitchId:
        {
            auto* toggle = createSwitch (itemId, "Fill", "toolbar-fill");
            toggle->setTitle ("Fill");
            toggle->isOn = [this] { return engine.fillActive(); };
            toggle->onToggle = [this] { engine.flipFillActive(); };
            toggle->setDescription ("While on, steps with a Fill trig condition play and Not Fill steps rest.");
            // Comes last, after isOn and onToggle are in place, so that a refresh which asks for
            // the state finds its callback; the other two switches keep the same order.
            toggle->refresh();
            return toggle;
        }

        case directorSwitchId:
        {
            auto* toggle = createSwitch (itemId, "Director", "toolbar-director");
            // Both must hold: an engine outside a bond shows the switch off, whatever lead
            // answers.
            toggle->isOn = [this] { return facts.bonded() && facts.lead(); };
            // Claims the lead whichever way the switch stands; the callback does not look at its
            // state.
            toggle->onToggle = [this] { engine.claimLead(); };
            toggle->noteText = [this] { return directorNote(); };
            toggle->setDescription ("While on, this Selkor leads the bond: you edit here, and the other Selkors "
                                    "each play their own part.");
            toggle->refresh();
            return toggle;
        }

        case demoSoundSwitchId:
        {
            auto* toggle = createSwitch (itemId, "Demo", "toolbar-demo-sound");
            toggle->setTitle ("Demo sound");
            toggle->isOn = [this] { return engine.isDemoSoundEnabled(); };
            // Turns round the engine's state at the moment of the press, not a state remembered by
            // the switch, so a change made elsewhere in between is respected.
            toggle->onToggle = [this] { engine.setDemoSoundEnabled (! engine.isDemoSoundEnabled()); };
            toggle->noteText = [this] { return demoSoundNote(); };
            toggle->onContextMenu = [this] (const juce::MouseEvent&) { showDemoSoundMenu(); };
            toggle->setDescription ("Plays what Selkor writes through a built-in sound. Switch it off when your "
                                    "own synths play.");
            toggle->refresh();
            return toggle;
        }

        case bondChipId:     return new BondChip (itemId, engine);
        case fixedSpacerId:  return new FixedToolbarSpacer (itemId);
        case separatorId:    return new selkor::toolbar::ShedSeparator (itemId);
        case centringSpacerId: return new selkor::toolbar::CentringSpacer (itemId, viewChooserId);

        default:
            // JUCE's toolbar adds nothing for a null, so an unknown id, say from a saved layout,
            // is passed over.
            return nullptr;
    }
}

BarIconButton* TopToolbarItemFactory::createBarButton (int itemId, const juce::String& label, const juce::String& iconName,
                                                       const juce::String& title, const juce::String& tooltip)
{
    auto* button = new BarIconButton (itemId, label, true, iconName, iconLog());
    // Title and tooltip are kept apart because JUCE gives the title to screen readers and shows
    // the tooltip under the mouse: the button for newId is announced as "New preset" and shows
    // "New Init".
    button->setTitle (title);
    button->setTooltip (tooltip);
    return button;
}

ToggleSwitch* TopToolbarItemFactory::createSwitch (int itemId, const juce::String& title, const juce::String& iconName)
{
    return new ToggleSwitch (itemId, title, selkor::loadSvgIcon (iconName, juce::Colour (topToolbarAmber), iconLog(), -1.0f));
}

juce::ToolbarItemComponent* TopToolbarItemFactory::createLogo()
{
    // The last argument is called by the button when it needs the activity, and each call copies
    // the engine's render status anew.
    auto* button = new LogoToolbarButton (logoId, engine.getBuildLine(), makeLogoMark(), nullptr,
                                          [this] { return copyActivitySnapshot (engine.clipRenderStatus); });
    button->onClick = [this] { handToEditor ("about"); };
    button->setTitle ("About");
    button->setTooltip ("Show About");
    // True only for a bonded member that does not lead. Inside a bond it is the opposite of the
    // Director switch's isOn; outside one both are false.
    button->markPredicate = [this] { return facts.bonded() && ! facts.lead(); };
    return button;
}

juce::ToolbarItemComponent* TopToolbarItemFactory::createSyncChip()
{
    auto* chip = new SyncChip (syncChipId, engine);

    if (auto* owner = getEditor())
        owner->hoverBubbleManager().registerValue (chip->getTempoSlider(),
            [this, slider = juce::Component::SafePointer<juce::Slider> (&chip->getTempoSlider())]
            {
                // The value is read when the bubble asks, so the lines follow the slider. The
                // registration may outlast the chip, and then an empty list is the answer.
                return slider != nullptr ? tempoLines (slider->getValue()) : juce::StringArray();
            });

    return chip;
}

//==============================================================================
int TopToolbarItemFactory::logoMarkMargin (int height) const
{
    // The picture's own proportions, read once per process.
    static const auto pictureBounds = []
    {
        // A mark that cannot be made leaves an empty rectangle, which the test further down turns
        // into a margin of 0. The drawable is needed only for its bounds and is dropped at once.
        const auto mark = makeLogoMark();
        return mark != nullptr ? mark->getDrawableBounds() : juce::Rectangle<float>();
    }();

    // Stands in until a logo exists and its mark area has a size; from then on the real area
    // replaces both numbers, and the height passed in no longer counts.
    auto boxWidth = 150.0f, boxHeight = (float) height;

    if (auto* shown = getLogo())
    {
        if (const auto area = shown->markArea(); area.getWidth() > 0 && area.getHeight() > 0)
        {
            boxWidth = (float) area.getWidth();
            boxHeight = (float) area.getHeight();
        }
    }

    const auto pw = pictureBounds.getWidth(), ph = pictureBounds.getHeight();

    // Keeps the division by the picture's width below from a zero.
    if (boxWidth <= 0.0f || boxHeight <= 0.0f || pw <= 0.0f || ph <= 0.0f)
        return 0;

    // Half the height left free when the picture is fitted to the box's width. A 200 x 40 picture
    // in a box of 150 x 40 becomes 30 high and leaves 5 above and below. A 100 x 40 picture would
    // become 60 high, is held to 40 and leaves 0.
    return std::max (0, juce::roundToInt ((boxHeight - std::min (boxWidth * ph / pw, boxHeight)) * 0.5f));
}

//==============================================================================
TopToolbarItemFactory::FixedToolbarSpacer::FixedToolbarSpacer (int itemId)
    : juce::ToolbarItemComponent (itemId, {}, false)
{
    // Clicks on the gap fall through to the toolbar behind it.
    setInterceptsMouseClicks (false, false);
}

bool TopToolbarItemFactory::FixedToolbarSpacer::getToolbarItemSizes (int depth, bool vertical, int& preferred,
                                                                     int& minimum, int& maximum)
{
    // JUCE's toolbar hides an item that answers false and gives it no room, so the sizes need not
    // be set.
    if (vertical)
        return false;

    // A depth of 32 gives 5 and a depth of 2 gives 0. All three sizes are equal, so the toolbar
    // can neither stretch nor squeeze the gap when it shares out the row.
    const auto size = juce::roundToInt (depth / 6.0);
    preferred = minimum = maximum = size < 1 ? 0 : size;
    return true;
}
}
