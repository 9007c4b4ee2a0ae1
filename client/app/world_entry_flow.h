#pragma once
// The way into the world and out of it again, on the main thread: the enter-world step that
// the character screen's Start runs, the take-over of a finished world entry load, the end of
// the receive worker, map transfers with their fades, the position sets and portal answers
// the worker queued, the portal zones of the map, the leave countdown and the return to the
// character screen. The front end and the scene host are borrowed; the world's own state is
// kept here.

#include "client/features/character/companion_controller.h"
#include "client/features/chat/actor_labels.h"
#include "client/features/chat/chat_box.h"
#include "client/features/chat/chat_input.h"
#include "client/features/chat/chat_state.h"
#include "client/features/chat/world_chat.h"
#include "client/features/items/appearance_override.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_expiry.h"
#include "client/features/items/item_sources.h"
#include "client/features/items/quick_travel.h"
#include "client/features/items/universal_search.h"
#include "client/features/items/world_item_menu.h"
#include "client/features/maps/map_board_record.h"
#include "client/features/quests/quest_services.h"
#include "client/features/shop/shop_feature.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/social_window.h"
#include "client/features/skills_party/world_guild_step.h"
#include "client/features/skills_party/world_party_step.h"
#include "client/features/trade/npc_trade.h"
#include "client/net/character_slot_record.h"
#include "client/net/notice_frames.h"
#include "client/render/local_character_pass.h"
#include "client/ui/front_end_steps.h"
#include "client/ui/hud/confirm_prompt.h"
#include "client/ui/hud/map_board.h"
#include "client/ui/snapshot/craft_window_views.h"
#include "client/world/attack_presentation.h"
#include "client/world/community_lists.h"
#include "client/world/key_ordered_table.h"
#include "client/world/nearby_player_physics.h"
#include "client/world/weather.h"
#include "client/world/world_entry_load.h"
#include "client/world/world_travel.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

class FrontEnd;
class WorldFrame;
class WorldActors;
class Navigation;
class FrontEndHost;
class GameData;
class SceneHost;
class MarketDesk;
class ItemServiceDesk;
class RewardDesk;
struct ClaimWindowsWorld;
struct ItemWindowsWorld;
struct SkillBarsWorld;
struct GamblingHouseVisit;
struct GamblingPanelView;
struct RewardDeskHooks;
struct RunReport;
struct WorldEnvironment;
struct WorldState;
struct UiFrameSnapshot;
struct SlashCommandResult;

// The music's turns of a change of map: the hold before the load (the map's music fades), the
// loading screen (its own music), and the cover closing over it once the load is done.
enum class TransferAudioCue : std::uint8_t
{
    TravelHold,
    LoadingScreen,
    CoverClosing,
    Covered,
};

