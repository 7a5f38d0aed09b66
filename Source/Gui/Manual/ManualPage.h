#pragma once

#include "Gui/Manual/ManualScriptChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** What the manual panel needs of the page it shows: a component to place, loading an
        address, running a script with an asynchronous answer, and three reports back. The
        embedded browser is one; tests put a page of their own behind it. Message thread. */
    class ManualPage
    {
    public:
        virtual ~ManualPage() = default;

        virtual juce::Component& getComponent() = 0;

        /** Loads the address in the page. */
        virtual void goToUrl (const juce::String& address) = 0;

        /** Runs one JavaScript expression in the page; the callback, when set, gets its answer. */
        virtual void runScript (const juce::String& script, ManualScriptCallback onAnswer) = 0;

        /** Called when a file page has finished loading. */
        std::function<void()> onPageLoaded;

        /** Decides a navigation the page is about to make: true lets it load. */
        std::function<bool (const juce::String& address)> onNavigation;

        /** Called once when the page cannot be shown any more: its process could not start
            WebKitGTK, crashed or was ended. The panel shows its fallback then. */
        std::function<void()> onPageGone;
    };
}
