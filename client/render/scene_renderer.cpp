/*
 * Turns a loaded scene, with an optional character roster, into the GPU resources and text objects
 * that drawing needs, and releases them again. create() runs build(), whose steps fill shared
 * device, resource and frame state in a fixed order: facts and measurements first, then pipelines
 * and the heap, then textures, geometry and the text surface. A texture's place in the texture
 * list is its heap slot, so the appends must follow the computed layout. PrepareTextSurface can
 * make the text objects beforehand and pass them on through the services. destroy() waits for
 * pipeline work before it releases anything.
 */
#include "client/render/scene_renderer.h"

#include "client/render/actor_passes.h"
#include "client/render/dialog_window_hooks.h"
#include "client/render/gpu_failure.h"
#include "client/render/local_character_pass.h"
#include "client/render/login_shader.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_resources.h"
#include "client/render/scene_textures.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_overlays.h"
#include "client/render/world_rendering_hooks.h"
#include "client/foundation/game_text.h"
#include "client/world/character_select_scene.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <string_view>

namespace native
{

using namespace platform::gpu;

namespace
{

// The image is filled with zero bytes, and callers that want something else overwrite them.
// unitBytes must be the texel size of the format, as it decides the row length: 256 texels of 2
// bytes give 512 bytes a row and 131,072 in all.
TextureImage SolidImage(std::uint32_t width, std::uint32_t height, Format format, std::uint32_t unitBytes)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.base.rowBytes = width * unitBytes;
    image.base.rowCount = height;
    image.base.bytes.assign(std::size_t{image.base.rowBytes} * height, 0);
    return image;
}

TextureImage WhiteTexel()
{
    TextureImage image = SolidImage(1, 1, Format::R8G8B8A8Unorm, 4);
    std::fill(image.base.bytes.begin(), image.base.bytes.end(), 0xFF);
    return image;
}

// White, opaque where row + column < 64: the corner triangle of the interface panels.
TextureImage CornerTriangle()
{
    TextureImage image = SolidImage(64, 64, Format::R8G8B8A8Unorm, 4);
    for (std::uint32_t row = 0; row < 64; ++row)
        for (std::uint32_t column = 0; column < 64; ++column)
        {
            // Colour stays white even where alpha is 0, so filtering across the slanted edge
            // blends alpha alone and brings in no dark fringe. In row 10, column 53 is the last
            // opaque one (63 < 64) and column 54 is clear.
            std::uint8_t* texel = &image.base.bytes[(std::size_t{row} * 64 + column) * 4];
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = row + column < 64 ? 0xFF : 0x00;
        }
    return image;
}

// Copies vertices and indices as raw bytes into the form CreateStaticMeshBuffers takes. Vertices
// must have the StaticSceneVertex layout and indices are 32 bits wide.
StaticMeshBuffers MeshBuffers(Device& device, const SceneMesh& mesh)
{
    std::vector<std::uint8_t> vertices(mesh.vertices.size() * sizeof(StaticSceneVertex));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes; the same holds for the indices below.
    if (!vertices.empty())
        std::memcpy(vertices.data(), mesh.vertices.data(), vertices.size());
    std::vector<std::uint8_t> indices(mesh.indices.size() * sizeof(std::uint32_t));
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.indices.data(), indices.size());
    return CreateStaticMeshBuffers(device, vertices, indices);
}

// Returns null for a number outside the table, and the callers turn that into their own error. The
// pointer leads into the scene's own vector, so it is good only while that vector is left
// unchanged.
const TextureImage* SceneTexture(const WorldScene& scene, std::uint32_t number)
{
    return number < scene.textures.size() ? &scene.textures[number] : nullptr;
}

// Guards tables whose numbers later serve as heap slots without further translation. An empty
// table passes.
template <typename Indices> bool AllBelowTextureCount(const WorldScene& scene, const Indices& indices)
{
    return std::all_of(indices.begin(), indices.end(),
                       [&](std::uint32_t i) { return i < scene.textures.size(); });
}

// Whether each scene texture that a part draws with has cut-out alpha (those parts stay out of
// the merged opaque mesh); textures no part names are left unmeasured.
std::vector<bool> CutoutTextureFlags(const WorldScene& scene)
{
    std::vector<bool> flags(scene.textures.size(), false);
    // Many parts can share a texture, so this second table makes sure that each picture's alpha is
    // scanned once at most. Parts that name a number outside the table are skipped.
    std::vector<bool> measured(scene.textures.size(), false);
    for (const std::uint32_t slot : scene.partTextures)
    {
        if (slot >= scene.textures.size() || measured[slot])
            continue;
        measured[slot] = true;
        const TextureImage& image = scene.textures[slot];
        // A picture marked clear counts as cut-out at once; the order of the test means its bytes
        // are not looked at.
        flags[slot] = image.clear ||
                      TextureHasCutoutAlpha(image.format, image.base.bytes.data(), image.base.bytes.size());
    }
    return flags;
}

// The states the first frames draw with are made on one worker, one after another in the order
// they are drawn, while the rest of the build goes on (on two processors several workers side by
// side took the build's own processor time); they stay in the variants' tables until the worker
// is waited for.
void PrepareEarlyPipelines(SceneDeviceResources& g, std::vector<PipelineState*> states)
{
    if (states.empty())
        return;
    try
    {
        // The future has to be kept: one returned by std::async waits in its destructor, so
        // dropping it here would hold up the build until the worker was done. The worker holds
        // plain pointers to states owned by the pipeline table, which therefore must not be freed
        // before WaitForPipelinePreparations() returns.
        g.pipelinePreparations.push_back(std::async(std::launch::async,
                                                    [states = std::move(states)]
                                                    {
                                                        for (PipelineState* state : states)
                                                            state->prepare();
                                                    }));
    }
    catch (const std::system_error&)
    {
        // No thread: the first draws make them.
    }
}

// Uses wait() and not get(), so an exception from prepare() stays in its future and is dropped
// with it. destroy() calls this, also from the destructor, where an exception must not escape.
void WaitForPipelinePreparations(SceneDeviceResources& g)
{
    for (std::future<void>& preparation : g.pipelinePreparations)
        if (preparation.valid())
            preparation.wait();
    g.pipelinePreparations.clear();
}

} // namespace

