/*
 * Checks how a list of parameter declarations becomes the parameters a host sees.
 * ParameterTestProcessor takes a list, has buildParameterLayout turn it into a layout, and keeps
 * the parameter list, the id map and the diagnostic lines that come out on the way. Two tests pin
 * the real list as the host sees it, one pins the declarations themselves, and two feed in odd
 * declarations to see what is skipped, what is reported as drift and what is built all the same.
 * Many checks use fixed host positions, so inserting, removing or moving a declaration shifts the
 * numbers in several tests at once.
 */
#include "Engine/Parameters/ParameterLayout.h"
#include "Selkor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /** A processor that exposes the layout built from a declaration list, the way the engine
        will: it owns the list, the parameter list and id map, and a parameter tree state
        created from buildParameterLayout. Diagnostic lines are collected. */
    class ParameterTestProcessor final : public juce::AudioProcessor
    {
    public:
        // The argument is moved into declarations first, and the layout is then built from that
        // member, because the argument is empty by then. The callback runs while the object is
        // still under construction, so it may only touch members that already exist.
        explicit ParameterTestProcessor (std::vector<ParameterSpec> list)
            : declarations (std::move (list)),
              parameters (*this, nullptr, selkor::stateType,
                          buildParameterLayout (parameterList, parametersById, declarations,
                                                [this] (const juce::String& line) { lines.add (line); }))
        {
        }

        const juce::String getName() const override { return "ParameterTestProcessor"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        /** The ids of the host parameters, in host order. */
        juce::StringArray hostIds() const
        {
            // The cast relies on each parameter carrying an id, which holds for the int, float and
            // choice parameters that the layout is made of.
            juce::StringArray ids;
            for (auto* parameter : getParameters())
                ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID);
            return ids;
        }

        juce::RangedAudioParameter* parameter (const juce::String& id) const { return parameters.getParameter (id); }

        // Members are initialised in this order, whatever the constructor's list says. The tree
        // state must stay last, because building it fills the parameter list, the map and the
        // lines; moved higher, it would write into objects that do not exist yet.
        std::vector<ParameterSpec> declarations;
        EngineParameterList parameterList;
        EngineParameterMap parametersById;
        juce::StringArray lines;
        juce::AudioProcessorValueTreeState parameters;
    };

    // Without an argument the full declaration list is built afresh for this call; a test that
    // needs extra entries passes its own list.
    std::unique_ptr<ParameterTestProcessor> makeProcessor (std::vector<ParameterSpec> list = parameterDeclarations())
    {
        return std::make_unique<ParameterTestProcessor> (std::move (list));
    }

    ParameterSpec declaration (const juce::String& id, ParameterSpecKind kind, float minimum, float maximum,
                               float defaultValue, bool enabled = true)
    {
        // The id doubles as the name, and the fields not set here, such as choices and
        // versionHint, keep the defaults of ParameterSpec.
        ParameterSpec spec;
        spec.id = id;
        spec.name = id;
        spec.kind = kind;
        spec.minimum = minimum;
        spec.maximum = maximum;
        spec.defaultValue = defaultValue;
        spec.enabled = enabled;
        return spec;
    }

    int defaultIndexOf (const juce::AudioParameterChoice& choice)
    {
        // AudioParameterChoice keeps getDefaultValue private, so it is called through the base
        // class. The default is held normalised: index 36 of 61 choices is 36 / 60 = 0.6, which
        // converts back to 36, and the rounding absorbs any float error.
        const juce::RangedAudioParameter& parameter = choice;
        return juce::roundToInt (parameter.convertFrom0to1 (parameter.getDefaultValue()));
    }
}

