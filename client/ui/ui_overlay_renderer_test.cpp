#include "client/render/gpu_utilities.h"
#include "client/render/login_pipelines.h"
#include "client/render/retire_list.h"
#include "client/render/test_picture.h"
#include "client/render/textured_quad.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/frame_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/text_wrap.h"
#include "client/ui/ui_overlay_renderer.h"
#include "client/ui/ui_snapshot_build.h"
#include "platform/codepage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

// Picture tests compare with small references this build made, in client/ui/references.
// KORVAN_UPDATE_REFERENCES=1 rewrites them from the pictures drawn (check the new ones by eye).
#ifndef KORVAN_UI_REFERENCES
#error "the test build names the folder of the reference pictures"
#endif

namespace native
{
namespace
{

using namespace platform::gpu;

TEST(NameplateColours, LiftTableAndGeneralRule)
{
    EXPECT_EQ(0x80F2D27Au, LiftNameplateColor(0x80FFFF00));
    EXPECT_EQ(0xFF000000u, LiftNameplateColor(0xFF000000));
    EXPECT_EQ(0xFFF6F3ECu, LiftNameplateColor(0xFFFFFFFF));
    // Any other colour: brightness at least 0.85, saturation at most 0.55, hue kept.
    const std::uint32_t lifted = LiftNameplateColor(0xFF400000);
    EXPECT_EQ(0xFFD9, lifted >> 16); // red: 255 x 0.85 = 216.75
    EXPECT_EQ(0x62u, (lifted >> 8) & 0xFF); // 216.75 x 0.45 = 97.5, away from zero
    EXPECT_EQ((lifted >> 8) & 0xFF, lifted & 0xFF);
}

TEST(DamageNumberColour, KindsAndStylesChooseTheColour)
{
    const struct
    {
        std::uint8_t kind, style;
        std::uint32_t in, out;
    } cases[] = {{2, 0, 0x80FFFFFF, 0x804DA6FF}, {1, 1, 0xFF000000, 0xFFFFD92E}, {0, 1, 0xFF000000, 0xFFFF1818},
                 {0, 0, 0xC0000000, 0xC0FF4038}, {3, 0, 0xFF123456, 0xFF123456}, {6, 0, 0xFF123456, 0xFF123456},
                 {4, 2, 0xFF123456, 0xFF123456}, {5, 0, 0x10000000, 0x104DA6FF}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, DamageNumberColour(c.kind, c.style, c.in)) << int(c.kind) << "/" << int(c.style);
}

TEST(NameplateDistance, LevelsFadeAndKeyHash)
{
    EXPECT_EQ(1, NameplateDistanceLevel(30));
    EXPECT_EQ(2, NameplateDistanceLevel(50));
    EXPECT_EQ(0, NameplateDistanceLevel(25));
    EXPECT_FLOAT_EQ(0.5f, NameplateDistanceFade(75, false));
    EXPECT_FLOAT_EQ(1.0f / 30.0f, NameplateDistanceFade(89, false));
    EXPECT_FLOAT_EQ(1.0f, NameplateDistanceFade(80, true));
    EXPECT_EQ(14695981039346656037ull, NameplateKeyHash(u""));
    // "a" = bytes 0x61 0x00.
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : {0x61, 0x00})
        h = (h ^ b) * 1099511628211ull;
    EXPECT_EQ(h, NameplateKeyHash(u"a"));
    // A key hashed in pieces hashes as the pieces joined.
    EXPECT_EQ(NameplateKeyHash(u"0Ardel"), NameplateKeyHash(u"Ardel", NameplateKeyHash(u"0")));
}

TEST(DeferredQuads, NearerMainLinesKeepTheirOpacityImportantOnesAreNeverDimmed)
{
    auto quad = [](float x, float depth, bool important, bool candidate = true)
    { return DeferredQuad{0, x, 0, 60, 20, {1, 1, 1, 1}, depth, candidate, important, {1, 1, 0, 0}}; };
    std::vector<DeferredQuad> quads{quad(10, 0.9f, false), quad(20, 0.5f, false), quad(200, 0.9f, false),
                                    quad(15, 0.1f, false, false)};
    DimOverlappingQuads(quads);
    EXPECT_FLOAT_EQ(0.3f, quads[0].colour[3]); // farther, overlapping
    EXPECT_FLOAT_EQ(1.0f, quads[1].colour[3]);
    EXPECT_FLOAT_EQ(1.0f, quads[2].colour[3]);
    EXPECT_FLOAT_EQ(1.0f, quads[3].colour[3]); // not a candidate

    quads = {quad(10, 0.9f, true), quad(20, 0.5f, false), quad(30, 0.1f, true)};
    DimOverlappingQuads(quads);
    EXPECT_FLOAT_EQ(1.0f, quads[0].colour[3]);
    EXPECT_FLOAT_EQ(0.3f, quads[1].colour[3]); // blocked by the important ones
    EXPECT_FLOAT_EQ(1.0f, quads[2].colour[3]);
}

// A camera at (0, 0, -10) looking along +z with a 90-degree vertical field of view.
std::array<float, 16> View()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
}
std::array<float, 16> Projection(float aspect)
{
    const float n = 0.1f, f = 200.0f;
    return {1.0f / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
}

TEST(ProjectToScreen, CentreEdgesAndBehind)
{
    const auto v = View(), p = Projection(2.0f);
    const auto centre = ProjectToScreen({0, 0, 0}, v, p, 200, 100);
    ASSERT_TRUE(centre);
    EXPECT_FLOAT_EQ(100, centre->x);
    EXPECT_FLOAT_EQ(50, centre->y);
    const auto top = ProjectToScreen({0, 10, 0}, v, p, 200, 100);
    EXPECT_NEAR(0, top->y, 1e-3);
    EXPECT_FALSE(ProjectToScreen({0, 0, -20}, v, p, 200, 100));
}

// A sign is found by actor id, the own one by its flag alone; an empty title shows none. The
// anchor moves two units toward the eye; an eye on the anchor, a point behind the camera or a
// plate wholly off the viewport draws nothing, a plate reaching partly in is drawn.
TEST(ShopSigns, FoundByOwnerAndPlacedAboveTheAnchor)
{
    const std::vector<ShopSignEntry> signs{{7, false, u"Cheap swords"}, {9, false, u""}, {55, true, u"Mine"}};
    ASSERT_NE(FindShopSign(signs, 7, false), nullptr);
    EXPECT_EQ(FindShopSign(signs, 7, false)->title, u"Cheap swords");
    EXPECT_EQ(FindShopSign(signs, 9, false), nullptr);
    EXPECT_EQ(FindShopSign(signs, 8, false), nullptr);
    ASSERT_NE(FindShopSign(signs, 1234, true), nullptr);
    EXPECT_EQ(FindShopSign(signs, 1234, true)->title, u"Mine");

    const auto v = View(), p = Projection(2.0f);
    const std::array<float, 3> eye{0, 0, -10};
    const auto place = PlaceShopSign({0, 0, 0}, eye, v, p, 40, 200, 100);
    ASSERT_TRUE(place);
    EXPECT_FLOAT_EQ(place->textLeft, 80);
    EXPECT_FLOAT_EQ(place->textTop, 25);
    EXPECT_FLOAT_EQ(place->plateX, 69.5f);
    EXPECT_FLOAT_EQ(place->plateY, 14.5f);
    EXPECT_FLOAT_EQ(place->plateWidth, 60);
    EXPECT_FLOAT_EQ(place->plateHeight, 30);
    EXPECT_GT(place->depth, 0.0f);
    EXPECT_LT(place->depth, 1.0f);

    EXPECT_FALSE(PlaceShopSign(eye, eye, v, p, 40, 200, 100));
    EXPECT_FALSE(PlaceShopSign({0, 0, -20}, eye, v, p, 40, 200, 100));
    // Far to the right: the plate starts beyond the right edge; nearer it reaches in partly.
    EXPECT_FALSE(PlaceShopSign({30, 0, 0}, eye, v, p, 40, 200, 100));
    const auto edge = PlaceShopSign({18.0f, 0, 0}, eye, v, p, 40, 200, 100);
    ASSERT_TRUE(edge);
    EXPECT_LT(edge->plateX, 200.0f);
    EXPECT_GT(edge->plateX + edge->plateWidth, 200.0f);
}

// The overlays drawn through the main scene shader's overlay pixel shader with alpha blending,
// as the renderer's overlay pipeline draws them, into a small picture that is read back.
class OverlayPictureTest : public ::testing::Test
{
  protected:
    static constexpr std::uint32_t kSlots = 256;

    void SetUp() override
    {
        shaders = LoginShaders::CompileAll();
        root = test::CreateUnskinnedRootSignature(*gpu.device);
        GraphicsPipelineStateDesc d;
        d.rootSignature = root.get();
        d.vs = &shaders.vertex("VSMain", false);
        d.ps = &shaders.pixel("PSOverlay");
        d.inputLayout = BaseInputLayout();
        d.rasterizer.cullMode = CullMode::None;
        d.depthStencil.depthEnable = false;
        d.depthStencil.depthWrite = false;
        d.blend[0].blendEnable = true;
        d.blend[0].srcBlend = Blend::SrcAlpha;
        d.blend[0].destBlend = Blend::InvSrcAlpha;
        d.blend[0].srcBlendAlpha = Blend::One;
        d.blend[0].destBlendAlpha = Blend::InvSrcAlpha;
        d.rtvFormats[0] = Format::R8G8B8A8Unorm;
        ASSERT_EQ(kOk, gpu.device->createGraphicsPipelineState(d, overlay));

        struct Vertex
        {
            float x, y, z;
            std::uint32_t colour;
            float u, v;
        };
        const Vertex quad[] = {
            {0, 0, 0, ~0u, 0, 0}, {1, 0, 0, ~0u, 1, 0}, {1, 1, 0, ~0u, 1, 1}, {0, 1, 0, ~0u, 0, 1}};
        const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        std::vector<std::uint8_t> v(sizeof quad), i(sizeof indices);
        std::memcpy(v.data(), quad, sizeof quad);
        std::memcpy(i.data(), indices, sizeof indices);
        mesh = CreateStaticMeshBuffers(*gpu.device, v, i);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, kSlots, true}, heap));
        increment = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        // Slot 0 white, slot 1 the digit atlas (white here), the rest for the overlays.
        for (std::uint32_t slot = 0; slot < 2; ++slot)
        {
            textures.push_back(CreateSceneTexture(*gpu.device, test::SolidTexture(slot ? 256 : 1, slot ? 32 : 1,
                                                                                  {255, 255, 255, 255}),
                                                  {heap->cpuStart().ptr + slot * std::uintptr_t(increment)}));
            RecordTextureUpload(*gpu.list, textures.back());
        }
        pool.fill(2, kSlots - 2, 1);

        quadRenderer.descriptors.sceneHeap = heap.get();
        quadRenderer.descriptors.descriptorIncrement = increment;
        quadRenderer.overlayPipeline = overlay.get();
        quadRenderer.unitQuadVertices = mesh.vertexView;
        quadRenderer.unitQuadIndices = mesh.indexView;
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    UiDrawDevice device()
    {
        UiDrawDevice d;
        d.device = gpu.device.get();
        d.heap = heap.get();
        d.descriptorIncrement = increment;
        d.pool = &pool;
        d.retireList = &retired;
        d.frameNumber = &frameNumber;
        d.quad = &quadRenderer;
        d.solidSlot = 0;
        d.digitAtlasSlot = 1;
        d.view = &view;
        d.projection = &projection;
        return d;
    }

    void beginFrame(std::uint32_t w, std::uint32_t h)
    {
        width = w;
        height = h;
        projection = Projection(static_cast<float>(w) / static_cast<float>(h));
        picture.create(*gpu.device, w, h, false);
        picture.begin(*gpu.list, {0.12f, 0.16f, 0.22f, 1}); // a dusky blue stands for the world
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        quadRenderer.descriptors.lastBoundHeap = nullptr;
        snapshot.cameraEye = {0, 0, -10};
        snapshot.inWorld = true;
    }

    // Reads the picture back and compares it with its reference (or rewrites the reference).
    std::vector<std::uint8_t> finish(const std::string& name)
    {
        gpu.runAndWait();
        std::vector<std::uint8_t> rgba = picture.read(gpu);
        std::vector<std::uint8_t> rgb;
        for (std::size_t p = 0; p < rgba.size(); p += 4)
            rgb.insert(rgb.end(), rgba.begin() + p, rgba.begin() + p + 3);
        const std::filesystem::path file = std::filesystem::path(KORVAN_UI_REFERENCES) / (name + ".ppm");
        const char* update = std::getenv("KORVAN_UPDATE_REFERENCES");
        if (update != nullptr && std::string(update) == "1")
        {
            std::ofstream out(file, std::ios::binary);
            out << "P6\n" << width << " " << height << "\n255\n";
            out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            return rgba;
        }
        std::ifstream in(file, std::ios::binary);
        EXPECT_TRUE(in) << "missing reference " << file << " (KORVAN_UPDATE_REFERENCES=1 writes it)";
        if (!in)
            return rgba;
        std::string magic;
        std::uint32_t w = 0, h = 0, maxValue = 0;
        in >> magic >> w >> h >> maxValue;
        in.get();
        EXPECT_EQ("P6", magic);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        std::vector<std::uint8_t> reference(std::size_t(w) * h * 3);
        in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size()));
        if (reference.size() != rgb.size())
            return rgba;
        // A small tolerance: a few steps per channel, and a few stray pixels at glyph edges.
        std::size_t off = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(int(rgb[i + c]) - int(reference[i + c])) > 6)
                {
                    ++off;
                    break;
                }
        EXPECT_LE(off, rgb.size() / 3 / 200) << name << ": " << off << " pixels differ from the reference";
        return rgba;
    }

    // Pixels whose colour is close to the given RGB.
    std::size_t countNear(const std::vector<std::uint8_t>& rgba, std::array<int, 3> rgb, int tolerance) const
    {
        std::size_t n = 0;
        for (std::size_t p = 0; p < rgba.size(); p += 4)
            if (std::abs(rgba[p] - rgb[0]) <= tolerance && std::abs(rgba[p + 1] - rgb[1]) <= tolerance &&
                std::abs(rgba[p + 2] - rgb[2]) <= tolerance)
                ++n;
        return n;
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    std::unique_ptr<PipelineState> overlay;
    StaticMeshBuffers mesh;
    std::unique_ptr<DescriptorHeap> heap;
    std::uint32_t increment = 0;
    std::vector<PendingTextureUpload> textures;
    DescriptorPool pool;
    RetireList retired;
    std::uint64_t frameNumber = 10;
    QuadRenderer quadRenderer;
    std::array<float, 16> view = View();
    std::array<float, 16> projection{};
    test::TestPicture picture;
    std::uint32_t width = 0, height = 0;
    UiFrameSnapshot snapshot;
};

