#pragma once
// Clicks and hovers in the world resolved against what the renderer last drew: a pixel becomes a
// ray from the last frame's camera, and the ray is tested against thin upright rectangles that
// stand in for characters, monsters and NPCs, and against camera-facing quads for the ground
// drops. Also the list of entities the player menu offers. Main thread only; nothing throws.

#include "client/foundation/matrix_math.h"
#include "client/render/bone_palette.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class SceneRenderer;
struct CharacterScene;
struct SkinnedMeshRecord;

// A ray in world units; the direction is of unit length.
struct WorldRay
{
    std::array<float, 3> origin{};
    std::array<float, 3> direction{};
};

// What the picks read of the last recorded frame.
struct PickCamera
{
    bool world = false; // the renderer draws a world
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    Matrix4 view = kIdentityMatrix4;
    Matrix4 projection = kIdentityMatrix4;
};

PickCamera PickCameraOf(const SceneRenderer& renderer);

// The ray through the pixel centre (x, y) of a client area of width x height: the near and far
// points unprojected with the last frame's matrices. None outside a world, for an empty
// viewport or client area, or a pixel outside it.
std::optional<WorldRay> ScreenRayAt(const PickCamera& camera, int x, int y, int clientWidth, int clientHeight);

// View x projection; none outside a world or for an empty viewport.
std::optional<Matrix4> ViewProjectionMatrix(const PickCamera& camera);

// The ray against an upright rectangle at `position` facing the horizontal direction (nx, nz),
// of half width `halfWidth` between the heights bottom and top: the ray parameter of the hit.
std::optional<float> RayHitsUprightStrip(const WorldRay& ray, const std::array<float, 3>& position, float nx, float nz,
                                         float halfWidth, float bottom, float top);

inline constexpr std::int32_t kPickPlayer = 0;
inline constexpr std::int32_t kPickMonster = 1;
inline constexpr std::int32_t kPickNpc = 2;

struct PickHit
{
    std::int32_t kind = kPickPlayer;
    std::uint32_t id = 0;
    std::uint64_t reference = 0; // what lets the world session recognise the entity
    float t = 0;
    bool valid = false;
};

// One drawn entity as the picks see it: where its strip stands and how wide and tall it is.
struct PickFigure
{
    std::int32_t kind = kPickMonster;
    std::uint32_t id = 0;
    std::uint64_t reference = 0;
    std::array<float, 3> position{};
    float halfWidth = 0;
    float bottom = 0;
    float top = 0;
    bool selectable = true; // drawn, uploaded and marked selectable by the world session
    std::uint8_t faction = 0;
};

// The strip half widths and heights of the three kinds.
// NPC: 1.0 wide for table 12 or model 55, else 0.3, from its feet up by its height offset.
PickFigure NpcPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                         float heightOffset, std::uint32_t table, std::uint32_t modelNumber);
// Monster: half its size byte wide, from its feet up by its height offset.
PickFigure MonsterPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                             float heightOffset, float size);
// Player: 0.3 wide, from 0.9 below to 0.9 above its height.
PickFigure PlayerPickFigure(std::uint32_t id, std::uint64_t reference, const std::array<float, 3>& position,
                            std::uint8_t faction);

// The nearest figure under the pixel, the strips facing the camera's horizontal view. NPCs are
// tested first, then monsters, then players; once a kind hit, later kinds are not tested. A hit
// replaces `start` only when that is not valid or is farther. `onlyKind` restricts to `kind`;
// `otherFactionOnly` skips players of the viewer's faction.
std::optional<PickHit> PickNearbyEntityDetailed(const PickCamera& camera, const std::vector<PickFigure>& figures,
                                                int x, int y, int clientWidth, int clientHeight, PickHit start,
                                                std::int32_t kind, bool onlyKind, bool otherFactionOnly,
                                                std::uint8_t viewerFaction);

// The drawn drop under the pixel: each a camera-facing quad 0.6 wide and 1.0 tall standing on
// its position; the nearest wins, the first drawn on a tie.
std::optional<std::uint32_t> PickGroundDrop(const PickCamera& camera, const std::vector<UiGroundDrop>& drawn, int x,
                                            int y, int clientWidth, int clientHeight);

// What the selection-screen pick reads of the last drawn character screen: its camera and the
// focused slot's model as it was posed and placed.
struct SelectionPickView
{
    bool world = false; // a world renderer never picks a selection character
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    Matrix4 view = kIdentityMatrix4;
    Matrix4 projection = kIdentityMatrix4;
    std::int32_t currentSlot = -1; // the slot the screen shows
    bool modelLoaded = false;
    Matrix4 modelWorld = kIdentityMatrix4;
    Pose pose; // empty: the model had no pose
};

// One drawn part of the focused model: its vertices and triangles and the palette its pose gives.
struct SelectionPickPart
{
    const SkinnedMeshRecord* mesh = nullptr;
    std::vector<Matrix4> palette;
};

// Whether the pixel (x, y) of a client area of width x height lies on the skinned triangles of
// the character shown in `slot`. Only outside a world, for the shown slot, a client area of the
// drawn viewport's size and a loaded, posed model; the ray runs in the model's own space. A
// vertex, bone slot or index outside its list, or a triangle list that is not whole, throws
// std::out_of_range.
bool PickSelectionCharacter(const SelectionPickView& view, const std::vector<SelectionPickPart>& parts, int x, int y,
                            int clientWidth, int clientHeight, std::int32_t slot);

// The same over what the renderer drew last: its camera, the focused slot, that slot's model
// with the helmet option's visible parts, and the slot's character of the roster scene it was
// uploaded from (the meshes keep no vertices on the GPU side).
bool PickSelectionCharacter(const SceneRenderer& renderer, const CharacterScene& characters, int x, int y,
                            int clientWidth, int clientHeight, std::int32_t slot);

// The player menu's entry for one entity.
struct PickableEntity
{
    std::int32_t kind = kPickPlayer;
    std::uint32_t id = 0;
    std::uint64_t reference = 0;
    std::array<float, 3> position{};
    std::u16string name;
    std::array<std::uint8_t, 16> details{};
};

struct PickablePlayerSource
{
    std::uint32_t id = 0;
    std::uint64_t reference = 0;
    std::array<float, 3> position{};
    std::u16string name;
    bool listable = true; // uploaded, recorded under this id, not excluded, not concealed
};

struct PickableEntitySource
{
    std::int32_t kind = kPickMonster;
    std::uint32_t id = 0;
    std::uint64_t reference = 0;
    std::array<float, 3> position{};
    std::u16string name;
    std::uint32_t templateNumber = 0;
    std::array<std::uint8_t, 16> details{};
    bool listable = true; // drawn (or model-free), listable and placed
};

// Players in id order ("Player" for an empty name), then monsters and NPCs in key order ("Monster
// template " and the template number for an unnamed monster).
std::vector<PickableEntity> PickableEntities(std::vector<PickablePlayerSource> players,
                                             const std::vector<PickableEntitySource>& entities);

} // namespace native
