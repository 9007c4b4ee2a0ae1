#pragma once
// Everything the renderer reads of the interface's state for one frame, copied out of the
// application before recording starts so that drawing never reaches into live UI objects.
// Plain data: filled once per frame, read-only while the frame is recorded.
//
// The frame-wide members of the interface core stand at the end; the windows that do not exist
// yet add their own draw-data sections when they arrive.

#include "client/settings/d3d12_settings.h"
#include "client/ui/snapshot/cape_window_view.h"
#include "client/ui/snapshot/character_window_views.h"
#include "client/ui/snapshot/chat_box_view.h"
#include "client/ui/snapshot/community_window_view.h"
#include "client/ui/snapshot/craft_window_views.h"
#include "client/ui/snapshot/dye_window_view.h"
#include "client/ui/snapshot/guild_house_views.h"
#include "client/ui/snapshot/hud_windows_view.h"
#include "client/ui/snapshot/player_card_view.h"
#include "client/ui/snapshot/inventory_view.h"
#include "client/ui/snapshot/item_detail_view.h"
#include "client/ui/snapshot/item_tooltip_view.h"
#include "client/ui/snapshot/map_board_view.h"
#include "client/ui/snapshot/market_views.h"
#include "client/ui/snapshot/minimap_view.h"
#include "client/ui/snapshot/npc_window_views.h"
#include "client/ui/snapshot/options_window_view.h"
#include "client/ui/snapshot/party_map_view.h"
#include "client/ui/snapshot/party_window_views.h"
#include "client/ui/snapshot/popup_menu_view.h"
#include "client/ui/snapshot/quest_windows_view.h"
#include "client/ui/snapshot/reward_views.h"
#include "client/ui/snapshot/shop_views.h"
#include "client/ui/snapshot/shop_window_views.h"
#include "client/ui/snapshot/skill_window_views.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

using UiVector3 = std::array<float, 3>;
using UiColour = std::array<float, 4>; // red, green, blue, alpha, each 0..1

// One light of the world around the camera, as the lighting code hands it to the renderer.
struct UiSceneLight
{
    UiVector3 position{};
    UiVector3 colour{}; // linear, 0..1
    float radius = 0.0f;
    float intensity = 0.0f;
};

// One key of the world's day/night environment: its time of day and its two light colours
// (packed 0x00RRGGBB).
struct UiEnvironmentKey
{
    float time = 0.0f;
    std::uint32_t ambientColour = 0;
    std::uint32_t sunColour = 0;
};

// The environment timeline of the world: present only in worlds that carry one.
struct UiEnvironmentTimeline
{
    bool present = false;
    float currentTime = 0.0f;
    std::vector<UiEnvironmentKey> keys;
};

// One text drawn as a single item (the status line, tips, labels).
struct UiTextItem
{
    std::u16string text;
    std::array<std::int32_t, 2> position{}; // interface units
    std::uint32_t style = 0;
    UiColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    bool shadow = false;
    bool centred = false;
};

// One row of the server list as the server selection shows it.
struct UiServerRow
{
    std::u16string name;
    bool closed = false; // the server takes no players now
};

// The server list of the server selection.
struct UiServerList
{
    std::vector<UiServerRow> rows;
    std::int32_t selected = -1; // -1: none
    std::int32_t firstShown = 0;
    bool ready = false; // the list has arrived
    bool busy = false;  // a server-selection request is running
};

// What the player typed into the two login fields. The password is wiped when a copy dies
// or is overwritten, since snapshots are made every frame.
struct LoginFieldState
{
    std::u16string accountName;
    std::u16string password;
    bool showPassword = false; // the login screen's show-password option

    LoginFieldState() = default;
    LoginFieldState(const LoginFieldState&) = default;
    LoginFieldState(LoginFieldState&& other) : LoginFieldState(other) { other.wipePassword(); }
    LoginFieldState& operator=(const LoginFieldState& other)
    {
        if (this != &other)
        {
            wipePassword();
            accountName = other.accountName;
            password = other.password;
            showPassword = other.showPassword;
        }
        return *this;
    }
    LoginFieldState& operator=(LoginFieldState&& other)
    {
        if (this != &other)
        {
            *this = static_cast<const LoginFieldState&>(other);
            other.wipePassword();
        }
        return *this;
    }
    ~LoginFieldState() { wipePassword(); }

