/*
 * Checks how the folder, temporary-folder and executable lookups react to the environment, to a
 * user-dirs.dirs file and to the path override. Variables and the override are shared by the whole
 * process, so each test puts back what it changed: ScopedEnv does so in its destructor, the
 * executable test by hand. The folder tests point HOME at a temporary folder, which keeps the
 * folders they create out of the real home.
 */
#include "platform/folders.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace platform
{
namespace
{

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv
{
  public:
    // A null value unsets the variable, which lets a test check a fallback even where the caller's
    // shell has it set. Only the name's pointer is kept, so the name must outlive the object, as
    // the literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
        {
            // Copied into a string because the setenv or unsetenv below may invalidate the pointer
            // from getenv.
            old_ = old;
        }
        if (value != nullptr)
        {
            setenv(name, value, 1);
        }
        else
        {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable was unset before, which differs from a variable set
        // to an empty value.
        if (old_)
        {
            setenv(name_, old_->c_str(), 1);
        }
        else
        {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, KnownFoldersFollowXdgAndHome)
{
    TestTempFolder temp;
    const std::string home = temp.path().string();
    ScopedEnv homeEnv("HOME", home.c_str());
    const std::string data = (temp / "data").string();
    ScopedEnv dataEnv("XDG_DATA_HOME", data.c_str());
    // A relative value is expected to be ignored, so RoamingAppData below resolves to .config
    // under HOME.
    ScopedEnv configEnv("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", nullptr);

    EXPECT_EQ(KnownFolderPath(KnownFolder::LocalAppData, false), temp / "data");
    EXPECT_EQ(QueryEntryKind(temp / "data"), EntryKind::None);
    EXPECT_EQ(KnownFolderPath(KnownFolder::LocalAppData, true), temp / "data");
    EXPECT_EQ(QueryEntryKind(temp / "data"), EntryKind::Directory);
    EXPECT_EQ(KnownFolderPath(KnownFolder::RoamingAppData, false), temp / ".config");
    EXPECT_EQ(KnownFolderPath(KnownFolder::Documents, true), temp / "Documents");
    EXPECT_EQ(QueryEntryKind(temp / "Documents"), EntryKind::Directory);

    // A regular file where a parent folder should be makes it impossible to create blocked/docs.
    ASSERT_TRUE(WriteFileAtomically(temp / "blocked", std::string_view("file")));
    const std::string blocked = (temp / "blocked" / "docs").string();
    // Destroyed before documentsEnv, so the variable goes back to unset first and then to its
    // original value.
    ScopedEnv blockedEnv("XDG_DOCUMENTS_DIR", blocked.c_str());
    EXPECT_FALSE(KnownFolderPath(KnownFolder::Documents, true).has_value());
}

TEST(Folders, PicturesAndDesktopComeFromTheUserDirsFile)
{
    TestTempFolder temp;
    const std::string home = temp.path().string();
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
    ScopedEnv picturesEnv("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(KnownFolderPath(KnownFolder::Pictures, false), temp / "Pictures");
    ASSERT_TRUE(CreateFolders(temp / ".config"));
    struct Case
    {
        const char* line;
        std::filesystem::path expected;
    };
    // The last two cases must fall back to Pictures: a relative path is not accepted, and a longer
    // name that merely starts with the wanted one does not match.
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", temp / "Bilder"},
        {"# comment\nXDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"relative\"\n", temp / "Pictures"},
        {"XDG_PICTURES_DIRX=\"/elsewhere\"\n", temp / "Pictures"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteFileAtomically(temp / ".config" / "user-dirs.dirs", std::string_view(c.line)));
        EXPECT_EQ(KnownFolderPath(KnownFolder::Pictures, false), c.expected) << c.line;
    }
    // The desktop is read from the same file by its own name.
    ScopedEnv desktopEnv("XDG_DESKTOP_DIR", nullptr);
    EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop, false), temp / "Desktop");
    ASSERT_TRUE(WriteFileAtomically(
        temp / ".config" / "user-dirs.dirs",
        std::string_view("XDG_PICTURES_DIR=\"/srv/shots\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n")));
    EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop, false), temp / "Bureau");
    EXPECT_EQ(KnownFolderPath(KnownFolder::Pictures, false), "/srv/shots");
    // The environment wins over the file.
    const std::string own = (temp / "own").string();
    ScopedEnv ownEnv("XDG_PICTURES_DIR", own.c_str());
    EXPECT_EQ(KnownFolderPath(KnownFolder::Pictures, true), temp / "own");
    EXPECT_EQ(QueryEntryKind(temp / "own"), EntryKind::Directory);
}

TEST(Folders, TempFolderHasNoTrailingSeparator)
{
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp//");
        EXPECT_EQ(TempFolder(), std::filesystem::path("/var/tmp"));
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(TempFolder(), std::filesystem::path("/tmp"));
    }
}

TEST(Folders, ExecutablePathIsTheRunningProgramUnlessReplaced)
{
    const auto real = ExecutablePath();
    ASSERT_TRUE(real.has_value());
    // Renaming the test program would fail this check.
    EXPECT_EQ(real->filename(), "platform_tests");
    SetExecutablePathForTesting(std::filesystem::path("/opt/game/game"));
    EXPECT_EQ(ExecutablePath(), std::filesystem::path("/opt/game/game"));
    SetExecutablePathForTesting(std::nullopt);
    EXPECT_EQ(ExecutablePath(), real);
}

} // namespace
} // namespace platform
