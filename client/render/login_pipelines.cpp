/*
 * Builds what the scene renderer draws with: compiled shader blobs, the root signature, the vertex
 * layouts and a table of deferred pipeline states. Blobs sit in a map by string key and are handed
 * out as shared pointers. CreateLoginPipelines joins them with one variant's formats, sample count
 * and fill mode into one recipe per used slot, but makes no state itself. One shared maker turns a
 * recipe into a state when the table asks for that slot. The root signature has to exist first,
 * since the descriptions point to it.
 */
#include "client/render/login_pipelines.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_shader.h"
#include "client/render/shader_compile.h"

#include <array>
#include <cfloat>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{

// Keeps the two builds of one entry point apart in the same map: "VSMain" gives "VSMain/vs", or
// "VSMain/vs/clip" with the clip plane.
std::string VertexKey(std::string_view entry, bool clipPlane)
{
    return std::string(entry) + (clipPlane ? "/vs/clip" : "/vs");
}

// Surface sampling is not part of the key, because those variants never enter the map.
std::string PixelKey(std::string_view entry)
{
    return std::string(entry) + "/ps";
}

// One address mode serves all three axes. A maxLod of 0 holds sampling to the top mip, while
// FLT_MAX leaves the whole mip chain open.
StaticSamplerDesc Sampler(std::uint32_t reg, Filter filter, AddressMode address, std::uint32_t anisotropy,
                          float maxLod)
{
    StaticSamplerDesc s;
    s.filter = filter;
    s.addressU = s.addressV = s.addressW = address;
    s.mipLodBias = 0.0f;
    s.maxAnisotropy = anisotropy;
    s.comparisonFunc = ComparisonFunc::Always;
    s.minLod = 0.0f;
    s.maxLod = maxLod;
    s.shaderRegister = reg;
    s.visibility = ShaderVisibility::Pixel;
    return s;
}

// Each table holds a single descriptor, so one texture can be rebound without touching the others.
RootParameter Table(std::uint32_t reg)
{
    RootParameter p;
    p.type = RootParameterType::DescriptorTable;
    p.ranges.push_back(DescriptorRange{DescriptorRangeType::Srv, 1, reg, 0, 0});
    p.visibility = ShaderVisibility::Pixel;
    return p;
}

// Colour and alpha use different source factors, so that target alpha gathers coverage. Added up,
// a source alpha of 0.5 over a target alpha of 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
RenderTargetBlendDesc AlphaBlend()
{
    RenderTargetBlendDesc b;
    b.blendEnable = true;
    b.srcBlend = Blend::SrcAlpha;
    b.destBlend = Blend::InvSrcAlpha;
    b.srcBlendAlpha = Blend::One;
    b.destBlendAlpha = Blend::InvSrcAlpha;
    return b;
}

RenderTargetBlendDesc Alpha2Blend()
{
    RenderTargetBlendDesc b = AlphaBlend();
    b.srcBlendAlpha = Blend::SrcAlpha;
    return b;
}

} // namespace

LoginShaders LoginShaders::CompileAll()
{
    const std::string_view source(kLoginShaderSource, kLoginShaderSourceLength);
    LoginShaders shaders;
    for (const auto& entry : kLoginShaderEntryPoints)
    {
        // Any target other than "vs_5_0" is filed under a pixel key.
        const bool vertex = entry.target == "vs_5_0";
        shaders.blobs_[vertex ? VertexKey(entry.name, false) : PixelKey(entry.name)] =
            CompileLoginShader(source, entry.name, entry.target, false);
    }
    // These entry points now have two blobs each; sharedVertex falls back to the plain one for
    // names that are not in this list.
    for (auto entry : kLoginClipPlaneEntryPoints)
        shaders.blobs_[VertexKey(entry, true)] = CompileLoginShader(source, entry, "vs_5_0", true);
    return shaders;
}

