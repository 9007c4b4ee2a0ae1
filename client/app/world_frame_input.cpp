#include "client/app/frame_clock.h"
#include "client/app/input_host.h"
#include "client/app/mouse_routing.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/foundation/session_log.h"
#include "client/world/entity_model_loading.h"
#include "client/world/world_actors.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{

namespace
{

// The world is drawn with a vertical field of view of a quarter turn's half (pi / 4).
constexpr float kWorldPickFieldOfView = 0.7853982f;
// A standing figure's body: three spheres stacked above its feet (legs, trunk, head).
constexpr float kActorPickHeights[] = {0.45f, 1.0f, 1.55f};
constexpr float kActorPickRadius = 0.6f;

// The drawn monsters and NPCs a click may choose, as upright strips: each as wide as its
// definition and as tall as its model's name height, read from the model it is drawn with.
std::vector<PickFigure> ClickPickFigures(WorldFrame& frame, WorldState& state, const WorldActors& actors)
{
    std::vector<PickFigure> figures;
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto& [key, actor] : actors.actors())
    {
        const WorldTarget target{actor.kind == kEntityMonster ? 1u : 2u, actor.id, actor.serial};
        if (std::find(frame.clickCandidates.begin(), frame.clickCandidates.end(), target) ==
            frame.clickCandidates.end())
        {
            continue;
        }
        const auto record = frame.models.records.find(EntityKey{actor.kind, actor.id});
        const EntityMotionFacts* facts = record != frame.models.records.end() && record->second.shown
                                             ? record->second.motion.get()
                                             : nullptr;
        // A model-free NPC is clicked by its definition's strip, though only its stand-in shows.
        if (facts == nullptr && record != frame.models.records.end() && record->second.motion &&
            record->second.motion->npcActor && record->second.motion->npcActor->modelNumber == kModelFreeNpcModel)
        {
            facts = record->second.motion.get();
        }
        if (facts != nullptr)
        {
            // Drawn with its model: a strip of the model's size, or nothing to click.
            const std::optional<EntityPickSize> size = EntityPickSizeOf(*facts);
            if (!size)
                continue;
            PickFigure figure =
                actor.kind == kEntityMonster
                    ? MonsterPickFigure(actor.id, actor.serial, actor.position(), size->height,
                                        2.0f * size->halfWidth)
                    : NpcPickFigure(actor.id, actor.serial, actor.position(), size->height,
                                    facts->npcActor ? facts->npcActor->table : 0,
                                    facts->npcActor ? facts->npcActor->modelNumber : 0);
            figure.halfWidth = size->halfWidth;
            figures.push_back(figure);
            continue;
        }
        // Drawn as its stand-in: its width from what the spawn says of it (an NPC's table, a
        // monster's definition), a standing body's height.
        const NearbyEntity* entity = state.nearbyEntities.find(actor.kind, actor.id);
        std::uint8_t monsterWidth = 0;
        if (actor.kind == kEntityMonster && entity && frame.monsters && entity->type < frame.monsters->size())
            monsterWidth = (*frame.monsters)[entity->type].value3;
        const EntityPickSize size =
            StandInPickSize(actor.kind, entity && actor.kind == kEntityNpc ? entity->spawnFlags : 0, monsterWidth);
        PickFigure figure =
            actor.kind == kEntityMonster
                ? MonsterPickFigure(actor.id, actor.serial, actor.position(), size.height, 2.0f * size.halfWidth)
                : NpcPickFigure(actor.id, actor.serial, actor.position(), size.height, 0, 0);
        figure.halfWidth = size.halfWidth;
        figures.push_back(figure);
    }
    // The other players: a strip from their feet to a standing figure's height.
    for (const auto& [id, player] : state.nearbyCharacters.characters)
    {
        const WorldTarget target{static_cast<std::uint32_t>(kTargetPlayer), id, 0};
        if (std::find(frame.clickCandidates.begin(), frame.clickCandidates.end(), target) !=
            frame.clickCandidates.end())
        {
            figures.push_back(PlayerPickFigure(id, 0, {player.x, player.y + 0.9f, player.z}, player.faction.value_or(0)));
        }
    }
    return figures;
}

