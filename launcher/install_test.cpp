// The installer end to end inside a sandboxed home: the native and engine-port transactions
// with their progress lines, the menu, desktop and autostart entries, the installed-apps
// entry, inspection afterwards and the uninstall finish.

#include "launcher/install_console.h"
#include "launcher/install_folders.h"
#include "launcher/install_payload.h"
#include "launcher/install_places.h"
#include "launcher/install_registration.h"
#include "launcher/install_self_check.h"
#include "launcher/install_transaction.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/legacy_names.h"
#include "launcher/page_hello.h"
#include "launcher/setup_commands.h"
#include "launcher/uninstall_finish.h"
#include "launcher/window_actions.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace launcher::install
{
namespace
{

namespace fs = std::filesystem;

// An ELF-looking program carrying a version block.
std::string FakeProgram(std::string_view internalName, std::string_view version, std::string_view filler = "")
{
    // The explicit length 7 covers the byte 0x7f, the three letters and three more bytes. The
    // filler stands before the version block, so a test can place misleading text ahead of the
    // real one.
    return std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(filler) + std::string(64, '\0') +
           VersionBlockText(internalName, version) + std::string(32, '\0');
}

// The game answers its runtime contract by writing the answer file it is given.
constexpr std::string_view kGoodGame =
    "#!/bin/sh\n[ \"$1\" = --runtime-contract ] && printf 'client.runtime@1.0\\n' > \"$2\" && exit 0\nexit 3\n";

std::string Slurp(const fs::path& path)
{
    // A missing file has to read as empty here: the test that waits for the finisher's output
    // polls this until it returns text.
    return ReadFileBytes(path);
}

// Gives each test its own home inside temp_: sandbox, XDG folders, registry and the path of the
// running program all point there. A test that needs real session places unsets the sandbox
// variable itself, and TearDown puts everything back.
class Installer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // All seven variables are saved, though SetUp sets four of them. Tests change HOME and the
        // two folder variables themselves and leave the restoring to TearDown.
        for (const char* name : {"LUMARIS_SETUP_SANDBOX", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_RUNTIME_DIR", "HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"})
        {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("LUMARIS_SETUP_SANDBOX", (temp_ / "sandbox").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        // The runtime folder is created here because the named mutexes keep their lock files in
        // it; one test looks for those files by name.
        fs::create_directories(temp_ / "run");
        setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
        platform::SetRegistryFolderForTesting(temp_ / "registry");
        fs::create_directories(temp_ / "setup");
        ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "setup" / "LumarisLauncher",
                                                  FakeProgram("LumarisLauncher", "1.0.20.0")));
        // From here on this file is the running program. It carries the same version as the
        // payload programs, so a fresh install counts as current; tests that need an update
        // overwrite the file with a higher version.
        platform::SetExecutablePathForTesting(temp_ / "setup" / "LumarisLauncher");
        CarryFullPayload();
    }

    static void CarryFullPayload()
    {
        // One resource for each of the ids 90 to 94. The game is a shell script and not an ELF
        // file, so that an install can really run it; the self-check test expects the complaint
        // this causes.
        SetPayloadResourcesForTesting({{90, FakeProgram("LumarisBootstrap", "1.0.20.0")},
                                       {91, FakeProgram("LumarisSupervisor", "1.0.20.0")},
                                       {92, FakeProgram("LumarisUpdateHelper", "1.0.20.0")},
                                       {93, std::string(kGoodGame)},
                                       {94, "licence text\n"}});
    }

    void TearDown() override
    {
        // The overrides belong to the whole process and would reach the next test. They are
        // cleared while temp_ still exists, since a member is destroyed only after TearDown.
        SetPayloadResourcesForTesting({});
        platform::SetExecutablePathForTesting(std::nullopt);
        platform::SetRegistryFolderForTesting(std::nullopt);
        for (const auto& [name, value] : saved_)
        {
            // A variable that was not set before is removed and not set to an empty string, which
            // would be a different state for code that tests whether it exists.
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    // --install-native as the console runs it; its whole output.
    std::pair<int, std::string> installNative(const fs::path& folder)
    {
        LauncherState state;
        // The folder is a request and no more: when an installation is already registered, its own
        // folder is kept, as one of the tests below shows.
        state.nativeDir = folder.u16string();
        state.siteArgument = u"https://site.test";
        state.nativeChannelName = u"Stable";
        std::string output;
        // The callback appends, so progress lines, errors and the closing line end up in the order
        // they were written and can be compared as one text.
        const int code = RunInstallNative(state, [&](std::string_view text) { output += text; });
        return {code, output};
    }

    platform::TestTempFolder temp_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Follows one desktop entry between two places: the desktop the session names and the plain
// Desktop folder under HOME. A repair has to move it from the second to the first, and a removal
// has to find it in both.
TEST_F(Installer, DesktopEntryLeavesThePlaceEarlierLaunchersUsed)
{
    // A session whose desktop xdg-user-dirs names in the user's language.
    unsetenv("LUMARIS_SETUP_SANDBOX");
    // These variables would win over the user-dirs file written below, as the desktop test further
    // down shows, and the real session of whoever runs the tests may have them set.
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_DOCUMENTS_DIR");
    const fs::path home = temp_ / "home";
    // The file below uses $HOME, so this keeps the resulting desktop folder inside temp_.
    setenv("HOME", home.c_str(), 1);
    fs::create_directories(temp_ / "config");
    ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "config" / "user-dirs.dirs",
                                              std::string_view("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n")));
    const fs::path desktop = home / "Schreibtisch" / "Lumaris Native.desktop";
    const fs::path earlier = home / "Desktop" / "Lumaris Native.desktop";
    ASSERT_EQ(EarlierDesktopShortcut(true), earlier);

    const fs::path root = temp_ / "games" / "Lumaris";
    ASSERT_EQ(installNative(root).first, 0);
    ASSERT_TRUE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(earlier));
    // The entry as an earlier launcher left it: a repair keeps the choice and moves the entry.
    fs::create_directories(earlier.parent_path());
    // After the rename the session's desktop holds no entry. The second install can learn that the
    // user wants one only from the earlier place, which is the earlierOurs case of
    // RegisterInstallation.
    fs::rename(desktop, earlier);
    ASSERT_EQ(installNative(root).first, 0);
    EXPECT_TRUE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(earlier));
    // Removal takes an entry of this installation from either place, and only such an entry.
    fs::copy_file(desktop, earlier);
    const fs::path other = home / "Desktop" / "Lumaris.desktop";
    // This entry has the file name of the other kind and lies in the earlier place, but its
    // program is in /elsewhere. It shows that the removal goes by the program and not by the name.
    ASSERT_TRUE(platform::WriteFileAtomically(other, "[Desktop Entry]\nExec=\"/elsewhere/program\"\n"));
    // Runs while the installation is still on disk, as the removal needs the bootstrap there to
    // know which folder the entries point into.
    RemoveRegistrationOf(root);
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(other));
}

