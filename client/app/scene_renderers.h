#pragma once
// The application's scene renderers: the login renderer, made for the login scene at start-up,
// and the second renderer of the character screen's world and, once entered, the world. Each
// frame draws with one of them; a renderer is replaced whole when its scene changes.

#include "client/app/scene_host.h"
#include "client/net/character_slot_record.h"
#include "client/world/companion_messages.h"
#include "client/world/companion_scene.h"
#include "client/world/companion_templates.h"
#include "client/world/key_ordered_table.h"
#include "client/world/model_jobs.h"
#include "client/world/mount_roster.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu
{
class CommandList;
class Device;
} // namespace platform::gpu

namespace native
{

class BackWeaponTable;
class FramePresenter;
class FrontEndDrawingHost;
class SceneRenderer;
struct CompanionOwnerFacts;
struct SceneRendererServices;
class ModernToolkit;
struct FrontEndDrawState;
struct CharacterSelectBackground;
struct SceneFrameTargets;
struct UiFrameSnapshot;
class WorldMotionHooks;
class CharacterScreenPassHooks;

struct CharacterRoster;
struct CharacterSelectScene;
struct CharacterScene;
class GameData;

struct CharacterModelData;
class UploadedCharacterModel;
struct CharacterActionTable;

// The clip a model plays for a motion: the motion's own where the table has it, else the idle
// motion's (kEntityIdleClip for monsters and NPCs, kIdleMotion for players), else the table's
// first. The table holds at least one clip.
std::uint32_t ClipMotion(const CharacterActionTable& table, std::uint32_t motion, std::uint32_t idle);

// The plain standing figure that stands in for a character (its one part shaded by roster
// texture 1 of CharacterScreenRoster).
CharacterModelData StandInCharacterModel();
// Gives a world renderer without a local character model the standing figure as that model.
void GiveStandInLocalModel(SceneRenderer& renderer);

// The roster scene the character screen's renderer is built with until the character models
// are assembled from the game data: the layout flag, a transparent picture that the artwork
// tables name and, for every occupied slot, a plain standing figure (its one texture a soft
// vertical shade) in place of the character.
CharacterSelectScene CharacterScreenRoster(const CharacterRoster& roster, bool ostrelLayout);

// The ground under the selection spot of a selection world's height field, or 0 when the world
// has no field there.
float SelectionGroundHeight(const WorldScene& world);

// A monster (kind 0), NPC (1) or other player (2) where the world places it this frame.
struct WorldFigure
{
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    std::array<float, 3> position{};
    float facing = 0.0f; // radians about the vertical, 0 facing +z
    bool moving = false;
    bool dead = false;
    float nameHeight = 2.0f; // how high a monster's name stands above its feet
    // What the world's motion step plays: the action and the time into its clip (frames).
    std::uint32_t motion = 6;
    float clipTime = 0.0f;
    // Another player's slot record once its looks are known: the player is drawn assembled.
    std::optional<CharacterSlotRecord> looks;
    // Another player's gait (walking, not running) and the colours its equipment is dyed with
    // (three words per equipment place, all zero: not dyed).
    bool walking = false;
    std::uint8_t way = 0; // how it moves against its facing (a WorldStep kind)
    std::array<std::array<std::uint32_t, 3>, 17> dye{};
    // Another player in the air, from the start of its jump until it lands, and how many jumps
    // it began (a change plays its jump motion once).
    bool jumping = false;
    std::uint64_t jumps = 0;
    // How many attack frames have named another player: a change is a new attack.
    std::uint64_t attacks = 0;
    // The action the world last recorded for another player (a skill's or a cast's motion, a
    // dodge) and its count: a change plays that motion once.
    std::uint32_t action = 0;
    std::uint64_t actionRevision = 0;
    // How many blows it struck (a change plays its weapon's attack motion once) and how fast
    // that motion plays, in frames a second.
    std::uint64_t strikes = 0;
    std::uint32_t attackRate = 30;
    // Another player on a ladder and the way it climbs: +1 up, -1 down, 0 standing on the rungs.
    bool climbing = false;
    std::int8_t climbDirection = 0;
};

// How often the world renderer's figure passes drew, by the figure groups of the run report.
struct WorldFigureDraws
{
    std::uint64_t standingNpcs = 0;
    std::uint64_t standingMonsters = 0;
    std::uint64_t movingMonsters = 0;
    std::uint64_t movingNpcs = 0; // other players count with the NPCs
    // The world renderer's resident bytes of dynamic models: entities (with the parts models
    // share, each set once) and other players (their own bytes).
    std::uint64_t entityResidentBytes = 0;
    std::uint64_t playerResidentBytes = 0;
    std::uint64_t cloaksDrawn = 0; // cloth cloaks drawn over the renderer's life
    std::uint64_t companionsDrawn = 0; // shoulder companions drawn over the renderer's life
    // The companions' markers drawn over the renderer's life: flight points and found monsters,
    // with the last found-monster marker's report and monster.
    std::uint64_t companionPointsDrawn = 0;
    std::uint64_t companionMarkersDrawn = 0;
    std::int32_t lastMarkerReport = 0;
    std::uint32_t lastMarkedMonster = 0;
    // Other players' models over the scenes' life: put on the GPU, taken off it (a player who
    // left or a model replaced), and builds whose player left before they ended.
    std::uint64_t playerModelUploads = 0;
    std::uint64_t playerModelRemovals = 0;
    std::uint64_t playerStaleModelLoads = 0;
};

class ApplicationScenes final : public SceneHost, public EntityModelSink, public MountInstanceSink
{
  public:
    // The login scene is borrowed for the object's life; its texture texels are let go once
    // the login renderer holds them (nothing reads them again).
    explicit ApplicationScenes(WorldScene& loginScene);
    // Drains the queue (when a presenter is attached) before the renderers go.
    ~ApplicationScenes() override;
    ApplicationScenes(const ApplicationScenes&) = delete;
    ApplicationScenes& operator=(const ApplicationScenes&) = delete;

