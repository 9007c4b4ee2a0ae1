/*
 * Runs the particle emitters that ride on a model's bones. DrawModelBoneEffects is the per-frame
 * path: it builds the set on the first call that has both attachments and a library, then updates
 * it, then draws it. The set keeps its own shared reference to the library it was built from, and
 * drawing uses that one.
 */
#include "client/render/effects/attached_effects.h"

#include <utility>

namespace native
{

void AttachedEffectSet::build(const std::vector<EffectAttachment>& attachments, SharedEffectLibrary library,
                              float effectScale, const EftRandomSource& random)
{
    // Cleared before the library check, so a build without a library also drops the earlier
    // effects.
    effects_.clear();
    library_ = std::move(library);
    if (!library_)
        return;
    for (const EffectAttachment& attachment : attachments)
    {
        // Skipped attachments leave no gap, so an index into effects_ need not match one into
        // attachments.
        if (attachment.emitter < 0 || static_cast<std::size_t>(attachment.emitter) >= library_->emitters.size())
            continue;
        // A copy, because the scaling below must not reach the library other models share.
        EftDefinition definition = library_->emitters[static_cast<std::size_t>(attachment.emitter)];
        for (EffectSizeKey& key : definition.sizeKeys)
        {
            key.sizeStart *= effectScale;
            key.sizeEnd *= effectScale;
        }
        // Looked up before the push, which moves the definition away.
        std::shared_ptr<const EffectMesh> mesh = EffectOfDefinition(*library_, definition);
        effects_.push_back({attachment.bone, EftEmitter(std::move(definition), random, 0.0f, std::move(mesh))});
    }
}

void AttachedEffectSet::update(float dt, std::size_t boneCount,
                               const std::function<EftMatrix(std::uint32_t)>& boneMatrix)
{
    // The bound also protects the callback, which may index a bone array unchecked.
    for (BoneAttachedEffect& effect : effects_)
        if (effect.bone < boneCount)
            effect.instance.advanceWith(dt, boneMatrix(effect.bone));
}

void AttachedEffectSet::draw(EffectBatchList& list, const EftBillboardFrames& frames) const
{
    if (!library_)
        return;
    const EftMatrix frame = MakeEffectInstanceTransform({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 1.0f);
    for (const BoneAttachedEffect& effect : effects_)
        list.appendInstance(*library_, effect.instance.definition(), effect.instance, frame, frames);
}

void PrepareBoneEffects(BoneEffectList& list, const SharedEffectLibrary& library, const EftRandomSource& random)
{
    list.set = AttachedEffectSet{};
    // Stays false until build returns, so a build that throws is tried again on the next draw.
    list.built = false;
    list.set.build(list.attachments, library, list.effectScale, random);
    list.built = true;
}

void DrawModelBoneEffects(BoneEffectList& list, const SharedEffectLibrary& library, const EftRandomSource& random,
                          float dt, const std::vector<EftMatrix>& bones, const EftMatrix& world,
                          EffectBatchList& out, const EftBillboardFrames& frames)
{
    if (list.attachments.empty() || !library)
        return;
    // Only the flag is tested: a different library passed later takes effect only after another
    // PrepareBoneEffects.
    if (!list.built)
        PrepareBoneEffects(list, library, random);
    list.set.update(dt, bones.size(),
                    [&](std::uint32_t bone) { return MultiplyMatrices(bones[bone], world); });
    list.set.draw(out, frames);
}

} // namespace native
