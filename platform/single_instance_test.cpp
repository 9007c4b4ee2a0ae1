#include "platform/single_instance.h"

#include "platform/errors.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

// Points XDG_RUNTIME_DIR at a temporary folder for the test and restores it afterwards.
class LockFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
        {
            saved_ = old;
        }
        setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (saved_)
        {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        }
        else
        {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    TestTempFolder temp_;
    std::optional<std::string> saved_;
};

// Lock files are held per open file, so holders inside one process behave like processes.
TEST_F(LockFolder, NameExistsWhileAnyHolderLives)
{
    std::optional<NamedMutex> first = CreateNamedMutex("Global\\KorvanTestMutex");
    EXPECT_TRUE(first->held());
    EXPECT_EQ(first->lastError(), kErrorSuccess);
    EXPECT_TRUE(std::filesystem::exists(temp_ / "Global-KorvanTestMutex.lock"));

    std::optional<NamedMutex> second = CreateNamedMutex("Global\\KorvanTestMutex");
    EXPECT_TRUE(second->held()); // a refused start still holds its share, as a handle would
    EXPECT_EQ(second->lastError(), kErrorAlreadyExists);
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);

    EXPECT_EQ(CreateNamedMutex("Global\\OtherName").lastError(), kErrorSuccess);

    first.reset(); // the first creator ends; the second holder keeps the name alive
    EXPECT_EQ(CreateNamedMutex("Global\\KorvanTestMutex").lastError(), kErrorAlreadyExists);
    second.reset();
    EXPECT_EQ(CreateNamedMutex("Global\\KorvanTestMutex").lastError(), kErrorSuccess);
}

// A name's files go only while nobody holds it; a later creation makes them again and works.
TEST_F(LockFolder, RemovingTheFilesOfAFreeName)
{
    const std::filesystem::path lock = temp_ / "Local-KorvanTestMutex.lock";
    const std::filesystem::path guard = temp_ / "Local-KorvanTestMutex.guard";
    std::optional<NamedMutex> held = CreateNamedMutex("Local\\KorvanTestMutex");
    EXPECT_FALSE(RemoveNamedMutexFiles("Local\\KorvanTestMutex"));
    EXPECT_TRUE(std::filesystem::exists(lock));
    held.reset();
    EXPECT_TRUE(RemoveNamedMutexFiles("Local\\KorvanTestMutex"));
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_FALSE(std::filesystem::exists(guard));
    EXPECT_TRUE(RemoveNamedMutexFiles("Local\\KorvanTestMutex")) << "nothing to remove is no failure";
    held = CreateNamedMutex("Local\\KorvanTestMutex");
    EXPECT_EQ(held->lastError(), kErrorSuccess);
    EXPECT_EQ(CreateNamedMutex("Local\\KorvanTestMutex").lastError(), kErrorAlreadyExists);
}

// Each failure is its own answer, and none of them claims another holder: a link or a file
// of another kind under the lock's name, or a lock file that cannot be opened.
TEST_F(LockFolder, FailuresAreNeverAnotherHolder)
{
    const std::filesystem::path lock = temp_ / "Global-KorvanTestMutex.lock";
    std::filesystem::create_symlink(temp_ / "elsewhere", lock);
    NamedMutex linked = CreateNamedMutex("Global\\KorvanTestMutex");
    EXPECT_FALSE(linked.held());
    EXPECT_EQ(linked.lastError(), kErrorCantResolveFilename);
    EXPECT_EQ(linked.lockPath(), lock);
    EXPECT_FALSE(std::filesystem::exists(temp_ / "elsewhere")); // the link was not followed

    std::filesystem::remove(lock);
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(CreateNamedMutex("Global\\KorvanTestMutex").lastError(), kErrorBadFileType);

    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    const NamedMutex folder = CreateNamedMutex("Global\\KorvanTestMutex");
    EXPECT_FALSE(folder.held());
    EXPECT_NE(folder.lastError(), kErrorAlreadyExists);
    EXPECT_NE(folder.lastError(), kErrorSuccess);
}

TEST_F(LockFolder, AMissingRuntimeFolderIsMadePrivate)
{
    const std::filesystem::path runtime = temp_ / "run" / "user";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const NamedMutex mutex = CreateNamedMutex("Global\\KorvanTestMutex");
    EXPECT_TRUE(mutex.held());
    EXPECT_EQ(mutex.lastError(), kErrorSuccess);
    EXPECT_TRUE(std::filesystem::is_regular_file(runtime / "Global-KorvanTestMutex.lock"));
    EXPECT_EQ(std::filesystem::status(runtime).permissions(), std::filesystem::perms::owner_all);
}

} // namespace
} // namespace platform
