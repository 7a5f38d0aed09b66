/*
 * Pins down shared constants, and the small functions built on them, against tables written out by
 * hand: identifier texts, colours, scales and dice pictures. The expected values are not derived
 * from the constants, so an accidental edit to a constant shows up as a mismatch. The scale tests
 * go from the table contents to note snapping and to index clamping at both ends. The dice tests
 * parse each picture as SVG and count its pips, then check how an index or a cursor selects a
 * picture. The resource tests compare lookup results, mostly inside a scratch directory.
 */
#include "Selkor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace
{
    // Pairs a constant with the text it must have. The identifier is held by reference, so a table
    // may only name objects that outlive it, such as the namespace-level constants used here.
    struct NamedIdentifier
    {
        const juce::Identifier& identifier;
        const char* text;
    };
}

// These texts serve as node types and property keys in the state tree. A lookup with a changed
// text finds nothing, so a tree saved under the old text would no longer yield that value.
TEST (SelkorConstants, StateTreeIdentifiersHaveTheirExactTexts)
{
    namespace ids = selkor::ids;

    const NamedIdentifier table[] {
        // Node types.
        { ids::melodic, "melodic" }, { ids::chord, "chord" }, { ids::automations, "automations" },
        { ids::melodicRouting, "melodicRouting" }, { ids::pattern, "pattern" }, { ids::antiPattern, "antiPattern" },
        { ids::voice, "voice" }, { ids::step, "step" }, { ids::device, "device" }, { ids::setup, "setup" },
        // Root properties.
        { ids::schemaVersion, "schemaVersion" }, { ids::demoSound, "demoSound" }, { ids::presetName, "presetName" },
        { ids::version, "version" }, { ids::virgin, "virgin" }, { ids::variants, "variants" }, { ids::current, "current" },
        // Rhythm pattern and voice properties.
        { ids::steps, "steps" }, { ids::rhythmChannel, "rhythmChannel" }, { ids::name, "name" }, { ids::index, "index" },
        { ids::instrument, "instrument" }, { ids::label, "label" }, { ids::order, "order" }, { ids::hidden, "hidden" },
        { ids::muted, "muted" }, { ids::deviceOwned, "deviceOwned" }, { ids::note, "note" }, { ids::noteSet, "noteSet" },
        { ids::genSeed, "genSeed" }, { ids::velLow, "velLow" }, { ids::velHigh, "velHigh" },
        { ids::voiceSteps, "voiceSteps" }, { ids::voiceSwing, "voiceSwing" }, { ids::voiceNudge, "voiceNudge" },
        { ids::voiceChannel, "voiceChannel" }, { ids::frozen, "frozen" }, { ids::freezeHue, "freezeHue" },
        { ids::hue, "hue" }, { ids::hit, "hit" },
        // Step properties.
        { ids::trig, "trig" }, { ids::accent, "accent" }, { ids::ratchet, "ratchet" }, { ids::humanize, "humanize" },
        { ids::micro, "micro" }, { ids::prob, "prob" }, { ids::cnd, "cnd" }, { ids::ratA, "ratA" }, { ids::ratB, "ratB" },
        { ids::ratNot, "ratNot" }, { ids::vel, "vel" }, { ids::len, "len" }, { ids::iv, "iv" }, { ids::origin, "origin" },
        { ids::slide, "slide" }, { ids::octave, "octave" }, { ids::key, "key" }, { ids::mute, "mute" },
        { ids::hold, "hold" }, { ids::intervals, "intervals" }, { ids::inversion, "inversion" }, { ids::lock, "lock" },
        { ids::couple, "couple" },
        // Chord pattern properties.
        { ids::genScale, "genScale" }, { ids::rootKey, "rootKey" }, { ids::generatedBy, "generatedBy" },
        // Deviation and automation lane properties.
        { ids::iterations, "iterations" }, { ids::repeats, "repeats" }, { ids::impact, "impact" },
        { ids::threshold, "threshold" }, { ids::pulses, "pulses" }, { ids::rotation, "rotation" },
        { ids::baseline, "baseline" }, { ids::iteration, "iteration" }, { ids::seed, "seed" }, { ids::value, "value" },
        { ids::gate, "gate" },
        // Rig assignment properties.
        { ids::rig, "rig" }, { ids::routing, "routing" }, { ids::part, "part" }, { ids::channel, "channel" },
        { ids::id, "id" }, { ids::slot, "slot" },
        // The saved state's root type.
        { selkor::stateType, "Selkor" },
    };

    // Collects the texts to find two constants with the same one, which would make them the same
    // key. The second member of insert's result is false when the text is already there.
    std::set<juce::String> seen;

    for (const auto& entry : table)
    {
        SCOPED_TRACE (entry.text);
        EXPECT_EQ (entry.identifier.toString(), juce::String (entry.text));
        EXPECT_TRUE (seen.insert (entry.identifier.toString()).second) << "listed twice";
    }

    // Ties the table to its size, so adding or dropping a row has to be matched here.
    EXPECT_EQ (seen.size(), 84u);
}

