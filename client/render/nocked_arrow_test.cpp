/*
 * Checks that DrawNockedArrow poses an animated arrow into the bow's vertex buffer for a frame
 * slot and then draws it with the arrow's own descriptor heap. ArrowFixture supplies fake heaps, a
 * command list that records its calls as text, and a two-frame animation simple enough to work out
 * by hand. A test calls load to publish the arrow, draws at a chosen time, then reads back the
 * buffer's bytes and the recorded calls. The failure cases also check the error texts and that a
 * failed pose leaves the buffer unmapped.
 */
#include "client/render/nocked_arrow.h"

#include "client/render/actor_passes.h"
#include "client/render/pass_test_fakes.h"
#include "client/render/thrown_text_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace native
{
namespace
{

using NockedArrowCalls = std::vector<std::string>;

// An arrow of four vertices in a heap of its own whose animation slides x from 0 (time 0) to
// 1 (time 10), and a bow whose slot-0 buffer lives in memory.
struct ArrowFixture
{
    test::FakeHeap mainHeap{0x100000};
    test::FakeHeap arrowHeap{0x200000};
    SceneDescriptorState descriptors{&mainHeap, 1, &mainHeap};
    test::NamingCommandList list;
    EntityModelTable entityModels;
    NockedArrowRenderer renderer;
    std::shared_ptr<UploadedCharacterModel> arrow = std::make_shared<UploadedCharacterModel>();
    AnimatedMeshVertices animated;
    CharacterMesh bow;

    ArrowFixture()
    {
        // Maps the start address of each fake heap to a name, so a descriptor taken from the
        // second heap is recorded as arrow plus its index.
        list.heapNames = {{0x100000, "main"}, {0x200000, "arrow"}};
        renderer.descriptors = &descriptors;
        renderer.entityModels = &entityModels;
        animated.vertices.resize(4);
        const std::vector<CookedVec3> normals(4, CookedVec3{0, 0, 1});
        animated.animation.duration = 10;
        animated.animation.frames = {{0, std::vector<CookedVec3>(4, CookedVec3{0, 0, 0}), normals},
                                     {10, std::vector<CookedVec3>(4, CookedVec3{1, 0, 0}), normals}};
        CharacterMesh& mesh = arrow->model.meshes.emplace_back();
        mesh.indexCount = 30;
        mesh.texture = 2;
        arrow->heap = &arrowHeap;
        bow.nockedArrowVertices[0] = std::make_unique<test::FakeBuffer>(4 * sizeof(SkinnedMeshVertex));
    }

    void load()
    {
        // The vertices are copied here, so a later edit to animated reaches the renderer only
        // after another load.
        arrow->model.meshes[0].animatedVertices = std::make_shared<const AnimatedMeshVertices>(animated);
        entityModels[kNockedArrowEntityId] = ResidentModel{arrow, 0, 0};
    }
    test::FakeBuffer& buffer() { return static_cast<test::FakeBuffer&>(*bow.nockedArrowVertices[0]); }
    float firstX()
    {
        float x;
        std::memcpy(&x, buffer().bytes.data(), sizeof x);
        return x;
    }
};

TEST(NockedArrow, IsPosedIntoTheSlotsBufferAndDrawnFromTheArrowsOwnHeap)
{
    ArrowFixture f;
    // No arrow model: nothing recorded, nothing written.
    DrawNockedArrow(f.renderer, f.list, f.bow, 5.0f, 0);
    EXPECT_TRUE(f.list.calls.empty());

    f.load();
    DrawNockedArrow(f.renderer, f.list, f.bow, 5.0f, 0);
    // Time 5 is halfway between the frames at 0 and 10, so x is 0 + 0.5 * (1 - 0) = 0.5.
    EXPECT_FLOAT_EQ(0.5f, f.firstX());
    EXPECT_FALSE(f.buffer().open);
    EXPECT_TRUE(f.arrow->texturesUploaded);
    EXPECT_EQ(&f.arrowHeap, f.descriptors.lastBoundHeap);
    // The mesh's texture index 2 selects descriptor 2 of the arrow heap.
    EXPECT_EQ(NockedArrowCalls{"table 1 arrow+2"}, f.list.only("table 1 arrow+2"));
    EXPECT_EQ(NockedArrowCalls{"drawIndexedInstanced 30 0 0"}, f.list.only("drawIndexed"));

    // Loosed: the buffer is posed, nothing is drawn.
    f.list.calls.clear();
    // Time 11 lies past the animation's duration of 10.
    DrawNockedArrow(f.renderer, f.list, f.bow, 11.0f, 0);
    EXPECT_TRUE(f.list.only("drawIndexed").empty());
}

TEST(NockedArrow, FailuresCarryTheirTextsAndLeaveTheBufferUnmapped)
{
    ArrowFixture f;
    f.load();
    // Read as a signed 32-bit number, 0x80004005 is -2147467259, the form the message prints.
    f.buffer().mapResult = static_cast<platform::gpu::HRESULT>(0x80004005);
    EXPECT_EQ("Map nocked arrow vertices failed; HRESULT=-2147467259",
              test::ThrownText([&] { DrawNockedArrow(f.renderer, f.list, f.bow, 5.0f, 0); }));
    f.buffer().mapResult = platform::gpu::kOk;

    // The frame the pose mixes towards does not fit the arrow.
    f.animated.animation.frames[1].positions.pop_back();
    f.load();
    EXPECT_EQ("Vertex animation does not match its mesh",
              test::ThrownText([&] { DrawNockedArrow(f.renderer, f.list, f.bow, 5.0f, 0); }));
    EXPECT_FALSE(f.buffer().open);
    EXPECT_TRUE(f.list.only("drawIndexed").empty());

    EXPECT_THROW(DrawNockedArrow(f.renderer, f.list, f.bow, 5.0f, 3), std::out_of_range);
}

} // namespace
} // namespace native
