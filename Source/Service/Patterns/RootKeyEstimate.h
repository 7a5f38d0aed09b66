#pragma once

/** The root key a melodic line most likely stands in: the most frequent key 0..11 among its
    unmuted steps, or among all its steps when every step is muted; keys outside 0..11 are not
    counted; a tie goes to the lower key; 0 without steps or without any key 0..11.
    keys and mutes hold count values each (a mute is any non-zero value). Any thread. */
int estimateRootKey (const int* keys, const int* mutes, int count) noexcept;
