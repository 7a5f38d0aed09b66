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
