#include "Service/Grammar/StageDrawRule.h"

#include "Service/Styles/StyleJsonLookups.h"

namespace Service
{
namespace
{
    // The text of a string value; anything else reads as no text.
    juce::String textOf (const juce::var* value)
    {
        return value != nullptr && value->isString() ? value->toString() : juce::String();
    }

    bool drawsValues (const juce::String& kind)
    {
        return kind == "choice" || kind == "positions" || kind == "pattern";
    }
}

juce::String drawRuleOfStage (const juce::var& rules, const juce::var& stage)
{
    const auto draw = textOf (selkor::findJsonProperty (stage, "draw"));

    if (draw.isNotEmpty())
        return draw;

    const auto* stageRules = selkor::findJsonProperty (stage, "rules");

    if (stageRules == nullptr || stageRules->getArray() == nullptr)
        return {};

    for (const auto& element : *stageRules->getArray())
    {
        const auto id = textOf (&element);
        const auto* rule = selkor::findJsonProperty (rules, id);

        if (rule != nullptr && drawsValues (textOf (selkor::findJsonProperty (*rule, "kind"))))
            return id;
    }

    return {};
}

juce::String stageDrawRule (const juce::var& style, const juce::String& stageId)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (entry == nullptr || rules == nullptr || stageId.isEmpty())
        return {};

    for (const auto* sequencer : { "rhythm", "bass", "lead", "chord" })
    {
        const auto* pipeline = selkor::findJsonProperty (*rules, textOf (selkor::findJsonProperty (*entry, sequencer)));
        const auto* stages = pipeline != nullptr ? selkor::findJsonProperty (*pipeline, "stages") : nullptr;

        if (stages == nullptr || stages->getArray() == nullptr)
            continue;

        for (const auto& stage : *stages->getArray())
        {
            if (textOf (selkor::findJsonProperty (stage, "id")) != stageId)
                continue;

            const auto rule = drawRuleOfStage (*rules, stage);

            if (rule.isNotEmpty())
                return rule;
        }
    }

    return {};
}
}
