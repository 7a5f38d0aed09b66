/*
 * Checks how a channel turns scripts into javascript addresses and matches the answers that come
 * back as addresses. The rig plays the page: it records what the channel sends and builds answers
 * from the channel's own token and the waiting script's number. Each test runs scripts, and most
 * then feed answers to consume or call timeOut before looking at the callbacks and the sent list.
 * One script is out at a time, so the next address appears only after an answer or a timeout.
 */
#include "Gui/Manual/ManualScriptChannel.h"

#include <gtest/gtest.h>

namespace
{
    using Gui::ManualScriptAnswer;
    using Gui::ManualScriptChannel;

    /** A channel whose sent addresses are kept; answers are fed back as the page would send them. */
    struct ChannelRig
    {
        juce::StringArray sent;
        // The lambda holds the rig's own pointer, so a rig must not be copied or moved. Declared
        // after the list, the channel is built later and destroyed first, so the list exists
        // whenever the channel sends.
        ManualScriptChannel channel { [this] (const juce::String& address) { sent.add (address); } };

        juce::String answerAddress (const juce::String& query, int id = -1) const
        {
            // A negative id means the script waiting at the moment of the call. To answer an
            // earlier script, its number has to be saved and passed in.
            return juce::String (ManualScriptChannel::answerScheme) + channel.getToken() + "/"
                 + juce::String (id < 0 ? channel.getWaitingId() : id) + "?" + query;
        }
    };

    TEST (ManualScriptChannel, SendsTheWrappedScriptAsAJavascriptAddress)
    {
        ChannelRig rig;
        rig.channel.run ("1+1", {});
        ASSERT_EQ (rig.sent.size(), 1);
        EXPECT_TRUE (rig.sent[0].startsWith ("javascript:"));
        const auto wrapped = juce::URL::removeEscapeChars (rig.sent[0].fromFirstOccurrenceOf ("javascript:", false, false));
        // No answer has come yet, so the waiting number is still the one the sent script was
        // wrapped with.
        EXPECT_EQ (wrapped, rig.channel.wrap ("1+1", rig.channel.getWaitingId()));
        EXPECT_TRUE (wrapped.startsWith ("void((function(){try{var r=(1+1);"));
        EXPECT_TRUE (wrapped.contains ("selkor-answer:" + rig.channel.getToken() + "/1?"));
        EXPECT_TRUE (rig.channel.isOwnScriptAddress (rig.sent[0]));
        EXPECT_FALSE (rig.channel.isOwnScriptAddress ("javascript:alert(1)"));

        // Tokens differ between channels, so one page cannot answer for another.
        ChannelRig other;
        EXPECT_NE (other.channel.getToken(), rig.channel.getToken());
        EXPECT_GE (rig.channel.getToken().length(), 32);
    }

    TEST (ManualScriptChannel, AnswersAreDecodedAndDeliveredOneScriptAtATime)
    {
        struct Case { juce::String query; ManualScriptAnswer::Kind kind; juce::String text; };
        // The query's first letter picks the kind. Escapes are decoded after the query is taken
        // apart, so "a%20b%2Bc%26d" arrives whole as "a b+c&d". An empty value ("v=") stays
        // distinct from no value ("n").
        const Case cases[] = {
            { "v=3%2C12", ManualScriptAnswer::Kind::value, "3,12" },
            { "v=", ManualScriptAnswer::Kind::value, "" },
            { "v=a%20b%2Bc%26d", ManualScriptAnswer::Kind::value, "a b+c&d" },
            { "e=x%20is%20not%20defined", ManualScriptAnswer::Kind::error, "x is not defined" },
            { "n", ManualScriptAnswer::Kind::none, "" },
        };

        for (const auto& c : cases)
        {
            ChannelRig rig;
            std::vector<ManualScriptAnswer> answers;
            rig.channel.run ("first", [&] (const ManualScriptAnswer& a) { answers.push_back (a); });
            rig.channel.run ("second", [&] (const ManualScriptAnswer& a) { answers.push_back (a); });
            EXPECT_EQ (rig.sent.size(), 1) << c.query;   // the second waits for the first's answer
            EXPECT_EQ (rig.channel.getQueuedCount(), 1);

            EXPECT_TRUE (rig.channel.consume (rig.answerAddress (c.query)));
            ASSERT_EQ (answers.size(), 1u) << c.query;
            EXPECT_EQ (answers[0].kind, c.kind) << c.query;
            EXPECT_EQ (answers[0].text, c.text) << c.query;
            // The second script goes out from within consume itself; no timer or message loop is
            // involved.
            EXPECT_EQ (rig.sent.size(), 2) << c.query;
            EXPECT_TRUE (rig.sent[1].contains ("second"));
        }
    }

