/*
 * Gives character parts their effects: swing trails, item and glow emitters, part effects and
 * effects hung on bones. UpdateModelPartEffects walks a model's visible parts, resolves what each
 * one carries, finds where it hangs in the current pose and adds the output to the shared
 * PartEffectLists. UpdateModelBoneEffects does the same for a model's bone attachments.
 * AppendSwingTrailBatches and appendBatches then turn the gathered lists into EftBatch entries, so
 * they belong after the updates of a frame.
 */
#include "client/render/model_part_effects.h"

#include "client/render/effects/entity_visuals.h"
#include "client/render/effects/weapon_trails.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

// Treats the point as a row vector, with the translation in the matrix's fourth row and no
// division by w. Point (1, 0, 0) under an unrotated matrix whose last row starts with 5 becomes
// (6, 0, 0). In the products built here the left matrix therefore applies first.
std::array<float, 3> Carry(const std::array<float, 3>& point, const Matrix4& m)
{
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = point[0] * m[0][c] + point[1] * m[1][c] + point[2] * m[2][c] + m[3][c];
    return out;
}

// Whether PartAttachmentMatrix finds the part's place in this pose.
bool HangsOnPose(const CharacterMesh& mesh, const Pose& bones, bool weaponsSheathed)
{
    // These tests must stay in step with the choices in PartAttachmentMatrix, which throws when
    // neither place exists. A sheath bone outside the pose does not rule the part out: it falls
    // back to the hand bone.
    const BoneModel& b = mesh.bones;
    if (weaponsSheathed && b.sheathBone && *b.sheathBone < bones.size())
        return true;
    return !b.bindMatrices.empty() && b.rigidBone && *b.rigidBone < bones.size();
}

} // namespace

// Flattens row by row, which puts the translation in elements 12 to 14.
EftMatrix ToEftMatrix(const Matrix4& m)
{
    EftMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[4 * r + c] = m[r][c];
    return out;
}

// The start is exclusive and the end inclusive. The floor of 4 exists because SpawnSwingTrail
// samples back to time - 4, which must not go below zero. For a window of 2 to 10, time 3 is
// refused, while 4 and 10 are accepted.
bool TrailActive(float start, float end, float time)
{
    return start < time && time <= end && time >= 4.0f;
}

std::optional<std::uint32_t> EnchantGlowIndex(std::uint8_t effectClass, std::uint8_t level)
{
    // A weapon's glow is the aura group its class and enhancement step name.
    return AuraGroupNumber(effectClass, level);
}

// Throws if the part has neither a usable sheath bone nor a bind matrix and hand bone in this
// pose, so check HangsOnPose first. The part's own matrix is on the left and applies before the
// bone's.
Matrix4 PartAttachmentMatrix(const CharacterMesh& mesh, const Pose& bones, bool weaponsSheathed)
{
    const BoneModel& b = mesh.bones;
    if (weaponsSheathed && b.sheathBone && *b.sheathBone < bones.size())
        return MultiplyMatrices(b.sheathMatrix, bones[*b.sheathBone]);
    return MultiplyMatrices(b.bindMatrices.at(0), bones.at(b.rigidBone.value()));
}

void AppendSwingTrailBatches(const PartEffectLists& lists, std::vector<EftBatch>& batches)
{
    const auto append = [&batches](const SwingTrailRibbon& ribbon)
    {
        std::array<TrailPoint, 5> bladeStart{}, bladeEnd{};
        for (std::size_t k = 0; k < 5; ++k)
        {
            // The ribbon stores its points in pairs, blade start at even places and blade end at
            // odd ones: k = 2 reads points 4 and 5.
            bladeStart[k] = ribbon.points[2 * k];
            bladeEnd[k] = ribbon.points[2 * k + 1];
        }
        batches.push_back(BuildWeaponTrailBatch(bladeStart, bladeEnd, ribbon.colour));
    };
    for (const SwingTrailRibbon& ribbon : lists.trails)
        append(ribbon);
    for (const auto& [owner, ribbons] : lists.privateTrails)
        for (const SwingTrailRibbon& ribbon : ribbons)
            append(ribbon);
}

