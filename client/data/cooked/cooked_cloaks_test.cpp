/*
 * Checks the two cloak readers by writing tables with the cooked asset writer and reading them
 * back. ProfileBytes builds control records whose values reveal their own offsets, and Profile
 * combines two of them with mesh lists as the valid starting point that the tests then alter. The
 * failing cases compare whole error texts, so they also fix which check speaks first. Changing a
 * text or the order of checks in the readers therefore breaks tests here.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_cloaks.h"
#include "client/data/cooked/cooked_cloaks_generated.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <bit>

namespace native
{
namespace
{

using cooked_writer::CookedAssetWriteOptions;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::StoredNames;
using testing_support::WithoutFields;

std::unique_ptr<cooked::CloakMeshT> CookedCloaksMesh(std::string_view name, std::int32_t value)
{
    auto mesh = std::make_unique<cooked::CloakMeshT>();
    mesh->name = Bytes(name);
    mesh->value = value;
    return mesh;
}

// Stores the low byte first and overwrites in place, so at + 3 must already lie inside bytes.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// One 524-byte profile record whose fields show where they were read from.
std::vector<std::uint8_t> ProfileBytes(std::uint32_t first)
{
    // The fill stays in every byte that is not set below, so a field read from the wrong place
    // shows up as 0xEE.
    std::vector<std::uint8_t> bytes(kCloakProfileSize, 0xEE);
    for (std::size_t field = 0; field < 11; ++field)
    {
        // Each field holds first plus its index. With first = 100, the field at byte 12 has index
        // 3 and holds 103.
        PutU32(bytes, field * 4, first + static_cast<std::uint32_t>(field));
    }
    // The 11 fields take bytes 0 to 43 and the 24-byte anchors follow. Anchor 19 starts at 44 +
    // 456 = 500 and ends at 524, exactly the end of the record.
    const std::size_t lastAnchor = 44 + 19 * 24;
    // Only one byte is written and the next three keep the fill, so reading active any wider would
    // not give 1.
    bytes[lastAnchor] = 1;
    PutU32(bytes, lastAnchor + 4, 77);
    // Reads back as -1, which shows that this anchor field is signed.
    PutU32(bytes, lastAnchor + 8, 0xFFFFFFFF);
    PutU32(bytes, lastAnchor + 12, std::bit_cast<std::uint32_t>(1.5f));
    PutU32(bytes, lastAnchor + 16, std::bit_cast<std::uint32_t>(-2.0f));
    PutU32(bytes, lastAnchor + 20, std::bit_cast<std::uint32_t>(0.25f));
    return bytes;
}

cooked::CookedCloakProfileT Profile()
{
    cooked::CookedCloakProfileT profile;
    profile.baseMeshes.push_back(CookedCloaksMesh("cape01.3dc", 4));
    profile.baseMeshes.push_back(CookedCloaksMesh("", 0));
    profile.clothMeshes.push_back(CookedCloaksMesh("cape01_static.3dc", -1));
    // As a signed number 0xFFFFFFF0 is -16, so the 11 fields run from -16 to -6 and prove that
    // negative values survive.
    profile.controls = ProfileBytes(0xFFFFFFF0);
    const std::vector<std::uint8_t> second = ProfileBytes(100);
    // The second record starts at byte 524, so reading it correctly depends on the reader's step
    // from record to record.
    profile.controls.insert(profile.controls.end(), second.begin(), second.end());
    return profile;
}

TEST(CookedCloakProfileTest, ReadsMeshesAndWholeControlRecords)
{
    const CloakProfileSet set = ReadCookedCloakProfile(cooked_writer::WriteCookedCloakProfile(Profile()));
    EXPECT_EQ(set.baseMeshes, (std::vector<CloakNameEntry>{{4, "cape01.3dc"}, {0, ""}}));
    EXPECT_EQ(set.clothMeshes, (std::vector<CloakNameEntry>{{-1, "cape01_static.3dc"}}));
    ASSERT_EQ(set.profiles.size(), 2u);
    const CloakProfile& first = set.profiles[0];
    EXPECT_EQ(first.baseMeshIndex, -16);
    EXPECT_EQ(first.clothTextureIndex, -15);
    // The last two of the 11 fields have indexes 9 and 10, hence -16 + 9 = -7 and -16 + 10 = -6.
    EXPECT_EQ(first.emblemHalfHeight, -7);
    EXPECT_EQ(first.reserved, -6);
    const CloakProfile& second = set.profiles[1];
    EXPECT_EQ(second.baseMeshIndex, 100);
    EXPECT_EQ(second.staticMeshIndex, 103);
    EXPECT_EQ(second.cols, 104);
    EXPECT_EQ(second.rows, 105);
    EXPECT_EQ(second.emblemColumn, 106);
    // Anchor 0 begins at byte 44, which ProfileBytes leaves at the fill value.
    EXPECT_EQ(second.anchors[0].active, 0xEE);
    EXPECT_EQ(second.anchors[19], (CloakAnchor{1, 77, -1, {1.5f, -2.0f, 0.25f}}));
}

TEST(CookedCloakProfileTest, CutsControlsIntoWholeRecordsOnly)
{
    const struct
    {
        std::size_t length;
        std::size_t records; // 0 with an error text
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {524, 1, ""},
        {1048, 2, ""},
        {523, 0, "Cooked cloak controls are not whole 0x20C-byte records"},
        {525, 0, "Cooked cloak controls are not whole 0x20C-byte records"},
    };
    for (const auto& c : cases)
    {
        cooked::CookedCloakProfileT profile = Profile();
        // Zeros are enough here, since only the length of the controls decides the outcome.
        profile.controls.assign(c.length, 0);
        const std::vector<std::uint8_t> bytes = cooked_writer::WriteCookedCloakProfile(profile);
        EXPECT_EQ(ErrorText([&] { ReadCookedCloakProfile(bytes); }), c.text) << c.length;
        // Records are counted only for accepted lengths; a refused one would throw again here,
        // outside ErrorText.
        if (*c.text == '\0')
        {
            EXPECT_EQ(ReadCookedCloakProfile(bytes).profiles.size(), c.records) << c.length;
        }
    }
}

TEST(CookedCloakProfileTest, RefusesMissingLists)
{
    const struct
    {
        const char* field;
        const char* text;
    } cases[] = {
        {"CookedCloakProfile.baseMeshes", "NTBL cloak base meshes missing"},
        {"CookedCloakProfile.clothMeshes", "NTBL cloak cloth meshes missing"},
        {"CookedCloakProfile.controls", "NTBL cloak controls missing"},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::uint8_t> bytes =
            cooked_writer::WriteCookedCloakProfile(Profile(), WithoutFields({c.field}));
        EXPECT_EQ(ErrorText([&] { ReadCookedCloakProfile(bytes); }), c.text) << c.field;
    }
    // The controls are looked at only after both mesh lists.
    cooked::CookedCloakProfileT ragged = Profile();
    // This leaves 1047 bytes, which the size check would refuse, yet the missing cloth list must
    // be the error that is reported.
    ragged.controls.pop_back();
    EXPECT_EQ(ErrorText(
                  [&]
                  {
                      ReadCookedCloakProfile(cooked_writer::WriteCookedCloakProfile(
                          ragged, WithoutFields({"CookedCloakProfile.clothMeshes"})));
                  }),
              "NTBL cloak cloth meshes missing");
}

std::vector<std::uint8_t> Textures(std::vector<std::string> names, const CookedAssetWriteOptions& fields = {})
{
    cooked::CookedCloakTexturesT table;
    table.names = StoredNames(names);
    return cooked_writer::WriteCookedCloakTextures(table, fields);
}

TEST(CookedCloakTexturesTest, KeepsNamesThatFitTheirRecord)
{
    // This fills the record completely and leaves no room for a terminator, so the limit includes
    // 256 itself.
    const std::string longest(256, 'c');
    EXPECT_EQ(ReadCookedCloakTextures(Textures({"cloth_a.dds", "", longest})),
              (CloakTextureList{"cloth_a.dds", "", longest}));
    // An empty list is valid, unlike the absent names field at the end of this test.
    EXPECT_TRUE(ReadCookedCloakTextures(Textures({})).empty());

    const char* tooLong = "Cooked cloak texture name does not fit its 256-byte record";
    EXPECT_EQ(ErrorText([] { ReadCookedCloakTextures(Textures({"a", std::string(257, 'c')})); }), tooLong);
    // The explicit length 3 keeps the NUL inside the string. Without it the constructor would stop
    // at "a", which is a valid name.
    EXPECT_EQ(ErrorText([] { ReadCookedCloakTextures(Textures({std::string("a\0b", 3)})); }), tooLong);
    EXPECT_EQ(
        ErrorText(
            [] { ReadCookedCloakTextures(Textures({"a"}, WithoutFields({"CookedCloakTextures.names"}))); }),
        "NTBL names missing");
}

} // namespace
} // namespace native
