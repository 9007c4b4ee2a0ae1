/*
 * Runs the own character's frame in the world. Each step takes what has been queued in WorldState,
 * works through combat, skills, duels, drops and targets, then builds one movement from keys,
 * automatic walks, forced moves, dodges or charges, passes it through the map's physics and queues
 * the movement record before the camera follows. Clicks, Tab and skill uses mostly leave a target
 * or a pending action behind, which later steps walk towards and carry out. WorldState is shared
 * under its mutex, a plain std::mutex that cannot be taken twice by one thread, so a helper that
 * locks has to be called before or after the caller's own lock block. enter puts the per-world
 * state back to its start before the first step in a world.
 */
#include "client/app/world_frame.h"

#include "client/app/table_places.h"
#include "client/ui/map_titles.h"
#include "client/world/mount_rules.h"
#include "client/world/taken_queue.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/items/character_state_item.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/items/item_use.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/net/world_packets.h"
#include "client/settings/character_option_state.h"
#include "client/settings/hotkeys.h"
#include "client/world/actor_motion.h"
#include "client/world/entity_queries.h"
#include "client/world/name_heights.h"
#include "client/world/party_event_notice.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_actors.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"
#include "platform/machine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace native
{
namespace
{

using WorldFrameLock = std::lock_guard<std::mutex>;
// A full turn in radians. The turning code in step takes the remainder of a heading change by it,
// so that the camera goes the shorter way round.
constexpr float kTwoPi = 6.28318530717958647692f;

// The reach of a basic attack without a known weapon (range 1) on a monster of size 0.
constexpr float kBasicAttackReach = 1.0f - 0.3f;
// Put in the chat lines by stepPendingAttack when the zone at the character or the monster
// restricts the first blow of a basic attack.
constexpr std::uint32_t kMessageBasicAttackRefused = 316;
// A blow whose way to the monster is not free: the message and the refusal's sound.
constexpr std::uint32_t kMessageWayBlocked = 457;
constexpr std::int32_t kWayBlockedSound = 6;
// The number of hit marks kept when nothing takes them. It is signed so that it compares with
// std::ssize and subtracts from an iterator without a sign conversion: with 100 marks waiting,
// step erases the oldest 36 and keeps the newest 64.
constexpr std::ptrdiff_t kHeldHitMarks = 64;

} // namespace

// Counts the shake timer down and returns a random offset for this frame, or zero once the timer
// has run out. The random numbers are drawn even when the shake is switched off, so the seed and
// the timer advance the same way whatever the option says; only the returned offset differs.
Vec3 UpdateCameraShake(float& timer, float seconds, bool enabled, std::uint32_t& seed)
{
    // Written as a negated comparison so that a timer that is not a number also ends here instead
    // of shaking on.
    if (!(timer > 0.0f))
    {
        return {0.0f, 0.0f, 0.0f};
    }
    // Held at zero, so a long frame cannot leave a negative rest. The frame that uses up the timer
    // still gets its offset; the next one returns zero.
    timer = std::max(0.0f, timer - seconds);
    Vec3 offset{};
    for (float& value : offset)
    {
        const int r = NextWorldTickRandom(seed);
        // Maps the drawn number to a span of 0.4 centred on zero: 0 gives -0.2, 32767 gives 0.2.
        value = static_cast<float>(r) / 32767.0f * 0.4f - 0.2f;
    }
    return enabled ? offset : Vec3{0.0f, 0.0f, 0.0f};
}

// Returns the new auto-run state from the old one and the key changes since the last call. Letting
// go of a strafe key ends auto-run, a release of the auto-run key sets it by the double-tap test,
// and without such a release letting go of the movement key ends it. The previous key states live
// in keys, so it has to be called once per tick with the current states.
bool UpdateAutoRun(AutoRunKeys& keys, bool autoRun, bool autoRunKey, bool strafeLeft, bool strafeRight,
                   bool movementHeld, bool keysHeld, std::uint32_t nowMs, unsigned releases,
                   const std::uint32_t* releaseTimes)
{
    // The first call has no earlier release to compare with, so the current time stands in for it.
    // The double-tap test below then measures from the start and not from an arbitrary zero.
    if (!keys.started)
    {
        keys.started = true;
        keys.lastRelease = nowMs;
    }
    // Acts on the change from down to up, not on the key being up, so auto-run without a strafe
    // key goes on undisturbed. While keysHeld is set, which step does during a slope slide,
    // letting go of a strafe key does not end it.
    if (!keysHeld && ((keys.strafeLeft && !strafeLeft) || (keys.strafeRight && !strafeRight)))
    {
        autoRun = false;
    }
    // The release count may come from key events or be seen as a change between two calls. Taking
    // the larger of the two, and not the sum, keeps one release from counting twice: one event
    // plus the seen change is still one release.
    releases = std::max(releases, keys.autoRunKey && !autoRunKey ? 1u : 0u);
    if (releases > 0)
    {
        for (unsigned release = 0; release < releases; ++release)
        {
            // A missing list or a time of zero means the moment of the release was not recorded,
            // and the current time is used for it.
            const std::uint32_t at =
                releaseTimes != nullptr && releaseTimes[release] != 0 ? releaseTimes[release] : nowMs;
            // Each release overwrites the answer, so the last one decides. A release that does not
            // follow closely on the one before sets auto-run to false, which is how a single tap
            // of the key switches it off.
            autoRun = IsRepeatWithin300Ms(keys.lastRelease, at);
        }
    }
    else if (keys.movementHeld && !movementHeld)
    {
        // Reached only when the auto-run key was not released in this call, so a double tap that
        // coincides with letting go of the movement key still switches auto-run on.
        autoRun = false;
    }
    // Stored last because the tests above compare these with the new states. Storing them earlier
    // would hide each change from down to up.
    keys.autoRunKey = autoRunKey;
    keys.strafeLeft = strafeLeft;
    keys.strafeRight = strafeRight;
    keys.movementHeld = movementHeld;
    return autoRun;
}

// Keeps references to the caller's position, yaw and report, so the methods here change the
// caller's own values directly and those variables must outlive this object. The machine's memory
// size is handed to the combat part at construction.
WorldFrame::WorldFrame(Vec3& ownPosition, float& ownYaw, RunReport& report)
    : combat(nullptr, platform::PhysicalMemoryBytes()), ownPosition_(ownPosition), ownYaw_(ownYaw), report_(report)
{
}

// Bundles the world state with this frame's place, camera, monster table and name settings for
// helpers that take a WorldView. It takes no lock, so it can be built with the state's mutex held,
// as landMissileShots does. The monster table goes in as a bare pointer, so a view is meant for
// the call at hand and not for keeping.
WorldView WorldFrame::view(WorldState& state, const Navigation* navigation)
{
    WorldView v(state);
    v.drawn = drawn;
    v.navigation = navigation;
    v.ownPosition = ownPosition_;
    v.ownYaw = ownYaw_;
    v.cameraPosition = camera.position;
    v.monsters = monsters.get();
    v.unknownMonsterName = unknownMonsterName;
    v.voiceIdentity = voiceIdentity;
    v.npcName = npcName;
    return v;
}

// Finds where a monster stands, trying the monsterPosition hook first, then the drawn placement,
// then the place in the entity table. Without the hook it takes the state's mutex, so callers must
// not hold it. The result is empty when the table has no such monster; a dead one that is still
// listed does give a place, so callers test for death themselves.
std::optional<Vec3> WorldFrame::monsterAt(WorldState& state, std::uint32_t id)
{
    if (monsterPosition)
    {
        return monsterPosition(id);
    }
    WorldFrameLock lock(state.mutex);
    const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, id);
    if (monster == nullptr)
    {
        return std::nullopt;
    }
    if (drawn != nullptr)
    {
        if (const std::optional<DrawnPlacement> placed = drawn->entityPlacement(kEntityMonster, id))
        {
            return placed->position;
        }
    }
    // The approach and the facing need the ground plane only.
    const auto [x, z] = EntityMapPosition(*monster);
    return Vec3{x, ownPosition_[1], z};
}

// Puts the per-world state back to its start: motion cues, targets, attack, dodges, drops,
// auto-run, physics, forced movement and ladder. The own position is not touched but is read for
// the camera at the end, so it must already hold the entry place when this is called.
void WorldFrame::enter(std::int64_t nowNs)
{
    // Counts as the last queued record, so the periodic movement record of a moving character
    // waits a full interval from the entry. The first start of a movement is a change and does not
    // wait.
    lastMovementQueuedAt = nowNs;
    motionCues.reset();
    raisedMotionCues.clear();
    skillEffects.handEffectStates.clear();
    jumpRevision = 0;
    jumping = false;
    lastMoving = false;
    targets = WorldTargetState{};
    attack = BasicAttack{};
    pendingTarget = PendingTarget{};
    dodges.reset();
    tabRequested = false;
    drops.clear();
    ResetSlotTable64(autoLoot);
    approachingDrop = false;
    clickMoving = false;
    autoRun = false;
    autoRunKeys = AutoRunKeys{};
    autoRunReleases = 0;
    releasedSinceTick.fill(0);
    combat.clear();
    physics = CharacterPhysicsState{};
    slopeSliding = false;
    jumpRequested = false;
    againstWall_ = false;
    airborne_ = false;
    forcedMovement.clear();
    EndLadderClimb();
    // Places the camera with a fixed direction along negative z, not from the character's yaw.
    // resetCameraBehind is the one that uses the yaw.
    ResetWorldCamera(camera, ownPosition_, {0.0f, 0.0f, -1.0f}, true);
}

// Forgets the held keys and the mouse look. Useful when key releases may go unseen: a key whose
// release never arrives would otherwise stay down in keyStates and keep the character walking.
void WorldFrame::resetInput()
{
    keyStates.fill(0);
    camera.mouseLookActive = false;
    camera.mouseDelta = {0, 0};
}

void WorldFrame::resetCameraBehind()
{
    // The direction is the character's facing on the ground plane. Yaw 0 gives (0, 0, 1), and a
    // quarter turn of yaw gives (1, 0, 0); the same sine and cosine pair is used for headings
    // throughout.
    ResetWorldCamera(camera, ownPosition_, {std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)}, false);
    // Told, and the rest that follows told again even where the camera did not have to move.
    SessionLogPrintf("world: camera put behind the character");
    cameraAtRest_ = false;
}

// Reads the six movement keys as they are now. step works on this copy and may blank parts of it,
// for a forced movement or a slope slide, while keyStates keeps the real keys for auto-run and
// dodges.
MovementKeys WorldFrame::sampleKeys() const
{
    MovementKeys keys;
    keys.forward = keyStates[kKeyW] != 0;
    keys.backward = keyStates[kKeyS] != 0;
    keys.strafeLeft = keyStates[kKeyQ] != 0;
    keys.strafeRight = keyStates[kKeyE] != 0;
    keys.turnLeft = keyStates[kKeyA] != 0;
    keys.turnRight = keyStates[kKeyD] != 0;
    return keys;
}

bool WorldFrame::dead(WorldState& state)
{
    WorldFrameLock lock(state.mutex);
    return state.ownStatus.dead;
}

// Gives kPoseSitting for sit state 1 and 0 for everything else; callers take a pose other than 0
// as unable to jump, cast or be moved by force. It locks the state's mutex, so RequestJump and
// ToggleSitStand ask it before they lock.
std::uint8_t WorldFrame::ownPose(WorldState& state)
{
    // The scene renderer's own pose arrives with the character drawing; the server's sit
    // state is what is known of it now.
    WorldFrameLock lock(state.mutex);
    return state.ownSitState == 1 ? kPoseSitting : 0;
}

// Works out one frame's walk towards the attacked monster and turns the character to it. reached
// tells that the monster is inside attackReach, in which case the move is zero. An empty result
// means there is no attack or no such monster. attackReach is the bare reach for a basic attack
// and the skill's reach for a pending skill, so both share this walk.
std::optional<Vec3> WorldFrame::attackApproachStep(WorldState& state, float speed, float dtc, bool& reached)
{
    reached = false;
    if (!attack.engaged)
    {
        return std::nullopt;
    }
    const std::optional<Vec3> target = monsterAt(state, attack.target.id);
    if (!target)
    {
        return std::nullopt;
    }
    const ApproachResult approach = ApproachStep(ownPosition_, *target, dtc, speed);
    // At the monster's very spot there is no direction to face, so the heading is taken only while
    // some distance is left or the walk has not arrived.
    if (!approach.arrived || approach.distance > 1e-7f)
    {
        ownYaw_ = approach.heading;
    }
    if (InAttackRange(ownPosition_, *target, attackReach))
    {
        reached = true;
        return Vec3{0.0f, 0.0f, 0.0f};
    }
    // Walk up to the reach, not onto the monster: to a hair inside it. A step cut to the reach
    // exactly can end a rounding error outside, where the range test never holds and the
    // character walks in place for good.
    constexpr float kInsideReach = 0.01f;
    // The walk may use up only the room left to just inside the reach. With a reach of 0.7 the
    // goal distance is 0.69; from 1.0 away the room is 0.31, so a frame's move of 0.5 is scaled by
    // 0.31 / 0.5 and ends at 0.69. A shorter move passes unchanged.
    const float length = std::hypot(approach.move[0], approach.move[2]);
    const float room = approach.distance - std::max(attackReach - kInsideReach, 0.0f);
    if (length > room && length > 0.0f)
    {
        return Vec3{approach.move[0] * room / length, 0.0f, approach.move[2] * room / length};
    }
    return approach.move;
}

// Compares the wanted step with the distance really covered and logs the start of a wall contact.
// It changes nothing but againstWall_, which keeps a character pressed against a wall from logging
// each frame. Of a wanted step of 1.0, covering 0.5 is told as sliding along and covering 0.03 as
// stopped; from 0.9 upwards it is no contact.
void WorldFrame::noteContact(const Vec3& intended, const Vec3& from, bool contact)
{
    const float wanted = std::hypot(intended[0], intended[2]);
    const float moved = std::hypot(ownPosition_[0] - from[0], ownPosition_[2] - from[2]);
    // A step cut short by the map: the character slides along what it met or stops at it.
    const bool cut = contact && wanted > 0.0f && moved < wanted * 0.9f;
    if (cut && !againstWall_)
    {
        SessionLogPrintf("world: %s a wall at %.1f %.1f %.1f", moved > wanted * 0.05f ? "sliding along" : "stopped by",
                         static_cast<double>(ownPosition_[0]), static_cast<double>(ownPosition_[1]),
                         static_cast<double>(ownPosition_[2]));
    }
    againstWall_ = cut;
}

// The motion cue records of the own character and the nearby ones, in id order. Water is
// where a character stands at or below -0.4, as the nearby characters' rule has it. The ground
// a character runs on is the terrain layer under it (2, plain ground, where the map has none).
void WorldFrame::updateMotionCues(WorldState& state, const Navigation* navigation, std::int64_t nowNs)
{
    // Falls back to 2 both without a map and where the map names no kind for the spot.
    const auto groundKindAt = [navigation](float x, float z) -> std::uint8_t
    { return navigation != nullptr ? navigation->groundKind(x, z).value_or(2) : 2; };
    constexpr float kWaterLine = -0.4f;
    std::vector<MotionCueRecord>& records = motionCueRecords_;
    // The list is a member that is cleared and filled again, so its memory serves from frame to
    // frame.
    records.clear();
    {
        WorldFrameLock lock(state.mutex);
        // Hand effects of characters no longer in the world are forgotten.
        std::map<std::uint32_t, HandEffectState>& hands = skillEffects.handEffectStates;
        std::erase_if(hands, [&state](const auto& entry)
                      { return entry.first != state.ownCharacterId &&
                               !state.nearbyCharacters.characters.contains(entry.first); });
        // Three answers matter here: no entry at all, an entry whose effect runs, and an entry
        // whose effect has ended. The own state below treats the last two differently (9 and 8),
        // so a plain bool would not do.
        const auto handState = [&hands](std::uint32_t owner) -> std::optional<bool>
        {
            const auto found = hands.find(owner);
            return found == hands.end() ? std::nullopt : std::optional<bool>(found->second.active);
        };
        MotionCueRecord own;
        own.owner = state.ownCharacterId;
        const bool moving = lastMoving;
        const std::optional<bool> ownHands = handState(own.owner);
        // The first match wins, so the order is the priority: death over a jump, a jump over a
        // running hand effect, that over walking. An ended hand effect gives 8 before the sit
        // state is looked at, so 7 needs a character without any hand entry.
        own.state = state.ownStatus.dead        ? 4
                    : jumping                   ? 3
                    : ownHands.value_or(false)  ? 9
                    : moving                    ? 1
                    : ownHands                  ? 8
                    : state.ownSitState == 1    ? 7
                                                : 0;
        own.running = !lastWalking;
        own.position = ownPosition_;
        own.direction = {std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)};
        own.groundKind = groundKindAt(ownPosition_[0], ownPosition_[2]);
        own.inWater = ownPosition_[1] <= kWaterLine;
        // Standing in water is not enough: the character must be moving and not be jumping, dead
        // or in a hand effect. Nearby characters get the same result below by asking for motion
        // state 1.
        own.wading = own.inWater && moving && own.state != 3 && own.state != 4 && own.state != 9;
        own.faction = ownFaction; // picks the faction's dust variant
        records.push_back(own);
        for (const auto& [id, player] : state.nearbyCharacters.characters)
        {
            MotionCueRecord record;
            record.owner = id;
            record.state = NearbyMotionState(player.dead, player.airborne, !player.arrived, handState(id));
            record.running = !player.walking;
            record.position = {player.x, player.y, player.z};
            record.direction = {player.facing.x, player.facing.y, player.facing.z};
            record.groundKind = groundKindAt(player.x, player.z);
            record.inWater = player.y <= kWaterLine;
            record.wading = record.inWater && record.state == 1;
            record.faction = player.faction.value_or(0);
            records.push_back(record);
        }
    }
    raisedMotionCues.clear();
    // Runs after the lock is released, which is possible because the records hold their own copies
    // of places and directions. The time is cut to 32 bits of milliseconds and so starts again
    // from zero after about 49.7 days.
    const auto& raised = motionCues.update(records, static_cast<std::uint32_t>(nowNs / 1'000'000));
    // Each cue stands where its owner's first record places it.
    const std::vector<std::size_t>& raisedAt = motionCues.raisedRecords();
    for (std::size_t index = 0; index < raised.size(); ++index)
    {
        // raisedAt runs parallel to raised: entry n names the record that cue n came from, so both
        // must come from the same update call.
        const MotionCueRecord& record = records[raisedAt[index]];
        raisedMotionCues.push_back(
            {raised[index].first, record.position, record.direction, raised[index].second});
    }
}

// Resolves the presentation of the blows of shooters whose missiles have landed. The mutex is held
// over the whole loop, and the view is built inside it, which works because view itself takes no
// lock.
void WorldFrame::landMissileShots(WorldState& state, const Navigation* navigation,
                                  const std::vector<std::uint32_t>& shooters)
{
    if (shooters.empty())
        return;
    WorldFrameLock lock(state.mutex);
    WorldView shotView = view(state, navigation);
    for (const std::uint32_t shooter : shooters)
        combat.presentation.ResolveAttackPresentation(shotView, false, shooter);
}

