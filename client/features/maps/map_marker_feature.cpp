// The map markers of the target keys 7, 8 and 9 and their ground indicators: a ground point at
// the cursor, the selected target, or clearing both groups; placed for the group the player may
// mark in, kept locally alone or without the server's relay, sent as 0xFE70 with it, and turned
// each frame into the world's marker rings.

#include "client/features/maps/map_marker_feature.h"

#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/map_markers.h"
#include "client/world/navigation.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace native
{
namespace
{

// Turns a marker key press into a marker update, and draws the kept markers as rings. A press
// enters through place, which gathers position, pointer ray and target first, then under the
// state's mutex picks the group from the player's roles, fixes slot and anchor, and either applies
// the update to the marker table or queues a packet. On later frames fill walks that same table,
// deactivates markers whose conditions no longer hold and adds rings to the snapshot, so drawing
// also changes the shared state. Both work out the roles afresh on every call, so a change of
// leader takes effect at once.
constexpr std::uint16_t kMarkerRelayFeature = 0x200;
constexpr std::uint64_t kMarkerSendSpacingMs = 600;

// Reads the roster and party without locking, so the caller must already hold the state's mutex,
// as place and fill do. A leader id counts only together with membership: with own id 7 and a raid
// leader id of 7 but an inactive raid, unionLeader stays false.
MarkerRoles RolesOf(const WorldState& state)
{
    MarkerRoles roles;
    roles.inUnion = state.raidRoster.active != 0;
    roles.unionLeader = roles.inUnion && state.raidRoster.leaderId == state.ownCharacterId;
    roles.unionSubLeader = roles.inUnion && state.raidRoster.subLeaderId == state.ownCharacterId;
    roles.inParty = state.party.inParty;
    roles.partyLeader = roles.inParty && state.party.leaderId == state.ownCharacterId;
    return roles;
}

// Tells whether a marker's placer is the player or someone in the party or raid lists. The own id
// is tested first, so a player without any group still counts as the placer of his own markers.
// Needs the state's mutex held, since it walks both lists.
bool InGroup(const WorldState& state, std::uint32_t id)
{
    if (id == state.ownCharacterId)
        return true;
    for (const PartyMember& member : state.party.members)
        if (static_cast<std::uint32_t>(member.id) == id)
            return true;
    for (const auto& [slot, member] : state.raidRoster.roster)
        if (static_cast<std::uint32_t>(member.id) == id)
            return true;
    return false;
}

// The selected target: kind 0 player, 1 monster, 2 NPC.
struct MarkedTarget
{
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
};

// Where the cursor's ray meets the map; else straight down from above the player; else the
// ground under the player.
Vec3 GroundPointAt(const Navigation& navigation, const std::optional<std::pair<Vec3, Vec3>>& ray, const Vec3& own)
{
    // A ray that meets nothing, or whose hit has a non-finite x or z, falls through to the cast
    // below, so pointing at the sky still yields a usable point.
    if (ray)
    {
        Vec3 direction = ray->second;
        const ObstructionResult hit = navigation.castRay(ray->first, direction);
        if (hit.hit != 0 && std::isfinite(hit.point[0]) && std::isfinite(hit.point[2]))
            return hit.point;
    }
    Vec3 down{0.0f, -1.0f, 0.0f};
    // The cast starts 2 units above the player so that ground level with the feet lies ahead of
    // the ray and not at its origin: from a height of 10 it starts at 12 and runs down.
    const ObstructionResult below = navigation.castRay({own[0], own[1] + 2.0f, own[2]}, down);
    if (below.hit != 0)
        return below.point;
    // Last resort when neither cast hits: the player's own x and z with the height the navigation
    // data gives there.
    return {own[0], navigation.groundHeight(own[0], own[2]), own[2]};
}

} // namespace

// Everything asked of link_ and the context's faction is read before the state's mutex is taken,
// and the chat text and log lines come after it is released. The lock therefore covers just the
// state's lookups and the marker or packet changes.
void MapMarkerFeature::place(std::uint32_t action)
{
    WorldState* state = context_.worldState();
    const Navigation* navigation = state != nullptr ? link_.navigation() : nullptr;
    if (state == nullptr || navigation == nullptr || !link_.sceneDrawn())
        return;
    MapMarkerUpdate update;
    // Key 9 becomes action 3, while 7 and 8 both become action 1 and differ in what they fill in:
    // key 7 sets coordinates here, key 8 sets slot, anchor and entity id under the lock.
    update.action = action == 9 ? 3 : 1;
    const std::array<float, 3> own = link_.ownPosition();
    if (action == 7)
    {
        const Vec3 point = GroundPointAt(*navigation, link_.pointerRay(), {own[0], own[1], own[2]});
        update.x = point[0];
        update.y = point[1];
        update.z = point[2];
    }
    const bool shift = link_.shiftHeld();
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> selected = link_.selectedTarget();
    const MarkedTarget chosen = selected ? MarkedTarget{selected->first, selected->second} : MarkedTarget{};
    const MarkedTarget* target = selected ? &chosen : nullptr;
    const std::uint8_t faction = context_.ownFaction();
    std::vector<MapMarkerUpdate> updates;
    // Collects what really took effect, so an update dropped by the send spacing or the validity
    // check gets no log line.
    std::vector<MapMarkerUpdate> done; // applied here, or sent
    bool relay = false;
    bool inGroup = false;
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(state->mutex);
        const MarkerRoles roles = RolesOf(*state);
        inGroup = roles.inParty || roles.inUnion;
        // Shift asks for the second group. An empty result means the player's roles do not allow
        // the marking, and the message is kept until the lock is gone.
        const std::optional<std::uint8_t> group = MarkerGroupForRoles(roles, shift ? 1 : 0);
        if (!group)
        {
            refusal = roles.inUnion ? "Only the raid leader or the sub-leader can place markers."
                                    : "Only the party leader can place markers.";
        }
        else
        {
            update.group = *group;
            update.mapId = state->installedMapId;
            if (action == 8)
            {
                // The marked one: the target, or the own character without one.
                if (!target)
                {
                    // A bare return here and in the branches below ends the press silently: no
                    // marker, no chat line and no send time used up.
                    if (state->ownCombat.dead)
                        return;
                    update.slot = 2;
                    update.anchor = 1;
                    update.entityId = state->ownCharacterId;
                }
                else if (target->kind == static_cast<std::uint32_t>(kTargetMonster))
                {
                    // The target was read before the lock was taken, so the monster may have died
                    // or left since; it is looked up again here. A monster gets slot 1 and anchor
                    // 2, which fill later follows by entity id.
                    const NearbyEntity* monster = state->nearbyEntities.find(kEntityMonster, target->id);
                    if (monster == nullptr || monster->dead)
                        return;
                    update.slot = 1;
                    update.anchor = 2;
                    update.entityId = target->id;
                }
                else if (target->kind == static_cast<std::uint32_t>(kTargetPlayer))
                {
                    const auto found = state->nearbyCharacters.characters.find(target->id);
                    // The own character may be missing from the nearby list and is let through;
                    // anyone else must be listed and alive.
                    if (target->id != state->ownCharacterId &&
                        (found == state->nearbyCharacters.characters.end() || found->second.dead))
                        return;
                    // The end test comes first because the own character can reach this line
                    // without an entry, and reading it would be invalid. A player whose faction is
                    // not known counts as the same side.
                    const bool sameSide = found == state->nearbyCharacters.characters.end() ||
                                          !found->second.faction || *found->second.faction == faction;
                    const bool hostile = target->id != state->ownCharacterId &&
                                         TargetFilterPasses(sameSide, target->id, 0, 0, false);
                    // Slot 1 is shared with monsters, slot 2 with the own character. With own
                    // faction 0, a player of faction 1 is not on the same side, and if the target
                    // filter passes him he is marked in slot 1.
                    update.slot = hostile ? 1 : 2;
                    update.anchor = 1;
                    update.entityId = target->id;
                }
                else
                    return;
            }
            // Compares the new marker with those already kept before anything is applied or
            // queued, so the local and the relayed path act on the same resulting update.
            if (update.action == 1)
                update = MarkerToggleOff(state->mapMarkers, update);
            // Relaying needs the server's features to be known, the relay bit to be set and a
            // group to send to. If one is lacking, the marker is kept on this client.
            relay = state->serverFeaturesKnown && (state->serverFeatureMask & kMarkerRelayFeature) != 0 && inGroup;
            if (update.action == 3)
            {
                updates.push_back({3, 0, 0, update.mapId});
                updates.push_back({3, 1, 0, update.mapId});
            }
            else
                updates.push_back(update);
            const std::uint64_t now = static_cast<std::uint64_t>(context_.nowNanoseconds() / 1'000'000);
            for (const MapMarkerUpdate& one : updates)
            {
                if (!relay)
                {
                    // The own character id is stored as the placer; fill checks that id when it
                    // decides whether the marker may still be shown.
                    ApplyMapMarker(state->mapMarkers, state->ownCharacterId, one);
                    done.push_back(one);
                    continue;
                }
                // At most one request per 600 ms; a sooner one is dropped.
                if (lastSendMs_ != 0 && now - lastSendMs_ < kMarkerSendSpacingMs)
                    continue;
                if (!IsValidMarkerUpdate(one))
                    continue;
                // Set after the validity check, so an invalid update does not delay the next valid
                // one. The relayed path queues the packet and leaves the kept markers as they are.
                lastSendMs_ = now;
                state->outgoingPackets.push_back(BuildMapMarkerRequest(one));
                done.push_back(one);
            }
        }
    }
    if (refusal)
    {
        context_.addChatText(22, *refusal);
        SessionLogPrintf("world: map marker refused (%s)", refusal->c_str());
        return;
    }
    // noticeShown_ lasts as long as the feature object, so the notice comes once and not with each
    // press. A player without a group never sees it, as there is nobody to relay to.
    if (!relay && inGroup && !noticeShown_)
    {
        noticeShown_ = true;
        context_.addChatText(22, "Markers are shown only to you until the server relays them.");
    }
    for (const MapMarkerUpdate& one : done)
        SessionLogPrintf("world: map marker %s: action %u group %u slot %u at %.1f %.1f %.1f", relay ? "sent" : "kept",
                         one.action, one.group, one.slot, static_cast<double>(one.x), static_cast<double>(one.y),
                         static_cast<double>(one.z));
}

