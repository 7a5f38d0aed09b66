#include "Service/Patterns/StepListCopies.h"

#include "Utility/TreeMerge.h"

#include <vector>

namespace
{
    struct StepListForm
    {
        juce::Identifier type;
        int count = 0;
        juce::ValueTree step, list;
    };

    // A full pattern uses five forms: the voices' step lists and their four deviation lanes.
    constexpr size_t stepListFormsKept = 8;

    juce::ValueTree buildStepListChildByChild (const juce::Identifier& type, int count, const juce::ValueTree& step)
    {
        juce::ValueTree list (type);

        for (int i = 0; i < count; ++i)
            list.appendChild (step.createCopy(), nullptr);

        return list;
    }

    /** Value kinds count: a form of steps at 0 serves no steps at 0.0. */
    bool isSameStepForm (const StepListForm& form, const juce::Identifier& type, int count, const juce::ValueTree& step)
    {
        return form.type == type && form.count == count && Utility::hasSameTypeAndProperties (form.step, step);
    }

    const juce::ValueTree& stepListForm (const juce::Identifier& type, int count, const juce::ValueTree& step)
    {
        thread_local std::vector<StepListForm> forms;

        for (const auto& form : forms)
            if (isSameStepForm (form, type, count, step))
                return form.list;

        if (forms.size() >= stepListFormsKept)
            forms.erase (forms.begin());

        forms.push_back ({ type, count, step.createCopy(), buildStepListChildByChild (type, count, step) });
        return forms.back().list;
    }
}

juce::ValueTree copyOfStepList (const juce::Identifier& type, int count, const juce::ValueTree& step)
{
    count = juce::jmax (0, count);

    // Only childless steps are kept as forms; the rare other kind is built each time.
    if (step.getNumChildren() > 0)
        return buildStepListChildByChild (type, count, step);

    return stepListForm (type, count, step).createCopy();
}
