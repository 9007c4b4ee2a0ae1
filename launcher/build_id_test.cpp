// The build identifier's rule (launcher/build_id.cmake) on a repository of the test's own: a
// clean tree reads "-tree", a tree with a changed file "-dirty-tree" and a digest of the change.

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{

// Runs a shell command in the folder; its exit code.
int RunInRepository(const std::filesystem::path& folder, const std::string& command)
{
    return std::system(("cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

std::string BuildIdOf(const std::filesystem::path& repository, const std::filesystem::path& scratch)
{
    const char* source = std::getenv("KORVAN_SOURCE_DIR");
    if (source == nullptr)
        return "(no KORVAN_SOURCE_DIR)";
    const std::filesystem::path out = scratch / "id.txt";
    const std::string command = "cmake -Dlumaris_source='" + repository.string() + "' -P '" +
                                (std::filesystem::path(source) / "launcher" / "build_id.cmake").string() +
                                "' 2>'" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return "(cmake failed)";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(LauncherBuildId, CleanTreeIsNotDirtyAndAChangedOneIs)
{
    if (std::system("command -v git >/dev/null 2>&1 && command -v cmake >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "git and cmake are needed";
    const platform::TestTempFolder temp;
    const std::filesystem::path repository = temp / "repository";
    std::filesystem::create_directories(repository);
    std::ofstream(repository / "file.txt") << "first\n";
    ASSERT_EQ(RunInRepository(repository,
                    "git init -q && git add file.txt && git -c user.name=t -c user.email=t@example.invalid "
                    "commit -q -m first"),
              0);

    const std::string clean = BuildIdOf(repository, temp.path());
    EXPECT_TRUE(std::regex_match(clean, std::regex("[0-9a-f]{12}-tree[0-9a-f]{12}"))) << clean;

    std::ofstream(repository / "file.txt") << "changed\n";
    const std::string dirty = BuildIdOf(repository, temp.path());
    EXPECT_TRUE(std::regex_match(dirty, std::regex("[0-9a-f]{12}-dirty-tree[0-9a-f]{12}"))) << dirty;
    EXPECT_EQ(dirty.substr(0, 12), clean.substr(0, 12)); // the same revision
    std::ofstream(repository / "file.txt") << "changed otherwise\n";
    EXPECT_NE(BuildIdOf(repository, temp.path()), dirty); // another change, another identifier

    // Outside a repository: zeros, still of the same form.
    EXPECT_EQ(BuildIdOf(temp / "nothing", temp.path()), "000000000000-tree000000000000");
}

} // namespace
