/*
 * Checks how ClapParameters shows a processor's parameters to a CLAP host and carries values both
 * ways. Host values come in through applyValueEvent in the parameter's own units; the plug-in's
 * changes and gestures are noted by index and normalised value, then wait until pushChangesForHost
 * sends and clears them. The later tests cover where the two directions meet: a host value must
 * not return to the host as if the plug-in had changed it, whether listeners hear of it during the
 * call or later, while real plug-in changes must still get through.
 */
#include "Clap/ClapParameters.h"
#include "Clap/ClapTestProcessor.h"
#include "Support/ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using selkor::test::ClapTestProcessor;
namespace clap = selkor::clap;

namespace
{
    // The position in the result is the parameter's index, so the tests can use infos[1] for
    // "Level" and the same 1 for processor.parameter.
    std::vector<clap::ParamInfo> infosOf (const clap::ClapParameters& parameters)
    {
        std::vector<clap::ParamInfo> infos (parameters.count());

        for (std::uint32_t i = 0; i < parameters.count(); ++i)
            EXPECT_TRUE (parameters.getInfo (i, infos[i]));

        return infos;
    }
}

TEST (ClapParameters, DescribesEachParameterInItsOwnUnits)
{
    ClapTestProcessor processor;
    clap::ClapParameters parameters (processor);
    ASSERT_EQ (parameters.count(), 4u);

    // The ranges are in plain units, not 0 to 1: "Level" goes from 0 to 10, so its default of 2.5
    // is 0.25 normalised.
    struct Expected { const char* name; const char* module; bool stepped; double min, max, def; };
    const Expected expected[] { { "Mode", "Voice", true, 0, 2, 1 },
                                { "Level", "Voice", false, 0, 10, 2.5 },
                                { "Steps", "", true, 1, 64, 16 },
                                { "Hold", "", true, 0, 1, 0 } };

    const auto infos = infosOf (parameters);

    for (size_t i = 0; i < infos.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (infos[i].name, expected[i].name);
        EXPECT_STREQ (infos[i].module, expected[i].module);
        EXPECT_EQ ((infos[i].flags & clap::paramIsStepped) != 0, expected[i].stepped);
        EXPECT_NE (infos[i].flags & clap::paramIsAutomatable, 0u);
        EXPECT_DOUBLE_EQ (infos[i].minValue, expected[i].min);
        EXPECT_DOUBLE_EQ (infos[i].maxValue, expected[i].max);
        // The processor holds normalised floats, so a converted value is compared with a
        // tolerance.
        EXPECT_NEAR (infos[i].defaultValue, expected[i].def, 1e-6);

        // -1 lies outside all four ranges, so a getValue that returned true without writing would
        // show.
        double value = -1.0;
        ASSERT_TRUE (parameters.getValue (infos[i].id, value));
        EXPECT_NEAR (value, expected[i].def, 1e-6);
    }

    clap::ParamInfo beyond {};
    // Valid indices are 0 to 3; 4 is the first one past the end.
    EXPECT_FALSE (parameters.getInfo (4, beyond));
}

TEST (ClapParameters, IdsComeFromTheIdTextSoTheyAreStableAndUnique)
{
    // Two separate processors stand for two instances or sessions: a host stores ids with its
    // automation, so the same parameter must get the same id each time.
    ClapTestProcessor first, second;
    clap::ClapParameters a (first), b (second);

    std::set<clap::Id> ids;

    for (const auto& info : infosOf (a))
    {
        EXPECT_NE (info.id, clap::invalidId);
        // insert reports false in second when the id is already in the set, which would mean that
        // two parameters share it.
        EXPECT_TRUE (ids.insert (info.id).second);
    }

    const auto infosA = infosOf (a), infosB = infosOf (b);

    for (size_t i = 0; i < infosA.size(); ++i)
        EXPECT_EQ (infosA[i].id, infosB[i].id);

    // The id depends on the id text alone and not on the index, so moving a parameter in the list
    // leaves its id as it was.
    EXPECT_EQ (infosA[1].id, clap::ClapParameters::idForParameterText ("level"));
    EXPECT_NE (clap::ClapParameters::idForParameterText ("level"), clap::ClapParameters::idForParameterText ("mode"));

    // An id that belongs to no parameter is refused.
    double ignored = 0.0;
    EXPECT_FALSE (a.getValue (12345, ignored));
}

