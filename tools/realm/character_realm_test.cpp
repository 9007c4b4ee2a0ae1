// The character service and the world against the test realm on loopback: the scripted way
// from the hand-off through the character screen into the world and back, both admission
// forms and receive modes, and each fault the realm can produce there.

#include "client/features/trade/npc_requests.h"
#include "client/net/chat_frames.h"
#include "client/net/gm_frames.h"
#include "client/net/login_session.h"
#include "client/net/notice_frames.h"
#include "client/world/npc_services.h"
#include "platform/clock.h"
#include "tools/realm/realm_duel_scene.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using native::AdmissionSetting;
using native::LoginNetworkError;
using native::LoginSession;

// A tick count that tests can move: real elapsed time plus an offset, optionally growing by a
// step at every reading (a clock that jumps while an operation waits).
std::atomic<std::uint64_t> g_base{0};
std::atomic<std::uint64_t> g_offset{0};
std::atomic<std::uint64_t> g_step{0};
std::atomic<bool> g_frozen{false};
std::atomic<std::uint64_t> g_frozenElapsed{0};
std::chrono::steady_clock::time_point g_start;

std::uint64_t TestTicks()
{
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
    const std::uint64_t real = g_frozen.load() ? g_frozenElapsed.load() : static_cast<std::uint64_t>(elapsed.count());
    return g_base.load() + real + g_offset.fetch_add(g_step.load());
}

class TestClock
{
  public:
    TestClock()
    {
        g_base = platform::TickCount64();
        g_start = std::chrono::steady_clock::now();
        g_offset = 0;
        g_step = 0;
        g_frozen = false;
        platform::SetTickSourceForTesting(&TestTicks);
    }
    ~TestClock() { platform::SetTickSourceForTesting(nullptr); }
    void advance(std::uint64_t ms) { g_offset += ms; }
    // Stops the real part of the clock, so that only advance() moves it: a check at an exact
    // interval boundary then does not depend on how busy the machine is.
    void freeze()
    {
        g_frozenElapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count());
        g_frozen = true;
    }
    void stepEveryReading(std::uint64_t ms) { g_step = ms; }
};

realm::TestRealmConfig CharacterConfig()
{
    realm::TestRealmConfig config;
    config.lifetimeMs = 20000;
    config.accounts = {{"alice", "wonder", 0, 4242, 0}};
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0}};
    config.characters = {realm::ParseRealmCharacter("0:101:Aria:0:2:7:r"),
                         realm::ParseRealmCharacter("1:102:Bren:1:1:3:d")};
    config.takenNames = {"Zed"};
    config.faction = 2;
    config.maxCreationMode = 1;
    config.admissionMode = 2;
    return config;
}

std::vector<native::ServerListEntry> AwaitServerList(LoginSession& session)
{
    std::uint64_t end = platform::TickCount64() + 5000;
    while (platform::TickCount64() < end)
    {
        if (auto list = session.pollServerList())
            return *list;
    }
    throw std::runtime_error("no server list");
}

LoginSession SelectedLogin(const realm::TestRealm& realm, AdmissionSetting admission)
{
    LoginSession login =
        native::CreateLoginSession(realm.address(), realm.port(), 5000, admission, {realm.modulusDigest()});
    login.login(native::MakeLoginCredentials(u"alice", u"wonder"), 5000);
    AwaitServerList(login);
    login.selectServer(1, 5000);
    return login;
}

LoginSession Admitted(const realm::TestRealm& realm,
                      AdmissionSetting admission = AdmissionSetting::SessionTicket)
{
    LoginSession login = SelectedLogin(realm, admission);
    LoginSession session = login.handOffToCharacterService(realm.characterPort(), 5000);
    session.awaitAdmission(5000);
    return session;
}

struct Failure
{
    std::string text = "no failure";
    int kind = -1;
};

template <typename F> Failure Capture(F&& f)
{
    Failure failure;
    try
    {
        f();
    }
    catch (const LoginNetworkError& e)
    {
        failure = {e.what(), e.kind()};
    }
    catch (const std::runtime_error& e)
    {
        failure.text = e.what();
    }
    return failure;
}

std::size_t CountEvents(const realm::TestRealm& realm, const std::string& name)
{
    std::vector<std::string> events = realm.events();
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), name));
}

native::MovementSnapshot Snapshot(std::uint8_t stopped)
{
    native::MovementSnapshot s;
    s.stopped = stopped;
    s.heading = 90;
    s.x = 10;
    s.y = 20;
    s.z = 30;
    return s;
}