// One tick of the character. Results of combat, skills, duels and drops come first, then targets
// and the Tab and jump requests, then the movement, its record and the camera. dtc is the tick's
// length in seconds and nowNs the clock for timers. between, when given, is called once on either
// path, after the new position is settled.
void WorldFrame::step(WorldState& state, const Navigation* navigation, std::int64_t nowNs, float dtc,
                      const std::function<void()>& between)
{
    // What the last frame's combat left has been taken by the drawing side.
    combat.presentation.chatLines.clear();
    // These lists hold one tick's output. Clearing them at the start of the next tick leaves the
    // drawing side the whole time in between to read them.
    combat.presentation.hitNumbers.clear();
    combat.presentation.fallbackNumbers.clear();
    // Hit marks wait for the drawing side, which takes them each frame; a world drawn by nobody
    // keeps only the latest.
    if (std::ssize(combat.feedback.hitMarks) > kHeldHitMarks)
        combat.feedback.hitMarks.erase(combat.feedback.hitMarks.begin(),
                                       combat.feedback.hitMarks.end() - kHeldHitMarks);
    {
        // This view is shared by the combat step and the skill drain below. When no drawn world is
        // set, the combat part uses combatDrawn for placements instead; the member drawn itself
        // stays null.
        WorldView combatView = view(state, navigation);
        if (combatView.drawn == nullptr)
            combatView.drawn = combatDrawn.get();
        // Shooters' blows land with their missiles: the own weapon, or the main-hand item another
        // player in view shows.
        combat.ownMissileWeapon = IsMissileWeapon(weaponItemType);
        // The callback captures the state by reference and the own weapon as a value, so it is
        // taken away again right after the combat step and cannot be called later with a state
        // that is gone. A player whose appearance is not known yet counts as having no missile
        // weapon.
        combat.presentation.usesRangedWeapon = [&state, own = combat.ownMissileWeapon](std::uint32_t id)
        {
            if (id == state.ownCharacterId)
                return own;
            const auto found = state.nearbyCharacters.characters.find(id);
            return found != state.nearbyCharacters.characters.end() && found->second.appearanceKnown &&
                   IsMissileWeapon(found->second.slots[kMainHandEquipmentIndex].itemType);
        };
        combat.feedback.wearProtection =
            skillTables && HasMarkedSkillState(ownSkills.activeEffects, *skillTables);
        combat.StepWorldCombat(combatView, static_cast<std::uint64_t>(nowNs / 1'000'000));
        combat.presentation.usesRangedWeapon = nullptr;
        // The count is a running total, so it is logged when it has grown and then stored. Storing
        // first would make the comparison false each time.
        if (combat.ownAttackResults > report_.player.combat_attack_results)
        {
            SessionLogPrintf("world: own attack results %llu",
                             static_cast<unsigned long long>(combat.ownAttackResults));
        }
        report_.player.combat_attack_results = combat.ownAttackResults;
        skillEffects.skills = skillTables.get();
        skillEffects.weaponKindOf = [this, &state](std::uint32_t id) { return weaponKindOf(state, id); };
        // framesUnread is a running total as well. Remembering it before the drain lets the report
        // add only this tick's growth; adding the total itself would count old frames again in
        // each tick.
        const std::uint64_t unreadBefore = skillEffects.framesUnread;
        skillEffects.DrainSkillFrames(combatView, &combat.feedback);
        skillEffects.weaponKindOf = nullptr;
        report_.world.world_unread_queue_entries.skills += skillEffects.framesUnread - unreadBefore;
    }
    // stepSkills processes skillEffects.takenFrames, so it follows the drain above. Quick-slot
    // presses are used at its end, after cooldowns and failures of this tick are known.
    stepSkills(state, nowNs);
    presentSkillResults(state);
    // A press on a quick-slot cell or a skill icon is a click only within half a second.
    skillBars.countDown(dtc);
    refreshPotionCells(state);
    clearQuickSlotsGone(state);
    stepDuels(state, dtc);
    // Cleared just before updateDrops fills it, so it holds the lines of one tick.
    lootChatLines.clear();
    updateDrops(state, navigation, dtc, static_cast<std::uint64_t>(nowNs / 1'000'000));
    {
        WorldFrameLock lock(state.mutex);
        state.pendingAmounts.step(dtc);
    }
    models.update(state, modelSink, report_.nearby);
    // Runs before this tick's movement, so the cues describe the place, the yaw and the moving and
    // jumping flags as the previous tick left them.
    updateMotionCues(state, navigation, nowNs);
    camera.shake = UpdateCameraShake(combat.presentation.shakeTimer, dtc, screenShake, shakeSeed);
    {
        // The targets a click may choose: the live nearby monsters, NPCs and players the state knows.
        WorldFrameLock lock(state.mutex);
        // Rebuilt each tick: kind 1 with the serial for monsters, kind 2 with the serial for the
        // other entities, and serial 0 for players. HandleWorldClick compares the whole entry, so
        // a click on a figure whose id now belongs to another instance finds no match.
        clickCandidates.clear();
        for (const auto& [key, entity] : state.nearbyEntities.entities)
        {
            if (!entity.dead)
            {
                clickCandidates.push_back({key.first == kEntityMonster ? 1u : 2u, key.second, entity.serial});
            }
        }
        // And the other players in view.
        for (const auto& [id, player] : state.nearbyCharacters.characters)
        {
            clickCandidates.push_back({static_cast<std::uint32_t>(kTargetPlayer), id, 0});
        }
    }
    // The order matters: the refresh renews candidates and distances, the upkeep judges the
    // current target by them, and Tab then picks from the fresh list.
    refreshTargets(state);
    upkeepTarget(state, nowNs);
    if (tabRequested)
    {
        tabRequested = false;
        TabTarget(state);
    }
    if (jumpRequested)
    {
        // Taken back before the call, so one press asks for one jump even when RequestJump refuses
        // it. An accepted jump sets physics.rising, which the physics frame further down already
        // uses in this tick.
        jumpRequested = false;
        RequestJump(state, nowNs);
    }
    // On a ladder the ordinary movement, physics and camera part is skipped. stepLadderClimb does
    // its own movement, records and camera, so this path has to run between and the details
    // requests itself before it returns.
    if (climbActive)
    {
        stepLadderClimb(state, navigation, dtc, nowNs);
        if (between)
        {
            between();
        }
        RequestNearbyDetails(state, dtc);
        return;
    }
    MovementKeys keys = sampleKeys();
    // A control effect takes the movement over: the keys count as released while it lasts.
    const MovementLock& control = ownSkills.movementLock;
    // take answers whether the forced movement changed, so a lasting effect is logged at its start
    // and its end and not each tick. The kind is read after the call, and None therefore means
    // that it just ended.
    if (forcedMovement.take(control.held != 0, control.holderId, control.kind75 != 0, control.kind76 != 0,
                            control.pushX, control.pushZ))
    {
        const char* what = "ended";
        char detail[64] = "";
        switch (forcedMovement.kind)
        {
        case ForcedMoveKind::None:
            break;
        case ForcedMoveKind::Follow:
            what = "follows";
            std::snprintf(detail, sizeof detail, " character %u", forcedMovement.followId);
            break;
        case ForcedMoveKind::Fear:
            what = "runs in fear";
            break;
        case ForcedMoveKind::Push:
            what = "pushed";
            std::snprintf(detail, sizeof detail, " along %.2f %.2f", static_cast<double>(forcedMovement.pushX),
                          static_cast<double>(forcedMovement.pushZ));
            break;
        }
        SessionLogPrintf("world: forced movement %s%s at %.1f %.1f %.1f", what, detail,
                         static_cast<double>(ownPosition_[0]), static_cast<double>(ownPosition_[1]),
                         static_cast<double>(ownPosition_[2]));
    }
    // Read after take, so the keys are already blanked in the tick in which the effect begins.
    const bool forced = forcedMovement.active();
    if (forced)
    {
        keys = MovementKeys{};
    }
    // Sliding down a slope leaves walking and turning but drops the side steps.
    if (slopeSliding)
    {
        keys.strafeLeft = keys.strafeRight = false;
    }
    bool isDead = false;
    // The level stays at the ordinary 2 until the state knows the own speed. A level of 255 means
    // the character cannot move at all, as the movable test below reads it.
    std::uint8_t level = 2;
    {
        WorldFrameLock lock(state.mutex);
        isDead = state.ownStatus.dead;
        const bool walkingNow = !state.ownStatus.extraFlag;
        if (walkingNow != walkMode)
            SessionLogPrintf("world: the character %s", walkingNow ? "walks" : "runs");
        walkMode = walkingNow;
        if (state.ownSpeed.known)
        {
            level = state.ownSpeed.level;
        }
        // Compared with the copy of the last tick so that a change is logged once. The copy below
        // is taken under the lock and serves the rest of the step without locking again.
        if (state.ownFastMove.speed != ownFastMove.speed)
        {
            if (state.ownFastMove.speed > 0.0f)
                SessionLogPrintf("world: fast movement at %.1f units a second",
                                 static_cast<double>(state.ownFastMove.speed));
            else
                SessionLogPrintf("world: fast movement off");
        }
        ownFastMove = state.ownFastMove;
    }
    const bool movable = level != 255;
    const bool walking = walkMode;
    const bool anyKey = keys.any();
    if (!isDead && !forced)
    {
        // A key let go since the last tick was down then, however short its press.
        autoRunKeys.strafeLeft = autoRunKeys.strafeLeft || releasedSinceTick[kKeyQ] != 0;
        autoRunKeys.strafeRight = autoRunKeys.strafeRight || releasedSinceTick[kKeyE] != 0;
        autoRunKeys.movementHeld = autoRunKeys.movementHeld || releasedSinceTick[kKeyS] != 0;
        const bool wasRunning = autoRun;
        // Works on the raw keys, not on the copy blanked above, so a strafe key dropped for a
        // slope slide does not look released. The slide itself is passed as the flag that keeps
        // such a release from ending auto-run.
        autoRun = UpdateAutoRun(autoRunKeys, autoRun, keyStates[kKeyAutoRun] != 0, keyStates[kKeyQ] != 0,
                                keyStates[kKeyE] != 0, keyStates[kKeyS] != 0, slopeSliding,
                                static_cast<std::uint32_t>(nowNs / 1'000'000), autoRunReleases,
                                autoRunReleaseTimes.data());
        if (autoRun != wasRunning)
        {
            SessionLogPrintf("world: auto-run %s", autoRun ? "on" : "off");
        }
    }
    // A double tap of Q, E or S dodges; while its motion plays it moves the character.
    std::uint8_t dodgeKind = 0;
    // Filled by position, so the order of the entries is part of the meaning: the held keys are Q,
    // E, S and W, the released ones Q, E and S.
    const DodgeStepFrame dodgeFrame{
        state,
        {keyStates[kKeyQ] != 0, keyStates[kKeyE] != 0, keyStates[kKeyS] != 0, keyStates[kKeyW] != 0},
        {releasedSinceTick[kKeyQ], releasedSinceTick[kKeyE], releasedSinceTick[kKeyS]},
        jumping,
        ownSkills.movementLock.held != 0,
        ownMountReach.has_value(),
        slopeSliding,
        ownYaw_,
        camera.yaw};
    // Called in each tick that gets this far, with a flag that says whether a dodge is allowed, so
    // it sees the key releases also while the character is dead, held still or moved by force.
    const std::optional<Vec3> dodge =
        dodges.update(dodgeFrame, !isDead && movable && !forced, dtc, nowNs, level, dodgeKind);
    // Cleared only after both auto-run and the dodge have read them. A press shorter than a tick
    // shows up nowhere but here, and clearing earlier would lose it.
    autoRunReleases = 0;
    releasedSinceTick.fill(0);
    if (anyKey)
    {
        // A held key ends the automatic walks in each tick, so a walk begun by a click while the
        // key is down does not survive the next step.
        endWalksAndApproaches();
        // Once per press: a held key would repeat the request until the server answers.
        if (!lastAnyKey_)
        {
            RequestStandIfSitting(state);
        }
    }
    lastAnyKey_ = anyKey;

    WorldStep step;
    // Starting from the present yaw and the camera's heading means that a step nobody fills in
    // turns neither the character nor the camera.
    step.facing = ownYaw_;
    step.heading = camera.yaw;
    bool approached = false;
    bool forcedStep = false;
    // A forced movement needs a living, movable and standing character. If one of these fails, the
    // branches below run with the blanked keys instead.
    if (forced && !isDead && movable && ownPose(state) == 0)
    {
        endWalksAndApproaches();
        std::optional<Vec3> leader;
        if (forcedMovement.kind == ForcedMoveKind::Follow)
        {
            if (autoRun)
            {
                autoRun = false;
                SessionLogPrintf("world: auto-run off");
            }
            WorldView v = view(state, navigation);
            WorldFrameLock lock(state.mutex);
            // The view is built before the lock and the leader looked up inside it. A leader who
            // is not in view leaves the place empty, and ForcedMovementStep has to manage without
            // it.
            leader = WorldEntityPosition(v, forcedMovement.followId);
        }
        const ForcedStep forcedMove = ForcedMovementStep(forcedMovement, ownPosition_, ownYaw_, leader,
                                                         ForcedMoveSpeed(level, walking) * dtc, dtc);
        step.move = forcedMove.move;
        if (forcedMove.yaw)
        {
            ownYaw_ = *forcedMove.yaw;
            step.facing = ownYaw_;
        }
        // Marks the step as the effect's own, so that the hold test further down does not cancel
        // it: the same movement lock both forces the movement and forbids the character's own.
        forcedStep = true;
    }
    else if (isDead)
    {
        // Death ends what would otherwise go on by itself after a revival: the attack, the pending
        // target, the drop and ground walks, auto-run and a charge.
        ClearPendingAction(attack);
        pendingTarget.clear();
        approachingDrop = false;
        clickMoving = false;
        autoRun = false;
        ownCharge.active = false;
    }
    else if (movable)
    {
        // The automatic movements come first while no key is down; a step of theirs ends
        // auto-run.
        if (!anyKey)
        {
            if (const std::optional<Vec3> move = autoMoveStep(
                    state, navigation, FastMoveRunSpeed(WorldStepSpeed(level, walking), walking, ownFastMove),
                    dtc, nowNs))
            {
                step.move = *move;
                // An automatic step of zero length, such as standing in reach of the monster, does
                // not count as an approach and leaves auto-run on. A step with movement switches
                // it off and also skips the key and auto-run movement below.
                approached = MovementIsNonZero(step);
                if (approached && autoRun)
                {
                    autoRun = false;
                    SessionLogPrintf("world: auto-run off");
                }
            }
        }
        if (!approached && (anyKey || autoRun))
        {
            MovementKeys input = keys;
            // Auto-run works as a held forward key, except while a strafe key is down: then the
            // character moves sideways alone, and forward again once auto-run is still on without
            // the strafe.
            input.forward = keys.forward || (autoRun && !keys.strafeLeft && !keys.strafeRight);
            step = WorldMovementStep(input, level, walking, camera.yaw, dtc);
            // The plain step is worked out first and then adjusted for the mount from the same
            // inputs, so both calls have to be given the same keys, level and frame time.
            step = MountedMovementAdjust(step, true, input, level, walking, camera.yaw, dtc, ownMount);
            // A running step goes at the granted fast speed when that is higher.
            const float own = MountedMoveSpeed(level, walking, ownMount);
            const float fast = FastMoveRunSpeed(own, walking, ownFastMove);
            // Scales the finished step instead of computing it again. With an own speed of 4 and a
            // granted one of 6 the x and z parts grow by 1.5, and the direction stays. Steps of
            // another kind than 0 keep their speed.
            if (step.kind == 0 && fast > own)
            {
                step.move[0] *= fast / own;
                step.move[2] *= fast / own;
            }
            const bool mountedSpeed = ownMount.mounted && MovementIsNonZero(step);
            if (mountedSpeed && !mountedSpeedNoted)
                SessionLogPrintf("world: mounted movement at %.1f units a second",
                                 static_cast<double>(MountedMoveSpeed(level, walking, ownMount)));
            // Stays set while the character is mounted, also through stops, so the speed is logged
            // once per ride. Dismounting clears it.
            mountedSpeedNoted = mountedSpeed || (mountedSpeedNoted && ownMount.mounted);
        }
        if (dodge)
        {
            // A dodge replaces whatever the keys or the automatic walk asked for, along with the
            // kind that goes to the server as the movement flag.
            step.move = *dodge;
            step.kind = dodgeKind;
        }
        // A charge skill runs the character to its target.
        if (const std::optional<Vec3> charge = stepCharge(state, dtc))
        {
            // Comes last and so wins over the dodge, the keys and the walks. stepCharge may have
            // turned the character, and the facing is read afterwards for that reason.
            step.move = *charge;
            step.facing = ownYaw_;
        }
    }

    // Turning: the camera turns with the character's steering heading.
    if (anyKey || autoRun)
    {
        // The remainder lies between minus and plus half a turn. From a yaw of 3.1 to -3.1 the
        // plain difference is -6.2, but the result is about 0.083: a small turn onwards instead of
        // nearly a full one back.
        const float turn = std::remainder(step.heading - camera.yaw, kTwoPi);
        if (turn != 0.0f)
        {
            // Turns the camera's offset from its focus around the vertical axis, keeping distance
            // and height. A quarter turn takes an offset of (0, 5) in x and z to (5, 0), the same
            // sense in which the yaw grows.
            const float c = std::cos(turn);
            const float s = std::sin(turn);
            const float ox = camera.position[0] - camera.focus[0];
            const float oz = camera.position[2] - camera.focus[2];
            camera.position[0] = camera.focus[0] + ox * c + oz * s;
            camera.position[2] = camera.focus[2] + oz * c - ox * s;
        }
        camera.yaw = step.heading;
        // The camera heading is taken in any case, the character's yaw only when it can move, so a
        // character fixed in place is not turned by its steering.
        if (movable)
        {
            ownYaw_ = step.facing;
        }
    }

    // A holding skill keeps the character where its holder leads it.
    if (ownSkills.movementLock.held != 0 && !forcedStep && MovementIsNonZero(step))
    {
        // Only the ground plane is stopped; the physics below still lets a held character fall.
        // heldBySkill keeps the message to one per hold and is cleared when the lock's count is
        // back at 0.
        step.move[0] = step.move[2] = 0.0f;
        if (!heldBySkill)
            SessionLogPrintf("skills: held by the skill of %u", ownSkills.movementLock.holderId);
        heldBySkill = true;
    }
    else if (ownSkills.movementLock.held == 0)
    {
        heldBySkill = false;
    }
    // A mount's body stays out of walls, not only the rider.
    if (mountBody && ownMountReach && navigation && MovementIsNonZero(step))
    {
        // The mount's length lies along the facing, so the test needs the yaw already updated by
        // the turning above. LimitMountedMove gets the map's collision as a callback and returns
        // the permitted x and z parts.
        const Vec3 facing{std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)};
        const std::array<float, 2> limited =
            LimitMountedMove(ownPosition_, facing, step.move, *ownMountReach,
                             [navigation](const Vec3& start, const Vec3& move) { return navigation->collide(start, move).position; });
        const bool shortened = limited[0] != step.move[0] || limited[1] != step.move[2];
        if (shortened && !mountLimited)
            SessionLogPrintf("world: mounted move stopped before a wall at %.1f %.1f %.1f",
                             static_cast<double>(ownPosition_[0]), static_cast<double>(ownPosition_[1]),
                             static_cast<double>(ownPosition_[2]));
        // Remembered so that riding against the same wall is logged once, until a move passes
        // unshortened.
        mountLimited = shortened;
        step.move[0] = limited[0];
        step.move[2] = limited[1];
    }

    // The physics frame: falling, the jump, sliding down steep ground, the map's walls and
    // the ground and floor limits. Without a map the character only moves on the plane.
    const Vec3 from = ownPosition_;
    // From here on ownPosition_ changes; from keeps the place before the physics, against which
    // contact and distance walked are measured.
    if (navigation)
    {
        Vec3 position = ownPosition_;
        Vec3 movement = step.move;
        // followSlope changes physics in place, so the slide can only be recognised by comparing
        // it with this copy.
        const CharacterPhysicsState before = physics;
        const PhysicsResult result = navigation->followSlope(position, movement, dtc, physics);
        ownPosition_ = result.position;
        // Sliding counts from the moment the flag goes up, and afterwards for as long as the count
        // of slope frames grows. The result blocks strafing, jumping and sitting from the next
        // tick on.
        const bool slid = (before.sliding == 0 && physics.sliding != 0) || physics.slopeFrames > before.slopeFrames;
        if (slid && !slopeSliding)
        {
            SessionLogPrintf("world: sliding down a slope at %.1f %.1f %.1f", static_cast<double>(ownPosition_[0]),
                             static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]));
        }
        if (!slid && slopeSliding)
        {
            SessionLogPrintf("world: slope slide ended at %.1f %.1f %.1f", static_cast<double>(ownPosition_[0]),
                             static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]));
        }
        slopeSliding = slid;
        noteContact(step.move, from, MovementIsNonZero(step));
        // In the air: the ground is below the feet by more than a small step down.
        const bool aloft = physics.onCollision == 0 &&
                           ownPosition_[1] > navigation->groundHeight(ownPosition_[0], ownPosition_[2]) + 0.9f + 0.3f;
        // A rising character is in a jump and is not reported as falling. airborne_ is updated
        // after both messages, since each of them is about the change.
        if (aloft && !airborne_ && physics.rising == 0)
        {
            SessionLogPrintf("world: falling at %.1f %.1f %.1f", static_cast<double>(ownPosition_[0]),
                             static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]));
        }
        if (!aloft && airborne_)
        {
            SessionLogPrintf("world: landed at %.1f %.1f %.1f", static_cast<double>(ownPosition_[0]),
                             static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]));
        }
        airborne_ = aloft;
        // The physics owns the end of a jump: RequestJump sets rising, and jumping goes false in
        // the tick in which the physics has put it back to 0.
        jumping = physics.rising != 0;
    }
    else
    {
        // Without a map nothing brings the character down, so the height is kept and a jump is
        // ended at once.
        ownPosition_ = {ownPosition_[0] + step.move[0], ownPosition_[1], ownPosition_[2] + step.move[2]};
        jumping = false;
    }
    const float moved = std::hypot(ownPosition_[0] - from[0], ownPosition_[2] - from[2]);
    const float intended = std::hypot(step.move[0], step.move[2]);
    // The small allowance keeps rounding from counting as a blocked step. The counter goes up by
    // one per tick, however much of the step was lost.
    if (intended > moved + 0.000001f)
    {
        ++report_.world.world_blocked_steps;
    }
    report_.world.world_distance_walked += moved;

    const bool moving = MovementIsNonZero(step);
    const std::uint8_t moveFlag = moving ? step.kind : 0;
    // A record is due at once for a start, a stop, a switch between walking and running, or
    // another kind of step while moving. A change of heading alone is not among them and travels
    // with the next periodic record.
    const bool changed =
        moving != lastMoving || (moving && (walking != lastWalking || moveFlag != lastMoveFlag));
    // approached says that an automatic walk made this step, yet it ended without movement, for
    // instance because a hold cancelled it. The stop is then not queued as a change.
    const bool stopEndsApproach = !moving && lastMoving && approached;
    lastMoving = moving;
    lastWalking = walking;
    lastMoveFlag = moveFlag;
    report_.world.world_final_position = ownPosition_;

    // Runs after the position is final and before the own movement record is queued, so what the
    // callback queues under the state goes ahead of this tick's record.
    if (between)
    {
        between();
    }
    queueMovement(state, changed && !stopEndsApproach, moving, walking, moveFlag, nowNs);

    // The camera follows the position and yaw of this tick, so it comes after the physics. The
    // ladder test comes last; it queues its own stop record, which must follow the movement record
    // queued above.
    stepCamera(state, navigation, dtc);
    tryEnterLadder(state, !isDead, nowNs);
    RequestNearbyDetails(state, dtc);
}

