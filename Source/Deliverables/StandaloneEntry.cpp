// The standalone program's application. JUCE's plug-in client supplies main() and calls this
// in place of its stock standalone application (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).

#include "Standalone/CustomStandaloneFilterApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::CustomStandaloneFilterApp();
}
