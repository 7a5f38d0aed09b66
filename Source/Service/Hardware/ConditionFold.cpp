#include "Service/Hardware/ConditionFold.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace Service::Hardware
{
    namespace
    {
        using Utility::Trig::TrigCondition;

        /** A cycle as the devices count it: n passes (2..8), the a-th plays (1..n). */
        struct FoldRatio
        {
            int a = 1, n = 2;
        };

        FoldRatio foldRatioOf (const TrigCondition& condition) noexcept
        {
            FoldRatio ratio;
            ratio.n = std::clamp (condition.ratB, 2, 8);
            ratio.a = std::clamp (condition.ratA, 1, ratio.n);
            return ratio;
        }

        // Unknown kinds pass like none when the program plays them; they fold like none too.
        int foldKindOf (const TrigCondition& condition) noexcept
        {
            return condition.cnd >= Utility::Trig::kindFill && condition.cnd <= Utility::Trig::kindNotLast ? condition.cnd : 0;
        }

        bool foldHasCycle (const TrigCondition& condition) noexcept { return condition.ratB > 1; }
        bool foldHasChance (const TrigCondition& condition) noexcept { return condition.prob < 100; }
        int foldChance (const TrigCondition& condition) noexcept { return std::max (0, condition.prob); }

        void foldSetSlot (ConditionFold& fold, int code) noexcept
        {
            fold.slotUsed = true;
            fold.slotCode = code;
        }

        void foldKeepChanceBeside (ConditionFold& fold, const TrigCondition& condition) noexcept
        {
            if (foldHasChance (condition))
                fold.slotProbability = foldChance (condition);
        }

        // A single slot given to the ratio: a logic kind beside it is lost, a chance is kept apart.
        void foldSetRatioSlot (ConditionFold& fold, int code, int kind, const TrigCondition& condition,
                               const std::string& device)
        {
            foldSetSlot (fold, code);

            if (kind != 0)
                fold.warnings.push_back (device + " single condition slot: kept the ratio, dropped the logic condition on this step");

            foldKeepChanceBeside (fold, condition);
        }

        int foldDigitaktRatioCode (FoldRatio r, bool inverted) noexcept
        {
            if (r.n == 2)
                return inverted ? 10 - r.a : 7 + r.a;

            return r.n * (r.n - 1) + (inverted ? 3 : 2) + 2 * r.a;
        }

        int foldSyntaktRatioCode (FoldRatio r, bool inverted) noexcept
        {
            if (r.n == 2)
                return inverted ? 34 - r.a : 31 + r.a;

            return r.n * (r.n - 1) + (inverted ? 27 : 26) + 2 * r.a;
        }

        int foldAnalogRatioCode (FoldRatio r) noexcept
        {
            return 28 + r.n * (r.n - 1) / 2 + r.a;
        }

        int foldOxiRatioCode (FoldRatio r, bool inverted) noexcept
        {
            if (r.n == 2)
                return inverted ? 35 + r.a : r.a;

            return r.n * (r.n - 1) / 2 + r.a + (inverted ? 34 : -1);
        }

        // FILL .. !LST as 22 .. 31 on the Elektron single-slot devices.
        int foldElektronSlotKindCode (int kind) noexcept { return 21 + kind; }
    }

    int probabilityCode (int percent) noexcept
    {
        static constexpr int steps[] = { 1, 2, 4, 6, 9, 13, 19, 25, 33, 41, 50, 59, 67, 75, 81, 87, 91, 94, 96, 98, 99 };

        int best = 0;

        for (int i = 1; i < (int) std::size (steps); ++i)
            if (std::abs ((long) percent - steps[i]) < std::abs ((long) percent - steps[best]))
                best = i;

        return best;
    }

    ConditionFold foldDigitaktIICondition (const TrigCondition& condition)
    {
        ConditionFold fold;
        const auto kind = foldKindOf (condition);

        if (foldHasChance (condition))
            fold.probability = foldChance (condition);

        if (kind == Utility::Trig::kindFill)
            fold.fill = 1;
        else if (kind == Utility::Trig::kindNotFill)
            fold.fill = 0;

        const bool hasLogic = kind >= Utility::Trig::kindPrevious;
        const int logicCode = hasLogic ? kind - Utility::Trig::kindPrevious : -1;

        if (foldHasCycle (condition))
        {
            fold.code = foldDigitaktRatioCode (foldRatioOf (condition), condition.ratNot);

            if (hasLogic)
                fold.warnings.push_back ("Digitakt II COND holds one value: kept the ratio, dropped the logic condition on this step");
        }
        else
        {
            fold.code = logicCode;
        }

        return fold;
    }

    ConditionFold foldSyntaktCondition (const TrigCondition& condition)
    {
        ConditionFold fold;
        const auto kind = foldKindOf (condition);

        if (foldHasCycle (condition))
        {
            foldSetRatioSlot (fold, foldSyntaktRatioCode (foldRatioOf (condition), condition.ratNot), kind, condition, "Syntakt");
        }
        else if (kind != 0)
        {
            foldSetSlot (fold, foldElektronSlotKindCode (kind));
            foldKeepChanceBeside (fold, condition);
        }
        else if (foldHasChance (condition))
        {
            foldSetSlot (fold, probabilityCode (foldChance (condition)));
        }

        if (! fold.slotUsed)
            fold.slotCode = 255;

        return fold;
    }

    ConditionFold foldAnalogCondition (const TrigCondition& condition, bool isRytm)
    {
        ConditionFold fold;
        const auto kind = foldKindOf (condition);
        const std::string device = isRytm ? "Analog Rytm" : "Analog Four";

        if (foldHasCycle (condition))
        {
            if (condition.ratNot)
                fold.warnings.push_back (device + " has no inverse ratios: exported not-A:B as A:B on this step");

            auto code = foldAnalogRatioCode (foldRatioOf (condition));

            // The Rytm keeps six bits: 8:8 (64) does not fit.
            if (isRytm && code > 63)
            {
                code = 63;
                fold.warnings.push_back ("Analog Rytm cannot store 8:8 (6-bit limit): clamped to 7:8 on this step");
            }

            foldSetRatioSlot (fold, code, kind, condition, device);
        }
        else if (kind >= Utility::Trig::kindFill && kind <= Utility::Trig::kindNotFirst)
        {
            foldSetSlot (fold, foldElektronSlotKindCode (kind));
            foldKeepChanceBeside (fold, condition);
        }
        else
        {
            if (kind != 0)
                fold.warnings.push_back (device + " has no LST condition: flattened to none on this step");

            if (foldHasChance (condition))
                foldSetSlot (fold, probabilityCode (foldChance (condition)));
        }

        // The Rytm's writer stores its own mark for an empty slot.
        if (! fold.slotUsed && ! isRytm)
            fold.slotCode = 255;

        return fold;
    }

    ConditionFold foldOxiOneMk2Condition (const TrigCondition& condition)
    {
        using namespace Utility::Trig;

        ConditionFold fold;
        const auto kind = foldKindOf (condition);

        if (foldHasCycle (condition))
        {
            foldSetRatioSlot (fold, foldOxiRatioCode (foldRatioOf (condition), condition.ratNot), kind, condition, "OXI ONE mk2");
            return fold;
        }

        int kindCode = -1;

        switch (kind)
        {
            case kindFill:          kindCode = 76; break;
            case kindNotFill:       kindCode = 77; break;
            case kindPrevious:      kindCode = 71; break;
            case kindNotPrevious:   kindCode = 72; break;
            case kindFirst:         kindCode = 73; break;
            case kindNotFirst:      kindCode = 74; break;
            default:                break;
        }

        if (kindCode >= 0)
        {
            foldSetSlot (fold, kindCode);
            foldKeepChanceBeside (fold, condition);
            return fold;
        }

        if (kind != 0)
            fold.warnings.push_back ("OXI ONE mk2 has no NEI/LST condition: flattened to none on this step");

        if (foldHasChance (condition))
            foldSetSlot (fold, foldChance (condition) - 100);

        return fold;
    }

    ConditionFold foldCondition (int dialect, const TrigCondition& condition)
    {
        switch (dialect)
        {
            case dialectDigitaktII:
            case dialectDigitoneII:  return foldDigitaktIICondition (condition);
            case dialectSyntakt:     return foldSyntaktCondition (condition);
            case dialectAnalogRytm:  return foldAnalogCondition (condition, true);
            case dialectAnalogFour:  return foldAnalogCondition (condition, false);
            case dialectOxiOneMk2:   return foldOxiOneMk2Condition (condition);
            default:                 return {};
        }
    }
}
