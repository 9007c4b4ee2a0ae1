// The demo wolf put on the GPU the way the world puts a nearby monster there
// (UploadDynamicWorldModel: the budget count, a descriptor block, its textures, default-heap
// vertex and index buffers queued for their copies and three palette buffers per part) against
// creating the same textures and upload-heap vertex and index buffers directly. The ratio is the
// upload's time over the direct creation's.

#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_textures.h"
#include "client/world/entity_model.h"
#include "client/world/entity_model_loading.h"
#include "client/world/memory_game_data_test_support.h"
#include "platform/gpu/test_gpu.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

// Builds the wolf from files held in memory: the demo tables first, then the creature files, which
// replace a table file of the same name. Monster 1 is assembled from them and turned into upload
// data.
native::EntityModelData DemoWolf()
{
    std::map<std::u16string, std::vector<std::uint8_t>> files = fixtures::DemoTableFiles();
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    const std::shared_ptr<const native::GameData> data = native::test::MakeGameData(std::move(files));
    return native::EntityModelDataOf(native::AssembleMonsterEntityModel(*data, 1));
}

// Each iteration times the two ways one after the other on the same device and data, adding to
// separate totals. The device, heap and wolf are made before the loop, so their cost is in neither
// total.
void BM_DemoWolfUpload(benchmark::State& state)
{
    platform::gpu::TestGpu gpu;
    native::SceneRenderer scene;
    native::SceneDeviceResources& g = scene.gpu();
    g.device = gpu.device.get();
    if (gpu.device->createDescriptorHeap({platform::gpu::DescriptorHeapType::CbvSrvUav, 64 * 2, true}, g.heap) !=
        platform::gpu::kOk)
    {
        state.SkipWithError("no descriptor heap");
        return;
    }
    g.heapCpuStart = g.heap->cpuStart();
    g.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(platform::gpu::DescriptorHeapType::CbvSrvUav);
    // The heap's 128 slots form two blocks, starting at 0 and 64. The pool gives out the lowest
    // first, so the upload takes the block at 0.
    g.blockPool.fill(0, 2, native::kBlockPoolBlockSize);
    const native::EntityModelData wolf = DemoWolf();

    double uploadSeconds = 0, directSeconds = 0;
    for (auto _ : state)
    {
        // The inner braces destroy the model before the middle time is taken, so the upload's time
        // includes letting it go.
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_ptr<native::UploadedEntityModel> model = native::UploadDynamicWorldModel(scene, wolf);
            benchmark::DoNotOptimize(model.get());
            // Without this the queued copies would pile up from one iteration to the next.
            g.pendingCopies.clear(); // nothing records them here
        }
        const auto middle = std::chrono::steady_clock::now();
        {
            std::vector<native::PendingTextureUpload> textures;
            std::vector<std::unique_ptr<platform::gpu::Resource>> buffers;
            // Descriptors are written from slot 64 on, so texture 2 lands in slot 66, clear of the
            // block the upload used.
            for (std::size_t t = 0; t < wolf.textures.size(); ++t)
                textures.push_back(native::CreateSceneTexture(
                    *gpu.device, wolf.textures[t],
                    platform::gpu::CpuDescriptorHandle{g.heapCpuStart.ptr + (64 + t) * g.descriptorIncrement}));
            for (const native::EntityMeshData& mesh : wolf.meshes)
            {
                // An empty pointer is added first for the call below to fill in place.
                buffers.emplace_back();
                native::CreateLoginBuffer(*gpu.device, buffers.back(), mesh.vertices.data(),
                                          mesh.vertices.size() * sizeof(native::SkinnedMeshVertex));
                buffers.emplace_back();
                native::CreateLoginBuffer(*gpu.device, buffers.back(), mesh.indices.data(),
                                          mesh.indices.size() * sizeof(std::uint16_t));
            }
            benchmark::DoNotOptimize(buffers.data());
        }
        const auto end = std::chrono::steady_clock::now();
        uploadSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Totals become means per iteration in microseconds: 0.01 seconds over 50 runs is 200. The
    // ratio divides the totals directly, and is 0 when no direct time was measured.
    const double runs = static_cast<double>(state.iterations());
    state.counters["upload_us"] = benchmark::Counter(uploadSeconds / runs * 1e6);
    state.counters["direct_us"] = benchmark::Counter(directSeconds / runs * 1e6);
    state.counters["ratio"] = benchmark::Counter(directSeconds > 0 ? uploadSeconds / directSeconds : 0);
}
// The iteration count is fixed at 50, so every run averages over the same number of uploads.
BENCHMARK(BM_DemoWolfUpload)->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace
