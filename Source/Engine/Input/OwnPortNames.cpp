/*
 * Matches a name against three fixed strings, then a prefix with a number.
 */
#include "Engine/Input/OwnPortNames.h"

namespace selkor
{
bool isSelkorInstanceName (const juce::String& name)
{
    if (name == "Selkor" || name == "Selkor Kestrin" || name == "Selkor Kestrin (plugin face)")
        return true;

    if (! name.startsWith ("Selkor "))
        return false;

    const auto number = name.substring (7);

    // Two digits at most, so getIntValue cannot overflow; "17" passes here but fails the range.
    if (number.isEmpty() || number.length() > 2 || number[0] == '0' || ! number.containsOnly ("0123456789"))
        return false;

    const auto n = number.getIntValue();
    return n >= 1 && n <= 16;
}
}
