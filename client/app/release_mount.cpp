/*
 * Finds and verifies the active release, makes it the source of the run's game data, and can read
 * one asset back as proof. The mount settles the data source, lets client.toml complete the
 * options, then adds the release's digests to the trust. The asset check runs that same mount with
 * empty arguments, opens the game data with the resulting options and trust, and writes what it
 * found, or the error, into a record file.
 */
#include "client/app/release_mount.h"

#include "client/data/cooked/cooked_container.h"
#include "client/data/game_data.h"
#include "client/data/release_signature.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/settings/command_line.h"
#include "platform/folders.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using release_assets::ActiveRelease;
using release_assets::FindReleaseAsset;
using release_assets::ReleaseAsset;
using release_assets::ResolveError;

// Compares only the tail of the text, folding A to Z by adding 32, so ".NTEX" matches ".ntex". The
// length test comes first because a suffix longer than the text would put the start iterator
// before its beginning.
bool EndsWithIgnoreAsciiCase(std::u16string_view text, std::u16string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
}

// The asset's row: by its own name, else by its cooked name unless that is a texture or a
// sound (those are read under their own names).
ReleaseAsset FindCheckedAsset(const ActiveRelease& release, const std::u16string& name)
{
    if (std::optional<ReleaseAsset> row = FindReleaseAsset(release, name))
        return *row;
    // For example, models\Hero.3DC is found through its row for models/hero.nmesh, while tex\a.dds
    // is refused even when the release has tex/a.ntex.
    const std::u16string cooked = GameData::cookedAssetPath(name);
    if (!cooked.empty() && !EndsWithIgnoreAsciiCase(cooked, u".ntex") &&
        !EndsWithIgnoreAsciiCase(cooked, u".nsound"))
    {
        if (std::optional<ReleaseAsset> row = FindReleaseAsset(release, cooked))
            return *row;
    }
    throw ResolveError("registry", WideToUtf8(name) + " is not in the active release");
}

// Returns the record's text and sets the result only on the two paths that reach an answer: 0 for
// a verified read, 2 for no install. Every failure leaves by exception, which the caller turns
// into an error record.
std::string CheckRecord(const std::u16string& name, const ReleaseMountContext& context, int& result)
{
    const std::optional<fs::path> executable = platform::ExecutablePath();
    if (!executable)
        throw std::runtime_error("cannot find the executable's path");
    LaunchOptions options = ParseCommandLine({});
    // The mount adds the release's digests to this copy, so the caller's context stays as it was.
    PackTrust trust = context.packTrust;
    const ActiveRelease release = MountActiveRelease(options, executable->parent_path(), context, trust);
    if (!release.present)
    {
        result = 2;
        return "no install\n";
    }
    const ReleaseAsset row = FindCheckedAsset(release, name);
    // The asset is read under the requested name, not the row's alias, so the read goes through
    // the game data's own lookup. The options and trust must already have been through the mount.
    const std::vector<std::uint8_t> bytes =
        OpenGameData(options.assetSource, options.maxAssetBytes, trust)->read(name);
    const std::string digest = EncodeHexLower(Sha256Digest(bytes));
    result = 0;
    return "alias " + row.alias + "\nasset " + row.id + "\npackage " + row.package + "\nrelease " +
           release.id + "\ncontent " + row.contentHash + "\nread sha256:" + digest + " " +
           std::to_string(bytes.size()) + "\nstate verified\n";
}

} // namespace

ReleaseMountContext BuildReleaseMountContext(std::span<const char, kLoginAddressFieldSize> loginField)
{
    return ReleaseMountContext{BuildReleaseKeyHex(), CookedLayoutStamp(), loginField, PackTrust()};
}

ActiveRelease MountActiveRelease(LaunchOptions& options, const fs::path& executableFolder,
                                 const ReleaseMountContext& context, PackTrust& trust)
{
    const fs::path root = release_assets::FindInstallRoot(executableFolder);
    ActiveRelease release = release_assets::VerifyRelease(root, context.releaseKeyHex, context.layoutEpoch);
    // Remembers that the source already lists the release's packs. The source cannot tell this
    // later, because client.toml may fill an empty one too.
    bool composed = false;
    // This has to come before client.toml is read: once that has put in its default source, a
    // whole-client release would no longer find the source empty.
    if (release.present && release.providesWholeClient && options.assetSource.empty())
    {
        options.assetSource = release_assets::ComposeClientPackList(release);
        composed = true;
    }
    // Start-up reads client.toml beside the game: it names the login address, the
    // admission mode and the data source of this install.
    LoadClientToml(options, executableFolder, true, context.loginField);
    if (release.present)
    {
        // Objects go after the packs already configured, so base.kvpak becomes
        // base.kvpak;<object>. A source that is not made of packs throws here, before any digest
        // is registered.
        if (!composed)
            options.assetSource = release_assets::MountReleaseObjects(options.assetSource, release);
        for (const release_assets::ReleaseObject& object : release.objects)
            trust.registerReleaseObjectDigest(object.path, object.sha256);
        LogPrintf("release assets: release %s mounted, %zu objects, %zu aliases", release.id.c_str(),
                  release.objects.size(), release.assets.size());
    }
    return release;
}

int RunReleaseAssetCheck(const std::u16string& outputPath, std::u16string_view assetName,
                         const ReleaseMountContext& context)
{
    // The record is the check's only answer: when it cannot be written the check has failed,
    // whatever it found.
    std::ofstream out;
    try
    {
        out.open(fs::path(outputPath), std::ios::binary | std::ios::trunc);
    }
    catch (const std::exception&)
    {
        return 1;
    }
    // The output is opened before anything is checked, so a path that cannot be written fails at
    // once with 1, even where there is no install.
    if (!out)
        return 1;
    std::u16string name(assetName);
    // Slashes become backslashes before the lookup, so an error record shows the name as
    // data\none.txt even when it was asked for as data/none.txt.
    std::replace(name.begin(), name.end(), u'/', u'\\');

    int result = 1;
    std::string record;
    try
    {
        record = CheckRecord(name, context, result);
    }
    catch (const std::exception& error)
    {
        result = 1;
        record = std::string("error ") + error.what() + "\n";
    }
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    // Closing flushes the buffered record, so a late write error shows in the stream before the
    // result is chosen.
    out.close();
    return out ? result : 1;
}

} // namespace native
