#include "client/render/model_part_effects.h"

#include "client/render/effects/weapon_trails.h"

#include <algorithm>
#include <stdexcept>

namespace native
{
namespace
{

std::array<float, 3> Carry(const std::array<float, 3>& point, const Matrix4& m)
{
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = point[0] * m[0][c] + point[1] * m[1][c] + point[2] * m[2][c] + m[3][c];
    return out;
}

} // namespace

bool TrailActive(float start, float end, float time)
{
    return start < time && time <= end && time >= 4.0f;
}

std::optional<std::uint32_t> EnchantGlowIndex(std::uint8_t effectClass, std::uint8_t level)
{
    if (level <= 4 || effectClass >= 16)
        return std::nullopt;
    const std::uint32_t e = 6u * effectClass + std::min<std::uint32_t>(level, 10);
    if (e <= 10)
        return std::nullopt;
    return e - 10;
}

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

void SpawnSwingTrail(std::vector<SwingTrailRibbon>& list, const CharacterAnimation& clip, float time,
                     const CharacterMesh& mesh, const Matrix4& world, std::uint32_t owner)
{
    SwingTrailRibbon ribbon;
    ribbon.colour = mesh.trail.colour;
    ribbon.owner = owner;
    for (std::size_t step = 0; step < 5; ++step)
    {
        const Pose pose = clip.sample(time - static_cast<float>(step));
        const Matrix4 carrier =
            MultiplyMatrices(MultiplyMatrices(mesh.bones.bindMatrices.at(0), pose.at(mesh.bones.rigidBone.value())),
                             world);
        ribbon.points[2 * step] = Carry(mesh.trail.bladeStart, carrier);
        ribbon.points[2 * step + 1] = Carry(mesh.trail.bladeEnd, carrier);
    }
    list.push_back(ribbon);
}

void UpdateModelPartEffects(PartEffectLists& lists, CharacterModel& model, const CharacterActionTable* actions,
                            const Pose& bones, std::uint8_t enchant, bool spawn, PartEffectOwner owner,
                            std::uint32_t clipId, float clipTime, bool secondMask)
{
    const bool effectsAvailable =
        lists.itemEffectTable || std::ranges::any_of(lists.partEffectLibraries, [](bool loaded) { return loaded; });
    const CharacterActionRow* clip = nullptr;
    if (actions != nullptr)
    {
        const auto found = actions->rows.find(static_cast<std::int32_t>(clipId));
        if (found != actions->rows.end() && found->second.clip)
            clip = &found->second;
    }
    const std::vector<bool>& mask = secondMask ? model.visibleWithHelmet : model.visibleWithoutHelmet;
    std::vector<SwingTrailRibbon>& target =
        owner.privateList ? lists.privateTrails[{owner.id, true}] : lists.trails;
    for (std::size_t i = 0; i < model.meshes.size(); ++i)
    {
        CharacterMesh& mesh = model.meshes[i];
        if (mesh.effectKind == 0 || mesh.indexCount == 0)
            continue;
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
        // 2. Resolving: no item effect table or library is loaded, so nothing resolves to an
        // emitter list or a part effect; the level is remembered all the same.
        if (effectsAvailable && (!mesh.effectsResolved || mesh.resolvedEnchant != enchant))
        {
            mesh.effectsResolved = true;
            mesh.resolvedEnchant = enchant;
            ++lists.partsResolved;
        }
    }
}

} // namespace native
