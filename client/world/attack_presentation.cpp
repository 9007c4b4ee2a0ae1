/*
 * Holds an attack back until the attacker's motion has moved on, then shows what it did: hit
 * points, numbers, chat lines, sounds, shakes and blow effects. The Begin methods store one entry
 * per attacker with the motion end counter of that moment; StepAttackPresentations compares the
 * counters and resolves the entries that are due. A new attack first lands the attacker's previous
 * one, so blows keep their order. Results collect in lists such as chatLines, facings and
 * blowEffects, while the hit numbers also take a copy of the shared context, which is set for one
 * operation at a time.
 */
#include "client/world/attack_presentation.h"

#include "client/audio/effect_sounds.h"
#include "client/world/actor_motion.h"
#include "client/world/basic_attack.h"
#include "client/world/entity_effect_events.h"
#include "client/world/floating_numbers.h"
#include "client/world/hit_feedback.h"
#include "client/world/name_heights.h"
#include "client/world/world_state.h"

#include <cmath>

namespace native
{

namespace
{

// Sets the hit number context for one operation and puts the old one back on every exit.
class ContextScope
{
  public:
    // The old value is copied in the initialiser list, before the body overwrites it through the
    // reference.
    ContextScope(HitNumberContext& context, HitNumberContext value) : context_(context), saved_(context)
    {
        context_ = value;
    }
    ~ContextScope() { context_ = saved_; }
    // A copy would put the old context back a second time, at the end of its own life.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    HitNumberContext& context_;
    HitNumberContext saved_;
};

bool Shown(const WorldView& view, const AttackerKey& key)
{
    // Monsters and characters are looked up in separate lists, so the same id can stand for one of
    // each. The own character counts as shown by its id alone, without a nearby record.
    if (key.first == kAttackerMonster)
    {
        return view.state.nearbyEntities.find(kEntityMonster, key.second) != nullptr;
    }
    return key.second == view.state.ownCharacterId || view.state.nearbyCharacters.characters.count(key.second) != 0;
}

// The own character's state is kept apart from the nearby list. A character found in neither place
// counts as not dead.
bool PlayerDead(const WorldView& view, std::uint32_t id)
{
    if (id == view.state.ownCharacterId)
    {
        return view.state.ownStatus.dead;
    }
    const auto found = view.state.nearbyCharacters.characters.find(id);
    return found != view.state.nearbyCharacters.characters.end() && found->second.dead;
}

std::string CharacterName(const WorldView& view, std::uint32_t id)
{
    if (id == view.state.ownCharacterId)
    {
        return view.state.ownName;
    }
    return NearbyCharacterName(view.state.nearbyCharacters, id).value_or(std::string());
}

// Read when an attack on a monster begins and handed to applyHit when it lands, so the hit carries
// the hit point revision from its start. A monster that is not listed gives none.
std::optional<std::uint32_t> CurrentTag(const WorldView& view, std::uint32_t monster)
{
    const NearbyEntity* record = view.state.nearbyEntities.find(kEntityMonster, monster);
    if (record == nullptr)
    {
        return std::nullopt;
    }
    return record->hitPointRevision;
}

} // namespace

// The first of the kind's four message ids is the one for an own attack on a monster. A kind
// without messages gives none, and no line is told.
std::optional<std::uint32_t> OwnAttackMessageId(std::uint8_t kind)
{
    const std::optional<std::array<std::int32_t, 4>> ids = CombatMessageIds(kind);
    if (!ids)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>((*ids)[0]);
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> CharacterHitNumbers(std::uint8_t kind,
                                                                       const std::array<std::uint32_t, 3>& values)
{
    // The number's index among the hit's values is the variant it is drawn with.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> numbers;
    for (const HitNumber& number : HitNumbersFromResult(kind, values[0], values[1], values[2]))
        numbers.emplace_back(number.value, number.index);
    return numbers;
}

// Keys name only monsters and players; NPC attacks wait in their own map and ask for their counter
// directly.
std::optional<std::uint64_t> AttackPresentation::attackerCounter(const WorldView& view, const AttackerKey& key) const
{
    return EntityMotionEndCounter(view, key.first == kAttackerMonster ? ActorKind::Monster : ActorKind::Player,
                                  key.second);
}

// Attacks still waiting are dropped without landing. chatLines and facings keep what they hold.
void AttackPresentation::clear()
{
    fallbackNumbers.clear();
    hitNumbers.clear();
    pending.clear();
    npcAttacks.clear();
    missileShots.clear();
    blowEffects.clear();
}

void AttackPresentation::BeginAttackPresentation(WorldView& view, bool attackerIsMonster, std::uint32_t attacker,
                                                 bool targetIsMonster, std::uint32_t target, std::uint8_t kind,
                                                 const std::array<std::uint32_t, 3>& values,
                                                 std::optional<std::uint32_t> tag)
{
    const AttackerKey key{attackerIsMonster ? kAttackerMonster : kAttackerPlayer, attacker};
    // The attacker's previous attack lands now, before the new swing begins.
    ResolveAttackPresentation(view, attackerIsMonster, attacker);
    std::uint32_t drain = 0;
    if (attackerIsMonster)
    {
        // An entry that survived the resolve was either not engaged yet or had a target without a
        // position. It is replaced below, and only its drain is carried into the new attack.
        if (const auto kept = pending.find(key); kept != pending.end())
        {
            drain = kept->second.drain;
        }
    }
    PendingAttack entry;
    // Without a counter the entry starts at 0, so the first counter seen that is not 0 makes it
    // due.
    entry.counter = attackerCounter(view, key).value_or(0);
    entry.targetIsMonster = targetIsMonster;
    entry.target = target;
    entry.kind = kind;
    entry.values = values;
    // Marks a real blow: for monsters, ResolveAttackPresentation leaves entries without it
    // waiting.
    entry.engaged = true;
    entry.drain = drain;
    // A given tag is kept. Without one, a monster target gets its current revision and a character
    // target stays without a tag.
    entry.targetTag = (tag || !targetIsMonster) ? tag : CurrentTag(view, target);
    pending[key] = entry;
    // usesRangedWeapon may be unset, so it is tested before the call. The attack also stays in
    // pending, where a change of the motion counter does not make it due as long as the weapon
    // counts as ranged.
    if (!attackerIsMonster && usesRangedWeapon && usesRangedWeapon(attacker))
        missileShots.push_back({attacker, targetIsMonster, target, kind, values});
    if (attackerIsMonster)
    {
        // The monster swings: the attack's kind chooses its attack clip (the model's first
        // attack clip when it lacks the one chosen).
        const int random = kind == 1 ? NextWorldTickRandom(attackMotionSeed) : 0;
        view.state.nearbyEntities.requestMotion(attacker, MonsterAttackMotion(kind, random));
        // Standing, it faces what it strikes.
        if (const std::optional<Vec3> at =
                targetIsMonster ? NearbyMonsterPosition(view, target) : WorldEntityPosition(view, target))
            facings.push_back({kEntityMonster, attacker, *at});
    }
}

void AttackPresentation::BeginSkillBlow(WorldView& view, std::uint32_t caster, std::uint32_t monster,
                                        std::uint8_t status, const std::array<std::uint32_t, 3>& values)
{
    // The flag is set afterwards because BeginAttackPresentation stores a whole new entry and
    // would overwrite it. It keeps the own attack chat line from being told when the blow lands.
    BeginAttackPresentation(view, false, caster, true, monster, status, values, std::nullopt);
    pending[{kAttackerPlayer, caster}].skillBlow = true;
}

// Lands the attacker's waiting attack, or does nothing without one. The entry is erased before
// anything is shown, so a blow lands once however many callers ask for it.
void AttackPresentation::ResolveAttackPresentation(WorldView& view, bool attackerIsMonster, std::uint32_t attacker)
{
    const AttackerKey key{attackerIsMonster ? kAttackerMonster : kAttackerPlayer, attacker};
    const auto found = pending.find(key);
    if (found == pending.end())
    {
        return;
    }
    if (attackerIsMonster)
    {
        // There is no blow to show yet; the entry stays so that BeginAttackPresentation can pick
        // up its drain.
        if (!found->second.engaged)
        {
            return;
        }
        if (!WorldEntityPosition(view, found->second.target))
        {
            // The target character is not shown: wait for another full motion.
            if (const std::optional<std::uint64_t> counter = attackerCounter(view, key))
            {
                // Taking the current counter makes the entry wait for the next change; with the
                // old one it would be due again at every step.
                found->second.counter = *counter;
            }
            return;
        }
    }
    // A copy, because the erase destroys the entry while its values are needed to the end.
    const PendingAttack attack = found->second;
    pending.erase(found);
    // A player's attack of kind 4 ends here: the entry is gone and nothing is applied or shown. A
    // monster's goes on.
    if (!attackerIsMonster && attack.kind == 4)
    {
        return;
    }
    const std::uint32_t own = view.state.ownCharacterId;
    const bool ownAttacker = !attackerIsMonster && attacker == own;
    HitNumberContext scoped;
    // 0 means no attacker id, 1 the own character, 2 anyone else. With own id 7, player 7 gives 1,
    // while player 9 and monster 7 both give 2.
    scoped.ownerKind = attacker == 0 ? 0 : (ownAttacker ? 1 : 2);
    scoped.ownerId = attacker;
    scoped.presented = 1;
    // Must live until the method ends: each number placed below copies the context, and every
    // early return has to restore it.
    const ContextScope scope(context, scoped);

    if (attack.targetIsMonster)
    {
        NearbyEntity* monster = view.state.nearbyEntities.monster(attack.target);
        // The monster left before the blow landed, so there is no line, hit or number.
        if (monster == nullptr)
        {
            return;
        }
        if (ownAttacker && !attack.skillBlow)
        {
            if (const std::optional<std::uint32_t> message = OwnAttackMessageId(attack.kind))
            {
                chatLines.push_back({kOwnAttackChatChannel, *message, CharacterName(view, own),
                                     NearbyMonsterName(view, attack.target), attack.values[0]});
            }
        }
        // applyHit is told whether the monster has no drawn model. The placement is asked for
        // again afterwards, so the number is placed by the state the hit left behind.
        const bool drawnModel = DrawnMonster(view, attack.target).has_value();
        view.state.nearbyEntities.applyHit(attack.target, attack.values[0], attack.kind, !drawnModel, attack.targetTag);
        if (const std::optional<DrawnPlacement> drawn = DrawnMonster(view, attack.target))
        {
            if (attack.kind == 1 && ownAttacker)
            {
                raiseShake();
            }
            if (ownAttacker)
            {
                // Read after applyHit, so a death caused by this very hit counts, and set before
                // the numbers, which copy the context as they are placed.
                context.killingBlow = monster->dead ? 1 : 0;
            }
            for (const HitNumber& number : HitNumberFromValue(attack.kind, attack.values[0]))
                PlaceHitNumber(view, drawn->position, drawn->height, number.value, number.kind, 0,
                               attack.target, true);
        }
        // A player who levelled up out of sight of its announcement shows it on its next blow.
        if (!attackerIsMonster)
            QueueEntityRefresh(view.state, attacker);
        return;
    }

    const std::optional<Vec3> at = WorldEntityPosition(view, attack.target);
    // From here on the target is a character. A monster's attack has already passed this test
    // above, so it is a player's blow that is dropped here.
    if (!at)
    {
        return;
    }
    feedback_.ApplyEntityHit(view, attack.target, attack.kind, attack.values);
    const auto tell = [this](const CombatMessage& message)
    {
        chatLines.push_back({message.chatKind, static_cast<std::uint32_t>(message.messageId),
                             message.firstName, message.secondName,
                             static_cast<std::uint32_t>(message.value)});
    };
    if (!attackerIsMonster)
    {
        // Who hit whom for how much, told when the own character or its party is involved.
        const std::array<std::int32_t, 3> values{static_cast<std::int32_t>(attack.values[0]),
                                                 static_cast<std::int32_t>(attack.values[1]),
                                                 static_cast<std::int32_t>(attack.values[2])};
        for (const CombatMessage& message :
             BuildHitCombatMessages(attack.kind, values, ownAttacker, attack.target == own,
                                    IsPartyMember(view, attacker), IsPartyMember(view, attack.target),
                                    CharacterName(view, attacker), CharacterName(view, attack.target)))
            tell(message);
    }
    if (attackerIsMonster)
    {
        // The drain goes back to the monster as hit points even when it is not drawn. With a drain
        // of 40 it gains 40, and a drawn monster also gets a 40 placed on it as variant 3.
        if (attack.drain != 0)
        {
            AddMonsterHitPoints(view.state.nearbyEntities, attacker, static_cast<std::int32_t>(attack.drain));
            if (const std::optional<DrawnPlacement> drawn = DrawnMonster(view, attacker))
            {
                PlaceHitNumber(view, drawn->position, drawn->height, attack.drain, attack.kind, 3, attacker, true);
            }
        }
    }
    // Comes before the voice, which is held back while the target has an entry in combatSoundIds.
    feedback_.UpdateCombatStateSound(view, attack.target);
    const bool hitVoiceAllowed = IsVoicedHitKind(attackerIsMonster, attack.kind);
    if (hitVoiceAllowed && feedback_.combatSoundIds.count(attack.target) == 0)
    {
        // Drawn only for hits that may be voiced, so the others do not advance the sequence.
        const std::uint32_t draw = feedback_.draw15();
        if (ShouldPlayDamageVoice(attack.kind, draw))
        {
            feedback_.PlayCharacterVoice(view, attack.target, kHitVoiceBase, true);
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint8_t>> numbers;
    if (attackerIsMonster)
    {
        // A monster's blow is told by its damage alone, under the monster's name.
        if (const std::optional<CombatMessage> message =
                TargetHitMessageA(attack.kind, static_cast<std::int32_t>(attack.values[0]),
                                  attack.target == own, IsPartyMember(view, attack.target),
                                  NearbyMonsterName(view, attacker), CharacterName(view, attack.target)))
            tell(*message);
        if (IsLowEffectKind(attack.kind))
        {
            if (const std::optional<DrawnPlacement> drawn = DrawnMonster(view, attacker))
            {
                // The impact point is worked out from the target's position and the monster's
                // facing, and the sound and the effect share it. The fourth field of a blow effect
                // tells who struck: 0 a player, 1 a monster, 2 an NPC.
                const Vec3 impact = RecoilPoint(*at, drawn->facing);
                feedback_.PlayMonsterHitSound(view, attack.kind, impact);
                blowEffects.push_back({attack.kind, impact, drawn->facing, 1, attacker});
            }
        }
        if (attack.kind == 1 && attack.target == own)
        {
            raiseShake();
        }
        numbers.emplace_back(attack.values[0], 0);
    }
    else
    {
        // A player's blow of kind 1 shakes the view when the own character gives or takes it; a
        // monster's does so only when the own character is hit.
        if (attack.kind == 1 && (attacker == own || attack.target == own))
        {
            raiseShake();
        }
        numbers = CharacterHitNumbers(attack.kind, attack.values);
        if (ownAttacker)
        {
            // ApplyEntityHit has already run, so the dead flag is read with this hit applied.
            context.killingBlow = PlayerDead(view, attack.target) ? 1 : 0;
        }
    }
    for (const auto& [number, variant] : numbers)
    {
        // Reset for each number, since the context is shared by the whole loop and the slot of the
        // number before would otherwise stick.
        context.valueSlot = 0xFF;
        std::uint32_t shown = number;
        if (hitNumberSettingsActive && !attackerIsMonster && (variant == 1 || variant == 2))
        {
            // With the settings active, variants 1 and 2 show the attack's own value instead of
            // the listed one. For values 120, 30 and 5, variant 1 shows 30 with slot 1 and variant
            // 2 shows 5 with slot 2.
            shown = attack.values[variant];
            context.valueSlot = variant;
        }
        // A height of -1 says that none is known for a character; PlaceHitNumber deals with it.
        PlaceHitNumber(view, *at, -1.0f, shown, attack.kind, variant, attack.target, false);
    }
}

void AttackPresentation::StepAttackPresentations(WorldView& view)
{
    struct Due
    {
        bool livingPlayer;
        AttackerKey key;
    };
    // Due attacks are gathered first and resolved after the walk, because resolving erases from
    // pending and would invalidate the iterator in use.
    std::vector<Due> due;
    for (auto it = pending.begin(); it != pending.end();)
    {
        const AttackerKey key = it->first;
        // An attacker no longer shown takes its attack with it: the entry is dropped without
        // landing.
        if (!Shown(view, key))
        {
            it = pending.erase(it);
            continue;
        }
        const bool player = key.first == kAttackerPlayer;
        const bool dead = player && PlayerDead(view, key.second);
        const bool ranged = player && usesRangedWeapon && usesRangedWeapon(key.second);
        const std::optional<std::uint64_t> counter = attackerCounter(view, key);
        // A dead player's attack lands at once. Otherwise the counter must have changed: an entry
        // stored at 12 waits while 12 is read and is due at 13. Ranged attacks do not go by the
        // counter, and an attacker without one keeps waiting.
        if (dead || (!ranged && counter && *counter != it->second.counter))
        {
            due.push_back({player && !dead, key});
        }
        ++it;
    }
    for (const Due& entry : due)
    {
        // The effect comes first because it reads the pending entry that the resolve erases.
        // Monsters and dead players get none here.
        if (entry.livingPlayer)
            SpawnMeleeHitEffect(view, entry.key.second);
        ResolveAttackPresentation(view, entry.key.first == kAttackerMonster, entry.key.second);
    }
    // The same two passes as above, since ResolveNpcAttack erases from npcAttacks.
    std::vector<std::uint32_t> npcsDue;
    for (auto it = npcAttacks.begin(); it != npcAttacks.end();)
    {
        if (view.state.nearbyEntities.find(kEntityNpc, it->first) == nullptr)
        {
            it = npcAttacks.erase(it);
            continue;
        }
        const std::optional<std::uint64_t> counter = EntityMotionEndCounter(view, ActorKind::Npc, it->first);
        if (counter && *counter != it->second.counter)
        {
            npcsDue.push_back(it->first);
        }
        ++it;
    }
    for (const std::uint32_t npc : npcsDue)
    {
        ResolveNpcAttack(view, npc);
    }
}

// Queues the effect of a player's melee blow from its pending entry and leaves that entry in place
// for the resolve that follows.
void AttackPresentation::SpawnMeleeHitEffect(const WorldView& view, std::uint32_t attacker)
{
    const bool own = attacker == view.state.ownCharacterId;
    const auto& characters = view.state.nearbyCharacters.characters;
    const auto record = characters.find(attacker);
    // The own character needs no nearby record: its position and yaw come from the view, and the
    // choices below touch the record only for others.
    if (!own && record == characters.end())
    {
        return;
    }
    const auto found = pending.find({kAttackerPlayer, attacker});
    // Only kinds 0 and 1 have this effect.
    if (found == pending.end() || found->second.kind >= 2)
    {
        return;
    }
    const PendingAttack& attack = found->second;
    const Vec3 position = own ? view.ownPosition : Vec3{record->second.x, record->second.y, record->second.z};
    const auto vec = [](const PlayerVec& v) { return Vec3{v.x, v.y, v.z}; };
    // A yaw of 0 faces along +z: the sine gives x = 0 and the cosine z = 1.
    const Vec3 facing =
        own ? Vec3{std::sin(view.ownYaw), 0.0f, std::cos(view.ownYaw)} : vec(record->second.facing);
    // The direction stored with the attack wins when it is valid. Otherwise the own character uses
    // its current facing and others their target facing.
    const Vec3 direction =
        attack.directionValid ? attack.direction : (own ? facing : vec(record->second.targetFacing));
    std::optional<Vec3> character;
    std::optional<SizedPoint> monster;
    if (!attack.targetIsMonster)
    {
        character = WorldEntityPosition(view, attack.target);
    }
    else if (const std::optional<Vec3> at = NearbyMonsterPosition(view, attack.target))
    {
        const NearbyEntity* entity = view.state.nearbyEntities.monster(attack.target);
        // The type indexes the monster table, so it is checked against the table's size first; a
        // monster without a definition gets the size 0.
        const bool defined =
            entity != nullptr && view.monsters != nullptr && entity->type < view.monsters->size();
        monster = SizedPoint{*at, defined ? ModelSizeScale((*view.monsters)[entity->type].sizeClass) : 0.0f};
    }
    // At most one of character and monster is set; with the target gone both are empty and the
    // effect is still queued.
    blowEffects.push_back({attack.kind, EffectOriginOffset(position, facing, direction, character, monster),
                           direction, 0, attacker});
}

void AttackPresentation::BeginNpcAttack(WorldView& view, const NpcAttackRecord& record)
{
    if (view.state.nearbyEntities.find(kEntityNpc, record.npcId) != nullptr)
    {
        // The NPC's previous attack lands before its slot in npcAttacks is overwritten, or that
        // damage would be lost.
        ResolveNpcAttack(view, record.npcId);
        npcAttacks[record.npcId] = {EntityMotionEndCounter(view, ActorKind::Npc, record.npcId).value_or(0), record};
        const std::optional<Vec3> target = record.targetIsMonster ? NearbyMonsterPosition(view, record.target)
                                                                  : WorldEntityPosition(view, record.target);
        if (target && view.drawn != nullptr)
            facings.push_back({kEntityNpc, record.npcId, *target});
        return;
    }
    // An NPC that is not shown hits at once.
    HitNumberContext scoped;
    // An NPC is never the own character, so the kind is 0 without an id and 2 otherwise.
    scoped.ownerKind = record.npcId == 0 ? 0 : 2;
    scoped.ownerId = record.npcId;
    const ContextScope scope(context, scoped);
    if (record.targetIsMonster)
    {
        if (view.state.nearbyEntities.find(kEntityMonster, record.target) == nullptr)
        {
            return;
        }
        // Applied as kind 2 whatever the record says; the number below still carries the record's
        // own kind.
        view.state.nearbyEntities.applyHit(record.target, record.damage, 2, false, record.targetTag);
        if (const std::optional<DrawnPlacement> drawn = DrawnMonster(view, record.target))
        {
            PlaceHitNumber(view, drawn->position, drawn->height, record.damage, record.kind, 0, record.target, true);
        }
        return;
    }
    const std::optional<Vec3> at = WorldEntityPosition(view, record.target);
    if (!at)
    {
        return;
    }
    // As with a monster target, the hit counts as kind 2. An NPC attack has a single damage value,
    // so the other two are 0.
    feedback_.ApplyEntityHit(view, record.target, 2, {record.damage, 0, 0});
    feedback_.UpdateCombatStateSound(view, record.target);
    PlaceHitNumber(view, *at, -1.0f, record.damage, record.kind, 0, record.target, false);
}

void AttackPresentation::ResolveNpcAttack(WorldView& view, std::uint32_t npcId)
{
    const auto found = npcAttacks.find(npcId);
    if (found == npcAttacks.end())
    {
        return;
    }
    // Copied before the erase, which destroys the stored record.
    const NpcAttackRecord record = found->second.record;
    npcAttacks.erase(found);
    HitNumberContext scoped;
    scoped.ownerKind = npcId == 0 ? 0 : 2;
    scoped.ownerId = npcId;
    const ContextScope scope(context, scoped);
    // The NPC's position and its facing. Without them the attack is dropped, and its entry is
    // already gone.
    const std::optional<std::pair<Vec3, Vec3>> placement = NearbyNpcPlacement(view, npcId);
    if (!placement)
    {
        return;
    }
    if (record.targetIsMonster)
    {
        if (view.state.nearbyEntities.find(kEntityMonster, record.target) == nullptr)
        {
            return;
        }
        const std::optional<DrawnPlacement> drawn = DrawnMonster(view, record.target);
        // Here the placement from before the hit serves both the flag and the number.
        view.state.nearbyEntities.applyHit(record.target, record.damage, record.kind, !drawn, record.targetTag);
        if (drawn)
        {
            PlaceHitNumber(view, drawn->position, drawn->height, record.damage, record.kind, 0, record.target, true);
        }
        if (IsLowEffectKind(record.kind))
        {
            if (const std::optional<Vec3> at = NearbyMonsterPosition(view, record.target))
            {
                feedback_.PlayMonsterHitSound(view, record.kind, *at);
            }
            // The NPC's shot leaves from in front of it, at chest height.
            blowEffects.push_back(
                {record.kind, LiftedSum(placement->first, placement->second), placement->second, 2, npcId});
        }
        return;
    }
    const std::optional<Vec3> at = WorldEntityPosition(view, record.target);
    if (!at)
    {
        return;
    }
    feedback_.ApplyEntityHit(view, record.target, record.kind, {record.damage, 0, 0});
    // No message comes back for some hits, and then no line is told.
    if (const std::optional<CombatMessage> message =
            TargetHitMessageB(record.kind, static_cast<std::int32_t>(record.damage),
                              record.target == view.state.ownCharacterId, IsPartyMember(view, record.target),
                              NearbyNpcName(view, npcId), CharacterName(view, record.target)))
    {
        chatLines.push_back({message->chatKind, static_cast<std::uint32_t>(message->messageId),
                             message->firstName, message->secondName,
                             static_cast<std::uint32_t>(message->value)});
    }
    if (record.target == view.state.ownCharacterId && record.kind == 1)
    {
        raiseShake();
    }
    PlaceHitNumber(view, *at, -1.0f, record.damage, record.kind, 0, record.target, false);
    // Runs before the voice test below, which reads combatSoundIds.
    feedback_.UpdateCombatStateSound(view, record.target);
    if (IsLowEffectKind(record.kind))
    {
        feedback_.PlayMonsterHitSound(view, record.kind, *at);
        // Against a character the effect sits at the target's own position, unlike the shot at a
        // monster, which starts from the NPC.
        blowEffects.push_back({record.kind, *at, placement->second, 2, npcId});
        if (feedback_.combatSoundIds.count(record.target) == 0)
        {
            const std::uint32_t draw = feedback_.draw15();
            if (ShouldPlayDamageVoice(record.kind, draw))
            {
                feedback_.PlayCharacterVoice(view, record.target, kHitVoiceBase, true);
            }
        }
    }
}

// Puts one number into the list that fits the settings. A negative height stands for a character
// without a known height; callers with a drawn monster pass its real one.
void AttackPresentation::PlaceHitNumber(const WorldView& view, const Vec3& position, float height,
                                        std::uint32_t number, std::uint8_t kind, std::uint8_t variant,
                                        std::uint32_t entityId, bool isMonster)
{
    PlacedHitNumber placed;
    placed.position = position;
    placed.height = height;
    placed.number = number;
    placed.kind = kind;
    placed.variant = variant;
    placed.entityId = entityId;
    placed.isMonster = isMonster;
    // Without the settings the number goes out as given: a height of -1 stays, and neither own nor
    // the context is filled in.
    if (!hitNumberSettingsActive)
    {
        fallbackNumbers.push_back(placed);
        return;
    }
    // Own means that the own character was hit, not that it struck. The monster test is needed
    // because a monster may have the same id.
    placed.own = !isMonster && entityId == view.state.ownCharacterId;
    // The mark for an unknown height becomes a fixed 1.2.
    if (placed.height <= -1.0f)
    {
        placed.height = 1.2f;
    }
    // Copied by value, so the number still knows who struck after ContextScope has put the old
    // context back.
    placed.context = context;
    hitNumbers.push_back(placed);
}

} // namespace native
