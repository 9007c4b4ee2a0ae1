/*
 * Turns the command line into one of several runs: a console mode that prints and ends, a console
 * install of the native programs, a setup window, or the launcher window. LauncherMain drives it
 * in a fixed order. RunConsoleModes walks the arguments once, runs the first console mode it meets
 * and meanwhile stores window options in the shared LauncherState; without a console mode,
 * DecideSetupRun picks the setup mode from those fields. The setup mode selects the
 * single-instance name, so it must be settled before the mutex is created.
 */
#include "launcher/launcher_entry.h"
#include "launcher/update_pipe_client.h"

#include "launcher/install_console.h"
#include "launcher/install_payload.h"
#include "launcher/legacy_names.h"
#include "launcher/uninstall_finish.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/patch_control.h"
#include "launcher/self_test.h"
#include "launcher/site_account.h"
#include "launcher/launcher_window.h"
#include "launcher/window_actions.h"
#include "launcher/crash_upload.h"
#include "launcher/patch_messages.h"
#include "launcher/patch_run.h"
#include "launcher/release_update.h"
#include "launcher/self_update.h"
#include "launcher/setup_commands.h"
#include "shared/content_chunking.h"
#include "shared/launcher_helpers.h"

#include "platform/console.h"
#include "platform/crash.h"
#include "platform/process_wait.h"
#include "platform/single_instance.h"
#include "platform/webview/dialogs.h"
#include "platform/webview/webview.h"

#include <cstdio>

