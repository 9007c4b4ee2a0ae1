/*
 * Draws the modern interface's shapes and texts with one pipeline, each as one block of floats and
 * one instance of a unit quad. Blocks recorded through the active batch list wait until another
 * command, a different atlas page or the end of the batch sends them out as one draw. Text and
 * image bitmaps are cached by group and key, packed into atlas pages and uploaded just before a
 * draw. Idle entries are trimmed once a frame, others evicted when the atlas is full.
 * rendererBuilt must come before any drawing; rendererDestroyed drops all that belonged to that
 * renderer.
 */
#include "client/ui/modern/modern_toolkit.h"

#include "client/render/gpu_utilities.h"
#include "client/render/interface_canvas.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/render/textured_quad.h"
#include "client/ui/modern/interface_fonts.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/world/texture_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace native
{

namespace
{

using platform::gpu::Blob;
using platform::gpu::CommandList;

// Rounds halves away from zero, so 150.5 becomes 151 and -2.5 becomes -3. The value must fit 32
// bits.
std::int32_t ToolkitRound(double value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

// The render-level canvas the renderer's own passes draw with, over a toolkit canvas at the
// origin without hover. Its shapes and texts are gathered through a batch list of its own, drawn
// when the canvas ends (or anything else is recorded through it).
class ToolkitInterfaceCanvas final : public InterfaceCanvas
{
  public:
    ToolkitInterfaceCanvas(ModernToolkit& toolkit, CommandList& list, std::uint32_t width, std::uint32_t height,
                           std::uint32_t windowId)
        : batch_(toolkit, list), canvas_(toolkit, batch_, 0, 0, -1, -1, width, height, windowId)
    {
    }
    float measureText(std::u16string_view text, std::uint32_t font) override
    {
        // Font numbers must fit 8 bits, as the cast would turn 256 into font 0.
        return static_cast<float>(canvas_.measureText(static_cast<std::uint8_t>(font), text));
    }
    void fillGradientRect(float x, float y, float width, float height, const CanvasColour& from,
                          const CanvasColour& to, bool horizontal, float cutA, float cutB) override
    {
        UiQuad quad;
        quad.x = x;
        quad.y = y;
        quad.width = width;
        quad.height = height;
        // Two opposite entries take the cuts; the other two corners stay square.
        quad.cuts = {cutA, 0, cutB, 0};
        quad.fillTop = from;
        quad.fillBottom = to;
        quad.horizontalGradient = horizontal;
        canvas_.addQuad(quad);
    }
    void outlineRect(float x, float y, float width, float height, const CanvasColour& colour, float cutA,
                     float cutB) override
    {
        // With both fill colours transparent only the border shows.
        canvas_.fillGradientRect(x, y, width, height, palette::Transparent, palette::Transparent, colour,
                                 {cutA, 0, cutB, 0});
    }
    void fillCircle(float x, float y, float radius, const CanvasColour& colour, const CanvasColour& halo) override
    {
        // The position is the centre: one at 50 with radius 8 gives a quad from 42, 16 wide.
        UiQuad quad;
        quad.kind = UiQuadKind::Ellipse;
        quad.x = x - radius;
        quad.y = y - radius;
        quad.width = quad.height = 2 * radius;
        quad.fillTop = quad.fillBottom = colour;
        quad.glowColor = halo;
        // A halo of zero alpha gets no glow radius, so the quad is not enlarged for a glow nobody
        // sees.
        quad.glowRadius = halo[3] > 0 ? radius : 0;
        canvas_.addQuad(quad);
    }
    void drawText(std::u16string_view text, std::uint32_t font, float x, float y, const CanvasColour& colour) override
    {
        canvas_.drawText(static_cast<std::uint8_t>(font), text, x, y, colour, 'l');
    }

  private:
    // Must stay declared before canvas_, which records through it: it is then built first and
    // destroyed last, and its destructor draws what the canvas gathered.
    UiQuadBatchList batch_;
    ModernCanvas canvas_;
};

} // namespace

// Compiles an entry point once and returns the same blob afterwards. The cache is keyed by the
// entry point alone, so each entry point must always be asked for with the same profile. A failed
// compile throws and stores nothing, so a later call tries again.
std::shared_ptr<const Blob> CompileModernUiShader(std::string_view entryPoint, std::string_view profile)
{
    // The pipeline may be rebuilt from any renderer; the blobs stay for the process.
    static std::mutex mutex;
    // std::less<> lets a string_view be looked up without building a string.
    static std::map<std::string, std::shared_ptr<const Blob>, std::less<>> blobs;
    // Held during the compile as well, so two threads asking for the same shader do not both
    // compile it.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = blobs.find(entryPoint);
    if (found != blobs.end())
        return found->second;
    auto blob = std::make_shared<Blob>();
    std::string errors;
    const std::string_view source(kInterfaceShaderSource, kInterfaceShaderSourceLength);
    if (platform::gpu::Failed(CompileRendererShader(source, kInterfaceShaderName, {}, entryPoint, profile,
                                                    kInterfaceShaderFlags, *blob, errors)))
        throw std::runtime_error(errors.empty() ? "Quillmere interface shader compilation failed" : errors);
    blobs.emplace(std::string(entryPoint), blob);
    return blob;
}

// Starts from the overlay's description and replaces the shaders, blending, rasterizer, depth and
// topology settings; whatever is not set here stays as the overlay has it.
platform::gpu::HRESULT CreateModernUiPipeline(platform::gpu::Device& device,
                                              const platform::gpu::GraphicsPipelineStateDesc& overlay,
                                              std::unique_ptr<platform::gpu::PipelineState>& out)
{
    using namespace platform::gpu;
    // The description keeps only raw pointers, so these two shared pointers must live until the
    // pipeline is created.
    const std::shared_ptr<const Blob> vertex = CompileModernUiShader("VSUi", "vs_5_0");
    const std::shared_ptr<const Blob> pixel = CompileModernUiShader("PSUi", "ps_5_0");
    GraphicsPipelineStateDesc desc = overlay;
    desc.vs = vertex.get();
    desc.ps = pixel.get();
    RenderTargetBlendDesc& blend = desc.blend[0];
    blend.blendEnable = true;
    // Colours are not premultiplied, so they are weighted by the source alpha. Alpha itself
    // accumulates: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    blend.srcBlend = Blend::SrcAlpha;
    blend.destBlend = Blend::InvSrcAlpha;
    blend.blendOp = BlendOp::Add;
    blend.srcBlendAlpha = Blend::One;
    blend.destBlendAlpha = Blend::InvSrcAlpha;
    blend.blendOpAlpha = BlendOp::Add;
    blend.writeMask = 0xF;
    desc.rasterizer.fillMode = FillMode::Solid;
    // The quad's transform flips y, which turns its winding round; without culling that does not
    // matter.
    desc.rasterizer.cullMode = CullMode::None;
    desc.depthStencil.depthEnable = false;
    desc.depthStencil.depthWrite = false;
    desc.topologyType = PrimitiveTopologyType::Triangle;
    // The previous pipeline goes before the new one is made, so after a failure the caller does
    // not still hold the old one.
    out.reset();
    return device.createGraphicsPipelineState(desc, out);
}

ModernToolkit::ModernToolkit(platform::gpu::Device& device)
    : device_(device), now_([] { return Clock::now(); }), clockStart_(Clock::now())
{
}

ModernToolkit::~ModernToolkit() = default;

InterfacePipelineFactory ModernToolkit::interfacePipeline()
{
    // The factory captures this toolkit, which must therefore outlive every use of it.
    return [this](const platform::gpu::GraphicsPipelineStateDesc& overlay,
                  std::unique_ptr<platform::gpu::PipelineState>& out)
    { return CreateModernUiPipeline(device_, overlay, out); };
}

// Returns the value for a key, adding it as 0 when absent. The table uses linear probing and is
// kept at most half full, so the search always meets the key or a free slot. Even looking up a
// present key may grow the table, so the reference must not be kept across another call.
float& ModernToolkit::WidgetValues::operator[](std::uint32_t key)
{
    // 64 slots hold up to 32 keys: with 32 present, 33 * 2 = 66 exceeds 64 and the table doubles.
    if ((count_ + 1) * 2 > slots_.size())
        grow();
    // The size is a power of two, so the mask wraps a probe from the last slot to the first.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(key);; at = (at + 1) & mask)
    {
        Slot& slot = slots_[at];
        if (!slot.used)
        {
            slot = {key, 0.0f, true};
            ++count_;
            return slot.value;
        }
        if (slot.key == key)
            return slot.value;
    }
}

// Leaves no slots at all; the next access grows the table from nothing.
void ModernToolkit::WidgetValues::clear()
{
    slots_.clear();
    count_ = 0;
    bits_ = 0;
}

void ModernToolkit::WidgetValues::grow()
{
    std::vector<Slot> old = std::move(slots_);
    // Starts at 2^6 = 64 slots and doubles from then on.
    bits_ = std::max<std::uint32_t>(bits_ + 1, 6);
    slots_.assign(std::size_t(1) << bits_, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old)
        if (slot.used)
        {
            std::size_t at = home(slot.key);
            // The keys are known to be distinct, so looking for a free slot is enough. Entries
            // have to be placed anew because their position depends on the table's size.
            while (slots_[at].used)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
}

void ModernToolkit::rendererBuilt(SceneRenderer& renderer)
{
    // Must run while renderer_ still names the previous renderer, as the old textures go to that
    // one's retire list under its frame number.
    retireAllTexts();
    scaledFonts_.reset();
    cacheScale_ = 1.0f;
    // A number no real frame has, so the first trim is not skipped.
    lastTrimFrame_ = ~std::uint64_t(0);
    renderer_ = &renderer;
    // Shapes gathered for the previous renderer are dropped, not drawn: their pages are gone.
    waitingShapes_.clear();
    waitingPage_ = kNoPage;
    // Pulses and sweeps start again from zero.
    clockStart_ = now();
    windowClocks_.clear();
    widgetValues_.clear();
}

void ModernToolkit::rendererDestroyed(SceneRenderer& renderer)
{
    // A late notice from a renderer already replaced must not tear down what belongs to the
    // current one.
    if (renderer_ != &renderer)
        return;
    // The queue is drained: the textures can go at once, before the heap they sit in.
    clearTexts();
    pages_.clear();
    pendingTexts_.clear();
    sweepMask_ = {};
    scaledFonts_.reset();
    waitingShapes_.clear();
    waitingPage_ = kNoPage;
    renderer_ = nullptr;
}

std::unique_ptr<InterfaceCanvas> ModernToolkit::openCanvas(SceneRenderer& renderer, CommandList& list,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t windowId)
{
    // Null means this toolkit cannot draw for that renderer now, either because it serves another
    // one or because the pipeline does not exist; the caller has to handle it.
    if (&renderer != renderer_ || pipeline() == nullptr)
        return nullptr;
    // The canvas installs a batch list for as long as it lives, so it must be destroyed before the
    // list it records into is used up or closed directly.
    return std::make_unique<ToolkitInterfaceCanvas>(*this, list, width, height, windowId);
}

// Looked up on each call and not kept, so a rebuilt pipeline takes effect with the next draw. Null
// makes the drawing methods do nothing.
platform::gpu::PipelineState* ModernToolkit::pipeline() const
{
    if (renderer_ == nullptr || !renderer_->gpu().pipelines)
        return nullptr;
    return renderer_->gpu().pipelines->current()[kInterfacePipeline].get();
}

std::uint64_t ModernToolkit::frameNumber() const
{
    return renderer_ ? renderer_->gpu().frameNumber : 0;
}

float ModernToolkit::interfaceOpacity() const
{
    // Without a renderer the interface counts as fully opaque.
    return renderer_ ? renderer_->frameState().interfaceOpacity : 1.0f;
}

void ModernToolkit::setInterfaceOpacity(float opacity)
{
    // The value lives in the renderer's frame state, so without a renderer it is dropped.
    if (renderer_)
        renderer_->frameState().interfaceOpacity = opacity;
}

float ModernToolkit::interfaceScale() const
{
    return renderer_ ? renderer_->frameState().interfaceScale : 1.0f;
}

void ModernToolkit::addUiQuad(CommandList& list, const UiQuad& quad, std::uint32_t viewportWidth,
                              std::uint32_t viewportHeight)
{
    // Written as !(size > 0) so that a NaN size is turned away too; a test for size <= 0 would let
    // it through.
    if (pipeline() == nullptr || !(quad.width > 0) || !(quad.height > 0) || viewportWidth == 0 ||
        viewportHeight == 0)
        return;
    // The shader reads the clock only for a pulse and a progress bar's sweep: other shapes are
    // drawn alike at any time and need no clock reading.
    double seconds = 0.0;
    // Wrapped every hour because the shader gets a float: below 3600 seconds neighbouring values
    // are still no more than about a quarter of a millisecond apart.
    if (quad.pulseDepth != 0.0f || quad.kind == UiQuadKind::Progress)
        seconds = std::fmod(std::chrono::duration<double>(now() - clockStart_).count(), 3600.0);
    // The opacity is read now, so a later change does not reach shapes already waiting. Passing no
    // page lets the shape join a batch of any page.
    recordUiBlock(list,
                  UiQuadConstants(quad, viewportWidth, viewportHeight, static_cast<float>(seconds), interfaceOpacity()),
                  kNoPage);
}

// Draws a cached bitmap at interface size. The colour is used as given: unlike addUiQuad this
// method does not apply the interface opacity, so the caller multiplies it in, as DrawUiText does.
void ModernToolkit::addUiText(CommandList& list, const InterfaceTextEntry& entry, float x, float y,
                              const UiColour& colour, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (pipeline() == nullptr || viewportWidth == 0 || viewportHeight == 0 || entry.page >= pages_.size() ||
        !pages_[entry.page])
        return;
    // The size comes from the page itself, since a page made for an oversize bitmap differs from
    // the usual one.
    const AtlasShelfPacker& page = pages_[entry.page]->packer;
    // The drawn size and the texel size are separate: at scale 2 a bitmap 40 texels wide is drawn
    // 20 units wide.
    recordUiBlock(list,
                  UiTextConstants(x, y, static_cast<float>(entry.width), static_cast<float>(entry.height),
                                  {static_cast<float>(entry.atlasX), static_cast<float>(entry.atlasY),
                                   static_cast<float>(entry.texelWidth), static_cast<float>(entry.texelHeight)},
                                  page.width(), page.height(), colour, viewportWidth, viewportHeight),
                  entry.page);
}

// The single way in for shapes and texts: the block either joins the active batch or is drawn at
// once.
void ModernToolkit::recordUiBlock(CommandList& list, const UiConstants& block, std::uint32_t page)
{
    // Only the innermost batch list gathers. Recording into any other list, even the one it wraps,
    // draws immediately.
    if (batchList_ != nullptr && &list == static_cast<CommandList*>(batchList_))
    {
        // One draw reads one atlas page.
        if (page != kNoPage && waitingPage_ != kNoPage && page != waitingPage_)
            flushUiQuads();
        // A shape without a page leaves the waiting page alone. Shape, text on page 0, shape, text
        // on page 0 thus stay one draw, and a text on page 1 then starts another.
        if (page != kNoPage)
            waitingPage_ = page;
        // Blocks lie end to end, kUiConstantCount floats each, so the number of shapes follows
        // from the length.
        waitingShapes_.insert(waitingShapes_.end(), block.begin(), block.end());
        return;
    }
    // Shapes still waiting in a batch come first.
    flushUiQuads();
    // Drawn on its own, as a batch of one.
    drawUiShapes(list, block.data(), 1, page);
}

// Sends the waiting shapes to the list under the active batch as one draw, in the order they were
// added. With nothing waiting it costs only a test, so it may be called before any other command.
void ModernToolkit::flushUiQuads()
{
    if (waitingShapes_.empty() || batchTarget_ == nullptr)
        return;
    // Drawing records through the target, which may be another batch list that flushes first:
    // the shapes leave the waiting list before that.
    drawingShapes_.swap(waitingShapes_);
    // The page is taken and reset along with the shapes, so a nested flush finds nothing to do and
    // the next batch starts without a page.
    const std::uint32_t page = waitingPage_;
    waitingPage_ = kNoPage;
    drawUiShapes(*batchTarget_, drawingShapes_.data(),
                 static_cast<std::uint32_t>(drawingShapes_.size() / kUiConstantCount), page);
    // Clearing keeps the storage, which the two lists trade back and forth instead of allocating
    // for each batch.
    drawingShapes_.clear();
}

// Draws count blocks as instances of the unit quad. It leaves its own pipeline, root bindings and
// buffers set on the list, so code recording afterwards must set what it needs.
void ModernToolkit::drawUiShapes(CommandList& list, const float* shapes, std::uint32_t count, std::uint32_t page)
{
    platform::gpu::PipelineState* state = pipeline();
    if (state == nullptr || count == 0)
        return;
    SceneDeviceResources& g = renderer_->gpu();
    // The texts' pixels reach the atlas before the draw reads them. Shapes alone read no page
    // but the program has one bound all the same.
    std::optional<platform::gpu::GpuDescriptorHandle> atlas;
    // With no usable page given, any readable one will do; readablePage uploads the pending texts
    // itself, which is why only the other branch does so here.
    if (page == kNoPage || page >= pages_.size() || !pages_[page])
    {
        const std::optional<std::uint32_t> any = readablePage(list);
        page = any ? *any : kNoPage;
    }
    else
        uploadPendingTexts(list);
    if (page != kNoPage)
        atlas = SceneDescriptorHandle(g.quad, list, *g.heap, pages_[page]->gpu->slot.slot());
    // The blocks are copied into this frame's instance data, so the caller's array may be reused
    // as soon as this returns.
    const platform::gpu::GpuVirtualAddress address =
        g.instanceData.write(*g.device, g.retireList, g.frameSlot, g.frameNumber, shapes,
                             std::size_t(count) * kUiConstantCount * sizeof(float));
    // Without room for the data the shapes are left out for this draw.
    if (address == 0)
        return;
    QuadRenderer& q = g.quad;
    list.setPipelineState(*state);
    // Root parameter 4 carries all the blocks, while parameter 0 below has room for a single one.
    list.setGraphicsRootShaderResourceView(4, address);
    if (atlas)
        list.setGraphicsRootDescriptorTable(1, *atlas);
    // The last shape's block as root constants: what follows finds them as a single shape's draw
    // left them.
    list.setGraphicsRoot32BitConstants(0, kUiConstantCount, shapes + std::size_t(count - 1) * kUiConstantCount, 0);
    list.iaSetVertexBuffers(0, 1, &q.unitQuadVertices);
    list.iaSetIndexBuffer(&q.unitQuadIndices);
    // Six indices make the quad's two triangles.
    list.drawIndexedInstanced(6, count, 0, 0, 0);
    ++uiQuadDraws_;
}

UiQuadBatchList::UiQuadBatchList(ModernToolkit& toolkit, CommandList& list)
    : toolkit_(toolkit), list_(list), previous_(toolkit.batchList_), previousTarget_(toolkit.batchTarget_)
{
    // What the batch list before this one gathered is drawn before anything of this one.
    toolkit_.flushUiQuads();
    // Batches nest like a stack: the previous list and target were saved on construction, so an
    // inner batch list must end before the outer one does.
    toolkit_.batchList_ = this;
    toolkit_.batchTarget_ = &list_;
}

UiQuadBatchList::~UiQuadBatchList()
{
    // Comes first, while batchTarget_ still names this object's own list.
    toolkit_.flushUiQuads();
    // Only the list on top may put the previous one back; otherwise a newer batch would lose its
    // place.
    if (toolkit_.batchList_ == this)
    {
        toolkit_.batchList_ = previous_;
        toolkit_.batchTarget_ = previousTarget_;
    }
}

// Everything else recorded through the batch list draws the waiting shapes first.
platform::gpu::HRESULT UiQuadBatchList::close()
{
    toolkit_.flushUiQuads();
    return list_.close();
}

platform::gpu::HRESULT UiQuadBatchList::reset(platform::gpu::CommandAllocator& allocator, platform::gpu::PipelineState* initial)
{
    toolkit_.flushUiQuads();
    return list_.reset(allocator, initial);
}

void UiQuadBatchList::resourceBarrier(const platform::gpu::TransitionBarrier* barriers, std::uint32_t count)
{
    // The waiting shapes were meant for the resource states before this barrier.
    toolkit_.flushUiQuads();
    list_.resourceBarrier(barriers, count);
}

void UiQuadBatchList::copyBufferRegion(platform::gpu::Resource& dst, std::uint64_t dstOffset, platform::gpu::Resource& src,
                                       std::uint64_t srcOffset, std::uint64_t bytes)
{
    toolkit_.flushUiQuads();
    list_.copyBufferRegion(dst, dstOffset, src, srcOffset, bytes);
}

void UiQuadBatchList::copyTextureRegion(const platform::gpu::TextureCopyLocation& dst, std::uint32_t dstX,
                                        std::uint32_t dstY, std::uint32_t dstZ,
                                        const platform::gpu::TextureCopyLocation& src, const platform::gpu::Box* sourceBox)
{
    toolkit_.flushUiQuads();
    list_.copyTextureRegion(dst, dstX, dstY, dstZ, src, sourceBox);
}

void UiQuadBatchList::clearRenderTargetView(platform::gpu::CpuDescriptorHandle rtv, const std::array<float, 4>& color)
{
    // A clear recorded ahead of the waiting shapes would leave them visible on the fresh target
    // instead of wiping them.
    toolkit_.flushUiQuads();
    list_.clearRenderTargetView(rtv, color);
}

void UiQuadBatchList::clearDepthStencilView(platform::gpu::CpuDescriptorHandle dsv, float depth)
{
    toolkit_.flushUiQuads();
    list_.clearDepthStencilView(dsv, depth);
}

void UiQuadBatchList::omSetRenderTargets(std::uint32_t count, const platform::gpu::CpuDescriptorHandle* rtvs,
                                         const platform::gpu::CpuDescriptorHandle* dsv)
{
    // Shapes belong to the target that was bound when they were added.
    toolkit_.flushUiQuads();
    list_.omSetRenderTargets(count, rtvs, dsv);
}

void UiQuadBatchList::rsSetViewports(std::uint32_t count, const platform::gpu::Viewport* viewports)
{
    // The same holds for the viewport: the waiting blocks were computed for the size passed in
    // with them.
    toolkit_.flushUiQuads();
    list_.rsSetViewports(count, viewports);
}

void UiQuadBatchList::rsSetScissorRects(std::uint32_t count, const platform::gpu::Rect* rects)
{
    // Drawn now, the waiting shapes are still cut by the old rectangles.
    toolkit_.flushUiQuads();
    list_.rsSetScissorRects(count, rects);
}

void UiQuadBatchList::setPipelineState(platform::gpu::PipelineState& pipeline)
{
    // The flush binds the interface pipeline, so it has to come before the caller's own pipeline
    // is set, or it would replace it.
    toolkit_.flushUiQuads();
    list_.setPipelineState(pipeline);
}

void UiQuadBatchList::setGraphicsRootSignature(platform::gpu::RootSignature& rootSignature)
{
    toolkit_.flushUiQuads();
    list_.setGraphicsRootSignature(rootSignature);
}

void UiQuadBatchList::setDescriptorHeaps(std::uint32_t count, platform::gpu::DescriptorHeap* const* heaps)
{
    toolkit_.flushUiQuads();
    list_.setDescriptorHeaps(count, heaps);
}

void UiQuadBatchList::setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                                    std::uint32_t destOffset)
{
    // The flush writes root parameter 0 itself; done afterwards it would overwrite the caller's
    // constants.
    toolkit_.flushUiQuads();
    list_.setGraphicsRoot32BitConstants(parameter, count, values, destOffset);
}

void UiQuadBatchList::setGraphicsRootDescriptorTable(std::uint32_t parameter, platform::gpu::GpuDescriptorHandle base)
{
    // The flush points table 1 at an atlas page, so the caller's table has to be set after it.
    toolkit_.flushUiQuads();
    list_.setGraphicsRootDescriptorTable(parameter, base);
}

void UiQuadBatchList::setGraphicsRootConstantBufferView(std::uint32_t parameter, platform::gpu::GpuVirtualAddress address)
{
    toolkit_.flushUiQuads();
    list_.setGraphicsRootConstantBufferView(parameter, address);
}

void UiQuadBatchList::setGraphicsRootShaderResourceView(std::uint32_t parameter, platform::gpu::GpuVirtualAddress address)
{
    // The flush also uses root parameter 4 for its blocks.
    toolkit_.flushUiQuads();
    list_.setGraphicsRootShaderResourceView(parameter, address);
}

void UiQuadBatchList::iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology topology)
{
    toolkit_.flushUiQuads();
    list_.iaSetPrimitiveTopology(topology);
}

void UiQuadBatchList::iaSetVertexBuffers(std::uint32_t startSlot, std::uint32_t count,
                                         const platform::gpu::VertexBufferView* views)
{
    // The flush binds the unit quad's vertices and, below, its indices; the caller's buffers go on
    // after it.
    toolkit_.flushUiQuads();
    list_.iaSetVertexBuffers(startSlot, count, views);
}

void UiQuadBatchList::iaSetIndexBuffer(const platform::gpu::IndexBufferView* view)
{
    toolkit_.flushUiQuads();
    list_.iaSetIndexBuffer(view);
}

void UiQuadBatchList::drawInstanced(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t startVertex,
                                    std::uint32_t startInstance)
{
    // Keeps the painting order, earlier shapes under this draw. If shapes were added since the
    // caller bound its state, this flush replaces that state, so a caller mixing the two must bind
    // again after adding shapes.
    toolkit_.flushUiQuads();
    list_.drawInstanced(vertexCount, instanceCount, startVertex, startInstance);
}

void UiQuadBatchList::drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                                           std::int32_t baseVertex, std::uint32_t startInstance)
{
    toolkit_.flushUiQuads();
    list_.drawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

void UiQuadBatchList::beginQuery(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t index)
{
    // Shapes added before the query stay outside what it counts.
    toolkit_.flushUiQuads();
    list_.beginQuery(heap, type, index);
}

void UiQuadBatchList::endQuery(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t index)
{
    // Shapes added while the query ran are still drawn inside it.
    toolkit_.flushUiQuads();
    list_.endQuery(heap, type, index);
}

void UiQuadBatchList::resolveQueryData(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t start,
                                       std::uint32_t count, platform::gpu::Resource& destination, std::uint64_t offset)
{
    toolkit_.flushUiQuads();
    list_.resolveQueryData(heap, type, start, count, destination, offset);
}

bool UiQuadBatchList::setPredication(platform::gpu::Resource* buffer, std::uint64_t offset, platform::gpu::PredicationOp op)
{
    // Shapes gathered earlier must not fall under the new predicate.
    toolkit_.flushUiQuads();
    return list_.setPredication(buffer, offset, op);
}

void UiQuadBatchList::resolveSubresource(platform::gpu::Resource& destination, std::uint32_t destinationSubresource,
                                         platform::gpu::Resource& source, std::uint32_t sourceSubresource,
                                         platform::gpu::Format format)
{
    // The waiting shapes have to be in the source before it is resolved.
    toolkit_.flushUiQuads();
    list_.resolveSubresource(destination, destinationSubresource, source, sourceSubresource, format);
}
InterfaceFontSet& ModernToolkit::unscaledFonts()
{
    // Made on first use and kept through scale changes: it serves both measuring and drawing at
    // scale 1.
    if (!unscaledFonts_)
        unscaledFonts_ = std::make_unique<InterfaceFontSet>(1.0f);
    return *unscaledFonts_;
}

// Measures at scale 1 whatever the interface scale, so layouts do not shift with it. An unknown
// font measures 0.
std::int32_t ModernToolkit::measureUiText(std::uint8_t font, std::u16string_view text)
{
    if (font >= kInterfaceFontCount)
        return 0;
    return unscaledFonts().measureWidth(font, text);
}

std::size_t ModernToolkit::textAtlasPages() const
{
    // Retired pages leave empty places in pages_, which are not counted.
    return static_cast<std::size_t>(std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; }));
}

