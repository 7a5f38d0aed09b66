/*
 * Checks how an export decides what goes to which device track, using the parts of a rendered
 * clip. The fixture makes all voices visible and publishes the pattern; each test then changes
 * voices, spread codes or the device profile and asks for the default track map, the tracks in
 * use, the list of sources or the rendered voices. Changes to the pattern reach the engine through
 * `publish`, which `render` calls itself. The last test needs no engine and covers the table of
 * distribution codes.
 */
#include "Service/Hardware/ExportSources.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/ClipRenderFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Options = hw::PatternExporter::ExportOptions;

    /** The clip render's parts: voice 0 hits steps 0, 4, 8, 12 and voice 1 steps 2 and 10, the
        other voices never; every voice shown, voices 0 and 1 with notes 36 and 37. */
    struct ExportSourcesFixture : selkor::test::ClipRenderFixture
    {
        ExportSourcesFixture()
        {
            for (int voice = 0; voice < 21; ++voice)
                setVoiceHidden (rhythm, voice, false, nullptr);

            setVoiceNote (rhythm, 0, 36, nullptr);
            setVoiceNote (rhythm, 1, 37, nullptr);
            publish();
        }

        // Keeps a pointer to the profile, not a copy, so the profile has to outlive the options. A
        // temporary is good only until the end of the full expression that uses it.
        Options options (const hw::DeviceProfile& profile, int steps = 16)
        {
            Options o;
            o.profile = &profile;
            o.steps = steps;
            return o;
        }

        /** A device of the Analog Rytm's kind with its own tracks, melodic-track list and names. */
        static hw::DeviceProfile device (int tracks, juce::Array<int> melodicTracks, juce::StringArray names = {})
        {
            auto profile = hw::analogRytmProfile();
            profile.trackCount = tracks;
            profile.skippedTracks = melodicTracks;
            profile.trackNames = names;
            return profile;
        }

        // Writes the default map as "key=track " pairs in the map's own order, so one string
        // comparison covers keys, tracks and widths and also catches extra entries. A key ending
        // in ":w" holds the number of tracks a line spreads over.
        std::string mapOf (const hw::DeviceProfile& profile)
        {
            std::string text;

            for (const auto& [key, value] : hw::defaultTrackMap (engine, options (profile)))
                text += key.toStdString() + "=" + std::to_string (value) + " ";

            return text;
        }

        // Sets how many tracks each melodic line spreads over. In the cases below code 0 means one
        // track, 1 means two and 2 means three.
        void spread (int codeA, int codeB)
        {
            bind (engine.cachedValues().distributeA, codeA);
            bind (engine.cachedValues().distributeB, codeB);
        }

        // Publishes before rendering, so changes a test has just made to the rhythm tree are
        // included.
        std::vector<hw::RenderedVoice> render (int steps = 16, bool includeMuted = false)
        {
            publish();
            return hw::renderVoices (engine, engine.rhythmTree(), steps, includeMuted);
        }

        static std::vector<int> voicesOf (const std::vector<hw::RenderedVoice>& voices)
        {
            std::vector<int> list;

            for (const auto& v : voices)
                list.push_back (v.voice);

            return list;
        }
    };
}

TEST_F (ExportSourcesFixture, NamedVoicesTakeTheTracksOfTheirNamesAndSilentVoicesNone)
{
    setVoiceInstrument (rhythm, 0, " SD ", nullptr);
    setVoiceInstrument (rhythm, 1, "bd", nullptr);

    const auto map = hw::defaultTrackMap (engine, options (hw::analogRytmProfile()));
    EXPECT_EQ (hw::trackMapValue (map, "rhythm:0", -1), 1) << "SD, trimmed";
    EXPECT_EQ (hw::trackMapValue (map, "rhythm:1", -1), 0) << "BD, case ignored";
    // The melodic lines go to tracks 5 and 6, clear of the two named voices. A line that stays on
    // one track adds no width key, which is why four entries are the whole map.
    EXPECT_EQ (hw::trackMapValue (map, "melodicA", -1), 5);
    EXPECT_EQ (hw::trackMapValue (map, "melodicB", -1), 6);
    EXPECT_EQ (map.size(), 4u) << "the voices that never fire get no key";
}

