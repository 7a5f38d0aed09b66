/*
 * Makes small random changes to a pattern by swapping values between positions, which leaves the
 * set of values as it was. Rhythm voices swap steps with a trigger for steps without one. The
 * deviation lanes first go through a builder that describes the rhythm, melodic or chord lane in a
 * common form. A shared scan then splits the eligible table positions at the lane's threshold, and
 * pairs drawn from the two sides change places. The query methods use the same builders and scan,
 * but write nothing. Each mutation opens its undo transaction after it has found something to
 * swap.
 */
#include "SelkorEngine.h"

#include "Engine/Core/Labels.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmDeviation.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    using MutationTable = std::array<CachedInt, percentTableSize>;

    /** One deviation lane as a mutation reads it: the family's length, the lane's settings (macros
        applied where the family says so), the family's pass, which steps may change, the
        audio-side table and the lane node whose "step" children it mirrors. */
    struct MutationLane
    {
        // Zero makes mutationScan return empty lists, and the builders leave it so for a lane they
        // cannot serve. A fresh MutationLane is therefore harmless to scan.
        int length = 0;
        Service::RhythmDeviation::Params params { 1, 1, 15, 0, 0, 0 };
        int pass = 0;
        std::function<bool (int)> eligible;   // the pattern step (index mod length) may change
        // Points into the engine's own records, and the eligible callback refers to the engine
        // too, so a lane must not outlive the engine it was built from.
        const MutationTable* table = nullptr;
        juce::ValueTree node;
    };

    // Table positions sorted by which side of the threshold their value is on. The scanned count
    // also includes positions that were not eligible.
    struct MutationLists
    {
        std::vector<int> below, atOrAbove;
        int scanned = 0;
    };

    /** The table indices a mutation looks at: every page with many, else the current one. */
    MutationLists mutationScan (const MutationLane& lane, bool many, bool stopWhenBoth)
    {
        MutationLists lists;

        if (lane.length <= 0 || lane.table == nullptr)
            return lists;

        // Both settings are held to 1..16, which keeps the divisors used for the page from being
        // zero.
        const auto iterations = std::clamp (lane.params.iterations, 1, 16);
        const auto repeats = std::clamp (lane.params.repeats, 1, 16);
        std::int64_t first = 0, count;

        if (many)
        {
            // A length of 16 with 4 iterations gives 64 positions. The cap at the table size keeps
            // a position from being listed twice.
            count = std::min<std::int64_t> ((std::int64_t) lane.length * iterations, percentTableSize);
        }
        else
        {
            // Each page is played for the given number of repeats before the next one comes up.
            // With length 16, repeats 2, iterations 4 and pass 5, the page is 5 / 2 = 2, so the
            // scan covers positions 32 to 47.
            first = (std::int64_t) lane.length * Utility::floorMod (std::max (0, lane.pass) / repeats, iterations);
            count = lane.length;
        }

        for (std::int64_t i = first; i < first + count; ++i)
        {
            // Counted before the eligibility test, so the number of swaps follows the size of the
            // scanned range and not how many steps are free.
            ++lists.scanned;

            if (! lane.eligible (Utility::floorMod (i, lane.length)))
                continue;

            // A late page can begin beyond the table, so the position is folded back into it.
            // Eligibility above uses the unfolded position, because it depends on the pattern
            // step.
            const auto index = Utility::floorMod (i, percentTableSize);
            // A value equal to the threshold goes to the upper list.
            const auto value = loadCached ((*lane.table)[(size_t) index]);
            (value < lane.params.threshold ? lists.below : lists.atOrAbove).push_back (index);

            // One position on each side is enough to answer whether a swap is possible.
            if (stopWhenBoth && ! lists.below.empty() && ! lists.atOrAbove.empty())
                break;
        }

        return lists;
    }

    /** Writes one table value as one unit: the step child's "value" (which its bound atomic
        follows) when the atomic differs or the child lacks it. */
    void mutationWriteValue (const MutationLane& lane, int index, int value, juce::UndoManager& undo)
    {
        auto child = getDeviationLaneStep (lane.node, index);

        if (! child.isValid())
            return;

        if (loadCached ((*lane.table)[(size_t) index]) != value || ! child.hasProperty (ids::value))
            child.setProperty (ids::value, value, &undo);
    }

    // Takes a random entry out of the list, so a position takes part in at most one swap per
    // mutation. The list must not be empty.
    int mutationDraw (std::vector<int>& list)
    {
        const auto at = (size_t) SelkorEngine::randomIndexBelow ((int) list.size());
        const auto drawn = list[at];
        list.erase (list.begin() + (std::ptrdiff_t) at);
        return drawn;
    }

    /** Swaps table values between the two lists; false, with no transaction opened, when one list
        is empty. */
    bool mutationSwapValues (SelkorEngine& engine, const MutationLane& lane, bool many, const juce::String& actionId,
                             const juce::String& label)
    {
        auto lists = mutationScan (lane, many, false);

        if (lists.below.empty() || lists.atOrAbove.empty())
            return false;

        // Each swap uses up one entry from both lists, so the shorter list sets the limit. If 64
        // positions were scanned with many, the target is 3, but lists of 10 and 2 entries allow
        // 2.
        const auto swaps = std::min ({ SelkorEngine::mutationSwapCount (lists.scanned, many), (int) lists.below.size(),
                                       (int) lists.atOrAbove.size() });

        if (swaps <= 0)
            return false;

        engine.undoManager.beginAction (actionId, label);

        for (int n = 0; n < swaps; ++n)
        {
            const auto low = mutationDraw (lists.below);
            const auto high = mutationDraw (lists.atOrAbove);
            // Both values are read before either is written. The table follows the tree, so
            // reading the second one after the first write could return the value just stored.
            const auto lowValue = loadCached ((*lane.table)[(size_t) low]);
            const auto highValue = loadCached ((*lane.table)[(size_t) high]);
            mutationWriteValue (lane, low, highValue, engine.undoManager);
            mutationWriteValue (lane, high, lowValue, engine.undoManager);
        }

        return true;
    }

    juce::String mutationCapitalised (const juce::String& text)
    {
        // Changes the first letter alone, so "humanize" becomes "Humanize". An empty string stays
        // empty.
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }

    /** The pass of the main pattern after the phrase zoom, as the rhythm and melodic lanes read it. */
    int mutationMainPass (const SelkorEngine& engine) noexcept
    {
        // A negative play position counts as pass 0.
        return std::max (0, engine.getPlayPosition (engine.getPatternStepsAtLeastOne (true)));
    }

    /** A rhythm voice's lane; length 0 (nothing to do) without a rhythm node or a voice 0..20. */
    MutationLane mutationRhythmLane (const SelkorEngine& engine, int voice, const juce::String& laneName)
    {
        MutationLane lane;
        const auto rhythm = engine.rhythmTree();

        if (! rhythm.isValid() || voice < 0 || voice >= SelkorEngine::numRhythmVoices)
            return lane;

        const auto row = SelkorEngine::rhythmDeviationLaneNumber (laneName);
        const auto& record = engine.rhythmSequencer.voices[(size_t) voice].lanes[(size_t) row];
        lane.length = getPatternSteps (rhythm);
        // The rhythm settings are taken as stored, whereas the melodic builder passes each one
        // through its modulation target first.
        lane.params = Service::RhythmDeviation::paramsFromSettings ([&record] (int setting)
        {
            return loadCached (record.settings[(size_t) setting]);
        });
        lane.pass = mutationMainPass (engine);
        lane.table = &record.steps;
        lane.node = getVoiceDeviationLane (rhythm, voice, SelkorEngine::rhythmLaneRows[(size_t) row]);

        // Kind 0..3 of the audio-side step: trig, accent, ratchet, humanize above 0.
        lane.eligible = [&engine, voice, row] (int step) { return ! engine.liveRhythmStepFlag (voice, row, step); };
        return lane;
    }

    MutationLane mutationMelodicLane (const SelkorEngine& engine, int laneIndex)
    {
        MutationLane lane;
        const auto* settings = engine.getLaneSettings (laneIndex);
        const auto* state = engine.getLaneState (laneIndex);

        if (settings == nullptr || state == nullptr)
            return lane;

        const auto modulated = [&] (int position)
        {
            // Targets are laid out lane by lane with numParameterKinds entries each, so the
            // setting's position is added to the start of the lane's block.
            const auto& target = engine.laneTargets()[(size_t) (laneIndex * LaneDefinitions::numParameterKinds + position)];
            return Utility::nearestInt (engine.modulatedValue (target, (float) loadCached (settings->values[(size_t) position])));
        };

        lane.length = engine.getPatternSteps (false, nullptr);
        lane.params = Service::RhythmDeviation::paramsFromSettings (modulated);
        lane.pass = mutationMainPass (engine);
        lane.table = &state->steps;
        lane.node = getDeviationLane (engine.parameters.state, LaneDefinitions::names()[(size_t) laneIndex]);
        // A step may change only if it is empty in both the pattern and the anti-pattern. A step
        // set in either one is left alone.
        lane.eligible = [&engine, laneIndex] (int step)
        {
            return engine.getLaneStepValue (step, laneIndex, false) <= 0 && engine.getLaneStepValue (step, laneIndex, true) <= 0;
        };
        return lane;
    }

    MutationLane mutationChordLane (const SelkorEngine& engine, int laneIndex)
    {
        MutationLane lane;

        if (laneIndex < 0 || laneIndex >= ChordSequencer::numLanes)
            return lane;

        const auto& record = engine.chordSequencer.lanes[(size_t) laneIndex];
        // Held within the step range, since the chord step count is used as a page length and for
        // folding positions into steps.
        lane.length = std::clamp (engine.chordStepCount(), 0, Sequencer::maxSteps);
        lane.params = engine.chordLaneParams (laneIndex, true);
        lane.pass = engine.chordPassNow();
        lane.table = &record.steps;
        lane.node = getChordDeviationLane (engine.parameters.state, selkor::chordDeviationLaneNames[(size_t) laneIndex]);

        const auto readers = engine.chordLaneReaders (laneIndex);
        // The readers are captured by value because the local object is gone by the time the scan
        // calls this.
        lane.eligible = [readers] (int step) { return ! readers.laneOn (step); };
        return lane;
    }

    // Looks at the current page only, matching a mutation without many, and stops as soon as both
    // sides have an entry.
    bool mutationCanSwap (const MutationLane& lane)
    {
        const auto lists = mutationScan (lane, false, true);
        return ! lists.below.empty() && ! lists.atOrAbove.empty();
    }
}

