#pragma once
// The world features as the application holds them: the context it gives them over its world
// session, sound, windows and message table, the features themselves, and their ordered list.

#include "client/app/input_host.h"
#include "client/data/cooked/cooked_messages.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/features/items/dye_feature.h"
#include "client/features/maps/map_marker_feature.h"
#include "client/features/maps/maps_feature.h"
#include "client/features/quests/quest_tracker_feature.h"
#include "client/features/shop/reward_wiring.h"
#include "client/features/shop/shop_feature.h"
#include "client/features/trade/cape_tooltip.h"
#include "client/features/skills_party/community_feature.h"
#include "client/features/skills_party/party_windows_feature.h"
#include "client/features/skills_party/player_card_feature.h"
#include "client/features/skills_party/union_windows_feature.h"
#include "client/features/world_feature.h"
#include "client/ui/modern/windows/shop_previews.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationScenes;
class FrontEnd;
class GameAudio;
class GameData;
class WindowManager;
class WorldEffects;
class WorldEntryFlow;
struct EffectAnchorSources;
struct HudWindowPositions;
struct LaunchOptions;
struct MapTitleLines;
struct RunReport;
struct WindowRouting;

// What the world features' links reach of the client. The parts are owned by the application and
// outlive the features; each held by a pointer may still be empty when a link looks.
struct FeatureLinkParts
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<ApplicationScenes>& scenes; // the drawn scene: picks, the own model
    const std::unique_ptr<WorldEffects>& effects;
    const std::unique_ptr<platform::WindowSystem>& windows; // the keys and the clipboard
    const std::unique_ptr<FrontEnd>& frontEnd;              // its message box and message table
    const std::unique_ptr<GameAudio>& audio;
    const std::shared_ptr<const GameData>& gameData;
    const LaunchOptions& options;
    RunReport& report;
    // The game folder's settings file.
    const std::filesystem::path& configPath;
    const MessageTable& messages; // the game folder's message table
    MapTitleLines& mapTitles;     // the map board's dungeon list fills it
    HudWindowPositions& hudPositions;
    WindowManager& windowManager;
    std::function<const WindowRouting&()> routing;
    // The interface size in interface pixels.
    std::function<std::pair<std::int32_t, std::int32_t>()> interfaceExtent;
    // A message box takes the keys and the pointer: the world lets go of what is held.
    std::function<void()> resetWorldInput;
    // The renderer options' reduced-motion choice in force.
    std::function<bool()> reducedMotion;
};

// Where the world's owners stand now, for an effect started outside the world tick.
EffectAnchorSources WorldEffectAnchors(WorldEntryFlow& world, const ApplicationScenes* scenes, WorldState& state);

// A routed pointer or typing call as the feature windows take it.
FeatureInput ToFeatureInput(InputCall which, const InputArgs& args);

// The reward windows' routed calls (their presses, the hub's mouse, the rotation gift, the drags).
bool RewardWindowInput(RewardWindowsLink& rewards, InputCall which, const InputArgs& args);

class ApplicationFeatureContext final : public FeatureContext
{
  public:
    explicit ApplicationFeatureContext(const FeatureLinkParts& parts) : parts_(parts) {}

    WorldState* worldState() override;
    bool inWorld() const override;
    bool screenShown() const override;
    std::uint8_t ownRace() const override;
    std::uint8_t ownFaction() const override;
    std::shared_ptr<const std::map<std::uint16_t, ItemRecord>> itemDefinitions() const override;
    ItemWindows* itemWindows() override;
    void addChatText(int channel, std::string_view text) override;
    std::pair<std::int32_t, std::int32_t> interfaceExtent() override;
    std::array<std::int32_t, 2> pointer() const override;
    std::pair<std::int32_t, std::int32_t> viewport() const override;
    std::int64_t nowNanoseconds() const override;
    std::int64_t serverClockOffset() const override;
    std::u16string message(std::uint32_t id) const override;
    const LaunchOptions& options() const override;
    const std::filesystem::path& configPath() const override;
    RunReport& report() override;
    const GameData* gameData() const override;
    GameAudio* audio() override;
    FrontEnd& frontEnd() override;
    WindowManager& windows() override;
    bool attachOwnEffect(std::int32_t effect, std::int32_t group) override;
    std::optional<std::size_t> spawnOwnEffect(std::int32_t effect, std::int32_t sequence) override;
    bool previewSkillSkin(std::uint16_t skin) override;

