/*
 * Checks the engine's log line, its names for wrapper, build and ports, and the data it carries
 * for saving: clock output ports, rigs and plug-in states. The log function and its sink are
 * static and so shared by all engines, which is why the cases capture lines within a scope or
 * remove their own sink again. Where an engine is needed it comes from makeProcessor() with the
 * wrapper type under test, and SelkorEngineTestAccess opens its configuration for cases that fill
 * the port lists directly.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <string>

using selkor::test::makeProcessor;
using selkor::test::ScopedLogCapture;
using selkor::test::SharedSettingsFile;

namespace
{
    /** The bytes of the only line logged for the text, written as "%s". */
    std::string loggedBytesOf (const std::string& text)
    {
        // A new capture for each text, so that lines.size() counts this call alone.
        ScopedLogCapture capture;
        SelkorEngine::logMessage ("%s", text.c_str());
        const auto lines = capture.getLines();

        // A wrong number of lines comes back as text such as "<0 lines>", so the caller's
        // comparison fails and shows the count.
        if (lines.size() != 1)
            return "<" + std::to_string (lines.size()) + " lines>";

        return lines[0].toStdString();
    }
}

TEST (SelkorEngineDiagnostics, LongLinesKeepTheirFirst1023BytesAndEndOnAWholeCharacter)
{
    // Plain ASCII has one byte per character, so the cut falls exactly at byte 1023.
    const std::string long2000 (2000, 'x');
    EXPECT_EQ (loggedBytesOf (long2000), std::string (1023, 'x'));

    // The euro sign takes three bytes; only its first fits, so the whole sign goes.
    const auto cutEuro = std::string (1022, 'a') + "\xE2\x82\xAC";
    EXPECT_EQ (loggedBytesOf (cutEuro), std::string (1022, 'a'));

    // 1020 + 3 bytes make exactly 1023, so the sign fits and nothing is trimmed.
    const auto wholeEuro = std::string (1020, 'a') + "\xE2\x82\xAC";
    EXPECT_EQ (loggedBytesOf (wholeEuro), wholeEuro);
}

// Bytes are taken off the end until the text ends on a valid character. "ab\xED\xA0\x80" has the
// shape of a three-byte character but encodes a surrogate, so 80, A0 and ED all go and "ab" is
// left. A valid ending, like the é before the stray byte, stops the trimming.
TEST (SelkorEngineDiagnostics, InvalidUtf8TailsAreTrimmedByteByByte)
{
    struct Case { const char* name; std::string text, kept; };

    const Case cases[] {
        { "lone continuation byte", "ab\x80", "ab" },
        { "surrogate", "ab\xED\xA0\x80", "ab" },
        { "above U+10FFFF", "ab\xF4\x90\x80\x80", "ab" },
        { "overlong NUL", "ab\xC0\x80", "ab" },
        { "lead byte without its continuation", "ab\xC3", "ab" },
        { "byte that never starts a sequence", "ab\xF8\x88\x80\x80\x80", "ab" },
        // Only the stray byte goes; the whole character before it stays.
        { "stray byte after a whole character", "ab\xC3\xA9\x80", "ab\xC3\xA9" },
        { "whole four-byte character", "\xF0\x9F\x8E\xB9 ok", "\xF0\x9F\x8E\xB9 ok" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (loggedBytesOf (c.text), c.kept);
    }
}

TEST (SelkorEngineDiagnostics, OutsideTextIsNeverTheFormat)
{
    ScopedLogCapture capture;
    // As an argument of "%s" the name is copied literally. Used as the format itself, its %s and
    // %n would make the formatter read and write through arguments that were not passed.
    const juce::String deviceName ("Port %s %n 100%");
    SelkorEngine::logMessage ("device: %s", deviceName.toRawUTF8());
    EXPECT_EQ (capture.getLines(), juce::StringArray ("device: Port %s %n 100%"));
}

TEST (SelkorEngineDiagnostics, LinesAreDroppedOnceTheSinkIsRemoved)
{
    juce::StringArray heard;
    // The sink holds a reference to the local list, so it must be removed before this case
    // returns.
    SelkorEngine::setLogSink ([&heard] (const juce::String& line) { heard.add (line); });
    SelkorEngine::logMessage ("one");
    // An empty function removes the sink; "two" then reaches nobody.
    SelkorEngine::setLogSink ({});
    SelkorEngine::logMessage ("two");

    EXPECT_EQ (heard, juce::StringArray ("one"));
}

// The undefined wrapper type is reported as CLAP. The build line is put together from the
// wrapper's name, the version and the platform, so its expected text has to follow a version
// change and holds for a Linux x64 build.
TEST (SelkorEngineDiagnostics, WrapperNameAndBuildLine)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; const char* name; };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Undefined, "CLAP" },
                           Case { juce::AudioProcessor::wrapperType_Standalone, "APP" },
                           Case { juce::AudioProcessor::wrapperType_VST3, "VST3" } })
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.wrapper);
        const auto& engine = processor->getEngine();

        EXPECT_EQ (engine.wrapperName(), c.name);
        EXPECT_EQ (engine.getBuildLine(), juce::String (c.name) + " v2.0.0 (Linux x64)");
    }
}

