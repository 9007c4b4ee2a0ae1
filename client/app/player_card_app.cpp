// The right-click player menu on another character and the player card (the inspect window) its
// Inspect entry opens: opening on the current target under the pointer, the entries' requests,
// the card's answer, mouse and distance rule, and their records for the interface pass.

#include "client/app/client_application.h"

#include "client/app/mouse_routing.h"
#include "client/app/scene_renderers.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_frame.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/shop/ascension_window.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/skills_party/union_window_geometry.h"
#include "client/foundation/game_text.h"
#include "client/foundation/matrix_math.h"
#include "client/foundation/session_log.h"
#include "client/render/scene_renderer.h"
#include "client/render/world_picking.h"
#include "client/ui/front_end_notices.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_overlay_renderer.h"
#include "client/world/world_state.h"

#include "platform/codepage.h"

#include <cmath>
#include <mutex>

namespace native
{
namespace
{

using CardLock = std::lock_guard<std::mutex>;

// The limit is inclusive, since the check in openPlayerMenuOnTarget refuses only a larger
// distance. An offset of (6, 0, 8) gives exactly 10 and still opens the menu; (6, 1, 8) gives
// about 10.05 and does not.
constexpr float kPlayerMenuReach = 10.0f;

// Straight-line distance in all three axes, so a difference in height counts too: an offset of (3,
// 4, 12) gives 13.
float DistanceBetween(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Keeps the text before the first NUL, and at most 21 bytes, before converting it. Without a NUL,
// find returns npos and the minimum falls to 21; substr then stops at the end of a shorter name,
// so a four-letter name stays four letters.
std::u16string CharacterName(const std::string& name)
{
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

} // namespace

// Besides closing, this replaces the whole object with a fresh one, so the actions, target id and
// name are gone afterwards. A caller that still needs them must copy the menu first, as
// clickPlayerMenu does.
void ClientApplication::closePlayerMenu()
{
    playerMenu_.close();
    playerMenu_ = PlayerMenu{};
}

namespace
{

// The facts of the menu for a character; the caller holds the state's mutex.
PlayerMenuContext PlayerMenuFacts(const WorldState& state, std::uint32_t targetId, const std::array<float, 3>& own)
{
    // Takes no lock itself, because the mutex is not recursive and the callers already hold it.
    // For a character not in view, the faction, market and distance fields keep their defaults,
    // and targetKnown is set only if the id is the own character's.
    PlayerMenuContext context;
    context.targetId = targetId;
    context.ownId = state.ownCharacterId;
    context.ownMarketOpen = state.playerMarket.stallOpened ? 1 : 0;
    context.inParty = state.party.inParty;
    context.partyLeaderId = state.party.leaderId;
    context.partyCount = static_cast<std::int32_t>(state.party.members.size());
    // Member ids are cast to unsigned to compare with the target id. One match is enough, and the
    // flag stays set for the rest of the loop.
    for (const PartyMember& member : state.party.members)
        context.targetInParty = context.targetInParty || static_cast<std::uint32_t>(member.id) == targetId;
    const auto found = state.nearbyCharacters.characters.find(targetId);
    if (found != state.nearbyCharacters.characters.end())
    {
        const NearbyPlayer& player = found->second;
        context.targetKnown = true;
        // A character whose side is not known yet counts as the own side.
        context.targetFaction = player.faction.value_or(0);
        context.ownFaction = player.faction.value_or(0);
        context.targetMarketOpen = player.marketOpen ? 1 : 0;
        context.distance = DistanceBetween(own, {player.x, player.y, player.z});
    }
    else if (targetId == state.ownCharacterId)
        context.targetKnown = true;
    return context;
}

} // namespace

// Returns true when the click has been dealt with, which includes the refusal for distance. It
// returns false when there is no other player as target, the click misses that player, or no entry
// applies.
bool ClientApplication::openPlayerMenuOnTarget(std::int32_t x, std::int32_t y)
{
    if (!world_ || !world_->inWorld() || !scenes_ || !scenes_->sceneRenderer)
        return false;
    WorldState* state = world_->worldState();
    const std::optional<TargetCandidate>& current = world_->frame().targets.current;
    if (state == nullptr || !current || current->kind != kTargetPlayer || current->id == state->ownCharacterId)
        return false;
    // The id and, further down, the name and facts are copied into locals, so nothing refers into
    // the character map once the lock is released.
    const std::uint32_t targetId = current->id;
    PlayerMenuContext context;
    std::string name;
    {
        CardLock lock(state->mutex);
        const auto found = state->nearbyCharacters.characters.find(targetId);
        if (found == state->nearbyCharacters.characters.end())
            return false;
        const NearbyPlayer& player = found->second;
        // The right-click must fall on that same character.
        const PickCamera camera = PickCameraOf(*scenes_->sceneRenderer);
        // The list given to the pick holds only the current target, raised 0.9 above its position.
        // Another character standing in front therefore cannot take the hit; the click either
        // meets this one or nothing.
        const std::vector<PickFigure> figures{
            PlayerPickFigure(targetId, 0, {player.x, player.y + 0.9f, player.z}, player.faction.value_or(0))};
        const std::optional<PickHit> hit =
            PickNearbyEntityDetailed(camera, figures, x, y, static_cast<int>(report_.render.width),
                                     static_cast<int>(report_.render.height), {}, 0, false, false, 0);
        if (!hit || hit->kind != kPickPlayer || hit->id != targetId)
            return false;
        name = player.name;
        context = PlayerMenuFacts(*state, targetId, world_->position());
    }
    // Tested after the lock scope has ended. A target out of reach gets a chat line with its name,
    // and the click still counts as used, so true is returned without a menu.
    if (context.distance > kPlayerMenuReach)
    {
        world_->chatNamedLine(31, 233, name);
        return true;
    }
    // The mutex must be free here, because openPlayerMenuWith locks it again and a second lock on
    // the same thread would be undefined behaviour.
    return openPlayerMenuWith(context, CharacterName(name), x, y);
}

// Opens the menu by id alone, with no pick and no reach check, so it also works for a member who
// is not in view. Id 0 is refused as no character. The name comes from the caller because the
// nearby list may not have it.
bool ClientApplication::openPlayerMenuForMember(std::uint32_t memberId, std::u16string name, std::int32_t x,
                                                std::int32_t y)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr || memberId == 0)
        return false;
    PlayerMenuContext context;
    {
        CardLock lock(state->mutex);
        context = PlayerMenuFacts(*state, memberId, world_->position());
    }
    return openPlayerMenuWith(context, std::move(name), x, y);
}

// Shared end of both ways to open the menu. It uses world_ and the state without checking them, so
// callers must have made sure that the world is entered and the state exists, and must not hold
// the state's mutex.
bool ClientApplication::openPlayerMenuWith(const PlayerMenuContext& context, std::u16string name, std::int32_t x,
                                           std::int32_t y)
{
    WorldState* state = world_->worldState();
    // In a union party the menu offers the union's entries for the character.
    std::vector<std::int32_t> actions;
    bool inUnion = false;
    {
        CardLock lock(state->mutex);
        inUnion = state->raidRoster.active != 0;
        if (inUnion)
        {
            // The roster belongs to the shared state, so the union's actions are worked out while
            // the lock is held. The ordinary actions below need only the copied context and are
            // built outside it.
            UnionMemberInfo info;
            info.ownId = state->ownCharacterId;
            info.hasTarget = true;
            info.target = context;
            actions = UnionMenuActions(3, state->raidRoster, info);
        }
    }
    if (!inUnion)
        actions = PlayerMenuActions(context);
    // This comes before anything is changed, so when no entry applies, a menu that is already open
    // stays as it was.
    if (actions.empty())
        return false;
    // Kept apart from playerMenu_ because clickPlayerMenu clears the menu before it calls
    // runUnionMenuAction, which is handed only the action number.
    unionMenuTarget_ = context.targetId;
    closePlayerMenu();
    playerMenu_.open(x, y, context.targetId, std::move(name), actions);
    std::string codes;
    // Joins the action numbers with single spaces for the log; actions 3 and 7 become "3 7", with
    // no leading space because the first is added to an empty string.
    for (const std::int32_t action : actions)
        codes += (codes.empty() ? "" : " ") + std::to_string(action);
    SessionLogPrintf("player menu: opened on character %u (%zu entries: %s)", context.targetId, actions.size(),
                     codes.c_str());
    return true;
}

// Writes screen positions to the session log and changes only the two records of what has been
// logged. It reads the character map without locking, so the caller must hold the state's mutex,
// as fillPlayerCard does.
void ClientApplication::logTargetScreenPlace(const WorldState& state)
{
    const std::optional<TargetCandidate>& current = world_->frame().targets.current;
    const bool playerChosen = current && current->kind == kTargetPlayer && current->id != state.ownCharacterId;
    // Forgetting the logged id when no other player is chosen lets the same player be logged again
    // when chosen anew. Switching straight to another player needs no reset, as the ids differ.
    if (!playerChosen)
        targetPlaceLogged_ = 0;
    if (!scenes_ || !scenes_->sceneRenderer)
        return;
    const PickCamera camera = PickCameraOf(*scenes_->sceneRenderer);
    if (!camera.world)
        return;
    const float width = static_cast<float>(report_.render.width);
    const float height = static_cast<float>(report_.render.height);
    // The middle of the figure the pointer's pick tests, while it lies within the screen.
    const auto screenPlace = [&](const NearbyPlayer& player) -> std::optional<NameplateAnchor>
    {
        std::optional<NameplateAnchor> place =
            ProjectToScreen({player.x, player.y + 0.9f, player.z}, FlattenMatrix4(camera.view),
                            FlattenMatrix4(camera.projection), width, height);
        // Valid places run from 0 up to but not including the width and height: at a width of 800,
        // x = 799.5 is kept and x = 800 is dropped.
        if (place && (place->x < 0.0f || place->y < 0.0f || place->x >= width || place->y >= height))
            place.reset();
        return place;
    };
    if (playerChosen && current->id != targetPlaceLogged_)
    {
        const auto found = state.nearbyCharacters.characters.find(current->id);
        if (found != state.nearbyCharacters.characters.end())
            if (const std::optional<NameplateAnchor> place = screenPlace(found->second))
            {
                // The id is recorded only once a place on the screen was found. A chosen player
                // who is off the screen is therefore tried again on each later call until visible.
                targetPlaceLogged_ = current->id;
                SessionLogPrintf("world: chosen player %u stands at %d,%d on the screen, %.1f units away", current->id,
                                 static_cast<int>(place->x), static_cast<int>(place->y),
                                 DistanceBetween(world_->position(),
                                                 {found->second.x, found->second.y, found->second.z}));
            }
    }
    // Players within reach of the menu's Inspect and a little more, once each while they stay:
    // the target keys never choose a player of the own side, so a click finds them.
    constexpr float kBesideDistance = 4.0f;
    // Ids of characters no longer in view are dropped, which keeps the set from growing and lets a
    // player who returns be logged again. Someone who only walks beyond the distance but stays in
    // view keeps the record and is not repeated.
    std::erase_if(besidePlacesLogged_,
                  [&state](std::uint32_t id) { return !state.nearbyCharacters.characters.contains(id); });
    for (const auto& [id, player] : state.nearbyCharacters.characters)
    {
        if (id == state.ownCharacterId || besidePlacesLogged_.contains(id))
            continue;
        const float distance = DistanceBetween(world_->position(), {player.x, player.y, player.z});
        // Written as a negated comparison so that a distance that is not a number is skipped as
        // well; a plain "greater than" test would let it through.
        if (!(distance <= kBesideDistance))
            continue;
        if (const std::optional<NameplateAnchor> place = screenPlace(player))
        {
            besidePlacesLogged_.insert(id);
            SessionLogPrintf("world: player %u stands beside the character at %d,%d on the screen, %.1f units away",
                             id, static_cast<int>(place->x), static_cast<int>(place->y), distance);
        }
    }
}

// Any click closes an open menu, but only one on an entry returns true. A click beside the entries
// returns false, so the caller can still use it for something else.
bool ClientApplication::clickPlayerMenu(std::int32_t x, std::int32_t y)
{
    if (!playerMenu_.opened)
        return false;
    // The row must be looked up and the menu copied before closePlayerMenu, which resets the
    // position and actions that both depend on.
    const std::int32_t row = playerMenu_.rowAt(x, y);
    const PlayerMenu menu = playerMenu_;
    closePlayerMenu();
    if (row < 0 || static_cast<std::size_t>(row) >= menu.actions.size())
        return false;
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    // The click did land on an entry, so it counts as used even though the world is gone and
    // nothing can be carried out.
    if (state == nullptr)
        return true;
    const std::int32_t action = menu.actions[static_cast<std::size_t>(row)];
    if (IsUnionMenuAction(action))
    {
        runUnionMenuAction(action);
        return true;
    }
    PlayerMenuActionInput input;
    input.targetId = menu.targetId;
    const std::optional<TargetCandidate>& current = world_->frame().targets.current;
    const std::array<float, 3> own = world_->position();
    std::string targetName;
    // The stall can be viewed only while no other window holds the trade (an NPC, an exchange,
    // the stall window itself, the card).
    const bool marketAllowed = world_->market().stall().canOpen() && !playerCard_.open;
    {
        CardLock lock(state->mutex);
        const auto found = state->nearbyCharacters.characters.find(menu.targetId);
        // Looked up again at the click, because the character may have left view since the menu
        // opened. The own character counts as seen even without an entry in the nearby list.
        input.targetSeen = found != state->nearbyCharacters.characters.end() || menu.targetId == state->ownCharacterId;
        input.sameFaction = input.targetSeen;
        input.marketAllowed = marketAllowed;
        if (found != state->nearbyCharacters.characters.end())
            targetName = found->second.name;
        // The selected target is reported apart from the menu's character, since the two can
        // differ by now. The distance belongs to the selected one. If that player is no longer in
        // view, both fields keep their defaults; if it is the own character, only the id is set.
        if (current && current->kind == kTargetPlayer)
        {
            const auto chosen = state->nearbyCharacters.characters.find(current->id);
            if (chosen != state->nearbyCharacters.characters.end())
            {
                input.selectedId = current->id;
                input.distance = DistanceBetween(own, {chosen->second.x, chosen->second.y, chosen->second.z});
            }
            else if (current->id == state->ownCharacterId)
                input.selectedId = current->id;
        }
    }
    const PlayerMenuResult result = RunPlayerMenuAction(action, input);
    // The previous card is closed before the new subject is stored, so the closing cannot touch
    // the new subject. Only the text panel is filled here; the card itself waits for the answer
    // that fillPlayerCard hands to StepPlayerCard.
    if (result.card)
    {
        ClosePlayerCard(playerCard_);
        if (result.cardId)
        {
            playerCard_.subjectId = *result.cardId;
            openPlayerCardText(*result.cardId);
        }
    }
    // Whispering ends the handling here, so no packet, message or log line follows. The name is
    // empty when the character is not in the nearby list, and then no whisper is started, though
    // the click still counts as used.
    if (result.whisper)
    {
        if (!targetName.empty())
            world_->whisperTo(targetName.substr(0, targetName.find('\0')));
        return true;
    }
    // The lock is taken afresh just for the queue, since the earlier scope ended before the action
    // was run.
    if (result.packet)
    {
        CardLock lock(state->mutex);
        state->outgoingPackets.push_back(*result.packet);
    }
    if (result.messageId != 0)
        world_->chatNamedLine(result.messageKind, static_cast<std::uint32_t>(result.messageId),
                              platform::Utf16ToUtf8(menu.targetName));
    SessionLogPrintf("player menu: entry %d chosen for character %u%s", action, menu.targetId,
                     result.packet ? " (request sent)" : "");
    return true;
}

// Collects the facts under the lock and builds the rows after it. When the character is not in
// view it returns early and leaves the card's text rows and position untouched.
void ClientApplication::openPlayerCardText(std::uint32_t subjectId)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    // The worn cosmetic of a kind by its id; none (or one not in the catalogue) is the default.
    const auto cosmetic = [](std::uint16_t id, std::uint8_t kind) -> std::u16string
    {
        // Id and kind must both match, as entries are told apart by the pair. Id 0 means nothing
        // worn and matches no entry, so the result is then an empty name.
        for (const CosmeticEntry& entry : CosmeticCatalogue())
            if (id != 0 && entry.id == id && entry.kind == kind)
                return entry.name;
        return {};
    };
    PlayerCardTextFacts facts;
    {
        CardLock lock(state->mutex);
        const auto found = state->nearbyCharacters.characters.find(subjectId);
        if (found == state->nearbyCharacters.characters.end())
            return; // a character not in view gets no text panel
        const NearbyPlayer& player = found->second;
        facts.name = CharacterName(player.name);
        // Tests one bit of the mask: 0x81 turns the mode display on, 0x7F leaves it off.
        facts.modeShown = (state->serverFeatureMask & 0x80) != 0;
        facts.ultimate = player.modeBadge.present;
        // Level 0 means no label, so the ascension text stays empty.
        if (player.modeBadge.level != 0)
            facts.ascension = CharacterModeLabel(player.modeBadge.level);
        facts.title = cosmetic(player.titleNumber, 0);
        facts.aura = cosmetic(player.groundAura, 1);
        facts.skillSkin = cosmetic(player.skillSkin, 3);
    }
    // Guild names come from the world's guild model and not from the locked state, so this follows
    // the lock scope. A character without a known guild name leaves the field empty.
    const GuildModel& guild = world_->guildModel();
    if (const auto named = guild.guildNames.find(subjectId); named != guild.guildNames.end())
        facts.guild = GameTextToWide(named->second);
    playerCard_.textRows = PlayerCardTextRows(facts);
    // The panel's place is taken from the pointer once, when the text is made, so it does not
    // follow the mouse afterwards.
    playerCard_.textX = routing().pointer[0];
    playerCard_.textY = routing().pointer[1];
    SessionLogPrintf("inspect: player card text for character %u (%zu rows)", subjectId, playerCard_.textRows.size());
}

