/*
 * Keeps one Motion record for each followed renderer and uses it to draw a living world over the
 * base hooks: timeline sky, fog and lights, shadows, water, world objects and markers. follow
 * builds the record and forget drops it; where there is none, a pass leaves the work to the base
 * hooks or does nothing more. drawStaticScene steps the clock and stores the camera and the frame
 * slot's meshes, so it has to run before the object, shadow and water passes that read them.
 * Shadow casters gather in the actor pass during the character draws, and drawShadowsAndWater
 * draws and then empties that list.
 */
#include "client/ui/modern/windows/world_motion_hooks.h"

#include "client/render/dealer_models.h"

#include "client/ui/dialogs/dialog_windows.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/render/world_overlays.h"

#include "client/render/actor_passes.h"
#include "client/render/blob_shadows.h"
#include "client/render/ground_patch.h"
#include "client/render/modern_shadow_casters.h"
#include "client/render/local_character_pass.h"
#include "client/render/projected_shadows.h"
#include "client/render/character_model_drawing.h"
#include "client/render/reflective_water.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_lighting_inputs.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/sky_layers.h"
#include "client/render/static_scene_passes.h"
#include "client/render/world_motion_pass.h"
#include "client/render/world_marker_pass.h"
#include "client/render/view_culling.h"
#include "client/render/world_object_set.h"
#include "client/foundation/session_log.h"
#include "client/world/character_placement.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace native
{

namespace
{

// The world's actors cast a round shadow or, small ones outside dungeons, their projected
// silhouette.
class WorldShadowActorHooks : public NearbyActorHooks
{
  public:
    // Copies the caster's fields into a description and lets ShadowCasterKind decide; the result
    // is narrowed to a byte.
    std::uint8_t shadowCasterKind(const ShadowCaster& caster) override
    {
        ShadowCasterDescription description;
        // Kinds 0 and 1 are both described as 1, while 2 and above pass through unchanged: 0 gives
        // 1, 3 stays 3.
        description.casterKind = caster.kind < 2 ? 1u : caster.kind;
        description.cameraDistance = caster.distance;
        // A caster in a dungeon asks for the simple shadow, since silhouettes need terrain beneath
        // them.
        description.simpleShadows = caster.dungeon;
        description.suppressedOne = caster.flags[0];
        description.suppressedTwo = caster.flags[1];
        description.model = caster.templateValue;
        return static_cast<std::uint8_t>(ShadowCasterKind(description));
    }
};

// The world's terrain heights as the shadows read them; a point off the field takes the
// nearest edge.
class FieldGroundHeights final : public GroundHeightSource
{
  public:
    // The field description is kept as a member of its own, so the caller's reference is not
    // needed after construction.
    explicit FieldGroundHeights(const SceneTerrainField& field) : field_(field) {}

    // Two samples a side is the least that makes one terrain cell. Check this before calling
    // heightAt: with a smaller grid its upper bound falls below zero or wraps, and std::clamp
    // needs its bounds in order.
    bool ready() const override { return field_.present && field_.size >= 2 && !field_.heights.empty(); }
    float heightAt(float x, float z) const override
    {
        // Samples lie two units apart, so a side of 257 samples ends at 512 and the bound is
        // 511.99. The small step back keeps a point on the far edge inside the last cell, where
        // the sampler still has a neighbour on each side.
        const float last = static_cast<float>((field_.size - 1) * 2) - 0.01f;
        return SampleGroundHeight(FieldHeightGrid(field_.heights, field_.size), std::clamp(x, 0.0f, last),
                                  std::clamp(z, 0.0f, last));
    }
    // The returned view points into this object's heights and is valid only while they are.
    HeightField heightField() const
    {
        return {field_.heights.data(), field_.size, static_cast<std::uint32_t>(field_.heights.size())};
    }
    // Hands out the raw grid with its side length and sample count; the pointer is borrowed in the
    // same way as heightField's.
    const std::uint16_t* heightGrid(std::uint32_t& side, std::size_t& samples) const override
    {
        side = field_.size;
        samples = field_.heights.size();
        return field_.heights.data();
    }

  private:
    SceneTerrainField field_;
};

} // namespace

// The timeline's colour B where no period covers the time: the renderer's own default.
constexpr std::array<float, 3> kDefaultColourB{255, 255, 255};

// All that is remembered for one followed renderer. motions_ owns it, so the GPU meshes and
// pipelines in it live until forget or the next follow for that renderer.
struct WorldMotionHooks::Motion
{
    // Only the moving parts of the scene.
    WorldScene scene;
    // Stepped once in each drawStaticScene call; the sky, fog, light, building and shadow code
    // only reads it.
    WorldMotionState state;
    std::uint32_t minute = 12 * 60;
    std::int32_t hourLogged = -1; // the hour of the day last told in the session log
    // The props and buildings on the GPU; none when the scene has no animated models.
    std::unique_ptr<WorldObjectSet> objects;
    // The camera of the frame being recorded, taken by the static pass for the object passes.
    std::array<float, 3> eye{};
    // Zero until the first static pass has run; drawWorldObjects puts its own distance in place of
    // a value not beyond the near plane.
    float farPlane = 0;
    // The depth-only pipelines of the modern sun shadow, made at the first cascade.
    ModernShadowCasterPipelines shadowCasters;
    // The world's shadow picture (a scene texture number) and the quad it is laid on, made at
    // the first shadow drawn.
    std::optional<std::uint32_t> shadowPicture;
    // Kept once made, as the same quad is instanced under every round shadow.
    std::optional<StaticMeshBuffers> blobQuad;
    bool shadowsReported = false; // the session log names the first frame with shadows
    bool projectedReported = false;
    bool reflectionReported = false; // ... and the first with characters in the water
    bool ownProjectedReported = false;
    // The motion the session log last named as taking the own character's shadow away; cleared
    // once the shadow is back, so each emote that takes it is named.
    std::optional<std::uint32_t> ownShadowWithheldMotion;
    // The terrain heights under the shadows; none in dungeons. Only the shadows read them: the
    // other passes asking `groundHeights` (projected effects among them) still go without.
    std::optional<FieldGroundHeights> ground;
    // The round shadows' placements on that ground, kept from frame to frame.
    BlobShadowMemory blobShadows;
    // The frames' world marker meshes still in flight, by frame slot.
    std::map<std::uint32_t, std::optional<StaticMeshBuffers>> markersInFlight;
    // The periods' sky textures as the sky layers take them.
    std::vector<SkyTimelineEntry> skyEntries;
    // The meshes of the frames still in flight, by frame slot: a slot's are replaced when the
    // slot is recorded again.
    std::map<std::uint32_t, WorldMotionMeshes> inFlight;
    // The reflective water, made at the first frame with the WATER option on.
    std::unique_ptr<ReflectiveWater> water;
    bool waterReported = false; // the session log names the first mirrored frame
};

// Constructor and destructor are defined here because destroying the owned Motion records needs
// the complete type, which exists only in this source file.
WorldMotionHooks::WorldMotionHooks() = default;
WorldMotionHooks::~WorldMotionHooks() = default;

// Builds the whole record aside and installs it at the end, replacing an earlier one for the same
// renderer. An exception outside the guarded object build therefore leaves the earlier record in
// place.
void WorldMotionHooks::follow(SceneRenderer& renderer, const WorldScene& scene)
{
    auto motion = std::make_unique<Motion>();
    motion->scene.environmentTimeline = scene.environmentTimeline;
    motion->scene.timelineSkyTextures = scene.timelineSkyTextures;
    motion->scene.waterMesh = scene.waterMesh;
    motion->scene.waterFrameDuration = scene.waterFrameDuration;
    motion->scene.waterTextures = scene.waterTextures;
    motion->scene.animatedModels = scene.animatedModels;
    motion->skyEntries = TimelineSkyEntries(scene, 0);
    motion->shadowPicture = scene.shadowTexture;
    if (scene.isField && scene.terrainField.present)
        motion->ground.emplace(scene.terrainField);
    // The placed static models leave the plain static pass for the object passes, which fade,
    // cull and order them by kind.
    std::vector<StaticPartDraw>& parts = renderer.editResources().geometry.draws;
    // Building the object set can throw, and a world without separate objects can still be shown,
    // so the failure is handled here instead of ending the load.
    try
    {
        // The static parts go in by pointer so that those taken over as objects can be marked
        // drawnAsObject. A throw may come after some are marked, which is why the handler clears
        // the mark on all of them; a part left marked would be missing from the static pass.
        motion->objects = BuildWorldObjectSet(renderer.gpu().device, scene.animatedModels, modelClock(renderer),
                                              {scene.placements, &parts});
    }
    catch (const std::exception& failure)
    {
        // A scene whose placements do not fit its parts is drawn whole by the static pass
        // rather than not at all.
        for (StaticPartDraw& part : parts)
            part.drawnAsObject = false;
        // A null set is the sign worldHasObjects, drawWorldObjects and the reflection test for
        // before touching objects.
        motion->objects.reset();
        SessionLogPrintf("World objects left to the static pass: %s", failure.what());
    }
    if (motion->objects)
    {
        const auto& kinds = motion->objects->staticObjects;
        SessionLogPrintf("world objects on the GPU: props %zu, animated buildings %zu; static buildings %zu, "
                         "shapes %zu, trees %zu, grass %zu, objects %zu",
                         motion->objects->vani[0].size() + motion->objects->vani[1].size(),
                         motion->objects->mani.size(), kinds[0].size(), kinds[1].size(), kinds[2].size(),
                         kinds[3].size(), kinds[4].size());
    }
    // The key is the renderer's address, so forget has to be called before that renderer goes
    // away, or a later one at the same address would find this record.
    motions_[&renderer] = std::move(motion);
    followInterfaceArtwork(renderer, scene);
}

// The HUD windows go before the base forgets the renderer, because they were given the base's
// windows as their fallback.
void WorldMotionHooks::forget(SceneRenderer& renderer)
{
    motions_.erase(&renderer);
    hudWindows_.erase(&renderer);
    UiCorePassHooks::forget(renderer);
}

// Null until overlayServices has made the HUD for this renderer. The pointer is borrowed and ends
// with forget.
const ModernHudWindows* WorldMotionHooks::hudWindows(const SceneRenderer& renderer) const
{
    const auto found = hudWindows_.find(&renderer);
    return found == hudWindows_.end() ? nullptr : found->second.get();
}

// Works before or after the HUDs exist: the function is stored for those overlayServices makes
// later and handed at once to those already made.
void WorldMotionHooks::useMessageText(std::function<std::u16string(std::uint32_t)> text)
{
    messageText_ = std::move(text);
    for (auto& [renderer, hud] : hudWindows_)
        hud->setMessageText(messageText_);
}

// Puts the modern HUD in front of the base's windows: the base services are fetched first, the HUD
// is made on first use with those windows behind it, and then it takes their place in the result.
WorldOverlayServices WorldMotionHooks::overlayServices(SceneRenderer& renderer)
{
    WorldOverlayServices services = UiCorePassHooks::overlayServices(renderer);
    // Only where the original-layout windows are ready: the HUD needs the same artwork.
    if (services.windows == nullptr)
        return services;
    std::unique_ptr<ModernHudWindows>& hud = hudWindows_[&renderer];
    if (!hud)
    {
        hud = std::make_unique<ModernHudWindows>(renderer, services.windows);
        hud->setMessageText(messageText_);
    }
    // Set on every call, so the HUD follows the windows pointer the base returned this time and
    // not the one it was constructed with.
    hud->setFallback(services.windows);
    const OriginalDialogWindows* dialogs = dialogWindows(renderer);
    // The cast gives null when the renderer's interface is not a ModernToolkit. The last value
    // tells whether the dialog textures are loaded, and is false where there are no dialog
    // windows.
    hud->setChatDrawing(ChatBoxDrawing{dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface),
                                       &overlays(renderer), &renderer,
                                       dialogs != nullptr && dialogs->textures().loaded});
    services.windows = hud.get();
    return services;
}

