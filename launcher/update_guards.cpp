/*
 * Answers, before an update writes or deletes, whether a path may be touched and whether there is
 * room for it. A path is first normalised and compared with its base as text, then each prefix is
 * asked for its link state; a target adds the same question for its part file and backup.
 * UpdateTargetPass gives that answer for many targets and keeps tested folders in folders_, so
 * check runs per target and foldersStillSafe closes the pass. The remaining functions judge an
 * open file by its handle, remove a hold file and add up the bytes still to be written.
 */
#include "launcher/update_guards.h"

#include "launcher/launcher_files.h"

#include "shared/launcher_helpers.h"

#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"

#include <algorithm>
#include <system_error>

namespace launcher
{
namespace
{

// The sum of needed bytes starts from this value, so even an empty work list asks for 64 MiB.
constexpr std::uint64_t kReserve = 67108864;
constexpr std::uint64_t kMiB = 1048576;

// A missing entry passes because the update may still have to create it; any state other than
// these two is refused.
bool MissingOrPlain(platform::LinkState state)
{
    return state == platform::LinkState::Missing || state == platform::LinkState::Plain;
}

bool MissingOrNoLink(const std::filesystem::path& path)
{
    return MissingOrPlain(platform::QueryLinkState(path));
}

} // namespace

// The path is compared by components, not by characters: with base "/g", "/g/a/../b" becomes "b"
// and check sees "/g" and "/g/b", while "/g/../x" becomes "../x" and "/game" becomes "../game",
// both refused before check runs.
bool IsInsideFolder(const std::filesystem::path& base, const std::filesystem::path& path,
                    const std::function<bool(const std::filesystem::path&)>& check)
{
    if (base.empty() || path.empty())
    {
        return false;
    }
    const std::filesystem::path normalBase = base.lexically_normal();
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(normalBase);
    // The relative form is empty when no relation can be written, for instance when one path is
    // absolute and the other is not.
    if (relative.empty() || *relative.begin() == "..")
    {
        return false;
    }
    if (!check(normalBase))
    {
        return false;
    }
    std::filesystem::path prefix = normalBase;
    for (const std::filesystem::path& component : relative)
    {
        // A path equal to the base yields ".", and a trailing separator yields an empty last
        // component; neither names a further entry to check.
        if (component == "." || component.empty())
        {
            continue;
        }
        prefix /= component;
        if (!check(prefix))
        {
            return false;
        }
    }
    return true;
}

bool IsSafeUpdatePath(const std::filesystem::path& base, const std::filesystem::path& path)
{
    return IsInsideFolder(base, path, MissingOrNoLink);
}

// When the path test fails, seen is left untouched. Below base the companions lie in the target's
// own folder, whose prefixes were just tested, so only their last names remain to be asked.
bool IsSafeUpdateTarget(const std::filesystem::path& base, const std::filesystem::path& target,
                        UpdateCompanions* seen)
{
    if (!IsSafeUpdatePath(base, target))
    {
        return false;
    }
    const platform::LinkState part = platform::QueryLinkState(WithSuffix(target, ".lumaris-part"));
    const platform::LinkState backup = platform::QueryLinkState(OldCompanionPath(target));
    if (seen != nullptr)
    {
        // Filled in before the verdict, so a refusal may still leave a flag set, as when the part
        // file is plain and the backup is a link.
        seen->part = part == platform::LinkState::Plain;
        seen->backup = backup == platform::LinkState::Plain;
    }
    return MissingOrPlain(part) && MissingOrPlain(backup);
}

namespace
{

// These must stay equal to the suffixes IsSafeUpdateTarget tests. If they differ, the folder
// listing overlooks a companion and check accepts its target without the full test.
constexpr std::string_view kPartSuffix = ".lumaris-part";
constexpr std::string_view kOldSuffix = ".lumaris-old";

// Whether the path is written with no ".", ".." or empty component and no trailing separator:
// then its folders are exactly its prefixes, as the link test walks them.
bool PlainlyWritten(std::string_view text)
{
    if (text.empty() || text.back() == '/')
    {
        return false;
    }
    for (std::size_t start = 0;;)
    {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // An empty part is accepted only at offset 0, where it stands for the root: "/g/a" splits
        // into "", "g" and "a", but "/g//a" has an empty part at offset 3 and is refused.
        if ((part.empty() && start != 0) || part == "." || part == "..")
        {
            return false;
        }
        if (end == text.size())
        {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

// Tests and lists a folder at the first meeting and returns the stored entry afterwards. Null
// means the link test refused it; that is not stored, so the next target there tests it again. Map
// nodes do not move, so a returned pointer survives later insertions.
const UpdateTargetPass::Folder* UpdateTargetPass::folder(std::string_view text)
{
    // Found by its text: a folder met before costs no path object.
    if (const auto found = folders_.find(text); found != folders_.end())
    {
        return &found->second;
    }
    const std::filesystem::path path(text);
    if (!IsSafeUpdatePath(base_, path))
    {
        return nullptr;
    }
    Folder entry;
    std::error_code error;
    std::filesystem::directory_iterator it(path, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
    {
        entry.listed = true; // nothing is in a folder that is not there
    }
    else if (!error)
    {
        for (; it != std::filesystem::directory_iterator(); it.increment(error))
        {
            // Cutting the name from the entry's text avoids building another path.
            // "a.pak.lumaris-old" is stored as "a.pak" whatever kind of entry it is, so a link
            // under a companion name also sends its target to the full test.
            const std::string& entryPath = it->path().native();
            const std::string_view name = std::string_view(entryPath).substr(entryPath.rfind('/') + 1);
            for (const std::string_view suffix : {kPartSuffix, kOldSuffix})
            {
                if (name.ends_with(suffix))
                {
                    entry.withCompanions.emplace(name.substr(0, name.size() - suffix.size()));
                }
            }
        }
        // A failed increment ends the loop with the error set. The names gathered so far may then
        // be incomplete, and leaving listed false keeps check from relying on them.
        entry.listed = !error;
    }
    return &folders_.emplace(std::string(text), std::move(entry)).first->second;
}

bool UpdateTargetPass::check(const std::filesystem::path& target, UpdateCompanions& seen,
                             std::optional<platform::FileTimes>& times)
{
    // Callers may reuse both outputs from target to target, so results of the previous one are
    // cleared first.
    seen = UpdateCompanions{};
    times.reset();
    const std::string& text = target.native();
    // Only a plainly written path takes the short way; anything else is tested as it always was.
    if (!PlainlyWritten(text) || text.find('/') == std::string::npos)
    {
        times = platform::QueryFileTimes(target);
        return IsSafeUpdateTarget(base_, target, &seen);
    }
    const std::size_t slash = text.rfind('/');
    // For a file directly under the root, such as "/a.pak", the slash is at 0 and the folder must
    // be "/" rather than an empty text.
    const Folder* parent = folder(std::string_view(text).substr(0, slash == 0 ? 1 : slash));
    if (parent == nullptr)
    {
        return false;
    }
    times = platform::QueryFileTimes(target);
    if (!times)
    {
        // Must be read straight after QueryFileTimes, before another call can replace the code.
        // The two not-found codes go on, since a missing target is acceptable.
        const std::uint32_t code = platform::GetLastError();
        if (code != platform::kErrorFileNotFound && code != platform::kErrorPathNotFound)
        {
            return IsSafeUpdateTarget(base_, target, &seen); // unreadable: the full test says so
        }
    }
    else if (times->link)
    {
        return false;
    }
    // Past this test a complete listing named no companion for the target, so the cleared seen is
    // already the right answer.
    if (!parent->listed || parent->withCompanions.count(std::string_view(text).substr(slash + 1)) != 0)
    {
        return IsSafeUpdateTarget(base_, target, &seen);
    }
    return true;
}

// Walks each recorded folder again from the base, ignoring the stored results; with nothing
// recorded the answer is true.
bool UpdateTargetPass::foldersStillSafe() const
{
    return std::all_of(folders_.begin(), folders_.end(),
                       [&](const auto& entry) { return IsSafeUpdatePath(base_, std::filesystem::path(entry.first)); });
}

// The facts come from the open handle, so they describe the file that will be written even if its
// name now leads elsewhere. A second hard link is refused because writing would change the content
// under that other name too.
bool IsPlainWritableFile(const platform::File& file)
{
    const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(file);
    return facts && !facts->directory && !facts->link && facts->regular && facts->linkCount == 1;
}

std::filesystem::path OldCompanionPath(const std::filesystem::path& path)
{
    return WithSuffix(path, ".lumaris-old");
}

std::filesystem::path TransferHoldPath(std::string_view siteAddress, const std::filesystem::path& gameFolder,
                                       std::string_view channel)
{
    return CacheFolder() / ("transfer-" + StagingKey(siteAddress, gameFolder, channel) + ".hold");
}

bool ClearTransferHold(std::string_view siteAddress, const std::filesystem::path& gameFolder, std::string_view channel)
{
    const std::filesystem::path hold = TransferHoldPath(siteAddress, gameFolder, channel);
    if (!IsSafeUpdatePath(hold.parent_path(), hold))
    {
        return false;
    }
    std::error_code error;
    // Removing a file that does not exist returns false without an error, so callers cannot tell
    // an absent hold from a failed removal.
    return std::filesystem::remove(hold, error) && !error;
}

// Example: one file of 300 MiB with a 100 MiB part needs 64 + 200 = 264 MiB; with 200 MiB free the
// message asks for 64 MB more. The message is written only on failure.
bool CheckFreeDiskSpaceWith(std::optional<std::uint64_t> freeBytes, const std::vector<PatchWork>& work,
                            std::string& message)
{
    std::uint64_t need = kReserve;
    for (const PatchWork& entry : work)
    {
        if (!entry.hasFile)
        {
            continue;
        }
        std::uint64_t present = 0;
        if (!entry.part.empty() && platform::QueryEntryKind(entry.part) != platform::EntryKind::None)
        {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(entry.part, error);
            // A part whose size cannot be read counts as complete.
            present = error ? entry.file.size : size;
        }
        // The sizes are unsigned, so a part longer than the file would wrap to a huge need without
        // this comparison.
        if (entry.file.size > present)
        {
            need += entry.file.size - present;
        }
    }
    if (!freeBytes || *freeBytes >= need)
    {
        return true;
    }
    // Rounded up, so a shortage of one byte is reported as 1 MB and not 0. The return above
    // guarantees that need exceeds the free bytes here.
    const std::uint64_t missingMiB = (need - *freeBytes + kMiB - 1) / kMiB;
    message = "The update needs " + std::to_string(missingMiB) +
              " MB more free disk space next to the game. Nothing was changed.";
    return false;
}

bool GrantServiceAccess(const std::filesystem::path& folder)
{
    return platform::GrantServiceReadAccess(folder);
}

bool CheckFreeDiskSpace(const std::filesystem::path& folder, const std::vector<PatchWork>& work, std::string& message)
{
    return CheckFreeDiskSpaceWith(platform::FreeBytesAvailable(folder), work, message);
}

} // namespace launcher
