/*
 * Tries a game build out before a release is accepted, in two time-limited runs.
 * PrepareRuntimeNext stages the build and compares the runtime the game writes to runtime.id with
 * the release's; ProbeReleaseAssets builds a small install under Staging/Probe and lets the game's
 * exit code decide. Both take the user from ProbeUser, start the game through RunCheckedProgram,
 * which ties the hash check to the open file, and read the reply through ReadGameAnswer. Failure
 * is reported by exception, and a game that fails its run has its working folder removed first.
 * The only shared state is the pair of time limits.
 */
#include "updater/runtime_probe.h"

#include "platform/crypto.h"
#include "platform/fs_beneath.h"
#include "shared/launcher_helpers.h"
#include "updater/release_record.h"
#include "updater/signed_fields.h"
#include "updater/store_layout.h"
#include "updater/store_records.h"
#include "updater/update_install.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace updater
{
namespace
{

// Each run loads its limit once as it starts, so a change applies to the next run and not to one
// already waiting.
std::atomic<std::chrono::milliseconds> g_contractLimit{std::chrono::milliseconds(120000)};
std::atomic<std::chrono::milliseconds> g_assetLimit{std::chrono::milliseconds(600000)};

// High half first: byte 0xAF becomes "af", and 32 bytes give 64 digits. Hashes are compared as
// plain strings, so the lower case matters.
std::string LowerHex(const platform::Sha256Digest& digest)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : digest)
    {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The SHA-256 of an open file, read through the descriptor that will be run.
std::string HashOpenFile(const platform::File& file)
{
    platform::Sha256Hasher hasher;
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t offset = 0;
    for (;;)
    {
        const std::optional<std::size_t> got = file.readAt(offset, block.data(), block.size());
        if (!got)
        {
            // An empty string equals no 64-digit hash, so a file that cannot be read to its end
            // counts as the wrong file.
            return std::string();
        }
        if (*got == 0)
        {
            return LowerHex(hasher.finish());
        }
        hasher.update(std::span<const std::uint8_t>(block.data(), *got));
        // A read may return less than a full block, so the offset moves by what really arrived.
        offset += *got;
    }
}

// Runs the program when its bytes are the expected ones (any, when nothing is expected);
// the exit code, 1 when it did not start, did not end in time or is not the expected file.
int RunCheckedProgram(const std::filesystem::path& program, const std::string& expected,
                      const std::vector<std::string>& arguments, std::chrono::milliseconds limit)
{
    // A staged or copied game.exe may lack the execute bit. An error is ignored because a game
    // that then cannot start ends as 1 anyway.
    std::error_code ignored;
    std::filesystem::permissions(program,
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    const platform::File file =
        platform::File::open(program, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!file.valid() || !file.isRegularFile() || (!expected.empty() && HashOpenFile(file) != expected))
    {
        return 1;
    }
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The job gets the already hashed handle and the game's own folder. A run without an exit code
    // becomes 1, which callers cannot tell from a game that itself returned 1.
    return platform::RunInJob(file, argv, program.parent_path(), limit, ProbeUser()).value_or(1);
}

// A game's answer file, which the game (and so the caller it ran as) could have replaced: no
// link is followed, only a regular file is read, and only its first 64 KiB.
std::optional<std::string> ReadGameAnswer(const std::filesystem::path& file)
{
    const platform::File answer =
        platform::OpenNoFollow(file, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!answer.valid() || !answer.isRegularFile())
    {
        return std::nullopt;
    }
    // One read of at most 65536 bytes, cut to the length received. A failed read gives an empty
    // text, while nullopt is kept for a missing file or one that is not regular.
    std::string text(65536, '\0');
    const std::optional<std::size_t> got = answer.readAt(0, text.data(), text.size());
    text.resize(got.value_or(0));
    return text;
}

std::string TrimmedAnswer(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
    {
        text.pop_back();
    }
    return text;
}

// Best effort, several tries: a folder a finished game still held a moment ago may go later.
void RemoveBestEffort(const std::filesystem::path& folder)
{
    // A folder that is already gone is no error and ends the loop at once. After ten failures the
    // folder stays, and the next ProbeReleaseAssets has to clear it before it starts.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error)
        {
            return;
        }
    }
}

bool EndsWithDll(const std::string& name)
{
    // Shorter names must leave here, since size() - 4 would wrap around to a huge position.
    if (name.size() < 4)
    {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
    {
        // Folds ASCII letters only, without the locale, so "Helper.DLL" counts as a library.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".dll";
}

} // namespace

void SetProbeLimitsForTests(std::chrono::milliseconds contract, std::chrono::milliseconds assets)
{
    g_contractLimit = contract;
    g_assetLimit = assets;
}

std::optional<platform::JobUser> ProbeUser()
{
    const char* caller = std::getenv("LUMARIS_UPDATE_CALLER");
    if (caller == nullptr || !platform::CanRunJobsAsOtherUsers())
    {
        return std::nullopt;
    }
    const std::string text = caller;
    const std::size_t colon = text.find(':');
    const auto number = [](const std::string& digits) -> std::optional<std::uint32_t> {
        // Nine digits reach at most 999999999, which fits 32 bits and keeps stoul from throwing. A
        // longer number counts as unreadable.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(std::stoul(digits));
    };
    // Splits at the first colon, so in "1000:1000:5" the group part is "1000:5", which is
    // rejected.
    const std::optional<std::uint32_t> user = colon == std::string::npos ? std::nullopt : number(text.substr(0, colon));
    const std::optional<std::uint32_t> group =
        colon == std::string::npos ? std::nullopt : number(text.substr(colon + 1));
    if (!user || !group)
    {
        // A caller that cannot be read is nobody's rights, never root's.
        return platform::JobUser{65534, 65534};
    }
    // A caller that is root needs no switch: the game keeps this process's rights.
    if (*user == 0)
    {
        return std::nullopt;
    }
    return platform::JobUser{*user, *group};
}

std::filesystem::path PrepareRuntimeNext(const std::filesystem::path& root, const ReleaseRuntime& build)
{
    StageRuntimeNext(root, build);
    const std::filesystem::path next = root / "Runtime.next";
    const std::filesystem::path answer = next / "runtime.id";
    std::error_code ignored;
    // A runtime.id that came with the build must not pass for the game's answer; only what this
    // run writes may count.
    std::filesystem::remove(answer, ignored);
    const std::optional<platform::JobUser> user = ProbeUser();
    if (user)
    {
        // The game may write its answer and nothing else of the build.
        WriteFileAtomically(answer, "");
        // The file has to exist before it is handed over, because the folder around it stays this
        // process's own.
        platform::GiveToJobUser(answer, *user);
    }
    const int code = RunCheckedProgram(next / "game.exe", build.gameExeHash,
                                       {"--runtime-contract", answer.string()}, g_contractLimit.load());
    const std::optional<std::string> written = ReadGameAnswer(answer);
    const std::string claimed = TrimmedAnswer(written.value_or(std::string()));
    if (code != 0 || claimed != build.contract)
    {
        std::filesystem::remove_all(next, ignored);
        throw std::runtime_error("The game build the release carries does not claim runtime " + build.contract +
                                 ". Nothing was changed.");
    }
    if (user)
    {
        // Written again by this process, so the caller keeps no hold on the build.
        WriteFileAtomically(answer, written.value_or(claimed + "\n"));
    }
    return next;
}

void ProbeReleaseAssets(const std::filesystem::path& root, std::string_view releaseId, std::string_view body,
                        const std::filesystem::path& runtimeFolder, const BuildFileHashes& known)
{
    // A plain text search that relies on the body having no space around the colon. Without the
    // key there is nothing to check and the release passes.
    if (body.find("\"runtimeProbe\":\"") == std::string_view::npos)
    {
        return;
    }
    const platform::EntryKind gameKind = platform::QueryEntryKind(runtimeFolder / "game.exe");
    // Unknown means the lookup failed, not that the file is absent; returning here would let the
    // release through unchecked.
    if (gameKind == platform::EntryKind::Unknown)
    {
        throw std::filesystem::filesystem_error("status", runtimeFolder / "game.exe",
                                                std::make_error_code(std::errc::io_error));
    }
    if (gameKind != platform::EntryKind::File)
    {
        return;
    }
    const std::filesystem::path probe = root / "Staging" / "Probe";
    std::error_code ignored;
    std::filesystem::remove_all(probe, ignored);
    // The removal's own error is ignored because this decides: anything but a confirmed absence
    // stops the check, so old objects or answers cannot mix with the new ones.
    if (platform::QueryEntryKind(probe) != platform::EntryKind::None)
    {
        throw std::runtime_error("Cannot clear the last runtime check (Staging\\Probe is in use).");
    }
    const std::string id(releaseId);
    const std::filesystem::path below = std::filesystem::path("Staging") / "Probe";
    for (const char* folder : {"Runtime", "Objects", "State"})
    {
        CreateFoldersUnder(root, below / folder);
    }
    CreateFoldersUnder(root, below / "Releases" / id);
    for (const Object& object : PackageObjects(body, ""))
    {
        std::error_code linkError;
        // A link takes no extra space, and removing the probe later drops only the extra name.
        // Where linking fails, the object is copied.
        std::filesystem::create_hard_link(root / "Objects" / object.id, probe / "Objects" / object.id, linkError);
        if (linkError)
        {
            std::error_code copyError;
            std::filesystem::copy_file(root / "Objects" / object.id, probe / "Objects" / object.id, copyError);
            if (copyError)
            {
                throw std::runtime_error("Cannot stage the runtime check.");
            }
        }
    }
    for (const char* name : {"release.body", "release.sig"})
    {
        std::filesystem::copy_file(root / "Releases" / id / name, probe / "Releases" / id / name);
    }
    // Only game.exe and the libraries beside it, and only in the form the install knows them:
    // the probe never runs bytes no record vouches for when a record exists.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(runtimeFolder))
    {
        const std::string name = entry.path().filename().string();
        if ((name != "game.exe" && !EndsWithDll(name)) || !entry.is_regular_file())
        {
            continue;
        }
        // With a full list, a library it does not name is left out. Without one, as for a build
        // known by game.exe alone, an unlisted Helper.DLL is copied unchecked.
        if (name != "game.exe" && known.listsEveryFile && !known.files.contains(name))
        {
            continue;
        }
        std::filesystem::copy_file(entry.path(), probe / "Runtime" / name);
        const auto expected = known.files.find(name);
        // Hashes the copy, since that is what the game would load. A differing library is dropped,
        // but a differing game.exe stays and makes RunCheckedProgram return 1, so it fails the
        // check instead of vanishing.
        if (name != "game.exe" && expected != known.files.end() &&
            launcher::FileSha256Hex(probe / "Runtime" / name) != expected->second)
        {
            std::filesystem::remove(probe / "Runtime" / name, ignored);
        }
    }
    WriteFileAtomically(probe / "State" / "state", "generation=0\nactive=" + id + "\n");
    const std::optional<platform::JobUser> user = ProbeUser();
    if (user)
    {
        // Handed over only after the state file is written. State is the one probe folder given to
        // the other user, and the game needs it for its answer.
        platform::GiveToJobUser(probe / "State", *user);
    }
    const std::filesystem::path answerFile = probe / "State" / "probe.txt";
    const auto expected = known.files.find("game.exe");
    // Without a recorded hash the expected value is empty and the copied game runs unchecked.
    const int code = RunCheckedProgram(probe / "Runtime" / "game.exe",
                                       expected == known.files.end() ? std::string() : expected->second,
                          {"--release-asset-check", answerFile.string(), ReadRecordString(body, "runtimeProbe")},
                          g_assetLimit.load());
    std::string answer = "it gave no answer";
    const platform::EntryKind answerKind = platform::QueryEntryKind(answerFile);
    if (answerKind == platform::EntryKind::Unknown)
    {
        throw std::filesystem::filesystem_error("status", answerFile, std::make_error_code(std::errc::io_error));
    }
    if (answerKind != platform::EntryKind::None)
    {
        answer = TrimmedAnswer(ReadGameAnswer(answerFile).value_or("it gave no answer"));
    }
    // Comes before the verdict, so the probe folder is cleared whether the game passed or failed.
    RemoveBestEffort(probe);
    // Only the exit code decides. The answer just fills the message, so exit 0 passes even when
    // nothing was written.
    if (code != 0)
    {
        // The folder's name tells the cases apart: "Runtime" is the installed build, any other,
        // such as Runtime.next, the carried one.
        const std::string subject = runtimeFolder.filename() == "Runtime" ? "The installed game runtime"
                                                                         : "The game build the release carries";
        throw std::runtime_error(subject + " cannot read this release (" + answer + "). Nothing was changed.");
    }
}

} // namespace updater
