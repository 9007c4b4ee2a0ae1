/*
 * Draws a small modern scene on a test GPU and checks its pixels, then checks the culling, grass
 * reach and instance transform functions with plain numbers. The drawing test builds a flat
 * terrain and a turning roof, sends them through DrawingTestRig::frame, and samples the returned
 * picture where chosen world points land. The targets, the projection and the pixel lookup share
 * one width and height, so these must change together. The other tests use no device.
 */
#include "client/foundation/matrix_math.h"
#include "client/render/modern_daylight.h"
#include "client/render/modern_scene.h"
#include "client/render/modern_world_resources.h"
#include "client/world/compiled_assets.h"
#include "client/world/modern_terrain.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace native
{
namespace
{

using namespace platform::gpu;

constexpr std::uint32_t kDrawingTestWidth = 160;
constexpr std::uint32_t kDrawingTestHeight = 96;

// Builds a view matrix for row vectors: the axes stand in the columns and the translation in the
// last row. With the eye at (0, 14, -16) looking at (0, 0, 2), z is about (0, -0.61, 0.79) and x
// is (1, 0, 0). Eye and target must differ and must not lie on one vertical line, or normalise
// divides by a zero length.
Matrix4 DrawingTestLookAt(std::array<float, 3> eye, std::array<float, 3> at)
{
    auto normalise = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](std::array<float, 3> a, std::array<float, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto z = normalise({at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]});
    const auto x = normalise(cross({0, 1, 0}, z));
    const auto y = cross(z, x);
    return {{{x[0], y[0], z[0], 0},
             {x[1], y[1], z[1], 0},
             {x[2], y[2], z[2], 0},
             {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

ModernLightingFrame DrawingTestFrame()
{
    ModernLightingFrame frame;
    frame.view = DrawingTestLookAt({0, 14, -16}, {0, 0, 2});
    // Half the vertical opening angle is 0.5 radians, which gives a focal length of about 1.83.
    // The x entry is scaled by 96 / 160 so that shapes keep their proportions on the wide picture.
    const float focalY = 1.0f / std::tan(0.5f);
    const float nearPlane = 0.5f;
    const float farPlane = 120.0f;
    // w takes the view depth z. At z = 0.5 the depth column gives 0, and at z = 120 it gives 120,
    // so after the divide by w the near plane is at 0 and the far plane at 1.
    frame.projection = {{{focalY * kDrawingTestHeight / kDrawingTestWidth, 0, 0, 0},
                         {0, focalY, 0, 0},
                         {0, 0, farPlane / (farPlane - nearPlane), 1},
                         {0, 0, -nearPlane * farPlane / (farPlane - nearPlane), 0}}};
    frame.nearPlane = nearPlane;
    frame.farPlane = farPlane;
    // -1 is not a minute of a day. The shadow test works out its sample point from
    // DefaultModernLightDirection, and the lighting has to use that same direction.
    frame.minuteOfDay = -1;
    return frame;
}

CompiledTexture DrawingTestTexture(std::array<std::uint8_t, 4> texel)
{
    CompiledTexture texture;
    texture.width = texture.height = 4;
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), texel.begin(), texel.end());
    texture.levels = {texels};
    return texture;
}

// Flat ground from -32 to 32 both ways, one earthy layer everywhere; `suppressed` sets the grass
// suppression of the second weight map to full.
ModernTerrain DrawingTestTerrain(bool suppressed)
{
    ModernTerrain terrain;
    terrain.minX = terrain.minZ = -32;
    terrain.maxX = terrain.maxZ = 32;
    // 65 samples one unit apart make 64 quads from -32 to 32. A chunk holds at most 64 quads a
    // side, so this terrain is a single chunk, which the drawing test counts on.
    terrain.side = 65;
    terrain.spacing = 1;
    terrain.heights.assign(65 * 65, 0.0f);
    terrain.weightSide = 8;
    for (int i = 0; i < 64; ++i)
    {
        // The loop fills 64 texels of 4 bytes, the 8 * 8 * 4 = 256 bytes a map must have for the
        // geometry builder to accept it.
        terrain.weights0.insert(terrain.weights0.end(), {255, 0, 0, 0});
        terrain.weights1.insert(terrain.weights1.end(), {0, 0, 0, static_cast<std::uint8_t>(suppressed ? 255 : 0)});
    }
    ModernTerrainLayer layer;
    layer.name = "earth";
    layer.tileSize = 4;
    layer.tint = {1, 1, 1};
    layer.roughnessScale = 1;
    layer.textures = {DrawingTestTexture({150, 120, 90, 255}), DrawingTestTexture({128, 128, 255, 255}),
                      DrawingTestTexture({255, 220, 0, 128})};
    terrain.layers = {layer};
    return terrain;
}

// A square roof two units wide at height 4 over the origin, turning about the vertical through
// its middle.
WorldObjects DrawingTestSpinningRoof()
{
    WorldObjects objects;
    WorldObjectMesh roof;
    roof.name = "roof";
    roof.vertices = {{{-1, 4, -1}, {0, 1, 0}, {0, 0}},
                     {{1, 4, -1}, {0, 1, 0}, {1, 0}},
                     {{1, 4, 1}, {0, 1, 0}, {1, 1}},
                     {{-1, 4, 1}, {0, 1, 0}, {0, 1}}};
    roof.indices = {0, 2, 1, 0, 3, 2};
    // The box is flat, so its bounding radius is half of sqrt(4 + 0 + 4), about 1.41, the distance
    // from the middle to a corner. Turning about the middle keeps the roof inside that sphere.
    roof.boundsMin = {-1, 4, -1};
    roof.boundsMax = {1, 4, 1};
    roof.textures = {DrawingTestTexture({200, 200, 200, 255}), DrawingTestTexture({128, 128, 255, 255}),
                     DrawingTestTexture({255, 128, 0, 0})};
    roof.rotating = true;
    roof.pivot = {0, 4, 0};
    // The axis has length 2 on purpose of no unit length being needed: the transform test below
    // passes (0, 0, 5) and still gets a plain rotation.
    roof.axis = {0, 2, 0};
    roof.speed = 1.5f;
    objects.meshes = {roof};
    objects.instances = {{0, {0, 0, 0}, 0, 1}};
    return objects;
}

// Owns the device, the targets and their views for one picture size. Members are destroyed in
// reverse order, so gpu has to stay first to outlive the resources made from it.
struct DrawingTestRig
{
    TestGpu gpu;
    std::unique_ptr<Resource> destination;
    std::unique_ptr<Resource> frameDepth;
    std::unique_ptr<DescriptorHeap> rtvHeap;
    std::unique_ptr<DescriptorHeap> dsvHeap;

    DrawingTestRig()
    {
        // The target starts in the render target state, and frame names the same state when it
        // reads the picture back. The two must agree.
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::R8G8B8A8Unorm, kDrawingTestWidth,
                                                                    kDrawingTestHeight, 1, kResourceFlagAllowRenderTarget),
                                            kStateRenderTarget, nullptr, destination);
        gpu.device->createCommittedResource(HeapType::Default,
                                            ResourceDesc::Texture2D(Format::D32Float, kDrawingTestWidth,
                                                                    kDrawingTestHeight, 1, kResourceFlagAllowDepthStencil),
                                            kStateDepthWrite, nullptr, frameDepth);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Rtv, 1, false}, rtvHeap);
        gpu.device->createDescriptorHeap({DescriptorHeapType::Dsv, 1, false}, dsvHeap);
        gpu.device->createRenderTargetView(destination.get(), rtvHeap->cpuStart());
        gpu.device->createDepthStencilView(frameDepth.get(), dsvHeap->cpuStart());
    }

    // One modern frame in the scene pass's order: object casters into every cascade, then the
    // terrain and the objects into the surface targets, then the lighting.
    std::vector<std::uint8_t> frame(ModernScene& scene, ModernTerrainRenderer& terrain, ModernObjectRenderer& objects,
                                    const ModernLightingFrame& frame)
    {
        CommandList& list = *gpu.list;
        scene.beginFrame(list, {0.3f, 0.4f, 0.6f, 1});
        // With shadows off the loop ends before the first cascade. A cascade that reports nothing
        // to draw has still been begun, but gets no casters; the terrain is not drawn as a caster
        // here.
        for (std::uint32_t cascade = 0; cascade < 4 && scene.shadowsEnabled(); ++cascade)
        {
            const ShadowCascadeDraw draw = scene.beginShadowCascade(list, cascade, frame);
            if (draw.draw)
                objects.drawShadows(list, draw.viewProjection);
        }
        scene.beginSurfaces(list);
        terrain.draw(list, frame.view, frame.projection);
        objects.draw(list, frame.view, frame.projection);
        scene.light(list, frame);
        scene.finish(list, rtvHeap->cpuStart());
        // Up to this point the commands are merely recorded. They must have run before the target
        // is read.
        gpu.runAndWait();
        return gpu.readTexture(*destination, kStateRenderTarget);
    }

    // The mean brightness of the 5 x 5 pixels around where a world point lands.
    static double BrightnessAround(const std::vector<std::uint8_t>& picture, const ModernLightingFrame& frame,
                                   std::array<float, 3> world)
    {
        // The result is the sum of red, green and blue averaged over 25 pixels, so it runs from 0
        // to 765. The point must lie in front of the eye and land at least two pixels inside the
        // picture, because the indices below are not clamped.
        const Matrix4 m = MultiplyMatrices(frame.view, frame.projection);
        std::array<float, 4> clip{};
        for (std::size_t c = 0; c < 4; ++c)
            clip[c] = world[0] * m[0][c] + world[1] * m[1][c] + world[2] * m[2][c] + m[3][c];
        // Clip y points up while picture rows run down, hence the subtraction for y. The look-at
        // target (0, 0, 2) has clip x and y of 0 and lands near pixel (80, 48).
        const int x = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * kDrawingTestWidth);
        const int y = static_cast<int>((0.5f - clip[1] / clip[3] * 0.5f) * kDrawingTestHeight);
        double sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const std::size_t at =
                    (static_cast<std::size_t>(y + dy) * kDrawingTestWidth + static_cast<std::size_t>(x + dx)) * 4;
                sum += picture[at] + picture[at + 1] + picture[at + 2];
            }
        return sum / 25;
    }
};

