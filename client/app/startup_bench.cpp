// Start-up and peak memory of the game next to the least a program must do to show frames:
// korvan-vulkan-floor (plain Vulkan, three frames in flight, clear and submit on the software
// adapter). Each iteration runs the floor and then the game, both for a short offscreen run of
// kFrames frames on lavapipe, as separate processes, so that both pay for loading their
// libraries and the drivers.
//
// Start-up is the time from starting the process to its first presented frame, counted the same
// way on both sides: each reads the steady clock right after the call that presents its first
// frame returns and names the reading (the game in its session log, "startup: first frame
// presented", the floor on its standard output), and the benchmark subtracts its own reading
// taken just before it started the process. Peak memory is the process's peak resident set
// (wait4). Both programs run under the same shader-cache conditions: the driver's on-disk cache
// is a folder of the benchmark's own (not the user's, whose state depends on what ran before),
// warmed by one unmeasured run of each, as a player's every start after the first finds it. The
// counters are medians over the iterations:
// startup_ratio = game / floor (goal <= 1.3), peak_extra_MiB = game - floor (goal <= 24).

#include "client/app/bench_programs.h"
#include "tools/fixtures/demo_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr int kFrames = 5;

// The folder is the benchmark's alone and goes with it, also when a run fails.
struct Setup
{
    fs::path root;
    fs::path gameFolder;
    fs::path floorFolder;
    std::vector<std::string> environment;

    Setup() = default;
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    ~Setup()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
};

void PrepareSetup(Setup& s)
{
    s.root = fs::temp_directory_path() / ("korvan-startup-bench-" + std::to_string(getpid()));
    fs::remove_all(s.root);
    s.gameFolder = s.root / "game";
    s.floorFolder = s.root / "floor";
    fs::create_directories(s.gameFolder);
    fs::create_directories(s.floorFolder);
    fs::create_directories(s.root / "runtime");
    fs::permissions(s.root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // KORVAN_BENCH_GAME names another build's game to compare with (before and after a change).
    const char* other = std::getenv("KORVAN_BENCH_GAME");
    fs::copy_file(other != nullptr && *other != '\0' ? fs::path(other) : fs::path(KORVAN_GAME_PROGRAM),
                  s.gameFolder / "game");
    std::ofstream(s.gameFolder / "game.ini")
        << "[gsCommon]\nLogDefaultListener=1\nLogLevel=0\n[Text]\nCodePage=949\n";
    if (!fixtures::WriteDemoFolder(s.gameFolder))
        throw std::runtime_error("cannot write the demo game folder");
    // Offscreen, with settings, crash folders and locks inside the bench's own folder.
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const auto replaced = [&](const char* name) { return entry.rfind(name, 0) == 0; };
        if (!replaced("DISPLAY=") && !replaced("WAYLAND_DISPLAY=") && !replaced("XDG_RUNTIME_DIR=") &&
            !replaced("XDG_CONFIG_HOME=") && !replaced("XDG_DATA_HOME=") && !replaced("XDG_STATE_HOME=") &&
            !replaced("XDG_CACHE_HOME=") && !replaced("MESA_SHADER_CACHE") && !replaced("MESA_GLSL_CACHE") &&
            !replaced("MESA_DISK_CACHE"))
            s.environment.push_back(entry);
    }
    s.environment.push_back("XDG_RUNTIME_DIR=" + (s.root / "runtime").string());
    s.environment.push_back("XDG_CONFIG_HOME=" + (s.root / "config").string());
    s.environment.push_back("XDG_DATA_HOME=" + (s.root / "data").string());
    s.environment.push_back("XDG_STATE_HOME=" + (s.root / "state").string());
    s.environment.push_back("XDG_CACHE_HOME=" + (s.root / "cache").string());
}

std::vector<std::string> FloorArguments()
{
    return {"--frames", std::to_string(kFrames)};
}

std::vector<std::string> GameArguments()
{
    return {"--warp", "--frames", std::to_string(kFrames), "--report", "run.json"};
}

// One unmeasured run of each fills the shader cache; the game's session log of it is left out.
void WarmShaderCache(const Setup& s)
{
    (void)native::bench::RunProgram(KORVAN_VULKAN_FLOOR_PROGRAM, FloorArguments(), s.floorFolder,
                                    native::bench::FloorEnvironment(s.environment));
    (void)native::bench::RunProgram(s.gameFolder / "game", GameArguments(), s.gameFolder, s.environment);
    for (const auto& entry : fs::directory_iterator(s.gameFolder))
        if (entry.path().filename().string().rfind("session-", 0) == 0)
            fs::remove(entry.path());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartupVersusFloor(benchmark::State& state)
{
    Setup setup;
    std::vector<double> floorStart, gameStart, floorPeak, gamePeak;
    try
    {
        PrepareSetup(setup);
        WarmShaderCache(setup);
        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            const native::bench::ProgramRun floor =
                native::bench::RunProgram(KORVAN_VULKAN_FLOOR_PROGRAM, FloorArguments(), setup.floorFolder,
                                          native::bench::FloorEnvironment(setup.environment));
            const std::optional<double> floorFirst =
                native::bench::MillisecondsToMoment(floor, floor.output, "first-present-steady-clock ");
            if (!floorFirst)
                throw std::runtime_error("the floor did not say when it presented");
            floorStart.push_back(*floorFirst / 1000.0);
            floorPeak.push_back(floor.peakMiB);

            const native::bench::ProgramRun game = native::bench::RunProgram(
                setup.gameFolder / "game", GameArguments(), setup.gameFolder, setup.environment);
            const std::optional<double> gameFirst =
                native::bench::GameFirstPresentMilliseconds(game, setup.gameFolder);
            if (!gameFirst)
                throw std::runtime_error("the game's session log does not say when it presented");
            gameStart.push_back(*gameFirst / 1000.0);
            gamePeak.push_back(game.peakMiB);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return;
    }
    const double floorMs = Median(floorStart) * 1000.0;
    const double gameMs = Median(gameStart) * 1000.0;
    state.counters["floor_startup_ms"] = floorMs;
    state.counters["game_startup_ms"] = gameMs;
    state.counters["startup_ratio"] = gameMs / floorMs;
    state.counters["floor_peak_MiB"] = Median(floorPeak);
    state.counters["game_peak_MiB"] = Median(gamePeak);
    state.counters["peak_extra_MiB"] = Median(gamePeak) - Median(floorPeak);
}
BENCHMARK(BM_StartupVersusFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
