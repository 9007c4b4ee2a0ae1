#pragma once
// The loads that bring a map up: the world entry load, which enters the world with the chosen
// roster slot, takes the first burst and builds the map, and the map transfer load, which
// builds a later map while the world session stays connected. Both run on a pool thread and
// meet the main thread only in their WorldLoadProgress; failures come back as data.

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/data/tables/npc_quest_table.h"
#include "client/net/login_session.h"
#include "client/world/navigation.h"
#include "client/world/character_select_scene.h"
#include "client/world/texture_image.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace native
{

class GameData;

inline constexpr std::uint32_t kWorldEntryBudgetMs = 30000;
inline constexpr std::uint32_t kWorldKeepAliveBudgetMs = 5000;

// A map the game data cannot provide; the world entry and the transfer show it to the player
// instead of returning to the login screen.
class MapLoadError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Shared by the application and one running load; every access holds the mutex. The stage
// is 0 selecting the character, 1 reading terrain, 2 world objects, 3 textures, 4 collision,
// 5 uploading to the GPU.
struct WorldLoadProgress
{
    std::mutex mutex;
    std::uint32_t stage = 0;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    std::optional<TextureImage> loadingImage;
    std::u16string loadingImageName;
    // Set when nobody waits for the load any more (the game is closing): the load stops at its
    // next step rather than building a map nobody will enter.
    bool cancelled = false;
    // While the load waits on the world service: ends that wait (cancel calls it, under the
    // mutex, so it never runs after the load has let go of what it names).
    std::function<void()> interrupt;

    // Records the stage; throws WorldLoadCancelled once the load is cancelled.
    void set(std::uint32_t newStage, std::uint32_t newDone, std::uint32_t newTotal);
    // Stops the load at its next step, and a wait on the service at once.
    void cancel();
    void throwIfCancelled();
};

class WorldLoadCancelled : public std::runtime_error
{
  public:
    WorldLoadCancelled() : std::runtime_error("World load cancelled") {}
};

// The character screen's models, one per roster slot; the world keeps only the player's.
using CharacterModelSet = CharacterSelectScene;

// The map's navigation (navigation.h): the world form over the scene's terrain field, else the
// dungeon form over its dungeon floor; the collision lists are moved out of the scene.
// `arrival` is where the own character will stand. Budget cuts go to the session log.
std::unique_ptr<Navigation> BuildNavigation(WorldScene& scene, const std::array<float, 3>& arrival);

// Where converted worlds come from: a development folder when one is set, else the game data.
struct WorldContentSettings
{
    std::filesystem::path developmentFolder; // client.toml [Assets] DevelopmentWorlds
    std::uint64_t maxAssetBytes = 16777216;  // the largest file the folder may hand over
};

// The map's scene: its converted world when the registry of the world content lists one (with
// the registry's fallback to the original world), else its original world file, built for the
// world, with the stages reported. Throws MapLoadError "Original map asset missing: <world
// file>" when the game data lacks it.
WorldScene LoadMapScene(const std::shared_ptr<const GameData>& data, std::uint16_t map,
                        const std::array<float, 3>& position,
                        const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& progress,
                        const WorldContentSettings& content = {});

// The map's loading picture into the progress record (the original artwork only).
void PostLoadingImage(const GameData& data, std::uint16_t map, WorldLoadProgress& progress);

struct WorldEntryLoadInput
{
    LoginSession session;
    std::optional<CharacterModelSet> characters;
    std::uint8_t slot = 0;
    std::shared_ptr<const GameData> gameData;
    std::shared_ptr<WorldLoadProgress> progress;
    bool originalArtwork = false;
    std::uint32_t budgetMs = kWorldEntryBudgetMs; // of the enter request and of the first burst
    WorldContentSettings content;
};

struct WorldEntryResult
{
    InitialWorldState initial;
    LoginSession session;
    std::optional<WorldScene> scene;
    std::optional<CharacterModelSet> characters;
    std::unique_ptr<Navigation> navigation;
    // The game data's shared item and monster definitions (the world keeps these handles, not
    // copies).
    std::shared_ptr<const ItemDefinitionMap> itemDefinitions;
    std::shared_ptr<const std::vector<MonsterRecord>> monsterDefinitions;
    // The skill tables the skill frames' cues read.
    std::shared_ptr<const SkillTables> skillTables;
    // The NPCs and quests the dialogs, the quest journal, tracker and markers look up; absent
    // when the table could not be read (the first lookup in the world then tries again).
    std::optional<NpcQuestData> npcQuestData;
    // The zones of every map where fighting is restricted (world\TacticsZone.zon).
    std::vector<TacticsZone> tacticsZones;
    std::string errorText;
    std::exception_ptr error;
    double loadSeconds = 0.0;
    bool entryTimedOut = false;
};

// The body of the world entry task; never throws. A time-out of the enter request hands the
// session and the models back; any other failure closes the session with the task.
WorldEntryResult WorldEntryLoad(WorldEntryLoadInput input);

struct MapTransferInput
{
    std::shared_ptr<const GameData> gameData;
    std::shared_ptr<WorldLoadProgress> progress;
    PositionSet request;
    // The player's model, in slot 0.
    std::optional<CharacterModelSet> characters;
    bool originalArtwork = false;
    WorldContentSettings content;
};

struct MapTransferResult
{
    PositionSet request;
    std::optional<WorldScene> scene;
    std::optional<CharacterModelSet> characters;
    std::unique_ptr<Navigation> navigation;
    std::string errorText;
    bool assetMissing = false;
};

// The body of the transfer task; never throws.
MapTransferResult MapTransferLoad(MapTransferInput input);

} // namespace native
