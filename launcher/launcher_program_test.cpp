// The built program answers its console modes through its own standard output.

#include "launcher/install_payload.h"
#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sys/wait.h>

namespace launcher
{
namespace
{

struct ProgramRun
{
    int exitCode = -1;
    std::string output;
};

std::filesystem::path BuiltProgram(std::string_view relative)
{
    const char* binary = std::getenv("KORVAN_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : "..") / relative;
}

// The program runs with its per-user folders inside home, never the real user's.
ProgramRun RunLauncherProgram(const std::filesystem::path& home, const std::string& arguments,
                              const std::string& program = BuiltProgram("launcher/LumarisLauncher").string(),
                              const std::string& sandbox = {})
{
    ProgramRun run;
    const std::string environment = "XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CONFIG_HOME='" +
                                    (home / "config").string() + "' XDG_RUNTIME_DIR='" + home.string() +
                                    "' LUMARIS_SETUP_SANDBOX='" + sandbox + "' ";
    FILE* pipe = popen((environment + "'" + program + "' " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
    {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        run.output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(LumarisLauncherProgram, PrintsItsConsoleModes)
{
    platform::TestTempFolder temp;
    const ProgramRun version = RunLauncherProgram(temp.path(), "--version --selftest");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(
        version.output, std::regex("LumarisLauncher 1\\.0\\.20 LumarisLauncherBuildId="
                                   "[0-9a-f]{12}-(dirty-)?tree[0-9a-f]{12};WebKitGTK=[0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.output;

    std::ofstream(temp / "three.bin", std::ios::binary) << "abc";
    const ProgramRun cdc = RunLauncherProgram(temp.path(), "--cdc '" + (temp / "three.bin").string() + "'");
    EXPECT_EQ(cdc.exitCode, 0);
    EXPECT_EQ(cdc.output, Sha256HexOfText("abc") + " 3 fastcdc1 131072 524288 2097152\nba7816bf8f01cfea:3\n");
    const ProgramRun refused = RunLauncherProgram(temp.path(), "--cdc '" + (temp / "three.bin").string() + "' 4096 6000 16384");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "error: cannot read the file\n");

    const ProgramRun paths = RunLauncherProgram(temp.path(), "--paths");
    EXPECT_EQ(paths.exitCode, 0);
    EXPECT_TRUE(std::regex_match(paths.output, std::regex("settings .*/launcher\\.ini\ndata " + (temp / "data").string() + "/LumarisLauncher\ngame .*\nslot no\n"
                                                          "patchlist (on|launcher|off)\n")))
        << paths.output;
}

// The program carries its version block but no payload: the native install is refused before
// anything is written, and the uninstall finish removes nothing from a folder that is no
// installation.
TEST(LumarisLauncherProgram, InstallerModesOfAProgramWithoutPayload)
{
    platform::TestTempFolder temp;
    const char* binary = std::getenv("KORVAN_BINARY_DIR");
    const install::ExecutableVersion version = install::ReadExecutableVersion(
        std::filesystem::path(binary != nullptr ? binary : "..") / "launcher" / "LumarisLauncher");
    EXPECT_TRUE(version.isLauncher);
    EXPECT_EQ(version.text, u"1.0.20");

    const ProgramRun install =
        RunLauncherProgram(temp.path(), "--install-native '--native-dir=" + (temp / "Native").string() + "'");
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_EQ(install.output, "error: payload: This Setup does not include the native client. Download the native "
                              "Setup and run that.\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "Native"));

    std::filesystem::create_directories(temp / "kept" / "Launcher");
    const ProgramRun finish = RunLauncherProgram(temp.path(), "--uninstall-finish '" + (temp / "kept").string() + "' 4000000000");
    EXPECT_EQ(finish.exitCode, 1);
    EXPECT_TRUE(std::filesystem::exists(temp / "kept" / "Launcher"));
}

// The launcher is not linked against its page engine: without the engine's library it still
// starts and says which package to install (on standard error here, as there is no display for
// the message box), instead of stopping in the loader before main.
TEST(LumarisLauncherProgram, WithoutThePageEngineItNamesThePackage)
{
    platform::TestTempFolder temp;
    // A sanitizer build's runtime accepts the preloaded library ahead of it.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
                                "LD_PRELOAD='" LUMARIS_HIDE_PAGE_ENGINE "' XDG_DATA_HOME='" +
                                (temp / "data").string() + "' XDG_CONFIG_HOME='" + (temp / "config").string() +
                                "' XDG_RUNTIME_DIR='" + temp.path().string() + "' '" +
                                BuiltProgram("launcher/LumarisLauncher").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t read;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output, "The page engine is not installed (libwebkit2gtk-4.1.so.0: cannot be opened).\n\n"
                      "The launcher needs the WebKitGTK 4.1 page engine. Install the package libwebkit2gtk-4.1-0 of "
                      "your system and start the launcher again.\n");
}

// The built Setup carries the other programs: the native install writes them byte for byte,
// probes the real game, puts the Setup into slot A and registers the menu and desktop entries
// (autostart stays off for this mode), and the installed launcher runs from its slot.
TEST(LumarisLauncherProgram, SetupInstallsTheNativeClient)
{
    platform::TestTempFolder temp;
    const std::filesystem::path setup = BuiltProgram("launcher/LumarisSetup");
    ASSERT_TRUE(std::filesystem::exists(setup));
    const std::filesystem::path root = temp / "Native";
    const ProgramRun install =
        RunLauncherProgram(temp.path(), "--install-native '--native-dir=" + root.string() + "' --site=http://127.0.0.1:9",
                           setup.string(), (temp / "sandbox").string());
    ASSERT_EQ(install.exitCode, 0) << install.output;
    EXPECT_EQ(install.output, "prepare 5\ncopy 25\nverify 55\nsettings 70\nshortcuts 82\nregister 92\ndone 100\n"
                              "installed " + root.string() + "\n");

    const std::pair<const char*, const char*> carried[] = {
        {"Bootstrap/LumarisBootstrap", "bootstrap/LumarisBootstrap"},
        {"Launcher/Supervisor/LumarisSupervisor", "updater/LumarisSupervisor"},
        {"Launcher/Supervisor/LumarisUpdateHelper", "updater/LumarisUpdateHelper"},
        {"Game/Runtime/game.exe", "client/app/game"},
    };
    for (const auto& [installed, built] : carried)
    {
        EXPECT_EQ(launcher::FileSha256Hex(root / installed), launcher::FileSha256Hex(BuiltProgram(built))) << installed;
    }
    EXPECT_EQ(launcher::FileSha256Hex(root / "Launcher" / "A" / "LumarisLauncher"), launcher::FileSha256Hex(setup));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "Game/Runtime/runtime.id"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "Game/Runtime/licenses/OPENSSL-LICENSE.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "install.pending"));

    std::ifstream menu(temp / "sandbox" / "StartMenu" / "Lumaris Native.desktop");
    const std::string entry((std::istreambuf_iterator<char>(menu)), std::istreambuf_iterator<char>());
    EXPECT_NE(entry.find("Exec=\"" + (root / "Bootstrap" / "LumarisBootstrap").string() + "\""), std::string::npos)
        << entry;
    EXPECT_TRUE(std::filesystem::exists(temp / "sandbox" / "Desktop" / "Lumaris Native.desktop"));
    EXPECT_FALSE(std::filesystem::exists(temp / "config" / "autostart"));

    // The Setup's version is its own launcher's, not one of the programs it carries.
    EXPECT_EQ(install::ReadExecutableVersion(setup).text, u"1.0.20");
    const ProgramRun slot =
        RunLauncherProgram(temp.path(), "--paths", (root / "Launcher" / "A" / "LumarisLauncher").string());
    EXPECT_EQ(slot.exitCode, 0);
    EXPECT_NE(slot.output.find("slot yes\n"), std::string::npos) << slot.output;
}

} // namespace
} // namespace launcher
