#pragma once
// The world screen's state: the one place where the main thread and the world receive worker
// meet while the player is in the world. A plain aggregate: one mutex guards every member
// except the atomics; almost every member is a queue (the worker appends, the main thread
// drains) or a value the worker replaces and the main thread reads.
//
// Members owned by subsystems that are not built yet hold a partial record here (the fields
// routing and the worker need) or the frames themselves, until those subsystems bring their
// own records.

#include "client/foundation/run_report.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/inventory_marks.h"
#include "client/world/fast_move.h"
#include "client/world/item_panel_messages.h"
#include "client/world/player_card.h"
#include "client/net/chat_frames.h"
#include "client/net/gm_frames.h"
#include "client/net/frames.h"
#include "client/net/player_status.h"
#include "client/net/skill_social.h"
#include "client/world/entity_effect_events.h"
#include "client/net/claim_packets.h"
#include "client/world/companion_messages.h"
#include "client/world/duel_state.h"
#include "client/world/nearby_entities.h"
#include "client/world/nearby_players.h"
#include "client/world/map_markers.h"
#include "client/world/party_model.h"
#include "client/world/player_market.h"
#include "client/world/raid_roster.h"
#include "client/world/reward_frames.h"
#include "client/world/weather.h"
#include "client/world/world_events.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class LoginSession;

// Bounds of the queues the peer feeds, in bytes of memory a queue holds, never in entries: a
// burst of small frames the game understands (a busy chat, a shop list) must never end the world
// session, while a peer that floods one queue without end still cannot grow memory without
// limit. The consumers drain every frame, so a bound is reached only when a single frame's worth
// of traffic passes it.
// A queue of state changes past its bound ends the world session (QueueFromPeer): dropping one
// would leave the world wrong. A queue of display-only entries (chat lines, notices) drops its
// oldest entries instead and counts them (QueueDisplayFromPeer).
inline constexpr std::size_t kPeerRecordQueueBound = std::size_t{16} << 20; // bytes
inline constexpr std::size_t kPeerPacketQueueBound = std::size_t{16} << 20; // bytes
inline constexpr std::size_t kDisplayQueueBound = std::size_t{2} << 20;     // bytes
inline constexpr std::size_t kMovementQueueBound = 64;
inline constexpr std::size_t kSkillPacketQueueThrottle = 128; // 0x050F dropped at this depth
inline constexpr std::size_t kPendingAmountBound = 64;

struct MovementRecord
{
    std::uint8_t stopped = 0;
    std::uint8_t walking = 0;
    std::uint16_t heading = 0; // whole degrees, below 360
    float x = 0, height = 0, z = 0;
    std::uint8_t movementFlag = 0; // at most 3
    std::uint8_t airborneBits = 0; // only 0x40 may be set
    std::uint8_t moving = 0;
    std::uint8_t unused = 0;
    std::uint32_t kind = 0; // 1 jump, 0 ordinary movement; others from portals and transfers
};

struct MonsterSelection
{
    std::uint32_t kind = 0;
    std::uint32_t monsterId = 0;
    std::uint64_t serial = 0; // instance serial of the monster's record when it was chosen
};

struct SitStandRequest
{
    std::uint8_t value = 0;
    bool pending = false;
};

// An amount the server announced for a character (0xFE05), due within its remaining seconds.
struct PendingAmount
{
    std::uint32_t key = 0, characterId = 0, amount = 0;
    float remaining = 0;
};

// At most 64 entries; a new key evicts the entry with the least remaining time when full.
struct PendingAmountList
{
    std::array<PendingAmount, kPendingAmountBound> entries{};
    std::uint64_t count = 0;

    void add(const PendingAmount& entry);
    void remove(std::uint32_t key);
    // Counts down by the frame time; an entry stays until half a second past its end.
    void step(float dt);
    void clear() { count = 0; }
    // The amounts pending for a character; 0xFFFFFFFF when they pass what 32 bits hold.
    std::uint32_t sumFor(std::uint32_t characterId) const;
};

