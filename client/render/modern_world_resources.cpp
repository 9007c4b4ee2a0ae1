/*
 * Turns terrain and object data into GPU buffers, textures, descriptor heaps and pipelines. The
 * two create functions check their input, record copies into a ModernUploadContext, wait for them
 * with submitAndWait, and then build the views, root signatures and pipelines that drawing needs.
 * Failures surface as exceptions that name the failed step. The build hooks wrap this for a
 * SceneRenderer and log the outcome; the terrain and object hooks pass a failure on, while the one
 * for projected shadows carries on without them.
 */
#include "client/render/modern_world_resources.h"

#include "client/foundation/session_log.h"
#include "client/render/preview_targets.h"
#include "client/render/projected_shadows.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/world/compiled_assets.h"
#include "client/world/modern_terrain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using namespace platform::gpu;

[[noreturn]] void RaiseModernStep(std::string_view step)
{
    throw std::runtime_error("Modern terrain: " + std::string(step));
}

// The step names the failed action in the exception text. The object code uses this helper too, so
// its device failures also begin with "Modern terrain: ".
void CheckModernStep(HRESULT result, std::string_view step)
{
    if (Failed(result))
        RaiseModernStep(step);
}

// The entry point picks the function inside a source that holds several, so the terrain source is
// compiled four times with different entries. The name, flags and error prefix are shared by these
// shaders.
Blob CompileModernShader(const char* source, std::size_t length, std::string_view entry, std::string_view target)
{
    return CompileShader(source, length, kModernWorldShaderName, entry, target, kModernWorldShaderFlags,
                         "Modern terrain shader: ");
}

// A root signature is made in two steps, first serialized to bytes and then created from them.
// Each step has its own name, so the message tells which of the two failed.
std::unique_ptr<RootSignature> ModernRootSignature(Device& device, const RootSignatureDesc& desc,
                                                   std::string_view serializeStep, std::string_view createStep)
{
    Blob serialized;
    CheckModernStep(SerializeRootSignature(desc, serialized), serializeStep);
    std::unique_ptr<RootSignature> root;
    CheckModernStep(device.createRootSignature(0, serialized.bytes.data(), serialized.bytes.size(), root), createStep);
    return root;
}

// The count is in 32-bit values, not bytes. Direct3D 12 limits a root signature to 64 such words,
// with a table costing one and a root buffer two: the object signature uses 32 + 1 + 4 = 37 and
// the terrain one 28 + 2 + 1 = 31.
RootParameter ModernConstants(std::uint32_t count, std::uint32_t reg, ShaderVisibility visibility)
{
    RootParameter parameter;
    parameter.type = RootParameterType::Constants32Bit;
    parameter.num32BitValues = count;
    parameter.shaderRegister = reg;
    parameter.visibility = visibility;
    return parameter;
}

// The range begins at register 0, so descriptor i of the bound table is read at register i. The
// order in which the views are written to the heap is therefore part of the contract with the
// shaders.
RootParameter ModernTable(std::uint32_t count, ShaderVisibility visibility)
{
    RootParameter parameter;
    parameter.type = RootParameterType::DescriptorTable;
    parameter.ranges = {DescriptorRange{DescriptorRangeType::Srv, count, 0, 0, 0}};
    parameter.visibility = visibility;
    return parameter;
}

StaticSamplerDesc ModernAnisotropicWrap(std::uint32_t reg, ShaderVisibility visibility)
{
    StaticSamplerDesc sampler;
    sampler.filter = Filter::Anisotropic;
    sampler.addressU = sampler.addressV = sampler.addressW = AddressMode::Wrap;
    sampler.maxAnisotropy = 16;
    sampler.minLod = 0;
    // This is the largest float, which leaves the whole mip chain open to the sampler.
    sampler.maxLod = 3.402823466e38f;
    sampler.shaderRegister = reg;
    sampler.visibility = visibility;
    return sampler;
}

// The state every modern surface pipeline shares: both faces, depth clip, depth test with writes,
// the two surface targets and 32-bit depth.
GraphicsPipelineStateDesc ModernSurfacePipeline(const RootSignature& root, const Blob& vs, const Blob& ps)
{
    // The description holds pointers to the root signature and the shader blobs, so these must
    // live until the pipeline has been created. It sets no input layout; a caller that reads
    // vertex buffers adds its own.
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = &root;
    desc.vs = &vs;
    desc.ps = &ps;
    desc.rasterizer.cullMode = CullMode::None;
    desc.rasterizer.depthClipEnable = true;
    desc.depthStencil = {true, true, ComparisonFunc::LessEqual};
    // The count and formats have to match the targets bound when drawing, so a change to the
    // scene's surface targets must be made here too.
    desc.numRenderTargets = 2;
    desc.rtvFormats[0] = Format::R16G16B16A16Float;
    desc.rtvFormats[1] = Format::R10G10B10A2Unorm;
    desc.dsvFormat = Format::D32Float;
    return desc;
}

} // namespace

