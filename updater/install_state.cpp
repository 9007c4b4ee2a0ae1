/*
 * Keeps three small files in the state folder of an install root: a record of key=value lines, an
 * append-only journal and a random identity. The record is read by splitting its text into a map
 * and copying the known keys into a struct; it goes back as one text that replaces the file. A
 * journal line is written only after the opened file has proved to be a plain file with one name.
 * The identity is hashed with a salt to give a stable rollout number. Nothing is cached between
 * calls, so the files themselves carry the state.
 */
#include "updater/install_state.h"

#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "shared/launcher_helpers.h"
#include "updater/store_layout.h"
#include "updater/update_sources.h"

#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>

namespace updater
{
namespace
{

// Stops at the first character that is not a digit, so "7\r" gives 7 and "abc" gives 0 instead of
// an error.
std::uint64_t LeadingUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::int32_t LeadingSigned(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            break;
        }
        // The cap at 2^32 keeps the next multiplication far inside 64 bits, yet lies beyond the
        // 32-bit range, so the final clamp still saturates: "99999999999" ends as 2147483647, and
        // with a minus sign as -2147483648.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t{1} << 32);
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

InstallState ReadInstallState(const std::filesystem::path& root)
{
    InstallState state;
    const std::filesystem::path path = UpdaterStateFolder(root) / "state";
    if (platform::QueryLinkState(path) == platform::LinkState::Missing)
    {
        return state;
    }
    // A failed read becomes empty text, which then lacks the required keys and is reported as
    // damage, not taken for a fresh install.
    const std::string text = platform::ReadWholeFileText(path).value_or(std::string());
    std::map<std::string, std::string, std::less<>> values;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            // The last line needs no newline: for "a=1\nb=2" the lines start at 0 and 4, then
            // start becomes 8, past the size of 7, and the loop ends.
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
        {
            // The split is at the first '=', so a value may contain more of them. A repeated key
            // keeps its last value, and an unknown key is stored but not used.
            values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        }
        start = end + 1;
    }
    // Presence is what counts here; an empty value passes. The runtime keys are not required
    // because InstallStateText may leave them out.
    for (const char* key : {"generation", "seen", "active", "previous", "held", "confirmed", "attempts"})
    {
        if (!values.contains(key))
        {
            throw std::runtime_error("The install state is damaged.");
        }
    }
    state.generation = LeadingUnsigned(values["generation"]);
    state.seen = values["seen"];
    state.active = values["active"];
    state.previous = values["previous"];
    // The match is exact, so "1\r" from a file with CRLF line ends reads as false.
    state.held = values["held"] == "1";
    state.confirmed = values["confirmed"] == "1";
    state.attempts = LeadingSigned(values["attempts"]);
    // Overwrites the field only when the key is there, so an absent one keeps its "-" default.
    const auto optional = [&](const char* key, std::string& field) {
        if (const auto found = values.find(key); found != values.end())
        {
            field = found->second;
        }
    };
    optional("runtime", state.runtime);
    optional("runtimeFrom", state.runtimeFrom);
    optional("previousRuntime", state.previousRuntime);
    optional("previousRuntimeFrom", state.previousRuntimeFrom);
    return state;
}

// The strings go in unescaped, so a field must not contain a newline: ReadInstallState would take
// the rest as another line.
std::string InstallStateText(const InstallState& state)
{
    std::string text = "generation=" + std::to_string(state.generation) + "\nseen=" + state.seen +
                       "\nactive=" + state.active + "\nprevious=" + state.previous +
                       "\nheld=" + (state.held ? "1" : "0") + "\nconfirmed=" + (state.confirmed ? "1" : "0") +
                       "\nattempts=" + std::to_string(state.attempts) + "\n";
    // The two From fields have no say: one set on its own is not written and reads back as "-".
    if (state.runtime != "-" || state.previousRuntime != "-")
    {
        text += "runtime=" + state.runtime + "\nruntimeFrom=" + state.runtimeFrom +
                "\npreviousRuntime=" + state.previousRuntime + "\npreviousRuntimeFrom=" + state.previousRuntimeFrom +
                "\n";
    }
    return text;
}

void WriteInstallState(const std::filesystem::path& root, const InstallState& state)
{
    WriteFileAtomically(UpdaterStateFolder(root) / "state", InstallStateText(state));
}

namespace
{

std::string JournalFailureReason(std::uint32_t code)
{
    if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound)
    {
        return "its folder is missing.";
    }
    if (code == platform::kErrorAccessDenied)
    {
        return "access is denied.";
    }
    return "Win32 error " + std::to_string(code) + ".";
}

// The journal, opened for appending. Nothing but the journal belongs at its name: a link, a
// FIFO, a device or a second name of another file put there is removed as the entry it is
// (never followed) and the journal starts anew, so an install is never stuck behind it.
platform::File OpenJournal(const std::filesystem::path& path, bool& created)
{
    for (int attempt = 0;; ++attempt)
    {
        // Asked before the open, because OpenAlways creates the file. After a removal the second
        // pass sets it to true, so the caller syncs the replacement's name too.
        created = platform::QueryLinkState(path) == platform::LinkState::Missing;
        platform::File journal = platform::OpenNoFollow(path, platform::File::Access::Append,
                                                        platform::File::Disposition::OpenAlways);
        // Taken straight after the open, before later calls can replace the error that the message
        // needs.
        const std::uint32_t code = platform::GetLastError();
        const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(journal);
        if (facts && facts->regular && facts->linkCount == 1)
        {
            return journal;
        }
        journal.close();
        std::error_code kindError;
        const std::filesystem::file_type kind = std::filesystem::symlink_status(path, kindError).type();
        // Must come before the removal below, since std::filesystem::remove would delete an empty
        // folder.
        if (kind == std::filesystem::file_type::directory)
        {
            throw std::runtime_error("Cannot open the journal. " + path.string() + ": it is a folder.");
        }
        // One removal is the limit, so an entry that keeps coming back cannot loop forever. With
        // no entry there is nothing to remove, and the code from the open tells the reason.
        if (attempt > 0 || kind == std::filesystem::file_type::not_found || kindError)
        {
            throw std::runtime_error("Cannot open the journal. " + path.string() + ": " +
                                     JournalFailureReason(code));
        }
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
        {
            throw std::runtime_error("Cannot open the journal. " + path.string() +
                                     ": it is not a file and cannot be removed.");
        }
    }
}

} // namespace