// Read-only lookup; null means the renderer is not followed. Passes that change the record search
// motions_ themselves.
const WorldMotionHooks::Motion* WorldMotionHooks::motionOf(const SceneRenderer& renderer) const
{
    const auto found = motions_.find(&renderer);
    return found == motions_.end() ? nullptr : found->second.get();
}

// Draws the sky from the timeline when one is active and otherwise leaves it to the base.
// drawReflectiveWater calls it too, with the mirrored view in the frame.
void WorldMotionHooks::drawOriginalSky(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                       const ScenePassFrame& frame)
{
    const Motion* motion = motionOf(renderer);
    if (!motion || !motion->state.timeline.active())
        return UiCorePassHooks::drawOriginalSky(renderer, list, frame);
    StaticPassHooks hooks;
    // The hook captures this call's locals by reference, so it may be used only until
    // DrawOriginalSky returns.
    hooks.drawTimelineSky = [&](platform::gpu::CommandList& target)
    {
        OriginalSkyDraw sky;
        SkyRendererOf(renderer.gpu(), renderer.resources(), renderer.staticScenePass(), sky, {});
        const SkyLayerInputs inputs = TimelineSkyInputs(motion->state, motion->skyEntries, sky,
                                                        renderer.staticScenePass().viewDistance.fade.blend);
        LoginPipelineTable& pipelines = renderer.gpu().pipelines->current();
        DrawSkyLayers(renderer.gpu().quad.descriptors, target, sky, PlanSkyLayers(inputs), *pipelines[kSkyDomePipeline],
                      *pipelines[kSkyCloudPipeline]);
    };
    DrawOriginalSky(renderer, list, frame.view, hooks);
}