// Places the groups one behind another: scene textures, roster textures, the renderer's own slots,
// two frame textures and the two pools. With 100 scene and 20 roster textures, rosterBase is 100,
// white 120, corner 121 and textA 122. createSceneTextures, createRosterResources and
// createOwnTextures append in this same order, so a change here must be matched there.
LoginHeapLayout ComputeLoginHeapLayout(std::uint32_t sceneTextures, std::uint32_t rosterTextures)
{
    LoginHeapLayout l;
    l.sceneTextures = sceneTextures;
    l.rosterTextures = rosterTextures;
    l.rosterBase = sceneTextures;
    l.white = sceneTextures + rosterTextures;
    l.corner = l.white + 1;
    l.textA = l.corner + 1;
    l.textB = l.textA + kFrameSlotCount;
    l.textC = l.textB + kFrameSlotCount;
    l.statusPortraits = l.textC + kFrameSlotCount;
    // The offsets from statusPortraits fix the size of each group: 3 portraits, 3 model previews,
    // 32 shadow silhouettes, 1 water bump map and 3 emblem previews, with the inspect previews
    // starting at 42.
    l.modelPreviews = l.statusPortraits + 3;
    l.shadowSilhouettes = l.statusPortraits + 6;
    l.waterBump = l.statusPortraits + 38;
    l.emblemPreviews = l.statusPortraits + 39;
    l.inspectPreviews = l.statusPortraits + 42;
    // Counted from the constant and not from the last group above, so kRendererOwnSlots has to
    // cover the white texel, the corner, the three text groups and everything up to the end of the
    // inspect previews. A smaller value would let frame textures overwrite those views.
    l.frameTextures = sceneTextures + rosterTextures + kRendererOwnSlots;
    l.singleSlotPool = l.frameTextures + 2;
    l.blockPool = l.singleSlotPool + kSingleSlotPoolSize;
    l.total = l.blockPool + kBlockPoolBlocks * kBlockPoolBlockSize;
    return l;
}

// Turns a number from the roster's own texture table into a heap slot: with the first roster slot
// at 100, number 5 becomes 105. A number outside the table throws, since the sum would otherwise
// point at a slot of another group.
std::uint32_t RosterTextureSlot(const CharacterSelectScene& roster, std::uint32_t firstRosterSlot,
                                std::uint32_t number)
{
    if (number >= roster.textures.size())
        throw std::runtime_error("Character interface outside texture table");
    return firstRosterSlot + number;
}