struct WorldEntryFlowConfig
{
    std::shared_ptr<const GameData> gameData;
    // Whether the left Control key is down (the item information window's Ctrl + right-click).
    std::function<bool()> leftControlHeld;
    std::function<bool()> shiftHeld;
    bool originalArtwork = false;
    // The login scene is a character-selection world: such runs never enter the world.
    bool selectionLoginScene = false;
    // The character screen's models; nothing while it has none.
    std::function<std::optional<CharacterModelSet>()> characterModels;
    // Draws one frame now (the loading screen's last stage, the first world frame).
    std::function<void()> renderFrame;
    // The world is entered: the frame verification checks the last screen's captured frame and
    // captures the next one (FramePresenter::verifyScreenChange).
    std::function<void()> verifyScreenChange;
    std::uint32_t entryBudgetMs = kWorldEntryBudgetMs;
    // Where the maps' converted worlds come from (the game data unless a development folder is set).
    WorldContentSettings worldContent;
    // The account's privilege level from the login result.
    std::function<std::uint8_t()> authorityLevel;
    // The character-select background of a roster, as the server step loads it.
    CharacterSelectLoader loadBackground;
    // Sets the loading screen's title lines for the map a world entry or a map transfer is
    // about to load.
    std::function<void(std::uint16_t map)> showMapTitles;
    // A map transfer that starts during a flight: the loading screen says "Flight".
    std::function<void()> showFlightTitle;
    // The map's sound, once a world entry or a map transfer has loaded it (the world's
    // description when it has one).
    std::function<void(std::uint16_t map, const WorldEnvironment* environment)> startWorldAudio;
    // The world's effects after a world entry or a map transfer loaded the map, and once per
    // world tick (seconds).
    std::function<void(const WorldEnvironment* environment)> resetWorldEffects;
    std::function<void(float dt, WorldState& state)> updateWorldEffects;
    // How many motions the drawn own character has played to their end; none while it is not
    // drawn. The own attacks land when it changes.
    std::function<std::optional<std::uint64_t>()> ownMotionEnds;
    // The renderer's four ground-drop models, at world entry and after every map transfer.
    std::function<void()> loadDropModels;
    // Closes the player card (and its menu) the application keeps, for a character placed anew.
    std::function<void()> closePlayerCard;
    std::function<void()> closePlayerMenu;
    // The shoulder companion templates of the last options load; the companions wait for them.
    std::function<bool()> companionTemplatesLoaded;
    // The events the companion drawing produced since the last tick (took off, reached its goal,
    // turned back, gave up); none without a drawing.
    std::function<std::vector<CompanionEventRecord>()> takeCompanionEvents;
    // The original-section settings ([INTERFACE], [OPTION]) the NPC services read and write.
    std::function<std::optional<std::u16string>(std::u16string_view section, std::u16string_view key)>
        readOriginalSetting;
    std::function<void(std::u16string_view section, std::u16string_view key, const std::u16string& value)>
        writeOriginalSetting;
    // The player's user option flags as they stand at world entry: the worker refuses the social
    // requests they turn away.
    std::function<SocialRequestSettings()> socialSettings;
    // The WELCOME_BACK setting (read at world entry, written when turned off) and the start of
    // the gambling house once a table accepted the player.
    std::function<bool()> readWelcomeBack;
    std::function<void(bool)> writeWelcomeBack;
    std::function<void(std::uint16_t streak, std::uint16_t totalDays)> loginStreak;
    std::function<void(std::int32_t table, std::uint32_t stake)> startGamblingHouse;
    // The gambling house's music and card sounds at the visit's turns, and effect 16 at the
    // player with a card game's sequence (owned by no one).
    std::function<void(GamblingAudioCue cue)> gamblingAudio;
    std::function<void(TransferAudioCue cue)> transferAudio;
    // A loading screen comes up (the world's, a change of map's, the gambling house's): its
    // notice line starts again.
    std::function<void()> restartLoadingNotice;
    std::function<void(std::int32_t sequence)> gamblingEffect;
    // An NPC store window opened (the item mall closes then).
    std::function<void()> storeOpened;
    // The end of a gambling-house visit: the effects owned by no entity go; how many.
    std::function<std::size_t()> removeUnownedEffects;
    // The dye window: opened on a worn place (the item menu's Dye) or by a dye item used from
    // the bags.
    std::function<void(std::uint8_t slot)> openDyeWindow;
    std::function<void(InventoryAddress address)> useDyeItem;
    // The bank's answer to a withdrawal came back (a bag named: success): the reward windows pace
    // their claims on it.
    std::function<void(bool success)> bankWithdrawal;
};

struct CharacterScreenReturnResult
{
    LoginSession session;
    CharacterRoster roster;
    std::shared_ptr<CharacterSelectBackground> background;
    std::string errorText;
    std::exception_ptr error;
};

// The task body of the return to the character screen; never throws.
CharacterScreenReturnResult RunCharacterScreenReturn(LoginSession session,
                                                     const CharacterSelectLoader& loader);

// Occupied inventory slots whose item (key: type byte x 256 + id byte) has a definition with
// a name, and the rest; without definitions every occupied slot is unknown.
struct InventoryItemNames
{
    std::uint64_t named = 0;
    std::uint64_t unknown = 0;
};
InventoryItemNames CountInventoryItemNames(const AuthoritativeInventory& inventory,
                                           const ItemDefinitionMap* definitions);

// The level-up banner: "LEVEL UP - Lv " and the level.
std::string LevelUpBannerText(std::uint16_t level);

class WorldEntryFlow : private ItemWindowHost
{
  public:
    WorldEntryFlow(FrontEnd& frontEnd, FrontEndHost& host, SceneHost& scenes, RunReport& report,
                   WorldEntryFlowConfig config);
    // Ends the worker and waits for every task.
    ~WorldEntryFlow();
    WorldEntryFlow(const WorldEntryFlow&) = delete;
    WorldEntryFlow& operator=(const WorldEntryFlow&) = delete;

    // Start on the character screen.
    void EnterWorld();
    // Once per frame after the front end's own steps: the world entry, the worker's end, the
    // return to the character screen and the world's movement between maps.
    void update();

