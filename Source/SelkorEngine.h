#pragma once

// Map of this header: where the bodies of each group's member functions live. The groups are
// numbered [1], [2], ... under their headings below, each under the area that holds most of its
// bodies. The groups keep their order: it is the order of the data members among them, which is
// their construction order and the layout of the data the audio thread reads.
//   Engine/Core/        [2] Diagnostics, settings and small services; [5] Toasts and alert windows; [6] Labels of
//                       the state; [19] Listeners; [20] Parameter routing, channel bookkeeping, the ...; [23] The
//                       message-thread tick, change bookkeeping, ...; [24] Binding the cached values to the state
//                       tree; [28] Commands of the note keyboard that drives the ...; [66] The data other units
//                       read, by the names the ...; [67] Private steps of the groups above.
//   Engine/Parameters/  [26] Macros.
//   Engine/Snapshots/   [13] Audio-side pattern tables; [16] Playback snapshots.
//   Engine/Undo/        [17] Undo and redo; [64] The engine's data, one group per owning thread.
//   Engine/SavedState/  [1] Forwarded by the processor; [3] Saved state and shared small services.
//   Engine/Generation/  [22] The style-origin record and first-start content; [25] Lane commands; [42] Trained
//                       melodic generation; [43] The generate control's target and the lane dice; [44] Chord
//                       progression generation; [45] Trained rhythm generation; [46] Chord genre, flavour and knobs;
//                       [47] Rhythm and melodic style, flavour, section and ...; [48] The generation snapshot and
//                       the rhythm ...; [49] The melodic grammar's run and the melodic dice.
//   Engine/Editing/     [4] Variants; [7] Rhythm voice settings, drum note maps, kits and ...; [11] Lane records and
//                       the playback values the lanes ...; [12] Shared settings the preferences change; [21] Work
//                       that the state binding, playback and the ...; [34] Playback queries; [35] Readers the rhythm
//                       and chord deviation lanes ...; [36] Step edits and trig conditions; [38] Rhythm step values
//                       for the editors; [39] Chord deviation lanes; [40] Mutations; [41] Rhythm voice cycles and
//                       offline step events; [60] Lane display orders; [61] Lines and device tracks in rhythm
//                       voices; [62] Shifts and lengths; [63] Loading a stored pattern into the melodic line.
//   Engine/Playback/    [10] Notes and the keyboard displays; [15] Speed factors, step timing and part readers; [18]
//                       Transport; [31] The owning processor; [33] Transport state beside the markers; [37] Rhythm
//                       deviation lanes; [50] Block processing; [51] Offline rendering; [52] Chord notes; [53]
//                       Offline melodic placement; [54] Melodic step playback; [55] Melodic pitch and channel
//                       routing; [56] The chord-driven scale; [57] Chord playback.
//   Engine/Input/       [14] Voice key tags; [27] MIDI input; [58] MIDI input keys.
//   Engine/Bond/        [8] The bond; [9] Bond Lead election, shared transport and shared ...; [29] Bond clock
//                       following; [59] Bond membership of the saved state.
//   (no bodies)         [30] [32] [65]

#include "Selkor.h"

#include <optional>

#include "Utility/AtomicWrapper.h"
#include "Utility/FixedFifo.h"
#include "Utility/ParallelJobs.h"
#include "Sequencer/AutomationLaneBlock.h"
#include "Engine/Playback/BlockMidiOutput.h"
#include "Service/Export/ClipRenderStatus.h"
#include "Engine/Undo/ChangeJournal.h"
#include "Engine/Core/EngineCommandQueue.h"
#include "Engine/Playback/DemoSynth.h"
#include "Engine/Snapshots/EngineSnapshot.h"
#include "Engine/Generation/GenerationTarget.h"
#include "Sequencer/HostTransport.h"
#include "Engine/Input/KeyDisplayQueues.h"
#include "Engine/Editing/LaneOrderCache.h"
#include "Standalone/LaunchOptions.h"
#include "Engine/Input/MidiDeviceListConnection.h"
#include "Engine/Parameters/ModulationTarget.h"
#include "Engine/Parameters/ModulationTargetIndex.h"
#include "Engine/Parameters/ParameterLayout.h"
#include "Engine/Parameters/ParameterDeclaration.h"
#include "Engine/Core/RootPropertyClasses.h"
#include "Engine/SavedState/SavedVariantTexts.h"
#include "Engine/SavedState/StateXmlReader.h"
#include "Sequencer/ChordSequencer.h"
#include "Sequencer/ChordStepEvaluation.h"
#include "Sequencer/MasterClock.h"
#include "Sequencer/MelodicStepView.h"
#include "Sequencer/MelodicSequencer.h"
#include "Sequencer/OutputRouteState.h"
#include "Sequencer/RhythmSequencer.h"
#include "Service/Chords/ChordCoupling.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Generation/GenerationLedger.h"
#include "Service/Hardware/DecodedPattern.h"
#include "Service/Bond/BrainBus.h"
#include "Service/Bond/BrainSync.h"
#include "Sequencer/ChordNoteList.h"
#include "Sequencer/ControllerEmitter.h"
#include "Service/Playback/NoteState.h"
#include "Service/UserSettings.h"
#include "Service/Presets/VariantManager.h"
#include "SelkorScales.h"
#include "Engine/Core/Toast.h"
#include "Engine/Undo/TransactionName.h"
#include "Service/Playback/KeyStrike.h"
#include "Service/Patterns/StepWrites.h"
#include "Utility/Trig.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class SelkorProcessor;
class SelkorEditor;
class PresetManager;

namespace Service
{
    class StyleLoader;
}

namespace selkor
{
    struct ChordGenParams;
    struct MelodicRunRecord;
}

struct GenerationSnapshot;

namespace Service::RhythmGrammar
{
    struct Params;
}

namespace Service::MelodicGrammar
{
    struct Params;
    struct Harmony;
    struct Drums;
}

/** The one object that holds an instance's live state and services: the parameter set and the
    state tree, the undo history, the shared user settings, the style library, the tables the
    audio thread plays from and the timers of the message thread.

    The processor holds exactly one engine by value and builds it after its buses; the engine
    lives exactly as long as the processor. It is large (the per-step tables are held by value),
    so it is never created on a stack. Panels and services hold a reference and call it on the
    message thread; the audio thread reaches it through the processor's block processing, the MIDI
    device threads through handleIncomingMidiMessage. Construction and destruction run on the
    thread that creates and deletes the processor. */