    // Takes the presenter's device and queue and builds the login renderer, once. A presenter
    // without a device (the headless one) leaves the application without renderers: frames
    // then show the cleared target and installScene refuses.
    void attach(FramePresenter& presenter);
    bool attached() const { return device_ != nullptr; }
    // Makes the login renderer's text context, bitmap and fonts ahead of attach (while the
    // device is still being made), which then builds with them.
    void prepareTextSurface();

    // The world's renderer draws the interface core's world overlays.
    void installScene(WorldScene& scene, const CharacterSelectScene* roster, std::size_t localSlot) override;
    void useItemIconTable(std::shared_ptr<const ItemIconTable> table) override;
    // The message table's texts by number, which the world's heads-up windows show.
    void useMessageText(std::function<std::u16string(std::uint32_t)> text);
    void useDealerModels(const std::vector<std::optional<EntityModel>>& models) override;
    void rebuildOwnCharacter(const CharacterSlotRecord& record, std::uint64_t revision) override;
    OwnCharacterOutcome takeOwnCharacterOutcome() override;
    void showLoginScene() override;
    void drainGpuQueue() override;
    void loadLoadingImage(const TextureImage& image) override;

    // Once per frame with the front end's character-select background: installs its world when
    // the background changed (with its roster scene, whose models stand on the selection spot,
    // and the scene then counts as ready), and shows the login scene again when the front end
    // dropped it.
    // Returns the text of a failed renderer creation (the screen keeps the previous renderer),
    // else an empty text.
    std::string followCharacterWorld(const CharacterSelectBackground* background);

    // Records the frame's scene with the chosen renderer: the second one while its scene is
    // shown (the character screen or the world) and it exists, otherwise the login renderer.
    // Returns whether the second renderer drew.
    bool drawFrame(platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height,
                   std::uint32_t slot, SceneFrameTargets& targets, const UiFrameSnapshot& snapshot,
                   bool saveId, bool secondSceneShown);

    // The creation preview on the character screen's renderer (when it has its roster scene):
    // the scene's character 0 goes up; identity is the race, class and body that decide whether
    // its motion goes on. An upload that fails leaves no preview.
    void setCreationPreviewCharacter(const CharacterScene& character, const std::array<std::uint8_t, 3>& identity);
    void clearCreationPreviewModel();
    // Whether the client pixel (x, y) lies on the character shown in `slot` on the character
    // screen, against the assembled roster it was drawn from; no for the plain figures, in the
    // world, or when the pick finds the model's data broken.
    bool hitTestCharacterModel(int x, int y, int clientWidth, int clientHeight, std::int32_t slot) const;
    // The dye colours and record value of a roster slot (0..4): kept for the slot's model on
    // every renderer built for the roster from now on, and given to the one drawn now.
    void setSelectionSlotDye(std::size_t slot, const std::array<std::array<std::uint32_t, 3>, 17>& colours,
                             std::uint32_t value);

