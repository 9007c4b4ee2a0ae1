#pragma once
// The shoulder companions on the world renderer: one shared model per monster template id,
// the companion scene that decides where each owner's companion is and what it plays (perched,
// flying off and back), and the draw of it with its owner. The world hands the frame's inputs
// over (the template table, the own companion, the flight and mark reports); the owners are the
// own character and the other players drawn assembled.

#include "client/render/bone_palette.h"
#include "client/world/companion_scene.h"
#include "client/world/companion_templates.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace platform::gpu
{
class CommandList;
}

namespace native
{

class SceneRenderer;
class UploadedCharacterModel;
class UploadedEntityModel;
struct CharacterDrawRenderer;
struct EntityModel;

struct CompanionGpuModel
{
    std::shared_ptr<UploadedEntityModel> model;
    CompanionModelInfo info;
};

// What the world says of another player's companion this frame.
struct CompanionOwnerFacts
{
    std::int16_t companion = 0; // its equipped companion cosmetic; 0 none
    bool hide = false;          // the owner's state asks for it to be hidden
    bool concealed = false;     // the owner is concealed from the viewer
};

struct CompanionDrawing
{
    CompanionScene scene;
    std::map<std::uint16_t, CompanionGpuModel> models; // by monster template id
    // The frame's inputs from the world.
    std::shared_ptr<const CompanionTemplateTable> templates;
    std::uint32_t ownId = 0;
    std::int16_t ownCompanion = 0;
    // The own character's opacity as its pass draws it this frame (see-through at times).
    float ownOpacity = 1.0f;
    // The other players' companions, by owner id; an owner missing here carries none.
    std::map<std::uint32_t, CompanionOwnerFacts> others;
    std::int32_t mapId = 0;
    std::vector<CompanionFlightReport> flights;
    std::vector<CompanionMarks> marks;
    std::vector<std::uint32_t> groundItemIds; // sorted
    double time = 0.0;                        // seconds, advanced by the own character's draw
    std::uint64_t drawn = 0;                  // companions drawn over the renderer's life
    // The owners whose companion has been drawn, each said once in the session log.
    std::set<std::uint32_t> ownersShown;
    // The frame's camera, kept by the figure passes for the marker pass.
    Matrix4 view = kIdentityMatrix4;
    Matrix4 projection = kIdentityMatrix4;
    // What the marker pass drew over the renderer's life, and the last found-monster marker.
    std::uint64_t pointMarkersDrawn = 0;
    std::uint64_t monsterMarkersDrawn = 0;
    std::int32_t lastMarkerReport = 0;
    std::uint32_t lastMarkedMonster = 0;
};

// What the companion scene reads of a model: its boxes (its idle clip's first and narrowest
// frames; a model without the clip's bones is measured as modelled) and its
// clips by slot. Throws "Companion model has no idle clip" and "Companion model has no
// vertices".
CompanionModelInfo CompanionModelInfoOf(const EntityModel& model);

// Uploads the model of a template id; a model it replaces is retired and the companions drawn
// with it take the new one. Throws CompanionModelInfoOf's texts and the upload's.
void UploadCompanionModel(SceneRenderer& renderer, std::uint16_t templateId, const EntityModel& model);

// The settings an owner's companion is drawn with: the own character's kind, or another
// owner's facts; `mounted` and `opacity` are the owner's as drawn.
CompanionOwnerSettings CompanionSettingsOf(const CompanionDrawing& companions, std::uint32_t ownerId,
                                           bool mounted, float opacity);

// Draws the owner's companion on its shoulder (or where its flight has taken it), posed by its
// clip; the owner's bone matrices place it. `world` is false on the character screens, where
// nothing is drawn. Rebinds the owner's heap afterwards.
void DrawShoulderCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                           CompanionDrawing& companions, const UploadedCharacterModel& owner, const Pose& bones,
                           const Matrix4& viewProjection, std::uint32_t frameSlot, float dt, bool mounted,
                           float opacity);

// After the frame's draws: the states of owners not drawn are let go.
void SweepCompanions(CompanionDrawing& companions);

// A small diamond of the colour (ARGB) where the point lies on the viewport, when it lies more
// than 0.5 in front of the eye; true when drawn. The caller has set the target, viewport and the
// scene root, as for any quad.
bool DrawWorldPointMarker(SceneRenderer& renderer, platform::gpu::CommandList& list, const CompanionVec3& point,
                          std::uint32_t colour, const Matrix4& view, const Matrix4& projection, std::uint32_t width,
                          std::uint32_t height);

// Over the drawn world, with the camera the figure passes kept: the points the companions' flights
// mark this frame (then forgotten), and the pulsing diamonds over the monsters in view that the own
// companion's reports mark.
void DrawCompanionMarkers(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t width,
                          std::uint32_t height);

} // namespace native