// What of the pending amount the character's value can still take below its maximum.
std::uint32_t CapToMissing(std::uint32_t current, std::uint32_t maximum, std::uint32_t pending);

// The social request as the player menu takes it.
struct WorldSocialRequest
{
    SocialRequest request;
    bool otherForm = false;
};

// The nearby monsters and NPCs as the worker's selection check, the skill tap and the click
// candidates see them. Key: (kind 0 monster, else NPC; id). The nearby entity table is the one
// source: routing brings this view in line with it after every frame that spawned or removed
// an entity, so selections carry the entity's serial.
struct NearbyMonsterRecord
{
    std::uint64_t serial = 0;
    bool removed = false;
    std::uint32_t firstWord = 0;
    bool selectableA = false;
    bool selectableB = false;
    bool marked = false;
};
struct NearbyMonsters
{
    bool ready = false;
    std::map<std::pair<std::uint8_t, std::uint32_t>, NearbyMonsterRecord> records;
    std::uint64_t spawnRevision = 0;
    std::uint64_t syncedSpawns = 0, syncedRemovals = 0;

    void clearMark(std::uint32_t monsterId);
    // Follows the entity table: its entities, with their serials; marks and flags stay with an
    // instance that is still there.
    void syncFrom(const NearbyEntityTable& table);
    // Whether a selection still names the same live, selectable instance.
    bool selectionStillValid(const MonsterSelection& selection) const;
};

struct LevelChange
{
    std::uint32_t value = 0;
    std::uint16_t level = 0;
    bool flag = false; // set for 0x051E
};

struct BlessingUpdate
{
    std::uint16_t opcode = 0;
    std::uint8_t index = 0;
    std::uint32_t value = 0;
    std::uint32_t remainingMs = 0; // 0x0211 only
};

// The weather frame as the server sent it: first byte, kind, level.
using WeatherChange = WeatherFrame;

struct PositionSet
{
    std::uint16_t opcode = 0;
    std::uint32_t characterId = 0;
    std::uint16_t targetMap = 0;
    float x = 0, y = 0, z = 0;
    // The own character's: how many travel replies the worker had queued before this record
    // (WorldState::travelRepliesQueued when it came), so that the replies that arrived before a
    // change of map are taken before it.
    std::uint64_t travelRepliesBefore = 0;
};

struct TeleportResult
{
    std::uint8_t code = 0;
    std::uint32_t value = 0;
};

struct RelicEvent
{
    std::uint16_t value = 0;
    std::uint8_t a = 0, b = 0;
};

struct InvasionEvent
{
    std::uint16_t opcode = 0;
    std::uint16_t value = 0;
    std::uint8_t detail = 0;
};

struct RaidNotice
{
    std::uint32_t a = 0, b = 0, c = 0;
};

struct DyeReplyFlags
{
    std::uint8_t a = 0, b = 0;
    bool present = false;
};

struct SpeedModeReply
{
    std::uint8_t level = 0;
    bool on = false;
};

// A motion the local character must play, as the combat rules ask for it: a new `revision`
// means a new motion; the timer belongs to the revision it was set for, so a newer motion
// ends an older hold.
struct CombatMotionRequest
{
    std::uint64_t revision = 0;
    std::uint32_t motionId = 0; // of the character action table
    std::array<std::uint8_t, 3> options{};
    float timer = 0.0f; // seconds
    std::uint8_t hold = 0;
    std::uint64_t timerRevision = 0;
};

// The own character's combat as the world's frames tell it: its death (0x0504) and
// resurrection (0x0551), the attack results (0x0502, 0x0503, 0x0605) it took part in, and the
// motion those ask it to play. While it is dead, results change nothing.
// The character action table's death motion.
inline constexpr std::uint32_t kDeathMotionId = 9;

