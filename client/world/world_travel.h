#pragma once
// The small rules of moving about the world: the screen fades of a map transfer, the portal
// zones of a map and its world labels, what a portal or teleport answer shows, the heights a
// position set lands at, the world requests these send, and the countdown the client runs
// before it asks to leave the world.

#include "client/data/cooked/world_asset_records.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct PositionSet;

// A cover over the screen: level 0 clear, 1 fully covered; one unit per second.
struct Fade
{
    bool active = false;
    bool rising = false;
    float level = 0.0f;

    void start(bool rise);
    // True once the fade has finished (an inactive fade has).
    bool step(float dt);
};

// The transfer's fade: 1 uncovering the loading screen, 2 waiting for the load, 3 covering
// the loading screen again, 4 covered and ready to install.
struct TransferFade
{
    Fade fade;
    std::uint32_t state = 0;

    // 0 nothing to do, 1 the cover is closing, 3 the cover has just closed.
    std::uint32_t step(float dt, bool loadReady);
};

struct PortalZone
{
    std::uint8_t index = 0;
    std::array<float, 3> minimum{};
    std::array<float, 3> maximum{};
    std::uint8_t kind = 0; // a character code; '2' re-arms after 15 s inside
};

// The zones of the current map and which one the character last walked into.
class PortalZones
{
  public:
    void install(std::vector<PortalZone> zones, std::uint16_t map);
    // The zone entered at this moment, once per entry.
    std::optional<PortalZone> enter(const std::array<float, 3>& position, std::uint64_t nowMs);
    std::optional<PortalZone> find(const std::array<float, 3>& position) const;
    const std::vector<PortalZone>& zones() const { return zones_; }
    std::uint16_t map() const { return map_; }

  private:
    std::vector<PortalZone> zones_;
    std::uint16_t map_ = 0;
    bool triggered_ = false;
    std::optional<std::size_t> remembered_;
    std::uint64_t enteredAtMs_ = 0;
};

// The zones a map's environment places: its portals, each an axis-aligned box between its
// first two points; the byte value is the zone kind.
std::vector<PortalZone> PortalZonesOf(const WorldEnvironment& environment);

// A box in the world that names a place when the pointer rests on it.
struct WorldLabel
{
    std::array<std::array<float, 3>, 8> corners{};
    std::array<float, 3> centre{};
    std::string text;          // bytes, in the game's code page when gameCodePage is set, else 949
    bool gameCodePage = false; // set for the names the label side file supplied
    std::int32_t pickExclusion = 0;
};

// The label of a named box: the box between its two points turned about y by its angle.
WorldLabel ConvertWorldLabel(const WorldNamedBox& box);
// The nearest label whose box the ray enters within 200 units of its origin, and no nearer
// than `nearer` when that is given; labels with a pick exclusion never count.
std::optional<std::size_t> PickWorldLabel(const std::vector<WorldLabel>& labels,
                                          const std::array<float, 3>& origin,
                                          const std::array<float, 3>& direction,
                                          std::optional<float> nearer = std::nullopt);
// The label's text in UTF-16: the game's code page without a trailing carriage return, or
// code page 949 as it stands; empty when it does not convert.
std::u16string WorldLabelText(const WorldLabel& label);

// Message ids of the answers; none where the answer shows nothing.
std::optional<std::uint32_t> PortalAnswerMessage(std::uint8_t code);
bool PortalAnswerPrompts(std::uint8_t code);
std::optional<std::uint32_t> TeleportAnswerMessage(std::uint8_t code);

// Where a position set puts the character: the height stored in the record and the height a
// confirming movement frame reports. The floor of a height is -0.4.
struct PositionSetHeightPair
{
    float stored = 0.0f;
    float confirm = 0.0f;
};
PositionSetHeightPair PositionSetHeights(const PositionSet& record, float ground, float current);
bool PositionSetConfirms(const PositionSet& record);
bool PositionSetArrives(const PositionSet& record);
bool PositionSetIsOtherMap(std::uint16_t currentMap, const PositionSet& record);

WorldPacket BuildPortalRequestPacket(std::uint8_t index);
WorldPacket BuildPortalConfirmPacket(std::uint8_t index);
WorldPacket BuildWorldReadyPacket();

// 1 for the return to the character screen (0x0107), 2 for leaving the game (0x010D).
int LeaveReplyKind(std::uint16_t opcode);

inline constexpr std::int32_t kLeaveModeReturn = 17;
inline constexpr std::int32_t kLeaveModeQuit = 18;
inline constexpr std::uint8_t kMotionSitting = 7;

struct LeaveStepInputs
{
    std::uint8_t motion = 0;
    bool dead = false;
    bool transformed = false;
    std::int32_t shopCode = 0; // 13 or 14 while the own market shop is open
    float dt = 0.0f;
};

// The leave countdown: the wanted leave (mode 17 or 18), whether its request went out and
// the seconds the countdown box shows.
struct LeaveCountdown
{
    std::int32_t mode = 0;
    std::int32_t requestKind = 0; // 7 return requested, 9 leave requested
    bool active = false;
    std::int32_t seconds = 0;
    bool shown = false;
    float remaining = 0.0f;
    // How long a requested leave has waited for the character to sit (the realm's answer to the
    // sit request starts the countdown; until then the leave only waits).
    float waitingForSit = 0.0f;

    // A leave was asked and waits for the character to sit down.
    bool waitingToSit() const { return (mode == 17 || mode == 18) && !active; }
    // Action 7 (return) or 8 (leave): a sit request unless the character sits already.
    std::vector<WorldPacket> beginLeave(std::int32_t action, std::uint8_t motion);
    std::vector<WorldPacket> updateLeave(const LeaveStepInputs& in, bool& started);
    // True when a countdown was running; `resync` asks for a stop movement in place of the
    // stand-up request.
    bool cancelLeave(std::uint8_t motion, std::vector<WorldPacket>& packets, bool& resync);
};

std::uint32_t LeaveCountdownMessageId(std::int32_t requestKind);
// What the leave box says while the leave waits for the character to sit: that it sits down
// first, and after kLeaveSitAnswerSeconds without an answer, that the realm has not answered.
inline constexpr float kLeaveSitAnswerSeconds = 5.0f;
std::u16string LeaveWaitingText(const LeaveCountdown& leave);
// The first "<v>" of the text becomes the number.
std::string ReplaceValueToken(std::string text, std::int64_t number);

} // namespace native