// Unlike the state tree table, this one has no check for duplicates or for the number of rows, so
// a new constant is covered only once a row is added for it.
TEST (SelkorConstants, ComponentPropertyIdentifiersHaveTheirExactTexts)
{
    namespace props = selkor::componentProperties;

    const NamedIdentifier table[] {
        { props::abbreviate, "abbreviate" }, { props::selkorContextRoute, "selkorContextRoute" },
        { props::selkorFullText, "selkorFullText" }, { props::selkorGestures, "selkorGestures" },
        { props::selkorHolds, "selkorHolds" }, { props::selkorHoldsSeverity, "selkorHoldsSeverity" },
        { props::selkorLongForm, "selkorLongForm" }, { props::textInsetRight, "textInsetRight" },
        { props::wholeTail, "wholeTail" }, { props::wholeValue, "wholeValue" },
        { props::selkorContextOpener, "selkorContextOpener" },
    };

    for (const auto& entry : table)
    {
        SCOPED_TRACE (entry.text);
        EXPECT_EQ (entry.identifier.toString(), juce::String (entry.text));
    }
}

// The key written first differs from the constant in the case of one letter, so the lookup misses
// it and returns the fallback of -1. Once the exact key is set the tree holds both, and the plain
// string reaches the 7 because an Identifier made from equal text is an equal key.
TEST (SelkorConstants, IdentifiersAreCaseSensitiveKeys)
{
    juce::ValueTree rhythm ("rhythm");
    rhythm.setProperty ("rhythmchannel", 5, nullptr);

    EXPECT_FALSE (rhythm.hasProperty (selkor::ids::rhythmChannel));
    EXPECT_EQ ((int) rhythm.getProperty (selkor::ids::rhythmChannel, -1), -1);

    rhythm.setProperty (selkor::ids::rhythmChannel, 7, nullptr);
    EXPECT_EQ ((int) rhythm.getProperty ("rhythmChannel"), 7);
}

// Position carries meaning in this array, so each id is checked at its own index. Comparing the
// two ends with the constants in ids ties both lists together.
TEST (SelkorConstants, DeviationParameterIdsRunInLaneOrder)
{
    const char* expected[] { "iterations", "repeats", "impact", "threshold", "pulses", "rotation", "baseline" };

    ASSERT_EQ (selkor::deviationParameterIds.size(), 7u);

    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (selkor::deviationParameterIds[i].toString(), juce::String (expected[i])) << i;

    EXPECT_EQ (selkor::deviationParameterIds[0], selkor::ids::iterations);
    EXPECT_EQ (selkor::deviationParameterIds[6], selkor::ids::baseline);
}