TEST(CharacterRealm, ScriptedJourneyFromHandOffThroughTheWorldAndBack)
{
    realm::TestRealm realm(CharacterConfig());
    LoginSession login = SelectedLogin(realm, AdmissionSetting::SessionTicket);
    LoginSession session = login.handOffToCharacterService(realm.characterPort(), 5000);
    EXPECT_TRUE(login.failed()); // the login connection is never used again
    EXPECT_FALSE(login.admissionKeyPresent());

    native::AdmissionResult admission = session.awaitAdmission(5000);
    EXPECT_EQ(admission.status, 0);
    EXPECT_EQ(admission.mode, 2);
    EXPECT_EQ(Capture([&] { session.awaitAdmission(5000); }).text,
              "Expected a new character-service handoff");
    EXPECT_TRUE(realm.waitForEvent("admission 4242 ticket", 1000));

    // Five slots, the faction still to be chosen.
    native::CharacterRoster roster = session.readRoster(5000);
    EXPECT_EQ(roster.faction, 2);
    EXPECT_EQ(roster.maxCreationMode, 1);
    EXPECT_EQ(roster.slots[0].name(), "Aria");
    EXPECT_EQ(roster.slots[0].characterId, 101u);
    EXPECT_EQ(roster.slots[0].mapId, 7);
    EXPECT_TRUE(roster.slots[0].renameAllowed());
    EXPECT_TRUE(roster.slots[1].pendingDeletion());
    for (std::size_t i : {2u, 3u, 4u})
        EXPECT_FALSE(roster.slots[i].occupied());
    EXPECT_TRUE(
        std::all_of(roster.slotReceived.begin(), roster.slotReceived.end(), [](bool b) { return b; }));
    EXPECT_EQ(session.characterRecords().size(), 2u);
    // The first place's upper body is dyed: one equipment entry, slot 1, its first colour.
    const std::vector<std::uint8_t>& dyed = session.characterRecords().at(101);
    ASSERT_EQ(dyed.size(), 43u);
    EXPECT_EQ(dyed[29], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(dyed.begin() + 30, dyed.begin() + 35),
              (std::vector<std::uint8_t>{1, 0x28, 0x28, 0xA0, 0x01}));
    EXPECT_EQ(session.characterRecords().at(102).size(), 30u);
    ASSERT_TRUE(session.characterExtras().has_value());
    EXPECT_EQ(session.characterExtras()->at(102), 1);

    native::CharacterCreation creation{2, 1, 1, {1, 2, 3}, 4, 0, "Cato"};
    EXPECT_EQ(Capture([&] { session.createCharacter(creation, 5000); }).text,
              "Character creation family does not belong to the admitted faction");
    EXPECT_EQ(session.selectFaction(0, 5000).faction, 0);
    EXPECT_EQ(Capture([&] { session.selectFaction(1, 5000); }).text,
              "Faction selection is unavailable after an admitted faction was already selected");

    EXPECT_FALSE(session.checkName("Zed", 5000));
    EXPECT_FALSE(session.checkName("Aria", 5000));
    EXPECT_TRUE(session.checkName("Cato", 5000));
    EXPECT_EQ(session.createCharacter(creation, 5000), 0);
    EXPECT_EQ(session.roster().slots[2].name(), "Cato");
    std::uint32_t catoId = session.roster().slots[2].characterId;
    EXPECT_NE(catoId, 0u);
    EXPECT_EQ(Capture([&] { session.createCharacter(creation, 5000); }).text,
              "Character creation cannot overwrite an occupied or deletion-pending slot");

    EXPECT_EQ(session.renameCharacter(0, "Arianne", 5000), 1);
    EXPECT_EQ(session.roster().slots[0].name(), "Arianne");
    EXPECT_FALSE(session.roster().slots[0].renameAllowed());
    EXPECT_EQ(Capture([&] { session.renameCharacter(0, "Again", 5000); }).text,
              "Character rename requires a rename-flagged slot from this admitted roster");

    native::MutationReply deleted = session.deleteCharacter(2, 5000);
    EXPECT_EQ(deleted.characterId, catoId);
    EXPECT_TRUE(session.roster().slots[2].pendingDeletion());
    EXPECT_EQ(Capture([&] { session.deleteCharacter(2, 5000); }).text,
              "Character deletion requires a live, nondeleted slot from this admitted roster");
    EXPECT_EQ(session.restoreCharacter(2, 5000).characterId, catoId);
    EXPECT_FALSE(session.roster().slots[2].pendingDeletion());
    EXPECT_EQ(Capture([&] { session.restoreCharacter(0, 5000); }).text,
              "Character restoration requires a pending-deletion slot from this admitted roster");
    EXPECT_EQ(Capture([&] { session.enterWorld(1, 5000); }).text,
              "World entry requires an occupied slot from this admitted roster");

    // Into the world.
    EXPECT_EQ(Capture([&] { session.characterIdentity(); }).text,
              "Character identity requires a selected character");
    session.enterWorld(0, 5000);
    EXPECT_EQ(session.characterIdentity(), 101u);
    EXPECT_EQ(Capture([&] { session.worldIdentity(); }).text,
              "World identity requires a ready character session");
    EXPECT_EQ(Capture([&] { session.checkName("Late", 5000); }).text,
              "Character name checks require an admitted character screen");
    EXPECT_EQ(Capture([&] { session.sendWorldReady(5000); }).text,
              "World ready requires successfully loaded initial map state");

    native::InitialWorldState world = session.initializeWorld(5000);
    EXPECT_EQ(native::ExtendedProtocolFlag(), 1);
    EXPECT_EQ(world.mapId, 7);
    EXPECT_FLOAT_EQ(world.x, 120.5f);
    EXPECT_FLOAT_EQ(world.y, 5.0f);
    EXPECT_FLOAT_EQ(world.z, 340.25f);
    EXPECT_EQ(world.name, "Arianne");
    EXPECT_EQ(world.ownSpeed, std::optional<std::uint8_t>(7)); // arrived before the player state
    EXPECT_EQ(world.otherFrameCount, 3u);                      // speed, unused frame, bag level
    EXPECT_EQ(world.otherFrameBytes, 6u + 3u + 1u);
    EXPECT_EQ(world.list010A.size(), 2u);
    EXPECT_EQ(world.list010B.size(), 3u);
    EXPECT_EQ(world.summary.level, 1);
    EXPECT_EQ(world.summary.classId, 2);
    EXPECT_EQ(Capture([&] { session.returnToCharacterScreen(5000); }).text,
              "Character screen return requires a ready live world session");

    session.sendWorldReady(5000);
    EXPECT_EQ(session.worldIdentity(), 101u);
    // The burst's unused frame first, without touching the socket; then the world's first
    // frame, read through the world mask.
    std::optional<native::WorldPacket> leftover = session.pollWorld(0);
    ASSERT_TRUE(leftover.has_value());
    EXPECT_EQ(leftover->opcode, 0x0E10);
    EXPECT_EQ(leftover->payload, (std::vector<std::uint8_t>{1, 2, 3}));
    std::optional<native::WorldPacket> speed = session.pollWorld(1000);
    ASSERT_TRUE(speed.has_value());
    EXPECT_EQ(speed->opcode, 0x0301);
    EXPECT_EQ(session.parseOwnSpeedUpdate(*speed), std::optional<std::uint8_t>(11));
    EXPECT_FALSE(session.pollWorld(0).has_value());

    session.sendMovement(Snapshot(0), 5000);
    session.sendJump(Snapshot(1), 5000);
    EXPECT_EQ(Capture([&] { session.sendJump(Snapshot(0), 5000); }).text,
              "Jump requires the original stopped movement snapshot");
    session.sendSitStand(1, 5000);
    session.sendWalkRun(5000);
    session.selectMonster(55, 5000);
    session.requestNearbyAppearance(102, 5000);
    EXPECT_FALSE(session.answerSocialRequest({0x0A01, {1, 2, 3, 4}}, {}, false, 5000));
    EXPECT_TRUE(realm.waitForEvent("appearance 102", 2000));
    std::vector<std::string> events = realm.events();
    std::vector<std::string> world_events(std::find(events.begin(), events.end(), "world-ready"),
                                          events.end());
    EXPECT_EQ(world_events, (std::vector<std::string>{
                                "world-ready", "move 01 90 10 20 30", "move 84 90 10 20 30", "sit-stand 2",
                                "sit-stand 1", "walk-run walking", "select-monster 55", "appearance 102"}));
    // The toggle is answered with the gait it gave.
    std::optional<native::WorldPacket> gait = session.pollWorld(1000);
    ASSERT_TRUE(gait.has_value());
    EXPECT_EQ(gait->opcode, 0x0210);
    EXPECT_EQ(gait->payload, (std::vector<std::uint8_t>{0}));

    {
        // Past the keep-alive interval: one keep-alive per interval, the session stays usable.
        TestClock clock;
        clock.freeze();
        clock.advance(2 * native::kKeepAliveIntervalMs);
        EXPECT_TRUE(session.sendKeepAlive(5000));
        clock.advance(native::kKeepAliveIntervalMs);
        EXPECT_FALSE(session.sendKeepAlive(5000));
        clock.advance(1);
        EXPECT_TRUE(session.sendKeepAlive(5000));
        EXPECT_FALSE(session.pollWorld(0).has_value());
        native::MovementSnapshot last = Snapshot(1);
        last.overrideFlag = 1;
        session.sendMovement(last, 5000);
    }
    EXPECT_TRUE(realm.waitForEvent("move 83", 2000)); // sent after the keep-alives
    EXPECT_TRUE(realm.waitForEvent("climb", 2000));   // a climbing record is one on a ladder
    EXPECT_EQ(CountEvents(realm, "keep-alive"), 2u);
    EXPECT_FALSE(session.failed());

    // The world request that leaves the world, then the roster as the service sends it again.
    session.sendWorldRequest({0x0107, {}}, 5000);
    native::CharacterRoster back = session.returnToCharacterScreen(5000);
    EXPECT_EQ(back.faction, 0);
    EXPECT_EQ(back.slots[0].name(), "Arianne");
    EXPECT_EQ(back.slots[2].characterId, catoId);
    EXPECT_TRUE(session.onCharacterScreen());
    EXPECT_FALSE(session.enteredWorld());
    EXPECT_EQ(Capture([&] { session.sendMovement(Snapshot(0), 5000); }).text,
              "Movement requires a live, ready world session");
    // The roster frames after the return are read with the stream again, not the mask.
    EXPECT_TRUE(session.checkName("Dax", 5000));
}

