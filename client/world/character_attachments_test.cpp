/*
 * Pins the fixed tables that place a character and its equipment: appearance bytes to model row
 * and names, item type to attachment category, hand to bone and matrix, and item type to swing
 * trail, stance and combat actions. The expected values are written out by hand instead of being
 * derived from the code under test, so a change to a table entry checked here must be made here
 * too. Refusals are compared by their full text, which makes the wording part of the contract.
 */
#include "client/world/character_attachments.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Returns the text of the runtime_error the action throws, or an empty string when it throws
// nothing, so a refusal that stops happening fails the comparison. Exceptions of other types pass
// through and fail the test by themselves.
std::string ErrorOfAttachment(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

// Appearance bytes: race, mode, hair, face, body size, class, sex.
std::array<std::uint8_t, 7> Body(std::uint8_t race, std::uint8_t classIndex, std::uint8_t sex,
                                 std::uint8_t bodySize = 2)
{
    return {race, 0, 1, 1, bodySize, classIndex, sex};
}

// A 180 degree rotation about z, which negates x and y, with an x offset of 0.04 in the fourth
// row.
const Matrix4 kHalfTurn{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0.04f, 0, 0, 1}}};

TEST(CharacterModelNames, RaceClassAndSexChooseTheRowAndTheRestIsRefused)
{
    // The expected rows all fit race * 4 + sex * 2 + a 0 or 1 chosen by class: Body(2, 5, 1) gives
    // 8 + 2 + 1 = 11. That last digit depends on the race as well, since class 2 adds 1 for race 0
    // (row 3 with sex 1) but 0 for race 1 (row 4).
    const struct
    {
        std::array<std::uint8_t, 7> body;
        std::uint32_t row;
        CharacterModelName names;
    } cases[] = {
        {Body(0, 0, 0), 0, {"Human", "humf"}},  {Body(0, 2, 1), 3, {"Human", "huwm"}},
        {Body(1, 2, 0), 4, {"Elf", "elmr"}},    {Body(1, 4, 0), 5, {"Elf", "elmm"}},
        {Body(2, 5, 1), 11, {"Nereth", "viwm"}}, {Body(2, 1, 0), 8, {"Nereth", "vimr"}},
        {Body(3, 1, 1), 14, {"DuskBorn", "dewf"}}, {Body(3, 5, 0), 13, {"DuskBorn", "demr"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CharacterModelRow(c.body), c.row) << c.names.modelCode;
        EXPECT_EQ(CharacterModelNames(c.body), c.names);
    }
    // Each body breaks one field only, in turn race, class, sex and body size, so no refusal can
    // hide behind another.
    for (const auto& bad : {Body(4, 0, 0), Body(0, 6, 0), Body(0, 0, 2), Body(0, 0, 0, 5)})
    {
        EXPECT_EQ(ErrorOfAttachment([&] { CharacterModelNames(bad); }), "Unsupported roster race/class/sex/body size");
    }
}

TEST(ItemAttachmentCategory, TypesThirtyEightToNinetyFiveShareTheirKindsCategories)
{
    // Types 38 to 95 in order.
    const std::uint8_t mapped[] = {25, 39, 40, 25, 42, 25, 25, 1,  2,  3,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,
                                   10, 11, 12, 12, 13, 13, 14, 15, 16, 17, 18, 19, 20, 21, 16, 17, 18, 19, 20, 21,
                                   78, 79, 80, 31, 32, 33, 34, 35, 36, 31, 32, 33, 34, 35, 36, 93, 25, 30};
    // Ties the list to its range of 58 types; a dropped or added entry would shift the
    // expectations after it.
    static_assert(sizeof(mapped) == 95 - 38 + 1);
    // Starts at 1 because 0 is refused below, and counts in int because a byte could never reach
    // 256. Type 38 reads mapped[0] = 25, type 95 reads mapped[57] = 30, and type 96 expects
    // itself.
    for (int t = 1; t < 256; ++t)
    {
        const std::uint8_t expected = t >= 38 && t <= 95 ? mapped[t - 38] : static_cast<std::uint8_t>(t);
        EXPECT_EQ(ItemAttachmentCategory(static_cast<std::uint8_t>(t)), expected) << t;
    }
    EXPECT_EQ(ErrorOfAttachment([] { ItemAttachmentCategory(0); }), "An absent item has no attachment category");
}

TEST(EquippedAttachmentPoint, HandsChooseTheirColumnAndAlternateBonesMayTurn)
{
    const auto humf = Body(0, 0, 0);
    EXPECT_EQ(EquippedAttachmentPoint(humf, 50, false), (ItemAttachment{24, kIdentityMatrix4, false}));
    // The same item on the same body moves from bone 24 to bone 14 when the flag is set, and gains
    // the half turn.
    EXPECT_EQ(EquippedAttachmentPoint(humf, 50, true), (ItemAttachment{14, kHalfTurn, true}));
    EXPECT_EQ(EquippedAttachmentPoint(humf, 9, false), (ItemAttachment{24, kHalfTurn, true}));
    EXPECT_EQ(EquippedAttachmentPoint(humf, 13, false), (ItemAttachment{14, kIdentityMatrix4, false}));
    EXPECT_EQ(EquippedAttachmentPoint(humf, 19, true), (ItemAttachment{10, kIdentityMatrix4, false}));
    EXPECT_EQ(EquippedAttachmentPoint(humf, 34, false), (ItemAttachment{24, kIdentityMatrix4, false}));
    // Elf and Nereth alternate bones take no half turn; DuskBorn's "dewf" (row 14) points at 110.
    EXPECT_EQ(EquippedAttachmentPoint(Body(1, 2, 0), 15, true), (ItemAttachment{14, kIdentityMatrix4, true}));
    EXPECT_EQ(EquippedAttachmentPoint(Body(2, 5, 1), 5, true), (ItemAttachment{21, kIdentityMatrix4, true}));
    EXPECT_EQ(EquippedAttachmentPoint(Body(3, 1, 1), 5, true), (ItemAttachment{18, kHalfTurn, true}));
    for (const std::uint8_t unsupported : {16, 25, 96})
    {
        EXPECT_EQ(ErrorOfAttachment([&] { EquippedAttachmentPoint(humf, unsupported, false); }),
                  "Equipped item attachment category is not yet supported");
    }
    EXPECT_EQ(ErrorOfAttachment([&] { EquippedAttachmentPoint(Body(4, 0, 0), 1, false); }),
              "Unsupported roster race/class/sex/body size");
}

TEST(SwingTrail, ModelTypeFifteenAlwaysHasOneOthersOnlyWithAColourBlock)
{
    ModelEntryRecord coloured;
    coloured.hasColour = 1;
    coloured.colour = 0x112233;
    coloured.colourScalarA = 0.2f;
    coloured.colourScalarB = 1.5f;
    // The two scalars become the y offsets of the trail's ends, negated when the flag is true: 0.2
    // and 1.5 give -0.2 and -1.5.
    EXPECT_EQ(BuildSwingTrail(3, coloured, true), (SwingTrail{0x112233, {0, -0.2f, 0}, {0, -1.5f, 0}, 1}));
    EXPECT_EQ(BuildSwingTrail(3, coloured, false), (SwingTrail{0x112233, {0, 0.2f, 0}, {0, 1.5f, 0}, 1}));
    // Type 15 without a colour block falls back to white and runs along z; with a block it takes
    // the block's colour.
    EXPECT_EQ(BuildSwingTrail(15, ModelEntryRecord{}, true), (SwingTrail{0xFFFFFF, {0, 0, -0.1f}, {0, 0, -0.5f}, 1}));
    EXPECT_EQ(BuildSwingTrail(15, coloured, false).colour, 0x112233u);
    EXPECT_EQ(BuildSwingTrail(3, ModelEntryRecord{}, false), SwingTrail{});
}

TEST(WeaponActions, KindsOneToFifteenHaveTheirActionsAndOthersFallBack)
{
    EXPECT_EQ(BasicCombatAction(1), 35u);
    EXPECT_EQ(BasicCombatAction(15), 72u);
    EXPECT_EQ(MovingStanceAction(10), 78u);
    EXPECT_EQ(StandingStanceAction(13), 33u);
    // The stance lookups answer values outside the table with a default action, while the combat
    // lookup throws at 0 and 16, just past either end.
    EXPECT_EQ(StandingStanceAction(0), 2u);
    EXPECT_EQ(MovingStanceAction(16), 0u);
    EXPECT_EQ(ErrorOfAttachment([] { BasicCombatAction(16); }), "Basic combat requires a supported equipped weapon");
    EXPECT_EQ(ErrorOfAttachment([] { BasicCombatAction(0); }), "Basic combat requires a supported equipped weapon");
    int reflective = 0;
    for (int t = 0; t < 256; ++t)
    {
        reflective += IsReflectiveItemType(static_cast<std::uint8_t>(t)) ? 1 : 0;
    }
    EXPECT_EQ(reflective, 17);
    EXPECT_TRUE(IsReflectiveItemType(65));
    EXPECT_FALSE(IsReflectiveItemType(6));
}

} // namespace
} // namespace native
