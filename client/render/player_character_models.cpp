/*
 * Turns an assembled character of a CharacterScene into drawable model data, uploads it, and
 * afterwards dyes and draws it with its wings and its creature. The model data builders share one
 * helper that renumbers scene textures, and UploadPlayerCharacter runs them and hangs wings and
 * creature off the body's model as uploads of their own. Dye records are kept by character id in
 * the actor pass, apart from the models, so a model can be given its colours by ApplyCharacterDye
 * whenever it appears. At the draw, clip times and follow state live on the body's model, and the
 * wings need the body's finished pose.
 */
#include "client/render/player_character_models.h"

#include "client/render/actor_passes.h"
#include "client/render/character_cloak.h"
#include "client/render/local_character_pass.h"
#include "client/render/mount_models.h"
#include "client/render/projected_shadows.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/world/actor_motion.h"
#include "client/world/character_placement.h"
#include "client/world/cloak_assets.h"
#include "client/world/entity_model.h"
#include "client/world/name_heights.h"
#include "client/world/roster_creature.h"
#include "client/world/skill_cues.h"
#include "client/world/wing_models.h"

#include <algorithm>
#include <cmath>

#include <map>
#include <stdexcept>

namespace native
{

namespace
{

// The cooked matrix is 16 values row after row: m[7] lands in row 1, column 3.
Matrix4 PlayerBoneMatrixOf(const CookedMat4& cooked)
{
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[r][c] = cooked.m[r * 4 + c];
    return out;
}

// The model's own texture list: each texture of the scene that its parts use, taken once, in
// the order first used.
class ModelTextures
{
  public:
    // Both arguments are kept as references, so the scene and the model being built must outlive
    // this object.
    ModelTextures(const CharacterScene& scene, EntityModelData& out) : scene_(scene), out_(out) {}
    bool has(std::uint32_t index) const { return index < scene_.textures.size(); }
    // Gives the model's own number for a scene texture, adding the texture on first use. Scene
    // indices 7, 3, 7 give 0, 1, 0 and leave two textures in the model.
    std::uint32_t operator()(std::uint32_t index)
    {
        // The list's size is read before the texture is pushed, so the new number is exactly the
        // position the texture takes. For an index seen before, emplace changes nothing and the
        // old number stands.
        const auto [it, added] = remap_.emplace(index, static_cast<std::uint32_t>(out_.textures.size()));
        if (added)
            out_.textures.push_back(scene_.textures.at(index));
        return it->second;
    }