// Goes through a whole native install and checks each thing it leaves: files, slot state, entries,
// registry values and settings. It then damages one file and installs again, to show what a repair
// changes and what it leaves alone.
TEST_F(Installer, NativeInstallWritesThePayloadSlotAndRegistration)
{
    const fs::path root = temp_ / "games" / "Lumaris";
    const auto [code, output] = installNative(root);
    ASSERT_EQ(code, 0) << output;
    // The full text is compared, so an extra, missing or reordered step fails too. The steps at 82
    // and 92 are reported by RegisterInstallation; the last line names the folder that was really
    // used.
    EXPECT_EQ(output, "prepare 5\ncopy 25\nverify 55\nsettings 70\nshortcuts 82\nregister 92\ndone 100\ninstalled " +
                          root.string() + "\n");

    for (const PayloadEntry& entry : PayloadTable())
    {
        EXPECT_EQ(Slurp(root / std::string(entry.relativePath)), PayloadResource(entry.id)) << entry.relativePath;
    }
    // This text was not copied from anywhere: the installer ran the game script with
    // --runtime-contract, and the script wrote its answer.
    EXPECT_EQ(Slurp(root / "Game/Runtime/runtime.id"), "client.runtime@1.0\n");
    EXPECT_FALSE(fs::exists(root / "install.pending"));
    const LauncherSlots slots = ReadLauncherSlots(root / "Launcher");
    EXPECT_EQ(slots.active, 'A');
    // The launcher in the slot is a copy of the Setup program itself, so the recorded hash has to
    // equal the hash of the running file and not that of a payload entry.
    EXPECT_EQ(slots.activeSha256, FileSha256Hex(temp_ / "setup" / "LumarisLauncher"));
    EXPECT_NE(Slurp(root / "Launcher" / "State" / "journal.log").find("installed known-good A (Setup)"),
              std::string::npos);

    // Menu and desktop entries in the sandbox, both starting the bootstrap from its folder.
    const std::string entry = Slurp(temp_ / "sandbox" / "StartMenu" / "Lumaris Native.desktop");
    // The search text includes the closing quote and the line end, so an argument after the
    // program would fail the test. The path has no character that needs escaping and appears
    // unchanged.
    EXPECT_NE(entry.find("Exec=\"" + (root / "Bootstrap" / "LumarisBootstrap").string() + "\"\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("Path=" + (root / "Bootstrap").string() + "\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(temp_ / "sandbox" / "Desktop" / "Lumaris Native.desktop"));
    // A sandbox never touches the session's autostart.
    EXPECT_FALSE(fs::exists(temp_ / "config" / "autostart"));

    const std::u16string key = InstalledAppsKeyPath(true);
    EXPECT_EQ(ReadUserRegistryString(key, u"InstallLocation"), root.u16string());
    EXPECT_EQ(ReadUserRegistryString(key, u"DisplayVersion"), u"1.0.20");
    EXPECT_EQ(ReadUserRegistryString(key, u"UninstallString"),
              u"\"" + (root / "Bootstrap" / "LumarisBootstrap").u16string() + u"\" --uninstall");

    const fs::path settings = temp_ / "sandbox" / "Roaming" / "Lumaris" / "Config" / "launcher.ini";
    // The channel address is the site argument with the native path added. It is stored in the
    // sandbox's settings and not beside the programs.
    EXPECT_EQ(platform::GetPrivateProfileString(u"Launcher", u"ReleaseChannel", u"", settings),
              u"https://site.test/launcher/native/");
    EXPECT_EQ(platform::GetPrivateProfileString(u"Launcher", u"ReleaseChannelName", u"", settings), u"Stable");

    const InstallationFacts facts = InspectInstallation(true);
    EXPECT_EQ(facts.state, 1u);
    EXPECT_EQ(facts.folder, root);
    EXPECT_EQ(facts.versionText, u"1.0.20");

    // A payload file changed on disk at the same version asks for a repair; running again
    // repairs it, leaving the unchanged files untouched.
    const auto bootstrapTime = fs::last_write_time(root / "Bootstrap" / "LumarisBootstrap");
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Launcher/Supervisor/LumarisSupervisor", "changed"));
    // Installed and running program have the same version, so differing files mean a repair (3);
    // with an older installation the same difference would mean an update (2).
    EXPECT_EQ(InspectInstallation(true).state, 3u);
    // Deleting the entry stands for the user's choice. The next run finds state 3, so whether an
    // entry exists decides and the default of the job does not count.
    fs::remove(temp_ / "sandbox" / "Desktop" / "Lumaris Native.desktop");
    // Asks for another folder on purpose. The registered one has to win, so the repair happens in
    // root and the requested folder is never created.
    EXPECT_EQ(installNative(temp_ / "elsewhere").first, 0);
    EXPECT_EQ(InspectInstallation(true).state, 1u);
    EXPECT_EQ(fs::last_write_time(root / "Bootstrap" / "LumarisBootstrap"), bootstrapTime);
    EXPECT_FALSE(fs::exists(temp_ / "elsewhere")) << "an existing installation keeps its folder";
    EXPECT_FALSE(fs::exists(temp_ / "sandbox" / "Desktop" / "Lumaris Native.desktop"))
        << "a desktop entry the user deleted stays deleted";
}

// Each block stops the install at a different point and checks both the message and what is left
// on disk. The blocks share root, and the third leaves an unfinished install there for the last
// one.
TEST_F(Installer, NativeInstallFailuresSayWhatHappened)
{
    const fs::path root = temp_ / "Native";
    {
        // Carries one of the five entries, which is not a full payload. The refusal comes before
        // the first progress line, so the output is the error alone.
        SetPayloadResourcesForTesting({{90, "x"}});
        const auto [code, output] = installNative(root);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(output, "error: payload: This Setup does not include the native client. Download the native Setup "
                          "and run that.\n");
        EXPECT_FALSE(fs::exists(root));
    }
    CarryFullPayload();
    {
        // No channel in the job and none stored: refused before anything is written.
        SetupJob job;
        // Calls InstallLauncher directly, because installNative passes a site address and a
        // channel name along, and the channel would then be known.
        job.native = true;
        job.folder = root.u16string();
        std::string steps;
        std::string code;
        std::string message;
        EXPECT_FALSE(InstallLauncher(job, [&](std::string_view step, int) { steps += std::string(step) + ";"; }, code,
                                     message));
        // The job got as far as its first step and stopped before "copy", which is why root still
        // does not exist.
        EXPECT_EQ(steps, "prepare;");
        EXPECT_EQ(code, "channel");
        EXPECT_FALSE(fs::exists(root));
    }
    {
        // A game that cannot answer its contract leaves the install marked unfinished.
        SetPayloadResourcesForTesting({{90, FakeProgram("LumarisBootstrap", "1.0.20.0")},
                                       {91, "s"},
                                       {92, "u"},
                                       {93, "#!/bin/sh\nexit 3\n"},
                                       {94, "l"}});
        const auto [code, output] = installNative(root);
        EXPECT_EQ(code, 1);
        // The game runs only after the settings step, so four steps are reported before the error.
        // Its error code is "verify", although the step of that name was passed at 55.
        EXPECT_EQ(output, "prepare 5\ncopy 25\nverify 55\nsettings 70\nerror: verify: The game did not start on this "
                          "PC, so the install was not finished. Check that your graphics driver is current.\n");
        // The marker stays because the transaction did not reach its end; InspectInstallation
        // answers "repair" for as long as it finds this file.
        EXPECT_EQ(Slurp(root / "install.pending"), "1");
        // The entries are written after the game has answered, so a failed start leaves no menu
        // entry for a program that does not work.
        EXPECT_FALSE(fs::exists(temp_ / "sandbox" / "StartMenu" / "Lumaris Native.desktop"));
    }
    {
        // Only one Setup at a time.
        const platform::NamedMutex other = platform::CreateNamedMutex("Local\\LumarisSetup");
        // The name has to be held for the block to mean anything. The installer runs in this same
        // process, so the lock also has to keep out a second holder within one process.
        ASSERT_TRUE(other.held());
        const auto [code, output] = installNative(root);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(output, "error: running: Setup is already running.\n");
    }
}

// Installs the engine-port kind twice, first as a new installation and then as an update from
// 1.0.20 to 1.0.21. The second job asks for other values, and the test shows which of the first
// run's choices survive.
TEST_F(Installer, EnginePortInstallCopiesTheLauncherAndKeepsItsSettings)
{
    SetupJob job;
    job.folder = (temp_ / "MyGame").u16string();
    job.site = u"https://site.test";
    job.startup = true;
    std::string code;
    std::string message;
    std::string steps;
    const auto progress = [&](std::string_view step, int percent) {
        steps += std::string(step) + " " + std::to_string(percent) + ";";
    };
    // Autostart is a real session entry here.
    unsetenv("LUMARIS_SETUP_SANDBOX");
    ASSERT_TRUE(InstallLauncher(job, progress, code, message)) << code << ": " << message;
    // The same seven steps and percentages as in the native install, reported through the callback
    // and without the closing "installed" line, which the console run adds.
    EXPECT_EQ(steps, "prepare 5;copy 25;verify 55;settings 70;shortcuts 82;register 92;done 100;");
    const fs::path folder = temp_ / "data" / "programs" / "Lumaris" / "Launcher";
    EXPECT_EQ(Slurp(folder / "LumarisLauncher"), Slurp(temp_ / "setup" / "LumarisLauncher"));
    // Neither the backup of a replaced launcher nor the marker of an unfinished install may be
    // left after success.
    EXPECT_FALSE(fs::exists(folder / "LumarisLauncher.previous"));
    EXPECT_FALSE(fs::exists(folder / "install.pending"));
    EXPECT_EQ(platform::GetPrivateProfileString(u"Launcher", u"GameDir", u"", folder / "launcher.ini"), job.folder);
    EXPECT_TRUE(fs::exists(temp_ / "data" / "applications" / "Lumaris.desktop"));
    const std::string autostart = Slurp(temp_ / "config" / "autostart" / "Lumaris.desktop");
    // The autostart entry has to start the installed copy and not the Setup program that wrote it.
    EXPECT_NE(autostart.find("Exec=\"" + (folder / "LumarisLauncher").string() + "\"\n"), std::string::npos)
        << autostart;
    EXPECT_EQ(InspectInstallation(false).state, 1u);

    // An update repeats every step; the existing settings stay, the autostart entry is kept
    // even though this job does not ask for it.
    ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "setup" / "LumarisLauncher",
                                              FakeProgram("LumarisLauncher", "1.0.21.0")));
    // The version of the running program is read from its file on every inspection, so overwriting
    // the Setup file is enough to make the installed 1.0.20 older than 1.0.21.
    EXPECT_EQ(InspectInstallation(false).state, 2u);
    job.folder = (temp_ / "Other").u16string();
    // With startup off, the entry can survive only through the second half of the test in
    // RegisterInstallation, where an existing autostart entry is renewed.
    job.startup = false;
    ASSERT_TRUE(InstallLauncher(job, progress, code, message));
    // The update names another game folder, but a key that has a value is not written again, so
    // the first folder stays.
    EXPECT_EQ(platform::GetPrivateProfileString(u"Launcher", u"GameDir", u"", folder / "launcher.ini"),
              (temp_ / "MyGame").u16string());
    EXPECT_TRUE(fs::exists(temp_ / "config" / "autostart" / "Lumaris.desktop"));
    EXPECT_EQ(InspectInstallation(false).state, 1u);
}