// Advances the card and then records the result, in that order, so the snapshot shows the card as
// it is after a new answer or a closing by distance. Outside the world it closes both menu and
// card and adds nothing to the snapshot.
void ClientApplication::fillPlayerCard(UiFrameSnapshot& snapshot)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    const WindowRouting& pointer = routing();
    const std::int32_t mx = pointer.pointer[0], my = pointer.pointer[1];
    if (state == nullptr)
    {
        closePlayerMenu();
        ClosePlayerCard(playerCard_);
        return;
    }
    {
        CardLock lock(state->mutex);
        logTargetScreenPlace(*state);
    }
    // The card's answer and the distance rule.
    std::optional<std::vector<PlayerCardItem>> answer;
    std::optional<std::array<float, 3>> subject;
    bool subjectNear = false;
    {
        CardLock lock(state->mutex);
        // Each answer is used once. Moving from an optional leaves it holding a moved-from value,
        // so the explicit reset is needed; otherwise the next pass would find an answer again,
        // most likely an empty one.
        if (state->playerCardItems)
        {
            answer = std::move(state->playerCardItems);
            state->playerCardItems.reset();
            state->playerCardData.reset();
        }
        // The own position comes from the world, other characters' from the nearby list. The test
        // against 0 keeps a card without a subject from matching an own id that is still 0.
        if (playerCard_.subjectId == state->ownCharacterId && playerCard_.subjectId != 0)
            subject = world_->position();
        else if (const auto found = state->nearbyCharacters.characters.find(playerCard_.subjectId);
                 found != state->nearbyCharacters.characters.end())
            subject = std::array<float, 3>{found->second.x, found->second.y, found->second.z};
        // True only for another character in view, so the own card is recorded without the
        // preview.
        subjectNear = subject.has_value() && playerCard_.subjectId != state->ownCharacterId;
        // The stall titles over their holders, the own one included while its stall is open.
        for (const auto& [id, player] : state->nearbyCharacters.characters)
            if (player.marketOpen && !player.marketTitle.empty())
                snapshot.shopSigns.push_back({id, false, GameTextToWide(player.marketTitle)});
        if (state->playerMarket.stallOpened && !state->ownStallTitle.empty())
            snapshot.shopSigns.push_back({state->ownCharacterId, true, GameTextToWide(state->ownStallTitle)});
    }
    // Logs only when the number of signs changes; otherwise this line would be repeated on every
    // pass.
    if (snapshot.shopSigns.size() != shopSignsShown_)
        SessionLogPrintf("market: %zu shop signs over their holders", snapshot.shopSigns.size());
    shopSignsShown_ = snapshot.shopSigns.size();
    // Must be read before StepPlayerCard, which can open the card; comparing the two states is
    // what detects the opening.
    const bool wasOpen = playerCard_.open;
    if (answer)
        SessionLogPrintf("inspect: card answer with %zu items", answer->size());
    // Called on every pass, with or without an answer, because the distance rule has to be checked
    // in between. An empty subject tells it that the character is not in view.
    if (StepPlayerCard(playerCard_, std::move(answer), mx, my, world_->position(), subject))
        SessionLogPrintf("inspect: card closed, its character walked away");
    if (playerCard_.open && !wasOpen)
        SessionLogPrintf("inspect: card opened at %d,%d", playerCard_.x, playerCard_.y);

    if (playerMenu_.opened)
    {
        PlayerMenuView& menu = snapshot.playerMenu;
        menu.visible = true;
        menu.x = playerMenu_.left;
        menu.y = playerMenu_.top;
        // One row height for each entry plus 10 for the whole frame, so three entries give three
        // row heights plus 10.
        menu.height = static_cast<std::int32_t>(playerMenu_.actions.size()) * kPlayerMenuRowHeight + 10;
        for (const std::int32_t action : playerMenu_.actions)
            menu.entries.push_back(messageWide(static_cast<std::uint32_t>(PlayerMenuActionLabel(action))));
        menu.highlighted = playerMenu_.hovered;
    }

    // Recorded before the check for an open card, because the text panel is filled at the menu
    // click and can be shown before the card's items arrive.
    snapshot.inspect.textRows = playerCard_.textRows;
    snapshot.inspect.textX = playerCard_.textX;
    snapshot.inspect.textY = playerCard_.textY;
    if (!playerCard_.open)
        return;
    InspectView& view = snapshot.inspect;
    view.open = true;
    view.x = playerCard_.x;
    view.y = playerCard_.y;
    // Falls back to 0 when the subject is not in view, so the record does not name a character
    // without a position.
    view.characterId = subject ? playerCard_.subjectId : 0;
    view.previewShown = subjectNear;
    view.closeState = PlayerCardCloseState(playerCard_, mx, my);
    for (const PlayerCardEntry& entry : playerCard_.items)
    {
        // An item whose slot has no place on the card is left out. Places are relative to the
        // card: with the card at 100,50 and a place at 12,40, the item is drawn at 112,90.
        const std::optional<CardSlotPlace> place = CardSlotPosition(entry.slot);
        if (place)
            view.items.push_back({entry.item, playerCard_.x + place->x, playerCard_.y + place->y, place->size});
    }
    // The pointed item's tooltip.
    if (const PlayerCardEntry* pointed = PlayerCardItemAt(playerCard_, mx, my))
    {
        ItemWindows& items = world_->items();
        // Without item information for this type and id there is no layout, and the tooltip is
        // left as it was. The pointer serves as the anchor, and the viewport size goes along for
        // the placement.
        if (const TooltipItemInfo* info = items.itemInfoFor(pointed->item.type, pointed->item.typeId))
        {
            TooltipRequest request;
            request.type = pointed->item.type;
            request.typeId = pointed->item.typeId;
            request.context = 9;
            request.instance = TooltipInstanceOf(pointed->item);
            request.anchorX = mx;
            request.anchorY = my;
            request.screenWidth = pointer.viewportWidth;
            request.screenHeight = pointer.viewportHeight;
            view.tooltip.item = LayoutItemTooltip(request, *info, items.tooltipFacts(), items.tooltipServices());
        }
    }
}

