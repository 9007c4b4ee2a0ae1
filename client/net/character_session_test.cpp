// Session operations that need no peer: the out-of-band handler, the roster read once its
// frames have been seen, and the world's first burst replayed from the entry queue.

#include "client/net/login_session.h"
#include "client/net/login_session_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace native
{
namespace
{

// A character-service session without a connection: any attempt to read the socket fails.
LoginSession OfflineCharacterSession()
{
    auto state = std::make_unique<LoginSessionState>(AdmissionSetting::OriginalClient);
    state->characterService = true;
    state->admitted = true;
    state->admissionDone = true;
    state->reassembler = std::make_unique<FrameReassembler>(nullptr);
    return LoginSession(std::move(state));
}

std::vector<std::uint8_t> Extras(std::uint8_t count, std::size_t entries)
{
    std::vector<std::uint8_t> p(1 + 6 * entries, 0);
    p[0] = count;
    for (std::size_t i = 0; i < entries; ++i)
    {
        p[1 + 6 * i] = static_cast<std::uint8_t>(10 + i);
        p[1 + 6 * i + 4] = static_cast<std::uint8_t>(i + 1);
    }
    return p;
}

std::vector<std::uint8_t> Record(std::uint32_t id, std::size_t length)
{
    std::vector<std::uint8_t> p(length, 0x5E);
    std::memcpy(p.data(), &id, 4);
    return p;
}

TEST(OutOfBandFrames, ExtrasAreReplacedWholeAndOnlyWhenWellFormed)
{
    LoginSession session = OfflineCharacterSession();
    EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeCharacterExtras, Extras(2, 2)}));
    ASSERT_TRUE(session.characterExtras().has_value());
    EXPECT_EQ(*session.characterExtras(), (std::map<std::uint32_t, std::uint16_t>{{10, 1}, {11, 2}}));

    std::vector<std::uint8_t> shortOne = Extras(2, 2);
    shortOne.pop_back();
    std::vector<std::uint8_t> longOne = Extras(2, 2);
    longOne.push_back(0);
    for (const std::vector<std::uint8_t>& bad : {shortOne, longOne, Extras(6, 6)})
        EXPECT_FALSE(session.handleOutOfBandFrame({kOpcodeCharacterExtras, bad}));
    EXPECT_EQ(session.characterExtras()->size(), 2u);

    EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeCharacterExtras, Extras(1, 1)}));
    EXPECT_EQ(*session.characterExtras(), (std::map<std::uint32_t, std::uint16_t>{{10, 1}}));
}

TEST(OutOfBandFrames, CharacterRecordsAreBoundedToSixteen)
{
    LoginSession session = OfflineCharacterSession();
    for (std::uint32_t id = 1; id <= 16; ++id)
        EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeCharacterRecord, Record(id, 4 + id)}));
    EXPECT_EQ(session.characterRecords().size(), 16u);
    // A known id replaces its record; a 17th id empties the map first.
    EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeCharacterRecord, Record(3, 247)}));
    EXPECT_EQ(session.characterRecords().size(), 16u);
    EXPECT_EQ(session.characterRecords().at(3).size(), 247u);
    EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeCharacterRecord, Record(17, 4)}));
    EXPECT_EQ(session.characterRecords().size(), 1u);
    EXPECT_FALSE(session.handleOutOfBandFrame({kOpcodeCharacterRecord, Record(18, 248)}));
    EXPECT_FALSE(session.handleOutOfBandFrame({kOpcodeCharacterRecord, {1, 2, 3}}));
    EXPECT_EQ(session.characterRecords().size(), 1u);

    // A login connection consumes nothing.
    LoginSession login(std::make_unique<LoginSessionState>(AdmissionSetting::OriginalClient));
    EXPECT_FALSE(login.handleOutOfBandFrame({kOpcodeCharacterRecord, Record(1, 8)}));
    EXPECT_FALSE(login.handleOutOfBandFrame({kOpcodeFaction, {0, 1}}));
}

