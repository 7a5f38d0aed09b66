/*
 * Evaluates the phrase lane as on/off through laneValueAtStep; pass -1 selects the reader's
 * current pass.
 */
#include "Service/Patterns/LaneReader.h"

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneDeviation.h"

bool LaneReader::phraseBank (int step, int start, int length) const noexcept
{
    return laneValueAtStep (*this, phraseLane, -1, step, start, length, nullptr, 2, nullptr, -1) != 0;
}
