#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A fresh node of the type holding count copies of step, and nothing else: no properties, no
    other children. The first node of a form (type, count, step) is built child by child; every
    later one on the same thread is a copy of it, which the framework builds without the
    messages and look-ups that appending each child costs (a pattern's lanes are tens of
    thousands of steps). The thread keeps the last few forms it built. Any thread. */
juce::ValueTree copyOfStepList (const juce::Identifier& type, int count, const juce::ValueTree& step);
