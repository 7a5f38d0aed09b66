/*
 * Checks how a voice or a melodic line finds its device, part, channel and note for a named rig,
 * and how those routes are written and removed. All of it lives in juce::ValueTree nodes: a
 * voice's routing holds one setup per rig, and a line's setups lie under its device in the melodic
 * routing of the state. Reading falls back to the caller's values when no setup matches. Writing
 * creates the nodes it needs, except for an empty rig, an empty line id or a voice the pattern
 * lacks.
 */
#include "Service/Playback/RigRoutes.h"

#include "Service/Patterns/RhythmPattern.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    constexpr int voiceNumber = 4;

    juce::ValueTree makePattern()
    {
        juce::ValueTree pattern (ids::rhythm);
        // The pattern holds this one voice, so any other number, such as the 9 used below, stands
        // for a missing voice.
        pattern.appendChild (juce::ValueTree (ids::voice, { { ids::index, voiceNumber } }), nullptr);
        return pattern;
    }

    juce::ValueTree makeSetup (const juce::String& rig, std::initializer_list<juce::NamedValueSet::NamedValue> properties)
    {
        juce::ValueTree setup (ids::setup, properties);
        setup.setProperty (ids::rig, rig, nullptr);
        return setup;
    }
}

TEST (RigRoutes, AVoiceWithoutAMatchingSetupGetsTheFallbacks)
{
    auto pattern = makePattern();
    // A setup with an empty rig name must not answer a request for the empty rig, which the first
    // two cases below make.
    getOrCreateVoiceRouting (pattern, voiceNumber, nullptr)
        .appendChild (makeSetup ("", { { ids::device, "Empty" }, { ids::channel, 9 } }), nullptr);
    getOrCreateVoiceRouting (pattern, voiceNumber, nullptr)
        .appendChild (makeSetup ("Studio", { { ids::device, "TR" }, { ids::channel, 9 } }), nullptr);

    struct Case { juce::String rig; int fallbackChannel, channel; };

    // The fallback channel is brought into 1 to 16: 0 and -3 become 1, 20 becomes 16, and 7 stays.
    // Rig names match by exact case, so "studio" does not find "Studio".
    for (const auto& c : { Case { "", 0, 1 }, Case { "", 20, 16 }, Case { "studio", 7, 7 }, Case { "Other", -3, 1 } })
    {
        SCOPED_TRACE (c.rig + " " + juce::String (c.fallbackChannel));
        const auto route = resolveVoiceRoute (pattern, voiceNumber, c.rig, c.fallbackChannel, 42);
        EXPECT_EQ (route.device, "");
        EXPECT_EQ (route.part, "");
        EXPECT_EQ (route.channel, c.channel);
        EXPECT_EQ (route.note, 42);
    }

    EXPECT_EQ (resolveVoiceRoute (pattern, 9, "Studio", 3, 50).channel, 3);
    EXPECT_EQ (resolveVoiceRoute (pattern, voiceNumber, "Studio", 3, 50).device, "TR");
}

TEST (RigRoutes, ASetupOverridesOnlyWhatItHoldsInRange)
{
    struct Case { juce::var channel, note; int expectedChannel, expectedNote; };

    // Channel and note treat bad values differently. A channel is clamped, so -4 gives 1 and 30
    // gives 16, while a note outside 0 to 127 is dropped for the fallback, so 200 and -1 both give
    // 42. The limits 0 and 127 are real notes and are kept.
    for (const auto& c : { Case { {}, {}, 5, 42 }, Case { -4, 200, 1, 42 }, Case { 30, -1, 16, 42 }, Case { 10, 0, 10, 0 },
                           Case { 3, 127, 3, 127 } })
    {
        SCOPED_TRACE (c.channel.toString() + " " + c.note.toString());
        auto pattern = makePattern();
        auto setup = makeSetup ("Live", { { ids::device, "Rytm" }, { ids::part, "Pads" } });

        // A void value stands for a property the setup does not have, so it must not be written at
        // all.
        if (! c.channel.isVoid())
            setup.setProperty (ids::channel, c.channel, nullptr);

        if (! c.note.isVoid())
            setup.setProperty (ids::note, c.note, nullptr);

        getOrCreateVoiceRouting (pattern, voiceNumber, nullptr).appendChild (setup, nullptr);

        const auto route = resolveVoiceRoute (pattern, voiceNumber, "Live", 5, 42);
        EXPECT_EQ (route.device, "Rytm");
        EXPECT_EQ (route.part, "Pads");
        EXPECT_EQ (route.channel, c.expectedChannel);
        EXPECT_EQ (route.note, c.expectedNote);
    }
}

