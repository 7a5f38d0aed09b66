/*
 * Carries work to the message thread by two routes: closures go through JUCE's asynchronous calls,
 * and commands go into a queue that the tick empties. A refresh request sets an armed flag and
 * picks the route by the calling thread; both routes end in runCommand, which clears the flag and
 * does the work. The same flags, with the bond request and running load jobs, feed the list of
 * pending work.
 */
#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"

void SelkorEngine::postCall (std::function<void (SelkorEngine&)> body)
{
    // The engine may be gone by the time the call runs; the weak reference then reads null and the
    // body is skipped.
    juce::WeakReference<SelkorEngine> weakEngine (this);
    // Counted before posting, because the message thread may run the call before callAsync returns
    // and would otherwise subtract first.
    crossThread.postedCallsInFlight.fetch_add (1);

    const auto posted = juce::MessageManager::callAsync ([weakEngine, body = std::move (body)]
    {
        if (auto* engine = weakEngine.get())
        {
            engine->crossThread.postedCallsInFlight.fetch_sub (1);
            body (*engine);
        }
    });

    if (! posted)
        crossThread.postedCallsInFlight.fetch_sub (1);
}

bool SelkorEngine::postCommand (const EngineCommand& command) noexcept
{
    return crossThread.commandQueue.push (command);
}

void SelkorEngine::armRefresh (std::atomic<bool>& armed, EngineCommand::Kind kind)
{
    // Test and set in one step: of several requests made before the refresh runs, only the first
    // queues it.
    if (armed.exchange (true))
        return;

    // The audio and MIDI device threads never post to the message queue: the tick takes it.
    if (! selkor::isMessageThread())
    {
        // With the flag left set after a failed push, later requests would return above and the
        // refresh would never run.
        if (! postCommand ({ kind }))
            armed.store (false);

        return;
    }

    postCall ([kind] (SelkorEngine& engine) { engine.runCommand ({ kind }); });
}

void SelkorEngine::armRoutingRefresh_()
{
    armRefresh (crossThread.routingRefreshArmed, EngineCommand::Kind::routingRefresh);
}

void SelkorEngine::armStyleOriginRefresh_()
{
    armRefresh (crossThread.styleOriginRefreshArmed, EngineCommand::Kind::styleOriginRefresh);
}

void SelkorEngine::runCommand (const EngineCommand& command)
{
    switch (command.kind)
    {
        case EngineCommand::Kind::lanesChanged:
            broadcastChangeReason ("lanes-changed");
            break;

        case EngineCommand::Kind::routingRefresh:
            // Cleared before the work, so a request made while it runs asks again.
            crossThread.routingRefreshArmed.store (false);
            syncRhythmVoices();
            break;

        case EngineCommand::Kind::styleOriginRefresh:
            crossThread.styleOriginRefreshArmed.store (false);
            refreshStyleOrigin();
            break;

        case EngineCommand::Kind::controlSurface:
        case EngineCommand::Kind::rhythmLaneParameter:
        case EngineCommand::Kind::rhythmLaneRoll:
        case EngineCommand::Kind::userScaleMap:
        case EngineCommand::Kind::stepWrite:
        case EngineCommand::Kind::temperature:
        case EngineCommand::Kind::laneGenerate:
        case EngineCommand::Kind::automationLaneGenerate:
        case EngineCommand::Kind::userScaleReset:
        case EngineCommand::Kind::keyParameter:
            runInputCommand (command);
            break;

        case EngineCommand::Kind::parameterChange:
            // The text is read up to its zero byte, so it must be terminated.
            parameterChanged (juce::String::fromUTF8 (command.text.data()), command.value);
            break;

        case EngineCommand::Kind::none:
            break;
    }
}

void SelkorEngine::broadcastChangeReason (const juce::String& reason)
{
    // JUCE merges change messages not yet delivered: two quick broadcasts can reach listeners as
    // one, with the later reason and a count raised by two.
    messageThread.changeReason = reason;
    ++messageThread.changeReasonCount;
    sendChangeMessage();
}

void SelkorEngine::noteBondTransportRequest (bool expectPlaying)
{
    bondState.bondTransportRequest = true;
    bondState.bondTransportExpectPlaying = expectPlaying;
    bondState.bondTransportRequestMs = monotonicNowMs();
}

bool SelkorEngine::bondTransportRequestStillPending()
{
    if (! bondState.bondTransportRequest)
        return false;

    const auto bond = readBondTransport();
    // A stop is met only once the bar is below 2 as well: stopped at bar 5 still counts as
    // pending, until the timeout.
    const auto met = bond.valid && bond.playing == bondState.bondTransportExpectPlaying
                  && (bondState.bondTransportExpectPlaying || bond.bar < 2);

    // Asking is what ends a request: the flag drops here when the bond matches or the time runs
    // out.
    if (met || monotonicNowMs() - bondState.bondTransportRequestMs > bondTransportTimeoutMs)
        bondState.bondTransportRequest = false;

    return bondState.bondTransportRequest;
}

juce::StringArray SelkorEngine::pendingWorkReasons()
{
    juce::StringArray reasons;

    if (crossThread.routingRefreshArmed.load())           reasons.add ("routing refresh");
    if (crossThread.styleOriginRefreshArmed.load())       reasons.add ("style origin refresh");
    if (messageThread.rhythmConnectCoalescer.isUpdatePending()) reasons.add ("rhythm connect");
    if (messageThread.historyAdoptionPending)               reasons.add ("history adoption");
    if (bondPublishPending())                 reasons.add ("bond publish");
    if (bondTransportRequestStillPending())   reasons.add ("bond transport");

    for (const auto& job : clipRenderStatus.getJobs())
    {
        if (! job.label.startsWith ("Loading "))
            continue;

        auto text = job.label.upToFirstOccurrenceOf ("...", false, false);

        // "Loading styles (3 of 40)" names the work without its progress.
        if (text.endsWith (")") && text.contains ("("))
            text = text.upToFirstOccurrenceOf (" (", false, false);

        reasons.add (text.trim());
    }

    return reasons;
}

std::int64_t SelkorEngine::monotonicNowMs() const
{
    // A configured clock replaces JUCE's, and the bond timeout follows it.
    return configuration.monotonicClock ? configuration.monotonicClock() : (std::int64_t) juce::Time::getMillisecondCounterHiRes();
}