std::shared_ptr<const Blob> LoginShaders::sharedVertex(std::string_view entry, bool clipPlane) const
{
    auto found = blobs_.find(VertexKey(entry, clipPlane));
    // With clipPlane false the second lookup repeats the first key and misses again, which leads
    // to the throw below.
    if (found == blobs_.end())
        found = blobs_.find(VertexKey(entry, false)); // entry points without a clip-plane variant
    if (found == blobs_.end())
        throw std::logic_error("Login vertex shader not compiled: " + std::string(entry));
    return found->second;
}

// The map holds only the blobs for sampling 0. Another sampling goes to the compiler if the entry
// point samples the surface; otherwise it makes no difference and the map's blob is returned. The
// map is left unchanged, so the method can be const.
std::shared_ptr<const Blob> LoginShaders::sharedPixel(std::string_view entry,
                                                      std::uint32_t surfaceSampling) const
{
    if (surfaceSampling != 0 && LoginEntryPointSamplesSurface(entry))
    {
        const std::string_view source(kLoginShaderSource, kLoginShaderSourceLength);
        return CompileLoginShader(source, entry, "ps_5_0", false, surfaceSampling);
    }
    const auto found = blobs_.find(PixelKey(entry));
    if (found == blobs_.end())
        throw std::logic_error("Login pixel shader not compiled: " + std::string(entry));
    return found->second;
}

// The temporary shared pointer is gone on return, but the map still owns the blob, so the
// reference holds as long as this object and its entry do.
const Blob& LoginShaders::vertex(std::string_view entry, bool clipPlane) const
{
    return *sharedVertex(entry, clipPlane);
}

const Blob& LoginShaders::pixel(std::string_view entry, std::uint32_t surfaceSampling) const
{
    // The process-wide cache keeps a surface sampling's blob for as long as the program runs.
    return *sharedPixel(entry, surfaceSampling);
}

// The order of the push_back calls sets the index by which draw code binds each parameter: 0 is
// b0, 1 to 3 are t0 to t2, 4 is t3 and 5 is b1. By Direct3D 12's costs they take 52 + 3 * 1 + 2 +
// 4 = 61 of the 64 DWORDs allowed, so little room is left for more constants.
RootSignatureDesc LoginRootSignatureDesc()
{
    RootSignatureDesc desc;
    RootParameter camera;
    camera.type = RootParameterType::Constants32Bit;
    camera.shaderRegister = 0;
    // 52 values are 208 bytes, or 13 shader registers of four values.
    camera.num32BitValues = 52;
    camera.visibility = ShaderVisibility::All;
    desc.parameters.push_back(camera);
    desc.parameters.push_back(Table(0));
    desc.parameters.push_back(Table(1));
    desc.parameters.push_back(Table(2));
    // Bound directly as a buffer rather than through a table. It takes t3 because the textures
    // hold t0 to t2, and the instanced vertex shaders read their rows from the same register.
    RootParameter palette;
    palette.type = RootParameterType::Srv;
    palette.shaderRegister = 3;
    palette.visibility = ShaderVisibility::Vertex;
    desc.parameters.push_back(palette);
    RootParameter dye;
    dye.type = RootParameterType::Constants32Bit;
    // b0 is taken by the camera constants, which the pixel stage sees too.
    dye.shaderRegister = 1;
    dye.num32BitValues = 4;
    dye.visibility = ShaderVisibility::Pixel;
    desc.parameters.push_back(dye);

    const Filter linear = Filter::MinMagMipLinear;
    // Each sampler's position equals its register. Registers 2 to 5 differ only in anisotropy,
    // which doubles each step from 2 to 16, so a shader picks the level by register. Registers 1
    // and 8 are held to the top mip.
    desc.staticSamplers = {
        Sampler(0, linear, AddressMode::Wrap, 0, FLT_MAX),
        Sampler(1, linear, AddressMode::Clamp, 0, 0.0f),
        Sampler(2, Filter::Anisotropic, AddressMode::Wrap, 2, FLT_MAX),
        Sampler(3, Filter::Anisotropic, AddressMode::Wrap, 4, FLT_MAX),
        Sampler(4, Filter::Anisotropic, AddressMode::Wrap, 8, FLT_MAX),
        Sampler(5, Filter::Anisotropic, AddressMode::Wrap, 16, FLT_MAX),
        Sampler(6, linear, AddressMode::Clamp, 0, FLT_MAX),
        Sampler(7, linear, AddressMode::Wrap, 0, FLT_MAX),
        Sampler(8, Filter::MinMagMipPoint, AddressMode::Clamp, 0, 0.0f),
    };
    // Without this flag the pipelines could not take vertices through the input layouts below.
    desc.flags = kRootSignatureFlagAllowInputAssemblerInputLayout;
    return desc;
}