  private:
    const CharacterScene& scene_;
    EntityModelData& out_;
    std::map<std::uint32_t, std::uint32_t> remap_;
};

// A character part as a mesh of the entity model: its skeleton, joint, material and dye mask,
// with its textures numbered in the model's own list. A part naming a texture the scene does
// not have is refused ("Invalid character texture/material"); a dye mask it does not have is
// left out.
EntityMeshData PlayerPartMeshData(const CharacterPart& part, ModelTextures& texture)
{
    // Checked before the index is numbered, so a refused part adds nothing to the model's list.
    if (!texture.has(part.textureIndex))
        throw std::runtime_error("Invalid character texture/material");
    EntityMeshData mesh = EntityMeshDataOf(part.mesh, texture(part.textureIndex));
    mesh.materialIndex = static_cast<std::int32_t>(part.alphaMode);
    // The order of the matrices is kept, because joints are referred to by their position.
    for (const CookedMat4& matrix : part.mesh.inverseBind)
        mesh.skeleton.push_back(PlayerBoneMatrixOf(matrix));
    // The sign is tested before the cast: -1 would otherwise become joint 4294967295. Without a
    // joint the mesh keeps its default.
    if (part.attachJoint && *part.attachJoint >= 0)
        mesh.attachJoint = static_cast<std::uint32_t>(*part.attachJoint);
    // The channels are taken only together with the mask, so a mesh whose mask was left out does
    // not claim them.
    if (part.dyeTexturePresent != 0 && texture.has(part.dyeTextureIndex))
    {
        mesh.dyeMask = texture(part.dyeTextureIndex);
        mesh.dyeChannels = part.dyeChannels;
    }
    return mesh;
}

} // namespace

// Builds one mesh for each part, in the same order, so that a part's index also finds its mesh.
// The visibility masks and the clearing of weapon effects both depend on that.
EntityModelData PlayerCharacterModelData(const CharacterScene& scene, std::size_t slot)
{
    // Covers a slot past the end as well as an empty one, and so allows the dereference that
    // follows.
    if (slot >= scene.characters.size() || !scene.characters[slot])
        throw std::runtime_error("Character scene slot holds no character");
    const CharacterAssembly& character = *scene.characters[slot];
    EntityModelData out;
    out.kind = 0xFF;
    ModelTextures texture(scene, out);
    for (const CharacterPart& part : character.parts)
    {
        EntityMeshData mesh = PlayerPartMeshData(part, texture);
        mesh.equipmentIndex = part.equipmentIndex;
        // A missing or negative index means no reflection. One that is set but lies outside the
        // scene throws, unlike a dye mask, which is just dropped.
        if (part.reflectionTexture && *part.reflectionTexture >= 0)
        {
            if (!texture.has(static_cast<std::uint32_t>(*part.reflectionTexture)))
                throw std::runtime_error("Invalid weapon reflection texture");
            mesh.reflection = texture(static_cast<std::uint32_t>(*part.reflectionTexture));
        }
        mesh.cloak = part.role == kPartRoleCloak;
        mesh.sheathJoint = part.sheathJoint;
        mesh.sheathMatrix = part.sheathMatrix;
        mesh.effectKind = part.modelType;
        mesh.itemEffect = part.itemTrait;
        mesh.effectLibrary = part.partValue;
        mesh.trail = part.trail;
        // No part is skipped here, even one neither mask shows; a skip would shift each later mesh
        // away from its part.
        out.meshes.push_back(std::move(mesh));
    }
    // The drawn parts with helmets hidden (mask 0) and shown (mask 1); cloaks are in both, the
    // cloak switch decides at the draw.
    PartSelection selection;
    // The order of the two passes matters: selection is overwritten each time, and the result with
    // helmets shown is the one left for the weapon effects and the cloak below.
    for (const bool helmets : {false, true})
    {
        std::vector<bool>& mask = helmets ? out.visibleWithHelmet : out.visibleWithoutHelmet;
        mask.assign(character.parts.size(), false);
        selection = SelectCharacterParts(character, true, helmets, true);
        // The selection names parts by index; an index beyond the mask is ignored rather than
        // written out of bounds.
        for (const std::uint64_t part : selection.drawn)
            if (part < mask.size())
                mask[part] = true;
    }
    // Only the weapons the selection names carry weapon effects (their swing trail, item effect
    // and glow): a hand part whose item is of the effectless category, or not equipped, carries
    // none.
    for (std::size_t i = 0; i < character.parts.size(); ++i)
    {
        const std::uint32_t role = character.parts[i].role;
        if (role != kPartRoleMainHand && role != kPartRoleOffHand)
            continue;
        // An entry counts by its part index, so two hand parts are judged separately even when
        // they have the same role.
        const bool effects = std::any_of(selection.weaponEffects.begin(), selection.weaponEffects.end(),
                                         [i](const WeaponEffectEntry& entry) { return entry.part == i; });
        if (effects)
            continue;
        // Only the effect fields are reset. The mesh stays in the list and its visibility is
        // unchanged.
        EntityMeshData& mesh = out.meshes[i];
        mesh.effectKind = 0;
        mesh.itemEffect = 0;
        mesh.effectLibrary = 0;
        mesh.trail = {};
    }
    // The cloth hangs only while the character wears a cloak (an item at the cloak's equipment
    // place); its emblems are the ones the identity names.
    if (character.cloak && selection.cloak)
    {
        // The cloth's texture and its emblems join the model's textures.
        auto cloak = std::make_shared<CharacterCloak>(*character.cloak);
        // Numbered after the parts, so the cloth shares a texture a part already uses and
        // otherwise goes to the end of the list. The new number is written to the copy, leaving
        // the scene's own indices as they were for another build.
        cloak->texture = static_cast<std::int32_t>(texture(static_cast<std::uint32_t>(character.cloak->texture)));
        // Emblems that are absent or negative are left as they are; the others change from scene
        // indices to the model's numbers.
        for (std::optional<std::int32_t>& emblem : cloak->emblemTextures)
            if (emblem && *emblem >= 0)
                emblem = static_cast<std::int32_t>(texture(static_cast<std::uint32_t>(*emblem)));
        out.cloak = std::move(cloak);
    }
    auto actions = std::make_shared<CharacterActionTable>();
    for (const auto& [action, motion] : character.motions)
    {
        CharacterActionEntry entry;
        entry.completion = motion.completion;
        entry.nextAction = static_cast<std::int32_t>(motion.nextAction);
        entry.scalar0 = motion.scalar0;
        entry.scalar1 = motion.scalar1;
        // Rows are keyed by the action number, which is how the draw code looks them up.
        actions->add(static_cast<std::int32_t>(action), entry, std::make_shared<const CharacterAnimation>(motion.clip));
    }
    // A character without motions leaves actions null instead of pointing to an empty table.
    if (!actions->rows.empty())
        out.actions = std::move(actions);
    return out;
}

// Wings become a model with a texture list of their own, numbered from 0 independently of the
// body's. The action table is filled without a condition, so the idle lookup in
// DrawCharacterAttachments finds its row.
EntityModelData WingModelData(const CharacterScene& scene, std::size_t slot)
{
    if (slot >= scene.characters.size() || !scene.characters[slot] || !scene.characters[slot]->wing)
        throw std::runtime_error("Character scene slot holds no character wings");
    const WingModel& wing = *scene.characters[slot]->wing;
    EntityModelData out;
    ModelTextures texture(scene, out);
    for (const CharacterPart& part : wing.parts)
    {
        EntityMeshData mesh = PlayerPartMeshData(part, texture);
        out.meshes.push_back(std::move(mesh));
    }
    auto actions = std::make_shared<CharacterActionTable>();
    CharacterActionEntry idle;
    idle.completion = kActionLoops;
    // The idle action names itself as its successor, in keeping with its looping ending.
    idle.nextAction = static_cast<std::int32_t>(kEntityIdleClip);
    actions->add(static_cast<std::int32_t>(kEntityIdleClip), idle, std::make_shared<const CharacterAnimation>(wing.idleClip));
    out.actions = std::move(actions);
    return out;
}

// Builds the creature like the wings, but with a row for each clip it has. The idle row is not
// guaranteed: it exists only if the creature's clips include it.
EntityModelData CreatureModelData(const CharacterScene& scene, std::size_t slot)
{
    if (slot >= scene.characters.size() || !scene.characters[slot] || !scene.characters[slot]->creature)
        throw std::runtime_error("Character scene slot holds no character creature");
    const RosterCreatureModel& creature = *scene.characters[slot]->creature;
    EntityModelData out;
    out.kind = creature.kind;
    ModelTextures texture(scene, out);
    // Every part of the creature wears dye slot 14, the equipment place it is worn at.
    for (const CharacterPart& part : creature.parts)
    {
        EntityMeshData mesh = PlayerPartMeshData(part, texture);
        // Replaces whatever place the part would have had, so the owner's record colours the whole
        // creature from one slot.
        mesh.equipmentIndex = kCreatureDyeSlot;
        out.meshes.push_back(std::move(mesh));
    }
    auto actions = std::make_shared<CharacterActionTable>();
    for (const auto& [slotNumber, clip] : creature.clips)
    {
        CharacterActionEntry entry;
        // Each clip names itself as its next action, but only the idle clip gets the looping
        // ending; the others get 0.
        entry.completion = slotNumber == kEntityIdleClip ? kActionLoops : 0;
        entry.nextAction = static_cast<std::int32_t>(slotNumber);
        actions->add(static_cast<std::int32_t>(slotNumber), entry, std::make_shared<const CharacterAnimation>(clip));
    }
    if (!actions->rows.empty())
        out.actions = std::move(actions);
    return out;
}

std::unique_ptr<UploadedEntityModel> UploadPlayerCharacter(SceneRenderer& renderer, const CharacterScene& scene,
                                                           std::size_t slot, const Matrix4& placement)
{
    // Comes first because it also checks the slot: the reference to the character below is valid
    // only since this did not throw.
    const EntityModelData data = PlayerCharacterModelData(scene, slot);
    std::unique_ptr<UploadedEntityModel> model = UploadDynamicWorldModel(renderer, data);
    const CharacterAssembly& character = *scene.characters[slot];
    // The cloth and its vertex ring are set up only for a character wearing a cloak item.
    constexpr bool kCloakSuppressed = false;
    // Both conditions are needed: the model data must have a cloth, and the item recorded at the
    // cloak's place must give the state tested for.
    if (data.cloak &&
        CloakEquipState(kCloakSuppressed, character.slotRecord.itemType(kCloakEquipmentIndex)) == 2)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        // The cloth is set up with the body's descriptor base, so the body must have been uploaded
        // before this point.
        model->cloak = CreateCloakState(*gpu.device, gpu.cloakRing, *data.cloak, model->descriptorBase);
    }
    if (character.wing)
    {
        // The wings take a descriptor block of their own; a character whose wings are refused
        // (a budget) is not drawn without them silently: the whole upload fails with the text.
        std::unique_ptr<UploadedEntityModel> wing = UploadDynamicWorldModel(renderer, WingModelData(scene, slot));
        // The body's size takes in its wings, and below its creature, so one figure stands for all
        // the memory the character holds.
        model->byteSize += wing->byteSize;
        model->attachment = std::move(wing);
        // A negative bone is raised to 0, which hangs the wings on the first bone. Cast directly
        // it would be a huge index, and the draw would skip the wings as outside the pose.
        model->attachmentBone = static_cast<std::uint32_t>(std::max(character.wing->attachment.bone, 0));
        model->attachmentOffset = character.wing->attachment.matrix;
    }
    if (character.creature)
    {
        // The creature too takes its own block, and a refusal fails the whole upload.
        std::unique_ptr<UploadedEntityModel> creature =
            UploadDynamicWorldModel(renderer, CreatureModelData(scene, slot));
        model->byteSize += creature->byteSize;
        model->creature = std::move(creature);
        const RosterCreatureModel& shape = *character.creature;
        // The scale is kept on the owner's model and is applied anew to the creature's world
        // matrix at each draw.
        model->creatureScale = ModelSizeScale(shape.sizeClass);
        // Only runtime_error is absorbed here; an exception of another kind still fails the
        // upload.
        try
        {
            model->creatureNameHeight = MonsterNameHeight(shape.nameHeight, shape.sizeClass);
        }
        catch (const std::runtime_error&)
        {
            model->creatureNameHeight = 0.0f; // a height the record cannot give leaves it on the ground
        }
    }
    model->bodySize = character.bodySize;
    model->perches = character.perches;
    model->perchUsable = character.perchUsable != 0;
    model->race = character.slotRecord.race();
    model->sex = character.slotRecord.sex();
    // These three bytes, in this order, choose the hand bones in RecordHandTransforms, which
    // passes over a model without them.
    model->handBytes = std::array<std::uint8_t, 3>{character.race, character.classIndex, character.mode};
    // DrawnPlayerModel compares this id to tell a player's own model from a shared one.
    model->characterId = character.slotRecord.characterId();
    model->model.world = placement;
    model->model.material = 1.0f;
    return model;
}

