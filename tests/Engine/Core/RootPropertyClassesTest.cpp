/*
 * Pins down how root property names are sorted into view, device, seed and routing classes, and
 * which of them count as local. One hand-written list of 73 names is the reference for the root
 * list and later drives the comparison of the two view lookups. Each test builds its own
 * RootPropertyClasses and asks it for its lists or for yes-or-no answers. A name added to, dropped
 * from or moved within a list has to change here as well.
 */
#include "Engine/Core/RootPropertyClasses.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray words (const char* text)
    {
        // No quote characters are given, so spaces alone split the text. Two spaces in a row would
        // produce an empty name and upset the list comparisons.
        return juce::StringArray::fromTokens (text, " ", "");
    }

    // The literals join into one string, so the space ending each piece keeps names apart: without
    // it showPlugins and showLibrary would fuse and the count would drop to 72.
    const auto expectedRootNames = words (
        "virgin schemaVersion presetName patternName chordStyleId chordFlavour rhythmStyleId rhythmFlavour "
        "rhythmSection melodicStyleId melodicFlavour melodicSection chordSection showEditor showAutomation "
        "showRhythm showChord showGutter showAspects showDeviation showKeyboard showMacros showPrivate showPlugins "
        "showLibrary showHardware showAlgorithmicGenerator showClips rhythmWrittenByStyle melodicWrittenByStyle "
        "chordWrittenByStyle rhythmWrittenByEngine melodicWrittenByEngine chordWrittenByEngine showOrigin "
        "showHistory showManual showFlowStrip focusLane shownAutomationLane monoLane currentRhythmVoice "
        "currentRhythmDeviation currentChordDeviation stemScope windowWidth windowHeight channelInputNotes channelA "
        "distributeA channelB distributeB seedA seedB trigSeed inputMode outputMode baseAccent virtualMidi midiClock "
        "midiInput midiOutput midiControlInput midiControlOutput midiTandrelInput midiTandrelOutput syncType bpm "
        "timeSigNumerator timeSigDenominator aiNotes aiOrigins currentRig");
}

TEST (RootPropertyClasses, ListsHoldTheirNamesInTheRootsOrder)
{
    const RootPropertyClasses classes;

    EXPECT_EQ (expectedRootNames.size(), 73);
    EXPECT_EQ (classes.rootPropertyNames, expectedRootNames);
    EXPECT_EQ (classes.rootPropertyNames[0], "virgin");
    EXPECT_EQ (classes.rootPropertyNames[72], "currentRig");

    EXPECT_EQ (classes.viewPropertyNames, words (
        "showEditor showAutomation showRhythm showChord showGutter showAspects showDeviation showKeyboard showMacros "
        "showPrivate showPlugins showLibrary showHardware showAlgorithmicGenerator showClips showOrigin showHistory "
        "showManual showFlowStrip focusLane shownAutomationLane monoLane currentRhythmVoice currentRhythmDeviation "
        "currentChordDeviation windowWidth windowHeight"));
    // A class list need not follow the root's order: the root ends with the time signature and
    // then currentRig, while here currentRig comes straight after bpm. StringArray equality
    // compares position by position, so a reordering fails too.
    EXPECT_EQ (classes.devicePropertyNames, words (
        "virtualMidi midiClock midiInput midiOutput midiControlInput midiControlOutput midiTandrelInput "
        "midiTandrelOutput bpm currentRig timeSigNumerator timeSigDenominator"));
    EXPECT_EQ (classes.seedPropertyNames, words ("trigSeed"));
    EXPECT_EQ (classes.routingPropertyNames, words (
        "channelA channelB distributeA distributeB inputMode outputMode channelInputNotes baseAccent"));
    EXPECT_EQ (classes.viewPropertyIds.size(), 27);
}

TEST (RootPropertyClasses, MembershipIsExactAndCaseSensitive)
{
    const RootPropertyClasses classes;

    struct Case { const char* name; bool view, device, seed, routing, root, local; };

    // In these rows a name is local when it is a view, device or routing property. trigSeed has a
    // class and is still not local, while seedA, stemScope and presetName belong to the root
    // without having any class.
    const Case cases[] {
        { "showEditor", true, false, false, false, true, true },
        { "windowHeight", true, false, false, false, true, true },
        { "bpm", false, true, false, false, true, true },
        { "Bpm", false, false, false, false, false, false },
        { "bpm ", false, false, false, false, false, false },
        { "showeditor", false, false, false, false, false, false },
        { "trigSeed", false, false, true, false, true, false },
        { "baseAccent", false, false, false, true, true, true },
        { "seedA", false, false, false, false, true, false },
        { "stemScope", false, false, false, false, true, false },
        { "presetName", false, false, false, false, true, false },
        { "version", false, false, false, false, false, false },
        { "", false, false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This lookup takes a String or an Identifier, and a plain character pointer converts to
        // both, so the text form has to be named.
        EXPECT_EQ (classes.isViewProperty (juce::String (c.name)), c.view);
        EXPECT_EQ (classes.isDeviceProperty (c.name), c.device);
        EXPECT_EQ (classes.isSeedProperty (c.name), c.seed);
        EXPECT_EQ (classes.isRoutingProperty (c.name), c.routing);
        EXPECT_EQ (classes.isRootProperty (c.name), c.root);
        EXPECT_EQ (classes.isLocalProperty (c.name), c.local);
    }
}

TEST (RootPropertyClasses, TheIdentifierFormOfTheViewClassAnswersLikeTheTextForm)
{
    const RootPropertyClasses classes;
    auto names = expectedRootNames;
    // Names outside the root are added so that the two forms are compared on refusals of near
    // misses and strangers too.
    names.addArray (words ("Bpm showeditor version demoSound"));

    for (const auto& name : names)
        EXPECT_EQ (classes.isViewProperty (juce::Identifier (name)), classes.isViewProperty (name)) << name;
}