TEST(CharacterRealm, AdmissionFormsAndReceiveModes)
{
    struct Case
    {
        AdmissionSetting admission;
        std::uint8_t mode;
        bool extended;
        bool shortLists;
        bool refuseFirst;
        const char* event;
    };
    const Case cases[] = {
        {AdmissionSetting::OriginalClient, 0, false, true, false, "admission 4242 original"},
        {AdmissionSetting::SessionTicket, 3, true, false, true, "admission 4242 ticket"},
        {AdmissionSetting::OriginalClient, 1, false, false, false, "admission 4242 original"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        realm::TestRealmConfig config = CharacterConfig();
        config.faction = 0;
        config.admissionMode = c.mode;
        config.extendedPlayerState = c.extended;
        config.shortSlotLists = c.shortLists;
        if (c.refuseFirst)
            config.faults = {{realm::FaultStage::Admission, realm::FaultAction::Refuse},
                             {realm::FaultStage::Admission, realm::FaultAction::ExtraFrame}};
        realm::TestRealm realm(config);
        native::SetExtendedProtocolFlag(c.extended ? 0 : 1);
        LoginSession session = Admitted(realm, c.admission);
        EXPECT_TRUE(realm.waitForEvent(c.event, 1000));
        native::CharacterRoster roster = session.readRoster(5000);
        EXPECT_EQ(roster.slots[0].name(), "Aria");
        EXPECT_TRUE(roster.slots[0].renameAllowed());
        session.enterWorld(0, 5000);
        native::InitialWorldState world = session.initializeWorld(5000);
        EXPECT_EQ(native::ExtendedProtocolFlag(), c.extended ? 1 : 0);
        EXPECT_FLOAT_EQ(world.z, 340.25f);
        EXPECT_EQ(world.name, "Aria");
        session.sendWorldReady(5000);
        EXPECT_EQ(session.pollWorld(0)->opcode, 0x0E10);
        std::optional<native::WorldPacket> speed = session.pollWorld(1000);
        ASSERT_TRUE(speed.has_value());
        EXPECT_EQ(session.parseOwnSpeedUpdate(*speed), std::optional<std::uint8_t>(11));
        session.sendWorldRequest({0x0107, {}}, 5000);
        EXPECT_EQ(session.returnToCharacterScreen(5000).slots[0].name(), "Aria");
        EXPECT_TRUE(session.checkName("Dax", 5000));
    }
    native::SetExtendedProtocolFlag(1);
}

// With a leave delay the world service answers the return request only after it (the play
// suite waits for that answer), and a stand-up before then calls the return off.
TEST(CharacterRealm, ADelayedReturnIsCalledOffByStandingUp)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.worldLeaveReplies = true;
    config.worldLeaveDelayMs = 150;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm, AdmissionSetting::OriginalClient);
    session.readRoster(5000);
    session.enterWorld(0, 5000);
    session.initializeWorld(5000);
    session.sendWorldReady(5000);
    session.sendWorldRequest({0x0107, {}}, 5000);
    session.sendSitStand(0, 5000);
    EXPECT_TRUE(realm.waitForEvent("return called off", 2000));
}

