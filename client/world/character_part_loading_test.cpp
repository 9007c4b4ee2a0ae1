#include "client/world/character_part_loading.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/texture_operations.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/texture_writers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using PartFiles = std::map<std::u16string, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> PartMesh(std::uint8_t highestBone)
{
    fixtures::SkinnedMesh mesh;
    mesh.inverseBind.assign(8, fixtures::TranslationMatrix(0, 0, 0));
    mesh.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    mesh.vertices[2].bones = {highestBone, 0, 0};
    mesh.indices = {0, 1, 2};
    return fixtures::WriteSkinnedMesh(mesh);
}

std::vector<std::uint8_t> PartTexture(std::array<std::uint8_t, 4> colour)
{
    return fixtures::WriteDds(fixtures::RgbMaskDds(fixtures::CheckerPicture(4, 4, colour, colour, 2), 32,
                                                   {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}, 1));
}

// Character\Human\hu_upper.MLT: entry 0 mesh 0 with skin.dds, entry 1 mesh 0 with skin.dds too,
// entry 2 with no texture, entry 3 with no mesh, entry 4 naming a missing mesh file.
PartFiles PartLoadingFiles()
{
    fixtures::PartTable table;
    table.meshNames = {"upper.3DC", "gone.3DC"};
    table.textureNames = {"skin.dds"};
    table.entries = {{0, 0, 2, 0, {}}, {0, 0, 1, 0, {}}, {0, -1, 0, 0, {}}, {-1, 0, 0, 0, {}}, {1, 0, 0, 0, {}}};
    PartFiles files;
    files[u"Character\\Human\\hu_upper.MLT"] = fixtures::WriteModelPartTable(table);
    files[u"Character\\Human\\3DC\\upper.3DC"] = PartMesh(3);
    files[u"Character\\Human\\DDS\\skin.dds"] = PartTexture({10, 20, 0, 255});
    files[u"Character\\Human\\DDS\\skin_dye.dds"] = PartTexture({0, 255, 0, 255});
    return files;
}

struct PartLoadingScene
{
    explicit PartLoadingScene(PartFiles files) : data(test::MakeGameData(std::move(files))) {}
    void load(std::optional<std::uint32_t> entry, std::uint8_t equipment = kNoEquipmentIndex)
    {
        LoadCharacterPart(*data, scene, character, counters, u"Character\\Human", "hu", "upper", entry, kPartRoleBody,
                          equipment);
    }
    std::unique_ptr<GameData> data;
    CharacterScene scene;
    CharacterAssembly character;
    AssemblyCounters counters;
};

// Parts that share a texture path share its index and charge it once; parts without a texture
// get the one white texture; entries without a mesh, or past the table, load nothing.
TEST(CharacterPartLoading, PartsShareTexturesAndFallBackToOneWhiteTexture)
{
    PartLoadingScene build(PartLoadingFiles());
    build.load(0);
    ASSERT_EQ(build.character.parts.size(), 1u);
    const std::uint64_t afterFirst = build.counters.bytes;
    build.load(1);
    ASSERT_EQ(build.character.parts.size(), 2u);
    EXPECT_EQ(build.character.parts[0].textureIndex, build.character.parts[1].textureIndex);
    // The second part adds only its table and mesh files.
    const std::uint64_t files = build.data->read(u"Character\\Human\\hu_upper.MLT").size() +
                                build.data->read(u"Character\\Human\\3DC\\upper.3DC").size();
    EXPECT_EQ(build.counters.bytes - afterFirst, files);
    EXPECT_EQ(build.character.parts[0].alphaMode, 2u);
    EXPECT_EQ(build.character.parts[1].alphaMode, 1u);
    EXPECT_EQ(build.counters.vertices, 6u);
    EXPECT_EQ(build.counters.triangles, 2u);
    // Vertices reach bone 3: the skeleton keeps four of its eight matrices.
    EXPECT_EQ(build.character.parts[0].mesh.inverseBind.size(), 4u);

    build.load(2);
    build.load(2);
    ASSERT_EQ(build.character.parts.size(), 4u);
    ASSERT_TRUE(build.scene.defaultTexture);
    EXPECT_EQ(build.character.parts[2].textureIndex, *build.scene.defaultTexture);
    EXPECT_EQ(build.character.parts[3].textureIndex, *build.scene.defaultTexture);
    EXPECT_EQ(build.scene.textures.size(), 2u);

    for (const std::optional<std::uint32_t> entry : {std::optional<std::uint32_t>{3}, std::optional<std::uint32_t>{4},
                                                     std::optional<std::uint32_t>{5}, std::optional<std::uint32_t>{}})
        build.load(entry);
    EXPECT_EQ(build.character.parts.size(), 4u);
}

// Only equipment parts look for a dye mask, and only while the scene holds fewer than 48 textures.
TEST(CharacterPartLoading, DyeMasksBelongToEquipmentPartsWhileTheSceneHasRoom)
{
    PartLoadingScene build(PartLoadingFiles());
    build.load(0);
    EXPECT_EQ(build.character.parts.back().dyeTexturePresent, 0);
    build.load(0, 1);
    const CharacterPart& dyed = build.character.parts.back();
    EXPECT_EQ(dyed.dyeTexturePresent, 1);
    EXPECT_EQ(dyed.dyeChannels, 2); // green only
    EXPECT_NE(dyed.dyeTextureIndex, dyed.textureIndex);

    // The part's own texture comes first: 46 held make 47 when the mask is looked for, 47 make 48.
    // The selection screen's artwork ahead of the characters' textures does not count.
    for (const std::size_t screen : {0u, 126u})
        for (const std::size_t held : {46u, 47u})
        {
            PartLoadingScene crowded(PartLoadingFiles());
            crowded.scene.textures.resize(screen + held);
            crowded.scene.screenTextureCount = screen;
            crowded.load(0, 1);
            EXPECT_EQ(crowded.character.parts.back().dyeTexturePresent, held == 46 ? 1 : 0) << screen << " " << held;
        }
}

