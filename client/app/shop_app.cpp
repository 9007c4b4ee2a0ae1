// The item mall, the identity window and the blessing gauge in the running game: their input,
// the per-tick drains of the world state's queues and the frame's views.

#include "client/app/client_application.h"

#include "client/app/world_entry_flow.h"
#include "client/app/world_effects.h"
#include "client/audio/audio_engine.h"
#include "client/audio/game_audio.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_services.h"
#include "client/features/shop/gambling_game.h"
#include "client/app/scene_renderers.h"
#include "client/render/actor_passes.h"
#include "client/render/effects/effect_system.h"
#include "client/render/scene_renderer.h"
#include "client/world/navigation.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/foundation/session_log.h"
#include "client/foundation/status_lines.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <mutex>

namespace native
{
namespace
{

std::string ToGameText(const std::u16string& text) { return WideToGameText(text); }

constexpr std::int32_t kBlessingEffect = 15;
constexpr std::int32_t kGamblingCardEffect = 16;
// First of a run of consecutive slots: card sound n is loaded into slot 65 + n, so the seven
// sounds take 65 to 71.
constexpr std::int32_t kGamblingCardSoundSlot = 65;
constexpr std::int32_t kGamblingCardSoundCount = 7;
constexpr const char* kGamblingLoadingMusic = "BGM_load0001.wav";
constexpr const char* kGamblingHouseMusic = "BGM_dung02.wav";

// The engine's interface pools hold three or five voices: the card sounds that ask for two get
// three, the one that asks for ten gets five.
std::uint32_t EngineUiPoolVoices(std::uint32_t voices) { return voices <= 3 ? 3 : 5; }

} // namespace

// Gathers the window size, the product table and the own character's data into one value for the
// mall's calls. It locks the world state's mutex itself, so a caller must not hold that lock.
// Without a world it returns early with the size, products and texts set and the rest at its
// defaults.
PointShopContext ClientApplication::pointShopContext()
{
    PointShopContext context;
    const auto [width, height] = interfaceExtent();
    context.width = width;
    context.height = height;
    // A failed load stores an empty table, so cashTable_ is no longer null and the read is not
    // repeated with each call. While gameData_ is missing nothing is stored, and a later call
    // tries again.
    if (!cashTable_ && gameData_)
    {
        // Read once; a table that cannot be read leaves the mall without products.
        try
        {
            cashTable_ = std::make_shared<const CashTable>(LoadCashTable(*gameData_));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("shop: no products: %s", error.what());
            cashTable_ = std::make_shared<const CashTable>();
        }
    }
    context.cash = cashTable_.get();
    context.messageText = [this](std::uint32_t n) { return ToGameText(messageWide(n)); };
    if (!world_)
        return context;
    // The callback keeps its own shared_ptr, so the definitions it returns pointers into stay
    // alive as long as the context does, even if the world drops its map.
    if (const std::shared_ptr<const ItemDefinitionMap> shared = world_->sharedItemDefinitions())
        context.findItem = [shared](std::uint16_t key) -> const ItemDefinition*
        {
            const auto found = shared->find(key);
            return found == shared->end() ? nullptr : &found->second;
        };
    context.stats.kind = world_->frame().ownRace;
    const std::array<std::int32_t, 2> sheet = world_->items().sheetOrigin();
    context.sheetOrigin = {sheet[0], sheet[1]};
    context.sheetOpen = world_->items().sheetOpen();
    context.stats.faction = world_->ownFaction();
    if (WorldState* state = world_->worldState())
    {
        context.worldState = true;
        std::lock_guard<std::mutex> lock(state->mutex);
        context.stats.level = state->ownStatus.level;
        context.stats.classIndex = state->ownStatus.classId;
        // The code byte is the character's mode; the record's kind and sub-kind are its race
        // and mode bytes.
        context.stats.code = state->ownStatus.summary.mode;
        context.stats.subKind = state->ownStatus.summary.mode;
        // Group 0 is the one the equipped weapon is read from in effectAnchorSources. An
        // unoccupied slot is copied as type 0 and id 0, so leftovers in its record never reach the
        // mall.
        if (state->inventory.initialized)
            for (std::size_t slot = 0; slot < 17; ++slot)
            {
                const InventoryItem& item = state->inventory.at(0, slot);
                context.capturedTypes[slot] = item.occupied ? item.type : 0;
                context.capturedIds[slot] = item.occupied ? item.typeId : 0;
            }
    }
    return context;
}

// The pointShop_ calls return what should happen as data, and this method carries it out in a
// fixed order: log, sound, packet, dialog, inventory sheet, billing page. Queuing a packet locks
// the state's mutex, so it must be called without that lock.
void ClientApplication::applyPointShopEffects(const PointShopEffects& effects)
{
    if (effects.log)
        SessionLogPrintf("%s", effects.log->c_str());
    if (effects.sound && audio_)
        audio_->playUiSound(static_cast<std::int32_t>(*effects.sound), 1.0f);
    if (effects.request && world_)
        if (WorldState* state = world_->worldState())
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->outgoingPackets.push_back(*effects.request);
        }
    // The box takes its number and text from pointShop_, which must have set them before the
    // effects are applied. If opening and closing are both asked for, opening wins.
    if (effects.openModal)
    {
        frontEnd_->ReleaseMouseCapture();
        frontEnd_->characterBox = pointShop_.modalState;
        frontEnd_->boxText = GameTextToWide(pointShop_.modalText);
        frontEnd_->pointShopRecipient.clear();
        SessionLogPrintf("shop: dialog %d asked", pointShop_.modalState);
    }
    else if (effects.closeModal && frontEnd_->characterBox >= kPurchaseConfirmModal &&
             frontEnd_->characterBox <= kGiftConfirmModal)
    {
        // Reached only for the mall's own dialogs: the range test above leaves a box that some
        // other part of the interface has put up.
        frontEnd_->characterBox = kBoxNone;
        frontEnd_->boxText.clear();
    }
    // toggleSheet would close a sheet that is already open, so the sheet's state is tested first.
    if (effects.openInventorySheet && world_ && !world_->items().sheetOpen())
        world_->items().toggleSheet();
    if (effects.buyPoints)
        openBillingPage();
}