TEST_F(OverlayPictureTest, WrappedTextsWithAKoreanLine)
{
    beginFrame(192, 96);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    ActorNameFont font(13);
    const WrappedText wrapped = WrapTextLines(
        "The gate of {c0}Ardel{/c} opens at dawn; bring {c1}three{/c} torches.",
        [&](std::string_view t) { return font.measureWidth(platform::Utf8ToUtf16(t)); }, {150, false});
    ASSERT_GE(wrapped.lines.size(), 2u);
    std::vector<UiTextItem> items;
    std::int32_t y = 4;
    for (const WrappedLine& line : wrapped.lines)
    {
        UiTextItem item;
        item.text = platform::Utf8ToUtf16(line.text);
        item.position = {6, y};
        items.push_back(item);
        y += 16;
    }
    UiTextItem korean;
    korean.text = u"\uC548\uB155\uD558\uC138\uC694 Korvan";
    korean.position = {6, y + 4};
    korean.colour = {1.0f, 0.85f, 0.3f, 1.0f};
    korean.shadow = true;
    items.push_back(korean);
    UiTextItem centred;
    centred.text = u"centred";
    centred.centred = true;
    centred.position = {0, y + 24};
    items.push_back(centred);
    ui.drawTextItems(*gpu.list, items, width, height);
    ui.drawTextItems(*gpu.list, items, width, height); // drawn again: no new raster
    EXPECT_EQ(items.size(), ui.textRasterCount());
    const auto pixels = finish("wrapped_texts");
    EXPECT_GT(countNear(pixels, {255, 255, 255}, 40), 150u);
    EXPECT_GT(countNear(pixels, {255, 217, 77}, 40), 40u); // the Korean line's yellow
}

