/*
 * Holds the drum kits as one constant table, built on the first call of rhythmKitTable and handed
 * out by reference from then on. noLabels and noNotes fill the columns a kit leaves open, so each
 * array has an explicit entry for all 21 voices.
 */
#include "Service/Patterns/RhythmKits.h"
#include "Service/Patterns/DrumVoiceTables.h"

#include <algorithm>

namespace Service
{
namespace
{
    constexpr VoiceTexts noLabels { "", "", "", "", "", "", "", "", "", "", "", "",
                                    "", "", "", "", "", "", "", "", "" };
    constexpr VoiceNotes noNotes { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, -1, -1, -1, -1, -1, -1 };
}

bool RhythmKit::hasNotes() const noexcept
{
    // Note 0 counts as a note; only negative entries mean none. In this table the last kit alone
    // gives true.
    return std::any_of (notes.begin(), notes.end(), [] (int note) { return note >= 0; });
}

const std::vector<RhythmKit>& rhythmKitTable()
{
    // The first two kits differ only in name and note map. The last one has 12 voices in use and
    // notes for just those, though its instruments run on to the eighteenth voice.
    static const std::vector<RhythmKit> kits {
        { "General MIDI", 1, defaultRhythmInstruments(), noLabels, noNotes, -1 },
        { "Chromatic", 0, defaultRhythmInstruments(), noLabels, noNotes, -1 },
        { "TR-808", 1,
          { "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CB", "CY", "OH", "CH", "LC", "MC", "HC", "CL", "MA",
            "EK", "", "", "", "" },
          noLabels, noNotes, -1 },
        { "TR-909", 1,
          { "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CH", "OH", "CR", "RD", "CB", "CY", "CL", "MA", "LC",
            "MC", "", "", "", "" },
          noLabels, noNotes, -1 },
        { "TR-606", 1,
          { "BD", "SD", "LT", "HT", "CY", "OH", "CH", "EK", "RS", "CP", "MT", "CB", "CL", "MA", "LC", "MC",
            "HC", "", "", "", "" },
          noLabels, noNotes, -1 },
        // Two voices play BD; the second is labelled "BT" so the rows can be told apart.
        { "Analog Rytm", 1,
          { "BD", "SD", "RS", "CP", "BD", "LT", "MT", "HT", "CH", "OH", "CY", "CB", "EK", "LC", "MC", "CL",
            "MA", "HC", "", "", "" },
          { "", "", "", "", "BT", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "" },
          { 36, 38, 37, 39, 41, 43, 45, 47, 42, 46, 49, 51, -1, -1, -1, -1, -1, -1, -1, -1, -1 },
          12 },
    };

    return kits;
}
}