class SelkorEngine final : public juce::ChangeBroadcaster,
                           public juce::DragAndDropContainer,
                           public juce::AudioProcessorValueTreeState::Listener,
                           public juce::MidiInputCallback,
                           public juce::ValueTree::Listener
{
public:
    explicit SelkorEngine (SelkorProcessor& owner);
    ~SelkorEngine() override;

    //==============================================================================
    // Forwarded by the processor.
    // [1] Bodies: Engine/SavedState/SelkorEngineSavedState.cpp, and 3 more.

    void prepareToPlay (double sampleRate, int maximumBlockSize);

    /** Audio thread only: never blocks, never allocates. */
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept;

    /** Audio thread: ends every sounding note of the processor's own output. */
    void processBlockBypassed (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept;

    /** Writes the state for a host. Any thread but the audio and MIDI threads. Off the message
        thread it first holds the message thread still, waiting at most hostCallWaitMs (the
        message thread may be waiting for the caller), and then writes exactly as the message
        thread does. When the wait runs out it hands back, with one log line, the block a
        restore still waiting for the message thread holds, or else the block last saved or
        restored (empty before the first); it never reads the state while it changes. */
    void getStateInformation (juce::MemoryBlock& destination);

    /** The parameter state's own lock: a copy of the state taken on another thread (a host's
        save) holds it, so the message thread holds it too while it writes bookkeeping into the
        state that no user edit waits for. Never the audio thread. */
    juce::CriticalSection& parameterStateLock() noexcept;

    /** Writes the parameter values that changed since the last write into their PARAM nodes,
        as the framework's timer does; true when any changed. Message thread (or a thread that
        holds it still). */
    bool flushParameterValuesToState();

    /** Restores a saved block; false when it was refused (with a line and a toast) or empty
        (silently: a host with nothing stored hands over 0 bytes). Any thread but the audio and
        MIDI threads. Off the message thread it holds the message thread still while the state
        is replaced, waiting at most hostCallWaitMs; when the wait runs out it keeps a copy of
        the block, which the message thread restores as soon as it runs (unless a later restore
        came first), writes one log line and returns true. The load's own parameter changes
        are never replayed as edits; host automation after it is. */
    bool setStateInformation (const void* data, int sizeInBytes);

    /** How long a host's call on another thread waits for the message thread. */
    static constexpr int hostCallWaitMs = 1000;

    juce::AudioProcessorEditor* createEditor();

    /** The editor createEditor built, until its teardown begins (editorClosing); none while it is
        being built. The engine finds its editor here, never through the processor's
        getActiveEditor: the framework holds that one's lock while it builds the editor, whose
        construction takes the engine's locks (the lane lock while it fills a new state), so the
        engine must not take it under them. The message thread, or a host's thread while it
        holds the message thread still (a restore). */
    SelkorEditor* activeEditor() const noexcept { return crossThread.activeEditor.load(); }

    /** Called by the editor as its teardown begins: the engine no longer reaches it. */
    void editorClosing (SelkorEditor& editor) noexcept;

    //==============================================================================
    // Diagnostics, settings and small services.
    // [2] Bodies: Engine/Core/SelkorEngineDiagnostics.cpp, Engine/Core/SelkorEngineSettings.cpp, and 1 more.

    /** Writes one diagnostic line, formatted with printf conventions into at most 1023 bytes and
        shortened to whole UTF-8. Outside text is never the format: logMessage ("%s", text).
        Not on the audio or MIDI threads. */
    static void logMessage (const char* format, ...)
       #if defined (__GNUC__)
        __attribute__ ((format (printf, 1, 2)))
       #endif
        ;

    /** The options of the shared user settings file, ~/.config/Ulmora/Selkor/ + "Selkor" + stem +
        ".settings.xml": one file for every instance and deliverable, so its writes take a lock that
        other processes respect. */
    static juce::PropertiesFile::Options sharedSettingsOptions (const juce::String& fileNameStem);

    /** Points the engine's settings at the shared settings file (the engine passes an empty stem). */
    void configureSettings (const juce::String& fileNameStem);

    /** Rereads the clock output ports from "rig/clockOutPorts": one port per line, blank lines
        dropped, every entry trimmed. Message thread. */
    void loadClockOutPorts();

    /** Where diagnostic lines go: the sink set here when there is one (debug builds and tests
        set one), else a debug build's debug output; the delivered builds drop them. The sink is
        called under a lock, one line at a time, from whichever thread logs. An empty sink
        removes it. */
    using LogSink = std::function<void (const juce::String& line)>;
    static void setLogSink (LogSink sink);

    /** Writes "rig/clockOutPorts", one port per line, when the settings file is available.
        Message thread. */
    void saveClockOutPorts();

    /** The standalone program's launch options, or the empty record in a plug-in. */
    const LaunchOptions& getLaunchOptions() const;

    /** The process's command-line arguments without the program's name in the standalone
        program; empty in a plug-in. */
    juce::StringArray getCommandLineArguments() const;

    /** "CLAP" for the CLAP build (the framework's undefined wrapper type), "APP" for the
        standalone program, else the framework's description of the wrapper ("VST3"). */
    juce::String wrapperName() const;

    /** The wrapper name, the version and the platform: "APP v2.0.0 (Linux x64)". */
    juce::String getBuildLine() const;

    /** True for an empty name and for the names in listedPortNames (case-sensitive). */
    bool isListedPortName (const juce::String& portName) const;

    /** The control surface's input and output port names ("midiControlInput" and
        "midiControlOutput" of the state); empty when none is chosen. Message thread. */
    juce::String getControlInputName() const;
    juce::String getControlOutputName() const;

    /** The side trees that travel with presets outside the state tree: before a pasted preset
        is applied, its "rigs" (or "pluginStates") child moves into the engine (the kept tree is
        dropped when the preset has none); saving or copying a preset appends the kept tree's
        XML as the element's last child. Message thread. */
    void takeRigs (juce::ValueTree& incoming);
    void takePluginStates (juce::ValueTree& incoming);
    void appendRigsXml (juce::XmlElement& element) const;
    void appendPluginStatesXml (juce::XmlElement& element) const;

    //==============================================================================
    // Saved state and shared small services. Message thread unless said otherwise.
    // [3] Bodies: Engine/SavedState/SelkorEngineSavedState.cpp, and 2 more.

    /** Prepares a whole state tree read from outside (a host's saved block, a preset, a paste)
        and applies it with applyStateTree: with takeRigs its "rigs" and "pluginStates" children
        move into the engine's side trees; a newer schema is reported with one line and one toast
        and loads anyway; the tree is upgraded, its frozen voices get their hues and its rhythm
        parts and those of its variants are completed (a file written elsewhere may lack voices);
        reason "preset" drops "virgin". The load is one undoable step when name is set and neither
        keepView nor noUndo is. Nothing fails. Message thread (a host's thread holding the message
        manager's lock). adoptsTree: the caller hands over a tree nothing else holds, which
        becomes the live state itself instead of a copy of it (see applyStateTree). */
    void loadState (juce::ValueTree tree, const juce::String& reason, const juce::String& source,
                    bool keepVariants, bool keepView, bool restartTimer, const juce::String& name,
                    bool noUndo, bool takeSideTrees, bool adoptsTree = false);

    /** For a restore: the live stored slot that reading this text gives, kept since the last
        restore read it from the same text and unchanged since, or an invalid tree. A node of
        the text being read names the slot; only "variant:" children of a root's "variants". */
    juce::ValueTree findRestoredSlot (const juce::ValueTree& node, const char* text, size_t numBytes);

    /** Puts in a restored tree, in place of each stored slot the reading left unread, the live
        slot that reading it gives, then keeps the text each stored slot was read from. The
        caller holds the parameter state's lock until the restored tree is the live one. */
    void adoptRestoredSlots (const juce::ValueTree& restored, std::vector<selkor::StateXmlReader::Element>& elements);

    /** Lists for the load that follows the stored slots whose lanes the reading of a restored
        tree brought to their lengths (messageThread.slotsWithLanesInShape); of those, the ones
        it changed (reshaped) give up their texts, which no longer read into them. */
    void noteSlotsWithLanesInShape (const juce::ValueTree& restored, std::vector<selkor::StateXmlReader::Element>& elements,
                                    const std::vector<juce::ValueTree>& reshaped);

    /** A live stored slot a restore reads another text into, taken out of the live state, with
        where it stood and the text the last restore read it from, to put it back as it was
        should the restore fail. */
    struct RecycledSlot
    {
        juce::ValueTree slot;
        int index = -1;
        std::vector<char> text;
    };

    /** For a restore: the live stored slot of a text's node type that the last restore read from
        another text, unchanged since and held nowhere else, taken out of the live state for
        the reading to read the new text into (see StateXmlReader::RecycledElementFinder), or an
        invalid tree. taken lists the slots a restore already uses. */
    juce::ValueTree recycleRestoredSlot (const juce::ValueTree& node, std::vector<juce::ValueTree>& taken,
                                         std::vector<RecycledSlot>& recycled);

    /** A restore that failed puts the slots it took back where they stood, each read again from
        its text (what the changed node held is let go), with their texts kept again. */
    void putBackRecycledSlots (std::vector<RecycledSlot>& recycled);

    // The halves of a host's save and restore that run where the state may be read and written:
    // on the message thread, or while the calling thread holds it still.
    void writeStateBlock (juce::MemoryBlock& destination, bool asMessageThread);
    bool restoreStateBlock (const void* data, int sizeInBytes);
    void handBackKeptStateBlock (juce::MemoryBlock& destination);
    void keepRestoreForMessageThread (const void* data, int sizeInBytes);
    void forgetWaitingRestore();
    void restoreKeptForMessageThread();

    /** Steps every outside tree takes before it is applied: a schema newer than this build's is
        reported (one log line, one toast), then the tree is upgraded and its frozen voices get
        their hues. */
    void reportSchemaAndUpgrade (juce::ValueTree& tree);

    /** The one merge by which a whole state replaces the live one. Root properties: view ones
        stay live (with keepView an incoming one wins), device and transport ones and "trigSeed"
        stay live, the rest stay live only while "settings/global/settings" is on (keepView counts
        as off). The live "unifiedLocal" survives the merge path (named or noUndo); keepVariants
        keeps the live "variants" and PATTERN, otherwise a queued future switch is dropped. Named
        without keepView and noUndo, it is one "preset-load" step between whole-tree marks
        (transactionOpen: the caller opened the step). restartTimer clears the history 100 ms
        later when the load is not undoable. Message thread, under the state lock. The tree is
        copied first, unless adoptsTree says that nothing else holds it or any of its nodes: then
        it is changed and taken as it is (a full state is millions of nodes). */
    void applyStateTree (const juce::ValueTree& tree, bool keepVariants, bool keepView, bool restartTimer,
                         const juce::String& name, bool transactionOpen, bool noUndo, bool adoptsTree = false);

    /** The instance-local child of the state root: never saved in a preset, stored in a
        variant, replaced by a load or taken from a bond snapshot. */
    static juce::Identifier unifiedLocalId() { return selkor::ids::unifiedLocal; }

    /** The live "unifiedLocal" child; created at the end of the root when missing and create is
        set, else invalid when missing. */
    juce::ValueTree getUnifiedLocalTree (bool create);

    /** Joins the named bond group (joinBond, claiming primary) or a group found on the bond
        (joinBondGroup); both return the bond's result code (0 joined) and write the membership
        into "unifiedLocal" whatever it is. leaveBond re-arms the bond service and writes it too. */
    int joinBond (const juce::String& groupName);
    int joinBondGroup (const juce::String& group);
    void leaveBond();

    /** The end of every start and join: on success casts the first free part (a standalone
        program without the hint casts nothing), sets the primary claim (1 when claiming),
        publishes the track name and refreshes the bond surface; then, whatever the result, writes
        the membership. Returns result. Every join goes in as bondTier. */
    int finishBondJoin (int result, bool hinted, bool claimPrimary);

    /** Writes the membership into "unifiedLocal" (created when missing) and refreshes the bond
        transport. */
    void writeBondMembershipToState();

    //==============================================================================
    // Variants (SelkorEngineVariants.cpp). Message thread.
    // [4] Bodies: Engine/Editing/SelkorEngineVariants.cpp, Engine/Core/SelkorEngineSmallServices.cpp.

    /** Switches to a slot: while the transport plays and the slot holds a pattern, queues it as
        "future" for playback to carry out (the current slot cancels the queue); otherwise switches
        now, creating the slot when needed. Nothing for a label that names no slot. */
    void queueVariantSwitch (const juce::String& label);

    /** Switches to a slot now, dropping any queued switch; nothing for a label that names no slot. */
    void switchVariantNow (const juce::String& label);

    /** The lowest slot that is not used and not the current one; -1 when all 127 others are. */
    int firstFreeVariant() const;

    /** Copies the current variant into the first free slot and returns its label; "" when none. */
    juce::String duplicateVariantToFreeSlot();

    /** The pattern menu: the PATTERN slot's label + " (current)" and the labels of used slots. */
    juce::StringArray listVariantLabels() const;

    /** Empties the current pattern as one "variant-new" step: every root child but "variants",
        "ledger", "sounds", "rigs", "pluginStates" and "unifiedLocal" goes and the parameters are
        seeded afresh. The stored slot of the current variant is untouched. */
    void newPattern();

    /** Hands the state a variant switch applied to playback: republishes the rhythm and chord
        patterns, syncs the voices and asks for a snapshot; a deferred switch builds it at once
        as the snapshot that waits for the next pass boundary. */
    void publishVariantSwitch (bool deferredSwitch);

    /** Forgets a switched pattern that waited for the pass boundary: its snapshot and routes. */
    void dropWaitingVariant();

    /** The demo-sound switch. Any thread. */
    bool isDemoSoundEnabled() const noexcept { return configuration.demoSound.load(); }

    /** Switches the demo sound (nothing when it cannot play): switching off cuts its sounding
        notes; the choice goes into "sound/demo" and the state's "unifiedLocal", and the host
        hears that the instance's non-parameter state changed. */
    void setDemoSoundEnabled (bool on);

    /** Writes "demoSound" into the state's "unifiedLocal" (created when missing) unless it
        already holds on; never through the undo manager. */
    void writeDemoSoundToState (bool on);

    /** Audio thread: lets the demo synthesizer play into the buffer's first channel and its
        second (the first again for a mono buffer) at the host transport's tempo. */
    void renderDemoSound (juce::AudioBuffer<float>& buffer) noexcept;

    /** The demo synthesizer's level meters: 0 melodic voices, 1 drums, 2 chords; any other
        index reads 0. Any thread may read them for display. */
    float getDemoMeter (int index) const noexcept;

    /** The current pattern name by the pattern target: 2 gives the pattern's name when the
        anti-pattern has the same one, else ""; 1 the anti-pattern's; any other the pattern's. */
    juce::String getPatternName() const;

    /** The lane 0..42 of an exact lane name ("automat1" is 11); -1 for any other name. */
    int laneIndexOf (const juce::String& laneName) const;

    /** True while this instance sends at least one part. Any thread. */
    bool emitsAnyPart() const noexcept { return getBondEmit() != 0; }

    /** After a trained melodic generation: stores side 1 (the pattern) or 2 (the anti-pattern)
        as a pattern file and names that side after the stored file, undoably; when nothing was
        stored the side keeps its name. */
    void storeAndNameGeneratedPattern (int side);

    //==============================================================================
    // Toasts and alert windows.
    // [5] Bodies: Engine/Core/SelkorEngineToasts.cpp.

    /** Queues a toast for the editor (at most 16 wait; the oldest gives way) and writes its
        diagnostic line. Locks and allocates: never from the audio or MIDI device threads,
        which report through the tick's queues. */
    void postToast (int kind, const juce::String& title, const juce::String& message = {},
                    const juce::String& actionLabel = {}, std::function<void()> action = {});

    /** Hands over every queued toast, oldest first, and empties the queue. Without anything
        pending it returns at once, without the lock. Message thread (the editor's timer). */
    std::vector<Toast> takeToasts();

    static constexpr size_t maxQueuedToasts = 16;

    /** An alert window in the program's colours (SelkorEngineAlertWindow.h). */
    class AlertWindow;

    //==============================================================================
    // Labels of the state.
    // [6] Bodies: Engine/Core/SelkorEngineLabels.cpp, Engine/Generation/SelkorEngineGeneration.cpp.

    /** The display name of lane 0..42 ("Mute" ... "Automation 32"); "lane " + the number
        otherwise. */
    juce::String laneDisplayName (int lane) const;

    /** The state's "chordSection", "melodicSection" and "rhythmSection"; empty when absent. */
    juce::String getChordSection() const;
    juce::String getMelodicSection() const;
    juce::String getRhythmSection() const;

    /** The state root's child "rhythm"; invalid while the state has none. On the message thread
        the node is cached and fetched again once it no longer hangs under the root; any other
        thread gets an invalid node, since the root's child list may be reallocated by an edit
        meanwhile (such readers take the audio-side tables instead). */
    juce::ValueTree rhythmTree() const;

    //==============================================================================
    // Rhythm voice settings, drum note maps, kits and the live voice table
    // (SelkorEngineVoiceSettings.cpp, SelkorEngineRhythmKits.cpp). Message thread. Voices are
    // 0..20; writers ignore any other voice number.
    // [7] Bodies: Engine/Editing/SelkorEngineVoiceSettings.cpp, and 5 more.

    /** The rhythm node's "steps" when above 0, else the generator's step count. */
    int getPatternLength() const;

    /** Copies voice 0..20 of a rhythm node (its settings and all 128 step records, empty ones
        beyond the node's length) into the audio-side table, then recounts the used channels. */
    void publishRhythmVoiceSteps (const juce::ValueTree& rhythm, int voice);

    juce::Colour rhythmVoiceColour (int voice);
    juce::Colour rhythmAccentColour() const;

    /** "rhythm/channel" clamped 0..16, 16 without settings. */
    int getRhythmChannelSetting();
    int getRhythmPartChannel();
    int getVoiceVelocityLow (int voice);
    int getVoiceVelocityHigh (int voice);
    /** The audio-side note when it is set, else storedOrMappedVoiceNote. */
    int getVoiceNote (int voice);
    /** The stored note, else the kit's note for the voice, else the drum note map's; -1 for none. */
    int storedOrMappedVoiceNote (int voice);
    bool isVoiceNoteSet (int voice);
    std::pair<int, int> voiceNoteRange (int voice) const;
    int getVoiceSteps (int voice);
    int getVoiceSwing (int voice);
    int getVoiceNudge (int voice);
    /** The voice's own hue, else its instrument family's. */
    int getVoiceHue (int voice);
    bool voiceHasOwnHue (int voice);
    int getStepHue (int voice, int step);
    bool stepHasOwnHue (int voice, int step);
    /** The stored instrument, else the named kit's or the default instrument of the voice. */
    juce::String getVoiceInstrument (int voice);
    juce::String getVoiceDisplayName (int voice);
    /** The note of the chosen drum note map, else the drum voice table's. */
    int drumNoteForInstrument (const juce::String& name);
    int drumNoteMapCount() const { return 4; }
    juce::String drumNoteMapName (int map) const;
    int getDrumNoteMap();
    juce::String getRhythmStyleSetting();
    /** "A", "B", "C" or "D" exactly as stored, else "X". */
    juce::String getRhythmTrainingSet();
    bool isClockOutPort (const juce::String& portName) const;

    void setRhythmChannel (int channel);
    void setVoiceVelocityLow (int voice, int velocity);
    void setVoiceVelocityHigh (int voice, int velocity);
    void setVoiceNote (int voice, int note, bool noteSet);
    void learnVoiceNote (int voice, int note) { setVoiceNote (voice, note, true); }
    void setVoiceInstrument (int voice, const juce::String& name);
    void setVoiceLabel (int voice, const juce::String& text);
    /** False with the reason in message (when given) for a voice outside 0..20, a hue outside
        -1..359 or one of the accent's amber; -1 gives the voice its family's hue back. */
    bool setVoiceHue (int voice, int hue, juce::String* message = nullptr, bool open = true);
    /** As setVoiceHue for one step of an existing rhythm node; the same hue again writes nothing. */
    bool setStepHue (int voice, int step, int hue, juce::String* message = nullptr, bool open = true);
    void setVoiceSwing (int voice, int swing, bool open = true);
    void setVoiceNudge (int voice, int nudge, bool open = true);
    void setVoiceSteps (int voice, int stepCount, bool open = true);
    void setDrumNoteMap (int map);
    void setRhythmStyleSetting (const juce::String& styleId);
    void setRhythmTrainingSet (const juce::String& name);
    void setClockOutPort (const juce::String& portName, bool on);

    /** Writes the remembered channel and velocity ranges into a rhythm node and applies the note
        map, through the undo manager. */
    void applyVoiceSettingsToPattern (juce::ValueTree rhythm);

    /** Colours again every frozen voice (of the tree's rhythm node and its variants') whose
        freeze colouring is missing. */
    void ensureFreezeHues (juce::ValueTree& tree);

    /** The hue of a step origin kind: 1 red, 2 blue, 3 the chord colour, 4 its accent; else -1. */
    int freezeStateHue (int state) const;

    /** Voice instruments, labels and notes to lay out at once; no instruments: no layout. */
    struct VoiceLayout
    {
        juce::StringArray instruments;
        juce::StringArray labels;        // empty entries, or none at all: no label
        juce::Array<int> notes;          // -1 entries, or none at all: the mapped note
        int voicesInUse = -1;            // -1: all
        bool resetNotes = false;
    };

    int rhythmKitCount() const;
    juce::String rhythmKitName (int kit) const;
    /** The kit named by "rhythm/map", -1 for none. */
    int namedRhythmKit();
    /** The kit the voices match in instruments, order and note map; -1 for none. */
    int currentRhythmKit();
    bool voicesMatchLayout (const juce::StringArray& instruments);
    /** One "rhythm-map" step; a kit outside 0..5 does nothing. */
    void selectRhythmKit (int kit);
    /** Under laneLock; opens its own transaction only for a non-empty action id. */
    void applyVoiceLayout (const VoiceLayout& layout, const juce::String& actionId);
    /** The rhythm node for writing: created when missing and brought to 21 voices of the
        pattern length with the remembered settings, then republished (all undoable). */
    juce::ValueTree editableRhythmTree();
    /** Seeds a node without voices from the named kit; false when it does nothing. */
    bool seedRhythmFromKit (juce::ValueTree rhythm, int stepCount);
    /** Gives every voice whose note the user did not choose the note of the chosen map. */
    void applyNoteMap (juce::ValueTree rhythm, juce::UndoManager* undo);

    /** True when the processor has at least one audio output channel. Any thread. */
    bool canPlayDemoSound() const;

    //==============================================================================
    // The bond: who leads, what this instance casts, and its place in the bond.
    // [8] Bodies: Engine/Bond/SelkorEngineBondCast.cpp, Engine/Bond/SelkorEngineBond.cpp, and 2 more.

    /** Bonded: whether the election chose this instance; not bonded: the stored "primary". Message thread. */
    bool isLead() const;
    /** Bonded, the standalone program and casting no part; as the last bond refresh found it. Any thread. */
    bool isPassiveStandaloneMember() const noexcept { return bondState.passiveStandaloneMember.load(); }

    /** True while the bond service's bus is joined, as the last membership change left it. Any thread. */
    bool hasBondBus() const noexcept { return bondState.bondBusJoined.load(); }

    /** The bond's periodic check (periodicBondCheck); true while bonded. Message thread. */
    bool maintainBond() { return periodicBondCheck(); }

    /** Tells the bond service that this instance's shareable state changed (markDirty); nothing
        without a service. */
    void noteLocalBondChange() noexcept;

    /** The parts this instance emits: three 16-bit channel groups (chord, melodic, rhythm).
        Bonded: "emit" of the bond node, else derived from its "role", 0 without the node; not
        bonded: every channel of every part (what an instance alone plays). Message thread. */
    std::uint64_t getBondEmit() const;

    static constexpr std::uint64_t allBondParts = 0xFFFFFFFFFFFFull;

    /** The bond service, created on first use with this engine as its host. Message thread. */
    Service::BrainSync& brainSync();

    /** The label that names this instance in a bond: "Selkor App" in the standalone program,
        else the host's name (empty when the host cannot be named). */
    juce::String bondDisplayLabel() const;

    /** The first emit bit (1, 2, 4) no other live member emits; 0 without a bond. */
    int currentEmitChoice() const { return firstFreePart(); }

    // The bond as the toolbars drive it: membership, cast, Director, start and join. Message thread.
    /** True while the bond service holds the bus of a joined bond. */
    bool isBonded() const;
    /** The joined bond's bus; null while not bonded. */
    BrainBus* bondBus() const;
    /** The role bits (1 chord, 2 melodic, 4 rhythm) in the bond node's "role"; 0 without it. */
    int getBondRole() const;
    /** Stores the low 48 bits as "emit" and the derived role bits in the bond node (created
        when missing), publishes them and refreshes the bond transport. */
    void setBondEmit (std::uint64_t emitMask);
    /** setBondEmit with every channel of each part whose bit is set; 0 casts nothing. */
    void setBondRoleBits (int roleBits);
    /** Every channel of each part whose role bit is set. */
    static std::uint64_t emitMaskForRole (int roleBits) noexcept;
    /** The role bits of an emit mask: a part's bit when any of its channels is set. */
    static int roleForEmitMask (std::uint64_t emitMask) noexcept;
    /** The first of melodic (2), chord (1) and rhythm (4) that no other live member casts; 0
        when all are cast or not bonded. */
    int firstFreePart() const;
    /** The Director among the bond's live members: consoles first, then flag holders by claim,
        then the oldest; found false without a bus or an eligible member. */
    LeadElection electLead() const;
    /** Bonded: holds the Director flag with a claim above every live member's. */
    void claimLead();
    /** Starts a new bond of that name with this instance as its first member (it claims), or
        joins the bond with that id (it does not); 0 on success, else the service's status.
        Both end in finishBondJoin. */
    int startBond (const juce::String& name);
    int joinExistingBond (const juce::Uuid& groupId);
    /** The trimmed track name; else the first "Bond n" (n = 1..9999) not taken (exact
        comparison); else "Bond". */
    static juce::String defaultBondName (const juce::String& trackName, const juce::StringArray& takenNames);
    /** Whether joining a bond would replace a piece of this instance's own: false while the
        piece is the freshly generated one; else a rhythm or chord node, or a melodic pattern
        not marked "init". */
    bool hasOwnPiece() const;

    // The bond command and summary for automation clients (SelkorEngineBondCommand.cpp). Message thread.
    struct BondCommandResult { bool ok = false; juce::String message; };
    /** Runs a bond action ("start", "join", "name", "cast", "direct", "break") with a JSON-like
        argument object ("name", "discard", "cast", "channels"; missing ones void) and answers in
        one sentence; a refusal (ok false) changes nothing. Never throws. */
    BondCommandResult bondCommand (const juce::String& action, const juce::var& arguments);
    /** The instance's bond state: "grouped", "kind", "hostName", "hostTrack", "hostColour"
        (when the host gave one), and while bonded "name", "members", "director", "cast",
        "channels" (parts cast on some channels only) and "console". */
    juce::var bondSummary() const;

    /** Writes "primary" and "primaryClaim" into "unifiedLocal", creating it when missing; while
        bonded also the Director flag and claim of the own slot. On a change the host hears of
        non-parameter state; then the bond transport is refreshed and a change message sent. */
    void setPrimaryClaim (bool primary, std::uint64_t claim);
    void setPrimary (bool primary, std::uint64_t claim) { setPrimaryClaim (primary, claim); }
    /** "primary" of the bond node; false without it. */
    bool getPrimary() const;

    //==============================================================================
    // Bond Lead election, shared transport and shared parameters (SelkorEngineBondLead.cpp,
    // SelkorEngineBondClock.cpp). Message thread unless said.
    // [9] Bodies: Engine/Bond/SelkorEngineBondLead.cpp, Engine/Bond/SelkorEngineBondMembership.cpp, and 1 more.

    /** The election over a member list: consoles (tier 2, console bit) by claim, then flag
        holders by claim (a tie keeps the lower slot), then the oldest by joined time (0 the
        latest; then the smaller dashed id), while no newcomer has still to prove itself alive.
        Self is passed over by age while passOverSelf is set. byAge tells which rule chose. */
    static LeadElection electLeadAmong (const std::vector<BondMember>& members, bool passOverSelf, bool* byAge = nullptr);
    /** Whether holder outranks a flag holder of that claim and joined time with that id:
        a higher claim; on equal claims a later join; then the dashed id that sorts first. */
    static bool bondHolderOutranks (const BondMember& holder, std::uint64_t ownClaim, std::uint64_t ownJoinedMs,
                                    const juce::Uuid& ownId);
    /** Bonded and holding the flag while a stronger holder exists: logs and gives the flag up. */
    void yieldIfOutranked();
    /** Bonded, without the flag, while no live slot shows it: takes it (claim 0) when the
        election by age chooses this instance, and logs. */
    void succeedByAge();
    /** Every 1.8 s: the own slot, the track name, succession, yielding, the can-drive byte, the
        console bit and a console's own clock. True while bonded. */
    bool periodicBondCheck();
    /** A console's own clock, running, stops as a stop outside a bond would stop it: sync type
        0 clears its run request (stopping the clock unless it follows the bond's), sync type 1
        asks the Link transport to resync; other sync types have no clock of their own. */
    void stopConsoleClock();
    /** Remembers when this instance re-entered a bond from a saved state without the flag
        (0 forgets it); the election passes it over for 3000 ms from then. */
    void noteBondReentryWithoutFlag (std::int64_t reenteredAtMs) noexcept { bondState.reenteredWithoutFlagMs = reenteredAtMs; }
    static constexpr std::int64_t bondReentryGraceMs = 3000;

    /** The parameter step of every bond tick: the Lead writes transpose, root key (rounded) and
        its input counters when they change; a follower applies a new shared record once. */
    void shareBondParameters (BrainBus& bus);
    /** Writes the two shared values, held to their parameters' ranges first (another process
        wrote them), into the state's PARAM nodes where they differ, without undo; the
        parameters follow their tree. */
    void applySharedParameterValues (int transpose, int rootKey);
    /** value held to the declared range of parameter id; unchanged for an id not declared. */
    int heldToDeclaredRange (const juce::String& id, int value) const noexcept;
    /** True for a PARAM node whose "id" is one of the bond's shared parameters. */
    static bool isBondSharedParameterNode (const juce::ValueTree& node);
    /** The Lead's input record; empty when not bonded. */
    BondPairRecord getBondDirectorInput() const;
    /** Whether any live member's processor can start and stop its host; false when not bonded. */
    bool anyMemberCanDriveHost() const;
    /** Bonded: asks the bond's host to start (true) or stop, and remembers the request. */
    void requestBondTransport (bool play);
    static int bondRequestKind (bool play) noexcept { return play ? 1 : 2; }
    bool isBondTransportRequestPending() { return bondTransportRequestStillPending(); }
    /** The bond's transport record as this instance reads it (readBondTransport). */
    BondTransport getBondTransport() const { return readBondTransport(); }

    // Bond membership: the instance's identity in its slot and the check that it still holds it. Message thread.
    /** 2 for the standalone program, else 1. */
    int bondTier() const noexcept { return isStandalone() ? 2 : 1; }
    /** The bus's members, or none while not bonded. */
    std::vector<BondMember> getBondMembers() const;
    /** Writes the track name into the own slot when bonded and it changed since the last write. */
    void publishBondTrackName();
    /** Writes the stored "primary" and "primaryClaim" into the own slot while bonded. */
    void publishBondFlags();
    /** Bonded without a slot: takes a new one and publishes emit, flags and track name again,
        or logs that the bond is full. */
    void ensureBondSlot();
    /** Refreshes hasBondBus from the service. */
    void updateBondBusFlag() noexcept;

    /** Refreshes the bond's indicators after a membership change; without a bond none show. */
    void refreshBondSurface() {}

    /** A 64-bit hash of the XML texts of the melodic pattern, the anti-pattern, the rhythm node
        and the chord node, each followed by "|" ("-|" for a missing node). Message thread. */
    std::uint64_t contentFingerprint() const;

    //==============================================================================
    // Notes and the keyboard displays.
    // [10] Bodies: Engine/Playback/SelkorEngineNoteRelease.cpp, Engine/Input/SelkorEngineNotes.cpp, and 1 more.

    /** Where a released or played note is shown from; it picks the queue the display reads. */
    enum class VisualKeyFrom
    {
        playback = 0,   // block processing: the first queue
        input = 1,      // MIDI input threads: the second queue
        immediate = 2   // shown at once on the message thread, else like input
    };

    /** Posts a three-byte note-on or note-off for the keyboard displays (anything else is ignored).
        The kind tells the display channel: 0 a MIDI channel (the argument), 1 an output side (the
        argument, 0 or 1), 2 a rhythm hit (sourceId: voice + 1 in bits 24-31, step + 1 in bits
        16-23), 3 anything else. From playback it goes to the audio queue; immediate on the message
        thread drains both queues and shows it at once; else the other queue. Never blocks, locks or
        allocates; a full queue drops the event and raises its overflow flag. */
    void feedKeyboardNote (int kind, int argument, const juce::MidiMessage& message, VisualKeyFrom from,
                           std::int64_t sourceId) noexcept;

    void postKeyByChannel (const juce::MidiMessage& message, int channel, VisualKeyFrom from) noexcept
    {
        feedKeyboardNote (0, channel, message, from, 0);
    }

    void postKeyBySide (const juce::MidiMessage& message, int side, VisualKeyFrom from) noexcept
    {
        feedKeyboardNote (1, side, message, from, 0);
    }

    void postRhythmKey (const juce::MidiMessage& message, VisualKeyFrom from, std::int64_t sourceId) noexcept
    {
        feedKeyboardNote (2, 0, message, from, sourceId);
    }

    void postOtherKey (const juce::MidiMessage& message, VisualKeyFrom from) noexcept
    {
        feedKeyboardNote (3, 0, message, from, 0);
    }

    /** feedKeyboardNote under the name the playback code uses. */
    void scheduleNoteEvent (int source, int value, const juce::MidiMessage& message,
                            VisualKeyFrom origin, std::int64_t stamp) noexcept
    {
        feedKeyboardNote (source, value, message, origin, stamp);
    }

    /** Message thread: shows every queued key event, both queues merged in the order they came;
        when either queue dropped events since the last drain, rebuilds the display instead of
        trusting what was shown (resetKeyboardDisplay). */
    void drainKeyboardQueues();
    void drainKeyDisplayQueues() { drainKeyboardQueues(); }

    /** Message thread: every key off and uncoloured, then each note held on a live input on
        channel 16 at velocity 0.8. */
    void resetKeyboardDisplay();

    /** The colour (ARGB) a rhythm hit's key is drawn in, from its source id: the step's hue, else
        the voice's, as rhythmVoiceColour gives it; 0 for id 0 or a voice outside 0..20. Message
        thread: the hues are read from the state. */
    std::uint32_t keyboardSourceColour (std::int64_t sourceId);

    /** Message thread: the editor marks the preset as modified, once it has been open for more than
        120 ticks (what an opening editor writes is no edit). The reason is not shown. */
    void notifyPresetModified (const juce::String& reason);

    /** Ends every note of one output's table: a sounding note's note-off goes into the buffer at
        sample 0 when its note-on went there and no device is given, and to the keyboard displays
        either way; then the note's timing fields become -1. A pending second strike without a
        sounding note is dropped silently. Audio thread, or under the processor's callback lock. */
    void releaseAllNotesOfOutput (juce::MidiOutput* output, Service::NoteStateTable& table,
                                  juce::MidiBuffer& midi) noexcept;

    /** Shows one released note on the keyboard displays: rhythm (2) and chord (3) notes as their
        part, any other source as a melodic note of that device. */
    void showNoteOff (const Service::NoteState& entry, const juce::MidiMessage& noteOff,
                      VisualKeyFrom origin) noexcept;

    /** Posts a note of a note-state source: rhythm (2) and chord (3) as their kind, any other
        source as the output side it names. */
    void postKeyOfSource (int source, const juce::MidiMessage& message, VisualKeyFrom from,
                          std::int64_t sourceId) noexcept;

    /** The block's note-off pass over every output's table (the engine has one). Audio thread. */
    void processScheduledNoteStates (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** One table's walk: second strikes and note-offs that fall inside the block are written at
        their offsets (when the note-on reached a buffer) and shown; the rest count down by the
        block length. Audio thread; no allocation. */
    void releaseScheduledNotes (Service::NoteStateTable& table, juce::MidiBuffer& midi, int numSamples) noexcept;

    /** The walk's step for one entry that has something to count down. */
    void countDownEntry (Service::NoteState& entry, juce::MidiBuffer& midi, int channel, int note, int numSamples) noexcept;

    /** Ends at once every sounding note due within threshold samples (every one for a negative
        threshold) and shows the note-offs. A note whose note-on reached a buffer must not hang in
        the receiver: inside a block its note-off goes to sample 0 of blockMidi; without one (the
        message thread) the entry is left due at 0, so the next block writes and shows it. */
    void releaseDueNotesOfOutput (juce::MidiOutput* output, Service::NoteStateTable& table, int threshold,
                                  VisualKeyFrom from, juce::MidiBuffer* blockMidi) noexcept;

    /** releaseDueNotesOfOutput over the engine's table; a negative now (every note) also tells the
        demo synthesizer to fall silent. In a block or under the processor's callback lock. */
    void releaseAllDueMidiNotesNow_ (int now, VisualKeyFrom from, juce::MidiBuffer* blockMidi = nullptr) noexcept;

    /** Releases every note due within threshold samples (-1: all): at once on the message thread,
        under the processor's callback lock; from any other thread by the next block. */
    void requestReleaseAllNotes (int threshold) noexcept;

    /** How a scheduler's note enters the note-state table. */
    enum class NoteEntryKind
    {
        step,       // a sounding note of the key ends one sample before the onset (at 0 for 0 or 1)
        audition,   // a sounding note of the key ends at 0, and the new note-on moves to sample 1
        chord       // as step, and the key's held chord flag goes with the note
    };

    /** One note a scheduler starts. */
    struct NoteEntry
    {
        int row = 0;              // the table's channel row, 0 to 15
        int channel = 1;          // the channel its events go out on in the buffer
        int note = 0;
        int position = 0;         // the note-on's sample in the block
        int due = 0;              // the note-off's sample, counted like position
        int velocity = 100;
        int source = 0;           // 0 melodic device A, 1 device B, 2 a rhythm voice, 3 the chord part
        int sourceChannel = 1;    // the logical channel of the step, before routing
        int retrigger = -1;       // a second strike's sample, -1 for none
        bool send = true;         // the emit mask lets the note-on into the buffer
        int shownChannel = 0;     // the channel the keyboards see it on; 0 shows nothing
        std::int64_t tag = 0;     // passed to the keyboards with the note-on
        NoteEntryKind kind = NoteEntryKind::step;
    };

    /** Every scheduler's one way of starting a note: meets a note-on of the key already in the
        buffer (strike, join or skip), ends a note still sounding, writes the note-on when send is
        set, tells the keyboards and fills the entry. Audio thread; allocates nothing. */
    Service::KeyStrike startNoteEntry (Service::NoteStateTable& table, juce::MidiBuffer& midi,
                                       const NoteEntry& start) noexcept;

    /** Raises the started-note counter of the part a note entry's source belongs to. Audio thread. */
    void countStartedNote (int source) noexcept;

    //==============================================================================
    // Lane records and the playback values the lanes read. Any thread: each reads atomics only.
    // [11] Bodies: Engine/Editing/SelkorEnginePatternLength.cpp, and 4 more.

    /** The lane's settings record (iterations, repeats, impact, threshold, pulses, rotation,
        baseline), or null for a lane outside 0..42 or one without a record. */
    const LaneSettingsRecord* getLaneSettings (int lane) const noexcept;

    /** The lane's deviation state record (seed, iteration, 2048 values), or null as above. */
    const LaneStateRecord* getLaneState (int lane) const noexcept;

    /** The stored value of a lane at a step of the pattern or the anti-pattern: for an automation
        lane on a rhythm voice's or the chord part's clock its own step, else the melodic step's;
        0 for a step outside 0..127 or a lane outside 0..42. */
    int getLaneStepValue (int step, int lane, bool antiPattern) const noexcept;

    /** The value of a parameter after the macros that target it; value itself when none does. */
    float modulatedParameterValue (const char* parameterId, float value) const noexcept;

    /** The pitch (semitones above the line's lowest octave) that key index key sounds under the
        root key, the pattern's or anti-pattern's root, the scale and the transposition. */
    int melodicNoteAt (int key, bool transpose, bool wrapTransposed, bool applyRootKey, bool applyScale,
                       bool antiPattern) const noexcept;

    /** The melodic pattern's length in steps, after the phrase zoom when zoomed (offset, when
        given, receives the zoomed window's first step). */
    int getPatternSteps (bool zoomed, int* offset) const noexcept;

    /** The same, never below 1. */
    int getPatternStepsAtLeastOne (bool zoomed = false, int* offset = nullptr) const noexcept;

    /** A rhythm voice's step count (its own length when shorter than the pattern), at least 1. */
    int getVoiceLength (int voice) const noexcept;

    /** The chord pattern's step count, 0 when it is empty. */
    int chordStepCount() const noexcept;

    /** The melodic swing of a step, in steps, from "SWING" and "SWING:GRID": the pinned snapshot's
        when the calling thread has one, else the live values. */
    double swingForStep (int step, int origin) const noexcept;

    /** The same from "RHYTHM:SWING" and "RHYTHM:SWING:GRID". */
    double rhythmSwingForStep (int step, int origin) const noexcept;

    /** A swing amount in percent and its grid choice. */
    struct SwingSetting { float amount; std::int32_t grid; };

    /** The melodic and the rhythm swing playback reads: the snapshot's (null: the live values). */
    SwingSetting melodicSwing (const EngineSnapshot* snapshot) const noexcept;
    SwingSetting rhythmSwing (const EngineSnapshot* snapshot) const noexcept;

    /** Where melodic step starts, in steps from its grid position: its swing plus its micro-timing
        / 384, the anti-pattern's where the pattern lane fires at that step and pass. Every
        scheduler and the offline renderer take this one offset; 0 for a length of 0 or less. */
    double stepTimeOffset (int step, int origin, int length, int pass, int absoluteStep) const noexcept;

    /** The micro-timing (-192..191, 1/384 of a step) stepTimeOffset adds: the anti-pattern's where
        the pattern lane fires at that step and pass, else the pattern's. 0 for a length of 0 or less. */
    int stepMicroTiming (int step, int origin, int length, int pass, int absoluteStep) const noexcept;

    /** Milliseconds until the current pass of the pattern ends; -1 while the clock does not run. */
    double msUntilPatternEnd() const noexcept;

    /** The automation clock code of the sequencer the editor shows: 16 + the rhythm voice in the
        rhythm view, 32 in the chord view, else 0 (the melodic clock). */
    int shownSequencerClock() const noexcept;

    /** value taken to the nearest multiple of 1 / divisions, halves away from zero; value itself
        when divisions is not positive. */
    static double snapToGrid (double value, double divisions) noexcept;

    /** Hands a switch to the variant of a pattern label to the variant manager, which makes it
        one undoable "variant-switch"; mode 1 creates the slot first. Message thread. */
    bool switchVariant (const juce::String& label, int mode);

    /** The engine's user settings; its user settings file may be absent. Message thread. */
    Service::UserSettings& getApplicationProperties() noexcept;

    //==============================================================================
    // Shared settings the preferences change: each writes its key to the user settings file
    // when there is one and takes effect at once. Message thread.
    // [12] Bodies: Engine/Editing/SelkorEngineTrigConditions.cpp, Engine/Core/SelkorEngineSettings.cpp, and 2 more.

    /** Macro assignments global (true) or stored per preset and pattern; "settings/global/macros". */
    void setGlobalMacros (bool global);

    /** Instance settings global (true) or stored per preset; "settings/global/settings". */
    void setGlobalSettings (bool global);

    /** The incoming note channel (-1 none, 0 Omni, 1..16; anything else is taken as Omni): the
        tree's "channelInputNotes" without an undo step, the routing default and
        "settings/input/notes/channel". */
    void setIncomingNoteChannel (int channel);

    /** Asks the next block to start or stop the clocks: the one way a thread other than the audio
        thread starts or stops them. A later request replaces one not yet taken. Any thread. */
    void requestTransportChange (bool start) noexcept;

    /** The seed of every trig-condition chance: the pinned snapshot's, else the live "trigSeed". */
    std::uint32_t getTrigConditionSeed() const noexcept;

    /** The condition records of the first count (at most 128) melodic steps: the pinned
        snapshot's, else the live ones. */
    void copyStepConditions (Utility::Trig::TrigCondition* records, int count) const noexcept;

    /** Audio thread, each block the melodic part plays: keeps the previous-pass result of the
        melodic line's conditions, then its playback table, for a line of length steps. */
    void updateMelodicPreviousPass (int length) noexcept;
    void updateMelodicConditions (int length) noexcept;

    /** Message thread, before the melodic steps are painted: the editor's table, filled only
        while the transport runs. */
    void updateMelodicEditorConditions (int length) noexcept;

    /** The condition records of the first count (at most 128) steps of a rhythm voice; a voice
        outside 0..20 gives neutral records. */
    void copyVoiceConditions (int voice, Utility::Trig::TrigCondition* records, int count) const noexcept;

    /** A rhythm voice's previous-pass result and playback tables, kept on the audio thread in the
        voices' evaluation order, neighbour conditions reading what the neighbour voice (-1: none)
        decided; the editor's form on the message thread, filled only while the transport runs.
        The list form takes each voice's own length and the voice before it as neighbour. */
    void updateVoicePreviousPass (int voice, int length) noexcept;
    void updateVoiceConditions (int voice, int length, int neighbour) noexcept;
    void updateVoiceEditorConditions (int voice, int length, int neighbour) noexcept;
    void updateVoiceEditorConditions (const int* voices, int count) noexcept;

    /** Whether a voice's conditions mute step of a line of length steps: the playback table with
        an absolute step (0 or more), the editor's while only the transport runs, else false. */
    bool voiceMuteOverlayAt (int voice, int step, int length, std::int64_t absoluteStep) const noexcept;

    /** Audio thread, at a start: no pass is remembered, no previous pass and no fill. */
    void forgetTrigConditionPasses() noexcept;

    /** One rhythm voice's condition tables, as the melodic line's, with the per-step results its
        neighbour reads and whether any of its steps carries a condition. */
    struct VoiceConditionTables
    {
        std::array<std::atomic<std::uint8_t>, 128> playback {};
        std::array<std::atomic<std::uint8_t>, 128> editor {};
        std::array<std::atomic<std::uint8_t>, 128> playbackResults {};
        std::array<std::atomic<std::uint8_t>, 128> editorResults {};
        std::atomic<bool> playbackActive { false };
        std::atomic<bool> editorActive { false };
        std::atomic<std::int32_t> rememberedPass { -1 };
        std::atomic<bool> previousPassResult { false };
    };

    /** The number of whole passes of divisor steps played, never below 0. */
    int getPlayPosition (int divisor) const noexcept;

    //==============================================================================
    // Audio-side pattern tables. Publishing copies the patterns and routes of the state tree
    // into the sequencers' atomic tables and binds their lanes. Message thread only.
    // [13] Bodies: Engine/Snapshots/SelkorEnginePublishing.cpp, Engine/Playback/SelkorEngineChordScale.cpp.

    /** Binds the chord steps and deviation lanes (creating missing lane nodes and growing them to
        ITERATIONS x the step count), then marks the channel mask for a recount. */
    void publishChordPattern();

    /** Republishes the chord pattern, asks for a new snapshot and raises panelsRefreshPending;
        returns that flag's previous value. */
    bool chordPatternChanged();

    /** The rhythm pattern length: the pinned snapshot's when the calling thread has one, else
        the published one; at least 1. Never reads the tree, so any thread may ask. */
    int getRhythmPatternLength() const noexcept;

    /** The scale in effect as pitch classes: the chord "genScale" when it is 0..37, else
        "SCALE:MODE"; the root is the chord root key, 0..11. Any thread. */
    selkor::ScaleNotes getCurrentScale (int& rootKey, int& scaleIndex) const noexcept;

    /** A MIDI output is closing: every stored pointer to it is cleared by compare-and-exchange
        (the 16 device slots, lines A, B and C, the voices, the control outputs and their names)
        and outputsChanged is raised. */
    void onOutputRemoved (juce::MidiOutput* output);
    void forgetMidiDevice (juce::MidiOutput* output) { onOutputRemoved (output); }

    /** Empties the 16 device slots, their count and both companion arrays. Any thread. */
    void resetInputNoteSlots() noexcept;

    /** The channels line 0 (device A) or 1 (device B) sends on: from its channel as many as its
        "distribute" code spreads over, minus the channels the instance already uses; the line's
        channel alone when nothing is left. Any thread. */
    std::uint16_t voiceSendChannels (int line) const noexcept;

    /** Reads whether lines A and B are played by their device; returns line B's previous flag. */
    bool refreshLineDeviceOwnership();

    /** Recounts the channels the instance sends on: the rhythm channel, each voice that sounds,
        devices A and B when they do not spread and the chord channel (a negative chordChannel:
        "CHORD:CHANNEL") when the chord part has steps. A changed mask asks for one routing
        refresh. Message thread. */
    void updateUsedChannelMask (int chordChannel);

    /** Under the processor's callback lock: puts the learned scale back into row 37 when the
        chord scale holds it in the backup, and forgets the chord scale. Message thread. */
    void restoreLearnedScale();

    /** Under the processor's callback lock: the learned scale (the backup while the chord scale
        holds row 37, else row 37). Message thread. */
    void learnedScale (int (&out)[12]);

    //==============================================================================
    // Voice key tags: one 64-bit word marking which voice and note a key event belongs to.
    // Bits 16-23 the note + 1, 24-31 the voice + 1, 32-39 a level, 40-63 a 24-bit stamp.
    // [14] Bodies: Engine/Input/SelkorEngineVoiceKeys.cpp, Engine/Editing/SelkorEngineVoiceSettings.cpp.

    static std::uint64_t makeVoiceKeyTag (std::uint32_t stamp, int level, int voice, int note) noexcept;
    static int voiceOfKeyTag (std::uint64_t tag) noexcept;
    static int noteOfKeyTag (std::uint64_t tag) noexcept;
    static int levelOfKeyTag (std::uint64_t tag) noexcept;
    static std::uint32_t stampOfKeyTag (std::uint64_t tag) noexcept;

    /** a when b is 0, or when a is set, both carry one stamp and a's level is the lower; else b. */
    static std::uint64_t preferKeyTag (std::uint64_t a, std::uint64_t b) noexcept;

    /** (a - b) modulo 2^24 lies in 1..0x7FFFFF: a is the later of two wrapping stamps. */
    static bool isNewerStamp (std::uint32_t a, std::uint32_t b) noexcept;

    /** What the last key event said about a voice. */
    struct VoiceKeyRecord
    {
        std::int32_t voice = -1;
        std::int32_t level = 0;
        std::uint32_t stamp = 0;
        juce::Colour colour;
        bool colourValid = false;
    };

    /** A record with a voice first; then, for equal stamps, the lower level; else the newer stamp. */
    static bool keyRecordBefore (const VoiceKeyRecord& a, const VoiceKeyRecord& b) noexcept;
    static VoiceKeyRecord emptyVoiceKey() noexcept { return {}; }

    /** Stores the voice's tag into lastVoiceKeyTag, keeping what preferKeyTag keeps. Any thread. */
    void recordVoiceKey (int voice, int note, std::uint32_t stamp) noexcept;

    /** The voice's last level, -1 for a voice above 20. */
    int voiceLastLevel (int voice) const noexcept;

    /** The display colour of a voice's hit: the hue of step (0..127) when it has one, else the
        voice's, at full saturation and half brightness; colourValid false for a voice outside
        0..20. Message thread: the hues are read from the state. */
    VoiceKeyRecord rhythmVoiceColour (int voice, int step);

    /** rhythmVoiceColour of the voice and step a packed flash value carries. Message thread. */
    VoiceKeyRecord rhythmFlashColour (std::uint64_t packed);
    VoiceKeyRecord describeLastVoiceKey();

    //==============================================================================
    // Speed factors, step timing and part readers. Any thread, lock-free: each answers from the
    // calling thread's pinned snapshot when there is one, else from the live values.
    // [15] Bodies: Engine/Playback/SelkorEngineSpeed.cpp, Engine/Playback/SelkorEngineChordPlayback.cpp, and 1 more.

    /** Steps per sixteenth note: "SPEED" / "RHYTHM:SPEED" index k gives 2^(k - 4), "CHORD:SPEED"
        2^(k - 7); an index outside the choices gives 1 (1/16 for the chord). */
    static float speedFactorForIndex (int index) noexcept;
    static float chordSpeedFactorForIndex (int index) noexcept;

    /** 15000 / (factor x bpm) ms; 0 when either is not above 0. */
    static double stepLengthMs (double factor, double bpm) noexcept;

    float getMelodicSpeedFactor() const noexcept;
    float getRhythmSpeedFactor() const noexcept;
    float getChordSpeedFactor() const noexcept;
    double getMelodicStepMs() const noexcept;
    double getRhythmStepMs() const noexcept;

    bool isMelodicMuted() const noexcept;
    bool isRhythmMuted() const noexcept;
    bool isChordMuted() const noexcept;

    /** One chord step as an offline render reads it from the live chord table. */
    struct ChordStepOffline
    {
        bool sounds = false;                     // the block is not a rest
        std::int32_t extraSteps = 0;             // the block's length in steps minus 1
        bool legato = false;                     // the block's last step is legato
        std::int32_t blockStart = -1;            // the block's first step, -1 for a rest
        std::array<std::int32_t, 8> notes {};
        std::int32_t noteCount = 0;
        std::int32_t scaleMode = 0;              // the block's "couple" choice
        bool retrig = false;                     // the "retrig" lane fired
        std::int32_t velocity = 0;               // 1..127; 0 leaves the block without notes
    };

    /** The chord of chord step absoluteStep (counted over passes) from the live chord table,
        exactly as the block processing plays it (ChordStepEvaluation): lanesInUse, what
        chordLanesInUse reports, makes no lane play that playback leaves out. Any thread but the
        audio thread; takes the render lock. */
    void chordStepOffline (int absoluteStep, const std::array<bool, 6>& lanesInUse, ChordStepOffline& out);

    /** What the chord evaluation reads besides the live chord table: transposition and
        velocities. */
    ChordStepEvaluation::Settings offlineChordSettings() const noexcept;

    /** For each chord deviation lane, whether any chord step takes part in it. */
    void chordLanesInUse (std::array<bool, 6>& flags) const noexcept;

    /** The chord events of the first steps chord steps, times in chord steps, in the order they
        were made (the caller sorts them); empty for no steps, a chord part without steps or with
        more than 128, or "CHORD:MUTE". Any thread but the audio thread. */
    std::vector<ChordNoteEvent> renderChordEvents (int steps);

    /** One coupling per step of a melodic line of count steps, following the chord steps that
        sound under it in order; empty entries when the chord part is muted or has no steps or
        more than 128. Off the audio thread (clip rendering and export). */
    std::vector<ChordCoupling> couplingsForMelodicLine (int count);

    /** The melodic scale a chord block leaves: whether the chord scale holds row 37, the root
        shift while the line follows the chord root, and the row itself (the learned scale while
        the chord scale is off). */
    struct ChordScaleStep
    {
        bool active = false;
        std::int32_t rootShift = 0;
        bool followsRoot = false;
        selkor::ScaleRow row {};

        bool operator== (const ChordScaleStep& other) const noexcept
        {
            return active == other.active && rootShift == other.rootShift && followsRoot == other.followsRoot
                && row == other.row;
        }
    };

    /** For each of count melodic steps, the chord scale playback leaves when that step plays,
        following the chord steps under the line at the two parts' speeds; every entry off (the
        learned scale) when the chord part is muted or has no steps or more than 128. Any thread
        but the audio thread; takes the render lock. */
    std::vector<ChordScaleStep> chordScalesForMelodicSteps (int count);

    /** "CHORD:LENGTH" after the macros, / 100, within 0..1; 0.5 without the parameter. */
    float getChordLength() const noexcept;

    /** The same from a given parameter value; null stands for a missing parameter. */
    float chordLengthOf (const std::atomic<float>* parameterValue) const noexcept;

    /** "CHORD:VELOCITY" after the macros, within 0..100; the stored chord velocity without it. */
    int getChordVelocity() const noexcept;

    /** "CHORD:KEY" rounded, within 0..11; 0 without the parameter. */
    int getChordKey() const noexcept;

    /** "CHORD:SCALE" rounded when it is 1..36, else fallbackIndex within 0..37. */
    int getChordScaleIndex (int fallbackIndex) const noexcept;

    /** Steps until all active lanes line up again: the least common multiple of their pass cycles,
        at least 1, saturated at the 32-bit maximum. */
    int getPatternCycleLength() const noexcept;
    int getPatternCycleLength (int unused) const noexcept { juce::ignoreUnused (unused); return getPatternCycleLength(); }

    /** The least common multiple of the cycles (each at least 1), saturated at the 32-bit maximum;
        1 for none. */
    static int patternCycleLengthOf (const int* passCycles, int count) noexcept;

    static std::int64_t greatestCommonDivisor (std::int64_t a, std::int64_t b) noexcept;
    /** The least common multiple of |a| and |b|; 0 when either is 0. */
    static std::int64_t leastCommonMultiple (std::int64_t a, std::int64_t b) noexcept;

    /** An active lane and the passes it takes to repeat. */
    struct LaneCycle
    {
        std::int32_t lane = 0;
        std::int32_t passCycle = 1;
        bool isAutomation = false;
    };

    /** The 11 fixed lanes and every automation lane with an output type on the melodic clock
        (clock code 15 or less), each with its pass cycle: 1 when its ITERATIONS is 1, else
        iterations x repeats, both after the macros, halves to even, within 1..16. Returns the
        number written, at most capacity. */
    int collectLaneStates (LaneCycle* out, int capacity) const noexcept;

    /** Whether the phrase lane fires at the step folded into the window (length at least 1). */
    bool patternLaneFires (int step, int start, int length, int pass, int extra) const noexcept;

    /** The companion clock device is never attached in this build. */
    bool isTandrelClock() const noexcept { return false; }

    // Guided tour: the Tandrel-mode flag the toolbar help reads, and the flag the editor's
    // re-layout raises after a view change. One byte each; any thread.
    bool isTandrelMode() const noexcept { return tandrelMode.load() != 0; }
    void setTandrelMode (bool on) noexcept { tandrelMode.store (on ? 1 : 0); }
    std::atomic<std::uint8_t> tandrelMode { 0 };
    std::atomic<std::uint8_t> refreshed { 0 };

    //==============================================================================
    // Playback snapshots. A build on the message thread fills one of six preallocated buffers
    // and publishes it by pointer; block processing and MIDI input pin one per thread through
    // three hazard slots and read it without locks. Every other thread reads the live values.
    // Each hazard slot names the thread that reads through it, so a thread finds its pin in the
    // engine's own table: thread-local storage would be allocated on a thread's first block in a
    // plug-in opened with dlopen.
    // [16] Bodies: Engine/Snapshots/SelkorEngineSnapshot.cpp.

    /** A pin of this engine that its thread has set aside for a nested one. */
    struct SnapshotPin
    {
        std::int32_t slot = -1;           // the hazard slot it keeps claimed, -1 for none
    };

    /** Message thread: copies every playback value into a free buffer (one neither current,
        pending, pinned nor being handed over) and publishes it: as the pending snapshot when
        asPending, else as the current one, which drops a snapshot still waiting (it is older).
        With no free buffer nothing is written and the rebuild flag is raised again. */
    void buildSnapshot (bool asPending);

    /** Makes a pending snapshot current and raises snapshotSwapped; false when none waited, when
        a newer build became current meanwhile, or when another thread is taking it right now. The
        audio thread calls it at a pass boundary (and re-pins), the tick while stopped. Lock-free. */
    bool takePendingSnapshot() noexcept;

    /** Called with the slot a snapshot just made current was built from: when that is the queued
        switch's slot, the queue is cleared (future index none, future flag 0). Lock-free. */
    void landQueuedVariantSwitch (std::int32_t playingVariant) noexcept;

    /** True while a built snapshot waits to become current. */
    bool hasPendingSnapshot() const noexcept { return crossThread.pendingSnapshot.load() != nullptr; }

    /** Pins the current snapshot for the calling thread, in the hazard slot it already holds or
        a free one; null when no hazard slot is free or publishing outran 16 re-reads, and the
        thread then reads the live values. */
    void pinSnapshot() noexcept;
    void unpinSnapshot() noexcept;

    /** The calling thread's pinned snapshot of this engine, or null. */
    const EngineSnapshot* pinnedSnapshot() const noexcept;

    /** Sets the calling thread's pin of this engine aside, its hazard slot still claimed, and
        leaves the thread unpinned; resumePin makes it the thread's pin again. Nested pins on one
        thread restore the outer pin this way. */
    SnapshotPin suspendPin() noexcept;
    void resumePin (const SnapshotPin& saved) noexcept;

    /** The snapshot the macro modulation reads: the pinned one, else the current one on the
        message thread (the builder's own thread, where no build can overwrite it), else null. */
    const EngineSnapshot* modulationSnapshot() const noexcept;

    static constexpr int snapshotPoolSize = 6;
    static constexpr int numHazardSlots = 3;
    static constexpr int maxPinAttempts = 16;

    //==============================================================================
    // Undo and redo. Message thread only.
    // [17] Bodies: Engine/Undo/SelkorEngineUndo.cpp, Engine/Undo/SelkorEngineActions.cpp, and 1 more.

    /** Seals the open transaction, then undoes one step under the change reason "undo" (the
        source is the step's action id), rebinds the cached values and arms the routing refresh:
        an undo may have replaced whole subtrees. Rebinds even when nothing could be undone. */
    void undo();

    /** The same forwards under the reason "redo". Never seals: an edit still open stays open. */
    void redo();

    /** Undoes the newest step as undo does, but leaves nothing to redo in its place: the steps
        that could be redone before it began come back, and nothing else. For an edit the program
        made and takes back itself (the guided tour's demonstrations). When that cannot be done
        safely (the step is no longer the open one, or the framework may hold an older branch
        set aside), it is an ordinary undo, which leaves the step to redo. */
    void undoWithoutRedo();

    /** Undoes or redoes up to count steps as one move whose source is count + " steps to " + the
        action id of the last step it passes. Nothing for a count below 1 or nothing to move. */
    void undoSteps (int count);
    void redoSteps (int count);

    /** Puts a note that is not an undo step at the front of the history list (action id
        "record", the text as label, the lines as its arguments); the list keeps the newest 64. */
    void addHistoryRecord (const juce::String& text, const juce::StringArray& lines);
    void recordEvent (const juce::String& text, const juce::StringArray& lines) { addHistoryRecord (text, lines); }

    /** The state listener's hand-over of a write: when it opens a transaction nobody named, derives
        an action id and a label from the node and property (empty for a child added or removed)
        and posts one adoptForeignTransaction for the whole burst. Message thread. */
    void nameForeignTransaction (const juce::ValueTree& tree, const juce::Identifier& property);

    /** The posted half: names the open transaction when it holds actions and still has no name
        of ours, and records it as a begun action would be. */
    void adoptForeignTransaction (const juce::String& actionId, const juce::String& label);

    /** The action id and label an unnamed write to this node and property stands for. */
    std::pair<juce::String, juce::String> describeForeignWrite (const juce::ValueTree& tree,
                                                                const juce::Identifier& property) const;

    /** Adds an undoable mark to the open transaction around a change that replaces or rebuilds
        large parts of the tree: an opening mark (closing false) refreshes the derived state when
        the transaction is undone, a closing mark when it is redone. Returns the undo manager's
        result. Message thread. */
    bool addWholeTreeMark (bool closing);

    /** Rebuilds what the engine derives from the tree (variants, routing, channel mask, ledger,
        rhythm voices) after the tree changed wholesale. Message thread. */
    void refreshAfterWholeTreeChange();

    /** Makes replacement the live state, as one undoable action of the open transaction that
        holds the state it replaced: undo and redo exchange the two. Returns the undo manager's
        result. Message thread. */
    bool replaceLiveStateUndoably (const juce::ValueTree& replacement);

    /** Makes state the live state and hands back the one it replaced, heard as a change of
        every child of the root. Message thread. */
    void exchangeLiveState (juce::ValueTree& state);

    /** Adds an undoable action for a change that lives outside the tree: perform runs at once and
        again on redo, revert on undo. Returns the undo manager's result. Message thread. */
    bool performCallbackAction (std::function<void()> perform, std::function<void()> revert);

    //==============================================================================
    // Transport: tempo, time signature, play and stop, and the held input chord.
    // [18] Bodies: Engine/Playback/SelkorEngineTransport.cpp, Engine/Input/SelkorEngineLiveInput.cpp, and 5 more.

    /** The cached tempo. Any thread. */
    double getBpm() const noexcept;

    /** The tempo an incoming MIDI clock plays at, as last measured over a quarter note (the
        default tempo before any); what plays while the sync source is 2. Any thread. */
    double measuredClockTempo() const noexcept;

    /** The user's tempo, undoable: fast repeated changes (less than 400 ms apart) stay one step
        labelled with the last tempo. Stored as given; the audio side clamps what it reads.
        Message thread. */
    void setTempo (double bpm);

    /** A tempo from the host or a clock. With a snapshot pinned (the audio thread) it is only left
        in pendingTempo for the tick; otherwise it is written straight into the state, without undo.
        Either way the transport takes it. Any thread. */
    void setHostTempo (double bpm);

    /** The user's time signature, undoable; a part below 1 or the pair in force already is
        ignored. Message thread. */
    void setStandaloneTimeSignature (int numerator, int denominator);

    /** Puts a pair in force: transport, engine, state (without undo) and the user settings.
        Message thread. */
    void applyTimeSignature (int numerator, int denominator);

    /** The standalone's transport commands; a passive bond member hands them to the bond.
        stopOwnClock is stop without the bond. Message thread. */
    void play();
    void stop();
    void stopOwnClock();
    void togglePlay();

    /** Return the playback markers to their values for a start or a stop: no allocation, no lock,
        and repeating a call changes nothing. The audio thread: a stop of a running clock also
        ends the notes still sounding, at the first sample of the block's output. */
    void preparePlay() noexcept;
    void prepareStop() noexcept;

    /** The host stopped processing (a deactivation, a reset): the notes still sounding end at
        sample 0 of the next block, the first one a host passes on after it. Any thread. */
    void releaseResources() noexcept;

    /** The pass boundary: makes a pending snapshot current; a queued pattern switch whose
        snapshot was not ready becomes due at once (the future flag). */
    void applyPendingNow();

    /** Takes a pending snapshot and moves this thread's pin onto it; false when none was taken. */
    bool swapInPendingSnapshot() noexcept;

    /** A queued switch that missed its pass boundary lands in the first block after its snapshot
        is ready, instead of a pass later. Audio thread, at the start of a block. */
    void takeDueVariantSwitch() noexcept;

    /** Carries out a queued pattern switch (the future index) once: while the transport plays,
        the target becomes the live state now and its snapshot waits for the pass boundary, so
        the boundary only swaps it in; while stopped, it switches at once. Message thread. */
    void carryOutQueuedVariantSwitch();

    /** True when the processor runs as the standalone program. */
    bool isStandalone() const noexcept;

    // Top toolbar switches: the Fill flag and whether a bonded host can be driven.
    /** While set, steps with a Fill condition play and Not Fill steps rest. Any thread. */
    bool fillActive() const noexcept;
    /** Flips the Fill flag in one atomic read-modify-write, so that a start clearing it on the
        audio thread in between is never written back. Message thread. */
    void flipFillActive() noexcept;
    /** Whether some member of the bond can start and stop its host's transport when asked. */
    bool canBondDriveHost() const;

    /** Updates the pass display: after delayMs on the message thread when it is above 0 (nothing
        once the engine is gone), else at once on the message thread, and from any other thread
        by a flag the tick takes. Raises the tick's step-advanced flag. */
    void updateCurrentPass (bool showBubble = false, int delayMs = 0);

    /** The notes held on the live input (at most 8) and whether they are latched by the pedal. */
    struct HeldInput
    {
        std::int32_t count = 0;
        std::array<std::int32_t, 8> notes {};
        bool latched = false;
    };

    /** Never blocks: up to 8 attempts to read a record the writer did not touch meanwhile, then an
        empty one. Any thread. */
    HeldInput readHeldInput() const noexcept;

    /** The one writer's side (the MIDI input handling): publishes notes (count clamped to 0..8)
        and returns latched && count > 0; an unchanged record is not written again. */
    bool publishHeldInput (const std::int32_t* notes, int count, bool latched) noexcept;

    static constexpr int maxHeldInputNotes = 8;
    static constexpr int heldInputReadAttempts = 8;

    /** A key down on a MIDI channel (1..16). */
    struct ChannelKey
    {
        int channel = 1;
        int note = 0;
    };

    /** Message thread: the keys the live input's keyboard state shows down, channel by channel
        and note by note upwards. */
    std::vector<ChannelKey> liveInputKeysDown() const;

    /** Message thread: lets every key of the live input's keyboard state up, on all channels. */
    void clearLiveInputKeys();

    //==============================================================================
    // Listeners.
    // [19] Bodies: Engine/Core/SelkorEngineTick.cpp.

    /** The parameters' listener, any thread: it only records the change, since the framework
        calls it inside the parameter's listener lock, which the audio thread takes for every
        value event of its host. Off the message thread a declared id raises its flag and the
        any-pending flag; any other id goes to the tick as one command record (ids longer than
        63 bytes are dropped and counted). On the message thread (or a restoring thread acting
        for it) a declared id is queued with its value and whether an undo or redo made it,
        in the order changes come (a full queue falls back to the flag); nothing while state
        loads in bulk. The reactions run later, on the message thread, in deliverPendingParameterChanges
        and deliverRecordedParameterChanges: "CHORD:CHANNEL", "PATTERN", "MACRO:n", ":ITERATIONS",
        ":REPEATS", "SCALE:MODE" and "SCALE:KEY" react, and rhythm-voice parameter changes fold
        into one republication. An undeclared id named by the engine's own callers on the message
        thread reacts at once. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    //==============================================================================
    // Parameter routing, channel bookkeeping, the change log, the host track and small commands.
    // [20] Bodies: Engine/Core/SelkorEngineTick.cpp, Engine/Core/SelkorEngineStateListener.cpp, and 9 more.

    /** Message thread (or a thread holding it still), from the tick and before a save: runs the
        reactions of every change recorded since the last delivery: the message thread's in the
        order they came (deliverRecordedParameterChanges), then every flagged declaration once,
        with its current value, so a burst of changes on other threads between two ticks arrives
        as one. Nothing while state loads in bulk or a delivery runs (the flags wait). */
    void deliverPendingParameterChanges();

    /** Any thread, the audio thread among them (the CLAP wrapper's host value events): the
        parameter at parameterIndex (the processor's order) takes normalisedValue and its raw
        value follows at once, for the block, without the parameter's listener lock; its change
        is flagged for the tick as the parameter's listener would flag it, and the tick brings
        the state and the listeners up to date (deliverHostParameterValues). Never locks or
        allocates; false for an index that names no parameter of the state. */
    bool takeHostParameterValue (int parameterIndex, float normalisedValue) noexcept;

    /** Message thread (or a thread holding it still), from the tick, an offline block and a
        save: every value takeHostParameterValue took since the last call reaches the state, as
        the parameter state's own flush would write it, and the parameter's listeners (the
        editor's controls, the wrappers) hear of it. */
    void deliverHostParameterValues();

    /** The same for the changes the message thread recorded, in their order; the engine calls
        it once each write of a parameter node has reached the parameter, and before an undo, a
        redo, a save or a load, so that reactions keep their place among the edits as when they
        ran inside the framework's call. */
    void deliverRecordedParameterChanges();

    /** Message thread, for a block of a host's offline render before it pins its snapshot: the
        parameter changes since the last block reach the state, their reactions and a published
        snapshot at once, as the tick would bring them later (a host rendering on the message
        thread may not turn its loop at all). Nothing in real time or on another thread. */
    void applyParameterChangesOfOfflineBlock();

    /** A block of a host's offline render on another thread, when a parameter changed since the
        last block: the message thread runs applyParameterChangesOfOfflineBlock while the block
        waits, at most OfflineCatchUp::waitMs. The one place a block posts to the message thread
        and waits, and so the one exception to the audio thread's rules: a render that is not
        real time may wait for its automation. The request is a message made once with the
        engine (no std::function, no message made per request); posting it takes the
        framework's message queue lock, and that queue grows now and then. A real-time block
        never calls this. */
    void awaitParameterChangesOnMessageThread();

    /** Message thread: publishes one snapshot for every change since the last one, if any. */
    void rebuildSnapshotIfRequested();

    /** One of the six part parameters (PartTarget) after the macros; value itself for an index
        outside 0..5. Any thread. */
    double modulatedPartParameter (int index, double value) const noexcept;

    /** The macro descriptor of chord deviation lane 0..5 and setting 0..4 (iterations, repeats,
        impact, threshold, rotation); a neutral one (no target, no range) outside. Any thread. */
    const ModulationTarget& chordLaneMacroDescriptor (int lane, int setting) const noexcept;

    /** The distinct channels 1..16 a kind of part sends on, ascending: 0 the chord part, 1 the
        melodic devices (with the channels they spread over), 2 the rhythm part and its voices,
        muted or silent ones included. Message thread. */
    juce::Array<int> getChannelsInUse (int kind) const;

    /** "CHORD:CHANNEL" as the parameter holds it now. */
    int chordChannelParameter() const;

    /** Whether any step of the voice fires after its deviation lanes. Message thread. */
    bool voiceHasPlayedHits (int voice) const noexcept;

    /** Up to count (held to 1..64) entries of the change journal, newest first, each an object
        with "number", "at" (ISO 8601), "origin" and "detail". Message thread. */
    juce::var recentChanges (int count) const;

    /** The host track's name; empty when the host reports none. Message thread. */
    void setTrackName (const juce::String& name);
    const juce::String& getTrackName() const noexcept { return messageThread.trackName; }

    /** The host track's colour as ARGB and whether the host reports one; without one the value
        means nothing. Written on the message thread, read by any. */
    struct HostTrackColour
    {
        std::atomic<std::uint32_t> argb { 0 };
        std::atomic<bool> present { false };
    };

    /** Re-seeds melodic lane 0..42 as one undo step "melodic-dice"; an index outside the lane
        table does nothing and opens no transaction. Message thread. */
    void diceMelodicLane (int lane);

    /** x unchanged for the window 0..100, else lo + (hi - lo) x clamp (x, 0, 100) / 100, with a
        and b held to 0..100 and sorted. */
    static double scalePercentIntoRange (double value, int boundA, int boundB) noexcept;

    /** A melodic device's routes: entry 0 its default output, entries 1..16 the outputs of the 16
        channels, each with whether its notes leave on the step's own channel (else channel 1).
        Route resolution writes them; any thread reads. */
    struct MelodicRouteTable
    {
        std::array<std::atomic<juce::MidiOutput*>, 17> outputs {};
        std::array<std::atomic<bool>, 17> usesStepChannel {};
    };

    /** The message thread's reactions by id, run when a recorded change is delivered; byUndoRedo
        for a change an undo or redo made, whose reaction writes nothing into the history. */
    void runParameterReaction (const juce::String& parameterId, float newValue, bool byUndoRedo);
    void reactToParameterChange (const juce::String& parameterId, float newValue, bool byUndoRedo);
    void reactToPatternParameter (float newValue, bool byUndoRedo);
    void reactToLaneIterations (const juce::String& parameterId, float newValue, bool byUndoRedo);

    /** The state listener's part for a written "PARAM" node of the root: the value reaches its
        parameter (as the framework's own listener would hand it on) and the recorded changes
        are delivered. Message thread or a restoring thread acting for it; nothing while
        state loads in bulk. */
    void reactToParameterNodeWrite (const juce::ValueTree& node);

    /** Construction: the table takeHostParameterValue reads. */
    void indexHostParameters();

    /** Any thread: declaration's change flag and the any-pending flag, for the tick. */
    void flagParameterChange (std::int32_t declaration) noexcept;

    /** The message thread, or a host's thread restoring a state while it holds it still. */
    bool isMessageThreadOrActingForIt() const noexcept;

    /** The state tree's reactions. Any thread that changes the tree: off the message thread they
        only write atomics and leave commands for the tick. Each change is reported once to the
        change bookkeeping, as content or as view-only (SelkorEngineStateListener.cpp). */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void noteStatePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property);
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** MIDI device threads: the clock input and the two control inputs; other ports are ignored. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    //==============================================================================
    // Work that the state binding, playback and the tick take over.
    // [21] Bodies: Engine/Snapshots/SelkorEnginePublishing.cpp, Engine/Editing/SelkorEngineImports.cpp, and 7 more.

    void connectValues();

    /** Completes a new or applied state from the declaration list: missing parameters with their
        defaults, out-of-range values reset, short or invalid deviation lanes refilled from their
        seeds (seed set), macros complete, both melodic sides present, root children nothing
        declares removed, a valid current slot; then binds the cached values again. Nothing goes
        through the undo manager, and a second run changes nothing. Message thread, under
        laneLock. */
    void ensureParameters (juce::ValueTree& state, bool seed, bool routing, bool saveMacros, bool melodicDefaults);

    /** Writes the engine's routing values into a state root (all six with overwrite, "virtualMidi"
        1 when forced; else only those that read empty, "outputMode" never), gives "seedA", "seedB"
        and "trigSeed" a valid seed when they read 0 or less, "channelA" and "channelB" the
        engine's when missing, and drops every root property the root may not hold ("version" and
        "demoSound" stay). Message thread; no undo. */
    void applyRoutingSettings (juce::ValueTree& state, bool overwrite, bool forceVirtualMidi);

    /** The "trigSeed" a state without one gets: always the same, in 1..1073741823. */
    static std::int32_t defaultTrigSeed() noexcept;

    /** Gives both melodic sides stepCount fresh empty steps, works out their root keys, seeds
        every lane and fills the automation lanes from their names, clears the current preset
        and pattern names and binds the state again. Every write goes through the undo manager;
        undoable opens "melodic-empty" first (else the writes join the open transaction). */
    void initMelodicPatterns (juce::ValueTree& state, int stepCount, bool undoable);

    /** Gives the anti-pattern as many fresh muted steps as the pattern has; nothing while the
        pattern is empty. */
    void initAntiPattern (juce::ValueTree& state, juce::UndoManager* undo);

    /** Starts an empty preset as one "preset-new" step: every root child but the bond
        membership goes (root properties stay), the current names are cleared and the state is
        seeded afresh; the unsaved mark is cleared. Message thread. */
    void newPreset();

    /** Clears the current preset and pattern names and announces "new-preset"; no undo. */
    void markNewPreset();

    /** Land parsed MIDI inside the caller's transaction (actionId and label open it unless a
        gesture is open; the commands inside add to it). importMelodicSteps writes side 0 (the
        pattern, both sides rebuilt at the records' length first) or 1; importRhythmVoices
        returns the voices found; importChordSteps the records written, -1 without a chord
        pattern. Message thread. */
    void importMelodicSteps (const std::vector<MelodicStepWrite>& records, int side, const juce::String& actionId,
                             const juce::String& label);
    int importRhythmVoices (const std::vector<RhythmLaneWrite>& records, const juce::String& actionId,
                            const juce::String& label);
    int importChordSteps (const std::vector<ChordStepWrite>& records, bool clearFirst, const juce::String& actionId,
                          const juce::String& label);

    /** The voice a name stands for, in display order: the first whose label (its instrument
        without one) equals it in any letter case, else the first whose instrument equals it,
        else a name of digits only as a voice index below the voice count; -1 for none. */
    int rhythmVoiceByName (const juce::String& name);

    void syncRhythmVoices();

    /** The routes the live state gives every rhythm voice and line. Message thread. */
    EngineSnapshot::Routes resolvePlaybackRoutes();

    /** The routes playback reads now. Any thread. */
    EngineSnapshot::Routes livePlaybackRoutes() const noexcept;

    /** Points every route that differs at the routes given. Lock-free (the audio thread calls it
        when a snapshot from a pass boundary brings its own). */
    void adoptPlaybackRoutes (const EngineSnapshot::Routes& routes) noexcept;

    void resetPlaybackPosition();
    void reconcileRhythmStyleChoice() { syncRhythmStyleFromState(); }
    void reconcileMelodicStyleChoice() { syncMelodicStyleFromState(); }
    void publishRhythmPattern (int count);
    /** True when the last whole rhythm publish read the state as it is now: no change heard since,
        the same "rhythm" node and melodic length, and no snapshot pinned. Message thread. */
    bool rhythmPublishIsCurrent() const;

    /** Rebuilds the rhythm step cache from the published voices when it is marked dirty, and
        clears the mark. Message thread; publishing and every snapshot build call it. */
    void rebuildRhythmStepCache() noexcept;
    void onSnapshotTick();
    void onMidiDeviceListChanged() { noteMidiDeviceChange(); }
    void midiDevicesChanged (int eventCount) { flushMidiDeviceChanges (eventCount); }
    void refreshStyleOrigin();

    //==============================================================================
    // The style-origin record and first-start content. Message thread.
    // [22] Bodies: Engine/Generation/SelkorEngineStyleOrigin.cpp, Engine/Generation/SelkorEngineFirstContent.cpp.

    /** Records in "styleOrigin" that sequencer ("rhythm", "melodic" or "chord") uses or used the
        style, with the provenance the library knows of it, and with wrote that the style wrote
        the part; then drops the sequencer's earlier styles that never wrote and keeps at most
        four that did. A style the library does not know gets no new entry unless it wrote, and
        an existing entry of one keeps its values. The id "all" (the trained rhythm's every-style
        filter) is no style and records nothing. */
    void recordStyleOrigin (const juce::String& sequencer, const juce::String& styleId, bool wrote,
                            juce::UndoManager* undo);

    /** recordStyleOrigin for the rhythm, melodic and chord rows: the current style, then the
        style that wrote the part when there is one. */
    void recordStyleOrigins (juce::UndoManager* undo);

    /** Fills a state that was never filled ("virgin" 1) once: seeded lanes, random automation
        lanes and routing seeds, generated chords, rhythm and melody with only the melody
        playing, the style origins recorded, no undo history, and the content remembered as the
        fresh piece. Nothing with "--no-greet-with-content" or on any other state. */
    void greetWithContent();

    //==============================================================================
    // The message-thread tick, change bookkeeping, posted calls and coalescers.
    // [23] Bodies: Engine/Core/SelkorEnginePostedCalls.cpp, Engine/Input/SelkorEngineDevices.cpp, and 4 more.

    /** Marks the snapshot for a rebuild and counts the change; on the message thread it also
        journals where the change came from and, for the user's changes, records the gesture in
        the generation ledger. Any thread: off the message thread only the flag and counters. */
    void noteStateChanged (bool fromUser);

    /** Any thread: asks once for a routing refresh (the rhythm voices and output routes re-synced)
        or a style-origin refresh on the message thread. Requests before it runs give one call;
        the call clears its flag before it works, so a request made meanwhile asks again. */
    void armRoutingRefresh_();
    void armStyleOriginRefresh_();

    /** Message thread: the texts of work still pending ("routing refresh", "Loading Styles", ...). */
    juce::StringArray pendingWorkReasons();

    /** Audio and MIDI device threads: leaves a command for the next tick. False, and the drop
        counted, when the queue is full. Never blocks or allocates. */
    bool postCommand (const EngineCommand& command) noexcept;

    /** Any thread: the next tick refreshes the editor's transport controls. */
    void requestTransportRefresh() noexcept { crossThread.transportRefreshRequested.store (true); }

    /** Message thread: remembers a bond transport start or stop this instance asked for, so the
        pending work lists it until the bond shows it, or for at most 1500 ms. */
    void noteBondTransportRequest (bool expectPlaying);

    /** Message thread: the device-list notification. Notes which names appeared or vanished and
        opens or extends the burst that the coalescer reports once it has settled. */
    void noteMidiDeviceChange();

    /** Message thread: writes one line for a settled burst of eventCount notifications. */
    void flushMidiDeviceChanges (int eventCount);

    /** Message thread: compares the MIDI device lists now instead of at the next poll, which
        waits several seconds while the MIDI system cannot be opened; a device menu that opens
        calls it, so that it shows what is there. */
    void checkMidiDevicesNow() { messageThread.midiDeviceListConnection.checkNow(); }

    /** The names worth reporting: no empty or blank names, each once, never the program's own ports. */
    static juce::StringArray reportableMidiDeviceNames (const juce::StringArray& names);

    /** True for "RHYTHM:" + a voice label "L1" to "L21" + two more ":"-separated parts. */
    static bool isRhythmVoiceParameterId (const juce::String& parameterId);

    /** Milliseconds of a clock that never goes back; tests set monotonicClock. */
    std::int64_t monotonicNowMs() const;

    /** Sets the change reason, counts it and sends a change message. Message thread. */
    void broadcastChangeReason (const juce::String& reason);

    /** The bond's shared transport as this instance sees it; invalid while not bonded. Any
        thread, the audio thread included: a non-blocking sequence read of the mapped page that
        neither locks nor allocates. */
    BondTransport readBondTransport() const noexcept;
    /** Bonded with a change not yet published (or a failed publish to retry). */
    bool bondPublishPending() const;
    void refreshEditorTransportControls();

    //==============================================================================
    // Binding the cached values to the state tree. Message thread only: each binding listens to
    // its node. None writes the tree except where said.
    // [24] Bodies: Engine/Core/SelkorEngineBindings.cpp, Engine/Core/SelkorEngineConnect.cpp.

    /** In the standalone program a non-zero root "syncType" is set back to 0, without undo (the
        standalone always runs its own clock); a plug-in keeps it. */
    void enforceStandaloneSyncType();

    /** Binds "windowWidth" and "windowHeight", defaulting to "window/width" and "window/height"
        of the user settings, else 1140 by 520. */
    void bindWindowSize();

    /** The state root's child whose "id" is parameterId, from a cache that is built from the root
        on first use, or by the seeding of a state just put in (a later child with the same id
        wins), and emptied when the state is replaced; an id the cache lacks is searched for and
        added, unless no child came, went, moved or took an id since the cache was built whole.
        Invalid when there is none. */
    juce::ValueTree parameterNode (const juce::String& parameterId);

    /** The declared default of a parameter id; 0 for an id nothing declares. */
    float getParameterDefault (const juce::String& parameterId);

    /** Bind a cached value to a property of the parameter node of an id (an invalid node when there
        is none), defaulting to the declared default (truncated for the integer form). */
    void bindParameterInt (CachedInt& cached, const juce::String& parameterId, const juce::Identifier& property);
    void bindParameterFloat (CachedFloat& cached, const juce::String& parameterId, const juce::Identifier& property);
    void bindParameterText (CachedText& cached, const juce::String& parameterId, const juce::Identifier& property,
                            const juce::String& defaultText);

    /** The seven settings of a lane: its id + ":ITERATIONS", ":REPEATS", ":IMPACT", ":THRESHOLD",
        ":PULSES", ":ROTATION", ":BASELINE", in the record's order. */
    void bindLaneParameters (LaneSettingsRecord& record, const juce::String& laneId);

    /** Binds "seed", "iteration" and the values of a lane's deviation node (getDeviationLane: the
        automation lane's for "automat" names in any letter case, else the melodic one); a missing
        node binds nothing. */
    void loadDeviationLaneState (const juce::ValueTree& state, LaneStateRecord& record, const juce::String& laneName);

    /** Binds "seed", "iteration" and the values of a lane's deviation node; gives the number of
        "step" children among the values bound. valuesStandBound: the values were found bound
        as they stand (every child a step), so they are not walked again. */
    int bindDeviationLaneNode (juce::ValueTree& node, LaneStateRecord& record, bool valuesStandBound = false);

    /** Brings every lane's value list to iterations x length entries (at most 2048), drawing new
        entries from the lane's seed; writes the tree without undo. stepCount 0 or less takes the
        melodic step count, at least 1. With bindLanes each lane is then bound as
        loadDeviationLaneState binds it. */
    void refreshDeviationLaneLengths (int stepCount, bool bindLanes = false);

    /** Brings a lane tree's "step" children to count (clamped to 0..2048): surplus ones go from the
        end, missing ones get draw i of the seed's percent table. Other children stay. */
    void writeLaneSteps (juce::ValueTree laneTree, int count, juce::int64 seed, juce::UndoManager* undo);

    /** Binds one lane value, or the trig condition and micro-timing, of melodic step index on side
        "pattern" or "antiPattern"; a step the side lacks is left as it is. */
    void bindMelodicStepValue (CachedInt& cached, int index, const juce::Identifier& laneName, const juce::Identifier& side);
    void bindMelodicStepExtras (MelodicStepRecord& record, int index, const juce::Identifier& side);
    void bindMelodicPatternStep (int index);
    void bindMelodicAntiPatternStep (int index);

    /** The automation lane record of lanes 11..42, null otherwise. Any thread (its numbers). */
    AutomationLaneRecord* getAutomationLane (int lane) noexcept;
    const AutomationLaneRecord* getAutomationLane (int lane) const noexcept;

    /** The record of an automation lane that runs on a rhythm voice's or the chord part's clock;
        null for any other lane. Any thread. */
    const AutomationLaneRecord* followingAutomationLane (int lane) const noexcept;

    /** Binds an automation lane record to the lane node of that name; a missing node leaves the
        record as it was. */
    void bindAutomationLaneMap (AutomationLaneRecord& record, const juce::String& laneName);
    /** The same binding, for callers that have just written a lane's device fields or steps and
        want the record to read them; the lane id in any letter case ("AUTOMAT3", "automat3"). */
    void importDeviceParameterMap (AutomationLaneRecord& record, const juce::String& laneId) { bindAutomationLaneMap (record, laneId); }

    /** Binds the six settings of every chord and rhythm voice deviation lane, and a macro's record
        (index 0..15) to its "MACRO:" + (index + 1) node. */
    void bindChordDeviationParameters();
    void bindRhythmDeviationParameters();
    void bindMacro (int index);

    //==============================================================================
    // Lane commands. Message thread.
    // [25] Bodies: Engine/Generation/SelkorEngineGeneration.cpp, Engine/Editing/SelkorEngineLanes.cpp, and 1 more.

    /** Writes a step's lane value through the undo manager: a followed automation lane's own step
        (created when missing; 0 removes the value), else the melodic step's. Out of range: nothing. */
    void setLaneStepValue (int step, int lane, int value, bool antiPattern);

    /** Refills every assigned automation lane with random values, as one undoable action. */
    void generateAutomationLanes();

    /** Reseeds the deviation values of every assigned automation lane, as one undoable action, and
        rebinds when any was; returns how many were. */
    int generateAutomationGates();

    /** The automation lane the editor shows: the stored one when assigned, else the lowest assigned
        one, else -1. Any thread. */
    int shownAssignedAutomationLane() const noexcept;
    int assignedAutomationLaneCount() const noexcept;

    /** Writes "value" of a lane's step as text with two decimals and a "." whatever the locale
        (at or below -1024, or not finite: the empty text), appending empty steps up to it and
        binding the appended ones. The step is taken modulo 256. The lane child is "automation:"
        + the name in lower case, for any of the 43 lane names; another name writes nothing. */
    void writeLaneStepValue (juce::ValueTree& state, const juce::String& laneName, int step, float value,
                             juce::UndoManager* undo);

    /** Binds an automation lane's step records firstStep..endStep - 1 to the lane's steps; other
        lanes are left alone. */
    void rebindLaneStepCache (const juce::String& laneName, int firstStep, int endStep);
    void rebindLaneSteps (const juce::String& laneName, int firstStep, int endStep)
    {
        rebindLaneStepCache (laneName, firstStep, endStep);
    }

    /** Replaces a lane's steps by random values 0..100 (two decimals), under laneLock: as many as
        the clock it follows has steps, else the generator's live step count, else the melodic
        pattern's (nothing when that is empty too). A seed of 0 draws from the calling thread's
        generator. Rebinds afterwards when writeSettings is set. */
    void randomiseLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo,
                             bool writeSettings, juce::int64 seed);

    /** Replaces a lane's steps by "0.00" values, under laneLock, counted as randomiseLaneSteps
        counts them; nothing when the count is 0. */
    void zeroLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo);
    void createAutomationLaneSteps (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager* undo)
    {
        zeroLaneSteps (state, laneName, undo);
    }

    /** How many steps the lane fillers write: the followed clock's length for an automation lane
        that follows one, else the generator's live step count. */
    int laneFillStepCount (const juce::String& laneName) const noexcept;

    /** Sets a parameter through the state: its "PARAM" child's "value", undoably and inside the
        caller's transaction, with ownWriteGuard raised; a parameter without a child is set
        directly, notifying the host. Message thread only. */
    void setParameterChildValue (const juce::String& parameterId, float value);

    /** Sets a property of a lane child (created when missing). Setting "sequencer" from outside
        16..47 into 16..31 or 32..47 moves the gates the melodic steps hold under the lane's name
        into the lane's own steps. */
    void setLaneProperty (juce::ValueTree& state, const juce::String& laneName, const juce::Identifier& property,
                          const juce::var& value, juce::UndoManager* undo);
    void removeLaneProperty (juce::ValueTree& state, const juce::String& laneName, const juce::Identifier& property,
                             juce::UndoManager* undo);

    /** Sets the output window (0..100, ordered) of automation lane 11..42 and pulls its baseline
        into it; undoable opens "automation-range" when a bound changes, otherwise the writes join
        the transaction the caller holds open (a drag's). Other lanes: nothing. */
    void setAutomationRange (int lane, int minimum, int maximum, bool undoable);

    /** Writes an integer aspect ("key", "octave", "mute" ...; any case) of melodic step n (mod 256)
        on side 0 (the pattern) or 1 (the anti-pattern), appending steps with -1 up to it. An
        empty aspect is refused with a log line. */
    void setPatternStepValue (juce::ValueTree& state, const juce::String& aspect, int step, int value,
                              juce::UndoManager* undo, int side);

    /** Brings the generator settings and the shared settings file into step: the live step count
        and the melodic pattern's temperature (1..5, else 1) are stored. Message thread. */
    void syncGeneratorSettings();

    /** Posts syncGeneratorSettings to the message thread; the posted call does nothing once the
        engine is gone. Message thread or workers; never the audio or MIDI threads. */
    void syncGeneratorSettingsAsync();

    /** Opens a lane command's named transaction, unless a knob gesture's transaction is open. */
    void beginLaneCommand (const juce::String& actionId);

    //==============================================================================
    // Macros.
    // [26] Bodies: Engine/Parameters/SelkorEngineMacros.cpp, SelkorEngine.cpp.

    /** A stored setting after the macros that target it (by the slot's mask, else by the target
        text), bent towards the top or the bottom of its range by their average pull. Not clamped.
        Any thread; never blocks. */
    float modulatedValue (const char* id, bool useSlot, std::int64_t slot, bool rangeKnown, float rangeMinimum,
                          float rangeMaximum, float stored) const noexcept;

    /** modulatedValue with a resolved target's fields. */
    float modulatedValue (const ModulationTarget& target, float stored) const noexcept;

    /** modulatedValue against the macros of the given snapshot (null: the live macro records). */
    float modulatedValueIn (const EngineSnapshot* snapshot, const char* id, bool useSlot, std::int64_t slot,
                            bool rangeKnown, float rangeMinimum, float rangeMaximum, float stored) const noexcept;

    ModulationTarget resolveModulationTarget (const char* id) const;

    /** Recomputes every slot's macro mask from the 16 macros' targets. */
    void rebuildModulationSlots();

    enum class MacroSync
    {
        saveToSettings,
        loadFromSettings
    };

    /** Copies macro macroNumber (1..16; 0 = all) between the tree and the user settings, under
        laneLock; saving macroNumber n stores value rather than the node's. Without user
        settings it does nothing. */
    void syncMacrosWithSettings (juce::ValueTree& state, MacroSync direction, int macroNumber, float value);

    /** The macro branch of a parameter change: on the message thread, with "settings/global/macros"
        true, a "MACRO:" + n change is saved with its value rounded to 5 decimals. */
    void saveMacroToSettings (const juce::String& parameterId, float newValue);

    /** What a macro holds: its knob's real value and the range, target and label it carries. */
    struct MacroState
    {
        float value = 0.0f;
        float minimum = 0.0f;
        float maximum = 0.0f;
        juce::String target;
        juce::String label;
    };

    /** Turns macro macroNumber (1..16) to value, snapped to the knob's range, and gives the
        knob's resulting value; nothing for another number, a value that is not finite or a
        missing parameter. Message thread only. */
    std::optional<float> setMacroValue (int macroNumber, float value);

    /** Macro macroNumber (1..16) as it stands; nothing for another number. Message thread only,
        since the target and label are texts. */
    std::optional<MacroState> getMacroState (int macroNumber) const;

    //==============================================================================
    // MIDI input: the clock input and the control surface on the two control inputs.
    // [27] Bodies: Engine/Input/SelkorEngineMidiInput.cpp.

    /** Where a message came from: the clock input or one of the two control inputs. */
    enum class MidiInputSource
    {
        clock,
        control1,
        control2
    };

    /** MIDI device threads: handles one message of a known source with the snapshot pinned for
        its length. Writes only the controller table, sustainHeld, remoteSwitch, the clock record,
        the playing flag and releaseAllRequested; everything else goes to the tick as commands. */
    void handleMidiInput (MidiInputSource source, const juce::MidiMessage& message) noexcept;

    /** One controller message of the control surface; a channel outside 1..16 or a number or
        value outside 0..127 is ignored (after the sustain pedal has been noted). */
    void handleControlChange (int channel, int controller, int value) noexcept;

    /** Controllers 6 and 8 as -100..100 around 63; halves round to the even neighbour. */
    static int bipolarControllerValue (int value) noexcept;

    /** What macro channel (0..15) aims at: 0x10000 + (voice - 1) x 16 + row for a rhythm voice's
        deviation lane ("RHYTHM:L3:accent"), the lane 0..42 whose parameter prefix precedes the
        first ":" ("OCTAVE:THRESHOLD"), else -1. Message thread (the target is text). */
    int macroTargetLane (int channel) const;

    /** The target's mode (after the first ":") is "baseline", in any case. Message thread. */
    bool isBaselineTarget (int channel) const;

    static constexpr int rhythmTargetBase = 0x10000;

    /** The rows of a rhythm voice's deviation lanes, in the order target codes count them. */
    static constexpr std::array<const char*, 4> rhythmLaneRows { "trigger", "accent", "ratchet", "humanize" };

    /** The parameters a control surface sets on a rhythm voice's deviation lane. */
    enum class RhythmLaneParameter
    {
        iterations,
        repeats,
        impact,
        threshold,
        pulses,
        rotation
    };

    /** Leave the tick a change or a roll of the rhythm deviation lane a target code names; codes
        that name no voice 1..21 and row 0..3 are ignored. Any thread. */
    void applyMacroCCToRhythm (int target, RhythmLaneParameter parameter, int value) noexcept;
    void applyMacroCCDiceToRhythm (int target) noexcept;

    /** The control surface's trigger of macro channel (0..15): rolls or generates what the
        macro's target names. Message thread. */
    void triggerMacroTarget (int channel);

    /** Fills every step of a lane with random values 0..100, through the undo manager. Message
        thread. */
    void laneCommandById (const juce::String& laneId);

    /** Keeps the controller pairs 1/33 in step with the macros while a control output is open,
        so the surface's next move is compared against the current value. Message thread. */
    void seedRemoteMacroValues();

    /** The seed itself, whether or not a control output is open; control changes may arrive on
        the control inputs' thread meanwhile. */
    void writeRemoteMacroPairs() noexcept;

    /** Runs the message-thread body of a controller action of macro index (0..15). */
    void runControlSurfaceAction (int macroIndex, int controller, int value);

    //==============================================================================
    // Commands of the note keyboard that drives the user interface state. The audio side posts
    // them as records; their bodies run in the tick.
    // [28] Bodies: Engine/Core/SelkorEngineCommands.cpp.

    /** Any thread: the commands a held note asks for: a temperature for notes 84..95, a lane
        generation for notes 96..127 (lane note - 96) and an automation lane generation for notes
        112..127 (lane number note - 112); one note may ask for two. */
    void postHeldNoteCommands (int note) noexcept;

    /** Any thread: the user scale learned from the held notes (12 entries, each 0..255). False
        when the queue was full. */
    bool postUserScaleMap (const std::array<int, 12>& scaleMap) noexcept;

    /** Any thread: a step input's write of key and octave (stepping forward or back). */
    void postStepWrite (bool forward, int step, int key, int octave, bool antiPattern) noexcept;

    /** Any thread: the user scale goes back to the identity. False when the queue was full. */
    bool postUserScaleReset() noexcept;
    /** Any thread: "NOTE:ROOTKEY" (which 0) or "NOTE:TRANSPOSE" (which 1) goes to a plain value.
        The message thread sets it, since setting a parameter tells the host and its listeners
        under a lock. False when the queue was full. */
    bool postKeyParameter (int which, float value) noexcept;

    /** Message thread: the bodies of those commands. */
    void writeUserScale (const std::array<int, 12>& scaleMap);
    void writeStepKeyAndOctave (int step, int key, int octave, bool antiPattern);
    void generateAtTemperature (float newTemperature);
    void generateLaneFromKeyboard (int lane);
    void generateAutomationLaneFromKeyboard (int automationLaneNumber);
    void resetUserScale();

    /** Message thread: shows the pass in the editor; nothing while no editor is open. */
    void showCurrentPass (bool showBubble);

    //==============================================================================
    // Bond clock following. A console of a bond plays on the Lead's clock: the message thread
    // hands the Lead's record over, the audio thread advances the followed clock block by block.
    // [29] Bodies: Engine/Bond/SelkorEngineBondClock.cpp.

    /** Message thread: turns the Lead's record into a start, a stop or a position correction. */
    void applyBondTransport (const BondTransport& record);

    /** Message thread: a console's transport step: takes the Lead's tempo when it differs by more
        than 0.0005 bpm, then follows the record, valid or not. */
    void followLeadTransport (const BondTransport& record);

    /** Message thread: the transport step of every bond tick: the writer (the plug-in in the
        lowest slot) writes the record; a console follows it, with an epoch of its own that
        rises when the writer changes, its counter goes back or it starts playing. */
    void exchangeBondTransport (BrainBus& bus);

    /** Audio thread: advances the followed clock by one block, slewing towards a correction
        within a step and jumping beyond, and hands the position to the host transport. */
    void advanceBondTransport (int blockLength) noexcept;

    /** Message thread: after the bond changed: the emit mask, whether this instance is a console
        (a member that is not stops following) and whether it follows without leading. */
    void refreshBondTransport();

    /** The parts this instance emits to the bond; all 48 bits without a bond. Any thread. */
    std::uint64_t bondEmitMask() const noexcept { return bondState.bondEmit.load(); }

    /** The bond service's view of this engine. Message thread. */
    class BrainHost final : public Service::BrainSync::Host
    {
    public:
        explicit BrainHost (SelkorEngine& owner) noexcept : engine (&owner) {}

        std::uint64_t stateRevision() override;
        juce::ValueTree makeSnapshot() override;
        bool adoptSnapshot (const juce::ValueTree& snapshot) override;
        void exchangeTransport (BrainBus& bus) override;
        void shareParameters (BrainBus& bus) override;
        /** Kind 1 asks the processor's host to start, 2 and 3 to stop. */
        bool requestHostTransport (int kind) override;
        bool periodicCheck() override;
        void leftBond() override;

    private:
        SelkorEngine* const engine;
    };

    /** Grows with every change reported as content: what a bond shares. Any thread. */
    std::int64_t sharedChangeCount() const noexcept { return crossThread.contentEditCount.load(); }

    //==============================================================================
    // Nested types.
    // [30] Bodies: none (declarations, types and data only).

    /** Counts the host's parameter gestures, which group knob drags into one edit. */
    class KnobGestureListener final : public juce::AudioProcessorListener
    {
    public:
        explicit KnobGestureListener (SelkorEngine& owner) noexcept : engine (owner) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;

    private:
        SelkorEngine& engine;
    };

    /** The instance's undo history with named transactions. Its own limits are the framework's
        (30000 units, 30 transactions); the engine widens them right after construction.

        Every user edit is one transaction named "actionId|epochMs|label|context" when it begins
        (see TransactionName); the next named action first seals it, appending its action count
        and the units it took. Message thread only, except editRevision, which any thread may
        read. */
    class GestureUndoManager final : public juce::UndoManager
    {
    public:
        GestureUndoManager() : juce::UndoManager (30000, 30) {}
        ~GestureUndoManager() override = default;

        /** actionId + "|" + now + "|" + label + "|" + context, "|" removed from label and
            context; the action id is written unchanged. */
        juce::String makeTransactionName (const juce::String& actionId, const juce::String& label) const;

        /** Completes the open transaction when it holds actions: a name without "|" becomes a
            "global-edit" with the old name as its label; then the action count and the units
            used (never below 0) are appended, once. */
        void sealCurrentTransaction();

        /** Opens a named transaction, unless a knob gesture or grouped edit is open (its writes
            then join that transaction): seals the open one, begins the new one, notes the units stored,
            ends any coalescing, raises editRevision and remembers the action id. */
        void beginAction (const juce::String& actionId, const juce::String& label);

        /** Like beginAction, but a call with the same action id less than 400 ms after the
            previous coalescing call, while that unsealed transaction is still open and holds
            actions, only relabels it: a fast run of edits (tempo drags) stays one step. */
        void beginCoalescedAction (const juce::String& actionId, const juce::String& label);

        /** The bookkeeping of a begun named action: notes the units stored, ends any coalescing,
            raises editRevision and remembers the action id. */
        void noteBegunAction (const juce::String& actionId);

        /** Ends one level of a grouped edit; never below 0. */
        void leaveGesture() noexcept;

        /** A knob gesture or a grouped edit is open: commands then add to its transaction. */
        bool isGestureOpen() const noexcept
        {
            return gestureDepth > 0 || (knobGestureCount != nullptr && *knobGestureCount > 0);
        }

        /** Epoch milliseconds now, from epochClock when one is set. */
        std::int64_t nowMs() const;

        /** One edit made of several commands: opens the named action, then raises gestureDepth
            so the commands inside add to it; leaves the group however the scope is left. */
        class GroupedEdit
        {
        public:
            GroupedEdit (GestureUndoManager& manager, const juce::String& actionId, const juce::String& label);
            ~GroupedEdit();

        private:
            GestureUndoManager& undoManager;

            JUCE_DECLARE_NON_COPYABLE (GroupedEdit)
        };

        static constexpr std::int64_t coalesceWindowMs = 400;

        std::function<juce::String()> contextProvider;  // the context field of new names; empty gives ""
        std::atomic<std::int64_t> editRevision { 0 };    // raised each time a named action begins
        juce::String lastActionId;
        std::int32_t unitsAtTransactionStart = 0;
        std::int32_t gestureDepth = 0;                   // above 0 while a grouped edit is open
        const std::int32_t* knobGestureCount = nullptr;  // the engine's open knob gestures
        juce::String coalesceActionId;
        std::int64_t coalesceLastMs = 0;
        std::function<std::int64_t()> epochClock;        // tests inject time; empty reads the wall clock

        // The framework sets the redo steps aside when a new step's first action arrives and puts
        // them back only when that open step is undone alone; it never empties what it set aside
        // otherwise. Whether the open step began with steps to redo (so what is set aside is
        // exactly those), and whether an older set may still be there (an undo or redo left
        // steps to redo since the last time they were put back).
        bool redoStepsWhenBegun = false;
        bool setAsideMayHoldSteps = false;

        /** Notes that are not undo steps (isEvent set), newest first, at most maxHistoryRecords;
            the history panel merges them with the transactions by time. */
        std::deque<TransactionName> historyRecords;
        static constexpr size_t maxHistoryRecords = 64;
    };

    /** Folds rhythm-voice parameter changes into one republication of the rhythm pattern. */
    class RhythmConnectCoalescer final : public juce::AsyncUpdater
    {
    public:
        explicit RhythmConnectCoalescer (SelkorEngine& owner) noexcept : engine (owner) {}
        ~RhythmConnectCoalescer() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override { engine.publishRhythmPattern (-1); }

    private:
        SelkorEngine& engine;
    };

    /** Folds a burst of MIDI device-list changes into one handling. */
    class DeviceChangeCoalescer final : public juce::Timer
    {
    public:
        explicit DeviceChangeCoalescer (SelkorEngine& owner) noexcept : engine (owner) {}
        ~DeviceChangeCoalescer() override { stopTimer(); }

        /** Opens a burst or extends the running one, and polls it every 100 ms. */
        void noteEvent (std::int64_t nowMs);

        /** Ends the burst once it has been quiet for 400 ms or is 2000 ms old. */
        void timerCallback() override;

        static constexpr int pollIntervalMs = 100;
        static constexpr std::int64_t quietMs = 399;
        static constexpr std::int64_t longestBurstMs = 1999;

        bool pending = false;
        std::int32_t eventCount = 0;
        std::int64_t firstEventMs = 0;
        std::int64_t lastEventMs = 0;

    private:
        SelkorEngine& engine;
    };

    /** Runs the engine's message-thread tick, 60 times a second. */
    class EngineSnapshotTimer final : public juce::Timer
    {
    public:
        explicit EngineSnapshotTimer (SelkorEngine& owner) noexcept : engine (owner) {}
        ~EngineSnapshotTimer() override { stopTimer(); }

        void timerCallback() override { engine.onSnapshotTick(); }

    private:
        SelkorEngine& engine;
    };

    /** Clears the undo history once, a moment after a preset or whole state was applied, so the
        changes caused by applying are recorded before they are cleared. Every start restarts it. */
    class DelayedClearUndoHistory final : public juce::Timer
    {
    public:
        explicit DelayedClearUndoHistory (SelkorEngine& owner) noexcept : engine (owner) {}
        ~DelayedClearUndoHistory() override { stopTimer(); }

        void timerCallback() override;

        static constexpr int delayMs = 100;

    private:
        SelkorEngine& engine;
    };

    /** One macro knob's values on the "MACRO:" + n parameter node: the knob, its own range, the
        id of the setting it moves and that setting's display name. */
    struct MacroValues
    {
        /** The range an unseeded macro spans: the knob's own -1 to 1, so its pull equals its
            position (seeding writes the same). */
        static constexpr float defaultMinimum = -1.0f;
        static constexpr float defaultMaximum = 1.0f;

        CachedFloat value;      // "value"
        CachedFloat minimum;    // "min"
        CachedFloat maximum;    // "max"
        CachedText target;      // "target"
        CachedText label;       // "label"
    };

    /** The values of the tree that every thread reads without touching it: routing, the view the
        editor restores, tempo and transport, the clock and control port names and the macros.
        Each follows one property of one node; all read 0, 0.0 or "" until the engine binds them.
        The numbers may be read from any thread; the texts on the message thread only.

        The declaration order is relied upon: the routing and view group (down to the time
        signature) is built first and destroyed last, then the macros, the pattern and the speed. */
    struct CachedStateValues
    {
        static constexpr int numMacros = 16;

        CachedInt notesInputChannel;        // root "channelInputNotes"
        CachedInt channelA;                 // root "channelA"
        CachedInt distributeA;              // root "distributeA"
        CachedInt channelB;                 // root "channelB"
        CachedInt distributeB;              // root "distributeB"
        CachedInt seedA;                    // root "seedA"
        CachedInt seedB;                    // root "seedB"
        CachedInt trigSeed;                 // root "trigSeed"
        CachedInt inputMode;                // root "inputMode"
        CachedInt outputMode;               // root "outputMode"
        CachedInt baseAccent;               // root "baseAccent"
        CachedInt virtualMidi;              // root "virtualMidi"

        // Melodic lines A and B: routes the voice and route sync resolves, not tree values.
        OutputRouteState routeA;
        OutputRouteState routeB;

        CachedInt showEditor;
        CachedInt showAutomation;
        CachedInt showRhythm;
        CachedInt showChord;
        CachedInt showGutter;
        CachedInt showAspects;
        CachedInt showDeviation;
        CachedInt showKeyboard;
        CachedInt showMacros;
        CachedInt showPrivate;
        CachedInt showPlugins;
        CachedInt showLibrary;
        CachedInt showHardware;
        CachedInt showAlgorithmicGenerator;
        CachedInt showClips;
        CachedInt showOrigin;
        CachedInt showHistory;
        CachedInt showManual;
        CachedInt showFlowStrip;
        CachedInt windowWidth;
        CachedInt windowHeight;
        CachedInt focusLane;
        CachedInt shownAutomationLane;
        CachedInt monoLane;
        CachedInt currentRhythmVoice;
        CachedInt currentRhythmDeviation;
        CachedInt currentChordDeviation;

        CachedInt humanizeAmount;           // parameter "RHYTHM:HUMANIZEAMOUNT"
        CachedFloat swing;                  // parameter "SWING"
        CachedInt swingGrid;                // parameter "SWING:GRID"
        CachedInt syncType;                 // root "syncType"
        CachedText midiClockPort;           // root "midiClock"
        CachedText midiControlInputPort;    // root "midiControlInput"
        CachedText midiControlOutputPort;   // root "midiControlOutput"
        CachedText currentRig;              // root "currentRig"
        CachedFloat bpm;                    // root "bpm"
        CachedInt timeSigNumerator;         // root "timeSigNumerator"
        CachedInt timeSigDenominator;       // root "timeSigDenominator"

        std::array<MacroValues, numMacros> macros;
        CachedInt pattern;                  // parameter "PATTERN"
        CachedFloat speed;                  // parameter "SPEED"
    };

    /** Defaults of the cached routing values; eight of them come from the user settings. */
    struct RoutingDefaults
    {
        std::int32_t inputMode = 0;
        std::int32_t outputMode = 0;
        std::int32_t virtualMidi = 1;
        std::int32_t notesInputChannel = 0;
        std::int32_t channelA = 1;
        std::int32_t channelB = 2;
        std::int32_t distributeA = 0;
        std::int32_t distributeB = 0;
        std::int32_t seedA = 0;
        std::int32_t seedB = 0;
        std::int32_t trigSeed = 0;
        std::int32_t baseAccent = 100;
    };

    /** The bytes of the variant manager that playback reads and writes whole. */
    struct VariantViews
    {
        Service::VariantManager* manager = nullptr;
        std::atomic<std::uint8_t>* pendingIndex = nullptr;
        std::atomic<std::int8_t>* currentIndex = nullptr;
        std::array<std::atomic<std::int32_t>, 128>* slotSizes = nullptr;
        std::atomic<std::uint8_t>* lastRequestedIndex = nullptr;
        std::atomic<std::uint8_t>* futureIndex = nullptr;          // 255 = none queued
        std::atomic<std::uint8_t>* switchNow = nullptr;
    };

    /** The notes of one keyboard display and a colour per key. */
    struct KeyboardRecord
    {
        juce::MidiKeyboardState state;
        std::array<std::uint32_t, 128> keyColours {};   // ARGB a key is drawn in, 0 for the keyboard's own
    };

    /** The standalone's own clock and the MIDI clock input, both the master clock's. */
    using InternalTransport = MasterClock::InternalTransport;
    using MidiClockInput = MasterClock::MidiClockInput;

    static constexpr int numRhythmVoices = Sequencer::numRhythmVoices;
    static constexpr int numPartTargets = 6;
    /** Positions in partTargets: "NOTE:LENGTH", "NOTE:VELOCITY", "PATTERN:ZOOM", "RHYTHM:SWING",
        "CHORD:LENGTH", "CHORD:VELOCITY". */
    enum PartTarget { noteLengthTarget = 0, noteVelocityTarget, phraseZoomTarget, rhythmSwingTarget, chordLengthTarget,
                      chordVelocityTarget };

    //==============================================================================
    // The owning processor; built first, so that every group and service below may keep it.
    // [31] Bodies: Engine/Playback/SelkorEngineBlock.cpp.
    SelkorProcessor& processor;

    /** Block step: carries out the start or stop asked since the last block, by the MIDI clock input,
        the own clock or the bond, so that only the audio thread resets the clocks and guards. */
    void takeMidiTransportRequest() noexcept;

    // The length drags' copies of the nodes as the drag found them; never part of the state tree.
    struct LengthDrag
    {
        bool active = false;
        std::vector<juce::ValueTree> savedNodes;
    };

    //==============================================================================
    // The playback markers' constants and guards. The markers themselves (masterClock) say where
    // the master clock and its followers stand: block processing writes them on the audio thread;
    // preparePlay, prepareStop and prepareToPlay return them to their stopped values. Their atomics
    // are read by other threads (displays, the tick).
    // [32] Bodies: none (declarations, types and data only).

    static constexpr std::int64_t lowestStep = std::numeric_limits<std::int64_t>::min();

    static constexpr std::array<std::int64_t, numRhythmVoices> unscheduledVoiceSteps() noexcept
    {
        std::array<std::int64_t, numRhythmVoices> steps {};

        for (auto& step : steps)
            step = -1;

        return steps;
    }

    /** One step's duplicate guard: whether the step was scheduled, and which. */
    struct StepGuard
    {
        bool fired = false;
        std::int64_t step = -1;
    };

    //==============================================================================
    // Transport state beside the markers.
    // [33] Bodies: Engine/Playback/SelkorEngineBlock.cpp.

    // The most events one block writes, a sum of bounds from the code that writes them. Every
    // sequencer schedules a fixed window of steps around the block, so the figure does not grow
    // with the block's length; no clock, SysEx or passed-on input goes into a block's output.
    //   a release request ends every note of the table at sample 0:    16 x 128          = 2048
    //   the rhythm: 7 steps x 42 hits (21 voices, each with its ratchet) x 8 notes (the
    //   hit's own and 7 stacked) x 2 (a note-on, and the note-off of a note struck again)  = 4704
    //   the chord part: 5 steps and the input chord x 8 notes x 2                           =   96
    //   automation on 7 melodic steps x 32 lanes x 4 controllers (an NRPN lane sends 4)     =  896
    //   the melodic line: 7 steps x 2 (a note-on, and the note-off of a note struck again)  =   14
    //   an audition: a note-on, and the note-off of the same note struck again               =    2
    //   the table's walk at the end: every note struck a second time (off, on), then ended:
    //   16 x 128 x 3                                                                        = 6144
    // 13904 events in all; at 9 bytes each, 125136 bytes.
    static constexpr int rhythmStepsEitherSide = 3;
    static constexpr int melodicStepsEitherSide = 3;
    static constexpr int chordStepsEitherSide = 2;
    static constexpr int maxRhythmHitsPerStep = 2 * numRhythmVoices;
    static constexpr int maxNotesPerRhythmHit = 8;
    static constexpr int maxChordNotes = 8;   // what ChordShape::voice writes
    static constexpr int numNoteStates = Service::NoteStateTable::numEntries;
    static constexpr int maxBlockEvents = numNoteStates
                                        + (2 * rhythmStepsEitherSide + 1) * maxRhythmHitsPerStep * maxNotesPerRhythmHit * 2
                                        + (2 * chordStepsEitherSide + 2) * maxChordNotes * 2
                                        + (2 * melodicStepsEitherSide + 1) * AutomationLaneBlock::numLanes * 4
                                        + (2 * melodicStepsEitherSide + 1) * 2
                                        + 2
                                        + numNoteStates * 3;
    static_assert (maxBlockEvents == 13904, "the figure above adds up the bounds");

    /** Adds an event to a buffer a block writes: the block's own never grows, and an event it has
        no room for is dropped, counted and reported by the tick. A sounding note's note-off always
        has room: the output keeps it apart, beside the events counted above. Audio thread. */
    void addBlockEvent (juce::MidiBuffer& midi, const juce::MidiMessage& message, int samplePosition) noexcept
    {
        audioThread.blockOutput.add (midi, message, samplePosition);
    }

    /** Message thread, from the tick: a diagnostic line for events dropped since the last one. */
    void reportDroppedOutputEvents();

    /** The held input notes, published by one writer under a sequence counter: odd while it
        writes. The fields are atomics, so a reader racing the writer reads stale values, never
        torn ones, and the counter tells it to retry. */
    struct HeldInputRecord
    {
        std::atomic<std::uint32_t> sequence { 0 };
        std::array<std::atomic<std::int32_t>, maxHeldInputNotes> notes {};
        std::atomic<std::int32_t> count { 0 };
        std::atomic<bool> latched { false };
    };

    static constexpr std::int64_t bondTransportTimeoutMs = 1500;

    //==============================================================================
    // Playback queries: what a lane says at a step, where playback stands, how a melodic step
    // plays. Any thread, lock-free and allocation-free: each reads the calling thread's pinned
    // snapshot first and the live values otherwise, so offline renders and editors ask the same.
    // [34] Bodies: Engine/Editing/SelkorEngineLaneQueries.cpp, and 6 more.

    /** The lane's value at a step (valueCount 2: fires or not). An automation lane asked with a
        negative pass while it follows a rhythm voice's or the chord clock takes the pass from that
        clock. The mute lane (0) also reads muted where the trig-condition overlay suppresses the
        step, while the calling thread has the overlay switched on. counterAtStep -1: none. */
    int laneValueAt (int lane, int pass, int step, int loopStart, int loopLength, float* amountOut = nullptr,
                     int valueCount = 2, bool* activeOut = nullptr, int counterAtStep = -1) const noexcept;

    /** The entry of the overlay tables that step reads in a loop of loopLength steps. */
    static int muteOverlayIndex (int step, int loopLength) noexcept;

    /** The calling thread's switch for the trig-condition overlay of the mute lane, on for every
        thread until it switches it off. Up to 8 threads have it off at once; a ninth keeps it on. */
    static bool muteOverlayEnabledForThread() noexcept;
    static void enableMuteOverlayForThread (bool enabled) noexcept;

    /** Offline work brackets its lane queries with these: saves the calling thread's switch and
        turns it off, then puts the saved state back. */
    static void suspendMuteOverlayForThread (bool& saved) noexcept;
    static void restoreMuteOverlayForThread (const bool& saved) noexcept;

    /** Whether the trig-condition tables mute step 0..127 in the current pass: the first table
        when a counter is known, the second (the live seed's, while the transport runs) when not. */
    bool muteOverlayAt (int step, bool counterKnown) const noexcept;

    /** Passes of divisor steps on the bond's shared transport while this instance follows it and
        it runs; -1 otherwise. */
    int sharedPasses (int divisor) const noexcept;

    /** The same play position while the local transport runs: the global step counter / divisor. */
    int getViewPlayPosition (int divisor) const noexcept;

    /** The chord and rhythm clocks' steps: their own counters, or the bond's shared position
        scaled by the part's speed against the melodic speed while following the bond. */
    int getChordPlayPosition() const noexcept;
    int getRhythmPlayPosition() const noexcept;

    /** The bond's shared position (melodic steps) in steps of a part running at partFactor:
        floor (partFactor / melodicFactor x position) when both factors are positive and differ. */
    static int scaledBondPosition (std::int64_t position, float partFactor, float melodicFactor) noexcept;

    bool isTransportRunning() const noexcept;
    int getSyncType() const noexcept;

    /** Whether the step editors show the pattern as playing: the bond's shared transport while
        this instance follows it, else the local transport with the melodic gate open (the gate
        closes while the output waits for held keys and none is held). Reads atomics only. */
    bool isPlaybackRunning() const noexcept;

    /** The step of an n-step pattern that plays now, -1 when none does (stopped, n <= 0, or a
        followed bond transport that is invalid, stopped or at a negative position). */
    int playingStepIn (int n) const noexcept;

    /** The two rules above over the values they read, for callers that hold them already. */
    static bool playbackRunningFrom (bool followingBond, const BondTransport& bond, bool transportRunning,
                                     bool melodicGateIsOpen) noexcept;
    static int playingStepFrom (bool followingBond, const BondTransport& bond, std::int64_t stepCounter, int n) noexcept;

    /** While the transport stands, the pass the lanes show (the clock moves it while it runs).
        Message thread. */
    void setStoppedPass (int pass) noexcept;

    /** Whether the editor's width layout has dropped the lane-name gutter; the editor sets it. */
    bool isGutterCollapsed() const noexcept { return crossThread.gutterCollapsed.load(); }
    void setGutterCollapsed (bool collapsed) noexcept { crossThread.gutterCollapsed.store (collapsed); }

    /** The generator's step count, as "generator/steps" holds it (1..128). Message thread. */
    void setGeneratorSteps (int count) noexcept { configuration.steps = juce::jlimit (1, 128, count); }

    /** The phrase loading and generating address: 0 phrase A, 1 phrase B, 2 both (clamped).
        The generator's training index (0 or more) and temperature (1..5) as a roll stores them.
        Message thread; the callers write the settings file. */
    void setPatternTarget (int target) noexcept { configuration.patternTarget = juce::jlimit (0, 2, target); }
    void setGeneratorTraining (int index) noexcept { configuration.training = juce::jmax (0, index); }
    void setGeneratorTemperature (float value) noexcept
    {
        configuration.temperature = std::isfinite (value) ? juce::jlimit (1.0f, 5.0f, value) : 1.0f;
    }

    /** The colour of a rhythm roll: the rhythm hue (HSL 125 degrees, 1, 0.5) as an accent, or
        the hue itself while the rhythm source is trained. Message thread. */
    juce::Colour rhythmGenerateColour() const;

    /** Whether the bond lets this instance send part kind (2 rhythm, 3 chord, else melodic) on
        channel 1..16, or on any channel of the part for another channel. bondEmitsOn also allows
        everything while the transport is being handed over. */
    bool bondEmitsOn (int partKind, int channel) const noexcept;
    bool bondEmitMaskAllows (int partKind, int channel) const noexcept;
    static bool emitMaskAllows (std::uint64_t mask, int partKind, int channel) noexcept;

    /** Device A's or B's channel, 1..16, and its raw spread ("distribute") code. */
    int deviceChannel (bool deviceB) const noexcept;
    int deviceDistributeMode (bool deviceB) const noexcept;

    /** seedAutomationLane on the engine's state tree. Message thread. */
    void seedAutomationLaneInState (const juce::String& laneId, const juce::String& laneName, juce::int64 value,
                                    juce::UndoManager* undo, bool reconnect);

    /** The melodic step's lanes (false, the view as the caller set it, when the mute lane fires). */
    bool viewMelodicStep (const MelodicStepContext& context, int step, MelodicStepView& view) const noexcept;

    /** How far the note starting at step reaches through slides into the same note. */
    MelodicNoteSpan spanMelodicNote (const MelodicStepContext& context, const MelodicStepView& view, int step,
                                     int loopStart, int loopLength) const noexcept;

    OctaveAndNote octaveAndNoteAt (const MelodicStepContext& context, int step) const noexcept;
    SlideEnd slideEndAt (const MelodicStepContext& context, const MelodicNoteSpan& span, int step) const noexcept;
    bool patternLaneFiresAt (const MelodicStepContext& context, int step) const noexcept;
    int melodicStepChannel (const MelodicStepContext& context, int step, bool deviceB) const noexcept;

    /** "NOTE:LENGTH" after the macros. */
    float melodicGatePercent (const MelodicStepContext& context) const noexcept;

    /** One entry per step of the zoomed pattern: at the last step of each note that slides out
        into a muted or differently routed step, the percentage that step's length gives; 0
        elsewhere. firstStep (when given) receives the zoom offset. Message thread; reads the live
        values and allocates its result. */
    std::vector<int> slideLengths (int pass, int* firstStep);

    /** Whether the step and the next sound the same note; the two steps the same note on the same
        routing; the channel of a step. */
    bool stepTiesToNext (int step, int pass, int loopStart, int loopLength, int counter, int fixedPickA = -1,
                         int fixedPickB = -1) const noexcept;
    bool stepsPlaySameNote (int stepA, int stepB, int pass, int loopStart, int loopLength, int counter,
                            int fixedPickA = -1, int fixedPickB = -1) const noexcept;

    /** The MIDI channel of a step of device 0 (A) or 1 (B). With a distribution (fixedPick, when
        0 or more, replaces the device's code) the step takes the pick of the device's spread cycle
        that its place among the device's sounding steps gives, moved past the channels set in
        usedMask; without one, baseChannel held to 1..16. absoluteStep -1: none known. */
    int melodicStepChannel (int baseChannel, int device, int step, int pass, int origin, int length,
                            int absoluteStep, short usedMask, int fixedPick) const noexcept;

    /** The step of a rhythm voice that plays at a transport step, -1 for none. */
    int voicePlayStep (int voice, std::int64_t transportStep, int length) const noexcept;

    //==============================================================================
    // Readers the rhythm and chord deviation lanes are evaluated through, and small routines.
    // [35] Bodies: Engine/Editing/SelkorEngineLaneReaders.cpp, Engine/Snapshots/SelkorEngineSnapshot.cpp.

    /** What a rhythm voice's deviation lane reads. Built on the stack for one evaluation. */
    struct RhythmLaneReaders
    {
        const SelkorEngine& engine;
        const EngineSnapshot* snapshot;   // the calling thread's pinned one, or null for the live tables
        int voice, laneRow;               // row 0 trigger, 1 accent, 2 ratchet, 3 humanise
        int step;                         // the caller's step, -1 for none
        std::int64_t transportStep;       // -1 when the caller gave none
        int length, offset;               // the voice's steps and the zoom offset

        /** The voice's own step value for the lane: 100 or 0 for the flags, the humanise value. */
        int stepValue() const noexcept;

        /** Entry index of the lane's percent table; the wrapped form reads index mod 2048. */
        int percentValue (int index) const noexcept;
        int percentValueWrapped (int index) const noexcept;

        /** The humanise value of the step at k (or at the caller's step when it has one). */
        int laneStepValue (int k) const noexcept;

        /** A lane setting (family 0..5) after the macros, from the stored value base. */
        int modulatedParameter (int family, int base) const noexcept;
    };

    RhythmLaneReaders rhythmLaneReaders (int voice, int laneRow, int step, std::int64_t transportStep) const noexcept;

    /** What a chord deviation lane reads. */
    struct ChordLaneReaders
    {
        const SelkorEngine& engine;
        const EngineSnapshot* snapshot;
        int lane;                         // 0..5: bright, add7, drop5, invert, octave, retrig
        int length;                       // the chord pattern's steps

        int percentValue (int index) const noexcept;
        bool laneOn (int k) const noexcept;
        bool stepHeld (int step) const noexcept;
        bool stepMuted (int step) const noexcept;
        bool stepSliding (int step) const noexcept;
    };

    ChordLaneReaders chordLaneReaders (int lane) const noexcept;

    /** A lane node runs on a rhythm voice's (16..31) or the chord part's (32..47) clock. */
    static bool laneFollowsClock (const juce::ValueTree& laneNode);

    /** "CHORD:" + lane + ":" + family for the six chord lanes and five families, lane x 5 + family. */
    static const std::array<juce::String, 30>& chordLaneParameterIds();
    static void chordLaneParameterIds (std::array<juce::String, 30>& out);

    /** The snapshot is current, pending or pinned, so the builder must not reuse it. */
    bool isSnapshotInUse (const EngineSnapshot* snapshot) const noexcept;

    /** Each declaration's id to its position; a repeated id keeps the last position. */
    static std::map<juce::String, int> parameterIndexById (const std::vector<ParameterSpec>& declarations);

    /** Brings node's children to count, appending copies of template's children in turn and
        removing from the end, through the undo manager; with storeCount the melodic step count
        follows. Nothing for an invalid node or an empty template. Message thread. */
    void resizeTreeByCycling (juce::ValueTree node, const juce::ValueTree& templateNode, int count, bool storeCount);

    /** A new generation seed, 1..2^30 - 1, from the thread's own generator. */
    static int freshSeed();

    /** 0..n - 1 from the calling thread's own generator; 0 for n of 0 or less. */
    static int randomIndexBelow (int n);

    //==============================================================================
    // Step edits and trig conditions (SelkorEngineStepEdits.cpp). Message thread. Each command
    // that opens a transaction does it through undoManager.beginAction, so inside a knob gesture
    // or grouped edit its writes join the open one; a command that compares first opens nothing
    // when nothing changes. Rhythm writes mirror the step they changed into the audio-side step
    // table for voices 0..20 and steps 0..127; other voices and steps reach the tree only.
    // [36] Bodies: Engine/Editing/SelkorEngineStepEdits.cpp, Engine/Snapshots/SelkorEnginePublishing.cpp.

    int countRhythmVoices() const;
    int storedRhythmSteps() const;
    int getRhythmStepHitKind (int voice, int step) const;
    std::int64_t getRhythmVoiceGenSeed (int voice) const;

    /** "rhythm-edit", labelled "<voice name> step <step + 1>"; creates a missing rhythm node. */
    void toggleRhythmStep (int voice, int step);

    /** Join the caller's transaction; the kind or flag the step holds writes nothing. */
    void setRhythmStepHitKind (int voice, int step, int kind);
    void setRhythmStepTrig (int voice, int step, bool trig);

    /** "rhythm-trig-condition"; always writes. */
    void setRhythmTrigCondition (int voice, int step, int probability, int condition, int ratioA, int ratioB,
                                 bool ratioNot);

    /** The stored condition; without a rhythm node 100, 0, 1:1, no negation. */
    Utility::Trig::TrigCondition getRhythmTrigCondition (int voice, int step) const;

    /** "melodic-trig-condition"; nothing for a step the melodic pattern lacks. */
    void setMelodicTrigCondition (int step, int probability, int condition, int ratioA, int ratioB, bool ratioNot);
    Utility::Trig::TrigCondition getMelodicTrigCondition (int step) const;
    /** The condition a melodic step node holds, on either side; defaults for an invalid node. */
    static Utility::Trig::TrigCondition melodicStepTrigCondition (const juce::ValueTree& stepNode);

    /** "micro" of a melodic step of the pattern (side 0) or the anti-pattern (1), -192..191. */
    int getMelodicStepMicro (int step, int side) const;
    void setMelodicStepMicro (int step, int micro, int side);
    void clearMelodicMicro();

    /** Adds a few conditions in one flavour to the steps that sound and carry none; an empty
        plan opens nothing. The draws come from the calling thread's generator. */
    void spiceRhythmVoice (int voice, bool many, Utility::Trig::Flavour flavour);
    void spiceMelodicPattern (bool many, Utility::Trig::Flavour flavour);

    /** How many conditions a spice plans on a lane of length steps: 1, or with many 5 % of the
        length (halves away from zero), 1 when that is below 2. */
    static int spiceConditionCount (int length, bool many) noexcept;

    void rerollMelodicTrigs();
    void reseedMelodicDistribution (bool sideB);
    void clearRhythmTrigConditions (int voice);
    void clearMelodicTrigConditions();

    /** Write one condition without a transaction of their own: probability, condition kind,
        cycle and negation in that order; the rhythm form then mirrors the step. */
    void writeRhythmTrigCondition (juce::ValueTree& rhythm, int voice, int step, int probability, int condition,
                                   int ratioA, int ratioB, bool ratioNot);
    void writeMelodicTrigCondition (juce::ValueTree stepNode, int probability, int condition, int ratioA, int ratioB,
                                    bool ratioNot);

    /** Copies one step of the rhythm node into the audio-side step table, value by value with
        exchanges, for voice 0..20 and step 0..127; anything else copies nothing. */
    void mirrorRhythmStep (const juce::ValueTree& rhythm, int voice, int step);

    //==============================================================================
    // Rhythm deviation lanes: parameters, roll and the firing decision
    // (SelkorEngineRhythmDeviation.cpp). The set commands and roll run on the message thread;
    // every query reads the calling thread's pinned snapshot, else the live atomics, never the
    // tree, takes no lock and allocates nothing, so the audio thread and offline renders ask the
    // same decision the editors show.
    // [37] Bodies: Engine/Playback/SelkorEngineRhythmDeviation.cpp, Engine/Editing/SelkorEngineLanes.cpp, and 1 more.

    /** 0 "trigger", 1 "accent", 2 "ratchet", 3 "humanize"; any other name counts as 0. */
    static int rhythmDeviationLaneNumber (const juce::String& laneName) noexcept;

    int getRhythmDeviationStepValue (int voice, const juce::String& laneName, int step) const;
    void setRhythmDeviationStepValue (int voice, const juce::String& laneName, int step, int value);
    int getRhythmDeviationParameter (int voice, const juce::String& laneName, const juce::Identifier& parameter) const;

    /** "rhythm-deviation-param", labelled "<Lane> <Parameter>": through the parameter set when it
        holds the lane's parameter id, else the lane property. */
    void setRhythmDeviationParameter (int voice, const juce::String& laneName, const juce::Identifier& parameter, int value);
    int getRhythmDeviationSeed (int voice, const juce::String& laneName) const;

    /** "rhythm-deviation-roll": a new seed, and the values of the lane's existing steps from it. */
    void rollRhythmDeviation (int voice, const juce::String& laneName);

    /** Whether lane 0..3 of voice 0..20 fires at step on pass (position: a live transport step,
        -1 for none; sourceStep: the step the base is read at, -1 for step). inImpact, when
        given, says whether the step's quarter changes page with the pass. */
    bool rhythmLaneFires (int voice, int lane, int step, int length, int pass, bool* inImpact, std::int64_t position,
                          bool zoom, int sourceStep) const noexcept;

    /** The lane's value 0..range - 1 at the step, from the same inputs. */
    int rhythmLaneValue (int voice, int lane, int step, int length, int pass, int range, std::int64_t position,
                         bool zoom) const noexcept;

    /** The rhythm pass now: the bond's while a passive member follows it, the transport's while
        it plays, else the last pass played. */
    int currentRhythmPass() const noexcept;

    // Generator panel: the die's automation lane, the pass of any length, the knob re-roll, the dirty flag.

    /** The focused lane when it is an active automation lane (its record exists and "type" is
        not 0), else the first active one in index order, else -1. Any thread. */
    int focusedAutomationLane() const noexcept;
    /** Whole passes of length played: the bond's while this instance follows a playing bond,
        the transport's step counter while it plays (0 for a negative counter or a length
        below 1), else the last pass played, at least 0. */
    int currentPassOf (int length) const noexcept;
    /** The rule currentPassOf and currentRhythmPass share, on the clock readings given. */
    static int passFromClocks (int length, bool followingBond, const BondTransport& bond, bool transportRunning,
                               std::int64_t runningPosition, int lastPass) noexcept;
    /** Runs the style generator of a view (GenerationTarget's numbering) again from its stored
        seed, as regenerateFromStyle does for the shown view, without counting it as a style
        regeneration; false, writing nothing, when that part comes from a trained model, the
        chord part is empty, or (rhythm, melodic) the part was not written by the grammar. */
    bool rerollViewFromStoredSeed (int targetView);
    /** Raises the dirty flag, so that the next tick publishes the changed state. */
    void requestSnapshotRebuild() noexcept { crossThread.snapshotRebuildRequested.store (true); }

    bool rhythmLaneFiresAt (int voice, int lane, int step) const noexcept;
    bool rhythmLaneInImpactAt (int voice, int lane, int step) const noexcept;
    bool rhythmLaneFiresInPass (int voice, int lane, int step, int sourceStep) const noexcept;

    /** The hit that plays at the step after the lanes: 0, 1, 2 (accent) or 5 (ratchet). */
    int rhythmHitKindAt (int voice, int step) const noexcept;
    bool voiceHasStoredTrigs (int voice) const noexcept;

    /** The hit kind at step of a pattern of length steps on pass, and its humanise: humanized
        says the humanize lane's value is above 0; amount is "RHYTHM:HUMANIZEAMOUNT" / 100 x that
        value / 100 x 2. A played step past the voice's own length has no hit. */
    int rhythmHitWithHumanize (int voice, int step, int length, int pass, bool* humanized, double* amount,
                               std::int64_t position, bool zoom) const noexcept;

    /** Only the humanise of rhythmHitWithHumanize (the scheduler asks it for a hit it has already
        decided): false and 0 when the lane gives nothing. */
    bool rhythmHumanizeAt (int voice, int step, int length, int pass, double& amount, std::int64_t position,
                           bool zoom) const noexcept;

    /** The audio-side flag of step mod 128: kind 0 trig, 1 accent, 2 ratchet, 3 humanize. */
    bool liveRhythmStepFlag (int voice, int kind, int step) const noexcept;

    /** The voice's length after the phrase zoom; offset, when given, receives the zoom's start. */
    int getZoomedVoiceLength (int voice, int* offset) const noexcept;

    //==============================================================================
    // Rhythm step values for the editors (SelkorEngineRhythmStepValues.cpp; the lock-free queries
    // with the firing decision). Message thread; the writers open no transaction and join the
    // caller's; a value the step holds writes nothing.
    // [38] Bodies: Engine/Editing/SelkorEngineRhythmStepValues.cpp, Engine/Playback/SelkorEngineRhythmDeviation.cpp.

    bool getRhythmStepFlag (int voice, const juce::String& laneName, int step) const;
    int getRhythmStepNote (int voice, int step) const;
    int getRhythmStepVelocity (int voice, int step) const;
    int getRhythmStepLength (int voice, int step) const;
    int getRhythmStepMicro (int voice, int step) const;
    ChordShape getRhythmStepIntervals (int voice, int step) const;

    /** The audio-side flag of the step taken modulo the voice's length, so -1 reads the last. */
    bool liveVoiceStepFlag (int voice, int kind, int step) const noexcept;

    /** The lane table's index the step reads in the current pass; the table value there, 0..100. */
    int rhythmLaneTableIndex (int voice, int lane, int step) const noexcept;
    int rhythmDeviationValueNow (int voice, int lane, int step) const noexcept;
    bool rhythmLaneInImpactInPass (int voice, int lane, int step, int sourceStep) const noexcept;

    void setRhythmStepFlag (int voice, const juce::String& laneName, int step, bool on);
    void setRhythmStepNote (int voice, int step, int note);
    void setRhythmStepVelocity (int voice, int step, int velocity);
    void setRhythmStepLength (int voice, int step, int length);
    void setRhythmStepMicro (int voice, int step, int micro);
    void setRhythmStepIntervals (int voice, int step, const ChordShape& intervals);
    void setRhythmStepChord (int voice, int step, const juce::String& chord);
    void setRhythmStepOrigin (int voice, int step, int origin);
    void setRhythmDeviationValueNow (int voice, int lane, int step, int value);

    //==============================================================================
    // Chord deviation lanes (SelkorEngineChordLanes.cpp). The commands run on the message
    // thread; chordLaneFires, chordPassNow, chordNotesAt and the other queries read the calling
    // thread's pinned snapshot, else the live atomics (the lanes' published hidden flags
    // included), take no lock and allocate nothing, so playback asks them on the audio thread.
    // [39] Bodies: Engine/Editing/SelkorEngineChordLanes.cpp.

    /** Whether chord lane 0..5 (bright, add7, drop5, invert, octave, retrig) applies at step on
        pass, as the block processing plays it (ChordStepEvaluation): its stored settings (no
        macros), its table, and as base the step's LED at the rotated step. False for a hidden
        lane, one with neither iterations nor repeats, a lane out of range or an empty chord
        pattern. */
    bool chordLaneFires (int lane, int step, int pass) const noexcept;
    bool chordLaneFiresNow (int lane, int step) const noexcept;

    /** The chord pass now: the bond's position while following it, the pinned position while
        the chord pin is set, else the chord clock's step; divided by the chord length. */
    int chordPassNow() const noexcept;

    /** "chord-led": toggles the LED of the chord step under display step (the lane's rotation
        after the macros taken away). */
    void toggleChordLed (int lane, int step);
    bool isChordLedAt (int lane, int step) const noexcept;

    /** "chord-deviation-roll": a new seed and the values of the lane's existing steps from it. */
    void rollChordDeviation (int lane);

    /** The table index lane reads at step in the chord pass now, and its value there (0..100);
        the setter joins the caller's transaction and writes only a value that differs. */
    int chordLaneIndexAt (int lane, int step) const noexcept;

    /** Chord lane 0..5's deviation settings, after the macros aimed at them when macros is set
        (pulses has none), from the calling thread's pinned snapshot, else the live lane. */
    Service::RhythmDeviation::Params chordLaneParams (int lane, bool macros) const noexcept;
    int getChordDeviationStepValue (int lane, int step) const noexcept;
    void setChordDeviationStepValue (int lane, int step, int value);

    using ChordNotes = std::array<int, 8>;

    /** The notes of the chord that sounds at step in the chord pass now, as the block processing
        plays it (ChordStepEvaluation): the onset's chord, for a hold step, with the lanes
        evaluated at step itself. The count, 0 for a muted onset, all holds, a block that
        "CHORD:VELOCITY" silences, no chord steps or no note array. shapeOut, when given,
        receives the final shape (cleared first). */
    int chordNotesAt (int step, ChordNotes* notes, ChordShape* shapeOut) const noexcept;

    /** The chord lanes' cycle in passes: lcm over the lanes of iterations x repeats (1 for
        iterations 1), settings after the macros; 1..256. Not the melodic lanes' cycle
        (getPatternCycleLength). */
    int patternCycleLength() const noexcept;

    /** Pins the chord to pass q of the cycle while the transport stands; raises viewChangedPending. */
    void jumpChordToCyclePass (int pass);

    //==============================================================================
    // Mutations (SelkorEngineMutations.cpp). Message thread. A voice mutation swaps hits with
    // rests; a deviation mutation swaps table values below the threshold with values at or above
    // it, so counts and value distributions stay. One swap, or with many about 5 % of the steps
    // scanned; nothing changed opens no transaction.
    // [40] Bodies: Engine/Editing/SelkorEngineMutations.cpp.

    void mutateRhythmVoice (int voice, bool many);
    void mutateRhythmDeviation (int voice, const juce::String& laneName, bool many);
    void mutateMelodicDeviation (int lane, bool many);
    void mutateChordDeviation (int lane, bool many);
    bool canMutateRhythmDeviation (int voice, const juce::String& laneName) const;
    bool canMutateMelodicDeviation (int lane) const;
    bool canMutateChordDeviation (int lane) const;

    /** The number of swaps for scanned steps: 1, or with many round (scanned x 0.05), at least 1. */
    static int mutationSwapCount (int scanned, bool many) noexcept;

    //==============================================================================
    // Rhythm voice cycles and offline step events (SelkorEngineVoiceCycles.cpp). They read the
    // calling thread's pinned snapshot (an offline render's context), else the live atomics, and
    // write nothing but the caller's list.
    // [41] Bodies: Engine/Editing/SelkorEngineVoiceCycles.cpp.

    /** One note of a rhythm step, as clip rendering writes it. */
    struct RhythmStepEvent
    {
        int voice = 0;
        int note = 0;
        int velocity = 1;
        double offset = 0.0;   // steps from the step's start
        double length = 0.5;   // steps
        int channel = 1;
        bool secondHit = false;
    };

    /** The most events one step gives: 21 voices, two hits each, eight notes a hit. The caller
        reserves this many so that filling the list never allocates. */
    static constexpr int maxRhythmStepEvents = 21 * 2 * 8;

    /** Passes after which the voice's lanes (and the automation lanes on its clock) repeat, 1..256;
        1 for voices above 20. */
    int rhythmVoiceCycleLength (int voice) const noexcept;
    int currentVoiceCycleLength() const noexcept;

    /** The steps to render for the voice: wanted (at least 1) capped at lcm (voice length,
        length x cycle); 0 for no rhythm or a voice above 20. */
    int rhythmRenderSteps (int voice, int wantedSteps) const noexcept;

    /** Clears events and fills it with the notes the rhythm part plays at absolute step. */
    void rhythmEventsAtStep (std::int64_t absoluteStep, std::vector<RhythmStepEvent>& events) const;

    //==============================================================================
    // Trained melodic generation (SelkorEngineTrainedMelodic.cpp) and snapshot adoption.
    // [42] Bodies: Engine/Generation/SelkorEngineTrainedMelodic.cpp, and 2 more.

    void generateMelodicTrained (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                 const juce::String& side, bool storeName);

    /** Writes a melodic line from the trained melodic model of trainingSet (0 any, 1..20 a
        letter) into the side named: "antiPattern" the anti-pattern, the empty text both (the
        pattern first), any other text the pattern. One "melodic-generate-trained" step, unless a
        named load is applied (its step takes the writes). Each side draws its own seed and keeps
        the properties of its old steps that the roll does not write; a side whose model cannot
        be read is left as it is. Each written side is stored as a pattern file and named after
        it (SelkorEngineTrainedMelodic.cpp). The overload above, for the temperature command,
        stores and names the sides only with storeName. Message thread; holds laneLock. */
    void generateMelodicTrained (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                 const juce::String& side);
    /** The roll behind both; with a null undo manager (seeding a state) it writes outside the
        history and opens no step. A seed base other than 0 fixes each side's seed (seeding
        derives it from the state, so that every load of one state rolls the same line). */
    void rollTrainedMelodicLine (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                 const juce::String& side, bool storeLine, juce::UndoManager* undo,
                                 std::uint64_t seedBase = 0);
    bool melodicSourceIsTrained() const;

    /** Adopts a bond member's snapshot as the live state: false, changing nothing, for an
        invalid tree or one of another type. The snapshot's reader bounds its size and depth; the
        upgrade and the seeding clamp what they read. This instance keeps its "unifiedLocal" and
        the values of instanceOnlyParameterIds, and takes the snapshot's "trigSeed". */
    bool adoptBrainSnapshot (const juce::ValueTree& snapshot);

    //==============================================================================
    // The generate control's target and the lane dice (SelkorEngineGenerationTarget.cpp).
    // Message thread; each view-state value is read once per call, since the audio thread and
    // the editor may change it meanwhile.
    // [43] Bodies: Engine/Generation/SelkorEngineGenerationTarget.cpp.

    /** What a generate request writes now: a focused deviation lane while the deviation lanes
        are shown and one has the focus (in the rhythm view a voice must be selected too), else
        the automation lanes while they are shown, else the main line. The chord view wins over
        the rhythm view, the rhythm view over the melodic one. */
    GenerationTarget generationTarget() const;

    /** The target in words for buttons and tooltips: "the automation lanes", "the chord
        progression", "the Drop5 lane", "the Trigger lane on Kick", "a deviation lane" ... */
    juce::String describeGenerationTarget (const GenerationTarget& target);

    /** The seed of a deviation-lane target's values; 0 for any other target or a missing lane. */
    std::int64_t generationTargetSeed (const GenerationTarget& target) const;

    /** The generator parameter ids of a deviation-lane target that the parameter set holds, in
        a fixed order; empty for any other target. */
    juce::StringArray generationTargetParameterIds (const GenerationTarget& target) const;

    /** Rolls a deviation-lane target as one undo step; false, writing nothing, for any other
        target or a lane or voice out of range. */
    bool rollGenerationTarget (const GenerationTarget& target);

    /** Runs the style generator of the shown view again after its style, flavour, section or
        chord genre changed, unless that part comes from a trained model or (rhythm, melodic)
        was not written by the grammar. */
    void regenerateFromStyle();

    //==============================================================================
    // Chord progression generation (SelkorEngineChordGeneration.cpp). Message thread.
    // [44] Bodies: Engine/Generation/SelkorEngineChordGeneration.cpp.

    /** Writes a new chord part of steps (1..128) entries as one "chord-generate" step: from the
        trained model of the genre when source (-1: "CHORD:SOURCE") is 1 and the model exists,
        else from the genre's chord style, shaped by its form state for the chord section. Locked
        steps are kept as they are. Seed below 1: the pattern's "genSeed", else a fresh one; root
        key below 0: "CHORD:KEY". Stores a story, a JSON report and six freshly seeded deviation
        lanes, then republishes the part. Holds laneLock throughout; an empty plan writes
        nothing. */
    void generateChords (int chordGenre, std::int64_t seed, int stepCount, int rootKey, int source);

    /** The scale rows the chord progression generator reads: the live table, with the scale
        learned from the chord part in row 37. */
    std::array<selkor::ScaleRow, selkor::numScales> chordContext() const noexcept { return scaleTableForGeneration(); }

    //==============================================================================
    // Trained rhythm generation (SelkorEngineTrainedRhythm.cpp). Message thread.
    // [45] Bodies: Engine/Generation/SelkorEngineTrainedRhythm.cpp.

    /** Writes the rhythm part from the training set's trained model as one
        "rhythm-generate-trained" step labelled with the style (empty: the "rhythm/style"
        setting), under laneLock: seeds a node without voices from the named kit, samples every
        shown voice, then applies the voice settings and stamps the part with the style, the
        temperature, the time and the source. A model that cannot be used writes nothing more. */
    void generateRhythmTrained (juce::ValueTree& state, int stepCount, float temperature, const juce::String& styleName);

    //==============================================================================
    // Chord genre, flavour and knobs (SelkorEngineChordChoice.cpp); the chord generator's
    // parameters, the trained chord source and block mutation (SelkorEngineChordKnobs.cpp).
    // Message thread.
    // [46] Bodies: Engine/Generation/SelkorEngineChordChoice.cpp, and 2 more.

    /** Selects row genre of the chord genre table (clamped into it; remembered as
        "generator/chordGenre"), stores the row's style id and flavour when it has a style,
        drops the chord section and copies the row's knobs, as one "chord-genre-preset" step
        labelled with the row's display name. */
    void setChordGenre (int genre);

    /** Records the flavour of the current genre's style in the library, then stores it and
        copies the knobs as one "chord-flavour" step. A genre without a style does nothing; a
        flavour the library refuses is logged and changes nothing. */
    void setChordFlavour (const juce::String& flavour);

    /** The root's "chordStyleId"; empty when absent. */
    juce::String getChordStyleId() const;

    /** Brings the engine's genre and the state's chord style into agreement: a stored style
        selects its row (and records its stored flavour in the library, or no flavour when the
        style lacks it); a stored style that is not installed is logged and the current genre
        plays; no stored style takes the current genre's style, without undo. Runs at
        construction and before every chord pattern publication. */
    void restoreChordGenre();
    void reconcileChordStyleChoice() { restoreChordGenre(); }

    /** Writes the current row's seven knobs (x 100, halves to even) and its scale (0..37) into
        the chord knob parameters; with an action id inside a transaction of its own, else
        inside the open one. */
    void applyChordGenreKnobs (const juce::String& actionId = {});

    /** Saves the seven chord knobs as a user chord style based on the current genre's style
        and selects its row; newId receives its id. The library's failures come back as they
        are. */
    juce::Result saveChordKnobsAsStyle (const juce::String& name, juce::String& newId);

    /** Deletes a user chord style and keeps the engine's genre on a row that exists. */
    juce::Result deleteChordStyle (const juce::String& styleId);

    /** Fills the chord generator's record: start values, the eight knobs after the macros, and
        the five tables of the current genre row. Steps, key, scale and seed are the caller's.
        The tables point into the library's row: use the record at once, on the message thread. */
    selkor::ChordGenParams& chordGenParams (selkor::ChordGenParams& params) const;

    /** A knob's value after the macros, nothing when the parameter is missing. */
    using ChordKnobReader = std::function<std::optional<float> (const char* parameterId)>;

    /** The eight knob fields of params from a reader: each knob / 100, a missing one left as it
        is; the register truncated toward zero and clamped to -3..3. */
    static void readChordKnobs (selkor::ChordGenParams& params, const ChordKnobReader& readKnob);

    /** Whether chords would come from the trained model: the source is 1 ("Trained") and the
        model file of the genre row's trained genre exists. source -1 reads "CHORD:SOURCE" (0
        when it is missing), genre -1 takes the engine's chord genre. */
    bool isTrainedChordModelAvailable (int source = -1, int genre = -1) const;

    /** "CHORD:SOURCE" is "Trained" and the current genre's trained chord model file exists. */
    bool chordSourceIsTrained() const;

    /** Whether the chord line there was written by the trained model: 1 yes, 0 no, -1 without a
        chord pattern. Follows "generatedBy" when the pattern has it; else answers
        chordSourceIsTrained, cached until the pattern's size or seed changes. */
    int chordLineIsTrained();

    /** The chord pattern's "genSeed"; 0 when it or the pattern is absent. */
    std::int64_t chordGenSeed() const;

    // Chord panel: the melody coupling new chord blocks get (SelkorEngineSettings.cpp).
    /** Sets the coupling (clamped to 0..6) and writes it as "generator/chordCouple" when the
        user settings are there. */
    void setChordCouple (int couple);

    /** Gives the chord block whose onset is step a new chord from the chord generator, the
        steps around it kept, as one "chord-block-mutate" step; a hold, a rest, or 8 proposals
        equal to the old chord write nothing. */
    void mutateChordBlock (int step);

    //==============================================================================
    // Rhythm and melodic style, flavour, section and knob choice (SelkorEngineStyleChoice.cpp).
    // Message thread. Each change is one named undo step and raises panelsRefreshPending,
    // except the two syncs and the two knob appliers, which leave that to their callers.
    // [47] Bodies: Engine/Generation/SelkorEngineStyleChoice.cpp, Engine/Generation/SelkorEngineGeneration.cpp.

    /** The stored style id when the library knows it (an alias stays an alias), else
        "dub-techno" / "acid-303" when installed, else the library's first style of the part,
        else the stored text. */
    juce::String currentRhythmStyleId() const;
    juce::String currentMelodicStyleId() const;

    /** Stores the canonical id of an id or alias with the style's flavour, drops the section
        and applies the style's knobs, as one "rhythm-style" / "melodic-style" step labelled
        with the canonical id. An unknown id is logged and changes nothing. */
    void pickRhythmStyle (const juce::String& idOrAlias);
    void pickMelodicStyle (const juce::String& idOrAlias);

    /** Records the flavour in the library, then stores it and applies the knobs as one
        "rhythm-flavour" / "melodic-flavour" step; a flavour the library refuses is logged and
        changes nothing. The library's record is outside undo: the syncs bring it back in line. */
    void setRhythmFlavour (const juce::String& flavour);
    void setMelodicFlavour (const juce::String& flavour);

    /** Stores the trimmed section text ("auto" allowed); blank text removes the property. Same
        text again: nothing. Action ids "rhythm-section", "melodic-section", "chord-section". */
    void setRhythmSection (const juce::String& section);
    void setMelodicSection (const juce::String& section);
    void setChordSection (const juce::String& section);

    /** Replaces a stored alias by its canonical id (no undo) and makes the library's flavour
        record match the stored flavour. Run at construction and before each publication. */
    void syncRhythmStyleFromState();
    void syncMelodicStyleFromState();

    /** "RHYTHM:SOURCE" is missing or at index 1 (trained). */
    bool rhythmSourceIsTrained() const;

    /** Saves the eight knobs as a user style based on the current one and picks it; newId
        receives its id. The library's failures come back unchanged. */
    juce::Result saveRhythmUserStyle (const juce::String& name, juce::String& newId);
    juce::Result saveMelodicUserStyle (const juce::String& name, juce::String& newId);

    /** Deletes a user style; when it was the current one, picks its base, else the first style
        of the part. Factory styles are refused by the library. */
    juce::Result deleteRhythmUserStyle (const juce::String& styleId);
    juce::Result deleteMelodicUserStyle (const juce::String& styleId);

    /** Writes the current style's "macros" knob values into the knobs; without an action id the
        writes join the open transaction. A style without knobs for the part opens nothing. */
    void applyRhythmStyleMacros (const juce::String& actionId = {});
    void applyMelodicStyleMacros (const juce::String& actionId = {});

    /** "generator/rhythm-fill-condition" of the shared settings; false without a settings file. */
    bool rhythmFillCondition();
    void setRhythmFillCondition (bool on);

    /** A knob value as a style document gives it: a number (integer, 64-bit or floating; never a
        boolean or a text) rounded halves to even and clamped to 0..100; nothing otherwise. */
    static std::optional<int> styleKnobValue (const juce::var& value);

    /** What the rhythm and melodic choices differ in; defined in SelkorEngineStyleChoice.cpp. */
    struct StyleChoicePart;

    juce::String currentStyleId (const StyleChoicePart& part) const;
    void pickStyle (const StyleChoicePart& part, const juce::String& idOrAlias);
    void setStyleFlavour (const StyleChoicePart& part, const juce::String& flavour);
    void setPartSection (const juce::Identifier& property, const char* actionId, const juce::String& section);
    void syncStyleFromState (const StyleChoicePart& part);
    juce::Result saveUserStyle (const StyleChoicePart& part, const juce::String& name, juce::String& newId);
    juce::Result deleteUserStyle (const StyleChoicePart& part, const juce::String& styleId);
    void applyStyleMacros (const StyleChoicePart& part, const juce::String& actionId);

    //==============================================================================
    // The generation snapshot and the rhythm grammar's run (SelkorEngineGenerationSnapshot.cpp,
    // SelkorEngineRhythmGeneration.cpp). Message thread.
    // [48] Bodies: Engine/Generation/SelkorEngineGenerationSnapshot.cpp, and 1 more.

    /** Copies everything a generation run reads (style ids, sources, sections, knobs after the
        macros, harmony, rhythm voices, chord knobs, chord key and scale) into snapshot. */
    GenerationSnapshot& takeGenerationSnapshot (GenerationSnapshot& snapshot);

    /** buildRhythmGrammarParams and buildMelodicGrammarInputs over a fresh snapshot. */
    Service::RhythmGrammar::Params& rhythmGrammarParams (Service::RhythmGrammar::Params& params,
                                                         const juce::String& styleId, int stepCount,
                                                         std::uint64_t seed);
    void melodicGrammarInputs (const juce::var& style, const juce::String& styleId, int stepCount,
                               std::uint64_t seed, Service::MelodicGrammar::Params& params,
                               Service::MelodicGrammar::Harmony& harmony, Service::MelodicGrammar::Drums& drums);

    /** Runs one sequencer's generator ("rhythm", "melodic" or "chord") trials times (1..512)
        with consecutive seeds on one snapshot taken now, and returns the measures' statistics,
        the tallies of draws and gates and, asked for, up to 16 renders (runStyleTrials). Writes
        no state, no undo step and no parameter. For tooling: the message thread, or a worker
        (the snapshot is then taken under laneLock). */
    juce::var styleTrials (const juce::String& sequencer, int trials, int steps, std::int64_t seedBase,
                           const juce::String& styleId, bool includeRenders, const juce::var& styleDocument,
                           const std::map<juce::String, int>& knobOverrides, bool useStyleKnobs,
                           const juce::String& section);

    //==============================================================================
    // The melodic grammar's run and the melodic dice (SelkorEngineMelodicGrammar.cpp). Message
    // thread.
    // [49] Bodies: Engine/Generation/SelkorEngineMelodicGrammar.cpp, and 1 more.

    /** Writes a melodic line (bass or lead) from a melodic style's grammar (empty id: the
        current melodic style) into side "pattern", "antiPattern" or, for the empty text, both,
        as one "melodic-generate-algorithmic" step. The style's id and "style" are marked on the
        root first, in the transaction that is open, even when the style has no bass or lead
        pipeline or the grammar refuses; both are logged and write nothing more. Seed 0 reuses
        the written sides' "grammarSeed" (a fresh one when none) and, with the empty side,
        rewrites the sides the grammar wrote last. */
    void generateMelodicGrammar (std::uint64_t seed, int stepCount, const juce::String& styleId, const juce::String& side);

    /** The write-back of a grammar run, under laneLock in its own undo step: each side it writes
        gets its steps (the pattern list A; the anti-pattern B beside the pattern, else A), seed,
        story and report, keeps its non-empty "aiNotes" and each old step's properties other
        than the generated ones by index, and is stored as a pattern file named on the side. */
    void writeMelodicGrammarRun (const selkor::MelodicRunRecord& run);

    /** The melodic dice: the trained models when the melodic source is trained, else the
        grammar of the current style with a fresh seed. */
    void generateMelodic (int trainingSlot, int stepCount, float temperature, const juce::String& side);

    /** The sides whose "source" is "grammar" and which hold steps: "pattern", "antiPattern",
        the empty text for both, "none" for neither. */
    juce::String melodicGrammarSides() const;

    /** The style's default tempo, else the engine's. */
    double melodicGrammarTempo (const juce::var& style) const;

    /** Writes the rhythm part from a rhythm style's grammar as one "rhythm-generate-algorithmic"
        step: the roles go onto the visible voices by instrument, the other visible voices are
        cleared, hidden voices keep their steps, and the "rhythm" node keeps the seed, a story
        and a JSON report of the run. Seed 0 reuses the stored "grammarSeed" (a fresh one when
        there is none); an empty style id takes the current rhythm style. An unknown style or a
        grammar refusal is logged and leaves every voice as it was. */
    void generateRhythmGrammar (std::uint64_t seed, int stepCount, const juce::String& styleId = {});

    /** The transport's running step count; negative while stopped. Any thread. */
    std::int64_t globalStepCounter() const noexcept { return masterClock.globalStepCounter(); }

    //==============================================================================
    // Block processing. Audio thread, except where said.
    // [50] Bodies: Engine/Playback/SelkorEngineRhythmScheduling.cpp, and 4 more.

    /** The phrase zoom's window of a pattern of stepCount steps: "PATTERN:ZOOM" after the macros,
        negative keeping (100 + z) % from the start, positive (100 - z) % up to the end, at least
        one step; phraseStart receives the window's first step. Any thread. */
    int applyPhraseZoom (int stepCount, int& phraseStart) const noexcept;

    /** "PATTERN:ZOOM" after the macros, -100..100. Any thread. */
    int phraseZoomAmount() const noexcept;

    /** A stored phrase zoom after the given snapshot's macros (null: the live ones), -100..100. */
    int phraseZoomAfterMacros (const EngineSnapshot* snapshot, int stored) const noexcept;

    /** The window of stepCount steps that a zoom amount keeps (applyPhraseZoom's arithmetic). */
    static int phraseZoomWindow (int stepCount, int zoom, int& phraseStart) noexcept;

    /** Moves the master clock onto a boundary at the absolute sample boundarySample and sets the
        follower clocks from it; the first boundary of a new pass takes the pending snapshot. */
    void advanceStep (std::int64_t globalStep, int phraseStart, int stepsPerPattern,
                      std::int64_t boundarySample, int samplesPerStep) noexcept;

    /** The channels whose live notes are taken: none for a bond member that is not the Lead, the
        notes input channel alone, or every channel but the chord part's. */
    std::uint32_t liveInputChannelMask() const noexcept;

    /** Takes the block's incoming notes, controllers and program changes, then clears the buffer:
        incoming MIDI never passes through. */
    void takeLiveInput (juce::MidiBuffer& midi) noexcept;

    /** Queues variant slot unless it is current, empty or queued already. */
    void queueVariantFromInput (int slot) noexcept;

    /** Rhythm steps around the block, from the rhythm clock. */
    void playRhythmBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** One transport step of the rhythm clock, where it falls within reach of the block. */
    void scheduleRhythmBlockStep (juce::MidiBuffer& midi, int numSamples, std::int64_t transportStep) noexcept;
    bool rhythmClockRuns() const noexcept;

    /** What one rhythm step's scheduling reads, fixed for the call. */
    struct RhythmStepContext
    {
        juce::MidiBuffer& midi;
        const EngineSnapshot* renderContext = nullptr;   // the thread's pinned snapshot, or null
        std::int32_t patternLength = 1;
        std::int64_t transportStep = 0;                   // pass x length + step: the step across passes
        std::array<std::int32_t, numRhythmVoices> normalVelocities {};
        std::array<std::int32_t, numRhythmVoices> accentVelocities {};
        std::int32_t samplesPerStep = 0;
        std::int32_t halfStep = 1;
        std::int32_t swingStep = 0;
        std::int32_t loopStart = 0;
        std::int32_t ratchetOffset = 1;
        std::int32_t blockLength = 0;
        std::int32_t defaultLength = 1;
        float swing = 50.0f;                              // "RHYTHM:SWING"
        std::int32_t swingGrid = 1;                       // "RHYTHM:SWING:GRID"
        std::int32_t rhythmChannel = 16;                  // the pattern's "rhythmChannel"
    };

    RhythmStepContext makeRhythmStepContext (juce::MidiBuffer& midi, int numSamples, std::int64_t transportStep,
                                             int samplesPerStep) const noexcept;

    /** Whether some strike of the rhythm step starting at start (its offset in the block with
        the clock's swing) could fall in the block, for any voice's own swing, nudge, ratchet and
        micro-timing within the pinned snapshot's bounds, and humanise only while its amount is
        above 0; true without a snapshot. Lets the block pass a step by before its voices are read. */
    bool rhythmStepReachesBlock (std::int64_t start, int samplesPerStep, int numSamples) const noexcept;

    /** Sounds the hits of rhythm step step (pass pass) whose shifted start falls in the block;
        start is the step's offset in the block with the clock's swing. Returns the hits found
        among the voices whose hits could fall in the block (rhythmVoicesInReach). Audio thread;
        no allocation. */
    int scheduleRhythmStep (const RhythmStepContext& context, int step, int pass, int start, int b) noexcept;

    /** The voices' rows at one transport step for the hit collection. */
    class RhythmCacheReader;

    /** A voice's step and a voice, from the pinned snapshot or the live tables. */
    struct RhythmStepValues
    {
        std::int32_t trig = 0, accent = 0, ratchet = 0, humanize = 0, micro = 0, note = -1, velocity = 0, length = 0;
        std::int64_t intervals = 0;
    };

    struct RhythmVoiceValues
    {
        std::int32_t note = -1, channel = 0, velocityLow = 80, velocityHigh = 110, hidden = 0, muted = 0,
                     deviceOwned = 0, frozen = 0, voiceSwing = 0, voiceNudge = 0;
        std::int64_t seed = 0;
        std::int32_t drumKind = 0;   // the demo synthesizer's drum sound
    };

    RhythmStepValues rhythmStepValues (int voice, int step) const noexcept;
    RhythmVoiceValues rhythmVoiceValues (int voice) const noexcept;

    /** How far a voice's hit at the context's step lies from the step's start before humanise:
        the voice's own swing against the clock's, and the step's micro-timing. */
    int rhythmHitShift (const RhythmStepContext& context, const RhythmVoiceValues& voiceValues,
                        const RhythmStepValues& stepValues) const noexcept;

    /** True when no humanise jitter can bring a hit at unjittered into the context's block. */
    static bool rhythmHitOutOfReach (const RhythmStepContext& context, int unjittered) noexcept;

    /** The voices (bit v for voice v) with a hit at the context's step, starting at start in the
        block, that could fall in the block: its first strike or its ratchet's second. */
    std::uint32_t rhythmVoicesInReach (const RhythmStepContext& context, int start) const noexcept;

    /** Whether a rhythm hit on channel 1..16 sounds in the demo synthesizer: always while this
        instance follows a bond clock, else when the bond lets it send the rhythm on that channel. */
    bool demoHearsRhythmChannel (int channel) const noexcept;

    /** Keeps the stored tag when tag is 0 or when the stored one is of the same block and a lower
        row; otherwise stores tag. Any thread. */
    void updateLastSoundedTag (std::uint64_t tag) noexcept;

    /** The 32 automation lanes' messages for one melodic step, in two passes over lanes 1..32:
        Program Changes first, so the controllers after them are sent again, then the rest. Only
        values that differ from the last one sent on that channel and controller go out (NRPN
        always does). followersOnly: the melodic step itself does not sound, so only lanes on a
        rhythm voice's or the chord clock are considered. Audio thread and offline renders. */
    void emitAutomationStep (const MelodicStepContext& context, ControllerEmitter& output, int step, int counter,
                             int fallbackChannel, bool followersOnly) noexcept;

    /** An automation lane's (0..31) type and channel, from the pinned snapshot or the live record. */
    int automationLaneType (int lane) const noexcept;
    int automationLaneChannel (int lane) const noexcept;

    /** The channel of the part an automation lane (0..31) follows, for a lane without its own. */
    int automationFallbackChannel (int lane, int fallback) const noexcept;

    /** What the automation output sent last, per channel; -1 for nothing yet. Written by atomic
        exchange, so a renderer and the audio thread never tear a value. */
    struct AutomationSentValues
    {
        AutomationSentValues() noexcept { reset(); }
        void reset() noexcept;
        void resetChannel (int channelIndex) noexcept;

        std::array<std::array<std::atomic<std::int32_t>, 128>, 16> controllers;
        std::array<std::atomic<std::int32_t>, 16> programs, aftertouch, pitchBend;
        std::array<std::array<std::atomic<std::int32_t>, 4>, 16> nrpn;   // parameter MSB, LSB, data MSB, LSB
    };

    //==============================================================================
    // Offline rendering (SelkorEngineOfflineRender.cpp): the messages playback would send, as timed
    // events, without touching playback state. Message thread and workers, never the audio thread;
    // the caller pins its own snapshot and chord-scale override on its thread.
    // [51] Bodies: Engine/Playback/SelkorEngineAutomationOutput.cpp, Engine/Playback/SelkorEngineOfflineRender.cpp.

    /** What one render sent last, per channel; -1 for nothing. melodicOnly skips the lanes that
        follow a rhythm voice or the chord clock. */
    struct ControllerMemory
    {
        std::array<std::array<std::int32_t, 128>, 16> controllers;
        std::array<std::int32_t, 16> programs, pressure, pitchBend;
        bool melodicOnly = false;
    };

    static void initControllerMemory (ControllerMemory& memory) noexcept;

    /** One lane value (0..maxValue) as MIDI at time, through the live output's rules: program
        changes only in the program pass, everything else only outside it. */
    void writeAutomationMessage (int laneType, bool programPass, int channel, int number, int value, int maxValue,
                                 double time, juce::MidiMessageSequence& out, ControllerMemory& memory);

    /** The automation of melodic step step (pass pass, loop of length steps from first) at
        (pass x length + step - first) x 24 ticks; false, and nothing written, when the mute lane
        fires there. distributionA and B replace the devices' spread codes as the note's do. */
    bool renderMelodicAutomation (int pass, int step, int first, int length, juce::MidiMessageSequence& out,
                                  ControllerMemory& memory, int distributionA = -1, int distributionB = -1);

    /** The automation lanes following clock (16..31 a rhythm voice, 32..47 the chord part) at that
        part's step partStep, written at time. Nothing for another clock or a muted part. */
    void renderPartAutomation (int clock, long long partStep, juce::MidiMessageSequence& out, double time,
                               ControllerMemory& memory);

    //==============================================================================
    // Chord notes: how the chord part and the live input chord start one note on an output.
    // Audio thread; nothing allocates.
    // [52] Bodies: Engine/Playback/SelkorEngineChordNotes.cpp.

    /** Where one chord step note starts: the output's note table and its channel row (0..15), the
        channel written into the buffer and the one shown on the keyboards, its velocity and the
        samples until its note-off. */
    struct ChordNoteContext
    {
        bool skip = false;                          // the caller holds this chord's notes back
        std::int32_t position = 0;                  // sample offset in the block
        Service::NoteStateTable* table = nullptr;
        std::int32_t row = 0;
        SelkorEngine* engine = nullptr;
        std::int32_t bufferChannel = 1;
        juce::MidiBuffer* routeBuffer = nullptr;    // the chord line's own route; null writes to mainBuffer
        juce::MidiBuffer* mainBuffer = nullptr;
        std::int32_t portChannel = 1;
        std::uint8_t velocity = 100;
        std::int32_t end = 0;
    };

    /** The live input chord's note: written at sample 0 and never shown, since the keyboards
        already show the keys that were pressed. */
    struct InputChordNoteContext
    {
        bool skip = false;
        Service::NoteStateTable* table = nullptr;
        std::int32_t row = 0;
        SelkorEngine* engine = nullptr;
        std::int32_t bufferChannel = 1;
        juce::MidiBuffer* routeBuffer = nullptr;
        juce::MidiBuffer* mainBuffer = nullptr;
        std::int32_t velocity = 100;
        std::int32_t end = 0;
        std::int32_t sourceChannel = 1;             // kept in the table entry
    };

    /** Starts note 0..127 of a chord step: a note still sounding or held by the chord part ends
        one sample before (at 0 for a start at 0) and sounds again; the note-on reaches the buffer
        only where the bond lets this instance send the chord on that channel, but is always shown
        and entered in the table so its note-off follows. Counts the note-on. Anything else, a set
        skip flag or a row outside the table does nothing. */
    static void startChordNote (int note, const ChordNoteContext& context) noexcept;

    /** The same for the live input chord, at sample 0, shown nowhere and not counted. */
    static void startInputChordNote (int note, const InputChordNoteContext& context) noexcept;

    //==============================================================================
    // Offline melodic placement. Calling thread (an offline render); reads the live values and
    // pins no snapshot.
    // [53] Bodies: Engine/Playback/SelkorEngineChordNotes.cpp, Engine/Playback/SelkorEngineOfflineRender.cpp.

    /** What the offline melodic renderer places its steps in: the state and the loop window. */
    struct OfflineMelodicRender
    {
        juce::ValueTree state;
        std::int32_t loopStart = 0;
        std::int32_t loopLength = 1;   // at least 1: the renderer has already divided by it
        std::int32_t passes = 1;       // the rendered range: passes x loopLength steps from loopStart
        bool swing = false;            // notes end before the swung start of the note after them
        std::int32_t distributionA = -1;   // replace device A's and B's spread codes; -1 keeps the device's
        std::int32_t distributionB = -1;
    };

    /** The note events of melodic step step (inside the window) in pass (0 .. passes - 1), in
        ticks of 24 a step from the window's first step: the note playback would send, its
        velocity and length percentages from render.state's "NOTE:VELOCITY" and "NOTE:LENGTH"
        (32 and 50 where the state has none). False, and nothing written, when the mute lane
        fires. Any thread but the audio thread; takes the render lock, reads the live lanes and
        the calling thread's chord-scale override. */
    bool renderMelodicStep (const OfflineMelodicRender& render, int pass, int step, juce::MidiMessageSequence& out);

    /** The swing offset of a melodic step, in steps, from the live "SWING" amount and grid. */
    double offlineMelodicSwing (int step, int loopStart) const noexcept;

    /** Where melodic step k starts, in steps from its grid position: its swing plus its "micro" / 384,
        read from the anti-pattern where the pattern lane fires at k, else from the pattern. */
    double melodicStepStart (const OfflineMelodicRender& render, int step) const;

    //==============================================================================
    // Melodic step playback (SelkorEngineMelodicPlayback.cpp). Audio thread, with the block's
    // snapshot pinned; allocates nothing and takes no lock.
    // [54] Bodies: Engine/Playback/SelkorEngineMelodicPlayback.cpp, Engine/Playback/SelkorEngineRhythmScheduling.cpp.

    /** Plays the melodic steps whose start falls inside the block; muted ("MELODIC:MUTE") sends
        only their automation. */
    void playMelodicBlock (juce::MidiBuffer& midi, int numSamples, bool muted) noexcept;

    /** Whether step's note could start in the block, at unshiftedOffset before its swing and
        micro-timing, for any micro-timing up to the pinned snapshot's largest; true without a
        snapshot. Lets the block pass a step by before its lanes are read. */
    bool melodicStepReachesBlock (int step, int origin, std::int64_t unshiftedOffset, std::int64_t samplesPerStep,
                                  int numSamples) const noexcept;

    /** Plays step (0..127 inside the zoomed window origin, length) of pass at sample offset of
        the block: its automation, its note-on and its note-state entry. */
    void playMelodicStep (int step, int origin, int length, int pass, juce::MidiBuffer& midi, int offset,
                          int samplesPerStep, int absoluteStep, bool muted) noexcept;

    /** A sounding melodic step's length in samples after ties, legato, slides and the swing of
        the steps after it; the note ends on a step boundary when boundary is set. */
    int melodicNoteLength (const MelodicStepContext& context, const MelodicStepView& view, const MelodicNoteSpan& span,
                           int step, int samplesPerStep, int channel, bool& boundary, bool& slideOut) const noexcept;

    /** Where the note starting at step meets what comes after it: after is the step after its
        last, or the second after when it slides out; follows says a note starts there on its
        routing (only looked at when lookForNext is set); swingSteps is the swing and
        micro-timing of after less that of step, in steps. Playback and renders share it. */
    struct MelodicNoteFollower
    {
        std::int32_t after = 0;
        bool follows = false;
        double swingSteps = 0.0;
    };

    MelodicNoteFollower melodicNoteFollower (const MelodicStepContext& context, const MelodicStepView& view,
                                             const MelodicNoteSpan& span, int step, int channel, bool slideEnds,
                                             bool lookForNext) const noexcept;

    /** Plays the rhythm voice the editor asked to hear (the request is taken), at the block's
        start. Audio thread. */
    void auditionRhythmVoice (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Asks the next block to audition voice 0..20. Any thread. */
    void requestRhythmAudition (int voice) noexcept { crossThread.pendingAudition.store (voice); }

    //==============================================================================
    // Melodic pitch and channel routing (SelkorEngineMelodicPitch.cpp). Any thread, lock-free and
    // allocation-free: each call reads the calling thread's pinned snapshot first, the live values
    // otherwise; the channel-pick cache is the calling thread's own.
    // [55] Bodies: Engine/Playback/SelkorEngineMelodicPitch.cpp, Engine/Playback/SelkorEngineChordPlayback.cpp.

    /** Recomputes the editor's per-step channel table for the current pass and phrase zoom. */
    void updateStepChannels() noexcept;

    /** The editor table's channel (1..16) of step 0..127; -1 for a step that does not sound or
        lies outside. */
    int stepChannel (int step) const noexcept;

    /** The step and the next one go out on the same channel (always, without a distribution). */
    bool stepKeepsChannel (int step, int pass, int origin, int length, int absoluteStep) const noexcept;

    /** Two steps go to the same output and channel. */
    bool stepsShareRouting (int stepA, int stepB, int pass, int origin, int length, int absoluteStep,
                            int fixedPickA = -1, int fixedPickB = -1) const noexcept;

    /** The chord scale an offline render plays with on its own thread: row 37 (packed as
        packScaleRow does) and the melodic root shift, in place of the engine's. */
    struct ChordScaleOverride
    {
        bool active = false;
        std::uint64_t row = 0;
        std::int32_t rootShift = 0;
    };

    /** Installs an override for this engine's answers on the calling thread; null removes it. The
        record is copied. False, and nothing installed, when numChordScaleOverrides other threads
        hold one. A thread removes its override before it ends. */
    static bool setChordScaleOverrideForThread (const SelkorEngine* engine, const ChordScaleOverride* scale) noexcept;

    /** The override a render installs to play under one entry of chordScalesForMelodicSteps. */
    static ChordScaleOverride chordScaleOverrideFor (const ChordScaleStep& scale) noexcept;

    /** The overrides, held without thread-local storage: in a plug-in opened with dlopen such
        storage is allocated on a thread's first use of it, and melodicNoteAt runs on the audio
        thread. A row is claimed with a compare-exchange; only its thread reads or writes its record. */
    struct ChordScaleOverrideRow
    {
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
        ChordScaleOverride scale;
    };

    static constexpr int numChordScaleOverrides = 4;

    /** The calling thread's override of this engine's chord scale, or null. Any thread; never
        allocates, never blocks. */
    const ChordScaleOverride* chordScaleOverrideForThread() const noexcept;

    /** The latest pick of devices A and B at every step of one window, for one snapshot: a walk
        over the window serves every step of it until the pass, pattern or seed changes. */
    static constexpr int melodicPickCacheSteps = 256;

    struct MelodicPickEntry
    {
        const EngineSnapshot* snapshot = nullptr;
        std::int64_t sequence = -1;
        std::int32_t pass = 0, origin = 0, length = 0, absoluteOffset = 0;
        bool hasAbsolute = false;
        std::int32_t codeA = 0, codeB = 0, seedA = 0, seedB = 0;
        std::int32_t steps = 0;
        std::array<std::int16_t, melodicPickCacheSteps> picksA {}, picksB {};
    };

    struct MelodicPickCache
    {
        std::array<MelodicPickEntry, 4> entries {};
        std::int32_t next = 0;
    };

    //==============================================================================
    // The chord-driven scale (SelkorEngineChordScale.cpp). Row 37 and its backup are one 64-bit
    // word each (12 entries of 5 bits), so a worker thread never reads half a row; the audio
    // thread writes them, the message thread only under the processor's callback lock.
    // [56] Bodies: Engine/Playback/SelkorEngineChordScale.cpp.

    static std::uint64_t packScaleRow (const selkor::ScaleRow& row) noexcept;
    static selkor::ScaleRow unpackScaleRow (std::uint64_t packed) noexcept;

    /** Row index (clamped to 0..37) of the scale table, row 37 as it stands. Any thread. */
    selkor::ScaleRow scaleRowAt (int index) const noexcept;

    /** A copy of the 38 rows with the learned scale in row 37, for chord generation. Any thread. */
    std::array<selkor::ScaleRow, selkor::numScales> scaleTableForGeneration() const noexcept;

    /** Audio thread: keeps row 37 in the backup unless it is kept already. */
    void saveLearnedScale() noexcept;

    /** Audio thread (or under the callback lock): the learned scale back into row 37 when the
        backup holds it; the chord scale is off, its hash and root shift 0. */
    void restoreLearnedScaleInBlock() noexcept;

    /** Posts a learned-scale change for the next block: with toBackup it lands in the backup
        while the chord scale holds row 37, else in row 37 (and the backup while it is taken). */
    void postScaleEdit (const selkor::ScaleRow& row, bool toBackup) noexcept;

    /** Block step: applies the posted learned-scale change, if any. */
    void applyPendingScaleEdit() noexcept;

    bool chordScaleActive() const noexcept     { return crossThread.chordScale.active.load(); }
    int chordRootShift() const noexcept        { return crossThread.chordScale.rootShift.load(); }
    std::uint32_t chordScaleHash() const noexcept { return crossThread.chordScale.hash.load(); }
    int chordScaleMode() const noexcept        { return crossThread.chordScale.mode.load(); }
    // Bottom toolbar musical items: whether the chord row drives the transposition.
    bool chordTransposing() const noexcept     { return crossThread.chordScale.followsRoot.load(); }

    /** Written by the audio thread, read by any. */
    struct ChordScaleState
    {
        std::atomic<bool> active { false };
        std::atomic<std::int32_t> rootShift { 0 };        // -5..6 while the line follows the chord root
        std::atomic<bool> followsRoot { false };
        std::atomic<std::int32_t> mode { 0 };
        std::atomic<std::uint32_t> hash { 0 };            // of row 37 while the chord scale is active
        std::atomic<std::uint64_t> row { 0 };             // row 37, written at construction
        std::atomic<std::uint64_t> backup { 0 };          // the learned scale, also while the chord scale holds row 37
        std::atomic<bool> backupTaken { false };
        std::atomic<std::uint64_t> pendingEdit { 0 };     // top bit: posted; next bit: for the backup
    };

    //==============================================================================
    // Chord playback (SelkorEngineChordPlayback.cpp). Audio thread; nothing allocates.
    // [57] Bodies: Engine/Playback/SelkorEngineChordPlayback.cpp.

    /** Plays chord step absoluteStep (counted over passes) at sample offset of the block, as a
        difference against the sounding chord. inputChanged replays the current step elapsed
        samples after its start, for a changed input chord: no restrike. */
    void processChordStep (std::int64_t absoluteStep, juce::MidiBuffer& midi, int offset, int samplesPerStep,
                           bool inputChanged, int elapsed) noexcept;

    /** Once per block before the chord steps: plays keys held while stopped through, and replays
        the current step when the held input chord changed. */
    void playChordInput (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** The sounding chord: its notes, the channel they started on; audio thread only. */
    struct ChordPlayState
    {
        NoteSet held;
        std::int32_t channel = 0;
        bool valid = false;
        HeldInput lastInput;
    };

    /** Row 37 or the root shift for a block of scale mode 0..6 (rest: mode 0): notes are the
        chord's notes lowered by the transposition, inputRoot the held input chord's root (-1
        for none). */
    void applyChordBlockScale (int mode, int blockRoot, int inputRoot, const int* notes, int count) noexcept;

    /** What a block of scale mode 0..6 does to the melodic scale, without doing it: playback and
        offline renders share these rules. Any thread; reads the pinned snapshot or live values. */
    struct ChordBlockScale
    {
        enum Action { keep, switchOff, followRoot, holdRow } action = keep;
        std::int32_t rootShift = 0;
        std::int32_t mode = 0;
        selkor::ScaleRow row {};
    };

    ChordBlockScale chordBlockScale (int mode, int blockRoot, int inputRoot, const int* notes, int count) const noexcept;

    /** Plays notes at sample 0 as the difference against the sounding chord, every one due at
        due: the stopped transport's play-through. */
    void replayChordSet (juce::MidiBuffer& midi, const int* notes, int count, int velocity, int due) noexcept;

    //==============================================================================
    // MIDI input keys (SelkorEngineInputKeys.cpp).
    // [58] Bodies: Engine/Input/SelkorEngineInputKeys.cpp, Engine/Playback/SelkorEngineChordPlayback.cpp.

    /** The held keys steer the sequencer: the input chord, root key or transposition, step
        recording, temperature and lane dice, the user scale and the melodic gate. Audio thread
        only (the MIDI input asks for it through requestInputKeys). Returns the gate's previous value. */
    bool processInputKeys() noexcept;

    /** Message thread: the on-screen keyboard's key (channel 16) went down or up. */
    void setScreenKeyDown (int note, bool down) noexcept;

    /** Any thread: the next call empties the input chord and its latch. */
    void requestInputChordReset() noexcept   { midiInputState.inputKeys.resetLatchRequested.store (true); }

    bool melodicGateOpen() const noexcept    { return midiInputState.inputKeys.melodicGate.load(); }
    int recordPosition() const noexcept      { return midiInputState.inputKeys.recordPosition.load(); }

    /** Block processing's step: runs processInputKeys once per block; the MIDI input's request
        is taken with it. */
    void takeInputKeys() noexcept;

    struct InputKeysState
    {
        static constexpr int numTriggers = 76;   // 84..95, lanes 0..42 (key 96 + m), automation lanes 1..32 (key 112 + m)

        bool previousSustain = false;                     // audio thread
        std::int32_t previousLowest = -1;                 // audio thread
        std::array<bool, numTriggers> triggers {};        // audio thread
        std::uint64_t postedKeyRequest = 0;               // audio thread: what the held keys last asked the message thread, 0 nothing
        std::atomic<bool> resetLatchRequested { false };
        std::atomic<bool> requested { false };            // raised by the MIDI input
        std::atomic<std::int32_t> recordPosition { -99 };
        std::atomic<bool> recordPositionChanged { false };
        std::atomic<bool> melodicGate { true };
        std::array<std::atomic<std::uint64_t>, 2> screenKeys {};   // written on the message thread
        std::array<std::uint64_t, 2> scannedKeys {};      // audio thread: the last scan of the input keys
        bool keysScanned = false;                         // audio thread
    };

    /** Resets of the chord scale and step recorder when playback starts or stops. Audio thread. */
    void resetChordAndInputPlayback() noexcept;

    //==============================================================================
    // Bond membership of the saved state (SelkorEngineSavedStateBond.cpp). Message thread.
    // [59] Bodies: Engine/Bond/SelkorEngineSavedStateBond.cpp, Engine/Editing/SelkorEnginePresetFiles.cpp.

    /** Writes the bond membership ("groupId", "lastSeenRevision", "groupName") into the state's
        "unifiedLocal" while bonded; keeps it while a re-entry waits; removes it otherwise. */
    void writeBrainMembership (juce::ValueTree& state);

    /** Re-enters the bond the live state's "unifiedLocal" names (a dashed id that is not all
        zero): a plug-in recreates a bond that is gone, the standalone program waits for it;
        other failures are logged with their status. */
    void restoreBrainMembership();

    /** After a re-entry: the new slot shows the cast, flag, claim and track name again, the
        re-entry time is noted (0 when holding the flag) and the membership is written. */
    void afterBondRejoined();

    /** Stores a side of the melodic pattern (2 the B side, else the A side; the stamp carries
        " A" for 1 and " B" for 2) as a pattern file "Selkor - <stamp>.slk" in the pattern
        library's folder and returns its name, or an empty text (with a log line) when the side
        has no steps, no free file name is left or the write failed (SelkorEnginePresetFiles.cpp).
        Message thread. */
    juce::String storePattern (int side);

    //==============================================================================
    // Lane display orders (SelkorEngineLaneOrder.cpp): the 21 rhythm voices and the rhythm (4),
    // melodic (11) and chord (6) deviation lanes, each family in the order the user chose and with
    // the lanes the user hid. Message thread. The readers rebuild a family's cache when it is
    // marked dirty and copy out; the commands hold laneLock for their whole run and do nothing,
    // without lock or transaction, for a lane outside the family.
    // [60] Bodies: Engine/Editing/SelkorEngineLaneOrder.cpp, Engine/Editing/SelkorEngineVariants.cpp.

    std::vector<int> rhythmVoiceOrder();
    std::vector<int> visibleRhythmVoices();
    /** False for a shown voice and for a voice outside 0..20. */
    bool isRhythmVoiceHidden (int voice);

    /** The sort keys: a lane outside the family gives its own number. */
    int rhythmDeviationLaneOrderKey (int lane);
    int melodicDeviationLaneOrderKey (int lane);
    int chordDeviationLaneOrderKey (int lane);

    std::vector<int> rhythmDeviationLaneOrder();
    std::vector<int> melodicDeviationLaneFullOrder();
    std::vector<int> chordDeviationLaneFullOrder();
    std::vector<int> shownRhythmDeviationLanes();
    std::vector<int> shownMelodicDeviationLanes();
    std::vector<int> shownChordDeviationLanes();

    /** The sizes of the three shown orders, without copying them. */
    int shownRhythmDeviationLaneCount();
    int shownMelodicDeviationLaneCount();
    int shownChordDeviationLaneCount();

    /** The lanes to draw: in one-lane mode only the family's current lane ("currentRhythmDeviation",
        "monoLane", "currentChordDeviation", clamped into the family), otherwise the shown order. */
    std::vector<int> visibleRhythmDeviationLanes();
    std::vector<int> visibleMelodicDeviationLanes();
    std::vector<int> visibleChordDeviationLanes();

    bool isRhythmDeviationLaneHidden (int lane);
    bool isMelodicDeviationLaneHidden (int lane);
    bool isChordDeviationLaneHidden (int lane);

    /** "showAspects" is not 2 and "monoLane" is 0 or above. Any thread. */
    bool isMonoLaneMode() const noexcept;

    void rebuildMelodicDeviationLaneCache();

    /** Rebuilds the rhythm voice cache and publishes its voice slots, shown count and rows. */
    void rebuildRhythmVoiceOrderCache();

    /** Rebuilds the voice and chord lane caches when they are marked dirty: playback reads the
        voice rows and the chord lanes' hidden flags, so these two must not wait for a reader. */
    void refreshPlaybackLaneCaches();

    /** Hide or show, one undo step each; hiding the family's current lane moves it to the first
        shown lane. */
    void setRhythmVoiceHidden (int voice, bool hidden);
    void setRhythmDeviationLaneHidden (int lane, bool hidden);
    void setMelodicDeviationLaneHidden (int lane, bool hidden);
    void setChordDeviationLaneHidden (int lane, bool hidden);

    /** Tells the editor's refresh that the step editors must be brought up to date. Message thread. */
    void markStepsViewDirty() noexcept { crossThread.stepsViewDirty.store (true); }

    // Editor news: the one-shot flags and slots the editor's timer takes, and the preset mark.
    /** The steps full-redraw request, read and cleared. Any thread. */
    bool takeStepsViewDirty() noexcept { return crossThread.stepsViewDirty.exchange (false); }
    /** The panels-refresh request, read and cleared. Any thread. */
    bool takePanelsRefresh() noexcept { return crossThread.panelsRefreshPending.exchange (false); }
    /** Asks the editor to repaint whole on its next tick; take reads and clears it. Any thread. */
    void requestEditorRepaint() noexcept { crossThread.editorRepaintPending.store (true); }
    bool takeEditorRepaint() noexcept { return crossThread.editorRepaintPending.exchange (false); }
    /** The slot (0..127) a live input queued, for the editor to show as the next pattern;
        -1 when none. The take reads and clears it. Any thread. */
    int takePendingPatternLabel() noexcept { return crossThread.pendingPatternLabel.exchange (-1); }
    /** The queued switch's slot (0..127), -1 when none; the at-once flag, read and cleared. */
    int pendingSwitchSlot() const noexcept;
    bool takeSwitchAtOnce() noexcept;
    /** Clears the queued switch: nothing waits any more. Message thread. */
    void clearPendingSwitch() noexcept;
    /** True when this engine's own tick already made the queued slot the live state, its
        snapshot waiting for the pass boundary: nothing is left to switch. Message thread. */
    bool isQueuedSwitchUnderway() const noexcept;
    /** Set once the shown preset was edited; loading, saving or starting a preset clears it. */
    bool isPresetModified() const noexcept { return crossThread.presetModified.load(); }
    void setPresetModified (bool modified) noexcept { crossThread.presetModified.store (modified); }

    /** Moves a lane to the place of the shown lane at position (clamped into the shown lanes),
        one undo step; dropping a lane onto its own place writes nothing. */
    void reorderRhythmVoice (int voice, int position);
    void reorderRhythmDeviationLane (int lane, int position);
    void reorderMelodicDeviationLane (int lane, int position);
    void reorderChordDeviationLane (int lane, int position);

    /** The published rows for playback: the k-th shown voice (-1 from the shown count on), the
        shown count and each voice's row (shown voices first, then the hidden ones, each in display
        order). Written one by one on the message thread; any thread reads them. */
    int shownRhythmVoiceAt (int slot) const noexcept;
    int shownRhythmVoiceCount() const noexcept;
    int rhythmVoiceRow (int voice) const noexcept;

    enum class LaneFamily { rhythmVoices, rhythmDeviation, melodicDeviation, chordDeviation };

    /** The family's cache, rebuilt first when it is marked dirty. */
    LaneOrderCache& laneOrderCache (LaneFamily family);

    /** The reorder of the three deviation-lane families, under laneLock. */
    void reorderDeviationLane (LaneFamily family, int lane, int position, const char* actionId);

    //==============================================================================
    // Lines and device tracks in rhythm voices (SelkorEngineVoiceLines.cpp); voice regeneration,
    // training sets and swing freeze (SelkorEngineVoiceRegeneration.cpp); voice visibility, mute
    // and device ownership (SelkorEngineVoiceVisibility.cpp). Message thread; voices are 0..20.
    // [61] Bodies: Engine/Editing/SelkorEngineVoiceVisibility.cpp, and 2 more.

    /** How a line lands in its voice: a freeze state (0 none, 1 melodic A, 2 melodic B, 3 the
        chord part), a label (empty: the voice keeps its own) and a MIDI channel (0: unchanged,
        else 1..16). */
    struct VoiceLineOptions
    {
        int freezeState = 0;
        juce::String label;
        int channel = 0;
    };

    /** Rewrites the voice with up to 128 records, growing the pattern (other voices repeat their
        steps) when the line is longer; the voice is shown, unmuted and its deviation lanes are
        back at their defaults. Joins the caller's transaction and takes no lock. False for a
        voice outside 0..20 or no records. */
    bool writeLineIntoVoice (const std::vector<VoiceStep>& records, int voice, const VoiceLineOptions& options);

    /** writeLineIntoVoice as a line frozen from melodic side A or B, the channel held to 1..16. */
    bool freezeLineIntoVoice (const std::vector<VoiceStep>& records, int voice, bool sideB, int channel,
                              const juce::String& label);

    /** Import targets ("rhythm:<voice>", "melodicA", "melodicB") to device track indexes, with
        "<target>:w" giving the tracks a target spans; walked in key order. */
    using DeviceTrackMap = std::map<juce::String, int>;

    /** Writes the mapped device tracks into rhythm voices as one "rhythm-pull-from-device" step;
        what is skipped or simplified is told in warnings (when given), one sentence each. False
        with error set, writing nothing, when nothing usable is mapped. The mapping and the
        pattern come from the device over SysEx: targets, indexes and lengths are checked. */
    bool importDeviceTracks (const Service::Hardware::DeviceProfile& profile,
                             const Service::Hardware::DecodedPattern& pattern, const DeviceTrackMap& mapping,
                             juce::String& error, juce::StringArray* warnings);

    /** Rolls the voice again from the trained rhythm model (or continues it) as one undo step,
        keeping the steps beyond its own length; a MONO voice is rolled from the melodic model, a
        POLY voice only explains itself in a toast. */
    void regenerateRhythmVoice (int voice, bool continueLine);

    /** Samples the voice's steps from the trained melodic model and writes them as a line; a
        model that gives nothing posts a warning toast. No lock, no transaction of its own. */
    void regenerateMonoLane (int voice);

    /** What the MONO lane plays for a sampled note, all as the parameters hold them: the root key
        choice (pitch class 11 - choice; 12 none) against the melodic pattern's root, the scale
        "SCALE:MODE" from scales at key choice (pitch class 11 - choice), then the transpose
        choice (36 - choice semitones); above 127 and below 0 fold back by octaves. */
    static int monoLaneNote (int sampledNote, int rootKeyChoice, int patternRootKey, int scaleMode, int scaleKeyChoice,
                             int transposeChoice, const std::array<selkor::ScaleRow, selkor::numScales>& scales) noexcept;

    /** Empties the voice's own length of steps as one undo step; a frozen voice is thawed and
        loses its label and channel. */
    void clearRhythmVoice (int voice);
    void clearRhythmVoiceMicro (int voice);

    /** Moves the global and per-voice swing into the steps' micro-timing, and back. */
    void freezeSwingToMicro();
    void thawMicroToSwing();

    /** Whether the current training set's rhythm model knows the instrument; false for "". */
    bool isInstrumentTrained (const juce::String& instrument);

    /** The style names of the current training set's rhythm model, or just "all". */
    juce::StringArray trainedStyleNames();

    /** The voice and melodic side commands; each is one undo step under laneLock. */
    void setRhythmVoiceMuted (int voice, bool muted);
    void setRhythmVoiceDeviceOwned (int voice, bool owned);
    /** Side 0 (A) or 1 (B); a transaction of its own only when open is set. */
    void setMelodicSideDeviceOwned (int side, bool owned, bool open);
    void hideAllEmptyRhythmVoices();
    void hideAllUntrainedRhythmVoices();
    void hideAllUnusedRhythmVoices();
    void showAllRhythmVoices();
    void clearAllRhythmTriggers();

    /** The audio-side flags; false outside the voices or sides. Any thread. */
    bool isRhythmVoiceMuted (int voice) const noexcept;
    bool isRhythmVoiceDeviceOwned (int voice) const noexcept;
    bool isMelodicSideDeviceOwned (int side) const noexcept;

    /** Whether hiding those voices would change nothing; the menus grey their items out by them. */
    bool allEmptyVoicesHidden();
    bool allUntrainedVoicesHidden();
    bool allUnusedVoicesHidden();
    bool allRhythmVoicesShown();

    /** A rhythm model read-out kept for the training set it was read for; message thread only. */
    struct TrainedModelNames
    {
        juce::String trainingSet;   // empty: not read yet
        juce::StringArray names;
    };

    //==============================================================================
    // Shifts and lengths (SelkorEngineShiftsAndLengths.cpp). Message thread; each command is one
    // undo step and republishes what it changed.
    // [62] Bodies: Engine/Editing/SelkorEngineShiftsAndLengths.cpp.

    /** Rotates the melodic pattern (not the anti-pattern) with the deviation and automation lanes:
        a positive count moves steps to the right. */
    void shiftMelodic (int count);
    /** The rhythm voices (or voice 0..20 alone) within each voice's own length, with their
        deviation lanes. */
    void shiftRhythm (int count, int voice);
    void shiftChord (int count);
    void shiftShownSequencer (int count, bool currentVoiceOnly);

    /** count 1..128, 0 keeps each line's length, -1 doubles, -2 halves. */
    void setMelodicLength (int count);
    void setRhythmLength (int count);
    void setChordLength (int count);

    /** Doubles or halves "melodic", "rhythm" or "chord"; false for another name. */
    bool scaleSequencerLength (const juce::String& sequencer, bool doubleLength);
    void scaleShownSequencerLength (bool doubleLength);

    /** A length drag: begin opens the one transaction every apply writes into, apply rebuilds
        the part at a length from the copies taken at the begin, end drops the copies. An apply
        without an active drag does nothing. */
    void beginMelodicLengthDrag();
    void applyMelodicLengthDrag (int count);
    void endMelodicLengthDrag();
    void beginRhythmLengthDrag();
    void applyRhythmLengthDrag (int count);
    void endRhythmLengthDrag();
    void beginChordLengthDrag();
    void applyChordLengthDrag (int count);
    void endChordLengthDrag();

    //==============================================================================
    // Loading a stored pattern into the melodic line (SelkorEnginePatternLoad.cpp). Message thread.
    // [63] Bodies: Engine/Editing/SelkorEnginePatternLoad.cpp.

    /** Copies the pattern node of a stored tree (the tree itself, its "melodic"/"pattern" or its
        own "pattern") into the sides the pattern target names, as one undo step. */
    void loadPattern (const juce::ValueTree& patternTree, const juce::String& name);

    /** Replaces side 0 (pattern) or 1 (anti-pattern) by a copy of node, keeping a non-empty
        "aiNotes" the copy lacks, and names it. */
    void copyPatternIntoMelodic (const juce::ValueTree& node, int side, const juce::String& name);

    /** Stores the side's estimated root key as its "rootKey"; nothing for a missing side. */
    static void estimateMelodicRootKey (juce::ValueTree& state, juce::UndoManager* undo, int side);

    //==============================================================================
    // The engine's data, one group per owning thread. The groups are built before the services
    // below, which may read them while they are built, and go after them.
    // [64] Bodies: Engine/Undo/SelkorEngineUndo.cpp.
private:
    /** Marks that the framework may set steps aside for good once an undo or redo left steps to
        redo (undoWithoutRedo then keeps to an ordinary undo when the open step began with none). */
    void noteRedoStepsLeft();

    // Settings, declarations, lookup tables and ports. Message thread: written at construction and when
    // the settings change; the audio thread reads only tables filled before playback starts.
    struct SettingsAndPorts
    {
        // The two control outputs that the engine opens itself, and the names of its five own ports:
        // the clock input, two control inputs, two control outputs.
        std::array<std::unique_ptr<juce::MidiOutput>, 2> controlOutputPorts;
        std::array<juce::String, 5> ownPortNames;
        juce::StringArray clockOutputPorts;
        std::unordered_map<juce::String, std::int32_t> declarationIndex;   // declaration id -> position

        // Generator values, mirrored from the shared settings.
        float temperature = 1.0f;
        std::int32_t steps = 16;
        std::int32_t savedSteps = 16;   // the count last written to "generator/steps"
        std::int32_t training = 0;
        std::int32_t chordGenre = 2;
        std::int32_t chordCouple = 0;
        std::int32_t patternTarget = 2;
        bool globalMacros = true;
        bool globalSettings = true;
        std::atomic<bool> demoSound { false };
        RoutingDefaults routingDefaults;
        std::vector<ParameterSpec> declarations = parameterDeclarations();
        std::map<juce::String, std::pair<float, float>> rangeMap;          // declaration id -> (minimum, maximum)
        std::unordered_map<juce::String, std::int64_t> modulationSlotIndex;
        std::array<ModulationTarget, numPartTargets> partTargets;
        std::unique_ptr<std::atomic<std::uint32_t>[]> modulationSlots;     // one macro mask per slot
        std::int64_t modulationSlotCount = 0;
        juce::StringArray melodicStepAspects;
        std::array<ModulationTarget, numRhythmVoices * 4 * 6> rhythmVoiceLaneTargets;
        std::array<ModulationTarget, LaneDefinitions::numLanes * 7> laneTargets;
        ModulationTargetIndex modulationTargetIndex;   // the lane, part and device split targets by id
        std::array<ModulationTarget, 6 * 5> chordLaneTargets;
        juce::StringArray thresholdIds;
        std::array<selkor::ScaleRow, selkor::numScales> scaleTable;
        ModulationTarget deviceSplitTarget;

        // Names of ports that the engine treats as already listed; the engine itself adds none.
        juce::StringArray listedPortNames;
        std::function<juce::StringArray()> midiDeviceLister;   // empty lists the system's devices
        std::function<std::int64_t()> monotonicClock;          // empty reads the high-resolution counter
        std::function<double()> highResolutionClock;                 // empty reads the millisecond counter
        std::function<void (int delayMs, std::function<void()> call)> delayedCallScheduler;   // empty: a framework timer
    };

    // Message thread only: state caches, bindings, coalescers, timers and the change bookkeeping.
    struct MessageThreadState
    {
        explicit MessageThreadState (SelkorEngine& engine)
            : knobGestureListener (engine), delayedClearUndoHistory (engine), rhythmConnectCoalescer (engine),
              deviceChangeCoalescer (engine), snapshotTimer (engine)
        {
        }

        /** The "rhythm" node rhythmTree handed out last; message thread only. */
        mutable juce::ValueTree rhythmTreeCache;

        // Variant switch: what the last whole rhythm publish read, so that a switch's second
        // publish is passed by when nothing it reads has changed since.
        struct PublishedRhythm
        {
            std::int64_t editCount = -1;   // the state's change count when that publish ended
            juce::ValueTree rhythm;
            std::int32_t melodicSteps = -1;
        };
        PublishedRhythm publishedRhythm;

        // Threads that read large trees side by side (merges, seeding, binding); every instance shares them.
        std::shared_ptr<Utility::ParallelJobs> treeCompareJobs = Utility::ParallelJobs::shared();

        HostTrackColour hostTrackColour;
        juce::String trackName;   // message thread

        /** Message thread: raised while a parameter change from outside a knob gesture or grouped
            edit is handled, so the writes it causes count as that parameter's edit. */
        bool parameterEditActive = false;

        /** Tests watch the reactions: called with the id and value of each change that reacts. */
        std::function<void (const juce::String&, float)> onParameterReaction;

        /** A parameter change the framework told the message thread of, kept for its reaction:
            the declaration, the value and whether an undo or redo made it. */
        struct RecordedParameterChange
        {
            std::int32_t declaration = -1;
            float value = 0.0f;
            bool byUndoRedo = false;
        };

        // Between two deliveries: an undo of a whole state changes each parameter once.
        selkor::FixedFifo<RecordedParameterChange, 2048> recordedParameterChanges;
        bool deliveringParameterChanges = false;   // raised while reactions run

        /** The content fingerprint greetWithContent left, and whether it left one. */
        struct FreshPieceMark { std::uint64_t fingerprint = 0; bool isSet = false; } freshPieceMark;

        /** True while the variant manager swaps the whole state: the window size is then bound on the
            next turn of the message loop, after the swap. */
        bool variantSwapInProgress = false;
        MidiDeviceListConnection midiDeviceListConnection;
        EngineParameterList parameterList;
        EngineParameterMap parametersById;
        bool applying = false;                     // changes meanwhile are not the user's
        std::int32_t knobGestureCount = 0;
        std::int64_t revisionAtLastGestureEdge = 0;
        KnobGestureListener knobGestureListener;
        juce::ValueTree rigTree, pluginStatesTree;  // kept outside the state tree, see takeRigs
        SavedVariantTexts savedVariantTexts;        // stored slots as the last save wrote them
        SavedVariantTexts restoredVariantTexts;     // stored slots as the last restore read them
        std::vector<juce::ValueTree> slotsWithLanesInShape;   // a restore's slots whose lanes its reading sized, for its load

        // The rhythm rows as the step reader asks them; message thread only. The audio thread reads
        // the copy in its pinned snapshot. Dirty whenever the published voices may have changed.
        RhythmStepCache rhythmStepCache {};
        VariantViews variantViews;
        juce::CriticalSection stateLock;   // whole-state loads; taken before variantLock, message thread only
        bool loadingNamedState = false;    // raised while a named load is applied as one undo step
        bool adoptingSnapshot = false;     // raised while a bond snapshot is adopted: seeding saves the macros
        DelayedClearUndoHistory delayedClearUndoHistory;
        RootPropertyClasses rootPropertyClasses;
        RhythmConnectCoalescer rhythmConnectCoalescer;
        DeviceChangeCoalescer deviceChangeCoalescer;
        juce::StringArray knownMidiDevices;
        EngineSnapshotTimer snapshotTimer;

        // The state bindings' lookups: parameter id -> node of the current state (emptied when the
        // state is replaced) and declaration id -> declared default (filled once).
        std::unordered_map<juce::String, juce::ValueTree> parameterNodes;
        std::uint32_t parameterNodesBuiltAt = 0;   // the root's children revision when last built whole
        std::unordered_map<juce::String, float> parameterDefaults;

        // The root's "melodicRouting" child (invalid when it has none) as of a count of the root's
        // child changes: every change of the state asks whether a line is device owned, and the
        // root holds thousands of children to search.
        struct RootChildLookup
        {
            juce::ValueTree node;
            std::uint32_t rootRevision = 0;
            bool isKnown = false;
        } melodicRouting;

        // The derived display orders; the dirty marks of the cross-thread group guard them.
        struct LaneOrderCaches
        {
            LaneOrderCache rhythmVoices, rhythmDeviation, melodicDeviation, chordDeviation;
        } laneOrderCaches;
        LengthDrag melodicLengthDrag, rhythmLengthDrag, chordLengthDrag;

        // The tick and the change bookkeeping.
        std::int32_t tickCount = 0;                          // ticks since the last half-second step, 0..29
        std::uint8_t carriedOutVariantSwitch = 255;          // the queued slot already switched to, 255 = none
        std::atomic<bool> variantRoutesWaiting { false };    // a switched pattern waits for the pass boundary:
        EngineSnapshot::Routes waitingVariantRoutes {};      //   its routes, which its snapshots carry
        juce::String changeReason;                           // the reason of the last change broadcast
        std::int32_t changeReasonCount = 0;
        juce::String changeSource;                           // the reason in force (ScopedStateChangeReason): "preset", "undo", ...
        juce::String changeDetail;                           // and what it names
        std::int32_t bulkChangeCount = 0;                    // user-visible bulk changes begun
        std::int32_t styleRegenerationCount = 0;             // style generator re-runs by regenerateFromStyle
        std::int32_t wholeTreeRefreshCount = 0;              // derived state rebuilt after whole-tree changes
        const char* changedNodeType = "";                    // set by the state listener
        const char* changedProperty = "";
        juce::Identifier lastChangedType, lastChangedProperty;  // keep the two texts above alive
        std::int64_t lastUserEditTime = 0;
        bool userEditSinceSave = false;

        // Above 0 while the engine seeds or applies a state: the editor's controls then take state
        // changes as the engine's, not the user's.
        std::int32_t quietDepth = 0;
        std::int64_t reportedDroppedOutputEvents = 0;   // message thread: the drops the tick last reported
        bool historyAdoptionPending = false;

        // MIDI device bursts: names that appeared or vanished since the last report.
        juce::StringArray pendingMidiDeviceChanges;

        /** The cached answer of chordLineIsTrained and its key. Message thread only. */
        struct ChordLineSourceCache { int answer = -1; std::int64_t key = 0; } chordLineSourceCache;
        TrainedModelNames trainedInstrumentNames, trainedStyleNameList;
    };

    // Crosses threads: snapshot publishing, the command queue, the locks and the flags and values that
    // one thread writes and others read; each is atomic, published by snapshot or taken under its lock.
    struct CrossThreadState
    {
        /** Raised when what the editor shows changed shape (a kit, a training set); the editor
            takes it. */
        std::atomic<bool> viewChangedPending { false };

        /** Set by the editor's width layout while it has dropped the lane-name gutter. */
        std::atomic<bool> gutterCollapsed { false };

        /** What the melodic line's conditions decided in this pass, written once per pass and read by
            the lane queries on any thread: atomic bytes. The remembered pass, the previous-pass result
            and the fill flag belong to the audio thread; a start resets them there. */
        struct MelodicConditionTables
        {
            std::array<std::atomic<std::uint8_t>, 128> playback {};
            std::array<std::atomic<std::uint8_t>, 128> editor {};
            std::atomic<std::int32_t> rememberedPass { -1 };
            std::atomic<bool> previousPassResult { false };
            std::atomic<bool> fill { false };
        } melodicConditions;
        std::array<VoiceConditionTables, Sequencer::numRhythmVoices> voiceConditions;
        std::array<MelodicRouteTable, 2> melodicRoutes;   // devices A and B

        /** Raised by a "SCALE:MODE" or "SCALE:KEY" change; the scale's readers take it. */
        std::atomic<bool> scaleChanged { false };

        /** Undeclared ids from other threads that did not fit a command record. */
        std::atomic<std::int32_t> droppedParameterIds { 0 };
        std::unique_ptr<std::atomic<bool>[]> parameterChangedFlags;        // one per declaration
        std::int32_t parameterChangedFlagCount = 0;
        std::atomic<bool> anyParameterChanged { false };

        /** The host's values taken without the listener lock (takeHostParameterValue): for each
            of the processor's parameters, filled at construction, the parameter, its raw value
            and its declaration (-1 for none); and the values the tick still owes the state and
            the listeners. */
        struct HostParameter
        {
            juce::RangedAudioParameter* parameter = nullptr;
            std::atomic<float>* raw = nullptr;
            std::int32_t declaration = -1;
        };
        std::vector<HostParameter> hostParameters;
        std::unique_ptr<std::atomic<bool>[]> hostValuesOwed;
        std::atomic<bool> anyHostValueOwed { false };

        /** The host's thread (by selkor::callingThread) restoring a state while it holds the
            message thread still: its parameter changes are the load's, as on the message
            thread. Null otherwise. */
        std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };

        /** The blocks a host's save hands back when the message thread does not answer in time,
            under their lock: the last one saved or restored, and a restore waiting for the
            message thread. Host threads and the message thread; never the audio thread. */
        struct HostStateBlocks
        {
            juce::CriticalSection lock;
            juce::MemoryBlock lastBlock, waitingRestore;
            bool restoreWaiting = false;
            std::uint32_t waitingRestoreCount = 0;   // restores handed to the message thread
        } hostStateBlocks;

        /** See activeEditor: written where the editor is built and where its teardown begins. */
        std::atomic<SelkorEditor*> activeEditor { nullptr };
        std::atomic<bool> rhythmStepCacheDirty { true };
        KeyboardRecord liveInputKeys;   // notes held on the live input
        KeyboardRecord sentKeys;        // notes the engine sends, shown by the on-screen keyboard
        juce::CriticalSection variantLock;
        juce::CriticalSection laneLock;

        // The snapshot pool: allocated once at construction; a buffer is rewritten only while it is
        // neither current, pending nor in a hazard slot (0 free, 1 claimed, else the pinned buffer).
        std::unique_ptr<EngineSnapshot[]> snapshotPool;
        std::int32_t snapshotPoolCount = 0;   // buffers the builder may choose from: 6, or 0 without a pool
        std::int32_t snapshotCursor = 0;
        std::int64_t snapshotCounter = 0;
        std::atomic<EngineSnapshot*> currentSnapshot { nullptr };
        std::atomic<EngineSnapshot*> pendingSnapshot { nullptr };
        std::array<std::atomic<std::uintptr_t>, numHazardSlots> hazardSlots {};

        // The hand-over of a pending snapshot: the current buffer it replaces and the pending one,
        // held so that no build rewrites either while they change places; one taker at a time.
        std::array<std::atomic<EngineSnapshot*>, 2> handOverSnapshots {};
        std::atomic<bool> snapshotHandOverBusy { false };

        // The thread reading through each hazard slot; null while none does, or while its pin is set aside.
        std::array<std::atomic<juce::Thread::ThreadID>, numHazardSlots> hazardReaders {};
        std::atomic<bool> snapshotSwapped { false };

        // Published beside the pattern tables: the channels the instance sends on, the device
        // ownership of lines A and B, the active pitch table and the chord line's route.
        std::atomic<std::uint16_t> usedChannelMask { 0 };
        std::array<std::atomic<std::int32_t>, 2> lineDeviceOwned {};
        std::array<std::atomic<std::int32_t>, 12> activePitchTable {};
        std::atomic<std::int32_t> chordVelocity { 100 };
        std::atomic<bool> panelsRefreshPending { false };
        std::atomic<bool> outputsChanged { false };

        // The 16 device slots (the lines' per-channel outputs), their count and two companion bytes
        // per slot (the line that resolved it, and whether it is still to be resolved).
        std::array<std::atomic<juce::MidiOutput*>, 16> deviceSlots {};
        std::atomic<std::int32_t> deviceSlotCount { 0 };
        std::array<std::atomic<std::uint8_t>, 16> deviceSlotLines {};
        std::array<std::atomic<std::uint8_t>, 16> deviceSlotToResolve {};

        // Parameters the readers look up once and keep (a racing first lookup stores the same value).
        mutable std::atomic<std::atomic<float>*> melodicMuteParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> rhythmMuteParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> chordMuteParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> chordLengthParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> chordVelocityParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> chordKeyParameter { nullptr };
        mutable std::atomic<std::atomic<float>*> chordScaleParameter { nullptr };
        std::atomic<bool> snapshotRebuildRequested { true };

        /** Raised while the engine writes a parameter's "PARAM" child itself, so that parameter
            listeners can tell its own writes from the host's and the user's. */
        std::atomic<bool> ownWriteGuard { false };

        // The display orders of the rhythm voices, the melodic and the rhythm deviation lanes are
        // rebuilt on their next use after the state was bound again.
        // The state listener marks them from whichever thread changes the tree.
        std::atomic<bool> rhythmVoiceOrderDirty { true };
        std::atomic<bool> melodicDeviationOrderDirty { true };
        std::atomic<bool> rhythmDeviationOrderDirty { true };
        std::atomic<bool> chordDeviationOrderDirty { true };

        // What the voice cache publishes for playback; written one by one, read by any thread.
        struct PublishedVoiceRows
        {
            std::array<std::atomic<std::int32_t>, numRhythmVoices> slots {};
            std::atomic<std::int32_t> shownCount { 0 };
            std::array<std::atomic<std::int32_t>, numRhythmVoices> rows {};
        } publishedVoiceRows;

        // Toasts waiting for the editor. The flag is raised after a toast is queued, so a take
        // that sees it clear may skip the lock.
        std::deque<Toast> toastQueue;
        juce::CriticalSection toastLock;
        std::atomic<bool> toastsPending { false };
        std::atomic<bool> transportRefreshRequested { false };
        std::atomic<std::int64_t> editCount { 0 };
        std::atomic<std::uint32_t> rootChildrenRevision { 0 };  // counts children added, removed or moved at the root, and ids they take
        std::atomic<std::int64_t> contentEditCount { 0 };
        std::atomic<std::int64_t> lastChangeTime { 0 };      // epoch milliseconds
        std::atomic<std::int64_t> lastSharedEditTime { 0 };  // epoch ms of the last change of a bond-shared parameter
        std::atomic<bool> stepsViewDirty { false };          // the step editors redraw and clear it
        std::atomic<std::int64_t> chordPinPosition { 0 };   // chord steps; read while chordPinned is set
        std::atomic<bool> chordPinned { false };
        std::atomic<bool> chordInputHeld { false };          // the chord input flags and level
        std::atomic<bool> chordInputChanged { false };
        std::atomic<std::int32_t> chordInputLevel { 0 };
        std::atomic<bool> enginePlaying { false };           // the engine's playing flag
        std::atomic<bool> transportStarted { false };
        std::atomic<bool> releaseAllRequested { false };     // every sounding note released by the next block
        std::atomic<bool> notesCut { false };                // taken by the demo synthesizer
        std::atomic<bool> passDisplayRequested { false };    // the tick shows the current pass
        std::atomic<bool> editorRepaintPending { false };    // the editor's tick repaints it whole
        std::atomic<bool> presetModified { false };          // the shown preset was edited since load or save
        std::atomic<std::int32_t> pendingPatternLabel { -1 }; // slot the editor shows as "future"; -1 none

        // Posted calls and the command queue.
        std::atomic<bool> routingRefreshArmed { false };
        std::atomic<bool> styleOriginRefreshArmed { false };
        std::atomic<std::int32_t> postedCallsInFlight { 0 };  // posted to the message queue, not run yet
        EngineCommandQueue commandQueue;
        std::atomic<bool> passBubbleRequested { false };

        /** Raised by the chord deviation commands; the chord panels take it. */
        std::atomic<bool> chordRefreshPending { false };
        std::atomic<bool> outputEnabled { true };   // gates the melodic notes and the automation output

        /** Held by offline code while it reads the live steps; the audio thread never takes it. */
        juce::CriticalSection renderLock;
        std::atomic<std::int32_t> pendingAudition { -1 };        // the voice to audition, -1 for none
        mutable std::array<ChordScaleOverrideRow, numChordScaleOverrides> chordScaleOverrides {};

        /** One pick cache per hazard slot, used only by the thread pinning a snapshot through it, so
            each has one user at a time and the audio thread's needs no thread-local storage. */
        mutable std::array<MelodicPickCache, numHazardSlots> melodicPickCaches {};
        ChordScaleState chordScale;

        /** The editor's per-step channel table: -1 for a step that does not sound. */
        std::array<std::atomic<std::int32_t>, 128> stepChannels {};
        std::array<std::atomic<std::atomic<float>*>, 32> automationBaselines {};   // "AUTOMATn:BASELINE", kept after the first lookup

        // The state's values as the editors, the tick and the audio and MIDI threads read them:
        // bound and written on the message thread, each number read atomically anywhere.
        CachedStateValues cachedValues;
    };

    // Live MIDI input. The audio thread takes the block's input (held notes, input keys, the held
    // record); the control inputs' thread writes the controller values, the switch and the last macro;
    // both write the sustain flag; the ports are opened on the message thread. Others read atomics.
    struct MidiInputState
    {
        // The clock input and the two control inputs that the engine opens itself.
        std::unique_ptr<juce::MidiInput> clockInputPort;
        std::array<std::unique_ptr<juce::MidiInput>, 2> controlInputPorts;

        // MIDI input tracking, -1 for nothing: held input notes per channel and note, the last
        // controller values of the control inputs, and three per-channel values.
        std::array<std::array<std::atomic<std::int32_t>, 128>, 16> heldInputNotes;
        std::array<std::array<std::atomic<std::int32_t>, 128>, 16> remoteControllerValues;
        std::array<std::array<std::atomic<std::int32_t>, 16>, 3> inputChannelValues;
        std::atomic<bool> remoteSwitch { false };            // controller 11 of the control surface above 63
        HeldInputRecord heldInput;

        // The controller table above is written by the control inputs' thread and seeded from the
        // macros on the message thread (or a restore's thread). Relaxed: each entry stands alone and
        // publishes nothing; a seed that meets a move leaves one of the two, and the next move
        // compares against whichever it finds.
        std::atomic<std::int32_t> lastControlSurfaceMacro { -1 };   // the macro index the surface moved last
        std::atomic<bool> sustainHeld { false };
        InputKeysState inputKeys;
    };

    // The bond: membership on the message thread, clock following on the audio thread; the two meet
    // through its atomics.
    struct BondState
    {
        explicit BondState (SelkorEngine& engine) : brainHost (engine) {}

        std::atomic<bool> bondBusJoined { false };          // written on the message thread, read anywhere
        juce::String lastBondTrackName;                      // message thread: last track name written into the slot
        bool bondTrackNameWritten = false;
        std::int64_t reenteredWithoutFlagMs = 0;            // wall clock; 0 when never or holding the flag
        struct SharedPair { std::int32_t first = 0, second = 0; bool written = false; };
        SharedPair sharedParametersWritten;                  // the Lead's last transpose and root key written
        SharedPair directorInputWritten;                     // the Lead's last input counters written
        std::uint64_t sharedSequenceApplied = 0;             // a follower's last shared record taken
        BondTransportEpoch followedEpoch;                    // a console's epoch of the writer's record
        std::atomic<BrainBus*> transportBus { nullptr };     // the service's bus, for the audio thread's reads
        bool bondTransportRequest = false;
        bool bondTransportExpectPlaying = false;
        std::int64_t bondTransportRequestMs = 0;

        // Bond clock following: the message thread writes the pending positions, the audio thread
        // exchanges them with -1 and owns the followed clock.
        std::atomic<bool> followsBond { false };
        std::atomic<bool> bondClockRunning { false };
        bool bondStarted = false;
        std::atomic<double> followedTempo { 0.0 };
        std::uint32_t bondEpoch = 0;
        std::uint64_t bondStepCounter = 0;
        bool bondResyncArmed = false;
        std::atomic<double> pendingBondStart { -1.0 };
        std::atomic<double> pendingBondCorrection { -1.0 };
        double bondPosition = 0.0;
        double bondRate = 1.0;
        double bondSlewLeft = 0.0;
        std::atomic<std::int32_t> bondJumps { 0 };
        std::atomic<std::int32_t> bondSlews { 0 };
        std::atomic<double> publishedBondPosition { 0.0 };
        std::atomic<std::uint64_t> bondEmit { allBondParts };
        std::atomic<bool> passiveStandaloneMember { false };
        std::atomic<bool> bondFollowerNotLead { false };
        std::atomic<bool> bondHandOver { false };   // raised while refreshBondTransport switches following
        BrainHost brainHost;
        std::unique_ptr<Service::BrainSync> brainSyncService;   // message thread; see brainSync()
    };

    // Audio thread only: the clocks, the note tables and the scheduled-step guards. Other threads read
    // its atomics and reset it through requests that the next block carries out.
    struct AudioThreadState
    {
        alignas (64) Service::NoteStateTable blockNoteStates;   // notes sent into the processor's own MIDI buffer
        std::array<std::atomic<std::int32_t>, numRhythmVoices> rhythmVoicePlayPositions {};
        std::atomic<std::uint64_t> lastVoiceKeyTag { 0 };
        std::array<std::atomic<std::int32_t>, numRhythmVoices> voiceLastNotes {};
        std::array<std::atomic<std::int32_t>, numRhythmVoices> voiceLastLevels {};

        // Written whole by the audio thread for the tick: a host tempo, a host time signature that
        // differs from the state, and the transport's playing flag.
        std::atomic<double> pendingTempo { 0.0 };
        std::atomic<std::int32_t> pendingNumerator { 0 };
        std::atomic<std::int32_t> pendingDenominator { 0 };
        std::int64_t samplePosition = 0;                     // samples processed since construction
        std::int64_t lastMelodicStepScheduled = lowestStep;  // duplicate guards of the sequencers
        std::int64_t lastChordStepScheduled = lowestStep;
        bool melodicStepsMayRepeat = false;   // the position jumped since the guard last moved:
        bool chordStepsMayRepeat = false;     // a step at or below it plays again
        std::array<std::int64_t, numRhythmVoices> lastRhythmStepScheduled = unscheduledVoiceSteps();
        std::array<StepGuard, Sequencer::maxSteps> stepGuards {};
        std::array<bool, Sequencer::maxSteps> chordStepFlags {};   // chord scheduling's per-step flags
        BlockMidiOutput blockOutput;                    // the block's events, reserved before blocks run

        // The pass display: the tick's step-advanced flag and a display asked for off the message thread.
        std::atomic<bool> stepAdvanced { false };
        AutomationSentValues automationSent;
        std::array<std::array<std::uint8_t, 128>, 16> chordNotesHeld {};   // chord notes sounding, [channel - 1][note]
        std::int32_t chordNotesHeldCount = 0;
        std::atomic<std::int32_t> chordNoteOnCount { 0 };   // chord step note-ons; the editors read it
        std::uint32_t inputChannelMask = 0;                 // channels whose live notes the last block took
        std::atomic<std::int32_t> acceptedNoteOns { 0 };    // live note-ons taken and refused by the channel mask
        std::atomic<std::int32_t> droppedNoteOns { 0 };
        std::int32_t blockCount = 0;                        // scheduled blocks, counted after the melodic sequencer
        std::atomic<std::int32_t> suppressedEvents { 0 };   // events a bond follower dropped from its blocks
        std::atomic<std::int32_t> rhythmNoteOnCount { 0 };
        std::atomic<std::uint64_t> lastSoundedTag { 0 };
        std::array<std::atomic<std::int32_t>, numRhythmVoices> voiceCurrentSteps {};
        std::atomic<std::int32_t> melodicNoteOnCount { 0 };      // melodic note-ons; the editors read it
        std::array<std::atomic<std::int32_t>, 3> sequencerNoteCount {};   // notes started: 0 melodic, 1 rhythm, 2 chord
        ChordPlayState chordPlay;
    };

    AudioThreadState audioThread;   // first: the block's hot data on its own lines
    SettingsAndPorts configuration;
    MessageThreadState messageThread { *this };
    CrossThreadState crossThread;
    MidiInputState midiInputState;
    BondState bondState { *this };

    /** What the master clock asks of the engine, on the audio thread (SelkorEngineMasterClock.cpp). */
    struct MasterClockLink final : MasterClock::Owner
    {
        explicit MasterClockLink (SelkorEngine& owner) noexcept : engine (owner) {}

        SpeedFactors speedFactors() const noexcept override;
        void passChanged() noexcept override;
        void markersReset() noexcept override;
        void positionJumped() noexcept override;
        void startPlayback() noexcept override;
        void stopPlayback() noexcept override;
        void takeHostTempo (double bpm) noexcept override;
        void takeHostTimeSignature (int numerator, int denominator) noexcept override;
        double nowMs() const noexcept override;

        SelkorEngine& engine;
    } clockLink { *this };

    /** An offline block's request that the message thread bring in the parameter changes: at
        most one in flight, answered by the message thread, waited for by the block's thread.
        Its message is made with the engine, so that a request makes none of its own. */
    class OfflineCatchUp final : public juce::AsyncUpdater
    {
    public:
        explicit OfflineCatchUp (SelkorEngine& owner) noexcept : engine (owner) {}
        ~OfflineCatchUp() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override;

        // Long enough for a message thread that turns its loop, short enough that a held one
        // costs a render little: it is waited for once until it answers.
        static constexpr int waitMs = 100;

        std::atomic<bool> requested { false };
        juce::WaitableEvent answered;

    private:
        SelkorEngine& engine;
    } offlineCatchUp { *this };

    friend struct SelkorEngineTestAccess;   // tests that set what no function sets

public:
    //==============================================================================
    // Owned services, reached by reference. Built in this order after the data groups; teardown
    // runs backwards after the destructor has cut every path into the engine.
    // [65] Bodies: none (declarations, types and data only).

    ClipRenderStatus clipRenderStatus;
    DemoSynth demoSynth;
    juce::AudioProcessorValueTreeState parameters;
    Service::VariantManager variants;
    LaneDefinitions lanes;
    MelodicSequencer melodicSequencer;
    RhythmSequencer rhythmSequencer;
    ChordSequencer chordSequencer;
    AutomationLaneBlock automationLanes;
    GestureUndoManager undoManager;
    Service::UserSettings settings;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<Service::StyleLoader> styleLoader;
    std::unique_ptr<PresetManager> patternManager;
    KeyDisplayQueues keyDisplayQueues;
    HostTransport hostTransport { this };
    MasterClock masterClock { clockLink, hostTransport, melodicSequencer, rhythmSequencer, chordSequencer,
                              crossThread.stepsViewDirty };

    // The master clock's own clock and MIDI clock input, by the names the engine's code uses.
    InternalTransport& internalTransport = masterClock.internalTransport();
    MidiClockInput& midiClock = masterClock.midiClock();

    ChangeJournal changeJournal;
    GenerationLedger generationLedger;

    //==============================================================================
    // The data other units read, by the names the engine's own code uses.
    // [66] Bodies: Engine/Core/SelkorEngineConnect.cpp, Engine/Input/SelkorEngineMidiInput.cpp, SelkorEngine.cpp.

    // Settings and ports.
    const auto& chordCouple() const noexcept { return configuration.chordCouple; }
    const auto& chordGenre() const noexcept { return configuration.chordGenre; }
    const auto& chordLaneTargets() const noexcept { return configuration.chordLaneTargets; }
    const auto& clockOutputPorts() const noexcept { return configuration.clockOutputPorts; }
    const auto& declarationIndex() const noexcept { return configuration.declarationIndex; }
    const auto& declarations() const noexcept { return configuration.declarations; }
    const auto& delayedCallScheduler() const noexcept { return configuration.delayedCallScheduler; }
    const auto& demoSound() const noexcept { return configuration.demoSound; }
    const auto& deviceSplitTarget() const noexcept { return configuration.deviceSplitTarget; }
    const auto& globalMacros() const noexcept { return configuration.globalMacros; }
    const auto& globalSettings() const noexcept { return configuration.globalSettings; }
    const auto& highResolutionClock() const noexcept { return configuration.highResolutionClock; }
    const auto& laneTargets() const noexcept { return configuration.laneTargets; }
    const auto& listedPortNames() const noexcept { return configuration.listedPortNames; }
    const auto& melodicStepAspects() const noexcept { return configuration.melodicStepAspects; }
    const auto& midiDeviceLister() const noexcept { return configuration.midiDeviceLister; }
    const auto& modulationSlotCount() const noexcept { return configuration.modulationSlotCount; }
    const auto& modulationSlotIndex() const noexcept { return configuration.modulationSlotIndex; }
    const auto& modulationSlots() const noexcept { return configuration.modulationSlots; }
    const auto& monotonicClock() const noexcept { return configuration.monotonicClock; }
    const auto& partTargets() const noexcept { return configuration.partTargets; }
    const auto& patternTarget() const noexcept { return configuration.patternTarget; }
    const auto& rhythmVoiceLaneTargets() const noexcept { return configuration.rhythmVoiceLaneTargets; }
    const auto& routingDefaults() const noexcept { return configuration.routingDefaults; }
    const auto& savedSteps() const noexcept { return configuration.savedSteps; }
    const auto& scaleTable() const noexcept { return configuration.scaleTable; }
    const auto& steps() const noexcept { return configuration.steps; }
    const auto& temperature() const noexcept { return configuration.temperature; }
    const auto& thresholdIds() const noexcept { return configuration.thresholdIds; }
    const auto& training() const noexcept { return configuration.training; }

    // The message thread's state.
    const auto& applying() const noexcept { return messageThread.applying; }
    const auto& bulkChangeCount() const noexcept { return messageThread.bulkChangeCount; }
    auto& bulkChangeCount() noexcept { return messageThread.bulkChangeCount; }
    /** Raised each time regenerateFromStyle re-runs a style generator, so that panels caching
        knob values know the generator wrote them. */
    const auto& styleRegenerationCount() const noexcept { return messageThread.styleRegenerationCount; }
    const auto& changeDetail() const noexcept { return messageThread.changeDetail; }
    auto& changeDetail() noexcept { return messageThread.changeDetail; }
    const auto& changeReason() const noexcept { return messageThread.changeReason; }
    const auto& changeReasonCount() const noexcept { return messageThread.changeReasonCount; }
    const auto& changeSource() const noexcept { return messageThread.changeSource; }
    auto& changeSource() noexcept { return messageThread.changeSource; }
    const auto& changedNodeType() const noexcept { return messageThread.changedNodeType; }
    const auto& changedProperty() const noexcept { return messageThread.changedProperty; }
    const auto& delayedClearUndoHistory() const noexcept { return messageThread.delayedClearUndoHistory; }
    const auto& deviceChangeCoalescer() const noexcept { return messageThread.deviceChangeCoalescer; }
    const auto& freshPieceMark() const noexcept { return messageThread.freshPieceMark; }
    const auto& historyAdoptionPending() const noexcept { return messageThread.historyAdoptionPending; }
    const auto& hostTrackColour() const noexcept { return messageThread.hostTrackColour; }
    auto& hostTrackColour() noexcept { return messageThread.hostTrackColour; }
    const auto& knobGestureCount() const noexcept { return messageThread.knobGestureCount; }
    const auto& knobGestureListener() const noexcept { return messageThread.knobGestureListener; }
    const auto& knownMidiDevices() const noexcept { return messageThread.knownMidiDevices; }
    const auto& laneOrderCaches() const noexcept { return messageThread.laneOrderCaches; }
    const auto& loadingNamedState() const noexcept { return messageThread.loadingNamedState; }
    const auto& onParameterReaction() const noexcept { return messageThread.onParameterReaction; }
    const auto& parameterNodes() const noexcept { return messageThread.parameterNodes; }
    const auto& parametersById() const noexcept { return messageThread.parametersById; }
    const auto& quietDepth() const noexcept { return messageThread.quietDepth; }
    auto& quietDepth() noexcept { return messageThread.quietDepth; }
    const auto& revisionAtLastGestureEdge() const noexcept { return messageThread.revisionAtLastGestureEdge; }
    const auto& rhythmConnectCoalescer() const noexcept { return messageThread.rhythmConnectCoalescer; }
    const auto& rhythmStepCache() const noexcept { return messageThread.rhythmStepCache; }
    const auto& rootPropertyClasses() const noexcept { return messageThread.rootPropertyClasses; }
    const auto& snapshotTimer() const noexcept { return messageThread.snapshotTimer; }
    const auto& stateLock() const noexcept { return messageThread.stateLock; }
    const auto& tickCount() const noexcept { return messageThread.tickCount; }
    const auto& userEditSinceSave() const noexcept { return messageThread.userEditSinceSave; }
    const auto& variantSwapInProgress() const noexcept { return messageThread.variantSwapInProgress; }
    auto& variantSwapInProgress() noexcept { return messageThread.variantSwapInProgress; }
    const auto& variantViews() const noexcept { return messageThread.variantViews; }
    const auto& wholeTreeRefreshCount() const noexcept { return messageThread.wholeTreeRefreshCount; }

    // What crosses threads.
    const auto& activePitchTable() const noexcept { return crossThread.activePitchTable; }
    const auto& anyParameterChanged() const noexcept { return crossThread.anyParameterChanged; }
    const auto& cachedValues() const noexcept { return crossThread.cachedValues; }
    auto& cachedValues() noexcept { return crossThread.cachedValues; }

    /** The engine's value of a view property of the root: the view switches ("showEditor" ...
        "showFlowStrip"), "focusLane", "monoLane", "shownAutomationLane" and "currentRhythmVoice";
        it reads the stored value, or the default when the state stores none. Null for any other
        property. */
    CachedInt* cachedViewValue (const juce::Identifier& property) noexcept;
    const auto& chordDeviationOrderDirty() const noexcept { return crossThread.chordDeviationOrderDirty; }
    const auto& chordInputChanged() const noexcept { return crossThread.chordInputChanged; }
    const auto& chordInputHeld() const noexcept { return crossThread.chordInputHeld; }
    const auto& chordInputLevel() const noexcept { return crossThread.chordInputLevel; }
    const auto& chordPinPosition() const noexcept { return crossThread.chordPinPosition; }
    const auto& chordPinned() const noexcept { return crossThread.chordPinned; }
    const auto& chordRefreshPending() const noexcept { return crossThread.chordRefreshPending; }
    const auto& chordScale() const noexcept { return crossThread.chordScale; }
    const auto& commandQueue() const noexcept { return crossThread.commandQueue; }
    const auto& contentEditCount() const noexcept { return crossThread.contentEditCount; }
    const auto& currentSnapshot() const noexcept { return crossThread.currentSnapshot; }
    const auto& deviceSlotCount() const noexcept { return crossThread.deviceSlotCount; }
    const auto& deviceSlots() const noexcept { return crossThread.deviceSlots; }
    const auto& droppedParameterIds() const noexcept { return crossThread.droppedParameterIds; }
    const auto& editCount() const noexcept { return crossThread.editCount; }
    const auto& enginePlaying() const noexcept { return crossThread.enginePlaying; }
    const auto& hazardReaders() const noexcept { return crossThread.hazardReaders; }
    const auto& hazardSlots() const noexcept { return crossThread.hazardSlots; }
    const auto& laneLock() const noexcept { return crossThread.laneLock; }
    const auto& lastChangeTime() const noexcept { return crossThread.lastChangeTime; }
    const auto& lastSharedEditTime() const noexcept { return crossThread.lastSharedEditTime; }
    const auto& melodicConditions() const noexcept { return crossThread.melodicConditions; }
    const auto& melodicDeviationOrderDirty() const noexcept { return crossThread.melodicDeviationOrderDirty; }
    const auto& melodicPickCaches() const noexcept { return crossThread.melodicPickCaches; }
    const auto& melodicRoutes() const noexcept { return crossThread.melodicRoutes; }
    const auto& notesCut() const noexcept { return crossThread.notesCut; }
    const auto& outputsChanged() const noexcept { return crossThread.outputsChanged; }
    const auto& ownWriteGuard() const noexcept { return crossThread.ownWriteGuard; }
    const auto& panelsRefreshPending() const noexcept { return crossThread.panelsRefreshPending; }
    auto& panelsRefreshPending() noexcept { return crossThread.panelsRefreshPending; }
    const auto& parameterChangedFlagCount() const noexcept { return crossThread.parameterChangedFlagCount; }
    const auto& parameterChangedFlags() const noexcept { return crossThread.parameterChangedFlags; }
    const auto& passBubbleRequested() const noexcept { return crossThread.passBubbleRequested; }
    const auto& passDisplayRequested() const noexcept { return crossThread.passDisplayRequested; }
    const auto& pendingAudition() const noexcept { return crossThread.pendingAudition; }
    const auto& pendingSnapshot() const noexcept { return crossThread.pendingSnapshot; }
    const auto& postedCallsInFlight() const noexcept { return crossThread.postedCallsInFlight; }
    const auto& publishedVoiceRows() const noexcept { return crossThread.publishedVoiceRows; }
    const auto& releaseAllRequested() const noexcept { return crossThread.releaseAllRequested; }
    const auto& rhythmDeviationOrderDirty() const noexcept { return crossThread.rhythmDeviationOrderDirty; }
    const auto& rhythmStepCacheDirty() const noexcept { return crossThread.rhythmStepCacheDirty; }
    const auto& rhythmVoiceOrderDirty() const noexcept { return crossThread.rhythmVoiceOrderDirty; }
    const auto& routingRefreshArmed() const noexcept { return crossThread.routingRefreshArmed; }
    const auto& scaleChanged() const noexcept { return crossThread.scaleChanged; }
    const auto& sentKeys() const noexcept { return crossThread.sentKeys; }
    auto& sentKeys() noexcept { return crossThread.sentKeys; }
    const auto& snapshotCounter() const noexcept { return crossThread.snapshotCounter; }
    const auto& snapshotPool() const noexcept { return crossThread.snapshotPool; }
    const auto& snapshotPoolCount() const noexcept { return crossThread.snapshotPoolCount; }
    const auto& snapshotRebuildRequested() const noexcept { return crossThread.snapshotRebuildRequested; }
    const auto& snapshotSwapped() const noexcept { return crossThread.snapshotSwapped; }
    const auto& stepsViewDirty() const noexcept { return crossThread.stepsViewDirty; }
    const auto& styleOriginRefreshArmed() const noexcept { return crossThread.styleOriginRefreshArmed; }
    const auto& transportRefreshRequested() const noexcept { return crossThread.transportRefreshRequested; }
    const auto& transportStarted() const noexcept { return crossThread.transportStarted; }
    const auto& usedChannelMask() const noexcept { return crossThread.usedChannelMask; }
    const auto& variantLock() const noexcept { return crossThread.variantLock; }
    /** The threads large trees are read on side by side; message thread, or the thread applying a state. */
    Utility::ParallelJobs* treeCompareJobs() const noexcept { return messageThread.treeCompareJobs.get(); }
    const auto& viewChangedPending() const noexcept { return crossThread.viewChangedPending; }
    /** Asks the editor's next tick to refresh the step grid (a lane was selected, hidden or shown). */
    void raiseLaneViewChanged() noexcept { crossThread.viewChangedPending.store (true); }
    const auto& voiceConditions() const noexcept { return crossThread.voiceConditions; }

    // The MIDI input threads' state.
    const auto& heldInput() const noexcept { return midiInputState.heldInput; }
    const auto& heldInputNotes() const noexcept { return midiInputState.heldInputNotes; }
    const auto& inputChannelValues() const noexcept { return midiInputState.inputChannelValues; }
    const auto& inputKeys() const noexcept { return midiInputState.inputKeys; }
    const auto& lastControlSurfaceMacro() const noexcept { return midiInputState.lastControlSurfaceMacro; }
    std::array<std::array<std::int32_t, 128>, 16> remoteControllerValues() const noexcept;
    const auto& remoteSwitch() const noexcept { return midiInputState.remoteSwitch; }
    const auto& sustainHeld() const noexcept { return midiInputState.sustainHeld; }

    // The bond.
    const auto& bondClockRunning() const noexcept { return bondState.bondClockRunning; }
    const auto& bondEmit() const noexcept { return bondState.bondEmit; }
    const auto& bondFollowerNotLead() const noexcept { return bondState.bondFollowerNotLead; }
    const auto& bondHandOver() const noexcept { return bondState.bondHandOver; }
    const auto& bondJumps() const noexcept { return bondState.bondJumps; }
    const auto& bondPosition() const noexcept { return bondState.bondPosition; }
    const auto& bondRate() const noexcept { return bondState.bondRate; }
    const auto& bondSlewLeft() const noexcept { return bondState.bondSlewLeft; }
    const auto& bondSlews() const noexcept { return bondState.bondSlews; }
    const auto& bondStarted() const noexcept { return bondState.bondStarted; }
    const auto& brainHost() const noexcept { return bondState.brainHost; }
    const auto& brainSyncService() const noexcept { return bondState.brainSyncService; }
    const auto& followsBond() const noexcept { return bondState.followsBond; }
    const auto& pendingBondCorrection() const noexcept { return bondState.pendingBondCorrection; }
    const auto& pendingBondStart() const noexcept { return bondState.pendingBondStart; }
    const auto& publishedBondPosition() const noexcept { return bondState.publishedBondPosition; }

    // The audio thread's clocks, counters and tables (read-only here).
    const auto& acceptedNoteOns() const noexcept { return audioThread.acceptedNoteOns; }
    /** The notes each part has started (0 melodic, 1 rhythm, 2 chord); readers compare successive values. */
    const auto& sequencerNoteCount() const noexcept { return audioThread.sequencerNoteCount; }
    /** The current pattern slot's label ("A01" .. "H16"); empty without a variants node. */
    juce::String currentVariantLabel() const;
    const auto& automationSent() const noexcept { return audioThread.automationSent; }
    const auto& blockCount() const noexcept { return audioThread.blockCount; }
    const auto& blockNoteStates() const noexcept { return audioThread.blockNoteStates; }
    const auto& blockOutput() const noexcept { return audioThread.blockOutput; }
    const auto& chordClockActive() const noexcept { return masterClock.markers().chordClockActive; }
    const auto& chordGlobalStep() const noexcept { return masterClock.markers().chordGlobalStep; }
    const auto& chordNoteOnCount() const noexcept { return audioThread.chordNoteOnCount; }
    const auto& chordNotesHeld() const noexcept { return audioThread.chordNotesHeld; }
    const auto& chordNotesHeldCount() const noexcept { return audioThread.chordNotesHeldCount; }
    const auto& chordPlay() const noexcept { return audioThread.chordPlay; }
    const auto& chordStepFlags() const noexcept { return audioThread.chordStepFlags; }
    const auto& currentPass() const noexcept { return masterClock.markers().currentPass; }
    const auto& droppedNoteOns() const noexcept { return audioThread.droppedNoteOns; }
    const auto& inputChannelMask() const noexcept { return audioThread.inputChannelMask; }
    const auto& lastChordStepScheduled() const noexcept { return audioThread.lastChordStepScheduled; }
    const auto& lastMelodicStepScheduled() const noexcept { return audioThread.lastMelodicStepScheduled; }
    const auto& lastRhythmStepScheduled() const noexcept { return audioThread.lastRhythmStepScheduled; }
    const auto& lastSoundedTag() const noexcept { return audioThread.lastSoundedTag; }
    const auto& passMarker() const noexcept { return masterClock.markers().passMarker; }
    const auto& pendingDenominator() const noexcept { return audioThread.pendingDenominator; }
    const auto& pendingNumerator() const noexcept { return audioThread.pendingNumerator; }
    const auto& pendingTempo() const noexcept { return audioThread.pendingTempo; }
    const auto& rhythmClockActive() const noexcept { return masterClock.markers().rhythmClockActive; }
    const auto& rhythmGlobalStep() const noexcept { return masterClock.markers().rhythmGlobalStep; }
    const auto& rhythmNoteOnCount() const noexcept { return audioThread.rhythmNoteOnCount; }
    const auto& rhythmVoicePlayPositions() const noexcept { return audioThread.rhythmVoicePlayPositions; }
    const auto& samplePosition() const noexcept { return audioThread.samplePosition; }
    const auto& stepAdvanced() const noexcept { return audioThread.stepAdvanced; }
    const auto& stepGuards() const noexcept { return audioThread.stepGuards; }
    const auto& stepInPattern() const noexcept { return masterClock.markers().stepInPattern; }
    const auto& suppressedEvents() const noexcept { return audioThread.suppressedEvents; }
    const auto& totalSteps() const noexcept { return masterClock.markers().totalSteps; }
    const auto& voiceCurrentSteps() const noexcept { return audioThread.voiceCurrentSteps; }
    const auto& voiceLastLevels() const noexcept { return audioThread.voiceLastLevels; }
    //==============================================================================
    // Private steps of the groups above.
    // [67] Bodies: Engine/Core/SelkorEngineSeeding.cpp, Engine/Snapshots/SelkorEngineSnapshot.cpp, and 26 more.
private:
    // Block processing's steps.
    void scheduleBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& input, int numSamples, bool standalone) noexcept;
    void updatePluginTransport() noexcept;
    void updateStandaloneTransport (int numSamples) noexcept;
    void scheduleStepBoundaries (int numSamples, double sampleRate) noexcept;
    void updatePartPositions() noexcept;
    void runSequencers (juce::MidiBuffer& midi, int numSamples) noexcept;
    void scheduleChordSteps (juce::MidiBuffer& midi, int numSamples) noexcept;
    void releaseHeldInputNote (int channel, int note) noexcept;
    void releaseDroppedInputChannels (std::uint32_t mask) noexcept;
    void queueVariantFromLowestHeldNote() noexcept;
    int humaniseJitter (const RhythmStepContext& context, int voice, int step, bool humanise, float amount) const noexcept;
    /** The most samples humaniseJitter can move a hit later (it moves one at most half a step earlier). */
    static int maxHumaniseJitter (const RhythmStepContext& context) noexcept;
    float voiceOwnSwing (const RhythmStepContext& context, const RhythmVoiceValues& voice, int swingStep) const noexcept;
    int rhythmNoteLength (const RhythmStepContext& context, int voice, int step, int ownNote, int length,
                          int shift) const noexcept;
    void emitAutomationLane (const MelodicStepContext& context, ControllerEmitter& output, int lane, int step,
                             int counter, int fallbackChannel, bool followersOnly, bool programPass) noexcept;

    /** One automation lane's message at a melodic step, as the live output and renders share it:
        send false when the lane has nothing to send. partStep >= 0 places a lane on its own part's
        clock at that part step instead of the clock's position at counter. */
    struct AutomationLaneMessage { bool send = false; int type = 0, channel = 0, number = 0, value = 0, maxValue = 127; };
    AutomationLaneMessage automationLaneMessage (const MelodicStepContext& context, int lane, int step, int counter,
                                                 int fallbackChannel, bool followersOnly, bool melodicOnly,
                                                 bool programPass, std::int64_t partStep) noexcept;

    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();
    void indexDeclarations();
    void resolvePartTargets();
    void buildModulationTargets();
    void allocateSnapshotPool();
    void resetInputTables() noexcept;
    void registerParameterListeners();
    void loadStyleLibrary();
    void readSharedSettings();
    void chooseDemoSound (juce::PropertySet& file);
    void showKeyEvent (const KeyEvent& event);
    int keyboardChannelOf (const KeyEvent& event) const noexcept;
    void jumpThroughHistory (bool backwards, int count);
    void resetClockMarkers() noexcept;
    void resetScheduledSteps() noexcept;
    void clearChordInputFlags() noexcept;
    juce::StringArray listMidiDeviceNames() const;

    // The tick's steps, posted calls and the change bookkeeping.
    void runHalfSecondStep();
    void pushHostTempoAndTimeSignature();
    void answerSnapshotSwap();
    void showHeldInputNotes();
    void runCommand (const EngineCommand& command);
    void runInputCommand (const EngineCommand& command);
    void handleClockMessage (const juce::MidiMessage& message) noexcept;
    void postControlSurfaceAction (int macroIndex, int controller, int value) noexcept;
    int currentSyncType() const noexcept;
    double clockNowMs() const noexcept;
    void postCall (std::function<void (SelkorEngine&)> body);
    void armRefresh (std::atomic<bool>& armed, EngineCommand::Kind kind);
    bool bondTransportRequestStillPending();
    void noteUserEditTime();
    /** The root's "melodicRouting" child, invalid when it has none; message thread only. */
    juce::ValueTree melodicRoutingNode();
    void recordLedgerEntry (const juce::String& journalDetail);
    int ledgerKindOfChange (const juce::String& actionId, std::int64_t transaction) const;
    void bindAutomationLaneStep (AutomationLaneRecord& record, juce::ValueTree step, int index);
    LaneSettingsRecord* laneSettingsRecord (int lane) noexcept;
    LaneStateRecord* laneStateRecord (int lane) noexcept;
    juce::String declarationName (const juce::String& id) const;
    int ownHazardSlot() const noexcept;
    EngineSnapshot* chooseSnapshotBuffer() noexcept;
    void copyMelodicValues (EngineSnapshot&) const noexcept;
    void copyRhythmValues (EngineSnapshot&) const noexcept;
    void copyChordValues (EngineSnapshot&) const noexcept;
    void copyAutomationValues (EngineSnapshot&) const noexcept;
    void copyGlobalValues (EngineSnapshot&) const noexcept;
    /** What every rhythm decision would otherwise work out again from the copied macros. */
    void deriveMacroReadings (EngineSnapshot&) const noexcept;
    /** Copies one voice's settings and steps into its record. Reads only the tree and writes
        only that record, so the voices may be published side by side. */
    void publishRhythmVoice (const juce::ValueTree& pattern, int voice, int length);
    /** Resizes each existing deviation lane of the voice to count x its ITERATIONS (1..16)
        steps, at most 2048, and binds the voice's lane values and baselines to them.
        alreadyBound, when given, holds for each of the voice's lanes whether it was found
        bound as it stands, size included; such a lane is passed by while its size holds. */
    void bindRhythmVoiceLanes (const juce::ValueTree& pattern, int voice, int count, const std::uint8_t* alreadyBound = nullptr);
    const std::atomic<float>* keptParameter (std::atomic<std::atomic<float>*>& kept, const char* id) const noexcept;

    /** A load's or a switch's children moved into the live state, each change through undo
        when given: a switch's (the children of the slot coming in, then copy's) merged with
        what is there, a load's in place of every live child. copy is emptied. */
    void moveCopyIntoLiveState (juce::ValueTree& live, juce::ValueTree& copy,
                                const std::vector<juce::ValueTree>& slotChildren, juce::UndoManager* undo);

    // Seeding's steps and the state listener's report.
    void seedParameterNodes (juce::ValueTree& state, bool seed);
    /** What seeding a deviation lane reads before it writes (defined with the seeding). */
    struct DeviationLaneReading;
    /** ahead, when given, is the lane's reading taken earlier; it stands while the nodes it
        was read from do. True when the lane was given values. */
    bool seedDeviationLane (juce::ValueTree& state, const juce::String& laneName, bool seed,
                            const DeviationLaneReading* ahead = nullptr);
    void completeMacros (juce::ValueTree& state);
    void ensureMelodicSides (juce::ValueTree& state, bool seed, bool melodicDefaults);
    /** Steps as the empty sides have them, all with mute (a missing side too). */
    static bool isUnwrittenMelodicSide (const juce::ValueTree& side, int mute);
    /** The empty sides and lane values of initMelodicPatterns, without its transaction, names or
        binding; keepLaneValues leaves the lanes that hold values as they are. */
    void writeEmptyMelodicSides (juce::ValueTree& state, int stepCount, juce::UndoManager* undo, bool keepLaneValues);
    /** Seeds a copy of the live state and adds what seeding made through the undo manager,
        children keptChild accepts excepted; then seeds the live state. */
    void seedStateWithUndo (const std::function<bool (const juce::ValueTree&)>& keptChild);
    bool nameCurrentPattern (const juce::ValueTree& state, juce::String& savedName);
    void removeUndeclaredRootChildren (juce::ValueTree& state);
    void settleCurrentSlot (juce::ValueTree& state);
    void copyUserScaleToPitchTables();
    bool isDeclared (const juce::String& id) const;
    void reportStateChange (bool content);

    /** Everything the held keys do, with the input keys given as a mask (bit n: key n is down on
        some input channel). Audio thread, once per block. */
    bool runInputKeys (const std::array<std::uint64_t, 2>& inputMask) noexcept;

    /** The sequencers a style grammar writes. */
    enum class GrammarRunPart { rhythm, melodic };

    /** The start both grammar runs share (SelkorEngineGenerationSnapshot.cpp): id receives the
        style id (styleId, else the part's current style) and the result is its resolved document,
        with the root marked as written by that style's grammar in the transaction that is open.
        Void, logged under the run's command and with nothing marked, when the library holds no
        such style. Message thread. */
    juce::var startGrammarRun (GrammarRunPart part, const juce::String& styleId, juce::String& id);

    /** Hides, as one step, every rhythm voice that passes test (SelkorEngineVoiceVisibility.cpp). */
    template <typename Test>
    void hideVoicesWhere (const char* actionId, bool needsSteps, Test&& test);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelkorEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorEngine)
};

/** The twelve root properties that record where each part's material came from, rhythm,
    melodic and chord in turn: its style id, flavour, the style and the generator that wrote
    it. Built once; any thread. */
const std::array<juce::Identifier, 12>& styleOriginPropertyIds();

/** The output of melodic device 0 (A) or 1 (B) for MIDI channel 1..16: that channel's route
    when it has an output, else the device's default; and whether notes on that route leave on
    the step's own channel (the default route's flag when the channel has no output). Any thread. */
juce::MidiOutput* melodicRouteOutput (const SelkorEngine& engine, int device, int channel) noexcept;
bool melodicRouteUsesStepChannel (const SelkorEngine& engine, int device, int channel) noexcept;

/** A lane's reproducible seed from its name: case does not matter, and the result is never 0 or
    -1 (which lane seeding reads as "draw" and "keep"). */
juce::int64 seedFromString (const juce::String& text);

/** One of n choices (0..n - 1) for a seed and two counters, the same for the same inputs; 0 for n
    of 1 or less. The trig conditions' step hash, under the name the pass pickers use. */
int hashPick (int seed, int bar, int step, int n) noexcept;
