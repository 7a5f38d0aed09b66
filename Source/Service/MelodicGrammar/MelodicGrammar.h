#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "Service/Chords/ChordShape.h"
#include "Service/Grammar/GateCheck.h"
#include "Service/Grammar/GrammarDocumentReader.h"

/** The melodic grammar: one role's line (bass or lead) written from a resolved style document
    by running the role's pipeline of stages once per bar. generate holds no state between
    calls and touches nothing global; everything random comes from Params.seed through
    seededUnitNoise, so the same document, inputs and seed give the same lines and report.
    Any thread but the audio thread; separate calls may run at the same time. */
namespace Service::MelodicGrammar
{
    /** The rule kinds the melodic grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray ruleKinds();

    /** The eight melodic macro knobs, in knob order. */
    juce::StringArray macroNames();

    /** The melodic knobs a style reacts to: those its melodic biases drive, "repetition"
        unless an independent repetition choice sets the repeat chances itself, and "range"
        unless every role with a register pins its span to one width. The generator panel
        greys out the others. */
    juce::StringArray usedMelodicMacros (const juce::var& style);

    /** Some rule is an independent choice whose options hold "rerollBar", "transform" or
        "returnToOriginal". */
    bool hasRepetitionChoice (const juce::var& style);

    /** n and the singular word when n is 1, else n and the plural: the counts of report lines. */
    juce::String countedText (int n, const char* singular, const char* plural);

    /** One step of a generated line. An attack is a step that is on and not tie. */
    struct NoteStep
    {
        /** The step sounds: an attack, or the continuation of a held note when tie is set. */
        bool on = false;
        /** MIDI note 0..127; -1000 while a run has not given an attack its pitch yet. */
        int pitch = 0;
        bool accent = false;
        /** Glides into the next step. */
        bool slide = false;
        /** Outside the run's scale: approach and passing notes. */
        bool chromatic = false;
        /** Continues the note of the previous step. */
        bool tie = false;
        /** Placed on a drum role's hit; later edits leave it in place. */
        bool anchored = false;
        int velocity = 100;
        int probability = 100;
        /** Trig condition code, 0 for none. */
        int condition = 0;
        int ratioA = 1;
        int ratioB = 1;
        bool ratioNot = false;
        /** The drawn micro-timing offset. */
        double micro = 0.0;
        /** The stored micro-timing offset, in milliseconds. */
        double microMs = 0.0;

        bool isAttack() const noexcept { return on && ! tie; }
        bool isPitchedAttack() const noexcept { return isAttack() && pitch != -1000; }
    };

    /** The pattern line and the anti-pattern line written beside it, one step each. */
    struct Out
    {
        std::vector<NoteStep> line;
        std::vector<NoteStep> antiLine;
    };

    /** What one run drew and why; reset at the start of every run. */
    struct Report
    {
        int barSteps = 16;
        int bars = 1;
        /** The key of the style's roles entry that was used. */
        juce::String role;
        int registerLo = 0;
        int registerHi = 0;
        /** What the run cannot carry, each text once. */
        juce::StringArray skipped;
        /** The explanatory lines, in order; gate lines come last. */
        juce::StringArray draws;
        int repairs = 0;
        std::vector<GateCheck> gates;
        /** Share of the attacks that sit on a kick hit. */
        double coincidence = 0.0;
        double thirdShare = 0.0;
        int attacks = 0;
        int motifBars = 0;
        int transforms = 0;
        /** The form state that played. */
        juce::String section;
        int articulated = 0;
        double microMean = 0.0;
        double microSpread = 0.0;
        /** Why the run wrote nothing; empty on success. */
        juce::String error;
    };

    //==============================================================================
    /** The caller's side of a run; read only. */
    struct Params
    {
        /** Length of the line in steps; a run holds it to 1..128. */
        int steps = 16;
        std::uint64_t seed = 0;
        /** "bass" or "lead" (primaryRole of the style). */
        juce::String role { "bass" };
        /** The caller's macro knobs (0..100) by macro name. */
        std::map<juce::String, int> macros;
        juce::String flavour;
        /** The requested form section. */
        juce::String section;
    };

