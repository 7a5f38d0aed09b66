#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Service/Grammar/GateCheck.h"
#include "Service/Grammar/GrammarDocumentReader.h"

/** The rhythm grammar: reads one resolved style document and writes one track of drum hits per
    role, with a report of what it drew and why.

    A run is a pure computation on its caller's thread (the engine's generation, its style
    trials and the style fingerprint's worker): it keeps no state between calls, touches no
    global state and uses no running random generator. Every random decision is one
    seededUnitNoise draw with a key of its own, so the same style, Params and seed give the same
    tracks and report whatever the order of the draws.

    Documents from the style library are bounded when read (size and nesting). Any other value
    handed in as a style must pass Service::jsonDepthWithin first; numbers inside it may be
    anything and are clamped before they become integers or loop bounds. */
namespace Service::RhythmGrammar
{
    /** The rule kinds the rhythm grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray rhythmRuleKinds();

    /** One drum role's result. Each per-step array holds the 128 steps a pattern can have, of
        which the run's first steps are used. A track takes part when active and not excluded.
        A new track has swing 50 and every other field zero, false or empty. */
    struct RoleTrack
    {
        static constexpr int maximumSteps = 128;

        template <typename T>
        using PerStep = std::array<T, (size_t) maximumSteps>;

        /** The role's key in the style's roles. */
        juce::String name;
        /** The role's instrument names, most preferred first. */
        juce::StringArray instruments;
        bool skeleton = false;
        /** Set when any hit is written. */
        bool active = false;
        /** Own loop length in steps; 0 is the pattern length. */
        int cycle = 0;
        /** Swing percent 25..75; 50 is straight. */
        int swing = 50;
        double timingMean = 0.0;
        double timingSigma = 0.0;
        PerStep<bool> hit {};
        PerStep<int> velocity {};
        PerStep<int> probability {};
        PerStep<int> condition {};
        PerStep<int> ratioA {};
        PerStep<int> ratioB {};
        PerStep<bool> ratioNot {};
        PerStep<bool> accent {};
        PerStep<bool> ratchet {};
        /** 0 none, 1 plays only in fills, 2 only outside fills. */
        PerStep<int> fillMark {};
        PerStep<juce::String> noteName {};
        PerStep<int> noteOffset {};
        /** Dropped from this run: role lookups treat it as absent. */
        bool excluded = false;
        juce::String timingGroup;
        /** Drawn micro-timing with the humanising jitter, in milliseconds. */
        PerStep<double> timingDrawnMs {};
        /** Micro-timing written to the pattern, in milliseconds. */
        PerStep<double> timingMs {};

        /** Back to a new track's values, keeping what the role itself says: name, instruments,
            skeleton, excluded, swing, timingMean, timingSigma and timingGroup. A repair draws
            the role again from here. */
        void clearSteps();

        /** Copies what step `from` plays onto step `to`: hit, velocity, probability, accent,
            ratchet, note name and offset. Condition, ratio, timing and fill mark stay. */
        void copyStepSound (size_t from, size_t to)
        {
            hit[to] = hit[from];
            velocity[to] = velocity[from];
            probability[to] = probability[from];
            accent[to] = accent[from];
            ratchet[to] = ratchet[from];
            noteName[to] = noteName[from];
            noteOffset[to] = noteOffset[from];
        }
    };

    /** What one run drew and why; reset at the start of every run. */
    struct Report
    {
        int barSteps = 16;
        int bars = 1;
        /** Parts of the style the run did not honour, each text once. */
        juce::StringArray skipped;
        /** Story lines in order: drawn options ("rule -> option"), gate and repair lines. */
        juce::StringArray draws;
        int repairs = 0;
        std::vector<GateCheck> gates;
        /** The form state that played. */
        juce::String section;
        /** Why the run failed; empty on success. */
        juce::String error;
    };

    /** What the caller asks of a run. */
    struct Params
    {
        /** Pattern length in steps, 1..128 (a run clamps it again). */
        int steps = 16;
        std::uint64_t seed = 1;
        /** The user's macro values by key (the text after the last "." of a macro id). */
        std::map<juce::String, int> macros;
        /** The style flavour in effect, for the "flavour" condition. */
        juce::String flavour;
        /** Fills that can be trig conditions are written as FILL / not-FILL marks. */
        bool fillCondition = false;
        /** The requested form section: "auto", a state name, or empty. */
        juce::String section;
    };