// The index is the pitch class counted from C, so note 61 has 61 % 12 = 1 and the name C#.
// EXPECT_STREQ compares characters, where EXPECT_EQ on C strings would compare addresses.
TEST (SelkorConstants, NoteNamesRunFromCWithSharps)
{
    const char* expected[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (size_t i = 0; i < 12; ++i)
        EXPECT_STREQ (selkor::noteNames[i], expected[i]);
}

// Size and member types are checked at compile time. Three 8-byte integers make 24 bytes, so a
// fourth member or padding would break the first assert. The inequality checks change one member
// at a time, which shows that the comparison takes each of them into account.
TEST (SelkorConstants, EngineLayoutIsThreeSixtyFourBitIntegers)
{
    static_assert (sizeof (selkor::EngineLayout) == 3 * sizeof (std::int64_t));
    static_assert (std::is_same_v<decltype (selkor::EngineLayout::engineSize), std::int64_t>);
    static_assert (std::is_same_v<decltype (selkor::EngineLayout::parameterStateOffset), std::int64_t>);
    static_assert (std::is_same_v<decltype (selkor::EngineLayout::variantManagerOffset), std::int64_t>);

    const selkor::EngineLayout a { 100, 8, 16 };
    EXPECT_EQ (a, (selkor::EngineLayout { 100, 8, 16 }));
    EXPECT_NE (a, (selkor::EngineLayout { 101, 8, 16 }));
    EXPECT_NE (a, (selkor::EngineLayout { 100, 9, 16 }));
    EXPECT_NE (a, (selkor::EngineLayout { 100, 8, 17 }));
}

//==============================================================================
TEST (SelkorConstants, DerivedColoursHaveTheirExactValues)
{
    namespace palette = selkor::palette;

    // argb packs alpha, red, green and blue from the highest byte down. The entry 0x09FFFFFF is
    // therefore white with alpha 9 of 255, while the other rows are opaque.
    struct Case { const char* name; juce::Colour colour; juce::uint32 argb; };

    for (const auto& c : { Case { "rhythm", palette::rhythm, 0xFF00FF15 },
                           Case { "rhythmDark", palette::rhythmDark, 0xFF0F931A },
                           Case { "knobHighlight", palette::knobHighlight, 0xFFDFDFDF },
                           Case { "knobShadow", palette::knobShadow, 0xFF2A2A2A },
                           Case { "fogGrey", palette::fogGrey, 0xFF2A2A2A },
                           Case { "overlayShade", palette::overlayShade, 0xFF2C2C2C },
                           Case { "placeholderWash", palette::placeholderWash, 0x09FFFFFF },
                           Case { "keyboardLineA", palette::keyboardLineA, 0xFFFF4848 },
                           Case { "keyboardLineB", palette::keyboardLineB, 0xFF4848FF },
                           Case { "keyboardOtherChannel", palette::keyboardOtherChannel, 0xFF5B5B5B },
                           Case { "keyboardRhythm", palette::keyboardRhythm, 0xFF0F5114 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.colour.getARGB(), c.argb) << std::hex << c.colour.getARGB();
    }
}

TEST (SelkorConstants, PlainColoursHaveTheirValues)
{
    namespace palette = selkor::palette;

    // Several names share a value, for example accent and inputAmber, so uniqueness is not
    // expected. keyboardHover is partly transparent, with 0x99 = 153 of 255, or 60 percent. The
    // two transparent entries differ in their colour bytes although alpha 0 hides both, and
    // comparing the raw number keeps them apart.
    struct Case { const char* name; juce::Colour colour; juce::uint32 argb; };

    for (const auto& c : { Case { "accent", palette::accent, 0xFFFFB000 }, Case { "automation", palette::automation, 0xFF9C27B0 },
                           Case { "chord", palette::chord, 0xFFA563F0 }, Case { "chordDeviation", palette::chordDeviation, 0xFFD07BE0 },
                           Case { "provenance", palette::provenance, 0xFFFF6EC7 }, Case { "pink", palette::pink, 0xFFFF6EC7 },
                           Case { "menuRed", palette::menuRed, 0xFFFF4D4D }, Case { "negative", palette::negative, 0xFFFF0000 },
                           Case { "noteBlue", palette::noteBlue, 0xFF1414FF }, Case { "softBlue", palette::softBlue, 0xFF6C6CFF },
                           Case { "inputAmber", palette::inputAmber, 0xFFFFB000 }, Case { "logo", palette::logo, 0xFFB4B6BA },
                           Case { "keyboardHover", palette::keyboardHover, 0x99FFC74C },
                           Case { "ledOff", palette::ledOff, 0xFF333333 }, Case { "knobBody", palette::knobBody, 0xFF555555 },
                           Case { "outline", palette::outline, 0xFF444444 }, Case { "outlineLight", palette::outlineLight, 0xFF777777 },
                           Case { "menuOutline", palette::menuOutline, 0xFF6F5416 },
                           Case { "playhead", palette::playhead, 0xFFFFFFFF }, Case { "recess", palette::recess, 0xFF333333 },
                           Case { "separator", palette::separator, 0xFF000000 }, Case { "inactive", palette::inactive, 0xFF808080 },
                           Case { "surface", palette::surface, 0xFF000000 }, Case { "surfaceRaised", palette::surfaceRaised, 0xFF222222 },
                           Case { "surfaceDeep", palette::surfaceDeep, 0xFF222222 }, Case { "surfaceChip", palette::surfaceChip, 0xFF262626 },
                           Case { "surfaceDark", palette::surfaceDark, 0xFF1A1A1A }, Case { "textDim", palette::textDim, 0xFF9A9A9A },
                           Case { "textError", palette::textError, 0xFFFF3B3B }, Case { "textFaint", palette::textFaint, 0xFF898989 },
                           Case { "textLink", palette::textLink, 0xFF6C6CFF }, Case { "textMuted", palette::textMuted, 0xFF808080 },
                           Case { "textOnLight", palette::textOnLight, 0xFF000000 }, Case { "textPrimary", palette::textPrimary, 0xFFFFFFFF },
                           Case { "toolbarIcon", palette::toolbarIcon, 0xFFEEEEEE }, Case { "darkGrey", palette::darkGrey, 0xFF555555 },
                           Case { "darkViolet", palette::darkViolet, 0xFF9400D3 }, Case { "black", palette::black, 0xFF000000 },
                           Case { "blue", palette::blue, 0xFF0000FF }, Case { "cyan", palette::cyan, 0xFF00FFFF },
                           Case { "green", palette::green, 0xFF008000 }, Case { "grey", palette::grey, 0xFF808080 },
                           Case { "lightGrey", palette::lightGrey, 0xFFD3D3D3 }, Case { "lime", palette::lime, 0xFF00FF00 },
                           Case { "limeGreen", palette::limeGreen, 0xFF32CD32 }, Case { "magenta", palette::magenta, 0xFFFF00FF },
                           Case { "orange", palette::orange, 0xFFFFA500 }, Case { "orangeRed", palette::orangeRed, 0xFFFF4500 },
                           Case { "purple", palette::purple, 0xFF800080 }, Case { "red", palette::red, 0xFFFF0000 },
                           Case { "violet", palette::violet, 0xFFEE82EE }, Case { "white", palette::white, 0xFFFFFFFF },
                           Case { "yellow", palette::yellow, 0xFFFFFF00 },
                           Case { "transparentBlack", palette::transparentBlack, 0x00000000 },
                           Case { "transparentWhite", palette::transparentWhite, 0x00FFFFFF } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.colour.getARGB(), c.argb);
    }
}

//==============================================================================
TEST (SelkorConstants, ThirtyEightScalesWithTheirTones)
{
    // Names and rows are parallel arrays joined by the index. Both sizes are asserted first,
    // because the checks below index up to 37.
    ASSERT_EQ (selkor::scaleNames.size(), 38u);
    ASSERT_EQ (selkor::scaleSnapTable.size(), 38u);

    EXPECT_STREQ (selkor::scaleNames[0], "Chromatic");
    EXPECT_STREQ (selkor::scaleNames[3], "Minor Harmonic");
    EXPECT_STREQ (selkor::scaleNames[11], "Lydian");
    EXPECT_STREQ (selkor::scaleNames[13], "Lydian Dominant");
    EXPECT_STREQ (selkor::scaleNames[37], "Custom / External Chords");

    // The tones of each scale: the distinct entries of its row, ascending. (Not every
    // tone maps to itself: the "Half-Whole Diminished" row moves class 4 to 3 and holds 4 at 5.)
    const std::vector<std::vector<int>> tones {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 0, 2, 4, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 },
        { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 3, 5, 7, 9, 11 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 4, 5, 7, 8, 11 },
        { 0, 2, 3, 5, 7, 9, 10 }, { 0, 2, 3, 6, 7, 9, 10 }, { 0, 1, 3, 5, 7, 8, 10 }, { 0, 1, 4, 5, 7, 8, 10 },
        { 0, 2, 4, 6, 7, 9, 11 }, { 0, 2, 4, 6, 8, 9, 11 }, { 0, 2, 4, 6, 7, 9, 11 }, { 0, 2, 4, 5, 7, 9, 10 },
        { 0, 1, 3, 5, 6, 8, 10 }, { 0, 1, 3, 4, 6, 8, 10 }, { 0, 2, 4, 7, 9 }, { 0, 3, 5, 7, 10 },
        { 0, 3, 5, 6, 7, 10 }, { 0, 2, 3, 6, 7, 8, 11 }, { 0, 2, 4, 6, 8, 10 }, { 0, 1, 3, 4, 6, 7, 9 },
        { 0, 2, 3, 5, 6, 8, 9, 11 }, { 0, 1, 3, 4, 5, 6, 8, 10 }, { 0, 1, 4, 5, 7, 8, 11 }, { 0, 2, 3, 7, 8 },
        { 0, 1, 5, 7, 10 }, { 0, 1, 5, 6, 10 }, { 0, 2, 3, 7, 9 }, { 0, 1, 3, 7, 8 }, { 0, 1, 5, 7, 8 },
        { 0, 2, 3, 4, 6, 7, 8, 10, 11 }, { 0, 1, 2, 5, 6, 7, 8, 11 }, { 0, 1, 5, 6, 7, 11 },
        { 0, 2, 4, 5, 6, 8, 10, 11 }, { 0, 1, 2, 3, 5, 6, 7, 8, 9, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }
    };

    ASSERT_EQ (tones.size(), 38u);

    for (size_t scale = 0; scale < 38; ++scale)
    {
        SCOPED_TRACE (selkor::scaleNames[scale]);
        const auto& row = selkor::scaleSnapTable[scale];

        // A row has one entry for each of the 12 pitch classes and repeats a tone where another
        // class is moved onto it. The set drops the repeats and sorts the rest, so the Major row
        // comes down to seven tones. This checks which tones occur, not which class leads to which
        // tone.
        std::set<int> distinct (row.begin(), row.end());
        EXPECT_EQ (std::vector<int> (distinct.begin(), distinct.end()), tones[scale]);
    }
}

// The expected values follow from the pitch class relative to the root. For 63 with root 2, 63 - 2
// = 61 is class 1, which the row turns into 0, giving 60 + 2 = 62. A row may move a class up or
// down, so the result can lie on either side of the input.
TEST (SelkorConstants, ForcingNotesIntoScales)
{
    EXPECT_EQ (selkor::snapNoteToScale (61, 1, 0), 60);   // C#4 into C Major
    EXPECT_EQ (selkor::snapNoteToScale (70, 3, 0), 71);   // A# into C Minor Harmonic moves up
    EXPECT_EQ (selkor::snapNoteToScale (65, 11, 0), 66);  // F into C Lydian moves up
    EXPECT_EQ (selkor::snapNoteToScale (63, 1, 2), 62);   // D# into D Major
    // A note below the root takes its class from the octave underneath: 1 - 2 = -1 is class 11,
    // not a negative index.
    EXPECT_EQ (selkor::snapNoteToScale (1, 1, 2), 1);     // C# is a tone of D Major (below the root)
    // Here 0 - 2 = -2 is class 10 one octave down, which goes to class 9, so the result is 2 - 12
    // + 9 = -1. It is not limited to the MIDI range of 0 to 127, so a caller has to be ready for
    // values outside it.
    EXPECT_EQ (selkor::snapNoteToScale (0, 1, 2), -1);    // C into D Major: B below, octave kept

    // Covers the whole MIDI range. Root 5 makes no difference to the chromatic scale, where each
    // class maps to itself. Scales 11 and 13 agree because their rows are equal.
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_EQ (selkor::snapNoteToScale (note, 37, 0), note);
        EXPECT_EQ (selkor::snapNoteToScale (note, 0, 5), note);
        EXPECT_EQ (selkor::snapNoteToScale (note, 11, 3), selkor::snapNoteToScale (note, 13, 3));
    }
}

