/*
 * Runs the launcher installation on temporary folders, with shell scripts in place of the real
 * executables. SavedUpdate lays out a running launcher and a signed newer one, which a test can
 * damage before calling the install function. Scripts that get started write their arguments to a
 * marker file, and the tests poll for it because the child runs on its own schedule. The slot test
 * goes further: it publishes a patch list, lets a patch run save the candidate, and installs it
 * through a helper process.
 */
#include "launcher/self_update.h"

#include "launcher/patch_test_site.h"

#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace launcher
{
namespace
{

using testing::PatchSite;

// A running "launcher" and a saved newer one beside it, named by a list signed with the
// site's key; the new one records how it was started.
struct SavedUpdate
{
    explicit SavedUpdate(PatchSite& site) : executable(site.temp() / "portable" / "LumarisLauncher")
    {
        platform::CreateFolders(executable.parent_path());
        marker = site.temp() / "started.txt";
        std::ofstream(executable) << "#!/bin/sh\nexit 0\n";
        // The new launcher writes its arguments to the marker, so one file proves both that it ran
        // and how it was called.
        newImage = "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n";
        update_server::PatchListSpec spec;
        spec.launcher = update_server::PatchLauncherSpec{"LumarisLauncher", newImage};
        list = update_server::WritePatchList(spec);
        // The signature covers the exact bytes of the list, so even one added newline makes it
        // invalid.
        signature = site.key().signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
        write(".new", newImage);
        write(".new.manifest", list);
        write(".new.sig", signature);
    }
    // The suffix is appended to the whole file name, and truncation replaces earlier contents.
    // Writing an empty string therefore leaves an empty file, not a missing one.
    void write(const char* suffix, const std::string& bytes) const
    {
        std::ofstream(executable.string() + suffix, std::ios::binary | std::ios::trunc) << bytes;
    }
    bool present(const char* suffix) const { return std::filesystem::exists(executable.string() + suffix); }

    std::filesystem::path executable;
    std::filesystem::path marker;
    std::string newImage;
    std::string list;
    std::string signature;
};

TEST(SelfUpdate, SwapsAGenuineLauncherInAndStartsIt)
{
    PatchSite site;
    SavedUpdate saved(site);
    // A leftover .old must not block the swap. The check below expects the previous launcher's
    // script there instead of this text.
    saved.write(".old", "stale copy");
    ASSERT_TRUE(InstallLauncherUpdateFor(saved.executable, false, site.key().publicKeyHex()));
    EXPECT_EQ(platform::ReadWholeFileText(saved.executable), saved.newImage);
    EXPECT_EQ(platform::ReadWholeFileText(saved.executable.string() + ".old"), "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(saved.present(".new") || saved.present(".new.manifest") || saved.present(".new.sig"));
    std::string started;
    // Polls up to 200 times at 10 ms, about two seconds, and stops at the first non-empty read.
    for (int i = 0; i < 200 && started.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = platform::ReadWholeFileText(saved.marker).value_or("");
    }
    // The shell's "$@" leaves out the program path, and echo joins the rest with spaces and ends
    // with a newline.
    EXPECT_EQ(started, "--updated --previous-launcher " + std::to_string(getpid()) + "\n");
    EXPECT_TRUE(DeleteFileWithRetry(saved.executable.string() + ".old", 3, 1));
}

TEST(SelfUpdate, RefusesAndDeletesAnythingNotGenuine)
{
    PatchSite site;
    const std::string key = site.key().publicKeyHex();
    // Each case breaks a different link: the image no longer matches its hash, the list no longer
    // matches its signature, or the signature is empty.
    const std::vector<std::pair<const char*, std::function<void(SavedUpdate&)>>> cases = {
        {"changed executable", [](SavedUpdate& s) { s.write(".new", s.newImage + "x"); }},
        {"changed list", [](SavedUpdate& s) { s.write(".new.manifest", s.list + "\n"); }},
        {"no signature", [](SavedUpdate& s) { s.write(".new.sig", ""); }},
    };
    for (const auto& [name, damage] : cases)
    {
        // Built anew for each case, because the refusal before it deleted the saved files.
        SavedUpdate saved(site);
        damage(saved);
        EXPECT_FALSE(InstallLauncherUpdateFor(saved.executable, false, key)) << name;
        EXPECT_EQ(platform::ReadWholeFileText(saved.executable), "#!/bin/sh\nexit 0\n") << name;
        EXPECT_FALSE(saved.present(".new") || saved.present(".new.manifest") || saved.present(".new.sig")) << name;
    }
    // Without keys even an undamaged update is refused and deleted, so the correct key in the
    // second call comes too late.
    SavedUpdate unkeyed(site);
    EXPECT_FALSE(InstallLauncherUpdateFor(unkeyed.executable, false, ""));
    EXPECT_FALSE(unkeyed.present(".new"));
    EXPECT_FALSE(InstallLauncherUpdateFor(unkeyed.executable, false, key)); // nothing saved any more
}

TEST(SelfUpdate, AnInstalledLauncherBecomesTheOtherSlotsCandidate)
{
    PatchSite site;
    const std::filesystem::path root = site.temp() / "install";
    const std::filesystem::path launcherRoot = root / "Launcher";
    const std::filesystem::path running = launcherRoot / "A" / "LumarisLauncher";
    const std::string oldImage = "#!/bin/sh\nexit 0\n";
    platform::CreateFolders(running.parent_path());
    std::ofstream(running) << oldImage;
    LauncherSlots slots;
    slots.generation = 1;
    // The recorded hash matches the script in slot A, so the slot file describes the launcher that
    // is treated as running.
    slots.activeSha256 = Sha256HexOfText(oldImage);
    WriteLauncherSlots(launcherRoot, slots);
    // No update service answers here, so the installation's update helper runs directly; the
    // bootstrap records how it was started.
    setenv("LUMARIS_SERVICE_DIR", site.temp().c_str(), 1);
    const std::filesystem::path helper = launcherRoot / "Supervisor" / "LumarisUpdateHelper";
    const std::filesystem::path bootstrap = root / "Bootstrap" / "LumarisBootstrap";
    const std::filesystem::path marker = site.temp() / "bootstrap.txt";
    platform::CreateFolders(helper.parent_path());
    platform::CreateFolders(bootstrap.parent_path());
    // The wrapper hands the site's key to the helper through its environment. With exec the helper
    // replaces the shell, so the exit code waited for is the helper's own.
    std::ofstream(helper) << "#!/bin/sh\nLUMARIS_TEST_PATCH_LIST_KEYS=" << site.key().publicKeyHex()
                          << " exec '" << LUMARIS_KEYED_HELPER << "' \"$@\"\n";
    std::ofstream(bootstrap) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
    // Files written through a stream get no execute bit, and both scripts are spawned directly.
    for (const std::filesystem::path& program : {helper, bootstrap})
    {
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    // The patch list names a newer launcher: the run saves it for the helper to install.
    update_server::PatchListSpec spec;
    spec.version = 2;
    const std::string newImage = oldImage + "# newer\n";
    spec.launcher = update_server::PatchLauncherSpec{"LumarisLauncher", newImage};
    site.publish(spec);
    // From here the launcher code takes the script in slot A for its own executable, which the
    // patch run and the install both depend on.
    platform::SetExecutablePathForTesting(running);
    const PatchResult result = site.run(PatchMode::Check);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.self);
    const std::filesystem::path candidate = CandidateFolder();
    const bool installed = InstallLauncherUpdateFor(running, true, site.key().publicKeyHex());
    // The override and the variable are reset before the assertion, which would leave the function
    // on failure and pass them on to later tests.
    platform::SetExecutablePathForTesting(std::nullopt);
    unsetenv("LUMARIS_SERVICE_DIR");
    ASSERT_TRUE(installed);

    EXPECT_EQ(platform::ReadWholeFileText(launcherRoot / "B" / "LumarisLauncher"), newImage);
    const LauncherSlots after = ReadLauncherSlots(launcherRoot);
    // Installing only nominates slot B; slot A stays active.
    EXPECT_EQ(after.active, 'A');
    EXPECT_EQ(after.candidate, 'B');
    EXPECT_EQ(after.candidateGeneration, 2u);
    EXPECT_EQ(after.candidateSha256, Sha256HexOfText(newImage));
    EXPECT_FALSE(std::filesystem::exists(candidate));
    std::string started;
    for (int i = 0; i < 200 && started.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = platform::ReadWholeFileText(marker).value_or("");
    }
    EXPECT_EQ(started, "--after " + std::to_string(getpid()) + "\n");
}

} // namespace
} // namespace launcher
