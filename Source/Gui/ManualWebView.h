#pragma once

#include "Gui/ManualPage.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace Gui
{
    /** The manual's embedded browser: the framework's web browser (WebKitGTK here), keeping its
        page while hidden. The framework offers no script call here, so scripts run through a
        ManualScriptChannel: loaded as "javascript:" addresses, answered by navigations that
        pageAboutToLoad consumes before anything else decides about them. Message thread. */
    class ManualWebView : public juce::WebBrowserComponent,
                          public ManualPage
    {
    public:
        ManualWebView();

        /** The default backend, keeping its page loaded while hidden. */
        static juce::WebBrowserComponent::Options makeBrowserOptions();

        /** Whether a browser can be shown here: the options supported, a display open, and the
            two libraries the framework loads by name at run time found. */
        static bool isSupported();

        juce::Component& getComponent() override  { return *this; }
        void goToUrl (const juce::String& address) override;
        void runScript (const juce::String& script, ManualScriptCallback onAnswer) override;

        bool pageAboutToLoad (const juce::String& newURL) override;
        void pageFinishedLoading (const juce::String& url) override;

    private:
        ManualScriptChannel channel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualWebView)
    };
}
