#pragma once

#include "Engine/SavedState/StateBlock.h"
#include "Support/GuiSnapshot.h"
#include "Support/ProcessTree.h"
#include "Support/ScreenGrab.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace selkor::test
{
    /** What a host sees of the Manual panel's page in a plug-in's editor: the page program
        running as a child of the host's process, and its window embedded below the host's
        window, showing the manual's text. */
    struct ManualPageInHost
    {
        int processId = 0;
        unsigned long window = 0;
        std::vector<int> helpers;
        juce::Image picture;

        static constexpr const char* programName = "selkor-manual-page";

        /** A saved state block with the Manual panel open, as a project saved so brings it back;
            empty when the block does not read. */
        static juce::MemoryBlock stateWithManualOpen (const void* block, size_t size)
        {
            auto tree = selkor::stateblock::parseTree (block, (int) size, selkor::stateType);
            juce::MemoryBlock written;

            if (tree.isValid())
            {
                tree.setProperty ("showManual", 1, nullptr);
                selkor::stateblock::write (tree, written);
            }

            return written;
        }

        /** Pumps the host until the page shows (at most timeoutMs); processId stays 0 when it
            does not. */
        static ManualPageInHost waitFor (const ScreenGrab& screen, unsigned long hostWindow,
                                         const std::function<void()>& pump, int timeoutMs = 60000)
        {
            ManualPageInHost page;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            while (std::chrono::steady_clock::now() < deadline)
            {
                pump();
                const auto programs = ProcessTree::childrenRunning (programName);

                if (programs.size() != 1)
                    continue;

                const auto clients = screen.windowsOfProcessUnder (hostWindow, programs[0]);

                if (clients.size() != 1 || ! screen.isMapped (clients[0]))
                    continue;

                // The manual's page is dark (its background) with light text: an empty view has no
                // text, a window GTK has not filled yet is light grey.
                const auto area = screen.screenBoundsOf (clients[0]);
                screen.raise (hostWindow);
                const auto shown = screen.grab (area);
                const auto pixels = shown.getWidth() * shown.getHeight();

                if (shown.isValid() && countPixelsNear (shown, shown.getBounds(), juce::Colour (0xFF1A1A1A), 6) > pixels / 2
                    && countPixelsNear (shown, shown.getBounds(), juce::Colour (0xFFD8D8D8), 40) > 100)
                {
                    page = { programs[0], clients[0], ProcessTree::descendantsOf (programs[0]), shown };
                    break;
                }
            }

            return page;
        }

        /** After the editor has closed: no page program is a child of this process in any state
            (a zombie would be one left unreaped), and WebKit's helpers have ended (waited for at
            most timeoutMs: they end when the page program does). */
        bool isGone (int timeoutMs = 5000) const
        {
            for (const auto child : ProcessTree::childrenOf ((int) ::getpid()))
                if (child == processId)
                    return false;

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            for (const auto helper : helpers)
                while (ProcessTree::isRunning (helper))
                {
                    if (std::chrono::steady_clock::now() >= deadline)
                        return false;

                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }

            return true;
        }
    };
}
