/*
 * Builds the bond menu and carries out its choices: starting, joining, naming, casting, directing
 * and leaving a bond. Items are made afresh from the engine's state each time, and an item id
 * travels through the menu callback to handleResult(), which acts on the engine and then reports
 * through onChanged. The same items can be shown as the owner's own popup or placed as a submenu
 * in another menu, whose owner passes the chosen id back. Joining and renaming take a further
 * step, a second menu or a dialog in the editor, and report again when that step completes. The
 * channel item ids encode bits of the emit mask, so building and handling have to agree on their
 * layout.
 */
#include "Gui/Toolbar/BondMenu.h"

#include "Gui/Toolbar/FlowStrip.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextField.h"
#include "Gui/Toolbar/ToolbarItemFunctions.h"
#include "Selkor.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

namespace
{
    constexpr int bondMenuBondIcon = 58;
    constexpr int bondMenuDirectorIcon = 59;
    constexpr int bondMenuBreakIcon = 75;
    constexpr int bondMenuTickMark = 1;

    // The emit mask holds 16 channel bits per kind, the lowest being channel 1: kind 1 covers bits
    // 16 to 31, the mask 0xFFFF0000.
    constexpr std::uint64_t bondMenuField (int kind) noexcept { return std::uint64_t { 0xFFFF } << (16 * kind); }

