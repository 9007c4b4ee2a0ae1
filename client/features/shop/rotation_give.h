#pragma once
// The timed reward rotation: up to twenty steps, each a waiting time and an item. The server
// starts a step (0x1F05), marks its reward ready (0x1F04), and takes the claim (0x1F04 back); the
// small HUD window shows the running step's bar and time, blinks when the reward is ready and
// claims it on a click. Tick values are the low 32 bits of the millisecond counter, compared by
// signed differences so the counter's wrap does not disturb a running step.

#include "client/data/cooked/definition_records.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/reward_views.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

inline constexpr std::uint16_t kOpcodeRotationClaim = 0x1F04;

struct RotationGiveEntry
{
    std::uint32_t minutes = 0;
    std::uint8_t itemType = 0;
    std::uint8_t itemTypeId = 0;
    std::uint8_t third = 0;
};

struct RotationGiveResult
{
    std::optional<std::uint32_t> notice;
    std::optional<std::uint32_t> noticeNumber;
    std::optional<std::uint32_t> chatMessage;
};

struct RotationGiveState
{
    static constexpr std::size_t kEntryLimit = 20;
    std::vector<RotationGiveEntry> entries;
    std::uint32_t currentIndex = 0;
    std::uint32_t status = 0; // 1 hides the window
    std::uint32_t deadline = 0;
    bool ready = false;
    std::uint32_t blinkAt = 0;
    bool blinkOn = false;

    std::uint32_t durationMs() const;
    float progress(std::uint32_t now) const;
    std::uint32_t remainingMs(std::uint32_t now) const;
    std::int32_t fillWidth(std::uint32_t now) const;
    bool isShown() const;
    void updateBlink(std::uint32_t now);
};

bool IsRotationGivePacket(const WorldPacket& packet);
void ApplyRotationGiveReply(RotationGiveResult& result, RotationGiveState& state, const WorldPacket& packet,
                            std::uint32_t now);
WorldPacket MakeRotationGiveClaim();
std::int32_t RotationGiveDefaultX(std::int32_t width, std::int32_t savedX);
std::int32_t RotationGiveDefaultY(std::int32_t height, std::int32_t savedY);
// Every "<v>" of the text replaced with the number in signed decimal.
std::string ReplaceValueKey(std::string text, std::int32_t value);

// What the window needs of the application.
class RotationGiveHost
{
  public:
    virtual ~RotationGiveHost() = default;
    virtual WorldState* world() = 0;
    virtual std::uint32_t tick() = 0;
    virtual std::int32_t viewportWidth() = 0;
    virtual std::int32_t viewportHeight() = 0;
    virtual const ItemDefinitionMap* itemDefinitions() = 0;
    virtual std::string messageText(std::uint32_t id) = 0; // game text
    virtual void chatLine(const std::string& text) = 0;    // kind 18
    // Opens the message box with the text; false when another modal state is up.
    virtual bool openNotice(const std::u16string& text) = 0;
    // Closes the message box when it still shows the text.
    virtual void closeNotice(const std::u16string& text) = 0;
    virtual std::optional<std::int32_t> readSetting(const char* key) = 0;
    virtual void writeSettings(std::int32_t x, std::int32_t y) = 0;
};

class RotationGiveWindow
{
  public:
    explicit RotationGiveWindow(RotationGiveHost& host) : host_(host) {}

    void updateRotationGiveWindow();
    RotationGiveView buildRotationGiveView();
    bool clickRotationGiveWindow(std::int32_t x, std::int32_t y);
    std::pair<std::int32_t, std::int32_t> rotationGiveWindowOrigin();
    std::pair<std::int32_t, std::int32_t> rotationGiveSavedPosition();
    void saveRotationGivePosition();
    // The HUD drag: follows the pointer, clamped; true while dragging.
    bool drag(std::int32_t x, std::int32_t y);
    bool endDrag();

    RotationGiveState state;
    std::uint32_t rotationNoticeUntil = 0;
    bool rotationNoticeShown = false;
    std::u16string rotationNoticeText;
    bool rotationPositionLoaded = false;
    std::int32_t savedX = 0, savedY = 0;
    bool rotationDragged = false;
    std::int32_t draggedX = 0, draggedY = 0;
    bool rotationExpanded = false;
    bool dragging = false;
    std::int32_t dragOffsetX = 0, dragOffsetY = 0;

  private:
    RotationGiveHost& host_;
};

} // namespace native
