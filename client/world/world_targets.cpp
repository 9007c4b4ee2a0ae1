/*
 * Keeps the world's selectable targets ordered by distance and tracks which one is chosen. A
 * refresh checks and measures the incoming list, sorts small keys instead of whole records, then
 * looks up the current target in the result. Selecting, swapping back and remembering a player
 * work on that stored list and on a two-step history of keys, so they see the positions of the
 * last refresh. Tab picking and the ray test hold no state and work from their arguments alone.
 * The sort reuses the distance order of the refresh before, which makes the cost depend on how
 * much the crowd has moved.
 */
#include "client/world/world_targets.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace native
{
namespace
{

bool TargetFinite(const std::array<float, 3>& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Horizontal distance as the tab rule measures it: squares summed in double, rounded to single
// before a single-precision root.
float TabHorizontalDistance(const std::array<float, 3>& observer, const std::array<float, 3>& at)
{
    const double dx = static_cast<double>(observer[0]) - static_cast<double>(at[0]);
    const double dz = static_cast<double>(observer[2]) - static_cast<double>(at[2]);
    return std::fabs(std::sqrt(static_cast<float>(dx * dx + dz * dz)));
}

// The tag is part of the identity here, so a monster whose id returns with another tag counts as a
// different target.
bool SameAppearance(const TargetCandidate& a, const TargetCandidate& b)
{
    return a.kind == b.kind && a.id == b.id && a.instanceTag == b.instanceTag;
}

// Picks the nearest candidate farther than the reference, or the nearest of all when there is
// none. With distances 3, 5, 8 and 12, a reference of 5 picks 8 and a reference of 12 wraps to 3.
// The bound and the found flag carry over from one list to the next, so a later list must beat the
// distance already picked.
void TabPass(const std::vector<TargetCandidate>& list, const std::array<float, 3>& observer,
             const std::optional<TargetCandidate>& current, float reference, float& bound, bool& found,
             std::optional<TargetKey>& pick)
{
    for (const TargetCandidate& candidate : list)
    {
        if (current && SameAppearance(candidate, *current))
        {
            continue;
        }
        const float d = TabHorizontalDistance(observer, candidate.position);
        if (reference < d && d < bound)
        {
            pick = KeyOf(candidate);
            bound = d;
            found = true;
        }
    }
    if (found)
    {
        return;
    }
    // Nothing lay beyond the reference, so the search starts over from the nearest. The current
    // target is not skipped here, so a lone target can be picked again.
    for (const TargetCandidate& candidate : list)
    {
        const float d = TabHorizontalDistance(observer, candidate.position);
        if (d < bound)
        {
            pick = KeyOf(candidate);
            bound = d;
        }
    }
}

} // namespace

bool WorldTargetState::refresh(std::vector<TargetCandidate> list, const std::array<float, 3>& observer,
                               const std::function<bool(const TargetCandidate&)>& keep)
{
    if (!TargetFinite(observer))
    {
        throw std::runtime_error("Invalid world target observer position");
    }
    // Checking comes before any member is written, so a throw leaves the state as it was. The list
    // is the caller's copy or moved value and may be altered freely.
    for (TargetCandidate& candidate : list)
    {
        if (candidate.kind != kTargetPlayer && candidate.kind != kTargetMonster && candidate.kind != kTargetNpc)
        {
            throw std::runtime_error("Invalid world target kind");
        }
        // A NaN position would give a NaN distance, which compares false with everything and
        // breaks the ordering the sorts rely on.
        if (!TargetFinite(candidate.position))
        {
            throw std::runtime_error("World target requires a finite position");
        }
        // Squares of float differences fit in a double, so finite positions give a finite
        // distance.
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double d = static_cast<double>(candidate.position[axis]) - static_cast<double>(observer[axis]);
            sum += d * d;
        }
        candidate.distance = std::sqrt(sum);
    }
    // The records are ordered through small keys and moved once: by kind and id with the input
    // position breaking ties (the first of each duplicate stays), then by distance, kind and id.
    std::vector<Order>& order = order_;
    order.clear();
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        order.push_back({list[i].distance, list[i].kind, list[i].id, static_cast<std::uint32_t>(i), 0});
    orderByKey(order);
    // Unique compares neighbours, so the key order must come first. The tag is not compared: two
    // entries with one kind and id collapse to the earlier input, whatever their tags.
    order.erase(std::unique(order.begin(), order.end(),
                            [](const Order& a, const Order& b) { return a.kind == b.kind && a.id == b.id; }),
                order.end());
    orderByDistance(order);
    std::vector<TargetCandidate> sorted = std::move(sortedRoom_);
    sorted.clear();
    sorted.reserve(order.size());
    for (const Order& o : order)
        sorted.push_back(std::move(list[o.index]));
    list.swap(sorted);
    // The input's room waits for the next sort.
    sorted.clear();
    sortedRoom_ = std::move(sorted);
    bool dropped = false;
    if (current)
    {
        // Kind and id are unique by now, so at most one entry can match.
        const auto found = std::find_if(list.begin(), list.end(),
                                        [this](const TargetCandidate& c)
                                        {
                                            if (current->kind == kTargetPlayer)
                                                return c.kind == kTargetPlayer && c.id == current->id;
                                            return SameAppearance(c, *current);
                                        });
        if (found != list.end())
        {
            // Copies the fresh record, so the position and distance of the current target follow
            // the list. A player held by the keep callback retains its older values instead.
            current = *found;
        }
        else if (!(current->kind == kTargetPlayer && keep && keep(*current)))
        {
            // The selection history is left alone, so the dropped target's key can still be
            // swapped to later.
            current.reset();
            dropped = true;
        }
    }
    candidates.swap(list);
    // The earlier list's room waits for the next refresh's candidates.
    list.clear();
    listRoom_ = std::move(list);
    return dropped;
}

namespace
{

// Both sorts and the matching against the last keys share this rule; they must agree, or the
// step-by-step walk in orderByDistance would miss keys.
bool KeyBefore(std::int32_t kind, std::uint32_t id, std::int32_t otherKind, std::uint32_t otherId)
{
    return kind != otherKind ? kind < otherKind : id < otherId;
}

} // namespace

void WorldTargetState::orderByKey(std::vector<Order>& order)
{
    const auto before = [](const Order& a, const Order& b)
    { return a.kind == b.kind && a.id == b.id ? a.index < b.index : KeyBefore(a.kind, a.id, b.kind, b.id); };
    // The world lists its candidates in a few runs already in order (the entities by key, the
    // players by id, the own character): the runs are merged rather than the whole list sorted.
    // The order is total (the input positions differ), so any way to it gives the same list.
    std::size_t runs = 1;
    // Each descent starts a new run: keys 1 4 7 2 3 hold one descent and so two runs. Counting
    // stops as soon as there are too many to merge.
    for (std::size_t i = 1; i < order.size() && runs <= kMergedRuns; ++i)
        runs += before(order[i], order[i - 1]) ? 1 : 0;
    if (runs > kMergedRuns)
    {
        std::sort(order.begin(), order.end(), before);
        return;
    }
    std::size_t end = 0;
    while (end < order.size() && (end == 0 || !before(order[end], order[end - 1])))
        ++end;
    // The front up to end is sorted, and each round merges the following run into it. For 1 4 7 2
    // 3, end is 3 and next is 5, giving 1 2 3 4 7.
    while (end < order.size())
    {
        std::size_t next = end + 1;
        while (next < order.size() && !before(order[next], order[next - 1]))
            ++next;
        // std::merge may not write over its inputs, so the result goes to a scratch list and is
        // copied back.
        merged_.clear();
        std::merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(end),
                   order.begin() + static_cast<std::ptrdiff_t>(end), order.begin() + static_cast<std::ptrdiff_t>(next),
                   std::back_inserter(merged_), before);
        std::copy(merged_.begin(), merged_.end(), order.begin());
        end = next;
    }
}

