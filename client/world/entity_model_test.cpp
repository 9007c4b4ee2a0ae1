/*
 * Builds models from catalog records and small files held in memory, then checks the result or the
 * exact error text. The helpers write clips, meshes and textures to bytes, and EntityBaseFiles
 * puts one of each under the Monster folders. AssemblyFailure runs the assembly and returns the
 * message, so success and failure compare the same way. The later tests also call the asset
 * reader, the readiness check and the dye helpers directly. Each test builds its own file map, so
 * no test depends on another or on their order.
 */
#include "client/world/entity_model.h"

#include "client/world/character_tables.h"
#include "client/world/memory_game_data_test_support.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using EntityFiles = std::map<std::u16string, std::vector<std::uint8_t>>;

// A clip of `bones` bones, each with one rotation and one position key.
std::vector<std::uint8_t> EntityClip(std::size_t bones)
{
    fixtures::AniClip clip;
    clip.lastFrame = 10;
    for (std::size_t i = 0; i < bones; ++i)
    {
        fixtures::AniBone bone;
        // Every later bone hangs directly off bone 0 rather than forming a chain: three bones get
        // the parents -1, 0, 0. The bind matrix and the position key both put bone i at height i.
        bone.parent = i == 0 ? -1 : 0;
        bone.bind = fixtures::TranslationMatrix(0, static_cast<float>(i), 0);
        bone.rotations = {{0, {0, 0, 0, 1}}};
        bone.positions = {{0, {0, static_cast<float>(i), 0}}};
        clip.bones.push_back(bone);
    }
    return fixtures::WriteAnimation(clip);
}

// A mesh of `bones` skeleton matrices, `vertices` vertices on bone 0 and `triangles` triangles.
std::vector<std::uint8_t> EntityMesh(std::size_t bones, std::size_t vertices = 3, std::size_t triangles = 1)
{
    fixtures::SkinnedMesh mesh;
    mesh.inverseBind.assign(bones, fixtures::TranslationMatrix(0, 0, 0));
    // Positions repeat every 35 vertices (7 times 5), which does no harm because the tests look at
    // counts and not at shape.
    for (std::size_t i = 0; i < vertices; ++i)
        mesh.vertices.push_back({{static_cast<float>(i % 7), static_cast<float>(i % 5), 0}});
    // Triangle t takes vertices t, t + 1 and t + 2, wrapped at the vertex count: with three
    // vertices, triangle 1 is 1, 2, 0. Indices are 16 bits wide and the count is a divisor, so
    // triangles need between 1 and 65,536 vertices.
    for (std::size_t t = 0; t < triangles; ++t)
        for (std::size_t k = 0; k < 3; ++k)
            mesh.indices.push_back(static_cast<std::uint16_t>((t + k) % vertices));
    return fixtures::WriteSkinnedMesh(mesh);
}

// A 4 x 4 uncompressed texture of one colour (decoded as R8G8B8A8).
std::vector<std::uint8_t> EntityTexture(std::array<std::uint8_t, 4> colour)
{
    // Both checker colours are the same, so the picture comes out uniform. The masks put red in
    // bits 16-23, green in 8-15, blue in 0-7 and alpha in the top byte.
    return fixtures::WriteDds(fixtures::RgbMaskDds(fixtures::CheckerPicture(4, 4, colour, colour, 2), 32,
                                                   {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}, 1));
}

// Each pair is a mesh name, then its texture name. Only slot 6, the idle clip, is named, matching
// the single clip file EntityBaseFiles supplies.
ModelCatalogRecord EntityRecord(std::vector<std::pair<std::string, std::string>> parts)
{
    ModelCatalogRecord record;
    record.clips[6] = "idle.ani";
    for (auto& [mesh, texture] : parts)
        record.parts.push_back({mesh, texture});
    return record;
}

// The clip and the mesh both have two bones, so a record naming these files passes the bone count
// check. Tests change their own copy of the map to break one thing at a time.
EntityFiles EntityBaseFiles()
{
    EntityFiles files;
    files[u"Monster\\ANI\\idle.ani"] = EntityClip(2);
    files[u"Monster\\3DC\\body.3DC"] = EntityMesh(2);
    files[u"Monster\\DDS\\skin.dds"] = EntityTexture({200, 100, 50, 255});
    return files;
}

