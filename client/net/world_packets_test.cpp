/*
 * Tests the player-state layouts, the movement frame, the character requests with their replies,
 * and the actor speed frames. Payloads are built by hand, and error texts are compared through one
 * helper that turns a runtime_error into its message. Parsing a player state can change the
 * process-wide protocol flag, so the tests that do so share a fixture that sets it back to 1.
 */
#include "client/net/character_requests.h"
#include "client/net/player_status.h"
#include "client/net/world_packets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Returning "no failure" on success makes a missing throw show up as a text mismatch. Exceptions
// not derived from runtime_error pass through and fail the test.
std::string WorldPacketsFailureText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no failure";
}

// Overwrites four bytes in place and doesn't grow the vector, so at + 4 must stay within its size.
void PutF32(std::vector<std::uint8_t>& p, std::size_t at, float value)
{
    std::memcpy(p.data() + at, &value, 4);
}

void PutU32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t value)
{
    std::memcpy(p.data() + at, &value, 4);
}

// A player state in either layout: the extended one has four more bytes before the triple.
std::vector<std::uint8_t> PlayerStatePayload(bool extended, float x, float y, float z, const char* name)
{
    std::size_t shift = extended ? 4 : 0;
    // The name field starts at 62 + shift and spans 25 bytes, so 87 + shift ends exactly behind
    // it; the zero fill terminates shorter names.
    std::vector<std::uint8_t> p(87 + shift, 0);
    // 50 <= 80 <= 100 satisfies the ordered triple of the chosen layout, which decides when the
    // position can't.
    PutU32(p, 18 + shift, 50);
    PutU32(p, 22 + shift, 100);
    PutU32(p, 26 + shift, 80);
    PutF32(p, 34 + shift, x);
    PutF32(p, 38 + shift, y);
    PutF32(p, 42 + shift, z);
    std::memcpy(p.data() + 62 + shift, name, std::strlen(name));
    return p;
}

class ProtocolFlagTest : public ::testing::Test
{
  protected:
    // 1 is the start value; without this reset a test that ends on 0 would change how later tests
    // in the process read layouts.
    void TearDown() override { SetExtendedProtocolFlag(1); }
};

TEST_F(ProtocolFlagTest, PlayerStateLayoutsAreRecognised)
{
    // Starts on the opposite value, so the 0 below can come only from the layout test. Basic wins
    // because offset 46 holds 0, while 34 and 42 hold plausible values.
    SetExtendedProtocolFlag(1);
    PlayerState basic =
        ParsePlayerState({kOpcodePlayerState, PlayerStatePayload(false, 120.5f, 5, 340.25f, "Ona")}, 9);
    EXPECT_EQ(ExtendedProtocolFlag(), 0);
    EXPECT_EQ(basic.mapId, 9);
    EXPECT_FLOAT_EQ(basic.x, 120.5f);
    EXPECT_FLOAT_EQ(basic.y, 5);
    EXPECT_FLOAT_EQ(basic.z, 340.25f);
    EXPECT_EQ(basic.name, "Ona");

    PlayerState extended =
        ParsePlayerState({kOpcodePlayerState, PlayerStatePayload(true, 120.5f, 5, 340.25f, "Ona")}, 9);
    EXPECT_EQ(ExtendedProtocolFlag(), 1);
    EXPECT_FLOAT_EQ(extended.x, 120.5f);
    EXPECT_EQ(extended.name, "Ona");

    // 45 bytes: too short for the position test; the hit-point triple decides (basic).
    std::vector<std::uint8_t> shortState(45, 0);
    PutU32(shortState, 18, 1);
    PutU32(shortState, 22, 9);
    PutU32(shortState, 26, 5);
    // As basic the triple reads 1 <= 5 <= 9. As extended it would need 9 <= 0xFFFFFFFF <= 5, which
    // fails, so exactly one layout matches.
    PutU32(shortState, 30, 0xFFFFFFFF);
    SetExtendedProtocolFlag(1);
    ApplyPlayerStateLayoutTest(shortState);
    EXPECT_EQ(ExtendedProtocolFlag(), 0);
    // 29 bytes decide nothing.
    ApplyPlayerStateLayoutTest(std::vector<std::uint8_t>(29, 0));
    EXPECT_EQ(ExtendedProtocolFlag(), 0);
    // The same undecided payload is run from 1 as well, to show that the flag is kept and not set
    // to a default.
    SetExtendedProtocolFlag(1);
    ApplyPlayerStateLayoutTest(std::vector<std::uint8_t>(29, 0));
    EXPECT_EQ(ExtendedProtocolFlag(), 1);

    EXPECT_EQ(WorldPacketsFailureText([] { ParsePlayerState({0x0106, {}}, 1); }), "Expected original 0105 player state");
}