// Nameplates in each style: the own name with two title lines, a nearby player and an item on
// the ground.
void DrawNameplateScene(UiOverlayRenderer& ui, UiFrameSnapshot& snapshot, CommandList& list)
{
    snapshot.ownName = u"Aldric";
    snapshot.ownNameColour = 0xFF00FF00;
    snapshot.playerPosition = {-2.5f, -1.5f, 0};
    snapshot.entityTextRowsB.push_back({0, 1, u"Guild", 0xFFFFFF00});
    snapshot.claimNotices.push_back({0, 1, u"Reward", 0xFF8CBCFF});
    UiNearbyPlayer other;
    other.state.position = {13.0f, 3.0f, 5.0f};
    other.name = u"\uD55C\uBE5B";
    other.nameColour = 0xFFFF0000;
    other.hostile = true;
    other.hp = 30;
    other.maxHp = 120;
    snapshot.nearbyPlayers[7] = other;
    // Health bars over the own character (bit 0) and over hostile players (bit 3).
    snapshot.overheadHpBars = 0x9;
    snapshot.ownHpKnown = true;
    snapshot.ownHp = 80;
    snapshot.ownMaxHp = 100;
    snapshot.groundDropRows.push_back({{0.5f, -3.5f, -2.0f}, true, false, 0xFFFFD700, u"Gold"});
    ui.deferQuads = true;
    ui.drawActorNameplates(list, snapshot);
    ui.flushDeferredQuads(list);
}

