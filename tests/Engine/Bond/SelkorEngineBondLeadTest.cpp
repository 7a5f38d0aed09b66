/*
 * Checks how members of a bond settle on one lead, and what lead, followers and consoles then pass
 * to each other. The ranking rules are called directly with tables of hand-made members. The
 * yielding and succession checks run a real engine on a fake bus whose member list and clock
 * belong to the test. The sharing, transport and rejoin tests put real engines and bare buses on
 * one page fixture and drive each exchange by hand. There the order of calls matters: one side
 * writes before the other reads, and a follower must have seen the lead beat.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Bond/BondPageFixture.h"
#include "Support/AllocationCounter.h"
#include "Support/BondedEngine.h"
#include "Support/ClapTestHost.h"
#include "Support/FakeBond.h"
#include "Support/LogCapture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Builds an id whose numeric order follows the argument, so a test can decide a tie by id. For
    // 10 the hex text "a" is padded to twelve digits and gives an id ending in 00000000000a.
    juce::Uuid idEnding (int last)
    {
        return juce::Uuid ("00000000-0000-0000-0000-" + juce::String::toHexString (last).paddedLeft ('0', 12));
    }

    // Describes one bond member in a chain of calls. The setters return the same object, and the
    // conversion at the end hands out a copy of the record, so a chain can stand directly in a
    // list of BondMember.
    struct Member
    {
        BondMember record;

        explicit Member (const juce::String& name, int slot)
        {
            record.slot = slot;
            // Counting from 1 keeps slot 0 from getting the null id.
            record.id = idEnding (slot + 1);
            record.tier = 1;
            record.alive = true;
            record.displayName = name;
            // By default a lower slot has joined earlier (slot 0 at 1000, slot 1 at 1001), so ages
            // tie only where a test asks for it through joined().
            record.joinedMs = 1000 + (std::uint64_t) slot;
        }

        Member& tier (int t)                 { record.tier = t; return *this; }
        Member& claim (std::uint64_t c)      { record.claim = c; return *this; }
        Member& flag()                       { record.directorFlag = true; return *this; }
        Member& console()                    { record.console = true; return *this; }
        Member& joined (std::uint64_t ms)    { record.joinedMs = ms; return *this; }
        Member& id (int last)                { record.id = idEnding (last); return *this; }
        Member& self()                       { record.self = true; return *this; }
        // Not alive and not reoccupied: the election table expects such a member to hold the
        // decision open, while the same record with the reoccupied mark does not.
        Member& newcomer()                   { record.alive = false; return *this; }
        Member& reoccupied()                 { record.alive = false; record.reoccupied = true; return *this; }
        Member& stale()                      { record.stale = true; return *this; }
        Member& role (int bits)              { record.role = bits; return *this; }
        operator BondMember() const          { return record; }
    };

    /** A plug-in engine with a fake bond of the given members. */
    struct FakeBondedEngine
    {
        explicit FakeBondedEngine (std::vector<BondMember> members)
        {
            bond.bonded = true;
            bond.fakeBus.members = std::move (members);
            // The clock reads nowMs through this at the time of the call, so a test moves time by
            // changing the field. It also means the object has to stay where it was built.
            bond.fakeBus.clock = [this] { return nowMs; };
        }

        // The order of these fields matters: the engine comes from the processor and the fake bond
        // is installed in that engine. Their initialisers run in this order, before the
        // constructor body uses bond.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        FakeBond& bond = installFakeBond (engine);
        std::int64_t nowMs = 1700000000000;
    };

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. The ASSERT leaves only this helper; the calling test records the failure and
    // carries on.
    void setParameter (SelkorEngine& engine, const juce::String& id, float value)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (engine.parameters.getParameter (id));
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float parameterValue (SelkorEngine& engine, const juce::String& id)
    {
        // The raw value is already in the parameter's own units, so it compares directly with what
        // setParameter was given.
        return engine.parameters.getRawParameterValue (id)->load();
    }

    /** A lead, a follower, and a third member that reads and writes the page as another process
        does; each leaves when the bond goes. */
    struct LeadAndFollower
    {
        // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor,
        // so failures are only recorded here. A test has to look at HasFailure() before it relies
        // on the three being joined.
        LeadAndFollower()
        {
            EXPECT_EQ (lead.engine.startBond ("Band"), 0);
            EXPECT_EQ (follower.engine.joinExistingBond (lead.bus().getGroupId()), 0);
            EXPECT_EQ (peer.joinGroup (lead.bus().getGroupId(), 2, "Peer"), 0);
        }

        // The body runs before the fields are destroyed, so the fixture still exists while the
        // three leave. The lead goes last.
        ~LeadAndFollower()
        {
            follower.engine.leaveBond();
            peer.leave();
            lead.engine.leaveBond();
        }

        /** The follower sees the lead beat before it counts it as alive. */
        void letTheFollowerSeeTheLead()
        {
            // The lead's beat lies between two heartbeats of the follower, so the second has a
            // change to notice. Without this sequence the follower would have no sign that the
            // lead is running.
            follower.bus().heartbeat();
            lead.bus().heartbeat();
            follower.bus().heartbeat();
        }

        // Has to stay first: both engines are constructed with it, and since fields are destroyed
        // in reverse order it outlives them.
        BondPageFixture fixture;
        BondedEngine lead { fixture, juce::AudioProcessor::wrapperType_VST3 };
        BondedEngine follower { fixture, juce::AudioProcessor::wrapperType_VST3 };
        BrainBus& peer = fixture.makeBus();
    };
}