    /** The pattern's shape as the steps after the first bar see it. */
    struct BarShape
    {
        int barSteps = 16;
        int bars = 1;
        /** The clamped requested length. */
        int steps = 16;
    };

    /** One bit per step of the bar; its size is the bar length. */
    using StepSet = std::vector<bool>;

    /** The trig condition and ratio a weights rule gives each hit it places. */
    struct HitMods
    {
        int condition = 0;
        int ratioA = 0;
        int ratioB = 0;
        bool ratioNot = false;
    };

    /** The trig block of a rule that places hits: the code of its "cnd" text and its valid
        "ratio" text (1:1, not negated, without one or on a refused text). Both grammars use it. */
    HitMods ruleHitMods (const juce::var& rule);

    /** An enabled contour or nudge rule: its id and the rule object of the run's rules copy. */
    struct RuleEntry
    {
        juce::String id;
        juce::var rule;
    };

    struct Context;

    /** The user's macro value over the style's default, held to 0..3; 1 when the user set no
        value for the macro or both agree. */
    double macroRatio (const Context& context, const juce::String& macroId);

    /** What a stage's anchor makes of the bar for the rules of the stage: steps they may not
        use, and a weight per step that leans their candidates towards or away from a source.
        The weights apply whether or not the blocked flags are in use, so an anchor can lean
        without blocking. Not the playback's step row of the same name. */
    struct StepMask
    {
        /** Steps the stage's rules may not place on, when inUse is set. */
        RoleTrack::PerStep<bool> blocked {};
        bool inUse = false;
        /** One factor per step of the bar; empty means 1 everywhere. */
        std::vector<double> weights;

        /** The factor at a step: 1 where no weight is held. */
        double weightAt (int step) const noexcept
        {
            return step >= 0 && step < (int) weights.size() ? weights[(size_t) step] : 1.0;
        }

        bool blocks (int step) const noexcept
        {
            return inUse && step >= 0 && step < RoleTrack::maximumSteps && blocked[(size_t) step];
        }
    };

    /** The working record of one run, on the stack of generate and handed to every step.
        It holds the run's own deep copies of the style's "rules" and "roles", so biases and
        feels never change the loaded style. Not copyable: it refers to the caller's tracks
        and report. */
    struct Context
    {
        /** Copies rules and roles from the style (deeply; void when they are missing) and the
            params as given. beatsPerBar and params.steps are the caller's to set: generate
            sets them from the meter. */
        Context (const juce::var& style, const Params& params, std::vector<RoleTrack>& tracks, Report& report);

        /** The style document, read only. */
        const juce::var style;
        juce::var rules;
        juce::var roles;
        /** The caller's params with steps replaced by the bar length, so every stage works on
            one bar. */
        Params params;
        Report& report;
        std::vector<RoleTrack>& tracks;
        /** 1..16, from the meter. */
        int beatsPerBar = 4;
        /** The pipeline's "stages" array, from the style's own rules (biases never move it). */
        juce::var stages;
        /** Per choice rule id, the option key(s) drawn in this pass ("+" between independent
            picks, empty when the rule's chance failed). Cleared before each repair pass. */
        std::map<juce::String, juce::String> drew;
        /** Named onset sets drawn so far. */
        std::map<juce::String, StepSet> onsetSets;
        /** Computed field weights by rule id, for the pass. */
        std::map<juce::String, std::vector<double>> fieldCache;
        /** Role name to index into tracks. */
        std::map<juce::String, int> roleIndex;
        /** Repair passes made so far; mixed into the stages' draw keys. */
        int repairPass = 0;
        /** The gate check being filled while a gate metric runs; null otherwise. */
        GateCheck* currentGate = nullptr;
        bool tripletGrid = false;
        bool edits = false;
        bool micro = false;
        bool oddCycle = false;
        bool jam = false;
        bool throws = false;
        bool percOrch = false;
        std::vector<RuleEntry> contourRules;
        std::vector<RuleEntry> nudgeRules;
        /** macroValue as a function, for the bias step. Refers to this context. */
        std::function<int (const juce::String&)> macroLookup;
        /** Reads the document's numbers and counts with evalCondition and the run's seed.
            Refers to this context. */
        const GrammarDocumentReader documentReader;

        /** Steps in the run's bar. */
        int barSteps() const noexcept { return params.steps; }

