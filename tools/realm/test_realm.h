#pragma once
// A local test realm: the server side of the login protocol and of a character service with
// a minimal world on loopback addresses, with faults on demand (silence, closes inside a
// frame, refusals, interim statuses, malformed frames, a frame left half-sent). Each
// connection is served on a thread of its own; the realm stops by itself after its lifetime.

#include "client/net/frames.h"
#include "platform/bignum.h"
#include "platform/crypto.h"
#include "platform/net_socket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace realm
{

struct RealmAccount
{
    std::string name;
    std::string password;
    std::uint8_t status = 0; // the A102 status for a matching password
    std::uint32_t accountId = 1;
    std::uint8_t detail = 0; // the privilege level; 10 or less is a staff account
};

struct RealmServer
{
    std::uint8_t id = 1;
    std::uint8_t availability = 0;
    std::uint16_t population = 0;
    std::uint16_t capacity = 1000;
    std::string name;
    platform::Ipv4Address address{127, 0, 0, 1};
    std::uint8_t selectStatus = 0; // the A202 status
};

// One character of the character service's roster.
struct RealmCharacter
{
    std::uint8_t slot = 0;
    std::uint32_t id = 0;
    std::string name;
    std::uint8_t family = 0;
    std::uint8_t classId = 0;
    std::uint16_t mapId = 1;
    bool pendingDeletion = false;
    bool renameAllowed = false;
    std::uint16_t level = 1;
    // The item (type, id) worn in each of the 17 equipment places: the demo's plain armour
    // (types 17, 18, 20, 21, id 1), its sword (type 1, id 1) and its cloak (type 24, id 1);
    // characters in even roster places wear the demo's wings (type 121, id 1) too.
    std::array<std::uint8_t, 17> itemTypes{0, 17, 18, 20, 21, 1, 0, 24};
    std::array<std::uint8_t, 17> itemIds{0, 1, 1, 1, 1, 1, 0, 1};
    // With a cloak: its emblem's front pattern, back pattern and emblem, then their colours.
    std::array<std::uint8_t, 6> emblem{1, 2, 1, 32, 4, 6};
    // The dye colours of each equipment place (0 or 0x01RRGGBB each), sent with the character
    // record's equipment list.
    std::array<std::array<std::uint32_t, 3>, 17> dyes{};
};

// Where a fault strikes: instead of the greeting, of the login reply or of the selection
// reply; of the admission reply, of the roster's faction frame, of the replies to the
// character-screen requests, of the world-entry reply, or of the world's frames after world
// ready.
enum class FaultStage
{
    Greeting,
    Login,
    Select,
    Admission,
    Roster,
    Request,
    Enter,
    World,
    Servers, // the server list after a successful login
};

enum class FaultAction
{
    Silence,       // send nothing, keep the connection open
    Close,         // close at a frame boundary
    CloseMidFrame, // send the first half of the frame, then close
    BadLength,     // a length field outside 4..16384
    WrongOpcode,   // a frame of another opcode instead
    Interim,       // (login) a reply with status 16 first; (request) creation status 3 first
    ExtraFrame,    // an unrelated frame first
    Refuse,        // (admission) status 5 first; (request) deletion and restoration refused
    Stall,         // (world) half a frame, then nothing while the connection stays open
};

struct RealmFault
{
    FaultStage stage = FaultStage::Greeting;
    FaultAction action = FaultAction::Silence;
};

// A login key kept in a file: lines "name = hex" (most significant digit first) for
// "modulus" (1024 bits), "public-exponent", "private-exponent" and "modulus-sha256", the
// digest a client pins; "#" starts a comment line. The numbers are checked to form a working
// key and the recorded digest to match the modulus. Throws std::runtime_error naming the file
// and the fault.
platform::ModExpKeyPair LoadRealmKeyFile(const std::filesystem::path& file);

struct TestRealmConfig
{
    std::string address = "127.0.0.1"; // loopback only
    std::uint16_t port = 0;            // 0: chosen by the system
    std::vector<RealmAccount> accounts;
    std::vector<RealmServer> servers;
    std::vector<RealmFault> faults;
    std::uint32_t lifetimeMs = 30000;
    // The login key's file (see LoadRealmKeyFile); empty: a key made once per process.
    std::filesystem::path keyFile;
    std::uint8_t greetingMode = 1;
    std::uint8_t exponentLength = 64;
    std::uint8_t modulusLength = 128;
    bool shortModulus = false;           // send a modulus of 1023 significant bits
    std::uint8_t loginFailureStatus = 1; // the A102 status for an unknown account or wrong password
    // One-time sign-in codes as the launcher's test site issues them for our own game: lines of
    // "account<TAB>code", read at each sign-in that its password does not admit. A code admits
    // its account once. Empty: passwords only.
    std::filesystem::path oneTimeCodesFile;
    // The entry count the server list announces; more than it carries makes a short frame.
    std::optional<std::uint8_t> announcedServerCount;

    // The character service (on its own port, at the same address).
    std::uint16_t characterPort = 0; // 0: chosen by the system
    std::vector<RealmCharacter> characters;
    std::vector<std::string> takenNames; // names the name check reports as unavailable
    std::uint8_t takenRenameStatus = 2;  // the rename status for a taken name
    std::uint8_t faction = 0;
    std::uint8_t maxCreationMode = 1;
    std::uint8_t admissionMode = 2;  // the world receive mode announced at admission
    bool extendedPlayerState = true; // the player state's layout (four more bytes)
    bool shortSlotLists = false;     // slot records with 8-byte lists (75 bytes long)
    bool omitAdmissionKey = false;   // login replies without the admission key (22 bytes)

    // The world after world ready: these frames, then worldBurstCount frames of
    // MixedWorldBurst, all in one write (a burst). World faults strike after them: silence
    // (nothing at all is sent after world ready, requests are still read), a close, half a
    // frame then a close, a bad length field, or half a frame held while the connection stays.
    std::vector<native::WorldPacket> worldFrames;
    std::uint32_t worldBurstCount = 0;
    // Then this many chat lines (0x1101) from players out of view, in the same write: more
    // than a count-bounded queue would hold.
    std::uint32_t worldChatBurstCount = 0;
    // After the burst: the actor scene (ActorWorldScene) with this many monsters and NPCs.
    std::uint32_t worldActorCount = 0;
    // Then, while the character stays in the world, a steady stream: worldStreamFrames over
    // and over, worldStreamBatch frames every worldStreamIntervalMs, worldStreamCount frames
    // in all ("world-stream <count>" is recorded once the last has been sent).
    std::vector<native::WorldPacket> worldStreamFrames;
    std::uint32_t worldStreamCount = 0;
    std::uint32_t worldStreamBatch = 64;
    std::uint32_t worldStreamIntervalMs = 20;
    // The actor scene a few steps ahead of the character's spawn, where a player sees it, in
    // place of its fixed corner of the map.
    bool worldActorsNearSpawn = false;
    // After the actors, a transformation state change of the own character (0x051D with this
    // state code: 14 rides the mount of record 0 of its race's vehicle catalog); 0 sends none.
    std::uint8_t worldOwnMount = 0;
    // After the actors, the skill frames of SkillWorldScene on the first monster (id 7000).
    bool worldSkillFrames = false;
    // Free stat points in the entry's player state (the stat window spends them; 0x0208 is
    // answered with the same points).
    std::uint16_t worldStatPoints = 0;
    // The unspent skill points the character enters the world with.
    std::uint16_t worldSkillPoints = 0;
    // After the actors, the battlefield brackets (0xFE1B): one below the character's level and
    // one holding it on another map; an entry request (0x0233) is answered with result 0.
    bool worldBattlefield = false;
    // After the actors, the map's relics (0x2101): an obelisk of each faction and an open portal
    // around the spawn, for the map board's markers; then a relic capture notice (0x2103) and a
    // portal notice (0x2104).
    bool worldRelics = false;
    // The rewards scene (realm_reward_scene.h): the loot wheel and its spins, a delivery, the gift
    // bank and its claims, the RaraViv hub's pages and results, the rotation gift.
    bool worldRewards = false;
    // NeighbourWorldScene: a player beside the spawn to inspect and a stall holder with its sign.
    bool worldNeighbours = false;
    // After the actors, GuildWorldScene, with its guild invitation unless switched off.
    bool worldGuildScene = false;
    // Chat requests are said back from the own character (whispers marked outgoing).
    bool worldChatEcho = false;
    bool worldGuildInvitation = true;
    // With the guild scene: the guild registrar (NPC type 11) beside the spawn, and its sound
    // (0x110B "amb_bird01.wav").
    bool worldGuildRegistrar = false;
    // With the guild scene: the guild house keeper (GuildHouseWorldScene) behind the spawn, the
    // base fee and the levels held; the guild's Merit (0x0D23, 12500 at first) is answered when
    // asked, a service purchase (0x0D25) is granted for 500 Merit and answered with the level and
    // the Merit left; house purchases and payments (0x0D34, 0x0D35) are recorded.
    bool worldGuildHouse = false;
    // After the actors, Brin's party invitation (PartyInvitationScene); an accepting answer
    // (0x0B03 code 0) brings PartyJoinScene: a roster of two and Brin's HP change, and a second
    // later Brin leaving.
    bool worldPartyScene = false;
    // After the actors, a party with Brin that stays (PartyJoinScene's roster and Brin's HP
    // change, no invitation, no loot, no leave): the party bar shows two members.
    bool worldPartyStanding = false;
    // With the party scene: Brin stays until the player pings the party map (0x0B1C), which the
    // realm records ("party-ping X Y K"), sends back as the party's ping and follows with Brin's
    // leave.
    bool worldPartyStays = false;
    // After the actors, the union party scene (UnionPartyScene: a party with Brin made a union
    // party, a roster with Cael, an exchange of slots, an effect, a relayed marker and a stranger's
    // party invitation that a player refusing parties answers at once), and two seconds later its
    // end (UnionPartyEndScene).
    bool worldUnionScene = false;
    // With the union party scene: the player leads the union (Brin is the second), no stranger
    // invites, and the union stays until the player leaves it (0x0B0D); the player's loot mode
    // (0x0B0F), automatic invitation (0x0B10) and slot moves (0x0B12) are recorded and answered.
    bool worldUnionStays = false;
    // After the actors, a duel match against Brin centred on the spawn point (0x2503); seven
    // seconds later, after the client's count-down from 6, the fight (0x2504), and two seconds
    // after that the own win (0x2505).
    bool worldDuelMatch = false;
    // After the actors, the effect scene (EffectWorldScene: revenge levels 1, 3 and 0 for three
    // players, server effects on a monster and on the character, the runic aura and a skill
    // skin), and then, while the character stays in the world, an announced level-up (0x051E) of
    // its own every worldLevelUpIntervalMs (0: none; the first one of player 9001 too); with six
    // actors or more, the fourth level-up also kills the actor scene's monster 7005 and the sixth
    // brings it back.
    bool worldEffectScene = false;
    // A hunter (player 9011, a javelin in its hand) stands by the spawn and throws at the actor
    // scene's monster 7001 every worldShooterIntervalMs (0x0503, result 0).
    bool worldShooter = false;
    // With the hunter there: each use of the character-state item (0x0216) also starts a cast
    // on the hunter (0x0217), so the client plays its cast motion on the hunter's model.
    bool worldHunterCasts = false;
    std::uint32_t worldShooterIntervalMs = 1500;
    // The rain told at world entry stops this long after the world is ready (0: it never
    // stops), so that steps which look for drawn colours do not look through it.
    std::uint32_t worldRainStopsMs = 0;
    // The own character dies this long after the world is ready (0x0504; 0: never); its
    // resurrection choice (0x0553) is recorded as "resurrection-choice <kind>" and answered by
    // the revival (0x0551) and a position set with all three coordinates (0x020B).
    std::uint32_t worldOwnDeathMs = 0;
    // In the effect scene's chat, the first player also shows a potion's item link and the
    // realm announces every ten seconds (an announcement stands over the world as long); the
    // own character and the first player wear titles (0xFE02).
    bool worldChatShowcase = false;
    std::uint32_t worldLevelUpIntervalMs = 1250;
    // While the character stays in the world with the actor scene, the character's own hits
    // land on the scene's monster 7005 (six actors or more) every this many milliseconds
    // (0x051B), every third turn its hit points reported whole again (0x0608) in place of a hit,
    // so that their combat text always floats over it; none while the level-ups have it dead;
    // 0 sends none.
    std::uint32_t worldActorHitIntervalMs = 0;
    // With the actor scene the scene's monster 7005 strikes the own character this many times,
    // one blow of no damage (0x0605, kind 0) every five seconds from five seconds after the
    // entry, so that a monster's blow shows its hit, sounds and is told in chat; 0 sends none.
    std::uint32_t worldMonsterBlows = 0;
    // After the actors, CompanionWorldScene: the server features with the shoulder companions
    // (0x40), every companion message once well formed and once malformed; and answers to the
    // companion request 0xFE40 (status, or an ability used with a flight of the own companion and
    // the monsters it marks).
    bool worldCompanions = false;
    // The popup-menu questions: the server features name the item sources (0x10); the realm
    // answers the travel requests 0xFE2B (three destinations, a 1.5 s cast and its end, a
    // cancel) and 0xFE2E (a flight of three segments 0.7 s apart), the item source request
    // 0xFE23 and the stat breakdown request 0xFE29.
    bool worldItemPanels = false;
    // The atelier: the server features name dye (0x4) and dye items (0x400); a region dye 0xFE19
    // is recorded ("dye-apply <place> <three colour words>"), accepted (0xFE1A) and worn (0xFE18
    // for the own character); the dye item's requests are answered: ten colours (0x055C, the
    // last five not available), every place fits (0x055D), 0x055B and 0x055E succeed.
    bool worldDye = false;
    // The character carries the items of RealmInventory: the complete inventory goes with the
    // entry burst, the ring's period with the world's first burst, and moves and drops are
    // answered.
    bool worldInventory = false;
    // Answer the requests 0x0107 (back to the character screen) and 0x010D (leave the game)
    // with their leave replies, as the world service does for a world session.
    bool worldLeaveReplies = false;
    // Answer the return request (0x0107) this long after it, unless a stand-up request comes
    // first; 0 answers at once.
    std::uint32_t worldLeaveDelayMs = 0;
    // Answer a sit or stand request with the own character's sit state and an emote request
    // with its emote (0x0506), as the world service confirms them.
    bool worldSitReplies = false;
    // The own speed level the world's first frame announces (the game climbs ladders only at
    // levels 0 to 4).
    std::uint8_t worldOwnSpeed = 11;
    // Answer a basic attack request (0x0503 with a monster id) with the own attack's result
    // on that monster (0x0503, kind 0) and the monster's blow back (0x0605 on the own
    // character, kind 1), each for this damage.
    std::optional<std::uint32_t> worldAttackDamage;
    // How many of the client's basic attack requests make one exchange of blows. The client
    // repeats its request every 250 ms while it stands in reach, and a server answers at the
    // fight's own pace. At 1 every request is answered with both blows at once. At N of 2 or
    // more, the first request on a target and every Nth after it get the own blow alone, and
    // the request half way between gets the monster's blow back: the own swing (or the flinch
    // that takes its place) then plays out before the next result cuts it short, however slow
    // the frames (the client sends at most one request a frame). The others are only recorded.
    std::uint32_t worldAttackPace = 1;
    // Ground drops ahead of the spawn at world entry (0x0401: gold of 1234567, an item, a
    // top-grade item and one that lands after a second); a pick-up request (0x0205) for one of
    // them is answered and the drop taken away (0x0402), anything else refused (code 1).
    bool worldDrops = false;
    // The item mall (RealmMall): at the first world ready the balance, the server time, the
    // cosmetics, the blessing and a waiting gift; purchases, gifts, gift box takes, balance asks
    // and loadout changes are answered.
    bool worldItemMall = false;
    // A fixed server time (packed as the realm packs it) told at world entry (0x0114), from
    // which the client runs its clock and the time of day; unset, only the item mall tells the
    // realm's own clock.
    std::optional<std::uint32_t> worldServerTime;
    // At the first world ready: country 0's blessing points reach its highest level (0x020F with
    // 100 points, the demo's target), so the full blessing starts with its banner.
    bool worldBlessingFull = false;
    // After the first world ready of an entry: a position set (0x020B) that sends the own
    // character to this map at transferPosition.
    std::optional<std::uint16_t> transferMap;
    std::array<float, 3> transferPosition{10.0f, 0.0f, 10.0f};
    // Above 0: the position set comes this long after that world ready instead of with it (and
    // is recorded as "flight-transfer <map>" when sent).
    std::uint32_t transferDelayMs = 0;
    // The code of the answer (0x020A) to a portal request; none: the request stays unanswered.
    std::optional<std::uint8_t> portalAnswerCode;
    // NPCs by the spawn (NpcShopWorldScene): a merchant and a gatekeeper; a talk request
    // (0x0E04) is recorded as "npc-talk <id>", and the merchant's purchases (0x0702) and sales
    // (0x0703) are answered from the inventory (statuses 0 done, 1 not enough money, 2 no room).
    bool worldNpcShop = false;
    // The NPC scene's services (the store keeper in the merchant's place, then the others) come
    // from this world entry of the realm's run on, counting every connection's; 0: never, the
    // merchant stands there.
    std::uint32_t worldNpcServicesEntry = 0;
    // After the actors, Brin's trade invitation (0x0A01, TradeInvitationScene); an accepting
    // answer (0x0A02 code 0) opens the exchange (0x0A03) with Brin's offer of a demo sword and
    // 1500 gold; the player's offers, money, ready and accept are answered (RealmTradeSession),
    // and both sides' acceptance settles the exchange: the bags change (0x0106) and it closes.
    bool worldTradeScene = false;
    // With the trade scene: Brin asks after the merchant's first sale instead of with the actors.
    bool worldTradeAfterSale = false;
    // Three demo swords in the second bag (cells 0 to 2) for the remake, whose request (0x0807)
    // the realm answers: three equal items become one remade sword, anything else code 2; a
    // creation request (0x080D) is answered with code 2.
    bool worldRemakeItems = false;
    // The crafters by the spawn (CraftersWorldScene): the remaker (id 8102, NPC type 1 number
    // 2, kind 15) and the tinkerer (id 8103, number 3, kind 20), and the character's gold (0x0213)
    // as the realm counts it, so that the services' quotes can be paid.
    bool worldCrafters = false;
    // The bank (RealmBank): the banker (id 8130, NPC type 1 number 5, kind 9) behind the spawn,
    // the items the realm keeps for the character in 0xB101 pages at world entry (the demo
    // sword and a potion stack on the first tab, a charm on the second), and the withdrawals
    // (0xB102) answered with the first free bag cell; each is recorded ("bank-withdraw 1 npc
    // 8130 into 1.0").
    bool worldBank = false;
    // With the NPC services (worldNpcServicesEntry), the remaker (id 8108, NPC type 1 number 2,
    // kind 15: its dialog lists the Recreate window) serves after the skill sage, the tinkerer
    // (id 8109, number 3, kind 20: random creation) after the remaker's first rune roll, and the
    // ferryman after the tinkerer's first creation.
    bool worldRemakerService = false;
    // The market (RealmMarket): the auctioneer (id 8120, NPC type 1 number 4, kind 117) by the
    // spawn with lots on two pages, the own lists and collections and the demo sword's 30-day
    // prices (feature bit 0x0002); with the actor scene the first player (9001) keeps a stall
    // that can be browsed and bought from; the own stall requests are answered, and opening the
    // stall sells its first item. Every request is recorded ("auction-search 37 ...", ...).
    bool worldMarket = false;
    // The cape weaver (RealmCape): the weaver (id 8150, NPC type 1 number 7, kind 8) by the
    // spawn, a cape (type 24) in bag 1 cell 20, 1,000,000 gold and level 20; designs (0x0803)
    // are answered with the gold after the 450,000 fee, removals (0x0804) plainly; each is
    // recorded ("cape-design 1 20 ...", "cape-clear 1 20").
    bool worldCape = false;
    // The rewards (RealmRewards): the drillmaster (id 8140, NPC type 4) and the croupier (id
    // 8141, type 5) by the spawn, the Ascension feature (0x80) with the welcome-back record (a
    // reward ready on day 3), the own mode badge, two players' Ascension levels and the table
    // stakes at entry; claims, ascends, Warrior Reward steps and the gambling house's requests
    // are answered ("reward-claim 3", "ascend 0", "gambling-deal", ...).
    bool worldGambling = false;
    // After the first world ready of an entry: a friend request (0x2202) from this name; its
    // answer (0x2203) is recorded as "friend-answer N".
    std::optional<std::string> friendRequestFrom;

    // A GM's console: after the first world ready the authority update 0xF601 (2); every GM
    // request (opcodes 0xF6xx to 0xFAxx) is recorded as "gm-request XXXX <payload in hex>" and
    // confirmed with 0xF501 code 0, or refused (code 5) when it names "Nobody"; a character
    // query (0xF901) then gets its reply (Bob, one item of kind 1, number 1) at the width of
    // the player state, and a bag or equipment clearing (0xF802, 0xF803) its frame.
    bool worldGmConsole = false;

    // What a long run keeps. A connection on which nothing moves either way for idleMs is
    // closed and its thread ends (the default outlasts the client's two-minute keep-alive);
    // at most maxConnections are served at once, later ones are closed at once; the newest
    // historyLimit events and accepted logins are kept.
    std::uint32_t idleMs = 150000;
    std::size_t maxConnections = 64;
    std::size_t historyLimit = 4096;
    // Told every event as it is recorded (from the realm's threads, one at a time).
    std::function<void(const std::string&)> eventEcho;
};

// A mixed burst of world frames about the character `ownId`, of the families the world
// session routes (chat, drops, level changes, weather, skills, NPC services, auctions, HUD
// notices, teleport answers, position sets, notice prompts, the game hub, raid checks that the
// client answers, chat notices), `count` frames long; the same count always gives the same frames.
std::vector<native::WorldPacket> MixedWorldBurst(std::uint32_t ownId, std::uint32_t count);

// The chat of the actor scene, for `count` players (sent after it when count is at least 3):
// Player2, in view, speaks a normal line ("Hello from Player2") and a GM-form one ("Welcome,
// traveller"); Player1 whispers, Player3 trades; a player out of view (id 9999) speaks and is
// never shown; one refusal (0x1106), a server notice from "Realm" and a 6606 notice. Then the
// notices: Player2's refusal of an invitation (0x0224), the game clock at 10000 s (0x0404), a
// 65-second countdown (0xB105) and two events (0xF106, "EVENTMSG-1-250" and a plain text); then
// GM frames: a success result (0xF501), a GM notice ("Server restarts soon", 0xF906) and a
// position answer (map 3 at 100.7, -5.2: 0xFA08).
// The guild and community scene: the player accepted into a guild "Dawnguard" (number 77),
// three members of levels 40, 55 and 40, guild profiles with a ranking, two storage records,
// an invitation from the guild "Emberhold", two friends and a blocked player, rain (0x0451,
// told twice); then the
// game clock at one hour (0x0404), a countdown (0xB105), a gain of the player (0x0229), and
// the warehouse with two items (0x0711) of which the one in cell 3 is taken out (0x0204).
// Without `invitation` the scene leaves the invitation out (no prompt opens over the world).
std::vector<native::WorldPacket> GuildWorldScene(std::uint32_t ownId, bool invitation = true);

// The character record the realm sends (0xFE57) for a character of its roster.
std::vector<std::uint8_t> CharacterRecord(const RealmCharacter& c);

// Two players by the spawn (x, z): Dara (9060) two steps ahead of it, whom the player card asks
// about, with the night owl (companion 4002) on her shoulder (0xFE02), and Oren (9061) a little
// farther, running a stall under the title "Oren's Fine Blades" (0x0523).
inline constexpr std::uint32_t kRealmNeighbourId = 9060;
inline constexpr std::uint32_t kRealmStallHolderId = 9061;
std::vector<native::WorldPacket> NeighbourWorldScene(float x, float z);
// The answer to a player card request (0x0307): four worn demo items.
native::WorldPacket PlayerCardAnswer(std::uint32_t characterId);
std::vector<native::WorldPacket> ChatWorldScene(std::uint32_t count);
// 0xFE01: the tag a player in view wears (an empty text takes it away).
native::WorldPacket PlayerTagFrame(std::uint32_t id, std::string_view text, std::uint32_t colour);
// 0xFE02: the cosmetics a character wears; title numbers 1 to 3 are the catalogue's titles, a
// companion its shoulder companion's kind.
native::WorldPacket AppearanceShortsFrame(std::uint32_t id, std::uint16_t title, std::uint16_t groundAura = 0,
                                          std::uint16_t skillSkin = 0, std::uint16_t companion = 0);
// 0xFE18: the colours a player in view wears its equipment dyed with: one entry per dyed
// equipment place (its three 0x01RRGGBB words, 0 for a channel left undyed). The actor scene's
// Player1 (9001) wears its upper body (place 1) a deep blue.
native::WorldPacket PlayerLooksFrame(std::uint32_t id,
                                     const std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 3>>>& places);
// What the GM console scene answers to one GM request (see worldGmConsole): the result frame,
// then a query's reply at the given width or a clearing's frame.
std::vector<native::WorldPacket> RealmGmAnswers(const native::WorldPacket& request, bool wide);

// The character's inventory as the realm keeps it: worn demo armour, the demo sword and the
// demo charm (the character-state item of slot 13), and in the first bag a stack of five
// potions, a second helmet, a timed ring, a skin and (cell 5) an elixir the realm keeps sealed.
// frame() is the complete inventory 0x0106 sent with the world's first burst; periodFrames()
// the period update 0x022E of the ring. move() answers a move request 0x0204 by exchanging
// the two slots (the reply names both); drop() answers a drop request 0x0206 with the count
// left. Requests naming no item of the inventory get no answer.
struct RealmInventoryItem
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
    std::uint16_t durability = 0;
    std::string craftCode; // at most 20 characters
    std::array<std::uint8_t, 6> gems{}; // linked Tessera type ids, from the first socket
};
class RealmInventory
{
public:
    // Without the demo items the inventory is empty and answers nothing.
    explicit RealmInventory(bool demoItems = true);
    native::WorldPacket frame() const;
    // Sets the durability of the item in (group, slot), when there is one.
    void wearDown(std::size_t group, std::size_t slot, std::uint16_t durability);
    std::vector<native::WorldPacket> periodFrames() const;
    std::optional<native::WorldPacket> move(const std::vector<std::uint8_t>& request);
    std::optional<native::WorldPacket> drop(const std::vector<std::uint8_t>& request);
    // A move request 0x0204 naming the store (group 100, cells 0..239) on one side: a bag item
    // put into an empty store cell or a stored item taken into an empty bag cell, answered as a
    // move with `money` (the character's after the fee) at its end. The store starts with a demo
    // sword in cell 4. Anything else gets no answer.
    std::optional<native::WorldPacket> storeMove(const std::vector<std::uint8_t>& request, std::uint32_t money);
    // The answers to a use request 0x050A (bag, slot) of character `ownId`: a potion (type 25
    // id 1) is drunk (the count left, 0 empties the cell) and another character near by is
    // answered as drinking one too; anything else, the sealed elixir among it, is refused with
    // bag 0. A request naming no item gets the refusal as well.
    std::vector<native::WorldPacket> use(const std::vector<std::uint8_t>& request, std::uint32_t ownId,
                                         std::uint32_t otherId);
    // The updated server's lists at world entry: the lock list (the skin locked), the mark list
    // (the potions favorite) and the feature announcement (kind 255, no feature bits).
    std::vector<native::WorldPacket> markFrames() const;
    // The answers to a lock (0xFE07), mark (0xFE0C), organize (0xFE0F) and sell-junk (0xFE11)
    // request; nothing for other frames. Sell junk takes the bag items marked junk only (not
    // locked), 25 gold each; result 4 when there are none.
    std::optional<native::WorldPacket> answer(const native::WorldPacket& request);
    // The merchant's answers: a purchase (0x0702: npc, shop index, count) puts the item into
    // the first free cell of the first bag (or onto its stack there); a sale (0x0703: bag,
    // slot, count, npc) takes the count away. `money` is the character's and changes with them.
    native::WorldPacket shopBuy(const std::vector<std::uint8_t>& request, std::uint32_t& money);
    native::WorldPacket shopSell(const std::vector<std::uint8_t>& request, std::uint32_t& money);
    // The enhance answer (0x0805: Varudez, material, quantity, target, protection, npc): one
    // Varudez and the offered material are used up and the target always gains a step;
    // `cost` gold goes with it. Named cells that are empty give nothing back.
    std::optional<native::WorldPacket> enhance(const std::vector<std::uint8_t>& request, std::uint32_t& money,
                                               std::uint32_t cost);
    // The link services: a rate answer (0x0809, 0x080A) quotes `cost` at 37.9 per cent; a link
    // (0x0801) puts one Tessera of the named stack into the target's next socket and always
    // works; an extraction (0x0802) empties the sockets and returns each Tessera to a free bag
    // cell. Gold goes with the action. A request naming empty cells gets no answer.
    std::optional<native::WorldPacket> linkRate(std::uint16_t opcode, const std::vector<std::uint8_t>& request,
                                                std::uint32_t cost);
    std::optional<native::WorldPacket> link(const std::vector<std::uint8_t>& request, std::uint32_t& money,
                                            std::uint32_t cost);
    std::optional<native::WorldPacket> extract(const std::vector<std::uint8_t>& request, std::uint32_t& money,
                                               std::uint32_t cost);
    // Random creation (0x080B Tessera, 0x080C Varudez: three material cells, the catalyst
    // cell and count, npc): each material and the catalysts are used up and a Demo Opal
    // (30/2) lands in the first free bag cell (the 35-byte item result); code 1 when a cell is
    // empty or the bags are full.
    native::WorldPacket randomCreation(std::uint16_t opcode, const std::vector<std::uint8_t>& request);
    // The Recreate answers: a rune roll (0x0806: rune cell, item cell, npc) spends one rune and
    // a single-item roll (0x0808: item cell) nothing; both give the item new bonus digits,
    // every stat one more than the roll before, keeping its enhancement step (result 0, the
    // cell, the 20-character code and its NUL). An empty cell gets result 1.
    native::WorldPacket recreate(std::uint16_t opcode, const std::vector<std::uint8_t>& request);
    // The Varudez Cube (0x080E: cube cell, Varudez type and id): two of the named Varudez from
    // the bags make one of the next id in the first free bag cell (the 35-byte item result);
    // code 1 when the cube cell is empty, the bags hold fewer than two or no cell is free.
    native::WorldPacket varudezCube(const std::vector<std::uint8_t>& request);
    // The Rizudiv Adaduv: the recipe list (0x0830) names one recipe, a Demo Opal (30/2) of two
    // Demo Tessera and a catalyst at 50 % with 1000 gold a percent; its detail (0x0831); a
    // recipe craft (0x0832) uses the materials up, puts the Opal into the first free bag cell and
    // succeeds when the bags hold them (else it is refused, 3); a free craft (0x0833) fails (2).
    native::WorldPacket chaoticSquare(std::uint16_t opcode, const std::vector<std::uint8_t>& request);
    // One cell (group 0..5, slot 0..23), for the trade and remake answers; null out of range.
    RealmInventoryItem* cell(std::size_t group, std::size_t slot)
    {
        return group < 6 && slot < 24 ? &slots_[group * 24 + slot] : nullptr;
    }

private:
    std::array<RealmInventoryItem, 144> slots_{};
    std::array<RealmInventoryItem, 240> store_{};
    std::array<bool, 144> locked_{};
    std::uint8_t rolls_ = 0;
    std::array<std::uint8_t, 144> marks_{};
};

