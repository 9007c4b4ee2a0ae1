/*
 * Turns preset text into a table of 24 rows, one for each pair of four modes and six classes.
 * ParseStatPresets looks at the first character that is not blank: an opening brace sends the text
 * to the strict JSON reader, which throws at a wrong shape or value, and anything else goes to the
 * lenient line reader, which skips what it does not know. Both fill the same kind of table, and
 * PresetRow reads it with a range check.
 */
#include "client/features/character/stat_presets.h"

#include "client/data/cooked/cooked_json.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace native
{

namespace
{

// The position in this list is the mode number and the position in the next one the class number,
// so reordering either moves rows in the table.
constexpr std::array<std::string_view, 4> kModeNames{"EASY", "NORMAL", "HARD", "ULTI"};
constexpr std::array<std::string_view, 6> kClassKeys{"ATTACK_FIGHTER", "DEFENSE_FIGHTER", "PATROL_ROGUE",
                                                     "SHOOT_ROGUE",    "ATTACK_MAGE",     "DEFENSE_MAGE"};

template <std::size_t N>
std::optional<std::size_t> IndexOf(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return i;
    return std::nullopt;
}

} // namespace

std::string TrimText(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The cast keeps bytes above 127 from reaching isspace as negative values, for which its
    // behaviour is undefined.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

StatPresetRow ParsePresetValues(std::string_view value)
{
    StatPresetRow row{};
    std::size_t field = 0;
    std::size_t start = 0;
    while (field < row.size())
    {
        const std::size_t comma = value.find(',', start);
        const std::string text =
            TrimText(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // As strtoul reads it: leading digits (a sign wraps), no digits give 0.
        if (!text.empty())
            row[field] = static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 10) & 0xFFFFu);
        // An empty field still counts: "1,,2" gives 1, 0, 2. Values after the sixth are not read,
        // and missing ones stay 0.
        ++field;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return row;
}

StatPresetTable ParseCookedStatPresets(std::string_view text)
{
    const nlohmann::json document = CheckCookedJsonHeader(text, kCookedStatPresetFormat);
    const nlohmann::json& rows = document.at("presets");
    if (!rows.is_array() || rows.size() != 24)
        throw std::runtime_error("Cooked AutoStat_Mode needs 24 preset rows");
    StatPresetTable table{};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const nlohmann::json& row = rows[i];
        if (!row.is_array() || row.size() != table[i].size())
            throw std::runtime_error("Cooked AutoStat_Mode preset rows hold six fields");
        for (std::size_t field = 0; field < table[i].size(); ++field)
        {
            // Whole numbers only: a fraction or a huge number has no 16-bit value to convert to.
            const nlohmann::json& value = row[field];
            // The type is tested first, so get runs only on a number without sign or fraction. The
            // range is tested at 64 bits, before narrowing could turn 65536 into 0.
            if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFu)
                throw std::runtime_error("Cooked AutoStat_Mode preset fields are whole numbers from 0 to 65535");
            table[i][field] = static_cast<std::uint16_t>(value.get<std::uint64_t>());
        }
    }
    return table;
}

StatPresetTable ParseStatPresets(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '{')
        return ParseCookedStatPresets(text);
    StatPresetTable table{};
    std::optional<std::size_t> mode;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = text.find('\n', start);
        const std::string line =
            TrimText(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // After the last line start becomes size + 1, which ends the loop; a last line without a
        // line break is still read.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2)
        {
            // An unknown section clears the mode, so its rows are skipped instead of landing in
            // the section before it.
            mode = IndexOf(kModeNames, std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!mode || equals == std::string::npos)
            continue;
        const std::optional<std::size_t> classIndex = IndexOf(kClassKeys, TrimText(line.substr(0, equals)));
        if (!classIndex)
            continue;
        table[*mode * 6 + *classIndex] = ParsePresetValues(std::string_view(line).substr(equals + 1));
    }
    return table;
}

std::optional<StatPresetRow> PresetRow(const StatPresetTable& table, std::uint8_t mode, std::uint8_t classIndex)
{
    // Both limits are needed: mode 0 with class 6 would otherwise give index 6, which is the first
    // class of NORMAL.
    if (mode > 3 || classIndex > 5)
        return std::nullopt;
    return table[mode * 6u + classIndex];
}

} // namespace native