        /** The track of a role, or null when the name is not in roleIndex or the track is
            excluded. */
        RoleTrack* findTrack (const juce::String& roleName);
        const RoleTrack* findTrack (const juce::String& roleName) const;

        //==============================================================================
        // Rule values

        /** The macro 0..100 of an id such as "rhythm.density" (its key is the text after the
            last "."): the user's value, else the style's macros.rhythm default (integer part),
            else 50. */
        int macroValue (const juce::String& macroId) const;

        /** Whether a rule's condition holds: "drew", "macro", "flavour", "hasRole" or
            "barOfPhrase", the first key present deciding; a non-object or an object with none
            of them holds. */
        bool evalCondition (const juce::var& condition) const;

        /** A number, or an object with "default" and "when" cases; the fallback otherwise. */
        double evalNumber (const juce::var& value, double fallback) const;

        /** A count >= 0: a number rounded, an object {lo, hi} drawn with key (a, b, 2), or
            weighted "options" drawn with key (a, b, 1); the fallback otherwise. At most 1e6. */
        int evalCount (const juce::var& value, int fallback, int a, int b) const;

        //==============================================================================
        // Positions

        /** The step of the run's bar that a position text names, or -1. */
        int positionToStep (const juce::String& position) const;

        //==============================================================================
        // Hits

        /** Writes one hit at a step of the bar (nothing outside it): velocity drawn with key
            (a, b, step + 100) from the selector's range times the scale (held to 0..1.5),
            probability 100 or drawn from a chance object {lo, hi} with key (a, b, step + 200),
            and the mods' condition and ratio (zeros without mods). */
        void placeHit (RoleTrack& track, const juce::var& role, int step, double velocityScale,
                       const juce::var& velocitySelector, const juce::var& chance, int a, int b,
                       const HitMods* mods = nullptr) const;

        /** A hit on every step of the set (velocities drawn with key (a, b, i + 100), no
            scale, no chance), then the pitches. */
        void fillHits (RoleTrack& track, const juce::var& role, const StepSet& steps,
                       const juce::var& velocitySelector, int a, int b, const juce::var& pitches) const;

        /** Note names (texts) and note offsets (numbers) by position, hit or not. */
        void applyPitches (RoleTrack& track, const juce::var& pitches) const;

        //==============================================================================
        // Rules, choices and role operations

        /** Applies the rule of that id to the named roles: "positions", "pattern", "field"
            and "choice" act; a missing id or any other kind goes to the report's skipped
            list once. a is the salt the stage hands down, b the follow depth. */
        void applyRule (const juce::String& ruleId, const juce::StringArray& roleNames,
                        const StepMask* mask, int a, int b);

        /** Sets the swing of roles from an option's value.swing: a range [lo, hi] drawn with
            key (a, b, 800), a number, or 50 for anything else; held to 25..75. */
        void applySwing (const juce::var& optionValue, const juce::StringArray& roleNames, int a, int b);

        /** Gives up to apply.maxRoles roles (1, or 2 with percussion orchestration) their own
            loop length: the option key, at most 128. */
        void applyCycle (const juce::var& rule, const juce::String& optionKey, const juce::StringArray& roleNames);

        /** Keeps as many of apply.roles as the option key says (picks drawn with key
            (a, i, 950)) and excludes the others from the run. */
        void keepRoles (const juce::var& rule, const juce::String& optionKey, int a);

        //==============================================================================
        // Later steps of the run

        /** The style's hard limits on the drawn roles (entry.constraints): "noPolymeter" and
            "noSwing" straighten the named roles, "maxRoles" clears roles (the named ones first,
            then the last non-skeleton ones) down to its "value". Constraints about roles of
            another sequencer are passed over; unknown types go to the skipped list once. */
        void applyConstraints();

        /** True when a gate or constraint rule names a role of another sequencer in its "role",
            its "roles", or any condition of its "all" or "any" (at any depth). */
        bool concernsOtherSequencer (const juce::var& rule) const;

        /** The phrase rule (entry.phrase, kind "ops") varies the later bars copied from the
            first: each gets a budget of operations, scaled by the rule's intensity macro. */
        void applyPhraseBudget (const BarShape& shape);

        /** The fills (entry.fills): marks fill bars by placement options, applies mute
            interrupts and gives every marked bar one content drawn for the run. */
        void applyFills (const BarShape& shape);

        JUCE_DECLARE_NON_COPYABLE (Context)
    };

