// The root layout, the store lock, the quarantine and the atomic writer.
#include "updater/fetch_test_site.h"

#include "updater/store_layout.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <chrono>
#include <thread>

namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The waits run on real time, so the short patience and the release after 300 ms decide which
// attempt succeeds.
TEST(StoreLock, SecondCommandWaitsThenTakesOrGivesUp)
{
    platform::TestTempFolder root;
    updater::PrepareRoot(root.path());
    auto first = updater::LockStore(root.path(), "fetch");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fs::exists(root / "State" / "lock"));
    // The first lock is still held, so the attempts at 0, 250 and 500 ms all fail and the last one
    // throws.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::LockStore(root.path(), "tidy", 500ms); }),
              "Another update of this install is still running. Try again when it has finished.");
    // verify and resolve read beside a running command.
    EXPECT_EQ(updater::LockStore(root.path(), "verify", 0ms), nullptr);
    // With no patience a real attempt would throw here, as the first lock is still held. Null
    // shows that the lock was not tried at all.
    EXPECT_EQ(updater::LockStore(root.path(), "resolve", 0ms), nullptr);

    // Only this thread touches first until the join. The release falls between two attempts of the
    // waiting command, which has to find the name gone and create the file again.
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        first.reset();
    });
    auto second = updater::LockStore(root.path(), "fetch", 5s);
    // Joined before the result is checked, because destroying a thread that can still be joined
    // ends the program.
    release.join();
    EXPECT_NE(second, nullptr);
    second.reset();
    EXPECT_FALSE(fs::exists(root / "State" / "lock")); // removed when released
}

TEST(StoreLock, FlatLayoutLocksInTheRootAndAFailureIsAnError)
{
    platform::TestTempFolder root;
    // This file marks the root as flat, so PrepareRoot makes no State folder and the lock file
    // goes straight into the root.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "state", "generation=0\n"));
    fs::create_directory(root / "State2");
    updater::PrepareRoot(root.path());
    EXPECT_FALSE(fs::exists(root / "State"));
    {
        auto lock = updater::LockStore(root.path(), "fetch");
        EXPECT_TRUE(fs::exists(root / "lock"));
    }
    // A lock that cannot be taken for another reason than another holder is not skipped.
    platform::TestTempFolder other;
    // This root was not prepared, so it has no State folder and the open fails. The error comes at
    // once, without using up the default patience of 30 seconds.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::LockStore(other.path(), "fetch"); }),
              "Cannot lock " + (other / "State" / "lock").string() + ".");
    // A leftover lock file blocks nobody.
    updater::PrepareRoot(other.path());
    ASSERT_TRUE(platform::WriteFileAtomically(other / "State" / "lock", "stale"));
    // With no patience the very first attempt must succeed: it is a held lock that blocks, not the
    // presence of the file or its content.
    EXPECT_NE(updater::LockStore(other.path(), "fetch", 0ms), nullptr);
}

TEST(StoreLayout, PrepareRefusesLinkedFoldersAndStoreChecksRoles)
{
    platform::TestTempFolder base;
    fs::create_directories(base / "elsewhere");
    fs::create_directories(base / "root");
    // Objects is the first folder PrepareRoot makes below the root, so the refusal comes before
    // Staging or State is created.
    fs::create_directory_symlink(base / "elsewhere", base / "root" / "Objects");
    EXPECT_THROW(updater::PrepareRoot(base / "root"), std::exception);
    EXPECT_FALSE(fs::exists(base / "elsewhere" / "x"));

    fs::create_directories(base / "install");
    fs::create_directories(base / "store");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckStoreAndInstall(base / "store", base / "missing"); }),
              "The install does not exist.");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckStoreAndInstall(base / "install", base / "install"); }),
              "The download store is an install, not a store.");
    // The accepted pair comes first, so each refusal after it is owed to the one entry added to
    // the store.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckStoreAndInstall(base / "store", base / "install"); }), "(no error)");
    fs::create_directories(base / "store" / "Runtime.next");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckStoreAndInstall(base / "store", base / "install"); }),
              "The download store is an install, not a store.");
    // Taken away again so that journal.log alone explains the next refusal. It marks the store as
    // a root that keeps its state flat, even though it is empty.
    fs::remove(base / "store" / "Runtime.next");
    ASSERT_TRUE(platform::WriteFileAtomically(base / "store" / "journal.log", ""));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::CheckStoreAndInstall(base / "store", base / "install"); }),
              "The download store is an install, not a store.");
}

TEST(Quarantine, NumbersNamesKeepsItPrivateAndSweepsOldEntries)
{
    platform::TestTempFolder root;
    updater::PrepareRoot(root.path());
    // The same name is set aside three times, with the round number as content, so the suffix
    // shows the order of arrival: x.partial.0 holds "0" and x.partial.2 holds "2".
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Staging" / "x.partial", std::to_string(i)));
        updater::QuarantineFile(root.path(), root / "Staging" / "x.partial");
    }
    updater::QuarantineFile(root.path(), root / "Staging" / "missing"); // nothing to do
    const fs::path folder = root / "Staging" / "Quarantine";
    EXPECT_EQ(updater::QuarantineFolder(root.path()), folder);
    EXPECT_EQ(platform::ReadWholeFileText(folder / "x.partial.0"), "0");
    EXPECT_EQ(platform::ReadWholeFileText(folder / "x.partial.2"), "2");
    // The mask leaves only the read, write and execute bits, which must grant everything to the
    // owner and nothing to others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    const auto now = fs::file_time_type::clock::now();
    // Ages of 13 and 15 days lie on either side of the 14-day limit. The sweep gets the same now,
    // so the time the test takes does not matter.
    fs::last_write_time(folder / "x.partial.0", now - 24h * 13);
    fs::last_write_time(folder / "x.partial.1", now - 24h * 15);
    updater::SweepQuarantine(root.path(), now);
    EXPECT_TRUE(fs::exists(folder / "x.partial.0"));
    EXPECT_FALSE(fs::exists(folder / "x.partial.1"));
    EXPECT_TRUE(fs::exists(folder / "x.partial.2"));
}

