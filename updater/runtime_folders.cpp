#include "updater/runtime_folders.h"

#include "platform/fs.h"
#include "platform/process_spawn.h"
#include "updater/fetch_objects.h"
#include "updater/install_state.h"
#include "updater/store_layout.h"

#include <stdexcept>
#include <system_error>

namespace updater
{
namespace
{

bool Exists(const std::filesystem::path& path)
{
    const platform::EntryKind kind = platform::QueryEntryKind(path);
    if (kind == platform::EntryKind::Unknown)
    {
        throw std::filesystem::filesystem_error("exists", path, std::make_error_code(std::errc::io_error));
    }
    return kind != platform::EntryKind::None;
}

} // namespace

std::filesystem::path RuntimeFilePath(const std::filesystem::path& folder, const std::string& relative)
{
    std::filesystem::path path = folder;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = relative.find('/', start);
        const std::size_t stop = end == std::string::npos ? relative.size() : end;
        path /= std::filesystem::path(
            std::u8string(reinterpret_cast<const char8_t*>(relative.data()) + start, stop - start));
        if (end == std::string::npos)
        {
            return path;
        }
        start = end + 1;
    }
}

bool IsFileInUse(const std::filesystem::path& file)
{
    return platform::IsExecutableInUse(file);
}

void DropRuntimeFolder(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    if (!Exists(folder))
    {
        return;
    }
    const std::filesystem::path dropped = root / "Staging" / "Runtime.dropped";
    std::error_code ignored;
    std::filesystem::remove_all(dropped, ignored); // the remains of an earlier, interrupted drop
    platform::CreateFolders(root / "Staging");
    RenameWriteThrough(folder, dropped);
    std::filesystem::remove_all(dropped, ignored); // what a failure leaves goes at the next drop
}

void SwitchRuntime(const std::filesystem::path& root, const InstallState& state)
{
    const std::filesystem::path runtime = root / "Runtime";
    const std::filesystem::path next = root / "Runtime.next";
    const std::filesystem::path previous = root / "Runtime.previous";
    const std::filesystem::path swap = root / "Runtime.swap";
    if (state.runtime != "-" && HashFileWithRetry(runtime / "game.exe") != state.runtime)
    {
        const bool inNext = HashFileWithRetry(next / "game.exe") == state.runtime;
        if (inNext || HashFileWithRetry(previous / "game.exe") == state.runtime)
        {
            if (IsFileInUse(runtime / "game.exe"))
            {
                throw std::runtime_error(
                    "Close the game to finish switching to the game build of this release.");
            }
            if (inNext)
            {
                if (Exists(runtime))
                {
                    DropRuntimeFolder(root, previous);
                    RenameWriteThrough(runtime, previous);
                }
                RenameWriteThrough(next, runtime);
            }
            else
            {
                if (Exists(runtime))
                {
                    DropRuntimeFolder(root, swap);
                    RenameWriteThrough(runtime, swap);
                }
                RenameWriteThrough(previous, runtime);
            }
            AppendInstallJournal(root, "runtime " + state.runtime);
        }
    }
    if (Exists(swap) && !Exists(previous))
    {
        RenameWriteThrough(swap, previous);
    }
}

} // namespace updater