void MapMarkerFeature::fill(UiFrameSnapshot& snapshot)
{
    // Cleared before the early returns, so a frame outside the world or in the gambling house
    // shows no rings from the frame before. Those returns also come before the loop that ends
    // markers.
    snapshot.worldMarkers.clear();
    WorldState* state = context_.worldState();
    if (state == nullptr || !context_.inWorld() || link_.gamblingHouseRunning())
        return;
    const Navigation* navigation = link_.navigation();
    const std::array<float, 3> own = link_.ownPosition();
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> selected = link_.selectedTarget();
    const bool monsterTargeted = selected && selected->first == static_cast<std::uint32_t>(kTargetMonster);
    const bool playerTargeted = selected && selected->first == static_cast<std::uint32_t>(kTargetPlayer);
    const std::uint32_t targetId = selected ? selected->second : 0;
    const std::uint8_t faction = context_.ownFaction();
    std::lock_guard lock(state->mutex);
    const MarkerRoles roles = RolesOf(*state);
    const std::uint16_t map = state->installedMapId;
    const auto addIndicator = [&](float x, float y, float z, float size, bool ground, std::uint8_t slot,
                                  std::uint32_t colour)
    {
        UiWorldMarker marker;
        marker.position = {x, y, z};
        marker.ringRadius = size;
        marker.heightOffset = 0.7f;
        // The given height is kept when it is more than 0.5 off the ground or no ground is known.
        // At y 4.0 over ground 3.7 the flag is false, over ground 3.2 it is true.
        marker.fixedHeight = navigation == nullptr || std::fabs(y - navigation->groundHeight(x, z)) > 0.5f;
        marker.beam = ground;
        marker.symbol = slot == 0 ? 0 : slot == 1 ? 1 : 2;
        marker.colour = colour;
        snapshot.worldMarkers.push_back(marker);
    };
    for (std::size_t index = 0; index < state->mapMarkers.markers.size(); ++index)
    {
        MapMarker& marker = state->mapMarkers.markers[index];
        if (!marker.active)
            continue;
        // The table is laid out group by group, so index 1 is group 0, slot 1. Group and slot are
        // not read from the marker itself; its position in the table defines them.
        const std::uint8_t group = static_cast<std::uint8_t>(index / kMapMarkerSlots);
        const std::uint8_t slot = static_cast<std::uint8_t>(index % kMapMarkerSlots);
        const bool visible = MarkerVisibleToPlayer(state->ownCharacterId, group, marker.placerId, roles,
                                                   InGroup(*state, marker.placerId)) &&
                             marker.mapId == map;
        // Being out of sight here ends the marker for good instead of hiding it: after a change of
        // map or the loss of the group, coming back does not restore it.
        if (!visible)
        {
            marker.active = false;
            continue;
        }
        // Group 0 has one colour for all its slots; in the other group the slot picks the colour.
        const std::uint32_t colour = group == 0 ? 0xFFD23C : slot == 0 ? 0x4CE05A : slot == 1 ? 0xFF4034 : 0x38C8FF;
        if (marker.anchor == 0)
        {
            addIndicator(marker.x, marker.y, marker.z, 1.0f, true, slot, colour);
            continue;
        }
        if (marker.anchor == 2)
        {
            const NearbyEntity* monster = state->nearbyEntities.find(kEntityMonster, marker.entityId);
            // A monster missing from view ends its marker, unlike a missing player further down,
            // whose marker waits.
            if (monster == nullptr || monster->dead)
            {
                marker.active = false;
                continue;
            }
            // At the drawn model, its ring at least a third of its height wide; a monster the
            // scene has not placed yet stands where the server last put it.
            if (const std::optional<std::array<float, 4>> drawn = link_.drawnMonster(marker.entityId))
            {
                // The radius grows with the model but never falls below 1: a height of 6 gives
                // 2.1, a height of 2 would give 0.7 and so becomes 1. This call runs with the
                // state's mutex held.
                addIndicator((*drawn)[0], (*drawn)[1], (*drawn)[2], std::max(1.0f, (*drawn)[3] * 0.35f),
                             false, slot, colour);
                continue;
            }
            const float x = monster->hasDestination ? monster->destinationX : monster->spawnX;
            const float z = monster->hasDestination ? monster->destinationZ : monster->spawnZ;
            const float y = navigation != nullptr ? navigation->groundHeight(x, z) : own[1];
            addIndicator(x, y, z, 1.0f, false, slot, colour);
            continue;
        }
        if (marker.entityId == state->ownCharacterId)
        {
            // Death hides the own ring but leaves the marker active, so it shows again once the
            // player lives.
            if (!state->ownCombat.dead)
                addIndicator(own[0], own[1], own[2], 1.5f, false, slot, colour);
            continue;
        }
        const auto found = state->nearbyCharacters.characters.find(marker.entityId);
        // The marker stays active, so its ring returns when the player comes back into view.
        if (found == state->nearbyCharacters.characters.end())
            continue; // out of view this frame
        if (found->second.dead)
        {
            marker.active = false;
            continue;
        }
        addIndicator(found->second.x, found->second.y, found->second.z, 1.5f, false, slot, colour);
    }
    // The hostile target gets a ring of its own unless a marker already names it.
    if (monsterTargeted && !MarkerOnEntity(state->mapMarkers, 2, targetId, map))
    {
        // The target id was read before the lock, so the monster may be gone by now; then no ring
        // is added.
        const NearbyEntity* monster = state->nearbyEntities.find(kEntityMonster, targetId);
        if (monster != nullptr && !monster->dead)
        {
            const float x = monster->hasDestination ? monster->destinationX : monster->spawnX;
            const float z = monster->hasDestination ? monster->destinationZ : monster->spawnZ;
            addIndicator(x, navigation != nullptr ? navigation->groundHeight(x, z) : own[1], z, 1.0f, false, 1,
                         0xFF4034);
        }
    }
    // So does a player chosen as a target of the other side.
    if (playerTargeted && targetId != state->ownCharacterId &&
        !MarkerOnEntity(state->mapMarkers, 1, targetId, map))
    {
        const auto found = state->nearbyCharacters.characters.find(targetId);
        if (found != state->nearbyCharacters.characters.end() && !found->second.dead)
        {
            // The same side test as in place, so a player who would be marked as hostile is also
            // the one who gets this ring.
            const bool sameSide = !found->second.faction || *found->second.faction == faction;
            if (TargetFilterPasses(sameSide, targetId, 0, 0, false))
                addIndicator(found->second.x, found->second.y, found->second.z, 1.5f, false, 1, 0xFF4034);
        }
    }
    // Logged only when the number of rings changes, since this runs every frame.
    if (snapshot.worldMarkers.size() != indicatorsLogged_)
        SessionLogPrintf("world: %zu marker indicators", snapshot.worldMarkers.size());
    indicatorsLogged_ = snapshot.worldMarkers.size();
}

} // namespace native