// Finds the visible part of two thumb pictures in the atlas and returns each one's size and
// position as fractions of the atlas.
std::array<ThumbRect, 2> MeasureScrollbarThumbs(const TextureImage& atlas)
{
    constexpr std::uint32_t kWidth = 128, kHeight = 64;
    // Tested ahead of the format, so a clear picture of the right size is reported as empty
    // artwork and not as a wrong format.
    if (atlas.clear && atlas.width == kWidth && atlas.height == kHeight)
        throw std::runtime_error("Ostrel scrollbar thumb artwork is empty");
    // The byte reads below depend on this check: 128 * 4 * 64 = 32,768 tightly packed bytes, with
    // alpha as the fourth byte of a texel.
    if (atlas.width != kWidth || atlas.height != kHeight || atlas.format != Format::R8G8B8A8Unorm ||
        atlas.base.rowBytes != kWidth * 4 || atlas.base.rowCount != kHeight ||
        atlas.base.bytes.size() != std::size_t{kWidth} * 4 * kHeight)
        throw std::runtime_error("Unexpected Ostrel scrollbar atlas format");
    std::array<ThumbRect, 2> thumbs{};
    for (std::uint32_t k = 0; k < 2; ++k)
    {
        // The two thumbs lie in cells 16 wide and 32 high at the top of the atlas, starting at
        // columns 48 and 64.
        const std::uint32_t left = 48 + 16 * k;
        // The bounds start inside out, each minimum at the cell's end and each maximum at 0, so
        // the first visible texel sets all four. If none is found they are meaningless, which is
        // what the flag below is for.
        std::uint32_t x0 = 16, x1 = 0, y0 = 32, y1 = 0;
        bool any = false;
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                if (atlas.base.bytes[(std::size_t{y} * kWidth + left + x) * 4 + 3] != 0)
                {
                    any = true;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        if (!any)
            throw std::runtime_error("Ostrel scrollbar thumb artwork is empty");
        // The bounds are inclusive, hence the + 1. If the first cell is visible from x 2 to 13 and
        // y 1 to 30, the result is 12/128 wide, 30/64 high, at 50/128 across and 1/64 down.
        thumbs[k] = {float(x1 - x0 + 1) / kWidth, float(y1 - y0 + 1) / kHeight, float(left + x0) / kWidth,
                     float(y0) / kHeight};
    }
    return thumbs;
}

// Makes the state objects without touching the device. Because they exist from here on, destroy()
// can go through them even when build() stopped halfway.
SceneRenderer::SceneRenderer()
    : gpu_(std::make_unique<SceneDeviceResources>()), resources_(std::make_unique<SceneResources>()),
      frameState_(std::make_unique<SceneFrameState>()),
      localCharacterPass_(std::make_unique<LocalCharacterPassState>()),
      actorPass_(std::make_unique<NearbyActorPassState>()),
      staticScenePass_(std::make_unique<StaticScenePassState>()),
      worldOverlayPass_(std::make_unique<WorldOverlayPassState>())
{
}

// destroy() may already have been called by the owner, in which case this second call does
// nothing.
SceneRenderer::~SceneRenderer()
{
    destroy();
}

std::unique_ptr<SceneRenderer> SceneRenderer::create(Device& device, const WorldScene& scene,
                                                     const CharacterSelectScene* roster,
                                                     const SceneRendererServices& services)
{
    auto renderer = std::make_unique<SceneRenderer>();
    // A failure unwinds through the renderer's destructor, which releases what was built.
    renderer->build(device, scene, roster, services);
    return renderer;
}

// Runs the build steps in the one order that satisfies their needs. The device is borrowed and
// kept as a plain pointer, so it must outlive the renderer; so must the modern interface hooks,
// which destroy() calls.
void SceneRenderer::build(Device& dev, const WorldScene& scene, const CharacterSelectScene* roster,
                          const SceneRendererServices& services)
{
    // These stand in for services that were not given, so the steps below can call through a
    // reference without testing for null.
    static WorldRenderingHooks noWorldHooks;
    static DialogWindowHooks noDialogHooks;
    static ModernInterfaceHooks noInterfaceHooks;
    WorldRenderingHooks& worldHooks = services.world ? *services.world : noWorldHooks;
    DialogWindowHooks& dialogHooks = services.dialogs ? *services.dialogs : noDialogHooks;
    ModernInterfaceHooks& interfaceHooks =
        services.modernInterface ? *services.modernInterface : noInterfaceHooks;

    // Defaults are the member initialisers; take the model clocks.
    gpu_->device = &dev;
    resources_->modelClockStart = std::chrono::steady_clock::now();
    // The two clocks start from the same instant, so times taken from them can be compared.
    resources_->textClockStart = resources_->modelClockStart;

    // The hooks called here find a renderer with little more than its device and clocks: the root
    // signature, pipelines, heap and textures are made by later steps.
    buildModernRenderers(scene, worldHooks);
    copySceneFacts(scene);
    copyWorldFacts(scene, roster);
    measureLoginArtwork(scene);
    // Has to precede createUnitQuad(), which takes pointers out of the current pipeline table.
    createShadersAndPipelines(interfaceHooks, services.earlyPipelines);
    createHeap(static_cast<std::uint32_t>(scene.textures.size()),
               roster ? static_cast<std::uint32_t>(roster->textures.size()) : 0u);
    // Taken before the uploads: the owner may free each picture once the GPU holds it.
    const std::vector<bool> cutoutTextures = CutoutTextureFlags(scene);
    createSceneTextures(scene, services.sceneTextureUploaded);
    if (roster != nullptr)
        createRosterResources(*roster, worldHooks);
    // The scene, roster and own textures must be appended in just this sequence. With one step
    // moved, the later textures would land in other slots than the layout, and the slot numbers
    // already stored, say they have.
    createOwnTextures();
    createPreviewAndWorldTargets(scene, worldHooks, dialogHooks);
    buildStaticGeometry(scene, cutoutTextures);
    createWorldMeshes(scene, worldHooks);
    createSky(scene);
    createUnitQuad();
    createTextSurface(services);
    if (services.modernInterface)
    {
        // Set only at the end, so a build that fails earlier does not report a destroyed renderer
        // to hooks that were never told of a built one. It is set before the call, so if
        // rendererBuilt() itself throws, destroy() still informs them.
        gpu_->modernInterface = services.modernInterface;
        services.modernInterface->rendererBuilt(*this);
    }
}

// The modern renderers are optional: a failed one is left out.
void SceneRenderer::buildModernRenderers(const WorldScene& scene, WorldRenderingHooks& worldHooks)
{
    SceneResources& r = *resources_;
    if (scene.modernTerrain)
    {
        try
        {
            r.modernTerrain = worldHooks.buildModernTerrain(*this, *scene.modernTerrain);
        }
        catch (const std::exception&)
        {
            r.modernTerrain.reset();
        }
    }
    // Tried separately from the terrain, so a failure of one does not cost the other. Exceptions
    // that do not derive from std::exception still end the build.
    if (scene.modernObjects)
    {
        try
        {
            r.modernObjects = worldHooks.buildModernObjects(*this, *scene.modernObjects);
        }
        catch (const std::exception&)
        {
            r.modernObjects.reset();
        }
    }
}

// HUD texture tables, login artwork (the original-artwork profile measures its scrollbar
// thumbs), lookup tables, further artwork, the scene's kind and its terrain blocks.
void SceneRenderer::copySceneFacts(const WorldScene& scene)
{
    SceneResources& r = *resources_;
    r.hasSkillWindowTextures = scene.hasSkillWindowTextures;
    r.skillWindowTextures = scene.skillWindowTextures;
    r.modelPreview = scene.modelPreview;
    r.hasQuickSlotTextures = scene.hasQuickSlotTextures;
    r.quickSlotTextures = scene.quickSlotTextures;
    r.furtherHudValues = scene.furtherHudValues;
    // The table is checked only when the scene says it has one, because the values of an absent
    // table carry no meaning.
    if (r.hasQuickSlotTextures && !AllBelowTextureCount(scene, r.quickSlotTextures))
        throw std::runtime_error("Original quick-slot texture outside scene texture table");
    if (r.hasSkillWindowTextures && !AllBelowTextureCount(scene, r.skillWindowTextures))
        throw std::runtime_error("Original skill window texture outside scene texture table");

    r.ostrelLayout = scene.ostrelArtwork;
    r.loginArtwork = scene.loginArtwork;
    r.ostrelLoginArtwork = scene.ostrelLoginArtwork;
    if (r.ostrelLayout)
    {
        // Measured now, while the picture's bytes are still in memory; after its upload the
        // scene's owner may free them.
        const TextureImage* atlas = SceneTexture(scene, r.ostrelLoginArtwork[4]);
        if (atlas == nullptr)
            throw std::runtime_error("Unexpected Ostrel scrollbar atlas format");
        r.scrollbarThumbs = MeasureScrollbarThumbs(*atlas);
    }

    r.lookupTables = scene.lookupTables;
    r.furtherArtwork = scene.furtherArtwork;
    // The loading screen shows the login scene's loading picture (interface\loading.jpg, where a
    // map's own loading picture goes), not whatever texture comes first.
    if (scene.hasMessageInterface && scene.furtherArtwork[1] < scene.textures.size())
        frameState_->selectedBackgroundTexture = scene.furtherArtwork[1];
    // A scene texture's number is its heap slot: the start-up and loading artwork the login
    // scene loaded, and the newer login background.
    r.startupLogoTexture = scene.furtherArtwork[0];
    r.loadingBarFrameTexture = scene.furtherArtwork[2];
    r.loadingBarFillTexture = scene.furtherArtwork[3];
    r.loadingBarMarkerTexture = scene.furtherArtwork[4];
    if (r.ostrelLayout)
        r.ostrelBackgroundTexture = scene.ostrelLoginArtwork[0];
    // False means a login scene. measureLoginArtwork() then requires the login pictures, and
    // copyWorldFacts() refuses a roster.
    r.factionOrWorld = scene.factionScene || scene.world;
    // The login screens' pictures the first frames do not draw are read as their screens show.
    if (!r.factionOrWorld)
        frameState_->laterPictures = scene.laterLoginPictures;
    // copyWorldFacts() reads these copies and the world flag rather than the scene's, and
    // buildStaticGeometry() counts the blocks from them, so this step has to run before both.
    r.terrainBlocks = scene.terrainBlocks;
    r.terrainBlockLayers = scene.terrainBlockLayers;
    r.world = scene.world;
}

// The original terrain's level of detail, the environment, the status HUD assets and the
// roster's pairing.
void SceneRenderer::copyWorldFacts(const WorldScene& scene, const CharacterSelectScene* roster)
{
    SceneResources& r = *resources_;
    // The level of detail covers complete patches only.
    if (r.world && scene.terrainField.present && !r.terrainBlocks.empty() && scene.terrainField.size > 512)
    {
        // Neighbouring patches share their border samples, hence the - 1: a field of 1025 samples
        // a side has 1024 / 512 = 2 patches a row and needs exactly 4 terrain blocks. With any
        // other number of blocks the level of detail stays off and the build goes on without it.
        const std::uint64_t perRow = (scene.terrainField.size - 1) / 512;
        if (r.terrainBlocks.size() == perRow * perRow)
        {
            r.terrainLod = std::make_unique<OriginalTerrainLod>(
                OriginalTerrainLod::build(scene.terrainField.heights, scene.terrainField.size));
            r.terrainLodActive = true;
        }
    }

    // A world map without a field is a dungeon: fog, draw distances and shadows follow it, and
    // a dungeon that carries a sky still shows it. Each installed scene sets them afresh.
    r.dungeon = r.world && !scene.isField;
    r.dungeonSky = r.dungeon && scene.hasSky;

    // The outdoor flags are set only for a world that brings an environment. A faction scene gets
    // the environment entry but neither of the two flags.
    if (r.world && scene.environment.present)
    {
        r.outdoorWorld = !scene.factionScene;
        r.secondEnvironment = !scene.factionScene && scene.environment.hasSecondRecord;
        // The third entry is copied only if there is one; otherwise the member keeps its default.
        if (scene.environment.entries.size() > 2)
            r.environmentEntry = scene.environment.entries[2];
    }

    r.statusHud = scene.statusHud;
    if (r.world && !r.statusHud)
        throw std::runtime_error("World scene lacks the original status HUD assets");
    // Refused here, before createHeap() sets slots aside for the roster's textures.
    if (roster != nullptr && !r.factionOrWorld)
        throw std::runtime_error("Roster requires its faction scene");
    r.hasRoster = roster != nullptr;
}

// The login scene's artwork sizes.
void SceneRenderer::measureLoginArtwork(const WorldScene& scene)
{
    SceneResources& r = *resources_;
    if (r.factionOrWorld)
        return;
    const TextureImage* panel = SceneTexture(scene, r.loginArtwork[1]);
    if (panel == nullptr || panel->width != 512 || panel->height != 512)
        throw std::runtime_error("Original server panel must be 512x512");
    r.serverPanelWidth = panel->width;
    r.serverPanelHeight = panel->height;
    for (std::size_t b = 0; b < 2; ++b)
    {
        const TextureImage* button = SceneTexture(scene, r.loginArtwork[3 + b]);
        // The source rectangle is 65 by 25 texels, so 64 or 24 is already too small. This also
        // keeps a size of zero out of the division below.
        if (button == nullptr || button->width <= 64 || button->height <= 24)
            throw std::runtime_error("Login button texture is smaller than its source rectangle");
        // The share of the texture that the button's rectangle covers: for a 128x32 texture it is
        // 65 / 128 = 0.508 across and 25 / 32 = 0.781 down.
        r.loginButtonScales[b] = {65.0f / float(button->width), 25.0f / float(button->height)};
    }
}

// Shaders, root signature and the pipeline table of key 1.
void SceneRenderer::createShadersAndPipelines(ModernInterfaceHooks& interfaceHooks,
                                              const std::vector<std::size_t>& earlyPipelines)
{
    SceneDeviceResources& g = *gpu_;
    // The shaders, the root signature and the interface factory must be in place before the table
    // is made, because the callback below reads all of them from g.
    g.shaders = LoginShaders::CompileAll();
    g.rootSignature = CreateLoginRootSignature(*g.device);
    g.interfacePipelineFactory = interfaceHooks.interfacePipeline();
    g.earlyPipelines = earlyPipelines;
    // The callback runs whenever a variant's table is first needed, so it may run long after this
    // method has returned. Capturing g by reference holds because the variants are a member of g
    // and are released before it.
    g.pipelines = std::make_unique<PipelineVariants>(
        [&g](const PipelineVariant& variant)
        {
            LoginPipelineTable table;
            LoginPipelineContext context;
            context.device = g.device;
            context.rootSignature = g.rootSignature.get();
            context.shaders = &*g.shaders;
            context.interfacePipeline = g.interfacePipelineFactory;
            CreateLoginPipelines(context, variant, table);
            // Only the first table's early pipelines are made ahead, in their order, by one worker;
            // the others, and later variants, are made as they are first drawn.
            std::vector<PipelineState*> early;
            // The exchange leaves the list empty, so a later variant collects nothing and
            // PrepareEarlyPipelines() returns at once. Slots without a state are skipped.
            for (const std::size_t slot : std::exchange(g.earlyPipelines, {}))
                if (PipelineState* state = table[slot].get())
                    early.push_back(state);
            PrepareEarlyPipelines(g, std::move(early));
            return table;
        });
    // Making the first table right away means that current() has something to return when
    // createUnitQuad() asks for the overlay pipelines.
    g.pipelineKey = 1;
    g.pipelines->updatePipelines(g.pipelineKey);
}

// Heap layout, the two pools and the shader-visible heap.
void SceneRenderer::createHeap(std::uint32_t sceneTextureCount, std::uint32_t rosterTextureCount)
{
    SceneDeviceResources& g = *gpu_;
    g.layout = ComputeLoginHeapLayout(sceneTextureCount, rosterTextureCount);
    g.fixedSlotCount = g.layout.frameTextures;
    frameState_->effectTextureBase = g.layout.frameTextures;
    // Both pools begin behind the fixed slots and the two frame textures, so a slot taken from
    // them cannot collide with a texture of the list. One gives out single slots, the other runs
    // of kBlockPoolBlockSize.
    g.singleSlotPool.fill(g.layout.singleSlotPool, kSingleSlotPoolSize, 1);
    g.blockPool.fill(g.layout.blockPool, kBlockPoolBlocks, kBlockPoolBlockSize);

    ThrowIfFailed(
        g.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, g.layout.total, true}, g.heap),
        "Create login texture descriptors");
    g.descriptorIncrement = g.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    // The start address and the increment are kept because every view made later is placed by
    // calculating its address from them.
    g.heapCpuStart = g.heap->cpuStart();
    // A plain pointer to the heap, so destroy() has to clear the quad before it releases the heap.
    g.quad.descriptors.sceneHeap = g.heap.get();
    g.quad.descriptors.descriptorIncrement = g.descriptorIncrement;
}

