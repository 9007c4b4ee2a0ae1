/*
 * Runs the timed gift rotation. Replies are taken from the world's queue and applied to a plain
 * state, and the frame's view is built from that state. A click claims a ready reward, folds the
 * list in or out, or starts a drag. The list reply has to come before the start reply, because the
 * start checks its index against the entries and takes its deadline from the chosen one. Ticks are
 * passed into the state, so its rules do not read a clock.
 */
#include "client/features/shop/rotation_give.h"

#include "client/features/shop/reward_windows.h"
#include "client/foundation/game_text.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

// Reads four bytes, lowest first, and takes bytes past the end as 0, so a short packet cannot read
// out of bounds. With only 05 01 left the value is 0x0105, or 261.
std::uint32_t RotationU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at + i < p.size() ? p[at + i] : 0) << (8 * i);
    return value;
}

std::uint8_t RotationU8(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return at < p.size() ? p[at] : 0;
}

// The size is shared by the click test, the drag limits and the placement, which have to agree.
constexpr std::int32_t kRotationWidth = 236;
constexpr std::int32_t kRotationHeight = 56;

} // namespace

// A step lasts its minutes plus 15 seconds: 2 minutes give 135000 ms. The product is made in 64
// bits so that a huge minute count reaches the limit instead of wrapping. The result is at least
// 15000, so progress and fillWidth can divide by it.
std::uint32_t RotationGiveState::durationMs() const
{
    // The tick is 32 bits and compared by its signed difference, so a step is timed for at most
    // 2^31 - 1 ms (about 24 days); a longer one the server names waits that long.
    if (currentIndex < entries.size())
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{entries[currentIndex].minutes} * 60000u + 15000u, 0x7FFFFFFFu));
    return 15000;
}

std::uint32_t RotationGiveState::remainingMs(std::uint32_t now) const
{
    if (entries.empty() || ready)
        return 0;
    // The subtraction wraps and is then read as signed, so it holds across the counter's wrap: a
    // deadline of 5 seen from 0xFFFFFFFB leaves 10 ms.
    const std::int32_t left = static_cast<std::int32_t>(deadline - now);
    return left > 0 ? static_cast<std::uint32_t>(left) : 0;
}

// Gives the elapsed share from 0 to 1. With 50000 of 75000 ms left it is one third. A ready reward
// counts as full whatever the clock says, and more time left than the step is long counts as 0.
float RotationGiveState::progress(std::uint32_t now) const
{
    if (entries.empty())
        return 0.0f;
    if (ready)
        return 1.0f;
    const std::int32_t r = std::max<std::int32_t>(static_cast<std::int32_t>(deadline - now), 0);
    const std::uint32_t d = durationMs();
    if (r == 0)
        return 1.0f;
    if (static_cast<std::uint32_t>(r) >= d)
        return 0.0f;
    return static_cast<float>(d - static_cast<std::uint32_t>(r)) / static_cast<float>(d);
}

// The same share as progress in whole pixels of a 165 pixel bar, rounded down: 25000 of 75000 ms
// fills 55.
std::int32_t RotationGiveState::fillWidth(std::uint32_t now) const
{
    // Lies between 15000 and 2^31 - 1, so the signed casts below keep its value.
    const std::uint32_t d = durationMs();
    const std::int32_t left = static_cast<std::int32_t>(deadline - now);
    // The time left can exceed the step when a new list changed the step's length after it began.
    const std::uint32_t e = (ready || left <= 0) ? d
                            : static_cast<std::uint32_t>(left) >= d ? 0
                                                                     : d - static_cast<std::uint32_t>(left);
    // 64 bits: a step of more than about 217 minutes overflows the 32-bit product.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(e)) * 165 /
                                     static_cast<std::int64_t>(static_cast<std::int32_t>(d)));
}

// The status comes with the start reply alone. A window hidden by status 1 stays hidden through a
// new list until a start brings another status.
bool RotationGiveState::isShown() const
{
    return !entries.empty() && status != 1;
}

void RotationGiveState::updateBlink(std::uint32_t now)
{
    if (ready && blinkAt < now)
    {
        // Counted from this call and not from the old due time, so a long gap between frames gives
        // one flip and not a burst.
        blinkAt = now + 500;
        blinkOn = !blinkOn;
    }
}

bool IsRotationGivePacket(const WorldPacket& packet)
{
    // The 16-bit cast turns opcodes below the range into large numbers, so one comparison checks
    // both ends: 0x1F06 gives 5 and passes, 0x1F00 gives 0xFFFF and fails.
    return static_cast<std::uint16_t>(packet.opcode - 0x1F01) <= 5;
}

