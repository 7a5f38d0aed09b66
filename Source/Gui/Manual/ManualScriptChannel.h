#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

namespace Gui
{
    /** What the page answered to a script: a value (as text), an error (its message) or neither. */
    struct ManualScriptAnswer
    {
        enum class Kind { value, error, none };

        Kind kind = Kind::none;
        juce::String text;
    };

    using ManualScriptCallback = std::function<void (const ManualScriptAnswer&)>;

    /** Runs scripts in a page through addresses only: a script goes in as a "javascript:" address
        the browser loads in its current page, and its result comes back as a navigation to
        "selkor-answer:TOKEN/ID?..." that the browser reports and the channel consumes. The random
        token keeps page content from forging answers. One script is in the page at a time (a
        second javascript: load would cancel the first one's answer), the others wait in order;
        an answer that has not come after 1000 ms is given as "neither" and the next script goes.
        Message thread. */
    class ManualScriptChannel : private juce::Timer
    {
    public:
        /** sendAddress loads an address in the page. */
        explicit ManualScriptChannel (std::function<void (const juce::String& address)> sendAddress);
        ~ManualScriptChannel() override;

        static constexpr int answerTimeoutMs = 1000;

        /** Queues the script (one JavaScript expression); the callback may be empty. */
        void run (const juce::String& script, ManualScriptCallback onAnswer);

        /** True for every "selkor-answer:" address, which is never to be loaded; an address with
            this channel's token and the id of the script in the page delivers its answer. */
        bool consume (const juce::String& address);

        /** Whether the address is the script address this channel sent last and is waiting on. */
        bool isOwnScriptAddress (const juce::String& address) const;

        /** The wrapped script: the expression run in a try block, its result or error sent back
            as an answer address with this token and the id. */
        juce::String wrap (const juce::String& script, int scriptId) const;

        /** Gives the script in the page the answer "neither" and sends the next one. */
        void timeOut();

        bool isWaiting() const noexcept         { return waiting; }
        int getQueuedCount() const noexcept     { return (int) queue.size(); }
        int getWaitingId() const noexcept       { return waitingId; }
        const juce::String& getToken() const    { return token; }

        static constexpr const char* answerScheme = "selkor-answer:";

    private:
        struct Job
        {
            juce::String script;
            ManualScriptCallback callback;
        };

        void sendNext();
        void deliver (const ManualScriptAnswer& answer);
        void timerCallback() override  { timeOut(); }

        std::function<void (const juce::String&)> send;
        const juce::String token;
        std::deque<Job> queue;
        ManualScriptCallback waitingCallback;
        juce::String waitingAddress;
        int waitingId = 0;
        int nextId = 1;
        bool waiting = false;

        JUCE_DECLARE_NON_COPYABLE (ManualScriptChannel)
    };
}
