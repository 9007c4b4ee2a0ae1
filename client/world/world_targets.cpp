#include "client/world/world_targets.h"

#include <algorithm>
#include <cmath>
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

bool SameAppearance(const TargetCandidate& a, const TargetCandidate& b)
{
    return a.kind == b.kind && a.id == b.id && a.instanceTag == b.instanceTag;
}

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
    for (TargetCandidate& candidate : list)
    {
        if (candidate.kind != kTargetPlayer && candidate.kind != kTargetMonster && candidate.kind != kTargetNpc)
        {
            throw std::runtime_error("Invalid world target kind");
        }
        if (!TargetFinite(candidate.position))
        {
            throw std::runtime_error("World target requires a finite position");
        }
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
        order.push_back({list[i].distance, list[i].kind, list[i].id, static_cast<std::uint32_t>(i)});
    std::sort(order.begin(), order.end(),
              [](const Order& a, const Order& b)
              {
                  if (a.kind != b.kind)
                      return a.kind < b.kind;
                  return a.id != b.id ? a.id < b.id : a.index < b.index;
              });
    order.erase(std::unique(order.begin(), order.end(),
                            [](const Order& a, const Order& b) { return a.kind == b.kind && a.id == b.id; }),
                order.end());
    std::sort(order.begin(), order.end(),
              [](const Order& a, const Order& b)
              {
                  if (a.distance != b.distance)
                      return a.distance < b.distance;
                  return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
              });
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
        const auto found = std::find_if(list.begin(), list.end(),
                                        [this](const TargetCandidate& c)
                                        {
                                            if (current->kind == kTargetPlayer)
                                                return c.kind == kTargetPlayer && c.id == current->id;
                                            return SameAppearance(c, *current);
                                        });
        if (found != list.end())
        {
            current = *found;
        }
        else if (!(current->kind == kTargetPlayer && keep && keep(*current)))
        {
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

std::vector<TargetCandidate> WorldTargetState::takeRoom()
{
    std::vector<TargetCandidate> room = std::move(listRoom_);
    listRoom_ = {};
    room.clear();
    return room;
}

bool WorldTargetState::select(const TargetKey& key)
{
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&key](const TargetCandidate& c) { return KeyOf(c) == key; });
    if (found == candidates.end())
    {
        return false;
    }
    current = *found;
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
    std::swap(currentKey, previousKey);
    current.reset();
    if (!currentKey.valid)
    {
        return;
    }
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

void WorldTargetState::rememberPlayer(std::uint32_t id)
{
    current.reset();
    previousKey = currentKey;
    currentKey = {static_cast<std::uint32_t>(kTargetPlayer), id, true};
}

bool WorldTargetState::clearCurrent()
{
    const bool was = current.has_value();
    current.reset();
    return was;
}

TabTargetPick NextTabTarget(const std::array<float, 3>& observer, const std::optional<TargetCandidate>& current,
                            std::vector<TargetCandidate> monsters, std::vector<TargetCandidate> players)
{
    const auto byId = [](const TargetCandidate& a, const TargetCandidate& b) { return a.id < b.id; };
    std::stable_sort(monsters.begin(), monsters.end(), byId);
    std::stable_sort(players.begin(), players.end(), byId);
    const float reference =
        current && current->kind != kTargetNpc ? TabHorizontalDistance(observer, current->position) : 0.0f;
    float bound = 999999.0f;
    bool found = false;
    TabTargetPick pick;
    TabPass(monsters, observer, current, reference, bound, found, pick.monster);
    TabPass(players, observer, current, reference, bound, found, pick.player);
    return pick;
}

bool TargetFilterPasses(bool sameSide, std::uint32_t id, std::uint32_t phase, std::uint32_t opponent,
                        bool duelOpponent)
{
    return !sameSide || (phase == 2 && id == opponent) || duelOpponent;
}

PickVolume MonsterPickVolume(float baseHeight, std::uint8_t size, float modelHeight)
{
    PickVolume volume;
    volume.radius = static_cast<float>(size) * 0.5f;
    volume.bottom = baseHeight;
    volume.top = static_cast<float>(static_cast<double>(baseHeight) + static_cast<double>(modelHeight));
    return volume;
}

PickVolume PlayerPickVolume(float height)
{
    constexpr double kHalfBody = static_cast<double>(0.9f);
    PickVolume volume;
    volume.radius = 0.3f;
    volume.bottom = static_cast<float>(static_cast<double>(height) - kHalfBody);
    volume.top = static_cast<float>(static_cast<double>(height) + kHalfBody);
    return volume;
}

PickRayHit PickRayCylinder(const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                           const std::array<float, 3>& center, const PickVolume& volume, float hx, float hz)
{
    const float length = std::sqrt(hx * hx + hz * hz);
    if (!(length > 0.0f) || !(volume.radius > 0.0f) || !(volume.top > volume.bottom))
    {
        return {};
    }
    hx /= length;
    hz /= length;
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
    return {true, t};
}

} // namespace native