// The world's actors at work, for `count` monsters (ids 7000 on) and as many NPCs (ids 8000
// on): every one spawns and moves; every monster gets a hit-point report of 100 and a hit of
// 40; even monsters are then reported dead by the server and hit again for 60 (their death);
// every third monster and every fourth NPC is removed. As many players (ids 9000 on) come into
// view with their looks (name "Player<i>"), walk and get 300 hit points; the odd ones die and
// every fourth one leaves. Then the own character: its hit points
// (500 of 500, then 450 of 500), a hit of 50 and a level change from 1 to 2. Damage values are
// 4 bytes wide with the extended player state and 2 otherwise. A count of 0 sends nothing.
// The actors stand around (originX, originZ) plus their fixed offsets; NPCs 1 above originY.
// The own record repeats the own speed level of the world's first frame. Every monster is of
// type 1; with `mixedKinds` those of index 1, 9, 17... are of type 2, a slow walker in the demo,
// and the NPCs start 5 units on the other side of the monsters.
std::vector<native::WorldPacket> ActorWorldScene(std::uint32_t ownId, std::uint32_t count, bool wide,
                                                 float originX = 0.0f, float originY = 0.0f,
                                                 float originZ = 0.0f, std::uint8_t ownSpeed = 11,
                                                 bool mixedKinds = false);

