/*
 * Draws effect batches through one root signature, a shared texture heap and pipelines made on
 * demand. draw() works in three passes: it resolves batches into items with texture and pipeline,
 * copies all vertices into the frame slot's buffer, and records the draws in the same order.
 * Projected batches are first drawn into a small target, which is then laid over a patch of
 * ground. Once bindSceneTextures() has supplied both scene textures, draw() also uses the modern
 * pixel shaders and gathers lights from glowing batches, which takeEffectLights() hands out and
 * empties.
 */
#include "client/render/eft_renderer.h"

#include "client/render/gpu_failure.h"
#include "client/render/ground_patch.h"
#include "client/render/scene_textures.h"
#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"
#include "client/render/textured_quad.h"
#include "client/render/world_drawing_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{

// Slots in the one shader-visible heap. The constructor takes the first four, which leaves 16380
// for effect textures; this code does not give slots back.
constexpr std::uint32_t kEftHeapSize = 16384;
constexpr std::uint32_t kEftProjectionExtent = 128;
// Nine ground cells of four triangles each make 36 triangles, or 108 vertices. Buffer size and
// draw offsets rely on this number, so a patch mesh must have exactly that many indices.
constexpr std::uint32_t kEftPatchVertices = 108;
// The kinds form the first part of a pipeline key and select shaders and target formats in
// pipeline().
constexpr std::uint32_t kEftKindScene = 0;
constexpr std::uint32_t kEftKindProjectionTarget = 1;
constexpr std::uint32_t kEftKindGroundPatch = 2;
constexpr std::uint32_t kEftKindModern = 3;
// The projection target's own key: one sample into an 8-bit target.
constexpr std::uint32_t kEftProjectionTargetKey = 1;

// Valid for codes 0 to 10, since the index is not checked; MapEftBlend() deals with 11 and 12 and
// with anything out of range before calling it.
Blend EftBlendOfCode(std::int32_t code)
{
    static constexpr Blend kFactors[] = {Blend::Zero,        Blend::One,          Blend::SrcColor,  Blend::InvSrcColor,
                                         Blend::SrcAlpha,    Blend::InvSrcAlpha,  Blend::DestAlpha, Blend::InvDestAlpha,
                                         Blend::DestColor,   Blend::InvDestColor, Blend::SrcAlphaSat};
    return kFactors[code];
}

// Direct3D does not accept colour factors in the alpha equation, so each one is replaced by its
// alpha counterpart; the other factors serve both equations.
Blend EftAlphaFactor(Blend colour)
{
    switch (colour)
    {
    case Blend::SrcColor:
        return Blend::SrcAlpha;
    case Blend::InvSrcColor:
        return Blend::InvSrcAlpha;
    case Blend::DestColor:
        return Blend::DestAlpha;
    case Blend::InvDestColor:
        return Blend::InvDestAlpha;
    default:
        return colour;
    }
}

// Element [r][c] comes from index r * 4 + c, so the flat array is read row by row; EftFlat() is
// the exact inverse.
Matrix4 EftMatrix4(const std::array<float, 16>& m)
{
    Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m[r * 4 + c];
    return out;
}

std::array<float, 16> EftFlat(const Matrix4& m)
{
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m[r][c];
    return out;
}

} // namespace

// Turns a pair of blend codes into factors for colour and alpha. Codes 4 and 1 give SrcAlpha and
// One. A code outside 0..12 gives nothing, on which pipeline() returns null and draw() leaves the
// batch out.
std::optional<EftBlendFactors> MapEftBlend(std::int32_t sourceBlend, std::int32_t destBlend)
{
    if (sourceBlend < 0 || sourceBlend > 12 || destBlend < 0 || destBlend > 12)
        return std::nullopt;
    Blend source;
    Blend destination;
    // Source codes 11 and 12 set both factors at once, so the destination code is ignored even
    // though it must still be in range.
    if (sourceBlend == 11)
    {
        source = Blend::SrcAlpha;
        destination = Blend::InvSrcAlpha;
    }
    else if (sourceBlend == 12)
    {
        source = Blend::InvSrcAlpha;
        destination = Blend::SrcAlpha;
    }
    else
    {
        source = EftBlendOfCode(sourceBlend);
        // As a destination, 11 and 12 stand for a single factor and leave the source alone.
        destination = destBlend == 11 ? Blend::SrcAlpha : destBlend == 12 ? Blend::InvSrcAlpha : EftBlendOfCode(destBlend);
    }
    return EftBlendFactors{source, destination, EftAlphaFactor(source), EftAlphaFactor(destination)};
}

