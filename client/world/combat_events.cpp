/*
 * Runs the combat part of a frame: raw attack packets become records, and the records become
 * running presentations, immediate damage, notices, sounds and chat lines. A step has a fixed
 * order: the player's own pending death, NPC attacks, attack results, the stepping of running
 * presentations, the release of dead monsters, then kill messages. The order matters because the
 * release looks at the attacks still pending after the stepping, and kill messages are read after
 * the release. Between frames, unfinished attacks live in presentation.pending and the waiting
 * time of dead monsters in monsterDeathClocks. The parsers and the notice table keep no state.
 */
#include "client/world/combat_events.h"

#include "client/audio/effect_sounds.h"
#include "client/net/frames.h"
#include "client/net/world_packets.h"
#include "client/world/taken_queue.h"
#include "client/world/world_payloads.h"
#include "client/world/world_state.h"

#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>

namespace native
{

// The opcode alone tells whether an id belongs to a monster or a character; nothing in the payload
// says so. targetTag stays unset.
AttackResultRecord ParseBasicAttackResult(const WorldPacket& packet, bool wide)
{
    if (packet.opcode != 0x0502 && packet.opcode != 0x0503 && packet.opcode != 0x0605)
    {
        throw std::runtime_error("Expected original 0502/0503/0605 basic attack result");
    }
    const Payload& p = packet.payload;
    AttackResultRecord record;
    record.kind = PayloadByteAt(p, 0);
    record.attacker = PayloadU32At(p, 1);
    record.target = PayloadU32At(p, 5);
    record.attackerIsMonster = packet.opcode == 0x0605;
    record.targetIsMonster = packet.opcode == 0x0503;
    // Wide values start at 9, 13 and 17, so a full payload has 21 bytes; narrow ones start at 9,
    // 11 and 13 and end at 15.
    const std::size_t width = wide ? 4 : 2;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const std::size_t offset = 9 + i * width;
        record.values[i] = wide ? PayloadU32At(p, offset) : PayloadU16At(p, offset);
    }
    return record;
}

// Maps the general NPC action onto an attack record. targetTag is left for StepWorldCombat to
// fill, since it needs the world state.
std::optional<NpcAttackRecord> ParseNpcAttack(const WorldPacket& packet)
{
    const std::optional<NpcAction> action = ParseNpcAction(packet);
    if (!action)
    {
        return std::nullopt;
    }
    NpcAttackRecord record;
    record.targetIsMonster = action->secondForm;
    record.kind = action->action;
    record.npcId = action->npcId;
    record.target = action->value;
    record.damage = action->word;
    return record;
}

// The outer optional says whether there is a notice at all, the inner one whether it has a
// message. Callers must test both before reading the id.
std::optional<std::optional<std::uint32_t>> AttackResultNotice(std::uint8_t outcome, bool missileWeapon)
{
    switch (outcome)
    {
    case 5:
        return missileWeapon ? std::optional<std::optional<std::uint32_t>>(312u) : std::nullopt;
    case 6:
        return std::optional<std::uint32_t>(313u);
    case 7:
        return std::optional<std::uint32_t>(314u);
    case 8:
        return std::optional<std::uint32_t>(315u);
    case 9:
        return std::optional<std::uint32_t>(215u);
    case 10:
        return std::optional<std::uint32_t>(316u);
    case 11:
        return std::optional<std::uint32_t>(317u);
    case 12:
        // An empty inner optional inside a filled outer one: the caller still plays the notice
        // sound but writes no line. Returning nullopt here would silence it.
        return std::optional<std::uint32_t>();
    default:
        return std::nullopt;
    }
}

// The presentation is built on feedback, so feedback must stay declared before it in the class.
WorldCombat::WorldCombat(AudioEngine* audio, std::uint64_t physicalMemory)
    : feedback(audio, physicalMemory), presentation(feedback)
{
}

// Drops running attacks and death clocks; the counters, ownMissileWeapon and missileOnWayTo keep
// their values.
void WorldCombat::clear()
{
    presentation.clear();
    monsterDeathClocks.clear();
}

