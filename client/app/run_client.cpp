#include "client/app/run_client.h"

#include "client/app/auto_login.h"
#include "client/app/client_application.h"
#include "client/app/login_connection.h"
#include "client/app/main_window.h"
#include "client/app/release_forms.h"
#include "client/app/release_mount.h"
#include "client/app/scripted_capture.h"
#include "client/app/startup_facts.h"
#include "client/app/startup_notice.h"
#include "client/data/game_data.h"
#include "client/data/release_registry.h"
#include "client/foundation/crash_reporter.h"
#include "client/foundation/frame_events.h"
#include "client/foundation/game_text.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/login_network.h"
#include "client/net/login_probe.h"
#include "client/render/client_device.h"
#include "client/render/login_pipelines.h"
#include "client/settings/client_toml.h"
#include "client/settings/command_line.h"
#include "client/settings/launch_options.h"
#include "client/ui/front_end_notices.h"
#include "client/world/login_scene_artwork.h"
#include "client/world/message_table.h"
#include "client/world/world_scene.h"
#include "platform/close_request.h"
#include "platform/crash.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/gpu/gpu.h"
#include "platform/ini.h"
#include "platform/machine.h"
#include "platform/single_instance.h"
#include "platform/text_surface.h"
#include "platform/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

// The start-up order of the game process. The window and the renderer are headless until
// they exist; the login scene is only read, not parsed, until the world loader exists.

