#include "client/data/tables/excel_sheet.h"

#include "tools/fixtures/table_text_writers.h"

#include <benchmark/benchmark.h>

namespace
{

// A sheet the size of the larger original tables: a title, the column names, and rows of
// eight numeric cells.
std::vector<std::uint8_t> LargeSheet(int rows)
{
    fixtures::SheetXml sheet;
    sheet.rows.push_back({{"title"}});
    sheet.rows.push_back({{"Type"}, {"TypeID"}, {"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}});
    for (int r = 0; r < rows; ++r)
    {
        std::vector<fixtures::SheetCell> row;
        for (int c = 0; c < 8; ++c)
            row.push_back({std::to_string(r * 8 + c)});
        sheet.rows.push_back(std::move(row));
    }
    const std::string text = fixtures::WriteSheetXml(sheet);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void BM_LoadExcelSheet(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = LargeSheet(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(native::LoadExcelSheet(bytes, 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadExcelSheet)->Arg(1000)->Arg(20000);

void BM_IntCell(benchmark::State& state)
{
    const native::ExcelSheet sheet = native::LoadExcelSheet(LargeSheet(1000), 1);
    std::int32_t value = 0;
    std::int32_t row = 3;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sheet.intCell(row, "TypeID", value));
        row = row == 1002 ? 3 : row + 1;
    }
}
BENCHMARK(BM_IntCell);

} // namespace
