#pragma once

#include "Utility/Trig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class SelkorEngine;

/** The per-step context menu, the spice menu and the two small step marks that the melodic and
    the rhythm grid share, so that the menus, the hover texts and both grids' painting agree.
    Builders append rows with fixed id ranges; each has a decoder that turns a chosen id back
    into a value and returns false for any id outside its ranges, so a grid can try them in turn.
    Message thread. */
namespace selkor
{
    /** A step's trig condition: one record with the engine and the hash that decides it. */
    using StepCondition = Utility::Trig::TrigCondition;

    /** One entry of a step menu's "Step" section, filled by the grid; aspect ids are the grid's own. */
    struct StepAspectItem
    {
        int aspect = 0;
        juce::String name;
        int value = 0;
        int choiceCount = 2;        // 2 or fewer: an on/off row
        juce::StringArray labels;   // may be shorter than choiceCount
        int defaultValue = -1;      // -1: none
    };

    /** A spice menu's choice: action 1 spice, 2 spice 5 %, 3 re-roll, 4 clear this voice or
        phrase, 5 spice everything, 6 clear everything; the flavour for 1 and 5. */
    struct SpiceChoice
    {
        int action = 0;
        Utility::Trig::Flavour flavour = Utility::Trig::Flavour::breathe;
    };

    /** Micro timing is counted in 384ths of a step, -192 to 191. */
    inline constexpr int microTimingMin = -192;
    inline constexpr int microTimingMax = 191;

    /** The micro-timing presets: value, denominator of the step fraction (0 for none), short list. */
    struct MicroTimingPreset
    {
        int value;
        int fraction;
        bool shortList;
    };
    extern const std::array<MicroTimingPreset, 25> microTimingPresets;
    inline constexpr int onTheGridPreset = 12;

    /** The preset nearest to the value (clamped to the micro range); the lower index on a tie. */
    int nearestMicroTimingPreset (int micro) noexcept;

    void addSpiceMenu (juce::PopupMenu& menu, bool forVoice);

    /** The rows every deviation lane's menu offers: 1 "Regenerate lane", 2 "Mutate lane", a
        separator, then 3 "Unhide lane" for a hidden lane or "Hide lane"; all enabled. */
    void addLaneActionItems (juce::PopupMenu& menu, bool hidden);
    bool decodeSpiceChoice (int id, SpiceChoice& out);

    /** Carries out the spice menu's rows for every part, which read the same from either grid:
        5 spices every rhythm voice and the melodic pattern with the choice's flavour, 6 clears
        every trig condition. False, with nothing done, for any other action. */
    bool applyEveryPartSpice (SelkorEngine& engine, const SpiceChoice& choice);

    void addStepAspectItems (juce::PopupMenu& menu, const std::vector<StepAspectItem>& items);
    bool decodeStepAspectChoice (int id, const std::vector<StepAspectItem>& items, int& aspect, int& value);

    void addMicroTimingMenu (juce::PopupMenu& menu, int currentMicro, double stepLengthMs);
    bool decodeMicroTimingChoice (int id, int& micro);

    void addConditionMenus (juce::PopupMenu& menu, const StepCondition& current, bool allowPre, bool allowNei);
    bool decodeConditionChoice (int id, const StepCondition& current, StepCondition& out);

    /** "" for 0; with a step length "31 ms late  (1/4)", without one "+1/4 step" or "+5/384". */
    juce::String microTimingLabel (int micro, double stepLengthMs);

    /** "50% !FILL !3:4": the chance, the kind's badge and the ratio, each only when it applies. */
    juce::String conditionSummary (const StepCondition& condition);

    /** What a condition kind (1..10) does, for hover help ("First: plays on the first loop only");
        "" for none or an unknown kind. */
    juce::String conditionExplanation (int kind);

    /** The badge text of a condition kind ("!FILL"); "" for none or an unknown kind. */
    juce::String conditionShortName (int kind);

    /** The menu text of a condition kind ("not FILL"); "None" for 0. */
    juce::String conditionMenuText (int kind);

    juce::String spiceFlavourName (Utility::Trig::Flavour flavour);

    /** The micro-timing arrow: points left for early, right for late; stronger the further off. */
    void drawMicroTimingMark (juce::Graphics& g, juce::Rectangle<float> step, int micro, juce::Colour colour);

    /** The chance at the top left, the kind's badge at the bottom left and the ratio at the
        bottom right; nothing for an inactive condition or a step too small for a 7 px font. */
    void drawConditionBadges (juce::Graphics& g, juce::Rectangle<float> step, int probability, int kind, int ratioA,
                              int ratioB, bool inverted, juce::Colour colour);
}