TEST_F(ProtocolFlagTest, ImplausiblePositionsAreRepaired)
{
    // The position test cannot decide on these values; the triple makes it basic.
    std::vector<std::uint8_t> p =
        PlayerStatePayload(false, std::numeric_limits<float>::quiet_NaN(), 5, 2000000.0f, "Far");
    // NaN becomes 0, z is clamped from 2000000, and y comes through unchanged although one bad
    // coordinate sends all three through the repair.
    PlayerState state = ParsePlayerState({kOpcodePlayerState, p}, 1);
    EXPECT_EQ(ExtendedProtocolFlag(), 0);
    EXPECT_EQ(state.x, 0.0f);
    EXPECT_EQ(state.y, 5.0f);
    EXPECT_EQ(state.z, 1000000.0f);
}

TEST(MovementPacket, RulesAndMotionCodes)
{
    MovementSnapshot base;
    base.heading = 359;
    // Exactly on the limit, which is still valid; 1000000.5 is refused below.
    base.x = -1000000.0f;
    base.y = 2;
    base.z = 3;
    base.modeBits = 0xC0;
    WorldPacket packet = BuildMovementPacket(base);
    ASSERT_EQ(packet.opcode, 0x0501);
    ASSERT_EQ(packet.payload.size(), 15u);
    EXPECT_EQ(packet.payload[0], 0xC1); // running (gait 0) with both mode bits
    // 359 is 0x0167, sent low byte first as 67 01.
    EXPECT_EQ(packet.payload[1] | (packet.payload[2] << 8), 359);
    float x = 0;
    std::memcpy(&x, packet.payload.data() + 3, 4);
    EXPECT_EQ(x, -1000000.0f);

    struct Case
    {
        std::uint8_t stopped, gait, overrideFlag, modeBits, code;
    };
    // In the second case 0x84 and mode bit 0x40 combine to 0xC4; in the last, override wins over
    // stopped.
    for (const Case& c : {Case{0, 1, 0, 0, 0x00}, Case{1, 0, 0, 0x40, 0xC4}, Case{1, 1, 1, 0, 0x83}})
    {
        MovementSnapshot s = base;
        s.stopped = c.stopped;
        s.gait = c.gait;
        s.overrideFlag = c.overrideFlag;
        s.modeBits = c.modeBits;
        EXPECT_EQ(BuildMovementPacket(s).payload[0], c.code);
    }

    // Changes one field of a valid snapshot, so each refusal comes from that field alone.
    auto refused = [&](auto change)
    {
        MovementSnapshot s = base;
        change(s);
        return WorldPacketsFailureText([&] { BuildMovementPacket(s); }) == "Invalid outgoing world movement";
    };
    EXPECT_TRUE(refused([](MovementSnapshot& s) { s.heading = 360; }));
    EXPECT_TRUE(refused([](MovementSnapshot& s) { s.x = 1000000.5f; }));
    EXPECT_TRUE(refused([](MovementSnapshot& s) { s.z = std::numeric_limits<float>::infinity(); }));
    EXPECT_TRUE(refused([](MovementSnapshot& s) { s.modeBits = 0x01; }));
    EXPECT_TRUE(refused([](MovementSnapshot& s) { s.variant = 4; }));
}

