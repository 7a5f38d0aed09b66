#pragma once

#include <juce_core/juce_core.h>

/** The engine's lists of the state root's property names, and the class tests built on them.

    A change of a root property of the view, device or routing class is local to this instance
    (no content change, not shared with a bond); preset loading asks after the view, device and
    seed classes; rootPropertyNames is every property the root may hold, in the root's order, and
    what a tree keeps when the routing settings are written into it.

    Membership is an exact, case-sensitive comparison ("Bpm" is not "bpm"). The view class is also
    held as identifiers, compared by identity, for the listeners that receive identifiers.
    Built once by the engine; afterwards any thread may read it. */
class RootPropertyClasses
{
public:
    RootPropertyClasses();

    bool isViewProperty (const juce::String& name) const        { return viewPropertyNames.contains (name); }
    bool isViewProperty (const juce::Identifier& name) const    { return viewPropertyIds.contains (name); }
    bool isDeviceProperty (const juce::String& name) const      { return devicePropertyNames.contains (name); }
    bool isSeedProperty (const juce::String& name) const        { return seedPropertyNames.contains (name); }
    bool isRoutingProperty (const juce::String& name) const     { return routingPropertyNames.contains (name); }
    bool isRootProperty (const juce::String& name) const        { return rootPropertyNames.contains (name); }

    /** In the view, device or routing class: a change of it stays with this instance. */
    bool isLocalProperty (const juce::String& name) const;

    const juce::StringArray viewPropertyNames;      // 27
    const juce::StringArray devicePropertyNames;    // 12
    const juce::StringArray seedPropertyNames;      // 1
    const juce::StringArray routingPropertyNames;   // 8
    const juce::StringArray rootPropertyNames;      // 73
    const juce::Array<juce::Identifier> viewPropertyIds;

private:
    JUCE_DECLARE_NON_COPYABLE (RootPropertyClasses)
};
