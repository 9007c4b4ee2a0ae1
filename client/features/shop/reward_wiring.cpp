/*
 * Ties the reward windows, the hub and the rotation gift to the running game. Once a frame it lets
 * the three models take in their replies, logs what changed, and then copies their views into the
 * snapshot. Clicks go to the models and come back as taken or not taken. The link is also the host
 * the models call back, and it answers them from the service functions it was given. The queue
 * helpers lock the world's mutex for a moment and release it before a model runs, because a model
 * may lock the same mutex to queue a request.
 */
#include "client/features/shop/reward_wiring.h"

#include "client/foundation/session_log.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "platform/clock.h"
#include "platform/codepage.h"

#include <charconv>

namespace native
{
namespace
{

constexpr std::u16string_view kRotationSection = u"ROTATION_GIVE_SYSTEM";

// Takes the mutex itself, so the caller must not hold it: std::mutex is not recursive. A null
// world counts as 0, which lets callers ask without a check of their own.
std::size_t QueuedRequests(WorldState* world)
{
    if (world == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->outgoingPackets.size();
}

// The opcode of the request a handler just queued, for the session log.
std::uint16_t LastRequest(WorldState* world)
{
    // There is no null test here; LogRequests makes it before it calls.
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->outgoingPackets.empty() ? 0 : world->outgoingPackets.back().opcode;
}

// Compares the queue's length with the count taken before the handler ran. Several new requests
// still give one line, with the opcode of the last: a count of 2 that became 4 names the fourth.
void LogRequests(WorldState* world, std::size_t before, const char* what)
{
    if (world != nullptr && QueuedRequests(world) > before)
        SessionLogPrintf("shop: %s sent %04X", what, static_cast<unsigned>(LastRequest(world)));
}

} // namespace

// The window members are bound to this object by their initializers in the class. A copied link
// would hold a rotation window that still calls the first one.
RewardWindowsLink::RewardWindowsLink(RewardLinkServices services) : services_(std::move(services)) {}

// The 32-bit tick() is cut from this value, so it wraps about every 49.7 days.
std::uint64_t RewardWindowsLink::nowMs()
{
    return platform::TickCount64();
}

void RewardWindowsLink::frame(UiFrameSnapshot& snapshot)
{
    WorldState* state = world();
    if (state == nullptr)
        return;
    // The windows' openings and closings, whichever control caused them.
    const std::array<bool, 4> open{rewards_.rewardCenter.open, rewards_.lootWheel.open, rewards_.weaponSkins.open,
                                   hub_.state.open};
    // The names stand in the order of the open array above, and wasOpen_ keeps that order between
    // frames.
    static constexpr const char* kNames[4] = {"reward center", "loot wheel", "weapon skins", "RaraViv"};
    for (std::size_t i = 0; i < open.size(); ++i)
        if (open[i] != wasOpen_[i])
            SessionLogPrintf("shop: %s %s", kNames[i], open[i] ? "opened" : "closed");
    // Stored before the updates run, so a window that an update opens or closes is logged on the
    // next frame.
    wasOpen_ = open;
    // From here to the updates the old values are kept, as copies, because the lines below log
    // only what the updates changed.
    const std::size_t before = QueuedRequests(state);
    const std::u16string centreStatus = rewards_.rewardCenter.status;
    const bool spinning = rewards_.lootWheel.spinning;
    const bool revealed = rewards_.reveal.showing();
    const std::u16string hubStatus = hub_.state.status;
    // The updates come before the views are filled, so the snapshot shows the replies that arrived
    // for this frame.
    rewards_.update();
    hub_.updateRaraViv();
    rotation_.updateRotationGiveWindow();
    LogRequests(state, before, "claim");
    if (!spinning && rewards_.lootWheel.spinning)
        SessionLogPrintf("shop: the wheel turns to segment %u", static_cast<unsigned>(rewards_.lootWheel.pendingPrize.segment));
    if (!revealed && rewards_.reveal.showing())
        SessionLogPrintf("shop: reward reveal shows %zu cards", rewards_.reveal.current().items.size());
    // A status that was merely cleared is not logged.
    if (rewards_.rewardCenter.status != centreStatus && !rewards_.rewardCenter.status.empty())
        SessionLogPrintf("shop: reward center status: %s", platform::Utf16ToUtf8(rewards_.rewardCenter.status).c_str());
    if (hub_.state.status != hubStatus && !hub_.state.status.empty())
        SessionLogPrintf("shop: RaraViv status: %s", platform::Utf16ToUtf8(hub_.state.status).c_str());
    const RaraVivPage* shownPage = hub_.state.open ? hub_.state.current() : nullptr;
    // Id 0 stands for a closed hub or no page. Closing therefore resets the remembered page, and
    // opening page 3 again (3, 0, 3) logs it a second time.
    if (const std::uint8_t shown = shownPage ? shownPage->id : 0; shown != shownHubPage_)
    {
        if (shownPage)
            SessionLogPrintf("shop: RaraViv page %u shown (%zu rows)", static_cast<unsigned>(shown),
                             shownPage->rows.size());
        shownHubPage_ = shown;
    }
    rewards_.fillViews(snapshot.rewards);
    // The line is read from the view, so this must follow fillViews. The flag is not reset on
    // leaving the world, which makes it one log line for the life of the link.
    if (open[0] && !streakLogged_ && !snapshot.rewards.rewardCenter.loginStreakLine.empty())
    {
        SessionLogPrintf("shop: reward center shows \"%s\"",
                         platform::Utf16ToUtf8(snapshot.rewards.rewardCenter.loginStreakLine).c_str());
        streakLogged_ = true;
    }
    snapshot.rewards.raraViv = hub_.buildRaraVivView();
    snapshot.rewards.rotationGive = rotation_.buildRotationGiveView();
}

// Outside the world the toggle and the sound still run; the count is then 0 and nothing is logged.
void RewardWindowsLink::toggleRewardCenter()
{
    WorldState* state = world();
    const std::size_t before = QueuedRequests(state);
    rewards_.toggleRewardCenter();
    playUiSound(1);
    LogRequests(state, before, "reward center");
}

void RewardWindowsLink::toggleRaraViv()
{
    if (world() == nullptr)
        return;
    hub_.toggleRaraViv();
}

// fill calls this on each frame without a world, so the steps must bear repeating. The first
// endDrag saves a moved window and clears the drag; later ones write nothing.
void RewardWindowsLink::leaveWorld()
{
    rewards_.leaveWorld();
    hub_.closeRaraViv();
    rotation_.endDrag();
}

bool RewardWindowsLink::rewardWindowsMouseDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    const std::size_t before = QueuedRequests(state);
    // The reveal popup takes every click; then the one of the three windows that lies on top at
    // the point in the player's window order.
    const auto onTop = [&](RewardWindow window) { return !onTop_ || onTop_(window, x, y); };
    // The chain stops at the first window that takes the click, so one press cannot act on two.
    // The reveal skips the window order test.
    const bool taken = rewards_.rewardRevealMouseDown(x, y) ||
                       (onTop(RewardWindow::LootWheel) && rewards_.lootWheelMouseDown(x, y)) ||
                       (onTop(RewardWindow::WeaponSkins) && rewards_.weaponSkinsMouseDown(x, y)) ||
                       (onTop(RewardWindow::RewardCenter) && rewards_.rewardCenterMouseDown(x, y));
    LogRequests(state, before, "reward window");
    return taken;
}

bool RewardWindowsLink::lootWheelMouseDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = world();
    if (state == nullptr)
        return false;
    const std::size_t before = QueuedRequests(state);
    // The order is asked first, so a wheel covered at this point does not see the click.
    const bool taken = (!onTop_ || onTop_(RewardWindow::LootWheel, x, y)) && rewards_.lootWheelMouseDown(x, y);
    LogRequests(state, before, "loot wheel");
    return taken;
}