    /** The look of both dialogs: black, the white title and a grey rule under it. */
    void paintBondDialogFrame (juce::Graphics& g, juce::Component& dialog, const juce::String& title)
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        // The title ends at y = 32 and the rule lies at 38, so both dialogs start their content
        // below that: the name field at 54, the message at 52.
        g.drawText (title, juce::Rectangle<int> (12, 10, juce::jmax (0, dialog.getWidth() - 24), 22),
                    juce::Justification::centredLeft, true);
        g.setColour (selkor::palette::darkGrey);
        g.drawHorizontalLine (38, 12.0f, (float) juce::jmax (12, dialog.getWidth() - 12));
    }

    /** Lays the two buttons 90 x 28 at the bottom right of the area, the second left of the first. */
    void placeBondDialogButtons (juce::Rectangle<int>& inner, juce::Button& right, juce::Button& left)
    {
        // The row is cut from the caller's rectangle, which afterwards holds only the space above
        // the buttons. The jmin calls keep the pieces inside an area that is too small.
        auto row = inner.removeFromBottom (juce::jmin (28, inner.getHeight()));
        right.setBounds (row.removeFromRight (juce::jmin (90, row.getWidth())));
        row.removeFromRight (juce::jmin (8, row.getWidth()));
        left.setBounds (row.removeFromRight (juce::jmin (90, row.getWidth())));
    }

    /** Asks for the bond's new name. Return and "Rename" commit a name that is not blank;
        Escape, as "Cancel", closes it. */
    class BondNameDialog : public juce::Component
    {
    public:
        BondNameDialog (const juce::String& currentName, std::function<void (juce::String)> renameCallback)
            : onRename (std::move (renameCallback))
        {
            setName ("Bond name");
            field.setText (currentName, false);
            // Typing replaces the old name at once, with no need to delete it first.
            field.setSelectAllWhenFocused (true);
            field.onReturnKey = [this] { commit(); };

            // The field keeps Escape from the modal around it.
            field.onEscapeKey = [this] { dismissEnclosingModal (this); };
            renameButton.onClick = [this] { commit(); };
            cancelButton.onClick = [this] { dismissEnclosingModal (this); };
            addAndMakeVisible (field);
            addAndMakeVisible (renameButton);
            addAndMakeVisible (cancelButton);
        }

        ~BondNameDialog() override = default;

        void visibilityChanged() override
        {
            if (isVisible())
                focusField();
        }

        /** Gives the field the keyboard focus once the dialog shows; the modal takes the focus
            itself when it opens, so the opener calls this afterwards too. */
        void focusField()
        {
            // A component can take the keyboard focus only while it is on screen, and
            // visibilityChanged() may come before that, so an early call does nothing.
            if (isShowing())
                field.grabKeyboardFocus();
        }

        void paint (juce::Graphics& g) override { paintBondDialogFrame (g, *this, "Bond name"); }

        void resized() override
        {
            auto inner = getLocalBounds().reduced (12);
            inner.removeFromTop (juce::jmin (34, inner.getHeight()));
            inner.removeFromTop (juce::jmin (8, inner.getHeight()));
            field.setBounds (inner.removeFromTop (juce::jmin (26, inner.getHeight())));
            placeBondDialogButtons (inner, renameButton, cancelButton);
        }

    private:
        void commit()
        {
            const auto name = field.getText().trim();

            // A blank name is not passed on, but the dialog closes all the same and the old name
            // stays.
            if (name.isNotEmpty() && onRename != nullptr)
                onRename (name);

            // Comes last because the dismissal may destroy this dialog; no member may be touched
            // after it.
            dismissEnclosingModal (this);
        }

        Gui::TextField field;
        juce::TextButton renameButton { "Rename" };
        juce::TextButton cancelButton { "Cancel" };
        std::function<void (juce::String)> onRename;
    };

    /** Asks before an action; the confirm button closes the dialog and then runs the action, so
        the action still runs once the dialog is gone. */
    class BondConfirmDialog : public juce::Component
    {
    public:
        BondConfirmDialog (const juce::String& titleText, const juce::String& messageText,
                           const juce::String& confirmText, std::function<void()> confirmCallback)
            : title (titleText), confirmButton (confirmText), onConfirm (std::move (confirmCallback))
        {
            setName (title);
            message.setText (messageText, juce::dontSendNotification);
            message.setFont (juce::Font (13.0f));
            message.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.75f));
            message.setJustificationType (juce::Justification::topLeft);
            message.setMinimumHorizontalScale (1.0f);   // wrap the sentence rather than squeeze it
            confirmButton.onClick = [this]
            {
                // Moved to a local because the dismissal may destroy the dialog and its members.
                // Clearing the member also means a second click finds no action to run.
                auto callback = std::move (onConfirm);
                onConfirm = nullptr;
                dismissEnclosingModal (this);

                if (callback != nullptr)
                    callback();
            };
            cancelButton.onClick = [this] { dismissEnclosingModal (this); };
            addAndMakeVisible (message);
            addAndMakeVisible (confirmButton);
            addAndMakeVisible (cancelButton);
        }

        ~BondConfirmDialog() override = default;

        void paint (juce::Graphics& g) override { paintBondDialogFrame (g, *this, title); }

        void resized() override
        {
            auto inner = getLocalBounds().reduced (12);
            inner.removeFromTop (juce::jmin (34 + 6, inner.getHeight()));
            placeBondDialogButtons (inner, confirmButton, cancelButton);
            // The buttons have already been cut off the bottom, so the message fills what is left
            // and wraps within it.
            message.setBounds (inner);
        }

    private:
        juce::String title;
        juce::Label message;
        juce::TextButton confirmButton;
        juce::TextButton cancelButton { "Cancel" };
        std::function<void()> onConfirm;
    };

    juce::String bondMenuJoinRowText (const BrainGroupInfo& group)
    {
        // A group "Band" of two reads "Band  2 members  Bass, Drums"; a nameless one starts with
        // "Bond", and the last part is left out when no member names are known.
        auto text = (group.name.isNotEmpty() ? group.name : juce::String ("Bond")) + "  "
                    + juce::String (group.memberCount) + (group.memberCount == 1 ? " member" : " members");

        if (! group.memberNames.isEmpty())
            text << "  " << group.memberNames.joinIntoString (", ");

        return text;
    }
}

namespace Gui
{
    juce::String storedBondName (const SelkorEngine& engine)
    {
        // Empty both without a bus and for a bond that has no name, so callers that need a title
        // put "Bond" in its place.
        const auto* bus = engine.bondBus();
        return bus != nullptr ? bus->readGroupName() : juce::String();
    }

    int liveBondMemberCount (const SelkorEngine& engine)
    {
        const auto* bus = engine.bondBus();

        if (bus == nullptr)
            return 0;

        const auto members = bus->readMembers();
        // Members marked stale still stand in the list but are not counted, so the number can be
        // lower than the length of the list.
        return (int) std::count_if (members.begin(), members.end(), [] (const BondMember& m) { return ! m.stale; });
    }

    juce::String bondMemberCountLine (int members)
    {
        return juce::String (members) + (members == 1 ? " Selkor in this bond" : " Selkors in this bond");
    }