// An empty string means the assembly succeeded. Only std::runtime_error is turned into text; an
// exception of another kind escapes and fails the test. Game data is made anew on each call, so
// edits to the map between two calls take effect.
std::string AssemblyFailure(const EntityFiles& files, const ModelCatalogRecord& record)
{
    try
    {
        AssembleEntityModel(*test::MakeGameData(files), u"Monster", record);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

// The demo's monsters and NPC assemble from their catalogs through the character readers: every
// record within the budgets, its clips in their slots, and parts that name one texture share it.
TEST(EntityModelAssembly, DemoMonstersAndNpcAssembleSharingTextures)
{
    EntityFiles files;
    for (auto& [name, bytes] : fixtures::DemoCreatureFiles())
        files[name] = bytes;
    const auto data = test::MakeGameData(files);
    for (const std::u16string root : {u"Monster", u"Npc"})
    {
        const std::vector<MonsterModelRecord> catalog =
            ReadModelCatalog(data->read(root + u"\\" + root + u".MON"));
        // An empty catalog would let the loop below pass without checking a single model.
        ASSERT_FALSE(catalog.empty());
        for (const ModelCatalogRecord& record : catalog)
        {
            const EntityModel model = AssembleEntityModel(*data, root, record);
            EXPECT_EQ(model.parts.size(), record.parts.size());
            EXPECT_TRUE(model.isReady(false));
            EXPECT_TRUE(model.clips[kEntityWalkClip] && model.clips[kEntityRunClip]);
            std::set<std::string> distinct;
            for (std::size_t i = 0; i < record.parts.size(); ++i)
            {
                distinct.insert(record.parts[i].second);
                EXPECT_LT(model.parts[i].textureIndex, model.textures.size());
                EXPECT_EQ(model.parts[i].equipmentIndex, kNoEquipmentIndex);
            }
            // Dye masks are stored among the textures too, so this equality also requires that no
            // mask was loaded for these models.
            EXPECT_EQ(model.textures.size(), distinct.size());
            EXPECT_EQ(model.kind, record.kind);
            // The record keeps the height as an integer holding a float's raw bits, so the bits
            // are compared: a height of 1.0 is stored as 0x3F800000.
            EXPECT_EQ(std::bit_cast<std::int32_t>(model.nameHeight), record.value);
        }
    }
    // The keeper's face and hands share its skin texture.
    const EntityModel keeper = AssembleEntityModel(*data, u"Npc", ReadModelCatalog(data->read(u"Npc\\Npc.MON"))[0]);
    // The equality in the loop would also hold if each part had its own texture; this strict
    // comparison proves that sharing really happens in the demo data.
    EXPECT_LT(keeper.textures.size(), keeper.parts.size());
}

TEST(EntityModelAssembly, RecordsWithoutUsablePartsOrNamesFail)
{
    const EntityFiles files = EntityBaseFiles();
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({})), "Entity model must have 1-10 original parts");
    EXPECT_EQ(AssemblyFailure(files, EntityRecord(std::vector<std::pair<std::string, std::string>>(11, {"body.3DC", "skin.dds"}))),
              "Entity model must have 1-10 original parts");
    // Ten parts are within the limit, so this gets past the count check and fails because no part
    // names a mesh. An empty mesh name is not reported as a bad reference, unlike the empty
    // texture name in the next case.
    EXPECT_EQ(AssemblyFailure(files, EntityRecord(std::vector<std::pair<std::string, std::string>>(10, {"", "skin.dds"}))),
              "Entity definition has no renderable original meshes");
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"body.3DC", ""}})),
              "Entity model reference must be a nonempty basename");
    // A parent reference or a name with a folder in it would lead away from the kind's own 3DC or
    // DDS folder, so both are refused before a file is looked up.
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"..", "skin.dds"}})),
              "Entity model reference must be a nonempty basename");
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"body.3DC", "sub\\skin.dds"}})),
              "Entity model reference must be a nonempty basename");
    // A well-formed name reaches the file lookup. The message joins the full asset path with the
    // reader's own error text.
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"missing.3DC", "skin.dds"}})),
              "Entity asset Monster\\3DC\\missing.3DC: no such test asset");
}

