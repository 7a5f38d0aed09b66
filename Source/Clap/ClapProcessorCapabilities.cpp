/*
 * Gives a processor access to its CLAP host through a pointer copied at construction from a
 * thread-local slot. ScopedHostForConstruction fills that slot, so the scope must be open on the
 * same thread before the processor is built; otherwise the pointer starts null. Transport and
 * resize-hint requests all look up their extension through getHostExtension, and a null answer
 * there turns them into no-ops. Dropped-event counts travel the other way, into a running total
 * and an optional callback.
 */
#include "Clap/ClapProcessorCapabilities.h"

#include <array>

namespace
{
    thread_local const selkor::clap::Host* hostUnderConstruction = nullptr;

    using Operation = void (*) (const selkor::clap::Host*);

    // The four requests in the order the transport-control extension lists them.
    std::array<Operation, 4> operationsOf (const selkor::clap::HostTransportControl& control)
    {
        // requestHostTransport picks entries by position, so this order and its table of choices
        // must change together.
        return { control.requestStart, control.requestStop, control.requestContinue, control.requestPause };
    }
}

ClapProcessorCapabilities::ClapProcessorCapabilities() noexcept
    : host (hostUnderConstruction)
{
}

bool ClapProcessorCapabilities::restoreState (const void* data, int sizeInBytes)
{
    // A cross-cast: this class is not itself an AudioProcessor, so it succeeds only when the
    // complete object also derives from one.
    auto* processor = dynamic_cast<juce::AudioProcessor*> (this);

    if (processor == nullptr)
        return false;

    processor->setStateInformation (data, sizeInBytes);
    return true;
}

bool ClapProcessorCapabilities::takeHostParameterValue (int, float) noexcept
{
    return false;
}

const void* ClapProcessorCapabilities::getHostExtension (const char* extensionId) const
{
    if (host == nullptr || host->getExtension == nullptr || extensionId == nullptr)
        return nullptr;

    return host->getExtension (host, extensionId);
}

const selkor::clap::HostTransportControl* ClapProcessorCapabilities::findTransportControl() const
{
    if (auto* control = getHostExtension (selkor::clap::extTransportControl))
        return static_cast<const selkor::clap::HostTransportControl*> (control);

    return static_cast<const selkor::clap::HostTransportControl*> (getHostExtension (selkor::clap::extTransportControl1));
}

bool ClapProcessorCapabilities::canRequestHostTransport() const
{
    if (auto* control = findTransportControl())
        for (auto operation : operationsOf (*control))
            if (operation != nullptr)
                return true;

    return false;
}

bool ClapProcessorCapabilities::requestHostTransport (int kind) const
{
    // Each kind's first choice and its fallback, as indices into the four operations.
    constexpr int choices[4][2] { { 0, 2 }, { 1, 3 }, { 2, 0 }, { 3, 1 } };

    if (kind < 0 || kind > 3)
        return false;

    auto* control = findTransportControl();

    if (control == nullptr)
        return false;

    const auto operations = operationsOf (*control);

    // Kind 2 tries requestContinue first and, if that is null, requestStart. The return inside the
    // loop keeps it to one call.
    for (auto index : choices[kind])
    {
        if (auto operation = operations[(size_t) index])
        {
            operation (host);
            return true;
        }
    }

    return false;
}

void ClapProcessorCapabilities::notifyHostResizeHintsChanged() const
{
    if (auto* gui = static_cast<const selkor::clap::HostGui*> (getHostExtension (selkor::clap::extGui)))
        if (gui->resizeHintsChanged != nullptr)
            gui->resizeHintsChanged (host);
}

void ClapProcessorCapabilities::reportDroppedOutputEvents (int numDropped)
{
    if (numDropped <= 0)
        return;

    // fetch_add yields the count before the addition, so 3 dropped after an earlier 5 reports 8.
    const auto total = droppedOutputEvents.fetch_add (numDropped) + numDropped;

    if (onDroppedOutputEvents != nullptr)
        onDroppedOutputEvents (numDropped, total);
}

ClapProcessorCapabilities::ScopedHostForConstruction::ScopedHostForConstruction (const selkor::clap::Host* hostToUse) noexcept
    : previous (hostUnderConstruction)
{
    hostUnderConstruction = hostToUse;
}

ClapProcessorCapabilities::ScopedHostForConstruction::~ScopedHostForConstruction()
{
    // Putting back the earlier value rather than null lets scopes nest.
    hostUnderConstruction = previous;
}