// Derives a point light from a batch that adds to the picture, judged by destination code 1. Two
// walks are needed: the first finds the brightness-weighted centre, the second the farthest vertex
// from it.
std::optional<EffectLight> MakeEffectLight(const EftBatch& batch)
{
    if (batch.destBlend != 1 || batch.projected)
        return std::nullopt;
    // Every corner of the quads, then the mesh vertices, walked in place: this runs for every
    // drawn batch each frame.
    const auto each = [&batch](auto&& visit)
    {
        // Quads drawn as triangles count corners 1 and 2 twice, which gives those corners more
        // weight in the averages.
        if (batch.triangleQuads)
        {
            for (const EftQuad& quad : batch.quads)
                for (const int corner : {0, 1, 2, 2, 1, 3})
                    visit(quad.corners[static_cast<std::size_t>(corner)]);
        }
        else
        {
            for (const EftQuad& quad : batch.quads)
                for (const EftVertex& v : quad.corners)
                    visit(v);
        }
        for (const EftVertex& v : batch.vertices)
            visit(v);
    };
    // Must agree with the number of visits above, 6 or one for each corner, or the averages would
    // be scaled wrongly.
    const std::size_t cornersEach = batch.triangleQuads ? 6 : std::tuple_size_v<decltype(EftQuad::corners)>;
    const std::size_t count = batch.quads.size() * cornersEach + batch.vertices.size();
    const double n = static_cast<double>(count);
    double sx = 0, sy = 0, sz = 0, sw = 0, sr = 0, sg = 0, sb = 0;
    each(
        [&](const EftVertex& v)
        {
            // Blue is the lowest byte and alpha the highest, matching the B8G8R8A8 colour element
            // of the vertex layout.
            const double b = (v.colour & 0xFF) / 255.0;
            const double g = ((v.colour >> 8) & 0xFF) / 255.0;
            const double r = ((v.colour >> 16) & 0xFF) / 255.0;
            const double a = ((v.colour >> 24) & 0xFF) / 255.0;
            // The three weights add up to 1, so an opaque white vertex weighs 1 and a transparent
            // one nothing. Dark or faded vertices hardly pull on the centre.
            const double w = (0.5 * g + 0.3 * r + 0.2 * b) * a;
            sx += v.x * w;
            sy += v.y * w;
            sz += v.z * w;
            sw += w;
            sr += r * a;
            sg += g * a;
            sb += b * a;
        });
    // A mean brightness under 2 percent gives no light. The count needs its own test: with no
    // vertices the sum is 0 and the limit is 0 too, so the comparison would let a division by 0
    // through.
    if (count == 0 || sw < 0.02 * n)
        return std::nullopt;
    const std::array<double, 3> centre = {sx / sw, sy / sw, sz / sw};
    double reach = 0;
    each(
        [&](const EftVertex& v)
        {
            reach = std::max(reach, std::sqrt((v.x - centre[0]) * (v.x - centre[0]) +
                                              (v.y - centre[1]) * (v.y - centre[1]) +
                                              (v.z - centre[2]) * (v.z - centre[2])));
        });
    // Larger batches shine brighter, within limits: 4 vertices give 0.5, 64 give 2, and from 144
    // on the factor stays at 3.
    const double k = std::clamp(std::sqrt(0.25 * n) * 0.5, 0.5, 3.0);
    EffectLight light;
    light.position = {static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2])};
    // The power of 2.2 takes the averaged colour from display to linear values. Opaque white on 4
    // vertices ends at 1 * 0.5 * 1.5 = 0.75 per channel.
    light.colour = {static_cast<float>(std::pow(sr / n, 2.2) * k * 1.5), static_cast<float>(std::pow(sg / n, 2.2) * k * 1.5),
                    static_cast<float>(std::pow(sb / n, 2.2) * k * 1.5)};
    // The radius runs from 3 for a batch at one point up to 12, which is reached when the farthest
    // vertex is 6 away.
    light.radius = static_cast<float>(std::min(12.0, 1.5 * reach + 3.0));
    return light;
}

// A texture and its place in the heap. It is created without a command list, so the copy of its
// texels waits for the first draw that uses it.
struct EftRenderer::Texture
{
    PendingTextureUpload upload;
    std::uint32_t slot = 0;
    bool pending = true; // its texels are not yet moved to the pixel-shader state
};

// What one projector needs: the matrix that draws its batches into the small target, the columns
// that map the ground into that target, and the ground patch as plain triangles. Batches that
// share a projector refer to the same entry by index.
struct EftRenderer::Projection
{
    std::array<float, 16> viewProjection{};
    std::array<std::array<float, 4>, 3> columns{};
    std::uint32_t textureAlpha = 0;
    std::vector<EftVertex> patch;
};

// Constructors and destructor are defined here because Texture and Projection are complete types
// only in this place, which destroying the members that own them requires.
EftRenderer::EftRenderer() = default;

EftRenderer::~EftRenderer() = default;