namespace native
{
namespace
{

namespace fs = std::filesystem;

std::optional<fs::path> GameFolder()
{
    const std::optional<fs::path> executable = platform::ExecutablePath();
    if (!executable || !executable->has_parent_path())
    {
        return std::nullopt;
    }
    return executable->parent_path();
}

std::string CommandLineText(const std::vector<std::u16string>& arguments)
{
    std::string text;
    if (const std::optional<fs::path> executable = platform::ExecutablePath())
    {
        text = executable->string();
    }
    for (const std::u16string& argument : arguments)
    {
        text += ' ';
        try
        {
            text += WideToUtf8(argument);
        }
        catch (const std::exception&)
        {
            text += '?';
        }
    }
    return text;
}

// The digest line is noted here and logged once the executable is hashed, after the first frame
// or at the end of the run (NoteStartupFacts); the crash self-test logs it first, so that its
// line still follows.
void LogStartupFacts(const std::vector<std::u16string>& arguments)
{
    NoteStartupFacts(CommandLineText(arguments));
    if (!LoginKeyPinned())
    {
        SessionLogPrintf("login key not pinned (dev build)");
    }
    const char* selfTest = std::getenv("KORVAN_CRASH_SELFTEST");
    if (selfTest != nullptr && std::string_view(selfTest) == "1")
    {
        FinishStartupFacts();
        RunCrashSelfTestIfAsked();
    }
}

// game.ini chooses the session log's folder and, at LogLevel 255, the opcode trace.
void OpenDiagnostics(const std::optional<fs::path>& folder, const std::vector<std::u16string>& arguments)
{
    if (folder &&
        platform::GetPrivateProfileInt(u"gsCommon", u"LogDefaultListener", 0, *folder / "game.ini") == 1)
    {
        OpenSessionLog(*folder);
        InstallCrashReporter();
        LogStartupFacts(arguments);
        if (platform::GetPrivateProfileInt(u"gsCommon", u"LogLevel", 0, *folder / "game.ini") == 255 &&
            OpenOpcodeTrace())
        {
            SetOpcodeTraceEnabled(true);
        }
    }
    else
    {
        OpenSessionLog(std::nullopt);
        InstallCrashReporter();
        LogStartupFacts(arguments);
    }
}

// The game's one-instance name, held until the process ends, also by a --multi-client run,
// so that the name stays taken while any client runs. False when another client holds it
// and this run must end. A lock that cannot be taken is never read as another client; it
// ends the start with its reason, except for --multi-client runs, which may run beside
// others anyway.
bool TakeGameInstance(bool multiClient)
{
    static platform::NamedMutex instance;
    instance = platform::CreateNamedMutex("Global\\QuillmereGame");
    const std::uint32_t error = instance.lastError();
    if (error == platform::kErrorAlreadyExists)
    {
        return multiClient;
    }
    if (instance.held())
    {
        return true;
    }
    const std::string reason = "Cannot tell whether Quillmere is already running: " +
                               (instance.lockPath().empty() ? std::string("no folder for its lock file")
                                                            : instance.lockPath().string()) +
                               ": " + platform::Win32ErrorText(error);
    if (multiClient)
    {
        SessionLogPrintf("startup: %s; --multi-client runs regardless", reason.c_str());
        return true;
    }
    throw std::runtime_error(reason);
}

// A run somebody watches: no report, probe or bound. Only such a run shows boxes that
// wait for a click after a failure.
bool IsInteractive(const LaunchOptions& options)
{
    return options.reportPath.empty() && !options.probeOnly && options.frameLimit == 0 &&
           options.secondsLimit == 0.0;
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

// The files the report must never replace: every file of the data source (each pack, both
// files of an archive pair, each file under a loose data folder) and the settings files
// beside the game. Listed before the report file is opened, so that a new report inside a
// data folder is not taken for one of its files.
std::vector<std::u16string> ProtectedInputs(const LaunchOptions& options,
                                            const std::optional<fs::path>& folder)
{
    std::vector<std::u16string> inputs;
    if (options.reportPath.empty())
    {
        return inputs; // nothing is written, so a data folder is not listed either
    }
    for (const fs::path& path : DataSourceFiles(options.assetSource))
    {
        inputs.push_back(path.u16string());
    }
    if (folder)
    {
        inputs.push_back((*folder / "game.ini").u16string());
        inputs.push_back((*folder / "client.toml").u16string());
    }
    return inputs;
}

// What --version prints: the runtime the program is (the one a release names it by) and the
// build id the linker gave this executable, which crash reports also carry.
std::string VersionLine()
{
    std::string line = "Korvan game " + std::string(release_assets::kClientRuntimeId) + ", build id ";
    platform::ImageFacts image;
    if (!platform::ReadExecutableImageFacts(image) || image.buildIdLength == 0)
    {
        return line + "unknown";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint32_t i = 0; i < image.buildIdLength; ++i)
    {
        line += kDigits[image.buildId[i] >> 4];
        line += kDigits[image.buildId[i] & 15];
    }
    return line;
}

// Whether a command line that parsed goes on to draw frames: then its device is started at once.
// A help, version, probe or launcher-notice run never makes one.
bool DrawsFrames(const LaunchOptions& options)
{
    return !options.help && !options.version && !options.probeOnly && options.probeLoginHost.empty() &&
           !options.needsLauncher();
}

// What the login renderer's creation does without a device, done while the device thread still
// loads the driver and the main thread would only wait for it: the login shaders (the
// process-wide blob cache keeps them for the renderer) and fontconfig's set-up, which the first
// font match makes (reading the configuration and the font caches). A failure here is left to
// the renderer's creation, which meets it again and reports it.
void PrepareLoginRendererWork()
{
    try
    {
        (void)LoginShaders::CompileAll();
        (void)platform::CreateTextFont({"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
    }
    catch (const std::exception&)
    {
    }
}

// The player's notice for a login connection that failed before the application exists: the
// failure's kind chooses the message-table text, caption and icon, as for every later stage.
void ShowStartupConnectionNotice(const LoginNetworkError& error, const GameData& gameData,
                                 const LaunchOptions& options, RunReport& report)
{
    MessageTable messages;
    try
    {
        messages = LoadMessageTable(gameData);
    }
    catch (const std::exception& failure)
    {
        // Without the table each text reads "GetMsg Error <id>"; the failure text is in the report.
        SessionLogPrintf("message table not loaded for the start-up notice: %s", failure.what());
    }
    const NoticeSpec spec = NetworkFailureNoticeFor(error.kind(), kStageStartupConnection);
    report.login.network_error = error.what();
    report.run.ui_message = WideToUtf8(NoticeMessageText(spec, &messages, error.winsockCode()));
    report.run.ui_caption = WideToUtf8(NoticeCaptionText(spec, &messages));
    SessionLogPrintf("network failure (stage %d, winsock %d): %s; sent %s; received %s",
                     static_cast<int>(kStageStartupConnection), error.winsockCode(), error.what(),
                     DescribeRecentOpcodes(true, 16).c_str(), DescribeRecentOpcodes(false, 16).c_str());
    if (IsInteractive(options))
    {
        ShowStartupNotice(report.run.ui_message, report.run.ui_caption,
                          spec.boxStyle == kNoticeStyleError ? NoticeIcon::Error : NoticeIcon::None);
    }
}

// Code page, release and client.toml, game data, login scene, login connection and the
// application. Throws every start-up failure to RunClient. deviceWarmup: the device being made
// since the start (null: the renderer makes it).
void RunOrdinaryPath(LaunchOptions& options, RunReport& report, const std::optional<fs::path>& folder,
                     std::span<const char, kLoginAddressFieldSize> loginField,
                     std::unique_ptr<AutoLoginCredentials>& credentials,
                     std::shared_ptr<DeviceWarmup> deviceWarmup)
{
    if (!folder)
    {
        throw std::runtime_error("Cannot resolve game.exe location");
    }
    SetGameCodePage(LoadTextCodePage(*folder / "game.ini"));
    // The run's one game-data handle, proven against the build's keys and the release's own
    // digests; everything that reads game data is handed it from here.
    const ReleaseMountContext context = BuildReleaseMountContext(loginField);
    PackTrust trust = context.packTrust;
    MountActiveRelease(options, *folder, context, trust);
    platform::SetGlyphCacheLimit(static_cast<std::size_t>(options.glyphCacheLimit));

    std::shared_ptr<GameData> gameData = OpenGameData(options.assetSource, options.maxAssetBytes, trust);
    // Counting a loose data folder's entries lists the folder whole, the listing that the login
    // scene's check for the newer artwork reads as well: it is made on a worker while this thread
    // reads the login scene, and taken (with its failure, if any) once the scene is read.
    std::future<std::uint64_t> entryCount;
    try
    {
        entryCount = std::async(std::launch::async, [gameData] { return gameData->entryCount(); });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: counted below on this thread.
    }
    const auto takeEntryCount = [&] {
        report.data.authenticated_pack_entries =
            entryCount.valid() ? entryCount.get() : gameData->entryCount();
    };

    std::optional<WorldScene> scene;
    try
    {
        scene = LoadWorldScene(*gameData, options.assetPath);
    }
    catch (const std::exception&)
    {
        // The report of a start that failed here still counts the data's entries.
        try
        {
            takeEntryCount();
        }
        catch (const std::exception&)
        {
        }
        throw;
    }
    takeEntryCount();
    // The login screens' pictures a drawing run reads as their screens first show; a probe
    // checks them all now.
    if (options.probeOnly)
    {
        LoadLaterLoginPictures(*gameData, *scene);
    }
    report.data.login_source_parts = scene->sourceParts;
    report.data.login_source_textures = scene->sourceTextures;
    report.data.login_unparsed_world_bytes = scene->unparsedWorldBytes;
    report.data.login_diagnostics = scene->diagnostics;

    LoginConnection session;
    bool loginFailed = false;
    if (options.isLiveRun())
    {
        try
        {
            session = LoginConnection::Open(options.loginAddress, options.originalClientAdmission);
        }
        catch (const LoginNetworkError& error)
        {
            loginFailed = true;
            report.run.status = "login-server-unavailable";
            report.run.error = error.what();
            ShowStartupConnectionNotice(error, *gameData, options, report);
        }
    }
    if (options.probeOnly)
    {
        report.run.status = "success";
    }
    if (!options.probeOnly && !loginFailed)
    {
        if (deviceWarmup)
        {
            PrepareLoginRendererWork();
        }
        ClientApplication application(options, report, *scene);
        application.setLoginSession(std::move(session));
        // The login scene's build read the message table already: the application takes it over.
        application.setGameData(gameData, std::move(scene->loadedMessageTable));
        application.setDeviceWarmup(std::move(deviceWarmup));
        if (credentials)
        {
            application.setAutoLogin(std::move(credentials));
        }
        application.Run();
    }
    SessionLogPrintf("shutdown: client released");
    session.release();
    scene.reset();
    gameData.reset();
}

} // namespace

int RunClient(const std::vector<std::u16string>& arguments,
              std::span<const char, kLoginAddressFieldSize> loginField)
{
    RunReport report;
    LaunchOptions options;
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    std::unique_ptr<AutoLoginCredentials> credentials;
    // The loader is done with the executable's relocation records: their pages leave the run's
    // memory from here on.
    (void)platform::ReleaseExecutableRelocationRecords();

    // A software-adapter run loads only the software rasteriser's Vulkan driver, not every
    // hardware driver installed. First, while this is the only thread: it sets an environment
    // variable the loader reads. The command line is read again, with its errors, below.
    // The device is made from here on, on a thread of its own, while the rest of the start reads
    // the settings, the game data and the login scene: making it (loading the driver and its
    // shader compiler) is most of the way to the first frame. A run that ends before drawing
    // waits for that thread as it goes.
    std::shared_ptr<DeviceWarmup> deviceWarmup;
    std::optional<LaunchOptions> early;
    try
    {
        early = ParseCommandLine(arguments);
        if (early->warp)
        {
            platform::gpu::LimitToSoftwareDriver();
        }
    }
    catch (const std::exception&)
    {
        // A command line with errors is refused below; no thread: the renderer makes the device.
    }

    // The session log and the crash reporter come before the device's thread: the driver's load
    // holds the dynamic loader's locks for most of a tenth of a second, and the reporter's writer
    // thread (a new thread takes one of them for its thread-local storage) would wait that long.
    const std::optional<fs::path> folder = GameFolder();
    OpenDiagnostics(folder, arguments);
    if (early && DrawsFrames(*early))
    {
        // The crash reporter's first backtrace, which loads the unwinder library, goes first too,
        // and so does the game's code page table: this thread's cache of tables registers its
        // clean-up at thread exit, which takes that lock as well. A setting in error is reported
        // where the ordinary start reads it again.
        platform::PrepareCrashFacilities();
        if (folder)
        {
            try
            {
                (void)LoadTextCodePage(*folder / "game.ini"); // opens and keeps the table
            }
            catch (const std::exception&)
            {
            }
        }
        // The heap keeps the login screen's large blocks (decoded pictures, upload memory) for
        // reuse. Its pages are not touched ahead: beside the driver's load that took more
        // processor time than the faults it saved later, time the device's thread waited for.
        // Set before the device's thread starts, so that its heap grows in the same large steps.
        platform::PrepareStartupHeap(0);
        try
        {
            deviceWarmup = std::make_shared<DeviceWarmup>(early->warp, early->debugLayer);
        }
        catch (const std::exception&)
        {
            // No thread to spare: the renderer makes the device.
        }
    }
    // Every way out of the run logs the start-up digest line, or waits for the worker that does.
    struct StartupFactsWait
    {
        ~StartupFactsWait() { FinishStartupFacts(); }
    } startupFactsWait;
    // SIGINT, SIGTERM and SIGHUP close the game the normal way: the main loop ends, the
    // settings are saved and the report is written.
    if (!platform::InstallCloseRequestSignals())
    {
        SessionLogPrintf("startup: close requests from signals not available (%s)",
                         platform::Win32ErrorText(platform::GetLastError()).c_str());
    }
    SetFrameEventListener(ForwardLogToOpcodeTrace);

    if (const std::optional<int> special =
            RunReleaseToolForm(arguments, BuildReleaseMountContext(loginField)))
    {
        return *special;
    }

    try
    {
        options.reportPath = PreScanReportPath(arguments);
        options = ParseCommandLine(arguments);
        // A report left by an earlier run must not stand for this one if this run is killed
        // before it writes its own.
        try
        {
            RemoveStaleDiagnosticReport(options.reportPath, ProtectedInputs(options, folder));
        }
        catch (const std::exception&)
        {
            // Inputs that cannot be listed yet: the report is left for the end, which lists
            // them again and says why it cannot write.
        }

        if (options.needsLauncher())
        {
            ShowStartupNotice("Please start Quillmere from the launcher.", "Quillmere",
                              NoticeIcon::Information);
            return 0;
        }
        if (options.isLiveRun() && !TakeGameInstance(options.multiClient))
        {
            ShowStartupNotice("Quillmere is already running on this PC.", "Quillmere",
                              NoticeIcon::Information);
            return 0;
        }
        if (options.autoLogin)
        {
            report.frontEnd.auto_login = true;
            credentials = ReadAutoLoginCredentials();
            TakeScriptedCapture(options);
            TakeScriptedSettleSeconds(options);
        }
        EnableCrashMessage(IsInteractive(options));

        report.launch.software_warp_explicit = options.warp;
        report.launch.benchmark = options.benchmark;
        report.launch.requested_frame_limit = options.frameLimit;
        report.launch.requested_seconds_limit = options.secondsLimit;
        report.launch.probe_only = options.probeOnly || !options.probeLoginHost.empty();
        report.data.login_scene = !report.launch.probe_only;

        if (options.help)
        {
            report.run.status = "help";
            // Usage goes where it was asked for, the console; it is no notice for the session
            // log or a box.
            PrintStartupNotice(WideToUtf8(CommandLineHelpText()), NoticeIcon::None);
        }
        else if (options.version)
        {
            report.run.status = "version";
            PrintStartupNotice(VersionLine(), NoticeIcon::None);
        }
        else if (!options.probeLoginHost.empty())
        {
            const LoginProbeReport probe = RunLoginProbe(options.probeLoginHost);
            if (probe.status != "success")
            {
                throw std::runtime_error(probe.error);
            }
            report.login.login_greeting_received = probe.greetingReceived;
            report.login.login_greeting_metadata = probe.greetingMetadata;
            report.run.status = "success";
            if (options.reportPath.empty())
            {
                ShowStartupNotice(kLoginProbeNoticeText, kLoginProbeNoticeCaption, NoticeIcon::Information);
            }
        }
        else
        {
            RunOrdinaryPath(options, report, folder, loginField, credentials, std::move(deviceWarmup));
        }
    }
    catch (const std::exception& error)
    {
        report.run.status = "error";
        report.run.error = error.what();
        result = 1;
    }
    if (credentials)
    {
        WipeAutoLoginCredentials(*credentials);
        credentials.reset();
    }

    report.run.elapsed_seconds_including_setup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FinishStartupFacts();
    for (const std::string& line : RunFactLines(report))
    {
        SessionLogPrintf("%s", line.c_str());
    }
    SessionLogPrintf("shutdown: assets released, writing report");
    try
    {
        WriteDiagnosticReport(options.reportPath, ProtectedInputs(options, folder), report);
    }
    catch (const std::exception& error)
    {
        report.run.status = "error";
        report.run.error += "\n";
        report.run.error += error.what();
        result = 2;
    }
    const bool interactive = IsInteractive(options);
    const bool hasError = !report.run.error.empty();
    SessionLogPrintf("RunClient end: status %s, result %d%s%s", report.run.status.c_str(), result,
                     hasError ? ", error: " : "", hasError ? report.run.error.c_str() : "");

    if (result != 0)
    {
        // Every failed run leaves its error on the console; only an interactive run also
        // gets the box, which would hold an unattended one.
        PrintStartupNotice(report.run.error, NoticeIcon::Error);
        if (interactive)
        {
            // A quit still waiting in the thread's queue would close the box at once. The
            // application's window system usually went with it, and its queue with it.
            if (platform::WindowSystem* windows = platform::WindowSystem::forThread())
            {
                if (DiscardQuitMessages(*windows))
                    SessionLogPrintf("startup error: a pending quit was discarded before the notice");
            }
            const std::u16string text = GameTextToWide(report.run.error);
            ShowNoticeBox(nullptr, text.c_str(), u"Korvan startup error", kMbIconError, nullptr);
        }
    }
    return result;
}

} // namespace native
