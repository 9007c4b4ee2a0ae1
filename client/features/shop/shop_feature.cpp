// The item mall, the identity window and the blessing gauge in the running game: their input,
// the per-tick drains of the world state's queues and the frame's views.

#include "client/features/shop/shop_feature.h"

#include "client/audio/audio_engine.h"
#include "client/audio/game_audio.h"
#include "client/data/tables/kill_cash_zones.h"
#include "client/features/items/bag_window.h"
#include "client/features/items/item_kinds.h"
#include "client/features/shop/gambling_game.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/foundation/session_log.h"
#include "client/foundation/status_lines.h"
#include "client/settings/launch_options.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <deque>
#include <mutex>
#include <tuple>

namespace native
{
namespace
{

std::string ToGameText(const std::u16string& text) { return WideToGameText(text); }

constexpr std::int32_t kBlessingEffect = 15;
constexpr std::int32_t kGamblingCardEffect = 16;
// Card sound n is loaded into slot kGamblingCardSoundSlot + n, so the seven sounds, n from 0 to 6,
// take slots 65 to 71.
constexpr std::int32_t kGamblingCardSoundSlot = 65;
constexpr std::int32_t kGamblingCardSoundCount = 7;
constexpr const char* kGamblingLoadingMusic = "BGM_load0001.wav";
constexpr const char* kGamblingHouseMusic = "BGM_dung02.wav";

// The engine's interface pools hold three or five voices: the card sounds that ask for two get
// three, the one that asks for ten gets five.
std::uint32_t EngineUiPoolVoices(std::uint32_t voices) { return voices <= 3 ? 3 : 5; }

} // namespace

// Collects by value what the mall's rules and views need to know of the game at this moment. It
// locks the world state's mutex itself, and std::mutex is not recursive, so a caller must not hold
// that lock. Without item windows it returns early: the size, products and message texts are set,
// the character's data is not.
PointShopContext ShopFeature::pointShopContext()
{
    PointShopContext context;
    const auto [width, height] = context_.interfaceExtent();
    context.width = width;
    context.height = height;
    // While there is no game data the pointer stays null and a later call tries again. A failed
    // read stores an empty table, so neither the read nor its log line is repeated by the view
    // that fill() asks for.
    if (!cashTable_ && context_.gameData())
    {
        // Read once; a table that cannot be read leaves the mall without products.
        try
        {
            cashTable_ = std::make_shared<const CashTable>(LoadCashTable(*context_.gameData()));
        }
        catch (const std::exception& error)
        {
            SessionLogPrintf("shop: no products: %s", error.what());
            cashTable_ = std::make_shared<const CashTable>();
        }
    }
    // A plain pointer into the feature's own table. It stays good for as long as the feature
    // lives, because cashTable_ is not replaced once it is set.
    context.cash = cashTable_.get();
    context.messageText = [this](std::uint32_t n) { return ToGameText(context_.message(n)); };
    ItemWindows* items = context_.itemWindows();
    if (items == nullptr)
        return context;
    // The lambda keeps its own reference to the definitions, so the records it returns outlive a
    // change of the shared map as long as this context exists. Without definitions findItem stays
    // empty and has to be tested before it is called.
    if (const std::shared_ptr<const ItemDefinitionMap> shared = context_.itemDefinitions())
        context.findItem = [shared](std::uint16_t key) -> const ItemDefinition*
        {
            const auto found = shared->find(key);
            return found == shared->end() ? nullptr : &found->second;
        };
    context.stats.kind = context_.ownRace();
    const std::array<std::int32_t, 2> sheet = items->sheetOrigin();
    context.sheetOrigin = {sheet[0], sheet[1]};
    context.sheetOpen = items->sheetOpen();
    context.stats.faction = context_.ownFaction();
    if (WorldState* state = context_.worldState())
    {
        context.worldState = true;
        // Held to the end of the block: the status and the worn items are copied together, so they
        // belong to the same moment.
        std::lock_guard<std::mutex> lock(state->mutex);
        context.stats.level = state->ownStatus.level;
        context.stats.classIndex = state->ownStatus.classId;
        // The code byte is the character's mode; the record's kind and sub-kind are its race
        // and mode bytes.
        context.stats.code = state->ownStatus.summary.mode;
        context.stats.subKind = state->ownStatus.summary.mode;
        // Only the first 17 slots of container 0 are copied. An empty slot is written as type 0
        // and id 0, whatever its record still holds.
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

// Carries out what a PointShop method asked for in its result. The dialog's number and text are
// not in the effects but are read from pointShop_, so the effects must be applied before another
// call changes them. If both a dialog to open and one to close are asked for, opening wins.
void ShopFeature::applyPointShopEffects(const PointShopEffects& effects)
{
    if (effects.log)
        SessionLogPrintf("%s", effects.log->c_str());
    if (effects.sound)
        if (GameAudio* audio = context_.audio())
            audio->playUiSound(static_cast<std::int32_t>(*effects.sound), 1.0f);
    if (effects.request)
        SendWorldRequest(context_, *effects.request);
    FrontEnd& frontEnd = context_.frontEnd();
    if (effects.openModal)
    {
        frontEnd.ReleaseMouseCapture();
        frontEnd.characterBox = pointShop_.modalState;
        frontEnd.boxText = GameTextToWide(pointShop_.modalText);
        // The front end keeps its own copy of the typed recipient. It is emptied here so that a
        // new prompt does not show the last name.
        frontEnd.pointShopRecipient.clear();
        SessionLogPrintf("shop: dialog %d asked", pointShop_.modalState);
    }
    else if (effects.closeModal && frontEnd.characterBox >= kPurchaseConfirmModal &&
             frontEnd.characterBox <= kGiftConfirmModal)
    {
        // Reached only when the box on screen is one of the mall's questions, so a box that
        // belongs to something else stays up.
        frontEnd.characterBox = kBoxNone;
        frontEnd.boxText.clear();
    }
    // The sheet has only a toggle here, which would close a sheet that is already open; hence the
    // test of sheetOpen().
    if (ItemWindows* items = context_.itemWindows(); effects.openInventorySheet && items && !items->sheetOpen())
        items->toggleSheet();
    if (effects.buyPoints)
        openBillingPage();
}

void ShopFeature::openBillingPage()
{
    const std::string& address = context_.options().billingPageAddress;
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

void ShopFeature::closePointShopForStore()
{
    if (pointShop_.windowState == 0)
        return;
    // Taken before close(), so that the log names the state the mall was in and not the one it
    // ends in.
    const std::int32_t was = pointShop_.windowState;
    pointShop_.close();
    SessionLogPrintf("shop: item mall closed for the store (window state %d)", static_cast<int>(was));
}

void ShopFeature::toggleItemMallFromHud()
{
    if (!context_.inWorld() || !context_.worldState())
        return;
    // The toggle returns its effects like the mouse handlers do; without applying them its sound,
    // request or dialog would be lost.
    applyPointShopEffects(pointShop_.toggleFromHud(pointShopContext()));
}

// The drag flag is dropped on opening as well as on closing, so a drag that was under way when the
// window was toggled cannot go on moving it.
void ShopFeature::toggleCosmeticLoadout()
{
    cosmeticLoadout_.open = !cosmeticLoadout_.open;
    cosmeticLoadout_.dragging = false;
    SessionLogPrintf("shop: identity window %s", cosmeticLoadout_.open ? "opened" : "closed");
}

// The mall's own dialog state and the box the front end shows must agree. If they differ, the
// answer belongs to another box: nothing is changed and false lets the caller go on.
bool ShopFeature::answerPointShopDialog(bool accepted)
{
    FrontEnd& frontEnd = context_.frontEnd();
    if (pointShop_.modalState < kPurchaseConfirmModal || pointShop_.modalState > kGiftConfirmModal ||
        frontEnd.characterBox != pointShop_.modalState)
        return false;
    frontEnd.ReleaseMouseCapture();
    // The recipient typed into the prompt's field.
    const PointShopEffects effects = pointShop_.confirm(pointShopContext(), accepted);
    // The box is cleared before the effects are applied, because the answer may open the next
    // question in the same box. Clearing it afterwards would wipe that question.
    frontEnd.characterBox = kBoxNone;
    frontEnd.boxText.clear();
    applyPointShopEffects(effects);
    return true;
}

// Characters are of interest only while the gift's recipient is asked for; the mouse and the wheel
// need the window itself. The result tells whether the mall took the input.
bool ShopFeature::pointShopInput(const FeatureInput& input)
{
    if (input.kind == FeatureInput::Kind::character)
    {
        if (pointShop_.modalState != kGiftRecipientModal)
            return false;
        // A character beyond the basic plane comes as two units, and neither half is UTF-8 game
        // text on its own.
        if (input.character >= 0xD800 && input.character <= 0xDFFF && GameCodePage() == platform::kCpUtf8)
            return true;
        const std::u16string unit(1, input.character);
        // Codes below 32, such as backspace (8), are passed on with an empty text, so
        // typeRecipient() must act on the code alone and nothing unprintable reaches the name.
        const bool taken = pointShop_.typeRecipient(input.character, input.character >= 32 ? ToGameText(unit) : "");
        // Copied back whether or not the character was taken, so the field on screen shows what
        // the mall holds, including any refusal or deletion.
        context_.frontEnd().pointShopRecipient = GameTextToWide(pointShop_.state.recipientInput);
        return taken;
    }
    // Tested before the context is built, so mouse moves over a closed mall cost neither a lock
    // nor the copying.
    if (pointShop_.windowState == 0 || pointShop_.windowState == kPointShopClosedByServer)
        return false;
    const PointShopContext context = pointShopContext();
    PointShopEffects effects;
    switch (input.kind)
    {
    case FeatureInput::Kind::mouseDown: effects = pointShop_.mouseDown(context, input.x, input.y); break;
    case FeatureInput::Kind::mouseUp: effects = pointShop_.mouseUp(context, input.x, input.y); break;
    case FeatureInput::Kind::mouseMove: effects = pointShop_.mouseMove(context, input.x, input.y); break;
    case FeatureInput::Kind::wheel: effects = pointShop_.mouseWheel(context, input.x, input.y, input.wheelRows); break;
    default: return false;
    }
    applyPointShopEffects(effects);
    return effects.used;
}

// Moves and releases go straight to the window and need no world state. A press is tested against
// a freshly built view, and its result is then carried out here: a packet to queue, the dye toggle
// or a skin preview.
bool ShopFeature::identityWindowInput(const FeatureInput& input)
{
    switch (input.kind)
    {
    case FeatureInput::Kind::mouseMove: return IdentityWindowMouseMove(cosmeticLoadout_, input.x, input.y);
    case FeatureInput::Kind::mouseUp: return IdentityWindowMouseUp(cosmeticLoadout_);
    case FeatureInput::Kind::mouseDown: break;
    default: return false;
    }
    WorldState* state = context_.worldState();
    if (!cosmeticLoadout_.open || state == nullptr)
        return false;
    // Built at the press position from the same data that fill() draws from, so what is hit
    // matches what is shown. The lock ends with the block because the request below takes it
    // again.
    IdentityWindowView view;
    {
        const auto [width, height] = context_.interfaceExtent();
        std::lock_guard<std::mutex> lock(state->mutex);
        const WornCosmetics worn{state->ownTitleNumber, state->ownGroundAura, state->ownSkillSkin,
                                 state->ownCompanionCosmetic};
        view = BuildCosmeticLoadoutView(cosmeticLoadout_, true, width, height, input.x, input.y, state->cosmeticSet,
                                        worn, state->cosmeticKind);
    }
    const IdentityClickResult click = IdentityWindowMouseDown(cosmeticLoadout_, view, input.x, input.y);
    if (click.request)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->outgoingPackets.push_back(*click.request);
        // The payload starts with the kind, followed by the id with its low byte first: bytes 0x34
        // and 0x12 are logged as 0x1234, that is 4660. A request therefore needs at least three
        // payload bytes.
        SessionLogPrintf("shop: loadout request kind %u id %u", static_cast<unsigned>(click.request->payload[0]),
                         static_cast<unsigned>(click.request->payload[1] | click.request->payload[2] << 8));
    }
    // The callback is empty until the application sets it, and calling an empty std::function
    // throws.
    if (click.toggleDye && toggleDye)
        toggleDye();
    if (click.previewSkin)
    {
        const bool shown = context_.previewSkillSkin(*click.previewSkin);
        SessionLogPrintf("shop: skill skin %u preview %s", static_cast<unsigned>(*click.previewSkin),
                         shown ? "shown" : "not shown");
    }
    return click.taken;
}

// Queues one balance request if the cooldown allows it. Outside the world the state is null and is
// used below without another test, so TryStartBalanceCooldown() has to answer false whenever its
// last argument is false.
void ShopFeature::requestItemMallBalance(bool activated)
{
    WorldState* state = context_.inWorld() ? context_.worldState() : nullptr;
    if (!TryStartBalanceCooldown(pointShop_.balanceCooldown, activated, state != nullptr))
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outgoingPackets.push_back(MakeItemMallBalanceRequest());
}

void ShopFeature::frame()
{
    const std::int64_t now = context_.nowNanoseconds();
    // The times are subtracted as 64-bit integers and only the small difference becomes a float,
    // which could not hold a full nanosecond clock exactly. A step of 16,000,000 ns gives 0.016
    // seconds.
    const float seconds = shopFrameNs_ == 0 ? 0.0f : static_cast<float>(now - shopFrameNs_) / 1e9f;
    if (shopFrameNs_ != 0)
        TickBalanceCooldown(pointShop_.balanceCooldown, seconds);
    shopFrameNs_ = now;
    // The preview turns only while it can be seen, so it stands still behind a hidden screen and
    // goes on from the same angle.
    if (pointShop_.windowState == kPointShopShown && pointShop_.state.open && context_.screenShown())
        pointShop_.state.preview.turn(seconds);
    // Kept for update(), which steps the blessing's glow with it; frame() has to run first for
    // that step to be the current one.
    frameSeconds_ = seconds;
}

void ShopFeature::enterWorld()
{
    cosmeticLoadout_.open = false;
    cosmeticLoadout_.dragging = false;
}

void ShopFeature::takePackets()
{
    drainItemMallReplies();
    applyBlessingFrames();
}

// Works out the gauge's fill and glow and stores them for fill(), which only copies them. Two time
// steps go in: the status clock's elapsed time and the seconds measured by frame().
void ShopFeature::update()
{
    const std::uint32_t elapsed = blessingClock_.step(StatusClockNanoseconds());
    const std::uint8_t country = context_.ownFaction();
    blessing_.step(country, elapsed, frameSeconds_);
    const KillStatusTable& table = killStatusTable();
    // One limit for each country, indexed by the country's number, 0 or 1.
    const std::array<std::uint32_t, 2> limits{KillStatusFinalThreshold(table, 0),
                                              KillStatusFinalThreshold(table, 1)};
    std::tie(blessingFill_, blessingPulseAlpha_) = blessing_.progress(country, limits);
}

// Takes the whole queue in one swap and works on it without the lock. That keeps the lock short
// and is also needed, since pointShopContext() and the placements below lock the same mutex.
// Replies are applied in the order they arrived.
void ShopFeature::drainItemMallReplies()
{
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return;
    std::deque<WorldPacket> replies;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        replies.swap(state->itemMallPackets);
    }
    if (replies.empty())
        return;
    // One context serves the whole batch: the level and the worn items in it are those from before
    // the first reply, while pointShop_.model changes with each reply.
    const PointShopContext context = pointShopContext();
    // Stands in while the context has no product table, which is the case until the game data is
    // there.
    static const CashTable kNoProducts;
    for (const WorldPacket& packet : replies)
    {
        ItemMallReplyResult result;
        try
        {
            result = ApplyItemMallReply(pointShop_.model, context.cash ? *context.cash : kNoProducts, packet);
        }
        catch (const std::exception& error)
        {
            // A reply that cannot be applied costs only itself; the loop goes on with the next
            // one.
            SessionLogPrintf("shop: reply 0x%04X dropped: %s", packet.opcode, error.what());
            continue;
        }
        for (const ItemMallMessage& message : result.messages)
        {
            const std::string text =
                FillMessagePlaceholders(ToGameText(context_.message(message.number)), message.textA, message.textB);
            context_.addChatText(message.channel, text);
        }
        if (!result.placements.empty())
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            for (const ItemMallPlacement& placement : result.placements)
            {
                // The key has the type in the high byte and the id in the low byte: type 151 and
                // id 245 give 151 * 256 + 245 = 38901, or 0x97F5.
                const ItemDefinition* record =
                    context.findItem ? context.findItem(static_cast<std::uint16_t>(placement.type << 8 | placement.id))
                                     : nullptr;
                // An item without a record is still placed, with 0 as its durability.
                const std::uint16_t value = record ? ReadItemRecordFields(*record).maxDurability : 0;
                WriteInventorySlot(state->inventory, placement, value);
            }
            SessionLogPrintf("shop: %zu items placed in the bags", result.placements.size());
        }
        // Comes after the placements and outside their lock, so the window reacts when the model
        // and the bags already hold this reply's changes.
        if (result.windowCommand)
            applyPointShopEffects(pointShop_.applyWindowCommand(context, *result.windowCommand));
        SessionLogPrintf("shop: reply 0x%04X (balance %d)", packet.opcode, pointShop_.model.balance);
    }
}

const KillStatusTable& ShopFeature::killStatusTable()
{
    if (!killStatus_ && context_.gameData())
    {
        // Read once; without the table the blessing has one all-zero level per country.
        try
        {
            killStatus_ = LoadKillStatusTable(*context_.gameData());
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
    // Returned only while there is no game data. killStatus_ stays null then, so a later call can
    // still load the real table; for that reason callers fetch the reference anew and do not store
    // it.
    static const KillStatusTable kDefault = []
    {
        KillStatusTable table;
        return table;
    }();
    return killStatus_ ? *killStatus_ : kDefault;
}

// Empties the blessing queue with one swap under the lock and feeds the updates to the gauge in
// order. The limits are read once, as they do not change within a batch.
void ShopFeature::applyBlessingFrames()
{
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return;
    std::deque<BlessingUpdate> frames;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        frames.swap(state->blessingUpdates);
    }
    const KillStatusTable& table = killStatusTable();
    const std::array<std::uint32_t, 2> limits{KillStatusFinalThreshold(table, 0),
                                              KillStatusFinalThreshold(table, 1)};
    for (const BlessingUpdate& update : frames)
    {
        const BlessingFrame frame{update.opcode, update.index, update.value, update.remainingMs};
        // True marks the update that brings the country to its full blessing, and only then do the
        // effect and the sound follow.
        if (blessing_.apply(frame, limits))
        {
            SessionLogPrintf("blessing: country %u reached the full blessing", static_cast<unsigned>(frame.index));
            // The country's number goes along as the effect's second argument. If the effect
            // cannot be attached, only the log line is left out; the sound below plays anyway.
            if (context_.attachOwnEffect(kBlessingEffect, frame.index))
                SessionLogPrintf("blessing: effect %d on the own character", kBlessingEffect);
            if (GameAudio* audio = context_.audio())
                audio->playUiSound(110, 1.0f);
        }
    }
}

// Turns a cue into calls to the audio engine. The cues build on each other: a fade started by one
// may still be running when the next arrives. Without an engine nothing happens.
void ShopFeature::playGamblingAudio(GamblingAudioCue cue)
{
    GameAudio* audio = context_.audio();
    AudioEngine* engine = audio ? audio->engine() : nullptr;
    if (engine == nullptr)
        return;
    const auto stopFadingMusic = [engine]
    {
        if (engine->musicFadeRemaining() != 0)
            engine->stopMusic();
    };
    const auto startMusic = [this, audio, engine](const char* name)
    {
        const DecodedSound* sound = audio->loadSound(context_.gameData(), name);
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
        // The fade begun at FadeToBlack may not have ended yet; what is left of it is cut before
        // the loading music starts.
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
        // A sound that is missing is skipped, and one the engine refuses is noted in the run
        // report. Neither stops the loop, and the house's music starts even if no card sound was
        // loaded.
        std::size_t loaded = 0;
        for (std::int32_t n = 0; n < kGamblingCardSoundCount; ++n)
        {
            const DecodedSound* sound = audio->loadSound(context_.gameData(), GamblingCardSoundName(n));
            if (sound == nullptr)
                continue;
            try
            {
                engine->loadUiSoundPool(*sound, kGamblingCardSoundSlot + n,
                                        EngineUiPoolVoices(GamblingCardSoundVoices(n)));
                ++loaded;
            }
            catch (const std::exception& refused)
            {
                context_.report().world.world_diagnostics.push_back(std::string("Gambling-house card sound ") +
                                                          GamblingCardSoundName(n) + ": " + refused.what());
            }
        }
        SessionLogPrintf("gambling: %zu card sounds loaded", loaded);
        startMusic(kGamblingHouseMusic);
        break;
    }
    }
}

void ShopFeature::spawnGamblingEffect(std::int32_t sequence)
{
    // An empty result means that no effect was started; otherwise it holds the number of parts,
    // which is only logged.
    const std::optional<std::size_t> started = context_.spawnOwnEffect(kGamblingCardEffect, sequence);
    if (!started)
        return;
    SessionLogPrintf("gambling: effect %d sequence %d (%zu parts)", kGamblingCardEffect, static_cast<int>(sequence),
                     *started);
}

// Writes the frame's views and leaves the snapshot untouched outside the world. Each lock has its
// own small block, because pointShopContext() locks the same mutex and must run between them.
void ShopFeature::fill(UiFrameSnapshot& snapshot)
{
    if (!context_.inWorld())
        return;
    WorldState* state = context_.worldState();
    if (state == nullptr)
        return;
    const auto [mx, my] = context_.pointer();
    const PointShopContext context = pointShopContext();
    // Copied under the lock, since the view is built after the lock is released.
    std::string name;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        name = state->ownName;
    }
    snapshot.pointShop = pointShop_.view(context, mx, my, name, context.stats.kind, {});
    // Only class indexes 0 to 5 have a name line; with another index cardLineA stays as view()
    // left it. The second line is set for every code.
    if (snapshot.pointShop.visible)
    {
        // The class and code names of the card.
        if (context.stats.classIndex < 6)
            snapshot.pointShop.cardLineA = context_.message(ClassNameMessageId(context.stats.faction == 1, context.stats.classIndex));
        snapshot.pointShop.cardLineB = context_.message(RequirementNameMessageId(context.stats.code));
    }
    // The callback hands each text back as a list of one, so it does no line splitting of its own.
    snapshot.pointShopTooltip = pointShop_.tooltip(context, mx, my, [](const std::string& text) {
        return std::vector<std::string>{text};
    });
    snapshot.giftBox = pointShop_.giftBoxView(context, mx, my, pointShop_.giftBox.selected);
    {
        const auto [width, height] = context_.interfaceExtent();
        std::lock_guard<std::mutex> lock(state->mutex);
        const WornCosmetics worn{state->ownTitleNumber, state->ownGroundAura, state->ownSkillSkin,
                                 state->ownCompanionCosmetic};
        snapshot.identityWindow = BuildCosmeticLoadoutView(cosmeticLoadout_, true, width, height, mx, my,
                                                           state->cosmeticSet, worn, state->cosmeticKind);
    }
    // The blessing gauge of the menu bar and its banner.
    MainMenuBarView& menu = snapshot.mainMenuBar;
    const std::uint8_t country = context_.ownFaction();
    // Both values come from the last update(), so the gauge is only as fresh as that call.
    menu.blessingFraction = blessingFill_;
    menu.blessingGlow = blessingPulseAlpha_;
    // Entry 8 of the flags is the identity window's: 1 while it is open, otherwise 0.
    menu.openFlags[8] = cosmeticLoadout_.open ? 1 : 0;
    // The gauge's arrays are indexed by country and are read only for 0 and 1. With another
    // faction value the points, the limit and the bonuses are left as they are in the snapshot.
    if (country < 2)
    {
        const KillStatusTable& table = killStatusTable();
        menu.blessingPoints = blessing_.values[country];
        menu.blessingMaximum = KillStatusFinalThreshold(table, country);
        menu.blessingTimeLeftMs = blessing_.remainingMs[country];
        // Emptied first, so that filling the same snapshot again does not pile up the bonuses.
        menu.blessingEffects.clear();
        for (const std::uint32_t kind : blessing_.activeBonuses(country, table))
            menu.blessingEffects.push_back(static_cast<std::uint8_t>(kind));
    }
    snapshot.blessingBanner.alpha = BlessingBannerAlpha(blessing_.flash);
}

} // namespace native
