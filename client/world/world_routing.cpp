#include "client/world/world_routing.h"

#include "client/world/combat_events.h"
#include "client/world/community_lists.h"
#include "client/world/guild_model.h"

#include "client/foundation/session_log.h"
#include "client/net/gm_frames.h"
#include "client/net/inventory_updates.h"
#include "client/net/login_network.h"
#include "client/net/login_session.h"
#include "client/net/notice_frames.h"
#include "client/world/ground_drops.h"
#include "client/world/npc_services.h"
#include "client/world/server_time.h"
#include "client/world/warehouse_frames.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

namespace native
{
namespace
{

using WorldRoutingLock = std::lock_guard<std::mutex>;

bool WorldRoutingIn(std::uint16_t opcode, std::uint16_t first, std::uint16_t last)
{
    return opcode >= first && opcode <= last;
}

template <typename... Opcodes> bool OneOf(std::uint16_t opcode, Opcodes... opcodes)
{
    return ((opcode == opcodes) || ...);
}

std::string OpcodeText(std::uint16_t opcode)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", opcode);
    return text;
}

bool IsSkillFrame(std::uint16_t op)
{
    return WorldRoutingIn(op, 0x050D, 0x0519) || OneOf(op, 0x0525, 0x0558, 0x0607) || WorldRoutingIn(op, 0x060B, 0x060E);
}

bool IsHudHubFrame(const WorldPacket& packet)
{
    // The guild family, the proposal pair and the item moves that name the guild storage.
    return IsGuildPacket(packet.opcode) || IsGuildStorageMove(packet);
}

bool IsPositionSet(std::uint16_t op)
{
    return OneOf(op, 0x020B, 0xF904, 0xF905, 0xF90C, 0xFA09, 0xFA0A, 0xFA11, 0xFA12);
}

// The steps a frame may reach, decided once per opcode: a stage or step whose bit an opcode
// lacks would do nothing with any frame of that opcode, so it is not run. Each step that runs
// still tests the frame itself; the table only spares a frame the tests of steps that cannot
// concern it. Every set below follows the opcodes its step (or the reader it calls) acts on;
// the routing tests compare every opcode with the route that runs every step.
enum RouteStep : std::uint32_t
{
    kStepTopicRoutes = 1u << 0, // stages 2 to 4
    kStepPreSteps = 1u << 1,    // stage 6
    kStepSitStand = 1u << 2,
    kStepResurrection = 1u << 3,
    kStepParty = 1u << 4,
    kStepRaid = 1u << 5,
    kStepRaidInvitation = 1u << 6,
    kStepUnionParty = 1u << 7,
    kStepMapMarker = 1u << 8,
    kStepRaidNotice = 1u << 9,
    kStepRaidEcho = 1u << 10,
    kStepServerFeature = 1u << 11,
    kStepDyeReply = 1u << 12,
    kStepListen = 1u << 13,
    kStepEntities = 1u << 14,  // the monster and NPC table
    kStepOwnStatus = 1u << 15, // the own status, and the unsupported maximum beside it
    kStepOwnCombat = 1u << 16, // the kill report's duel copy and the own combat state
    kStepEffects = 1u << 17,   // the effect events and the nearby players
    kStepNotifications = 1u << 18,
    kStepEvents = 1u << 19,
    kStepAttackOrNpc = 1u << 20,
    kStepWarehouse = 1u << 21,
    kStepInventory = 1u << 22,
    kEveryStep = (1u << 23) - 1,
};

bool TopicRouteOpcode(std::uint16_t op)
{
    return op == kOpcodeBagLevel || WorldRoutingIn(op, 0x2403, 0x2406) ||
           WorldRoutingIn(op, 0x2503, 0x2506) || op == 0x0527 || IsSkillFrame(op) ||
           OneOf(op, kOpcodeTradeRequest, kOpcodePartyRequest, kOpcodeDuelRequest) ||
           WorldRoutingIn(op, 0x0A03, 0x0A0A) || WorldRoutingIn(op, 0x2407, 0x240D) ||
           WorldRoutingIn(op, 0xC500, 0xC5FF) || op == 0x0307 || WorldRoutingIn(op, 0x0D01, 0x0D19) ||
           WorldRoutingIn(op, 0x0D20, 0x0D29) || WorldRoutingIn(op, 0x0D2F, 0x0D32) ||
           WorldRoutingIn(op, 0x0D34, 0x0D38) || OneOf(op, 0x2501, 0x2502, 0x0204) ||
           WorldRoutingIn(op, 0x2201, 0x220E);
}

bool PreStepOpcode(std::uint16_t op)
{
    return op == kOpcodePlayerState || WorldRoutingIn(op, 0x0517, 0x0519) ||
           OneOf(op, 0x050D, 0x050E, 0x051C, 0x0607, 0x060E) || WorldRoutingIn(op, 0xF102, 0xF104) ||
           op == kOpcodeActorSpeed || op == kOpcodeActorSpeedShort || op == kOpcodeMovement;
}

bool NotificationOpcode(std::uint16_t op)
{
    const WorldPacket probe{op, {}}; // these tests read the opcode alone
    return IsChatOpcode(probe) || IsChatRefusalOpcode(probe) ||
           OneOf(op, 0xF501, 0xF901, 0xF601, 0x051D, 0x0524) || IsGmServerMessageOpcode(probe) ||
           IsGmCommandTextFrame(probe) || IsGmStatFieldFrame(probe);
}

// The branch of the event chain (stage 7, step 20) a frame takes, by its opcode alone: the chain
// takes the first whose opcodes match, and the two branches that also ask for a payload length
// are the only ones their opcodes reach, so a frame too short for them takes none.
enum class EventBranch : std::uint8_t
{
    None,
    GroundDropAdded,
    GoldPickup,
    PartyLoot,
    DropNotice,
    ItemUse,
    GroundDropRemoved,
    LevelChange,
    Blessing,
    RotationGive,
    WorldNotice,
    Weather,
    ItemMall,
    ServerTime,
    CharacterState,
    CharacterEffect, // an appearance change or damage transfer, of 8 bytes or more
    PositionSet,
    Auction,
    PlayerMarket,
    NpcDialog,
    PortalResult,
    RelicPortal,
    RelicEvent, // 4 bytes or more
    Invasion,
    Teleport,
};

EventBranch EventBranchOf(std::uint16_t op)
{
    using enum EventBranch;
    if (op == 0x0401)
        return GroundDropAdded;
    if (op == 0x0205)
        return GoldPickup;
    if (op == 0x0B08 || op == 0x0C14)
        return PartyLoot;
    if (op == 0x0207)
        return DropNotice;
    if (op == 0x050A)
        return ItemUse;
    if (op == 0x0402)
        return GroundDropRemoved;
    if (op == 0x0508 || op == 0x051E)
        return LevelChange;
    if (op == 0x020F || op == 0x0211)
        return Blessing;
    if (WorldRoutingIn(op, 0x1F01, 0x1F06))
        return RotationGive;
    if (IsWorldNoticeOpcode(WorldPacket{op, {}})) // it reads the opcode alone
        return WorldNotice;
    if (op == 0x0451)
        return Weather;
    if (WorldRoutingIn(op, 0x2601, 0x2612) && !OneOf(op, 0x2608, 0x260A, 0x260B, 0x260F))
        return ItemMall;
    if (op == 0x0114 || op == 0x0115)
        return ServerTime;
    if (OneOf(op, 0x0216, 0x0217, 0x0220, 0x0221, 0x0222, 0x0225))
        return CharacterState;
    if (OneOf(op, 0x0226, 0x021C))
        return CharacterEffect;
    if (IsPositionSet(op))
        return PositionSet;
    if (WorldRoutingIn(op, 0x1C01, 0x1C17))
        return Auction;
    if (IsPlayerMarketOpcode(op))
        return PlayerMarket;
    if (IsNpcDialogPacket(op))
        return NpcDialog;
    if (op == 0x020A)
        return PortalResult;
    if (op == 0x2101 || op == 0x2102)
        return RelicPortal;
    if (op == 0x2103)
        return RelicEvent;
    if (op == 0x2104 || op == 0x2111)
        return Invasion;
    if (op == 0x020C)
        return Teleport;
    return None;
}

// A step set also carries the opcode's event branch, in its top byte.
constexpr int kEventBranchShift = 24;

std::uint32_t WithEventBranch(std::uint32_t steps, std::uint16_t op)
{
    return steps | static_cast<std::uint32_t>(EventBranchOf(op)) << kEventBranchShift;
}

EventBranch EventBranchIn(std::uint32_t steps)
{
    return static_cast<EventBranch>(steps >> kEventBranchShift);
}

std::uint32_t StepsOf(std::uint16_t op)
{
    const WorldPacket probe{op, {}};
    std::uint32_t steps = 0;
    const auto step = [&steps](bool takes, std::uint32_t bit) { steps |= takes ? bit : 0; };
    step(TopicRouteOpcode(op), kStepTopicRoutes);
    step(PreStepOpcode(op), kStepPreSteps);
    step(op == kOpcodeSitStandJump, kStepSitStand);
    step(op == 0x0551, kStepResurrection);
    step(IsPartyPacket(probe), kStepParty);
    step(IsRaidPacket(op), kStepRaid);
    step(OneOf(op, 0x0B09, 0x0B14, 0x0B18), kStepRaidInvitation);
    step(OneOf(op, 0x0C04, 0x0C05, 0x0C06, 0x0C0E, 0x0C10, 0x0C11), kStepUnionParty);
    step(op == kOpcodeMapMarkerNotice, kStepMapMarker);
    step(op == 0x0B1C, kStepRaidNotice);
    step(op == 0x0B1B, kStepRaidEcho);
    step(WorldRoutingIn(op, 0xFE00, 0xFEFF), kStepServerFeature);
    step(WorldRoutingIn(op, 0x055B, 0x055E), kStepDyeReply);
    step(op == 0xF502, kStepListen);
    // NearbyEntityTable::applyPacket's frames.
    step(OneOf(op, 0x0304, 0x0305, 0x051A, 0x051B, 0x0601, 0x0602, 0x0603, 0x0604, 0x0606, 0x0608, 0x0609,
               0x0610, 0x0E01, 0x0E02, 0x0E03, 0x0E05, 0x0E06),
         kStepEntities);
    // PlayerStatus::applyPacket's frames.
    step(OneOf(op, 0x0105, 0x0116, 0x0207, 0x0208, 0x020E, 0x0210, 0x0213, 0x0301, 0x0504, 0x0505, 0x0508,
               0x050B, 0x050C, 0x0514, 0x0515, 0x051C, 0x051E, 0x051F, 0x0520, 0x0521, 0x0522, 0x0526,
               0x0551),
         kStepOwnStatus);
    // LocalCombatState::applyPacket's frames.
    step(OneOf(op, 0x0502, 0x0503, 0x0504, 0x0551, 0x0605), kStepOwnCombat);
    // CollectEntityEffectEvents' own frames and NearbyPlayerTable::applyPacket's.
    step(OneOf(op, 0x0201, 0x0229, 0x3402) ||
             OneOf(op, 0x0201, 0x0202, 0x0226, 0x0301, 0x0303, 0x0405, 0x0406, 0x0501, 0x0504, 0x0505, 0x0506,
                   0x0507, 0x051C, 0x051F, 0x0520, 0x0522, 0x0523, 0x0551),
         kStepEffects);
    step(NotificationOpcode(op), kStepNotifications);
    step(EventBranchOf(op) != EventBranch::None, kStepEvents);
    step(OneOf(op, 0x0502, 0x0503, 0x0605, 0x0E05, 0x0E06), kStepAttackOrNpc);
    // ApplyWarehouseFrame's frames.
    step(OneOf(op, 0x0711, 0x0714, 0xB103, kOpcodeInventoryMove), kStepWarehouse);
    // ApplyInventoryUpdate's and ApplyBagLevelPacket's frames, the item periods and expiries.
    step(OneOf(op, kOpcodeInventoryComplete, kOpcodeInventoryMove, kOpcodeInventoryPlaced,
               kOpcodeInventoryCount, kOpcodeCharacterValues, kOpcodeItemPeriod, 0x022F),
         kStepInventory);
    return steps;
}

// The steps of every opcode, as an index into the few distinct sets: small enough that the
// entries of a burst's opcodes stay in the cache.
class RouteStepTable
{
  public:
    // Out of line and cold: inlined, its loop made every lookup save and restore the registers
    // it needs.
    [[gnu::noinline, gnu::cold]] RouteStepTable()
    {
        for (std::uint32_t op = 0; op <= 0xFFFF; ++op)
        {
            const std::uint32_t steps =
                WithEventBranch(StepsOf(static_cast<std::uint16_t>(op)), static_cast<std::uint16_t>(op));
            const auto known = std::find(sets_.begin(), sets_.begin() + count_, steps);
            if (known == sets_.begin() + count_)
            {
                if (count_ == sets_.size())
                    throw std::logic_error("world routing: more step sets than the table holds");
                sets_[count_++] = steps;
            }
            index_[op] = static_cast<std::uint8_t>(known - sets_.begin());
        }
    }