TEST (ParameterLayout, HostParametersIdsNamesRangesAndChoices)
{
    auto processor = makeProcessor();
    const auto& hostParameters = processor->getParameters();
    const auto ids = processor->hostIds();

    // Counts, ends and the list.
    ASSERT_EQ (hostParameters.size(), 900);
    EXPECT_EQ (ids[0], "MACRO:1");
    EXPECT_EQ (ids[899], "RHYTHM:HUMANIZEAMOUNT");
    EXPECT_EQ (hostParameters.getLast()->getName (100), "Humanise");
    // 991 declarations less the 91 that describe nodes or generator settings leave 900 parameters,
    // and the list and the map must both hold exactly that many. No diagnostic line may appear,
    // since the real list has to agree with ParameterDefaults.
    EXPECT_EQ (processor->declarations.size(), 991u);
    EXPECT_EQ (processor->parameterList.size(), 900u);
    EXPECT_EQ (processor->parametersById.size(), 900u);
    EXPECT_TRUE (processor->lines.isEmpty()) << processor->lines.joinIntoString ("\n");

    // The same objects in the same order, so an index into parameterList is also the host's index
    // of that parameter.
    for (int i = 0; i < 900; ++i)
        EXPECT_EQ (processor->parameterList[(size_t) i], hostParameters[i]) << i;

    // Declared, but no parameter.
    for (auto* id : { "GENERATOR:STEPS", "GENERATOR:TRAINING", "GENERATOR:TEMPERATURE", "deviation:mute",
                      "automation:automat1", "unifiedLocal" })
    {
        SCOPED_TRACE (id);
        // Finding the declaration first keeps the checks below from passing merely because an id
        // was misspelt or dropped from the list.
        EXPECT_TRUE (std::any_of (processor->declarations.begin(), processor->declarations.end(),
                                  [id] (const ParameterSpec& spec) { return spec.id == id; }));
        EXPECT_EQ (processor->parameter (id), nullptr);
        EXPECT_EQ (processor->parametersById.count (id), 0u);
        EXPECT_FALSE (ids.contains (id));
    }

    // Choice texts and default indices.
    struct ChoiceCase { const char* id; int index; const char* text; bool isDefault; };

    // The order of the texts is part of the contract, since a choice is addressed by its index.
    // "SCALE:KEY" has B first and C last, while "CHORD:KEY" has C first and B last.
    // "NOTE:TRANSPOSE" counts down, so the index is 36 minus the shift: +36 is 0, +1 is 35, -1 is
    // 37 and -24 is 60. "PATTERN" has 16 entries per letter, so B01 is 16 and H16 is 7 * 16 + 15 =
    // 127.
    for (const auto& c : { ChoiceCase { "SCALE:KEY", 0, "B", false }, ChoiceCase { "SCALE:KEY", 11, "C", true },
                           ChoiceCase { "NOTE:ROOTKEY", 11, "C", true }, ChoiceCase { "NOTE:ROOTKEY", 12, "None", false },
                           ChoiceCase { "CHORD:KEY", 0, "C", true }, ChoiceCase { "CHORD:KEY", 11, "B", false },
                           ChoiceCase { "NOTE:TRANSPOSE", 0, "+36", false }, ChoiceCase { "NOTE:TRANSPOSE", 35, "+1", false },
                           ChoiceCase { "NOTE:TRANSPOSE", 36, "0", true }, ChoiceCase { "NOTE:TRANSPOSE", 37, "-1", false },
                           ChoiceCase { "NOTE:TRANSPOSE", 60, "-24", false },
                           ChoiceCase { "PATTERN", 0, "A01", true }, ChoiceCase { "PATTERN", 16, "B01", false },
                           ChoiceCase { "PATTERN", 127, "H16", false },
                           ChoiceCase { "CHORD:SPEED", 3, "1/1", true }, ChoiceCase { "CHORD:SPEED", 0, "8/1", false },
                           ChoiceCase { "SPEED", 4, "1/16", true }, ChoiceCase { "RHYTHM:SPEED", 4, "1/16", true },
                           ChoiceCase { "SWING:GRID", 1, "1/16", true }, ChoiceCase { "RHYTHM:SWING:GRID", 1, "1/16", true },
                           ChoiceCase { "SCALE:MODE", 0, "Chromatic", true }, ChoiceCase { "SCALE:MODE", 13, "Lydian Dominant", false },
                           ChoiceCase { "CHORD:SCALE", 1, "Major", true },
                           ChoiceCase { "SCALE:SOURCE", 2, "Chord Loose", false },
                           ChoiceCase { "CHORD:SOURCE", 0, "Algorithmic", true },
                           ChoiceCase { "RHYTHM:SOURCE", 1, "Trained", true }, ChoiceCase { "MELODIC:SOURCE", 1, "Trained", true },
                           ChoiceCase { "MELODIC:MUTE", 0, "Play", true }, ChoiceCase { "CHORD:MUTE", 1, "Mute", false } })
    {
        SCOPED_TRACE (juce::String (c.id) + " index " + juce::String (c.index));
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->parameter (c.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices[c.index], c.text);

        // An untouched parameter must already stand at its default, so the normalised default, the
        // current index and the current text are all compared with the same row.
        if (c.isDefault)
        {
            EXPECT_EQ (defaultIndexOf (*choice), c.index);
            EXPECT_EQ (choice->getIndex(), c.index);
            EXPECT_EQ (choice->getCurrentChoiceName(), c.text);
        }
    }

    struct ChoiceCount { const char* id; int count; };

    // Together with the texts above, the counts fix both ends of a list: 8 letters of 16 make 128
    // patterns, +36 down to -24 makes 61 steps, and "NOTE:ROOTKEY" has one entry more than the 12
    // keys because of its "None".
    for (const auto& c : { ChoiceCount { "PATTERN", 128 }, ChoiceCount { "SPEED", 7 }, ChoiceCount { "CHORD:SPEED", 10 },
                           ChoiceCount { "SCALE:KEY", 12 }, ChoiceCount { "NOTE:ROOTKEY", 13 }, ChoiceCount { "CHORD:KEY", 12 },
                           ChoiceCount { "NOTE:TRANSPOSE", 61 }, ChoiceCount { "SCALE:MODE", 38 }, ChoiceCount { "CHORD:SCALE", 38 } })
    {
        SCOPED_TRACE (c.id);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor->parameter (c.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices.size(), c.count);
    }

    // Ranges and defaults.
    struct RangeCase { const char* id; float minimum; float maximum; float defaultValue; };

    // A family does not have one range for all its lanes, which is why it appears here under
    // several ids: THRESHOLD runs from -100 for OCTAVE and KEY but from 0 for MUTE and the
    // automation lanes, and ITERATIONS and REPEATS share 1..16 but start at 4 and 1.
    for (const auto& c : { RangeCase { "OCTAVE:THRESHOLD", -100, 100, 0 }, RangeCase { "KEY:THRESHOLD", -100, 100, 0 },
                           RangeCase { "MUTE:THRESHOLD", 0, 100, 0 }, RangeCase { "AUTOMAT1:THRESHOLD", 0, 100, 0 },
                           RangeCase { "RHYTHM:L1:TRIGGER:THRESHOLD", 0, 100, 0 }, RangeCase { "CHORD:BRIGHT:THRESHOLD", 0, 100, 0 },
                           RangeCase { "PATTERN:ITERATIONS", 1, 16, 4 }, RangeCase { "AUTOMAT32:REPEATS", 1, 16, 1 },
                           RangeCase { "RHYTHM:L21:HUMANIZE:IMPACT", 0, 15, 15 }, RangeCase { "CHORD:RETRIG:ROTATION", -100, 100, 0 },
                           RangeCase { "ENTROPY:PULSES", 0, 100, 0 }, RangeCase { "AUTOMAT8:BASELINE", 0, 100, 0 },
                           RangeCase { "MACRO:16", -1, 1, 0 }, RangeCase { "SWING", 25, 75, 50 }, RangeCase { "RHYTHM:SWING", 25, 75, 50 },
                           RangeCase { "PATTERN:ZOOM", -100, 100, 0 }, RangeCase { "DEVICE:SPLIT", 0, 127, 127 },
                           RangeCase { "NOTE:LENGTH", 0, 100, 50 }, RangeCase { "NOTE:VELOCITY", 0, 100, 80 },
                           RangeCase { "DEVIATION:STEPS", 1, 128, 16 }, RangeCase { "CHORD:CHANNEL", 0, 16, 3 },
                           RangeCase { "CHORD:GEN:FLOW", 0, 100, 55 }, RangeCase { "CHORD:GEN:NATURAL", 0, 100, 60 },
                           RangeCase { "MELODIC:GEN:GLIDE", 0, 100, 50 }, RangeCase { "CHORD:GEN:REGISTER", -3, 3, 0 },
                           RangeCase { "RHYTHM:HUMANIZEAMOUNT", 0, 100, 0 } })
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor->parameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum);
        EXPECT_FLOAT_EQ (range.end, c.maximum);
        // The default is kept normalised and has to be converted back before it is compared: 80 in
        // 0..100 is held as 0.8, and 0 in -100..100 as 0.5. The tolerance allows for the float
        // error of that round trip.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue, 1.0e-4f);
    }

    // Names.
    struct NameCase { const char* id; const char* name; };

    // The names are not the ids in another case: macros 1 to 8 carry the letters A to H and the
    // later ones their number, ITERATIONS reads "Passes", and the PATTERN lane reads "Phrase". The
    // 100 passed to getName below is a length limit, well above the longest name here.
    for (const auto& c : { NameCase { "MACRO:1", "Macro A" }, NameCase { "MACRO:8", "Macro H" }, NameCase { "MACRO:9", "Macro 9" },
                           NameCase { "MACRO:16", "Macro 16" }, NameCase { "PATTERN:ROTATION", "Phrase Rotation" },
                           NameCase { "MUTE:ITERATIONS", "Mute Passes" },
                           NameCase { "RHYTHM:L1:HUMANIZE:IMPACT", "L1 Humanize Impact" },
                           NameCase { "RHYTHM:L1:TRIGGER:ITERATIONS", "L1 Trigger Passes" },
                           NameCase { "RHYTHM:L21:HUMANIZE:ROTATION", "L21 Humanize Rotation" },
                           NameCase { "AUTOMAT1:ITERATIONS", "Automation 1 Passes" },
                           NameCase { "AUTOMAT8:BASELINE", "Automation 8 Baseline" },
                           NameCase { "AUTOMAT32:BASELINE", "Automation 32 Baseline" },
                           NameCase { "CHORD:DROP5:IMPACT", "Chord Drop5 Impact" },
                           NameCase { "CHORD:BRIGHT:ITERATIONS", "Chord Bright Passes" },
                           NameCase { "DEVIATION:STEPS", "Melodic Deviation Steps" },
                           NameCase { "NOTE:ROOTKEY", "Note Root Key" }, NameCase { "SCALE:MODE", "Scale" },
                           NameCase { "PATTERN:ZOOM", "Phrase Zoom" }, NameCase { "RHYTHM:HUMANIZEAMOUNT", "Humanise" } })
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor->parameter (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        // The map must lead to the very object that the state knows, not to a second parameter
        // with the same id.
        EXPECT_EQ (processor->parametersById.at (c.id), parameter);
    }

    // Kinds: all 50 floats step by 0.01; steps 1 to 14 (the first 359) are 290 int, 50 float, 19 choice.
    int integers = 0, floats = 0, choices = 0;

    for (int i = 0; i < 900; ++i)
    {
        auto* parameter = hostParameters[i];

        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            EXPECT_FLOAT_EQ (f->range.interval, 0.01f) << ids[i];
            EXPECT_LT (i, 359) << ids[i];
            ++floats;
        }
        else if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
        {
            // Int parameters also fill the whole generated part, so only those before index 359
            // are counted. 290 + 50 + 19 = 359 then accounts for each position of the first part,
            // and the remaining 541 must all be int, because a float or a choice fails its own
            // check there.
            integers += i < 359 ? 1 : 0;
        }
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        {
            EXPECT_LT (i, 359) << ids[i];
            ++choices;
        }
        else
        {
            ADD_FAILURE() << "unexpected parameter type: " << ids[i];
        }

        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getVersionHint(), 1);
    }

    EXPECT_EQ (integers, 290);
    EXPECT_EQ (floats, 50);
    EXPECT_EQ (choices, 19);
}

