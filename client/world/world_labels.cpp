/*
 * Reads label lines and writes their names into a world's boxes. ReadWorldLabelLines tells the two
 * forms apart by the first byte that is not white space and returns UTF-16 lines for either.
 * ApplyWorldLabels then converts each line to game text, takes the index in front and the name
 * behind the first tab, and fills in the matching box. Lines that match no box are passed over,
 * whereas errors in a cooked document are thrown.
 */
#include "client/world/world_labels.h"

#include "client/data/cooked/cooked_json.h"
#include "client/foundation/game_text.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

std::u16string StrictUtf8Line(const std::string& text)
{
    if (text.empty())
    {
        // Handled first because an empty result from the conversion below means that it failed.
        return {};
    }
    std::u16string wide = platform::MultiByteToWideChar(platform::kCpUtf8, platform::kMbErrInvalidChars, text);
    if (wide.empty())
    {
        throw std::runtime_error("Cooked world label line is not valid UTF-8");
    }
    return wide;
}

// The index as the C format "%d" reads it: leading white space, a sign, digits; 0 when there
// is no number. Out-of-range values saturate (they index no box either way).
std::int64_t LeadingIndex(const std::string& line)
{
    const char* start = line.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start)
    {
        return 0;
    }
    return value;
}

} // namespace

std::vector<std::u16string> ReadWorldLabelsJsonLines(const nlohmann::json& document)
{
    const nlohmann::json& lines = document.at("lines");
    std::vector<std::u16string> result;
    const auto add = [&](const nlohmann::json& element) {
        result.push_back(StrictUtf8Line(element.get<std::string>()));
    };
    // Null gives no lines, an array or object gives one per element, and a single string counts as
    // one line. A missing "lines" key or an element that is not a string throws.
    if (lines.is_null())
    {
        return result;
    }
    if (lines.is_structured())
    {
        for (const nlohmann::json& element : lines)
        {
            add(element);
        }
    }
    else
    {
        add(lines);
    }
    return result;
}

std::vector<std::u16string> ReadWorldLabelsDocument(std::string_view text, const std::string& format)
{
    return ReadWorldLabelsJsonLines(CheckCookedJsonHeader(text, format));
}

std::vector<std::u16string> ReadWorldLabelLines(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes)
    {
        if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')
        {
            continue;
        }
        if (byte == '{')
        {
            return ReadWorldLabelsDocument(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kWorldLabelsFormat);
        }
        // The first other byte settles it: without a leading '{' the data is read as UTF-16.
        break;
    }
    std::vector<std::u16string> lines;
    if (bytes.size() < 4)
    {
        return lines;
    }
    std::u16string line;
    // Starts behind the first two bytes, the place of the byte order mark, without looking at
    // them. Units are little-endian, and an odd last byte is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == u'\n')
        {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before it is used
            // again.
            line.clear();
        }
        else
        {
            line += unit;
        }
    }
    // Keeps a last line that has no line feed, without adding an empty one when the text ends with
    // a line feed.
    if (!line.empty())
    {
        lines.push_back(std::move(line));
    }
    return lines;
}

void ApplyWorldLabels(std::span<const std::uint8_t> bytes, std::vector<WorldNamedBox>& boxes)
{
    for (const std::u16string& wide : ReadWorldLabelLines(bytes))
    {
        const std::string line = WideToGameText(wide);
        const std::int64_t index = LeadingIndex(line);
        const std::size_t tab = line.find('\t');
        // For "3\tGate" this is "Gate", meant for box 3. Later tabs stay in the name, and a line
        // without a tab gives an empty one.
        std::string text = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (index < 0 || static_cast<std::uint64_t>(index) >= boxes.size())
        {
            continue;
        }
        WorldNamedBox& box = boxes[static_cast<std::size_t>(index)];
        if (box.value != 0)
        {
            continue;
        }
        // If several lines carry the same index, the last one wins.
        box.name = std::move(text);
        box.flag = 1;
    }
}

} // namespace native
