/*
 * Decides which steps of a lane are held back on a pass, and picks steps to be given new
 * conditions. evaluateTrigConditions walks the lane in step order and puts each step through the
 * kind, cycle and chance tests, carrying a running state from step to step. That state comes in as
 * previous and goes out as the return value, and a trail written for one lane can serve as
 * another's neighbourTrail, so the neighbour has to be evaluated first. Chances come from hashing
 * seed, step counter and salt, so nothing is remembered between calls. buildStepList works apart
 * from this and draws from the random source it is given.
 */
#include "Utility/Trig.h"

#include "Utility/SeededUnitNoise.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <array>

namespace Utility::Trig
{
namespace
{
    /** Whether the condition kind lets the step through, before the cycle and chance tests. */
    bool kindPasses (int cnd, bool fill, bool runningPrevious, bool neighbourFires, std::int32_t pass, bool last) noexcept
    {
        switch (cnd)
        {
            case kindFill:          return fill;
            case kindNotFill:       return ! fill;
            case kindPrevious:      return runningPrevious;
            case kindNotPrevious:   return ! runningPrevious;
            case kindNeighbour:     return neighbourFires;
            case kindNotNeighbour:  return ! neighbourFires;
            case kindFirst:         return pass == 0;
            case kindNotFirst:      return pass != 0;
            case kindLast:          return last;
            case kindNotLast:       return ! last;
            default:                return true;
        }
    }

    /** The A:B test: pass ratA of every ratB passes (ratA 0 or less counts as 1, above ratB as ratB). */
    bool cyclePasses (const TrigCondition& condition, std::int32_t pass) noexcept
    {
        const auto playedPass = condition.ratA < 1 ? 1 : std::min (condition.ratA, condition.ratB);
        // pass counts from 0 and ratA from 1, hence the minus one below: with ratA 2 and ratB 4,
        // passes 1, 5 and 9 play, and ratNot turns that into 0, 2, 3, 4, 6 and so on.
        const auto position = Utility::floorMod (pass, condition.ratB);
        const auto onPass = position == playedPass - 1;
        return condition.ratNot ? ! onPass : onPass;
    }

    /** The pick weight of a candidate for a flavour; 0 leaves it out of the pool. */
    int pickWeight (const SpiceCandidate& candidate, Flavour flavour, int length) noexcept
    {
        if (! candidate.sounds || candidate.conditioned)
            return 0;

        const auto positionClass = stepPositionClass (candidate.step);

        switch (flavour)
        {
            case Flavour::breathe:
                // An anchor on the beat is never picked. Otherwise an odd step weighs 4, or 3 as
                // an anchor, and a beat without an anchor weighs 2.
                if (candidate.anchor && positionClass == 0)
                    return 0;

                return positionClass + 1 + (candidate.anchor ? 0 : 1);

            case Flavour::ghostHumanise:
                // Ranges from 1 (accented, on the beat, no ratchet) to 6 (odd, ratcheting,
                // unaccented), so no sounding step is ruled out.
                return positionClass + 1 + (candidate.ratchet ? 1 : 0) + (candidate.accent ? 0 : 2);

            case Flavour::longForm:
            {
                // Steps in the lane's last quarter weigh more the later they come.
                const auto fromEnd = (std::int64_t) length - candidate.step - 1;
                // With length 16, steps 12 to 15 weigh 13 to 16 and the others 1. The max keeps
                // the last step favoured in lanes shorter than four, and a step beyond the length
                // falls back to 1.
                const auto inLastQuarter = fromEnd >= 0 && fromEnd < std::max (1, length / 4);
                return inLastQuarter ? candidate.step + 1 : 1;
            }

            case Flavour::elektronClassic:
                return 1;

            case Flavour::callAndResponse:
                return positionClass + 1;
        }

        return 0;
    }

    /** A draw in 0..n - 1; a source that answers outside that range is held inside it. */
    int drawIndex (const RandomIndex& random, int n)
    {
        return n > 0 ? std::clamp (random (n), 0, n - 1) : 0;
    }

