/*
 * Draws the character roster, character creation, faction choice, character dialog and loading
 * texts, either through the modern screens in modern_ or as overlay quads built from the loaded
 * artwork. Both looks read the same per-frame snapshot and state_; the modern ones also share one
 * hover store, with values keyed by a window number. The roster's base transforms are captured
 * before updateRosterSlotMotions moves the models, and the cameras and creation preview take their
 * place or height from those bases. The eased carousel offsets then decide both where models stand
 * and the order in which the side characters are drawn. After a modern screen has drawn, the scene
 * root is bound again for what follows in the command list.
 */
#include "client/render/front_end_drawing.h"

#include "client/foundation/session_log.h"
#include "client/render/bone_palette.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/front_end_roster_models.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/startup_screens.h"
#include "client/render/world_rendering_hooks.h"
#include "client/world/actor_motion.h"
#include "client/world/character_placement.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include "client/render/gpu_failure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native
{

// The step is a share of the remaining distance, 1 - exp(-dt / 0.06), so the speed does not depend
// on the frame rate: two 8 ms frames end where one 16 ms frame does. With dt 0.016 the share is
// about 0.234, taking an active widget from 0 to 0.234 and then to about 0.413. A negative dt
// counts as no time passed.
float CanvasHoverStore::amount(std::uint32_t window, std::int64_t widget, bool active, float dt, bool snap)
{
    // A widget asked for the first time is inserted here with 0, so one that is already active
    // still fades in unless snap is set.
    float& value = values_[{window, widget}];
    const float target = active ? 1.0f : 0.0f;
    if (snap)
        value = target;
    else
        value += (target - value) * (1.0f - std::exp(-std::max(dt, 0.0f) / 0.06f));
    // The last stretch of the approach changes no pixel (less than a quarter of a colour step):
    // the value lands on its target.
    if (std::fabs(target - value) < 1.0f / 1024.0f)
        value = target;
    return value;
}

// Reads without inserting or advancing anything; a widget never passed to amount gives 0.
// drawCreationInterface uses it after the canvas is painted, so the time step is not applied twice
// in a frame.
float CanvasHoverStore::value(std::uint32_t window, std::int64_t widget) const
{
    const auto found = values_.find({window, widget});
    return found != values_.end() ? found->second : 0.0f;
}

FrontEndDrawing::FrontEndDrawing(SceneRenderer& renderer) : renderer_(renderer) {}

// Bundles what a modern screen needs for one drawing. The window number separates the screens
// within the shared hover store, so each screen must keep its own: 40 roster, 41 roster stage, 42
// creation, 43 creation stage, 68 dialog, 79 faction choice.
ModernScreenFrame FrontEndDrawing::screenFrame(platform::gpu::CommandList& list, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t windowId)
{
    return ModernScreenFrame{renderer_, list, width, height, windowId, hover_, renderer_.frameState().frameDt,
                             snapHover_};
}

// The preview model goes with the drawing, after its owner has drained the queue.
FrontEndDrawing::~FrontEndDrawing() = default;

// The renderer's frame state keeps the address of this object, so it must stay in place for as
// long as the renderer may call the hooks.
void FrontEndDrawing::attach()
{
    renderer_.frameState().frontEndHooks = this;
}

void FrontEndDrawing::loadArtwork(const ArtworkReader& read, const ArtworkDiagnostic& diagnostic,
                                  std::int32_t faction, const CharacterScene* selection)
{
    // With a selection scene only that scene is loaded: the faction is not used and the general
    // artwork below is not read.
    if (selection)
    {
        artwork_.loadScene(renderer_, *selection, !renderer_.resources().world, read, diagnostic);
        return;
    }
    artwork_.load(renderer_, read, diagnostic, faction);
    if (renderer_.resources().hasRoster)
        artwork_.loadRoster(renderer_, read, diagnostic, renderer_.resources().ostrelCharacterArt);
}

// The rectangles come from a callback; while none is set, each button gets a default-constructed
// rectangle.
ScreenRect FrontEndDrawing::ostrelCharacterButtonRect(std::uint32_t buttonId, std::uint32_t width,
                                                      std::uint32_t height)
{
    return buttonRects_ ? buttonRects_(buttonId, width, height) : ScreenRect{};
}

namespace
{

// Without the action tables no motion clip is found for a model with bones, and such a model
// is not drawn; the stand-in models have none and draw as they stand.
// The standing motion of a previewed character.
constexpr std::int32_t kPreviewIdleAction = 19;

// One mesh with bind matrices is enough to make the model need a clip. A model without meshes also
// counts as drawable without one.
bool DrawsWithoutClip(const UploadedCharacterModel& model)
{
    return std::none_of(model.model.meshes.begin(), model.model.meshes.end(),
                        [](const CharacterMesh& mesh) { return !mesh.bones.bindMatrices.empty(); });
}

} // namespace

void FrontEndDrawing::setCreationPreviewModel(std::unique_ptr<UploadedCharacterModel> model,
                                              const std::array<std::uint8_t, 3>& identity)
{
    // Compared before the old model is released, because clearing empties previewModel_ and the
    // test would then always fail. A rebuilt model with the same identity goes on in its motion
    // where the old one stood; a new identity, or a model set after an explicit clear, restarts
    // the idle motion at time 0.
    const bool sameCharacter = previewModel_ != nullptr && identity == previewIdentity_;
    clearCreationPreviewModel();
    previewModel_ = std::move(model);
    previewIdentity_ = identity;
    if (!sameCharacter)
    {
        previewTime_ = 0;
        previewMotion_ = kPreviewIdleAction;
    }
}

void FrontEndDrawing::clearCreationPreviewModel()
{
    if (!previewModel_)
        return;
    // Frames already submitted may still use the model's GPU resources, so it is not destroyed
    // here. Ownership passes to the retire list together with the current frame number, and
    // previewModel_ is left null, which makes a second clear do nothing.
    SceneDeviceResources& gpu = renderer_.gpu();
    gpu.retireList.retireShared(gpu.frameNumber,
                                std::shared_ptr<UploadedCharacterModel>(std::move(previewModel_)));
}

void FrontEndDrawing::drawCreationSceneExtras(platform::gpu::CommandList& list, const UiFrameSnapshot*,
                                              const std::array<std::array<float, 4>, 4>& viewProjection,
                                              std::uint32_t frameSlot, float dt)
{
    if (!previewModel_ || previewModel_->model.meshes.empty())
        return;
    // A stand-in is drawn unposed; an assembled character stands in its idle motion.
    const bool posed = !DrawsWithoutClip(*previewModel_);
    if (posed)
    {
        // A model with bones but no action rows cannot be posed, so nothing is drawn and the
        // preview clock does not advance.
        if (!previewModel_->actions || previewModel_->actions->rows.empty())
            return;
        // A model without the motion the preview plays takes the first one its table has.
        if (!previewModel_->actions->rows.contains(previewMotion_))
        {
            // The replacement is stored, not only used for this frame, so the clock restarts once
            // and then runs on normally in the new motion.
            previewMotion_ = previewModel_->actions->rows.begin()->first;
            previewTime_ = 0;
        }
    }
    previewTime_ += std::max(dt, 0.0f);
    float height = 0;
    // The floor height is the vertical position of the first captured roster slot, the same source
    // applyCreationCamera uses, so model and camera agree. With no slot captured both fall back to
    // 0.
    for (std::size_t i = 0; i < baseTransforms_.size(); ++i)
        if (baseCaptured_[i])
        {
            height = baseTransforms_[i][3][1];
            break;
        }
    UploadedCharacterModel& model = *previewModel_;
    model.model.world = PlaceSelectionCharacter(height, model.bodySize);
    SetTransform(list, MultiplyMatrices(model.model.world, viewProjection));
    // A model with its own descriptor heap is drawn from it; one without takes its textures from
    // the shared scene heap.
    platform::gpu::DescriptorHeap& heap =
        model.heap != nullptr ? *model.heap : *renderer_.gpu().quad.descriptors.sceneHeap;
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer_.gpu(), renderer_.frameState());
    Pose pose;
    if (posed)
    {
        UploadPendingTexture(list, model);
        const auto motion = static_cast<std::uint32_t>(previewMotion_);
        // Time is kept in seconds and played at 30 frames a second, wrapped over the last frame
        // plus one. With a last frame of 59 the length is 60, so 2.5 s gives frame 75, which wraps
        // to 15. The added one also keeps the divisor above zero for a motion whose last frame is
        // 0.
        const float length = static_cast<float>(model.actions->rows.at(previewMotion_).lastFrame()) + 1.0f;
        pose = PoseOfAction(model.actions.get(), motion, std::fmod(previewTime_ * 30.0f, length));
        if (pose.empty())
            return;
    }
    DrawCharacterModel(drawing, list, model.model, pose, frameSlot, 0, heap, 1.0f, false, {});
    DrawCharacterModel(drawing, list, model.model, pose, frameSlot, 1, heap, 1.0f, false, {});
}

