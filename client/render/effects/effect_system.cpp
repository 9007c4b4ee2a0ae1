/*
 * Keeps the running effects of the scene and turns them into one ordered batch list per frame.
 * Spawning or attaching takes a library, usually from the file cache, walks the entries of one of
 * its groups and stores an emitter for each in the list of its kind: markers, one-shots, map
 * effects, duel, attached or hand effects. Stepping is split: update handles markers, attached
 * effects and ordinary one-shots, while map, duel and hand effects have their own calls.
 * buildDrawList only reads the state those calls left, so it belongs after them. Owners are plain
 * numbers, and a resolver supplies their anchor when one is needed.
 */
#include "client/render/effects/effect_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

namespace native
{
namespace
{

// MakeEffectInstanceTransform of the last inputs, kept: the inputs are compared bit for bit, so a
// signed zero makes its own transform as it would alone.
class InstanceTransformMemo
{
  public:
    // The reference points into the memo and its contents change with the next call that has other
    // inputs, so use it before asking again.
    const EftMatrix& operator()(const EffectVec3& position, const EffectVec3& direction, const EffectVec3& up,
                                float scale)
    {
        // The set_ test is needed for the first call: inputs that are all zero would match the
        // initial fields and return a matrix never computed.
        if (!set_ || !Same(position_, position) || !Same(direction_, direction) || !Same(up_, up) ||
            std::memcmp(&scale_, &scale, sizeof scale) != 0)
        {
            position_ = position;
            direction_ = direction;
            up_ = up;
            scale_ = scale;
            transform_ = MakeEffectInstanceTransform(position, direction, up, scale);
            set_ = true;
        }
        return transform_;
    }

