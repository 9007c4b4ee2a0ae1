// The pictures the demo shows, drawn by the built game executable on the software adapter
// from the demo game folder (tools/fixtures/demo_folder.h): the login screen in both looks, and
// the server list, the character screen and the world that the scripted sign-in reaches against
// a test realm. Each is compared with a small
// reference made by this build, checked in beside this file; KORVAN_UPDATE_REFERENCES=1
// rewrites the references instead of comparing.

#include "client/app/capture_picture_test_support.h"
#include "client/app/run_facts_test_support.h"
#include "client/app/scripted_capture.h"
#include "client/net/login_session.h"
#include "client/settings/launch_options.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/demo_folder.h"
#include "tools/realm/realm_mall_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace native
{
namespace
{

namespace fs = std::filesystem;
using namespace test;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The demo game folder as scripts/demo.sh lays it out: the program, game.ini and the data that
// korvan-demo-folder writes.
// The folder is written once for the suite and copied into each test's own folder: writing it
// builds every model, picture and map of the demo (seconds on a busy machine), a copy takes a
// fraction of that, and each test still starts from the whole folder, untouched by the others.
class DemoFolder : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        written_ = std::make_unique<platform::TestTempFolder>();
        writtenWhole_ = fixtures::WriteDemoFolder(written_->path());
    }
    static void TearDownTestSuite() { written_.reset(); }

    void SetUp() override
    {
        const char* binaryDir = std::getenv("KORVAN_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr) << "run through ctest, which names the build folder";
        fs::copy_file(fs::path(binaryDir) / "client" / "app" / "game", game_);
        WriteFile(folder_ / "game.ini", "[gsCommon]\nLogDefaultListener=1\n");
        ASSERT_TRUE(writtenWhole_) << "the demo folder could not be written";
        fs::copy(written_->path(), folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    static inline std::unique_ptr<platform::TestTempFolder> written_;
    static inline bool writtenWhole_ = false;

    // Runs the game in its folder with a clean environment plus the given entries; the exit code.
    int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> storage = {game_.string()};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            if (!text.starts_with("XDG_") && !text.starts_with("TMPDIR=") &&
                !text.starts_with("KORVAN_TEST_") && !text.starts_with("DISPLAY=") &&
                !text.starts_with("WAYLAND_DISPLAY="))
            {
                environment.emplace_back(text);
            }
        }
        for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "TMPDIR="})
        {
            environment.push_back(name + folder_.string());
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& entry : environment)
        {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        const fs::path out = folder_ / "output.txt";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, game_.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << game_;
            return -1;
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    nlohmann::json Report(const std::string& name) { return nlohmann::json::parse(ReadFile(folder_ / name)); }

    // Whether the scripted sign-in's run ended at the end of its settle, not by its time limit.
    bool Settled()
    {
        const std::string facts = LoggedRunFacts(folder_, "scripted sign-in");
        return !facts.empty() && nlohmann::json::parse(facts).value("auto_login_settled", false);
    }

    platform::TestTempFolder temp_;
    fs::path folder_ = temp_.path();
    fs::path game_ = folder_ / "game";
};

TEST_F(DemoFolder, LoginScreenPictureMatchesItsReference)
{
    const fs::path capture = folder_ / "login.bmp";
    ASSERT_EQ(Run({"--warp", "--frames", "30", "--verify-preview", "--capture", capture.string(), "--report",
                   (folder_ / "r.json").string()}),
              0)
        << ReadFile(folder_ / "output.txt");
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["debug_error_count"], 0);
    // Its scene moves with the clock (water, sky and the scene's animated objects), and thirty
    // frames take longer on a busy machine: more blocks may differ than in a still screen.
    ExpectMatchesReference(capture, fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "demo_login_reference.ppm", 16, 3);
}

// The newer login artwork (korvan-demo-folder --ostrel-artwork) draws its panel with the field
// labels, the Login and Exit buttons with their captions and the backdrop with the game's name;
// the finer blocks see a label or a caption that went missing.
TEST_F(DemoFolder, NewerArtworkLoginPictureMatchesItsReference)
{
    ASSERT_TRUE(fixtures::WriteOstrelLoginArtwork(folder_));
    const fs::path capture = folder_ / "login-newer.bmp";
    ASSERT_EQ(Run({"--warp", "--frames", "30", "--verify-preview", "--capture", capture.string(), "--report",
                   (folder_ / "r.json").string()}),
              0)
        << ReadFile(folder_ / "output.txt");
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    // The text caret blinks in the account field.
    ExpectMatchesReference(capture, fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "demo_login_newer_reference.ppm", 8, 1);
}

