/*
 * Turns item end times into warnings, reads the server's notice into the same structure, and tells
 * when the next scan is due. A scan matches exact remaining minutes, so it relies on being run
 * about once a minute through ExpiryScanDue.
 */
#include "client/features/items/item_expiry.h"

#include "client/features/items/item_tooltip.h"
#include "client/net/padded_reads.h"
#include "platform/clock.h"

namespace native
{
namespace
{

void WarnOfExpiry(std::vector<ItemExpiryWarning>& out, const InventoryItem& item, std::int64_t now,
                  std::uint16_t soonId, std::uint16_t halfDayId)
{
    // A periodEnd of 0 means no time limit.
    if (!item.occupied || item.periodEnd == 0)
        return;
    const std::optional<std::int64_t> end = PackedDateTimeToSeconds(item.periodEnd);
    if (!end)
        return;
    // Division drops the seconds: 300 to 359 seconds left all count as 5 minutes, so a second scan
    // within that minute would warn again.
    const std::int64_t minutes = (*end - now) / 60;
    if (minutes == 5 || minutes == 30)
        out.push_back({item.type, item.typeId, soonId, static_cast<std::uint8_t>(minutes)});
    else if (minutes == 720)
        out.push_back({item.type, item.typeId, halfDayId, 12});
}

} // namespace

std::optional<std::int64_t> PackedDateTimeToSeconds(std::uint32_t packed)
{
    const PackedDateTime t{packed};
    platform::LocalTime local;
    local.year = static_cast<std::uint16_t>(t.year);
    local.month = static_cast<std::uint16_t>(t.month);
    local.day = static_cast<std::uint16_t>(t.day);
    local.hour = static_cast<std::uint16_t>(t.hour);
    local.minute = static_cast<std::uint16_t>(t.minute);
    local.second = static_cast<std::uint16_t>(t.second);
    return platform::LocalCalendarToSeconds(local);
}

std::vector<ItemExpiryWarning> CollectItemExpiryWarnings(const AuthoritativeInventory& inventory,
                                                         const Warehouse& warehouse, std::int64_t now)
{
    std::vector<ItemExpiryWarning> warnings;
    for (const auto& group : inventory.groups)
        for (const InventoryItem& item : group)
            WarnOfExpiry(warnings, item, now, 885, 887);
    for (const InventoryItem& item : warehouse.items)
        WarnOfExpiry(warnings, item, now, 886, 888);
    return warnings;
}

ItemExpiryWarning ParseItemExpiryNotice(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    // In the payload the number (byte 2) comes before the message id (bytes 3 and 4), the reverse
    // of the struct's order.
    return {PaddedU8(p, 0), PaddedU8(p, 1), PaddedU16(p, 3), PaddedU8(p, 2)};
}

ExpiryMessageClass ClassifyExpiryMessage(std::uint16_t messageId)
{
    // Check accepted first: 900 also sets showsNumber. Of the accepted ids, 883 and 884 carry no
    // number.
    return {messageId >= 883 && messageId <= 888, messageId > 884};
}

bool ExpiryScanDue(ExpiryScanStamp& stamp, std::uint32_t tick)
{
    // The first call only starts the wait, so it returns false.
    if (!stamp.set)
    {
        stamp.tick = tick;
        stamp.set = true;
    }
    // Unsigned subtraction survives tick wraparound: from 0xFFFFFF00 to 0x0000EB00 is 60416, which
    // is due.
    if (tick - stamp.tick <= 60000u)
        return false;
    stamp.tick = tick;
    return true;
}

} // namespace native
