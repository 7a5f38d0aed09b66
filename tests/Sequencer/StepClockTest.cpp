#include "Sequencer/StepClock.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

#include <limits>

TEST (StepClock, StepLengthFollowsRateTempoAndSpeedInEveryMetre)
{
    struct Case { double sampleRate, tempo; int denominator; double speed; int expected; };

    for (auto c : { Case { 48000.0, 120.0, 4, 1.0, 6000 }, Case { 48000.0, 120.0, 8, 1.0, 6000 },
                    Case { 44100.0, 90.0, 4, 2.0, 3675 }, Case { 48000.0, 120.0, 4, 0.0625, 96000 },
                    Case { 0.0, 120.0, 4, 1.0, 0 }, Case { -48000.0, 120.0, 4, 1.0, 0 },
                    Case { 48000.0, 120.0, 4, 0.0, 0 } })
    {
        EXPECT_EQ (StepClock::samplesPerStep (c.sampleRate, c.tempo, c.denominator, c.speed), c.expected)
            << c.sampleRate << " Hz, " << c.tempo << " bpm, /" << c.denominator << ", speed " << c.speed;
    }
}

TEST (StepClockRobustness, OutsideTempoAndMetreAreMadeSafe)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    for (auto tempo : { 0.0, -5.0, nan, infinity })
        EXPECT_EQ (StepClock::sanitisedTempo (tempo), 110.0);

    EXPECT_EQ (StepClock::sanitisedTempo (1e-6), 1.0);
    EXPECT_EQ (StepClock::sanitisedTempo (1e9), 1000.0);
    EXPECT_EQ (StepClock::sanitisedDenominator (0), 4);
    EXPECT_EQ (StepClock::sanitisedNumerator (-3), 1);

    // 1e-6 bpm is held at 1 bpm, whose step still fits 32 bits; a denominator of 0 reads as 4.
    EXPECT_EQ (StepClock::samplesPerStep (48000.0, 1e-6, 0, 1.0), 720000);
    EXPECT_EQ (StepClock::samplesPerStep (48000.0, 1e9, 4, 1.0), 720);
}

TEST (StepClockRobustness, OutsidePositionsAndSpeedsNeverReachAnUndefinedCast)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto limit = StepClock::maximumPositionQuarters;
    constexpr auto lowestPass = std::numeric_limits<std::int32_t>::min();
    constexpr auto highestPass = std::numeric_limits<std::int32_t>::max();

    struct Case { double position, sanitised; std::int32_t pass; };

    // Far from zero every position is a whole number of steps; a position that is not finite reads as 0.
    for (auto c : { Case { -1e300, -limit, lowestPass }, Case { -1e18, -limit, lowestPass },
                    Case { 4.6e307, limit, highestPass }, Case { 1e308, limit, highestPass },
                    Case { nan, 0.0, 0 }, Case { infinity, 0.0, 0 }, Case { -infinity, 0.0, 0 } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (StepClock::sanitisedPosition (c.position), c.sanitised);
        EXPECT_EQ (StepClock::firstBoundaryOffset (c.position, 4, 1.0, 6000), 0);

        const auto start = StepClock::boundaryStart (c.position, 16, 1.0, 0, false);
        EXPECT_EQ (start.pass, c.pass);
        EXPECT_EQ (start.startStep, 0);
        EXPECT_EQ (start.globalStep, 16 * (std::int64_t) c.pass);
    }

    for (auto speed : { nan, infinity, 0.0 })
    {
        SCOPED_TRACE (speed);
        EXPECT_EQ (StepClock::firstBoundaryOffset (0.125, 4, speed, 6000), 0);
        EXPECT_EQ (StepClock::boundaryStart (6.1, 16, speed, 3600, false).globalStep, 0);
    }
}

TEST (StepClock, TheFirstBoundaryIsWhereTheStepInProgressEnds)
{
    struct Case { double position; int expected; };

    // At 6000 samples per step a quarter note holds four steps.
    for (auto c : { Case { 0.0, 0 }, Case { 1.0, 0 }, Case { 0.125, 3000 }, Case { 0.0625, 4500 },
                    Case { 3.99, 240 } })
        EXPECT_EQ (StepClock::firstBoundaryOffset (c.position, 4, 1.0, 6000), c.expected) << c.position;

    EXPECT_EQ (StepClock::firstBoundaryOffset (0.125, 4, 1.0, 0), 0);
}