void SetSelectionSlotDye(SceneRenderer& renderer, std::size_t position, const DyeRecord& dye, std::uint32_t value)
{
    SceneResources& resources = renderer.editResources();
    // The slot value is written only when a model is there to be dyed, so value and colours change
    // together.
    if (position >= resources.rosterModels.size() || !resources.rosterModels[position])
        return;
    resources.rosterModels[position]->model.dyes = dye;
    resources.rosterSlotValues[position] = value;
}

namespace
{

// The player's own drawn model: a figure drawn with a model made for another character (the
// stand-in every unassembled player shares) is none of its own, so its dye colours nobody else.
UploadedCharacterModel* DrawnPlayerModel(NearbyActorPassState& actors, std::uint32_t characterId)
{
    // Entities are keyed by kind and id together, so another kind of entity with the same number
    // is not found here.
    const auto found = actors.nearbyEntities.find({kRiderEntityKind, characterId});
    if (found == actors.nearbyEntities.end() || !found->second.model ||
        found->second.model->characterId != characterId)
        return nullptr;
    return found->second.model.get();
}

} // namespace

void SetCharacterDye(SceneRenderer& renderer, std::uint32_t characterId, const DyeRecord& dye)
{
    NearbyActorPassState& actors = renderer.actorPass();
    // A record without a present entry is erased instead of stored, since ApplyCharacterDye treats
    // a missing record as undyed anyway. The models below still receive it, which removes the
    // colours they had.
    const bool none = std::none_of(dye.begin(), dye.end(), [](const DyeEntry& entry) { return entry.present(); });
    if (none)
        actors.dyeRecords.erase(characterId);
    else
        actors.dyeRecords[characterId] = dye;
    if (UploadedCharacterModel* player = DrawnPlayerModel(actors, characterId))
        player->model.dyes = dye;
    // The mount has its own map and may be there without a drawn player model, so it is dyed
    // whether or not one was found.
    const auto mount = actors.mounts.entries.find(characterId);
    if (mount != actors.mounts.entries.end() && mount->second.model)
        mount->second.model->model.dyes = dye;
}