// Gathers the camera keys, lets the camera take its step and compares the result with the values
// from before, for the messages and for the options. Both the ordinary step and the ladder climb
// call it after the position is settled.
void WorldFrame::stepCamera(WorldState& state, const Navigation* navigation, float dtc)
{
    CameraFrameInput input;
    input.ownPosition = ownPosition_;
    input.ownYaw = ownYaw_;
    input.ownPose = ownPose(state);
    input.pageUp = keyStates[kKeyPageUp] != 0;
    input.pageDown = keyStates[kKeyPageDown] != 0;
    input.left = keyStates[kKeyLeft] != 0;
    input.right = keyStates[kKeyRight] != 0;
    input.up = keyStates[kKeyUp] != 0;
    input.down = keyStates[kKeyDown] != 0;
    input.f9 = keyStates[kKeyF9] != 0;
    input.f10 = keyStates[kKeyF10] != 0;
    // A ladder climb is the area movement: the camera keys wait for its end.
    input.areaMovementActive = climbActive;
    // The zoom reaches further in a taller window.
    if (report_.render.height != 0)
        input.clientHeight = static_cast<std::int32_t>(report_.render.height);
    // Copies taken before the step; the resting and at-rest tests below are nothing but a
    // comparison with them.
    const Vec3 before = camera.position;
    const Vec3 drawnEyeBefore = camera.drawnEye;
    const Vec3 drawnFocusBefore = camera.drawnFocus;
    // The options keep which camera is chosen: F9 clears the choice, F10 flips it.
    CharacterOptionState* options = characterOptions ? characterOptions() : nullptr;
    if (options)
    {
        // The options are the master copy: the choice and the sensitivity are written into the
        // camera before its step, and a choice changed by F9 or F10 during the step is written
        // back afterwards. Without options the camera keeps its own choice.
        camera.alternative = options->cameraToggle();
        // The mouse look turns as fast as the options' sensitivity asks.
        camera.mouseSensitivity = options->applied().user.mouseSensitivity;
    }
    StepOriginalCamera(camera, navigation, input, dtc);
    if (options && camera.alternative != options->cameraToggle())
    {
        if (camera.alternative)
            options->flipCameraToggle();
        else
            options->clearCameraToggle();
        SessionLogPrintf("world: camera %s",
                         camera.alternative ? "free to look around" : "behind the character");
    }
    // A tilt held until the camera rests (on the ground, or at its steepest) is told once: a
    // frame's step covers at most a tenth of a second, so how long the key must be held to get
    // there depends on the frame rate, and whoever holds it waits for this rather than a time.
    const bool tilting = (input.up != input.down) && !input.left && !input.right && dtc > 0.0f;
    // Resting means that a tilt key is down and the camera nevertheless moved less than 0.0001 on
    // each axis. Without the tilt condition a camera that simply stands still would count as
    // having reached its limit.
    const bool resting = tilting && std::abs(camera.position[0] - before[0]) < 1e-4f &&
                         std::abs(camera.position[1] - before[1]) < 1e-4f &&
                         std::abs(camera.position[2] - before[2]) < 1e-4f;
    if (resting && !cameraTiltAtLimit_)
    {
        SessionLogPrintf("world: camera tilt at its limit (%s)", input.down ? "down" : "up");
    }
    // Updated while tilting and when both tilt keys are up. With a tilt key down together with
    // left or right the old value is kept, so adding a turn at the limit does not bring the
    // message a second time.
    if (tilting || !(input.up || input.down))
    {
        cameraTiltAtLimit_ = resting;
    }
    // Logged on the change only: cameraWasObstructed_ holds what was told last.
    if (camera.obstructed != cameraWasObstructed_)
    {
        SessionLogPrintf(camera.obstructed ? "world: camera stopped at a wall" : "world: camera clear of walls");
        cameraWasObstructed_ = camera.obstructed;
    }
    // The drawn camera glides after the eye for a while after every move. The first step that
    // leaves it where it was is told once: from then on the window shows the world standing
    // still around the character until the character or the camera moves again, and whoever
    // must point at something drawn in it waits for this rather than a time.
    if (dtc > 0.0f)
    {
        constexpr float kStill = 1e-3f;
        const auto near = [](const Vec3& a, const Vec3& b) {
            return std::abs(a[0] - b[0]) < kStill && std::abs(a[1] - b[1]) < kStill && std::abs(a[2] - b[2]) < kStill;
        };
        // Both the drawn eye and the drawn focus have to stand still. During a turn around the
        // character the focus may already rest while the eye still glides, and the other way round
        // during a walk.
        const bool still = near(camera.drawnEye, drawnEyeBefore) && near(camera.drawnFocus, drawnFocusBefore);
        if (still && !cameraAtRest_)
        {
            SessionLogPrintf("world: camera at rest");
        }
        cameraAtRest_ = still;
    }
}

namespace
{

// Whether another player in view should be asked about (0x0301): it came within 60 units and
// the shared request timer has run down (it is set to 0.05 s then). Moving 60 units or more
// away lets the next approach ask again; the player's state frame marks it noticed too.
bool PlayerDetailsDue(NearbyPlayer& player, float distance, float& requestTimer)
{
    constexpr float kNoticeDistance = 60.0f;
    // Leaving the range clears the notice, which is what allows another request on the next
    // approach. Inside it, one request is enough.
    if (distance >= kNoticeDistance)
    {
        player.proximityNotice = false;
        return false;
    }
    // The exact comparison with zero works because RequestNearbyDetails holds the timer at 0.0
    // with std::max. A timer that was left to run below zero would never match.
    if (player.proximityNotice || requestTimer != 0.0f)
        return false;
    requestTimer = 0.05f;
    player.proximityNotice = true;
    return true;
}

// A details request names its character or monster by its id, four bytes low first.
WorldPacket DetailsRequest(std::uint16_t opcode, std::uint32_t id)
{
    // Id 0x01020304 goes out as the bytes 04 03 02 01. Shifting instead of copying memory gives
    // this order on any machine.
    WorldPacket request;
    request.opcode = opcode;
    for (int i = 0; i < 4; ++i)
        request.payload.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    return request;
}

} // namespace

// Asks for the details of players and monsters that have come near. The player timer is set again
// inside the loop by PlayerDetailsDue, so one player is asked about per 0.05 seconds and the
// others wait for a later tick. Player requests go to the front of the outgoing queue and monster
// requests to its end.
void WorldFrame::RequestNearbyDetails(WorldState& state, float seconds)
{
    monsterDetailsTimer = std::max(0.0f, monsterDetailsTimer - seconds);
    playerDetailsTimer = std::max(0.0f, playerDetailsTimer - seconds);
    WorldFrameLock lock(state.mutex);
    for (auto& [id, player] : state.nearbyCharacters.characters)
    {
        if (id == state.nearbyCharacters.ownId)
            continue;
        // A distance in all three axes, so a player far above or below is not near even at the
        // same spot of the map.
        const float distance =
            std::hypot(player.x - ownPosition_[0], player.y - ownPosition_[1], player.z - ownPosition_[2]);
        if (PlayerDetailsDue(player, distance, playerDetailsTimer))
            state.outgoingPackets.push_front(DetailsRequest(kOpcodePlayerDetails, id));
    }
    for (auto& [key, entity] : state.nearbyEntities.entities)
    {
        if (key.first != kEntityMonster)
        {
            continue;
        }
        Vec3 at{};
        const std::optional<DrawnPlacement> placed =
            drawn != nullptr ? drawn->entityPlacement(kEntityMonster, key.second) : std::nullopt;
        if (placed)
        {
            at = placed->position;
        }
        else
        {
            const auto [x, z] = EntityMapPosition(entity);
            // A monster that is not drawn has no known height; taking the own one makes the
            // vertical part of the distance zero.
            at = {x, ownPosition_[1], z};
        }
        const float distance = std::hypot(at[0] - ownPosition_[0], at[1] - ownPosition_[1], at[2] - ownPosition_[2]);
        if (state.nearbyEntities.needsDetails(key.second, distance, monsterDetailsTimer))
        {
            state.outgoingPackets.push_back(DetailsRequest(kOpcodeMonsterDetails, key.second));
        }
    }
}

// Turns the present place and yaw into a movement record. It does so at once for a change and
// otherwise at most once per kMovementRecordIntervalNs while moving; a standing character without
// a change sends nothing. It reads ownPosition_ and ownYaw_ directly, so it has to run after the
// physics and the turning.
void WorldFrame::queueMovement(WorldState& state, bool changed, bool moving, bool walking, std::uint8_t moveFlag,
                               std::int64_t nowNs)
{
    if (!changed && !(moving && nowNs - lastMovementQueuedAt >= kMovementRecordIntervalNs))
    {
        return;
    }
    MovementRecord record;
    record.stopped = moving ? 0 : 1;
    record.walking = walking ? 1 : 0;
    record.heading = MovementHeadingDegrees({std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)});
    record.x = ownPosition_[0];
    record.height = ownPosition_[1];
    record.z = ownPosition_[2];
    record.movementFlag = moveFlag;
    record.airborneBits = airborneBits();
    record.kind = 0;
    {
        WorldFrameLock lock(state.mutex);
        if (state.ownStatus.dead)
        {
            // A dead character has nothing left to report: the records still waiting are dropped
            // and this one is not added.
            state.movementQueue.clear();
        }
        else if (!state.movementQueue.empty() && state.movementQueue.back().kind == 0 &&
                 state.movementQueue.back().stopped == 0 && moving)
        {
            // A stalled worker keeps only the newest moving record.
            state.movementQueue.back() = record;
        }
        else
        {
            // Reached by stops and by the first moving record after another kind. Stops and jumps
            // are appended and not overwritten by later movement, since each of them is an event
            // and not just a newer place.
            PushMovement(state, record);
        }
    }
    // Set for the replaced and the dropped record too, so the interval runs from the last attempt.
    lastMovementQueuedAt = nowNs;
    if (changed || (moving && nowNs - lastMovementLoggedAt_ >= kMovementLogIntervalNs))
    {
        // Starts, stops and turns, and a moving character's place once a second.
        lastMovementLoggedAt_ = nowNs;
        SessionLogPrintf("world: %s at %.1f %.1f %.1f, heading %u", moving ? "moving" : "stopped",
                         static_cast<double>(record.x), static_cast<double>(record.height),
                         static_cast<double>(record.z), static_cast<unsigned>(record.heading));
    }
}

// Starts a jump if the character stands free: not jumping, sliding, climbing, sitting or dead. It
// queues a record of kind 1 and sets physics.rising, from which the physics frame makes the actual
// rise. ownPose locks the mutex itself and is therefore asked before the lock.
void WorldFrame::RequestJump(WorldState& state, std::int64_t nowNs)
{
    if (jumping || slopeSliding || climbActive || ownPose(state) != 0)
    {
        return;
    }
    WorldFrameLock lock(state.mutex);
    if (state.ownStatus.dead)
    {
        return;
    }
    // The revision tells one jump from the next. Wrapping round to an old number would make a new
    // jump look like one already shown, so running out is an error and not a wrap.
    if (jumpRevision == std::numeric_limits<std::uint64_t>::max())
    {
        throw std::runtime_error("World jump animation revision overflow");
    }
    MovementRecord record;
    record.stopped = 1;
    record.walking = walkMode ? 1 : 0;
    record.heading = MovementHeadingDegrees({std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)});
    record.x = ownPosition_[0];
    record.height = ownPosition_[1];
    record.z = ownPosition_[2];
    // Read before jumping is set below, so the record carries the bits of the moment before the
    // leap.
    record.airborneBits = airborneBits();
    record.kind = 1;
    PushMovement(state, record);
    jumping = true;
    physics.rising = 1;
    ++jumpRevision;
    SessionLogPrintf("world: jump at %.1f %.1f %.1f", static_cast<double>(record.x), static_cast<double>(record.height),
                     static_cast<double>(record.z));
    // With movement counted as ended, a key that is still held makes the next movement a change,
    // and its record follows the jump at once instead of waiting for the interval.
    lastMoving = false;
    lastMovementQueuedAt = nowNs;
}

// Asks to stand when sitting and to sit when standing idle. It only leaves a request in the state,
// a 0 for standing or a 1 for sitting together with a set flag; the pose itself changes when
// ownSitState does.
void WorldFrame::ToggleSitStand(WorldState& state)
{
    if (jumping || slopeSliding)
    {
        return;
    }
    // Asked before the lock, since ownPose takes the same mutex and a second lock by this thread
    // would hang.
    const std::uint8_t pose = ownPose(state);
    WorldFrameLock lock(state.mutex);
    if (state.ownStatus.dead)
    {
        return;
    }
    if (pose == kPoseSitting)
    {
        state.sitStandRequest = {0, true};
    }
    // A character whose cast's hand effect still runs does not sit down. An ended one does not
    // hold it: the own entry stays for as long as the character is in the world, so counting it
    // would keep a character that once cast on its feet for good. Nor does one on the move (its
    // own motion code is not 0); the server's last emote answer, which is never taken back, does
    // not count.
    else if (const auto hands = skillEffects.handEffectStates.find(state.ownCharacterId);
             pose == 0 && !lastMoving &&
             (hands == skillEffects.handEffectStates.end() || !hands->second.active))
    {
        state.sitStandRequest = {1, true};
    }
}

// The movement keys call this on the first tick of a press, so walking off from a sitting pose
// first asks to stand. It does nothing when the character is not sitting.
void WorldFrame::RequestStandIfSitting(WorldState& state)
{
    if (slopeSliding || ownPose(state) != kPoseSitting)
    {
        return;
    }
    WorldFrameLock lock(state.mutex);
    if (!state.ownStatus.dead)
    {
        state.sitStandRequest = {0, true};
    }
}

