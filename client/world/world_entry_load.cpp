#include "client/world/world_entry_load.h"

#include "client/world/world_registry.h"

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/data/tables/item_definitions.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/world/interface_artwork_sets.h"
#include "client/world/sky_assets.h"
#include "client/world/world_file.h"
#include "platform/clock.h"

#include <chrono>
#include <random>

namespace native
{
namespace
{

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Only the chosen slot keeps its model; an empty slot cannot be entered.
void KeepOnlySlot(CharacterModelSet& characters, std::size_t slot, const char* missingText)
{
    if (slot >= characters.slots.size() || !characters.slots[slot].holdsCharacter)
    {
        throw std::runtime_error(missingText);
    }
    for (std::size_t i = 0; i < characters.slots.size(); ++i)
    {
        if (i != slot)
        {
            characters.slots[i] = RosterSlot{};
        }
    }
}

} // namespace

void WorldLoadProgress::set(std::uint32_t newStage, std::uint32_t newDone, std::uint32_t newTotal)
{
    std::lock_guard lock(mutex);
    stage = newStage;
    done = newDone;
    total = newTotal;
}

Navigation::Navigation(std::vector<CollisionTriangle> ground, std::uint64_t otherTriangles)
    : ground_(std::move(ground)), otherTriangles_(otherTriangles)
{
}

std::optional<float> Navigation::groundHeight(float x, float z) const
{
    std::optional<float> best;
    for (const CollisionTriangle& t : ground_)
    {
        // Barycentric coordinates of (x, z) in the triangle's projection on the ground plane.
        const float x0 = t[0][0], z0 = t[0][2];
        const float x1 = t[1][0] - x0, z1 = t[1][2] - z0;
        const float x2 = t[2][0] - x0, z2 = t[2][2] - z0;
        const float det = x1 * z2 - x2 * z1;
        if (std::abs(det) < 1e-12f)
        {
            continue;
        }
        const float px = x - x0, pz = z - z0;
        const float u = (px * z2 - x2 * pz) / det;
        const float v = (x1 * pz - px * z1) / det;
        if (u < 0.0f || v < 0.0f || u + v > 1.0f)
        {
            continue;
        }
        const float y = t[0][1] + u * (t[1][1] - t[0][1]) + v * (t[2][1] - t[0][1]);
        if (!best || y > *best)
        {
            best = y;
        }
    }
    return best;
}

std::optional<float> Navigation::rayDistance(const std::array<float, 3>& origin,
                                             const std::array<float, 3>& direction, float limit) const
{
    std::optional<float> best;
    for (const CollisionTriangle& t : ground_)
    {
        // Moller-Trumbore, both faces.
        const std::array<float, 3> e1{t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const std::array<float, 3> e2{t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
        const std::array<float, 3> p{direction[1] * e2[2] - direction[2] * e2[1],
                                     direction[2] * e2[0] - direction[0] * e2[2],
                                     direction[0] * e2[1] - direction[1] * e2[0]};
        const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (std::abs(det) < 1e-12f)
        {
            continue;
        }
        const float inverse = 1.0f / det;
        const std::array<float, 3> s{origin[0] - t[0][0], origin[1] - t[0][1], origin[2] - t[0][2]};
        const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inverse;
        if (u < 0.0f || u > 1.0f)
        {
            continue;
        }
        const std::array<float, 3> q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                                     s[0] * e1[1] - s[1] * e1[0]};
        const float v = (direction[0] * q[0] + direction[1] * q[1] + direction[2] * q[2]) * inverse;
        if (v < 0.0f || u + v > 1.0f)
        {
            continue;
        }
        const float distance = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inverse;
        if (distance > 0.0f && distance <= limit && (!best || distance < *best))
        {
            best = distance;
        }
    }
    return best;
}

std::array<float, 3> Navigation::placeAuthoritativeSpawn(const std::array<float, 3>& position) const
{
    const std::optional<float> ground = groundHeight(position[0], position[2]);
    return {position[0], ground.value_or(position[1]), position[2]};
}

std::unique_ptr<Navigation> BuildNavigation(WorldScene& scene)
{
    std::vector<CollisionTriangle> ground = std::move(scene.objectCollision);
    ground.insert(ground.end(), scene.dungeonCollision.begin(), scene.dungeonCollision.end());
    const std::uint64_t trees = scene.treeCollision.size();
    scene.objectCollision.clear();
    scene.dungeonCollision.clear();
    scene.treeCollision.clear();
    return std::make_unique<Navigation>(std::move(ground), trees);
}

// The map's scene from its converted world when the registry in the game data lists one (with
// the registry's fallback to the original world), else from the original world file.
WorldScene LoadMapScene(const std::shared_ptr<const GameData>& data, std::uint16_t map,
                        const std::array<float, 3>& position,
                        const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& progress)
{
    WorldContentOptions content;
    content.openData = data;
    const WorldRegistryEntry entry = WorldRegistry::lookup(map, content);
    const std::u16string name = OriginalWorldFileName(map);
    const std::u16string cooked = GameData::cookedAssetPath(name);
    if (!entry.nworld && !data->exists(name) && (cooked.empty() || !data->exists(cooked)))
    {
        throw MapLoadError("Original map asset missing: " + WideToUtf8(name));
    }
    SceneLoadObserver observer;
    if (progress)
    {
        observer = [&progress](const SceneLoadProgress& p) { progress(p.stage, p.done, p.total); };
    }
    WorldScene scene = LoadMapWorld(*data, map, entry, position, observer);
    // The world renderer is made only for a scene with the status HUD's asset record. The HUD
    // windows that load its artwork do not exist yet, so a world's scene carries an empty
    // record: the world draws without the HUD rather than never being entered.
    if (!scene.statusHud)
    {
        scene.statusHud.emplace();
    }
    LoadSkillWindowTextures(*data, scene);
    LoadItemMallTextures(*data, scene);
    LoadQuickSlotTextures(*data, scene);
    return scene;
}

void PostLoadingImage(const GameData& data, std::uint16_t map, WorldLoadProgress& progress)
{
    std::random_device device;
    const std::uint32_t variant = PickLoadingImageVariant(map, device());
    TextureImage image = LoadLoadingImage(data, map, variant);
    std::lock_guard lock(progress.mutex);
    progress.loadingImage = std::move(image);
    progress.loadingImageName = LoadingImagePath(map, variant);
}

WorldEntryResult WorldEntryLoad(WorldEntryLoadInput input)
{
    const auto start = std::chrono::steady_clock::now();
    WorldEntryResult result;
    try
    {
        try
        {
            input.session.enterWorld(input.slot, input.budgetMs);
        }
        catch (const LoginNetworkError& failure)
        {
            if (failure.kind() != LoginNetworkError::kTimedOut)
            {
                throw;
            }
            result.error = std::current_exception();
            result.errorText = failure.what();
            result.entryTimedOut = true;
            result.session = std::move(input.session);
            result.characters = std::move(input.characters);
            return result;
        }
        WorldLoadProgress& progress = *input.progress;
        progress.set(1, 0, 0);
        result.initial = input.session.initializeWorld(input.budgetMs);
        if (!input.gameData)
        {
            throw std::runtime_error("World entry requires the game data");
        }
        const GameData& data = *input.gameData;
        const std::uint16_t map = result.initial.mapId;
        if (input.originalArtwork)
        {
            PostLoadingImage(data, map, progress);
        }
        const std::array<float, 3> spawn{result.initial.x, result.initial.y, result.initial.z};
        LoginSession& session = input.session;
        // The connection stays alive through a long load: the world server ends sessions that
        // fall silent.
        result.scene = LoadMapScene(input.gameData, map, spawn,
                                    [&](std::uint32_t stage, std::uint32_t done, std::uint32_t total)
                                    {
                                        try
                                        {
                                            session.sendKeepAlive(kWorldKeepAliveBudgetMs);
                                        }
                                        catch (const std::exception&)
                                        {
                                            // The next request reports a dead connection.
                                        }
                                        progress.set(stage, done, total);
                                    });
        // A damaged item table ends the entry with its text; a damaged monster table reads as
        // empty (its loader logs why) and leaves the monsters unnamed.
        result.itemDefinitions = SharedItemDefinitions(data);
        result.monsterDefinitions = SharedMonsterDefinitions(data);
        progress.set(4, 0, 0);
        result.navigation = BuildNavigation(*result.scene);
        if (!input.characters)
        {
            throw std::runtime_error("Selected character has no assembled player model");
        }
        KeepOnlySlot(*input.characters, input.slot, "Selected character has no assembled player model");
        result.characters = std::move(input.characters);
        result.session = std::move(input.session);
        result.loadSeconds = SecondsSince(start);
    }
    catch (const std::exception& failure)
    {
        result.errorText = failure.what();
        result.error = std::current_exception();
        result.session = LoginSession();
    }
    return result;
}

MapTransferResult MapTransferLoad(MapTransferInput input)
{
    MapTransferResult result;
    result.request = input.request;
    try
    {
        if (!input.gameData)
        {
            throw std::runtime_error("Map transfer requires the game data");
        }
        const GameData& data = *input.gameData;
        const std::uint16_t map = input.request.targetMap;
        if (input.originalArtwork)
        {
            PostLoadingImage(data, map, *input.progress);
        }
        const std::array<float, 3> position{input.request.x, input.request.y, input.request.z};
        WorldLoadProgress& progress = *input.progress;
        result.scene = LoadMapScene(input.gameData, map, position,
                                    [&](std::uint32_t stage, std::uint32_t done, std::uint32_t total)
                                    { progress.set(stage, done, total); });
        result.navigation = BuildNavigation(*result.scene);
        result.characters = std::move(input.characters);
    }
    catch (const MapLoadError& failure)
    {
        result.errorText = failure.what();
        result.assetMissing = true;
    }
    catch (const std::exception& failure)
    {
        result.errorText = failure.what();
    }
    return result;
}

} // namespace native