    std::uint32_t operator()(std::uint16_t op) const { return sets_[index_[op]]; }

  private:
    std::array<std::uint8_t, 0x10000> index_{};
    std::array<std::uint32_t, 256> sets_{};
    std::size_t count_ = 0;
};

// Built by the first frame routed (one pass over every opcode, a few milliseconds), not as the
// program starts: a run that never enters the world never pays for it.
inline std::uint32_t RouteSteps(std::uint16_t op)
{
    static const RouteStepTable table;
    return table(op);
}

bool Usable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxWorldCoordinate;
}

std::string DebuffLogText(const Payload& payload)
{
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < payload.size() && i < 16; ++i)
    {
        std::snprintf(hex, sizeof hex, "%02X ", payload[i]);
        text += hex;
    }
    return text;
}

// The topic queues one frame goes to. A frame can go to several: it is copied into each but
// the last, which takes the worker's own packet when the worker gives it up, so the common
// frame that feeds one queue costs no second payload. Each place is claimed where the route
// picks it, with the bound checked there (a full queue ends the route at the same step as
// before); the frame goes in once the readers are done with it, under the same lock.
class FrameDeliveries
{
  public:
    FrameDeliveries(const WorldPacket& packet, WorldPacket* owned) : packet_(packet), owned_(owned) {}
    FrameDeliveries(const FrameDeliveries&) = delete;
    FrameDeliveries& operator=(const FrameDeliveries&) = delete;

    void claim(std::deque<WorldPacket>& queue, const char* name)
    {
        CheckPeerQueueBound(queue, kPeerPacketQueueBound, name);
        place(queue);
    }