// Queues one attack request if the monster is still the same living instance and the character is
// alive, and turns the character to it. Otherwise it ends the pending attack and returns false, so
// that the caller does not record a blow.
bool WorldFrame::RequestBasicAttack(WorldState& state, const WorldTarget& target)
{
    {
        WorldFrameLock lock(state.mutex);
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, target.id);
        // The serial is compared as well as the id, since an id can come to stand for another
        // monster while the attack is pending.
        const bool live = monster != nullptr && monster->serial == target.modelKey && !monster->dead;
        if (live && !state.ownStatus.dead)
        {
            state.outgoingPackets.push_back(MakeMonsterAttackRequest(target.id));
            ++report_.player.combat_attack_requests;
        }
        else
        {
            ClearPendingAction(attack);
            return false;
        }
    }
    // Placed after the lock block because monsterAt locks again. The request has gone out by now,
    // and the turn is left out when no place is known.
    if (const std::optional<Vec3> at = monsterAt(state, target.id))
    {
        const float dx = (*at)[0] - ownPosition_[0];
        const float dz = (*at)[2] - ownPosition_[2];
        // On the very same spot atan2(0, 0) would give 0 and swing the character to positive z, so
        // the yaw stays as it is.
        if (dx != 0.0f || dz != 0.0f)
        {
            ownYaw_ = std::atan2(dx, dz);
        }
    }
    return true;
}

// Begins the action on the chosen target without sending a blow. A player target goes to
// promotePendingTarget, a monster becomes the pending attack with the bare reach; autoMoveStep
// then walks there and stepPendingAttack strikes. Itself, a dead character, a dead monster or one
// without an instance tag starts nothing.
void WorldFrame::AttackCurrentTarget(WorldState& state)
{
    if (targets.current && targets.current->kind == kTargetPlayer)
    {
        bool own = false;
        {
            WorldFrameLock lock(state.mutex);
            own = targets.current->id == state.ownCharacterId || state.ownStatus.dead;
        }
        if (!own)
            promotePendingTarget();
        return;
    }
    if (!targets.current || targets.current->kind != kTargetMonster)
    {
        return;
    }
    const TargetKey key = KeyOf(*targets.current);
    WorldFrameLock lock(state.mutex);
    const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, key.id);
    if (monster == nullptr || monster->serial != key.instanceTag || monster->dead || state.ownStatus.dead ||
        key.instanceTag == 0)
    {
        return;
    }
    attack.setMonsterTarget(key);
    attackReach = kBasicAttackReach;
}

// The distance at which the present target can be acted on: the pending action's own reach if the
// attack is on this target, which may be a skill's, else the bare reach. Empty for targets that
// are no monster and when either side is dead.
std::optional<float> WorldFrame::currentTargetReach(WorldState& state) const
{
    if (!targets.current || targets.current->kind != kTargetMonster)
    {
        return std::nullopt;
    }
    const TargetKey key = KeyOf(*targets.current);
    {
        WorldFrameLock lock(state.mutex);
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, key.id);
        if (monster == nullptr || monster->dead || state.ownStatus.dead)
        {
            return std::nullopt;
        }
    }
    if (attack.engaged && attack.target == key)
    {
        return attackReach;
    }
    return kBasicAttackReach;
}

std::optional<WorldTarget> WorldFrame::selectedTarget() const
{
    if (!targets.current)
    {
        return std::nullopt;
    }
    return WorldTargetOf(*targets.current);
}

std::optional<WorldTarget> WorldFrame::attackingTarget() const
{
    if (!attack.engaged)
    {
        return std::nullopt;
    }
    return WorldTarget{static_cast<std::uint32_t>(attack.target.kind), attack.target.id, attack.target.instanceTag};
}

namespace
{

// Kind in the upper half, id in the lower: kind 1 with id 5 gives 0x0000000100000005. The step
// through an unsigned 32-bit value keeps a negative kind from spreading its sign bits, and the
// same key serves the name cache and the nameplate cache.
std::uint64_t TargetNameKey(std::int32_t kind, std::uint32_t id)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)) << 32) | id;
}

std::atomic<std::uint64_t> nameplateTextSerials{0};

} // namespace

// Numbers start at 1, which leaves 0 free to mean a name without a serial, as fillNameplates uses
// it. Only uniqueness counts, so no ordering with other memory is needed.
std::uint64_t NextNameplateTextSerial()
{
    return nameplateTextSerials.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Rebuilds the list of possible targets from the state and hands it to the target state, which
// keeps or drops the current one. Names are not copied each frame: a long name moves from the
// cache in targetNames_ into its candidate and is taken back here at the next refresh. Each name
// carries a serial that changes with the text, by which readers can tell an unchanged name.
void WorldFrame::refreshTargets(WorldState& state)
{
    // Distances to a place that is not a number mean nothing, so the list of the last refresh is
    // left as it is.
    if (!std::isfinite(ownPosition_[0]) || !std::isfinite(ownPosition_[1]) || !std::isfinite(ownPosition_[2]))
    {
        return;
    }
    // Last frame's names come back from the list they were lent to.
    for (TargetCandidate& kept : targets.candidates)
    {
        if (kept.name.empty())
            continue;
        const auto found = targetNames_.find(TargetNameKey(kept.kind, kept.id));
        // The text is taken back only if it still sits in the very memory that was lent. A name
        // that was replaced or copied in the meantime fails the address test, and the entry is
        // filled again from its source below.
        if (found != targetNames_.end() && !found->second.held && found->second.lent == kept.name.data())
        {
            found->second.wide.swap(kept.name);
            found->second.held = true;
        }
    }
    // Entries touched in this refresh are stamped with the round. Starting the count of distinct
    // names at zero lets the end of the refresh see whether the cache holds any left over.
    const std::uint64_t round = ++targetNameRound_;
    std::size_t namesSeen = 0;
    const auto lend = [](TargetNameCache& entry) -> std::u16string
    {
        // The capacity of an empty string is what fits inside the object itself. Names up to that
        // length are copied, since a move would copy their characters anyway and no lasting
        // address could be remembered for them.
        static const std::size_t kLocalRoom = std::u16string().capacity();
        if (entry.wide.size() <= kLocalRoom)
        {
            entry.lent = nullptr;
            return entry.wide;
        }
        // The address has to be noted before the move, for afterwards the entry no longer has the
        // text. held set to false says that the text is out on loan.
        entry.lent = entry.wide.data();
        entry.held = false;
        return std::move(entry.wide);
    };
    // The name under the candidate's key, converted again only when its source changed.
    const auto nameFromUtf8 =
        [this, round, &lend, &namesSeen](std::int32_t kind, std::uint32_t id, const std::string& source)
    {
        TargetNameCache& entry = targetNames_[TargetNameKey(kind, id)];
        namesSeen += entry.seen != round ? 1 : 0;
        entry.seen = round;
        // A name that was not given back counts as missing, even with the same source, and is made
        // again with a new serial. Comparing the kept UTF-8 text spares the conversion in the
        // usual case.
        if (!entry.held || !entry.fromUtf8 || entry.utf8 != source)
        {
            entry.wide = Utf8ToWideText(source);
            entry.utf8 = source;
            entry.fromUtf8 = true;
            entry.serial = NextNameplateTextSerial();
        }
        entry.held = true;
        return std::pair{lend(entry), entry.serial};
    };
    const auto nameFromWide =
        [this, round, &lend, &namesSeen](std::int32_t kind, std::uint32_t id, const std::u16string& source)
    {
        TargetNameCache& entry = targetNames_[TargetNameKey(kind, id)];
        namesSeen += entry.seen != round ? 1 : 0;
        entry.seen = round;
        // The same check for names that are already wide. An entry last filled from UTF-8 is not
        // reused even if the texts agree, because its stored source belongs to the other way of
        // filling it.
        if (!entry.held || entry.fromUtf8 || entry.wide != source)
        {
            entry.wide = source;
            entry.utf8.clear();
            entry.fromUtf8 = false;
            entry.serial = NextNameplateTextSerial();
        }
        entry.held = true;
        return std::pair{lend(entry), entry.serial};
    };
    // Gathered into the room of an earlier refresh's list; a monster is the candidate of kind
    // kTargetMonster.
    std::vector<TargetCandidate> list = targets.takeRoom();
    {
        WorldFrameLock lock(state.mutex);
        // Room for each entity, each player and the own character, which is added last, so the
        // list does not grow step by step under the lock.
        list.reserve(state.nearbyEntities.entities.size() + state.nearbyCharacters.characters.size() + 1);
        for (const auto& [key, entity] : state.nearbyEntities.entities)
        {
            if (entity.dead)
            {
                continue;
            }
            TargetCandidate& candidate = list.emplace_back();
            const bool monster = key.first == kEntityMonster;
            candidate.kind = monster ? kTargetMonster : kTargetNpc;
            candidate.id = key.second;
            candidate.instanceTag = entity.serial;
            const auto [x, z] = EntityMapPosition(entity);
            // The table knows no height for entities, so they start at the character's own; a
            // drawn placement, where there is one, replaces the whole point.
            candidate.position = {x, ownPosition_[1], z};
            if (drawn != nullptr)
            {
                if (const std::optional<DrawnPlacement> placed = drawn->entityPlacement(key.first, key.second))
                {
                    candidate.position = placed->position;
                }
            }
            if (monster)
            {
                // The monster's type is an index into the table. Both a type beyond its end and an
                // entry with an empty name lead to the common name for unknown monsters.
                const std::u16string* listed =
                    monsters && entity.type < monsters->size() ? &(*monsters)[entity.type].name : nullptr;
                if (listed != nullptr && !listed->empty())
                    std::tie(candidate.name, candidate.nameSerial) =
                        nameFromWide(candidate.kind, candidate.id, *listed);
                else
                    std::tie(candidate.name, candidate.nameSerial) =
                        nameFromUtf8(candidate.kind, candidate.id, unknownMonsterName);
            }
        }
        for (const auto& [id, player] : state.nearbyCharacters.characters)
        {
            TargetCandidate& candidate = list.emplace_back();
            candidate.kind = kTargetPlayer;
            candidate.id = id;
            candidate.position = {player.x, player.y, player.z};
            std::tie(candidate.name, candidate.nameSerial) = nameFromUtf8(kTargetPlayer, id, player.name);
        }
        // The own character is a candidate too, at its present place and without a name, since a
        // player may choose itself as the target of a skill.
        TargetCandidate& own = list.emplace_back();
        own.kind = kTargetPlayer;
        own.id = state.ownCharacterId;
        own.position = ownPosition_;
    }
    // The names of entities no longer near are forgotten (when any are left over).
    if (targetNames_.size() != namesSeen)
        std::erase_if(targetNames_, [round](const auto& entry) { return entry.second.seen != round; });
    std::size_t finite = 0;
    for (TargetCandidate& candidate : list)
    {
        // The hook has the last word on a monster's place, as it has in monsterAt. It is called
        // here, outside the lock, so that it may take the lock itself.
        if (candidate.kind == kTargetMonster && monsterPosition)
        {
            if (const std::optional<Vec3> at = monsterPosition(candidate.id))
            {
                candidate.position = *at;
            }
        }
        // A place the server sent that is not a number cannot be targeted; the refresh would
        // refuse the whole list for it.
        const Vec3& p = candidate.position;
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
        {
            // Moves the good entries together at the front in their old order. The address test
            // avoids moving an entry onto itself, which could empty its name.
            if (&list[finite] != &candidate)
                list[finite] = std::move(candidate);
            ++finite;
        }
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(finite), list.end());
    // A player target that left the list stays while the state still knows the character.
    if (targets.refresh(std::move(list), ownPosition_,
                        [&state](const TargetCandidate& kept) { return IsRefreshableCharacter(state, kept); }))
    {
        ++targetChanges;
        ++report_.player.target_invalidations;
    }
    report_.player.target_candidates_maximum =
        std::max<std::uint64_t>(report_.player.target_candidates_maximum, targets.candidates.size());
}

// Looks after the chosen monster: it drops the target when it is gone or too far away, and
// otherwise repeats the selection to the server when monsterHandOver_ says it is due. With no
// monster chosen that timer is forgotten, so the next choice starts afresh.
void WorldFrame::upkeepTarget(WorldState& state, std::int64_t nowNs)
{
    if (!targets.current || targets.current->kind != kTargetMonster)
    {
        monsterHandOver_.forget();
        return;
    }
    // A copy, because clearCurrent below removes the original while the message still needs its id
    // and distance.
    const TargetCandidate target = *targets.current;
    bool stale = false;
    {
        WorldFrameLock lock(state.mutex);
        // A monster whose death has been shown is only waiting to leave the table.
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, target.id);
        const bool inTable = monster != nullptr && !monster->deathQueued;
        stale = TargetIsStale(target.kind, inTable, target.distance);
        // The server keeps the selection only while it hears of it; it is told again, not every frame.
        if (!stale && !selectionHandOverHeld && monsterHandOver_.due(nowNs))
        {
            state.pendingMonsterSelection = MonsterSelection{0, target.id, target.instanceTag};
        }
    }
    if (stale && targets.clearCurrent())
    {
        ++targetChanges;
        ++report_.player.target_invalidations;
        monsterHandOver_.forget();
        SessionLogPrintf("world: target %u dropped, %.1f away", static_cast<unsigned>(target.id), target.distance);
    }
}

// Starts the walk to a drop that still lies there and ends the ground walk, the attack, the
// pending target and auto-run. stepDropApproach does the walking and sends the pick-up request on
// arrival, so nothing goes to the server yet.
void WorldFrame::approachDrop(std::uint32_t id)
{
    if (drops.find(id) == nullptr)
    {
        return;
    }
    pickupTarget = id;
    approachingDrop = true;
    clickMoving = false;
    ClearPendingAction(attack);
    pendingTarget.clear();
    autoRun = false;
    SessionLogPrintf("world: walking to drop %u", id);
}

void WorldFrame::approachNearestDrop()
{
    if (const std::optional<std::uint32_t> id = NearestDrop(drops, ownPosition_[0], ownPosition_[2]))
    {
        approachDrop(*id);
        return;
    }
    SessionLogPrintf("world: no drop within reach of the pick-up key");
}

// Sends a ray from the pointer into the map and begins a walk to the point it hits, giving up the
// other automatic actions. It returns false, with everything left as it was, when there is no map
// or ray, the ray hits nothing or the point is unusable; the caller can then treat the click
// differently.
bool WorldFrame::moveToClickedGround(const Navigation* navigation, const std::optional<WorldRay>& ray)
{
    if (navigation == nullptr || !ray)
    {
        return false;
    }
    Vec3 direction = ray->direction;
    const ObstructionResult hit = navigation->castRay(ray->origin, direction);
    if (hit.hit == 0 || !IsSafeVector(hit.point))
    {
        return false;
    }
    moveTarget = hit.point;
    clickMoving = true;
    approachingDrop = false;
    ClearPendingAction(attack);
    pendingTarget.clear();
    if (endNpcApproach)
    {
        endNpcApproach();
    }
    if (showMoveMarker)
    {
        showMoveMarker(hit.point);
    }
    SessionLogPrintf("world: walking to the ground at %.1f %.1f %.1f", static_cast<double>(hit.point[0]),
                     static_cast<double>(hit.point[1]), static_cast<double>(hit.point[2]));
    return true;
}

// One frame of the walk to the clicked point. On arrival the flag is cleared but the move is still
// returned, so the last short piece of the way is covered in the same tick.
std::optional<Vec3> WorldFrame::stepClickMove(float speed, float dtc)
{
    const ApproachResult approach = ApproachStep(ownPosition_, moveTarget, dtc, speed);
    if (!approach.arrived || approach.distance > 1e-7f)
    {
        ownYaw_ = approach.heading;
    }
    if (approach.arrived)
    {
        clickMoving = false;
        SessionLogPrintf("world: reached the clicked ground at %.1f %.1f", static_cast<double>(moveTarget[0]),
                         static_cast<double>(moveTarget[2]));
    }
    return approach.move;
}

std::optional<Vec3> WorldFrame::autoMoveStep(WorldState& state, const Navigation* navigation, float speed,
                                             float dtc, std::int64_t nowNs)
{
    // First match: the drop walk, the pending attack, the player interaction, the NPC approach,
    // the clicked ground.
    if (approachingDrop)
    {
        // Each of these branches returns what its action gives, even an empty result. In the tick
        // in which a drop is reached or an attack ends, the walks further down therefore do not
        // run; they get their turn in the next tick.
        return stepDropApproach(state, speed, dtc);
    }
    if (attack.engaged)
    {
        return stepPendingAttack(state, navigation, speed, dtc, nowNs);
    }
    if (pendingTarget.valid)
    {
        return stepPendingTarget(state, navigation, speed, dtc,
                                 static_cast<std::uint32_t>(nowNs / 1'000'000));
    }
    if (npcApproachStep)
    {
        // The callback gives the move and the yaw together, and both are applied only when it has
        // a step. Without one the clicked ground is still tried below.
        if (const std::optional<std::pair<Vec3, float>> npcStep = npcApproachStep(selectedTarget(), speed, dtc))
        {
            ownYaw_ = npcStep->second;
            return npcStep->first;
        }
    }
    if (clickMoving)
    {
        return stepClickMove(speed, dtc);
    }
    return std::nullopt;
}

// Ends the walks and pending actions but not auto-run, which the movement keys control by their
// own rules in UpdateAutoRun. step calls it in each tick with a key down and during a forced
// movement.
void WorldFrame::endWalksAndApproaches()
{
    ClearPendingAction(attack);
    pendingTarget.clear();
    approachingDrop = false;
    clickMoving = false;
    if (endNpcApproach)
    {
        endNpcApproach();
    }
}

// Drops belong to the map being left, so the list and the automatic pick-up's timers are cleared
// along with the walks that aim at places on it. Auto-run ends too, and the character does not run
// on by itself at its arrival.
void WorldFrame::leaveMap()
{
    drops.clear();
    ResetSlotTable64(autoLoot);
    approachingDrop = false;
    clickMoving = false;
    ClearPendingAction(attack);
    pendingTarget.clear();
    autoRun = false;
}

// A figure drawn without its model carries its name where a standing player's is.
constexpr float kStandInNameHeight = 2.0f;
// How far from the character the chosen monster's name still shows (the target bar's reach).
constexpr float kMonsterNameReach = 100.0f;

namespace
{

// The motion facts of a record whose model is shown; none while it stands in (or without a record).
const EntityMotionFacts* ShownMotionFacts(const EntityModelRecord* record)
{
    return record != nullptr && record->shown ? record->motion.get() : nullptr;
}

const EntityMotionFacts* ShownMotionFacts(const EntityModelRecords& records, const EntityKey& key)
{
    const auto found = records.find(key);
    return ShownMotionFacts(found != records.end() ? &found->second : nullptr);
}

float MonsterNameHeightOf(const EntityMotionFacts* facts)
{
    if (facts == nullptr || !facts->monster)
        return kStandInNameHeight;
    try
    {
        return MonsterNameHeight(facts->nameHeight, facts->monster->sizeClass);
    }
    catch (const std::runtime_error&)
    {
        // The loader keeps model heights within range; a height outside it stands in.
        return kStandInNameHeight;
    }
}

// facts: the NPC's own (ShownMotionFacts of its key); monsters carry their id whatever they show.
// The name is labelled in place; without staff labels it stays as it is.
void LabelStaffName(bool staffLabels, std::int32_t targetKind, std::uint32_t id, std::u16string& name,
                    const EntityMotionFacts* facts)
{
    if (!staffLabels)
        return;
    if (targetKind == kTargetMonster)
        name = IdLabel(name, id);
    else if (targetKind == kTargetNpc && facts != nullptr && facts->npcActor)
        name = TypeLabel(name, facts->npcActor->table, facts->npcActor->ordinal);
}

} // namespace

