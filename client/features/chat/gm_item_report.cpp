/*
 * Builds the text a GM reads about one item definition by picking values out of its raw bytes at
 * fixed offsets. A small reader turns offsets into little-endian numbers, and the report goes
 * through them in display order, putting message-table labels beside the values and leaving out
 * many fields that are zero. The item's type decides which fields apply, since the same offsets
 * mean different things for different kinds. The random-item test stands apart and looks at the
 * stored name alone.
 */
#include "client/features/chat/gm_item_report.h"

#include "client/features/chat/chat_commands.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_tooltip.h"

#include <vector>

namespace native
{
namespace
{

constexpr std::uint8_t kSocketKind = 30;

// Little-endian reads of the definition bytes; what lies past the end reads as zero.
class DefinitionBytes
{
public:
    explicit DefinitionBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::uint8_t u8(std::size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
    }
    std::uint32_t u32(std::size_t offset) const
    {
        // Bytes 78 56 34 12 read as 0x12345678. The upper half is widened before the shift, so it
        // moves within an unsigned 32-bit value and not a signed int.
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }

private:
    // Held by reference, so the vector must outlive the reader.
    const std::vector<std::uint8_t>& bytes_;
};

} // namespace

bool IsRandomItemDefinition(const ItemRecord& record)
{
    // front() is undefined on an empty string, so the empty test has to come first.
    return !record.nameText.empty() && record.nameText.front() == '*';
}

std::string FormatItemReport(std::uint8_t type, const ItemRecord& record, const MessageTable* messages)
{
    const auto label = [messages](std::uint32_t id) { return ChatCommandWord(messages, id); };
    const DefinitionBytes b(record.rawRecord);
    const std::uint8_t kind = ItemKindOfType(type);
    std::string text;
    if (kind == kSocketKind)
    {
        text += label(5181) + ": ";
        if (b.u8(4) != 0 || b.u8(5) != 0)
            text += label(5182) + " ";
        for (std::uint32_t i = 0; i < 8; ++i)
        {
            // Bytes 6 to 13 act as flags here: a non-zero byte 8 adds label 5185.
            if (b.u8(6 + i) != 0)
                text += label(5183 + i) + " ";
        }
    }
    else if (EquipSlotOfItemType(type) == kWeaponSlot)
    {
        const std::uint32_t low = b.u16(42);
        // A spread on top of the low value, not a maximum: 10 and 5 print as 10-15.
        const std::uint32_t spread = b.u16(44);
        text += FormatText(" %s:%u-%u ", label(5191).c_str(), low, low + spread);
        // Values 0 to 9 select labels 5192 to 5201; larger ones share 5201 with 9, so the label id
        // stays in that range.
        text += b.u8(36) < 10 ? label(5192 + b.u8(36)) : label(5201);
    }
    else if (const std::uint16_t defence = b.u16(46); defence != 0)
        text += FormatText(" %s:%u ", label(5202).c_str(), static_cast<unsigned>(defence));
    if (const std::uint8_t tier = b.u8(37); tier != 0)
    {
        TooltipServices services;
        services.message = label;
        text += TierText(tier, services) + " ";
    }
    if (kind != kSocketKind)
    {
        // Pairs of byte offset and label id; the order here is the order in the report.
        static constexpr std::pair<std::size_t, std::uint32_t> kValues[] = {
            {4, 5211}, {16, 5212}, {20, 5213}, {18, 5214}, {22, 5215}, {24, 5216}};
        for (const auto& [offset, id] : kValues)
        {
            if (const std::uint16_t value = b.u16(offset); value != 0)
                text += FormatText("%s:%u ", label(id).c_str(), static_cast<unsigned>(value));
        }
        if (const std::uint32_t value = b.u32(26); value != 0)
            text += FormatText("%s:%d ", label(5217).c_str(), static_cast<int>(value));
    }
    text += label(2001) + ":";
    // Value 2 joins the labels of 0 and 1, and 5 joins those of 3 and 4. Above 5 the heading
    // stands with nothing behind it.
    switch (b.u8(6))
    {
    case 0: text += label(5016); break;
    case 1: text += label(5017); break;
    case 2: text += label(5016) + "," + label(5017); break;
    case 3: text += label(5014); break;
    case 4: text += label(5015); break;
    case 5: text += label(5014) + "," + label(5015); break;
    default: break;
    }
    text += FormatText(" %s:", label(2002).c_str());
    static constexpr const char* kDifficulties[] = {"Easy", "Normal", "Hard", "Ultimate"};
    if (b.u8(13) < 4)
        text += kDifficulties[b.u8(13)];
    // Checked in a pass of its own so that the heading 2003 is left out when none of the six bytes
    // is set.
    bool anyJob = false;
    for (std::size_t k = 0; k < 6; ++k)
        anyJob = anyJob || b.u8(7 + k) != 0;
    if (anyJob)
    {
        text += FormatText(" %s:", label(2003).c_str());
        for (std::uint32_t k = 0; k < 6; ++k)
        {
            if (b.u8(7 + k) != 0)
                text += label(2004 + k);
        }
    }
    // the values are written as the signed numbers the format reads
    if (const std::uint32_t value = b.u32(70); value != 0)
        text += FormatText(" %s:%ld", label(5220).c_str(), static_cast<long>(static_cast<std::int32_t>(value)));
    if (const std::uint32_t value = b.u32(74); value != 0)
        text += FormatText(" %s:%ld", label(5219).c_str(), static_cast<long>(static_cast<std::int32_t>(value)));
    if (kind != kSocketKind)
    {
        text += ' ';
        text += record.descriptionText;
        if (!text.empty() && text.back() == '\n')
            text.back() = ' ';
    }
    if (const std::uint16_t value = b.u16(40); value != 0)
        text += FormatText(" %s:%u", label(5221).c_str(), static_cast<unsigned>(value));
    return text;
}

} // namespace native
