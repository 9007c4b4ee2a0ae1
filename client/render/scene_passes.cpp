/*
 * Records one frame into a command list, from the login and character screens to the game world.
 * DrawScene resets the frame's state, has RecordScenePasses pick one screen or run the 3D passes
 * in order, ends the scene targets through FinishSceneTargets, then lays dialog, fade and status
 * text on top. Most passes are reached through a ScenePassHooks object, which the frame state may
 * supply and which otherwise is one shared standard object. The steps talk through the renderer's
 * SceneFrameState: fog, camera matrices, frustums and lights are written early and read by later
 * passes, so moving a step can make a pass use last frame's values.
 */
#include "client/render/scene_passes.h"

#include "client/render/world_loading_image.h"

#include "client/foundation/session_log.h"

#include "client/render/modern_interface_hooks.h"

#include "client/render/actor_passes.h"
#include "client/render/eft_renderer.h"
#include "client/render/front_end_overlays.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/interface_window_hooks.h"
#include "client/render/local_character_pass.h"
#include "client/render/login_shader.h"
#include "client/render/mount_models.h"
#include "client/render/interface_canvas.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/scene_utilities.h"
#include "client/render/static_scene_passes.h"
#include "client/render/view_culling.h"
#include "client/render/visibility_readback.h"
#include "client/render/world_overlays.h"
#include "client/settings/d3d12_settings.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>

