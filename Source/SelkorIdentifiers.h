#pragma once

#include <array>

#include <juce_core/juce_core.h>

/** The value-tree identifiers of the state model and the component property keys.
    Include "Selkor.h" rather than this file.

    Each constant is named after its text; the texts are binding and case-sensitive
    ("rhythmChannel" is not "rhythmchannel"). Where one text names a key in several nodes it is
    one constant. juce::Identifier pools its text through a function-local static pool, so
    building these during static initialisation is safe. */
namespace selkor::ids
{
    // Node types (the type of a juce::ValueTree child).
    inline const juce::Identifier melodic { "melodic" };                // root child: the melodic sequencer
    inline const juce::Identifier rhythm { "rhythm" };                  // root child: the rhythm sequencer, holding the "voice" children
    inline const juce::Identifier chord { "chord" };                    // root child: the chord sequencer; as a step property the chord symbol text
    inline const juce::Identifier automations { "automations" };        // root child holding the automation lanes and their deviation lanes
    inline const juce::Identifier variants { "variants" };              // root child holding the stored pattern variants "variant:" + slot
    inline const juce::Identifier melodicRouting { "melodicRouting" };  // root child holding the device routes and rig setups
    inline const juce::Identifier unifiedLocal { "unifiedLocal" };      // root child: what this instance keeps for itself (bond membership); never shared
    inline const juce::Identifier pattern { "pattern" };                // the step list of the melodic, chord and each rhythm voice sequencer
    inline const juce::Identifier antiPattern { "antiPattern" };        // child of "melodic": the melodic sequencer's second step list
    inline const juce::Identifier voice { "voice" };                    // one rhythm voice, child of the root child "rhythm"
    inline const juce::Identifier step { "step" };                      // one step of a pattern, a deviation lane or an automation lane
    inline const juce::Identifier device { "device" };                  // in "melodicRouting": one device route; as a property the device of a rig part or route
    inline const juce::Identifier setup { "setup" };                    // in "melodicRouting": one rig setup
    inline const juce::Identifier PARAM { "PARAM" };                    // root child: one host parameter ("id", "value")

    // Root properties.
    inline const juce::Identifier schemaVersion { "schemaVersion" };  // layout version of the stored tree; 19 is current
    inline const juce::Identifier demoSound { "demoSound" };          // the demo synthesizer is on (1) or off (0)
    inline const juce::Identifier groupId { "groupId" };              // in "unifiedLocal": the bond group this instance joined
    inline const juce::Identifier lastSeenRevision { "lastSeenRevision" }; // in "unifiedLocal": the bond revision this instance last adopted
    inline const juce::Identifier groupName { "groupName" };          // in "unifiedLocal": the joined bond group's name
    inline const juce::Identifier primary { "primary" };              // in "unifiedLocal": this instance is the bond's primary
    inline const juce::Identifier primaryClaim { "primaryClaim" };    // in "unifiedLocal": this instance claims the primary role
    inline const juce::Identifier emit { "emit" };                    // in "unifiedLocal": the bond emit mask (chord, melodic, rhythm fields)
    inline const juce::Identifier role { "role" };                    // in "unifiedLocal": the role bits derived from "emit"
    inline const juce::Identifier presetName { "presetName" };        // name of the current preset, empty when none
    inline const juce::Identifier version { "version" };              // program version that wrote the tree, "2.0.0"
    inline const juce::Identifier virgin { "virgin" };                // 1 while the state is a new instance's, untouched
    inline const juce::Identifier chordSection { "chordSection" };      // arrangement section chosen for the chord sequencer; empty for none
    inline const juce::Identifier melodicSection { "melodicSection" };  // arrangement section chosen for the melodic sequencer
    inline const juce::Identifier rhythmSection { "rhythmSection" };    // arrangement section chosen for the rhythm sequencer
    inline const juce::Identifier patternName { "patternName" };        // name of the loaded pattern

