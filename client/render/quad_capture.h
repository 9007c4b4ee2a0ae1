#pragma once
// For pass tests: a recording command list that also decodes every textured quad it sees
// (slot, rectangle in pixels, uv transform, colour) from the root constants and the texture
// table, and a quad renderer over a heap that exists only as addresses.

#include "client/render/pass_test_fakes.h"
#include "client/render/recording_command_list.h"
#include "client/render/textured_quad.h"

#include <cmath>
#include <cstring>

namespace native
{

// The heap the quad tests draw from: its slots lie kQuadSlotIncrement apart from kQuadHeapStart.
inline constexpr std::uint64_t kQuadHeapStart = 0x100000;
inline constexpr std::uint32_t kQuadSlotIncrement = 32;

struct DrawnQuad
{
    std::uint32_t slot = 0;
    float x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> uv{};
    std::array<float, 4> colour{};
};

class QuadCaptureList : public RecordingCommandList
{
  public:
    std::vector<DrawnQuad> quads;
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;

    void setGraphicsRootDescriptorTable(std::uint32_t parameter,
                                        platform::gpu::GpuDescriptorHandle handle) override
    {
        RecordingCommandList::setGraphicsRootDescriptorTable(parameter, handle);
        if (parameter == 1)
            lastTexture_ = handle.ptr;
    }
    void drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instances, std::uint32_t startIndex,
                              std::int32_t baseVertex, std::uint32_t startInstance) override
    {
        RecordingCommandList::drawIndexedInstanced(indexCount, instances, startIndex, baseVertex,
                                                   startInstance);
        if (indexCount != 6 || viewportWidth == 0)
            return;
        float c[24];
        std::memcpy(c, camera.data(), sizeof c);
        DrawnQuad q;
        q.slot = static_cast<std::uint32_t>((lastTexture_ - kQuadHeapStart) / kQuadSlotIncrement);
        const float vw = static_cast<float>(viewportWidth), vh = static_cast<float>(viewportHeight);
        q.width = c[0] * vw / 2;
        q.height = -c[5] * vh / 2;
        q.x = (c[12] + 1) * vw / 2;
        q.y = (1 - c[13]) * vh / 2;
        std::copy(c + 16, c + 20, q.uv.begin());
        std::copy(c + 20, c + 24, q.colour.begin());
        quads.push_back(q);
    }

  private:
    std::uint64_t lastTexture_ = 0;
};

// A quad renderer over the quad tests' heap with a stand-in overlay pipeline.
struct TestQuadRenderer
{
    test::FakeHeap heap{kQuadHeapStart};
    platform::gpu::PipelineState overlay;
    QuadRenderer quad;

    TestQuadRenderer()
    {
        quad.descriptors.sceneHeap = &heap;
        quad.descriptors.descriptorIncrement = kQuadSlotIncrement;
        quad.overlayPipeline = &overlay;
    }
};

} // namespace native
