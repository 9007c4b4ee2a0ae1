// A busy world frame: the game signs in to the test realm and enters the demo's field map (map 7)
// among 300 actors with their models and animations (the realm's actor scene of 100 monsters,
// 100 NPCs and 100 players, a few steps ahead of the spawn), its effect scene, the HUD and the
// chat with the realm's chat lines, at 1280x720 offscreen on the software adapter. The game
// measures its own world frames from the 60th on (the run report's world_measured_* values) and
// the benchmark prints them per frame:
//   - frame_ms: wall time per world frame;
//   - own_cpu_ms: CPU time of the game's own threads (the main thread and its workers) per frame,
//     other_cpu_ms that of every other thread (the driver's: the rasteriser's and the queue's);
//   - draw_calls and pipeline_changes per frame, as the executed command lists recorded them;
//   - resident_mib at the measure's end, peak_resident_mib the whole run's peak (sign-in, map
//     load and the world; as the kernel counted it when the game was reaped) and
//     resident_growth_mib_per_s over the measured frames (the process's resident memory, the
//     drivers' threads included), and its largest owners
//     then: "resident mapping <name>_mib" per mapping (the heap, the other anonymous memory,
//     each library), "resident heap_in_use_mib" (the C heap's blocks in use) and "resident
//     dynamic_model_mib" (the dynamic world models' counted bytes);
//   - floor_frame_ms: wall time per frame of the floor, the last measured frame's command lists
//     submitted again as recorded (--floor-frames: the same meshes, textures and pipelines
//     through plain Vulkan submissions and waits, as many frames in flight as the game allows,
//     with no work of the game's), floor_draw_calls, that frame's draw calls (against
//     draw_calls, the measured frames' average), floor_other_cpu_ms, the rasteriser's CPU time
//     per floor frame (against other_cpu_ms), and frame_ratio, frame_ms over floor_frame_ms:
//     what the game adds to the rasteriser's drawing.
// The realm listens on KORVAN_BENCH_REALM_ADDRESS (127.0.1.8 by default) port 30800.

#include "client/app/bench_programs.h"
#include "client/app/run_facts_test_support.h"
#include "tools/fixtures/demo_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

std::string RealmAddress()
{
    const char* address = std::getenv("KORVAN_BENCH_REALM_ADDRESS");
    return address != nullptr && *address != '\0' ? address : "127.0.1.8";
}