// Index 13 has to reach its own row and name and not be folded into 11. As the contents are equal,
// the addresses are what tells the two rows apart.
TEST (SelkorConstants, LydianAndLydianDominantShareARowButStayDistinct)
{
    EXPECT_EQ (selkor::scaleSnapTable[11], selkor::scaleSnapTable[13]);
    EXPECT_STRNE (selkor::scaleNames[11], selkor::scaleNames[13]);
    EXPECT_NE (&selkor::scaleSnapRow (11), &selkor::scaleSnapRow (13));
}

// Indexes above the range are clamped to this row, so a scale number that is too large leaves
// notes unchanged.
TEST (SelkorConstants, CustomScaleIsTheIdentity)
{
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ (selkor::scaleSnapTable[37][(size_t) p], p);
}

TEST (SelkorConstants, ScaleReadersClampTheIndex)
{
    // Rows are compared by address, because the first and last row hold the same identity mapping
    // and their contents could not show which end was chosen.
    const auto* first = &selkor::scaleSnapTable.front();
    const auto* last = &selkor::scaleSnapTable.back();

    EXPECT_EQ (&selkor::scaleSnapRow (-1), first);
    EXPECT_EQ (&selkor::scaleSnapRow (INT_MIN), first);
    EXPECT_EQ (&selkor::scaleSnapRow (38), last);
    EXPECT_EQ (&selkor::scaleSnapRow (INT_MAX), last);
    EXPECT_EQ (selkor::clampScaleIndex (-1), 0);
    EXPECT_EQ (selkor::clampScaleIndex (38), 37);

    for (int index = -50; index < 100; ++index)
    {
        const auto* row = &selkor::scaleSnapRow (index);
        EXPECT_GE (row, first);
        EXPECT_LE (row, last);
    }

    // Scale 1 would move 61 to 60, so getting 61 back fits the identity row found at either end.
    EXPECT_EQ (selkor::snapNoteToScale (61, -1, 0), 61);  // row 0: chromatic
    EXPECT_EQ (selkor::snapNoteToScale (61, 38, 0), 61);  // row 37: identity
    static_assert (selkor::snapNoteToScale (61, 1, 0) == 60, "usable in constant expressions");
}