struct LocalCombatState
{
    bool dead = false;
    std::uint64_t ownAttacks = 0;        // the player is the attacker (never counted for 0x0605)
    std::uint64_t ownOutcomesAbove4 = 0; // of those, the outcomes above 4 (missed, blocked, refused)
    std::uint64_t attacksOnSelf = 0;     // the player is the target (never counted for 0x0503)
    std::uint64_t deaths = 0;
    CombatMotionRequest motion;
    std::uint64_t heldMotionsDone = 0;
    bool deferDeath = false;   // while set, a death waits for ApplyPendingDeath
    bool deathPending = false;
    // The attachment category of the equipped weapon (0: none, or one of 16 and above); the
    // world frame keeps it current so the receive worker can start the attack motion.
    std::uint8_t weaponCategory = 0;

    void applyPacket(const WorldPacket& packet, std::uint32_t ownId, bool wide);
};

// The main-hand equipment index of a character's slot record.
inline constexpr std::size_t kMainHandEquipmentIndex = 5;
// The category the combat rules know an equipped weapon by: 0 when nothing is equipped or the
// item is no weapon kind (categories 16 and above).
std::uint8_t EquippedWeaponCategory(std::uint8_t itemType);

// The damage motion of the weapon's category, unless dead or unarmed.
void PlayDamageMotion(LocalCombatState& state, std::uint8_t weaponCategory);
// The death motion a deferred death left waiting.
void ApplyPendingDeath(LocalCombatState& state);

struct CombatMotion
{
    // True (and one more held motion done) when the current motion is held by its timer.
    static bool completeHeld(LocalCombatState& state);
};

struct MotionTimer
{
    static void set(CombatMotionRequest& motion, float seconds, bool hold);
    static bool isActive(const CombatMotionRequest& motion);
};

// How the player answers a hit: in the order interrupt, stagger, cancel, flinch.
struct HitReactionResult
{
    bool interrupt = false;
    bool stagger = false;
    bool cancel = false;
    bool flinch = false;
    bool operator==(const HitReactionResult&) const = default;
};
HitReactionResult HitReaction(std::uint32_t hitKind, bool flag, bool dead, bool busy, bool mounted);

struct WorldState
{
    WorldState(std::uint32_t ownCharacterId, const PlayerStatus& status,
               const AuthoritativeInventory& inventory);
    ~WorldState();
    WorldState(const WorldState&) = delete;
    WorldState& operator=(const WorldState&) = delete;

    // Server-feature values (worker: the 0xFE.. frames).
    PendingAmountList pendingAmounts;
    std::vector<std::uint8_t> battlefieldFlags;
    std::vector<std::array<std::uint8_t, 6>> battlefieldEntries;
    std::vector<SpeedModeReply> speedModeReplies;
    FastMoveSpeed ownFastMove; // the server's last fast speed for the own character (0xFE62)
    std::optional<std::uint32_t> claimValue;
    // Welcome-back and Ascension (0xFE15, 0xFE17, 0xFE50, 0xFE52, 0xFE56): the slots hold the
    // last record, the queues the results; the claim windows take them every tick.
    std::optional<WelcomeBackRecord> welcomeBack;
    std::vector<RewardClaimResult> claimResults;
    std::optional<AscensionRecord> ascensionRecord;
    std::vector<AscensionResult> ascensionResults;
    AscensionLevelTable ascensionLevels;
    ModeBadge ownModeBadge; // 0xFE54 for the own character
    std::vector<std::vector<std::uint8_t>> travelMessages;
    std::uint64_t travelRepliesQueued = 0; // every travel reply the worker has queued
    // The last unread item source answer (0xFE24) and stat breakdown (0xFE2A); a newer one
    // replaces an unread one.
    std::optional<ItemSourceReply> itemSourceReply;
    std::optional<StatBreakdown> statBreakdown;
    // The checked companion messages (0xFE41..0xFE45), bounded: what does not fit is dropped.
    std::vector<CompanionResult> companionResults;
    std::vector<CompanionFlightReport> companionFlights;
    std::vector<CompanionMarks> companionMarks;
    std::vector<CompanionAppraisal> companionAppraisals;
    std::vector<CompanionFetch> companionFetches;
    // The companion the server names for the own character (an answer's kind, a flight of the
    // own companion); 0 while none was named.
    std::int16_t ownCompanionKind = 0;
    std::vector<DyeReplyFlags> dyeReplyFlags;
    std::vector<std::string> itemMarkNotices;
    // Locks and marks of the updated server: known once its first lock or mark list arrived.
    InventoryMarks inventoryMarks;
    bool locksKnown = false;
    bool marksKnown = false;
    std::vector<StatusReply> sellJunkResults;
    std::deque<WorldPacket> itemExpiryNotices; // the server's 0x022F, for the item windows
    std::vector<PriceHistoryRecord> priceHistoryEntries; // the auction house reads them each frame
    std::set<std::uint16_t> cosmeticSet;
    std::uint8_t cosmeticKind = 0;
    std::vector<WorldPacket> dyeReplies; // the accepted frames, until the dye window parses them
    // The own character's equipment colours (0xFE18 naming the own id; seeded from the character
    // record at entry) and a step per change, which the dye window hands to the renderer.
    EquipmentLookColours ownEquipmentLooks{};
    bool ownEquipmentLooksKnown = false;
    std::uint64_t ownLooksRevision = 0;
    bool serverFeaturesKnown = false;
    std::uint16_t serverFeatureMask = 0;