void ModernToolkit::setTextAtlasPageSize(std::uint32_t width, std::uint32_t height, std::uint32_t pages)
{
    // Texts still waiting refer to pages that are about to go.
    flushUiQuads();
    retireAllTexts();
    // Rounded up to a power of two of at least 4, so 1000 becomes 1024 and 0 becomes 4; at least
    // one page is allowed.
    pageWidth_ = std::bit_ceil(std::max(width, 4u));
    pageHeight_ = std::bit_ceil(std::max(height, 4u));
    pageLimit_ = std::max(pages, 1u);
}

void ModernToolkit::retirePage(std::uint32_t page)
{
    if (page >= pages_.size() || !pages_[page])
        return;
    // Draws already recorded may still read it.
    if (renderer_ != nullptr)
        renderer_->gpu().retireList.retireShared(frameNumber(), pages_[page]->gpu);
    // The place is emptied, not removed, because cache entries name their page by index. makePage
    // fills such holes again.
    pages_[page].reset();
    // Pixels still waiting for this page must go as well, or they would be copied into whatever
    // page takes its place.
    std::erase_if(pendingTexts_, [page](const PendingText& p) { return p.page == page; });
}

// Gives back the atlas room of one entry, and the page if that leaves it needless. The cache entry
// itself stays, so callers follow this with eraseText.
void ModernToolkit::releaseEntry(const InterfaceTextEntry& entry)
{
    if (entry.page >= pages_.size() || !pages_[entry.page])
        return;
    AtlasPage& page = *pages_[entry.page];
    // The entry stores the bitmap without its border, while the packer handed out the room with
    // it: a 20 x 10 bitmap at (5, 9) returns 22 x 12 at (4, 8).
    const AtlasRect rect{entry.atlasX - 1, entry.atlasY - 1, entry.texelWidth + 2, entry.texelHeight + 2};
    // If its pixels were never uploaded they are dropped now; otherwise they could land on the
    // text that gets this room next.
    std::erase_if(pendingTexts_, [&](const PendingText& p)
                  { return p.page == entry.page && p.rect.x == rect.x && p.rect.y == rect.y; });
    // The room can be given out again at once, so shapes waiting to read it must have been drawn
    // before.
    page.packer.release(rect);
    // The first page stays for the texts to come; an empty one after it, or one made for a
    // bitmap larger than a page, goes.
    const bool regular = page.packer.width() == pageWidth_ && page.packer.height() == pageHeight_;
    if (page.packer.empty() && (entry.page != 0 || !regular))
        retirePage(entry.page);
}

