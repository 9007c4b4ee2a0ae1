#pragma once
// The small files a patch run reads and writes beside the game: files written in place, the
// update-state file of service-managed installs, the update fence of each channel and the
// server's history of kept patch lists.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher
{

// Opens the path for writing without sharing (created when missing, no link followed),
// refuses anything but a plain single-link file, writes all bytes at the start, truncates at
// their end and flushes unless told not to (a file whose loss costs only work). Not atomic:
// the file is written in place.
enum class InPlaceFlush
{
    Flush,
    Skip,
};
bool WriteFileInPlace(const std::filesystem::path& path, std::string_view bytes,
                      InPlaceFlush flush = InPlaceFlush::Flush);

// <parent of the game folder>/State/update-state
std::filesystem::path UpdateStatePath(const std::filesystem::path& gameFolder);
// The "version=" line after the first line; 0 without one or without the file.
std::int32_t UpdateStateVersion(const std::filesystem::path& gameFolder);
// The file says "phase=applying": the game must not start now.
bool UpdateStateApplying(const std::filesystem::path& gameFolder);
// From a launcher slot, with an update-state file, into a game folder the launcher cannot
// write: the update service installs, the launcher only stages.
bool ServiceManagedInstall(const std::filesystem::path& gameFolder);
// The same decision with the slot test given (tests).
bool ServiceManagedInstallFrom(bool runsFromSlot, const std::filesystem::path& gameFolder);

// "LumarisLauncher.fence" for stable or an empty channel, else "LumarisLauncher-<channel>.fence".
std::string FenceFileName(std::string_view channel);
// True when a list of this version may be applied; with save set and a newer list the fence
// has been raised to it. False with error (when given) set to the refusal.
bool CheckPatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel,
                         bool save, std::string* error);
// The same raise in two steps, so that its flushes need not wait for the install: the staged
// value is written and flushed beside the fence (<fence>.lumaris-part), where nothing reads
// it, and is later renamed into place without a folder sync, which the caller then makes.
// StagePatchListFence: true when a value was staged or none is needed. Placing checks the
// fence again; false (error set) when it refuses or nothing fitting was staged.
bool StagePatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel);
bool PlaceStagedPatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel,
                               std::string* error);
// Deletes a staged value that was not placed.
void DropStagedPatchListFence(const std::filesystem::path& gameFolder, std::string_view channel);

// The server's index of kept lists, cleaned for the page: "<number>\t<label>\n" lines.
std::string CleanHistoryIndex(std::string_view body);
// GET <site><channel path>/history/index.txt; empty for an unknown channel or another status.
std::string FetchHistoryIndex(std::string_view siteAddress, std::string_view channel);

} // namespace launcher