void ApplyCharacterDye(const NearbyActorPassState& actors, std::uint32_t characterId, UploadedCharacterModel& model)
{
    const auto found = actors.dyeRecords.find(characterId);
    // Assigned in both cases, so colours left on the model from before do not survive when there
    // is no record.
    model.model.dyes = found != actors.dyeRecords.end() ? found->second : DyeRecord{};
}

void ForgetCharacterDye(SceneRenderer& renderer, std::uint32_t characterId)
{
    // Only the stored record goes; a model already dyed keeps its colours until it is dyed again.
    renderer.actorPass().dyeRecords.erase(characterId);
}

std::uint8_t DyeChannelMask(SceneRenderer& renderer, std::uint32_t characterId, std::uint8_t slot)
{
    NearbyActorPassState& actors = renderer.actorPass();
    const UploadedCharacterModel* model = nullptr;
    if (slot == 13)
    {
        const auto mount = actors.mounts.entries.find(characterId);
        model = mount != actors.mounts.entries.end() ? mount->second.model.get() : nullptr;
    }
    else
    {
        model = DrawnPlayerModel(actors, characterId);
        // This fallback is also taken when the id is drawn with another character's model, because
        // DrawnPlayerModel returns null for that too.
        if (model == nullptr)
            model = renderer.localCharacterPass().characterModels[0].get();
    }
    if (model == nullptr)
        return 0;
    // From the owner's model on to its creature. The null test above must come before this step,
    // and the one below catches an owner without a creature.
    if (slot == kCreatureDyeSlot)
        model = model->creature.get();
    if (model == nullptr)
        return 0;
    std::uint8_t mask = 0;
    // Parts with masks offering channels 1 and 4 give 5 together; a further part without a mask
    // adds bit 1, which is already set, so the result stays 5.
    for (const CharacterMesh& mesh : model->model.meshes)
        if (slot == kCreatureDyeSlot || mesh.dyeSlot == slot)
            mask |= mesh.hasMask ? mesh.dyeChannels : 1;
    return mask;
}

