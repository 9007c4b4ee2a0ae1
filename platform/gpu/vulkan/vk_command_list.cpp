// Command lists: Direct3D 12 recording on a Vulkan command buffer. Render passes are begun
// lazily at the first draw after the targets change (dynamic rendering) and ended before any
// command that must run outside one; when a draw follows a change of the root arguments, each
// descriptor set is taken from those the allocator has already written with the same contents
// or else written fresh, and bound unless the same sets are bound already (root CBVs and spilled
// root constants are dynamic uniform buffers, so their offsets alone change no set). Only the
// root parameters set to other values since the last gather are gathered again, and only the
// sets they touch are looked up. Vertex
// buffers are recorded at the draw where they differ from those recorded since the pipeline was
// bound; the same index buffer or topology again records nothing.
//
// Clears wait for the render pass that draws into the cleared view and become its load
// operation. A software rasteriser runs every render pass as a job of its own, waking all of
// its threads; a frame that clears its colour and depth targets, uploads a texture and then
// draws would otherwise run three passes where one does. A waiting clear is recorded on its
// own as soon as anything else may touch its image (a barrier or copy naming it, a pass
// that draws into it through another view or only over part of it, a timestamp, a query
// resolve) and at the latest when the list is closed, so the order of everything that could
// see the image stays as recorded.