// Builds everything that does not depend on the output format; pipelines wait for the first draw
// that needs them. The order of the takeSlot() calls matters: white texel, projection target, then
// the two scene slots, which other methods address by the fixed numbers 2 and 3.
EftRenderer::EftRenderer(Device* device, TextureLoader loader, Diagnostic diagnostic)
    : device_(device), loader_(std::move(loader)), diagnostic_(std::move(diagnostic))
{
    if (device_ == nullptr || !loader_)
        throw std::runtime_error("EFT renderer requires a device and a texture loader");

    RootSignatureDesc root;
    RootParameter constants;
    constants.type = RootParameterType::Constants32Bit;
    constants.shaderRegister = 0;
    // draw() uses values 0 to 15 for the matrix, 16 for mirroring, 17 for the projector's alpha
    // flag and 20 to 31 for the patch columns. With two tables and the one extra constant the
    // signature takes 35 of the 64 words that Direct3D 12 allows.
    constants.num32BitValues = 32;
    constants.visibility = ShaderVisibility::All;
    RootParameter image;
    image.type = RootParameterType::DescriptorTable;
    image.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, 0, 0});
    image.visibility = ShaderVisibility::Pixel;
    RootParameter scene;
    scene.type = RootParameterType::DescriptorTable;
    // Two views in one table, so the scene textures must lie in neighbouring heap slots; draw()
    // binds the table at slot 2.
    scene.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 2, 1, 0});
    scene.visibility = ShaderVisibility::Pixel;
    RootParameter modern;
    modern.type = RootParameterType::Constants32Bit;
    modern.shaderRegister = 1;
    modern.num32BitValues = 1;
    modern.visibility = ShaderVisibility::Pixel;
    // The position in this list is the root index used by draw(): 0 constants, 1 effect texture, 2
    // scene textures, 3 mode.
    root.parameters = {constants, image, scene, modern};
    const auto sampler = [](std::uint32_t reg, Filter filter, AddressMode mode)
    {
        StaticSamplerDesc s;
        s.filter = filter;
        s.addressU = s.addressV = s.addressW = mode;
        s.mipLodBias = 0;
        s.maxAnisotropy = 0;
        s.comparisonFunc = ComparisonFunc::Always;
        s.minLod = 0;
        s.maxLod = std::numeric_limits<float>::max();
        s.shaderRegister = reg;
        s.visibility = ShaderVisibility::Pixel;
        return s;
    };
    root.staticSamplers = {sampler(0, Filter::MinMagMipLinear, AddressMode::Wrap),
                           sampler(1, Filter::MinMagMipLinear, AddressMode::Mirror),
                           sampler(2, Filter::MinMagLinearMipPoint, AddressMode::Clamp)};
    root_ = BuildRootSignature(*device_, root, "Serialize EFT root", "Create EFT root");

    // All shader stages are compiled here, so pipeline() has only to combine them.
    const auto compile = [](const char* source, std::size_t length, std::string_view name, const char* entry,
                            const char* target, const char* prefix)
    { return CompileShader(source, length, name, entry, target, kEftShaderFlags, prefix); };
    vertex_ = compile(kEftShaderSource, kEftShaderSourceLength, kEftShaderName, "vertex", "vs_5_0",
                      "Compile EFT billboards: ");
    pixel_ = compile(kEftShaderSource, kEftShaderSourceLength, kEftShaderName, "pixel", "ps_5_0",
                     "Compile EFT billboards: ");
    pixelTested_ = compile(kEftShaderSource, kEftShaderSourceLength, kEftShaderName, "pixelTested", "ps_5_0",
                           "Compile EFT billboards: ");
    projectedVertex_ = compile(kEftShaderSource, kEftShaderSourceLength, kEftShaderName, "projectedVertex", "vs_5_0",
                               "Compile EFT billboards: ");
    projectedPixel_ = compile(kEftShaderSource, kEftShaderSourceLength, kEftShaderName, "projectedPixel", "ps_5_0",
                              "Compile EFT billboards: ");
    pixelModern_ = compile(kModernEftShaderSource, kModernEftShaderSourceLength, kModernEftShaderName, "pixelModern",
                           "ps_5_0", "Compile modern EFT: ");
    pixelTestedModern_ = compile(kModernEftShaderSource, kModernEftShaderSourceLength, kModernEftShaderName,
                                 "pixelTestedModern", "ps_5_0", "Compile modern EFT: ");

    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, kEftHeapSize, true}, heap_),
                        "Create EFT texture heap", device_);
    // The distance between descriptors depends on the device and has to be asked for.
    increment_ = device_->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);

    // One white texel stands in for a batch without a texture name, for a picture that fails to
    // load and for the case of a full heap, so these batches still show their vertex colours.
    fallback_ = std::make_unique<Texture>();
    fallback_->slot = takeSlot();
    fallback_->upload = CreateSceneTexture(*device_, RgbaTextureImage(1, 1, {0xFF, 0xFF, 0xFF, 0xFF}),
                                           cpuSlot(fallback_->slot));

    // Equal to the colour with which draw() clears the target; Direct3D clears fastest when the
    // two match.
    ClearValue clear;
    clear.format = Format::R8G8B8A8Unorm;
    clear.color = {0, 0, 0, 0};
    // The target rests in the shader-readable state. draw() moves it to render target at the start
    // of a group and back at its end, so this initial state has to agree with the first
    // transition.
    ThrowIfDeviceFailed(device_->createCommittedResource(
                            HeapType::Default,
                            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kEftProjectionExtent, kEftProjectionExtent,
                                                    1, kResourceFlagAllowRenderTarget),
                            kStatePixelShaderResource, &clear, projectionTarget_),
                        "Create EFT projection target", device_);
    ThrowIfDeviceFailed(device_->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, projectionRtv_),
                        "Create EFT projection target view", device_);
    device_->createRenderTargetView(projectionTarget_.get(), projectionRtv_->cpuStart());
    projectionSlot_ = takeSlot();
    device_->createShaderResourceView(projectionTarget_.get(), nullptr, cpuSlot(projectionSlot_));
    // Slots 2 and 3 wait for the scene textures; until then they hold the white texel so that a
    // pipeline whose layout names them never reads an empty descriptor.
    for (int i = 0; i < 2; ++i)
        device_->createShaderResourceView(fallback_->upload.texture.get(), nullptr, cpuSlot(takeSlot()));
}