    /** The key, scale and chords the line follows. A step outside 0..127 reads keyRoot as its
        chord root. */
    struct Harmony
    {
        /** Pitch class 0..11 of the key. */
        int keyRoot = 0;
        /** Valid entries of scale; 0 means no scale (every pitch counts as in the scale). */
        int scaleSize = 0;
        /** The scale's intervals above keyRoot, ascending. */
        std::array<std::uint8_t, 12> scale {};
        bool hasChords = false;
        /** The chord root of each step (any integer; read modulo 12). */
        std::array<int, 128> chordRoot {};
        /** The chord's intervals above its root at each step: the root and up to 7 tones. */
        std::array<ChordShape, 128> chordTones {};
    };

    /** The drum part the line may couple to; read only. */
    struct Drums
    {
        bool present = false;
        /** Per rhythm role name one flag per step: a hit of that role there. */
        std::map<juce::String, std::vector<bool>> roleHits;
        /** Per step the summed loudness of the drum voices that sound there (velocity / 127). */
        std::vector<double> density;
    };

    //==============================================================================
    /** What a stage's rules ask to be done with the bar's pitches once the stage has placed
        its attacks; carried out in a fixed order at the stage's end. */
    struct PitchPlan
    {
        juce::var relative;
        juce::String relativeName;
        juce::var markov;
        juce::String markovName;
        juce::var previousNote;
        int moveCount = -1;
        double jumpP = -1.0;
        juce::var approach;
        juce::String approachName;
        juce::var aboveBelow;
        juce::String aboveBelowName;
        juce::var leap;
        juce::String leapName;
        juce::var passing;
        juce::String passingName;
        double chordToneOnStrongP = -1.0;
    };

    /** The parts of a pitch plan, in the order a stage carries them out. */
    enum class PitchPart
    {
        relative,
        leapRecovery,
        passing,
        markov,
        previousNote,
        approach,
        leap
    };

    /** A gate's verdict: whether it failed, and which stage it names for a repair (empty: the
        start). */
    struct GateVerdict
    {
        bool failed = false;
        juce::String repairStage;
    };

    /** Scale degrees in the order a re-pitched note draws them, counted from a root's degree:
        root, fifth, third, seventh, then the steps between. */
    inline constexpr std::array<int, 7> repitchDegreeOrder { 0, 4, 2, 6, 1, 3, 5 };

    /** The flags of an articulation state name: words joined by "+". */
    struct ArticulationFlags
    {
        bool accent = false;
        bool slide = false;
        bool longNote = false;
    };

    /** Sets each flag whose word ("accent", "slide", "long") is one of the name's words. */
    ArticulationFlags articulationFlags (const juce::String& stateName);

    /** The melodic gates compare as the rhythm gates do. */
    using Service::compareMetric;

    /** The compact step the motif transforms edit. */
    struct MotifStep
    {
        bool on = false;
        int pitch = 0;
        int velocity = 100;
        bool accent = false;
        bool slide = false;
        bool tie = false;
    };

    /** All working state of one run, built by generate on its stack. Inputs are kept across
        the pipeline re-runs of the repair loop; the rest is reset by runPipeline. */
    struct Context
    {
        Context (const juce::var& style, const juce::var& rules, const juce::var& roles,
                 const Params& params, const Harmony& harmony, const Drums& drums, Report& report);

        // Inputs
        const juce::var& style;
        juce::var rules;
        juce::var roles;
        Params params;
        Harmony harmony;
        const Drums& drums;
        Report& report;

        // Metre
        int beatsPerBar = 4;
        int stepsPerBar = 16;
        int bars = 1;
        juce::String roleKey;
        juce::var roleObject;

        int registerLo = 28;
        int registerHi = 52;