    // Root properties: generation provenance.
    inline const juce::Identifier chordStyleId { "chordStyleId" };                      // style chosen for the chord sequencer
    inline const juce::Identifier chordFlavour { "chordFlavour" };                      // flavour chosen for the chord sequencer
    inline const juce::Identifier rhythmStyleId { "rhythmStyleId" };                    // style chosen for the rhythm sequencer
    inline const juce::Identifier rhythmFlavour { "rhythmFlavour" };                    // flavour chosen for the rhythm sequencer
    inline const juce::Identifier melodicStyleId { "melodicStyleId" };                  // style chosen for the melodic sequencer
    inline const juce::Identifier melodicFlavour { "melodicFlavour" };                  // flavour chosen for the melodic sequencer
    inline const juce::Identifier rhythmWrittenByStyle { "rhythmWrittenByStyle" };      // style that wrote the rhythm part
    inline const juce::Identifier melodicWrittenByStyle { "melodicWrittenByStyle" };    // style that wrote the melodic part
    inline const juce::Identifier chordWrittenByStyle { "chordWrittenByStyle" };        // style that wrote the chord part
    inline const juce::Identifier rhythmWrittenByEngine { "rhythmWrittenByEngine" };    // generator that wrote the rhythm part
    inline const juce::Identifier melodicWrittenByEngine { "melodicWrittenByEngine" };  // generator that wrote the melodic part
    inline const juce::Identifier chordWrittenByEngine { "chordWrittenByEngine" };      // generator that wrote the chord part
    inline const juce::Identifier aiNotes { "aiNotes" };                                // liner notes of the piece
    inline const juce::Identifier aiOrigins { "aiOrigins" };                            // origin records of the piece

    // Root properties: what the editor shows (integers 0/1; "showAspects" 0 to 2).
    inline const juce::Identifier showEditor { "showEditor" };
    inline const juce::Identifier showAutomation { "showAutomation" };
    inline const juce::Identifier showRhythm { "showRhythm" };
    inline const juce::Identifier showChord { "showChord" };
    inline const juce::Identifier showGutter { "showGutter" };
    inline const juce::Identifier showAspects { "showAspects" };
    inline const juce::Identifier showDeviation { "showDeviation" };
    inline const juce::Identifier showKeyboard { "showKeyboard" };
    inline const juce::Identifier showMacros { "showMacros" };
    inline const juce::Identifier showPrivate { "showPrivate" };
    inline const juce::Identifier showPlugins { "showPlugins" };
    inline const juce::Identifier showLibrary { "showLibrary" };
    inline const juce::Identifier showHardware { "showHardware" };
    inline const juce::Identifier showAlgorithmicGenerator { "showAlgorithmicGenerator" };
    inline const juce::Identifier showClips { "showClips" };
    inline const juce::Identifier showOrigin { "showOrigin" };
    inline const juce::Identifier showHistory { "showHistory" };
    inline const juce::Identifier showManual { "showManual" };
    inline const juce::Identifier showFlowStrip { "showFlowStrip" };
    inline const juce::Identifier focusLane { "focusLane" };                            // lane in focus, -1 for none
    inline const juce::Identifier shownAutomationLane { "shownAutomationLane" };        // automation lane shown, 11 to 42
    inline const juce::Identifier monoLane { "monoLane" };                              // lane shown alone
    inline const juce::Identifier currentRhythmVoice { "currentRhythmVoice" };          // voice in focus, 0 to 20
    inline const juce::Identifier currentRhythmDeviation { "currentRhythmDeviation" };  // rhythm deviation lane in focus
    inline const juce::Identifier currentChordDeviation { "currentChordDeviation" };    // chord deviation lane in focus
    inline const juce::Identifier stemScope { "stemScope" };                            // kept in saved states; nothing reads it
    inline const juce::Identifier windowWidth { "windowWidth" };                        // editor window width in pixels
    inline const juce::Identifier windowHeight { "windowHeight" };                      // editor window height in pixels