// Rebuilds the blade's recent path by sampling the clip at five times, newest first: at time 7 it
// samples 7, 6, 5, 4 and 3, filling points 0 and 1 from time 7 and points 8 and 9 from time 3. The
// same world matrix serves all five, so the ribbon shows the swing and not the model's own travel.
// The mesh must have a rigid bone within the pose, or this throws.
void SpawnSwingTrail(std::vector<SwingTrailRibbon>& list, const CharacterAnimation& clip, float time,
                     const CharacterMesh& mesh, const Matrix4& world, std::uint32_t owner)
{
    SwingTrailRibbon ribbon;
    ribbon.colour = mesh.trail.colour;
    ribbon.owner = owner;
    for (std::size_t step = 0; step < 5; ++step)
    {
        // The blade's end points lie in the space of the bone: the part's bind matrix (the half
        // turn of an alternate grip) is already in the trail's mirrored distances.
        const Pose pose = clip.sample(time - static_cast<float>(step));
        const Matrix4 carrier = MultiplyMatrices(pose.at(mesh.bones.rigidBone.value()), world);
        ribbon.points[2 * step] = Carry(mesh.trail.bladeStart, carrier);
        ribbon.points[2 * step + 1] = Carry(mesh.trail.bladeEnd, carrier);
    }
    list.push_back(ribbon);
}

// Without spawn, effects still age and follow their part, but no trail is added and nothing is
// drawn, which keeps their timing continuous.
void UpdateModelPartEffects(PartEffectLists& lists, CharacterModel& model, const CharacterActionTable* actions,
                            const Pose& bones, std::uint8_t enchant, bool spawn, PartEffectOwner owner,
                            std::uint32_t clipId, float clipTime, bool secondMask)
{
    const bool effectsAvailable = lists.effectsAvailable();
    const CharacterActionRow* clip = nullptr;
    // A null table, an unknown clip id or a row without a clip leaves this null, which rules out
    // trails but not the other effects.
    if (actions != nullptr)
    {
        const auto found = actions->rows.find(static_cast<std::int32_t>(clipId));
        if (found != actions->rows.end() && found->second.clip)
            clip = &found->second;
    }
    const std::vector<bool>& mask = secondMask ? model.visibleWithHelmet : model.visibleWithoutHelmet;
    // Looking up a private owner creates its list if there is none, even when no trail is added in
    // this call.
    std::vector<SwingTrailRibbon>& target =
        owner.privateList ? lists.privateTrails[{owner.id, true}] : lists.trails;
    for (std::size_t i = 0; i < model.meshes.size(); ++i)
    {
        CharacterMesh& mesh = model.meshes[i];
        if (mesh.effectKind == 0 || mesh.indexCount == 0)
            continue;
        // Checked after the parts without effects are skipped, so a mask shorter than the mesh
        // list throws only when a part that needs it lies beyond its end.
        if (i >= mask.size())
            throw std::out_of_range("invalid vector<bool> subscript");
        if (!mask[i])
            continue;
        // 1. The swing trail, from the hand only.
        if (spawn && mesh.trail.enabled != 0 && clip != nullptr &&
            TrailActive(clip->scalar0, clip->scalar1, clipTime) &&
            !(model.weaponsSheathed && mesh.bones.sheathBone.has_value()) && mesh.bones.rigidBone)
        {
            SpawnSwingTrail(target, *clip->clip, clipTime, mesh, model.world, owner.id);
            ++lists.trailsSpawned;
        }
        // 2. Resolving, once per part and enchant level.
        if (effectsAvailable && (!mesh.effectsResolved || mesh.resolvedEnchant != enchant))
        {
            // Cleared before the lookups, so a new enchant level that finds no glow does not keep
            // the glow of the old one.
            mesh.itemEmitters.reset();
            mesh.glowEmitters.reset();
            mesh.partEffect.reset();
            if (lists.itemEffectTable != nullptr)
            {
                if (mesh.itemEffect != 0)
                    if (std::optional<EntityVisualList> emitters = BuildEntityVisualList(*lists.itemEffectTable, mesh.itemEffect))
                        mesh.itemEmitters = std::make_shared<EntityVisualList>(std::move(*emitters));
                if (const std::optional<std::uint32_t> glow = EnchantGlowIndex(mesh.effectKind, enchant))
                    if (std::optional<EntityVisualList> emitters = BuildEntityVisualList(*lists.itemEffectTable, *glow))
                        mesh.glowEmitters = std::make_shared<EntityVisualList>(std::move(*emitters));
                lists.emitterListsResolved += (mesh.itemEmitters ? 1 : 0) + (mesh.glowEmitters ? 1 : 0);
            }
            if (lists.partEffectLibraries != nullptr)
                if (std::optional<ItemEffectInstance> effect = MakeItemEffectInstance(
                        mesh.effectLibrary, mesh.effectKind, *lists.partEffectLibraries, lists.random))
                {
                    mesh.partEffect = std::make_shared<ItemEffectInstance>(std::move(*effect));
                    ++lists.partEffectsResolved;
                }
            // Set even if the lookups found nothing or a table was absent, so the search is not
            // repeated each frame; a different enchant level triggers it again.
            mesh.effectsResolved = true;
            mesh.resolvedEnchant = enchant;
            ++lists.partsResolved;
        }
        // 3. Placing and spawning, where the part hangs this frame. A part that hangs on no
        // bone of this pose (a skinned body part) has nowhere to carry its effects: they wait
        // rather than ending the frame.
        if (!mesh.partEffect && !mesh.itemEmitters && !mesh.glowEmitters)
            continue;
        if (!HangsOnPose(mesh, bones, model.weaponsSheathed))
            continue;
        const EftMatrix placed = ToEftMatrix(
            MultiplyMatrices(PartAttachmentMatrix(mesh, bones, model.weaponsSheathed), model.world));
        if (mesh.partEffect)
        {
            // Advancing comes before drawing so that the batches use this frame's placement.
            mesh.partEffect->advance(lists.frameTime, placed);
            if (spawn)
                mesh.partEffect->draw(lists.effectBatches, lists.frames);
        }
        // This switch holds back the emitters alone; the part effect above has already been
        // handled.
        if (!lists.emittersShown)
            continue;
        for (const std::shared_ptr<EntityVisualList>& emitters : {mesh.itemEmitters, mesh.glowEmitters})
        {
            if (!emitters)
                continue;
            // Element 12 is the part's world x. At zero or below, the transforms and motions are
            // left as they were, yet the emitters still advance below when spawn is set.
            if (placed[12] > 0.0f)
            {
                emitters->setTransforms(placed);
                emitters->stepMotions(lists.frameTime, lists.clockMs, lists.random);
            }
            if (spawn)
                emitters->advance(lists.frameTime, lists.clockMs, lists.camera, lists.particleBatches,
                                  lists.particleBatchCount);
        }
    }
}