namespace native
{

using platform::gpu::CommandList;
using platform::gpu::Resource;

std::uint64_t ScenePassHooks::modelClock(SceneRenderer& renderer)
{
    return renderer.modelClock();
}

// Needs three things at once: the interface hooks, a pipeline set and the interface pipeline
// within the current set. It is worked out anew on each call, so the answer follows a change of
// the pipeline set.
bool ScenePassHooks::hasModernInterfacePipeline(SceneRenderer& renderer)
{
    const SceneDeviceResources& gpu = renderer.gpu();
    return gpu.modernInterface != nullptr && gpu.pipelines && gpu.pipelines->current()[kInterfacePipeline];
}

// Returns null when the interface hooks or their pipeline are absent, so a caller has to test the
// result before drawing on it.
std::unique_ptr<InterfaceCanvas> ScenePassHooks::openModernCanvas(SceneRenderer& renderer, CommandList& list,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t windowId)
{
    ModernInterfaceHooks* hooks = renderer.gpu().modernInterface;
    if (hooks == nullptr || !hasModernInterfacePipeline(renderer))
        return nullptr;
    return hooks->openCanvas(renderer, list, width, height, windowId);
}

// Feeds the setting and the model clock to UpdateViewDistance, which works on state kept between
// frames in the static scene pass, then copies the outcome into the frame state. RecordScenePasses
// takes the far plane from there, so this has to run before the projection is built.
void ScenePassHooks::applyViewDistance(SceneRenderer& renderer, std::int32_t level, float scale)
{
    SceneFrameState& state = renderer.frameState();
    const SceneResources& scene = renderer.resources();
    StaticScenePassState& pass = renderer.staticScenePass();
    ViewDistanceFrameInput input;
    input.level = level;
    input.scale = scale;
    input.clock = modelClock(renderer);
    input.inDungeon = scene.dungeon;
    input.dungeonHasSky = scene.dungeonSky;
    // The mask drops the top byte and leaves 24 bits of colour; the result is masked in the same
    // way on its way back into the fog state.
    input.fogColour = state.fog.colour & 0xFFFFFFu;
    // Null tells the update that there are no cloud scrolls to work on, as no sky is loaded.
    input.cloudScrolls = scene.skyLoaded ? &pass.cloudScrolls : nullptr;
    // Remembered so that the log line below is written on a change of level or scale and not on
    // every frame.
    const std::int32_t levelBefore = pass.viewDistance.level;
    const float scaleBefore = pass.viewDistance.scale;
    UpdateViewDistance(pass.viewDistance, input);
    const ViewDistanceState& view = pass.viewDistance;
    if (view.level != levelBefore || view.scale != scaleBefore)
        SessionLogPrintf("world view: view distance level %d at scale %.1f, far plane %.0f, %s", view.level,
                         static_cast<double>(view.scale), static_cast<double>(view.limits.farClip),
                         !scene.dungeon     ? "field"
                         : scene.dungeonSky ? "dungeon with sky"
                                            : "dungeon");
    state.viewDistance = view.limits.farClip;
    // Kept apart from the far plane because actors are culled by a distance of their own;
    // RecordScenePasses builds the culling frustum from it.
    state.actorDrawDistance = CharacterDrawDistance(view.limits, scene.dungeon, scene.dungeonSky);
    state.fog.enabled = true;
    state.fog.start = view.fogRange.first;
    state.fog.end = view.fogRange.second;
    state.fog.colour = view.packedFogColour & 0xFFFFFFu;
}

// Worlds without level-of-detail terrain have no ring to update, so the call does nothing for
// them. The ring's own state lives in the static scene pass, while the terrain data belongs to the
// scene resources.
void ScenePassHooks::updateTerrainLodRing(SceneRenderer& renderer, const Matrix4& viewProjection, const UiVector3& eye,
                                          std::uint32_t frameSlot)
{
    const SceneResources& scene = renderer.resources();
    if (!scene.terrainLod)
        return;
    UpdateTerrainLodRing(renderer.staticScenePass().terrainLodRing, *scene.terrainLod, *renderer.gpu().device,
                         viewProjection, eye, frameSlot);
}

void ScenePassHooks::drawOriginalSky(SceneRenderer& renderer, CommandList& list, const ScenePassFrame& frame)
{
    DrawOriginalSky(renderer, list, frame.view);
}

// Gathers the static pass's input from the frame state, the snapshot and the targets. The frustum
// is the one RecordScenePasses extracts from this frame's view-projection; called earlier, this
// would cull with the planes of the frame before.
void ScenePassHooks::drawStaticScene(SceneRenderer& renderer, CommandList& list,
                                     const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                     const SceneFrameTargets& targets)
{
    StaticSceneFrame scene;
    scene.frustum = renderer.frameState().viewFrustum;
    scene.eye = frame.eye;
    scene.farPlane = frame.farPlane;
    scene.world = renderer.resources().world;
    scene.backfaceCulling = snapshot.rendererSettings.backfaceCulling;
    scene.modernLighting = (targets.flags & kSceneFlagModernLighting) != 0;
    scene.skyLoaded = renderer.resources().skyLoaded;
    scene.modernSurfaces = static_cast<bool>(targets.modernSurfaces);
    DrawStaticScene(renderer, list, scene);
}

void ScenePassHooks::drawGroundDropsAndProps(SceneRenderer& renderer, CommandList& list,
                                             const UiFrameSnapshot& snapshot, const ScenePassFrame& frame)
{
    DrawGroundDropsAndProps(renderer, list, snapshot, frame.frameSlot);
}

void ScenePassHooks::drawLoginScreens(SceneRenderer& renderer, CommandList& list,
                                      const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                      std::uint8_t rememberId)
{
    DrawLoginScreens(renderer, list, snapshot, frame, rememberId);
}

void ScenePassHooks::drawCharacterSelectionOverlays(SceneRenderer& renderer, CommandList& list,
                                                    const UiFrameSnapshot& snapshot,
                                                    const ScenePassFrame& frame)
{
    // Made on the first call and then shared by all later ones, whichever renderer they come from,
    // so it must not hold data that belongs to a single frame.
    static InterfaceWindowHooks windows;
    DrawCharacterSelectionOverlays(renderer, list, snapshot, frame, windows);
}

void ScenePassHooks::drawLocalCharacter(SceneRenderer& renderer, CommandList& list,
                                        const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                        const SceneFrameTargets& targets)
{
    static CharacterMotionHooks motion;
    // Built for this one call from the frame's own references, unlike the motion hooks, which stay
    // from frame to frame.
    MountedCharacterScene scene(renderer, snapshot, frame, targets);
    DrawLocalCharacter(renderer, list, snapshot,
                       LocalCharacterFrameOf(renderer.resources(), frame, targets.eftRenderer != nullptr),
                       motion, scene);
}

void ScenePassHooks::drawNearbyActors(SceneRenderer& renderer, CommandList& list,
                                      const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                      SceneFrameTargets&)
{
    static CharacterMotionHooks motion;
    static CharacterSceneHooks scene;
    static NearbyActorHooks actors;
    DrawNearbyActors(renderer, list, snapshot, frame, motion, scene, actors);
}

void ScenePassHooks::drawModernWorldBlock(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot&,
                                          const ScenePassFrame& frame, SceneFrameTargets& targets,
                                          const SceneLightingInputs& inputs)
{
    DrawModernWorldBlock(renderer, list, frame, targets, inputs);
}

void ScenePassHooks::drawWorldOverlaysAndInterface(SceneRenderer& renderer, CommandList& list,
                                                   const UiFrameSnapshot& snapshot,
                                                   const ScenePassFrame& frame, SceneFrameTargets& targets)
{
    DrawWorldOverlaysAndInterface(renderer, list, snapshot, frame, targets, {});
}

// Stands in when the frame state names no hooks. All callers share the one object, made on first
// use, so HooksOf can return a reference that needs no null check.
ScenePassHooks& NoScenePassHooks()
{
    static ScenePassHooks standard;
    return standard;
}

namespace
{

constexpr float kQuarterPi = 0.7853982f;
// In radians: a fifth of pi, or 36 degrees, against the 45 degrees of kQuarterPi. The narrower
// angle is used when the roster or the creation preview sets the camera.
constexpr float kCharacterSceneFieldOfView = 0.6283185f;
// Offsets into root parameter 0, counted in 32-bit values and not in bytes. Four values are
// written at each, so the texture transform fills 16 to 19 and the renderer settings 24 to 27; the
// shaders' constant layout has to agree.
constexpr std::uint32_t kUvTransformOffset = 16;
constexpr std::uint32_t kRendererSettingsOffset = 24;
// Scale in the first two values, offset in the last two. The status text quad uses a smaller
// second value to show just the top part of its texture.
constexpr std::array<float, 4> kWholeTexture{1, 1, 0, 0};
constexpr std::array<float, 4> kWhite{1, 1, 1, 1};

ScenePassHooks& HooksOf(SceneRenderer& renderer)
{
    return renderer.frameState().passHooks ? *renderer.frameState().passHooks : NoScenePassHooks();
}

// Falls back to a shared default object in the same way as HooksOf, so the front-end calls are
// made without a null check.
FrontEndScreenHooks& FrontEndOf(SceneRenderer& renderer)
{
    static FrontEndScreenHooks none;
    return renderer.frameState().frontEndHooks ? *renderer.frameState().frontEndHooks : none;
}

// Lays the matrix out row by row, so element [3][0], the start of a view matrix's translation,
// lands at index 12.
std::array<float, 16> Flatten(const Matrix4& m)
{
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m[r][c];
    return out;
}

void SetUvTransform(CommandList& list)
{
    list.setGraphicsRoot32BitConstants(0, 4, kWholeTexture.data(), kUvTransformOffset);
}

void SetRendererSettingsConstants(CommandList& list, const std::array<float, 4>& values)
{
    list.setGraphicsRoot32BitConstants(0, 4, values.data(), kRendererSettingsOffset);
}

// Leaves the pipeline already bound in place when there is no pipeline set or the login pipeline
// has not been made.
void SetLoginPipeline(SceneRenderer& renderer, CommandList& list)
{
    if (renderer.gpu().pipelines)
        if (platform::gpu::PipelineState* pipeline =
                renderer.gpu().pipelines->current()[kLoginScenePipeline].get())
            list.setPipelineState(*pipeline);
}

void BindOwnDescriptors(SceneRenderer& renderer, CommandList& list)
{
    if (renderer.gpu().heap)
        BindSceneDescriptors(renderer.gpu().quad.descriptors, list, *renderer.gpu().heap);
}

// Position and size count in the units of the viewport size passed along, not necessarily in
// pixels. DrawScene relies on this when it draws the fade in interface units.
void ScenePassesQuad(SceneRenderer& renderer, CommandList& list, std::uint32_t slot, float x, float y, float w, float h,
          std::uint32_t viewportWidth, std::uint32_t viewportHeight, const std::array<float, 4>& uv,
          const std::array<float, 4>& colour)
{
    DrawTexturedQuad(renderer.gpu().quad, list, slot, x, y, w, h, viewportWidth, viewportHeight, uv, colour,
                     nullptr, nullptr, 0.0f, false);
}

// The loading screen's calls, bound to this renderer.
class RendererLoadingCalls final : public LoadingScreenCalls
{
  public:
    RendererLoadingCalls(SceneRenderer& renderer, ScenePassHooks& hooks)
        : renderer_(renderer), hooks_(hooks), frontEnd_(FrontEndOf(renderer))
    {
    }
    void drawModernLoadingCaption(CommandList& list, const UiFrameSnapshot& snapshot, std::uint32_t width,
                                  std::uint32_t height, float barY) override
    {
        frontEnd_.drawModernLoadingCaption(list, snapshot, width, height, barY);
    }
    std::unique_ptr<InterfaceCanvas> openModernCanvas(CommandList& list, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t windowId) override
    {
        return hooks_.openModernCanvas(renderer_, list, width, height, windowId);
    }
    void drawTextItems(CommandList& list, const std::vector<UiTextItem>& items, std::uint32_t width,
                       std::uint32_t height) override
    {
        hooks_.drawTextItems(renderer_, list, items, width, height);
    }