    // Root properties: MIDI routing (integers).
    inline const juce::Identifier channelInputNotes { "channelInputNotes" };  // channel of the live input notes, 0 for any
    inline const juce::Identifier channelA { "channelA" };                    // MIDI channel of melodic line A
    inline const juce::Identifier distributeA { "distributeA" };              // how line A spreads over channels
    inline const juce::Identifier channelB { "channelB" };                    // MIDI channel of melodic line B
    inline const juce::Identifier distributeB { "distributeB" };              // how line B spreads over channels
    inline const juce::Identifier seedA { "seedA" };                          // seed of line A's channel spread
    inline const juce::Identifier seedB { "seedB" };                          // seed of line B's channel spread
    inline const juce::Identifier trigSeed { "trigSeed" };                    // seed of the trig conditions
    inline const juce::Identifier inputMode { "inputMode" };
    inline const juce::Identifier outputMode { "outputMode" };
    inline const juce::Identifier baseAccent { "baseAccent" };                // velocity of an accented note

    // Root properties: devices, clock and transport.
    inline const juce::Identifier virtualMidi { "virtualMidi" };              // the own virtual MIDI ports are open (1)
    inline const juce::Identifier midiClock { "midiClock" };                  // name of the clock input port
    inline const juce::Identifier midiInput { "midiInput" };
    inline const juce::Identifier midiOutput { "midiOutput" };
    inline const juce::Identifier midiControlInput { "midiControlInput" };
    inline const juce::Identifier midiControlOutput { "midiControlOutput" };
    inline const juce::Identifier midiTandrelInput { "midiTandrelInput" };
    inline const juce::Identifier midiTandrelOutput { "midiTandrelOutput" };
    inline const juce::Identifier syncType { "syncType" };                    // 0: the engine's own clock
    inline const juce::Identifier bpm { "bpm" };                              // tempo in beats per minute
    inline const juce::Identifier timeSigNumerator { "timeSigNumerator" };
    inline const juce::Identifier timeSigDenominator { "timeSigDenominator" };
    inline const juce::Identifier currentRig { "currentRig" };                // name of the active rig

    // Side trees that travel with presets, kept by the engine outside the state tree.
    inline const juce::Identifier rigs { "rigs" };                  // the user's rigs
    inline const juce::Identifier pluginStates { "pluginStates" };  // states of hosted plug-ins

    // Variant properties (on "variants").
    inline const juce::Identifier current { "current" };              // label of the current variant, "A01" to "H16"
    inline const juce::Identifier future { "future" };                // label of the variant queued to play next

    // The generation ledger: root child "ledger" with one count per kind (named by the kind's id)
    // and its newest gestures as "g" children.
    inline const juce::Identifier ledger { "ledger" };
    inline const juce::Identifier ledgerGesture { "g" };
    inline const juce::Identifier hand { "hand" };      // a gesture's kind id; also the count of "by hand" gestures
    inline const juce::Identifier detail { "detail" };  // the action id of a gesture
    inline const juce::Identifier asked { "asked" };    // the kind id a gesture had before it was relabelled
    inline const juce::Identifier at { "at" };          // epoch milliseconds when a gesture was last touched