    void wipePassword() noexcept
    {
        // Through volatile so the stores are not dropped as dead before the clear.
        volatile char16_t* chars = password.data();
        for (std::size_t i = 0; i < password.size(); ++i)
            chars[i] = u'\0';
        password.clear();
    }
};

// The local character's current seated or timed action as the world simulation keeps it.
struct UiSeatedAction
{
    bool seated = false;
    bool rising = false;
    std::uint64_t serial = 0;
    std::uint32_t actionId = 0;
    std::array<bool, 3> flags{}; // pending-motion start, remember the start, own rate
    float speed = 0.0f;
    float duration = 0.0f;
    bool hold = false;
    std::uint64_t repeatSerial = 0;
    std::uint64_t targetSerial = 0;
};

// The player's own character in the world: placement, movement and the counters that the world
// session raises for each new jump, sit/stand, emote or placement.
struct UiLocalPlayer
{
    std::uint32_t characterId = 0;
    UiVector3 position{};
    float facing = 0.0f; // radians
    float turnRate = 0.0f;
    bool moving = false;
    bool walking = false;
    std::uint8_t stepKind = 0; // the last step's way: 0 ahead, 1 backward, 2 strafing left, 3 right
    bool locomotionVariant = false;
    bool low = false; // the movement's low-position flag
    std::uint8_t weaponKind = 0; // the main-hand weapon's kind 1..15 (its run and stance motions), 0 none
    float speedFactor = 1.0f;
    std::uint64_t jumpCounter = 0;
    std::uint64_t sitStandCounter = 0;
    std::uint8_t sitStandTarget = 0;
    std::uint8_t enchantLevel = 0; // the worn main-hand weapon's enhancement step
    std::uint64_t emoteCounter = 0;
    std::uint32_t emoteId = 0;
    bool dead = false;
    std::int8_t deathHoldDirection = 0;
    // On a ladder: the climbing motion plays forward climbing up (+1), backward climbing down
    // (-1) and stands still while the character does (0).
    bool climbing = false;
    std::int8_t climbDirection = 0;
    UiSeatedAction action;
    std::uint64_t repositionCounter = 0;
    std::uint8_t translucencyState = 0;
    std::uint8_t translucencyLevel = 0; // counted from 2
    bool translucencyFlag = false;
    bool mounted = false;
    std::uint8_t mountKind = 0;
    float mountSpeed = 1.0f;
    bool modelHighlight = false;
    std::uint32_t itemHighlight = 0;
    std::uint8_t trailColour = 0;
};

// A dropped item lying on the ground.
struct UiGroundDrop
{
    std::uint32_t id = 0;
    std::uint32_t kind = 0;
    UiVector3 position{};
    std::uint32_t alpha = 255;
    std::array<std::uint8_t, 3> flags{};
    std::uint32_t value = 0;
    std::u16string name;
};

// A prop placed in the world by the server.
struct UiPlacedProp
{
    std::uint32_t id = 0;
    std::array<std::array<float, 4>, 4> world{};
};

// A missile in flight: the entity model it is drawn with (0 the arrow, n + 1 item model n of the
// thrown weapons) and its world transform.
struct MissileDrawRecord
{
    std::uint32_t modelId = 0;
    std::array<std::array<float, 4>, 4> world{};
};

// The name over a monster or an NPC, at its model's name height.
struct UiEntityNameplate
{
    UiVector3 position{}; // where the name stands: above the feet by the name height
    std::u16string name;
    std::uint32_t colour = 0xFFFFFFFF; // 0xAARRGGBB
    std::u16string title;              // an NPC's service title, a line over the name
    bool monster = false;
    std::uint32_t id = 0;
    bool nameShown = true;              // a monster's: under the pointer, or the chosen target within reach
    bool selected = false;              // the chosen target
    std::optional<std::uint32_t> level; // a monster's, from its definition
    std::optional<std::uint32_t> hp, maxHp;
    // The serials the name and title were copied under (0: none): a source text under the same
    // nonzero serial is the same text, so the copy stands.
    std::uint64_t nameSerial = 0;
    std::uint64_t titleSerial = 0;
};