TEST_F(OverlayPictureTest, NameplatesInTheirThreeStyles)
{
    const char* names[] = {"nameplates_original", "nameplates_modern", "nameplates_high_readability"};
    std::vector<std::vector<std::uint8_t>> pictures;
    for (std::uint8_t style = 0; style < 3; ++style)
    {
        SCOPED_TRACE(names[style]);
        snapshot = UiFrameSnapshot{};
        beginFrame(200, 120);
        UiOverlayRenderer ui(device());
        ui.beginFrame(width, height, 1.0f, {style, 150});
        DrawNameplateScene(ui, snapshot, *gpu.list);
        EXPECT_EQ(style != 0, ui.nameplateCacheSize() != 0);
        if (style != 0)
        {
            EXPECT_FLOAT_EQ(20.0f / 13.0f, ui.nameplateScale()); // 13 x 1.5 rounded
        }
        EXPECT_TRUE(ui.deferredQuads().empty());
        pictures.push_back(finish(names[style]));
    }
    // The Original style draws the given green; the modern ones its lifted form.
    EXPECT_GT(countNear(pictures[0], {0, 255, 0}, 30), 20u);
    EXPECT_GT(countNear(pictures[1], {0x8F, 0xE6, 0xA0}, 30), 20u);
    EXPECT_EQ(0u, countNear(pictures[1], {0, 255, 0}, 30));
    EXPECT_NE(pictures[1], pictures[2]);
    for (const auto& picture : pictures)
    {
        EXPECT_GT(countNear(picture, {60, 200, 80}, 3), 20u); // the own bar
        EXPECT_GT(countNear(picture, {220, 60, 50}, 3), 5u);  // the hostile player's bar
    }
}

// The options' name switches take the own and the other players' nameplates away with their
// bars, the ground items keep theirs; hidden damage numbers empty the hit numbers and texts.
TEST_F(OverlayPictureTest, TheNameSwitchesOfTheOptionsTakeTheNameplatesAway)
{
    beginFrame(200, 120);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {0, 150});
    snapshot.damageNumbers.emplace_back();
    snapshot.floatingTexts.emplace_back();
    ApplyNameplateSwitches({false, false, true, true}, snapshot);
    EXPECT_TRUE(snapshot.damageNumbers.empty());
    EXPECT_TRUE(snapshot.floatingTexts.empty());
    EXPECT_TRUE(snapshot.optionFlags2[3]);
    DrawNameplateScene(ui, snapshot, *gpu.list);
    const auto pixels = finish("nameplates_switched_off");
    EXPECT_EQ(0u, countNear(pixels, {0, 255, 0}, 30));   // the own name
    EXPECT_EQ(0u, countNear(pixels, {255, 0, 0}, 30));   // the other player's
    EXPECT_EQ(0u, countNear(pixels, {60, 200, 80}, 3));  // the own bar
    EXPECT_EQ(0u, countNear(pixels, {220, 60, 50}, 3));  // the hostile player's bar
    EXPECT_GT(countNear(pixels, {255, 215, 0}, 30), 5u); // the gold on the ground
}