// Hands the configured address to the system browser. An empty address or a failed hand-over ends
// in a log line, and the caller learns nothing of it.
void ClientApplication::openBillingPage()
{
    const std::string& address = options_.billingPageAddress;
    if (address.empty())
    {
        SessionLogPrintf("shop: no billing page is set ([Shop] BillingPage in client.toml)");
        return;
    }
    std::string error;
    if (platform::OpenInSystemBrowser(address, error))
        SessionLogPrintf("shop: billing page handed to the browser: %s", address.c_str());
    else
        SessionLogPrintf("shop: billing page %s not opened: %s", address.c_str(), error.c_str());
}

// Does nothing until the character is in the world and its state exists, since a packet the toggle
// asks for is queued in that state.
void ClientApplication::toggleItemMallFromHud()
{
    if (!world_ || !world_->inWorld() || !world_->worldState())
        return;
    applyPointShopEffects(pointShop_.toggleFromHud(pointShopContext()));
}

void ClientApplication::toggleCosmeticLoadout()
{
    cosmeticLoadout_.open = !cosmeticLoadout_.open;
    // A window closed in the middle of a drag must not go on following the pointer when it is
    // opened again.
    cosmeticLoadout_.dragging = false;
    SessionLogPrintf("shop: identity window %s", cosmeticLoadout_.open ? "opened" : "closed");
}