    // The world's figures for the next frame, drawn with the stand-in figure until their own
    // models are assembled. Nothing without a world renderer that holds the roster's textures.
    // Monsters and NPCs whose model the world renderer holds are drawn as that model, posed by
    // the world's motion; the others (and other players) as the plain standing figure.
    void showWorldFigures(const std::vector<WorldFigure>& figures);
    // The world's model jobs hand assembled models to the world renderer here; without a world
    // renderer a model is refused. An upload's refusal (a budget) leaves the renderer as it was.
    void uploadEntityModel(const EntityKey& key, const LoadedEntityModel& model) override;
    void removeEntityModel(const EntityKey& key) override;
    // What the figure passes drew so far (zero without a world renderer).
    WorldFigureDraws worldFigureDraws() const;
    // The other players' characters whose assembly is under way (those of players who left, as
    // of the last figure frame).
    std::size_t playerBuildsRunning() const { return leftPlayerBuilds_.size() + playerFigureBuilds_; }

    // The world renderer's mounts (none without a world renderer). createMount throws the
    // upload's text, and "Mount arrived without a world renderer".
    std::vector<MountInstance> mountInstances() override;
    void removeMount(std::uint32_t characterId) override;
    void createMount(std::uint32_t characterId, std::shared_ptr<const EntityModel> model, const MountSpec& spec,
                     std::uint8_t race, const std::optional<MountModelChoice>& choice) override;
    // The ground the mounts tilt to (none: they stand upright).
    // The ground heights that tilt mounts and the map's surfaces straight down from a point
    // (the bridges a mount may stand on); empty functions leave mounts untilted.
    void useMountGround(std::function<std::optional<float>(float, float)> ground,
                        std::function<std::optional<float>(const std::array<float, 3>&)> surfaceBelow);
    // The frame's shoulder companion inputs: the template table, the own character and its
    // companion, the current map, the last tick's flight and mark reports and the ground items the
    // client knows (sorted). Nothing without a world renderer.
    void showCompanions(std::shared_ptr<const CompanionTemplateTable> templates, std::uint32_t ownId,
                        std::int16_t ownCompanion, std::int32_t mapId, std::vector<CompanionFlightReport> flights,
                        std::vector<CompanionMarks> marks, std::vector<std::uint32_t> groundItemIds);
    // The other players' companions this frame, by owner id (nothing without a world renderer).
    void showOtherCompanions(std::map<std::uint32_t, CompanionOwnerFacts> others);
    // The companion events the drawing produced since the last call (the world tick takes them).
    std::vector<CompanionEventRecord> takeCompanionEvents();
    // Whether the world renderer holds the companion model of a template id; uploads one
    // (throws the upload's text, and "Companion arrived without a world renderer").
    bool hasCompanionModel(std::uint16_t templateId) const;
    void uploadCompanionModel(std::uint16_t templateId, const EntityModel& model);

    // The game data the other players' characters are assembled from (on a pool thread each),
    // and the sheath table their carried weapons are placed by (none: weapons stay in hand).
    void usePlayerCharacterData(std::shared_ptr<const GameData> data, std::shared_ptr<const BackWeaponTable> sheaths)
    {
        playerData_ = std::move(data);
        playerSheaths_ = std::move(sheaths);
    }

    // Gives up both renderers without releasing them, for a device that may still use them.
    void abandon();

    // Handed the second renderer once its queue is drained and before it goes (a renderer
    // switch, or collectSceneStatistics at the shutdown), with whether it is the world's: the
    // run report takes its statistics then. May throw what the statistics prove wrong.
    std::function<void(SceneRenderer&, bool world)> collectStatistics;
    // The shutdown's collection of the second renderer (after its own drain).
    void collectSceneStatistics();

