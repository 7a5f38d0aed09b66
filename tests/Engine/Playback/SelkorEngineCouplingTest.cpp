/*
 * Checks what a chord part that cannot play, or has no voiced steps, does to the pitch maps of a
 * melodic line. The fixture writes the chord step count, the mute and the base map into the
 * engine, then the tests ask for a number of melodic steps and inspect the couplings returned. Two
 * outcomes are told apart: blank entries, and entries that are invalid yet still carry the base
 * map.
 */
#include "Support/EngineStateFixture.h"
#include "Support/SelkorEngineTestAccess.h"

namespace
{
    class SelkorEngineCoupling : public selkor::test::EngineStateFixture
    {
    protected:
        void setChordSteps (int count)
        {
            engine.chordSequencer.stepCount.store (count);
        }

        void setChordMuted (bool muted)
        {
            auto* mute = engine.parameters.getParameter ("CHORD:MUTE");
            mute->setValueNotifyingHost (mute->convertTo0to1 (muted ? 1.0f : 0.0f));
        }

        /** A base map that differs from an empty entry's, so a computed entry shows. */
        PitchMap setReversedBaseMap()
        {
            PitchMap base {};

            for (size_t pitchClass = 0; pitchClass < base.size(); ++pitchClass)
            {
                // Pitch class 0 maps to 11 and 11 to 0. The engine's table and the returned copy
                // get the same value, so a test can compare a coupling's map with the copy.
                base[pitchClass] = (int) (11 - pitchClass);
                SelkorEngineTestAccess::crossThread (engine).activePitchTable[pitchClass].store (base[pitchClass]);
            }

            return base;
        }

        static bool isEmpty (const ChordCoupling& coupling)
        {
            return ! coupling.valid && coupling.rootOffset == 0 && coupling.map == PitchMap {};
        }
    };
}

TEST_F (SelkorEngineCoupling, NothingIsComputedWithoutAPlayableChordPart)
{
    setReversedBaseMap();
    struct Case { const char* name; int chordSteps; bool muted; };

    for (const auto& c : { Case { "no chord steps", 0, false },
                           Case { "more than 128 chord steps", 129, false },
                           Case { "chord part muted", 8, true } })
    {
        SCOPED_TRACE (c.name);
        // The first two cases are unmuted and the third has a playable count, so each one isolates
        // a single reason. The result still holds one entry per melodic step.
        setChordSteps (c.chordSteps);
        setChordMuted (c.muted);

        const auto couplings = engine.couplingsForMelodicLine (16);
        ASSERT_EQ (couplings.size(), 16u);

        for (const auto& coupling : couplings)
            EXPECT_TRUE (isEmpty (coupling));
    }

    EXPECT_TRUE (engine.couplingsForMelodicLine (0).empty());
    EXPECT_TRUE (engine.couplingsForMelodicLine (-3).empty());
}

TEST_F (SelkorEngineCoupling, UnvoicedChordStepsLeaveEveryMelodicStepOnTheBaseMap)
{
    setChordSteps (4);
    setChordMuted (false);

    const auto base = setReversedBaseMap();

    const auto couplings = engine.couplingsForMelodicLine (24);
    ASSERT_EQ (couplings.size(), 24u);

    for (const auto& coupling : couplings)
    {
        EXPECT_FALSE (coupling.valid);
        EXPECT_EQ (coupling.map, base);
    }

    SelkorEngine::ChordStepOffline chord;
    // The four chord steps repeat under the longer line, so position 6 lands on 6 % 4 = 2. A
    // negative position yields block start -1 and no sound.
    engine.chordStepOffline (6, {}, chord);
    EXPECT_EQ (chord.blockStart, 2);

    engine.chordStepOffline (-1, {}, chord);
    EXPECT_EQ (chord.blockStart, -1);
    EXPECT_FALSE (chord.sounds);
}
