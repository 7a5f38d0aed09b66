#include "Engine/Input/KeyDisplayQueues.h"

bool KeyDisplayQueues::push (int queue, KeyEvent event) noexcept
{
    const auto index = queue == 1 ? 1 : 0;

    // Atomic arithmetic wraps: after 2147483647 comes -2147483648, which comesBefore handles.
    event.sequence = nextSequence.fetch_add (1);

    if (index == 0 ? audioQueue.push (event) : otherQueue.push (event))
        return true;

    overflowed[index].store (true);
    return false;
}