void PartEffectLists::appendBatches(std::vector<EftBatch>& out) const
{
    // Particle batches are appended ahead of the effect batches.
    AppendParticleEftBatches(particleBatches, particleBatchCount, out);
    AppendEftBatchCopies(effectBatches.batches(), out);
}

void UpdateModelBoneEffects(PartEffectLists& lists, BoneEffectList& effects, const Pose& bones,
                            const Matrix4& world)
{
    if (effects.attachments.empty() || !lists.boneEffectLibrary || !lists.random)
        return;
    // Read before the draw call, which may build the set, so that the counter below rises only on
    // the call that builds it.
    const bool first = !effects.built;
    // Kept between calls: every drawn monster with bone effects takes its palette each frame.
    thread_local std::vector<EftMatrix> palette;
    // Clearing keeps the allocated storage for reuse. Without it the bones of the previous model
    // would stay in front and shift the indices of this one.
    palette.clear();
    for (const Matrix4& bone : bones)
        palette.push_back(ToEftMatrix(bone));
    // The palette holds the bones without the world matrix, which is passed separately.
    DrawModelBoneEffects(effects, lists.boneEffectLibrary, lists.random, lists.frameTime, palette, ToEftMatrix(world),
                         lists.effectBatches, lists.frames);
    if (first && effects.built)
        ++lists.boneEffectSetsBuilt;
}

} // namespace native