  private:
    // Borrowed, not owned. RecordScenePasses makes this object on the stack for a single
    // DrawLoadingScreen call, and it must not outlive the renderer or the hooks.
    SceneRenderer& renderer_;
    ScenePassHooks& hooks_;
    FrontEndScreenHooks& frontEnd_;
};

// Records the upload of one of the renderer's textures: the copies from its staging buffer
// where it has one, and its move to a shader resource. A texture written when it was made has
// only the move, and nothing to upload again.
void UploadTexture(CommandList& list, LoginTexture& texture, bool reupload)
{
    // An empty slot is skipped, and so is a repeated upload whose staging buffer is gone, since
    // there is nothing left to copy from.
    if (!texture.resource || (reupload && !texture.staging))
        return;
    // A texture uploaded before is being sampled: back to a copy destination first.
    if (reupload)
        list.transition(*texture.resource, platform::gpu::kStatePixelShaderResource,
                        platform::gpu::kStateCopyDest);
    PendingTextureUpload upload;
    // The resource and staging buffer are lent to the upload record and moved back after
    // recording, so the texture owns them again. The staging buffer has to live until the GPU has
    // run the copy, which is why the caller retires it instead of destroying it.
    upload.texture = std::move(texture.resource);
    upload.staging = std::move(texture.staging);
    upload.footprints = texture.footprints;
    RecordTextureUpload(list, upload);
    texture.resource = std::move(upload.texture);
    texture.staging = std::move(upload.staging);
}

// Set-up steps that run on every frame whichever screen is shown.
void RecordFrameSetUp(SceneRenderer& renderer, ScenePassHooks& hooks, CommandList& list,
                      const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
                      const SceneFrameTargets& targets)
{
    SceneDeviceResources& gpu = renderer.gpu();
    SceneFrameState& state = renderer.frameState();
    renderer.localCharacterPass().focusSlot = -1;
    // Takes both the loaded objects and a target for modern surfaces; with either missing the
    // modern objects stay off for the frame.
    state.modernObjectsActive =
        renderer.resources().modernObjects != nullptr && static_cast<bool>(targets.modernSurfaces);
    hooks.clearProjectedShadows(renderer);

    // Compares with the options of the last frame, so it must come before the assignment that
    // overwrites them. A change in the first option alone clears the flags derived from it.
    if (snapshot.characterDrawingOptions[0] != state.characterDrawingOptions[0])
        state.optionDependentFlags = {};
    state.characterDrawingOptions = snapshot.characterDrawingOptions;

    // The frame loop has waited for this slot's fence: its queries are complete.
    ReadCharacterSamples(gpu.visibility, frameSlot);
    ReadNearbyPlayerSamples(gpu.visibility, frameSlot);
    for (std::uint32_t kind = 0; kind < 4; ++kind)
        ReadEntitySamples(gpu.visibility, frameSlot, kind);

    // Raised before anything is retired below, so what this frame hands to the retire list is
    // tagged with the new number.
    ++gpu.frameNumber;
    gpu.frameSlot = frameSlot;
    renderer.purgeRetired();
    hooks.trimTextItemCache(renderer);
    hooks.trimTextTextureCache(renderer, false);

    for (auto& [destination, source] : gpu.pendingCopies)
    {
        // Copies the whole source buffer to the start of the destination, which must already be in
        // the copy destination state and at least as large. The barrier then makes it readable as
        // a vertex, constant or index buffer for the draws recorded after it.
        list.copyBufferRegion(*destination, 0, *source, 0, source->desc().width);
        const platform::gpu::TransitionBarrier barrier{
            destination, platform::gpu::kAllSubresources, platform::gpu::kStateCopyDest,
            platform::gpu::kStateVertexAndConstantBuffer | platform::gpu::kStateIndexBuffer};
        list.resourceBarrier(&barrier, 1);
        // Retired and not freed at once, because the copy is merely recorded here and the GPU
        // reads the source later.
        renderer.retireGpuObject(std::move(source));
    }
    gpu.pendingCopies.clear();

    // The login scene's pictures this frame's screens show for the first time go up with it.
    LoadShownLaterPictures(renderer, snapshot);
    // The first frame uploads every texture; later frames enter this block only when the
    // background or a listed texture has been replaced.
    if (!state.texturesUploaded || state.backgroundReplaced || !state.replacedTextures.empty())
    {
        const bool first = !state.texturesUploaded;
        for (std::uint32_t i = 0; i < gpu.textures.size(); ++i)
        {
            const bool background = i == state.selectedBackgroundTexture;
            // The selected background is judged by its own flag and the other textures by the list
            // of replaced indices. With background 5 and a list holding 7, a set background flag
            // uploads 5 and 7, and a clear one uploads 7 alone.
            const bool replaced =
                background ? state.backgroundReplaced
                           : std::find(state.replacedTextures.begin(), state.replacedTextures.end(), i) !=
                                 state.replacedTextures.end();
            if (!first && !replaced)
                continue;
            // A replaced texture is a new one waiting as a copy destination, as every texture
            // is before the first frame.
            UploadTexture(list, gpu.textures[i], false);
            // A picture made from the loading picture before is out of date.
            if (!first && background)
                state.backgroundCache.forget(gpu.retireList, gpu.frameNumber);
            // The selected background keeps its first staging buffer until it is replaced.
            if ((!background || !first) && gpu.textures[i].staging)
                renderer.retireGpuObject(std::move(gpu.textures[i].staging));
        }
        // Reset after the loop, which reads all three to decide what to upload. From here on a
        // texture goes up again just when it is reported as replaced.
        state.texturesUploaded = true;
        state.backgroundReplaced = false;
        state.replacedTextures.clear();
    }

    FrontEndOf(renderer).updateStatusTexts(list, snapshot, frameSlot);

    // Comes before the constants and descriptors because changing the root signature makes earlier
    // root bindings invalid.
    if (gpu.rootSignature)
        list.setGraphicsRootSignature(*gpu.rootSignature);
    // Plain settings for the screens that return before the 3D passes: anisotropy 1, no sharpness
    // and no light colours. The 3D passes replace them with the frame's own values.
    SetRendererSettingsConstants(list, {1, 0, 0, 0});
    BindOwnDescriptors(renderer, list);
}

// The animation clock: dt limited to 0.1 s, and the running millisecond clock.
void AdvanceClock(SceneRenderer& renderer, ScenePassHooks& hooks)
{
    SceneFrameState& state = renderer.frameState();
    const std::uint64_t clock = hooks.modelClock(renderer);
    // The clock counts nanoseconds. A reading that has not advanced gives 0, which also keeps the
    // unsigned subtraction from wrapping round when the clock steps back.
    const double elapsed =
        clock > state.lastClockReading ? static_cast<double>(clock - state.lastClockReading) / 1e9 : 0.0;
    // The first reading has nothing to be measured against, so the real frame time is 0 there.
    // Unlike dt it is not limited: after a stall of 2 seconds it reads 2.0, while the animation
    // moves on by 0.1.
    state.realFrameSeconds = state.lastClockReading == 0 ? 0.0 : elapsed;
    state.lastClockReading = clock;
    const double dt = std::min(elapsed, 0.1);
    state.animationSeconds += dt;
    state.frameDt = static_cast<float>(dt);
    // Rounded from the running total and not summed from rounded steps, so rounding errors do not
    // pile up. Three frames of a sixtieth of a second read 17, 33 and 50.
    state.frameMilliseconds = static_cast<std::uint32_t>(std::llround(state.animationSeconds * 1000.0));
}

// The login screen's background: copied from the picture drawn on an earlier frame when the frame
// loop hands over its cleared target, else drawn.
void DrawLoginBackground(SceneRenderer& renderer, CommandList& list, std::uint32_t slot, float w, float h,
                         std::uint32_t width, std::uint32_t height, const SceneFrameTargets& targets)
{
    SceneDeviceResources& gpu = renderer.gpu();
    // Takes the list as an argument because it is also handed to the background cache, which can
    // use it to make the picture it keeps.
    const auto draw = [&](CommandList& into)
    { ScenePassesQuad(renderer, into, slot, 0, 0, w, h, width, height, kWholeTexture, kWhite); };
    Resource* output = targets.clearedOutput;
    // Copying needs the cleared output, a way to bind the main target again, the device and the
    // overlay pipeline. It is also limited to frames without multisampling; otherwise the picture
    // is drawn directly.
    if (output != nullptr && targets.restoreMainTarget && gpu.device != nullptr &&
        gpu.quad.overlayPipeline != nullptr && (targets.flags & kSceneFlagSampleCountMask) <= 1)
    {
        const platform::gpu::ResourceDesc& desc = output->desc();
        // Holds what the finished picture depends on: texture slot, rectangle, target size, format
        // and pipeline. A value added to the quad that changes its look has to be added here too,
        // or an old picture could be reused.
        const BackgroundPictureKey key{slot,  0, 0, w, h, width, height, desc.format, gpu.quad.overlayPipeline};
        // The output must match the frame's size exactly and have one mip level and one slice. If
        // it does not, or if the cache reports that it could not copy, control falls through to
        // the plain draw.
        if (desc.width == width && desc.height == height && desc.mipLevels == 1 && desc.depthOrArraySize == 1 &&
            renderer.frameState().backgroundCache.copyInto(*gpu.device, list, key, *output, draw,
                                                            targets.restoreMainTarget, gpu.retireList,
                                                            gpu.frameNumber))
        {
            // Takes the same arguments as the quad that ScenePassesQuad would have drawn, so a
            // change to one has to be made to the other.
            BindTexturedQuad(gpu.quad, list, slot, 0, 0, w, h, width, height, kWholeTexture, kWhite, nullptr,
                             nullptr, 0.0f, false);
            return;
        }
    }
    draw(list);
}

// Before the faction or character stage it shows the login picture; after that just character
// screens with their own art get one, and the world gets none. The Ostrel login picture takes its
// height from the width: 1920 across gives 1200 down, so a 1080-line screen cuts off the lowest
// 120 lines and a 1440-line screen leaves 240 empty.
void DrawBackgroundPicture(SceneRenderer& renderer, FrontEndScreenHooks& frontEnd, CommandList& list,
                           const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height,
                           bool idle, bool preview, const SceneFrameTargets& targets)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (!renderer.resources().factionOrWorld)
    {
        // The Ostrel background is 16:10; on taller screens the rest stays empty.
        if (renderer.resources().ostrelLayout)
            DrawLoginBackground(renderer, list, renderer.resources().ostrelBackgroundTexture, w, w * 0.625f, width,
                                height, targets);
        else
            DrawLoginBackground(renderer, list, renderer.resources().loginBackgroundTexture, w, h, width, height,
                                targets);
        return;
    }
    if (!renderer.resources().ostrelCharacterArt || renderer.resources().world)
        return;
    // The roster wins over the creation preview; with neither, the plain character background
    // fills the screen.
    if (idle)
        frontEnd.drawRosterBackground(list, snapshot, width, height);
    else if (preview)
        frontEnd.drawCreationBackground(list, snapshot, width, height);
    else
        ScenePassesQuad(renderer, list, renderer.resources().ostrelCharacterBackgroundTexture, 0, 0, w, h, width, height,
             kWholeTexture, kWhite);
}

// rendererSettings of the frame: anisotropy, sharpness and the environment light colours.
std::array<float, 4> FrameRendererSettings(SceneRenderer& renderer, ScenePassHooks& hooks,
                                           const UiFrameSnapshot& snapshot)
{
    ValidateRendererSettings(snapshot.rendererSettings);
    // Sharpness becomes a negative value at half its size, so 2 gives -1. DrawScene derives the
    // same two numbers to choose the surface sampling, and both places must use the same formula.
    // The last two values start at 0 and are left to the environment light hook.
    std::array<float, 4> values{static_cast<float>(snapshot.rendererSettings.anisotropy),
                                static_cast<float>(snapshot.rendererSettings.textureSharpness) * -0.5f, 0, 0};
    hooks.environmentLightColours(renderer, values);
    return values;
}

// Puts back the descriptors and constants that passes in between replace with their own. The
// pipeline and the transform are restored separately, through SetLoginPipeline and SetTransform,
// where a pass needs them.
void RebindSceneState(SceneRenderer& renderer, CommandList& list, const std::array<float, 4>& settings)
{
    BindOwnDescriptors(renderer, list);
    SetUvTransform(list);
    SetRendererSettingsConstants(list, settings);
    renderer.setRendererSettings(list);
}

} // namespace