TEST (RigRoutes, WritingAVoiceRoute)
{
    auto pattern = makePattern();
    // Channel 0 is clamped on writing too, so the tree itself holds 1.
    setVoiceRoute (pattern, voiceNumber, "Live", "Rytm", "A", 0, 60, nullptr);

    auto setup = findVoiceRouteSetup (pattern, voiceNumber, "Live");
    ASSERT_TRUE (setup.isValid());
    EXPECT_EQ (setup[ids::device].toString(), "Rytm");
    EXPECT_EQ (setup[ids::part].toString(), "A");
    EXPECT_EQ ((int) setup[ids::channel], 1);
    EXPECT_EQ ((int) setup[ids::note], 60);

    setVoiceRoute (pattern, voiceNumber, "Live", "Rytm", "B", 40, -1, nullptr);
    // Comparing two ValueTree objects asks whether they share one node, so this shows that the
    // second write changed the existing setup and added no other. That is also why the old handle
    // sees channel 16 and the note removed by -1.
    EXPECT_EQ (findVoiceRouteSetup (pattern, voiceNumber, "Live"), setup);
    EXPECT_EQ ((int) setup[ids::channel], 16);
    EXPECT_FALSE (setup.hasProperty (ids::note));

    // The text of the whole tree is compared, so a stray empty node left by a refused write would
    // show as well.
    const auto before = pattern.toXmlString();
    setVoiceRoute (pattern, voiceNumber, "", "X", "Y", 2, 3, nullptr);
    setVoiceRoute (pattern, 9, "Live", "X", "Y", 2, 3, nullptr);
    EXPECT_EQ (pattern.toXmlString(), before);
    EXPECT_FALSE (getOrCreateVoiceRouting (pattern, 9, nullptr).isValid());
    EXPECT_FALSE (getOrCreateVoiceRouteSetup (pattern, voiceNumber, "", nullptr).isValid());
}

TEST (RigRoutes, TheFirstOfTwoSetupsOfOneRigIsUsedAndRemovedFirst)
{
    auto pattern = makePattern();
    auto routing = getOrCreateVoiceRouting (pattern, voiceNumber, nullptr);
    routing.appendChild (makeSetup ("Live", { { ids::device, "First" } }), nullptr);
    routing.appendChild (makeSetup ("Live", { { ids::device, "Second" } }), nullptr);

    EXPECT_EQ (resolveVoiceRoute (pattern, voiceNumber, "Live", 1, 0).device, "First");
    // One call removes one setup. The second setup of the same rig then takes effect, and only the
    // third call finds nothing and returns false.
    EXPECT_TRUE (removeVoiceRoute (pattern, voiceNumber, "Live", nullptr));
    EXPECT_EQ (resolveVoiceRoute (pattern, voiceNumber, "Live", 1, 0).device, "Second");
    EXPECT_TRUE (removeVoiceRoute (pattern, voiceNumber, "Live", nullptr));
    EXPECT_FALSE (removeVoiceRoute (pattern, voiceNumber, "Live", nullptr));
    EXPECT_FALSE (removeVoiceRoute (pattern, voiceNumber, "", nullptr));

    juce::ValueTree state (selkor::stateType);
    setRigPart (state, "A", "Live", "First", "", 2, nullptr);
    // Appended by hand, so that the line holds two setups for one rig.
    findRoutingDevice (state, "A").appendChild (makeSetup ("Live", { { ids::device, "Second" } }), nullptr);

    EXPECT_EQ (readRigPart (state, "A", "Live", 1).device, "First");
    EXPECT_TRUE (removeRigPart (state, "A", "Live", nullptr));
    EXPECT_EQ (readRigPart (state, "A", "Live", 1).device, "Second");
}

