/*
 * Turns UTF-16 text with one numbered, quoted message per line into a table from id to text, and
 * looks texts up in it. LoadMessageTable returns the cooked table if there is one; otherwise the
 * bytes from ReadMessageTableFile go to ParseMessageTableText, which joins them into 16-bit units,
 * cuts the text at line feeds and hands each line to ParseLine. ParseLine either stores one entry
 * or leaves the table as it was.
 */
#include "client/world/message_table.h"

#include "client/data/cooked/cooked_table.h"
#include "client/data/game_data.h"

#include <stdexcept>

namespace native
{
namespace
{

// Overwritten before release: the buffer held the whole text file of the client.
struct ZeroedBytes
{
    std::vector<std::uint8_t> bytes;
    ~ZeroedBytes()
    {
        // Writes through a volatile pointer have to be carried out; plain ones could be dropped,
        // as the memory is freed right after.
        volatile std::uint8_t* data = bytes.data();
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            data[i] = 0;
        }
    }
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

void ParseLine(std::u16string_view line, MessageTable& table)
{
    // Lines are cut at the line feed alone, so a CR LF file leaves the CR here, where an unclosed
    // quote would take it into the text.
    if (!line.empty() && line.back() == u'\r')
    {
        line.remove_suffix(1);
    }
    if (const std::size_t nul = line.find(u'\0'); nul != std::u16string_view::npos)
    {
        line = line.substr(0, nul);
    }
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at]))
    {
        ++at;
    }
    if (at == line.size() || line[at] < u'0' || line[at] > u'9')
    {
        return;
    }
    std::uint32_t id = 0;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9')
    {
        const std::uint32_t digit = line[at] - u'0';
        // Tests for overflow before multiplying. 4294967295 passes, since 429496729 is not above
        // (4294967295 - 5) / 10 = 429496729; for 4294967296 the limit is 429496728, and the whole
        // line is dropped.
        if (id > (0xFFFFFFFFu - digit) / 10)
        {
            return;
        }
        id = id * 10 + digit;
        ++at;
    }
    std::u16string text;
    // Whatever stands between the number and the first quote is passed over. A line without a
    // quote still stores its id, with an empty text.
    const std::size_t open = line.find(u'"', at);
    if (open != std::u16string_view::npos)
    {
        for (std::size_t i = open + 1; i < line.size(); ++i)
        {
            if (line[i] == u'"')
            {
                // A doubled quote stands for one quote character: 7 "a ""b"" c" stores a "b" c. A
                // single quote ends the text, and what follows it is ignored.
                if (i + 1 < line.size() && line[i + 1] == u'"')
                {
                    text += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            text += line[i];
        }
    }
    table.insert_or_assign(id, std::move(text));
}

} // namespace

MessageTable LoadMessageTable(const GameData& gameData)
{
    if (CookedTable cooked = LoadCookedMessageFile(gameData))
    {
        return ReadCookedMessages(*cooked);
    }
    ZeroedBytes file{ReadMessageTableFile(gameData)};
    return ParseMessageTableText(file.bytes);
}

std::vector<std::uint8_t> ReadMessageTableFile(const GameData& gameData)
{
    if (!gameData.exists(u"sysmsg-uni.txt"))
    {
        throw std::runtime_error("sysmsg-uni.txt Not Found!!! (data\\sysmsg-uni.txt)");
    }
    return gameData.read(u"sysmsg-uni.txt");
}

MessageTable ParseMessageTableText(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMessageTableMaxBytes)
    {
        throw std::runtime_error("sysmsg-uni.txt exceeds 16 MiB");
    }
    // The first two bytes are the byte-order mark and are skipped unseen.
    std::u16string text;
    // Below four bytes there is no complete unit after the mark, and with fewer than two the
    // subtraction in the reserve would wrap around to a huge size.
    if (bytes.size() > 3)
    {
        text.reserve((bytes.size() - 2) / 2);
        // Stops before an odd last byte, which is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        {
            text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        }
    }
    MessageTable table;
    const std::u16string_view all(text);
    std::size_t start = 0;
    while (start < all.size())
    {
        const std::size_t end = all.find(u'\n', start);
        const std::size_t stop = end == std::u16string_view::npos ? all.size() : end;
        ParseLine(all.substr(start, stop - start), table);
        // For a last line without a line feed, stop is the text's size, so start passes it and the
        // loop ends.
        start = stop + 1;
    }
    std::fill(text.begin(), text.end(), u'\0');
    return table;
}

std::u16string LookupMessageText(const MessageTable& table, std::uint32_t id)
{
    if (const auto it = table.find(id); it != table.end())
    {
        return it->second;
    }
    std::u16string text = u"GetMsg Error ";
    for (char c : std::to_string(id))
    {
        text += static_cast<char16_t>(c);
    }
    return text;
}

} // namespace native