// Copies the bytes into a single level. The byte count is not checked against the size here;
// uploadTextureArray does that once the format is known.
ModernTextureImage MakeSquareImage(std::span<const std::uint8_t> bytes, std::uint32_t size)
{
    ModernTextureImage image;
    image.width = image.height = size;
    image.levels.emplace_back(bytes.begin(), bytes.end());
    return image;
}

ModernUploadContext::ModernUploadContext(Device& device) : device_(device)
{
    // The list is recorded into straight after creation and closed once, in submitAndWait, with no
    // reset. One context therefore serves one batch of uploads.
    CheckModernStep(device.createCommandQueue(CommandListType::Direct, queue_), "upload queue");
    CheckModernStep(device.createCommandAllocator(CommandListType::Direct, allocator_), "upload allocator");
    CheckModernStep(device.createCommandList(CommandListType::Direct, *allocator_, list_), "upload list");
}

// Resources start as copy destinations, which is the state that the barriers after the copies name
// as their starting point.
std::unique_ptr<Resource> ModernUploadContext::createResource(const ResourceDesc& desc)
{
    std::unique_ptr<Resource> resource;
    CheckModernStep(device_.createCommittedResource(HeapType::Default, desc, kStateCopyDest, nullptr, resource),
                    "create resource");
    return resource;
}

Resource& ModernUploadContext::createStaging(std::uint64_t size)
{
    std::unique_ptr<Resource> staging;
    CheckModernStep(device_.createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(size), kStateGenericRead,
                                                    nullptr, staging),
                    "create staging");
    // The GPU reads staging memory when the queue runs, long after the copy was recorded, so the
    // context keeps it for its own lifetime. The returned reference survives growth of the vector,
    // because moving the owning pointers leaves the resources where they are.
    staging_.push_back(std::move(staging));
    return *staging_.back();
}

// The bytes are copied into staging before this returns, so the caller may then free them. The
// returned buffer has its contents only after submitAndWait.
std::unique_ptr<Resource> ModernUploadContext::uploadBuffer(const void* bytes, std::uint64_t size)
{
    std::unique_ptr<Resource> buffer = createResource(ResourceDesc::Buffer(size));
    Resource& staging = createStaging(size);
    void* mapped = nullptr;
    CheckModernStep(staging.map(0, nullptr, &mapped), "map staging");
    std::memcpy(mapped, bytes, size);
    staging.unmap(0, nullptr);
    list_->copyBufferRegion(*buffer, 0, staging, 0, size);
    // One combined state covers vertex, index and constant use, which lets the same function serve
    // all three kinds of buffer.
    const TransitionBarrier barrier{buffer.get(), kAllSubresources, kStateCopyDest,
                                    kStateVertexAndConstantBuffer | kStateIndexBuffer};
    list_->resourceBarrier(&barrier, 1);
    return buffer;
}

