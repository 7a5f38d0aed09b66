/*
 * Checks cached ValueTree properties whose numbers sit in an atomic wrapper, so that another
 * thread can read them while the message thread writes. The typed tests run the same binding,
 * removal, undo and write steps for each kind of value, on a node that holds one property and
 * lacks another. Plain tests then cover unbound defaults, copying, comparing and conversion to and
 * from juce::var. The last test reads from a worker during writes and counts values that were
 * never written.
 */
#include "Utility/AtomicWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // The two overloads let the typed tests compare every kind in the same way: numbers are
    // unwrapped, text passes through.
    template <typename Number>
    Number plain (const AtomicWrapper<Number>& wrapper) { return wrapper.get(); }

    juce::String plain (const juce::String& text) { return text; }

    // Per kind: the value the fixture node stores, the default, and another value to write.
    struct IntKind
    {
        using Cached = CachedInt;
        static constexpr std::int32_t stored = 42, fallback = 7, other = -3;
    };

    struct FloatKind
    {
        using Cached = CachedFloat;
        // These fractions are exact in binary, so the trip through a juce::var, which holds a
        // double, returns the same float and EXPECT_EQ can compare exactly.
        static constexpr float stored = 0.25f, fallback = 110.0f, other = -0.5f;
    };

    struct Int64Kind
    {
        // Beyond 32 bits, so a value cut to an int would show.
        using Cached = CachedInt64;
        static constexpr juce::int64 stored = 0x7FFFFFFF12345678, fallback = -1, other = -0x100000005;
    };

    struct TextKind
    {
        using Cached = CachedText;
        static inline const juce::String stored = "Port A", fallback = "none", other = "Port B";
    };

    const juce::Identifier present ("present"), absent ("absent");

    /** A node that holds Kind's stored value under "present" and nothing under "absent". */
    template <typename Kind>
    juce::ValueTree makeNode()
    {
        juce::ValueTree node ("fixture");
        node.setProperty (present, Kind::stored, nullptr);
        return node;
    }
}

template <typename Kind>
class CachedValueOverANode : public ::testing::Test
{
protected:
    juce::ValueTree node = makeNode<Kind>();
    juce::UndoManager undoManager;
};

using CachedKinds = ::testing::Types<IntKind, FloatKind, Int64Kind, TextKind>;
TYPED_TEST_SUITE (CachedValueOverANode, CachedKinds);

TYPED_TEST (CachedValueOverANode, BindingReadsThePropertyOrTheDefaultAndNeverWritesTheTree)
{
    // A ValueTree is a reference to shared data, so a deep copy is needed; a plain copy would be
    // compared with itself.
    const auto before = this->node.createCopy();
    typename TypeParam::Cached stored, missing;
    stored.referTo (this->node, present, &this->undoManager, TypeParam::fallback);
    missing.referTo (this->node, absent, &this->undoManager, TypeParam::fallback);

    EXPECT_EQ (plain (stored.get()), TypeParam::stored);
    EXPECT_EQ (plain (missing.get()), TypeParam::fallback);
    EXPECT_TRUE (this->node.isEquivalentTo (before));
    EXPECT_FALSE (this->undoManager.canUndo());
}

TYPED_TEST (CachedValueOverANode, RemovingFallsBackAtOnceAndUndoRereadsTheProperty)
{
    typename TypeParam::Cached cached;
    cached.referTo (this->node, present, &this->undoManager, TypeParam::fallback);

    this->undoManager.beginNewTransaction();
    // The cached value is not bound again here: it must follow the tree's change messages, both
    // for the removal and for the undo.
    this->node.removeProperty (present, &this->undoManager);
    EXPECT_EQ (plain (cached.get()), TypeParam::fallback);

    ASSERT_TRUE (this->undoManager.undo());
    EXPECT_EQ (plain (cached.get()), TypeParam::stored);
}

TYPED_TEST (CachedValueOverANode, WritingTheSameValueTwiceIsOneUndoStep)
{
    typename TypeParam::Cached cached;
    cached.referTo (this->node, present, &this->undoManager, TypeParam::fallback);

    // Each write gets its own transaction, so a second recorded write would need a second undo.
    // The single undo below must already bring back the stored value and leave nothing to undo.
    for (int write = 0; write < 2; ++write)
    {
        this->undoManager.beginNewTransaction();
        cached.setValue (TypeParam::other, &this->undoManager);
    }

    EXPECT_EQ (this->node[present], juce::var (TypeParam::other));
    ASSERT_TRUE (this->undoManager.undo());
    EXPECT_EQ (plain (cached.get()), TypeParam::stored);
    EXPECT_FALSE (this->undoManager.canUndo());
}

