#pragma once
// The Link window: a Tessera from the bags goes into the next free socket of an item, or the
// linked Tessera come out again. Each is asked of the server twice: first the rate and the
// gold cost (0x0809, 0x080A), shown for confirmation, then the action itself (0x0801, 0x0802),
// whose answer rewrites the sockets and the Tessera stacks of the inventory mirror.

#include "client/features/items/enhance_window.h"
#include "client/features/items/item_services.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeLink = 0x0801;
inline constexpr std::uint16_t kOpcodeExtract = 0x0802;
inline constexpr std::uint16_t kOpcodeLinkRate = 0x0809;
inline constexpr std::uint16_t kOpcodeExtractRate = 0x080A;
inline constexpr std::int32_t kLinkWindowWidth = 505;
inline constexpr std::int32_t kLinkWindowHeight = 363;

struct LinkRateRequest
{
    std::uint8_t tesseraGroup = 0, tesseraSlot = 0, targetGroup = 0, targetSlot = 0, aidGroup = 0,
                 aidSlot = 0;
};
struct LinkRequest
{
    std::uint8_t tesseraGroup = 0, tesseraSlot = 0, targetGroup = 255, targetSlot = 0, aidGroup = 0,
                 aidSlot = 0;
    std::uint32_t npcId = 0;
};
struct ExtractRequest
{
    std::uint8_t targetGroup = 0, targetSlot = 0, toolFlag = 0, socket = 0, toolGroup = 0, toolSlot = 0;
    std::uint32_t npcId = 0;
};
WorldPacket BuildLinkRateRequest(const LinkRateRequest& request);
WorldPacket BuildLinkRequest(const LinkRequest& request);
WorldPacket BuildExtractRateRequest(const ExtractRequest& request);
WorldPacket BuildExtractRequest(const ExtractRequest& request);

// 0x0801, 0x0802, 0x0809 and 0x080A.
bool IsItemServiceReply(std::uint16_t opcode);

struct ServiceRate
{
    std::uint32_t rate = 0;
    std::uint32_t cost = 0;
    bool valid = false;
};
// Not valid for fewer than 13 bytes; a rate outside the range of a 64-bit integer reads as 0.
ServiceRate ParseServiceRateReply(const WorldPacket& packet);

struct LinkReply
{
    bool success = false;
    std::uint8_t tesseraGroup = 0, tesseraSlot = 0, tesseraCount = 0;
    std::uint8_t targetGroup = 0, targetSlot = 0, socket = 0, tesseraTypeId = 0;
    std::uint8_t returnedGroup = 0, returnedSlot = 0, returnedTypeId = 0, returnedCount = 0;
    std::uint32_t gold = 0;
};
struct ExtractReply
{
    bool success = false;
    std::uint8_t targetGroup = 0, targetSlot = 0, socket = 0;
    std::array<std::uint8_t, 6> groups{}, slots{}, typeIds{}, counts{};
    std::uint32_t gold = 0;
};
// None for another opcode or a short payload (16 and 32 bytes at least).
std::optional<LinkReply> ParseLinkReply(const WorldPacket& packet);
std::optional<ExtractReply> ParseExtractReply(const WorldPacket& packet);

struct ServiceResult
{
    std::uint16_t messageId = 0; // 0: nothing to report
    std::uint8_t channel = 0;
    bool success = false;
    std::optional<std::uint16_t> targetKey;
    std::optional<std::uint16_t> tesseraKey;
};
ServiceResult ApplyLinkReply(AuthoritativeInventory& inventory, const LinkReply& reply);
ServiceResult ApplyExtractReply(AuthoritativeInventory& inventory, const ExtractReply& reply,
                                const ItemDefinitionMap& definitions);