    // Sets one field and leaves the others at their defaults. Breathe gives 50 to 80 per cent and
    // ghost humanise 40 to 70; long-form keeps ratA at 1, so the step plays on the first of every
    // 2 or 4 passes. The last two flavours use no draw.
    void giveFlavour (SpiceAssignment& assignment, Flavour flavour, const RandomIndex& random)
    {
        switch (flavour)
        {
            case Flavour::breathe:          assignment.prob = 50 + drawIndex (random, 31); break;
            case Flavour::ghostHumanise:    assignment.prob = 40 + drawIndex (random, 31); break;
            case Flavour::longForm:         assignment.ratB = drawIndex (random, 2) != 0 ? 4 : 2; break;
            case Flavour::elektronClassic:  assignment.prob = 50; break;
            case Flavour::callAndResponse:  assignment.cnd = kindPrevious; break;
        }
    }
}

const char* conditionLabel (int cnd) noexcept
{
    // Indexed by the condition kind itself, so the order must stay that of ConditionKind.
    static constexpr std::array<const char*, 11> labels { "", "FILL", "!FILL", "PRE", "!PRE", "NEI",
                                                          "!NEI", "1ST", "!1ST", "LST", "!LST" };
    return cnd >= 0 && cnd < (int) labels.size() ? labels[(size_t) cnd] : "";
}

const char* flavourName (Flavour flavour) noexcept
{
    switch (flavour)
    {
        case Flavour::breathe:          return "Breathe";
        case Flavour::ghostHumanise:    return "Ghost humanise";
        case Flavour::longForm:         return "Long-form";
        case Flavour::elektronClassic:  return "Elektron classic";
        case Flavour::callAndResponse:  return "Call & response (exotic)";
    }

    return "";
}

std::uint64_t splitmix64 (std::uint64_t x) noexcept
{
    return selkor::splitMix64Finalise (x + selkor::splitMix64Increment);
}

std::uint64_t stepHash (std::uint32_t seed, std::uint32_t a, std::uint32_t b) noexcept
{
    // The counters are incremented in 32 bits, so 0xffffffff + 1 wraps to 0 before widening.
    const auto nextA = (std::uint64_t) (std::uint32_t) (a + 1u);
    const auto nextB = (std::uint64_t) (std::uint32_t) (b + 1u);
    // The seed ends up 32 bits high and nextA 8 bits high, overlapping where they meet: seed 1
    // with a and b 0 gives 0x100000101. Another shift would change every chance drawn from a seed.
    const auto key = ((((std::uint64_t) seed << 24) ^ nextA) << 8) ^ nextB;
    return splitmix64 (key);
}

int hashStepIndex (std::uint32_t seed, std::int32_t bar, std::int32_t step, int n, StepHashFunction hash) noexcept
{
    if (n <= 1)
        return 0;

    // The remainder is taken unsigned, so a negative bar or step still gives an index in 0..n - 1.
    return (int) (hash (seed, (std::uint32_t) bar, (std::uint32_t) step) % (std::uint64_t) n);
}

std::uint32_t conditionKey (std::uint32_t index, std::int32_t salt) noexcept
{
    // Index 3 with salt 65 gives 192 | 1 = 193, the same key as salt 1. The index loses its top
    // six bits, so keys repeat after 2^26 steps.
    return (index << 6) | ((std::uint32_t) salt & 63u);
}

bool passesChance (std::uint32_t seed, std::uint32_t key, int percent, StepHashFunction hash) noexcept
{
    if (percent >= 100)
        return true;

    // At 30 per cent the remainders 0 to 29 pass. Without the max, a negative percent would become
    // a huge unsigned number and always pass.
    return hash (seed, key, 1u) % 100u < (std::uint64_t) std::max (0, percent);
}

bool hasActiveConditions (const TrigCondition* conditions, int count) noexcept
{
    if (conditions == nullptr)
        return false;

    return std::any_of (conditions, conditions + std::max (0, count),
                        [] (const TrigCondition& condition) { return condition.isActive(); });
}

bool evaluateTrigConditions (const TrigCondition* conditions, int count, std::uint32_t seed, std::int32_t pass,
                             std::int32_t salt, bool fill, bool previous, std::uint8_t* blocked,
                             const std::uint8_t* neighbourTrail, bool neighbourConditioned,
                             std::uint8_t* trail, bool last, StepHashFunction hash) noexcept
{
    if (conditions == nullptr || blocked == nullptr || count <= 0)
        return previous;

    auto running = previous;

    // The step counter of the chance key wraps in 32 bits like the stored patterns expect.
    const auto firstIndex = (std::uint32_t) count * (std::uint32_t) pass;

    for (int i = 0; i < count; ++i)
    {
        const auto& condition = conditions[i];
        const auto active = condition.isActive();
        // Without a trail, or with a neighbour that has no conditions, this is false on every
        // step: NEI then blocks and !NEI lets through.
        const auto neighbourFires = neighbourTrail != nullptr && neighbourConditioned && neighbourTrail[i] != 0;

        auto passes = kindPasses (condition.cnd, fill, running, neighbourFires, pass, last);

        if (passes && condition.ratB >= 2)
            passes = cyclePasses (condition, pass);

        // The hash is taken only when the earlier tests passed. Skipping it shifts no later
        // chance, since the key depends on the step's position and not on how many draws came
        // before.
        if (passes && condition.prob < 100)
            passes = passesChance (seed, conditionKey (firstIndex + (std::uint32_t) i, salt), condition.prob, hash);

        blocked[i] = active && ! passes ? 1 : 0;

        // PRE and !PRE read the running state but never set it.
        if (active && condition.cnd != kindPrevious && condition.cnd != kindNotPrevious)
            running = passes;

        // Steps without a condition repeat the last state: if step 0 passes FILL and steps 1 to 3
        // are plain, the trail reads 1 1 1 1.
        if (trail != nullptr)
            trail[i] = running ? 1 : 0;
    }

    return running;
}

std::vector<SpiceAssignment> buildStepList (const std::vector<SpiceCandidate>& candidates, Flavour flavour,
                                            int picks, const RandomIndex& random)
{
    std::vector<SpiceAssignment> result;

    if (candidates.empty() || picks <= 0 || ! random)
        return result;

    const auto length = candidates.front().length > 0 ? candidates.front().length : (int) candidates.size();

    struct PoolEntry
    {
        std::int32_t step;
        int weight;
    };

    std::vector<PoolEntry> pool;

    for (const auto& candidate : candidates)
        if (const auto weight = pickWeight (candidate, flavour, length); weight > 0)
            pool.push_back ({ candidate.step, weight });

    // The cap leaves at least one entry in the pool at each pick, which pool.size() - 1 below
    // relies on.
    const auto numPicks = std::min (picks, (int) pool.size());
    std::vector<std::int32_t> taken;

    for (int pick = 0; pick < numPicks; ++pick)
    {
        std::int64_t totalWeight = 0;

        for (const auto& entry : pool)
            totalWeight += entry.weight;

        // The draw is used up weight by weight, and the entry that takes it below zero wins: with
        // weights 1, 3 and 2, a draw of 0 takes the first, 1 to 3 the second, 4 and 5 the third.
        auto remaining = (std::int64_t) drawIndex (random, (int) std::min<std::int64_t> (totalWeight, 0x7fffffff));
        auto chosen = pool.size() - 1;

        for (size_t i = 0; i < pool.size(); ++i)
        {
            remaining -= pool[i].weight;

            if (remaining < 0)
            {
                chosen = i;
                break;
            }
        }

        taken.push_back (pool[chosen].step);
        // Removing the entry stops it being picked twice, and the total is summed anew for the
        // next pick. The erase keeps the pool's order, on which the meaning of later draws
        // depends.
        pool.erase (pool.begin() + (std::ptrdiff_t) chosen);
    }

    // Kept apart from the picking loop: mixing the two would interleave the draws and give other
    // results for the same random source.
    for (const auto step : taken)
    {
        SpiceAssignment assignment;
        assignment.step = step;
        giveFlavour (assignment, flavour, random);
        result.push_back (assignment);
    }

    std::stable_sort (result.begin(), result.end(),
                      [] (const SpiceAssignment& a, const SpiceAssignment& b) { return a.step < b.step; });
    return result;
}

int stepPositionClass (int step) noexcept
{
    if (step % 4 == 0)
        return 0;

    // Compared with 0 and not 1, because -3 % 2 is -1.
    return step % 2 != 0 ? 2 : 1;
}
}