TEST (ParameterLayout, DeclarationListCountsByKind)
{
    const auto declarations = parameterDeclarations();
    ASSERT_EQ (declarations.size(), 991u);

    // One counter per kind, indexed by the enum value. The two ASSERTs below end the test before a
    // value outside 0..6 could index past the array.
    int byKind[7] {};
    for (const auto& spec : declarations)
    {
        ASSERT_GE ((int) spec.kind, 0);
        ASSERT_LE ((int) spec.kind, 6);
        ++byKind[(int) spec.kind];
        EXPECT_EQ (spec.versionHint, 1) << spec.id;
        EXPECT_TRUE (spec.enabled) << spec.id;
        // Both sides are truth values: choices has to be empty exactly when the declaration is
        // neither of the choice kind nor "GENERATOR:TRAINING", which carries 21 texts although it
        // gets no host parameter.
        EXPECT_EQ (spec.choices.isEmpty(), spec.kind != ParameterSpecKind::choice && spec.id != "GENERATOR:TRAINING") << spec.id;
    }

    // The first three kinds are the ones that become host parameters. The other four add 43 + 32 +
    // 13 + 3 = 91, which brings the sum to 991.
    EXPECT_EQ (byKind[0] + byKind[1] + byKind[2], 900);
    EXPECT_EQ (byKind[3], 43);
    EXPECT_EQ (byKind[4], 32);
    EXPECT_EQ (byKind[5], 13);
    EXPECT_EQ (byKind[6], 3);

    // The list is steps 1 to 14 (450 declarations) followed by the 541 generated ones.
    EXPECT_EQ (declarations[449].id, "CHORD:GEN:REGISTER");
    // All 91 declarations without a parameter lie among the first 450, so 450 - 91 = 359 is the
    // host index of this one. From here on a declaration and its parameter stay exactly 91
    // positions apart.
    EXPECT_EQ (declarations[450].id, "RHYTHM:L1:TRIGGER:ITERATIONS");
    EXPECT_EQ (declarations[990].id, "RHYTHM:HUMANIZEAMOUNT");

    // Node and generator entries.
    const auto find = [&declarations] (const juce::String& id) -> const ParameterSpec&
    {
        // The id asked for has to be in the list, as the iterator is dereferenced as it comes. The
        // returned reference points into declarations, so no spec is copied.
        return *std::find_if (declarations.begin(), declarations.end(), [&id] (const ParameterSpec& s) { return s.id == id; });
    };

    EXPECT_EQ (find ("deviation:pattern").name, "pattern");
    EXPECT_EQ (find ("automation:automat32").name, "Automation Lane 32");
    EXPECT_EQ (find ("variants").name, "Patterns");
    EXPECT_EQ (find ("unifiedLocal").kind, ParameterSpecKind::rootChildNode);
    EXPECT_EQ (find ("GENERATOR:TRAINING").choices.size(), 21);
    EXPECT_EQ (find ("GENERATOR:STEPS").maximum, 128.0f);
    EXPECT_EQ (find ("GENERATOR:TEMPERATURE").maximum, 5.0f);
}