    // A queue of notices the player only reads: past its bound its oldest frames go.
    void claimDisplay(std::deque<WorldPacket>& queue, std::uint64_t& dropped)
    {
        MakeRoomInDisplayQueue(queue, dropped);
        place(queue);
    }

    // Puts the frame into every claimed queue; nothing reads the packet after this.
    void deliver()
    {
        for (std::size_t i = 0; i + 1 < count_; ++i)
            queues_[i]->push_back(packet_);
        if (count_ > 0)
        {
            std::deque<WorldPacket>& last = *queues_[count_ - 1];
            count_ = 0;
            if (owned_ != nullptr)
                last.push_back(std::move(*owned_));
            else
                last.push_back(packet_);
        }
    }

    bool pending() const { return count_ > 0; }

    void place(std::deque<WorldPacket>& queue)
    {
        if (count_ == queues_.size())
            queue.push_back(packet_); // more places than any route takes: a copy at once
        else
            queues_[count_++] = &queue;
    }

    // A route that ends here: the frame goes in at once.
    void deliverNow(std::deque<WorldPacket>& queue, const char* name)
    {
        claim(queue, name);
        deliver();
    }

  private:
    const WorldPacket& packet_;
    WorldPacket* owned_;
    std::array<std::deque<WorldPacket>*, 4> queues_{};
    std::size_t count_ = 0;
};

// Stages 2 to 4: routes that finish the frame. True when one took it.
bool EarlyAndTopicRoutes(const WorldPacket& packet, FrameDeliveries& deliveries, WorldRoutingContext& c)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;

    // Stage 2.
    if (op == kOpcodeBagLevel)
    {
        WorldRoutingLock lock(s.mutex);
        ApplyBagLevelPacket(s.inventory, packet);
        deliveries.deliverNow(s.characterValuePackets, "characterValuePackets");
        return true;
    }
    if (op == 0x2403 || op == 0x2404)
    {
        WorldRoutingLock lock(s.mutex);
        if (op == 0x2403)
            s.duelChallenge.start(PayloadFloatAt(p, 0), PayloadFloatAt(p, 4));
        else
            s.duelChallenge.reset();
        return true;
    }
    if (OneOf(op, 0x2405, 0x2406) || WorldRoutingIn(op, 0x2503, 0x2506))
    {
        WorldRoutingLock lock(s.mutex);
        deliveries.deliverNow(s.duelPackets, "duelPackets");
        return true;
    }
    if (op == 0x0527)
    {
        WorldRoutingLock lock(s.mutex);
        s.combatReset = {1, 0};
        return true;
    }

    // Stage 3: the skill tap; the frame goes on.
    if (IsSkillFrame(op))
    {
        WorldRoutingLock lock(s.mutex);
        if (WorldRoutingIn(op, 0x0517, 0x0519))
        {
            s.nearbyMonsters.clearMark(PayloadU32At(p, 5));
        }
        // The frame joins the skill queue (bound checked here) with the other queues it goes
        // to, at the end of its route; so the queue that takes it last may take its payload.
        if (!SkillPacketDropped(s.skillPackets, op))
            deliveries.claim(s.skillPackets, "skillPackets");
    }

    // Stage 4.
    if (OneOf(op, kOpcodeTradeRequest, kOpcodePartyRequest, kOpcodeDuelRequest))
    {
        SocialRequest request = ParseSocialRequest(packet);
        WorldRoutingLock lock(s.mutex);
        if (request.kind == SocialRequestKind::Duel)
        {
            const auto nameOf = [&](std::uint32_t id) -> std::string
            {
                auto found = s.nearbyCharacters.characters.find(id);
                return found != s.nearbyCharacters.characters.end() ? found->second.name : "";
            };
            s.duelChallenge.setPartner(c.ownId, request.requesterId, request.targetId, nameOf(request.requesterId),
                                       nameOf(request.targetId));
        }
        if (request.kind != SocialRequestKind::Duel || request.targetId == c.ownId)
        {
            QueueFromPeer(s.socialRequests, WorldSocialRequest{request, false}, kPeerRecordQueueBound,
                          "socialRequests");
        }
        return true;
    }
    struct QueueRoute
    {
        bool matches;
        std::deque<WorldPacket> WorldState::*queue;
        const char* name;
    };
    const QueueRoute routes[] = {
        {WorldRoutingIn(op, 0x0A03, 0x0A0A) || WorldRoutingIn(op, 0x2407, 0x240D), &WorldState::personalMarketPackets,
         "personalMarketPackets"},
        {WorldRoutingIn(op, 0xC500, 0xC5FF), &WorldState::raraVivPackets, "raraVivPackets"},
    };
    for (const QueueRoute& route : routes)
    {
        if (route.matches)
        {
            WorldRoutingLock lock(s.mutex);
            deliveries.deliverNow(s.*route.queue, route.name);
            return true;
        }
    }
    if (op == 0x0307)
    {
        std::vector<std::uint8_t> card = p;
        std::vector<PlayerCardItem> items = ReadPlayerCardItems(packet);
        WorldRoutingLock lock(s.mutex);
        s.playerCardData = std::move(card);
        s.playerCardItems = std::move(items);
        return true;
    }
    if (IsHudHubFrame(packet))
    {
        WorldRoutingLock lock(s.mutex);
        deliveries.deliverNow(s.hudHubPackets, "hudHubPackets");
        return true;
    }
    if (IsCommunityPacket(op))
    {
        WorldRoutingLock lock(s.mutex);
        deliveries.deliverNow(s.noticePromptPackets, "noticePromptPackets");
        return true;
    }
    return false;
}

// Stage 6: pre-steps, each under its own short lock.
void PreSteps(const WorldPacket& packet, WorldRoutingContext& c)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;
    if (op == kOpcodePlayerState)
    {
        WorldRoutingLock lock(s.mutex);
        QueueFrameFromPeer(s.hudHubPackets, packet, "hudHubPackets");
    }
    bool aimedAtOwn = WorldRoutingIn(op, 0x0517, 0x0519) && PayloadU32At(p, 1) == c.ownId;
    if (aimedAtOwn)
    {
        c.debuffTarget = PayloadU32At(p, 5);
    }
    // 0x060E goes with the debuff frames: its handler sits beside theirs and, carrying no field
    // the client draws, what it brings is kept in the log.
    if (OneOf(op, 0x050D, 0x050E, 0x051C, 0x060E) || aimedAtOwn || WorldRoutingIn(op, 0xF102, 0xF104) ||
        (op == 0x0607 && c.debuffTarget != 0 && PayloadU32At(p, 0) == c.debuffTarget))
    {
        SessionLogPrintf("debuff frame %04X len %zu: %s", op, p.size(), DebuffLogText(p).c_str());
    }
    if (op == kOpcodeActorSpeed || op == kOpcodeActorSpeedShort)
    {
        if (std::optional<std::uint8_t> speed = c.session.parseOwnSpeedUpdate(packet))
        {
            WorldRoutingLock lock(s.mutex);
            s.ownSpeed.level = *speed;
            s.ownSpeed.known = true;
        }
    }
    if (op == kOpcodeMovement && PayloadU32At(p, 0) == c.ownId)
    {
        WorldRoutingLock lock(s.mutex);
        QueueSkillPacket(s.skillPackets, packet);
    }
}