void AppendInstallJournal(const std::filesystem::path& root, std::string_view line)
{
    const std::filesystem::path path = UpdaterStateFolder(root) / "journal.log";
    bool created = false;
    platform::File journal = OpenJournal(path, created);
    std::string text(line);
    text += '\n';
    // A new journal's name is made durable with its first line, before whatever the line
    // announces renames anything.
    if (!journal.write(text) || !journal.flush() || (created && !platform::SyncDirectory(path.parent_path())))
    {
        journal.close();
        throw std::runtime_error("Cannot write the journal.");
    }
}

// Text of nothing but these characters becomes empty; leading blanks and tabs stay.
std::string TrimLineEnd(std::string text)
{
    const std::size_t last = text.find_last_not_of(" \r\n");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::uint32_t RolloutBucket(const std::filesystem::path& root, std::string_view salt)
{
    const std::filesystem::path path = UpdaterStateFolder(root) / "install.id";
    std::string identity = TrimLineEnd(launcher::ReadFileBytes(path));
    // Upper-case digits are refused too, so such an identity is replaced and the install may land
    // in another bucket.
    const bool valid = identity.size() == 32 && identity.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!valid)
    {
        std::uint8_t random[16];
        if (!platform::RandomBytes(random))
        {
            throw std::runtime_error("The system's random source gave no random number.");
        }
        identity.clear();
        static constexpr char kDigits[] = "0123456789abcdef";
        for (const std::uint8_t byte : random)
        {
            // High half first: 0x3f becomes "3f". Sixteen bytes give the 32 digits the check above
            // accepts.
            identity += kDigits[byte >> 4];
            identity += kDigits[byte & 15];
        }
        // Saved before the bucket is returned, so a number is never given out for an identity that
        // could not be stored.
        WriteFileAtomically(path, identity + "\n");
    }
    std::string text = identity;
    text += ':';
    text += salt;
    const std::string digest = launcher::Sha256HexOfText(text);
    // Eight hex digits fit in 32 bits, so stoul cannot overflow. A digest starting with 0001e240
    // is 123456, which gives bucket 3456.
    return static_cast<std::uint32_t>(std::stoul(digest.substr(0, 8), nullptr, 16) % 10000);
}

} // namespace updater
