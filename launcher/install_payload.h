#pragma once
// The programs the launcher carries (its payload), the one way the installer writes a file
// (through "<file>.installing", hash-checked before it replaces the target), and the small
// executable checks the installer relies on: the version block of an ELF program, running a
// program and waiting for it, and a per-user registry text.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::install
{

struct PayloadEntry
{
    std::uint16_t id;
    std::string_view relativePath; // forward slashes, joined to a root as it stands
};

// The five rows in table order: bootstrap, supervisor, update helper, game, licence text.
const std::vector<PayloadEntry>& PayloadTable();

// The bytes of a payload resource; empty when this launcher does not carry it.
std::string_view PayloadResource(std::uint16_t id);
// Replaces the carried resources (a launcher built without a payload carries none).
void SetPayloadResourcesForTesting(std::map<std::uint16_t, std::string> resources);

// All five resources present and non-empty.
bool HasFullPayload();


// True when the target holds exactly these bytes afterwards; never leaves it half written.
bool WriteFileVerified(const std::filesystem::path& target, std::string_view bytes);

bool PayloadEntryApplies(const std::filesystem::path& root, const PayloadEntry& entry);
bool InstalledPayloadMatches(const std::filesystem::path& root);
bool InstalledPayloadPresent(const std::filesystem::path& root);
bool InstallSupervisorPayload(const std::filesystem::path& root);

struct ExecutableVersion
{
    bool isLauncher = false;
    std::uint64_t number = 0; // four 16-bit parts, major on top
    std::u16string text;      // "major.minor.build"
};

// The version block an ELF program carries (its internal name and file version); all empty
// for anything else.
ExecutableVersion ReadExecutableVersion(const std::filesystem::path& path);
// The block's text for the given internal name and four-part version, as a program carries it
// (test fixtures build programs with it).
std::string VersionBlockText(std::string_view internalName, std::string_view fileVersion);
std::u16string OwnVersionText();

// A text value under the per-user registry; empty when missing, of another type or too long.
std::u16string ReadUserRegistryString(std::u16string_view subKey, std::u16string_view name);

// Runs the program with its argument vector (argv[0] is the program), without a window, in
// the program's own folder; true only for exit code 0 within the limit. A program that
// overruns is ended with everything it started.
bool RunProgramAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds limit);

} // namespace launcher::install
