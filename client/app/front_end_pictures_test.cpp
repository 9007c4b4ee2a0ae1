// The front-end screens as the game executable draws them on the software adapter: a game
// folder with the writers' login world and artwork, a bounded run with --capture, and the
// captured frame (shrunk) compared with a small reference made by this build, checked in under
// front_end_pictures/. KORVAN_UPDATE_REFERENCES=1 rewrites the references instead of comparing;
// KORVAN_KEEP_CAPTURES=<folder> also keeps each full-size capture there as <name>.bmp, to look at.

#include "client/app/capture_picture_test_support.h"
#include "client/app/run_facts_test_support.h"
#include "client/net/login_session.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/front_end_artwork_writers.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/texture_writers.h"
#include "tools/fixtures/world_writers.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

std::string FrontEndPicturesReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 32-bit top-down bitmap as --capture writes it.
void WriteCapture(const fs::path& path, const Picture& picture)
{
    std::string bytes(54, '\0');
    const auto put = [&bytes](std::size_t at, std::uint32_t value)
    { std::memcpy(bytes.data() + at, &value, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, static_cast<std::uint32_t>(54 + picture.rgb.size() / 3 * 4));
    put(10, 54);
    put(14, 40);
    put(18, picture.width);
    put(22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(picture.height)));
    bytes[26] = 1;
    bytes[28] = 32;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3)
        bytes += {static_cast<char>(picture.rgb[i + 2]), static_cast<char>(picture.rgb[i + 1]),
                  static_cast<char>(picture.rgb[i]), '\xFF'};
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using GameFiles = std::map<std::u16string, std::vector<std::uint8_t>>;

// The writers' files, each set made once for the suite (the models, maps and pictures take a
// while to build) and written into every test's own folder.
const GameFiles& LoginWorldFiles()
{
    static const GameFiles files = fixtures::SampleSceneAssets(fixtures::ShowcaseLoginWorld(), u"world\\login3.wld",
                                                               fixtures::ShowcaseQmodModel(),
                                                               fixtures::ShowcaseDungeonGeometry());
    return files;
}

const GameFiles& SelectWorldFiles()
{
    static const GameFiles files = fixtures::SampleSceneAssets(fixtures::ShowcaseSelectWorld(), u"world\\select_A.wld",
                                                               fixtures::ShowcaseQmodModel(),
                                                               fixtures::ShowcaseDungeonGeometry());
    return files;
}

const GameFiles& ScreenArtworkFiles()
{
    static const GameFiles files = fixtures::FrontEndScreenArtworkFiles();
    return files;
}

const GameFiles& NewerLoginArtworkFiles()
{
    static const GameFiles files = fixtures::OstrelLoginArtworkFiles();
    return files;
}