// The sockets are filled from the first; the first empty one ends the linked row.
bool HasGem(const InventoryItem& item, std::uint8_t typeId);
std::uint8_t FilledGemCount(const InventoryItem& item);
bool TesseraFitsItem(const InventoryItem& item, std::uint8_t typeId, const ItemDefinitionMap& definitions);
void PlaceTesseraStack(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                       std::uint8_t typeId, std::uint8_t count);

// Window-relative: 0 the target, 1-6 the sockets; and the socket buttons 1-6.
std::optional<std::int32_t> LinkCellAt(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> LinkSocketButtonAt(std::int32_t x, std::int32_t y);

// "<b>" becomes the cost with grouped digits, "<v>" the rate.
std::string LinkMessageWithNumbers(std::string text, std::uint32_t rate, std::uint32_t cost);

struct LinkCell
{
    std::uint8_t group = 0, slot = 0;
    bool set = false;
};

struct LinkPopup
{
    std::uint8_t kind = 0; // the question: 1; the message: 1 confirmation, 2 information, 25 waiting
    std::vector<std::u16string> lines;
    bool shown = false;
};

struct LinkWindowState
{
    bool open = false;
    std::array<std::int32_t, 2> origin{};
    LinkCell target;
    LinkCell tessera;
    std::uint8_t tesseraSocket = 0;
    bool aidSet = false;
    InventoryAddress aid = 0;
    std::uint8_t aidMode = 0; // 1 link aid, 2 extraction tool
    std::int32_t selectedSocket = -1;
    bool linkRequest = false;
    bool confirmed = false;
    std::uint8_t dragOut = 0;     // 1 the target, 2 the aid
    std::int32_t pressedPart = 0; // 1 close, 2 Back, 3 Link, 4 Extract, 6 OK, 7 Cancel, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    LinkPopup question;
    LinkPopup message;
    std::vector<std::u16string> description;
    float descriptionScroll = 0;
    std::uint64_t seenMoves = 0;
    std::u16string nameLine;
    std::u16string titleLine;
};

struct LinkCounters
{
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
};

class LinkWindow
{
  public:
    // The Enhance window's host serves this window as well: the same context, cells and watchdog.
    explicit LinkWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(const std::u16string& nameLine, const std::u16string& titleLine);
    void close();
    bool isOpen() const { return state_.open; }
    const LinkWindowState& state() const { return state_; }
    const LinkCounters& counters() const { return counters_; }

    // The bag click and the item menu's link actions.
    void placeItem(InventoryAddress address);
    // The release of a bag item carried onto the window; true when taken.
    bool dropCarried(std::int32_t x, std::int32_t y, InventoryAddress address);
    void clearItems();
    void requestLinkRate();
    void requestExtractRate();
    void answerPopup(std::uint8_t answer); // 1 OK, 2 Cancel
    void showPopup(LinkPopup& popup, std::uint8_t kind, const std::string& text);
    // The watchdog fired: the waiting message and the question close.
    void requestTimedOut();
    bool waiting() const { return state_.message.shown && state_.message.kind == 25; }
    bool linkEnabled(const AuthoritativeInventory& inventory) const;
    bool extractEnabled(const AuthoritativeInventory& inventory) const;

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);

    // True when it took the packet (0x0801, 0x0802, 0x0809, 0x080A).
    bool handleReply(const WorldPacket& packet);
    void update();
    LinkWindowView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::optional<AuthoritativeInventory> snapshot();
    const ItemDefinition* definitionOf(const InventoryItem& item) const;
    void mark(std::uint8_t group, std::uint8_t slot, std::uint8_t value);
    void removeTessera();
    void removeAid();
    void closePopups();
    bool placeTessera(const AuthoritativeInventory& inventory, InventoryAddress address, bool checkOtherGems);
    void placeAid(InventoryAddress address, std::uint8_t special, std::uint8_t type);
    void handleRate(const WorldPacket& packet);
    void handleResult(const WorldPacket& packet);

    EnhanceWindowHost& host_;
    LinkWindowState state_;
    LinkCounters counters_;
};

} // namespace native