    //==============================================================================
    /** Runs the grammar on a resolved style. The track list is emptied first; on true it holds
        one track per kept role in the style's role order and the report is filled; on false
        the report's error says why. Any thread but the audio thread. */
    bool generate (const juce::var& style, const Params& params, std::vector<RoleTrack>& tracks, Report& report);

    //==============================================================================
    // Positions, condition words and ratios

    /** The bar fraction in [0, 1) of "n/d", "0.375", or a beat with an optional "e", "&",
        "a", "+" or "++"; -1 when the text is no position in a bar of that many beats. */
    double parseBarPosition (const juce::String& text, int beatsPerBar);

    /** The nearest step (halves away from zero) of a fraction in a bar of that many steps,
        held to 0..steps - 1; -1 when steps <= 0. */
    int barPositionToStep (double fraction, int steps);

    /** The step of a position text in a bar of that many beats and steps; -1 when the text is
        no position. Both grammars read their position lists through it. */
    int barPositionStep (const juce::String& text, int beatsPerBar, int steps);

    /** The steps of every valid position text of an array; empty set for anything else. */
    StepSet positionsToSteps (const Context& context, const juce::var& list);

    /** The trig condition code 0..10 of a word ("fill" 1 .. "notlast" 10), any case and
        surrounding blanks; 0 for any other word. */
    int conditionCode (const juce::String& word);

    /** Reads "a:b" or "!a:b". negated is written whenever the text is read; a and b only when
        it holds a ":" after its first character. True when 0 < a <= b and 2 <= b <= 8. */
    bool parseRatio (const juce::String& text, int& a, int& b, bool& negated);

    /** The integer a text starts with, the way the framework's readers take it (leading
        blanks, an optional sign, then digits), held to -1e6..1e6 instead of overflowing;
        0 without digits. For option names and keys that are numbers in a document. */
    int integerOfText (const juce::String& text);

    /** The integer part of a document number held to lo..hi (clamped before it is cut, so no
        outside value overflows), or the fallback when the value is missing or no number. */
    int documentIntegerIn (const juce::var* value, int fallback, int lo, int hi);

    /** A style's metre as both grammars read it: beats per bar 1..16 from the first element of
        meta.meter (4 when that is no array), steps per beat 1..8 from meta.grid. */
    struct StyleMeter
    {
        int beatsPerBar = 4;
        int grid = 4;
    };

    /** The metre of meta; 4 and 4 without it. */
    StyleMeter readStyleMeter (const juce::var& style);

    /** A document number held to -1e6..1e6 (NaN reads 0), before it becomes an integer, a
        step or a loop bound. */
    double boundedDocumentNumber (double value) noexcept;

    //==============================================================================
    // Macros

    /** The macro keys a rhythm style reacts to, for the generator's knobs: "accent",
        "looseness", then those its biases, its phrase rule and its fills drive. */
    juce::StringArray rhythmMacroNames (const juce::var& style);

    //==============================================================================
    // Velocities

    /** The velocity range 1..127 of a hit: a selector object {lo, hi} gives it directly; a
        selector text names one of the role's velocity ranges (default "main"), falling back to
        "main"; without any, 80..110, or 20..40 for "ghost". */
    void velocityRange (const juce::var& role, const juce::var& selector, int& lo, int& hi);

    //==============================================================================
    // Onset sets, fields, rules and stages

    /** The steps on which something sounds: a role's hits, a named onset set, or the onsets
        of a pattern rule or a field's source (followed at most six rules deep). A set of
        length 0 when the name names nothing. */
    StepSet onsetsOf (Context& context, const juce::String& name, int depth = 0);

    /** A weight per step of the bar from a field rule (or a role or onset set of that name):
        high on and around the onsets, a baseline elsewhere, with offsets, floors and
        inversion. Ones, not cached, when the name names nothing; cached by name otherwise. */
    std::vector<double> fieldWeights (Context& context, const juce::String& name, int depth = 0);

    /** Places one role's hits from a rule's weighted positions: blocked and excluded steps
        removed, weights reshaped by the mask, fields, positions and roles, then drawn without
        replacement or decided one by one. a is the stage's salt, b the role's index. */
    void applyWeightsRule (Context& context, RoleTrack& track, const juce::var& role, const juce::var& rule,
                           const StepMask* mask, int a, int b);

