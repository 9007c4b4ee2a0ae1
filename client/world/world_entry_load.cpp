#include "client/world/world_entry_load.h"

#include "client/world/world_registry.h"

#include "client/data/content_source.h"
#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/data/tables/item_definitions.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/data/tables/skill_tables.h"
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
    if (cancelled)
    {
        throw WorldLoadCancelled();
    }
    stage = newStage;
    done = newDone;
    total = newTotal;
}

void WorldLoadProgress::cancel()
{
    std::lock_guard lock(mutex);
    cancelled = true;
    if (interrupt)
    {
        interrupt();
    }
}

void WorldLoadProgress::throwIfCancelled()
{
    std::lock_guard lock(mutex);
    if (cancelled)
    {
        throw WorldLoadCancelled();
    }
}

std::unique_ptr<Navigation> BuildNavigation(WorldScene& scene, const std::array<float, 3>& arrival)
{
    std::vector<CollisionTriangle> first = std::move(scene.objectCollision);
    std::vector<CollisionTriangle> trees = std::move(scene.treeCollision);
    std::vector<CollisionTriangle> floor = std::move(scene.dungeonCollision);
    scene.objectCollision.clear();
    scene.treeCollision.clear();
    scene.dungeonCollision.clear();
    std::unique_ptr<Navigation> navigation;
    if (scene.isField && scene.terrainField.present)
    {
        // A field's dungeon nodes, if it has any, are solid like its objects.
        first.insert(first.end(), floor.begin(), floor.end());
        SceneTerrainField terrain = scene.terrainField;
        navigation = BuildWorldNavigation(std::move(terrain), std::move(first), arrival, std::move(trees));
    }
    else
    {
        navigation = BuildDungeonNavigation(std::move(floor), std::move(first), arrival, std::move(trees));
    }
    if (navigation->cutPieces != 0)
    {
        // Not a failure: the map loads with the pieces the limits kept, and the scene notes why
        // some walls may be missing.
        scene.diagnostics.push_back("World collision limits cut " + std::to_string(navigation->cutPieces) +
                                    " pieces; the map still loads");
        SessionLogPrintf("world collision limits cut %llu pieces; the map still loads",
                         static_cast<unsigned long long>(navigation->cutPieces));
    }
    return navigation;
}

WorldScene LoadMapScene(const std::shared_ptr<const GameData>& data, std::uint16_t map,
                        const std::array<float, 3>& position,
                        const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& progress,
                        const WorldContentSettings& settings)
{
    WorldContentOptions content;
    content.openData = data;
    content.looseWorldFolder = settings.developmentFolder;
    content.maxAssetSize = settings.maxAssetBytes;
    const WorldRegistryEntry entry = WorldRegistry::lookup(map, content);
    if (entry.nworld)
    {
        SessionLogPrintf("world content: map %u from %s (%s %s)", static_cast<unsigned>(map),
                         entry.path.c_str(), entry.source->kindName(), entry.source->describe().c_str());
    }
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
    // A game closing on the loading screen does not wait out the service's answers: the
    // enter request and the first burst end when the load is cancelled.
    struct InterruptWhileWaiting
    {
        WorldLoadProgress* progress;
        InterruptWhileWaiting(WorldLoadProgress* p, const LoginSession& session) : progress(p)
        {
            if (!progress)
                return;
            std::lock_guard lock(progress->mutex);
            if (progress->cancelled)
                throw WorldLoadCancelled();
            progress->interrupt = [&session] { session.interrupt(); };
        }
        ~InterruptWhileWaiting()
        {
            if (!progress)
                return;
            std::lock_guard lock(progress->mutex);
            progress->interrupt = nullptr;
        }
    };
    try
    {
        std::optional<InterruptWhileWaiting> waiting;
        waiting.emplace(input.progress.get(), input.session);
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
            waiting.reset();
            result.session = std::move(input.session);
            result.characters = std::move(input.characters);
            return result;
        }
        WorldLoadProgress& progress = *input.progress;
        progress.set(1, 0, 0);
        result.initial = input.session.initializeWorld(input.budgetMs);
        waiting.reset();
        progress.throwIfCancelled();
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
        result.scene = LoadMapScene(
            input.gameData, map, spawn,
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
            },
            input.content);
        progress.throwIfCancelled();
        // A damaged item table ends the entry with its text; a damaged monster table reads as
        // empty (its loader logs why) and leaves the monsters unnamed.
        result.itemDefinitions = SharedItemDefinitions(data);
        result.monsterDefinitions = SharedMonsterDefinitions(data);
        try
        {
            result.skillTables = std::make_shared<const SkillTables>(LoadSkillTables(data));
        }
        catch (const std::exception& damaged)
        {
            // The skills' cues are not worth the world: a damaged table leaves them out.
            SessionLogPrintf("world entry: skill tables left out: %s", damaged.what());
        }
        // Read here rather than at the first NPC talk, so the world's first frames do not parse
        // it; a damaged file still gives what was read before the damage.
        try
        {
            result.npcQuestData = LoadNpcQuestData(data);
            SessionLogPrintf("world entry: %zu NPCs, %zu quests", result.npcQuestData->npcs.size(),
                             result.npcQuestData->quests.size());
        }
        catch (const std::exception& missing)
        {
            SessionLogPrintf("world entry: NPC table left out: %s", missing.what());
        }
        // Without the zone file (or with a damaged one) no zone restricts fighting.
        constexpr std::u16string_view kZoneFile = u"world\\TacticsZone.zon";
        if (data.exists(kZoneFile))
        {
            try
            {
                result.tacticsZones = ReadTacticsZones(data.read(kZoneFile));
                SessionLogPrintf("world entry: %zu restricted zones", result.tacticsZones.size());
            }
            catch (const std::exception& damaged)
            {
                SessionLogPrintf("world entry: zone file left out: %s", damaged.what());
            }
        }
        progress.set(4, 0, 0);
        result.navigation = BuildNavigation(*result.scene, spawn);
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
        if (input.progress)
        {
            // A wait the cancel ended reads as the cancel, not as a lost connection.
            std::lock_guard lock(input.progress->mutex);
            if (input.progress->cancelled)
            {
                result.errorText = WorldLoadCancelled().what();
                result.error = std::make_exception_ptr(WorldLoadCancelled());
            }
        }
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
        result.scene = LoadMapScene(
            input.gameData, map, position,
            [&](std::uint32_t stage, std::uint32_t done, std::uint32_t total)
            { progress.set(stage, done, total); },
            input.content);
        progress.throwIfCancelled();
        result.navigation = BuildNavigation(*result.scene, position);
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
