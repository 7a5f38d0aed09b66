/*
 * Builds the flat list of parameter specs from which the parameter layout is made: ids, names,
 * kinds, ranges, defaults and choice texts. parameterDeclarations works from top to bottom through
 * a ListBuilder, whose helpers all end in one push_back, so the order of the calls is the order of
 * the list. Loops over lanes and shared families produce the repetitive ids, and
 * appendGeneratedParameterDeclarations adds the voice and chord lanes at the end. Two small
 * functions format the macro ids and settings keys, which the engine's macro code uses as well.
 */
#include "Engine/Parameters/ParameterDeclaration.h"
#include "Engine/Core/Labels.h"
#include "Selkor.h"

/* The declaration list, built by loops in host order. Hosts store these ids, names, ranges,
   defaults and choice texts in their projects, so none of them may change, and the order is
   the host's parameter order. */

namespace
{
    using Kind = ParameterSpecKind;

    // Holds a reference to the list, so a builder must not outlive the vector it was made with.
    // The helpers turn their arguments into the float fields of one ParameterSpec and leave the
    // filling to add.
    struct ListBuilder
    {
        std::vector<ParameterSpec>& list;

        // Whole numbers travel as floats in the spec and are cast back to int when the parameter
        // is created; numbers of the size used here survive that exactly.
        void integer (const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
        {
            add (id, name, Kind::integer, (float) minimum, (float) maximum, (float) defaultValue);
        }

        void continuous (const juce::String& id, const juce::String& name, float minimum, float maximum, float defaultValue)
        {
            add (id, name, Kind::continuous, minimum, maximum, defaultValue);
        }

        // The range is the index range, taken from the number of texts: seven speeds give 0..6.
        // The default is an index too, so inserting or moving a text changes which one a default
        // selects.
        void choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
        {
            add (id, name, Kind::choice, 0.0f, (float) (choices.size() - 1), (float) defaultIndex, choices);
        }

        // A node carries no value, so range and default stay 0, and the layout creates no
        // parameter for the kinds passed here.
        void node (const juce::String& id, const juce::String& name, Kind kind)
        {
            add (id, name, kind, 0.0f, 0.0f, 0.0f);
        }

        // Joins prefix and suffix with a colon in the id and a space in the name. The minimum is a
        // separate argument so that one lane can have a wider range while kind, maximum and
        // default still come from the shared family.
        void family (const juce::String& idPrefix, const juce::String& namePrefix, const ParameterFamily& f, int minimum)
        {
            add (idPrefix + ":" + f.idSuffix, namePrefix + " " + f.nameSuffix, f.kind,
                 (float) minimum, (float) f.maximum, (float) f.defaultValue);
        }

        void family (const juce::String& idPrefix, const juce::String& namePrefix, const ParameterFamily& f)
        {
            family (idPrefix, namePrefix, f, f.minimum);
        }

        // Also called directly for the generator settings, whose kind has no helper of its own.
        // Fields not set here, such as enabled and versionHint, keep the defaults of
        // ParameterSpec.
        void add (const juce::String& id, const juce::String& name, Kind kind, float minimum, float maximum,
                  float defaultValue, const juce::StringArray& choices = {})
        {
            ParameterSpec spec;
            spec.id = id;
            spec.name = name;
            spec.kind = kind;
            spec.minimum = minimum;
            spec.maximum = maximum;
            spec.defaultValue = defaultValue;
            spec.choices = choices;
            list.push_back (std::move (spec));
        }
    };