TEST (ParameterLayout, HostOrderAtTheSeams)
{
    auto processor = makeProcessor();
    const auto ids = processor->hostIds();
    ASSERT_EQ (ids.size(), 900);

    // indexOf gives -1 for a missing id, and -1 + 1 would quietly read the first id, hence the
    // ASSERT. "DEVIATION:STEPS" sits between automation lanes 8 and 9, so a stride of seven per
    // lane must not be carried across that point.
    const auto baseline8 = ids.indexOf ("AUTOMAT8:BASELINE");
    ASSERT_GE (baseline8, 0);
    EXPECT_EQ (ids[baseline8 + 1], "DEVIATION:STEPS");
    EXPECT_EQ (ids[baseline8 + 2], "AUTOMAT9:ITERATIONS");
    EXPECT_EQ (ids.indexOf ("AUTOMAT32:BASELINE") + 1, ids.indexOf ("CHORD:SPEED"));

    // The core parameters follow the macros, the aspect lanes follow the core parameters.
    const char* core[] { "PATTERN", "SPEED", "SWING", "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:MUTE", "SWING:GRID",
                         "RHYTHM:SPEED", "RHYTHM:SWING", "RHYTHM:SWING:GRID", "SCALE:MODE", "SCALE:KEY", "PATTERN:ZOOM",
                         "DEVICE:SPLIT", "NOTE:LENGTH", "NOTE:VELOCITY", "NOTE:ROOTKEY", "NOTE:TRANSPOSE" };
    // The 16 macros take positions 0 to 15 and these 18 take 16 to 33, which is why the first
    // aspect lane starts at 34.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (ids[16 + i], core[i]);

    // Aspect families: eleven lanes of six families each.
    const char* lanes[] { "MUTE", "DEVICE", "ACCENT", "SLIDE", "VELOCITY", "RATCHET", "LENGTH", "OCTAVE", "KEY", "ENTROPY", "PATTERN" };
    const char* families[] { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION" };
    const auto firstAspect = ids.indexOf ("MUTE:ITERATIONS");
    EXPECT_EQ (firstAspect, 34);

    // The position is the start plus six per lane plus the family: "OCTAVE:THRESHOLD" is lane 7,
    // family 3, so 34 + 42 + 3 = 79.
    for (int lane = 0; lane < 11; ++lane)
        for (int family = 0; family < 6; ++family)
            EXPECT_EQ (ids[firstAspect + lane * 6 + family], juce::String (lanes[lane]) + ":" + families[family]);

    // Automation families: seven per lane, BASELINE last.
    EXPECT_EQ (ids[firstAspect + 66], "AUTOMAT1:ITERATIONS");
    // The 11 * 6 = 66 aspect parameters end at 99, so automation lane 1 fills 100 to 106.
    EXPECT_EQ (ids[firstAspect + 66 + 6], "AUTOMAT1:BASELINE");

    // The end of steps 1 to 14 and the generated families.
    EXPECT_EQ (ids[358], "CHORD:GEN:REGISTER");
    // Each L number takes 24 parameters, four groups of six, so the 21 of them take 504 and end at
    // 359 + 503 = 862. The chord families follow with 36, from 863 to 898, which leaves 899 for
    // the last parameter.
    EXPECT_EQ (ids[359], "RHYTHM:L1:TRIGGER:ITERATIONS");
    EXPECT_EQ (ids[359 + 6], "RHYTHM:L1:ACCENT:ITERATIONS");
    EXPECT_EQ (ids[359 + 24], "RHYTHM:L2:TRIGGER:ITERATIONS");
    EXPECT_EQ (ids[359 + 503], "RHYTHM:L21:HUMANIZE:ROTATION");
    EXPECT_EQ (ids[863], "CHORD:BRIGHT:ITERATIONS");
    EXPECT_EQ (ids[863 + 12], "CHORD:DROP5:ITERATIONS");
    EXPECT_EQ (ids[898], "CHORD:RETRIG:ROTATION");
    EXPECT_EQ (ids[899], "RHYTHM:HUMANIZEAMOUNT");
}

TEST (ParameterLayout, DefaultsCheckReportsDriftAndBuildingGoesOn)
{
    // The real list stays in front, so whatever is built from the added entries lands from
    // position 900 on, in the order of adding.
    auto list = parameterDeclarations();
    list.push_back (declaration ("X:ITERATIONS", ParameterSpecKind::integer, 1, 8, 2));
    list.push_back (declaration ("Y:OFF", ParameterSpecKind::integer, 0, 10, 5, false));

    // Four kinds that describe no parameter and two values outside 0..6. All of them are enabled
    // and have an ordinary range, so nothing but the kind can keep them out.
    for (auto kind : { ParameterSpecKind::deviationLaneNode, ParameterSpecKind::automationLaneNode,
                       ParameterSpecKind::rootChildNode, ParameterSpecKind::generatorSetting, (ParameterSpecKind) 7,
                       (ParameterSpecKind) -1 })
        list.push_back (declaration ("Z:KIND" + juce::String ((int) kind), kind, 0, 10, 5));

    list.push_back (declaration ("Y:FINE", ParameterSpecKind::continuous, 0, 1, 0.5f));
    list.push_back (declaration ("MACRO:FINE", ParameterSpecKind::continuous, 0, 1, 0.5f));

    auto processor = makeProcessor (std::move (list));

    // Of the ten entries added, "X:ITERATIONS" alone is reported. The numbers in the line read
    // minimum..maximum/default.
    ASSERT_EQ (processor->lines.size(), 1);
    EXPECT_EQ (processor->lines[0],
               "ParameterDefaults drift: X:ITERATIONS declared 1..8/2 here, 1..16/4 in ParameterDefaults");

    const auto ids = processor->hostIds();
    // 900 plus the three entries that can be built; the disabled one and the six odd kinds are
    // passed over without leaving a gap.
    ASSERT_EQ (ids.size(), 903);
    EXPECT_EQ (ids[900], "X:ITERATIONS");
    EXPECT_EQ (ids[901], "Y:FINE");
    EXPECT_EQ (ids[902], "MACRO:FINE");

    // Drift is reported but not corrected: the parameter gets the declared 1..8 and 2, not the
    // 1..16 and 4 of ParameterDefaults.
    auto* drifted = dynamic_cast<juce::AudioParameterInt*> (processor->parameter ("X:ITERATIONS"));
    ASSERT_NE (drifted, nullptr);
    EXPECT_EQ (drifted->getRange().getStart(), 1);
    EXPECT_EQ (drifted->getRange().getEnd(), 8);
    EXPECT_EQ (drifted->get(), 2);

    for (auto* id : { "Y:OFF", "Z:KIND3", "Z:KIND4", "Z:KIND5", "Z:KIND6", "Z:KIND7", "Z:KIND-1" })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (ids.contains (id));
        EXPECT_EQ (processor->parametersById.count (id), 0u);
    }

    // The finer step: a float that is not a macro and spans at most 1.
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (processor->parameter ("Y:FINE"))->range.interval, 0.001f);
    // This one spans 1 just like "Y:FINE", so it is the id that keeps it at the coarser step.
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (processor->parameter ("MACRO:FINE"))->range.interval, 0.01f);
}

