/*
 * Reads windows and pixels from an X server over one connection, held from constructor to
 * destructor, and scores pictures by exact colour. Without a connection the queries give empty,
 * invalid or false results. grabUntil joins the parts: it raises a window, pumps and grabs until
 * the caller's test takes the picture. The cover counts at the end work on finished pictures and
 * need no display.
 */
#include "Support/ScreenGrab.h"

#include "Support/GuiSnapshot.h"

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

namespace selkor::test
{
namespace
{
    /** The shift that moves a channel mask's lowest bit to bit 0. */
    int screenGrabMaskShift (unsigned long mask)
    {
        // An empty mask gives 0, since the loop would otherwise never find a set bit; 0xff00 gives
        // 8.
        int shift = 0;

        while (mask != 0 && (mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    // Scales a channel to 0 to 255, rounding to nearest by adding half the maximum. With mask
    // 0xf800 the shift is 11 and the maximum 31, so a value of 16 gives (4080 + 15) / 31 = 132. An
    // empty mask gives 0 instead of a division by zero.
    juce::uint8 screenGrabChannel (unsigned long pixel, unsigned long mask)
    {
        const auto shift = screenGrabMaskShift (mask);
        const auto maximum = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return maximum == 0 ? (juce::uint8) 0 : (juce::uint8) ((value * 255ul + maximum / 2) / maximum);
    }
}

ScreenGrab::ScreenGrab() : display (XOpenDisplay (nullptr))
{
}

ScreenGrab::~ScreenGrab()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Image ScreenGrab::grab (juce::Rectangle<int> area) const
{
    if (display == nullptr || area.isEmpty())
        return {};

    // Requests already sent on this connection, such as a raise, must be carried out before the
    // pixels are read.
    XSync (display, False);
    const auto root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display, root, &rootAttributes);

    // XGetImage fails with an X error when the area leaves the root window, and Xlib's default
    // handler ends the process on one.
    if (! juce::Rectangle<int> (rootAttributes.width, rootAttributes.height).contains (area))
        return {};

    auto* pixels = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                              (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (pixels == nullptr)
        return {};

    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y, juce::Colour (screenGrabChannel (pixel, pixels->red_mask),
                                                        screenGrabChannel (pixel, pixels->green_mask),
                                                        screenGrabChannel (pixel, pixels->blue_mask)));
            }
        }
    }

    XDestroyImage (pixels);
    return picture;
}

juce::Rectangle<int> ScreenGrab::screenBoundsOf (unsigned long window) const
{
    if (display == nullptr)
        return {};

    XWindowAttributes attributes {};
    int x = 0, y = 0;
    ::Window child = 0;

    // The attributes hold a position relative to the parent, so the window's own origin is
    // translated to the root to get x and y.
    if (XGetWindowAttributes (display, window, &attributes) == 0
        || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return {};

    return { x, y, attributes.width, attributes.height };
}

juce::Rectangle<int> ScreenGrab::boundsInParentOf (unsigned long window) const
{
    XWindowAttributes attributes {};

    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

std::vector<unsigned long> ScreenGrab::childrenOf (unsigned long window) const
{
    std::vector<unsigned long> children;

    if (display == nullptr)
        return children;

    XSync (display, False);
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
    {
        children.assign (list, list + count);

        if (list != nullptr)
            XFree (list);
    }

    return children;
}

std::vector<unsigned long> ScreenGrab::windowsOfThisProcess() const
{
    return display != nullptr ? windowsOfProcessUnder (DefaultRootWindow (display), (int) getpid()) : std::vector<unsigned long>();
}

std::vector<unsigned long> ScreenGrab::windowsOfProcessUnder (unsigned long window, int processId) const
{
    std::vector<unsigned long> found;

    if (display == nullptr)
        return found;

    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    // A stack instead of recursion; windows are therefore not found in stacking order.
    std::vector<unsigned long> toVisit { window };

    while (! toVisit.empty())
    {
        const auto candidate = toVisit.back();
        toVisit.pop_back();

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, candidate, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                &remaining, &data) == Success && data != nullptr)
        {
            // Xlib hands over items of format 32 as longs, even where a long has 64 bits, hence
            // the read through unsigned long.
            if (format == 32 && count == 1 && *reinterpret_cast<const unsigned long*> (data) == (unsigned long) processId)
                found.push_back (candidate);

            XFree (data);
        }

        for (auto child : childrenOf (candidate))
            toVisit.push_back (child);
    }

    return found;
}