std::unique_ptr<Resource> ModernUploadContext::uploadTextureArray(const std::vector<const ModernTextureImage*>& images,
                                                                  Format format)
{
    // front() on an empty list would be undefined, so an empty list is refused first, with the
    // same exception type that a missing level raises below.
    if (images.empty())
        throw std::out_of_range("invalid vector subscript");
    // The first image decides the width, height and number of levels for the whole array. Later
    // images are checked below for missing levels and too few bytes, but not for their width and
    // height, so callers must pass images of one size.
    const ModernTextureImage& first = *images.front();
    const auto levels = static_cast<std::uint32_t>(first.levels.size());
    ResourceDesc desc = ResourceDesc::Texture2D(format, first.width, first.height, static_cast<std::uint16_t>(levels));
    desc.depthOrArraySize = static_cast<std::uint16_t>(images.size());
    std::unique_ptr<Resource> texture = createResource(desc);

    const std::uint32_t count = levels * static_cast<std::uint32_t>(images.size());
    std::vector<PlacedSubresourceFootprint> footprints(count);
    std::vector<std::uint32_t> rows(count);
    std::vector<std::uint64_t> rowBytes(count);
    std::uint64_t total = 0;
    // This gives the staging layout for each subresource: its offset, row count, bytes per row and
    // padded row pitch. A row of three RGBA texels holds 12 bytes but takes a pitch of 256.
    GetCopyableFootprints(desc, 0, count, 0, footprints.data(), rows.data(), rowBytes.data(), &total);
    // All bits set is how the call reports a description it cannot lay out. Going on would ask for
    // a staging buffer of that size.
    if (total == ~std::uint64_t{0})
        RaiseModernStep("create resource");
    Resource& staging = createStaging(total);
    void* mapped = nullptr;
    CheckModernStep(staging.map(0, nullptr, &mapped), "map texture staging");
    auto* const out = static_cast<std::uint8_t*>(mapped);
    try
    {
        for (std::uint32_t slice = 0; slice < images.size(); ++slice)
            for (std::uint32_t level = 0; level < levels; ++level)
            {
                // The levels of a slice follow one another: with 3 levels, level 2 of slice 1 is
                // subresource 2 + 1 * 3 = 5.
                const std::uint32_t s = level + slice * levels;
                // A later image with a shorter chain makes at() throw std::out_of_range. Extra
                // levels in a later image are ignored.
                const std::vector<std::uint8_t>& source = images[slice]->levels.at(level);
                // This check comes before the copy because the loop below reads rows * rowBytes
                // bytes from the source. Surplus bytes are accepted and not read.
                if (source.size() < rowBytes[s] * rows[s])
                    RaiseModernStep("texture image size");
                // Source rows are packed while staging rows are padded to the pitch, so they are
                // copied one at a time. A single copy of the whole level would shift the rows
                // after the first.
                for (std::uint32_t k = 0; k < rows[s]; ++k)
                    std::memcpy(out + footprints[s].offset + std::uint64_t{k} * footprints[s].footprint.rowPitch,
                                source.data() + k * rowBytes[s], rowBytes[s]);
                list_->copyTextureRegion(TextureCopyLocation::Subresource(texture.get(), s), 0, 0, 0,
                                         TextureCopyLocation::Placed(&staging, footprints[s]));
            }
    }
    catch (...)
    {
        // The staging buffer must not stay mapped when an image is refused. The texture is
        // destroyed as the exception leaves, though copies into it may already be recorded, so a
        // context that threw here must be dropped and not submitted.
        staging.unmap(0, nullptr);
        throw;
    }
    staging.unmap(0, nullptr);
    const TransitionBarrier barrier{texture.get(), kAllSubresources, kStateCopyDest, kStatePixelShaderResource};
    list_->resourceBarrier(&barrier, 1);
    return texture;
}

// Runs the recorded copies and blocks until the GPU has finished them. The context must live until
// this returns, since it owns the staging memory being read.
void ModernUploadContext::submitAndWait()
{
    CheckModernStep(list_->close(), "close upload");
    CommandList* const lists[] = {list_.get()};
    CheckModernStep(queue_->executeCommandLists(1, lists), "execute upload");
    std::unique_ptr<Fence> fence;
    CheckModernStep(device_.createFence(0, fence), "upload fence");
    // The signal is queued behind the copies, so the fence reaches 1 only once they are done.
    CheckModernStep(queue_->signal(*fence, 1), "signal upload");
    const std::unique_ptr<Event> event = CreateEvent();
    if (!event)
        RaiseModernStep("upload event");
    CheckModernStep(fence->setEventOnCompletion(1, *event), "upload event");
    // A timeout of -1 waits without limit.
    event->wait(std::chrono::milliseconds(-1));
    // Losing the device also completes its fences, so the end of the wait alone does not prove
    // that the copies ran.
    if (Failed(device_.deviceRemovedReason()))
        RaiseModernStep("device removed during upload");
}

