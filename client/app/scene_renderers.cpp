#include "client/app/scene_renderers.h"

#include "client/app/frame_presenter.h"
#include "client/ui/modern/windows/world_motion_hooks.h"
#include "client/foundation/session_log.h"
#include "client/net/character_roster.h"
#include "client/render/dealer_models.h"
#include "client/render/character_cloak.h"
#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/front_end_roster_models.h"
#include "client/render/local_character_pass.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_passes.h"
#include "client/render/modern_world_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/world_loading_image.h"
#include "client/render/world_picking.h"
#include "client/ui/front_end_draw_host.h"
#include "client/render/scene_frame_state.h"
#include "client/ui/dialogs/dialog_windows.h"
#include "client/ui/front_end_steps.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/ui_core_pass_hooks.h"
#include "client/world/actor_motion.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/character_assembly.h"
#include "client/world/character_attachments.h"
#include "client/world/character_placement.h"
#include "client/world/character_select_scene.h"
#include "client/world/entity_model.h"
#include "client/world/ladders.h"
#include "client/world/roster_assembly.h"
#include "client/world/world_entry_own_model.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace native
{

namespace
{

// Frees a texture's texels (every level), keeping its size and format.
void ReleaseTexels(TextureImage& texture)
{
    std::vector<std::uint8_t>().swap(texture.base.bytes);
    std::vector<TextureMip>().swap(texture.mips);
    std::vector<TextureMip>().swap(texture.cookedMips);
}

// The build hands each scene texture back once the GPU holds it, so that at most one decoded
// picture beside its GPU copy is alive at a time.
SceneRendererServices ReleasingSceneTexels(WorldScene& scene, SceneRendererServices services = {})
{
    services.sceneTextureUploaded = [&scene](std::size_t index) { ReleaseTexels(scene.textures.at(index)); };
    return services;
}

// A box from (x0, y0, z0) to (x1, y1, z1) as 24 vertices and 36 indices; the texture's v runs
// from the top of the box (0) to its bottom (1) on the sides.
void AddBox(StaticScenePart& part, float x0, float y0, float z0, float x1, float y1, float z1, float vTop,
            float vBottom)
{
    const auto face = [&](std::array<std::array<float, 3>, 4> corners, std::array<float, 4> v)
    {
        const auto first = static_cast<std::uint32_t>(part.vertices.size());
        for (std::size_t i = 0; i < 4; ++i)
            part.vertices.push_back({corners[i][0], corners[i][1], corners[i][2], 0xFFFFFFFF,
                                     i == 1 || i == 2 ? 1.0f : 0.0f, v[i]});
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            part.indices.push_back(first + k);
    };
    const std::array<float, 4> side{vTop, vTop, vBottom, vBottom};
    face({{{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}}, side);
    face({{{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}}}, side);
    face({{{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}}}, side);
    face({{{x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}}}, side);
    face({{{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}, {vTop, vTop, vTop, vTop});
    face({{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {vBottom, vBottom, vBottom, vBottom});
}

// A plain standing figure about 1.8 units tall, centred on its feet: legs, body, head.
StaticScenePart StandingFigure()
{
    StaticScenePart part;
    AddBox(part, -0.2f, 0.0f, -0.12f, -0.04f, 0.85f, 0.12f, 0.55f, 1.0f);
    AddBox(part, 0.04f, 0.0f, -0.12f, 0.2f, 0.85f, 0.12f, 0.55f, 1.0f);
    AddBox(part, -0.26f, 0.85f, -0.15f, 0.26f, 1.5f, 0.15f, 0.2f, 0.55f);
    AddBox(part, -0.12f, 1.52f, -0.12f, 0.12f, 1.8f, 0.12f, 0.0f, 0.2f);
    return part;
}

} // namespace

CharacterModelData StandInCharacterModel()
{
    CharacterModelData model;
    model.parts = {StandingFigure()};
    model.partTextures = {1};
    return model;
}

CharacterSelectScene CharacterScreenRoster(const CharacterRoster& roster, bool ostrelLayout)
{
    CharacterSelectScene scene;
    scene.ostrelLayout = ostrelLayout;
    // Texture 0 stands for every artwork table entry (the front-end drawing loads the screens'
    // own artwork); texture 1 shades the figures from a light top to a darker foot.
    scene.textures.push_back(RgbaTextureImage(1, 1, {0, 0, 0, 0}));
    std::vector<std::uint8_t> shade;
    for (int row = 0; row < 8; ++row)
    {
        const auto level = static_cast<std::uint8_t>(214 - row * 14);
        shade.insert(shade.end(), {level, static_cast<std::uint8_t>(level - 12),
                                   static_cast<std::uint8_t>(level - 30), 255});
    }
    scene.textures.push_back(RgbaTextureImage(1, 8, std::move(shade)));
    const CharacterModelData figure = StandInCharacterModel();
    for (std::size_t slot = 0; slot < kRosterSlotCount && slot < roster.slots.size(); ++slot)
    {
        if (!roster.slots[slot].occupied())
            continue;
        scene.slots[slot].holdsCharacter = true;
        scene.slots[slot].model = figure;
    }
    return scene;
}

float SelectionGroundHeight(const WorldScene& world)
{
    if (!world.terrainField.present)
        return 0;
    try
    {
        return SampleGroundHeight(FieldHeightGrid(world.terrainField.heights, world.terrainField.size),
                                  kSelectionSpotX, kSelectionSpotZ);
    }
    catch (const std::runtime_error&)
    {
        // A selection world too small for the spot: the characters stand at height 0.
        return 0.0f;
    }
}

void GiveStandInLocalModel(SceneRenderer& renderer)
{
    std::shared_ptr<UploadedCharacterModel>& local = renderer.localCharacterPass().characterModels[0];
    if (!renderer.resources().world || local)
        return;
    // Until the world is given the character's own assembled model, the plain standing figure
    // stands for it (drawn in the renderer's white texture), so the world shows the own
    // character and the status HUD has a face to portray.
    CharacterModelData figure = StandInCharacterModel();
    figure.partTextures = {0};
    RosterStandInModels upload(0.0f);
    local = upload.uploadCharacterModel(renderer, figure, renderer.gpu().layout.white, 1);
    local->model.material = 0.5f; // lit as the roster draws its figures, not at full white
}

ApplicationScenes::ApplicationScenes(WorldScene& loginScene)
    : loginScene_(loginScene), loginDrawing_(std::make_unique<FrontEndDrawingHost>()),
      sceneDrawing_(std::make_unique<FrontEndDrawingHost>()), worldHooks_(std::make_unique<WorldMotionHooks>()),
      characterHooks_(std::make_unique<CharacterScreenPassHooks>())
{
}

std::unique_ptr<ModernToolkit> ApplicationScenes::newToolkit(platform::gpu::Device& device) const
{
    return modernInterface_ ? std::make_unique<ModernToolkit>(device) : nullptr;
}

SceneRendererServices ApplicationScenes::WithToolkit(SceneRendererServices services, ModernToolkit* toolkit)
{
    services.modernInterface = toolkit;
    return services;
}

ModernToolkit* ApplicationScenes::interfaceToolkit(const SceneRenderer& renderer) const
{
    if (loginRenderer.get() == &renderer)
        return loginToolkit_.get();
    if (sceneRenderer.get() == &renderer)
        return sceneToolkit_.get();
    return nullptr;
}

ApplicationScenes::~ApplicationScenes()
{
    if (device_ && (loginRenderer || sceneRenderer))
    {
        try
        {
            drain_();
        }
        catch (...)
        {
            // The queue cannot be waited for: the GPU may still read these objects.
            abandon();
        }
    }
}

void ApplicationScenes::attach(FramePresenter& presenter)
{
    platform::gpu::Device* device = presenter.device();
    if (!device)
        return;
    if (loginRenderer)
        throw std::logic_error("The login renderer is built once");
    loginToolkit_ = newToolkit(*device);
    SceneRendererServices services = WithToolkit(
        ReleasingSceneTexels(loginScene_, preparedText_ ? *preparedText_ : SceneRendererServices{}),
        loginToolkit_.get());
    preparedText_.reset();
    // What the login screen's first frame draws with, in its order: the start-up artwork, the
    // scene behind the screen; the screen's artwork draws with the first again.
    services.earlyPipelines = {kSmoothOverlayPipeline, kLoginScenePipeline};
    loginRenderer = SceneRenderer::create(*device, loginScene_, nullptr, services);
    loginRenderer->frameState().loadLaterPicture = laterPictures_.read;
    loginRenderer->frameState().laterPictureDiagnostic = laterPictures_.diagnostic;
    // The decoded pictures the build let go are given back once the first frame is shown
    // (CompactProcessHeap), not on the way to it.
    device_ = device;
    drain_ = [&presenter] { presenter.drainGpuQueue(); };
    if (frontEndHooks_.attach)
        frontEndHooks_.attach(*loginDrawing_, *loginRenderer, nullptr);
}

void ApplicationScenes::prepareTextSurface()
{
    if (loginRenderer || preparedText_)
        return;
    auto services = std::make_unique<SceneRendererServices>();
    PrepareTextSurface(*services, loginScene_.statusHud.has_value());
    preparedText_ = std::move(services);
}

void ApplicationScenes::collectSceneStatistics()
{
    // The statistics are running totals: a renderer is collected once.
    if (!sceneRenderer || !collectStatistics || statisticsCollected_)
        return;
    statisticsCollected_ = true;
    collectStatistics(*sceneRenderer, sceneRenderer->frameState().passHooks == worldHooks_.get());
}

void ApplicationScenes::drawFrontEndWith(FrontEndDrawingHooks hooks)
{
    frontEndHooks_ = std::move(hooks);
}

void ApplicationScenes::beginFrontEndFrame(const FrontEndDrawState& state)
{
    loginDrawing_->beginFrame(state);
    sceneDrawing_->beginFrame(state);
}

void ApplicationScenes::replaceSceneRenderer(std::unique_ptr<SceneRenderer> renderer, bool drawFrontEnd,
                                             std::unique_ptr<ModernToolkit> toolkit)
{
    if (sceneRenderer || renderer)
        drain_();
    if (sceneRenderer)
        collectSceneStatistics();
    sceneDrawing_->detach();
    if (sceneRenderer)
    {
        worldHooks_->forget(*sceneRenderer);
        characterHooks_->forget(*sceneRenderer);
    }
    worldFigure_.reset();
    dropPlayerFigures();
    sceneRenderer = std::move(renderer);
    statisticsCollected_ = false;
    // The old renderer told its toolkit it went; the new one's takes its place.
    sceneToolkit_ = std::move(toolkit);
    if (sceneRenderer && drawFrontEnd && frontEndHooks_.attach)
        frontEndHooks_.attach(*sceneDrawing_, *sceneRenderer, characters_.get());
}

void ApplicationScenes::drainGpuQueue()
{
    if (drain_)
        drain_();
}

void ApplicationScenes::loadLoadingImage(const TextureImage& image)
{
    // The loading screen is the login renderer's, whichever renderer draws the scene behind it.
    if (loginRenderer)
        LoadWorldLoadingImage(*loginRenderer, image);
}

void ApplicationScenes::installScene(WorldScene& scene, const CharacterSelectScene* roster, std::size_t localSlot)
{
    if (!device_)
        throw std::runtime_error("The scene renderer needs the renderer's device");
    // The new renderer is built before the old one goes, so a failure keeps what is drawn. The
    // world's renderer carries the front-end drawing for the boxes shown over the world (the
    // leave countdown and its Cancel).
    // The world's original-layout windows draw in the modern look whichever look the front end
    // has, so the world renderer always carries the interface toolkit.
    auto toolkit = std::make_unique<ModernToolkit>(*device_);
    SceneRendererServices services = WithToolkit(ReleasingSceneTexels(scene), toolkit.get());
    static StatusPortraitTargetHooks portraitTargets;
    services.dialogs = &portraitTargets;
    // A converted world's modern terrain and objects are built with the renderer.
    static ModernWorldBuildHooks modernWorld;
    services.world = &modernWorld;
    std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*device_, scene, roster, services);
    renderer->frameState().passHooks = worldHooks_.get();
    SceneRenderer& installed = *renderer;
    replaceSceneRenderer(std::move(renderer), true, std::move(toolkit));
    // The own model asked for in the scene before is not built into this one.
    ownWaiting_.reset();
    ownBuildingStale_ = ownBuilding_.valid();
    // The entering character's assembled model is the own character (the world places it each
    // frame); without one the plain figure stands in.
    if (roster != nullptr)
        placeAssembledCharacters(installed, 0.0f);
    std::unique_ptr<UploadedCharacterModel>& entering = installed.editResources().rosterModels.at(localSlot);
    ownAssembled_ = roster != nullptr && entering != nullptr && characters_ != nullptr &&
                    localSlot < characters_->characters.size() &&
                    characters_->characters[localSlot].has_value();
    if (ownAssembled_)
        installed.localCharacterPass().characterModels[0] = std::move(entering);
    GiveStandInLocalModel(installed);
    worldHooks_->follow(installed, scene);
    // No heap compaction here: the scene's pictures were handed back one by one as they reached
    // the GPU, and after a stay in the world the heap holds so many freed blocks that giving
    // their pages back walked them all on this thread for seconds to minutes.
}

void ApplicationScenes::useDealerModels(const std::vector<std::optional<EntityModel>>& models)
{
    if (sceneRenderer)
        ReplaceDealerModels(*sceneRenderer, models);
}

void ApplicationScenes::useItemIconTable(std::shared_ptr<const ItemIconTable> table)
{
    worldHooks_->useItemIconTable(std::move(table));
}

void ApplicationScenes::useMessageText(std::function<std::u16string(std::uint32_t)> text)
{
    messageText_ = std::move(text);
    worldHooks_->useMessageText(messageText_);
}

void ApplicationScenes::showLoginScene()
{
    followed_ = nullptr;
    if (sceneRenderer)
        replaceSceneRenderer(nullptr, false);
}

std::string ApplicationScenes::followCharacterWorld(const CharacterSelectBackground* background)
{
    if (background == followed_)
        return {};
    if (!background)
    {
        showLoginScene();
        return {};
    }
    followed_ = background;
    const WorldScene* world = background->worldScene();
    if (!world)
    {
        // Nothing of an earlier background is drawn for this one.
        if (sceneRenderer)
            replaceSceneRenderer(nullptr, false);
        return {};
    }
    if (!device_)
        return {};
    try
    {
        const CharacterSelectScene* roster = background->rosterScene();
        RosterStandInModels models(roster ? SelectionGroundHeight(*world) : 0.0f);
        // The options window over the roster (the renderer settings of the window menu too)
        // draws in the modern look whichever look the front end has, as the world's windows do,
        // so the character screen's renderer always carries the interface toolkit.
        auto toolkit = std::make_unique<ModernToolkit>(*device_);
        SceneRendererServices services;
        services.world = &models;
        services.modernInterface = toolkit.get();
        std::unique_ptr<SceneRenderer> renderer = SceneRenderer::create(*device_, *world, roster, services);
        renderer->frameState().characterSceneReady = roster != nullptr;
        renderer->frameState().passHooks = characterHooks_.get();
        characters_ = roster != nullptr ? background->characterScene() : nullptr;
        if (roster != nullptr)
            placeAssembledCharacters(*renderer, SelectionGroundHeight(*world));
        SceneRenderer& made = *renderer;
        replaceSceneRenderer(std::move(renderer), true, std::move(toolkit));
        // The options window's guide draws its pictures from the selection scene's artwork.
        if (FrontEndDrawing* drawing = sceneDrawing_->drawing(); drawing && !drawing->artwork().optionsPictures().empty())
        {
            OriginalInterfaceTextures textures;
            textures.loaded = true;
            textures.pictures = drawing->artwork().optionsPictures();
            const std::size_t count = textures.pictures.size();
            characterHooks_->useInterfaceTextures(made, std::move(textures));
            SessionLogPrintf("character screen: the options window's %zu pictures come from the selection scene", count);
        }
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

bool ApplicationScenes::drawFrame(platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t slot, SceneFrameTargets& targets,
                                  const UiFrameSnapshot& snapshot, bool saveId, bool secondSceneShown)
{
    const bool second = secondSceneShown && sceneRenderer;
    SceneRenderer* chosen = second ? sceneRenderer.get() : loginRenderer.get();
    if (chosen)
        DrawScene(*chosen, list, width, height, saveId, snapshot, slot, targets);
    return second;
}

void ApplicationScenes::placeAssembledCharacters(SceneRenderer& renderer, float groundHeight)
{
    if (!characters_)
        return;
    std::size_t placed = 0;
    for (std::size_t slot = 0; slot < characters_->characters.size(); ++slot)
    {
        const auto& character = characters_->characters[slot];
        if (!character)
            continue;
        try
        {
            renderer.editResources().rosterModels[slot] = UploadPlayerCharacter(
                renderer, *characters_, slot, PlaceSelectionCharacter(groundHeight, character->bodySize));
            applySlotDye(renderer, slot);
            ++placed;
        }
        catch (const std::exception& failure)
        {
            // The slot keeps its plain figure.
            SessionLogPrintf("character screen: slot %zu stands as a plain figure: %s", slot, failure.what());
        }
    }
    SessionLogPrintf("%s: %zu roster characters drawn assembled", renderer.resources().world ? "world" : "character screen",
                     placed);
}

void ApplicationScenes::setCreationPreviewCharacter(const CharacterScene& character,
                                                    const std::array<std::uint8_t, 3>& identity)
{
    FrontEndDrawing* drawing = sceneDrawing_->drawing();
    if (!sceneRenderer || !drawing || !sceneRenderer->resources().hasRoster || !character.characters[0])
        return;
    try
    {
        // The drawing places it on the spot the roster stands on.
        drawing->setCreationPreviewModel(UploadPlayerCharacter(*sceneRenderer, character, 0, kIdentityMatrix4),
                                         identity);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("character screen: the creation preview is not shown: %s", failure.what());
    }
}

void ApplicationScenes::setSelectionSlotDye(std::size_t slot,
                                            const std::array<std::array<std::uint32_t, 3>, 17>& colours,
                                            std::uint32_t value)
{
    if (slot >= slotDyes_.size())
        return;
    slotDyes_[slot] = SlotDye{colours, value};
    if (sceneRenderer && sceneRenderer->resources().hasRoster)
        applySlotDye(*sceneRenderer, slot);
}

void ApplicationScenes::applySlotDye(SceneRenderer& renderer, std::size_t slot) const
{
    if (slot >= slotDyes_.size() || !slotDyes_[slot])
        return;
    DyeRecord dye{};
    for (std::size_t k = 0; k < dye.size(); ++k)
        dye[k].words = slotDyes_[slot]->colours[k];
    SetSelectionSlotDye(renderer, slot, dye, slotDyes_[slot]->value);
}

bool ApplicationScenes::hitTestCharacterModel(int x, int y, int clientWidth, int clientHeight,
                                              std::int32_t slot) const
{
    if (!sceneRenderer || !characters_)
        return false;
    try
    {
        return PickSelectionCharacter(*sceneRenderer, *characters_, x, y, clientWidth, clientHeight, slot);
    }
    catch (const std::exception& failure)
    {
        SessionLogPrintf("character screen: the character of slot %d cannot be picked: %s", slot, failure.what());
        return false;
    }
}

void ApplicationScenes::clearCreationPreviewModel()
{
    if (FrontEndDrawing* drawing = sceneDrawing_->drawing())
        drawing->clearCreationPreviewModel();
}

namespace
{

using FigureKey = std::pair<std::uint8_t, std::uint32_t>;

FigureKey KeyOf(const WorldFigure& figure)
{
    return {figure.kind, figure.id};
}

// The entry of the key in a map walked in key order: the cursor moves forward to the first entry
// not before the key (a key behind the cursor seeks it afresh); end when the map lacks the key.
template <class Map>
typename Map::iterator SeekEntry(Map& map, typename Map::iterator& cursor, const typename Map::key_type& key)
{
    if (cursor != map.begin() && !(std::prev(cursor)->first < key))
        cursor = map.lower_bound(key);
    while (cursor != map.end() && cursor->first < key)
        ++cursor;
    return cursor != map.end() && cursor->first == key ? cursor : map.end();
}

} // namespace

std::uint32_t ClipMotion(const CharacterActionTable& table, std::uint32_t motion, std::uint32_t idle)
{
    const auto& rows = table.rows;
    if (rows.contains(static_cast<std::int32_t>(motion)))
        return motion;
    return rows.contains(static_cast<std::int32_t>(idle)) ? idle : static_cast<std::uint32_t>(rows.begin()->first);
}

void ApplicationScenes::showWorldFigures(const std::vector<WorldFigure>& figures)
{
    collectOwnCharacter();
    if (!sceneRenderer || !sceneRenderer->resources().world || !sceneRenderer->resources().hasRoster)
        return;
    if (!worldFigure_)
    {
        RosterStandInModels upload(0.0f);
        const LoginHeapLayout& layout = sceneRenderer->gpu().layout;
        worldFigure_ = upload.uploadCharacterModel(*sceneRenderer, StandInCharacterModel(), layout.rosterBase,
                                                   layout.rosterTextures);
    }
    NearbyActorPassState& actors = sceneRenderer->actorPass();
    NearbyEntityMap& entities = actors.nearbyEntities;
    // The builds of players who left count until they end.
    std::erase_if(leftPlayerBuilds_, [](const auto& building)
                  { return building.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    shownPlayerIds_.clear();
    // The figures are walked in key order (the world hands them so; others are put in order, the
    // first of a key counting), and with them every map kept by kind and id: the shown entities,
    // the players' figures, mounts and dyes and the clips chosen last frame.
    const std::size_t count = figures.size();
    bool ordered = true;
    for (std::size_t i = 1; i < count && ordered; ++i)
        ordered = KeyOf(figures[i - 1]) < KeyOf(figures[i]);
    figureOrder_.clear();
    if (!ordered)
    {
        for (std::size_t i = 0; i < count; ++i)
            figureOrder_.push_back(i);
        std::stable_sort(figureOrder_.begin(), figureOrder_.end(),
                         [&](std::size_t a, std::size_t b) { return KeyOf(figures[a]) < KeyOf(figures[b]); });
    }
    auto entityAt = entities.begin();
    auto modelAt = actors.entityModels.begin();
    auto playerAt = playerFigures_.begin();
    auto mountAt = actors.mounts.entries.begin();
    auto dyeAt = actors.dyeRecords.begin();
    std::size_t clipAt = 0;
    nextFigureClips_.clear();
    figureClock_ = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i)
    {
        const WorldFigure& figure = ordered ? figures[i] : figures[figureOrder_[i]];
        const FigureKey key = KeyOf(figure);
        if (i > 0 && key == KeyOf(ordered ? figures[i - 1] : figures[figureOrder_[i - 1]]))
            continue;
        // Other players go with the NPCs: one upright figure each, placed where the world says.
        // A figure already shown keeps its entry; those passed over are gone.
        while (entityAt != entities.end() && entityAt->first < key)
            entityAt = entities.erase(entityAt);
        if (entityAt == entities.end() || entityAt->first != key)
            entityAt = entities.emplace_hint(entityAt, key, RenderedEntity{});
        RenderedEntity& entity = (entityAt++)->second;
        // The clip chosen for the figure last frame, chosen again only when its model's actions or
        // the motion asked for change.
        while (clipAt < figureClips_.size() && figureClips_[clipAt].key < key)
            ++clipAt;
        FigureClip clip;
        if (clipAt < figureClips_.size() && figureClips_[clipAt].key == key)
            clip = std::move(figureClips_[clipAt++]);
        clip.key = key;
        // The model the entity showed last frame, which it has held since: the same model, whose
        // clip was chosen then (its record and actions are not read again for it).
        const auto keeps = [&clip, &entity](const std::shared_ptr<UploadedCharacterModel>& shown)
        { return clip.model == shown.get() && entity.model == shown; };
        const auto choose = [&clip, &keeps](const std::shared_ptr<UploadedCharacterModel>& shown,
                                            std::uint32_t motion, std::uint32_t idle)
        {
            if (keeps(shown) && clip.asked == motion)
                return;
            const std::shared_ptr<const CharacterActionTable>& actions = shown->actions;
            if (clip.actions != actions || clip.asked != motion)
            {
                clip.actions = actions;
                clip.asked = motion;
                clip.motion = ClipMotion(*actions, motion, idle);
                clip.length = static_cast<float>(actions->rows.at(static_cast<std::int32_t>(clip.motion)).lastFrame()) +
                              1.0f;
            }
            clip.model = shown.get();
        };
        entity.placement = {{figure.position[0], figure.position[1], figure.position[2]}, figure.facing};
        if (figure.kind != 0)
            entity.navigation = entity.placement;
        entity.motion.pending = {};
        entity.modelHeight = 2.0f;
        entity.nameHeight = figure.nameHeight;
        entity.removed = false;
        entity.hidden = false;
        entity.riderJump = figure.kind == 2 && figure.jumping;
        // The uploaded model of a monster or NPC, read in place: a figure that keeps its model
        // leaves the model's count alone.
        const std::shared_ptr<UploadedCharacterModel>* model = nullptr;
        bool assembled = false;
        if (figure.kind == 2)
        {
            shownPlayerIds_.push_back(figure.id);
            PlayerFigure* drawnPlayer = nullptr;
            if (figure.looks && playerData_)
            {
                playerAt = SeekEntry(playerFigures_, playerAt, figure.id) != playerFigures_.end()
                               ? playerAt
                               : playerFigures_.insert(playerAt, figure.id, PlayerFigure{});
                drawnPlayer = &playerAt->second;
            }
            if (const std::shared_ptr<UploadedCharacterModel>* shown =
                    drawnPlayer ? playerFigureModel(figure, *drawnPlayer) : nullptr)
            {
                // An assembled player shows the motion of its state and the weapon in its main
                // hand (or lies dead), its clip running on its own clock. Outside its combat
                // stance its weapons rest on its body where they have a place there.
                assembled = true;
                const std::shared_ptr<UploadedCharacterModel>& player = *shown;
                // The model's clips, read only when a new action asks for them.
                const auto rows = [&player]() -> const auto&
                {
                    return player->actions->rows;
                };
                PlayerFigure& drawn = *drawnPlayer;
                // One reading of the clock serves every player of the frame.
                const std::chrono::steady_clock::time_point now = figureClock_;
                // Attacks from before it was first drawn do not count.
                if (drawn.attacks && figure.attacks != *drawn.attacks)
                    drawn.lastAttack = now;
                drawn.attacks = figure.attacks;
                NearbyPlayerBaseInputs state;
                state.moving = figure.moving;
                state.walking = figure.walking;
                state.way = figure.way;
                state.mainHandType = figure.looks->itemType(5);
                // A rider sits its mount: the riding motions (or its idle one where it has none),
                // never its own walk or run.
                state.mounted = SeekEntry(actors.mounts.entries, mountAt, figure.id) != actors.mounts.entries.end();
                if (drawn.lastAttack)
                    state.sinceLastAttackMs = static_cast<std::uint32_t>(std::min<std::int64_t>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - *drawn.lastAttack).count(),
                        0xFFFFFFFF));
                player->model.weaponsSheathed = !InCombatStanceWindow(state.sinceLastAttackMs);
                // A newly recorded action plays once from its start (actions from before it was
                // first drawn do not count), where the model has its clip.
                if (drawn.actionRevision && figure.actionRevision != *drawn.actionRevision &&
                    rows().contains(static_cast<std::int32_t>(figure.action)))
                {
                    drawn.action = figure.action;
                    drawn.actionRate = 30.0f;
                    drawn.actionStart = now;
                    SessionLogPrintf("world: player %u plays its recorded motion %u",
                                     static_cast<unsigned>(figure.id), static_cast<unsigned>(figure.action));
                }
                drawn.actionRevision = figure.actionRevision;
                // A new blow plays its weapon's attack motion once at the player's attack rate
                // (blows from before it was first drawn do not count).
                const std::uint8_t weaponKind = EquippedWeaponCategory(state.mainHandType);
                if (drawn.strikes && figure.strikes != *drawn.strikes && weaponKind != 0 &&
                    rows().contains(static_cast<std::int32_t>(BasicCombatAction(weaponKind))))
                {
                    drawn.action = BasicCombatAction(weaponKind);
                    drawn.actionRate = static_cast<float>(figure.attackRate);
                    drawn.actionStart = now;
                    SessionLogPrintf("world: player %u plays attack motion %u at %u frames a second",
                                     static_cast<unsigned>(figure.id), static_cast<unsigned>(drawn.action),
                                     static_cast<unsigned>(figure.attackRate));
                }
                drawn.strikes = figure.strikes;
                // A new jump plays the jump motion once from its start; a rider stays seated, its
                // mount leaps (jumps from before it was first drawn do not count).
                if (drawn.jumps && figure.jumps != *drawn.jumps && !state.mounted && !figure.dead)
                {
                    if (rows().contains(static_cast<std::int32_t>(kJumpMotion)))
                    {
                        drawn.action = kJumpMotion;
                        drawn.actionRate = 30.0f;
                        drawn.actionStart = now;
                        SessionLogPrintf("world: player %u plays its jump motion",
                                         static_cast<unsigned>(figure.id));
                    }
                    else
                        SessionLogPrintf(
                            "world: player %u: Nearby player lacks the original source jump animation",
                            static_cast<unsigned>(figure.id));
                }
                drawn.jumps = figure.jumps;
                std::optional<float> actionFrame;
                float length = 0.0f;
                // (A model rebuilt meanwhile may lack the clip: the action is then dropped.)
                if (drawn.actionStart && !figure.dead)
                {
                    const auto action = rows().find(static_cast<std::int32_t>(drawn.action));
                    const float frames =
                        std::chrono::duration<float>(now - *drawn.actionStart).count() * drawn.actionRate;
                    if (action != rows().end() &&
                        frames < static_cast<float>(action->second.lastFrame()) + 1.0f)
                    {
                        actionFrame = frames;
                        length = static_cast<float>(action->second.lastFrame()) + 1.0f;
                    }
                    else
                        drawn.actionStart.reset();
                }
                else
                    drawn.actionStart.reset();
                std::uint32_t motion = drawn.action;
                const bool climbing = figure.climbing && !figure.dead && !actionFrame;
                if (!actionFrame)
                {
                    choose(player,
                           figure.dead ? kDeathMotion
                           : climbing  ? kClimbMotion
                                       : NearbyPlayerBaseMotion(state),
                           kIdleMotion);
                    motion = clip.motion;
                    length = clip.length;
                }
                // On a ladder the climbing clip runs the way the player climbs (30 frames a
                // second, wrapping at either end) and holds while it stands on the rungs.
                if (climbing)
                {
                    const float step =
                        drawn.climbStepAt
                            ? std::min(std::chrono::duration<float>(now - *drawn.climbStepAt).count(), 0.1f)
                            : 0.0f;
                    if (figure.climbDirection != 0)
                        drawn.climbTime = StepClimbClipTime(std::clamp(drawn.climbTime, 0.0f, length - 1.0f),
                                                            length - 1.0f, figure.climbDirection > 0, step);
                    drawn.climbStepAt = now;
                }
                else
                {
                    drawn.climbTime = 0.0f;
                    drawn.climbStepAt.reset();
                }
                const float seconds = std::chrono::duration<float>(now - drawn.since).count();
                if (entity.model != player)
                    entity.model = player;
                entity.motion.current = motion;
                drawn.shownMotion = motion;
                entity.motionTime = figure.dead  ? length - 1.0f
                                    : actionFrame ? *actionFrame
                                    : climbing    ? drawn.climbTime
                                                  : std::fmod(seconds * 30.0f, length);
            }
        }
        else
        {
            const auto uploaded =
                SeekEntry(actors.entityModels, modelAt, DynamicEntityModelKey(figure.kind == 0, figure.id));
            if (uploaded != actors.entityModels.end() && uploaded->second.model)
                model = &uploaded->second.model;
        }
        if (!assembled)
        {
            // (A model kept from last frame had its clips then.)
            if (model && (keeps(*model) || ((*model)->actions && !(*model)->actions->rows.empty())))
            {
                // The model plays the clip the world's motion step plays, at its time; a motion the
                // model has no clip for shows its idle (or its first clip).
                choose(*model, figure.motion, static_cast<std::uint32_t>(kEntityIdleClip));
                if (entity.model != *model)
                    entity.model = *model;
                entity.motion.current = clip.motion;
                entity.motionTime = clip.motion == figure.motion ? figure.clipTime : 0.0f;
            }
            else
            {
                if (entity.model != worldFigure_)
                    entity.model = worldFigure_;
                entity.motion.current =
                    figure.dead ? kDeadEntityMotion : (figure.moving ? 0u : kNpcFallbackMotion);
                entity.motionTime = 0.0f;
            }
        }
        nextFigureClips_.push_back(std::move(clip));
        if (figure.kind != 2)
            continue;
        // The other players' dyes, given to their models (and mounts) when they change (a player
        // without a record counts as not dyed). Compared in place; built only when changed.
        const auto stored = SeekEntry(actors.dyeRecords, dyeAt, figure.id);
        bool same = true;
        for (std::size_t k = 0; k < figure.dye.size() && same; ++k)
            same = stored != actors.dyeRecords.end() ? stored->second[k].words == figure.dye[k]
                                                     : figure.dye[k] == std::array<std::uint32_t, 3>{};
        if (!same)
        {
            DyeRecord dye{};
            for (std::size_t k = 0; k < dye.size(); ++k)
                dye[k].words = figure.dye[k];
            SetCharacterDye(*sceneRenderer, figure.id, dye);
            dyeAt = actors.dyeRecords.lower_bound(figure.id);
        }
    }
    entities.erase(entityAt, entities.end());
    figureClips_.swap(nextFigureClips_);
    nextFigureClips_.clear();
    // Players who left: their models are retired (a frame in flight may still draw them).
    if (!ordered)
        std::sort(shownPlayerIds_.begin(), shownPlayerIds_.end());
    auto shownAt = shownPlayerIds_.begin();
    for (auto it = playerFigures_.begin(); it != playerFigures_.end();)
    {
        while (shownAt != shownPlayerIds_.end() && *shownAt < it->first)
            ++shownAt;
        if (shownAt != shownPlayerIds_.end() && *shownAt == it->first)
        {
            ++it;
            continue;
        }
        if (it->second.model)
        {
            SceneDeviceResources& gpu = sceneRenderer->gpu();
            gpu.retireList.retireShared(gpu.frameNumber, std::move(it->second.model));
            actors.playerResidentBytes -= std::min(actors.playerResidentBytes, it->second.bytes);
            ++playerModelRemovals_;
        }
        // A build still under way ends on its own thread; its model is not wanted.
        if (it->second.building.valid())
        {
            leftPlayerBuilds_.push_back(std::move(it->second.building));
            --playerFigureBuilds_;
            ++playerStaleModelLoads_;
        }
        ForgetCharacterDye(*sceneRenderer, it->first);
        it = playerFigures_.erase(it);
    }
    // Their dye records go with them, those of players never drawn with a model of their own too.
    shownAt = shownPlayerIds_.begin();
    for (auto it = actors.dyeRecords.begin(); it != actors.dyeRecords.end();)
    {
        while (shownAt != shownPlayerIds_.end() && *shownAt < it->first)
            ++shownAt;
        if (shownAt != shownPlayerIds_.end() && *shownAt == it->first)
            ++it;
        else
            it = actors.dyeRecords.erase(it);
    }
}

namespace
{
constexpr std::size_t kPlayerCharacterBuildLimit = 4;
constexpr std::size_t kNearbyPlayerModelLimit = 256;
} // namespace

const std::shared_ptr<UploadedCharacterModel>* ApplicationScenes::playerFigureModel(const WorldFigure& figure,
                                                                                    PlayerFigure& player)
{
    if (!figure.looks || !playerData_)
        return nullptr;
    // At most four builds at once; the others start on a later frame.
    if (player.looks != *figure.looks && !player.building.valid() &&
        playerBuildsRunning() < kPlayerCharacterBuildLimit)
    {
        // New looks: a build on a thread of its own; the old model stays until the new one is up.
        player.looks = *figure.looks;
        player.failed = false;
        std::shared_ptr<const GameData> data = playerData_;
        std::shared_ptr<const BackWeaponTable> sheaths = playerSheaths_;
        const CharacterSlotRecord looks = player.looks;
        player.building = std::async(std::launch::async,
                                     [data, sheaths, looks]()
                                     {
                                         auto scene = std::make_shared<CharacterScene>(BuildWorldCharacter(*data, looks));
                                         if (scene->characters[0])
                                             PrepareWorldCharacter(*scene->characters[0], sheaths.get());
                                         return std::shared_ptr<const CharacterScene>(std::move(scene));
                                     });
        ++playerFigureBuilds_;
    }
    if (player.building.valid() &&
        player.building.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    {
        --playerFigureBuilds_;
        try
        {
            player.waiting = player.building.get();
            player.waitNamed = false;
        }
        catch (const std::exception& failure)
        {
            // The player keeps the plain figure; the text says which file or budget refused.
            player.failed = true;
            SessionLogPrintf("world: player %u stands as a plain figure: %s",
                             static_cast<unsigned>(figure.id), failure.what());
        }
    }
    // A new model that cannot show the motion the player is in the middle of waits, the old one
    // drawn meanwhile, until the player shows a motion it has.
    if (player.waiting && player.model && player.shownMotion &&
        !player.waiting->characters[0]->motions.contains(*player.shownMotion))
    {
        if (!player.waitNamed)
            SessionLogPrintf(
                "world: player %u keeps its model: Replacement player model lacks the active source "
                "animation",
                static_cast<unsigned>(figure.id));
        player.waitNamed = true;
    }
    else if (player.waiting)
    {
        const std::shared_ptr<const CharacterScene> scene = std::move(player.waiting);
        player.waiting.reset();
        try
        {
            // At most 256 other players have a model of their own on the GPU; the others stand
            // as the plain figure.
            if (!player.model && std::count_if(playerFigures_.begin(), playerFigures_.end(),
                                               [](const auto& entry) {
                                                   return entry.second.model != nullptr;
                                               }) >= static_cast<std::ptrdiff_t>(kNearbyPlayerModelLimit))
                throw std::runtime_error("Nearby player GPU count exceeds 256");
            std::unique_ptr<UploadedEntityModel> uploaded =
                UploadPlayerCharacter(*sceneRenderer, *scene, 0, kIdentityMatrix4);
            // The other players' models count in the renderer's character total.
            NearbyActorPassState& actors = sceneRenderer->actorPass();
            const std::uint64_t bytes = uploaded->byteSize;
            ApplyCharacterDye(actors, figure.id, *uploaded);
            if (player.model)
            {
                SceneDeviceResources& gpu = sceneRenderer->gpu();
                gpu.retireList.retireShared(gpu.frameNumber, std::move(player.model));
                actors.playerResidentBytes -= std::min(actors.playerResidentBytes, player.bytes);
                ++playerModelRemovals_;
            }
            ++playerModelUploads_;
            actors.playerResidentBytes += bytes;
            player.bytes = bytes;
            player.model = std::move(uploaded);
            player.posed = player.model->actions && !player.model->actions->rows.empty();
            player.since = figureClock_;
            const auto& parts = scene->characters[0]->parts;
            SessionLogPrintf("world: player %u drawn assembled, %zu weapons with a resting place",
                             static_cast<unsigned>(figure.id),
                             static_cast<std::size_t>(std::count_if(parts.begin(), parts.end(),
                                                                    [](const CharacterPart& part)
                                                                    { return part.sheathJoint.has_value(); })));
        }
        catch (const std::exception& failure)
        {
            // The player keeps the plain figure; the text says which file or budget refused.
            player.failed = true;
            SessionLogPrintf("world: player %u stands as a plain figure: %s", static_cast<unsigned>(figure.id),
                             failure.what());
        }
    }
    if (!player.model || !player.posed)
        return nullptr;
    return &player.model;
}

void ApplicationScenes::rebuildOwnCharacter(const CharacterSlotRecord& record, std::uint64_t revision)
{
    // Without the character artwork the own character stands as the plain figure, which wears
    // nothing to build again.
    if (!ownAssembled_)
    {
        SessionLogPrintf(
            "world: own model of revision %llu not built: the own character stands as the plain figure",
            static_cast<unsigned long long>(revision));
        return;
    }
    ownWaiting_ = OwnModelRequest{record, revision};
    collectOwnCharacter();
}

SceneHost::OwnCharacterOutcome ApplicationScenes::takeOwnCharacterOutcome()
{
    return std::exchange(ownOutcome_, {});
}

void ApplicationScenes::collectOwnCharacter()
{
    if (ownBuilding_.valid() && ownBuilding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    {
        const unsigned long long revision = ownBuildingRevision_;
        try
        {
            const std::shared_ptr<const CharacterScene> scene = ownBuilding_.get();
            // A build asked for in a scene since replaced (another entry or map) is not this
            // one's, and one overtaken by a newer request wears what is no longer worn.
            if (ownBuildingStale_ || ownWaiting_ || !sceneRenderer || !sceneRenderer->resources().world)
            {
                SessionLogPrintf("world: own model of revision %llu dropped: %s", revision,
                                 ownWaiting_ ? "a newer one is asked for"
                                             : "the scene it was asked for is gone");
                ownBuilding_ = {};
                return collectOwnCharacter();
            }
            std::shared_ptr<UploadedCharacterModel> uploaded =
                UploadPlayerCharacter(*sceneRenderer, *scene, 0, kIdentityMatrix4);
            std::shared_ptr<UploadedCharacterModel>& local =
                sceneRenderer->localCharacterPass().characterModels[0];
            if (local)
            {
                // The colours worn so far (the record's, or the server's once it named them)
                // stay on the places both models have.
                for (std::size_t slot = 0;
                     slot < uploaded->model.dyes.size() && slot < local->model.dyes.size(); ++slot)
                    uploaded->model.dyes[slot].words = local->model.dyes[slot].words;
                SceneDeviceResources& gpu = sceneRenderer->gpu();
                gpu.retireList.retireShared(gpu.frameNumber, std::move(local));
            }
            local = std::move(uploaded);
            // The places the new model drew a part for, as the log names them.
            CharacterSlotRecord drawn;
            for (const CharacterPart& part : scene->characters[0]->parts)
                if (part.equipmentIndex < kSlotRecordEquipmentSlots)
                {
                    drawn.bytes[42 + part.equipmentIndex] = ownBuildingRecord_.itemType(part.equipmentIndex);
                    drawn.bytes[59 + part.equipmentIndex] = ownBuildingRecord_.itemId(part.equipmentIndex);
                }
            SessionLogPrintf("world: own model rebuilt for revision %llu, %zu parts, item parts: %s",
                             revision, scene->characters[0]->parts.size(), WornPlacesText(drawn).c_str());
            ++ownOutcome_.rebuilt;
        }
        catch (const std::exception& failure)
        {
            // The world's step reads it and ends the world with it, unless the build was
            // overtaken or its scene is gone.
            SessionLogPrintf("world: own model of revision %llu not rebuilt: %s", revision, failure.what());
            if (ownOutcome_.failure.empty() && !ownBuildingStale_ && !ownWaiting_)
                ownOutcome_.failure = failure.what();
        }
    }
    if (ownBuilding_.valid() || !ownWaiting_ || !playerData_)
        return;
    // Built on a thread of its own as the other players are; the frame goes on meanwhile.
    ownBuildingRevision_ = ownWaiting_->revision;
    ownBuildingStale_ = false;
    ownBuildingRecord_ = ownWaiting_->record;
    std::shared_ptr<const GameData> data = playerData_;
    std::shared_ptr<const BackWeaponTable> sheaths = playerSheaths_;
    const CharacterSlotRecord record = ownWaiting_->record;
    ownWaiting_.reset();
    ownBuilding_ = std::async(std::launch::async,
                              [data, sheaths, record]()
                              {
                                  auto scene =
                                      std::make_shared<CharacterScene>(BuildWorldCharacter(*data, record));
                                  if (!scene->characters[0])
                                      throw std::runtime_error("the record assembled no character");
                                  PrepareWorldCharacter(*scene->characters[0], sheaths.get());
                                  return std::shared_ptr<const CharacterScene>(std::move(scene));
                              });
}

void ApplicationScenes::dropPlayerFigures()
{
    // Called with the GPU drained, before the renderer their models live in goes.
    for (auto& [id, player] : playerFigures_)
        if (player.building.valid())
            player.building.wait();
    playerFigures_.clear();
    playerFigureBuilds_ = 0;
    leftPlayerBuilds_.clear();
}

void ApplicationScenes::uploadEntityModel(const EntityKey& key, const LoadedEntityModel& loaded)
{
    if (!sceneRenderer || !sceneRenderer->resources().world || !loaded.model)
        throw std::runtime_error("Entity model arrived without a world renderer");
    // The nearby-entity loader's models are assembled entity models.
    const auto model = std::static_pointer_cast<const EntityModel>(loaded.model);
    std::unique_ptr<UploadedEntityModel> uploaded =
        UploadDynamicWorldModel(*sceneRenderer, EntityModelDataOf(*model));
    StoreEntityModel(*sceneRenderer, DynamicEntityModelKey(key.first == kEntityMonster, key.second),
                     std::move(uploaded));
}

void ApplicationScenes::removeEntityModel(const EntityKey& key)
{
    if (!sceneRenderer)
        return;
    // Retired, not freed: a frame in flight may still draw it.
    StoreEntityModel(*sceneRenderer, DynamicEntityModelKey(key.first == kEntityMonster, key.second), nullptr);
}

std::vector<MountInstance> ApplicationScenes::mountInstances()
{
    std::vector<MountInstance> out;
    if (!sceneRenderer)
        return out;
    for (const auto& [id, spec] : ListMountRecords(sceneRenderer->actorPass().mounts))
        out.push_back({id, spec});
    return out;
}

void ApplicationScenes::removeMount(std::uint32_t characterId)
{
    if (sceneRenderer)
        RemoveMountModel(*sceneRenderer, characterId);
}

void ApplicationScenes::createMount(std::uint32_t characterId, std::shared_ptr<const EntityModel> model,
                                    const MountSpec& spec, std::uint8_t race,
                                    const std::optional<MountModelChoice>& choice)
{
    if (!sceneRenderer || !sceneRenderer->resources().world || !model)
        throw std::runtime_error("Mount arrived without a world renderer");
    UploadMountModel(*sceneRenderer, characterId, *model, spec, race, choice);
}

void ApplicationScenes::useMountGround(std::function<std::optional<float>(float, float)> ground,
                                       std::function<std::optional<float>(const std::array<float, 3>&)> surfaceBelow)
{
    if (!sceneRenderer)
        return;
    sceneRenderer->actorPass().mounts.ground = std::move(ground);
    sceneRenderer->actorPass().mounts.surfaceBelow = std::move(surfaceBelow);
}

void ApplicationScenes::showCompanions(std::shared_ptr<const CompanionTemplateTable> templates, std::uint32_t ownId,
                                       std::int16_t ownCompanion, std::int32_t mapId,
                                       std::vector<CompanionFlightReport> flights, std::vector<CompanionMarks> marks,
                                       std::vector<std::uint32_t> groundItemIds)
{
    if (!sceneRenderer)
        return;
    CompanionDrawing& companions = sceneRenderer->actorPass().companions;
    companions.templates = std::move(templates);
    companions.ownId = ownId;
    companions.ownCompanion = ownCompanion;
    companions.flights = std::move(flights);
    companions.marks = std::move(marks);
    companions.mapId = mapId;
    companions.groundItemIds = std::move(groundItemIds);
}

void ApplicationScenes::showOtherCompanions(std::map<std::uint32_t, CompanionOwnerFacts> others)
{
    if (sceneRenderer)
        sceneRenderer->actorPass().companions.others = std::move(others);
}

std::vector<CompanionEventRecord> ApplicationScenes::takeCompanionEvents()
{
    if (!sceneRenderer)
        return {};
    return sceneRenderer->actorPass().companions.scene.takeEvents();
}

bool ApplicationScenes::hasCompanionModel(std::uint16_t templateId) const
{
    return sceneRenderer && sceneRenderer->actorPass().companions.models.contains(templateId);
}

void ApplicationScenes::uploadCompanionModel(std::uint16_t templateId, const EntityModel& model)
{
    if (!sceneRenderer || !sceneRenderer->resources().world)
        throw std::runtime_error("Companion arrived without a world renderer");
    UploadCompanionModel(*sceneRenderer, templateId, model);
}

WorldFigureDraws ApplicationScenes::worldFigureDraws() const
{
    if (!sceneRenderer)
    {
        WorldFigureDraws none;
        none.playerModelUploads = playerModelUploads_;
        none.playerModelRemovals = playerModelRemovals_;
        none.playerStaleModelLoads = playerStaleModelLoads_;
        return none;
    }
    const NearbyActorPassState& actors = sceneRenderer->actorPass();
    const std::array<std::uint64_t, 4>& drawn = actors.drawnEntities;
    const std::shared_ptr<CloakVertexRing>& cloaks = sceneRenderer->gpu().cloakRing;
    // The parts that models share (players' too) are counted once, with the entities.
    const std::uint64_t entityBytes =
        actors.entityResidentBytes + sceneRenderer->gpu().sharedResidentBytes->load();
    return {drawn[0],
            drawn[1],
            drawn[2],
            drawn[3],
            entityBytes,
            actors.playerResidentBytes,
            cloaks ? cloaks->cloaksDrawn : 0,
            actors.companions.drawn,
            actors.companions.pointMarkersDrawn,
            actors.companions.monsterMarkersDrawn,
            actors.companions.lastMarkerReport,
            actors.companions.lastMarkedMonster,
            playerModelUploads_,
            playerModelRemovals_,
            playerStaleModelLoads_};
}

void ApplicationScenes::abandon()
{
    // The drawings hold objects of the renderers they draw with; they are given up with them.
    static_cast<void>(loginDrawing_.release());
    static_cast<void>(sceneDrawing_.release());
    loginDrawing_ = std::make_unique<FrontEndDrawingHost>();
    sceneDrawing_ = std::make_unique<FrontEndDrawingHost>();
    static_cast<void>(worldHooks_.release());
    worldHooks_ = std::make_unique<WorldMotionHooks>();
    worldHooks_->useMessageText(messageText_);
    static_cast<void>(loginRenderer.release());
    static_cast<void>(sceneRenderer.release());
    // The toolkits' text textures may still be read too.
    static_cast<void>(loginToolkit_.release());
    static_cast<void>(sceneToolkit_.release());
    // The players' models live in the abandoned world renderer's heap: given up with it.
    auto players = std::make_unique<decltype(playerFigures_)>(std::move(playerFigures_));
    static_cast<void>(players.release());
    playerFigures_.clear();
    playerFigureBuilds_ = 0;
    // Builds still under way are let go without a wait.
    auto left = std::make_unique<std::vector<std::future<std::shared_ptr<const CharacterScene>>>>(
        std::move(leftPlayerBuilds_));
    static_cast<void>(left.release());
    leftPlayerBuilds_.clear();
    device_ = nullptr;
}

} // namespace native
