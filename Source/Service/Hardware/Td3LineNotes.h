#pragma once

#include "Service/Hardware/Td3NoteList.h"

#include <juce_core/juce_core.h>

#include <vector>

struct RenderedMelodicLine;

namespace Service::Hardware
{
    /** One part of the rendered melodic line (0 Melodic A, 1 Melodic B) as TD-3 note entries,
        one per step for up to 16 steps (at least one): the first note of a step with its accent
        and slide, stretched over the tied empty steps after it, the slide moved to the last step
        a held note covers. Notes are transposed, not folded: the TD-3 codec folds them. Pure. */
    std::vector<Service::Td3::Td3Note> td3NotesFromRender (const RenderedMelodicLine& line, int stepCount, int part,
                                                           int transpose);

    /** "3 steps moved by an octave to fit the <device>'s range" for the move lines among the
        texts ("Step n: X moved to Y to fit the <device>'s range"), empty when there is none. */
    juce::String summarizeTd3Moves (const juce::StringArray& texts);
}
