#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The rhythm voice grid: one row per shown rhythm voice.
        Placed and shown by the steps panel; draws nothing yet. Message thread. */
    class RhythmPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** Forgets a paint or drag gesture in progress; there is none yet. */
        void clearDragState() {}

        /** How far, in steps, a hit's drawing may spill past its column, and whether a paint
            measured it: set back by the steps panel when it records the drawn playhead. */
        int overhang = 0;
        bool overhangMeasured = false;

        /** Repaints the playhead's columns between two rhythm positions; false asks for a full
            repaint. It draws no playhead, so it asks for one whenever the position moved. */
        bool repaintPlayhead (int oldPosition, int newPosition) { return oldPosition == newPosition; }

        /** Repaints one voice's row; the whole grid while it draws no rows. */
        void repaintVoice (int voice) { if (voice >= 0) repaint(); }
    };
}