  private:
    // Comparing bytes also lets a NaN match itself, which == would not.
    static bool Same(const EffectVec3& a, const EffectVec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    EffectVec3 position_{}, direction_{}, up_{};
    float scale_ = 0.0f;
    EftMatrix transform_{};
    bool set_ = false;
};

// Factors for the start delay of an entry: spawnById reads the first, attachEffectFile the second.
struct SpeedStepRow
{
    float spawnFactor;
    float attachFactor;
};

// Indexed by speed step, 0 to 9; callers use 1.0 for higher steps. A delay of 0.5 becomes 1.0 at
// step 0 and, for a spawn, 0.33 at step 9. The attach column returns to 1.0 from step 7 on.
constexpr SpeedStepRow kSpeedSteps[] = {{2.0f, 2.0f},  {1.66f, 1.5f}, {1.42f, 1.2f}, {1.25f, 1.0f},  {1.11f, 0.85f},
                                        {1.0f, 0.75f}, {0.88f, 0.66f}, {0.78f, 1.0f}, {0.71f, 1.0f}, {0.66f, 1.0f}};

// The product of two floats is exact in double, so the cast back is the only rounding.
float SystemScaledDelay(float delay, float factor)
{
    return static_cast<float>(static_cast<double>(delay) * static_cast<double>(factor));
}

// The group an index names: past the end the last one; none for a negative index or no groups.
const EffectSequence* SystemClampedGroup(const EffectLibrary& library, std::int32_t group)
{
    if (library.sequences.empty() || group < 0)
        return nullptr;
    // With three groups, index 1 gives the second and index 7 the third. The empty case has to be
    // ruled out first, or size() - 1 would wrap.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(group), library.sequences.size() - 1);
    return &library.sequences[index];
}

// The sign test comes first, since a negative index cast to size_t would become a huge number.
bool SystemDefinitionInRange(const EffectLibrary& library, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < library.emitters.size();
}

// A looping emitter ends only when its step says so; any other is also cut off once its age passes
// 2.5, even with particles left.
bool SystemExpired(const EftEmitter& emitter, bool alive)
{
    return !alive || (!emitter.loops() && emitter.age() > 2.5f);
}

// std::erase_if of the effects that ended (the survivors keep their order, each moved once), with
// the next effect's particles asked for while one steps: the rest of the frame has left them out
// of the cache.
template <typename T, typename EmitterOf, typename Ended>
void EraseEndedEffects(std::vector<T>& list, EmitterOf emitterOf, Ended ended)
{
    // Everything before kept is a survivor in its final place. The ended predicate runs exactly
    // once per effect, which matters because it also does the stepping.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (i + 1 < list.size())
            emitterOf(list[i + 1]).prefetch();
        if (ended(list[i]))
            continue;
        // Skipped while nothing has ended yet, which avoids moving an element onto itself.
        if (kept != i)
            list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

} // namespace

EffectSystem::EffectSystem(EffectFileCache& cache, EftRandomSource random) : cache_(cache), random_(std::move(random))
{
    // Refused here because every emitter made later gets a copy of this source.
    if (!random_)
        throw std::invalid_argument("Effect system requires a random source");
}

// The definition index must be in range; each caller checks it before coming here.
EftEmitter EffectSystem::makeEmitter(const SharedEffectLibrary& library, std::uint64_t definition, float startDelay) const
{
    std::shared_ptr<const EftDefinition> d = SharedEftDefinition(library, definition);
    // The mesh is looked up before d is moved into the emitter, because the lookup reads *d.
    std::shared_ptr<const EffectMesh> mesh = EffectOfDefinition(*library, *d);
    return EftEmitter(std::move(d), random_, startDelay, std::move(mesh));
}

// Starts each entry of a group as a one-shot and returns how many were added. A negative id, a
// library that did not load or a missing group gives 0.
std::size_t EffectSystem::spawnById(std::int32_t effectId, std::int32_t group, const EffectVec3& position,
                                    const EffectVec3& direction, const EffectVec3& up, std::uint8_t speedStep)
{
    if (effectId < 0)
        return 0;
    const SharedEffectLibrary library = cache_.get(effectId);
    if (!library)
        return 0;
    const EffectSequence* sequence = SystemClampedGroup(*library, group);
    if (!sequence)
        return 0;
    const float factor = speedStep < std::size(kSpeedSteps) ? kSpeedSteps[speedStep].spawnFactor : 1.0f;
    std::size_t added = 0;
    for (const EffectSequenceEntry& entry : sequence->entries)
    {
        // A bad index ends the group, but the entries before it stay and are counted.
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        // Checked before each push, so a full list drops the remaining entries without an error.
        if (oneShots_.size() > 10000)
            continue;
        EftEmitter emitter = makeEmitter(library, static_cast<std::uint64_t>(entry.emitterIndex),
                                         SystemScaledDelay(entry.startDelay, factor));
        emitter.setSpeedValue(speedStep);
        // One-shots must end by themselves, so a definition that loops is stopped from doing so.
        emitter.clearLoop();
        // Stored 0.9 below the given point: a y of 10 becomes 9.1. Map effects and markers keep
        // the y they are given.
        oneShots_.push_back({effectId,
                             EffectInstance{library, static_cast<std::uint64_t>(entry.emitterIndex), std::move(emitter),
                                            {position[0], position[1] - 0.9f, position[2]}, direction, up, false}});
        ++added;
    }
    return added;
}

// Plays one definition directly, without a group, so there is no entry delay and no speed step,
// and the one-shot limit is not applied.
bool EffectSystem::spawnDefinition(std::int32_t effectId, std::uint64_t definition, const EffectVec3& position,
                                   const EffectVec3& direction, const EffectVec3& up)
{
    if (effectId < 0)
        return false;
    const SharedEffectLibrary library = cache_.get(effectId);
    if (!library || definition >= library->emitters.size())
        return false;
    EftEmitter emitter = makeEmitter(library, definition, 0.0f);
    emitter.clearLoop();
    oneShots_.push_back({effectId, EffectInstance{library, definition, std::move(emitter),
                                                  {position[0], position[1] - 0.9f, position[2]}, direction, up, false}});
    return true;
}

// Adds placed effects that may keep looping. They are stepped only by updateMapEffects, which
// finds them through the grid.
std::size_t EffectSystem::spawnMapEffect(std::int32_t group, const EffectVec3& position, const EffectVec3& direction,
                                         const EffectVec3& up)
{
    const SharedEffectLibrary library = cache_.get(kMapEffectId);
    if (!library)
        return 0;
    const EffectSequence* sequence = SystemClampedGroup(*library, group);
    if (!sequence)
        return 0;
    std::size_t added = 0;
    for (const EffectSequenceEntry& entry : sequence->entries)
    {
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        const auto definition = static_cast<std::uint64_t>(entry.emitterIndex);
        mapEffects_.push_back(
            EffectInstance{library, definition, makeEmitter(library, definition, entry.startDelay), position, direction, up,
                           false});
        // Cells are 100 units wide. A place at x = 250, z = 1950 falls in cell 2, 19 and so in
        // bucket 2 * 22 + 19 = 63. Truncation goes towards zero, so x = -50 still counts as cell
        // 0.
        const auto xCell = static_cast<std::int64_t>(std::trunc(position[0] / 100.0f));
        const auto zCell = static_cast<std::int64_t>(std::trunc(position[2] / 100.0f));
        // The bucket keeps an index, not a pointer, since mapEffects_ may reallocate as it grows.
        // An effect outside cells 0 to 20 gets no bucket and so never enters visibleMap_.
        if (xCell >= 0 && xCell <= 20 && zCell >= 0 && zCell <= 20)
            grid_[static_cast<std::size_t>(xCell * 22 + zCell)].push_back(mapEffects_.size() - 1);
        ++added;
    }
    return added;
}

// There is one marker at a time: the old one goes before the lookup, so it disappears even if the
// library cannot be loaded.
std::size_t EffectSystem::spawnMoveMarker(const EffectVec3& position)
{
    markerPoint_ = {position[0], position[1] + 0.9f, position[2]};
    markers_.clear();
    const SharedEffectLibrary library = cache_.get(6);
    if (!library)
        return 0;
    // Takes the definitions themselves in order, not a group, since buildDrawList tells the ground
    // decals from the rest by definition number.
    for (std::size_t i = 0; i < library->emitters.size() && i < 8; ++i)
        markers_.push_back(EffectInstance{library, i, makeEmitter(library, i, 0.0f), position, {0, 0, 1}, {0, 1, 0}, true});
    return markers_.size();
}

std::size_t EffectSystem::playDuelEffect(bool guild, const EffectVec3& position, const EffectVec3& direction)
{
    duel_.clear();
    // Both variants share one id, so the file is put under it anew on each call; a plain get could
    // return the other variant.
    const SharedEffectLibrary library = cache_.loadAs(DuelEffectFileName(guild), kDuelEffectId);
    if (!library || library->sequences.empty())
        return 0;
    for (const EffectSequenceEntry& entry : library->sequences.front().entries)
    {
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        const auto definition = static_cast<std::uint64_t>(entry.emitterIndex);
        duel_.push_back(EffectInstance{library, definition, makeEmitter(library, definition, entry.startDelay), position,
                                       direction, {0, 1, 0}, false});
    }
    return duel_.size();
}

// Looks the library up by id and leaves the rest to attachLibrary, which update also uses for
// follow-ups.
std::size_t EffectSystem::attachEffect(std::uint32_t owner, std::int32_t effectId, std::int32_t group, float start,
                                       const EffectAnchor& anchor)
{
    if (effectId < 0)
        return 0;
    return attachLibrary(owner, effectId, cache_.get(effectId), group, start, anchor);
}

std::size_t EffectSystem::attachLibrary(std::uint32_t owner, std::int32_t effectId, const SharedEffectLibrary& library,
                                        std::int32_t group, float start, const EffectAnchor& anchor)
{
    if (!library)
        return 0;
    const EffectSequence* sequence = SystemClampedGroup(*library, group);
    if (!sequence)
        return 0;
    // This creates the owner's list if there was none, hence the check at the end that removes it
    // when nothing was added.
    auto& list = attached_[owner];
    std::size_t added = 0;
    for (const EffectSequenceEntry& entry : sequence->entries)
    {
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        // The limit counts all attached effects of this owner, not only those of this call.
        if (list.size() > 1000)
            continue;
        const auto definition = static_cast<std::uint64_t>(entry.emitterIndex);
        // The caller's start is added to the entry's own delay: a start of 0.5 and a delay of 0.2
        // give 0.7.
        EftEmitter emitter = makeEmitter(library, definition, start + entry.startDelay);
        if (!anchor.allowLoop)
            emitter.clearLoop();
        list.push_back(AttachedEffect{effectId, library, definition, std::move(emitter), anchor.direction, anchor.up, false,
                                      anchor.quadScale, anchor.meshHeight});
        ++added;
    }
    // No owner may keep an empty list, or owners() would report somebody who wears nothing.
    if (list.empty())
        attached_.erase(owner);
    return added;
}

// Attaches the first group of a library the caller already holds. The key is only the id it is
// stored under, for isWearing, removeEffect and follow-ups; it is not looked up in the cache.
std::size_t EffectSystem::attachEffectFile(std::uint32_t owner, std::int32_t key, const SharedEffectLibrary& library,
                                           std::uint8_t speedStep, const EffectAnchor& anchor)
{
    if (!library || library->sequences.empty())
        return 0;
    const float factor = speedStep < std::size(kSpeedSteps) ? kSpeedSteps[speedStep].attachFactor : 1.0f;
    auto& list = attached_[owner];
    std::size_t added = 0;
    for (const EffectSequenceEntry& entry : library->sequences.front().entries)
    {
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        if (list.size() > 1000)
            continue;
        const auto definition = static_cast<std::uint64_t>(entry.emitterIndex);
        EftEmitter emitter = makeEmitter(library, definition, SystemScaledDelay(entry.startDelay, factor));
        emitter.clearLoop();
        // Step 3 is handed over as 13, which keeps it apart from the plain steps that spawnById
        // passes.
        emitter.setSpeedValue(static_cast<std::uint8_t>(speedStep + 10));
        list.push_back(AttachedEffect{key, library, definition, std::move(emitter), anchor.direction, anchor.up, true,
                                      anchor.quadScale, anchor.meshHeight});
        ++added;
    }
    if (list.empty())
        attached_.erase(owner);
    return added;
}

namespace
{

// Hand effects stop emitting; those that would never drain (no particle lifetime, or a mesh)
// go at once, the others stay until their particles run out.
void SystemStopHandEffects(std::vector<HandEffect>& list)
{
    for (HandEffect& effect : list)
        effect.emitter.clearLoop();
    std::erase_if(list, [](const HandEffect& effect)
                  { return effect.emitter.definition().lifetimeEnd == 0.0f || effect.emitter.mesh() != nullptr; });
}

} // namespace

// Effects already on the hands are stopped before the new library is looked up, so they wind down
// even when the new one fails. Those still draining share the list with the new ones.
std::size_t EffectSystem::startHandEffects(std::uint32_t owner, std::int32_t effectId, std::int32_t group)
{
    if (effectId < 0)
        return 0;
    if (const auto found = hands_.find(owner); found != hands_.end())
    {
        SystemStopHandEffects(found->second);
        if (found->second.empty())
            hands_.erase(found);
    }
    const SharedEffectLibrary library = cache_.get(effectId);
    if (!library)
        return 0;
    const EffectSequence* sequence = SystemClampedGroup(*library, group);
    if (!sequence)
        return 0;
    auto& list = hands_[owner];
    std::size_t added = 0;
    for (const EffectSequenceEntry& entry : sequence->entries)
    {
        // Counts one hand's effects afresh for each entry, because the loop below adds to both.
        const auto inSlot = [&](std::uint64_t slot)
        { return std::count_if(list.begin(), list.end(), [&](const HandEffect& e) { return e.slot == slot; }); };
        if (inSlot(0) > 1000 || inSlot(1) > 1000)
            continue;
        if (!SystemDefinitionInRange(*library, entry.emitterIndex))
            break;
        const auto definition = static_cast<std::uint64_t>(entry.emitterIndex);
        // Each entry gets two separate emitters, one per hand, and the entry's own start delay is
        // not used.
        for (std::uint64_t slot = 0; slot < 2; ++slot)
            list.push_back(HandEffect{effectId, library, definition, makeEmitter(library, definition, 0.0f), slot});
        added += 2;
    }
    if (list.empty())
        hands_.erase(owner);
    return added;
}

// Steps one owner's hand effects; update does not touch them. With keepEmitting false they are
// told to stop on each call and remain only until they drain.
void EffectSystem::advanceHandEffects(std::uint32_t owner, float dt, const std::array<EftMatrix, 2>& transforms,
                                      bool keepEmitting)
{
    const auto found = hands_.find(owner);
    if (found == hands_.end())
        return;
    auto& list = found->second;
    if (!keepEmitting)
        SystemStopHandEffects(list);
    for (std::uint64_t slot = 0; slot < 2; ++slot)
    {
        // The order is crossed: slot 0 takes transforms[1] and slot 1 takes transforms[0].
        const EftMatrix& transform = slot == 1 ? transforms[0] : transforms[1];
        // Sized anew for each slot, since the erase below may have shortened the list.
        std::vector<bool> ended(list.size(), false);
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].slot == slot)
                ended[i] = !list[i].emitter.advanceWith(dt, transform);
        }
        std::size_t index = 0;
        // The index is captured by reference and moves on with each element, so it matches the
        // flags only while elements are visited in order.
        std::erase_if(list, [&](const HandEffect&) { return ended[index++]; });
    }
    if (list.empty())
        hands_.erase(found);
}