// The view of the texture that goes next into the texture list.
CpuDescriptorHandle SceneRenderer::nextTextureView() const
{
    const SceneDeviceResources& g = *gpu_;
    // The list's length is the next free slot: with 7 textures and an increment of 32 bytes the
    // view goes 224 bytes behind the start. The handle must be used before the texture is
    // appended, as the append moves it on by one.
    return CpuDescriptorHandle{g.heapCpuStart.ptr + std::uintptr_t{g.textures.size()} * g.descriptorIncrement};
}

// Appends a texture made with its view at the next slot (nextTextureView) to the texture list.
void SceneRenderer::appendTexture(PendingTextureUpload upload, std::uint32_t width, std::uint32_t height,
                                  Format format)
{
    SceneDeviceResources& g = *gpu_;
    LoginTexture texture;
    texture.resource = std::move(upload.texture);
    texture.staging = std::move(upload.staging);
    texture.footprints = std::move(upload.footprints);
    // Read before the push_back, so the number equals the texture's index and matches the slot its
    // view was written to.
    texture.slot = static_cast<std::uint32_t>(g.textures.size());
    texture.width = width;
    texture.height = height;
    texture.format = format;
    g.textures.push_back(std::move(texture));
}

// Creates the texture with its view at the next slot and appends it to the texture list.
void SceneRenderer::addTexture(const TextureImage& image)
{
    // The view is written while the texture is created and the list grows only afterwards, so if
    // creation throws, the slot is still the next one to be filled.
    appendTexture(CreateSceneTexture(*gpu_->device, image, nextTextureView()), image.width, image.height,
                  image.format);
}

