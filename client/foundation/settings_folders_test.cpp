/*
 * Checks the install decision and the two folder paths against a temporary tree of fake installs.
 * Each case sets its environment variables and executable path inside RunInChild, so cases do not
 * inherit each other's settings. The child returns its answers as one text joined by bars, which
 * the parent compares with the expected string.
 */
#include "client/foundation/settings_folders.h"

#include "client/foundation/child_process_for_tests.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(SettingsFolders, InstallKindDecidesTheFolders)
{
    platform::TestTempFolder temp;
    ASSERT_TRUE(platform::CreateFolders(temp / "Q" / "Game" / "Runtime"));
    ASSERT_TRUE(platform::CreateFolders(temp / "lower" / "runtime"));
    ASSERT_TRUE(platform::CreateFolders(temp / "dev" / "Runtime" / "release"));
    ASSERT_TRUE(platform::CreateFolders(temp / "file" / "Runtime"));
    ASSERT_TRUE(platform::WriteFileAtomically(temp / "file" / "Runtime" / "release", std::string_view("x")));
    ASSERT_TRUE(platform::CreateFolders(temp / "plain"));
    // A plain file where a parent folder is needed makes folder creation beneath it fail.
    ASSERT_TRUE(platform::WriteFileAtomically(temp / "blocker", std::string_view("not a folder")));

    const auto local = (temp / "local" / "Quillmere").string();
    const auto roaming = (temp / "roaming" / "Quillmere" / "Config").string();
    struct Case
    {
        const char* name;
        std::filesystem::path executable;
        std::filesystem::path roamingHome;
        std::string expected; // managed flag | settings folder | local service folder
    };
    // "roaming unusable" stays managed but gets an empty settings path, hence the two adjacent
    // bars. In "path too long" the last folder is still Runtime without a release entry, so only
    // the length check can turn the flag to 0.
    const Case cases[] = {
        {"managed", temp / "Q" / "Game" / "Runtime" / "game", temp / "roaming", "1|" + roaming + "|" + local},
        {"lower-case runtime", temp / "lower" / "runtime" / "game", temp / "roaming", "1|" + roaming + "|" + local},
        {"release folder beside", temp / "dev" / "Runtime" / "game", temp / "roaming", "0|" + local + "|" + local},
        {"release file beside", temp / "file" / "Runtime" / "game", temp / "roaming", "0|" + local + "|" + local},
        {"other folder", temp / "plain" / "game", temp / "roaming", "0|" + local + "|" + local},
        {"roaming unusable", temp / "Q" / "Game" / "Runtime" / "game", temp / "blocker" / "r", "1||" + local},
        {"path too long", temp / "Q" / std::string(1040, 'x') / ".." / "Game" / "Runtime" / "game",
         temp / "roaming", "0|" + local + "|" + local},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunInChild([&] {
            setenv("XDG_DATA_HOME", (temp / "local").c_str(), 1);
            setenv("XDG_CONFIG_HOME", c.roamingHome.c_str(), 1);
            platform::SetExecutablePathForTesting(c.executable);
            return std::string(IsLauncherManagedInstall() ? "1|" : "0|") + SettingsFolderPath().string() + "|" +
                   LocalServiceFolderPath().string();
        });
        // A failed child ends the test here, while a wrong text below still lets the remaining
        // cases run.
        ASSERT_EQ(child.exitCode, 0);
        EXPECT_EQ(child.output, c.expected);
    }
    // The parent never creates this folder itself, so finding it proves that a managed case did.
    EXPECT_EQ(platform::QueryEntryKind(temp / "roaming" / "Quillmere" / "Config"), platform::EntryKind::Directory);

    // The plain folder is not managed, so both calls depend on the blocked local folder and both
    // return empty, leaving just the bar.
    const ChildResult noLocal = RunInChild([&] {
        setenv("XDG_DATA_HOME", (temp / "blocker" / "l").c_str(), 1);
        platform::SetExecutablePathForTesting(temp / "plain" / "game");
        std::string out = SettingsFolderPath().string();
        out += '|';
        out += LocalServiceFolderPath().string();
        return out;
    });
    EXPECT_EQ(noLocal.output, "|");
}

} // namespace
} // namespace native