float WorldFrame::monsterNameHeight(std::uint32_t id) const
{
    const auto found = models.records.find(EntityKey{kEntityMonster, id});
    return monsterNameHeight(found != models.records.end() ? &found->second : nullptr);
}

// Returns the height from the record's own cache and works it out again when the record shows
// other motion facts.
float WorldFrame::monsterNameHeight(const EntityModelRecord* record)
{
    const EntityMotionFacts* facts = ShownMotionFacts(record);
    if (facts == nullptr)
        return kStandInNameHeight;
    // The facts' address is the key of the cache. The record keeps a shared hold on the facts it
    // computed from, so their memory is not freed and the same address cannot come to mean
    // different facts.
    if (record->nameHeightFacts.get() != facts)
    {
        record->nameHeight = MonsterNameHeightOf(facts);
        record->nameHeightFacts = record->motion;
    }
    return record->nameHeight;
}

// Labels a single name outside the nameplate list. The model records are searched only for an NPC
// with staff labels on, since a monster's label needs nothing but its id.
std::u16string WorldFrame::staffName(std::int32_t targetKind, std::uint32_t id, std::u16string name) const
{
    const EntityMotionFacts* facts = staffLabels && targetKind == kTargetNpc
                                         ? ShownMotionFacts(models.records, EntityKey{kEntityNpc, id})
                                         : nullptr;
    LabelStaffName(staffLabels, targetKind, id, name, facts);
    return name;
}

std::vector<EntityNameplateView>
WorldFrame::entityNameplates(const std::function<std::optional<Vec3>(const EntityKey&)>& drawnAt) const
{
    std::vector<EntityNameplateView> plates;
    entityNameplates(drawnAt, plates);
    return plates;
}

// An empty function means that no drawn places are known: each plate then takes the candidate's
// own position. The second parameter of the lambdas is a place for a search hint, which these two
// do not need.
void WorldFrame::entityNameplates(const std::function<std::optional<Vec3>(const EntityKey&)>& drawnAt,
                                  std::vector<EntityNameplateView>& plates) const
{
    if (drawnAt)
        fillNameplates([&drawnAt](const EntityKey& key, std::size_t&) { return drawnAt(key); }, plates);
    else
        fillNameplates([](const EntityKey&, std::size_t&) { return std::optional<Vec3>{}; }, plates);
}

void WorldFrame::entityNameplatesDrawnBy(const WorldActors* actors, std::vector<EntityNameplateView>& plates) const
{
    if (actors == nullptr)
    {
        fillNameplates([](const EntityKey&, std::size_t&) { return std::optional<Vec3>{}; }, plates);
        return;
    }
    const ActorViews& drawnActors = actors->actors();
    // Searches the drawn actors starting from the place at which this entity was found last, kept
    // for it in actorAt. In a list that hardly changes this finds most actors without a full
    // search. An actor that is not drawn gives an empty result and falls back to the candidate's
    // position.
    fillNameplates(
        [&drawnActors](const EntityKey& key, std::size_t& at) -> std::optional<Vec3>
        {
            const auto found = FindFromPlace(drawnActors, key, at);
            if (found == drawnActors.end())
                return std::nullopt;
            const std::array<float, 3> p = found->second.position();
            return Vec3{p[0], p[1], p[2]};
        },
        plates);
}

// Writes one plate for each named monster and NPC among the candidates. The plates refer to texts
// that live in the candidates and in nameplateTexts_, so they are good until the next
// refreshTargets or the next fill, whichever comes first, and must not be kept beyond that.
template <typename DrawnAt>
void WorldFrame::fillNameplates(const DrawnAt& drawnAt, std::vector<EntityNameplateView>& plates) const
{
    // The list keeps its room from frame to frame; its texts are views of the candidates' names
    // and of the labels and titles kept for each entity, so no text is copied here.
    std::size_t used = 0;
    std::size_t textsSeen = 0;
    const std::uint64_t round = ++nameplateRound_;
    for (const TargetCandidate& candidate : targets.candidates)
    {
        if (candidate.kind != kTargetMonster && candidate.kind != kTargetNpc)
        {
            continue;
        }
        const bool monster = candidate.kind == kTargetMonster;
        const EntityKey key{monster ? kEntityMonster : kEntityNpc, candidate.id};
        // The entry collects what was worked out for this entity in earlier frames: search hints,
        // NPC facts, title and label. The round stamp, as in refreshTargets, counts distinct
        // entries so that leftovers can be found at the end.
        NameplateTexts& texts = nameplateTexts_[TargetNameKey(candidate.kind, candidate.id)];
        if (texts.seen != round)
            ++textsSeen;
        texts.seen = round;
        // One look-up serves the height and the staff label; a monster's height is the one its
        // record keeps for its motion facts.
        const auto found = FindFromPlace(models.records, key, texts.recordAt);
        const EntityModelRecord* record = found != models.records.end() ? &found->second : nullptr;
        const EntityMotionFacts* facts = ShownMotionFacts(record);
        // What an NPC's nameplate takes from its facts is read once for the facts it has: facts
        // do not change, so the same facts give the same actor, name and height.
        if (!monster && texts.npcFacts.get() != facts)
        {
            // Holding the facts themselves keeps the address comparison above honest: while they
            // are held, no other facts can appear at the same address.
            texts.npcFacts = facts != nullptr ? record->motion : nullptr;
            texts.npcActor = facts != nullptr && facts->npcActor;
            // Cleared before the attempt, so a height that throws leaves it false. Such an NPC
            // stands with the height of 2 and gets neither the stored name nor a title below.
            texts.npcHeightKnown = false;
            if (texts.npcActor)
            {
                const NpcActor& actor = *facts->npcActor;
                texts.npcTable = actor.table;
                texts.npcOrdinal = actor.ordinal;
                texts.npcName = actor.name;
                try
                {
                    // The model-free NPC is model 55; the table is the NPC's type.
                    texts.npcHeight =
                        NpcNameHeight(actor.modelNumber, actor.table, actor.modelNumber, facts->nameHeight);
                    texts.npcHeightKnown = true;
                }
                catch (const std::runtime_error&)
                {
                    // The loader keeps model heights within range; a height outside it stands in.
                }
            }
        }
        if (used == plates.size())
            plates.emplace_back();
        EntityNameplateView& plate = plates[used];
        // Plates are reused from the last frame, so each field is written again here; a title or a
        // selection of the entity that had this slot before would otherwise show through.
        plate.name = candidate.name;
        plate.nameSerial = candidate.nameSerial;
        plate.title = {};
        plate.titleSerial = 0;
        plate.monster = false;
        plate.id = 0;
        plate.nameShown = true;
        plate.selected = false;
        float height = kStandInNameHeight;
        if (monster)
        {
            try
            {
                height = monsterNameHeight(record);
            }
            catch (const std::runtime_error&)
            {
                // The loader keeps model heights within range; a height outside it stands in.
            }
        }
        else if (texts.npcActor && texts.npcHeightKnown)
        {
            height = texts.npcHeight;
            // The candidate of an NPC comes without a name, and the one from its facts takes its
            // place. Its serial is renewed only when the facts change, so readers see the same
            // text as unchanged from frame to frame.
            if (plate.name.empty())
            {
                plate.name = texts.npcName;
                if (texts.npcNameFacts != record->motion)
                {
                    texts.npcNameFacts = record->motion;
                    texts.npcNameSerial = NextNameplateTextSerial();
                }
                plate.nameSerial = texts.npcNameSerial;
            }
            if (npcTitle)
                try
                {
                    // A title depends on the NPC's table and ordinal and on the map, so a change
                    // of any of the three asks for it again.
                    if (!texts.titleKept || texts.titleTable != texts.npcTable ||
                        texts.titleOrdinal != texts.npcOrdinal || texts.titleMap != mapId)
                    {
                        // Marked as not kept until all parts are stored. If npcTitle throws, the
                        // flag stays false and half-filled values are not taken for a finished
                        // title in the next frame.
                        texts.titleKept = false;
                        texts.title = npcTitle(texts.npcTable, texts.npcOrdinal);
                        texts.titleSerial = NextNameplateTextSerial();
                        texts.titleTable = texts.npcTable;
                        texts.titleOrdinal = texts.npcOrdinal;
                        texts.titleMap = mapId;
                        texts.titleKept = true;
                    }
                    plate.title = texts.title;
                    plate.titleSerial = texts.titleSerial;
                }
                catch (const std::runtime_error&)
                {
                    // A title that cannot be made is left off; it is asked for again next frame.
                }
        }
        if (plate.name.empty())
        {
            // used has not been advanced, so the next candidate overwrites this slot and no empty
            // plate is left in the list.
            continue;
        }
        if (staffLabels)
        {
            // A label uses the table and ordinal only for an NPC whose facts are known. The -1
            // pair stands for all other cases, so the label is made again when an NPC's facts
            // arrive or go.
            const bool npcLabel = !monster && texts.npcActor;
            const std::int32_t table = npcLabel ? texts.npcTable : -1;
            const std::int32_t ordinal = npcLabel ? texts.npcOrdinal : -1;
            // A name with a serial is known by it; one without is compared.
            const bool sourceChanged = plate.nameSerial != 0
                                           ? texts.sourceSerial != plate.nameSerial
                                           : texts.sourceSerial != 0 || texts.source != plate.name;
            if (!texts.labelKept || texts.labelTable != table || texts.labelOrdinal != ordinal ||
                sourceChanged)
            {
                texts.labelKept = false;
                // The source is stored before plate.name is pointed at the labelled text below.
                // Afterwards the unlabelled name could no longer be compared with the next
                // frame's.
                texts.source.assign(plate.name);
                texts.sourceSerial = plate.nameSerial;
                texts.labelled.assign(plate.name);
                LabelStaffName(staffLabels, candidate.kind, candidate.id, texts.labelled, facts);
                texts.labelledSerial = NextNameplateTextSerial();
                texts.labelTable = table;
                texts.labelOrdinal = ordinal;
                texts.labelKept = true;
            }
            plate.name = texts.labelled;
            plate.nameSerial = texts.labelledSerial;
        }
        plate.monster = monster;
        plate.id = candidate.id;
        if (monster)
        {
            const TargetCandidate* current = targets.current ? &*targets.current : nullptr;
            plate.selected =
                current != nullptr && current->kind == kTargetMonster && current->id == candidate.id;
            const float dx = candidate.position[0] - ownPosition_[0],
                        dz = candidate.position[2] - ownPosition_[2];
            // The chosen monster shows its name up to 100 units away on the ground plane, so one
            // at 60 in x and 80 in z is just within it. Any other monster shows its name only
            // under the pointer.
            plate.nameShown = plate.selected ? std::sqrt(dx * dx + dz * dz) <= kMonsterNameReach
                                             : hoveredMonster && *hoveredMonster == candidate.id;
        }
        // The height is added to the drawn place where there is one, so the name moves with the
        // figure and not with the last known table position.
        const Vec3 at = drawnAt(key, texts.actorAt).value_or(candidate.position);
        plate.position = {at[0], at[1] + height, at[2]};
        ++used;
    }
    // Cuts off the plates that an earlier, longer list left behind.
    plates.resize(used);
    // The texts of entities no longer near are forgotten (when any are left over).
    if (nameplateTexts_.size() != textsSeen)
        std::erase_if(nameplateTexts_, [round](const auto& entry) { return entry.second.seen != round; });
}

std::vector<DropDrawRecord> WorldFrame::dropDrawList() const
{
    // Most frames have no landed drop: the quests' wants are asked only when one is there.
    const std::map<std::uint32_t, GroundDrop>& all = drops.drops();
    if (std::none_of(all.begin(), all.end(), [](const auto& entry) { return entry.second.landed(); }))
        return {};
    // The quest list is asked for only when the smart loot aid is on and a source is set;
    // otherwise an empty list marks nothing as wanted.
    const std::vector<std::uint16_t> wanted =
        lootAids.smartLoot && questWantedItems ? questWantedItems() : std::vector<std::uint16_t>{};
    return BuildDropDrawList(drops, lootAids, dropItems, wanted, ownPosition_[0], ownPosition_[2]);
}

// One frame of the walk to the chosen drop. Within pick-up range it queues the request and ends
// the walk without waiting for the answer, which updateDrops handles when it comes. If the drop
// has gone meanwhile, the walk ends quietly.
std::optional<Vec3> WorldFrame::stepDropApproach(WorldState& state, float speed, float dtc)
{
    const GroundDrop* drop = drops.find(pickupTarget);
    if (drop == nullptr)
    {
        approachingDrop = false;
        return std::nullopt;
    }
    if (InPickupRange(*drop, ownPosition_[0], ownPosition_[2]))
    {
        {
            WorldFrameLock lock(state.mutex);
            state.outgoingPackets.push_back(BuildPickupRequest(pickupTarget));
        }
        approachingDrop = false;
        SessionLogPrintf("world: pick-up asked for drop %u", pickupTarget);
        return std::nullopt;
    }
    const ApproachResult approach = ApproachStep(ownPosition_, {drop->x, drop->y, drop->z}, dtc, speed);
    if (!approach.arrived || approach.distance > 1e-7f)
    {
        ownYaw_ = approach.heading;
    }
    return approach.move;
}

// Applies a tick's news about drops: new ones, removed ones, pick-up replies, party and raid loot
// and gains. The queues are taken under the lock in one go and worked through after it, so
// parsing, logging and sounds do not hold up others who need the state.
void WorldFrame::updateDrops(WorldState& state, const Navigation* navigation, float dt, std::uint64_t nowMs)
{
    // Optional, so that they can be declared outside the lock block, filled inside it and still
    // live for the loops below.
    std::optional<TakenQueue<std::deque<WorldPacket>>> appeared;
    std::optional<TakenQueue<std::deque<std::uint32_t>>> removed;
    std::optional<TakenQueue<std::deque<WorldPacket>>> replies;
    std::optional<TakenQueue<std::deque<WorldPacket>>> gains;
    std::vector<std::pair<MemberLootNotice, std::string>> memberLoot;
    std::uint32_t money = 0;
    {
        WorldFrameLock lock(state.mutex);
        appeared.emplace(takenQueues_.dropsAppeared, state.groundDropsAdded);
        removed.emplace(takenQueues_.dropsRemoved, state.groundDropsRemoved);
        replies.emplace(takenQueues_.pickupReplies, state.dropPickups);
        gains.emplace(takenQueues_.dropGains, state.dropNotices);
        money = state.ownStatus.money;
        // A member's loot keeps the name the party or raid list has now; one who left is dropped.
        for (const WorldPacket& frame : state.partyLootNotices)
        {
            const MemberLootNotice notice = ParseMemberLoot(frame);
            // Raid and party keep separate member lists, and the notice itself says which one its
            // id belongs to.
            const PartyMember* member = notice.raid ? state.raidRoster.findMember(notice.memberId)
                                                    : state.party.findMember(static_cast<std::int32_t>(notice.memberId));
            if (member)
                memberLoot.emplace_back(notice, member->name);
        }
        state.partyLootNotices.clear();
    }
    // Without a map the drops come to lie at height 0.
    const auto ground = [navigation](float x, float z) { return navigation ? navigation->groundHeight(x, z) : 0.0f; };
    for (const WorldPacket& frame : *appeared)
    {
        const GroundDrop drop = ParseDropAppeared(frame);
        if (drops.add(drop, ground))
        {
            SessionLogPrintf("world: drop %u of type %u at %.1f %.1f", drop.id, drop.itemType,
                             static_cast<double>(drop.x), static_cast<double>(drop.z));
        }
    }
    // Removals are applied after the arrivals, so a drop that appeared and vanished within one
    // tick ends up removed. The other order would leave it lying there. A walk to a removed drop
    // ends with it.
    for (const std::uint32_t id : *removed)
    {
        drops.remove(id);
        if (approachingDrop && pickupTarget == id)
        {
            approachingDrop = false;
        }
    }
    for (const WorldPacket& frame : *replies)
    {
        const PickupReply reply = ParsePickupReply(frame);
        const PickupResult result = ShowPickupResult(reply, dropItems);
        if (result.sound)
        {
            combat.feedback.PlayUiSound(*result.sound, 1.0f);
        }
        if (result.line)
        {
            lootChatLines.push_back(*result.line);
        }
        // Gold has its own amount and is logged with the money read under the lock above; other
        // replies log the item type or the error code in the same place.
        if (reply.success && reply.itemType == kGoldItemType)
        {
            SessionLogPrintf("world: picked up %u gold, money %u", reply.goldAmount, money);
        }
        else
        {
            SessionLogPrintf("world: pick-up answered %s (code %u)", reply.success ? "with an item" : "with a refusal",
                             reply.success ? reply.itemType : reply.errorCode);
        }
    }
    for (const auto& [notice, name] : memberLoot)
    {
        if (std::optional<LootChatLine> line = BuildMemberLootLine(notice, name, dropItems))
        {
            lootChatLines.push_back(std::move(*line));
            SessionLogPrintf("world: %s member %u picked up item %u/%u", notice.raid ? "raid" : "party",
                             notice.memberId, notice.itemType, notice.itemIndex);
        }
    }
    for (const WorldPacket& frame : *gains)
    {
        const auto [first, second] = ParseGainNotice(frame);
        for (LootChatLine& line : BuildGainNotices(first, second))
        {
            lootChatLines.push_back(std::move(line));
        }
    }
    // Comes after the removals, so a drop that is already gone is not asked for, and before the
    // drops' own step.
    autoPickup(state, nowMs);
    // The step is held between 0 and 0.1 seconds, so after a pause of two seconds a falling drop
    // moves on by a tenth and does not jump to its end.
    for (const std::int32_t sound : drops.update(std::clamp(dt, 0.0f, 0.1f), lootAids, dropItems))
    {
        combat.feedback.PlayUiSound(sound, 1.0f);
    }
}