    const std::uint32_t ownCharacterId;

    std::atomic<bool> leaving{false};
    std::atomic<std::uint64_t> framesReceived{0};
    std::atomic<std::uint64_t> movementRecordsSent{0};
    std::atomic<std::uint64_t> keepAlivesSent{0};
    std::atomic<std::uint64_t> stopRecordsSent{0};
    std::atomic<std::uint32_t> roundTripMicros{0};
    std::uint64_t lastRoundTripSample = 0; // worker only

    std::mutex mutex;

    // Produced on the main thread, drained by the worker.
    std::deque<MovementRecord> movementQueue; // at most 64: PushMovement
    std::uint32_t walkRunTogglesPending = 0;
    SitStandRequest sitStandRequest;
    std::deque<WorldPacket> outgoingPackets;

    // Filled by the worker, drained on the main thread.
    std::deque<ChatRecord> chatMessages; // decoded on the worker, drained by the chat each frame
    std::deque<std::uint32_t> groundDropsRemoved;
    std::deque<WorldPacket> groundDropsAdded; // frames; the world frame's drop table reads them
    std::deque<WorldPacket> dropPickups;      // frames; the money is raised on arrival
    std::deque<WorldPacket> partyLootNotices;
    std::deque<WorldPacket> dropNotices;
    std::deque<WorldPacket> itemUseReplies; // 0x050A: the answers to item use requests
    std::deque<LevelChange> levelChanges;
    // The characters whose level changed unannounced (0x0508) while they were in view: their
    // next refresh shows the level-up. Kept while they stay the own or a nearby character.
    std::set<std::uint32_t> levelMarks;
    std::uint32_t ownLevelSoundsDue = 0; // own refreshes whose sound the level step plays
    // Effect requests for the main thread's effect runtime, and the revenge-mark levels the
    // worker keeps for them (character id to level, never 0).
    std::deque<EntityEffectEvent> effectEvents;
    RevengeMarkLevels revengeMarkLevels;
    std::deque<BlessingUpdate> blessingUpdates;
    std::deque<WorldPacket> rotationGivePackets;
    std::deque<WorldPacket> hudNoticePackets;
    std::deque<WeatherChange> weatherChanges;
    std::deque<PositionSet> positionSets;
    std::deque<ResurrectionRecord> resurrectionRequests; // who comes back, and where
    std::uint16_t serverMapId = 0;                       // the map the server has put the own character on
    std::uint16_t installedMapId = 0;                    // the map whose scene is shown
    std::deque<std::array<std::uint8_t, 2>> portalResults;
    std::deque<RelicEvent> relicEvents;
    RelicMap relics;                 // the map's relics and portals (0x2101, 0x2102)
    std::uint8_t portalOpenType = 0; // 0 closed or unknown, 1-3 open for a faction or both
    std::uint8_t alertShown = 0;     // the invasion alert; hidden again whenever the portal closes
    std::deque<InvasionEvent> invasionEvents;
    std::deque<TeleportResult> teleportResults;
    std::deque<WorldPacket> npcServicePackets;
    // Item notices for the chat (a message naming an item by "<i>"), drained with the NPC
    // replies each frame. The world tick moves the warehouse's move notices here.
    struct ItemNotice
    {
        std::uint16_t messageId = 0;
        std::uint8_t itemType = 0;
        std::uint8_t itemNumber = 0;
    };
    std::deque<ItemNotice> itemNotices;
    std::deque<WorldSocialRequest> socialRequests;
    std::deque<WorldPacket> personalMarketPackets;
    // The player market stall: the worker applies 0x2301-0x230E itself (the own stall, the
    // browsed stall, the bags and the money); the market window reads the state each frame and
    // drains the notices and the browse trigger.
    PlayerMarketState playerMarket;
    std::string ownStallTitle; // at most 60 bytes, sent with the open request
    bool marketBrowseOpened = false;
    std::deque<MarketNotice> marketNotices;
    std::optional<std::vector<std::uint8_t>> playerCardData;
    std::optional<std::vector<PlayerCardItem>> playerCardItems; // the last card's items, read as they came
    std::deque<WorldPacket> noticePromptPackets;
    std::deque<WorldPacket> hudHubPackets;
    std::deque<WorldPacket> auctionPackets;
    std::deque<WorldPacket> raraVivPackets;
    // The loot wheel's replies and the rewards to show (0xFE1E, 0xFE20, 0xFE22): a newer wheel
    // replaces one not yet taken; the reward windows take all three out each frame.
    std::optional<WheelDefinition> rewardRecord;
    std::vector<SpinResult> rewardEntries;
    std::vector<RewardDelivery> rewardLists;
    std::uint32_t chatNoticeCount = 0; // 0x1106 refusals since the chat last read it
    std::deque<std::uint16_t> gmResults; // result codes, read by the chat each frame
    std::deque<std::uint8_t> authorityUpdates; // read by the chat each frame
    std::deque<GmServerMessage> gmServerMessages;
    // The own character's labels over its head (the nearby players keep their own).
    std::optional<PlayerGmTag> ownGmTag;
    std::uint16_t ownTitleNumber = 0;
    // The own character's other equipped cosmetics (the appearance shorts 0xFE02).
    std::uint16_t ownGroundAura = 0, ownSkillSkin = 0, ownCompanionCosmetic = 0;
    std::deque<WorldPacket> gmQueryPackets;
    std::uint8_t authorityLevel = 255;
    std::uint8_t ownState = 0;
    std::uint8_t ownSitState = 0;
    std::uint64_t ownSitRevision = 0;
    std::uint8_t ownMotion = 0;
    std::uint64_t ownMotionRevision = 0;
    std::deque<WorldPacket> characterStatePackets;
    // Transformation state changes of every character, the own one too, for the mount roster.
    std::deque<MountStateChange> mountChanges;
    std::optional<MonsterSelection> pendingMonsterSelection;
    std::atomic<std::uint64_t> monsterSelectionsSent{0};
    struct
    {
        std::uint8_t level = 0;
        bool known = false;
    } ownSpeed;
    NearbyPlayerTable nearbyCharacters; // the other players in view
    NearbyMonsters nearbyMonsters;
    NearbyEntityTable nearbyEntities; // the monsters and NPCs in view
    PlayerStatus ownStatus;           // its character id is always the own id
    // The own character record's two block flags: either refuses jumps and sitting; the first
    // holds the walk/run toggle, the second the confirm prompt's kind-7 answer. No frame read so
    // far sets them.
    std::array<std::uint8_t, 2> ownBlockFlags{};
    // Frames that changed the own status; full vitals snapshots (0x0505, 0x0521); own maximum
    // updates of a kind the status does not hold; whether current vitals have arrived.
    std::uint64_t ownStatusUpdates = 0;
    std::uint64_t ownVitalSnapshots = 0;
    std::uint64_t ownUnsupportedVitalUpdates = 0;
    bool ownVitalsKnown = false;
    LocalCombatState ownCombat;
    AuthoritativeInventory inventory;
    Warehouse warehouse; // the warehouse mirror, written by the receive worker
    // Frames, until the combat subsystem's parsers exist.
    std::deque<WorldPacket> attackResults;
    std::deque<WorldPacket> npcEvents;
    std::deque<WorldPacket> characterValuePackets;
    std::deque<WorldPacket> skillPackets;
    std::pair<std::uint32_t, std::uint32_t> combatReset{1, 0};
    DuelChallenge duelChallenge;
    DuelState duelState;
    std::deque<WorldPacket> duelPackets;
    std::uint16_t leaveReplyOpcode = 0;
    std::unique_ptr<LoginSession> returnedSession;
    std::exception_ptr workerFailure;
    std::string ownName;
    Party party;                          // the receive worker applies the party frames to it
    std::deque<PartyNotice> partyNotices; // what the party and raid frames tell the player, for the main thread
    std::deque<WorldPacket> unionPartyPackets; // the party effect frames, applied by the main thread
    RaidRoster raidRoster;                     // the receive worker applies the raid frames to it
    // The union window's visibility each time a union party ended, for the main thread to store;
    // the remembered text ("TRUE" or "FALSE") the roster reads when a union party starts.
    std::deque<bool> raidWindowVisibility;
    std::optional<std::string> raidWindowVisibleText;
    MapMarkerTable mapMarkers; // the relayed and the own markers of the party and union party
    std::deque<RaidNotice> raidNotices;
    std::deque<WorldPacket> itemMallPackets;
    // Display-only entries (chat lines, notices) a burst pushed out of their queues, oldest first.
    std::uint64_t displayEntriesDropped = 0;
    // The server's clock minus the local clock in seconds, from the last server time reply.
    std::int64_t serverClockOffset = 0;
    bool serverClockKnown = false;
};