// Draws the side characters, without the focused slot. Their world transforms and the carousel
// offsets come from updateRosterSlotMotions, so that has to run earlier for the frame to show
// current places.
void FrontEndDrawing::drawRosterSceneExtras(platform::gpu::CommandList& list, const UiFrameSnapshot* snapshot,
                                            const std::array<std::array<float, 4>, 4>& viewProjection,
                                            std::uint32_t frameSlot, float dt)
{
    if (!modern_ || snapshot == nullptr)
        return;
    SceneResources& scene = renderer_.editResources();
    // Slots farthest from the centre of the carousel are drawn first and the nearest last. For
    // offsets 0, 1, 2, -2, -1 the order is 2, 3, 1, 4, 0; the stable sort keeps slots at equal
    // distance in slot order, so they do not swap from frame to frame.
    std::array<std::size_t, 5> order{0, 1, 2, 3, 4};
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     { return std::fabs(carousel_[a]) > std::fabs(carousel_[b]); });
    CharacterDrawRenderer drawing = CharacterDrawingOf(renderer_.gpu(), renderer_.frameState());
    for (const std::size_t i : order)
    {
        UploadedCharacterModel* model = scene.rosterModels[i].get();
        if (model == nullptr || static_cast<std::int32_t>(i) == snapshot->focusSlot)
            continue;
        const bool deleted = state_.roster[i].pendingDeletion;
        // A deleted character keeps its pose; the others go on with their own motion.
        if (!deleted)
            slotTimes_[i] += std::max(dt, 0.0f);
        // A character with bones stands in the clip its action table gives it (a deleted one
        // frozen in motion 0); one whose clip is missing is not drawn.
        Pose pose;
        if (!DrawsWithoutClip(*model))
        {
            const CharacterActionTable* actions = model->actions.get();
            if (actions == nullptr || actions->rows.empty())
                continue;
            // A reference, so a motion replaced below stays replaced for this slot in later
            // frames. The deleted branch leaves both motion and clock untouched and takes its pose
            // from motion 0 at the frame where the clock stopped.
            std::int32_t& motion = slotMotions_[i];
            if (deleted)
                pose = PoseOfAction(actions, 0, slotClocks_[i]);
            else
            {
                if (!actions->rows.contains(motion))
                {
                    motion = actions->rows.begin()->first;
                    slotClocks_[i] = 0;
                }
                actions->completion(motion, slotClocks_[i], std::max(dt, 0.0f));
                pose = PoseOfAction(actions, static_cast<std::uint32_t>(motion), slotClocks_[i]);
            }
            if (pose.empty())
                continue;
            // This runs every frame, so the flag limits the message to one per slot.
            if (!slotPoseLogged_[i])
            {
                slotPoseLogged_[i] = true;
                SessionLogPrintf("character screen: side character in slot %zu stands in motion %d", i,
                                 deleted ? 0 : motion);
            }
        }
        // A character never focused yet has its textures still in the copy state: they go up
        // before its first draw, as the focused one's do.
        UploadPendingTexture(list, *model);
        // Side characters are dimmed through the material value, 0.5 against 0.45 for a deleted
        // one. Only the deleted one also has its draw factor lowered, from 1.0 to 0.45.
        const float brightness = deleted ? 0.45f : 0.5f;
        const float factor = deleted ? 0.45f : 1.0f;
        platform::gpu::DescriptorHeap& heap =
            model->heap != nullptr ? *model->heap : *renderer_.gpu().quad.descriptors.sceneHeap;
        // The model belongs to the scene resources and is drawn elsewhere with its own material.
        // The value is therefore put back after both draws and also when a draw throws; otherwise
        // the character would stay dark once focused.
        const float own = model->model.material;
        model->model.material = brightness;
        SetTransform(list, MultiplyMatrices(model->model.world, viewProjection));
        try
        {
            DrawCharacterModel(drawing, list, model->model, pose, frameSlot, 0, heap, factor, false, {});
            DrawCharacterModel(drawing, list, model->model, pose, frameSlot, 1, heap, factor, false, {});
        }
        catch (...)
        {
            model->model.material = own;
            throw;
        }
        model->model.material = own;
    }
}

