#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SelkorEngine;

namespace Gui
{
    /** The bond menu: start, join, name, cast, direct and break a bond. The bond chip and the
        sync chip each own one; the owner component is the menu's target, gives it its
        look-and-feel, guards its asynchronous callbacks and leads to the editor its dialogs open
        in. Message thread only. */
    class BondMenu
    {
    public:
        enum ItemId : int
        {
            startBondId = 1,
            joinBondId = 2,
            breakBondId = 3,
            bondNameId = 4,
            castChordId = 5,
            castMelodicId = 6,
            castRhythmId = 7,
            castNoneId = 8,
            directId = 9,
            firstChannelId = 500,     // 500 + 16 x kind + channel - 1
            lastChannelId = 547,
            firstJoinRowId = 1000     // the join list: 1000 + row
        };

        BondMenu (SelkorEngine&, juce::Component& owner);

        /** Runs after every action that may change what the owner shows. */
        std::function<void()> onChanged;

        /** The whole menu with its header, shown at the owner; a choice made after the owner is
            gone does nothing. */
        void show();

        /** The bond items; bonded, the header with the bond's name comes first when asked for. */
        void addItems (juce::PopupMenu& menu, bool withHeader);

        /** The bond items as one sub-menu named after the bond. */
        void addBondSubMenu (juce::PopupMenu& menu);

        /** Carries out a bond item; false (and nothing happens) for any other id. */
        bool handleResult (int itemId);

        void startBond();
        void joinBond();
        /** Asks first when joining would replace this instance's piece inside an editor. */
        void confirmThenJoin (const juce::Uuid& groupId, const juce::String& groupName);
        void joinNow (const juce::Uuid& groupId);
        void editBondName();

        /** The width and height the dialogs open at. */
        static constexpr int nameDialogWidth = 320, nameDialogHeight = 132;
        static constexpr int confirmDialogWidth = 360, confirmDialogHeight = 168;

    private:
        void changed();
        void flipEmitBits (std::uint64_t bits);
        void addCastSubMenu (juce::PopupMenu& menu);
        void addDirectorRow (juce::PopupMenu& menu);

        SelkorEngine& engine;
        juce::Component& owner;
    };

    /** The channel items ("Ch n", ids 500 + 16 x kind + n - 1, ticked when sent) of one part:
        kind 0 chord, 1 melodic, 2 rhythm. Melodic channels take their device's colour and spread
        tag, device A first. False, adding nothing, without channels or for a single channel that
        is sent already. Message thread. */
    bool addBondChannelItems (SelkorEngine&, juce::PopupMenu& menu, int kind);

    /** The bond's name as its bus stores it; empty without a bus. Message thread. */
    juce::String storedBondName (const SelkorEngine&);

    /** The bond's members whose heartbeat has not stopped; 0 without a bus. Message thread. */
    int liveBondMemberCount (const SelkorEngine&);

    /** "1 Selkor in this bond", "3 Selkors in this bond". */
    juce::String bondMemberCountLine (int members);
}