TEST (ClapParameters, ValueTextValueRoundTrips)
{
    ClapTestProcessor processor;
    clap::ClapParameters parameters (processor);
    const auto infos = infosOf (parameters);

    // A null text leaves the wording open; such a case only asks that the text can be read back to
    // the same value.
    struct Case { size_t index; double value; const char* text; };

    for (auto c : { Case { 0, 2.0, "High" }, Case { 1, 7.25, nullptr }, Case { 2, 40.0, "40" }, Case { 3, 1.0, nullptr } })
    {
        SCOPED_TRACE (infos[c.index].name);
        char text[256] {};
        ASSERT_TRUE (parameters.valueToText (infos[c.index].id, c.value, text, sizeof (text)));

        if (c.text != nullptr)
        {
            EXPECT_STREQ (text, c.text);
        }

        // Reads back the text just produced, for example 7.25 to text and back to within 0.001,
        // since the text may round.
        double back = -1.0;
        ASSERT_TRUE (parameters.textToValue (infos[c.index].id, text, back));
        EXPECT_NEAR (back, c.value, 1e-3);
    }

    // Three bytes hold two characters and the terminator, so "High" is cut to "Hi"; a cut text
    // still counts as success.
    char tiny[3] {};
    ASSERT_TRUE (parameters.valueToText (infos[0].id, 2.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 2u) << "the host's capacity is kept";
}

TEST (ClapParameters, HostValueEventsSetTheParameterInItsUnits)
{
    ClapTestProcessor processor;
    clap::ClapParameters parameters (processor);
    const auto infos = infosOf (parameters);

    struct Case { size_t index; double sent, expected; };

    // The cases run on one processor in turn. 1.4 snaps to the step 1 and 99 is clamped to the
    // maximum of 10. When the NaN arrives "Level" holds that 10, so the expected 2.5 shows that
    // NaN sets the default and doesn't merely leave the value alone.
    for (auto c : { Case { 0, 2.0, 2.0 }, Case { 0, 1.4, 1.0 }, Case { 1, 5.0, 5.0 }, Case { 1, 99.0, 10.0 },
                    Case { 2, 33.0, 33.0 }, Case { 3, 1.0, 1.0 }, Case { 1, std::nan (""), 2.5 } })
    {
        SCOPED_TRACE (testing::Message() << infos[c.index].name << " " << c.sent);
        ASSERT_TRUE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, infos[c.index].id, c.sent)));

        double value = -1.0;
        ASSERT_TRUE (parameters.getValue (infos[c.index].id, value));
        // Both views have to agree: the value the host reads, and the processor's own normalised
        // value converted to its units.
        EXPECT_NEAR (value, c.expected, 1e-5);
        EXPECT_NEAR (processor.parameter ((int) c.index).convertFrom0to1 (processor.parameter ((int) c.index).getValue()), c.expected, 1e-5);
    }

    // An event for an unknown id reports false, so the caller can tell that it set nothing.
    EXPECT_FALSE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, 999, 1.0)));
}

