#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The channel distribution mode of melodic device A or B, its texts and its menu. A mode is
    0 (one channel), 1..15 (round robin over mode + 1 channels), 16..30 (random over mode - 14
    channels) or 31..45 (random over mode - 29 channels, never the same twice in a row).
    Message thread for the menu; the texts anywhere. */
namespace DistributeMode
{
    constexpr int reseedItemId = 200;
    constexpr int diceIconId = 10;

    /** "Single", "RR n", "RA n", "RO n"; "?" for a value that is no mode. */
    juce::String shortLabel (int mode);

    /** "Single channel", "Round Robin, n channels", ...; empty for a value that is no mode. */
    juce::String longForm (int mode);

    /** The menu for the current mode: "Single Channel" (id 1), the three sub-menus of
        "2 Channels" .. "16 Channels" (ids 2..16, 17..31, 32..46), and "Re-seed Spread"
        (enabled only for the random modes). */
    juce::PopupMenu buildMenu (int currentMode);

    /** The mode a chosen id stands for: id - 1 for ids 1..46, else -1. */
    int modeForItemId (int itemId) noexcept;
}
