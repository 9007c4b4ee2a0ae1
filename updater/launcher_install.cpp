#include "updater/launcher_install.h"

#include "updater/store_layout.h"
#include "updater/update_sources.h"

#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"
#include "shared/patch_list.h"

#include <optional>
#include <stdexcept>

namespace updater
{
namespace
{

constexpr int kHashTries = 3;

// A file just written may still be held briefly by a scanner on some systems; a failed read
// is tried again before it counts.
std::optional<std::string> HashWrittenFile(const std::filesystem::path& path)
{
    for (int attempt = 0; attempt < kHashTries; ++attempt)
    {
        const std::optional<std::string> bytes = platform::ReadWholeFileText(path);
        if (bytes)
        {
            return launcher::Sha256HexOfText(*bytes);
        }
    }
    return std::nullopt;
}

// What the folder's files may weigh: past these a file is refused unread, so a caller cannot
// make the service take its memory with a huge (or sparse) file.
constexpr std::uint64_t kLauncherImageLimit = 268435456;
constexpr std::uint64_t kLauncherListLimit = 16777216;
constexpr std::uint64_t kLauncherSignatureLimit = 65536;

// The source folder is the caller's: each file is read as a caller's file (beneath the folder
// without following a link or waiting, a plain file with one name, the caller's own or
// root's), so nothing placed there can make this verb read another file with its rights. A
// missing, refused, unreadable or oversized file reads as empty.
std::string ReadSourceFile(const std::filesystem::path& folder, const std::filesystem::path& name,
                           std::uint64_t limit)
{
    platform::File file = OpenCallerFile(folder, name);
    const std::optional<std::uint64_t> size = file.valid() ? file.size() : std::nullopt;
    if (!size || *size > limit)
    {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    bytes.resize(got.value_or(0));
    return bytes;
}

} // namespace

std::string InstallLauncherSlot(const std::filesystem::path& launcherRoot,
                                const std::filesystem::path& folder, std::string_view keyList)
{
    const std::filesystem::path image =
        launcher::PreferExistingSibling(folder / "LumarisLauncher", u"QuillmereLauncher");
    const std::string bytes = ReadSourceFile(folder, image.filename(), kLauncherImageLimit);
    const std::string body = ReadSourceFile(folder, "manifest.txt", kLauncherListLimit);
    const std::string signature = ReadSourceFile(folder, "manifest.sig", kLauncherSignatureLimit);
    if (!launcher::LoadSignedPatchList(bytes, body, signature, keyList))
    {
        throw std::runtime_error("The launcher is not signed by Lumaris.");
    }
    launcher::PatchList list;
    std::string message;
    const bool parsed = launcher::ParsePatchList(body, list, message);
    if (!parsed || list.version <= 0)
    {
        throw std::runtime_error("The launcher list cannot be read: " + (parsed ? std::string() : message));
    }
    const auto generation = static_cast<std::uint64_t>(list.version);
    const std::string digest = launcher::Sha256HexOfText(bytes);

    const std::filesystem::path slotsFile = launcher::LauncherStateFolder(launcherRoot) / "slots";
    const bool existed = platform::QueryEntryKind(slotsFile) != platform::EntryKind::None;
    launcher::LauncherSlots slots;
    char target = 'A';
    if (existed)
    {
        slots = launcher::ReadLauncherSlots(launcherRoot);
        if (generation <= slots.generation ||
            (slots.candidate != '-' && generation <= slots.candidateGeneration))
        {
            throw std::runtime_error("Refused an older launcher list generation.");
        }
        target = slots.active == 'A' ? 'B' : 'A';
    }

    std::filesystem::create_directories(launcherRoot);
    CreateFoldersUnder(launcherRoot, launcher::LauncherStateFolder(launcherRoot).lexically_relative(launcherRoot));
    launcher::AppendLauncherJournal(launcherRoot, std::string("stage launcher ") + target + " generation " +
                                                      std::to_string(generation));
    if (existed && slots.candidate == target)
    {
        // Withdraw the waiting candidate first, so a half-written slot is never started.
        slots.candidate = '-';
        slots.candidateSha256.clear();
        slots.candidateGeneration = 0;
        slots.attempts = 0;
        launcher::WriteLauncherSlots(launcherRoot, slots);
    }
    CreateFoldersUnder(launcherRoot, std::string(1, target));
    const std::filesystem::path exe = launcher::LauncherExecutableName(launcherRoot, target);
    launcher::ReplaceFileAtomically(exe, bytes);
    // The slot must be startable; the bootstrap checks its bytes before every start.
    std::error_code ignored;
    std::filesystem::permissions(exe,
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    if (HashWrittenFile(exe) != digest)
    {
        throw std::runtime_error("The launcher slot did not keep the verified bytes.");
    }
    if (existed)
    {
        slots.candidate = target;
        slots.candidateSha256 = digest;
        slots.candidateGeneration = generation;
        slots.attempts = 0;
    }
    else
    {
        slots.active = target;
        slots.activeSha256 = digest;
        slots.generation = generation;
    }
    launcher::WriteLauncherSlots(launcherRoot, slots);
    launcher::AppendLauncherJournal(
        launcherRoot, (existed ? std::string("candidate ") : std::string("installed known-good ")) + target);
    return std::string(existed ? "candidate " : "installed ") + target + " generation " +
           std::to_string(generation) + "\n";
}

} // namespace updater
