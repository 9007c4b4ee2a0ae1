#pragma once
// The Vulkan objects behind the GPU interface. Private to platform/gpu: only the layer's own
// .cpp files include this header (and with it the Vulkan headers).

#include "platform/gpu/gpu.h"

#include "platform/gpu/vulkan/vk_command_memory.h"
#include "platform/gpu/vulkan/vk_loader.h"
#include "platform/gpu/vulkan/vk_written_sets.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform::gpu::vk
{

class VulkanDevice;
class VulkanResource;

// The one mapping from VkResult to the HRESULT the callers print, and its text.
HRESULT HresultFromVkResult(VkResult result);
std::string VkResultText(VkResult result);

VkFormat ToVkFormat(Format format);

// Whether the physical device lists the device extension.
bool DeviceListsExtension(VkPhysicalDevice physical, const char* name);

struct InstanceShared
{
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool debug = false;
    bool surfaces = false;
    // The message store of the debug layer; devices created with debug point their InfoQueue here.
    std::mutex messagesLock;
    std::vector<DebugMessage> messages;
    std::uint64_t messageLimit = 1024;
    std::uint64_t discarded = 0;

    ~InstanceShared();
};

class VulkanInfoQueue final : public InfoQueue
{
  public:
    explicit VulkanInfoQueue(std::shared_ptr<InstanceShared> shared) : shared_(std::move(shared)) {}
    HRESULT setMessageCountLimit(std::uint64_t limit) override;
    std::uint64_t numMessagesDiscardedByMessageCountLimit() const override;
    std::uint64_t numStoredMessages() const override;
    HRESULT getMessage(std::uint64_t index, DebugMessage& message) const override;
    void clearStoredMessages() override;

  private:
    std::shared_ptr<InstanceShared> shared_;
};

// Image layout, pipeline stages and accesses of a D3D12 resource state.
struct StateUse
{
    VkImageLayout layout;
    VkPipelineStageFlags2 stages;
    VkAccessFlags2 access;
};
StateUse StateToUse(std::uint32_t state, bool isImage, bool depth);

class VulkanResource final : public Resource
{
  public:
    VulkanResource(VulkanDevice& device, const ResourceDesc& desc, HeapType heap);
    ~VulkanResource() override;

    const ResourceDesc& desc() const override { return desc_; }
    HRESULT map(std::uint32_t subresource, const Range* readRange, void** data) override;
    void unmap(std::uint32_t subresource, const Range* writtenRange) override;
    GpuVirtualAddress gpuVirtualAddress() const override { return address_; }

    HRESULT create(std::uint32_t initialState);

    bool isImage() const { return desc_.dimension != ResourceDimension::Buffer; }
    bool isDepth() const;
    VkImage image() const { return image_; }
    VkBuffer buffer() const { return buffer_; }
    VkFormat vkFormat() const { return format_; }
    // Never the same for two resources of the device: descriptor sets are found by it, as a new
    // resource may get the handles of a destroyed one.
    std::uint64_t serial() const { return serial_; }
    VkImageAspectFlags aspect() const;
    // A linear texture in host-visible memory that no queue work has touched yet (besides its
    // move to its first layout): the CPU may write its texels in place, ahead of any queue work
    // given after.
    bool hostWritable() const { return hostWritable_ && !queueUsed_.load(std::memory_order_acquire); }
    // Queue work (a barrier, a copy, a queued write) now involves the texture: later CPU writes
    // go through the queue, in order with it.
    void markQueueUse() { queueUsed_.store(true, std::memory_order_release); }
    // Writes count subresources from firstSubresource on in place (hostWritable textures).
    HRESULT writeInPlace(std::uint32_t firstSubresource, std::uint32_t count, const SubresourceData* data,
                         const std::uint32_t* rows, const std::uint64_t* rowBytes);
    // Views are owned by the resource and live as long as it does.
    // arrayLayers 0: a 2D view of the first layer; otherwise a 2D array view of that many.
    VkImageView view(VkFormat format, std::uint32_t baseMip, std::uint32_t mipCount,
                     VkImageAspectFlags aspect, std::uint32_t arrayLayers = 0);

  private:
    VulkanDevice& device_;
    ResourceDesc desc_;
    HeapType heap_;
    std::uint64_t serial_ = 0;
    VkImage image_ = VK_NULL_HANDLE;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    void* mapped_ = nullptr;
    bool hostWritable_ = false;
    std::atomic<bool> queueUsed_{false};
    GpuVirtualAddress address_ = 0;
    std::map<std::tuple<VkFormat, std::uint32_t, std::uint32_t, VkImageAspectFlags, std::uint32_t>, VkImageView> views_;
};

// One entry of a CPU-side descriptor heap. Handles are addresses of these records.
struct DescriptorRecord
{
    enum class Kind : std::uint32_t
    {
        Empty,
        Srv,
        Cbv,
        Rtv,
        Dsv,
    };
    Kind kind = Kind::Empty;
    VulkanResource* resource = nullptr;
    VkImageView view = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize range = 0;
    std::uint64_t serial = 0; // the resource's
};

// Zeroed records are empty ones. A large heap (the scene renderer's holds tens of thousands) maps
// fresh zero pages of its own, so that it costs no memory until its records are written: from the
// C heap it would not, since the game raises the heap's mapping threshold for its start and calloc
// then clears reused heap pages, all of them resident. A small one comes from calloc.
static_assert(std::is_trivially_copyable_v<DescriptorRecord> && std::is_aggregate_v<DescriptorRecord>);
class VulkanDescriptorHeap final : public DescriptorHeap
{
  public:
    explicit VulkanDescriptorHeap(const DescriptorHeapDesc& desc);
    ~VulkanDescriptorHeap() override;
    VulkanDescriptorHeap(const VulkanDescriptorHeap&) = delete;
    VulkanDescriptorHeap& operator=(const VulkanDescriptorHeap&) = delete;
    const DescriptorHeapDesc& desc() const override { return desc_; }
    CpuDescriptorHandle cpuStart() const override { return {reinterpret_cast<std::uintptr_t>(records_)}; }
    GpuDescriptorHandle gpuStart() const override
    {
        return {desc_.shaderVisible ? reinterpret_cast<std::uint64_t>(records_) : 0};
    }

  private:
    DescriptorHeapDesc desc_;
    std::size_t mappedBytes_ = 0; // 0: the records came from calloc
    DescriptorRecord* records_ = nullptr;
};

inline DescriptorRecord* RecordAt(std::uint64_t handle)
{
    return reinterpret_cast<DescriptorRecord*>(handle);
}

class VulkanRootSignature final : public RootSignature
{
  public:
    struct Parameter
    {
        RootParameter desc;
        bool pushConstants = false;              // the one root-constant parameter served by push constants
        std::vector<std::uint32_t> spillBinding; // spilled constants / root CBV: (set, binding)
        // Spilled constants and root CBVs are dynamic uniform buffers: the set names the buffer,
        // the bind gives the offset. The place of this one's offset among the bind's, or -1.
        std::int32_t dynamicIndex = -1;
    };
    VulkanRootSignature(VulkanDevice& device) : device_(device) {}
    ~VulkanRootSignature() override;
    HRESULT create(const RootSignatureDesc& desc);

    VulkanDevice& device_;
    RootSignatureDesc desc;
    std::vector<Parameter> parameters;
    std::vector<VkDescriptorSetLayout> setLayouts; // one per register space 0..n-1
    std::vector<std::uint32_t> writtenBindings;    // per set: its bindings other than static samplers
    std::vector<VkSampler> samplers;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::int32_t pushParameter = -1;
    std::uint32_t pushBytes = 0;
    std::uint32_t pushSpace = 0;
    std::uint32_t pushRegister = 0;
    std::uint32_t dynamicCount = 0; // dynamic offsets a bind of all sets takes
};

// Everything vkCreateGraphicsPipelines needs, checked and in Vulkan's terms, kept until the
// pipeline is first drawn with.
struct PipelineRecipe
{
    std::vector<std::uint32_t> vertexCode;
    std::vector<std::uint32_t> pixelCode; // empty: no pixel shader
    std::string vertexEntry;
    std::string pixelEntry;
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkVertexInputBindingDescription> bindings;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    std::array<VkPipelineColorBlendAttachmentState, 8> attachments{};
    std::array<VkFormat, 8> colorFormats{};
    std::uint32_t colorCount = 0;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkFormat stencilFormat = VK_FORMAT_UNDEFINED;
};

// A pipeline state is checked and translated when it is created, and its Vulkan pipeline is
// made the first time a draw uses it. On a software adapter making a pipeline compiles its
// shaders, which is most of what a start costs, and a renderer creates many pipelines that a
// run never draws with.
class VulkanPipelineState final : public PipelineState
{
  public:
    VulkanPipelineState(VulkanDevice& device) : device_(device) {}
    ~VulkanPipelineState() override;
    // The Vulkan pipeline, made on the first call with a layout compatible with the pipeline's
    // root signature (the one bound for the draw); VK_NULL_HANDLE if it could not be made.
    // Safe to call from several threads.
    VkPipeline pipelineFor(VkPipelineLayout layout);
    // The pipeline for the root signature it was created with.
    void prepare() override;

    VulkanDevice& device_;
    const VulkanRootSignature* rootSignature = nullptr;
    std::array<std::uint32_t, 16> strides{}; // per input slot, from the input layout
    bool vertexInput = false;                // reads vertex buffers (their strides are dynamic state then)
    std::unique_ptr<PipelineRecipe> recipe;  // released once the pipeline is made

  private:
    std::mutex lock_;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    bool failed_ = false;
    // The pipeline once made, read without the lock (a list binds pipelines draw after draw).
    std::atomic<VkPipeline> made_{VK_NULL_HANDLE};
};

class VulkanQueryHeap final : public QueryHeap
{
  public:
    VulkanQueryHeap(VulkanDevice& device) : device_(device) {}
    ~VulkanQueryHeap() override;
    VulkanDevice& device_;
    QueryHeapDesc desc;
    VkQueryPool pool = VK_NULL_HANDLE;
};

class VulkanEvent final : public Event
{
  public:
    bool wait(std::chrono::milliseconds timeout) override;
    void setCondition(VkDevice device, VkSemaphore semaphore, std::uint64_t value);

  private:
    std::mutex lock_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkSemaphore semaphore_ = VK_NULL_HANDLE;
    std::uint64_t value_ = 0;
    bool armed_ = false;
};

class VulkanFence final : public Fence
{
  public:
    VulkanFence(VulkanDevice& device) : device_(device) {}
    ~VulkanFence() override;
    HRESULT create(std::uint64_t initial);
    std::uint64_t completedValue() const override;
    HRESULT setEventOnCompletion(std::uint64_t value, Event& event) override;
    HRESULT signal(std::uint64_t value) override;
    VkSemaphore semaphore() const { return semaphore_; }

  private:
    VulkanDevice& device_;
    VkSemaphore semaphore_ = VK_NULL_HANDLE;
};

class VulkanCommandAllocator final : public CommandAllocator
{
  public:
    VulkanCommandAllocator(VulkanDevice& device) : device_(device) {}
    ~VulkanCommandAllocator() override;
    HRESULT create();
    HRESULT reset() override;

    VkCommandBuffer acquireCommandBuffer();
    // A set to write all of whose bindings (but static samplers) are written: one let go by an
    // earlier frame when there is one, else a new one from the pools. whole false: always a new one.
    VkDescriptorSet allocateSet(VkDescriptorSetLayout layout, bool whole);
    // Descriptor sets already written, by what was written into them (the layout first, each
    // resource by its serial): a set is written once and bound again while its contents are the
    // same, in this cycle between resets and the following ones. At a reset the sets the ended
    // cycle did not use are let go for allocateSet to write again; when the device has destroyed
    // a root signature since the last reset, the reset forgets every set instead and empties the
    // pools (a new layout may carry a destroyed one's handle), and until then nothing is reused.
    VkDescriptorSet findSet(const std::vector<std::uint64_t>& contents);
    void keepSet(const std::vector<std::uint64_t>& contents, VkDescriptorSet set);
    struct UniformData
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        std::uint64_t serial = 0;
    };
    // Copies bytes into this allocator's constant ring.
    UniformData pushUniformData(const void* data, std::uint32_t bytes);
    // How often the allocator has been reset, shared with the queue's kept frames: a kept list
    // is still what was recorded while the count is the same and the allocator lives.
    const std::shared_ptr<std::atomic<std::uint64_t>>& resets() const { return resets_; }

    // False from a root signature's destruction anywhere on the device to this allocator's next
    // reset: no set is reused meanwhile.
    bool setsReusable() const;

  private:
    struct RingBuffer
    {
        std::unique_ptr<VulkanResource> resource;
        std::uint8_t* mapped = nullptr;
        VkDeviceSize used = 0;
    };
    VulkanDevice& device_;
    // The pool's host memory (see CommandMemory), made before the pool, which it outlives.
    CommandMemory memory_;
    VkAllocationCallbacks callbacks_{};
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> buffers_;
    std::size_t nextBuffer_ = 0;
    std::vector<VkDescriptorPool> descriptorPools_;
    std::size_t currentPool_ = 0;
    std::vector<RingBuffer> rings_;
    std::size_t currentRing_ = 0;
    WrittenSetTable writtenSets_;
    std::uint64_t cycle_ = 0;
    std::uint64_t rootsGeneration_ = 0; // the device's destroyed root signature count at the last reset
    // The sets let go, by layout, and the scratch list a reset gathers them in.
    std::vector<std::pair<VkDescriptorSetLayout, std::vector<VkDescriptorSet>>> freeSets_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> droppedSets_;
    std::shared_ptr<std::atomic<std::uint64_t>> resets_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

class VulkanCommandList;

class VulkanCommandQueue final : public CommandQueue
{
  public:
    VulkanCommandQueue(VulkanDevice& device) : device_(device) {}
    ~VulkanCommandQueue() override { flush(); }
    HRESULT executeCommandLists(std::uint32_t count, CommandList* const* lists) override;
    RecordedWork executedWork() const override
    {
        return {executedDraws_.load(std::memory_order_relaxed), executedPipelineChanges_.load(std::memory_order_relaxed)};
    }
    HRESULT signal(Fence& fence, std::uint64_t value) override;
    HRESULT getTimestampFrequency(std::uint64_t* frequency) const override;
    HRESULT keepFramesForReplay() override;
    HRESULT replayLastFrame(std::uint32_t frames, std::uint32_t framesInFlight) override;
    // A swap chain on this queue presented: the lists executed since the last present are the
    // kept frame (while keeping).
    void framePresented();
    // Work is handed to Vulkan in as few submissions as the callers allow: executed lists and
    // signals wait in a batch that the next fence signal, window present or wait sends.
    void addSignal(VkSemaphore semaphore, std::uint64_t value);
    HRESULT flush(VkSemaphore binary = VK_NULL_HANDLE);
    // Sends the waiting batch with one more command buffer of the layer's own at its end (a
    // window chain's copy to the screen), signalling binary and the fence when it is done.
    HRESULT submitWithBatch(VkCommandBuffer commandBuffer, VkSemaphore binary, VkFence fence);
    VulkanDevice& device() { return device_; }

  private:
    HRESULT flushLocked(VkSemaphore binary, VkFence fence = VK_NULL_HANDLE);

    VulkanDevice& device_;
    std::mutex batchLock_;
    std::vector<VkCommandBufferSubmitInfo> pendingLists_;
    std::vector<VkSemaphoreSubmitInfo> pendingSignals_;
    std::atomic<std::uint64_t> executedDraws_{0};
    std::atomic<std::uint64_t> executedPipelineChanges_{0};
    // An executed list as replay needs it: its buffer, whether it may be submitted again, and
    // its allocator's reset count then.
    struct KeptList
    {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        bool replayable = false;
        std::weak_ptr<std::atomic<std::uint64_t>> allocatorResets;
        std::uint64_t resetsWhenExecuted = 0;
    };
    bool keepingFrames_ = false; // under batchLock_, as the two lists
    std::vector<KeptList> currentFrame_;
    std::vector<KeptList> lastFrame_;
};

class VulkanDevice final : public Device
{
  public:
    VulkanDevice(std::shared_ptr<InstanceShared> shared, VkPhysicalDevice physical);
    ~VulkanDevice() override;
    HRESULT create();

    const Capabilities& capabilities() const override { return caps_; }
    HRESULT deviceRemovedReason() const override { return lost_ ? kDxgiDeviceHung : kOk; }
    InfoQueue* infoQueue() override { return infoQueue_.get(); }

    HRESULT createCommandQueue(CommandListType type, std::unique_ptr<CommandQueue>& out) override;
    HRESULT createCommandAllocator(CommandListType type, std::unique_ptr<CommandAllocator>& out) override;
    HRESULT createCommandList(CommandListType type, CommandAllocator& allocator,
                              std::unique_ptr<CommandList>& out) override;
    HRESULT createFence(std::uint64_t initialValue, std::unique_ptr<Fence>& out) override;
    HRESULT createCommittedResource(HeapType heap, const ResourceDesc& desc, std::uint32_t initialState,
                                    const ClearValue* clear, std::unique_ptr<Resource>& out) override;
    HRESULT createDescriptorHeap(const DescriptorHeapDesc& desc,
                                 std::unique_ptr<DescriptorHeap>& out) override;
    std::uint32_t descriptorHandleIncrementSize(DescriptorHeapType type) const override;
    void createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                  CpuDescriptorHandle destination) override;
    void createConstantBufferView(const ConstantBufferViewDesc& desc,
                                  CpuDescriptorHandle destination) override;
    void createRenderTargetView(Resource* resource, CpuDescriptorHandle destination) override;
    void createDepthStencilView(Resource* resource, CpuDescriptorHandle destination) override;
    HRESULT createRootSignature(std::uint32_t nodeMask, const void* data, std::size_t size,
                                std::unique_ptr<RootSignature>& out) override;
    HRESULT createGraphicsPipelineState(const GraphicsPipelineStateDesc& desc,
                                        std::unique_ptr<PipelineState>& out) override;
    HRESULT createQueryHeap(const QueryHeapDesc& desc, std::unique_ptr<QueryHeap>& out) override;
    HRESULT writeTexture(Resource& texture, std::uint32_t firstSubresource, std::uint32_t count,
                         const SubresourceData* data) override;
    HRESULT zeroTexture(Resource& texture) override;
    std::uint32_t multisampleQualityLevels(Format format, std::uint32_t sampleCount) const override;

    // Internal services.
    HRESULT check(VkResult result); // notes a lost device, returns the HRESULT
    // From the first call on, lists are begun for simultaneous use and without the
    // one-time-submit hint, so that a queue's kept frame may be submitted again, also while an
    // earlier submission of it is still pending.
    void keepListsReplayable() { replayableLists_.store(true, std::memory_order_relaxed); }
    bool listsReplayable() const { return replayableLists_.load(std::memory_order_relaxed); }
    VkDevice handle() const { return device_; }
    VkPhysicalDevice physical() const { return physical_; }
    VkQueue queue() const { return queue_; }
    std::uint32_t queueFamily() const { return queueFamily_; }
    std::mutex& queueLock() { return queueLock_; }
    InstanceShared& shared() { return *shared_; }
    std::optional<std::uint32_t> memoryType(std::uint32_t bits, HeapType heap) const;
    // On a device whose memory is the CPU's (a software adapter with host-visible device memory):
    // the memory type for a texture the CPU writes in place, when one of the bits has it.
    std::optional<std::uint32_t> hostTextureMemoryType(std::uint32_t bits) const;
    // Whether a texture of this format and size may be made linear in host-visible memory, so
    // that writeTexture puts its texels in place: only on such a device, and where the driver
    // takes linear images with that many mips and layers for these uses.
    bool takesHostTexture(VkFormat format, VkImageUsageFlags usage, std::uint32_t width, std::uint32_t height,
                          std::uint32_t mips, std::uint32_t layers) const;
    const VkPhysicalDeviceLimits& limits() const { return limits_; }
    // Runs a one-off command buffer to completion, after the set-up work not yet given.
    HRESULT runNow(const std::function<void(VkCommandBuffer)>& record);
    // Set-up work goes to the queue ahead of the next work given to it (runNow or a batch
    // submission), without a wait, instead of costing a submission and a wait each: new
    // images' moves to the layouts of their initial states and texture writes.
    void deferInitialLayout(const VkImageMemoryBarrier2& barrier);
    // A destroyed image's waiting set-up work is dropped, and set-up work still running
    // finishes first.
    void forgetImage(VkImage image);
    // With the queue lock held: submits the waiting set-up work, and lets go of the upload
    // memory of set-up work the queue has finished.
    HRESULT submitSetupLocked();

    GpuVirtualAddress registerAddress(VulkanResource* resource);
    void unregisterAddress(GpuVirtualAddress address);
    // (resource, offset) of a GPU virtual address, or (null, 0).
    std::pair<VulkanResource*, std::uint64_t> resolveAddress(GpuVirtualAddress address) const;
    // Each resource's serial; 0 is none.
    std::uint64_t nextResourceSerial() { return resourceSerials_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Counts destroyed root signatures (their set layouts go with them).
    void noteRootSignatureDestroyed() { destroyedRootSignatures_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t destroyedRootSignatures() const { return destroyedRootSignatures_.load(std::memory_order_relaxed); }
    // Counts the changes to what a draw's sets are read from besides its root arguments: a view
    // written into a heap's record, an address let go (its slot may name another resource next).
    void noteDescriptorSourceChange() { descriptorSourceChanges_.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t descriptorSourceChanges() const
    {
        return descriptorSourceChanges_.load(std::memory_order_acquire);
    }

  private:
    std::shared_ptr<InstanceShared> shared_;
    VkPhysicalDevice physical_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queueFamily_ = 0;
    std::mutex queueLock_;
    Capabilities caps_;
    VkPhysicalDeviceLimits limits_{};
    VkPhysicalDeviceMemoryProperties memory_{};
    bool hostTextures_ = false; // a CPU device whose device memory is host-visible
    std::unique_ptr<VulkanInfoQueue> infoQueue_;
    std::atomic<bool> lost_{false};
    std::atomic<bool> replayableLists_{false};
    std::atomic<std::uint64_t> resourceSerials_{0};
    std::atomic<std::uint64_t> destroyedRootSignatures_{0};
    std::atomic<std::uint64_t> descriptorSourceChanges_{0};
    VkCommandPool oneOffPool_ = VK_NULL_HANDLE;
    VkFence oneOffFence_ = VK_NULL_HANDLE;
    struct SetupCopy
    {
        VkBuffer buffer = VK_NULL_HANDLE; // none: the image is cleared to zero
        VkImage image = VK_NULL_HANDLE;
        std::vector<VkBufferImageCopy> regions;
    };
    struct SetupBatch
    {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
        std::vector<std::unique_ptr<VulkanResource>> staging;
    };
    // Lets go of the upload memory of set-up work the queue has finished (the second with
    // both locks held; waits for all of it when asked).
    void reclaimSetup();
    void reclaimSetupLocked(bool wait);
    std::mutex setupLock_; // taken after queueLock_ where both are held
    std::vector<VkImageMemoryBarrier2> initialLayouts_;
    std::vector<SetupCopy> setupCopies_;
    std::vector<std::unique_ptr<VulkanResource>> setupStaging_;
    std::uint64_t setupStagingBytes_ = 0;
    std::deque<SetupBatch> setupInFlight_;
    // The resources by address slot, in chunks that never move once made: a slot is looked up
    // without a lock (draw after draw names buffers by address), while slots are given and let go
    // under the lock.
    static constexpr std::size_t kAddressChunkSlots = 1024;
    static constexpr std::size_t kAddressChunks = (std::size_t(1) << (64 - 40)) / kAddressChunkSlots;
    using AddressChunk = std::array<std::atomic<VulkanResource*>, kAddressChunkSlots>;
    std::mutex addressLock_;
    std::unique_ptr<std::atomic<AddressChunk*>[]> addressChunks_
    { new std::atomic<AddressChunk*>[kAddressChunks] {} };
    std::vector<std::unique_ptr<AddressChunk>> ownedAddressChunks_;
    std::size_t addressSlots_ = 0; // given out so far
    std::vector<std::uint32_t> freeAddresses_;
};

inline constexpr int kAddressShift = 40;

} // namespace platform::gpu::vk
