/*
 * Checks RhythmModelTable, which maps byte-string keys to lists of weighted outcomes. Tests add
 * keys, then look them up again through find, which tells a key that is not held from one held
 * with an empty list. They cover unusual keys, refused additions, growth over thousands of keys
 * and a table that holds nothing. Most lookups go through foundOf, which turns the result into
 * text so that a failure shows the outcomes.
 */
#include "Service/Models/RhythmModelTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
    using selkor::RhythmModelTable;
    using selkor::RhythmOutcomes;

    /** "symbol:weight " for each outcome, or "<none>" when the key is not held. */
    std::string foundOf (const RhythmModelTable& table, std::string_view key)
    {
        const auto found = table.find (key);

        if (! found.has_value())
            return "<none>";

        std::string text;

        // Weights are cut to whole numbers here, so the cases that compare this text use whole
        // weights.
        for (const auto& outcome : *found)
            text += std::string (1, (char) outcome.symbol) + ":" + std::to_string ((int) outcome.weight) + " ";

        return text;
    }

    /** A key of length characters, its last ones giving it apart from the others. */
    std::string keyOfLength (size_t length, int variant)
    {
        // The last three characters are the variant's octal digits, lowest digit last: length 5
        // and variant 10 give "00012". Shorter keys keep only the lowest digits, and variants 512
        // apart look alike, so different variants can give the same key.
        auto key = std::string (length, '0');

        for (size_t i = 0; i < key.size() && i < 3; ++i)
            key[key.size() - 1 - i] = (char) ('0' + (variant >> (3 * i)) % 8);

        return key;
    }
}

TEST (RhythmModelTable, ShortLongAndEmptyKeysAreFoundWithTheirOwnOutcomesAndOthersAreNot)
{
    struct Case
    {
        std::string key;
        RhythmOutcomes outcomes;
        std::string expected;
    };

    // The empty key, keys either side of the length a slot holds itself, ones that share that
    // length's worth of characters and differ after it, a byte 0 inside, and the longest a file
    // can store.
    const std::vector<Case> cases {
        { "", { { '0', 3.0f } }, "0:3 " },
        { "^", { { '1', 1.0f }, { '2', 2.0f } }, "1:1 2:2 " },
        { "^1000-0100-", { { '3', 4.0f } }, "3:4 " },
        { "^1000-0100-0", { { '4', 5.0f } }, "4:5 " },
        { "^1000-0100-01", { { '5', 6.0f } }, "5:6 " },
        { "^1000-0100-02", { { '6', 7.0f } }, "6:7 " },
        { std::string ("a\0b", 3), { { '7', 8.0f } }, "7:8 " },
        { std::string (255, 'x'), { { '8', 9.0f } }, "8:9 " },
        { "-", {}, "" },
    };

    RhythmModelTable table;

    // Everything is added before the first lookup, so each key is searched for among all the
    // others.
    for (const auto& c : cases)
        EXPECT_TRUE (table.add (c.key, c.outcomes)) << c.key;

    EXPECT_EQ (table.size(), cases.size());
    EXPECT_EQ (table.longestKeyLength(), (size_t) 255);

    for (const auto& c : cases)
        EXPECT_EQ (foundOf (table, c.key), c.expected) << c.key;

    // Near misses of held keys: another last character, a shorter prefix, one x fewer. "a" is what
    // "a\0b" would shrink to if a key ended at its first zero byte, and "a\0c" differs from it
    // only after that byte.
    for (const auto& absent : { std::string ("^1000-0100-03"), std::string ("^1000-0100"), std::string ("a"),
                                std::string (254, 'x'), std::string ("a\0c", 3), std::string ("--") })
        EXPECT_EQ (foundOf (table, absent), "<none>") << absent;
}

TEST (RhythmModelTable, AKeyHeldAlreadyKeepsItsFirstOutcomesAndOverlongInputIsRefused)
{
    // The refused additions must leave no trace: the size stays at the two accepted keys, and the
    // longest length at 2, not 256.
    RhythmModelTable table;
    EXPECT_TRUE (table.add ("^1", { { '1', 1.0f } }));
    EXPECT_FALSE (table.add ("^1", { { '2', 2.0f } }));
    EXPECT_FALSE (table.add (std::string (256, 'x'), { { '3', 3.0f } }));
    EXPECT_FALSE (table.add ("^2", RhythmOutcomes (RhythmModelTable::maxOutcomes + 1)));
    EXPECT_TRUE (table.add ("^3", RhythmOutcomes (RhythmModelTable::maxOutcomes)));

    EXPECT_EQ (foundOf (table, "^1"), "1:1 ");
    // Looking up a key too long to be stored is allowed and simply finds nothing.
    EXPECT_EQ (foundOf (table, std::string (256, 'x')), "<none>");
    EXPECT_EQ (foundOf (table, "^2"), "<none>");
    EXPECT_EQ (table.find ("^3")->size(), RhythmModelTable::maxOutcomes);
    EXPECT_EQ (table.size(), (size_t) 2);
    EXPECT_EQ (table.longestKeyLength(), (size_t) 2);
}

TEST (RhythmModelTable, ThousandsOfKeysStayFoundAsTheTableGrowsOrWasReservedForThem)
{
    // Short and long keys mixed, so that both kinds move when the slots are laid out again.
    for (const auto reserved : { (size_t) 0, (size_t) 5000 })
    {
        RhythmModelTable table;
        // Reserving 0 makes the table grow while keys are added; reserving 5000 covers every
        // addition in advance. Both must give the same lookups.
        table.reserve (reserved);
        std::map<std::string, int> added;

        for (int i = 0; i < 5000; ++i)
        {
            const auto key = keyOfLength ((size_t) (1 + i % 20), i);

            // Keys repeat: i = 40 makes "0" again, as i = 0 did. Only accepted additions go into
            // the map, so it remembers the first index for each key, the one whose outcome the
            // table must still hold.
            if (table.add (key, { { (std::uint8_t) ('0' + i % 10), (float) i } }))
                added.emplace (key, i);
        }

        EXPECT_EQ (table.size(), added.size());

        for (const auto& [key, i] : added)
        {
            const auto found = table.find (key);
            ASSERT_TRUE (found.has_value()) << key;
            ASSERT_EQ (found->size(), (size_t) 1);
            EXPECT_EQ (found->front().symbol, '0' + i % 10) << key;
            EXPECT_EQ (found->front().weight, (float) i) << key;
        }

        // The loop makes lengths 1 to 20, so a key of 21 characters cannot have been added.
        EXPECT_FALSE (table.find (std::string (21, '0')).has_value());
    }
}

TEST (RhythmModelTable, AnEmptyTableFindsNothing)
{
    // Nothing is ever added, so even the empty key, which is valid elsewhere, must not match.
    const RhythmModelTable table;
    EXPECT_FALSE (table.find ("").has_value());
    EXPECT_FALSE (table.find ("^").has_value());
    EXPECT_EQ (table.longestKeyLength(), (size_t) 0);
}