TEST (RigRoutes, LinePartsResolveWithTheirFallbackChannel)
{
    juce::ValueTree state (selkor::stateType);
    setRigPart (state, "B", "Live", "Digitone", "T2", -7, nullptr);

    const auto routing = state.getChildWithName (ids::melodicRouting);
    ASSERT_EQ (routing.getNumChildren(), 1);
    EXPECT_EQ (routing.getChild (0)[ids::id].toString(), "B");
    EXPECT_EQ ((int) findRoutingSetup (state, "B", "Live")[ids::channel], 1);

    struct Case { juce::String id, rig; int fallback; juce::String device; int channel; };

    // Only the exact pair "B" and "Live" finds the stored device. Every other pair gets no device
    // and the clamped fallback: 9 stays, 0 becomes 1, 99 becomes 16.
    for (const auto& c : { Case { "B", "Live", 9, "Digitone", 1 }, Case { "B", "live", 9, "", 9 },
                           Case { "b", "Live", 0, "", 1 }, Case { "B", "", 99, "", 16 }, Case { "", "Live", 4, "", 4 } })
    {
        SCOPED_TRACE (c.id + "/" + c.rig);
        const auto part = readRigPart (state, c.id, c.rig, c.fallback);
        EXPECT_EQ (part.device, c.device);
        EXPECT_EQ (part.channel, c.channel);
    }

    EXPECT_EQ (readRigPart (state, "B", "Live", 9).part, "T2");
    EXPECT_FALSE (getOrCreateRoutingDevice (state, "", nullptr).isValid());
    EXPECT_FALSE (getOrCreateRoutingSetup (state, "C", "", nullptr).isValid());
    EXPECT_FALSE (removeRigPart (state, "C", "Live", nullptr));
}

TEST (RigRoutes, LineDeviceOwnershipWritesOnlyAChange)
{
    juce::ValueTree state (selkor::stateType);
    // A line without a device already counts as not owned, so nothing is created for it.
    setLineDeviceOwned (state, "A", false, nullptr);
    EXPECT_EQ (state.getNumChildren(), 0);

    setLineDeviceOwned (state, "A", true, nullptr);
    const auto device = findRoutingDevice (state, "A");
    ASSERT_TRUE (device.isValid());
    EXPECT_TRUE (device.getParent().hasType (ids::melodicRouting));
    EXPECT_EQ ((int) device[ids::deviceOwned], 1);
    EXPECT_TRUE (isLineDeviceOwned (state, "A"));
    EXPECT_FALSE (isLineDeviceOwned (state, "B"));

    juce::UndoManager undoManager;
    // The undo manager serves as a counter here: a write that changes nothing must leave the
    // transaction empty.
    undoManager.beginNewTransaction();
    setLineDeviceOwned (state, "A", true, &undoManager);
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);

    // Giving up ownership removes the property instead of storing 0, and the device node stays.
    setLineDeviceOwned (state, "A", false, &undoManager);
    EXPECT_FALSE (device.hasProperty (ids::deviceOwned));
    EXPECT_TRUE (findRoutingDevice (state, "A").isValid());

    setLineDeviceOwned (state, "", true, nullptr);
    EXPECT_EQ (state.getChildWithName (ids::melodicRouting).getNumChildren(), 1);
}