// A monster's name shows while the pointer is on it, in its level's colour against the
// character's; another's stays hidden, both keep their health bars; an NPC is named in yellow
// under its service title in cyan.
TEST_F(OverlayPictureTest, MonsterNamesUnderThePointerAndNpcNames)
{
    beginFrame(200, 120);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {0, 150});
    snapshot.statusLevel = 10;
    snapshot.statusLevelKnown = true;
    snapshot.monsterLevelColour = &MonsterLevelColour;
    snapshot.overheadHpBars = 8; // the monsters' bars
    UiEntityNameplate pointed;
    pointed.monster = true;
    pointed.id = 1;
    pointed.name = u"Slime";
    pointed.position = {-4.0f, -2.0f, 0};
    pointed.level = 10; // the character's own: green
    pointed.hp = 30;
    pointed.maxHp = 120;
    UiEntityNameplate unpointed = pointed;
    unpointed.id = 2;
    unpointed.nameShown = false;
    unpointed.position = {4.0f, -2.0f, 0};
    unpointed.level = 18; // would be magenta
    UiEntityNameplate keeper;
    keeper.id = 3;
    keeper.name = u"Keeper";
    keeper.title = u"Smith";
    keeper.position = {0, 3.0f, 0};
    snapshot.entityNameplates = {pointed, unpointed, keeper};
    ui.drawActorNameplates(*gpu.list, snapshot);
    const auto pixels = finish("monster_and_npc_names");
    EXPECT_GT(countNear(pixels, {0, 255, 0}, 30), 20u);   // the pointed monster's level green
    EXPECT_EQ(countNear(pixels, {255, 0, 255}, 30), 0u);  // no name over the other
    EXPECT_GT(countNear(pixels, {220, 60, 50}, 3), 20u);  // both bars
    EXPECT_GT(countNear(pixels, {255, 255, 0}, 30), 20u); // the NPC's yellow name
    EXPECT_GT(countNear(pixels, {0, 255, 255}, 30), 10u); // its cyan title
}

// Actors behind the camera get no nameplate, and their texts are not even made.
TEST_F(OverlayPictureTest, NamesBehindTheCameraAreNotMade)
{
    beginFrame(200, 120);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {0, 150});
    snapshot.optionFlags2[2] = true; // the players' names
    UiEntityNameplate front;
    front.id = 3;
    front.name = u"Keeper";
    front.position = {0, 3.0f, 0};
    UiEntityNameplate behind = front;
    behind.id = 4;
    behind.name = u"Porter";
    behind.title = u"Of the gate";
    behind.position = {0, 3.0f, -20.0f};
    snapshot.entityNameplates = {front, behind};
    UiNearbyPlayer player;
    player.state.position = {1.0f, -2.0f, -15.0f};
    player.name = u"Brin";
    snapshot.nearbyPlayers[9001] = player;
    snapshot.entityTextRowsA.push_back({9001, 0, u"Guild of the Brook", 0xFFFFFFFF});
    ui.drawActorNameplates(*gpu.list, snapshot);
    gpu.runAndWait();
    EXPECT_EQ(1u, ui.textTextureCount()); // the keeper's name alone
}

// A stall holder's title on its dark plate above its name, in the title's yellow-green.
TEST_F(OverlayPictureTest, ShopSignOverAStallHolder)
{
    beginFrame(200, 120);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 150});
    UiNearbyPlayer holder;
    holder.state.position = {0.0f, -2.0f, 5.0f};
    holder.name = u"Brin";
    holder.nameColour = 0xFFFFFFFF;
    snapshot.nearbyPlayers[9001] = holder;
    snapshot.shopSigns.push_back({9001, false, u"Fine blades"});
    snapshot.shopSigns.push_back({9002, false, u"Nobody here"});
    ui.deferQuads = true;
    ui.drawActorNameplates(*gpu.list, snapshot);
    ui.flushDeferredQuads(*gpu.list);
    const std::vector<std::uint8_t> picture = finish("shop_sign");
    EXPECT_GT(countNear(picture, {204, 255, 102}, 40), 10u); // the title
    EXPECT_GT(countNear(picture, {30, 35, 44}, 6), 200u);    // its plate over the dusk
}

