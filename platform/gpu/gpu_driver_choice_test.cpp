// Which Vulkan drivers a software-adapter run lets the loader open.
#include "platform/gpu/gpu.h"
#include "platform/test_fresh_process.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::gpu
{
namespace
{

namespace fs = std::filesystem;

// In a fresh process, as the variable is the process's: the manifest folders are those under
// KORVAN_TEST_DRIVER_ROOT, and KORVAN_TEST_USER_DRIVERS (when set) is a choice the user made.
const bool kDriverChoiceRole = RegisterFreshProcessRole(
    "gpu-driver-choice",
    []
    {
        // The parent test must pass this variable: building a std::string from a null pointer is
        // undefined.
        const std::string root = std::getenv("KORVAN_TEST_DRIVER_ROOT");
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        // The relative entry sits between two absolute ones; the XDG base directory rules tell
        // readers to ignore such paths.
        setenv("XDG_DATA_DIRS", (root + "/share1:relative:" + root + "/share2").c_str(), 1);
        // Values inherited from the machine running the tests would sway the choice, and a
        // leftover NODEVICE_SELECT would look as if the call had set it.
        for (const char* name : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES",
                                 "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE", "NODEVICE_SELECT"})
            unsetenv(name);
        // This has to follow the clearing loop, which unsets the same variable.
        if (const char* user = std::getenv("KORVAN_TEST_USER_DRIVERS"))
            setenv("VK_ICD_FILENAMES", user, 1);
        // Every variable must be in place before this call, and the two reads after it show what
        // it left behind.
        const bool limited = LimitToSoftwareDriver();
        const char* files = std::getenv("VK_DRIVER_FILES");
        // One driver leaves the device-selection layer nothing to choose: it is switched off.
        const char* noSelect = std::getenv("NODEVICE_SELECT");
        // Gives "limited <path> NODEVICE_SELECT=1" or "unchanged -". Only VK_DRIVER_FILES is
        // printed, so a user's choice in VK_ICD_FILENAMES still shows as "-".
        return std::string(limited ? "limited " : "unchanged ") + (files != nullptr ? files : "-") +
               (noSelect != nullptr ? std::string(" NODEVICE_SELECT=") + noSelect : "");
    });

std::string Machine()
{
    // Zeroed so that the machine name is an empty string if uname fails.
    utsname system{};
    uname(&system);
    return system.machine;
}

// The manifest is an empty JSON object, so in these cases only its folder and file name can tell
// one driver from another. The temporary stream closes the file before the child process starts.
void Manifest(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
}

TEST(SoftwareDriverChoice, TheLoadersFirstSoftwareManifestIsTheOnlyDriver)
{
    // On an x86_64 machine this is lvp_icd.x86_64.json.
    const std::string native = "lvp_icd." + Machine() + ".json";
    struct Case
    {
        const char* name;
        // The first two cases list the losing manifest first, so being created first cannot
        // explain the win.
        std::vector<std::string> manifests; // under the root
        // Null means that the user chose nothing.
        const char* userDrivers;
        std::string expected; // "<root>" stands for the root
    } cases[] = {
        {"configuration before data", {"share2/vulkan/icd.d/" + native, "config/vulkan/icd.d/" + native}, nullptr,
         "limited <root>/config/vulkan/icd.d/" + native + " NODEVICE_SELECT=1"},
        {"data folders in their order", {"share2/vulkan/icd.d/" + native, "share1/vulkan/icd.d/" + native},
         nullptr, "limited <root>/share1/vulkan/icd.d/" + native + " NODEVICE_SELECT=1"},
        {"another machine's driver only", {"share1/vulkan/icd.d/lvp_icd.other.json"}, nullptr, "unchanged -"},
        {"hardware drivers only", {"share1/vulkan/icd.d/radeon_icd." + Machine() + ".json"}, nullptr,
         "unchanged -"},
        {"the user's choice stands", {"share1/vulkan/icd.d/" + native}, "/elsewhere/mine.json", "unchanged -"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's manifests out of the next one's search.
        TestTempFolder root;
        for (const std::string& manifest : c.manifests)
            Manifest(root / manifest);
        std::vector<std::string> environment{"KORVAN_TEST_DRIVER_ROOT=" + root.path().string()};
        if (c.userDrivers != nullptr)
            environment.push_back(std::string("KORVAN_TEST_USER_DRIVERS=") + c.userDrivers);
        const FreshProcessResult run = RunFreshProcess("gpu-driver-choice", environment);
        EXPECT_EQ(run.exitCode, 0);
        std::string expected = c.expected;
        // 6 is the length of "<root>"; the "unchanged -" cases hold no placeholder and are
        // compared as written.
        if (const std::size_t at = expected.find("<root>"); at != std::string::npos)
            expected.replace(at, 6, root.path().string());
        EXPECT_EQ(run.output, expected);
    }
}

} // namespace
} // namespace platform::gpu
