#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

struct _XDisplay;

namespace selkor::test
{
    /** Reads what the X server shows, for tests of windows drawn by any copy of the framework
        (this process's own, or the one inside a loaded plug-in). Xvfb has no compositor, so the
        root window's pixels are what a user would see there. Owns one display connection;
        message thread. Window ids are X window ids. */
    class ScreenGrab
    {
    public:
        ScreenGrab();
        ~ScreenGrab();
        ScreenGrab (const ScreenGrab&) = delete;
        ScreenGrab& operator= (const ScreenGrab&) = delete;

        bool isOpen() const noexcept { return display != nullptr; }

        /** The screen's pixels in an area of root coordinates, opaque RGB; an invalid image when
            the area is empty or not wholly on the screen. */
        juce::Image grab (juce::Rectangle<int> screenArea) const;

        /** Where a window is on the screen; empty when there is no such window. */
        juce::Rectangle<int> screenBoundsOf (unsigned long window) const;

        /** A window's place and size inside its parent; empty when there is no such window. */
        juce::Rectangle<int> boundsInParentOf (unsigned long window) const;

        /** The child windows of a window, bottom first. */
        std::vector<unsigned long> childrenOf (unsigned long window) const;

        /** The windows anywhere on the display that carry this process's id (_NET_WM_PID), as
            the framework's windows do, whichever copy of it made them; other programs' windows,
            which tests running beside this one may open and close, are left out. */
        std::vector<unsigned long> windowsOfThisProcess() const;

        /** The window and those anywhere below it that carry that process's id (_NET_WM_PID),
            such as the Manual panel's page, which another process embeds in the editor. */
        std::vector<unsigned long> windowsOfProcessUnder (unsigned long window, int processId) const;

        /** The window is mapped and all its ancestors are (it can be seen). */
        bool isMapped (unsigned long window) const;

        /** A real click of the left button at a point of the screen, as the user's mouse makes
            it (the XTest extension): whichever window lies there gets it, another program's
            too. False without the extension. */
        bool clickAt (juce::Point<int> screenPoint) const;

        /** Puts the window above its siblings. Test programs may share one display and another
            program's window may come to lie over this one. */
        void raise (unsigned long window) const;

        /** Grabs the area until accept takes the picture or timeoutMs passes, raising the window
            and calling pump before each grab; returns the last picture (invalid when none could
            be taken). */
        juce::Image grabUntil (unsigned long windowToRaise, const std::function<juce::Rectangle<int>()>& area,
                               const std::function<bool (const juce::Image&)>& accept,
                               const std::function<void()>& pump, int timeoutMs = 30000) const;

    private:
        _XDisplay* display = nullptr;
    };

    /** How a picture of a host window shows an editor over it: pixels inside the editor's area
        that are not the editor's colour (the part of the area off the picture counts too), and
        pixels outside it that are not the host's. Exact colours, alpha included. */
    struct CoverCount
    {
        int wrongInside = 0;
        int wrongOutside = 0;

        bool isExact() const noexcept { return wrongInside == 0 && wrongOutside == 0; }
    };

    CoverCount countCover (const juce::Image&, juce::Rectangle<int> editorArea, juce::Colour editorColour,
                           juce::Colour hostColour);

    /** The same for an editor whose panels paint over its background: inside its area the host's
        colour must not show anywhere (nor may the area run off the picture), and the editor's own
        background must show in the margin round its rows (top left, bottom left, top middle). */
    CoverCount countEditorCover (const juce::Image&, juce::Rectangle<int> editorArea, juce::Colour editorBackground,
                                 juce::Colour hostColour);
}