TEST_F(OverlayPictureTest, FloatingNumbersAndASpeechBubble)
{
    beginFrame(200, 120);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    snapshot.playerPosition = {-4, -2, 0};
    snapshot.entityNameRows.push_back({1, true, u"Well met!"});
    snapshot.entityNameRows.push_back({9, false, u"not drawn"}); // no such player
    snapshot.floatingTexts.push_back({{5.0f, 1.0f, 0}, 0, 0, 1.0f, 0xFFFF4038, false, false, "1284"});
    snapshot.floatingTexts.push_back({{5.0f, -2.0f, 0}, 0, 0, 0.8f, 0xFF4DA6FF, false, true, "x3"});
    // A two-digit hit of kind 1 (yellow whatever its quads say), a world unit wide per digit.
    UiDamageNumberRow hit{1, 0, {}};
    for (int digit = 0; digit < 2; ++digit)
        hit.quads.push_back({{2.0f, 3.0f, 0}, -1.0f + digit, float(digit), -0.6f, 0.6f, 0.0f, 0.05f, 0xFFFFFFFF});
    snapshot.damageNumbers.push_back(hit);
    ui.drawWorldNameplates(*gpu.list, snapshot);
    const auto pixels = finish("floating_numbers_and_bubble");
    EXPECT_GT(countNear(pixels, {255, 64, 56}, 40), 30u);  // the red number
    EXPECT_GT(countNear(pixels, {77, 166, 255}, 40), 10u); // the heavy blue text
    EXPECT_GT(countNear(pixels, {255, 217, 46}, 4), 60u);  // the damage number's yellow quads
    EXPECT_GT(countNear(pixels, {60, 63, 67}, 4), 200u);  // the bubble's grey box over the blue
    EXPECT_EQ(1u, ui.textTextureCount());                  // only the spoken line of the own character
}

TEST_F(OverlayPictureTest, NameplateTexturesAreFoundAgainByTheirTextFormatAndCell)
{
    beginFrame(64, 32);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    ASSERT_TRUE(ui.refreshNameplateFormats(height));
    TextTexture* line = ui.nameplateLineTexture(u"Ardel", 0);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(line, ui.nameplateLineTexture(u"Ardel", 0));
    TextTexture* decorated = ui.nameplateLineTexture(u"Ardel", 3);
    ASSERT_NE(nullptr, decorated);
    EXPECT_NE(line, decorated);
    EXPECT_EQ(decorated, ui.nameplateLineTexture(u"Ardel", 3));
    EXPECT_NE(line, ui.nameplateLineTexture(u"Arde", 0));
    TextTexture* glyph = ui.nameplateSymbolTexture(u'7', 20);
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ(glyph, ui.nameplateSymbolTexture(u'7', 20));
    EXPECT_NE(glyph, ui.nameplateSymbolTexture(u'8', 20));
    EXPECT_NE(glyph, ui.nameplateSymbolTexture(u'7', 21));
    EXPECT_EQ(glyph->text, u"7");
    EXPECT_EQ(6u, ui.nameplateCacheSize());
}

// A text's nameplate lines are answered from what the text keeps while the entries stay in the
// cache: such an answer counts as a use, and one whose entry left the cache is found anew.
TEST_F(OverlayPictureTest, ATextsKeptNameplateLinesStandWhileTheirEntriesStayCached)
{
    beginFrame(64, 32);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    ASSERT_TRUE(ui.refreshNameplateFormats(height));
    frameNumber = 1000;
    TextTexture* text = ui.getTextTexture(u"Ardel");
    ASSERT_NE(nullptr, text);
    TextTexture* line = ui.nameplateLineTexture(*text, 0);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(line, ui.nameplateLineTexture(u"Ardel", 0));
    EXPECT_EQ(line, ui.nameplateLineTexture(*text, 0));
    TextTexture* decorated = ui.nameplateLineTexture(*text, 3);
    EXPECT_EQ(decorated, ui.nameplateLineTexture(u"Ardel", 3));
    EXPECT_NE(line, decorated);
    EXPECT_EQ(nullptr, ui.nameplateLineTexture(*text, 6));

    frameNumber = 1100;
    EXPECT_EQ(line, ui.nameplateLineTexture(*text, 0)); // a use of the kept line
    frameNumber = 1150;
    ui.trimNameplateCache(false);
    EXPECT_EQ(1u, ui.nameplateCacheSize()); // the decorated line went, the used one stays
    EXPECT_EQ(line, ui.nameplateLineTexture(*text, 0));
    ASSERT_NE(nullptr, ui.nameplateLineTexture(*text, 3));
    EXPECT_EQ(2u, ui.nameplateCacheSize()); // the decorated line is made again
    ui.trimNameplateCache(true);
    EXPECT_EQ(0u, ui.nameplateCacheSize());
    ASSERT_TRUE(ui.refreshNameplateFormats(height));
    ASSERT_NE(nullptr, ui.nameplateLineTexture(*text, 0));
    EXPECT_EQ(1u, ui.nameplateCacheSize());
    ui.evictAll();
    gpu.runAndWait();
}