TEST(RosterRead, ReturnsAtOnceWhenAdmissionAndFactionWereSeen)
{
    // The count is 2 after the admission and one faction frame; a faction frame that came
    // twice must not make the read wait for a count it has already passed.
    for (int factionFrames : {1, 2})
    {
        LoginSession session = OfflineCharacterSession();
        session.state()->workingRoster.completionCount = 1;
        for (int i = 0; i < factionFrames; ++i)
            EXPECT_TRUE(session.handleOutOfBandFrame({kOpcodeFaction, {1, 2}}));
        CharacterRoster roster = session.readRoster(100);
        EXPECT_EQ(roster.faction, 1);
        EXPECT_EQ(roster.maxCreationMode, 2);
        EXPECT_TRUE(session.onCharacterScreen());
        EXPECT_FALSE(session.failed());
        try
        {
            session.readRoster(100);
            ADD_FAILURE() << "read twice";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Character roster requires a new accepted character-service handoff");
        }
    }
}

std::vector<std::uint8_t> DebuffList(std::uint8_t count)
{
    std::vector<std::uint8_t> p(1 + count * 11u, 1);
    p[0] = count;
    return p;
}

std::vector<std::uint8_t> BasicPlayerState()
{
    std::vector<std::uint8_t> p(87, 0);
    const float position[3] = {15, 2, 25};
    std::memcpy(p.data() + 34, position, 12);
    std::memcpy(p.data() + 62, "Ona", 3);
    return p;
}

TEST(FirstBurst, ReplaysTheEntryQueueAndKeepsUnusedFramesForTheWorld)
{
    LoginSession session = OfflineCharacterSession();
    LoginSessionState& state = *session.state();
    state.characterScreen = true;
    state.enteredWorld = true;
    state.ownCharacterId = 77;
    state.selectedMapId = 4;
    state.admissionMode = 1;
    state.entryQueue = {
        {kOpcodeBurstList010B, std::vector<std::uint8_t>(6, 9)}, // before the player state: dropped
        {kOpcodePlayerState, BasicPlayerState()},
        {0x0E20, {1, 2, 3, 4, 5}},
        {kOpcodeBagLevel, {3}},                        // counted, not kept
        {kOpcodeActorSpeedShort, {76, 0, 0, 0, 0, 8}}, // another actor's speed
        {0x0E21, {6}},
        {kOpcodeBurstList010A, DebuffList(2)}, // a count byte, then two entries of 11 bytes
        {kOpcodeBurstList010B, {2, 0, 3, 100, 7, 0, 21, 1, 255, 0, 0}},
    };
    InitialWorldState world = session.initializeWorld(100);
    EXPECT_EQ(world.mapId, 4);
    EXPECT_EQ(world.x, 15.0f);
    EXPECT_EQ(world.name, "Ona");
    EXPECT_EQ(world.otherFrameCount, 4u);
    EXPECT_EQ(world.otherFrameBytes, 5u + 1u + 6u + 1u);
    EXPECT_FALSE(world.ownSpeed.has_value());
    ASSERT_EQ(world.list010A.size(), 2u);
    EXPECT_EQ(world.list010A[1], (LoginDebuffRecord{0x01010101u, 0x0101, 1, 0x01010101u}));
    EXPECT_EQ(world.list010B.size(), 2u);
    EXPECT_TRUE(state.worldInitialized);
    EXPECT_TRUE(state.reassembler->modeActive());
    EXPECT_EQ(state.reassembler->receiveMode(), 1);
    ASSERT_EQ(state.leftoverQueue.size(), 2u);
    EXPECT_EQ(state.leftoverQueue[0].opcode, 0x0E20);
    EXPECT_EQ(state.leftoverQueue[1].opcode, 0x0E21);
    SetExtendedProtocolFlag(1);
}

TEST(FirstBurst, AFailureMarksTheSessionFailed)
{
    LoginSession session = OfflineCharacterSession();
    LoginSessionState& state = *session.state();
    state.enteredWorld = true;
    state.ownCharacterId = 77;
    // The queue runs out before the burst ends: the read from the absent connection fails,
    // and the frame kept for the world goes with the session.
    state.entryQueue = {{kOpcodePlayerState, BasicPlayerState()}, {0x0E20, {1, 2, 3}}};
    EXPECT_ANY_THROW(session.initializeWorld(100));
    EXPECT_TRUE(session.failed());
    EXPECT_TRUE(state.leftoverQueue.empty());
    SetExtendedProtocolFlag(1);
}

} // namespace
} // namespace native
