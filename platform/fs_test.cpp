/*
 * Checks the file layer against real files, folders, FIFOs and links: how opens report their
 * outcome, positional and appending access, bounded reads, atomic replacement, folder creation and
 * owner-only permissions. PutFile and Contents set up and read back files through the same layer.
 * The last error is checked straight after the call it belongs to, since a later call may change
 * it.
 */
#include "platform/fs.h"

#include "platform/errors.h"
#include "platform/test_temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace platform
{
namespace
{

// A failed ASSERT here leaves only this helper; the test is marked as failed but runs on.
void PutFile(const std::filesystem::path& path, std::string_view bytes)
{
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

// A file that cannot be read yields a marker text, so the comparison fails with a readable message
// instead of touching an empty optional.
std::string Contents(const std::filesystem::path& path)
{
    return ReadWholeFileText(path).value_or("<missing>");
}

TEST(Fs, DispositionsFollowCreateFileRules)
{
    TestTempFolder temp;
    const auto existing = temp / "existing.txt";
    PutFile(existing, "old");

    File file = File::open(existing, File::Access::Write, File::Disposition::CreateNew);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(GetLastError(), kErrorFileExists);

    file = File::open(temp / "missing.txt", File::Access::Read, File::Disposition::OpenExisting);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);

    // A missing folder on the way is reported as a missing path, unlike the missing file above.
    file = File::open(temp / "no-folder" / "x.txt", File::Access::Write, File::Disposition::CreateAlways);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);

    // The system would open a folder for reading, so the refusal has to come from the file layer.
    file = File::open(temp.path(), File::Access::Read, File::Disposition::OpenExisting);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);

    file = File::open(existing, File::Access::ReadWrite, File::Disposition::OpenAlways);
    ASSERT_TRUE(file.valid());
    // The open succeeds and still reports that the file was there, as CreateFileW does. The size
    // of 3 shows that "old" was not cut off.
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(file.size(), 3u);
    file.close();

    file = File::open(existing, File::Access::Write, File::Disposition::CreateAlways);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    // CreateAlways gives the same code but empties the file.
    EXPECT_EQ(file.size(), 0u);

    file = File::open(temp / "fresh.txt", File::Access::Write, File::Disposition::OpenAlways);
    ASSERT_TRUE(file.valid());
    // The open before left "already exists" behind, so a new file must reset the last error to
    // success.
    EXPECT_EQ(GetLastError(), kErrorSuccess);
    EXPECT_TRUE(file.isRegularFile());
    // The descriptor must not be passed on to programs started by exec.
    EXPECT_NE(fcntl(file.nativeHandle(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(Fs, PositionalReadsWritesAndAppend)
{
    TestTempFolder temp;
    const auto path = temp / "data.bin";
    File file = File::open(path, File::Access::ReadWrite, File::Disposition::CreateNew);
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(file.write("hello world"));
    // Offset 6 is the "w" of "hello world", so the 5 bytes replace exactly the second word.
    ASSERT_TRUE(file.writeAt(6, "WORLD", 5));
    ASSERT_TRUE(file.startWriteBack(0, 11));
    char buffer[16] = {};
    EXPECT_EQ(file.readAt(6, buffer, sizeof buffer), 5u); // short at the end
    EXPECT_EQ(std::string(buffer, 5), "WORLD");
    // Reading beyond the end gives 0 bytes.
    EXPECT_EQ(file.readAt(100, buffer, 4), 0u);
    // Cuts the file back to "hello", the text that the appends below build on.
    ASSERT_TRUE(file.truncate(5));
    ASSERT_TRUE(file.flush());
    file.close();
    EXPECT_FALSE(file.startWriteBack(0, 5));

    File appender = File::open(path, File::Access::Append, File::Disposition::OpenExisting);
    ASSERT_TRUE(appender.valid());
    ASSERT_TRUE(appender.write("+1"));
    File second = File::open(path, File::Access::Append, File::Disposition::OpenExisting);
    ASSERT_TRUE(second.write("+2"));
    // The file has grown through the second handle since this one last wrote. Appending must go to
    // the current end, 9; a handle that kept its own end, 7, would overwrite "+2".
    ASSERT_TRUE(appender.write("+3"));
    EXPECT_EQ(Contents(path), "hello+1+2+3");

    File reader = File::open(path, File::Access::Read, File::Disposition::OpenExisting);
    EXPECT_EQ(reader.read(buffer, 5), 5u);
    // Of the 11 bytes the first read took 5, so 6 remain although the buffer asks for 16.
    EXPECT_EQ(reader.read(buffer, sizeof buffer), 6u);
    EXPECT_FALSE(reader.write("x")); // opened for reading only
}

TEST(Fs, WholeFileReadsSizelessFiles)
{
    // Files in /proc report a size of 0 yet have content, so a reader that trusted the size would
    // return nothing.
    const auto status = ReadWholeFileText("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Pid:"), std::string::npos);
    EXPECT_FALSE(ReadWholeFile("/nonexistent/file").has_value());
}

// A FIFO without a writer would block a plain open and an endless device would grow the
// buffer without end; both fail at once, as do files over the bound.
TEST(Fs, RegularFileReadsRefuseOtherKindsAndLargeFiles)
{
    TestTempFolder folder;
    PutFile(folder / "small.ini", "12345");
    ASSERT_EQ(mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
    std::filesystem::create_symlink(folder / "small.ini", folder / "link.ini");
    // The bound is inclusive: the 5 bytes of small.ini pass with a limit of 5 and fail with 4.
    // Links are followed here, so link.ini is read, and zero.ini is refused for the device it
    // leads to.
    const struct
    {
        const char* name;
        std::uint64_t limit;
        std::optional<std::string> content;
        std::uint32_t error;
    } cases[] = {
        {"small.ini", 5, "12345", kErrorSuccess},
        {"small.ini", 4, std::nullopt, kErrorFileTooLarge},
        {"link.ini", 5, "12345", kErrorSuccess},
        {"fifo.ini", 5, std::nullopt, kErrorBadFileType},
        {"zero.ini", 5, std::nullopt, kErrorBadFileType},
        {"missing.ini", 5, std::nullopt, kErrorFileNotFound},
        {"", 5, std::nullopt, kErrorAccessDenied}, // the folder itself
    };
    for (const auto& c : cases)
    {
        // A value that no case expects, so a call that forgot to set the last error would show up,
        // on success as well.
        SetLastError(12345);
        EXPECT_EQ(ReadRegularFileText(folder / c.name, c.limit), c.content) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(Fs, AtomicWritesReplaceAndLeaveNoTemporary)
{
    TestTempFolder temp;
    const auto path = temp / "settings.ini";
    PutFile(path, "first");
    PutFile(path, "second");
    EXPECT_EQ(Contents(path), "second");
    // The temporary stands beside the target under the same name plus ".tmp".
    EXPECT_EQ(QueryEntryKind(temp / "settings.ini.tmp"), EntryKind::None);

    // A target that cannot be replaced (a folder) keeps the folder and leaves no temporary.
    const auto folderTarget = temp / "taken";
    ASSERT_TRUE(CreateFolder(folderTarget));
    ASSERT_TRUE(CreateFolder(folderTarget / "inner"));
    EXPECT_FALSE(WriteFileAtomically(folderTarget, std::string_view("x")));
    EXPECT_EQ(QueryEntryKind(folderTarget), EntryKind::Directory);
    EXPECT_EQ(QueryEntryKind(temp / "taken.tmp"), EntryKind::None);
}

TEST(Fs, ReplaceFileReportsAMissingSource)
{
    TestTempFolder temp;
    PutFile(temp / "target", "kept");
    EXPECT_FALSE(ReplaceFileWriteThrough(temp / "absent", temp / "target"));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    // A failed replacement must not cost the target its content.
    EXPECT_EQ(Contents(temp / "target"), "kept");
    PutFile(temp / "source", "new");
    EXPECT_TRUE(ReplaceFileWriteThrough(temp / "source", temp / "target"));
    EXPECT_EQ(Contents(temp / "target"), "new");
}

TEST(Fs, FoldersAndEntryKinds)
{
    TestTempFolder temp;
    const auto nested = temp / "a" / "b" / "c";
    // CreateFolder makes one level only and fails as "a" and "b" are missing; CreateFolders makes
    // the whole chain.
    EXPECT_FALSE(CreateFolder(nested));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    EXPECT_TRUE(CreateFolders(nested));
    // A folder that already exists counts as success for both functions.
    EXPECT_TRUE(CreateFolders(nested));
    EXPECT_TRUE(CreateFolder(nested));
    PutFile(temp / "file", "x");
    // A file under that name is no folder, so this fails where an existing folder would pass.
    EXPECT_FALSE(CreateFolder(temp / "file"));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_FALSE(CreateFolders(temp / "file" / "below"));
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(QueryEntryKind(nested), EntryKind::Directory);
    EXPECT_EQ(QueryEntryKind(temp / "file"), EntryKind::File);
    EXPECT_EQ(QueryEntryKind(temp / "fifo"), EntryKind::Other);
    EXPECT_EQ(QueryEntryKind(temp / "none"), EntryKind::None);
    // An entry below a plain file cannot exist, so the answer is None rather than an error.
    EXPECT_EQ(QueryEntryKind(temp / "file" / "below"), EntryKind::None);
    EXPECT_TRUE(SyncDirectory(nested));
    EXPECT_FALSE(SyncDirectory(temp / "none"));
}

TEST(Fs, UniqueFoldersAreNewAndPrivate)
{
    TestTempFolder temp;
    // The same prefix twice must give two different folders.
    const std::optional<std::filesystem::path> first = CreateUniqueFolder(temp.path(), "run-");
    const std::optional<std::filesystem::path> second = CreateUniqueFolder(temp.path(), "run-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), temp.path());
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(first->filename().string().rfind("run-", 0), 0u);
    EXPECT_EQ(QueryEntryKind(*first), EntryKind::Directory);
    // Exactly the owner's read, write and search, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(*first).permissions(), std::filesystem::perms::owner_all);

    EXPECT_FALSE(CreateUniqueFolder(temp / "none", "run-"));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST(Fs, OwnerOnlyFilesAndFolders)
{
    namespace fs = std::filesystem;
    TestTempFolder temp;
    // An existing folder open to everyone is narrowed; a new one with its parents is made private.
    const auto shared = temp / "shared";
    ASSERT_TRUE(CreateFolder(shared));
    // Set explicitly to 0755, so the starting point does not depend on the umask of the test run.
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(CreateOwnerOnlyFolder(shared));
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(CreateOwnerOnlyFolder(temp / "a" / "b"));
    EXPECT_EQ(fs::status(temp / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);

    // A leftover temporary readable by all is not reused: the secret never sits in it.
    const auto secret = shared / "session.bin";
    // The += works on a copy of the path and appends to the file name, giving "session.bin.tmp";
    // secret itself is unchanged.
    PutFile(fs::path(secret) += ".tmp", "old");
    // Were this file written into and renamed, its open mode would end up on the target; the check
    // for 0600 below would catch that.
    fs::permissions(fs::path(secret) += ".tmp", fs::perms::all);
    ASSERT_TRUE(WriteOwnerOnlyFileAtomically(secret, "token"));
    EXPECT_EQ(Contents(secret), "token");
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(QueryEntryKind(fs::path(secret) += ".tmp"), EntryKind::None);
    // A file that was readable before is replaced by a private one.
    PutFile(temp / "open.bin", "x");
    // The mode must be that of the new file and not be carried over from the old one.
    ASSERT_TRUE(WriteOwnerOnlyFileAtomically(temp / "open.bin", "y"));
    EXPECT_EQ(fs::status(temp / "open.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A link or a file in the folder's place is refused, never followed or changed.
    fs::create_directory_symlink(shared, temp / "link");
    // The link leads to a folder that is already private, so only the link itself can be the
    // reason for the refusal.
    EXPECT_FALSE(CreateOwnerOnlyFolder(temp / "link"));
    EXPECT_FALSE(CreateOwnerOnlyFolder(secret));
    // An empty path names no folder and must fail as well.
    EXPECT_FALSE(CreateOwnerOnlyFolder({}));
}

} // namespace
} // namespace platform