    // Rhythm pattern and voice properties (on "rhythm" and on each "voice").
    inline const juce::Identifier steps { "steps" };                  // pattern length in steps (also on the chord "pattern")
    inline const juce::Identifier rhythmChannel { "rhythmChannel" };  // MIDI channel of the rhythm part, 0 to 16
    inline const juce::Identifier name { "name" };                    // display name of a pattern
    inline const juce::Identifier index { "index" };                  // voice number 0 to 20
    inline const juce::Identifier instrument { "instrument" };        // two-letter instrument code of a voice
    inline const juce::Identifier label { "label" };                  // display label of a voice
    inline const juce::Identifier order { "order" };                  // display position of a voice
    inline const juce::Identifier hidden { "hidden" };                // the voice is hidden in the editor
    inline const juce::Identifier muted { "muted" };                  // the voice is muted
    inline const juce::Identifier deviceOwned { "deviceOwned" };      // the connected device plays this voice
    inline const juce::Identifier note { "note" };                    // MIDI note of the voice; also a per-step note
    inline const juce::Identifier noteSet { "noteSet" };              // the note was chosen by the user
    inline const juce::Identifier genSeed { "genSeed" };              // 64-bit generator seed of the voice
    inline const juce::Identifier velLow { "velLow" };                // lower velocity bound of the voice, 0 to 127
    inline const juce::Identifier velHigh { "velHigh" };              // upper velocity bound of the voice, 0 to 127
    inline const juce::Identifier voiceSteps { "voiceSteps" };        // own length of the voice, 0 = the pattern length
    inline const juce::Identifier voiceSwing { "voiceSwing" };        // 0 for the global swing, else 25 to 75
    inline const juce::Identifier voiceNudge { "voiceNudge" };        // timing offset of the voice, -16 to 16
    inline const juce::Identifier voiceChannel { "voiceChannel" };    // MIDI channel of the voice, 0 = the rhythm channel
    inline const juce::Identifier frozen { "frozen" };                // the voice holds a frozen melodic or chord line
    inline const juce::Identifier freezeHue { "freezeHue" };          // 1 once the freeze colouring has been applied
    inline const juce::Identifier hue { "hue" };                      // colour hue 0 to 359 of a voice or step; absent or -1 for the default
    inline const juce::Identifier hit { "hit" };                      // step value of older layouts, normalised into trig, accent and ratchet

    // Step properties (rhythm, melodic and chord steps).
    inline const juce::Identifier trig { "trig" };            // the step sounds
    inline const juce::Identifier accent { "accent" };        // accented step
    inline const juce::Identifier ratchet { "ratchet" };      // ratcheted step
    inline const juce::Identifier humanize { "humanize" };    // humanise amount 0 to 100
    inline const juce::Identifier micro { "micro" };          // micro-timing offset -192 to 191
    inline const juce::Identifier prob { "prob" };            // trig probability 0 to 100, default 100
    inline const juce::Identifier cnd { "cnd" };              // trig condition kind, 0 for none
    inline const juce::Identifier ratA { "ratA" };            // first number of an A:B cycle condition
    inline const juce::Identifier ratB { "ratB" };            // second number of an A:B cycle condition
    inline const juce::Identifier ratNot { "ratNot" };        // the A:B condition is negated
    inline const juce::Identifier vel { "vel" };              // per-step velocity 0 to 127
    inline const juce::Identifier len { "len" };              // per-step length in hundredths of a step, 0 to 12800
    inline const juce::Identifier iv { "iv" };                // per-step chord intervals as text
    inline const juce::Identifier origin { "origin" };        // which source wrote the step
    inline const juce::Identifier slide { "slide" };          // slide (glide) to the next note
    inline const juce::Identifier octave { "octave" };        // octave of a melodic or chord step
    inline const juce::Identifier key { "key" };              // scale degree or key of a melodic or chord step
    inline const juce::Identifier mute { "mute" };            // rest (a chord step that sounds nothing)
    inline const juce::Identifier hold { "hold" };            // the previous step's chord is held through this step
    inline const juce::Identifier intervals { "intervals" };  // interval set of a chord step as text
    inline const juce::Identifier inversion { "inversion" };  // chord inversion
    inline const juce::Identifier lock { "lock" };            // the chord is locked: later rolls keep it
    inline const juce::Identifier couple { "couple" };        // melody coupling mode of a chord step, 0 to 6