    /** Draws one option of a choice rule, or each of its options on its own ("independent"),
        applies what was taken and records it in drew and the report's draws. */
    void applyChoice (Context& context, const juce::String& ruleId, const juce::var& rule,
                      const juce::StringArray& roleNames, const StepMask* mask, int a, int b);

    /** Applies one option of a choice: a loop length, a role pick, a followed rule, a value
        operation, a stored onset set, or hits on the roles. */
    void applyChoiceOption (Context& context, const juce::String& ruleId, const juce::var& rule,
                            const juce::String& optionKey, const juce::var& optionValue,
                            const juce::StringArray& roleNames, const StepMask* mask, int a, int b);

    /** The weight >= 0 of a choice option; an option with onsets is scaled by how open the
        mask leaves them (at least 0.15). */
    double optionWeight (const Context& context, const StepMask* mask, const juce::var& optionValue);

    /** An option's value operation on the named roles: echo, ratchet, filler and accent
        periods, down- and off-beat velocities, or swing. */
    void applyValueOp (Context& context, const juce::var& optionValue, const juce::StringArray& roleNames, int a, int b);

    /** The roles a stage names: its "role", then the items of its "roles". */
    juce::StringArray stageRoleNames (const juce::var& stage);

    /** Fills the mask's weights from a field, scaled to its largest weight (or turned round
        when against), each at least 0.05. The blocked flags are left alone. */
    void anchorField (Context& context, const juce::String& fieldName, StepMask& mask, bool against);

    //==============================================================================
    // Steps of the run

    /** Runs every stage of the pipeline in order with its index 0, 1, 2 ... */
    void runPipelineStages (Context& context);

    /** Runs one stage of the pipeline: its roles, its `when`, its anchor and step mask, its
        draw rule and its rule list. Its draws are salted with index + 100 x repairPass, so a
        repair draws afresh. */
    void runStage (Context& context, const juce::var& stage, int index);

    /** Evaluates entry.gates and repairs the bar, at most 8 passes: each pass evaluates the
        gates in order and redraws the first failed one's repair stage (or the whole bar)
        with a fresh repairPass; a gate already repaired twice is accepted. */
    void runRepairRounds (Context& context);

    /** Reads entry.enablers: sets the seven feature flags and the contour and nudge lists,
        each entry x drawn with the keys (4601 + x, option, 0). */
    void applyEnablers (Context& context);

    /** The triplet grid (swing 67 on the non-skeleton roles of a bar that does not divide
        into three), then the odd cycle (kick and snare on a 14- or 10-step loop), when their
        flags are set. */
    void applyGridFeel (Context& context, int barSteps);

    //==============================================================================
    // Gates and biases

    /** The run's bias step: applyStyleBiases on the run's rule and role copies for the
        "rhythm" macros, resolved through the context's macroValue. */
    void applyBiases (Context& context);

    /** True when the role table defines the role with a "sequencer" other than "rhythm"; a
        role without a definition or without "sequencer" is a rhythm role. */
    bool isOtherSequencerRole (const Context& context, const juce::String& roleName);

    /** Compares x with the condition's "value" (0 unless a number) by its "op" ("<", "<=",
        "==" and "!=" within 1e-9, ">", anything else ">="), and fills the context's current
        gate check when there is one. */
    bool compareToThreshold (const juce::var& condition, const Context& context, double x);

    /** Measures one gate condition on the first bar: 1 holds, 0 does not, 2 the metric is
        unknown or cannot be measured without a "role". */
    int measureMetric (const Context& context, const juce::var& condition);

    /** Evaluates the conditions of one gate evaluation, keeping a check of each; the checks
        reach the report only when the gate's verdict is known. */
    struct GateEvaluator
    {
        Context& context;
        juce::String gate;
        juce::String repairStage;
        std::vector<GateTrace> traces;

        /** Measures one condition and keeps its check: 0, 1 or 2 as measureMetric. */
        int evaluateGateCondition (const juce::var& condition);
    };

    /** Evaluates the gate of that id: the id when it failed, empty when it passed, was
        unknown, named no rule or concerns another sequencer. Sets repairStage to the stage
        its "repair" names for this pass (empty for the whole bar) and appends its checks to
        the report. */
    juce::String evaluateGate (Context& context, const juce::String& gateId, juce::String& repairStage);

    /** Tiles the first bar over the later ones: hit, velocity, probability, accent, ratchet,
        note name and offset are copied, fill marks cleared; every other per-step value of a
        later bar is left as it is. Every track, active or not. */
    void copyFirstBar (std::vector<RoleTrack>& tracks, const BarShape& shape);

