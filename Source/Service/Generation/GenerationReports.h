#pragma once

#include <map>
#include <vector>

#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"

/** The parts of a generation report that small operations compute: the summary of one
    generated melodic line, the tallies of the grammar's draws and gate checks across trials,
    and a drum row's hits laid over a pattern. Pure; any thread except the audio thread. */
namespace selkor
{
    /** How often each successor ("to") was drawn after each state ("from"), both maps
        ordered by key. */
    using DrawTally = std::map<juce::String, std::map<juce::String, int>>;

    /** Checks and failed checks per gate name, ordered by name. */
    struct GateTally
    {
        std::map<juce::String, int> checks;
        std::map<juce::String, int> failed;
    };

    /** An object with "steps", "attacks", "rests", "ties", "slides", "accents",
        "approachNotes", "anchored" and "density" in this order, then "lowest" and "highest"
        when the line has an attack. Only attacks carry the flag counts and the pitch range. */
    juce::var summariseMelodicLine (const std::vector<Service::MelodicGrammar::NoteStep>& line);

    /** Adds every draw line ("from -> to", perhaps after "bar n: ") to the tally; gate lines
        and lines with an empty side add nothing. Only the first arrow splits. */
    void tallyDraws (DrawTally& tally, const juce::StringArray& lines);

    /** Adds one check per record, and one failure per failed record. */
    void tallyGateChecks (GateTally& tally, const std::vector<Service::GateCheck>& gates);

    /** For each "from" an object from each "to" to its count. */
    juce::var drawTallyToJson (const DrawTally& tally);

    /** For each gate name an object with "checks", "failed" and "failRate" (a double). */
    juce::var gateTallyToJson (const GateTally& tally);

    /** A grammar's draw line as a sentence of a story: " -> " read as " drew ", identifiers
        turned into words, the first letter in upper case ("kick.onsets -> fourFloor" gives
        "Kick.onsets drew four floor"). */
    juce::String drawSentence (const juce::String& draw);

    /** The texts as a JSON array, in order, each as it is. */
    juce::var textsToJson (const juce::StringArray& texts);

    /** The row's length: its own cycle when it has one (at most 128), else the pattern's
        steps. */
    int rowLength (const Service::RhythmGrammar::RoleTrack& row, int steps);

    /** steps flags: flag j is the row's hit at j mod its length; all false for a length of 0
        or less. */
    std::vector<bool> expandRowHits (int steps, const Service::RhythmGrammar::RoleTrack& row);
}