// Lets the automatic pick-up choose one drop in range and asks for it. The readiness test comes
// first, so the quest list and the bags are looked at only when a request could go out.
void WorldFrame::autoPickup(WorldState& state, std::uint64_t nowMs)
{
    // Nothing is picked up while the player is busy: a window or prompt holds the input, an
    // NPC's or a stall's windows are open, a quick-slot skill waits or the actions are locked.
    bool busy = (pickupBusy && pickupBusy()) || attack.skillPending || playerActionLocked();
    if (!autoLoot.ready(autoLootMode, busy, nowMs))
    {
        return;
    }
    // Asked before the world's lock: the quest data is read when first asked.
    const std::vector<std::uint16_t> wanted = questWantedItems ? questWantedItems() : std::vector<std::uint16_t>{};
    // busy is completed under the lock with death and sitting. It is then passed on to choose,
    // which makes the decision with the full picture.
    WorldFrameLock lock(state.mutex);
    // The flags that keep the character from jumping keep it from picking up too.
    busy = busy || state.ownStatus.dead || state.ownSitState != 0;
    if (!state.inventory.initialized)
    {
        return;
    }
    // Bags 1 up to the bag level's count (level + 2, at most 5) with an empty slot take any item.
    const std::size_t bags = std::min<std::size_t>(state.inventory.bagLevel + 2u, 5u);
    bool freeSlot = false;
    for (std::size_t bag = 1; bag <= bags && !freeSlot; ++bag)
    {
        for (const InventoryItem& item : state.inventory.groups[bag])
        {
            freeSlot = freeSlot || !item.occupied;
        }
    }
    // Without a free slot an item still fits on a stack of its own kind below the stack limit.
    const auto stackRoom = [&](std::uint16_t key, std::uint8_t limit)
    {
        for (std::size_t bag = 1; bag <= bags; ++bag)
        {
            for (const InventoryItem& item : state.inventory.groups[bag])
            {
                if (item.occupied && item.key() == key && item.count < limit)
                {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<AutoLootCandidate> candidates;
    for (const auto& [id, drop] : drops.drops())
    {
        if (!drop.landed() || !InPickupRange(drop, ownPosition_[0], ownPosition_[2]))
        {
            continue;
        }
        AutoLootCandidate candidate;
        candidate.id = id;
        // A free slot is enough for a drop about which nothing is known. The look for a stack with
        // room needs the item's stack limit and is therefore made only when its facts are there.
        candidate.room = freeSlot;
        if (const std::optional<DropItemFacts> facts = dropItems ? dropItems(drop.itemKey()) : std::nullopt)
        {
            candidate.gradeClass = ItemGradeClass(facts->grade);
            candidate.room = freeSlot || stackRoom(drop.itemKey(), facts->stackLimit);
        }
        // Gold is marked separately, since it is no item for the bags and its choice need not
        // depend on their room.
        candidate.gold = drop.itemType == kGoldItemType;
        candidate.wanted = std::find(wanted.begin(), wanted.end(), drop.itemKey()) != wanted.end();
        candidates.push_back(candidate);
    }
    if (const std::optional<std::uint32_t> chosen = autoLoot.choose(autoLootMode, busy, candidates, nowMs))
    {
        state.outgoingPackets.push_back(BuildPickupRequest(*chosen));
        SessionLogPrintf("world: automatic pick-up asked for drop %u", *chosen);
    }
}

WorldFrame::TargetCandidateLists WorldFrame::CollectTargetCandidates(WorldState& state)
{
    // Splits the last refreshed candidates into monsters that may be attacked and players whom the
    // rules allow as targets. The own character drops out because it is looked up among the nearby
    // ones; a player who has left since the refresh drops out the same way.
    TargetCandidateLists lists;
    WorldFrameLock lock(state.mutex);
    for (const TargetCandidate& candidate : targets.candidates)
    {
        if (candidate.kind == kTargetMonster)
        {
            // A monster the world already knows as dead is no target.
            const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, candidate.id);
            if (monster == nullptr || !monster->dead)
                lists.monsters.push_back(candidate);
        }
        else if (candidate.kind == kTargetPlayer)
        {
            // A player of the other side, the one whose challenge was taken, or the duel's
            // opponent; a character whose side is not known yet counts as the own side.
            const auto player = state.nearbyCharacters.characters.find(candidate.id);
            if (player == state.nearbyCharacters.characters.end())
            {
                continue;
            }
            const bool sameSide = player->second.faction.value_or(ownFaction) == ownFaction;
            const bool duelOpponent =
                state.duelState.isOpponent(candidate.id, state.duelState.markedInArea(candidate.id), 2);
            if (TargetFilterPasses(sameSide, candidate.id, state.duelChallenge.phase,
                                   state.duelChallenge.otherId, duelOpponent))
            {
                lists.players.push_back(candidate);
            }
        }
    }
    return lists;
}

void WorldFrame::TabTarget(WorldState& state)
{
    pickNextTarget(state, true);
}

bool WorldFrame::TargetNearestForAttack(WorldState& state)
{
    return pickNextTarget(state, false);
}

// Picks the next target for Tab, or the nearest one for an attack without a target, by the same
// choice. endPendingAction is the difference: Tab ends a running attack, while the attack key does
// not. It returns false when neither list offers anything.
bool WorldFrame::pickNextTarget(WorldState& state, bool endPendingAction)
{
    const TargetCandidateLists lists = CollectTargetCandidates(state);
    const TabTargetPick pick = NextTabTarget(ownPosition_, targets.current, lists.monsters, lists.players);
    // If both picks are set, the player is selected second and remains the target.
    for (const std::optional<TargetKey>& key : {pick.monster, pick.player})
    {
        if (!key)
            continue;
        if (endPendingAction)
            ClearPendingAction(attack);
        targets.select(*key);
    }
    if (!pick.monster && !pick.player)
    {
        SessionLogPrintf("world: tab found no target");
        return false;
    }
    const TargetCandidate& chosen = *targets.current;
    ++report_.player.target_selections;
    SessionLogPrintf("world: target chosen by tab, kind %d id %u at %.1f", chosen.kind, chosen.id, chosen.distance);
    if (chosen.kind == kTargetMonster)
    {
        WorldFrameLock lock(state.mutex);
        // Only a monster is announced as the selection; the target itself is kept on this side for
        // players too.
        state.pendingMonsterSelection = MonsterSelection{0, chosen.id, chosen.instanceTag};
    }
    return true;
}

// Carries a pending attack or skill through one frame: checks that the target still stands, walks
// or turns to it, and sends the blow or the skill when its phase comes. A move is returned in the
// approach phase only, so the character stands still for everything else.
std::optional<Vec3> WorldFrame::stepPendingAttack(WorldState& state, const Navigation* navigation,
                                                  float speed, float dtc, std::int64_t nowNs)
{
    if (!attack.engaged)
    {
        return std::nullopt;
    }
    // The pending action belongs to the chosen target. Choosing another one, or losing it, ends
    // the action here in the next frame.
    if (!targets.current || !(KeyOf(*targets.current) == attack.target))
    {
        ClearPendingAction(attack);
        return std::nullopt;
    }
    // engage decides whether the engage packet is due for this monster; it goes out ahead of the
    // first blow, because the phase is only looked at further down.
    if (attack.engage(attack.target.id))
    {
        WorldFrameLock lock(state.mutex);
        state.outgoingPackets.push_back(WorldPacket{kOpcodeEngageTarget, {}});
    }
    bool inRange = false;
    // Also turns the character as it walks. The move is worked out before the phase is known and
    // is thrown away unless the phase turns out to be the approach.
    std::optional<Vec3> move = attackApproachStep(state, speed, dtc, inRange);
    bool gone = false;
    {
        WorldFrameLock lock(state.mutex);
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, attack.target.id);
        // A monster that left the table, died or was replaced by another instance under the same
        // id counts as gone. This is looked up again after the walk, so the decisions below rest
        // on the state as it is now.
        gone = monster == nullptr || monster->dead || monster->serial != attack.target.instanceTag;
    }
    const auto nowMs = static_cast<std::uint64_t>(nowNs / 1'000'000);
    if (inRange && !gone)
    {
        // In reach the character faces the monster, and tells the server so at most every
        // 250 ms (a running character's turn, gait 1).
        if (const std::optional<Vec3> at = monsterAt(state, attack.target.id))
        {
            const float dx = (*at)[0] - ownPosition_[0];
            const float dz = (*at)[2] - ownPosition_[2];
            if (const std::optional<std::uint8_t> motion = attack.facingTurn(dx, dz, static_cast<std::uint32_t>(nowMs), 1))
            {
                ownYaw_ = std::atan2(dx, dz);
                WorldFrameLock lock(state.mutex);
                state.outgoingPackets.push_back(MakeMovementPacket(*motion, AttackHeadingDegrees(dx, dz), ownPosition_));
            }
        }
    }
    const AttackPhase phase = attack.phase(inRange, nowMs, false, false, gone);
    // The reach goes back to the bare one with the attack, so that a skill's longer reach is not
    // inherited by the next basic attack.
    if (gone)
    {
        ClearPendingAction(attack);
        attackReach = kBasicAttackReach;
        return std::nullopt;
    }
    if (phase == AttackPhase::UseSkill)
    {
        // In the skill's reach: the skill the walk was for goes out; a held gate tries again
        // next frame.
        const LearnedSkill* skill = ownSkills.learnedInSlot(attack.skillSlot);
        const SkillLevel* definition = skill != nullptr && skillTables
                                           ? FindSkillDefinition(*skillTables, skill->skillId, skill->level)
                                           : nullptr;
        // A skill that was forgotten or has no definition any more sends nothing, but the pending
        // skill is still finished below instead of being tried for ever.
        if (definition != nullptr)
        {
            const std::optional<Vec3> at = monsterAt(state, attack.target.id);
            if (FindSkillZone(skillZones, mapId, ownPosition_, at)
                    .refusesTargetType(SkillTargetKind(*definition)))
            {
                ownSkills.chatLines.push_back({kSkillRefusedMessage, 31, {}});
                SessionLogPrintf("world: skill %u on monster %u refused by the zone", skill->skillId,
                                 attack.target.id);
            }
            else if (skill->skillId == kItemSkillId)
            {
                // The item skill goes out as the item's use on the target.
                WorldFrameLock lock(state.mutex);
                state.outgoingPackets.push_back(BuildItemSkillRequest(0, 0, 1, attack.target.id));
                ++pendingSkillsSent;
                SessionLogPrintf("world: item skill on monster %u in reach", attack.target.id);
            }
            else if (!sendThrottledSkillRequest(state, BuildSkillUseAltRequest(skill->slot, attack.target.id),
                                                static_cast<std::uint32_t>(nowMs)))
            {
                // Leaves the pending skill as it is. The character is still in reach in the next
                // frame, so the same phase comes up again and the request is tried until the gate
                // lets it through.
                return std::nullopt;
            }
            else
            {
                ++pendingSkillsSent;
                SessionLogPrintf("world: skill %u slot %u on monster %u in reach", skill->skillId,
                                 skill->slot, attack.target.id);
            }
        }
        // Reached when the skill was sent, refused by the zone or found missing. All three use up
        // the pending skill.
        attack.finishSkill();
        attackReach = kBasicAttackReach;
        return std::nullopt;
    }
    if (phase == AttackPhase::Strike)
    {
        const WorldTarget target{static_cast<std::uint32_t>(kTargetMonster), attack.target.id,
                                 attack.target.instanceTag};
        // The zone is asked once, before the first blow. Later blows of the same attack pass by
        // this block.
        if (!attack.strikeBegun)
        {
            attack.strikeBegun = true;
            // Where the own character may not act, the first blow becomes message 316.
            const std::optional<Vec3> at = monsterAt(state, attack.target.id);
            if (FindSkillZone(skillZones, mapId, ownPosition_, at).isRestricted())
            {
                ownSkills.chatLines.push_back({kMessageBasicAttackRefused, 22, {}});
                SessionLogPrintf("world: attack on monster %u refused by the zone", attack.target.id);
                ClearPendingAction(attack);
                return std::nullopt;
            }
        }
        // No blow goes through a wall: the straight way to the monster where it stands on the
        // ground must be free. A refused blow ends the attack, so the refusal is told once.
        if (navigation != nullptr)
        {
            if (const std::optional<Vec3> at = monsterAt(state, attack.target.id))
            {
                // The character's own position lies 0.9 above the ground when it stands, so the
                // end of the line is raised by the same amount. A line to the bare ground could be
                // cut off by a small rise in front of the monster.
                const Vec3 grounded{(*at)[0], navigation->groundHeight((*at)[0], (*at)[2]) + 0.9f, (*at)[2]};
                if (!navigation->lineOfSight(ownPosition_, grounded))
                {
                    ownSkills.chatLines.push_back({kMessageWayBlocked, 31, {}});
                    combat.feedback.PlayUiSound(kWayBlockedSound, 1.0f);
                    SessionLogPrintf("world: the way to monster %u is blocked", attack.target.id);
                    ClearPendingAction(attack);
                    return std::nullopt;
                }
            }
        }
        if (RequestBasicAttack(state, target))
        {
            // The time is noted only for a blow that was really queued; the phase uses it to space
            // the blows. A refused request has ended the attack already.
            attack.lastStrike = nowMs;
            attack.hasLastStrike = true;
        }
    }
    return phase == AttackPhase::Approach ? move : std::nullopt;
}

// A click on a figure chooses it; a second click on the chosen monster attacks it, and a click on
// an NPC starts the walk to it. Nothing happens while the mouse turns the camera.
void WorldFrame::HandleWorldClick(WorldState& state, const std::optional<WorldTarget>& pick)
{
    if (camera.mouseLookActive || !pick)
    {
        // Walking to the ground point under the pointer needs the renderer's ray.
        return;
    }
    const auto candidate = std::find(clickCandidates.begin(), clickCandidates.end(), *pick);
    if (candidate == clickCandidates.end())
    {
        return;
    }
    // Each candidate serves one click per list. A second click before the next step rebuilds the
    // list finds nothing, which keeps two quick clicks within one tick from counting as an attack.
    clickCandidates.erase(candidate);
    // Compared before select changes the target; afterwards each click would look like a repeated
    // one.
    const bool again = targets.current && WorldTargetOf(*targets.current) == *pick;
    if (!again)
    {
        ClearPendingAction(attack);
        // A new choice ends the pending action first. select can still refuse, and then nothing is
        // counted or announced.
        if (!targets.select({static_cast<std::int32_t>(pick->kind), pick->id, pick->modelKey}))
        {
            return;
        }
    }
    ++report_.player.target_selections;
    SessionLogPrintf("world: target chosen, kind %u id %u%s", pick->kind, pick->id, again ? " (again: attack)" : "");
    if (pick->kind == 1)
    {
        WorldFrameLock lock(state.mutex);
        state.pendingMonsterSelection = MonsterSelection{0, pick->id, pick->modelKey};
    }
    if (again && pick->kind == 1)
    {
        AttackCurrentTarget(state);
    }
    if (pick->kind == 2 && beginNpcApproach)
    {
        // Reaching the NPC starts nothing but the talk.
        ClearPendingAction(attack);
        approachingDrop = false;
        beginNpcApproach(*pick);
    }
}

// ladderIndex points into the list that is replaced here, so a climb under way has to end with it.
void WorldFrame::loadLadders(const std::vector<WorldObjectRecord>& objects)
{
    ladders = BuildLadders(objects);
    EndLadderClimb();
}

void WorldFrame::EndLadderClimb()
{
    climbActive = false;
    climbMoved = false;
    climbDirection = 0;
}

// Queues a record with the climbing flag set while climbing, or a plain stop. It locks the mutex
// itself and reads the place and yaw as they are at the call, which tryEnterLadder relies on.
void WorldFrame::QueueClimbMovement(WorldState& state, bool stop)
{
    MovementRecord record;
    record.stopped = stop ? 1 : 0;
    record.walking = lastWalking ? 1 : 0;
    record.heading = MovementHeadingDegrees({std::sin(ownYaw_), 0.0f, std::cos(ownYaw_)});
    record.x = ownPosition_[0];
    record.height = ownPosition_[1];
    record.z = ownPosition_[2];
    record.movementFlag = 0;
    record.airborneBits = 0;
    record.moving = stop ? 0 : 1; // the climbing flag
    record.kind = 0;
    WorldFrameLock lock(state.mutex);
    PushMovement(state, record);
}

// Puts a character that stands at the end of a ladder onto it. step calls this at its very end, so
// the climb proper begins with the next tick.
void WorldFrame::tryEnterLadder(WorldState& state, bool allowed, std::int64_t nowNs)
{
    if (climbActive || !allowed)
    {
        return;
    }
    const std::optional<LadderAt> at = FindLadderAt(ladders, ownPosition_);
    if (!at)
    {
        return;
    }
    // Queued before the position and yaw change, so the server hears of a stop at the place where
    // the character really stood and not on the ladder.
    QueueClimbMovement(state, true);
    const LadderEntryPlacement entry = LadderEntry(ladders.at(at->index), at->atLowerEnd);
    ladderIndex = at->index;
    climbActive = true;
    climbMoved = false;
    climbDirection = 0;
    ownPosition_ = entry.position;
    lastClimbReportNs = nowNs;
    ownYaw_ = std::atan2(entry.facing[0], entry.facing[2]);
    if (entry.cameraEye)
    {
        camera.position = *entry.cameraEye;
    }
    camera.followed = entry.position;
    lastMoving = false;
    lastMovementQueuedAt = nowNs;
    // Clears falling, rising and sliding, so that no old motion goes on when the character leaves
    // the ladder.
    physics = CharacterPhysicsState{};
    int level = -1;
    {
        WorldFrameLock lock(state.mutex);
        if (state.ownSpeed.known)
        {
            level = state.ownSpeed.level;
        }
    }
    SessionLogPrintf("world: climbing a ladder at its %s end, at %.1f %.1f %.1f, speed level %d",
                     at->atLowerEnd ? "lower" : "upper", static_cast<double>(ownPosition_[0]),
                     static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]), level);
}

// One tick on the ladder: W climbs up, S climbs down, and the physics stays out of it. It moves
// the character, sends climbing records at intervals, ends the climb at either end and steps the
// camera itself, since step returns right after it.
void WorldFrame::stepLadderClimb(WorldState& state, const Navigation* navigation, float dtc, std::int64_t nowNs)
{
    std::uint8_t level = 255;
    {
        WorldFrameLock lock(state.mutex);
        if (state.ownSpeed.known)
        {
            level = state.ownSpeed.level;
        }
        else
        {
            // Until the server names a speed the character moves at the ordinary one.
            level = 2;
        }
    }
    const bool up = keyStates[kKeyW] != 0;
    const bool down = keyStates[kKeyS] != 0;
    // No key-binding capture runs in this client's world screen.
    const LadderStep r = StepOnLadder(ladders.at(ladderIndex), ownPosition_, up, down, false, level, dtc);
    if (r.moving)
    {
        // Once set, this stays for the whole climb, while climbDirection follows the keys from
        // tick to tick. With both keys down a moving step is told as upwards.
        climbMoved = true;
        climbDirection = up ? 1 : -1;
    }
    else
    {
        climbDirection = 0;
    }
    ownPosition_ = r.position;
    report_.world.world_final_position = ownPosition_;
    if (r.finished)
    {
        lastMovementQueuedAt = nowNs;
        EndLadderClimb();
        // With the movement counted as running, the next ordinary step without a key sees a change
        // and queues the stop that ends the climb for the server.
        lastMoving = true;
        SessionLogPrintf("world: left the ladder at %.1f %.1f %.1f", static_cast<double>(ownPosition_[0]),
                         static_cast<double>(ownPosition_[1]), static_cast<double>(ownPosition_[2]));
    }
    else if (climbMoved && nowNs - lastClimbReportNs > kClimbRecordIntervalNs)
    {
        // Sent at intervals from the first move on, also during a pause on the ladder.
        QueueClimbMovement(state, false);
        lastClimbReportNs = nowNs;
    }
    else if (!climbMoved)
    {
        // Before the first move the clock is kept at now, so the first climbing record comes a
        // full interval after the climbing starts and not at once.
        lastClimbReportNs = nowNs;
    }
    stepCamera(state, navigation, dtc);
}

} // namespace native