// Stage 7, step 12: the server-feature frames this client takes so far. A frame whose form
// is not accepted changes nothing.
void ServerFeatureFrame(const WorldPacket& packet, WorldState& s)
{
    const Payload& p = packet.payload;
    switch (packet.opcode)
    {
    case 0xFE05:
    {
        std::uint32_t key = PayloadU32At(p, 0), a = PayloadU32At(p, 4), b = PayloadU32At(p, 8);
        std::uint16_t ms = PayloadU16At(p, 12);
        if (p.size() >= 14 && key != 0 && a != 0 && b != 0 && ms >= 1 && ms <= 63750)
        {
            s.pendingAmounts.add({key, a, b, static_cast<float>(ms) / 1000.0f});
        }
        break;
    }
    case 0xFE06:
        if (p.size() >= 4 && PayloadU32At(p, 0) != 0)
        {
            s.pendingAmounts.remove(PayloadU32At(p, 0));
        }
        break;
    case 0xFE08:
        if (const std::optional<LockResult> result = ParseLockResult(packet))
        {
            if (result->status == 0)
                s.inventoryMarks.setLocked(result->address, result->locked);
            QueueFromPeer(s.itemMarkNotices, LockResultText(*result), kPeerRecordQueueBound, "itemMarkNotices");
        }
        break;
    case 0xFE09:
        if (const auto list = ParseLockList(packet))
        {
            s.locksKnown = true;
            s.inventoryMarks.applyLockList(*list);
        }
        break;
    case 0xFE0D:
        if (const std::optional<MarkResult> result = ParseMarkResult(packet))
        {
            if (result->status != 0)
                QueueFromPeer(s.itemMarkNotices, std::string("That item cannot be marked."), kPeerRecordQueueBound,
                              "itemMarkNotices");
            else
                s.inventoryMarks.setMarks(result->address, result->bits);
        }
        break;
    case 0xFE0E:
        if (const auto list = ParseMarkList(packet))
        {
            s.marksKnown = true;
            s.inventoryMarks.applyMarkList(*list);
        }
        break;
    case 0xFE10:
        if (const std::optional<OrganizeResult> result = ParseOrganizeResult(packet))
            QueueFromPeer(s.itemMarkNotices, OrganizeResultText(*result), kPeerRecordQueueBound, "itemMarkNotices");
        break;
    case 0xFE12:
        if (const std::optional<StatusReply> reply = ParseStatusReply(packet))
        {
            if (reply->kind == 255)
            {
                s.serverFeaturesKnown = true;
                s.serverFeatureMask = reply->first;
                SessionLogPrintf("server features %u", static_cast<unsigned>(reply->first));
            }
            else
            {
                QueueFromPeer(s.sellJunkResults, *reply, kPeerRecordQueueBound, "sellJunkResults");
            }
        }
        break;
    case 0xFE14:
        if (p.size() == 14)
        {
            if (std::optional<PriceHistoryRecord> record = ParsePriceHistoryReply(packet))
                QueueFromPeer(s.priceHistoryEntries, *record, kPeerRecordQueueBound, "priceHistoryEntries");
        }
        break;
    case 0xFE04:
    {
        std::uint16_t count = PayloadU16At(p, 1);
        if (p.size() >= 3 && count <= 4096 && p.size() >= 3 + 2 * static_cast<std::size_t>(count))
        {
            std::set<std::uint16_t> set;
            for (std::size_t i = 0; i < count; ++i)
                set.insert(PayloadU16At(p, 3 + 2 * i));
            s.cosmeticSet = std::move(set);
            s.cosmeticKind = p[0];
        }
        break;
    }
    case kOpcodeWelcomeBack:
        s.welcomeBack = ParseWelcomeBack(p);
        break;
    case kOpcodeRewardClaimResult:
        if (const std::optional<RewardClaimResult> result = ParseRewardClaimResult(p))
            QueueFromPeer(s.claimResults, *result, kPeerRecordQueueBound, "claimResults");
        break;
    case kOpcodeAscensionRecord:
        if (const std::optional<AscensionRecord> record = ParseAscensionRecord(p))
            s.ascensionRecord = *record;
        break;
    case kOpcodeAscensionResult:
        if (const std::optional<AscensionResult> result = ParseAscensionResult(p))
            QueueFromPeer(s.ascensionResults, *result, kPeerRecordQueueBound, "ascensionResults");
        break;
    case kOpcodeModeBadge:
        if (const std::optional<ModeBadgeFrame> badge = ParseModeBadge(p))
        {
            const ModeBadge set{true, badge->level, badge->colour};
            if (badge->characterId == s.ownCharacterId)
                s.ownModeBadge = set;
            else if (auto it = s.nearbyCharacters.characters.find(badge->characterId);
                     it != s.nearbyCharacters.characters.end())
                it->second.modeBadge = set;
        }
        break;
    case kOpcodeAscensionLevels:
        if (std::optional<AscensionLevelTable> table = ParseAscensionLevels(p))
            s.ascensionLevels = std::move(*table);
        break;
    case 0xFE0A:
        if (p.size() == 1)
        {
            QueueFromPeer(s.itemMarkNotices, std::string("That item is locked."), kPeerRecordQueueBound,
                          "itemMarkNotices");
        }
        break;
    case 0xFE1A:
        if (p.size() == 2)
        {
            QueueFromPeer(s.dyeReplyFlags, DyeReplyFlags{p[0], p[1], true}, kPeerRecordQueueBound,
                          "dyeReplyFlags");
        }
        break;
    case 0xFE1B:
        if (!p.empty() && p[0] <= 32 && p.size() == 1 + 6 * static_cast<std::size_t>(p[0]))
        {
            s.battlefieldEntries.assign(p[0], {});
            for (std::size_t i = 0; i < p[0]; ++i)
            {
                std::copy_n(p.begin() + 1 + 6 * i, 6, s.battlefieldEntries[i].begin());
            }
        }
        break;
    case 0xFE1C:
        if (p.size() == 1)
        {
            QueueFromPeer(s.battlefieldFlags, p[0], kPeerRecordQueueBound, "battlefieldFlags");
        }
        break;
    case 0xFE01:
        if (const std::optional<CharacterTitleFrame> title = ParseCharacterTitle(p))
        {
            if (title->id != s.ownCharacterId)
                s.nearbyCharacters.setTitle(*title);
            else if (title->text.empty())
                s.ownGmTag.reset();
            else
                s.ownGmTag = PlayerGmTag{title->text, title->colour};
        }
        break;
    case 0xFE02:
        if (const std::optional<AppearanceShorts> shorts = ParseAppearanceShorts(p))
        {
            if (shorts->id != s.ownCharacterId)
            {
                s.nearbyCharacters.setAppearanceShorts(*shorts);
            }
            else
            {
                s.ownTitleNumber = shorts->title;
                s.ownGroundAura = shorts->groundAura;
                s.ownSkillSkin = shorts->skillSkin;
                s.ownCompanionCosmetic = shorts->companion;
            }
        }
        break;
    case 0xFE18:
        if (const std::optional<EquipmentLooksFrame> looks = ParseEquipmentLooks(p))
        {
            if (looks->id == s.ownCharacterId)
            {
                s.ownEquipmentLooks = looks->colours;
                s.ownEquipmentLooksKnown = true;
                ++s.ownLooksRevision;
            }
            else
                s.nearbyCharacters.setEquipmentLooks(*looks);
        }
        break;
    case kOpcodeWheelDefinition:
        // A newer wheel replaces one the windows have not taken yet.
        if (std::optional<WheelDefinition> wheel = ParseWheelDefinition(packet))
            s.rewardRecord = std::move(*wheel);
        break;
    case kOpcodeSpinResult:
        if (std::optional<SpinResult> result = ParseSpinResult(packet))
            QueueFromPeer(s.rewardEntries, *result, kPeerRecordQueueBound, "rewardEntries");
        break;
    case kOpcodeRewardDelivery:
        if (std::optional<RewardDelivery> delivery = ParseRewardDelivery(packet))
            QueueFromPeer(s.rewardLists, std::move(*delivery), kPeerRecordQueueBound, "rewardLists");
        break;
    case 0xFE27:
        if (p.size() == 4)
        {
            s.claimValue = PayloadU32At(p, 0);
        }
        break;
    case 0xFE24:
        if (std::optional<ItemSourceReply> reply = ParseItemSourceReply(p))
            s.itemSourceReply = std::move(reply);
        break;
    case 0xFE2A:
        if (std::optional<StatBreakdown> breakdown = ParseStatBreakdown(p))
            s.statBreakdown = breakdown;
        break;
    case 0xFE2C:
    case 0xFE2D:
    case 0xFE2F:
    {
        std::vector<std::uint8_t> message;
        message.reserve(p.size() + 1);
        message.push_back(packet.opcode == 0xFE2C ? 0 : packet.opcode == 0xFE2D ? 1 : 2);
        message.insert(message.end(), p.begin(), p.end());
        // Whole payloads: bounded like the frame queues.
        QueueFromPeer(s.travelMessages, std::move(message), kPeerPacketQueueBound, "travelMessages");
        ++s.travelRepliesQueued;
        break;
    }
    case 0xFE41:
    case 0xFE42:
    case 0xFE43:
    case 0xFE44:
    case 0xFE45:
    {
        // Each message through its checked reader (a malformed one is dropped), into a bounded
        // list that drops what does not fit.
        const auto queue = [](auto& list, auto record, std::size_t bound)
        {
            if (record && list.size() < bound)
                list.push_back(std::move(*record));
        };
        switch (packet.opcode)
        {
        case 0xFE41:
        {
            const std::optional<CompanionResult> answer = ReadCompanionResult(p);
            if (answer && answer->kind != 0)
                s.ownCompanionKind = static_cast<std::int16_t>(answer->kind);
            queue(s.companionResults, answer, 64);
            break;
        }
        case 0xFE42:
        {
            const std::optional<CompanionFlightReport> flight = ReadCompanionFlight(p);
            if (flight && flight->ownerId == s.ownCharacterId && flight->companion != 0)
                s.ownCompanionKind = static_cast<std::int16_t>(flight->companion);
            queue(s.companionFlights, flight, 64);
            break;
        }
        case 0xFE43:
            queue(s.companionMarks, ReadCompanionMarks(p), 8);
            break;
        case 0xFE44:
            queue(s.companionAppraisals, ReadCompanionAppraisal(p), 8);
            break;
        default:
            queue(s.companionFetches, ReadCompanionFetch(p), 8);
            break;
        }
        break;
    }
    case 0xFE61:
        if (const std::optional<FastMoveStatus> status = ParseFastMoveStatus(p))
        {
            QueueFromPeer(s.speedModeReplies, SpeedModeReply{status->code, status->enabled}, kPeerRecordQueueBound,
                          "speedModeReplies");
        }
        break;
    case 0xFE62:
        if (std::optional<FastMoveSpeed> speed = ParseFastMoveSpeed(p); speed && speed->id == s.ownCharacterId)
        {
            s.ownFastMove = *speed;
        }
        else if (speed)
        {
            // Another character in the mode steps at least at its fast speed (0: the mode is off).
            const auto other = s.nearbyCharacters.characters.find(speed->id);
            if (other != s.nearbyCharacters.characters.end())
                other->second.minimumSpeed = speed->speed;
        }
        break;
    default:
        break;
    }
}