TEST (SelkorEngineDiagnostics, CommandLineArgumentsBelongToTheStandaloneApplicationOnly)
{
    // The test program is no framework application, like a plug-in's host.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    // The standalone wrapper type alone is not enough to get arguments: without a running
    // application object the list is empty.
    EXPECT_TRUE (processor->getEngine().getCommandLineArguments().isEmpty());
}

// The empty name counts as listed even with an empty list. Other names must match an entry
// exactly, including case, so "Synth" in the list does not cover "synth".
TEST (SelkorEngineDiagnostics, ListedPortNames)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    EXPECT_TRUE (engine.isListedPortName (""));
    EXPECT_FALSE (engine.isListedPortName ("Synth"));

    // The list is consulted at each query, so an added name counts at once, without binding the
    // engine again.
    SelkorEngineTestAccess::configuration (engine).listedPortNames.add ("Synth");
    EXPECT_TRUE (engine.isListedPortName ("Synth"));
    EXPECT_FALSE (engine.isListedPortName ("synth"));
}

// Both names are the state's properties as they stand. The cases vary "virtualMidi" to show that
// open ports of its own do not change the answer, and that a missing property reads as an empty
// name.
TEST (SelkorEngineDiagnostics, ControlPortNamesAreTheStatesChoicesWithOrWithoutOwnPorts)
{
    struct Case
    {
        const char* input;
        const char* output;
        int ownPortsOpen;   // "virtualMidi"
    };

    const Case cases[] {
        { nullptr, nullptr, 0 },                      // never chosen
        { "", "", 1 },
        { "Selkor 3", "Selkor Kestrin", 1 },          // the program's own port names
        { "Launch Control XL", "MIDI Fighter Twister", 0 },
        { "Launch Control XL", "", 1 },
    };

    // One engine serves all cases, so each case must set or remove both properties; otherwise the
    // names of the case before would still be there.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& engine = processor->getEngine();
    auto root = engine.parameters.state;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input != nullptr ? c.input : "(none)") + " / " + juce::String (c.output != nullptr ? c.output : "(none)"));
        root.setProperty (selkor::ids::virtualMidi, c.ownPortsOpen, nullptr);

        // Removing the property is not the same as storing "": it stands for a port that was never
        // chosen, though both read as an empty name.
        if (c.input == nullptr)
            root.removeProperty (selkor::ids::midiControlInput, nullptr);
        else
            root.setProperty (selkor::ids::midiControlInput, c.input, nullptr);

        if (c.output == nullptr)
            root.removeProperty (selkor::ids::midiControlOutput, nullptr);
        else
            root.setProperty (selkor::ids::midiControlOutput, c.output, nullptr);

        EXPECT_EQ (engine.getControlInputName(), juce::String (c.input != nullptr ? c.input : ""));
        EXPECT_EQ (engine.getControlOutputName(), juce::String (c.output != nullptr ? c.output : ""));
    }
}