TEST (ParameterLayout, DefaultsCheckFormatsTruncatedValuesAndCoversEveryKind)
{
    // The first entry agrees with ParameterDefaults and stays silent. The second shows that values
    // are cut to whole numbers, not rounded: 0.9 becomes 0, 16.7 becomes 16 and 3.9 becomes 3. The
    // third is a disabled node and is compared nevertheless. The last differs from 1..16/4 too but
    // raises no line, because its id has no prefix and colon before the family name.
    std::vector<ParameterSpec> list {
        declaration ("A:ITERATIONS", ParameterSpecKind::integer, 1, 16, 4),
        declaration ("B:ITERATIONS", ParameterSpecKind::continuous, 0.9f, 16.7f, 3.9f),
        declaration ("C:ITERATIONS", ParameterSpecKind::deviationLaneNode, 0, 0, 0, false),
        declaration ("ITERATIONS", ParameterSpecKind::integer, 0, 1, 0),
    };

    EngineParameterList parameterList;
    EngineParameterMap parametersById;
    juce::StringArray lines;

    // The layout owns the parameters until a tree state takes them over, so it is kept in a local
    // while the list and the map are examined.
    auto layout = buildParameterLayout (parameterList, parametersById, list,
                                        [&lines] (const juce::String& line) { lines.add (line); });

    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "ParameterDefaults drift: B:ITERATIONS declared 0..16/3 here, 1..16/4 in ParameterDefaults");
    EXPECT_EQ (lines[1], "ParameterDefaults drift: C:ITERATIONS declared 0..0/0 here, 1..16/4 in ParameterDefaults");
    EXPECT_EQ (parameterList.size(), 3u);
    EXPECT_EQ (parametersById.size(), 3u);

    // Without a sink the check stays quiet and building goes on.
    EngineParameterList otherList;
    EngineParameterMap otherMap;
    // The returned layout is dropped at the end of this statement and its parameters go with it,
    // so only the size of the list may be looked at afterwards.
    buildParameterLayout (otherList, otherMap, list, {});
    EXPECT_EQ (otherList.size(), 3u);
}