void StepLoginSway(float& angle, bool& direction, float dt)
{
    // The rate is 0.6 degrees a second, written in radians.
    const float step = dt * 0.010471976f;
    if (direction)
    {
        const float a1 = angle - step;
        const float a2 = a1 + std::fabs(a1) * dt * 0.7f;
        // A step that no longer lowers the angle has reached the end of the swing, so the next
        // call goes the other way. The other branch mirrors this with the signs turned.
        if (angle - a2 <= 0)
            direction = false;
        angle = a2;
    }
    else
    {
        const float a1 = angle + step;
        const float a2 = a1 - std::fabs(a1) * dt * 0.7f;
        if (angle - a2 >= 0)
            direction = true;
        angle = a2;
    }
}

// Builds a left-handed view matrix for row vectors: the camera axes stand in the columns and the
// translation in the last row. The direction may have any length above zero but must not run
// parallel to the y axis, which serves as up. With the eye at (0, 0, -5) looking along +z, the
// last row is (0, 0, 5, 1), so the origin lies 5 in front of the camera.
Matrix4 LookToMatrix(const UiVector3& eye, const UiVector3& direction)
{
    auto normalise = [](UiVector3 v)
    {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector is returned unchanged, which avoids dividing by zero.
        if (length > 0)
            for (float& c : v)
                c /= length;
        return v;
    };
    auto cross = [](const UiVector3& a, const UiVector3& b) {
        return UiVector3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const UiVector3& a, const UiVector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const UiVector3 z = normalise(direction);
    const UiVector3 x = normalise(cross({0, 1, 0}, z));
    // Needs no normalising, since z and x are already of unit length and at right angles.
    const UiVector3 y = cross(z, x);
    return {{{x[0], y[0], z[0], 0},
             {x[1], y[1], z[1], 0},
             {x[2], y[2], z[2], 0},
             {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

// Collects the texture slots and sizes that the splash and loading screens draw with, so that they
// need no access to the renderer itself.
StartupScreenArt StartupArtOf(SceneRenderer& renderer, std::uint32_t frameSlot)
{
    SceneDeviceResources& gpu = renderer.gpu();
    const SceneResources& scene = renderer.resources();
    SceneFrameState& state = renderer.frameState();
    StartupScreenArt art;
    art.ostrelLayout = scene.ostrelLayout;
    art.whiteSlot = gpu.layout.white;
    art.logoSlot = scene.startupLogoTexture;
    // The text texture is picked by frame slot: slot 1 reads the one after textA. The status text
    // quad in RecordScenePasses uses the same sum.
    art.textSlot = gpu.layout.textA + frameSlot;
    art.statusLineWidth = state.statusLineWidth;
    art.backgroundSlot = state.selectedBackgroundTexture;
    // An index beyond the texture list leaves the picture's width and height at their defaults
    // instead of reading past the end.
    if (state.selectedBackgroundTexture < gpu.textures.size())
    {
        const LoginTexture& picture = gpu.textures[state.selectedBackgroundTexture];
        art.backgroundWidth = picture.width;
        art.backgroundHeight = picture.height;
    }
    art.barFrameSlot = scene.loadingBarFrameTexture;
    art.barFillSlot = scene.loadingBarFillTexture;
    art.barMarkerSlot = scene.loadingBarMarkerTexture;
    art.modernInterface = HooksOf(renderer).hasModernInterfacePipeline(renderer);
    return art;
}

// Reads fog, lights, shadow index and clock from the frame state, so it has to be called after
// RecordScenePasses has filled them in for this frame.
SceneLightingInputs BuildSceneLightingInputs(SceneRenderer& renderer, const UiFrameSnapshot& snapshot,
                                             const ScenePassFrame& frame)
{
    const SceneResources& scene = renderer.resources();
    SceneFrameState& state = renderer.frameState();
    SceneLightingInputs inputs;
    inputs.view = frame.view;
    inputs.projection = frame.projection;
    inputs.nearPlane = frame.nearPlane;
    inputs.farPlane = frame.farPlane;
    inputs.fogStart = state.fog.start;
    inputs.fogEnd = state.fog.end;
    // A negative selector turns the fog off, and so does the suppression DrawScene sets for the
    // gambling house.
    inputs.fogEnabled = state.fog.selector >= 0 && !state.fog.suppressedThisFrame;
    // The colour is kept with blue in the lowest byte.
    const std::uint32_t colour = state.fog.colour;
    // Splits the packed colour into parts from 0 to 1: 0x336699 becomes 0.2, 0.4, 0.6.
    inputs.fogColour = {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(colour & 0xFF) / 255.0f};
    inputs.groundHeights = HooksOf(renderer).groundHeights(renderer);
    // Either the loaded scene or the snapshot can switch this on, but a dungeon rules it out
    // whatever they say.
    inputs.outdoorFeature = !scene.dungeon && (scene.outdoorFeature || snapshot.outdoorFeature);
    inputs.noOriginalSky = !scene.skyLoaded;
    inputs.indoor = scene.dungeon ? 1 : 0;
    // The water sheet lies at height 0 in every world but the dungeons.
    inputs.waterPresent = scene.dungeon ? 0 : 1;
    inputs.animationSeconds = state.animationSeconds;
    inputs.lights = state.frameLights;
    // Without an environment timeline the stored index has no meaning, and -1 is passed in its
    // place.
    inputs.shadowIndex = state.environmentTimeline.present ? state.shadowIndex : -1;
    inputs.sceneGeometry = scene.opaqueMesh;
    return inputs;
}

// Two scene flags choose the stage once no full-screen picture has taken over: without
// factionOrWorld it is the login, with it alone the character screens, and with world the game
// world. The set-up runs before that choice, so uploads, buffer copies and purging go on behind
// the splash and loading screens too.
void RecordScenePasses(SceneRenderer& renderer, CommandList& list, std::uint32_t width, std::uint32_t height,
                       std::uint8_t rememberId, const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
                       SceneFrameTargets& targets)
{
    SceneDeviceResources& gpu = renderer.gpu();
    const SceneResources& scene = renderer.resources();
    SceneFrameState& state = renderer.frameState();
    ScenePassHooks& hooks = HooksOf(renderer);
    FrontEndScreenHooks& frontEnd = FrontEndOf(renderer);
    RecordFrameSetUp(renderer, hooks, list, snapshot, frameSlot, targets);

    // Which screen: the first that holds decides alone.
    const bool splash = snapshot.splashShown;
    const bool loading = snapshot.loadingScreenShown;
    const bool preview = frontEnd.shouldDrawCharacterScenePreview(snapshot);
    // The splash and loading screens are tested further down but still win, because these
    // conditions exclude them. An active preview skips the flat creation screen so that the 3D
    // character scene is drawn instead.
    if (snapshot.creationScreenShown && !splash && !loading && !preview)
        return frontEnd.drawOriginalCreationScreen(list, snapshot, frameSlot, width, height);
    if (snapshot.factionSelectionShown && !splash && !loading)
        return frontEnd.drawOriginalFactionSelection(list, snapshot, width, height);
    if (splash)
        return DrawSplashScreen(gpu.quad, list, StartupArtOf(renderer, frameSlot), snapshot, width, height);
    if (loading)
    {
        RendererLoadingCalls calls(renderer, hooks);
        StartupScreenArt art = StartupArtOf(renderer, frameSlot);
        // Set here and not in StartupArtOf, as the splash screen shares that function and leaves
        // this at its default.
        art.modernLoadingTexts = frontEnd.drawsModernLoadingTexts(snapshot);
        return DrawLoadingScreen(gpu.quad, list, art, snapshot, width, height, calls);
    }

    // Clock and camera.
    AdvanceClock(renderer, hooks);
    // Uses the frameDt that AdvanceClock has just written. Neither runs while a screen above
    // returns early, so the first frame after a long loading screen sees a large gap, which the
    // limit cuts to 0.1 seconds.
    StepLoginSway(state.swayAngle, state.swayDirection, state.frameDt);

    ScenePassFrame frame;
    frame.width = width;
    frame.height = height;
    frame.frameSlot = frameSlot;
    frame.dt = state.frameDt;
    frame.milliseconds = state.frameMilliseconds;
    // Both cases belong to the character stage alone and exclude each other, with the idle roster
    // first. The same two flags later choose the background picture and the field of view.
    const bool idle = !scene.world && scene.factionOrWorld && frontEnd.shouldDrawCharacterSceneIdle(snapshot);
    const bool creationScene = !scene.world && scene.factionOrWorld && !idle && preview;
    float fieldOfView = kQuarterPi;
    if (!scene.factionOrWorld)
    {
        frame.target = {441.21f, 305.87f, 495.37f};
        // Swings the eye around the target at a level distance of 240.37 and 60 above it. At angle
        // 0 it stands at (441.21, 365.87, 255.0), and the full sway of about 0.015 radians shifts
        // it sideways by some 3.6 units.
        frame.eye = {frame.target[0] + 240.37f * std::sin(state.swayAngle), frame.target[1] + 60.0f,
                     frame.target[2] - 240.37f * std::cos(state.swayAngle)};
        frame.nearPlane = 10;
        frame.farPlane = 100000;
    }
    else if (!scene.world)
    {
        frame.target = {271.097f, 1.606f, 178.515f};
        // A fixed default camera. The roster or the creation screen can replace eye and target
        // below, after the character scene has been prepared.
        frame.eye = {275.03f, 1.957f, 180.196f};
        frame.nearPlane = 0.1f;
        frame.farPlane = 400;
        if (idle)
        {
            frontEnd.prepareCharacterScene();
            frontEnd.applyRosterCamera(frame.eye, frame.target);
        }
        else if (creationScene)
        {
            frontEnd.prepareCharacterScene();
            frontEnd.applyCreationCamera(frame.eye, frame.target);
        }
        if (idle || creationScene)
            fieldOfView = kCharacterSceneFieldOfView;
    }
    else
    {
        // Just the position is known at this point. The near and far planes follow once
        // applyViewDistance has settled the view distance, and the projection must not be built
        // before that.
        frame.eye = snapshot.cameraEye;
        frame.target = snapshot.cameraTarget;
    }
    frame.view = LookToMatrix(frame.eye, {frame.target[0] - frame.eye[0], frame.target[1] - frame.eye[1],
                                          frame.target[2] - frame.eye[2]});
    state.viewMatrix = Flatten(frame.view);

    RecycleEftBatches(state.characterEffects);
    // The model parts' effects start the frame empty; the own character's and the other
    // characters' parts add to them as they are drawn, facing this frame's camera.
    PartEffectLists& partEffects = renderer.actorPass().partEffects;
    partEffects.beginFrame();
    partEffects.frameTime = frame.dt;
    partEffects.clockMs = static_cast<std::uint32_t>(frame.milliseconds);
    {
        const std::array<float, 16> view = Flatten(frame.view);
        partEffects.frames = BuildEftBillboardFrames(view, frame.eye, frame.target);
        // A first row of zeros gives no usable direction, so in that case the effect camera keeps
        // the axes it had.
        const EftMatrix& facing = partEffects.frames.frames[0];
        if (facing[0] != 0.0f || facing[1] != 0.0f || facing[2] != 0.0f)
        {
            partEffects.camera.right = {facing[0], facing[1], facing[2]};
            partEffects.camera.up = {facing[4], facing[5], facing[6]};
        }
    }
    state.frameLights = snapshot.lights;
    // The snapshot's lights come first, then those that DrawScene took from the effect renderer
    // before this call. The lighting inputs use the joined list.
    state.frameLights.insert(state.frameLights.end(), state.effectLights.begin(), state.effectLights.end());
    state.lightingRecord = hooks.buildLightingRecord(renderer, frame.view, frame.eye, frame.target);
    // Stored before refreshEnvironment, which receives nothing but the renderer and so can see
    // this frame's environment and sky name only through its state.
    state.environmentTimeline = snapshot.environment;
    state.skyTextureName = snapshot.skyTextureName;
    hooks.refreshEnvironment(renderer);
    state.cloakOption = snapshot.showCloaks;

    if (scene.world)
    {
        state.shadowIndex = snapshot.shadowIndex;
        // A GM's fog distances become the fog's targets once each time they are given; the
        // fog range moves toward them until the view distance changes.
        StaticScenePassState& pass = renderer.staticScenePass();
        if (snapshot.gmFogStart && snapshot.gmFogStart != pass.gmFogStartApplied)
            renderer.setTargetFogStart(*snapshot.gmFogStart);
        if (snapshot.gmFogEnd && snapshot.gmFogEnd != pass.gmFogEndApplied)
            renderer.setTargetFogEnd(*snapshot.gmFogEnd);
        // Remembered even when empty, so a distance that is withdrawn and given again counts as
        // new: 40, empty, 40 sets the target twice, while 40, 40 sets it once.
        pass.gmFogStartApplied = snapshot.gmFogStart;
        pass.gmFogEndApplied = snapshot.gmFogEnd;
        hooks.applyViewDistance(renderer, snapshot.viewDistanceSetting, snapshot.viewDistanceScale);
        frame.nearPlane = 0.1f;
        frame.farPlane = state.viewDistance;
    }
    // Divided as floats to keep the fraction. The height must not be 0.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    frame.projection = ScenePerspective(fieldOfView, aspect, frame.nearPlane, frame.farPlane);
    // View first, then projection, as row vectors require.
    frame.viewProjection = MultiplyMatrices(frame.view, frame.projection);
    state.projectionMatrix = Flatten(frame.projection);
    state.viewProjection = Flatten(frame.viewProjection);
    renderer.localCharacterPass().lastViewportWidth = width;
    renderer.localCharacterPass().lastViewportHeight = height;

    // Such dungeons draw no sky and cull actors at a distance of 50 instead of the actor draw
    // distance.
    const bool skyless = scene.dungeon && !scene.dungeonSky;
    if (scene.world)
    {
        // Actors are culled with their own, usually shorter, far plane.
        const float cullingFar = skyless ? 50.0f : state.actorDrawDistance;
        // Same view, aspect and angle as the world's own projection, with a different far plane,
        // so the two frustums differ in depth alone.
        const Matrix4 culling =
            MultiplyMatrices(frame.view, ScenePerspective(kQuarterPi, aspect, frame.nearPlane, cullingFar));
        state.cullingViewProjection = Flatten(culling);
        ExtractFrustumPlanes(state.cullingFrustum, state.cullingViewProjection);
        if (!skyless)
            hooks.drawOriginalSky(renderer, list, frame);
    }

    // Drawn before the 3D passes so that characters and scenery cover it. Its quads bind state of
    // their own, which is why the scene's pipeline and constants are set after it.
    DrawBackgroundPicture(renderer, frontEnd, list, snapshot, width, height, idle, creationScene, targets);

    // Scene state of the 3D passes.
    SetLoginPipeline(renderer, list);
    SetTransform(list, frame.viewProjection);
    SetUvTransform(list);
    const std::array<float, 4> settings = FrameRendererSettings(renderer, hooks, snapshot);
    state.frameRendererSettings = settings;
    SetRendererSettingsConstants(list, settings);
    renderer.setRendererSettings(list);
    // Has to precede drawStaticScene, which copies these planes into its input.
    ExtractFrustumPlanes(state.viewFrustum, state.viewProjection);
    if (scene.terrainLodActive)
        hooks.updateTerrainLodRing(renderer, frame.viewProjection, frame.eye, frameSlot);

    // These two screens show a painted picture in place of the scenery, so the static scene is
    // left out for them.
    const bool ostrelCharacterScreen = scene.ostrelCharacterArt && !scene.world;
    const bool ostrelLogin = !scene.factionOrWorld && scene.ostrelLayout;
    if (!ostrelCharacterScreen && !ostrelLogin)
        hooks.drawStaticScene(renderer, list, snapshot, frame, targets);
    // Asked once and kept, so the object pass before the actors and the one after the water are
    // either both recorded or both skipped.
    const bool worldObjects = scene.world && hooks.worldHasObjects(renderer);
    if (worldObjects)
    {
        hooks.drawWorldObjects(renderer, list, false, snapshot, frame.view, aspect, frame.nearPlane, true);
        // The object pass may leave another pipeline and transform bound, and the passes after it
        // expect the scene's own.
        SetLoginPipeline(renderer, list);
        SetTransform(list, frame.viewProjection);
    }

    if (!scene.factionOrWorld)
        return hooks.drawLoginScreens(renderer, list, snapshot, frame, rememberId);
    // Until the character scene is ready the status text is shown in its place, and nothing
    // further is recorded.
    if (!scene.world && !state.characterSceneReady)
    {
        // Only the top 112 rows of the 512-row text texture hold the status text.
        ScenePassesQuad(renderer, list, gpu.layout.textA + frameSlot, 0, 0, 512, 112, width, height, {1, 0.21875f, 0, 0},
             kWhite);
        return;
    }

    hooks.drawLocalCharacter(renderer, list, snapshot, frame, targets);
    if (!scene.world)
        return hooks.drawCharacterSelectionOverlays(renderer, list, snapshot, frame);

    hooks.drawNearbyActors(renderer, list, snapshot, frame, targets);
    hooks.drawStagedModel(renderer, list, snapshot, frame);
    // The character and model passes bind descriptors and constants of their own; the lighting and
    // water passes that follow start from the scene's again.
    RebindSceneState(renderer, list, settings);
    if (targets.modernLighting)
        hooks.drawModernWorldBlock(renderer, list, snapshot, frame, targets,
                                   BuildSceneLightingInputs(renderer, snapshot, frame));
    hooks.drawShadowsAndWater(renderer, list, snapshot, frame, targets);
    if (worldObjects)
    {
        // Needed a second time because the shadow and water passes come between the last rebind
        // and these objects.
        RebindSceneState(renderer, list, settings);
        hooks.drawWorldObjects(renderer, list, true, snapshot, frame.view, aspect, frame.nearPlane, true);
    }
    hooks.drawGroundDropsAndProps(renderer, list, snapshot, frame);
    hooks.drawWorldOverlaysAndInterface(renderer, list, snapshot, frame, targets);
}

// Ends drawing into the scene targets and reports whether this call did so. The pending flag is
// cleared before the finish runs, so whichever call comes first in a frame does the work and a
// later one returns false.
bool FinishSceneTargets(SceneRenderer& renderer, CommandList& list, const SceneFrameTargets& targets)
{
    SceneFrameState& state = renderer.frameState();
    state.frameEffectFlag = false;
    // Unbound even when no finish is pending, so the effect renderer does not hold on to this
    // frame's scene textures.
    if (targets.eftRenderer)
        targets.eftRenderer->bindSceneTextures(nullptr, nullptr);
    if (!state.finishPending)
        return false;
    state.finishPending = false;
    renderer.updatePipelines(1);
    targets.finish(list);
    // The finish callback records its own commands into the same list, so the scene's root is
    // bound again for whatever is drawn next.
    renderer.bindSceneRoot(list);
    return true;
}

// Everything above the RecordScenePasses call prepares state that the passes read. Everything
// after FinishSceneTargets is drawn on top of the finished picture, in the order dialog, fade,
// caption, status text.
void DrawScene(SceneRenderer& renderer, CommandList& list, std::uint32_t width, std::uint32_t height,
               bool saveId, const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
               SceneFrameTargets& targets)
{
    SceneFrameState& state = renderer.frameState();
    ScenePassHooks& hooks = HooksOf(renderer);
    FrontEndScreenHooks& frontEnd = FrontEndOf(renderer);
    // A command list starts without a descriptor heap. Keeping the heap remembered from the last
    // list could make a needed bind look already done.
    renderer.gpu().quad.descriptors.lastBoundHeap = nullptr;

    const bool characterScene =
        frontEnd.shouldDrawCharacterSceneIdle(snapshot) || frontEnd.shouldDrawCharacterScenePreview(snapshot);
    // The player's interface scale applies in the world, outside its loading frames, and in the 3D
    // character scenes. The remaining screens use 1.
    const float scale = (snapshot.worldFrame && !snapshot.worldLoadingFrame) || characterScene
                            ? snapshot.interfaceScale
                            : 1.0f;
    state.interfaceScale = scale;

    state.renderWidth = width;
    state.renderHeight = height;
    hooks.beginTextFrame(renderer);
    hooks.clearFrameDrawList(renderer);

    state.modernShadowsAvailable = static_cast<bool>(targets.modernShadows);
    state.sceneViewsWritten = false;
    state.modernLightingFrame = (targets.flags & kSceneFlagModernLighting) != 0;
    state.modernSun = targets.sunDirection;
    // The skinned parts cast into this frame's cascades only: last frame's entries name bone
    // palettes and meshes that may be gone.
    state.skinnedShadowCasters.clear();
    // The water mirrors the characters of this frame only; the modern water has its own.
    state.reflectionModels.clear();
    state.reflectionModels.accepting = snapshot.reflectiveWater && renderer.resources().world &&
                                       !renderer.resources().dungeon &&
                                       !(targets.modernLighting && targets.modernWater);
    state.rayTracingActive = targets.rayTracingActive != 0;
    state.frameEffectFlag = false;
    hooks.clearEffectDrawList(renderer);
    state.effectLights.clear();
    if (targets.eftRenderer)
    {
        targets.eftRenderer->bindSceneTextures(nullptr, nullptr);
        // Taken before the passes are recorded, because RecordScenePasses joins these lights to
        // the snapshot's.
        for (const EffectLight& light : targets.eftRenderer->takeEffectLights())
            state.effectLights.push_back({light.position, light.colour, light.radius, 1.0f});
        hooks.takeEffectDrawList(renderer, *targets.eftRenderer);
    }

    state.fog.suppressedThisFrame = snapshot.worldFrame && snapshot.gamblingHouseShown;
    // Under the modern lighting with a fog of its own the relighting lays the distance fog over
    // the picture, so the scene shader draws without its vertex fog and baked vertex light.
    state.fog.modernLightingThisFrame = state.modernLightingFrame;
    state.fog.modernFog = targets.modernFog;
    // The marker makes this a single log line for as long as the state lives, though the condition
    // may hold on every frame.
    if (state.fog.modernLightingThisFrame && state.fog.modernFog && !state.modernFogMarkerLogged)
    {
        state.modernFogMarkerLogged = true;
        SessionLogPrintf("lighting: the scene's vertex fog gives way to the modern fog");
    }
    // The frame's anisotropy and sharpness decide which sampler the scene's pixel shaders use;
    // the values are the ones the frame writes into rendererSettings.
    state.surfaceSampling =
        LoginSurfaceSampling(static_cast<float>(snapshot.rendererSettings.anisotropy),
                             static_cast<float>(snapshot.rendererSettings.textureSharpness) * -0.5f);
    // Follows the choice of surface sampling and comes before the passes, which fetch their
    // pipelines from the current set.
    renderer.updatePipelines(targets.flags);
    state.finishPending = static_cast<bool>(targets.finish);

    RecordScenePasses(renderer, list, width, height, saveId ? 1 : 0, snapshot, frameSlot, targets);
    FinishSceneTargets(renderer, list, targets);

    // From here on, sizes and positions are in interface units and no longer in the frame's
    // pixels.
    const InterfaceSize ui = InterfaceSizeFor(width, height, scale);
    const bool dialog = snapshot.characterDialogKind != 0;
    if (dialog || snapshot.fade > 0)
    {
        // A running fade enters this block even without a dialog, so the root is bound for the
        // fade quad as well.
        renderer.bindSceneRoot(list);
        frontEnd.drawCharacterDialog(list, snapshot, frameSlot, static_cast<std::int32_t>(ui.width),
                                     static_cast<std::int32_t>(ui.height));
    }
    if (snapshot.fade > 0)
    {
        // A black quad over the whole interface area, drawn after the dialog so that the dialog
        // darkens with the rest. Its opacity comes from the snapshot's fade value.
        ScenePassesQuad(renderer, list, state.fadeTexture, 0, 0, static_cast<float>(ui.width),
             static_cast<float>(ui.height), ui.width, ui.height, kWholeTexture,
             {0, 0, 0, QuantiseAlpha(FadeAlpha(snapshot.fade))});
        // The 256-unit square starts 100 from the right edge and 50 from the bottom, so just its
        // top left corner is on screen. On an interface of 1024 by 768 it begins at (924, 718). An
        // open dialog hides it.
        if (snapshot.loadingCaptionShown && !dialog)
            ScenePassesQuad(renderer, list, renderer.gpu().layout.textC + frameSlot, static_cast<float>(ui.width) - 100,
                 static_cast<float>(ui.height) - 50, 256, 256, ui.width, ui.height, kWholeTexture, kWhite);
    }
    // Drawn last, so the text stays readable over a full fade.
    if (!snapshot.statusText.text.empty())
    {
        renderer.bindSceneRoot(list);
        hooks.drawTextItems(renderer, list, {snapshot.statusText}, ui.width, ui.height);
    }
}

void DrawStatusHudCorner(const UiFrameSnapshot& snapshot, SceneRenderer& renderer, CommandList& list,
                         std::uint32_t width, std::uint32_t height)
{
    // Stays empty when there is no status HUD or it has no corner image. The draw call is made all
    // the same and has to cope with the missing picture.
    std::optional<std::uint32_t> corner;
    if (renderer.resources().statusHud && renderer.resources().statusHud->hasCornerImage)
        corner = renderer.resources().statusHud->cornerImage;
    DrawStatusHudCorner(snapshot, renderer.gpu().quad, corner, list, width, height);
}

} // namespace native