// Fills the result but does not clear it, so the caller passes a new one for each packet.
void ApplyRotationGiveReply(RotationGiveResult& result, RotationGiveState& state, const WorldPacket& packet,
                            std::uint32_t now)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    switch (packet.opcode)
    {
    case 0x1F01:
    {
        const std::uint8_t kind = RotationU8(p, 0);
        if (kind == 0)
        {
            result.notice = RotationU32(p, 1);
            result.noticeNumber = RotationU32(p, 5);
        }
        else if (kind == 1)
            result.notice = 7188;
        break;
    }
    case 0x1F02:
    {
        const std::uint8_t code = RotationU8(p, 0);
        // Codes 0 to 2 pick messages 7189 to 7191; higher codes say nothing.
        if (code <= 2)
            result.chatMessage = 7189u + code;
        break;
    }
    case 0x1F03:
    {
        // Only the list is replaced. The index, the deadline and the ready flag stay until the
        // next start, so readers must check the index against the new size.
        state.entries.clear();
        const std::int32_t count = static_cast<std::int32_t>(RotationU32(p, 0));
        // The sign is tested first because a negative count would turn into a huge unsigned one. A
        // count of -1 keeps no entries and 25 keeps 20.
        const std::size_t keep = count <= 0 ? 0 : std::min<std::size_t>(count, RotationGiveState::kEntryLimit);
        for (std::size_t k = 0; k < keep; ++k)
        {
            // Entries of 7 bytes follow the 4-byte count, so entry 2 starts at byte 18.
            const std::size_t at = 4 + 7 * k;
            state.entries.push_back(
                {RotationU32(p, at), RotationU8(p, at + 4), RotationU8(p, at + 5), RotationU8(p, at + 6)});
        }
        break;
    }
    case 0x1F04:
        state.ready = true;
        state.blinkAt = now + 500;
        state.blinkOn = true;
        break;
    case 0x1F05:
    {
        const std::uint32_t index = RotationU32(p, 0);
        // An index that is negative as a signed number or past the list selects the first step.
        state.currentIndex =
            static_cast<std::int32_t>(index) < 0 || index >= state.entries.size() ? 0 : index;
        state.status = RotationU32(p, 4);
        state.ready = false;
        // Must follow the index, which durationMs reads. A 2-minute step started at 1000 ends at
        // 136000.
        state.deadline = now + state.durationMs();
        break;
    }
    case 0x1F06:
        // An empty list is enough to hide the window.
        state.entries.clear();
        result.chatMessage = 2044;
        break;
    default:
        break;
    }
}

WorldPacket MakeRotationGiveClaim()
{
    return WorldPacket{kOpcodeRotationClaim, {}};
}

// A saved 0 means nothing was saved. A width of 1920 then gives 960 - 305 = 655, and so does a
// saved 2000, which lies off the screen.
std::int32_t RotationGiveDefaultX(std::int32_t width, std::int32_t savedX)
{
    return savedX != 0 && savedX < width ? savedX : width / 2 - 305;
}

std::int32_t RotationGiveDefaultY(std::int32_t height, std::int32_t savedY)
{
    return savedY != 0 && savedY < height ? savedY : height - 80;
}

std::string ReplaceValueKey(std::string text, std::int32_t value)
{
    const std::string number = std::to_string(value);
    // The search resumes behind the inserted number. The 3 below is the length of the key.
    for (std::size_t at = text.find("<v>"); at != std::string::npos; at = text.find("<v>", at + number.size()))
        text.replace(at, 3, number);
    return text;
}

// ---- The window ----------------------------------------------------------------------------------

void RotationGiveWindow::updateRotationGiveWindow()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    std::deque<WorldPacket> replies;
    {
        // The lock covers only the swap. The replies are then handled in their order of arrival
        // without holding the mutex during the host calls.
        std::lock_guard<std::mutex> lock(world->mutex);
        replies.swap(world->rotationGivePackets);
    }
    const std::uint32_t now = host_.tick();
    for (const WorldPacket& packet : replies)
    {
        RotationGiveResult result;
        ApplyRotationGiveReply(result, state, packet, now);
        if (result.chatMessage)
            host_.chatLine(host_.messageText(*result.chatMessage));
        if (result.notice)
        {
            std::string text = host_.messageText(*result.notice);
            // The number is shown signed, so 0xFFFFFFFF reads as -1.
            if (result.noticeNumber)
                text = ReplaceValueKey(std::move(text), static_cast<std::int32_t>(*result.noticeNumber));
            const std::u16string wide = GameTextToWide(text);
            // Only a notice that really opened is remembered for closing. A refused one is dropped
            // and not tried again.
            if (host_.openNotice(wide))
            {
                rotationNoticeText = wide;
                rotationNoticeUntil = now + 7000;
                rotationNoticeShown = true;
            }
        }
    }
    state.updateBlink(now);
    // Closes once more than 7000 ms have passed. The text goes along so that the host can tell
    // this notice from another message.
    if (rotationNoticeShown && static_cast<std::int32_t>(now - rotationNoticeUntil) > 0)
    {
        host_.closeNotice(rotationNoticeText);
        rotationNoticeShown = false;
    }
}

// A dragged position wins over the saved one, and that over the default. The settings are read
// once, but the default is worked out on each call and so follows the viewport's size.
std::pair<std::int32_t, std::int32_t> RotationGiveWindow::rotationGiveSavedPosition()
{
    if (rotationDragged)
        return {draggedX, draggedY};
    if (!rotationPositionLoaded)
    {
        savedX = host_.readSetting("RotationGiveSystemX").value_or(0);
        savedY = host_.readSetting("RotationGiveSystemY").value_or(0);
        rotationPositionLoaded = true;
    }
    return {RotationGiveDefaultX(host_.viewportWidth(), savedX), RotationGiveDefaultY(host_.viewportHeight(), savedY)};
}