float QuantizeModelOpacity(float opacity, std::uint8_t limit)
{
    // Limits 0 and 255 do not cap. With a limit of 128, an opacity of 0.9 returns 128 / 255, about
    // 0.502; that is already a whole step and needs no rounding.
    if (limit >= 1 && limit <= 254 && opacity > static_cast<float>(limit) / 255.0f)
        return static_cast<float>(limit) / 255.0f;
    if (opacity >= 1.0f)
        return 1.0f;
    // Written as a negation so that NaN, which fails every comparison, also ends as 0.
    if (!(opacity > 0.0f))
        return 0.0f;
    // An opacity of 0.5 gives 127.5, floored to 127, so about 0.498 is returned. Anything below
    // 1/255 becomes 0.
    return std::floor(opacity * 255.0f) / 255.0f;
}

void DrawPreviewCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                          UploadedCharacterModel& model, std::uint32_t frameSlot, platform::gpu::DescriptorHeap& heap,
                          float factor, float dt, bool advance)
{
    if (!model.creature || !model.creature->actions)
        return;
    UploadedCharacterModel& creature = *model.creature;
    const CharacterActionRow& idle = creature.actions->rows.at(static_cast<std::int32_t>(kEntityIdleClip));
    // Time moves on before the test of the factor, so a creature that is hidden for a while comes
    // back further along in its clip.
    if (advance)
        model.creatureTime = WingClipTime(model.creatureTime, idle.lastFrame(), dt);
    if (!(factor > 0.0f) || !idle.clip || idle.clip->bones.empty())
        return;
    Pose pose = idle.clip->sample(model.creatureTime);
    Matrix4 side = kIdentityMatrix4;
    // Row 3 holds the translation. Each bone is multiplied with this matrix on the right, so the
    // shift is applied after the bone's own transform.
    side[3][0] = kCreatureSideOffset[0];
    side[3][1] = kCreatureSideOffset[1];
    side[3][2] = kCreatureSideOffset[2];
    for (Matrix4& bone : pose)
        bone = MultiplyMatrices(bone, side);
    // At the scale of its size class, in its owner's dyes.
    creature.model.world = model.model.world;
    // Only the first three rows are scaled. Row 3, the position, is left alone, so the creature
    // changes size without its origin moving.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            creature.model.world[row][column] *= model.creatureScale;
    creature.model.dyes = model.model.dyes;
    UploadPendingTexture(list, creature);
    // A limit of 255 does not cap, so the call only rounds the factor to its step.
    DrawCharacterModel(drawing, list, creature.model, pose, frameSlot, 0, heap,
                       QuantizeModelOpacity(factor, 255), false, {});
}

