/*
 * Pins down what LoadExcelSheet accepts and what the resulting sheet's getters return. Tests build
 * input either as a SheetXml passed through WriteSheetXml, for ordinary sheets, or as hand-written
 * markup, for forms where the exact bytes matter. Load turns the text into bytes and picks a
 * worksheet, and the assertions then look at the raw rows and header or go through intCell,
 * floatCell and textCell. Rows and columns given to or stored by the sheet count from 1, while the
 * rows vector is indexed from 0.
 */
#include "client/data/tables/excel_sheet.h"

#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using fixtures::SheetCell;
using fixtures::SheetXml;
using native::ExcelSheet;
using native::LoadExcelSheet;
using tables_test::Bytes;

// The byte buffer ends with this call, so the returned sheet has to hold its own texts. Worksheets
// are numbered from 1.
ExcelSheet Load(const std::string& text, std::int32_t worksheet = 1)
{
    const std::vector<std::uint8_t> bytes = Bytes(text);
    return LoadExcelSheet(bytes, worksheet);
}

// A title row, the column names, then data rows, the way the game's sheets are laid out.
SheetXml ItemSheet()
{
    SheetXml sheet;
    // Cell data is written as markup, hence the escaped ampersand, which the reader is expected to
    // turn back into a plain one.
    sheet.rows = {{{"Item options"}},
                  {{"Type"}, {"TypeID"}, {"CriticalHitDamage"}, {"Name"}},
                  {{"3"}, {"12"}, {"40"}, {"Sword &amp; shield"}},
                  {{"4"}, {"7"}, {"-15"}, {"Bow"}}};
    return sheet;
}

// Wraps a Table element's inner markup in a workbook with the Excel namespace.
std::string Workbook(const std::string& tableInner, const std::string& tableAttributes = "")
{
    return "<Workbook xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><Worksheet><Table" +
           tableAttributes + ">" + tableInner + "</Table></Worksheet></Workbook>";
}

// Puts the given cell at row 3, column "Col", below a title row and a name row. The declared
// counts of 3 and 1 are needed because the reader sizes the sheet by them.
std::string OneCell(const std::string& cellMarkup)
{
    return Workbook("<Row><Cell><Data>Title</Data></Cell></Row><Row><Cell><Data>Col</Data></Cell></Row>"
                    "<Row>" +
                        cellMarkup + "</Row>",
                    " ss:ExpandedRowCount=\"3\" ss:ExpandedColumnCount=\"1\"");
}