// Counts upwards without a limit of its own; texture() compares with the heap size before it takes
// one.
std::uint32_t EftRenderer::takeSlot()
{
    return nextSlot_++;
}

// The handle through which a view is written. The slot is scaled by the descriptor size: at 32
// bytes, slot 3 lies 96 bytes after the start.
CpuDescriptorHandle EftRenderer::cpuSlot(std::uint32_t slot) const
{
    return {heap_->cpuStart().ptr + static_cast<std::uintptr_t>(slot) * increment_};
}

// The same slot as the GPU addresses it, for binding a table; a view written through cpuSlot() is
// found here under the same number.
GpuDescriptorHandle EftRenderer::gpuSlot(std::uint32_t slot) const
{
    return {heap_->gpuStart().ptr + static_cast<std::uint64_t>(slot) * increment_};
}

// Both textures are needed: if either is null, lighting goes off, the old views stay in their
// slots, and later draws use the plain pixel shaders and collect no lights.
void EftRenderer::bindSceneTextures(Resource* surfaceLight, Resource* inScatter)
{
    // A default-constructed renderer has no device, so there is no heap to write to.
    if (device_ == nullptr)
        return;
    if (surfaceLight == nullptr || inScatter == nullptr)
    {
        lightingBound_ = false;
        return;
    }
    // The slots are overwritten in place, so commands that still read the previous views must have
    // finished on the GPU.
    device_->createShaderResourceView(surfaceLight, nullptr, cpuSlot(2));
    device_->createShaderResourceView(inScatter, nullptr, cpuSlot(3));
    lightingBound_ = true;
}

// Returns the lights gathered by all draws since the last call, strongest first, and starts a new
// list.
std::vector<EffectLight> EftRenderer::takeEffectLights()
{
    std::vector<EffectLight> lights = std::move(lights_);
    // A moved-from vector has no promised content, so it is emptied explicitly before the next
    // draw appends to it.
    lights_.clear();
    const auto strength = [](const EffectLight& l) { return (l.colour[0] + l.colour[1] + l.colour[2]) * l.radius; };
    // Strength is the sum of the colour channels times the radius. The stable sort keeps lights of
    // equal strength in drawing order, so the cut below does not change at random between frames.
    std::stable_sort(lights.begin(), lights.end(),
                     [&](const EffectLight& a, const EffectLight& b) { return strength(a) > strength(b); });
    if (lights.size() > 32)
        lights.resize(32);
    return lights;
}

// Finds or loads a texture and records its pending copy into the list. Entries are held by
// pointer, so the references that draw() keeps in its items stay valid while later names are
// added.
EftRenderer::Texture& EftRenderer::texture(CommandList& list, const std::string& name)
{
    auto found = textures_.find(name);
    if (found == textures_.end())
    {
        // With the heap full the name is not remembered and nothing is loaded. The white texel's
        // copy must be recorded here because this path returns before the common one below.
        if (nextSlot_ >= kEftHeapSize)
        {
            Texture& white = *fallback_;
            if (white.pending)
            {
                RecordTextureCopies(list, white.upload);
                white.pending = false;
            }
            return white;
        }
        std::unique_ptr<Texture> made;
        // An empty name skips the loader and is stored as a null entry, which stands for white.
        if (!name.empty())
        {
            if (std::optional<TextureImage> image = loader_(name))
            {
                if (image->width == 0 || image->height == 0)
                    throw std::runtime_error("Invalid effect texture extent");
                // A picture that misses its own footprint is a failed load: it draws white and says
                // so once, instead of failing every frame that shows it.
                try
                {
                    auto texture = std::make_unique<Texture>();
                    // The slot number is only looked at here and taken after the texture was
                    // created, so a failure leaves it free for the next picture.
                    const std::uint32_t slot = nextSlot_;
                    texture->upload = CreateSceneTexture(*device_, *image, cpuSlot(slot));
                    texture->slot = takeSlot();
                    made = std::move(texture);
                }
                catch (const std::runtime_error& error)
                {
                    // The device's own failures still end the frame; only the picture's are a
                    // failed load.
                    const std::string reason = error.what();
                    // The kind of failure is told by words in the message: one that mentions a
                    // footprint or a budget belongs to the picture, any other is passed on.
                    // Rewording those messages would change which failures end the frame.
                    if (reason.find("footprint") == std::string::npos && reason.find("budget") == std::string::npos)
                        throw;
                    if (diagnostic_)
                        diagnostic_("EFT texture " + name + " does not match its GPU footprint (" + reason + ")");
                }
            }
        }
        // Failures are stored too, as null, so the loader and the diagnostic run once for a name
        // and not in every frame.
        found = textures_.emplace(name, std::move(made)).first;
    }
    Texture& chosen = found->second ? *found->second : *fallback_;
    if (chosen.pending)
    {
        RecordTextureCopies(list, chosen.upload);
        chosen.pending = false;
        // The GPU reads the staging buffer only when the list executes, so it is kept with the
        // current draw number and released by a later draw().
        if (chosen.upload.staging)
            retired_.emplace_back(drawCounter_, std::move(chosen.upload.staging));
    }
    return chosen;
}

