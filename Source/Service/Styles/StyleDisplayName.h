#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
    /** Display words for a style, flavour or section id: "deep_house" gives "Deep House",
        "uk-garage" "UK-Garage", "lofiHipHop" "Lofi Hip Hop", "x_ray" "X-Ray". Words split at
        " ", "-" (both kept), "_" (a space) and between a lower-case and an upper-case letter;
        known acronyms are upper-cased, small words after the first are lower-cased, words
        already in mixed capitals stay as written. Pure; any thread. */
    juce::String displayNameFromId (const juce::String& id);
}