// Uploads the meshes in one batch, then lays out the texture views and builds the surface and
// shadow pipelines. A failure at some point throws and drops what was built so far, so the caller
// gets a complete set or none.
std::unique_ptr<ModernObjectResources> CreateModernObjectRenderer(Device& device, const WorldObjects& objects)
{
    auto out = std::make_unique<ModernObjectResources>();
    out->instances = objects.instances;
    if (objects.meshes.empty())
        throw std::runtime_error("Modern objects: invalid object data");

    ModernUploadContext upload(device);
    for (const WorldObjectMesh& source : objects.meshes)
    {
        // This catches a mesh with no vertices, indices or first texture level before its uploads
        // are recorded. A level that exists but is too short is found later, in
        // uploadTextureArray.
        if (source.vertices.empty() || source.indices.empty() ||
            std::any_of(source.textures.begin(), source.textures.end(),
                        [](const CompiledTexture& t) { return t.levels.empty() || t.levels[0].empty(); }))
            throw std::runtime_error("Modern objects: incomplete mesh " + source.name);
        // The stride of 32 in the vertex view and the offsets 0, 12 and 24 in the input layout
        // rely on this size. The assertion stops the build if the vertex struct changes alone.
        static_assert(sizeof(NmeshVertex) == 32);
        ModernMesh mesh;
        const std::uint64_t vertexBytes = source.vertices.size() * sizeof(NmeshVertex);
        const std::uint64_t indexBytes = source.indices.size() * 4;
        mesh.vertexBuffer = upload.uploadBuffer(source.vertices.data(), vertexBytes);
        mesh.indexBuffer = upload.uploadBuffer(source.indices.data(), indexBytes);
        for (std::size_t t = 0; t < 3; ++t)
            mesh.textures[t] = upload.uploadTextureArray({&source.textures[t]}, Format::R8G8B8A8Unorm);
        // The view stores a raw GPU address and does not keep the buffer alive. The mesh owns
        // both, and moving it into the list below moves the pointer but not the buffer, so the
        // address stays right.
        mesh.vertexView = {mesh.vertexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(vertexBytes), 32};
        mesh.indexView = {mesh.indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(indexBytes),
                          Format::R32Uint};
        mesh.indexCount = static_cast<std::uint32_t>(source.indices.size());
        const float dx = source.boundsMax[0] - source.boundsMin[0], dy = source.boundsMax[1] - source.boundsMin[1],
                    dz = source.boundsMax[2] - source.boundsMin[2];
        // The radius is half the diagonal of the bounds: a box of 2 x 4 x 4 has a diagonal of 6
        // and a radius of 3.
        mesh.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
        mesh.centreHeight = 0.5f * (source.boundsMin[1] + source.boundsMax[1]);
        mesh.grime = source.grime;
        mesh.moss = source.moss;
        mesh.animated = source.rotating;
        mesh.pivot = source.pivot;
        mesh.axis = source.axis;
        mesh.spinSpeed = source.speed;
        out->meshes.push_back(std::move(mesh));
    }
    upload.submitAndWait();
    // An instance refers to its mesh by index, so an index at or past the number of meshes would
    // read outside the list when drawing. With one mesh, 0 is the sole valid index.
    for (const WorldObjectInstance& instance : out->instances)
        if (instance.mesh >= out->meshes.size())
            throw std::runtime_error("Modern objects: instance names an unknown mesh");

    const auto count = static_cast<std::uint32_t>(out->meshes.size());
    // The heap holds three views per mesh in mesh order, so the table of mesh m starts 3 * m
    // descriptors in. For mesh 2 that is descriptor 6. The heap is visible to shaders, as binding
    // a table requires.
    CheckModernStep(device.createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 3 * count, true}, out->heap),
                    "object descriptor heap");
    out->descriptorIncrement = device.descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    std::uint64_t at = out->heap->cpuStart().ptr;
    for (const ModernMesh& mesh : out->meshes)
        for (const auto& texture : mesh.textures)
        {
            ShaderResourceViewDesc view;
            view.format = texture->desc().format;
            view.mipLevels = texture->desc().mipLevels;
            device.createShaderResourceView(texture.get(), &view, CpuDescriptorHandle{static_cast<std::uintptr_t>(at)});
            at += out->descriptorIncrement;
        }

    RootSignatureDesc objectRoot;
    objectRoot.flags = kRootSignatureFlagAllowInputAssemblerInputLayout;
    // Drawing code binds these by position: vertex constants at 0, the texture table at 1, pixel
    // constants at 2. Reordering them here means changing the draw calls as well.
    objectRoot.parameters = {ModernConstants(32, 0, ShaderVisibility::Vertex), ModernTable(3, ShaderVisibility::Pixel),
                             ModernConstants(4, 1, ShaderVisibility::Pixel)};
    objectRoot.staticSamplers = {ModernAnisotropicWrap(0, ShaderVisibility::Pixel)};
    out->objectRoot = ModernRootSignature(device, objectRoot, "serialize object root signature", "object root signature");
    const Blob vs = CompileModernShader(kModernObjectShaderSource, kModernObjectShaderSourceLength, "VSMain", "vs_5_0");
    const Blob ps = CompileModernShader(kModernObjectShaderSource, kModernObjectShaderSourceLength, "PSMain", "ps_5_0");
    GraphicsPipelineStateDesc object = ModernSurfacePipeline(*out->objectRoot, vs, ps);
    // The offsets follow the 32-byte vertex: three floats of position, three of normal and two of
    // texture coordinates.
    object.inputLayout = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                          {"NORMAL", 0, Format::R32G32B32Float, 0, 12},
                          {"TEXCOORD", 0, Format::R32G32Float, 0, 24}};
    CheckModernStep(device.createGraphicsPipelineState(object, out->objectPipeline), "object pipeline");

    RootSignatureDesc shadowRoot;
    shadowRoot.flags = kRootSignatureFlagAllowInputAssemblerInputLayout;
    // The caster needs sixteen values, the size of one 4 x 4 matrix, and no textures, so it has a
    // root signature of its own.
    shadowRoot.parameters = {ModernConstants(16, 0, ShaderVisibility::Vertex)};
    out->shadowRoot =
        ModernRootSignature(device, shadowRoot, "serialize object shadow root signature", "object shadow root signature");
    const Blob shadowVs = CompileModernShader(kModernObjectShadowShaderSource, kModernObjectShadowShaderSourceLength,
                                              "ShadowVS", "vs_5_0");
    GraphicsPipelineStateDesc shadow;
    shadow.rootSignature = out->shadowRoot.get();
    // No pixel shader and no colour targets are set, so this pipeline writes depth alone.
    shadow.vs = &shadowVs;
    shadow.rasterizer.cullMode = CullMode::None;
    shadow.rasterizer.depthClipEnable = true;
    // The bias grows with the slope of a surface as seen from the light. It pushes stored depths
    // back a little, which keeps lit surfaces from shadowing themselves.
    shadow.rasterizer.slopeScaledDepthBias = 2.0f;
    shadow.depthStencil = {true, true, ComparisonFunc::Less};
    shadow.numRenderTargets = 0;
    shadow.dsvFormat = Format::D16Unorm; // the modern scene's cascade maps
    // Only the position is read. The stride comes from the vertex view, so the mesh's full vertex
    // buffer serves this pipeline unchanged.
    shadow.inputLayout = {{"POSITION", 0, Format::R32G32B32Float, 0, 0}};
    CheckModernStep(device.createGraphicsPipelineState(shadow, out->shadowPipeline), "object shadow pipeline");
    return out;
}

