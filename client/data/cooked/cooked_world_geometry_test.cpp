/*
 * Checks the readers of cooked dungeons and static models, and the record checks they finish with.
 * Each kind has two builders, one for the stored form and one for the record expected from it,
 * filled from the same numbers. The reading tests write the stored form, read it back and compare
 * it with the record. The refusal tests break one thing at a time, in the stored form or directly
 * in the record, and compare the error text. A change to one builder of a pair therefore needs the
 * same change in the other.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_world_geometry.h"
#include "client/data/cooked/cooked_world_geometry_generated.h"
#include "client/data/cooked/world_asset_checks.h"
#include "tools/cooked/cooked_asset_writer_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace native
{
namespace
{

using testing_support::BrokenTable;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::ExpectBrokenTablesRefused;
using testing_support::RecordVec;
using testing_support::StoredNames;
using testing_support::StoredVec;
using testing_support::StoredVecField;

// All words differ, so a shifted or swapped word fails the comparison. The last one has every bit
// set and would not survive a copy through a narrower type, which the small values would.
constexpr std::array<std::uint32_t, 8> kDungeonWords = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF};

// Every vector of the node is derived from the seed: the node vector uses the seed itself and the
// corners the next four numbers. Seed 10 gives 10 for the vector and 11 to 14 for the corners, so
// seeds ten apart never share a value. RecordNode has to number its vectors the same way.
std::unique_ptr<cooked::DungeonNodeT> StoredNode(float seed, std::uint8_t childMask)
{
    auto node = std::make_unique<cooked::DungeonNodeT>();
    node->nodeVector = StoredVecField(seed);
    for (int i = 0; i < 4; ++i)
    {
        node->corners.push_back(StoredVec(seed + 1 + i));
    }
    node->childMask = childMask;
    // ReadNode requires the collision table on every node, so it is created even for nodes without
    // collision and then stays empty.
    node->collision = std::make_unique<cooked::DungeonCollisionT>();
    return node;
}

// Gives the record that reading StoredNode with the same arguments must produce. The collision
// members keep their defaults, which match the empty collision table there.
DungeonNodeRecord RecordNode(float seed, std::uint8_t childMask)
{
    DungeonNodeRecord node;
    node.nodeVector = RecordVec(seed);
    for (int i = 0; i < 4; ++i)
    {
        node.corners[static_cast<std::size_t>(i)] = RecordVec(seed + 1 + i);
    }
    node.childMask = childMask;
    return node;
}

// A root with children 0 and 2: the root carries a textured mesh, the second node collision.
cooked::CookedDungeonT StoredDungeon()
{
    cooked::CookedDungeonT dungeon;
    dungeon.firstVector = StoredVecField(100);
    dungeon.secondVector = StoredVecField(200);
    dungeon.lightmapCount = 4;
    dungeon.textures = StoredNames({"floor.dds", "wall.dds"});
    // The two set bits account for the two nodes pushed further down. The geometry check refuses a
    // mask that asks for more nodes than are stored, and also nodes that no mask accounts for.
    dungeon.nodes.push_back(StoredNode(10, 0b101));
    auto object = std::make_unique<cooked::DungeonObjectT>();
    // Index 1 is the last valid one for the two texture names; the check test below shows that 2
    // is refused.
    object->texture = 1;
    auto mesh = std::make_unique<cooked::DungeonMeshT>();
    mesh->value = 7;
    for (int i = 0; i < 3; ++i)
    {
        mesh->vertices.push_back(cooked::DungeonVertex(StoredVec(300.0f + i), kDungeonWords));
    }
    mesh->indices = {0, 1, 2};
    object->meshes.push_back(std::move(mesh));
    // A second mesh with nothing set covers empty vertex and index lists, which are accepted as
    // long as the fields are present.
    object->meshes.push_back(std::make_unique<cooked::DungeonMeshT>());
    dungeon.nodes[0]->objects.push_back(std::move(object));
    dungeon.nodes.push_back(StoredNode(20, 0));
    dungeon.nodes[1]->hasCollision = true;
    dungeon.nodes[1]->collision->positions = {StoredVec(400), StoredVec(401), StoredVec(402)};
    // The order is the reverse of the mesh's index list, so mixing up the two lists would be
    // noticed.
    dungeon.nodes[1]->collision->indices = {2, 1, 0};
    dungeon.nodes.push_back(StoredNode(30, 0));
    return dungeon;
}

// Besides being the expected result of reading StoredDungeon, this is the valid starting point of
// the check test. The cases there rely on its layout: node 0 has an object with a filled mesh,
// node 1 has collision, and node 2 has neither.
DungeonGeometry RecordDungeon()
{
    DungeonGeometry dungeon;
    dungeon.firstVector = RecordVec(100);
    dungeon.secondVector = RecordVec(200);
    dungeon.lightmapCount = 4;
    dungeon.textureNames = {"floor.dds", "wall.dds"};
    dungeon.nodes.push_back(RecordNode(10, 0b101));
    DungeonMeshRecord mesh;
    mesh.value = 7;
    for (int i = 0; i < 3; ++i)
    {
        mesh.vertices.push_back({RecordVec(300.0f + i), kDungeonWords});
    }
    mesh.indices = {0, 1, 2};
    // An object with texture 1 and two meshes, the second a default record that matches the empty
    // stored mesh.
    dungeon.nodes[0].objects.push_back({1, {mesh, {}}});
    dungeon.nodes.push_back(RecordNode(20, 0));
    dungeon.nodes[1].hasCollision = true;
    dungeon.nodes[1].collisionPositions = {RecordVec(400), RecordVec(401), RecordVec(402)};
    dungeon.nodes[1].collisionIndices = {2, 1, 0};
    dungeon.nodes.push_back(RecordNode(30, 0));
    return dungeon;
}

TEST(CookedDungeonTest, FillsTheGeometryRecord)
{
    // The first vector is stored in slot 2 and the second in slot 0; a mesh without its
    // value reads 0.
    EXPECT_EQ(ReadCookedDungeonGeometry(cooked_writer::WriteCookedDungeon(StoredDungeon())), RecordDungeon());
}

TEST(CookedDungeonTest, ReportsMissingFieldsAndBadCorners)
{
    // A case lists fields to leave out when writing, or changes the stored tree, and gives the
    // expected error. The world vectors all share one text that does not tell which is absent, so
    // each of their cases resets a single vector. Corner lists of 3 and of 5 are both refused. In
    // the last case the mask 0b111 asks for three children while only two nodes follow the root;
    // every field is present, so only the final check can object.
    const std::vector<BrokenTable<cooked::CookedDungeonT>> cases = {
        {{"CookedDungeon.nodes"}, {}, "NTBL DG nodes missing"},
        {{"CookedDungeon.textures"}, {}, "NTBL names missing"},
        {{}, [](auto& d) { d.firstVector.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& d) { d.secondVector.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& d) { d.nodes[2]->nodeVector.reset(); }, "NTBL world vector missing"},
        {{"DungeonNode.corners"}, {}, "NTBL DG node boxes missing"},
        {{"DungeonNode.objects"}, {}, "NTBL DG objects missing"},
        {{"DungeonObject.meshes"}, {}, "NTBL DG meshes missing"},
        {{"DungeonMesh.vertices"}, {}, "NTBL DG vertices missing"},
        {{"DungeonMesh.indices"}, {}, "NTBL DG indices missing"},
        {{"DungeonNode.collision"}, {}, "NTBL DG collision missing"},
        {{"DungeonCollision.positions"}, {}, "NTBL DG collision positions missing"},
        {{"DungeonCollision.indices"}, {}, "NTBL DG collision indices missing"},
        {{}, [](auto& d) { d.nodes[1]->corners.pop_back(); }, "Cooked DG node needs 4 box corners"},
        {{},
         [](auto& d) { d.nodes[1]->corners.push_back(StoredVec(9)); },
         "Cooked DG node needs 4 box corners"},
        // The reader hands its record to the geometry check.
        {{}, [](auto& d) { d.nodes[0]->childMask = 0b111; }, "Login DG octree budget exceeded"},
    };
    // The builder is passed as a function rather than a finished tree, so that a fresh dungeon can
    // be built for a case and no change carries over to the next.
    ExpectBrokenTablesRefused(cases, StoredDungeon, cooked_writer::WriteCookedDungeon,
                              [](auto bytes) { ReadCookedDungeonGeometry(bytes); });
}

// A chain of nodes, each the only child of the one before it.
DungeonGeometry Chain(std::size_t length)
{
    DungeonGeometry dungeon;
    // The mask has only its highest bit set, which means exactly one child per node. A length of 3
    // gives the masks 0b10000000, 0b10000000 and 0.
    dungeon.nodes.assign(length, RecordNode(1, 0b10000000));
    // The last node must not ask for a child that is not stored. The call to back() needs a length
    // of at least 1.
    dungeon.nodes.back().childMask = 0;
    return dungeon;
}

TEST(DungeonGeometryCheckTest, RefusesWhatTheOriginalFormatCannotHold)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string count = "Invalid login asset count";
    // Each change breaks a valid record in one place. One index more than 3, or one fewer, no
    // longer divides into triangles. Chain(34) is a root with 33 levels below it. Chain(10001) is
    // far too deep as well, yet the count error is expected, so the node count has to be checked
    // before the tree is walked. Floats near 1000000 are 0.0625 apart, so 1000000.1f is really
    // 1000000.125, the number in the message.
    const struct
    {
        const char* name;
        std::function<void(DungeonGeometry&)> change;
        std::string text;
    } cases[] = {
        {"texture past the names", [](auto& d) { d.nodes[0].objects[0].texture = 2; },
         "Invalid login DG texture index"},
        {"negative texture", [](auto& d) { d.nodes[0].objects[0].texture = -1; },
         "Invalid login DG texture index"},
        {"partial triangle", [](auto& d) { d.nodes[0].objects[0].meshes[0].indices.push_back(0); },
         "DG triangle list is incomplete"},
        {"collision without flag", [](auto& d) { d.nodes[1].hasCollision = false; },
         "DG collision without its flag"},
        {"partial collision triangle", [](auto& d) { d.nodes[1].collisionIndices.pop_back(); },
         "DG collision triangle list is incomplete"},
        {"65537 vertices", [](auto& d) { d.nodes[0].objects[0].meshes[0].vertices.resize(65537); }, count},
        {"65537 collision positions", [](auto& d) { d.nodes[1].collisionPositions.resize(65537); }, count},
        {"10001 objects", [](auto& d) { d.nodes[2].objects.resize(10001); }, count},
        {"NaN corner", [&](auto& d) { d.nodes[2].corners[3].y = nan; }, "Invalid login asset scalar: nan"},
        {"NaN vertex", [&](auto& d) { d.nodes[0].objects[0].meshes[0].vertices[1].position.x = nan; },
         "Invalid login asset scalar: nan"},
        {"child not stored", [](auto& d) { d.nodes[2].childMask = 1; }, "Login DG octree budget exceeded"},
        {"node outside the tree", [](auto& d) { d.nodes.push_back(RecordNode(40, 0)); },
         "DG nodes outside the octree"},
        {"10001 texture names", [](auto& d) { d.textureNames.resize(10001); }, count},
        {"control character in a texture name", [](auto& d) { d.textureNames[0] = "a\tb"; },
         "Control character in login reference"},
        {"1025 lightmaps", [](auto& d) { d.lightmapCount = 1025; }, "Login DG lightmap count budget exceeded"},
        {"first vector beyond 1000000", [](auto& d) { d.firstVector.z = 1000000.1f; },
         "Invalid login asset scalar: 1000000.125000"},
        {"33 levels", [](auto& d) { d = Chain(34); }, "Login DG octree budget exceeded"},
        {"10001 nodes", [](auto& d) { d = Chain(10001); }, count},
    };
    for (const auto& c : cases)
    {
        // Every case starts from a new record, so an earlier change cannot cause a later error.
        // The case name is printed on failure because several cases expect the same text.
        DungeonGeometry dungeon = RecordDungeon();
        c.change(dungeon);
        EXPECT_EQ(ErrorText([&] { CheckDungeonGeometry(dungeon); }), c.text) << c.name;
    }
    // The root and 32 levels below it are within the budget; a geometry without nodes (the
    // original file's root flag 0) is valid, and so is a negative lightmap count.
    EXPECT_NO_THROW(CheckDungeonGeometry(Chain(33)));
    // Only the nodes are removed; the texture names stay, so names that no object uses are
    // accepted too.
    DungeonGeometry empty = RecordDungeon();
    empty.nodes.clear();
    empty.lightmapCount = -5;
    EXPECT_NO_THROW(CheckDungeonGeometry(empty));
}

// Six distinct words, for the same reason as the dungeon words: a wrong order has to show up in
// the comparison.
constexpr std::array<std::uint32_t, 6> kStaticWords = {9, 8, 7, 6, 5, 4};

// The seed of each vector is the number in its member's name, so a vector read from another slot
// arrives with the wrong values. RecordModel repeats these seeds.
cooked::CookedStaticModelT StoredModel()
{
    cooked::CookedStaticModelT model;
    model.vector1 = StoredVecField(1);
    model.scalar = 2.5f;
    model.vector3 = StoredVecField(3);
    model.vector4 = StoredVecField(4);
    model.vector5 = StoredVecField(5);
    model.vector6 = StoredVecField(6);
    auto mesh = std::make_unique<cooked::StaticMeshT>();
    mesh->texture = Bytes("roof.bmp");
    for (int i = 0; i < 3; ++i)
    {
        mesh->vertices.push_back(cooked::StaticVertex(StoredVec(10.0f + i), kStaticWords));
    }
    // The mesh uses 0, 2, 1 and the collision 1, 2, 0, so neither a reordered list nor one taken
    // from the other place can pass.
    mesh->indices = {0, 2, 1};
    model.meshes.push_back(std::move(mesh));
    // Nothing is set on this mesh, which covers both the absent texture name and the empty lists.
    model.meshes.push_back(std::make_unique<cooked::StaticMeshT>());
    auto collision = std::make_unique<cooked::StaticCollisionT>();
    collision->positions = {StoredVec(20), StoredVec(21), StoredVec(22)};
    collision->indices = {1, 2, 0};
    model.collisions.push_back(std::move(collision));
    return model;
}

// Mirrors StoredModel and also serves the check test, whose cases expect a textured first mesh, an
// empty second mesh and one collision entry.
QmodModel RecordModel()
{
    QmodModel model;
    model.vector1 = RecordVec(1);
    model.scalar = 2.5f;
    model.vector3 = RecordVec(3);
    model.vector4 = RecordVec(4);
    model.vector5 = RecordVec(5);
    model.vector6 = RecordVec(6);
    StaticMeshRecord mesh;
    mesh.texture = "roof.bmp";
    for (int i = 0; i < 3; ++i)
    {
        mesh.vertices.push_back({RecordVec(10.0f + i), kStaticWords});
    }
    mesh.indices = {0, 2, 1};
    model.meshes = {mesh, {}};
    model.collisions = {{{RecordVec(20), RecordVec(21), RecordVec(22)}, {1, 2, 0}}};
    return model;
}

TEST(CookedStaticModelTest, FillsTheModelRecord)
{
    // Each vector comes from its own slot; a mesh without a texture name gets "".
    EXPECT_EQ(ReadCookedStaticModel(cooked_writer::WriteCookedStaticModel(StoredModel())), RecordModel());
}

TEST(CookedStaticModelTest, ReportsMissingFields)
{
    // The last case drops one of three indices. All fields are still there, so the refusal comes
    // from CheckStaticModel and shows that the reader calls it.
    const std::vector<BrokenTable<cooked::CookedStaticModelT>> cases = {
        {{"CookedStaticModel.meshes"}, {}, "NTBL QMOD meshes missing"},
        {{"StaticMesh.vertices"}, {}, "NTBL QMOD vertices missing"},
        {{"StaticMesh.indices"}, {}, "NTBL QMOD indices missing"},
        {{"CookedStaticModel.collisions"}, {}, "NTBL QMOD collision missing"},
        {{"StaticCollision.positions"}, {}, "NTBL QMOD collision positions missing"},
        {{"StaticCollision.indices"}, {}, "NTBL QMOD collision indices missing"},
        // Meshes are read before the collisions.
        {{"CookedStaticModel.collisions", "StaticMesh.indices"}, {}, "NTBL QMOD indices missing"},
        {{}, [](auto& m) { m.vector1.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& m) { m.vector3.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& m) { m.vector4.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& m) { m.vector5.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& m) { m.vector6.reset(); }, "NTBL world vector missing"},
        {{}, [](auto& m) { m.meshes[0]->indices.pop_back(); }, "QMOD triangle list is incomplete"},
    };
    ExpectBrokenTablesRefused(cases, StoredModel, cooked_writer::WriteCookedStaticModel,
                              [](auto bytes) { ReadCookedStaticModel(bytes); });
    // Dungeon geometry and static models share the tag; the table id tells them apart.
    EXPECT_EQ(ErrorText([] { ReadCookedStaticModel(cooked_writer::WriteCookedDungeon(StoredDungeon())); }),
              "NTBL holds a different table");
}

TEST(StaticModelCheckTest, RefusesWhatTheOriginalFormatCannotHold)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const std::string count = "Invalid login asset count";
    // The triangle limit is tested through the index count: 1500003 indices are 500001 triangles.
    // That number divides by three, so the case fails on the count and not on an incomplete
    // triangle.
    const struct
    {
        const char* name;
        std::function<void(QmodModel&)> change;
        std::string text;
    } cases[] = {
        {"infinite scalar", [&](auto& m) { m.scalar = infinity; }, "Invalid login asset scalar: inf"},
        {"infinite vector6", [&](auto& m) { m.vector6.z = -infinity; }, "Invalid login asset scalar: -inf"},
        {"4097-byte texture", [](auto& m) { m.meshes[0].texture.assign(4097, 'a'); },
         "Login reference longer than its field"},
        {"control byte", [](auto& m) { m.meshes[0].texture.assign(3, '\x01'); },
         "Control character in login reference"},
        {"partial collision triangle", [](auto& m) { m.collisions[0].indices.push_back(0); },
         "QMOD collision triangle list is incomplete"},
        {"65537 vertices", [](auto& m) { m.meshes[1].vertices.resize(65537); }, count},
        {"500001 triangles", [](auto& m) { m.meshes[1].indices.resize(1500003); }, count},
        {"10001 meshes", [](auto& m) { m.meshes.resize(10001); }, count},
        {"10001 collisions", [](auto& m) { m.collisions.resize(10001); }, count},
    };
    for (const auto& c : cases)
    {
        QmodModel model = RecordModel();
        c.change(model);
        EXPECT_EQ(ErrorText([&] { CheckStaticModel(model); }), c.text) << c.name;
    }
    QmodModel model = RecordModel();
    // These are the largest accepted values: 4096 bytes of name and 1500000 indices, which make
    // 500000 triangles. One byte or one triangle more is refused in the cases above.
    model.meshes[0].texture.assign(4096, 'a');
    model.meshes[1].indices.resize(1500000);
    EXPECT_NO_THROW(CheckStaticModel(model));
}

} // namespace
} // namespace native
