#pragma once
// The records and small rules that a game patch run, its downloads, the page's patch control
// and the console patch mode share: the run's mode, the control block, the progress event,
// the result, the work entries, the staging key, protected paths and the channel table.

#include "shared/patch_list.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

enum class PatchMode
{
    Check = 0,
    Apply = 1,
    Repair = 2,
};

// The state word: 0 idle, 1 downloading, 2 pause requested, 3 cancel requested.
inline constexpr std::int32_t kTransferIdle = 0;
inline constexpr std::int32_t kTransferDownloading = 1;
inline constexpr std::int32_t kTransferPauseRequested = 2;
inline constexpr std::int32_t kTransferCancelRequested = 3;

struct PatchControl
{
    std::atomic<std::int32_t> state{kTransferIdle};
    std::atomic<std::int32_t> limitKiB{0}; // 0: unlimited
};

struct PatchProgress
{
    std::string phase; // "manifest", "recovery", "self", "verify", "download", "retry", "install", "rollback"
    std::string file;
    std::int32_t index = 0;
    std::int32_t count = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct PatchResult
{
    bool ok = false;
    std::int32_t stop = 0; // 0, 2 paused, 3 cancelled
    std::string mode;      // mode word of a saved pause
    bool self = false;
    bool setup = false;
    std::int32_t version = 0;
    std::uint64_t downloaded = 0;
    std::uint64_t reused = 0;
    std::uint32_t changed = 0;
    std::uint32_t removed = 0;
    bool available = false;
    std::uint32_t files = 0;
    std::uint32_t remove = 0;
    std::uint64_t bytes = 0;
    std::string release;
    std::string notes;
    std::string error;
};

class PartHash;

// A work entry (with a file record) or a removal entry (without one, empty part path).
struct PatchWork
{
    bool hasFile = false;
    PatchFile file;
    std::filesystem::path target;
    std::filesystem::path part;
    std::vector<ChunkPiece> missing;
    std::string relativePath;
    // The piece digests of the target's first fixed-size blocks as its verification read them.
    std::vector<std::string> leadingBlocks;
    // The target's pieces as the installed list names them, when the verification cache says
    // the target holds that list's version (each is read and checked again before it is used).
    std::optional<std::vector<ChunkPiece>> installedPieces;
    // The part file's whole-file hash, taken as its bytes are written.
    std::shared_ptr<PartHash> hash;
};

// The one way to ask for a pause (2) or a cancel (3): succeeds only while downloading.
bool TryClaimBusyState(std::atomic<std::int32_t>& state, std::int32_t request);

// 64 lower-case hexadecimal digits naming one installation's staging folder and saved pause.
std::string StagingKey(std::string_view siteAddress, const std::filesystem::path& gameFolder, std::string_view channel);

// The patch server path of a configured update channel and the channel names its lists may
// declare; false (outputs untouched) for a name not in the table.
bool LauncherChannelPath(std::string_view channel, std::string& serverPath, std::vector<std::string>& listChannels);

} // namespace launcher

namespace launcher
{
// Stores a supported download limit into the control block; false (unchanged) otherwise.
bool SetTransferLimit(PatchControl& controls, std::int64_t kibPerSecond);
} // namespace launcher
