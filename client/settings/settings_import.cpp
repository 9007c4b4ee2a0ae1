/*
 * Brings a player's existing settings into the target folder at start-up, by one of two routes. If
 * a different source folder is given, its files are copied through a staging folder, and a marker
 * published last stops later runs. Otherwise a CONFIG.INI is imported in place between writing and
 * removing a pending marker, so that an interrupted import is recognized and redone. In both
 * routes the order of marker, file and rename steps is what makes a crash recoverable.
 */
#include "client/settings/settings_import.h"

#include "client/foundation/session_log.h"
#include "client/settings/player_settings.h"
#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/fs.h"
#include "platform/fs_move.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/process_wait.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace native
{
namespace
{

namespace fs = std::filesystem;

// The test for existing settings, the clean-up of an unfinished import and the staged copy all
// walk this list. A settings file missing from it would be neither copied nor removed before a
// repeated import.
constexpr std::array<const char*, 4> kSettingsFiles = {"game.toml", "graphics.toml", "audio.toml",
                                                       "input.toml"};
// Only its existence as a regular file counts; it is written empty.
constexpr const char* kMigrationMarker = "flat-settings.imported";
// Present from before the first settings file of a CONFIG.INI import is written until after
// the last: a run that ends in between leaves it, and the next start redoes the import.
constexpr const char* kImportPending = "settings-import.pending";
// Any directory in the target whose name starts with this is deleted by RemoveStaleStagingFolders.
constexpr std::string_view kStagingPrefix = ".settings-import-";
constexpr std::string_view kSavingInfix = ".client-saving-";

// Registry form of a fresh random GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string NewGuidText()
{
    std::array<std::uint8_t, 16> bytes{};
    if (!platform::RandomBytes(bytes))
    {
        throw std::runtime_error("Cannot create a settings migration transaction");
    }
    // Sets the version digit to 4 and keeps the low half: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to the standard variant: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens, 2 braces and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

void MakeWritable(const fs::path& file)
{
    // A copy can take over the read-only mode of its source, and later saves must be able to write
    // the file. Adding the bit keeps the other permissions.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    // Resolving links and dots lets two spellings of one folder compare equal. The purely textual
    // comparison is used only when the file system cannot resolve a path.
    std::error_code ec;
    const fs::path left = fs::weakly_canonical(a, ec);
    if (ec)
    {
        return a.lexically_normal() == b.lexically_normal();
    }
    const fs::path right = fs::weakly_canonical(b, ec);
    if (ec)
    {
        return a.lexically_normal() == b.lexically_normal();
    }
    return left == right;
}

std::u16string TrimBlanks(std::u16string_view text)
{
    const auto first = text.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos)
    {
        return {};
    }
    const auto last = text.find_last_not_of(u" \t");
    return std::u16string(text.substr(first, last - first + 1));
}

// The process that wrote "<file>.client-saving-<pid>-<ticks>[.previous]", or nothing for
// another name.
std::optional<std::uint32_t> SavingTemporaryOwner(const std::string& name)
{
    // Example: "game.toml.client-saving-4321-77.previous" leaves "4321-77.previous", then
    // "4321-77", and yields process 4321. The last infix is the one that counts.
    const std::size_t infix = name.rfind(kSavingInfix);
    if (infix == std::string::npos)
    {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(name).substr(infix + kSavingInfix.size());
    if (rest.ends_with(".previous"))
    {
        rest.remove_suffix(9);
    }
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // Refuses a missing or too large number. The test for the end of the text must come before
    // *end is read.
    if (error != std::errc{} || end == rest.data() || end == rest.data() + rest.size() || *end != '-')
    {
        return std::nullopt;
    }
    const std::string_view ticks = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
    // Strict on purpose of deletion: a name accepted here may be removed, so "4321-77x" has to be
    // refused.
    if (ticks.empty() || ticks.find_first_not_of("0123456789") != std::string_view::npos)
    {
        return std::nullopt;
    }
    return pid;
}

// Temporary files of saves whose process has ended: a save killed before it finished leaves
// them, and nobody else would ever remove them. A live process's files (this one's too) stay.
void RemoveStaleSaveTemporaries(const fs::path& folder)
{
    std::error_code error;
    // Paths are collected first and removed afterwards, so the folder does not change under the
    // iterator. A listing error just ends the scan, because this clean-up must not stop the start.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
    {
        const std::optional<std::uint32_t> owner = SavingTemporaryOwner(it->path().filename().string());
        if (!owner || *owner == platform::CurrentProcessId())
        {
            continue;
        }
        // A zero timeout asks for the state without waiting. Any answer other than the two below
        // keeps the file.
        const platform::ProcessWaitResult state = platform::WaitForProcessExit(*owner, 0);
        if (state == platform::ProcessWaitResult::NoSuchProcess ||
            state == platform::ProcessWaitResult::Ended)
        {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& path : stale)
    {
        std::error_code ignored;
        // symlink_status does not follow links, so a link with a matching name stays. remove()
        // returns true only if something was deleted, which keeps the log line truthful.
        if (fs::is_regular_file(fs::symlink_status(path, ignored)) && fs::remove(path, ignored))
        {
            LogPrintf("player settings: removed %s, left by a save that did not finish",
                      path.string().c_str());
        }
    }
}

// Staging folders of copies that did not finish: each start makes its own.
void RemoveStaleStagingFolders(const fs::path& folder)
{
    // Must run before the current run creates its own staging folder, since the prefix alone
    // decides what goes.
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
    {
        std::error_code ignored;
        if (it->path().filename().string().starts_with(kStagingPrefix) &&
            fs::is_directory(fs::symlink_status(it->path(), ignored)))
        {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& path : stale)
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

[[noreturn]] void ThrowLastError(const char* text)
{
    // Reads the last error of the platform layer, so it has to be called directly after the failed
    // call.
    throw std::system_error(static_cast<int>(platform::GetLastError()), platform::Win32Category(), text);
}

void WriteImportPending(const fs::path& marker)
{
    // CreateAlways accepts a marker that is already there, as it is when an import is resumed.
    platform::File file = platform::File::open(marker, platform::File::Access::Write,
                                               platform::File::Disposition::CreateAlways);
    if (!file.valid() || !file.flush())
    {
        ThrowLastError("Cannot start the player settings import");
    }
    file.close();
    // Makes the marker's name durable before any settings file appears. If a power loss kept a
    // settings file but lost the marker, the next start would take the partial import for finished
    // settings.
    if (!platform::SyncDirectory(marker.parent_path()))
    {
        ThrowLastError("Cannot start the player settings import");
    }
}

void RemoveImportPending(const fs::path& marker)
{
    std::error_code error;
    // A marker that is already gone is not an error.
    fs::remove(marker, error);
    if (error)
    {
        throw std::system_error(static_cast<int>(platform::Win32CodeFromErrno(error.value())),
                                platform::Win32Category(), "Cannot finish the player settings import");
    }
    // A marker that came back after a power loss would make the next start delete the imported
    // settings files.
    if (!platform::SyncDirectory(marker.parent_path()))
    {
        ThrowLastError("Cannot finish the player settings import");
    }
}

// Every section and key of the INI as edits of the settings files.
std::vector<OriginalConfigEdit> ReadIniEdits(const fs::path& iniPath)
{
    std::vector<OriginalConfigEdit> edits;
    for (const std::u16string& section : platform::GetPrivateProfileSectionNames(iniPath))
    {
        for (const auto& line : platform::GetPrivateProfileSection(section, iniPath))
        {
            const std::u16string key = TrimBlanks(line.first);
            // The value is looked up again by name instead of being taken from the line, which
            // strips surrounding quotes: ID = "abc" yields abc. The lookup is given a size limit
            // of 512.
            std::u16string value = platform::GetPrivateProfileString(section, key, u"", iniPath, 512);
            edits.push_back(OriginalConfigEdit{section, key, std::move(value)});
        }
    }
    return edits;
}

void MarkIniMigrated(const fs::path& iniPath)
{
    fs::path migrated = iniPath;
    // Appends to the file name, giving CONFIG.INI.migrated.
    migrated += ".migrated";
    std::error_code ignored;
    // A failed rename is ignored because the settings are already saved; the files they went to
    // stop another import.
    fs::rename(iniPath, migrated, ignored);
}

// The CONFIG.INI import into the target folder. The settings files are written by several
// renames, so the import is bracketed by the pending marker; a start that finds the marker
// removes what the unfinished import left (there were no settings files before it began, or
// it would not have started) and imports again. The INI is renamed only after the marker is
// gone, so an import is never lost to a rename that came too early.
void ImportConfigIniRecoverably(const fs::path& targetFolder, const fs::path& legacyFolder,
                                const fs::path& configPath)
{
    const fs::path pending = targetFolder / kImportPending;
    std::error_code error;
    // Checked without following links, so even a dangling link counts as a marker.
    const bool resumed = fs::exists(fs::symlink_status(pending, error));
    if (resumed)
    {
        LogPrintf("player settings: an earlier import of CONFIG.INI did not finish; importing again");
        for (const char* name : kSettingsFiles)
        {
            std::error_code ignored;
            fs::remove(targetFolder / name, ignored);
        }
    }
    else
    {
        for (const char* name : kSettingsFiles)
        {
            // One existing file is enough, even an empty one: the player already has settings.
            if (fs::exists(fs::symlink_status(targetFolder / name, error)))
            {
                return;
            }
        }
    }
    fs::path ini;
    // The target's own INI wins over the one in the legacy folder, and only the first one found is
    // imported.
    for (const fs::path& folder : {targetFolder, legacyFolder})
    {
        if (fs::exists(folder / "CONFIG.INI"))
        {
            ini = folder / "CONFIG.INI";
            break;
        }
    }
    if (ini.empty())
    {
        // With no INI left there is nothing to redo. The marker must still go, or each later start
        // would delete the settings files again.
        if (resumed)
        {
            RemoveImportPending(pending);
        }
        return;
    }
    // Read before the marker is written, so a failure while reading leaves no pending import
    // behind.
    const std::vector<OriginalConfigEdit> edits = ReadIniEdits(ini);
    WriteImportPending(pending);
    // If this throws, the marker stays and the next start imports again.
    SavePlayerSettings(configPath, edits);
    RemoveImportPending(pending);
    MarkIniMigrated(ini);
}

} // namespace

fs::path PreparePlayerSettingsFolder(const fs::path& targetFolder, const fs::path& legacyFolder,
                                     const fs::path& sourceFolder)
{
    const fs::path configPath = targetFolder / "game.toml";
    // An empty source, or one that is the target itself, means there is nothing to copy between
    // folders.
    if (!sourceFolder.empty() && !SameFolder(sourceFolder, targetFolder))
    {
        MigrateLegacySettings(targetFolder, sourceFolder, legacyFolder);
        return configPath;
    }
    RemoveStaleSaveTemporaries(targetFolder);
    ImportConfigIniRecoverably(targetFolder, legacyFolder, configPath);
    return configPath;
}

bool ImportConfigIni(const fs::path& iniPath, const fs::path& configPath)
{
    if (!fs::exists(iniPath))
    {
        return false;
    }
    // The same checked save as every other write: a failed import changes no settings file
    // and leaves the INI in place, so the next start imports it again.
    SavePlayerSettings(configPath, ReadIniEdits(iniPath));
    MarkIniMigrated(iniPath);
    return true;
}

void PublishMigratedFile(std::string_view name, const fs::path& stagingFolder, const fs::path& targetFolder)
{
    const fs::path staged = stagingFolder / name;
    // Normal case: all four names are offered, whether or not they were staged.
    if (!fs::is_regular_file(staged))
    {
        return;
    }
    const fs::path target = targetFolder / name;
    // The move does not replace an existing file. Its failure is accepted when a regular file
    // already stands at the target, which then wins; a directory there is an error.
    if (!platform::MoveFileWriteThrough(staged, target) && !fs::is_regular_file(target))
    {
        throw std::runtime_error("Cannot publish migrated player settings");
    }
}

void MigrateLegacySettings(const fs::path& targetFolder, const fs::path& sourceFolder,
                           const fs::path& legacyFolder)
{
    if (fs::is_regular_file(targetFolder / kMigrationMarker))
    {
        return;
    }
    RemoveStaleSaveTemporaries(targetFolder);
    RemoveStaleStagingFolders(targetFolder);
    const fs::path staging = targetFolder / (std::string(kStagingPrefix) + NewGuidText());
    // create_directory returns false for an existing folder, which must not be mixed with this
    // run's files.
    if (!fs::create_directory(staging))
    {
        throw std::runtime_error("Settings migration staging directory already exists");
    }
    try
    {
        bool sourceHasSettings = false;
        for (const char* name : kSettingsFiles)
        {
            if (fs::is_regular_file(sourceFolder / name))
            {
                // Set even if the target already has this file: TOML settings in the source rule
                // out the INI import below.
                sourceHasSettings = true;
                if (!fs::is_regular_file(targetFolder / name))
                {
                    // Copied into staging first, so a half-written file never appears under its
                    // real name in the target.
                    fs::copy_file(sourceFolder / name, staging / name, fs::copy_options::none);
                    MakeWritable(staging / name);
                }
            }
        }
        if (!sourceHasSettings)
        {
            for (const fs::path& folder : {targetFolder, sourceFolder, legacyFolder})
            {
                const fs::path ini = folder / "CONFIG.INI";
                if (fs::is_regular_file(ini))
                {
                    // The import renames its INI, so it works on a copy and the player's file
                    // keeps its name.
                    fs::copy_file(ini, staging / "CONFIG.INI", fs::copy_options::none);
                    MakeWritable(staging / "CONFIG.INI");
                    ImportConfigIni(staging / "CONFIG.INI", staging / "game.toml");
                    break;
                }
            }
        }
        // The staged INI is not in this list, so it is never published and goes with the staging
        // folder.
        for (const char* name : kSettingsFiles)
        {
            PublishMigratedFile(name, staging, targetFolder);
        }
        {
            std::ofstream marker(staging / kMigrationMarker, std::ios::binary);
            // Closed before the check, because a write error may only show up on closing.
            marker.close();
            if (marker.fail())
            {
                throw std::runtime_error("Cannot complete player settings migration");
            }
        }
        // Published last: a run that ends earlier leaves no marker, and the next one repeats the
        // copy while keeping files already published.
        PublishMigratedFile(kMigrationMarker, staging, targetFolder);
    }
    catch (...)
    {
        // The non-throwing form keeps a clean-up error from replacing the exception being passed
        // on.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

} // namespace native