std::size_t EffectSystem::handEffectCount(std::uint32_t owner) const
{
    const auto found = hands_.find(owner);
    return found == hands_.end() ? 0 : found->second.size();
}

// Registers which effect starts on the owner once effectId has ended. An effect cannot follow
// itself, and kNoFollowUp removes the registration.
void EffectSystem::setFollowUp(std::uint32_t owner, std::int32_t effectId, std::int32_t followUpId)
{
    if (effectId == followUpId)
        return;
    if (followUpId == kNoFollowUp)
    {
        if (const auto found = followUps_.find(owner); found != followUps_.end())
        {
            // The owner's entry goes with its last follow-up, so that owners() stops listing it.
            found->second.erase(effectId);
            if (found->second.empty())
                followUps_.erase(found);
        }
        return;
    }
    followUps_[owner].emplace(effectId, followUpId);
}

// True while at least one emitter of the effect is left on the owner; hand effects are not looked
// at.
bool EffectSystem::isWearing(std::uint32_t owner, std::int32_t effectId) const
{
    const auto found = attached_.find(owner);
    return found != attached_.end() &&
           std::any_of(found->second.begin(), found->second.end(),
                       [&](const AttachedEffect& e) { return e.effectId == effectId; });
}

// Drops everything at once: nothing drains, and no follow-up starts.
void EffectSystem::removeOwner(std::uint32_t owner)
{
    attached_.erase(owner);
    hands_.erase(owner);
    followUps_.erase(owner);
}