// A nearby player's inputs from the world state, as the frame's snapshot copies them.
struct UiNearbyPlayer
{
    UiLocalPlayer state; // placement, movement, counters, action, translucency, mount
    std::uint64_t specialActionCounter = 0;
    std::uint64_t holdCounter = 0;
    std::uint64_t jumpSerial = 0; // the action serial its jump belongs to
    bool hidden = false;
    bool singlePass = false; // draws its opaque parts only
    bool seatedOnChair = false;
    std::uint8_t appearanceFlag = 0; // which of its two appearance records holds its weapon
    std::array<std::uint32_t, 2> weaponItemKinds{};
    std::u16string name;                 // its nameplate
    std::uint64_t nameSerial = 0;        // names the name's text as UiEntityNameplate's do (0: none)
    std::uint32_t nameColour = 0xFFFFFFFF; // 0xAARRGGBB, by its relation to the player
    bool hostile = false;                // of another side: its health bar is red
    bool otherCountry = false;           // of the other country: an enemy mark at the screen's edge
    std::uint32_t hp = 0;
    std::uint32_t maxHp = 0; // 0: unknown
};

// One of the application's status entries as the interface shows it.
struct UiStatusEntry
{
    std::u16string label;
    std::u16string value;
    std::int32_t style = 0; // colour or style
};


// A rectangle in interface pixels (x, y, width, height), inclusive edges.
struct UiRect32
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const UiRect32&) const = default;
};

// The title, subtitle, stage caption and tip of the loading screen.
struct LoadingCaptionsView
{
    bool active = false;
    std::u16string title;
    std::u16string subtitle;
    std::u16string stageCaption;
    std::u16string tip;
};

// A copy of the display settings in force.
struct DisplaySettingsView
{
    bool vsync = true;
    bool allowTearing = false;
    std::int32_t frameLimit = 144;
    std::int32_t backgroundFrameLimit = 30;
    std::int32_t remoteFrameLimit = 60;
    std::int32_t anisotropy = 1;
    std::int32_t maxFrameLatency = 2;
    std::int32_t textureSharpness = 0;
    bool reducedMotion = false;
    bool backfaceCulling = true;
};

// A list group shared by many windows: six values of the owning window, then its rows.
template <typename Row> struct RowBlockOf
{
    std::array<std::int32_t, 6> values{};
    std::vector<Row> rows;
};
using RowBlock = RowBlockOf<std::u16string>;

// One effect icon of the selected target.
struct TargetEffectIcon
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    std::uint16_t icon = 0; // the skill's icon number
    bool harmful = false;
    float fade = 1.0f;  // 0..1
    float scale = 1.0f; // grows while the effect bursts
    bool burst = false;
    bool hovered = false;
    bool operator==(const TargetEffectIcon&) const = default;
};

// A marker placed in the world (by a party or raid leader).
struct UiWorldMarker
{
    UiVector3 position{};
    float heightOffset = 0;
    float ringRadius = 1;
    bool fixedHeight = false; // the ring at the marker's own height rather than on the ground
    bool beam = false;
    std::int32_t symbol = 0;  // 0 arrow, 1 crossed swords, others shield
    std::uint32_t colour = 0; // 0xRRGGBB
};

// An actor that a screen-edge marker may point at. Kinds: 0 the selected target, 1 a party
// member or entity, 2 a flagged party member, 3 a flagged entity of the second table, 4 a nearby
// player of another country (added by the marker pass itself).
struct PartyMarker
{
    std::int32_t kind = 1;
    std::int32_t entityId = 0;
    UiVector3 position{};
    std::u16string name;
};

// A text over an entity's head: kind 1 a row of the own character, 0 a row of the entity.
struct UiEntityTextRow
{
    std::uint32_t entityId = 0;
    std::uint8_t kind = 0;
    std::u16string text;
    std::uint32_t colour = 0xFFFFFFFF; // 0xAARRGGBB
};

// A line an entity said, shown in a speech bubble over it.
struct UiEntityNameRow
{
    std::uint32_t entityId = 0;
    bool own = false;
    std::u16string text;
};

// An item or gold lying on the ground, as its name line and light beam show it.
struct UiGroundDropRow
{
    UiVector3 position{};
    bool show = true;  // its name is drawn
    bool beam = false; // a column of light stands over it
    std::uint32_t colour = 0xFFFFFFFF;
    std::u16string text;
};

// One digit or banner quad of a damage number, laid out facing the camera: the edges are
// offsets in view space (world units), the glyph's span in the digit atlas, 0xAARRGGBB.
struct UiDamageNumberQuad
{
    UiVector3 point{};
    float left = 0, right = 0, bottom = 0, top = 0;
    float u0 = 0, u1 = 0;
    std::uint32_t colour = 0xFFFFFFFF;
};

