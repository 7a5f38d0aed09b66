#pragma once

#include "Clap/ClapAbi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace selkor::test
{
    /** A CLAP host for tests. It offers the extensions a test switches on, records what the
        plug-in asks of it, and pumps the plug-in's timers and file descriptors as a host's
        main loop would. Transport control is fake: each operation can be left out and
        records its calls. Main thread. */
    class ClapTestHost
    {
    public:
        struct Options
        {
            bool timerSupport = true;
            bool posixFdSupport = true;
            bool gui = true;
            bool params = true;
            bool state = true;
            bool latency = true;
            bool notePorts = true;
            std::uint32_t noteDialects = clap::noteDialectClap | clap::noteDialectMidi;

            /** Which transport-control versions the host answers for. */
            bool transportControl1 = false;
            bool transportControl2 = false;

            /** Which of start, stop, continue and pause the transport control offers. */
            bool hasStart = true, hasStop = true, hasContinue = true, hasPause = true;

            /** A host that answers no extension at all, as one that lists plug-ins by probing them. */
            static Options offeringNoExtension()
            {
                Options none;
                none.timerSupport = none.posixFdSupport = none.gui = none.params = none.state = none.latency = none.notePorts = false;
                return none;
            }
        };

        ClapTestHost();
        explicit ClapTestHost (Options);
        ClapTestHost (const ClapTestHost&) = delete;
        ClapTestHost& operator= (const ClapTestHost&) = delete;

        const clap::Host* get() const noexcept { return &host; }

        /** Calls the plug-in's timer callbacks for every registered timer and its fd callback
            for every registered descriptor with data waiting. */
        void pump (const clap::Plugin&);

        struct Timer { clap::Id id; std::uint32_t periodMs; };

        // What the plug-in did.
        std::vector<Timer> timers;
        std::vector<int> fds;
        std::vector<std::string> transportRequests;     // "start", "stop", "continue", "pause"
        std::vector<std::string> askedExtensions;
        int resizeHintsChanges = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
        std::vector<std::uint32_t> paramRescans;
        int flushRequests = 0;
        int callbackRequests = 0;
        int restartRequests = 0;
        int stateMarkedDirty = 0;
        int timerCalls = 0;

    private:
        static ClapTestHost& of (const clap::Host*);
        static const void* getExtension (const clap::Host*, const char* id);

        Options options;
        clap::Host host {};
        clap::HostTransportControl transportControl {};
        clap::Id nextTimerId = 1;
    };

    /** An input event list holding copies of the events added to it. */
    class ClapInputEventList
    {
    public:
        ClapInputEventList();

        template <typename Event>
        void add (const Event& event) { addBytes (&event, sizeof (Event)); }

        void clear() { events.clear(); }
        const clap::InputEvents* get() const noexcept { return &list; }

    private:
        void addBytes (const void*, size_t);

        std::vector<std::vector<std::uint64_t>> events;
        clap::InputEvents list {};
    };

    /** An output event list that copies what the plug-in pushes and refuses events beyond
        its capacity. */
    class ClapOutputEventList
    {
    public:
        explicit ClapOutputEventList (size_t capacity = 100000);

        const clap::OutputEvents* get() const noexcept { return &list; }
        size_t size() const noexcept { return events.size(); }
        const clap::EventHeader& operator[] (size_t index) const;

        template <typename Event>
        const Event& as (size_t index) const { return reinterpret_cast<const Event&> ((*this)[index]); }

        void clear() { events.clear(); sysexData.clear(); }
        int refused = 0;

    private:
        size_t capacity;
        std::vector<std::vector<std::uint64_t>> events;
        std::vector<std::vector<std::uint8_t>> sysexData;
        clap::OutputEvents list {};
    };

    /** Streams over memory; the input stream hands out at most chunkSize bytes per read. */
    class ClapMemoryOutputStream
    {
    public:
        ClapMemoryOutputStream();
        const clap::OutputStream* get() const noexcept { return &stream; }
        std::vector<std::uint8_t> bytes;

    private:
        clap::OutputStream stream {};
    };

    class ClapMemoryInputStream
    {
    public:
        explicit ClapMemoryInputStream (std::vector<std::uint8_t> bytes, size_t chunkSize = 1 << 20, bool failAtEnd = false);
        const clap::InputStream* get() const noexcept { return &stream; }

    private:
        std::vector<std::uint8_t> bytes;
        size_t chunkSize, position = 0;
        bool failAtEnd;
        clap::InputStream stream {};
    };

    //==============================================================================
    /** Events as a host sends them. */
    clap::EventNote makeNoteEvent (std::uint16_t type, std::uint32_t time, int channel, int key, double velocity);
    clap::EventMidi makeMidiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    clap::EventParamValue makeParamValueEvent (std::uint32_t time, clap::Id, double value);
}