Vec3 PickNormalised(const Vec3& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f))
    {
        return {0.0f, 0.0f, 1.0f};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

Vec3 PickCross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

std::optional<WorldRay> PointerRay(const Vec3& eye, const Vec3& focus, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        return std::nullopt;
    }
    const Vec3 forward = PickNormalised({focus[0] - eye[0], focus[1] - eye[1], focus[2] - eye[2]});
    // The view is left-handed with y up, as the renderer builds it.
    const Vec3 right = PickNormalised(PickCross({0.0f, 1.0f, 0.0f}, forward));
    const Vec3 up = PickCross(forward, right);
    const float halfHeight = std::tan(kWorldPickFieldOfView * 0.5f);
    const float halfWidth = halfHeight * static_cast<float>(width) / static_cast<float>(height);
    const float nx = (2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 1.0f) * halfWidth;
    const float ny = (1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * halfHeight;
    WorldRay ray;
    ray.origin = eye;
    ray.direction = PickNormalised({forward[0] + right[0] * nx + up[0] * ny, forward[1] + right[1] * nx + up[1] * ny,
                                    forward[2] + right[2] * nx + up[2] * ny});
    return ray;
}

std::optional<WorldTarget> PickWorldActor(const WorldActors& actors, const WorldRay& ray,
                                          const std::vector<WorldTarget>* choosable)
{
    std::optional<WorldTarget> best;
    float nearest = std::numeric_limits<float>::max();
    for (const auto& [key, actor] : actors.actors())
    {
        const WorldTarget target{actor.kind == kEntityMonster ? 1u : 2u, actor.id, actor.serial};
        if (choosable && std::find(choosable->begin(), choosable->end(), target) == choosable->end())
        {
            continue;
        }
        const std::array<float, 3> feet = actor.position();
        for (const float height : kActorPickHeights)
        {
            const Vec3 toCentre{feet[0] - ray.origin[0], feet[1] + height - ray.origin[1], feet[2] - ray.origin[2]};
            const float along =
                toCentre[0] * ray.direction[0] + toCentre[1] * ray.direction[1] + toCentre[2] * ray.direction[2];
            const float squared = toCentre[0] * toCentre[0] + toCentre[1] * toCentre[1] +
                                  toCentre[2] * toCentre[2] - along * along;
            if (along <= 0.0f || squared > kActorPickRadius * kActorPickRadius || along >= nearest)
            {
                continue;
            }
            nearest = along;
            best = target;
        }
    }
    return best;
}

namespace
{

// The landed drop under the pointer. The landed drops stand in for the drawn ones, so that a
// drop whose model slot is still empty can be pointed at as well.
std::optional<std::uint32_t> DropUnderPointer(const WorldFrame& frame, const PickCamera& camera, int x, int y,
                                              int width, int height)
{
    std::vector<UiGroundDrop> landed;
    for (const auto& [id, record] : frame.drops.drops())
    {
        if (!record.landed())
            continue;
        UiGroundDrop drop;
        drop.id = id;
        drop.position = {record.x, record.y, record.z};
        landed.push_back(drop);
    }
    return PickGroundDrop(camera, landed, x, y, width, height);
}

} // namespace

std::uint16_t WorldCursorAt(WorldEntryFlow& world, int x, int y, int width, int height, const PickCamera* camera,
                            std::optional<std::uint32_t>& hoveredMonster)
{
    hoveredMonster.reset();
    WorldState* state = world.worldState();
    if (!world.inWorld() || !state || !camera || !camera->world || !world.actors() || x < 0 || y < 0 || x >= width ||
        y >= height)
    {
        return kWorldCursorDefault;
    }
    const std::vector<PickFigure> figures = ClickPickFigures(world.frame(), *state, *world.actors());
    if (const std::optional<PickHit> monster =
            PickNearbyEntityDetailed(*camera, figures, x, y, width, height, {}, kPickMonster, true, false, 0))
    {
        hoveredMonster = monster->id;
    }
    if (DropUnderPointer(world.frame(), *camera, x, y, width, height))
    {
        return kWorldCursorDrop;
    }
    if (hoveredMonster)
    {
        return kWorldCursorMonster;
    }
    if (PickNearbyEntityDetailed(*camera, figures, x, y, width, height, {}, kPickNpc, true, false, 0))
    {
        return kWorldCursorNpc;
    }
    return kWorldCursorDefault;
}

bool WorldFrameInput(WorldEntryFlow& world, InputCall which, const InputArgs& args, int width, int height,
                     const PickCamera* camera)
{
    WorldFrame& frame = world.frame();
    if (which == InputCall::ResetWorldInput)
    {
        frame.resetInput();
        return true;
    }
    WorldState* state = world.worldState();
    if (!world.inWorld() || !state)
    {
        return false;
    }
    switch (which)
    {
    case InputCall::applyMovementKey:
    {
        const std::uint32_t time = args.message != nullptr ? args.message->time : 0;
        frame.setKey(static_cast<std::uint8_t>(args.virtualKey & 0xFF), args.flag, time);
        if (args.keyCode != 0 && args.keyCode == frame.autoRunKeyCode)
        {
            frame.setKey(kKeyAutoRun, args.flag, time);
        }
        return true;
    }
    case InputCall::worldClick:
    {
        if (frame.groundSkill.armed && !frame.camera.mouseLookActive)
        {
            // An armed ground skill takes the click's point of the ground, whatever stands there.
            const std::optional<WorldRay> ray =
                camera && camera->world ? ScreenRayAt(*camera, args.x, args.y, width, height)
                                        : PointerRay(frame.camera.drawnEye, frame.camera.drawnFocus, args.x,
                                                     args.y, width, height);
            if (const Navigation* navigation = world.navigation(); navigation != nullptr && ray)
            {
                Vec3 direction = ray->direction;
                const ObstructionResult hit = navigation->castRay(ray->origin, direction);
                if (hit.hit != 0 && IsSafeVector(hit.point) &&
                    frame.confirmGroundSkill(*state, navigation, hit.point,
                                             static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000)))
                    return true;
            }
        }
        // The figure under the pointer, seen from where the world is drawn from.
        std::optional<WorldTarget> pick;
        if (camera && camera->world && !frame.camera.mouseLookActive)
        {
            // A drop under the pointer comes first: the character walks to it and picks it up.
            if (const std::optional<std::uint32_t> id = DropUnderPointer(frame, *camera, args.x, args.y, width, height))
            {
                frame.approachDrop(*id);
                return true;
            }
        }
        if (camera && camera->world && world.actors())
        {
            // Against what the renderer drew last: its camera and the figures' strips.
            const std::vector<PickFigure> figures = ClickPickFigures(frame, *state, *world.actors());
            if (const std::optional<PickHit> hit =
                    PickNearbyEntityDetailed(*camera, figures, args.x, args.y, width, height, {}, 0, false,
                                             frame.ignoreAllies, frame.ownFaction))
            {
                pick = WorldTarget{static_cast<std::uint32_t>(hit->kind), hit->id, hit->reference};
            }
        }
        else if (const std::optional<WorldRay> ray =
                     PointerRay(frame.camera.drawnEye, frame.camera.drawnFocus, args.x, args.y, width, height);
                 ray && world.actors())
        {
            // Corpses are not chosen: the click goes through them to what stands behind.
            pick = PickWorldActor(*world.actors(), *ray, &frame.clickCandidates);
        }
        if (!pick && !frame.camera.mouseLookActive)
        {
            // Nothing to choose under the pointer: the character walks to the ground there.
            const std::optional<WorldRay> ray =
                camera && camera->world
                    ? ScreenRayAt(*camera, args.x, args.y, width, height)
                    : PointerRay(frame.camera.drawnEye, frame.camera.drawnFocus, args.x, args.y, width, height);
            if (frame.moveToClickedGround(world.navigation(), ray))
            {
                return true;
            }
            SessionLogPrintf("world: click chose nothing");
        }
        frame.HandleWorldClick(*state, pick);
        return true;
    }
    default:
        return false;
    }
}

void TakeWorldCameraInput(WorldFrame& frame, WindowRouting& routing)
{
    WorldCamera& camera = frame.camera;
    camera.mouseLookActive = routing.rightDragActive;
    // The window bounds what it gathers; the sums here stay within twice that.
    camera.mouseDelta[0] += routing.cameraYawInput;
    camera.mouseDelta[1] += routing.cameraPitchInput;
    camera.wheelDelta += static_cast<float>(routing.cameraZoomInput);
    routing.cameraYawInput = 0;
    routing.cameraPitchInput = 0;
    routing.cameraZoomInput = 0;
    if (routing.cameraResetRequested)
    {
        routing.cameraResetRequested = false;
        frame.resetCameraBehind();
    }
}

void TakeWorldCameraInput(WorldEntryFlow& world, WindowRouting& routing)
{
    if (world.inWorld())
    {
        TakeWorldCameraInput(world.frame(), routing);
    }
}

} // namespace native