    /** The enabled contours in order, then what the enabler flags switched on: an edit at the
        end of each phrase, micro ghosts on a percussion role, hat hits played by hand and one
        echo throw. Draws (4640, 4641, 4620, 4621, 4630, 4650, ...). */
    void applyPhraseEdits (Context& context, const BarShape& shape);

    /** The form state that plays and which roles are in it bar by bar: the state's layers,
        the entry bars of late roles, the intensity ramp, then the state's events. Writes the
        report's section; without a form, or without the chosen state's object, changes
        nothing. */
    void applySectionEntry (Context& context, const BarShape& shape);

    /** The "rhythm.accent" macro's push towards accents (above the style's value) or away
        from them (below it), each hit drawn with (4600, step, track index); velocities stay in
        the role's main range. */
    void applyAccentMacro (Context& context, const BarShape& shape);

    /** Micro-timing of every hit from the roles' timing and the "rhythm.looseness" macro:
        clears both timing arrays of every track, then writes the full offset (with the drawn
        spread) and the written offset (with it only under "freezeSigma"). */
    void applyLooseness (Context& context, const BarShape& shape);

    /** Places the selected hits of one enabled nudge rule off the grid: adds the offset of
        each chosen slot of the bar to both timing arrays of the target roles' hits there. */
    void applyNudge (Context& context, const RuleEntry& nudge, const BarShape& shape, int salt);

    /** The roles a contour or nudge rule names ("roles", then "role", each once); none, or
        "*" among them, stands for every role that takes part, without the skeleton roles
        when asked. */
    juce::StringArray targetRoles (const Context& context, const juce::var& rule, bool leaveOutSkeletons);

    /** Shapes the target roles' velocities by the rule's list of multipliers or its shape
        over a period of bars; a multiplier at "accentAt" or above accents the hit. */
    void applyContour (Context& context, const RuleEntry& contour, const BarShape& shape);

    //==============================================================================
    // Phrase operations, fills and section events

    /** k small edits of bar b by the phrase rule's weighted "options": each picks a victim role
        and an operation with keys (salt, b, e + 2000 ...). At most one edit per step of the bar;
        edits that cannot act still count, unknown operation names go to skipped once. */
    void applyPhraseOps (Context& context, const juce::var& phraseRule, int bar, const BarShape& shape,
                         int count, int salt);

    /** The weight of every option of an options object, in document order (optionWeight
        without a mask: a number, or an object's "w"; never below 0); returns their sum. */
    double optionWeightsOf (const Context& context, const juce::NamedValueSet& options, std::vector<double>& weights);

    /** True for a track the phrase operations leave alone: not active, excluded, polymetric, or
        named by the rule's "exempt" ("skeleton" stands for every skeleton role). */
    bool isExemptFromPhraseOps (const RoleTrack& track, const juce::var& phraseRule);

    /** The steps of a bar (0-based within it, ascending) where the track has no hit and which
        pass the parameters' "where": "offbeat16" keeps odd steps, "<field> >= <number>" keeps
        steps whose field weight reaches the number. */
    std::vector<int> freeStepsInBar (Context& context, const RoleTrack& track, const juce::var& parameters,
                                     int firstStep, int barSteps);

    /** Whether a fill content option may be drawn: always without the fill-condition flag;
        with it, only the contents a trig condition can carry ("onsetsPlusPercent",
        "removeRole"). */
    bool fillOptionAllowed (const Context& context, const juce::var& optionValue);

    /** Picks and applies the events of a form state ("events": ids of choice rules): drops,
        blackouts, early re-entries, thinning, stripping, percussion density and a pulled kick.
        entryBars maps a role to the bar (0-based) it enters at. Writes the report's draws and
        skipped lists. */
    void applySectionEvents (Context& context, const juce::var& state, const BarShape& shape,
                             const std::map<juce::String, int>& entryBars);

    /** Silences count bars of a track from firstBar (never past the last bar); when early,
        the first hit after the gap moves one step earlier. Writes one line after the label. */
    void dropRoleBars (Context& context, RoleTrack& track, int firstBar, int count, const BarShape& shape,
                       bool early, const juce::String& label);

    /** Silences the 2nd, 4th, 6th ... hit of every bar of the track. */
    void halveHitsPerBar (RoleTrack& track, const BarShape& shape);
}