// The scene's textures at slots 0 .. S-1, then its message interface.
void SceneRenderer::createSceneTextures(const WorldScene& scene, const std::function<void(std::size_t)>& uploaded)
{
    // Room for all the fixed slots, so that the appends during the build do not move the records
    // already in the list.
    gpu_->textures.reserve(std::size_t{gpu_->layout.frameTextures});
    for (std::size_t i = 0; i < scene.textures.size(); ++i)
    {
        try
        {
            addTexture(scene.textures[i]);
        }
        catch (const std::runtime_error& error)
        {
            // The decoders accept pictures larger than one upload may carry; say which one.
            if (std::string_view(error.what()) != "Character/scene texture upload budget exceeded")
                throw;
            // The name table may be shorter than the texture table; the message then ends with an
            // empty name instead of reading past the end.
            const std::u16string name = i < scene.textureNames.size() ? scene.textureNames[i] : std::u16string();
            throw std::runtime_error(std::string(error.what()) + ": " + WideToUtf8(name));
        }
        // From this call on the owner may have freed picture i, so no later step may read its
        // bytes. That is why the scrollbar thumbs and the cut-out flags were worked out earlier.
        if (uploaded)
            uploaded(i);
    }

    SceneResources& r = *resources_;
    if (scene.hasMessageInterface)
    {
        if (!AllBelowTextureCount(scene, scene.messageInterface))
            throw std::runtime_error("Original message interface outside texture table");
        // Scene numbers are heap slots as they stand, so they are stored untranslated. A roster
        // replaces them later with its own.
        r.messageInterface = scene.messageInterface;
        r.hasMessageInterface = true;
    }
}

// The roster: its queries, textures, artwork slots and models.
void SceneRenderer::createRosterResources(const CharacterSelectScene& roster, WorldRenderingHooks& worldHooks)
{
    SceneDeviceResources& g = *gpu_;
    SceneResources& r = *resources_;
    ThrowIfFailed(
        g.device->createQueryHeap({QueryHeapType::Occlusion, kCharacterOnlyQueries}, g.characterQueries),
        "Create character-only occlusion queries");
    // D3D12 requires resources in a readback heap to be created in the copy destination state and
    // to stay there.
    ThrowIfFailed(g.device->createCommittedResource(HeapType::Readback,
                                                    ResourceDesc::Buffer(kCharacterOnlyReadbackBytes),
                                                    kStateCopyDest, nullptr, g.visibility.buffer),
                  "Create character-only query readback");
    // The scene's textures have just filled slots 0 to S-1, so the first of these lands exactly at
    // rosterBase.
    for (const TextureImage& image : roster.textures)
        addTexture(image);
    const std::uint32_t rosterBase = g.layout.rosterBase;
    // Keeps length and order and throws on a number outside the roster's table. With rosterBase at
    // 100, the numbers 0, 4, 2 become 100, 104, 102.
    auto translate = [&](const std::vector<std::uint32_t>& numbers)
    {
        std::vector<std::uint32_t> slots;
        slots.reserve(numbers.size());
        for (std::uint32_t n : numbers)
            slots.push_back(RosterTextureSlot(roster, rosterBase, n));
        return slots;
    };
    r.rosterButtonSlots = translate(roster.buttons);
    r.rosterPanelSlots = translate(roster.panels);
    r.rosterClassArtSlots = translate(roster.classArt);
    for (std::size_t i = 0; i < r.rosterArtworkSlots.size(); ++i)
        r.rosterArtworkSlots[i] = RosterTextureSlot(roster, rosterBase, roster.artworkTable[i]);
    for (const auto& table : roster.furtherTables)
        r.rosterFurtherSlots.push_back(translate(table));
    // Overwrites what createSceneTextures() may have stored, since these numbers refer to the
    // roster's table and need translating.
    for (std::size_t i = 0; i < r.messageInterface.size(); ++i)
        r.messageInterface[i] = RosterTextureSlot(roster, rosterBase, roster.messageInterface[i]);
    r.hasMessageInterface = true;
    r.ostrelCharacterArt = roster.ostrelLayout;
    const auto rosterTextureCount = static_cast<std::uint32_t>(roster.textures.size());
    // Slots without a character keep an empty model. The roster's textures must be in the list by
    // now, because the model is given their base slot and count.
    for (std::size_t s = 0; s < kRosterSlotCount; ++s)
        if (roster.slots[s].holdsCharacter)
            r.rosterModels[s] =
                worldHooks.uploadCharacterModel(*this, roster.slots[s].model, rosterBase, rosterTextureCount);
}

void SceneRenderer::addZeroedTexture(std::uint32_t width, std::uint32_t height, Format format)
{
    appendTexture(CreateZeroedSceneTexture(*gpu_->device, format, width, height, nextTextureView()), width, height,
                  format);
}

// The renderer's own textures: white, the corner triangle and the three text texture groups.
void SceneRenderer::createOwnTextures()
{
    SceneResources& r = *resources_;
    const std::vector<LoginTexture>& textures = gpu_->textures;
    // White, corner and then the three text groups is the order in which ComputeLoginHeapLayout()
    // numbers them. The bases stored below are read from the list's length and so agree with the
    // layout only as long as nothing is added in between.
    addTexture(WhiteTexel());
    addTexture(CornerTriangle());
    // Every text texture starts as a clear texel, which draws as the cleared picture would: the
    // text layer gives a slot's texture its size (kTextTextureSide, kSmallTextTextureSide) when
    // it first writes texts to it, so the slots whose frames show another slot's texts, and the
    // box textures of a start without a box, hold no picture.
    r.textTextureABase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addZeroedTexture(1, 1, Format::R8G8B8A8Unorm);
    // The second group's slots keep their place in the layout, but no text is written to or
    // drawn from them.
    r.textTextureBBase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addZeroedTexture(1, 1, Format::R8G8B8A8Unorm);
    r.textTextureCBase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addZeroedTexture(1, 1, Format::R8G8B8A8Unorm);
}