void EffectSystem::removeEffect(std::uint32_t owner, std::int32_t effectId)
{
    // The follow-up goes together with the effect, so removing an effect by hand does not start
    // what would have come after its natural end.
    if (const auto found = followUps_.find(owner); found != followUps_.end())
    {
        found->second.erase(effectId);
        if (found->second.empty())
            followUps_.erase(found);
    }
    if (const auto found = attached_.find(owner); found != attached_.end())
    {
        std::erase_if(found->second, [&](const AttachedEffect& e) { return e.effectId == effectId; });
        if (found->second.empty())
            attached_.erase(found);
    }
}

std::vector<std::uint32_t> EffectSystem::owners() const
{
    std::vector<std::uint32_t> result;
    owners(result);
    return result;
}

void EffectSystem::owners(std::vector<std::uint32_t>& into) const
{
    // Clearing keeps the capacity, so a caller that passes the same vector each frame seldom
    // allocates.
    into.clear();
    for (const auto& [owner, list] : attached_)
        into.push_back(owner);
    // An owner can be in several maps; each later loop skips those already listed, so nobody
    // appears twice.
    for (const auto& [owner, list] : hands_)
        if (!attached_.contains(owner))
            into.push_back(owner);
    for (const auto& [owner, map] : followUps_)
        if (!attached_.contains(owner) && !hands_.contains(owner))
            into.push_back(owner);
}