// Needs unique keys in key order, as refresh leaves them after dropping duplicates.
void WorldTargetState::orderByDistance(std::vector<Order>& order)
{
    const auto before = [](const Order& a, const Order& b)
    {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return KeyBefore(a.kind, a.id, b.kind, b.id);
    };
    // The keys come in key order. Each takes the place its key held in the last refresh's order
    // (read off in step with the last keys, also in key order), new keys after them: a crowd
    // that moved a little is then nearly in order, and an insertion pass finishes it. The order
    // is total (the keys are unique), so the list is the one a sort gives; a pass that would move
    // too much leaves it to the sort.
    const std::size_t count = order.size();
    // Indexed by old rank. A slot whose key has gone keeps kNoPlace and is passed over below.
    placed_.assign(lastKeys_.size(), kNoPlace);
    fresh_.clear();
    std::size_t last = 0;
    for (std::size_t k = 0; k < count; ++k)
    {
        Order& o = order[k];
        // Must be set before the entries are copied to ranked_, since the write-back at the end
        // finds its slot through it.
        o.keyAt = static_cast<std::uint32_t>(k);
        // Both lists ascend, so this cursor moves forward alone and the whole match takes linear
        // time.
        while (last < lastKeys_.size() &&
               KeyBefore(lastKeys_[last].kind, lastKeys_[last].id, o.kind, o.id))
            ++last;
        if (last < lastKeys_.size() && lastKeys_[last].kind == o.kind && lastKeys_[last].id == o.id)
            placed_[lastKeys_[last++].rank] = static_cast<std::uint32_t>(k);
        else
            fresh_.push_back(static_cast<std::uint32_t>(k));
    }
    // If A held rank 1 and B rank 0 last time and C is new, the starting order is B, A, C.
    ranked_.clear();
    for (const std::uint32_t k : placed_)
        if (k != kNoPlace)
            ranked_.push_back(order[k]);
    for (const std::uint32_t k : fresh_)
        ranked_.push_back(order[k]);
    std::size_t moves = 0;
    // For 512 entries the limit is 4160 moves, while a fully reversed list would need 130816.
    const std::size_t budget = 8 * count + 64;
    for (std::size_t i = 1; i < count && moves <= budget; ++i)
    {
        const Order o = ranked_[i];
        std::size_t j = i;
        // When the budget runs out midway, the held entry still goes into the open slot, so no
        // entry is lost or doubled before the full sort.
        for (; j > 0 && before(o, ranked_[j - 1]) && moves <= budget; --j, ++moves)
            ranked_[j] = ranked_[j - 1];
        ranked_[j] = o;
    }
    if (moves > budget)
        std::sort(ranked_.begin(), ranked_.end(), before);
    // The keys in key order with the places they now hold, for the next refresh.
    lastKeys_.resize(count);
    // Each keyAt occurs once, so every slot from 0 to count - 1 is filled exactly once.
    for (std::size_t r = 0; r < count; ++r)
    {
        const Order& o = ranked_[r];
        lastKeys_[o.keyAt] = {o.kind, o.id, static_cast<std::uint32_t>(r)};
    }
    order.swap(ranked_);
}