// A hit or heal number over an actor: its kind and style choose its colour.
struct UiDamageNumberRow
{
    std::uint8_t kind = 0;
    std::uint8_t style = 0;
    std::vector<UiDamageNumberQuad> quads;
};

// A short text rising over an actor: offsets in cells, its size factor, 0xAARRGGBB.
struct UiFloatingTextRow
{
    UiVector3 position{};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scale = 1.0f;
    std::uint32_t colour = 0xFFFFFFFF;
    bool sprite = false; // one banner sprite of the digit atlas
    bool heavy = false;  // the heavy glyph face
    std::string text;    // single-byte characters, at most 25
};

struct UiFrameSnapshot
{
    // --- Screens ---
    bool worldFrame = false;        // the world is shown
    bool worldLoadingFrame = false; // the world is still loading
    bool splashShown = false;       // the start-up splash
    float splashFade = 0.0f;        // 0..1: 1 fully shown
    bool startupRunning = false;    // the start-up sequence is still running
    bool loadingScreenShown = false;
    bool creationScreenShown = false; // original character creation
    bool factionSelectionShown = false;
    bool serverSelectionShown = false;
    bool characterSelectionShown = false; // the roster screen
    float fade = 0.0f;                    // fade to black: 0..1, may exceed 1
    float loginReveal = 0.0f;             // 0..1
    float screenReveal = 1.0f;            // 0..1
    bool loginScreenShown = false;        // the login form (not server, character or world)

    // --- Loading screen ---
    bool loadingMapArt = false;     // the map's own loading picture is shown
    double loadingSeconds = 0.0;    // time since the loading screen appeared
    std::uint32_t loadingDone = 0;  // stages done
    std::uint32_t loadingTotal = 0; // stages in all; 0 while unknown
    bool hasLoadingTip = false;
    std::u16string loadingTip;
    bool loadingCaptionShown = false; // the caption under the fade

    // --- Original world status: the selected character's name, level and three resources ---
    bool worldStatusShown = false;      // the original status texts are wanted
    bool worldStatusSuppressed = false; // but not drawn this frame
    std::uint32_t statusLevel = 0;
    bool statusLevelKnown = false;
    bool statusValuesKnown = false; // the resource values too (only with the level)
    std::array<std::uint32_t, 3> statusValues{};
    std::array<std::uint32_t, 3> statusMaxima{};

    // --- Front-end state ---
    std::int32_t hoveredButton = 0;
    std::int32_t pressedButton = 0;
    bool loginAllowed = false;
    LoginFieldState loginFields;
    std::int32_t focusSlot = -1; // roster slot -1..4
    std::array<bool, 5> slotBlocked{};
    bool startAllowed = false;
    std::uint8_t characterDialogKind = 0;           // 0: no dialog
    std::array<bool, 5> slotStatic{};               // the slot's character holds its pose (no blending)
    std::array<std::uint8_t, 5> slotTrailColours{}; // weapon trail colour of each roster character
    // The front-end overlays' own fields.
    UiServerList serverList;
    bool secondCheckBoxShown = false; // the login screen's second check box (button 38)
    std::array<std::int32_t, 2> secondCheckBoxPosition{};
    bool secondCheckBoxChecked = false;
    bool firstExtraAction = false; // character selection buttons 19, 16 and 20
    bool deleteOption = false;
    bool secondExtraAction = false;
    bool rosterReady = false;
    bool failureNoticeShown = false;
    bool screenChangePending = false;

    // --- Camera and environment ---
    UiVector3 cameraEye{};
    UiVector3 cameraTarget{};
    std::int32_t viewDistanceSetting = 0;
    float viewDistanceScale = 1.0f;
    // The fog distances a GM's "/fogstart" and "/fogend" gave the world renderer; none: the
    // view distance's own.
    std::optional<float> gmFogStart, gmFogEnd;
    // The level a GM's "/itemlv" shows for the own weapon while that weapon stays equipped.
    std::optional<std::uint8_t> shownItemLevel;
    std::int32_t shadowIndex = -1;
    std::vector<UiSceneLight> lights;
    UiEnvironmentTimeline environment;
    std::string skyTextureName;

