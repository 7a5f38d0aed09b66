/*
 * Connects the host's C function tables to the C++ instance behind them. pluginTable builds the
 * core table that each instance keeps as its own, while extension looks up an id and returns one
 * of a fixed set of shared tables. The thunks recover the instance from the plugin pointer they
 * are passed, check the host's pointers where a reference is needed, and forward the call. Calls
 * that depend on the parameters or the editor host answer with zero, false or nothing until the
 * instance's init has created them.
 */
#include "Clap/ClapPluginCallbacks.h"
#include "Clap/ClapPluginInstance.h"

#include <cstring>

namespace selkor::clap
{
    namespace
    {
        // Relies on pluginData, which the instance's constructor points at itself. It holds for
        // any table an instance owns, until destroy has run; there is no null check.
        ClapPluginInstance& instanceOf (const Plugin* plugin) noexcept
        {
            return *static_cast<ClapPluginInstance*> (plugin->pluginData);
        }

        // Compares the text, since the host's copy of an id has its own address. A null id matches
        // nothing.
        bool isId (const char* id, const char* expected) noexcept
        {
            return id != nullptr && std::strcmp (id, expected) == 0;
        }
    }

    // The thunks are lambdas inside members of this friend, which gives them the instance's
    // private entry points; nothing may be thrown back into the host.
    Plugin ClapPluginCallbacks::pluginTable() noexcept
    {
        // Zero-initialised, so the descriptor and data pointers are null until the instance's
        // constructor sets them.
        Plugin table {};

        // Lambdas without captures convert to plain C function pointers, so everything a thunk
        // needs has to come in through its arguments. An exception while the processor is being
        // built becomes a failed init.
        table.init = [] (const Plugin* p)
        {
            try { return instanceOf (p).init(); }
            catch (...) { return false; }
        };

        // The table is a member of the instance, so the pointer the host passed in is itself
        // dangling once this returns.
        table.destroy = [] (const Plugin* p) { delete &instanceOf (p); };

        // The minimum block size is ignored; only the maximum matters, because it sizes the
        // buffers.
        table.activate = [] (const Plugin* p, double sampleRate, std::uint32_t, std::uint32_t maxFrames)
        {
            try { return instanceOf (p).activate (sampleRate, maxFrames); }
            catch (...) { return false; }
        };

        table.deactivate = [] (const Plugin* p) { instanceOf (p).deactivate(); };
        table.startProcessing = [] (const Plugin* p) { return instanceOf (p).startProcessing(); };
        table.stopProcessing = [] (const Plugin* p) { instanceOf (p).stopProcessing(); };
        table.reset = [] (const Plugin* p) { instanceOf (p).reset(); };

        // No try block is needed here, as the instance's process is noexcept. A null block is
        // answered before the instance is touched.
        table.process = [] (const Plugin* p, const Process* block)
        {
            return block != nullptr ? instanceOf (p).process (*block) : processError;
        };

        table.getExtension = [] (const Plugin* p, const char* id) { return extension (instanceOf (p), id); };
        table.onMainThread = [] (const Plugin* p) { instanceOf (p).onMainThread(); };
        return table;
    }

