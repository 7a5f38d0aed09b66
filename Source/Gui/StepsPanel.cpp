#include "Gui/StepsPanel.h"

#include <algorithm>

int pitchClassOfDegree (const selkor::ScaleNotes& scale, int degree, int root) noexcept
{
    // A count beyond the record would index past it; read it as the record's size.
    const auto n = std::min (scale.count, (std::int32_t) scale.offsets.size());
    auto pitch = (long long) root;

    if (n > 0)
        pitch += scale.offsets[(size_t) (((degree % n) + n) % n)];

    return (int) (((pitch % 12) + 12) % 12);
}