// Drops every cached text and image with its page. Shapes waiting in a batch must have been drawn
// or discarded beforehand, since they refer to these pages by index.
void ModernToolkit::retireAllTexts()
{
    for (std::uint32_t page = 0; page < pages_.size(); ++page)
        retirePage(page);
    pages_.clear();
    pendingTexts_.clear();
    // Also makes all outstanding holds invalid.
    clearTexts();
    if (sweepMask_.gpu && renderer_ != nullptr)
        renderer_->gpu().retireList.retireShared(frameNumber(), sweepMask_.gpu);
    sweepMask_ = {};
}

void ModernToolkit::uploadSprite(CommandList& list, InterfaceSprite& sprite)
{
    // Records the copy at most once per sprite, so it may be called ahead of every use.
    if (sprite.uploaded || !sprite.gpu || renderer_ == nullptr)
        return;
    RecordTextureCopies(list, sprite.gpu->upload);
    // The copy only runs when the list is executed, so the staging buffer waits in the retire list
    // until then.
    renderer_->gpu().retireList.retire(frameNumber(), std::move(sprite.gpu->upload.staging));
    sprite.gpu->upload.staging.reset();
    sprite.uploaded = true;
}

// Makes a white 64 x 64 texture with a solid triangle in its alpha on first use, and keeps it
// until the texts are retired or the renderer goes.
InterfaceSprite* ModernToolkit::sweepMask(CommandList& list)
{
    if (renderer_ == nullptr)
        return nullptr;
    if (!sweepMask_.gpu)
    {
        SceneDeviceResources& g = renderer_->gpu();
        // Without a free descriptor slot nothing has been changed yet, and the next call tries
        // again.
        std::optional<DescriptorSlotHandle> slot = g.singleSlotPool.acquire();
        if (!slot)
            return nullptr;
        constexpr std::uint32_t kSide = 64;
        std::vector<std::uint8_t> pixels(kSide * kSide * 4, 255);
        // Row 0 is solid across all 64 columns, row 63 only in column 0, so the solid half is the
        // upper left.
        for (std::uint32_t row = 0; row < kSide; ++row)
            for (std::uint32_t column = 0; column < kSide; ++column)
                pixels[(row * kSide + column) * 4 + 3] = column + row < kSide ? 255 : 0;
        sweepMask_ = {};
        sweepMask_.slot = slot->slot();
        sweepMask_.width = sweepMask_.height = kSide;
        sweepMask_.gpu = std::make_shared<InterfaceSprite::Gpu>();
        // The descriptor's address is the heap's start plus the slot number times the descriptor
        // size.
        sweepMask_.gpu->upload =
            CreateSceneTexture(*g.device, RgbaTextureImage(kSide, kSide, std::move(pixels)),
                               {g.heap->cpuStart().ptr + std::uint64_t(sweepMask_.slot) * g.descriptorIncrement});
        // The slot now belongs to the same object as the texture, so both are released together.
        sweepMask_.gpu->slot = std::move(*slot);
    }
    uploadSprite(list, sweepMask_);
    return &sweepMask_;
}