// Stage 7, the position-set rule.
void ApplyPositionSet(const WorldPacket& packet, WorldRoutingContext& c)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;
    PositionSet record{op,
                       PayloadU32At(p, 0),
                       PayloadU16At(p, 4),
                       PayloadFloatAt(p, 6),
                       PayloadFloatAt(p, 10),
                       PayloadFloatAt(p, 14)};
    bool allThree = op == 0x020B || op == 0xFA09;
    if (!Usable(record.x) || !Usable(record.z) || (allThree && !Usable(record.y)))
    {
        return;
    }
    if (!allThree)
    {
        record.y = 0;
    }
    if (record.characterId == c.ownId)
    {
        if (s.serverMapId != s.installedMapId && record.targetMap == s.installedMapId)
        {
            SessionLogPrintf("position set %04X for map %u dropped: map %u is loading", op, record.targetMap,
                             s.serverMapId);
            return;
        }
        if (record.targetMap != s.serverMapId)
        {
            s.serverMapId = record.targetMap;
            ClearMapOccupants(s);
        }
        record.travelRepliesBefore = s.travelRepliesQueued;
        QueueFromPeer(s.positionSets, record, kPeerRecordQueueBound, "positionSets");
        return;
    }
    if (allThree)
    {
        s.nearbyCharacters.place(record.characterId, record.x, record.y, record.z);
        return;
    }
    QueueFromPeer(s.positionSets, record, kPeerRecordQueueBound, "positionSets");
}