// Answers the mall's dialog with yes or no. False means that the box on screen is not the mall's,
// and nothing has been changed; the modal must lie in the mall's range and also be the box the
// front end shows.
bool ClientApplication::answerPointShopDialog(bool accepted)
{
    if (pointShop_.modalState < kPurchaseConfirmModal || pointShop_.modalState > kGiftConfirmModal ||
        frontEnd_->characterBox != pointShop_.modalState)
        return false;
    frontEnd_->ReleaseMouseCapture();
    // The recipient typed into the prompt's field.
    const PointShopEffects effects = pointShop_.confirm(pointShopContext(), accepted);
    // The box is cleared before the effects run. An answer can lead to the next dialog, which
    // applyPointShopEffects writes into characterBox; clearing afterwards would wipe it out again.
    frontEnd_->characterBox = kBoxNone;
    frontEnd_->boxText.clear();
    applyPointShopEffects(effects);
    return true;
}

// The result tells whether the mall used the input. Characters depend on the recipient prompt
// alone, whatever the window's state, while the mouse calls are refused when the window is in
// state 0 or was closed by the server.
bool ClientApplication::pointShopInput(InputCall which, const InputArgs& args)
{
    if (which == InputCall::pointShopCharInput)
    {
        if (pointShop_.modalState != kGiftRecipientModal)
            return false;
        const std::u16string unit(1, args.character);
        // Control characters such as backspace (8) are passed with an empty text, so typeRecipient
        // has to recognise them by their code.
        const bool taken = pointShop_.typeRecipient(args.character, args.character >= 32 ? ToGameText(unit) : "");
        // The recipient is kept in game text, so the visible field is rebuilt from it after each
        // character, whether or not that one was taken. The prompt then shows what is really
        // stored.
        frontEnd_->pointShopRecipient = GameTextToWide(pointShop_.state.recipientInput);
        return taken;
    }
    if (pointShop_.windowState == 0 || pointShop_.windowState == kPointShopClosedByServer)
        return false;
    const PointShopContext context = pointShopContext();
    PointShopEffects effects;
    switch (which)
    {
    case InputCall::pointShopMouseDown: effects = pointShop_.mouseDown(context, args.x, args.y); break;
    case InputCall::pointShopMouseUp: effects = pointShop_.mouseUp(context, args.x, args.y); break;
    case InputCall::pointShopMouseMove: effects = pointShop_.mouseMove(context, args.x, args.y); break;
    case InputCall::pointShopWheel:
        effects = pointShop_.mouseWheel(context, args.x, args.y, WheelDeltaToRows(args.delta));
        break;
    default: return false;
    }
    applyPointShopEffects(effects);
    return effects.used;
}

// Moves and releases are handled before the open and world-state checks, so a drag can still end
// when the state is gone. A press is resolved in two steps: the window's view is built for the
// pointer's position, then the press is tested against that view and its request, dye toggle or
// preview carried out.
bool ClientApplication::identityWindowInput(InputCall which, const InputArgs& args)
{
    switch (which)
    {
    case InputCall::modernWindowsMouseMove: return IdentityWindowMouseMove(cosmeticLoadout_, args.x, args.y);
    case InputCall::modernWindowsMouseUp: return IdentityWindowMouseUp(cosmeticLoadout_);
    case InputCall::modernWindowsMouseDown: break;
    default: return false;
    }
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (!cosmeticLoadout_.open || state == nullptr)
        return false;
    IdentityWindowView view;
    {
        const auto [width, height] = interfaceExtent();
        // The view reads the cosmetic set and the worn numbers directly from the state, so it is
        // built under the lock. The block ends the lock early because queuing the request below
        // takes the same non-recursive mutex again.
        std::lock_guard<std::mutex> lock(state->mutex);
        const WornCosmetics worn{state->ownTitleNumber, state->ownGroundAura, state->ownSkillSkin,
                                 state->ownCompanionCosmetic};
        view = BuildCosmeticLoadoutView(cosmeticLoadout_, true, width, height, args.x, args.y, state->cosmeticSet,
                                        worn, state->cosmeticKind);
    }
    const IdentityClickResult click = IdentityWindowMouseDown(cosmeticLoadout_, view, args.x, args.y);
    if (click.request)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->outgoingPackets.push_back(*click.request);
        // The id is stored low byte first: payload bytes 1 and 2 of 0x34 and 0x12 give 0x1234,
        // logged as 4660.
        SessionLogPrintf("shop: loadout request kind %u id %u", static_cast<unsigned>(click.request->payload[0]),
                         static_cast<unsigned>(click.request->payload[1] | click.request->payload[2] << 8));
    }
    if (click.toggleDye)
        toggleDyeWindow();
    if (click.previewSkin)
    {
        // Without effects_ the preview counts as not shown, and the anchor sources are not even
        // built.
        const bool shown = effects_ && effects_->previewSkillSkin(*click.previewSkin, effectAnchorSources(*state));
        SessionLogPrintf("shop: skill skin %u preview %s", static_cast<unsigned>(*click.previewSkin),
                         shown ? "shown" : "not shown");
    }
    return click.taken;
}

