#include "Gui/Clipboard/PasteMenus.h"

#include "Engine/Core/Labels.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Support/FullPattern.h"

#include <benchmark/benchmark.h>

/** The Edit menu's paste sections for a clipboard preset of 128 stored slots, after a copy of
    this instance's own has landed: the "Pattern" section alone is 128 x 8 x 16 items. */
static void BM_AppendToPasteMenuWithAFullPreset (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    selkor::test::addFullPatternInEverySlot (processor->getEngine().parameters.state);

    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    juce::Component clicked;
    editor->addChildComponent (clicked);

    auto& manager = editor->copyPasteManager();
    manager.copy();

    for (int wait = 0; wait < 6000 && manager.adoptedCopyCount() == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    for (auto _ : state)
    {
        juce::PopupMenu menu;
        Gui::PasteMenus::appendToPasteMenu (menu, processor->getEngine(), clicked);
        benchmark::DoNotOptimize (menu.getNumItems());
    }

    editor->removeChildComponent (&clicked);
}
BENCHMARK (BM_AppendToPasteMenuWithAFullPreset)->Unit (benchmark::kMillisecond);