// Texts that change every second (a countdown) would otherwise fill the atlas with bitmaps
// nobody draws any more; once per frame the ones idle for 120 frames go, in key order. The
// idle queue names the candidates without a walk of the cache.
void ModernToolkit::trimTextCache()
{
    const std::uint64_t frame = frameNumber();
    if (frame == lastTrimFrame_)
        return;
    lastTrimFrame_ = frame;
    // With a limit of 120, a text last used in frame 79 goes in frame 200 and one used in frame 80
    // stays. A last use later than the current frame wraps to a huge number and counts as idle
    // too.
    const auto idle = [frame](std::uint64_t used) { return frame - used > kInterfaceTextIdleFrames; };
    if (textUsesTo_ > frame)
    {
        // The frames went back (another renderer): every entry is weighed again.
        textUsesTo_ = frame;
        // The queued checks hold frame numbers of the old count, so the queue is rebuilt from the
        // entries that stay.
        idleQueue_.clear();
        for (auto it = textCache_.begin(); it != textCache_.end();)
        {
            if (idle(it->second.lastUsed))
            {
                releaseEntry(it->second);
                // The iterator steps on before its entry is erased.
                eraseText(it++);
            }
            else
                queueIdleCheck(it++);
        }
        return;
    }
    idleTexts_.clear();
    // The front holds the oldest recorded use, so the loop ends at the first check that is not
    // idle yet.
    while (!idleQueue_.empty() && idle(idleQueue_.front().used))
    {
        std::pop_heap(idleQueue_.begin(), idleQueue_.end(), IdleCheck::later);
        const IdleCheck check = idleQueue_.back();
        idleQueue_.pop_back();
        // Has to come before the entry is touched: if the generation moved on, the stored iterator
        // points to an entry already erased.
        if (check.slot >= slotGenerations_.size() || slotGenerations_[check.slot] != check.generation)
            continue; // gone already
        // Drawing a text updates only the entry, not the queue, so a check may carry an older
        // frame. It is then queued again under the real last use.
        if (check.entry->second.lastUsed != check.used)
            queueIdleCheck(check.entry); // used since: weighed again at its last use
        else
            idleTexts_.push_back(check.entry);
    }
    if (idleTexts_.empty())
        return;
    const TextKeyLess less;
    std::sort(idleTexts_.begin(), idleTexts_.end(),
              [&less](const TextCache::iterator& a, const TextCache::iterator& b) { return less(a->first, b->first); });
    for (const TextCache::iterator& it : idleTexts_)
    {
        // The atlas room goes first, as eraseText destroys the entry that describes it.
        releaseEntry(it->second);
        eraseText(it);
    }
    idleTexts_.clear();
}

