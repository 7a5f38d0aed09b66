#pragma once

#include "Service/Bond/BrainBus.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The thin line that names the host track on the left and the bond's Director on the
        right, on the host track's colour when the host gives one. Takes no mouse clicks.
        Message thread. */
    class BondTrackBand : public juce::Component
    {
    public:
        explicit BondTrackBand (SelkorEngine& engineToShow);
        ~BondTrackBand() override;

        /** Re-reads the track name and the Director line; true (and a repaint) when either changed. */
        bool refresh();

        /** The Director line for an election: "No Director in this bond", "Director: me", or
            "Director: " and the standalone's name ("Selkor App" when it has none), the track
            name, the member name or "another track". */
        static juce::String directorLine (const LeadElection& election);

        const juce::String& getTrackName() const noexcept { return trackName; }
        const juce::String& getDirectorLine() const noexcept { return shownDirectorLine; }

        /** The text colour on the band: black on a host colour brighter than 0.5, white on a
            darker one, grey on the plain black background. */
        static juce::Colour textColourFor (bool hasHostColour, juce::Colour hostColour);

        void paint (juce::Graphics&) override;

    private:
        SelkorEngine& engine;
        juce::String trackName;
        juce::String shownDirectorLine;
    };
}
