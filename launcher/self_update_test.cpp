#include "launcher/self_update.h"

#include "launcher/patch_test_site.h"

#include "shared/launcher_helpers.h"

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
        newImage = "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n";
        update_server::PatchListSpec spec;
        spec.launcher = update_server::PatchLauncherSpec{"LumarisLauncher", newImage};
        list = update_server::WritePatchList(spec);
        signature = site.key().signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
        write(".new", newImage);
        write(".new.manifest", list);
        write(".new.sig", signature);
    }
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
    saved.write(".old", "stale copy");
    ASSERT_TRUE(InstallLauncherUpdateFor(saved.executable, false, site.key().publicKeyHex()));
    EXPECT_EQ(platform::ReadWholeFileText(saved.executable), saved.newImage);
    EXPECT_EQ(platform::ReadWholeFileText(saved.executable.string() + ".old"), "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(saved.present(".new") || saved.present(".new.manifest") || saved.present(".new.sig"));
    std::string started;
    for (int i = 0; i < 200 && started.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = platform::ReadWholeFileText(saved.marker).value_or("");
    }
    EXPECT_EQ(started, "--updated --previous-launcher " + std::to_string(getpid()) + "\n");
    EXPECT_TRUE(DeleteFileWithRetry(saved.executable.string() + ".old", 3, 1));
}

TEST(SelfUpdate, RefusesAndDeletesAnythingNotGenuine)
{
    PatchSite site;
    const std::string key = site.key().publicKeyHex();
    const std::vector<std::pair<const char*, std::function<void(SavedUpdate&)>>> cases = {
        {"changed executable", [](SavedUpdate& s) { s.write(".new", s.newImage + "x"); }},
        {"changed list", [](SavedUpdate& s) { s.write(".new.manifest", s.list + "\n"); }},
        {"no signature", [](SavedUpdate& s) { s.write(".new.sig", ""); }},
    };
    for (const auto& [name, damage] : cases)
    {
        SavedUpdate saved(site);
        damage(saved);
        EXPECT_FALSE(InstallLauncherUpdateFor(saved.executable, false, key)) << name;
        EXPECT_EQ(platform::ReadWholeFileText(saved.executable), "#!/bin/sh\nexit 0\n") << name;
        EXPECT_FALSE(saved.present(".new") || saved.present(".new.manifest") || saved.present(".new.sig")) << name;
    }
    SavedUpdate unkeyed(site);
    EXPECT_FALSE(InstallLauncherUpdateFor(unkeyed.executable, false, ""));
    EXPECT_FALSE(unkeyed.present(".new"));
    EXPECT_FALSE(InstallLauncherUpdateFor(unkeyed.executable, false, key)); // nothing saved any more
}

} // namespace
} // namespace launcher