// Adds one check for an entry, with its slot's generation, by which trimTextCache can later tell
// whether the entry still exists.
void ModernToolkit::queueIdleCheck(TextCache::iterator it)
{
    const std::uint32_t slot = it->second.holdSlot;
    idleQueue_.push_back({it->second.lastUsed, it, slot, slotGenerations_[slot]});
    std::push_heap(idleQueue_.begin(), idleQueue_.end(), IdleCheck::later);
}

void ModernToolkit::noteTextUse(InterfaceTextEntry& entry)
{
    const std::uint64_t frame = frameNumber();
    entry.lastUsed = frame;
    // The highest frame seen so far; trimTextCache compares it with the current one to notice that
    // the count went back.
    textUsesTo_ = std::max(textUsesTo_, frame);
}

// Looks for room without evicting anything: first in the existing pages by index, then in a new
// page if one is allowed.
std::optional<std::pair<std::uint32_t, AtlasRect>> ModernToolkit::tryPlace(std::uint32_t width, std::uint32_t height)
{
    const bool oversize = width > pageWidth_ || height > pageHeight_;
    std::uint32_t regularPages = 0;
    for (std::uint32_t i = 0; i < pages_.size(); ++i)
        if (pages_[i])
        {
            if (std::optional<AtlasRect> rect = pages_[i]->packer.allocate(width, height))
                return std::pair{i, *rect};
            // Pages made for oversize bitmaps do not count towards the page limit, though smaller
            // texts may fill their spare room.
            const bool regular = pages_[i]->packer.width() == pageWidth_ && pages_[i]->packer.height() == pageHeight_;
            regularPages += regular ? 1 : 0;
        }
    // A bitmap larger than a page gets a page of its own, which goes with it.
    if (!oversize && regularPages >= pageLimit_)
        return std::nullopt;
    // For pages of 256 x 256, a bitmap 300 wide and 20 high gets a page of 512 x 256.
    const std::optional<std::uint32_t> made =
        makePage(oversize ? std::max(pageWidth_, std::bit_ceil(width)) : pageWidth_,
                 oversize ? std::max(pageHeight_, std::bit_ceil(height)) : pageHeight_);
    if (!made)
        return std::nullopt;
    const std::optional<AtlasRect> rect = pages_[*made]->packer.allocate(width, height);
    if (!rect)
        return std::nullopt;
    return std::pair{*made, *rect};
}

// Creates a blank page and returns its index, or nothing when no descriptor slot is free. It needs
// a renderer, which its callers have checked.
std::optional<std::uint32_t> ModernToolkit::makePage(std::uint32_t width, std::uint32_t height)
{
    SceneDeviceResources& g = renderer_->gpu();
    std::optional<DescriptorSlotHandle> slot = g.singleSlotPool.acquire();
    if (!slot)
        return std::nullopt;
    // Not readable yet: the new texture stays in the copy destination state until its first
    // upload, or until readablePage moves it on.
    auto page = std::make_unique<AtlasPage>(
        AtlasPage{std::make_shared<AtlasPage::Gpu>(), AtlasShelfPacker(width, height), false});
    // Blank to start with: a page costs no upload of its own.
    PendingTextureUpload blank =
        CreateZeroedSceneTexture(*g.device, platform::gpu::Format::R8G8B8A8Unorm, width, height,
                                 {g.heap->cpuStart().ptr + std::uint64_t(slot->slot()) * g.descriptorIncrement});
    page->gpu->texture = std::move(blank.texture);
    page->gpu->slot = std::move(*slot);
    // Reuses a place emptied by retirePage, so the indices of the other pages do not change.
    auto hole = std::find(pages_.begin(), pages_.end(), nullptr);
    if (hole == pages_.end())
        hole = pages_.insert(pages_.end(), nullptr);
    *hole = std::move(page);
    return static_cast<std::uint32_t>(hole - pages_.begin());
}

// Finds a page a draw can bind when its shapes need none, making one if there is none at all.
std::optional<std::uint32_t> ModernToolkit::readablePage(CommandList& list)
{
    // Done first, since an upload makes its page readable and may settle the matter.
    uploadPendingTexts(list);
    for (std::uint32_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] && pages_[i]->readable)
            return i;
    std::uint32_t page = 0;
    while (page < pages_.size() && !pages_[page])
        ++page;
    if (page == pages_.size())
    {
        const std::optional<std::uint32_t> made = makePage(pageWidth_, pageHeight_);
        if (!made)
            return std::nullopt;
        page = *made;
    }
    // This page has received no pixels yet, but it was created blank, so a change of state is all
    // it needs before it is bound.
    list.transition(*pages_[page]->gpu->texture, platform::gpu::kStateCopyDest, platform::gpu::kStatePixelShaderResource);
    pages_[page]->readable = true;
    return page;
}