// Runs the base refresh first and then overwrites the fog colour, so the period's colour is the
// one that stays.
void WorldMotionHooks::refreshEnvironment(SceneRenderer& renderer)
{
    UiCorePassHooks::refreshEnvironment(renderer);
    const Motion* motion = motionOf(renderer);
    if (!motion)
        return;
    // The fog fades into the period's sky colour (without a timeline, the default one); the view
    // distance step fades the fog towards it.
    const EnvironmentLook look = CurrentEnvironmentLook(motion->state, kDefaultColourB);
    // Packs the channels with the first one highest: 1.0, 0.5, 0.0 become 255, 128, 0 and so
    // 0xFF8000. The clamp keeps an out-of-range channel from spilling into its neighbour's byte.
    std::uint32_t colour = 0;
    for (const float channel : look.fogColour)
        colour =
            colour << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
    renderer.frameState().fog.colour = colour;
    // A finished fog fade follows the period's colour at once rather than fading to it again;
    // the fade is made by the first view distance step.
    ViewDistanceState& view = renderer.staticScenePass().viewDistance;
    // The fade takes the same colour as separate numbers from 0 to 255, so 0xFF8000 is passed as
    // 255, 128, 0. A negative level means that no view distance step has made the fade yet, so
    // there is nothing to update.
    if (motion->state.timeline.active() && view.level >= 0)
        FollowTimelineFogColour(view.fade, false,
                                {static_cast<float>(colour >> 16), static_cast<float>((colour >> 8) & 0xFF),
                                 static_cast<float>(colour & 0xFF)});
}

// The base fills all the settings first; with an active timeline only elements 2 (world light) and
// 3 (character light) are replaced, and 0 and 1 stay as the base left them.
void WorldMotionHooks::environmentLightColours(SceneRenderer& renderer,
                                               std::array<float, 4>& rendererSettings)
{
    UiCorePassHooks::environmentLightColours(renderer, rendererSettings);
    const Motion* motion = motionOf(renderer);
    if (!motion || !motion->state.timeline.active())
        return;
    const EnvironmentLook look = CurrentEnvironmentLook(motion->state, kDefaultColourB);
    // The packed lights are below 2^24 and so exact as floats; the shaders unpack them.
    rendererSettings[2] = static_cast<float>(look.worldLight);
    rendererSettings[3] = static_cast<float>(look.characterLight);
}

