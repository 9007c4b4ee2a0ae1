#pragma once
// The GPU interface the renderer is written against. Its objects and calls have the shape of
// the Direct3D 12 / DXGI objects the renderer was designed around (factory, adapter, device,
// queue, allocator, list, fence, heaps, root signature, pipeline state, committed resources,
// queries, swap chain); the one backend is Vulkan 1.3 (platform/gpu/vulkan). Nothing here
// includes a Vulkan or SDL header. Calls that can fail return an HRESULT, as their
// counterparts do, so that the callers keep their failure texts.
//
// Objects are owned by unique pointers, not reference counted: everything a device created
// must be destroyed before the device, and the device before its factory. As in Direct3D 12,
// nothing the GPU may still use is destroyed or reset before a fence says it is done.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu
{

using HRESULT = std::int32_t;

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFalse = 1;
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT kDxgiNotFound = static_cast<HRESULT>(0x887A0002u);
inline constexpr HRESULT kDxgiUnsupported = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT kDxgiDeviceRemoved = static_cast<HRESULT>(0x887A0005u);
inline constexpr HRESULT kDxgiDeviceHung = static_cast<HRESULT>(0x887A0006u);
inline constexpr HRESULT kDxgiDeviceReset = static_cast<HRESULT>(0x887A0007u);
inline constexpr HRESULT kDxgiInvalidCall = static_cast<HRESULT>(0x887A0001u);
inline constexpr HRESULT kDxgiStatusOccluded = 0x087A0001;

inline bool Failed(HRESULT hr)
{
    return hr < 0;
}

// DXGI_FORMAT values, by number, for the formats the renderer uses.
enum class Format : std::uint32_t
{
    Unknown = 0,
    R32G32B32A32Float = 2,
    R32G32B32Float = 6,
    R16G16B16A16Float = 10,
    R32G32Float = 16,
    R10G10B10A2Unorm = 24,
    R11G11B10Float = 26,
    R8G8B8A8Unorm = 28,
    R8G8B8A8UnormSrgb = 29,
    D32Float = 40,
    R32Float = 41,
    R32Uint = 42,
    D24UnormS8Uint = 45,
    R8G8Snorm = 51,
    D16Unorm = 55,
    R16Uint = 57,
    BC1Unorm = 71,
    BC1UnormSrgb = 72,
    BC2Unorm = 74,
    BC2UnormSrgb = 75,
    BC3Unorm = 77,
    BC3UnormSrgb = 78,
    BC4Unorm = 80,
    BC5Unorm = 83,
    B5G5R5A1Unorm = 86,
    B8G8R8A8Unorm = 87,
    B8G8R8A8UnormSrgb = 91,
    BC7Unorm = 98,
    BC7UnormSrgb = 99,
    B4G4R4A4Unorm = 115,
};

// Bytes per texel, or per 4x4 block for block-compressed formats; 0 for unknown formats.
std::uint32_t FormatUnitBytes(Format format);
bool FormatIsBlockCompressed(Format format);

enum class HeapType : std::uint32_t
{
    Default = 1,
    Upload = 2,
    Readback = 3,
};

enum class ResourceDimension : std::uint32_t
{
    Buffer = 1,
    Texture2D = 3,
};

enum class TextureLayout : std::uint32_t
{
    Unknown = 0,
    RowMajor = 1,
};

enum ResourceFlags : std::uint32_t
{
    kResourceFlagNone = 0,
    kResourceFlagAllowRenderTarget = 0x1,
    kResourceFlagAllowDepthStencil = 0x2,
};

// D3D12_RESOURCE_STATES bits.
enum ResourceStates : std::uint32_t
{
    kStateCommon = 0,
    kStatePresent = 0,
    kStateVertexAndConstantBuffer = 0x1,
    kStateIndexBuffer = 0x2,
    kStateRenderTarget = 0x4,
    kStateDepthWrite = 0x10,
    kStateDepthRead = 0x20,
    kStateNonPixelShaderResource = 0x40,
    kStatePixelShaderResource = 0x80,
    kStateCopyDest = 0x400,
    kStateCopySource = 0x800,
    kStateResolveDest = 0x1000,
    kStateResolveSource = 0x2000,
    kStateGenericRead = 0xAC3,
};

struct ResourceDesc
{
    ResourceDimension dimension = ResourceDimension::Buffer;
    std::uint64_t alignment = 0;
    std::uint64_t width = 0;
    std::uint32_t height = 1;
    std::uint16_t depthOrArraySize = 1;
    std::uint16_t mipLevels = 1;
    Format format = Format::Unknown;
    std::uint32_t sampleCount = 1;
    std::uint32_t sampleQuality = 0;
    TextureLayout layout = TextureLayout::Unknown;
    std::uint32_t flags = kResourceFlagNone;

    static ResourceDesc Buffer(std::uint64_t size);
    static ResourceDesc Texture2D(Format format, std::uint64_t width, std::uint32_t height,
                                  std::uint16_t mipLevels = 1, std::uint32_t flags = kResourceFlagNone,
                                  std::uint32_t sampleCount = 1);
};

struct ClearValue
{
    Format format = Format::Unknown;
    std::array<float, 4> color{};
    float depth = 1.0f;
    std::uint8_t stencil = 0;
};

struct SubresourceFootprint
{
    Format format = Format::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t rowPitch = 0;
};

struct PlacedSubresourceFootprint
{
    std::uint64_t offset = 0;
    SubresourceFootprint footprint;
};

inline constexpr std::uint32_t kTextureDataPitchAlignment = 256;
inline constexpr std::uint32_t kTextureDataPlacementAlignment = 512;

// The copy layout of a resource's subresources exactly as Direct3D 12 computes it: rows
// padded to 256 bytes, each subresource placed on a 512-byte boundary. Any output may be
// null. An invalid description reports ~0 as the total size.
void GetCopyableFootprints(const ResourceDesc& desc, std::uint32_t firstSubresource,
                           std::uint32_t numSubresources, std::uint64_t baseOffset,
                           PlacedSubresourceFootprint* layouts, std::uint32_t* numRows,
                           std::uint64_t* rowSizeInBytes, std::uint64_t* totalBytes);

struct Range
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

// One subresource's texels in CPU memory for Device::writeTexture: rows rowPitch bytes
// apart, each as long as the subresource's copyable row (block rows for compressed formats).
struct SubresourceData
{
    const void* data = nullptr;
    std::uint64_t rowPitch = 0;
};

using GpuVirtualAddress = std::uint64_t;

class Resource
{
  public:
    virtual ~Resource() = default;
    virtual const ResourceDesc& desc() const = 0;
    // Buffers on the upload and readback heaps only. A null read range means "all of it";
    // an empty one that the CPU reads nothing.
    virtual HRESULT map(std::uint32_t subresource, const Range* readRange, void** data) = 0;
    virtual void unmap(std::uint32_t subresource, const Range* writtenRange) = 0;
    virtual GpuVirtualAddress gpuVirtualAddress() const = 0;
};

// ---- descriptors ---------------------------------------------------------------------

enum class DescriptorHeapType : std::uint32_t
{
    CbvSrvUav = 0,
    Sampler = 1,
    Rtv = 2,
    Dsv = 3,
};

struct DescriptorHeapDesc
{
    DescriptorHeapType type = DescriptorHeapType::CbvSrvUav;
    std::uint32_t numDescriptors = 0;
    bool shaderVisible = false;
};

struct CpuDescriptorHandle
{
    std::uintptr_t ptr = 0;
};

struct GpuDescriptorHandle
{
    std::uint64_t ptr = 0;
};

class DescriptorHeap
{
  public:
    virtual ~DescriptorHeap() = default;
    virtual const DescriptorHeapDesc& desc() const = 0;
    virtual CpuDescriptorHandle cpuStart() const = 0;
    virtual GpuDescriptorHandle gpuStart() const = 0;
};

struct ShaderResourceViewDesc
{
    Format format = Format::Unknown;
    std::uint32_t mostDetailedMip = 0;
    std::uint32_t mipLevels = ~0u; // all
    // 0: a 2D view of the first slice; otherwise a 2D array view of that many slices.
    std::uint32_t arraySize = 0;
};

struct ConstantBufferViewDesc
{
    GpuVirtualAddress bufferLocation = 0;
    std::uint32_t sizeInBytes = 0;
};

enum class Filter : std::uint32_t
{
    MinMagMipPoint = 0,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
    Anisotropic = 0x55,
};

enum class AddressMode : std::uint32_t
{
    Wrap = 1,
    Mirror = 2,
    Clamp = 3,
    Border = 4,
};

enum class ComparisonFunc : std::uint32_t
{
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class ShaderVisibility : std::uint32_t
{
    All = 0,
    Vertex = 1,
    Pixel = 5,
};

struct StaticSamplerDesc
{
    Filter filter = Filter::MinMagMipLinear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    float mipLodBias = 0.0f;
    std::uint32_t maxAnisotropy = 1;
    ComparisonFunc comparisonFunc = ComparisonFunc::Never;
    float minLod = 0.0f;
    float maxLod = 1000.0f;
    std::uint32_t shaderRegister = 0;
    std::uint32_t registerSpace = 0;
    ShaderVisibility visibility = ShaderVisibility::All;
};

// ---- root signatures -----------------------------------------------------------------

enum class RootParameterType : std::uint32_t
{
    DescriptorTable = 0,
    Constants32Bit = 1,
    Cbv = 2,
    Srv = 3,
};

enum class DescriptorRangeType : std::uint32_t
{
    Srv = 0,
    Uav = 1,
    Cbv = 2,
    Sampler = 3,
};

inline constexpr std::uint32_t kDescriptorRangeOffsetAppend = 0xFFFFFFFFu;

struct DescriptorRange
{
    DescriptorRangeType type = DescriptorRangeType::Srv;
    std::uint32_t numDescriptors = 1;
    std::uint32_t baseShaderRegister = 0;
    std::uint32_t registerSpace = 0;
    std::uint32_t offsetInDescriptorsFromTableStart = kDescriptorRangeOffsetAppend;
};

struct RootParameter
{
    RootParameterType type = RootParameterType::Constants32Bit;
    std::vector<DescriptorRange> ranges; // DescriptorTable
    std::uint32_t shaderRegister = 0;    // Constants32Bit, Cbv, Srv
    std::uint32_t registerSpace = 0;     // Constants32Bit, Cbv, Srv
    std::uint32_t num32BitValues = 0;    // Constants32Bit
    ShaderVisibility visibility = ShaderVisibility::All;
};

enum RootSignatureFlags : std::uint32_t
{
    kRootSignatureFlagNone = 0,
    kRootSignatureFlagAllowInputAssemblerInputLayout = 0x1,
};

struct RootSignatureDesc
{
    std::vector<RootParameter> parameters;
    std::vector<StaticSamplerDesc> staticSamplers;
    std::uint32_t flags = kRootSignatureFlagNone;
};

// An opaque byte blob: serialized root signatures and compiled shaders.
struct Blob
{
    std::vector<std::uint8_t> bytes;
};

// D3D12SerializeRootSignature (version 1): checks the description and writes it as bytes
// that Device::createRootSignature accepts.
HRESULT SerializeRootSignature(const RootSignatureDesc& desc, Blob& serialized);

class RootSignature
{
  public:
    virtual ~RootSignature() = default;
};

// ---- pipeline state ------------------------------------------------------------------

enum class Blend : std::uint32_t
{
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
};

enum class BlendOp : std::uint32_t
{
    Add = 1,
    Subtract = 2,
    RevSubtract = 3,
    Min = 4,
    Max = 5,
};

struct RenderTargetBlendDesc
{
    bool blendEnable = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlendAlpha = Blend::One;
    Blend destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    std::uint8_t writeMask = 0xF;
};

enum class FillMode : std::uint32_t
{
    Wireframe = 2,
    Solid = 3,
};

enum class CullMode : std::uint32_t
{
    None = 1,
    Front = 2,
    Back = 3,
};

struct RasterizerDesc
{
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    bool frontCounterClockwise = false;
    std::int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
};

struct DepthStencilDesc
{
    bool depthEnable = false;
    bool depthWrite = false;
    ComparisonFunc depthFunc = ComparisonFunc::Less;
};

enum class InputClassification : std::uint32_t
{
    PerVertex = 0,
    PerInstance = 1,
};

inline constexpr std::uint32_t kAppendAlignedElement = 0xFFFFFFFFu;

struct InputElementDesc
{
    std::string semanticName;
    std::uint32_t semanticIndex = 0;
    Format format = Format::Unknown;
    std::uint32_t inputSlot = 0;
    std::uint32_t alignedByteOffset = kAppendAlignedElement;
    InputClassification inputSlotClass = InputClassification::PerVertex;
    std::uint32_t instanceDataStepRate = 0;
};

enum class PrimitiveTopologyType : std::uint32_t
{
    Line = 2,
    Triangle = 3,
};

enum class PrimitiveTopology : std::uint32_t
{
    LineList = 2,
    TriangleList = 4,
    TriangleStrip = 5,
};

struct GraphicsPipelineStateDesc
{
    const RootSignature* rootSignature = nullptr;
    const Blob* vs = nullptr;
    const Blob* ps = nullptr;
    std::array<RenderTargetBlendDesc, 8> blend{};
    bool alphaToCoverage = false;
    RasterizerDesc rasterizer;
    DepthStencilDesc depthStencil;
    std::vector<InputElementDesc> inputLayout;
    PrimitiveTopologyType topologyType = PrimitiveTopologyType::Triangle;
    std::uint32_t numRenderTargets = 1;
    std::array<Format, 8> rtvFormats{};
    Format dsvFormat = Format::Unknown;
    std::uint32_t sampleCount = 1;
};

class PipelineState
{
  public:
    virtual ~PipelineState() = default;
    // Makes now what the first draw with the state would otherwise make (a backend that builds
    // its pipelines on first use compiles them here), so that a worker can take that cost off
    // the thread that draws. Safe from any thread, also while the state is drawn with; a
    // failure is left for the draws to meet, as without the call.
    virtual void prepare() {}
};

// ---- queries -------------------------------------------------------------------------

enum class QueryHeapType : std::uint32_t
{
    Occlusion = 0,
    Timestamp = 1,
    PipelineStatistics = 2,
};

enum class QueryType : std::uint32_t
{
    Occlusion = 0,
    BinaryOcclusion = 1,
    Timestamp = 2,
    PipelineStatistics = 3,
};

// D3D12_PREDICATION_OP: EqualZero skips the predicated commands when the 64-bit value is 0.
enum class PredicationOp : std::uint32_t
{
    EqualZero = 0,
    NotEqualZero = 1,
};

struct QueryHeapDesc
{
    QueryHeapType type = QueryHeapType::Occlusion;
    std::uint32_t count = 0;
};

// D3D12_QUERY_DATA_PIPELINE_STATISTICS, 11 counters in this order.
struct PipelineStatistics
{
    std::uint64_t iaVertices = 0;
    std::uint64_t iaPrimitives = 0;
    std::uint64_t vsInvocations = 0;
    std::uint64_t gsInvocations = 0;
    std::uint64_t gsPrimitives = 0;
    std::uint64_t cInvocations = 0;
    std::uint64_t cPrimitives = 0;
    std::uint64_t psInvocations = 0;
    std::uint64_t hsInvocations = 0;
    std::uint64_t dsInvocations = 0;
    std::uint64_t csInvocations = 0;
};
static_assert(sizeof(PipelineStatistics) == 88);

class QueryHeap
{
  public:
    virtual ~QueryHeap() = default;
};

// ---- commands ------------------------------------------------------------------------

struct Viewport
{
    float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

struct Rect
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct VertexBufferView
{
    GpuVirtualAddress bufferLocation = 0;
    std::uint32_t sizeInBytes = 0;
    std::uint32_t strideInBytes = 0;
};

struct IndexBufferView
{
    GpuVirtualAddress bufferLocation = 0;
    std::uint32_t sizeInBytes = 0;
    Format format = Format::R32Uint;
};

inline constexpr std::uint32_t kAllSubresources = 0xFFFFFFFFu;

struct TransitionBarrier
{
    Resource* resource = nullptr;
    std::uint32_t subresource = kAllSubresources;
    std::uint32_t stateBefore = kStateCommon;
    std::uint32_t stateAfter = kStateCommon;
};

// D3D12_BOX: a half-open region of a subresource (right, bottom and back are exclusive).
struct Box
{
    std::uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

// D3D12_TEXTURE_COPY_LOCATION: a subresource of a texture, or a placed footprint of a buffer.
struct TextureCopyLocation
{
    Resource* resource = nullptr;
    bool placed = false;
    std::uint32_t subresourceIndex = 0;
    PlacedSubresourceFootprint placedFootprint;

    static TextureCopyLocation Subresource(Resource* r, std::uint32_t index)
    {
        TextureCopyLocation l;
        l.resource = r;
        l.subresourceIndex = index;
        return l;
    }
    static TextureCopyLocation Placed(Resource* r, const PlacedSubresourceFootprint& f)
    {
        TextureCopyLocation l;
        l.resource = r;
        l.placed = true;
        l.placedFootprint = f;
        return l;
    }
};

class CommandAllocator
{
  public:
    virtual ~CommandAllocator() = default;
    // Frees everything recorded with it; the lists recorded with it must have completed.
    virtual HRESULT reset() = 0;
};

class CommandList
{
  public:
    virtual ~CommandList() = default;
    virtual HRESULT close() = 0;
    virtual HRESULT reset(CommandAllocator& allocator, PipelineState* initial) = 0;

    virtual void resourceBarrier(const TransitionBarrier* barriers, std::uint32_t count) = 0;
    void transition(Resource& r, std::uint32_t before, std::uint32_t after)
    {
        TransitionBarrier b{&r, kAllSubresources, before, after};
        resourceBarrier(&b, 1);
    }
    virtual void copyBufferRegion(Resource& dst, std::uint64_t dstOffset, Resource& src,
                                  std::uint64_t srcOffset, std::uint64_t bytes) = 0;
    // A null source box copies the whole source subresource (or footprint). A box selects
    // part of it; for a placed footprint source it is in texels of that footprint.
    virtual void copyTextureRegion(const TextureCopyLocation& dst, std::uint32_t dstX, std::uint32_t dstY,
                                   std::uint32_t dstZ, const TextureCopyLocation& src,
                                   const Box* sourceBox = nullptr) = 0;

    virtual void clearRenderTargetView(CpuDescriptorHandle rtv, const std::array<float, 4>& color) = 0;
    virtual void clearDepthStencilView(CpuDescriptorHandle dsv, float depth) = 0;
    virtual void omSetRenderTargets(std::uint32_t count, const CpuDescriptorHandle* rtvs,
                                    const CpuDescriptorHandle* dsv) = 0;
    virtual void rsSetViewports(std::uint32_t count, const Viewport* viewports) = 0;
    virtual void rsSetScissorRects(std::uint32_t count, const Rect* rects) = 0;

    virtual void setPipelineState(PipelineState& pipeline) = 0;
    virtual void setGraphicsRootSignature(RootSignature& rootSignature) = 0;
    virtual void setDescriptorHeaps(std::uint32_t count, DescriptorHeap* const* heaps) = 0;
    virtual void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count,
                                               const void* values, std::uint32_t destOffset) = 0;
    virtual void setGraphicsRootDescriptorTable(std::uint32_t parameter, GpuDescriptorHandle base) = 0;
    virtual void setGraphicsRootConstantBufferView(std::uint32_t parameter, GpuVirtualAddress address) = 0;
    // A root SRV reaches an HLSL StructuredBuffer or ByteAddressBuffer (as in Direct3D 12, a
    // typed Buffer<T> cannot be a root view); the view runs from the address to the buffer's end.
    virtual void setGraphicsRootShaderResourceView(std::uint32_t parameter, GpuVirtualAddress address) = 0;
    virtual void iaSetPrimitiveTopology(PrimitiveTopology topology) = 0;
    virtual void iaSetVertexBuffers(std::uint32_t startSlot, std::uint32_t count,
                                    const VertexBufferView* views) = 0;
    virtual void iaSetIndexBuffer(const IndexBufferView* view) = 0;
    virtual void drawInstanced(std::uint32_t vertexCount, std::uint32_t instanceCount,
                               std::uint32_t startVertex, std::uint32_t startInstance) = 0;
    virtual void drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount,
                                      std::uint32_t startIndex, std::int32_t baseVertex,
                                      std::uint32_t startInstance) = 0;

    virtual void beginQuery(QueryHeap& heap, QueryType type, std::uint32_t index) = 0;
    virtual void endQuery(QueryHeap& heap, QueryType type, std::uint32_t index) = 0;
    virtual void resolveQueryData(QueryHeap& heap, QueryType type, std::uint32_t start, std::uint32_t count,
                                  Resource& destination, std::uint64_t offset) = 0;
    // Draws and clears recorded until predication is switched off again (a null buffer) are
    // skipped when the 64-bit value at offset in buffer (a resolved occlusion query) meets op.
    // Returns whether the device predicates; where it cannot, the commands are recorded
    // unconditionally (the picture is the same, only the skipped work is not saved).
    virtual bool setPredication(Resource* /*buffer*/, std::uint64_t /*offset*/, PredicationOp /*op*/)
    {
        return false;
    }
    // ResolveSubresource: averages the samples of a multisampled subresource (in the
    // resolve-source state) into a single-sampled one of the same size (resolve-destination
    // state). Both must have the given format.
    virtual void resolveSubresource(Resource& /*destination*/, std::uint32_t /*destinationSubresource*/,
                                    Resource& /*source*/, std::uint32_t /*sourceSubresource*/, Format /*format*/)
    {
    }
};

// A waitable event (the Win32 event a fence signals).
class Event
{
  public:
    virtual ~Event() = default;
    // True when signalled within the timeout (a negative timeout waits without limit).
    virtual bool wait(std::chrono::milliseconds timeout) = 0;
};

class Fence
{
  public:
    virtual ~Fence() = default;
    virtual std::uint64_t completedValue() const = 0;
    // The event becomes signalled once the fence reaches the value.
    virtual HRESULT setEventOnCompletion(std::uint64_t value, Event& event) = 0;
    virtual HRESULT signal(std::uint64_t value) = 0; // from the CPU
};

enum class CommandListType : std::uint32_t
{
    Direct = 0,
};

// What executed command lists recorded: their draws and their pipeline changes (a draw whose
// pipeline differs from the one bound before it in its list). Direct3D 12 counts nothing of the
// kind; the layer keeps these for the run report and the benchmarks.
struct RecordedWork
{
    std::uint64_t drawCalls = 0;
    std::uint64_t pipelineChanges = 0;
};

class CommandQueue
{
  public:
    virtual ~CommandQueue() = default;
    virtual HRESULT executeCommandLists(std::uint32_t count, CommandList* const* lists) = 0;
    // The work of every list executed on the queue so far.
    virtual RecordedWork executedWork() const { return {}; }
    virtual HRESULT signal(Fence& fence, std::uint64_t value) = 0;
    virtual HRESULT getTimestampFrequency(std::uint64_t* frequency) const = 0;

    // Replay of a presented frame, so that its draw list can be timed without the program that
    // recorded it (Direct3D 12 has nothing of the kind). From keepFramesForReplay on, the lists
    // begun on the queue's device may be submitted more than once, also while still pending,
    // and the queue remembers the lists executed on it between the last two presents of a swap
    // chain on it. replayLastFrame submits that frame's lists again, as they were recorded,
    // `frames` times, with at most framesInFlight submissions pending at once (as a frame
    // latency would allow), and returns once all have completed: no recording, no present. The
    // frame's allocators must not have been reset or destroyed since (kDxgiInvalidCall
    // otherwise, as without a kept frame or when one of its lists was begun before keeping
    // started), and nothing the lists use may be changed or destroyed until the call returns.
    virtual HRESULT keepFramesForReplay() { return kDxgiUnsupported; }
    virtual HRESULT replayLastFrame(std::uint32_t frames, std::uint32_t framesInFlight)
    {
        (void)frames;
        (void)framesInFlight;
        return kDxgiUnsupported;
    }
};

// ---- device --------------------------------------------------------------------------

// What the chosen device can do, filled once when the device is created.
struct Capabilities
{
    std::uint32_t maxPushConstantBytes = 0;
    std::uint32_t colorSampleCounts = 0; // bit n set: 2^n samples
    bool blockCompression = false;
    bool preciseOcclusion = false;
    bool pipelineStatistics = false;
    bool timestamps = false;
    bool descriptorIndexing = false;
    bool predication = false; // CommandList::setPredication skips work on the GPU
    double timestampPeriodNs = 0.0;
    bool headless = false; // no presentation surface support was asked for
};

enum class MessageSeverity : std::uint32_t
{
    Corruption = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Message = 4,
};

struct DebugMessage
{
    MessageSeverity severity = MessageSeverity::Info;
    std::string description;
};

// The debug layer's message store (ID3D12InfoQueue): validation messages of the device.
class InfoQueue
{
  public:
    virtual ~InfoQueue() = default;
    virtual HRESULT setMessageCountLimit(std::uint64_t limit) = 0;
    virtual std::uint64_t numMessagesDiscardedByMessageCountLimit() const = 0;
    virtual std::uint64_t numStoredMessages() const = 0;
    virtual HRESULT getMessage(std::uint64_t index, DebugMessage& message) const = 0;
    virtual void clearStoredMessages() = 0;
};

class Device
{
  public:
    virtual ~Device() = default;
    virtual const Capabilities& capabilities() const = 0;
    virtual HRESULT deviceRemovedReason() const = 0;
    virtual InfoQueue* infoQueue() = 0; // null without the debug layer

    virtual HRESULT createCommandQueue(CommandListType type, std::unique_ptr<CommandQueue>& out) = 0;
    virtual HRESULT createCommandAllocator(CommandListType type, std::unique_ptr<CommandAllocator>& out) = 0;
    // The list is created open, recording with the allocator.
    virtual HRESULT createCommandList(CommandListType type, CommandAllocator& allocator,
                                      std::unique_ptr<CommandList>& out) = 0;
    virtual HRESULT createFence(std::uint64_t initialValue, std::unique_ptr<Fence>& out) = 0;
    virtual HRESULT createCommittedResource(HeapType heap, const ResourceDesc& desc,
                                            std::uint32_t initialState, const ClearValue* clear,
                                            std::unique_ptr<Resource>& out) = 0;
    virtual HRESULT createDescriptorHeap(const DescriptorHeapDesc& desc,
                                         std::unique_ptr<DescriptorHeap>& out) = 0;
    virtual std::uint32_t descriptorHandleIncrementSize(DescriptorHeapType type) const = 0;
    virtual void createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                          CpuDescriptorHandle destination) = 0;
    virtual void createConstantBufferView(const ConstantBufferViewDesc& desc,
                                          CpuDescriptorHandle destination) = 0;
    virtual void createRenderTargetView(Resource* resource, CpuDescriptorHandle destination) = 0;
    virtual void createDepthStencilView(Resource* resource, CpuDescriptorHandle destination) = 0;
    virtual HRESULT createRootSignature(std::uint32_t nodeMask, const void* data, std::size_t size,
                                        std::unique_ptr<RootSignature>& out) = 0;
    virtual HRESULT createGraphicsPipelineState(const GraphicsPipelineStateDesc& desc,
                                                std::unique_ptr<PipelineState>& out) = 0;
    virtual HRESULT createQueryHeap(const QueryHeapDesc& desc, std::unique_ptr<QueryHeap>& out) = 0;
    // Fills count subresources of a texture from firstSubresource on from the CPU. The texels
    // reach the texture ahead of any work given to the queue after this call, and the CPU data
    // may go as soon as it returns. The texture must be in the copy-destination state and
    // stays in it. No command list or upload buffer of the caller's is involved: the device's
    // own upload memory goes as soon as the queue has made the copy, not a frame later.
    virtual HRESULT writeTexture(Resource& texture, std::uint32_t firstSubresource, std::uint32_t count,
                                 const SubresourceData* data) = 0;
    // Sets every texel of every subresource of a texture to zero, in the same order as
    // writeTexture and with the same state rules, without any CPU copy of the texels: a
    // texture that starts blank costs no upload memory. Block-compressed formats are refused.
    virtual HRESULT zeroTexture(Resource& texture) = 0;
    // CheckFeatureSupport(MULTISAMPLE_QUALITY_LEVELS): how many quality levels a texture of the
    // format has at the sample count when used as the layer makes it (render target or depth,
    // sampled, copied); 0 when that count is not supported. One sample always has one level.
    virtual std::uint32_t multisampleQualityLevels(Format format, std::uint32_t sampleCount) const
    {
        (void)format;
        return sampleCount == 1 || (capabilities().colorSampleCounts & sampleCount) != 0 ? 1 : 0;
    }
};

std::unique_ptr<Event> CreateEvent();

// ---- factory, adapters, swap chains --------------------------------------------------

inline constexpr std::uint32_t kAdapterFlagSoftware = 2;

struct AdapterDesc
{
    std::string description; // UTF-8
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint64_t dedicatedVideoMemory = 0;
    std::uint32_t flags = 0;
};

// DXGI_MEMORY_SEGMENT_GROUP: the adapter's own memory, or the system memory it reaches.
enum class MemorySegmentGroup : std::uint32_t
{
    Local = 0,
    NonLocal = 1,
};

// DXGI_QUERY_VIDEO_MEMORY_INFO: this process's use of a segment group and the budget the
// system gives it, in bytes. Reservations are not kept here (always 0).
struct VideoMemoryInfo
{
    std::uint64_t budget = 0;
    std::uint64_t currentUsage = 0;
    std::uint64_t availableForReservation = 0;
    std::uint64_t currentReservation = 0;
};

class Adapter
{
  public:
    virtual ~Adapter() = default;
    virtual HRESULT getDesc(AdapterDesc& desc) const = 0;
    // The user-mode driver version as four 16-bit parts, most significant first.
    virtual HRESULT userModeDriverVersion(std::uint64_t& version) const = 0;
    // IDXGIAdapter3::QueryVideoMemoryInfo. kNoInterface when the adapter cannot tell (the
    // interface is missing), kInvalidArg for a node other than 0.
    virtual HRESULT queryVideoMemoryInfo(std::uint32_t node, MemorySegmentGroup group,
                                         VideoMemoryInfo& info) const = 0;
};

inline constexpr std::uint32_t kSwapChainFlagFrameLatencyWaitableObject = 0x40;
inline constexpr std::uint32_t kSwapChainFlagAllowTearing = 0x800;
inline constexpr std::uint32_t kPresentAllowTearing = 0x200;

struct SwapChainDesc
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Format format = Format::R8G8B8A8Unorm;
    std::uint32_t bufferCount = 2;
    std::uint32_t flags = 0;
};

