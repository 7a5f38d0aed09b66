#include "Service/FormStatesAndLayers.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;

    juce::String orderOf (const char* form)
    {
        return Service::RhythmGrammar::formStateOrder (parse (form)).joinIntoString (",");
    }
}

TEST (FormStatesAndLayers, FindsTheFormRuleNamedByTheEntry)
{
    const juce::String goodRule = R"({"kind": "form", "start": "A", "states": {"A": {}}})";

    auto style = [] (const juce::String& entry, const juce::String& rule)
    {
        return parse (R"({"entry": )" + entry + R"(, "rules": {"song.form": )" + rule + "}}");
    };

    const auto found = Service::RhythmGrammar::findFormRule (style (R"({"form": "song.form"})", goodRule));
    EXPECT_EQ (found.getProperty ("start", {}).toString(), "A");

    struct Case { const char* entry; const char* rule; };

    for (const auto& c : { Case { R"({"form": "other"})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({"form": ["song.form"]})", R"({"kind": "form", "states": {"A": {}}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "choice", "states": {"A": {}}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form", "states": {}})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form", "states": ["A"]})" },
                           Case { R"({"form": "song.form"})", R"({"kind": "form"})" },
                           Case { R"({"form": "song.form"})", R"("form")" } })
    {
        SCOPED_TRACE (juce::String (c.entry) + " " + c.rule);
        EXPECT_TRUE (Service::RhythmGrammar::findFormRule (style (c.entry, c.rule)).isVoid());
    }

    EXPECT_TRUE (Service::RhythmGrammar::findFormRule (parse (R"({"rules": {}})")).isVoid());
}

TEST (FormStatesAndLayers, OrdersStatesAlongTheHeaviestExitsThenTheBacklog)
{
    struct Case { const char* form; const char* order; };

    for (const auto& c : {
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 3}}, "B": {}, "C": {}, "D": {}}})",
                    "A,C,B,D" },
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 2}}, "C": {}, "B": {}}})", "A,C,B" },
             // Equal weights: the first wins; non-numbers weigh 0 and still beat the start of -1.
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 2, "C": 2}}, "B": {}, "C": {}}})", "A,B,C" },
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": "9", "C": true}}, "B": {}, "C": {}}})",
                    "A,B,C" },
             // A dead end resumes at the most recently offered exit that is still open.
             Case { R"({"start": "A", "states": {"A": {"exits": {"B": 1, "C": 5}}, "B": {"exits": {"E": 1}},
                                                  "C": {"exits": {"D": 1}}, "D": {"exits": {"A": 9}}, "E": {}}})",
                    "A,C,D,B,E" },
             // Exits to unknown or visited states are not offered.
             Case { R"({"start": "A", "states": {"A": {"exits": {"Z": 9, "A": 9, "B": -5}}, "B": {}}})", "A,B" },
             Case { R"({"states": {"X": {}, "Y": {}}})", "X,Y" },
             Case { R"({"start": "nowhere", "states": {"X": {"exits": {"Y": 1}}, "Y": {}}})", "X,Y" },
             Case { R"({"start": "Y", "states": {"X": {}, "Y": {"exits": "X"}}})", "Y,X" },
             Case { R"({"start": "A", "states": []})", "" } })
    {
        SCOPED_TRACE (c.form);
        EXPECT_EQ (orderOf (c.form), juce::String (c.order));
    }
}
