/*
 * Checks the engine's small helpers one by one: building parameter ids, completing a stored state,
 * replacing old style ids, remembering texts already seen, scaling knobs and turning identifiers
 * into words. Most tests run a table of inputs and expected results, with the edge cases beside
 * the ordinary ones. The tests that change a tree also check what must stay untouched.
 */
#include "Engine/Core/EngineUtilities.h"
#include "Selkor.h"
#include "Support/StyleTree.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::ids::id;
    using selkor::ids::value;

    // Builds a node as the stored state holds one per parameter: type PARAM, with the id and the
    // plain value as properties.
    juce::ValueTree parameterNode (const juce::String& parameterId, const juce::var& parameterValue)
    {
        juce::ValueTree node ("PARAM");
        node.setProperty (id, parameterId, nullptr);
        node.setProperty (value, parameterValue, nullptr);
        return node;
    }
}

TEST (EngineUtilities, RhythmVoiceParameterIds)
{
    struct Case { int voice; const char* lane; const char* parameter; const char* expected; };

    // Voices count from 0 but the ids from 1, so voice 2 gives L3. The valid range is 0 to 20; 21
    // and -1 give an empty id, as does an unknown parameter name. The case of the parameter name
    // does not matter.
    for (const auto& c : { Case { 2, "accent", "pulses", "RHYTHM:L3:ACCENT:PULSES" },
                           Case { 2, "accent", "Pulses", "RHYTHM:L3:ACCENT:PULSES" },
                           Case { 0, "trigger", "iterations", "RHYTHM:L1:TRIGGER:ITERATIONS" },
                           Case { 20, "humanize", "ROTATION", "RHYTHM:L21:HUMANIZE:ROTATION" },
                           Case { 21, "accent", "pulses", "" },
                           Case { -1, "accent", "pulses", "" },
                           Case { 0, "accent", "baseline", "" },
                           Case { 0, "accent", "", "" } })
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + c.lane + " " + c.parameter);
        EXPECT_EQ (selkor::rhythmVoiceParameterId (c.voice, c.lane, c.parameter), juce::String (c.expected));
    }
}

TEST (EngineUtilities, InstanceOnlyParametersAreMasterVolumeAndTheBondsShared)
{
    EXPECT_EQ (selkor::instanceOnlyParameterIds().joinIntoString (","), "MASTER:VOLUME,NOTE:TRANSPOSE,NOTE:ROOTKEY");
}