TEST (ClapParameters, ThePluginsOwnChangesGoToTheHostOnceWithTheirGestures)
{
    ClapTestProcessor processor;
    clap::ClapParameters parameters (processor);
    const auto levelId = infosOf (parameters)[1].id;

    EXPECT_FALSE (parameters.hasChangesForHost());

    // Gestures and changes name the parameter by its index; the events that reach the host carry
    // its id instead.
    parameters.notePluginGesture (1, true);

    for (auto value : { 0.2f, 0.4f })
    {
        // As the wrapper's listener hears of a change: the parameter holds the value already.
        processor.parameter (1).setValue (value);
        // The value has to be set before the change is noted, because a push sends what the
        // parameter holds at that time.
        parameters.notePluginChange (1, value);
    }

    parameters.notePluginGesture (1, false);
    // An index out of range is ignored; the count of three events below would show it otherwise.
    parameters.notePluginChange (17, 0.5f);     // no such parameter
    ASSERT_TRUE (parameters.hasChangesForHost());

    selkor::test::ClapOutputEventList out;
    EXPECT_EQ (parameters.pushChangesForHost (*out.get()), 0);
    // Two changes between pushes make one value event, placed between the begin and the end of the
    // gesture.
    ASSERT_EQ (out.size(), 3u);

    EXPECT_EQ (out[0].type, clap::eventParamGestureBegin);
    EXPECT_EQ (out.as<clap::EventParamGesture> (0).paramId, levelId);
    ASSERT_EQ (out[1].type, clap::eventParamValue);
    EXPECT_EQ (out.as<clap::EventParamValue> (1).paramId, levelId);
    // The later 0.4 on the range of 0 to 10 gives 4.0; the 0.2 before it is never sent.
    EXPECT_NEAR (out.as<clap::EventParamValue> (1).value, 4.0, 1e-5) << "the latest value, in the parameter's units";
    EXPECT_EQ (out[2].type, clap::eventParamGestureEnd);

    // The push has taken the pending changes with it, so a second one sends nothing.
    EXPECT_FALSE (parameters.hasChangesForHost());
    out.clear();
    EXPECT_EQ (parameters.pushChangesForHost (*out.get()), 0);
    EXPECT_EQ (out.size(), 0u);

    parameters.notePluginChange (0, 1.0f);
    // A list with room for no event refuses the single waiting change, which gives the count of 1.
    selkor::test::ClapOutputEventList full (0);
    EXPECT_EQ (parameters.pushChangesForHost (*full.get()), 1) << "a refused event is counted";
}

TEST (ClapParameters, AHostValueIsNotSentBackWhileAnotherThreadsChangeMeanwhileIs)
{
    ClapTestProcessor processor;
    clap::ClapParameters parameters (processor);
    const auto infos = infosOf (parameters);

    // Heard while the host's value is handed over: the wrapper's own listener hands it back,
    // and another thread changes a second parameter at the same time.
    struct Listener final : juce::AudioProcessorParameter::Listener
    {
        explicit Listener (clap::ClapParameters& p) : parameters (p) {}

        // Called from within applyValueEvent, since setting the value notifies the parameter's
        // listeners on the same thread.
        void parameterValueChanged (int index, float value) override
        {
            parameters.notePluginChange (index, value);
            // The join keeps the other thread's change inside the host's call, so the overlap
            // happens on each run and doesn't depend on timing.
            std::thread ([this] { parameters.notePluginChange (2, 0.5f); }).join();
        }

        void parameterGestureChanged (int, bool) override {}

        clap::ClapParameters& parameters;
    } listener (parameters);

    // Listens to "Level" only, so the change of "Steps" can come from nowhere but the thread.
    processor.parameter (1).addListener (&listener);
    ASSERT_TRUE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, infos[1].id, 5.0)));
    // Removed before the listener goes out of scope, as the processor is destroyed after it.
    processor.parameter (1).removeListener (&listener);

    selkor::test::ClapOutputEventList out;
    EXPECT_EQ (parameters.pushChangesForHost (*out.get()), 0);
    // The echo of "Level" on the calling thread is dropped, but the change of "Steps" made
    // meanwhile is kept. A mute for all threads during the call would lose it.
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out.as<clap::EventParamValue> (0).paramId, infos[2].id);

    // Afterwards this thread's own changes go to the host again.
    parameters.notePluginChange (1, 0.1f);
    // The mute ends with applyValueEvent: the same thread and the same parameter count as the
    // plug-in's own again.
    EXPECT_TRUE (parameters.hasChangesForHost());
}

namespace
{
    /** The wrapper's own processor listener, as ClapPluginInstance has it: every change the
        listeners hear goes to notePluginChange. */
    struct PluginChangeListener final : juce::AudioProcessorListener
    {
        explicit PluginChangeListener (clap::ClapParameters& p) : parameters (p) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // Counted before the change is passed on, so a test can tell "no listener ran" from
            // "the news was heard but held back".
            ++heard;
            parameters.notePluginChange (index, value);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        clap::ClapParameters& parameters;
        int heard = 0;
    };