// Finds room for a bitmap and evicts others one at a time until it fits. This can remove any
// entry, so an entry pointer obtained earlier must not be used after another text has been asked
// for.
std::optional<std::pair<std::uint32_t, AtlasRect>> ModernToolkit::placeText(std::uint32_t width, std::uint32_t height)
{
    if (std::optional<std::pair<std::uint32_t, AtlasRect>> place = tryPlace(width, height))
        return place;
    // The atlas is full: the least recently drawn texts give up their room. Those of this frame
    // go last, and only once what waits in a batch list (which may read them) is drawn.
    std::vector<decltype(textCache_)::iterator> order;
    order.reserve(textCache_.size());
    for (auto it = textCache_.begin(); it != textCache_.end(); ++it)
        order.push_back(it);
    // Oldest use first; the stable sort keeps equally old entries in cache order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a->second.lastUsed < b->second.lastUsed; });
    const std::uint64_t frame = frameNumber();
    bool drawn = false;
    for (const auto& it : order)
    {
        // Once is enough: nothing joins the batch during this loop, and copies into the freed room
        // are recorded after the draws that read it.
        if (it->second.lastUsed >= frame && !drawn)
        {
            flushUiQuads();
            drawn = true;
        }
        releaseEntry(it->second);
        eraseText(it);
        ++textEvictions_;
        if (std::optional<std::pair<std::uint32_t, AtlasRect>> place = tryPlace(width, height))
            return place;
    }
    // Reached when the bitmap does not fit even with every text gone.
    return std::nullopt;
}

// Hands out a slot number for a new entry. A used number comes back with the generation eraseText
// raised, so it cannot be mistaken for its former owner.
std::uint32_t ModernToolkit::takeSlot()
{
    if (freeSlots_.empty())
    {
        slotGenerations_.push_back(0);
        return static_cast<std::uint32_t>(slotGenerations_.size() - 1);
    }
    const std::uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
}

ModernToolkit::TextCache::iterator ModernToolkit::findText(std::uint8_t group, std::u16string_view key)
{
    // Looks up by a view of the key, without building a string; the cache's end means not found.
    const auto found = textIndex_.find(TextKeyView{group, key});
    return found != textIndex_.end() ? found->second : textCache_.end();
}

void ModernToolkit::eraseText(TextCache::iterator it)
{
    const std::uint32_t slot = it->second.holdSlot;
    // From here on every hold and queued check made for this entry is recognised as outdated.
    ++slotGenerations_[slot];
    freeSlots_.push_back(slot);
    // The index keys are views into the cached entry's own string, so the index entry has to go
    // before that string does.
    textIndex_.erase(TextKeyView{it->first.first, it->first.second});
    textCache_.erase(it);
}

void ModernToolkit::clearTexts()
{
    idleQueue_.clear();
    // Cleared before the cache for the same reason as in eraseText.
    textIndex_.clear();
    textCache_.clear();
    // The generations start from 0 again and could match an old hold by chance, so the counter
    // below tells such holds apart.
    slotGenerations_.clear();
    freeSlots_.clear();
    ++textClears_;
}

// Returns the entry a hold remembers if it still exists and has the same group and key, without
// any lookup; otherwise null, and the caller searches the cache.
InterfaceTextEntry* ModernToolkit::heldEntry(TextHold& hold, std::uint8_t group, std::u16string_view key)
{
    // The remembered node may have been freed, so these checks use only the hold's own numbers and
    // do not follow its pointers.
    if (hold.node_ == nullptr || hold.clears_ != textClears_ || hold.slot_ >= slotGenerations_.size() ||
        slotGenerations_[hold.slot_] != hold.generation_)
        return nullptr;
    // The key pointer leads into the entry's own string, which can be read only now that the entry
    // is known to exist.
    if (hold.group_ != group || hold.keyLength_ != key.size() ||
        std::memcmp(hold.keyData_, key.data(), key.size() * sizeof(char16_t)) != 0)
        return nullptr;
    TextCache::value_type& node = *static_cast<TextCache::value_type*>(hold.node_);
    // Without this a text drawn through holds alone would look idle and be trimmed.
    noteTextUse(node.second);
    return &node.second;
}

void ModernToolkit::takeHold(TextHold& hold, TextCache::value_type* node) const
{
    // A null node is stored as well: heldEntry then fails and the next request searches again.
    hold.node_ = node;
    hold.clears_ = textClears_;
    if (node != nullptr)
    {
        hold.slot_ = node->second.holdSlot;
        hold.generation_ = slotGenerations_[hold.slot_];
        hold.keyData_ = node->first.second.data();
        hold.keyLength_ = node->first.second.size();
        hold.group_ = node->first.first;
    }
}

// Hands out holds in the order of the frame's requests. When a frame asks for the same texts in
// the same order as the one before, the nth request meets its own entry again; if the order
// changed, the key comparison in heldEntry fails and the normal search takes over.
ModernToolkit::TextHold* ModernToolkit::nextFrameHold()
{
    const std::uint64_t frame = frameNumber();
    if (frame != frameHoldsFrame_)
    {
        frameHoldsFrame_ = frame;
        frameHoldAt_ = 0;
    }
    // Past the limit the callers search the cache directly.
    if (frameHoldAt_ == kFrameHoldLimit)
        return nullptr;
    if (frameHoldAt_ == frameHolds_.size())
        frameHolds_.emplace_back();
    // The caller draws with this request's entry before it asks again: the next request's entry
    // and key, scattered over the heap, come meanwhile (a hint only: one gone since is not read).
    if (frameHoldAt_ + 1 < frameHolds_.size())
    {
        const TextHold& ahead = frameHolds_[frameHoldAt_ + 1];
        if (ahead.node_ != nullptr)
        {
            const char* node = static_cast<const char*>(ahead.node_);
            __builtin_prefetch(node);
            __builtin_prefetch(node + 64);
            __builtin_prefetch(node + sizeof(TextCache::value_type) - 1);
            __builtin_prefetch(ahead.keyData_);
        }
    }
    return &frameHolds_[frameHoldAt_++];
}

InterfaceTextEntry* ModernToolkit::interfaceTextTexture(std::uint8_t font, std::u16string_view text)
{
    // Checked before a hold is taken, so that empty or invalid requests do not shift the holds of
    // those after them.
    if (renderer_ == nullptr || font >= kInterfaceFontCount || text.empty())
        return nullptr;
    if (TextHold* hold = nextFrameHold())
        return interfaceTextTexture(font, text, *hold);
    TextCache::value_type* node = textNode(font, text);
    return node != nullptr ? &node->second : nullptr;
}

InterfaceTextEntry* ModernToolkit::interfaceTextTexture(std::uint8_t font, std::u16string_view text,
                                                        TextHold& hold)
{
    if (renderer_ == nullptr || font >= kInterfaceFontCount || text.empty())
        return nullptr;
    // After a scale change the held entry has the old size, so the hold is skipped and textNode
    // rebuilds the cache.
    if (interfaceScale() == cacheScale_)
    {
        // Trimming may erase the held entry; it comes first so that heldEntry sees the result.
        trimTextCache();
        if (InterfaceTextEntry* held = heldEntry(hold, font, text))
            return held;
    }
    TextCache::value_type* node = textNode(font, text);
    takeHold(hold, node);
    return node != nullptr ? &node->second : nullptr;
}

InterfaceTextEntry* ModernToolkit::capitalTexture(std::uint8_t font)
{
    if (font >= kInterfaceFontCount)
        return nullptr;
    // Each font keeps a hold of its own for the capital H, so these frequent requests use none of
    // the frame's holds.
    return interfaceTextTexture(font, u"H", capitalHolds_[font]);
}