// The base draws the static scene before anything is stepped. Then the time of day, the motion
// state, the stored camera and this slot's meshes are brought up to date for the passes that
// follow.
void WorldMotionHooks::drawStaticScene(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                       const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                       const SceneFrameTargets& targets)
{
    UiCorePassHooks::drawStaticScene(renderer, list, snapshot, frame, targets);
    const auto found = motions_.find(&renderer);
    if (found == motions_.end())
        return;
    Motion& motion = *found->second;
    // The time of day steps the timeline (a clock that cannot be read keeps the last minute); the
    // sky and lights drawn before this pass show the step from the next frame on.
    if (snapshot.minutesOfDay >= 0)
    {
        motion.minute = static_cast<std::uint32_t>(snapshot.minutesOfDay);
        // The log gets one line per hour: minute 785 is hour 13 and is logged as 13:05, then
        // nothing more until 14:00. The starting value of -1 matches no hour, so the first
        // readable clock is logged.
        if (snapshot.minutesOfDay / 60 != motion.hourLogged)
        {
            motion.hourLogged = snapshot.minutesOfDay / 60;
            SessionLogPrintf("world view: time of day %02d:%02d", snapshot.minutesOfDay / 60,
                             snapshot.minutesOfDay % 60);
        }
    }
    // The step is by the frame's elapsed time, so running this hook twice in one frame would move
    // the world twice as fast.
    AdvanceWorldMotion(motion.state, motion.scene, motion.minute, frame.dt, kDefaultColourB);
    // drawWorldObjects is not handed the eye or the far plane and takes them from here, in the
    // reflection as well as in the main view.
    motion.eye = frame.eye;
    motion.farPlane = frame.farPlane;

    // The meshes go into the entry of this frame slot, and drawShadowsAndWater takes its water
    // from the same entry later in the frame.
    SceneDeviceResources& gpu = renderer.gpu();
    // The water is drawn by the shadow-and-water pass, over the actors standing in it.
    UpdateWorldMotionMeshes(motion.inFlight[frame.frameSlot], *gpu.device, motion.scene, motion.state, 0,
                            gpu.layout.white);
}

// The base draws the character first, since the shadow is then worked out from what the local
// character pass holds. A dead character, a scene that is no world or a renderer that is not
// followed adds no shadow here.
void WorldMotionHooks::drawLocalCharacter(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                          const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                          const SceneFrameTargets& targets)
{
    UiCorePassHooks::drawLocalCharacter(renderer, list, snapshot, frame, targets);
    if (motionOf(renderer) == nullptr || !renderer.resources().world || snapshot.localPlayer.dead)
        return;
    // Set by OwnCharacterShadow when the motion itself takes the shadow away, which tells that
    // case from other reasons for getting no shadow.
    bool withheld = false;
    std::optional<ProjectedShadow> shadow = OwnCharacterShadow(
        snapshot.localPlayer, renderer.localCharacterPass(), renderer.resources().dungeon, withheld);
    const auto found = motions_.find(&renderer);
    if (found != motions_.end())
    {
        std::optional<std::uint32_t>& named = found->second->ownShadowWithheldMotion;
        const std::uint32_t motionId = renderer.localCharacterPass().localMotion.motionId;
        // A run of frames in motion 40 without a shadow is logged once, and a change to motion 41
        // once more. When nothing is withheld the remembered motion is cleared, so a later return
        // to 40 is logged again.
        if (!withheld)
            named.reset();
        else if (named != motionId)
        {
            named = motionId;
            SessionLogPrintf("world: the own character casts no shadow in motion %u", motionId);
        }
    }
    // Only queued here; drawShadowsAndWater draws it, so this pass must come earlier in the frame.
    if (shadow)
        renderer.actorPass().projectedShadows.push_back(std::move(*shadow));
}

void WorldMotionHooks::drawNearbyActors(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                        const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                        SceneFrameTargets& targets)
{
    // The gambling house's dealer stands among the actors.
    const GamblingPanelView& table = snapshot.gamblingPanel;
    // The dealer is drawn whether or not the renderer is followed. The entry must not be negative,
    // because it becomes an unsigned index below and -1 would turn into a huge number.
    if (snapshot.gamblingHouseShown && table.dealerPoseValid && table.dealerEntry >= 0)
    {
        DealerDrawRequest dealer;
        dealer.enabled = dealer.visible = true;
        dealer.index = static_cast<std::uint64_t>(table.dealerEntry);
        dealer.clip = static_cast<std::uint32_t>(table.dealerAction);
        dealer.clipTime = table.dealerFrame;
        // Read before the draws, so the log line appears only when the drawn count leaves zero,
        // not on each frame.
        const std::uint64_t before = renderer.resources().dealers.drawn;
        for (const std::int32_t pass : {0, 1})
            DrawDealer(renderer, list, dealer, frame.viewProjection, frame.frameSlot, pass);
        if (before == 0 && renderer.resources().dealers.drawn != 0)
            SessionLogPrintf("gambling: dealer %d drawn in clip %d", table.dealerEntry, table.dealerAction);
    }
    if (motionOf(renderer) == nullptr)
        return UiCorePassHooks::drawNearbyActors(renderer, list, snapshot, frame, targets);
    // One set of hook objects serves every renderer and frame, so anything stored in them would be
    // shared between renderers. WorldShadowActorHooks has no fields of its own.
    static CharacterMotionHooks motion;
    static CharacterSceneHooks scene;
    static WorldShadowActorHooks actors;
    DrawNearbyActors(renderer, list, snapshot, frame, motion, scene, actors);
}