    // The options window's leave requests (7 back to the character screen, 8 leave the game),
    // its Escape, and whether it is shown (the countdown runs only while it is).
    void requestLeave(std::int32_t action);
    void cancelLeave();
    void setOptionsShown(bool shown) { optionsShown_ = shown; }
    bool optionsShown() const { return optionsShown_; }
    // The answer to the confirm prompt (the front end's box of kind 17): OK yes, Cancel no.
    void answerConfirmPrompt(bool yes);
    // The answer to the portal's yes/no prompt (the confirm prompt of the area transfer).
    void answerPortalPrompt(bool yes);
    // The confirm prompt is up.
    bool confirmPromptOpen() const;

    // The loading screen and the fades for the frame's interface snapshot.
    void fillSnapshot(UiFrameSnapshot& snapshot) const;
    // The offline loading preview: the loading screen stays up at the given stage with no load
    // behind it (nothing connects, nothing is entered); in the newer look it shows the map's
    // own loading picture as a world entry would.
    void startLoadingPreview(std::uint32_t stage, std::optional<std::uint16_t> map = std::nullopt);
    // The world's last state into the run report; nothing outside the world.
    void CaptureWorldReport();
    // Ends a running world session (the return to the login screen and the shutdown).
    void endWorld();

    bool inWorld() const { return inWorld_; }
    // The own character's model is due to be built again: one step after every change of map
    // (the new scene's renderer holds the model of the entry) and every change of the own
    // equipment the server confirmed. The character model builder follows this number and
    // rebuilds the local model whenever it differs from the one it last built for.
    std::uint64_t ownModelRevision() const { return ownModelRevision_; }
    // The chat lines and notices a burst pushed out of their full queues in this run, oldest
    // first; the session log has the count as it passes each power of two.
    std::uint64_t displayEntriesDropped() const { return displayEntriesDropped_; }
    // The account's faction as the roster gave it at world entry.
    std::uint8_t ownFaction() const { return ownFaction_; }
    // The entered character's slot record; none outside the world or for an empty slot.
    std::optional<CharacterSlotRecord> ownSlotRecord() const;
    // Its class, read from the roster slot without building the record; none where the record
    // is none.
    std::optional<std::uint8_t> ownClassIndex() const;
    // The game is on the screen: the window is not minimised and the session is connected.
    bool screenShown() const;
    bool loadingShown() const { return worldLoadingShown_ || loadingScreenOn_; }
    // The loading screen's stage (0 while the load has reported none) and its seconds so far.
    struct LoadingStatus
    {
        std::uint32_t stage = 0;
        double seconds = 0.0;
    };
    LoadingStatus loadingStatus() const;
    bool loading() const { return loadTask_.valid(); }
    // A map transfer is loading its map.
    bool transferLoading() const { return transferTask_.valid(); }
    bool travelPending() const { return travelPending_; }
    float TransferFadeLevel() const;
    // The map's loading picture the last load posted, for the loading screen's renderer.
    const std::optional<TextureImage>& loadingImage() const { return loadingImage_; }
    const std::array<float, 3>& position() const { return position_; }
    // A message-table line on a chat channel with "<p>" replaced by a name, and an interface
    // sound: for the windows the application keeps (the player menu and card).
    void chatNamedLine(int channel, std::uint32_t number, const std::string& name)
    {
        chatSubstituted(channel, number, {{"<p>", name}});
    }
    void playInterfaceSound(std::int32_t slot) { uiSound(slot); }
    // Opens the chat input on the whisper channel to the name.
    void whisperTo(const std::string& name) { chatLine_->whisperTo(name); }
    // The character moves (the world simulation's movement arrives later).
    void setPosition(const std::array<float, 3>& position) { position_ = position; }
    const PortalZones& portalZones() const { return portalZones_; }
    // Null outside the world.
    const WorldActors* actors() const { return actors_.get(); }
    WorldActors* mutableActors() { return actors_.get(); }
    // The combat text settings: kept for the next world entry and given to the world now.
    void setCombatTextSettings(const CombatTextSettings& settings);
    const CombatTextSettings& combatTextSettings() const { return combatText_; }
    // The loaded map's navigation; null without one.
    const Navigation* navigation() const { return navigation_.get(); }
    // The entered world's item definitions (none before the first entry).
    std::shared_ptr<const ItemDefinitionMap> sharedItemDefinitions() const { return itemDefinitions_; }
    // How fast a character with this attack speed class swings the weapon of this type and id
    // (type 0: no weapon), by the weapon definition's speed byte.
    std::uint32_t attackRate(std::optional<std::uint8_t> attackSpeed, std::uint8_t weaponType,
                             std::uint8_t weaponId) const;
    // The own character's heading in radians.
    float heading() const { return yaw_; }
    const std::vector<WorldLabel>& worldLabels() const { return labels_; }
    // The chat log: received chat and the world's own messages.
    const ChatState& chat() const { return chat_; }
    // A line of the world's own into the chat log (the message-table kinds), in game text.
    void postChatLine(int channel, const std::string& text) { chatText(channel, text); }
    // The chat's input line, box, head lists and GM client state (world_chat.h).
    WorldChat& chatLine() { return *chatLine_; }
    // The guild names over the own character and the characters in view.
    const std::vector<ActorLabel>& guildNameLabels();
    // The GM flag: the authority at world entry (10 or below); later authority updates leave it.
    bool gmPlayer() const { return gmPlayer_; }
    void setGmPlayer(bool gm) { gmPlayer_ = gm; }
    // The world drawn as wireframe, switched by a chat command.
    bool wireframe() const { return wireframe_; }
    bool portalPromptOpen() const { return confirmPromptOpen() && confirm_.kind() == kConfirmAreaTransfer; }
    const std::u16string& portalPromptText() const;
    // The guild and the community lists, kept for the client's whole run; the kind of the
    // question the confirm prompt asks (0 while none is open).
    const GuildStep& guild() const { return guild_; }
    std::int32_t confirmPromptKind() const { return confirmPromptOpen() ? confirm_.kind() : kConfirmNone; }
    const CommunityLists& community() const { return community_; }
    // The community window sorts these lists (main thread, as the frames that change them).
    GuildModel& guildModel() { return guild_.model; }
    CommunityLists& communityLists() { return community_; }
    // The community window's questions (removing a friend, unblocking a name, expelling a
    // guild member) through the confirm prompt, about the person with that id; false when
    // another box is up.
    bool askCommunityConfirm(std::int32_t kind, std::uint32_t id, const std::u16string& text);
    // The union setup's automatic invitation answer, once, after the prompt closed with it.
    std::optional<bool> takeUnionPromptAnswer()
    {
        std::optional<bool> answer = unionPromptAnswer_;
        unionPromptAnswer_.reset();
        return answer;
    }
    // A message-table line on a chat channel with its "<p>" replaced by the name.
    void chatNamedMessage(int channel, std::uint32_t number, const std::string& name)
    {
        chatSubstituted(channel, number, {{"<p>", name}});
    }
    const GameTime& gameClock() const { return gameClock_; }
    // A chat line that is a fast-movement command is sent (or answered here) and consumed.
    bool runFastMoveCommand(std::string_view line);
    bool chatInputOpen() const { return inWorld_ && chatLine_->chatInputOpen(); }
    // The text of the world label the pointer's ray (origin, unit direction) rests on; empty
    // without one, or when the map stands between the eye and the label.
    std::u16string HoveredWorldLabelText(const std::optional<std::array<std::array<float, 3>, 2>>& ray) const;
    std::uint16_t installedMap() const;
    // The map board's data of the shown map: its picture (the map's minimap) and world size, and
    // the country overview's regions; no board data while no scene is shown.
    MapBoardRecord mapBoardRecord() const
    {
        return BuildMapBoardRecord(scene_ ? &*scene_ : nullptr, installedMap());
    }
    const LeaveCountdown& leaveCountdown() const { return leave_; }
    WorldState* worldState() const { return worldState_.get(); }
    // Set by the application, which reads the item mall replies and the blessing frames each
    // frame; without it they are emptied unread like the other unread queues.
    bool shopQueuesRead = false;
    // A finished chat line (game text) on a channel, as the item mall's replies add them.
    void addChatText(int channel, std::string_view text);
    // The own character's movement, camera and actions in the world.
    WorldFrame& frame() { return *frame_; }
    // The own shoulder companion: its status, and its use from the hotkey and the panel.
    const CompanionController& companion() const { return companion_; }
    // What the own companion's panel shows now.
    CompanionStatusView companionStatus() const { return companion_.view(nowMs()); }
    void askCompanion();
    // The bag window, its drop prompts, the item information window and the item tooltips.
    ItemWindows& items() { return *items_; }
    const ItemWindows& items() const { return *items_; }
    // The NPC dealings: the walk up to an NPC, its dialog, the shop, the quantity popup and the
    // services' yes/no prompt.
    NpcTrade& trade() { return *trade_; }
    const NpcTrade& trade() const { return *trade_; }
    bool servicePromptOpen() const;
    // The quests, the quest window and journal, the gatekeeper, store and blacksmith windows and
    // the world-entry announcement.
    QuestServices& quests() { return *quests_; }
    const QuestServices& quests() const { return *quests_; }
    // The answer to the services' prompt (the front end's box of kind 13): OK yes, Cancel no.
    void answerServicePrompt(bool yes);
    // The item-service windows (Enhance) and whether they open without an NPC.
    ItemServiceDesk& itemServices() { return *itemServices_; }
    void setRemoteItemServices(bool on) { remoteItemServices_ = on; }
    // The auction house and the stall notices.
    MarketDesk& market() { return *market_; }
    // A chat line of the message table with its keys filled.
    void reportChat(int channel, std::uint32_t number,
                    const std::vector<std::pair<std::string, std::string>>& substitutions)
    {
        chatSubstituted(channel, number, substitutions);
    }