// Finds a text in the cache, or rasterises and places it. Null means there is nothing to draw: bad
// arguments, an empty bitmap or no room.
ModernToolkit::TextCache::value_type* ModernToolkit::textNode(std::uint8_t font, std::u16string_view text)
{
    if (renderer_ == nullptr || font >= kInterfaceFontCount || text.empty())
        return nullptr;
    const float scale = interfaceScale();
    if (!(scale == cacheScale_))
    {
        // Texts waiting in a batch list read the pages about to go.
        flushUiQuads();
        retireAllTexts();
        scaledFonts_.reset();
        cacheScale_ = scale;
    }
    trimTextCache();
    const auto found = findText(font, text);
    if (found != textCache_.end())
    {
        noteTextUse(found->second);
        return &*found;
    }

    InterfaceFontSet* fonts = &unscaledFonts();
    // At scale 1 the measuring fonts serve for drawing too; any other scale gets a set of its own,
    // made when first needed.
    if (!(scale == 1.0f))
    {
        if (!scaledFonts_)
            scaledFonts_ = std::make_unique<InterfaceFontSet>(scale);
        fonts = scaledFonts_.get();
    }
    InterfaceTextImage image = fonts->renderText(font, text);
    ++textRasters_;
    if (image.width == 0 || image.height == 0 || image.pixels.empty())
        return nullptr;
    // Bitmaps are rasterised at the interface scale, but layout works in unscaled units: a width
    // of 45 at scale 1.5 is kept as 30, and sizes never fall below 1.
    const auto unscale = [scale](double v) { return ToolkitRound(v / static_cast<double>(scale)); };
    InterfaceTextEntry entry;
    entry.advance = unscale(image.textWidth);
    entry.baseline = unscale(image.baseline);
    entry.width = std::max(1, unscale(image.width));
    entry.height = std::max(1, unscale(image.height));
    TextCache::value_type* placed = placeBitmap(font, text, image.width, image.height, image.pixels, entry);
    // placeBitmap counts the ink's top in bitmap rows, so this value can be converted only
    // afterwards.
    if (placed != nullptr)
        placed->second.inkTop = unscale(placed->second.inkTop);
    return placed;
}

InterfaceTextEntry* ModernToolkit::interfaceImage(std::uint8_t group, std::u16string_view key,
                                                  const std::function<InterfaceImage()>& make)
{
    // Images share the cache with the texts and are told apart by their group, which starts at
    // kInterfaceImageGroups.
    if (renderer_ == nullptr || group < kInterfaceImageGroups || key.empty())
        return nullptr;
    if (TextHold* hold = nextFrameHold())
        return interfaceImage(group, key, make, *hold);
    TextCache::value_type* node = imageNode(group, key, make);
    return node != nullptr ? &node->second : nullptr;
}

InterfaceTextEntry* ModernToolkit::interfaceImage(std::uint8_t group, std::u16string_view key,
                                                  const std::function<InterfaceImage()>& make, TextHold& hold)
{
    if (renderer_ == nullptr || group < kInterfaceImageGroups || key.empty())
        return nullptr;
    // Image sizes do not depend on the interface scale, so it is not compared here; when textNode
    // meets a new scale it drops the images along with the texts.
    trimTextCache();
    if (InterfaceTextEntry* held = heldEntry(hold, group, key))
        return held;
    TextCache::value_type* node = imageNode(group, key, make);
    takeHold(hold, node);
    return node != nullptr ? &node->second : nullptr;
}

ModernToolkit::TextCache::value_type* ModernToolkit::imageNode(std::uint8_t group, std::u16string_view key,
                                                               const std::function<InterfaceImage()>& make)
{
    if (renderer_ == nullptr || group < kInterfaceImageGroups || key.empty())
        return nullptr;
    trimTextCache();
    const auto found = findText(group, key);
    if (found != textCache_.end())
    {
        noteTextUse(found->second);
        return &*found;
    }
    // Runs only when the image is not cached, so the key has to change whenever the picture
    // should.
    const InterfaceImage image = make();
    // Four bytes per pixel are needed, 160 for an image of 10 x 4; an image with fewer is turned
    // away before anything reads past its end.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() < std::size_t(image.width) * image.height * 4)
        return nullptr;
    InterfaceTextEntry entry;
    entry.advance = image.advance;
    // Images are drawn one texel to one unit.
    entry.width = static_cast<std::int32_t>(image.width);
    entry.height = static_cast<std::int32_t>(image.height);
    return placeBitmap(group, key, image.width, image.height, image.pixels, entry);
}

// Stores a bitmap in the atlas and the cache. The pixels only wait in pendingTexts_ here;
// uploadPendingTexts copies them before the next draw that reads a page.
ModernToolkit::TextCache::value_type* ModernToolkit::placeBitmap(std::uint8_t group, std::u16string_view key,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 const std::vector<std::uint8_t>& pixels,
                                                                 InterfaceTextEntry entry)
{
    // Two more in each direction for the border. A failure returns before anything has been
    // stored, though placeText may have evicted others.
    const std::optional<std::pair<std::uint32_t, AtlasRect>> place = placeText(width + 2, height + 2);
    if (!place)
        return nullptr;

    std::int32_t inkTop = static_cast<std::int32_t>(height);
    // Finds the first row with a pixel of alpha above 90, so faint edge pixels do not count. A
    // bitmap without one keeps its full height as the ink's top.
    for (std::uint32_t row = 0; row < height && inkTop == static_cast<std::int32_t>(height); ++row)
        for (std::uint32_t column = 0; column < width; ++column)
            if (pixels[(std::size_t(row) * width + column) * 4 + 3] > 90)
            {
                inkTop = static_cast<std::int32_t>(row);
                break;
            }

    // The bitmap inside a border repeating its edge texels.
    PendingText pending;
    pending.page = place->first;
    pending.rect = place->second;
    const std::uint32_t paddedWidth = width + 2;
    pending.pixels.resize(std::size_t(paddedWidth) * (height + 2) * 4);
    for (std::uint32_t row = 0; row < height + 2; ++row)
    {
        // For a height of 10, padded rows 0 and 1 both come from row 0, and rows 10 and 11 both
        // from row 9.
        const std::uint32_t from = std::min(std::max(row, 1u) - 1, height - 1);
        const std::uint8_t* source = &pixels[std::size_t(from) * width * 4];
        std::uint8_t* target = &pending.pixels[std::size_t(row) * paddedWidth * 4];
        // The first texel twice, the row, then the last texel again: sampling just past the edge
        // finds the text's own colour and not its neighbour's.
        std::memcpy(target, source, 4);
        std::memcpy(target + 4, source, std::size_t(width) * 4);
        std::memcpy(target + std::size_t(width + 1) * 4, source + std::size_t(width - 1) * 4, 4);
    }

    entry.inkTop = inkTop;
    entry.page = pending.page;
    // Points inside the border; releaseEntry takes these steps back.
    entry.atlasX = pending.rect.x + 1;
    entry.atlasY = pending.rect.y + 1;
    entry.texelWidth = width;
    entry.texelHeight = height;
    pendingTexts_.push_back(std::move(pending));
    entry.holdSlot = takeSlot();
    const TextCache::iterator placed =
        textCache_.emplace(std::pair<std::uint8_t, std::u16string>{group, std::u16string(key)}, std::move(entry))
            .first;
    // The index must view the string stored in the cache, as the caller's key may be gone after
    // this call.
    textIndex_.emplace(TextKeyView{placed->first.first, placed->first.second}, placed);
    // Sets the last use before queueIdleCheck records it.
    noteTextUse(placed->second);
    queueIdleCheck(placed);
    return &*placed;
}

