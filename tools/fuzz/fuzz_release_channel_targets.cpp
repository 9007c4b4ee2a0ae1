// Fuzz targets for what reaches the updater and the launcher from outside besides the release
// records: the signed channel pointer, the launcher's patch list, the update helper's pipe
// requests and launcher.ini, which the page, the launcher and the user all write.
#include "tools/fuzz/fuzz_targets.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_records.h"
#include "platform/ipc.h"
#include "shared/patch_list.h"
#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/patch_writer.h"
#include "tools/update_server/release_writer.h"
#include "updater/channel_pointer.h"
#include "updater/network/network_access.h"
#include "updater/pipe_server.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace fuzz
{
namespace
{

const fixtures::TestSigningKey& ChannelKey()
{
    static const fixtures::TestSigningKey key;
    return key;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// The moment every fuzzed pointer is read at; seeds expire later.
std::chrono::system_clock::time_point FuzzChannelNow()
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(1798761600)); // 2027-01-01
}

// Input: a flag byte (bit 0: ask for channel "live", bit 1: the install last took generation 1
// of another release), then the pointer body. The body is signed here with the target's own
// key, so the reader gets past the signature to its fields, the rollout and the mirrors.
void FuzzChannelPointer(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    // The mirrors are only read by a build that reaches the update server.
    static const bool access = (updater::UseNetworkServerAccess(), true);
    (void)access;
    const std::string_view body = AsText(input.subspan(1));
    const std::filesystem::path store = ScratchFolder() / "channel-store";
    static const bool made = std::filesystem::create_directories(store / "State");
    (void)made;
    WriteFile(store / "State" / "channel.body", body);
    WriteFile(store / "State" / "channel.sig",
              ChannelKey().signBodyHex(std::span(input.subspan(1).data(), body.size())));
    updater::Source source;
    source.store = store;
    updater::RecordKeys keys;
    keys.channel = ChannelKey().publicKeyHex();
    const updater::ChannelPointer pointer =
        updater::ReadChannelPointer(source, (input[0] & 1) != 0 ? "live" : "", keys, FuzzChannelNow());
    const bool other = (input[0] & 2) != 0;
    updater::CheckChannelGeneration(pointer, other ? 1 : pointer.generation,
                                    other ? std::string(64, 'a') : pointer.release);
}

// Input: the text of manifest.txt. A list the reader takes is then used the way a patch run
// starts: its channel's server path, each file's path rule and its pieces.
void FuzzPatchList(std::span<const std::uint8_t> input)
{
    launcher::PatchList list;
    std::string message;
    if (!launcher::ParsePatchList(AsText(input), list, message))
    {
        return;
    }
    std::string serverPath;
    std::vector<std::string> channels;
    launcher::LauncherChannelPath(list.channel, serverPath, channels);
    launcher::IsSafeRelativePath(list.launcherName);
    for (const launcher::PatchFile& file : list.files)
    {
        launcher::IsSafeRelativePath(file.path);
        launcher::IsProtectedPath(file.path);
        for (const launcher::ChunkPiece& piece : launcher::PiecesOf(file, list.chunkSize))
        {
            (void)launcher::PieceKey(piece);
        }
    }
}

// Input: one request line as the pipe hands it over (line ends removed). The helper program
// named does not exist, so an accepted request ends at the child that cannot start.
void FuzzHelperRequests(std::span<const std::uint8_t> input)
{
    static const updater::PipeServerSettings settings = []
    {
        updater::PipeServerSettings made;
        made.helperProgram = ScratchFolder() / "no-helper-program";
        return made;
    }();
    platform::PeerIdentity caller;
    caller.userId = platform::CurrentUserId();
    caller.groupId = caller.userId;
    (void)updater::HandleHelperRequest(AsText(input), settings, caller);
}

// Input: the bytes of launcher.ini. Every setting the launcher reads is read, then one is
// written and one removed, which rewrites whatever else the file holds.
void FuzzLauncherSettings(std::span<const std::uint8_t> input)
{
    static launcher::LauncherState state;
    state.iniPath = WriteScratchFile("launcher.ini", input);
    for (const char16_t* key : {u"AutoUpdate", u"CloseOnPlay", u"DevSkipUpdates", u"DownloadLimitKiB",
                                u"SendCrashReports", u"Server", u"StageLimitKBps"})
    {
        (void)launcher::ReadLauncherInt(state, key, 0);
    }
    for (const char16_t* key : {u"Channel", u"CrashReportSent", u"GameDir", u"GameReport", u"LegacyDir",
                                u"ReleaseChannelName", u"ReleaseReports", u"Site"})
    {
        (void)launcher::ReadLauncherString(state, key, u"");
    }
    (void)launcher::PatchListMode(state);
    (void)launcher::StageWhilePlayingEnabled(state);
    (void)launcher::ReadRollbackPatchSetting(state);
    (void)launcher::ReadUpdateChannelSetting(state);
    launcher::WriteLauncherString(state, u"GameDir", u"/games/quillmere");
    launcher::WriteLauncherString(state, u"LegacyDir", std::nullopt);
    launcher::WriteLauncherFlag(state, u"CloseOnPlay", true);
    (void)launcher::ReadLauncherString(state, u"GameDir", u"");
}

} // namespace fuzz

