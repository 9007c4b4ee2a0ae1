// A patch run that changes 1% of a 512 MiB game (5 of 512 files of 1 MiB) against the test
// patch server on 127.0.0.1, next to copying the changed bytes locally with the same flush.
// The game folder starts verified (its cache current), as after any earlier run, and the server
// keeps connections alive. Reports the bytes downloaded and the ratio of the runs' median time to
// the copies' median (ours/floor).

#include "launcher/patch_run.h"

#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/patch_writer.h"
#include "tools/update_server/update_server.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{

constexpr std::size_t kFiles = 512;
constexpr std::size_t kFileSize = 1u << 20;
constexpr std::size_t kChanged = 5;
constexpr int kCopyRounds = 9;

double MedianSeconds(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Noise(std::size_t size, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8)
    {
        const std::uint64_t value = random();
        std::memcpy(out.data() + i, &value, 8);
    }
    return out;
}

std::string PathOf(std::size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Data/f%03zu.pak", i);
    return name;
}

void WriteFlushed(const std::filesystem::path& path, const std::string& bytes)
{
    platform::File file = platform::File::open(path, platform::File::Access::Write, platform::File::Disposition::CreateAlways);
    file.write(bytes);
    file.flush();
}

void BM_PatchOnePercentOf512MiB(benchmark::State& state)
{
    platform::TestTempFolder temp;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    const std::filesystem::path game = temp / "game";
    platform::CreateFolders(game / "Data");
    fixtures::TestSigningKey key;
    launcher::SetPatchListKeysForTesting(key.publicKeyHex());
    // The server keeps connections alive, as patch servers do.
    update_server::UpdateServerConfig config{1, 3600000, {}};
    config.keepAlive = true;
    update_server::UpdateServer server(config);
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());

    update_server::PatchListSpec spec;
    spec.chunk = 262144;
    spec.files.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i)
    {
        spec.files.push_back({PathOf(i), Noise(kFileSize, i + 1)});
        WriteFlushed(game / PathOf(i), spec.files.back().bytes);
    }
    spec.version = 1;
    update_server::PublishPatchList(server, "launcher/", spec, key);
    launcher::PatchResult first;
    launcher::RunGamePatch(first, site, game, launcher::PatchMode::Apply, "stable", {}, nullptr, nullptr, false, 0, false);
    if (!first.ok)
    {
        state.SkipWithError(first.error.c_str());
        return;
    }

    // Each run flips the five files between their first bytes and a second version, so that every
    // run changes 1% on the same game folder; the fixture is written once.
    std::vector<std::string> versions[2];
    for (std::size_t i = 0; i < kChanged; ++i)
    {
        versions[0].push_back(spec.files[i * 97].bytes);
        versions[1].push_back(Noise(kFileSize, 1000 + i));
    }
    platform::CreateFolders(temp / "source");
    platform::CreateFolders(temp / "copy");
    const auto sourceOf = [&](std::size_t version, std::size_t i) {
        return temp / "source" / (std::to_string(version) + "-" + std::to_string(i));
    };
    for (std::size_t version = 0; version < 2; ++version)
    {
        for (std::size_t i = 0; i < kChanged; ++i)
        {
            WriteFlushed(sourceOf(version, i), versions[version][i]);
        }
    }

    std::vector<double> runs;
    std::vector<double> copies;
    launcher::PatchResult result;
    std::string phases;
    for (auto _ : state)
    {
        const std::size_t next = (runs.size() + 1) % 2;
        spec.version = static_cast<std::int32_t>(runs.size() + 2);
        for (std::size_t i = 0; i < kChanged; ++i)
        {
            spec.files[i * 97].bytes = versions[next][i];
        }
        update_server::PublishPatchList(server, "launcher/", spec, key);

        const auto start = std::chrono::steady_clock::now();
        std::string lastPhase;
        phases.clear();
        const launcher::ProgressCallback progress = [&](const launcher::PatchProgress& event) {
            // Each phase's start, and the end of the pass over every listed file (the changed
            // files' pieces are looked for after it, still in the verify phase).
            const bool passDone = event.phase == "verify" && event.count == static_cast<std::int32_t>(kFiles) &&
                                  event.index == event.count;
            if (event.phase != lastPhase || passDone)
            {
                lastPhase = event.phase;
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                phases += " " + (passDone ? std::string("verified") : event.phase) + "@" +
                          std::to_string(static_cast<int>(ms)) + "ms";
            }
        };
        result = launcher::PatchResult{};
        launcher::RunGamePatch(result, site, game, launcher::PatchMode::Apply, "stable", progress, nullptr, nullptr, false,
                               0, false);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(runs.back());
        if (!result.ok)
        {
            state.SkipWithError(result.error.c_str());
            break;
        }
        // The run's backups are deleted after it returned; they are gone before the floor is
        // timed, so that the copies share the disk with nothing.
        launcher::WaitForPatchRunCleanup();
        // The floor: the changed bytes read and written to fresh files, flushed. A fresh file's
        // flush takes one of two quite different times, so the floor is the median of many.
        for (int round = 0; round < kCopyRounds; ++round)
        {
            const auto copyStart = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < kChanged; ++i)
            {
                const std::optional<std::string> bytes = platform::ReadWholeFileText(sourceOf(next, i));
                WriteFlushed(temp / "copy" / (std::to_string(copies.size()) + "-" + std::to_string(i)),
                             bytes.value_or(std::string{}));
            }
            copies.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count());
            for (std::size_t i = 0; i < kChanged; ++i)
            {
                std::filesystem::remove(temp / "copy" / (std::to_string(copies.size() - 1) + "-" + std::to_string(i)));
            }
        }
    }
    if (!result.ok)
    {
        return;
    }
    const double runSeconds = MedianSeconds(runs);
    const double copySeconds = MedianSeconds(copies);
    state.counters["changed_bytes"] = static_cast<double>(kChanged * kFileSize);
    state.counters["downloaded"] = static_cast<double>(result.downloaded);
    state.counters["copy_ms"] = copySeconds * 1000;
    state.counters["run_ms"] = runSeconds * 1000;
    state.counters["ratio"] = runSeconds / copySeconds;
    std::printf("patch run %.1f ms (median of %zu), local copy of the changed bytes %.1f ms (median of %zu), ours/floor "
                "%.2f, downloaded %llu of %zu changed bytes\n",
                runSeconds * 1000, runs.size(), copySeconds * 1000, copies.size(), runSeconds / copySeconds,
                static_cast<unsigned long long>(result.downloaded), kChanged * kFileSize);
    std::printf("last run's phases:%s\n", phases.c_str());
    launcher::SetPatchListKeysForTesting(std::nullopt);
}

BENCHMARK(BM_PatchOnePercentOf512MiB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
