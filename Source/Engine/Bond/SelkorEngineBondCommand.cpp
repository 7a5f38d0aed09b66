/*
 * Checks a client's request in full, then carries it out through the engine's own bond methods and
 * words the outcome. bondCommand sorts actions by whether the instance is in a bond: start and
 * join need it to be outside, the others inside. The longer actions have helpers that return a
 * refusal at the first thing wrong, before they change anything. bondSummary is the reading side,
 * built from the same bus, election and emit mask, with the same part names that cast accepts.
 */
#include "SelkorEngine.h"

// The bond as one command for automation clients: an action word and a JSON-like argument object
// in, a success flag and one sentence out; and the instance's bond state as an object. A
// refusal leaves the bond and the instance as they were.

namespace
{
    // The index is the part's field number in the emit mask and its bit in the role, so the order
    // must not change.
    constexpr const char* bondCommandPartNames[] { "chord", "melodic", "rhythm" };
    constexpr std::uint64_t bondCommandFullField = 0xFFFF;

    SelkorEngine::BondCommandResult bondCommandRefusal (const juce::String& message) { return { false, message }; }
    SelkorEngine::BondCommandResult bondCommandDone (const juce::String& message) { return { true, message }; }

    /** "cast" as a list of players: a list's elements, or a text split at commas; each trimmed
        and lower-cased, empty entries dropped. */
    juce::StringArray bondCommandPlayers (const juce::var& cast)
    {
        juce::StringArray players;

        // ["Melodic", "rhythm"] and "melodic, Rhythm" give the same two players; a missing value
        // gives none.
        if (const auto* list = cast.getArray())
        {
            for (const auto& element : *list)
                players.add (element.toString().trim().toLowerCase());
        }
        else
        {
            players.addTokens (cast.toString().toLowerCase(), ",", {});
            players.trim();
        }

        players.removeEmptyStrings();
        return players;
    }

    /** A channel number as a client sends it: a 32- or 64-bit integer from 1 to 16; 0 otherwise. */
    int bondCommandChannel (const juce::var& element)
    {
        // Text such as "2" and a fraction such as 2.0 are refused, not converted.
        if (! element.isInt() && ! element.isInt64())
            return 0;

        // Compared at 64 bits, so that a huge number cannot shrink into the valid range before the
        // test.
        const auto value = (juce::int64) element;
        return value >= 1 && value <= 16 ? (int) value : 0;
    }

    /** The channel numbers (1 to 16, ascending) of a part's 16-bit field. */
    juce::var bondCommandChannelList (std::uint64_t field)
    {
        juce::Array<juce::var> channels;

        // Bit 0 is channel 1, so the field 0x0006 gives channels 2 and 3.
        for (int bit = 0; bit < 16; ++bit)
            if ((field & (1ull << bit)) != 0)
                channels.add (bit + 1);

        return channels;
    }

    SelkorEngine::BondCommandResult bondCommandStart (SelkorEngine& engine, const juce::String& name)
    {
        // The probe blocks the message thread for its 150 ms, so that only live bonds count.
        juce::StringArray taken;

        for (const auto& group : engine.brainSync().listGroups (150))
            taken.add (group.name);

        // A name the client gives is used as it stands; only a made-up one is kept clear of the
        // names taken.
        const auto bondName = name.isNotEmpty() ? name : SelkorEngine::defaultBondName (engine.getTrackName(), taken);

        // The engine answers 0 for success, here as for joining.
        if (engine.startBond (bondName) != 0)
            return bondCommandRefusal ("Could not start the bond");

        return bondCommandDone ("Started bond " + bondName + "; this instance directs it");
    }

    SelkorEngine::BondCommandResult bondCommandJoin (SelkorEngine& engine, const juce::String& name, const juce::var& discard)
    {
        if (name.isEmpty())
            return bondCommandRefusal ("Say which bond: join needs its name, as the Join bond list shows it");

        std::vector<BrainGroupInfo> candidates;

        // All matches are gathered, not just the first, so that two bonds of one name are refused
        // instead of one being picked at random. The match is exact, including case.
        for (const auto& group : engine.brainSync().listGroups (0))
            if (group.name == name)
                candidates.push_back (group);

        if (candidates.empty())
            return bondCommandRefusal ("No bond named " + name + " is running");

        if (candidates.size() > 1)
            return bondCommandRefusal (juce::String ((int) candidates.size()) + " bonds are named " + name + ": rename one first");

        if (! candidates.front().joinable)
            return bondCommandRefusal ("Bond " + name + " was started by another version of Selkor and cannot be joined");

        // Joining overwrites this instance's piece, so only a real boolean true counts as consent;
        // the text "true" or the number 1 does not. An instance without a piece of its own needs
        // no consent.
        if (engine.hasOwnPiece() && ! (discard.isBool() && (bool) discard))
            return bondCommandRefusal ("Joining " + name + " replaces what this instance plays with the bond's piece: call again with discard: true");

        if (engine.joinExistingBond (candidates.front().groupId) != 0)
            return bondCommandRefusal ("Could not join " + name);

        return bondCommandDone ("Joined bond " + name);
    }