// Stage 7, step 20: the event chain, first match only; the branch was chosen by the opcode.
void EventChain(const WorldPacket& packet, FrameDeliveries& deliveries, WorldRoutingContext& c,
                EventBranch branch)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;
    auto queue = [&](std::deque<WorldPacket>& target, const char* name) { deliveries.claim(target, name); };
    switch (branch)
    {
    case EventBranch::None:
        break;
    case EventBranch::GroundDropAdded:
        queue(s.groundDropsAdded, "groundDropsAdded");
        break;
    case EventBranch::GoldPickup:
        // A gold pick-up raises the money at once; the line follows with the world tick.
        StampRevision(s.ownStatus, PickupGoldGain(s.ownStatus.money, ParsePickupReply(packet)));
        queue(s.dropPickups, "dropPickups");
        break;
    case EventBranch::PartyLoot:
        deliveries.claimDisplay(s.partyLootNotices, s.displayEntriesDropped);
        break;
    case EventBranch::DropNotice:
        deliveries.claimDisplay(s.dropNotices, s.displayEntriesDropped);
        break;
    case EventBranch::ItemUse:
        queue(s.itemUseReplies, "itemUseReplies");
        break;
    case EventBranch::GroundDropRemoved:
        QueueFromPeer(s.groundDropsRemoved, PayloadU32At(p, 0), kPeerRecordQueueBound, "groundDropsRemoved");
        break;
    case EventBranch::LevelChange:
        QueueFromPeer(s.levelChanges, LevelChange{PayloadU32At(p, 0), PayloadU16At(p, 4), op == 0x051E},
                      kPeerRecordQueueBound, "levelChanges");
        break;
    case EventBranch::Blessing:
        QueueFromPeer(s.blessingUpdates,
                      BlessingUpdate{op, PayloadByteAt(p, 0), PayloadU32At(p, 1),
                                     op == 0x0211 && p.size() >= 6 ? PayloadU32At(p, 5) : 0u},
                      kPeerRecordQueueBound, "blessingUpdates");
        break;
    case EventBranch::RotationGive:
        queue(s.rotationGivePackets, "rotationGivePackets");
        break;
    case EventBranch::WorldNotice:
        queue(s.hudNoticePackets, "hudNoticePackets");
        break;
    case EventBranch::Weather:
        QueueFromPeer(s.weatherChanges, ParseWeatherFrame(packet), kPeerRecordQueueBound, "weatherChanges");
        break;
    case EventBranch::ItemMall:
        queue(s.itemMallPackets, "itemMallPackets");
        break;
    case EventBranch::ServerTime:
        if (const std::optional<std::uint32_t> packed = ReadServerTimeReply(packet))
        {
            s.serverClockOffset = PackedTimeSecondsFrom(*packed, platform::UtcSecondsNow());
            s.serverClockKnown = true;
        }
        break;
    case EventBranch::CharacterState:
        queue(s.characterStatePackets, "characterStatePackets");
        break;
    case EventBranch::CharacterEffect:
        // The appearance change and the damage transfer also show an effect on their character
        // (the nearby table has taken the appearance bytes already).
        if (p.size() >= 8)
            queue(s.characterStatePackets, "characterStatePackets");
        break;
    case EventBranch::PositionSet:
        ApplyPositionSet(packet, c);
        break;
    case EventBranch::Auction:
        queue(s.auctionPackets, "auctionPackets");
        break;
    case EventBranch::PlayerMarket:
    {
        // The stall is kept here, with the bags it sells from; the window reads it each frame.
        PlayerMarketEffects effects = ApplyPlayerMarketPacket(s.playerMarket, packet, s.inventory, s.serverMapId);
        if (effects.clearTitle)
            s.ownStallTitle.clear();
        if (effects.browseOpened)
            s.marketBrowseOpened = true;
        if (effects.hasMoney)
            StampRevision(s.ownStatus, effects.money);
        for (MarketNotice& notice : effects.notices)
            QueueDisplayFromPeer(s.marketNotices, notice, s.displayEntriesDropped);
        break;
    }
    case EventBranch::NpcDialog:
        // The bank's list and withdrawals (0xB101, 0xB102) among them: the bank's one store
        // takes them on the main thread, where the Reward Center reads it too.
        queue(s.npcServicePackets, "npcServicePackets");
        break;
    case EventBranch::PortalResult:
        QueueFromPeer(s.portalResults, std::array<std::uint8_t, 2>{PayloadByteAt(p, 0), PayloadByteAt(p, 1)},
                      kPeerRecordQueueBound, "portalResults");
        break;
    case EventBranch::RelicPortal:
    {
        // The relic frames' notice kind is the map the server has put the character on: only
        // the relic maps report a portal. An opened portal shows the invasion alert; a closed
        // one leaves it as it is (the alert's own view hides it while the portal is closed).
        s.portalOpenType = ApplyRelicEvent(s.relics, packet, s.serverMapId);
        const std::uint8_t open = s.portalOpenType != 0 ? 1 : 0;
        s.alertShown = ChooseRelicReply(s.alertShown, open, open, s.serverMapId).first;
        break;
    }
    case EventBranch::RelicEvent:
        if (p.size() >= 4)
            QueueFromPeer(s.relicEvents, RelicEvent{PayloadU16At(p, 0), p[2], p[3]}, kPeerRecordQueueBound,
                          "relicEvents");
        break;
    case EventBranch::Invasion:
    {
        // Both notices end as a message id; 0x2104 names it by the map code and a letter.
        const std::optional<std::uint16_t> id = op == 0x2104 ? ParsePortalNotice(packet) : ParseNoticeId(packet);
        if (id)
            QueueFromPeer(s.invasionEvents, InvasionEvent{op, *id, 0}, kPeerRecordQueueBound, "invasionEvents");
        break;
    }
    case EventBranch::Teleport:
    {
        TeleportResult answer{PayloadByteAt(p, 0), PayloadU32At(p, 1)};
        if (answer.code == 1)
        {
            StampRevision(s.ownStatus, answer.value);
        }
        QueueFromPeer(s.teleportResults, answer, kPeerRecordQueueBound, "teleportResults");
        break;
    }
    }
}

// Stage 7, step 18: the notification chain, first match only.
void NotificationChain(const WorldPacket& packet, FrameDeliveries& deliveries, WorldRoutingContext& c)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;
    if (IsChatOpcode(packet))
        QueueDisplayFromPeer(s.chatMessages, ApplyChatPacket(packet), s.displayEntriesDropped);
    else if (IsChatRefusalOpcode(packet))
        ++s.chatNoticeCount;
    else if (op == 0xF501)
        QueueDisplayFromPeer(s.gmResults, ReadGmResultCode(packet), s.displayEntriesDropped);
    else if (IsGmServerMessageOpcode(packet))
    {
        QueueDisplayFromPeer(s.gmServerMessages, ReadGmServerMessage(packet), s.displayEntriesDropped);
        // The frame goes to the character whose bags or equipment the server emptied; the mirror
        // follows after the message.
        if (op == 0xF802)
            ClearInventoryBags(s.inventory);
        else if (op == 0xF803)
            ClearEquipment(s.inventory);
    }
    else if (IsGmCommandTextFrame(packet))
        QueueDisplayFromPeer(s.gmServerMessages,
                             GmServerMessage{0, 44, {}, {}, GmCommandTextOf(packet), false},
                             s.displayEntriesDropped);
    else if (op == 0xF901)
        deliveries.claim(s.gmQueryPackets, "gmQueryPackets");
    else if (IsGmStatFieldFrame(packet))
    {
        PlayerStatus changed = s.ownStatus;
        if (ApplyGmStatField(changed, ReadGmStatField(packet), ExtendedProtocolFlag() != 0))
        {
            s.ownStatus = std::move(changed);
            ++s.ownStatusUpdates;
        }
    }
    else if (op == 0xF601)
    {
        std::uint8_t level = ReadAuthorityUpdate(packet);
        QueueFromPeer(s.authorityUpdates, level, kPeerRecordQueueBound, "authorityUpdates");
        s.authorityLevel = level;
    }
    else if (op == 0x051D)
    {
        const CharacterStateRecord record = ParseCharacterState(packet);
        if (record.characterId != 0 && StateChangeClass(record.state) != 0)
            QueueFromPeer(s.mountChanges,
                          MountStateChange{record.characterId, record.state, static_cast<std::int32_t>(record.a),
                                           static_cast<std::int32_t>(record.b)},
                          kPeerRecordQueueBound, "mountChanges");
        if (PayloadU32At(p, 0) == c.ownId)
        {
            s.ownState = PayloadByteAt(p, 4);
            deliveries.claim(s.characterStatePackets, "characterStatePackets");
        }
    }
    else if (op == 0x0524)
    {
        if (PayloadU32At(p, 0) == c.ownId && PayloadByteAt(p, 4) == 0)
        {
            s.ownState = 0;
            deliveries.claim(s.characterStatePackets, "characterStatePackets");
        }
    }
}

