/*
 * Records into one command list what a world frame draws after its 3D scene. A ScenePassFrame is
 * flattened into a WorldOverlayFrame; RecordWorldOverlaysAndInterface then steps the entity and
 * NPC visuals and runs three stages in a fixed order: effects, scene overlays, interface. The
 * stages meet in state kept by the renderer: effect lists gathered earlier, the scene-depth
 * switch, the interface scale and the status portrait record, which is filled just before the
 * status HUD is drawn and cleared after the HUD. Effects, the finish and Glow disturb root
 * bindings, so the code puts back the root signature or the settings before later draws rely on
 * them.
 */
#include "client/render/world_overlays.h"

#include "client/foundation/session_log.h"
#include "client/render/actor_passes.h"
#include "client/render/companion_drawing.h"
#include "client/render/interface_window_hooks.h"
#include "client/render/local_character_pass.h"
#include "client/render/model_part_effects.h"
#include "client/render/original_glow.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_passes.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/textured_quad.h"
#include "client/render/ui_core_hooks.h"
#include "client/render/world_drawing_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{

namespace
{

using platform::gpu::CommandList;

// A hook left out by the caller draws nothing.
UiCoreHooks gNoUi;
WorldDrawingHooks gNoWorld;
InterfaceWindowHooks gNoWindows;

// Falls back to a shared hook object, so callers can use the result without a null test and
// WorldOverlayServices may leave out each hook on its own.
UiCoreHooks& Ui(const WorldOverlayServices& s)
{
    return s.ui ? *s.ui : gNoUi;
}
WorldDrawingHooks& World(const WorldOverlayServices& s)
{
    return s.world ? *s.world : gNoWorld;
}
InterfaceWindowHooks& Windows(const WorldOverlayServices& s)
{
    return s.windows ? *s.windows : gNoWindows;
}

// Takes the renderer's own heap first and the quad descriptors' scene heap second. With neither
// there is nothing to bind for the interface, so it throws instead of returning a null reference.
platform::gpu::DescriptorHeap& MainHeap(SceneRenderer& renderer)
{
    SceneDeviceResources& gpu = renderer.gpu();
    if (gpu.heap)
        return *gpu.heap;
    if (gpu.quad.descriptors.sceneHeap)
        return *gpu.quad.descriptors.sceneHeap;
    throw std::logic_error("Scene renderer without a descriptor heap");
}

// Writes four floats at offset 24 of root parameter 0, that is constants 24 to 27, then lets the
// renderer set its settings on the same list. RecordWorldInterface later overwrites constants 26
// and 27 with zeros.
void SetFrameRendererSettings(SceneRenderer& renderer, CommandList& list,
                              const std::array<float, 4>& settings)
{
    list.setGraphicsRoot32BitConstants(0, 4, settings.data(), 24);
    renderer.setRendererSettings(list);
}

// Looks the pipeline up at each call, so a pipeline added to the current table takes part from the
// next recorded frame on.
bool HasModernInterfacePipeline(const SceneRenderer& renderer)
{
    return renderer.gpu().pipelines && renderer.gpu().pipelines->current()[kInterfacePipeline] != nullptr;
}

// The effects of a world frame (and the state the effect renderer leaves behind put back).
void RecordWorldEffects(SceneRenderer& renderer, CommandList& list, const SceneFrameTargets& targets,
                        const WorldOverlayFrame& frame)
{
    // Leaving here touches no root state, so the rebinding at the end is not needed either.
    if (targets.eftRenderer == nullptr)
        return;
    // A producer given with the frame goes before the one the targets carry.
    const auto& producer = frame.effectListProducer ? frame.effectListProducer : targets.effectListProducer;
    const PartEffectLists& parts = renderer.actorPass().partEffects;
    // Counted before the early return, so a frame whose sole effects are weapon trails still gets
    // its effect draw.
    const bool trails = !parts.trails.empty() || !parts.privateTrails.empty();
    // A producer keeps the pass going even when all the lists are empty, because it may return
    // batches of its own.
    if (!producer && !trails && renderer.frameState().characterEffects.empty() &&
        renderer.worldOverlayPass().entityEffects.empty())
        return;
    std::vector<EftBatch> entityEffects =
        producer ? producer(BuildEftBillboardFrames(frame.view, frame.eye, frame.target),
                            renderer.worldOverlayPass().entityEffects)
                 : GatherEntityEffects(renderer.worldOverlayPass().entityEffects);
    // The swing trails the drawn players' weapons left this frame, after the other effects.
    AppendSwingTrailBatches(parts, entityEffects);
    // Passing the view marks this as a world draw, which adds the projection scene. The character
    // effects are not passed here: DrawEftEffects takes them from the frame state.
    DrawEftEffects(renderer, list, frame.frameSlot, targets, frame.viewProjection, entityEffects, &frame.view,
                   frame.groundHeights);
    // Drawn: the batches keep their room for the next frame's.
    RecycleEftBatches(entityEffects);
    // The effect renderer uses bindings of its own, and the overlays that follow expect the scene
    // root and this frame's settings.
    renderer.bindSceneRoot(list);
    SetFrameRendererSettings(renderer, list, frame.rendererSettings);
}

// Draws the overlays around the scene finish, which is asked for in one of two places: at the
// start when finishBeforeOverlays is set, otherwise behind the nameplates and companion markers,
// so that those become part of the finished image. Both places write the renderer settings again
// when the finish reports that it ran.
void RecordSceneOverlays(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                         SceneFrameTargets& targets, const WorldOverlayFrame& frame,
                         const WorldOverlayServices& services)
{
    UiCoreHooks& ui = Ui(services);
    // A modern or scene-quality frame's finish puts the world into the frame's image first: the
    // overlays are interface, drawn with the interface's own pipelines onto that image.
    const bool finishedFirst = targets.finishBeforeOverlays && FinishSceneTargets(renderer, list, targets);
    if (finishedFirst)
        SetFrameRendererSettings(renderer, list, frame.rendererSettings);
    ui.drawWorldOverlayItems(list, snapshot);
    // Emptied right after the draw, so items queued for this frame do not come back in the next
    // one.
    ui.clearWorldOverlayItems();
    // The scene's depth is usable for later overlays when the frame has one that the finish
    // leaves in place.
    renderer.frameState().sceneDepthSwitch =
        targets.depthView.ptr != 0 && (!targets.finish || targets.depthShared != 0);
    // The depth switch has to be set before this call, since the hooks can read it from the frame
    // state while they draw. The model is null when no local character is loaded.
    ui.drawCharacterOverlays(list, snapshot, frame.localModel.get());
    ui.drawAnchoredTexts(list, snapshot);
    ui.drawWorldNameplates(list, snapshot);
    DrawCompanionMarkers(renderer, list, frame.width, frame.height);

    if (FinishSceneTargets(renderer, list, targets))
        SetFrameRendererSettings(renderer, list, frame.rendererSettings);

    // Glow comes after the finish, because it works on the output target, and before the
    // depth-tested items and labels, which therefore stay out of it.
    if (targets.glow != nullptr)
    {
        targets.glow->apply(&list, frame.frameSlot, targets.outputTarget, targets.glowQuality,
                            targets.glowScreenKind);
        // Glow draws with its own root signature; the scene's is put back for the overlays after
        // it.
        if (renderer.gpu().rootSignature)
            list.setGraphicsRootSignature(*renderer.gpu().rootSignature);
    }

    // Called even when nothing is queued, because it also ends the validity of the scene-depth
    // switch.
    DrawDepthTestedOverlays(renderer, list, targets, frame.width, frame.height, ui);

    ui.drawDropLabels(list, snapshot);
    World(services).drawFloatingTexts(list, snapshot, frame.clockMs);
    ui.drawScaledTextLayer(list, snapshot);
}

struct ElementStep
{
    InterfaceElement element;
    std::uint8_t instance;
};

using E = InterfaceElement;

// Sizes the arrays that ElementDrawer indexes by element value. GamblingHousePanel must therefore
// keep the highest value of the enumeration; an element numbered above it would index past their
// ends.
constexpr std::size_t kElementCount = static_cast<std::size_t>(E::GamblingHousePanel) + 1;

// Counts the instances of repeated elements as they are drawn. The player's windows named in the
// snapshot's window stack are passed over at their fixed places and drawn together, back to
// front, where `stack` is called: the window the player last raised lies on top, as the pointer
// finds it.
class ElementDrawer
{
  public:
    // Keeps references to the hooks, list and snapshot, which must outlive the drawer. Stack
    // entries outside the enumeration are ignored here and again in stack(), so a bad value in the
    // snapshot cannot index the arrays.
    ElementDrawer(InterfaceWindowHooks& windows, CommandList& list, const UiFrameSnapshot& snapshot,
                  std::uint32_t width, std::uint32_t height)
        : windows_(windows), list_(list), snapshot_(snapshot), width_(width), height_(height)
    {
        for (const std::uint8_t element : snapshot.windowStack)
            if (element < kElementCount)
                stacked_[element] = true;
    }
    // A stacked element is passed over at each of its fixed places. One that has several places,
    // such as TooltipPanels, would be drawn a single time by stack().
    void operator()(E element)
    {
        if (!stacked_[static_cast<std::size_t>(element)])
            drawNow(element);
    }
    void operator()(std::initializer_list<E> elements)
    {
        for (const E e : elements)
            (*this)(e);
    }
    // The first mention of a window decides its place and repeats are dropped: a stack of Dye,
    // CharacterDossier, Dye, Inventory draws Dye, CharacterDossier, Inventory, with Inventory on
    // top.
    void stack()
    {
        std::array<bool, kElementCount> done{};
        for (const std::uint8_t element : snapshot_.windowStack)
            if (element < kElementCount && !done[element])
            {
                done[element] = true;
                drawNow(static_cast<E>(element));
            }
    }