// A clip with fewer bones than the part's vertices use fails with the numbers.
TEST(CharacterPartLoading, ClipsMustCoverTheBonesThePartsVerticesUse)
{
    PartLoadingScene build(PartLoadingFiles());
    build.character.motions[9].clip.bones.resize(3);
    try
    {
        build.load(0);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Character action 9 has 3 bones; vertices in Character\\Human\\3DC\\upper.3DC "
                                   "require 4");
    }
    build.character.motions[9].clip.bones.resize(4);
    build.load(0);
    EXPECT_EQ(build.character.parts.size(), 1u);
}

// The character's budget holds at exactly 64 MiB, 200,000 vertices and 300,000 triangles; one
// over fails, drops the part and keeps the counted amounts.
TEST(CharacterPartLoading, AssemblyBudgetHoldsAtItsExactLimits)
{
    CharacterPart part;
    part.mesh.vertices.resize(1);
    part.mesh.indices.resize(3);
    struct Case
    {
        AssemblyCounters start;
        std::uint64_t bytes;
        bool fits;
    };
    const std::vector<Case> cases = {
        {{199999, 299999, 0}, kCharacterAssemblyByteBudget, true},
        {{200000, 0, 0}, 0, false},
        {{0, 300000, 0}, 0, false},
        {{0, 0, 1}, kCharacterAssemblyByteBudget, false},
    };
    for (const Case& c : cases)
    {
        AssemblyCounters counters = c.start;
        std::vector<CharacterPart> parts;
        if (c.fits)
            AddCharacterPart(counters, parts, part, c.bytes);
        else
            EXPECT_THROW(
                {
                    try
                    {
                        AddCharacterPart(counters, parts, part, c.bytes);
                    }
                    catch (const std::runtime_error& error)
                    {
                        EXPECT_STREQ(error.what(), "Character assembly exceeds verified resource budget");
                        throw;
                    }
                },
                std::runtime_error);
        EXPECT_EQ(parts.size(), c.fits ? 1u : 0u);
        EXPECT_EQ(counters.vertices, c.start.vertices + 1);
        EXPECT_EQ(counters.triangles, c.start.triangles + 1);
    }
}

// Missing artwork becomes a transparent picture of the verified size that holds no texels; the
// decoded artwork may fill 256 MiB exactly.
TEST(CharacterPartLoading, InterfaceArtworkKeepsItsSizeAndBudget)
{
    PartFiles files;
    files[u"interface\\box.tga"] =
        fixtures::WriteTga(fixtures::CheckerPicture(8, 4, {1, 2, 3, 255}, {4, 5, 6, 255}, 2), {});
    const auto data = test::MakeGameData(files);
    CharacterScene scene;
    const std::uint32_t missing = LoadCharacterInterfaceTexture(*data, scene, u"none.tga", 6, 3);
    EXPECT_EQ(scene.textures[missing].width, 6u);
    EXPECT_EQ(scene.textures[missing].height, 3u);
    EXPECT_TRUE(scene.textures[missing].clear); // transparent
    EXPECT_TRUE(scene.textures[missing].base.bytes.empty());
    EXPECT_EQ(scene.interfaceTextureBytes, 0u);
    const std::uint32_t box = LoadCharacterInterfaceTexture(*data, scene, u"box.tga", 8, 4);
    EXPECT_EQ(box, missing + 1);

    scene.interfaceTextureBytes = kCharacterInterfaceTextureBudget - 128;
    LoadCharacterInterfaceTexture(*data, scene, u"box.tga", 8, 4);
    EXPECT_EQ(scene.interfaceTextureBytes, kCharacterInterfaceTextureBudget);
    EXPECT_THROW(LoadCharacterInterfaceTexture(*data, scene, u"box.tga", 8, 4), std::runtime_error);
}

TEST(CharacterPartLoading, AvailableModelsAreTheEntriesWhoseMeshExists)
{
    const auto data = test::MakeGameData(PartLoadingFiles());
    EXPECT_EQ(ListAvailablePartModels(*data, u"Character\\Human", "hu", "upper"),
              (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_TRUE(ListAvailablePartModels(*data, u"Character\\Human", "hu", "hair").empty());
}

// The creation screen's choices are the demo bodies' face and hair models.
TEST(CharacterPartLoading, CreationChoicesListTheBodyFoldersFacesAndHair)
{
    PartFiles files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    const auto data = test::MakeGameData(files);
    const std::array<std::uint8_t, 7> appearance = {0, 2, 0, 0, 2, 0, 1}; // race 0, class 0, woman
    const CreationAppearanceChoices choices = ListCreationAppearanceChoices(*data, appearance);
    EXPECT_EQ(choices.faces, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(choices.hairs, (std::vector<std::uint8_t>{0, 1}));
}

} // namespace
} // namespace native
