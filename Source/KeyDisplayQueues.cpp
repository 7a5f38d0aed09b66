/*
 * Numbers a note event, then queues it or raises that queue's overflow flag.
 */
#include "KeyDisplayQueues.h"

bool KeyDisplayQueues::push (int queue, KeyEvent event) noexcept
{
    const auto index = queue == 1 ? 1 : 0;
    // Taken before the push, so a dropped event leaves a gap in the numbers.
    event.sequence = nextSequence.fetch_add (1);

    if (queues[index].push (event))
        return true;

    overflowed[index].store (true);
    return false;
}