// One allocation holding the record and its reference counts; the application and the
// worker's context each hold one reference, and whichever releases last destroys it.
std::shared_ptr<WorldState> MakeWorldState(std::uint32_t ownCharacterId, const PlayerStatus& status,
                                           const AuthoritativeInventory& inventory);

// Appends a record the peer sent; a queue past its memory bound ends the world session with the
// text "queue <name> passed its bound (<bound> bytes)". Call with the mutex held.
template <typename Queue, typename T>
void QueueFromPeer(Queue& queue, T&& item, std::size_t bound, const char* name);
void QueueFrameFromPeer(std::deque<WorldPacket>& queue, const WorldPacket& packet, const char* name);
// Appends a display-only entry (a line or notice the player reads, which changes no state): past
// kDisplayQueueBound the oldest entries go, added to `dropped`. Call with the mutex held.
template <typename Queue, typename T>
void QueueDisplayFromPeer(Queue& queue, T&& item, std::uint64_t& dropped);

// The memory an entry of a peer queue holds (its own size and what it owns on the heap).
inline std::size_t PeerEntryBytes(const WorldPacket& packet)
{
    return sizeof packet + packet.payload.capacity();
}
inline std::size_t PeerEntryBytes(const std::string& text)
{
    return sizeof text + text.capacity();
}
inline std::size_t PeerEntryBytes(const std::vector<std::uint8_t>& bytes)
{
    return sizeof bytes + bytes.capacity();
}
inline std::size_t PeerEntryBytes(const ChatRecord& record)
{
    return sizeof record + record.senderName.capacity() + record.text.capacity();
}
inline std::size_t PeerEntryBytes(const GmServerMessage& message)
{
    return sizeof message + message.bText.capacity() + message.vText.capacity() + message.rawText.capacity();
}
template <typename T> std::size_t PeerEntryBytes(const T& entry)
{
    return sizeof entry; // records without heap parts (a name of a few bytes stays inline)
}
template <typename Queue> std::size_t PeerQueueBytes(const Queue& queue)
{
    std::size_t bytes = 0;
    for (const auto& entry : queue)
        bytes += PeerEntryBytes(entry);
    return bytes;
}
// Whether the queue's memory is due to be measured at this length: every 16 entries while short,
// then at a step of a sixteenth of its length, so that measuring stays a small share of the work
// of filling it and a queue overshoots its bound by little.
inline bool PeerQueueCheckDue(std::size_t size)
{
    std::size_t step = 16;
    while (step * 32 <= size)
        step *= 2;
    return (size & (step - 1)) == 0; // the step is a power of two: no division on every frame
}