    SelkorEngine::BondCommandResult bondCommandCast (SelkorEngine& engine, const juce::var& cast, const juce::var& channels)
    {
        if (engine.bondTier() == 2)
            return bondCommandRefusal ("The console takes no player (it edits the bond the DAW plays)");

        auto players = bondCommandPlayers (cast);
        // Remembered and taken out of the list, so that the check below sees only part names.
        // Whether it clashes with a part is known only once the mask is built.
        const auto none = players.contains ("none");
        players.removeString ("none");

        for (const auto& player : players)
            if (player != "chord" && player != "melodic" && player != "rhythm")
                return bondCommandRefusal ("Cast as chord, melodic, rhythm or none; not '" + player + "'");

        // Null both when channels was left out and when it is no object; the void test below tells
        // the two apart, and only the second is refused.
        auto* fields = channels.getDynamicObject();

        if (! channels.isVoid())
        {
            if (fields == nullptr)
                return bondCommandRefusal ("channels is an object of lists, for example {\"melodic\": [2]}");

            // Unknown keys are refused because the loop over the parts would pass over them
            // without a word.
            for (const auto& entry : fields->getProperties())
            {
                const auto key = entry.name.toString();

                if (key != "chord" && key != "melodic" && key != "rhythm")
                    return bondCommandRefusal ("channels takes chord, melodic or rhythm; not '" + key + "'");
            }
        }

        std::uint64_t mask = 0;
        juce::StringArray descriptions;

        for (int field = 0; field < 3; ++field)
        {
            const juce::String part (bondCommandPartNames[field]);
            const auto value = fields != nullptr ? fields->getProperty (part) : juce::var();

            // A channel list goes before the plain player name and is enough to cast the part:
            // cast "melodic" with {"melodic": [2]} gives channel 2 alone, and so does the list
            // without the name. A named part without a list gets all 16 channels.
            if (const auto* list = value.getArray())
            {
                // An empty list could mean no channel or every channel, so the client has to say
                // which.
                if (list->isEmpty())
                    return bondCommandRefusal ("channels." + part + " is empty: leave it out, or cast none");

                juce::StringArray numbers;

                for (const auto& element : *list)
                {
                    const auto channel = bondCommandChannel (element);

                    if (channel == 0)
                        return bondCommandRefusal ("channels." + part + " takes channels 1 to 16; not " + element.toString());

                    // Melodic is field 1, so its channel 2 sets bit 16 + 2 - 1 = 17, which is
                    // 0x20000.
                    mask |= 1ull << (16 * field + channel - 1);
                    numbers.add (juce::String (channel));
                }

                descriptions.add (part + (numbers.size() > 1 ? " (channels " : " (channel ") + numbers.joinIntoString (", ") + ")");
            }
            else if (! value.isVoid())
            {
                return bondCommandRefusal ("channels." + part + " is a list of channels 1 to 16, for example [2]");
            }
            else if (players.contains (part))
            {
                mask |= bondCommandFullField << (16 * field);
                descriptions.add (part);
            }
        }

        // The mask covers names and channel lists alike, so "none" is refused beside either of
        // them.
        if (none && mask != 0)
            return bondCommandRefusal ("Cast as none, or name players: not both");

        // The first change in this function: all refusals lie above it, so a request that is wrong
        // in its last entry leaves the old cast whole. The new mask replaces the old one; parts
        // not mentioned are given up.
        engine.setBondEmit (mask);
        return bondCommandDone (mask == 0 ? juce::String ("Cast as none") : "Cast as " + descriptions.joinIntoString (", "));
    }
}