//==============================================================================
namespace
{
    // The visible faces of one picture. In the table below each number from 1 to 6 is on top four
    // times, and no row shows two faces that add up to 7, as those lie opposite each other on a
    // die. Row n describes picture n, so both must keep the same order.
    struct DieFaces { int top, left, right; };

    // The faces (top, left, right) of the 24 entries.
    const DieFaces dieFaces[24] { { 1, 4, 2 }, { 1, 2, 3 }, { 1, 5, 4 }, { 1, 3, 5 }, { 2, 3, 1 }, { 2, 6, 3 },
                                  { 2, 1, 4 }, { 2, 4, 6 }, { 3, 5, 1 }, { 3, 1, 2 }, { 3, 6, 5 }, { 3, 2, 6 },
                                  { 4, 2, 1 }, { 4, 6, 2 }, { 4, 1, 5 }, { 4, 5, 6 }, { 5, 4, 1 }, { 5, 1, 3 },
                                  { 5, 6, 4 }, { 5, 3, 6 }, { 6, 3, 2 }, { 6, 5, 3 }, { 6, 2, 4 }, { 6, 4, 5 } };

    // A hexagon whose corners are rounded by the Q curves. The adjacent literals join into one
    // string, which is compared character by character, so the space at the end of the first part
    // counts.
    const char* const dieOutline = "M 45.7,18.5 Q 50,16 54.3,18.5 L 74.7,30.5 Q 79,33 79,38 L 79,62 Q 79,67 74.7,69.5 "
                                   "L 54.3,81.5 Q 50,84 45.7,81.5 L 25.3,69.5 Q 21,67 21,62 L 21,38 Q 21,33 25.3,30.5 Z";
}