TEST_F (ExportSourcesFixture, MelodicLinesTakeTheBestRunStartingOnAListedTrack)
{
    struct Case { int codeA, codeB; juce::StringArray names; int tracks; juce::Array<int> listed; std::string map; };

    // Index 6 is the track named BD, which draws voice 0 away from track 0 and blocks the run 5 to
    // 7.
    const juce::StringArray sixIsBd { "", "", "", "", "", "", "BD" };

    for (const auto& c : {
             // A spreads over 3 channels: 5, 6 and 7 are free.
             Case { 2, 0, {}, 13, { 5, 6, 7, 11 }, "melodicA=5 melodicA:w=3 melodicB=11 rhythm:0=0 rhythm:1=1 " },
             // 6 taken by the voice named BD: a listed start whose run goes past the list.
             Case { 2, 0, sixIsBd, 13, { 5, 6, 7, 11 }, "melodicA=7 melodicA:w=3 melodicB=5 rhythm:0=6 rhythm:1=0 " },
             // A is placed first and keeps 5; B spreads from 6.
             Case { 0, 2, {}, 13, { 5, 6, 7 }, "melodicA=5 melodicB=6 melodicB:w=3 rhythm:0=0 rhythm:1=1 " },
             // One track: B shares A's, and the voices find no track.
             Case { 0, 0, {}, 1, {}, "melodicA=0 melodicB=0 " },
             // Waiting voices avoid the listed tracks while another is free, then take one.
             Case { 0, 0, {}, 4, { 1, 2, 3 }, "melodicA=1 melodicB=2 rhythm:0=0 rhythm:1=3 " } })
    {
        // In the second case a run of three from 5 would hit the taken track 6, so A starts at 7
        // and covers 8 and 9 too, although those are not listed. B needs one track and can then
        // have 5.
        SCOPED_TRACE (c.map);
        spread (c.codeA, c.codeB);
        EXPECT_EQ (mapOf (device (c.tracks, c.listed, c.names)), c.map);
    }
}

TEST_F (ExportSourcesFixture, TheFreezeProfilePlacesLinesOnAuxVoicesFromTheTop)
{
    setVoiceInstrument (rhythm, 17, "AUX", nullptr);
    setVoiceInstrument (rhythm, 18, "aux", nullptr);

    struct Case { int codeA; std::string map; };

    // With one track each, the lines take the two AUX voices, the higher one for A. Spread over
    // two, A covers 18 and 19 and B moves to 20.
    for (const auto& c : { Case { 0, "melodicA=18 melodicB=17 " }, Case { 1, "melodicA=18 melodicA:w=2 melodicB=20 " } })
    {
        SCOPED_TRACE (c.map);
        spread (c.codeA, 0);
        EXPECT_EQ (mapOf (hw::selkorFreezeProfile()), c.map);
    }

    EXPECT_TRUE (hw::defaultTrackMap (engine, Options {}).empty()) << "no profile, no map";
}

TEST_F (ExportSourcesFixture, TracksInUseFollowTheMapWidthsAndTheTrackCount)
{
    auto o = options (device (8, {}));
    // A starts on 6 with a width of 3 and so asks for 6, 7 and 8, of which the eight-track device
    // has the first two. Voice 1 adds track 2, and the result is in ascending order.
    o.trackMap = { { "melodicA", 6 }, { "melodicA:w", 3 }, { "rhythm:1", 2 }, { "rhythm:0", 9 }, { "rhythm:5", 4 } };
    EXPECT_EQ (hw::deviceTracksInUse (engine, o), (std::vector<int> { 2, 6, 7 }))
        << "track 8 and voice 0's track 9 lie outside, voice 5 never fires";
}

TEST_F (ExportSourcesFixture, SourcesNameTheLinesThatPlayAndTheVoicesOrTheChord)
{
    setVoiceLabel (rhythm, 1, "Snare", nullptr);

    using List = std::vector<std::pair<juce::String, juce::String>>;
    // Melodic B has no notes yet, so the one line that plays is called just "Melodic". A voice's
    // label is used as its source name, as "Snare" shows.
    EXPECT_EQ (hw::exportSources (engine, options (hw::analogRytmProfile())),
               (List { { "melodicA", "Melodic" }, { "rhythm:0", "BD" }, { "rhythm:1", "Snare" } }));

    melodic (3, lineDevice, 100);   // step 3 belongs to Melodic B
    // With notes on both lines the names tell A from B, and for this profile a single chord entry
    // stands in place of the rhythm voices.
    EXPECT_EQ (hw::exportSources (engine, options (hw::selkorFreezeProfile())),
               (List { { "melodicA", "Melodic A" }, { "melodicB", "Melodic B" }, { "chord", "Chord" } }));
}

