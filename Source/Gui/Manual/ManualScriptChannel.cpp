/*
 * Passes queued scripts into a page one at a time and picks their results out of the page's
 * navigations. run() queues a job and sendNext() puts it in flight; consume() or the timer then
 * ends the wait through deliver(), which calls back and sends the next job. The waiting fields
 * describe the single script in flight.
 */
#include "Gui/Manual/ManualScriptChannel.h"

namespace Gui
{
namespace
{
    juce::String manualChannelMakeToken()
    {
        juce::Random random;   // seeded from the system's randomness
        juce::String text;

        for (int i = 0; i < 4; ++i)
            text << juce::String::toHexString ((juce::int64) (random.nextInt64() & 0x7fffffffffffffffLL)).paddedLeft ('0', 16);

        return text;
    }
}

ManualScriptChannel::ManualScriptChannel (std::function<void (const juce::String&)> sendAddress)
    : send (std::move (sendAddress)), token (manualChannelMakeToken())
{
}

ManualScriptChannel::~ManualScriptChannel()
{
    stopTimer();
}

juce::String ManualScriptChannel::wrap (const juce::String& script, int scriptId) const
{
    const auto target = juce::String (answerScheme) + token + "/" + juce::String (scriptId) + "?";

    // With id 7, a result of 42 comes back as TOKEN/7?v=42, undefined as TOKEN/7?n, and a throw as
    // TOKEN/7?e= with its message.
    return "void((function(){try{var r=(" + script + ");location.href='" + target
         + "'+(r===undefined?'n':'v='+encodeURIComponent(String(r)))}catch(e){location.href='" + target
         + "e='+encodeURIComponent(String(e&&e.message||e))}})())";
}

void ManualScriptChannel::run (const juce::String& script, ManualScriptCallback onAnswer)
{
    queue.push_back ({ script, std::move (onAnswer) });

    if (! waiting)
        sendNext();
}

void ManualScriptChannel::sendNext()
{
    if (waiting || queue.empty())
        return;

    auto job = std::move (queue.front());
    queue.pop_front();

    // All waiting fields are set before send runs, since isOwnScriptAddress() compares the
    // reported load with waitingAddress.
    waiting = true;
    waitingId = nextId++;
    waitingCallback = std::move (job.callback);
    waitingAddress = "javascript:" + juce::URL::addEscapeChars (wrap (job.script, waitingId), false);
    startTimer (answerTimeoutMs);

    if (send != nullptr)
        send (waitingAddress);
}

bool ManualScriptChannel::isOwnScriptAddress (const juce::String& address) const
{
    return waiting && address == waitingAddress;
}

bool ManualScriptChannel::consume (const juce::String& address)
{
    if (! address.startsWith (answerScheme))
        return false;

    const auto rest = address.fromFirstOccurrenceOf (answerScheme, false, false);
    const auto head = rest.upToFirstOccurrenceOf ("?", false, false);
    const auto query = rest.fromFirstOccurrenceOf ("?", false, false);

    // A late answer, say id 3 while 4 is waiting, is swallowed without a callback.
    if (! waiting || head != token + "/" + juce::String (waitingId))
        return true;

    ManualScriptAnswer answer;

    if (query.startsWith ("v="))
        answer = { ManualScriptAnswer::Kind::value, juce::URL::removeEscapeChars (query.substring (2)) };
    else if (query.startsWith ("e="))
        answer = { ManualScriptAnswer::Kind::error, juce::URL::removeEscapeChars (query.substring (2)) };

    deliver (answer);
    return true;
}

void ManualScriptChannel::timeOut()
{
    if (waiting)
        deliver ({});
}

void ManualScriptChannel::deliver (const ManualScriptAnswer& answer)
{
    stopTimer();
    waiting = false;
    waitingAddress.clear();
    // The callback is moved out once waiting is false, so it may call run(): that sends the oldest
    // queued script, and the sendNext() below then returns.
    auto callback = std::move (waitingCallback);
    waitingCallback = nullptr;

    if (callback != nullptr)
        callback (answer);

    sendNext();
}
}