// The merchant's list as the realm sells it (item type << 8 | number, price): the demo sword,
// a potion stack and a charm of type 42.
struct RealmShopEntry
{
    std::uint16_t item = 0;
    std::uint32_t price = 0;
};
const std::vector<RealmShopEntry>& RealmShopList();
// The crafters of worldCrafters around (x, y, z), a little behind and to the sides, within
// talking reach: the remaker on the left (+x), the tinkerer on the right.
std::vector<native::WorldPacket> CraftersWorldScene(float x, float y, float z);
// The NPCs of worldNpcShop around (x, y, z), a little ahead and to the sides: the merchant
// (id 8100, NPC type 1 number 1) within talking reach on the left (+x), the gatekeeper
// (id 8101, NPC type 2 number 1) on the right. With `services` (the entries of
// worldNpcServicesEntry on) the store keeper (8105, type 6) stands in the merchant's place, and
// NextNpcService brings the others there in turn. With them the realm sends the quests under way
// (0x0901) and the resets left (0x021B), and answers quest acceptances and hand-ins (0x0902,
// 0x0903), gatekeeper requests (0x020C, a position set on the character's map), resets (0x0214,
// 0x0215), repairs (0x0554), the blacksmith's value (0x0555) and the store's moves (0x0204);
// abandons (0x0908) are recorded.
std::vector<native::WorldPacket> NpcShopWorldScene(float x, float y, float z, bool services = true);
// The NPC scene's next service, once the one of `done` has served: it leaves and the next stands in
// the merchant's place: after the store keeper (its deposit) the blacksmith (8104, type 3), after
// its repair the stat sage (8106, type 13 number 3), after its reset the skill sage (8107, number 1)
// and after that one's reset the ferryman, who leaves its own place. Nothing after the ferryman.
// With `banker` (worldBank) the banker (8130) comes after the skill sage and the ferryman after
// the banker's first withdrawal; with `remaker` (worldRemakerService, without the bank) the
// remaker (kRealmRemakerId) after the skill sage, the tinkerer (kRealmTinkererId) after the
// remaker's first rune roll and the ferryman after the tinkerer's first creation.
inline constexpr std::uint32_t kRealmRemakerId = 8108;
inline constexpr std::uint32_t kRealmTinkererId = 8109;
std::vector<native::WorldPacket> NextNpcService(std::uint32_t done, float x, float y, float z,
                                                bool banker = false, bool remaker = false);