// A realm on a loopback address of this process's own (the game's ports are fixed), with the
// demo account and two characters; withActors puts six monsters and NPCs a few steps ahead of
// the spawn, as the demo's world realm does.
// With `transferMap` the realm sends the character to that map five seconds after it entered the
// world.
std::unique_ptr<realm::TestRealm> StartDemoRealm(std::string& address, bool withActors = false,
                                                 std::optional<std::uint16_t> transferMap = std::nullopt)
{
    const unsigned id = static_cast<unsigned>(getpid());
    for (unsigned attempt = 0; attempt < 8; ++attempt)
    {
        address = "127.41." + std::to_string((id >> 8) & 255) + "." +
                  std::to_string(((id + attempt * 37) & 255) | 1);
        realm::TestRealmConfig config;
        config.address = address;
        config.port = 30800;
        config.characterPort = 30810; // the port the game connects the character service on
        config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
        // The realm outlives the longest run's own time limit below: a realm that closed first
        // (a sign-in slowed by a busy machine) put a network failure box into the picture.
        config.lifetimeMs = 400000;
        config.accounts = {realm::ParseRealmAccount("demo:demo-password")};
        // The demo realm's servers: three open, one locked and one closed.
        for (const char* server : {"1:0:Lakeside:", "2:0:Stonebridge:", "3:0:Emberfall:", "4:1:Highmoor:",
                                   "5:2:Silverreach:"})
            config.servers.push_back(realm::ParseRealmServer(server + address));
        // Aria holds the plain sword, whose one sparkle is over before the capture: the
        // runeblade's sparks move with the frame times of the run, which no picture can pin.
        config.characters = {realm::ParseRealmCharacter("0:101:Aria:0:2:7"),
                             realm::ParseRealmCharacter("1:102:Bren:1:1:3")};
        config.faction = 1;
        config.worldLeaveReplies = true;
        config.worldActorCount = withActors ? 6 : 0;
        config.worldActorsNearSpawn = withActors;
        // The effect scene's marks, but none of its level-ups: their sparks rise right before
        // the camera and never stand the same at the picture's moment.
        config.worldEffectScene = withActors;
        // Gold and items on the ground ahead of the spawn, drawn as the drop models.
        config.worldDrops = withActors;
        config.worldLevelUpIntervalMs = 0;
        // The character's own hits on two of the monsters, whose combat text floats over them.
        config.worldActorHitIntervalMs = withActors ? 200 : 0;
        // The guild and community scene without its invitation, whose prompt would stand over
        // the picture.
        config.worldGuildScene = withActors;
        config.worldGuildInvitation = false;
        // A party with Brin: the party bar's two rows.
        config.worldPartyStanding = withActors;
        // The own character rides the demo's stag (another player rides one too).
        config.worldOwnMount = withActors ? 14 : 0;
        // Noon on the realm's clock, so that the world's time of day (its sky and light) is the
        // reference's whenever the test runs.
        config.worldServerTime = realm::PackRealmTime(2026, 12, 1, 12, 0, 0);
        config.transferMap = transferMap;
        config.transferPosition = {120.5f, 5.0f, 340.25f};
        config.transferDelayMs = 5000;
        try
        {
            return std::make_unique<realm::TestRealm>(config);
        }
        catch (const std::runtime_error&)
        {
            // Another run holds that address; try the next.
        }
    }
    return nullptr;
}