// Builds vertices, indices, chunk bounds and layer constants without a device. Vertices are stored
// row by row, x growing along a row and z from row to row, so sample (r, c) is vertex r * side +
// c.
ModernTerrainGeometry BuildModernTerrainGeometry(const ModernTerrain& terrain)
{
    // The sides are widened to 64 bits before multiplying. In 32 bits a side of 65536 squared
    // would wrap to 0 and match an empty height list.
    const std::uint64_t side = terrain.side;
    const std::uint64_t weightBytes = std::uint64_t{terrain.weightSide} * terrain.weightSide * 4;
    if (side < 2 || terrain.heights.size() != side * side || terrain.layers.empty() || terrain.layers.size() > 8 ||
        terrain.weightSide == 0 || terrain.weights0.size() != weightBytes || terrain.weights1.size() != weightBytes)
        throw std::runtime_error("Modern terrain: invalid terrain data");

    // Every slot is drawn from a real layer (the last one repeats), so every layer's three images
    // must match layer 0's colour image in size and chain length.
    const CompiledTexture& reference = terrain.layers[0].textures[0];
    if (reference.levels.empty())
        throw std::runtime_error("Modern terrain: layer textures differ in size");
    for (const ModernTerrainLayer& layer : terrain.layers)
        for (const CompiledTexture& image : layer.textures)
            if (image.width != reference.width || image.height != reference.height ||
                image.levels.size() != reference.levels.size())
                throw std::runtime_error("Modern terrain: layer textures differ in size");

    ModernTerrainGeometry out;
    // The side is made signed so that r - 1 in row 0 is -1 and can be clamped. Unsigned, it would
    // wrap to a huge value and clamp to the far edge.
    const auto n = static_cast<std::int64_t>(side);
    const auto height = [&](std::int64_t r, std::int64_t c) {
        r = std::clamp<std::int64_t>(r, 0, n - 1);
        c = std::clamp<std::int64_t>(c, 0, n - 1);
        return terrain.heights[static_cast<std::size_t>(r * n + c)];
    };
    out.vertices.reserve(static_cast<std::size_t>(side * side * 6));
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t c = 0; c < n; ++c)
        {
            // The normal comes from the height difference between the neighbours on both sides,
            // across two spacings. With a spacing of 2 and a rise of 3 along x it is (-3, 4, 0),
            // of length 5, which becomes (-0.6, 0.8, 0).
            float nx = -(height(r, c + 1) - height(r, c - 1));
            float ny = 2 * terrain.spacing;
            float nz = -(height(r + 1, c) - height(r - 1, c));
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // The length is zero only when the spacing and both differences are zero. The normal
            // then stays zero instead of becoming NaN.
            if (length > 0)
            {
                nx /= length;
                ny /= length;
                nz /= length;
            }
            out.vertices.insert(out.vertices.end(),
                                {terrain.minX + static_cast<float>(c) * terrain.spacing, height(r, c),
                                 terrain.minZ + static_cast<float>(r) * terrain.spacing, nx, ny, nz});
        }

    // The quads are cut into blocks of at most 64 x 64, so drawing can skip blocks outside the
    // view. Chunks share one vertex buffer, and a vertex on a common edge is indexed from both
    // sides, so the blocks meet without gaps.
    constexpr std::int64_t kChunkQuads = 64;
    const std::int64_t quads = n - 1;
    for (std::int64_t chunkRow = 0; chunkRow < quads; chunkRow += kChunkQuads)
        for (std::int64_t chunkColumn = 0; chunkColumn < quads; chunkColumn += kChunkQuads)
        {
            ModernTerrainChunk chunk;
            chunk.firstIndex = static_cast<std::uint32_t>(out.indices.size());
            // The bounds start inside out, so the first vertex replaces both ends.
            chunk.minimum = {3.4e38f, 3.4e38f, 3.4e38f};
            chunk.maximum = {-3.4e38f, -3.4e38f, -3.4e38f};
            // The last chunk is cut at the edge of the terrain: with 129 quads the third one
            // covers quad 128 alone.
            for (std::int64_t r = chunkRow; r < std::min(quads, chunkRow + kChunkQuads); ++r)
                for (std::int64_t c = chunkColumn; c < std::min(quads, chunkColumn + kChunkQuads); ++c)
                {
                    const auto v = static_cast<std::uint32_t>(r * n + c);
                    const auto N = static_cast<std::uint32_t>(n);
                    // These are the two triangles of a quad, (v, v + N, v + 1) and (v + 1, v + N,
                    // v + N + 1). With two samples a side this gives 0, 2, 1 and 1, 2, 3.
                    for (const std::uint32_t index : {v, v + N, v + 1, v + 1, v + N, v + N + 1})
                    {
                        out.indices.push_back(index);
                        for (int axis = 0; axis < 3; ++axis)
                        {
                            const float value = out.vertices[std::size_t{index} * 6 + static_cast<std::size_t>(axis)];
                            chunk.minimum[static_cast<std::size_t>(axis)] =
                                std::min(chunk.minimum[static_cast<std::size_t>(axis)], value);
                            chunk.maximum[static_cast<std::size_t>(axis)] =
                                std::max(chunk.maximum[static_cast<std::size_t>(axis)], value);
                        }
                    }
                }
            // The indices of a chunk are contiguous, so a first index and a count are enough to
            // draw it.
            chunk.indexCount = static_cast<std::uint32_t>(out.indices.size()) - chunk.firstIndex;
            out.chunks.push_back(chunk);
        }

    const std::size_t count = terrain.layers.size();
    for (std::size_t slot = 0; slot < 8; ++slot)
    {
        // Slots past the last layer repeat it, so the eight slots hold real data. With three
        // layers, slots 3 to 7 all take layer 2. The layer count was checked to be at least 1, so
        // count - 1 cannot wrap.
        const ModernTerrainLayer& layer = terrain.layers[std::min(slot, count - 1)];
        // The floor of 0.05 keeps a tile size of zero from dividing by zero and caps the constant
        // at 20.
        out.layerConstants[4 * slot] = 1.0f / std::max(0.05f, layer.tileSize);
        out.layerConstants[4 * slot + 1] = layer.tint[0];
        out.layerConstants[4 * slot + 2] = layer.tint[1];
        out.layerConstants[4 * slot + 3] = layer.tint[2];
        out.layerConstants[32 + 4 * slot] = layer.roughnessScale;
        // This flag tells a real layer from a repeated one, which the repeated data alone cannot
        // show.
        out.layerConstants[32 + 4 * slot + 1] = slot < count ? 1.0f : 0.0f;
    }
    return out;
}

