/*
 * Supplies the bank and guild house frames for world entry and carries out withdrawals. Stored
 * items sit in an array indexed by bank place, where type 0 means empty. The listing reads that
 * array and a withdrawal moves an item out of it into the caller's inventory, so the item is
 * missing from later listings and a repeated request is refused.
 */
#include "tools/realm/realm_bank_scene.h"

#include <algorithm>

namespace realm
{

std::vector<native::WorldPacket> BankerWorldScene(float x, float y, float z)
{
    return {RealmNpcFrame(kRealmBankerId, 1, 5, x, y, z)};
}

RealmBank::RealmBank()
{
    places_[1] = {1, 1, 1};
    places_[8] = {25, 1, 5};
    places_[41] = {42, 1, 1};
}

std::vector<native::WorldPacket> RealmBank::listFrames(std::size_t perPage) const
{
    std::vector<native::WorldPacket> pages;
    // Byte 0 counts the entries, four bytes each. With two per page, the three starting items give
    // pages of 9 and 5 bytes.
    std::vector<std::uint8_t> page{0};
    for (std::size_t i = 0; i < places_.size(); ++i)
    {
        if (places_[i].type == 0)
            continue;
        const Place& p = places_[i];
        page.insert(page.end(), {static_cast<std::uint8_t>(i), p.type, p.typeId, p.count});
        if (++page[0] == perPage)
        {
            pages.push_back({0xB101, page});
            page = {0};
        }
    }
    // Sends a last page that is not full; an empty bank yields no pages.
    if (page[0] != 0)
        pages.push_back({0xB101, page});
    return pages;
}

native::WorldPacket RealmBank::withdraw(const std::vector<std::uint8_t>& request, RealmInventory& inventory,
                                        std::string& event)
{
    // 255 lies beyond the 240 places, so an empty request ends in the refusal below.
    const std::uint8_t place = request.empty() ? 255 : request[0];
    const std::uint32_t npc = request.size() >= 5 ? static_cast<std::uint32_t>(request[1] | request[2] << 8 |
                                                                                 request[3] << 16) |
                                                        static_cast<std::uint32_t>(request[4]) << 24
                                                  : 0;
    event = "bank-withdraw " + std::to_string(place) + " npc " + std::to_string(npc);
    if (request.size() < 5 || place >= places_.size() || places_[place].type == 0)
        return {0xB102, {place, 0, 0}};
    // Bags count from 1, which keeps bag 0 free to mean refusal.
    for (std::uint8_t bag = 1; bag <= 5; ++bag)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            RealmInventoryItem* cell = inventory.cell(bag, slot);
            if (cell == nullptr || cell->type != 0)
                continue;
            const Place& p = places_[place];
            *cell = RealmInventoryItem{};
            cell->type = p.type;
            cell->typeId = p.typeId;
            cell->count = p.count;
            // Cleared only once a cell is filled, so full bags leave the item in the bank. p
            // refers to this entry, so the copying must come first.
            places_[place] = {};
            event += " into " + std::to_string(bag) + "." + std::to_string(slot);
            return {0xB102, {place, bag, slot}};
        }
    return {0xB102, {place, 0, 0}};
}

std::vector<native::WorldPacket> GuildHouseWorldScene(float x, float y, float z)
{
    std::vector<native::WorldPacket> frames{RealmNpcFrame(kRealmGuildHouseKeeperId, 1, 6, x, y, z)};
    frames.push_back({0x0D38, {0xC4, 0x09, 0, 0}});
    frames.push_back({0x0D24, {2, 2, 0, 1, 0, 6, 0, 2, 0}});
    return frames;
}

} // namespace realm