// Asked to stop on the server list, the scripted sign-in captures it as the realm sent it: the
// five named servers with their load words and states, the choice left to the player.
TEST_F(DemoFolder, ServerListPictureAfterTheScriptedSignInMatchesItsReference)
{
    std::string address;
    const std::unique_ptr<realm::TestRealm> realm = StartDemoRealm(address);
    ASSERT_NE(realm, nullptr) << "no free loopback address for the realm";
    const PinnedDigestList pins = PinnedLoginKeyDigests();
    if (std::find(pins.begin(), pins.end(), realm->modulusDigest()) == pins.end())
    {
        GTEST_SKIP() << "this build does not pin the test realm's key (KORVAN_LOGIN_KEY_DIGESTS, as "
                        "scripts/test.sh configures it)";
    }
    WriteFile(folder_ / "client.toml", "[Network]\nLoginAddress = \"" + address + "\"\n");
    const fs::path capture = folder_ / "server.bmp";
    ASSERT_EQ(Run({"--warp", "--auto-login", "--auto-roster", "--seconds", "150", "--report",
                   (folder_ / "r.json").string()},
                  {"KORVAN_TEST_USER=demo", "KORVAN_TEST_PASSWORD=demo-password",
                   "KORVAN_TEST_CAPTURE=" + capture.string(), "KORVAN_TEST_SCREEN=servers",
                   "KORVAN_TEST_SETTLE_SECONDS=2"}),
              0)
        << ReadFile(folder_ / "output.txt");
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["auto_login_detail"], "server list reached; the player picks a server");
    EXPECT_EQ(report["server_count"], 5);
    EXPECT_TRUE(Settled()) << "the run's time limit came before its settle";
    EXPECT_EQ(report["debug_error_count"], 0);
    if (const char* keep = std::getenv("KORVAN_REFERENCE_PICTURES"); keep != nullptr && fs::exists(capture))
        fs::copy_file(capture, fs::path(keep) / "server.bmp", fs::copy_options::overwrite_existing);
    // The login scene moves behind the list (water, sky), as in the login picture.
    ExpectMatchesReference(capture, fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "demo_server_reference.ppm", 8, 3);
}

// The scripted sign-in reaches the character screen and, named in KORVAN_TEST_CAPTURE, its
// last frame is captured: the character-selection world with the screen over it.
TEST_F(DemoFolder, CharacterScreenPictureAfterTheScriptedSignInMatchesItsReference)
{
    std::string address;
    const std::unique_ptr<realm::TestRealm> realm = StartDemoRealm(address);
    ASSERT_NE(realm, nullptr) << "no free loopback address for the realm";
    const PinnedDigestList pins = PinnedLoginKeyDigests();
    if (std::find(pins.begin(), pins.end(), realm->modulusDigest()) == pins.end())
    {
        GTEST_SKIP() << "this build does not pin the test realm's key (KORVAN_LOGIN_KEY_DIGESTS, as "
                        "scripts/test.sh configures it)";
    }
    WriteFile(folder_ / "client.toml", "[Network]\nLoginAddress = \"" + address + "\"\n");
    const fs::path capture = folder_ / "character.bmp";
    // The run ends a few seconds after the sign-in reached the roster; the time limit only
    // bounds one that never does.
    ASSERT_EQ(Run({"--warp", "--auto-login", "--auto-roster", "--seconds", "150", "--report",
                   (folder_ / "r.json").string()},
                  {"KORVAN_TEST_USER=demo", "KORVAN_TEST_PASSWORD=demo-password",
                   "KORVAN_TEST_CAPTURE=" + capture.string(), "KORVAN_TEST_SETTLE_SECONDS=4"}),
              0)
        << ReadFile(folder_ / "output.txt");
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["auto_login_stage"], "done")
        << report["auto_login_detail"] << " " << report["character_error"] << " " << report["ui_message"];
    EXPECT_EQ(report["character_background_rendered"], true);
    EXPECT_TRUE(Settled()) << "the run's time limit came before its settle";
    EXPECT_EQ(report["debug_error_count"], 0);
    // KORVAN_REFERENCE_PICTURES=<folder> keeps the whole capture there too, to look at.
    if (const char* keep = std::getenv("KORVAN_REFERENCE_PICTURES"); keep != nullptr && fs::exists(capture))
        fs::copy_file(capture, fs::path(keep) / "character.bmp", fs::copy_options::overwrite_existing);
    ExpectMatchesReference(capture, fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "demo_character_reference.ppm", 16);
}