// Status portraits and the slot bases of the per-frame groups, then the world's shadow, water
// and preview targets.
void SceneRenderer::createPreviewAndWorldTargets(const WorldScene& scene, WorldRenderingHooks& worldHooks,
                                                 DialogWindowHooks& dialogHooks)
{
    SceneDeviceResources& g = *gpu_;
    SceneResources& r = *resources_;
    // The first slots are recorded for every kind of scene, and the targets themselves are made
    // only under the conditions below.
    r.statusPortraits.firstSlot = g.layout.statusPortraits;
    r.modelPreviews.firstSlot = g.layout.modelPreviews;
    r.emblemPreviews.firstSlot = g.layout.emblemPreviews;
    r.inspectPreviews.firstSlot = g.layout.inspectPreviews;
    // Stands before the world test because it depends on the status HUD alone.
    if (r.statusHud)
        dialogHooks.createStatusPortraitTargets(*this);

    if (!r.world)
        return;
    worldHooks.createShadowAndWaterTargets(*this);
    TextureImage bump = SolidImage(256, 256, Format::R8G8Snorm, 2);
    bump.base.bytes = BuildWaterBumpMap();
    PendingTextureUpload upload = CreateSceneTexture(
        *g.device, bump,
        CpuDescriptorHandle{g.heapCpuStart.ptr + std::uintptr_t{g.layout.waterBump} * g.descriptorIncrement});
    r.waterBumpTexture = std::move(upload.texture);
    r.waterPlane = MeshBuffers(*g.device, BuildWaterPlaneMesh(0));
    if (scene.modelPreview)
        worldHooks.createPointShopPreviewTargets(*this);
    if (r.statusHud)
    {
        worldHooks.createEmblemPreviewTargets(*this);
        dialogHooks.createInspectPreviewTargets(*this);
    }
}

// Static scene geometry.
void SceneRenderer::buildStaticGeometry(const WorldScene& scene, const std::vector<bool>& cutoutTextures)
{
    SceneResources& r = *resources_;
    StaticSceneInput input;
    input.world = r.world;
    input.parts = scene.parts;
    input.partTextures = scene.partTextures;
    input.lightmaps = scene.lightmaps;
    input.terrainBlockCount = static_cast<std::uint32_t>(r.terrainBlocks.size());
    input.exclusions = scene.exclusions;
    input.sceneTextureCount = static_cast<std::uint32_t>(scene.textures.size());
    // The lambda refers to the caller's flags, which live until build() returns, longer than the
    // call below that uses it. A slot beyond the flags is reported as not transparent.
    input.textureIsTransparent = [&cutoutTextures](std::uint32_t slot)
    { return slot < cutoutTextures.size() && cutoutTextures[slot]; };
    r.geometry = BuildStaticSceneGeometry(input, DeviceStaticSceneBuffers(*gpu_->device));
    r.terrainCellSpheres = r.geometry.terrainCellSpheres;
    // Outside a world the merged mesh remains reachable through geometry only, and opaqueMesh
    // stays empty.
    if (r.world)
        r.opaqueMesh = r.geometry.opaqueMesh;
}

// World objects, the unit mesh and the extra mesh.
void SceneRenderer::createWorldMeshes(const WorldScene& scene, WorldRenderingHooks& worldHooks)
{
    SceneResources& r = *resources_;
    if (!r.world)
        return;
    // Runs after the static geometry and the shadow and water targets are made, so the hook finds
    // those already in the renderer's resources.
    worldHooks.buildWorldObjectResources(*this, scene);
    if (scene.unitMesh)
    {
        r.unitMesh = MeshBuffers(*gpu_->device, BuildUnitMesh());
        r.unitMeshScale = scene.unitMeshScale;
    }
    if (scene.hasExtraMesh)
    {
        r.extraMesh = MeshBuffers(*gpu_->device, scene.extraMesh);
        r.extraMeshList = scene.extraMeshList;
        r.extraMeshScale = scene.extraMeshScale;
    }
}

// The sky: dome and two cloud planes.
void SceneRenderer::createSky(const WorldScene& scene)
{
    SceneResources& r = *resources_;
    if (!scene.hasSky)
        return;
    Device& device = *gpu_->device;
    r.skyMeshes[0] = MeshBuffers(device, scene.skyDome);
    r.skyMeshes[1] = MeshBuffers(device, MakeScenePlaneModel(1000));
    r.skyMeshes[2] = MeshBuffers(device, MakeScenePlaneModel(1100));
    r.skyParameters = scene.skyParameters;
    r.skyLayer = scene.skyLayer;
    r.skyEntries = scene.skyEntries;
    // Set last, when the dome and both cloud planes exist, so the flag does not announce a partly
    // built sky.
    r.skyLoaded = true;
}

// The unit quad.
void SceneRenderer::createUnitQuad()
{
    SceneDeviceResources& g = *gpu_;
    constexpr std::uint32_t kWhite = 0xFFFFFFFF;
    // Positions run from 0 to 1 and equal the texture coordinates, so scaling and shifting the
    // quad gives any rectangle with its whole picture on it. The two triangles 0, 1, 2 and 0, 2, 3
    // share the diagonal between corners 0 and 2.
    const StaticSceneVertex corners[4] = {
        {0, 0, 0, kWhite, 0, 0}, {1, 0, 0, kWhite, 1, 0}, {1, 1, 0, kWhite, 1, 1}, {0, 1, 0, kWhite, 0, 1}};
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    CreateLoginBuffer(*g.device, g.quadVertices, corners, sizeof(corners));
    CreateLoginBuffer(*g.device, g.quadIndices, indices, sizeof(indices));
    // The views hold bare GPU addresses, so the two buffers must stay alive for as long as the
    // quad is drawn.
    g.quad.unitQuadVertices = {g.quadVertices->gpuVirtualAddress(), sizeof(corners),
                               sizeof(StaticSceneVertex)};
    g.quad.unitQuadIndices = {g.quadIndices->gpuVirtualAddress(), sizeof(indices), Format::R32Uint};
    // These are plain pointers into the current table. updatePipelines() has to set them again
    // whenever it changes the table, or the quad would go on drawing with the earlier variant.
    g.quad.overlayPipeline = g.pipelines->current()[kLoginOverlayPipeline].get();
    g.quad.smoothOverlayPipeline = g.pipelines->current()[kSmoothOverlayPipeline].get();
    g.quad.pointOverlayPipeline = g.pipelines->current()[kPointOverlayPipeline].get();
}