// The actor scene moves with its origin: near the spawn it stands where a player sees it.
TEST(CharacterRealm, TheActorSceneStandsAroundItsOrigin)
{
    const auto firstMonsterX = [](const std::vector<native::WorldPacket>& frames)
    {
        float x = 0.0f;
        std::memcpy(&x, frames.front().payload.data() + 7, 4);
        return x;
    };
    EXPECT_EQ(firstMonsterX(realm::ActorWorldScene(1, 2, false)), 20.0f);
    EXPECT_EQ(firstMonsterX(realm::ActorWorldScene(1, 2, false, 96.5f, 5.0f, 292.25f)), 116.5f);
}

// The chat scene's frames decode with the client's chat and notice readers.
TEST(CharacterRealm, TheChatSceneDecodesWithTheClientsReaders)
{
    EXPECT_TRUE(realm::ChatWorldScene(2).empty());
    std::vector<std::string> texts;
    std::vector<native::EventNotice> events;
    std::size_t refusals = 0;
    std::vector<std::uint16_t> codes;
    for (const native::WorldPacket& packet : realm::ChatWorldScene(4))
    {
        if (native::IsChatOpcode(packet))
            texts.push_back(native::ApplyChatPacket(packet).text);
        else if (native::IsChatRefusalOpcode(packet))
            ++refusals;
        else if (packet.opcode == 0x0224)
            EXPECT_EQ(native::ReadPromptAnswer(packet).characterId, 9002u);
        else if (packet.opcode == 0xF106)
            events.push_back(native::ReadEventNotice(packet));
        else if (native::IsGmServerMessageOpcode(packet))
            texts.push_back(native::ReadGmServerMessage(packet).bText + native::ReadGmServerMessage(packet).rawText);
        else if (packet.opcode == 0xF501)
            codes.push_back(native::ReadGmResultCode(packet));
        else if (packet.opcode == 0xF601)
            EXPECT_EQ(native::ReadAuthorityUpdate(packet), 0);
        else
            EXPECT_TRUE(native::IsWorldNoticeOpcode(packet)) << packet.opcode;
    }
    EXPECT_EQ(texts.front(), "Hello from Player2");
    ASSERT_EQ(texts.size(), 17u);
    EXPECT_EQ(texts[7], "Server restarts soon");
    EXPECT_EQ(texts[8], "[Map:3, 100, -5]");
    EXPECT_EQ(texts[14], "Grrr!");
    EXPECT_EQ(texts[15], "Mind the gate");
    EXPECT_EQ(refusals, 3u);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0, 0xFA05, 0x1234}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].messageNumber, 1);
    EXPECT_EQ(events[0].value, 250);
    EXPECT_EQ(events[1].text, "Harvest festival");
}

TEST(CharacterRealm, HandOffRefusals)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.omitAdmissionKey = true;
    realm::TestRealm realm(config);

    // Without the server-issued admission key the ticket form is refused before any connection.
    LoginSession login = SelectedLogin(realm, AdmissionSetting::SessionTicket);
    EXPECT_EQ(Capture([&] { login.handOffToCharacterService(realm.characterPort(), 5000); }).text,
              "Character handoff requires the server-issued session-admission ticket; no legacy fallback is "
              "enabled");
    EXPECT_FALSE(login.failed());
    EXPECT_TRUE(login.serverSelected());

    // The original form needs no key.
    LoginSession original = SelectedLogin(realm, AdmissionSetting::OriginalClient);
    LoginSession session = original.handOffToCharacterService(realm.characterPort(), 5000);
    EXPECT_EQ(session.awaitAdmission(5000).status, 0);
    EXPECT_EQ(Capture([&] { original.handOffToCharacterService(realm.characterPort(), 5000); }).text,
              "Character handoff requires an accepted server selection");
    EXPECT_EQ(Capture([&] { session.handOffToCharacterService(realm.characterPort(), 5000); }).text,
              "Character handoff requires an accepted server selection");

    // Nothing listens on this loopback port: a connection failure, and the login session stays closed.
    LoginSession refused = SelectedLogin(realm, AdmissionSetting::OriginalClient);
    Failure failure = Capture([&] { refused.handOffToCharacterService(1, 5000); });
    EXPECT_EQ(failure.kind, LoginNetworkError::kConnection);
    EXPECT_TRUE(refused.failed());

    EXPECT_EQ(Capture([&] { session.roster(); }).text,
              "Character roster is unavailable before admission or after a channel failure");
}

TEST(CharacterRealm, EachFaultGivesItsFailure)
{
    using realm::FaultAction;
    using realm::FaultStage;
    const std::string timedOut = "Login network operation timed out";
    struct Case
    {
        FaultStage stage;
        FaultAction action;
        bool sessionFailed;
    };
    const Case cases[] = {
        {FaultStage::Admission, FaultAction::Silence, true},
        {FaultStage::Roster, FaultAction::Silence, true},
        {FaultStage::Request, FaultAction::Silence, false},
        {FaultStage::Enter, FaultAction::Silence, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.stage) * 100 + static_cast<int>(c.action));
        realm::TestRealmConfig config = CharacterConfig();
        config.faction = 0;
        config.faults = {{c.stage, c.action}};
        realm::TestRealm realm(config);
        LoginSession login = SelectedLogin(realm, AdmissionSetting::SessionTicket);
        LoginSession session = login.handOffToCharacterService(realm.characterPort(), 5000);
        Failure failure = Capture(
            [&]
            {
                session.awaitAdmission(c.stage == FaultStage::Admission ? 150 : 5000);
                session.readRoster(c.stage == FaultStage::Roster ? 150 : 5000);
                if (c.stage == FaultStage::Request && c.action == FaultAction::Silence)
                    session.checkName("Cato", 150);
                if (c.stage == FaultStage::Enter)
                    session.enterWorld(0, 150);
            });
        EXPECT_EQ(failure.text, timedOut);
        EXPECT_EQ(failure.kind, LoginNetworkError::kTimedOut);
        EXPECT_EQ(session.failed(), c.sessionFailed);
        if (!c.sessionFailed)
        {
            // A reply that never came leaves the roster as it was and the session usable.
            EXPECT_FALSE(session.roster().slots[0].pendingDeletion());
            EXPECT_EQ(Capture(
                          [&] {
                              session.createCharacter({2, 1, 1, {}, 0, 0, ""}, 5000);
                          })
                          .text,
                      "Character name must contain 1-20 encoded bytes without embedded terminators");
        }
    }

    // A refused deletion or restoration is an answer: it fails at once with its text, leaves
    // the slot as it was and the session usable.
    {
        realm::TestRealmConfig config = CharacterConfig();
        config.faction = 0;
        config.faults = {{FaultStage::Request, FaultAction::Refuse}};
        realm::TestRealm realm(config);
        LoginSession session = Admitted(realm);
        session.readRoster(5000);
        Failure failure = Capture([&] { session.deleteCharacter(0, 5000); });
        EXPECT_EQ(failure.text, "Character deletion was refused by the character service");
        EXPECT_EQ(Capture([&] { session.restoreCharacter(1, 5000); }).text,
                  "Character restoration was refused by the character service");
        EXPECT_FALSE(session.failed());
        EXPECT_FALSE(session.roster().slots[0].pendingDeletion());
        EXPECT_TRUE(session.roster().slots[1].pendingDeletion());
        EXPECT_TRUE(session.checkName("Nova", 5000));
    }

    // Creation statuses above 2 are skipped until a real one comes.
    realm::TestRealmConfig interim = CharacterConfig();
    interim.faction = 0;
    interim.faults = {{FaultStage::Request, FaultAction::Interim}};
    realm::TestRealm interimRealm(interim);
    LoginSession session = Admitted(interimRealm);
    session.readRoster(5000);
    EXPECT_EQ(session.createCharacter({2, 0, 0, {}, 0, 0, "Aria"}, 5000), 1); // name taken
}