TEST (SelkorEngineDiagnostics, ClockOutputPortsSurviveSavingAndLoading)
{
    // There is no fixture here, so the case removes the shared file itself. The checks are EXPECT
    // and not ASSERT, so a failed one still lets the removal at the end run.
    SharedSettingsFile::remove();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& engine = processor->getEngine();

    // The repeated "Port A" shows that the list keeps duplicates and order. It is stored as one
    // string with a line break between the names.
    SelkorEngineTestAccess::configuration (engine).clockOutputPorts = { "Port A", "USB MIDI 2", "Port A" };
    engine.saveClockOutPorts();
    EXPECT_EQ (SharedSettingsFile::read()->getValue ("rig/clockOutPorts"), "Port A\nUSB MIDI 2\nPort A");

    // Emptied so that the names found afterwards can only come from loadClockOutPorts().
    SelkorEngineTestAccess::configuration (engine).clockOutputPorts.clear();
    engine.loadClockOutPorts();
    EXPECT_EQ (engine.clockOutputPorts(), juce::StringArray ({ "Port A", "USB MIDI 2", "Port A" }));

    SharedSettingsFile::remove();
}

// Taking moves the named child out of a preset and into the engine, and appending writes it back
// into an XML element. Rigs and plug-in states follow the same rules, so both pairs of methods run
// through the same steps.
TEST (SelkorEngineDiagnostics, SideTreesMoveIntoTheEngineAndComeBackAsTheLastElement)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    struct Case
    {
        const char* type;
        std::function<void (SelkorEngine&, juce::ValueTree&)> take;
        std::function<void (const SelkorEngine&, juce::XmlElement&)> append;
    };

    const Case cases[] {
        { "rigs", [] (SelkorEngine& e, juce::ValueTree& t) { e.takeRigs (t); },
                  [] (const SelkorEngine& e, juce::XmlElement& x) { e.appendRigsXml (x); } },
        { "pluginStates", [] (SelkorEngine& e, juce::ValueTree& t) { e.takePluginStates (t); },
                          [] (const SelkorEngine& e, juce::XmlElement& x) { e.appendPluginStatesXml (x); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);

        juce::ValueTree preset ("preset");
        // A neighbour that must survive: after the take, the preset still has this one child.
        preset.appendChild (juce::ValueTree ("melodic"), nullptr);
        juce::ValueTree side (c.type);
        side.appendChild (juce::ValueTree ("rig").setProperty ("name", "Studio", nullptr), nullptr);
        preset.appendChild (side, nullptr);

        c.take (engine, preset);
        EXPECT_FALSE (preset.getChildWithName (c.type).isValid());
        EXPECT_EQ (preset.getNumChildren(), 1);

        // The kept tree is a copy: changing the original afterwards does not reach it.
        side.getChild (0).setProperty ("name", "Changed", nullptr);

        juce::XmlElement saved ("preset");
        // With an element already present, finding the tree at index 1 shows that it is added at
        // the end.
        saved.createNewChildElement ("melodic");
        c.append (engine, saved);

        ASSERT_EQ (saved.getNumChildElements(), 2);
        const auto* last = saved.getChildElement (1);
        EXPECT_TRUE (last->hasTagName (c.type));
        // Checked with ASSERT because the next line dereferences the pointer.
        ASSERT_NE (last->getChildByName ("rig"), nullptr);
        EXPECT_EQ (last->getChildByName ("rig")->getStringAttribute ("name"), "Studio");

        // A preset without the child leaves nothing to append.
        juce::ValueTree plain ("preset");
        // The engine still holds the "Studio" tree from above. Taking from a preset without such a
        // child must drop it, or an old tree would be saved with the new preset.
        c.take (engine, plain);
        juce::XmlElement savedAgain ("preset");
        c.append (engine, savedAgain);
        EXPECT_EQ (savedAgain.getNumChildElements(), 0);
    }
}

TEST (SelkorEngineDiagnostics, DroppedClapOutputEventsAreLogged)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);
    // Starts after the processor is made, so lines logged during its construction are not counted.
    ScopedLogCapture capture;

    // Each line gives the count of its own call and a running total kept by the processor: 3, then
    // 3 + 2 = 5.
    processor->reportDroppedOutputEvents (3);
    processor->reportDroppedOutputEvents (2);

    EXPECT_EQ (capture.getLines(), juce::StringArray ({ "CLAP: the host refused 3 output events (3 in all)",
                                                        "CLAP: the host refused 2 output events (5 in all)" }));
}