// A request of a window: copied onto the outgoing queue under the mutex (the worker sends it
// in its next pass); nothing without a world state.
void QueueWorldPacket(WorldState* state, const WorldPacket& packet);

// Forgets what stood on the map being left (mutex held): the other players, monsters and NPCs,
// the drops on their way in or out, a pending monster choice and the queued movement.
void ClearMapOccupants(WorldState& state);

// Producers on the main thread (mutex held): a full movement queue drops its oldest record.
void PushMovement(WorldState& state, const MovementRecord& record);
// The skill queue: a 0x050F frame is dropped while 128 or more frames are queued.
void QueueSkillPacket(std::deque<WorldPacket>& queue, const WorldPacket& packet);
bool SkillPacketDropped(const std::deque<WorldPacket>& queue, std::uint16_t opcode);

[[noreturn]] void ThrowQueueFull(const char* name, std::size_t bound);

// Empties, unread, the queues the peer feeds whose readers are not built yet, adding what
// each held to its family's count. Called with the mutex held once every world frame, so a
// long stay never fills them. A reader built later takes its queue out of here. keepShopQueues: the
// application reads the item mall replies and the blessing frames itself.
void EmptyUnreadPeerQueues(WorldState& state, UnreadWorldQueues& emptied, bool keepShopQueues = false);

