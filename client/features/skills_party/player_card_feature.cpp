// The right-click player menu on another character and the player card (the inspect window) its
// Inspect entry opens: opening on the current target under the pointer, the entries' requests,
// the card's answer, mouse and distance rule, and their records for the interface pass.

#include "client/features/skills_party/player_card_feature.h"

#include "client/features/chat/chat_log.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/shop/ascension_window.h"
#include "client/features/shop/cosmetic_loadout.h"
#include "client/features/skills_party/union_window_geometry.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include "platform/codepage.h"

#include <cmath>
#include <mutex>
#include <tuple>

namespace native
{
namespace
{

using CardLock = std::lock_guard<std::mutex>;

constexpr float kPlayerMenuReach = 10.0f;
// Two guild masters reach each other's menus from farther away.
constexpr float kGuildMastersMenuReach = 60.0f;

float DistanceBetween(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::u16string CharacterName(const std::string& name)
{
    // The name ends at its first zero byte or after 21 bytes, whichever comes first. Without a
    // zero byte find gives npos, the largest size, so the minimum is 21.
    return GameTextToWide(std::string_view(name).substr(0, std::min<std::size_t>(name.find('\0'), 21)));
}

} // namespace

void PlayerCardFeature::close()
{
    ClosePlayerCard(card_);
    closeMenu();
}

void PlayerCardFeature::closeMenu()
{
    // Closing is followed by a fresh menu, so no old rows, target or hovered row survive. Callers
    // that still need the menu's contents must copy them first; unionMenuTarget_ is not touched
    // here.
    menu_.close();
    menu_ = PlayerMenu{};
}

namespace
{

// The facts of the menu for a character; the caller holds the state's mutex.
PlayerMenuContext PlayerMenuFacts(const WorldState& state, std::uint32_t targetId,
                                  const std::array<float, 3>& own, std::uint8_t ownFaction)
{
    PlayerMenuContext context;
    context.targetId = targetId;
    context.ownId = state.ownCharacterId;
    context.ownMarketOpen = state.playerMarket.stallOpened ? 1 : 0;
    // While a duel is asked for or fought, no other duel or match is offered.
    context.duelChallengePhase = static_cast<std::int32_t>(state.duelChallenge.phase);
    context.duelPhase = static_cast<std::int32_t>(state.duelState.phase);
    context.inParty = state.party.inParty;
    context.partyLeaderId = state.party.leaderId;
    context.partyCount = static_cast<std::int32_t>(state.party.members.size());
    // The loop keeps an earlier match, so one member with the target's id is enough.
    for (const PartyMember& member : state.party.members)
        context.targetInParty = context.targetInParty || static_cast<std::uint32_t>(member.id) == targetId;
    // The target is looked for among the nearby characters first, then compared with the own id. A
    // character found in neither way, such as a party member out of view, keeps the context's
    // defaults for side, market and distance.
    const auto found = state.nearbyCharacters.characters.find(targetId);
    if (found != state.nearbyCharacters.characters.end())
    {
        const NearbyPlayer& player = found->second;
        context.targetKnown = true;
        // A character whose side is not known yet counts as the own side.
        context.targetFaction = player.faction.value_or(ownFaction);
        context.ownFaction = ownFaction;
        context.targetMarketOpen = player.marketOpen ? 1 : 0;
        context.distance = DistanceBetween(own, {player.x, player.y, player.z});
    }
    else if (targetId == state.ownCharacterId)
    {
        context.targetKnown = true;
        context.targetFaction = context.ownFaction = ownFaction;
    }
    return context;
}

} // namespace

// Opens the menu when the right-click lies on the character that is already the current target.
// False leaves the click to others: no such target, the pick missed, the other side, or no entries
// to offer. A target out of reach gives true, because the click was answered with a chat line.
bool PlayerCardFeature::openMenuOnTarget(std::int32_t x, std::int32_t y)
{
    if (!context_.inWorld() || !link_.sceneDrawn())
        return false;
    WorldState* state = context_.worldState();
    const std::optional<TargetCandidate> current = link_.currentTarget();
    if (state == nullptr || !current || current->kind != kTargetPlayer || current->id == state->ownCharacterId)
        return false;
    const std::uint32_t targetId = current->id;
    PlayerMenuContext context;
    std::string name;
    std::string ownName;
    std::array<float, 3> targetAt{};
    std::uint16_t map = 0;
    const std::array<float, 3> ownAt = link_.ownPosition();
    {
        // What is needed later is copied out in this block, because the found character may not be
        // used once the mutex is released. The block has to end before openMenuWith, which locks
        // the same non-recursive mutex.
        CardLock lock(state->mutex);
        const auto found = state->nearbyCharacters.characters.find(targetId);
        if (found == state->nearbyCharacters.characters.end())
            return false;
        const NearbyPlayer& player = found->second;
        // The right-click must fall on that same character.
        if (!link_.picksCharacter(targetId, {player.x, player.y + 0.9f, player.z}, player.faction.value_or(0), x, y))
            return false;
        name = player.name;
        ownName = state->ownName;
        targetAt = {player.x, player.y, player.z};
        map = state->serverMapId;
        context = PlayerMenuFacts(*state, targetId, ownAt, context_.ownFaction());
        context.allowFar = true; // opened on the character in the world
    }
    guildFacts(context);
    // Only the own side's characters have a menu, but on the two maps both sides share.
    if (!SameSideForMenu(context.ownFaction, context.targetFaction, map))
        return false;
    // Within reach: ten units, or sixty between the masters of two guilds.
    MenuPair masters{0, 0, std::nullopt, std::nullopt, name, ownName};
    if (const auto guild = link_.guildMaster(targetId))
        std::tie(masters.firstId, masters.firstName) = *guild;
    if (const auto guild = link_.guildMaster(state->ownCharacterId))
        std::tie(masters.secondId, masters.secondName) = *guild;
    if (!IsWithinDistance(ownAt, targetAt,
                          IsMenuPairCurrent(masters) ? kGuildMastersMenuReach : kPlayerMenuReach))
    {
        link_.chatNamedLine(31, 233, name);
        return true;
    }
    return openMenuWith(context, CharacterName(name), x, y);
}

// Opens the menu for a member picked from a list, not in the scene, so there is no pick, side or
// reach test here. The name comes from the caller since the member need not be among the nearby
// characters, and allowFar keeps its default.
bool PlayerCardFeature::openMenuForMember(std::uint32_t memberId, std::u16string name, std::int32_t x,
                                          std::int32_t y)
{
    WorldState* state = stateInWorld();
    if (state == nullptr || memberId == 0)
        return false;
    PlayerMenuContext context;
    {
        CardLock lock(state->mutex);
        context = PlayerMenuFacts(*state, memberId, link_.ownPosition(), context_.ownFaction());
    }
    guildFacts(context);
    return openMenuWith(context, std::move(name), x, y);
}

void PlayerCardFeature::guildFacts(PlayerMenuContext& context)
{
    // A guild officer leading a party may ask a character of another guild for a match.
    context.guildRank = link_.ownGuildRank();
    // Reads the ids that PlayerMenuFacts put into the context, so it has to run after it. A
    // character without a guild counts as 0.
    context.targetGuildValue = static_cast<std::int32_t>(link_.guildOf(context.targetId).value_or(0));
    context.ownGuildValue = static_cast<std::int32_t>(link_.guildOf(context.ownId).value_or(0));
}

// The common end of both ways in: chooses the entries, replaces the open menu and logs it. The
// caller has already checked the world state and must not hold its mutex, which is taken here.
bool PlayerCardFeature::openMenuWith(const PlayerMenuContext& context, std::u16string name, std::int32_t x,
                                     std::int32_t y)
{
    WorldState* state = context_.worldState();
    // In a union party the menu offers the union's entries for the character.
    std::vector<std::int32_t> actions;
    bool inUnion = false;
    {
        CardLock lock(state->mutex);
        inUnion = state->raidRoster.active != 0;
        if (inUnion)
        {
            UnionMemberInfo info;
            info.ownId = state->ownCharacterId;
            info.hasTarget = true;
            info.target = context;
            actions = UnionMenuActions(3, state->raidRoster, info);
        }
    }
    if (!inUnion)
        actions = PlayerMenuActions(context);
    // With nothing to offer, the function leaves before closeMenu, so a menu that was already open
    // stays as it is.
    if (actions.empty())
        return false;
    // Kept apart from the menu's own target, because the union entries are run through
    // runUnionAction, which is given just the action code.
    unionMenuTarget_ = context.targetId;
    closeMenu();
    menu_.open(x, y, context.targetId, std::move(name), actions);
    std::string codes;
    for (const std::int32_t action : actions)
    {
        if (!codes.empty())
            codes += ' ';
        codes += std::to_string(action);
    }
    SessionLogPrintf("player menu: opened on character %u (%zu entries: %s)", context.targetId, actions.size(),
                     codes.c_str());
    return true;
}

// Writes to the log where the chosen player and players close by stand on the screen, each once
// and not every frame. The caller holds the state's mutex, as the nearby characters are read
// throughout.
void PlayerCardFeature::logTargetScreenPlace(const WorldState& state)
{
    const std::optional<TargetCandidate> current = link_.currentTarget();
    const bool playerChosen = current && current->kind == kTargetPlayer && current->id != state.ownCharacterId;
    // Forgotten before the scene test below, so choosing the same player again after dropping the
    // target is logged anew even if the scene was not drawn in between.
    if (!playerChosen)
        targetPlaceLogged_ = 0;
    if (!link_.sceneDrawn() || !link_.cameraPlaced())
        return;
    // The middle of the figure the pointer's pick tests, while it lies within the screen.
    const auto screenPlace = [this](const NearbyPlayer& player)
    { return link_.screenPlace({player.x, player.y + 0.9f, player.z}); };
    // The id is remembered only once a screen place was found, so a target outside the screen is
    // tried again each frame until it comes into view.
    if (playerChosen && current->id != targetPlaceLogged_)
    {
        const auto found = state.nearbyCharacters.characters.find(current->id);
        if (found != state.nearbyCharacters.characters.end())
            if (const std::optional<std::array<float, 2>> place = screenPlace(found->second))
            {
                targetPlaceLogged_ = current->id;
                SessionLogPrintf("world: chosen player %u stands at %d,%d on the screen, %.1f units away", current->id,
                                 static_cast<int>((*place)[0]), static_cast<int>((*place)[1]),
                                 DistanceBetween(link_.ownPosition(),
                                                 {found->second.x, found->second.y, found->second.z}));
            }
    }
    // Players within reach of the menu's Inspect and a little more, once each while they stay:
    // the target keys never choose a player of the own side, so a click finds them.
    constexpr float kBesideDistance = 4.0f;
    // Ids that left the nearby characters are dropped, so a player who comes back is logged again.
    // One who merely steps beyond four units and returns, still nearby, is not.
    std::erase_if(besidePlacesLogged_,
                  [&state](std::uint32_t id) { return !state.nearbyCharacters.characters.contains(id); });
    for (const auto& [id, player] : state.nearbyCharacters.characters)
    {
        if (id == state.ownCharacterId || besidePlacesLogged_.contains(id))
            continue;
        const float distance = DistanceBetween(link_.ownPosition(), {player.x, player.y, player.z});
        // Written as a negated comparison so that a distance that is not a number is skipped too.
        if (!(distance <= kBesideDistance))
            continue;
        if (const std::optional<std::array<float, 2>> place = screenPlace(player))
        {
            besidePlacesLogged_.insert(id);
            SessionLogPrintf("world: player %u stands beside the character at %d,%d on the screen, %.1f units away",
                             id, static_cast<int>((*place)[0]), static_cast<int>((*place)[1]), distance);
        }
    }
}

// Runs the entry under the pointer. A press outside the rows closes the menu but gives false, so
// the same press can still reach what lies beneath.
bool PlayerCardFeature::clickMenu(std::int32_t x, std::int32_t y)
{
    if (!menu_.opened)
        return false;
    // The row and a copy of the menu are taken before closeMenu, which wipes both the rows and the
    // target used below.
    const std::int32_t row = menu_.rowAt(x, y);
    const PlayerMenu menu = menu_;
    closeMenu();
    if (row < 0 || static_cast<std::size_t>(row) >= menu.actions.size())
        return false;
    WorldState* state = stateInWorld();
    // The press did hit an entry, so it is taken even though the world is gone and nothing can be
    // run.
    if (state == nullptr)
        return true;
    const std::int32_t action = menu.actions[static_cast<std::size_t>(row)];
    // Union entries go to the callback, if one is set, and skip the requests below; they act on
    // unionMenuTarget_, which may differ from the menu's target.
    if (IsUnionMenuAction(action))
    {
        if (runUnionAction)
            runUnionAction(action);
        return true;
    }
    PlayerMenuActionInput input;
    // From here the link's answers are gathered before the lock, then the facts about the
    // characters are read in one locked block, so that they belong to the same moment.
    input.targetId = menu.targetId;
    const std::optional<TargetCandidate> current = link_.currentTarget();
    const std::array<float, 3> own = link_.ownPosition();
    std::string targetName;
    // The stall can be viewed only while no other window holds the trade (an NPC, an exchange,
    // the stall window itself, the card).
    const bool marketAllowed = link_.marketCanOpen() && !card_.open;
    {
        CardLock lock(state->mutex);
        const auto found = state->nearbyCharacters.characters.find(menu.targetId);
        input.targetSeen = found != state->nearbyCharacters.characters.end() || menu.targetId == state->ownCharacterId;
        // The own character is of the own side; a stranger's side is the one the server told.
        input.sameFaction = menu.targetId == state->ownCharacterId ||
                            (found != state->nearbyCharacters.characters.end() &&
                             found->second.faction.value_or(context_.ownFaction()) == context_.ownFaction());
        input.marketAllowed = marketAllowed;
        if (found != state->nearbyCharacters.characters.end())
            targetName = found->second.name;
        // The selected id and its distance belong to the target chosen now, not to the menu's
        // character; the two differ when the selection changed while the menu was open. A
        // selection neither nearby nor the own character leaves both at their defaults.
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
    // The decision is made without touching the world: the result says whether to reset the card,
    // whisper, send a packet or show a message, and the code below carries it out.
    const PlayerMenuResult result = RunPlayerMenuAction(action, input);
    if (result.card)
    {
        // The old card goes first, because the reset sets the subject to 0 and empties the text
        // rows; the new subject and text are set after it. openCardText takes the mutex itself, so
        // it cannot be called from a locked block.
        ClosePlayerCard(card_);
        if (result.cardId)
        {
            card_.subjectId = *result.cardId;
            openCardText(*result.cardId);
        }
    }
    if (result.whisper)
    {
        // The name was filled only from the nearby characters, so for one out of view the entry is
        // taken without starting a whisper. The name is cut at its first zero byte.
        if (!targetName.empty())
            link_.whisperTo(targetName.substr(0, targetName.find('\0')));
        return true;
    }
    if (result.packet)
    {
        // The packet is only queued, under the mutex that guards the state.
        CardLock lock(state->mutex);
        state->outgoingPackets.push_back(*result.packet);
    }
    // Uses the name the menu was opened with, which is there even when the character has since
    // left the view.
    if (result.messageId != 0)
        link_.chatNamedLine(result.messageKind, static_cast<std::uint32_t>(result.messageId),
                              platform::Utf16ToUtf8(menu.targetName));
    SessionLogPrintf("player menu: entry %d chosen for character %u%s", action, menu.targetId,
                     result.packet ? " (request sent)" : "");
    return true;
}

// Fills the text panel that is shown from the click on, before the equipment answer arrives. Off
// the world or for a character out of view the rows stay empty, which means no panel.
void PlayerCardFeature::openCardText(std::uint32_t subjectId)
{
    WorldState* state = stateInWorld();
    if (state == nullptr)
        return;
    // The worn cosmetic of a kind by its id; none (or one not in the catalogue) is the default.
    const auto cosmetic = [](std::uint16_t id, std::uint8_t kind) -> std::u16string
    {
        // Both id and kind must match, so an entry of another kind with the same number is passed
        // over. Id 0 never matches and gives an empty name, which the rows turn into "Default".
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
        facts.modeShown = (state->serverFeatureMask & 0x80) != 0;
        facts.ultimate = player.modeBadge.present;
        if (player.modeBadge.level != 0)
            facts.ascension = CharacterModeLabel(player.modeBadge.level);
        facts.title = cosmetic(player.titleNumber, 0);
        facts.aura = cosmetic(player.groundAura, 1);
        facts.skillSkin = cosmetic(player.skillSkin, 3);
    }
    // Asked after the locked block has ended; a character without a guild name leaves the fact
    // empty and gets no guild row.
    if (const std::optional<std::string> guild = link_.guildName(subjectId))
        facts.guild = GameTextToWide(*guild);
    card_.textRows = PlayerCardTextRows(facts);
    card_.textX = context_.pointer()[0];
    card_.textY = context_.pointer()[1];
    SessionLogPrintf("inspect: player card text for character %u (%zu rows)", subjectId, card_.textRows.size());
}

// One frame in order: off the world everything is closed, then the answer is taken over and the
// card stepped, and only then are the menu and card recorded, so the interface pass sees this
// frame's state.
void PlayerCardFeature::fill(UiFrameSnapshot& snapshot)
{
    WorldState* state = stateInWorld();
    const std::array<std::int32_t, 2> pointer = context_.pointer();
    const std::int32_t mx = pointer[0], my = pointer[1];
    if (state == nullptr)
    {
        closeMenu();
        ClosePlayerCard(card_);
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
        if (state->playerCardItems)
        {
            // Moving from an optional leaves it engaged with an emptied value, so the reset is
            // needed: without it the next frame would take over an answer with no items and clear
            // the card.
            answer = std::move(state->playerCardItems);
            state->playerCardItems.reset();
            state->playerCardData.reset();
        }
        // When the own character is the subject, both positions are the same and the distance rule
        // cannot close the card. A subject not found leaves the position empty.
        if (card_.subjectId == state->ownCharacterId && card_.subjectId != 0)
            subject = link_.ownPosition();
        else if (const auto found = state->nearbyCharacters.characters.find(card_.subjectId);
                 found != state->nearbyCharacters.characters.end())
            subject = std::array<float, 3>{found->second.x, found->second.y, found->second.z};
        // True just for another character who is in view now; the view's preview follows it, so
        // the own character and one who has left get none.
        subjectNear = subject.has_value() && card_.subjectId != state->ownCharacterId;
        // The stall titles over their holders, the own one first while its stall is open. A
        // seller of the other side shows a title as garbled as its speech, but on map 42.
        if (state->playerMarket.stallOpened && !state->ownStallTitle.empty())
            snapshot.shopSigns.push_back({state->ownCharacterId, true, GameTextToWide(state->ownStallTitle)});
        const std::uint8_t ownFaction = context_.ownFaction();
        for (const auto& [id, player] : state->nearbyCharacters.characters)
            if (player.marketOpen && !player.marketTitle.empty())
            {
                // A seller whose side is not known is not treated as foreign, so the title is
                // shown as written.
                const bool foreign =
                    player.faction && *player.faction != ownFaction && state->serverMapId != 42;
                snapshot.shopSigns.push_back(
                    {id, false,
                     GameTextToWide(foreign ? GarbleChatText(player.marketTitle) : player.marketTitle)});
            }
    }
    // Logged when the number of signs changes, not each frame; one sign replaced by another in the
    // same frame goes unlogged.
    if (snapshot.shopSigns.size() != shopSignsShown_)
        SessionLogPrintf("market: %zu shop signs over their holders", snapshot.shopSigns.size());
    shopSignsShown_ = snapshot.shopSigns.size();
    const bool wasOpen = card_.open;
    // The size has to be read before the next step, which moves the answer away.
    if (answer)
        SessionLogPrintf("inspect: card answer with %zu items", answer->size());
    if (StepPlayerCard(card_, std::move(answer), mx, my, link_.ownPosition(), subject))
        SessionLogPrintf("inspect: card closed, its character walked away");
    if (card_.open && !wasOpen)
        SessionLogPrintf("inspect: card opened at %d,%d", card_.x, card_.y);

    if (menu_.opened)
    {
        PlayerMenuView& menu = snapshot.playerMenu;
        menu.visible = true;
        menu.x = menu_.left;
        menu.y = menu_.top;
        menu.height = static_cast<std::int32_t>(menu_.actions.size()) * kPlayerMenuRowHeight + 10;
        for (const std::int32_t action : menu_.actions)
            menu.entries.push_back(context_.message(static_cast<std::uint32_t>(PlayerMenuActionLabel(action))));
        menu.highlighted = menu_.hovered;
    }

    // Copied before the test for an open card, because the text panel already shows while the card
    // waits for its answer.
    snapshot.inspect.textRows = card_.textRows;
    snapshot.inspect.textX = card_.textX;
    snapshot.inspect.textY = card_.textY;
    if (!card_.open)
        return;
    InspectView& view = snapshot.inspect;
    view.open = true;
    view.x = card_.x;
    view.y = card_.y;
    // The id is 0 once the subject is no longer found, although the card itself stays open with
    // its items.
    view.characterId = subject ? card_.subjectId : 0;
    view.previewShown = subjectNear;
    view.closeState = PlayerCardCloseState(card_, mx, my);
    for (const PlayerCardEntry& entry : card_.items)
    {
        const std::optional<CardSlotPlace> place = CardSlotPosition(entry.slot);
        // An entry whose slot has no place on the card is left out of the view.
        if (place)
            view.items.push_back({entry.item, card_.x + place->x, card_.y + place->y, place->size});
    }
    // The pointed item's tooltip.
    if (const PlayerCardEntry* pointed = PlayerCardItemAt(card_, mx, my))
    {
        ItemWindows& items = *context_.itemWindows();
        // An item without known information stays drawn but gets no tooltip.
        if (const TooltipItemInfo* info = items.itemInfoFor(pointed->item.type, pointed->item.typeId))
        {
            TooltipRequest request;
            request.type = pointed->item.type;
            request.typeId = pointed->item.typeId;
            request.context = 9;
            request.instance = TooltipInstanceOf(pointed->item);
            request.anchorX = mx;
            request.anchorY = my;
            const auto [viewportWidth, viewportHeight] = context_.viewport();
            request.screenWidth = viewportWidth;
            request.screenHeight = viewportHeight;
            view.tooltip.item = LayoutItemTooltip(request, *info, items.tooltipFacts(), items.tooltipServices());
        }
    }
}

// Gives a copy, so the caller may keep it after the card's items are replaced. Empty slots,
// records of type 0 and a closed card give nothing.
std::optional<InventoryItem> PlayerCardFeature::itemAt(std::int32_t x, std::int32_t y) const
{
    if (!card_.open)
        return std::nullopt;
    const PlayerCardEntry* pointed = PlayerCardItemAt(card_, x, y);
    if (pointed == nullptr || !pointed->item.occupied || pointed->item.type == 0)
        return std::nullopt;
    return pointed->item;
}

// The common gate for the methods here: null when off the world even if a state still exists, so
// one null test covers both cases.
WorldState* PlayerCardFeature::stateInWorld() { return context_.inWorld() ? context_.worldState() : nullptr; }

void PlayerCardFeature::enterWorld()
{
    ClosePlayerCard(card_);
    closeMenu();
}

// Opens a menu whose entries were chosen by the caller. The menu itself carries shownId, which the
// ordinary entries act on, while targetId is kept for the union entries.
void PlayerCardFeature::openUnionMenu(std::int32_t x, std::int32_t y, std::uint32_t targetId, std::uint32_t shownId,
                                      std::u16string name, std::vector<std::int32_t> codes)
{
    closeMenu();
    menu_.open(x, y, shownId, std::move(name), std::move(codes));
    unionMenuTarget_ = targetId;
}

// Closes one thing per key press, the menu before the card. A card still waiting for its answer is
// not ready and gives false here, so the key passes on.
bool PlayerCardFeature::escape()
{
    if (menu_.opened)
    {
        closeMenu();
        SessionLogPrintf("player menu: closed by its key");
        return true;
    }
    // A card whose answer came but that has not opened yet (it opens on the next frame): the
    // open card is the window manager's.
    if (!card_.open && ClosePlayerCardByKey(card_))
    {
        link_.playInterfaceSound(1);
        SessionLogPrintf("inspect: card closed by its key");
        return true;
    }
    return false;
}

bool PlayerCardFeature::menuMouseMove(std::int32_t x, std::int32_t y)
{
    // Only the hovered row is updated; the move is never taken, so other windows get it as well.
    if (menu_.opened)
        menu_.hovered = menu_.rowAt(x, y);
    return false;
}

bool PlayerCardFeature::menuMouseDown(std::int32_t x, std::int32_t y)
{
    // Any press goes to clickMenu, so one beside the rows closes the menu and passes on.
    return stateInWorld() != nullptr && clickMenu(x, y);
}

bool PlayerCardFeature::menuRowMouseDown(std::int32_t x, std::int32_t y)
{
    // Unlike menuMouseDown, the row is tested first: a press beside the rows leaves the menu open.
    return stateInWorld() != nullptr && menu_.rowAt(x, y) >= 0 && clickMenu(x, y);
}

bool PlayerCardFeature::cardMouseDown(std::int32_t x, std::int32_t y)
{
    return stateInWorld() != nullptr && PressPlayerCard(card_, x, y);
}

bool PlayerCardFeature::cardMouseUp(std::int32_t x, std::int32_t y)
{
    bool closed = false;
    // Off the world the release is not looked at and closed stays false, so neither the sound nor
    // the log line follows.
    const bool handled = stateInWorld() != nullptr && ReleasePlayerCard(card_, x, y, closed);
    if (closed)
    {
        link_.playInterfaceSound(0);
        SessionLogPrintf("inspect: card closed by its button");
    }
    return handled;
}

void PlayerCardFeature::cardMouseMove(std::int32_t x, std::int32_t y)
{
    if (stateInWorld() == nullptr)
        return;
    // The viewport is read on each move, so a drag is held inside the area as it is now, even
    // after a resize.
    const auto [width, height] = context_.viewport();
    DragPlayerCard(card_, x, y, width, height);
}

// Describes the card to the window manager through callbacks. They capture this feature by pointer
// and read the card when called, so the feature must outlive the returned window.
ManagedWindow PlayerCardFeature::managedWindow(WindowId id)
{
    ManagedWindow card;
    card.id = id;
    card.name = "player card";
    card.isOpen = [this] { return stateInWorld() != nullptr && card_.open; };
    card.close = [this]
    {
        ClosePlayerCard(card_);
        link_.playInterfaceSound(1);
        SessionLogPrintf("inspect: card closed by its key");
    };
    card.box = [this] { return std::optional<WindowBox>(WindowBox{card_.x, card_.y, kPlayerCardWidth, kPlayerCardHeight}); };
    card.grips = [this](std::int32_t x, std::int32_t y)
    { return PlayerCardCloseState(card_, card_.x + x, card_.y + y) == 0; };
    card.moveTo = [this](std::int32_t x, std::int32_t y)
    {
        // Sets the place as given; the limits of DragPlayerCard are not applied on this path.
        card_.x = x;
        card_.y = y;
    };
    // Ends a press or drag without closing the card, so a later release no longer counts as one on
    // the button.
    card.leave = [this] { card_.pressed = card_.dragging = false; };
    return card;
}

} // namespace native