std::unique_ptr<RootSignature> CreateLoginRootSignature(Device& device)
{
    // The scene renderer's resource steps report their failures without a removal reason.
    Blob serialized;
    ThrowIfFailed(SerializeRootSignature(LoginRootSignatureDesc(), serialized),
                  "Serialize login root signature");
    std::unique_ptr<RootSignature> root;
    ThrowIfFailed(device.createRootSignature(0, serialized.bytes.data(), serialized.bytes.size(), root),
                  "Create login root signature");
    return root;
}

// Offsets are running sums of the element sizes: 12 bytes of position, 4 of colour and 8 of
// texture coordinates make a 24-byte vertex.
std::vector<InputElementDesc> BaseInputLayout()
{
    return {
        {"POSITION", 0, Format::R32G32B32Float, 0, 0},
        {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 12},
        {"TEXCOORD", 0, Format::R32G32Float, 0, 16},
    };
}

// The second coordinate set comes from vertex buffer slot 1, so the base vertices keep their
// 24-byte form and the extra stream adds 8 bytes per vertex.
std::vector<InputElementDesc> LightmapInputLayout()
{
    auto layout = BaseInputLayout();
    layout.push_back({"TEXCOORD", 1, Format::R32G32Float, 1, 0});
    return layout;
}

// Normals use slot 1, as the lightmap coordinates do in their layout, so the buffer bound there
// must match the pipeline in use.
std::vector<InputElementDesc> LitInputLayout()
{
    auto layout = BaseInputLayout();
    layout.push_back({"NORMAL", 0, Format::R32G32B32Float, 1, 0});
    return layout;
}

// All elements share slot 0. The offsets add up as 12, 16, 20, 32 and 40, and the last 8 bytes end
// the vertex at 48, so inserting an element shifts all those after it.
std::vector<InputElementDesc> SkinInputLayout()
{
    return {
        {"POSITION", 0, Format::R32G32B32Float, 0, 0}, {"BLENDWEIGHT", 0, Format::R32Float, 0, 12},
        {"BLENDINDICES", 0, Format::R32Uint, 0, 16},   {"NORMAL", 0, Format::R32G32B32Float, 0, 20},
        {"TEXCOORD", 0, Format::R32G32Float, 0, 32},   {"BLENDWEIGHT", 1, Format::R32G32Float, 0, 40},
    };
}

namespace
{

// How a slot's state is made when it is first read.
enum class RecipeKind
{
    Required,  // a refusal throws "<text> failed; HRESULT=<n>"
    Optional,  // a refusal leaves the slot empty
    Interface, // made by the modern interface's factory from the description
};

struct PipelineRecipe
{
    // A null vs in here marks a slot that got no recipe.
    GraphicsPipelineStateDesc desc;
    std::shared_ptr<const Blob> vs; // the blobs desc points to, held for as long as the recipe
    std::shared_ptr<const Blob> ps;
    // A view, not a copy: it may outlive CreateLoginPipelines only because the texts passed in are
    // string literals.
    std::string_view text;
    RecipeKind kind = RecipeKind::Required;
};

using PipelineRecipes = std::array<PipelineRecipe, kLoginPipelineCount>;

} // namespace