// Copies all waiting bitmaps to their pages through one staging buffer, and leaves those pages
// readable by the pixel shader.
void ModernToolkit::uploadPendingTexts(CommandList& list)
{
    using namespace platform::gpu;
    if (pendingTexts_.empty() || renderer_ == nullptr)
        return;
    // Recording goes through the list, which may be a batch list that draws first: the texts
    // leave the pending list before that.
    uploadingTexts_.swap(pendingTexts_);
    SceneDeviceResources& g = renderer_->gpu();
    std::vector<PlacedSubresourceFootprint> footprints(uploadingTexts_.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < uploadingTexts_.size(); ++i)
    {
        const AtlasRect& rect = uploadingTexts_[i].rect;
        // Rounds up to the next allowed start: with an alignment of 512, 700 becomes 1024.
        const std::uint64_t offset = (total + kTextureDataPlacementAlignment - 1) / kTextureDataPlacementAlignment *
                                     kTextureDataPlacementAlignment;
        GetCopyableFootprints(ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, rect.width, rect.height), 0, 1, offset,
                              &footprints[i], nullptr, nullptr, nullptr);
        // The last row counts only its own bytes, without the padding: 20 x 10 texels at a row
        // pitch of 256 take 256 * 9 + 80 = 2384.
        total = footprints[i].offset + std::uint64_t(footprints[i].footprint.rowPitch) * (rect.height - 1) +
                std::uint64_t(rect.width) * 4;
    }
    std::unique_ptr<Resource> staging;
    void* mapped = nullptr;
    // An empty range says that the mapped memory will be written and not read.
    const Range nothingRead{};
    if (Failed(g.device->createCommittedResource(HeapType::Upload, MakeBufferDesc(total), kStateGenericRead, nullptr,
                                                 staging)) ||
        Failed(staging->map(0, &nothingRead, &mapped)) || mapped == nullptr)
    {
        // Kept for the next draw to try again.
        pendingTexts_.insert(pendingTexts_.begin(), std::make_move_iterator(uploadingTexts_.begin()),
                             std::make_move_iterator(uploadingTexts_.end()));
        uploadingTexts_.clear();
        return;
    }
    for (std::size_t i = 0; i < uploadingTexts_.size(); ++i)
    {
        const PendingText& text = uploadingTexts_[i];
        // Copied row by row because the buffer's rows may be longer than the bitmap's.
        for (std::uint32_t row = 0; row < text.rect.height; ++row)
            std::memcpy(static_cast<std::uint8_t*>(mapped) + footprints[i].offset +
                            std::uint64_t(row) * footprints[i].footprint.rowPitch,
                        &text.pixels[std::size_t(row) * text.rect.width * 4], std::size_t(text.rect.width) * 4);
    }
    staging->unmap(0, nullptr);

    // Each page once, however many texts it receives, so that it gets a single barrier each way.
    std::vector<std::uint32_t> touched;
    for (const PendingText& text : uploadingTexts_)
        if (std::find(touched.begin(), touched.end(), text.page) == touched.end())
            touched.push_back(text.page);
    std::vector<TransitionBarrier> barriers;
    // Pages never read so far are still in the copy destination state and need no barrier.
    for (const std::uint32_t page : touched)
        if (pages_[page]->readable)
            barriers.push_back({pages_[page]->gpu->texture.get(), kAllSubresources, kStatePixelShaderResource,
                                kStateCopyDest});
    if (!barriers.empty())
        list.resourceBarrier(barriers.data(), static_cast<std::uint32_t>(barriers.size()));
    for (std::size_t i = 0; i < uploadingTexts_.size(); ++i)
    {
        const PendingText& text = uploadingTexts_[i];
        list.copyTextureRegion(TextureCopyLocation::Subresource(pages_[text.page]->gpu->texture.get(), 0),
                               text.rect.x, text.rect.y, 0, TextureCopyLocation::Placed(staging.get(), footprints[i]),
                               nullptr);
    }
    barriers.clear();
    for (const std::uint32_t page : touched)
    {
        // After the copies every touched page changes state, including those that were new.
        barriers.push_back(
            {pages_[page]->gpu->texture.get(), kAllSubresources, kStateCopyDest, kStatePixelShaderResource});
        pages_[page]->readable = true;
    }
    list.resourceBarrier(barriers.data(), static_cast<std::uint32_t>(barriers.size()));
    // The copies read the buffer when the list runs, so it has to outlive this call.
    g.retireList.retire(frameNumber(), std::move(staging));
    uploadingTexts_.clear();
}

std::pair<std::int32_t, std::int32_t> UiTextBitmapOrigin(float x, float y, std::int32_t advance,
                                                         std::int32_t baseline, std::int32_t capitalInkTop,
                                                         std::int32_t capitalBaseline, float scale,
                                                         char alignment)
{
    // Left alignment is the default: any letter other than c or r starts the pen at x.
    double pen = x;
    if (alignment == 'c')
        pen -= advance / 2.0;
    else if (alignment == 'r')
        pen -= advance;
    // The bitmap begins two raster pixels before the pen, which is 2 / scale units. Vertically, y
    // is where a capital's top should sit: with a baseline of 18 and a capital with ink top 4 and
    // baseline 14, that top is 18 + 4 - 14 = 8 below the bitmap's top, so y = 50 puts the bitmap
    // at 42.
    return {ToolkitRound(pen - 2.0 / static_cast<double>(scale)),
            ToolkitRound(static_cast<double>(y) - (baseline + capitalInkTop - capitalBaseline))};
}

// Draws one line of text and returns its advance, or 0 when there is nothing to draw or no room
// for it.
std::int32_t DrawUiText(ModernToolkit& toolkit, CommandList& list, std::uint8_t font, std::u16string_view text,
                        float x, float y, const UiColour& colour, std::uint32_t viewportWidth,
                        std::uint32_t viewportHeight, char alignment)
{
    if (text.empty() || toolkit.renderer() == nullptr)
        return 0;
    // The capital's metrics are kept: making room for the text may retire its entry.
    const InterfaceTextEntry* capital = toolkit.capitalTexture(font);
    if (capital == nullptr)
        return 0;
    // Aligning every text by the same capital keeps the baselines level, whatever letters the text
    // has.
    const std::int32_t capitalInkTop = capital->inkTop;
    const std::int32_t capitalBaseline = capital->baseline;
    const InterfaceTextEntry* entry = toolkit.interfaceTextTexture(font, text);
    if (entry == nullptr)
        return 0;
    const auto [left, top] = UiTextBitmapOrigin(x, y, entry->advance, entry->baseline, capitalInkTop,
                                                capitalBaseline, toolkit.interfaceScale(), alignment);
    // The opacity is applied here because addUiText takes the colour as it is.
    toolkit.addUiText(list, *entry, static_cast<float>(left), static_cast<float>(top),
                      {colour[0], colour[1], colour[2], colour[3] * toolkit.interfaceOpacity()}, viewportWidth,
                      viewportHeight);
    return entry->advance;
}

// Draws a box with a title and lines of text above and to the right of a point, sized to the
// widest of them.
void ModernToolkit::drawTooltipBox(CommandList& list, std::int32_t x, std::int32_t y, std::u16string_view title,
                                   const std::vector<std::u16string>& lines, std::uint32_t viewportWidth,
                                   std::uint32_t viewportHeight)
{
    if (renderer_ == nullptr)
        return;
    std::int32_t widest = measureUiText(4, title);
    for (const std::u16string& line : lines)
        widest = std::max(widest, measureUiText(5, line));
    // 12 units on either side of the text, matching the x it is drawn at below.
    const std::int32_t width = widest + 24;
    // Two lines give 17 * 2 + 28 = 62.
    const std::int32_t height = 17 * static_cast<std::int32_t>(lines.size()) + 28;
    // Starts 14 right of the point, moved left where needed to end 4 before the right edge.
    const std::int32_t left = std::min(x + 14, static_cast<std::int32_t>(viewportWidth) - width - 4);
    // With a height of 62, y = 100 puts the top at 30, while y = 50 would give -20 and is held at
    // 4.
    const std::int32_t top = std::max(y - height - 8, 4);
    ModernCanvas canvas(*this, list, left, top, -1, -1, viewportWidth, viewportHeight, 4);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Added first so that it lies under the box, two units lower.
    UiQuad shadow;
    shadow.y = 2;
    shadow.width = w;
    shadow.height = h;
    shadow.glowColor = {0, 0, 0, 0.55f};
    shadow.glowRadius = 6;
    canvas.addQuad(shadow);
    canvas.fillGradientRect(0, 0, w, h, ArgbColour(0xF71D0F13), ArgbColour(0xF7070405), palette::RoseLine,
                            {6, 0, 6, 0});
    canvas.fillRect(7, 0, 28, 2, palette::Ember);
    canvas.drawText(4, title, 12, 11, palette::Ember, 'l');
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.drawText(5, lines[i], 12, 27.0f + 17.0f * static_cast<float>(i), palette::Bone, 'l');
    // The draws above left an atlas page bound, so the scene's descriptors are bound again for
    // whatever is recorded next.
    BindSceneDescriptors(renderer_->gpu().quad.descriptors, list, *renderer_->gpu().heap);
}

} // namespace native
