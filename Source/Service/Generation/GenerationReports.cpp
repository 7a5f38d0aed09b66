/*
 * Reduces melodic lines, draw lines, gate checks and drum rows to the figures and JSON of
 * generation reports. Tallying takes two stages: tallyDraws and tallyGateChecks add to a tally the
 * caller owns, so repeated calls accumulate over trials, and drawTallyToJson and gateTallyToJson
 * then convert the result. The arrow text is shared by the code that splits draw lines and the
 * code that rewords them.
 */
#include "Service/Generation/GenerationReports.h"
#include "Engine/Core/EngineUtilities.h"

#include <algorithm>

namespace selkor
{
namespace
{
    // The range starts inverted so that the first attack sets both ends. Without an attack it
    // stays 127 to 0, which is why summariseMelodicLine then leaves it out.
    struct LineCounts
    {
        int attacks = 0, rests = 0, ties = 0, slides = 0, accents = 0, approachNotes = 0, anchored = 0;
        int lowest = 127, highest = 0;
    };

    // Puts each step into exactly one of rests, ties and attacks, so the three add up to the
    // line's length. A step that is off counts as a rest even when its tie flag is set.
    LineCounts countLine (const std::vector<Service::MelodicGrammar::NoteStep>& line)
    {
        LineCounts counts;

        for (const auto& step : line)
        {
            if (! step.on)
            {
                ++counts.rests;
                continue;
            }

            // A tie continues the previous note: its flags belong to that attack.
            if (step.tie)
            {
                ++counts.ties;
                continue;
            }

            ++counts.attacks;
            counts.lowest = std::min (counts.lowest, step.pitch);
            counts.highest = std::max (counts.highest, step.pitch);
            counts.slides += step.slide ? 1 : 0;
            counts.accents += step.accent ? 1 : 0;
            counts.approachNotes += step.chromatic ? 1 : 0;
            counts.anchored += step.anchored ? 1 : 0;
        }

        return counts;
    }

    // The spaces belong to the separator: "a->b" is not taken for a draw.
    const juce::String arrow { " -> " };
}

juce::var summariseMelodicLine (const std::vector<Service::MelodicGrammar::NoteStep>& line)
{
    const auto counts = countLine (line);
    const auto steps = (int) line.size();

    // juce::DynamicObject keeps insertion order, which is the order readers see.
    auto* summary = new juce::DynamicObject();
    summary->setProperty ("steps", steps);
    summary->setProperty ("attacks", counts.attacks);
    summary->setProperty ("rests", counts.rests);
    summary->setProperty ("ties", counts.ties);
    summary->setProperty ("slides", counts.slides);
    summary->setProperty ("accents", counts.accents);
    summary->setProperty ("approachNotes", counts.approachNotes);
    summary->setProperty ("anchored", counts.anchored);
    // Rests and ties stay in the divisor: 6 attacks in 16 steps give 0.375. An empty line gives 0
    // instead of dividing by zero.
    summary->setProperty ("density", steps > 0 ? (double) counts.attacks / (double) steps : 0.0);

    if (counts.attacks > 0)
    {
        summary->setProperty ("lowest", counts.lowest);
        summary->setProperty ("highest", counts.highest);
    }

    return juce::var (summary);
}

void tallyDraws (DrawTally& tally, const juce::StringArray& lines)
{
    for (const auto& line : lines)
    {
        // Gate lines may contain an arrow too, so they are told apart by their prefix.
        if (! line.contains (arrow) || line.startsWith ("gate "))
            continue;

        // With two arrows, "a -> b -> c" counts as "a" followed by "b -> c".
        auto from = line.upToFirstOccurrenceOf (arrow, false, false).trim();
        const auto to = line.fromFirstOccurrenceOf (arrow, false, false).trim();

        // "bar 3: intro -> verse" counts as "intro -> verse": the bar only says where.
        if (from.startsWith ("bar "))
            from = from.fromFirstOccurrenceOf (": ", false, false);

        // A "bar " text without ": " has become empty by now and is skipped. A new pair starts at
        // 0 in the map, so its first draw makes it 1.
        if (from.isNotEmpty() && to.isNotEmpty())
            ++tally[from][to];
    }
}

// A gate gets a key in failed only after its first failure, so readers must expect it to be absent
// there.
void tallyGateChecks (GateTally& tally, const std::vector<Service::GateCheck>& gates)
{
    for (const auto& gate : gates)
    {
        ++tally.checks[gate.gate];

        if (gate.failed)
            ++tally.failed[gate.gate];
    }
}

// The maps are sorted, so states and successors come out in key order, not in the order they were
// drawn.
juce::var drawTallyToJson (const DrawTally& tally)
{
    auto* result = new juce::DynamicObject();

    for (const auto& [from, successors] : tally)
    {
        auto* counts = new juce::DynamicObject();

        for (const auto& [to, count] : successors)
            counts->setProperty (to, count);

        result->setProperty (from, juce::var (counts));
    }

    return juce::var (result);
}

juce::var gateTallyToJson (const GateTally& tally)
{
    auto* result = new juce::DynamicObject();

    for (const auto& [name, checks] : tally.checks)
    {
        // An object key cannot be empty; a gate without a name has nothing to be listed by.
        if (name.isEmpty())
            continue;

        // Uses find because the tally is const and a gate that never failed has no key. 8 checks
        // with 2 failures give a failRate of 0.25.
        const auto found = tally.failed.find (name);
        const auto failed = found != tally.failed.end() ? found->second : 0;

        auto* gate = new juce::DynamicObject();
        gate->setProperty ("checks", checks);
        gate->setProperty ("failed", failed);
        gate->setProperty ("failRate", checks > 0 ? (double) failed / (double) checks : 0.0);
        result->setProperty (name, juce::var (gate));
    }

    return juce::var (result);
}

juce::String drawSentence (const juce::String& draw)
{
    // Replaces every arrow, where tallyDraws splits only at the first: "a -> b -> c" is passed on
    // as "a drew b drew c".
    auto words = humaniseIdentifier (draw.replace (arrow, " drew "));

    if (words.isNotEmpty())
        words = words.substring (0, 1).toUpperCase() + words.substring (1);

    return words;
}

juce::var textsToJson (const juce::StringArray& texts)
{
    juce::Array<juce::var> values;

    for (const auto& text : texts)
        values.add (text);

    return values;
}

// A cycle below 1 means the row has none of its own. Only a cycle is capped here; the pattern's
// steps are returned as given, even 0 or negative.
int rowLength (const Service::RhythmGrammar::RoleTrack& row, int steps)
{
    return row.cycle >= 1 ? std::min (row.cycle, Service::RhythmGrammar::RoleTrack::maximumSteps) : steps;
}

std::vector<bool> expandRowHits (int steps, const Service::RhythmGrammar::RoleTrack& row)
{
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    std::vector<bool> hits ((size_t) std::max (steps, 0), false);
    // Capped again because rowLength passes long patterns through. A cycle of 12 in 16 steps makes
    // flags 12 to 15 repeat hits 0 to 3.
    const auto length = std::min (rowLength (row, steps), Service::RhythmGrammar::RoleTrack::maximumSteps);

    // Also keeps the modulo below from dividing by zero.
    if (length <= 0)
        return hits;

    for (size_t j = 0; j < hits.size(); ++j)
        hits[j] = row.hit[j % (size_t) length];

    return hits;
}
}
