/*
 * Plays the item mall for one character: entryFrames sends the opening state, then answer handles
 * one request at a time. Balance, gift cell and worn cosmetics live in the RealmMall object and
 * carry over from request to request, while bought or taken items are written into the caller's
 * inventory. Handled requests are normally logged to events before they are judged, so refusals
 * are recorded too. Purchases, gifts and gift box takes change state only after their checks have
 * passed.
 */
#include "tools/realm/realm_mall_scene.h"

#include <ctime>
#include <map>

namespace realm
{
namespace
{

void U32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes exactly 21 bytes, so the fields after it keep their offsets. Shorter text is padded with
// zeros; text of 21 characters or more is cut and carries no terminator.
void Name21(std::vector<std::uint8_t>& out, const std::string& text)
{
    std::vector<std::uint8_t> field(21, 0);
    for (std::size_t i = 0; i < text.size() && i < 21; ++i)
        field[i] = static_cast<std::uint8_t>(text[i]);
    out.insert(out.end(), field.begin(), field.end());
}

// Stops at a zero, after 21 bytes or at the payload's end, so a short request yields a shorter or
// empty string and is never read past its end.
std::string Field21(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::string text;
    for (std::size_t i = at; i < at + 21 && i < p.size() && p[i] != 0; ++i)
        text.push_back(static_cast<char>(p[i]));
    return text;
}

struct RealmProduct
{
    std::uint32_t price;
    std::uint8_t type;
    std::uint8_t id;
};

// The demo's Cash rows; the codes ending in -R1 .. -R3 are refused with that status.
const std::map<std::string, RealmProduct>& Products()
{
    static const std::map<std::string, RealmProduct> kProducts{
        {"DEMO-1", {100, 1, 1}},      {"DEMO-POTION", {50, 25, 1}}, {"DEMO-CHARM", {200, 42, 1}},
        {"DEMO-RING", {500, 37, 1}},  {"DEMO-SKIN", {1200, 150, 1}}, {"DEMO-RIDE", {2500, 120, 1}},
    };
    return kProducts;
}

std::uint32_t NowPacked()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The tm structure counts years from 1900 and months from 0, hence the two additions. The time
    // is the machine's local time, not UTC.
    return PackRealmTime(static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                         static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
}

native::WorldPacket Worn(std::uint32_t ownId, const std::array<std::uint16_t, 4>& worn)
{
    std::vector<std::uint8_t> p;
    U32(p, ownId);
    for (const std::uint16_t id : worn)
    {
        p.push_back(static_cast<std::uint8_t>(id));
        p.push_back(static_cast<std::uint8_t>(id >> 8));
    }
    return {0xFE02, p};
}

native::WorldPacket Owned(const std::set<std::uint16_t>& owned, std::uint8_t status)
{
    // The number of ids goes out as one byte followed by a zero, so the count is right only up to
    // 255. The set yields its ids in ascending order without duplicates.
    std::vector<std::uint8_t> p{status, static_cast<std::uint8_t>(owned.size()), 0};
    for (const std::uint16_t id : owned)
    {
        p.push_back(static_cast<std::uint8_t>(id));
        p.push_back(static_cast<std::uint8_t>(id >> 8));
    }
    return {0xFE04, p};
}

} // namespace

std::uint32_t PackRealmTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second)
{
    // Seconds take bits 0-5, minutes 6-11, hours 12-16, days 17-21, months 22-25 and years since
    // 2000 bits 26-31. 2024-03-05 06:07:08 packs to 0x60CA61C8. Nothing is masked, so a value
    // outside its range spills into the next field. Larger numbers are later moments, so packed
    // times compare directly.
    return (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

// Calling this again refills the gift cell even if the gift was taken, but balance and worn
// cosmetics keep their current values.
std::vector<native::WorldPacket> RealmMall::entryFrames(std::uint32_t ownId)
{
    std::vector<native::WorldPacket> frames;
    std::vector<std::uint8_t> balance;
    U32(balance, balance_);
    balance.push_back(0);
    frames.push_back({0x2601, balance});
    std::vector<std::uint8_t> time;
    U32(time, NowPacked());
    frames.push_back({0x0114, time});
    frames.push_back(Owned(owned_, 0));
    frames.push_back(Worn(ownId, worn_));
    std::vector<std::uint8_t> blessing{0};
    U32(blessing, 40);
    frames.push_back({0x020F, blessing});
    // A gift from Brin: a potion in the first cell.
    giftCell_ = {25, 1, 3};
    std::vector<std::uint8_t> gift;
    Name21(gift, "Brin");
    Name21(gift, "DEMO-POTION");
    // The cell's three bytes are type, id and count, the order in which the take request hands
    // them to placeInBag.
    gift.insert(gift.end(), {1, 0, giftCell_[0], giftCell_[1], giftCell_[2]});
    frames.push_back({0x2604, gift});
    return frames;
}

// An empty optional means the opcode is not the mall's and the caller may try elsewhere. An empty
// vector means the request was the mall's but gets no reply.
std::optional<std::vector<native::WorldPacket>> RealmMall::answer(const native::WorldPacket& request,
                                                                  RealmInventory& inventory, std::uint32_t ownId,
                                                                  std::vector<std::string>& events)
{
    const std::vector<std::uint8_t>& p = request.payload;
    // Takes the first cell with count 0 in groups 1 to 5, 24 slots each, and skips cells the
    // inventory does not have. It never adds to an existing stack. The item is written at once, so
    // call it only when nothing but a full bag can still refuse the request.
    const auto placeInBag = [&inventory](std::uint8_t type, std::uint8_t id,
                                         std::uint8_t count) -> std::optional<std::pair<std::uint8_t, std::uint8_t>>
    {
        for (std::uint8_t group = 1; group < 6; ++group)
            for (std::uint8_t slot = 0; slot < 24; ++slot)
                if (RealmInventoryItem* cell = inventory.cell(group, slot); cell && cell->count == 0)
                {
                    *cell = {type, id, count, 0, {}, {}};
                    return std::pair{group, slot};
                }
        return std::nullopt;
    };
    switch (request.opcode)
    {
    case 0x2602:
    {
        const std::string code = Field21(p, 0);
        events.push_back("mall-purchase " + code);
        std::uint8_t status = 0;
        const auto found = Products().find(code);
        if (code.size() > 3 && code.compare(code.size() - 3, 2, "-R") == 0)
            status = static_cast<std::uint8_t>(code.back() - '0');
        else if (found == Products().end())
            status = 100;
        else if (balance_ < found->second.price)
            status = 2;
        if (status != 0)
            return std::vector<native::WorldPacket>{{0x2602, {status}}};
        // The cell is found before the price is taken, so a full bag answers 101 and leaves the
        // balance alone.
        const std::optional<std::pair<std::uint8_t, std::uint8_t>> place =
            placeInBag(found->second.type, found->second.id, 1);
        if (!place)
            return std::vector<native::WorldPacket>{{0x2602, {101}}};
        // From the starting 5000, a DEMO-POTION at 50 leaves 4950, and the reply carries that new
        // balance.
        balance_ -= found->second.price;
        std::vector<std::uint8_t> reply{0};
        U32(reply, balance_);
        Name21(reply, code);
        U32(reply, NowPacked());
        U32(reply, found->second.price);
        reply.push_back(1);
        reply.insert(reply.end(), {place->first, place->second, found->second.type, found->second.id, 1});
        U32(reply, 0);
        U32(reply, 0);
        return std::vector<native::WorldPacket>{{0x2602, reply}};
    }
    case 0x2603:
    {
        const std::string code = Field21(p, 0);
        const std::string to = Field21(p, 21);
        events.push_back("mall-gift " + code + " " + to);
        const auto found = Products().find(code);
        // The first failing test decides the status: unknown code 2, then no usable recipient 1,
        // then too little balance 10. An unknown code sent to Nobody therefore answers 2.
        std::uint8_t status = 0;
        if (found == Products().end())
            status = 2;
        else if (to.empty() || to == "Nobody")
            status = 1;
        else if (balance_ < found->second.price)
            status = 10;
        if (status != 0)
            return std::vector<native::WorldPacket>{{0x2603, {status}}};
        // Only the balance changes. The gift is for someone else, so neither the inventory nor
        // this character's own gift cell is touched.
        balance_ -= found->second.price;
        std::vector<std::uint8_t> reply{0};
        Name21(reply, to);
        U32(reply, balance_);
        Name21(reply, code);
        U32(reply, NowPacked());
        U32(reply, found->second.price);
        return std::vector<native::WorldPacket>{{0x2603, reply}};
    }
    case 0x2605:
    {
        events.push_back("mall-balance");
        std::vector<std::uint8_t> reply;
        U32(reply, balance_);
        return std::vector<native::WorldPacket>{{0x2605, reply}};
    }
    case 0x2607:
    {
        // An empty payload becomes cell 255, which the test for cell 0 then refuses.
        const std::uint8_t cell = p.empty() ? 255 : p[0];
        events.push_back("mall-take " + std::to_string(cell));
        // Type 0 marks the gift cell as empty, so a second take is refused. A refusal names group
        // 0, which placeInBag never returns, so it differs from a success.
        if (cell != 0 || giftCell_[0] == 0)
            return std::vector<native::WorldPacket>{{0x2607, {cell, 0, 0}}};
        const std::optional<std::pair<std::uint8_t, std::uint8_t>> place =
            placeInBag(giftCell_[0], giftCell_[1], giftCell_[2]);
        if (!place)
            return std::vector<native::WorldPacket>{{0x2607, {cell, 0, 0}}};
        // Emptied only once the item is in the bag; with a full bag the gift stays and can be
        // asked for again.
        giftCell_ = {};
        std::vector<std::uint8_t> reply{cell, place->first, place->second};
        U32(reply, 0);
        U32(reply, 0);
        U32(reply, 0);
        return std::vector<native::WorldPacket>{{0x2607, reply}};
    }
    case 0x2612:
        events.push_back("mall-open");
        return std::vector<native::WorldPacket>{{0x2612, {0}}};
    case 0xFE03:
    {
        if (p.size() < 3)
            return std::vector<native::WorldPacket>{};
        const std::uint8_t kind = p[0];
        const auto id = static_cast<std::uint16_t>(p[1] | p[2] << 8);
        events.push_back("cosmetic " + std::to_string(kind) + " " + std::to_string(id));
        std::uint8_t status = 0;
        // Id 0 needs no ownership, as it takes a cosmetic off. An id not owned gives status 3 and
        // leaves the worn set as it was, even for kind 2, which otherwise clears all four slots.
        if (id != 0 && owned_.count(id) == 0)
            status = 3;
        else if (kind == 2)
            worn_ = {0, 0, 0, 0};
        else
        {
            // Kinds 0 and 1 use the slot of the same number, kind 4 uses slot 3 and the remaining
            // kinds share slot 2.
            const std::size_t slot = kind == 0 ? 0 : kind == 1 ? 1 : kind == 4 ? 3 : 2;
            worn_[slot] = id;
        }
        // Both frames go out after a refusal too, so the client gets the set that really applies.
        // The status travels in the owned frame.
        return std::vector<native::WorldPacket>{Worn(ownId, worn_), Owned(owned_, status)};
    }
    default: return std::nullopt;
    }
}

} // namespace realm