    // --- Options ---
    RendererSettings rendererSettings; // the player's D3D12 renderer settings
    // The three character-drawing options of the options window, in their order; the first
    // is the show-optional-parts option.
    std::array<std::uint8_t, 3> characterDrawingOptions{};
    // The VIDEO CLOAK option: cloth cloaks (and cloak meshes) are drawn; on unless the saved
    // options turn it off.
    bool showCloaks = true;
    // The VIDEO SHADOW option: actors cast shadows; on unless the saved options turn it off.
    bool showShadows = true;
    // The VIDEO WATER option: the water mirrors the world (off: the original animated water).
    bool reflectiveWater = false;
    // The VIDEO TEXTURE option (0 LOW, 1 MIDDLE, 2 HIGH): below HIGH the reflection is halved.
    int textureQuality = 2;
    bool outdoorFeature = false;

    // --- Interface ---
    float interfaceScale = 1.0f;
    bool statusHudShown = false; // the original status HUD is asked for
    bool gamblingHouseShown = false;
    bool screenshot = false;
    // World panels and their top-left corners on the interface's canvas (the interface scale maps
    // them to back-buffer pixels), as the frame verification captures them.
    bool playerStatusPanelShown = false;
    std::array<std::int32_t, 2> playerStatusPanelPosition{};
    bool characterSheetShown = false;
    std::array<std::int32_t, 2> characterSheetPosition{};
    bool inventoryShown = false;
    bool inventoryContentShown = false;     // the inventory's content flag
    std::uint32_t inventoryContentPage = 0; // its second value
    bool targetPanelShown = false;
    std::array<std::int32_t, 2> targetPanelPosition{};
    // The world's interface.
    bool stagedPresentationActive = false; // replaces the whole interface
    bool originalHudShown = false;         // the original-layout HUD with its windows
    bool serverPanelGroupShown = false;
    bool suppressOriginalItemTooltip = false;
    // The player's movable windows (the numbers of the interface elements that draw them), back
    // to front as the window manager stacks them: the pass draws them in this order, together,
    // instead of at their fixed places. Empty: every element at its fixed place.
    std::vector<std::uint8_t> windowStack;
    // The six item tooltips the interface pass draws at six places of its order.
    std::array<ItemTooltipView, 6> itemTooltips;
    ItemDetailView itemDetail; // the item information window
    InventoryWindowView inventory; // the bag window
    ChatBoxView chatBox;           // the chat box and the centre-screen announcements
    QuestWindowsView questWindows; // the quest and NPC service panels
    SkillWindowView skillWindow;   // the skill window
    SocialWindowState communityWindow; // the community window (guild, friends, party finder, blocked)
    EffectBarView effectBar;       // the own effects and the cast in progress
    BasicActionsView basicActions; // the basic actions window
    StatWindowFrame statWindow;    // the character stat window
    BattlefieldWindowView battlefieldWindow; // the battlefield entry window
    RewardWindowsView rewards;               // the reward windows, the RaraViv hub, the rotation gift
    ClaimWindowView welcomeBackWindow;       // the welcome-back claim window
    ClaimWindowView ascensionWindow;         // the Ascension window
    AutoRerollView autoReroll;               // the auto reroll panel under the Recreate window
    RecipeListView recipeList;               // the crafting panel beside the Rizudiv Adaduv
    ItemAutomationView itemAutomation;       // the Item Automation window
    std::vector<ModeBadgeEntry> modeBadges;  // the Ascension labels over the characters
    PointsExchangeView warriorReward;        // the Warrior Reward window of an NPC
    CapeCustomizationView capeWindow;        // the cape customisation window of an NPC
    GamblingEntryView gamblingEntry;         // the opponent choice before the gambling house
    GamblingPanelView gamblingPanel;         // the gambling house's card panel
    PartyWindowView partyWindow;   // the party mini-bar
    ResurrectionDialogView resurrectionDialog; // the death dialog
    WarningWindowView warningWindow;           // map 50's warning figures
    MapBoardView mapBoard;                     // the map board (M)
    PartyMapView partyMap;                     // the party map at the right edge
    MinimapView minimap;                       // the minimap with its frame and markers
    InvasionAlertView invasionAlert;           // the small alert while a portal is open
    RelicStatusView relicStatus;               // the relic status window of the relic maps
    PlayerMenuView playerMenu;     // the right-click player menu
    RaidGroupView raidGroup;          // the union party setup window
    UnionPartyPagesView unionPages;   // the union party window and its page buttons
    UnionPanelView unionPanel;        // the union party panel's tabs (its rows are the party window's)
    PartyInfoView partyInfo;          // the union information panel
    PopupMenuView popupMenu;       // the shared popup menu (item actions, travel, sources)
    InspectView inspect;           // another character's player card with its figure
    std::vector<ShopSignEntry> shopSigns; // the stall titles over their holders
    MainMenuBarView mainMenuBar;         // the menu buttons and the experience strip
    PointShopView pointShop;             // the item mall window
    PointShopTooltipView pointShopTooltip;
    GiftBoxView giftBox;
    IdentityWindowView identityWindow;   // the cosmetic loadout
    DyeWindowView dyeWindow;             // the atelier
    BlessingBannerView blessingBanner;
    QuickSlotFramesView quickSlotFrames; // the quick-slot bars and potion cells
    GmLivePanelView gmLivePanel;         // a GM's live facts
    QuestTrackerView questTracker;       // the active quests at the right edge
    HudSearchView hudSearch;             // the world search box (Ctrl+Space)
    OnlineRewardView onlineReward;       // the reward for time online
    CompanionPanelView companionPanel;   // the own shoulder companion's status
    TradeWindowView tradeWindow;             // the exchange between two players
    AuctionHouseView auctionHouse;           // the auction house board of an auction NPC
    PlayerMarketView playerMarket;           // the own stall or a browsed stall
    QuantityPopupRecord quantityPopup;       // the shared quantity popup
    NpcTalkView npcTalk;                     // the NPC's talk dialog
    NpcShopView npcShop;                     // the NPC shop beside the bag sheet
    CombinationWindowView combinationWindow; // the remake or creation window of an NPC
    StorageWindowView bankWindow;             // the bank: the items the server keeps for the character
    ServiceManagerView serviceManager;       // the guild house services on offer and held
    GuildHouseView guildHouse;               // the guild house keeper's window
    GuildListView guildList;                 // the guild keeper's list of guilds
    LinkWindowView linkWindow;               // the linking dialog
    EnchantWindowView enchantWindow;         // the enchant dialog and its result banner
    ChaoticSquareView chaoticSquare;         // the synthesis window
    VarudezCubeView varudezCube;             // the Varudez cube
    ItemCraftWindowView tesseraWindow;       // Tessera with Crowley Essence
    ItemCraftWindowView renewWindow;         // the renew window
    OptionsWindowView optionsWindow; // the options window (in the world and on the character screen)
    std::array<std::int32_t, 2> hoverLabelPosition{};