void ClientApplication::requestItemMallBalance(bool activated)
{
    WorldState* state = world_ && world_->inWorld() ? world_->worldState() : nullptr;
    // The missing state is passed in as a condition instead of being tested here. The lines below
    // use state unchecked, so a true result must imply that the last argument was true.
    if (!TryStartBalanceCooldown(pointShop_.balanceCooldown, activated, state != nullptr))
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outgoingPackets.push_back(MakeItemMallBalanceRequest());
}

// Measures the time since its previous call and returns it in seconds, advancing the balance
// cooldown on the way. A shopFrameNs_ of 0 means there was no previous call, so the first one
// returns 0 and ticks nothing.
float ClientApplication::stepPointShopTimers()
{
    const std::int64_t now = MonotonicNanoseconds();
    // The difference is taken in 64-bit integers before the conversion, because a float cannot
    // hold large nanosecond counts exactly. A step of 16,000,000 ns becomes 0.016 s.
    const float seconds = shopFrameNs_ == 0 ? 0.0f : static_cast<float>(now - shopFrameNs_) / 1e9f;
    if (shopFrameNs_ != 0)
        TickBalanceCooldown(pointShop_.balanceCooldown, seconds);
    shopFrameNs_ = now;
    // The preview turns only while the window can be seen, whereas the cooldown above runs on with
    // the window closed.
    if (pointShop_.windowState == kPointShopShown && pointShop_.state.open)
        pointShop_.state.preview.turn(seconds);
    return seconds;
}

// Takes the whole reply queue with one swap under the lock and then applies the replies in order
// without it. The lock has to be released first, because pointShopContext and
// applyPointShopEffects lock the same mutex.
void ClientApplication::drainItemMallReplies()
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    std::deque<WorldPacket> replies;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        replies.swap(state->itemMallPackets);
        // The clock offset is copied before the early return for an empty queue, so it is kept up
        // to date when no reply is waiting. The log line appears just for the first known offset.
        if (state->serverClockKnown)
        {
            serverClockOffset_ = state->serverClockOffset;
            if (!serverClockKnown_)
                SessionLogPrintf("world: server clock offset %lld s", static_cast<long long>(serverClockOffset_));
            serverClockKnown_ = true;
        }
    }
    if (replies.empty())
        return;
    // One context serves the whole batch, so its level, worn items and sheet state are those from
    // before the first reply, even if an earlier reply places items.
    const PointShopContext context = pointShopContext();
    static const CashTable kNoProducts;
    for (const WorldPacket& packet : replies)
    {
        ItemMallReplyResult result;
        try
        {
            // A reply that throws is logged and skipped, and the ones behind it are still applied.
            result = ApplyItemMallReply(pointShop_.model, context.cash ? *context.cash : kNoProducts, packet);
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("shop: reply 0x%04X dropped: %s", packet.opcode, error.what());
            continue;
        }
        for (const ItemMallMessage& message : result.messages)
        {
            const std::string text =
                FillMessagePlaceholders(ToGameText(messageWide(message.number)), message.textA, message.textB);
            world_->addChatText(message.channel, text);
        }
        if (!result.placements.empty())
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            for (const ItemMallPlacement& placement : result.placements)
            {
                // The key has the type in its high byte and the id in its low byte: type 14 and id
                // 3 give 14 * 256 + 3 = 3587. An item without a definition is still placed, with 0
                // instead of a maximum durability.
                const ItemDefinition* record =
                    context.findItem ? context.findItem(static_cast<std::uint16_t>(placement.type << 8 | placement.id))
                                     : nullptr;
                const std::uint16_t value = record ? ReadItemRecordFields(*record).maxDurability : 0;
                WriteInventorySlot(state->inventory, placement, value);
            }
            SessionLogPrintf("shop: %zu items placed in the bags", result.placements.size());
        }
        // This stays outside the locked block above, since the command's effects may queue a
        // packet under the same mutex.
        if (result.windowCommand)
            applyPointShopEffects(pointShop_.applyWindowCommand(context, *result.windowCommand));
        SessionLogPrintf("shop: reply 0x%04X (balance %d)", packet.opcode, pointShop_.model.balance);
    }
}