// Returns the cached pipeline for this combination or builds it. The caller gets a plain pointer
// owned by the cache, and draw() compares such pointers to see whether the state changes.
PipelineState* EftRenderer::pipeline(std::int32_t sourceBlend, std::int32_t destBlend, std::uint32_t targetKey,
                                     bool alphaTested, bool cullNone, bool depthWrite, std::uint32_t kind)
{
    const PipelineKey key{{kind, depthWrite ? 1u : 0u, cullNone ? 1u : 0u, alphaTested ? 1u : 0u, targetKey,
                           static_cast<std::uint32_t>(destBlend), static_cast<std::uint32_t>(sourceBlend)}};
    if (const auto found = pipelines_.find(key); found != pipelines_.end())
        return found->second.get();
    const std::optional<EftBlendFactors> blend = MapEftBlend(sourceBlend, destBlend);
    if (!blend)
    {
        // Codes without a mapping are remembered as null, so the lookup above answers them next
        // time.
        pipelines_.emplace(key, nullptr);
        return nullptr;
    }
    const PipelineVariant variant = DecodePipelineKey(targetKey);
    GraphicsPipelineStateDesc desc;
    desc.rootSignature = root_.get();
    // Projected batches use the ordinary vertex shader with the projector's matrix in place of the
    // camera's; the patch on the ground has a vertex shader of its own.
    desc.vs = kind == kEftKindGroundPatch ? &projectedVertex_ : &vertex_;
    if (kind == kEftKindGroundPatch)
        desc.ps = &projectedPixel_;
    else if (kind == kEftKindModern)
        desc.ps = alphaTested ? &pixelTestedModern_ : &pixelModern_;
    else
        desc.ps = alphaTested ? &pixelTested_ : &pixel_;
    RenderTargetBlendDesc& b = desc.blend[0];
    b.blendEnable = true;
    b.srcBlend = blend->source;
    b.destBlend = blend->destination;
    b.blendOp = BlendOp::Add;
    b.srcBlendAlpha = blend->sourceAlpha;
    b.destBlendAlpha = blend->destinationAlpha;
    b.blendOpAlpha = BlendOp::Add;
    b.writeMask = 0xF;
    desc.rasterizer.fillMode = FillMode::Solid;
    desc.rasterizer.cullMode = cullNone ? CullMode::None : CullMode::Back;
    desc.rasterizer.frontCounterClockwise = false;
    desc.rasterizer.depthClipEnable = true;
    // Must match EftVertex: the position in bytes 0 to 11, the colour in 12 to 15 and the texture
    // coordinates from 16.
    desc.inputLayout = {{"POSITION", 0, Format::R32G32B32Float, 0, 0},
                        {"COLOR", 0, Format::B8G8R8A8Unorm, 0, 12},
                        {"TEXCOORD", 0, Format::R32G32Float, 0, 16}};
    desc.numRenderTargets = 1;
    if (kind == kEftKindProjectionTarget)
    {
        // The small target has a fixed format, one sample and no depth buffer, so the target key
        // has no influence on this kind.
        desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
        desc.sampleCount = 1;
        desc.depthStencil = {false, false, ComparisonFunc::LessEqual};
    }
    else
    {
        desc.rtvFormats[0] = variant.targetFormat;
        desc.sampleCount = variant.sampleCount;
        desc.dsvFormat = Format::D32Float;
        // Scene effects are tested against depth in any case, and write it only on request, so
        // that glows do not hide each other.
        desc.depthStencil = {true, depthWrite, ComparisonFunc::LessEqual};
    }
    std::unique_ptr<PipelineState> made;
    ThrowIfDeviceFailed(device_->createGraphicsPipelineState(desc, made), "Create EFT pipeline", device_);
    // Taken before the move, after which made is empty.
    PipelineState* result = made.get();
    pipelines_.emplace(key, std::move(made));
    return result;
}

