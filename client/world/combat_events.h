#pragma once
// The world's combat messages turned into what the player sees and hears, once per frame:
// attacks by shown attackers begin their presentation (they land with the swing), hits by
// attackers that are not shown land at once with their numbers, monsters whose death is shown
// leave after at most 2.5 seconds, and kills by the player or a party member go to chat.

#include "client/net/frames.h"
#include "client/world/attack_presentation.h"
#include "client/world/hit_feedback.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace native
{

struct WorldPacket;
struct LocalCombatState;

inline constexpr std::uint64_t kDeathPresentationMs = 2500;
inline constexpr std::uint32_t kKillChatChannel = 17;

struct AttackResultRecord
{
    std::uint32_t attacker = 0;
    std::uint32_t target = 0;
    std::uint8_t kind = 0;
    bool attackerIsMonster = false; // 0x0605
    bool targetIsMonster = false;   // 0x0503
    std::array<std::uint32_t, 3> values{};
    std::optional<std::uint32_t> targetTag;
    bool operator==(const AttackResultRecord&) const = default;
};

// 0x0502 (a character attacks a character), 0x0503 (a character attacks a monster) and 0x0605
// (a monster attacks a character): the kind at 0, attacker at 1, target at 5, then the values
// of 4 bytes each when wide, else 2. Missing bytes read as zero. Throws "Expected original
// 0502/0503/0605 basic attack result" for another opcode.
AttackResultRecord ParseBasicAttackResult(const WorldPacket& packet, bool wide);
// 0x0E05 (an NPC attacks a character) and 0x0E06 (an NPC attacks a monster); none otherwise.
std::optional<NpcAttackRecord> ParseNpcAttack(const WorldPacket& packet);

// The notice of the own attack's outcome: none for a damaging outcome (or a missed shot of a
// weapon that does not shoot), else a notice with its message, or a bare one for outcome 12.
std::optional<std::optional<std::uint32_t>> AttackResultNotice(std::uint8_t outcome, bool missileWeapon);
inline constexpr std::uint32_t kNoticeChatChannel = 31;
inline constexpr std::int32_t kNoticeUiSound = 6;

class WorldCombat
{
  public:
    explicit WorldCombat(AudioEngine* audio = nullptr, std::uint64_t physicalMemory = 0);

    // Takes over the queued attack results and NPC attacks and runs the notices of the own
    // attacks, the presentations, the deaths and the kill messages; holds the state's mutex
    // throughout.
    void StepWorldCombat(WorldView& view, std::uint64_t nowMs);
    void clear();
    // The player's answer to a blow on it: a held motion ends, the damage motion plays.
    static void ReactToOwnHit(LocalCombatState& local, std::uint32_t hitKind);

    HitFeedback feedback;
    AttackPresentation presentation;
    // Monster id to when it was first seen dead with its death not yet shown.
    std::map<std::uint32_t, std::uint64_t> monsterDeathClocks;
    std::uint64_t attackResultsTaken = 0;
    // Results in which the player is the attacker (never 0x0605).
    std::uint64_t ownAttackResults = 0;
    // Whether the own equipped weapon shoots; its misses have a notice of their own.
    bool ownMissileWeapon = false;
    // Whether a missile is still on its way to the monster (any shooter); a dead monster waits
    // for it like for a pending attack. Unset when the world runs without effects.
    std::function<bool(std::uint32_t monster)> missileOnWayTo;

  private:
    // The room the step takes the state's queues into, kept from frame to frame.
    std::deque<WorldPacket> takenResults_;
    std::deque<WorldPacket> takenNpcEvents_;
};

} // namespace native
