#include "Service/Hardware/PatternExporter.h"

namespace Service::Hardware
{
    namespace
    {
        constexpr int patternExporterMaxVoice = 20;

        // Writes nothing: the offline renders a freeze reads are not part of this program, so
        // every freeze answers with the reason and leaves the voice as it is.
        bool patternExporterRefuse (int voice, juce::String& error)
        {
            error = voice < 0 || voice > patternExporterMaxVoice
                        ? juce::String ("Invalid rhythm voice.")
                        : juce::String ("Freezing into a rhythm voice is not available in this build.");
            return false;
        }
    }

    bool PatternExporter::freezeMelodicToVoice (SelkorEngine&, int voice, int, int, juce::String& error, juce::StringArray*)
    {
        return patternExporterRefuse (voice, error);
    }

    bool PatternExporter::freezeChordToVoice (SelkorEngine&, int voice, int, int, juce::String& error, juce::StringArray*)
    {
        return patternExporterRefuse (voice, error);
    }
}
