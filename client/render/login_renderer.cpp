/*
 * Builds and tears down the GPU objects and the text surface of one loaded scene.
 * LoginRenderer::create makes an empty object and runs build, which checks the scene's texture
 * numbers and sizes, compiles shaders and pipelines, lays out one descriptor heap, and then
 * uploads textures and meshes in slot order. Hooks passed in the services build the world, dialog
 * and model parts against the half-built renderer, so what they may need is set up before they are
 * called. A texture's place in the heap is its position in the textures list, which has to agree
 * with ComputeLoginHeapLayout. The destructor runs destroy, which serves both normal shutdown and
 * a failed build.
 */
#include "client/render/login_renderer.h"

#include "client/render/gpu_failure.h"
#include "client/render/login_shader.h"
#include "client/render/scene_textures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace native
{

using namespace platform::gpu;

namespace
{

// Makes a zero-filled image with tightly packed rows, so an R8G8B8A8 image starts out as
// transparent black. unitBytes is the size of one texel and must match the format: 256 wide at 2
// bytes gives rows of 512 bytes. The byte count is computed in size_t so that a large image does
// not wrap at 32 bits.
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
    // Row 0 is opaque across all 64 columns, row 1 in columns 0 to 62, and row 63 in column 0
    // alone. Colour stays white where alpha is 0, so filtering along the diagonal edge does not
    // pull in black.
    TextureImage image = SolidImage(64, 64, Format::R8G8B8A8Unorm, 4);
    for (std::uint32_t row = 0; row < 64; ++row)
        for (std::uint32_t column = 0; column < 64; ++column)
        {
            std::uint8_t* texel = &image.base.bytes[(std::size_t{row} * 64 + column) * 4];
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = row + column < 64 ? 0xFF : 0x00;
        }
    return image;
}

// Copies the mesh's vertices and 32-bit indices into raw byte arrays for CreateStaticMeshBuffers.
// The empty checks matter because an empty vector may return a null data pointer, and memcpy must
// not be given one even for zero bytes.
StaticMeshBuffers MeshBuffers(Device& device, const SceneMesh& mesh)
{
    std::vector<std::uint8_t> vertices(mesh.vertices.size() * sizeof(StaticSceneVertex));
    if (!vertices.empty())
        std::memcpy(vertices.data(), mesh.vertices.data(), vertices.size());
    std::vector<std::uint8_t> indices(mesh.indices.size() * sizeof(std::uint32_t));
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.indices.data(), indices.size());
    return CreateStaticMeshBuffers(device, vertices, indices);
}

// Looks up a scene texture by number and returns null when the number is out of range, leaving
// each caller to choose its own error. The pointer refers into scene.textures and holds only while
// that vector is unchanged.
const TextureImage* SceneTexture(const WorldScene& scene, std::uint32_t number)
{
    return number < scene.textures.size() ? &scene.textures[number] : nullptr;
}

} // namespace

// Lays the groups out end to end, each start derived from the one before. With S = 100 and R = 20,
// white is 120, textA 122, statusPortraits 131, shadowSilhouettes 137, waterBump 169 and
// inspectPreviews 173. frameTextures is then 176, singleSlotPool 178, blockPool 8370 and total
// 73906. A change to any group has to be matched by the order in which build adds textures.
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
    l.modelPreviews = l.statusPortraits + 3;
    l.shadowSilhouettes = l.statusPortraits + 6;
    l.waterBump = l.statusPortraits + 38;
    l.emblemPreviews = l.statusPortraits + 39;
    l.inspectPreviews = l.statusPortraits + 42;
    // Computed from the constant and not from inspectPreviews, so kRendererOwnSlots must equal the
    // sum of the groups above. The last group starts 42 slots after statusPortraits, which is 53
    // after white, and its 3 slots bring the sum to 56.
    l.frameTextures = sceneTextures + rosterTextures + kRendererOwnSlots;
    l.singleSlotPool = l.frameTextures + 2;
    l.blockPool = l.singleSlotPool + kSingleSlotPoolSize;
    l.total = l.blockPool + kBlockPoolBlocks * kBlockPoolBlockSize;
    return l;
}