TEST(ExcelSheet, ReadsTypedCellsByRowAndColumnName)
{
    const ExcelSheet sheet = Load(fixtures::WriteSheetXml(ItemSheet()));
    ASSERT_TRUE(sheet.valid);
    EXPECT_EQ(sheet.rowCount, 4);
    EXPECT_EQ(sheet.columnCount, 4);
    ASSERT_EQ(sheet.rows.size(), 4u);
    // Header keys are in lower case and map to a column number from 1, so the third name gives 3.
    EXPECT_EQ(sheet.header.at("criticalhitdamage"), 3);

    // Starting from 99 shows that the getter really wrote the value.
    std::int32_t value = 99;
    EXPECT_TRUE(sheet.intCell(3, "TYPEID", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(sheet.intCell(4, "criticalhitdamage", value));
    EXPECT_EQ(value, -15);
    float number = 0;
    EXPECT_TRUE(sheet.floatCell(3, "Type", number));
    EXPECT_FLOAT_EQ(number, 3.0f);
    std::string text;
    EXPECT_TRUE(sheet.textCell(3, "name", text));
    EXPECT_EQ(text, "Sword & shield");
}

TEST(ExcelSheet, PrologByteOrderMarkAndLineEndsDoNotChangeTheSheet)
{
    const ExcelSheet plain = Load(fixtures::WriteSheetXml(
        []
        {
            SheetXml sheet = ItemSheet();
            sheet.prolog = false;
            return sheet;
        }()));
    // Each variant also carries a byte order mark and keeps the prolog, so one comparison with the
    // plain sheet covers the three differences together.
    for (const std::string lineEnd : {"\n", "\r\n", "\r"})
    {
        SheetXml variant = ItemSheet();
        variant.byteOrderMark = true;
        variant.lineEnd = lineEnd;
        const ExcelSheet sheet = Load(fixtures::WriteSheetXml(variant));
        ASSERT_TRUE(sheet.valid);
        EXPECT_EQ(sheet.rows, plain.rows);
        EXPECT_EQ(sheet.header, plain.header);
    }
}

TEST(ExcelSheet, CellIndexPadsTheRowWithEmptyTexts)
{
    SheetXml sheet;
    // The second member of a cell is its ss:Index. In the last row "1" takes column 1, "9" jumps
    // to column 3 and leaves an empty text in column 2, and "x" with index 1 simply goes to the
    // next free column, 4.
    sheet.rows = {{{"t"}}, {{"a"}, {"b"}, {"c"}, {"d"}}, {{"7", 4}}, {{"1"}, {"9", 3}, {"x", 1}}};
    const ExcelSheet read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_EQ(read.rows[2], (std::vector<std::string>{"", "", "", "7"}));
    // ss:Index below 2 is ignored.
    EXPECT_EQ(read.rows[3], (std::vector<std::string>{"1", "", "9", "x"}));
    std::int32_t value = 0;
    EXPECT_TRUE(read.intCell(3, "D", value));
    EXPECT_EQ(value, 7);
}

TEST(ExcelSheet, DecodesReferencesAndKeepsWhatItCannotDecode)
{
    // References that do not decode stay as written: 1114112 is 0x110000, one past the last code
    // point 0x10FFFF, and a missing semicolon or a stray letter among the digits has the same
    // effect. Blank-only text becomes empty, but blanks around other text, or inside CDATA, are
    // kept. Data that opens with a child element reads as empty, even with text after it.
    const struct
    {
        std::string data;
        std::string expected;
    } cases[] = {
        {"a&amp;b&#x41;&#66;", "a&bAB"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#1114112;", "&#1114112;"},
        {"&#x10FFFF;&#xe9;&#X20AC;", "\xF4\x8F\xBF\xBF\xC3\xA9\xE2\x82\xAC"},
        {"&foo;", "&foo;"},
        {"&amp", "&amp"},
        {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
        {"<![CDATA[a&amp;<b>]]>", "a&amp;<b>"},
        {"<![CDATA[  ]]>", "  "},
        {"   ", ""},
        {"  7 ", "  7 "},
        {"<B>bold</B> tail", ""},
    };
    for (const auto& c : cases)
    {
        const ExcelSheet sheet = Load(OneCell("<Cell><Data>" + c.data + "</Data></Cell>"));
        ASSERT_TRUE(sheet.valid) << c.data;
        std::string text;
        EXPECT_TRUE(sheet.textCell(3, "col", text)) << c.data;
        EXPECT_EQ(text, c.expected) << c.data;
    }
    // The text keeps its blanks, and the number conversion skips the leading ones and stops at the
    // trailing one.
    const ExcelSheet spaced = Load(OneCell("<Cell><Data>  7 </Data></Cell>"));
    std::int32_t value = 0;
    EXPECT_TRUE(spaced.intCell(3, "Col", value));
    EXPECT_EQ(value, 7);
    // A cell without Data, or with an empty one, reads as the empty text.
    for (const std::string cell : {"<Cell/>", "<Cell><Data/></Cell>", "<Cell><Data></Data></Cell>"})
    {
        // A non-empty start value shows that the getter clears the output and does not merely
        // leave it alone.
        std::string text = "x";
        EXPECT_TRUE(Load(OneCell(cell)).textCell(3, "col", text)) << cell;
        EXPECT_EQ(text, "") << cell;
    }
}

TEST(ExcelSheet, DeclaredRowCountDecidesTheRows)
{
    SheetXml sheet = ItemSheet();
    // Three rows remain while ten are declared, so indices 3 to 9 must exist as empty rows.
    sheet.rows.pop_back();
    sheet.rowCount = "10";
    ExcelSheet read = Load(fixtures::WriteSheetXml(sheet));
    ASSERT_EQ(read.rows.size(), 10u);
    for (std::size_t r = 3; r < 10; ++r)
        EXPECT_TRUE(read.rows[r].empty());

    // One above the 32-bit maximum: the count saturates at 2147483647, while the rows actually
    // created stop at 65536.
    sheet.rowCount = "2147483648";
    read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_EQ(read.rowCount, 2147483647);
    EXPECT_EQ(read.rows.size(), 65536u);

    // A negative count is kept as read and creates no rows, yet the sheet still counts as valid.
    sheet.rowCount = "-5";
    read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_TRUE(read.valid);
    EXPECT_EQ(read.rowCount, -5);
    EXPECT_TRUE(read.rows.empty());

    // The declared count cuts off the third row. "Type" is still a known column, so the failed
    // lookup writes 0 over the 5.
    sheet.rowCount = "2";
    read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_EQ(read.rows.size(), 2u);
    std::int32_t value = 5;
    EXPECT_FALSE(read.intCell(3, "Type", value));
    EXPECT_EQ(value, 0);
}

TEST(ExcelSheet, ColumnCountLimitsCellsAndHeader)
{
    SheetXml sheet = ItemSheet();
    // Two of the four columns survive, in the data rows and in the header alike, so the later
    // names cannot be looked up at all.
    sheet.columnCount = "2";
    ExcelSheet read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_EQ(read.rows[2], (std::vector<std::string>{"3", "12"}));
    EXPECT_EQ(read.header.size(), 2u);

    sheet.columnCount = "0";
    read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_TRUE(read.valid);
    EXPECT_TRUE(read.header.empty());
    EXPECT_TRUE(read.rows[2].empty());
}

TEST(ExcelSheet, HeaderKeysAreLowerCaseAndStopAtTheFirstEmptyName)
{
    SheetXml sheet;
    sheet.rows = {
        {{"t"}}, {{"Id"}, {"Name"}, {"x"}, {"y"}, {"NAME"}}, {{"1"}, {"two"}, {"3"}, {"4"}, {"five"}}};
    ExcelSheet read = Load(fixtures::WriteSheetXml(sheet));
    // "Name" and "NAME" fold to the same key, and the later column wins: the lookup yields "five"
    // from column 5, not "two" from column 2.
    for (const std::string column : {"name", "NAME", "nAmE"})
    {
        std::string text;
        EXPECT_TRUE(read.textCell(3, column, text));
        EXPECT_EQ(text, "five");
    }

    // With the third name empty the header ends after two entries, so "y" and "NAME" are lost
    // although they have text, and "name" points to column 2 again.
    sheet.rows[1][2].data = "";
    read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_EQ(read.header, (std::map<std::string, std::int32_t>{{"id", 1}, {"name", 2}}));
}

TEST(ExcelSheet, WorkbookWithoutExcelNamespaceKeepsCountsButNoRows)
{
    SheetXml sheet = ItemSheet();
    sheet.excelNamespace = false;
    const ExcelSheet read = Load(fixtures::WriteSheetXml(sheet));
    EXPECT_TRUE(read.valid);
    EXPECT_EQ(read.rowCount, 4);
    EXPECT_TRUE(read.rows.empty());
    // The output keeps its 3, as it does for an unknown column; a known column in an absent row
    // would have set it to 0.
    std::int32_t value = 3;
    EXPECT_FALSE(read.intCell(3, "Type", value));
    EXPECT_EQ(value, 3);
}

TEST(ExcelSheet, GettersReportAbsentCells)
{
    const ExcelSheet sheet = Load(fixtures::WriteSheetXml(ItemSheet()));
    std::int32_t value = 42;
    EXPECT_FALSE(sheet.intCell(3, "Missing", value));
    EXPECT_EQ(value, 42) << "an unknown column leaves the output untouched";
    // Rows 0 and -1 lie before the first row and 5 after the last. Row 1 exists but holds only the
    // title, so it has no second cell. With the column known, each case fails and writes 0.
    for (std::int32_t row : {0, -1, 5, 1})
    {
        value = 42;
        EXPECT_FALSE(sheet.intCell(row, "TypeID", value)) << row;
        EXPECT_EQ(value, 0) << row;
    }
    std::string text = "x";
    EXPECT_FALSE(sheet.textCell(1, "Name", text));
    EXPECT_EQ(text, "");
}

TEST(ExcelSheet, NumberCellsFollowTheCLibraryRules)
{
    // Integers are read as 64-bit and then cut to the low 32 bits: 4294967297 is 2^32 + 1 and
    // gives 1. Beyond 64 bits the value saturates first, so the largest one leaves all low bits
    // set, -1, and the smallest leaves 0. The integer reader stops at the "e" of "1e3", while the
    // float reader takes the exponent.
    const struct
    {
        std::string text;
        std::int32_t integer;
        float number;
    } cases[] = {
        {"12abc", 12, 12.0f},
        {"abc", 0, 0.0f},
        {"1e3", 1, 1000.0f},
        {" \t+8", 8, 8.0f},
        {"-2.75", -2, -2.75f},
        {"4294967297", 1, 4294967297.0f},
        {"99999999999999999999999", -1, 1e23f},
        {"-99999999999999999999999", 0, -1e23f},
        {"1e999", 1, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
    {
        const ExcelSheet sheet = Load(OneCell("<Cell><Data>" + c.text + "</Data></Cell>"));
        std::int32_t integer = 77;
        float number = 77;
        EXPECT_TRUE(sheet.intCell(3, "col", integer)) << c.text;
        EXPECT_EQ(integer, c.integer) << c.text;
        EXPECT_TRUE(sheet.floatCell(3, "col", number)) << c.text;
        EXPECT_FLOAT_EQ(number, c.number) << c.text;
    }
}

TEST(ExcelSheet, DamagedDocumentsGiveASheetThatIsNotValid)
{
    // The undamaged text must load first; otherwise the cases derived from it would fail for some
    // unrelated reason and prove nothing.
    const std::string good = OneCell("<Cell><Data>1</Data></Cell>");
    ASSERT_TRUE(Load(good).valid);
    // The string with a zero byte needs its explicit length of 22, since construction from the
    // literal alone would stop at that byte.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty input", ""},
        {"blank input", "  \n "},
        {"text at the top level", "x" + good},
        {"space before the name", "< Workbook></Workbook>"},
        {"cut-off closing tag", good.substr(0, good.size() - 1)},
        {"missing closing tag", "<Workbook><Worksheet><Table></Table></Worksheet>"},
        {"mismatched closing tag", "<Workbook><Worksheet></Table></Workbook>"},
        {"unterminated comment", "<!-- note" + good},
        {"unterminated CDATA", "<Workbook><![CDATA[x</Workbook>"},
        {"unterminated declaration", "<?xml version=\"1.0\""},
        {"repeated attribute", "<Workbook a=\"1\" a=\"2\"></Workbook>"},
        {"missing equals sign", "<Workbook a \"1\"></Workbook>"},
        {"unquoted value", "<Workbook a=1></Workbook>"},
        {"unterminated value", "<Workbook a=\"1></Workbook>"},
        {"empty attribute name", "<Workbook =\"1\"></Workbook>"},
        {"zero byte inside the markup", std::string("<Workbook>\0</Workbook>", 22)},
        {"no Workbook", "<Book><Worksheet><Table/></Worksheet></Book>"},
        {"no Worksheet", "<Workbook></Workbook>"},
        {"no Table", "<Workbook><Worksheet><Rows/></Worksheet></Workbook>"},
        {"prefixed Workbook", "<ss:Workbook><Worksheet><Table/></Worksheet></ss:Workbook>"},
    };
    for (const auto& c : cases)
    {
        const ExcelSheet sheet = Load(c.text);
        EXPECT_FALSE(sheet.valid) << c.what;
        EXPECT_TRUE(sheet.rows.empty()) << c.what;
        EXPECT_TRUE(sheet.header.empty()) << c.what;
    }
    // The document has a single worksheet, so both 2 and 0 are out of range.
    EXPECT_FALSE(Load(good, 2).valid);
    EXPECT_FALSE(Load(good, 0).valid);
}

TEST(ExcelSheet, AcceptedMarkupForms)
{
    // In "<!-->" the dashes of the opening also serve as those of the end mark. The zero byte
    // comes after the closed Workbook here, so what follows it does not matter; the length 57 is
    // 52 bytes of markup, the zero byte and "junk".
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"space before the closing bracket", "<Workbook><Worksheet><Table></Table ></Worksheet></Workbook >"},
        {"comments and a DOCTYPE",
         "<!DOCTYPE x><!-- a --><Workbook><!----><Worksheet><Table/></Worksheet></Workbook>"},
        {"apostrophes and spaced equals", "<Workbook a = 'x\"y'><Worksheet><Table/></Worksheet></Workbook>"},
        {"comment end searched from its start", "<!--><Workbook><Worksheet><Table/></Worksheet></Workbook>"},
        {"second Workbook ignored", "<Workbook><Worksheet><Table/></Worksheet></Workbook><Workbook/>"},
        {"zero byte after the markup",
         std::string("<Workbook><Worksheet><Table/></Worksheet></Workbook>\0junk", 57)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Load(c.text).valid) << c.what;
}

TEST(ExcelSheet, NestingIsLimitedTo256Levels)
{
    // Workbook and Worksheet are the first two levels, so the loops add levels - 2 elements: 254
    // of them for 256. The Table closes itself beforehand and adds no depth to the chain.
    const auto nested = [](int levels)
    {
        std::string text = "<Workbook><Worksheet><Table/>";
        for (int i = 2; i < levels; ++i)
            text += "<a>";
        for (int i = 2; i < levels; ++i)
            text += "</a>";
        return text + "</Worksheet></Workbook>";
    };
    EXPECT_TRUE(Load(nested(256)).valid);
    EXPECT_FALSE(Load(nested(257)).valid);
}

TEST(ExcelSheet, PicksTheRequestedWorksheet)
{
    // The row counts 1 and 7 tell which worksheet was read. The Other element between them must
    // not be counted as one.
    const std::string text = "<Workbook xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                             "<Worksheet><Table ss:ExpandedRowCount=\"1\"/></Worksheet><Other/>"
                             "<Worksheet><Table ss:ExpandedRowCount=\"7\"/></Worksheet></Workbook>";
    EXPECT_EQ(Load(text, 1).rowCount, 1);
    EXPECT_EQ(Load(text, 2).rowCount, 7);
    EXPECT_FALSE(Load(text, 3).valid);
}

// ss:Index jumping back and forth must not grow a row past the column cap.
TEST(ExcelSheet, RowsNeverExceedTheColumnCap)
{
    std::string cells;
    // Each pair goes forward to column 1000 and then asks for column 2, so padding anew for every
    // jump would grow the row far beyond its declared 1024 columns.
    for (int i = 0; i < 200; ++i)
        cells += "<Cell ss:Index=\"1000\"><Data>x</Data></Cell><Cell ss:Index=\"2\"><Data>y</Data></Cell>";
    const ExcelSheet sheet = Load(
        Workbook("<Row>" + cells + "</Row>", " ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1024\""));
    ASSERT_TRUE(sheet.valid);
    EXPECT_LE(sheet.rows[0].size(), 1024u);
    // Index 999 is column 1000, the target of the first jump, so the cap must not cost a cell that
    // fits.
    EXPECT_EQ(sheet.rows[0][999], "x");
}

} // namespace