// Empty clip names and exactly "LOAD" leave their slots empty; "load" and "LOAD " are file names.
TEST(EntityModelAssembly, ClipSlotsSkipOnlyEmptyNamesAndLoad)
{
    EntityFiles files = EntityBaseFiles();
    ModelCatalogRecord record = EntityRecord({{"body.3DC", "skin.dds"}});
    record.clips[0] = "LOAD";
    record.clips[1] = "";
    const EntityModel model = AssembleEntityModel(*test::MakeGameData(files), u"Monster", record);
    EXPECT_FALSE(model.clips[0]);
    EXPECT_FALSE(model.clips[1]);
    ASSERT_TRUE(model.clips[6]);
    EXPECT_EQ(model.clips[6]->boneCount(), 2u);
    // Neither name exists as a file, so an error carrying its path proves that the loader tried to
    // read it instead of skipping the slot.
    for (const std::string name : {"load", "LOAD "})
    {
        record.clips[0] = name;
        EXPECT_EQ(AssemblyFailure(files, record), "Entity asset Monster\\ANI\\" + name + ": no such test asset");
    }
}

// Parts naming one texture share it and its dye mask; at most four masks are loaded, and a
// texture named Skin.DDS finds Skin_dye.dds beside it.
TEST(EntityModelAssembly, TexturesAndDyeMasksAreSharedByNameAndMasksAreCapped)
{
    EntityFiles files = EntityBaseFiles();
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < 5; ++i)
    {
        const std::string stem = i == 0 ? "Skin" : "t" + std::to_string(i);
        files[u"Monster\\DDS\\" + std::u16string(stem.begin(), stem.end()) + u".DDS"] = EntityTexture({9, 9, 9, 255});
        // The first mask has red 255 and blue 40, the others only blue 40. Any nonzero amount
        // counts, so 40 is enough to mark the channel.
        files[u"Monster\\DDS\\" + std::u16string(stem.begin(), stem.end()) + u"_dye.dds"] =
            EntityTexture({i == 0 ? std::uint8_t{255} : std::uint8_t{0}, 0, 40, 255});
        parts.emplace_back("body.3DC", stem + ".DDS");
    }
    // This part comes after the mask limit is reached, yet it still gets a mask because it reuses
    // the one already loaded for Skin.
    parts.emplace_back("body.3DC", "Skin.DDS");
    const EntityModel model = AssembleEntityModel(*test::MakeGameData(files), u"Monster", EntityRecord(parts));
    ASSERT_EQ(model.parts.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.parts[i].dyeTexturePresent, 1) << i;
    // The fifth texture has a mask file as well, but four masks are already loaded, so the part is
    // built without one instead of failing.
    EXPECT_EQ(model.parts[4].dyeTexturePresent, 0);
    EXPECT_EQ(model.parts[0].dyeChannels, 1 | 4); // red and blue
    EXPECT_EQ(model.parts[1].dyeChannels, 4);     // blue only
    EXPECT_EQ(model.parts[5].textureIndex, model.parts[0].textureIndex);
    EXPECT_EQ(model.parts[5].dyeTextureIndex, model.parts[0].dyeTextureIndex);
    EXPECT_EQ(model.parts[5].dyeTexturePresent, 1);
    EXPECT_EQ(model.textures.size(), 9u); // five textures and four masks
}

// 200,000 vertices and 300,000 triangles pass; one more of either fails.
TEST(EntityModelAssembly, GeometryLimitsHoldAtTheirExactValues)
{
    EntityFiles files = EntityBaseFiles();
    // Four parts of this mesh land exactly on both limits: 4 x 50,000 vertices and 4 x 75,000
    // triangles. A mesh counts again for each part that names it; swapping the last part for a
    // variant gives 200,001 vertices or 300,001 triangles.
    files[u"Monster\\3DC\\quarter.3DC"] = EntityMesh(1, 50000, 75000);
    files[u"Monster\\3DC\\vertex.3DC"] = EntityMesh(1, 50001, 75000);
    files[u"Monster\\3DC\\triangle.3DC"] = EntityMesh(1, 50000, 75001);
    const auto record = [](const std::string& last)
    {
        return EntityRecord({{"quarter.3DC", "skin.dds"},
                             {"quarter.3DC", "skin.dds"},
                             {"quarter.3DC", "skin.dds"},
                             {last, "skin.dds"}});
    };
    EXPECT_EQ(AssemblyFailure(files, record("quarter.3DC")), "");
    EXPECT_EQ(AssemblyFailure(files, record("vertex.3DC")), "Entity geometry exceeds assembly limits");
    EXPECT_EQ(AssemblyFailure(files, record("triangle.3DC")), "Entity geometry exceeds assembly limits");
}

