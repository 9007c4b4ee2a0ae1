/*
 * Converts three reward frames between payload bytes and structs, in both directions. The parsers
 * walk the payload through an ExactReader, which remembers a failed read instead of throwing, and
 * hand out their struct only when exact() holds at the end. The writers produce the same layout:
 * numbers low byte first and a one-byte count ahead of a list. The parsers do not look at the
 * opcode, so the caller must pick the one that fits the packet.
 */
#include "client/world/reward_frames.h"

#include "client/net/authoritative_inventory.h"

namespace native
{
namespace
{

// Reads fields in order; a read past the end marks the whole read as failed and yields 0.
class ExactReader
{
  public:
    explicit ExactReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint8_t u8()
    {
        if (at_ + 1 > bytes_.size())
        {
            failed_ = true;
            return 0;
        }
        return bytes_[at_++];
    }
    std::uint16_t u16()
    {
        // The low byte is read in a statement of its own, because the operands of | have no fixed
        // order of evaluation. Bytes 01 02 give 0x0201, which is 513.
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u32()
    {
        // The high half is widened before the shift; as a promoted int, a half of 0x8000 or more
        // would be shifted into the sign bit.
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }
    RewardItem item()
    {
        RewardItem r;
        // The four reads must keep the order in which PutItem writes the fields.
        r.type = u8();
        r.id = u8();
        r.count = u8();
        r.tier = u8();
        return r;
    }
    WheelPrize prize()
    {
        WheelPrize p;
        p.prizeId = u32();
        p.segment = u8();
        p.item = item();
        return p;
    }
    // Every field read and nothing left over.
    bool exact() const { return !failed_ && at_ == bytes_.size(); }

  private:
    // Held by reference, so the payload must outlive the reader; in the parsers below both last
    // for the one call.
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    // A failed read leaves at_ at the end of the payload, where the position alone would look like
    // a complete read. This flag tells the two apart.
    bool failed_ = false;
};

void PutItem(WorldPacket& packet, const RewardItem& item)
{
    packet.payload.insert(packet.payload.end(), {item.type, item.id, item.count, item.tier});
}

void PutPrize(WorldPacket& packet, const WheelPrize& prize)
{
    packet.appendU32(prize.prizeId);
    packet.payload.push_back(prize.segment);
    PutItem(packet, prize.item);
}

} // namespace

std::optional<WheelDefinition> ParseWheelDefinition(const WorldPacket& packet)
{
    ExactReader r(packet.payload);
    WheelDefinition out;
    out.spins = r.u16();
    const std::size_t segments = r.u8();
    // The count is checked before the loop, so a bad byte cannot ask for up to 255 entries. A
    // count within the limit on a payload that is too short yields zero items, which exact()
    // rejects at the end.
    if (segments > kWheelSegmentLimit)
        return std::nullopt;
    for (std::size_t i = 0; i < segments; ++i)
        out.segments.push_back(r.item());
    const std::size_t prizes = r.u8();
    if (prizes > kWheelPrizeLimit)
        return std::nullopt;
    for (std::size_t i = 0; i < prizes; ++i)
        out.unopenedPrizes.push_back(r.prize());
    if (!r.exact())
        return std::nullopt;
    return out;
}

std::optional<SpinResult> ParseSpinResult(const WorldPacket& packet)
{
    // The form has a fixed size of 16 bytes: nonce 4, code 1, prize 4 + 1 + 4, spins 2.
    ExactReader r(packet.payload);
    SpinResult out;
    out.nonce = r.u32();
    out.code = r.u8();
    out.prize = r.prize();
    out.spinsLeft = r.u16();
    if (!r.exact())
        return std::nullopt;
    return out;
}

std::optional<RewardDelivery> ParseRewardDelivery(const WorldPacket& packet)
{
    ExactReader r(packet.payload);
    RewardDelivery out;
    const std::size_t count = r.u8();
    if (count > kDeliveryItemLimit)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i)
    {
        // An item takes five bytes here, so a delivery of five items is 1 + 5 * 5 = 26 bytes long.
        r.u8(); // a byte the client has no use for
        out.items.push_back(r.item());
    }
    if (!r.exact())
        return std::nullopt;
    return out;
}

WorldPacket MakeWheelDefinitionFrame(const WheelDefinition& definition)
{
    WorldPacket packet{kOpcodeWheelDefinition, {}};
    // The limits are not checked on writing, so a frame the parser refuses can be built. The
    // counts are one byte each, so a list may hold at most 255 entries.
    packet.payload = {static_cast<std::uint8_t>(definition.spins & 0xFF),
                      static_cast<std::uint8_t>(definition.spins >> 8),
                      static_cast<std::uint8_t>(definition.segments.size())};
    for (const RewardItem& item : definition.segments)
        PutItem(packet, item);
    packet.payload.push_back(static_cast<std::uint8_t>(definition.unopenedPrizes.size()));
    for (const WheelPrize& prize : definition.unopenedPrizes)
        PutPrize(packet, prize);
    return packet;
}

WorldPacket MakeSpinResultFrame(const SpinResult& result)
{
    WorldPacket packet{kOpcodeSpinResult, {}};
    packet.appendU32(result.nonce);
    packet.payload.push_back(result.code);
    PutPrize(packet, result.prize);
    packet.payload.push_back(static_cast<std::uint8_t>(result.spinsLeft & 0xFF));
    packet.payload.push_back(static_cast<std::uint8_t>(result.spinsLeft >> 8));
    return packet;
}

WorldPacket MakeRewardDeliveryFrame(const RewardDelivery& delivery)
{
    WorldPacket packet{kOpcodeRewardDelivery, {static_cast<std::uint8_t>(delivery.items.size())}};
    for (const RewardItem& item : delivery.items)
    {
        // Fills the byte that ParseRewardDelivery skips; without it the fields of the items would
        // shift.
        packet.payload.push_back(0);
        PutItem(packet, item);
    }
    return packet;
}

} // namespace native