// Stage 7's steps (mutex held). The result: a nearby player whose appearance the session must
// ask for.
std::optional<std::uint32_t> ApplicationSteps(const WorldPacket& packet, FrameDeliveries& deliveries,
                                              WorldRoutingContext& c, std::uint32_t steps)
{
    WorldState& s = c.state;
    const Payload& p = packet.payload;
    std::uint16_t op = packet.opcode;

    if ((steps & kStepSitStand) && op == kOpcodeSitStandJump && PayloadU32At(p, 0) == c.ownId)
    {
        std::uint8_t value = PayloadByteAt(p, 4);
        if (value <= 1)
        {
            s.ownSitState = value;
            ++s.ownSitRevision;
        }
        else if (value >= 116 && value <= 125)
        {
            s.ownMotion = value;
            ++s.ownMotionRevision;
        }
    }
    if ((steps & kStepResurrection) && op == 0x0551)
        QueueFromPeer(s.resurrectionRequests, ParseResurrection(packet), kPeerRecordQueueBound,
                      "resurrectionRequests");
    if ((steps & kStepParty) && IsPartyPacket(packet))
    {
        const NearbyPlayerTable& nearby = s.nearbyCharacters;
        const PartyNameLookup nearbyName = [&nearby](std::uint32_t id) -> std::optional<std::string>
        {
            auto found = nearby.characters.find(id);
            if (found == nearby.characters.end() || found->second.name.empty())
                return std::nullopt;
            return found->second.name;
        };
        for (PartyNotice& notice : DispatchPartyPacket(s.party, packet, c.ownId, s.ownName, nearbyName))
            QueueDisplayFromPeer(s.partyNotices, std::move(notice), s.displayEntriesDropped);
    }
    if ((steps & kStepRaid) && IsRaidPacket(op))
    {
        const RaidUpdate update =
            ApplyRaidPacket(s.raidRoster, s.party, packet, RaidIdentity{c.ownId, s.raidWindowVisibleText});
        for (const RaidRosterNotice& notice : update.notices)
        {
            PartyNotice shown{static_cast<std::uint32_t>(notice.messageId), notice.name,
                              notice.kind == 1 ? kPartySoundJoin : kPartySoundNone};
            QueueDisplayFromPeer(s.partyNotices, std::move(shown), s.displayEntriesDropped);
        }
        if (update.visibility)
        {
            QueueFromPeer(s.raidWindowVisibility, *update.visibility, kPeerRecordQueueBound, "raidWindowVisibility");
            s.raidWindowVisibleText = *update.visibility ? "TRUE" : "FALSE";
        }
    }
    if ((steps & kStepRaidInvitation) && OneOf(op, 0x0B09, 0x0B14, 0x0B18))
    {
        WorldSocialRequest request;
        request.request.kind = SocialRequestKind::Party;
        request.request.unionForm = op != 0x0B09;
        request.otherForm = request.request.unionForm;
        if (op == 0x0B14)
            request.request.requesterId = ParseRaidWord(packet);
        else
            request.request.name = ParseRaidName(packet);
        std::optional<WorldPacket> refusal =
            SocialAutoRefusal(request.request, c.socialSettings, c.ownId, s.nearbyCharacters.ownMarketFlag);
        if (refusal)
            QueueFromPeer(s.outgoingPackets, std::move(*refusal), kPeerPacketQueueBound, "outgoingPackets");
        else
            QueueFromPeer(s.socialRequests, std::move(request), kPeerRecordQueueBound, "socialRequests");
    }
    if ((steps & kStepUnionParty) && OneOf(op, 0x0C04, 0x0C05, 0x0C06, 0x0C0E, 0x0C10, 0x0C11))
        deliveries.claim(s.unionPartyPackets, "unionPartyPackets");
    if ((steps & kStepMapMarker) && op == kOpcodeMapMarkerNotice)
    {
        // Only markers from the player or from the player's own party or union party count.
        if (const std::optional<MapMarkerNotice> notice = ParseMapMarkerNotice(packet))
        {
            const std::uint32_t placer = notice->placerId;
            if (placer == c.ownId || s.raidRoster.findMember(placer) ||
                s.party.findMember(static_cast<std::int32_t>(placer)))
                ApplyMapMarker(s.mapMarkers, placer, notice->update);
        }
    }
    if ((steps & kStepRaidNotice) && op == 0x0B1C)
        QueueDisplayFromPeer(s.raidNotices,
                             RaidNotice{PayloadU32At(p, 0), PayloadU32At(p, 4), PayloadU32At(p, 8)},
                             s.displayEntriesDropped);
    if ((steps & kStepRaidEcho) && op == 0x0B1B)
    {
        WorldPacket reply = BuildRaidEchoRequest(PayloadU32At(p, 0), PayloadByteAt(p, 4));
        // Replies are the worker's own: bounded like the peer's queues, since the peer drives them.
        QueueFromPeer(s.outgoingPackets, std::move(reply), kPeerPacketQueueBound, "outgoingPackets");
    }
    if ((steps & kStepServerFeature) && WorldRoutingIn(op, 0xFE00, 0xFEFF))
        ServerFeatureFrame(packet, s);
    // Dye replies: only the exact sizes are accepted.
    if ((steps & kStepDyeReply) && ((op == 0x055B && p.size() == 6) || (op == 0x055C && p.size() == 270) ||
                                    ((op == 0x055D || op == 0x055E) && p.size() == 1)))
        QueueFromPeer(s.dyeReplies, packet, kPeerRecordQueueBound, "dyeReplies");
    if ((steps & kStepListen) && op == 0xF502)
    {
        // A watched character's chat, relayed to the GM: a plain line on channel 41.
        std::size_t length = p.size() >= 22 ? PayloadByteAt(p, 21) : 0;
        std::string text = "[Listen] " + PayloadTextAt(p, 0, 21) + " : " + PayloadTextAt(p, 22, length);
        QueueDisplayFromPeer(s.gmServerMessages, GmServerMessage{0, 41, {}, {}, std::move(text), false},
                             s.displayEntriesDropped);
    }
    // Only the readers of these steps tell the wide form apart.
    const bool wide =
        (steps & (kStepEntities | kStepOwnStatus | kStepOwnCombat | kStepAttackOrNpc)) && ExtendedProtocolFlag() != 0;
    // Only the table's own frames spawn or remove, so only they can leave the monsters behind it.
    if (steps & kStepEntities)
    {
        s.nearbyEntities.applyPacket(packet, wide);
        if (s.nearbyEntities.spawns != s.nearbyMonsters.syncedSpawns ||
            s.nearbyEntities.removals != s.nearbyMonsters.syncedRemovals)
            s.nearbyMonsters.syncFrom(s.nearbyEntities);
    }
    if ((steps & kStepOwnStatus) && s.ownStatus.applyPacket(packet, wide))
    {
        ++s.ownStatusUpdates;
        if (op == 0x0505 || op == 0x0521)
            ++s.ownVitalSnapshots;
        if (op == 0x0505 || op == 0x0521 || op == 0x0301)
            s.ownVitalsKnown = true;
    }
    else if ((steps & kStepOwnStatus) && op == 0x050B && PayloadU32At(p, 0) == c.ownId)
        ++s.ownUnsupportedVitalUpdates; // a maximum of a kind the status does not hold
    // A kill report also goes to the duel step, which tells the player about it.
    if (steps & kStepOwnCombat)
    {
        if (op == 0x0504)
            deliveries.claim(s.duelPackets, "duelPackets");
        // The own blows play the swing of the weapon held now: once the server's inventory is
        // mirrored, its main hand says which (a weapon put on or taken off in the world counts);
        // until then the entry's character record.
        if (s.inventory.initialized && s.inventory.known)
        {
            const InventoryItem& weapon = s.inventory.groups[0][kMainHandEquipmentIndex];
            s.ownCombat.weaponCategory = EquippedWeaponCategory(weapon.occupied ? weapon.type : 0);
        }
        s.ownCombat.applyPacket(packet, c.ownId, wide);
    }
    std::optional<std::uint32_t> appearanceWanted;
    if (steps & kStepEffects)
        appearanceWanted = CollectEntityEffectEvents(s, packet, [&] { return s.nearbyCharacters.applyPacket(packet); });
    if (steps & kStepNotifications)
        NotificationChain(packet, deliveries, c);
    if (steps & kStepEvents)
        EventChain(packet, deliveries, c, EventBranchIn(steps));
    // Attacks and NPC actions, for the combat step.
    if ((steps & kStepAttackOrNpc) && OneOf(op, 0x0502, 0x0503, 0x0605))
    {
        // The own character reacts to a blow as it arrives, against the state of that moment (a
        // blow that comes while it lies dead moves nothing, even if it is raised before the
        // combat step runs).
        const AttackResultRecord record = ParseBasicAttackResult(packet, wide);
        if (!record.targetIsMonster && record.target == c.ownId)
            WorldCombat::ReactToOwnHit(s.ownCombat, record.kind);
        // The players it names stand in their combat stance for a while.
        s.nearbyCharacters.noteAttack(record.attackerIsMonster ? std::nullopt : std::optional(record.attacker),
                                      record.targetIsMonster ? std::nullopt : std::optional(record.target));
        deliveries.claim(s.attackResults, "attackResults");
    }
    else if ((steps & kStepAttackOrNpc) && (op == 0x0E05 || op == 0x0E06))
        deliveries.claim(s.npcEvents, "npcEvents");
    if (s.ownStatus.dead)
        s.movementQueue.clear();
    std::optional<std::uint32_t> warehouseMoney;
    const bool warehouseMove =
        (steps & kStepWarehouse) && ApplyWarehouseFrame(s.warehouse, s.inventory, packet, warehouseMoney);
    if (warehouseMoney)
    {
        s.ownStatus.money = *warehouseMoney;
        ++s.ownStatus.revision;
    }
    if ((steps & kStepInventory) && op != kOpcodeBagLevel && !warehouseMove)
    {
        const bool inventoryChanged = ApplyInventoryUpdate(s.inventory, packet);
        ApplyBagLevelPacket(s.inventory, packet);
        if (op == kOpcodeItemPeriod)
            ApplyItemPeriodUpdate(s.inventory, s.warehouse, ParseItemPeriodUpdate(packet));
        if (inventoryChanged)
            s.inventoryMarks.followInventory(s.inventory);
        if (op == 0x022F)
            deliveries.claimDisplay(s.itemExpiryNotices, s.displayEntriesDropped);
    }
    return appearanceWanted;
}