    // The front-end screens are drawn over the login renderer and the character screen's:
    // `attach` hands a new renderer to the drawing (reading its artwork then), `detach` takes
    // it back before the renderer goes. Set before attach(presenter).
    struct FrontEndDrawingHooks
    {
        // The selection scene is the followed roster's (its artwork is drawn), none for the
        // login renderer.
        std::function<void(FrontEndDrawingHost&, SceneRenderer&, const CharacterScene*)> attach;
    };
    void drawFrontEndWith(FrontEndDrawingHooks hooks);
    // What reads the login scene's pictures left for their screens (the server panel, the
    // message box, the loading picture) and hears why one stays transparent; without a reader
    // their stand-ins stay. Set before attach(presenter).
    struct LaterPictureHooks
    {
        std::function<TextureImage(const LaterLoginPicture&)> read;
        std::function<void(const std::string&)> diagnostic;
    };
    void readLaterPicturesWith(LaterPictureHooks hooks) { laterPictures_ = std::move(hooks); }
    // Builds every renderer with its own interface toolkit (client.toml's Look = "Modern"): the
    // renderers then hold the interface pipeline. Set before attach(presenter).
    void useModernInterface(bool modern) { modernInterface_ = modern; }
    // The toolkit of the renderer; none in the original look.
    ModernToolkit* interfaceToolkit(const SceneRenderer& renderer) const;
    // The frame's front-end state, before the frame is recorded.
    void beginFrontEndFrame(const FrontEndDrawState& state);

  private:
    // The login renderer's text surface objects made ahead of its build (none: made by it).
    std::unique_ptr<SceneRendererServices> preparedText_;
    // Declared before the renderers: a renderer tells its toolkit when it goes.
    std::unique_ptr<ModernToolkit> loginToolkit_;
    std::unique_ptr<ModernToolkit> sceneToolkit_;

  public:
    std::unique_ptr<SceneRenderer> loginRenderer;
    std::unique_ptr<SceneRenderer> sceneRenderer;

  private:
    // A new toolkit for a renderer about to be built (none in the original look) and the
    // services that install it.
    std::unique_ptr<ModernToolkit> newToolkit(platform::gpu::Device& device) const;
    static SceneRendererServices WithToolkit(SceneRendererServices services, ModernToolkit* toolkit);

