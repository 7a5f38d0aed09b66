#pragma once

#include "Service/Hardware/DecodedPattern.h"
#include "Service/Hardware/DeviceProfile.h"
#include "Service/Hardware/ElektronCodec.h"
#include "Service/Hardware/MidiPorts.h"
#include "Service/Hardware/OxiTracks.h"
#include "Service/Hardware/Td3Codec.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SelkorEngine;
struct VoiceStep;

namespace Service::Hardware
{
    /** The one object through which the program exchanges System Exclusive messages with a
        hardware sequencer (one input and one output opened by identifier), and the freezes that
        copy what the melodic line or the chord part sounds into rhythm voices (those open no
        port). Everything but the input callback runs synchronously on the calling thread and
        answers with a bool, one error text and optional warnings. */
    class PatternExporter : public juce::MidiInputCallback
    {
    public:
        /** The request every export, import and device flow takes. */
        struct ExportOptions
        {
            ExportOptions() = default;
            ExportOptions (const ExportOptions& other);
            ExportOptions& operator= (const ExportOptions& other);

            const DeviceProfile* profile = nullptr;
            juce::String inputId;
            juce::String outputId;
            int slot = 0;
            int unusedA = 0;
            int unusedB = 0;
            int steps = 0;
            int transpose = 0;
            bool profileChosen = false;   // set in a copy of options whose profile is set
            std::map<juce::String, int> trackMap;
        };

        /** The flows' waits in milliseconds, one place so that tests can shorten them. */
        struct Timeouts
        {
            int patternDumpMs = 5000;
            int settingsDumpMs = 5000;
            int deviceIdentityMs = 2000;
            int verifyPauseMs = 250;
            int td3FirmwareMs = 1500;
            int td3AcknowledgeMs = 2000;
            int td3SlotReadMs = 2000;
            int oxiFirmwareMs = 1500;
            int oxiSendPauseMs = 800;
        };

        /** The largest SysEx message kept (the largest Elektron dump fits); longer ones are
            dropped and counted. */
        static constexpr int replyCapacity = 131072;

        /** On the machine's MIDI devices. */
        PatternExporter();

        /** On the given ports (a scripted device in tests and flows). */
        explicit PatternExporter (std::unique_ptr<MidiPorts> ports);

        ~PatternExporter() override;

        //==============================================================================
        // Freezes into rhythm voices. Message thread; each writes one undo step or nothing.

        /** Melodic A (source 0), B (1) or both (2) into voice 0..20, transposed by semitones.
            False with the reason in error when nothing was written; warnings, when given,
            receive one line per adjustment the freeze made. */
        bool freezeMelodicToVoice (SelkorEngine& engine, int voice, int source, int transpose, juce::String& error,
                                   juce::StringArray* warnings);

        /** The chord part's first steps into voice 0..20, as freezeMelodicToVoice. */
        bool freezeChordToVoice (SelkorEngine& engine, int voice, int steps, int transpose, juce::String& error,
                                 juce::StringArray* warnings);

        /** Each mapped melodic line ("melodicA", "melodicB", spread downward over "<line>:w"
            voices, one channel each) and the chord part ("chord") into their voices, as one
            undo step. */
        bool freezeMappedToVoices (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                                   juce::StringArray* warnings);

        /** The chord freeze's checks, render and voice write, inside the caller's transaction:
            opens none itself. */
        bool freezeChordIntoVoice (SelkorEngine& engine, int voice, int steps, int transpose, juce::String& error,
                                   juce::StringArray* warnings);

        //==============================================================================
        // Ports. Calling thread, except handleIncomingMidiMessage.

        /** Closes what is open, then opens the input (started) and the output; false, with
            nothing open, when either cannot be opened. */
        bool openPorts (const juce::String& inputId, const juce::String& outputId);
        void closePorts();

        /** The bytes (F0 .. F7 included) as one message; false when no output is open. */
        bool sendSysEx (const std::vector<std::uint8_t>& bytes);

