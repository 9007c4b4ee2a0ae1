// The world's windows registered with the window manager, which keeps their order for Escape,
// the pointer and the drawing, their title drags and their saved places.

#include "client/app/world_windows_wiring.h"
#include "client/settings/window_layout.h"
#include "client/world/world_events.h"
#include "client/render/overlay_feeds.h"
#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/app/mouse_routing.h"
#include "client/audio/game_audio.h"
#include "client/features/options/key_actions.h"
#include "client/foundation/run_report.h"
#include "client/ui/window_manager.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/app/feature_context.h"
#include "client/app/frame_clock.h"
#include "client/app/options_wiring.h"

#include "client/features/shop/reward_wiring.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/app/world_windows.h"
#include "client/features/character/stat_window.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/dye_window.h"
#include "client/features/key_binding.h"
#include "client/features/options/options_window.h"
#include "client/features/options/screenshots.h"
#include "client/features/quests/quest_services.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/skills_party/basic_actions_window.h"
#include "client/features/skills_party/player_card.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/features/skills_party/skill_window.h"
#include "client/features/skills_party/social_window.h"
#include "client/features/quests/quest_tracker.h"
#include "client/ui/hud/party_map.h"
#include "client/foundation/session_log.h"
#include "client/foundation/settings_folders.h"
#include "client/settings/hotkeys.h"
#include "client/settings/original_config.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/window.h"

#include <filesystem>
#include <mutex>

namespace native
{
namespace
{

// The item mall's and its gift box's entries among the interface layout's dock places.
constexpr std::size_t kPointShopDock = 2;
constexpr std::size_t kGiftBoxDock = 3;
constexpr std::int32_t kGiftBoxWidth = 333;
constexpr std::int32_t kGiftBoxHeight = 314;
// The quest journal's size: the quest sheet's of the interface layout.
constexpr std::int32_t kQuestJournalWidth = 506;
constexpr std::int32_t kQuestJournalHeight = 488;
// The atelier's hit code of a part that is no control: the part that drags it.
constexpr std::int32_t kDyeBarePart = 1;

} // namespace

HudMenuWindowIds HudMenuWindows()
{
    return {Id(WorldWindow::Stat),           Id(WorldWindow::Inventory),    Id(WorldWindow::Skill),
            Id(WorldWindow::QuickSlotPages), Id(WorldWindow::QuestJournal), Id(WorldWindow::Social),
            Id(WorldWindow::Identity)};
}

void WorldWindowsWiring::registerWorldWindows()
{
    windowManager_.clear();
    const auto inWorld = [this] { return world_ && world_->inWorld() && world_->worldState() != nullptr; };
    const auto viewportWidth = [this] { return routing().viewportWidth; };

    ManagedWindow stat;
    stat.id = Id(WorldWindow::Stat);
    stat.name = "stat window";
    stat.isOpen = [this, inWorld] { return inWorld() && world_->frame().statWindow.open; };
    // The character sheet opens and closes with the interface click, as the bag does.
    stat.open = [this]
    {
        if (audio_)
            audio_->playUiSound(1, 1.0f);
        characterWindows_->toggleStatWindow();
    };
    stat.close = [this]
    {
        if (audio_)
            audio_->playUiSound(1, 1.0f);
        characterWindows_->closeStatWindow();
        SessionLogPrintf("character: stat window closed");
    };
    stat.box = [this, viewportWidth]
    {
        const auto [x, y] = StatWindowOrigin(world_->frame().statWindow, viewportWidth());
        return std::optional<WindowBox>(WindowBox{x, y, kStatWindowWidth, kStatWindowHeight});
    };
    // Dragged by any bare part of it (a shift-press asks for the point report instead); its
    // place is the status sheet's in the interface layout.
    stat.grips = [this](std::int32_t x, std::int32_t y)
    {
        const StatWindowState& window = world_->frame().statWindow;
        const bool shift = windows_ && windows_->keyState(platform::VK_SHIFT) < 0;
        return !shift && StatWindowPartAt(x, y, window.allocation.active).kind == StatPart::None;
    };
    stat.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        StatWindowState& window = world_->frame().statWindow;
        window.x = x;
        window.y = y;
        window.positionStored = true;
    };
    stat.place = WindowPlaceKeys{u"SHEET_STATUS_POS_X", u"SHEET_STATUS_POS_Y"};
    windowManager_.add(std::move(stat));