namespace fuzz
{

std::vector<Bytes> ReleaseChannelSeeds(std::string_view target)
{
    const auto text = [](std::string_view value) { return Bytes(value.begin(), value.end()); };
    const auto flagged = [](std::uint8_t flags, std::string_view value)
    {
        Bytes out(value.size() + 1);
        out[0] = flags;
        std::copy(value.begin(), value.end(), out.begin() + 1);
        return out;
    };
    if (target == "channel_pointer")
    {
        update_server::ChannelSpec plain;
        plain.release = std::string(64, 'b');
        plain.expires = "2030-01-01T00:00:00Z";
        update_server::ChannelSpec rolled = plain;
        rolled.channel = std::nullopt;
        rolled.generation = 12;
        rolled.rollout = std::make_pair(std::uint64_t{40}, std::string("salt-1"));
        rolled.sources = std::vector<std::string>{"https://mirror-a.invalid/live/", "http://127.0.0.1:9/x"};
        return {flagged(1, update_server::WriteChannelBody(plain)), flagged(3, update_server::WriteChannelBody(plain)),
                flagged(0, update_server::WriteChannelBody(rolled)), flagged(2, update_server::WriteChannelBody(rolled))};
    }
    if (target == "patch_list")
    {
        update_server::PatchListSpec list;
        list.channel = "beta";
        list.release = "2026.12";
        list.notes = "line one\nline \"two\"\\";
        list.launcher = update_server::PatchLauncherSpec{"LumarisLauncher.exe", "launcher bytes"};
        list.files = {{"Data/base.kvpak", std::string(70000, 'x'), false, false},
                      {"Data/late.kvpak", std::string(30000, 'y'), false, true},
                      {"game.ini", "[Text]\n", true, false}};
        update_server::PatchListSpec bare;
        bare.version = 7;
        bare.chunk = 4096;
        return {text(update_server::WritePatchList(list)), text(update_server::WritePatchList(bare))};
    }
    if (target == "helper_requests")
    {
        return {text("verify"), text("install\t/"), text("repair-from\t/tmp"), text("install-launcher\t/nowhere"),
                text("start\t/"), text("rollback"), text("unknown")};
    }
    if (target == "launcher_settings")
    {
        return {text("[Launcher]\r\nGameDir=C:\\Games\\Quillmere\r\nDownloadLimitKiB=1024\r\nPatchList=2\r\n"
                     "Channel=beta\r\nRollbackPatch=12\r\nStageWhilePlaying=1\r\n"),
                text("; kept\n[Other]\nx=1\n[launcher]\n  LegacyDir = /old  \nServer=-7\n[Launcher]\nSite=a\n"),
                text("\xEF\xBB\xBF[Launcher]\nReleaseChannel=live\nReleaseChannelName=Live\n")};
    }
    return {};
}

} // namespace fuzz