        /** Sends message and waits until a SysEx message that arrived after the send is accepted
            by accept, or timeoutMs pass (below 1: no wait). Only the newest arrival is looked
            at. True with reply holding the accepted bytes. */
        bool sendAndWait (const std::vector<std::uint8_t>& message,
                          const std::function<bool (const std::vector<std::uint8_t>&)>& accept, int timeoutMs,
                          std::vector<std::uint8_t>& reply);

        /** The input's thread: keeps a SysEx message of 6 bytes or more. Neither allocates nor
            locks: it copies into the preallocated buffer under a sequence counter. */
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

        /** The inputs, leaving out the program's own ports and inputs without an identifier. */
        juce::Array<juce::MidiDeviceInfo> listMidiInputs() const;

        /** The outputs that have an identifier. */
        juce::Array<juce::MidiDeviceInfo> listMidiOutputs() const;

        /** The port name holds the profile's family word and, when it has one, its edition word
            (case ignored). */
        static bool portMatchesProfile (const juce::String& portName, const DeviceProfile& profile);

        //==============================================================================
        // Elektron pattern and settings dumps. Calling thread; flows that open the ports leave
        // them open (a configuration screen reads and writes over one connection).

        /** The current sequencers into the options' slot: the slot's dump is read, rewritten
            with what plays and sent back. Hands a TD-3 profile to exportToTd3. */
        bool exportFromSelkor (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                               juce::StringArray* warnings);

        /** The options' slot read and decoded; raw holds the unpacked payload. */
        bool importFromDevice (const ExportOptions& options, DecodedPattern& decoded, std::vector<std::uint8_t>& raw,
                               juce::String& error);

        /** importFromDevice, then the engine's import of the device tracks the map names. */
        bool pullFromDevice (SelkorEngine& engine, const ExportOptions& options, juce::String& error,
                             juce::StringArray* warnings);

        bool requestPattern (const DeviceProfile& profile, int slot, std::vector<std::uint8_t>& payload, juce::String& error);
        bool sendPattern (const DeviceProfile& layout, int slot, const std::vector<std::uint8_t>& payload, juce::String& error);
        bool requestSettings (const DeviceProfile& profile, std::vector<std::uint8_t>& payload, juce::String& error);

        /** The two texts of the device's identity reply (printable characters only). */
        bool queryDevice (const juce::String& inputId, const juce::String& outputId,
                          std::optional<std::pair<juce::String, juce::String>>& identity);

        bool readChannelConfig (const DeviceProfile& profile, const juce::String& inputId, const juce::String& outputId,
                                DeviceSettings& settings, std::optional<std::pair<juce::String, juce::String>>* identity,
                                juce::String& error);

        /** Sets one track's MIDI channel and proves it with a second read; sends nothing when the
            track already has it. */
        bool writeChannelConfig (const DeviceProfile& profile, const juce::String& inputId, const juce::String& outputId,
                                 int track, int channel, juce::String& error);

        bool setPatternMute (const DeviceProfile& profile, int slot, int track, bool muted, const juce::String& inputId,
                             const juce::String& outputId, juce::String& error);

        //==============================================================================
        // The TD-3 and the OXI ONE mk2. Calling thread; each flow closes its ports before it
        // returns, except a slot session, which keeps them open until it is destroyed.

        /** An open connection to a TD-3 for reading its slots one after another. */
        struct Td3SlotSession
        {
            Td3SlotSession() = default;
            ~Td3SlotSession();
            Td3SlotSession (const Td3SlotSession&) = delete;
            Td3SlotSession& operator= (const Td3SlotSession&) = delete;

            std::unique_ptr<PatternExporter> exporter;
            juce::String deviceName;
        };

        /** Which source goes to which OXI ONE mk2 track: five lists of one entry per planned
            track, in ascending device track order. */
        struct OxiExportPlan
        {
            std::vector<juce::String> labels;
            std::vector<int> results;
            std::vector<int> tracks;
            std::vector<OxiMonoPattern> monoPatterns;
            std::vector<std::optional<OxiPolyPattern>> polyPatterns;
            int distributionA = -1;
            int distributionB = -1;
            bool distributionOverridden = false;
        };

        /** The melodic line into the options' TD-3 slot, proven by reading it back; the
            "Exported to" history record is posted to the message thread. */
        bool exportToTd3 (SelkorEngine& engine, const ExportOptions& options, juce::String& error, juce::StringArray* warnings);