TEST(CharacterRequests, NamesAndCreationRequests)
{
    std::string twenty(20, 'n');
    WorldPacket check = MakeNameCheckRequest(twenty);
    EXPECT_EQ(check.opcode, 0x0119);
    EXPECT_EQ(check.payload.size(), 21u);
    EXPECT_EQ(check.payload.back(), 0);
    const std::string nameRule =
        "Character name must contain 1-20 encoded bytes without embedded terminators";
    // The length argument keeps the zero inside the last string; without it the string would end
    // at "a" and be a valid name.
    for (const std::string& bad : {std::string(21, 'n'), std::string(), std::string("a\0b", 3)})
        EXPECT_EQ(WorldPacketsFailureText([&] { MakeNameCheckRequest(bad); }), nameRule);

    CharacterCreation creation{4, 3, 3, {7, 8, 9}, 5, 1, "Tam"};
    WorldPacket create = MakeCreateCharacterRequest(creation);
    EXPECT_EQ(create.payload, (std::vector<std::uint8_t>{4, 3, 3, 7, 8, 9, 5, 1, 'T', 'a', 'm', 0}));
    const std::string invalid = "Invalid original character creation slot, family, mode, class or sex";
    // Each changed value is one above the accepted one, such as slot 5 after 4 or class 6 after 5.
    // The unary plus turns the lambdas into function pointers of one type, which the list needs.
    for (auto change :
         {+[](CharacterCreation& c) { c.slot = 5; }, +[](CharacterCreation& c) { c.family = 4; },
          +[](CharacterCreation& c) { c.mode = 4; }, +[](CharacterCreation& c) { c.classId = 6; },
          +[](CharacterCreation& c) { c.sex = 2; }})
    {
        CharacterCreation c = creation;
        change(c);
        EXPECT_EQ(WorldPacketsFailureText([&] { MakeCreateCharacterRequest(c); }), invalid);
    }
    creation.name.clear();
    EXPECT_EQ(WorldPacketsFailureText([&] { MakeCreateCharacterRequest(creation); }), nameRule);

    WorldPacket rename = MakeRenameRequest(0x0A0B0C0D, twenty);
    // Four id bytes, low byte first, then 20 name bytes and the terminator; index 23 is the last
    // name byte.
    ASSERT_EQ(rename.payload.size(), 25u);
    EXPECT_EQ(rename.payload[0], 0x0D);
    EXPECT_EQ(rename.payload[23], 'n');
    EXPECT_EQ(rename.payload[24], 0);
    EXPECT_EQ(WorldPacketsFailureText([] { MakeMutationRequest(0x0103, 0); }),
              "Character mutation requires a nonzero character identity");
}

TEST(CharacterRequests, ReplyParsers)
{
    EXPECT_TRUE(ParseNameAvailability({0x0119, {1}}));
    EXPECT_FALSE(ParseNameAvailability({0x0119, {2}}));
    EXPECT_FALSE(ParseNameAvailability({0x0119, {}}));
    EXPECT_EQ(ParseCreateStatus({0x0102, {2}}), 2);
    // Two of the four id bytes are there; the others read as zero, giving 0x3344.
    MutationReply reply = ParseMutationReply({0x010F, {0, 0x44, 0x33}});
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.characterId, 0x3344u);
    EXPECT_EQ(WorldPacketsFailureText(
                  [] {
                      ParseNameAvailability({0x0102, {}});
                  }),
              "Expected original 0119 character-name availability");
    EXPECT_EQ(WorldPacketsFailureText(
                  [] {
                      ParseCreateStatus({0x0119, {}});
                  }),
              "Expected original 0102 character-create status");
    EXPECT_EQ(WorldPacketsFailureText(
                  [] {
                      ParseMutationReply({0x010E, {}});
                  }),
              "Expected character mutation opcode, status and character identity");
}

TEST(WorldServices, SpeedFramesAndRequestBuilders)
{
    std::vector<std::uint8_t> speed301(14, 0);
    PutU32(speed301, 0, 77);
    // The speed sits at offset 13 here, after the id at 0. The short 051C frame carries it at
    // offset 5, and a frame that ends before it gives no speed.
    speed301[13] = 9;
    EXPECT_EQ(ParseActorSpeedPacket({0x0301, speed301}, 77), std::optional<std::uint8_t>(9));
    EXPECT_EQ(ParseActorSpeedPacket({0x0301, speed301}, 78), std::nullopt);
    EXPECT_EQ(ParseActorSpeedPacket({0x051C, {77, 0, 0, 0, 0, 4}}, 77), std::optional<std::uint8_t>(4));
    EXPECT_EQ(ParseActorSpeedPacket({0x051C, {77, 0, 0, 0}}, 77), std::nullopt);

    EXPECT_EQ(BuildMonsterSelectionRequest(0x01020304).payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(BuildNearbyAppearanceRequest(5).opcode, 0x0303);
    EXPECT_EQ(WorldPacketsFailureText([] { BuildNearbyAppearanceRequest(0); }), "Zero nearby player identity");
}

} // namespace
} // namespace native
