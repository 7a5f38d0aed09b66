#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

/** Readers of a style's form: the small state machine of sections (intro, groove, break ...)
    that a rule of kind "form" describes, named by entry.form. Pure functions of a style
    document; they change nothing (silenceBar changes only the track it is given). Any thread
    but the audio thread. */
namespace Service::RhythmGrammar
{
    struct RoleTrack;
    struct BarShape;

    /** How one layer (a role) plays in a form state. */
    struct LayerPresence
    {
        enum class Mode
        {
            full = 0,
            off = 1,
            /** Plays in each bar with the chance. */
            chance = 2,
            half = 3,
            thin = 4
        };

        Mode mode = Mode::full;
        /** 0..1 for Mode::chance; 1 otherwise. */
        double chance = 1.0;
    };

    /** The form rule, or void when entry.form names no rule, or the rule is no object, is not
        of kind "form" or has no states. The value shares its objects with the document. */
    juce::var findFormRule (const juce::var& style);

    /** The form's state names in playing order, each once: from "start" along the heaviest
        exit to a state not yet listed, back to the most recently offered unlisted exit at a
        dead end, then every state no walk reached, in document order. */
    juce::StringArray formStateOrder (const juce::var& form);

    /** The state names of a form rule in form order: the name the style checks and the section
        menus use for formStateOrder. */
    inline juce::StringArray formStateNamesOfRule (const juce::var& form) { return formStateOrder (form); }

    /** The mean of a number spec such as a dwell: a number itself; an object {"lo", "hi"}
        their mean (lo defaults to the fallback, hi to lo); an object {"options": {value text:
        weight}} the weighted mean of the option names read as numbers (negative and
        non-numeric weights count 0). The fallback for anything else, for no options or when
        the weights sum to 0. */
    double expectedValue (const juce::var& spec, double fallback);

    /** A layer's presence value: true full, false off; a number held to 0..1 is off at 0,
        full at 1 and a chance between; "half" half, any other text thin; anything else full.
        Reads off exactly where the style checks do. */
    LayerPresence parseLayerPresence (const juce::var& value);

    /** The presence of every layer the form mentions at one state, by layer name. States up
        to the given one in the order decide (a later one replaces an earlier one); a layer
        that first plays in a later state is off now; a layer the form silences in a later
        state before it plays again has no entry. Layers without an entry play as the caller
        decides. */
    std::map<juce::String, LayerPresence> layerPresenceAt (const juce::var& form, const juce::StringArray& order,
                                                           const juce::String& state);

    /** Clears hit, accent, ratchet and fill mark of every step of one bar (0-based) of the
        track; velocities, chances and the other per-step values stay. Steps outside the
        track's 128 are ignored. */
    void silenceBar (RoleTrack& track, int bar, const BarShape& shape);

    /** silenceBar for one step: what a section event clears when it thins single hits. Steps
        outside the track's 128 are ignored. */
    void silenceStep (RoleTrack& track, int step);

    /** The style's form states in form order; empty without a form. */
    juce::StringArray formStateNames (const juce::var& style);

    /** The state with the longest dwell (8 for a state without one), the first of equals;
        empty without a form. */
    juce::String homeFormState (const juce::var& style);

    /** The state that plays for a requested section: "auto" (any case, blanks around) draws
        one with seededUnitNoise (seed, 4000, 0, 0) in proportion to the dwells (each at least
        1); a state name (case matters) is taken; otherwise the home state, and a requested
        name that is no state writes a warning (when one is asked for). Empty without a form. */
    juce::String chooseFormState (const juce::var& style, const juce::String& section, std::uint64_t seed,
                                  juce::String* warning = nullptr);

    /** The numeric "macros" of a state, each as its integer part held to 0..100; other values
        are left out. Empty without a form or such a state. */
    std::map<juce::String, int> formStateMacros (const juce::var& style, const juce::String& state);

    /** A deep copy of the state's object, or void without a form or such a state. */
    juce::var formStateObject (const juce::var& style, const juce::String& state);
}
