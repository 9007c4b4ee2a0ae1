#pragma once
// One worksheet of an Excel 2003 XML (SpreadsheetML) file, read by a small reader of our own
// that accepts the subset of XML the game's sheets use. Bad content never throws: the sheet
// is then marked not valid and every cell read fails.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

class ExcelSheet
{
  public:
    std::int32_t rowCount = 0;    // the Table's ss:ExpandedRowCount as written
    std::int32_t columnCount = 0; // the Table's ss:ExpandedColumnCount as written
    // Worksheet row r (1-based) is rows[r - 1]; cell texts are decoded, never trimmed.
    std::vector<std::vector<std::string>> rows;
    // Lower-cased column name of row 2 -> 1-based column number.
    std::map<std::string, std::int32_t> header;
    bool valid = false;

    // Column names are matched in any case. False when the column is unknown (out untouched)
    // or the cell is absent (out set to 0 or empty). A text that is not a number reads as 0.
    bool intCell(std::int32_t row, std::string_view column, std::int32_t& out) const;
    bool floatCell(std::int32_t row, std::string_view column, float& out) const;
    bool textCell(std::int32_t row, std::string_view column, std::string& out) const;

  private:
    const std::string* cell(std::int32_t row, std::string_view column, bool& known) const;
};

// Reads worksheet number worksheetNumber (1-based) of the whole file's bytes.
ExcelSheet LoadExcelSheet(std::span<const std::uint8_t> bytes, std::int32_t worksheetNumber);

} // namespace native