// Runs in a fixed order: the base pass, the round shadows, the silhouettes, one kind of water at
// most, and the markers last so that they lie over the water.
void WorldMotionHooks::drawShadowsAndWater(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                           const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                           SceneFrameTargets& targets)
{
    UiCorePassHooks::drawShadowsAndWater(renderer, list, snapshot, frame, targets);
    std::vector<ProjectedShadow>& casters = renderer.actorPass().projectedShadows;
    const auto found = motions_.find(&renderer);
    if (found != motions_.end() && snapshot.showShadows && !casters.empty())
    {
        Motion& motion = *found->second;
        SceneDeviceResources& gpu = renderer.gpu();
        // Silhouettes need the terrain under them and a model they can measure; other casters
        // stand on the round shadow.
        const bool projecting = motion.ground && motion.ground->ready() && !renderer.resources().dungeon &&
                                renderer.resources().shadowSilhouettes.targetViews;
        // Settles how each caster is drawn: the flag survives only if projection is possible this
        // frame and the model can be measured. Both draws below get the whole list and tell the
        // casters apart by it, so it has to be settled before either; in a dungeon every caster
        // ends up with the round shadow.
        for (ProjectedShadow& caster : casters)
            caster.large = caster.large && projecting && CanProjectShadow(caster.model.get());
        const UploadedCharacterModel* own = renderer.localCharacterPass().characterModels[0].get();
        if (!motion.ownProjectedReported && own != nullptr &&
            std::any_of(casters.begin(), casters.end(),
                        [own](const ProjectedShadow& caster) { return caster.large && caster.model.get() == own; }))
        {
            motion.ownProjectedReported = true;
            SessionLogPrintf("world: the own character casts its projected silhouette");
        }
        if (motion.shadowPicture)
        {
            if (!motion.blobQuad)
                motion.blobQuad = CreateBlobShadowQuad(*gpu.device);
            // The instance transforms are written for this frame slot, and the retire list takes
            // buffers that frames in flight may still use.
            const InstanceDataTarget instances{gpu.device, &gpu.instanceData, &gpu.retireList, frame.frameSlot,
                                               gpu.frameNumber};
            // Ground is null where no terrain is ready, so the heights are not sampled from an
            // unusable grid. A failed write is logged and the frame goes on to the other shadows
            // and the water.
            if (!DrawBlobShadows(gpu.quad.descriptors, list, casters, {*motion.shadowPicture, true},
                                 *motion.blobQuad, *gpu.pipelines->current()[kInstancedWorldBlendPipeline],
                                 instances, frame.viewProjection,
                                 motion.ground && motion.ground->ready() ? &*motion.ground : nullptr,
                                 &motion.blobShadows))
                SessionLogPrintf("world: the round shadows' transforms could not be written");
            if (!motion.shadowsReported)
            {
                motion.shadowsReported = true;
                SessionLogPrintf("world: round shadows drawn under %zu casters", casters.size());
            }
        }
        // `projecting` already implies that the ground exists, so it is dereferenced below without
        // another test.
        if (projecting)
        {
            CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
            ProjectedShadowFrame shadowFrame;
            shadowFrame.frameSlot = frame.frameSlot;
            shadowFrame.frameNumber = gpu.frameNumber;
            shadowFrame.viewProjection = frame.viewProjection;
            shadowFrame.viewDistance = frame.farPlane;
            shadowFrame.ground = motion.ground->heightField();
            // Silhouettes are rendered into targets of their own, so the main target has to be
            // bound again before they are laid on the scene.
            shadowFrame.sceneRebind = targets.restoreMainTarget;
            const std::size_t drawn =
                DrawProjectedShadows(drawing, *gpu.device, gpu.retireList, renderer.editResources().shadowSilhouettes,
                                     list, casters, shadowFrame);
            if (drawn != 0 && !motion.projectedReported)
            {
                motion.projectedReported = true;
                SessionLogPrintf("world: projected shadows drawn under %zu casters", drawn);
            }
        }
    }
    // Emptied even when shadows are off or the renderer is not followed; otherwise the casters of
    // past frames would pile up and keep their models alive.
    casters.clear();
    if (found == motions_.end())
        return;
    // With the modern water the lighting pass draws it; with the WATER option the water mirrors
    // the world; otherwise the original animated water. There is no water in dungeons.
    Motion& motion = *found->second;
    // The modern water comes before the WATER option: with both on, no reflection is drawn and a
    // ReflectiveWater made earlier is invalidated, as its picture no longer follows the scene.
    if (targets.modernLighting && targets.modernWater)
    {
        // The modern lighting pass draws its own water.
        if (motion.water)
            motion.water->invalidate();
        return drawWorldMarkers(renderer, list, snapshot, frame, motion);
    }
    if (snapshot.reflectiveWater)
    {
        // In a dungeon this branch draws no water, but the markers are still drawn.
        if (!renderer.resources().dungeon)
            drawReflectiveWater(renderer, list, snapshot, frame, targets, motion);
        return drawWorldMarkers(renderer, list, snapshot, frame, motion);
    }
    if (motion.water)
        motion.water->invalidate();
    const WorldMotionMeshes& meshes = motion.inFlight[frame.frameSlot];
    if (meshes.water && !renderer.resources().dungeon)
    {
        SetTransform(list, frame.viewProjection);
        DrawOriginalWater(renderer.gpu().quad.descriptors, list, meshes,
                          *renderer.gpu().pipelines->current()[kAnimatedWorldBlendPipeline]);
        // Sets the renderer settings again after the water draw, for the passes that follow.
        renderer.setRendererSettings(list);
    }
    drawWorldMarkers(renderer, list, snapshot, frame, *found->second);
}