  private:
    // Hands out the instance number and then raises it, so the first draw of an element is
    // instance 0. The counters belong to the drawer, and a new drawer for each HUD starts them
    // over.
    void drawNow(E element)
    {
        windows_.drawElement(element, instances_[static_cast<std::size_t>(element)]++, list_, snapshot_,
                             width_, height_);
    }

    InterfaceWindowHooks& windows_;
    CommandList& list_;
    const UiFrameSnapshot& snapshot_;
    std::uint32_t width_, height_;
    std::array<std::uint8_t, kElementCount> instances_{};
    std::array<bool, kElementCount> stacked_{};
};

// Later draws cover earlier ones, so the order of the calls is the stacking order on screen. It
// also fixes the instance numbers: an element inserted or left out shifts the number of its later
// repeats. Throws when there is no local character, after the hover label and the hint were
// already drawn.
void RecordOriginalHud(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                       SceneFrameTargets& targets, const WorldOverlayFrame& frame,
                       const WorldOverlayServices& services, std::uint32_t width, std::uint32_t height)
{
    ElementDrawer draw(Windows(services), list, snapshot, width, height);
    draw({E::HoverLabel, E::HiddenCharactersHint});

    if (!frame.localModel)
        throw std::runtime_error("Original world status portrait requires the local character");
    // Must be stored before StatusHud is drawn, which is when the window hooks can find it. The
    // record shares ownership of the model, so the model stays alive for as long as the record
    // does.
    renderer.worldOverlayPass().statusPortraitDraw = WorldOverlayPassState::StatusPortraitDraw{
        frame.localModel, frame.localModelHeap, frame.frameSlot, targets.outputTarget, frame.dt};
    renderer.worldOverlayPass().statusPortraitHoverLabel = snapshot.hoverLabelPosition;
    draw(E::StatusHud);

    draw({E::TargetBar, E::OriginalPanel, E::PartyMap, E::EffectBar, E::UnionPanel, E::UnionInfo, E::UnionWindow,
          E::UnionSetup, E::WarningNotice});
    draw({E::ModernHudFirst, E::ModernHudSecond, E::FramedPieceList});
    // Follows the first list directly and takes instance 1, which moves the later FramedPieceList
    // draws up by one number.
    if (renderer.resources().extraHud)
        draw(E::FramedPieceList);
    if (snapshot.serverPanelGroupShown)
        draw(E::ServerPanelGroup);
    // Six draws of the same element, told apart by instances 0 to 5.
    for (int i = 0; i < 6; ++i)
        draw(E::ModernHudElement);
    draw({E::QuestsWindow, E::OnlineReward, E::MainMenuBar});

    draw({E::QuickSlotBars, E::FramedPieceList, E::TooltipPanels, E::CharacterDossier, E::TradeWindow,
          E::PlayerMarket, E::Inventory});
    if (!snapshot.suppressOriginalItemTooltip)
        draw(E::OriginalItemTooltip);
    draw({E::SkillsWindow, E::FramedPieceList, E::BasicActions, E::MapBoard});

    // The HUD text block: the lower 266 rows of the slot's 512-row text texture.
    const float s = std::min({1.0f, static_cast<float>(width) / 512.0f, static_cast<float>(height) / 512.0f});
    // The texture rectangle holds a size and then a start: 266/512 = 0.51953125 high, from 246/512
    // = 0.48046875 down. The scale s shrinks the block on small screens and does not enlarge it:
    // 1600x1200 gives 1 and a 512x266 quad at y 246, while 256 units of width give 0.5 and a
    // 256x133 quad at y 123. Each frame slot has its own descriptor, textA plus the slot.
    DrawTexturedQuad(renderer.gpu().quad, list, renderer.gpu().layout.textA + frame.frameSlot, 0.0f,
                     246.0f * s, 512.0f * s, 266.0f * s, width, height,
                     {1.0f, 0.51953125f, 0.0f, 0.48046875f}, {1, 1, 1, 1}, nullptr, nullptr, 0.0f, false);

    draw({E::ChatWindow, E::TextItems, E::LiveWindow});

    // The player's windows over the HUD and under the NPC's windows and the tooltips (an NPC's
    // shop lies over the bag opened beside it).
    draw.stack();
    if (HasModernInterfacePipeline(renderer))
        draw(E::ModernStyleOriginalWindow);
    // Repeated entries are separate places with their own instance numbers. With nothing stacked,
    // the two TooltipPanels in a row are instances 1 and 2, as 0 went to the one beside the quick
    // slots.
    draw({E::NpcServices,
          E::QuestJournal,
          E::Inspect,
          E::TooltipPanels,
          E::TooltipPanels,
          E::Bank,
          E::AuctionHouse,
          E::Linking,
          E::Enchanting,
          E::TesseraRolls,
          E::ItemCreation,
          E::ItemCreation,
          E::Renewing,
          E::BattlefieldAutomation,
          E::SecondBankView,
          E::WarriorReward,
          E::NpcTransfer,
          E::VarudezCube,
          E::RizudivAdaduv,
          E::ServiceManager,
          E::CapeCustomization,
          E::TooltipPanels,
          E::GuildHouseService,
          E::GuildList});
    draw({E::ListWindow, E::ItemMall, E::GiftBox, E::TooltipPanels, E::DetailedView, E::FramedPieceList,
          E::OriginalWindow});
    draw({E::Community, E::Identity, E::Dye, E::GameHub, E::RewardCenter, E::WeaponSkins, E::LootWheel, E::TooltipPanels, E::InvasionStatus, E::Announcement,
          E::Resurrection});
    // The player menu lies over every window of the game, the options window over it: a press
    // goes to the options window first.
    draw({E::PlayerMenu, E::SettingsWindow});
    // Bypasses the drawer, so the window stack has no influence on it and it lies over the options
    // window.
    DrawStatusHudCorner(snapshot, renderer, list, width, height);
}

} // namespace