TEST (SelkorConstants, DiePicturesAreWellFormedSvgWithTheirPips)
{
    ASSERT_EQ (selkor::diceIcons.size(), 24u);

    for (size_t entry = 0; entry < 24; ++entry)
    {
        SCOPED_TRACE ("entry " + std::to_string (entry));
        // The raw text is kept beside the parsed tree, because the XML parser drops the face
        // comments that are searched for further down.
        const juce::String text (selkor::diceIcons[entry]);
        const auto faces = dieFaces[entry];

        EXPECT_TRUE (text.startsWith ("<?xml "));

        const auto svg = juce::XmlDocument::parse (text);
        ASSERT_NE (svg, nullptr);
        EXPECT_TRUE (svg->hasTagName ("svg"));
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 100 100");
        EXPECT_EQ (svg->getStringAttribute ("width"), "100");
        EXPECT_EQ (svg->getStringAttribute ("height"), "100");

        // SVG paints in document order, so the outline has to come first or it would cover the
        // pips.
        auto* outline = svg->getFirstChildElement();
        ASSERT_NE (outline, nullptr);
        EXPECT_TRUE (outline->hasTagName ("path"));
        EXPECT_EQ (outline->getStringAttribute ("d"), dieOutline);
        EXPECT_EQ (outline->getStringAttribute ("fill"), "#000000");

        // Pips on the side faces are turned by 60 or -60 degrees and those on top are not, so the
        // rotation tells which face a pip belongs to. Entry 0 has 1 + 4 + 2 = 7 ellipses: four
        // turned one way, two the other and one not at all.
        int ellipses = 0, rotatedLeft = 0, rotatedRight = 0;

        for (auto* ellipse : svg->getChildWithTagNameIterator ("ellipse"))
        {
            ++ellipses;
            EXPECT_EQ (ellipse->getStringAttribute ("rx"), "5");
            EXPECT_EQ (ellipse->getStringAttribute ("ry"), "2.9");
            EXPECT_EQ (ellipse->getStringAttribute ("fill"), "#808080");

            const auto transform = ellipse->getStringAttribute ("transform");
            // The tail of a rotate call whose pivot is the ellipse's own centre. With another
            // pivot the pip would be swung away from its place as well as turned.
            const auto centre = ellipse->getStringAttribute ("cx") + ", " + ellipse->getStringAttribute ("cy") + ")";

            if (transform.startsWith ("rotate(60, "))
                ++rotatedLeft;
            else if (transform.startsWith ("rotate(-60, "))
                ++rotatedRight;
            else
                EXPECT_TRUE (transform.isEmpty()) << transform;

            if (transform.isNotEmpty())
            {
                EXPECT_TRUE (transform.endsWith (centre)) << transform;
            }
        }

        EXPECT_EQ (ellipses, faces.top + faces.left + faces.right);
        EXPECT_EQ (rotatedLeft, faces.left);
        EXPECT_EQ (rotatedRight, faces.right);

        // The face comments, in the order top, left, right.
        const auto top = text.indexOf ("<!-- Top: " + juce::String (faces.top) + " -->");
        const auto left = text.indexOf ("<!-- Left: " + juce::String (faces.left) + " -->");
        const auto right = text.indexOf ("<!-- Right: " + juce::String (faces.right) + " -->");
        // indexOf gives -1 when the text is missing, so these comparisons catch an absent comment
        // as well as a wrong order. The first position must exceed 0 because the XML declaration
        // comes before it.
        EXPECT_GT (top, 0);
        EXPECT_GT (left, top);
        EXPECT_GT (right, left);

        EXPECT_NE (juce::Drawable::createFromSVG (*svg), nullptr);
    }
}