TEST (StepClock, AStoppedClockOnABoundaryStartsAtStepZero)
{
    const auto atZero = StepClock::boundaryStart (0.0, 16, 1.0, 0, true);
    EXPECT_EQ (atZero.startStep, 0);
    EXPECT_EQ (atZero.pass, 0);
    EXPECT_EQ (atZero.globalStep, 0);

    // Two quarters into pass 1 of a 16-step (4 quarter) pattern, exactly on a boundary.
    const auto midPattern = StepClock::boundaryStart (6.0, 16, 1.0, 0, true);
    EXPECT_EQ (midPattern.startStep, 0);
    EXPECT_EQ (midPattern.pass, 1);
    EXPECT_EQ (midPattern.globalStep, 16);

    // Between steps the boundary carries the step in progress, running or not.
    const auto between = StepClock::boundaryStart (6.1, 16, 1.0, 3600, true);
    EXPECT_EQ (between.startStep, 8);
    EXPECT_EQ (between.globalStep, 24);

    const auto running = StepClock::boundaryStart (6.0, 16, 1.0, 0, false);
    EXPECT_EQ (running.startStep, 8);
}

namespace
{
    struct StepClockFollower : selkor::test::EngineFixture
    {
        void standMasterOn (std::int64_t globalStep, std::int64_t anchor)
        {
            auto& master = engine.melodicSequencer;
            master.anchorTime = anchor;
            master.samplesPerStep = 1000;
            master.loopSteps = 16;
            master.stepOffset = 0;
            master.currentStep = (int) (globalStep % 16);
            master.loopCount = (int) (globalStep / 16);
        }

        bool derive (std::int64_t globalStep, std::int64_t previous, float followerFactor = 0.5f)
        {
            return StepClock::deriveFollowerClock (engine.rhythmSequencer, followerFactor, engine.melodicSequencer, 1.0f,
                                                   globalStep, previous, followerStep);
        }

        std::int64_t followerStep = -1;
    };
}

TEST_F (StepClockFollower, AtTheMastersSpeedTheFollowerIsACopy)
{
    standMasterOn (21, 84000);
    EXPECT_TRUE (derive (21, 20, 1.0f));

    const auto& rhythm = engine.rhythmSequencer;
    EXPECT_EQ (followerStep, 21);
    EXPECT_EQ (rhythm.anchorTime, 84000);
    EXPECT_EQ (rhythm.currentStep, 5);
    EXPECT_EQ (rhythm.loopCount, 1);
    EXPECT_EQ (rhythm.samplesPerStep, 1000);
}

TEST_F (StepClockFollower, AtHalfSpeedItKeepsItsStepUntilTheMasterHasPlayedTwo)
{
    const auto& rhythm = engine.rhythmSequencer;

    standMasterOn (10, 10000);
    EXPECT_TRUE (derive (10, 3));
    EXPECT_EQ (followerStep, 5);
    EXPECT_EQ (rhythm.samplesPerStep, 2000);
    EXPECT_EQ (rhythm.anchorTime, 10000);

    standMasterOn (11, 11000);
    EXPECT_TRUE (derive (11, 10));
    EXPECT_EQ (followerStep, 5);
    EXPECT_EQ (rhythm.anchorTime, 10000);

    standMasterOn (12, 12000);
    EXPECT_TRUE (derive (12, 11));
    EXPECT_EQ (followerStep, 6);
    EXPECT_EQ (rhythm.anchorTime, 12000);
    EXPECT_EQ (rhythm.currentStep, 6);
}

TEST_F (StepClockFollower, AfterAJumpTheAnchorMovesBackByTheStepAlreadyPlayed)
{
    standMasterOn (4, 4000);
    derive (4, 3);

    standMasterOn (11, 11000);
    EXPECT_TRUE (derive (11, 4));
    EXPECT_EQ (followerStep, 5);
    EXPECT_EQ (engine.rhythmSequencer.anchorTime, 10000);
}