    // Chord pattern properties.
    inline const juce::Identifier genScale { "genScale" };        // scale index 0 to 37 the progression was generated in
    inline const juce::Identifier rootKey { "rootKey" };          // root key 0 to 11
    inline const juce::Identifier generatedBy { "generatedBy" };  // 1 when the trained chord model wrote the progression
    inline const juce::Identifier story { "story" };              // readable account of how the progression was written
    inline const juce::Identifier report { "report" };            // the progression's generation report, JSON on one line

    // Deviation and automation lane properties.
    inline const juce::Identifier iterations { "iterations" };  // passes before the lane repeats itself
    inline const juce::Identifier repeats { "repeats" };        // how often each pass plays
    inline const juce::Identifier impact { "impact" };          // quarters of the phrase that evolve, one bit per quarter
    inline const juce::Identifier threshold { "threshold" };    // how many steps get the change
    inline const juce::Identifier pulses { "pulses" };          // hits spread evenly over the steps
    inline const juce::Identifier rotation { "rotation" };      // where the even spread starts
    inline const juce::Identifier baseline { "baseline" };      // rest value of an automation lane
    inline const juce::Identifier iteration { "iteration" };    // pass counter kept with a rhythm voice lane
    inline const juce::Identifier seed { "seed" };              // seed of the lane's step values
    inline const juce::Identifier value { "value" };            // value of a lane step; also the value of a PARAM child
    inline const juce::Identifier gate { "gate" };              // gate value of an automation lane step
    inline const juce::Identifier sequencer { "sequencer" };    // what an automation lane follows: 0 melodic, 16 + voice, 32 chord, 127 nothing
    inline const juce::Identifier temperature { "temperature" };   // trained melodic generation's temperature, 1..5, on the melodic pattern; "rhythm": the trained run's, two decimals

    // An automation lane's output mapping: the device database fields the user picked, the lane's
    // own output settings and the two hosted plug-in parameters it may drive.
    inline const juce::Identifier parameter_cc_msb { "parameter_cc_msb" };
    inline const juce::Identifier parameter_cc_lsb { "parameter_cc_lsb" };
    inline const juce::Identifier parameter_cc_min_value { "parameter_cc_min_value" };
    inline const juce::Identifier parameter_cc_max_value { "parameter_cc_max_value" };
    inline const juce::Identifier parameter_cc_default_value { "parameter_cc_default_value" };
    inline const juce::Identifier parameter_nrpn_msb { "parameter_nrpn_msb" };
    inline const juce::Identifier parameter_nrpn_lsb { "parameter_nrpn_lsb" };
    inline const juce::Identifier parameter_nrpn_min_value { "parameter_nrpn_min_value" };
    inline const juce::Identifier parameter_nrpn_max_value { "parameter_nrpn_max_value" };
    inline const juce::Identifier parameter_nrpn_default_value { "parameter_nrpn_default_value" };
    inline const juce::Identifier parameter_manufacturer { "parameter_manufacturer" };
    inline const juce::Identifier parameter_device { "parameter_device" };
    inline const juce::Identifier parameter_section { "parameter_section" };
    inline const juce::Identifier parameter_name { "parameter_name" };
    inline const juce::Identifier parameter_usage { "parameter_usage" };
    inline const juce::Identifier parameter_orientation { "parameter_orientation" };
    inline const juce::Identifier type { "type" };                // output kind of an automation lane, 0 = unassigned
    inline const juce::Identifier number { "number" };            // controller or parameter number a lane sends to
    inline const juce::Identifier min { "min" };                  // lowest value; a macro's range minimum
    inline const juce::Identifier max { "max" };                  // highest value; a macro's range maximum
    inline const juce::Identifier defaultValue { "default" };     // value a lane sends when it has none
    inline const juce::Identifier rangeMin { "rangeMin" };        // lower end of a lane's range, percent
    inline const juce::Identifier rangeMax { "rangeMax" };        // upper end of a lane's range, percent
    inline const juce::Identifier paramIdA { "paramIdA" };
    inline const juce::Identifier pluginIdA { "pluginIdA" };
    inline const juce::Identifier paramNameA { "paramNameA" };
    inline const juce::Identifier paramIdB { "paramIdB" };
    inline const juce::Identifier pluginIdB { "pluginIdB" };
    inline const juce::Identifier paramNameB { "paramNameB" };
    inline const juce::Identifier fxSlotA { "fxSlotA" };          // effect slot of the first plug-in, -1 none
    inline const juce::Identifier fxSlotB { "fxSlotB" };          // effect slot of the second plug-in, -1 none
    inline const juce::Identifier target { "target" };            // id of the setting a macro moves