TEST(CharacterRealm, ASendThatTimesOutFailsTheSession)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.faction = 0;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    {
        // Every reading of the clock jumps past the budget: the request's frame is enciphered
        // (its keystream spent) but the send times out before any byte leaves.
        TestClock clock;
        clock.stepEveryReading(40000);
        Failure failure = Capture([&] { session.checkName("Cato", 30000); });
        EXPECT_EQ(failure.text, "Login network operation timed out");
    }
    // The stream no longer matches the service's, so the session must not be used again.
    EXPECT_TRUE(session.failed());
    EXPECT_EQ(Capture([&] { session.checkName("Cato", 5000); }).text,
              "Character name checks require an admitted character screen");
}

TEST(CharacterRealm, AFrameLeftIncompleteInTheWorldEndsTheSession)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.faction = 0;
    config.faults = {{realm::FaultStage::World, realm::FaultAction::Stall}};
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    session.enterWorld(0, 5000);
    session.initializeWorld(5000);
    session.sendWorldReady(5000);
    EXPECT_EQ(session.pollWorld(0)->opcode, 0x0E10);
    ASSERT_TRUE(realm.waitForEvent("world-ready", 2000));
    TestClock clock;
    // The half frame arrives; short polls see nothing complete and the session lives on.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(session.pollWorld(20).has_value());
    clock.advance(native::kPartialFrameLimitMs - 1000);
    EXPECT_FALSE(session.pollWorld(20).has_value());
    EXPECT_FALSE(session.failed());
    clock.advance(1100);
    Failure failure = Capture([&] { session.pollWorld(20); });
    EXPECT_EQ(failure.text, "Login network operation timed out");
    EXPECT_EQ(failure.kind, LoginNetworkError::kTimedOut);
    EXPECT_TRUE(session.failed());
}

TEST(CharacterRealm, WorldOperationsOutsideAReadyWorld)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.faction = 0;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    struct Case
    {
        std::function<void()> call;
        const char* text;
    };
    const native::WorldPacket request{0x0107, {}};
    const Case cases[] = {
        {[&] { session.sendMovement(Snapshot(0), 5000); }, "Movement requires a live, ready world session"},
        {[&] { session.sendJump(Snapshot(1), 5000); }, "Jump requires a live, ready world session"},
        {[&] { session.sendSitStand(0, 5000); }, "Sit/stand requires a live, ready world session"},
        {[&] { session.sendWalkRun(5000); }, "Walk/run toggle requires a live, ready world session"},
        {[&] { session.selectMonster(1, 5000); }, "Monster selection requires a live, ready world session"},
        {[&] { session.requestNearbyAppearance(1, 5000); },
         "Nearby player appearance requires a live, ready world session"},
        {[&] { session.sendWorldRequest(request, 5000); },
         "Original world request requires a live, ready world session"},
        {[&] { session.answerSocialRequest(request, {}, false, 5000); },
         "Social request handling requires a ready live world session"},
        {[&] { session.pollWorld(0); }, "World polling requires a ready live session and bounded wait"},
        {[&] { session.initializeWorld(5000); },
         "World initialization requires a newly selected existing character"},
        {[&] { session.returnToCharacterScreen(5000); },
         "Character screen return requires a ready live world session"},
        {[&] { session.parseOwnSpeedUpdate(request); }, "Expected original 051C or 0301 actor speed update"},
        {[&] { session.selectFaction(1, 5000); },
         "Faction selection is unavailable after an admitted faction was already selected"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capture(c.call).text, c.text);
    EXPECT_FALSE(session.failed());

    // In a ready world: bad arguments are refused without touching the connection.
    session.enterWorld(0, 5000);
    session.initializeWorld(5000);
    session.sendWorldReady(5000);
    EXPECT_EQ(Capture([&] { session.pollWorld(1001); }).text,
              "World polling requires a ready live session and bounded wait");
    EXPECT_EQ(Capture([&] { session.sendSitStand(2, 5000); }).text,
              "Original 0506 sit/stand action must be 0 or 1");
    native::MovementSnapshot far = Snapshot(0);
    far.x = 1000000.5f;
    EXPECT_EQ(Capture([&] { session.sendMovement(far, 5000); }).text, "Invalid outgoing world movement");
    EXPECT_FALSE(session.failed());
    // A refused budget after the precondition ends the session.
    EXPECT_EQ(Capture([&] { session.sendWalkRun(30001); }).text, "Invalid login network deadline");
    EXPECT_TRUE(session.failed());
}