    // The bag: dragged by any bare part of it (neither a cell, a tab, a button nor its search
    // field), with nothing carried; its place is the item sheet's, kept in the interface layout.
    ManagedWindow bag;
    bag.id = Id(WorldWindow::Inventory);
    bag.name = "bag window";
    bag.isOpen = [this, inWorld] { return inWorld() && world_->items().sheetOpen(); };
    bag.open = [this]
    {
        if (audio_)
            audio_->playUiSound(1, 1.0f);
        world_->items().toggleSheet();
        SessionLogPrintf("items: bag window opened");
    };
    bag.close = [this]
    {
        if (audio_)
            audio_->playUiSound(1, 1.0f);
        world_->items().closeSheet();
        SessionLogPrintf("items: bag window closed");
    };
    bag.box = [this]
    {
        const auto [x, y] = world_->items().sheetOrigin();
        return std::optional<WindowBox>(WindowBox{x, y, kBagSheetWidth, kBagSheetHeight});
    };
    bag.grips = [this](std::int32_t x, std::int32_t y) { return world_->items().gripPress(x, y); };
    bag.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        world_->items().placeSheet(x, y);
        HudSheetState& sheet = hudPositions_.sheets[kItemSheet];
        sheet.position = {x, y};
        sheet.saved = true;
    };
    bag.place = WindowPlaceKeys{u"SHEET_ITEM_POS_X", u"SHEET_ITEM_POS_Y"};
    windowManager_.add(std::move(bag));

    ManagedWindow skill;
    skill.id = Id(WorldWindow::Skill);
    skill.name = "skill window";
    skill.isOpen = [this, inWorld] { return inWorld() && world_->frame().skillBars.skillWindow.open; };
    skill.open = [this] { skillBars_->toggleSkillWindow(); };
    skill.close = [this] { skillBars_->toggleSkillWindow(); };
    skill.box = [this, viewportWidth]
    {
        const auto [x, y] = SkillWindowOrigin(world_->frame().skillBars.skillWindow, viewportWidth());
        return std::optional<WindowBox>(WindowBox{x, y, kSkillWindowWidth, kSkillWindowHeight});
    };
    // Dragged by any part of the sheet that is not one of its controls; its place is the skill
    // sheet's.
    skill.grips = [this, viewportWidth](std::int32_t x, std::int32_t y)
    {
        const WorldFrame& frame = world_->frame();
        const auto [ox, oy] = SkillWindowOrigin(frame.skillBars.skillWindow, viewportWidth());
        return SkillWindowGrips(frame.skillBars.skillWindow, frame.ownSkills, skillBars_->ownSkillPoints(), ox + x,
                                oy + y, viewportWidth());
    };
    skill.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        world_->frame().skillBars.skillWindow.origin = std::array<std::int32_t, 2>{x, y};
        HudSheetState& sheet = hudPositions_.sheets[kSkillSheet];
        sheet.position = {x, y};
        sheet.saved = true;
    };
    skill.place = WindowPlaceKeys{u"SHEET_SKILL_POS_X", u"SHEET_SKILL_POS_Y"};
    // Closed by its own button or by leaving the world: no pressed button or carried skill stays.
    skill.leave = [this]
    {
        if (!world_)
            return;
        SkillWindowState& window = world_->frame().skillBars.skillWindow;
        window.closePressed = false;
        window.pressedLearn = -1;
        window.dragging = false;
    };
    windowManager_.add(std::move(skill));

    ManagedWindow actions;
    actions.id = Id(WorldWindow::QuickSlotPages);
    actions.name = "basic actions window";
    actions.isOpen = [this, inWorld] { return inWorld() && world_->frame().skillBars.basicActionsWindow.open; };
    actions.open = [this] { skillBars_->toggleBasicActionsWindow(); };
    actions.close = [this] { skillBars_->toggleBasicActionsWindow(); };
    actions.box = [this, viewportWidth]
    {
        const auto [x, y] = QuickSlotPagesOrigin(world_->frame().skillBars.basicActionsWindow, viewportWidth());
        return std::optional<WindowBox>(WindowBox{x, y, kBasicActionsWidth, kBasicActionsHeight});
    };
    // Dragged by any part that is neither an action cell nor its close box; its place is the sub
    // sheet's of the interface layout, whose first corner it shares.
    actions.grips = [this, viewportWidth](std::int32_t x, std::int32_t y)
    {
        const auto [ox, oy] = QuickSlotPagesOrigin(world_->frame().skillBars.basicActionsWindow, viewportWidth());
        return !QuickSlotPagesCellAt(ox, oy, ox + x, oy + y) && !InBox22(ox, oy, ox + x, oy + y);
    };
    actions.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        QuickSlotPageWindow& window = world_->frame().skillBars.basicActionsWindow;
        window.x = x;
        window.y = y;
        window.positionStored = true;
        HudSheetState& sheet = hudPositions_.sheets[kSubSheet];
        sheet.position = {x, y};
        sheet.saved = true;
    };
    actions.place = WindowPlaceKeys{u"SHEET_SUB_POS_X", u"SHEET_SUB_POS_Y"};
    windowManager_.add(std::move(actions));

    ManagedWindow journal;
    journal.id = Id(WorldWindow::QuestJournal);
    journal.name = "quest journal";
    journal.isOpen = [this, inWorld] { return inWorld() && world_->quests().journalOpen(); };
    journal.open = [this]
    {
        world_->quests().toggleQuestJournal();
        const auto [x, y] = world_->quests().journalOrigin();
        SessionLogPrintf("windows: quest journal opened at %d,%d", x, y);
    };
    journal.close = [this]
    {
        world_->quests().closeQuestJournal();
        SessionLogPrintf("quests: journal closed");
    };
    journal.box = [this]
    {
        const auto [x, y] = world_->quests().journalOrigin();
        return std::optional<WindowBox>(WindowBox{x, y, kQuestJournalWidth, kQuestJournalHeight});
    };
    // Dragged by any part that is neither a control nor its quest list; its place is the quest
    // sheet's of the interface layout.
    journal.grips = [this](std::int32_t x, std::int32_t y) { return world_->quests().journalGripsAt(x, y); };
    journal.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        world_->quests().placeJournal(x, y);
        hudPositions_.sheets[kQuestSheet].position = {x, y};
    };
    journal.place = WindowPlaceKeys{u"SHEET_QUEST_POS_X", u"SHEET_QUEST_POS_Y"};
    windowManager_.add(std::move(journal));

    windowManager_.add(features_->community.managedWindow(Id(WorldWindow::Social)));

    windowManager_.add(features_->maps.managedBoard(Id(WorldWindow::MapBoard)));

    // The identity window as it is drawn (its place hangs on the number of its rows, its
    // controls on what the character owns and wears), read under the world state's lock.
    const auto identityView = [this](std::int32_t mouseX, std::int32_t mouseY)
    {
        WorldState* state = world_ ? world_->worldState() : nullptr;
        if (state == nullptr)
            return IdentityWindowView{};
        const auto [width, height] = interfaceExtent();
        std::lock_guard<std::mutex> lock(state->mutex);
        const WornCosmetics worn{state->ownTitleNumber, state->ownGroundAura, state->ownSkillSkin,
                                 state->ownCompanionCosmetic};
        return BuildCosmeticLoadoutView(features_->shop.cosmeticLoadout(), true, width, height, mouseX, mouseY,
                                        state->cosmeticSet, worn, state->cosmeticKind);
    };
    ManagedWindow identity;
    identity.id = Id(WorldWindow::Identity);
    identity.name = "identity window";
    identity.isOpen = [this, inWorld] { return inWorld() && features_->shop.cosmeticLoadout().open; };
    identity.open = [this] { features_->shop.toggleCosmeticLoadout(); };
    identity.close = [this] { features_->shop.toggleCosmeticLoadout(); };
    identity.box = [identityView]
    {
        const IdentityWindowView view = identityView(0, 0);
        return std::optional<WindowBox>(
            WindowBox{view.x, view.y, kIdentityWindowWidth, IdentityWindowHeight(view.rows.size())});
    };
    // Dragged by any bare part of it, as it always was; its place is our own entry of the
    // interface layout, named like the sheets'.
    identity.grips = [identityView](std::int32_t x, std::int32_t y)
    {
        const IdentityWindowView probe = identityView(0, 0);
        const IdentityWindowView view = identityView(probe.x + x, probe.y + y);
        return HitTestIdentityWindow(view, view.x + x, view.y + y).click == IdentityClick::Drag;
    };
    identity.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        // The window stands centred plus its offset.
        const auto [width, height] = interfaceExtent();
        const std::int32_t h = IdentityWindowHeight(CosmeticCatalogue().size());
        features_->shop.cosmeticLoadout().offsetX = x - (width - kIdentityWindowWidth) / 2;
        features_->shop.cosmeticLoadout().offsetY = y - (height - h) / 2;
    };
    identity.place = WindowPlaceKeys{u"IDENTITY_POS_X", u"IDENTITY_POS_Y"};
    identity.leave = [this] { features_->shop.cosmeticLoadout().dragging = false; };
    windowManager_.add(std::move(identity));

    // The atelier likewise: dragged by any bare part (neither a control nor the preview, which
    // turns the figure), closed with its sound; its place is our own entry.
    ManagedWindow atelier;
    atelier.id = Id(WorldWindow::Atelier);
    atelier.name = "atelier";
    atelier.isOpen = [this, inWorld] { return inWorld() && features_->dye.window().open; };
    atelier.open = [this] { features_->dye.toggle(); };
    atelier.close = [this] { features_->dye.cancel(); };
    atelier.box = [this]
    {
        const auto [width, height] = interfaceExtent();
        const auto [x, y] = DyeWindowOrigin(features_->dye.window(), width, height);
        return std::optional<WindowBox>(WindowBox{x, y, kAtelierWidth, kAtelierHeight});
    };
    atelier.grips = [this](std::int32_t x, std::int32_t y)
    {
        WorldState* state = world_ ? world_->worldState() : nullptr;
        if (state == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(state->mutex);
        const DyeWorldFacts facts = features_->dye.worldFacts(*state);
        const auto [ox, oy] = DyeWindowOrigin(features_->dye.window(), facts.width, facts.height);
        const DyeWindowView view = BuildDyeWindowView(features_->dye.window(), facts, ox + x, oy + y);
        return HitTestDyeWindow(view, ox + x, oy + y).code == kDyeBarePart;
    };
    atelier.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        const auto [width, height] = interfaceExtent();
        features_->dye.window().offsetX = x - (width - kAtelierWidth) / 2;
        features_->dye.window().offsetY = y - (height - kAtelierHeight) / 2;
    };
    atelier.place = WindowPlaceKeys{u"ATELIER_POS_X", u"ATELIER_POS_Y"};
    atelier.leave = [this] { features_->dye.window().dragging = features_->dye.window().rotating = false; };
    windowManager_.add(std::move(atelier));

    windowManager_.add(features_->playerCard.managedWindow(Id(WorldWindow::PlayerCard)));

    // The character options: always drawn over the other windows and taking their presses
    // first, so they keep no box here; the manager closes them with Escape in their turn.
    ManagedWindow options;
    options.id = Id(WorldWindow::Options);
    options.name = "options window";
    options.isOpen = [this, inWorld] { return inWorld() && optionsWindow() && optionsWindow()->isOpen(); };
    options.open = [this] { optionsWiring_->open(); };
    options.close = [this]
    {
        optionsWindow()->closeCharacterOptions();
        SessionLogPrintf("options: window closed");
    };
    windowManager_.add(std::move(options));

    features_->unionWindows.registerWindows({Id(WorldWindow::UnionSetup), Id(WorldWindow::UnionWindow),
                                             Id(WorldWindow::UnionPanel), Id(WorldWindow::UnionInfo)});

    // The docked heads-up windows, carried to a place of the player's own and kept at their dock
    // entries. The own effects: their icons are the bar's (a press between them reaches what lies
    // under it) and any icon grips it; its place is the bar's corner left of the first icon.
    const auto effectsClock = [] { return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1'000'000); };
    ManagedWindow effects;
    effects.id = Id(WorldWindow::EffectBar);
    effects.name = "effect bar";
    effects.isOpen = [this, inWorld, effectsClock]
    {
        return inWorld() &&
               !BuildEffectBarView(world_->frame().ownSkills, effectsClock(), 0, skillBars_->effectBarOrigin()).icons.empty();
    };
    effects.box = [this]
    {
        const std::array<std::int32_t, 2> origin = skillBars_->effectBarOrigin();
        return std::optional<WindowBox>(WindowBox{origin[0] - kEffectBarFirstIcon, origin[1], kEffectBarWidth,
                                                  EffectBarHeight(world_->frame().ownSkills)});
    };
    effects.covers = [this, effectsClock](std::int32_t x, std::int32_t y)
    { return EffectBarPressMoves(world_->frame().ownSkills, effectsClock(), x, y, skillBars_->effectBarOrigin()); };
    effects.grips = [this, effectsClock](std::int32_t x, std::int32_t y)
    {
        const std::array<std::int32_t, 2> origin = skillBars_->effectBarOrigin();
        return EffectBarPressMoves(world_->frame().ownSkills, effectsClock(), origin[0] - kEffectBarFirstIcon + x,
                                   origin[1] + y, origin);
    };
    effects.dragStarted = [this]
    {
        const std::array<std::int32_t, 2> origin = skillBars_->effectBarOrigin();
        SessionLogPrintf("skills: effect bar drag started at %d,%d", origin[0] - kEffectBarFirstIcon, origin[1]);
    };
    KeepPlaceInDock(effects, hudPositions_, kEffectBarDock);
    windowManager_.add(std::move(effects));
    windowManager_.add(features_->maps.managedPartyMap(Id(WorldWindow::PartyMap)));
    windowManager_.add(features_->questTracker.managedWindow(Id(WorldWindow::QuestTracker)));
    // The world-entry announcement: carried by any bare part, its place kept at the layout's
    // NOTICE dock entry and given back to it, where it opens next time; its own close key
    // closes it (Escape unless the key table says other).
    ManagedWindow notice;
    notice.id = Id(WorldWindow::Announcement);
    notice.name = "announcement";
    notice.isOpen = [this, inWorld] { return inWorld() && world_->quests().announcementOpen(); };
    notice.box = [this]
    {
        const std::array<std::int32_t, 4> box = world_->quests().announcementBox();
        return std::optional<WindowBox>(WindowBox{box[0], box[1], box[2], box[3]});
    };
    notice.grips = [this](std::int32_t x, std::int32_t y) { return world_->quests().announcementGrips(x, y); };
    notice.dragStarted = [this]
    {
        const std::array<std::int32_t, 4> box = world_->quests().announcementBox();
        SessionLogPrintf("quests: announcement drag started at %d,%d", box[0], box[1]);
    };
    KeepPlaceInDock(notice, hudPositions_, kAnnouncementDock);
    notice.moveTo = [this, keep = std::move(notice.moveTo)](std::int32_t x, std::int32_t y)
    {
        keep(x, y);
        world_->quests().placeAnnouncement(x, y);
    };
    windowManager_.add(std::move(notice));
    // The NPC's windows: one entry, on top when they open, taking the presses on any of their
    // parts; they move and close themselves (Escape reaches the talk dialog in its own turn).
    ManagedWindow npc;
    npc.id = Id(WorldWindow::NpcWindows);
    npc.name = "NPC windows";
    npc.isOpen = [this, inWorld] { return inWorld() && world_->trade().npcWindowsOpen(); };
    npc.covers = [this](std::int32_t x, std::int32_t y) { return world_->trade().npcWindowsCover(x, y); };
    npc.escapeCloses = false;
    windowManager_.add(std::move(npc));
    // The world's message box: over every window while it is up, answered by Escape as by its
    // Cancel (a box that has no Cancel stays until it is answered).
    ManagedWindow box;
    box.id = Id(WorldWindow::MessageBox);
    box.name = "message box";
    box.modal = true;
    box.isOpen = [this, inWorld] { return inWorld() && state().noticeBoxKind != 0; };
    box.close = [this]
    {
        InputArgs cancel;
        cancel.value = kActionBoxCancel;
        call(InputCall::ApplyDialogResult, cancel);
    };
    windowManager_.add(std::move(box));
    // The three movable reward windows: dragged by any bare part, their places our own entries
    // of the interface layout (no layout key names them), named like the sheets'.
    const auto rewardWindow = [&](WorldWindow id, const char* name, auto open, auto toggle, RewardWindow which,
                                  const char16_t* keyX, const char16_t* keyY)
    {
        ManagedWindow window;
        window.id = Id(id);
        window.name = name;
        window.box = [this, which]
        {
            const RewardWindowPlace at = features_->rewards.rewards().place(which);
            return std::optional<WindowBox>(WindowBox{at.x, at.y, at.width, at.height});
        };
        window.grips = [this, which](std::int32_t x, std::int32_t y)
        { return features_->rewards.rewards().gripsAt(which, x, y); };
        window.moveTo = [this, which](std::int32_t x, std::int32_t y) { features_->rewards.rewards().moveTo(which, x, y); };
        window.place = WindowPlaceKeys{keyX, keyY};
        window.isOpen = [this, inWorld, open] { return inWorld() && open(features_->rewards.rewards()); };
        window.close = [this, name, toggle]
        {
            toggle(features_->rewards.rewards());
            if (audio_)
                audio_->playUiSound(1, 1.0f);
            SessionLogPrintf("rewards: %s closed", name);
        };
        windowManager_.add(std::move(window));
    };
    rewardWindow(
        WorldWindow::RewardCenter, "reward center", [](ShopRewards& r) { return r.rewardCenter.open; },
        [](ShopRewards& r) { r.toggleRewardCenter(); }, RewardWindow::RewardCenter, u"REWARDCENTER_POS_X",
        u"REWARDCENTER_POS_Y");
    rewardWindow(
        WorldWindow::LootWheel, "loot wheel", [](ShopRewards& r) { return r.lootWheel.open; },
        [](ShopRewards& r) { r.toggleLootWheel(); }, RewardWindow::LootWheel, u"LOOTWHEEL_POS_X", u"LOOTWHEEL_POS_Y");
    rewardWindow(
        WorldWindow::WeaponSkins, "weapon skins window", [](ShopRewards& r) { return r.weaponSkins.open; },
        [](ShopRewards& r) { r.toggleWeaponSkins(); }, RewardWindow::WeaponSkins, u"WEAPONSKINS_POS_X",
        u"WEAPONSKINS_POS_Y");
    features_->rewards.setOnTop(
        [this](RewardWindow which, std::int32_t x, std::int32_t y)
        {
            const WorldWindow id = which == RewardWindow::LootWheel     ? WorldWindow::LootWheel
                                   : which == RewardWindow::WeaponSkins ? WorldWindow::WeaponSkins
                                                                        : WorldWindow::RewardCenter;
            return windowManager_.topAt(x, y) == Id(id);
        });

    // The item mall: dragged by any bare part of it (neither a control nor a product); its place
    // is the interface layout's dock entry of its own.
    ManagedWindow shop;
    shop.id = Id(WorldWindow::PointShop);
    shop.name = "item mall";
    shop.isOpen = [this, inWorld] { return inWorld() && features_->shop.pointShop().windowState == kPointShopShown; };
    shop.open = [this] { features_->shop.applyPointShopEffects(features_->shop.pointShop().toggleFromHud(features_->shop.pointShopContext())); };
    shop.close = [this]
    {
        features_->shop.applyPointShopEffects(features_->shop.pointShop().closeByKey());
        SessionLogPrintf("shop: item mall closed");
    };
    shop.box = [this]
    {
        const auto [width, height] = interfaceExtent();
        const auto [x, y] = features_->shop.pointShop().origin(width, height);
        return std::optional<WindowBox>(WindowBox{x, y, kPointShopWidth, kPointShopHeight});
    };
    shop.grips = [this](std::int32_t x, std::int32_t y) { return features_->shop.pointShop().shopGripsAt(x, y); };
    shop.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        features_->shop.pointShop().savedShopPosition = std::pair{x, y};
        hudPositions_.docks[kPointShopDock] = {x, y, true};
    };
    shop.place = WindowPlaceKeys{u"POINTSHOP_POS_X", u"POINTSHOP_POS_Y"};
    // A button or scroll arrow held as the mall closed would act again when it next opens.
    shop.leave = [this]
    {
        features_->shop.pointShop().state.pressed = false;
        features_->shop.pointShop().state.pressedButton = -1;
        features_->shop.pointShop().state.scrollMode = 0;
    };
    windowManager_.add(std::move(shop));

    // Its gift box likewise, with a dock entry of its own.
    ManagedWindow gifts;
    gifts.id = Id(WorldWindow::GiftBox);
    gifts.name = "gift box";
    gifts.isOpen = [this, inWorld] { return inWorld() && features_->shop.pointShop().windowState == kGiftBoxShown; };
    gifts.close = [this] { features_->shop.applyPointShopEffects(features_->shop.pointShop().closeByKey()); };
    gifts.box = [this]
    {
        const auto [x, y] = features_->shop.pointShop().giftBoxOrigin(features_->shop.pointShopContext());
        return std::optional<WindowBox>(WindowBox{x, y, kGiftBoxWidth, kGiftBoxHeight});
    };
    gifts.grips = [this](std::int32_t x, std::int32_t y) { return features_->shop.pointShop().giftBoxGripsAt(x, y); };
    gifts.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        features_->shop.pointShop().savedGiftBoxPosition = std::pair{x, y};
        hudPositions_.docks[kGiftBoxDock] = {x, y, true};
    };
    gifts.place = WindowPlaceKeys{u"GIFTBOX_POS_X", u"GIFTBOX_POS_Y"};
    gifts.leave = [this]
    {
        features_->shop.pointShop().giftBox.closePressed = false;
        features_->shop.pointShop().giftBox.selected = false;
    };
    windowManager_.add(std::move(gifts));

    // Saved places live in the interface layout of the running size.
    windowManager_.setPlaceStore({[this](const WindowPlaceKeys& keys) -> std::optional<WindowPoint>
                                  {
                                      const WindowPosition stored =
                                          ReadInterfacePosition(configPath_, keys.x, keys.y);
                                      if (!stored.x || !stored.y)
                                          return std::nullopt;
                                      return WindowPoint{*stored.x, *stored.y};
                                  },
                                  [this](const WindowPlaceKeys& keys, WindowPoint point)
                                  {
                                      SaveWindowPosition(configPath_, routing().viewportWidth,
                                                         routing().viewportHeight, keys.x, keys.y, point);
                                  }});
    worldWindowsPlaced_ = false;
}

