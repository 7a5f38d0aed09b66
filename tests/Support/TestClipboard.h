#pragma once

#include "Gui/Clipboard/CopyPasteManager.h"

namespace selkor::test
{
    /** A clipboard of the test's own: the X clipboard is shared by every process on the display. */
    struct TestClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String text;
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; }
    };
}