TEST_F (ExportSourcesFixture, RenderedVoicesLeaveOutWhatDoesNotPlay)
{
    // Voice 2 now fires, so the missing note alone has to keep it out of the result.
    setStepTrig (rhythm, 2, 5, true, nullptr);   // voice 2 fires but has no note
    setVoiceNote (rhythm, 2, -1, nullptr);
    EXPECT_EQ (voicesOf (render()), (std::vector<int> { 0, 1 }));

    setVoiceHidden (rhythm, 0, true, nullptr);
    EXPECT_EQ (voicesOf (render()), (std::vector<int> { 1 }));
    // Undone so that the mute checks below start with both voices visible again.
    setVoiceHidden (rhythm, 0, false, nullptr);

    setVoiceMuted (rhythm, 1, true, nullptr);
    EXPECT_EQ (voicesOf (render()), (std::vector<int> { 0 }));
    // With muted voices included, voice 1 returns and carries the flag that lets a writer mute its
    // track on the device.
    const auto withMuted = render (16, true);
    ASSERT_EQ (voicesOf (withMuted), (std::vector<int> { 0, 1 }));
    EXPECT_TRUE (withMuted[1].deviceMuted);

    EXPECT_TRUE (render (0).empty());
    EXPECT_TRUE (hw::renderVoices (engine, juce::ValueTree(), 16, false).empty());
    // The mute for the whole rhythm part empties the result even though voice 0 is itself neither
    // hidden nor muted.
    setParameter ("RHYTHM:MUTE", 1.0f);
    EXPECT_TRUE (render().empty());
}

TEST_F (ExportSourcesFixture, RenderedStepsTakeVelocitiesLengthsAndNotesFromTheirStep)
{
    setStepAccent (rhythm, 0, 0, true, nullptr);
    setStepVelocity (rhythm, 0, 8, 99, nullptr);
    setStepNote (rhythm, 0, 8, 40, nullptr);
    setStepLength (rhythm, 0, 12, 150, nullptr);
    setVoiceInstrument (rhythm, 1, "  ", nullptr);

    // Four steps more than the pattern has, so the render must start over at step 0 for steps 16
    // to 19.
    const auto voices = render (20);
    ASSERT_EQ (voices.size(), 2u);
    const auto& v = voices[0];

    struct Case { int step; bool gate; int velocity, note; double length; };

    // An accent gives velocity 110 and a plain hit 80, while a velocity set on the step, 99, is
    // taken as it is. A length of 150 percent of the 24-tick step is 36 ticks; the default is 12.
    // A step without a gate has velocity 0 but keeps the voice's note and the default length.
    for (auto c : { Case { 0, true, 110, 36, 12.0 }, Case { 4, true, 80, 36, 12.0 }, Case { 8, true, 99, 40, 12.0 },
                    Case { 12, true, 80, 36, 36.0 }, Case { 16, true, 110, 36, 12.0 }, Case { 1, false, 0, 36, 12.0 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (v.gates[(size_t) c.step], c.gate);
        EXPECT_EQ (v.velocities[(size_t) c.step], c.velocity);
        EXPECT_EQ (v.notes[(size_t) c.step], c.note);
        EXPECT_DOUBLE_EQ (v.lengths[(size_t) c.step], c.length);
    }

    EXPECT_EQ (v.gates.size(), 20u) << "step 16 is the second pass's step 0";
    // An instrument name made of spaces counts as none, so the name is formed from the note.
    EXPECT_EQ (voices[1].name, "note 37");
}

TEST (ExportSourcesWidths, DistributionCodesFollowTheirFamily)
{
    struct Case { int code, width, expected; };

    // Codes count up with the width within a family: 0 to 5 stand for widths 1 to 6, 17 to 20 for
    // 3 to 6, and 33 and 34 for 4 and 5. Asking code 20 for width 3 gives 17, which stays in its
    // family. The result is -1 where the code already has the requested width, as with 20 and 6.
    for (auto c : { Case { 20, 3, 17 }, Case { 0, 1, -1 }, Case { 20, 6, -1 }, Case { 5, 1, 0 }, Case { 0, 3, 2 },
                    Case { 3, 2, 1 }, Case { 33, 5, 34 }, Case { 33, 4, -1 } })
    {
        SCOPED_TRACE (std::to_string (c.code) + "/" + std::to_string (c.width));
        EXPECT_EQ (hw::distributionCodeForWidth (c.code, c.width), c.expected);
    }
}