//==============================================================================
int SelkorEngine::mutationSwapCount (int scanned, bool many) noexcept
{
    if (! many)
        return 1;

    // About one swap per twenty positions, with halves rounded away from zero: 50 scanned gives
    // 2.5 and so 3 swaps. Small ranges still get one, as 16 scanned gives 0.8.
    const auto count = Utility::nearestIntHalvesAway ((double) scanned * 0.05);
    return count < 2 ? 1 : count;
}

// Exchanges whole hits with rests, so the voice keeps its number of triggers. Nothing happens if
// the voice is missing, full or empty.
void SelkorEngine::mutateRhythmVoice (int voice, bool many)
{
    auto rhythm = rhythmTree();
    const auto steps = rhythm.isValid() ? ::getPatternSteps (rhythm) : 0;

    if (steps <= 0 || ! getVoice (rhythm, voice).isValid())
        return;

    const auto own = ::getVoiceSteps (rhythm, voice);
    // The voice's own length counts when it is between 1 and the pattern length. In a 16-step
    // pattern, 12 is used as it is, while 0 or 20 falls back to 16.
    const auto length = own >= 1 && own <= steps ? own : steps;
    std::vector<int> hits, rests;

    for (int step = 0; step < length; ++step)
        (getStepTrig (rhythm, voice, step) ? hits : rests).push_back (step);

    if (hits.empty() || rests.empty())
        return;

    const auto swaps = std::min ({ mutationSwapCount (length, many), (int) hits.size(), (int) rests.size() });
    undoManager.beginAction ("rhythm-mutate", {});
    // From here on reads and writes go through the editable tree, addressed by the step numbers
    // collected above.
    rhythm = editableRhythmTree();

    for (int n = 0; n < swaps; ++n)
    {
        const auto hit = mutationDraw (hits);
        const auto rest = mutationDraw (rests);

        // The flags of both steps are copied before the first write, since the writes below would
        // otherwise overwrite half of the exchange. Humanize is not among them and stays with its
        // step.
        const bool hitFlags[] = { getStepTrig (rhythm, voice, hit), getStepAccent (rhythm, voice, hit),
                                  getStepRatchet (rhythm, voice, hit) };
        const bool restFlags[] = { getStepTrig (rhythm, voice, rest), getStepAccent (rhythm, voice, rest),
                                   getStepRatchet (rhythm, voice, rest) };

        setStepTrig (rhythm, voice, hit, restFlags[0], &undoManager);
        setStepAccent (rhythm, voice, hit, restFlags[1], &undoManager);
        setStepRatchet (rhythm, voice, hit, restFlags[2], &undoManager);
        setStepTrig (rhythm, voice, rest, hitFlags[0], &undoManager);
        setStepAccent (rhythm, voice, rest, hitFlags[1], &undoManager);
        setStepRatchet (rhythm, voice, rest, hitFlags[2], &undoManager);

        // The audio-side arrays have fixed sizes, so both steps must fit before they are mirrored.
        // Both are mirrored because both changed.
        if (voice >= 0 && voice < numRhythmVoices && hit < Sequencer::maxSteps && rest < Sequencer::maxSteps)
        {
            mirrorRhythmStep (rhythm, voice, hit);
            mirrorRhythmStep (rhythm, voice, rest);
        }
    }
}