TEST(CharacterRealm, ReopenedFactionChoiceEmptiesTheSlotsUntilTheServiceSendsThem)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.faction = 0;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    session.reopenFactionSelection();
    EXPECT_FALSE(session.roster().slots[0].occupied());
    EXPECT_EQ(session.selectFaction(1, 5000).faction, 1);
    EXPECT_TRUE(realm.waitForEvent("faction 1", 1000));
    // The service answers with the slots again; a poll that never waits takes them in.
    std::uint64_t end = platform::TickCount64() + 5000;
    while (!session.roster().slots[0].occupied() && platform::TickCount64() < end)
        session.pollCharacterScreen();
    EXPECT_EQ(session.roster().slots[0].name(), "Aria");
}

TEST(TestRealmCommandLine, ParsesCharacters)
{
    realm::RealmCharacter c = realm::ParseRealmCharacter("3:55:Mira:2:4:9:dre");
    EXPECT_EQ(c.slot, 3);
    EXPECT_EQ(c.id, 55u);
    EXPECT_EQ(c.name, "Mira");
    EXPECT_EQ(c.family, 2);
    EXPECT_EQ(c.classId, 4);
    EXPECT_EQ(c.mapId, 9);
    EXPECT_TRUE(c.pendingDeletion);
    EXPECT_TRUE(c.renameAllowed);
    EXPECT_EQ(c.itemIds[5], 2) << "the blade with its item effect";
    EXPECT_EQ(realm::ParseRealmCharacter("3:55:Mira").itemIds[5], 1);
    for (const char* bad : {"3:55", "5:55:Mira", "1:0:Mira", "1:5:Mira:0:0:0:x", "1:5:ABCDEFGHIJKLMNOPQRST"})
        EXPECT_THROW(realm::ParseRealmCharacter(bad), std::invalid_argument) << bad;
    EXPECT_EQ(realm::ParseRealmFault("world:stall").action, realm::FaultAction::Stall);
    EXPECT_EQ(realm::ParseRealmFault("admission:refuse").stage, realm::FaultStage::Admission);
}

// The world frames until one of the opcode arrives (none within the bound: nothing).
std::optional<native::WorldPacket> NextFrameOf(LoginSession& session, std::uint16_t opcode)
{
    const std::uint64_t end = platform::TickCount64() + 5000;
    while (platform::TickCount64() < end)
        if (std::optional<native::WorldPacket> frame = session.pollWorld(200); frame && frame->opcode == opcode)
            return frame;
    return std::nullopt;
}

TEST(CharacterRealm, TheNpcServicesAnswerQuestsTravelResetsAndRepairs)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.worldNpcShop = true;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    session.enterWorld(0, 5000);
    session.initializeWorld(5000);
    session.sendWorldReady(5000);
    // At entry: no quest under way yet, two stat resets and one skill reset left.
    const std::optional<native::WorldPacket> list = NextFrameOf(session, 0x0901);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->payload, (std::vector<std::uint8_t>{0}));
    const std::optional<native::WorldPacket> tickets = NextFrameOf(session, 0x021B);
    ASSERT_TRUE(tickets);
    EXPECT_EQ(tickets->payload, (std::vector<std::uint8_t>{2, 1}));

    session.sendWorldRequest(native::BuildQuestAcceptRequest(8100, 1), 5000);
    const std::optional<native::WorldPacket> accepted = NextFrameOf(session, 0x0902);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(native::ParseQuestAcceptReply(*accepted).quest, 1);
    session.sendWorldRequest(native::BuildQuestCompleteRequest(8100, 2), 5000);
    const std::optional<native::WorldPacket> completed = NextFrameOf(session, 0x0903);
    ASSERT_TRUE(completed);
    const native::QuestCompletion completion = native::ParseQuestCompletion(*completed);
    EXPECT_TRUE(completion.success);
    EXPECT_EQ(completion.quest, 2);
    EXPECT_EQ(completion.moneyReward, 100u);
    session.sendWorldRequest(native::BuildQuestAbandonRequest(1), 5000);

    // The ferryman's first landing: a position set on the character's own map.
    session.sendWorldRequest(native::BuildGatekeeperRequest(8101, 0), 5000);
    const std::optional<native::WorldPacket> moved = NextFrameOf(session, 0x020B);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->payload.size(), 18u);
    EXPECT_EQ(moved->payload[4] | moved->payload[5] << 8, 7);

    session.sendWorldRequest({0x0214, {}}, 5000);
    const std::optional<native::WorldPacket> reset = NextFrameOf(session, 0x0214);
    ASSERT_TRUE(reset);
    EXPECT_TRUE(native::ParseResetResult(*reset, false).complete);
    session.sendWorldRequest({0x0555, {}}, 5000);
    const std::optional<native::WorldPacket> value = NextFrameOf(session, 0x0555);
    ASSERT_TRUE(value);
    EXPECT_EQ(native::ParseLeadingValue(*value, false), std::optional<std::uint32_t>(1000));
    session.sendWorldRequest({0x0554, {255, 255, 0x85, 0x1F, 0, 0}}, 5000);
    const std::optional<native::WorldPacket> repaired = NextFrameOf(session, 0x0554);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->payload, (std::vector<std::uint8_t>{255, 255, 0xD8, 0x85, 0x01, 0})); // 99800
    for (const char* event : {"quest-accept 1", "quest-complete 2", "quest-abandon 1", "gatekeeper 8101 destination 0",
                              "stat-reset", "blacksmith-value", "repair 255 255"})
        EXPECT_TRUE(realm.waitForEvent(event, 2000)) << event;
}