    // Rig assignment properties.
    inline const juce::Identifier rig { "rig" };          // name of the rig a setup belongs to
    inline const juce::Identifier routing { "routing" };  // node holding the voice routes of a rig
    inline const juce::Identifier part { "part" };        // part of the device
    inline const juce::Identifier channel { "channel" };  // MIDI channel of the part, 1 to 16
    inline const juce::Identifier id { "id" };            // identifier of a device route; also the id of a PARAM child
    inline const juce::Identifier slot { "slot" };        // rig slot of a voice, -1 when none

    // Parameter nodes, sequencer settings and pattern sides that seeding and the upgrade write.
    inline const juce::Identifier speed { "speed" };                 // "melodic" and "rhythm": the sequencer's speed choice
    inline const juce::Identifier deviationSteps { "deviationSteps" };  // "rhythm": the steps its deviation lanes count, 1 to 128
    inline const juce::Identifier init { "init" };                   // a melodic pattern side: 1 while it is a placeholder
    inline const juce::Identifier training { "training" };           // a melodic pattern side: the model that wrote it; "rhythm": the trained style
    inline const juce::Identifier generated { "generated" };         // a melodic pattern side or "rhythm": when a trained model wrote it
    inline const juce::Identifier trainedSeed { "trainedSeed" };     // a melodic pattern side: the seed its trained roll drew
    inline const juce::Identifier source { "source" };               // a melodic pattern side or "rhythm": "local" or where it came from
    inline const juce::Identifier devOrder { "devOrder" };           // a rhythm deviation lane's place in the display order
    inline const juce::Identifier devHidden { "devHidden" };         // a rhythm deviation lane is hidden in the editor

    // What a rhythm grammar run leaves on the "rhythm" node.
    inline const juce::Identifier style { "style" };                     // the style id the part was generated from
    inline const juce::Identifier grammarSeed { "grammarSeed" };         // the run's 64-bit seed; seed 0 reuses it
    inline const juce::Identifier grammarBars { "grammarBars" };         // bars of the run's grid
    inline const juce::Identifier grammarBarSteps { "grammarBarSteps" }; // steps per bar of the run's grid
    inline const juce::Identifier grammarSection { "grammarSection" };   // the form state the run played, may be empty
    inline const juce::Identifier grammarStory { "grammarStory" };       // one paragraph on what the run did
    inline const juce::Identifier grammarReport { "grammarReport" };     // the run's report as one line of JSON

    // The style-origin record: root child "styleOrigin" with one "style" child per sequencer and style.
    inline const juce::Identifier styleOrigin { "styleOrigin" };         // root child: where each sequencer's styles came from
    inline const juce::Identifier wrote { "wrote" };                     // a "style" entry: 1 once the style wrote the part
    inline const juce::Identifier kind { "kind" };                       // a "style" entry: the provenance kind, lower case
    inline const juce::Identifier ai { "ai" };                           // a "style" entry: 1 when a model wrote the style
    inline const juce::Identifier by { "by" };                           // a "style" entry: who made the style
    inline const juce::Identifier agent { "agent" };                     // a "style" entry: the model that made it
    inline const juce::Identifier tool { "tool" };                       // a "style" entry: the tool it was made with
    inline const juce::Identifier basedOn { "basedOn" };                 // a "style" entry: the style it was made from
    inline const juce::Identifier brief { "brief" };                     // a "style" entry: what was asked for
    inline const juce::Identifier reasoning { "reasoning" };             // a "style" entry: why it is as it is
    inline const juce::Identifier inheritedFrom { "inheritedFrom" };     // a "style" entry: whose origin it inherits
    inline const juce::Identifier line { "line" };                       // a "style" entry: the one-line credit text
    inline const juce::Identifier basis { "basis" };                     // a "style" entry: the basis text
    inline const juce::Identifier basisChecked { "basisChecked" };       // a "style" entry: 1 when the basis sources were found
}

