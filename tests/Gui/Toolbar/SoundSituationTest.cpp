/*
 * Tests how an engine's state and its bond facts are turned into a sound situation, and how that
 * situation becomes the hint text. Most tests build a SituationInstance, which prepares an engine
 * with chosen steps, channels and demo switch, then pass it to the Gui functions, with a hand-made
 * BondFacts where a bond matters. The channel, emit bit, spread and hint tests need no engine. The
 * bond's emit mask ties the parts together: each kind and channel has its own bit, and a part
 * counts as sent or claimed only through matching bits.
 */
#include "Gui/Toolbar/SoundSituation.h"

#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using Gui::BondChannelKind;
using Gui::BondFacts;
using Gui::SoundSituation;

namespace
{
    // Which device the eight melodic steps play on; onBoth alternates, so each device gets four.
    enum class SituationSteps { allOnA, allOnB, onBoth };

    /** One instance as a case needs it: plug-in or standalone, the demo switch, the melodic steps'
        devices and the two devices' channels (0: the device is set to no channel). */
    struct SituationInstance
    {
        // The default channels 1 and 2 match the sendsA and sendsB bits below, so a case that
        // changes a channel no longer lines up with those masks.
        SituationInstance (bool standalone, bool demoOn, SituationSteps steps, int channelA = 1, int channelB = 2)
            : processor (selkor::test::makeProcessor (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3))
        {
            auto root = engine.parameters.state;
            root.setProperty (selkor::ids::channelA, channelA, nullptr);
            root.setProperty (selkor::ids::channelB, channelB, nullptr);
            // The engine's own melodic pattern is dropped first, so that the eight steps added
            // below are the only ones that decide which devices are in use.
            root.removeChild (root.getChildWithName (selkor::ids::melodic), nullptr);
            auto side = getOrCreateMelodicPattern (root, false, nullptr);

            for (int i = 0; i < 8; ++i)
            {
                juce::ValueTree step (selkor::ids::step);
                // Device 0 is A and 1 is B. With onBoth the odd indices 1, 3, 5 and 7 go to B.
                const auto onB = steps == SituationSteps::allOnB || (steps == SituationSteps::onBoth && i % 2 == 1);
                step.setProperty ("device", onB ? 1 : 0, nullptr);
                side.appendChild (step, nullptr);
            }

            // The snapshot timer is stopped so that it cannot run in the middle of a case. The
            // values are connected only after the tree has its new channels and steps.
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            engine.connectValues();
            SelkorEngineTestAccess::configuration (engine).demoSound.store (demoOn);
        }

        std::unique_ptr<SelkorProcessor> processor;
        // Has to stay below processor: members are initialised in the order they are declared, and
        // this reference is taken from the processor.
        SelkorEngine& engine = processor->getEngine();
    };

    // Builds the facts of an existing bond by hand, so a case needs no real partners. The emit
    // mask is what this instance sends itself; each member carries its own mask and whether it is
    // stale.
    BondFacts situationBond (std::uint64_t emit, bool lead = false, std::vector<Gui::BondMemberEmit> members = {},
                             bool passive = false)
    {
        BondFacts bond;
        bond.bonded = true;
        bond.lead = lead;
        bond.passiveStandaloneMember = passive;
        bond.emitMask = emit;
        bond.members = std::move (members);
        return bond;
    }

    // The melodic bits for channels 1 and 2, which are the default channels of devices A and B.
    const auto sendsA = Gui::emitBit (BondChannelKind::melodic, 1);
    const auto sendsB = Gui::emitBit (BondChannelKind::melodic, 2);

    // A row of the table: the set-up first, then the expected results from code onwards.
    struct SituationCase
    {
        const char* what;
        bool standalone;
        bool demoOn;
        BondFacts bond;
        int part;
        SituationSteps steps;
        int channelA, channelB;
        int code, silenceReason, mismatch;
        bool notSentHere, roleUnclaimed;
    };
}

