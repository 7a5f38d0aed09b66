#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The groove feel both style grammars take after their biases: the style's "groove.feel"
    choice picks one of the built-in timing templates, which is written into every role of the
    run's roles copy. A style can only choose among the templates. Pure on its arguments; the
    caller's thread. */
namespace Service
{
    /** One built-in feel. Skeleton roles (the kit's backbone) and the other roles each get a
        swing in percent (50 is straight), a mean offset and a spread in milliseconds. */
    struct GrooveFeelTemplate
    {
        struct MeanOverride
        {
            const char* role;
            double meanMs;
        };

        const char* name;
        int skeletonSwing, otherSwing;
        double skeletonMeanMs, otherMeanMs;
        double skeletonSigmaMs, otherSigmaMs;
        /** The jitter is drawn once and repeats every bar. */
        bool freezeSigma;
        /** Per-role means that replace the column's; unused entries have a null role. */
        MeanOverride overrides[3];
        /** One line, shown to the user. */
        const char* description;
    };

    /** The built-in feels, in their fixed order. */
    const std::array<GrooveFeelTemplate, 11>& grooveFeelTemplates() noexcept;

    /** The feel of exactly that name (case matters), or null. */
    const GrooveFeelTemplate* findGrooveFeelTemplate (const juce::String& name) noexcept;

    /** The feel name drawn from the options of the rule "groove.feel" in the rules copy, with
        the draw in [0, 1); empty when there are no options or no positive weight. A weight is
        a number or an object's numeric "w"; anything else weighs 1, negatives 0. */
    juce::String pickGrooveFeel (const juce::var& rules, double draw);

    /** Picks a feel with the draw (the caller's seededUnitNoise (seed, 4700, 0, 0)), writes its
        swing, mean, sigma and freezeSigma into the "timing" of every role of the roles copy
        except those whose timing.keep is true, and returns the name applied; empty when none
        was. Its line goes to the caller's list (when given), once however often it runs. */
    juce::String applyGrooveFeel (juce::var& rules, juce::var& roles, double draw, juce::StringArray* lines);
}