class SwapChain
{
  public:
    virtual ~SwapChain() = default;
    virtual std::uint32_t currentBackBufferIndex() const = 0;
    virtual HRESULT getBuffer(std::uint32_t index, Resource** buffer) = 0;
    // Buffers are handed to the queue in the PRESENT state.
    virtual HRESULT present(std::uint32_t syncInterval, std::uint32_t flags) = 0;
    // All references to the old buffers must be gone and the queue idle.
    virtual HRESULT resizeBuffers(std::uint32_t bufferCount, std::uint32_t width, std::uint32_t height,
                                  Format format, std::uint32_t flags) = 0;
    virtual HRESULT setMaximumFrameLatency(std::uint32_t frames) = 0;
    virtual std::uint32_t maximumFrameLatency() const = 0;
    // Signalled while fewer than the maximum latency of presented frames are still queued.
    virtual Event* frameLatencyWaitableObject() = 0;
    virtual const SwapChainDesc& desc() const = 0;
    // Offscreen chains: the buffer the last present showed (kept for readback), or ~0u.
    virtual std::uint32_t lastPresentedBufferIndex() const = 0;
};

enum class GpuPreference : std::uint32_t
{
    Unspecified = 0,
    MinimumPower = 1,
    HighPerformance = 2,
};

enum class Feature : std::uint32_t
{
    PresentAllowTearing = 0,
};