// The quarantine holds at most its limit: the newest files that fit, never one larger than it.
TEST(Quarantine, KeepsTheNewestFilesWithinItsLimit)
{
    platform::TestTempFolder root;
    updater::PrepareRoot(root.path());
    const fs::path folder = root / "Staging" / "Quarantine";
    const auto now = fs::file_time_type::clock::now();
    const auto put = [&](const char* name, std::size_t size, std::chrono::hours age)
    {
        const fs::path file = root / "Staging" / name;
        ASSERT_TRUE(platform::WriteFileAtomically(file, std::string(size, 'q')));
        // The age is set before the move, which keeps the write time, so files are ranked by when
        // they were written and not by when they were set aside.
        fs::last_write_time(file, now - age);
        updater::QuarantineFile(root.path(), file, 1000);
    };
    put("old", 400, 3h);
    put("mid", 400, 2h);
    EXPECT_TRUE(fs::exists(folder / "old.0") && fs::exists(folder / "mid.0"));
    // new and mid take 800 of the 1000 bytes, and old needs 400 where 200 are left, so old is
    // removed.
    put("new", 400, 1h);
    EXPECT_FALSE(fs::exists(folder / "old.0"));
    EXPECT_TRUE(fs::exists(folder / "mid.0") && fs::exists(folder / "new.0"));
    // One byte over the limit: it is the newest file, yet it is removed and uses none of the
    // limit, so mid and new both stay.
    put("huge", 1001, 0h);
    EXPECT_FALSE(fs::exists(folder / "huge.0"));
    EXPECT_TRUE(fs::exists(folder / "mid.0") && fs::exists(folder / "new.0"));
}

TEST(StoreLayout, MegabytesAndWriteFailures)
{
    EXPECT_EQ(updater::FormatMegabytes(0), "0 MB");
    EXPECT_EQ(updater::FormatMegabytes(1), "1 MB");
    EXPECT_EQ(updater::FormatMegabytes(1048576), "1 MB");
    EXPECT_EQ(updater::FormatMegabytes(1048577), "2 MB");

    platform::TestTempFolder root;
    // The parent folder does not exist, so the temporary file cannot be created. The message names
    // the target, not the temporary path.
    const fs::path target = root / "missing" / "state";
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::WriteFileAtomically(target, "x"); }), "Cannot write " + target.string());
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::RenameWriteThrough(root / "a", root / "b"); }), "Cannot rename a to b.");
    const std::string space = fetch_test::ErrorOf([&] {
        // Store and install are the same folder, so this takes the single-volume check with 2^62 +
        // 0 bytes, far more than a disk offers.
        updater::CheckFreeSpace(root.path(), std::uint64_t{1} << 62, root.path(), 0);
    });
    EXPECT_TRUE(space.starts_with("Not enough disk space for this update: it needs ")) << space;
    // The volume is named by its mount point, as the system's own mount table has it.
    std::string mount;
    // Asks the system for the mount point to check VolumeRootOf independently. If findmnt gives no
    // line, mount stays empty and the comparison is skipped.
    if (FILE* pipe = popen(("findmnt -n -o TARGET --target '" + root.path().string() + "'").c_str(), "r"))
    {
        char line[4096] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr)
        {
            mount = line;
            // Cuts the line end that fgets keeps. For a line holding nothing else the search gives
            // npos, and npos + 1 is 0, so the whole text is erased.
            mount.erase(mount.find_last_not_of("\n") + 1);
        }
        pclose(pipe);
    }
    if (!mount.empty())
    {
        // The words on both sides pin the whole name: a mount point of "/" would not match a
        // message that names "/tmp".
        EXPECT_NE(space.find(" free on " + mount + " and "), std::string::npos) << space;
    }
    EXPECT_TRUE(space.ends_with(" are free. Nothing was changed.")) << space;
}

} // namespace

namespace
{

TEST(StoreLayout, AtomicWritesFollowNoLinks)
{
    platform::TestTempFolder root;
    ASSERT_TRUE(platform::WriteFileAtomically(root / "outside", "keep"));
    // The link sits exactly where the writer puts its temporary file. Writing through it would
    // change outside, so the writer has to remove the link and create a file of its own.
    std::filesystem::create_symlink(root / "outside", root / "state.tmp");
    updater::WriteFileAtomically(root / "state", "new");
    EXPECT_EQ(platform::ReadWholeFileText(root / "outside"), "keep");
    EXPECT_EQ(platform::ReadWholeFileText(root / "state"), "new");
    EXPECT_FALSE(std::filesystem::exists(root / "state.tmp"));
}

} // namespace
