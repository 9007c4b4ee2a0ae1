/*
 * Builds the hello message, one JSON object with the launcher's state, settings and abilities, and
 * returns it as a string. SendHello first settles four facts (slot run, release channel, patch
 * list, setup run) that decide several members, then writes the members one after another through
 * HelloWriter. Facts the caller supplies come through the functions in HelloSources, mostly by way
 * of Ask, which copes with unset ones. The order of the calls is the order of the members in the
 * text.
 */
#include "launcher/page_hello.h"

#include "launcher/game_clients.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_catalogue.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include "platform/fs_beneath.h"

#include <algorithm>

namespace launcher
{
namespace
{

// Appends members to one JSON object in call order. The caller keeps the names unique and free of
// characters that need escaping, as only text() quotes its value and names go in as they are.
class HelloWriter
{
public:
    void text(std::string_view name, std::string_view value) { member(name, JsonQuote(value)); }
    void flag(std::string_view name, bool value) { member(name, value ? "true" : "false"); }
    void number(std::string_view name, std::int64_t value) { member(name, std::to_string(value)); }
    void unsignedNumber(std::string_view name, std::uint64_t value) { member(name, std::to_string(value)); }
    // Moves the text out, so a writer is finished once and then done with.
    std::string finish() { return std::move(json_) + "}"; }

private:
    void member(std::string_view name, std::string_view value)
    {
        // A size of 1 means only the opening brace is there, so the first member gets no comma.
        json_ += json_.size() == 1 ? "\"" : ",\"";
        json_ += name;
        json_ += "\":";
        json_ += value;
    }
    std::string json_ = "{";
};

// An unset function gives false, an empty string or a struct of defaults, so a caller can fill
// only the sources it has.
template <typename T>
T Ask(const std::function<T()>& source)
{
    return source ? source() : T{};
}

} // namespace

std::string SendHello(LauncherState& state, const HelloSources& sources)
{
    // Not read through Ask: without a source the real check decides instead of a plain false.
    const bool fromSlot = sources.fromLauncherSlot ? sources.fromLauncherSlot() : RunsFromLauncherSlot();
    const bool releaseChannel = ReadReleaseChannelSetting(state);
    const bool patchList = PatchListEnabled(state);
    const bool setupRun = !state.setupMode.empty();

    HelloWriter hello;
    hello.text("type", "hello");
    hello.text("version", kLauncherVersion);
    hello.text("buildId", LauncherBuildId());
    hello.flag("traySupported", true);
    hello.flag("transferControls", !releaseChannel);
    hello.unsignedNumber("bandwidthKiB", static_cast<std::uint32_t>(state.transferControls.limitKiB.load()));
    hello.text("installationId", Ask(sources.installationId));
    hello.flag("legacyClient", state.legacyDirConfigured);
    hello.flag("canUseLegacy", !fromSlot);
    hello.number("rollbackPatch", ReadRollbackPatchSetting(state));
    hello.flag("canRollback", !fromSlot && patchList && !state.noPatch);
    hello.flag("canLocateGame", !fromSlot && !patchList);
    hello.flag("slotInstall", fromSlot);
    if (setupRun)
    {
        const HelloSetupFacts setup = Ask(sources.setupFacts);
        hello.text("setupMode", state.setupMode);
        hello.text("setupDir", setup.setupDir);
        hello.text("setupGameDir", setup.setupGameDir);
        hello.flag("setupCanChoose", setup.setupCanChoose);
        hello.text("setupInstalled", setup.setupInstalled);
        hello.text("setupVersion", setup.setupVersion);
        hello.flag("setupNative", setup.setupNative);
        hello.flag("setupNativeOffer", setup.setupNativeOffer);
        hello.text("setupNativeDir", setup.setupNativeDir);
        hello.text("setupUnrealGameDir", setup.setupUnrealGameDir);
        hello.flag("setupCanChooseNative", setup.setupCanChooseNative);
        hello.flag("setupCanChooseUnreal", setup.setupCanChooseUnreal);
        hello.text("setupUnrealDir", setup.setupUnrealDir);
        hello.flag("setupNativeInstalled", setup.setupNativeInstalled);
        hello.flag("setupUnrealInstalled", setup.setupUnrealInstalled);
    }
    else if (Ask(sources.isInstalledLauncher))
    {
        // The member is either true or absent, and a setup run leaves it out even for an installed
        // launcher.
        hello.flag("installed", true);
        hello.flag("startWithWindows", Ask(sources.startWithWindows));
    }
    hello.flag("canChooseInstall", !fromSlot && patchList && !state.noPatch);
    // When the free space cannot be read, diskFree is left out, which keeps unknown apart from 0
    // bytes.
    if (const std::optional<std::uint64_t> free = platform::FreeBytesAvailable(state.gameFolder); free)
    {
        hello.unsignedNumber("diskFree", *free);
    }
    hello.text("initialView", ViewName(state.initialView));
    hello.flag("safeMode", state.safeMode);
    hello.flag("patchListEnabled", patchList);
    hello.flag("patchBypassed", state.noPatch);
    hello.flag("devSkipUpdates", ReadLauncherInt(state, u"DevSkipUpdates", 0) != 0);
    hello.text("site", Utf16ToUtf8(state.siteUrl));
    hello.text("client", ClientKindName(state.clientKind.load()));
    hello.text("gameDir", Utf16ToUtf8(state.gameFolder.u16string()));
    {
        // Both session members describe one moment.
        const std::lock_guard<std::mutex> lock(state.stateMutex);
        hello.flag("hasSession", !state.sessionToken.empty());
        hello.flag("rememberedSession", state.remembered);
    }
    const std::string& identity = state.deviceIdentity;
    // Parts are separated by semicolons, so "a;b;c" has 2 of them and counts 3; the empty string
    // is handled apart because it would count 1.
    hello.number("hwidParts",
                 identity.empty() ? 0 : static_cast<std::int64_t>(std::count(identity.begin(), identity.end(), ';')) + 1);
    hello.text("modes", Ask(sources.displayModes));
    hello.number("server", ReadLauncherInt(state, u"Server", -1));
    hello.flag("closeOnPlay", ReadLauncherInt(state, u"CloseOnPlay", 0) != 0);
    hello.flag("crashReports", ReadLauncherInt(state, u"SendCrashReports", 0) != 0);
    hello.flag("autoUpdate", ReadLauncherInt(state, u"AutoUpdate", 1) != 0);
    hello.flag("whilePlayingAvailable", fromSlot && releaseChannel);
    hello.flag("stageWhilePlaying", ReadLauncherInt(state, u"StageWhilePlaying", 0) != 0);
    hello.text("channel", ReadUpdateChannelSetting(state));
    hello.text("graphicsApi", Ask(sources.graphicsApi));
    hello.text("graphicsRunning", Ask(sources.graphicsRunning));
    return hello.finish();
}

} // namespace launcher