TEST(ModernWorldDrawing, TerrainWithGrassNearTheEyeAndASpinningObjectShadowedInTheModernScene)
{
    DrawingTestRig rig;
    ModernScene scene(rig.gpu.device.get());
    scene.createTargets(kDrawingTestWidth, kDrawingTestHeight, 100);
    ASSERT_TRUE(scene.isConfigured());
    // The two grounds differ in the last channel of weights1 alone, which lets the comparison of
    // their pictures below test that channel.
    const std::unique_ptr<ModernTerrainResources> ground = CreateModernTerrainRenderer(*rig.gpu.device, DrawingTestTerrain(false));
    const std::unique_ptr<ModernTerrainResources> bare = CreateModernTerrainRenderer(*rig.gpu.device, DrawingTestTerrain(true));
    const std::unique_ptr<ModernObjectResources> roof = CreateModernObjectRenderer(*rig.gpu.device, DrawingTestSpinningRoof());
    const ModernLightingFrame frame = DrawingTestFrame();

    const std::vector<std::uint8_t> grassy = rig.frame(scene, *ground, *roof, frame);
    EXPECT_EQ(ground->drawnChunks, 1u);
    EXPECT_EQ(roof->drawnObjects, 1u);

    // The spinning roof's middle always covers its centre, whose shadow falls away from the sun.
    const std::array<float, 3> light = DefaultModernLightDirection();
    // The light direction points from the ground to the sun. Going back along it from the roof's
    // middle by 4 / light[1] drops exactly 4 units: a direction of (0.6, 0.8, 0) would give a
    // reach of 5 and a shadow at (-3, 0, 0).
    const float reach = 4.0f / light[1];
    const std::array<float, 3> shaded{-light[0] * reach, 0, -light[2] * reach};
    // A square two units wide covers a circle of radius 1 at whatever angle it stands, so this
    // sample does not depend on how far the roof has turned.
    const double shadow = DrawingTestRig::BrightnessAround(grassy, frame, shaded);
    const double sunlit = DrawingTestRig::BrightnessAround(grassy, frame, {-7, 0, 3});
    EXPECT_GT(sunlit, shadow + 60) << "sunlit " << sunlit << " shadowed " << shadow;
    EXPECT_GT(DrawingTestRig::BrightnessAround(grassy, frame, {0, 4, 0}), 0); // the roof itself

    // With the grass suppressed the same ground is bare: the rows nearest the eye differ.
    const std::vector<std::uint8_t> plain = rig.frame(scene, *bare, *roof, frame);
    std::size_t changed = 0;
    // Rows 64 to 95 hold 32 * 160 = 5120 pixels. More than a quarter of them, 1280, must differ in
    // red or green.
    const std::size_t firstNearRow = kDrawingTestHeight * 2 / 3;
    for (std::size_t i = firstNearRow * kDrawingTestWidth * 4; i < plain.size(); i += 4)
        changed += plain[i] != grassy[i] || plain[i + 1] != grassy[i + 1] ? 1 : 0;
    EXPECT_GT(changed, (kDrawingTestHeight - firstNearRow) * kDrawingTestWidth / 4);
    EXPECT_TRUE(rig.gpu.validationMessages().empty()) << rig.gpu.validationMessages().front();
}