// The characters drawn this frame, again in the reflection with their poses, opaque parts and
// then, where they have them, their blended ones.
void WorldMotionHooks::drawReflectedCharacters(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                               const ScenePassFrame& frame, const Matrix4& mirrored,
                                               const Matrix4& reflected, Motion& motion)
{
    ReflectionModelQueue& queue = renderer.frameState().reflectionModels;
    if (queue.count == 0)
        return;
    SceneDeviceResources& gpu = renderer.gpu();
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer);
    // The copy of the drawing state is turned into one for the mirror. With no reflection queue
    // and no caster recording, drawing these characters again does not queue them or their shadows
    // a second time.
    drawing.view = mirrored;
    drawing.reflections = nullptr;
    drawing.recordShadowCasters = false;
    // Saved because the option is overwritten for each entry; one character hiding its cloak must
    // not hide the next one's.
    const bool cloaks = drawing.cloakOption;
    const bool weaponEffects = renderer.frameState().characterDrawingOptions[2] != 0;
    // What stands in the water is cut at its surface.
    const std::array<float, 4> plane = ClipSpacePlane({0, 1, 0, 0}, reflected);
    // The plane goes into root constants 48 to 51, the same place clipAtWater writes in
    // drawReflectiveWater. It stands for height 0 in the world, which is taken as the water's
    // surface.
    list.setGraphicsRoot32BitConstants(0, 4, plane.data(), 48);
    for (std::size_t i = 0; i < queue.count; ++i)
    {
        ReflectionModel& entry = queue.models[i];
        // An entry's textures may live in another descriptor heap than the one bound; the test
        // saves a rebind when neighbours share one.
        if (gpu.quad.descriptors.lastBoundHeap != entry.heap)
            BindSceneDescriptors(gpu.quad.descriptors, list, *entry.heap);
        // The model takes the place recorded for this entry only while it is drawn and gets its
        // own back at the end of the loop body. A model queued twice is thus drawn at both places,
        // and later users see it unmoved.
        const Matrix4 drawnAt = std::exchange(entry.model->world, entry.world);
        SetTransform(list, MultiplyMatrices(entry.world, reflected));
        drawing.cloakOption = cloaks && !entry.hideCloak;
        const bool weapon = entry.secondPass && weaponEffects;
        DrawCharacterModel(drawing, list, *entry.model, entry.bones, frame.frameSlot, 0, *entry.heap,
                           entry.opacity, weapon, {});
        if (entry.secondPass)
            DrawCharacterModel(drawing, list, *entry.model, entry.bones, frame.frameSlot, 1, *entry.heap,
                               entry.opacity, weapon, {});
        entry.model->world = drawnAt;
    }
    // The blended world objects follow in the same reflection and expect the scene's heap.
    if (gpu.quad.descriptors.lastBoundHeap != gpu.heap.get())
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
    if (!motion.reflectionReported)
    {
        motion.reflectionReported = true;
        SessionLogPrintf("world: the water mirrors %zu characters", queue.count);
    }
}

