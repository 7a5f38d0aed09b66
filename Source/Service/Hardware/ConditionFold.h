#pragma once

#include "Utility/Trig.h"

#include <cstdint>
#include <string>
#include <vector>

/** One step's trig condition folded into what one hardware sequencer can store. The program's
    condition carries a probability, a logic kind and an A:B cycle at once; the Digitakt II and
    Digitone II keep a COND value, a FILL flag and a probability, the others one condition slot per
    step. The fold is deterministic and says in whole sentences what it gave up; callers list each
    text once. Pure functions; any thread. */
namespace Service::Hardware
{
    /** What a device stores for one step, starting from the neutral values. */
    struct ConditionFold
    {
        std::int32_t code = -1;             // Digitakt II COND value; -1 none
        std::int32_t fill = -1;             // Digitakt II: 1 FILL, 0 !FILL, -1 none
        std::int32_t probability = -1;      // Digitakt II: 0..99, -1 none
        bool slotUsed = false;              // single-slot devices: the slot holds something
        std::int32_t slotCode = 0;          // single-slot devices: what the slot holds
        std::int32_t slotProbability = 100; // a chance that found no room beside the slot's condition
        std::vector<std::string> warnings;
    };

    /** The condition dialects of the devices: the profiles' conditionDialect, and the OXI ONE mk2's. */
    enum ConditionDialect
    {
        dialectDigitaktII = 0,
        dialectDigitoneII = 1,      // folds as the Digitakt II
        dialectSyntakt = 2,
        dialectAnalogRytm = 3,
        dialectAnalogFour = 4,
        dialectOxiOneMk2 = 5
    };

    /** The fold of the dialect; the neutral record for a dialect not listed. */
    ConditionFold foldCondition (int dialect, const Utility::Trig::TrigCondition& condition);

    ConditionFold foldDigitaktIICondition (const Utility::Trig::TrigCondition& condition);
    ConditionFold foldSyntaktCondition (const Utility::Trig::TrigCondition& condition);

    /** The Analog Four's fold, or the Analog Rytm's when isRytm: no slot mark, and 8:8 held to 7:8. */
    ConditionFold foldAnalogCondition (const Utility::Trig::TrigCondition& condition, bool isRytm);

    ConditionFold foldOxiOneMk2Condition (const Utility::Trig::TrigCondition& condition);

    /** The index 0..20 of the nearest of the devices' 21 probability steps (1 % .. 99 %), the lower
        one on a tie. */
    int probabilityCode (int percent) noexcept;
}