// Called with the frame's command list before the screens are drawn. Artwork is loaded first, then
// uploads are recorded, then the texts are updated, so that artwork first needed by this frame can
// go up in the same list.
void FrontEndDrawing::updateStatusTexts(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                        std::uint32_t frameSlot)
{
    frameSlot_ = frameSlot;
    // The screens' artwork is loaded by the first frame that shows them (the modern look draws
    // its own faction choice).
    ShownArtworkScreens shown;
    shown.creation = snapshot.creationScreenShown;
    shown.faction = snapshot.factionSelectionShown && modern_ == nullptr;
    shown.dialog = snapshot.characterDialogKind != 0;
    shown.options = snapshot.optionsWindow.shown;
    artwork_.loadShown(renderer_, shown);
    artwork_.recordUploads(list);
    textLayer_.update(renderer_, list, snapshot, state_, frameSlot);
}

// The common path for overlay quads: it sets the triangle list topology itself, so callers need
// not care what the previous draw left behind.
void FrontEndDrawing::draw(platform::gpu::CommandList& list, const std::vector<OverlayQuad>& quads,
                           std::uint32_t width, std::uint32_t height)
{
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    DrawOverlayQuads(renderer_.gpu().quad, list, LoginOverlayPipelineOf(renderer_), quads, width, height);
}

