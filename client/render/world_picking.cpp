/*
 * Turns a client pixel into a ray and finds what it strikes: the focused roster character, an NPC,
 * monster or player, or a drop on the ground. Roster picking takes the matrices and pose kept by
 * the character pass, skins the triangles on the CPU and stops at the first one hit. World picking
 * starts from a PickCamera, passes through ScreenRayAt, and compares ray parameters to keep the
 * nearest target. Both kinds of ray have unit direction, so a ray parameter is a distance and can
 * be compared between targets. Nothing is stored between calls, so results depend on the renderer
 * state and lists passed in.
 */
#include "client/render/world_picking.h"

#include "client/data/cooked/character_asset_records.h"
#include "client/render/local_character_pass.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/static_scene_passes.h"
#include "client/world/character_assembly.h"
#include "client/world/world_targets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

using PickVec = std::array<float, 3>;

// A viewport point at a depth back to world space through the inverse of view x projection.
std::optional<PickVec> UnprojectPickPoint(const Matrix4& inverse, float vx, float vy, float depth, float width,
                                          float height)
{
    // Maps the viewport point to clip space from -1 to 1, with y flipped because pixels count
    // downward. In an 800 by 600 viewport, the point (200, 150) becomes (-0.5, 0.5).
    const float nx = vx / width * 2.0f - 1.0f;
    const float ny = 1.0f - vy / height * 2.0f;
    const std::array<float, 4> p{nx, ny, depth, 1.0f};
    std::array<float, 4> out{};
    // The point is a row vector multiplied from the left, so translation sits in the matrix's
    // fourth row. Every matrix product in these functions relies on that order.
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * inverse[0][c] + p[1] * inverse[1][c] + p[2] * inverse[2][c] + p[3] * inverse[3][c];
    // A zero w has no finite point to divide down to, so callers get an empty result and treat the
    // pixel as a miss.
    if (out[3] == 0.0f)
        return std::nullopt;
    return PickVec{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

PickVec PickSub(const PickVec& a, const PickVec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

PickVec PickCrossOf(const PickVec& a, const PickVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float PickDot(const PickVec& a, const PickVec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Two-sided ray against a triangle: the ray parameter when it passes inside.
std::optional<float> PickRayTriangle(const WorldRay& ray, const PickVec& a, const PickVec& b, const PickVec& c)
{
    // Solves for the hit with two edge vectors from corner a: u and v are the weights of b and c,
    // and t is the distance along the ray in units of its direction's length.
    const PickVec e1 = PickSub(b, a);
    const PickVec e2 = PickSub(c, a);
    const PickVec p = PickCrossOf(ray.direction, e2);
    const float det = PickDot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
    // area. Testing the absolute value keeps both windings, so corner order does not matter to
    // callers.
    if (std::fabs(det) < 1e-20f)
        return std::nullopt;
    const float inv = 1.0f / det;
    const PickVec s = PickSub(ray.origin, a);
    const float u = PickDot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return std::nullopt;
    const PickVec q = PickCrossOf(s, e1);
    const float v = PickDot(ray.direction, q) * inv;
    // u and v can each be within 0 to 1 and still lie beyond the edge from b to c, so their sum is
    // checked too: 0.7 and 0.6 is a miss.
    if (v < 0.0f || u + v > 1.0f)
        return std::nullopt;
    const float t = PickDot(e2, q) * inv;
    // Written as a negated comparison so that a NaN parameter is rejected along with hits behind
    // the origin.
    if (!(t >= 0.0f))
        return std::nullopt;
    return t;
}

// A vertex skinned by the palette: each of its three bone slots moves the position, divided by the
// product's w, weighted.
PickVec SkinnedPickPosition(const SkinnedMeshVertex& vertex, const std::vector<Matrix4>& palette)
{
    // The vertex keeps its floats as raw 32-bit words: position in the first three head words, the
    // first weight in the fourth, and the other two weights in the tail.
    const PickVec p{std::bit_cast<float>(vertex.head[0]), std::bit_cast<float>(vertex.head[1]),
                    std::bit_cast<float>(vertex.head[2])};
    const std::array<float, 3> weights{std::bit_cast<float>(vertex.head[3]), std::bit_cast<float>(vertex.tail[5]),
                                       std::bit_cast<float>(vertex.tail[6])};
    PickVec out{};
    for (std::size_t slot = 0; slot < 3; ++slot)
    {
        // All three slots are looked up, even those with zero weight, so every bone index must lie
        // inside the palette or at() throws.
        const Matrix4& m = palette.at(vertex.bones[slot]);
        std::array<float, 4> moved{};
        for (int c = 0; c < 4; ++c)
            moved[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
        // Each bone's result is divided by its own w before weighting. The weights are used as
        // they are, not normalised: weights 0.5, 0.5 and 0 over x values 2, 4 and 9 give 3.
        for (int c = 0; c < 3; ++c)
            out[c] += weights[slot] * (moved[c] / moved[3]);
    }
    return out;
}

} // namespace

// Works only from the values passed in and answers whether the pixel touches any triangle of the
// character, not which part or how far away.
bool PickSelectionCharacter(const SelectionPickView& view, const std::vector<SelectionPickPart>& parts, int x, int y,
                            int clientWidth, int clientHeight, std::int32_t slot)
{
    // Only the slot in focus, from 0 to 4, can be hit. The client size must equal the viewport
    // size because this path uses pixels directly, whereas ScreenRayAt rescales them.
    if (view.world || slot < 0 || slot > 4 || slot != view.currentSlot || clientWidth <= 0 || clientHeight <= 0 ||
        static_cast<std::uint32_t>(clientWidth) != view.viewportWidth ||
        static_cast<std::uint32_t>(clientHeight) != view.viewportHeight || x < 0 || y < 0 || x >= clientWidth ||
        y >= clientHeight || !view.modelLoaded || view.pose.empty())
        return false;
    // Unprojected with the model's placement as the world matrix, the ray runs in model space.
    const std::optional<Matrix4> inverse =
        InvertMatrix(MultiplyMatrices(MultiplyMatrices(view.modelWorld, view.view), view.projection));
    if (!inverse)
        return false;
    const auto width = static_cast<float>(clientWidth), height = static_cast<float>(clientHeight);
    // Half a pixel is added so that the ray passes through the pixel's centre rather than its
    // corner.
    const float vx = static_cast<float>(x) + 0.5f, vy = static_cast<float>(y) + 0.5f;
    const std::optional<PickVec> nearPoint = UnprojectPickPoint(*inverse, vx, vy, 0.0f, width, height);
    const std::optional<PickVec> farPoint = UnprojectPickPoint(*inverse, vx, vy, 1.0f, width, height);
    if (!nearPoint || !farPoint)
        return false;
    const PickVec span = PickSub(*farPoint, *nearPoint);
    const float length = std::sqrt(PickDot(span, span));
    // Rejects a zero, NaN or infinite span before it is used as a divisor.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    WorldRay ray;
    ray.origin = *nearPoint;
    ray.direction = {span[0] / length, span[1] / length, span[2] / length};
    for (const SelectionPickPart& part : parts)
    {
        if (part.mesh == nullptr)
            continue;
        const std::vector<std::uint16_t>& indices = part.mesh->indices;
        // Checked before the loop so that reading i + 1 and i + 2 stays inside the index list.
        if (indices.size() % 3 != 0)
            throw std::out_of_range("Selection character triangle list is not whole");
        for (std::size_t i = 0; i < indices.size(); i += 3)
        {
            const PickVec a = SkinnedPickPosition(part.mesh->vertices.at(indices[i]), part.palette);
            const PickVec b = SkinnedPickPosition(part.mesh->vertices.at(indices[i + 1]), part.palette);
            const PickVec c = SkinnedPickPosition(part.mesh->vertices.at(indices[i + 2]), part.palette);
            const std::optional<float> t = PickRayTriangle(ray, a, b, c);
            // The direction has unit length, so t can be compared with the near-to-far distance,
            // and triangles beyond the far plane do not count. The first hit is enough, as only a
            // yes or no is returned.
            if (t && *t <= length)
                return true;
        }
    }
    return false;
}

// Gathers the view and the visible parts from the renderer, then hands them to the overload above.
// The matrices, viewport and pose come from what the character pass last recorded, so the test
// matches that drawing rather than newer state.
bool PickSelectionCharacter(const SceneRenderer& renderer, const CharacterScene& characters, int x, int y,
                            int clientWidth, int clientHeight, std::int32_t slot)
{
    const LocalCharacterPassState& pass = renderer.localCharacterPass();
    SelectionPickView view;
    view.world = renderer.resources().world;
    view.viewportWidth = pass.lastViewportWidth;
    view.viewportHeight = pass.lastViewportHeight;
    view.view = pass.lastView;
    view.projection = pass.lastProjection;
    view.currentSlot = pass.focusSlot;
    // The slot is checked against both lists before either is indexed; the range check in the
    // other overload would come too late.
    if (slot < 0 || static_cast<std::size_t>(slot) >= renderer.resources().rosterModels.size() ||
        static_cast<std::size_t>(slot) >= characters.characters.size())
        return false;
    const UploadedCharacterModel* model = renderer.resources().rosterModels[static_cast<std::size_t>(slot)].get();
    const std::optional<CharacterAssembly>& character = characters.characters[static_cast<std::size_t>(slot)];
    view.modelLoaded = model != nullptr && character.has_value();
    // Leaves before any palette is built when the other overload would refuse anyway.
    if (!view.modelLoaded || view.world || slot != view.currentSlot)
        return false;
    view.modelWorld = model->model.world;
    view.pose = pass.lastFocusPose;
    if (view.pose.empty())
        return false;
    // The parts the drawing shows: the helmet option's mask, cloaks only with their option; each
    // mesh of the uploaded model is the roster character's part of the same place.
    const SceneFrameState& frame = renderer.frameState();
    const std::vector<bool>& visible =
        frame.helmetOption ? model->model.visibleWithHelmet : model->model.visibleWithoutHelmet;
    std::vector<SelectionPickPart> parts;
    for (std::size_t m = 0; m < model->model.meshes.size() && m < character->parts.size(); ++m)
    {
        const CharacterMesh& mesh = model->model.meshes[m];
        // A mesh with no entry in the visibility mask counts as hidden, and one without bind
        // matrices is skipped.
        if (m >= visible.size() || !visible[m] || (mesh.cloak && !frame.cloakOption) || mesh.bones.bindMatrices.empty())
            continue;
        SelectionPickPart part;
        // Points into the caller's roster without copying, so characters must stay unchanged until
        // the call returns.
        part.mesh = &character->parts[m].mesh;
        // Each mesh has its own bones, so the shared pose is turned into a separate palette per
        // part, which the part's vertex bone indices refer to.
        BuildBonePalette(part.palette, mesh.bones, view.pose, model->model.paletteFlag != 0);
        parts.push_back(std::move(part));
    }
    return PickSelectionCharacter(view, parts, x, y, clientWidth, clientHeight, slot);
}

// Takes the viewport size from the character pass but the matrices from the frame state, unlike
// roster picking, which takes both from the pass.
PickCamera PickCameraOf(const SceneRenderer& renderer)
{
    PickCamera camera;
    camera.world = renderer.resources().world;
    camera.viewportWidth = renderer.localCharacterPass().lastViewportWidth;
    camera.viewportHeight = renderer.localCharacterPass().lastViewportHeight;
    camera.view = ToMatrix4(renderer.frameState().viewMatrix);
    camera.projection = ToMatrix4(renderer.frameState().projectionMatrix);
    return camera;
}

std::optional<WorldRay> ScreenRayAt(const PickCamera& camera, int x, int y, int clientWidth, int clientHeight)
{
    if (!camera.world || camera.viewportWidth == 0 || camera.viewportHeight == 0 || clientWidth <= 0 ||
        clientHeight <= 0 || x < 0 || y < 0 || x >= clientWidth || y >= clientHeight)
        return std::nullopt;
    const float width = static_cast<float>(camera.viewportWidth);
    const float height = static_cast<float>(camera.viewportHeight);
    // Rescales from client pixels to viewport pixels, so the two sizes may differ. With a client
    // 800 wide and a viewport 1600 wide, x = 100 becomes 100.5 * 1600 / 800 = 201.
    const float vx = (static_cast<float>(x) + 0.5f) * width / static_cast<float>(clientWidth);
    const float vy = (static_cast<float>(y) + 0.5f) * height / static_cast<float>(clientHeight);
    const std::optional<Matrix4> inverse = InvertMatrix(MultiplyMatrices(camera.view, camera.projection));
    if (!inverse)
        return std::nullopt;
    const std::optional<PickVec> nearPoint = UnprojectPickPoint(*inverse, vx, vy, 0.0f, width, height);
    const std::optional<PickVec> farPoint = UnprojectPickPoint(*inverse, vx, vy, 1.0f, width, height);
    if (!nearPoint || !farPoint)
        return std::nullopt;
    WorldRay ray;
    ray.origin = *nearPoint;
    ray.direction = PickSub(*farPoint, *nearPoint);
    const float length = std::sqrt(PickDot(ray.direction, ray.direction));
    // Unit length makes hit parameters world distances. The guard avoids dividing by zero when the
    // near and far points coincide.
    if (length > 0.0f)
        for (float& c : ray.direction)
            c /= length;
    return ray;
}

// Multiplies in the same view-then-projection order that ScreenRayAt inverts, so projecting with
// this matrix agrees with picking.
std::optional<Matrix4> ViewProjectionMatrix(const PickCamera& camera)
{
    if (!camera.world || camera.viewportWidth == 0)
        return std::nullopt;
    return MultiplyMatrices(camera.view, camera.projection);
}

// Lets NPCs, monsters and players share one volume test; bottom and top are absolute heights, not
// offsets from position. A miss becomes an empty result, so callers cannot use its t by mistake.
std::optional<float> RayHitsUprightStrip(const WorldRay& ray, const std::array<float, 3>& position, float nx, float nz,
                                         float halfWidth, float bottom, float top)
{
    const PickRayHit hit =
        PickRayCylinder(ray.origin, ray.direction, position, PickVolume{halfWidth, bottom, top}, nx, nz);
    if (!hit.hit)
        return std::nullopt;
    return hit.t;
}

PickFigure NpcPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                         float heightOffset, std::uint32_t table, std::uint32_t modelNumber)
{
    PickFigure figure;
    figure.kind = kPickNpc;
    figure.id = id;
    figure.reference = reference;
    figure.position = position;
    // The condition groups as (table or model number), so either match alone gives the wide 1.0
    // half width.
    figure.halfWidth = table == 12 || modelNumber == 55 ? 1.0f : 0.3f;
    figure.bottom = position[1];
    figure.top = position[1] + heightOffset;
    // Without a positive height the volume has no vertical extent, so the figure is left out of
    // picking.
    figure.selectable = heightOffset > 0.0f;
    return figure;
}

PickFigure MonsterPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                             float heightOffset, float size)
{
    PickFigure figure;
    figure.kind = kPickMonster;
    figure.id = id;
    figure.reference = reference;
    figure.position = position;
    // The height of the monster's volume; its width may be measured from its model rather than
    // its size byte.
    const PickVolume volume = MonsterPickVolume(position[1], 0, heightOffset);
    // Half the size replaces the volume's radius, so size 3 gives 1.5. That is why zero can be
    // passed as the volume's size above: only its bottom and top are used.
    figure.halfWidth = size * 0.5f;
    figure.bottom = volume.bottom;
    figure.top = volume.top;
    return figure;
}

PickFigure PlayerPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                            std::uint8_t faction)
{
    PickFigure figure;
    figure.kind = kPickPlayer;
    figure.id = id;
    figure.reference = reference;
    figure.position = position;
    const PickVolume volume = PlayerPickVolume(position[1]);
    figure.halfWidth = volume.radius;
    figure.bottom = volume.bottom;
    figure.top = volume.top;
    figure.faction = faction;
    return figure;
}

// Searches kinds in a fixed order, NPC, monster, player, and stops after the first kind with an
// accepted hit. An NPC at distance 20 therefore wins over a monster at 5. A valid start acts as a
// limit: only strictly nearer hits are accepted, and the result is empty if none is, even though
// start itself was valid.
std::optional<PickHit> PickNearbyEntityDetailed(const PickCamera& camera, const std::vector<PickFigure>& figures,
                                                int x, int y, int clientWidth, int clientHeight, PickHit start,
                                                std::int32_t kind, bool onlyKind, bool otherFactionOnly,
                                                std::uint8_t viewerFaction)
{
    const std::optional<WorldRay> ray = ScreenRayAt(camera, x, y, clientWidth, clientHeight);
    if (!ray)
        return std::nullopt;
    // The camera's horizontal facing: the third row of the inverse view.
    const std::optional<Matrix4> inverseView = InvertMatrix(camera.view);
    if (!inverseView)
        return std::nullopt;
    const float nx = (*inverseView)[2][0];
    const float nz = (*inverseView)[2][2];
    PickHit best = start;
    bool any = false;
    for (const std::int32_t category : {kPickNpc, kPickMonster, kPickPlayer})
    {
        if (onlyKind && category != kind)
            continue;
        bool hitHere = false;
        for (const PickFigure& figure : figures)
        {
            if (figure.kind != category || !figure.selectable)
                continue;
            if (category == kPickPlayer && otherFactionOnly && figure.faction == viewerFaction)
                continue;
            const std::optional<float> t =
                RayHitsUprightStrip(*ray, figure.position, nx, nz, figure.halfWidth, figure.bottom, figure.top);
            // On equal distances the earlier figure stays. With a valid start at 12, an NPC at 15
            // is passed over, and a monster at 9 is then taken.
            if (!t || (best.valid && !(*t < best.t)))
                continue;
            best = {figure.kind, figure.id, figure.reference, *t, true};
            hitHere = true;
            any = true;
        }
        if (hitHere)
            break;
    }
    if (!any)
        return std::nullopt;
    return best;
}

// Tests each drop as an upright quad facing the camera, 0.6 wide and 1 high, standing on the
// drop's position, and returns the id of the nearest one hit.
std::optional<std::uint32_t> PickGroundDrop(const PickCamera& camera, const std::vector<UiGroundDrop>& drawn, int x,
                                            int y, int clientWidth, int clientHeight)
{
    const std::optional<WorldRay> ray = ScreenRayAt(camera, x, y, clientWidth, clientHeight);
    if (!ray)
        return std::nullopt;
    const std::optional<Matrix4> inverseView = InvertMatrix(camera.view);
    if (!inverseView)
        return std::nullopt;
    // The first row of the inverse view is the camera's right axis in world space. It is scaled to
    // 0.3, half the quad's width.
    PickVec side{(*inverseView)[0][0], (*inverseView)[0][1], (*inverseView)[0][2]};
    const float length = std::sqrt(PickDot(side, side));
    if (!(length > 0.0f))
        return std::nullopt;
    for (float& c : side)
        c = c / length * 0.3f;
    std::optional<std::uint32_t> best;
    float nearest = 0.0f;
    for (const UiGroundDrop& drop : drawn)
    {
        const PickVec& p = drop.position;
        const PickVec left = PickSub(p, side);
        const PickVec right{p[0] + side[0], p[1] + side[1], p[2] + side[2]};
        const PickVec leftUp{left[0], left[1] + 1.0f, left[2]};
        const PickVec rightUp{right[0], right[1] + 1.0f, right[2]};
        // The two triangles share the diagonal from left to rightUp and together cover the quad;
        // the smaller t is kept when both report a hit.
        std::optional<float> t = PickRayTriangle(*ray, left, rightUp, leftUp);
        const std::optional<float> second = PickRayTriangle(*ray, left, right, rightUp);
        if (second && (!t || *second < *t))
            t = second;
        // nearest has no meaning until best is set, so the empty case is tested first.
        if (t && (!best || *t < nearest))
        {
            best = drop.id;
            nearest = *t;
        }
    }
    return best;
}

// Lists players first, ordered by id, then monsters and NPCs in the order given. The players are
// taken by value so that sorting leaves the caller's list alone, and the stable sort keeps input
// order for equal ids.
std::vector<PickableEntity> PickableEntities(std::vector<PickablePlayerSource> players,
                                             const std::vector<PickableEntitySource>& entities)
{
    std::vector<PickableEntity> out;
    out.reserve(players.size() + entities.size());
    std::stable_sort(players.begin(), players.end(),
                     [](const PickablePlayerSource& a, const PickablePlayerSource& b) { return a.id < b.id; });
    for (const PickablePlayerSource& player : players)
    {
        if (!player.listable)
            continue;
        PickableEntity entry;
        entry.kind = kPickPlayer;
        entry.id = player.id;
        entry.reference = player.reference;
        entry.position = player.position;
        entry.name = player.name.empty() ? u"Player" : player.name;
        out.push_back(std::move(entry));
    }
    for (const PickableEntitySource& entity : entities)
    {
        // Entities of any other kind are dropped, including players, which enter only through the
        // first list.
        if (!entity.listable || (entity.kind != kPickMonster && entity.kind != kPickNpc))
            continue;
        PickableEntity entry;
        entry.kind = entity.kind;
        entry.id = entity.id;
        entry.reference = entity.reference;
        entry.position = entity.position;
        entry.details = entity.details;
        entry.name = entity.name;
        // Only monsters get a substitute name, so template 17 reads "Monster template 17", while
        // an unnamed NPC keeps its empty name.
        if (entry.name.empty() && entity.kind == kPickMonster)
        {
            const std::string number = std::to_string(entity.templateNumber);
            // The number's text holds only ASCII characters, so widening it one char at a time
            // gives valid UTF-16.
            entry.name = u"Monster template " + std::u16string(number.begin(), number.end());
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace native
