#include "Service/Hardware/Td3Capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::Td3;

    std::vector<Td3HeardNote> heardAt (std::initializer_list<double> times)
    {
        std::vector<Td3HeardNote> heard;

        for (auto t : times)
            heard.push_back ({ t, 48, 100, 50.0 });

        return heard;
    }

    Td3NoteEvent event (int step, int note, int length = 1, bool accent = false, bool slide = false)
    {
        return { step, note, length, accent, slide };
    }

    /** A pattern of the given step count playing the events (steps inside it, in order, not
        overlapping); every other step rests. */
    Pattern patternPlaying (const std::vector<Td3NoteEvent>& events, int stepCount = 16)
    {
        Pattern pattern;
        pattern.stepCount = stepCount;

        for (auto& step : pattern.steps)
            step.rest = true;

        size_t slot = 0;

        for (const auto& e : events)
        {
            auto& held = pattern.steps[slot++];
            held.pitch = e.note - 12;
            held.accent = e.accent;
            held.slide = e.slide;

            for (int k = e.step; k < e.step + e.length; ++k)
            {
                pattern.steps[(size_t) k].rest = false;
                pattern.steps[(size_t) k].tie = k == e.step;
            }
        }

        return pattern;
    }
}

TEST (Td3Capture, TheStepDurationAveragesTheGapsNearTheSmallest)
{
    struct Case { const char* name; std::vector<Td3HeardNote> heard; double duration; };

    const Case cases[] = {
        // Gap 10 is a chord or a bounce; 200 is a rest of two steps, beyond 1.2 x 100.
        { "mixed", heardAt ({ 0, 10, 110, 215, 330, 530 }), (100.0 + 105.0 + 115.0) / 3.0 },
        { "gap of 20 ignored", heardAt ({ 0, 20, 145 }), 125.0 },
        { "exactly 1.2 counts", heardAt ({ 0, 100, 220 }), 110.0 },
        { "only small gaps", heardAt ({ 0, 5, 15, 35 }), 0.0 },
        { "one note", heardAt ({ 40 }), 0.0 },
        { "none", {}, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (estimateStepDuration (c.heard), c.duration, 1e-9);
    }
}

TEST (Td3Capture, HeardNotesLandOnTheStepGrid)
{
    const std::vector<Td3HeardNote> heard {
        { 1000.0, 40, 100, 200.0 },    // step 0, exactly two steps: held with a slide, accented
        { 1310.0, 41, 60, 90.0 },      // step 3 (3.1), 0.9 of a step: within 0.25 of 1
        { 1590.0, 42, 95, 160.0 },     // step 6 (5.9), 1.6 steps: rounded up to 2, no slide
        { 1800.0, 43, 96, 20.0 },      // step 8, a short note: 1 step
    };

    const auto events = quantizeHeardNotes (heard, 100.0, 1000.0);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_TRUE (events[0] == event (0, 40, 2, true, true));
    EXPECT_TRUE (events[1] == event (3, 41, 1, false, true));
    EXPECT_TRUE (events[2] == event (6, 42, 2, false, false));
    EXPECT_TRUE (events[3] == event (8, 43, 1, true, false));

    EXPECT_TRUE (quantizeHeardNotes (heard, 0.0, 0.0).empty());
    EXPECT_TRUE (quantizeHeardNotes (heard, -5.0, 0.0).empty());
    EXPECT_TRUE (quantizeHeardNotes (heard, std::nan (""), 0.0).empty());

    // Times from outside that overflow the grid stay inside the step range.
    const auto wild = quantizeHeardNotes ({ { 1e300, 40, 100, 1e300 }, { std::nan (""), 40, 100, 10.0 } }, 1e-300, 0.0);
    ASSERT_EQ (wild.size(), 2u);
    EXPECT_EQ (wild[1].step, 0);
}

TEST (Td3Capture, ThePhrasePeriodIsTheShortestRepeat)
{
    std::vector<Td3NoteEvent> everyFour;

    for (int bar = 0; bar < 3; ++bar)
    {
        everyFour.push_back (event (bar * 4, 36, 1, true));
        everyFour.push_back (event (bar * 4 + 1, 40));
        everyFour.push_back (event (bar * 4 + 2, 43, 2));
    }

    EXPECT_EQ (phrasePeriod (everyFour), 4);

    auto lastDiffers = everyFour;
    lastDiffers.back().length = 1;              // the last note's length may differ
    EXPECT_EQ (phrasePeriod (lastDiffers), 4);

    auto middleDiffers = everyFour;
    middleDiffers[5].length = 1;                // but no other's
    EXPECT_EQ (phrasePeriod (middleDiffers), 0);

    EXPECT_EQ (phrasePeriod ({ event (0, 36), event (1, 38), event (2, 40), event (3, 41), event (4, 43) }), 0);
    EXPECT_EQ (phrasePeriod ({ event (0, 36), event (1, 36), event (2, 36), event (3, 36) }), 1);
    EXPECT_EQ (phrasePeriod ({ event (0, 36) }), 0);
    EXPECT_EQ (phrasePeriod ({}), 0);
}

TEST (Td3Capture, EventsBecomeStepsFromTheFirstOne)
{
    const auto steps = stepsFromEvents ({ event (4, 36, 2, true), event (7, 40, 1, false, true), event (9, 43, 9, false, true),
                                          event (20, 50) }, 8);
    ASSERT_EQ (steps.size(), 8u);
    EXPECT_TRUE (steps[0].on && steps[0].note == 36 && steps[0].accent && steps[0].length == 2);
    EXPECT_TRUE (steps[3].on && steps[3].slide && steps[3].length == 1);
    EXPECT_TRUE (steps[5].on && steps[5].length == 3);      // 9 steps cut to the 3 left
    EXPECT_TRUE (steps[7].slide && ! steps[7].on);            // its slide on its last step
    EXPECT_FALSE (steps[1].on || steps[6].on);

    EXPECT_TRUE (stepsFromEvents ({ event (0, 36) }, 0).empty());
    EXPECT_TRUE (stepsFromEvents ({ event (0, 36) }, 17).empty());
    EXPECT_TRUE (stepsFromEvents ({}, 8).empty());
}

TEST (Td3Capture, StoredPatternsThatHoldAPhraseRotatedAreFound)
{
    const std::vector<Td3NoteEvent> phrase { event (0, 36, 1, true), event (1, 40), event (2, 43, 2) };

    const auto rotatedByThree = patternPlaying ({ event (3, 36, 1, true), event (4, 40), event (5, 43, 2) });
    const auto otherNotes = patternPlaying ({ event (3, 36, 1, true), event (4, 41), event (5, 43, 2) });
    const auto crowded = patternPlaying ({ event (3, 36, 1, true), event (4, 40), event (5, 43, 2), event (7, 50) });
    const auto sparse = patternPlaying ({ event (3, 36, 1, true), event (4, 40), event (5, 43, 1), event (9, 50) });
    const auto wrapped = patternPlaying ({ event (0, 40), event (1, 43, 2), event (7, 36, 1, true) }, 8);

    const std::vector<std::optional<Pattern>> stored { otherNotes, std::nullopt, rotatedByThree, crowded, sparse, wrapped };

    // The phrase's last note may be shorter or longer; the crowded pattern's window of three
    // steps holds its fourth note outside it, so it fits too.
    EXPECT_EQ (findPatternsHoldingPhrase (phrase, stored), (std::vector<int> { 2, 3, 4, 5 }));

    const std::vector<Td3NoteEvent> withExtra { event (0, 36, 1, true), event (1, 40), event (2, 43, 2), event (3, 50) };
    EXPECT_EQ (findPatternsHoldingPhrase (withExtra, stored), (std::vector<int> {}));
    EXPECT_TRUE (findPatternsHoldingPhrase ({}, stored).empty());
}
