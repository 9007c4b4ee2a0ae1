/*
 * Checks the link-refusing opens, the facts and locks of open files, and the link queries against
 * real files, links and folders. Each test builds its own entries in a TestTempFolder. The last
 * error is read straight after the call it belongs to, before another call can replace it.
 */
#include "platform/fs_beneath.h"

#include "platform/errors.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform
{
namespace
{

// The stream is a temporary, so the file is written and closed by the end of the statement and the
// next line sees the full content.
void Touch(const std::filesystem::path& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(OpenBeneath, OpensAndCreatesBelowTheRootButCrossesNoLink)
{
    TestTempFolder temp;
    const std::filesystem::path root = temp / "root";
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(temp / "outside");
    Touch(root / "a" / "file", "inside");
    Touch(temp / "outside" / "secret", "secret");
    // The links lead to entries that exist, so an open that fails below was refused and did not
    // merely find nothing.
    std::filesystem::create_directory_symlink(temp / "outside", root / "linkdir");
    std::filesystem::create_symlink(temp / "outside" / "secret", root / "a" / "linkfile");
    std::filesystem::create_directory_symlink(root, temp / "rootlink");

    File read = OpenBeneath(root, "a/file", File::Access::Read, File::Disposition::OpenExisting);
    ASSERT_TRUE(read.valid());
    char buffer[16] = {};
    // "inside" has 6 bytes, so the count also shows that the right file was opened.
    EXPECT_EQ(read.read(buffer, sizeof buffer), 6u);

    File created = OpenBeneath(root, "a/new", File::Access::Write, File::Disposition::CreateAlways);
    EXPECT_TRUE(created.valid());
    EXPECT_TRUE(std::filesystem::exists(root / "a" / "new"));

    struct Case
    {
        std::filesystem::path root;
        std::filesystem::path relative;
    };
    // In order: a link as a folder on the way, a link as the file itself, a climb out with "..",
    // an absolute path, and a root that is itself a link.
    for (const Case& refused : {Case{root, "linkdir/secret"}, Case{root, "a/linkfile"}, Case{root, "../outside/secret"},
                                Case{root, temp / "outside" / "secret"}, Case{temp / "rootlink", "a/file"}})
    {
        File file = OpenBeneath(refused.root, refused.relative, File::Access::Read, File::Disposition::OpenExisting);
        EXPECT_FALSE(file.valid()) << refused.root << " " << refused.relative;
    }
    File missing = OpenBeneath(root, "a/none", File::Access::Read, File::Disposition::OpenExisting);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(OpenNoFollow, RefusesALinkAsTheLastComponent)
{
    TestTempFolder temp;
    Touch(temp / "target");
    std::filesystem::create_symlink(temp / "target", temp / "link");
    // OpenAlways may create or open, so this shows that neither happens through a link. The same
    // call on the target succeeds, which leaves the link as the only reason for the refusal.
    EXPECT_FALSE(OpenNoFollow(temp / "link", File::Access::Write, File::Disposition::OpenAlways).valid());
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(OpenNoFollow(temp / "target", File::Access::Write, File::Disposition::OpenAlways).valid());
}

TEST(OpenFileFacts, CountLinksAndLockExclusively)
{
    TestTempFolder temp;
    Touch(temp / "one");
    File file = OpenNoFollow(temp / "one", File::Access::ReadWrite, File::Disposition::OpenExisting);
    ASSERT_TRUE(file.valid());
    std::optional<OpenFileFacts> facts = QueryOpenFileFacts(file);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->regular);
    EXPECT_EQ(facts->linkCount, 1u);
    std::filesystem::create_hard_link(temp / "one", temp / "two");
    // The count rises from 1 to 2 through the descriptor opened before the second name existed.
    EXPECT_EQ(QueryOpenFileFacts(file)->linkCount, 2u);
    EXPECT_FALSE(QueryOpenFileFacts(File()));

    EXPECT_TRUE(TryLockExclusive(file));
    // A separate open of the same file conflicts with the first even in one process, so no child
    // process is needed here.
    File second = OpenNoFollow(temp / "one", File::Access::ReadWrite, File::Disposition::OpenExisting);
    EXPECT_FALSE(TryLockExclusive(second));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    // Closing the holder releases its lock, and the second open can then take it.
    file.close();
    EXPECT_TRUE(TryLockExclusive(second));
}

TEST(LinkState, TellsLinksFromPlainAndMissingEntries)
{
    TestTempFolder temp;
    Touch(temp / "plain");
    // The target does not exist, so a query that followed the link would report Missing instead of
    // Link.
    std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");
    EXPECT_EQ(QueryLinkState(temp / "plain"), LinkState::Plain);
    EXPECT_EQ(QueryLinkState(temp.path()), LinkState::Plain);
    EXPECT_EQ(QueryLinkState(temp / "dangling"), LinkState::Link);
    EXPECT_EQ(QueryLinkState(temp / "none"), LinkState::Missing);
    // A path below a plain file fails with ENOTDIR rather than ENOENT and still counts as Missing.
    EXPECT_EQ(QueryLinkState(temp / "plain" / "below"), LinkState::Missing);
    EXPECT_TRUE(FreeBytesAvailable(temp.path()));
    EXPECT_FALSE(FreeBytesAvailable(temp / "none"));
}

} // namespace
} // namespace platform
