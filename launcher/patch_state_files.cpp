/*
 * Keeps a per-channel fence file holding the highest patch list version accepted, so that a list
 * with a lower number is refused. The fence operations share one routine, which checks paths,
 * reads the current number and then compares, stages or replaces. A caller can raise the fence in
 * one call, or stage the value first and place it later with the same version and channel. The
 * rest reads the update-state file beside the game folder, decides whether an install is service
 * managed, and downloads and filters a history index.
 */
#include "launcher/patch_state_files.h"

#include "launcher/patch_records.h"
#include "launcher/update_guards.h"
#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/fs_move.h"
#include "platform/http.h"
#include "platform/process.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace launcher
{
namespace
{

constexpr std::string_view kPatchStateFilesLinkMessage =
    "The update folder contains a link or an inaccessible path. Choose a regular folder or repair the installation "
    "with Setup.";
constexpr std::string_view kHistoryMessage =
    "The saved update history cannot be read. Check access to the installation folder or repair it with Setup.";

void SetError(std::string* error, std::string_view text)
{
    if (error != nullptr)
    {
        *error = std::string(text);
    }
}

// Decimal digits after an optional sign up to the first other character, as a signed 32-bit
// value (out-of-range values are cut to the limits).
std::int32_t LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        // The cap keeps a long run of digits from overflowing: once value reaches 2^32, each
        // further digit gives a larger number that is cut back to 2^32. "99999999999" therefore
        // ends as 2147483647 after the clamp below.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    }
    value = negative ? -value : value;
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value);
}

} // namespace

// Replaces the content of an existing or new file without renaming it. False can also mean that a
// write began and did not finish, so callers that need the old content intact must write to a
// separate file and rename it.
bool WriteFileInPlace(const std::filesystem::path& path, std::string_view bytes, InPlaceFlush flush)
{
    platform::File file = platform::OpenNoFollow(path, platform::File::Access::Write, platform::File::Disposition::OpenAlways);
    // The lock and the file check come before any byte is changed, so a refusal here leaves
    // existing content as it was.
    if (!file.valid() || !platform::TryLockExclusive(file) || !IsPlainWritableFile(file))
    {
        return false;
    }
    // Truncating after the write removes the tail of a longer old text: "9\n" written over "10\n"
    // would otherwise leave an extra line end.
    return file.writeAt(0, bytes.data(), bytes.size()) && file.truncate(bytes.size()) &&
           (flush == InPlaceFlush::Skip || file.flush());
}

// The state lives beside the game folder, not in it: both "/games/app" and "/games/app/" give
// "/games/State/update-state". Without the trailing separator step, the second form would give
// "/games/app/State/update-state".
std::filesystem::path UpdateStatePath(const std::filesystem::path& gameFolder)
{
    std::filesystem::path folder = gameFolder.lexically_normal();
    if (!folder.has_filename())
    {
        folder = folder.parent_path(); // a trailing separator
    }
    return folder.parent_path() / "State" / "update-state";
}

std::int32_t UpdateStateVersion(const std::filesystem::path& gameFolder)
{
    const std::string text = ReadFileBytes(UpdateStatePath(gameFolder));
    // The leading line end ties the match to the start of a line, so a version on the very first
    // line is not found. The match is 9 characters long, hence the offset; "\nversion=42" yields
    // 42, and a missing entry yields 0.
    const std::size_t at = text.find("\nversion=");
    return at == std::string::npos ? 0 : LeadingNumber(std::string_view(text).substr(at + 9));
}

bool UpdateStateApplying(const std::filesystem::path& gameFolder)
{
    const std::string text = ReadFileBytes(UpdateStatePath(gameFolder));
    return text.size() >= 14 && text.find("phase=applying") != std::string::npos;
}