bool RewardWindowsLink::raraVivMouseMove(std::int32_t x, std::int32_t y)
{
    hub_.raraVivMouseMove(x, y);
    return hub_.state.dragging;
}

bool RewardWindowsLink::rotationGiveMouseDown(std::int32_t x, std::int32_t y)
{
    WorldState* state = world();
    const std::size_t before = QueuedRequests(state);
    const bool taken = rotation_.clickRotationGiveWindow(x, y);
    LogRequests(state, before, "rotation gift");
    return taken;
}

bool RewardWindowsLink::dragWindows(std::int32_t x, std::int32_t y)
{
    return rotation_.drag(x, y);
}

bool RewardWindowsLink::endDrags()
{
    return rotation_.endDrag();
}

void RewardWindowsLink::playUiSound(std::int32_t sound)
{
    if (services_.uiSound)
        services_.uiSound(sound);
}

std::string RewardWindowsLink::messageText(std::uint32_t id)
{
    return services_.messageText ? services_.messageText(id) : std::string();
}

void RewardWindowsLink::chatLine(const std::string& text)
{
    if (services_.chatLine)
        services_.chatLine(text);
}

bool RewardWindowsLink::openNotice(const std::u16string& text)
{
    // Without the service the answer is false, the same as a refused box, so the rotation window
    // does not remember a notice to close later.
    return services_.openNotice && services_.openNotice(text);
}

void RewardWindowsLink::closeNotice(const std::u16string& text)
{
    if (services_.closeNotice)
        services_.closeNotice(text);
}

// Gives no value when the service is unset, the setting is absent, or its text does not begin with
// a number that fits 32 bits. The caller chooses the default.
std::optional<std::int32_t> RewardWindowsLink::readSetting(const char* key)
{
    if (!services_.readSetting)
        return std::nullopt;
    const std::string narrow(key);
    const std::optional<std::u16string> value =
        services_.readSetting(kRotationSection, std::u16string(narrow.begin(), narrow.end()));
    if (!value)
        return std::nullopt;
    const std::string digits(value->begin(), value->end());
    std::int32_t number = 0;
    // Parsing stops at the first character that is not part of the number, and the rest is
    // ignored: "335px" reads as 335.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{})
        return std::nullopt;
    return number;
}

void RewardWindowsLink::writeSettings(std::int32_t x, std::int32_t y)
{
    if (!services_.writeSetting)
        return;
    const std::string sx = std::to_string(x), sy = std::to_string(y);
    // These keys must stay the same as those RotationGiveWindow passes to readSetting, or a saved
    // position is not found again.
    services_.writeSetting(kRotationSection, u"RotationGiveSystemX", std::u16string(sx.begin(), sx.end()));
    services_.writeSetting(kRotationSection, u"RotationGiveSystemY", std::u16string(sy.begin(), sy.end()));
}

} // namespace native
