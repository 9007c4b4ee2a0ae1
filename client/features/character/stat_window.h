#pragma once
// The character stat window: the own character's numbers, and the stat points spent by hand
// (a plus and a minus per stat, repeating every 100 ms while held) or by the preset of the
// character's mode and class, sent in one request. Also the small message-number helpers other
// windows use for the same values. The frame owns the state, copies the character record under
// the world mutex and carries out what the calls ask; nothing here locks or sends.

#include "client/features/character/stat_presets.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/character_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace native
{

struct PlayerStatus;

inline constexpr std::int32_t kStatWindowWidth = 580;
inline constexpr std::int32_t kStatWindowHeight = 539;
inline constexpr std::uint16_t kOpcodeStatPoints = 0x0208;
inline constexpr std::uint16_t kOpcodeStatPointReport = 0xFE29;
// The record stat each allocation row shows.
inline constexpr std::array<std::size_t, 6> kStatRowOrder{0, 2, 3, 4, 1, 5};

// The own character as the window reads it.
struct StatCharacterRecord
{
    std::uint16_t level = 0;
    std::int32_t availablePoints = 0;
    std::uint8_t classIndex = 0;
    std::uint8_t mode = 0;
    std::array<std::uint32_t, 4> counters{}; // kills first
    std::optional<std::uint8_t> attackSpeed;
    std::optional<std::uint8_t> moveSpeed;
    // Stats 0..5, gauges 6..8, their maxima 9..11, experience now, level start, next level.
    std::array<std::int32_t, 15> values{};
    bool gaugeNumbers = false;
    // Stat bonuses 0..5, attack min/max, second attack min/max, defence, resistance.
    std::array<std::int32_t, 12> bonuses{};
    bool bonusValid = false;
    std::u16string name;
    std::uint8_t faction = 0;
    bool riding = false;
};

StatCharacterRecord StatRecordOf(const PlayerStatus& status);

struct KillRank
{
    bool found = false;
    std::uint32_t tier = 0; // 0: no tier
    std::uint32_t name = 0;
    std::uint8_t rank = 0;
};
KillRank KillRankTitle(std::uint32_t kills);
std::array<float, 4> KillRankIconRect(std::uint32_t kills);
std::uint32_t AttackSpeedMessageId(std::uint8_t level);
std::uint32_t MoveSpeedMessageId(std::uint8_t level);
std::int32_t ExperienceBarWidth(std::int64_t now, std::int64_t start, std::int64_t next);
std::int32_t GaugeBarWidth(std::int64_t current, std::int64_t maximum);

struct StatAllocation
{
    bool active = false;
    std::array<std::int32_t, 6> pending{};
    std::int32_t remaining = 0;

    void begin(std::int32_t points);
    void reset();
    void addPoint(std::size_t row);
    void removePoint(std::size_t row);
    // The pending values and whether any is not zero.
    std::pair<std::array<std::int32_t, 6>, bool> takePending() const;
    // 1 when the remaining points do not cover one round of the ratios (nothing changes).
    int applyPreset(const StatPresetRow& ratios);
};

struct AutoRepeat
{
    bool active = false;
    std::uint64_t next = 0;
    // Fires on the first held call and then every 100 ms; anything else resets it.
    bool step(bool held, bool enabled, std::uint64_t nowMs);
};

// 0x0208 with the six values in row order, 4 bytes each when `wide`, else 2.
WorldPacket BuildStatPointRequest(const std::array<std::int32_t, 6>& pending, bool wide);

enum class StatPart : std::int32_t
{
    None = -1,
    Distribute = 0,
    Confirm = 1,
    Cancel = 2,
    Automatic = 3,
    Close = 4,
    Plus = 5,
    Minus = 6,
};
struct StatPartHit
{
    StatPart kind = StatPart::None;
    std::int32_t row = 0;
};
// The part under a point relative to the window's corner.
StatPartHit StatWindowPartAt(std::int32_t x, std::int32_t y, bool allocating);

struct StatWindowState
{
    bool open = false;
    bool positionStored = false;
    std::int32_t x = 0, y = 0; // the window manager carries the window by its bare parts
    StatPartHit press;
    bool pressActive = false;
    AutoRepeat repeat;
    StatAllocation allocation;
    StatPresetTable presets{};
};

std::array<std::int32_t, 2> StatWindowOrigin(const StatWindowState& state, std::int32_t clientWidth);

// What a press or a release asks of the frame.
struct StatWindowOutcome
{
    bool taken = false;
    bool askPointReport = false; // 0xFE29 (Shift + click), anchored at the click
    std::optional<WorldPacket> request;
    bool presetTooSmall = false; // message 902
    bool closed = false;
};

void CloseStatWindow(StatWindowState& state);
void ToggleStatWindow(StatWindowState& state);
StatWindowOutcome PressStatWindow(StatWindowState& state, const StatCharacterRecord& record, std::int32_t x,
                                  std::int32_t y, bool shift, std::int32_t clientWidth, std::uint64_t nowMs,
                                  bool wide);
StatWindowOutcome ReleaseStatWindow(StatWindowState& state, const StatCharacterRecord& record, std::int32_t x,
                                    std::int32_t y, std::int32_t clientWidth, bool wide);
void RunStatWindowAction(StatWindowState& state, const StatCharacterRecord& record, StatPart part, bool wide,
                         StatWindowOutcome& outcome);
// Per frame: the held plus or minus.
void UpdateStatWindow(StatWindowState& state, std::int32_t mouseX, std::int32_t mouseY,
                      std::int32_t clientWidth, std::uint64_t nowMs);

using MessageLookup = std::function<std::u16string(std::uint32_t)>;
using StatTextMeasure = std::function<std::int32_t(const std::u16string&)>;
std::u16string MoveSpeedText(std::uint8_t level, bool riding, const MessageLookup& messages);
StatWindowFrame FillStatWindowFrame(const StatWindowState& state, const StatCharacterRecord& record,
                                    std::int32_t mouseX, std::int32_t mouseY, std::int32_t clientWidth,
                                    const MessageLookup& messages, const StatTextMeasure& measure);

} // namespace native