// Answers true only when running from a slot, with a state file present, and when a new file
// cannot be created in the game folder. Any reason for that failure counts, not just denied
// access.
bool ServiceManagedInstallFrom(bool runsFromSlot, const std::filesystem::path& gameFolder)
{
    if (!runsFromSlot || platform::QueryEntryKind(UpdateStatePath(gameFolder)) != platform::EntryKind::File)
    {
        return false;
    }
    // The process id keeps launchers running at the same time from probing with the same name, and
    // CreateNew refuses to open a file that already exists.
    const std::filesystem::path probe =
        gameFolder / (".launcher-probe-" + std::to_string(platform::CurrentProcessId()));
    platform::File file = platform::OpenNoFollow(probe, platform::File::Access::Write, platform::File::Disposition::CreateNew);
    if (!file.valid())
    {
        return true;
    }
    // Closed before removal because Windows can refuse to delete a file that is still open.
    file.close();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return false;
}

bool ServiceManagedInstall(const std::filesystem::path& gameFolder)
{
    return ServiceManagedInstallFrom(RunsFromLauncherSlot(), gameFolder);
}

// An empty channel and "stable" share one fence. FenceStep relies on the first 15 characters being
// "LumarisLauncher" in both forms, so changing that prefix means changing its offset too.
std::string FenceFileName(std::string_view channel)
{
    if (channel.empty() || channel == "stable")
    {
        return "LumarisLauncher.fence";
    }
    return "LumarisLauncher-" + std::string(channel) + ".fence";
}

namespace
{

// Where a raise writes the fence's next value before it is renamed into place.
std::filesystem::path StagedFencePath(const std::filesystem::path& gameFolder, std::string_view channel)
{
    std::filesystem::path staged = gameFolder / FenceFileName(channel);
    staged += ".lumaris-part";
    return staged;
}

// Check compares without saving a number, Raise writes and renames in one go, and Stage and Place
// split Raise into its two halves.
enum class FenceAction
{
    Check,
    Raise,
    Stage,
    Place,
};

// Runs the steps common to the four actions; the version comparison is repeated for each, so Place
// also refuses a version that has fallen behind the fence since it was staged.
bool FenceStep(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel,
               FenceAction action, std::string* error)
{
    const std::string name = FenceFileName(channel);
    const std::filesystem::path fence = gameFolder / name;
    if (!IsSafeUpdatePath(gameFolder, fence))
    {
        SetError(error, kPatchStateFilesLinkMessage);
        return false;
    }
    // Carries a fence with the older name prefix over to the current name, keeping the channel
    // suffix: "LumarisLauncher-beta.fence" is looked up as "QuillmereLauncher-beta.fence". This
    // happens only while no current fence exists, and even for Check.
    const std::filesystem::path legacy = gameFolder / ("QuillmereLauncher" + name.substr(15));
    if (platform::QueryEntryKind(fence) == platform::EntryKind::None && IsSafeUpdatePath(gameFolder, legacy) &&
        platform::QueryEntryKind(legacy) == platform::EntryKind::File)
    {
        platform::MoveFileWriteThrough(legacy, fence);
    }
    // No fence means 0, so a first install accepts any version that is not negative. Something
    // present under that name must parse, or the step fails rather than treating the history as
    // empty.
    std::int64_t current = 0;
    if (platform::QueryEntryKind(fence) != platform::EntryKind::None)
    {
        const std::optional<std::string> text = platform::ReadWholeFileText(fence);
        std::string_view value = text ? std::string_view(*text) : std::string_view{};
        // Line ends are stripped because the parse must consume the whole value. "12\n" gives 12,
        // while "12 x", an empty file, a negative or an out-of-range number is refused.
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        {
            value.remove_suffix(1);
        }
        std::int32_t parsed = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (!text || value.empty() || status != std::errc() || end != value.data() + value.size() || parsed < 0)
        {
            SetError(error, kHistoryMessage);
            return false;
        }
        current = parsed;
    }
    if (version < current)
    {
        SetError(error, "The patch list is older than one this launcher already installed. Nothing was changed.");
        return false;
    }
    // An equal version succeeds without touching the disk, so Stage leaves no staged file in that
    // case and Place does not need one. Repeating a Place that already succeeded is therefore
    // harmless.
    if (version == current || action == FenceAction::Check)
    {
        return true;
    }
    const std::filesystem::path temporary = StagedFencePath(gameFolder, channel);
    if (!IsSafeUpdatePath(gameFolder, temporary))
    {
        SetError(error, kPatchStateFilesLinkMessage);
        return false;
    }
    const std::string value = std::to_string(version) + "\n";
    bool done = false;
    switch (action)
    {
    // Check has already returned above; its label only completes the switch. Writing the staged
    // file first means a failed write leaves the current fence in place.
    case FenceAction::Check:
    case FenceAction::Raise:
        done = WriteFileInPlace(temporary, value) && platform::ReplaceFileWriteThrough(temporary, fence);
        break;
    case FenceAction::Stage:
        done = WriteFileInPlace(temporary, value);
        break;
    // The staged text must match this version exactly, line end included. A missing file or one
    // staged for another version fails instead of becoming the fence.
    case FenceAction::Place:
        done = platform::ReadWholeFileText(temporary) == value && platform::ReplaceFile(temporary, fence);
        break;
    }
    if (!done)
    {
        SetError(error, "The update history could not be saved. Check write access to the installation folder and retry.");
    }
    return done;
}

} // namespace