    bool addBondChannelItems (SelkorEngine& engine, juce::PopupMenu& menu, int kind)
    {
        auto channels = engine.getChannelsInUse (kind);
        channels.sort();

        // A false answer means that nothing was added and the caller should offer no channel menu.
        if (channels.isEmpty())
            return false;

        const auto emit = engine.getBondEmit();
        const auto isSent = [&] (int channel) { return (emit & emitBit ((BondChannelKind) kind, channel)) != 0; };

        // A single channel that is already sent leaves nothing to pick. A single one that is not
        // sent still gets a menu, so that it can be switched on.
        if (channels.size() == 1 && isSent (channels.getFirst()))
            return false;

        // Only kind 1 is divided between the two devices; for the other kinds both ranges stay
        // empty and the items get no colour or range tag.
        const auto deviceA = kind == 1 ? deviceChannelRange (engine, false) : juce::Array<int>();
        const auto deviceB = kind == 1 ? deviceChannelRange (engine, true) : juce::Array<int>();

        for (const auto channel : channels)
        {
            juce::PopupMenu::Item item ("Ch " + juce::String (channel));
            // The offset from firstChannelId is the bit number in the emit mask: channel 10 of
            // kind 2 gives 32 + 9 = 41. The click handlers shift by that same offset, so a change
            // to this formula has to be made there too.
            item.itemID = BondMenu::firstChannelId + 16 * kind + channel - 1;
            item.isTicked = isSent (channel);

            // Device A is tried first and the first match ends the loop, so a channel in both
            // ranges gets device A's red and tag.
            for (const auto deviceIsB : { false, true })
            {
                if (! (deviceIsB ? deviceB : deviceA).contains (channel))
                    continue;

                item.colour = deviceIsB ? selkor::palette::softBlue : selkor::palette::red;

                if (const auto spread = engine.deviceDistributeMode (deviceIsB); spread > 0)
                    item.text << " " << rangeTag (spread);

                break;
            }

            selkor::menu::setItemMark (item, bondMenuTickMark, 0);
            menu.addItem (std::move (item));
        }

        return true;
    }

    //==============================================================================
    BondMenu::BondMenu (SelkorEngine& engineToUse, juce::Component& ownerComponent)
        : engine (engineToUse), owner (ownerComponent)
    {
    }

