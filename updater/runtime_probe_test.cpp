// The game build's two runs before a release becomes active, through the update verb: the
// runtime contract of a carried build and the release asset probe, with the real game binary
// and with stand-in builds for the answers the real one does not give here.

#include "updater/runtime_probe.h"

#include "shared/launcher_helpers.h"
#include "updater/fetch_test_site.h"
#include "updater/install_state.h"
#include "updater/supervisor_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;
using fetch_test::Bytes;

std::string GameBinary()
{
    return platform::ReadWholeFileText(KORVAN_GAME_BINARY).value();
}

// An install on a Setup build (game.exe and runtime.id, recorded in the state) and nothing
// active yet; each test publishes the release it updates to.
class ProbeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        updater::SetProbeLimitsForTests(std::chrono::seconds(60), std::chrono::seconds(60));
        updater::PrepareRoot(root);
        installBuild(StandInAnswer("", 0));
    }
    void TearDown() override { updater::SetProbeLimitsForTests(std::chrono::minutes(2), std::chrono::minutes(10)); }

    // A game.exe that answers the asset check with the text and exit code given.
    static std::string StandInAnswer(const std::string& answer, int code, const std::string& extra = "")
    {
        std::string script = "#!/bin/sh\n" + extra;
        if (!answer.empty())
        {
            script += "[ \"$1\" = --release-asset-check ] && printf '" + answer + "' > \"$2\"\n";
        }
        return script + "exit " + std::to_string(code) + "\n";
    }
    void installBuild(const std::string& game)
    {
        ASSERT_TRUE(platform::CreateFolders(root / "Runtime"));
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", game));
        ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "runtime.id", "client.runtime@1.0\n"));
        updater::InstallState state = updater::ReadInstallState(root);
        state.runtime = launcher::Sha256HexOfText(game);
        updater::WriteInstallState(root, state);
    }
    // A release of one package holding an asset, optionally carrying a build of one game.exe.
    std::string publish(std::optional<std::string> probe, std::optional<std::string> carried = std::nullopt,
                        const std::string& contract = "client.runtime@1.0")
    {
        update_server::ReleaseSpec spec;
        const std::string content = "item table";
        const std::string object = site.site.publishObject(content);
        spec.assets = "[{\"alias\":\"data/Item.txt\",\"contentHash\":\"" + update_server::ObjectIdOf(content) +
                      "\",\"id\":\"data/item.txt\",\"package\":\"base\"}]";
        spec.packages = {{"base", {{object, content.size()}}}};
        spec.requirements = {"client.runtime@1"};
        spec.runtimeProbe = std::move(probe);
        if (carried)
        {
            spec.requirements.push_back("kvpak@3.0");
            spec.runtimes = std::vector<std::string>{launcher::Sha256HexOfText(*carried)};
            spec.runtimeContract = contract;
            spec.runtimeFiles = {{"game.exe", site.site.publishObject(*carried), carried->size()},
                                 {"licence/readme.txt", site.site.publishObject("words"), 5}};
        }
        const std::string id = site.site.publishRelease(update_server::WriteReleaseBody(spec));
        update_server::ChannelSpec channel;
        channel.release = id;
        channel.generation = ++generation;
        site.site.publishChannel(update_server::WriteChannelBody(channel));
        site.server.putAll(site.site.files());
        return id;
    }
    int update()
    {
        updater::SupervisorOptions options;
        options.keys = site.keys;
        return updater::UpdaterMain({"LumarisSupervisor", root.string(), "update", site.url()}, options);
    }
    std::string error()
    {
        const std::string output = site.takeOutput();
        const std::size_t at = output.rfind("error: ");
        return at == std::string::npos ? output : output.substr(at);
    }
    // Nothing of the install changed but the downloads and the stored record.
    void expectUnchanged(const std::string& stateBefore)
    {
        EXPECT_EQ(platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state"), stateBefore);
        EXPECT_FALSE(fs::exists(root / "Runtime.next"));
        EXPECT_FALSE(fs::exists(root / "Staging" / "Probe"));
    }

    fetch_test::Site site;
    const fs::path root = site.install();
    std::uint64_t generation = 0;
};

TEST_F(ProbeTest, TheRealGameClaimsItsRuntimeForTheBuildItIsCarriedIn)
{
    const std::string game = GameBinary();
    const std::string before = platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state").value();
    publish(std::nullopt, game, "client.runtime@1.5");
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(), "error: The game build the release carries does not claim runtime client.runtime@1.5. "
                       "Nothing was changed.\n");
    expectUnchanged(before);

    const std::string id = publish(std::nullopt, game);
    EXPECT_EQ(update(), 0);
    EXPECT_NE(site.takeOutput().find("activated " + id + "\n"), std::string::npos);
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "runtime.id"), "client.runtime@1.0\n");
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "game.exe"), game);
    EXPECT_EQ(updater::ReadInstallState(root).runtimeFrom, id);
}

TEST_F(ProbeTest, TheRealGameMustReadTheProbedAssetOfTheRelease)
{
    // This build's game carries no release key the test's releases are signed with, so it
    // cannot read them: the probe stops the update with the game's own answer.
    const std::string game = GameBinary();
    const std::string before = platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state").value();
    publish("data/item.txt", game);
    EXPECT_EQ(update(), 1);
    const std::string carried = error();
    EXPECT_TRUE(carried.starts_with("error: The game build the release carries cannot read this release (error "))
        << carried;
    EXPECT_TRUE(carried.ends_with("). Nothing was changed.\n")) << carried;
    expectUnchanged(before);

    installBuild(game);
    const std::string stateNow = platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state").value();
    publish("data/item.txt");
    EXPECT_EQ(update(), 1);
    EXPECT_TRUE(error().starts_with("error: The installed game runtime cannot read this release (error "));
    expectUnchanged(stateNow);
}