namespace launcher
{
namespace
{

// Digits only, no sign, at most maxDigits of them (at most 19, so the value cannot wrap).
std::optional<std::uint64_t> ParseDigits(std::u16string_view text, std::size_t maxDigits)
{
    // The length is tested before any arithmetic, which is what keeps the loop from overflowing.
    // Leading zeros count towards it: "0042" has length 4 and gives 42.
    if (text.empty() || text.size() > maxDigits)
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char16_t c : text)
    {
        if (c < u'0' || c > u'9')
        {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones one decimal place: "512" goes 5, 51, 512.
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    return value;
}

// Strict: digits only, no sign, and a value that fits 32 bits.
std::optional<std::uint32_t> ParseUnsigned32(std::u16string_view text)
{
    // The largest 32-bit value, 4294967295, has ten digits, but so has 4294967296, so the length
    // limit alone is not enough and the range is tested too.
    const std::optional<std::uint64_t> value = ParseDigits(text, 10);
    if (!value || *value > 0xFFFFFFFFull)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// What --help prints: every console mode and window option the scan below accepts.
constexpr std::string_view kLauncherUsage =
    "usage: LumarisLauncher [window options]     the launcher window (needs a display)\n"
    "       LumarisLauncher <console mode>       prints its result and ends\n"
    "Console modes:\n"
    "  --help                          this text\n"
    "  --version                       the version and build identity\n"
    "  --selftest                      the launcher's own checks over its units\n"
    "  --paths                         the settings file, data folder, game folder and patch-list mode\n"
    "  --patch-headless <site> <game folder> [apply|check|repair|resume [<channel>]] [limit-kib=N]\n"
    "                  [rollback-to=N] [launcher-only=1] [pause-after=BYTES|cancel-after=BYTES]\n"
    "                                  one patch run of the game folder, its result as one line\n"
    "  --release-update <address>      the supervisor and the update helper in their order\n"
    "  --release-play <address>        whether the installed build may be played\n"
    "  --release-stage <address>       stage a release in the background\n"
    "  --cdc <file> [<min> <avg> <max>]  the file's content-defined pieces\n"
    "  --self-update-finish            install a downloaded launcher update (exit code only)\n"
    "  --uninstall-finish <root> <pid> remove the installation once process <pid> has ended\n"
    "  --install-native [--native-dir=D] [--native-channel=URL] [--native-channel-name=NAME]\n"
    "                                  install the programs carried by LumarisSetup\n"
    "Window options:\n"
    "  --view=<home|heroes|world|chronicle|forge|installation|library>  the first view\n"
    "  --site=<address>                the site instead of launcher.ini's\n"
    "  --no-patch                      no update check and no patching: the game folder is taken as\n"
    "                                  installed as it is (\"Using local client\") and Play starts it\n"
    "  --safe-mode                     the page drawn without the graphics card, with a data folder of\n"
    "                                  its own (WebView-Safe), and the window's saved place neither\n"
    "                                  read nor written\n"
    "  --devtools                      the page's developer tools: its context menu and an inspector\n"
    "                                  on 127.0.0.1:9333\n"
    "  --portable                      run from where it is, never as the setup of an installation\n"
    "  --native                        a Setup download that carries the programs sets up the full\n"
    "                                  installation (launcher slots) even where a launcher is installed\n"
    "  --uninstall                     remove this installation (the installed-apps entry's command;\n"
    "                                  only the installation's own launcher acts on it)\n"
    "  --previous-launcher <pid>       wait (at most 30 s) for that launcher to end\n"
    "  --bootstrap-slot <A|B>  --bootstrap-generation <N>   given by LumarisBootstrap\n";

// Prints the file's hash, size and parameters on one line, then its chunk list. Returns 0, or 1
// with a single error text for bad parameters and unreadable files alike.
int RunCdc(const std::vector<std::u16string>& arguments, std::size_t fileIndex, const ConsoleWriter& write)
{
    CdcParameters parameters;
    bool valid = true;
    // The three sizes are read only when all three are there: with the file at index 1, indexes 2
    // to 4 must exist, so at least five arguments. With fewer, the default parameters stay in
    // force.
    if (fileIndex + 3 < arguments.size())
    {
        const auto minimum = ParseUnsigned32(arguments[fileIndex + 1]);
        const auto average = ParseUnsigned32(arguments[fileIndex + 2]);
        const auto maximum = ParseUnsigned32(arguments[fileIndex + 3]);
        valid = minimum && average && maximum;
        if (valid)
        {
            parameters = CdcParameters{*minimum, *average, *maximum};
        }
    }
    std::vector<ChunkPiece> pieces;
    std::string fileHash;
    // The short-circuit order matters: the file is not opened until the numbers have parsed and
    // passed CdcParamsValid.
    if (!valid || !CdcParamsValid(parameters.minimum, parameters.average, parameters.maximum) ||
        !ChunkFileFastCdc(std::filesystem::path(arguments[fileIndex]), parameters, pieces, nullptr, &fileHash))
    {
        write("error: cannot read the file\n");
        return 1;
    }
    // The end of the last piece is the file size: a last piece at offset 4096 with 1000 bytes
    // gives 5096. An empty file has no pieces, and back() must not be called then.
    const std::uint64_t size = pieces.empty() ? 0 : pieces.back().offset + pieces.back().size;
    write(fileHash + " " + std::to_string(size) + " fastcdc1 " + std::to_string(parameters.minimum) + " " +
          std::to_string(parameters.average) + " " + std::to_string(parameters.maximum) + "\n" +
          FormatChunkList(pieces) + "\n");
    return 0;
}

int RunPaths(LauncherState& state, const ConsoleWriter& write)
{
    // Must come first: the ini path, game folder and patch-list mode printed below are read from
    // the state after this load.
    LoadLauncherSettings(state);
    const int mode = PatchListMode(state);
    write("settings " + state.iniPath.string() + "\n" + "data " + LauncherDataFolder().string() + "\n" + "game " +
          state.gameFolder.string() + "\n" + "slot " + (RunsFromLauncherSlot() ? "yes" : "no") + "\n" +
          "patchlist " + (mode == 2 ? "on" : mode == 1 ? "launcher" : "off") + "\n");
    return 0;
}

// One patch run on this thread, its result printed as one line.
int RunHeadlessPatch(const HeadlessPatchOptions& options, LauncherState& state, const ConsoleWriter& write)
{
    PatchResult result;
    if (options.rollbackTo > 0)
    {
        // Only a staff account may roll back: the site confirms it for the remembered session
        // (the account start-up installs that check).
        state.siteUrl = options.site;
        PrepareAccountAtStart(state);
    }
    // The staff check runs only for a rollback. A refusal skips the patch run altogether but still
    // prints a result line, so a calling script gets its one line either way.
    if (options.rollbackTo > 0 && !CheckStaff().staff)
    {
        result = MakeRollbackRefusedResult();
    }
    else
    {
        // An absent option leaves the controls' current limit as it is, which differs from passing
        // a limit of 0.
        if (options.limitKiB)
        {
            SetTransferLimit(state.transferControls, *options.limitKiB);
        }
        // Stays 0 for the whole run. The only stop this function requests goes through the
        // transfer controls in the callback below.
        std::atomic<std::uint8_t> neverStop{0};
        PatchControl& controls = state.transferControls;
        const ProgressCallback progress = [&](const PatchProgress& event) {
            // Acts at the first download event at or past the threshold, not at the exact byte:
            // with pause-after=1000000, an event at 900000 passes and one at 1040000 makes the
            // request. Without a stop option stopRequest is 0 and the callback does nothing.
            if (options.stopRequest != 0 && event.phase == "download" && event.done >= options.stopAfterBytes)
            {
                TryClaimBusyState(controls.state, options.stopRequest);
            }
        };
        // The callback and neverStop are locals passed by reference or address, so they must
        // outlive this call.
        RunGamePatch(result, Utf16ToUtf8(options.site), std::filesystem::path(options.gameFolder), options.mode,
                     options.channel, progress, &neverStop, &controls, options.resume, options.rollbackTo,
                     options.launcherOnly);
    }
    write(FormatHeadlessResult(result));
    return result.ok ? 0 : 1;
}

// One release update without a repair after it; the report (when configured) is delivered
// before the process ends.
int RunReleaseUpdateCommand(const std::u16string& address, LauncherState& state, const ConsoleWriter& write)
{
    LoadLauncherSettings(state);
    const SupervisorRun run = RunReleaseUpdate(state, address, false, nullptr, true);
    // Output goes out only on success; a failed run prints the supervisor's error text instead and
    // returns 1.
    if (run.exitCode != 0)
    {
        write("error: " + SupervisorErrorText(run) + "\n");
        return 1;
    }
    write(run.output);
    return 0;
}

// Whether the installed build may be played while the channel's release is staged.
int RunReleasePlayCommand(const std::u16string& address, LauncherState& state, const ConsoleWriter& write)
{
    LoadLauncherSettings(state);
    std::string output;
    const bool playFirst = CheckInstalledBuildAccepted(state, address, &output);
    // Both answers end with exit code 0, so a caller must read the first line to tell them apart.
    write(std::string(playFirst ? "play first\n" : "update first\n") + output);
    return 0;
}

// One background staging run of the channel's release into the store.
int RunReleaseStageCommand(const std::u16string& address, LauncherState& state, const ConsoleWriter& write)
{
    LoadLauncherSettings(state);
    // The setting is in KiB per second and is passed on in bytes: 512 becomes 524288. A negative
    // value is turned into 0 before the cast, since as an unsigned number it would become a huge
    // limit.
    const std::int32_t limit = ReadLauncherInt(state, u"StageLimitKBps", 0);
    const SupervisorRun run =
        StageReleaseInBackground(state.gameFolder, address, ReadLauncherString(state, u"ReleaseChannelName", u""),
                                 static_cast<std::uint64_t>(limit > 0 ? limit : 0) * 1024);
    if (run.exitCode != 0)
    {
        write("error: " + SupervisorErrorText(run) + "\n");
        return 1;
    }
    write(run.output);
    return 0;
}

} // namespace

std::string LauncherBuildId()
{
    return LUMARIS_BUILD_ID;
}

std::string BuildIdentityText()
{
    // The page engine here is WebKitGTK; its version takes the place of the WebView2 SDK's.
    return "LumarisLauncherBuildId=" LUMARIS_BUILD_ID ";WebKitGTK=" + platform::webview::PageEngineVersion();
}

// Numbers the views from 1 in table order, so "home" is 1, "world" 3 and "library" 7. An unknown
// or empty name gives 0.
std::int32_t ParseViewName(std::u16string_view name)
{
    // The position is the result, so reordering or inserting names changes the number of each view
    // after that point.
    constexpr std::u16string_view kViews[] = {u"home",  u"heroes",       u"world",  u"chronicle",
                                              u"forge", u"installation", u"library"};
    for (std::size_t i = 0; i < std::size(kViews); ++i)
    {
        if (name == kViews[i])
        {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    return 0;
}

// Returns true only when the named process is known to be gone. A malformed id, a failed wait and
// a process still running after the limit all give false, which ends the start in
// ApplyWindowOption.
bool WaitForPreviousLauncher(std::u16string_view text)
{
    // Ten digits hold any 32-bit id and keep the 64-bit sum below far from overflow.
    if (text.empty() || text.size() > 10)
    {
        return false;
    }
    std::uint64_t value = 0;
    for (const char16_t c : text)
    {
        if (c < u'0' || c > u'9')
        {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    // Waiting for the own process could not succeed, because it would have to end while it waits.
    if (value == 0 || value > 0xFFFFFFFFull || value == platform::CurrentProcessId())
    {
        return false;
    }
    // The limit is 30000 ms. A process that does not exist counts as ended, since the old launcher
    // may have finished before this one got here.
    switch (platform::WaitForProcessExit(static_cast<std::uint32_t>(value), 30000))
    {
    case platform::ProcessWaitResult::Ended:
    case platform::ProcessWaitResult::NoSuchProcess:
        return true;
    case platform::ProcessWaitResult::StillRunning:
    case platform::ProcessWaitResult::Failed:
        break;
    }
    return false;
}

// Takes the arguments after the mode switch: site, game folder, mode, channel, then key=value
// options. Returns nullopt when the first two are missing or an option is unknown, malformed or
// out of range, so no run starts on a partly understood command.
std::optional<HeadlessPatchOptions> ParseHeadlessPatchArguments(const std::vector<std::u16string>& arguments)
{
    if (arguments.size() < 2)
    {
        return std::nullopt;
    }
    HeadlessPatchOptions options;
    options.site = arguments[0];
    options.gameFolder = arguments[1];
    if (arguments.size() > 2)
    {
        const std::u16string& mode = arguments[2];
        // Words other than check and repair, "resume" included, select Apply; "resume" differs
        // only in the flag set on the next line.
        options.mode = mode == u"check" ? PatchMode::Check : mode == u"repair" ? PatchMode::Repair : PatchMode::Apply;
        options.resume = mode == u"resume";
    }
    if (arguments.size() > 3)
    {
        options.channel = Utf16ToUtf8(arguments[3]);
    }
    // Options are read from index 4 on, so mode and channel must be written out before them: site,
    // folder, apply, channel, limit-kib=512. A repeated key overwrites its earlier value.
    for (std::size_t i = 4; i < arguments.size(); ++i)
    {
        const std::u16string_view argument = arguments[i];
        const std::size_t equals = argument.find(u'=');
        if (equals == std::u16string_view::npos)
        {
            return std::nullopt;
        }
        const std::u16string_view key = argument.substr(0, equals);
        // At most twelve digits, so 999999999999 is the largest value. An empty value, as in
        // "limit-kib=", is refused here as well.
        const std::optional<std::uint64_t> digits = ParseDigits(argument.substr(equals + 1), 12);
        if (!digits)
        {
            return std::nullopt;
        }
        const std::uint64_t value = *digits;
        if (key == u"limit-kib")
        {
            // Being inside the range is not enough; IsSupportedDownloadLimit must also accept the
            // value.
            if (value > 16384 || !IsSupportedDownloadLimit(static_cast<std::int64_t>(value)))
            {
                return std::nullopt;
            }
            options.limitKiB = static_cast<std::int32_t>(value);
        }
        else if (key == u"rollback-to")
        {
            // Zero is refused because rollbackTo at 0 means no rollback in RunHeadlessPatch. The
            // upper bound fits a signed 32-bit integer.
            if (value < 1 || value > 999999999)
            {
                return std::nullopt;
            }
            options.rollbackTo = static_cast<std::int32_t>(value);
        }
        else if (key == u"launcher-only")
        {
            if (value != 1)
            {
                return std::nullopt;
            }
            options.launcherOnly = true;
        }
        else if (key == u"pause-after" || key == u"cancel-after")
        {
            // Both keys share one request and one threshold, so when both are given the later one
            // decides.
            options.stopRequest = key == u"pause-after" ? kTransferPauseRequested : kTransferCancelRequested;
            options.stopAfterBytes = value;
        }
        else
        {
            return std::nullopt;
        }
    }
    return options;
}

// Returns an exit code when the process should end, or nullopt when the arguments held only window
// options and the start goes on. Window options that stand before a console mode have already
// changed the state when that mode runs.
std::optional<int> RunConsoleModes(const std::vector<std::u16string>& arguments, LauncherState& state,
                                   const ConsoleWriter& write)
{
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::u16string& argument = arguments[i];
        // How many arguments stand after this one. Modes that need values test it before they read
        // arguments[i + 1] or arguments[i + 2].
        const std::size_t following = count - i - 1;
        if (argument == u"--selftest")
        {
            std::string report;
            const int code = RunLauncherSelfTest(report);
            write(report);
            return code;
        }
        if (argument == u"--uninstall-finish" && following >= 2)
        {
            return install::FinishUninstallCommand(arguments[i + 1], arguments[i + 2]);
        }
        if (argument == u"--help")
        {
            write(kLauncherUsage);
            return 0;
        }
        if (argument == u"--version")
        {
            write("LumarisLauncher " + std::string(kLauncherVersion) + " " + BuildIdentityText() + "\n");
            return 0;
        }
        if (argument == u"--self-update-finish")
        {
            // Nothing is written: the exit code alone says whether an update was installed.
            return InstallLauncherUpdate() ? 0 : 1;
        }
        if (argument == u"--cdc" && following >= 1)
        {
            return RunCdc(arguments, i + 1, write);
        }
        if (argument == u"--patch-headless" && following >= 2)
        {
            // Malformed options end the run before anything is written.
            const std::optional<HeadlessPatchOptions> options = ParseHeadlessPatchArguments(
                std::vector<std::u16string>(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end()));
            if (!options)
            {
                return 2;
            }
            // The parser received everything after the switch, so nothing on the line is left to
            // scan.
            return RunHeadlessPatch(*options, state, write);
        }
        if (argument == u"--paths")
        {
            return RunPaths(state, write);
        }
        if (argument == u"--release-update" && following >= 1)
        {
            return RunReleaseUpdateCommand(arguments[i + 1], state, write);
        }
        if (argument == u"--release-play" && following >= 1)
        {
            return RunReleasePlayCommand(arguments[i + 1], state, write);
        }
        if (argument == u"--release-stage" && following >= 1)
        {
            return RunReleaseStageCommand(arguments[i + 1], state, write);
        }
        // Not a console mode: a window option, which may take the next argument as its value.
        if (!ApplyWindowOption(arguments, i, state))
        {
            return 2;
        }
    }
    return std::nullopt;
}

// Stores one window option in the state and steps the index over a value it consumes. The result
// is false only when --previous-launcher has no value or its wait fails; an unrecognised argument
// is passed over and gives true.
bool ApplyWindowOption(const std::vector<std::u16string>& arguments, std::size_t& i, LauncherState& state)
{
    const auto valueAfter = [](std::u16string_view argument, std::u16string_view prefix) {
        return std::u16string(argument.substr(prefix.size()));
    };
    const std::u16string_view argument = arguments[i];
    const bool hasNext = i + 1 < arguments.size();
    if (argument == u"--devtools")
    {
        state.devTools = true;
    }
    else if (argument == u"--no-patch")
    {
        state.noPatch = true;
    }
    else if (argument == u"--safe-mode")
    {
        state.safeMode = true;
    }
    else if (argument.starts_with(u"--view="))
    {
        // Seven is the length of "--view=", so "--view=world" passes "world" on and stores 3. An
        // unknown name stores 0.
        state.initialView = ParseViewName(argument.substr(7));
    }
    else if (argument == u"--previous-launcher")
    {
        // The wait happens here, during the scan, so the old launcher is gone before this one goes
        // on to the instance check. The test of hasNext must stay first, because ++i would
        // otherwise step past the end.
        if (!hasNext || !WaitForPreviousLauncher(arguments[++i]))
        {
            return false;
        }
    }
    else if (argument == u"--bootstrap-slot" && hasNext)
    {
        state.bootstrapSlot = arguments[++i];
    }
    else if (argument == u"--bootstrap-generation" && hasNext)
    {
        state.bootstrapGeneration = arguments[++i];
    }
    else if (argument.starts_with(u"--site="))
    {
        // An empty value counts as absent: the configured site stays in force.
        if (argument.size() > 7)
        {
            state.siteArgument = valueAfter(argument, u"--site=");
        }
    }
    else if (argument == u"--uninstall")
    {
        state.uninstallRequested = true;
    }
    else if (argument == u"--portable")
    {
        state.portable = true;
    }
    else if (argument == u"--native")
    {
        state.preferNative = true;
    }
    else if (argument == u"--install-native")
    {
        state.installNative = true;
    }
    else if (argument.starts_with(u"--native-channel="))
    {
        // The prefix includes the equals sign, which keeps this branch from also taking
        // --native-channel-name.
        state.nativeChannel = valueAfter(argument, u"--native-channel=");
    }
    else if (argument.starts_with(u"--native-channel-name="))
    {
        state.nativeChannelName = valueAfter(argument, u"--native-channel-name=");
    }
    else if (argument.starts_with(u"--native-dir="))
    {
        state.nativeDir = valueAfter(argument, u"--native-dir=");
    }
    return true;
}

// Applies the window options alone, without looking for console modes, and stops at the first one
// that fails. Options before it stay applied.
bool ApplyWindowOptions(const std::vector<std::u16string>& arguments, LauncherState& state)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (!ApplyWindowOption(arguments, i, state))
        {
            return false;
        }
    }
    return true;
}

// Chooses between setup and a normal window by filling setupMode and setupSlotLayout. Returns
// false only when an installed launcher was started instead and this process should end.
bool DecideSetupRun(LauncherState& state)
{
    // Tested before --portable, so an uninstall request wins over it. From a launcher that is not
    // the installed one the request has no effect, and the choice goes on below.
    if (state.uninstallRequested && install::IsInstalledLauncher())
    {
        state.setupMode = "uninstall";
        state.setupSlotLayout = RunsFromLauncherSlot();
        return true;
    }
    // Returns with setupMode unchanged, which sends the start on as a normal launcher window.
    if (state.portable || !install::ShouldRunAsSetup())
    {
        return true;
    }
    bool slotLayout = false;
    install::InstallationFacts facts = install::InspectInstallation(false);
    // A download that carries the programs takes the slot layout when nothing is installed, or
    // when --native asks for it. The survey is then repeated for that layout, because the first
    // one described the plain launcher: with --native, a plain installation in state 1 may still
    // come out as nothing installed here.
    if (install::HasFullPayload() && (state.preferNative || facts.state == 0))
    {
        slotLayout = true;
        facts = install::InspectInstallation(true);
    }
    if (facts.state == 1)
    {
        // The current installation is what the player wants: it opens, and this download ends.
        std::vector<std::string> arguments;
        // Of the options given to this process, only the site is passed on to the installed
        // launcher.
        if (!state.siteArgument.empty())
        {
            arguments.push_back("--site=" + Utf16ToUtf8(state.siteArgument));
        }
        install::StartInstalledLauncher(facts.folder, arguments);
        return false;
    }
    // State 1 has already returned, so 0 is an install, 2 an update and any other value a repair.
    state.setupMode = facts.state == 0 ? "install" : facts.state == 2 ? "update" : "repair";
    state.setupSlotLayout = slotLayout;
    return true;
}

void PrepareWindowStart(const LauncherState& state)
{
    // Runs for setup windows too, while the renaming step below is kept to normal runs from a
    // slot.
    RemoveOldLauncherCopy();
    if (state.setupMode.empty() && RunsFromLauncherSlot())
    {
        // The slot folder is <root>/Launcher/<slot>: the installation root is its grandparent.
        self_install::MigrateLegacyNames(ModulePath().parent_path().parent_path().parent_path());
    }
}

// Returns the process exit code. The order of the steps is part of the design: console modes and
// the native install end before the instance check, so they work while a launcher window is open.
int LauncherMain(const std::vector<std::u16string>& arguments)
{
    // The update service's name is fixed before anything can call it (console modes included):
    // an installation from before the rename has only the older service.
    ChooseUpdateServiceName();
    LauncherState& state = State();
    const std::optional<int> console =
        RunConsoleModes(arguments, state, [](std::string_view text) { platform::WriteConsoleText(text); });
    if (console)
    {
        return *console;
    }
    if (state.installNative)
    {
        // Runs after the scan, not within it, because the --native-dir and --native-channel values
        // may stand after --install-native.
        return RunInstallNative(state, [](std::string_view text) { platform::WriteConsoleText(text); });
    }
    if (!DecideSetupRun(state))
    {
        return 0;
    }
    // One window run per user (one setup run beside it). A second start hands its view to the
    // running window, which comes forward, and ends quietly, also when nobody took it.
    const platform::NamedMutex instance =
        platform::CreateNamedMutex(state.setupMode.empty() ? "Global\\LumarisLauncher" : "Local\\LumarisSetup");
    // The socket lies beside the lock file with its extension changed: a lock path ending in
    // name.lock gives name.sock. Both starts derive it the same way, which is how the second finds
    // the first.
    std::filesystem::path door = instance.lockPath();
    if (!door.empty())
    {
        door.replace_extension(".sock");
    }
    // Either error ends this start with exit code 0, after the requested view has been sent to the
    // running window.
    if (instance.lastError() == platform::kErrorAlreadyExists || instance.lastError() == platform::kErrorAccessDenied)
    {
        platform::webview::TellRunningInstance(door, state.initialView);
        return 0;
    }
    // Placed after the instance check, so a second start leaves old copies and legacy names alone.
    PrepareWindowStart(state);
    LauncherWindowOptions options = BindWindowActions(state);
    // Once the window knows its site, before the page says it is ready: the device identity
    // and the remembered session, then the crash reports the player agreed to send.
    options.started = [&state](platform::webview::PageWindow&) {
        PrepareAccountAtStart(state);
        StartCrashReportUpload(state);
        StartWindowServices(state);
    };
    // Only the start that holds the name gets the socket path; otherwise the path is empty.
    options.instanceSocket = instance.held() ? door : std::filesystem::path{};
    // instance is a local that lives until this call returns, so it covers the whole window run.
    // Keep it in this scope.
    return RunLauncherWindow(state, std::move(options));
}

} // namespace launcher