// Loads the table on first use and returns the stored one from then on. A load that throws or
// yields nothing is replaced by the fallback, which also ends further attempts.
const KillStatusTable& ClientApplication::killStatusTable()
{
    if (!killStatus_ && gameData_)
    {
        // Read once; without the table the blessing has one all-zero level per country.
        try
        {
            killStatus_ = LoadKillStatusTable(*gameData_);
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("blessing: no kill-status table: %s", error.what());
        }
        if (!killStatus_)
        {
            auto table = std::make_shared<KillStatusTable>();
            table->countries[0].push_back({});
            table->countries[1].push_back({});
            killStatus_ = std::move(table);
        }
    }
    // Returned while there is no gameData_. killStatus_ stays empty in that case, so a later call
    // can still load the real table.
    static const KillStatusTable kDefault = []
    {
        KillStatusTable table;
        return table;
    }();
    return killStatus_ ? *killStatus_ : kDefault;
}

// Takes the queued updates in one swap and applies them in order after releasing the lock, because
// attachOwnEffect locks the same mutex for each update that fills a gauge.
void ClientApplication::applyBlessingFrames()
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr)
        return;
    std::deque<BlessingUpdate> frames;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        frames.swap(state->blessingUpdates);
    }
    const KillStatusTable& table = killStatusTable();
    const std::array<std::uint32_t, 2> limits{KillStatusTargetPoints(table, 0), KillStatusTargetPoints(table, 1)};
    for (const BlessingUpdate& update : frames)
    {
        const BlessingFrame frame{update.opcode, update.index, update.value, update.remainingMs};
        // True marks an update that brought a country to its limit. The country's index also
        // selects the effect's group, and the sound plays even if the effect could not be
        // attached.
        if (blessing_.apply(frame, limits))
        {
            SessionLogPrintf("blessing: country %u reached the full blessing", static_cast<unsigned>(frame.index));
            if (attachOwnEffect(kBlessingEffect, frame.index))
                SessionLogPrintf("blessing: effect %d on the own character", kBlessingEffect);
            if (audio_)
                audio_->playUiSound(110, 1.0f);
        }
    }
}

