// Game client detection from a folder's files, and the start of a stub game that records its
// arguments, its environment and its standard input.

#include "launcher/game_clients.h"
#include "launcher/memory_scan_test_support.h"
#include "shared/launcher_helpers.h"

#include "platform/process_spawn.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <fstream>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// Makes missing parent folders and replaces what the file held with an x; detection looks at
// names, not contents.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The steps change one folder, so an expectation rests on the files left by the steps before it,
// and a step cannot be moved or dropped alone.
TEST(GameClients, DetectionFollowsTheFolderStepByStep)
{
    platform::TestTempFolder temp;
    const fs::path g = temp.path();
    const auto expect = [&](ClientKind kind, const char* executable, const char* step) {
        EXPECT_EQ(DetectClientKind(g), kind) << step;
        EXPECT_EQ(FindGameExecutable(g), g / executable) << step;
    };
    expect(ClientKind::Missing, "game", "empty: our own game's name");
    // The empty port folder is there early on purpose: beside game.exe it plays no part, and it
    // makes the port incomplete once Quillmere.exe is found.
    fs::create_directories(g / "QuillmereClient/Binaries/Win64");
    Touch(g / "game.exe");
    expect(ClientKind::Classic, "game.exe", "game.exe alone");
    Touch(g / "runtime.id");
    expect(ClientKind::Remastered, "game.exe", "runtime.id");
    fs::remove(g / "runtime.id");
    Touch(g / "client.toml");
    expect(ClientKind::Remastered, "game.exe", "client.toml");
    Touch(g / "Quillmere.exe");
    expect(ClientKind::Missing, "Quillmere.exe", "incomplete engine port");
    Touch(g / "QuillmereClient/Binaries/Win64/QuillmereClient.exe");
    expect(ClientKind::Unreal, "Quillmere.exe", "engine port");
    fs::remove(g / "QuillmereClient/Binaries/Win64/QuillmereClient.exe");
    Touch(g / "QuillmereClient/Binaries/Win64/QuillmereClient-Win64-Shipping.exe");
    expect(ClientKind::Unreal, "Quillmere.exe", "shipping build");
    fs::rename(g / "Quillmere.exe", g / "QuillmereClient.exe");
    expect(ClientKind::Unreal, "QuillmereClient.exe", "renamed");
    // The .utoc without its .ucas is the damaged state; with neither of them the steps above still
    // gave Unreal.
    Touch(g / "QuillmereClient/Content/Paks/QuillmereClient-Windows.utoc");
    expect(ClientKind::Missing, "QuillmereClient.exe", "container half lost");
    Touch(g / "QuillmereClient/Content/Paks/QuillmereClient-Windows.ucas");
    expect(ClientKind::Unreal, "QuillmereClient.exe", "container pair");
    fs::rename(g / "QuillmereClient.exe", g / "Quillmere.exe");
    // With the whole port folder gone nothing points to an engine port, so Quillmere.exe by itself
    // is taken for Remastered.
    fs::remove_all(g / "QuillmereClient");
    expect(ClientKind::Remastered, "Quillmere.exe", "older build");
    Touch(g / "Lumaris.exe");
    expect(ClientKind::Remastered, "Lumaris.exe", "current name");

    platform::TestTempFolder other;
    // Folders with the names of the executables are not files, so no client is found.
    fs::create_directories(other / "game.exe");
    fs::create_directories(other / "game");
    EXPECT_EQ(DetectClientKind(other.path()), ClientKind::Missing);
    EXPECT_EQ(ClientKindName(2), "remastered");
    EXPECT_EQ(ClientKindName(7), "missing");
}

// Our own game is "game" here: found before a game.exe beside it, and ours with or without the
// files that tell a game.exe of ours from the older game's own client.
TEST(GameClients, OurOwnGameIsFoundByItsOwnName)
{
    platform::TestTempFolder temp;
    const fs::path g = temp.path();
    Touch(g / "game");
    EXPECT_EQ(FindGameExecutable(g), g / "game");
    EXPECT_EQ(DetectClientKind(g), ClientKind::Remastered);
    Touch(g / "game.exe");
    EXPECT_EQ(FindGameExecutable(g), g / "game");
    EXPECT_EQ(DetectClientKind(g), ClientKind::Remastered);
    // The kind stays the same but is reached by another route: Quillmere.exe is now the
    // executable, and no port folder or QuillmereClient.exe lies beside it.
    Touch(g / "Quillmere.exe");
    EXPECT_EQ(FindGameExecutable(g), g / "Quillmere.exe");
    EXPECT_EQ(DetectClientKind(g), ClientKind::Remastered);
}