void FrontEndDrawing::drawOriginalCreationScreen(platform::gpu::CommandList& list,
                                                 const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
                                                 std::uint32_t width, std::uint32_t height)
{
    draw(list, OriginalCreationQuads(artwork_.art(), snapshot, state_, frameSlot, width, height), width,
         height);
}

void FrontEndDrawing::drawOriginalFactionSelection(platform::gpu::CommandList& list,
                                                   const UiFrameSnapshot& snapshot, std::uint32_t width,
                                                   std::uint32_t height)
{
    // The modern choice replaces the original one completely. Its artwork is not requested in
    // updateStatusTexts while modern_ is set, so the quads below are only for the original look.
    if (modern_)
    {
        modern_->drawFaction(screenFrame(list, width, height, 79), snapshot, state_);
        renderer_.bindSceneRoot(list);
        return;
    }
    draw(list, OriginalFactionQuads(artwork_.art(), snapshot, state_, width, height), width, height);
}

// Tries the modern dialog first and falls through to the original quads when there is none or it
// reports that it did not draw this dialog. Sizes arrive signed and are clamped at 0 before
// conversion, since -1 would otherwise become 4294967295.
void FrontEndDrawing::drawCharacterDialog(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                          std::uint32_t frameSlot, std::int32_t width, std::int32_t height)
{
    if (snapshot.characterDialogKind == 0)
        return;
    if (modern_ && modern_->drawCharacterDialog(screenFrame(list, static_cast<std::uint32_t>(std::max(width, 0)),
                                                            static_cast<std::uint32_t>(std::max(height, 0)), 68),
                                                snapshot, state_))
    {
        renderer_.bindSceneRoot(list);
        return;
    }
    // A local copy, so the substitute textures filled in below last for this call only and the
    // stored artwork keeps its dialogLoaded state.
    FrontEndScreenArt art = artwork_.art();
    if (!art.dialogLoaded)
    {
        // The character screen's own message artwork serves when the box set was not loaded.
        const SceneResources& scene = renderer_.resources();
        // Without either set there is nothing to draw the box with, so this is reported as an
        // error instead of leaving an open dialog invisible.
        if (!scene.hasMessageInterface)
            throw std::runtime_error("Original message interface was not loaded");
        art.dialogPanel = scene.messageInterface[0];
        art.okButton = scene.messageInterface[1];
        art.cancelButton = scene.messageInterface[2];
        art.dialogText = renderer_.gpu().layout.textC;
    }
    draw(list, CharacterDialogQuads(art, snapshot, state_, frameSlot, width, height),
         static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0)));
}

bool FrontEndDrawing::drawsModernLoadingTexts(const UiFrameSnapshot& snapshot)
{
    return modern_ != nullptr && snapshot.loadingCaptions.active;
}

