#pragma once
// The questions the world screen's windows, combat and per-frame updates ask about the
// characters, monsters and NPCs around the player: where one stands, whether its drawn model
// finished a motion, what a monster is called, who is in the party. Answers come from the
// world state (the caller holds its mutex), the drawing side when it has the model, and the
// map's ground. Nothing here changes any state.

#include "client/data/cooked/definition_records.h"
#include "client/world/nearby_entities.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace native
{

// The message that names a monster the monster table gives no name.
inline constexpr std::uint32_t kUnknownMonsterMessage = 5009;

class Navigation;
struct WorldState;

using Vec3 = std::array<float, 3>;

// A drawn model's place: position (x, height, z), facing and the model's height.
struct DrawnPlacement
{
    Vec3 position{};
    Vec3 facing{0.0f, 0.0f, 1.0f};
    float height = 0;
};

// What the drawing side knows of the world's models. Each answer is only for a model that is
// uploaded; the world runs without one until the nearby models are drawn.
class DrawnModels
{
  public:
    virtual ~DrawnModels() = default;
    // A player's model (the own id: the own model, always there while drawing runs). The
    // counter grows by one each time the model's current motion runs to its end.
    virtual std::optional<std::uint64_t> playerMotionEnd(std::uint32_t id) const = 0;
    virtual std::optional<std::uint64_t> entityMotionEnd(std::int32_t kind, std::uint32_t id) const = 0;
    virtual std::optional<DrawnPlacement> entityPlacement(std::int32_t kind, std::uint32_t id) const = 0;
};

// A character's race (0 Human, 1 Elf, 2 Nereth, 3 Duskborn) and body (0 male, 1 female).
struct VoiceIdentity
{
    std::uint8_t race = 0;
    std::uint8_t body = 0;
};

// Everything the queries read besides the state itself.
struct WorldView
{
    explicit WorldView(WorldState& worldState) : state(worldState) {}

    WorldState& state; // its mutex is held by the caller
    const DrawnModels* drawn = nullptr;
    const Navigation* navigation = nullptr;
    Vec3 ownPosition{};
    float ownYaw = 0;
    Vec3 cameraPosition{};
    // The monster definitions (the entity's type is the index); a missing one's name reads as
    // `unknownMonsterName` (message 5009).
    const std::vector<MonsterRecord>* monsters = nullptr;
    std::string unknownMonsterName;
    std::set<std::uint32_t> partyMembers;
    // Race and body of a character, from its appearance; none when not known.
    std::function<std::optional<VoiceIdentity>(std::uint32_t)> voiceIdentity;
    // An NPC's name in the NPC table by its type and number (UTF-8); empty when the table does
    // not hold it or is not loaded.
    std::function<std::string(std::uint8_t type, std::uint16_t number)> npcName;
};

enum class ActorKind : std::uint8_t
{
    Player,
    Monster,
    Npc,
};

std::optional<std::uint64_t> EntityMotionEndCounter(const WorldView& view, ActorKind kind, std::uint32_t id);
std::optional<Vec3> NearbyMonsterPosition(const WorldView& view, std::uint32_t id);
// Position and facing of an NPC.
std::optional<std::pair<Vec3, Vec3>> NearbyNpcPlacement(const WorldView& view, std::uint32_t id);
// The own character or a nearby player; monsters and NPCs are never found here.
std::optional<Vec3> WorldEntityPosition(const WorldView& view, std::uint32_t id);
// The definition's name as text for the interface (UTF-8); empty outside the definitions.
std::string MonsterDefinitionName(const WorldView& view, std::uint16_t type);
std::string NearbyMonsterName(const WorldView& view, std::uint32_t id);
// The name of an NPC in view from the NPC table; empty when it is not in view or not named.
std::string NearbyNpcName(const WorldView& view, std::uint32_t id);
// Whether the id is in the party list (the own id only when the list holds it); the caller
// holds the world state's mutex.
bool IsPartyMember(const WorldState& state, std::uint32_t id);
bool IsPartyMember(const WorldView& view, std::uint32_t id);
// The drawn position and model height of a monster; none without a drawn model.
std::optional<DrawnPlacement> DrawnMonster(const WorldView& view, std::uint32_t id);
// Where the entity table puts a monster or NPC on the map (x, z): its destination while it
// walks, else where it appeared.
std::pair<float, float> EntityMapPosition(const NearbyEntity& entity);

} // namespace native