// Describes the frame to ReflectiveWater and hands it hooks to switch pipelines, draw the mirrored
// world and return to the main target. Without pipelines or a descriptor heap it draws nothing.
void WorldMotionHooks::drawReflectiveWater(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                           const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                           SceneFrameTargets& targets, Motion& motion)
{
    SceneDeviceResources& gpu = renderer.gpu();
    if (!gpu.pipelines || !gpu.heap)
        return;
    if (!motion.water)
        motion.water = std::make_unique<ReflectiveWater>(*gpu.device, gpu.quad.descriptors, gpu.layout.waterBump,
                                                         gpu.singleSlotPool);
    // The two water pipelines are fetched from the main target's set here, before the switch hook
    // can make the reflection's set current.
    LoginPipelineTable& table = gpu.pipelines->current();
    WaterFrame water;
    water.eye = {frame.eye[0], frame.eye[1], frame.eye[2]};
    water.target = {frame.target[0], frame.target[1], frame.target[2]};
    water.view = frame.view;
    water.projection = frame.projection;
    water.seconds = frame.dt;
    water.frameSlot = frame.frameSlot;
    water.renderWidth = frame.width;
    water.renderHeight = frame.height;
    water.textureSetting = snapshot.textureQuality;
    water.waterPipeline = table[kReflectiveWaterPipeline].get();
    water.occlusionPipeline = table[kWaterOcclusionPipeline].get();

    // Remembered so that the hook can return to the main target's pipelines after the reflection.
    const std::uint32_t frameKey = gpu.pipelineKey;
    const std::array<float, 4> settings = renderer.frameState().frameRendererSettings;
    const std::array<float, 4> uv{1, 1, 0, 0};
    // Writes the root constants the scene's shaders expect, at offsets 16 and 24, and then the
    // renderer settings. It is needed wherever another pass may have written over them: in the
    // mirror, after the return to the main target and at the end.
    const auto sceneConstants = [&](platform::gpu::CommandList& target)
    {
        target.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
        target.setGraphicsRoot32BitConstants(0, 4, settings.data(), 24);
        renderer.setRendererSettings(target);
    };
    WaterReflectionHooks hooks;
    // The reflection target is single-sampled 8-bit colour, drawn with the clip-plane shaders.
    hooks.switchPipelines = [&](platform::gpu::CommandList&, bool reflection)
    { renderer.updatePipelines(reflection ? 0x10001u : frameKey); };
    // Draws the mirrored world from back to front in kind: sky, static scene, solid objects,
    // characters and then the blended objects, which need the solid surfaces behind them in place.
    hooks.drawScene = [&](platform::gpu::CommandList& target, const Matrix4& mirrored, const Matrix4& reflected)
    {
        // A height of zero gives an aspect of 1 instead of a division by zero; 1920 by 1080 gives
        // about 1.78.
        const float aspect = frame.height > 0 ? float(frame.width) / float(frame.height) : 1.0f;
        // The plane is expressed in clip space, so it must be worked out again for each
        // projection: once for the sky's own, once for the scene's. A plane left from the other
        // one would cut at the wrong height.
        const auto clipAtWater = [&](const Matrix4& viewProjection)
        {
            const std::array<float, 4> plane = ClipSpacePlane({0, 1, 0, 0}, viewProjection);
            target.setGraphicsRoot32BitConstants(0, 4, plane.data(), 48);
        };
        const SceneResources& scene = renderer.resources();
        if (!scene.dungeon || scene.dungeonSky)
        {
            // The sky keeps its own projection.
            clipAtWater(MultiplyMatrices(mirrored, ScenePerspective(0.785398163f, 1.25f, 0.1f, 1000000.0f)));
            // A copy, so that only the sky sees the mirrored view and the caller's frame stays as
            // it was.
            ScenePassFrame sky = frame;
            sky.view = mirrored;
            drawOriginalSky(renderer, target, sky);
        }
        // Heap, pipeline, transform, constants and clip plane are all set here, so the static
        // scene starts from the same state whether or not a sky was drawn.
        BindSceneDescriptors(gpu.quad.descriptors, target, *gpu.heap);
        // Asked for again instead of read from `table`, because the switch hook may have made the
        // reflection's set current in the meantime.
        if (platform::gpu::PipelineState* login = gpu.pipelines->current()[kLoginScenePipeline].get())
            target.setPipelineState(*login);
        SetTransform(target, reflected);
        sceneConstants(target);
        clipAtWater(reflected);
        StaticSceneFrame geometry;
        // Culling uses the mirrored matrix, so what only the reflection can see is kept even when
        // the main camera looks past it.
        ExtractFrustumPlanes(geometry.frustum, FlattenMatrix4(reflected));
        // Mirrored over the surface at height 0: an eye at height 12 looks from -12.
        geometry.eye = {frame.eye[0], -frame.eye[1], frame.eye[2]};
        geometry.farPlane = frame.farPlane;
        geometry.world = scene.world;
        geometry.backfaceCulling = snapshot.rendererSettings.backfaceCulling;
        geometry.skyLoaded = scene.skyLoaded;
        DrawStaticScene(renderer, target, geometry);
        if (motion.objects)
            drawWorldObjects(renderer, target, false, snapshot, mirrored, aspect, frame.nearPlane, false);
        drawReflectedCharacters(renderer, target, frame, mirrored, reflected, motion);
        // The character draws may have left other root constants behind, so these are written
        // again first. Like the solid objects above, the blended ones are drawn with animate
        // false, so the mirror asks for no animation step of its own.
        if (motion.objects)
        {
            target.setGraphicsRoot32BitConstants(0, 4, uv.data(), 16);
            sceneConstants(target);
            drawWorldObjects(renderer, target, true, snapshot, mirrored, aspect, frame.nearPlane, false);
        }
    };
    // The order counts: binding a root signature drops the root arguments set before it, so the
    // constants are written last. Without a way back to the main target the hook stays empty.
    if (targets.restoreMainTarget)
        hooks.restoreScene = [&](platform::gpu::CommandList& target)
        {
            targets.restoreMainTarget(target);
            renderer.bindSceneRoot(target);
            sceneConstants(target);
        };
    const bool drawn = motion.water->draw(list, water, hooks);
    // Resources the water has replaced may still be in use by frames in flight, so they go to the
    // renderer to be released later instead of being destroyed here.
    for (std::unique_ptr<platform::gpu::Resource>& retired : motion.water->takeRetired())
        renderer.retireGpuObject(std::move(retired));
    // Done whether or not the water was drawn, as the hooks may have changed the constants either
    // way; the markers come next.
    sceneConstants(list);
    if (drawn && !motion.waterReported)
    {
        motion.waterReported = true;
        SessionLogPrintf("world: the water mirrors the world (%ux%u reflection)", motion.water->reflectionSize()[0],
                         motion.water->reflectionSize()[1]);
    }
}

void WorldMotionHooks::drawWorldMarkers(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                        const UiFrameSnapshot& snapshot, const ScenePassFrame& frame, Motion& motion)
{
    // The slot's old buffers are dropped before the test for markers, so a frame without any also
    // frees what the slot held.
    std::optional<StaticMeshBuffers>& buffers = motion.markersInFlight[frame.frameSlot];
    buffers.reset();
    if (snapshot.worldMarkers.empty())
        return;
    // The camera's right and up axes are the view matrix's first two columns.
    const Matrix4& view = frame.view;
    // With an unturned view matrix this gives right as 1, 0, 0 and up as 0, 1, 0. The axes let the
    // markers be built facing the camera.
    const MarkerCamera camera{{view[0][0], view[1][0], view[2][0]},
                              {view[0][1], view[1][1], view[2][1]},
                              {frame.eye[0], frame.eye[1], frame.eye[2]}};
    const GroundHeightSource* ground = groundHeights(renderer);
    std::vector<MarkerMesh> meshes;
    // Stays empty when no ground is ready, and the collector then gets a query it cannot call. The
    // lambda holds a borrowed pointer, which is enough as it is used only within this call.
    MarkerGroundQuery heights;
    if (ground != nullptr && ground->ready())
        heights = [ground](float x, float z) { return ground->heightAt(x, z); };
    CollectMarkerIndicatorDrawItems(snapshot.worldMarkers, camera, heights, meshes);
    SceneDeviceResources& gpu = renderer.gpu();
    buffers = BuildWorldMarkerBuffers(*gpu.device, meshes);
    if (buffers)
        DrawWorldMarkers(gpu.quad.descriptors, list, *buffers, {gpu.layout.white, true},
                         *gpu.pipelines->current()[kAnimatedWorldBlendPipeline], frame.viewProjection);
}

