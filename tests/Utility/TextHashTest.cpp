/*
 * Pins the hashes to fixed FNV-1a values; passing an earlier result as the third argument
 * continues it, so "a" then "b" equals "ab".
 */
#include "Utility/TextHash.h"

#include <gtest/gtest.h>

TEST (TextHash, The64BitFormIsFnv1aAndChainsOverPieces)
{
    EXPECT_EQ (Utility::fnv1a64 ("", 0), 14695981039346656037ull);
    EXPECT_EQ (Utility::fnv1a64 ("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (Utility::fnv1a64 ("b", 1, Utility::fnv1a64 ("a", 1)), Utility::fnv1a64 ("ab", 2));
    EXPECT_EQ (Utility::fnv1a ("a"), 0xe40c292cu) << "the 32-bit form is unchanged";
}
