#include "SelkorEditor.h"

#include "SelkorEngine.h"
#include "SelkorProcessor.h"

namespace
{
    /** A stored size below one pixel (a damaged state) would leave an editor nobody can see. */
    int selkorEditorUsableExtent (int stored, int fallback)
    {
        return stored > 0 ? stored : fallback;
    }
}

SelkorEditor::SelkorEditor (SelkorEngine& engineToShow)
    : juce::AudioProcessorEditor (engineToShow.processor),
      engine (engineToShow)
{
    // Every pixel is painted, so the host's window never shows through.
    setOpaque (true);

    const auto& values = engine.cachedValues();
    setSize (selkorEditorUsableExtent (values.windowWidth.get(), defaultWidth),
             selkorEditorUsableExtent (values.windowHeight.get(), defaultHeight));

    startTimer (1000 / timerHz);
}

SelkorEditor::~SelkorEditor()
{
    stopTimer();
}

void SelkorEditor::markPresetModified (const juce::String&)
{
}

void SelkorEditor::paint (juce::Graphics& g)
{
    g.fillAll (selkor::palette::surfaceDark);
}

void SelkorEditor::timerCallback()
{
    ++timerTicks;
}