TEST (SoundSituation, EachInstanceAndBondGivesItsCodeAndMarks)
{
    constexpr auto allA = SituationSteps::allOnA;
    constexpr auto allB = SituationSteps::allOnB;
    constexpr auto both = SituationSteps::onBoth;
    const BondFacts none;

    // Codes follow the host and the bond: 0 for a plug-in, 11 for a bonded standalone, and for an
    // unbonded standalone 8 with the demo on or 10 with it off. Reason 4 marks a silent part. A
    // mismatch of 1 means the steps are on A while only B is sent, 2 the reverse. For example,
    // steps on A use channel 1, so a mask holding only channel 2 gives 4 and 1; with steps on both
    // devices one sent channel is enough and both stay 0.
    const SituationCase cases[] {
        { "plug-in, demo off",                false, false, none, 0, allA, 1, 2, 0, 0, 0, false, false },
        { "plug-in, demo on",                 false, true,  none, 1, allA, 1, 2, 0, 0, 0, false, false },
        { "standalone bonded, demo on",       true,  true,  situationBond (SelkorEngine::allBondParts), 2, allA, 1, 2,
          11, 0, 0, false, false },
        { "standalone unbonded, demo on",     true,  true,  none, 0, allA, 1, 2, 8, 0, 0, false, false },
        { "standalone unbonded, demo off",    true,  false, none, 0, allA, 1, 2, 10, 0, 0, false, false },
        { "member sending nothing",           true,  false, situationBond (0), 1, allA, 1, 2, 11, 4, 0, true, false },
        { "member sending nothing, claimed",  true,  false, situationBond (0, false, { { sendsA, false } }), 0, allA, 1, 2,
          11, 4, 0, true, false },
        { "lead, part sent by a live member", false, false, situationBond (0, true, { { sendsA, false } }), 0, allA, 1, 2,
          0, 0, 0, false, false },
        { "lead, that member stale",          false, false, situationBond (0, true, { { sendsA, true } }), 0, allA, 1, 2,
          0, 4, 0, true, true },
        { "lead, part without channels",      false, false, situationBond (0, true, { { sendsA, false } }), 0, allA, 0, 0,
          0, 4, 0, true, true },
        { "steps on A, only B sent",          false, false, situationBond (sendsB), 0, allA, 1, 2, 0, 4, 1, false, false },
        { "steps on B, only A sent",          false, false, situationBond (sendsA), 0, allB, 1, 2, 0, 4, 2, false, false },
        { "steps on both, only A sent",       false, false, situationBond (sendsA), 0, both, 1, 2, 0, 0, 0, false, false },
        { "steps on both, only B sent",       false, false, situationBond (sendsB), 0, both, 1, 2, 0, 0, 0, false, false },
        { "steps on A, rhythm asked",         false, false, situationBond (sendsB), 1, allA, 1, 2, 0, 0, 0, false, false },
        { "passive member sending nothing",   true,  false, situationBond (0, false, {}, true), 1, allA, 1, 2,
          11, 0, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row gets a new instance, so no channel, step or demo setting carries over from the
        // row before.
        SituationInstance instance (c.standalone, c.demoOn, c.steps, c.channelA, c.channelB);
        const auto s = Gui::soundSituationFor (instance.engine, c.part, c.bond);

        EXPECT_EQ (s.code, c.code);
        EXPECT_EQ (s.silenceReason, c.silenceReason);
        EXPECT_EQ (s.melodicDeviceMismatch, c.mismatch);
        EXPECT_EQ (s.notSentHere, c.notSentHere);
        EXPECT_EQ (s.roleUnclaimed, c.roleUnclaimed);
        // These fields stay empty or false in every row, even where the bond passed in says
        // bonded.
        EXPECT_TRUE (s.pluginName.isEmpty() && s.deviceName.isEmpty() && s.portName.isEmpty());
        EXPECT_FALSE (s.bonded || s.castInBond || s.virtualPort || s.direct);
    }
}

TEST (SoundSituation, WithoutABondTheEngineAnswersNoBond)
{
    SituationInstance instance (true, true, SituationSteps::onBoth);
    const auto facts = Gui::bondFactsOf (instance.engine);

    EXPECT_FALSE (facts.bonded);
    // With no bond nothing is held back, so the mask has all parts set instead of none.
    EXPECT_EQ (facts.emitMask, SelkorEngine::allBondParts);
    EXPECT_TRUE (facts.members.empty());
    EXPECT_EQ (Gui::soundSituationFor (instance.engine, 0).code, SoundSituation::demoSound);

    const auto use = Gui::melodicDeviceUse (instance.engine, SelkorEngine::allBondParts);
    EXPECT_TRUE (use.usesDeviceA && use.usesDeviceB && use.sendsDeviceA && use.sendsDeviceB);
    // Bit 0 stands for channel 1, so A on channel 1 gives 0x0001 and B on channel 2 gives 0x0002.
    EXPECT_EQ (use.deviceAChannels, 0x0001);
    EXPECT_EQ (use.deviceBChannels, 0x0002);
}

TEST (SoundSituation, ADeviceSetToNoChannelSendsNothing)
{
    // A is on channel 3, which is bit 2 of its mask; B has channel 0 and no step uses it.
    SituationInstance instance (false, false, SituationSteps::allOnA, 3, 0);
    const auto use = Gui::melodicDeviceUse (instance.engine, SelkorEngine::allBondParts);

    EXPECT_TRUE (use.usesDeviceA);
    EXPECT_FALSE (use.usesDeviceB);
    EXPECT_EQ (use.deviceAChannels, 1 << 2);
    EXPECT_FALSE (use.sendsDeviceB);
}

TEST (SoundSituation, PartsMapToTheirChannelKindsAndEmitBits)
{
    EXPECT_EQ (Gui::channelKindOfPart (0), BondChannelKind::melodic);
    EXPECT_EQ (Gui::channelKindOfPart (1), BondChannelKind::rhythm);
    EXPECT_EQ (Gui::channelKindOfPart (2), BondChannelKind::chord);
    // The bits run by kind in blocks of sixteen, chord first, then melodic, then rhythm. Melodic
    // channel 16 is 16 + 15 = 31 and rhythm channel 10 is 32 + 9 = 41.
    EXPECT_EQ (Gui::emitBit (BondChannelKind::chord, 1), std::uint64_t { 1 });
    EXPECT_EQ (Gui::emitBit (BondChannelKind::melodic, 16), std::uint64_t { 1 } << 31);
    EXPECT_EQ (Gui::emitBit (BondChannelKind::rhythm, 10), std::uint64_t { 1 } << 41);

    // Another kind's bit does not claim the part.
    const auto bond = situationBond (0, true, { { Gui::emitBit (BondChannelKind::chord, 10), false } });
    EXPECT_FALSE (Gui::isPartClaimedInBond (bond, BondChannelKind::rhythm, { 10 }));
    // One matching channel is enough: the member sends chord channel 10 and not 3, yet the part is
    // claimed.
    EXPECT_TRUE (Gui::isPartClaimedInBond (bond, BondChannelKind::chord, { 3, 10 }));
    EXPECT_FALSE (Gui::isPartClaimedInBond (bond, BondChannelKind::chord, {}));
    // An empty channel list claims nothing, and neither do 0 and 17, which lie outside the
    // channels 1 to 16.
    EXPECT_FALSE (Gui::isPartClaimedInBond (bond, BondChannelKind::chord, { 0, 17 }));
}

TEST (SoundSituation, SpreadsWrapPastChannelSixteen)
{
    struct SpreadCase { int start, code; juce::Array<int> channels; };

    // The code is the number of channels added after the start. From 15 with code 3 the spread
    // runs 15, 16, then wraps to 1 and 2. A start outside the range is pulled to its nearest end,
    // 0 to 1 and 20 to 16, and a negative code leaves just the start. Code 15 fills all sixteen
    // without repeating one.
    const SpreadCase cases[] {
        { 15, 3, { 15, 16, 1, 2 } },
        { 0, 3, { 1, 2, 3, 4 } },
        { 20, 1, { 16, 1 } },
        { 5, 0, { 5 } },
        { 5, -3, { 5 } },
        { 1, 15, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " / " + juce::String (c.code));
        EXPECT_EQ (Gui::spreadChannels (c.start, c.code), c.channels);
    }
}

TEST (SoundSituation, OnlyTheHostHintCarriesTheLightRemark)
{
    const juce::String remark { "The light means Selkor sent notes on this route - not that an instrument played them." };

    for (const auto code : { 0, 8, 10, 11 })
    {
        SCOPED_TRACE (code);
        SoundSituation s;
        s.code = code;
        const auto hint = Gui::soundHintFor (s);

        EXPECT_TRUE (hint.line.isNotEmpty());
        // Only code 0 has a note. Its text is the line, a space and the note; for the other codes
        // the text is the line alone.
        EXPECT_EQ (hint.note, code == 0 ? remark : juce::String());
        EXPECT_EQ (hint.text, code == 0 ? hint.line + " " + remark : hint.line);
    }

    // A situation left at its defaults reads as the plug-in case.
    SoundSituation host;
    EXPECT_EQ (Gui::soundHintFor (host).line,
               "Selkor plays instruments and makes no sound itself - put a synth after it on this track.");
    host.code = SoundSituation::nothingPlays;
    EXPECT_EQ (Gui::soundHintFor (host).line, "Nothing plays these notes here. Switch the demo on to hear them, or bond "
                                              "this app with Selkor in your DAW.");
}