// Without --auto-roster the scripted sign-in enters the world with the first character, on the
// demo's field map: its last frame is a world frame (terrain, sky and the realm's actors ahead).
TEST_F(DemoFolder, WorldFramePictureAfterTheScriptedSignInMatchesItsReference)
{
    std::string address;
    const std::unique_ptr<realm::TestRealm> realm = StartDemoRealm(address, true);
    ASSERT_NE(realm, nullptr) << "no free loopback address for the realm";
    const PinnedDigestList pins = PinnedLoginKeyDigests();
    if (std::find(pins.begin(), pins.end(), realm->modulusDigest()) == pins.end())
    {
        GTEST_SKIP() << "this build does not pin the test realm's key (KORVAN_LOGIN_KEY_DIGESTS, as "
                        "scripts/test.sh configures it)";
    }
    WriteFile(folder_ / "client.toml", "[Network]\nLoginAddress = \"" + address + "\"\n");
    // As in the demo: a player who ticked the announcement's "will not open from next time".
    WriteFile(folder_ / "Quillmere" / "game.toml", "[INTERFACE]\nSHOW_MESSAGE_NOTICE = 'FALSE'\n");
    const fs::path capture = folder_ / "world.bmp";
    // The run ends a fixed time after it entered the world, so that the picture shows the same
    // moment of the realm's scene however long the sign-in took; the time limit only bounds a run
    // that never gets there. The settle is counted by the scene's clock, which a slow machine's
    // few frames a second hold back, so the limit leaves room for that (below the realm's life).
    ASSERT_EQ(Run({"--warp", "--auto-login", "--seconds", "360", "--report", (folder_ / "r.json").string()},
                  {"KORVAN_TEST_USER=demo", "KORVAN_TEST_PASSWORD=demo-password",
                   "KORVAN_TEST_CAPTURE=" + capture.string(), "KORVAN_TEST_SETTLE_SECONDS=15"}),
              0)
        << ReadFile(folder_ / "output.txt");
    // KORVAN_REFERENCE_PICTURES=<folder> keeps the whole capture there too, to look at.
    if (const char* keep = std::getenv("KORVAN_REFERENCE_PICTURES"); keep != nullptr && fs::exists(capture))
        fs::copy_file(capture, fs::path(keep) / "world.bmp", fs::copy_options::overwrite_existing);
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["world_entered"], true) << report["world_error"];
    ASSERT_TRUE(Settled())
        << "the run's time limit ended it before its settle: the picture is of an earlier moment";
    EXPECT_EQ(report["world_map"], 7);
    // The monsters and the keepers in view are drawn as their own models, which the world
    // renderer holds; the slime and the keepers are still walking when the picture is taken.
    EXPECT_GT(report["nearby_monsters_loaded_at_exit"].get<std::uint64_t>(), 0u);
    EXPECT_GT(report["nearby_npcs_loaded_at_exit"].get<std::uint64_t>(), 0u);
    EXPECT_GT(report["nearby_npc_moving_gpu_visible_frames"].get<std::uint64_t>(), 0u);
    EXPECT_GT(report["nearby_monster_moving_gpu_visible_frames"].get<std::uint64_t>(), 0u);
    // The packet-driven world state, from the session log: the guild, the friends, the clock
    // from the realm's hour and the warehouse after one item was taken out.
    const std::string factsText = LoggedRunFacts(folder_, "world");
    ASSERT_FALSE(factsText.empty()) << "no world facts in the session log";
    const nlohmann::json facts = nlohmann::json::parse(factsText);
    EXPECT_GT(facts["nearby_entity_resident_bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(facts["world_guild_name"], "Dawnguard");
    EXPECT_EQ(facts["world_friends"], 2);
    EXPECT_GE(facts["world_game_clock_seconds"].get<std::uint32_t>(), 3601u);
    EXPECT_EQ(facts["world_warehouse_items"], 1);
    // The walking actors and the effects' particles still stand a little elsewhere from run to
    // run (the realm's clock and the client's are not one), so more of its blocks may differ
    // than in the still screens (the sky's clouds drift with the run's own clock, the sparks
    // around the fight are drawn at random). The realm's timed notices reach the chat box's lines at its own
    // pace, which the sign-in's length shifts: the lines (not the box's frame) are left out.
    // On a machine so busy that the frames come a few a second, the scene's clock runs behind the
    // realm's (each frame's step is capped), so the realm's walkers, the fight and the clouds
    // stand further apart: three such runs differed in 7-8 % of the blocks, a quiet one in under 4.
    ExpectMatchesReference(capture, fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "demo_world_reference.ppm", 16, 10,
                           {BlockRect{1, 23, 21, 40}});
}

// The Vulkan validation layers watch a whole scripted sign-in: the login screen, the server list,
// the character screen, the loading screen and the world with its actors, effects and windows,
// then a change of map: the old map's renderer, models and textures let go while frames drawn
// with them may still be on the queue, and the new map built and drawn until the run settles
// there (the change starts the settle again). They have nothing to say about any of it.
TEST_F(DemoFolder, ValidationLayersReportNothingFromTheLoginScreenThroughAChangeOfMap)
{
    std::string address;
    const std::unique_ptr<realm::TestRealm> realm = StartDemoRealm(address, true, std::uint16_t{51});
    ASSERT_NE(realm, nullptr) << "no free loopback address for the realm";
    const PinnedDigestList pins = PinnedLoginKeyDigests();
    if (std::find(pins.begin(), pins.end(), realm->modulusDigest()) == pins.end())
    {
        GTEST_SKIP() << "this build does not pin the test realm's key (KORVAN_LOGIN_KEY_DIGESTS, as "
                        "scripts/test.sh configures it)";
    }
    WriteFile(folder_ / "client.toml", "[Network]\nLoginAddress = \"" + address + "\"\n");
    ASSERT_EQ(
        Run({"--warp", "--debug", "--auto-login", "--seconds", "360", "--report",
             (folder_ / "r.json").string()},
            {"KORVAN_TEST_USER=demo", "KORVAN_TEST_PASSWORD=demo-password", "KORVAN_TEST_SETTLE_SECONDS=10"}),
        0)
        << ReadFile(folder_ / "output.txt");
    const nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["world_entered"], true) << report["world_error"];
    // The run settled on the new map, so its frames were drawn under the layers too.
    EXPECT_EQ(report["world_map"], 51) << ReadFile(folder_ / "output.txt");
    EXPECT_TRUE(Settled());
    EXPECT_EQ(report["debug_layer_enabled"], true);
    EXPECT_EQ(report["debug_error_count"], 0);
    EXPECT_EQ(report["debug_warning_count"], 0);
    EXPECT_EQ(report["debug_messages_discarded"], 0);
    EXPECT_EQ(report["debug_messages"], nlohmann::json::array()) << report["debug_messages"].dump(1);
}

