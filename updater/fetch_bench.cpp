// A fetch of a 256 MiB release (32 objects of 8 MiB) from the test update server on loopback,
// next to its floor in the same run (curl to files, SHA-256 of the same bytes and a flush);
// and a re-fetch after a one-byte change of one object, which fetches only the changed piece
// (its counters give the bytes received).

#include "updater/fetch_release.h"

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "shared/content_chunking.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"
#include "updater/fetch_objects.h"
#include "updater/network/network_access.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr std::size_t kObjects = 32;
constexpr std::size_t kObjectSize = 8u << 20;

std::string RandomObject(std::uint64_t seed)
{
    std::string bytes(kObjectSize, '\0');
    std::mt19937_64 generator(seed);
    for (std::size_t i = 0; i < bytes.size(); i += 8)
    {
        const std::uint64_t value = generator();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

struct Release
{
    update_server::SitePublisher site;
    std::vector<std::string> objects;
    std::vector<std::string> ids;
    std::string id;
    updater::RecordKeys keys;

    Release()
    {
        keys.channel = site.channelKeyHex();
        keys.release = site.releaseKeyHex();
        for (std::size_t i = 0; i < kObjects; ++i)
        {
            objects.push_back(RandomObject(i + 1));
        }
        publish(1, nullptr);
    }

    void publish(std::uint64_t generation, const update_server::TransferPlanSpec* plan)
    {
        update_server::ReleaseSpec spec;
        update_server::ReleasePackageSpec package{"base", {}};
        ids.clear();
        for (const std::string& bytes : objects)
        {
            ids.push_back(site.publishObject(bytes));
            package.objects.push_back({ids.back(), bytes.size()});
        }
        spec.packages = {package};
        id = site.publishRelease(update_server::WriteReleaseBody(spec));
        if (plan != nullptr)
        {
            site.publishTransferPlan(id, update_server::WriteTransferPlanBody(*plan, id));
        }
        update_server::ChannelSpec channel;
        channel.release = id;
        channel.generation = generation;
        site.publishChannel(update_server::WriteChannelBody(channel));
    }
};

Release& TheRelease()
{
    static Release release;
    return release;
}

void Quiet()
{
    updater::UseNetworkServerAccess();
    updater::SetOutputForTests([](std::string_view) {});
}

double MedianOfFetches(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The floor: curl's command-line tool (libcurl) downloads the objects to files, then each file's
// bytes are hashed with SHA-256 and flushed to the disk, which is the least a fetch that checks
// and keeps what it received must do. Returns its seconds.
double FloorSeconds(const Release& release, const update_server::UpdateServer& server, const fs::path& folder)
{
    std::string command = "curl -s -f";
    for (std::size_t i = 0; i < release.ids.size(); ++i)
    {
        command += " -o " + (folder / std::to_string(i)).string() + " " + server.baseUrl() + "objects/" + release.ids[i];
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
    {
        throw std::runtime_error("curl failed");
    }
    std::vector<std::uint8_t> buffer(1u << 20);
    for (std::size_t i = 0; i < release.ids.size(); ++i)
    {
        platform::File file = platform::File::open(folder / std::to_string(i), platform::File::Access::ReadWrite,
                                                   platform::File::Disposition::OpenExisting);
        platform::Sha256Hasher hasher;
        std::size_t total = 0;
        for (;;)
        {
            const std::optional<std::size_t> got = file.read(buffer.data(), buffer.size());
            if (!got || *got == 0)
            {
                break;
            }
            total += *got;
            hasher.update(std::span<const std::uint8_t>(buffer.data(), *got));
        }
        benchmark::DoNotOptimize(hasher.finish());
        if (total != kObjectSize || !file.flush())
        {
            throw std::runtime_error("the floor's file is short or did not flush");
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration fetches the release into a new store and then runs the floor on the same
// objects; the counters are medians and throughput_ratio is ours/floor (floor time / our time).
void BM_FetchRelease256MiB(benchmark::State& state)
{
    if (std::system("command -v curl >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("curl (the command-line tool) is not installed");
        return;
    }
    Release& release = TheRelease();
    update_server::UpdateServer server(update_server::UpdateServerConfig{1, 3600000, {}});
    server.putAll(release.site.files());
    Quiet();
    std::vector<double> ours;
    std::vector<double> floors;
    try
    {
        for (auto _ : state)
        {
            platform::TestTempFolder folder;
            fs::create_directories(folder / "store");
            fs::create_directories(folder / "Game");
            fs::create_directories(folder / "floor");
            updater::PrepareRoot(folder / "store");
            const updater::Source source = updater::CheckChannelUrl(platform::Utf8ToUtf16(server.baseUrl()));
            const auto start = std::chrono::steady_clock::now();
            updater::FetchRelease(folder / "store", source, folder / "Game", "", release.keys);
            ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            state.SetIterationTime(ours.back());
            floors.push_back(FloorSeconds(release, server, folder / "floor"));
        }
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjects * kObjectSize));
    state.counters["ours_ms"] = MedianOfFetches(ours) * 1000;
    state.counters["floor_ms"] = MedianOfFetches(floors) * 1000;
    state.counters["throughput_ratio"] = MedianOfFetches(floors) / MedianOfFetches(ours);
}
BENCHMARK(BM_FetchRelease256MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The install holds the previous release; the new one differs in one byte of one object and
// publishes a plan whose pieces let that object be rebuilt from its old version.
void BM_RefetchAfterOneByteChange(benchmark::State& state)
{
    Release release;
    platform::TestTempFolder install;
    fs::create_directories(install / "Objects");
    for (std::size_t i = 0; i < kObjects; ++i)
    {
        platform::WriteFileAtomically(install / "Objects" / release.ids[i], release.objects[i]);
    }
    const std::string oldId = release.ids[7];
    release.objects[7][kObjectSize / 2] ^= 1;
    const fs::path changed = install / "changed";
    platform::WriteFileAtomically(changed, release.objects[7]);
    update_server::PlanPiecesSpec pieces;
    pieces.from = {oldId};
    std::vector<launcher::ChunkPiece> cut;
    launcher::ChunkFileFastCdc(changed, {pieces.min, pieces.avg, pieces.max}, cut);
    for (const launcher::ChunkPiece& piece : cut)
    {
        pieces.list.emplace_back(piece.hash, piece.size);
    }
    fs::remove(changed);
    update_server::TransferPlanSpec plan;
    plan.objects = {{update_server::Sha256HexOf(release.objects[7]), {}, pieces}};
    release.publish(2, &plan);
    update_server::UpdateServer server(update_server::UpdateServerConfig{1, 3600000, {}});
    server.putAll(release.site.files());
    Quiet();
    std::uint64_t received = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        platform::TestTempFolder store;
        updater::PrepareRoot(store.path());
        const updater::Source source = updater::CheckChannelUrl(platform::Utf8ToUtf16(server.baseUrl()));
        std::string output;
        updater::SetOutputForTests([&](std::string_view text) { output += text; });
        state.ResumeTiming();
        updater::FetchRelease(store.path(), source, install.path(), "", release.keys);
        state.PauseTiming();
        received = std::stoull(output.substr(output.rfind("downloaded ") + 11));
        state.ResumeTiming();
    }
    state.counters["bytes_received"] = static_cast<double>(received);
    state.counters["object_bytes"] = static_cast<double>(kObjectSize);
}
BENCHMARK(BM_RefetchAfterOneByteChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
