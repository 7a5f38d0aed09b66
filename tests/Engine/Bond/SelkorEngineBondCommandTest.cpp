/*
 * Runs the bond actions as a caller would, with an action word and JSON arguments, against a fake
 * bond service. Each command's reply is compared word for word, then the side effects are checked
 * on both ends: what the fake was asked to do, and what the engine now holds as its emit mask,
 * claim and membership. Refusals matter as much as successes, since a refused command has to leave
 * the earlier state as it was. The last tests read the summary of the bond state and the check for
 * an own piece, on which a join depends.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/FakeBond.h"
#include "Support/StyleTree.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // An emit mask gives each player 16 bits, one per channel: chord in bits 0 to 15, melodic in
    // 16 to 31, rhythm in 32 to 47. Channel n is bit n - 1 of its field, so melodic on channels 2
    // and 3 is 0x0006 << 16.
    constexpr std::uint64_t melodicField = 0xFFFFull << 16;

    // Empty text becomes a void var, so an action can also be run with no arguments at all.
    juce::var jsonArguments (const char* json) { return json[0] == 0 ? juce::var() : juce::JSON::parse (json); }

    /** An engine of the given wrapper over a fake bond service. */
    struct CommandedInstance
    {
        // The wrapper type decides what the instance counts as: the default is a plug-in, while
        // Standalone makes it the console, which takes no player.
        explicit CommandedInstance (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
            : processor (makeProcessor (wrapper)) {}

        SelkorEngine::BondCommandResult run (const juce::String& action, const char* json = "")
        {
            return engine.bondCommand (action, jsonArguments (json));
        }

        /** A bond of two members, this one casting the given mask. */
        void bond (const juce::String& name, std::uint64_t emit)
        {
            bondWith (engine, fake, name, 2, emit);
        }

        // Each group gets a fresh id, so two groups may share a name and still be different bonds.
        // One with another layout version is listed but not joinable.
        void addGroup (const juce::String& name, int layoutVersion = BrainBus::layoutVersion)
        {
            BrainGroupInfo group;
            group.groupId = juce::Uuid();
            group.name = name;
            group.layoutVersion = layoutVersion;
            group.joinable = layoutVersion == BrainBus::layoutVersion;
            fake.groups.push_back (group);
        }

        /** A piece of this instance's own: a rhythm node. */
        void giveOwnPiece()
        {
            engine.parameters.state.getOrCreateChildWithName (ids::rhythm, nullptr);
        }

        // The order of these members matters, as they are initialised from top to bottom: the
        // engine is reached through the processor, and the fake is installed into the engine.
        std::unique_ptr<SelkorProcessor> processor;
        SelkorEngine& engine = processor->getEngine();
        FakeBond& fake = installFakeBond (engine);
    };

    // Keeps the order in which the properties were added, so a comparison with a list checks the
    // order of the keys too. The summary has to be an object, as its pointer is used without a
    // test.
    juce::StringArray summaryKeys (const juce::var& summary)
    {
        juce::StringArray keys;

        for (const auto& property : summary.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }
}

TEST (SelkorEngineBondCommand, StartNamesTheBondAfterTheTrackOrTheFirstFreeNumber)
{
    struct Case { const char* what; const char* track; std::vector<const char*> running; const char* arguments;
                  int status; bool ok; const char* message; };

    // A given name wins over the track's name, and both are trimmed. Without either, the lowest
    // unused number is taken: with Bond 1 and Bond 3 running, that is Bond 2. Names that differ in
    // case or by a trailing space do not block a number.
    for (const auto& c : { Case { "the track's name", " Keys ", {}, "", 0, true, "Started bond Keys; this instance directs it" },
                           Case { "the first number free", "", { "Bond 1", "Bond 3" }, "", 0, true, "Started bond Bond 2; this instance directs it" },
                           Case { "names compare exactly", "", { "bond 1", "Bond 1 " }, "", 0, true, "Started bond Bond 1; this instance directs it" },
                           Case { "a name given wins", "Keys", {}, R"({"name": "  Live "})", 0, true, "Started bond Live; this instance directs it" },
                           Case { "the service refuses", "Keys", {}, "", 3, false, "Could not start the bond" } })
    {
        SCOPED_TRACE (c.what);
        CommandedInstance instance;
        // Has to be set before the command runs, because start falls back on it when no name is
        // given.
        instance.engine.setTrackName (c.track);

        for (const auto* name : c.running)
            instance.addGroup (name);

        instance.fake.startStatus = c.status;
        const auto result = instance.run ("start", c.arguments);

        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (instance.fake.probes, juce::Array<int> { 150 }) << "only live bonds take a name";
        EXPECT_EQ (instance.engine.isBonded(), c.ok);

        // The instance that starts a bond leads it, with a first claim of 1; a later claim has to
        // go higher to take over.
        if (c.ok)
        {
            EXPECT_TRUE (instance.engine.getPrimary());
            EXPECT_EQ ((int) instance.engine.getUnifiedLocalTree (false)[ids::primaryClaim], 1);
        }
    }
}

TEST (SelkorEngineBondCommand, JoinTakesTheOneJoinableBondOfThatExactName)
{
    struct Case { const char* what; std::vector<std::pair<const char*, int>> running; bool ownPiece; const char* arguments;
                  int status; bool ok; const char* message; };

    // The name is trimmed but otherwise compared exactly, and it has to fit one bond only. An own
    // piece is given up only for a discard that is the boolean true; the text "true" is refused
    // like a missing one. A status other than 0 stands for a service that was asked and said no.
    for (const auto& c : {
             Case { "no name", { { "X", 1 } }, false, R"({"name": "  "})", 0, false, "Say which bond: join needs its name, as the Join bond list shows it" },
             Case { "names compare exactly", { { "X", 1 } }, false, R"({"name": "x"})", 0, false, "No bond named x is running" },
             Case { "two of that name", { { "X", 1 }, { "X", 1 }, { "Y", 1 } }, false, R"({"name": "X"})", 0, false, "2 bonds are named X: rename one first" },
             Case { "another layout", { { "X", 2 } }, false, R"({"name": "X"})", 0, false, "Bond X was started by another version of Selkor and cannot be joined" },
             Case { "an own piece", { { "X", 1 } }, true, R"({"name": "X"})", 0, false, "Joining X replaces what this instance plays with the bond's piece: call again with discard: true" },
             Case { "discard as text is no consent", { { "X", 1 } }, true, R"({"name": "X", "discard": "true"})", 0, false, "Joining X replaces what this instance plays with the bond's piece: call again with discard: true" },
             Case { "an own piece discarded", { { "X", 1 } }, true, R"({"name": "X", "discard": true})", 0, true, "Joined bond X" },
             Case { "nothing to lose", { { "X", 1 } }, false, R"({"name": " X "})", 0, true, "Joined bond X" },
             Case { "the service refuses", { { "X", 1 } }, false, R"({"name": "X"})", 5, false, "Could not join X" } })
    {
        SCOPED_TRACE (c.what);
        CommandedInstance instance;

        // A new engine's state may hold parts already. Rhythm is removed or added here, while
        // below chord is removed and the melodic pattern marked as init in each case, so that
        // rhythm alone decides whether there is an own piece.
        if (! c.ownPiece)
            instance.engine.parameters.state.removeChild (instance.engine.parameters.state.getChildWithName (ids::rhythm), nullptr);
        else
            instance.giveOwnPiece();

        instance.engine.parameters.state.removeChild (instance.engine.parameters.state.getChildWithName (ids::chord), nullptr);
        getMelodicPatternSide (instance.engine.parameters.state, false).setProperty (ids::init, 1, nullptr);

        for (const auto& [name, layout] : c.running)
            instance.addGroup (name, layout);

        // A marker in place of a group id: whether it is still there after the command tells if
        // the join got as far as writing the membership.
        auto local = instance.engine.getUnifiedLocalTree (true);
        local.setProperty (ids::groupId, "stale", nullptr);
        instance.fake.joinStatus = c.status;

        const auto result = instance.run ("join", c.arguments);

        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_FALSE (instance.fake.probes.contains (150)) << "a join lists the bonds without a probe";
        EXPECT_EQ (instance.engine.isBonded(), c.ok);

        // The service is reached by the joins that succeed and by the one it refuses itself.
        // Status 0 with ok false therefore means that the engine refused beforehand, and no id may
        // have been passed on.
        const auto asked = c.status != 0 || c.ok;
        // Being an assertion, this also keeps front() below from reading an empty list.
        ASSERT_EQ (instance.fake.joinedIds.size(), asked ? 1u : 0u);

        if (asked)
        {
            EXPECT_EQ (instance.fake.joinedIds.front(), instance.fake.groups.front().groupId);
            EXPECT_NE (local[ids::groupId].toString(), "stale") << "a join writes the membership whatever it answered";
        }
        else
        {
            EXPECT_EQ (local[ids::groupId].toString(), "stale") << "a refusal changes nothing";
        }

        if (c.ok)
        {
            EXPECT_FALSE (instance.engine.getPrimary());
            EXPECT_EQ (instance.engine.getBondEmit(), melodicField) << "a plug-in casts the first free part";
        }
    }
}

TEST (SelkorEngineBondCommand, StartAndJoinWhileBondedAskToBreakFirst)
{
    // Other is running and named in the arguments, so the existing membership is the only ground
    // for a refusal. Neither action may reach the service.
    CommandedInstance instance;
    instance.bond ("Keys", melodicField);
    instance.addGroup ("Other");

    for (const auto* action : { "start", "join" })
    {
        const auto result = instance.run (action, R"({"name": "Other"})");
        EXPECT_FALSE (result.ok) << action;
        EXPECT_EQ (result.message, "Already in bond Keys: break it first") << action;
    }

    EXPECT_TRUE (instance.fake.startedNames.isEmpty());
    EXPECT_TRUE (instance.fake.joinedIds.empty());
}

TEST (SelkorEngineBondCommand, CastTakesPlayersAndChannelsAndRefusesTheRest)
{
    constexpr std::uint64_t before = 0x0004ull << 32;   // rhythm on channel 3

    struct Case { const char* arguments; bool ok; const char* message; std::uint64_t emit; };

    // A cast replaces the whole mask, so the earlier rhythm channel is gone after each success. A
    // player without a channel list gets its full field: chord on channel 1 with all of rhythm is
    // 0x1 | 0xFFFF << 32 = 0xFFFF00000001. Players in cast are trimmed and match in any case, but
    // the keys of channels have to be lower case. One bad channel refuses the whole command, and
    // 2.0 and "2" are bad because only integers count.
    for (const auto& c : {
             Case { R"({"cast": "Melodic, rhythm"})", true, "Cast as melodic, rhythm", 0xFFFFFFFF0000ull },
             Case { R"({"cast": [" Chord", "MELODIC "]})", true, "Cast as chord, melodic", 0xFFFFFFFFull },
             Case { R"({"channels": {"melodic": [2, 3]}})", true, "Cast as melodic (channels 2, 3)", 0x0006ull << 16 },
             Case { R"({"cast": "rhythm", "channels": {"chord": [1]}})", true, "Cast as chord (channel 1), rhythm", 0xFFFF00000001ull },
             Case { R"({"cast": "melodic", "channels": {"melodic": [16]}})", true, "Cast as melodic (channel 16)", 0x8000ull << 16 },
             Case { R"({"cast": "none"})", true, "Cast as none", 0 },
             Case { R"({"cast": ""})", true, "Cast as none", 0 },
             Case { R"({"channels": {"melodic": [17]}})", false, "channels.melodic takes channels 1 to 16; not 17", before },
             Case { R"({"channels": {"melodic": [0]}})", false, "channels.melodic takes channels 1 to 16; not 0", before },
             Case { R"({"channels": {"melodic": [2.0]}})", false, "channels.melodic takes channels 1 to 16; not 2.0", before },
             Case { R"({"channels": {"melodic": ["2"]}})", false, "channels.melodic takes channels 1 to 16; not 2", before },
             Case { R"({"channels": {"melodic": [2, 3000000000]}})", false, "channels.melodic takes channels 1 to 16; not 3000000000", before },
             Case { R"({"channels": {"melodic": []}})", false, "channels.melodic is empty: leave it out, or cast none", before },
             Case { R"({"channels": {"rhythm": 2}})", false, "channels.rhythm is a list of channels 1 to 16, for example [2]", before },
             Case { R"({"channels": [2]})", false, "channels is an object of lists, for example {\"melodic\": [2]}", before },
             Case { R"({"channels": {"Melodic": [2]}})", false, "channels takes chord, melodic or rhythm; not 'Melodic'", before },
             Case { R"({"cast": "bass"})", false, "Cast as chord, melodic, rhythm or none; not 'bass'", before },
             Case { R"({"cast": "none", "channels": {"chord": [1]}})", false, "Cast as none, or name players: not both", before },
             Case { R"({"cast": "none, melodic"})", false, "Cast as none, or name players: not both", before } })
    {
        SCOPED_TRACE (c.arguments);
        CommandedInstance instance;
        // The mask starts out with a value that no successful case produces, so a refusal that
        // changed it would show.
        instance.bond ("Keys", before);

        const auto result = instance.run ("cast", c.arguments);

        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (instance.engine.getBondEmit(), c.emit);
        // The role follows from the mask, so the two have to agree after a refusal as well as
        // after a success.
        EXPECT_EQ (instance.engine.getBondRole(), SelkorEngine::roleForEmitMask (c.emit));
    }

    // The console starts from an empty mask and has to keep it, even though the arguments are
    // valid for a plug-in.
    CommandedInstance console (juce::AudioProcessor::wrapperType_Standalone);
    console.bond ("Keys", 0);
    EXPECT_EQ (console.run ("cast", R"({"cast": "melodic"})").message, "The console takes no player (it edits the bond the DAW plays)");
    EXPECT_EQ (console.engine.getBondEmit(), 0u);
}

TEST (SelkorEngineBondCommand, NameDirectAndBreakNeedABond)
{
    CommandedInstance alone;

    // Outside a bond, even an unknown action gets this answer, so membership is checked before the
    // action word is.
    for (const auto* action : { "name", "cast", "direct", "break", "x", "" })
    {
        const auto result = alone.run (action, R"({"name": "Duo", "cast": "melodic"})");
        EXPECT_FALSE (result.ok) << action;
        EXPECT_EQ (result.message, "Not in a bond: start or join one first") << action;
    }

    CommandedInstance instance;
    instance.bond ("Keys", melodicField);

    EXPECT_EQ (instance.run ("name", R"({"name": " "})").message, "Say the new name");
    const auto renamed = instance.run ("name", R"({"name": " Duo "})");
    EXPECT_TRUE (renamed.ok);
    EXPECT_EQ (renamed.message, "The bond is called Duo");
    // Holds the trimmed name alone, which shows that the blank one above was not stored.
    EXPECT_EQ (instance.fake.fakeBus.storedNames, juce::StringArray { "Duo" });

    // Action words are matched exactly: Start with a capital is as unknown as x.
    for (const auto* action : { "x", "Start" })
    {
        const auto unknown = instance.run (action);
        EXPECT_FALSE (unknown.ok);
        EXPECT_EQ (unknown.message, "Unknown bond action '" + juce::String (action) + "': start, join, name, cast, direct or break");
    }

    // The reply gives the name stored by the rename above, not the one the bond began with.
    const auto left = instance.run ("break");
    EXPECT_TRUE (left.ok);
    EXPECT_EQ (left.message, "Left bond Duo");
    EXPECT_FALSE (instance.engine.isBonded());
}

TEST (SelkorEngineBondCommand, DirectClaimsTheLeadUnlessAConsoleOrThisInstanceHasIt)
{
    // Builds one row of the member list. The join time rises with the slot, so no two members of a
    // case joined at the same moment.
    auto member = [] (int slot, bool self, int tier, bool console, bool flag, std::uint64_t claim, const char* name)
    {
        BondMember m;
        m.slot = slot;
        m.id = juce::Uuid();
        m.alive = true;
        m.self = self;
        m.tier = tier;
        m.console = console;
        m.directorFlag = flag;
        m.claim = claim;
        m.joinedMs = 1000 + (std::uint64_t) slot;
        m.displayName = name;
        return m;
    };

    struct Case { const char* what; std::vector<BondMember> members; bool ok; const char* message; std::uint64_t claim; };

    // Taking over means outbidding the holder: against a claim of 3 this instance writes 4. Where
    // it leads already its claim stays at 2, with no pointless raise. The console leads by its
    // tier although it has neither flag nor claim, and then nothing is claimed.
    for (const auto& c : {
             Case { "another plug-in holds the flag", { member (0, true, 1, false, false, 0, ""), member (1, false, 1, false, true, 3, "Bitwig") },
                    true, "This instance directs the bond now", 4 },
             Case { "this instance holds it", { member (0, true, 1, false, true, 2, ""), member (1, false, 1, false, false, 0, "Bitwig") },
                    false, "This instance already directs the bond", 2 },
             Case { "a console leads", { member (0, true, 1, false, false, 0, ""), member (1, false, 2, true, false, 0, "") },
                    false, "Selkor App directs this bond", 0 } })
    {
        SCOPED_TRACE (c.what);
        CommandedInstance instance;
        instance.bond ("Keys", melodicField);
        // Replaces the members that bond() set up, so it has to come after it. The engine's own
        // claim is then set to match its row in the list, as the two are kept separately.
        instance.fake.fakeBus.members = c.members;
        instance.engine.setPrimaryClaim (c.members.front().directorFlag, c.members.front().claim);

        const auto result = instance.run ("direct");

        EXPECT_EQ (result.ok, c.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ ((juce::int64) instance.engine.getUnifiedLocalTree (false)[ids::primaryClaim], (juce::int64) c.claim);
    }
}

TEST (SelkorEngineBondCommand, TheSummaryTellsTheBondStateInItsOrder)
{
    CommandedInstance instance;
    instance.engine.setTrackName ("Keys");

    // Outside a bond there are only four keys, and hostColour is left out as long as no colour is
    // present.
    const auto alone = instance.engine.bondSummary();
    EXPECT_EQ (summaryKeys (alone), (juce::StringArray { "grouped", "kind", "hostName", "hostTrack" }));
    EXPECT_FALSE ((bool) alone["grouped"]);
    EXPECT_EQ (alone["kind"].toString(), "plugin");
    EXPECT_EQ (alone["hostTrack"].toString(), "Keys");

    // The colour is stored before the flag, so whoever sees the flag set also finds the colour.
    instance.engine.hostTrackColour().argb.store (0x80a1b2c3u);
    instance.engine.hostTrackColour().present.store (true);
    // Chord is cast on all 16 channels and melodic on 2 and 3 only, so both appear under cast but
    // melodic alone under channels.
    instance.bond ("Band", 0x0006ull << 16 | 0xFFFFull);
    instance.fake.fakeBus.members.front().directorFlag = true;
    instance.fake.fakeBus.members.front().trackName = "Keys";

    const auto bonded = instance.engine.bondSummary();
    EXPECT_EQ (summaryKeys (bonded), (juce::StringArray { "grouped", "kind", "hostName", "hostTrack", "hostColour", "name",
                                                          "members", "director", "cast", "channels", "console" }));
    EXPECT_EQ (bonded["hostColour"].toString(), "#80A1B2C3");
    EXPECT_EQ (bonded["name"].toString(), "Band");
    EXPECT_EQ ((int) bonded["members"], 2);
    EXPECT_EQ (juce::JSON::toString (bonded["cast"], true), R"(["chord", "melodic"])");
    EXPECT_EQ (juce::JSON::toString (bonded["channels"], true), R"({"melodic": [2, 3]})") << "a part on every channel has no entry";
    EXPECT_FALSE ((bool) bonded["console"]);
    EXPECT_TRUE ((bool) bonded["director"]["self"]);
    EXPECT_EQ (bonded["director"]["track"].toString(), "Keys");

    // A small value checks that the text is padded to eight digits, alpha included.
    instance.engine.hostTrackColour().argb.store (0x0000000fu);
    EXPECT_EQ (instance.engine.bondSummary()["hostColour"].toString(), "#0000000F");

    CommandedInstance console (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (console.engine.bondSummary()["kind"].toString(), "studio");
    EXPECT_EQ (console.engine.bondSummary()["hostName"].toString(), "Selkor App");
}

TEST (SelkorEngineBondCommand, AnUntouchedFirstPieceIsNoOwnPiece)
{
    // Declared before the instance and so destroyed after it, which lets its folder outlive the
    // style loader that the engine is given below.
    StyleTree styles;
    CommandedInstance instance;
    auto& engine = instance.engine;
    engine.styleLoader = std::make_unique<Service::StyleLoader> (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), styles.user);
    engine.styleLoader->loadStyleLibrary();
    engine.connectValues();
    engine.parameters.state.setProperty (ids::virgin, 1, nullptr);

    engine.greetWithContent();
    // A rhythm node is what counts as an own piece in the join test, yet here it must not: the
    // content that the greeting put in is told apart from work of the user's own.
    ASSERT_TRUE (engine.parameters.state.getChildWithName (ids::rhythm).isValid()) << "the first piece has every part";
    EXPECT_FALSE (engine.hasOwnPiece());

    auto step = getMelodicPattern (engine.parameters.state).getChild (0);
    ASSERT_TRUE (step.isValid());
    // The accent is flipped instead of set to a fixed value, because writing the value it already
    // has would change nothing. The edit goes through the engine's undo manager, not past it with
    // a null one.
    step.setProperty (ids::accent, ! (bool) step[ids::accent], &engine.undoManager);
    EXPECT_TRUE (engine.hasOwnPiece()) << "one edit makes it this instance's own";

    // X can be joined and no discard is given, so the edited piece has to hold the join back.
    instance.addGroup ("X");
    EXPECT_FALSE (instance.run ("join", R"({"name": "X"})").ok);
}
