#pragma once

#include "Service/Export/MidiClip.h"

#include <cstdio>
#include <string>
#include <vector>

namespace selkor::test
{
    /** "start+length note v velocity r release ch channel" per note of a clip, numbers as %g. */
    inline std::vector<std::string> clipNoteLines (const MidiClip& clip)
    {
        std::vector<std::string> lines;

        for (const auto& n : clip.notes)
        {
            char text[96];
            std::snprintf (text, sizeof (text), "%g+%g %d v%d r%d ch%d", n.startBeat, n.lengthBeats, n.note, n.velocity,
                           n.releaseVelocity, n.channel);
            lines.push_back (text);
        }

        return lines;
    }
}