    /** The values of the parameter events a push sent, by parameter id. */
    std::map<clap::Id, double> pushedValues (clap::ClapParameters& parameters)
    {
        // The push also clears what is pending, so each call returns only the changes noted since
        // the last one. No refusal is expected here.
        selkor::test::ClapOutputEventList out;
        EXPECT_EQ (parameters.pushChangesForHost (*out.get()), 0);
        std::map<clap::Id, double> values;

        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].type == clap::eventParamValue)
                values[out.as<clap::EventParamValue> (i).paramId] = out.as<clap::EventParamValue> (i).value;

        return values;
    }
}

TEST (ClapParameters, APushSendsTheValueTheParameterHoldsSoAHostValueAfterThePluginsChangeStands)
{
    // The plug-in's change comes between two blocks; the next block applies the host's value
    // first and pushes after it. Told the older value then, the host would read back another.
    for (const auto takesHostValues : { false, true })
    {
        SCOPED_TRACE (takesHostValues);
        ClapTestProcessor processor;
        processor.takesHostValues = takesHostValues;
        clap::ClapParameters parameters (processor);
        const auto levelId = infosOf (parameters)[1].id;

        // No listener is attached in this test, so the change is noted by hand. 0.2 means 2.0 in
        // units; the host's 6.0 then replaces it before the push.
        processor.parameter (1).setValueNotifyingHost (0.2f);
        parameters.notePluginChange (1, 0.2f);
        ASSERT_TRUE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, levelId, 6.0)));

        const auto pushed = pushedValues (parameters);
        // The host's value doesn't cancel the waiting change: one event still goes out, but with
        // 6.0 and not the outdated 2.0.
        ASSERT_EQ (pushed.count (levelId), 1u);
        EXPECT_NEAR (pushed.at (levelId), 6.0, 1e-5);

        double value = 0.0;
        ASSERT_TRUE (parameters.getValue (levelId, value));
        EXPECT_NEAR (value, 6.0, 1e-5);
    }
}

TEST (ClapParameters, AProcessorTakesHostValuesWithoutTheListenersAndTheirLaterNewsIsNotSentBack)
{
    ClapTestProcessor processor;
    processor.takesHostValues = true;
    clap::ClapParameters parameters (processor);
    const auto infos = infosOf (parameters);
    PluginChangeListener listener (parameters);
    // Attached before the host's events, so that a notification during applyValueEvent would be
    // counted.
    processor.addListener (&listener);

    ASSERT_TRUE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, infos[1].id, 5.0)));
    ASSERT_TRUE (parameters.applyValueEvent (selkor::test::makeParamValueEvent (0, infos[2].id, 40.0)));
    EXPECT_EQ (listener.heard, 0) << "no listener runs while the host's event is applied";

    double value = 0.0;
    ASSERT_TRUE (parameters.getValue (infos[1].id, value));
    EXPECT_NEAR (value, 5.0, 1e-5);

    // The processor tells its listeners later, on its message thread: the host's own values.
    processor.tellListenersOfHostValues();
    // One late notification for each of the two host values; both reach notePluginChange and are
    // recognised as the host's own.
    EXPECT_EQ (listener.heard, 2);
    EXPECT_FALSE (parameters.hasChangesForHost());

    // A change of the plug-in's own afterwards goes to the host, a second one of the same
    // value too: only the host's value heard back once is its own.
    for (int round = 0; round < 2; ++round)
    {
        // Moving to 0.9 first makes the 0.3 a real change in the second round too. Both land in
        // one push, which sends 0.3 * 10 = 3.0.
        processor.parameter (1).setValueNotifyingHost (0.9f);
        processor.parameter (1).setValueNotifyingHost (0.3f);
        const auto pushed = pushedValues (parameters);
        ASSERT_EQ (pushed.count (infos[1].id), 1u);
        EXPECT_NEAR (pushed.at (infos[1].id), 3.0, 1e-5);
    }

    // The listener is destroyed before the processor, which must not be left with a pointer to it.
    processor.removeListener (&listener);
}