// Draws nothing when no interface toolkit is installed or when the toolkit opens no canvas.
void FrontEndDrawing::drawModernLoadingCaption(platform::gpu::CommandList& list,
                                               const UiFrameSnapshot& snapshot, std::uint32_t width,
                                               std::uint32_t height, float titleTop)
{
    ModernInterfaceHooks* toolkit = renderer_.gpu().modernInterface;
    if (toolkit == nullptr)
        return;
    {
        // The canvas ends (drawing what it gathered) before the scene root is bound again.
        std::unique_ptr<InterfaceCanvas> canvas =
            toolkit->openCanvas(renderer_, list, width, height, kLoadingTipWindowId);
        if (!canvas)
            return;
        DrawModernLoadingTexts(*canvas, snapshot.loadingCaptions, width, height, titleTop);
    }
    renderer_.bindSceneRoot(list);
}

// Differs from shouldDrawCharacterScenePreview in needing creation closed where that one needs it
// open, so the two are never true for the same state. An open faction step also hides the roster.
bool FrontEndDrawing::shouldDrawCharacterSceneIdle(const UiFrameSnapshot& snapshot)
{
    const SceneResources& scene = renderer_.resources();
    // The scene recording draws the modern roster where it draws the Ostrel character screen.
    return modern_ != nullptr && scene.hasRoster && scene.ostrelCharacterArt && scene.factionOrWorld &&
           !scene.world && !state_.creation.open && !state_.factionOpen && !snapshot.factionSelectionShown;
}

bool FrontEndDrawing::shouldDrawCharacterScenePreview(const UiFrameSnapshot& snapshot)
{
    const SceneResources& scene = renderer_.resources();
    // The modern creation screen stands over the character scene where the roster stands.
    return modern_ != nullptr && scene.hasRoster && scene.ostrelCharacterArt && scene.factionOrWorld &&
           !scene.world && state_.creation.open && snapshot.creationScreenShown;
}

// Draws in three layers: class pictures under the canvas, the canvas itself, then the thumbnails
// over it. The scene root is bound again after the canvas, because the last layer uses the overlay
// pipeline.
void FrontEndDrawing::drawCreationInterface(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                            std::uint32_t width, std::uint32_t height)
{
    if (!modern_)
        return;
    // Without a preview character the class picture stands in for it.
    std::vector<ModernFrontEndScreens::ClassArtQuad> art =
        modern_->creationClassArt(snapshot, state_, width, height, previewModel_ != nullptr);
    const FrontEndScreenArt textures = artwork_.art();
    // Captures art by reference, so the second call uses the list rebuilt after the canvas was
    // painted. It returns no quads while the creation artwork is not loaded.
    const auto quads = [&](bool overCanvas)
    {
        std::vector<OverlayQuad> out;
        if (!textures.creationLoaded)
            return out;
        // The three numbers index classCards directly, so a quad outside 2 bodies, 6 classes and 3
        // states is skipped rather than read past the table.
        for (const ModernFrontEndScreens::ClassArtQuad& q : art)
            if (q.overCanvas == overCanvas && q.body >= 0 && q.body <= 1 && q.classId >= 0 &&
                q.classId <= 5 && q.state >= 0 && q.state <= 2)
                out.push_back({textures.classCards[static_cast<std::size_t>(q.body)][static_cast<std::size_t>(
                                   q.classId)][static_cast<std::size_t>(q.state)],
                               q.x,
                               q.y,
                               q.width,
                               q.height,
                               q.uv,
                               {1, 1, 1, q.alpha}});
        return out;
    };
    draw(list, quads(false), width, height);
    modern_->drawCreation(screenFrame(list, width, height, 42), snapshot, state_);
    // The canvas has used its own bindings; the scene root goes back before the overlay quads are
    // drawn.
    renderer_.bindSceneRoot(list);
    // The thumbnails over the canvas light with the rows' hover as this frame painted it.
    for (std::size_t k = 0; k < state_.creation.classHover.size(); ++k)
        state_.creation.classHover[k] = hover_.value(42, 256 + static_cast<std::int64_t>(k));
    // Built again because classHover has just changed. The hover values sit under window 42 at
    // widget 256 plus the class number, so class 3 is read from 259; these keys must match the
    // ones the creation screen paints with.
    art = modern_->creationClassArt(snapshot, state_, width, height, previewModel_ != nullptr);
    draw(list, quads(true), width, height);
    renderer_.bindSceneRoot(list);
}

