#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

/** What a declaration of the parameter set stands for. Only kinds 0 to 2 create a
    host parameter; the others are carried for the engine's id index and range map. */
enum class ParameterSpecKind : std::int32_t
{
    integer = 0,            // juce::AudioParameterInt
    continuous = 1,         // juce::AudioParameterFloat
    choice = 2,             // juce::AudioParameterChoice
    deviationLaneNode = 3,  // "deviation:" + lane name; name is the lane name
    automationLaneNode = 4, // "automation:automat1" .. "automation:automat32"
    rootChildNode = 5,      // a root child node type with its display name
    generatorSetting = 6    // a generator value kept in the user settings, with its range
};

/** One declaration of the parameter set, a plain record. Ids, order, ranges, defaults and
    choice texts are what hosts store in their projects: never change them. */
struct ParameterSpec
{
    juce::String id;                 // parameter id ("MACRO:1"); for node entries the node name
    std::int32_t versionHint = 1;    // passed with the id; 1 in every declaration
    juce::String name;               // display name shown by hosts ("Macro A")
    ParameterSpecKind kind = ParameterSpecKind::integer;
    float minimum = 0.0f;            // choice: 0
    float maximum = 0.0f;            // choice: index of the last choice
    float defaultValue = 0.0f;       // choice: default index
    juce::StringArray choices;       // choice kind only; empty otherwise
    bool enabled = true;             // the layout skips a declaration whose flag is false
};

/** One per-lane parameter family of ParameterDefaults: the range and default shared by the
    aspect lanes, the automation lanes, the rhythm voice lanes and the chord lanes. */
struct ParameterFamily
{
    const char* idSuffix;    // "ITERATIONS"
    const char* nameSuffix;  // "Passes"
    ParameterSpecKind kind;
    int minimum;
    int maximum;
    int defaultValue;
};

/** The per-lane families (ParameterDefaults). Only the OCTAVE and KEY lane thresholds
    differ from this table (they accept -100). */
namespace ParameterDefaults
{
    inline constexpr ParameterFamily iterations { "ITERATIONS", "Passes", ParameterSpecKind::integer, 1, 16, 4 };
    inline constexpr ParameterFamily repeats { "REPEATS", "Repeats", ParameterSpecKind::integer, 1, 16, 1 };
    inline constexpr ParameterFamily impact { "IMPACT", "Impact", ParameterSpecKind::integer, 0, 15, 15 };
    inline constexpr ParameterFamily threshold { "THRESHOLD", "Threshold", ParameterSpecKind::integer, 0, 100, 0 };
    inline constexpr ParameterFamily pulses { "PULSES", "Pulses", ParameterSpecKind::integer, 0, 100, 0 };
    inline constexpr ParameterFamily rotation { "ROTATION", "Rotation", ParameterSpecKind::integer, -100, 100, 0 };
    inline constexpr ParameterFamily baseline { "BASELINE", "Baseline", ParameterSpecKind::continuous, 0, 100, 0 };

    /** The minimum of the OCTAVE and KEY lane thresholds. */
    inline constexpr int signedThresholdMinimum = -100;

    /** The six families every lane has, in declaration order. */
    inline constexpr std::array<ParameterFamily, 6> laneFamilies { iterations, repeats, impact, threshold, pulses, rotation };

    /** The seven families of an automation lane, in declaration order. */
    inline constexpr std::array<ParameterFamily, 7> automationLaneFamilies { iterations, repeats, impact, threshold,
                                                                             pulses, rotation, baseline };
}

/** The parameter id of macro 1..16: "MACRO:" + the number. */
juce::String macroParameterId (int macroNumber);

/** The shared settings key of a macro's field: "macro:" + the number + field ("/target"). */
juce::String macroSettingsKey (int macroNumber, const char* field);

/** The whole ordered declaration list: the macros, generator values, core parameters, lane
    families, lane and root child nodes, chord and generator dials, followed by the generated
    families (rhythm voice lanes, chord lanes, "RHYTHM:HUMANIZEAMOUNT"); 991 declarations, of
    which 900 create host parameters, in this order.

    The list comes back complete, generated families included, so the engine's copy and
    everything it indexes by position (id index, change flags) has all 991 entries from the
    first moment; buildParameterLayout appends nothing. Each call builds a fresh list; the
    engine keeps one copy for its lifetime. Message thread. */
std::vector<ParameterSpec> parameterDeclarations();

/** Appends the generated families (the 504 rhythm voice lane and 36 chord lane parameters and
    "RHYTHM:HUMANIZEAMOUNT") to a declaration list; parameterDeclarations ends with it. */
void appendGeneratedParameterDeclarations (std::vector<ParameterSpec>& declarations);