native::WorldPacket RealmNpcFrame(std::uint32_t id, std::uint8_t type, std::uint16_t number, float x, float y, float z);
// The quest completion (0x0903) the realm answers a hand-in with: done with the first result,
// 100 gold for the demo's second quest, no items.
native::WorldPacket RealmQuestCompletion(std::uint32_t npc, std::uint16_t quest);
// A shop reply (0x0702 or 0x0703) as the realm writes it.
native::WorldPacket RealmShopReply(std::uint16_t opcode, std::uint8_t status, std::uint8_t bag, std::uint8_t slot,
                                   std::uint8_t type, std::uint8_t typeId, std::uint8_t count, std::uint32_t money);

// The effect scene: revenge-mark levels 1, 3 and 0 (0x0229) for players 9001 to 9003 of the
// actor scene, a server effect (0x3402) on monster 7001 and one on the own character.
// The cosmetics too: the runic ground aura under the own character and the third player, the
// own character's Crimson skill skin (its title `ownTitle` kept). With `scout`, a player of the
// other faction than `ownFaction` (id 9010, "Scout") stands there, for the battle music.
// The shooter scene's hunter: player 9011 with a thrown weapon (item type 59) in its main hand
// at the given place, and one of its throws at a monster.
inline constexpr std::uint32_t kShooterId = 9011;
std::vector<native::WorldPacket> ShooterWorldScene(const std::array<float, 3>& at);
native::WorldPacket ShooterThrowFrame(std::uint32_t monster, bool wide);
std::vector<native::WorldPacket> EffectWorldScene(std::uint32_t ownId, std::uint16_t ownTitle = 0,
                                                  std::uint8_t ownFaction = 0,
                                                  std::optional<std::array<float, 3>> scout = std::nullopt);