void FrontEndDrawing::drawRosterBackground(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                           std::uint32_t width, std::uint32_t height)
{
    if (!modern_)
        return;
    // The stage's lights and rings stand where the characters stand, also while they move.
    state_.carouselKnown = carouselStarted_;
    // Hands the eased offsets to the stage drawing, so it can follow the models in mid-turn
    // instead of jumping to their final places.
    state_.carousel = carousel_;
    modern_->drawRosterStage(screenFrame(list, width, height, 41), snapshot, state_);
    renderer_.bindSceneRoot(list);
}

void FrontEndDrawing::drawRosterInterface(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                          std::uint32_t width, std::uint32_t height)
{
    if (!modern_)
        return;
    const FrontEndScreenArt art = artwork_.art();
    // Set before drawRoster, which receives state_ and so sees whether the icon strip is there in
    // this same frame.
    state_.rosterClassIcons = art.classIconsLoaded;
    modern_->drawRoster(screenFrame(list, width, height, 40), snapshot, state_);
    renderer_.bindSceneRoot(list);
    // The icon is a texture quad and not part of the canvas, so it is drawn separately after the
    // roster, on top of it. It needs both a place from the modern screen and the loaded strip.
    if (const std::optional<ModernFrontEndScreens::RosterClassIcon> icon = modern_->rosterClassIcon();
        icon && art.classIconsLoaded)
    {
        draw(list,
             {OverlayQuad{
                 art.classIcons, icon->x, icon->y, icon->size, icon->size, icon->uv, {1, 1, 1, icon->alpha}}},
             width, height);
        renderer_.bindSceneRoot(list);
        if (!classIconLogged_)
        {
            classIconLogged_ = true;
            // The cell number is the third texture coordinate times 8, rounded to the nearest
            // whole: 0.375 gives 3.
            SessionLogPrintf(
                "character screen: the selected character's class icon drawn (cell %d of the strip)",
                static_cast<int>(icon->uv[2] * 8 + 0.5f));
        }
    }
}

// Keeps each slot's original transform, once, when its model is first seen.
// updateRosterSlotMotions overwrites the model's world every frame, so a later capture would take
// an already moved place as the base. A slot whose model arrives later is captured by a later
// call.
void FrontEndDrawing::prepareCharacterScene()
{
    const SceneResources& scene = renderer_.resources();
    for (std::size_t i = 0; i < baseTransforms_.size(); ++i)
        if (!baseCaptured_[i] && scene.rosterModels[i])
        {
            baseTransforms_[i] = scene.rosterModels[i]->model.world;
            baseCaptured_[i] = true;
        }
}

namespace
{

// The horizontal part of a transform's forward row, normalised.
std::array<float, 2> Forward(const std::array<std::array<float, 4>, 4>& m)
{
    // Row 2 of the matrix is the forward axis, as row 3 is the position. A horizontal part of (3,
    // 4) becomes (0.6, 0.8); one of zero length gives (0, 1), which avoids a division by zero.
    const float x = m[2][0], z = m[2][2];
    const float length = std::sqrt(x * x + z * z);
    return length > 0 ? std::array<float, 2>{x / length, z / length} : std::array<float, 2>{0, 1};
}

} // namespace

// Uses the first captured slot and leaves eye and target as they came when there is none. It reads
// the base, not the model's current world, so the camera stays still while the carousel turns.
void FrontEndDrawing::applyRosterCamera(std::array<float, 3>& eye, std::array<float, 3>& target)
{
    for (std::size_t i = 0; i < baseTransforms_.size(); ++i)
    {
        if (!baseCaptured_[i])
            continue;
        const auto& m = baseTransforms_[i];
        const std::array<float, 2> f = Forward(m);
        // The eye stands 6.6 behind the base along its forward direction and the target 1.4 ahead.
        // For a base at the origin facing (0, 1) that is eye (0, 1.45, -6.6) and target (0, 1.25,
        // 1.4), a slight look downward of 0.2 over 8 units.
        eye = {m[3][0] - 6.6f * f[0], m[3][1] + 1.45f, m[3][2] - 6.6f * f[1]};
        target = {m[3][0] + 1.4f * f[0], m[3][1] + 1.25f, m[3][2] + 1.4f * f[1]};
        return;
    }
}