std::pair<std::int32_t, std::int32_t> RotationGiveWindow::rotationGiveWindowOrigin()
{
    auto [x, y] = rotationGiveSavedPosition();
    const std::int32_t w = host_.viewportWidth(), h = host_.viewportHeight();
    if (!rotationDragged)
    {
        // Keeps a window that was not dragged off a centred band 740 wide and 114 high at the
        // bottom. At 1280 by 720 the default 335, 640 overlaps it and moves to y 550, whose lower
        // edge of 606 just meets the band.
        const std::int32_t edge = (w - 740) / 2;
        if (h - 114 < y + kRotationHeight && x < edge + 740 && edge < x + kRotationWidth)
            y = h - 170;
    }
    // A viewport smaller than the window pins it to 0, where the subtraction would go negative.
    x = (x < 0 || w < kRotationWidth) ? 0 : std::min(x, w - kRotationWidth);
    y = (y < 0 || h < kRotationHeight) ? 0 : std::min(y, h - kRotationHeight);
    return {x, y};
}

RotationGiveView RotationGiveWindow::buildRotationGiveView()
{
    RotationGiveView view;
    if (host_.world() == nullptr || !state.isShown())
        return view;
    const std::uint32_t now = host_.tick();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    view.shown = true;
    std::tie(view.x, view.y) = rotationGiveWindowOrigin();
    view.fill = state.fillWidth(now);
    // A shorter list may have left the index past its end. The entry read below exists because
    // isShown requires a list that is not empty.
    const std::size_t current = state.currentIndex < state.entries.size() ? state.currentIndex : 0;
    const RotationGiveEntry& entry = state.entries[current];
    view.itemType = entry.itemType;
    view.itemTypeId = entry.itemTypeId;
    view.third = entry.third;
    view.blink = state.ready && state.blinkOn;
    view.remainingMs = state.remainingMs(now);
    view.progress = state.progress(now);
    view.ready = state.ready;
    view.expanded = rotationExpanded;
    const std::u16string minutesText = GameTextToWide(host_.messageText(440));
    for (std::size_t i = 0; i < state.entries.size(); ++i)
    {
        const RotationGiveEntry& e = state.entries[i];
        const std::string minutes = std::to_string(e.minutes);
        RotationGiveRowView row;
        row.itemType = e.itemType;
        row.itemTypeId = e.itemTypeId;
        row.third = e.third;
        row.duration = std::u16string(minutes.begin(), minutes.end()) + minutesText;
        // The type is the high byte of the item number: type 1 with id 2 gives 0x0102.
        row.name = RewardItemName(items, static_cast<std::uint16_t>(e.itemType << 8 | e.itemTypeId));
        // 2 marks the running step, 1 those before it and 0 those still to come.
        row.state = i == state.currentIndex ? 2 : i < state.currentIndex ? 1 : 0;
        view.rows.push_back(std::move(row));
    }
    view.currentName = view.rows[current].name;
    return view;
}

bool RotationGiveWindow::clickRotationGiveWindow(std::int32_t x, std::int32_t y)
{
    if (host_.world() == nullptr || !state.isShown())
        return false;
    const auto [ox, oy] = rotationGiveWindowOrigin();
    if (x < ox || x > ox + kRotationWidth - 1 || y < oy || y > oy + kRotationHeight - 1)
        return false;
    // Tested before the button and the drag, so while a reward is ready a click anywhere in the
    // window claims it.
    if (state.ready)
    {
        WorldState* world = host_.world();
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(MakeRotationGiveClaim());
        return true;
    }
    if (x - ox >= 206 && x - ox <= 223 && y - oy >= 37 && y - oy <= 50)
    {
        rotationExpanded = !rotationExpanded;
        return true;
    }
    dragging = true;
    // The grab point is kept so that the window does not jump its corner to the pointer.
    dragOffsetX = x - ox;
    dragOffsetY = y - oy;
    return true;
}

bool RotationGiveWindow::drag(std::int32_t x, std::int32_t y)
{
    if (!dragging)
        return false;
    const std::int32_t w = host_.viewportWidth(), h = host_.viewportHeight();
    // The inner max keeps the upper limit from falling below 0, since std::clamp requires ordered
    // limits.
    draggedX = std::clamp(x - dragOffsetX, 0, std::max(0, w - kRotationWidth));
    draggedY = std::clamp(y - dragOffsetY, 0, std::max(0, h - kRotationHeight));
    rotationDragged = true;
    return true;
}

bool RotationGiveWindow::endDrag()
{
    const bool was = dragging;
    dragging = false;
    // A first press without movement saves nothing and leaves the window on its default or saved
    // place.
    if (was && rotationDragged)
        saveRotationGivePosition();
    return was;
}

void RotationGiveWindow::saveRotationGivePosition()
{
    const auto [x, y] = rotationGiveSavedPosition();
    host_.writeSettings(x, y);
}

} // namespace native
