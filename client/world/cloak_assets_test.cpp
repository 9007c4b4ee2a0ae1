/*
 * Tests the cloak file readers, the path and number helpers, and the loading of a whole cloak into
 * a character scene. Small files are written by the fixture writers, some are then damaged byte by
 * byte, and the exact error text is compared. For the scene test, CloakedFiles() extends the
 * demo's files with one cloak and CloakedRecord() makes the slot record that wears it, so the item
 * key, race bytes and file names in the two must agree.
 */
#include "client/world/cloak_assets.h"

#include "client/data/tables/item_definitions.h"
#include "client/world/character_attachments.h"
#include "client/world/memory_game_data_test_support.h"
#include "client/world/roster_assembly.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/demo_tables.h"
#include "tools/fixtures/original_table_writers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Gives the message of the refusal, or an empty string when the bytes are read. Exceptions that
// are not a runtime_error pass through to the test framework.
std::string CloakReadFailure(const std::vector<std::uint8_t>& bytes)
{
    try
    {
        ReadCloakProfileSet(bytes);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

TEST(CloakAssets, ProfileFileReadsItsThreeSectionsAndRefusesBadOnes)
{
    fixtures::CloakProfileRecord profile;
    profile.clothTexture = 1;
    profile.staticMesh = 0;
    profile.anchors = {{0, 3, {0.0f, 0.5f, -0.1f}}, {4, 5, {0.1f, 0.5f, -0.1f}}};
    const CloakProfileSet set =
        ReadCloakProfileSet(fixtures::WriteCloakProfileFile({"cape.3DC", "a/b"}, {profile}, {"cape_static.3DC"}));
    ASSERT_EQ(set.baseMeshes.size(), 2u);
    EXPECT_EQ(set.baseMeshes[1].name, "a/b");
    ASSERT_EQ(set.profiles.size(), 1u);
    EXPECT_EQ(set.profiles[0].clothTextureIndex, 1);
    EXPECT_EQ(set.profiles[0].anchors[1].bone, 5);
    // Two anchors were written, so the third one reads back as inactive; poseAnchors() ends its
    // walk on such an entry.
    EXPECT_EQ(set.profiles[0].anchors[2].active, 0);
    EXPECT_EQ(set.clothMeshes.at(0).name, "cape_static.3DC");

    // The four bytes are a first count of 0. The reader then finds nothing left for the second
    // section's count.
    EXPECT_EQ(CloakReadFailure({0, 0, 0, 0}), "Cloak profile is truncated");
    // The bytes are 0x1001 in little-endian order, which is 4097 and so one above the limit of
    // 4096.
    EXPECT_EQ(CloakReadFailure({0x01, 0x10, 0, 0}), "Cloak profile section count exceeds its authenticated entry");
    // A backslash and a colon are refused, while the forward slash in "a/b" above was accepted.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"a\\b", "Cloak profile mesh name is not a safe archive-relative name"},
             {"c:x", "Cloak profile mesh name is not a safe archive-relative name"},
             {"", "Cloak profile mesh name is empty"},
             {std::string(128, 'n'), "Cloak profile mesh name is not terminated"}})
    {
        std::vector<std::uint8_t> file = fixtures::WriteCloakProfileFile({"x"}, {}, {});
        // The first name field starts after the 4-byte count and the 4-byte id, at 8, and ends at
        // 8 + 128 = 136. Zeroing it first ends the short names properly, while the 128-character
        // name fills the field and leaves no zero.
        std::fill(file.begin() + 8, file.begin() + 136, 0);
        std::copy(name.begin(), name.end(), file.begin() + 8);
        EXPECT_EQ(CloakReadFailure(file), text) << name;
    }

    // A list whose count says 5 but holds 3 whole entries gives 3 names.
    std::vector<std::uint8_t> list = fixtures::WriteCloakTextureList({"a.dds", "b.dds", "c.dds"});
    list[0] = 5;
    // One stray byte after the last whole entry must not become a fourth name.
    list.push_back(7);
    EXPECT_EQ(ReadCloakTextureList(list), (CloakTextureList{"a.dds", "b.dds", "c.dds"}));
}

TEST(CloakAssets, PathsAndBodyKinds)
{
    EXPECT_EQ(CloakProfilePath("Human", "humm", 3), u"cloak\\Character\\Human\\3_humm.pc");
    EXPECT_EQ(CloakTextureListPath(2), u"cloak\\clothTexture\\CLOTH_TEXTHRE_VI.CTL");
    EXPECT_EQ(CloakTexturePath(3, "x.dds"), u"cloak\\clothtexture\\de\\x.dds");
    EXPECT_THROW(CloakTexturePath(4, "x.dds"), std::runtime_error);
    EXPECT_EQ(CloakBodyKind(2, 1, true), 15);
    EXPECT_EQ(CloakBodyKind(1, 0, false), 4);
    EXPECT_EQ(CloakBodyKind(4, 0, true), -1);
    EXPECT_EQ(CloakEquipState(true, 9), 0);
    EXPECT_EQ(CloakEquipState(false, 9), 2);
    EXPECT_EQ(CloakEquipState(false, 0), 1);
}