// Empties only what belongs to owners. Markers, one-shots, map effects and the duel effect stay.
void EffectSystem::clear()
{
    attached_.clear();
    hands_.clear();
    followUps_.clear();
}

// The effects, visibleMap_ and the grid are emptied together, since the last two hold indices into
// mapEffects_ that would point past its end. All one-shots go too, not only those of the map
// effect.
void EffectSystem::clearMapEffects()
{
    oneShots_.clear();
    mapEffects_.clear();
    visibleMap_.clear();
    for (auto& bucket : grid_)
        bucket.clear();
}

// Steps markers, ordinary one-shots and attached effects, then starts follow-ups for what ended on
// an owner. The resolver may be empty; then no follow-up is attached.
void EffectSystem::update(float dt, const EffectAnchorResolver& resolver)
{
    const auto instanceEmitter = [](const EffectInstance& effect) -> const EftEmitter& { return effect.emitter; };
    EraseEndedEffects(markers_, instanceEmitter, [&](EffectInstance& marker) { return !marker.emitter.advance(dt); });

    EraseEndedEffects(
        oneShots_, [](const OneShotEffect& effect) -> const EftEmitter& { return effect.instance.emitter; },
        [&](OneShotEffect& effect)
        {
            // One-shots of the map effect are kept but not stepped here. updateMapEffects steps
            // them when they are in view, and doing both would run them at double speed.
            if (effect.effectId == kMapEffectId)
                return false;
            // buildDrawList skips one-shots that are not visible, and this is where the ordinary
            // ones are switched on.
            effect.instance.visible = true;
            const bool alive = effect.instance.emitter.advance(dt);
            return SystemExpired(effect.instance.emitter, alive);
        });

    // Endings are collected first and handled after the loop, because attaching a follow-up
    // changes attached_ while the loop is walking it.
    std::vector<std::pair<std::uint32_t, std::int32_t>> ended;
    for (auto it = attached_.begin(); it != attached_.end();)
    {
        // The next owner's first effect comes in while this owner's step.
        if (const auto after = std::next(it); after != attached_.end() && !after->second.empty())
            after->second.front().emitter.prefetch();
        EraseEndedEffects(
            it->second, [](const AttachedEffect& effect) -> const EftEmitter& { return effect.emitter; },
            [&](AttachedEffect& effect)
            {
                const bool alive = effect.emitter.advance(dt);
                if (!SystemExpired(effect.emitter, alive))
                    return false;
                ended.emplace_back(it->first, effect.effectId);
                return true;
            });
        // Owners left without effects are removed here; erase returns the next one, so the loop
        // does not step again.
        it = it->second.empty() ? attached_.erase(it) : std::next(it);
    }

    for (const auto& [owner, effectId] : ended)
    {
        // With several emitters of one effect, the follow-up waits for the last. If two end in the
        // same step, both pairs arrive here, but the first uses up the registration and the second
        // finds none.
        if (isWearing(owner, effectId))
            continue;
        const auto ownerFollowUps = followUps_.find(owner);
        if (ownerFollowUps == followUps_.end())
            continue;
        const auto found = ownerFollowUps->second.find(effectId);
        if (found == ownerFollowUps->second.end())
            continue;
        // Copied out because the erase below destroys the entry it came from.
        const std::int32_t followUp = found->second;
        // A follow-up is used up even if the resolver then gives no anchor, so it is not tried
        // again later.
        ownerFollowUps->second.erase(found);
        if (ownerFollowUps->second.empty())
            followUps_.erase(ownerFollowUps);
        if (followUp == kNoFollowUp || !resolver)
            continue;
        const auto anchor = resolver(owner);
        if (anchor && followUp >= 0)
            attachLibrary(owner, followUp, cache_.get(followUp), 0, 0.0f, *anchor);
    }
}

