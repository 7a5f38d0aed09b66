#pragma once

#include "Clap/ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <functional>

/** What a processor can ask of the CLAP host that created it: the host itself, the host's
    extensions, transport requests and the notice that the editor's size limits changed.

    Every build carries it; only the CLAP wrapper ever gives it a host. Without a host (the
    standalone program, the VST3 plug-in) every request answers false and nothing is called.
    Requests and lookups are made on the message thread, which in the CLAP build is the
    host's main thread. */
class ClapProcessorCapabilities
{
public:
    /** Takes the host the CLAP wrapper is creating this processor for, if any. */
    ClapProcessorCapabilities() noexcept;
    virtual ~ClapProcessorCapabilities() = default;

    /** The host of this instance; none outside the CLAP build. */
    const selkor::clap::Host* getHost() const noexcept { return host; }

    /** The host's answer for an extension id; none without a host or for a missing id. */
    const void* getHostExtension (const char* extensionId) const;

    /** True when the host's transport control offers at least one of start, stop,
        continue and pause. */
    bool canRequestHostTransport() const;

    /** Asks the host to start (0), stop (1), continue (2) or pause (3), each kind falling
        back to its neighbour (start/continue, stop/pause). True when an operation was
        called; false without a host, extension or operation, and for any other kind. */
    bool requestHostTransport (int kind) const;

    /** Tells the host to read the editor's size limits again ("clap.gui" resize hints);
        nothing happens without a host or the extension. */
    void notifyHostResizeHintsChanged() const;

    /** Restores a saved state and says whether it was read, which the framework's own restore
        call cannot say and a CLAP host wants to know. This default hands the block to the
        processor's setStateInformation and counts it as read. Message thread. */
    virtual bool restoreState (const void* data, int sizeInBytes);

    /** Takes a host's value event for the parameter at parameterIndex (the processor's order),
        normalised, without locking or allocating, and returns true: the parameter holds it at
        once and its listeners hear of it later, on the message thread. This default cannot and
        returns false; the wrapper then tells the listeners at once, as the framework's other
        clients do, under the parameter's listener lock. Any thread, the audio thread among them. */
    virtual bool takeHostParameterValue (int parameterIndex, float normalisedValue) noexcept;

    //==============================================================================
    /** Diagnostics of the CLAP wrapper: output events the host's list refused. The wrapper
        counts them on the audio thread and reports them here from the message thread. */
    void reportDroppedOutputEvents (int numDropped);
    std::int64_t getDroppedOutputEventCount() const noexcept { return droppedOutputEvents.load(); }

    /** Where the engine's diagnostics attach to hear of dropped output events (message
        thread): the number just dropped and the total so far. */
    std::function<void (int numDropped, std::int64_t total)> onDroppedOutputEvents;

    //==============================================================================
    /** Used by the CLAP wrapper: gives the processor its host once it exists. */
    void setHost (const selkor::clap::Host* newHost) noexcept { host = newHost; }

    /** Used by the CLAP wrapper around the processor's construction, so that the processor
        knows its host while it is being built. One thread, one construction at a time. */
    class ScopedHostForConstruction
    {
    public:
        explicit ScopedHostForConstruction (const selkor::clap::Host*) noexcept;
        ~ScopedHostForConstruction();

    private:
        const selkor::clap::Host* previous;
    };

private:
    const selkor::clap::HostTransportControl* findTransportControl() const;

    const selkor::clap::Host* host = nullptr;
    std::atomic<std::int64_t> droppedOutputEvents { 0 };
};