TYPED_TEST (CachedValueOverANode, WritingTheDefaultOnANodeWithoutThePropertyWritesIt)
{
    typename TypeParam::Cached cached;
    cached.referTo (this->node, absent, &this->undoManager, TypeParam::fallback);

    this->undoManager.beginNewTransaction();
    // The cached value already equals the fallback, so a write skipped on equality alone would
    // leave the node without the property.
    cached.setValue (TypeParam::fallback, &this->undoManager);

    EXPECT_EQ (this->node[absent], juce::var (TypeParam::fallback));
    EXPECT_TRUE (this->undoManager.canUndo());
}

TEST (AtomicWrapper, UnboundValuesReadTheirPresetDefaultUntilBound)
{
    CachedInt cached;
    EXPECT_EQ (cached.get().get(), 0);

    setUnboundDefault (cached, 100);
    EXPECT_EQ (cached.get().get(), 100);

    // Binding without a default of its own keeps falling back on the preset one.
    auto node = juce::ValueTree ("step");
    // The preset default is handed back in as the binding's default, so the missing "prob" still
    // reads 100.
    cached.referTo (node, "prob", nullptr, cached.getDefault());
    EXPECT_EQ (cached.get().get(), 100);
}

TEST (AtomicWrapper, CopiesAndComparesThroughItsValue)
{
    AtomicWrapper<std::int64_t> first (0x100000002);
    AtomicWrapper<std::int64_t> second (first);
    EXPECT_TRUE (first == second);

    // Assigning to the copy must leave the first wrapper as it was: each holds its own value.
    second = (std::int64_t) 5;
    EXPECT_TRUE (first != second);

    first = second;
    EXPECT_EQ (first.get(), 5);

    EXPECT_EQ (juce::VariantConverter<AtomicWrapper<float>>::fromVar (juce::var (0.75)).get(), 0.75f);
    EXPECT_EQ (juce::VariantConverter<AtomicWrapper<std::int32_t>>::toVar (AtomicWrapper<std::int32_t> (-9)), juce::var (-9));
}

namespace
{
    /** A worker reads the cached value without pause while this thread writes a and b in turn;
        returns how many reads saw anything else. */
    template <typename Number>
    int tornReadsWhileWriting (Number a, Number b)
    {
        juce::ValueTree node ("fixture");
        juce::CachedValue<AtomicWrapper<Number>> cached;
        // The node lacks the property, so reads before the first write give the default a, which
        // counts as a valid value.
        cached.referTo (node, present, nullptr, a);

        std::atomic<bool> started { false }, finished { false };
        std::atomic<int> torn { 0 };

        std::thread reader ([&]
        {
            started = true;

            while (! finished)
            {
                const auto seen = cached.get().get();

                if (seen != a && seen != b)
                    ++torn;
            }
        });

        // Waits until the worker runs; otherwise the writes could be over before its first read.
        while (! started)
            std::this_thread::yield();

        // Starts with b at i = 0 and alternates, so each write changes the value.
        for (int i = 0; i < 20000; ++i)
            cached.setValue ((i & 1) != 0 ? a : b, nullptr);

        finished = true;
        // The worker uses this function's locals by reference, so it must end before they go and
        // before the count is final.
        reader.join();
        return torn;
    }
}

TEST (AtomicWrapperConcurrency, AReaderSeesTheOldOrTheNewValueWhileTheMessageThreadWrites)
{
    EXPECT_EQ (tornReadsWhileWriting<std::int32_t> (1, -1), 0);
    EXPECT_EQ (tornReadsWhileWriting<float> (1.5f, -2.25f), 0);
    // Both 32-bit halves differ between the two values, so a mix shows: the upper half of the
    // first with the lower half of the second gives 0x0000000100000001, which is neither.
    EXPECT_EQ (tornReadsWhileWriting<std::int64_t> (0x0000000100000002, 0x7FFFFFFE00000001), 0);
}