void SelkorEngine::mutateRhythmDeviation (int voice, const juce::String& laneName, bool many)
{
    mutationSwapValues (*this, mutationRhythmLane (*this, voice, laneName), many, "rhythm-deviation-mutate",
                        mutationCapitalised (laneName));
}

void SelkorEngine::mutateMelodicDeviation (int lane, bool many)
{
    if (lane < 0 || lane >= LaneDefinitions::numLanes)
        return;

    mutationSwapValues (*this, mutationMelodicLane (*this, lane), many, "melodic-deviation-mutate", laneDisplayName (lane));
}

void SelkorEngine::mutateChordDeviation (int lane, bool many)
{
    if (lane < 0 || lane >= ChordSequencer::numLanes)
        return;

    if (! mutationSwapValues (*this, mutationChordLane (*this, lane), many, "chord-deviation-mutate",
                              selkor::chordDeviationLaneName (lane)))
        return;

    // Raised only after a swap took place, so a mutation that finds nothing to exchange causes no
    // rebuild.
    crossThread.snapshotRebuildRequested.store (true);
    crossThread.chordRefreshPending.store (true);
}

// Opens no transaction. An unknown voice gives a zero-length lane and so false.
bool SelkorEngine::canMutateRhythmDeviation (int voice, const juce::String& laneName) const
{
    return mutationCanSwap (mutationRhythmLane (*this, voice, laneName));
}

bool SelkorEngine::canMutateMelodicDeviation (int lane) const
{
    return lane >= 0 && lane < LaneDefinitions::numLanes && mutationCanSwap (mutationMelodicLane (*this, lane));
}

// Needs no range check of its own, because the builder returns an empty lane for a number outside
// the chord lanes.
bool SelkorEngine::canMutateChordDeviation (int lane) const
{
    return mutationCanSwap (mutationChordLane (*this, lane));
}