// Skill uses as the world service reports them: the own character's skill 1 at level 1 on
// itself (0x0511) and drawing from itself (0x0512), on the monster (0x0517, 0x0518), the
// spell 29 whose bolt flies at the next monster (0x0517; the actor scene's first one dies and
// goes, the next stays), and the
// next monster's skill 1 of the NPC table on the own character (0x060B), then the start of a cast
// of the spell 29 (0x0510). Values are 4 bytes wide
// with the extended player state and 2 otherwise.
std::vector<native::WorldPacket> SkillWorldScene(std::uint32_t ownId, std::uint32_t monsterId, bool wide);

// The skills scene's character data: learned skills (0x0108) and the quick slots (0x010B).
std::vector<native::WorldPacket> SkillsEntryFrames();
// The answer to a skill request from a slot: the cast (0x0510) and the result (status 0), or
// the result alone with status 9 when the skill is not ready. A ready Demo Guard (slot 1) also
// starts its effect on the character (0x050D under kGuardEffectKey).
inline constexpr std::uint32_t kGuardEffectKey = 0x00020001;
// Saying "shove me" in the skill scene has a nearby character (kShoverId, two units on the
// character's -x side) shove the character with Demo Shove (skill 30, effect kind 76): its
// 3 s effect under kShoveEffectKey, then the result on the character.
inline constexpr std::uint32_t kShoverId = 9020;
inline constexpr std::uint32_t kShoveEffectKey = 0x001E0001;
std::vector<native::WorldPacket> ShoveScene(std::uint32_t ownId, const std::array<float, 3>& ownAt, bool wide);
// Saying "duel me" or "duel over" in the skill scene agrees or ends a duel on the spot
// (realm_duel_scene.h).
// Reading the satchel scroll (type 80 id 1) is accepted, which opens the store, and puts the
// satchel skill's effect on the character (0x050D of skill 27 under this key); the store
// closes when the effect ends.
inline constexpr std::uint32_t kSatchelEffectKey = 0x001B0001;
std::vector<native::WorldPacket> SkillUseReply(std::uint32_t ownId, std::uint16_t opcode, std::uint8_t slot,
                                               std::uint32_t target, bool ready, bool wide);

