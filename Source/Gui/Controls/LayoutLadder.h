#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

namespace Gui
{
    /** Decides which optional areas of the editor to give up when the window is too small, and
        which to give back when it grows. Each rung sheds its area in steps of known pixel sizes;
        a shortfall sheds the earliest rungs first, a surplus gives space back in the reverse
        order, and only with 8 px of slack so that a window at the edge does not flicker between
        two layouts. Message thread only. */
    class LayoutLadder
    {
    public:
        struct Rung
        {
            juce::String name;
            int priority = 0;   // lower sheds first
            bool late = false;  // sheds only after every rung without the flag
            /** The pixel sizes shed at the first, second, ... step; empty when nothing can go.
                The argument is 0 except when asked for an extent (see extentFor). */
            std::function<std::vector<int> (int)> steps;
        };

        /** Levels and stamps belong to positions: add every rung before the first solve. */
        void add (Rung rung);

        /** The user asked for the named area: it comes back before the others. */
        void stamp (const juce::String& name);
        void forget (const juce::String& name);

        /** The pixels shed now: over every rung, the sum of its first `level` steps. */
        int taken() const;

        /** Recomputes the levels. `available` is what the core has with the current levels undone
            (the editor's size minus taken()); returns every rung's name and new level in stored order. */
        std::vector<std::pair<juce::String, int>> solve (int available, int preferred);

        /** The extent the named rung needs so that the core gets what it prefers; 0 for an
            unknown name or a rung with nothing to shed. */
        int extentFor (const juce::String& name, int available, int preferred) const;

        int levelOf (const juce::String& name) const;
        int numRungs() const { return (int) rungs.size(); }
        const Rung& rung (int index) const { return rungs[(size_t) index]; }

    private:
        std::vector<int> stepsOf (size_t index, int argument = 0) const;
        std::vector<size_t> shedOrder() const;
        int indexOf (const juce::String& name) const;

        std::vector<Rung> rungs;
        std::vector<int> levels;
        std::vector<int> stamps;
        int clock = 0;
    };
}