// Uses a shell script as the game and records what it received. The game folder lies inside the
// temporary folder, so that the State folder beside it, which StartGameClient reads, belongs to
// the test as well.
class GameStart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        game_ = temp_ / "Game";
        fs::create_directories(game_);
        // The relative names land in the game folder because the start makes it the working
        // folder. Standard input is read only after --platform-login, where the launcher closes
        // the pipe; in other starts cat could wait for input without end.
        std::ofstream(game_ / "game.exe") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\nenv > env.txt\n"
                                             "[ \"$1\" = --platform-login ] && cat > stdin.txt\nexit 0\n";
        fs::permissions(game_ / "game.exe", fs::perms::owner_all);
        // Turns a bare game.exe from Classic into Remastered, the default kind of play().
        Touch(game_ / "runtime.id");
        // The lower case shows that the removal of KORVAN_TEST_ variables ignores case; the
        // classic test expects the same variable to get through.
        setenv("korvan_test_user", "inherited", 1);
    }
    void TearDown() override { unsetenv("korvan_test_user"); }

    // Starts the game and waits for it; the recorded arguments.
    std::string play(const PlayRequest& request, std::string& error,
                     std::int32_t kind = static_cast<std::int32_t>(ClientKind::Remastered))
    {
        const std::optional<int> child = StartGameClient(game_, kind, request, error);
        if (!child)
        {
            return {};
        }
        // Waiting first makes sure that the script has written its files before they are read.
        EXPECT_EQ(platform::WaitForChild(*child), 0);
        return ReadFileBytes(game_ / "args.txt");
    }

    platform::TestTempFolder temp_;
    fs::path game_;
};

TEST_F(GameStart, TheGameSeesItsArgumentsAndItsAccount)
{
    PlayRequest request;
    request.account = "player";
    request.secret = "hunter2";
    request.slot = 3;
    request.server = 2;
    request.multiClient = true;
    // The blank in the folder name shows that the path arrives as one argument.
    request.reportPath = (temp_ / "report dir" / "r.json").u16string();
    std::string error;
    EXPECT_EQ(play(request, error), "--auto-login\n3\n--auto-server\n2\n--multi-client\n--report\n" +
                                        (temp_ / "report dir" / "r.json").string() + "\n")
        << error;
    const std::string environment = ReadFileBytes(game_ / "env.txt");
    EXPECT_NE(environment.find("KORVAN_TEST_USER=player\n"), std::string::npos);
    EXPECT_NE(environment.find("KORVAN_TEST_PASSWORD=hunter2\n"), std::string::npos);
    EXPECT_EQ(environment.find("korvan_test_user"), std::string::npos);
    EXPECT_NE(environment.find("PATH="), std::string::npos);

    request.slot = 0;
    request.server = -1;
    request.multiClient = false;
    request.reportPath.clear();
    // Capitals do not match u"dx11", so no -dx11 appears below.
    request.graphicsApi = u"DX11";
    EXPECT_EQ(play(request, error), "--auto-login\n--auto-roster\n");
}

TEST_F(GameStart, AGrantArrivesOnStandardInputOnly)
{
    PlayRequest request;
    request.account = "player";
    request.secret = "lumaris.grant/1 abc.def";
    // Slot 9 lies outside 1 to 8 and the server is not used with a grant, so neither shows up
    // among the arguments.
    request.slot = 9;
    request.server = 4;
    request.clientRelease = "r1";
    std::string error;
    EXPECT_EQ(play(request, error), "--platform-login\n--client-release\nr1\n") << error;
    // That the script got past cat also shows that the write end was closed.
    EXPECT_EQ(ReadFileBytes(game_ / "stdin.txt"), "lumaris.grant/1 abc.def\n");
    EXPECT_EQ(ReadFileBytes(game_ / "env.txt").find("KORVAN_TEST_"), std::string::npos);

    // The entry has to follow a line break to be found, hence the line before it.
    std::ofstream(game_ / "platform-release.txt") << "release=1\nplatform_slot=1\n";
    request.slot = 2;
    EXPECT_EQ(play(request, error), "--platform-login\n--client-release\nr1\n--platform-slot\n2\n");
    EXPECT_FALSE(IsSignInGrant("lumaris.grant/1"));
}