TEST (SelkorConstants, FirstDiePictureShowsOneFourTwo)
{
    const juce::String text (selkor::diceIcons[0]);

    EXPECT_TRUE (text.contains ("<!-- Top: 1 -->"));
    EXPECT_TRUE (text.contains ("<!-- Left: 4 -->"));
    EXPECT_TRUE (text.contains ("<!-- Right: 2 -->"));

    const auto svg = juce::XmlDocument::parse (text);
    ASSERT_NE (svg, nullptr);

    int ellipses = 0;
    for (auto* e : svg->getChildWithTagNameIterator ("ellipse"))
        ellipses += e != nullptr ? 1 : 0;

    EXPECT_EQ (ellipses, 7);
}

// The top face follows from the index alone, as entry / 4 + 1. For face 3 and k = 2 the entry is 4
// * 2 + 2 = 10, and 10 / 4 + 1 is 3 again.
TEST (SelkorConstants, EveryFourthDiePictureStartsANewTopFace)
{
    for (int face = 1; face <= 6; ++face)
    {
        // Entries 4 (t - 1) to 4 (t - 1) + 3 are the four views with top face t.
        for (size_t k = 0; k < 4; ++k)
        {
            const auto entry = (size_t) (4 * (face - 1)) + k;
            EXPECT_TRUE (juce::String (selkor::diceIcons[entry]).contains ("<!-- Top: " + juce::String (face) + " -->"))
                << "entry " << entry;
        }
    }
}