void FrontEndDrawing::applyCreationCamera(std::array<float, 3>& eye, std::array<float, 3>& target)
{
    float height = 0;
    for (std::size_t i = 0; i < baseTransforms_.size(); ++i)
        if (baseCaptured_[i])
        {
            height = baseTransforms_[i][3][1];
            break;
        }
    // The spot of the selection world where a new character stands, facing the camera.
    const float fx = -1.301f, fz = -0.233f;
    // Normalised so that 5.5 below is a true distance. The direction becomes about (-0.984,
    // -0.176), which puts the eye near x 277.516, z 180.555. Eye and target share the same height,
    // so the view is level.
    const float length = std::sqrt(fx * fx + fz * fz);
    const std::array<float, 2> f{fx / length, fz / length};
    const std::array<float, 3> spot{272.102f, height, 179.585f};
    eye = {spot[0] - 5.5f * f[0], spot[1] + 0.78f, spot[2] - 5.5f * f[1]};
    target = {spot[0], spot[1] + 0.78f, spot[2]};
}

void FrontEndDrawing::drawCreationBackground(platform::gpu::CommandList& list,
                                             const UiFrameSnapshot& snapshot, std::uint32_t width,
                                             std::uint32_t height)
{
    if (!modern_)
        return;
    modern_->drawCreationStage(screenFrame(list, width, height, 43), snapshot, state_);
    renderer_.bindSceneRoot(list);
}

void FrontEndDrawing::updateRosterSlotMotions(const UiFrameSnapshot& snapshot, float dt)
{
    if (!modern_)
        return;
    // Must come before any world transform is written below, or a new model's base would be lost.
    prepareCharacterScene();
    SceneResources& scene = renderer_.editResources();
    std::array<bool, 5> hasModel{};
    for (std::size_t i = 0; i < hasModel.size(); ++i)
        hasModel[i] = scene.rosterModels[i] != nullptr;
    const std::int32_t shown = modern_->shownRosterSlot(snapshot.focusSlot, hasModel);
    // The first pass places everything at once, since there is no earlier position to ease from;
    // reduced motion does so on each pass.
    const bool snap = !carouselStarted_ || state_.reducedMotion;
    // The share of the remaining way covered in this frame, with a time constant of 0.14 s: a dt
    // of 0.016 gives about 0.108.
    const float k = 1.0f - std::exp(-std::max(dt, 0.0f) / 0.14f);
    for (std::size_t i = 0; i < carousel_.size(); ++i)
    {
        // A slot more than 2.5 places from its target jumps instead of easing. One going from 2 to
        // -2 wraps round the ring, a distance of 4, and would otherwise slide across the front
        // through the other characters.
        const auto target = static_cast<float>(modern_->ringOffset(static_cast<std::int32_t>(i), shown));
        float& current = carousel_[i];
        if (snap || std::fabs(target - current) > 2.5f)
            current = target;
        else
            current += (target - current) * k;
        // Checked only after easing, so the offset of an empty slot also stays current for the
        // stage drawing and for a model that arrives later.
        if (!hasModel[i] || !baseCaptured_[i])
            continue;
        const auto& base = baseTransforms_[i];
        const ModernFrontEndScreens::ArcPlace place = modern_->rosterArcPlace(current);
        const std::array<float, 2> f = Forward(base);
        // The horizontal direction at right angles to forward: forward (0, 1) gives (1, 0). A
        // positive facing angle turns the character toward it.
        const std::array<float, 2> right{f[1], -f[0]};
        // The base moved to the origin, turned about the vertical axis, then set on the arc.
        const float c = std::cos(place.facing), s = std::sin(place.facing);
        const std::array<std::array<float, 4>, 4> turn{
            {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
        auto moved = base;
        // The position is cleared before turning; with it left in, the rotation would swing the
        // character round the world's origin instead of its own axis.
        moved[3] = {0, 0, 0, 1};
        auto world = MultiplyMatrices(moved, turn);
        // Computed from the base each frame, so no error builds up over time. With base (10, 2,
        // 5), forward (0, 1) and an arc place of x 1.5, z 0.5 the character stands at (11.5, 2,
        // 5.5); its height never changes.
        world[3] = {base[3][0] + place.x * right[0] + place.z * f[0], base[3][1],
                    base[3][2] + place.x * right[1] + place.z * f[1], 1};
        scene.rosterModels[i]->model.world = world;
    }
    carouselStarted_ = true;
}

} // namespace native