// The demo's files with a cloak: type 30 id 1 (profile 0 of Human\1_humm.pc) over no upper item.
std::map<std::u16string, std::vector<std::uint8_t>> CloakedFiles(bool withStatic)
{
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    for (auto& [name, bytes] : fixtures::DemoCharacterFiles())
        files[name] = bytes;
    for (auto& [name, bytes] : fixtures::DemoTableFiles())
        files[name] = bytes;
    // The definitions are loaded from the demo's own files, extended with the cloak and written
    // back, so the demo's other items stay available.
    ItemDefinitionMap items = LoadItemDefinitions(*test::MakeGameData(files));
    // 0x1E01 is type 30 (0x1E), id 1, the item CloakedRecord() wears. Its model number 0 picks the
    // first profile of the file.
    items[0x1E01] = items.at(0x0101);
    items[0x1E01].modelNumber = 0;
    files[u"Item\\item.KData"] = fixtures::WriteItemDefinitionFile(items, 1);
    fixtures::CloakProfileRecord profile;
    profile.clothTexture = 0;
    // The file lists one static mesh, so index 5 is past its end and LoadCloakAsset() leaves the
    // static path empty without making the asset invalid.
    profile.staticMesh = withStatic ? 0 : 5;
    CharacterSlotRecord human;
    // CloakedRecord() sets the same byte to the same value. If they differed, the profile could be
    // filed under a model code the worn record does not ask for.
    human.bytes[18] = 2;
    const std::string code = CharacterModelNames(human.appearance()).modelCode;
    const std::u16string wideCode(code.begin(), code.end());
    files[u"cloak\\Character\\Human\\1_" + wideCode + u".pc"] =
        fixtures::WriteCloakProfileFile({"cape.3DC"}, {profile}, {"cape.3DC"});
    // The demo's upper-body mesh stands in for both cloak meshes.
    const std::vector<std::uint8_t> upper = files.at(u"Character\\Human\\3DC\\" + wideCode + u"_upper.3DC");
    files[u"cloak\\Character\\Human\\3DC\\cape.3DC"] = upper;
    files[u"cloak\\Character\\Human\\3DC\\Static\\cape.3DC"] = upper;
    files[u"cloak\\clothTexture\\CLOTH_TEXTHRE_HU.CTL"] = fixtures::WriteCloakTextureList({"cape.dds"});
    files[u"cloak\\clothtexture\\hu\\cape.dds"] = files.at(u"Item\\DDS\\sword.dds");
    return files;
}

// Makes a record wearing the cloak, with the six emblem bytes placed from offset 101. Equipment
// index 1 stays empty, which selects profile file 1.
CharacterSlotRecord CloakedRecord(std::array<std::uint8_t, 6> emblem)
{
    CharacterSlotRecord record;
    record.bytes[4] = 1;
    record.bytes[18] = 2;
    // Equipment types start at 42 and ids at 59, and the cloak is index 7 in both, giving the key
    // 0x1E01.
    record.bytes[42 + 7] = 30;
    record.bytes[59 + 7] = 1;
    std::copy(emblem.begin(), emblem.end(), record.bytes.begin() + 101);
    return record;
}

TEST(CloakAssets, AssembledCloakKeepsClothTextureEmblemAndStaticPart)
{
    const auto data = test::MakeGameData(CloakedFiles(true));
    const CloakAsset asset = LoadCloakAsset(*data, CloakedRecord({}), *SharedItemDefinitions(*data));
    ASSERT_TRUE(asset.valid);
    EXPECT_EQ(asset.clothTexturePath, u"cloak\\clothtexture\\hu\\cape.dds");
    EXPECT_TRUE(asset.staticMeshPath.has_value());

    const CharacterScene plain = BuildWorldCharacter(*data, CloakedRecord({}));
    ASSERT_TRUE(plain.characters[0]->cloak.has_value());
    // Six zero emblem bytes mean that the cloak carries no emblem.
    EXPECT_FALSE(plain.characters[0]->cloak->hasEmblem);
    EXPECT_FALSE(plain.characters[0]->cloak->clothBytes.empty());
    // The static mesh becomes an ordinary part with the cloak role, added last, beside the cloth's
    // own record.
    EXPECT_EQ(plain.characters[0]->parts.back().role, kPartRoleCloak);

    // Emblem numbers past the demo's lists give no texture for that layer, the colours still.
    const CharacterScene marked = BuildWorldCharacter(*data, CloakedRecord({1, 1, 200, 0, 1, 35}));
    const CharacterCloak& cloak = *marked.characters[0]->cloak;
    EXPECT_TRUE(cloak.hasEmblem);
    EXPECT_FALSE(cloak.emblemTextures[2].has_value());
    EXPECT_EQ(cloak.emblemColours[0], PaletteColor(1));
    EXPECT_EQ(cloak.emblemColours[2], PaletteColor(35));

    // No static mesh: the cloak record and no cloak part.
    const auto withoutStatic = test::MakeGameData(CloakedFiles(false));
    const CharacterScene cloth = BuildWorldCharacter(*withoutStatic, CloakedRecord({}));
    ASSERT_TRUE(cloth.characters[0]->cloak.has_value());
    for (const CharacterPart& part : cloth.characters[0]->parts)
        EXPECT_NE(part.role, kPartRoleCloak);

    // No cloak item: nothing is read.
    EXPECT_FALSE(LoadCloakAsset(*data, CharacterSlotRecord{}, {}).valid);
}

} // namespace
} // namespace native