// The installed folder wins if it exists; otherwise the answer is a path worked out from the
// binary's location. The binaries are never created, so their paths alone are enough. The
// installed folder has to be created last, as it overrides the fallback from then on.
TEST (SelkorResources, InstalledFolderFirstThenTheOneTheBuildPutsBesideTheBinary)
{
    juce::TemporaryFile scratch;
    // TemporaryFile supplies an unused path, which is turned into a directory here so that a real
    // installation plays no part.
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());

    const auto installed = root.getChildFile ("opt/Ulmora/Selkor/Resources");
    const auto standaloneBinary = root.getChildFile ("app/Selkor");
    const auto besideStandalone = root.getChildFile ("app/Resources");
    // In a VST3 bundle the binary sits in an architecture folder, so its resources are beside that
    // folder, in Contents/Resources. For the standalone binary they are beside the binary itself.
    const auto pluginBinary = root.getChildFile ("Selkor.vst3/Contents/x86_64-linux/Selkor.so");
    const auto insideBundle = root.getChildFile ("Selkor.vst3/Contents/Resources");

    // Nothing exists yet: the folder beside the binary is still the answer.
    EXPECT_EQ (selkor::resourcesFolder (installed, standaloneBinary), besideStandalone);
    EXPECT_EQ (selkor::resourcesFolder (installed, pluginBinary), insideBundle);

    ASSERT_TRUE (besideStandalone.createDirectory());
    ASSERT_TRUE (insideBundle.createDirectory());
    EXPECT_EQ (selkor::resourcesFolder (installed, standaloneBinary), besideStandalone);
    EXPECT_EQ (selkor::resourcesFolder (installed, pluginBinary), insideBundle);

    ASSERT_TRUE (installed.createDirectory());
    EXPECT_EQ (selkor::resourcesFolder (installed, standaloneBinary), installed);
    EXPECT_EQ (selkor::resourcesFolder (installed, pluginBinary), installed);

    // The folder has contents by now, and the deletion that TemporaryFile does by itself removes a
    // directory only when it is empty.
    root.deleteRecursively();
}

TEST (SelkorResources, TheProgramLooksInOptBeforeItsOwnFolder)
{
    const juce::File installed ("/opt/Ulmora/Selkor/Resources");
    const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // The result depends on the machine that runs the test, so the expectation is chosen by
    // whether the installed folder is there.
    const auto expected = installed.isDirectory() ? installed : binary.getParentDirectory().getChildFile ("Resources");
    EXPECT_EQ (selkor::resourcesFolder(), expected);
}

TEST (DiceFaces, IndicesAndTheCursorStayInsideTheTwentyFourPictures)
{
    // The two sides are handled differently: a negative index gives picture 0, while one past the
    // end wraps, so 49 = 2 * 24 + 1 gives picture 1.
    struct Case { int index; size_t entry; };

    for (const auto c : { Case { -5, 0 }, Case { 24, 0 }, Case { 0, 0 }, Case { 23, 23 }, Case { 49, 1 } })
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (selkor::diceFace (c.index), selkor::diceIcons[c.entry]);
    }

    // Unlike diceFace, the cursor wraps in both directions: -30 corresponds to -30 + 48 = 18, and
    // one further is 19. INT_MAX % 24 is 7, so the next position is 8; adding one before wrapping
    // would overflow.
    struct Step { int cursor; int after; };

    for (const auto s : { Step { 23, 0 }, Step { 0, 1 }, Step { -1, 0 }, Step { -30, 19 }, Step { INT_MAX, 8 } })
    {
        SCOPED_TRACE (s.cursor);
        // nextDiceFace writes the new position back through its argument, so it gets a copy. The
        // picture it returns belongs to the position after the move, not to the one passed in.
        auto cursor = s.cursor;
        const auto* face = selkor::nextDiceFace (cursor);

        EXPECT_EQ (cursor, s.after);
        EXPECT_EQ (face, selkor::diceIcons[(size_t) s.after]);
    }
}