TEST_F(GameStart, RefusalsStartNothing)
{
    PlayRequest password;
    password.secret = "pw";
    PlayRequest grant;
    grant.secret = "lumaris.grant/1 x";
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const PlayRequest* request;
        std::int32_t kind;
        const char* error;
    };
    // The cases run in order on one folder, and an arrange starts from what the last one left: the
    // second clears the update, the fourth turns the Remastered folder into a Classic one by
    // removing runtime.id, and the fifth relies on that. Kind 0 is refused whatever the folder
    // holds, kind 1 because the folder is a 2 at that point.
    const Case cases[] = {
        {"update running", [&] { Touch(temp_ / "State" / "update-state");
                                  std::ofstream(temp_ / "State" / "update-state") << "x=1\nphase=applying\n"; },
         &password, 2, "An update is being installed. Wait a moment, then press Play again."},
        {"kind unknown", [&] { fs::remove(temp_ / "State" / "update-state"); }, &password, 0,
         "The game installation changed. Check the game files and try again."},
        {"kind changed", [] {}, &password, 1, "The game installation changed. Check the game files and try again."},
        {"grant to classic", [&] { fs::remove(game_ / "runtime.id"); }, &grant, 3,
         "This game client cannot sign in to Lumaris. Repair the installation to get the Lumaris client."},
        {"classic code", [] {}, &password, 3, "The clipboard of the desktop session could not take the one-time code. Try again."},
    };
    for (const Case& c : cases)
    {
        c.arrange();
        std::string error;
        EXPECT_FALSE(StartGameClient(game_, c.kind, *c.request, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The script writes args.txt as its first act, so its absence means the game did not run.
        EXPECT_FALSE(fs::exists(game_ / "args.txt")) << c.name;
    }
}

// The password reaches the game only through its environment: once the game runs, no copy of
// it is left in the launcher's memory (the test keeps its own copy reversed and wipes the
// request, as the play job does).
TEST_F(GameStart, ThePasswordLeavesNoCopyBehindOnceTheGameRuns)
{
    // 24 random characters make a chance match elsewhere in memory practically impossible.
    std::random_device random;
    std::string reversed;
    for (int i = 0; i < 24; ++i)
    {
        reversed += "0123456789abcdef"[random() % 16];
    }
    PlayRequest request;
    request.account = "player";
    request.secret = testing::Reversed(reversed);
    std::string error;
    EXPECT_EQ(play(request, error), "--auto-login\n--auto-roster\n") << error;
    std::fill(request.secret.begin(), request.secret.end(), '\0');
    // A sign-in grant, written into the game's standard input.
    std::string reversedGrant;
    for (int i = 0; i < 24; ++i)
    {
        reversedGrant += "0123456789abcdef"[random() % 16];
    }
    request.secret = "lumaris.grant/1 ";
    // Reserving for the whole grant keeps the append from moving to a larger buffer, which would
    // leave an old one behind.
    request.secret.reserve(request.secret.size() + reversedGrant.size());
    request.secret.append(reversedGrant.rbegin(), reversedGrant.rend());
    EXPECT_EQ(play(request, error), "--platform-login\n") << error;
    std::fill(request.secret.begin(), request.secret.end(), '\0');
    // The scan is given the reversed texts, so its own search words do not count as finds. Both
    // games have ended by now and request has been wiped, so a find would point to a copy left by
    // the start.
    testing::MemoryScan scan({reversed, reversedGrant});
    EXPECT_EQ(scan.count(getpid()), (std::vector<std::size_t>{0, 0}));
}

// The older game's own client: the code goes to the window's clipboard, the client gets
// "start game" and the launcher's environment unchanged.
TEST_F(GameStart, TheClassicClientTakesItsCodeFromTheClipboard)
{
    fs::remove(game_ / "runtime.id");
    const auto classic = static_cast<std::int32_t>(ClientKind::Classic);
    PlayRequest request;
    request.account = "player";
    request.secret = "123456";
    std::u16string clipboard;
    bool accept = false;
    request.clipboard = [&](std::u16string_view text) {
        // Copied, because the characters behind the view are overwritten once the call returns.
        clipboard = text;
        return accept;
    };
    std::string error;
    EXPECT_EQ(play(request, error, classic), "");
    EXPECT_EQ(error, "The one-time code could not be copied to the clipboard. Try again.");
    // The lambda holds accept by reference, so the same request now succeeds.
    accept = true;
    EXPECT_EQ(play(request, error, classic), "start\ngame\n") << error;
    EXPECT_EQ(clipboard, u"123456");
    const std::string environment = ReadFileBytes(game_ / "env.txt");
    EXPECT_NE(environment.find("korvan_test_user=inherited\n"), std::string::npos);
    EXPECT_EQ(environment.find("KORVAN_TEST_PASSWORD"), std::string::npos);
}

} // namespace
} // namespace launcher
