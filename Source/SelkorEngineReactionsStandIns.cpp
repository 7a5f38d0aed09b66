#include "SelkorEngine.h"

void SelkorEngine::nameForeignTransaction (const juce::ValueTree&, const juce::Identifier&) {}
void SelkorEngine::seedRemoteMacroValues() {}
void SelkorEngine::updateCurrentPass (bool, int) {}