// Hands over the stored capacity; a second call before the next refresh gets a list without it.
std::vector<TargetCandidate> WorldTargetState::takeRoom()
{
    std::vector<TargetCandidate> room = std::move(listRoom_);
    listRoom_ = {};
    room.clear();
    return room;
}

// Matches kind, id and tag, for players too, unlike refresh. On failure nothing changes.
bool WorldTargetState::select(const TargetKey& key)
{
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&key](const TargetCandidate& c) { return KeyOf(c) == key; });
    if (found == candidates.end())
    {
        return false;
    }
    current = *found;
    // Selecting monster 7 and then player 9 leaves player 9 in currentKey and monster 7 in
    // previousKey. After an NPC is selected, currentKey still names the last target that was not
    // an NPC.
    if (key.kind != kTargetNpc)
    {
        previousKey = currentKey;
        currentKey = {static_cast<std::uint32_t>(key.kind), key.id, true};
    }
    return true;
}

void WorldTargetState::swapToPrevious(const std::function<bool(std::uint32_t)>& gone)
{
    if (previousKey.valid && previousKey.kind == kTargetPlayer && gone(previousKey.id))
    {
        previousKey.valid = false;
    }
    // Exchanging the keys lets a second call return to where the first one started. The keys swap
    // even when the target is not in the list, leaving current empty.
    std::swap(currentKey, previousKey);
    current.reset();
    if (!currentKey.valid)
    {
        return;
    }
    // The history stores no tag, so whichever appearance now holds the kind and id is taken.
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [this](const TargetCandidate& c)
                                    {
                                        return static_cast<std::uint32_t>(c.kind) == currentKey.kind &&
                                               c.id == currentKey.id;
                                    });
    if (found != candidates.end())
    {
        current = *found;
    }
}