bool ScreenGrab::clickAt (juce::Point<int> screenPoint) const
{
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        return false;

    // The pointer moves first so that press and release land at the point; -1 means the screen the
    // pointer is on.
    XTestFakeMotionEvent (display, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    return true;
}

bool ScreenGrab::isMapped (unsigned long window) const
{
    XWindowAttributes attributes {};
    // IsViewable covers the ancestors too: a mapped window under an unmapped one reports
    // IsUnviewable.
    return display != nullptr && XGetWindowAttributes (display, window, &attributes) != 0
           && attributes.map_state == IsViewable;
}

void ScreenGrab::raise (unsigned long window) const
{
    if (display == nullptr)
        return;

    XRaiseWindow (display, window);
    XSync (display, False);
}

juce::Image ScreenGrab::grabUntil (unsigned long windowToRaise, const std::function<juce::Rectangle<int>()>& area,
                                   const std::function<bool (const juce::Image&)>& accept,
                                   const std::function<void()>& pump, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::Image picture;

    // The deadline is tested last, so even a timeout of 0 gives one grab. The area is asked for
    // after pump, which may have moved the window. A refused picture is still returned, so callers
    // must check it again.
    do
    {
        raise (windowToRaise);
        pump();
        picture = grab (area());

        if (picture.isValid() && accept (picture))
            break;
    }
    while (juce::Time::getMillisecondCounter() < deadline);

    return picture;
}

CoverCount countCover (const juce::Image& picture, juce::Rectangle<int> editorArea, juce::Colour editorColour,
                       juce::Colour hostColour)
{
    const auto all = picture.getBounds();
    const auto editor = editorArea.getIntersection (all);
    const auto pixelsIn = [] (juce::Rectangle<int> r) { return r.getWidth() * r.getHeight(); };

    CoverCount count;
    // Starts from the unclipped area, so the part off the picture counts as wrong: a 10 x 10 area
    // with 20 pixels off it and the rest right gives 100 - 80 = 20.
    count.wrongInside = pixelsIn (editorArea) - countPixelsNear (picture, editor, editorColour, 0);
    // Pixels not of the host's colour in the whole picture, less those in the editor. A 100 x 100
    // picture with a filled 40 x 40 editor and 10 stray pixels outside gives (10000 - 8390) -
    // (1600 - 0) = 10.
    count.wrongOutside = (pixelsIn (all) - countPixelsNear (picture, all, hostColour, 0))
                         - (pixelsIn (editor) - countPixelsNear (picture, editor, hostColour, 0));
    return count;
}

CoverCount countEditorCover (const juce::Image& picture, juce::Rectangle<int> editorArea, juce::Colour editorBackground,
                             juce::Colour hostColour)
{
    const auto editor = editorArea.getIntersection (picture.getBounds());
    auto count = countCover (picture, editorArea, editorBackground, hostColour);
    // Replaces the count from countCover, which takes the panels' colours for wrong; wrongOutside
    // is kept.
    count.wrongInside = countPixelsNear (picture, editor, hostColour, 0)
                        + editorArea.getWidth() * editorArea.getHeight() - editor.getWidth() * editor.getHeight();

    // A 200 x 100 area is sampled at (1, 1), (1, 98) and (100, 1). A sample showing the host's
    // colour was already counted above, so wrongInside can exceed the number of wrong pixels.
    for (const auto& margin : { juce::Point<int> (1, 1), juce::Point<int> (1, editorArea.getHeight() - 2),
                                juce::Point<int> (editorArea.getWidth() / 2, 1) })
    {
        const auto at = editorArea.getPosition() + margin;
        if (! picture.getBounds().contains (at) || picture.getPixelAt (at.x, at.y) != editorBackground)
            ++count.wrongInside;
    }

    return count;
}
}
