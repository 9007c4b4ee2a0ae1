#pragma once
// The world's windows as the window manager knows them. The first seven ids are the order the
// keys and the pointer have always used (the mouse routing's window numbers); the windows after
// them joined the manager so that Escape and the order reach them too.

#include "client/render/interface_window_hooks.h"
#include "client/ui/window_manager.h"

#include <optional>

namespace native
{

enum class WorldWindow : WindowId
{
    Stat = 0,
    Inventory = 1,
    Skill = 2,
    QuickSlotPages = 3, // the basic actions window
    QuestJournal = 4,
    Social = 5, // the community window
    MapBoard = 6,
    Identity = 7,
    PointShop = 8, // the item mall
    GiftBox = 9,   // the item mall's gift box, beside the bag
    Atelier = 10,  // the dye window
    PlayerCard = 11,
    Options = 12, // the character options, opened by Escape with nothing else open
    UnionSetup = 13,
    RewardCenter = 14,
    LootWheel = 15,
    WeaponSkins = 16,
    MessageBox = 17, // the world's modal message box
    NpcWindows = 18, // the NPC's talk dialog, its service window and the services' own windows
    UnionWindow = 19, // the union's 30-slot window
    UnionPanel = 20,  // the union's panel: a group's six rows under five group tabs
    UnionInfo = 21,   // the union's information panel
    // The docked heads-up windows the player carries to a place of his own (their places are the
    // layout's dock entries).
    EffectBar = 22, // the own effects, with the cast bar
    PartyMap = 23,
    QuestTracker = 24,
    Announcement = 25, // the world-entry announcement
};

constexpr WindowId Id(WorldWindow window)
{
    return static_cast<WindowId>(window);
}

// The mouse routing's number of the heads-up elements' steps (the minimap, the bars, the chat
// box, the docked windows): drawn under the windows unless one of their docked windows is raised.
inline constexpr int kUnderWindowsStep = -2;

// The mouse routing's window number of the step that takes a window's presses: the identity
// window and the atelier share the modern windows' step with the community window; the player
// card's and the item mall's steps carry their own ids, and the gift box, which shows in the
// mall's place, shares the mall's. None for a window the routing has no step of its own for.
constexpr std::optional<int> RoutingStepOf(WindowId id)
{
    if (id <= Id(WorldWindow::MapBoard))
        return static_cast<int>(id);
    if (id == Id(WorldWindow::Identity) || id == Id(WorldWindow::Atelier))
        return static_cast<int>(Id(WorldWindow::Social));
    if (id == Id(WorldWindow::PlayerCard) || id == Id(WorldWindow::PointShop))
        return static_cast<int>(id);
    if (id == Id(WorldWindow::GiftBox))
        return static_cast<int>(Id(WorldWindow::PointShop));
    // The announcement takes its presses in the NPC windows' step.
    if (id == Id(WorldWindow::Announcement))
        return static_cast<int>(Id(WorldWindow::NpcWindows));
    if (id == Id(WorldWindow::NpcWindows) || id == Id(WorldWindow::UnionSetup) || id == Id(WorldWindow::UnionWindow) ||
        id == Id(WorldWindow::UnionPanel) || id == Id(WorldWindow::UnionInfo))
        return static_cast<int>(id);
    // A docked window on top at the point leaves the press to the heads-up elements' steps.
    if (id == Id(WorldWindow::EffectBar) || id == Id(WorldWindow::PartyMap) || id == Id(WorldWindow::QuestTracker))
        return kUnderWindowsStep;
    return std::nullopt;
}

// The elements that draw the NPC's windows, back to front: they lie together where the order
// puts them. The auction board stays over every window with the count popup it draws.
inline constexpr InterfaceElement kNpcWindowElements[] = {
    InterfaceElement::ModernStyleOriginalWindow, InterfaceElement::NpcServices,   InterfaceElement::Bank,
    InterfaceElement::Linking,                   InterfaceElement::Enchanting,    InterfaceElement::TesseraRolls,
    InterfaceElement::ItemCreation,              InterfaceElement::Renewing,      InterfaceElement::SecondBankView,
    InterfaceElement::WarriorReward,             InterfaceElement::NpcTransfer,   InterfaceElement::VarudezCube,
    InterfaceElement::RizudivAdaduv,             InterfaceElement::ServiceManager, InterfaceElement::CapeCustomization,
    InterfaceElement::GuildHouseService,         InterfaceElement::GuildList};

// The interface element that draws a window, for the windows the interface pass stacks in the
// manager's order. None for a window drawn over every window (the options).
constexpr std::optional<InterfaceElement> DrawnAs(WindowId id)
{
    switch (static_cast<WorldWindow>(id))
    {
    case WorldWindow::Stat:
        return InterfaceElement::CharacterDossier;
    case WorldWindow::Inventory:
        return InterfaceElement::Inventory;
    case WorldWindow::Skill:
        return InterfaceElement::SkillsWindow;
    case WorldWindow::QuickSlotPages:
        return InterfaceElement::BasicActions;
    case WorldWindow::QuestJournal:
        return InterfaceElement::QuestJournal;
    case WorldWindow::Social:
        return InterfaceElement::Community;
    case WorldWindow::MapBoard:
        return InterfaceElement::MapBoard;
    case WorldWindow::Identity:
        return InterfaceElement::Identity;
    case WorldWindow::PointShop:
        return InterfaceElement::ItemMall;
    case WorldWindow::GiftBox:
        return InterfaceElement::GiftBox;
    case WorldWindow::Atelier:
        return InterfaceElement::Dye;
    case WorldWindow::PlayerCard:
        return InterfaceElement::Inspect;
    case WorldWindow::RewardCenter:
        return InterfaceElement::RewardCenter;
    case WorldWindow::LootWheel:
        return InterfaceElement::LootWheel;
    case WorldWindow::WeaponSkins:
        return InterfaceElement::WeaponSkins;
    case WorldWindow::UnionSetup:
        return InterfaceElement::UnionSetup;
    case WorldWindow::UnionWindow:
        return InterfaceElement::UnionWindow;
    case WorldWindow::UnionPanel:
        return InterfaceElement::UnionPanel;
    case WorldWindow::UnionInfo:
        return InterfaceElement::UnionInfo;
    case WorldWindow::EffectBar:
        return InterfaceElement::EffectBar;
    case WorldWindow::PartyMap:
        return InterfaceElement::PartyMap;
    case WorldWindow::QuestTracker:
        return InterfaceElement::QuestsWindow;
    default:
        return std::nullopt;
    }
}

} // namespace native
