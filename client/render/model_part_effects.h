#pragma once
// Effects that the parts of a drawn model carry (weapons above all): a swing trail while an
// attack clip passes its swing window, the emitter lists of an item effect and of an
// enchantment glow (groups of the scene's weapon effect set), and an effect of one of the four
// item effect files. Each part resolves its effects again when the model's enchant level
// changes. Trails go to the renderer's trail lists; emitter particles and part effects become
// effect batches that the frame draws with its character effects.

#include "client/render/bone_palette.h"
#include "client/render/effects/attached_effects.h"
#include "client/render/effects/eft_geometry.h"
#include "client/render/character_model_drawing.h"
#include "client/render/effects/effect_file_cache.h"
#include "client/render/effects/entity_visuals.h"
#include "client/world/actor_motion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace native
{

// The ribbon a blade sweeps over the clip's last five frames: the blade's start and end point
// of each frame, the newest first (ten points, in world space).
struct SwingTrailRibbon
{
    std::array<std::array<float, 3>, 10> points{};
    std::uint32_t colour = 0;
    std::uint32_t owner = 0;
};

// Whose effects these are and whether they go to the owner's own list.
struct PartEffectOwner
{
    std::uint32_t id = 0;
    bool privateList = false;
};

// The renderer's lists of what the model parts spawned this frame, and what they resolve from.
struct PartEffectLists
{
    std::vector<SwingTrailRibbon> trails;
    std::map<std::pair<std::uint32_t, bool>, std::vector<SwingTrailRibbon>> privateTrails;
    // The tables the parts resolve from (none: not loaded): the item effect table (the weapon
    // effect set's emitter groups) and the four part-effect libraries (the item effect files).
    const EntityEmitterGroupTable* itemEffectTable = nullptr;
    const ItemEffectSlots* partEffectLibraries = nullptr;
    // The library the models' bone effects name their emitters in (none: not loaded).
    SharedEffectLibrary boneEffectLibrary;
    EftRandomSource random;
    // This frame's effect time and clock, whether emitters are shown, and the camera the
    // particles face.
    float frameTime = 0.0f;
    std::uint32_t clockMs = 0;
    bool emittersShown = true;
    ParticleCameraAxes camera;
    EftBillboardFrames frames;
    // What the parts emitted this frame: particle quads of the emitter lists (the first
    // particleBatchCount are this frame's) and the part effects' batches.
    std::vector<ParticleQuadBatch> particleBatches;
    std::size_t particleBatchCount = 0;
    EffectBatchList effectBatches;
    std::uint64_t trailsSpawned = 0; // over the lists' life
    std::uint64_t partsResolved = 0;
    std::uint64_t emitterListsResolved = 0;
    std::uint64_t partEffectsResolved = 0;
    std::uint64_t boneEffectSetsBuilt = 0;

    bool effectsAvailable() const
    {
        return itemEffectTable != nullptr ||
               (partEffectLibraries != nullptr &&
                std::ranges::any_of(*partEffectLibraries, [](const auto& library) { return library != nullptr; }));
    }
    // The frame's start: what the last frame spawned is let go.
    void beginFrame()
    {
        trails.clear();
        privateTrails.clear();
        particleBatchCount = 0;
        effectBatches.clear();
    }
    // This frame's particles and part effects as effect batches.
    void appendBatches(std::vector<EftBatch>& out) const;
};

// Each ribbon of the frame (the shared list, then the private ones) as the effect renderer's
// trail batch, appended to `batches`.
void AppendSwingTrailBatches(const PartEffectLists& lists, std::vector<EftBatch>& batches);

// start < time <= end and time >= 4.
bool TrailActive(float start, float end, float time);

// The glow of effect class c at enchant level d: e = 6 c + min(d, 10) when d > 4 and c < 16, and
// the glow index e - 10 when e > 10; otherwise none.
std::optional<std::uint32_t> EnchantGlowIndex(std::uint8_t effectClass, std::uint8_t level);

// Where the part hangs this frame: sheathed, on its sheath bone by its sheath matrix when it has
// one inside the pose; otherwise its first bind matrix on its bone. A part without a bind
// matrix or bone, or a bone outside the pose, throws std::out_of_range or
// std::bad_optional_access.
Matrix4 PartAttachmentMatrix(const CharacterMesh& mesh, const Pose& bones, bool weaponsSheathed);

// Samples the clip at time, time - 1, ..., time - 4, carries the trail's blade end points (in
// the space of the part's bone) by the sampled bone and the world matrix, and appends the
// ribbon.
void SpawnSwingTrail(std::vector<SwingTrailRibbon>& list, const CharacterAnimation& clip, float time,
                     const CharacterMesh& mesh, const Matrix4& world, std::uint32_t owner);

// One drawn model's part effects, just before the model is drawn: the bones of its pose, its
// enchant level, whether it may spawn, its owner, the clip it plays and the time in it, and
// whether the second visibility mask (helmets shown) is the active one. Parts without an effect
// number, hidden, without vertices or not in the active mask are skipped.
void UpdateModelPartEffects(PartEffectLists& lists, CharacterModel& model, const CharacterActionTable* actions,
                            const Pose& bones, std::uint8_t enchant, bool spawn, PartEffectOwner owner,
                            std::uint32_t clipId, float clipTime, bool secondMask);

// A row-vector matrix in the effects' flat layout, row by row.
EftMatrix ToEftMatrix(const Matrix4& m);

// One drawn model's bone effects, after the model is drawn: moved with the pose's bones
// through the model's world matrix, advanced by the frame time and drawn with the part effects.
void UpdateModelBoneEffects(PartEffectLists& lists, BoneEffectList& effects, const Pose& bones,
                            const Matrix4& world);

} // namespace native
