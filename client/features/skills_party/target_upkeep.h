#pragma once
// Keeping the world's current target fresh: a monster that has wandered too far is dropped, and
// while a monster stays targeted the server is told about the selection again, at most every
// 1.5 seconds however often the frame runs.

#include <cstdint>
#include <optional>

namespace native
{

struct TargetCandidate;
struct WorldState;

// The farthest a targeted monster may be before the target is dropped.
inline constexpr double kTargetKeepDistance = 100.0;
inline constexpr std::int64_t kMonsterHandOverIntervalNs = 1'500'000'000;

// A character target is always valid; a monster target is stale when it is gone from the
// monster table or farther than kTargetKeepDistance; other kinds are valid.
bool TargetIsStale(std::int32_t kind, bool inMonsterTable, double distance);

// Whether a player target that left the candidate list is kept: a nearby character whose name
// is known, whose state value moved on from the candidate's and whose looks are in range. Takes
// the world state's mutex itself.
bool IsRefreshableCharacter(WorldState& state, const TargetCandidate& candidate);

// Whether a still-targeted monster's selection goes to the server again now; remembers the time.
class MonsterHandOver
{
  public:
    bool due(std::int64_t nowNs);
    void forget() { last_.reset(); }

  private:
    std::optional<std::int64_t> last_;
};

} // namespace native
