// Replays every fuzz target's seeds and saved regression inputs through the same entry points
// the fuzzers use, so a fixed finding stays fixed in the ordinary build.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_container.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/wait.h>

namespace
{

std::filesystem::path RegressionFolder()
{
    const char* folder = std::getenv("KORVAN_FUZZ_REGRESSIONS");
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

TEST(FuzzReplay, EveryTargetHasSeedsThatReachItsReader)
{
    for (const fuzz::FuzzTarget& target : fuzz::AllFuzzTargets())
    {
        SCOPED_TRACE(target.name);
        // A corpus the reader refuses whole would only fuzz its first checks.
        std::size_t accepted = 0;
        for (const fuzz::Bytes& seed : fuzz::SeedsFor(target.name))
        {
            accepted += fuzz::RunGuarded(target, seed) ? 1 : 0;
        }
        EXPECT_GT(accepted, 0u);
    }
}

// The world files that come original or cooked are read by tag behind one entry point; the
// cooked reader is fuzzed only when a cooked twin is among the seeds and reaches it.
TEST(FuzzReplay, CookedTwinsAmongTheSeedsReachTheirReaders)
{
    const struct
    {
        const char* target;
        std::size_t at; // bytes before the container (a target's selector byte)
        const char* tag;
    } cases[] = {
        {"original_world_file", 0, "NWLD"},  {"dungeon_geometry_file", 0, "NMSH"},
        {"qmod_model_file", 0, "NMSH"},      {"water_file", 0, "NWTR"},
        {"environment_timeline", 0, "NENV"}, {"vani_model", 0, "NMSH"},
        {"mani_animation", 0, "NMOT"},       {"cloth_mesh", 0, "NMSH"},
        {"cloak_profile", 1, "NCLO"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        const fuzz::FuzzTarget* target = fuzz::FindFuzzTarget(c.target);
        ASSERT_NE(target, nullptr);
        std::set<std::string> reached;
        for (const fuzz::Bytes& seed : fuzz::SeedsFor(c.target))
        {
            const std::span<const std::uint8_t> container =
                std::span(seed).subspan(std::min(c.at, seed.size()));
            if (native::CookedBlob::hasTag(container, c.tag) && fuzz::RunGuarded(*target, seed))
            {
                reached.insert(std::string(container.begin() + 8, container.begin() + 12));
            }
        }
        EXPECT_FALSE(reached.empty());
        if (std::string_view(c.target) == "cloak_profile")
        {
            EXPECT_EQ(reached, (std::set<std::string>{"CPRO", "CTEX"})); // both of its tables
        }
    }
}

TEST(FuzzReplay, SavedFindingsRunCleanly)
{
    const std::filesystem::path root = RegressionFolder();
    ASSERT_TRUE(std::filesystem::is_directory(root))
        << "KORVAN_FUZZ_REGRESSIONS is not set to the regressions folder";
    for (const auto& folder : std::filesystem::directory_iterator(root))
    {
        if (!folder.is_directory())
        {
            continue;
        }
        const fuzz::FuzzTarget* target = fuzz::FindFuzzTarget(folder.path().filename().string());
        ASSERT_NE(target, nullptr) << "no fuzz target named " << folder.path().filename();
        for (const auto& file : std::filesystem::directory_iterator(folder.path()))
        {
            SCOPED_TRACE(file.path().string());
            std::ifstream in(file.path(), std::ios::binary);
            const fuzz::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fuzz::RunGuarded(*target, bytes);
        }
    }
}

} // namespace

namespace
{

// A switch given to the fixture programs is answered or refused, never taken as the folder to fill.
TEST(FixturePrograms, SwitchesAreAnsweredOrRefusedAndMakeNoFolder)
{
    const char* binaryDir = std::getenv("KORVAN_BINARY_DIR");
    ASSERT_NE(binaryDir, nullptr);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("fixture-switches-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* program;
        const char* argument;
        int exitCode;
    } cases[] = {
        {"tools/fuzz/korvan-fuzz-seeds", "--help", 0},
        {"tools/fuzz/korvan-fuzz-seeds", "-h", 0},
        {"tools/fuzz/korvan-fuzz-seeds", "--bogus", 2},
        {"tools/fixtures/korvan-demo-folder", "--help", 0},
        {"tools/fixtures/korvan-demo-folder", "--shoulder-owl", 2},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::string(item.program) + " " + item.argument);
        const std::filesystem::path program = std::filesystem::path(binaryDir) / item.program;
        const std::string command = "cd '" + folder.string() + "' && '" + program.string() + "' " +
                                    item.argument + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), item.exitCode);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
}

} // namespace