// The capture variable is for scripted sign-ins only, and is taken out of the environment.
TEST(ScriptedCapture, OnlyAScriptedSignInTakesTheVariable)
{
    struct Case
    {
        bool autoLogin;
        const char* value;
        bool captures;
    };
    for (const Case c :
         {Case{true, "/tmp/end.bmp", true}, Case{true, nullptr, false}, Case{false, "/tmp/end.bmp", false}})
    {
        c.value != nullptr ? setenv("KORVAN_TEST_CAPTURE", c.value, 1) : unsetenv("KORVAN_TEST_CAPTURE");
        LaunchOptions options;
        options.autoLogin = c.autoLogin;
        TakeScriptedCapture(options);
        EXPECT_EQ(options.verifyPreview, c.captures) << c.autoLogin;
        EXPECT_EQ(options.capturePath, c.captures ? u"/tmp/end.bmp" : u"");
        EXPECT_EQ(std::getenv("KORVAN_TEST_CAPTURE") == nullptr, c.autoLogin);
    }
    unsetenv("KORVAN_TEST_CAPTURE");
    setenv("KORVAN_TEST_CAPTURE", std::string(1100, 'a').c_str(), 1);
    LaunchOptions options;
    options.autoLogin = true;
    EXPECT_THROW(TakeScriptedCapture(options), std::runtime_error);
    EXPECT_EQ(std::getenv("KORVAN_TEST_CAPTURE"), nullptr);
}

// The world-time limit: a positive number of seconds for a scripted sign-in, taken out of the
// environment either way; anything else is refused.
TEST(ScriptedCapture, SettleSecondsArePositiveNumbersForAScriptedSignIn)
{
    struct Case
    {
        bool autoLogin;
        const char* value;
        double seconds; // < 0: refused
    };
    for (const Case c : {Case{true, "15", 15.0}, Case{true, "2.5", 2.5}, Case{false, "15", 0.0},
                         Case{true, nullptr, 0.0}, Case{true, "0", -1.0}, Case{true, "-3", -1.0},
                         Case{true, "12s", -1.0}, Case{true, "nan", -1.0}, Case{true, "12345678901234567890", -1.0}})
    {
        c.value != nullptr ? setenv("KORVAN_TEST_SETTLE_SECONDS", c.value, 1)
                           : unsetenv("KORVAN_TEST_SETTLE_SECONDS");
        LaunchOptions options;
        options.autoLogin = c.autoLogin;
        if (c.seconds < 0.0)
        {
            EXPECT_THROW(TakeScriptedSettleSeconds(options), std::runtime_error) << c.value;
        }
        else
        {
            TakeScriptedSettleSeconds(options);
            EXPECT_EQ(options.settleSecondsLimit, c.seconds) << (c.value ? c.value : "unset");
        }
        EXPECT_EQ(std::getenv("KORVAN_TEST_SETTLE_SECONDS"), nullptr);
    }
}

} // namespace
} // namespace native
