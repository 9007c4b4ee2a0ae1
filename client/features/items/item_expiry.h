#pragma once
// Warnings about items whose period is about to end: the once-a-minute scan of the inventory
// and the warehouse, and the server's own expiry notice 0x022F.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace native
{

struct ItemExpiryWarning
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint16_t messageId = 0;
    std::uint8_t number = 0;
    bool operator==(const ItemExpiryWarning&) const = default;
};

struct ExpiryScanStamp
{
    std::uint32_t tick = 0;
    bool set = false;
};

struct ExpiryMessageClass
{
    bool accepted = false;
    bool showsNumber = false;
};

// Seconds since 1970 of a packed server time read through the local calendar; nothing for a
// date the calendar cannot hold.
std::optional<std::int64_t> PackedDateTimeToSeconds(std::uint32_t packed);
std::vector<ItemExpiryWarning> CollectItemExpiryWarnings(const AuthoritativeInventory& inventory,
                                                         const Warehouse& warehouse, std::int64_t now);
ItemExpiryWarning ParseItemExpiryNotice(const WorldPacket& packet);
ExpiryMessageClass ClassifyExpiryMessage(std::uint16_t messageId);
bool ExpiryScanDue(ExpiryScanStamp& stamp, std::uint32_t tick);

} // namespace native