void WorldWindowsWiring::placeWorldWindows()
{
    // The windows are registered at the world entry, which can come a frame after the first
    // world frame, and the sheets' positions are loaded on the first world frame: the places
    // wait for both.
    if (worldWindowsPlaced_ || !world_ || !world_->inWorld() || routing().viewportWidth <= 0 ||
        routing().viewportHeight <= 0 || !windowManager_.registered(Id(WorldWindow::Inventory)) ||
        !hudPositions_.loaded)
        return;
    worldWindowsPlaced_ = true;
    try
    {
        // The journal opens at the quest sheet's place (loaded with its default when none was
        // saved); the saved places of the others follow.
        const WindowPoint quest = hudPositions_.sheets[kQuestSheet].position;
        world_->quests().placeJournal(quest.first, quest.second);
        // The options window in the world stands at the option sheet's place once the player
        // moved it there; at the sheet's default it keeps its own default, which is the same.
        const WindowPoint option = hudPositions_.sheets[kOptionSheet].position;
        if (optionsWindow() && !optionsWindow()->origin() &&
            option != SheetDefault(kOptionSheet, routing().viewportWidth))
            optionsWindow()->placeAt(OptionsOrigin{option.first, option.second});
        const std::size_t placed =
            windowManager_.restorePlaces(routing().viewportWidth, routing().viewportHeight);
        const auto [x, y] = world_->items().sheetOrigin();
        const auto [sx, sy] = SkillWindowOrigin(world_->frame().skillBars.skillWindow, routing().viewportWidth);
        // The item and skill sheets written at the shutdown are where the bag and the skill
        // window stand: a bag never moved keeps its own home next time, not the item sheet's
        // default place, which differs from it.
        hudPositions_.sheets[kItemSheet].position = {x, y};
        hudPositions_.sheets[kItemSheet].saved = true;
        hudPositions_.sheets[kSkillSheet].position = {sx, sy};
        hudPositions_.sheets[kSkillSheet].saved = true;
        const SocialWindowState& community = world_->frame().socialWindow;
        const std::string communityPlace =
            community.placed ? "at " + std::to_string(community.x) + "," + std::to_string(community.y)
                             : std::string("centred");
        const std::string giftsPlace =
            features_->shop.pointShop().savedGiftBoxPosition ? ", gift box at " + std::to_string(features_->shop.pointShop().savedGiftBoxPosition->first) +
                                                  "," + std::to_string(features_->shop.pointShop().savedGiftBoxPosition->second)
                                            : std::string();
        // The docked windows carried to a place of their own.
        std::string docksPlace;
        for (const auto& [dock, name] : {std::pair<std::size_t, const char*>{kEffectBarDock, "effect bar"},
                                         {kPartyMapDock, "party map"},
                                         {kQuestTrackerDock, "quest tracker"},
                                         {kAnnouncementDock, "announcement"}})
            if (const HudDockEntry& entry = hudPositions_.docks[dock]; entry.saved)
                docksPlace += std::string(", ") + name + " at " + std::to_string(entry.x) + "," + std::to_string(entry.y);
        const auto [tx, ty] = StatWindowOrigin(world_->frame().statWindow, routing().viewportWidth);
        const auto [ax, ay] =
            QuickSlotPagesOrigin(world_->frame().skillBars.basicActionsWindow, routing().viewportWidth);
        const auto [jx, jy] = world_->quests().journalOrigin();
        SessionLogPrintf("windows: %zu saved place(s) put back, bag window at %d,%d, skill window at %d,%d, "
                         "community window %s%s, stat window at %d,%d, basic actions window at %d,%d, "
                         "quest journal at %d,%d, union panel at %d,%d, union information panel at %d,%d%s",
                         placed, x, y, sx, sy, communityPlace.c_str(), giftsPlace.c_str(), tx, ty, ax, ay, jx, jy,
                         features_->unionWindows.state().panelX, features_->unionWindows.state().panelY,
                         features_->unionWindows.state().infoX, features_->unionWindows.state().infoY,
                         docksPlace.c_str());
    }
    catch (const std::exception& error)
    {
        SessionLogPrintf("windows: the saved places were not read (%s)", error.what());
    }
}