namespace native
{

// The skill part of a tick: learn replies, cooldowns, received skill frames, timers, the send
// gate, the revolver and at last the quick-slot presses. The state's mutex is taken in short
// blocks only, because processPackets calls back into a function that locks it.
void WorldFrame::stepSkills(WorldState& state, std::int64_t nowNs)
{
    const std::uint32_t nowMs = static_cast<std::uint32_t>(nowNs / 1'000'000);
    ownSkills.tables = skillTables.get();
    std::optional<TakenQueue<std::deque<WorldPacket>>> learnReplies;
    {
        WorldFrameLock lock(state.mutex);
        learnReplies.emplace(takenQueues_.learnReplies, state.characterValuePackets);
        // The skill window's tabs list the skills of this character.
        skillBars.skillWindow.job = state.ownStatus.classId;
        skillBars.skillWindow.characterLevel = state.ownStatus.level;
        skillBars.skillWindow.mode = state.ownStatus.summary.mode;
    }
    skillBars.skillWindow.faction = ownFaction;
    ownSkills.advanceCooldowns(nowNs);
    // Remembers each skill's rest after the cooldowns have advanced. Further down a rest that has
    // grown means that a new cooldown began in this tick.
    std::vector<std::uint32_t> before;
    for (const LearnedSkill& skill : ownSkills.learned)
        before.push_back(skill.remaining);
    for (const WorldPacket& packet : *learnReplies)
    {
        try
        {
            const std::uint32_t cost = ownSkills.applyLearnReply(packet);
            // A first byte of 0 means the skill was learned. For other replies applyLearnReply has
            // still run, but no points are taken and nothing lights up.
            if (PayloadByteAt(packet.payload, 0) == 0)
            {
                // The points the skill cost, never below none.
                std::uint32_t left = 0;
                {
                    WorldFrameLock lock(state.mutex);
                    // A skill learned lights up on the own character.
                    if (const std::optional<EntityEffectEvent> glow =
                            MakeSkillUpEffectEvent(state.ownCharacterId, PayloadByteAt(packet.payload, 0)))
                        QueueFromPeer(state.effectEvents, *glow, kPeerRecordQueueBound, "effectEvents");
                    std::uint32_t& points = state.ownStatus.freeSkillPoints;
                    // With 3 points left and a cost of 5 the result is 0. The plain unsigned
                    // subtraction would wrap round to a huge number.
                    points = points >= cost ? points - cost : 0;
                    left = points;
                }
                SessionLogPrintf("skills: learned skill %u level %u, cost %u points, %u left",
                                 PayloadU16At(packet.payload, 2), PayloadByteAt(packet.payload, 4), cost, left);
            }
        }
        catch (const std::exception&)
        {
            // A reply that is not a learn reply is skipped; the others still apply.
        }
    }
    // Both the flag and the time are kept, since a second failure may leave the flag set and
    // change only the time.
    const std::uint8_t failuresBefore = ownSkills.lastFailureSet ? 1 : 0;
    const std::uint32_t failureTime = ownSkills.lastFailureTime;
    {
        WorldFrameLock lock(state.mutex);
        ownSkills.ownGauge2 = state.ownStatus.mp;
        ownSkills.ownGauge1 = state.ownStatus.sp;
    }
    ownSkills.ownPosition = {ownPosition_[0], ownPosition_[2]};
    // Locks for each question, so it must be called without the mutex held, and it refers to the
    // state of this call. It is taken away again right after processPackets.
    ownSkills.casterPosition = [this, &state](std::uint32_t id) -> std::optional<std::array<float, 2>>
    {
        WorldFrameLock lock(state.mutex);
        if (const std::optional<Vec3> at = characterPlace(state, id))
            return std::array<float, 2>{(*at)[0], (*at)[2]};
        return std::nullopt;
    };
    ownSkills.itemCastActive = itemCastRunning && itemCastRunning();
    // Cleared before the packets are processed and read after them, so a broken item cast is
    // passed on to cancelItemCast in the tick in which it broke.
    ownSkills.itemCastBroken = false;
    const std::uint64_t brokenBefore = ownSkills.castsBrokenByHold;
    ownSkills.processPackets(skillEffects.takenFrames, state.ownCharacterId, ExtendedProtocolFlag() != 0, nowMs);
    ownSkills.casterPosition = nullptr;
    if (ownSkills.itemCastBroken && cancelItemCast)
        cancelItemCast();
    if (ownSkills.castsBrokenByHold != brokenBefore)
        SessionLogPrintf("skills: held, the cast breaks off");
    ownSkills.updateTimers(nowMs);
    // Looks whether the gate would open now, on a copy that is not written back. The gate itself
    // changes only when a request is sent; this serves the message alone.
    if (skillRequestHeldBack)
    {
        {
            WorldFrameLock lock(state.mutex);
            SkillRequestGate gate{state.combatReset.first != 0, state.combatReset.second};
            skillRequestHeldBack = !gate.tryOpen(nowMs);
        }
        if (!skillRequestHeldBack)
            SessionLogPrintf("skills: the send gate lets skill requests pass again");
    }
    // Counts the waiting advances down to zero, so several in one tick turn the revolver several
    // times and none is done twice.
    for (; ownSkills.revolverAdvances > 0; --ownSkills.revolverAdvances)
    {
        AdvanceRevolver(skillBars.revolver, quickSlots);
        SessionLogPrintf("skills: revolver turns to cell %d", skillBars.revolver.current + 1);
    }
    // Bounded by both lengths, because a learn reply may have added a skill for which no earlier
    // value was stored.
    for (std::size_t i = 0; i < ownSkills.learned.size() && i < before.size(); ++i)
    {
        const LearnedSkill& skill = ownSkills.learned[i];
        if (skill.remaining > before[i])
            SessionLogPrintf("skills: skill %u cooldown %u ms", skill.skillId, skill.remaining);
    }
    if (ownSkills.lastFailureSet && (failuresBefore == 0 || ownSkills.lastFailureTime != failureTime))
        SessionLogPrintf("skills: failure status %u", ownSkills.lastFailureStatus);
    std::vector<std::uint8_t> presses;
    // Swapped out first, so a press that arrives while these are being used goes into the empty
    // list and waits for the next tick.
    presses.swap(quickSlotPresses);
    for (const std::uint8_t cell : presses)
        useQuickSlot(state, quickSlots.barPage(0), cell, nowMs);
}

// Handles the packets and clocks of agreed duels and guild battles and of kill reports. All of it
// runs under one lock, so chat lines are only collected inside and sent after it, and the bow
// after a defeat waits for the same reason.
void WorldFrame::stepDuels(WorldState& state, float seconds)
{
    std::vector<MessageLine> lines;
    std::vector<DuelRequestLine> requestLines;
    std::vector<PartyEventLine> killLines;
    std::vector<DuelRequestLine> killDuelLines;
    bool bowAfterDefeat = false;
    {
        WorldFrameLock lock(state.mutex);
        TakenQueue frames(takenQueues_.duelFrames, state.duelPackets);
        const std::uint32_t own = state.ownCharacterId;
        // The end of an agreed duel: its sound, the music fades and the marker goes; the effects
        // bound to it end after the frame.
        const auto endChallenge = [&]
        {
            // Told as an end, whether or not a duel was under way: its sound, and the music
            // faded (nothing when none plays) with the marker cleared.
            pvp.uiSounds.push_back(109);
            pvp.fadeMusic = true;
            pvp.clearMarker = true;
            pvp.marker.reset();
            state.duelChallenge.reset();
            // Only a flag: the effects bound to the duel are ended elsewhere, after this frame.
            duelEffectsEnded = true;
        };
        const auto nameOf = [&](std::uint32_t id) -> std::string
        {
            // The own character is not looked up among the nearby ones. An id that is not in view
            // gives an empty name, which several cases below use as the sign that the person is
            // not known.
            if (id == own)
                return state.ownName;
            const auto found = state.nearbyCharacters.characters.find(id);
            return found != state.nearbyCharacters.characters.end() ? found->second.name : std::string();
        };
        // Turns the outcome of a match step into chat lines, messages and music changes. Notices,
        // kill reports and the match's own clock all go through it, so an end has the same
        // consequences whichever of them brought it.
        const auto take = [&](DuelStep step)
        {
            lines.insert(lines.end(), step.lines.begin(), step.lines.end());
            if (step.started)
                SessionLogPrintf("duel: match against %u started", state.duelState.opponentId);
            if (step.countdown)
                SessionLogPrintf("duel: countdown %d", *step.countdown);
            if (step.warning)
                SessionLogPrintf("duel: left the area");
            if (step.fightBegins)
                SessionLogPrintf("duel: fight begins");
            if (step.ended)
            {
                // Its effects stay: only a kill report ends those that do not outlast a fight.
                SessionLogPrintf("duel: match ended");
                // Its music fades and its marker goes, whichever notice ended it.
                pvp.fadeMusic = true;
                pvp.clearMarker = true;
                pvp.marker.reset();
                pvp.playMusic = false;
            }
            // A character the notice told out of the match no longer counts as in its area.
            if (step.remember && std::erase(state.duelState.inArea, *step.remember) != 0)
                SessionLogPrintf("duel: character %u out of the match", *step.remember);
            // Beaten, the own character bows out (the emote of basic action 13).
            if (step.ownDefeat)
                bowAfterDefeat = true;
        };
        for (const WorldPacket& packet : frames)
        {
            switch (packet.opcode)
            {
            case 0x2503:
            {
                const DuelArea area = ReadDuelArea(packet);
                // The match gets the places of the players in view at its start, from which it can
                // tell who stands in its area.
                std::vector<DuelNearby> nearby;
                for (const auto& [id, character] : state.nearbyCharacters.characters)
                    nearby.push_back({id, character.x, character.z});
                // The battle's marker goes to its point unless the point is not a place on the map.
                if (state.duelState.start(area.x, area.z, area.opponentId, nearby, own) && std::isfinite(area.x) &&
                    std::isfinite(area.z) && std::fabs(area.x) <= 1'000'000.0f && std::fabs(area.z) <= 1'000'000.0f)
                {
                    pvp.marker = std::array<float, 2>{area.x, area.z};
                    pvp.guildMarker = true;
                    pvp.clearMarker = false;
                }
                break;
            }
            case 0x2504:
                state.duelState.setFightFlag();
                break;
            case 0x2505:
                // An empty packet counts as 0 here. In the duel reply below it counts as 255
                // instead, because there 255 is the one value that does not end the duel.
                state.duelState.pushResult(packet.payload.empty() ? 0 : packet.payload[0]);
                break;
            case 0x2506:
            {
                const DuelNotice notice = ReadDuelNotice(packet);
                take(state.duelState.applyNotice(notice.type, notice.characterId, own, own, nameOf(notice.characterId)));
                break;
            }
            case 0x2406:
            {
                // The answer to a duel request: the challenge's reply lines.
                const std::uint8_t type = packet.payload.empty() ? 255 : packet.payload[0];
                const std::uint32_t requester = PayloadU32At(packet.payload, 1);
                const std::vector<DuelRequestLine> reply =
                    DuelReplyMessage(state.duelChallenge.name, type, own, requester, state.duelChallenge.name,
                                     state.ownName);
                requestLines.insert(requestLines.end(), reply.begin(), reply.end());
                // Every type but 255 ends the duel, also those that tell no line.
                if (type != 255)
                    endChallenge();
                break;
            }
            case 0x0504:
            {
                // A kill report: a line when the player or a party member took part.
                const KillReport report = ReadKillReport(packet);
                // An actor not known by name still makes its line, with an empty name.
                PartyEvent event{report.kind, own, report.actorId, report.otherId, nameOf(report.actorId), {}};
                if (report.kind == 1)
                {
                    const std::string other = nameOf(report.otherId);
                    if (!other.empty())
                        event.otherName = other;
                }
                else if (report.kind == 2)
                {
                    // Monster names are not in the state but among the target candidates, so a
                    // monster that is no longer listed there leaves the name empty.
                    for (const TargetCandidate& candidate : targets.candidates)
                        if (candidate.kind == kTargetMonster && candidate.id == report.otherId)
                        {
                            event.otherName = WideToGameText(candidate.name);
                            break;
                        }
                }
                event.actorInParty = IsPartyMember(state, report.actorId);
                event.otherInParty = IsPartyMember(state, report.otherId);
                if (const std::optional<PartyEventLine> line = PartyEventNotice(event))
                {
                    SessionLogPrintf("world: kill report %u kind %u by %u: message %d", report.actorId,
                                     static_cast<unsigned>(report.kind), report.otherId, line->messageId);
                    killLines.push_back(*line);
                }
                // A duel's kill is told as the server said before (0x2405), once; a kill of the
                // own character ends the effects that do not outlast it.
                const std::uint8_t duelReport = duelKillReport;
                // Read and cleared in one go, so the announcement from 0x2405 serves one kill
                // report, whether or not the names below let it be told.
                duelKillReport = 0;
                if (!event.actorName.empty() && duelReport != 0)
                {
                    // The name kept with the challenge comes first, since the opponent may have
                    // left the view. It has to be read before endChallenge, which resets the
                    // challenge.
                    const std::string opponent = state.duelChallenge.name.empty()
                                                     ? nameOf(state.duelChallenge.otherId)
                                                     : state.duelChallenge.name;
                    const std::vector<DuelRequestLine> told =
                        DuelRequestMessage(duelReport, state.ownName, opponent);
                    killDuelLines.insert(killDuelLines.end(), told.begin(), told.end());
                    SessionLogPrintf("duel: kill report %u ends the duel", static_cast<unsigned>(duelReport));
                    if (duelReport == 2)
                        fightEnded = true;
                    endChallenge();
                }
                // The match's part of a known kill: a type-3 notice kept pending is told now.
                if (!event.actorName.empty())
                    take(state.duelState.applyPendingNotice(own, own, nameOf(state.duelState.noticeId)));
                if (report.actorId == own)
                    fightEnded = true;
                break;
            }
            case 0x2405:
                duelKillReport = packet.payload.empty() ? 0 : packet.payload[0];
                break;
            default:
                break;
            }
        }
        const float x = ownPosition_[0];
        const float z = ownPosition_[2];
        // By the duel's phase before its tick: just agreed, its marker at the centre and the
        // music faded; counting down or fighting, the duel music (started once).
        const std::uint32_t challengePhase = state.duelChallenge.state;
        // Set again in each tick of this phase, from the challenge's centre. From phase 2 on the
        // marker is left alone and only the music is asked for.
        if (challengePhase == 1)
        {
            pvp.marker = std::array<float, 2>{state.duelChallenge.centreX, state.duelChallenge.centreZ};
            pvp.guildMarker = false;
            pvp.clearMarker = false;
            pvp.fadeMusic = true;
        }
        else if (challengePhase >= 2)
            pvp.playMusic = true;
        // Advances the agreed duel's clock with the own place, so it can count down, warn about
        // leaving the area and begin the fight. It runs after the packets, and a duel ended by one
        // of them in this tick is already reset.
        const DuelStep challenge = state.duelChallenge.step(seconds, x, z, nameOf(state.duelChallenge.otherId));
        if (challenge.announceStart)
            lines.push_back({15, 5307, 8, "<t>", nameOf(state.duelChallenge.otherId)});
        if (challenge.countdown)
        {
            SessionLogPrintf("duel: challenge countdown %d", *challenge.countdown);
            lines.push_back({15, 5308, 8, "<v>", std::to_string(*challenge.countdown)});
            // The challenge's fight begins when its count reaches 0.
            if (*challenge.countdown == 0)
                state.duelChallenge.setFightFlag();
        }
        if (challenge.warning)
            requestLines.push_back({22, 5309, ""});
        if (challenge.fightBegins)
        {
            requestLines.push_back({15, 5311, ""});
            pvp.uiSounds.push_back(108);
        }
        // The guild battle: its music while it is fought, faded with the marker cleared when
        // its result is told.
        const DuelStep battle = state.duelState.step(seconds, x, z, state.ownName, nameOf(state.duelState.opponentId));
        // The frame it leaves its start fades the music; counting down or fought, its music.
        if (battle.started)
            pvp.fadeMusic = true;
        else if (!battle.ended && state.duelState.state >= 2)
            pvp.playMusic = true;
        if (battle.ended)
        {
            pvp.fadeMusic = true;
            pvp.clearMarker = true;
            pvp.marker.reset();
            pvp.playMusic = false;
        }
        take(battle);
    }
    // The lock has been released here. The action runs through the same function as a quick-slot
    // press, which is free to lock for itself.
    if (bowAfterDefeat)
        RunBasicAction(state, 13);
    for (const MessageLine& line : lines)
    {
        // A line without a placeholder is sent without a substitution, so a text that has none is
        // left as it is.
        SkillChatLine chat{line.messageId, line.kind, {}};
        if (!line.placeholder.empty())
            chat.substitutions.push_back({line.placeholder, line.value});
        ownSkills.chatLines.push_back(std::move(chat));
    }
    for (const DuelRequestLine& line : requestLines)
    {
        SkillChatLine chat{line.messageId, line.kind, {}};
        if (!line.value.empty())
            chat.substitutions.push_back({"<p>", line.value});
        ownSkills.chatLines.push_back(std::move(chat));
    }
    for (const PartyEventLine& line : killLines)
        ownSkills.chatLines.push_back({static_cast<std::uint32_t>(line.messageId),
                                       kPartyEventChatChannel,
                                       {{"<p>", line.p}, {"<t>", line.t}}});
    for (const DuelRequestLine& line : killDuelLines)
    {
        SkillChatLine chat{line.messageId, line.kind, {}};
        if (!line.value.empty())
            chat.substitutions.push_back({"<p>", line.value});
        ownSkills.chatLines.push_back(std::move(chat));
    }
}

// Uses the potion in one of the two potion cells by queueing its bag address. The result says
// whether the press counts, not whether something was drunk: an empty or unsuitable stack still
// returns true, while an unset cell or a control effect returns false.
bool WorldFrame::usePotionCell(WorldState& state, std::size_t cell)
{
    if (ControlEffectActive(ownSkills.movementLock))
    {
        ownSkills.chatLines.push_back({kControlEffectRefusalMessage, 31, {}});
        return false;
    }
    const QuickSlotCell& potion = quickSlots.potions.at(cell);
    // The cell comes from saved settings or dragging, so bag and slot are checked against the
    // inventory's size before at is called with them.
    if (potion.used == 0 || potion.kind >= AuthoritativeInventory::kGroupCount ||
        potion.id >= AuthoritativeInventory::kSlotsPerGroup)
        return false;
    InventoryItem item;
    {
        WorldFrameLock lock(state.mutex);
        item = state.inventory.at(potion.kind, potion.id);
    }
    // The potion last drunk: an emptied cell takes the next stack of the same potion.
    wantedPotion = {item.occupied ? item.type : std::uint8_t{0}, item.occupied ? item.typeId : std::uint8_t{0}, true};
    const std::uint8_t itemKind = item.occupied ? ItemKindOfType(item.type) : 0;
    if (itemKind != 25 && itemKind != 100)
        return true;
    const std::uint16_t address = MakeInventoryAddress(potion.kind, static_cast<std::uint8_t>(potion.id));
    // At most ten uses wait at a time. Further presses are dropped, so holding a key while nothing
    // takes the list cannot make it grow.
    if (quickSlotItemUses.size() < 10)
    {
        quickSlotItemUses.push_back(address);
        SessionLogPrintf("skills: potion cell %zu drinks bag %u slot %u", cell + 1, static_cast<unsigned>(potion.kind),
                         static_cast<unsigned>(potion.id));
    }
    return true;
}

// The guard is armed only by a press that counted, so a press refused under a control effect does
// not delay the next one.
bool WorldFrame::usePotionKey(WorldState& state, std::size_t cell, std::uint32_t nowMs)
{
    if (!potionKeyGuard.allows(nowMs) || !usePotionCell(state, cell))
        return false;
    potionKeyGuard.arm(nowMs);
    return true;
}

// Fills an emptied potion cell with another stack of the potion last drunk. It works on a copy of
// the bags and only when their revision has changed since the last look, so most ticks cost one
// comparison.
void WorldFrame::refreshPotionCells(WorldState& state)
{
    InventorySnapshot bags;
    {
        WorldFrameLock lock(state.mutex);
        // The search for the potion last drunk waits for the bags' change its use brings.
        if (!state.inventory.initialized || state.inventory.revision == potionInventoryRevision)
            return;
        potionInventoryRevision = state.inventory.revision;
        bags = state.inventory.groups;
    }
    const std::array<QuickSlotCell, 2> before = quickSlots.potions;
    quickSlots.refreshPotions(bags, wantedPotion);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != quickSlots.potions[i])
            SessionLogPrintf("skills: potion cell %zu now %s", i + 1,
                             quickSlots.potions[i].used ? "holds another stack" : "empty");
}