TEST (EngineUtilities, FillMissingParameterNodesAddsOnlyWhatIsMissing)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    juce::ValueTree tree ("Selkor");
    tree.appendChild (parameterNode ("SWING", 999), nullptr);  // out of range, and kept so
    tree.appendChild (juce::ValueTree ("melodic"), nullptr);

    selkor::fillMissingParameterNodes (*processor, tree);

    juce::StringArray hostIds;

    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            hostIds.add (ranged->getParameterID());

    // One node per parameter; the existing one stays first and untouched.
    ASSERT_EQ (tree.getNumChildren(), hostIds.size() + 1);
    EXPECT_EQ ((int) tree.getChild (0)[value], 999);
    EXPECT_EQ (tree.getChild (1).getType(), juce::Identifier ("melodic"));

    // The rest follow in parameter order, with values in the parameter's own range.
    hostIds.removeString ("SWING");

    for (int i = 0; i < hostIds.size(); ++i)
    {
        const auto node = tree.getChild (i + 2);
        ASSERT_EQ (node.getType(), juce::Identifier ("PARAM"));
        ASSERT_EQ (node[id].toString(), hostIds[i]);
    }

    EXPECT_EQ ((double) tree.getChildWithProperty (id, "SPEED")[value], 4.0);  // a choice index
    // Values are stored in the parameter's own units: 36 could not occur on the host's scale of 0
    // to 1.
    EXPECT_EQ ((double) tree.getChildWithProperty (id, "NOTE:TRANSPOSE")[value], 36.0);

    // A second pass finds nothing missing; an invalid tree is left alone.
    selkor::fillMissingParameterNodes (*processor, tree);
    // SWING was taken out of hostIds above, so adding 2 here is the same total as adding 1 before.
    EXPECT_EQ (tree.getNumChildren(), hostIds.size() + 2);

    juce::ValueTree invalid;
    selkor::fillMissingParameterNodes (*processor, invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST (EngineUtilities, CanonicalisesStoredStyleIds)
{
    const selkor::test::LoadedLibrary library ("lookups");
    const juce::Identifier styleId ("styleId"), flavour ("flavour");

    struct Case { const char* stored; const char* storedFlavour; const char* id; const char* flavour; const char* log; };

    // An old id brings its flavour only where none is stored: "light" survives, although the log
    // text still names 'dark'. An id that is already current is reported but not changed, and an
    // unknown one is left alone with an empty text.
    for (const auto& c : { Case { "grv", "", "groove", "dark", "'grv' -> 'groove' flavour 'dark'" },
                           Case { "grv", "light", "groove", "light", "'grv' -> 'groove' flavour 'dark'" },
                           Case { "groove", "", "groove", "", "'groove' -> 'groove'" },
                           Case { "unknown", "", "unknown", "", "" },
                           Case { "", "", "", "", "" } })
    {
        SCOPED_TRACE (juce::String (c.stored) + " / " + c.storedFlavour);
        juce::ValueTree tree ("rhythm");
        juce::UndoManager undo;

        if (juce::String (c.stored).isNotEmpty())
            tree.setProperty (styleId, c.stored, nullptr);

        if (juce::String (c.storedFlavour).isNotEmpty())
            tree.setProperty (flavour, c.storedFlavour, nullptr);

        EXPECT_EQ (selkor::canonicaliseStoredStyleId (library.loader, tree, styleId, flavour, &undo), juce::String (c.log));
        EXPECT_EQ (tree[styleId].toString(), juce::String (c.id));
        EXPECT_EQ (tree[flavour].toString(), juce::String (c.flavour));

        // The writes went through the undo manager given.
        undo.undo();
        EXPECT_EQ (tree[styleId].toString(), juce::String (c.stored));
        EXPECT_EQ (tree[flavour].toString(), juce::String (c.storedFlavour));
    }
}

TEST (EngineUtilities, FirstTimeSeenOncePerText)
{
    // The list lives as long as the process: texts no other test uses.
    const juce::String text ("EngineUtilities first seen " + juce::Uuid().toString());

    EXPECT_TRUE (selkor::firstTimeSeen (text));
    EXPECT_FALSE (selkor::firstTimeSeen (text));
    EXPECT_TRUE (selkor::firstTimeSeen (text + " again"));
}

TEST (EngineUtilities, KnobPercentClampsAndLeavesMissingKnobsAlone)
{
    const std::map<juce::String, int> knobs { { "flow", 40 }, { "surprise", 150 }, { "natural", -5 } };

    struct Case { const char* knob; double expected; };

    // Percentages become fractions and are clamped: 40 gives 0.4, 150 gives 1.0 and -5 gives 0.0.
    // The map has no "richness", so the 0.25 set beforehand stays.
    for (const auto& c : { Case { "flow", 0.4 }, Case { "surprise", 1.0 }, Case { "natural", 0.0 }, Case { "richness", 0.25 } })
    {
        SCOPED_TRACE (c.knob);
        double value = 0.25;
        selkor::knobPercent (knobs, c.knob, value);
        EXPECT_DOUBLE_EQ (value, c.expected);
    }
}

TEST (EngineUtilities, IdentifiersBecomeWords)
{
    struct Case { const char* identifier; const char* words; };

    // A capital after a small letter or digit starts a new word and becomes small, but a run of
    // capitals stays whole, as in "XML file". A dot turns into a space only between letters;
    // before a digit or at either end it stays.
    for (auto c : { Case { "swingAmount", "swing amount" }, Case { "rule.name", "rule name" }, Case { "a.1", "a.1" },
                    Case { "XMLFile", "XML file" }, Case { "step2Notes", "step2 notes" }, Case { ".a", ".a" },
                    Case { "a.", "a." }, Case { "ABC", "ABC" }, Case { "", "" } })
    {
        SCOPED_TRACE (c.identifier);
        EXPECT_EQ (selkor::humaniseIdentifier (c.identifier), c.words);
    }
}