// A mesh needs every clip to have at least its skeleton's bone count.
TEST(EntityModelAssembly, ClipsNeedAtLeastTheMeshsBones)
{
    EntityFiles files = EntityBaseFiles();
    files[u"Monster\\3DC\\body.3DC"] = EntityMesh(31);
    files[u"Monster\\ANI\\idle.ani"] = EntityClip(30);
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"body.3DC", "skin.dds"}})),
              "Entity animation has fewer bones than its mesh");
    // An equal count is enough, and a clip may have more: the geometry test pairs one-bone meshes
    // with a two-bone clip.
    files[u"Monster\\ANI\\idle.ani"] = EntityClip(31);
    EXPECT_EQ(AssemblyFailure(files, EntityRecord({{"body.3DC", "skin.dds"}})), "");
}

// The byte budget may be filled exactly; one byte more fails and leaves the counter alone.
TEST(EntityModelAssembly, EntityAssetReadsAreChargedUpToTheBudgetExactly)
{
    EntityFiles files;
    files[u"Npc\\3DC\\a.3DC"] = std::vector<std::uint8_t>(100, 7);
    const auto data = test::MakeGameData(files);
    // The counter holds the bytes already charged and grows by the file's size. With 100 bytes
    // left the file fits; with 99 left it would end one byte over, so the read is refused.
    std::uint64_t counter = kEntityModelByteBudget - 100;
    EXPECT_EQ(ReadEntityAsset(*data, u"Npc", u"3DC", "a.3DC", counter).size(), 100u);
    EXPECT_EQ(counter, kEntityModelByteBudget);
    counter = kEntityModelByteBudget - 99;
    try
    {
        ReadEntityAsset(*data, u"Npc", u"3DC", "a.3DC", counter);
        ADD_FAILURE() << "one byte over the budget was read";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Entity model exceeds 64 MiB CPU budget");
    }
    EXPECT_EQ(counter, kEntityModelByteBudget - 99);
}

// Parts are added one at a time so that each expectation isolates one condition: idle is enough
// without motion, while walk and run still do not suffice for motion until the monster definition
// is set. Default-constructed clips will do, as only their presence counts.
TEST(EntityModelAssembly, ReadinessNeedsIdleAndForMotionTheMonsterWithWalkAndRun)
{
    EntityModel model;
    EXPECT_FALSE(model.isReady(false));
    model.clips[kEntityIdleClip] = CharacterAnimation{};
    EXPECT_TRUE(model.isReady(false));
    EXPECT_FALSE(model.isReady(true));
    model.clips[kEntityWalkClip] = CharacterAnimation{};
    model.clips[kEntityRunClip] = CharacterAnimation{};
    EXPECT_FALSE(model.isReady(true));
    model.monster = MonsterRecord{};
    EXPECT_TRUE(model.isReady(true));
}

TEST(EntityModelAssembly, DyePathsAndChannelMasks)
{
    // Only a dot in the last path component, after its name, starts an extension to replace. A dot
    // in a folder name or the name ".." does not, so the suffix is simply appended there.
    const std::vector<std::pair<std::u16string, std::u16string>> paths = {
        {u"Monster\\DDS\\Skin.DDS", u"Monster\\DDS\\Skin_dye.dds"},
        {u"a\\b.c.dds", u"a\\b.c_dye.dds"},
        {u"a\\noext", u"a\\noext_dye.dds"},
        {u"a\\..", u"a\\.._dye.dds"},
        {u"C:skin.dds", u"C:skin_dye.dds"},
        {u"a.b\\skin", u"a.b\\skin_dye.dds"},
    };
    for (const auto& [path, dye] : paths)
        EXPECT_EQ(DyeTexturePath(path), dye);

    TextureImage image;
    image.width = 2;
    image.height = 1;
    image.format = platform::gpu::Format::B8G8R8A8Unorm;
    image.base.rowBytes = 8;
    image.base.rowCount = 1;
    // Two pixels of four bytes each, in the order blue, green, red, alpha. The first has red 5,
    // which sets bit 1; the alpha of 255 sets nothing.
    image.base.bytes = {0, 0, 5, 255, 0, 0, 0, 255};
    EXPECT_EQ(DyeChannelMask(image), 1); // only byte 2 (red) is set
    image.base.bytes = {0, 0, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(DyeChannelMask(image), 0);
    image.base.bytes.pop_back();
    // Seven bytes cannot hold the two pixels, so the mask falls back to all three channels, 1 + 2
    // + 4 = 7, instead of reading past the end.
    EXPECT_EQ(DyeChannelMask(image), 7); // short pixels
    image.format = platform::gpu::Format::BC1Unorm;
    EXPECT_EQ(DyeChannelMask(image), 7);
}

} // namespace
} // namespace native