// Clears cells whose skill is no longer learned or whose item is used up. Skills are checked each
// tick, items only when the bags changed: otherwise clearGone gets a null pointer in place of the
// bags.
void WorldFrame::clearQuickSlotsGone(WorldState& state)
{
    std::optional<InventorySnapshot> bags;
    {
        // The bags are looked at again when they changed.
        WorldFrameLock lock(state.mutex);
        if (state.inventory.initialized && state.inventory.revision != quickSlotInventoryRevision)
        {
            quickSlotInventoryRevision = state.inventory.revision;
            bags = state.inventory.groups;
        }
    }
    // A held character's ground cast no longer waits for its point.
    if (ownSkills.movementLock.held != 0)
        ownSkills.castTargetPending = false;
    const auto learned = [this](std::uint16_t id) { return ownSkills.findLearned(id) != nullptr; };
    if (const std::size_t cleared = quickSlots.clearGone(learned, bags ? &*bags : nullptr))
        SessionLogPrintf("skills: %zu quick-slot cells let go of a forgotten skill or a used-up item", cleared);
    if (!skillBars.revolverPlaced)
        return;
    if (const std::size_t cleared = ClearRevolverSkillsGone(quickSlots, skillBars.revolver, learned))
        SessionLogPrintf("skills: %zu revolver cells let go of a forgotten skill", cleared);
}

void WorldFrame::useSkill(WorldState& state, std::uint16_t skillId, std::uint32_t nowMs)
{
    // Source 0 marks the skill window; the quick slots and the revolver pass 1.
    useLearnedSkill(state, skillId, 0, "skill window", nowMs);
}

// Uses a quick-slot cell by its kind: a basic action, the worn character-state item, a bag item or
// a skill. Items are only queued as addresses; skills and actions are carried out at once. An
// empty cell does nothing, and a control effect refuses all kinds.
void WorldFrame::useQuickSlot(WorldState& state, std::size_t page, std::size_t cell, std::uint32_t nowMs)
{
    const QuickSlotCell& slot = quickSlots.cell(page, cell);
    if (!slot.used)
        return;
    if (ControlEffectActive(ownSkills.movementLock))
    {
        // Held, asleep or pushed: the character's movement is not its own.
        ownSkills.chatLines.push_back({kControlEffectRefusalMessage, 31, {}});
        SessionLogPrintf("skills: quick slot %zu refused under a control effect", cell + 1);
        return;
    }
    if (slot.kind == kQuickSlotAction)
    {
        // The cell holds the action's place in the basic actions window; a held character, a
        // locked one or one whose ground cast waits for its target carries out none.
        if (!ownSkills.castTargetPending && !playerActionLocked())
            RunBasicAction(state, static_cast<std::uint16_t>(slot.id + 1));
        return;
    }
    if (slot.kind == 0)
    {
        // The worn-equipment cell uses the item worn in the character-state slot, whichever
        // slot the cell names.
        if (quickSlotItemUses.size() < 10)
            quickSlotItemUses.push_back(MakeInventoryAddress(0, kCharacterStateSlot));
        return;
    }
    if (slot.kind < AuthoritativeInventory::kGroupCount)
    {
        // A slot number beyond the bag's size is ignored, and the list keeps to ten waiting uses
        // as it does for potions.
        if (slot.id < AuthoritativeInventory::kSlotsPerGroup && quickSlotItemUses.size() < 10)
            quickSlotItemUses.push_back(MakeInventoryAddress(slot.kind, static_cast<std::uint8_t>(slot.id)));
        return;
    }
    if (slot.kind != kQuickSlotSkill)
        return;
    char source[32];
    std::snprintf(source, sizeof source, "quick slot %zu", cell + 1);
    useLearnedSkill(state, slot.id, 1, source, nowMs);
}

// Uses the cell the revolver points at. A basic action turns it on at once, and so does a skill
// that is still cooling down; for a skill that is sent, the turn comes later through
// revolverAdvances in stepSkills.
void WorldFrame::useRevolverSkill(WorldState& state, std::uint32_t nowMs)
{
    if (ControlEffectActive(ownSkills.movementLock))
    {
        ownSkills.chatLines.push_back({kControlEffectRefusalMessage, 31, {}});
        return;
    }
    // current is counted from 0 to 5 and may be negative when nothing is chosen. The test also has
    // to come before the cast to an unsigned index.
    if (skillBars.revolver.current < 0 || skillBars.revolver.current > 5)
        return;
    const QuickSlotCell cell = RevolverCell(quickSlots, skillBars.revolver, static_cast<std::size_t>(skillBars.revolver.current));
    if (cell.used == 0 || ownSkills.castTargetPending || playerActionLocked())
        return;
    if (cell.kind == kQuickSlotAction)
    {
        RunBasicAction(state, static_cast<std::uint16_t>(cell.id + 1));
        AdvanceRevolver(skillBars.revolver, quickSlots);
        SessionLogPrintf("skills: revolver basic action %u, turns to cell %d", cell.id + 1u, skillBars.revolver.current + 1);
        return;
    }
    // A skill waits for the character to stand idle (not sitting).
    const LearnedSkill* learned = ownSkills.findLearned(cell.id);
    if (cell.kind != kQuickSlotSkill || learned == nullptr || ownPose(state) != 0)
        return;
    // Noted before the cooldown test, so the skill is known as the revolver's also when its
    // request goes out only later.
    ownSkills.pendingRevolverSkill = cell.id;
    if (learned->remaining != 0)
    {
        // Still cooling down: the next cell's turn.
        ownSkills.chatLines.push_back({kSkillCoolingMessage, 31, {}});
        ++ownSkills.failureSounds;
        AdvanceRevolver(skillBars.revolver, quickSlots);
        SessionLogPrintf("skills: revolver skill %u cools down, turns to cell %d", cell.id, skillBars.revolver.current + 1);
        return;
    }
    useLearnedSkill(state, cell.id, 1, "revolver", nowMs);
}

// Passes a skill request through the gate that spaces them out. When the gate opens, the request
// is queued and the gate closed again with the present time; when it does not, the request is
// dropped and false returned, and a caller who wants it sent must try again. The gate is shared
// through the state, so it is read, used and written back under one lock.
bool WorldFrame::sendThrottledSkillRequest(WorldState& state, const WorldPacket& request, std::uint32_t nowMs)
{
    WorldFrameLock lock(state.mutex);
    SkillRequestGate gate{state.combatReset.first != 0, state.combatReset.second};
    const bool sent = gate.tryOpen(nowMs);
    if (sent)
    {
        state.outgoingPackets.push_back(request);
        gate.close(nowMs);
    }
    // Written back in both cases: an open gate is stored as 1, a closed one as 0 with the time at
    // which it closed.
    state.combatReset = {gate.open ? 1u : 0u, gate.closedAt};
    skillRequestHeldBack = skillRequestHeldBack || !sent;
    return sent;
}

// The common way for skills from the window, the quick slots and the revolver. It gathers the
// facts about the character, the target and the zone, lets DecideSkillUse judge them and carries
// out the verdict: a message, a walk, a dismount, arming a ground skill or sending the request.
void WorldFrame::useLearnedSkill(WorldState& state, std::uint16_t skillId, std::uint8_t source,
                                 const char* sourceName, std::uint32_t nowMs)
{
    const LearnedSkill* learned = ownSkills.findLearned(skillId);
    const SkillLevel* definition = learned != nullptr && skillTables
                                       ? FindSkillDefinition(*skillTables, learned->skillId, learned->level)
                                       : nullptr;
    if (definition == nullptr)
    {
        SessionLogPrintf("skills: %s skill %u is not learned", sourceName, skillId);
        return;
    }
    const std::optional<WorldTarget> target = selectedTarget();
    SkillUseInput input;
    input.source = source;
    input.castPending = ownSkills.castTargetPending;
    input.riding = ownMount.mounted;
    // Not the cast lock: a cast of no length never ends by time, and the server judges a use
    // that comes while one runs.
    input.blocked = ownPose(state) != 0 || ownSkills.movementLock.held != 0;
    // The skill's reach: its range (at least the bare reach) and the ranged weapon's bonus.
    const float reach = ActionRange(std::nullopt, static_cast<float>(SkillRangeMetres(*definition)), true,
                                    attackRangeBonus());
    std::optional<Vec3> characterAt;
    if (target)
    {
        input.targetId = target->id;
        if (target->kind == static_cast<std::uint32_t>(kTargetMonster))
        {
            input.targetKind = 1;
            // monsterAt locks for itself and stands outside any lock here, while characterPlace
            // below is called with the mutex held.
            if (const std::optional<Vec3> at = monsterAt(state, target->id))
                input.targetBeyondReach =
                    std::hypot((*at)[0] - ownPosition_[0], (*at)[2] - ownPosition_[2]) > reach;
        }
        else if (target->kind == static_cast<std::uint32_t>(kTargetPlayer))
        {
            input.targetKind = 2;
            WorldFrameLock lock(state.mutex);
            characterAt = characterPlace(state, target->id);
        }
        else
        {
            input.targetKind = 3;
        }
    }
    input.zone = FindSkillZone(skillZones, mapId, ownPosition_, characterAt);
    lastSkillRange = SkillRangeMetres(*definition);
    const SkillUseDecision use = DecideSkillUse(ownSkills, skillId, input, state.ownCharacterId);
    switch (use.result)
    {
    case SkillUseResult::Nothing:
        SessionLogPrintf("skills: %s skill %u not ready", sourceName, skillId);
        return;
    case SkillUseResult::Message:
        ownSkills.chatLines.push_back({use.message, 31, {}});
        if (use.sound)
            ++ownSkills.failureSounds;
        SessionLogPrintf("skills: %s skill %u refused, message %u", sourceName, skillId, use.message);
        return;
    case SkillUseResult::Approach:
        // Nothing is sent now. stepPendingAttack sends the skill once the walk is inside the reach
        // given here.
        if (approachMonsterForSkill(state, use.slot, reach))
            SessionLogPrintf("skills: %s skill %u walks to monster %u first", sourceName, skillId,
                             use.targetId);
        return;
    case SkillUseResult::Dismount:
    {
        WorldFrameLock lock(state.mutex);
        state.outgoingPackets.push_back(*use.request);
    }
        SessionLogPrintf("skills: %s skill %u while riding asks 0x0556", sourceName, skillId);
        return;
    case SkillUseResult::PlacedRequest:
        if (use.ground)
        {
            // The point is chosen with the next click on the ground.
            groundSkill = {true, use.slot};
            SessionLogPrintf("skills: %s ground skill %u slot %u armed", sourceName, skillId, use.slot);
            return;
        }
        break;
    case SkillUseResult::CharacterRequest:
        // If the target is already near enough, or is no player, no walk starts and the request
        // goes out below like the other ones.
        if (skillMove && target && target->kind == static_cast<std::uint32_t>(kTargetPlayer) &&
            approachForSkill(state, *target, use.skillId, use.slot))
        {
            SessionLogPrintf("skills: %s skill %u walks to character %u first", sourceName, use.skillId,
                             target->id);
            return;
        }
        break;
    }
    const bool sent = sendThrottledSkillRequest(state, *use.request, nowMs);
    SessionLogPrintf("skills: %s skill %u slot %u %s 0x%04X on %u", sourceName, use.skillId, use.slot,
                     sent ? "sends" : "held back", use.request->opcode,
                     PayloadU32At(use.request->payload, 1));
}

// Makes the chosen monster the target of a pending skill. The checks are those of
// AttackCurrentTarget, but the reach is the skill's and the walk to a drop or clicked ground is
// given up, since autoMoveStep would otherwise serve the drop first.
bool WorldFrame::approachMonsterForSkill(WorldState& state, std::uint8_t slot, float reach)
{
    if (!targets.current || targets.current->kind != kTargetMonster)
        return false;
    const TargetKey key = KeyOf(*targets.current);
    {
        WorldFrameLock lock(state.mutex);
        const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, key.id);
        if (monster == nullptr || monster->dead || key.instanceTag == 0 ||
            monster->serial != key.instanceTag || state.ownStatus.dead)
            return false;
    }
    attack.setSkillTarget(key, slot);
    attackReach = reach;
    pendingTarget.clear();
    approachingDrop = false;
    clickMoving = false;
    return true;
}

std::uint32_t GroundPickId(const Vec3& point)
{
    // The ground has no numbered places of its own: the point's whole x and z, sixteen bits
    // each, name it (maps are well within 65,536 units).
    const auto whole = [](float v)
    { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 65535.0f)) & 0xFFFFu; };
    // The point x 300.7, z 12 gives 300 + 12 * 65536 = 786732. The limits also catch negative
    // coordinates, which become 0 instead of an undefined conversion.
    return whole(point[0]) | whole(point[2]) << 16;
}

// Takes a click on the ground for an armed skill. It returns true when the click was used up, also
// when the skill was refused or the point was unsuitable, and false only when no skill was armed,
// so the click can mean something else. Each path that returns true leaves the skill disarmed.
bool WorldFrame::confirmGroundSkill(WorldState& state, const Navigation* navigation, const Vec3& point,
                                    std::uint32_t nowMs)
{
    if (!groundSkill.armed)
        return false;
    const std::uint8_t slot = groundSkill.slot;
    // The slot was noted when the skill was armed, so the skill is looked up again; it may have
    // been forgotten since.
    const LearnedSkill* skill = ownSkills.learnedInSlot(slot);
    const SkillLevel* definition = skill != nullptr && skillTables
                                       ? FindSkillDefinition(*skillTables, skill->skillId, skill->level)
                                       : nullptr;
    const auto disarm = [&] { groundSkill.armed = false; };
    if (definition == nullptr)
    {
        disarm();
        return true;
    }
    // Here the zone of the chosen point counts besides the character's own, so a skill cannot be
    // placed from outside into a zone that refuses it.
    if (FindSkillZone(skillZones, mapId, ownPosition_, point).refusesTargetType(SkillTargetKind(*definition)))
    {
        ownSkills.chatLines.push_back({kSkillRefusedMessage, 31, {}});
        disarm();
        SessionLogPrintf("skills: ground skill %u refused by the zone", skill->skillId);
        return true;
    }
    // The point must be ground the character could stand on.
    Vec3 at = point;
    if (navigation != nullptr)
    {
        try
        {
            // The height comes from the map and not from the click. A point for which the map has
            // no ground makes this throw, and the cast is then given up together with a pending
            // attack.
            at[1] = navigation->groundHeight(at[0], at[2]);
        }
        catch (const std::exception&)
        {
            ClearPendingAction(attack);
            disarm();
            return true;
        }
    }
    if (!IsSafeVector(at))
    {
        ClearPendingAction(attack);
        disarm();
        return true;
    }
    const std::uint32_t pick = GroundPickId(at);
    bool sent = true;
    if (skill->skillId == kItemSkillId)
    {
        // The item that started the item skill goes with it (0 when none is known).
        const std::uint16_t address = pendingItemSkillAddress.value_or(0);
        // Used once: the address belongs to the item that started this cast, and a later item
        // skill must not send it again.
        pendingItemSkillAddress.reset();
        WorldFrameLock lock(state.mutex);
        // The address packs the bag in its low byte and the slot in its high byte, as the two
        // parts are taken apart here. An address of 0 therefore means bag 0, slot 0.
        state.outgoingPackets.push_back(BuildItemSkillRequest(
            static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8), 2, pick));
    }
    else
    {
        sent = sendThrottledSkillRequest(state, BuildSkillUseAltRequest(slot, pick), nowMs);
    }
    // A request the throttle dropped leaves no cast to wait for: the keys stay free.
    if (sent)
    {
        ownSkills.castTargetPending = true;
        ownSkills.followUpTarget = {true, pick};
    }
    groundSkill.armed = false;
    const float dx = at[0] - ownPosition_[0];
    const float dz = at[2] - ownPosition_[2];
    // The character turns to the point also when the request was held back. On its own spot the
    // yaw is kept, as atan2(0, 0) would turn it to positive z.
    if (dx != 0.0f || dz != 0.0f)
        ownYaw_ = std::atan2(dx, dz);
    ++groundSkillsConfirmed;
    SessionLogPrintf("skills: ground skill %u slot %u %s at %.1f %.1f (ground %u)", skill->skillId, slot,
                     sent ? "placed" : "held back", static_cast<double>(at[0]), static_cast<double>(at[2]),
                     pick);
    return true;
}

// Asks the server to end one of the character's own effects. It goes through the same gate as the
// skill requests and closes it, so it can hold back a skill used right after it. Nothing is
// changed here but the gate; the effect itself goes when the server says so. It returns false when
// the gate was shut, and nothing is tried again.
bool WorldFrame::cancelOwnEffect(WorldState& state, std::uint32_t key, std::uint32_t nowMs)
{
    bool sent = false;
    {
        WorldFrameLock lock(state.mutex);
        SkillRequestGate gate{state.combatReset.first != 0, state.combatReset.second};
        if (gate.tryOpen(nowMs))
        {
            state.outgoingPackets.push_back(BuildSkillSlotRequest(0x0511, 255, key));
            gate.close(nowMs);
            sent = true;
        }
        state.combatReset = {gate.open ? 1u : 0u, gate.closedAt};
    }
    SessionLogPrintf("skills: effect %u end %s", key, sent ? "asked" : "held back");
    return sent;
}

} // namespace native