void DrawWorldCompanion(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                        UploadedCharacterModel& model, const CreatureWorldFrame& follow, std::uint32_t frameSlot,
                        platform::gpu::DescriptorHeap& heap, float factor, float dt)
{
    // The empty table is tested as well, because the idle clip is looked up here with find and may
    // be missing without an exception.
    if (!model.creature || !model.creature->actions || model.creature->actions->rows.empty())
        return;
    UploadedCharacterModel& creature = *model.creature;
    const CharacterActionTable& actions = *creature.actions;
    // Tells the follow step how long a motion lasts, and gives nothing for a motion this creature
    // has no row for.
    const ClipLengthLookup length = [&actions](std::int32_t motion) -> std::optional<std::uint32_t>
    {
        const auto row = actions.rows.find(motion);
        if (row == actions.rows.end())
            return std::nullopt;
        return row->second.lastFrame();
    };
    // Held by reference on the owner's model, so position, facing and motion carry over from frame
    // to frame.
    CompanionFollowState& state = model.creatureFollow;
    // The seed is local and derived from the clock, so no random state has to be kept between
    // frames.
    std::uint32_t seed = follow.clockMs ^ 0x5EEDu;
    // Runs before the opacity is looked at, so a hidden creature keeps up with its owner and does
    // not reappear where it was last seen.
    StepWorldCompanion(
        state, follow.owner, dt, follow.clockMs, length, [&seed] { return NextWorldTickRandom(seed); },
        follow.ground, model.creatureNameHeight);
    const float opacity = QuantizeModelOpacity(factor, 255);
    // The facing must be level and not zero; with any height in it, or no direction at all,
    // nothing is drawn. Returning here, or just below, leaves the transform constants untouched,
    // so there is nothing to restore.
    if (!(opacity > 0.0f) || state.facing[1] != 0.0f || (state.facing[0] == 0.0f && state.facing[2] == 0.0f))
        return;
    // Its motion's clip; one it lacks is shown by its idle clip.
    auto row = actions.rows.find(state.motion.motion);
    if (row == actions.rows.end() || !row->second.clip)
        row = actions.rows.find(static_cast<std::int32_t>(kEntityIdleClip));
    // Tested again because the fallback may have failed too: the idle row can be missing or its
    // clip empty.
    if (row == actions.rows.end() || !row->second.clip || row->second.clip->bones.empty())
        return;
    // The clip time belongs to the motion asked for, while the clip may be the idle one. A time of
    // 40 on a clip whose last frame is 30 therefore shows frame 30.
    const float t = std::min(state.motion.clipTime, static_cast<float>(row->second.lastFrame()));
    const Pose pose = row->second.clip->sample(t);
    creature.model.world = MonsterPlacementTransform(state.position, state.facing);
    // The counter hides the action row of the same name, which is no longer needed once the pose
    // is sampled. As in the preview, the position row is not scaled.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            creature.model.world[row][column] *= model.creatureScale;
    // It wears its owner's dyes.
    creature.model.dyes = model.model.dyes;
    if (follow.shadows != nullptr)
    {
        ProjectedShadow shadow;
        shadow.centre = {state.position[0], state.position[1], state.position[2]};
        shadow.radius = kCreatureShadowRadius;
        // Filled in only when there is an owner to hold on to and the creature can project;
        // otherwise the shadow keeps its centre and radius alone.
        if (follow.projectedOwner && CanProjectShadow(&creature))
        {
            shadow.large = true;
            // This pointer shares ownership of the owner while pointing at the creature, which the
            // owner holds. So projectedOwner must be the owner of this very creature; with another
            // model, the creature could be destroyed while the shadow still refers to it.
            shadow.model = std::shared_ptr<UploadedCharacterModel>(follow.projectedOwner, &creature);
            // Only the address is stored, so the heap must still exist when the shadow is used.
            shadow.heap = &heap;
            shadow.palette = pose;
            shadow.world = creature.model.world;
            shadow.position = shadow.centre;
            shadow.subPassVisible = true;
        }
        follow.shadows->push_back(std::move(shadow));
    }
    // The creature has its own place in the world, so it needs its own transform, set before its
    // draw.
    SetTransform(list, MultiplyMatrices(creature.model.world, follow.viewProjection));
    UploadPendingTexture(list, creature);
    DrawCharacterModel(drawing, list, creature.model, pose, frameSlot, 0, heap, opacity, false, {});
    // Puts the owner's transform back: the wings are drawn next and set none themselves.
    SetTransform(list, MultiplyMatrices(model.model.world, follow.viewProjection));
}

