/*
 * Takes the place of a GPU command list by appending one text line per overridden call to a single
 * vector, so that a test can compare the commands of a pass and their order. Some calls add
 * counts, root parameter indices or draw offsets to their line; resources, handles and states are
 * dropped. Root constants sent to parameters 0 and 5 are also copied into two arrays that show the
 * values as they stand after the latest write. Nothing here clears the vector or the arrays, so a
 * test that reuses a list has to do that itself.
 */
#pragma once
// A command list that records what is asked of it, one line per call, for tests that check
// what a pass records and in which order. Nothing reaches a GPU.

#include "platform/gpu/gpu.h"

#include <cstring>
#include <string>
#include <vector>

namespace native
{

// A subclass that overrides one of these methods has to call the version here as well if the call
// is still to appear in the sequence.
class RecordingCommandList : public platform::gpu::CommandList
{
  public:
    // Each recorded call is its method name followed by the arguments kept, separated by spaces: a
    // draw of six indices from the start reads "drawIndexedInstanced 6 0 0".
    std::vector<std::string> calls;
    // The 52 + 4 root constants as last written (parameters 0 and 5).
    std::array<std::uint32_t, 52> camera{};
    std::array<std::uint32_t, 4> dye{};

    // The comma operator runs the void log first and then yields the success code, so this call
    // reports success every time.
    platform::gpu::HRESULT close() override { return log("close"), platform::gpu::kOk; }
    platform::gpu::HRESULT reset(platform::gpu::CommandAllocator&, platform::gpu::PipelineState*) override
    {
        // Lines and constants recorded before a reset stay in place after it.
        return log("reset"), platform::gpu::kOk;
    }
    void resourceBarrier(const platform::gpu::TransitionBarrier*, std::uint32_t count) override
    {
        // A batch gives one line whatever its size, so two barriers in one call read differently
        // from two calls with one barrier each.
        log("resourceBarrier " + std::to_string(count));
    }
    void copyBufferRegion(platform::gpu::Resource&, std::uint64_t, platform::gpu::Resource&, std::uint64_t,
                          std::uint64_t) override
    {
        log("copyBufferRegion");
    }
    void copyTextureRegion(const platform::gpu::TextureCopyLocation&, std::uint32_t, std::uint32_t,
                           std::uint32_t, const platform::gpu::TextureCopyLocation&,
                           const platform::gpu::Box* = nullptr) override
    {
        log("copyTextureRegion");
    }
    void clearRenderTargetView(platform::gpu::CpuDescriptorHandle, const std::array<float, 4>&) override
    {
        log("clearRenderTargetView");
    }
    void clearDepthStencilView(platform::gpu::CpuDescriptorHandle, float) override
    {
        log("clearDepthStencilView");
    }
    void omSetRenderTargets(std::uint32_t count, const platform::gpu::CpuDescriptorHandle*,
                            const platform::gpu::CpuDescriptorHandle*) override
    {
        log("omSetRenderTargets " + std::to_string(count));
    }
    void rsSetViewports(std::uint32_t, const platform::gpu::Viewport*) override { log("rsSetViewports"); }
    void rsSetScissorRects(std::uint32_t, const platform::gpu::Rect*) override { log("rsSetScissorRects"); }
    void setPipelineState(platform::gpu::PipelineState&) override { log("setPipelineState"); }
    void setGraphicsRootSignature(platform::gpu::RootSignature&) override { log("setGraphicsRootSignature"); }
    void setDescriptorHeaps(std::uint32_t, platform::gpu::DescriptorHeap* const*) override
    {
        log("setDescriptorHeaps");
    }
    void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                       std::uint32_t destOffset) override
    {
        // Logged ahead of the range checks, so a write that does not fit its array still leaves a
        // line. The order is parameter, count, offset: four values at offset 16 of parameter 0 end
        // in "0 4 16".
        log("setGraphicsRoot32BitConstants " + std::to_string(parameter) + " " + std::to_string(count) + " " +
            std::to_string(destOffset));
        // Offset and count are in 32-bit values, hence the factor 4 for the bytes. A write that
        // ends past the array is dropped whole, not cut short: four values at offset 48 end at 52
        // and are kept, four at offset 49 are not.
        if (parameter == 0 && destOffset + count <= camera.size())
            std::memcpy(camera.data() + destOffset, values, count * 4);
        if (parameter == 5 && destOffset + count <= dye.size())
            std::memcpy(dye.data() + destOffset, values, count * 4);
    }
    void setGraphicsRootDescriptorTable(std::uint32_t parameter, platform::gpu::GpuDescriptorHandle) override
    {
        log("setGraphicsRootDescriptorTable " + std::to_string(parameter));
    }
    void setGraphicsRootConstantBufferView(std::uint32_t parameter, platform::gpu::GpuVirtualAddress) override
    {
        log("setGraphicsRootConstantBufferView " + std::to_string(parameter));
    }
    void setGraphicsRootShaderResourceView(std::uint32_t parameter, platform::gpu::GpuVirtualAddress) override
    {
        log("setGraphicsRootShaderResourceView " + std::to_string(parameter));
    }
    void iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology) override { log("iaSetPrimitiveTopology"); }
    void iaSetVertexBuffers(std::uint32_t, std::uint32_t count,
                            const platform::gpu::VertexBufferView*) override
    {
        log("iaSetVertexBuffers " + std::to_string(count));
    }
    void iaSetIndexBuffer(const platform::gpu::IndexBufferView*) override { log("iaSetIndexBuffer"); }
    void drawInstanced(std::uint32_t vertexCount, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        log("drawInstanced " + std::to_string(vertexCount));
    }
    void drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t, std::uint32_t startIndex,
                              std::int32_t baseVertex, std::uint32_t) override
    {
        // Instance count and first instance are left out, so draws that differ only in those give
        // the same line.
        log("drawIndexedInstanced " + std::to_string(indexCount) + " " + std::to_string(startIndex) + " " +
            std::to_string(baseVertex));
    }
    void beginQuery(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t) override
    {
        log("beginQuery");
    }
    void endQuery(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t) override
    {
        log("endQuery");
    }
    void resolveQueryData(platform::gpu::QueryHeap&, platform::gpu::QueryType, std::uint32_t, std::uint32_t,
                          platform::gpu::Resource&, std::uint64_t) override
    {
        log("resolveQueryData");
    }

    // Lets the code under test add its own markers (e.g. from fakes) to the same sequence.
    void log(std::string call) { calls.push_back(std::move(call)); }
};

} // namespace native