// A game folder: a copy of the executable and a data folder with the writers' login world,
// the older login pictures and the front-end screens' artwork.
class FrontEndPictures : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* binaryDir = std::getenv("KORVAN_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr) << "run through ctest, which names the build folder";
        fs::copy_file(fs::path(binaryDir) / "client" / "app" / "game", game_);
        WriteData(LoginWorldFiles());
        WriteData(ScreenArtworkFiles());
        std::ofstream(folder_ / "game.ini") << "[gsCommon]\nLogDefaultListener=1\n";
    }

    void WriteData(const GameFiles& files)
    {
        for (const auto& [name, bytes] : files)
        {
            std::string relative(name.begin(), name.end());
            std::replace(relative.begin(), relative.end(), '\\', '/');
            fs::create_directories((folder_ / "data" / relative).parent_path());
            std::ofstream(folder_ / "data" / relative, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }

    // The map's loading picture is one of ten at random: all ten are the login scene's here, so
    // a loading picture does not depend on the draw.
    void WriteLoadingVariants()
    {
        std::ifstream loadingFile(folder_ / "data" / "interface" / "loading.jpg", std::ios::binary);
        const std::vector<std::uint8_t> loading((std::istreambuf_iterator<char>(loadingFile)), {});
        ASSERT_FALSE(loading.empty());
        std::map<std::u16string, std::vector<std::uint8_t>> variants;
        for (char16_t variant = u'1'; variant <= u'9'; ++variant)
            variants[std::u16string(u"interface\\random_loading0") + variant + u".jpg"] = loading;
        WriteData(variants);
    }

    // Runs the game on the software adapter for a few frames with a capture and a report;
    // returns the exit code, stderr in `err`.
    // A scripted sign-in (--auto-login) names its capture in the environment instead.
    int Run(std::vector<std::string> arguments, std::string& err, const std::vector<std::string>& extraEnvironment = {})
    {
        const bool scripted = std::find(arguments.begin(), arguments.end(), "--auto-login") != arguments.end();
        std::vector<std::string> storage = {game_.string(), "--warp", "--report", (folder_ / "r.json").string()};
        if (!scripted)
            storage.insert(storage.end(), {"--verify-preview", "--capture", (folder_ / "frame.bmp").string()});
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            if (!text.starts_with("XDG_") && !text.starts_with("TMPDIR=") && !text.starts_with("KORVAN_TEST_") &&
                !text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY="))
                environment.emplace_back(text);
        }
        for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "TMPDIR="})
            environment.push_back(name + folder_.string());
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const fs::path errPath = folder_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
        err = FrontEndPicturesReadFile(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    nlohmann::json Report() { return nlohmann::json::parse(FrontEndPicturesReadFile(folder_ / "r.json")); }

    // The capture against front_end_pictures/<name>.ppm, shrunk 8 times.
    void ExpectCaptureMatches(const std::string& name)
    {
        if (const char* keep = std::getenv("KORVAN_KEEP_CAPTURES"))
        {
            fs::create_directories(keep);
            fs::copy_file(folder_ / "frame.bmp", fs::path(keep) / (name + ".bmp"),
                          fs::copy_options::overwrite_existing);
        }
        ExpectMatchesReference(folder_ / "frame.bmp",
                               fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "front_end_pictures" / (name + ".ppm"), 8);
    }

    platform::TestTempFolder temp_;
    const fs::path folder_ = temp_.path();
    const fs::path game_ = folder_ / "game";
};

struct Screen
{
    const char* name;
    bool ostrel; // the login world comes with the newer original artwork
    std::vector<std::string> arguments; // the run's bound first
};

// Each screen the executable reaches by itself: the login screen in the look its world's
// artwork decides, the offline server list and loading previews (newer look only), and the
// character screen's offline preview.
TEST_F(FrontEndPictures, ScreensMatchTheirReferences)
{
    const std::vector<Screen> screens = {
        {"login_older", false, {"--frames", "3"}},
        {"character_preview_older", false, {"--frames", "3", "--asset", "world\\select_A.wld"}},
        {"login_ostrel", true, {"--frames", "3"}},
        {"server_preview", true, {"--frames", "3", "--server-preview"}},
        {"loading_preview", true, {"--frames", "3", "--loading-preview", "3"}},
        {"character_preview_ostrel", true, {"--frames", "3", "--asset", "world\\select_A.wld"}},
    };
    WriteData(SelectWorldFiles());
    bool ostrelWritten = false;
    for (const Screen& screen : screens)
    {
        SCOPED_TRACE(screen.name);
        if (screen.ostrel && !ostrelWritten)
        {
            WriteData(NewerLoginArtworkFiles());
            WriteLoadingVariants();
            ostrelWritten = true;
        }
        fs::remove(folder_ / "frame.bmp");
        fs::remove(folder_ / "r.json");
        std::string err;
        ASSERT_EQ(Run(screen.arguments, err), 0) << err;
        const nlohmann::json report = Report();
        EXPECT_EQ(report["status"], "success") << report["error"];
        EXPECT_EQ(report["debug_error_count"], 0);
        // The previews open their screens themselves, with no network behind them.
        if (std::string(screen.name) == "server_preview")
        {
            EXPECT_EQ(report["server_count"], 20);
        }
        if (std::string(screen.name) == "loading_preview")
        {
            EXPECT_EQ(report["loading_preview"], true);
        }
        ExpectCaptureMatches(screen.name);
    }
}

// Without the newer artwork the offline previews that need it still refuse to start, naming
// the profile.
TEST_F(FrontEndPictures, PreviewsWithoutTheNewerArtworkAreRefused)
{
    std::string err;
    EXPECT_EQ(Run({"--server-preview"}, err), 1);
    EXPECT_NE(err.find("Offline server-screen preview requires the Ostrel artwork profile"), std::string::npos)
        << err;
}

// A realm on a loopback address of this process's own (the game's ports are fixed) with one
// account, one server and the given characters; faction 2 is an account that has not chosen.
std::unique_ptr<realm::TestRealm> StartRealm(std::string& address, std::uint8_t faction,
                                             const std::vector<std::string>& characters)
{
    const unsigned id = static_cast<unsigned>(getpid());
    for (unsigned attempt = 0; attempt < 8; ++attempt)
    {
        address = "127.43." + std::to_string((id >> 8) & 255) + "." +
                  std::to_string(((id + attempt * 37) & 255) | 1);
        realm::TestRealmConfig config;
        config.address = address;
        config.port = 30800;
        config.characterPort = 30810;
        config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
        // Longer than a run's own time limit: a busy machine stretches the sign-in.
        config.lifetimeMs = 240000;
        config.accounts = {realm::ParseRealmAccount("demo:demo-password")};
        config.servers = {realm::ParseRealmServer("1:0:Lakeside:" + address)};
        for (const std::string& character : characters)
            config.characters.push_back(realm::ParseRealmCharacter(character));
        config.faction = faction;
        config.maxCreationMode = 2; // creation opens only for an account that may create a mode 2 character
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

struct RealmScreen
{
    const char* name;
    bool modern; // client.toml's [Interface] Look
    std::uint8_t faction;
    std::vector<std::string> characters;
    const char* opened = nullptr; // what the scripted sign-in opens on the roster (KORVAN_TEST_SCREEN)
};

// The character screens the scripted sign-in reaches against the test realm, in both looks
// (the artwork's screens and the modern ones): the faction choice of an account that has not
// chosen yet, the roster of one whose second character is pending deletion (beside the selected
// first, it stands dimmed), and character creation opened from that roster.
TEST_F(FrontEndPictures, CharacterScreensMatchTheirReferencesInBothLooks)
{
    const std::vector<std::string> roster = {"0:101:Aria:0:2:7", "1:102:Bren:1:1:3:d", "3:104:Cato:0:4:2"};
    const std::vector<RealmScreen> screens = {
        {"faction_original", false, 2, {}},
        {"faction_modern", true, 2, {}},
        {"roster_original", false, 0, roster},
        {"roster_modern", true, 0, roster},
        {"creation_original", false, 0, roster, "creation"},
        {"creation_modern", true, 0, roster, "creation"},
        {"options_modern", true, 0, roster, "options"},
    };
    WriteData(SelectWorldFiles());
    WriteData(NewerLoginArtworkFiles());
    for (const RealmScreen& screen : screens)
    {
        SCOPED_TRACE(screen.name);
        std::string address;
        const std::unique_ptr<realm::TestRealm> realm = StartRealm(address, screen.faction, screen.characters);
        ASSERT_NE(realm, nullptr) << "no free loopback address for the realm";
        const PinnedDigestList pins = PinnedLoginKeyDigests();
        if (std::find(pins.begin(), pins.end(), realm->modulusDigest()) == pins.end())
            GTEST_SKIP() << "this build does not pin the test realm's key (KORVAN_LOGIN_KEY_DIGESTS)";
        std::ofstream(folder_ / "client.toml")
            << "[Network]\nLoginAddress = \"" << address << "\"\n[Interface]\nLook = \""
            << (screen.modern ? "Modern" : "Original") << "\"\n";
        fs::remove(folder_ / "frame.bmp");
        fs::remove(folder_ / "r.json");
        std::string err;
        // The run ends a few seconds after the sign-in reached its screen (the characters stand
        // and the opened window is drawn by then); the time limit only bounds one that never does.
        std::vector<std::string> environment = {"KORVAN_TEST_USER=demo", "KORVAN_TEST_PASSWORD=demo-password",
                                                "KORVAN_TEST_CAPTURE=" + (folder_ / "frame.bmp").string(),
                                                "KORVAN_TEST_SETTLE_SECONDS=4"};
        if (screen.opened != nullptr)
            environment.push_back(std::string("KORVAN_TEST_SCREEN=") + screen.opened);
        ASSERT_EQ(Run({"--auto-login", "--auto-roster", "--seconds", "150"}, err, environment), 0) << err;
        const nlohmann::json report = Report();
        EXPECT_EQ(report["debug_error_count"], 0);
        EXPECT_EQ(report["character_roster_received"], true) << report["auto_login_detail"];
        EXPECT_EQ(report["character_error"], "") << report["ui_message"];
        // The run ended at the end of its settle, not at the bound of a settle that never ends.
        const std::string facts = LoggedRunFacts(folder_, "scripted sign-in");
        EXPECT_TRUE(!facts.empty() && nlohmann::json::parse(facts).value("auto_login_settled", false))
            << "the run's settle did not end: " << facts;
        ExpectCaptureMatches(screen.name);
    }
}

// The loading preview shows the map's own loading picture, as a world entry does, not the
// login scene's.
TEST_F(FrontEndPictures, LoadingPreviewShowsTheMapsOwnPicture)
{
    WriteData(NewerLoginArtworkFiles());
    std::map<std::u16string, std::vector<std::uint8_t>> pictures;
    const std::vector<std::uint8_t> jpeg =
        fixtures::WriteJpeg(fixtures::CheckerPicture(64, 32, {200, 40, 40, 255}, {40, 40, 200, 255}, 8), 90);
    pictures[u"interface\\loading.jpg"] = jpeg;
    for (char16_t variant = u'1'; variant <= u'9'; ++variant)
        pictures[std::u16string(u"interface\\random_loading0") + variant + u".jpg"] = jpeg;
    WriteData(pictures);
    std::string err;
    ASSERT_EQ(Run({"--frames", "3", "--loading-preview", "3"}, err), 0) << err;
    const nlohmann::json report = Report();
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["loading_preview"], true);
    const std::string shown = report["world_loading_image"].get<std::string>();
    EXPECT_EQ(shown.rfind("interface\\", 0), 0u) << shown;
}

// The loading preview in the modern look: the map's title lines and the stage word stand on the
// modern canvas where the older look shows its text box.
TEST_F(FrontEndPictures, LoadingPreviewInTheModernLook)
{
    WriteData(NewerLoginArtworkFiles());
    WriteLoadingVariants();
    std::ofstream(folder_ / "client.toml") << "[Interface]\nLook = \"Modern\"\n";
    std::string err;
    ASSERT_EQ(Run({"--frames", "3", "--loading-preview", "3"}, err), 0) << err;
    const nlohmann::json report = Report();
    EXPECT_EQ(report["status"], "success") << report["error"];
    EXPECT_EQ(report["debug_error_count"], 0);
    EXPECT_EQ(report["loading_preview"], true);
    // The tip is picked at random once the load has run 0.6 s, which a short run may or may not
    // reach: its band (from y = int(707 * 0.95) - 9 = 662, 32 high) is left out of the comparison.
    Picture capture = ReadCapture(folder_ / "frame.bmp");
    ASSERT_EQ(capture.height, 720u);
    std::fill(capture.rgb.begin() + 656 * 1280 * 3, capture.rgb.begin() + 704 * 1280 * 3, std::uint8_t{0});
    WriteCapture(folder_ / "frame.bmp", capture);
    ExpectCaptureMatches("loading_preview_modern");
}

} // namespace
} // namespace native