        /** Sends a 123-byte pattern message after the firmware check, waits for the write
            acknowledgement and compares the slot's read-back byte for byte. */
        bool sendTd3Message (const ExportOptions& options, const std::vector<std::uint8_t>& message, juce::String& error,
                             juce::StringArray* warnings);

        /** Reads the options' slot; raw holds the reply as it came. */
        bool pullTd3 (const DeviceProfile& profile, const ExportOptions& options, DecodedPattern& decoded,
                      std::vector<std::uint8_t>& raw, juce::String& error);

        std::unique_ptr<Td3SlotSession> openTd3SlotSession (const ExportOptions& options, juce::String& error);

        /** All 64 slots over the session's ports (any thread that owns the session): progress
            after each slot, the cancel flag polled before each. True when one slot was read;
            error tells the slots that did not answer. */
        static bool readAllTd3Slots (Td3SlotSession& session, std::vector<std::optional<Service::Td3::Pattern>>& patterns,
                                     juce::String& error, const std::function<void (int done, int total)>& progress,
                                     const std::atomic<bool>* cancel, int timeoutMs);

        bool buildOxiPlan (SelkorEngine& engine, const ExportOptions& options, OxiExportPlan& plan, juce::String& error);
        bool sendOxiPattern (const ExportOptions& options, const OxiMonoPattern& pattern, juce::String& error,
                             juce::StringArray* warnings);
        bool sendOxiPolyPattern (const ExportOptions& options, const OxiPolyPattern& pattern, juce::String& error,
                                 juce::StringArray* warnings);

        /** The version text of the device's firmware reply; false when none came. */
        bool queryOxiFirmware (juce::String& version);
        void checkOxiFirmware (const DeviceProfile& profile, juce::StringArray* warnings);

        /** SysEx messages dropped for being longer than replyCapacity. */
        int droppedReplies() const noexcept { return dropped.load (std::memory_order_relaxed); }

        Timeouts timeouts;
        bool oxiFirmwareChecked = false;

        /** The ports a TD-3 slot session's own exporter opens; the machine's when empty. */
        std::function<std::unique_ptr<MidiPorts>()> makePorts;

    private:
        /** The chord freeze up to its write: every check and the render, records filled. */
        bool prepareChordFreeze (SelkorEngine& engine, int voice, int steps, int transpose, juce::String& error,
                                 juce::StringArray* warnings, std::vector<VoiceStep>& records);
        static bool writeChordFreeze (SelkorEngine& engine, int voice, const std::vector<VoiceStep>& records,
                                      juce::String& error);

        /** The reply sequence before a send: what arrived until now never counts. */
        std::uint32_t replyMark() const noexcept;

        /** Waits until a message after mark is accepted (any message for a null accept). */
        bool waitForReply (std::uint32_t mark, const std::function<bool (const std::vector<std::uint8_t>&)>& accept,
                           int timeoutMs, std::vector<std::uint8_t>& reply);

        /** A text a device sent, as a user may see it: printable ASCII only. */
        static juce::String printableDeviceText (const juce::String& text);

        /** The device query on open ports; false without an error text. */
        bool askIdentity (std::optional<std::pair<juce::String, juce::String>>& identity);
        bool openOrKeepPorts (const juce::String& inputId, const juce::String& outputId);

        bool sendOxiMessage (const ExportOptions& options, const std::vector<std::uint8_t>& message, bool poly,
                             juce::String& error, juce::StringArray* warnings);

        /** Copies the newest kept message into out; false when a write tore it. */
        bool copyKeptReply (std::uint32_t& sequence, std::vector<std::uint8_t>& out) const;

        std::unique_ptr<MidiPorts> ports;

        // The newest kept message: written by the input's thread only, sequence odd while it
        // writes; readers copy and check the sequence did not move.
        std::unique_ptr<std::atomic<std::uint8_t>[]> replyBuffer;
        std::atomic<std::uint32_t> replySequence { 0 };
        std::atomic<int> replySize { 0 };
        std::atomic<int> dropped { 0 };
    };
}
