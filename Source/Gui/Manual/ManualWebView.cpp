/*
 * Shows a page that runs in a separate process by embedding that process's native window in this
 * component. open() starts the process; its messages arrive in handleMessage(), which embeds the
 * window, answers navigation questions and reports finished loads. Scripts go through the channel
 * as load messages, and their answers return as navigations, so pageAboutToLoad() sees both. The
 * embedded window is attached only while the view shows, and once the process has ended the view
 * stays without a page.
 */
#include "Gui/Manual/ManualWebView.h"

#include "SelkorEngine.h"

#include <cstdlib>
#include <utility>

#include <unistd.h>

namespace Gui
{
namespace Messages = ManualPageMessages;

/** Follows whether the view shows (its own visibility and every ancestor's, the window's peer)
    and where it is in its window, which the embedded native window must follow: the framework's
    embedding reacts only to the embedding component's own moves and peer. */
class ManualWebView::ShowingWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (ManualWebView& viewToWatch) : juce::ComponentMovementWatcher (&viewToWatch), view (viewToWatch) {}

    void componentMovedOrResized (bool, bool) override
    {
        // A moved ancestor changes the place in the window without calling resized(), so the
        // native window is realigned here; while detached it has no place to follow.
        if (view.embedded != nullptr && view.embedded->getParentComponent() == &view)
            view.embedded->updateEmbeddedBounds();
    }

    void componentPeerChanged() override         { view.updateEmbedding(); }
    void componentVisibilityChanged() override   { view.updateEmbedding(); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    ManualWebView& view;
};

//==============================================================================
ManualWebView::ManualWebView (juce::Colour backgroundToUse)
    : background (backgroundToUse),
      channel ([this] (const juce::String& address) { process.send ({ Messages::load, { address.toStdString() } }); })
{
    setOpaque (true);
    process.onMessage = [this] (const Messages::Message& message) { handleMessage (message); };
    process.onEnded = [this] { handleEnded(); };
    watcher = std::make_unique<ShowingWatcher> (*this);
}

ManualWebView::~ManualWebView()
{
    // The watcher refers to this view and calls updateEmbedding(), so it goes before anything it
    // could touch is taken apart.
    watcher.reset();

    // The native window leaves this window first; then the process gets its bounded close.
    releaseEmbedded();
    process.close();
}

void ManualWebView::releaseEmbedded()
{
    if (embedded == nullptr)
        return;

    if (embedded->getParentComponent() == this)
        removeChildComponent (embedded.get());

    // The framework's embedding answers the page window's resizes with calls it posts to itself
    // and must outlive them: the window is let go first (no more of them come), and the
    // component goes after the ones already posted.
    embedded->removeClient();
    // Moving the pointer out leaves embedded null at once, so updateEmbedding() and resized() skip
    // it. The posted lambda holds the last reference, and it has to be a shared one because the
    // callback must be copyable.
    std::shared_ptr<juce::XEmbedComponent> released (std::move (embedded));
    juce::MessageManager::callAsync ([released] {});
}

std::unique_ptr<ManualWebView> ManualWebView::open (const juce::File& pageProgram, juce::Colour background)
{
    std::unique_ptr<ManualWebView> view (new ManualWebView (background));
    const auto colour = background.toDisplayString (false);

    // When the process does not start, the half-made view is destroyed here and the caller gets
    // null.
    if (! view->process.start (pageProgram, { "--parent", juce::String ((int) ::getpid()), "--background", colour }))
        return nullptr;

    return view;
}

juce::File ManualWebView::findPageProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (pageProgramName);
}

bool ManualWebView::isSupported (const juce::File& pageProgram)
{
    // Only the exact value "0" turns the embedded page off; unset or any other value goes on to
    // the display and program checks.
    if (juce::SystemStats::getEnvironmentVariable ("SELKOR_EMBEDDED_MANUAL", {}) == "0")
        return false;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

    return pageProgram.existsAsFile() && ::access (pageProgram.getFullPathName().toRawUTF8(), X_OK) == 0;
}

//==============================================================================
void ManualWebView::goToUrl (const juce::String& address)
{
    process.send ({ Messages::load, { address.toStdString() } });
}

void ManualWebView::runScript (const juce::String& script, ManualScriptCallback onAnswer)
{
    channel.run (script, std::move (onAnswer));
}