    void BondMenu::show()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&owner.getLookAndFeel());
        addItems (menu, true);

        // The guard watches the owner, while the callback also uses this object. A BondMenu
        // therefore has to live as long as its owner component, as it does when it is a member of
        // it.
        juce::Component::SafePointer<juce::Component> guard (&owner);
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&owner),
                            selkor::menu::Trigger::anchored, [this, guard] (int itemId)
                            {
                                if (guard != nullptr)
                                    handleResult (itemId);
                            });
    }

    void BondMenu::addItems (juce::PopupMenu& menu, bool withHeader)
    {
        // An unbonded instance gets a header here whatever withHeader says, which is why
        // addBondSubMenu() builds these two items itself.
        if (! engine.isBonded())
        {
            menu.addSectionHeader ("Bond");
            selkor::menu::addItem (menu, startBondId, "Start bond", bondMenuBondIcon, true);
            selkor::menu::addItem (menu, joinBondId, "Join bond", bondMenuBondIcon, true);
            return;
        }

        // Left out in a submenu, where the submenu's own title already shows the name.
        if (withHeader)
        {
            const auto name = storedBondName (engine);
            menu.addSectionHeader (name.isNotEmpty() ? name : juce::String ("Bond"));
        }

        selkor::menu::addItem (menu, bondNameId, "Bond name", bondMenuBondIcon, true);
        menu.addSeparator();

        // A passive standalone member gets no cast choices, and an instance that already leads
        // gets no director row.
        if (! engine.isPassiveStandaloneMember())
            addCastSubMenu (menu);

        if (! engine.isLead())
            addDirectorRow (menu);

        menu.addSeparator();
        selkor::menu::addItem (menu, breakBondId, "Break bond", bondMenuBreakIcon, true);
    }

    void BondMenu::addCastSubMenu (juce::PopupMenu& menu)
    {
        struct Part { int id; const char* text; int kind; int roleBit; };
        // The ids have to be consecutive in the order of the kinds, because handleResult() gets
        // the kind as id minus castChordId. The role bit is 1 shifted by the kind: 1, 2, 4.
        const Part parts[] { { castChordId, "Chord", 0, 1 }, { castMelodicId, "Melodic", 1, 2 }, { castRhythmId, "Rhythm", 2, 4 } };
        const auto role = engine.getBondRole();
        juce::PopupMenu cast;

        for (const auto& part : parts)
        {
            selkor::menu::addRadioItem (cast, part.id, part.text, true, (role & part.roleBit) != 0,
                                        juce::Colours::transparentBlack, 0, 0);
            juce::PopupMenu channels;

            // The channel submenu appears only when there is something to choose; the part's own
            // row is there in either case.
            if (addBondChannelItems (engine, channels, part.kind))
                selkor::menu::addSubMenu (cast, juce::String (part.text) + " channels", std::move (channels), 0, true, false);
        }

        cast.addSeparator();
        selkor::menu::addRadioItem (cast, castNoneId, "None", true, role == 0, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addSubMenu (menu, "Cast as", std::move (cast), bondMenuBondIcon, true, false);
    }

    void BondMenu::addDirectorRow (juce::PopupMenu& menu)
    {
        const auto election = engine.electLead();

        // When a standalone app wins the election, a note naming it replaces the item, so
        // claimLead() cannot be reached from this menu.
        if (election.found && election.standalone)
        {
            const auto name = election.memberName.isNotEmpty() ? election.memberName : juce::String ("Selkor App");
            selkor::menu::addNote (menu, "Direct from here - " + name + " directs this bond");
        }
        else
        {
            selkor::menu::addItem (menu, directId, "Direct from here", bondMenuDirectorIcon, true);
        }
    }

    void BondMenu::addBondSubMenu (juce::PopupMenu& menu)
    {
        juce::PopupMenu items;

        if (engine.isBonded())
        {
            addItems (items, false);
            const auto name = storedBondName (engine);
            selkor::menu::addSubMenu (menu, name.isNotEmpty() ? name : juce::String ("Bond"), std::move (items),
                                      bondMenuBondIcon, true, engine.isPassiveStandaloneMember());
            return;
        }

        selkor::menu::addItem (items, startBondId, "Start bond", bondMenuBondIcon, true);
        selkor::menu::addItem (items, joinBondId, "Join bond", bondMenuBondIcon, true);
        selkor::menu::addSubMenu (menu, "Bond", std::move (items), bondMenuBondIcon, true, false);
    }

    // Answers false for an id that is not one of the bond's, so the owner of a larger menu can go
    // on to its own items.
    bool BondMenu::handleResult (int itemId)
    {
        switch (itemId)
        {
            case startBondId:    startBond(); break;
            case joinBondId:     joinBond(); break;
            case breakBondId:    engine.leaveBond(); break;
            case bondNameId:     editBondName(); break;
            case castChordId:
            case castMelodicId:
            case castRhythmId:
            {
                const auto field = bondMenuField (itemId - castChordId);
                const auto emit = engine.getBondEmit();
                // One channel on is enough for the part to count as cast, and then all 16 go off;
                // otherwise all 16 go on. With emit 0x00040001, "Melodic" gives 0x00000001, and a
                // second press 0xFFFF0001: the earlier selection of channels is not restored.
                engine.setBondEmit ((emit & field) != 0 ? emit & ~field : emit | field);
                break;
            }
            case castNoneId:     engine.setBondRoleBits (0); break;
            case directId:       engine.claimLead(); break;
            default:
                if (itemId < firstChannelId || itemId > lastChannelId)
                    return false;

                // The range check above comes first, so the shift only sees offsets that belong to
                // channel items.
                flipEmitBits (std::uint64_t { 1 } << (itemId - firstChannelId));
                break;
        }

        // Also runs when an action has merely opened a menu or dialog, and again after
        // startBond(), which reports itself. An onChanged handler therefore has to cope with
        // repeated calls and with calls where nothing is different.
        changed();
        return true;
    }

    void BondMenu::flipEmitBits (std::uint64_t bits)
    {
        engine.setBondEmit (engine.getBondEmit() ^ bits);
    }

    void BondMenu::changed()
    {
        if (onChanged != nullptr)
            onChanged();
    }

    void BondMenu::startBond()
    {
        // The probe blocks the message thread for its 150 ms, so that only live bonds count.
        juce::StringArray taken;

        for (const auto& group : engine.brainSync().listGroups (150))
            taken.add (group.name);

        // The names of the bonds found go in with the track name, so that the default can take the
        // names in use into account.
        const auto name = SelkorEngine::defaultBondName (engine.getTrackName(), taken);

        // Zero means success. A failure shows a toast, and changed() is called in both cases, so
        // the owner rereads the true state.
        if (engine.startBond (name) != 0)
            engine.postToast (2, "Could not start the bond");

        changed();
    }

    void BondMenu::joinBond()
    {
        const auto groups = engine.brainSync().listGroups (0);

        // Nothing to list means a toast instead of a menu with only a header.
        if (groups.empty())
        {
            engine.postToast (0, "No bond to join");
            return;
        }

        juce::PopupMenu menu;
        menu.setLookAndFeel (&owner.getLookAndFeel());
        menu.addSectionHeader ("Join bond");

        for (size_t row = 0; row < groups.size(); ++row)
            selkor::menu::addItem (menu, firstJoinRowId + (int) row, bondMenuJoinRowText (groups[row]), 0, groups[row].joinable);

        juce::Component::SafePointer<juce::Component> guard (&owner);
        // The callback holds its own copy of the list, so a row number still points at the bond
        // that was shown in that row, even if bonds come or go while the menu is open.
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&owner),
                            selkor::menu::Trigger::anchored, [this, guard, groups] (int itemId)
                            {
                                const auto row = itemId - firstJoinRowId;

                                // Ids that do not name a row are dropped before they are used as
                                // an index.
                                if (guard == nullptr || row < 0 || row >= (int) groups.size())
                                    return;

                                confirmThenJoin (groups[(size_t) row].groupId, groups[(size_t) row].name);
                            });
    }

    void BondMenu::confirmThenJoin (const juce::Uuid& groupId, const juce::String& groupName)
    {
        // The question is asked only if a piece of one's own would be replaced and there is an
        // editor to show the dialog in. In the other cases the join goes ahead at once.
        auto* editor = engine.hasOwnPiece() ? findEnclosingEditor (owner) : nullptr;

        if (editor == nullptr)
        {
            joinNow (groupId);
            return;
        }

        // A nameless bond drops the first sentence rather than showing a gap in it.
        const auto message = (groupName.isNotEmpty() ? "Joining " + groupName + ". " : juce::String())
                             + "This Selkor takes the bond's pattern, replacing the one loaded here.";
        juce::Component::SafePointer<juce::Component> guard (&owner);
        auto dialog = std::make_unique<BondConfirmDialog> ("Join bond", message, "Join", [this, guard, groupId]
        {
            // The owner can disappear while the question is open; the confirmation then does
            // nothing.
            if (guard != nullptr)
                joinNow (groupId);
        });

        showInScreenModal (*editor, std::move (dialog), confirmDialogWidth, confirmDialogHeight);
    }

    void BondMenu::joinNow (const juce::Uuid& groupId)
    {
        // The outcome is reported even after a failed join, so the display follows the engine and
        // not the request.
        if (engine.joinExistingBond (groupId) != 0)
            engine.postToast (2, "Could not join the bond");

        changed();
    }

    void BondMenu::editBondName()
    {
        auto* editor = findEnclosingEditor (owner);

        // The dialog needs an editor to appear in, and without a bond there is no name to change.
        if (editor == nullptr || ! engine.isBonded())
            return;

        juce::Component::SafePointer<juce::Component> guard (&owner);
        auto dialog = std::make_unique<BondNameDialog> (storedBondName (engine), [this, guard] (juce::String name)
        {
            if (guard == nullptr)
                return;

            // The bus is fetched again when the name is committed, because the bond may have been
            // left while the dialog was open. In that case the name is dropped.
            if (auto* bus = engine.bondBus())
                bus->renameGroup (name);

            changed();
        });

        // Taken before the move, since the unique_ptr is empty afterwards and the dialog belongs
        // to the modal.
        auto* shown = dialog.get();
        showInScreenModal (*editor, std::move (dialog), nameDialogWidth, nameDialogHeight);
        shown->focusField();
    }
}
