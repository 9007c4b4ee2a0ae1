#pragma once
// The targets the player can choose in the world and the one chosen. Each world frame the world
// screen hands over the drawn players, monsters and NPCs; the list is kept sorted by distance
// from the player, duplicates dropped, and the current target is found again in it (a monster or
// NPC only as the same appearance, a player by id alone). Tab targeting, the previous-target
// swap and the mouse's pick volumes live here too. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kTargetPlayer = 0;
inline constexpr std::int32_t kTargetMonster = 1;
inline constexpr std::int32_t kTargetNpc = 2;

struct TargetCandidate
{
    std::int32_t kind = kTargetPlayer;
    std::uint32_t id = 0;
    // Tells successive appearances of one monster or NPC id apart; never compared for players.
    std::uint64_t instanceTag = 0;
    std::array<float, 3> position{};
    std::u16string name;
    // Names the name's text: candidates (and the copies made of them) with one nonzero serial
    // hold the same name; 0 says nothing.
    std::uint64_t nameSerial = 0;
    double distance = 0.0; // written by the refresh
    std::array<std::uint8_t, 16> details{};
};

struct TargetKey
{
    std::int32_t kind = kTargetPlayer;
    std::uint32_t id = 0;
    std::uint64_t instanceTag = 0;
    bool operator==(const TargetKey&) const = default;
};

inline TargetKey KeyOf(const TargetCandidate& candidate)
{
    return {candidate.kind, candidate.id, candidate.instanceTag};
}

struct SelectionKey
{
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    bool valid = false;
    bool operator==(const SelectionKey&) const = default;
};

struct TabTargetPick
{
    std::optional<TargetKey> monster;
    std::optional<TargetKey> player;
};

class WorldTargetState
{
  public:
    // Validates, measures, de-duplicates and sorts the candidates and finds the current target
    // again. A player current target missing from the list stays when `keep` says so. True
    // exactly when a current target existed and was dropped. Throws "Invalid world target
    // observer position", "Invalid world target kind" or "World target requires a finite
    // position", changing nothing.
    bool refresh(std::vector<TargetCandidate> candidates, const std::array<float, 3>& observer,
                 const std::function<bool(const TargetCandidate&)>& keep = {});
    // The first candidate matching the key becomes current; an NPC leaves the history alone.
    bool select(const TargetKey& key);
    // Back to the previous selection; a remembered player that `gone` says can no longer be
    // targeted is forgotten first.
    void swapToPrevious(const std::function<bool(std::uint32_t)>& gone);
    void rememberPlayer(std::uint32_t id);
    bool clearCurrent();
    // An empty list holding the room of an earlier refresh's, for the next refresh's candidates.
    std::vector<TargetCandidate> takeRoom();

    std::vector<TargetCandidate> candidates;
    std::optional<TargetCandidate> current;
    SelectionKey currentKey;
    SelectionKey previousKey;

  private:
    // The refresh's small sort keys and the lists it leaves behind, kept for their room.
    struct Order
    {
        double distance;
        std::int32_t kind;
        std::uint32_t id;
        std::uint32_t index;
        std::uint32_t keyAt; // its place in key order
    };
    // By kind, id and input position; then (duplicates gone) by distance, kind and id.
    void orderByKey(std::vector<Order>& order);
    void orderByDistance(std::vector<Order>& order);
    static constexpr std::size_t kMergedRuns = 8;
    static constexpr std::uint32_t kNoPlace = 0xFFFFFFFFu;
    // The last refresh's keys in key order, with the place each took in its distance order.
    struct RankedKey
    {
        std::int32_t kind;
        std::uint32_t id;
        std::uint32_t rank;
    };
    std::vector<RankedKey> lastKeys_;
    std::vector<Order> order_;
    std::vector<Order> merged_;
    std::vector<Order> ranked_;
    std::vector<std::uint32_t> placed_;
    std::vector<std::uint32_t> fresh_;
    std::vector<TargetCandidate> sortedRoom_;
    std::vector<TargetCandidate> listRoom_;
};

// The next tab target from the monster and player lists, by horizontal distance beyond the
// current target's, wrapping to the nearest. Changes no state.
TabTargetPick NextTabTarget(const std::array<float, 3>& observer, const std::optional<TargetCandidate>& current,
                            std::vector<TargetCandidate> monsters, std::vector<TargetCandidate> players);

// Whether a player may be targeted: another side always, the own side only as the engaged
// opponent (phase 2) or the duel opponent.
bool TargetFilterPasses(bool sameSide, std::uint32_t id, std::uint32_t phase, std::uint32_t opponent,
                        bool duelOpponent);

// An upright cylinder around an entity's feet for mouse picking.
struct PickVolume
{
    float radius = 0;
    float bottom = 0;
    float top = 0;
};

PickVolume MonsterPickVolume(float baseHeight, std::uint8_t size, float modelHeight);
PickVolume PlayerPickVolume(float height);

struct PickRayHit
{
    bool hit = false;
    float t = 0;
};

// The ray against the volume's upright rectangle facing the horizontal direction (hx, hz).
PickRayHit PickRayCylinder(const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                           const std::array<float, 3>& center, const PickVolume& volume, float hx, float hz);

} // namespace native