// Divides the difference by its length: from (1, 2, 3) to (1, 2, 7) the difference is (0, 0, 4)
// and the result (0, 0, 1).
std::array<float, 3> ViewingDirection(const std::array<float, 3>& eye, const std::array<float, 3>& target)
{
    const std::array<float, 3> d{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Without this, equal points would divide zero by zero.
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    // Plain division would turn an infinite x into not-a-number but leave finite components at 0,
    // a direction that is half valid. All three are set instead. Finite differences whose squares
    // overflow a float, such as 1e20, end here too.
    if (std::isinf(length))
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    return {d[0] / length, d[1] / length, d[2] / length};
}

// Walks the map twice, so ids with bit 31 set come out first and the map's own order holds within
// each group. The batches are copied and the map stays as it was.
std::vector<EftBatch> GatherEntityEffects(const EntityEffectMap& map)
{
    std::vector<EftBatch> out;
    const auto append = [&](const OwnerBatches& entry)
    {
        out.insert(out.end(), entry.before.begin(), entry.before.end());
        out.insert(out.end(), entry.after.begin(), entry.after.end());
    };
    for (const auto& [key, entry] : map)
        if ((key & 0x80000000u) != 0)
            append(entry);
    for (const auto& [key, entry] : map)
        if ((key & 0x80000000u) == 0)
            append(entry);
    return out;
}

void DrawEftEffects(SceneRenderer& renderer, CommandList& list, std::uint32_t frameSlot,
                    const SceneFrameTargets& targets, const std::array<float, 16>& viewProjection,
                    const std::vector<EftBatch>& entityEffects,
                    const std::array<float, 16>* worldView, const GroundHeightSource* groundHeights)
{
    // The character effects come from the frame state, not from an argument, so an empty entity
    // list alone does not stop the draw.
    if (targets.eftRenderer == nullptr ||
        (renderer.frameState().characterEffects.empty() && entityEffects.empty()))
        return;
    EffectDrawParameters parameters;
    parameters.viewProjection = viewProjection;
    // Lives on the stack for the length of the draw call. A renderer that needs it afterwards has
    // to copy it.
    std::optional<EffectProjectionScene> projection;
    if (worldView != nullptr)
    {
        projection.emplace();
        projection->restoreMainTarget = targets.restoreMainTarget;
        // A source that is not ready is passed as null, so the effect renderer has one case to
        // test instead of two.
        projection->groundHeights =
            groundHeights != nullptr && groundHeights->ready() ? groundHeights : nullptr;
        projection->fog = renderer.frameState().fog;
        projection->view = *worldView;
        projection->nearPlane = 0.1f;
        projection->farPlane = renderer.frameState().viewDistance;
    }
    targets.eftRenderer->draw(list, frameSlot, renderer.frameState().characterEffects, entityEffects,
                              parameters, renderer.gpu().pipelineKey, projection ? &*projection : nullptr);
}

void DrawCharacterSceneEffects(SceneRenderer& renderer, CommandList& list, std::uint32_t frameSlot,
                               const SceneFrameTargets& targets)
{
    SceneFrameState& state = renderer.frameState();
    // Runs before the tests below, so the parts' batches join the frame state even when no effect
    // runtime draws them.
    renderer.actorPass().partEffects.appendBatches(state.characterEffects);
    if (targets.eftRenderer == nullptr || state.characterEffects.empty())
        return;
    // Neither view nor ground heights are given, so these effects are drawn without a projection
    // scene.
    DrawEftEffects(renderer, list, frameSlot, targets, state.viewProjection, {}, nullptr, nullptr);
    renderer.bindSceneRoot(list);
    SetFrameRendererSettings(renderer, list, state.frameRendererSettings);
    LocalCharacterPassState& pass = renderer.localCharacterPass();
    // Remembers just the last logged slot, which keeps a steady focus from logging each frame.
    // Moving the focus to another slot and back logs the first slot again.
    if (pass.effectsLoggedSlot != pass.focusSlot)
    {
        pass.effectsLoggedSlot = pass.focusSlot;
        SessionLogPrintf("character screen: slot %d character's effects drawn (%zu batches)", pass.focusSlot,
                         state.characterEffects.size());
    }
}

void DrawDepthTestedOverlays(SceneRenderer& renderer, CommandList& list, const SceneFrameTargets& targets,
                             std::uint32_t width, std::uint32_t height, UiCoreHooks& ui)
{
    // Cleared before the early return, so later draws find the switch off whether or not items are
    // queued.
    renderer.frameState().sceneDepthSwitch = false;
    if (!ui.hasDepthTestedItems())
        return;
    list.omSetRenderTargets(1, &targets.outputTarget, &targets.depthView);
    const platform::gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    list.rsSetViewports(1, &viewport);
    const platform::gpu::Rect scissor{0, 0, static_cast<std::int32_t>(width),
                                      static_cast<std::int32_t>(height)};
    list.rsSetScissorRects(1, &scissor);
    renderer.bindSceneRoot(list);
    ui.drawDepthTestedItems(list);
    // With Glow, what follows is drawn without a depth view. Otherwise the target and depth bound
    // above stay in place.
    if (targets.glow != nullptr)
        list.omSetRenderTargets(1, &targets.outputTarget, nullptr);
}

// Chooses one of three forms: the staged overlay alone, the settings window with the status
// corner, or the whole original HUD. The last two end with the gambling house.
void RecordWorldInterface(SceneRenderer& renderer, CommandList& list, const UiFrameSnapshot& snapshot,
                          SceneFrameTargets& targets, const WorldOverlayFrame& frame,
                          const WorldOverlayServices& services)
{
    // The interface is laid out in logical units: 1600x1200 pixels at scale 2 become 800x600.
    // Everything drawn below gets these extents, not the pixel size.
    const std::uint32_t width = LogicalExtent(frame.width, renderer.frameState().interfaceScale);
    const std::uint32_t height = LogicalExtent(frame.height, renderer.frameState().interfaceScale);
    const float noEnvironment[2] = {0.0f, 0.0f};
    // Zeroes constants 26 and 27, the last two of the four renderer settings at 24, and leaves the
    // first two as they are.
    list.setGraphicsRoot32BitConstants(0, 2, noEnvironment, 26);
    BindSceneDescriptors(renderer.gpu().quad.descriptors, list, MainHeap(renderer));

    if (snapshot.stagedPresentationActive)
    {
        // Returns before the gambling house too, so nothing else of the interface lies over the
        // staged overlay.
        World(services).drawStagedOverlay(list, snapshot, width, height);
        return;
    }
    // The gambling house's panel and its black overlay lie over everything else.
    const auto gamblingHouse = [&]
    {
        // The black overlay can still be showing while the panel itself is hidden, so either one
        // asks for the draw.
        if (snapshot.gamblingPanel.visible || snapshot.gamblingPanel.overlay > 0.0f)
            Windows(services).drawElement(InterfaceElement::GamblingHousePanel, 0, list, snapshot, width, height);
    };
    // No portrait is drawn on this path, so it works without a local character.
    if (!snapshot.originalHudShown)
    {
        Windows(services).drawElement(InterfaceElement::SettingsWindow, 0, list, snapshot, width, height);
        DrawStatusHudCorner(snapshot, renderer, list, width, height);
        gamblingHouse();
        return;
    }
    // Windows may throw in the middle of the HUD. The portrait record is dropped before the
    // exception goes on, so it does not keep the model alive or reach a later frame.
    try
    {
        RecordOriginalHud(renderer, list, snapshot, targets, frame, services, width, height);
    }
    catch (...)
    {
        renderer.worldOverlayPass().statusPortraitDraw.reset();
        throw;
    }
    renderer.worldOverlayPass().statusPortraitDraw.reset();
    renderer.worldOverlayPass().statusPortraitHoverLabel = {};
    gamblingHouse();
}

void RecordWorldOverlaysAndInterface(SceneRenderer& renderer, CommandList& list,
                                     const UiFrameSnapshot& snapshot, SceneFrameTargets& targets,
                                     const WorldOverlayFrame& frame, const WorldOverlayServices& services)
{
    // One step serves both hooks. The lighting and ground heights are plain pointers that the step
    // does not own.
    EntityVisualStep step;
    step.dt = frame.dt;
    step.clockMs = frame.clockMs;
    step.playerPosition = snapshot.localPlayer.position;
    step.viewDirection = ViewingDirection(frame.eye, frame.target);
    step.lighting = &renderer.frameState().lightingRecord;
    step.groundHeights = frame.groundHeights;
    // Both calls come before any recording of effects and overlays, which therefore follow this
    // frame's movement and not the last one's.
    World(services).advanceEntityVisuals(snapshot, step);
    World(services).advanceNpcVisuals(snapshot, step);

    RecordWorldEffects(renderer, list, targets, frame);
    RecordSceneOverlays(renderer, list, snapshot, targets, frame, services);
    RecordWorldInterface(renderer, list, snapshot, targets, frame, services);
}

// Leaves effectListProducer empty, so the effect pass falls back to the producer carried by the
// targets.
WorldOverlayFrame WorldOverlayFrameOf(SceneRenderer& renderer, const ScenePassFrame& frame)
{
    WorldOverlayFrame out;
    out.frameSlot = frame.frameSlot;
    out.width = frame.width;
    out.height = frame.height;
    out.dt = frame.dt;
    out.clockMs = frame.milliseconds;
    out.eye = frame.eye;
    out.target = frame.target;
    // Flattens the matrices row by row: view[3][1] lands at index 3 * 4 + 1 = 13.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            out.view[r * 4 + c] = frame.view[r][c];
            out.viewProjection[r * 4 + c] = frame.viewProjection[r][c];
        }
    out.rendererSettings = renderer.frameState().frameRendererSettings;
    out.groundHeights =
        renderer.frameState().passHooks ? renderer.frameState().passHooks->groundHeights(renderer) : nullptr;
    out.localModel = renderer.localCharacterPass().characterModels[0];
    // A model's own descriptor heap goes before the renderer's main one. Without a model the heap
    // stays null.
    if (out.localModel)
        out.localModelHeap =
            out.localModel->heap != nullptr ? out.localModel->heap : renderer.gpu().heap.get();
    return out;
}

// The temporary frame lasts for the whole call, and its shared pointer holds the local model while
// the list is recorded.
void DrawWorldOverlaysAndInterface(SceneRenderer& renderer, CommandList& list,
                                   const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                   SceneFrameTargets& targets, const WorldOverlayServices& services)
{
    RecordWorldOverlaysAndInterface(renderer, list, snapshot, targets, WorldOverlayFrameOf(renderer, frame),
                                    services);
}

} // namespace native