TEST_F(OverlayPictureTest, TextTexturesAreCachedTrimmedAndRetired)
{
    beginFrame(64, 32);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    const std::size_t freeBefore = pool.freeList->size();
    TextTexture* first = ui.getTextTexture(u"Ardel");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, ui.getTextTexture(u"Ardel"));
    EXPECT_EQ(1u, ui.textRasterCount());
    EXPECT_EQ(nullptr, ui.getTextTexture(u""));
    ui.drawTextTexture(*gpu.list, *first, 1, 1, 0xFFFFFFFF, width, height);
    frameNumber += 120;
    ui.trimTextTextureCache();
    EXPECT_EQ(1u, ui.textTextureCount()); // used 120 frames ago: stays
    frameNumber += 1;
    ui.trimTextTextureCache();
    EXPECT_EQ(0u, ui.textTextureCount());
    EXPECT_GE(retired.size(), 2u); // the staging buffer and the texture wait for their frame

    // At scale 2 texts are rendered twice as large and drawn at their unscaled size.
    TextTexture* plain = ui.getTextTexture(u"Scale");
    const std::uint32_t plainWidth = plain->width;
    ui.applyInterfaceScale(2.0f);
    EXPECT_EQ(0u, ui.textTextureCount());
    TextTexture* scaled = ui.getTextTexture(u"Scale");
    EXPECT_NEAR(plainWidth, scaled->width, 3u);
    ui.applyInterfaceScale(1.0f);
    EXPECT_EQ(0u, ui.textTextureCount());
    gpu.runAndWait();
    retired.releaseCompleted(frameNumber + 4);
    EXPECT_EQ(freeBefore, pool.freeList->size()); // every slot back in the pool
}

TEST_F(OverlayPictureTest, EachTextGetsItsOwnTextureWhateverTheFrameBeforeAskedInItsPlace)
{
    beginFrame(64, 32);
    // The same frames with texts asked for alone and named by serials (one per text).
    for (const bool named : {false, true})
    {
        SCOPED_TRACE(named ? "named by serials" : "by text alone");
        UiOverlayRenderer ui(device());
        ui.beginFrame(width, height, 1.0f, {1, 100});
        const auto serialOf = [named](std::u16string_view text) -> std::uint64_t
        { return named ? 100 + text.front() : 0; };
        struct Frame
        {
            const char* what;
            std::function<void()> before;
            std::vector<std::u16string_view> texts;
            std::uint64_t rasters; // after the frame
        };
        const std::vector<Frame> frames{
            {"first", [] {}, {u"Ardel", u"Brin", u"Cato"}, 3},
            {"swapped", [] {}, {u"Brin", u"Ardel", u"Cato"}, 3},
            {"fewer", [] {}, {u"Ardel"}, 3},
            {"more", [] {}, {u"Ardel", u"Brin", u"Cato", u"Dax"}, 4},
            {"after all went idle",
             [&]
             {
                 frameNumber += kTextTextureIdleFrames + 1;
                 ui.trimTextTextureCache();
             },
             {u"Ardel", u"Brin"},
             6},
            {"at another scale", [&] { ui.applyInterfaceScale(2.0f); }, {u"Ardel", u"Brin"}, 8},
            {"after an eviction", [&] { ui.evictAll(); }, {u"Brin", u"Ardel"}, 10},
        };
        for (const Frame& f : frames)
        {
            SCOPED_TRACE(f.what);
            ++frameNumber;
            f.before();
            for (const std::u16string_view text : f.texts)
            {
                const TextTexture* texture = ui.getTextTexture(text, serialOf(text));
                ASSERT_NE(nullptr, texture);
                EXPECT_EQ(text, texture->text);
            }
            EXPECT_EQ(f.rasters, ui.textRasterCount());
        }
        ui.evictAll();
    }
    gpu.runAndWait();
}

TEST_F(OverlayPictureTest, TextTexturesGoOnceIdleTooLongWhateverTheOrderOfTheirUses)
{
    beginFrame(64, 32);
    // The same uses of the text cache and of the nameplate cache (each trims by its own span).
    for (const bool nameplates : {false, true})
    {
        SCOPED_TRACE(nameplates ? "nameplate cache" : "text cache");
        UiOverlayRenderer ui(device());
        ui.beginFrame(width, height, 1.0f, {1, 100});
        ASSERT_TRUE(ui.refreshNameplateFormats(height));
        const auto use = [&](std::uint64_t frame, std::u16string_view text)
        {
            frameNumber = frame;
            ASSERT_NE(nullptr, nameplates ? ui.nameplateLineTexture(text, 0) : ui.getTextTexture(text));
        };
        const auto trimmedAt = [&](std::uint64_t frame)
        {
            frameNumber = frame;
            if (nameplates)
                ui.trimNameplateCache(false);
            else
                ui.trimTextTextureCache();
            return nameplates ? ui.nameplateCacheSize() : ui.textTextureCount();
        };
        use(1000, u"Early");
        use(1100, u"Late");
        EXPECT_EQ(2u, trimmedAt(1120));
        EXPECT_EQ(1u, trimmedAt(1121)); // "Early" idle for 121 frames
        EXPECT_EQ(1u, trimmedAt(1150));
        use(1200, u"Late");
        EXPECT_EQ(1u, trimmedAt(1221)); // used again at 1200
        EXPECT_EQ(0u, trimmedAt(1321));
        // Under a frame count that went back (another renderer's), a text used after it goes.
        use(1995, u"Before");
        use(2000, u"After");
        EXPECT_EQ(2u, trimmedAt(2000));
        EXPECT_EQ(1u, trimmedAt(1998));
        ui.evictAll();
    }
    gpu.runAndWait();
}