std::uint32_t RosterTextureSlot(const CharacterSelectScene& roster, std::uint32_t firstRosterSlot,
                                std::uint32_t number)
{
    if (number >= roster.textures.size())
        throw std::runtime_error("Character interface outside texture table");
    return firstRosterSlot + number;
}

// Scans alpha over each thumb's 16 x 32 cell and keeps the bounding box of the visible texels. If
// thumb 1 (left = 64) is visible in columns 3 to 12 and rows 5 to 20, the result is width 10/128,
// height 16/64, left 67/128 and top 5/64.
std::array<ThumbRect, 2> MeasureScrollbarThumbs(const TextureImage& atlas)
{
    constexpr std::uint32_t kWidth = 128, kHeight = 64;
    // The scan below indexes the bytes directly, so dimensions, format, row pitch and total size
    // all have to match first. A padded row pitch would shift every row after the first.
    if (atlas.width != kWidth || atlas.height != kHeight || atlas.format != Format::R8G8B8A8Unorm ||
        atlas.base.rowBytes != kWidth * 4 || atlas.base.rowCount != kHeight ||
        atlas.base.bytes.size() != std::size_t{kWidth} * 4 * kHeight)
        throw std::runtime_error("Unexpected Ostrel scrollbar atlas format");
    std::array<ThumbRect, 2> thumbs{};
    for (std::uint32_t k = 0; k < 2; ++k)
    {
        const std::uint32_t left = 48 + 16 * k;
        // The minimums start one past the cell and the maximums at 0, so the first visible texel
        // replaces both minimums. The values mean nothing until a texel is found, which is why any
        // is tested before they are used.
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
        thumbs[k] = {float(x1 - x0 + 1) / kWidth, float(y1 - y0 + 1) / kHeight, float(left + x0) / kWidth,
                     float(y0) / kHeight};
    }
    return thumbs;
}

std::unique_ptr<LoginRenderer> LoginRenderer::create(Device& device, const WorldScene& scene,
                                                     const CharacterSelectScene* roster,
                                                     const LoginRendererServices& services)
{
    // The object is fully constructed before build starts. C++ does not run a class's destructor
    // when its own constructor throws, so doing this work in the constructor would skip destroy on
    // failure.
    auto renderer = std::make_unique<LoginRenderer>();
    // A failure unwinds through the renderer's destructor, which releases what was built.
    renderer->build(device, scene, roster, services);
    return renderer;
}

