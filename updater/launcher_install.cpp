#include "updater/launcher_install.h"
#include "updater/store_layout.h"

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

// The source folder is the caller's: its files are read without following a link, so a link
// placed there cannot make this verb read another file with its rights. A missing or
// unreadable file reads as empty.
std::string ReadSourceFile(const std::filesystem::path& path)
{
    platform::File file =
        platform::OpenNoFollow(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    const std::optional<std::uint64_t> size =
        file.valid() && file.isRegularFile() ? file.size() : std::nullopt;
    if (!size)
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
    const std::string bytes = ReadSourceFile(image);
    const std::string body = ReadSourceFile(folder / "manifest.txt");
    const std::string signature = ReadSourceFile(folder / "manifest.sig");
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