// Routes the window input calls to the menu and the card; true means the call was used up here.
// Both mouse moves return false, so other windows can react to the same move. Closing the menu and
// updating its hovered row work without a world, while the rest require one.
bool ClientApplication::playerCardInput(InputCall which, const InputArgs& args)
{
    const bool inWorld = world_ && world_->inWorld() && world_->worldState() != nullptr;
    switch (which)
    {
    case InputCall::closePlayerMenu:
        closePlayerMenu();
        return false;
    case InputCall::playerMenuMouseMove:
        if (playerMenu_.opened)
            playerMenu_.hovered = playerMenu_.rowAt(args.x, args.y);
        return false;
    case InputCall::playerMenuMouseDown:
        return inWorld && clickPlayerMenu(args.x, args.y);
    case InputCall::playerCardMouseDown:
        return inWorld && PressPlayerCard(playerCard_, args.x, args.y);
    case InputCall::playerCardMouseUp:
    {
        bool closed = false;
        // The release runs only in the world, so closed can become true only then, and world_ can
        // be used for the sound without another check.
        const bool handled = inWorld && ReleasePlayerCard(playerCard_, args.x, args.y, closed);
        if (closed)
        {
            world_->playInterfaceSound(0);
            SessionLogPrintf("inspect: card closed by its button");
        }
        return handled;
    }
    case InputCall::playerCardMouseMove:
    {
        const WindowRouting& pointer = routing();
        if (inWorld)
            DragPlayerCard(playerCard_, args.x, args.y, pointer.viewportWidth, pointer.viewportHeight);
        return false;
    }
    default:
        return false;
    }
}

} // namespace native
