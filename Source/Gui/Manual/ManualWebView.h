#pragma once

#include "Gui/Manual/ManualPage.h"
#include "Gui/Manual/ManualPageProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace Gui
{
    /** The manual's embedded browser: WebKitGTK in the program's own page process
        (selkor-manual-page, beside the binary that holds this code), its window embedded here
        while this view is showing, so the native page never stays up over a hidden or collapsed
        panel. Scripts run through a ManualScriptChannel: loaded as "javascript:" addresses, answered
        by navigations that pageAboutToLoad consumes before anything else decides about them.
        When the page process cannot start or ends, onPageGone says so once; closing the view
        closes the process within ManualPageProcess's bounds. Message thread. */
    class ManualWebView : public juce::Component,
                          public ManualPage
    {
    public:
        /** Starts the page program, the page's empty area in that colour until the page paints;
            null when it could not be started. */
        static std::unique_ptr<ManualWebView> open (const juce::File& pageProgram, juce::Colour background);

        ~ManualWebView() override;

        static constexpr const char* pageProgramName = "selkor-manual-page";

        /** The page program beside the running binary: the standalone program, or the plug-in's
            own library inside its bundle. */
        static juce::File findPageProgram();

        /** Whether a page can be tried here: not turned off (SELKOR_EMBEDDED_MANUAL=0), a display
            open, and the page program present. Whether WebKitGTK itself runs shows when the
            program starts: no library, no window, and onPageGone. */
        static bool isSupported (const juce::File& pageProgram);

        juce::Component& getComponent() override  { return *this; }
        void goToUrl (const juce::String& address) override;
        void runScript (const juce::String& script, ManualScriptCallback onAnswer) override;

        /** The navigation rule: script answers are consumed, the script in the page loads, the
            rest is the panel's (onNavigation). True lets the page load it. */
        bool pageAboutToLoad (const juce::String& newURL);
        void pageFinishedLoading (const juce::String& url);

        /** The page program's process id (0 once the view has closed it). */
        int getPageProcessId() const noexcept  { return process.getProcessId(); }

        /** The page's window has arrived and is embedded while the view shows. */
        bool hasPageWindow() const noexcept    { return embedded != nullptr; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        class ShowingWatcher;

        explicit ManualWebView (juce::Colour background);
        void handleMessage (const ManualPageMessages::Message& message);
        void handleEnded();
        void embedWindow (unsigned long windowId);
        void updateEmbedding();
        void releaseEmbedded();

        const juce::Colour background;
        ManualPageProcess process;
        ManualScriptChannel channel;
        std::unique_ptr<juce::XEmbedComponent> embedded;
        std::unique_ptr<ShowingWatcher> watcher;
        bool gone = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualWebView)
    };
}
