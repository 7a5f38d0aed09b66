/*
 * Draws a strip from two cached strings, the track name and the Director line. The constructor
 * fills them through refresh, and later refresh calls ask the engine again and repaint only when a
 * text differs. Painting uses the cached texts but reads the host colour from the engine on each
 * pass.
 */
#include "Gui/Toolbar/BondTrackBand.h"

#include "Selkor.h"
#include "SelkorEngine.h"

namespace Gui
{
    BondTrackBand::BondTrackBand (SelkorEngine& engineToShow)
        : engine (engineToShow)
    {
        setInterceptsMouseClicks (false, false);
        refresh();
    }

    BondTrackBand::~BondTrackBand() = default;

    juce::String BondTrackBand::directorLine (const LeadElection& election)
    {
        // The order decides which name wins: a standalone Director never shows a track name, and a
        // track name beats a member name.
        if (! election.found)
            return "No Director in this bond";

        if (election.isSelf)
            return "Director: me";

        if (election.standalone)
            return "Director: " + (election.memberName.isNotEmpty() ? election.memberName : juce::String ("Selkor App"));

        if (election.trackName.isNotEmpty())
            return "Director: " + election.trackName;

        if (election.memberName.isNotEmpty())
            return "Director: " + election.memberName;

        return "Director: another track";
    }

    juce::Colour BondTrackBand::textColourFor (bool hasHostColour, juce::Colour hostColour)
    {
        if (! hasHostColour)
            return selkor::palette::textDim;

        return hostColour.getBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
    }

    bool BondTrackBand::refresh()
    {
        const auto name = engine.getTrackName();
        const auto line = directorLine (engine.electLead());

        if (name == trackName && line == shownDirectorLine)
            return false;

        trackName = name;
        shownDirectorLine = line;
        repaint();
        return true;
    }

    void BondTrackBand::paint (juce::Graphics& g)
    {
        const auto& colour = engine.hostTrackColour();
        const auto hasColour = colour.present.load();
        const auto hostColour = juce::Colour (colour.argb.load());

        g.fillAll (hasColour ? hostColour : juce::Colours::black);
        g.setColour (textColourFor (hasColour, hostColour));

        const juce::Font font (12.0f);
        g.setFont (font);

        auto area = getLocalBounds();
        // Both trims are capped so a very narrow band never gets a negative width: at width 10, 6
        // come off the left and 4 off the right, leaving 0.
        area = area.withTrimmedLeft (juce::jmin (6, area.getWidth())).withTrimmedRight (juce::jmin (6, juce::jmax (0, area.getWidth() - 6)));
        g.drawText (shownDirectorLine, area, juce::Justification::centredRight, true);

        if (trackName.isNotEmpty())
        {
            // The Director line has priority: the track name gets only the width left after it and
            // a 6 pixel gap, possibly none.
            const auto lineWidth = (int) std::ceil (font.getStringWidthFloat (shownDirectorLine)) + 6;
            area.setWidth (juce::jmax (0, area.getWidth() - lineWidth));
            g.drawText (trackName, area, juce::Justification::centredLeft, true);
        }
    }
}