// Steps the map effects near the camera that pass the visibility test. Those outside it stand
// still and go on where they stopped. The visibility function must not be empty, as it is called
// without a check.
void EffectSystem::updateMapEffects(float dt, float cameraX, float cameraZ,
                                    const std::function<bool(const EffectVec3&, float)>& visibility)
{
    visibleMap_.clear();
    // Truncated to a whole number and then divided, so a camera at 1234.5 is in cell 12.
    const std::int64_t xCell = static_cast<std::int64_t>(std::trunc(cameraX)) / 100;
    const std::int64_t zCell = static_cast<std::int64_t>(std::trunc(cameraZ)) / 100;
    if (xCell <= 20 && zCell <= 20)
    {
        // Takes the camera's cell and its eight neighbours. A camera in cell 20 also asks for row
        // and column 21, which stay empty.
        for (std::int64_t z = zCell - 1; z <= zCell + 1; ++z)
        {
            for (std::int64_t x = xCell - 1; x <= xCell + 1; ++x)
            {
                if (x < 0 || z < 0)
                    continue;
                // The stride of 22 leaves room for column 21: x = 3, z = 21 is 87 and x = 4, z = 0
                // is 88, where a stride of 21 would put both in one bucket. The highest index is
                // 21 * 22 + 21 = 483.
                const auto& bucket = grid_[static_cast<std::size_t>(x * 22 + z)];
                visibleMap_.insert(visibleMap_.end(), bucket.begin(), bucket.end());
            }
        }
    }
    for (std::size_t i = 0; i < visibleMap_.size(); ++i)
    {
        if (i + 1 < visibleMap_.size())
            mapEffects_[visibleMap_[i + 1]].emitter.prefetch();
        EffectInstance& effect = mapEffects_[visibleMap_[i]];
        effect.visible = visibility(effect.position, effect.emitter.boundingRadius());
        // The result is ignored: a map effect that has run out stays in its list, so the indices
        // in the grid remain valid.
        if (effect.visible)
            effect.emitter.advance(dt);
    }
    std::erase_if(oneShots_,
                  [&](OneShotEffect& effect)
                  {
                      if (effect.effectId != kMapEffectId)
                          return false;
                      effect.instance.visible =
                          visibility(effect.instance.position, effect.instance.emitter.boundingRadius());
                      // One that is out of view is kept and not stepped, so it can end only while
                      // it is seen. The age limit of update does not apply here.
                      return effect.instance.visible && !effect.instance.emitter.advance(dt);
                  });
}