    // Replaces the second renderer (null drops it); its front-end drawing goes first.
    void replaceSceneRenderer(std::unique_ptr<SceneRenderer> renderer, bool drawFrontEnd,
                              std::unique_ptr<ModernToolkit> toolkit = nullptr);
    bool modernInterface_ = false;
    bool statisticsCollected_ = false; // the second renderer's statistics went to the report
    // Uploads the followed roster's assembled characters over the renderer's roster models,
    // placed on the selection spot at the ground height.
    void placeAssembledCharacters(SceneRenderer& renderer, float groundHeight);
    std::shared_ptr<const CharacterScene> characters_;
    struct SlotDye
    {
        std::array<std::array<std::uint32_t, 3>, 17> colours{};
        std::uint32_t value = 0;
    };
    std::array<std::optional<SlotDye>, 5> slotDyes_;
    void applySlotDye(SceneRenderer& renderer, std::size_t slot) const;
    // Other players drawn assembled: each one's looks, its build while it runs and its model on
    // the world renderer once built (none: the plain figure stands in).
    struct PlayerFigure
    {
        CharacterSlotRecord looks;
        std::future<std::shared_ptr<const CharacterScene>> building;
        std::shared_ptr<UploadedCharacterModel> model;
        bool posed = false;      // the model has clips to play (known as it comes)
        std::uint64_t bytes = 0; // the model's resident bytes, in the character total
        // The attack count last seen and when it last changed: it stands in its combat stance
        // for a while after.
        std::optional<std::uint64_t> attacks;
        std::optional<std::chrono::steady_clock::time_point> lastAttack;
        // The recorded action count last seen, and the action playing since when.
        std::optional<std::uint64_t> actionRevision;
        std::uint32_t action = 0;
        float actionRate = 30.0f; // frames a second of the playing action
        std::optional<std::chrono::steady_clock::time_point> actionStart;
        std::optional<std::uint64_t> strikes; // the blow count last seen
        std::optional<std::uint64_t> jumps;   // the jump count last seen
        std::chrono::steady_clock::time_point since;
        // The climbing clip's time while it is on a ladder, and when it was last stepped.
        float climbTime = 0.0f;
        std::optional<std::chrono::steady_clock::time_point> climbStepAt;
        std::optional<std::uint32_t> shownMotion; // the motion its model showed last
        // A built model waiting for the player to show a motion it has, and whether the log said so.
        std::shared_ptr<const CharacterScene> waiting;
        bool waitNamed = false;
        bool failed = false;
    };
    // Starts, collects and uploads the player's character (its entry of playerFigures_); the
    // model to draw (the entry's own, read in place), or null.
    const std::shared_ptr<UploadedCharacterModel>* playerFigureModel(const WorldFigure& figure,
                                                                     PlayerFigure& player);
    void dropPlayerFigures();
    // By player id, side by side: the frame walks it with its figures.
    KeyOrderedTable<std::uint32_t, PlayerFigure> playerFigures_;
    // The time of the frame's figures: the clock is read once for all the players.
    std::chrono::steady_clock::time_point figureClock_;
    // The entries of playerFigures_ whose build is under way, kept as builds start, end and
    // leave with their players (the frame does not walk the table to count them).
    std::size_t playerFigureBuilds_ = 0;
    // Builds of players who left, kept until they end so that a leave never waits on one.
    std::vector<std::future<std::shared_ptr<const CharacterScene>>> leftPlayerBuilds_;
    std::uint64_t playerModelUploads_ = 0;
    std::uint64_t playerModelRemovals_ = 0;
    std::uint64_t playerStaleModelLoads_ = 0;
    std::vector<std::uint32_t> shownPlayerIds_; // the players of the frame's figures, reused
    // The clip each shown figure plays, by kind and id in key order: chosen again only when the
    // model's actions or the motion asked for change. The next frame's list and the figures' key
    // order (when they come out of order) keep their room.
    struct FigureClip
    {
        std::pair<std::uint8_t, std::uint32_t> key;
        // The model and actions it was chosen for (the model as an identity only: the figure's
        // entity holds it while it shows it).
        const UploadedCharacterModel* model = nullptr;
        std::shared_ptr<const CharacterActionTable> actions;
        std::uint32_t asked = 0;
        std::uint32_t motion = 0;
        float length = 0.0f; // the clip's frames
    };
    std::vector<FigureClip> figureClips_;
    std::vector<FigureClip> nextFigureClips_;
    std::vector<std::size_t> figureOrder_;
    std::shared_ptr<const GameData> playerData_;
    std::shared_ptr<const BackWeaponTable> playerSheaths_;
    // The own character's model being built again (for request ownBuildingRevision_) and the
    // request that waits for that build to end; collected each world frame.
    struct OwnModelRequest
    {
        CharacterSlotRecord record;
        std::uint64_t revision = 0;
    };
    std::future<std::shared_ptr<const CharacterScene>> ownBuilding_;
    std::uint64_t ownBuildingRevision_ = 0;
    CharacterSlotRecord ownBuildingRecord_;
    bool ownBuildingStale_ = false; // its scene was replaced since it was asked for
    bool ownAssembled_ = false;     // the world renderer draws the own character assembled
    OwnCharacterOutcome ownOutcome_;
    std::optional<OwnModelRequest> ownWaiting_;
    void collectOwnCharacter();

    WorldScene& loginScene_;
    FrontEndDrawingHooks frontEndHooks_;
    LaterPictureHooks laterPictures_;
    std::unique_ptr<FrontEndDrawingHost> loginDrawing_;
    std::unique_ptr<FrontEndDrawingHost> sceneDrawing_;
    // The interface core's passes of the world renderer (nameplates, floating texts and the
    // other world overlays) and the world's moving look (sky, water, animated models).
    std::unique_ptr<WorldMotionHooks> worldHooks_;
    std::function<std::u16string(std::uint32_t)> messageText_; // handed to every world hooks made
    // The character screen's renderers: the options window over the roster.
    std::unique_ptr<CharacterScreenPassHooks> characterHooks_;
    platform::gpu::Device* device_ = nullptr;
    std::function<void()> drain_;
    // The front end's background the second renderer was made for (identity only).
    const void* followed_ = nullptr;
    // The stand-in figure on the world renderer, shared by every figure drawn with it.
    std::shared_ptr<UploadedCharacterModel> worldFigure_;
};

} // namespace native