SelkorEngine::BondCommandResult SelkorEngine::bondCommand (const juce::String& action, const juce::var& arguments)
{
    // A missing name becomes empty text: start then makes one up, while join and name refuse.
    const auto name = arguments["name"].toString().trim();
    const auto* bus = bondBus();
    // Read up front because break still needs the name for its sentence after the instance has
    // left.
    const auto currentName = bus != nullptr ? bus->readGroupName() : juce::String();

    if (action == "start" || action == "join")
    {
        // There is no switching from bond to bond in one go; the client has to break the first one
        // itself.
        if (bus != nullptr)
            return bondCommandRefusal ("Already in bond " + currentName + ": break it first");

        return action == "start" ? bondCommandStart (*this, name) : bondCommandJoin (*this, name, arguments["discard"]);
    }

    if (bus == nullptr)
        return bondCommandRefusal ("Not in a bond: start or join one first");

    if (action == "name")
    {
        if (name.isEmpty())
            return bondCommandRefusal ("Say the new name");

        bondBus()->renameGroup (name);
        return bondCommandDone ("The bond is called " + name);
    }

    if (action == "cast")
        return bondCommandCast (*this, arguments["cast"], arguments["channels"]);

    if (action == "direct")
    {
        if (isLead())
            return bondCommandRefusal ("This instance already directs the bond");

        // A standalone Director is not displaced by a claim from here. Its own name is given if it
        // has one, so the client can tell where to look.
        if (const auto election = electLead(); election.found && election.standalone)
            return bondCommandRefusal ((election.memberName.isNotEmpty() ? election.memberName : juce::String ("Selkor App"))
                                       + " directs this bond");

        claimLead();
        return bondCommandDone ("This instance directs the bond now");
    }

    if (action == "break")
    {
        leaveBond();
        return bondCommandDone ("Left bond " + currentName);
    }

    return bondCommandRefusal ("Unknown bond action '" + action + "': start, join, name, cast, direct or break");
}

juce::var SelkorEngine::bondSummary() const
{
    auto* summary = new juce::DynamicObject();
    // Takes a counted reference at once, so the raw pointer stays valid for the calls below and
    // the object is released on any return.
    const juce::var result (summary);
    const auto* bus = bondBus();

    summary->setProperty ("grouped", bus != nullptr);
    summary->setProperty ("kind", bondTier() == 2 ? "studio" : "plugin");
    summary->setProperty ("hostName", bondDisplayLabel());
    summary->setProperty ("hostTrack", getTrackName());

    // Written as alpha, red, green, blue in eight digits; the padding keeps leading zeros, so
    // 0x00FF8800 becomes "#00FF8800". The key is absent while the host gives no colour.
    if (const auto& colour = hostTrackColour(); colour.present.load())
        summary->setProperty ("hostColour", "#" + juce::String::toHexString ((juce::int64) colour.argb.load()).paddedLeft ('0', 8).toUpperCase());

    // Outside a bond the object ends here: a client finds grouped false and no name, members,
    // director, cast or channels.
    if (bus == nullptr)
        return result;

    summary->setProperty ("name", bus->readGroupName());
    summary->setProperty ("members", (int) bus->readMembers().size());

    const auto election = electLead();
    auto* director = new juce::DynamicObject();
    // Each field is guarded by found, so an undecided election reads as false and empty text and
    // the keys are still there.
    director->setProperty ("self", election.found && election.isSelf);
    director->setProperty ("console", election.found && election.standalone);
    director->setProperty ("track", election.found ? election.trackName : juce::String());
    director->setProperty ("host", election.found ? election.memberName : juce::String());
    summary->setProperty ("director", juce::var (director));

    juce::Array<juce::var> cast;
    auto* channels = new juce::DynamicObject();
    const auto emit = getBondEmit();

    for (int field = 0; field < 3; ++field)
    {
        if ((getBondRole() & (1 << field)) != 0)
            cast.add (bondCommandPartNames[field]);

        // Only a part limited to some of its channels is listed: melodic 0x0002 appears as [2],
        // while 0xFFFF appears in cast alone. A part in cast but not in channels therefore plays
        // all 16.
        if (const auto bits = (emit >> (16 * field)) & bondCommandFullField; bits != 0 && bits != bondCommandFullField)
            channels->setProperty (bondCommandPartNames[field], bondCommandChannelList (bits));
    }

    summary->setProperty ("cast", cast);
    summary->setProperty ("channels", juce::var (channels));
    // Tells whether this instance itself follows as a standalone without a part; the director's
    // console field is about the elected member instead.
    summary->setProperty ("console", isPassiveStandaloneMember());
    return result;
}