// Ends the world session when a queue of state changes has passed its memory bound; measured
// only when due (PeerQueueCheckDue).
template <typename Queue> void CheckPeerQueueBound(const Queue& queue, std::size_t bound, const char* name)
{
    if (PeerQueueCheckDue(queue.size()) && PeerQueueBytes(queue) >= bound)
        ThrowQueueFull(name, bound);
}

template <typename Queue, typename T>
void QueueFromPeer(Queue& queue, T&& item, std::size_t bound, const char* name)
{
    CheckPeerQueueBound(queue, bound, name);
    queue.push_back(std::forward<T>(item));
}

// Drops the oldest entries of a display-only queue past its bound, down to three quarters of it
// (so a steady flood measures the queue rarely); adds them to `dropped`.
template <typename Queue> void TrimDisplayQueue(Queue& queue, std::uint64_t& dropped)
{
    std::size_t bytes = PeerQueueBytes(queue);
    if (bytes < kDisplayQueueBound)
        return;
    while (!queue.empty() && bytes > kDisplayQueueBound / 4 * 3)
    {
        bytes -= PeerEntryBytes(queue.front());
        queue.pop_front();
        ++dropped;
    }
}

// Makes room in a display-only queue for one more entry; measured only when due.
template <typename Queue> void MakeRoomInDisplayQueue(Queue& queue, std::uint64_t& dropped)
{
    if (PeerQueueCheckDue(queue.size()))
        TrimDisplayQueue(queue, dropped);
}

template <typename Queue, typename T>
void QueueDisplayFromPeer(Queue& queue, T&& item, std::uint64_t& dropped)
{
    MakeRoomInDisplayQueue(queue, dropped);
    queue.push_back(std::forward<T>(item));
}

} // namespace native