        std::vector<NoteStep> line;
        std::map<juce::String, juce::String> drawn;
        std::map<juce::String, std::vector<double>> fieldCache;
        /** Per-rule state of the rule evaluators, emptied with drawn. */
        std::map<juce::String, juce::var> ruleState;
        std::map<juce::String, int> ruleCounts;

        // Option state of drawn choice options
        juce::String drawnOptionKey;
        juce::StringArray optionNotes;
        juce::String optionGate;
        juce::String optionFollow;
        juce::String optionWriter;
        int ownsTheOne = 0;
        int followDepth = 0;

        double legato = 0.5;
        bool answerBars = false;
        std::array<bool, 128> kept {};

        // Bar cursor
        int approachBar = -1;
        int bar = 0;
        int barStart = 0;
        int barLength = 16;
        int barVariant = 0;

        // Per stage
        int noteBudget = -1;
        std::array<bool, 128> avoid {};
        std::vector<double> stepWeights;

        // Pitch memory
        int lastPitch = -1000;
        int markovState = 0;
        juce::var pitchRule;
        juce::String pitchRuleName;
        bool markovPitched = false;

        int repairPass = 0;
        int repairStage = 0;
        bool isLead = false;

        // Motif
        int motifBars = 0;
        int motifNoteCount = -1;
        juce::var motifOps;
        juce::String motifOpsName;
        std::vector<NoteStep> motif;
        double anticipate = 0.0;

        // Counters for the report
        int heldNotes = 0, glides = 0, scoops = 0, octaveJumps = 0, approaches = 0, answerBarCount = 0,
            rerolledBars = 0, cappedBars = 0, transformed = 0, backToMotif = 0, anticipations = 0, blueNotes = 0;

        juce::var articulation;
        juce::String articulationName;
        std::array<double, 128> accentWeight {};

        double rerollP = -1.0;
        double transformP = -1.0;
        double returnP = -1.0;

        std::map<juce::String, int> macroOverrides;
        std::array<bool, 128> accentLock {};
        juce::var formState;

        /** Reads the document's numbers and counts with condition and noise. Refers to this
            context. */
        const GrammarDocumentReader documentReader;

        //==============================================================================
        // Values and draws

        /** seededUnitNoise (seed, salt + barVariant x 10007, a, b). */
        double noise (int salt, int a, int b) const;
        /** The macro (the part after the last "."): form override, knob, the style's
            macros.melodic, else 50; held to 0..100. */
        int macroValue (const juce::String& name) const;
        /** The hits of a rhythm role, or of the part before the first "."; null for none. */
        const std::vector<bool>* drumHits (const juce::String& name) const;
        bool hasHit (const juce::String& name, int step) const;
        /** An if/when object: the first of drew, macro, flavour, hasRole, barOfPhrase decides. */
        bool condition (const juce::var& value) const;
        /** A number with "default" and "when" cases, read by documentReader. */
        double resolveNumber (const juce::var& value, double fallback) const;
        /** A count read by documentReader; its draws are noise (salt, site, 1 or 2). */
        int drawCount (const juce::var& value, int fallback, int salt, int site) const;
        /** An option's weight read by documentReader, held to 0 or more (NaN reads 0). */
        double optionWeight (const juce::var& option) const;
        juce::String drawOption (const juce::var& rule, const juce::StringArray& allowed, int salt, int a, int b) const;
        /** Makes a step an attack, keeping a pitch it already has. */
        void setAttack (int step, int velocity, bool anchoredHit);

        //==============================================================================
        // Harmony and register

        int chordRootAt (int step) const;
        selkor::ScaleNotes scaleNotes() const;
        bool inScale (int pitch) const;
        int degreeIndex (int pitch) const;
        /** Up to 8 pitch classes, the chord root first. */
        std::vector<int> chordTones (int step) const;
        bool isChordTone (int step, int pitch) const;
        int chordThird (int step) const;
        int placePitch (int step, int pitchClass, int offset, bool noSnap) const;
        int nearestOctave (int pitch, int target) const;
        int scaleStep (int pitch, int steps) const;

        //==============================================================================
        // Stages and the pipeline