// Puts a player in the history without a record, so current stays empty until a later select or
// swap finds one.
void WorldTargetState::rememberPlayer(std::uint32_t id)
{
    current.reset();
    previousKey = currentKey;
    currentKey = {static_cast<std::uint32_t>(kTargetPlayer), id, true};
}

// Both history keys survive, so the next swap still works from them.
bool WorldTargetState::clearCurrent()
{
    const bool was = current.has_value();
    current.reset();
    return was;
}

TabTargetPick NextTabTarget(const std::array<float, 3>& observer, const std::optional<TargetCandidate>& current,
                            std::vector<TargetCandidate> monsters, std::vector<TargetCandidate> players)
{
    // TabPass replaces its pick on a strictly smaller distance, so among equals the lowest id
    // wins.
    const auto byId = [](const TargetCandidate& a, const TargetCandidate& b) { return a.id < b.id; };
    std::stable_sort(monsters.begin(), monsters.end(), byId);
    std::stable_sort(players.begin(), players.end(), byId);
    // With no target or an NPC the reference is zero and the search begins at the nearest.
    const float reference =
        current && current->kind != kTargetNpc ? TabHorizontalDistance(observer, current->position) : 0.0f;
    float bound = 999999.0f;
    bool found = false;
    TabTargetPick pick;
    // Players must come closer than the monster pick, so when both are set the player is the
    // nearer: monster at 9 and player at 7 sets both, the reverse sets the monster alone.
    TabPass(monsters, observer, current, reference, bound, found, pick.monster);
    TabPass(players, observer, current, reference, bound, found, pick.player);
    return pick;
}

bool TargetFilterPasses(bool sameSide, std::uint32_t id, std::uint32_t phase, std::uint32_t opponent,
                        bool duelOpponent)
{
    return !sameSide || (phase == 2 && id == opponent) || duelOpponent;
}

// A size of 3 gives a radius of 1.5. A size or model height of zero gives a volume that
// PickRayCylinder rejects.
PickVolume MonsterPickVolume(float baseHeight, std::uint8_t size, float modelHeight)
{
    PickVolume volume;
    volume.radius = static_cast<float>(size) * 0.5f;
    volume.bottom = baseHeight;
    volume.top = static_cast<float>(static_cast<double>(baseHeight) + static_cast<double>(modelHeight));
    return volume;
}

// The height is the middle of the body: 10 gives a span from about 9.1 to 10.9.
PickVolume PlayerPickVolume(float height)
{
    constexpr double kHalfBody = static_cast<double>(0.9f);
    PickVolume volume;
    volume.radius = 0.3f;
    volume.bottom = static_cast<float>(static_cast<double>(height) - kHalfBody);
    volume.top = static_cast<float>(static_cast<double>(height) + kHalfBody);
    return volume;
}

// Meets the ray with the upright plane through the center, then checks sideways and vertical
// limits. From (0, 1, 0) along (0, 0, 1) to center (0.2, 0, 5) with facing (0, 1), t is 5 and the
// sideways offset 0.2. The center's own height is unused; the volume carries it.
PickRayHit PickRayCylinder(const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                           const std::array<float, 3>& center, const PickVolume& volume, float hx, float hz)
{
    const float length = std::sqrt(hx * hx + hz * hz);
    // The negated comparisons turn NaN into a miss as well.
    if (!(length > 0.0f) || !(volume.radius > 0.0f) || !(volume.top > volume.bottom))
    {
        return {};
    }
    hx /= length;
    hz /= length;
    // Zero means the ray runs parallel to the plane and has no single crossing.
    const float den = direction[0] * hx + direction[2] * hz;
    if (den == 0.0f)
    {
        return {};
    }
    const float t = ((center[0] - origin[0]) * hx + (center[2] - origin[2]) * hz) / den;
    if (!(t >= 0.0f))
    {
        return {};
    }
    // Measures along the plane's horizontal axis, at right angles to the facing, which must be
    // unit length for this to compare with the radius.
    const float lateral = std::fabs((direction[0] * t + origin[0] - center[0]) * hz -
                                    (direction[2] * t + origin[2] - center[2]) * hx);
    if (lateral > volume.radius)
    {
        return {};
    }
    const float y = direction[1] * t + origin[1];
    if (y < volume.bottom || y > volume.top)
    {
        return {};
    }
    // t counts lengths of the direction vector, so it is a distance just for a unit direction.
    return {true, t};
}

} // namespace native