    // SPEED and RHYTHM:SPEED share these texts and both default to index 4, "1/16". CHORD:SPEED
    // has a longer list of its own, where index 4 is "1/2".
    juce::StringArray speedChoices()
    {
        return { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" };
    }

    // The array length is deduced, so the count given to StringArray cannot disagree with the
    // table.
    template <size_t count>
    juce::StringArray textsOf (const std::array<const char*, count>& texts)
    {
        return juce::StringArray (texts.data(), (int) count);
    }

    /** The twelve keys from B down to C ("SCALE:KEY", "NOTE:ROOTKEY"). */
    juce::StringArray descendingKeyChoices()
    {
        juce::StringArray keys;
        // Walking the table backwards puts B at index 0 and C at index 11, which is why SCALE:KEY
        // and NOTE:ROOTKEY default to 11. CHORD:KEY takes the same table forwards, with C at index
        // 0, so an index of one must not be used for the other.
        for (auto name = selkor::noteNames.rbegin(); name != selkor::noteNames.rend(); ++name)
            keys.add (*name);
        return keys;
    }

    /** "+36" down to "+1", "0", "-1" down to "-24" (61 texts, ASCII minus). */
    juce::StringArray transposeChoices()
    {
        juce::StringArray texts;
        // Index i stands for 36 - i semitones: 0 is "+36", 36 is "0" and 60 is "-24". juce::String
        // writes a minus itself but no plus, hence the prefix for positive numbers.
        for (int semitones = 36; semitones >= -24; --semitones)
            texts.add (semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones));
        return texts;
    }

    juce::StringArray patternSlotChoices()
    {
        juce::StringArray slots;
        // The choice index equals the slot number, 0 to 127, so the loop has to count up without
        // gaps.
        for (int slot = 0; slot < 128; ++slot)
            slots.add (selkor::patternSlotName (slot));
        return slots;
    }

    // Both bounds are inclusive and lanes count from 1. Lane 3 gives ids that start with
    // "AUTOMAT3:" and names that start with "Automation 3 ". The families of one lane all come
    // before the next lane.
    void automationLaneFamilies (ListBuilder& add, int firstLane, int lastLane)
    {
        for (int lane = firstLane; lane <= lastLane; ++lane)
            for (const auto& f : ParameterDefaults::automationLaneFamilies)
                add.family ("AUTOMAT" + juce::String (lane), "Automation " + juce::String (lane), f);
    }

    void automationLaneNodes (ListBuilder& add, int firstLane, int lastLane, Kind kind)
    {
        for (int lane = firstLane; lane <= lastLane; ++lane)
        {
            const juce::String laneName ("automat" + juce::String (lane));

            // The two kinds are named differently. For lane 3 the deviation node is
            // "deviation:automat3" with the plain name "automat3", while the automation node is
            // "automation:automat3" with the name "Automation Lane 3".
            if (kind == Kind::deviationLaneNode)
                add.node ("deviation:" + laneName, laneName, kind);
            else
                add.node ("automation:" + laneName, "Automation Lane " + juce::String (lane), kind);
        }
    }

