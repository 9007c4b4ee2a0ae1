// Fuzz targets for the original text tables: Excel XML sheets, INI text, PRU and map layouts.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/tables/character_name_words.h"
#include "client/data/tables/excel_sheet.h"
#include "client/data/tables/ini_text.h"
#include "client/data/tables/map_layouts.h"
#include "client/data/tables/pru_data.h"

#include <algorithm>
#include <limits>

namespace fuzz
{

// Input: a byte choosing the worksheet number, then the workbook.
void FuzzExcelSheet(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const std::int32_t worksheet = static_cast<std::int8_t>(input[0]) % 4;
    input = input.subspan(1);
    const native::ExcelSheet sheet = native::LoadExcelSheet(input, worksheet);
    if (!sheet.valid)
    {
        return;
    }
    // Cell look-ups with the header's own names, rows inside and outside the table.
    std::int32_t number = 0;
    float real = 0.0f;
    std::string text;
    for (const auto& [column, index] : sheet.header)
    {
        (void)index;
        // Rows around the written row count, which may be any 32-bit number.
        const std::int64_t last = sheet.rowCount;
        for (std::int64_t wide :
             {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, last - 1, last, last + 1})
        {
            const auto row = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                wide, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
            (void)sheet.intCell(row, column, number);
            (void)sheet.floatCell(row, column, real);
            (void)sheet.textCell(row, column, text);
        }
    }
}

void FuzzIniText(std::span<const std::uint8_t> input)
{
    (void)native::LooksLikeJsonObject(input);
    const native::IniSections sections = native::ParseIniText(AsText(input));
    for (const auto& [name, keys] : sections.sections)
    {
        for (const auto& [key, value] : keys)
        {
            (void)value;
            (void)sections.intValue(name, key);
            (void)sections.highestIndexedKey(name, key.substr(0, key.size() / 2));
        }
    }
}

void FuzzPruData(std::span<const std::uint8_t> input)
{
    (void)native::LoadPruData(input);
}

// The same file as the chat's word filter too, applied to the text form of the input.
void FuzzCharacterNameWords(std::span<const std::uint8_t> input)
{
    (void)native::ReadCharacterNameWordList(input);
    try
    {
        const native::WordFilter filter = native::LoadFilterText(input);
        const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
        for (bool names : {false, true})
            for (bool replace : {false, true})
                (void)native::ApplyWordFilter(filter, text, names, replace);
    }
    catch (const std::runtime_error&)
    {
    }
}

// Input: a byte choosing the layout, then the table.
void FuzzMapLayouts(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const bool dungeon = (input[0] & 1) != 0;
    input = input.subspan(1);
    if (dungeon)
    {
        (void)native::LoadDungeonMinimapEntries(input);
    }
    else
    {
        (void)native::LoadWorldMapRegions(input);
    }
}

} // namespace fuzz