// Stage 7: one section under the mutex; every frame that got this far passes through it. The
// queues it chose take the frame at its end, also when a step refused the frame after them.
std::optional<std::uint32_t> ApplicationSection(const WorldPacket& packet, FrameDeliveries& deliveries,
                                                WorldRoutingContext& c, std::uint32_t steps)
{
    WorldRoutingLock lock(c.state.mutex);
    std::optional<std::uint32_t> appearanceWanted;
    try
    {
        appearanceWanted = ApplicationSteps(packet, deliveries, c, steps);
    }
    catch (...)
    {
        deliveries.deliver();
        throw;
    }
    deliveries.deliver();
    return appearanceWanted;
}

RouteOutcome Route(const WorldPacket& packet, WorldPacket* owned, WorldRoutingContext& c, std::uint32_t steps)
{
    std::uint16_t op = packet.opcode;
    FrameDeliveries deliveries(packet, owned);
    // Stage 1: frames of the session itself.
    if (op == 0x0101 || op == 0x0109)
    {
        c.session.applyRosterFrame(packet);
        return RouteOutcome::Continue;
    }
    // The session answers only the three requests (an automatic refusal); every other frame
    // spares the call through the port, and the lock for the market flag that decides the answer.
    if (OneOf(op, kOpcodeTradeRequest, kOpcodePartyRequest, kOpcodeDuelRequest))
    {
        bool marketFlag = false;
        {
            WorldRoutingLock lock(c.state.mutex);
            marketFlag = c.state.nearbyCharacters.ownMarketFlag;
        }
        if (c.session.answerSocialRequest(packet, c.socialSettings, marketFlag))
        {
            return RouteOutcome::Continue;
        }
    }
    if ((steps & kStepTopicRoutes) && EarlyAndTopicRoutes(packet, deliveries, c))
    {
        if (deliveries.pending()) // a frame tapped by the skill queue that ended here
        {
            WorldRoutingLock lock(c.state.mutex);
            deliveries.deliver();
        }
        return RouteOutcome::Continue;
    }
    // Stage 5: the leave replies.
    if (op == kOpcodeReturnToCharacterScreen || op == kOpcodeLeaveGame)
    {
        std::unique_ptr<LoginSession> session;
        if (op == kOpcodeReturnToCharacterScreen)
        {
            session = c.session.releaseSession();
        }
        WorldRoutingLock lock(c.state.mutex);
        c.state.leaveReplyOpcode = op;
        if (session)
        {
            c.state.returnedSession = std::move(session); // one already there is closed
        }
        return RouteOutcome::EndWorker;
    }
    if (steps & kStepPreSteps)
    {
        try
        {
            PreSteps(packet, c);
        }
        catch (...)
        {
            WorldRoutingLock lock(c.state.mutex); // the skill queue's place was taken before
            deliveries.deliver();
            throw;
        }
    }
    // Outside the mutex: the request goes out on the connection.
    if (std::optional<std::uint32_t> wanted = ApplicationSection(packet, deliveries, c, steps))
    {
        c.session.requestNearbyAppearance(*wanted);
    }
    return RouteOutcome::Continue;
}

} // namespace

WorldFrameError::WorldFrameError(std::uint16_t opcode, const std::string& reason)
    : std::runtime_error("World frame " + OpcodeText(opcode) + " rejected: " + reason), opcode_(opcode)
{
}

namespace
{

RouteOutcome RouteCatching(const WorldPacket& packet, WorldPacket* owned, WorldRoutingContext& context,
                           std::uint32_t steps)
{
    const std::uint16_t opcode = packet.opcode; // the payload may have gone to a queue
    try
    {
        return Route(packet, owned, context, steps);
    }
    catch (const LoginNetworkError&)
    {
        throw; // the session's own failure, with its kind
    }
    catch (const WorldFrameError&)
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        throw WorldFrameError(opcode, failure.what()); // the worker logs it
    }
}

} // namespace

RouteOutcome RouteWorldPacket(const WorldPacket& packet, WorldRoutingContext& context)
{
    return RouteCatching(packet, nullptr, context, RouteSteps(packet.opcode));
}

RouteOutcome RouteWorldPacket(WorldPacket&& packet, WorldRoutingContext& context)
{
    return RouteCatching(packet, &packet, context, RouteSteps(packet.opcode));
}

RouteOutcome RouteWorldPacketThroughEveryStep(const WorldPacket& packet, WorldRoutingContext& context)
{
    return RouteCatching(packet, nullptr, context, WithEventBranch(kEveryStep, packet.opcode));
}

} // namespace native