// One file name holds every character the Exec quoting treats specially, and its folder has a
// space. The second half tries a path with a line break, which has to be refused.
TEST_F(Installer, EntriesQuoteTheProgramAndRefuseLineBreaks)
{
    const fs::path odd = temp_ / "a b" / "$x\"y%z`w\\v";
    ASSERT_TRUE(WriteShortcut(temp_ / "entries" / "Odd.desktop", odd));
    const std::string text = Slurp(temp_ / "entries" / "Odd.desktop");
    // In the file, $ appears as \\$, the quote as \\" and the backtick as \\`, each escaped once
    // for the quoting and once for the value. The single backslash becomes four, % becomes %%, and
    // the space stays as it is inside the quotes.
    EXPECT_NE(text.find("Exec=\"" + (temp_ / "a b").string() + "/\\\\$x\\\\\"y%%z\\\\`w\\\\\\\\v\"\n"),
              std::string::npos)
        << text;
    // The line break is 0x0A and so below 0x20. Written out, it would end the Exec line and start
    // a second one of the path's own making.
    EXPECT_FALSE(WriteShortcut(temp_ / "entries" / "Bad.desktop", temp_ / "line\nExec=evil"));
    EXPECT_FALSE(fs::exists(temp_ / "entries" / "Bad.desktop"));
}

// Runs the finish on three kinds of folder: a native installation, an engine-port one with and
// without its game, and a folder that merely resembles an installation. What has to stay is
// checked as carefully as what has to go.
TEST_F(Installer, UninstallFinishRemovesOnlyWhatBelongsToTheInstallation)
{
    constexpr std::uint32_t kGone = 4000000000u; // no such process: no wait
    const fs::path root = temp_ / "place" / "Native";
    ASSERT_EQ(installNative(root).first, 0);
    // Creates the launcher's store in the sandbox by hand, so that there is something outside root
    // for the finish to remove.
    fs::create_directories(temp_ / "sandbox" / "Local" / "Lumaris" / "Store" / "objects");
    EXPECT_EQ(FinishUninstall(root, kGone), 0);
    EXPECT_FALSE(fs::exists(root / "Bootstrap"));
    EXPECT_FALSE(fs::exists(root / "Launcher"));
    EXPECT_FALSE(fs::exists(temp_ / "sandbox" / "Local" / "Lumaris" / "Store"));
    EXPECT_TRUE(fs::exists(root / "Game" / "Runtime" / "game.exe")) << "the game stays";

    // An engine-port installation whose game folder still holds the game keeps its settings;
    // once the game folder is empty everything goes, the empty parent too.
    SetupJob job;
    job.folder = (temp_ / "PortGame").u16string();
    std::string code;
    std::string message;
    ASSERT_TRUE(InstallLauncher(job, [](std::string_view, int) {}, code, message));
    const fs::path folder = temp_ / "sandbox" / "Programs" / "Lumaris" / "Launcher";
    // The install does not need the game folder to exist. It is created here with one file, so the
    // finish finds a game still in place and keeps launcher.ini, which names that folder.
    fs::create_directories(temp_ / "PortGame");
    std::ofstream(temp_ / "PortGame" / "data.pak") << "x";
    EXPECT_EQ(FinishUninstall(folder, kGone), 0);
    EXPECT_FALSE(fs::exists(folder / "LumarisLauncher"));
    EXPECT_TRUE(fs::exists(folder / "launcher.ini"));
    // The finish took the registration with the programs: a later finish needs an installation.
    EXPECT_EQ(FinishUninstall(folder, kGone), 1);
    EXPECT_TRUE(fs::exists(folder / "launcher.ini"));
    fs::remove(temp_ / "PortGame" / "data.pak");
    // The finish refuses a folder that is not registered, so the launcher is installed again to
    // get a second, complete removal. This time the game folder is empty and the settings go as
    // well.
    ASSERT_TRUE(InstallLauncher(job, [](std::string_view, int) {}, code, message));
    EXPECT_EQ(FinishUninstall(folder, kGone), 0);
    EXPECT_FALSE(fs::exists(folder));
    // The parent can go because nothing else lies in it: the native installation of this test was
    // placed elsewhere.
    EXPECT_FALSE(fs::exists(folder.parent_path()));

    // A folder that is no installation loses nothing, whatever it holds.
    const fs::path stranger = temp_ / "stranger";
    fs::create_directories(stranger / "Launcher" / "State");
    // The folder gets a slot file and a file with the launcher's name, the two things that might
    // make it pass for an installation. The answer is 1 and both files remain.
    std::ofstream(stranger / "Launcher" / "State" / "slots") << "generation=1\n";
    std::ofstream(stranger / "LumarisLauncher") << "not a launcher";
    EXPECT_EQ(FinishUninstall(stranger, kGone), 1);
    EXPECT_TRUE(fs::exists(stranger / "Launcher" / "State" / "slots"));
    EXPECT_TRUE(fs::exists(stranger / "LumarisLauncher"));
    // A process number has to be a number to its last character. The text "12x" is refused and not
    // read as 12.
    EXPECT_EQ(FinishUninstallCommand(root.u16string(), u"12x"), 1);
}

