/*
 * Decodes the cooked emblem list and the cooked tactics zones into plain records. Both readers
 * verify the header against a four-character kind and a container tag before they touch a field,
 * then refuse a missing list and copy the values out. Bad input ends in an exception, so a caller
 * never receives a half-filled result.
 */
#include "client/data/cooked/cooked_emblems_zones.h"

#include "client/data/cooked/cooked_emblems_zones_generated.h"
#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_verify.h"

#include <stdexcept>

namespace native
{
namespace
{

// One name record of the original emblem list layout.
constexpr std::size_t kEmblemNameRecordSize = 0x104;

} // namespace

EmblemList ReadCookedEmblems(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root = VerifyCookedHeader<cooked::CookedEmblems>(buffer.view(), CookedFourCc("EMBL"), "NEMB");
    EmblemList list;
    list.count = root->count();
    if (root->names() == nullptr)
    {
        RaiseCookedMissing("names");
    }
    list.names.reserve(root->names()->size());
    for (const cooked::CookedName* name : *root->names())
    {
        list.names.push_back(CookedBytesToString(name->name()));
    }
    // The sign is tested first because casting a negative count to size_t would give a huge limit.
    // A negative count therefore allows no names at all. Fewer names than the count are accepted:
    // 3 names with a count of 5 pass.
    const bool tooMany =
        list.count < 0 ? !list.names.empty() : list.names.size() > static_cast<std::size_t>(list.count);
    if (tooMany)
    {
        throw std::runtime_error("Cooked emblem list holds more names than its count");
    }
    for (const std::string& name : list.names)
    {
        // The limit is 260 bytes, and a name of exactly 260 passes because no terminator is
        // demanded. A NUL inside the name is refused at any length.
        if (name.size() > kEmblemNameRecordSize || name.find('\0') != std::string::npos)
        {
            throw std::runtime_error("Cooked emblem name does not fit its 0x104-byte record");
        }
    }
    return list;
}

std::vector<TacticsZone> ReadCookedTacticsZones(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedTacticsZones>(buffer.view(), CookedFourCc("ZONE"), "NZON");
    if (root->zones() == nullptr)
    {
        RaiseCookedMissing("tactics zones");
    }
    std::vector<TacticsZone> zones;
    zones.reserve(root->zones()->size());
    for (const cooked::CookedTacticsZone* zone : *root->zones())
    {
        TacticsZone record;
        record.bounded = zone->attr5();
        record.byte1 = zone->attr3();
        record.byte2 = zone->attr4();
        if (zone->corners() == nullptr)
        {
            RaiseCookedMissing("tactics zone corners");
        }
        if (zone->corners()->size() != record.corners.size())
        {
            throw std::runtime_error("Cooked tactics zone needs 4 corners");
        }
        // Get(i) stays in range only because the corner count was matched to the record's size
        // above.
        for (flatbuffers::uoffset_t i = 0; i < record.corners.size(); ++i)
        {
            const cooked::CookedVec3* corner = zone->corners()->Get(i);
            record.corners[i] = {corner->x(), corner->y(), corner->z()};
        }
        record.low = CookedBitsToFloat(zone->attr1());
        record.high = CookedBitsToFloat(zone->attr6());
        record.mapId = static_cast<std::uint16_t>(zone->attr0());
        zones.push_back(record);
    }
    return zones;
}

} // namespace native