    // --- Status text (frames per second and the like) ---
    UiTextItem statusText;

    // --- World: the local character and what lies around ---
    UiLocalPlayer localPlayer;
    std::vector<UiGroundDrop> drops;
    std::vector<UiPlacedProp> props;
    std::vector<MissileDrawRecord> missiles;
    // Nearby players by id, and the options window's display options for them: bit 0 hides their
    // attachments, bit 1 their parts, bit 2 suppresses their optional parts.
    std::map<std::uint32_t, UiNearbyPlayer> nearbyPlayers;
    // The names over the monsters and NPCs in view.
    std::vector<UiEntityNameplate> entityNameplates;
    std::uint8_t otherPlayerDisplayOptions = 0;
    // The world's status list, filled by the world statistics feed.
    std::int32_t statusListStyle = 0;
    std::int32_t statusListSecondValue = 0;
    std::vector<UiStatusEntry> statusList;

    // --- Frame-wide members of the interface core ---
    DisplaySettingsView displaySettings;
    // The start-up splash and the loading screen.
    bool splashVisible = false;
    float splashAlpha = 1.0f;
    float splashTextAlpha = 1.0f; // always equal to splashAlpha
    float screenDim = 0.8f;       // the front end's full-screen dim, skipped at 0.01 or less
    std::int32_t loadingStage = 0; // 1 world, 2 and 3 assets, 4 and 5 finalizing
    std::int32_t loadingStagePercent = 0;
    std::uint32_t loadingPercent = 0;
    std::u16string loadingNoticeLine;
    LoadingCaptionsView loadingCaptions;
    bool loadingPreview = false;
    bool noTaskPending = true;
    // The login screen; the password itself only while Show Password is offered and ticked.
    std::u16string loginIdText; // at most 32 characters
    std::uint64_t passwordLength = 0;
    bool showPasswordOffered = false;
    bool showPassword = false;
    UiRect32 showPasswordBox;
    std::u16string showPasswordLabel;
    std::int32_t showPasswordLabelX = 0;
    std::int32_t showPasswordLabelY = 0;
    std::u16string passwordText;
    std::int32_t focusedLoginField = -1; // 0 the ID, 1 the password
    std::int32_t selectionStart = 0;
    std::int32_t selectionEnd = 0;
    bool caretVisible = false;
    bool serverListShown = false;
    bool characterScreenShown = false;
    // The modal dialog or client message box.
    std::int32_t dialogKind = 0;
    std::u16string dialogMessage;
    std::u16string dialogInput;
    float screenFade = 1.0f;
    bool frontEndBusy = false;
    bool inWorld = false;
    bool loadingActive = false;
    std::array<bool, 4> optionFlags2{false, true, true, true}; // the first shows the cursor label
    std::uint8_t overheadHpBars = 0;
    std::uint8_t crowdHide = 0;
    std::uint16_t mapId = 0;
    std::uint8_t countryCode = 0;
    bool privilegedAccount = false;
    std::int32_t ownEntityId = 0;
    std::vector<std::int32_t> nearbyEntityIds;
    std::uint8_t ownMarker = 0;
    std::array<std::int32_t, 4> worldCounters{};
    bool worldPresent = false;
    bool clockShown = true;
    std::u16string clockText;      // "%m.%d %H:%M" of the server-adjusted local time
    std::int32_t minutesOfDay = -1; // hour x 60 + minute; -1 when the clock cannot be converted
    std::array<std::int32_t, 2> mousePosition{-1, -1};
    std::u16string mapName;
    // The selected target.
    std::uint32_t targetKind = 0;
    std::uint32_t targetId = 0;
    UiVector3 targetPosition{};
    std::u16string targetName;
    std::uint32_t targetMaxHp = 0;
    bool targetMaxHpKnown = false;
    std::uint32_t targetHp = 0;
    bool targetHpKnown = false;
    bool targetSelected = false;
    std::u16string targetHpText;
    // A monster target's level from its definition; the bar names it "Lv.N" in the level's colour.
    std::uint16_t targetLevel = 0;
    bool targetLevelKnown = false;
    std::u16string skillRangeText;
    bool skillOutOfRange = false;
    std::vector<TargetEffectIcon> targetEffects; // at most eight
    // The pointed effect icon's skill tooltip, drawn in the tip-box frame after the bar.
    FramedPieceList targetEffectTooltip;
    std::array<std::int32_t, 2> targetBarPosition{256, 0};
    // The colour of a monster level against the player's level; set once a target section ran.
    std::uint32_t (*monsterLevelColour)(std::uint32_t, std::int32_t) = nullptr;
    UiVector3 playerPosition{};
    std::int32_t selectedSlot = -1;
    bool serverPreview = false;
    // World overlays: over-head rows, speech, ground drops, floating texts, party markers.
    std::vector<UiEntityTextRow> socialInvitePrompts;
    std::vector<UiEntityTextRow> entityTextRowsA;
    std::vector<UiEntityTextRow> claimNotices;
    std::vector<UiEntityTextRow> entityTextRowsB;
    std::vector<UiEntityNameRow> entityNameRows;
    std::vector<UiGroundDropRow> groundDropRows;
    std::vector<UiFloatingTextRow> floatingTexts;
    std::vector<UiDamageNumberRow> damageNumbers;
    // The own character's nameplate: its name, colour and the own-nameplate switch.
    std::u16string ownName;
    std::array<std::uint8_t, 3> ownAppearance{}; // race, class and sex of the own character
    std::uint32_t ownNameColour = 0xFFFFFFFF;
    bool ownNameplateShown = true;
    bool ownHpKnown = false;
    std::uint32_t ownHp = 0;
    std::uint32_t ownMaxHp = 0;
    // The amounts announced to reach the own character soon, capped at what its health lacks.
    std::uint32_t ownPendingHp = 0;
    std::int32_t partyMarkerCount = 0; // the marker setting; below 1 no edge markers
    std::vector<PartyMarker> partyMarkers;
    // Markers placed in the world: each drawn as a ring on the ground, an optional beam and a
    // disc with its symbol facing the camera.
    std::vector<UiWorldMarker> worldMarkers;
};

} // namespace native