// A followed renderer gets the modern world block with its own shadow casters and terrain heights
// added; for another the base draws it.
void WorldMotionHooks::drawModernWorldBlock(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                            const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                            SceneFrameTargets& targets, const SceneLightingInputs& inputs)
{
    const auto found = motions_.find(&renderer);
    if (found == motions_.end())
        return UiCorePassHooks::drawModernWorldBlock(renderer, list, snapshot, frame, targets, inputs);
    Motion& motion = *found->second;
    ModernWorldHooks hooks;
    hooks.drawRendererCasters = [&](platform::gpu::CommandList& target, ModernShadowResult& cascade)
    {
        SceneDeviceResources& gpu = renderer.gpu();
        // The terrain pipeline stands for the whole set: while it is missing, all of them are made
        // together.
        if (!motion.shadowCasters.terrain)
            CreateModernShadowCasterPipelines(*gpu.device, *gpu.rootSignature, *gpu.shaders, motion.shadowCasters);
        const SceneResources& resources = renderer.resources();
        ModernShadowCasterScene scene;
        scene.geometry = &resources.geometry;
        scene.terrainBlockCount = static_cast<std::uint32_t>(resources.terrainBlocks.size());
        scene.cellSpheres = &resources.terrainCellSpheres;
        scene.terrainLod = resources.terrainLodActive;
        const TerrainLodRing& ring = renderer.staticScenePass().terrainLodRing;
        // Looks blocks up in the renderer's live ring, so the casters use the level of detail the
        // static pass holds for each block.
        scene.lodEntry = [&ring](std::uint32_t block) { return ring.entry(block); };
        scene.defaultTexture = gpu.layout.white;
        scene.objects = motion.objects.get();
        scene.buildings = &motion.state.buildingInstances;
        scene.modernObjectsDrawn = renderer.frameState().modernObjectsActive;
        scene.skinned = &renderer.frameState().skinnedShadowCasters;
        DrawModernShadowCasters(motion.shadowCasters, gpu.quad.descriptors, target, cascade.viewProjection, scene);
    };
    // The modern lighting takes the field's terrain normals from its heights (none in dungeons).
    SceneLightingInputs lighting = inputs;
    // Fills the heights in only where the caller gave none, and on a copy, so the caller's inputs
    // stay unchanged.
    if (lighting.groundHeights == nullptr && motion.ground && motion.ground->ready() && !renderer.resources().dungeon)
        lighting.groundHeights = &*motion.ground;
    DrawModernWorldBlock(renderer, list, frame, targets, lighting, hooks);
}

// False also when building the object set failed in follow; the static pass then draws those parts
// itself.
bool WorldMotionHooks::worldHasObjects(SceneRenderer& renderer)
{
    const Motion* motion = motionOf(renderer);
    return motion != nullptr && motion->objects != nullptr;
}

// Serves the main view and the mirror with the view matrix it is given. The eye and far plane come
// from the record, so in the mirror too the objects are measured from the real camera.
void WorldMotionHooks::drawWorldObjects(SceneRenderer& renderer, platform::gpu::CommandList& list, bool blendedPass,
                                        const UiFrameSnapshot& snapshot, const Matrix4& view, float aspect,
                                        float nearPlane, bool animate)
{
    const auto found = motions_.find(&renderer);
    if (found == motions_.end() || !found->second->objects)
        return;
    Motion& motion = *found->second;
    SceneDeviceResources& gpu = renderer.gpu();
    WorldObjectFrame objects;
    objects.clock = modelClock(renderer);
    objects.eye = motion.eye;
    objects.viewDistanceLevel = renderer.staticScenePass().viewDistance.level;
    objects.dungeon = renderer.resources().dungeon;
    objects.dungeonSky = renderer.resources().dungeonSky;
    objects.backfaceCulling = snapshot.rendererSettings.backfaceCulling;
    // Before a view distance is applied the frame has no far plane: the objects' own draw
    // distances bound them then.
    objects.viewFar = motion.farPlane > nearPlane ? motion.farPlane : 10000.0f;
    objects.defaultTexture = gpu.layout.white;
    objects.lighting = motion.objects->animated->lightColours;
    objects.buildings = &motion.state.buildingInstances;
    objects.geometry = &renderer.resources().geometry;
    const SceneFrameState& state = renderer.frameState();
    objects.modernObjectsDrawn = state.modernObjectsActive;
    objects.modernLighting = state.modernLightingFrame;
    objects.sunDirection = state.modernSun;
    // The slot is taken only once this frame's scene views are written; until then it would lead
    // to descriptors that are not filled, and the frame's default stays.
    if (state.sceneViewsWritten)
        objects.surfaceLightSlot = state.effectTextureBase;
    // The pass number is 1 for blended parts and 0 for solid ones, so the caller has to make both
    // calls, solid first.
    DrawWorldObjects(*motion.objects, gpu.quad.descriptors, list, gpu.pipelines->current(), blendedPass ? 1 : 0,
                     objects, view, aspect, nearPlane, animate);
}

} // namespace native