TEST_F(ProbeTest, TheAnswerDecidesAndOnlyTheCheckedGameAndItsLibrariesRun)
{
    // What the probe install holds, as the game sees it, and its arguments.
    installBuild(StandInAnswer("", 3, "echo \"$(ls | tr '\\n' ' ')| $1 $3\" > \"$2\"\n"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "Helper.DLL", "library"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "tool.exe", "other"));
    ASSERT_TRUE(platform::CreateFolders(root / "Runtime" / "licence"));
    publish("data/Item.txt");
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(), "error: The installed game runtime cannot read this release (Helper.DLL game.exe | "
                       "--release-asset-check data/Item.txt). Nothing was changed.\n");
    expectUnchanged(platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state").value());

    // A game.exe that is not the recorded build is never run.
    updater::InstallState state = updater::ReadInstallState(root);
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Runtime" / "game.exe", StandInAnswer("", 0)));
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(), "error: The installed game runtime cannot read this release (it gave no answer). Nothing "
                       "was changed.\n");

    // Overrunning the limit ends the game with the answer it had written (the limit leaves a
    // loaded machine's shell ample time to write it first).
    installBuild(StandInAnswer("half\\n", 0, "[ \"$1\" = --release-asset-check ] && echo half > \"$2\" && sleep 30\n"));
    updater::SetProbeLimitsForTests(std::chrono::seconds(60), std::chrono::seconds(3));
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(), "error: The installed game runtime cannot read this release (half). Nothing was changed.\n");

    // Exit 0 without an answer passes; a release without a probe runs nothing at all.
    installBuild(StandInAnswer("", 0));
    EXPECT_EQ(update(), 0);
    EXPECT_NE(site.takeOutput().find("activated "), std::string::npos);
    installBuild(StandInAnswer("", 1));
    const std::string id = publish(std::nullopt);
    EXPECT_EQ(update(), 0);
    EXPECT_NE(site.takeOutput().find("activated " + id), std::string::npos);
}

TEST_F(ProbeTest, ACarriedBuildThatFailsTheProbeIsRemoved)
{
    const std::string before = platform::ReadWholeFileText(updater::UpdaterStateFolder(root) / "state").value();
    const std::string carried =
        "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf 'client.runtime@1.0\\r\\n' > \"$2\" && exit 0\n"
        "printf 'cannot read\\r\\n\\n' > \"$2\"; exit 3\n";
    publish("data/item.txt", carried);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(),
              "error: The game build the release carries cannot read this release (cannot read). Nothing was changed.\n");
    expectUnchanged(before);
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "game.exe"), StandInAnswer("", 0));
}

// A root service working for a caller (the pipe server names it to its child) runs the game
// with that caller's rights, never its own.
TEST_F(ProbeTest, AServiceRunsTheGameWithItsCallersRights)
{
    if (!platform::CanRunJobsAsOtherUsers())
    {
        GTEST_SKIP() << "needs root to change users";
    }
    fs::permissions(site.folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    setenv("LUMARIS_UPDATE_CALLER", "65534:65534", 1);
    EXPECT_EQ(updater::ProbeUser()->userId, 65534u);
    const std::string carried =
        "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf 'client.runtime@1.0\\n' > \"$2\" && exit 0\n"
        "id -u > \"$2\"; exit 3\n";
    publish("data/item.txt", carried);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(),
              "error: The game build the release carries cannot read this release (65534). Nothing was changed.\n");

    // An answer that is a link to what only the service may read is no answer.
    ASSERT_TRUE(platform::WriteFileAtomically(site.folder / "secret", "service only"));
    fs::permissions(site.folder / "secret", fs::perms::owner_read);
    publish("data/item.txt", "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf 'client.runtime@1.0\\n' > \"$2\" && "
                             "exit 0\nrm -f \"$2\"; ln -s " + (site.folder / "secret").string() + " \"$2\"; exit 3\n");
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(error(), "error: The game build the release carries cannot read this release (it gave no answer). "
                       "Nothing was changed.\n");

    // The real game answers its contract as the caller; the build it lands in stays the
    // service's own.
    const std::string id = publish(std::nullopt, GameBinary());
    EXPECT_EQ(update(), 0);
    EXPECT_NE(site.takeOutput().find("activated " + id + "\n"), std::string::npos);
    EXPECT_EQ(platform::ReadWholeFileText(root / "Runtime" / "runtime.id"), "client.runtime@1.0\n");
    struct stat info{};
    ASSERT_EQ(::stat((root / "Runtime" / "runtime.id").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);

    setenv("LUMARIS_UPDATE_CALLER", "0:0", 1);
    EXPECT_FALSE(updater::ProbeUser().has_value());
    setenv("LUMARIS_UPDATE_CALLER", "somebody", 1);
    EXPECT_EQ(updater::ProbeUser()->userId, 65534u); // unreadable: nobody's rights, never root's
    unsetenv("LUMARIS_UPDATE_CALLER");
    EXPECT_FALSE(updater::ProbeUser().has_value());
}

} // namespace