// Parses the command-line forms: "name:password[:status[:accountId]]",
// "id:availability:name:a.b.c.d[:selectStatus]", "stage:action" (greeting|login|select|
// admission|roster|request|enter|world : silence|close|close-mid-frame|bad-length|
// wrong-opcode|interim|extra-frame|refuse|stall) and "slot:id:name[:family[:class[:map[:flags]]]]"
// (flags: d pending deletion, r rename allowed, e the blade with an item effect in hand). Throws
// std::invalid_argument with a clear text.
RealmAccount ParseRealmAccount(std::string_view text);
RealmServer ParseRealmServer(std::string_view text);
RealmFault ParseRealmFault(std::string_view text);
RealmCharacter ParseRealmCharacter(std::string_view text);

class TestRealm
{
  public:
    // Listens at once; throws std::runtime_error when the address is not loopback or the
    // socket cannot be bound.
    explicit TestRealm(TestRealmConfig config);
    ~TestRealm();
    TestRealm(const TestRealm&) = delete;
    TestRealm& operator=(const TestRealm&) = delete;

    std::uint16_t port() const { return port_; }
    std::uint16_t characterPort() const { return characterPort_; }
    const std::string& address() const { return config_.address; }
    // SHA-256 of the 128 modulus bytes the greeting carries (what a client pins).
    const platform::Sha256Digest& modulusDigest() const { return modulusDigest_; }