// Fills the members in an order that later steps depend on: artwork checks come before any GPU
// work, the layout before the heap, the heap before textures and preview targets, and the
// pipelines before the quad takes its overlay pipeline. The scene and roster are only read here.
void LoginRenderer::build(Device& dev, const WorldScene& scene, const CharacterSelectScene* roster,
                          const LoginRendererServices& services)
{
    static WorldRenderingHooks noWorldHooks;
    static DialogWindowHooks noDialogHooks;
    static ModernInterfaceHooks noInterfaceHooks;
    WorldRenderingHooks& worldHooks = services.world ? *services.world : noWorldHooks;
    DialogWindowHooks& dialogHooks = services.dialogs ? *services.dialogs : noDialogHooks;
    ModernInterfaceHooks& interfaceHooks =
        services.modernInterface ? *services.modernInterface : noInterfaceHooks;

    // 1. Defaults are the member initialisers; take the model clocks.
    device = &dev;
    modelClockStart = std::chrono::steady_clock::now();
    textClockStart = modelClockStart;
    const auto sceneTextureCount = static_cast<std::uint32_t>(scene.textures.size());

    // 2. The modern renderers are optional: a failed one is left out.
    if (scene.modernTerrain)
    {
        // A std::exception here costs only the modern terrain and the build goes on with a null
        // modernTerrain, so users of that member have to test it. Errors in most other steps
        // abandon the whole renderer.
        try
        {
            modernTerrain = worldHooks.buildModernTerrain(*this, *scene.modernTerrain);
        }
        catch (const std::exception&)
        {
            modernTerrain.reset();
        }
    }
    if (scene.modernObjects)
    {
        try
        {
            modernObjects = worldHooks.buildModernObjects(*this, *scene.modernObjects);
        }
        catch (const std::exception&)
        {
            modernObjects.reset();
        }
    }

    // 3. HUD texture tables.
    hasSkillWindowTextures = scene.hasSkillWindowTextures;
    skillWindowTextures = scene.skillWindowTextures;
    modelPreview = scene.modelPreview;
    hasQuickSlotTextures = scene.hasQuickSlotTextures;
    quickSlotTextures = scene.quickSlotTextures;
    furtherHudValues = scene.furtherHudValues;
    // Tests that each number in a table refers to a texture of the scene. Scene textures occupy
    // slots from 0, so a number that passes can be used unchanged as a heap slot. The tables are
    // tested only when their flag says they are present.
    auto allBelowTextureCount = [&](const auto& indices)
    {
        return std::all_of(indices.begin(), indices.end(),
                           [&](std::uint32_t i) { return i < sceneTextureCount; });
    };
    if (hasQuickSlotTextures && !allBelowTextureCount(quickSlotTextures))
        throw std::runtime_error("Original quick-slot texture outside scene texture table");
    if (hasSkillWindowTextures && !allBelowTextureCount(skillWindowTextures))
        throw std::runtime_error("Original skill window texture outside scene texture table");

    // 4. Login artwork; the original-artwork profile measures its scrollbar thumbs.
    ostrelLayout = scene.ostrelArtwork;
    loginArtwork = scene.loginArtwork;
    ostrelLoginArtwork = scene.ostrelLoginArtwork;
    if (ostrelLayout)
    {
        const TextureImage* atlas = SceneTexture(scene, ostrelLoginArtwork[4]);
        if (atlas == nullptr)
            throw std::runtime_error("Unexpected Ostrel scrollbar atlas format");
        scrollbarThumbs = MeasureScrollbarThumbs(*atlas);
    }

    // 5. Lookup tables, further artwork, the scene's kind and its terrain blocks.
    lookupTables = scene.lookupTables;
    furtherArtwork = scene.furtherArtwork;
    factionOrWorld = scene.factionScene || scene.world;
    terrainBlocks = scene.terrainBlocks;
    terrainBlockLayers = scene.terrainBlockLayers;
    world = scene.world;

    // 6. The original terrain's level of detail over complete patches.
    if (world && scene.terrainField.present && !terrainBlocks.empty() && scene.terrainField.size > 512)
    {
        // Counts complete 512-cell patches along one side, where a side of n samples has n - 1
        // cells. A size of 1025 gives 2 per row, so exactly 4 blocks are required; with any other
        // block count the level of detail stays off and terrainLod remains null.
        const std::uint64_t perRow = (scene.terrainField.size - 1) / 512;
        if (terrainBlocks.size() == perRow * perRow)
        {
            terrainLod = std::make_unique<OriginalTerrainLod>(
                BuildOriginalTerrainLod(scene.terrainField.heights, scene.terrainField.size));
            terrainLodActive = true;
        }
    }

    // 7. Environment.
    if (world && scene.environment.present)
    {
        // Both flags are set only for a world that brought environment data. A faction scene
        // leaves them false but still takes its environment entry below when there are at least
        // three.
        outdoorWorld = !scene.factionScene;
        secondEnvironment = !scene.factionScene && scene.environment.hasSecondRecord;
        if (scene.environment.entries.size() > 2)
            environmentEntry = scene.environment.entries[2];
    }

    // 8. Status HUD assets and the roster's pairing.
    statusHud = scene.statusHud;
    // Dialog and preview steps below depend on statusHud, so a world without it is refused here,
    // before the shaders and the heap are made.
    if (world && !statusHud)
        throw std::runtime_error("World scene lacks the original status HUD assets");
    if (roster != nullptr && !factionOrWorld)
        throw std::runtime_error("Roster requires its faction scene");
    hasRoster = roster != nullptr;

    // 9. The login scene's artwork sizes.
    if (!factionOrWorld)
    {
        const TextureImage* panel = SceneTexture(scene, loginArtwork[1]);
        if (panel == nullptr || panel->width != 512 || panel->height != 512)
            throw std::runtime_error("Original server panel must be 512x512");
        serverPanelWidth = panel->width;
        serverPanelHeight = panel->height;
        for (std::size_t b = 0; b < 2; ++b)
        {
            // Login artwork entries 3 and 4 are the two buttons. The source rectangle is 65 x 25
            // texels, so a texture must be at least that large, which keeps both scales at or
            // below 1. A 128 x 32 texture gives about 0.508 and 0.781.
            const TextureImage* button = SceneTexture(scene, loginArtwork[3 + b]);
            if (button == nullptr || button->width <= 64 || button->height <= 24)
                throw std::runtime_error("Login button texture is smaller than its source rectangle");
            loginButtonScales[b] = {65.0f / float(button->width), 25.0f / float(button->height)};
        }
    }

    // 10-12. Shaders, root signature and the pipeline table of key 1.
    shaders = LoginShaders::CompileAll();
    {
        Blob serialized;
        ThrowIfFailed(SerializeRootSignature(LoginRootSignatureDesc(), serialized),
                      "Serialize login root signature");
        ThrowIfFailed(
            dev.createRootSignature(0, serialized.bytes.data(), serialized.bytes.size(), rootSignature),
            "Create login root signature");
    }
    interfacePipelineFactory = interfaceHooks.interfacePipeline();
    // The table builder captures this and reads device, rootSignature and shaders each time a
    // table for a new key is made, so those members must stay alive as long as pipelines does. The
    // renderer cannot be copied or moved, which keeps the captured address valid.
    pipelines = std::make_unique<PipelineVariants>(
        [this](const PipelineVariant& variant)
        {
            LoginPipelineTable table;
            const LoginPipelineContext context{device, rootSignature.get(), &*shaders,
                                               interfacePipelineFactory};
            CreateLoginPipelines(context, variant, table);
            return table;
        });
    // Calls the variant cache directly and not the renderer's own updatePipelines. The quad's
    // overlay pipeline is set in step 24 instead.
    pipelineKey = 1;
    pipelines->updatePipelines(pipelineKey);

    // 13. Heap layout and the two pools.
    const auto rosterTextureCount = roster ? static_cast<std::uint32_t>(roster->textures.size()) : 0u;
    // A missing roster counts as zero textures, so the renderer's own slots then follow the
    // scene's directly. Both pools are filled from this layout and must not reach below
    // layout.singleSlotPool, where fixed views live.
    layout = ComputeLoginHeapLayout(sceneTextureCount, rosterTextureCount);
    fixedSlotCount = layout.frameTextures;
    effectTextureBase = layout.frameTextures;
    singleSlotPool.fill(layout.singleSlotPool, kSingleSlotPoolSize, 1);
    blockPool.fill(layout.blockPool, kBlockPoolBlocks, kBlockPoolBlockSize);

    // 14. The shader-visible heap.
    ThrowIfFailed(dev.createDescriptorHeap({DescriptorHeapType::CbvSrvUav, layout.total, true}, heap),
                  "Create login texture descriptors");
    descriptorIncrement = dev.descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    heapCpuStart = heap->cpuStart();
    quad.descriptors.sceneHeap = heap.get();
    quad.descriptors.descriptorIncrement = descriptorIncrement;

    // Creates a texture, writes its view at the next slot and keeps the staging buffer and
    // footprints for the later upload. The slot is the current length of textures, so calls must
    // follow the heap layout exactly: one extra or skipped call would shift every later texture
    // away from its expected slot.
    auto addTexture = [&](const TextureImage& image)
    {
        const auto slot = static_cast<std::uint32_t>(textures.size());
        PendingTextureUpload upload = CreateSceneTexture(
            dev, image, CpuDescriptorHandle{heapCpuStart.ptr + std::uintptr_t{slot} * descriptorIncrement});
        LoginTexture texture;
        texture.resource = std::move(upload.texture);
        texture.staging = std::move(upload.staging);
        texture.footprints = std::move(upload.footprints);
        texture.slot = slot;
        texture.width = image.width;
        texture.height = image.height;
        texture.format = image.format;
        textures.push_back(std::move(texture));
    };

    // 15. The scene's textures at slots 0 .. S-1.
    textures.reserve(std::size_t{layout.frameTextures});
    for (const TextureImage& image : scene.textures)
        addTexture(image);

    // 16. The message interface.
    if (scene.hasMessageInterface)
    {
        if (!allBelowTextureCount(scene.messageInterface))
            throw std::runtime_error("Original message interface outside texture table");
        messageInterface = scene.messageInterface;
        hasMessageInterface = true;
    }

    // 17. The roster: its queries, textures, artwork slots and models.
    if (roster != nullptr)
    {
        // Only roster scenes get these queries. The readback buffer's 168 bytes hold 21 results of
        // 8 bytes each, so the two constants must change together.
        ThrowIfFailed(
            dev.createQueryHeap({QueryHeapType::Occlusion, kCharacterOnlyQueries}, characterQueries),
            "Create character-only occlusion queries");
        ThrowIfFailed(dev.createCommittedResource(HeapType::Readback,
                                                  ResourceDesc::Buffer(kCharacterOnlyReadbackBytes),
                                                  kStateCopyDest, nullptr, visibility.buffer),
                      "Create character-only query readback");
        for (const TextureImage& image : roster->textures)
            addTexture(image);
        // Turns roster texture numbers into heap slots. With 100 scene textures, roster number 5
        // becomes slot 105, and a number outside the roster's textures aborts the build.
        auto translate = [&](const std::vector<std::uint32_t>& numbers)
        {
            std::vector<std::uint32_t> slots;
            slots.reserve(numbers.size());
            for (std::uint32_t n : numbers)
                slots.push_back(RosterTextureSlot(*roster, layout.rosterBase, n));
            return slots;
        };
        rosterButtonSlots = translate(roster->buttons);
        rosterPanelSlots = translate(roster->panels);
        rosterClassArtSlots = translate(roster->classArt);
        for (std::size_t i = 0; i < rosterArtworkSlots.size(); ++i)
            rosterArtworkSlots[i] = RosterTextureSlot(*roster, layout.rosterBase, roster->artworkTable[i]);
        for (const auto& table : roster->furtherTables)
            rosterFurtherSlots.push_back(translate(table));
        // Replaces the scene's own message interface, if step 16 set one, with the roster's. These
        // numbers are relative to the roster, so they need translating where the scene's did not.
        for (std::size_t i = 0; i < messageInterface.size(); ++i)
            messageInterface[i] = RosterTextureSlot(*roster, layout.rosterBase, roster->messageInterface[i]);
        hasMessageInterface = true;
        ostrelCharacterArt = roster->ostrelLayout;
        // Slots without a character keep a null model. The upload is told where the roster's
        // textures start and how many there are, because models refer to them by roster number.
        for (std::size_t s = 0; s < kRosterSlotCount; ++s)
            if (roster->slots[s].holdsCharacter)
                rosterModels[s] = worldHooks.uploadCharacterModel(*this, roster->slots[s].model,
                                                                  layout.rosterBase, rosterTextureCount);
    }

    // 18. The renderer's own textures.
    addTexture(WhiteTexel());
    addTexture(CornerTriangle());
    textTextureABase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addTexture(SolidImage(kTextTextureSide, kTextTextureSide, Format::R8G8B8A8Unorm, 4));
    textTextureBBase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addTexture(SolidImage(kTextTextureSide, kTextTextureSide, Format::R8G8B8A8Unorm, 4));
    textTextureCBase = static_cast<std::uint32_t>(textures.size());
    for (std::uint32_t i = 0; i < kFrameSlotCount; ++i)
        addTexture(SolidImage(kSmallTextTextureSide, kSmallTextTextureSide, Format::R8G8B8A8Unorm, 4));

    // 19. Status portraits and the slot bases of the per-frame groups.
    statusPortraits.firstSlot = layout.statusPortraits;
    modelPreviews.firstSlot = layout.modelPreviews;
    emblemPreviews.firstSlot = layout.emblemPreviews;
    inspectPreviews.firstSlot = layout.inspectPreviews;
    if (statusHud)
        dialogHooks.createStatusPortraitTargets(*this);

    // 20. The world's shadow, water and preview targets.
    if (world)
    {
        worldHooks.createShadowAndWaterTargets(*this);
        // Filled in its staging buffer; the world drawing code records the copy.
        TextureImage bump = SolidImage(256, 256, Format::R8G8Snorm, 2);
        bump.base.bytes = BuildWaterBumpMap();
        // This texture bypasses addTexture because its slot lies beyond the preview and shadow
        // groups, not next in the textures list. Its view goes straight to layout.waterBump, and
        // the staging buffer is kept as a member until the copy has been recorded.
        PendingTextureUpload upload = CreateSceneTexture(
            dev, bump,
            CpuDescriptorHandle{heapCpuStart.ptr + std::uintptr_t{layout.waterBump} * descriptorIncrement});
        waterBumpTexture = std::move(upload.texture);
        waterBumpStaging = std::move(upload.staging);
        waterPlane = MeshBuffers(dev, BuildWaterPlaneMesh(0));
        if (scene.modelPreview)
            worldHooks.createPointShopPreviewTargets(*this);
        if (statusHud)
        {
            worldHooks.createEmblemPreviewTargets(*this);
            dialogHooks.createInspectPreviewTargets(*this);
        }
    }

    // 21. Static scene geometry.
    {
        // Gathers what the geometry builder needs. The transparency callback borrows the scene and
        // indexes its textures without a range test, so it may be called only with slots below
        // sceneTextureCount and only while the scene is alive.
        StaticSceneInput input;
        input.world = world;
        input.parts = scene.parts;
        input.partTextures = scene.partTextures;
        input.lightmaps = scene.lightmaps;
        input.terrainBlockCount = static_cast<std::uint32_t>(terrainBlocks.size());
        input.exclusions = scene.exclusions;
        input.sceneTextureCount = sceneTextureCount;
        input.textureIsTransparent = [&scene](std::uint32_t slot)
        {
            const TextureImage& image = scene.textures[slot];
            return TextureHasCutoutAlpha(image.format, image.base.bytes.data(), image.base.bytes.size());
        };
        geometry = BuildStaticSceneGeometry(input, DeviceStaticSceneBuffers(dev));
        terrainCellSpheres = geometry.terrainCellSpheres;
        if (world)
            opaqueMesh = geometry.opaqueMesh;
    }

    // 22. World objects, the unit mesh and the extra mesh.
    if (world)
    {
        worldHooks.buildWorldObjectResources(*this, scene);
        // The unit and extra meshes are each optional. When absent, their buffers stay at their
        // defaults, so drawing code must check for them.
        if (scene.unitMesh)
        {
            unitMesh = MeshBuffers(dev, BuildUnitMesh());
            unitMeshScale = scene.unitMeshScale;
        }
        if (scene.hasExtraMesh)
        {
            extraMesh = MeshBuffers(dev, scene.extraMesh);
            extraMeshList = scene.extraMeshList;
            extraMeshScale = scene.extraMeshScale;
        }
    }

    // 23. The sky: dome and two cloud planes.
    if (scene.hasSky)
    {
        skyMeshes[0] = MeshBuffers(dev, scene.skyDome);
        skyMeshes[1] = MeshBuffers(dev, BuildCloudPlane(1000));
        skyMeshes[2] = MeshBuffers(dev, BuildCloudPlane(1100));
        skyParameters = scene.skyParameters;
        skyLayer = scene.skyLayer;
        skyEntries = scene.skyEntries;
        skyLoaded = true;
    }

    // 24. The unit quad.
    {
        constexpr std::uint32_t kWhite = 0xFFFFFFFF;
        // The corners run around the unit square with texture coordinates equal to positions, and
        // the indices split it along the diagonal from corner 0 to corner 2. Scaling and moving
        // this one quad can therefore place any rectangle.
        const StaticSceneVertex corners[4] = {{0, 0, 0, kWhite, 0, 0},
                                              {1, 0, 0, kWhite, 1, 0},
                                              {1, 1, 0, kWhite, 1, 1},
                                              {0, 1, 0, kWhite, 0, 1}};
        const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        CreateLoginBuffer(dev, quadVertices, corners, sizeof(corners));
        CreateLoginBuffer(dev, quadIndices, indices, sizeof(indices));
        quad.unitQuadVertices = {quadVertices->gpuVirtualAddress(), sizeof(corners),
                                 sizeof(StaticSceneVertex)};
        quad.unitQuadIndices = {quadIndices->gpuVirtualAddress(), sizeof(indices), Format::R32Uint};
        quad.overlayPipeline = pipelines->current()[kLoginOverlayPipeline].get();
    }

    // 25. The text surface.
    createTextSurface(services);
}