    TEST (ManualScriptChannel, ForgedStaleAndForeignAddressesDeliverNothing)
    {
        ChannelRig rig;
        int answered = 0;
        rig.channel.run ("x", [&] (const ManualScriptAnswer&) { ++answered; });
        const auto waitingId = rig.channel.getWaitingId();

        // Every answer address is consumed, so none is ever loaded or launched.
        EXPECT_TRUE (rig.channel.consume ("selkor-answer:wrongtoken/" + juce::String (waitingId) + "?v=1"));
        // The token is right, but the number belongs to no waiting script. True from consume means
        // only that the address was an answer address, not that a callback ran.
        EXPECT_TRUE (rig.channel.consume (rig.answerAddress ("v=1", waitingId + 1)));
        EXPECT_EQ (answered, 0);
        EXPECT_TRUE (rig.channel.isWaiting());

        EXPECT_FALSE (rig.channel.consume ("https://example.org/"));
        EXPECT_FALSE (rig.channel.consume ("file:///tmp/MANUAL.html"));

        EXPECT_TRUE (rig.channel.consume (rig.answerAddress ("v=1")));
        EXPECT_TRUE (rig.channel.consume (rig.answerAddress ("v=1", waitingId)));   // a second answer: nothing waits
        EXPECT_EQ (answered, 1);
    }

    TEST (ManualScriptChannel, ATimedOutScriptAnswersNothingAndTheNextOneGoes)
    {
        ChannelRig rig;
        std::vector<ManualScriptAnswer::Kind> kinds;
        rig.channel.run ("slow", [&] (const ManualScriptAnswer& a) { kinds.push_back (a.kind); });
        rig.channel.run ("next", {});
        // Saved before the timeout, because afterwards the waiting number is that of the next
        // script.
        const auto slowId = rig.channel.getWaitingId();

        rig.channel.timeOut();
        EXPECT_EQ (kinds, std::vector<ManualScriptAnswer::Kind> ({ ManualScriptAnswer::Kind::none }));
        EXPECT_EQ (rig.sent.size(), 2);
        EXPECT_NE (rig.channel.getWaitingId(), slowId);

        // The late answer of the timed-out script finds nothing waiting for it.
        EXPECT_TRUE (rig.channel.consume (rig.answerAddress ("v=late", slowId)));
        EXPECT_EQ (kinds.size(), 1u);
        // Without the check on the number, the late value would have been taken as the answer to
        // "next".
        EXPECT_TRUE (rig.channel.isWaiting());
    }

    TEST (ManualScriptChannel, AnAnswerThatRunsAnotherScriptKeepsTheOrder)
    {
        ChannelRig rig;
        // This callback calls run while consume is still handling the answer to "a". "b" was
        // queued earlier, so "c" has to line up behind it.
        rig.channel.run ("a", [&] (const ManualScriptAnswer&) { rig.channel.run ("c", {}); });
        rig.channel.run ("b", {});
        rig.channel.consume (rig.answerAddress ("n"));
        // The waiting number is read afresh here, so this answers "b" and lets "c" go.
        rig.channel.consume (rig.answerAddress ("n"));

        ASSERT_EQ (rig.sent.size(), 3);
        EXPECT_TRUE (juce::URL::removeEscapeChars (rig.sent[1]).contains ("var r=(b)"));
        EXPECT_TRUE (juce::URL::removeEscapeChars (rig.sent[2]).contains ("var r=(c)"));
    }
}
