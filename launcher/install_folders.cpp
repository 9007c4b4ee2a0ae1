/*
 * Decides whether a folder can become an install folder. ValidateInstallFolder applies the content
 * rule of FolderCanTakeInstall and a length limit without touching the disk's contents, while
 * FolderAcceptsWrites creates the folder and tries a real file in it.
 */
#include "launcher/install_folders.h"

#include "launcher/game_clients.h"

#include "platform/fs.h"

#include <system_error>

namespace launcher::install
{

bool FolderAcceptsWrites(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path probe = folder / ".lumaris-write-test";
    platform::File file =
        platform::File::open(probe, platform::File::Access::Write, platform::File::Disposition::CreateNew);
    // An error from create_directories is not looked at, because a folder that could not be made
    // shows up here as a probe that cannot be opened.
    if (!file.valid())
    {
        return false;
    }
    file = platform::File();
    std::filesystem::remove(probe, error);
    return true;
}

bool FolderCanTakeInstall(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, since a missing path may set that as well and still counts as
    // usable.
    if (status.type() == std::filesystem::file_type::not_found)
    {
        return true;
    }
    if (error || !std::filesystem::is_directory(status))
    {
        return false;
    }
    std::filesystem::directory_iterator entries(path, error);
    if (!error && entries == std::filesystem::directory_iterator())
    {
        return true;
    }
    return DetectClientKind(path) != ClientKind::Missing;
}

std::filesystem::path ValidateInstallFolder(const std::filesystem::path& picked, std::string& failure)
{
    // A drive root is never used directly, even when empty: "/" becomes "/Lumaris". An occupied
    // "/data" without a client becomes "/data/Lumaris".
    const std::filesystem::path candidate =
        picked != picked.root_path() && FolderCanTakeInstall(picked) ? picked : picked / "Lumaris";
    if (!FolderCanTakeInstall(candidate))
    {
        failure = "That folder already holds other files. Choose an empty folder.";
        return {};
    }
    if (candidate.u16string().size() > 150)
    {
        failure = "That folder path is too long. Choose a folder closer to the drive root.";
        return {};
    }
    return candidate;
}

} // namespace launcher::install
