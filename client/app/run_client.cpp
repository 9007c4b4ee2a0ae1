#include "client/app/run_client.h"

#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/settings/command_line.h"
#include "client/settings/launch_options.h"
#include "platform/folders.h"
#include "platform/ini.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

// What runs so far: report and options, the session log, the command line with its report
// pre-scan, the launcher rule, --help, the report's copy of the switches, the code page,
// the game folder's settings (client.toml) and the closing report with its log lines.
// Still to come in this order: crash reporter, start-up facts and opcode trace beside the
// session log; the two special first forms (--release-asset-check, --runtime-contract);
// the single-instance lock; the scripted sign-in's credentials; the crash notice switch;
// --probe-login; the release mount; game data, login scene, login connection and the
// application object. Until the notice box exists, notices go to the console.

namespace native
{
namespace
{

namespace fs = std::filesystem;

enum class NoticeKind
{
    Information,
    Error,
};

// Console stand-in for the notice box: information on stdout, errors on stderr.
void ShowNotice(std::string_view utf8, NoticeKind kind)
{
    std::FILE* stream = kind == NoticeKind::Error ? stderr : stdout;
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::optional<fs::path> GameFolder()
{
    const std::optional<fs::path> executable = platform::ExecutablePath();
    if (!executable || !executable->has_parent_path())
    {
        return std::nullopt;
    }
    return executable->parent_path();
}

void OpenDiagnostics(const std::optional<fs::path>& folder)
{
    if (folder &&
        platform::GetPrivateProfileInt(u"gsCommon", u"LogDefaultListener", 0, *folder / "game.ini") == 1)
    {
        OpenSessionLog(*folder);
    }
    else
    {
        OpenSessionLog(std::nullopt);
    }
}

// The last "--report PATH" pair, so that a refused command line can still be reported.
std::u16string PreScanReportPath(const std::vector<std::u16string>& arguments)
{
    std::u16string path;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    {
        if (arguments[i] == u"--report")
        {
            path = arguments[i + 1];
        }
    }
    return path;
}

// The files the report must never replace: the data source, or each pack of a pack list.
std::vector<std::u16string> ProtectedInputs(const LaunchOptions& options)
{
    const std::u16string& source = options.assetSource;
    const std::size_t separator = source.find(u';');
    if (separator == std::u16string::npos)
    {
        return {source};
    }
    std::vector<std::u16string> inputs{source.substr(0, separator)};
    const fs::path folder = fs::path(inputs.front()).parent_path();
    std::size_t start = separator + 1;
    while (start <= source.size())
    {
        std::size_t end = source.find(u';', start);
        if (end == std::u16string::npos)
        {
            end = source.size();
        }
        if (end > start)
        {
            const fs::path entry(source.substr(start, end - start));
            inputs.push_back(entry.is_absolute() ? entry.u16string() : (folder / entry).u16string());
        }
        start = end + 1;
    }
    return inputs;
}

} // namespace

int RunClient(const std::vector<std::u16string>& arguments,
              std::span<const char, kLoginAddressFieldSize> loginField)
{
    RunReport report;
    LaunchOptions options;
    const auto start = std::chrono::steady_clock::now();
    int result = 0;

    const std::optional<fs::path> folder = GameFolder();
    OpenDiagnostics(folder);

    try
    {
        options.reportPath = PreScanReportPath(arguments);
        options = ParseCommandLine(arguments);

        if (options.needsLauncher())
        {
            ShowNotice("Please start Quillmere from the launcher.", NoticeKind::Information);
            return 0;
        }
        report.auto_login = options.autoLogin;

        report.software_warp_explicit = options.warp;
        report.benchmark = options.benchmark;
        report.requested_frame_limit = options.frameLimit;
        report.requested_seconds_limit = options.secondsLimit;
        report.probe_only = options.probeOnly || !options.probeLoginHost.empty();
        report.login_scene = !report.probe_only;

        if (options.help)
        {
            report.status = "help";
            ShowNotice(WideToUtf8(CommandLineHelpText()), NoticeKind::Information);
        }
        else
        {
            if (!folder)
            {
                throw std::runtime_error("Cannot resolve game.exe location");
            }
            SetGameCodePage(LoadTextCodePage(*folder / "game.ini"));
            LoadClientToml(options, *folder, true, loginField);
            // The ordinary run ends here until game data, scene and application exist;
            // its report keeps the status "initializing".
        }
    }
    catch (const std::exception& error)
    {
        report.status = "error";
        report.error = error.what();
        result = 1;
    }

    report.elapsed_seconds_including_setup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SessionLogPrintf("shutdown: assets released, writing report");
    try
    {
        WriteDiagnosticReport(options.reportPath, ProtectedInputs(options), report);
    }
    catch (const std::exception& error)
    {
        report.status = "error";
        report.error += "\n";
        report.error += error.what();
        result = 2;
    }
    const bool hasError = !report.error.empty();
    SessionLogPrintf("RunClient end: status %s, result %d%s%s", report.status.c_str(), result,
                     hasError ? ", error: " : "", hasError ? report.error.c_str() : "");

    if (result != 0)
    {
        // The console takes the startup-error notice for every failed run: unlike a box
        // it blocks no unattended run. The texts are UTF-8, as the console expects.
        ShowNotice(report.error, NoticeKind::Error);
    }
    return result;
}

} // namespace native