    // The tables are static: all instances share them and the returned pointers stay valid after
    // this call. Nothing belonging to one instance may therefore be stored in them. The instance
    // argument serves only the editor check at the end.
    const void* ClapPluginCallbacks::extension (const ClapPluginInstance& instance, const char* id) noexcept
    {
        static const PluginAudioPorts audioPorts
        {
            [] (const Plugin* p, bool isInput) { return instanceOf (p).countAudioPorts (isInput); },
            [] (const Plugin* p, std::uint32_t index, bool isInput, AudioPortInfo* info)
            {
                return info != nullptr && instanceOf (p).getAudioPort (index, isInput, *info);
            }
        };

        static const PluginNotePorts notePorts
        {
            [] (const Plugin* p, bool isInput) { return instanceOf (p).countNotePorts (isInput); },
            [] (const Plugin* p, std::uint32_t index, bool isInput, NotePortInfo* info)
            {
                return info != nullptr && instanceOf (p).getNotePort (index, isInput, *info);
            }
        };

        // The parameters object exists only after a successful init. Before that the count is 0
        // and the lookups return false, so a host that asks early sees a plug-in without
        // parameters.
        static const PluginParams params
        {
            [] (const Plugin* p) { auto& i = instanceOf (p); return i.parameters != nullptr ? i.parameters->count() : 0u; },
            [] (const Plugin* p, std::uint32_t index, ParamInfo* info)
            {
                auto& i = instanceOf (p);
                return info != nullptr && i.parameters != nullptr && i.parameters->getInfo (index, *info);
            },
            [] (const Plugin* p, Id paramId, double* value)
            {
                auto& i = instanceOf (p);
                return value != nullptr && i.parameters != nullptr && i.parameters->getValue (paramId, *value);
            },
            [] (const Plugin* p, Id paramId, double value, char* buffer, std::uint32_t capacity)
            {
                auto& i = instanceOf (p);
                return i.parameters != nullptr && i.parameters->valueToText (paramId, value, buffer, capacity);
            },
            [] (const Plugin* p, Id paramId, const char* text, double* value)
            {
                auto& i = instanceOf (p);
                return value != nullptr && i.parameters != nullptr && i.parameters->textToValue (paramId, text, *value);
            },
            [] (const Plugin* p, const InputEvents* in, const OutputEvents* out) { instanceOf (p).flushParameters (in, out); }
        };

        // Saving and loading build memory blocks and run the processor's own state code, either of
        // which may throw; the host then sees an ordinary failure.
        static const PluginState state
        {
            [] (const Plugin* p, const OutputStream* stream)
            {
                try { return stream != nullptr && instanceOf (p).saveState (*stream); }
                catch (...) { return false; }
            },
            [] (const Plugin* p, const InputStream* stream)
            {
                try { return stream != nullptr && instanceOf (p).loadState (*stream); }
                catch (...) { return false; }
            }
        };

        static const PluginLatency latency
        {
            [] (const Plugin* p) { return instanceOf (p).getLatency(); }
        };

        // A sequencer has no hard need of real time: a host may render it offline.
        static const PluginRender render
        {
            [] (const Plugin*) { return false; },
            [] (const Plugin* p, std::int32_t mode)
            {
                try { return instanceOf (p).setRenderMode (mode); }
                catch (...) { return false; }
            }
        };

        static const PluginTimerSupport timerSupport
        {
            [] (const Plugin* p, Id timerId) { instanceOf (p).onTimer (timerId); }
        };

        // The kind of readiness the host reports is dropped; the instance gets only the descriptor
        // number.
        static const PluginPosixFdSupport posixFdSupport
        {
            [] (const Plugin* p, int fd, std::uint32_t) { instanceOf (p).onFd (fd); }
        };

        static const PluginGui gui
        {
            [] (const Plugin* p, const char* api, bool isFloating)
            {
                // Asks whether there is an editor at all, not whether it can open under this host.
                // A host without timer or descriptor support therefore gets true here and is
                // refused later, in createEditor.
                return instanceOf (p).hasEditor() && ClapEditorHost::isApiSupported (api, isFloating);
            },
            [] (const Plugin*, const char** api, bool* isFloating)
            {
                // Both outputs are checked before either is written, so a refused call leaves the
                // host's variables as they were.
                if (api == nullptr || isFloating == nullptr)
                    return false;

                *api = windowApiX11;
                *isFloating = false;
                return true;
            },
            [] (const Plugin* p, const char* api, bool isFloating)
            {
                // Opening an editor runs the processor's own interface code, so an exception is
                // turned into a refusal.
                try { return instanceOf (p).createEditor (api, isFloating); }
                catch (...) { return false; }
            },
            [] (const Plugin* p) { auto& i = instanceOf (p); if (i.editorHost != nullptr) i.editorHost->destroy(); },
            [] (const Plugin* p, double scale) { auto& i = instanceOf (p); return i.editorHost != nullptr && i.editorHost->setScale (scale); },
            [] (const Plugin* p, std::uint32_t* width, std::uint32_t* height)
            {
                // editorHost is made in init and lives until the instance is destroyed, so this
                // test guards against calls before init. Whether an editor is currently open is
                // for editorHost itself to handle.
                auto& i = instanceOf (p);
                return width != nullptr && height != nullptr && i.editorHost != nullptr && i.editorHost->getSize (*width, *height);
            },
            [] (const Plugin* p) { auto& i = instanceOf (p); return i.editorHost != nullptr && i.editorHost->canResize(); },
            [] (const Plugin* p, GuiResizeHints* hints)
            {
                auto& i = instanceOf (p);
                return hints != nullptr && i.editorHost != nullptr && i.editorHost->getResizeHints (*hints);
            },
            [] (const Plugin* p, std::uint32_t* width, std::uint32_t* height)
            {
                // Width and height are both read and written: the host proposes a size and gets
                // back the one to use.
                auto& i = instanceOf (p);
                return width != nullptr && height != nullptr && i.editorHost != nullptr && i.editorHost->adjustSize (*width, *height);
            },
            [] (const Plugin* p, std::uint32_t width, std::uint32_t height)
            {
                auto& i = instanceOf (p);
                return i.editorHost != nullptr && i.editorHost->setSize (width, height);
            },
            [] (const Plugin* p, const Window* window)
            {
                auto& i = instanceOf (p);
                return window != nullptr && i.editorHost != nullptr && i.editorHost->setParent (*window);
            },
            [] (const Plugin*, const Window*) { return false; },    // floating windows are not offered
            [] (const Plugin*, const char*) {},
            [] (const Plugin* p) { auto& i = instanceOf (p); return i.editorHost != nullptr && i.editorHost->show(); },
            [] (const Plugin* p) { auto& i = instanceOf (p); return i.editorHost != nullptr && i.editorHost->hide(); }
        };

        // Each id must be paired with its own table. The return type is const void*, so the
        // compiler would not notice a mix-up, and the host would call functions with the wrong
        // signatures.
        if (isId (id, extAudioPorts))       return &audioPorts;
        if (isId (id, extNotePorts))        return &notePorts;
        if (isId (id, extParams))           return &params;
        if (isId (id, extState))            return &state;
        if (isId (id, extLatency))          return &latency;
        if (isId (id, extRender))           return &render;
        if (isId (id, extTimerSupport))     return &timerSupport;
        if (isId (id, extPosixFdSupport))   return &posixFdSupport;
        // Offered whenever there is an editor, whatever the host offers: hosts that list plug-ins
        // by probing them with a bare host decide from this whether a plug-in has an editor.
        if (isId (id, extGui))              return instance.hasEditor() ? &gui : nullptr;

        // Null is how CLAP says that an extension is not supported; a null id ends here too.
        return nullptr;
    }
}