        void runStage (const juce::var& stage, int index);
        void hold (int start, int end);
        void runPipeline (const juce::var& stages);
        void runFollowPipeline (int stageIndex);
        void tidyLine();

        //==============================================================================
        // Rule dispatch

        /** Applies one named rule of the run's rules inside a stage, by its kind: onset rules
            place attacks at once, pitch and ornament rules fill plan for the stage's end,
            "range", "ops", "field" and "articulation" rules configure the run, and choices
            are classified by their options. A missing rule is listed once in skipped. */
        void applyRule (const juce::String& name, PitchPlan& plan, int salt, bool barHasPitch, bool isDraw);
        /** Stores what a drawn choice option asks for: the option key, its notes, gate, follow
            pipeline, named writer and ownsTheOne. Clears the option fields first. */
        void applyDrawnOption (const juce::String& choiceName, const juce::String& key, const juce::var& option);

        //==============================================================================
        // Onsets

        /** Per step of the line the values of a field rule (or of the drum role of that name,
            or the drum density): hits, their neighbours and a baseline; cached by name. */
        std::vector<double> fieldValues (const juce::String& name);
        /** The weighted positions rule over the current bar. */
        void placePositions (const juce::var& rule, int salt);
        /** The held-note form of a positions rule, for a bar that already carries pitches: a
            few chord roots or fifths held over a beat or two, in even bars only. */
        void placeHeldNotes (const juce::var& rule, int salt);
        /** Fixed onsets, with pitches above the chord root where the rule lists them. */
        void placePattern (const juce::var& rule);
        /** Plays the option's named writer ("offbeat" or "roller") over the current bar;
            false when optionWriter names neither. */
        bool namedWriter (int salt);
        /** Writes a rule's probability, trig condition and ratio onto a step. */
        void setTrigBlock (int step, const juce::var& rule);

        //==============================================================================
        // Pitches

        /** Carries out the stage's pitch plan in its fixed order: relative (salt + 1, then the
            lead's leap recovery), passing (+ 6), Markov (+ 2), previous note and octave jumps
            (+ 3), approach (+ 4), leap (+ 5). */
        void runPitchPlan (const PitchPlan& plan, int salt);
        /** One part of a pitch plan over the current bar. */
        void applyPitchPart (PitchPart part, const PitchPlan& plan, int salt);
        /** Pitches the bar's unpitched attacks as intervals drawn over the chord root or key. */
        void pitchRelative (const PitchPlan& plan, int salt);
        /** Lead lines: after a leap of 10 semitones or more the next attack steps back. */
        void leapRecovery();
        /** Pitches the bar's unpitched attacks by a Markov walk over scale degrees. */
        void pitchMarkov (const PitchPlan& plan, int salt);
        /** A fresh pitch for one step from the run's pitch rule, near the given pitch; the
            draws are keyed by salt and site without the bar variant's own draw. */
        int repitch (int step, int pitch, int salt, int site) const;
        /** Gives an attack a new pitch; with updateTies the tied steps that held the old pitch
            follow it. */
        void setAttackPitch (int step, int pitch, bool updateTies);

        //==============================================================================
        // Ornaments

        /** Passing and blue notes of an independent passing choice. */
        void pitchPassing (const PitchPlan& plan, int salt);
        /** Octave jumps (jumpP) and moves relative to the previous note. */
        void movePrevious (const PitchPlan& plan, int salt);
        /** A chromatic run at the bar's end into the next bar's chord root. */
        void approachNextBar (const PitchPlan& plan, int salt);
        /** Glides, held leaps and scoops of a leap choice. */
        void shapeLeaps (const PitchPlan& plan, int salt);

        //==============================================================================
        // Gates, articulation and constraints

