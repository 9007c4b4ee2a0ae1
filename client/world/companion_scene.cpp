/*
 * Turns a character's companion settings, its bones and the frame's server reports into at most
 * one draw per call of drawOwner, plus events, point markers and monster sprites. drawOwner keeps
 * a state per owner: it places the model on the shoulder joint, steps the flight, then picks the
 * clip, its time and the opacity. Draws raise the drawn flag and sweep clears it, so sweep belongs
 * once after the frame's draws. Markers enter through the own character's draw and leave when they
 * end or the list is full.
 */
#include "client/world/companion_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace native
{
namespace
{

CompanionTemplate MakeDefaultCompanionDrawTemplate()
{
    CompanionTemplate row;
    // 255 is the value that matches any race or sex in the table lookup.
    row.race = 255;
    row.sex = 255;
    row.rightShoulder = 1;
    row.height = 0.3f;
    row.mirror = 1;
    row.hideMounted = 1;
    row.speed = 9.0f;
    row.hover = 1.2f;
    return row; // clips 6, 8, 8, 1, 2; perform time 1.8: the record's defaults
}

float CompanionRowLength(const std::array<float, 4>& row)
{
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

} // namespace

// The mask would wrap a negative input: -0.1 becomes -25 and then 231/255. drawOwner therefore
// drops any opacity not above 0 before it calls this. Steps are cut, not rounded, so 0.3 gives
// 76/255.
float QuantizeAlpha(float x)
{
    if (x >= 1.0f)
        return 1.0f;
    const auto steps = static_cast<std::int32_t>(x * 255.0f) & 0xFF;
    return static_cast<float>(steps) / 255.0f;
}

const CompanionTemplate& DefaultCompanionDrawTemplate()
{
    static const CompanionTemplate row = MakeDefaultCompanionDrawTemplate();
    return row;
}

std::optional<CompanionDraw> CompanionScene::drawOwner(std::uint32_t ownerId, const CompanionOwnerSettings& settings,
                                                       const CompanionOwnerModel& owner, const CompanionFrame& frame,
                                                       const ModelLookup& models, float timeStep)
{
    // Without a table no state is made or stepped, and this frame's reports are not looked at.
    if (frame.templates == nullptr)
        return std::nullopt;
    // A companion of 0 makes no new state, but an owner that already has one goes on being stepped
    // until sweep lets it go.
    if (!states_.contains(ownerId) && settings.companion == 0)
        return std::nullopt;
    CompanionDrawState& state = states_[ownerId];
    state.drawn = 1;

    const bool own = ownerId == frame.ownId;
    if (own)
    {
        markerMapId_ = frame.mapId;
        for (const CompanionMarks& report : frame.marks)
        {
            // The id is kept signed here and compared with the same cast below, so large report
            // ids still match.
            const auto id = static_cast<std::int32_t>(report.reportId);
            if (std::any_of(markers_.begin(), markers_.end(), [&](const CompanionMarker& m) { return m.reportId == id; }))
                continue;
            // The list holds at most eight; the marker added first makes room for the new one.
            if (markers_.size() > kMaxCompanionMarkers - 1)
                markers_.erase(markers_.begin());
            // Durations are in ms and the clock in seconds: 12000 ms noted at 50.0 ends at 62.0.
            // The marker starts inactive and waits for the flight or the delay.
            markers_.push_back({id, frame.mapId, report.ids, frame.time, frame.time + report.durationMs / 1000.0, 0});
        }
    }

    // Only positive ids are looked up, as the cast would turn a negative one into some large
    // valid-looking id.
    const CompanionTemplate* row = settings.companion > 0
                                       ? frame.templates->find(static_cast<std::uint16_t>(settings.companion),
                                                               owner.race, owner.sex)
                                       : nullptr;
    const CompanionModelInfo* model = row != nullptr && models ? models(row->templateId) : nullptr;
    if (model != nullptr)
    {
        // Another template, or the 0 left by modelReplaced, restarts the clip and drops the cached
        // serial, which forces a new placement just below.
        if (state.copiedTemplateId != row->templateId)
        {
            state.copiedTemplateId = row->templateId;
            state.clipTime = 0.0f;
            state.cachedSerial.reset();
        }
        // Placing is done again only when the owner's serial or the row changes. An unusable perch
        // is cached too, as an empty placement, under the same serial.
        if (state.cachedSerial != owner.serial || state.cachedTemplate != *row)
        {
            // A row with perch hold is placed by the tight box because its clip is later frozen at
            // that same frame.
            const CompanionBox& box = row->perchHold != 0 ? model->tight : model->rest;
            state.placement = owner.perchesOk ? PlaceCompanionOnPerch(*row, owner.perches, box.min, box.max)
                                              : CompanionPlacement{};
            state.cachedSerial = owner.serial;
            state.cachedTemplate = *row;
        }
    }

    CompanionOwner input;
    input.companion = row != nullptr ? settings.companion : 0;
    std::optional<Matrix4> shoulder;
    // The joint must exist in this frame's bones. Otherwise the shoulder stays empty, the flight
    // is stepped as hidden and nothing is drawn.
    if (model != nullptr && state.placement.ok != 0 && state.placement.joint < owner.bones.size())
    {
        // Vectors are rows here, so the order is placement, joint, world, and the position is read
        // from row 3.
        shoulder = MultiplyMatrices(MultiplyMatrices(state.placement.matrix, owner.bones[state.placement.joint]),
                                    owner.world);
        state.scale = CompanionRowLength((*shoulder)[0]);
        input.position = {(*shoulder)[3][0], (*shoulder)[3][1], (*shoulder)[3][2]};
        // The facing is the world's third row reversed and flattened to the ground: (3, 0, 4)
        // gives (-0.6, 0, -0.8). A nearly upright row has no ground direction and falls back to
        // +z.
        const auto& r2 = owner.world[2];
        const float l = std::sqrt(r2[0] * r2[0] + r2[2] * r2[2]);
        input.facing = l > 0.0001f ? CompanionVec3{-r2[0] / l, 0.0f, -r2[2] / l} : CompanionVec3{0.0f, 0.0f, 1.0f};
        input.hidden = settings.hideCompanion != 0 || settings.concealed != 0 ||
                               (settings.mounted != 0 && row->hideMounted != 0)
                           ? 1
                           : 0;
    }
    else
    {
        input.position = {0.0f, 0.0f, 0.0f};
        input.facing = {0.0f, 0.0f, 1.0f};
        input.hidden = 1;
    }
    if (state.flight.targetId != 0)
    {
        input.targetChecked = 1;
        // The binary search relies on the ground item ids being sorted.
        input.targetPresent =
            std::binary_search(frame.groundItemIds.begin(), frame.groundItemIds.end(), state.flight.targetId) ? 1 : 0;
    }
    input.timeStep = timeStep;

    for (const CompanionFlightReport& report : frame.flights)
        if (report.ownerId == ownerId && StartCompanionFlight(state.flight, report, input))
            events_.push_back({ownerId, report.reportId, kCompanionTookOff});
    // An owner whose row is gone still needs values to step its flight with.
    const CompanionTemplate& behaviour = row != nullptr ? *row : DefaultCompanionDrawTemplate();
    // Taken before the step, so the event names the stepped flight whatever the step leaves in the
    // state.
    const std::uint32_t noted = state.flight.reportId;
    const std::uint8_t code = StepCompanionFlight(state.flight, behaviour, input);
    if (code > kCompanionTookOff)
    {
        events_.push_back({ownerId, noted, code});
        // The own companion's arrival, or its giving up, shows the report's monsters at once
        // instead of after the delay.
        if (own && (code == kCompanionReachedGoal || code == kCompanionAbandoned))
            for (CompanionMarker& marker : markers_)
                if (marker.reportId == static_cast<std::int32_t>(noted))
                    marker.active = 1;
    }

    const CompanionPose pose = CompanionPoseOf(state.flight, behaviour);
    // Handed on before the exits below, so the point is marked even when the companion itself is
    // not drawn.
    if (pose.hasMarkPoint != 0)
        pointMarkers_.push_back(pose.markPoint);
    const float p = pose.opacity * settings.opacity;
    // Past this line the model and row are known to exist, since the shoulder is set only with
    // both.
    if (!shoulder || pose.visible == 0 || !(p > 0.0f))
        return std::nullopt;

    CompanionDraw draw;
    draw.templateId = state.copiedTemplateId;
    if (pose.perched != 0)
    {
        // Degrees to radians. The turn is about the model's own y axis, so it is applied before
        // the shoulder matrix.
        const float angle = pose.headTurn * 0.017453292f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        Matrix4 turn = kIdentityMatrix4;
        turn[0] = {c, 0.0f, -s, 0.0f};
        turn[2] = {s, 0.0f, c, 0.0f};
        draw.transform = MultiplyMatrices(turn, *shoulder);
    }
    else
    {
        // In flight the pose gives the place, while the scale measured on the shoulder keeps the
        // size unchanged.
        draw.transform = CompanionWorldMatrix(pose.position, pose.facing, state.scale);
    }
    auto clip = model->clips.find(pose.clip);
    if (clip == model->clips.end())
        clip = model->clips.find(behaviour.idleClip);
    if (clip == model->clips.end())
        return std::nullopt;
    // Compared by motion id, not slot: two slots sharing a motion continue without a restart.
    if (clip->second.id != state.clipId)
    {
        state.clipId = clip->second.id;
        state.clipTime = 0.0f;
    }
    // Clips run at 30 frames a second. From frame 5 a step of 0.1 s reaches 8; with a last frame
    // of 6 a loop goes on at 2 and a single play stays at 6.
    float t = timeStep * 30.0f + state.clipTime;
    const float last = clip->second.lastFrame;
    if (pose.perchHold != 0 && pose.perched != 0)
        t = model->tightFrameTime;
    else if (pose.loop != 0)
        t = last > 0.0f ? std::fmod(t, last) : 0.0f;
    else
        t = std::min(last, t);
    state.clipTime = t;
    draw.clipId = clip->second.id;
    draw.clipTime = t;
    const std::uint8_t k = model->kind;
    const float limit = static_cast<float>(k) / 255.0f;
    // A kind from 1 to 254 caps the opacity at kind/255: with 128, 0.8 is lowered to about 0.5
    // while 0.3 passes.
    draw.opacity = k != 0 && k != 255 && p > limit ? QuantizeAlpha(limit) : QuantizeAlpha(p);
    return draw;
}

// An owner not drawn since the last sweep, or whose flight phase is none, is retired and erased.
// The flag is cleared for those that stay, so a second sweep without draws between would drop them
// all.
void CompanionScene::sweep(const std::function<void(std::uint32_t owner)>& retire)
{
    for (auto it = states_.begin(); it != states_.end();)
    {
        if (it->second.drawn != 0 && it->second.flight.phase != kCompanionPhaseNone)
        {
            it->second.drawn = 0;
            ++it;
            continue;
        }
        if (retire)
            retire(it->first);
        it = states_.erase(it);
    }
}

// Parsed template ids start at 1, so 0 differs from the row's id and the next draw restarts the
// clip and places the new model again.
void CompanionScene::modelReplaced(std::uint16_t templateId)
{
    for (auto& [owner, state] : states_)
        if (state.copiedTemplateId == templateId)
            state.copiedTemplateId = 0;
}

std::vector<CompanionEventRecord> CompanionScene::takeEvents()
{
    // The exchange leaves an empty list behind, so an event is handed out once.
    return std::exchange(events_, {});
}

std::vector<CompanionVec3> CompanionScene::takePointMarkers()
{
    return std::exchange(pointMarkers_, {});
}

std::optional<CompanionScreenPoint> ProjectCompanionPoint(const CompanionVec3& point, const Matrix4& view,
                                                          const Matrix4& projection, float width, float height)
{
    const std::array<float, 4> world = {point[0], point[1], point[2], 1.0f};
    std::array<float, 4> eye{};
    for (std::size_t j = 0; j < 4; ++j)
        eye[j] = world[0] * view[0][j] + world[1] * view[1][j] + world[2] * view[2][j] + world[3] * view[3][j];
    if (!(eye[2] > 0.5f))
        return std::nullopt;
    std::array<float, 4> clip{};
    for (std::size_t j = 0; j < 4; ++j)
        clip[j] = eye[0] * projection[0][j] + eye[1] * projection[1][j] + eye[2] * projection[2][j] +
                  eye[3] * projection[3][j];
    // A zero w would make the divisions below meaningless.
    if (clip[3] == 0.0f)
        return std::nullopt;
    // Maps -1..1 to pixels with y turned downwards: (0.5, 0.5) on 800 x 600 becomes (600, 150).
    return CompanionScreenPoint{(clip[0] / clip[3] + 1.0f) * width / 2.0f, (1.0f - clip[1] / clip[3]) * height / 2.0f,
                                eye[2]};
}

std::vector<CompanionMarkerSprite> CompanionScene::markerSprites(double time, const MonsterLookup& monsters,
                                                                 const Matrix4& view, const Matrix4& projection,
                                                                 float width, float height)
{
    std::erase_if(markers_, [&](const CompanionMarker& marker) { return !(marker.end > time); });
    std::vector<CompanionMarkerSprite> sprites;
    for (CompanionMarker& marker : markers_)
    {
        if (marker.active == 0)
        {
            // The fallback for a report whose flight did not activate it: its monsters show six
            // seconds after it was noted.
            if (time - marker.start < kCompanionMarkerDelay)
                continue;
            marker.active = 1;
        }
        // Markers of another map are kept until they end, so they show again if the own character
        // returns in time.
        if (marker.mapId != markerMapId_)
            continue;
        // Full strength until two seconds before the end, then a linear fade: one second left
        // gives 0.5. The pulse swings between 0.5 and 1.
        const auto alpha = static_cast<float>(std::min((marker.end - time) * 0.5, 1.0));
        const auto pulse = static_cast<float>(0.75 + 0.25 * std::sin(4.0 * time));
        for (const std::uint32_t id : marker.ids)
        {
            const std::optional<CompanionMarkedMonster> monster = monsters ? monsters(id) : std::nullopt;
            if (!monster)
                continue;
            // The sprite floats 0.4 above the name height, which counts as at least 1.5: an offset
            // of 1.0 puts it 1.9 above the position.
            const CompanionVec3 point = {monster->position[0],
                                         monster->position[1] + std::max(1.5f, monster->heightOffset) + 0.4f,
                                         monster->position[2]};
            const std::optional<CompanionScreenPoint> at = ProjectCompanionPoint(point, view, projection, width, height);
            if (!at)
                continue;
            CompanionMarkerSprite sprite;
            sprite.x = at->x;
            sprite.y = at->y;
            // Size shrinks with depth: 16 pixels at depth 20, never above 26 near by or below 10
            // far off.
            sprite.size = std::clamp(320.0f / at->depth, 10.0f, 26.0f);
            sprite.alpha = alpha;
            sprite.pulse = pulse;
            sprite.reportId = marker.reportId;
            sprite.monsterId = id;
            sprites.push_back(sprite);
        }
    }
    return sprites;
}

} // namespace native
