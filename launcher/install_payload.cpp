/*
 * Gives access to the programs carried inside the launcher's own file, writes them to an install
 * root with hash checks, and compares an existing root against them. PayloadTable ties each
 * resource id to its relative path, and the checks and the supervisor install walk that table over
 * one shared map of bytes, loaded at first use. The rest reads version blocks out of ELF programs,
 * reads per-user registry texts and runs a program to its end.
 */
#include "launcher/install_payload.h"

#include "launcher/launcher_entry.h"
#include "launcher/setup_payload.h"
#include "shared/launcher_helpers.h"

#include "platform/fs.h"
#include "platform/process_job.h"
#include "platform/registry.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace launcher::install
{
namespace
{

// The launcher's own version block, found by ReadExecutableVersion in the program's bytes
// the way a version resource is found in a Windows image. Kept even though nothing reads it:
// "retain" keeps its section through the linker's removal of unreferenced sections.
[[gnu::used, gnu::retain]] const char kOwnVersionBlock[] =
    "\x01LVB1:InternalName=LumarisLauncher;FileVersion=1.0.20.0;\x01";

// The marker, built at run time so that the only copy of it in this program is the block.
std::string BlockMarker()
{
    std::string marker = "\x01LVB";
    marker += '1';
    marker += ':';
    return marker;
}

// What this program carries, read from its own file at first use (a plain launcher carries
// nothing).
std::map<std::uint16_t, std::string>& Resources()
{
    static std::map<std::uint16_t, std::string> resources = LoadCarriedPayload(ModulePath());
    return resources;
}

std::filesystem::path Join(const std::filesystem::path& root, std::string_view relative)
{
    return root / std::filesystem::path(std::string(relative));
}

bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Parses "a.b.c.d" into four 16-bit parts.
bool ParseFourPartVersion(std::string_view text, std::uint16_t (&parts)[4])
{
    std::size_t index = 0;
    std::uint32_t value = 0;
    bool digit = false;
    for (const char c : text)
    {
        if (c == '.')
        {
            // Refuses an empty part, as in "1..2", and a fifth part; the index test also keeps the
            // write below inside the array.
            if (!digit || index == 3)
            {
                return false;
            }
            parts[index++] = static_cast<std::uint16_t>(value);
            value = 0;
            digit = false;
        }
        else if (c >= '0' && c <= '9')
        {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after each digit, so value never exceeds 65535 * 10 + 9 = 655359 and cannot
            // overflow 32 bits, however long the text is.
            if (value > 0xFFFF)
            {
                return false;
            }
            digit = true;
        }
        else
        {
            return false;
        }
    }
    if (!digit || index != 3)
    {
        return false;
    }
    parts[3] = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

const std::vector<PayloadEntry>& PayloadTable()
{
    // Ids 91 and 92 are also named in InstallSupervisorPayload, and the "Game/Runtime/" prefix is
    // what PayloadEntryApplies tests, so changes to these rows must be carried over there.
    static const std::vector<PayloadEntry> table = {
        {90, "Bootstrap/LumarisBootstrap"},
        {91, "Launcher/Supervisor/LumarisSupervisor"},
        {92, "Launcher/Supervisor/LumarisUpdateHelper"},
        {93, "Game/Runtime/game.exe"},
        {94, "Game/Runtime/licenses/OPENSSL-LICENSE.txt"},
    };
    return table;
}

// The view points into the shared map, so it stays valid only until SetPayloadResourcesForTesting
// replaces the map. An id that is not carried and one with zero bytes look the same to callers.
std::string_view PayloadResource(std::uint16_t id)
{
    const auto found = Resources().find(id);
    return found == Resources().end() ? std::string_view() : std::string_view(found->second);
}

void SetPayloadResourcesForTesting(std::map<std::uint16_t, std::string> resources)
{
    Resources() = std::move(resources);
}

bool HasFullPayload()
{
    for (const PayloadEntry& entry : PayloadTable())
    {
        if (PayloadResource(entry.id).empty())
        {
            return false;
        }
    }
    return true;
}

bool WriteFileVerified(const std::filesystem::path& target, std::string_view bytes)
{
    const std::string wanted = Sha256Hex(bytes.data(), bytes.size());
    // A target that already has the right content is left untouched, so repeating an install does
    // not replace files that are current.
    if (FileSha256Hex(target) == wanted)
    {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    // The temporary name is appended to the full file name, giving "game.exe.installing" beside
    // "game.exe"; staying in the same folder lets the final step be a replacement and not a copy
    // across file systems.
    std::filesystem::path installing = target;
    installing += ".installing";
    // Returns false so that each failure path can clean up and report in one statement; the old
    // target has not been touched at that point.
    const auto discard = [&] {
        std::error_code ignored;
        std::filesystem::remove(installing, ignored);
        return false;
    };
    // The hash is taken from the file read back, so a short or damaged write is caught before the
    // target is replaced.
    if (!WriteFileBytes(installing, bytes) || FileSha256Hex(installing) != wanted)
    {
        return discard();
    }
    // Programs keep their execute permission; a licence text gets it too, which is harmless.
    std::filesystem::permissions(installing,
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, error);
    if (!platform::ReplaceFileWriteThrough(installing, target))
    {
        return discard();
    }
    return true;
}

// Entries outside Game/Runtime/ apply to every root. Those inside stop applying once the root's
// state file has a runtime line with a value other than "-"; without a state file or such a line
// they still apply.
bool PayloadEntryApplies(const std::filesystem::path& root, const PayloadEntry& entry)
{
    if (!entry.relativePath.starts_with("Game/Runtime/"))
    {
        return true;
    }
    std::ifstream state(root / "Game" / "State" / "state", std::ios::binary);
    if (!state)
    {
        return true;
    }
    std::string line;
    while (std::getline(state, line))
    {
        // A bare "runtime=" is exactly 8 characters and counts as a value too; only "runtime=-" is
        // passed over.
        if (line.size() >= 8 && line.starts_with("runtime="))
        {
            if (line == "runtime=-")
            {
                continue;
            }
            // The release updater owns the runtime of this root from now on.
            return false;
        }
    }
    return true;
}

// Compares content by hash and skips entries that no longer apply, so a runtime the updater has
// replaced does not count as a mismatch. An entry this launcher does not carry is compared as zero
// bytes.
bool InstalledPayloadMatches(const std::filesystem::path& root)
{
    for (const PayloadEntry& entry : PayloadTable())
    {
        if (!PayloadEntryApplies(root, entry))
        {
            continue;
        }
        const std::string_view bytes = PayloadResource(entry.id);
        if (Sha256Hex(bytes.data(), bytes.size()) != FileSha256Hex(Join(root, entry.relativePath)))
        {
            return false;
        }
    }
    return true;
}

// Checks only that the files exist, without hashing and without skipping any entry, and also wants
// runtime.id, which is not in the payload table.
bool InstalledPayloadPresent(const std::filesystem::path& root)
{
    for (const PayloadEntry& entry : PayloadTable())
    {
        if (!IsRegularFile(Join(root, entry.relativePath)))
        {
            return false;
        }
    }
    return IsRegularFile(Join(root, "Game/Runtime/runtime.id"));
}

bool InstallSupervisorPayload(const std::filesystem::path& root)
{
    // All five resources are required although only two are written here, so a launcher with a
    // partial payload writes nothing.
    if (!HasFullPayload())
    {
        return false;
    }
    for (const PayloadEntry& entry : PayloadTable())
    {
        if ((entry.id == 91 || entry.id == 92) && !WriteFileVerified(Join(root, entry.relativePath),
                                                                     PayloadResource(entry.id)))
        {
            return false;
        }
    }
    return true;
}

// Builds the form that ParseVersionBlock reads back: marker, name field, version field, closing
// byte. The marker comes from BlockMarker so that writer and reader cannot drift apart.
std::string VersionBlockText(std::string_view internalName, std::string_view fileVersion)
{
    return BlockMarker() + "InternalName=" + std::string(internalName) + ";FileVersion=" + std::string(fileVersion) +
           ";\x01";
}

namespace
{

// One block after the marker: "InternalName=...;FileVersion=a.b.c.d;" up to the closing byte.
bool ParseVersionBlock(std::string_view block, ExecutableVersion& version)
{
    std::string_view internalName;
    std::string_view fileVersion;
    bool haveName = false;
    // Fields may come in any order, unknown ones are ignored and a repeated one takes its last
    // value. A missing version leaves fileVersion empty, which fails the parse below; a missing
    // name only leaves isLauncher false.
    while (!block.empty())
    {
        const std::size_t semicolon = block.find(';');
        const std::string_view field = block.substr(0, semicolon);
        if (field.starts_with("InternalName="))
        {
            internalName = field.substr(13);
            haveName = true;
        }
        else if (field.starts_with("FileVersion="))
        {
            fileVersion = field.substr(12);
        }
        block = semicolon == std::string_view::npos ? std::string_view() : block.substr(semicolon + 1);
    }
    std::uint16_t parts[4] = {};
    if (!ParseFourPartVersion(fileVersion, parts))
    {
        return false;
    }
    version.number = (static_cast<std::uint64_t>(parts[0]) << 48) | (static_cast<std::uint64_t>(parts[1]) << 32) |
                     (static_cast<std::uint64_t>(parts[2]) << 16) | parts[3];
    version.text = Utf8ToUtf16(std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                               std::to_string(parts[2]));
    version.isLauncher = haveName && (internalName == "LumarisLauncher" || internalName == "QuillmereLauncher");
    return true;
}

} // namespace

ExecutableVersion ReadExecutableVersion(const std::filesystem::path& path)
{
    // A Setup's carried programs have version blocks of their own: only the program's own
    // image is searched.
    std::string bytes;
    if (const std::optional<CarriedPayload> carried = ReadCarriedPayloadIndex(path))
    {
        std::ifstream in(path, std::ios::binary);
        bytes.resize(carried->imageEnd);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Cuts the buffer to what was really read, so a short read leaves no zero padding to
        // search.
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    }
    else
    {
        bytes = ReadFileBytes(path);
    }
    // The literal is split because "\x7fELF" would take the E as another hex digit.
    if (bytes.size() < 4 || bytes.compare(0, 4, "\x7f" "ELF") != 0)
    {
        return {};
    }
    // The first occurrence that parses is the block: the marker's bytes may also turn up by
    // chance elsewhere in a program.
    const std::string marker = BlockMarker();
    for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1))
    {
        const std::size_t start = at + marker.size();
        const std::size_t end = bytes.find('\x01', start);
        // A hit with no closing byte, or one more than 512 bytes away, is skipped, and the search
        // resumes one byte further on.
        if (end == std::string::npos || end - start > 512)
        {
            continue;
        }
        ExecutableVersion version;
        if (ParseVersionBlock(std::string_view(bytes).substr(start, end - start), version))
        {
            return version;
        }
    }
    return {};
}

std::u16string OwnVersionText()
{
    return ReadExecutableVersion(ModulePath()).text;
}

std::u16string ReadUserRegistryString(std::u16string_view subKey, std::u16string_view name)
{
    std::u16string value;
    // Any non-zero result gives an empty text, so callers cannot tell a missing value from an
    // unreadable one.
    if (platform::RegistryReadString(platform::RegistryHive::CurrentUser, subKey, name, 1023, value) != 0)
    {
        return {};
    }
    return value;
}

bool RunProgramAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds limit)
{
    const platform::File file = platform::File::open(program, platform::File::Access::Read,
                                                     platform::File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return false;
    }
    // The run gets the opened file, which stays open until it ends. A run without an exit code
    // counts as 1, and so as a failure.
    return platform::RunInJob(file, arguments, program.parent_path(), limit).value_or(1) == 0;
}

} // namespace launcher::install