    void stop();
    // Blocks until the realm has stopped (by stop() or at the end of its lifetime).
    void wait();

    // Names of the requests the realm has seen ("greeting-reply", "login <name>",
    // "select <id>", "admission <account> <form>", "create <slot> <name>", "move ...", ...),
    // for tests.
    std::vector<std::string> events() const;
    // Waits (bounded) until an event with this beginning has been recorded.
    bool waitForEvent(std::string_view prefix, std::uint32_t timeoutMs) const;
    // The character service pushes this character (its slot record and its character record)
    // to the next character connection that is idle on the character screen, unasked.
    void pushCharacter(RealmCharacter character);
    // The connection threads the realm holds: those serving and those ended but not yet joined.
    std::size_t connectionThreads() const;

  private:
    struct Admission
    {
        std::array<std::uint8_t, 16> ticket{};
        std::array<std::uint8_t, 32> key{};
        std::array<std::uint8_t, 32> material{};
        bool modeOne = false;
        std::uint32_t accountId = 0;
    };
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void run();
    void startWorker(platform::Socket connection, bool character);
    // Joins the connection threads that have ended.
    void reapWorkers();
    void serve(platform::Socket& socket);
    void serveCharacter(platform::Socket& socket);
    void record(std::string event);
    // The features the scenes that are on offer (the companions 0x40, fast movement 0x100).
    std::uint16_t featureMask() const;
    bool alive() const;
    // True, once, for a code the one-time codes file lists for the account.
    bool takeOneTimeCode(const std::string& account, const std::string& code);

    TestRealmConfig config_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    platform::Sha256Digest modulusDigest_{};
    std::vector<std::uint8_t> modulus_;
    std::vector<std::uint8_t> publicExponent_;
    std::vector<std::uint8_t> privateExponent_;
    platform::Socket characterListener_;
    std::uint16_t characterPort_ = 0;
    std::atomic<bool> stopping_{false};
    // Real time, not the tick count: tests move the tick count to reach long intervals.
    std::chrono::steady_clock::time_point end_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::string> events_;
    std::vector<RealmCharacter> pushes_;
    // Admission material of the accepted logins, by session ticket.
    std::deque<Admission> admissions_;
    std::vector<std::string> usedOneTimeCodes_; // "account<TAB>code", under mutex_
    std::vector<Worker> workers_; // used by the realm's own thread only
    std::atomic<std::size_t> connectionThreads_{0};
    std::atomic<std::uint32_t> worldEntries_{0}; // every connection's world entries, counted together
    std::thread thread_;
};

} // namespace realm
