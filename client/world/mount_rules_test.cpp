/*
 * Checks the riding rules: which items supply a mount's model, how fast a mount goes, which clip
 * it plays, where riders sit and how the mount tilts with the ground. Each test builds its own
 * small inputs; MountItem and Slope make the item records and the ground heights. Where a mount
 * has no speed of its own, the expected value comes from the on-foot functions instead of a fixed
 * number, so those cases follow any change to on-foot speeds. Several limits are probed at the
 * last accepted value and just past it.
 */
#include "client/world/mount_rules.h"

#include "client/world/actor_motion.h"
#include "client/world/movement_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace native
{
namespace
{

// The default of 134 bytes is the shortest record these tests expect to be accepted. A smaller
// size must still be above 122, or the mount byte write lands outside the vector.
ItemRecord MountItem(std::uint8_t mountByte, std::uint16_t model, std::uint16_t variant, std::size_t size = 134)
{
    ItemRecord item;
    item.rawRecord.assign(size, 0);
    item.rawRecord[0] = '*';
    item.rawRecord[122] = mountByte;
    item.fieldU = model;
    item.fieldV = variant;
    return item;
}

TEST(MountRules, MountModelTableKeepsTheLowestTypeIdPerMountByte)
{
    // The high byte of a key is the item type and the low byte the type id, so 0x2A05 is type 42,
    // id 5. Of the eight items added here just one may survive: 0x2A02, which beats 0x2A05 for
    // byte 40.
    ItemDefinitionMap items;
    items[0x2A05] = MountItem(40, 9, 1);
    items[0x2A02] = MountItem(40, 7, 0);  // the lower type id decides byte 40
    items[0x2A03] = MountItem(50, 4, 4, 133); // a record of 133 bytes names nothing
    items[0x2A04] = MountItem(32, 5, 5);  // bytes of 32 and less are never kept
    items[0x2A00] = MountItem(60, 6, 6);  // type id 0 is never kept
    ItemRecord plain = MountItem(70, 8, 8);
    // Type, id, length and mount byte would all pass, so the changed first byte is the sole reason
    // this item is left out.
    plain.rawRecord[0] = 'x';
    items[0x2A06] = plain;
    items[0x2B01] = MountItem(80, 3, 3); // not type 42
    items[0x2901] = MountItem(90, 3, 3);
    const MountModelTable table = BuildMountModelTable(items);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(40), (MountModelValues{7, 0}));

    struct Case
    {
        std::uint8_t kind, mountByte, variant;
        std::optional<std::uint32_t> model;
    };
    // Kind 1 accepts variants up to 3 and refuses 4. Kind 2 fails here because the kept entry for
    // byte 40 has a variant value of 0, and byte 41 fails because the table has no entry for it.
    const Case cases[] = {
        {1, 40, 0, 7}, {1, 40, 3, 7}, {1, 40, 4, std::nullopt}, {2, 40, 0, std::nullopt},
        {3, 40, 0, std::nullopt}, {0, 40, 0, std::nullopt}, {1, 32, 0, std::nullopt}, {1, 41, 0, std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::optional<MountModelChoice> choice = FindMountModel(table, c.kind, c.mountByte, c.variant);
        // Both sides must agree before the model is read: the ASSERT ends the test on a mismatch,
        // so c.model is never dereferenced while empty. The int casts make the bytes print as
        // numbers instead of characters.
        ASSERT_EQ(choice.has_value(), c.model.has_value()) << int(c.kind) << " " << int(c.mountByte) << " " << int(c.variant);
        if (choice)
        {
            EXPECT_EQ(*choice, (MountModelChoice{*c.model, 1, 0, 0.0f}));
        }
    }
    // Kind 2 needs a model variant value as well; the answer still carries the model value.
    const MountModelTable both{{40, {7, 2}}, {41, {0, 2}}};
    EXPECT_EQ(FindMountModel(both, 2, 40, 1), (MountModelChoice{7, 1, 0, 0.0f}));
    // Byte 41 is in the table, yet a model value of 0 counts as no model, even for kind 1 with an
    // accepted variant.
    EXPECT_FALSE(FindMountModel(both, 1, 41, 1).has_value());
}

TEST(MountRules, SpeedAndStepFollowTheMountGradeUntilItLeavesTheTable)
{
    const MountState grade3{true, 3};
    // Level 1 on foot runs at 4 units a second, so 10 can only come from grade 3. Walking halves
    // the mount's speed just as it halves the on-foot one.
    EXPECT_FLOAT_EQ(MountedMoveSpeed(1, false, grade3), 10.0f);
    EXPECT_FLOAT_EQ(MountedMoveSpeed(1, true, grade3), 5.0f);
    // Grade 11 and speed level 255 move as on foot.
    EXPECT_FLOAT_EQ(MountedMoveSpeed(1, false, {true, 11}), WorldStepSpeed(1, false));
    EXPECT_FLOAT_EQ(MountedMoveSpeed(255, false, grade3), WorldStepSpeed(255, false));
    EXPECT_FLOAT_EQ(MountedMoveSpeed(1, false, {false, 3}), WorldStepSpeed(1, false));

    // A step is speed times time: 10 units a second for 0.1 seconds gives 1.0, and half of that at
    // walking pace.
    EXPECT_FLOAT_EQ(MountedStep(false, false, 2, grade3, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ(MountedStep(false, true, 2, grade3, 0.1f), 0.5f);
    // With the first flag set, a mounted actor moves at 2 units a second whatever the table says,
    // so 0.05 seconds gives 0.1 even at grade 11. Without that flag grade 11 falls back to the
    // on-foot step, and so does an actor without a mount, flag or not.
    EXPECT_FLOAT_EQ(MountedStep(true, false, 2, {true, 11}, 0.05f), 0.1f);
    EXPECT_FLOAT_EQ(MountedStep(false, false, 2, {true, 11}, 0.05f), OriginalMotionStep(false, false, 2, 0.05f));
    EXPECT_FLOAT_EQ(MountedStep(true, false, 2, {false, 0}, 0.05f), OriginalMotionStep(true, false, 2, 0.05f));
    for (const float bad : {-0.001f, std::numeric_limits<float>::quiet_NaN(), INFINITY})
        EXPECT_THROW(MountedStep(false, false, 2, grade3, bad), std::runtime_error) << bad;
}

TEST(MountRules, MountedMovementScalesKeyStepsAndPushesOtherMovesAlongTheCamera)
{
    const MountState grade3{true, 3};
    const MovementKeys forward{.forward = true};
    // WorldMovementStep accepts at most 0.1 seconds. At level 1 this step is 4 * 0.1 = 0.4 units
    // long, which the mount must stretch to 1.0 without turning it.
    const WorldStep keyStep = WorldMovementStep(forward, 1, false, 0.0f, 0.1f);
    // A key step goes at the mount's 10 units a second instead of the on-foot speed.
    const WorldStep scaled = MountedMovementAdjust(keyStep, true, forward, 1, false, 0.0f, 0.1f, grade3);
    EXPECT_NEAR(std::hypot(scaled.move[0], scaled.move[2]), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(scaled.heading, keyStep.heading);
    // On foot, at level 255 and past the grade table the step stays as it was.
    for (const auto& [level, mount] : {std::pair<std::uint8_t, MountState>{1, {false, 3}}, {255, grade3}, {1, {true, 11}}})
        EXPECT_EQ(MountedMovementAdjust(keyStep, true, forward, level, false, 0.0f, 0.1f, mount).move, keyStep.move);

    // Other movement: 2 units a second along the camera while only one of W and S is held.
    const float yaw = 1.5707963f;
    // A yaw of a quarter turn points along +x, so 2 units a second for half a second gives x = 1
    // and z = 0. The 0.5 also shows that this function takes longer frames than WorldMovementStep
    // does.
    const WorldStep pushed = MountedMovementAdjust(WorldStep{}, false, forward, 1, false, yaw, 0.5f, grade3);
    EXPECT_NEAR(pushed.move[0], 1.0f, 1e-5f);
    EXPECT_NEAR(pushed.move[2], 0.0f, 1e-5f);
    EXPECT_NEAR(pushed.heading, yaw, 1e-5f);
    // The backward key reverses the push: at yaw 0 ahead is +z, so the move is -1 along z.
    const WorldStep back = MountedMovementAdjust(WorldStep{}, false, MovementKeys{.backward = true}, 1, false, 0.0f, 0.5f, grade3);
    EXPECT_NEAR(back.move[2], -1.0f, 1e-5f);
    const MovementKeys both{.forward = true, .backward = true};
    // Held together, W and S cancel to an exact zero move, which is why this compares without a
    // tolerance.
    EXPECT_EQ(MountedMovementAdjust(WorldStep{}, false, both, 1, false, yaw, 0.5f, grade3).move, (std::array<float, 3>{}));
    for (const float bad : {-0.01f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_THROW(MountedMovementAdjust(keyStep, true, forward, 1, false, 0.0f, bad, grade3), std::runtime_error);
}

TEST(MountRules, FrameRatesAndMotionsByCode)
{
    EXPECT_FLOAT_EQ(MotionFrameRate(0, false, 9), 15.0f);
    EXPECT_FLOAT_EQ(MotionFrameRate(6, false, 9), 45.0f);
    EXPECT_FLOAT_EQ(MotionFrameRate(7, false, 9), 30.0f);
    // The same motion 7 gives 30 with the flag off and 40 with it on and a last argument of 3.
    EXPECT_FLOAT_EQ(MotionFrameRate(7, true, 3), 40.0f);

    const auto all = [](std::int32_t) { return true; };
    const auto onlyTwo = [](std::int32_t motion) { return motion == 2; };
    struct Case
    {
        std::uint32_t code;
        int random;
        std::int32_t motion;
    };
    for (const Case c : std::vector<Case>{{1, 0, 0},   {7, 0, 0},   {2, 0, 1},   {84, 0, 1},  {8, 0, 8},
                                          {17, 0, 8},  {9, 0, 5},   {24, 1, 3},  {24, 2, 2},  {82, 3, 3},
                                          {0, 0, 6},   {18, 0, 6},  {85, 0, 6},  {200, 0, 6}})
        EXPECT_EQ(MountMotionForCode(c.code, c.random, all), c.motion) << c.code;
    // The second attack clip only where the mount has it; the remainder of a negative draw is
    // negative.
    EXPECT_EQ(MountMotionForCode(24, 1, onlyTwo), 2);
    // In C++ -1 % 2 is -1, not 1. The expected motions fit 2 plus that remainder: a draw of 1
    // gives 3, 2 gives 2 and -1 gives 1. Making the remainder positive would change this result.
    EXPECT_EQ(MountMotionForCode(24, -1, all), 1);

    EXPECT_EQ(MountGaitMotion(0), 20);
    EXPECT_EQ(MountGaitMotion(3), 22);
    // The motions do not rise with the kind: 3 gives 22 while 2 gives 98, so they can't be
    // computed by an offset from 20.
    EXPECT_EQ(MountGaitMotion(2), 98);
    EXPECT_FALSE(MountGaitMotion(4).has_value());
}

TEST(MountRules, StateCodesNameTheirMountsAndItemsCarryTheirs)
{
    const MountItemLookup none;
    // These codes carry their whole mount with them: the item arguments are 0 and the lookup is
    // empty. The values of a MountSpec stand in the order family, entry, the 16-bit value,
    // variant, as the item case below shows.
    EXPECT_EQ(MountSpecForCode(14, 0, 0, none), (MountSpec{1, 0, 0, 0}));
    EXPECT_EQ(MountSpecForCode(33, 0, 0, none), (MountSpec{1, 11, 1, 1}));
    EXPECT_EQ(MountSpecForCode(39, 0, 0, none), (MountSpec{2, 14, 1, 0}));
    EXPECT_EQ(MountSpecForCode(42, 0, 0, none), (MountSpec{2, 17, 1, 2}));
    // The refused codes include the neighbours of 222, the code that takes its mount from an item.
    // Item arguments of 1 and 1 must not make them succeed.
    for (const std::uint8_t code : {0, 13, 18, 28, 31, 43, 221, 223})
        EXPECT_FALSE(MountSpecForCode(code, 1, 1, none).has_value()) << int(code);

    std::vector<std::uint8_t> item(134, 0);
    item[0] = '*';
    item[122] = 5;  // entry
    item[126] = 2;  // family
    item[118] = 1;  // variant
    item[130] = 0x01;
    item[131] = 0x02;
    std::uint32_t asked = 0;
    const MountItemLookup table = [&](std::uint32_t code) -> std::optional<std::span<const std::uint8_t>>
    {
        // Recorded before the comparison so that the test can check the key it was asked for,
        // whether or not it matched.
        asked = code;
        if (code == (7u << 8 | 3u))
            return std::span<const std::uint8_t>(item);
        return std::nullopt;
    };
    // The key is the two item arguments packed as 7 * 256 + 3 = 1795. Bytes 130 and 131 are read
    // low byte first, so 0x01 and 0x02 become 0x0201.
    EXPECT_EQ(MountSpecForCode(222, 7, 3, table), (MountSpec{2, 5, 0x0201, 1}));
    EXPECT_EQ(asked, 7u << 8 | 3u);
    EXPECT_FALSE(MountSpecForCode(222, 7, 0, table).has_value());
    EXPECT_FALSE(MountSpecForCode(222, 7, 4, table).has_value());
    // The lookup returns a view of this vector and holds it by reference, so the edit reaches the
    // next call without rebuilding the lookup. The marker is put back afterwards so that the
    // length check below fails on length alone.
    item[0] = 'x';
    EXPECT_FALSE(MountSpecForCode(222, 7, 3, table).has_value());
    item[0] = '*';
    EXPECT_FALSE(MountItemFields(std::span<const std::uint8_t>(item).first(133)).has_value());

    EXPECT_EQ(StateChangeClass(0), 1);
    // The quiet and changing codes are chosen around the borders: 13 and 14, 17 and 18, 23 and 24,
    // then 102 between 101 and 103.
    for (const std::uint32_t quiet : {1u, 13u, 18u, 23u, 101u, 103u})
        EXPECT_EQ(StateChangeClass(quiet), 0) << quiet;
    for (const std::uint32_t change : {14u, 17u, 24u, 102u, 222u})
        EXPECT_EQ(StateChangeClass(change), 2) << change;
}

TEST(MountRules, SeatsComeFromTheFamilysTableWithEntriesClamped)
{
    // Families 0 and 3 and seat variant 4 give no seat at all; clamping applies to the entry and
    // not to these.
    EXPECT_FALSE(MountAttachEntry(0, 0, 0).has_value());
    EXPECT_FALSE(MountAttachEntry(3, 0, 0).has_value());
    EXPECT_FALSE(MountAttachEntry(1, 0, 4).has_value());
    EXPECT_EQ(MountAttachEntry(2, 17, 2), (MountAttachment{1, true, {}}));
    // For family 2 an entry of 40 must give the same seat as entry 23.
    EXPECT_EQ(MountAttachEntry(2, 40, 0), MountAttachEntry(2, 23, 0));
    EXPECT_EQ(MountAttachEntry(1, 3, 1), (MountAttachment{1, true, {0.1f, 0.0f, 0.5f}}));
    EXPECT_EQ(MountAttachEntry(1, 10, 0), (MountAttachment{30, true, {0.4f, 0.0f, 0.0f}}));
    EXPECT_EQ(MountAttachEntry(1, 40, 3), (MountAttachment{34, true, {}}));
    EXPECT_EQ(MountAttachEntry(1, 27, 0), (MountAttachment{1, true, {}}));

    const Matrix4 flipped = AttachTransform({1, true, {1, 2, 3}});
    EXPECT_EQ(flipped[0][1], 1.0f);
    EXPECT_EQ(flipped[2][2], -1.0f);
    // The offset sits in the fourth row of the matrix, not in the fourth column; its z of 3 passes
    // through unchanged although the flip negates the z axis.
    EXPECT_EQ(flipped[3][2], 3.0f);
    const Matrix4 plain = AttachTransform({1, false, {}});
    EXPECT_EQ(plain[0][1], -1.0f);
    EXPECT_EQ(plain[1][0], 1.0f);
    EXPECT_EQ(plain[2][2], 1.0f);
}

// A slope rising along +z by `rise` per unit.
GroundQuery Slope(float rise)
{
    // The rise is captured by value, so the returned query stays valid after this function's
    // parameter is gone.
    return [rise](float, float z) -> std::optional<float> { return z * rise; };
}

TEST(MountRules, GroundTiltFollowsTheSlopeWithinItsLimits)
{
    const GroundAlignment on = AlignToGround({0, 0, 0}, {0, 0, 1}, 1.0f, 0.5f, Slope(0.5f), false, 0.6f);
    ASSERT_TRUE(on.valid);
    // Pitched up the slope by atan(0.5), inside the limit; no roll across it.
    EXPECT_NEAR(std::atan2(on.forward[1], on.forward[2]), std::atan(0.5f), 1e-5f);
    EXPECT_NEAR(on.up[0], 0.0f, 1e-6f);
    // The up vector leans with the pitch: cos(atan(0.5)) is about 0.89.
    EXPECT_GT(on.up[1], 0.8f);
    const Matrix4 m = GroundAlignmentMatrix(on);
    // The third row holds the forward vector negated and the fourth row the position.
    EXPECT_NEAR(m[2][1], -on.forward[1], 1e-6f);
    EXPECT_NEAR(m[3][1], on.position[1], 1e-6f);

    // A steep slope is limited to the maximum angle.
    const GroundAlignment steep = AlignToGround({0, 0, 0}, {0, 0, 1}, 1.0f, 0.5f, Slope(5.0f), false, 0.6f);
    // A rise of 5 would pitch about 1.37 radians. It stays valid and is cut to 0.6, not rejected.
    ASSERT_TRUE(steep.valid);
    EXPECT_NEAR(std::atan2(steep.forward[1], steep.forward[2]), 0.6f, 1e-5f);

    // Flat ground, the mount off the ground, a zero heading or size: no tilt.
    EXPECT_FALSE(AlignToGround({0, 0, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.0005f), false, 0.6f).valid);
    EXPECT_FALSE(AlignToGround({0, 4.01f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), false, 0.6f).valid);
    // Exactly 4.0 above the ground still counts, so the limit includes its end. With the hover
    // flag set the limit is 1.0 instead, which is why 1.01 fails below.
    EXPECT_TRUE(AlignToGround({0, 4.0f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), false, 0.6f).valid);
    EXPECT_FALSE(AlignToGround({0, -0.51f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), false, 0.6f).valid);
    EXPECT_FALSE(AlignToGround({0, 1.01f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), true, 0.6f).valid);
    // A heading straight up has no horizontal part and so gives no direction to sample the slope
    // along.
    EXPECT_FALSE(AlignToGround({0, 0, 0}, {0, 1, 0}, 1, 0.5f, Slope(0.5f), false, 0.6f).valid);
    EXPECT_FALSE(AlignToGround({0, 0, 0}, {0, 0, 1}, 0, 0.5f, Slope(0.5f), false, 0.6f).valid);
    // An empty query is a caller's error and surfaces as the standard exception; it is not treated
    // as missing ground.
    EXPECT_THROW(AlignToGround({0, 0, 0}, {0, 0, 1}, 1, 0.5f, GroundQuery{}, false, 0.6f), std::bad_function_call);

    // Hovering one unit up keeps its own height and orientation; at 0.35 it follows fully.
    const GroundAlignment high = AlignToGround({0, 1.0f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), true, 0.6f);
    ASSERT_TRUE(high.valid);
    EXPECT_NEAR(high.position[1], 1.0f, 1e-6f);
    EXPECT_NEAR(high.forward[1], 0.0f, 1e-6f);
    const GroundAlignment low = AlignToGround({0, 0.35f, 0}, {0, 0, 1}, 1, 0.5f, Slope(0.5f), true, 0.6f);
    ASSERT_TRUE(low.valid);
    EXPECT_NEAR(std::atan2(low.forward[1], low.forward[2]), std::atan(0.5f), 1e-5f);
}

} // namespace
} // namespace native
