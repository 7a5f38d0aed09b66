#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Controls/KeptPicture.h"

#include "SelkorEngine.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Gui
{
    /** What the whole grid's drawing depends on beside its steps and playhead: a change of any
        of it redraws everything. */
    struct MelodicPanel::PanelLook
    {
        int x = 0, y = 0, width = 0, height = 0, hostWidth = 0;
        int phraseOffset = 0, phraseLength = 0, leftMargin = 0, firstStep = 0, stepsOnPage = 0, pageCount = 0, pageSize = 0;
        float stepWidth = 0.0f, rowUnit = 0.0f, centringOffset = 0.0f, laneColumnSteps = 0.0f, laneColumn = 0.0f;
        bool expanded = false;
        float top = 0.0f, areaHeight = 0.0f, rowHeight = 0.0f;
        int numerator = 0, denominator = 0;
        float speedFactor = 0.0f;
        bool running = false, playing = false, dimmed = false, gateClosed = false;
        juce::uint32 chordTint = 0;
        bool ownedA = false, ownedB = false, muted = false;
        bool keyboard = false;
        std::array<int, 24> keyboardRows {};
        bool focusShown = false;
        int focusStep = 0, focusRow = 0;
        float focusLine = 0.0f;

        auto tied() const
        {
            return std::tie (x, y, width, height, hostWidth, phraseOffset, phraseLength, leftMargin, firstStep, stepsOnPage,
                             pageCount, pageSize, stepWidth, rowUnit, centringOffset, laneColumnSteps, laneColumn, expanded,
                             top, areaHeight, rowHeight, numerator, denominator, speedFactor, running, playing, dimmed,
                             gateClosed, chordTint, ownedA, ownedB, muted, keyboard, keyboardRows, focusShown, focusStep,
                             focusRow, focusLine);
        }

        bool operator== (const PanelLook& other) const { return tied() == other.tied(); }
    };

    /** What one step's drawing and its neighbours' read of it: its model, its slide's tail and
        whether it goes to the next step's output. */
    struct MelodicPanel::StepLook
    {
        Step step;
        int tail = 0;
        bool sameOutputAsNext = true;

        bool operator== (const StepLook& other) const
        {
            return tail == other.tail && sameOutputAsNext == other.sameOutputAsNext && step == other.step;
        }
    };

    /** The grid as last drawn into its picture, with the looks that picture shows. */
    struct MelodicPanel::Backing
    {
        KeptPicture picture;
        juce::Colour ground;
        PanelLook panel;
        std::vector<StepLook> steps;
        int reach = 0;              // in steps: how far one step's record reaches into the drawing of others
        int playhead = -1, marked = -1;
        int overhang = 0;           // the widest spill measured while drawing since the last whole drawing

        void forget()
        {
            picture.forget();
            steps.clear();
        }
    };

    void MelodicPanel::BackingDeleter::operator() (Backing* kept) const noexcept
    {
        delete kept;
    }

    MelodicPanel::Backing& MelodicPanel::keptPicture()
    {
        if (backing == nullptr)
            backing.reset (new Backing());
        return *backing;
    }

    void MelodicPanel::paint (juce::Graphics& g)
    {
        auto& kept = keptPicture();
        kept.picture.beginPaint();
        panel.updatePaging();
        if (geometry == nullptr || ! geometry->valid || geometry->phraseLength <= 0 || ! std::isfinite (geometry->stepWidth)
            || geometry->stepWidth <= 0.0f)
        {
            kept.forget();
            return;
        }

        const auto area = noteArea();
        if (! area.valid)
        {
            kept.forget();
            return;
        }

        engine.updateStepChannels();
        engine.updateMelodicEditorConditions (geometry->phraseLength);

        // Without a ground, and on scaled displays (the picture holds one pixel per point), the
        // grid draws directly; the picture stays as it is, still holding what its looks say.
        if (ground.isTransparent() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || getWidth() <= 0
            || getHeight() <= 0)
        {
            g.setOrigin (-getX(), -getY());
            paintLayers (g, area, overhang);
            return;
        }

        updateBacking (area);
        kept.picture.draw (g, 0, 0);
    }

    void MelodicPanel::paintLayers (juce::Graphics& g, const NoteArea& area, int reachBack)
    {
        paintGrid (g, area);
        if (area.expanded)
            paintKeyboard (g, area);
        paintSteps (g, area, reachBack);
        paintFocusRing (g, area);
    }

    void MelodicPanel::forgetPicture()
    {
        keptPicture().forget();
    }

    const juce::RectangleList<int>& MelodicPanel::lastRedrawnArea() const noexcept
    {
        static const juce::RectangleList<int> none;
        return backing != nullptr ? backing->picture.redrawnArea() : none;
    }

    void MelodicPanel::lookAndFeelChanged()
    {
        forgetPicture();
    }

    MelodicPanel::PanelLook MelodicPanel::lookOfPanel (const NoteArea& area) const
    {
        const auto& geo = *geometry;
        const auto& values = engine.cachedValues();
        PanelLook look;
        look.x = getX();
        look.y = getY();
        look.width = getWidth();
        look.height = getHeight();
        look.hostWidth = panel.getWidth();
        look.phraseOffset = geo.phraseOffset;
        look.phraseLength = geo.phraseLength;
        look.leftMargin = geo.leftMargin;
        look.firstStep = geo.firstStep;
        look.stepsOnPage = geo.stepsOnPage;
        look.pageCount = geo.pageCount;
        look.pageSize = geo.pageSize;
        look.stepWidth = geo.stepWidth;
        look.rowUnit = geo.rowUnit;
        look.centringOffset = geo.centringOffset;
        look.laneColumnSteps = geo.laneColumnSteps;
        look.laneColumn = geo.laneColumn;
        look.expanded = area.expanded;
        look.top = area.top;
        look.areaHeight = area.height;
        look.rowHeight = area.rowHeight;

        // What the beat lines are placed by.
        look.numerator = loadCached (values.timeSigNumerator);
        look.denominator = loadCached (values.timeSigDenominator);
        look.speedFactor = engine.getMelodicSpeedFactor();

        look.running = engine.isPlaybackRunning();
        look.playing = look.running && engine.playingStepIn (std::max (1, geo.phraseLength)) >= 0;
        look.dimmed = area.expanded && (loadCached (values.showAutomation) != 0 || loadCached (values.showDeviation) != 0);
        look.gateClosed = ! engine.melodicGateOpen();
        look.chordTint = scaleArrowTint().getARGB();
        look.ownedA = engine.isMelodicSideDeviceOwned (0);
        look.ownedB = engine.isMelodicSideDeviceOwned (1);
        look.muted = engine.isMelodicMuted();

        look.keyboard = area.expanded && keyboardShown();
        if (look.keyboard)
            for (int key = 0; key < 12; ++key)
            {
                const auto row = keyboardRowFor (key);
                look.keyboardRows[(size_t) (2 * key)] = row.shown;
                look.keyboardRows[(size_t) (2 * key + 1)] = row.played;
            }

        look.focusShown = hasKeyboardFocus (false) || dragging;
        if (look.focusShown)
        {
            look.focusStep = focusStep;
            look.focusRow = focusRow;
            look.focusLine = focusRingLineWidth();
        }
        return look;
    }

    void MelodicPanel::lookOfSteps (std::vector<StepLook>& looks)
    {
        const auto n = std::max (1, geometry->phraseLength);
        looks.resize ((size_t) n);

        for (int s = 0; s < n; ++s)
        {
            looks[(size_t) s].step = stepAt (s);
            looks[(size_t) s].tail = tailAt (s);
        }

        for (int s = 0; s < n; ++s)
            looks[(size_t) s].sameOutputAsNext = sameOutput (s, s + 1, looks[(size_t) s].step, looks[(size_t) ((s + 1) % n)].step);
    }

    int MelodicPanel::reachOf (const std::vector<StepLook>& looks) noexcept
    {
        // A bar runs on over the steps its slides tie to it and then over its tail; a connector
        // reaches over the next bar. Both stay inside the longest run of sliding steps plus two
        // steps and the longest tail.
        int run = 0, longestRun = 0, longestTail = 0;

        for (const auto& look : looks)
        {
            run = look.step.slideLane ? run + 1 : 0;
            longestRun = std::max (longestRun, run);
            longestTail = std::max (longestTail, look.tail);
        }

        return longestRun + 2 + (longestTail + 99) / 100;
    }

    void MelodicPanel::updateBacking (const NoteArea& area)
    {
        auto& b = keptPicture();
        const auto& geo = *geometry;
        const auto n = std::max (1, geo.phraseLength);
        const auto look = lookOfPanel (area);
        std::vector<StepLook> steps;
        lookOfSteps (steps);
        const auto reach = reachOf (steps);
        const auto playhead = look.running ? engine.playingStepIn (n) : -1;
        const auto counter = engine.globalStepCounter();
        const auto marked = counter < 0 ? -1 : Utility::floorMod (counter, n);

        const auto redraw = [this, &area, &b] (const juce::RectangleList<int>& dirty, int reachBack, bool whole)
        {
            const auto before = overhang;
            overhang = 0;
            b.picture.redraw (dirty, b.ground, [this, &area, reachBack] (juce::Graphics& g)
            {
                g.setOrigin (-getX(), -getY());
                paintLayers (g, area, reachBack);
            });
            b.overhang = whole ? overhang : std::max (b.overhang, overhang);
            overhang = std::max (before, b.overhang);
        };

        // Drawn where its owner's paint draws it: the renderer rounds some edges and shadings by
        // where they fall in the picture being painted.
        const auto place = groundPlace;

        if (! b.picture.holds (getWidth(), getHeight(), place) || b.ground != ground || ! (b.panel == look)
            || b.steps.size() != steps.size())
        {
            b.picture.start (getWidth(), getHeight(), ground, place);
            b.ground = ground;
            b.panel = look;
            b.steps = std::move (steps);
            b.reach = reach;
            b.playhead = playhead;
            b.marked = marked;
            redraw (juce::RectangleList<int> (getLocalBounds()), std::max (overhang, reach + 1), true);
            return;
        }

        // A changed step redraws the columns its record reaches, on the old drawing and the new;
        // so does a step the playhead or the counter's mark left or reached.
        std::vector<int> changed;
        for (int s = 0; s < n; ++s)
            if (! (steps[(size_t) s] == b.steps[(size_t) s]))
                changed.push_back (s);

        for (const auto& [was, now] : { std::pair<int, int> { b.playhead, playhead }, std::pair<int, int> { b.marked, marked } })
            if (was != now)
                for (const auto s : { was, now })
                    if (s >= 0)
                        changed.push_back (s);

        const auto range = std::max (reach, b.reach) + 1;
        const auto pageEnd = geo.firstStep + geo.stepsOnPage;
        juce::RectangleList<int> dirty;

        for (const auto k : changed)
            for (const auto shifted : { k - n, k, k + n })     // the phrase wraps round at its ends
            {
                const auto first = std::max (geo.firstStep, shifted - range);
                const auto last = std::min (pageEnd - 1, shifted + range);
                if (first > last)
                    continue;

                const auto left = geo.stepLeft (first) - 8.0f - (float) getX();
                const auto right = geo.stepLeft (last + 1) + 8.0f - (float) getX();
                dirty.add (juce::Rectangle<float>::leftTopRightBottom (left, 0.0f, right, (float) getHeight())
                               .getSmallestIntegerContainer());
            }

        b.steps = std::move (steps);
        b.reach = reach;
        b.playhead = playhead;
        b.marked = marked;
        overhang = std::max (overhang, b.overhang);
        dirty.clipTo (getLocalBounds());

        if (dirty.isEmpty())
            return;

        // Many stretches are drawn as one: each drawing walks the whole grid once.
        dirty.consolidate();
        if (dirty.getNumRectangles() > 4)
            dirty = juce::RectangleList<int> (dirty.getBounds());

        redraw (dirty, std::max (overhang, range + 1), false);
    }
}
