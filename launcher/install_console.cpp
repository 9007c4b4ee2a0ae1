/*
 * Runs one silent native install for the console and reports it as text lines through the caller's
 * writer, returning 0 on success and 1 on failure. RunInstallNative first claims a named mutex,
 * then fills a SetupJob from the launcher state and passes it to InstallLauncher, whose step
 * callback becomes the progress lines.
 */
#include "launcher/install_console.h"

#include "launcher/install_transaction.h"
#include "launcher/launcher_state.h"
#include "shared/built_in_keys.h"
#include "shared/launcher_helpers.h"

#include "platform/single_instance.h"

#include <string>

namespace launcher
{

std::u16string NativeChannelAddress(const LauncherState& state, std::u16string_view site)
{
    if (!state.nativeChannel.empty())
    {
        return state.nativeChannel;
    }
    return std::u16string(site) + u"/launcher/native/";
}

int RunInstallNative(const LauncherState& state, const ConsoleWriter& write)
{
    const platform::NamedMutex setup = platform::CreateNamedMutex("Local\\LumarisSetup");
    // A non-zero last error ends the run even when the mutex object itself is held.
    if (!setup.held() || setup.lastError() != 0)
    {
        write("error: running: Setup is already running.\n");
        return 1;
    }
    const std::u16string site =
        !state.siteArgument.empty() ? state.siteArgument : Utf8ToUtf16(DefaultSiteAddress());
    install::SetupJob job;
    job.desktop = true;
    job.startup = false;
    // The job gets the argument as given, possibly empty; the default site only feeds the channel
    // address.
    job.site = state.siteArgument;
    job.folder = state.nativeDir;
    job.native = true;
    job.channel = NativeChannelAddress(state, site);
    job.channelName = state.nativeChannelName;
    std::string code;
    std::string message;
    const bool installed = install::InstallLauncher(
        job, [&](std::string_view step, std::int32_t percent) { write(std::string(step) + " " + std::to_string(percent) + "\n"); },
        code, message);
    if (!installed)
    {
        write("error: " + code + ": " + message + "\n");
        return 1;
    }
    write("installed " + install::InspectInstallation(true).folder.string() + "\n");
    return 0;
}

} // namespace launcher
