/*
 * Fills its whole area with opaque black on each paint; polling and invalidating change no state.
 */
#include "Gui/StyleFingerprintView.h"

namespace Gui
{
    StyleFingerprintView::StyleFingerprintView (SelkorEngine& engineToUse) : engine (engineToUse) {}

    void StyleFingerprintView::invalidate() {}

    void StyleFingerprintView::poll() {}

    void StyleFingerprintView::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
    }
}
