#pragma once
// Death and coming back: the rules of the death dialog (which one opens, what its buttons do,
// its countdown), the resurrection request, the check of a resurrection's place, and the
// level-change frame with the message text it fills.
//
// `DeathDialog` is the dialog's per-frame state: the HUD window draws it and forwards its
// buttons; the world tick steps it with the own character's dead flag.

#include "client/net/frames.h"
#include "client/world/nearby_entities.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace native
{

inline constexpr std::uint16_t kOpcodeResurrectionRequest = 0x0553;
inline constexpr float kDeathDialogDelaySeconds = 3.0f;
inline constexpr std::int32_t kDeathDialogCountdownSeconds = 180;
inline constexpr std::int32_t kDeathDialogWaitSeconds = 30;

struct ResurrectionFacts
{
    std::uint8_t hasItem = 0; // 0 none, 1 an item, 2 an item of the second form
    bool blocked = false;
    std::uint8_t identity = 0;
    bool inParty = false;
    std::uint16_t mapId = 0;
};

struct ResurrectionDialog
{
    std::uint8_t kind = 2;
    std::uint32_t message = 10067;

    bool operator==(const ResurrectionDialog&) const = default;
};

struct ResurrectionAnswer
{
    std::uint8_t requestValue = 0;
    bool send = false;
    ResurrectionDialog followUp;
    bool hasFollowUp = false;
    bool close = false;
    bool restartCountdown = false;
};

struct LevelChangeFrame
{
    std::uint32_t characterId = 0;
    std::uint16_t level = 0;
    bool secondForm = false; // 0x051E
};

bool IsValidResurrectionPlace(const ResurrectionRecord& record);
ResurrectionDialog ChooseResurrectionDialog(const ResurrectionFacts& facts);
ResurrectionAnswer AnswerResurrectionDialog(std::uint8_t kind, std::uint32_t button, std::uint8_t identity,
                                            std::uint8_t hasItem);
WorldPacket BuildResurrectionRequest(std::uint32_t value);

// The classifier answers (item kind character, second-form flag) for an item's type and id bytes.
using ResurrectionItemClassifier = std::function<std::pair<char, bool>(std::uint8_t type, std::uint8_t id)>;
// One bag slot as the dialog sees it: its item type and id bytes, when occupied.
struct BagSlotItem
{
    bool occupied = false;
    std::uint8_t type = 0;
    std::uint8_t id = 0;
};
// Walks bag groups 1-5 (24 slots each; `slots` holds group 0 first): 2 for a second-form item,
// 1 for an ordinary one, 0 for none.
std::uint8_t FindResurrectionItem(const std::vector<BagSlotItem>& slots,
                                  const ResurrectionItemClassifier& classify);

void AccumulateWholeSeconds(std::uint32_t& elapsedMs, std::uint32_t& lastTickMs, std::uint32_t nowMs);
std::int32_t RemainingSeconds(std::int32_t countdownSeconds, std::uint32_t elapsedMs);

// Throws "Not an original level change frame" for another opcode.
LevelChangeFrame ParseLevelChange(const WorldPacket& packet);
bool IsLevelChangeFrame(const WorldPacket& packet);
// The first "<v>" becomes the decimal value.
std::string FillValuePlaceholder(const std::string& text, std::uint16_t value);

// The death dialog: 0 dead and waiting, 2 open with its countdown, 3 request sent.
struct DeathDialog
{
    std::int32_t state = 0;
    float timer = 0.0f;
    bool open = false;
    ResurrectionDialog dialog;
    std::int32_t countdownSeconds = 0;
    std::uint32_t elapsedMs = 0;
    std::uint32_t lastTickMs = 0;
    // The resurrection item the bags held when the dialog opened (0 none, or while an own
    // effect bars items; 1 an item, 2 one of the second form); its buttons answer by it.
    std::uint8_t itemKind = 0;

    // Once per frame. `facts` is asked for once, when the dialog opens (the caller gathers them
    // under the world state's mutex). True on the frame the dialog opens.
    bool step(bool dead, float dt, std::uint32_t nowMs, const std::function<ResurrectionFacts()>& facts);
    std::int32_t remainingSeconds() const { return RemainingSeconds(countdownSeconds, elapsedMs); }
    // A button of the open dialog; the request to send, if any.
    std::optional<WorldPacket> press(std::uint32_t button, std::uint8_t identity, std::uint8_t hasItem,
                                     std::uint32_t nowMs);
    // The server placed the own character again: the death state ends.
    void reset();
};

} // namespace native
