#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SelkorEngine;

namespace Gui { class AutomationControlsPanel; }

/** What an automation lane drives, picked from its lane menu: a parameter of a device of the
    device database, one of the 128 MIDI controllers, aftertouch or pitch bend from "Generic
    Controls", or nothing ("Remove Selection"). A pick writes the lane's definition (the
    "parameter_" keys) with its type, number, name, range, default and baseline, through the
    engine's undo manager and inside whatever transaction is open. The menu is built afresh from
    the database at every click and the database is only read; nothing is kept between uses.
    Message thread. */
namespace Gui::DeviceDatabasePicker
{
    /** Menu item ids; 1 and up are database parameter ids, 0 is a dismissed menu. */
    enum MenuId
    {
        removeSelectionId = -256,
        aftertouchId = -1,
        pitchbendId = -2,
        firstControllerId = -3,      // controller n is -(n + 3)
        lastControllerId = -130,
        versionRowId = -257
    };

    /** The device of the built-in list. */
    inline constexpr const char* genericDevice = "Generic Controls";

    /** The names of controllers 0 to 127 as the MIDI 1.0 table writes them; empty outside. */
    juce::String controllerName (int number);

    /** The lane's baseline percentage for a default within min..max: 100 x (default - min) /
        (max - min) to the nearest integer, ties to even, held in 0..100; 0 when max equals min. */
    int baselineForDefault (int minimum, int maximum, int defaultValue) noexcept;

    /** How the lane controls show a pick: the name field, the number field and the type button
        (each given the text to show), and the refresh of the type's description. Any may be
        empty. */
    struct Fields
    {
        std::function<void (const juce::String&)> showName;
        std::function<void (const juce::String&)> showNumber;
        std::function<void (const juce::String&)> showType;
        std::function<void()> describeType;
    };

    /** The controls' name field, number field (both notifying, so their handlers store the
        lane's "name" and "number"), type button and type description. */
    Fields fieldsOf (AutomationControlsPanel& controls);

    /** Fills menu with the lane menu of automation lane 11..42 from the database file. False,
        and the menu untouched, when the file is missing or does not open or the lane has no
        record. Query errors go to the log; the menu holds whatever rows arrived. */
    bool buildLaneMenu (SelkorEngine& engine, int lane, const juce::File& databaseFile, juce::PopupMenu& menu);

    /** Applies a menu result to the lane (see MenuId); 0 and ids not in the menu do nothing. A
        database parameter is read before anything is removed, so a database that does not open
        leaves the old definition in place; a parameter that no longer exists removes the
        definition and nothing else. */
    void applyLaneMenuChoice (SelkorEngine& engine, int lane, const juce::File& databaseFile, int id,
                              const Fields& fields);

    /** One of the built-in definitions: device "Generic Controls", the name, the controller number
        as "parameter_cc_msb" when it is 0 or more, the type and the range. */
    void applyGenericDefinition (SelkorEngine& engine, int lane, const juce::String& name, int type,
                                 const juce::String& typeText, int number, int minimum, int maximum,
                                 int defaultValue, const Fields& fields);

    /** The lane menu button's action: builds the menu for the lane from the resources folder's
        database and shows it under the button; the chosen id is applied while the button
        exists. False when there is no menu to show (nothing is reported then). */
    bool showLaneMenu (SelkorEngine& engine, int lane, const juce::File& resourcesFolder, juce::Component& button,
                       Fields fields);
}