// A duel effect leaves when its emitter reports the end; there is no age limit as there is for
// one-shots.
void EffectSystem::advanceDuelEffects(float dt)
{
    std::erase_if(duel_, [&](EffectInstance& effect) { return !effect.emitter.advance(dt); });
}

// The order of appending is the order of the list: marker decals, other markers, extra batches,
// map effects, one-shots, duel, then the owners in two passes. Changes no effect, so it can be
// called again without stepping anything.
EffectBatchList EffectSystem::buildDrawList(const EffectAnchorResolver& resolver,
                                            const EftBillboardFrames& frames,
                                            std::vector<EftBatch> extraBatches,
                                            const std::map<std::uint32_t, OwnerBatches>& ownerBatches,
                                            const std::function<bool(std::uint32_t)>& firstPass,
                                            const ParticleClipVolume* clip) const
{
    EffectBatchList list;
    list.setClip(clip);
    // Each instance adds at most one batch, and every owner's own batches come in.
    std::size_t most = 2 * markers_.size() + extraBatches.size() + visibleMap_.size() + oneShots_.size() + duel_.size();
    for (const auto& [owner, effects] : attached_)
        most += effects.size();
    for (const auto& [owner, effects] : hands_)
        most += effects.size();
    for (const auto& [owner, batches] : ownerBatches)
        most += batches.before.size() + batches.after.size();
    list.reserve(most);
    // The marker's definitions drawn on the ground through a projector. With markerDecals_ off
    // they are left out altogether, since the loop for ordinary markers skips them too.
    const auto isDecal = [](std::uint64_t definition) { return definition == 2 || definition == 4 || definition == 7; };
    // The emitters of one effect lie side by side with the same place and heading, as do an
    // owner's effects: their transform is made once for the run.
    InstanceTransformMemo placed;
    const auto appendPlaced = [&](const EffectInstance& effect)
    {
        list.appendInstance(*effect.library, effect.library->emitters[effect.definition], effect.emitter,
                            placed(effect.position, effect.direction, effect.up, 1.0f), frames);
    };

    if (markerDecals_)
    {
        // Stays false until a decal has really added a batch, so a decal with nothing to draw does
        // not count as the first.
        bool shared = false;
        for (const EffectInstance& marker : markers_)
        {
            if (!isDecal(marker.definition))
                continue;
            // Decals sit at markerPoint_, 0.9 above the clicked position, and are not turned.
            EftMatrix t = MakeIdentityTransform();
            t[12] = markerPoint_[0];
            t[13] = markerPoint_[1];
            t[14] = markerPoint_[2];
            EftProjectorRecord record{EftProjector{markerPoint_, 0.02f, 0.1f, true, shared}, true};
            const std::size_t before = list.batches().size();
            list.appendInstance(*marker.library, marker.library->emitters[marker.definition], marker.emitter, t, frames,
                                EftAppendOptions{std::nullopt, std::nullopt, &record, std::nullopt});
            if (list.batches().size() > before)
                shared = true;
        }
    }
    for (const EffectInstance& marker : markers_)
        if (!isDecal(marker.definition))
            appendPlaced(marker);

    list.appendBatches(std::move(extraBatches));

    // Uses the indices gathered by the last updateMapEffects; before its first call there are none
    // and no map effect is drawn.
    for (const std::uint64_t index : visibleMap_)
        if (mapEffects_[index].visible)
            appendPlaced(mapEffects_[index]);
    for (const OneShotEffect& effect : oneShots_)
        if (effect.instance.visible)
            appendPlaced(effect.instance);
    for (const EffectInstance& effect : duel_)
        appendPlaced(effect);

    // Every owner once, in ascending order.
    std::vector<std::uint32_t> everyone;
    // Room for every key of the three maps, including owners that occur in more than one.
    everyone.reserve(attached_.size() + hands_.size() + ownerBatches.size());
    for (const auto& [owner, l] : attached_)
        everyone.push_back(owner);
    for (const auto& [owner, l] : hands_)
        everyone.push_back(owner);
    for (const auto& [owner, l] : ownerBatches)
        everyone.push_back(owner);
    std::sort(everyone.begin(), everyone.end());
    // unique removes only neighbours that are equal, so it depends on the sort before it.
    everyone.erase(std::unique(everyone.begin(), everyone.end()), everyone.end());

    const auto drawOwner = [&](std::uint32_t owner)
    {
        // Without an anchor the owner's own batches are still added but its attached and hand
        // effects are not. An anchor that is not visible leaves out everything.
        const std::optional<EffectAnchor> anchor = resolver ? resolver(owner) : std::nullopt;
        if (anchor && !anchor->visible)
            return;
        const auto batches = ownerBatches.find(owner);
        if (batches != ownerBatches.end())
            list.appendBatches(batches->second.before);
        if (anchor)
        {
            if (const auto found = attached_.find(owner); found != attached_.end())
            {
                for (const AttachedEffect& effect : found->second)
                {
                    EffectVec3 position = anchor->position;
                    if (anchor->lowered)
                    {
                        // Ids 262 to 272 with a markClass of at most 3 end up 1.6 above the
                        // anchor: a y of 10 becomes 9.1 and then 11.6.
                        position[1] -= 0.9f;
                        if (effect.effectId >= 262 && effect.effectId <= 272 && anchor->markClass <= 3)
                            position[1] += 2.5f;
                    }
                    // Position and scale come from the anchor for each attached effect; only the
                    // heading may be the one kept from the time of attaching.
                    const EffectVec3& direction = effect.followsAnchorDirection ? anchor->direction : effect.direction;
                    const EftMatrix& t = placed(position, direction, effect.up, anchor->scale);
                    EftProjectorRecord record;
                    list.appendInstance(*effect.library, effect.library->emitters[effect.definition], effect.emitter, t,
                                        frames, EftAppendOptions{effect.quadScale, effect.meshHeight, &record, std::nullopt});
                }
            }
            if (const auto found = hands_.find(owner); found != hands_.end())
            {
                // The list holds both hands mixed, so two rounds put all of slot 0 before slot 1.
                // The hand's transform already went into the step in advanceHandEffects, so none
                // is applied here.
                for (std::uint64_t slot = 0; slot < 2; ++slot)
                    for (const HandEffect& effect : found->second)
                        if (effect.slot == slot)
                            list.appendInstance(*effect.library, effect.library->emitters[effect.definition],
                                                effect.emitter, MakeIdentityTransform(), frames);
            }
        }
        if (batches != ownerBatches.end())
            list.appendBatches(batches->second.after);
    };
    // firstPass is asked again in the second loop and must give the same answer, or an owner would
    // be drawn twice or not at all. If it is empty, everyone is drawn in the second loop.
    for (const std::uint32_t owner : everyone)
        if (firstPass && firstPass(owner))
            drawOwner(owner);
    for (const std::uint32_t owner : everyone)
        if (!(firstPass && firstPass(owner)))
            drawOwner(owner);
    return list;
}

// Picks the floor only if it lies between 1 below and 2 above the reference and is higher than the
// navigation height. With reference 10 and navigation 9.5, a floor at 11 gives 11, while floors at
// 12.5 or 8.9 give 9.5.
float ChooseEffectGroundHeight(float navigationHeight, std::optional<float> floorHeight, float reference)
{
    // The lower bound is computed in two float steps, which at large heights may round differently
    // from reference - 1.
    if (floorHeight && *floorHeight >= (reference + 2.0f) - 3.0f && *floorHeight <= reference + 2.0f &&
        *floorHeight > navigationHeight)
        return *floorHeight;
    return navigationHeight;
}

} // namespace native
