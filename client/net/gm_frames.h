#pragma once
// The world server's answers to GM requests and its GM events: the result frame (one code per
// request), the twenty GM server message frames the chat turns into lines, and the authority
// update. Read on the receive worker.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"
#include "client/net/player_status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct GmServerMessage
{
    std::uint32_t messageNumber = 0; // 0: show rawText
    std::uint8_t channel = 0;
    std::string bText; // replaces "<b>"
    std::string vText; // replaces "<v>"
    std::string rawText;
    bool sound = false; // the notice sound goes with the line
};

bool IsGmServerMessageOpcode(const WorldPacket& packet);
// Each throws for a frame of another opcode: "Not a GM server message frame", "Not a GM result
// frame", "Not an authority update frame". Short payloads read as 0 or empty.
GmServerMessage ReadGmServerMessage(const WorldPacket& packet);
std::uint16_t ReadGmResultCode(const WorldPacket& packet);
std::uint8_t ReadAuthorityUpdate(const WorldPacket& packet);

// 0xF603: a command text the server hands back, shown as a line of its own.
bool IsGmCommandTextFrame(const WorldPacket& packet);
// The counted text at the start (u8 length, that many bytes, cut at the first zero byte);
// throws "Not a GM command text frame" for another opcode.
std::string GmCommandTextOf(const WorldPacket& packet);

// 0xF701: one of the own character's values set by a GM. Fields in the order of the GM's set
// command: 0 GROW, 1 LEVEL, 2 MONEY, 3 STATPOINT, 4 SKILLPOINT, 5 STR, 6 DEX, 7 REC, 8 INT,
// 9 LUC, 10 WIS, 11-15 HG VG CG OG IG, 16 EXP, 17 KILL, 18 DEATH.
struct GmStatField
{
    std::uint8_t field = 0;
    std::uint32_t value = 0; // the bytes present of four, the rest zero
};
bool IsGmStatFieldFrame(const WorldPacket& packet);
// Throws "Not a GM stat field frame" for another opcode.
GmStatField ReadGmStatField(const WorldPacket& packet);
// Sets the value the field names (two-byte values keep their low 16 bits unless wide; money,
// experience, kills and deaths take all 32 bits); false for the fields the record does not keep.
bool ApplyGmStatField(PlayerStatus& status, const GmStatField& stat, bool wide);

// What 0xF802 and 0xF803 do to the mirror after their message: every bag record (groups 1 to
// the bag count) becomes empty; the equipment slots 0 to 16 lose their item.
void ClearInventoryBags(AuthoritativeInventory& inventory);
void ClearEquipment(AuthoritativeInventory& inventory);

// One item of the client's item table as the character report names it.
struct GmReportItem
{
    std::string name;
    std::uint16_t maxDurability = 0;
    std::uint8_t value = 0;
};
using GmReportItemLookup = std::function<std::optional<GmReportItem>(std::uint8_t type, std::uint8_t number)>;
using GmReportMessageLookup = std::function<std::string(std::uint32_t messageId)>;

// The lines of a character query reply 0xF901 (values two bytes wide, or four when wide): a rule,
// the values, and per item the table knows a rule and its line; a last rule when items came.
// Throws "Not a GM character query frame" for another opcode, "GM reply format failed" when a
// line cannot be formatted.
std::vector<std::string> FormatGmCharacterReport(const WorldPacket& packet, const GmReportMessageLookup& messages,
                                                 const GmReportItemLookup& items, bool wide);

} // namespace native
