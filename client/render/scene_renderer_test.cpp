/*
 * Builds scene renderers from small hand-made scenes on a test GPU and checks the descriptor
 * slots, resources, error texts and teardown order that result. Scene builders give each test a
 * valid starting scene, which the test may then alter. The recording hooks and the text-surface
 * doubles write into one shared HookLog, so the order of events can be checked across them, and
 * that log must outlive the renderers owning logged objects. The fixture puts hooks and factories
 * into the services handed to SceneRenderer::create. The last tests need no fixture and check
 * scrollbar measuring, the retire list and the descriptor pools alone.
 */
#include "client/render/dialog_window_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/static_scene_passes.h"
#include "client/world/modern_terrain.h"

#include "client/render/recording_command_list.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace native
{
namespace
{

using namespace platform::gpu;
using ::testing::ElementsAre;

// Fills every byte with 0x80 except the fourth of each texel, which becomes alpha. The format is
// only a label: four bytes per texel are written whatever is passed, so a format with another
// texel size would not match the bytes.
TextureImage Rgba(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255,
                  Format format = Format::R8G8B8A8Unorm)
{
    TextureImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.base.rowBytes = width * 4;
    image.base.rowCount = height;
    // Starting the product with std::size_t keeps it from being computed in 32 bits. A 4 by 4
    // image gets 64 bytes, and the loop below sets bytes 3, 7, 11 and so on up to 63.
    image.base.bytes.assign(std::size_t{width} * height * 4, 0x80);
    for (std::size_t i = 3; i < image.base.bytes.size(); i += 4)
        image.base.bytes[i] = alpha;
    return image;
}

// Each part made here has exactly 3 indices, which lets tests count the parts that were merged
// into a mesh: two parts give 6 indices.
StaticScenePart Triangle(float x)
{
    StaticScenePart part;
    part.vertices = {
        {x, 0, 0, 0xFFFFFFFF, 0, 0}, {x + 1, 0, 0, 0xFFFFFFFF, 1, 0}, {x, 1, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    part.hasTexture = true;
    return part;
}

// Texture 0 a plain texel, 1 the server panel, 2 and 3 the two login buttons.
WorldScene SceneRendererLoginScene()
{
    WorldScene scene;
    scene.textures.push_back(Rgba(4, 4));
    scene.textures.push_back(Rgba(512, 512));
    scene.textures.push_back(Rgba(130, 50));
    scene.textures.push_back(Rgba(260, 100));
    // Entry 1 names the panel, entries 3 and 4 the two buttons. The button sizes give round
    // scales: 65 / 130 and 25 / 50 are 0.5, while 65 / 260 and 25 / 100 are 0.25.
    scene.loginArtwork = {0, 1, 0, 2, 3, 0};
    scene.parts.push_back(Triangle(0));
    // Runs parallel to parts, so a part added or removed needs the same change here.
    scene.partTextures = {0};
    return scene;
}

// The kind of scene a roster may be combined with. Its two textures put the first roster texture
// at slot 2.
WorldScene FactionScene()
{
    WorldScene scene;
    scene.factionScene = true;
    scene.textures.push_back(Rgba(4, 4));
    scene.textures.push_back(Rgba(8, 8));
    scene.parts.push_back(Triangle(0));
    scene.partTextures = {0};
    return scene;
}

// Two terrain blocks built as field patches, one mesh part, a status HUD and a sky.
WorldScene WorldWithHud()
{
    WorldScene scene;
    scene.world = true;
    scene.textures.push_back(Rgba(4, 4));
    scene.textures.push_back(Rgba(4, 4, 0)); // transparent
    for (int i = 0; i < 3; ++i)
        scene.parts.push_back(Triangle(float(i)));
    // Part 2 stays an ordinary mesh part. Tests that cut terrainBlocks to one leave part 1 without
    // a block, and it then counts as mesh too.
    scene.parts[0].fieldBlock = scene.parts[1].fieldBlock = true;
    // The members are x, y, z and radius, so the radius here is 4 and the z of the last sphere
    // below is 11, the values the tests look for. The two blocks have different numbers of spheres
    // so that a mix-up shows in the counts.
    scene.parts[0].fieldCellSpheres = {{1, 2, 3, 4}};
    scene.parts[1].fieldCellSpheres = {{5, 6, 7, 8}, {9, 10, 11, 12}};
    scene.partTextures = {0, 0, 0};
    scene.terrainBlocks.resize(2);
    scene.terrainBlocks[0].firstPart = 0;
    scene.terrainBlocks[0].layerCount = 1;
    scene.terrainBlocks[1].firstPart = 1;
    scene.terrainBlocks[1].layerCount = 1;
    // A world scene without these assets is refused, which the "world without HUD" case relies on.
    scene.statusHud = StatusHudAssets{{0, 1}};
    scene.modelPreview = true;
    scene.environment.present = true;
    scene.environment.hasSecondRecord = true;
    scene.environment.entries = {{1, 0, 0}, {2, 0, 0}, {7, 0.25f, 0.5f}};
    scene.hasSky = true;
    // The dome borrows the part triangle, hence the sky mesh of 3 indices that the world test
    // expects.
    const StaticScenePart dome = Triangle(0);
    scene.skyDome.vertices.assign(dome.vertices.begin(), dome.vertices.end());
    scene.skyDome.indices = {0, 1, 2};
    scene.skyEntries = {{1, 2.0f}};
    return scene;
}

// The indices count within the roster's own textures and are deliberately out of order, so a
// missing translation to heap slots shows up. Slots 1 and 3 are filled with gaps around them to
// show that empty slots are skipped.
CharacterSelectScene Roster()
{
    CharacterSelectScene roster;
    roster.textures = {Rgba(4, 4), Rgba(4, 4), Rgba(4, 4)};
    roster.buttons = {2, 0};
    roster.messageInterface = {1, 2, 0};
    roster.slots[1].holdsCharacter = true;
    roster.slots[3].holdsCharacter = true;
    return roster;
}

// Records what the hooks are asked and how the objects they made go away.
struct HookLog
{
    std::vector<std::string> events;
};

// Logs its release under the name given at upload. It holds a reference to the log, not a copy, so
// the event is still seen after the model is gone.
class LoggedModel : public UploadedCharacterModel
{
  public:
    LoggedModel(HookLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LoggedModel() override { log_.events.push_back("release " + name_); }

  private:
    HookLog& log_;
    std::string name_;
};

// Its release is the only event it logs, which lets the teardown test place the terrain among the
// other objects.
class LoggedTerrain : public ModernTerrainRenderer
{
  public:
    explicit LoggedTerrain(HookLog& log) : log_(log) {}
    ~LoggedTerrain() override { log_.events.push_back("release modern terrain"); }

  private:
    HookLog& log_;
};

class LoggedObjects : public ModernObjectRenderer
{
  public:
    explicit LoggedObjects(HookLog& log) : log_(log) {}
    ~LoggedObjects() override { log_.events.push_back("release modern objects"); }

  private:
    HookLog& log_;
};

// Answers the world hooks with a logged object or a log entry and reads neither the renderer nor
// the scene. Building modern terrain or objects leaves no event; these show up only when they are
// released.
class RecordingWorldHooks : public WorldRenderingHooks
{
  public:
    explicit RecordingWorldHooks(HookLog& log) : log_(log) {}
    // Set before create to make the terrain hook throw.
    bool modernTerrainFails = false;

    std::unique_ptr<ModernTerrainRenderer> buildModernTerrain(SceneRenderer&,
                                                              const ModernTerrain&) override
    {
        if (modernTerrainFails)
            throw std::runtime_error("Modern terrain: broken");
        return std::make_unique<LoggedTerrain>(log_);
    }
    std::unique_ptr<ModernObjectRenderer> buildModernObjects(SceneRenderer&, const WorldObjects&) override
    {
        return std::make_unique<LoggedObjects>(log_);
    }
    std::unique_ptr<UploadedCharacterModel> uploadCharacterModel(SceneRenderer&, const CharacterModelData&,
                                                                 std::uint32_t firstSlot,
                                                                 std::uint32_t count) override
    {
        // The number counts uploads, not roster slots: with characters in slots 1 and 3 the names
        // end in 0 and 1. The event gives first slot and count, as in "upload 2+3".
        const std::string name = "roster model " + std::to_string(uploads++);
        log_.events.push_back("upload " + std::to_string(firstSlot) + "+" + std::to_string(count));
        return std::make_unique<LoggedModel>(log_, name);
    }
    void createShadowAndWaterTargets(SceneRenderer&) override { log_.events.push_back("shadow and water"); }
    void createPointShopPreviewTargets(SceneRenderer&) override { log_.events.push_back("point shop"); }
    void createEmblemPreviewTargets(SceneRenderer&) override { log_.events.push_back("emblem"); }
    void buildWorldObjectResources(SceneRenderer&, const WorldScene&) override
    {
        log_.events.push_back("world objects");
    }

  private:
    HookLog& log_;
    int uploads = 0;
};

// Writes to the same log as RecordingWorldHooks, so a test can see a dialog call fall between two
// world calls, such as "inspect" between "emblem" and "world objects".
class RecordingDialogHooks : public DialogWindowHooks
{
  public:
    explicit RecordingDialogHooks(HookLog& log) : log_(log) {}
    void createStatusPortraitTargets(SceneRenderer&) override { log_.events.push_back("status portrait"); }
    void createInspectPreviewTargets(SceneRenderer&) override { log_.events.push_back("inspect"); }

  private:
    HookLog& log_;
};

// A text surface whose objects log their selection and deletion.
class LoggedFont : public platform::TextFont
{
  public:
    LoggedFont(HookLog& log, platform::FontDesc desc) : log_(log), desc_(std::move(desc)) {}
    // The height identifies the font in the log: -12 is the text font, 0 the stock font inside a
    // LoggedContext.
    ~LoggedFont() override { log_.events.push_back("delete font " + std::to_string(desc_.height)); }
    const platform::FontDesc& desc() const override { return desc_; }
    const std::string& fontFile() const override { return file_; }

  private:
    HookLog& log_;
    platform::FontDesc desc_;
    std::string file_;
};

// Holds one pixel whatever size was asked for, and reports 1 by 1 to match. The name separates a
// context's stock bitmap from one made through the services.
class LoggedBitmap : public platform::TextBitmap
{
  public:
    explicit LoggedBitmap(HookLog& log, std::string name = "bitmap") : log_(log), name_(std::move(name)) {}
    ~LoggedBitmap() override { log_.events.push_back("delete " + name_); }
    std::int32_t width() const override { return 1; }
    std::int32_t height() const override { return 1; }
    bool topDown() const override { return true; }
    std::uint32_t* pixels() override { return &pixel_; }

  private:
    HookLog& log_;
    std::string name_;
    std::uint32_t pixel_ = 0;
};

// Follows the GDI selection rules: stock objects are selected at the start, and select returns the
// object it displaced, so the caller can put it back before deleting its own.
class LoggedContext : public platform::TextDeviceContext
{
  public:
    explicit LoggedContext(HookLog& log, bool refuseFonts) : log_(log), refuseFonts_(refuseFonts) {}
    // The body runs before the members are destroyed, so "delete context" is logged first. The
    // members then go in reverse order of declaration, which gives "delete font 0" and after it
    // "delete stock bitmap".
    ~LoggedContext() override { log_.events.push_back("delete context"); }
    platform::TextObject* select(platform::TextObject& object) override
    {
        // Only the return of a stock object is logged, recognised by its address. The first
        // selection of a caller's object leaves no event.
        if (&object == &stockBitmap_)
            log_.events.push_back("restore bitmap");
        else if (&object == &stockFont_)
            log_.events.push_back("restore font");
        if (object.isFont())
        {
            // A null result means the selection failed. font_ keeps its old value, so the caller
            // has no font to restore.
            if (refuseFonts_)
                return nullptr;
            return std::exchange(font_, &object);
        }
        return std::exchange(bitmap_, &object);
    }
    platform::TextBitmap* selectedBitmap() override { return static_cast<platform::TextBitmap*>(bitmap_); }
    platform::TextFont* selectedFont() override { return static_cast<platform::TextFont*>(font_); }
    void setTextColor(std::uint32_t) override {}
    void textOut(std::int32_t, std::int32_t, std::u16string_view) override {}
    platform::TextExtent textExtent(std::u16string_view) override { return {}; }

  private:
    HookLog& log_;
    bool refuseFonts_;
    // Its initialiser uses log_, so it must stay declared after it. Its place before the stock
    // font also fixes the order of the two release events that the tests list.
    LoggedBitmap stockBitmap_{log_, "stock bitmap"};
    LoggedFont stockFont_{log_, {"System", 0, 400, 1, 0}};
    platform::TextObject* bitmap_ = &stockBitmap_;
    platform::TextObject* font_ = &stockFont_;
};

class SceneRendererTest : public ::testing::Test
{
  protected:
    SceneRendererTest()
    {
        services.world = &worldHooks;
        services.dialogs = &dialogHooks;
    }

    // Renderers held by a test body are destroyed before this runs, so messages from their
    // teardown are caught as well. The wait lets submitted work finish before the messages are
    // read.
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // Passes services as they are at this moment, so a test must set its factories and callbacks
    // before calling.
    std::unique_ptr<SceneRenderer> create(const WorldScene& scene,
                                          const CharacterSelectScene* roster = nullptr)
    {
        return SceneRenderer::create(*gpu.device, scene, roster, services);
    }

    // Returns the exception's text, or an empty string when the build succeeds, in which case the
    // new renderer is dropped at once.
    std::string createError(const WorldScene& scene, const CharacterSelectScene* roster = nullptr)
    {
        try
        {
            create(scene, roster);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "";
    }

    // Swaps the three text factories for logging ones. With refuseFonts a font is made but cannot
    // be selected, with noFonts the factory returns null, so the two reach different failure
    // points. A second call replaces the earlier settings.
    void logTextSurface(bool refuseFonts = false, bool noFonts = false)
    {
        services.createTextContext = [this, refuseFonts]
        { return std::make_unique<LoggedContext>(log, refuseFonts); };
        // Logs the size from the header, not the size the bitmap reports, as in "bitmap 512x-512".
        // A negative height is how such a header marks rows stored top down.
        services.createTextBitmap = [this](const platform::BitmapInfoHeader& header, std::uint32_t)
        {
            log.events.push_back("bitmap " + std::to_string(header.width) + "x" +
                                 std::to_string(header.height));
            return std::make_unique<LoggedBitmap>(log);
        };
        // The return type is spelled out because null and the make_unique result would otherwise
        // be deduced as two different types.
        services.createTextFont =
            [this, noFonts](const platform::FontDesc& desc) -> std::unique_ptr<platform::TextFont>
        {
            if (noFonts)
                return nullptr;
            return std::make_unique<LoggedFont>(log, desc);
        };
    }

    // The order matters. The hooks bind to log and must follow it, and the services, which point
    // at the hooks, are destroyed before them.
    TestGpu gpu;
    HookLog log;
    RecordingWorldHooks worldHooks{log};
    RecordingDialogHooks dialogHooks{log};
    SceneRendererServices services;
};

// Pins the slot plan for a scene of 4 textures: the fixed slots end at f = 60, two more follow,
// then come 8192 single slots from 62 and 1024 blocks from 8254. Resizing one range shifts those
// after it, so a layout change has to be repeated here.
TEST_F(SceneRendererTest, LoginSceneLaysOutItsHeapAroundTheSceneTextures)
{
    const auto renderer = create(SceneRendererLoginScene());
    const std::uint32_t s = 4, f = s + 56;
    const LoginHeapLayout& l = renderer->gpu().layout;
    EXPECT_EQ(f + 2 + 8192 + 65536, renderer->gpu().heap->desc().numDescriptors);
    EXPECT_TRUE(renderer->gpu().heap->desc().shaderVisible);
    EXPECT_EQ(f, renderer->gpu().fixedSlotCount);
    EXPECT_EQ(f, renderer->frameState().effectTextureBase);
    // The gap to the next start is the room a range has: the three text ranges take three slots
    // each, s + 2 to s + 10, and the portraits follow at s + 11.
    EXPECT_EQ(
        (std::array<std::uint32_t, 10>{s, s + 1, s + 2, s + 5, s + 8, s + 11, s + 14, s + 17, s + 49,
                                       s + 50}),
        (std::array<std::uint32_t, 10>{l.white, l.corner, l.textA, l.textB, l.textC, l.statusPortraits,
                                       l.modelPreviews, l.shadowSilhouettes, l.waterBump, l.emblemPreviews}));
    EXPECT_EQ(s + 53, l.inspectPreviews);
    EXPECT_EQ(s + 2, renderer->resources().textTextureABase);
    EXPECT_EQ(s + 5, renderer->resources().textTextureBBase);
    EXPECT_EQ(s + 8, renderer->resources().textTextureCBase);

    // Scene textures, white, corner and the nine text textures, each at its own slot.
    ASSERT_EQ(s + 11, renderer->gpu().textures.size());
    for (std::uint32_t i = 0; i < renderer->gpu().textures.size(); ++i)
        EXPECT_EQ(i, renderer->gpu().textures[i].slot);
    // The text textures are a clear texel each until the text layer first writes to them.
    EXPECT_EQ(1u, renderer->gpu().textures[s + 2].width);
    EXPECT_EQ(1u, renderer->gpu().textures[s + 10].width);
    EXPECT_EQ(64u, renderer->gpu().textures[s + 1].height);

    // The lowest pool entry is taken first.
    ASSERT_EQ(8192u, renderer->gpu().singleSlotPool.freeList->size());
    EXPECT_EQ(f + 2, renderer->gpu().singleSlotPool.freeList->back());
    EXPECT_EQ(f + 8193, renderer->gpu().singleSlotPool.freeList->front());
    // The list holds only the first slot of each block of 64, and 1024 * 64 is the 65536 in the
    // heap size above.
    ASSERT_EQ(1024u, renderer->gpu().blockPool.freeList->size());
    EXPECT_EQ(f + 8194, renderer->gpu().blockPool.freeList->back());
    EXPECT_EQ(f + 8194 + 64 * 1023, renderer->gpu().blockPool.freeList->front());
    auto first = renderer->gpu().blockPool.acquire();
    ASSERT_TRUE(first);
    EXPECT_EQ(f + 8194, first->slot());

    EXPECT_EQ(512u, renderer->resources().serverPanelWidth);
    EXPECT_EQ(512u, renderer->resources().serverPanelHeight);
    EXPECT_EQ((std::array<float, 2>{0.5f, 0.5f}), renderer->resources().loginButtonScales[0]);
    EXPECT_EQ((std::array<float, 2>{0.25f, 0.25f}), renderer->resources().loginButtonScales[1]);
    EXPECT_FALSE(renderer->resources().factionOrWorld);
    EXPECT_FALSE(renderer->resources().hasRoster);
    EXPECT_FALSE(renderer->gpu().characterQueries);
    EXPECT_EQ(1u, renderer->gpu().pipelineKey);
    EXPECT_TRUE(renderer->gpu().pipelines->current()[kLoginScenePipeline]);
    // 96 bytes at a stride of 24 make the 4 corners of the quad.
    EXPECT_EQ(96u, renderer->gpu().quad.unitQuadVertices.sizeInBytes);
    EXPECT_EQ(24u, renderer->gpu().quad.unitQuadVertices.strideInBytes);
    EXPECT_EQ(24u, renderer->gpu().quad.unitQuadIndices.sizeInBytes);
    EXPECT_EQ(renderer->gpu().pipelines->current()[kLoginOverlayPipeline].get(),
              renderer->gpu().quad.overlayPipeline);
    EXPECT_NE(nullptr, renderer->gpu().textPixels);
    EXPECT_FALSE(renderer->gpu().statusTextFonts[0]);
    EXPECT_TRUE(log.events.empty()); // no world or dialog resources
}

TEST_F(SceneRendererTest, TheLoadingScreenShowsTheLoginScenesLoadingPicture)
{
    EXPECT_EQ(0u, create(SceneRendererLoginScene())->frameState().selectedBackgroundTexture);
    WorldScene scene = SceneRendererLoginScene();
    scene.hasMessageInterface = true; // the login artwork was loaded, the loading picture with it
    // Texture 1 is chosen because its width of 512 differs from the 4 of texture 0, so the width
    // check below shows which picture was taken.
    scene.furtherArtwork[1] = 1;
    const auto renderer = create(std::move(scene));
    EXPECT_EQ(1u, renderer->frameState().selectedBackgroundTexture);
    EXPECT_EQ(512u, StartupArtOf(*renderer, 0).backgroundWidth);
}

TEST_F(SceneRendererTest, RosterTexturesFollowTheSceneAndItsArtworkIsTranslated)
{
    CharacterSelectScene roster = Roster();
    WorldScene scene = FactionScene();
    scene.hasMessageInterface = true;
    scene.messageInterface = {0, 1, 1};
    const auto renderer = create(scene, &roster);
    // The s scene textures come first and the r roster textures next, so white moves to slot 5 and
    // the frame textures start at 61.
    const std::uint32_t s = 2, r = 3;
    EXPECT_EQ(s + r + 56, renderer->gpu().layout.frameTextures);
    EXPECT_EQ(s + r, renderer->gpu().layout.white);
    EXPECT_EQ(s + r + 2, renderer->resources().textTextureABase);
    ASSERT_EQ(s + r + 11, renderer->gpu().textures.size());
    EXPECT_EQ(s, renderer->gpu().textures[s].slot);
    // The heap slot is s plus the roster index: index 2 becomes 4 and index 0 becomes 2.
    EXPECT_THAT(renderer->resources().rosterButtonSlots, ElementsAre(s + 2, s + 0));
    // The roster's message interface replaces the scene's.
    EXPECT_EQ((std::array<std::uint32_t, 3>{s + 1, s + 2, s + 0}), renderer->resources().messageInterface);
    EXPECT_TRUE(renderer->resources().hasMessageInterface);
    EXPECT_TRUE(renderer->resources().hasRoster);
    ASSERT_TRUE(renderer->gpu().characterQueries);
    EXPECT_EQ(168u, renderer->gpu().visibility.buffer->desc().width);
    // Both characters are given the whole roster range, first slot 2 and count 3. The empty slots
    // cause no upload.
    EXPECT_THAT(log.events, ElementsAre("upload 2+3", "upload 2+3"));
    EXPECT_FALSE(renderer->resources().rosterModels[0]);
    EXPECT_TRUE(renderer->resources().rosterModels[1]);
    EXPECT_TRUE(renderer->resources().rosterModels[3]);
    EXPECT_EQ(0u, renderer->resources().serverPanelWidth); // no login checks for a faction scene
    // The base passed here is s + 1 = 3, and index 2 on top of it gives 5.
    EXPECT_EQ(s + 3, RosterTextureSlot(roster, s + 1, 2));
}

TEST_F(SceneRendererTest, WorldBuildsItsWorldResourcesAndSceneFacts)
{
    WorldScene scene = WorldWithHud();
    scene.terrainField.present = true;
    // 513 samples a side enclose 512 cells, which make the one patch expected below and match the
    // single terrain block left.
    scene.terrainField.size = 513;
    scene.terrainField.heights.assign(513 * 513, 7);
    scene.terrainBlocks.resize(1); // one complete patch: the level of detail is built
    scene.unitMesh = true;
    scene.unitMeshScale = {2, 3};
    const auto renderer = create(scene);
    // World and dialog hooks take turns, so this list also fixes the order between the two
    // interfaces.
    EXPECT_THAT(log.events, ElementsAre("status portrait", "shadow and water", "point shop", "emblem",
                                        "inspect", "world objects"));
    EXPECT_TRUE(renderer->resources().world);
    EXPECT_TRUE(renderer->resources().factionOrWorld);
    EXPECT_TRUE(renderer->resources().outdoorWorld);
    EXPECT_TRUE(renderer->resources().secondEnvironment);
    // Of the three environment entries in WorldWithHud the one numbered 7 is taken, and 0.5 is its
    // last value.
    EXPECT_EQ(7u, renderer->resources().environmentEntry.number);
    EXPECT_EQ(0.5f, renderer->resources().environmentEntry.second);
    ASSERT_TRUE(renderer->resources().terrainLod);
    EXPECT_EQ(1u, renderer->resources().terrainLod->patchesPerSide);
    EXPECT_TRUE(renderer->resources().terrainLodActive);
    ASSERT_EQ(1u, renderer->resources().terrainCellSpheres.size());
    EXPECT_EQ(4.0f, renderer->resources().terrainCellSpheres[0][0].radius);
    ASSERT_TRUE(renderer->resources().opaqueMesh);
    EXPECT_EQ(6u,
              renderer->resources().opaqueMesh->indices.size()); // parts 1 and 2: not terrain, opaque texture
    EXPECT_TRUE(renderer->resources().waterBumpTexture);
    EXPECT_EQ(Format::R8G8Snorm, renderer->resources().waterBumpTexture->desc().format);
    EXPECT_EQ(6u, renderer->resources().waterPlane.indexCount);
    EXPECT_EQ(6u, renderer->resources().unitMesh.indexCount);
    EXPECT_EQ((std::array<float, 2>{2, 3}), renderer->resources().unitMeshScale);
    EXPECT_EQ(3u, renderer->resources().skyMeshes[0].indexCount);
    EXPECT_EQ(6u, renderer->resources().skyMeshes[2].indexCount);
    ASSERT_EQ(1u, renderer->resources().skyEntries.size());
    EXPECT_TRUE(renderer->resources().skyLoaded);
    EXPECT_TRUE(renderer->gpu().statusTextFonts[2]); // the status HUD's fonts
    EXPECT_EQ(renderer->gpu().layout.statusPortraits, renderer->resources().statusPortraits.firstSlot);
    EXPECT_EQ(renderer->gpu().layout.inspectPreviews, renderer->resources().inspectPreviews.firstSlot);
}

// A world map without a field is a dungeon; its sky, when it has one, stays in view.
TEST_F(SceneRendererTest, AWorldWithoutAFieldIsADungeonThatKeepsItsSky)
{
    struct Case
    {
        bool field, sky, dungeon, dungeonSky;
    };
    // The first case shows that a field decides the matter: the sky is there, yet dungeonSky stays
    // false because the world is no dungeon.
    for (const Case& c :
         {Case{true, true, false, false}, Case{false, true, true, true}, Case{false, false, true, false}})
    {
        WorldScene scene = WorldWithHud();
        scene.isField = c.field;
        scene.hasSky = c.sky;
        const auto renderer = create(scene);
        // The two flags are streamed so that a failure names its case.
        EXPECT_EQ(c.dungeon, renderer->resources().dungeon) << c.field << c.sky;
        EXPECT_EQ(c.dungeonSky, renderer->resources().dungeonSky) << c.field << c.sky;
    }
}

// The owner may free each scene texture's texels as soon as it is handed back: the build reads
// them no more, and the parts over a cut-out texture still stay out of the opaque mesh.
// The default hooks apply the view distance to the frame and fill the terrain's index ring,
// which the static pass then draws the terrain block from.
TEST_F(SceneRendererTest, WorldHooksApplyTheViewDistanceAndFillTheTerrainRing)
{
    WorldScene scene = WorldWithHud();
    scene.terrainField = {true, 513, std::vector<std::uint16_t>(513 * 513, 10000), {}};
    scene.terrainBlocks.resize(1);
    const auto renderer = create(scene);
    ScenePassHooks& hooks = NoScenePassHooks();
    // Set before the call to show that the hook keeps the colour while it replaces the distances.
    renderer->frameState().fog.colour = 0x336699;
    // This choice gives a view distance of 800, fog from half of that to the full 800, and an
    // actor distance of 100.
    hooks.applyViewDistance(*renderer, 2, 2);
    const SceneFrameState& state = renderer->frameState();
    EXPECT_EQ(800, state.viewDistance);
    EXPECT_EQ(400, state.fog.start);
    EXPECT_EQ(800, state.fog.end);
    EXPECT_TRUE(state.fog.enabled);
    EXPECT_EQ(0x336699u, state.fog.colour);
    EXPECT_EQ(100, state.actorDrawDistance);
    // The refused value 5 must leave the state as it was, so the distance is read again after the
    // throw.
    EXPECT_THROW(hooks.applyViewDistance(*renderer, 2, 5), std::runtime_error);
    EXPECT_EQ(800, renderer->frameState().viewDistance);

    const UiVector3 eye{512, 20, 100};
    const Matrix4 viewProjection =
        MultiplyMatrices(LookToMatrix(eye, {0, -0.3f, 1}), ScenePerspective(0.785398f, 1.25f, 0.1f, 800));
    // The last argument picks ring slot 1, so the index view of the entry has to start at the
    // beginning of that slot's buffer, as the final check demands.
    hooks.updateTerrainLodRing(*renderer, viewProjection, eye, 1);
    const TerrainLodRing& ring = renderer->staticScenePass().terrainLodRing;
    ASSERT_EQ(1u, ring.entries.size());
    EXPECT_FALSE(ring.list.indices.empty());
    EXPECT_EQ(ring.slots[1].buffer->gpuVirtualAddress(), ring.entries[0].indexView.bufferLocation);
}

TEST_F(SceneRendererTest, SceneTexturesAreHandedBackOneByOneAfterTheirUpload)
{
    WorldScene scene = WorldWithHud();
    scene.terrainBlocks.resize(1);
    scene.partTextures = {0, 0, 1}; // part 2 over the transparent texture
    std::vector<std::size_t> handedBack;
    // The callback changes the very scene the renderer is reading from, so the texels really
    // vanish during the build. Swapping with an empty temporary frees the memory, which clear()
    // need not do.
    services.sceneTextureUploaded = [&](std::size_t index)
    {
        handedBack.push_back(index);
        std::vector<std::uint8_t>().swap(scene.textures.at(index).base.bytes);
    };
    const auto renderer = create(scene);
    EXPECT_THAT(handedBack, ElementsAre(0u, 1u));
    ASSERT_TRUE(renderer->resources().opaqueMesh);
    // Part 0 belongs to the terrain and part 2 is transparent, which leaves the 3 indices of part
    // 1. This holds only if transparency is settled before the texels are dropped.
    EXPECT_EQ(3u, renderer->resources().opaqueMesh->indices.size()); // part 1 alone
}

// Each block must find the spheres of its own first part, one for block 0 and two for block 1.
// They are gathered even though the level of detail stays off without a height field.
TEST_F(SceneRendererTest, WorldCellSpheresComeOnePerTerrainBlock)
{
    const auto renderer = create(WorldWithHud());
    ASSERT_EQ(2u, renderer->resources().terrainCellSpheres.size());
    EXPECT_EQ(1u, renderer->resources().terrainCellSpheres[0].size());
    ASSERT_EQ(2u, renderer->resources().terrainCellSpheres[1].size());
    EXPECT_EQ(11.0f, renderer->resources().terrainCellSpheres[1][1].z);
    EXPECT_FALSE(renderer->resources().terrainLod); // no height field
    EXPECT_FALSE(renderer->resources().terrainLodActive);
}

TEST_F(SceneRendererTest, EachInvalidSceneFailsWithItsText)
{
    struct Case
    {
        const char* name;
        std::function<void(WorldScene&)> change;
        std::string text;
    };
    // Appends the atlas and points the artwork entry at it. The login scene has textures 0 to 3,
    // so the atlas gets index 4, while in the cases that add no texture 4 is the first index
    // outside the table.
    auto ostrel = [](WorldScene& s, TextureImage atlas)
    {
        s.ostrelArtwork = true;
        s.textures.push_back(std::move(atlas));
        s.ostrelLoginArtwork[4] = static_cast<std::uint32_t>(s.textures.size() - 1);
    };
    // Each case takes a fresh login scene and breaks one thing in it, or first replaces it with a
    // world scene where the check concerns worlds.
    const Case cases[] = {
        {"server panel 512x511", [](WorldScene& s) { s.textures[1] = Rgba(512, 511); },
         "Original server panel must be 512x512"},
        {"login button 64 wide", [](WorldScene& s) { s.textures[3] = Rgba(64, 100); },
         "Login button texture is smaller than its source rectangle"},
        {"login button 24 high", [](WorldScene& s) { s.textures[2] = Rgba(100, 24); },
         "Login button texture is smaller than its source rectangle"},
        {"atlas in another format",
         [&](WorldScene& s) { ostrel(s, Rgba(128, 64, 255, Format::B8G8R8A8Unorm)); },
         "Unexpected Ostrel scrollbar atlas format"},
        {"atlas of another size", [&](WorldScene& s) { ostrel(s, Rgba(128, 32)); },
         "Unexpected Ostrel scrollbar atlas format"},
        {"transparent thumbs", [&](WorldScene& s) { ostrel(s, Rgba(128, 64, 0)); },
         "Ostrel scrollbar thumb artwork is empty"},
        {"quick slot outside",
         [](WorldScene& s)
         {
             s.hasQuickSlotTextures = true;
             s.quickSlotTextures = {0, 1, 4};
         },
         "Original quick-slot texture outside scene texture table"},
        {"skill window outside",
         [](WorldScene& s)
         {
             s.hasSkillWindowTextures = true;
             s.skillWindowTextures[10] = 4;
         },
         "Original skill window texture outside scene texture table"},
        {"world without HUD",
         [](WorldScene& s)
         {
             s = WorldWithHud();
             s.statusHud.reset();
         },
         "World scene lacks the original status HUD assets"},
        {"partial terrain patch",
         [](WorldScene& s)
         {
             s = WorldWithHud();
             s.terrainBlocks.resize(1);
             // 600 samples a side do not fit whole patches as 513 do. The block count is cut to
             // one as in the world test, so the size is what fails.
             s.terrainField = {true, 600, std::vector<std::uint16_t>(600 * 600), {}};
         },
         "Original terrain LOD requires complete 1024-unit patches"},
        {"no static geometry",
         [](WorldScene& s)
         {
             // Both lists are emptied together to keep their lengths equal. With no geometry left
             // the shared buffers would have size zero, which is refused.
             s.parts.clear();
             s.partTextures.clear();
         },
         "Invalid aggregate scene GPU buffer size"},
        {"message interface outside",
         [](WorldScene& s)
         {
             s.hasMessageInterface = true;
             s.messageInterface = {0, 9, 0};
         },
         "Original message interface outside texture table"},
        {"texture over the upload budget",
         [](WorldScene& s)
         {
             // The message ends with the texture's name, so texture 0 is given one. Its 4096 *
             // 2049 * 4 bytes are 33570816, which is 32 MiB plus one row of 16384.
             s.textureNames = {u"world\\big.tga"};
             s.textures[0] = Rgba(4096, 2049);
         },
         "Character/scene texture upload budget exceeded: world\\big.tga"},
    };
    for (const Case& c : cases)
    {
        WorldScene scene = SceneRendererLoginScene();
        c.change(scene);
        EXPECT_EQ(c.text, createError(scene)) << c.name;
    }
    // Quick-slot indices inside the table are fine; the panel check is the login scene's only.
    WorldScene faction = FactionScene();
    faction.textures[1] = Rgba(512, 511);
    faction.hasQuickSlotTextures = true;
    faction.quickSlotTextures = {1, 1, 0};
    EXPECT_EQ("", createError(faction));
}

TEST_F(SceneRendererTest, RosterNeedsAFactionSceneAndArtworkInsideItsTable)
{
    CharacterSelectScene roster = Roster();
    EXPECT_EQ("Roster requires its faction scene", createError(SceneRendererLoginScene(), &roster));
    // The roster has textures 0 to 2, so 3 is the first index outside. The check above ran with
    // the roster unchanged, so there only the kind of scene could fail.
    roster.artworkTable[45] = 3;
    EXPECT_EQ("Character interface outside texture table", createError(FactionScene(), &roster));
}

TEST_F(SceneRendererTest, TextSurfaceFailuresReleaseWhatWasBuilt)
{
    CharacterSelectScene roster = Roster();
    // A roster is used here so that models already exist when the text surface fails.
    services.createTextContext = [] { return nullptr; };
    EXPECT_EQ("Cannot create login text rasterizer", createError(FactionScene(), &roster));
    // The roster models made before the failure are gone with the renderer.
    EXPECT_THAT(log.events,
                ElementsAre("upload 2+3", "upload 2+3", "release roster model 0", "release roster model 1"));

    log.events.clear();
    // The bitmap is made but not yet selected when the font comes back null, so the log shows
    // deletions and no restore.
    logTextSurface(false, true);
    EXPECT_EQ("Cannot create login text font/bitmap", createError(SceneRendererLoginScene()));
    EXPECT_THAT(log.events, ElementsAre("bitmap 512x-512", "delete bitmap", "delete context", "delete font 0",
                                        "delete stock bitmap"));

    log.events.clear();
    // Here the bitmap is already selected when the font is refused. The stock bitmap must go back
    // first, because a GDI object may not be deleted while it is selected. No "restore font"
    // follows, since the font never got in.
    logTextSurface(true);
    EXPECT_EQ("Cannot select login text font/bitmap", createError(SceneRendererLoginScene()));
    EXPECT_THAT(log.events,
                ElementsAre("bitmap 512x-512", "restore bitmap", "delete font -12", "delete bitmap",
                            "delete context", "delete font 0", "delete stock bitmap"));
}

TEST_F(SceneRendererTest, APreparedTextSurfaceIsMadeAheadAndTakenByTheNextBuildOnce)
{
    logTextSurface();
    // Copied out before the factory is replaced, as a wrapper calling services.createTextFont
    // itself would recurse without end.
    const auto makeFont = services.createTextFont;
    services.createTextFont = [this, makeFont](const platform::FontDesc& desc)
    {
        log.events.push_back("font " + desc.face + " " + std::to_string(desc.height));
        return makeFont(desc);
    };
    PrepareTextSurface(services, true);
    // The spelling tells the fonts apart: "Arial" is the text font, "arial" marks the status HUD
    // fonts of heights 17, 12 and 13, kept in that order.
    EXPECT_THAT(log.events, ElementsAre("bitmap 512x-512", "font Arial -12", "font arial 17", "font arial 12",
                                        "font arial 13"));

    // The build makes nothing more; the objects it was given are its own.
    log.events.clear();
    // A world scene is built because it also takes the HUD fonts, which a login scene would not.
    auto renderer = create(WorldWithHud());
    EXPECT_THAT(log.events, ::testing::Not(::testing::Contains(::testing::HasSubstr("bitmap 512"))));
    // Deletions are logged as "delete font" with a height, so this also shows that no prepared
    // font was thrown away.
    EXPECT_THAT(log.events, ::testing::Not(::testing::Contains(::testing::HasSubstr("font "))));
    EXPECT_EQ(platform::kAntialiasedQuality, renderer->gpu().textFont->desc().quality);
    EXPECT_EQ(12, renderer->gpu().statusTextFonts[1]->desc().height);
    EXPECT_NE(nullptr, renderer->gpu().textContext->selectedBitmap());

    // A second build makes its own.
    log.events.clear();
    // The first renderer is still alive and keeps the prepared objects. A login scene has no
    // status HUD, so the text font is made and "arial 17" is not.
    auto second = create(SceneRendererLoginScene());
    EXPECT_THAT(log.events, ::testing::IsSupersetOf({"bitmap 512x-512", "font Arial -12"}));
    EXPECT_THAT(log.events, ::testing::Not(::testing::Contains("font arial 17")));
}

TEST_F(SceneRendererTest, DestroyTearsDownTheTextSurfaceFirstThenTheGroupsBackwards)
{
    logTextSurface();
    WorldScene scene = FactionScene();
    // Empty terrain and objects are enough, since the recording hooks never look at them and only
    // the release of what they return is checked.
    scene.modernTerrain = std::make_shared<ModernTerrain>();
    scene.modernObjects = std::make_shared<WorldObjects>();
    CharacterSelectScene roster = Roster();
    auto renderer = create(scene, &roster);
    EXPECT_EQ("Arial", renderer->gpu().textFont->desc().face);
    EXPECT_EQ(-12, renderer->gpu().textFont->desc().height);
    EXPECT_EQ(platform::kAntialiasedQuality, renderer->gpu().textFont->desc().quality);
    log.events.clear();
    renderer->destroy();
    // Bitmap and font are deselected before they are deleted, then the context goes and takes its
    // two stock objects with it. The modern renderers follow, and the roster models come last.
    EXPECT_THAT(log.events, ElementsAre("restore bitmap", "restore font", "delete font -12", "delete bitmap",
                                        "delete context", "delete font 0", "delete stock bitmap",
                                        "release modern objects", "release modern terrain",
                                        "release roster model 0", "release roster model 1"));
    log.events.clear();
    renderer.reset(); // destroy ran already
    EXPECT_TRUE(log.events.empty());
}

TEST_F(SceneRendererTest, AFailedModernRendererIsLeftOut)
{
    worldHooks.modernTerrainFails = true;
    WorldScene scene = FactionScene();
    scene.modernTerrain = std::make_shared<ModernTerrain>();
    // The hook's exception must be caught inside create: the scene is still built, only without
    // modern terrain.
    const auto renderer = create(scene);
    EXPECT_FALSE(renderer->resources().modernTerrain);
}

TEST_F(SceneRendererTest, PipelineKeysSwitchTheTableAndTheOverlayPipeline)
{
    const auto renderer = create(SceneRendererLoginScene());
    // Kept for comparing identity only. Key 1 is the one a new renderer starts with.
    PipelineState* plain = renderer->gpu().quad.overlayPipeline;
    renderer->updatePipelines(4);
    EXPECT_EQ(4u, renderer->gpu().pipelineKey);
    EXPECT_NE(plain, renderer->gpu().quad.overlayPipeline);
    // Returning to key 1 must bring back the same pipeline object. updatePipelines has to refresh
    // this pointer along with the table, or overlay quads would go on using the pipeline of the
    // previous key.
    renderer->updatePipelines(1);
    EXPECT_EQ(plain, renderer->gpu().quad.overlayPipeline);
}

TEST_F(SceneRendererTest, SceneRootAndFogConstantsComeFromTheRendererState)
{
    const auto renderer = create(SceneRendererLoginScene());
    RecordingCommandList list;
    renderer->bindSceneRoot(list);
    // The order matters to Direct3D 12: a new root signature drops the root arguments set before
    // it, and the heap has to be bound before the tables that point into it.
    EXPECT_THAT(list.calls,
                ElementsAre("setGraphicsRootSignature", "iaSetPrimitiveTopology", "setDescriptorHeaps",
                            "setGraphicsRootDescriptorTable 1", "setGraphicsRootDescriptorTable 2",
                            "setGraphicsRootDescriptorTable 3", "setGraphicsRoot32BitConstants 5 4 0"));
    EXPECT_EQ(renderer->gpu().heap.get(), renderer->gpu().quad.descriptors.lastBoundHeap);

    // Sends the settings anew on each call and copies out the eight floats starting at element 28
    // of camera, so each check sees the fog state of that moment.
    auto constants = [&]
    {
        renderer->setRendererSettings(list);
        std::array<float, 8> values;
        std::memcpy(values.data(), list.camera.data() + 28, sizeof(values));
        return values;
    };
    // Values 0 to 2 are the fog's start, end and on switch. The colour is split from the high byte
    // down: 0x336699 gives 0x33, 0x66 and 0x99, each divided by 255.
    renderer->frameState().fog = {100, 900, true, 0, false, true, true, 0x00336699};
    EXPECT_EQ((std::array<float, 8>{100, 900, 1, 2, 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}),
              constants());
    renderer->frameState().fog.suppressedThisFrame = true; // the frame's switch turns world fog off
    EXPECT_EQ(0.0f, constants()[2]);
    // Cleared again so that the selector alone accounts for the next zero.
    renderer->frameState().fog.suppressedThisFrame = false;
    renderer->frameState().fog.selector = -1;
    EXPECT_EQ(0.0f, constants()[2]);
}

TEST(ScrollbarThumbs, MeasuredByTheirVisibleTexels)
{
    TextureImage atlas = Rgba(128, 64, 0);
    // Alpha is the fourth byte of a texel, so (50, 3) is byte (3 * 128 + 50) * 4 + 3 = 1739. An
    // alpha of 1 already counts as visible.
    auto setAlpha = [&](std::uint32_t x, std::uint32_t y) { atlas.base.bytes[(y * 128 + x) * 4 + 3] = 1; };
    setAlpha(50, 3);
    setAlpha(55, 10);
    setAlpha(64 + 15, 31); // the second thumb: one texel in its last column and row
    setAlpha(40, 0);       // outside both cells
    setAlpha(70, 40);      // below the cells
    const auto thumbs = MeasureScrollbarThumbs(atlas);
    // The visible texels span x 50 to 55 and y 3 to 10 with both ends counted, so the box is 6 by
    // 8. ThumbRect holds width, height, left and top as fractions of 128 and 64.
    EXPECT_EQ((ThumbRect{6 / 128.0f, 8 / 64.0f, 50 / 128.0f, 3 / 64.0f}), thumbs[0]);
    EXPECT_EQ((ThumbRect{1 / 128.0f, 1 / 64.0f, 79 / 128.0f, 31 / 64.0f}), thumbs[1]);

    // Clears the only texel of the second thumb while the first stays, so one empty cell is enough
    // for the error.
    atlas.base.bytes[(31 * 128 + 79) * 4 + 3] = 0;
    // The inner handler checks the text and rethrows. Without the rethrow EXPECT_THROW would see
    // no exception and fail.
    EXPECT_THROW(
        {
            try
            {
                MeasureScrollbarThumbs(atlas);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ("Ostrel scrollbar thumb artwork is empty", e.what());
                throw;
            }
        },
        std::runtime_error);
}

// A resource with no GPU memory behind it: mapping fails and the address is 0. The destructor
// appends the id, which makes the order of release visible.
class CountedResource : public Resource
{
  public:
    CountedResource(std::vector<int>& released, int id) : released_(released), id_(id) {}
    ~CountedResource() override { released_.push_back(id_); }
    const ResourceDesc& desc() const override { return desc_; }
    HRESULT map(std::uint32_t, const Range*, void**) override { return kFail; }
    void unmap(std::uint32_t, const Range*) override {}
    GpuVirtualAddress gpuVirtualAddress() const override { return 0; }

  private:
    std::vector<int>& released_;
    int id_;
    ResourceDesc desc_;
};

TEST(SceneRendererRetireList, ObjectsGoFourFramesAfterTheFrameThatRetiredThem)
{
    // Declared before the renderer so that it outlives any object the renderer still holds at the
    // end.
    std::vector<int> released;
    SceneRenderer renderer;
    // The frame number is set by hand, because an object is kept or released by its distance from
    // the frame in which it was retired.
    renderer.gpu().frameNumber = 10;
    renderer.retireGpuObject(std::make_unique<CountedResource>(released, 1));
    renderer.gpu().frameNumber = 11;
    renderer.retireGpuObject(std::make_unique<CountedResource>(released, 2));
    renderer.retireGpuObject(std::make_unique<CountedResource>(released, 3));
    // 13 - 10 is 3, one frame short, so the purge must keep all three objects.
    renderer.gpu().frameNumber = 13;
    renderer.purgeRetired();
    EXPECT_TRUE(released.empty());
    // Object 1 has now waited 14 - 10 = 4 frames and goes, while the other two stand at 14 - 11 =
    // 3 and stay.
    renderer.gpu().frameNumber = 14;
    renderer.purgeRetired();
    EXPECT_THAT(released, ElementsAre(1));
    EXPECT_EQ(2u, renderer.gpu().retireList.size());
    // Frame 15 releases both objects retired in frame 11, in the order they were handed over.
    renderer.gpu().frameNumber = 15;
    renderer.purgeRetired();
    EXPECT_THAT(released, ElementsAre(1, 2, 3));
}

TEST(DescriptorPools, HandlesGiveTheirSlotBackWhileThePoolLives)
{
    auto pool = std::make_unique<DescriptorPool>();
    // Three entries from 100 in steps of 64: 100, 164 and 228.
    pool->fill(100, 3, 64);
    auto a = pool->acquire();
    auto b = pool->acquire();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(100u, a->slot());
    EXPECT_EQ(164u, b->slot());
    a.reset();
    EXPECT_EQ(100u, pool->acquire()->slot()); // given back, then taken and given back again
    // With b still holding 164, these two take 100 and 228 and empty the pool, so the next acquire
    // gives an empty result and no exception.
    auto c = pool->acquire();
    auto d = pool->acquire();
    ASSERT_TRUE(c && d);
    EXPECT_FALSE(pool->acquire());
    // The handles b, c and d outlive the pool here, so each must be able to tell that it is gone
    // before trying to give its slot back.
    pool.reset();
    EXPECT_FALSE(c->valid());
    c.reset(); // the pool is gone: nothing to give back to
}

} // namespace
} // namespace native
