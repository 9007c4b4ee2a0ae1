/*
 * Checks that different names of one file give one identity, and that a path that is not there is
 * told apart from other failures. The files are real ones in a temporary folder.
 */
#include "platform/file_identity.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform
{
namespace
{

TEST(FileIdentity, NamesOfOneFileShareItsIdentity)
{
    TestTempFolder folder;
    std::ofstream(folder / "a") << "a";
    std::ofstream(folder / "b") << "b";
    std::filesystem::create_hard_link(folder / "a", folder / "hard");
    std::filesystem::create_symlink(folder / "a", folder / "soft");

    const PathIdentity a = QueryPathIdentity(folder / "a");
    ASSERT_EQ(a.result, PathIdentityResult::Found);
    // A hard link shares the inode, while the symbolic link matches because the query follows it.
    EXPECT_EQ(QueryPathIdentity(folder / "hard").identity, a.identity);
    EXPECT_EQ(QueryPathIdentity(folder / "soft").identity, a.identity);
    EXPECT_NE(QueryPathIdentity(folder / "b").identity, a.identity);

    const File file = File::open(folder / "hard", File::Access::Read, File::Disposition::OpenExisting);
    EXPECT_EQ(QueryFileIdentity(file), a.identity);
    // A default File holds no open handle, so there is nothing to ask.
    EXPECT_FALSE(QueryFileIdentity(File()).has_value());
}

TEST(FileIdentity, MissingFileOrParent)
{
    TestTempFolder folder;
    std::ofstream(folder / "file") << "x";
    EXPECT_EQ(QueryPathIdentity(folder / "none").result, PathIdentityResult::Missing);
    // A missing parent fails with ENOENT.
    EXPECT_EQ(QueryPathIdentity(folder / "none" / "x").result, PathIdentityResult::Missing);
    // A regular file used as a parent fails with ENOTDIR instead, and must read as Missing too.
    EXPECT_EQ(QueryPathIdentity(folder / "file" / "x").result, PathIdentityResult::Missing);
}

} // namespace
} // namespace platform