bool ManualWebView::pageAboutToLoad (const juce::String& newURL)
{
    // Answer addresses are taken out first and never load, even stale ones. The channel's own
    // script address must load for the script to run, so it passes before onNavigation is asked;
    // with no handler set, everything else is refused.
    if (channel.consume (newURL))
        return false;

    if (channel.isOwnScriptAddress (newURL))
        return true;

    return onNavigation != nullptr && onNavigation (newURL);
}

void ManualWebView::pageFinishedLoading (const juce::String& url)
{
    // Only file addresses count as the page being loaded; an "about:" page finishing does not call
    // onPageLoaded.
    if (url.startsWith ("file:") && onPageLoaded != nullptr)
        onPageLoaded();
}

//==============================================================================
void ManualWebView::handleMessage (const Messages::Message& message)
{
    const auto field = [&message] (size_t index)
    {
        return index < message.fields.size() ? juce::String::fromUTF8 (message.fields[index].c_str()) : juce::String();
    };

    if (message.verb == Messages::window && message.fields.size() == 1)
    {
        char* end = nullptr;
        const auto windowId = std::strtoul (message.fields[0].c_str(), &end, 10);

        // The whole field must be a non-zero decimal number: "12ab" stops at the "a" and is
        // ignored, as is an empty field, which parses as 0.
        if (end != nullptr && *end == '\0' && windowId != 0)
            embedWindow (windowId);
    }
    else if (message.verb == Messages::navigate && message.fields.size() == 2)
    {
        const auto number = message.fields[0];
        // The decision can run a script's callback or onNavigation, either of which may delete
        // this view, so process is touched only if it still exists. The reply repeats the
        // request's number: a refused request 12 is answered with "12" and "0".
        juce::Component::SafePointer<ManualWebView> safe (this);
        const auto allow = pageAboutToLoad (field (1));

        if (safe != nullptr)
            process.send ({ Messages::decide, { number, allow ? "1" : "0" } });
    }
    else if (message.verb == Messages::newWindow && message.fields.size() == 1)
    {
        // The page never opens a window; a link that asks for one is decided as any other.
        const auto address = field (0);
        juce::Component::SafePointer<ManualWebView> safe (this);

        if (! channel.consume (address) && onNavigation != nullptr && onNavigation (address) && safe != nullptr)
            goToUrl (address);
    }
    else if (message.verb == Messages::loaded && message.fields.size() == 1)
    {
        pageFinishedLoading (field (0));
    }
    else if (message.verb == Messages::failed && message.fields.size() == 2 && field (0).startsWith ("file:"))
    {
        SelkorEngine::logMessage ("%s", ("manual: the page did not load " + field (0) + ": " + field (1)).toRawUTF8());
    }
}

void ManualWebView::handleEnded()
{
    // Only the first call does anything. The flag also keeps a late window message from embedding
    // again, and onPageGone comes last, after the view has let go of the window.
    if (std::exchange (gone, true))
        return;

    releaseEmbedded();
    repaint();

    if (onPageGone != nullptr)
        onPageGone();
}

void ManualWebView::embedWindow (unsigned long windowId)
{
    if (embedded != nullptr || gone)
        return;

    // The component may take keyboard focus (true), but the page's window may not resize it
    // (false): its size comes from this view.
    embedded = std::make_unique<juce::XEmbedComponent> (windowId, true, false);
    updateEmbedding();
}

void ManualWebView::updateEmbedding()
{
    if (embedded == nullptr)
        return;

    // Nothing happens when the two already agree, so repeated watcher calls are harmless.
    // isShowing() is also false when an ancestor is hidden or there is no window.
    const auto shouldShow = isShowing();
    const auto isInside = embedded->getParentComponent() == this;

    if (shouldShow && ! isInside)
    {
        addAndMakeVisible (*embedded);
        embedded->setBounds (getLocalBounds());
    }
    else if (! shouldShow && isInside)
    {
        // Out of the window, the framework unmaps the native page; it stays loaded meanwhile.
        removeChildComponent (embedded.get());
    }
}

//==============================================================================
void ManualWebView::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void ManualWebView::resized()
{
    // A detached window is skipped, because updateEmbedding() gives it the current bounds when it
    // is added again.
    if (embedded != nullptr && embedded->getParentComponent() == this)
        embedded->setBounds (getLocalBounds());
}
}