// Builds the geometry first, so invalid terrain is refused before the device is used. The rest
// follows in order: one batch of uploads, the six texture views, the root signature, and the
// ground and grass pipelines.
std::unique_ptr<ModernTerrainResources> CreateModernTerrainRenderer(Device& device, const ModernTerrain& terrain)
{
    const ModernTerrainGeometry geometry = BuildModernTerrainGeometry(terrain);
    auto out = std::make_unique<ModernTerrainResources>();

    ModernUploadContext upload(device);
    out->vertexBuffer = upload.uploadBuffer(geometry.vertices.data(), geometry.vertices.size() * sizeof(float));
    out->indexBuffer = upload.uploadBuffer(geometry.indices.data(), geometry.indices.size() * 4);
    out->layerConstants = upload.uploadBuffer(geometry.layerConstants.data(), sizeof geometry.layerConstants);
    for (std::size_t map = 0; map < 3; ++map)
    {
        std::vector<const ModernTextureImage*> slices;
        // The slot rule is the same as in the layer constants, so slice i of each array and
        // constant set i describe the same layer. With two layers, slices 1 to 7 hold layer 1.
        for (std::size_t slot = 0; slot < 8; ++slot)
            slices.push_back(&terrain.layers[std::min(slot, terrain.layers.size() - 1)].textures[map]);
        out->layerArrays[map] = upload.uploadTextureArray(slices, Format::R8G8B8A8Unorm);
    }
    // The weight maps and the height field go up as one-slice arrays of one level.
    const ModernTextureImage weights0 = MakeSquareImage(terrain.weights0, terrain.weightSide);
    const ModernTextureImage weights1 = MakeSquareImage(terrain.weights1, terrain.weightSide);
    // The floats are passed as raw bytes and uploaded as R32Float, one texel per height sample.
    // The texture side is therefore the terrain's sample count, not its quad count.
    const ModernTextureImage heights = MakeSquareImage(
        {reinterpret_cast<const std::uint8_t*>(terrain.heights.data()), terrain.heights.size() * sizeof(float)},
        terrain.side);
    out->weightTextures[0] = upload.uploadTextureArray({&weights0}, Format::R8G8B8A8Unorm);
    out->weightTextures[1] = upload.uploadTextureArray({&weights1}, Format::R8G8B8A8Unorm);
    out->heightTexture = upload.uploadTextureArray({&heights}, Format::R32Float);
    upload.submitAndWait();
    // The stride of 24 is the six floats per vertex that the geometry builder writes.
    out->vertexView = {out->vertexBuffer->gpuVirtualAddress(),
                       static_cast<std::uint32_t>(geometry.vertices.size() * sizeof(float)), 24};
    out->indexView = {out->indexBuffer->gpuVirtualAddress(), static_cast<std::uint32_t>(geometry.indices.size() * 4),
                      Format::R32Uint};
    out->chunks = geometry.chunks;
    out->region = {terrain.minX, terrain.minZ, terrain.maxX, terrain.maxZ};
    out->spacing = terrain.spacing;
    out->side = terrain.side;

    CheckModernStep(device.createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 6, true}, out->heap), "descriptor heap");
    const std::uint32_t increment = device.descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    // The table begins at register 0, so this order fixes the shader registers: layer arrays at 0
    // to 2, weight maps at 3 and 4, heights at 5.
    const std::array<Resource*, 6> views{out->layerArrays[0].get(),    out->layerArrays[1].get(),
                                         out->layerArrays[2].get(),    out->weightTextures[0].get(),
                                         out->weightTextures[1].get(), out->heightTexture.get()};
    for (std::size_t i = 0; i < views.size(); ++i)
    {
        ShaderResourceViewDesc view;
        view.format = views[i]->desc().format;
        view.mipLevels = views[i]->desc().mipLevels;
        // The layer arrays pass their 8 slices; the weight and height textures have a single slice
        // and pass 0.
        view.arraySize = views[i]->desc().depthOrArraySize > 1 ? views[i]->desc().depthOrArraySize : 0;
        device.createShaderResourceView(
            views[i], &view, CpuDescriptorHandle{static_cast<std::uintptr_t>(out->heap->cpuStart().ptr + i * increment)});
    }

    RootSignatureDesc root;
    root.flags = kRootSignatureFlagAllowInputAssemblerInputLayout;
    RootParameter layers;
    layers.type = RootParameterType::Cbv;
    // Register 0 of the constant buffers is taken by the root constants in the signature below, so
    // the layer constants sit at register 1.
    layers.shaderRegister = 1;
    layers.visibility = ShaderVisibility::Pixel;
    root.parameters = {ModernConstants(28, 0, ShaderVisibility::All), layers, ModernTable(6, ShaderVisibility::All)};
    StaticSamplerDesc clamp;
    clamp.filter = Filter::MinMagMipLinear;
    clamp.maxLod = 3.402823466e38f;
    clamp.shaderRegister = 1;
    root.staticSamplers = {ModernAnisotropicWrap(0, ShaderVisibility::All), clamp};
    out->root = ModernRootSignature(device, root, "serialize root signature", "root signature");

    const Blob vs = CompileModernShader(kModernTerrainShaderSource, kModernTerrainShaderSourceLength, "VSMain", "vs_5_0");
    const Blob ps = CompileModernShader(kModernTerrainShaderSource, kModernTerrainShaderSourceLength, "PSMain", "ps_5_0");
    GraphicsPipelineStateDesc surface = ModernSurfacePipeline(*out->root, vs, ps);
    // These offsets match the position and normal that the geometry builder interleaves, 12 bytes
    // each.
    surface.inputLayout = {{"POSITION", 0, Format::R32G32B32Float, 0, 0}, {"NORMAL", 0, Format::R32G32B32Float, 0, 12}};
    CheckModernStep(device.createGraphicsPipelineState(surface, out->terrainPipeline), "pipeline");
    const Blob grassVs =
        CompileModernShader(kModernTerrainShaderSource, kModernTerrainShaderSourceLength, "GrassVS", "vs_5_0");
    const Blob grassPs =
        CompileModernShader(kModernTerrainShaderSource, kModernTerrainShaderSourceLength, "GrassPS", "ps_5_0");
    // The grass pipeline has no input layout, so its vertex shader takes nothing from a vertex
    // buffer. It shares the root signature with the ground, and with it the same constants and
    // textures.
    const GraphicsPipelineStateDesc grass = ModernSurfacePipeline(*out->root, grassVs, grassPs);
    CheckModernStep(device.createGraphicsPipelineState(grass, out->grassPipeline), "grass pipeline");
    return out;
}