    // The server clock the features read (one of them).
    void useServerClock(const ServerClock& clock) { clock_ = &clock; }

  private:
    const FeatureLinkParts& parts_;
    const ServerClock* clock_ = nullptr;
};

// The atelier's reach into the world's renderer (the own character's drawn model) and the
// window system's clipboard.
class ApplicationDyeModel final : public DyeModelLink
{
  public:
    explicit ApplicationDyeModel(const FeatureLinkParts& parts) : parts_(parts) {}

    const void* renderer() override;
    bool modelColours(DyeColourTable& colours) override;
    std::uint8_t regionMask(std::uint32_t characterId, std::uint8_t slot) override;
    void wearColours(const DyeColourTable& colours) override;
    std::optional<std::u16string> clipboardText() override;
    bool setClipboardText(std::u16string_view text) override;

  private:
    const FeatureLinkParts& parts_;
};

// The player menu's and card's reach into the world flow and its drawn scene.
class ApplicationPlayerCardLink final : public PlayerCardLink
{
  public:
    explicit ApplicationPlayerCardLink(const FeatureLinkParts& parts) : parts_(parts) {}

    std::optional<TargetCandidate> currentTarget() override;
    std::array<float, 3> ownPosition() override;
    bool sceneDrawn() override;
    bool cameraPlaced() override;
    bool picksCharacter(std::uint32_t id, const std::array<float, 3>& place, std::uint8_t faction, std::int32_t x,
                        std::int32_t y) override;
    std::optional<std::array<float, 2>> screenPlace(const std::array<float, 3>& place) override;
    void chatNamedLine(int channel, std::uint32_t number, const std::string& name) override;
    void whisperTo(const std::string& name) override;
    void playInterfaceSound(std::int32_t slot) override;
    std::optional<std::string> guildName(std::uint32_t characterId) override;
    std::optional<std::pair<std::uint32_t, std::string>> guildMaster(std::uint32_t characterId) override;
    std::uint8_t ownGuildRank() override;
    std::optional<std::uint32_t> guildOf(std::uint32_t characterId) override;
    bool marketCanOpen() override;

  private:
    const FeatureLinkParts& parts_;
};

// The community window's reach into the world flow, which keeps its state.
class ApplicationCommunityLink final : public CommunityLink
{
  public:
    explicit ApplicationCommunityLink(const FeatureLinkParts& parts) : parts_(parts) {}

    SocialWindowState* window() override;
    std::uint16_t installedMap() override;
    GuildModel& guild() override;
    CommunityLists& community() override;
    void chatNamedMessage(int channel, std::uint32_t number, const std::string& name) override;
    void addChatLine(std::uint32_t channel, std::uint32_t messageId) override;
    void openWhisperTo(const std::string& name) override;
    bool chatInputOpen() override;
    void closeChatInput() override;
    bool askConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text) override;

  private:
    const FeatureLinkParts& parts_;
};

// The party windows' reach into the world flow.
class ApplicationPartyWindowsLink final : public PartyWindowsLink
{
  public:
    explicit ApplicationPartyWindowsLink(const FeatureLinkParts& parts) : parts_(parts) {}

    const SkillState& ownSkills() override;
    bool incomingHealShown() override;
    void selectTarget(const TargetKey& key) override;
    WorldActors* actors() override;
    const GuildModel& guild() override;
    void addChatLine(std::uint32_t channel, std::uint32_t messageId) override;

  private:
    const FeatureLinkParts& parts_;
};

// The union windows' reach into the world flow, the status window's place and the keys.
class ApplicationUnionWindowsLink final : public UnionWindowsLink
{
  public:
    explicit ApplicationUnionWindowsLink(const FeatureLinkParts& parts) : parts_(parts) {}

    std::optional<bool> takeUnionPromptAnswer() override;
    std::int32_t confirmPromptKind() override;
    bool askConfirm(std::int32_t kind, const std::u16string& text) override;
    void selectPlayer(std::uint32_t id) override;
    void whisperTo(const std::string& name) override;
    void chatNamedLine(int channel, std::uint32_t message, const std::string& name) override;
    std::array<std::int32_t, 2> statusWindowCorner() override;
    std::optional<std::int32_t> controlDigit() override;
    HudWindowPositions& hudPositions() override;