// Makes the drawing context, bitmap and fonts, from the services' factories where given and from
// the platform otherwise, then selects the bitmap and main font. On failure it releases what it
// made before throwing; the later call from destroy then finds nothing left to restore.
void LoginRenderer::createTextSurface(const LoginRendererServices& services)
{
    textContext =
        services.createTextContext ? services.createTextContext() : platform::CreateMemoryTextContext();
    if (!textContext)
        throw std::runtime_error("Cannot create login text rasterizer");
    auto makeBitmap = services.createTextBitmap ? services.createTextBitmap : platform::CreateTextBitmap;
    auto makeFont = services.createTextFont ? services.createTextFont : platform::CreateTextFont;

    platform::BitmapInfoHeader header;
    header.width = 512;
    // In GDI a negative height asks for a top-down bitmap, so the first row in memory is the top
    // row of the text. The negative font height below asks for a character height of 12, not a
    // cell height.
    header.height = -512;
    textBitmap = makeBitmap(header, platform::kDibRgbColors);
    textFont = makeFont({"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
    // Failures are collected and not thrown at once, so one cleanup path covers the bitmap and all
    // the fonts. The status fonts count only when the scene has a status HUD.
    bool complete = textBitmap && textFont;
    if (statusHud)
    {
        const std::int32_t heights[3] = {17, 12, 13};
        for (std::size_t i = 0; i < statusTextFonts.size(); ++i)
        {
            statusTextFonts[i] =
                makeFont({"arial", heights[i], 400, platform::kDefaultCharset, platform::kDefaultQuality});
            complete = complete && statusTextFonts[i];
        }
    }
    if (!complete)
    {
        releaseTextSurface();
        throw std::runtime_error("Cannot create login text font/bitmap");
    }
    // Borrowed from textBitmap and valid only while that bitmap lives, which is why
    // releaseTextSurface clears it before resetting the bitmap.
    textPixels = textBitmap->pixels();

    // The displaced objects are remembered for restoring later. If selecting the bitmap fails, the
    // font is not tried and previousFont stays null, so the release puts back only what was really
    // replaced.
    previousBitmap = textContext->select(*textBitmap);
    if (previousBitmap != nullptr)
        previousFont = textContext->select(*textFont);
    if (previousBitmap == nullptr || previousFont == nullptr)
    {
        releaseTextSurface();
        throw std::runtime_error("Cannot select login text font/bitmap");
    }
}

// Works on a partly built surface as well: with no context, or nothing displaced, the restoring
// step is skipped. The context goes last because the objects above were selected into it.
void LoginRenderer::releaseTextSurface()
{
    // What was selected before goes back in first, so nothing deleted is still selected.
    if (textContext)
    {
        if (previousBitmap != nullptr)
            textContext->select(*previousBitmap);
        if (previousFont != nullptr)
            textContext->select(*previousFont);
    }
    previousBitmap = nullptr;
    previousFont = nullptr;
    textFont.reset();
    for (auto& font : statusTextFonts)
        font.reset();
    textPixels = nullptr;
    textBitmap.reset();
    textContext.reset();
}

void LoginRenderer::destroy()
{
    if (destroyed_)
        return;
    // Set before any release so that an explicit destroy followed by the destructor does the work
    // once.
    destroyed_ = true;
    releaseTextSurface();

    // The rest backwards, group by group.
    entityModels.clear();
    playerModels.clear();
    seatedPlayerModels.clear();
    objectModels.clear();
    previewEntityModel.reset();
    pendingCopies.clear();
    // 24, 25: the text upload records.
    for (auto& record : textUploads)
        record = {};
    // 22
    skyEntries.clear();
    modernObjects.reset();
    modernTerrain.reset();
    terrainLod.reset();
    terrainCellSpheres.clear();
    terrainBlockLayers.clear();
    terrainBlocks.clear();
    // 21
    quad = {};
    quadIndices.reset();
    quadVertices.reset();
    // 20
    retireList.clear();
    textures.clear();
    geometry = {};
    heap.reset();
    // 19
    extraMesh = {};
    unitMesh = {};
    shadowSilhouettes = {};
    waterPlane = {};
    waterBumpStaging.reset();
    waterBumpTexture.reset();
    // 18
    for (auto& mesh : skyMeshes)
        mesh = {};
    // 17
    opaqueMesh.reset();
    // 16
    pipelines.reset();
    interfacePipelineFactory = nullptr;
    shaders.reset();
    rootSignature.reset();
    device = nullptr;
    // 15
    visibility = {};
    characterQueries.reset();
    // 11
    inspectPreviews = {};
    emblemPreviews = {};
    modelPreviews = {};
    statusPortraits = {};
    // 9, 8
    statusHud.reset();
    for (auto& model : rosterModels)
        model.reset();
    // 6, 5
    for (auto& model : worldModels)
        model.reset();
    for (auto& model : characterModels)
        model.reset();
    // 2, 1
    entityMotionCache.clear();
    transformMap.clear();
    blockPool = {};
    singleSlotPool = {};
}

// Quad.overlayPipeline is a plain pointer into the current table, so it has to be fetched again
// after each switch or quads would go on using the earlier key's pipeline. If building the table
// throws, pipelineKey keeps its old value.
void LoginRenderer::updatePipelines(std::uint32_t key)
{
    pipelines->updatePipelines(key);
    pipelineKey = key;
    quad.overlayPipeline = pipelines->current()[kLoginOverlayPipeline].get();
}

// The root signature comes first because descriptor tables and root constants are bound against
// it. Call this before setRendererSettings on the same list.
void LoginRenderer::bindSceneRoot(CommandList& list)
{
    list.setGraphicsRootSignature(*rootSignature);
    list.iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
    BindSceneDescriptors(quad.descriptors, list, *heap);
}

void LoginRenderer::setRendererSettings(CommandList& list)
{
    const std::array<float, 8> values = RendererSettingsConstants(fog);
    // Eight values fill constants 28 to 35 of the parameter and leave 24 to 27, the frame's own
    // settings, untouched.
    list.setGraphicsRoot32BitConstants(0, 8, values.data(), 28);
}

// Uses the steady clock, so changes to the system time cannot make animation jump or run
// backwards.
std::uint64_t LoginRenderer::modelClock() const
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - modelClockStart)
                                          .count());
}

// Takes ownership and stamps the object with the current frame, so that frames still in flight can
// finish with it. An object retired in frame 10 can be dropped by purgeRetired once frame 14 is
// reached. A null object is ignored.
void LoginRenderer::retireGpuObject(std::unique_ptr<Resource> object)
{
    if (object)
        retireList.retire(frameNumber, std::move(object));
}

} // namespace native