    // The shared popup menu with the item action menu, quick travel, the item sources, the
    // alternatives, the stat breakdown, the companion's appraisal and the universal search
    // (world_item_menu.h).
    WorldItemMenu& itemMenu() { return *itemMenu_; }
    const WorldItemMenu& itemMenu() const { return *itemMenu_; }
    // A message of the table as a chat line on the channel.
    void addChatLine(std::uint32_t channel, std::uint32_t messageId);
    // The spawn areas of the shown map (its server map's areas, each listing monster indices).
    const std::vector<ServerMapArea>* serverMapAreas() const { return scene_ ? &scene_->serverMapAreas : nullptr; }
    // Relic and map notices taken from the world so far.
    std::uint64_t relicNoticesTaken() const { return relicNoticesTaken_; }
    // The quest tracker's entries from the quest log (the quest data read when first asked);
    // its place and mouse are the caller's.
    QuestTrackerView questTrackerView(bool folded);

    // The claim windows, the Warrior Reward and opponent choice windows.
    RewardDesk& rewards() { return *rewards_; }
    // What the skill and quick-slot windows reach of the session (skill_bars_wiring.h).
    SkillBarsWorld& skillBarsWorld();
    // What the claim windows reach of the session (claim_windows.h).
    ClaimWindowsWorld& claimWindows();
    // What the item windows' view reads of the session (world_item_windows_view.h).
    ItemWindowsWorld& itemWindowsWorld();

