/*
 * Measures how fast native::LoadExcelSheet parses a generated sheet and how fast intCell looks up
 * a number in a loaded one. The load benchmark first checks that the reader and a small libxml2
 * SAX parser find the same number of rows, then times both over the same bytes for the same number
 * of iterations. The SAX callbacks share one SaxRows through the context pointer, so the
 * comparison includes building row and cell strings and not just scanning markup.
 */
#include "client/data/tables/excel_sheet.h"

#include "tools/fixtures/table_text_writers.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// A sheet the size of the larger original tables: a title, the column names, and rows of
// eight numeric cells.
std::vector<std::uint8_t> LargeSheet(int rows)
{
    fixtures::SheetXml sheet;
    sheet.rows.push_back({{"title"}});
    sheet.rows.push_back({{"Type"}, {"TypeID"}, {"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}});
    // Cell values count on across rows: data row 0 holds 0 to 7, row 1 holds 8 to 15, so the texts
    // differ and grow longer as the sheet does.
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

// The yardstick: libxml2's SAX parser building the same rows of texts (each Data element's
// text into its row), with nothing else of the reader's rules.
struct SaxRows
{
    std::vector<std::vector<std::string>> rows;
    bool inData = false;
};

void SaxStart(void* context, const xmlChar* name, const xmlChar**)
{
    auto* rows = static_cast<SaxRows*>(context);
    const char* n = reinterpret_cast<const char*>(name);
    if (std::strcmp(n, "Row") == 0)
        rows->rows.emplace_back();
    else if (std::strcmp(n, "Cell") == 0 && !rows->rows.empty())
        rows->rows.back().emplace_back();
    else if (std::strcmp(n, "Data") == 0)
        rows->inData = true;
}

void SaxEnd(void* context, const xmlChar* name)
{
    if (std::strcmp(reinterpret_cast<const char*>(name), "Data") == 0)
        static_cast<SaxRows*>(context)->inData = false;
}

// Text is appended because a SAX parser may deliver one element's text in several pieces. The
// checks on rows and cells keep back() off an empty vector.
void SaxCharacters(void* context, const xmlChar* text, int length)
{
    auto* rows = static_cast<SaxRows*>(context);
    if (rows->inData && !rows->rows.empty() && !rows->rows.back().empty())
        rows->rows.back().back().append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::size_t SaxRowCount(const std::vector<std::uint8_t>& bytes)
{
    // Zero-initialising leaves the SAX2 marker unset, so libxml2 calls the plain startElement and
    // endElement callbacks with unsplit names.
    xmlSAXHandler handler{};
    handler.startElement = SaxStart;
    handler.endElement = SaxEnd;
    handler.characters = SaxCharacters;
    SaxRows rows;
    if (xmlSAXUserParseMemory(&handler, &rows, reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int>(bytes.size())) != 0)
        throw std::runtime_error("libxml2 refused the sheet");
    return rows.rows.size();
}

// The reader next to libxml2's SAX parser on the same sheet in the same run; "ratio" is ours
// over libxml2's rate.
void BM_LoadExcelSheet(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = LargeSheet(static_cast<int>(state.range(0)));
    if (SaxRowCount(bytes) != native::LoadExcelSheet(bytes, 1).rows.size())
        throw std::runtime_error("libxml2 and the reader disagree on the rows");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(native::LoadExcelSheet(bytes, 1));
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    // Runs after the benchmark loop, so its time stays out of the reported one; state.iterations()
    // then holds the finished count.
    for (std::int64_t i = 0; i < state.iterations(); ++i)
        benchmark::DoNotOptimize(SaxRowCount(bytes));
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    // Both times cover equal work, so dividing them inverts into a ratio of rates: 2 s for libxml2
    // against 1 s here gives 2.
    state.counters["ratio"] = benchmark::Counter(floor / ours);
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
        // Rows count from 1 with the title and names first, so the 1000 data rows are 3 to 1002,
        // and the lookup cycles through them.
        row = row == 1002 ? 3 : row + 1;
    }
}
BENCHMARK(BM_IntCell);

} // namespace