#include "platform/gpu/bindings.h"
#include "platform/gpu/vulkan/vk_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace platform::gpu::vk
{

class VulkanCommandList final : public CommandList
{
  public:
    explicit VulkanCommandList(VulkanDevice& device) : device_(device) {}

    VkCommandBuffer commandBuffer() const { return cb_; }
    bool closed() const { return !open_; }
    // Draws and pipeline changes recorded since the list was last reset.
    const RecordedWork& recordedWork() const { return work_; }
    // Begun for more than one submission (the device keeps lists replayable).
    bool replayable() const { return replayable_; }
    VulkanCommandAllocator* allocator() const { return allocator_; }

    HRESULT begin(VulkanCommandAllocator& allocator)
    {
        allocator_ = &allocator;
        cb_ = allocator.acquireCommandBuffer();
        if (cb_ == VK_NULL_HANDLE)
            return kOutOfMemory;
        VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        replayable_ = device_.listsReplayable();
        info.flags = replayable_ ? VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT
                                 : VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        const HRESULT hr = device_.check(vkBeginCommandBuffer(cb_, &info));
        if (Failed(hr))
            return hr;
        open_ = true;
        failed_ = false;
        predicating_ = false;
        wroteBuffers_ = false;
        inRendering_ = false;
        rtvCount_ = 0;
        dsv_ = nullptr;
        pipeline_ = nullptr;
        boundPipeline_ = nullptr;
        root_ = nullptr;
        boundLayout_ = VK_NULL_HANDLE;
        boundSets_ = {};
        lastSets_ = {};
        vertexBindings_ = {};
        recordedVertexBindings_ = {};
        vertexDirty_ = false;
        indexBinding_ = {};
        topology_ = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
        boundOffsets_.clear();
        writtenRoot_ = nullptr;
        changedParameters_ = ~0ull;
        work_ = {};
        viewportDirty_ = scissorDirty_ = true;
        waitingClears_.clear();
        overwriteClears_.clear();
        return kOk;
    }

    HRESULT close() override
    {
        if (!open_)
            return kFail;
        endRendering();
        endPredication();
        recordWaitingClears(nullptr);
        recordOverwriteClears(nullptr);
        // Readback buffers are read by the CPU once a fence says the list has completed.
        if (wroteBuffers_)
        {
            VkMemoryBarrier2 toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
            toHost.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            toHost.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
            toHost.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
            toHost.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
            VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dep.memoryBarrierCount = 1;
            dep.pMemoryBarriers = &toHost;
            vkCmdPipelineBarrier2(cb_, &dep);
        }
        open_ = false;
        const HRESULT hr = device_.check(vkEndCommandBuffer(cb_));
        return failed_ ? kInvalidArg : hr;
    }

    HRESULT reset(CommandAllocator& allocator, PipelineState* initial) override
    {
        if (open_)
            return kFail;
        auto* a = dynamic_cast<VulkanCommandAllocator*>(&allocator);
        if (a == nullptr)
            return kInvalidArg;
        const HRESULT hr = begin(*a);
        if (!Failed(hr) && initial)
            setPipelineState(*initial);
        return hr;
    }

    void resourceBarrier(const TransitionBarrier* barriers, std::uint32_t count) override
    {
        endRendering();
        // A clear kept for a copy that did not come happens before the image leaves the
        // copy-destination layout.
        for (std::uint32_t i = 0; i < count; ++i)
            recordOverwriteClears(static_cast<VulkanResource*>(barriers[i].resource));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            auto* r = static_cast<VulkanResource*>(barriers[i].resource);
            if (!keepClearForOverwrite(barriers[i], r))
                recordWaitingClears(r);
        }
        std::vector<VkImageMemoryBarrier2>& images = imageBarriers_;
        std::vector<VkBufferMemoryBarrier2>& buffers = bufferBarriers_;
        images.clear();
        buffers.clear();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            auto* r = static_cast<VulkanResource*>(barriers[i].resource);
            if (r == nullptr)
                continue;
            r->markQueueUse();
            const StateUse from = StateToUse(barriers[i].stateBefore, r->isImage(), r->isDepth());
            const StateUse to = StateToUse(barriers[i].stateAfter, r->isImage(), r->isDepth());
            if (r->isImage())
            {
                VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
                b.srcStageMask = from.stages;
                b.srcAccessMask = from.access;
                b.dstStageMask = to.stages;
                b.dstAccessMask = to.access;
                b.oldLayout = from.layout;
                b.newLayout = to.layout;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.image = r->image();
                b.subresourceRange = {r->aspect(), 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
                if (barriers[i].subresource != kAllSubresources)
                {
                    const std::uint32_t mips = r->desc().mipLevels;
                    b.subresourceRange.baseMipLevel = barriers[i].subresource % mips;
                    b.subresourceRange.levelCount = 1;
                    b.subresourceRange.baseArrayLayer = barriers[i].subresource / mips;
                    b.subresourceRange.layerCount = 1;
                }
                images.push_back(b);
            }
            else
            {
                VkBufferMemoryBarrier2 b{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
                b.srcStageMask = from.stages;
                b.srcAccessMask = from.access;
                b.dstStageMask = to.stages;
                b.dstAccessMask = to.access;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.buffer = r->buffer();
                b.size = VK_WHOLE_SIZE;
                buffers.push_back(b);
            }
        }
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = static_cast<std::uint32_t>(images.size());
        dep.pImageMemoryBarriers = images.data();
        dep.bufferMemoryBarrierCount = static_cast<std::uint32_t>(buffers.size());
        dep.pBufferMemoryBarriers = buffers.data();
        vkCmdPipelineBarrier2(cb_, &dep);
    }

    void copyBufferRegion(Resource& dst, std::uint64_t dstOffset, Resource& src, std::uint64_t srcOffset,
                          std::uint64_t bytes) override
    {
        endRendering();
        recordWaitingClears(static_cast<VulkanResource*>(&dst));
        recordWaitingClears(static_cast<VulkanResource*>(&src));
        wroteBuffers_ = true;
        VkBufferCopy region{srcOffset, dstOffset, bytes};
        vkCmdCopyBuffer(cb_, static_cast<VulkanResource&>(src).buffer(),
                        static_cast<VulkanResource&>(dst).buffer(), 1, &region);
    }

    // The copy between a subresource of an image and a placed footprint of a buffer: the image
    // area starts at (x, y) and spans the box (in the image) or else the footprint, cut to the
    // subresource's size.
    static VkBufferImageCopy Region(VulkanResource& image, std::uint32_t subresource,
                                    const PlacedSubresourceFootprint& placed, std::uint32_t x,
                                    std::uint32_t y, std::uint32_t width, std::uint32_t height)
    {
        const ResourceDesc& d = image.desc();
        const std::uint32_t mips = d.mipLevels;
        const std::uint32_t mip = subresource % mips;
        const std::uint32_t mipWidth = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(d.width >> mip));
        const std::uint32_t mipHeight = std::max<std::uint32_t>(1, d.height >> mip);
        const bool bc = FormatIsBlockCompressed(d.format);
        const std::uint32_t unit = FormatUnitBytes(d.format);
        VkBufferImageCopy region{};
        region.bufferOffset = placed.offset;
        region.bufferRowLength = placed.footprint.rowPitch / unit * (bc ? 4 : 1);
        region.bufferImageHeight = placed.footprint.height;
        region.imageSubresource = {image.aspect(), mip, subresource / mips, 1};
        if (image.aspect() == (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT))
            region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
        region.imageExtent = {std::min(width, mipWidth - std::min(x, mipWidth)),
                              std::min(height, mipHeight - std::min(y, mipHeight)), 1};
        return region;
    }

    static bool EmptyBox(const Box* box)
    {
        return box != nullptr &&
               (box->right <= box->left || box->bottom <= box->top || box->back <= box->front);
    }

    void copyTextureRegion(const TextureCopyLocation& dst, std::uint32_t x, std::uint32_t y, std::uint32_t,
                           const TextureCopyLocation& src, const Box* box) override
    {
        endRendering();
        auto* d = static_cast<VulkanResource*>(dst.resource);
        auto* s = static_cast<VulkanResource*>(src.resource);
        if (d == nullptr || s == nullptr || EmptyBox(box))
        {
            failed_ = true;
            return;
        }
        d->markQueueUse();
        s->markQueueUse();
        recordWaitingClears(d);
        recordWaitingClears(s);
        // The image-to-image copy below decides itself about a clear kept for its destination.
        if (src.placed || dst.placed || !s->isImage() || !d->isImage())
        {
            recordOverwriteClears(d);
            recordOverwriteClears(s);
        }
        if (src.placed && !dst.placed && d->isImage())
        {
            // A box inside the source footprint moves the buffer start to its first texel.
            PlacedSubresourceFootprint from = src.placedFootprint;
            std::uint32_t width = from.footprint.width, height = from.footprint.height;
            if (box != nullptr)
            {
                const bool bc = FormatIsBlockCompressed(from.footprint.format);
                const std::uint32_t block = bc ? 4 : 1;
                if (box->left % block != 0 || box->top % block != 0 || box->right > width ||
                    box->bottom > height)
                {
                    failed_ = true;
                    return;
                }
                from.offset += std::uint64_t(box->top / block) * from.footprint.rowPitch +
                               std::uint64_t(box->left / block) * FormatUnitBytes(from.footprint.format);
                width = box->right - box->left;
                height = box->bottom - box->top;
                from.footprint.height -= box->top;
            }
            const VkBufferImageCopy region = Region(*d, dst.subresourceIndex, from, x, y, width, height);
            vkCmdCopyBufferToImage(cb_, s->buffer(), d->image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                   &region);
        }
        else if (!src.placed && dst.placed && s->isImage())
        {
            wroteBuffers_ = true;
            // The image area is the box, or the destination footprint from the image's origin.
            const std::uint32_t left = box ? box->left : 0, top = box ? box->top : 0;
            const std::uint32_t width =
                box ? std::min(box->right - box->left, dst.placedFootprint.footprint.width)
                    : dst.placedFootprint.footprint.width;
            const std::uint32_t height =
                box ? std::min(box->bottom - box->top, dst.placedFootprint.footprint.height)
                    : dst.placedFootprint.footprint.height;
            PlacedSubresourceFootprint to = dst.placedFootprint;
            to.offset += std::uint64_t(y) * to.footprint.rowPitch +
                         std::uint64_t(x) * FormatUnitBytes(to.footprint.format);
            const VkBufferImageCopy region = Region(*s, src.subresourceIndex, to, left, top, width, height);
            vkCmdCopyImageToBuffer(cb_, s->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->buffer(), 1,
                                   &region);
        }
        else if (!src.placed && !dst.placed && s->isImage() && d->isImage())
        {
            const std::uint32_t mips = s->desc().mipLevels;
            const std::uint32_t mip = src.subresourceIndex % mips;
            const std::uint32_t srcWidth =
                std::max<std::uint32_t>(1, static_cast<std::uint32_t>(s->desc().width >> mip));
            const std::uint32_t srcHeight = std::max<std::uint32_t>(1, s->desc().height >> mip);
            const std::uint32_t dstMips = d->desc().mipLevels;
            const std::uint32_t dstMip = dst.subresourceIndex % dstMips;
            const std::uint32_t dstWidth =
                std::max<std::uint32_t>(1, static_cast<std::uint32_t>(d->desc().width >> dstMip));
            const std::uint32_t dstHeight = std::max<std::uint32_t>(1, d->desc().height >> dstMip);
            const Box whole{0, 0, 0, srcWidth, srcHeight, 1};
            const Box& b = box ? *box : whole;
            if (b.right > srcWidth || b.bottom > srcHeight || x >= dstWidth || y >= dstHeight)
            {
                failed_ = true;
                return;
            }
            VkImageCopy region{};
            // A copy over the whole of an image makes the clear kept for it needless.
            if (x == 0 && y == 0 && dst.subresourceIndex == 0 && WholeSingleImage(*d) &&
                b.right - b.left >= dstWidth && b.bottom - b.top >= dstHeight)
                std::erase_if(overwriteClears_, [&](const WaitingClear& w) { return w.resource == d; });
            recordOverwriteClears(d);
            recordOverwriteClears(s);
            region.srcSubresource = {s->aspect(), mip, src.subresourceIndex / mips, 1};
            region.dstSubresource = {d->aspect(), dstMip, dst.subresourceIndex / dstMips, 1};
            region.srcOffset = {static_cast<std::int32_t>(b.left), static_cast<std::int32_t>(b.top), 0};
            region.dstOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
            region.extent = {std::min(b.right - b.left, dstWidth - x),
                             std::min(b.bottom - b.top, dstHeight - y), 1};
            vkCmdCopyImage(cb_, s->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image(),
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        }
        else
            failed_ = true;
    }

    void resolveSubresource(Resource& destination, std::uint32_t destinationSubresource, Resource& source,
                            std::uint32_t sourceSubresource, Format format) override
    {
        endRendering();
        auto* d = static_cast<VulkanResource*>(&destination);
        auto* s = static_cast<VulkanResource*>(&source);
        if (!d->isImage() || !s->isImage() || d->isDepth() || s->desc().sampleCount < 2 ||
            d->desc().sampleCount != 1 || d->desc().width != s->desc().width ||
            d->desc().height != s->desc().height || d->desc().format != format || s->desc().format != format)
        {
            failed_ = true;
            return;
        }
        d->markQueueUse();
        recordWaitingClears(s);
        recordWaitingClears(d);
        recordOverwriteClears(d);
        recordOverwriteClears(s);
        const std::uint32_t srcMips = s->desc().mipLevels;
        const std::uint32_t dstMips = d->desc().mipLevels;
        VkImageResolve region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, sourceSubresource % srcMips, sourceSubresource / srcMips, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, destinationSubresource % dstMips,
                                 destinationSubresource / dstMips, 1};
        region.extent = {static_cast<std::uint32_t>(s->desc().width), s->desc().height, 1};
        vkCmdResolveImage(cb_, s->image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image(),
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }

    void clearRenderTargetView(CpuDescriptorHandle rtv, const std::array<float, 4>& color) override
    {
        endRendering();
        const DescriptorRecord* rec = RecordAt(rtv.ptr);
        if (rec == nullptr || rec->kind != DescriptorRecord::Kind::Rtv)
        {
            failed_ = true;
            return;
        }
        WaitingClear clear{rec->resource, rec->view, extentOf(*rec), false, false, {}};
        std::memcpy(clear.value.color.float32, color.data(), sizeof(float) * 4);
        waitClear(clear);
    }

    void clearDepthStencilView(CpuDescriptorHandle dsv, float depth) override
    {
        endRendering();
        const DescriptorRecord* rec = RecordAt(dsv.ptr);
        if (rec == nullptr || rec->kind != DescriptorRecord::Kind::Dsv)
        {
            failed_ = true;
            return;
        }
        WaitingClear clear{rec->resource,
                           rec->view,
                           extentOf(*rec),
                           true,
                           rec->resource->desc().format == Format::D24UnormS8Uint,
                           {}};
        clear.value.depthStencil = {depth, 0};
        waitClear(clear);
    }

    void omSetRenderTargets(std::uint32_t count, const CpuDescriptorHandle* rtvs,
                            const CpuDescriptorHandle* dsv) override
    {
        endRendering();
        rtvCount_ = std::min<std::uint32_t>(count, 8);
        for (std::uint32_t i = 0; i < rtvCount_; ++i)
            rtvs_[i] = RecordAt(rtvs[i].ptr);
        dsv_ = dsv ? RecordAt(dsv->ptr) : nullptr;
    }

    void rsSetViewports(std::uint32_t count, const Viewport* viewports) override
    {
        if (count > 0)
        {
            viewport_ = viewports[0];
            viewportDirty_ = true;
        }
    }

    void rsSetScissorRects(std::uint32_t count, const Rect* rects) override
    {
        if (count > 0)
        {
            scissor_ = rects[0];
            scissorDirty_ = true;
        }
    }

    void setPipelineState(PipelineState& pipeline) override
    {
        pipeline_ = static_cast<VulkanPipelineState*>(&pipeline);
    }

    void setGraphicsRootSignature(RootSignature& rootSignature) override
    {
        auto* root = static_cast<VulkanRootSignature*>(&rootSignature);
        if (root == root_)
            return;
        root_ = root;
        const std::size_t n = root->parameters.size();
        tables_.assign(n, 0);
        addresses_.assign(n, 0);
        constants_.assign(n, {});
        spilledRings_.assign(n, {});
        setsDirty_ = true;
        changedParameters_ = ~0ull;
        pushDirty_ = root->pushParameter >= 0;
    }

    void setDescriptorHeaps(std::uint32_t, DescriptorHeap* const*) override
    {
        // Tables address the heaps' records directly; nothing to bind.
    }

    void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                       std::uint32_t destOffset) override
    {
        if (root_ == nullptr || parameter >= root_->parameters.size() ||
            root_->parameters[parameter].desc.type != RootParameterType::Constants32Bit ||
            std::uint64_t(destOffset) + count > root_->parameters[parameter].desc.num32BitValues)
        {
            failed_ = true;
            return;
        }
        // The same values again leave the draw's sets as they are.
        std::uint32_t* target = constants_[parameter].data() + destOffset;
        if (std::memcmp(target, values, std::size_t(count) * 4) == 0)
            return;
        std::memcpy(target, values, std::size_t(count) * 4);
        if (root_->parameters[parameter].pushConstants)
            pushDirty_ = true;
        else
        {
            setsDirty_ = true;
            changedParameters_ |= ParameterBit(parameter);
        }
    }

    void setGraphicsRootDescriptorTable(std::uint32_t parameter, GpuDescriptorHandle base) override
    {
        if (root_ == nullptr || parameter >= tables_.size())
        {
            failed_ = true;
            return;
        }
        if (tables_[parameter] != base.ptr)
        {
            tables_[parameter] = base.ptr;
            setsDirty_ = true;
            changedParameters_ |= ParameterBit(parameter);
        }
    }

    void setGraphicsRootConstantBufferView(std::uint32_t parameter, GpuVirtualAddress address) override
    {
        if (root_ == nullptr || parameter >= addresses_.size())
        {
            failed_ = true;
            return;
        }
        if (addresses_[parameter] != address)
        {
            addresses_[parameter] = address;
            setsDirty_ = true;
            changedParameters_ |= ParameterBit(parameter);
        }
    }

    void setGraphicsRootShaderResourceView(std::uint32_t parameter, GpuVirtualAddress address) override
    {
        // A storage buffer starts on the device's offset alignment; a view elsewhere would read
        // from another start than asked, so it fails the list instead.
        const VkDeviceSize alignment =
            std::max<VkDeviceSize>(1, device_.limits().minStorageBufferOffsetAlignment);
        if (root_ == nullptr || parameter >= addresses_.size() ||
            root_->parameters[parameter].desc.type != RootParameterType::Srv ||
            device_.resolveAddress(address).second % alignment != 0)
        {
            failed_ = true;
            return;
        }
        if (addresses_[parameter] != address)
        {
            addresses_[parameter] = address;
            setsDirty_ = true;
            changedParameters_ |= ParameterBit(parameter);
        }
    }

    void iaSetPrimitiveTopology(PrimitiveTopology topology) override
    {
        VkPrimitiveTopology t = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        if (topology == PrimitiveTopology::LineList)
            t = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        else if (topology == PrimitiveTopology::TriangleStrip)
            t = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        if (topology_ == t)
            return;
        vkCmdSetPrimitiveTopology(cb_, t);
        topology_ = t;
    }

    void iaSetVertexBuffers(std::uint32_t startSlot, std::uint32_t count,
                            const VertexBufferView* views) override
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto [resource, offset] = device_.resolveAddress(views[i].bufferLocation);
            if (resource == nullptr)
            {
                failed_ = true;
                continue;
            }
            const VkBuffer buffer = resource->buffer();
            const VkDeviceSize o = offset, size = views[i].sizeInBytes, stride = views[i].strideInBytes;
            const std::uint32_t slot = startSlot + i;
            if (slot < vertexBindings_.size())
            {
                // Recorded at the next draw, unless that draw has them already.
                vertexBindings_[slot] = {buffer, o, size, stride};
                vertexDirty_ = true;
            }
            else
                vkCmdBindVertexBuffers2(cb_, slot, 1, &buffer, &o, &size, &stride);
        }
    }

    void iaSetIndexBuffer(const IndexBufferView* view) override
    {
        if (view == nullptr)
            return;
        const auto [resource, offset] = device_.resolveAddress(view->bufferLocation);
        if (resource == nullptr)
        {
            failed_ = true;
            return;
        }
        const IndexBinding binding{resource->buffer(), offset,
                                   view->format == Format::R16Uint ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32};
        if (indexBinding_ == binding)
            return;
        vkCmdBindIndexBuffer(cb_, binding.buffer, binding.offset, binding.type);
        indexBinding_ = binding;
    }

    void drawInstanced(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t startVertex,
                       std::uint32_t startInstance) override
    {
        if (prepareDraw())
        {
            vkCmdDraw(cb_, vertexCount, instanceCount, startVertex, startInstance);
            ++work_.drawCalls;
        }
    }

    void drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                              std::int32_t baseVertex, std::uint32_t startInstance) override
    {
        if (prepareDraw())
        {
            vkCmdDrawIndexed(cb_, indexCount, instanceCount, startIndex, baseVertex, startInstance);
            ++work_.drawCalls;
        }
    }

    void beginQuery(QueryHeap& heap, QueryType type, std::uint32_t index) override
    {
        auto& h = static_cast<VulkanQueryHeap&>(heap);
        if (type == QueryType::Timestamp || index >= h.desc.count)
        {
            failed_ = true;
            return;
        }
        endRendering();
        vkCmdResetQueryPool(cb_, h.pool, index, 1);
        vkCmdBeginQuery(cb_, h.pool, index, type == QueryType::Occlusion ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
    }

    void endQuery(QueryHeap& heap, QueryType type, std::uint32_t index) override
    {
        auto& h = static_cast<VulkanQueryHeap&>(heap);
        if (index >= h.desc.count)
        {
            failed_ = true;
            return;
        }
        endRendering();
        if (type == QueryType::Timestamp)
        {
            // A timestamp marks the end of everything recorded before it.
            recordWaitingClears(nullptr);
            vkCmdResetQueryPool(cb_, h.pool, index, 1);
            vkCmdWriteTimestamp2(cb_, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, h.pool, index);
        }
        else
            vkCmdEndQuery(cb_, h.pool, index);
    }

    void resolveQueryData(QueryHeap& heap, QueryType type, std::uint32_t start, std::uint32_t count,
                          Resource& destination, std::uint64_t offset) override
    {
        auto& h = static_cast<VulkanQueryHeap&>(heap);
        if (std::uint64_t(start) + count > h.desc.count)
        {
            failed_ = true;
            return;
        }
        endRendering();
        recordWaitingClears(nullptr);
        wroteBuffers_ = true;
        const VkDeviceSize stride = type == QueryType::PipelineStatistics ? sizeof(PipelineStatistics) : 8;
        vkCmdCopyQueryPoolResults(cb_, h.pool, start, count,
                                  static_cast<VulkanResource&>(destination).buffer(), offset, stride,
                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    }

    bool setPredication(Resource* buffer, std::uint64_t offset, PredicationOp op) override
    {
        if (!device_.capabilities().predication)
            return false;
        endRendering();
        endPredication();
        if (buffer == nullptr)
            return true;
        // The resolved query must have landed before the predicate is read.
        recordWaitingClears(nullptr);
        VkMemoryBarrier2 toPredicate{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        toPredicate.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        toPredicate.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        toPredicate.dstStageMask = VK_PIPELINE_STAGE_2_CONDITIONAL_RENDERING_BIT_EXT;
        toPredicate.dstAccessMask = VK_ACCESS_2_CONDITIONAL_RENDERING_READ_BIT_EXT;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.memoryBarrierCount = 1;
        dep.pMemoryBarriers = &toPredicate;
        vkCmdPipelineBarrier2(cb_, &dep);
        // Vulkan reads the low 32 bits of the 64-bit result (a sample count far below 2^32) and
        // draws when it is not zero: Direct3D's EqualZero skips when it is zero.
        VkConditionalRenderingBeginInfoEXT begin{VK_STRUCTURE_TYPE_CONDITIONAL_RENDERING_BEGIN_INFO_EXT};
        begin.buffer = static_cast<VulkanResource&>(*buffer).buffer();
        begin.offset = offset;
        begin.flags = op == PredicationOp::NotEqualZero ? VK_CONDITIONAL_RENDERING_INVERTED_BIT_EXT : 0;
        vkCmdBeginConditionalRenderingEXT(cb_, &begin);
        predicating_ = true;
        return true;
    }

  private:
    // Predication is begun and ended outside a rendering pass.
    void endPredication()
    {
        if (!predicating_)
            return;
        vkCmdEndConditionalRenderingEXT(cb_);
        predicating_ = false;
    }

    // A clear recorded but not yet sent, with what it needs of its view (the descriptor may be
    // rewritten before the clear is sent).
    struct WaitingClear
    {
        VulkanResource* resource = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        VkExtent2D extent{};
        bool depth = false;
        bool stencil = false;
        VkClearValue value{};
    };

    static VkExtent2D extentOf(const DescriptorRecord& rec)
    {
        const ResourceDesc& d = rec.resource->desc();
        return {static_cast<std::uint32_t>(d.width), d.height};
    }

    // A later clear of the same view replaces a waiting one; a waiting clear of another view of
    // the same image goes first.
    void waitClear(const WaitingClear& clear)
    {
        std::erase_if(waitingClears_, [&](const WaitingClear& w) { return w.view == clear.view; });
        recordWaitingClears(clear.resource);
        waitingClears_.push_back(clear);
    }

    // Records the waiting clears of the resource (all of them for null) as passes of their own.
    void recordWaitingClears(const VulkanResource* resource)
    {
        for (auto it = waitingClears_.begin(); it != waitingClears_.end();)
        {
            if (resource != nullptr && it->resource != resource)
            {
                ++it;
                continue;
            }
            endRendering();
            recordClear(*it);
            it = waitingClears_.erase(it);
        }
    }

    // An image of one mip and one layer: a subresource-0 copy of its size covers all of it.
    static bool WholeSingleImage(const VulkanResource& image)
    {
        return image.isImage() && image.desc().mipLevels == 1 && image.desc().depthOrArraySize == 1;
    }

    // A render target moved whole to the copy-destination state keeps its waiting colour clear
    // (the only one of the image) out of the list: a copy over all of it that follows drops it,
    // anything else records it as a transfer clear first (recordOverwriteClears). A frame that
    // copies a finished picture over its cleared target so never clears it.
    bool keepClearForOverwrite(const TransitionBarrier& barrier, VulkanResource* resource)
    {
        if (resource == nullptr || barrier.subresource != kAllSubresources ||
            barrier.stateBefore != kStateRenderTarget || barrier.stateAfter != kStateCopyDest ||
            !WholeSingleImage(*resource) || resource->isDepth())
            return false;
        const auto uses = std::count_if(waitingClears_.begin(), waitingClears_.end(),
                                        [&](const WaitingClear& w) { return w.resource == resource; });
        const auto found = std::find_if(waitingClears_.begin(), waitingClears_.end(),
                                        [&](const WaitingClear& w) { return w.resource == resource; });
        if (uses != 1 || found->depth)
            return false;
        overwriteClears_.push_back(*found);
        waitingClears_.erase(found);
        return true;
    }

    // Records the kept clears of the resource (all of them for null); the image is in the
    // copy-destination layout.
    void recordOverwriteClears(const VulkanResource* resource)
    {
        for (auto it = overwriteClears_.begin(); it != overwriteClears_.end();)
        {
            if (resource != nullptr && it->resource != resource)
            {
                ++it;
                continue;
            }
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(cb_, it->resource->image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 &it->value.color, 1, &range);
            it = overwriteClears_.erase(it);
        }
    }

    void recordClear(const WaitingClear& clear)
    {
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        a.imageView = clear.view;
        a.imageLayout = clear.depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                    : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.clearValue = clear.value;
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea.extent = clear.extent;
        info.layerCount = 1;
        if (clear.depth)
        {
            info.pDepthAttachment = &a;
            if (clear.stencil)
                info.pStencilAttachment = &a;
        }
        else
        {
            info.colorAttachmentCount = 1;
            info.pColorAttachments = &a;
        }
        vkCmdBeginRendering(cb_, &info);
        vkCmdEndRendering(cb_);
    }

    // Takes the waiting clear of the attachment's view into its load operation when the pass
    // covers the whole view; any other waiting clear of its image is recorded first.
    void takeWaitingClear(VkRenderingAttachmentInfo& attachment, const VulkanResource* resource,
                          VkExtent2D renderArea)
    {
        for (auto it = waitingClears_.begin(); it != waitingClears_.end();)
        {
            if (it->resource != resource)
            {
                ++it;
                continue;
            }
            if (it->view == attachment.imageView && it->extent.width == renderArea.width &&
                it->extent.height == renderArea.height)
            {
                attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachment.clearValue = it->value;
            }
            else
                recordClear(*it);
            it = waitingClears_.erase(it);
        }
    }

    void endRendering()
    {
        if (inRendering_)
        {
            vkCmdEndRendering(cb_);
            inRendering_ = false;
        }
    }

    bool beginRendering()
    {
        if (inRendering_)
            return true;
        std::array<VkRenderingAttachmentInfo, 8> colors{};
        VkExtent2D extent{UINT32_MAX, UINT32_MAX};
        for (std::uint32_t i = 0; i < rtvCount_; ++i)
        {
            if (rtvs_[i] == nullptr || rtvs_[i]->kind != DescriptorRecord::Kind::Rtv)
                return false;
            colors[i] = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            colors[i].imageView = rtvs_[i]->view;
            colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            const VkExtent2D e = extentOf(*rtvs_[i]);
            extent = {std::min(extent.width, e.width), std::min(extent.height, e.height)};
        }
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        const bool hasDepth = dsv_ != nullptr && dsv_->kind == DescriptorRecord::Kind::Dsv;
        if (hasDepth)
        {
            depth.imageView = dsv_->view;
            depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            const VkExtent2D e = extentOf(*dsv_);
            extent = {std::min(extent.width, e.width), std::min(extent.height, e.height)};
        }
        if (extent.width == UINT32_MAX)
            return false;
        if (!waitingClears_.empty())
        {
            for (std::uint32_t i = 0; i < rtvCount_; ++i)
                takeWaitingClear(colors[i], rtvs_[i]->resource, extent);
            if (hasDepth)
                takeWaitingClear(depth, dsv_->resource, extent);
        }
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea.extent = extent;
        info.layerCount = 1;
        info.colorAttachmentCount = rtvCount_;
        info.pColorAttachments = colors.data();
        if (hasDepth)
        {
            info.pDepthAttachment = &depth;
            if (dsv_->resource->desc().format == Format::D24UnormS8Uint)
                info.pStencilAttachment = &depth;
        }
        vkCmdBeginRendering(cb_, &info);
        inRendering_ = true;
        return true;
    }

    // One descriptor of the draw's sets, gathered before any is written.
    struct SetEntry
    {
        std::uint32_t set;
        std::uint32_t binding;
        VkDescriptorType type;
        VkBuffer buffer;
        VkDeviceSize offset; // 0 for a dynamic uniform buffer: its offset goes with the bind
        VkDeviceSize range;
        VkImageView view;
        std::uint64_t serial; // the resource's
        bool operator==(const SetEntry&) const = default;
    };

    // The descriptors of root parameter i appended at room[used] (its dynamic offsets into
    // dynamicOffsets_); false when a constant or buffer offset cannot go with the bind.
    bool gatherParameter(std::size_t i, SetEntry* room, std::size_t& used)
    {
        const auto addBuffer = [&](std::uint32_t space, std::uint32_t binding, VkBuffer buffer, std::uint64_t serial,
                                   VkDeviceSize offset, VkDeviceSize range, VkDescriptorType type,
                                   std::int32_t dynamicIndex)
        {
            if (dynamicIndex >= 0)
            {
                if (offset > UINT32_MAX)
                    return false;
                dynamicOffsets_[static_cast<std::size_t>(dynamicIndex)] = static_cast<std::uint32_t>(offset);
                room[used++] = SetEntry{space,          binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                        buffer,         0,       range,
                                        VK_NULL_HANDLE, serial};
            }
            else
                room[used++] = SetEntry{space, binding, type, buffer, offset, range, VK_NULL_HANDLE, serial};
            return true;
        };
        const auto& p = root_->parameters[i];
        const RootParameter& d = p.desc;
        const std::uint32_t cbBinding = RegisterBinding(RegisterClass::ConstantBuffer, d.shaderRegister);
        switch (d.type)
        {
        case RootParameterType::Constants32Bit:
            if (!p.pushConstants)
            {
                const auto [buffer, offset, serial] =
                    allocator_->pushUniformData(constants_[i].data(), d.num32BitValues * 4);
                if (buffer == VK_NULL_HANDLE || !addBuffer(d.registerSpace, cbBinding, buffer, serial, offset,
                                                           (d.num32BitValues * 4 + 15) / 16 * 16,
                                                           VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, p.dynamicIndex))
                    return false;
                spilledRings_[i] = {buffer, serial};
            }
            break;
        case RootParameterType::Cbv:
        {
            const auto [resource, offset] = device_.resolveAddress(addresses_[i]);
            if (resource != nullptr &&
                !addBuffer(d.registerSpace, cbBinding, resource->buffer(), resource->serial(), offset,
                           std::min<VkDeviceSize>(65536, resource->desc().width - offset),
                           VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, p.dynamicIndex))
                return false;
            break;
        }
        case RootParameterType::Srv:
        {
            const auto [resource, offset] = device_.resolveAddress(addresses_[i]);
            if (resource != nullptr && offset < resource->desc().width)
                addBuffer(d.registerSpace, RegisterBinding(RegisterClass::ShaderResource, d.shaderRegister),
                          resource->buffer(), resource->serial(), offset,
                          std::min<VkDeviceSize>(device_.limits().maxStorageBufferRange,
                                                 resource->desc().width - offset),
                          VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, -1);
            break;
        }
        case RootParameterType::DescriptorTable:
        {
            if (tables_[i] == 0)
                break;
            std::uint32_t next = 0;
            for (const DescriptorRange& r : d.ranges)
            {
                const std::uint32_t start =
                    r.offsetInDescriptorsFromTableStart == kDescriptorRangeOffsetAppend
                        ? next
                        : r.offsetInDescriptorsFromTableStart;
                next = start + r.numDescriptors;
                for (std::uint32_t k = 0; k < r.numDescriptors; ++k)
                {
                    const DescriptorRecord* rec =
                        RecordAt(tables_[i] + std::uint64_t(start + k) * sizeof(DescriptorRecord));
                    if (r.type == DescriptorRangeType::Srv && rec->kind == DescriptorRecord::Kind::Srv)
                        room[used++] =
                            SetEntry{r.registerSpace,
                                     RegisterBinding(RegisterClass::ShaderResource, r.baseShaderRegister + k),
                                     VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                     VK_NULL_HANDLE,
                                     0,
                                     0,
                                     rec->view,
                                     rec->serial};
                    else if (r.type == DescriptorRangeType::Cbv && rec->kind == DescriptorRecord::Kind::Cbv)
                        addBuffer(r.registerSpace,
                                  RegisterBinding(RegisterClass::ConstantBuffer, r.baseShaderRegister + k),
                                  rec->buffer, rec->serial, rec->offset, rec->range,
                                  VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, -1);
                }
            }
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Every parameter's descriptors into entries_, each parameter's place among them noted.
    bool gatherAll()
    {
        dynamicOffsets_.assign(root_->dynamicCount, 0);
        parameterEntries_.assign(root_->parameters.size(), {});
        std::size_t used = 0;
        for (std::size_t i = 0; i < root_->parameters.size(); ++i)
        {
            const std::size_t first = used;
            if (!gatherParameter(i, entries_.data(), used))
                return false;
            parameterEntries_[i] = {static_cast<std::uint32_t>(first),
                                    static_cast<std::uint32_t>(used - first)};
        }
        entriesUsed_ = used;
        return true;
    }

    // After a whole gather for this root, with no view written and no address let go on the
    // device since: only the parameters set to other values since are gathered again, over
    // their own entries, and `changedSets` gets a bit for each set whose entries differ now
    // (a spilled constant moved on in its ring changes only its dynamic offset). False when a
    // parameter now takes another number of descriptors, or when a whole gather is needed.
    bool gatherChanged(std::uint64_t sources, std::uint32_t& changedSets)
    {
        if (writtenRoot_ != root_ || writtenSources_ != sources || !allocator_->setsReusable() ||
            parameterEntries_.size() != root_->parameters.size())
            return false;
        for (std::uint64_t changed = changedParameters_; changed != 0; changed &= changed - 1)
        {
            const auto i = static_cast<std::size_t>(std::countr_zero(changed));
            if (i >= root_->parameters.size())
                return false;
            std::size_t used = 0;
            if (!gatherParameter(i, regathered_.data(), used) || used != parameterEntries_[i].second)
                return false;
            for (std::size_t k = 0; k < used; ++k)
            {
                SetEntry& kept = entries_[parameterEntries_[i].first + k];
                if (kept == regathered_[k])
                    continue;
                kept = regathered_[k];
                changedSets |= 1u << kept.set;
            }
        }
        return true;
    }

    // The draw's sets: a set with the same contents as one already written from this allocator
    // is bound again instead of written anew, and the bind itself is left out when the same
    // sets with the same dynamic offsets are bound already.
    bool writeDescriptors()
    {
        const std::size_t sets = root_->setLayouts.size();
        if (sets == 0)
            return true;
        if (rebindOffsetsOnly())
            return true;
        const std::uint64_t sources = device_.descriptorSourceChanges();
        // Each entry is a binding of its own, so the bindings bound the entries: their room is made
        // once and filled in place.
        std::size_t bindingCount = 0;
        for (const std::uint32_t count : root_->writtenBindings)
            bindingCount += count;
        if (entries_.size() < bindingCount)
            entries_.resize(bindingCount);
        if (regathered_.size() < bindingCount)
            regathered_.resize(bindingCount);
        std::uint32_t changedSets = 0;
        if (!gatherChanged(sources, changedSets))
        {
            writtenRoot_ = nullptr;
            if (!gatherAll())
                return false;
            changedSets = ~0u;
        }
        writtenRoot_ = nullptr;
        const std::size_t used = entriesUsed_;
        std::array<VkDescriptorSet, 8> handles{};
        for (std::size_t s = 0; s < sets; ++s)
        {
            // A set none of whose entries changed is the one this list took for it last.
            if ((changedSets >> s & 1u) == 0)
            {
                handles[s] = lastSets_[s];
                continue;
            }
            contents_.clear();
            contents_.push_back(reinterpret_cast<std::uint64_t>(root_->setLayouts[s]));
            std::uint32_t bindings = 0;
            for (const SetEntry& e : std::span<const SetEntry>(entries_.data(), used))
                if (e.set == s)
                {
                    contents_.push_back(std::uint64_t(e.binding) << 32 | std::uint64_t(e.type));
                    contents_.push_back(e.view != VK_NULL_HANDLE ? reinterpret_cast<std::uint64_t>(e.view)
                                                                 : reinterpret_cast<std::uint64_t>(e.buffer));
                    contents_.push_back(e.serial);
                    contents_.push_back(e.offset);
                    contents_.push_back(e.range);
                    ++bindings;
                }
            // The set this list last took for this set number, when it holds the same: draws in a
            // row that differ only in dynamic offsets or in another set look nothing up.
            if (lastSets_[s] != VK_NULL_HANDLE && contents_ == lastContents_[s] && allocator_->setsReusable())
            {
                handles[s] = lastSets_[s];
                continue;
            }
            handles[s] = allocator_->findSet(contents_);
            if (handles[s] != VK_NULL_HANDLE)
            {
                lastSets_[s] = handles[s];
                lastContents_[s].swap(contents_);
                continue;
            }
            handles[s] = allocator_->allocateSet(root_->setLayouts[s], bindings == root_->writtenBindings[s]);
            if (handles[s] == VK_NULL_HANDLE)
                return false;
            writes_.clear();
            images_.clear();
            buffers_.clear();
            for (const SetEntry& e : std::span<const SetEntry>(entries_.data(), used))
                if (e.set == s)
                {
                    if (e.view != VK_NULL_HANDLE)
                        images_.push_back({VK_NULL_HANDLE, e.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                    else
                        buffers_.push_back({e.buffer, e.offset, e.range});
                }
            std::size_t image = 0, buffer = 0;
            for (const SetEntry& e : std::span<const SetEntry>(entries_.data(), used))
                if (e.set == s)
                {
                    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                    w.dstSet = handles[s];
                    w.dstBinding = e.binding;
                    w.descriptorCount = 1;
                    w.descriptorType = e.type;
                    if (e.view != VK_NULL_HANDLE)
                        w.pImageInfo = &images_[image++];
                    else
                        w.pBufferInfo = &buffers_[buffer++];
                    writes_.push_back(w);
                }
            vkUpdateDescriptorSets(device_.handle(), static_cast<std::uint32_t>(writes_.size()), writes_.data(), 0,
                                   nullptr);
            allocator_->keepSet(contents_, handles[s]);
            lastSets_[s] = handles[s];
            lastContents_[s].swap(contents_);
        }
        writtenRoot_ = root_;
        writtenSources_ = sources;
        changedParameters_ = 0;
        if (boundLayout_ == root_->layout && std::equal(handles.begin(), handles.begin() + sets, boundSets_.begin()) &&
            dynamicOffsets_ == boundOffsets_)
            return true;
        vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, root_->layout, 0,
                                static_cast<std::uint32_t>(sets), handles.data(),
                                static_cast<std::uint32_t>(dynamicOffsets_.size()), dynamicOffsets_.data());
        boundLayout_ = root_->layout;
        boundSets_ = handles;
        boundOffsets_ = dynamicOffsets_;
        return true;
    }

    static std::uint64_t ParameterBit(std::uint32_t parameter)
    {
        return parameter < 64 ? std::uint64_t(1) << parameter : ~0ull;
    }

    // A draw whose root arguments differ from the last whole write's only in constants served
    // by a dynamic offset keeps that write's sets: the constants go to the ring and the bind
    // takes the new offsets. Not when the ring moved on to another buffer, a view was written or
    // an address let go on the device since (a table's records or an address may name other
    // resources now), or the allocator may not reuse sets.
    bool rebindOffsetsOnly()
    {
        if (writtenRoot_ != root_ || writtenSources_ != device_.descriptorSourceChanges() ||
            !allocator_->setsReusable())
            return false;
        for (std::uint64_t changed = changedParameters_; changed != 0; changed &= changed - 1)
        {
            const auto i = static_cast<std::size_t>(std::countr_zero(changed));
            if (i >= root_->parameters.size())
                return false;
            const auto& p = root_->parameters[i];
            if (p.desc.type != RootParameterType::Constants32Bit || p.pushConstants || p.dynamicIndex < 0)
                return false;
        }
        for (std::uint64_t changed = changedParameters_; changed != 0; changed &= changed - 1)
        {
            const auto i = static_cast<std::size_t>(std::countr_zero(changed));
            const auto& p = root_->parameters[i];
            const auto [buffer, offset, serial] =
                allocator_->pushUniformData(constants_[i].data(), p.desc.num32BitValues * 4);
            if (buffer == VK_NULL_HANDLE || offset > UINT32_MAX || spilledRings_[i].first != buffer ||
                spilledRings_[i].second != serial)
                return false;
            dynamicOffsets_[static_cast<std::size_t>(p.dynamicIndex)] = static_cast<std::uint32_t>(offset);
        }
        changedParameters_ = 0;
        if (boundLayout_ == root_->layout && dynamicOffsets_ == boundOffsets_)
            return true;
        vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, root_->layout, 0,
                                static_cast<std::uint32_t>(root_->setLayouts.size()), boundSets_.data(),
                                static_cast<std::uint32_t>(dynamicOffsets_.size()), dynamicOffsets_.data());
        boundLayout_ = root_->layout;
        boundOffsets_ = dynamicOffsets_;
        return true;
    }

    bool prepareDraw()
    {
        if (pipeline_ == nullptr || root_ == nullptr || !beginRendering())
        {
            failed_ = true;
            return false;
        }
        if (viewportDirty_)
        {
            // A negative height keeps Direct3D's y-down window coordinates.
            const VkViewport v{viewport_.x,        viewport_.y + viewport_.height,
                               viewport_.width,    -viewport_.height,
                               viewport_.minDepth, viewport_.maxDepth};
            vkCmdSetViewport(cb_, 0, 1, &v);
            viewportDirty_ = false;
        }
        if (scissorDirty_)
        {
            const VkRect2D r{{scissor_.left, scissor_.top},
                             {static_cast<std::uint32_t>(std::max(0, scissor_.right - scissor_.left)),
                              static_cast<std::uint32_t>(std::max(0, scissor_.bottom - scissor_.top))}};
            vkCmdSetScissor(cb_, 0, 1, &r);
            scissorDirty_ = false;
        }
        if (pipeline_ != boundPipeline_)
        {
            // The pipeline is made on its first draw (see VulkanPipelineState).
            const VkPipeline pipeline = pipeline_->pipelineFor(root_->layout);
            if (pipeline == VK_NULL_HANDLE)
            {
                failed_ = true;
                return false;
            }
            vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            boundPipeline_ = pipeline_;
            ++work_.pipelineChanges;
            // A pipeline without vertex input has the strides as static state, which leaves
            // them unset for the next one: after any pipeline the buffers are bound again.
            recordedVertexBindings_ = {};
            vertexDirty_ = true;
        }
        if (vertexDirty_ && pipeline_->vertexInput)
        {
            for (std::uint32_t slot = 0; slot < vertexBindings_.size(); ++slot)
            {
                const VertexBinding& b = vertexBindings_[slot];
                if (b.buffer == VK_NULL_HANDLE || b == recordedVertexBindings_[slot])
                    continue;
                vkCmdBindVertexBuffers2(cb_, slot, 1, &b.buffer, &b.offset, &b.size, &b.stride);
                recordedVertexBindings_[slot] = b;
            }
            vertexDirty_ = false;
        }
        if (setsDirty_)
        {
            if (!writeDescriptors())
            {
                failed_ = true;
                return false;
            }
            setsDirty_ = false;
        }
        if (pushDirty_)
        {
            vkCmdPushConstants(cb_, root_->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                               0, root_->pushBytes, constants_[root_->pushParameter].data());
            pushDirty_ = false;
        }
        return true;
    }

    VulkanDevice& device_;
    VulkanCommandAllocator* allocator_ = nullptr;
    VkCommandBuffer cb_ = VK_NULL_HANDLE;
    bool open_ = false;
    bool replayable_ = false;
    bool failed_ = false;
    bool predicating_ = false; // a conditional rendering is open
    bool wroteBuffers_ = false; // a copy or resolve into a buffer the CPU may read
    bool inRendering_ = false;
    std::array<const DescriptorRecord*, 8> rtvs_{};
    std::uint32_t rtvCount_ = 0;
    const DescriptorRecord* dsv_ = nullptr;
    Viewport viewport_;
    Rect scissor_;
    bool viewportDirty_ = true;
    bool scissorDirty_ = true;
    VulkanPipelineState* pipeline_ = nullptr;
    VulkanPipelineState* boundPipeline_ = nullptr;
    RecordedWork work_;
    VulkanRootSignature* root_ = nullptr;
    std::vector<std::uint64_t> tables_;
    std::vector<GpuVirtualAddress> addresses_;
    std::vector<std::array<std::uint32_t, 64>> constants_;
    bool setsDirty_ = false;
    // What the last whole write of the draw's sets took (see rebindOffsetsOnly): its root, the
    // device's count of descriptor source changes, and per parameter the ring buffer (and its
    // serial) its spilled constants went to; and the parameters set to other values since (a bit
    // each, every bit for a parameter past 64).
    const VulkanRootSignature* writtenRoot_ = nullptr;
    std::uint64_t writtenSources_ = 0;
    std::vector<std::pair<VkBuffer, std::uint64_t>> spilledRings_;
    std::uint64_t changedParameters_ = ~0ull;
    bool pushDirty_ = false;
    // Input state already recorded in the list: the same binding again records nothing.
    struct VertexBinding
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0, size = 0, stride = 0;
        bool operator==(const VertexBinding&) const = default;
    };
    struct IndexBinding
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize offset = 0;
        VkIndexType type = VK_INDEX_TYPE_MAX_ENUM;
        bool operator==(const IndexBinding&) const = default;
    };
    std::array<VertexBinding, 16> vertexBindings_{};         // as the list last set them
    std::array<VertexBinding, 16> recordedVertexBindings_{}; // as recorded since the pipeline
    bool vertexDirty_ = false;
    IndexBinding indexBinding_;
    VkPrimitiveTopology topology_ = VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    // What the last vkCmdBindDescriptorSets bound, and scratch space for the next (kept to save
    // allocations draw by draw).
    VkPipelineLayout boundLayout_ = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 8> boundSets_{};
    std::vector<std::uint32_t> boundOffsets_;
    // The entries of the last gather (the first entriesUsed_), each parameter's first entry and
    // count among them, and room for one parameter gathered again.
    std::vector<SetEntry> entries_;
    std::size_t entriesUsed_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> parameterEntries_;
    std::vector<SetEntry> regathered_;
    std::vector<std::uint32_t> dynamicOffsets_;
    std::vector<std::uint64_t> contents_; // a set's contents, traded with lastContents_ once taken
    // Per set number, the set last taken in this recording and its contents.
    std::array<VkDescriptorSet, 8> lastSets_{};
    std::array<std::vector<std::uint64_t>, 8> lastContents_;
    std::vector<VkWriteDescriptorSet> writes_;
    std::vector<VkDescriptorImageInfo> images_;
    std::vector<VkDescriptorBufferInfo> buffers_;
    std::vector<VkImageMemoryBarrier2> imageBarriers_; // a barrier call's, kept for their room
    std::vector<VkBufferMemoryBarrier2> bufferBarriers_;
    std::vector<WaitingClear> waitingClears_;
    std::vector<WaitingClear> overwriteClears_; // see keepClearForOverwrite
};

HRESULT VulkanDevice::createCommandList(CommandListType type, CommandAllocator& allocator,
                                        std::unique_ptr<CommandList>& out)
{
    auto* a = dynamic_cast<VulkanCommandAllocator*>(&allocator);
    if (type != CommandListType::Direct || a == nullptr)
        return kInvalidArg;
    auto list = std::make_unique<VulkanCommandList>(*this);
    const HRESULT hr = list->begin(*a);
    if (Failed(hr))
        return hr;
    out = std::move(list);
    return kOk;
}

HRESULT VulkanCommandQueue::executeCommandLists(std::uint32_t count, CommandList* const* lists)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto* list = dynamic_cast<VulkanCommandList*>(lists[i]);
        if (list == nullptr || !list->closed())
            return kInvalidArg;
    }
    std::lock_guard lock(batchLock_);
    if (!pendingSignals_.empty())
    {
        // Signals already queued must not cover these lists: send them first.
        const HRESULT hr = flushLocked(VK_NULL_HANDLE);
        if (Failed(hr))
            return hr;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* list = static_cast<VulkanCommandList*>(lists[i]);
        VkCommandBufferSubmitInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        info.commandBuffer = list->commandBuffer();
        pendingLists_.push_back(info);
        executedDraws_.fetch_add(list->recordedWork().drawCalls, std::memory_order_relaxed);
        executedPipelineChanges_.fetch_add(list->recordedWork().pipelineChanges, std::memory_order_relaxed);
        if (keepingFrames_)
        {
            const auto& resets = list->allocator()->resets();
            currentFrame_.push_back({list->commandBuffer(), list->replayable(), resets, resets->load()});
        }
    }
    return kOk;
}

} // namespace platform::gpu::vk
