#pragma once

#include "Clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace selkor::clap
{
    /** Shows the processor's editor embedded in a window of the host ("clap.gui", api "x11",
        not floating). Sizes are the editor's, scaled by the factor the host sets; when the
        editor changes its own size the host is asked to follow.
        Main thread only, which is the framework's message thread while the host drives it. */
    class ClapEditorHost
    {
    public:
        ClapEditorHost (juce::AudioProcessor&, const Host&);
        ~ClapEditorHost();

        static bool isApiSupported (const char* api, bool isFloating) noexcept;

        bool create();
        void destroy();
        bool isCreated() const noexcept { return window != nullptr; }

        bool setScale (double scale);
        bool getSize (std::uint32_t& width, std::uint32_t& height) const;
        bool canResize() const;
        bool getResizeHints (GuiResizeHints&) const;
        bool adjustSize (std::uint32_t& width, std::uint32_t& height) const;
        bool setSize (std::uint32_t width, std::uint32_t height);
        bool setParent (const Window&);
        bool show();
        bool hide();

    private:
        class EditorWindow;

        void askHostToResize (int width, int height);

        juce::AudioProcessor& processor;
        const Host& host;
        std::unique_ptr<EditorWindow> window;
    };
}
