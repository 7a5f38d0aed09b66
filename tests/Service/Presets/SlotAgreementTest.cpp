#include "Engine/Core/Labels.h"
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Presets/VariantManager.h"
#include "Support/EngineFixture.h"
#include "Support/MessageLoop.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// A store into the current slot passes by the children known to read as the slot's already.
// Whatever happened since the slot and the live state were made equal, the slot must end up as
// a store of every child would leave it, with every value of its kind.

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    juce::ValueTree liveStateOf (SelkorEngine& engine) { return engine.parameters.state; }

    juce::ValueTree slotOf (SelkorEngine& engine, const char* label)
    {
        return liveStateOf (engine).getChildWithName (ids::variants).getChildWithName (selkor::variantKeyForName (label));
    }

    /** 21 rhythm voices of 16 steps, each with its four deviation lanes. */
    void addShortRhythm (juce::ValueTree root)
    {
        auto rhythm = root.getOrCreateChildWithName (ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 16, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());
    }

    std::string childrenText (const juce::ValueTree& node)
    {
        std::string text;

        for (const auto& child : node)
            text += typedTreeText (child) + "\n";

        return text;
    }

    struct AgreementCase
    {
        const char* name;
        bool changesLive;
        std::function<void (SelkorEngine&)> change;
    };

    const std::vector<AgreementCase>& agreementCases()
    {
        static const std::vector<AgreementCase> cases {
            { "nothing changed", false, [] (SelkorEngine&) {} },
            { "a rhythm step", true, [] (SelkorEngine& e)
              {
                  auto rhythm = liveStateOf (e).getChildWithName (ids::rhythm);
                  setStepVelocity (rhythm, 3, 5, 77, &e.undoManager);
              } },
            { "a parameter's value of another kind", true, [] (SelkorEngine& e)
              {
                  auto swing = liveStateOf (e).getChildWithProperty (ids::id, "SWING");
                  swing.setProperty (ids::value, juce::var (juce::String (swing[ids::value].toString())), nullptr);
              } },
            { "a melodic step added", true, [] (SelkorEngine& e)
              {
                  liveStateOf (e).getChildWithName (ids::melodic).getChild (0).appendChild (juce::ValueTree (ids::step), nullptr);
              } },
            { "two root children swapped", true, [] (SelkorEngine& e) { liveStateOf (e).moveChild (0, 1, nullptr); } },
            { "the rhythm taken out and put back", true, [] (SelkorEngine& e)
              {
                  auto live = liveStateOf (e);
                  auto rhythm = live.getChildWithName (ids::rhythm);
                  const auto index = live.indexOf (rhythm);
                  live.removeChild (rhythm, nullptr);
                  rhythm.getChild (0).setProperty ("unheard", 1, nullptr);
                  live.addChild (rhythm, index, nullptr);
              } },
            { "the slot written to directly", false, [] (SelkorEngine& e)
              {
                  slotOf (e, "A02").getChildWithName (ids::rhythm).getChild (0).setProperty ("stray", 2, nullptr);
              } },
            { "an edit undone", false, [] (SelkorEngine& e)
              {
                  e.undoManager.beginNewTransaction();
                  liveStateOf (e).getChildWithProperty (ids::id, "SWING").setProperty (ids::value, 12.5, &e.undoManager);
                  e.undoManager.undo();
              } },
            { "a parameter written on another thread", true, [] (SelkorEngine& e)
              {
                  auto swing = liveStateOf (e).getChildWithProperty (ids::id, "SWING");
                  std::thread writer ([swing]() mutable { swing.setProperty (ids::value, 61.0, nullptr); });
                  writer.join();
              } },
        };

        return cases;
    }
}

TEST (SlotAgreement, AStoreIntoTheCurrentSlotLeavesItAsAStoreOfEveryChildWould)
{
    for (const auto& c : agreementCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        auto& engine = rig.engine;
        addShortRhythm (liveStateOf (engine));
        engine.variants.ensureVariant ("A01", true, false);
        auto rhythm = liveStateOf (engine).getChildWithName (ids::rhythm);
        setStepVelocity (rhythm, 1, 2, 33, nullptr);
        engine.variants.ensureVariant ("A02", true, false);

        // Switched to, the slot and the live state read the same; back and forth once first,
        // so that each slot's children stand where a switch leaves them.
        for (const auto* label : { "A02", "A01", "A02" })
        {
            engine.variants.switchVariant (label, false);
            ASSERT_TRUE (runMessageLoopUntilIdle());
        }

        juce::ValueTree before ("before");
        Service::VariantManager::storeStateInSlot (before, liveStateOf (engine), nullptr);
        c.change (engine);
        juce::ValueTree expected ("expected");
        Service::VariantManager::storeStateInSlot (expected, liveStateOf (engine), nullptr);

        engine.variants.switchVariant ("A01", false);
        ASSERT_TRUE (runMessageLoopUntilIdle());

        EXPECT_EQ (childrenText (expected) != childrenText (before), c.changesLive);
        EXPECT_EQ (childrenText (slotOf (engine, "A02")), childrenText (expected));
    }
}
