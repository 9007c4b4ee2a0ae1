#pragma once
// One visit to the gambling house: the fade and loading-screen transition into its scene, the
// load task's inputs and result, and the record of the visit the world entry keeps while it
// runs (the card game, the camera, the panel input and the black overlay).

#include "client/features/shop/gambling_game.h"
#include "client/features/shop/gambling_panel.h"
#include "client/world/entity_model.h"
#include "client/world/navigation.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace native
{

class GameData;
struct WorldScene;
struct WorldLoadProgress;

// The transition record: state, whether a fade runs, its direction and its value (0 clear,
// 1 black).
struct GamblingTransition
{
    std::int32_t state = 0;
    bool fading = true;
    bool fadeUp = true;
    float value = 0;
};

// Moves the value 1 a second up or down, clamped; true once it reached its end.
bool StepFade(GamblingTransition& transition, float dt);
// 1: the fade to black runs (the music fades), 2: the loading screen begins (its music
// starts), 3: black again before entry; 0 otherwise. State 4: the scene is entered.
std::int32_t StepGamblingTransition(GamblingTransition& transition, float dt, bool loaded);

inline constexpr const char* kGamblingSceneFile = "strip.wld";

struct GamblingLoadInput
{
    std::shared_ptr<const GameData> gameData;
    std::shared_ptr<WorldLoadProgress> progress;
    DealerModel dealer;
};

struct GamblingLoadResult
{
    std::optional<WorldScene> scene;
    std::unique_ptr<Navigation> navigation;
    std::vector<DealerClips> dealerClips;
    // The dealer catalog's models, record by record (empty where one did not load).
    std::shared_ptr<const std::vector<std::optional<EntityModel>>> dealerModels;
    std::string warningText; // the dealer failed to load
    std::string errorText;   // the load failed
};

// The dealer catalog of the folder "Strip", record by record; throws when the catalog is missing.
std::vector<std::optional<EntityModel>> LoadDealerModels(const GameData& data, const std::string& modelName);
// Each model's clips: valid when it loaded, with the frame count of each clip slot it fills.
std::vector<DealerClips> DealerClipsOf(const std::vector<std::optional<EntityModel>>& models);

// Loads the panel artwork (GamblingArtName, "interface") into the loaded scene's textures and
// its interface pictures by file name, each at its GamblingArtSize; a missing or broken picture
// is noted and stands in as a transparent one. Throws when the scene's texture budget is spent.
void LoadInterfaceArtworkSet(const GameData& data, GamblingLoadResult& result);

// The load task's body; never throws. "Original map asset missing: world\strip.wld" when the
// scene file is absent.
GamblingLoadResult LoadGamblingHouseScene(GamblingLoadInput input);

struct GamblingHouseVisit
{
    std::int32_t tableIndex = 0;
    std::int32_t stake = 0;
    PositionSet returnPoint;
    GamblingTransition transition;
    std::future<GamblingLoadResult> loadTask;
    bool loadLaunched = false;
    std::optional<GamblingLoadResult> loaded;
    bool loadFailed = false;
    bool entered = false;
    GamblingGame cardGame;
    GamblingReply reply;
    GamblingCamera camera;
    DealerPose dealerPose;
    float overlay = 0;
    std::string buttonsTaking; // the panel's buttons that take a press, as last logged
    std::chrono::steady_clock::time_point lastFrameTime;
    GamblingHouseInput input;
    GamblingPanelTexts panelTexts;
    // INV_MOUSE_UPDOWN, read when the visit enters the house.
    bool invertPitch = false;
    // The visit's own random numbers (the dealer's gestures).
    std::minstd_rand random{1};
};

} // namespace native