// Shaders are looked up here, not on a slot's first read. A missing entry point therefore throws
// before the table is touched, and a surface sampling other than 0 is compiled during this call.
void CreateLoginPipelines(const LoginPipelineContext& context, const PipelineVariant& variant,
                          LoginPipelineTable& table)
{
    const LoginShaders& shaders = *context.shaders;
    const auto pixel = [&](std::string_view entry)
    { return shaders.sharedPixel(entry, variant.surfaceSampling); };
    const auto vertex = [&](std::string_view entry, bool clipPlane)
    { return shaders.sharedVertex(entry, clipPlane); };
    const bool clip = variant.clipPlane;
    const bool hdr = variant.targetFormat == Format::R16G16B16A16Float;
    const FillMode setFill = variant.wireframe ? FillMode::Wireframe : FillMode::Solid;

    // The starting point of every description. describe copies it and sets the per-pipeline
    // fields; anything rarer, such as culling, is changed on the copy afterwards.
    GraphicsPipelineStateDesc common;
    common.rootSignature = context.rootSignature;
    common.rasterizer.fillMode = setFill;
    common.rasterizer.cullMode = CullMode::None;
    common.rasterizer.frontCounterClockwise = false;
    common.rasterizer.depthClipEnable = true;
    common.topologyType = PrimitiveTopologyType::Triangle;
    common.numRenderTargets = 1;
    common.rtvFormats[0] = variant.targetFormat;
    common.dsvFormat = Format::D32Float;
    common.sampleCount = variant.sampleCount;

    // The descriptions hold the blobs they point to.
    struct Described
    {
        GraphicsPipelineStateDesc desc;
        std::shared_ptr<const Blob> vs, ps;
    };
    // setFillMode says whether the pipeline follows the variant's wireframe setting; with false it
    // stays solid, as the overlays need.
    auto describe = [&](std::shared_ptr<const Blob> vs, std::shared_ptr<const Blob> ps,
                        std::vector<InputElementDesc> layout, RenderTargetBlendDesc blend, bool setFillMode,
                        ComparisonFunc depthFunc, bool depthTest, bool depthWrite)
    {
        Described d{common, std::move(vs), std::move(ps)};
        // The raw pointers name the blobs themselves, not the shared pointers in d, so they stay
        // right when a Described is copied or moved.
        d.desc.vs = d.vs.get();
        d.desc.ps = d.ps.get();
        d.desc.inputLayout = std::move(layout);
        d.desc.blend[0] = blend;
        d.desc.rasterizer.fillMode = setFillMode ? setFill : FillMode::Solid;
        d.desc.depthStencil.depthEnable = depthTest;
        d.desc.depthStencil.depthWrite = depthWrite;
        d.desc.depthStencil.depthFunc = depthFunc;
        return d;
    };
    // Shared because the maker reads the recipes long after this function has returned.
    auto recipes = std::make_shared<PipelineRecipes>();
    auto create = [&](std::size_t slot, const Described& d, std::string_view text,
                      RecipeKind kind = RecipeKind::Required)
    {
        PipelineRecipe& recipe = (*recipes)[slot];
        recipe.desc = d.desc;
        recipe.vs = d.vs;
        recipe.ps = d.ps;
        recipe.text = text;
        recipe.kind = kind;
    };
    // Fills two neighbouring slots, the second with back faces culled. The enum must therefore
    // keep each culled slot right after its plain one, as with slots 0 and 1 for the scene. d is
    // taken by value, so the change of cull mode stays local.
    auto createWithTwin = [&](std::size_t slot, Described d, std::string_view text, std::string_view twinText)
    {
        create(slot, d, text);
        d.desc.rasterizer.cullMode = CullMode::Back;
        create(slot + 1, d, twinText);
    };
    const RenderTargetBlendDesc opaque;
    const RenderTargetBlendDesc alpha = AlphaBlend();
    const RenderTargetBlendDesc alpha2 = Alpha2Blend();
    const auto less = ComparisonFunc::Less;
    const auto lessEqual = ComparisonFunc::LessEqual;
    const auto vsMain = vertex("VSMain", clip);

    createWithTwin(kLoginScenePipeline,
                   describe(vsMain, pixel("PSMain"), BaseInputLayout(), opaque, true, less, true, true),
                   "Create login pipeline", "Create culled scene pipeline");
    createWithTwin(kDiffuseScenePipeline,
                   describe(vsMain, pixel("PSDiffuse"), BaseInputLayout(), opaque, true, less, true, true),
                   "Create diffuse-only scene pipeline", "Create culled diffuse-only scene pipeline");
    // Asks for the plain vertex shader even when the variant has a clip plane.
    createWithTwin(kLightmapScenePipeline,
                   describe(vertex("VSLightmap", false), pixel("PSLightmap"), LightmapInputLayout(), opaque,
                            true, less, true, true),
                   "Create DG lightmap scene pipeline", "Create culled DG lightmap scene pipeline");

    const auto terrain = pixel(hdr ? "PSTerrainSum" : "PSTerrain");
    // LessEqual lets further layers of the same triangles pass at equal depth; Less would reject
    // them.
    create(kFirstTerrainLayerPipeline,
           describe(vsMain, terrain, BaseInputLayout(), opaque, true, lessEqual, true, true),
           "Create first terrain layer pipeline");
    RenderTargetBlendDesc layerBlend = alpha2;
    // On the float target layers are summed instead of mixed: 0.3 in the target plus 0.2 from a
    // layer gives 0.5. Alpha is replaced by the layer's own value rather than added.
    if (hdr)
    {
        layerBlend.srcBlend = Blend::One;
        layerBlend.destBlend = Blend::One;
        layerBlend.srcBlendAlpha = Blend::One;
        layerBlend.destBlendAlpha = Blend::Zero;
    }
    create(kBlendedTerrainLayerPipeline,
           describe(vsMain, terrain, BaseInputLayout(), layerBlend, true, lessEqual, true, true),
           "Create blended terrain layer pipeline");

    // Kept in a variable because the interface factory is given the same description. With the
    // depth test off, the comparison passed here has no effect.
    const Described overlay =
        describe(vsMain, pixel("PSOverlay"), BaseInputLayout(), alpha, false, less, false, false);
    create(kLoginOverlayPipeline, overlay, "Create login overlay pipeline");
    // Without a factory the recipe stays blank, and the loop at the end releases the slot.
    if (context.interfacePipeline)
        create(kInterfacePipeline, overlay, "Create Quillmere interface pipeline", RecipeKind::Interface);
    RenderTargetBlendDesc additive = alpha;
    // The target keeps its full colour and the source is still scaled by its alpha: 0.8 at alpha
    // 0.5 over 0.4 gives 0.4 + 0.4 = 0.8.
    additive.destBlend = Blend::One;
    create(kAdditiveOverlayPipeline,
           describe(vsMain, pixel("PSOverlay"), BaseInputLayout(), additive, false, less, false, false),
           "Create additive overlay pipeline");
    // Both sky pipelines neither test nor write depth. They cover whatever was drawn before them
    // and hide nothing drawn later, so the sky has to come before the world.
    create(kSkyCloudPipeline,
           describe(vsMain, pixel("PSSky"), BaseInputLayout(), alpha, true, less, false, false),
           "Create original sky cloud pipeline");
    create(kSkyDomePipeline,
           describe(vsMain, pixel("PSSky"), BaseInputLayout(), opaque, true, less, false, false),
           "Create original sky dome pipeline");
    // Tests depth without writing it: nearer geometry hides a name, but the name's quad does not
    // block what is drawn after it.
    create(kProjectedActorNamePipeline,
           describe(vsMain, pixel("PSOverlay"), BaseInputLayout(), alpha, false, lessEqual, true, false),
           "Create original projected actor-name pipeline");
    create(kPortraitOverlayPipeline,
           describe(vsMain, pixel("PSPortraitOverlay"), BaseInputLayout(), alpha, false, less, false, false),
           "Create original masked portrait overlay pipeline");
    create(kMinimapPipeline,
           describe(vertex("VSMinimap", false), pixel("PSMinimap"), BaseInputLayout(), alpha, false, less,
                    false, false),
           "Create original masked minimap pipeline");

    const auto vsSkin = vertex("VSSkin", clip);
    const auto vsReflect = vertex("VSSkinReflection", clip);
    create(kCharacterSkinPipeline,
           describe(vsSkin, pixel("PSSkin"), SkinInputLayout(), opaque, true, lessEqual, true, true),
           "Create character skin pipeline");
    create(kWeaponReflectionSkinPipeline,
           describe(vsReflect, pixel("PSSkinReflection"), SkinInputLayout(), opaque, true, lessEqual, true,
                    true),
           "Create weapon reflection skin pipeline");
    // Blended, so back faces are culled; otherwise the far side of the body could show through the
    // near one.
    Described invisible =
        describe(vsSkin, pixel("PSSkin"), SkinInputLayout(), alpha, true, lessEqual, true, true);
    invisible.desc.rasterizer.cullMode = CullMode::Back;
    create(kInvisibleSkinPipeline, invisible, "Create invisible character skin pipeline");
    invisible =
        describe(vsReflect, pixel("PSSkinReflection"), SkinInputLayout(), alpha, true, lessEqual, true, true);
    // describe started again from the common state, so the cull mode set for the previous pipeline
    // has to be set once more.
    invisible.desc.rasterizer.cullMode = CullMode::Back;
    create(kInvisibleWeaponReflectionSkinPipeline, invisible,
           "Create invisible weapon reflection skin pipeline");

    const auto psBlend = pixel("PSBlend");
    // No depth write here, so blended surfaces do not cut out others behind them that are drawn
    // later. The alpha-tested pair below does write depth.
    create(kAnimatedWorldBlendPipeline,
           describe(vsMain, psBlend, BaseInputLayout(), alpha, true, less, true, false),
           "Create animated world blend pipeline");
    createWithTwin(kAlphaTestedWorldObjectPipeline,
                   describe(vsMain, psBlend, BaseInputLayout(), alpha, true, less, true, true),
                   "Create alpha-tested world object pipeline", "Create culled world object pipeline");
    const auto vsLit = vertex("VSLit", clip);
    createWithTwin(kLitWorldObjectPipeline,
                   describe(vsLit, psBlend, LitInputLayout(), alpha, true, less, true, true),
                   "Create lit world object pipeline", "Create culled lit world object pipeline");
    create(kLitAnimatedWorldBlendPipeline,
           describe(vsLit, psBlend, LitInputLayout(), alpha, true, less, true, false),
           "Create lit animated world blend pipeline");
    // Uses the opaque scene's pixel shader with blending, and stays unculled so that both sides of
    // the cloth are drawn.
    create(kCloakClothPipeline,
           describe(vsMain, pixel("PSMain"), BaseInputLayout(), alpha, true, less, true, true),
           "Create cloak cloth pipeline");

    Described shadow = describe(vertex("VSShadowProjection", false), pixel("PSShadowProjection"),
                                BaseInputLayout(), alpha2, true, lessEqual, true, true);
    shadow.desc.rasterizer.cullMode = CullMode::Back;
    create(kProjectedShadowPipeline, shadow, "Create projected shadow pipeline");
    Described water = describe(vertex("VSWater", false), pixel("PSWater"), BaseInputLayout(), alpha2, true,
                               lessEqual, true, true);
    water.desc.rasterizer.cullMode = CullMode::Back;
    create(kReflectiveWaterPipeline, water, "Create reflective water pipeline");

    // The occlusion query's pipeline is optional: a refusal leaves the slot empty.
    Described occlusion = water;
    // Starting from the water description keeps vertices, culling and depth test the same, so the
    // query counts the samples the water would cover. With no pixel shader, no colour writes and
    // no depth writes, the draw leaves no mark on the target. The owner and the raw pointer are
    // cleared together to keep them in step.
    occlusion.ps.reset();
    occlusion.desc.ps = nullptr;
    occlusion.desc.blend[0] = RenderTargetBlendDesc{};
    occlusion.desc.blend[0].writeMask = 0;
    occlusion.desc.depthStencil.depthWrite = false;
    create(kWaterOcclusionPipeline, occlusion, "Create water occlusion pipeline", RecipeKind::Optional);

    // Silhouettes always go to small single-sample 8-bit images without depth.
    Described silhouette =
        describe(vsSkin, pixel("PSShadowSilhouette"), SkinInputLayout(), opaque, true, less, false, false);
    // These three replace what the common state took from the variant, so the target is the same
    // for every key.
    silhouette.desc.rtvFormats[0] = Format::R8G8B8A8Unorm;
    silhouette.desc.dsvFormat = Format::Unknown;
    silhouette.desc.sampleCount = 1;
    create(kShadowSilhouettePipeline, silhouette, "Create shadow silhouette pipeline");

    create(kSmoothOverlayPipeline,
           describe(vsMain, pixel("PSOverlaySmooth"), BaseInputLayout(), alpha, false, less, false, false),
           "Create filtered overlay pipeline");
    create(kPointOverlayPipeline,
           describe(vsMain, pixel("PSOverlayPoint"), BaseInputLayout(), alpha, false, less, false, false),
           "Create point-sampled overlay pipeline");
    // Matches the animated world blend pipeline except for the vertex shader. The layout needs no
    // per-copy elements, because the transforms come from the t3 buffer.
    create(
        kInstancedWorldBlendPipeline,
        describe(vertex("VSMainInstanced", clip), psBlend, BaseInputLayout(), alpha, true, less, true, false),
        "Create instanced world blend pipeline");
    create(kCharacterSkinInstancedPipeline,
           describe(vertex("VSSkinInstanced", clip), pixel("PSSkin"), SkinInputLayout(), opaque, true,
                    lessEqual, true, true),
           "Create instanced character skin pipeline");

    // Captures by value, so neither context nor variant has to outlive this call. The recipes are
    // co-owned, but the device is a bare pointer.
    const auto maker = std::make_shared<const LoginPipelineTable::Maker>(
        [recipes, device = context.device, interfacePipeline = context.interfacePipeline,
         created = context.created](std::size_t slot, LoginPipelineTable::State& out)
        {
            // Read only, so a slot that was refused can be tried again from the same recipe.
            const PipelineRecipe& recipe = (*recipes)[slot];
            switch (recipe.kind)
            {
            case RecipeKind::Required:
                ThrowIfFailed(device->createGraphicsPipelineState(recipe.desc, out), recipe.text);
                break;
            case RecipeKind::Optional:
                // The failure is swallowed and anything left in out is dropped, so the reader sees
                // an empty slot instead of an exception.
                if (Failed(device->createGraphicsPipelineState(recipe.desc, out)))
                    out.reset();
                break;
            case RecipeKind::Interface:
                if (Failed(interfacePipeline(recipe.desc, out)))
                {
                    out.reset();
                    // Unlike the required pipelines, this text carries no HRESULT.
                    throw std::runtime_error(std::string(recipe.text));
                }
                break;
            }
            // A refused optional state gets here with out empty and is not reported.
            if (created && out)
                created(slot, *out);
        });
    // The table changes only from here on. Slots without a recipe are released too, or a state
    // from an earlier build would linger in them.
    for (std::size_t slot = 0; slot < kLoginPipelineCount; ++slot)
    {
        // The vertex shader is the marker because every recipe has one; the pixel shader would not
        // do, as the occlusion recipe has none.
        if ((*recipes)[slot].desc.vs != nullptr)
            table.defer(slot, maker);
        else
            table.release(slot);
    }
}

} // namespace native