// Collects the lookups with which effects find their place on a character. The result refers to
// the state, the actors and the navigation without owning them, so it must not outlive them. Its
// weapon callbacks lock state.mutex when called and must not be invoked under that lock. world_ is
// used unchecked here, so callers first obtain the state from it.
EffectAnchorSources ClientApplication::effectAnchorSources(WorldState& state) const
{
    EffectAnchorSources sources;
    sources.state = &state;
    sources.actors = world_->actors();
    sources.ownPosition = world_->position();
    sources.ownHeading = world_->heading();
    sources.ownFaction = world_->ownFaction();
    if (const std::optional<CharacterSlotRecord> own = world_->ownSlotRecord())
        sources.ownClass = own->classIndex();
    if (const Navigation* navigation = world_->navigation())
        sources.groundHeight = [navigation](float x, float z) { return navigation->groundHeight(x, z); };
    if (scenes_ && scenes_->sceneRenderer)
        sources.hands = &scenes_->sceneRenderer->actorPass().handTransforms;
    const std::shared_ptr<const ItemDefinitionMap> items = world_->sharedItemDefinitions();
    // A shooter's weapon: the own equipped one, or a visible nearby character's main hand.
    const auto weaponOf = [&state](std::uint32_t id) -> std::optional<std::pair<std::uint8_t, std::uint8_t>>
    {
        if (id == state.ownCharacterId)
        {
            const InventoryItem& weapon = state.inventory.groups[0][kWeaponSlot];
            if (!weapon.occupied)
                return std::nullopt;
            return std::pair{weapon.type, weapon.typeId};
        }
        const auto found = state.nearbyCharacters.characters.find(id);
        if (found == state.nearbyCharacters.characters.end() || !found->second.appearanceKnown)
            return std::nullopt;
        const AppearanceSlot& hand = found->second.slots[kWeaponSlot];
        return std::pair{hand.itemType, hand.itemTypeId};
    };
    // Either speed stays empty when it is not known: a nearby attacker without a known movement
    // mode has no attack speed, and one without a known weapon or definition has no weapon speed.
    // MissileSpeedClass is given the gaps as they are.
    sources.missileSpeedClass = [&state, items, weaponOf](std::uint32_t attacker) -> std::int32_t
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        std::optional<std::uint8_t> attackSpeed;
        if (attacker == state.ownCharacterId)
            attackSpeed = state.ownStatus.actionSpeed;
        else if (const auto found = state.nearbyCharacters.characters.find(attacker);
                 found != state.nearbyCharacters.characters.end() && found->second.movementModeKnown)
            attackSpeed = found->second.movementMode;
        std::optional<std::uint8_t> weaponSpeed;
        if (const auto weapon = weaponOf(attacker); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                weaponSpeed = ReadItemRecordFields(*definition).speedCode;
        return MissileSpeedClass(attackSpeed, weaponSpeed);
    };
    // Gives the model number of the caster's weapon, or nothing when the weapon or its definition
    // is not known.
    sources.weaponMissileModel = [&state, items,
                                  weaponOf](std::uint32_t caster) -> std::optional<std::int32_t>
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (const auto weapon = weaponOf(caster); weapon && items)
            if (const ItemDefinition* definition = FindItemDefinition(*items, weapon->first, weapon->second))
                return static_cast<std::int32_t>(definition->modelNumber);
        return std::nullopt;
    };
    return sources;
}

// Attaches an effect to the own character. False covers a missing world state or effect system, an
// anchor that cannot be resolved and a 0 from attachEffect.
bool ClientApplication::attachOwnEffect(std::int32_t effect, std::int32_t group)
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr || !effects_ || effects_->system() == nullptr)
        return false;
    std::uint32_t own = 0;
    {
        // The id is copied under a short lock that ends before the anchor is resolved, since the
        // sources handed to ResolveEffectAnchor carry callbacks that lock this mutex.
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(effectAnchorSources(*state), own);
    return anchor && effects_->system()->attachEffect(own, effect, group, 0.0f, *anchor) != 0;
}

