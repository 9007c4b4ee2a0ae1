/*
 * Places textured rectangles given in pixels on the render target, and switches between pipeline
 * tables chosen by a packed key. Both draw functions go through BindTexturedQuad, which loads the
 * root constants and binds the pipeline, heap, texture table and unit quad; the rotated one then
 * replaces the transform before it draws. The renderer's descriptor state remembers the last bound
 * heap, so consecutive quads from one heap share a binding. PipelineVariants moves whole tables
 * between its cache and the current place, and a table makes a deferred state when it is first
 * read.
 */
#include "client/render/textured_quad.h"

#include <cmath>

namespace native
{

using namespace platform::gpu;

std::array<float, 16> QuadTransform(float x, float y, float width, float height, std::uint32_t viewportWidth,
                                    std::uint32_t viewportHeight, float depth)
{
    const float vw = static_cast<float>(viewportWidth);
    const float vh = static_cast<float>(viewportHeight);
    // The last row holds the offset, and y is negated because pixels count downwards while clip
    // space counts upwards. With x = 40 and width = 32 in a viewport 200 wide, the left edge lands
    // at 80 / 200 - 1 = -0.6 and the right edge 0.32 further, at -0.28. The viewport sizes are
    // divisors and must not be zero.
    return {2 * width / vw, 0,     0, 0, 0, -2 * height / vh, 0, 0, 0, 0, 1, 0, 2 * x / vw - 1,
            1 - 2 * y / vh, depth, 1};
}

void DrawTexturedQuad(QuadRenderer& renderer, CommandList& list, std::uint32_t textureSlot, float x, float y,
                      float width, float height, std::uint32_t viewportWidth, std::uint32_t viewportHeight,
                      const std::array<float, 4>& uvTransform, const std::array<float, 4>& colour,
                      PipelineState* pipeline, DescriptorHeap* heap, float depth, bool pointSampling)
{
    BindTexturedQuad(renderer, list, textureSlot, x, y, width, height, viewportWidth, viewportHeight, uvTransform,
                     colour, pipeline, heap, depth, pointSampling);
    list.drawIndexedInstanced(6, 1, 0, 0, 0);
}

std::array<float, 16> RotatedQuadTransform(float centreX, float centreY, float size, float angle,
                                           std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    const float vw = static_cast<float>(viewportWidth);
    const float vh = static_cast<float>(viewportHeight);
    const float c = std::cos(angle) * size;
    const float s = std::sin(angle) * size;
    // The unit quad's corner (0, 0) lands half a turned side before the centre.
    const float originX = centreX - 0.5f * (c - s);
    const float originY = centreY - 0.5f * (s + c);
    // In pixels, the quad's u edge is (c, s) and its v edge is (-s, c); each is scaled to clip
    // space with y negated.
    return {2 * c / vw, -2 * s / vh, 0, 0, -2 * s / vw, -2 * c / vh, 0, 0, 0, 0, 1, 0,
            2 * originX / vw - 1, 1 - 2 * originY / vh, 0, 1};
}

void DrawRotatedSprite(QuadRenderer& renderer, CommandList& list, std::uint32_t textureSlot, float centreX,
                       float centreY, float size, float angle, std::uint32_t viewportWidth,
                       std::uint32_t viewportHeight, const std::array<float, 4>& colour)
{
    // The quad's other state as an upright quad leaves it; then its corners are turned.
    BindTexturedQuad(renderer, list, textureSlot, centreX - size / 2, centreY - size / 2, size, size, viewportWidth,
                     viewportHeight, {1, 1, 0, 0}, colour, nullptr, nullptr, 0.0f, false);
    const std::array<float, 16> transform =
        RotatedQuadTransform(centreX, centreY, size, angle, viewportWidth, viewportHeight);
    // Replaces constants 0-15 only, so the UV transform and colour at 16-23 stay. It has to follow
    // the bind, which writes the upright transform to the same place.
    list.setGraphicsRoot32BitConstants(0, 16, transform.data(), 0);
    list.drawIndexedInstanced(6, 1, 0, 0, 0);
}

void BindTexturedQuad(QuadRenderer& renderer, CommandList& list, std::uint32_t textureSlot, float x, float y,
                      float width, float height, std::uint32_t viewportWidth, std::uint32_t viewportHeight,
                      const std::array<float, 4>& uvTransform, const std::array<float, 4>& colour,
                      PipelineState* pipeline, DescriptorHeap* heap, float depth, bool pointSampling)
{
    float constants[24];
    const std::array<float, 16> transform =
        QuadTransform(x, y, width, height, viewportWidth, viewportHeight, depth);
    std::copy(transform.begin(), transform.end(), constants);
    std::copy(uvTransform.begin(), uvTransform.end(), constants + 16);
    std::copy(colour.begin(), colour.end(), constants + 20);
    // A pipeline passed in wins over the sampling choice. If the chosen fixed-sampler pipeline is
    // null, overlayPipeline is used and must be set.
    if (pipeline == nullptr)
        pipeline = pointSampling ? renderer.pointOverlayPipeline : renderer.smoothOverlayPipeline;
    list.setPipelineState(pipeline ? *pipeline : *renderer.overlayPipeline);
    list.setGraphicsRoot32BitConstants(0, 24, constants, 0);
    // Goes to constants 28-31, with the sampling choice in the last one; 24-27 keep what the
    // caller put there.
    const float fog[4] = {0, 0, 0, pointSampling ? 1.0f : 0.0f};
    list.setGraphicsRoot32BitConstants(0, 4, fog, 28);
    // Getting the handle may bind the heap, so this comes before the table that points into it.
    const GpuDescriptorHandle texture =
        SceneDescriptorHandle(renderer, list, heap ? *heap : *renderer.descriptors.sceneHeap, textureSlot);
    list.setGraphicsRootDescriptorTable(1, texture);
    list.iaSetVertexBuffers(0, 1, &renderer.unitQuadVertices);
    list.iaSetIndexBuffer(&renderer.unitQuadIndices);
}

GpuDescriptorHandle SceneDescriptorHandle(QuadRenderer& renderer, CommandList& list, DescriptorHeap& heap,
                                          std::uint32_t slot)
{
    // Heaps are compared by address, so lastBoundHeap must be cleared when a new command list
    // starts without a bound heap.
    if (renderer.descriptors.lastBoundHeap != &heap)
        BindSceneDescriptors(renderer.descriptors, list, heap);
    return {heap.gpuStart().ptr + std::uint64_t(slot) * renderer.descriptors.descriptorIncrement};
}

std::uint32_t LogicalExtent(std::uint32_t pixels, float scale)
{
    return static_cast<std::uint32_t>(std::llround(static_cast<double>(pixels) / static_cast<double>(scale)));
}

PipelineVariant DecodePipelineKey(std::uint32_t key)
{
    // Bits 0-15 are the sample count, 16-18 are flags and 20-23 the surface sampling; bit 19 is
    // ignored.
    PipelineVariant v;
    v.sampleCount = key & 0xFFFF;
    v.clipPlane = (key & 0x10000) != 0;
    v.targetFormat = (key & 0x20000) ? Format::R16G16B16A16Float : Format::R8G8B8A8Unorm;
    v.wireframe = (key & 0x40000) != 0;
    v.surfaceSampling = (key >> kPipelineKeySurfaceSamplingShift) & 0xF;
    return v;
}

void LoginPipelineTable::defer(std::size_t slot, std::shared_ptr<const Maker> maker)
{
    states_[slot].reset();
    makers_[slot] = std::move(maker);
}

void LoginPipelineTable::release(std::size_t slot)
{
    states_[slot].reset();
    makers_[slot].reset();
}

bool LoginPipelineTable::empty() const
{
    // A deferred slot counts as filled, even though its state is not made yet.
    for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
        if (states_[slot] || makers_[slot])
            return false;
    return true;
}

void LoginPipelineTable::make(std::size_t slot)
{
    // A failure leaves the slot deferred: the next read tries again.
    (*makers_[slot])(slot, states_[slot]);
    // Reached only if the maker did not throw. Later reads then return the state directly.
    makers_[slot].reset();
}

void PipelineVariants::updatePipelines(std::uint32_t key)
{
    if (key == currentKey_)
        return;
    // Build first: a failed build leaves the current table in place.
    LoginPipelineTable next;
    // An empty cached table counts as missing and is built again.
    auto cached = cache_.find(key);
    if (cached == cache_.end() || cached->second.empty())
        next = builder_(DecodePipelineKey(key));
    else
        next = std::move(cached->second);
    // Key 0 marks the empty starting table, which is not worth caching.
    if (currentKey_ != 0)
        cache_[currentKey_] = std::move(current_);
    // Leaves an empty entry for the key now in use, so its table is not held twice.
    cache_[key] = {};
    current_ = std::move(next);
    currentKey_ = key;
}

} // namespace native