  private:
    const FeatureLinkParts& parts_;
};

// The quest tracker's reach into the world flow and the HUD windows' places.
class ApplicationQuestTrackerLink final : public QuestTrackerLink
{
  public:
    explicit ApplicationQuestTrackerLink(const FeatureLinkParts& parts) : parts_(parts) {}

    QuestTrackerView trackerView(bool folded) override;
    HudSearchView searchView() override;
    HudWindowPositions& hudPositions() override;

  private:
    const FeatureLinkParts& parts_;
};

// The stat and battlefield windows' reach into the world frame, the roster, the keyboard and the
// message box.
class ApplicationCharacterWindowsLink final : public CharacterWindowsLink
{
  public:
    explicit ApplicationCharacterWindowsLink(const FeatureLinkParts& parts) : parts_(parts) {}

    StatWindowState* statWindow() override;
    BattlefieldWindowState* battlefieldWindow() override;
    std::uint8_t rosterFaction() override;
    bool shiftHeld() override;
    void requestStatBreakdown(std::array<std::int32_t, 2> at) override;
    void showClientMessage(std::u16string_view text) override;

  private:
    const FeatureLinkParts& parts_;
};

// The map markers' reach into the world flow, its drawn scene and the keyboard.
class ApplicationMapMarkerLink final : public MapMarkerLink
{
  public:
    explicit ApplicationMapMarkerLink(const FeatureLinkParts& parts) : parts_(parts) {}

    const Navigation* navigation() override;
    std::array<float, 3> ownPosition() override;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> selectedTarget() override;
    bool sceneDrawn() override;
    std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> pointerRay() override;
    bool shiftHeld() override;
    bool gamblingHouseRunning() override;
    std::optional<std::array<float, 4>> drawnMonster(std::uint32_t id) override;

  private:
    const FeatureLinkParts& parts_;
};

// The maps' reach into the world flow and the HUD windows' places.
class ApplicationMapsLink final : public MapsLink
{
  public:
    explicit ApplicationMapsLink(const FeatureLinkParts& parts) : parts_(parts) {}

    std::uint16_t installedMap() override;
    MapBoardRecord mapBoardRecord() override;
    std::array<float, 3> ownPosition() override;
    float heading() override;
    bool gameMaster() override;
    void addChatLine(std::uint32_t channel, std::uint32_t messageId) override;
    const std::vector<ServerMapArea>* serverMapAreas() override;
    QuestServices& quests() override;
    std::shared_ptr<const std::vector<MonsterRecord>> monsters() override;
    HudWindowPositions& hudPositions() override;

  private:
    const FeatureLinkParts& parts_;
};

// Every world feature of the running game, in the order the frame calls them.
struct ApplicationFeatures
{
    explicit ApplicationFeatures(FeatureLinkParts links);
    // What the reward windows are given of the client: its world, sizes, pointer, tables, sound,
    // message box and settings.
    static RewardLinkServices rewardServices(const FeatureLinkParts& parts);
    // What the point shop's and the cape window's preview models are built from this frame.
    ShopPreviewSources shopPreviews();

    // Declared first: every link below holds it.
    FeatureLinkParts parts;
    ApplicationFeatureContext context;
    ServerClock serverClock;
    ApplicationDyeModel dyeModel;
    ApplicationPlayerCardLink playerCardLink;
    ApplicationCommunityLink communityLink;
    ApplicationPartyWindowsLink partyWindowsLink;
    ApplicationQuestTrackerLink questTrackerLink;
    ApplicationMapMarkerLink mapMarkerLink;
    ApplicationMapsLink mapsLink;
    ApplicationUnionWindowsLink unionWindowsLink;
    ApplicationCharacterWindowsLink characterWindowsLink;
    ShopFeature shop;
    DyeFeature dye;
    PlayerCardFeature playerCard;
    CommunityFeature community;
    PartyWindowsFeature partyWindows;
    UnionWindowsFeature unionWindows;
    QuestTrackerFeature questTracker;
    MapMarkerFeature mapMarkers;
    MapsFeature maps;
    RewardWindowsLink rewards;
    CapeTooltip capeTooltip;
    WorldFeatures list;
};

} // namespace native
