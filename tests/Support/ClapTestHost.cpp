/*
 * Stands in for a CLAP host and its event lists and streams, so a test can drive a plug-in through
 * the C interface and look at what it did. The constructors fill C tables with captureless lambdas
 * that find their object again through a pointer stored in the table. A plug-in's extension query
 * gets one of these tables only if the test's options allow it, and later calls through the table
 * are mostly recorded in public fields. Nothing runs by itself: registered timers and descriptors
 * are served only while the test calls pump. The event builders at the end fill headers the way
 * the lists expect them.
 */
#include "Support/ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace selkor::test
{
    ClapTestHost::ClapTestHost() : ClapTestHost (Options {}) {}

    ClapTestHost::ClapTestHost (Options optionsToUse) : options (optionsToUse)
    {
        host.clapVersion = clap::pluginAbiVersion;
        host.hostData = this;
        host.name = "Selkor test host";
        host.vendor = "Ulmora";
        host.url = "https://ulmora.example";
        host.version = "1.0.0";
        host.getExtension = getExtension;
        // A restart or callback request is only counted; the test must carry it out itself if it
        // wants the effect. A process request leaves no trace.
        host.requestRestart = [] (const clap::Host* h) { ++of (h).restartRequests; };
        host.requestProcess = [] (const clap::Host*) {};
        host.requestCallback = [] (const clap::Host* h) { ++of (h).callbackRequests; };

        // An operation switched off keeps the pointer from the struct's value-initialisation, so
        // the plug-in can be tested against a host that offers only some of the four.
        if (options.hasStart)    transportControl.requestStart    = [] (const clap::Host* h) { of (h).transportRequests.push_back ("start"); };
        if (options.hasStop)     transportControl.requestStop     = [] (const clap::Host* h) { of (h).transportRequests.push_back ("stop"); };
        if (options.hasContinue) transportControl.requestContinue = [] (const clap::Host* h) { of (h).transportRequests.push_back ("continue"); };
        if (options.hasPause)    transportControl.requestPause    = [] (const clap::Host* h) { of (h).transportRequests.push_back ("pause"); };
    }

    ClapTestHost& ClapTestHost::of (const clap::Host* h)
    {
        // Valid because the constructor stores this in hostData and the class cannot be copied, so
        // the pointer keeps naming the right host.
        return *static_cast<ClapTestHost*> (h->hostData);
    }

    const void* ClapTestHost::getExtension (const clap::Host* h, const char* id)
    {
        auto& self = of (h);
        const std::string name (id != nullptr ? id : "");
        // Recorded before the options are checked, so refused and unknown ids are listed too; a
        // null id is listed as an empty string.
        self.askedExtensions.push_back (name);

        // The static tables are shared by all hosts and outlive each of them, so their callbacks
        // must take the instance from the host pointer and never from self.
        static const clap::HostTimerSupport timerSupport
        {
            [] (const clap::Host* hh, std::uint32_t periodMs, clap::Id* timerId)
            {
                // Ids count up from 1 and are not reused: after timers 1 and 2, removing 1 makes
                // the next one 3, so a stale id cannot hit a newer timer.
                auto& s = of (hh);
                *timerId = s.nextTimerId++;
                s.timers.push_back ({ *timerId, periodMs });
                return true;
            },
            [] (const clap::Host* hh, clap::Id timerId)
            {
                auto& t = of (hh).timers;
                const auto found = std::find_if (t.begin(), t.end(), [timerId] (auto& timer) { return timer.id == timerId; });

                if (found == t.end())
                    return false;

                t.erase (found);
                return true;
            }
        };

        static const clap::HostPosixFdSupport fdSupport
        {
            [] (const clap::Host* hh, int fd, std::uint32_t)
            {
                auto& f = of (hh).fds;

                // A descriptor is held at most once, so one pump polls it once; a second
                // registration is refused. The flags are ignored, as pump watches for reading
                // only.
                if (std::find (f.begin(), f.end(), fd) != f.end())
                    return false;

                f.push_back (fd);
                return true;
            },
            [] (const clap::Host* hh, int fd, std::uint32_t)
            {
                // Changing the flags stores nothing; the answer only tells whether the descriptor
                // is registered.
                auto& f = of (hh).fds;
                return std::find (f.begin(), f.end(), fd) != f.end();
            },
            [] (const clap::Host* hh, int fd)
            {
                auto& f = of (hh).fds;
                const auto found = std::find (f.begin(), f.end(), fd);

                if (found == f.end())
                    return false;

                f.erase (found);
                return true;
            }
        };

        // A resize request is recorded and accepted, but no window changes size here; the test has
        // to act on it.
        static const clap::HostGui gui
        {
            [] (const clap::Host* hh) { ++of (hh).resizeHintsChanges; },
            [] (const clap::Host* hh, std::uint32_t width, std::uint32_t height) { of (hh).resizeRequests.emplace_back (width, height); return true; },
            [] (const clap::Host*) { return true; },
            [] (const clap::Host*) { return true; },
            [] (const clap::Host*, bool) {}
        };

        static const clap::HostParams params
        {
            [] (const clap::Host* hh, std::uint32_t flags) { of (hh).paramRescans.push_back (flags); },
            [] (const clap::Host*, clap::Id, std::uint32_t) {},
            [] (const clap::Host* hh) { ++of (hh).flushRequests; }
        };

        static const clap::HostState state { [] (const clap::Host* hh) { ++of (hh).stateMarkedDirty; } };
        static const clap::HostLatency latency { [] (const clap::Host*) {} };

        static const clap::HostNotePorts notePorts
        {
            [] (const clap::Host* hh) { return of (hh).options.noteDialects; },
            [] (const clap::Host*, std::uint32_t) {}
        };

        const auto& o = self.options;

        if (name == clap::extTimerSupport && o.timerSupport)        return &timerSupport;
        if (name == clap::extPosixFdSupport && o.posixFdSupport)    return &fdSupport;
        if (name == clap::extGui && o.gui)                          return &gui;
        if (name == clap::extParams && o.params)                    return &params;
        if (name == clap::extState && o.state)                      return &state;
        if (name == clap::extLatency && o.latency)                  return &latency;
        if (name == clap::extNotePorts && o.notePorts)              return &notePorts;
        // Both versions hand out the same per-host table, which is a member because its pointers
        // depend on the options. With only transportControl1 on, the newer id falls through to
        // nullptr and the older one gets the table.
        if (name == clap::extTransportControl && o.transportControl2)  return &self.transportControl;
        if (name == clap::extTransportControl1 && o.transportControl1) return &self.transportControl;

        return nullptr;
    }

    void ClapTestHost::pump (const clap::Plugin& plugin)
    {
        // Queried anew on each pump; a plug-in that lacks one of the two extensions just has that
        // half skipped.
        auto* timerExtension = static_cast<const clap::PluginTimerSupport*> (plugin.getExtension (&plugin, clap::extTimerSupport));
        auto* fdExtension = static_cast<const clap::PluginPosixFdSupport*> (plugin.getExtension (&plugin, clap::extPosixFdSupport));

        // Copies: the plug-in may register or unregister while it is called.
        if (fdExtension != nullptr)
        {
            for (auto fd : std::vector<int> (fds))
            {
                pollfd descriptor { fd, POLLIN, 0 };

                // The zero timeout makes poll return at once, so a quiet descriptor never blocks
                // the test. A poll error gives -1 and is passed over like no data.
                if (poll (&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN) != 0)
                    fdExtension->onFd (&plugin, fd, clap::posixFdRead);
            }
        }

        if (timerExtension != nullptr)
        {
            for (auto timer : std::vector<Timer> (timers))
            {
                // The period is not consulted: each pump fires each timer once, so two steady
                // timers pumped three times add 6 to timerCalls.
                ++timerCalls;
                timerExtension->onTimer (&plugin, timer.id);
            }
        }
    }

    //==============================================================================
    ClapInputEventList::ClapInputEventList()
    {
        list.context = this;
        list.size = [] (const clap::InputEvents* l) { return (std::uint32_t) static_cast<ClapInputEventList*> (l->context)->events.size(); };
        list.get = [] (const clap::InputEvents* l, std::uint32_t index) -> const clap::EventHeader*
        {
            auto& events = static_cast<ClapInputEventList*> (l->context)->events;
            // An index past the end gives null instead of reading outside the list.
            return index < events.size() ? reinterpret_cast<const clap::EventHeader*> (events[index].data()) : nullptr;
        };
    }

    void ClapInputEventList::addBytes (const void* event, size_t size)
    {
        // Whole 64-bit words keep the copy aligned for the cast back to an event header. The size
        // is rounded up: 20 bytes give (20 + 7) / 8 = 3 words.
        std::vector<std::uint64_t> storage ((size + 7) / 8);
        std::memcpy (storage.data(), event, size);
        events.push_back (std::move (storage));
    }

    ClapOutputEventList::ClapOutputEventList (size_t capacityToUse) : capacity (capacityToUse)
    {
        list.context = this;
        list.tryPush = [] (const clap::OutputEvents* l, const clap::EventHeader* event)
        {
            auto& self = *static_cast<ClapOutputEventList*> (l->context);

            // With a capacity of 2 the third push is counted in refused, copied nowhere and
            // answered with false, which lets a test play a host whose queue is full.
            if (self.events.size() >= self.capacity)
            {
                ++self.refused;
                return false;
            }

            // The length comes from the event's own header, so the fields after the header are
            // copied whatever the type.
            std::vector<std::uint64_t> storage ((event->size + 7) / 8);
            std::memcpy (storage.data(), event, event->size);

            // A SysEx buffer lives only during the push.
            if (event->type == clap::eventMidiSysex)
            {
                auto& sysex = reinterpret_cast<clap::EventMidiSysex&> (*storage.data());
                self.sysexData.emplace_back (sysex.buffer, sysex.buffer + sysex.size);
                // Only the stored copy is redirected; the plug-in's event stays as it was. Growth
                // of sysexData moves the inner vectors but not their heap buffers, so the pointer
                // holds until clear.
                sysex.buffer = self.sysexData.back().data();
            }

            self.events.push_back (std::move (storage));
            return true;
        };
    }

    const clap::EventHeader& ClapOutputEventList::operator[] (size_t index) const
    {
        // The at call throws std::out_of_range for a bad index, so a test that expects too many
        // events fails there.
        return *reinterpret_cast<const clap::EventHeader*> (events.at (index).data());
    }

    ClapMemoryOutputStream::ClapMemoryOutputStream()
    {
        stream.context = this;
        stream.write = [] (const clap::OutputStream* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& bytes = static_cast<ClapMemoryOutputStream*> (s->context)->bytes;
            // Takes at most 1000 bytes a call, as hosts may.
            const auto taken = std::min<std::uint64_t> (size, 1000);
            auto* data = static_cast<const std::uint8_t*> (buffer);
            bytes.insert (bytes.end(), data, data + taken);
            // The count taken may be less than offered, so the writer must loop: 2500 bytes need
            // three calls, taking 1000, 1000 and 500.
            return (std::int64_t) taken;
        };
    }

    ClapMemoryInputStream::ClapMemoryInputStream (std::vector<std::uint8_t> bytesToRead, size_t chunkSizeToUse, bool failAtEndToUse)
        : bytes (std::move (bytesToRead)), chunkSize (chunkSizeToUse), failAtEnd (failAtEndToUse)
    {
        stream.context = this;
        stream.read = [] (const clap::InputStream* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<ClapMemoryInputStream*> (s->context);

            // Reached once all bytes are handed out, or at the first read of empty input. By
            // default it reports a normal end with 0; failAtEnd turns it into a read error, -1.
            if (self.position == self.bytes.size())
                return self.failAtEnd ? -1 : 0;

            // The smallest of the three limits wins: 10 bytes with a chunk size of 4 arrive as 4,
            // 4 and 2, even into a large buffer.
            const auto count = std::min ({ (size_t) size, self.chunkSize, self.bytes.size() - self.position });
            std::memcpy (buffer, self.bytes.data() + self.position, count);
            self.position += count;
            return (std::int64_t) count;
        };
    }

    //==============================================================================
    clap::EventNote makeNoteEvent (std::uint16_t type, std::uint32_t time, int channel, int key, double velocity)
    {
        clap::EventNote note {};
        note.header = { sizeof (clap::EventNote), time, clap::coreEventSpaceId, type, 0 };
        // In CLAP -1 means no particular note id, so the note is matched by port, channel and key.
        note.noteId = -1;
        note.portIndex = 0;
        note.channel = (std::int16_t) channel;
        note.key = (std::int16_t) key;
        note.velocity = velocity;
        return note;
    }

    clap::EventMidi makeMidiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        clap::EventMidi midi {};
        midi.header = { sizeof (clap::EventMidi), time, clap::coreEventSpaceId, clap::eventMidi, 0 };
        midi.portIndex = 0;
        // The bytes go in unchecked, with the channel inside the status byte: 0x91, 60, 100 is a
        // note-on for channel 2.
        midi.data[0] = status;
        midi.data[1] = data1;
        midi.data[2] = data2;
        return midi;
    }

    clap::EventParamValue makeParamValueEvent (std::uint32_t time, clap::Id id, double value)
    {
        clap::EventParamValue event {};
        event.header = { sizeof (clap::EventParamValue), time, clap::coreEventSpaceId, clap::eventParamValue, 0 };
        event.paramId = id;
        // With note, port, channel and key all -1 the value applies to the parameter as a whole,
        // not to a single voice.
        event.noteId = -1;
        event.portIndex = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        return event;
    }
}