bool CheckPatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel,
                         bool save, std::string* error)
{
    return FenceStep(gameFolder, version, channel, save ? FenceAction::Raise : FenceAction::Check, error);
}

// Gives no reason on failure, as it passes no error string. The fence keeps its old number until
// PlaceStagedPatchListFence is called.
bool StagePatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel)
{
    return FenceStep(gameFolder, version, channel, FenceAction::Stage, nullptr);
}

bool PlaceStagedPatchListFence(const std::filesystem::path& gameFolder, std::int32_t version, std::string_view channel,
                               std::string* error)
{
    return FenceStep(gameFolder, version, channel, FenceAction::Place, error);
}

// Discards a staged value without changing the fence. Removal errors are ignored, since a leftover
// file cannot be placed for a different version.
void DropStagedPatchListFence(const std::filesystem::path& gameFolder, std::string_view channel)
{
    const std::filesystem::path temporary = StagedFencePath(gameFolder, channel);
    if (IsSafeUpdatePath(gameFolder, temporary))
    {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

// Rebuilds the downloaded text as "number, tab, label" lines and drops lines whose number part is
// not 1 to 9 digits. A line without a tab is kept with an empty label.
std::string CleanHistoryIndex(std::string_view body)
{
    std::string out;
    // The size is tested before each line, so the last one is never cut in half. A line adds at
    // most 75 bytes (9 + 1 + 64 + 1), which bounds the result at 4170.
    while (!body.empty() && out.size() < 4096)
    {
        const std::size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
        const std::size_t tab = line.find('\t');
        const std::string_view number = line.substr(0, tab);
        // Nine digits at most keeps the number within a signed 32-bit value, as 999999999 is below
        // 2147483647.
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string_view::npos)
        {
            continue;
        }
        std::string label(tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1, 64));
        for (char& c : label)
        {
            // Further tabs and a trailing '\r' become spaces, so each output line has exactly one
            // tab: "12\tFix\r" becomes "12\tFix \n".
            if (static_cast<unsigned char>(c) < 0x20)
            {
                c = ' ';
            }
        }
        out += std::string(number) + "\t" + label + "\n";
    }
    return out;
}

// An unaccepted channel, a status other than 200 and an index with no usable lines all return an
// empty string, so callers cannot tell them apart.
std::string FetchHistoryIndex(std::string_view siteAddress, std::string_view channel)
{
    std::string serverPath;
    std::vector<std::string> accepted;
    if (!LauncherChannelPath(channel, serverPath, accepted))
    {
        return {};
    }
    platform::HttpRequest request;
    request.method = u"GET";
    request.url = Utf8ToUtf16(std::string(siteAddress) + serverPath + "/history/index.txt");
    request.headers.push_back({u"Cache-Control", u"no-cache"});
    const platform::HttpResponse response = platform::HttpFetch(request);
    return response.status == 200 ? CleanHistoryIndex(response.body) : std::string{};
}

} // namespace launcher