// Leads the music and the ambience through a visit to the gambling house. The fade cues start
// fading the music out, the loading screen cuts off what is left and starts its own track, and the
// entry loads the card sounds and starts the house's track. Without an audio engine every cue is
// ignored.
void ClientApplication::playGamblingAudio(GamblingAudioCue cue)
{
    AudioEngine* engine = audio_ ? audio_->engine() : nullptr;
    if (engine == nullptr)
        return;
    const auto stopFadingMusic = [engine]
    {
        // A remaining fade of 0 means that no fade is running. The current track is then left
        // alone, so the loading music plays on past LoadingDone unless it is being faded.
        if (engine->musicFadeRemaining() != 0)
            engine->stopMusic();
    };
    const auto startMusic = [this, engine](const char* name)
    {
        const DecodedSound* sound = audio_->loadSound(gameData_.get(), name);
        if (sound == nullptr)
            return;
        // The house's music follows the loading music while the screen is black: no fade between.
        if (!engine->playMusic(*sound))
            engine->replaceMusic(*sound);
        SessionLogPrintf("gambling: music %s started", name);
    };
    switch (cue)
    {
    case GamblingAudioCue::FadeToBlack:
    case GamblingAudioCue::GameOverFade:
        engine->fadeOutMusic();
        engine->promoteAmbient();
        break;
    case GamblingAudioCue::LoadingScreen:
        stopFadingMusic();
        engine->stopAmbient();
        startMusic(kGamblingLoadingMusic);
        break;
    case GamblingAudioCue::LoadingDone:
    case GamblingAudioCue::FadeDone:
        stopFadingMusic();
        engine->stopAmbient();
        break;
    case GamblingAudioCue::Entered:
    {
        std::size_t loaded = 0;
        for (std::int32_t n = 0; n < kGamblingCardSoundCount; ++n)
        {
            const DecodedSound* sound = audio_->loadSound(gameData_.get(), GamblingCardSoundName(n));
            if (sound == nullptr)
                continue;
            try
            {
                // A sound the engine refuses costs no more than itself: the catch below notes it
                // in the world diagnostics and the loop goes on with the next slot. A sound that
                // could not be loaded is passed over, so the count in the log can be below seven.
                engine->loadUiSoundPool(*sound, kGamblingCardSoundSlot + n,
                                        EngineUiPoolVoices(GamblingCardSoundVoices(n)));
                ++loaded;
            }
            catch (const std::exception& refused)
            {
                report_.world.world_diagnostics.push_back(std::string("Gambling-house card sound ") +
                                                          GamblingCardSoundName(n) + ": " + refused.what());
            }
        }
        SessionLogPrintf("gambling: %zu card sounds loaded", loaded);
        startMusic(kGamblingHouseMusic);
        break;
    }
    }
}

// Starts the card effect where the own character stands. Unlike attachOwnEffect it hands over the
// anchor's position and axes as plain values instead of tying the effect to the character's id.
void ClientApplication::spawnGamblingEffect(std::int32_t sequence)
{
    WorldState* state = world_ ? world_->worldState() : nullptr;
    if (state == nullptr || !effects_ || effects_->system() == nullptr)
        return;
    std::uint32_t own = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        own = state->ownCharacterId;
    }
    // As in attachOwnEffect, the lock on the state has ended before the sources and their locking
    // callbacks are used.
    const std::optional<EffectAnchor> anchor = ResolveEffectAnchor(effectAnchorSources(*state), own);
    if (!anchor)
        return;
    const std::size_t started =
        effects_->system()->spawnById(kGamblingCardEffect, sequence, anchor->position, anchor->direction, anchor->up, 0);
    SessionLogPrintf("gambling: effect %d sequence %d (%zu parts)", kGamblingCardEffect, static_cast<int>(sequence),
                     started);
}

