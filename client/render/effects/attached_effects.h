#pragma once
// Effects a model carries on its bones (a glow on a claw, sparks over a horn): the model lists
// attachments, each a bone and an emitter of the effect library the renderer hands its models.
// The set is built once per model (with the model's effect scale) when both the attachments and
// the library exist; each frame every effect moves with its bone, advances and adds its
// particles to the frame's effect list.

#include "client/render/effects/effect_file_cache.h"
#include "client/render/effects/eft_emitter.h"
#include "client/render/effects/eft_geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace native
{

struct EffectAttachment
{
    std::uint32_t bone = 0;
    std::int32_t emitter = -1; // an index into the library's emitters
    bool operator==(const EffectAttachment&) const = default;
};

struct BoneAttachedEffect
{
    std::uint32_t bone = 0;
    EftEmitter instance;
};

class AttachedEffectSet
{
  public:
    // Attachments naming no emitter of the library (negative, or not below its count) make no
    // effect; without a library the set stays empty.
    void build(const std::vector<EffectAttachment>& attachments, SharedEffectLibrary library, float effectScale,
               const EftRandomSource& random);
    // Each effect whose bone is below boneCount moves to boneMatrix(bone) and advances by dt;
    // the others keep their place and time. Throws "Invalid EFT time step" for a dt that is not
    // finite or negative.
    void update(float dt, std::size_t boneCount, const std::function<EftMatrix(std::uint32_t)>& boneMatrix);
    // Every effect's particles (already in world space) into the list.
    void draw(EffectBatchList& list, const EftBillboardFrames& frames) const;

    const std::vector<BoneAttachedEffect>& effects() const { return effects_; }
    const SharedEffectLibrary& library() const { return library_; }

  private:
    SharedEffectLibrary library_;
    std::vector<BoneAttachedEffect> effects_;
};

// What a model keeps of its bone effects: the attachments, the scale of their sizes and the set
// built from them on the first frame the library exists.
struct BoneEffectList
{
    std::vector<EffectAttachment> attachments;
    float effectScale = 1.0f;
    AttachedEffectSet set;
    bool built = false;
};

// (Re)builds the list's set from the library.
void PrepareBoneEffects(BoneEffectList& list, const SharedEffectLibrary& library, const EftRandomSource& random);

// One drawn model's bone effects: nothing without attachments or library; built on first use,
// then moved with the bones (bone matrix times the model's world matrix, row vectors), advanced
// by dt and drawn into `out`.
void DrawModelBoneEffects(BoneEffectList& list, const SharedEffectLibrary& library, const EftRandomSource& random,
                          float dt, const std::vector<EftMatrix>& bones, const EftMatrix& world,
                          EffectBatchList& out, const EftBillboardFrames& frames);

} // namespace native
