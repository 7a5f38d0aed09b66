#pragma once

#include "Service/Hardware/DeviceProfile.h"
#include "Service/Hardware/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

        /** SysEx messages dropped for being longer than replyCapacity. */
        int droppedReplies() const noexcept { return dropped.load (std::memory_order_relaxed); }

        Timeouts timeouts;
        bool oxiFirmwareChecked = false;

    private:
        /** The chord freeze up to its write: every check and the render, records filled. */
        bool prepareChordFreeze (SelkorEngine& engine, int voice, int steps, int transpose, juce::String& error,
                                 juce::StringArray* warnings, std::vector<VoiceStep>& records);
        static bool writeChordFreeze (SelkorEngine& engine, int voice, const std::vector<VoiceStep>& records,
                                      juce::String& error);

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