//==============================================================================
TEST (SelkorEngineBondLead, TheElectionPrefersConsolesThenClaimsThenAge)
{
    // The last four fields are the expected result. When found is false, lead is empty and claim
    // is 0; byAge tells whether the lead won by its age instead of as a console or by its flag.
    struct Case { const char* name; std::vector<BondMember> members; bool passOverSelf; bool found; const char* lead; std::uint64_t claim; bool byAge; };

    // Several rows make the obvious answer wrong. The console wins with claim 0 against a flagged
    // 9. A joined time of 0 loses to 500 although it is the smaller number. Of two members joined
    // at 7, the id ending in a wins from the higher slot. Self, joined at 1000, is older than the
    // newcomer at 1001, yet no lead is found.
    const Case cases[] {
        { "a console beats a stronger flag holder", { Member ("Plug-in", 0).flag().claim (9), Member ("Console", 1).tier (2).console().self() },
          false, true, "Console", 0, false },
        { "a console bit on a plug-in is no console", { Member ("Holder", 0).flag().claim (2), Member ("Odd", 1).console() },
          false, true, "Holder", 2, false },
        { "the stronger claim of two flag holders", { Member ("Three", 0).flag().claim (3), Member ("Five", 1).flag().claim (5) },
          false, true, "Five", 5, false },
        { "equal claims keep the lower slot", { Member ("Low", 0).flag().claim (4), Member ("High", 1).flag().claim (4) },
          false, true, "Low", 4, false },
        { "a stale holder is passed by", { Member ("Gone", 0).flag().claim (8).stale(), Member ("Old", 1).joined (10).self() },
          false, true, "Old", 0, true },
        { "without a flag the oldest", { Member ("Young", 0).joined (200).self(), Member ("Old", 1).joined (100) },
          false, true, "Old", 0, true },
        { "a joined time of 0 counts as the latest", { Member ("Unknown", 0).joined (0), Member ("Known", 1).joined (500).self() },
          false, true, "Known", 0, true },
        { "equal times: the smaller dashed id", { Member ("B", 0).joined (7).id (0xb).self(), Member ("A", 1).joined (7).id (0xa) },
          false, true, "A", 0, true },
        { "a newcomer not proved alive keeps it open", { Member ("Self", 0).self(), Member ("New", 1).newcomer() },
          false, false, "", 0, false },
        { "a reoccupied slot does not", { Member ("Self", 0).joined (5).self(), Member ("Taken", 1).reoccupied() },
          false, true, "Self", 0, true },
        { "a re-entered member is passed over", { Member ("Self", 0).joined (1).self(), Member ("Other", 1).joined (9) },
          true, true, "Other", 0, true },
        { "nobody", {}, false, false, "", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts as the opposite of the expected value, so the check fails if the election leaves
        // it unwritten, also in the rows where nobody is found.
        auto byAge = ! c.byAge;
        const auto election = SelkorEngine::electLeadAmong (c.members, c.passOverSelf, &byAge);
        EXPECT_EQ (election.found, c.found);
        EXPECT_EQ (election.memberName, juce::String (c.lead));
        EXPECT_EQ (election.claim, c.claim);
        EXPECT_EQ (byAge, c.byAge);
    }
}

// Between two flag holders with equal claims the later join wins, the reverse of succession by
// age, where the oldest member wins. Mixing up the two directions would let the wrong holder keep
// the flag.
TEST (SelkorEngineBondLead, AHolderOutranksByClaimThenLaterJoinThenSmallerId)
{
    struct Case { std::uint64_t claim, joined; int id; bool outranks; };
    const auto ownId = idEnding (5);

    // The own side is fixed at claim 4, joined 100, id 5. A claim of 5 wins despite the larger id
    // 9, and 3 loses despite the smaller id 1. With claims equal, joining at 200 wins and at 50
    // loses. With times equal too, id 1 wins and id 9 does not.
    for (const auto c : { Case { 5, 100, 9, true }, Case { 3, 100, 1, false }, Case { 4, 200, 9, true }, Case { 4, 50, 1, false },
                          Case { 4, 100, 1, true }, Case { 4, 100, 9, false } })
    {
        SCOPED_TRACE (testing::Message() << c.claim << " " << c.joined << " " << c.id);
        const BondMember holder = Member ("Holder", 1).claim (c.claim).joined (c.joined).id (c.id);
        EXPECT_EQ (SelkorEngine::bondHolderOutranks (holder, 4, 100, ownId), c.outranks);
    }
}

TEST (SelkorEngineBondLead, TheWeakerOfTwoFlagHoldersYieldsAtItsCheck)
{
    // The first two rows differ in the claim and the last two only in the joined time: at 4
    // against 4, the own side joined at 100 yields to the one joined at 200, and not the other way
    // round.
    struct Case { std::uint64_t own, other; std::uint64_t ownJoined, otherJoined; bool yields; };

    for (const auto c : { Case { 3, 5, 100, 100, true }, Case { 5, 3, 100, 100, false },
                          Case { 4, 4, 100, 200, true }, Case { 4, 4, 200, 100, false } })
    {
        SCOPED_TRACE (testing::Message() << c.own << " against " << c.other);
        FakeBondedEngine rig ({ Member ("Self", 0).flag().claim (c.own).joined (c.ownJoined).self(),
                                Member ("Other", 1).flag().claim (c.other).joined (c.otherJoined) });
        // The engine's own state has to carry the same flag and claim as its record in the member
        // list; the fake bond's list was filled separately and does not set it.
        rig.engine.setPrimaryClaim (true, c.own);

        // Starts after the set-up, so the count covers only what the check itself logs: one line
        // when it yields and none when it keeps the flag.
        const ScopedLogCapture log;
        rig.engine.yieldIfOutranked();
        EXPECT_EQ (log.countLinesContaining ("bond: yielding the Lead - another member holds a stronger claim"), c.yields ? 1 : 0);
        EXPECT_EQ (rig.engine.getPrimary(), ! c.yields);
    }
}

TEST (SelkorEngineBondLead, WithoutAFlagHolderTheOldestSucceedsOnceItsReentryGraceIsOver)
{
    FakeBondedEngine rig ({ Member ("Self", 0).joined (100).self(), Member ("Other", 1).joined (200) });
    // Puts the engine in a known state without the flag, so a later true can only come from
    // succeedByAge().
    rig.engine.setPrimaryClaim (false, 0);
    rig.engine.noteBondReentryWithoutFlag (rig.nowMs);
    // One millisecond short of the grace. Self is the oldest member here (100 against 200), so
    // only the grace can hold it back; at exactly 3000 ms it may succeed.
    rig.nowMs += 2999;

    const ScopedLogCapture log;
    rig.engine.succeedByAge();
    EXPECT_FALSE (rig.engine.getPrimary()) << "passed over for 3000 ms after re-entering";

    rig.nowMs += 1;
    rig.engine.succeedByAge();
    EXPECT_TRUE (rig.engine.getPrimary());
    // Succession by age takes the flag with claim 0, unlike claimLead(), which goes above the
    // other claims. A member that claims the lead on purpose therefore outranks it.
    EXPECT_EQ ((int) rig.engine.getUnifiedLocalTree (false)[ids::primaryClaim], 0);
    // The capture spans both attempts, so a count of 1 also shows that the attempt within the
    // grace logged no succession.
    EXPECT_EQ (log.countLinesContaining ("bond: no Director held the flag; succeeded to it by age (tier 3)"), 1);

    // A younger member, or a bond where a slot shows the flag, takes nothing.
    FakeBondedEngine younger ({ Member ("Self", 0).joined (300).self(), Member ("Other", 1).joined (200) });
    younger.engine.succeedByAge();
    // Self is by far the oldest at 1, so it is the other member's flag alone that stops it. No
    // re-entry was noted for this engine or for the younger one.
    FakeBondedEngine flagged ({ Member ("Self", 0).joined (1).self(), Member ("Holder", 1).joined (200).flag() });
    flagged.engine.succeedByAge();
    EXPECT_FALSE (younger.engine.getPrimary());
    EXPECT_FALSE (flagged.engine.getPrimary());
}

TEST (SelkorEngineBondLead, ClaimsAndCastsFollowTheOtherMembers)
{
    FakeBondedEngine rig ({ Member ("Self", 0).claim (4).self(), Member ("Other", 1).claim (7) });
    // The new claim is one above the highest in the bond: with 4 of its own and 7 at the other
    // member it becomes 8, which outranks both.
    rig.engine.claimLead();
    EXPECT_TRUE (rig.engine.getPrimary());
    EXPECT_EQ ((juce::int64) rig.engine.getUnifiedLocalTree (false)[ids::primaryClaim], 8);

    // Roles are bit sets of parts 1, 2 and 4, and the choice is a part that no other member casts.
    // With nothing cast it is 2; with 2 and 1 taken, 4 is left; with 2 and 4 taken, 1 is left.
    // Roles 3 and 4 together cover 1, 2 and 4, so the choice is 0.
    struct Case { std::vector<int> castElsewhere; int choice; };

    for (const auto& c : { Case { {}, 2 }, Case { { 2, 1 }, 4 }, Case { { 2, 4 }, 1 }, Case { { 3, 4 }, 0 } })
    {
        // Self already casts all three parts. If its own role were counted as taken, the choice
        // would be 0 in every row.
        std::vector<BondMember> members { Member ("Self", 0).role (7).self() };

        for (size_t i = 0; i < c.castElsewhere.size(); ++i)
            members.push_back (Member ("Other", (int) i + 1).role (c.castElsewhere[i]));

        rig.bond.fakeBus.members = members;
        EXPECT_EQ (rig.engine.currentEmitChoice(), c.choice);
    }

    // The mask has three groups of 16 bits, and a role bit is set when its group has any bit set.
    // After the cut the groups are 0x0003, 0x0000 and 0x0001 from low to high, which gives 1 + 4 =
    // 5.
    rig.engine.setBondEmit (0xFFFF000100000003ull);
    auto local = rig.engine.getUnifiedLocalTree (false);
    EXPECT_EQ ((juce::int64) local[ids::emit], (juce::int64) 0x000100000003ull) << "bits above 47 are dropped";
    EXPECT_EQ ((int) local[ids::role], 5);

    // Without a stored mask the role is expanded into full groups: 6 is 2 + 4, so the middle and
    // upper groups are filled and the lowest stays 0.
    local.removeProperty (ids::emit, nullptr);
    local.setProperty (ids::role, 6, nullptr);
    EXPECT_EQ (rig.engine.getBondEmit(), 0xFFFFFFFF0000ull);
}

//==============================================================================
TEST (SelkorEngineBondLead, TheLeadSharesTransposeRootKeyAndInputCountsAFollowerAppliesThemOnce)
{
    LeadAndFollower bond;
    auto& lead = bond.lead;
    auto& follower = bond.follower;
    auto& reader = bond.peer;
    // The constructor can only record a failed start or join, so the test stops here before it
    // works with a bond that was never formed.
    ASSERT_FALSE (testing::Test::HasFailure());

    setParameter (lead.engine, "NOTE:TRANSPOSE", 3.0f);
    setParameter (lead.engine, "NOTE:ROOTKEY", 5.0f);
    // Sets the audio thread's counters directly, so no audio block has to be processed to get
    // known counts.
    SelkorEngineTestAccess::audioThread (lead.engine).acceptedNoteOns.store (4);
    SelkorEngineTestAccess::audioThread (lead.engine).droppedNoteOns.store (1);
    ASSERT_TRUE (lead.engine.isLead());

    lead.engine.shareBondParameters (lead.bus());
    // One call by the lead fills two records, the parameters and the input counts. The peer reads
    // them over its own bus, which shows that they reached the page.
    const auto shared = reader.readSharedParameters();
    const auto input = reader.readDirectorInput();
    EXPECT_EQ (std::make_pair (shared.first, shared.second), std::make_pair (3, 5));
    EXPECT_EQ (std::make_pair (input.first, input.second), std::make_pair (4, 1));
    EXPECT_EQ (juce::Uuid (shared.writerId.data()), lead.bus().getMemberId());

    lead.engine.shareBondParameters (lead.bus());
    EXPECT_EQ (reader.readSharedParameters().sequence, shared.sequence) << "unchanged values are not written again";
    EXPECT_EQ (reader.readDirectorInput().sequence, input.sequence);
    // Only a note count changes now. The parameter record must keep its sequence, or followers
    // would apply the old values again and overwrite their local moves.
    SelkorEngineTestAccess::audioThread (lead.engine).droppedNoteOns.store (2);
    lead.engine.shareBondParameters (lead.bus());
    EXPECT_EQ (reader.readSharedParameters().sequence, shared.sequence);
    EXPECT_GT (reader.readDirectorInput().sequence, input.sequence);

    bond.letTheFollowerSeeTheLead();
    ASSERT_FALSE (follower.engine.isLead());

    // Remembered before the values arrive, since the test only needs to know that applying them
    // leaves the undo state as it was.
    const auto couldUndo = follower.engine.undoManager.canUndo();
    follower.engine.shareBondParameters (follower.bus());
    EXPECT_FLOAT_EQ (parameterValue (follower.engine, "NOTE:TRANSPOSE"), 3.0f);
    EXPECT_FLOAT_EQ (parameterValue (follower.engine, "NOTE:ROOTKEY"), 5.0f);
    EXPECT_EQ (follower.engine.undoManager.canUndo(), couldUndo) << "no undo entry";
    EXPECT_FALSE (follower.engine.bondPublishPending()) << "the shared values are no edit to publish";
    EXPECT_TRUE (follower.engine.bondFollowerNotLead().load());

    // Applied once: a local move stays until the record's counter changes.
    setParameter (follower.engine, "NOTE:TRANSPOSE", 0.0f);
    follower.engine.shareBondParameters (follower.bus());
    EXPECT_FLOAT_EQ (parameterValue (follower.engine, "NOTE:TRANSPOSE"), 0.0f);

    // A changed value gives the record a new sequence, and the follower's local 0 gives way to 40.
    setParameter (lead.engine, "NOTE:TRANSPOSE", 40.0f);
    lead.engine.shareBondParameters (lead.bus());
    follower.engine.shareBondParameters (follower.bus());
    EXPECT_FLOAT_EQ (parameterValue (follower.engine, "NOTE:TRANSPOSE"), 40.0f);
}

TEST (SelkorEngineBondLead, SharedValuesOutOfRangeAreHeldToTheParametersRangesBeforeAnythingTakesThem)
{
    // Another process writes the page: a value outside a parameter's range would reach the
    // state, the values cached from it and the audio thread's snapshot unchanged, play wrong
    // pitches, and at the ends of the 32-bit range overflow the pitch arithmetic.
    LeadAndFollower bond;
    ASSERT_FALSE (testing::Test::HasFailure());
    bond.letTheFollowerSeeTheLead();
    ASSERT_FALSE (bond.follower.engine.isLead());

    auto& engine = bond.follower.engine;
    auto& peer = bond.peer;
    // A ValueTree is a handle to shared data, so root shows the values that the engine writes
    // later in the loop.
    const auto root = engine.parameters.state;

    struct Case { std::int32_t transpose, rootKey; int heldTranspose, heldRootKey; };

    // The two rows reach both ends of both ranges. Transpose is held to 60 from 100000 and to 0
    // from the smallest integer; the root key is held to 0 from -5000 and to 12 from the largest.
    for (const auto c : { Case { 100000, -5000, 60, 0 },
                          Case { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 0, 12 } })
    {
        SCOPED_TRACE (juce::String (c.transpose) + ", " + juce::String (c.rootKey));
        // The peer writes straight to the page and not through an engine's parameters, so the
        // values arrive outside the ranges and the follower has to limit them.
        ASSERT_TRUE (peer.writeSharedParameters (c.transpose, c.rootKey));
        engine.shareBondParameters (bond.follower.bus());

        EXPECT_EQ ((int) root.getChildWithProperty (ids::id, "NOTE:TRANSPOSE")[ids::value], c.heldTranspose);
        EXPECT_EQ ((int) root.getChildWithProperty (ids::id, "NOTE:ROOTKEY")[ids::value], c.heldRootKey);
        EXPECT_EQ (loadCached (engine.melodicSequencer.noteTranspose), c.heldTranspose);
        EXPECT_EQ (loadCached (engine.melodicSequencer.noteRootKey), c.heldRootKey);
        EXPECT_FLOAT_EQ (parameterValue (engine, "NOTE:TRANSPOSE"), (float) c.heldTranspose);
        EXPECT_FLOAT_EQ (parameterValue (engine, "NOTE:ROOTKEY"), (float) c.heldRootKey);

        // The snapshot is built after the exchange, so it takes the values that the state and the
        // cache hold by then. Checking it as well covers the last stage before playback.
        engine.buildSnapshot (false);
        const auto* snapshot = engine.currentSnapshot().load();
        ASSERT_NE (snapshot, nullptr);
        EXPECT_EQ (snapshot->melodic.noteTranspose, c.heldTranspose);
        EXPECT_EQ (snapshot->melodic.noteRootKey, c.heldRootKey);
    }
}

TEST (SelkorEngineBondLead, ThePlugInInTheLowestSlotWritesItsHostsPosition)
{
    BondPageFixture fixture;
    auto& first = fixture.makeBus();
    ASSERT_EQ (first.createGroup ("Band", 2, "Console"), 0);
    const auto id = first.getGroupId();
    auto& second = fixture.makeBus();
    ASSERT_EQ (second.joinGroup (id, 2, "Console"), 0);

    // The two consoles hold slots 0 and 1, so the first plug-in gets slot 2. Consoles in lower
    // slots must not keep it from writing the position.
    BondedEngine low (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (low.engine.joinExistingBond (id), 0);
    ASSERT_EQ (low.bus().getSlotIndex(), 2);

    // Two more consoles fill slots 3 and 4 and push the second plug-in to slot 5.
    for (int filler = 0; filler < 2; ++filler)
        ASSERT_EQ (fixture.makeBus().joinGroup (id, 2, "Console"), 0);

    BondedEngine high (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (high.engine.joinExistingBond (id), 0);
    ASSERT_EQ (high.bus().getSlotIndex(), 5);

    struct Case { double position; std::int32_t bar; };

    // Bars count from 1 in 4/4: the position is divided by 4, rounded down and raised by 1. So 8.0
    // gives 3 and 3.99 gives 1, while -0.5 rounds down to -1 and gives 0, the bar before the
    // start.
    for (const auto c : { Case { -0.5, 0 }, Case { 8.0, 3 }, Case { 3.99, 1 } })
    {
        SCOPED_TRACE (c.position);
        HostTransport::Record host;
        host.isPlaying = true;
        host.ppqPosition = c.position;
        host.timeSigNumerator = 4;
        host.timeSigDenominator = 4;
        low.engine.hostTransport.update (host);

        // The higher plug-in exchanges before the sequence is read, so the rise checked below can
        // only come from the lower one.
        high.engine.exchangeBondTransport (high.bus());
        const auto before = first.readTransport().sequence;
        low.engine.exchangeBondTransport (low.bus());
        const auto record = first.readTransport();
        EXPECT_GT (record.sequence, before);
        EXPECT_EQ (record.bar, c.bar);
        EXPECT_TRUE (record.playing);
        EXPECT_EQ (juce::Uuid (record.writerId.data()), low.bus().getMemberId());
    }

    const auto sequence = first.readTransport().sequence;
    high.engine.exchangeBondTransport (high.bus());
    EXPECT_EQ (first.readTransport().sequence, sequence) << "slot 5 writes nothing while slot 2 holds a plug-in";

    low.engine.leaveBond();
    high.engine.exchangeBondTransport (high.bus());
    EXPECT_EQ (juce::Uuid (first.readTransport().writerId.data()), high.bus().getMemberId()) << "its next tick takes over";
    high.engine.leaveBond();
}

TEST (SelkorEngineBondLead, AConsolesStopRequestStaysPendingUntilTheRecordShowsItOr1500Ms)
{
    BondPageFixture fixture;
    auto& writer = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Plug-in"), 0);
    BondedEngine console (fixture, juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_EQ (console.engine.joinExistingBond (writer.getGroupId()), 0);
    ASSERT_TRUE (console.engine.isPassiveStandaloneMember());

    std::int64_t now = 5000;
    // The engine asks this clock for the time, so the test can pass the limit to the millisecond
    // without waiting.
    SelkorEngineTestAccess::configuration (console.engine).monotonicClock = [&now] { return now; };

    BondTransport record;
    // The bond has to be playing first; otherwise a stop would already be shown by the record and
    // nothing would stay pending.
    record.playing = true;
    record.tempoBpm = 120.0;
    record.bar = 2;
    ASSERT_TRUE (writer.publishTransport (record));

    console.engine.stop();
    // The first number is the action, 2 for stop and 1 for play, and the second counts the
    // requests. The play further down therefore reads as 1 with count 2.
    EXPECT_EQ (writer.readRequest(), std::make_pair (2, std::uint64_t { 1 })) << "a console's stop goes to the bond";

    // Playback ends but bar keeps its 2, so the record does not yet show a full stop. The request
    // then stays pending at exactly 1500 ms and lapses at 1501.
    record.playing = false;
    writer.publishTransport (record);
    now += 1500;
    EXPECT_TRUE (console.engine.isBondTransportRequestPending()) << "stopped, but still at bar 2";
    now += 1;
    EXPECT_FALSE (console.engine.isBondTransportRequestPending());

    console.engine.play();
    EXPECT_EQ (writer.readRequest(), std::make_pair (1, std::uint64_t { 2 }));
    EXPECT_TRUE (console.engine.isBondTransportRequestPending());
    // The clock has not moved since play() was called, so here it is the record and not the time
    // limit that clears the request.
    record.playing = true;
    writer.publishTransport (record);
    EXPECT_FALSE (console.engine.isBondTransportRequestPending()) << "cleared once the record shows it";
    console.engine.leaveBond();
}

TEST (SelkorEngineBondLead, TheConsolesEpochRisesOnlyWhenTheWriterRestartsOrChanges)
{
    struct Case { const char* name; int writer; std::uint64_t counter; bool playing; std::uint32_t epoch; };

    BondTransportEpoch epoch;
    BondTransport record;
    // take() passes over a record that is not valid, so without this the epoch would never rise.
    record.valid = true;

    // The epoch rises when playback resumes, when the step counter goes back, or when the writer
    // changes. Playing again at an unchanged 14 gives 2, falling from 14 to 3 gives 3, and a
    // second writer gives 4 although its counter, 5, is above 3. Moving on from 10 to 14, or
    // stopping, leaves it alone.
    for (const auto c : { Case { "the first writer", 1, 10, true, 1 }, Case { "steps on", 1, 14, true, 1 },
                          Case { "stops", 1, 14, false, 1 }, Case { "plays again", 1, 14, true, 2 },
                          Case { "steps back", 1, 3, true, 3 }, Case { "another writer", 2, 5, true, 4 },
                          Case { "steps on again", 2, 6, true, 4 } })
    {
        SCOPED_TRACE (c.name);
        record.writerId = {};
        record.writerId[15] = (std::uint8_t) c.writer;
        record.stepCounter = c.counter;
        record.playing = c.playing;
        EXPECT_EQ (epoch.take (record), c.epoch);
    }

    EXPECT_EQ (epoch.take (BondTransport {}), 4u) << "an empty read changes nothing";
}

TEST (SelkorEngineBondLead, ARequestReachesTheClapHostAsAStartOrAStop)
{
    BondPageFixture fixture;
    ClapTestHost::Options options;
    options.transportControl2 = true;
    options.hasStart = options.hasStop = true;
    ClapTestHost host (options);
    std::unique_ptr<SelkorProcessor> processor;

    {
        // The scope makes the host known only while the processor is being constructed, so it must
        // surround make_unique and end right after it.
        const ClapProcessorCapabilities::ScopedHostForConstruction forConstruction (host.get());
        processor = std::make_unique<SelkorProcessor>();
    }

    auto& engine = processor->getEngine();
    auto& brainHost = SelkorEngineTestAccess::bondState (engine).brainHost;
    // Action 0 is refused and leaves no trace in the host's list. Action 1 becomes a start, and
    // both 2 and 3 become a stop, so three requests are recorded from four calls.
    EXPECT_FALSE (brainHost.requestHostTransport (0));
    EXPECT_TRUE (brainHost.requestHostTransport (1));
    EXPECT_TRUE (brainHost.requestHostTransport (2));
    EXPECT_TRUE (brainHost.requestHostTransport (3));
    EXPECT_EQ (host.transportRequests, (std::vector<std::string> { "start", "stop", "stop" }));

    engine.brainSync().setEnabled (false);
    ASSERT_EQ (engine.startBond ("Band"), 0);
    engine.brainSync().tick();   // the first tick's periodic check publishes that it can drive its host
    EXPECT_TRUE (engine.anyMemberCanDriveHost());

    // Posting alone does not reach the host; the tick that follows picks the request up and passes
    // it on. That is why the last recorded request is looked at only after the tick.
    engine.requestBondTransport (true);
    engine.brainSync().tick();
    EXPECT_EQ (host.transportRequests.back(), "start") << "the poster receives its own request";
    engine.leaveBond();
    processor.reset();
}

//==============================================================================
TEST (SelkorEngineBondLead, AnAdoptionKeepsWhatTheMemberKeepsForItself)
{
    // The outcome must be the same with and without the global settings option, so both runs share
    // one set of expectations.
    for (const auto global : { true, false })
    {
        SCOPED_TRACE (global);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();
        engine.settings.getUserSettings()->setValue ("settings/global/settings", global);
        setParameter (engine, "NOTE:TRANSPOSE", 2.0f);
        setParameter (engine, "NOTE:ROOTKEY", 7.0f);
        setParameter (engine, "NOTE:VELOCITY", 80.0f);
        auto live = engine.parameters.state;
        live.setProperty (ids::channelA, 3, nullptr);
        live.setProperty (ids::windowWidth, 1400, nullptr);
        // Gives the member a mask of its own, which the foreign local tree below tries to replace
        // with 0.
        engine.getUnifiedLocalTree (true).setProperty (ids::emit, (juce::int64) 0xFFFF, nullptr);

        // Starting from the engine's own snapshot gives a tree of the right shape, in which only
        // the values set below differ from the member's.
        auto snapshot = SelkorEngineTestAccess::bondState (engine).brainHost.makeSnapshot();
        snapshot.getChildWithProperty (ids::id, "NOTE:TRANSPOSE").setProperty (ids::value, -5, nullptr);
        snapshot.getChildWithProperty (ids::id, "NOTE:ROOTKEY").setProperty (ids::value, 1, nullptr);
        snapshot.getChildWithProperty (ids::id, "NOTE:VELOCITY").setProperty (ids::value, 40, nullptr);
        snapshot.setProperty (ids::channelA, 9, nullptr);
        snapshot.setProperty (ids::trigSeed, 4242, nullptr);
        // Stands for another member's private settings travelling with a snapshot. Adopting them
        // would change what this member emits.
        juce::ValueTree foreignLocal (ids::unifiedLocal);
        foreignLocal.setProperty (ids::emit, 0, nullptr);
        snapshot.appendChild (foreignLocal, nullptr);

        ASSERT_TRUE (SelkorEngineTestAccess::bondState (engine).brainHost.adoptSnapshot (snapshot));
        // Fetched again because adopting a snapshot may put another tree in place of the state,
        // and the earlier handle would then still show the old one.
        live = engine.parameters.state;
        EXPECT_FLOAT_EQ (parameterValue (engine, "NOTE:TRANSPOSE"), 2.0f);
        EXPECT_FLOAT_EQ (parameterValue (engine, "NOTE:ROOTKEY"), 7.0f);
        EXPECT_FLOAT_EQ (parameterValue (engine, "NOTE:VELOCITY"), 40.0f) << "the shared piece's values are taken";
        EXPECT_EQ ((int) live[ids::channelA], 3) << "the routing stays this member's";
        EXPECT_EQ ((int) live[ids::windowWidth], 1400);
        EXPECT_EQ ((int) live[ids::trigSeed], 4242) << "the snapshot's trigger seed is taken";
        EXPECT_EQ ((juce::int64) engine.getUnifiedLocalTree (false)[ids::emit], 0xFFFF);
    }
}

TEST (SelkorEngineBondLeadConcurrency, AnAudioThreadReadsTheTransportWithoutAllocatingWhileTheMemberRejoins)
{
    BondPageFixture fixture;
    auto& writer = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Plug-in"), 0);
    BondTransport record;
    record.playing = true;
    // Tempo and playing together form a known pattern. A valid read with any other pair counts as
    // wrong, which would show a mixed or foreign record.
    record.tempoBpm = 99.0;
    ASSERT_TRUE (writer.publishTransport (record));

    BondedEngine member (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (member.engine.joinExistingBond (writer.getGroupId()), 0);

    std::atomic<bool> done { false };
    // Allocations start at -1, a value no count can give, so the final check for 0 also proves
    // that the thread stored its result.
    std::atomic<int> allocations { -1 }, validReads { 0 }, wrongReads { 0 };
    std::thread audio ([&]
    {
        // Counts this thread only, since leaving and rejoining on the main thread may allocate as
        // it likes.
        const CountedAllocations counted (CountedAllocations::Threads::thisOne);

        for (int call = 0; call < 10000; ++call)
        {
            const auto read = member.engine.readBondTransport();

            // A read between leaving and rejoining may be invalid. That is expected, so it is
            // counted neither as valid nor as wrong.
            if (read.valid)
                (read.tempoBpm == 99.0 && read.playing ? validReads : wrongReads).fetch_add (1);

            std::this_thread::yield();   // spread the reads over the rejoins
        }

        // The count is stored before done is raised, and it ends with the reads, so nothing the
        // main thread does afterwards can enter it.
        allocations = counted.count();
        done = true;
    });

    auto rounds = 0;

    // Rejoins for as long as the reader runs. The limit of 100000 rounds keeps the loop finite,
    // and join() then waits for any reads that are left.
    for (; ! done.load() && rounds < 100000; ++rounds)
    {
        member.engine.leaveBond();
        member.engine.joinExistingBond (writer.getGroupId());
    }

    audio.join();
    EXPECT_GT (rounds, 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (wrongReads.load(), 0);
    member.engine.leaveBond();
}

TEST (SelkorEngineBondLead, AConsolesOwnClockStopsOrResyncsByItsSyncSource)
{
    // The first four values are the situation, the last two the expected result. Sync type 1
    // follows Link, 0 the own clock and 2 MIDI clock.
    struct Case { const char* name; bool console; int syncType; bool linkPlaying, ownRunning; bool resync, ownRunningAfter; };
    const Case cases[] {
        { "Link playing: asked to resync", true, 1, true, false, true, false },
        { "Link stopped: nothing to resync", true, 1, false, false, false, false },
        { "own clock running: it stops, no resync", true, 0, true, true, false, false },
        { "own clock stopped: nothing", true, 0, false, false, false, false },
        { "MIDI clock: it keeps its own clock", true, 2, true, true, false, true },
        { "a member casting a part keeps Link", false, 1, true, false, false, false },
    };

    BondPageFixture fixture;
    auto& writer = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Plug-in"), 0);
    BondedEngine member (fixture, juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_EQ (member.engine.joinExistingBond (writer.getGroupId()), 0);

    // The standalone program stores sync type 0 in its state; the cached source reads the test's node.
    juce::ValueTree syncTypeNode ("scratch", { { ids::value, 0 } });
    SelkorEngineTestAccess::crossThread (member.engine).cachedValues.syncType.referTo (syncTypeNode, ids::value, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Role bits of 0 make the standalone member a pure listener, the console of this test; 2
        // lets it cast a part, and Link is then left alone.
        member.engine.setBondRoleBits (c.console ? 0 : 2);
        syncTypeNode.setProperty (ids::value, c.syncType, nullptr);

        HostTransport::Record link;
        link.isPlaying = c.linkPlaying;
        member.engine.hostTransport.update (link);
        member.engine.internalTransport.runRequested.store (c.ownRunning);

        // This call makes the decision, so role, sync source and both transports have to be set
        // before it.
        ASSERT_TRUE (member.engine.maintainBond());
        // The second row expects false right after a row that expects true, so a resync request
        // must not outlast the row that raised it.
        EXPECT_EQ (member.engine.hostTransport.takeResyncRequest(), c.resync);
        EXPECT_FALSE (member.engine.hostTransport.takeStopRequest()) << "Link's transport is not the console's to stop";
        EXPECT_EQ (member.engine.internalTransport.runRequested.load(), c.ownRunningAfter);
    }

    member.engine.leaveBond();
}
