// A scripted CLAP host for tests that run several processes: it loads Selkor.clap with dlopen,
// restores a state block, plays blocks on an audio thread of its own with a transport at a
// tempo, keeps pumping the plug-in's timers and descriptors as a host's main loop does, and
// takes commands on standard input, one a line:
//   param <parameter id> <value>   sends the value (in the parameter's units) with the next block
//   save                           writes the plug-in's state to the save file, then answers "saved"
//   quit                           stops, destroys the plug-in and ends with status 0
// Usage: selkor-bond-host <Selkor.clap> <state file or -> <save file> <bpm> <playing 0|1>

#include "Clap/ClapParameters.h"
#include "Support/ClapTestHost.h"
#include "Support/HostBlockRun.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clap = selkor::clap;
using selkor::test::ClapTestHost;

namespace
{
    constexpr double bondHostSampleRate = 48000.0;
    constexpr std::uint32_t bondHostBlockSize = 512;

    /** Parameter values waiting for the audio thread's next block. */
    struct BondHostPendingValues
    {
        void add (clap::Id id, double value)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            values.emplace_back (id, value);
        }

        std::vector<std::pair<clap::Id, double>> take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return std::exchange (values, {});
        }

        std::mutex mutex;
        std::vector<std::pair<clap::Id, double>> values;
    };

    bool bondHostReadFile (const std::string& path, std::vector<std::uint8_t>& bytes)
    {
        std::ifstream in (path, std::ios::binary);
        bytes.assign (std::istreambuf_iterator<char> (in), {});
        return in.good() || in.eof();
    }

    /** Written beside the target, then renamed over it: a reader never sees half a state. */
    bool bondHostWriteFile (const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        const auto temporary = path + ".tmp";
        {
            std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
            out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

            if (! out.good())
                return false;
        }

        return std::rename (temporary.c_str(), path.c_str()) == 0;
    }

    /** The plug-in's id of a parameter id text, found among the ids it lists. */
    bool bondHostParameterId (const clap::Plugin& plugin, const std::string& text, clap::Id& id)
    {
        const auto* params = static_cast<const clap::PluginParams*> (plugin.getExtension (&plugin, clap::extParams));
        const auto wanted = clap::ClapParameters::idForParameterText (juce::String (text));

        for (std::uint32_t index = 0; params != nullptr && index < params->count (&plugin); ++index)
        {
            clap::ParamInfo info {};

            if (params->getInfo (&plugin, index, &info) && info.id == wanted)
            {
                id = info.id;
                return true;
            }
        }

        return false;
    }

    /** The blocks a sound card would ask for, each when its audio is due, with the transport
        playing (or stopped) at the tempo from the first block on. */
    void bondHostPlay (const clap::Plugin& plugin, double bpm, bool playing, BondHostPendingValues& pending,
                       const std::atomic<bool>& stop)
    {
        const auto started = std::chrono::steady_clock::now();
        std::int64_t firstSample = 0;
        selkor::test::ClapOutputEventList out;

        while (! stop.load())
        {
            selkor::test::ClapInputEventList in;

            for (const auto& [id, value] : pending.take())
                in.add (selkor::test::makeParamValueEvent (0, id, value));

            auto transport = selkor::test::playingClapTransport (firstSample, bondHostSampleRate, bpm);

            if (! playing)
                transport.flags &= ~(std::uint32_t) clap::transportIsPlaying;

            clap::Process block {};
            block.steadyTime = firstSample;
            block.framesCount = bondHostBlockSize;
            block.transport = &transport;
            block.inEvents = in.get();
            block.outEvents = out.get();
            out.clear();
            plugin.process (&plugin, &block);

            firstSample += bondHostBlockSize;
            std::this_thread::sleep_until (started + std::chrono::microseconds ((std::int64_t) ((double) firstSample * 1.0e6 / bondHostSampleRate)));
        }
    }

    /** One line from standard input when one is complete; false while none is. */
    bool bondHostReadLine (std::string& buffer, std::string& line, bool& closed)
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };

        while (! closed && ::poll (&input, 1, 0) > 0)
        {
            char bytes[256];
            const auto count = ::read (STDIN_FILENO, bytes, sizeof (bytes));

            if (count <= 0)
            {
                closed = true;
                break;
            }

            buffer.append (bytes, (size_t) count);
        }

        const auto end = buffer.find ('\n');

        if (end == std::string::npos)
            return false;

        line = buffer.substr (0, end);
        buffer.erase (0, end + 1);
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "usage: selkor-bond-host <Selkor.clap> <state file or -> <save file> <bpm> <playing 0|1>" << std::endl;
        return 2;
    }

    const std::string clapFile (argv[1]), stateFile (argv[2]), saveFile (argv[3]);
    const auto bpm = std::stod (argv[4]);
    const auto playing = std::string (argv[5]) == "1";

    auto* module = dlopen (clapFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto* entry = module != nullptr ? static_cast<const clap::PluginEntry*> (dlsym (module, "clap_entry")) : nullptr;

    if (entry == nullptr || ! entry->init (clapFile.c_str()))
    {
        std::cerr << "selkor-bond-host: cannot load " << clapFile << std::endl;
        return 1;
    }

    const auto* factory = static_cast<const clap::PluginFactory*> (entry->getFactory (clap::pluginFactoryId));
    ClapTestHost host;
    const auto* plugin = factory->createPlugin (factory, host.get(), factory->getPluginDescriptor (factory, 0)->id);

    if (plugin == nullptr || ! plugin->init (plugin))
    {
        std::cerr << "selkor-bond-host: the plug-in did not start" << std::endl;
        return 1;
    }

    const auto* state = static_cast<const clap::PluginState*> (plugin->getExtension (plugin, clap::extState));

    if (stateFile != "-")
    {
        std::vector<std::uint8_t> bytes;

        if (! bondHostReadFile (stateFile, bytes))
        {
            std::cerr << "selkor-bond-host: cannot read " << stateFile << std::endl;
            return 1;
        }

        selkor::test::ClapMemoryInputStream stream (std::move (bytes));

        if (! state->load (plugin, stream.get()))
        {
            std::cerr << "selkor-bond-host: the state did not load" << std::endl;
            return 1;
        }
    }

    if (! plugin->activate (plugin, bondHostSampleRate, 1, bondHostBlockSize) || ! plugin->startProcessing (plugin))
    {
        std::cerr << "selkor-bond-host: the plug-in did not activate" << std::endl;
        return 1;
    }

    BondHostPendingValues pending;
    std::atomic<bool> stop { false };
    std::thread audio ([&] { bondHostPlay (*plugin, bpm, playing, pending, stop); });
    std::cout << "ready" << std::endl;

    std::string buffer, line;
    auto closed = false;
    auto status = 0;

    for (;;)
    {
        host.pump (*plugin);

        if (! bondHostReadLine (buffer, line, closed))
        {
            if (closed)
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            continue;
        }

        std::istringstream words (line);
        std::string command;
        words >> command;

        if (command == "quit")
            break;

        if (command == "save")
        {
            selkor::test::ClapMemoryOutputStream stream;
            const auto saved = state->save (plugin, stream.get()) && bondHostWriteFile (saveFile, stream.bytes);
            std::cout << (saved ? "saved" : "not saved") << std::endl;
        }
        else if (command == "param")
        {
            std::string text;
            double value = 0.0;
            clap::Id id = 0;

            if (words >> text >> value && bondHostParameterId (*plugin, text, id))
            {
                pending.add (id, value);
                std::cout << "sent" << std::endl;
            }
            else
            {
                std::cout << "unknown parameter" << std::endl;
            }
        }
        else
        {
            std::cerr << "selkor-bond-host: unknown command '" << command << "'" << std::endl;
            status = 2;
            break;
        }
    }

    stop.store (true);
    audio.join();
    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    dlclose (module);
    return status;
}