// Writes one small program after another to the same path and compares all that is read from its
// version block. The failing cases each break one rule, so a change in the reader points to the
// rule it touched.
TEST(InstallPayload, ReadsTheVersionBlockOfElfProgramsOnly)
{
    platform::TestTempFolder temp;
    struct Case
    {
        std::string bytes;
        bool isLauncher;
        std::uint64_t number;
        std::u16string text;
    };
    const Case cases[] = {
        {FakeProgram("LumarisLauncher", "2.3.4.5"), true, 0x0002000300040005ull, u"2.3.4"},
        {FakeProgram("QuillmereLauncher", "1.0.20.0"), true, 0x0001000000140000ull, u"1.0.20"},
        {FakeProgram("lumarislauncher", "1.0.20.0"), false, 0x0001000000140000ull, u"1.0.20"},
        {FakeProgram("LumarisLauncher", "1.0.20"), false, 0, u""},
        {FakeProgram("LumarisLauncher", "1.0.70000.0"), false, 0, u""},
        {"MZ" + VersionBlockText("LumarisLauncher", "1.0.20.0"), false, 0, u""},
        // A stray marker before the real block is passed over.
        {FakeProgram("LumarisLauncher", "1.2.3.4", "\x01LVB1:garbage\x01"), true, 0x0001000200030004ull, u"1.2.3"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(platform::WriteFileAtomically(temp / "program", c.bytes));
        const ExecutableVersion version = ReadExecutableVersion(temp / "program");
        EXPECT_EQ(version.isLauncher, c.isLauncher) << c.bytes;
        EXPECT_EQ(version.number, c.number) << c.bytes;
        EXPECT_EQ(version.text, c.text) << c.bytes;
    }
    // A file that cannot be read gives 0, the same as a file without a valid block.
    EXPECT_EQ(ReadExecutableVersion(temp / "missing").number, 0u);
}

// Covers the file helpers beneath the installer without running an install: who owns the game
// file, when a file is rewritten, what a hash says about unreadable input, and how long a program
// may run.
TEST(InstallPayload, RuntimeOwnershipAndVerifiedWrites)
{
    platform::TestTempFolder temp;
    const PayloadEntry game{93, "Game/Runtime/game.exe"};
    const PayloadEntry bootstrap{90, "Bootstrap/LumarisBootstrap"};
    fs::create_directories(temp / "Game" / "State");
    // With no state file yet, the Setup may write the game.
    EXPECT_TRUE(PayloadEntryApplies(temp.path(), game));
    // The state file decides by its "runtime" value. A dash leaves the game to the Setup; any
    // other value takes it away, an empty one included. A key that merely resembles the name
    // changes nothing.
    for (const auto& [state, applies] : std::vector<std::pair<std::string, bool>>{
             {"release=x\nruntime=-\n", true}, {"runtime=abc\n", false}, {"runtime=\n", false}, {"runtim=x\n", true}})
    {
        std::ofstream(temp / "Game" / "State" / "state", std::ios::binary | std::ios::trunc) << state;
        EXPECT_EQ(PayloadEntryApplies(temp.path(), game), applies) << state;
        // The state file concerns the game entry alone, so the bootstrap is written in each of
        // these cases.
        EXPECT_TRUE(PayloadEntryApplies(temp.path(), bootstrap));
    }

    const fs::path target = temp / "deep" / "file.bin";
    std::ofstream(temp / "stale.installing") << "old";
    // The folder "deep" does not exist yet, so the call has to create it.
    ASSERT_TRUE(WriteFileVerified(target, "bytes"));
    EXPECT_EQ(ReadFileBytes(target), "bytes");
    const auto written = fs::last_write_time(target);
    ASSERT_TRUE(WriteFileVerified(target, "bytes"));
    // Writing the same bytes again succeeds without touching the file. A repair relies on this to
    // leave unchanged programs alone.
    EXPECT_EQ(fs::last_write_time(target), written);
    // concat changes the path it is called on, hence the copy of target. The leftover file is what
    // an interrupted write could leave behind; it must neither block the next write nor survive
    // it.
    std::ofstream(fs::path(target).concat(".installing")) << "stale";
    ASSERT_TRUE(WriteFileVerified(target, "other"));
    EXPECT_EQ(ReadFileBytes(target), "other");
    EXPECT_FALSE(fs::exists(fs::path(target).concat(".installing")));
    EXPECT_EQ(FileSha256Hex(temp / "missing"), "");
    std::ofstream(temp / "empty");
    // An empty file has a digest of its own, that of empty text, while a missing file gives an
    // empty string. Callers tell "unreadable" from "empty" by this.
    EXPECT_EQ(FileSha256Hex(temp / "empty"), Sha256HexOfText(""));
    // A folder may open but never reads: no digest, not the empty file's.
    EXPECT_EQ(FileSha256Hex(temp.path()), "");

    // Without a payload nothing is written.
    SetPayloadResourcesForTesting({});
    EXPECT_FALSE(HasFullPayload());
    EXPECT_FALSE(InstallSupervisorPayload(temp / "root"));
    // The refusal has to come before the target folder is created.
    EXPECT_FALSE(fs::exists(temp / "root"));

    // A program that overruns its time fails and is ended.
    std::ofstream(temp / "slow.sh") << "#!/bin/sh\nsleep 30\n";
    fs::permissions(temp / "slow.sh", fs::perms::owner_all);
    // The script would sleep for 30 seconds and gets 200 milliseconds, so a false result within a
    // short time shows that the limit ended the wait.
    EXPECT_FALSE(RunProgramAndWait(temp / "slow.sh", {(temp / "slow.sh").string()}, std::chrono::milliseconds(200)));
}

// Pins the limits of the sandbox variable and the registry keys derived from it, first with a
// sandbox and then without one.
TEST(InstallPlaces, SandboxNamesAndKeys)
{
    const char* saved = std::getenv("LUMARIS_SETUP_SANDBOX");
    // Copied into a string, because the pointer from getenv need not stay valid once setenv has
    // replaced the value.
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string longest(259, 'r');
    setenv("LUMARIS_SETUP_SANDBOX", ("/" + longest.substr(1)).c_str(), 1);
    // 259 characters are accepted. The slash replaces the first letter and does not add one, so
    // the length stays exactly at the limit; the 260 further down are treated as no sandbox.
    EXPECT_EQ(SetupSandboxRoot().size(), 259u);
    const std::u16string key = InstalledAppsKeyPath(false);
    // The key ends in the first 16 hex digits of the hash of the sandbox path, so two sandboxes do
    // not share a registration and neither touches the real key.
    EXPECT_EQ(key, u"Software\\Lumaris\\SetupSandbox\\" +
                       Utf8ToUtf16(Sha256HexOfText("/" + longest.substr(1)).substr(0, 16)));
    EXPECT_EQ(InstalledAppsKeyPath(true), key + u"-native");
    EXPECT_EQ(DefaultInstallFolder(true), fs::path("/" + longest.substr(1)) / "Programs" / "Lumaris" / "Native");
    setenv("LUMARIS_SETUP_SANDBOX", std::string(260, 'r').c_str(), 1);
    EXPECT_EQ(SetupSandboxRoot(), u"");
    setenv("LUMARIS_SETUP_SANDBOX", "", 1);
    EXPECT_EQ(SetupSandboxRoot(), u"");
    // Without a sandbox the key is the usual uninstall list of the current user, and the two kinds
    // differ in their last part.
    EXPECT_EQ(InstalledAppsKeyPath(false), u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumaris");
    EXPECT_EQ(InstalledAppsKeyPath(true), u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumaris Native");
    EXPECT_NE(StartMenuShortcut(true), StartMenuShortcut(false));
    restore ? setenv("LUMARIS_SETUP_SANDBOX", restore->c_str(), 1) : unsetenv("LUMARIS_SETUP_SANDBOX");

    platform::TestTempFolder temp;
    // A path that does not exist is not even the same as itself. RemoveRegistrationOf uses this
    // comparison and so needs root to be there still.
    EXPECT_FALSE(SameExistingPath(temp / "none", temp / "none"));
    EXPECT_TRUE(SameExistingPath(temp.path(), temp / "." ));
}

// Tries the three sources of the desktop folder from weakest to strongest: the Desktop folder in
// HOME, the user-dirs file, and the environment variable.
TEST(InstallPlaces, DesktopShortcutGoesToTheSessionsDesktop)
{
    // Each variable is put back as it was, set or not.
    struct Saved
    {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name :
         {"LUMARIS_SETUP_SANDBOX", "HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"})
    {
        const char* value = std::getenv(name);
        // The value is copied before unsetenv on the next line, which may make the pointer
        // useless.
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        unsetenv(name);
    }
    platform::TestTempFolder temp;
    setenv("HOME", temp.path().c_str(), 1);
    // Nothing names a desktop yet, so the plain folder under HOME is the fallback.
    EXPECT_EQ(DesktopShortcut(false), temp / "Desktop" / "Lumaris.desktop");
    // xdg-user-dirs names the desktop in the user's language; the documents folder says nothing of it.
    ASSERT_TRUE(platform::CreateFolders(temp / ".config"));
    // The documents line stands first, so a reader that took the first folder it found would give
    // the wrong answer.
    std::ofstream(temp / ".config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(DesktopShortcut(true), temp / "Schreibtisch" / "Lumaris Native.desktop");
    setenv("XDG_DESKTOP_DIR", "/srv/desk", 1);
    // The file from the step before is still there and names another folder, which shows that the
    // variable wins.
    EXPECT_EQ(DesktopShortcut(false), fs::path("/srv/desk") / "Lumaris.desktop");
    for (const Saved& entry : saved)
    {
        entry.value ? setenv(entry.name, entry.value->c_str(), 1) : unsetenv(entry.name);
    }
}

} // namespace
} // namespace launcher::install

namespace launcher::install
{
namespace
{

// Breaks the rules one after another and compares the complete text, so the order of the messages
// and their repetition are fixed too.
TEST_F(Installer, SelfCheckNamesEveryBrokenRule)
{
    // The fixture's game is a script, which the rule for carried programs refuses.
    EXPECT_EQ(CheckSelfInstallRules(), "an embedded program is not an executable; ");
    SetPayloadResourcesForTesting({});
    EXPECT_EQ(CheckSelfInstallRules(), "") << "a launcher without payload passes";
    // Three of the five entries are present, which gives the "missing" text. The first and the
    // third are no ELF files, so the other text comes twice; the name inside the second one does
    // not matter.
    SetPayloadResourcesForTesting({{90, "MZ"}, {91, FakeProgram("a", "1.0.0.0")}, {93, "#!"}});
    EXPECT_EQ(CheckSelfInstallRules(), "part of the native client is missing from this exe; an embedded program is "
                                       "not an executable; an embedded program is not an executable; ");
    // The file still has a valid version block, but the name in it is not the launcher's, and that
    // alone fails the first rule. The hash can still be computed.
    ASSERT_TRUE(platform::WriteFileAtomically(temp_ / "setup" / "LumarisLauncher", FakeProgram("Other", "1.0.0.0")));
    SetPayloadResourcesForTesting({});
    EXPECT_EQ(CheckSelfInstallRules(), "own version resource; ");
    // With no file at all both the version and the hash fail, in the order in which the rules are
    // checked.
    platform::SetExecutablePathForTesting(temp_ / "gone");
    EXPECT_EQ(CheckSelfInstallRules(), "own version resource; hash; ");
}

} // namespace
} // namespace launcher::install

namespace launcher::install
{
namespace
{

// Turns a current installation into one with legacy file names and checks that it is brought up to
// date: first by a direct call, then through the start of the launcher window, and finally without
// a payload to take the tools from.
TEST_F(Installer, LegacyNamesMoveToTheCurrentOnes)
{
    const fs::path root = temp_ / "Native";
    ASSERT_EQ(installNative(root).first, 0);
    // An older installation: the legacy update helper instead of the current tools.
    fs::remove(root / "Bootstrap" / "LumarisBootstrap");
    fs::remove(root / "Launcher/Supervisor/LumarisSupervisor");
    fs::remove(root / "Launcher/Supervisor/LumarisUpdateHelper");
    std::ofstream(root / "Launcher/Supervisor/QuillmereUpdateHelper") << "old helper";
    fs::create_directories(root / "Launcher" / "B");
    // Slot B holds the launcher under its old name only, and slot A holds both names. The first
    // has to be renamed; the second has to be left, because the current name is taken.
    std::ofstream(root / "Launcher" / "B" / "QuillmereLauncher") << "old launcher";
    std::ofstream(root / "Launcher" / "A" / "QuillmereLauncher") << "beside the current one";
    // The menu entry is deleted so that its return shows that the migration registered the
    // installation anew.
    fs::remove(temp_ / "sandbox" / "StartMenu" / "Lumaris Native.desktop");

    self_install::MigrateLegacyNames(root);
    EXPECT_EQ(Slurp(root / "Launcher" / "B" / "LumarisLauncher"), "old launcher");
    EXPECT_TRUE(fs::exists(root / "Launcher" / "A" / "QuillmereLauncher"));
    for (const int id : {90, 91, 92})
    {
        // Uses the id as a position, 90 being the first. This holds as long as the table lists its
        // entries in the order of their ids.
        const PayloadEntry& entry = PayloadTable()[static_cast<std::size_t>(id - 90)];
        EXPECT_EQ(Slurp(root / std::string(entry.relativePath)), PayloadResource(entry.id));
    }
    EXPECT_FALSE(fs::exists(root / "Launcher/Supervisor/QuillmereUpdateHelper"));
    EXPECT_TRUE(fs::exists(temp_ / "sandbox" / "StartMenu" / "Lumaris Native.desktop")) << "registered again";

    // The window run of the slot's launcher does it at its start, and takes the file a
    // self-update left beside it; a setup run (the removal) leaves both.
    fs::rename(root / "Launcher" / "B" / "LumarisLauncher", root / "Launcher" / "B" / "QuillmereLauncher");
    std::ofstream(root / "Launcher" / "A" / "LumarisLauncher.old") << "replaced";
    platform::SetExecutablePathForTesting(root / "Launcher" / "A" / "LumarisLauncher");
    LauncherState removal;
    // An uninstall run must not repair what it is about to remove, so the old name in slot B has
    // to survive this first start.
    removal.setupMode = "uninstall";
    PrepareWindowStart(removal);
    EXPECT_TRUE(fs::exists(root / "Launcher" / "B" / "QuillmereLauncher"));
    PrepareWindowStart(LauncherState{});
    EXPECT_EQ(Slurp(root / "Launcher" / "B" / "LumarisLauncher"), "old launcher");
    // The leftover file may disappear a little after the call has returned, so the test looks
    // again for up to 200 times 10 milliseconds, about two seconds.
    for (int i = 0; i < 200 && fs::exists(root / "Launcher" / "A" / "LumarisLauncher.old"); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(root / "Launcher" / "A" / "LumarisLauncher.old"));

    // Without the payload the tools stay as they are.
    std::ofstream(root / "Bootstrap" / "QuillmereBootstrap") << "old bootstrap";
    // The old bootstrap has to remain: without the payload there is nothing to put in its place,
    // and deleting it could leave the installation with no way to start.
    SetPayloadResourcesForTesting({});
    self_install::MigrateLegacyNames(root);
    EXPECT_TRUE(fs::exists(root / "Bootstrap" / "QuillmereBootstrap"));
}

} // namespace
} // namespace launcher::install

namespace launcher::install
{
namespace
{

// Feeds folders of each kind to the check that turns a picked folder into the install folder. An
// empty path means refused, and the reason is then in failure.
TEST(InstallFolders, PickedFoldersBecomeInstallFolders)
{
    platform::TestTempFolder temp;
    std::string failure;
    EXPECT_EQ(ValidateInstallFolder(temp / "new", failure), temp / "new");
    fs::create_directories(temp / "empty");
    EXPECT_EQ(ValidateInstallFolder(temp / "empty", failure), temp / "empty");
    fs::create_directories(temp / "client");
    std::ofstream(temp / "client" / "game.exe") << "x";
    // A folder that holds game.exe counts as an existing client, so its files do not send the
    // install into a sub-folder.
    EXPECT_EQ(ValidateInstallFolder(temp / "client", failure), temp / "client");
    fs::create_directories(temp / "busy");
    std::ofstream(temp / "busy" / "notes.txt") << "x";
    // With foreign files in the picked folder, a sub-folder of it is used. Once that one holds
    // foreign files as well, the choice is refused; there is no second level.
    EXPECT_EQ(ValidateInstallFolder(temp / "busy", failure), temp / "busy" / "Lumaris");
    fs::create_directories(temp / "busy" / "Lumaris");
    std::ofstream(temp / "busy" / "Lumaris" / "other.txt") << "x";
    EXPECT_EQ(ValidateInstallFolder(temp / "busy", failure), fs::path());
    EXPECT_EQ(failure, "That folder already holds other files. Choose an empty folder.");
    EXPECT_EQ(ValidateInstallFolder("/", failure), fs::path("/Lumaris")) << "the root is never the install folder itself";

    const std::string base = (temp / "").string();
    // Fills the last name with as many letters as bring the whole path to exactly 150 characters.
    // Joining with "" gives base its trailing slash, which counts too. This length is accepted,
    // and one more letter is refused.
    const fs::path longest = base + std::string(150 - base.size(), 'p');
    failure.clear();
    EXPECT_EQ(ValidateInstallFolder(longest, failure), longest);
    EXPECT_EQ(ValidateInstallFolder(longest.string() + "q", failure), fs::path());
    EXPECT_EQ(failure, "That folder path is too long. Choose a folder closer to the drive root.");

    EXPECT_TRUE(FolderAcceptsWrites(temp / "made" / "deep"));
    // The check may create the folder, but the file it tries out must be gone again, or the folder
    // would no longer pass as empty.
    EXPECT_TRUE(fs::is_empty(temp / "made" / "deep"));
    std::ofstream(temp / "file") << "x";
    // A regular file in the place of the folder has to give false and not an exception.
    EXPECT_FALSE(FolderAcceptsWrites(temp / "file"));
}

// The page's setup commands: one job at a time with its step messages, the installed
// launcher started afterwards (here it cannot start: the error follows), and every command
// outside its mode ignored without an answer.
TEST_F(Installer, SetupCommandsRunOneJobAndAnswerOnlyInTheirMode)
{
    // The job posts from its own thread while the test reads the list, so both sides take this
    // lock.
    std::mutex lock;
    std::vector<std::string> messages;
    int closes = 0;
    LauncherState launcher;
    launcher.siteArgument = u"https://site.test";
    SetupContext context;
    context.mode = "install";
    context.launcher = &launcher;
    context.siteAddress = u"https://site.test";
    context.gameDirOverride = (temp_ / "MyGame").u16string();
    context.stepPause = std::chrono::milliseconds(0);
    context.post = [&](const std::string& json) {
        std::lock_guard guard(lock);
        messages.push_back(json);
    };
    context.closeWindow = [&] { ++closes; };
    const auto waitIdle = [] {
        // Waits at most 1000 times 5 milliseconds. A job that hangs leads to a failed comparison
        // below and not to a test that never ends.
        for (int i = 0; i < 1000 && SetupBusy().load(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Without the field "native" the engine-port kind is installed, even with the payload.
    OnSetupCommand(context, "setup.begin", {{"startup", "false"}});
    // Sent while the first job is still running, as is the cancel after it. Each step appears once
    // in the expected list, which shows that the second begin started nothing.
    OnSetupCommand(context, "setup.begin", {});
    OnSetupCommand(context, "setup.cancel", {});
    waitIdle();
    {
        std::lock_guard guard(lock);
        const std::vector<std::string> expected = {
            "{\"type\":\"setup\",\"step\":\"prepare\",\"percent\":5}",
            "{\"type\":\"setup\",\"step\":\"copy\",\"percent\":25}",
            "{\"type\":\"setup\",\"step\":\"verify\",\"percent\":55}",
            "{\"type\":\"setup\",\"step\":\"settings\",\"percent\":70}",
            "{\"type\":\"setup\",\"step\":\"shortcuts\",\"percent\":82}",
            "{\"type\":\"setup\",\"step\":\"register\",\"percent\":92}",
            "{\"type\":\"setup\",\"step\":\"done\",\"percent\":100}",
            "{\"type\":\"setup\",\"step\":\"starting\",\"percent\":100}",
            "{\"type\":\"setup\",\"step\":\"error\",\"code\":\"start\",\"message\":\"Lumaris is installed, but it did "
            "not start. Open it from your desktop's applications menu.\"}"};
        EXPECT_EQ(messages, expected);
    }
    EXPECT_EQ(closes, 0) << "setup.cancel during the job is ignored";
    EXPECT_EQ(InspectInstallation(false).state, 1u);
    // The payload is there, but the command did not ask for the native kind, so that kind must
    // still be reported as not installed.
    EXPECT_EQ(InspectInstallation(true).state, 0u);
    EXPECT_TRUE(fs::exists(temp_ / "sandbox" / "Desktop" / "Lumaris.desktop")) << "desktop defaults to on";

    // From here no job is running, so each command below is ignored because of its mode or name
    // and not because the installer is busy.
    messages.clear();
    const std::pair<const char*, const char*> ignored[] = {
        {"install", "setup.remove"}, {"update", "setup.finish"}, {"uninstall", "setup.begin"},
        {"", "setup.cancel"},        {"", "setup.begin"},        {"install", "setup.unknown"}};
    for (const auto& [mode, command] : ignored)
    {
        context.mode = mode;
        OnSetupCommand(context, command, {});
    }
    waitIdle();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(closes, 0);
    context.mode = "repair";
    OnSetupCommand(context, "setup.cancel", {});
    // The same command that was ignored above does close the window here: the mode is a setup mode
    // and no job is running.
    EXPECT_EQ(closes, 1);
}

// Uninstall from the installed native launcher: the registration goes (entries that start
// another program stay), and the finisher copy is started with the root and this process.
// Every file under folder that holds text.
std::vector<fs::path> FilesNaming(const fs::path& folder, const std::string& text)
{
    std::vector<fs::path> naming;
    std::error_code error;
    // The error code keeps a missing or unreadable folder from throwing: the loop ends and the
    // files found so far are returned. The removal test calls this on folders the finish may have
    // deleted.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file() && Slurp(it->path()).find(text) != std::string::npos)
        {
            naming.push_back(it->path());
        }
    }
    return naming;
}

// Follows an uninstall from the registered command to the last lock file. First it checks which
// copy of the launcher turns into the removal and what the window would say, then it runs the
// finish and searches for anything that still names the installation.
TEST_F(Installer, UninstallEntryOpensTheRemovalAndTheFinishLeavesNothingNamingIt)
{
    constexpr std::uint32_t kGone = 4000000000u;
    const fs::path root = temp_ / "games" / "Lumaris";
    ASSERT_EQ(installNative(root).first, 0);
    const std::string program = (root / "Bootstrap" / "LumarisBootstrap").string();
    // Shows that the search can find something. Without this, the empty result after the finish
    // would prove nothing.
    ASSERT_FALSE(FilesNaming(temp_ / "sandbox", program).empty());

    // The installed-apps entry's command starts the installed launcher with --uninstall: that
    // run is the removal. The same option on another copy of the launcher is an ordinary run.
    const auto decide = [](const fs::path& executable) {
        // The decision depends on which file is running, so the path is switched before the
        // options are applied.
        platform::SetExecutablePathForTesting(executable);
        LauncherState state;
        EXPECT_TRUE(ApplyWindowOptions({u"--uninstall"}, state));
        DecideSetupRun(state);
        return state.setupMode;
    };
    EXPECT_EQ(decide(root / "Launcher" / "A" / "LumarisLauncher"), "uninstall");
    // The Setup copy has the same version and gets the same option, but it is not the installed
    // file and so must not become a removal.
    EXPECT_EQ(decide(temp_ / "setup" / "LumarisLauncher"), "");
    platform::SetExecutablePathForTesting(root / "Launcher" / "A" / "LumarisLauncher");
    LauncherState plain;
    DecideSetupRun(plain);
    EXPECT_EQ(plain.setupMode, "") << "without --uninstall the installed launcher opens as itself";

    // The removal window's hello names what it removes and what it keeps, from the installation.
    LauncherState removal;
    ASSERT_TRUE(ApplyWindowOptions({u"--uninstall"}, removal));
    DecideSetupRun(removal);
    const std::string hello = SendHello(removal, BindWindowActions(removal).actions.hello);
    // Each member is searched for on its own, so the test does not depend on their order in the
    // message. Paths go through JsonQuote to get the same escaping as in the hello.
    for (const std::string& member :
         {std::string(R"("setupMode":"uninstall")"), R"("setupDir":)" + JsonQuote(root.string()),
          R"("setupGameDir":)" + JsonQuote((root / "Game").string()), std::string(R"("setupInstalled":"1.0.20")"),
          std::string(R"("setupVersion":"1.0.20")"), std::string(R"("setupNative":true)"),
          R"("setupNativeDir":)" + JsonQuote(root.string()), std::string(R"("setupNativeInstalled":true)"),
          std::string(R"("setupUnrealInstalled":false)")})
    {
        EXPECT_NE(hello.find(member), std::string::npos) << member << " in " << hello;
    }

    // What the removal window's own run leaves: its page engine's data and its single-instance
    // name's files. A name some launcher still holds keeps its files.
    fs::create_directories(LauncherDataFolder() / "WebView");
    std::ofstream(LauncherDataFolder() / "WebView" / "cache.db") << "x";
    ASSERT_TRUE(fs::exists(temp_ / "sandbox" / "Local" / "Lumaris" / "Cache" / "WebView" / "cache.db"));
    {
        // Held and released at once: what matters is the lock files this leaves in the runtime
        // folder, which the finish has to clean up.
        const platform::NamedMutex setup = platform::CreateNamedMutex("Local\\LumarisSetup");
        ASSERT_TRUE(setup.held());
    }
    const platform::NamedMutex running = platform::CreateNamedMutex("Global\\LumarisLauncher");
    // Stays held to the end of the test, so the finish meets a name that is in use and has to
    // leave its lock file alone.
    ASSERT_TRUE(running.held());

    // The finish, even without the window's removal step first: the menu and desktop entries,
    // the installed-apps entry and the settings go with the programs; the game stays.
    EXPECT_EQ(FinishUninstall(root, kGone), 0);
    EXPECT_EQ(FilesNaming(temp_ / "sandbox", program), std::vector<fs::path>{});
    // The test registry lives in files, so a search for the root's path covers all keys and
    // values, not just the ones known here.
    EXPECT_EQ(FilesNaming(temp_ / "registry", root.string()), std::vector<fs::path>{});
    EXPECT_EQ(ReadUserRegistryString(InstalledAppsKeyPath(true), u"InstallLocation"), u"");
    EXPECT_TRUE(fs::exists(root / "Game" / "Runtime" / "game.exe"));
    // Nothing of the launcher's own is left in the user's folders, and no empty folder either.
    for (const char* gone : {"Local/Lumaris", "Roaming/Lumaris", "Desktop", "StartMenu"})
    {
        // All the folders in this list held something earlier on or were created by the install,
        // so this checks that emptied folders are removed as well.
        EXPECT_FALSE(fs::exists(temp_ / "sandbox" / gone)) << gone;
    }
    EXPECT_FALSE(fs::exists(temp_ / "run" / "Local-LumarisSetup.lock"));
    EXPECT_FALSE(fs::exists(temp_ / "run" / "Local-LumarisSetup.guard"));
    EXPECT_TRUE(fs::exists(temp_ / "run" / "Global-LumarisLauncher.lock"));
}

// A Setup download decides its own run from the installation it finds: none is an install of
// the full system (it carries the payload), a damaged one a repair, a current one is opened
// instead (this process ends); --portable never turns into a setup run.
TEST_F(Installer, ASetupDownloadDecidesItsRun)
{
    const auto decide = [](std::vector<std::u16string> options, bool& goesOn) {
        LauncherState state;
        EXPECT_TRUE(ApplyWindowOptions(options, state));
        goesOn = DecideSetupRun(state);
        // Puts both results into one text: the mode, and "/full" when the slot layout is going to
        // be installed.
        return state.setupMode + (state.setupSlotLayout ? "/full" : "");
    };
    bool goesOn = false;
    EXPECT_EQ(decide({}, goesOn), "install/full");
    EXPECT_TRUE(goesOn);
    EXPECT_EQ(decide({u"--portable"}, goesOn), "");
    EXPECT_TRUE(goesOn);

    const fs::path root = temp_ / "games" / "Lumaris";
    ASSERT_EQ(installNative(root).first, 0);
    platform::SetExecutablePathForTesting(temp_ / "setup" / "LumarisLauncher");
    EXPECT_EQ(decide({u"--native"}, goesOn), "");
    // False tells the caller to end this process. The empty mode alone would not show it, as a
    // portable run has the same mode but goes on.
    EXPECT_FALSE(goesOn) << "the current installation opens in place of the Setup";
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Launcher/Supervisor/LumarisSupervisor", "changed"));
    // One changed payload file at the same version gives state 3, which turns the same command
    // into a repair.
    EXPECT_EQ(decide({u"--native"}, goesOn), "repair/full");
    EXPECT_TRUE(goesOn);
}

// Checks the two halves of an uninstall separately: the command that takes the registration, and
// the start of the finisher that deletes the files after this process has ended.
TEST_F(Installer, RemovalTakesTheRegistrationAndStartsTheFinisher)
{
    const fs::path root = temp_ / "games" / "Lumaris";
    ASSERT_EQ(installNative(root).first, 0);
    platform::SetExecutablePathForTesting(root / "Launcher" / "A" / "LumarisLauncher");
    EXPECT_TRUE(IsInstalledLauncher());
    EXPECT_FALSE(ShouldRunAsSetup());
    const fs::path desktop = temp_ / "sandbox" / "Desktop" / "Lumaris Native.desktop";
    // The entry keeps its name but now starts another program, as if the user had edited it. It
    // has to survive, while the menu entry next to it goes.
    ASSERT_TRUE(platform::WriteFileAtomically(desktop, "[Desktop Entry]\nExec=\"/elsewhere/program\"\n"));

    std::vector<std::string> messages;
    SetupContext context;
    context.mode = "uninstall";
    context.post = [&](const std::string& json) { messages.push_back(json); };
    OnSetupCommand(context, "setup.remove", {});
    // The answer is already there when the command returns, so neither a lock nor a wait is needed
    // here, unlike with the install job.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "{\"type\":\"setup\",\"step\":\"removed\",\"percent\":100}");
    EXPECT_FALSE(fs::exists(temp_ / "sandbox" / "StartMenu" / "Lumaris Native.desktop"));
    EXPECT_TRUE(fs::exists(desktop));
    EXPECT_EQ(ReadUserRegistryString(InstalledAppsKeyPath(true), u"InstallLocation"), u"");
    // The launcher's files are still in place, but with the registry entry gone it no longer
    // counts as installed.
    EXPECT_FALSE(IsInstalledLauncher());
    std::string failure;
    EXPECT_TRUE(RemoveRegistration(failure)) << "a second removal finds nothing to remove";

    // The finisher is this program's copy in the temporary folder.
    const fs::path script = temp_ / "bin" / "LumarisLauncher";
    fs::create_directories(script.parent_path());
    // The script has the launcher's name and writes the arguments it receives to a file, so the
    // test can see how the finisher was called without removing anything.
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << (temp_ / "finisher").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    platform::SetExecutablePathForTesting(script);
    setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
    fs::create_directories(temp_ / "tmp");
    const bool started = StartUninstallFinisher();
    // Comes before the assertion, which would leave the test on failure with the variable still
    // set.
    unsetenv("TMPDIR");
    ASSERT_TRUE(started);
    // The finisher runs as a process of its own and may write later, so its output is awaited for
    // about two seconds.
    for (int i = 0; i < 200 && Slurp(temp_ / "finisher").empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The arguments are the folder of the running program and this process's number; the finisher
    // needs the second to wait until this process is gone.
    EXPECT_EQ(Slurp(temp_ / "finisher"),
              "--uninstall-finish " + script.parent_path().string() + " " + std::to_string(platform::CurrentProcessId()) + "\n");
    EXPECT_TRUE(fs::exists(temp_ / "tmp" / ("lumaris-remove-" + std::to_string(platform::CurrentProcessId()))));

    // A portable launcher (its settings beside it) is no Setup; a lone download is.
    EXPECT_TRUE(ShouldRunAsSetup());
    std::ofstream(temp_ / "bin" / "launcher.ini") << "[Launcher]\n";
    // The same file in the same folder gives the opposite answer once launcher.ini lies beside it.
    EXPECT_FALSE(ShouldRunAsSetup());
    // The folder has no bootstrap, so LaunchTarget falls back to the launcher itself, which here
    // is the script.
    EXPECT_TRUE(StartInstalledLauncher(temp_ / "bin", {}));
    EXPECT_FALSE(StartInstalledLauncher(temp_ / "missing", {}));
}

// The setup's folder choice: a picked folder with other files gets the Lumaris sub-folder, a
// refused choice answers with the previous folder and the reason, a cancel answers nothing.
TEST_F(Installer, SetupFolderChoiceValidatesThePick)
{
    std::vector<std::string> messages;
    // No value stands for a cancelled dialog; the test changes it between the commands.
    std::optional<fs::path> pick;
    SetupContext context;
    context.mode = "install";
    context.post = [&](const std::string& json) { messages.push_back(json); };
    context.pickFolder = [&](std::u16string_view title, std::u16string_view button) {
        EXPECT_EQ(title, u"Choose where the game will be installed");
        EXPECT_EQ(button, u"Use this folder");
        return pick;
    };
    EXPECT_TRUE(NativeInstallOffered(context));
    fs::create_directories(temp_ / "busy");
    std::ofstream(temp_ / "busy" / "notes.txt") << "x";
    pick = temp_ / "busy";
    OnSetupCommand(context, "setup.choose", {{"native", "true"}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "{\"type\":\"setup\",\"step\":\"game\",\"native\":true,\"dir\":\"" +
                               (temp_ / "busy" / "Lumaris").string() + "\",\"message\":\"\"}");
    // The folder is remembered for the install that follows and not merely shown to the page.
    EXPECT_EQ(SetupNativeFolder(context), temp_ / "busy" / "Lumaris");

    // The folder has to exist already, from the accepted choice above: an ofstream creates no
    // folders, and without this file the same pick would be accepted again.
    std::ofstream(temp_ / "busy" / "Lumaris" / "other.txt") << "x";
    OnSetupCommand(context, "setup.choose", {{"native", "true"}});
    EXPECT_EQ(messages.back(), "{\"type\":\"setup\",\"step\":\"game\",\"native\":true,\"dir\":\"" +
                                   (temp_ / "busy" / "Lumaris").string() +
                                   "\",\"message\":\"That folder already holds other files. Choose an empty folder.\"}");
    pick.reset();
    OnSetupCommand(context, "setup.choose", {});
    context.mode = "update";
    pick = temp_ / "fresh";
    OnSetupCommand(context, "setup.choose", {});
    // Still the two messages from before. The cancelled dialog changed nothing, and in the mode
    // "update" even a good folder is not offered a change.
    EXPECT_EQ(messages.size(), 2u);
}

// The launcher's own folder commands write launcher.ini and restart, or say why not.
TEST_F(Installer, FolderCommandsWriteTheChoiceAndRestart)
{
    LauncherState state;
    state.iniPath = temp_ / "launcher.ini";
    state.gameFolder = temp_ / "game";
    std::vector<std::string> messages;
    bool idle = true;
    int restarts = 0;
    std::optional<fs::path> pick;
    FolderCommandContext context;
    context.launcher = &state;
    // Captures the variable by reference, so setting idle further down changes the answer of the
    // same context.
    context.idle = [&] { return idle; };
    context.pickFolder = [&](std::u16string_view, std::u16string_view) { return pick; };
    context.post = [&](const std::string& json) { messages.push_back(json); };
    context.restart = [&] { ++restarts; return true; };

    const fs::path classic = temp_ / "classic";
    fs::create_directories(classic);
    std::ofstream(classic / "game.exe") << "x";
    pick = classic;
    ChooseLegacyClient(context, true);
    EXPECT_EQ(ReadLauncherString(state, u"LegacyDir", u""), classic.u16string());
    EXPECT_EQ(restarts, 1);
    ChooseLegacyClient(context, false);
    // A second read with another fallback returns that fallback, so the stored folder is really
    // gone and not replaced by an empty path.
    EXPECT_EQ(ReadLauncherString(state, u"LegacyDir", u"none"), u"none");
    pick = temp_ / "empty";
    fs::create_directories(*pick);
    ChooseLegacyClient(context, true);
    EXPECT_EQ(messages.back(),
              "{\"type\":\"window.error\",\"message\":\"That folder has no legacy client. Choose the folder that holds "
              "its game.exe.\"}");

    // A new game folder for the patch list; the standalone locate is refused meanwhile.
    pick = temp_ / "NewGame";
    ChooseInstallFolder(context);
    EXPECT_EQ(ReadLauncherString(state, u"GameDir", u""), (temp_ / "NewGame").u16string());
    // One restart each for the client chosen, the client cleared and the new game folder. The
    // refused folder without a game.exe caused none.
    EXPECT_EQ(restarts, 3);
    LocateGameFolder(context);
    EXPECT_EQ(messages.back(), "{\"type\":\"window.error\",\"message\":\"A local game folder can be changed when the "
                               "standalone launcher is idle.\"}");
    idle = false;
    ChooseInstallFolder(context);
    EXPECT_EQ(messages.back(),
              "{\"type\":\"window.error\",\"message\":\"The game folder can be changed while the launcher is idle.\"}");
    // Neither refusal has restarted the launcher, so the count has not moved.
    EXPECT_EQ(restarts, 3);
}

} // namespace
} // namespace launcher::install
