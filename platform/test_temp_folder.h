/*
 * Ties a uniquely named folder under the system's temporary directory to an object's lifetime: the
 * constructor makes it or throws, and the destructor deletes the tree.
 */
#pragma once
// A fresh temporary folder for a test, removed with everything in it when the test ends.

#include "platform/fs.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace platform
{

class TestTempFolder
{
  public:
    TestTempFolder()
    {
        std::optional<std::filesystem::path> made =
            CreateUniqueFolder(std::filesystem::temp_directory_path(), "korvan-test-");
        if (!made)
        {
            // Throwing here means the destructor never runs without a created folder.
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = std::move(*made);
    }
    ~TestTempFolder()
    {
        std::error_code ignored;
        // Owner rights come back first, since remove_all cannot list or empty a folder whose
        // permissions a test took away; only the top folder is changed.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time, while the other object still uses it.
    TestTempFolder(const TestTempFolder&) = delete;
    TestTempFolder& operator=(const TestTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // An absolute name replaces the folder's path entirely, so pass relative ones.
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

} // namespace platform