// The realm answers basic attacks at the fight's pace: at 1 every request gets both blows; at 4
// the first request on a target and every fourth after it get the own blow, the one half way
// the monster's blow back, and a new target starts the count again.
TEST(CharacterRealm, BasicAttacksAreAnsweredAtTheFightsPace)
{
    struct Case
    {
        std::uint32_t pace;
        std::vector<std::uint32_t> targets;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> answers; // opcode, monster
    };
    const std::vector<Case> cases{
        {1, {7001, 7001}, {{0x0503, 7001}, {0x0605, 7001}, {0x0503, 7001}, {0x0605, 7001}}},
        {4,
         {7001, 7001, 7001, 7001, 7001, 7001, 7002},
         {{0x0503, 7001}, {0x0605, 7001}, {0x0503, 7001}, {0x0503, 7002}}},
    };
    for (const Case& c : cases)
    {
        realm::TestRealmConfig config = CharacterConfig();
        config.worldAttackDamage = 3;
        config.worldAttackPace = c.pace;
        config.worldChatEcho = true;
        realm::TestRealm realm(config);
        LoginSession session = Admitted(realm);
        session.readRoster(5000);
        session.enterWorld(0, 5000);
        session.initializeWorld(5000);
        session.sendWorldReady(5000);
        for (const std::uint32_t target : c.targets)
        {
            native::WorldPacket request{0x0503, std::vector<std::uint8_t>(4)};
            std::memcpy(request.payload.data(), &target, 4);
            session.sendWorldRequest(request, 5000);
        }
        // A chat line after them comes back once every request before it has been answered:
        // the answers are the attack frames up to its echo, in order.
        const native::WorldPacket line = native::BuildChatPacket(0, "after the blows", false);
        session.sendWorldRequest(line, 5000);
        std::vector<std::pair<std::uint16_t, std::uint32_t>> answers;
        bool echoed = false;
        const std::uint64_t end = platform::TickCount64() + 5000;
        while (!echoed && platform::TickCount64() < end)
        {
            const std::optional<native::WorldPacket> frame = session.pollWorld(200);
            if (!frame)
                continue;
            echoed = frame->opcode == line.opcode;
            if (frame->opcode != 0x0503 && frame->opcode != 0x0605)
                continue;
            // Kind, attacker and target: the monster is the target of the own blow and the
            // attacker of its blow back.
            ASSERT_GE(frame->payload.size(), 9u);
            std::uint32_t monster = 0;
            std::memcpy(&monster, frame->payload.data() + (frame->opcode == 0x0503 ? 5 : 1), 4);
            answers.emplace_back(frame->opcode, monster);
        }
        ASSERT_TRUE(echoed) << "pace " << c.pace;
        EXPECT_EQ(answers, c.answers) << "pace " << c.pace;
        EXPECT_EQ(CountEvents(realm, "attack 7001") + CountEvents(realm, "attack 7002"), c.targets.size());
    }
}

// Said "duel me", the realm first calls the character onto the duel ground on its own map,
// wherever the character stood, and agrees the duel there.
TEST(CharacterRealm, TheDuelIsAgreedOnTheDuelGround)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.worldSkillFrames = true;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    session.enterWorld(0, 5000);
    session.initializeWorld(5000);
    session.sendWorldReady(5000);
    const native::WorldPacket said = native::BuildChatPacket(0, "duel me", true);
    ASSERT_EQ(said.opcode, 0xF101);
    session.sendWorldRequest(said, 5000);
    const std::optional<native::WorldPacket> moved = NextFrameOf(session, 0x020B);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->payload.size(), 18u);
    EXPECT_EQ(moved->payload[4] | moved->payload[5] << 8, 7);
    float at[3];
    std::memcpy(at, moved->payload.data() + 6, sizeof at);
    EXPECT_EQ(at[0], realm::kDuelGroundX);
    EXPECT_EQ(at[2], realm::kDuelGroundZ);
    const std::optional<native::WorldPacket> centre = NextFrameOf(session, 0x2403);
    ASSERT_TRUE(centre);
    float middle[2];
    std::memcpy(middle, centre->payload.data(), sizeof middle);
    EXPECT_EQ(middle[0], realm::kDuelGroundX);
    EXPECT_EQ(middle[1], realm::kDuelGroundZ);
}

// The boots come worn down from the first entry with the NPC services on, not from the one after.
TEST(CharacterRealm, TheBootsComeWornDownFromTheFirstServicesEntry)
{
    realm::TestRealmConfig config = CharacterConfig();
    config.worldNpcShop = true;
    config.worldInventory = true;
    config.worldNpcServicesEntry = 1;
    realm::TestRealm realm(config);
    LoginSession session = Admitted(realm);
    session.readRoster(5000);
    session.enterWorld(0, 5000);
    const native::InitialWorldState world = session.initializeWorld(5000);
    EXPECT_EQ(world.inventory.groups[0][4].durability, 300);
    EXPECT_EQ(world.inventory.groups[0][3].durability, 900);
}

} // namespace

TEST(RealmShop, TheMerchantAnswersWithTheStatusOfEachTrade)
{
    realm::RealmInventory inventory;
    std::uint32_t money = 1000;
    // The sword (500) into the first free cell of the first bag: cell 4 after the demo items.
    native::WorldPacket reply = inventory.shopBuy({1, 0, 0, 0, 0, 1}, money);
    EXPECT_EQ(reply.opcode, 0x0702);
    EXPECT_EQ(reply.payload, (std::vector<std::uint8_t>{0, 1, 4, 1, 1, 1, 0xF4, 0x01, 0, 0}));
    EXPECT_EQ(money, 500u);
    // Potions onto the stack of five in cell 0.
    reply = inventory.shopBuy({1, 0, 0, 0, 1, 10}, money);
    EXPECT_EQ(reply.payload[0], 0);
    EXPECT_EQ(reply.payload[2], 0);
    EXPECT_EQ(reply.payload[5], 15);
    // The charm costs more than is left: status 1, nothing changes.
    reply = inventory.shopBuy({1, 0, 0, 0, 2, 1}, money);
    EXPECT_EQ(reply.payload[0], 1);
    EXPECT_EQ(money, 300u);
    // An index beyond the list: status 2.
    EXPECT_EQ(inventory.shopBuy({1, 0, 0, 0, 9, 1}, money).payload[0], 2);
    // A sale takes the count away and pays; an empty cell or the equipment refuses.
    reply = inventory.shopSell({1, 0, 3, 1, 0, 0, 0}, money);
    EXPECT_EQ(reply.opcode, 0x0703);
    EXPECT_EQ(reply.payload[0], 0);
    EXPECT_EQ(reply.payload[5], 12);
    EXPECT_EQ(money, 330u);
    EXPECT_EQ(inventory.shopSell({1, 20, 1, 1, 0, 0, 0}, money).payload[0], 1);
    EXPECT_EQ(inventory.shopSell({0, 5, 1, 1, 0, 0, 0}, money).payload[0], 1);
}