void RecordHandTransforms(std::map<std::uint32_t, EntityAnchors>& hands, std::uint32_t entityId,
                          const UploadedCharacterModel& model, const Pose& pose)
{
    // Plain character models fail this cast and are skipped, as are entity models without hand
    // bytes.
    const auto* entity = dynamic_cast<const UploadedEntityModel*>(&model);
    if (entity == nullptr || !entity->handBytes)
        return;
    const std::array<std::uint8_t, 3>& bytes = *entity->handBytes;
    // The bytes are widened to fit the general selectors and narrowed again in the callback.
    // Nothing is lost, since each value began as a byte. No pair for the combination is passed on
    // as no bones.
    RecordEntityAnchors(hands, entityId, model.model.world, {bytes[0], bytes[1], bytes[2]}, pose,
                        [](const std::array<std::uint32_t, 3>& selectors)
                            -> std::optional<std::pair<std::uint32_t, std::uint32_t>>
                        {
                            const auto pair = HandBonePair(static_cast<std::uint8_t>(selectors[0]),
                                                           static_cast<std::uint8_t>(selectors[1]),
                                                           static_cast<std::uint8_t>(selectors[2]));
                            if (!pair)
                                return std::nullopt;
                            return std::pair<std::uint32_t, std::uint32_t>{pair->first, pair->second};
                        });
}

void DrawCharacterAttachments(CharacterDrawRenderer& drawing, platform::gpu::CommandList& list,
                              UploadedCharacterModel& model, const Pose& pose, std::uint32_t frameSlot,
                              platform::gpu::DescriptorHeap& heap, float factor, float dt, bool advance,
                              const CreatureWorldFrame* world, AttachmentsHidden hidden)
{
    // The creature walks after its character in the world and stands beside it elsewhere.
    const float creatureFactor = hidden.creature ? 0.0f : factor;
    // A hidden creature is still passed on, with factor 0: both functions update its state first
    // and then skip the draw. Only the preview heeds advance; in the world the creature is stepped
    // by dt regardless.
    if (world != nullptr)
        DrawWorldCompanion(drawing, list, model, *world, frameSlot, heap, creatureFactor, dt);
    else
        DrawPreviewCompanion(drawing, list, model, frameSlot, heap, creatureFactor, dt, advance);
    // Set only after the creature is done, so hiding the wings cannot hide the creature.
    if (hidden.wings)
        factor = 0.0f;
    if (!model.attachment || !model.attachment->actions)
        return;
    UploadedCharacterModel& wing = *model.attachment;
    const CharacterActionRow& idle = wing.actions->rows.at(static_cast<std::int32_t>(kEntityIdleClip));
    if (advance)
        model.attachmentTime = WingClipTime(model.attachmentTime, idle.lastFrame(), dt);
    // The bone is checked before the pose is indexed: with 30 matrices, bone 29 is the last that
    // can carry wings. The clip time has already moved on by now.
    if (model.attachmentBone >= pose.size() || !(factor > 0.0f) || !idle.clip || idle.clip->bones.empty())
        return;
    Pose wingPose = idle.clip->sample(model.attachmentTime);
    // The offset is applied first and the host bone second, so the wings follow that bone's
    // motion. One matrix serves every wing bone, as it does not depend on the wing's pose.
    const Matrix4 carrier = MultiplyMatrices(model.attachmentOffset, pose[model.attachmentBone]);
    for (Matrix4& bone : wingPose)
        bone = MultiplyMatrices(bone, carrier);
    wing.model.world = model.model.world;
    UploadPendingTexture(list, wing);
    // The factor is only capped at 1 here, not rounded to steps as the creature's is.
    DrawCharacterModel(drawing, list, wing.model, wingPose, frameSlot, 0, heap, std::min(factor, 1.0f), false, {});
}

} // namespace native
