// The game's offscreen frame loop on the software adapter next to the floor, the plain Vulkan
// loop of korvan-vulkan-floor (clear, submit, three frames in flight), both run as programs so
// that each is measured whole: every thread the driver starts counts, and the peak memory is
// the process's own. Each repetition runs both programs three ways and prints, side by side and
// as ours/floor:
//   - wall time per frame and voluntary context switches per frame, from two runs of different
//     lengths (the difference leaves start-up and shut-down out);
//   - start-up to the first presented frame, as the wall time of a run of one frame;
//   - peak resident memory of that short run (getrusage's ru_maxrss of the child).
// The game runs the demo folder (korvan-demo-folder's writer) with --warp --benchmark, so that
// neither program is held to a frame cap: "login" is the original artwork's login screen over its
// 3D world, "flat_login" the newer artwork's login screen, which draws no scene geometry.
// Both load the software rasteriser's driver alone: the game chooses it itself under --warp, the
// floor is given it (FloorEnvironment).

#include "client/app/bench_programs.h"
#include "tools/fixtures/demo_folder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

// A game folder as the demo has it: the program, game.ini and the demo data, in a folder of its
// own that also holds the run's per-user folders.
class GameFolder
{
  public:
    explicit GameFolder(bool flatArtwork)
    {
        folder_ = fs::temp_directory_path() /
                  ("korvan-game-loop-" + std::to_string(getpid()) + (flatArtwork ? "-flat" : "-login"));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        if (!fixtures::WriteDemoFolder(folder_) ||
            (flatArtwork && !fixtures::WriteOstrelLoginArtwork(folder_)))
            throw std::runtime_error("cannot write the demo folder");
        fs::copy_file(KORVAN_GAME_PROGRAM, folder_ / "game", fs::copy_options::overwrite_existing);
        std::ofstream(folder_ / "game.ini") << "[gsCommon]\nLogDefaultListener=0\n[Text]\nCodePage=949\n";
    }
    ~GameFolder()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const fs::path& path() const { return folder_; }

  private:
    fs::path folder_;
};

// The run's environment: this one's without a display (the game stays offscreen), its per-user
// files in the folder.
std::vector<std::string> OffscreenEnvironment(const fs::path& folder)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string_view text(*entry);
        if (!text.starts_with("XDG_") && !text.starts_with("DISPLAY=") &&
            !text.starts_with("WAYLAND_DISPLAY="))
            environment.emplace_back(text);
    }
    environment.push_back("XDG_DATA_HOME=" + folder.string());
    environment.push_back("XDG_CONFIG_HOME=" + folder.string());
    environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
    return environment;
}

struct LoopFigures
{
    double millisecondsPerFrame = 0;
    double switchesPerFrame = 0;
    double startupMilliseconds = 0;
    double peakMiB = 0;
};

// Per-frame figures from a short and a long run; start-up and peak memory from a run of one frame.
LoopFigures MeasureLoop(const fs::path& program, const std::vector<std::string>& arguments,
                        const fs::path& folder, const std::vector<std::string>& environment,
                        std::uint64_t shortRun, std::uint64_t longRun)
{
    auto run = [&](std::uint64_t frames)
    {
        std::vector<std::string> all = arguments;
        all.push_back("--frames");
        all.push_back(std::to_string(frames));
        return native::bench::RunProgram(program, all, folder, environment);
    };
    const native::bench::ProgramRun first = run(1);
    const native::bench::ProgramRun shorter = run(shortRun);
    const native::bench::ProgramRun longer = run(longRun);
    const double frames = static_cast<double>(longRun - shortRun);
    LoopFigures figures;
    figures.millisecondsPerFrame = (longer.wallMilliseconds - shorter.wallMilliseconds) / frames;
    figures.switchesPerFrame = (longer.voluntarySwitches - shorter.voluntarySwitches) / frames;
    figures.startupMilliseconds = first.wallMilliseconds;
    figures.peakMiB = first.peakMiB;
    return figures;
}

void Report(benchmark::State& state, const LoopFigures& game, const LoopFigures& floor)
{
    state.counters["game_ms_per_frame"] = game.millisecondsPerFrame;
    state.counters["floor_ms_per_frame"] = floor.millisecondsPerFrame;
    state.counters["frame_ratio"] = game.millisecondsPerFrame / floor.millisecondsPerFrame;
    state.counters["game_switches_per_frame"] = game.switchesPerFrame;
    state.counters["floor_switches_per_frame"] = floor.switchesPerFrame;
    state.counters["game_startup_ms"] = game.startupMilliseconds;
    state.counters["floor_startup_ms"] = floor.startupMilliseconds;
    state.counters["startup_ratio"] = game.startupMilliseconds / floor.startupMilliseconds;
    state.counters["game_peak_MiB"] = game.peakMiB;
    state.counters["floor_peak_MiB"] = floor.peakMiB;
    state.counters["peak_extra_MiB"] = game.peakMiB - floor.peakMiB;
}

// The floor runs long enough that a frame's share stands out of the start-up's noise; the game's
// login frames cost far more, so fewer of them do.
void GameLoopAgainstFloor(benchmark::State& state, bool flatArtwork, std::uint64_t shortRun,
                          std::uint64_t longRun)
{
    try
    {
        const GameFolder folder(flatArtwork);
        for (auto _ : state)
        {
            const std::vector<std::string> environment = OffscreenEnvironment(folder.path());
            const LoopFigures floor = MeasureLoop(KORVAN_VULKAN_FLOOR_PROGRAM, {}, folder.path(),
                                                  native::bench::FloorEnvironment(environment), 100, 1100);
            const LoopFigures game = MeasureLoop(folder.path() / "game", {"--warp", "--benchmark"},
                                                 folder.path(), environment, shortRun, longRun);
            Report(state, game, floor);
        }
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
}

BENCHMARK_CAPTURE(GameLoopAgainstFloor, login, false, 10, 40)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GameLoopAgainstFloor, flat_login, true, 20, 220)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