TEST(ModernWorldDrawing, ChunksTouchingAPlaneFromInsideAreDrawnAndNothingBehindTheEye)
{
    // Identity view x projection: the clip volume is -1..1 across and 0..1 deep, no far plane.
    const ModernFrustumPlanes planes = ModernFrustumPlanesOf(kIdentityMatrix4);
    // A box that merely shares the plane x = 1 counts as in view, while one starting at 1.001 does
    // not. The near plane is z = 0, so a box ending at -0.001 lies behind it.
    const struct
    {
        std::array<float, 3> minimum, maximum;
        bool drawn;
    } cases[] = {
        {{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.4f}, true},  // inside
        {{1.0f, 0, 0.5f}, {2.0f, 0.1f, 0.6f}, true},      // touches the right plane
        {{1.001f, 0, 0.5f}, {2.0f, 0.1f, 0.6f}, false},   // just beyond it
        {{0, 0, -0.5f}, {0.1f, 0.1f, -0.001f}, false},    // behind the near plane
        {{0, 0, 40}, {0.1f, 0.1f, 41}, true},             // past any far clip
    };
    for (const auto& c : cases)
    {
        ModernTerrainChunk chunk;
        chunk.minimum = c.minimum;
        chunk.maximum = c.maximum;
        EXPECT_EQ(ModernChunkInView(planes, chunk), c.drawn) << c.minimum[0] << " " << c.minimum[2];
    }
    // The sphere test is inclusive too: 1.5 - 0.5 reaches the plane x = 1 exactly, while 1.6 - 0.5
    // = 1.1 stays outside.
    EXPECT_TRUE(ModernSphereInView(planes, {1.5f, 0, 0.5f}, 0.5f));
    EXPECT_FALSE(ModernSphereInView(planes, {1.6f, 0, 0.5f}, 0.5f));
}