namespace selkor
{
    /** The parameters of a deviation or automation lane, in the order that code walking a
        lane's parameters uses. */
    inline const std::array<juce::Identifier, 7> deviationParameterIds { ids::iterations, ids::repeats, ids::impact,
                                                                         ids::threshold, ids::pulses, ids::rotation,
                                                                         ids::baseline };

    /** The properties a melodic generator writes on each step; a new line carries every other
        property of an old step over to the step of the same index. */
    inline const std::array<juce::Identifier, 6> generatedMelodicStepIds { ids::key, ids::octave, ids::mute,
                                                                           ids::accent, ids::slide, ids::micro };
}

namespace selkor
{
    /** A deviation lane node is named by this prefix and its lane's name ("deviation:bright"). */
    inline constexpr const char* deviationLanePrefix = "deviation:";

    /** An automation lane node is named by this prefix and its lower-case lane name ("automation:automat3"). */
    inline constexpr const char* automationLanePrefix = "automation:";

    /** The user scale's keys live on the "SCALE:MODE" parameter node as this prefix and 1..12. */
    inline constexpr const char* userScaleKeyPrefix = "userScaleKey";

    /** A stored pattern variant under "variants" is named by this prefix and its slot ("variant:A01"). */
    inline constexpr const char* variantPrefix = "variant:";

    /** A chord step's flag that it takes part in a deviation lane is named by this prefix and the
        lane's name ("dev:bright"). */
    inline constexpr const char* chordStepDeviationPrefix = "dev:";

    /** The chord deviation lanes in lane order 0..5, as their node names spell them. */
    inline constexpr std::array<const char*, 6> chordDeviationLaneNames { "bright", "add7", "drop5",
                                                                          "invert", "octave", "retrig" };
}

/** Keys of a component's property set (juce::Component::getProperties), not of the state tree;
    the editors read and write them. */
namespace selkor::componentProperties
{
    inline const juce::Identifier abbreviate { "abbreviate" };                    // the component's label may be shortened to fit
    inline const juce::Identifier selkorContextOpener { "selkorContextOpener" };  // the function that opens the control's context menu
    inline const juce::Identifier selkorContextItems { "selkorContextItems" };    // extra rows for the editor's context menu of the control
    inline const juce::Identifier selkorContextRoute { "selkorContextRoute" };    // how a context click is routed, 0 to 2 (nearest ancestor that has it)
    inline const juce::Identifier selkorFullText { "selkorFullText" };            // full text of a label shown shortened
    inline const juce::Identifier selkorGestures { "selkorGestures" };            // the gestures the control accepts, for hover help
    inline const juce::Identifier selkorHolds { "selkorHolds" };                  // what the control holds, lines joined by a line feed
    inline const juce::Identifier selkorHoldsSeverity { "selkorHoldsSeverity" };  // one severity digit 0 to 9 per line of that text
    inline const juce::Identifier selkorLongForm { "selkorLongForm" };            // long form of the label shown by hover help
    inline const juce::Identifier textInsetRight { "textInsetRight" };            // extra right inset of a button text, in pixels
    inline const juce::Identifier wholeTail { "wholeTail" };                      // tail of a button text kept whole when shortened
    inline const juce::Identifier wholeValue { "wholeValue" };                    // the button text is drawn whole, fitted, never shortened
}
