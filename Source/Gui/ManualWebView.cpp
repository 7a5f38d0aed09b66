#include "Gui/ManualWebView.h"

namespace Gui
{
ManualWebView::ManualWebView()
    : juce::WebBrowserComponent (makeBrowserOptions()),
      channel ([this] (const juce::String& address) { goToURL (address); })
{
}

juce::WebBrowserComponent::Options ManualWebView::makeBrowserOptions()
{
    return juce::WebBrowserComponent::Options()
        .withBackend (juce::WebBrowserComponent::Options::Backend::defaultBackend)
        .withKeepPageLoadedWhenBrowserIsHidden();
}

bool ManualWebView::isSupported()
{
    // JUCE 7.0.5's Linux browser runs its page in a child process, and closing it can wait forever
    // for that child (the browser tests saw it): a host would hang when the editor closes. So the
    // panel shows the manual in the system browser unless SELKOR_EMBEDDED_MANUAL is "1".
    if (juce::SystemStats::getEnvironmentVariable ("SELKOR_EMBEDDED_MANUAL", {}) != "1")
        return false;

    if (! juce::WebBrowserComponent::areOptionsSupported (makeBrowserOptions()))
        return false;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    // The framework opens these by their development names and shows nothing without them.
    juce::DynamicLibrary gtk, webkit;
    return gtk.open ("libgtk-3.so") && webkit.open ("libwebkit2gtk-4.0.so");
}

void ManualWebView::goToUrl (const juce::String& address)
{
    goToURL (address);
}

void ManualWebView::runScript (const juce::String& script, ManualScriptCallback onAnswer)
{
    channel.run (script, std::move (onAnswer));
}

bool ManualWebView::pageAboutToLoad (const juce::String& newURL)
{
    if (channel.consume (newURL))
        return false;

    if (channel.isOwnScriptAddress (newURL))
        return true;

    return onNavigation != nullptr && onNavigation (newURL);
}

void ManualWebView::pageFinishedLoading (const juce::String& url)
{
    if (url.startsWith ("file:") && onPageLoaded != nullptr)
        onPageLoaded();
}
}
