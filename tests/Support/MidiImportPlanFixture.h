#pragma once

#include "Service/MidiImport/MidiImportPlan.h"

#include <utility>
#include <vector>

namespace selkor::test
{
    /** A MIDI import plan over clips with the roles given, as the import dialog holds it after
        reading a file: one row per clip, the role also the suggestion. Take and root key off. */
    inline Service::MidiImport::Plan importPlanOf (std::vector<std::pair<MidiClip, Service::MidiImport::Role>> tracks,
                                                   const juce::String& fileName = "song.mid")
    {
        Service::MidiImport::Plan plan;
        plan.file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
        for (auto& [clip, role] : tracks)
        {
            Service::MidiImport::TrackRow row;
            row.trackIndex = (std::int32_t) plan.read.tracks.size();
            row.name = clip.name;
            row.noteCount = (std::int32_t) clip.notes.size();
            row.role = row.suggestedRole = role;
            plan.read.tracks.push_back (clip);
            plan.rows.push_back (row);
        }
        plan.keepTake = false;
        return plan;
    }
}