TEST(ModernWorldDrawing, GrassReachesFromTheRegionsBorderOutToItsGridWidth)
{
    // The order is minimum x, minimum z, maximum x, maximum z, as the terrain resources store
    // their region.
    const std::array<float, 4> region{0, 0, 100, 50};
    EXPECT_TRUE(ModernGrassInReach(region, 50, 25));
    EXPECT_TRUE(ModernGrassInReach(region, 100, 50)); // on the border: distance 0
    EXPECT_TRUE(ModernGrassInReach(region, -52.7f, 20));
    // A distance equal to the reach is already out. The corner case below shows that the distance
    // is a straight line: 40 along one axis would pass, but sqrt(40 * 40 + 40 * 40) is about 56.6.
    EXPECT_FALSE(ModernGrassInReach(region, -kModernGrassReach, 20));
    EXPECT_FALSE(ModernGrassInReach(region, 140, 90)); // 40, 40 off the corner
}

TEST(ModernWorldDrawing, InstancesScaleTurnAndPlaceAndSpinAboutTheirPivotFirst)
{
    // Multiplies a row vector by the matrix with w taken as 1 and no divide, which is enough for
    // scale, rotation and translation.
    const auto apply = [](const Matrix4& m, std::array<float, 3> p) {
        std::array<float, 3> out{};
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
        return out;
    };
    const auto expectNear = [](std::array<float, 3> got, std::array<float, 3> want) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 1e-4f) << "axis " << c;
    };
    // The point (1, 0, 0) grows to (2, 0, 0), turns to (0, 0, -2) and lands at (10, 1, -7).
    // Placing before turning would give another point.
    WorldObjectInstance instance{0, {10, 1, -5}, std::numbers::pi_v<float> / 2, 2};
    ModernMesh mesh;
    // Scale 2, a quarter turn about +y (x goes to -z), then the placement; the clock is ignored.
    expectNear(apply(ModernObjectInstanceTransformAt(instance, mesh, 7.0), {1, 0, 0}), {10, 1, -7});
    expectNear(apply(ModernObjectInstanceTransformAt(instance, mesh, 7.0), {0, 1, 0}), {10, 3, -5});

    // A sail turning about +z (given unnormalised) through the pivot (0, 3, 0), half a turn after
    // one second: the sail's tip (0, 4, 0) swings to (0, 2, 0) before the instance's placement.
    mesh.animated = true;
    mesh.pivot = {0, 3, 0};
    mesh.axis = {0, 0, 5};
    // The speed is in radians per second. At 2.5 seconds the angle is 2.5 pi, a full turn and a
    // quarter, so the result must equal the one at 0.5 seconds.
    mesh.spinSpeed = std::numbers::pi_v<float>;
    instance = {0, {10, 0, 0}, 0, 1};
    expectNear(apply(ModernObjectInstanceTransformAt(instance, mesh, 1.0), {0, 4, 0}), {10, 2, 0});
    // A quarter turn counter-clockwise seen down the axis: +y goes to -x.
    expectNear(apply(ModernObjectInstanceTransformAt(instance, mesh, 0.5), {0, 4, 0}), {9, 3, 0});
    // The angle wraps every full turn.
    expectNear(apply(ModernObjectInstanceTransformAt(instance, mesh, 2.5), {0, 4, 0}), {9, 3, 0});
}

} // namespace
} // namespace native