void WorldCombat::ReactToOwnHit(LocalCombatState& local, std::uint32_t hitKind)
{
    // A held motion (one the timer keeps) is what a hit can break into.
    const bool busy = MotionTimer::isActive(local.motion) && local.motion.hold != 0;
    const HitReactionResult reaction = HitReaction(hitKind, false, local.dead, busy, false);
    if (reaction.interrupt)
    {
        // The held motion is completed before the damage motion is asked for, so when a hit calls
        // for both, the damage motion comes last.
        CombatMotion::completeHeld(local);
    }
    if (reaction.flinch)
    {
        PlayDamageMotion(local, local.weaponCategory);
    }
}

void WorldCombat::StepWorldCombat(WorldView& view, std::uint64_t nowMs)
{
    WorldState& state = view.state;
    // Held to the end of the step, so missileOnWayTo is also called under this lock.
    std::lock_guard lock(state.mutex);
    TakenQueue results(takenResults_, state.attackResults);
    TakenQueue npcEvents(takenNpcEvents_, state.npcEvents);
    // Read once, so the whole batch of this frame is parsed with one value width.
    const bool wide = ExtendedProtocolFlag() != 0;
    const std::uint32_t own = state.ownCharacterId;
    if (!state.ownCombat.deferDeath)
    {
        ApplyPendingDeath(state.ownCombat);
    }

    for (const WorldPacket& packet : npcEvents)
    {
        if (std::optional<NpcAttackRecord> record = ParseNpcAttack(packet))
        {
            if (record->targetIsMonster)
            {
                // The tag records the monster's hit point revision as it is when the attack is
                // taken up. It stays unset for a monster that is not known here.
                if (const NearbyEntity* monster = state.nearbyEntities.find(kEntityMonster, record->target))
                {
                    record->targetTag = monster->hitPointRevision;
                }
            }
            presentation.BeginNpcAttack(view, *record);
        }
    }
    for (const WorldPacket& packet : results)
    {
        // The queue must hold only the three opcodes the parser accepts: it throws on others, and
        // nothing in this step catches that.
        const AttackResultRecord record = ParseBasicAttackResult(packet, wide);
        ++attackResultsTaken;
        // The id alone is not enough, because in 0x0605 the attacker field is a monster's id.
        if (!record.attackerIsMonster && record.attacker == own)
        {
            ++ownAttackResults;
            if (const auto notice = AttackResultNotice(record.kind, ownMissileWeapon))
            {
                if (*notice)
                {
                    presentation.chatLines.push_back({kNoticeChatChannel, **notice, {}, {}, 0});
                }
                feedback.PlayUiSound(kNoticeUiSound, 1.0f);
            }
        }
        if (!record.attackerIsMonster)
        {
            feedback.WearWeaponOnAttack(view, record.kind, record.attacker);
        }
        if (!record.targetIsMonster)
        {
            feedback.WearArmorOnHit(view, record.kind, record.target);
        }
        // The player counts as shown without a look into nearbyCharacters; other attackers must be
        // listed nearby. Whether a model is drawn plays no part here.
        const bool shown = record.attackerIsMonster
                               ? state.nearbyEntities.find(kEntityMonster, record.attacker) != nullptr
                               : (record.attacker == own || state.nearbyCharacters.characters.count(record.attacker) != 0);
        if (shown)
        {
            presentation.BeginAttackPresentation(view, record.attackerIsMonster, record.attacker,
                                                 record.targetIsMonster, record.target, record.kind, record.values,
                                                 record.targetTag);
            if (!record.attackerIsMonster)
            {
                const std::optional<Vec3> from = WorldEntityPosition(view, record.attacker);
                const std::optional<Vec3> to = record.targetIsMonster ? NearbyMonsterPosition(view, record.target)
                                                                      : WorldEntityPosition(view, record.target);
                if (from && to)
                {
                    // The blow's direction is a unit vector on the ground, height ignored: from
                    // (10, 0, 10) to (20, 1, 10) dx is 10 and dz is 0, giving (1, 0, 0). When both
                    // stand on the same spot the length is zero and no direction is set, which
                    // avoids dividing by it.
                    const float dx = (*to)[0] - (*from)[0];
                    const float dz = (*to)[2] - (*from)[2];
                    const float length = std::hypot(dx, dz);
                    if (length > 0.0f)
                    {
                        PendingAttack& attack = presentation.pending[{kAttackerPlayer, record.attacker}];
                        attack.direction = {dx / length, 0.0f, dz / length};
                        attack.directionValid = true;
                    }
                }
                const std::uint32_t draw = feedback.draw15();
                if (ShouldPlayAttackVoice(record.kind == 1, draw))
                {
                    feedback.PlayCharacterVoice(view, record.attacker, kAttackVoiceBase, true);
                }
            }
            continue;
        }
        // An attacker the player cannot see: the hit lands at once.
        if (record.targetIsMonster)
        {
            continue;
        }
        const std::optional<Vec3> at = WorldEntityPosition(view, record.target);
        if (!at)
        {
            // Without a position for the target, neither the damage nor the numbers are applied.
            continue;
        }
        if (record.target == own)
        {
            feedback.ApplyEntityHit(view, own, record.kind, record.values);
        }
        else
        {
            // Another character loses only the first value, while the player's own hit above is
            // given all three.
            state.nearbyCharacters.applyDamage(record.target, record.values[0]);
        }
        feedback.UpdateCombatStateSound(view, record.target);
        // The context is swapped for a fresh one and put back, so the slots set here do not leak
        // into other numbers. Values {30, 0, 7} place 30 with slot 0 and 7 with slot 2; the zero
        // places nothing.
        const HitNumberContext saved = presentation.context;
        presentation.context = HitNumberContext{};
        for (std::uint8_t slot = 0; slot < 3; ++slot)
        {
            if (record.values[slot] != 0)
            {
                presentation.context.valueSlot = slot;
                presentation.PlaceHitNumber(view, *at, -1.0f, record.values[slot], record.kind, 0, record.target,
                                            false);
            }
        }
        presentation.context = saved;
    }

    // Comes after both loops, so attacks begun in this frame are already stepped in it.
    presentation.StepAttackPresentations(view);

    // Monster deaths: a monster first seen dead now is kept at least until the next frame;
    // later it leaves once no pending attack aims at it and no missile is on its way to it, or
    // after 2.5 s whatever holds it.
    std::set<std::uint32_t> aimedAt;
    for (const auto& [key, attack] : presentation.pending)
    {
        if (attack.targetIsMonster)
        {
            aimedAt.insert(attack.target);
        }
    }
    // Rebuilt from the current entities, so monsters that are gone, alive again or already queued
    // lose their clock without a separate cleanup.
    std::map<std::uint32_t, std::uint64_t> clocks;
    std::vector<std::uint32_t> release;
    for (const auto& [key, entity] : state.nearbyEntities.entities)
    {
        if (key.first != kEntityMonster || !entity.dead || entity.deathQueued)
        {
            continue;
        }
        const auto old = monsterDeathClocks.find(key.second);
        clocks[key.second] = old != monsterDeathClocks.end() ? old->second : nowMs;
        // A clock from an earlier frame is required, which is what keeps a monster through its
        // first dead frame. First seen at 1000, a held one stays at 3499 and leaves at 3500. nowMs
        // must not run backwards, since the unsigned difference would wrap to a huge wait.
        if (old != monsterDeathClocks.end() &&
            ((aimedAt.count(key.second) == 0 && !(missileOnWayTo && missileOnWayTo(key.second))) ||
             nowMs - old->second >= kDeathPresentationMs))
        {
            release.push_back(key.second);
        }
    }
    monsterDeathClocks = std::move(clocks);
    // Done after the walk over the entities, so finishPendingDeath is not called while that map is
    // being iterated.
    for (const std::uint32_t id : release)
    {
        state.nearbyEntities.finishPendingDeath(id);
    }

    for (const EntityDeathEvent& death : state.nearbyEntities.takeDeathEvents())
    {
        const bool knownKiller = death.killerId == own || state.nearbyCharacters.characters.count(death.killerId) != 0;
        // The type indexes the monster table, so it is checked against the table's size before the
        // name is looked up.
        if (!knownKiller || view.monsters == nullptr || death.type >= view.monsters->size())
        {
            continue;
        }
        const std::optional<int> message = KillMessageKind(death, own, IsPartyMember(view, death.killerId));
        if (!message)
        {
            continue;
        }
        const std::string killer = death.killerId == own
                                       ? state.ownName
                                       : NearbyCharacterName(state.nearbyCharacters, death.killerId).value_or("");
        presentation.chatLines.push_back({kKillChatChannel, static_cast<std::uint32_t>(*message), killer,
                                          MonsterDefinitionName(view, death.type), 0});
    }
}

} // namespace native