// The test realm as a program of its own, its output in a file; ended (and reaped) with the object.
class RealmProcess
{
  public:
    RealmProcess(const fs::path& folder, const std::string& address)
    {
        const fs::path output = folder / "realm.out";
        std::vector<std::string> text{KORVAN_REALM_PROGRAM, "--address", address, "--port", "30800",
                                      "--lifetime-ms", "240000", "--account", "demo:demo-password",
                                      "--server", "1:0:Lakeside:" + address, "--character", "0:101:Aria:0:2:7",
                                      "--faction", "1", "--world-actors", "100", "--world-actors-near-spawn", "on",
                                      "--world-effect-scene", "on", "--world-chat-showcase", "on",
                                      "--world-drops", "on"};
        std::vector<char*> argv;
        for (std::string& argument : text)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start the test realm");
        for (int wait = 0; wait < 200; ++wait)
        {
            std::ifstream in(output);
            std::stringstream said;
            said << in.rdbuf();
            if (said.str().find("listening") != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        throw std::runtime_error("the test realm did not start listening");
    }
    ~RealmProcess() { stop(); }
    RealmProcess(const RealmProcess&) = delete;
    RealmProcess& operator=(const RealmProcess&) = delete;

  private:
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
};

// A number of a JSON object's top level ("key": value), the report's or a logged fact line's;
// nullopt without it.
std::optional<double> ReportNumber(const std::string& report, const std::string& key)
{
    const std::string quoted = "\"" + key + "\": ";
    const auto at = report.find(quoted);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(report.c_str() + at + quoted.size(), nullptr);
}

void BM_BusyWorldFrame(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("korvan-busy-world-" + std::to_string(getpid()));
    try
    {
        fs::remove_all(folder);
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        if (!fixtures::WriteDemoFolder(folder))
            throw std::runtime_error("cannot write the demo folder");
        // KORVAN_BENCH_GAME names another build's game to compare with (before and after a change).
        const char* game = std::getenv("KORVAN_BENCH_GAME");
        fs::copy_file(game != nullptr && *game != '\0' ? fs::path(game) : fs::path(KORVAN_GAME_PROGRAM),
                      folder / "game", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "game.ini") << "[gsCommon]\nLogDefaultListener=0\n[Text]\nCodePage=949\n";
        const std::string address = RealmAddress();
        std::ofstream(folder / "client.toml") << "[Network]\nLoginAddress = \"" << address << "\"\n";
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            if (!text.starts_with("XDG_") && !text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
                !text.starts_with("KORVAN_TEST_"))
                environment.emplace_back(text);
        }
        environment.push_back("XDG_DATA_HOME=" + folder.string());
        // The game keeps its session logs in its own folder of the data home.
        const fs::path logs = folder / "Quillmere";
        environment.push_back("XDG_CONFIG_HOME=" + folder.string());
        environment.push_back("XDG_RUNTIME_DIR=" + (folder / "run").string());
        environment.push_back("KORVAN_TEST_USER=demo");
        environment.push_back("KORVAN_TEST_PASSWORD=demo-password");
        // The run ends this long after entering the world: on the loaded software rasteriser a
        // busy frame can take half a second, and the measure starts at the 60th world frame.
        environment.push_back("KORVAN_TEST_SETTLE_SECONDS=100");

        double frames = 0, ms = 0, own = 0, other = 0, draws = 0, pipelines = 0, residentStart = 0, residentEnd = 0;
        double floorFrames = 0, floorMs = 0, floorDraws = 0, floorOther = 0;
        double peak = 0;
        for (auto _ : state)
        {
            const RealmProcess realm(folder, address);
            fs::remove(folder / "busy.json");
            const native::bench::ProgramRun run =
                native::bench::RunProgram(folder / "game",
                                          {"--warp", "--benchmark", "--auto-login", "--seconds", "230",
                                           "--report", "busy.json", "--floor-frames", "120"},
                                          folder, environment);
            std::ifstream in(folder / "busy.json");
            std::stringstream text;
            text << in.rdbuf();
            const std::string report = text.str();
            // The measure is no key of the report: the run leaves it in its session log.
            const std::string work = native::LoggedRunFacts(logs, "frame work");
            const std::optional<double> measured = ReportNumber(work, "world_measured_frames");
            if (!measured || *measured <= 0)
                throw std::runtime_error("the game measured no world frames (status " +
                                         report.substr(report.find("\"status\""), 40) + ")");
            frames += *measured;
            peak = std::max(peak, run.peakMiB);
            const double runMs = ReportNumber(work, "world_measured_ms").value_or(0);
            ms += runMs;
            own += ReportNumber(work, "world_own_cpu_ms").value_or(0);
            other += ReportNumber(work, "world_other_cpu_ms").value_or(0);
            draws += ReportNumber(work, "world_measured_draw_calls").value_or(0);
            pipelines += ReportNumber(work, "world_measured_pipeline_changes").value_or(0);
            residentStart += ReportNumber(work, "world_measured_resident_start_bytes").value_or(0);
            residentEnd += ReportNumber(work, "world_measured_resident_end_bytes").value_or(0);
            const std::optional<double> floor = ReportNumber(work, "world_floor_frames");
            if (!floor || *floor <= 0)
                throw std::runtime_error("the game replayed no floor frames");
            floorFrames += *floor;
            floorMs += ReportNumber(work, "world_floor_ms").value_or(0);
            floorDraws += ReportNumber(work, "world_floor_draw_calls").value_or(0);
            floorOther += ReportNumber(work, "world_floor_other_cpu_ms").value_or(0);
            state.SetIterationTime(runMs / 1000.0);
        }
        state.counters["frames"] = frames;
        state.counters["frame_ms"] = ms / frames;
        state.counters["floor_frame_ms"] = floorMs / floorFrames;
        state.counters["floor_draw_calls"] = floorDraws / state.iterations();
        state.counters["floor_other_cpu_ms"] = floorOther / floorFrames;
        state.counters["frame_ratio"] = (ms / frames) / (floorMs / floorFrames);
        state.counters["own_cpu_ms"] = own / frames;
        state.counters["other_cpu_ms"] = other / frames;
        state.counters["draw_calls"] = draws / frames;
        state.counters["pipeline_changes"] = pipelines / frames;
        constexpr double kMiB = 1024.0 * 1024.0;
        state.counters["resident_mib"] = residentEnd / state.iterations() / kMiB;
        state.counters["peak_resident_mib"] = peak;
        state.counters["resident_growth_mib_per_s"] = (residentEnd - residentStart) / kMiB / (ms / 1000.0);
        // The largest owners of the resident memory at the last run's measure end.
        const std::string owners = native::LoggedRunFacts(logs, "resident owners");
        static const std::regex kOwner("\"([^\"]+)\": ([0-9]+)");
        for (auto it = std::sregex_iterator(owners.begin(), owners.end(), kOwner);
             it != std::sregex_iterator(); ++it)
        {
            std::string name = (*it)[1].str();
            if (name.ends_with("_bytes"))
                name = name.substr(0, name.size() - 6);
            state.counters["resident " + name + "_mib"] = std::strtod((*it)[2].str().c_str(), nullptr) / kMiB;
        }
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_BusyWorldFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
