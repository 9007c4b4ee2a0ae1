#pragma once
// The interface windows that the scene recording draws at the end of a frame: the
// original-layout HUD and dialog windows and the modern windows. Each window draws itself from
// its part of the frame's snapshot; the recording fixes only their order. Every call does
// nothing until the window subsystems implement it.

#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

struct UiFrameSnapshot;

// The interface elements in the order in which the world's interface draws them (back to
// front). Several elements repeat (framed piece lists, tooltip panels, item creation windows,
// the modern HUD elements); their instance number, counted from 0 in drawing order, says which
// one is meant.
enum class InterfaceElement : std::uint8_t
{
    // Original HUD.
    HoverLabel,
    HiddenCharactersHint,
    StatusHud, // with the local character's portrait
    TargetBar,
    OriginalPanel,
    WarningNotice,
    ModernHudFirst,
    ModernHudSecond,
    FramedPieceList,
    ServerPanelGroup,
    ModernHudElement, // six in a row: the shoulder companion panel first, the union party, the raid window
    QuestsWindow,
    OnlineReward,
    MainMenuBar,
    QuickSlotBars,
    TooltipPanels,
    CharacterDossier,
    TradeWindow,
    PlayerMarket,
    Inventory,
    OriginalItemTooltip,
    SkillsWindow,
    BasicActions,
    MapBoard,
    HudTextBlock,
    ChatWindow,
    TextItems,
    LiveWindow,
    // Original service windows.
    ModernStyleOriginalWindow,
    NpcServices,
    Inspect,
    Bank,
    AuctionHouse,
    Linking,
    Enchanting,
    TesseraRolls,
    ItemCreation,
    Renewing,
    BattlefieldAutomation,
    SecondBankView,
    WarriorReward,
    NpcTransfer,
    VarudezCube,
    RizudivAdaduv,
    ServiceManager,
    CapeCustomization,
    GuildHouseService,
    GuildList,
    ListWindow,
    ItemMall,
    GiftBox,
    DetailedView,
    OriginalWindow,
    Community,
    Identity,
    Dye,
    GameHub,
    InvasionStatus,
    Announcement,
    Resurrection,
    SettingsWindow,
    PlayerMenu,   // the right-click player menu, over every window but the options window
    QuestJournal, // after the NPC's windows while the player's windows do not stack it
    RewardCenter, // the three movable reward windows, after the game hub unless stacked
    WeaponSkins,
    LootWheel,
    UnionWindow, // the union's slot window and its setup window, over the HUD unless stacked
    UnionSetup,
    UnionPanel, // the union's panel (its rows in the party bar's place) and its information panel
    UnionInfo,
    PartyMap,  // the party map beside the party bar, and the own effects with the cast bar, after
    EffectBar, // the party bar unless stacked
    GamblingHousePanel, // the gambling house's panel and its black overlay, over everything
};

class InterfaceWindowHooks
{
  public:
    virtual ~InterfaceWindowHooks() = default;

    // Draws one element (or nothing when its part of the snapshot is inactive). width and height
    // are interface units.
    virtual void drawElement(InterfaceElement, std::uint8_t /*instance*/, platform::gpu::CommandList&,
                             const UiFrameSnapshot&, std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }
};

} // namespace native