// Advances the blessing by two measures of time, the milliseconds-style step of the status clock
// and the caller's dt, and then stores the fill and the pulse that fillShopWindows shows. Stepping
// first makes both values belong to the current tick.
void ClientApplication::updateBlessing(float dt)
{
    const std::uint32_t elapsed = blessingClock_.step(StatusClockNanoseconds());
    // The two countries are 0 and 1, so 2 stands for neither while there is no world.
    const std::uint8_t country = world_ ? world_->ownFaction() : 2;
    blessing_.step(country, elapsed, dt);
    const KillStatusTable& table = killStatusTable();
    const std::array<std::uint32_t, 2> limits{KillStatusTargetPoints(table, 0), KillStatusTargetPoints(table, 1)};
    std::tie(blessingFill_, blessingPulseAlpha_) = blessing_.progress(country, limits);
}

// Writes the mall, the gift box, the identity window and the blessing into the frame's snapshot;
// outside the world the snapshot is left as it is. The state is locked in short separate blocks,
// because pointShopContext takes the same lock.
void ClientApplication::fillShopWindows(UiFrameSnapshot& snapshot)
{
    if (!world_ || !world_->inWorld())
        return;
    WorldState* state = world_->worldState();
    if (state == nullptr)
        return;
    const WindowRouting& pointer = routing();
    const std::int32_t mx = pointer.pointer[0];
    const std::int32_t my = pointer.pointer[1];
    const PointShopContext context = pointShopContext();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        name = state->ownName;
    }
    snapshot.pointShop = pointShop_.view(context, mx, my, name, context.stats.kind, {});
    // Class indices 0 to 5 have a name here. A larger one leaves the first card line as the view
    // made it, while the second line is filled for any code.
    if (snapshot.pointShop.visible)
    {
        // The class and code names of the card.
        if (context.stats.classIndex < 6)
            snapshot.pointShop.cardLineA = messageWide(ClassNameMessageId(context.stats.faction == 1, context.stats.classIndex));
        snapshot.pointShop.cardLineB = messageWide(RequirementNameMessageId(context.stats.code));
    }
    snapshot.pointShopTooltip = pointShop_.tooltip(context, mx, my, [](const std::string& text) {
        return std::vector<std::string>{text};
    });
    snapshot.giftBox = pointShop_.giftBoxView(context, mx, my, pointShop_.giftBox.selected);
    {
        const auto [width, height] = interfaceExtent();
        std::lock_guard<std::mutex> lock(state->mutex);
        const WornCosmetics worn{state->ownTitleNumber, state->ownGroundAura, state->ownSkillSkin,
                                 state->ownCompanionCosmetic};
        // identityWindowInput builds its view with the same function and the same inputs, so the
        // areas that are drawn and those that react to a press agree. A change to the arguments
        // belongs in both places.
        snapshot.identityWindow = BuildCosmeticLoadoutView(cosmeticLoadout_, true, width, height, mx, my,
                                                           state->cosmeticSet, worn, state->cosmeticKind);
    }
    // The blessing gauge of the menu bar and its banner.
    MainMenuBarView& menu = snapshot.mainMenuBar;
    const std::uint8_t country = world_->ownFaction();
    // Both values were computed by updateBlessing; nothing is stepped here, so filling a snapshot
    // twice does not advance the gauge.
    menu.blessingFraction = blessingFill_;
    menu.blessingGlow = blessingPulseAlpha_;
    menu.openFlags[8] = cosmeticLoadout_.open ? 1 : 0;
    // The points and the remaining time are indexed by country and exist for 0 and 1, so a faction
    // of 2 or more must not get past this test.
    if (country < 2)
    {
        const KillStatusTable& table = killStatusTable();
        menu.blessingPoints = blessing_.values[country];
        menu.blessingMaximum = KillStatusTargetPoints(table, country);
        menu.blessingTimeLeftMs = blessing_.remainingMs[country];
        // Emptied first, so that bonuses already in the list are not shown twice.
        menu.blessingEffects.clear();
        for (const std::uint32_t kind : blessing_.activeBonuses(country, table))
            menu.blessingEffects.push_back(static_cast<std::uint8_t>(kind));
    }
    snapshot.blessingBanner.alpha = BlessingBannerAlpha(blessing_.flash);
}

} // namespace native