    // The gambling house: a visit starts when a table accepted the player (nothing happens
    // while one runs, outside the world or while a map transfer loads), fades into its own
    // scene and ends back on the map with the final money (or quits through the delay prompt).
    void startGamblingHouse(std::int32_t table, std::uint32_t stake);
    bool gamblingHouseRunning() const { return visit_ != nullptr; }
    bool gamblingHouseEntered() const;
    // The black overlay over the frame; 0 without a visit.
    float gamblingHouseFade() const;
    // Window messages while a visit runs: keys, and the mouse (true for every mouse message).
    bool gamblingHouseKey(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    bool gamblingHouseMouse(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    GamblingPanelView gamblingHousePanel(std::int32_t mouseX, std::int32_t mouseY);
    void answerGamblingDelayPrompt(bool yes);

  private:
    // The entered character's roster slot; none outside the world or for an empty slot.
    const CharacterSlot* ownSlot() const;
    // What the item windows use of the world and the chat.
    WorldState* world() override { return inWorld_ ? worldState_.get() : nullptr; }
    const ItemDefinitionMap* itemDefinitions() override { return itemDefinitions_.get(); }
    const SetItemTable* setItems() override;
    std::string messageText(std::uint32_t number) override;
    std::int32_t textWidth(const std::string& text) override;
    void chatMessage(int channel, std::uint32_t number) override;
    void chatText(int channel, const std::string& text) override;
    std::pair<std::uint8_t, std::uint8_t> characterRaceAndSex() override;
    bool leftControlHeld() override { return config_.leftControlHeld && config_.leftControlHeld(); }
    bool shiftHeld() override { return config_.shiftHeld && config_.shiftHeld(); }
    void chatSubstituted(int channel, std::uint32_t number,
                         const std::vector<std::pair<std::string, std::string>>& substitutions) override;
    void uiSound(std::int32_t slot) override;
    bool npcBusy() override;
    bool skillCastRunning() override;
    bool characterActionHeld() override { return ownActionHeld(); }
    bool mapHasOwnImageSize() override { return mapBoardRecord().customSize; }
    std::string placeName(std::uint16_t map) override;
    bool openItemService(std::uint8_t service, bool shift) override;
    bool openCraftPanel() override;
    void openNpcMessageWindow() override;
    void useDyeItem(InventoryAddress address) override;
    void openSynthesisWindow(InventoryAddress address) override;
    void itemCastStarted(std::uint32_t character) override;
    void characterStateSound(std::uint32_t character, std::int32_t cue, std::optional<std::string_view> name) override;
    std::optional<std::u16string> readSetting(std::u16string_view section, std::u16string_view key) override;
    bool writeSetting(std::u16string_view section, std::u16string_view key, const std::u16string& value) override;
    bool openItemActionMenu(InventoryAddress address, std::int32_t x, std::int32_t y) override;
    std::uint32_t openNpcId() override;
    bool tradingOrShopping() override;
    bool quantityPopupOpen() override;
    void openDropQuantity(InventoryAddress address, std::uint8_t bound) override;
    void cancelDropQuantity() override;
    bool showDropConfirmation(const std::u16string& text) override;
    // What the item menu reaches of the session.
    ItemMenuWorld itemMenuWorld();
    // The own character's or a nearby character's place; none for another id.
    std::optional<std::array<float, 3>> characterPosition(std::uint32_t character);
    // The services' yes/no box with its question; false when another box is up.
    bool showServiceBox(std::int32_t kind, const std::u16string& text);

    void pollWorldLoad();
    void takeOverWorld(WorldEntryResult result);
    void failWorldEntry(const std::exception& failure, bool mapLoadError);
    void returnToLoginScreen();
    // Logs the world's end on the way to the character list or the login screen.
    void logWorldLeft(bool toCharacterList);
    void addWorldTraffic();
    void pollWorker();
    void collectCharacterScreenReturn();
    void startCharacterScreenReturn(LoginSession session);
    void worldTick();
    void beginMapTransfer(const PositionSet& request);
    void stepMapTravel();
    void finishMapTransfer();
    void installTransfer(MapTransferResult result);
    void applyPositionSets();
    void applyPositionOnMap(const PositionSet& record);
    // Ends every walk, approach and pending attack or skill of the own character.
    void dropPendingMoves();
    void portalZoneStep();
    void installPortalZonesAndLabels(const WorldScene& scene, std::uint16_t map);
    void updateReturnToCharacterScreen(float dt);
    // The world simulation update's steps, in the order the world tick runs them.
    void applyLevelChanges();
    void processWorldNotices();
    // The name of a member of the union party, or else of the party; none for anyone else.
    std::optional<std::string> groupMemberName(std::uint32_t id);
    // Opens the member prompt (0x0223) once no other box is up.
    void askMemberPrompt();
    // 0x110B: a nearby NPC's sound, its file bound to a group key for the whole run. An NPC
    // whose spawn came in after this tick's figures were brought up to date is called out on the
    // next tick (`mayWait`), once its figure stands; one not in view at all is not.
    void playNpcSound(const WorldPacket& packet, bool mayWait = true);
    void applyWeatherChanges(float frameTime);
    void processCommunityUpdates();
    void processGuildUpdates(float step);
    GuildStepHooks guildHooks();
    void processPartyUpdates();
    // The party effect frames the worker queued, and the union window visibility to store.
    void applyPartyEffects();
    // The confirm prompt goes with the world it was asked in.
    void dismissConfirmPrompt();
    // The NPC interaction, its windows and the services' prompt end with the world and with a
    // map transfer.
    void endNpcDealings();
    // Opens the prompt for the oldest waiting friend request when no other box is up.
    void askFriendRequest();
    ChatContext chatContext();
    // What the chat line reaches of the session.
    ChatWorld chatWorld();
    void postCombatChatLines();
    CompanionSinks companionSinks();
    // The lock, mark and organize notices and the sale results of the world on the notice channel.
    void postItemNotices();
    // The portable store's cue follows the store skill's effects on the character.
    void followStoreSkillEffects();
    // After a skill reset: the store skill's cue goes with the learned skills (closing the store
    // it keeps open), then the learned list is emptied.
    void resetLearnedSkills();
    // The own character plays an action whose two action flags are set and that has not run out
    // (held, or within its timed length).
    bool ownActionHeld() const;
    // The character placed anew or killed: the effects that do not survive it end; a duel's
    // end takes the effects bound to the duel.
    void purgeActiveEffects(EffectPurge purge = EffectPurge::unlessStaying);
    // An expiry warning with the item's coloured name (and its figure) on chat channel 11.
    void showItemExpiryMessage(const ItemExpiryWarning& warning);
    // The item timers' notices: the once-a-minute expiry scan and the server's expiry notices,
    // run by the chat's frame update.
    void checkItemTimers();
    std::uint8_t motionState() const;
    std::uint64_t nowMs() const;
    void queuePackets(const std::vector<WorldPacket>& packets);

    FrontEnd& frontEnd_;
    FrontEndHost& host_;
    SceneHost& scenes_;
    RunReport& report_;
    WorldEntryFlowConfig config_;

    std::future<WorldEntryResult> loadTask_;
    std::shared_ptr<WorldLoadProgress> progress_;
    std::future<std::string> workerTask_;
    std::shared_ptr<WorldState> worldState_;
    std::unique_ptr<Navigation> navigation_;
    std::optional<WorldScene> scene_;
    std::optional<CharacterModelSet> characters_;
    std::uint8_t slot_ = 0;
    bool inWorld_ = false;
    bool worldLoadingShown_ = false;
    std::int64_t loadingStart_ = 0;
    std::optional<TextureImage> loadingImage_;
    std::optional<std::int64_t> worldLeftAt_;
    std::uint16_t worldLeaveOpcode_ = 0;
    std::future<CharacterScreenReturnResult> returnTask_;
    AuthoritativeInventory entryInventory_;
    // The game data's item definitions, taken over at world entry.
    std::shared_ptr<const ItemDefinitionMap> itemDefinitions_;
    // The weapons' speed bytes by item key as attackRate read them (none: no such weapon), with
    // the definitions they were read from: the other players' figures ask every frame.
    mutable KeyOrderedTable<std::uint16_t, std::optional<std::uint8_t>> weaponSpeeds_;
    mutable std::shared_ptr<const ItemDefinitionMap> weaponSpeedsOf_;

    std::array<float, 3> position_{};
    float yaw_ = 3.14159265f;
    // The own character's action (attacks, the item cast) as the scene passes play it.
    mutable OwnActionFollower ownAction_; // moved on as each frame's snapshot is filled
    // When the own action now playing began (its serial seen first), for the held-action test.
    mutable std::uint64_t ownActionSerialSeen_ = 0;
    mutable std::int64_t ownActionStartMs_ = 0;
    std::unique_ptr<WorldFrame> frame_;
    std::unique_ptr<WorldActors> actors_; // the monsters, NPCs, numbers and events of the world
    std::uint64_t relicNoticesTaken_ = 0;
    std::uint64_t ownModelRevision_ = 0;
    std::uint64_t displayEntriesDropped_ = 0;
    mutable std::optional<std::array<bool, 4>> nameplateSwitches_; // as last told in the session log
    std::uint64_t ownEquipmentChangesSeen_ = 0;
    std::uint64_t ownModelRequested_ = 0; // the revision last handed to the scene for a build
    CombatTextSettings combatText_ = [] { CombatTextSettings off; off.enabled = false; return off; }();
    std::set<std::uint32_t> combatTextTargetsLogged_;
    // The chosen NPC (id, instance) that has turned toward the own character.
    std::optional<std::pair<std::uint32_t, std::uint64_t>> facedNpc_;
    // The combat step's facings of this tick, taken into room kept from tick to tick.
    std::vector<ActorFacing> facingsTaken_;
    // The monsters and NPCs whose first turn toward the target of a blow was logged.
    std::set<std::pair<std::int32_t, std::uint32_t>> attackFacingsLogged_;
    NearbyPlayerPhysicsTable nearbyPhysics_; // the nearby players' falls and jumps
    std::int64_t lastWorldTick_ = 0;
    bool optionsShown_ = false;
    LeaveCountdown leave_;
    bool leaveWaitingShown_ = false; // the leave box says the leave waits for the sit
    bool lastDead_ = false;

    // Map transfer.
    std::future<MapTransferResult> transferTask_;
    TransferFade transferFade_;
    Fade arrivalFade_;
    std::int64_t lastFadeStep_ = 0;
    bool travelPending_ = false;
    std::int64_t travelStart_ = 0;
    PositionSet travelRequest_;
    std::optional<std::int64_t> holdStart_;
    bool loadingScreenOn_ = false;

    PortalZones portalZones_;
    std::vector<WorldLabel> labels_;
    bool portalPromptRaised_ = false;
    ConfirmPrompt confirm_;
    std::uint32_t confirmFriendId_ = 0;
    std::optional<bool> unionPromptAnswer_;
    std::uint32_t confirmBlockedId_ = 0;
    // The guild member and applicant chosen when an expulsion was asked; which one goes is
    // decided by the page the community window shows when the player answers.
    std::uint32_t confirmGuildMemberId_ = 0;
    std::uint32_t confirmGuildApplicantId_ = 0;
    ChatState chat_;
    CompanionController companion_;
    GuildStep guild_;
    std::size_t guildLabelsShown_ = 0;
    // The lists over the characters' heads, built again only when what they read changed.
    GuildNameLabelCache guildLabels_;
    std::vector<ActorLabel> guildLabelRows_;
    PartyStep party_; // the party's notices and the invitations, across worlds
    CommunityLists community_;
    bool friendPromptPending_ = false;
    std::string memberPromptName_; // game text; the last 0x0223 wins
    bool memberPromptPending_ = false;
    std::map<std::string, std::uint32_t> npcSoundIds_; // sound file to group key, for the run
    std::vector<WorldPacket> npcSoundsWaiting_;        // for their NPC's figure, one tick
    // The room the world tick takes the state's queues into, kept from frame to frame.
    struct TakenQueueRoom
    {
        std::deque<WorldPacket> expiryNotices;
        std::deque<std::array<std::uint8_t, 2>> portalAnswers;
        std::deque<TeleportResult> teleportAnswers;
        std::deque<PositionSet> positionSets;
        std::deque<LevelChange> levelChanges;
        std::deque<WeatherChange> weatherChanges;
        std::deque<WorldPacket> hudNotices;
        std::deque<WorldPacket> unionPartyFrames;
        std::deque<bool> raidWindowVisibility;
        std::deque<WorldPacket> noticePrompts;
    };
    TakenQueueRoom takenQueues_;
    GameTime gameClock_;              // kept across worlds; 0x0404 sets it
    WeatherFrame weather_;            // the last weather frame accepted
    std::uint64_t clockAdvancedMs_ = 0;
    std::vector<NamedValueEntry> namedValues_;
    std::unique_ptr<ChatWordFilter> chatFilter_; // read by its first user
    std::uint8_t ownFaction_ = 0; // the roster's faction byte at world entry
    bool gmPlayer_ = false;       // the authority at world entry was a GM's
    bool wireframe_ = false;
    std::unique_ptr<ItemWindows> items_;
    std::unique_ptr<WorldChat> chatLine_;  // over chat_ and items_
    std::optional<SetItemTable> setItems_; // loaded on the first tooltip that needs it
    ExpiryScanStamp expiryScan_;
    // What the NPC dealings use of the world, the item windows and the front end's box.
    class TradeHost;
    std::unique_ptr<TradeHost> tradeHost_;
    std::unique_ptr<NpcTrade> trade_;
    std::optional<NpcQuestData> npcQuestData_; // read at the first NPC talk
    bool npcQuestDataRead_ = false;
    class QuestHost;
    std::unique_ptr<QuestHost> questHost_;
    std::unique_ptr<QuestServices> quests_;
    std::unique_ptr<ItemServiceDesk> itemServices_;
    std::unique_ptr<MarketDesk> market_;
    std::unique_ptr<RewardDesk> rewards_;
    std::unique_ptr<SkillBarsWorld> skillBarsWorld_;
    std::unique_ptr<ClaimWindowsWorld> claimWindows_;
    std::unique_ptr<ItemWindowsWorld> itemWindowsWorld_;
    std::unique_ptr<GamblingHouseVisit> visit_;
    // One frame of a visit instead of the world tick.
    void updateGamblingHouse();
    void launchGamblingHouseLoad();
    void enterGamblingHouse();
    void stepGamblingHouse(float dt);
    void endGamblingHouse(std::int32_t result);
    void gamblingAudio(GamblingAudioCue cue);
    void fillGamblingHouseCamera(UiFrameSnapshot& snapshot) const;
    bool remoteItemServices_ = false;
    std::unique_ptr<WorldItemMenu> itemMenu_; // over items_ and chatLine_
};

} // namespace native
