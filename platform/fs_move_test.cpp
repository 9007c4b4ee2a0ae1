/*
 * Checks that a move onto an existing target is refused and that a move to a free name succeeds,
 * using the write-through form, which passes through MoveFileNoReplace.
 */
#include "platform/fs_move.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace platform
{
namespace
{

TEST(FsMove, MovesButNeverReplaces)
{
    TestTempFolder temp;
    ASSERT_TRUE(WriteFileAtomically(temp / "a", std::string_view("one")));
    ASSERT_TRUE(WriteFileAtomically(temp / "b", std::string_view("two")));

    EXPECT_FALSE(MoveFileWriteThrough(temp / "a", temp / "b"));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    // The refused move must leave both files as they were.
    EXPECT_EQ(ReadWholeFileText(temp / "a"), "one");
    EXPECT_EQ(ReadWholeFileText(temp / "b"), "two");

    EXPECT_TRUE(MoveFileWriteThrough(temp / "a", temp / "c"));
    EXPECT_FALSE(std::filesystem::exists(temp / "a"));
    EXPECT_EQ(ReadWholeFileText(temp / "c"), "one");

    // A missing source has its own error, distinct from a taken target.
    EXPECT_FALSE(MoveFileWriteThrough(temp / "missing", temp / "d"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

} // namespace
} // namespace platform