TEST_F(OverlayPictureTest, BeamsAndTheCursorLabel)
{
    beginFrame(160, 96);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    snapshot.groundDropRows.push_back({{-1, -2, -5}, false, true, 0xFFF2C14E, u""});
    snapshot.groundDropRows.push_back({{0, -2, -9.7f}, false, true, 0xFFFF0000, u""}); // 0.3 in front: none
    snapshot.mapName = u"Ardel";
    snapshot.optionFlags2[0] = true;
    snapshot.mousePosition = {90, 80};
    ui.drawGroundItemBeams(*gpu.list, snapshot);
    ui.drawCursorLabel(*gpu.list, snapshot);
    const auto pixels = finish("beams_and_cursor_label");
    EXPECT_GT(countNear(pixels, {255, 255, 255}, 30), 20u); // the label's text
    EXPECT_EQ(0u, countNear(pixels, {255, 0, 0}, 60));
    picture.expectRgb(pixels, 90, 62, {0x10, 0x10, 0x10}); // the label's border
}

TEST(SpreadEdgeMarkers, PushesAlongTheEdgeAndClampsIntoTheMargin)
{
    // Two markers on the right edge close together: the second moves down one step.
    std::vector<EdgeMarkerItem> items{{1, 1, 5, 190, 50, 0, 0}, {1, 2, 6, 190, 55, 0, 1}, {1, 3, 7, 100, 2, 0, 2}};
    SpreadEdgeMarkers(items, 70, 26, 200, 100, 30);
    EXPECT_FLOAT_EQ(170, items[0].x); // clamped
    EXPECT_FLOAT_EQ(50, items[0].y);
    EXPECT_FLOAT_EQ(70, items[1].y - 0); // 50 + 26 = 76, clamped to 70
    EXPECT_FLOAT_EQ(30, items[2].y);     // top edge: clamped into the margin
    EXPECT_FLOAT_EQ(100, items[2].x);
}

TEST_F(OverlayPictureTest, ScreenEdgeMarkersPointAtMembersOffScreen)
{
    beginFrame(320, 192);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    snapshot.partyMarkerCount = 2;
    snapshot.playerPosition = {0, 0, 0};
    snapshot.partyMarkers = {{1, 11, {60, 0, 10}, u"Brin"},      // far right
                             {2, 12, {0, 0, -30}, u""},          // behind the camera
                             {0, 13, {-5, 40, 10}, u"Wyvern"},  // above
                             {1, 14, {0, 30, 0}, u"onscreen?"}}; // 30 up at 10 deep: above the top
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    const std::vector<EdgeMarkerItem>& items = ui.edgeMarkers();
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ(0, items[0].kind); // sorted by kind, then distance
    EXPECT_EQ(13, items[0].entityId);
    EXPECT_EQ(12, items[3].entityId);
    EXPECT_NEAR(3.14159f, std::fabs(items[3].angle), 1e-3); // straight behind: pointing down
    EXPECT_FLOAT_EQ(30.0f, items[3].distance);
    EXPECT_EQ(14, items[1].entityId);
    EXPECT_FLOAT_EQ(0.0f, items[1].distance); // ground distance: height does not count
    finish("screen_edge_markers");

    // Hysteresis: a member just inside the border stays a marker while it was one.
    beginFrame(320, 192);
    snapshot.partyMarkers = {{1, 11, {0.95f * 20 * 320 / 192, 0, 10}, u"Brin"}}; // nx = 0.95
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    EXPECT_EQ(1u, ui.edgeMarkers().size());
    snapshot.partyMarkers[0].entityId = 15; // a new id at the same place is on screen
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    EXPECT_TRUE(ui.edgeMarkers().empty());
    snapshot.partyMarkerCount = 0;
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    gpu.runAndWait();
}

TEST_F(OverlayPictureTest, PlayersOfTheOtherCountryNearbyAreMarkedAtTheirSettingOnly)
{
    beginFrame(320, 192);
    UiOverlayRenderer ui(device());
    ui.beginFrame(width, height, 1.0f, {1, 100});
    snapshot.playerPosition = {0, 0, 0};
    // Off screen behind the camera: five of the other country within 60 units, one beyond, one
    // of the own country; a hidden one the player has targeted.
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        UiNearbyPlayer& enemy = snapshot.nearbyPlayers[20 + i];
        enemy.otherCountry = true;
        enemy.state.position = {static_cast<float>(i), 0, -10.0f - static_cast<float>(i)};
    }
    snapshot.nearbyPlayers[30].otherCountry = true;
    snapshot.nearbyPlayers[30].state.position = {0, 0, -61};
    snapshot.nearbyPlayers[31].state.position = {0, 0, -12};
    snapshot.nearbyPlayers[32].otherCountry = true;
    snapshot.nearbyPlayers[32].hidden = true;
    snapshot.nearbyPlayers[32].state.position = {0, 0, -20};
    snapshot.partyMarkers = {{0, 32, {0, 0, -20}, u"Hidden"}};

    snapshot.partyMarkerCount = 2;
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    EXPECT_TRUE(ui.edgeMarkers().empty()); // the hidden target is not pointed at either

    snapshot.partyMarkerCount = 3;
    ui.drawScreenEdgeMarkers(*gpu.list, snapshot);
    const std::vector<EdgeMarkerItem>& items = ui.edgeMarkers();
    ASSERT_EQ(4u, items.size()); // at most four enemies, the nearest
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(4, items[i].kind);
        EXPECT_EQ(static_cast<std::int32_t>(20 + i), items[i].entityId);
    }
    gpu.runAndWait();
}

} // namespace
} // namespace native