// Records both batch lists, scene before pass, in their given order. The frame slot chooses one of
// three vertex buffers, which is rewritten from its start, so the GPU must be done with the slot's
// previous contents when this is called.
void EftRenderer::draw(CommandList& list, std::uint32_t frameSlot, const std::vector<EftBatch>& sceneBatches,
                       const std::vector<EftBatch>& passBatches, const EffectDrawParameters& parameters,
                       std::uint32_t pipelineKey, const EffectProjectionScene* projectionScene)
{
    if (frameSlot >= 3)
        throw std::runtime_error("EFT renderer frame slot out of range");
    if (device_ == nullptr)
        return;
    ++drawCounter_;
    // Staging memory stored at draw 10 is released at draw 14, leaving the GPU the draws in
    // between to finish its copy.
    std::erase_if(retired_, [&](const auto& entry) { return entry.first + 4 <= drawCounter_; });

    // The lists keep their room from draw to draw.
    std::vector<Item>& items = items_;
    items.clear();
    std::vector<Projection>& projections = projections_;
    projections.clear();
    // Handed to pipeline() as cullNone for unprojected batches. It carries over: after a batch
    // with loose vertices, later quads are drawn without culling too, until a projected batch
    // resets it. The result therefore depends on batch order.
    bool cullState = false;
    // True while the preceding batch left a projection that a batch marked sharesPrevious may
    // join.
    bool liveProjection = false;
    // Batches in a row mostly share a picture: the last one found is kept, so its name is
    // compared rather than hashed and looked up again.
    const std::string* lastName = nullptr;
    Texture* lastFound = nullptr;
    for (const std::vector<EftBatch>* batches : {&sceneBatches, &passBatches})
    {
        for (const EftBatch& batch : *batches)
        {
            if (batch.quads.empty() && batch.vertices.empty())
                continue;
            bool needsProjection = false;
            if (batch.projected)
            {
                cullState = false;
                // Without ground heights there is nothing to project on: the batch is left out and
                // the running group ends.
                if (projectionScene == nullptr || projectionScene->groundHeights == nullptr)
                {
                    liveProjection = false;
                    continue;
                }
                // Checked before any target is switched, since the recording below relies on this
                // callback to return to the main target.
                if (!projectionScene->restoreMainTarget)
                    throw std::runtime_error("EFT projection requires EffectProjectionScene::rebind");
                // A batch that wants to share but has no live predecessor gets a projection of its
                // own.
                needsProjection = !(batch.projector.sharesPrevious && liveProjection);
                cullState = !batch.vertices.empty();
            }
            else
            {
                liveProjection = false;
                if (!batch.vertices.empty())
                    cullState = true;
            }
            if (lastName == nullptr || *lastName != batch.textureName)
            {
                lastFound = &this->texture(list, batch.textureName);
                lastName = &batch.textureName;
            }
            Texture& texture = *lastFound;
            // Inside the small target there is no alpha test, culling or depth write; the scene's
            // target key matters only to unprojected batches.
            PipelineState* state =
                batch.projected
                    ? pipeline(batch.sourceBlend, batch.destBlend, kEftProjectionTargetKey, false, true, false,
                               kEftKindProjectionTarget)
                    : pipeline(batch.sourceBlend, batch.destBlend, pipelineKey, batch.alphaTested, cullState,
                               batch.depthWrite, lightingBound_ ? kEftKindModern : kEftKindScene);
            if (state == nullptr)
            {
                // If the dropped batch would have opened a projection, the next one must not join
                // an older group; if it was merely sharing, the group stays open.
                liveProjection = liveProjection && !needsProjection;
                continue;
            }
            if (batch.projected)
            {
                if (needsProjection)
                {
                    Projection p;
                    const Matrix4 view = ProjectorFrame(batch.projector.position, 0.01f);
                    const Matrix4 projection = MakeProjectorTransform(batch.projector.size, batch.projector.size,
                                                                      projectionScene->nearPlane,
                                                                      projectionScene->farPlane);
                    p.viewProjection = EftFlat(MultiplyMatrices(view, projection));
                    p.columns = MakeProjectedPatchTransform(EftMatrix4(projectionScene->view), view, projection);
                    p.textureAlpha = batch.projector.textureAlpha ? 1u : 0u;
                    const float x = batch.projector.position[0];
                    const float z = batch.projector.position[2];
                    // Snaps the patch to the ground's grid of 8, one cell before the projector.
                    // For x = 20, -x / 8 is -2.5, cut to -2, so bx is 8 and the three cells span 8
                    // to 32 around the cell 16 to 24.
                    const float bx = -8.0f - 8.0f * std::trunc(-x / 8.0f);
                    const float bz = -8.0f - 8.0f * std::trunc(-z / 8.0f);
                    PatchHeights heights{};
                    // Heights are passed in steps of 0.02 counted from -200, so ground at height 0
                    // becomes 10000.
                    const auto stored = [&](float px, float pz)
                    { return (projectionScene->groundHeights->heightAt(px, pz) + 200.0f) / 0.02f; };
                    // Sixteen cell corners fill entries 0 to 15; the nine cell centres, 4 units
                    // further in both directions, follow in 16 to 24.
                    for (int r = 0; r < 4; ++r)
                        for (int k = 0; k < 4; ++k)
                            heights[4 * r + k] = stored(bx + 8.0f * k, bz + 8.0f * r);
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < 3; ++k)
                            heights[16 + 3 * r + k] = stored(bx + 8.0f * k + 4, bz + 8.0f * r + 4);
                    const GroundPatchMesh mesh = BuildProjectedGroundPatch(x, z, heights, batch.projector.heightBias);
                    // The indices are resolved into plain vertices, so the patch can share the
                    // batches' vertex buffer and needs no index buffer.
                    for (const std::uint32_t index : mesh.indices)
                    {
                        const auto& v = mesh.vertices[index];
                        p.patch.push_back({v.x, v.y, v.z, 0xFFFFFFFFu, 0, 0});
                    }
                    projections.push_back(std::move(p));
                }
                liveProjection = true;
            }
            // The projection is stored as an index because the vector may still grow and move.
            // Unprojected items get a number too, but it is not used for them. Each quad counts 6
            // vertices: 10 quads and 120 loose vertices make 180.
            items.push_back({&batch, &texture, state, projections.empty() ? 0 : projections.size() - 1, batch.projected,
                             static_cast<std::uint32_t>(6 * batch.quads.size() + batch.vertices.size())});
        }
    }
    if (items.empty())
        return;
    PipelineState* patchPipeline = nullptr;
    // The patch is added to the picture with codes 4 and 1, tested against depth but not written
    // to it.
    if (!projections.empty())
        patchPipeline = pipeline(4, 1, pipelineKey, false, false, false, kEftKindGroundPatch);

    std::uint64_t vertexCount = 0;
    for (const Item& item : items)
        vertexCount += item.vertexCount;
    vertexCount += kEftPatchVertices * projections.size();
    const std::uint64_t bytes = vertexCount * sizeof(EftVertex);
    auto& buffer = vertexBuffers_[frameSlot];
    if (!buffer || vertexCapacities_[frameSlot] < bytes)
    {
        // Growth at least doubles the buffer, so slowly rising counts do not cause a new
        // allocation in each frame: with room for 1000 bytes, a need of 1100 gives 2000.
        const std::uint64_t capacity = std::max(bytes, vertexCapacities_[frameSlot] * 2);
        buffer.reset();
        ThrowIfDeviceFailed(device_->createCommittedResource(HeapType::Upload, ResourceDesc::Buffer(capacity),
                                                             kStateGenericRead, nullptr, buffer),
                            "Create EFT vertex buffer", device_);
        vertexCapacities_[frameSlot] = capacity;
    }
    void* mapped = nullptr;
    // An empty range tells the driver that the CPU will not read the memory, which is then only
    // written, front to back.
    const Range nothingRead{0, 0};
    ThrowIfDeviceFailed(buffer->map(0, &nothingRead, &mapped), "Map EFT vertex buffer", device_);
    auto* out = static_cast<EftVertex*>(mapped);
    for (const Item& item : items)
    {
        // Each quad as its triangles (0, 1, 2) and (2, 1, 3): the first three corners as they lie,
        // then the three repeated ones.
        for (const EftQuad& quad : item.batch->quads)
        {
            const EftVertex* corners = quad.corners.data();
            std::memcpy(static_cast<void*>(out), corners, 3 * sizeof(EftVertex));
            out[3] = corners[2];
            out[4] = corners[1];
            out[5] = corners[3];
            out += 6;
        }
        out = std::copy(item.batch->vertices.begin(), item.batch->vertices.end(), out);
    }
    // The patches lie behind all batch vertices, 108 for each projection in order.
    const std::uint32_t patchBase = static_cast<std::uint32_t>(vertexCount - kEftPatchVertices * projections.size());
    for (const Projection& p : projections)
        out = std::copy(p.patch.begin(), p.patch.end(), out);
    buffer->unmap(0, nullptr);

    list.setGraphicsRootSignature(*root_);
    DescriptorHeap* heaps[] = {heap_.get()};
    list.setDescriptorHeaps(1, heaps);
    list.setGraphicsRoot32BitConstants(0, 16, parameters.viewProjection.data(), 0);
    const std::uint32_t zeroes[16] = {};
    // Clears values 16 to 31, so no mirror flag, alpha flag or patch column from earlier commands
    // is left over.
    list.setGraphicsRoot32BitConstants(0, 16, zeroes, 16);
    list.setGraphicsRootDescriptorTable(2, gpuSlot(2));
    // Mode 1 is set here to agree with the starting value of lastMode below; otherwise the first
    // change of mode could be missed.
    const std::uint32_t modeOne = 1;
    list.setGraphicsRoot32BitConstants(3, 1, &modeOne, 0);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    const VertexBufferView view{buffer->gpuVirtualAddress(), static_cast<std::uint32_t>(bytes), sizeof(EftVertex)};
    list.iaSetVertexBuffers(0, 1, &view);

    PipelineState* lastPipeline = nullptr;
    Texture* lastTexture = nullptr;
    // No mirror constant is bound yet at the start and after a projection group.
    constexpr std::uint32_t kMirrorUnbound = ~0u;
    std::uint32_t lastMirror = kMirrorUnbound;
    std::optional<std::uint32_t> lastMode = 1;
    // Counts vertices in the order in which the copy loop wrote them. Both loops must walk the
    // items alike, or the draws would read another batch's vertices.
    std::uint32_t start = 0;
    // Batches in a row that draw with the same pipeline, texture and constants lie one after
    // another in the vertex buffer: they go as one draw, which rasterises their triangles in the
    // same order as draws of their own would.
    std::uint32_t runStart = 0;
    std::uint32_t runCount = 0;
    // Has to run before any change of state, because the vertices collected so far belong to the
    // old one.
    const auto drawRun = [&]
    {
        if (runCount == 0)
            return;
        list.drawInstanced(runCount, 1, runStart, 0);
        runCount = 0;
    };
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const Item& item = items[i];
        // A group is a row of projected items with the same projection index. It opens at the
        // first and closes at the last, so the target is cleared once and all its batches blend
        // together in it.
        const bool startsGroup =
            item.projected && (i == 0 || !items[i - 1].projected || items[i - 1].projection != item.projection);
        const bool endsGroup = item.projected && (i + 1 == items.size() || !items[i + 1].projected ||
                                                  items[i + 1].projection != item.projection);
        if (startsGroup)
        {
            drawRun();
            list.transition(*projectionTarget_, kStatePixelShaderResource, kStateRenderTarget);
            const CpuDescriptorHandle rtv = projectionRtv_->cpuStart();
            // Cleared to transparent black, so the previous projector's picture does not show in
            // this one.
            list.clearRenderTargetView(rtv, {0, 0, 0, 0});
            list.omSetRenderTargets(1, &rtv, nullptr);
            const Viewport viewport{0, 0, static_cast<float>(kEftProjectionExtent),
                                    static_cast<float>(kEftProjectionExtent), 0, 1};
            list.rsSetViewports(1, &viewport);
            const Rect scissor{0, 0, static_cast<std::int32_t>(kEftProjectionExtent),
                               static_cast<std::int32_t>(kEftProjectionExtent)};
            list.rsSetScissorRects(1, &scissor);
            // Replaces the camera's matrix until the group ends.
            list.setGraphicsRoot32BitConstants(0, 16, projections[item.projection].viewProjection.data(), 0);
        }
        if (item.pipeline != lastPipeline)
        {
            drawRun();
            list.setPipelineState(*item.pipeline);
            lastPipeline = item.pipeline;
        }
        const std::uint32_t mirror = item.batch->mirror ? 1u : 0u;
        if (lastMirror != mirror)
        {
            drawRun();
            list.setGraphicsRoot32BitConstants(0, 1, &mirror, 16);
            lastMirror = mirror;
        }
        if (item.texture != lastTexture)
        {
            drawRun();
            list.setGraphicsRootDescriptorTable(1, gpuSlot(item.texture->slot));
            lastTexture = item.texture;
        }
        // Lights are taken per batch, even when several batches merge into one draw. Projected
        // items are left out and keep whatever mode was set before.
        if (lightingBound_ && !item.projected)
        {
            if (auto light = MakeEffectLight(*item.batch))
                lights_.push_back(*light);
            // Mode 2 marks batches that add to the picture, the same destination code that
            // MakeEffectLight() asks for.
            const std::uint32_t mode = item.batch->destBlend == 1 ? 2u : 1u;
            if (lastMode != mode)
            {
                drawRun();
                list.setGraphicsRoot32BitConstants(3, 1, &mode, 0);
                lastMode = mode;
            }
        }
        // A new run begins at this item's first vertex; later items with equal state only lengthen
        // it.
        if (runCount == 0)
            runStart = start;
        runCount += item.vertexCount;
        start += item.vertexCount;
        // The order matters: pending draws still belong to the small target, which must then
        // become readable before the patch samples it, and the main target must be back before the
        // patch is drawn.
        if (endsGroup)
        {
            drawRun();
            const Projection& p = projections[item.projection];
            list.transition(*projectionTarget_, kStateRenderTarget, kStatePixelShaderResource);
            // The group replaced render target, viewport and scissor, and nothing here sets them
            // again, so the callback has to restore all three.
            projectionScene->restoreMainTarget(list);
            list.setGraphicsRoot32BitConstants(0, 16, parameters.viewProjection.data(), 0);
            list.setGraphicsRoot32BitConstants(0, 1, &p.textureAlpha, 17);
            // Three columns of four floats lie one after another in memory and are sent as 12
            // values.
            list.setGraphicsRoot32BitConstants(0, 12, &p.columns[0][0], 20);
            if (patchPipeline != nullptr)
            {
                list.setPipelineState(*patchPipeline);
                list.setGraphicsRootDescriptorTable(1, gpuSlot(projectionSlot_));
                // The third projection, index 2, starts 216 vertices after patchBase.
                list.drawInstanced(kEftPatchVertices, 1, patchBase + kEftPatchVertices * static_cast<std::uint32_t>(item.projection), 0);
            }
            // The patch bound its own pipeline and texture, so the remembered state no longer
            // holds; forgetting it makes the next item set everything again. The mode constant was
            // not touched and stays known.
            lastPipeline = nullptr;
            lastTexture = nullptr;
            lastMirror = kMirrorUnbound;
        }
    }
    // Draws the run still open after the last item; without it the final batches would be missing.
    drawRun();
}

} // namespace native