std::optional<int> WorldWindowsWiring::topWindowAt(int x, int y) const
{
    // With the interface hidden (F11) no window is drawn, so none covers the world.
    if (!world_ || !world_->inWorld() || interfaceHidden())
        return std::nullopt;
    const std::optional<WindowId> top = windowManager_.topAt(x, y);
    return top ? RoutingStepOf(*top) : std::nullopt;
}

std::optional<bool> WorldWindowsWiring::pressTopModernWindow(InputCall which, const InputArgs& args)
{
    // The atelier, the identity window and the community window share one step of the routing:
    // the press goes to the one on top at the point.
    if (which != InputCall::modernWindowsMouseDown || !world_ || !world_->inWorld())
        return std::nullopt;
    const std::optional<WindowId> top = windowManager_.topAt(args.x, args.y);
    if (top == Id(WorldWindow::Identity))
        return features_->shop.identityWindowInput(ToFeatureInput(which, args));
    if (top == Id(WorldWindow::Social))
        return features_->community.input(ToFeatureInput(which, args));
    return std::nullopt;
}

void WorldWindowsWiring::fillWindowStack(UiFrameSnapshot& snapshot)
{
    windowManager_.sync();
    // A moved options window is where the option sheet is kept, written with the sheets at the
    // shutdown.
    if (optionsWindow() && hudPositions_.loaded && world_ && world_->inWorld())
        if (const std::optional<OptionsOrigin> origin = optionsWindow()->origin())
        {
            HudSheetState& sheet = hudPositions_.sheets[kOptionSheet];
            sheet.position = {origin->x, origin->y};
            sheet.saved = true;
        }
    const std::vector<WindowId>& order = windowManager_.order();
    for (auto id = order.rbegin(); id != order.rend(); ++id)
    {
        if (const std::optional<InterfaceElement> element = DrawnAs(*id))
            snapshot.windowStack.push_back(static_cast<std::uint8_t>(*element));
        if (*id == Id(WorldWindow::NpcWindows))
            for (const InterfaceElement element : kNpcWindowElements)
                snapshot.windowStack.push_back(static_cast<std::uint8_t>(element));
    }
}