        /** Asks the gate of that id about the line: whether it applies to this role, what its
            conditions measure, and which stage it names for a repair (set whether or not it
            failed). Appends one GateCheck per evaluated condition to the report when the
            verdict is decided; a gate that cannot be decided passes, and says so once in
            skipped when drums are present. Reads the line, never changes it. */
        GateVerdict gateVerdict (const juce::String& gateId);
        /** The rule names the role being written by "role", by "roles", or through one of the
            conditions of its "all" or "any" list. */
        bool gateAppliesToRole (const juce::var& rule) const;
        /** Measures one condition into check: 1 holds, 0 does not, 2 cannot be measured (an
            unknown metric, or roleCoincidence without drums or without the drum role's hits). */
        int evaluateCondition (const juce::var& condition, GateCheck& check) const;
        /** The share of the line's attacks that fall on a hit of the drum role; 0 without
            attacks. */
        double roleCoincidence (const juce::String& drumRole) const;
        /** The share of the pitched attacks whose pitch class is the chord's third at their
            step; 0 without pitched attacks. */
        double thirdShare() const;

        /** Draws an articulation state for every pitched, diatonic attack of the current bar
            from the articulation rule, gives it its accent, velocity, slide or hold, and
            counts it in the report. Changes nothing when the rule has no states. */
        void articulateBar();

        /** Applies the style's constraints (entry.constraints) that concern this role to the
            whole line, once per pipeline run, and reports what they changed. */
        void applyConstraints();

        //==============================================================================
        // Form, micro-timing, motifs and the anti-pattern line

        /** Picks the form state for Params.section before the biases run: the state object
            inside the run's rules copy (so biases that reach the form show in its layers),
            its macros as overrides and its name in the report. False without a state. */
        bool enterFormState();
        /** The state's layer for the role silences the line, drops bars or thins its notes,
            and its intensity ramp scales the velocities and drops quiet notes; run once the
            gates have settled the line. */
        void applyLayers();
        /** Writes every attack's micro-timing from the role's "timing" object: the drawn
            offset (micro) and the stored one (microMs), 0 on rests and ties. Leaves the line
            as it is when the role has no timing object. */
        void humaniseTiming();
        /** Writes the bar barIndex of the line from the motif, transformed for its repeat. */
        void playMotifRepeat (int barIndex);
        /** The motif as repeat e plays it: returned to the original, kept, or changed by one
            transform of motifOps drawn with the salts base + 1 to base + 8. forced skips the
            return and the gate; reportIt counts and reports the transform. */
        std::vector<NoteStep> transformMotif (int repeatIndex, int saltBase, bool forced, bool reportIt);
        /** Writes the anti-pattern line: a chain of freshly transformed motifs when the run
            has a motif with transforms, else the line with a push, an octave move and a third
            of its free attacks re-pitched per bar. */
        void writeAntiPattern (std::vector<NoteStep>& out);

        /** The transformed motif of each repeat index, made once per run. */
        std::map<int, std::vector<NoteStep>> transformCache;

        JUCE_DECLARE_NON_COPYABLE (Context)
    };

    //==============================================================================
    /** Writes the line of Params.role. Out and Report are always overwritten; on false Out is
        empty and Report.error says why. */
    bool generate (const juce::var& style, const Params& params, const Harmony& harmony, const Drums& drums,
                   Out& out, Report& report);

    /** "bass" when the style has a bass pipeline, else "lead" when it has a lead one, else empty. */
    juce::String primaryRole (const juce::var& style);

    /** entry.<role> names a rule with at least one stage, and the style has a melodic role
        of that name. */
    bool hasRolePipeline (const juce::var& style, const juce::String& role);

    /** The key of the first roles entry (document order) whose sequencer is "melodic" and
        whose role is role; empty when none. */
    juce::String melodicRoleKey (const juce::var& style, const juce::String& role);

    /** Rotates the first count steps of a compact motif line by `by` steps (later when
        positive); nothing moves unless 2 <= count <= 128 and the line holds count steps. */
    void rotateMotif (std::vector<MotifStep>& line, int count, int by);

    /** Sets the length of the note starting at index (an attack) by ties, cut before the next
        attack and at count; false when nothing changed. */
    bool setMotifNoteLength (std::vector<MotifStep>& line, int count, int index, int length);
}