namespace
{

const platform::FontDesc kTextFont{"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality};
constexpr std::array<std::int32_t, 3> kStatusFontHeights{17, 12, 13};

// PrepareTextSurface() and createTextSurface() both take the description from here, so the
// prepared fonts match what is asked for later. The index must be below 3.
platform::FontDesc StatusTextFont(std::size_t i)
{
    return {"arial", kStatusFontHeights[i], 400, platform::kDefaultCharset, platform::kDefaultQuality};
}

platform::BitmapInfoHeader TextBitmapHeader()
{
    platform::BitmapInfoHeader header;
    header.width = 512;
    // A negative height orders the bitmap's rows from top to bottom, so the first row of the
    // pixels is the top of the text picture.
    header.height = -512;
    return header;
}

// The fields must match exactly. A description that differs in one of them does not get a prepared
// font and causes a new one to be made.
bool SameFont(const platform::FontDesc& a, const platform::FontDesc& b)
{
    return a.face == b.face && a.height == b.height && a.weight == b.weight && a.charset == b.charset &&
           a.quality == b.quality;
}

bool SameHeader(const platform::BitmapInfoHeader& a, const platform::BitmapInfoHeader& b)
{
    return a.size == b.size && a.width == b.width && a.height == b.height && a.planes == b.planes &&
           a.bitCount == b.bitCount && a.compression == b.compression;
}

} // namespace

// Makes the text objects ahead of the build and wraps the three factories in the services so that
// they hand these out. createTextSurface() needs no knowledge of this: each prepared object is
// given away once, and further requests go to the factory that was there before.
void PrepareTextSurface(SceneRendererServices& services, bool statusFonts)
{
    struct Prepared
    {
        std::unique_ptr<platform::TextDeviceContext> context;
        std::unique_ptr<platform::TextBitmap> bitmap;
        std::vector<std::unique_ptr<platform::TextFont>> fonts;
    };
    // The earlier factories are copied before they are replaced. A wrapper that looked them up in
    // the services would end up calling itself.
    auto makeContext = services.createTextContext ? services.createTextContext : platform::CreateMemoryTextContext;
    auto makeBitmap = services.createTextBitmap ? services.createTextBitmap : platform::CreateTextBitmap;
    auto makeFont = services.createTextFont ? services.createTextFont : platform::CreateTextFont;
    // Shared, because a std::function must be copyable and a lambda that owned the unique pointers
    // itself would not be. Objects that nobody asks for are freed with the last copy of the
    // wrappers.
    auto prepared = std::make_shared<Prepared>();
    prepared->context = makeContext();
    prepared->bitmap = makeBitmap(TextBitmapHeader(), platform::kDibRgbColors);
    prepared->fonts.push_back(makeFont(kTextFont));
    if (statusFonts)
        for (std::size_t i = 0; i < 3; ++i)
            prepared->fonts.push_back(makeFont(StatusTextFont(i)));

    services.createTextContext = [prepared, makeContext]
    {
        // Moving the context out leaves the pointer null, which is how a second call knows to make
        // a new one.
        return prepared->context ? std::move(prepared->context) : makeContext();
    };
    services.createTextBitmap = [prepared, makeBitmap](const platform::BitmapInfoHeader& header, std::uint32_t usage)
    {
        // The prepared bitmap is given only for the very header and usage it was made with; any
        // other request leaves it in place and makes a new bitmap.
        if (prepared->bitmap && usage == platform::kDibRgbColors && SameHeader(header, TextBitmapHeader()))
            return std::move(prepared->bitmap);
        return makeBitmap(header, usage);
    };
    services.createTextFont = [prepared, makeFont](const platform::FontDesc& desc)
    {
        // Entries already handed out are null and are skipped, as is a font that could not be made
        // earlier, so the request then falls through to the factory and is tried afresh.
        for (std::unique_ptr<platform::TextFont>& font : prepared->fonts)
            if (font && SameFont(font->desc(), desc))
                return std::move(font);
        return makeFont(desc);
    };
}

// The text surface.
void SceneRenderer::createTextSurface(const SceneRendererServices& services)
{
    SceneDeviceResources& g = *gpu_;
    g.textContext =
        services.createTextContext ? services.createTextContext() : platform::CreateMemoryTextContext();
    if (!g.textContext)
        throw std::runtime_error("Cannot create login text rasterizer");
    auto makeBitmap = services.createTextBitmap ? services.createTextBitmap : platform::CreateTextBitmap;
    auto makeFont = services.createTextFont ? services.createTextFont : platform::CreateTextFont;

    g.textBitmap = makeBitmap(TextBitmapHeader(), platform::kDibRgbColors);
    g.textFont = makeFont(kTextFont);
    // Failures are gathered here and handled in one place below, so that whatever was made is
    // released together before the throw.
    bool complete = g.textBitmap && g.textFont;
    if (resources_->statusHud)
    {
        for (std::size_t i = 0; i < g.statusTextFonts.size(); ++i)
        {
            g.statusTextFonts[i] = makeFont(StatusTextFont(i));
            complete = complete && g.statusTextFonts[i];
        }
    }
    if (!complete)
    {
        releaseTextSurface();
        throw std::runtime_error("Cannot create login text font/bitmap");
    }
    // The pixels belong to the bitmap, so this pointer is good only until textBitmap is released.
    g.textPixels = g.textBitmap->pixels();

    // select() returns what was selected before, and that has to be kept for releaseTextSurface()
    // to put back. Null counts as failure, and in that case the font is not tried at all.
    g.previousBitmap = g.textContext->select(*g.textBitmap);
    if (g.previousBitmap != nullptr)
        g.previousFont = g.textContext->select(*g.textFont);
    if (g.previousBitmap == nullptr || g.previousFont == nullptr)
    {
        releaseTextSurface();
        throw std::runtime_error("Cannot select login text font/bitmap");
    }
}

// Also works on a half-made surface and when called twice, because each step accepts what was
// never created: createTextSurface() uses it on its failure paths and destroy() calls it again
// later.
void SceneRenderer::releaseTextSurface()
{
    SceneDeviceResources& g = *gpu_;
    // What was selected before goes back in first, so nothing deleted is still selected.
    if (g.textContext)
    {
        if (g.previousBitmap != nullptr)
            g.textContext->select(*g.previousBitmap);
        if (g.previousFont != nullptr)
            g.textContext->select(*g.previousFont);
    }
    g.previousBitmap = nullptr;
    g.previousFont = nullptr;
    g.textFont.reset();
    for (auto& font : g.statusTextFonts)
        font.reset();
    g.textPixels = nullptr;
    g.textBitmap.reset();
    g.textContext.reset();
}

// Takes down whatever build() made, complete or not. It is the one place that fixes the order of
// release, so a new resource must be placed after everything that points to it.
void SceneRenderer::destroy()
{
    if (destroyed_)
        return;
    // Set before the work starts, so a call made again from within, for instance by a hook,
    // returns at once.
    destroyed_ = true;
    // The worker uses pointers into the pipeline table, so it must be done before the table is
    // released further down.
    WaitForPipelinePreparations(*gpu_);
    // The exchange makes sure that the hooks are told once at most. They are called while the
    // resources still exist, so that they can let go of what they took from the renderer.
    if (ModernInterfaceHooks* hooks = std::exchange(gpu_->modernInterface, nullptr))
        hooks->rendererDestroyed(*this);
    releaseTextSurface();

    // From here on resources are freed at once, without the frame check that the retire list
    // otherwise applies, so the GPU must have finished the frames that use them.
    SceneDeviceResources& g = *gpu_;
    SceneResources& r = *resources_;
    NearbyActorPassState& actors = *actorPass_;
    // The rest backwards, group by group.
    actors.entityModels.clear();
    actors.mounts.entries.clear();
    actors.companions.models.clear();
    actors.playerModels.clear();
    actors.seatedPlayerModels.clear();
    actors.objectModels.clear();
    actors.previewEntityModel.reset();
    g.pendingCopies.clear();
    // The text upload records.
    for (auto& record : g.textUploads)
        record = {};
    // Scene facts.
    r.skyEntries.clear();
    r.modernObjects.reset();
    r.modernTerrain.reset();
    r.terrainLod.reset();
    r.terrainCellSpheres.clear();
    r.terrainBlockLayers.clear();
    r.terrainBlocks.clear();
    // Unit quad.
    g.quad = {};
    // The quad's views of these buffers were cleared just before, so no stale address is left
    // behind.
    g.quadIndices.reset();
    g.quadVertices.reset();
    // Heap, static geometry, textures, retire list and the background picture.
    g.retireList.clear();
    frameState_->backgroundCache.reset();
    g.textures.clear();
    r.geometry = {};
    g.heap.reset();
    // Water, shadow silhouettes, unit and extra meshes.
    r.extraMesh = {};
    r.unitMesh = {};
    r.shadowSilhouettes = {};
    r.waterPlane = {};
    r.waterBumpTexture.reset();
    // Sky meshes.
    for (auto& mesh : r.skyMeshes)
        mesh = {};
    // Opaque static mesh.
    r.opaqueMesh.reset();
    // Pipelines, shaders, root signature, device.
    g.pipelines.reset();
    g.interfacePipelineFactory = nullptr;
    g.shaders.reset();
    g.rootSignature.reset();
    // The device is borrowed, so its pointer is just cleared. Everything made from it through the
    // renderer's own pointers keeps its own lifetime.
    g.device = nullptr;
    // Character-only queries.
    g.visibility = {};
    g.characterQueries.reset();
    // Previews.
    r.inspectPreviews = {};
    r.emblemPreviews = {};
    r.modelPreviews = {};
    r.statusPortraits = {};
    // Status HUD assets, roster models.
    r.statusHud.reset();
    for (auto& model : r.rosterModels)
        model.reset();
    // Model records of the world drawing code and of the characters.
    for (auto& model : r.worldModels)
        model.reset();
    for (auto& model : localCharacterPass_->characterModels)
        model.reset();
    // The two hash maps and the pools.
    actors.entityMotionCache.clear();
    frameState_->transformMap.clear();
    // Emptied last among the shared state, when the models and previews that may hold slots from
    // the pools are gone.
    g.blockPool = {};
    g.singleSlotPool = {};
}

// Selects the pipeline table for a frame. The surface sampling is joined to the key by OR, so the
// key passed in must have those upper bits clear; with key 1 and sampling 2 the table asked for is
// 1 | (2 << shift).
void SceneRenderer::updatePipelines(std::uint32_t key)
{
    SceneDeviceResources& g = *gpu_;
    // The frame's surface sampling picks the pixel shaders; the key others see is the frame's own.
    g.pipelines->updatePipelines(key | (frameState_->surfaceSampling << kPipelineKeySurfaceSamplingShift));
    // Keeps the key without the sampling bits, so code that compares it with the frame's key is
    // not misled by them.
    g.pipelineKey = key;
    g.quad.overlayPipeline = g.pipelines->current()[kLoginOverlayPipeline].get();
    g.quad.smoothOverlayPipeline = g.pipelines->current()[kSmoothOverlayPipeline].get();
    g.quad.pointOverlayPipeline = g.pipelines->current()[kPointOverlayPipeline].get();
}

// Prepares a command list for drawing the scene. The root signature goes first, because in D3D12
// setting a different one drops the root arguments, and descriptors bound before it would be lost.
void SceneRenderer::bindSceneRoot(CommandList& list)
{
    SceneDeviceResources& g = *gpu_;
    list.setGraphicsRootSignature(*g.rootSignature);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    BindSceneDescriptors(g.quad.descriptors, list, *g.heap);
}

void SceneRenderer::setRendererSettings(CommandList& list)
{
    const std::array<float, 8> values = RendererSettingsConstants(frameState_->fog);
    // Writes eight 32-bit values at offset 28 of root parameter 0, so they cover constants 28 to
    // 35 and leave those before them as they are. The scene's root signature must already be set
    // on the list.
    list.setGraphicsRoot32BitConstants(0, 8, values.data(), 28);
}

const OwnMotionValues& SceneRenderer::ownMotionValues() const
{
    return localCharacterPass_->localMotion.own;
}

// Nanoseconds since build() started. The steady clock does not run backwards, so later calls
// cannot return smaller values and the cast to unsigned is sound.
std::uint64_t SceneRenderer::modelClock() const
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - resources_->modelClockStart)
                                          .count());
}

void SceneRenderer::setTargetFogStart(float distance)
{
    staticScenePass_->viewDistance.limits.fogStart = distance;
}

void SceneRenderer::setTargetFogEnd(float distance)
{
    staticScenePass_->viewDistance.limits.fogEnd = distance;
}

void SceneRenderer::purgeRetired()
{
    gpu_->retireList.releaseCompleted(gpu_->frameNumber);
}

// Hands over a resource that frames under way may still use. It is marked with the current frame
// number, and purgeRetired() later lets the list release what is completed. A null object is
// ignored.
void SceneRenderer::retireGpuObject(std::unique_ptr<Resource> object)
{
    if (object)
        gpu_->retireList.retire(gpu_->frameNumber, std::move(object));
}

// Puts the scene's descriptors back on a list after other code has bound its own. The root
// signature and topology are left alone, unlike in bindSceneRoot(). Without a renderer, or before
// its heap exists or after destroy(), it does nothing.
void RebindSceneDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    if (renderer == nullptr || !renderer->gpu().heap)
        return;
    BindSceneDescriptors(renderer->gpu().quad.descriptors, list, *renderer->gpu().heap);
}

} // namespace native