void WorldWindowsWiring::syncOpenWindowOrder()
{
    windowManager_.sync();
}

bool WorldWindowsWiring::bringWindowToFront(std::uint8_t id, bool clicked)
{
    windowManager_.sync();
    if (clicked)
        windowManager_.raise(id);
    return clicked;
}

bool WorldWindowsWiring::windowManagerInput(InputCall which, const InputArgs& args)
{
    if (!world_ || !world_->inWorld())
        return false;
    switch (which)
    {
    case InputCall::modalBoxMouseDown:
        return windowManager_.modal().has_value();
    case InputCall::rewardWindowTitleMouseDown:
    {
        const std::optional<WindowId> top = windowManager_.topAt(args.x, args.y);
        if (!top || (*top != Id(WorldWindow::RewardCenter) && *top != Id(WorldWindow::LootWheel) &&
                     *top != Id(WorldWindow::WeaponSkins)))
            return false;
        const ManagedWindow& window = *windowManager_.find(*top);
        const std::optional<WindowBox> box = window.box();
        if (!box || !window.grips(args.x - box->x, args.y - box->y))
            return false;
        windowManager_.press(args.x, args.y);
        if (!windowManager_.dragging())
            return false;
        SessionLogPrintf("windows: %s dragged by its title", window.name.c_str());
        return true;
    }
    case InputCall::windowTitleMouseDown:
    {
        const std::optional<WindowId> hit = windowManager_.press(args.x, args.y);
        if (!windowManager_.dragging())
        {
            // Which window a press that carries none fell on, for a drag that did not start.
            if (hit)
                SessionLogPrintf("windows: press at %d,%d on the %s, not on a part that carries it", args.x,
                                 args.y, windowManager_.find(*hit)->name.c_str());
            return false;
        }
        SessionLogPrintf("windows: %s dragged by its title",
                         windowManager_.find(*windowManager_.draggedWindow())->name.c_str());
        return true;
    }
    case InputCall::dragManagedWindow:
        if (!windowManager_.dragging())
            return false;
        if (!args.flag)
        {
            windowManager_.release();
            return false;
        }
        return windowManager_.drag(args.x, args.y, routing().viewportWidth, routing().viewportHeight);
    case InputCall::endManagedWindowDrag:
    {
        const std::optional<WindowId> dropped = windowManager_.release();
        if (!dropped)
            return false;
        const ManagedWindow& window = *windowManager_.find(*dropped);
        const std::optional<WindowBox> box = window.box();
        SessionLogPrintf("windows: %s moved to %d,%d", window.name.c_str(), box ? box->x : 0,
                         box ? box->y : 0);
        return true;
    }
    case InputCall::escapeModalBox:
    {
        const std::optional<WindowId> target = windowManager_.escape();
        if (!target)
            return false;
        SessionLogPrintf("keys: Escape %s window %u (the %s)",
                         windowManager_.isOpen(*target) ? "left" : "closed", static_cast<unsigned>(*target),
                         windowManager_.find(*target)->name.c_str());
        return true;
    }
    default:
        return false;
    }
}

} // namespace native
