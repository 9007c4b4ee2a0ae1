#pragma once
// The GPU objects a scene renderer keeps for its whole life: the device, the root signature,
// the shaders and pipeline tables, the shader-visible heap with its two pools and its textures,
// the unit quad, the retire list and its frame number, the character-only queries and the text
// surface. Create makes them; afterwards only the pipeline table, the pools, the textures'
// staging, the retire list and the frame-to-frame upload records change.

#include "client/render/descriptor_pool.h"
#include "client/render/instance_data_ring.h"
#include "client/render/login_pipelines.h"
#include "client/render/retire_list.h"
#include "client/render/textured_quad.h"
#include "client/render/visibility_readback.h"
#include "platform/gpu/gpu.h"
#include "platform/text_surface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace native
{

class ModernInterfaceHooks;
struct CloakVertexRing;
struct SharedModelParts;

// Heap layout: the fixed groups after the scene's and the roster's textures.
inline constexpr std::uint32_t kSingleSlotPoolSize = 8192;
inline constexpr std::uint32_t kBlockPoolBlocks = 1024;
inline constexpr std::uint32_t kBlockPoolBlockSize = 64;
inline constexpr std::uint32_t kRendererOwnSlots = 56; // white .. inspect previews
inline constexpr std::uint32_t kFrameSlotCount = 3;
inline constexpr std::uint32_t kTextTextureSide = 512;
inline constexpr std::uint32_t kSmallTextTextureSide = 256;
inline constexpr std::uint32_t kCharacterOnlyQueries = 21;
inline constexpr std::uint64_t kCharacterOnlyReadbackBytes = 168;

// Where each group of the shader-visible heap starts, for S scene and R roster textures.
struct LoginHeapLayout
{
    std::uint32_t sceneTextures = 0;  // S
    std::uint32_t rosterTextures = 0; // R
    std::uint32_t rosterBase = 0;     // S
    std::uint32_t white = 0;
    std::uint32_t corner = 0;
    std::uint32_t textA = 0;
    std::uint32_t textB = 0;
    std::uint32_t textC = 0;
    std::uint32_t statusPortraits = 0;
    std::uint32_t modelPreviews = 0;
    std::uint32_t shadowSilhouettes = 0;
    std::uint32_t waterBump = 0;
    std::uint32_t emblemPreviews = 0;
    std::uint32_t inspectPreviews = 0;
    std::uint32_t frameTextures = 0; // F: two textures handed in by each frame
    std::uint32_t singleSlotPool = 0;
    std::uint32_t blockPool = 0;
    std::uint32_t total = 0;
};

LoginHeapLayout ComputeLoginHeapLayout(std::uint32_t sceneTextures, std::uint32_t rosterTextures);

// One texture the renderer made: the resource, its upload staging and where its view sits.
struct LoginTexture
{
    std::unique_ptr<platform::gpu::Resource> resource;
    std::unique_ptr<platform::gpu::Resource> staging; // moved to the retire list once uploaded
    std::vector<platform::gpu::PlacedSubresourceFootprint> footprints;
    std::uint32_t slot = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    platform::gpu::Format format = platform::gpu::Format::Unknown;
};

// The per-frame record of one text texture upload (initialised flag and the pixels last sent).
struct TextUploadRecord
{
    bool initialised = false;
    std::vector<std::uint32_t> lastPixels;
};

struct SceneDeviceResources
{
    // Descriptor pools over the heap's last two groups.
    DescriptorPool singleSlotPool;
    DescriptorPool blockPool;

    // Character-only occlusion queries (roster scenes). The queries' readback buffer
    // (visibility.buffer) with the pending and expected flags and the statistics the fenced
    // readers keep; the character and actor passes resolve into it.
    std::unique_ptr<platform::gpu::QueryHeap> characterQueries;
    VisibilityReadback visibility;

    // Device, root signature, shaders and pipelines.
    platform::gpu::Device* device = nullptr;
    std::unique_ptr<platform::gpu::RootSignature> rootSignature;
    std::optional<LoginShaders> shaders;         // every entry point and clip-plane variant
    std::unique_ptr<PipelineVariants> pipelines; // current table and the cache by key
    // The build's early pipelines (slots), prepared on a worker once the table stands; the
    // worker is waited for before anything is released.
    std::vector<std::size_t> earlyPipelines;
    std::vector<std::future<void>> pipelinePreparations;
    InterfacePipelineFactory interfacePipelineFactory;
    // The modern interface's hooks the renderer was built with (none: no modern interface).
    ModernInterfaceHooks* modernInterface = nullptr;
    std::uint32_t fixedSlotCount = 0; // F: the slots before the two pools
    std::uint32_t pipelineKey = 1;    // one sample, no clip plane, 8-bit target, solid fill

    // Heap, textures, retire list.
    std::unique_ptr<platform::gpu::DescriptorHeap> heap;
    LoginHeapLayout layout;
    std::vector<LoginTexture> textures;
    RetireList retireList;
    std::uint64_t frameNumber = 0;
    std::uint32_t frameSlot = 0; // the frame slot being recorded (its fence waited for)
    // The per-copy data of instanced draws, by frame slot.
    InstanceDataRing instanceData;
    // The GPU parts that dynamic world models of the same meshes and textures share, by their key
    // (entity_models.h); an entry whose last model has gone is replaced.
    std::unordered_map<std::uint64_t, std::weak_ptr<SharedModelParts>> sharedModelParts;
    // The resident bytes of every set of shared parts still alive (their textures, buffers and
    // clips, counted once however many models use them); each set takes its bytes back when it
    // goes, which may be after the renderer's own fields, hence the shared counter.
    std::shared_ptr<std::atomic<std::uint64_t>> sharedResidentBytes =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint32_t descriptorIncrement = 0;
    platform::gpu::CpuDescriptorHandle heapCpuStart{};

    // Unit quad; quad.descriptors is the renderer's descriptor binding state.
    std::unique_ptr<platform::gpu::Resource> quadVertices; // 96 bytes
    std::unique_ptr<platform::gpu::Resource> quadIndices;  // 24 bytes
    QuadRenderer quad;

    // GDI text surface.
    std::unique_ptr<platform::TextDeviceContext> textContext;
    std::unique_ptr<platform::TextBitmap> textBitmap;
    std::uint32_t* textPixels = nullptr;
    std::unique_ptr<platform::TextFont> textFont;                       // "Arial", -12
    std::array<std::unique_ptr<platform::TextFont>, 3> statusTextFonts; // "arial" 17, 12, 13
    platform::TextObject* previousBitmap = nullptr;
    platform::TextObject* previousFont = nullptr;
    std::array<TextUploadRecord, kFrameSlotCount> textUploads;

    // Pending buffer copies (destination, source) recorded at the start of the next frame.
    std::vector<std::pair<platform::gpu::Resource*, std::unique_ptr<platform::gpu::Resource>>> pendingCopies;

    // The cloaks' vertex ring (character_cloak.h), made with the first cloak.
    std::shared_ptr<CloakVertexRing> cloakRing;
};

} // namespace native