    // Changes only the first character, so "add7" becomes "Add7"; an empty text comes back empty.
    juce::String capitalised (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }
}

// Macro numbers start at 1. The layout recognises macros by this prefix and the engine parses the
// number back out of the id, so a change of format would break both.
juce::String macroParameterId (int macroNumber)
{
    return "MACRO:" + juce::String (macroNumber);
}

// The field brings its own slash: number 3 with "/value" gives "macro:3/value". The lower-case
// prefix keeps the settings key apart from the parameter id "MACRO:3".
juce::String macroSettingsKey (int macroNumber, const char* field)
{
    return "macro:" + juce::String (macroNumber) + field;
}

// Each call builds a fresh list and returns it by value. An entry put into an existing block would
// push back every parameter after it, which is why a lane range is extended by a later block, as
// with automation lanes 9 to 32.
std::vector<ParameterSpec> parameterDeclarations()
{
    std::vector<ParameterSpec> list;
    // Only saves reallocations while the list grows; push_back would still extend a longer list.
    list.reserve (991);
    ListBuilder add { list };

    // Index 0 is "Play", so the three mute parameters start unmuted.
    const juce::StringArray playMute { "Play", "Mute" };
    const juce::StringArray swingGrids { "1/8", "1/16" };
    const juce::StringArray sources { "Algorithmic", "Trained" };

    // The 16 macros: "Macro A" to "Macro H", then "Macro 9" to "Macro 16".
    for (int macro = 1; macro <= 16; ++macro)
        add.continuous (macroParameterId (macro),
                        "Macro " + (macro <= 8 ? juce::String::charToString ((juce::juce_wchar) ('A' + macro - 1))
                                               : juce::String (macro)),
                        -1.0f, 1.0f, 0.0f);

    // Generator values kept in the user settings, not host parameters.
    {
        const juce::StringArray training { "Any", "A", "B", "C", "D", "E", "F", "G", "I", "J", "L",
                                           "M", "P", "R", "S", "T", "W", "K", "X", "Y", "Z" };
        add.add ("GENERATOR:TRAINING", "Training", Kind::generatorSetting, 0.0f, 0.0f, 0.0f, training);
        add.add ("GENERATOR:STEPS", "Steps", Kind::generatorSetting, 1.0f, 128.0f, 16.0f);
        add.add ("GENERATOR:TEMPERATURE", "Temperature", Kind::generatorSetting, 1.0f, 5.0f, 1.0f);
    }

    // The core parameters.
    add.choice ("PATTERN", "Pattern", patternSlotChoices(), 0);
    add.choice ("SPEED", "Speed", speedChoices(), 4);
    add.continuous ("SWING", "Swing", 25.0f, 75.0f, 50.0f);
    add.choice ("MELODIC:MUTE", "Melodic Mute", playMute, 0);
    add.choice ("RHYTHM:MUTE", "Rhythm Mute", playMute, 0);
    add.choice ("CHORD:MUTE", "Chord Mute", playMute, 0);
    add.choice ("SWING:GRID", "Swing Grid", swingGrids, 1);
    add.choice ("RHYTHM:SPEED", "Rhythm Speed", speedChoices(), 4);
    add.continuous ("RHYTHM:SWING", "Rhythm Swing", 25.0f, 75.0f, 50.0f);
    add.choice ("RHYTHM:SWING:GRID", "Rhythm Swing Grid", swingGrids, 1);
    add.choice ("SCALE:MODE", "Scale", textsOf (selkor::scaleNames), 0);
    add.choice ("SCALE:KEY", "Key", descendingKeyChoices(), 11);
    add.integer ("PATTERN:ZOOM", "Phrase Zoom", -100, 100, 0);
    add.integer ("DEVICE:SPLIT", "Device Split", 0, 127, 127);
    add.integer ("NOTE:LENGTH", "Note Length", 0, 100, 50);
    add.integer ("NOTE:VELOCITY", "Note Velocity", 0, 100, 80);
    {
        // "None" goes after the twelve keys and takes index 12. The keys thus keep the same
        // indices as in SCALE:KEY, and the default 11 is still C.
        auto rootKeys = descendingKeyChoices();
        rootKeys.add ("None");
        add.choice ("NOTE:ROOTKEY", "Note Root Key", rootKeys, 11);
    }
    // Index 36 is the text "0", so the default does not transpose.
    add.choice ("NOTE:TRANSPOSE", "Note Transpose", transposeChoices(), 36);

    // The aspect lane families; only the OCTAVE and KEY thresholds go below 0.
    struct AspectLane { const char* id; const char* name; };
    // The lanes are added one after the other, each with every entry of laneFamilies. Id and name
    // are given separately because they can differ: the last lane has the id PATTERN but is shown
    // as "Phrase".
    for (const auto& lane : { AspectLane { "MUTE", "Mute" }, AspectLane { "DEVICE", "Device" },
                              AspectLane { "ACCENT", "Accent" }, AspectLane { "SLIDE", "Slide" },
                              AspectLane { "VELOCITY", "Velocity" }, AspectLane { "RATCHET", "Ratchet" },
                              AspectLane { "LENGTH", "Length" }, AspectLane { "OCTAVE", "Octave" },
                              AspectLane { "KEY", "Key" }, AspectLane { "ENTROPY", "Entropy" },
                              AspectLane { "PATTERN", "Phrase" } })
    {
        // The ids are C strings, so one side is wrapped in juce::String to compare characters
        // instead of pointers.
        const bool signedThreshold = juce::String (lane.id) == "OCTAVE" || juce::String (lane.id) == "KEY";

        for (const auto& f : ParameterDefaults::laneFamilies)
        {
            // The lower minimum needs both conditions: the other families of OCTAVE and KEY keep
            // their own minimum, and so do the thresholds of the other lanes. Maximum and default
            // are the same for all lanes.
            const bool isThreshold = juce::String (f.idSuffix) == ParameterDefaults::threshold.idSuffix;
            add.family (lane.id, lane.name, f,
                        signedThreshold && isThreshold ? ParameterDefaults::signedThresholdMinimum : f.minimum);
        }
    }

    // Automation lanes 1 to 8. Hosts already hold this order: lanes 9 to 32 come after
    // "DEVIATION:STEPS".
    automationLaneFamilies (add, 1, 8);

    // Deviation lane nodes of the aspect lanes (pattern before entropy here), then of automat1..8.
    for (auto* lane : { "mute", "device", "accent", "slide", "velocity", "ratchet", "length", "octave", "key",
                        "pattern", "entropy" })
        add.node ("deviation:" + juce::String (lane), lane, Kind::deviationLaneNode);

    automationLaneNodes (add, 1, 8, Kind::deviationLaneNode);

    // Automation lane nodes 1 to 8.
    automationLaneNodes (add, 1, 8, Kind::automationLaneNode);

    // Root child nodes.
    struct RootChild { const char* id; const char* name; };
    // The names cannot be derived from the ids: "variants" is shown as "Patterns", next to
    // "pattern" as "Pattern".
    for (const auto& child : { RootChild { "antiPattern", "AntiPattern" }, RootChild { "pattern", "Pattern" },
                               RootChild { "variants", "Patterns" }, RootChild { "rhythm", "Rhythm" },
                               RootChild { "melodic", "Melodic" }, RootChild { "automations", "Automations" },
                               RootChild { "melodicRouting", "MelodicRouting" }, RootChild { "chord", "Chord" },
                               RootChild { "ledger", "Ledger" }, RootChild { "styleOrigin", "StyleOrigin" },
                               RootChild { "sounds", "Sounds" }, RootChild { "sheets", "Sheets" },
                               RootChild { "unifiedLocal", "UnifiedLocal" } })
        add.node (child.id, child.name, Kind::rootChildNode);

    // The length of the melodic deviation lanes.
    add.integer ("DEVIATION:STEPS", "Melodic Deviation Steps", 1, 128, 16);

    // Automation lanes 9 to 32.
    automationLaneFamilies (add, 9, 32);

    // Deviation lane nodes, then automation lane nodes, of lanes 9 to 32.
    automationLaneNodes (add, 9, 32, Kind::deviationLaneNode);
    // A second pass over the same lanes: all 24 deviation nodes come first and the 24 automation
    // nodes follow, instead of alternating lane by lane.
    automationLaneNodes (add, 9, 32, Kind::automationLaneNode);

    // The chord and source parameters.
    add.choice ("CHORD:SPEED", "Chord Speed", { "8/1", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" }, 3);
    add.integer ("CHORD:CHANNEL", "Chord Channel", 0, 16, 3);
    add.integer ("CHORD:LENGTH", "Chord Length", 0, 100, 50);
    add.integer ("CHORD:VELOCITY", "Chord Velocity", 0, 100, 80);
    // Uses the same table as SCALE:MODE, but starts at entry 1 instead of entry 0.
    add.choice ("CHORD:SCALE", "Chord Scale", textsOf (selkor::scaleNames), 1);
    add.choice ("CHORD:KEY", "Chord Key", textsOf (selkor::noteNames), 0);
    add.choice ("SCALE:SOURCE", "Scale Source", { "Local", "Chord", "Chord Loose" }, 0);
    // Chords start with index 0, "Algorithmic", whereas rhythm and melodic start with index 1,
    // "Trained".
    add.choice ("CHORD:SOURCE", "Chord Source", sources, 0);
    add.choice ("RHYTHM:SOURCE", "Rhythm Source", sources, 1);
    add.choice ("MELODIC:SOURCE", "Melodic Source", sources, 1);

    // The dials of the algorithmic generators, all 0..100.
    struct Dial { const char* id; const char* name; int defaultValue; };
    // The range is fixed in the call below the table, so a row holds only id, name and default.
    // The chord dials have individual defaults from 10 to 60, while the rhythm and melodic dials
    // all start at 50.
    for (const auto& dial : { Dial { "CHORD:GEN:FLOW", "Chord Flow", 55 },
                              Dial { "CHORD:GEN:SURPRISE", "Chord Surprise", 10 },
                              Dial { "CHORD:GEN:RICHNESS", "Chord Richness", 25 },
                              Dial { "CHORD:GEN:SPARSENESS", "Chord Sparseness", 10 },
                              Dial { "CHORD:GEN:SUSPENSION", "Chord Suspension", 10 },
                              Dial { "CHORD:GEN:SMOOTHNESS", "Chord Smoothness", 50 },
                              Dial { "CHORD:GEN:NATURAL", "Chord Natural", 60 },
                              Dial { "RHYTHM:GEN:DENSITY", "Rhythm Density", 50 },
                              Dial { "RHYTHM:GEN:SYNCOPATION", "Rhythm Syncopation", 50 },
                              Dial { "RHYTHM:GEN:SURFACE", "Rhythm Surface", 50 },
                              Dial { "RHYTHM:GEN:ACCENT", "Rhythm Accent", 50 },
                              Dial { "RHYTHM:GEN:LOOSENESS", "Rhythm Looseness", 50 },
                              Dial { "RHYTHM:GEN:POLYMETER", "Rhythm Polymeter", 50 },
                              Dial { "RHYTHM:GEN:MUTATION", "Rhythm Mutation", 50 },
                              Dial { "RHYTHM:GEN:FILL", "Rhythm Fill", 50 },
                              Dial { "MELODIC:GEN:DENSITY", "Melodic Density", 50 },
                              Dial { "MELODIC:GEN:SYNCOPATION", "Melodic Syncopation", 50 },
                              Dial { "MELODIC:GEN:RANGE", "Melodic Range", 50 },
                              Dial { "MELODIC:GEN:MOTION", "Melodic Motion", 50 },
                              Dial { "MELODIC:GEN:REPETITION", "Melodic Repetition", 50 },
                              Dial { "MELODIC:GEN:SURPRISE", "Melodic Surprise", 50 },
                              Dial { "MELODIC:GEN:COUPLING", "Melodic Coupling", 50 },
                              Dial { "MELODIC:GEN:GLIDE", "Melodic Glide", 50 } })
        add.integer (dial.id, dial.name, 0, 100, dial.defaultValue);

    // The octave shift of the chord root placement.
    add.integer ("CHORD:GEN:REGISTER", "Chord Register", -3, 3, 0);

    // The generated families close the list.
    appendGeneratedParameterDeclarations (list);
    return list;
}

// Appends without looking at what the list already holds, so a second call on the same list would
// enter every id twice. parameterDeclarations calls it last, and its callers must not call it
// again on the result.
void appendGeneratedParameterDeclarations (std::vector<ParameterSpec>& declarations)
{
    ListBuilder add { declarations };

    // Rhythm voice lanes: voices L1 to L21 (voices 0 to 20), four aspects, six families.
    for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
    {
        // Voices count from 0 in the loop but from 1 in ids and names. Voice 0 with the aspect
        // "trigger" gives ids that start with "RHYTHM:L1:TRIGGER:" and names that start with "L1
        // Trigger ".
        const juce::String label ("L" + juce::String (voice + 1));

        // One lower-case word yields both spellings, upper case for the id and capitalised for the
        // name. With 21 voices, four aspects and six families the loops add 504 entries, ordered
        // by voice, then aspect, then family.
        for (auto* aspect : { "trigger", "accent", "ratchet", "humanize" })
            for (const auto& f : ParameterDefaults::laneFamilies)
                add.family ("RHYTHM:" + label + ":" + juce::String (aspect).toUpperCase(),
                            label + " " + capitalised (aspect), f);
    }

    // Chord lanes.
    for (auto* aspect : { "bright", "add7", "drop5", "invert", "octave", "retrig" })
        for (const auto& f : ParameterDefaults::laneFamilies)
            add.family ("CHORD:" + juce::String (aspect).toUpperCase(), "Chord " + capitalised (aspect), f);

    // The humanise amount of every voice ("HUMANIZE" in the voice lane ids, "Humanise" here).
    add.integer ("RHYTHM:HUMANIZEAMOUNT", "Humanise", 0, 100, 0);
}