// Builds the terrain for the renderer's device and hands ownership to the caller. A failure is
// logged and then thrown on unchanged, so the caller has to decide how to continue without
// terrain.
std::unique_ptr<ModernTerrainRenderer> ModernWorldBuildHooks::buildModernTerrain(SceneRenderer& renderer,
                                                                                 const ModernTerrain& terrain)
{
    try
    {
        std::unique_ptr<ModernTerrainResources> built = CreateModernTerrainRenderer(*renderer.gpu().device, terrain);
        SessionLogPrintf("modern terrain on the GPU: %u x %u samples in %zu chunks, %zu layers, pipelines ready",
                         built->side, built->side, built->chunks.size(), terrain.layers.size());
        return built;
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("modern terrain left out: %s", failure.what());
        throw;
    }
}

// Follows the same contract as the terrain hook: a full set of objects is returned, or the failure
// is logged and thrown on with its original type.
std::unique_ptr<ModernObjectRenderer> ModernWorldBuildHooks::buildModernObjects(SceneRenderer& renderer,
                                                                               const WorldObjects& objects)
{
    try
    {
        std::unique_ptr<ModernObjectResources> built = CreateModernObjectRenderer(*renderer.gpu().device, objects);
        SessionLogPrintf("modern objects on the GPU: %zu meshes, %zu instances, pipelines ready", built->meshes.size(),
                         built->instances.size());
        return built;
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("modern objects left out: %s", failure.what());
        throw;
    }
}

void ModernWorldBuildHooks::createPointShopPreviewTargets(SceneRenderer& renderer)
{
    CreatePointShopPreviewTargets(renderer);
}

void ModernWorldBuildHooks::createEmblemPreviewTargets(SceneRenderer& renderer)
{
    CreateEmblemPreviewTargets(renderer);
}

void ModernWorldBuildHooks::createShadowAndWaterTargets(SceneRenderer& renderer)
{
    // Without the silhouettes every caster stands on the round shadow.
    try
    {
        CreateShadowTargets(renderer);
    }
    catch (const std::exception& failure)
    {
        // Clearing the silhouettes drops whatever was created before the failure, so the renderer
        // is not left with half a set. The exception ends here, unlike in the terrain and object
        // hooks, and loading goes on.
        renderer.editResources().shadowSilhouettes = {};
        SessionLogPrintf("world: projected shadows left out: %s", failure.what());
    }
}

} // namespace native
