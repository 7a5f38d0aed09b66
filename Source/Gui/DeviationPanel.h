#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The settings strip of the focused deviation lane, beside the lane-name column. Keeps the
        view it was told to show; draws nothing. Message thread. */
    class DeviationPanel : public juce::Component
    {
    public:
        explicit DeviationPanel (SelkorEngine& owner) : engine (owner) {}

        /** The view whose lane it shows: deviation editor shown, focus lane, rhythm view, rhythm
            voice, rhythm deviation lane, chord view, chord deviation lane. */
        struct View
        {
            bool deviationShown = false;
            int focusLane = -1;
            bool rhythmView = false;
            int rhythmVoice = 0;
            int rhythmDeviation = 0;
            bool chordView = false;
            int chordDeviation = 0;
        };

        void configure (const View& newView) { view = newView; }
        const View& shownView() const noexcept { return view; }

        SelkorEngine& engine;

    private:
        View view;

        JUCE_DECLARE_NON_COPYABLE (DeviationPanel)
    };
}