class Factory
{
  public:
    virtual ~Factory() = default;
    virtual HRESULT enumAdapterByGpuPreference(std::uint32_t index, GpuPreference preference,
                                               std::unique_ptr<Adapter>& out) = 0;
    // The software adapter (lavapipe here).
    virtual HRESULT enumWarpAdapter(std::unique_ptr<Adapter>& out) = 0;
    virtual HRESULT createDevice(Adapter& adapter, std::unique_ptr<Device>& out) = 0;
    virtual HRESULT checkFeatureSupport(Feature feature, bool& supported) = 0;
    // A chain on a native window: an SDL_Window*, opaque here.
    virtual HRESULT createSwapChainForWindow(CommandQueue& queue, void* nativeWindow,
                                             const SwapChainDesc& desc, std::unique_ptr<SwapChain>& out) = 0;
    // A chain with no window: presenting keeps the image for readback.
    virtual HRESULT createOffscreenSwapChain(CommandQueue& queue, const SwapChainDesc& desc,
                                             std::unique_ptr<SwapChain>& out) = 0;
};

inline constexpr std::uint32_t kCreateFactoryDebug = 1;

// Creates the factory. With kCreateFactoryDebug the validation layers are on and every
// device created from it has an InfoQueue; kDxgiUnsupported when they are not installed.
HRESULT CreateFactory(std::uint32_t flags, std::unique_ptr<Factory>& out);

// For a process that will only ever use the software adapter: points the Vulkan loader at the
// software rasteriser's driver alone, so that creating the factory does not load (and
// initialise) every hardware driver installed. It sets the loader's VK_DRIVER_FILES for this
// process and its children, so call it before any thread starts. It does nothing, and returns
// false, when the environment already chooses the drivers or no such driver is installed.
bool LimitToSoftwareDriver();
// The software rasteriser's driver manifest LimitToSoftwareDriver would choose for this machine
// and environment; empty when none is installed. The benchmarks give their plain Vulkan floor the
// same single driver, so that both sides pay for the same driver set.
std::string SoftwareDriverManifest();

} // namespace platform::gpu
