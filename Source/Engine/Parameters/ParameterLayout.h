#pragma once

#include "Engine/Parameters/ParameterDeclaration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

/** The parameters in creation order (not owning: the parameter tree state owns them). */
using EngineParameterList = std::vector<juce::RangedAudioParameter*>;

/** Parameters by id. */
using EngineParameterMap = std::map<juce::String, juce::RangedAudioParameter*>;

/** Takes one finished diagnostic line; the engine passes its diagnostic log. */
using DiagnosticLineSink = std::function<void (const juce::String&)>;

/** Turns the declaration list into the framework's parameter layout.

    Runs the defaults check over every declaration (a ":ITERATIONS" id must be 1..16/4; any
    other range or default writes one "ParameterDefaults drift: ..." line to writeLine and
    building goes on), then creates one parameter per enabled declaration of kind 0, 1 or 2,
    in list order, with juce::ParameterID { id, versionHint } and the framework's default
    attributes; every other declaration is skipped silently. Each parameter is appended to
    parameterList and entered in parametersById (the first declaration of an id wins), and the
    returned layout holds the same parameters in the same order.

    The declaration list is complete already (parameterDeclarations appends the generated
    families), so nothing is appended here. Message thread, once per engine, before the
    parameter tree state is built from the returned layout. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout (EngineParameterList& parameterList,
                                                                          EngineParameterMap& parametersById,
                                                                          const std::vector<ParameterSpec>& declarations,
                                                                          const DiagnosticLineSink& writeLine);