// The store takes a bag item into an empty cell and gives its sword back into an empty bag
// cell; swaps, occupied targets and moves that do not name the store are left to move().
TEST(RealmStore, DepositsAndWithdrawalsMoveWholeItems)
{
    realm::RealmInventory inventory;
    // The sword of store cell 4 into bag 1 cell 10: the store cell empties, the bag cell holds
    // it, the money stands at the end.
    std::optional<native::WorldPacket> reply = inventory.storeMove({100, 4, 1, 10}, 1234);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->opcode, 0x0204);
    ASSERT_EQ(reply->payload.size(), 72u);
    EXPECT_EQ(reply->payload[0], 100);
    EXPECT_EQ(reply->payload[2], 0); // nothing left in the store cell
    EXPECT_EQ((std::vector<std::uint8_t>(reply->payload.begin() + 34, reply->payload.begin() + 41)),
              (std::vector<std::uint8_t>{1, 10, 1, 1, 1, 0xB0, 0x04})); // the sword, 1200
    EXPECT_EQ(reply->payload[68] | reply->payload[69] << 8, 1234);
    // The potions of bag 1 cell 0 into store cell 0; then the store cell is taken.
    reply = inventory.storeMove({1, 0, 100, 0}, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload[36], 25);
    EXPECT_EQ(reply->payload[38], 5);
    EXPECT_FALSE(inventory.storeMove({1, 1, 100, 0}, 0));
    // An empty source, a bag cell taken, the equipment, both sides in the store or neither.
    for (const std::vector<std::uint8_t>& request : std::vector<std::vector<std::uint8_t>>{
             {100, 4, 1, 11}, {100, 0, 1, 1}, {0, 5, 100, 9}, {100, 0, 100, 9}, {1, 1, 1, 9}, {100, 240, 1, 12}})
        EXPECT_FALSE(inventory.storeMove(request, 0));
}

// Each NPC service hands the merchant's place on to the next; the ferryman also leaves its own.
TEST(RealmStore, TheNpcServicesFollowEachOtherInTheMerchantsPlace)
{
    const auto spawned = [](const std::vector<native::WorldPacket>& frames)
    {
        std::vector<std::uint32_t> ids;
        for (const native::WorldPacket& frame : frames)
            ids.push_back(static_cast<std::uint32_t>(frame.opcode == 0x0E01 ? 1 : 0) << 31 | frame.payload[0] |
                          frame.payload[1] << 8);
        return ids;
    };
    const std::uint32_t spawn = 1u << 31;
    EXPECT_EQ(spawned(realm::NpcShopWorldScene(0, 0, 0, true)), (std::vector<std::uint32_t>{spawn | 8105, spawn | 8101}));
    EXPECT_EQ(spawned(realm::NpcShopWorldScene(0, 0, 0, false)), (std::vector<std::uint32_t>{spawn | 8100, spawn | 8101}));
    EXPECT_EQ(spawned(realm::NextNpcService(8105, 0, 0, 0)), (std::vector<std::uint32_t>{8105, spawn | 8104}));
    EXPECT_EQ(spawned(realm::NextNpcService(8104, 0, 0, 0)), (std::vector<std::uint32_t>{8104, spawn | 8106}));
    EXPECT_EQ(spawned(realm::NextNpcService(8106, 0, 0, 0)), (std::vector<std::uint32_t>{8106, spawn | 8107}));
    EXPECT_EQ(spawned(realm::NextNpcService(8107, 0, 0, 0)), (std::vector<std::uint32_t>{8107, 8101, spawn | 8101}));
    EXPECT_TRUE(realm::NextNpcService(8101, 0, 0, 0).empty());
    // The sages are those of table 13: number 3 starts with the stats, number 1 with the skills.
    const native::WorldPacket statSage = realm::NextNpcService(8104, 0, 0, 0).back();
    EXPECT_EQ(statSage.payload[4], 13);
    EXPECT_EQ(statSage.payload[5], 3);
}

TEST(RealmItemUse, PotionsAreDrunkAndTheSealedElixirIsRefused)
{
    realm::RealmInventory inventory;
    const auto bytes = [](const native::WorldPacket& p) { return p.payload; };
    // A potion: the other character's answer first, then the own one with the count left.
    std::vector<native::WorldPacket> replies = inventory.use({1, 0}, 77, 9000);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].opcode, 0x050A);
    EXPECT_EQ(bytes(replies[0]), (std::vector<std::uint8_t>{0x28, 0x23, 0, 0, 1, 0, 25, 1, 3}));
    EXPECT_EQ(bytes(replies[1]), (std::vector<std::uint8_t>{77, 0, 0, 0, 1, 0, 25, 1, 4}));
    // The elixir, an empty cell, the equipment and a cut request: refused with bag 0.
    for (const std::vector<std::uint8_t>& request :
         {std::vector<std::uint8_t>{1, 5}, {1, 20}, {0, 13}, {1}})
    {
        replies = inventory.use(request, 77, 9000);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].payload.at(4), 0) << int(request[0]);
    }
    // The stack runs out: the last answer names count 0.
    for (int i = 0; i < 3; ++i)
        inventory.use({1, 0}, 77, 9000);
    EXPECT_EQ(inventory.use({1, 0}, 77, 9000).back().payload.at(8), 0);
    EXPECT_EQ(inventory.use({1, 0}, 77, 9000).back().payload.at(4), 0);
}

// The satchel scroll stays in its cell; its reading is accepted and puts skill 27's effect on.
TEST(RealmItemUse, TheSatchelScrollIsKeptAndItsEffectComesOn)
{
    realm::RealmInventory inventory;
    for (int reading = 0; reading < 2; ++reading)
    {
        const std::vector<native::WorldPacket> replies = inventory.use({1, 22}, 77, 9000);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].payload, (std::vector<std::uint8_t>{77, 0, 0, 0, 1, 22, 80, 1, 1}));
        EXPECT_EQ(replies[1].opcode, 0x050D);
        EXPECT_EQ(replies[1].payload, (std::vector<std::uint8_t>{0x01, 0x00, 0x1B, 0x00, 27, 0, 1}));
    }
}
