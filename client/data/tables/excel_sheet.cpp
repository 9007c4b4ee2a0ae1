/*
 * Reads one worksheet of a SpreadsheetML file into an ExcelSheet and answers typed cell lookups on
 * it. LoadExcelSheet normalises the bytes, then XmlReader walks the markup once and reports start
 * tags, texts and end tags with their depth to SheetBuilder, which stores the texts of the chosen
 * worksheet. Only after the whole document has parsed is row 2 turned into the column header. The
 * cell readers then go through ExcelSheet::cell, which finds a column by its lower-cased name. The
 * reader's string views point into the markup, so that buffer must outlive the parse, while the
 * sheet keeps its own strings.
 */
#include "client/data/tables/excel_sheet.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace native
{
namespace
{

// Also bounds the recursion between parseMarkup and parseElement; an element at depth 256 makes
// the whole document fail.
constexpr std::int32_t kMaxDepth = 255; // 256 nested element levels, top level at depth 0
// The row and column counts come from the file's attributes, so these caps limit what a large
// declared number can allocate.
constexpr std::int32_t kMaxRows = 65536;
constexpr std::int32_t kMaxColumns = 1024;
constexpr std::string_view kExcelNamespace = "urn:schemas-microsoft-com:office:excel";

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Space and tab to carriage return, as the C library's number readers skip them.
bool IsNumberSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The colon is not in this set, so a prefixed name such as "ss:Index" is read as one name and
// compared with its prefix.
bool IsNameEnd(char c)
{
    switch (c)
    {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '/':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

// Splits the code point into six-bit groups behind a lead byte: 0xE9 becomes C3 A9. Four bytes are
// enough because ReadCharacterReference rejects values above 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t value)
{
    if (value < 0x80)
    {
        out.push_back(static_cast<char>(value));
    }
    else if (value < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
    else if (value <= 0xFFFF)
    {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A numeric reference at raw[at] ("&#..."); on success the code point and the index behind ";".
bool ReadCharacterReference(std::string_view raw, std::size_t at, std::uint32_t& value, std::size_t& next)
{
    // Skips "&#". For "&#x41;" at index 0 the digits start at 3, ";" is at 5, the value is 4 * 16
    // + 1 = 65 and next becomes 6.
    std::size_t pos = at + 2;
    int base = 10;
    if (pos < raw.size() && (raw[pos] == 'x' || raw[pos] == 'X'))
    {
        base = 16;
        ++pos;
    }
    // Fails when there is no ";" or no digit before it; value and next are written only on
    // success, so the caller can then keep the text as it is.
    const std::size_t end = raw.find(';', pos);
    if (end == std::string_view::npos || end == pos)
        return false;
    std::uint32_t v = 0;
    for (std::size_t i = pos; i < end; ++i)
    {
        const int digit =
            base == 16 ? HexDigit(raw[i]) : (raw[i] >= '0' && raw[i] <= '9' ? raw[i] - '0' : -1);
        if (digit < 0)
            return false;
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        // Checked after each digit, so the product on the next round cannot overflow 32 bits
        // however many digits follow.
        if (v > 0x10FFFF)
            return false;
    }
    value = v;
    next = end + 1;
    return true;
}

// Decodes in a single pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string UnescapeXmlText(std::string_view raw)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size())
    {
        if (raw[i] != '&')
        {
            out.push_back(raw[i++]);
            continue;
        }
        bool replaced = false;
        for (const auto& [reference, byte] : kNamed)
        {
            if (raw.substr(i, reference.size()) == reference)
            {
                out.push_back(byte);
                i += reference.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        std::uint32_t value = 0;
        std::size_t next = 0;
        if (raw.substr(i, 2) == "&#" && ReadCharacterReference(raw, i, value, next))
        {
            AppendUtf8(out, value);
            i = next;
            continue;
        }
        // An "&" that starts no known reference is kept literally and the characters after it are
        // copied as ordinary text, so a bad reference does not make the sheet fail.
        out.push_back('&');
        ++i;
    }
    return out;
}

// Attribute numbers: optional blanks and sign, digits capped at 2^31, clamped to i32.
std::int32_t ClampedInteger(std::string_view text, bool& digits)
{
    std::size_t i = 0;
    while (i < text.size() && IsNumberSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits = true;
        // The cap is one above the largest i32 so that -2147483648 stays reachable. It is applied
        // at each digit, which keeps the 64-bit product from overflowing: "3000000000" stops at
        // 2147483648 and is returned as 2147483647.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 2147483648LL);
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, 2147483647LL));
}

// Both views point into the markup being parsed and are valid only as long as that buffer.
struct RawAttribute
{
    std::string_view name;
    std::string_view raw; // as written, references not yet decoded
};

// Matches the name exactly, including case and prefix. The pointer leads into the vector and must
// not be kept once the list changes.
const std::string_view* FindRaw(const std::vector<RawAttribute>& attributes, std::string_view name)
{
    for (const RawAttribute& attribute : attributes)
        if (attribute.name == name)
            return &attribute.raw;
    return nullptr;
}

// A missing attribute gives nothing, which callers can tell apart from one written with an empty
// value.
std::optional<std::string> DecodedAttribute(const std::vector<RawAttribute>& attributes, std::string_view name)
{
    const std::string_view* raw = FindRaw(attributes, name);
    if (raw == nullptr)
        return std::nullopt;
    return UnescapeXmlText(*raw);
}

// Changes only A to Z, independent of the locale, so the bytes of multi-byte UTF-8 characters stay
// intact.
std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Builds the sheet while the reader walks the document, so that no tree of the whole file is
// ever held: only the chosen worksheet's rows are kept. The chosen path is the first top-level
// Workbook, its Nth Worksheet, that worksheet's first Table, the Table's Rows, their Cells,
// and each Cell's first Data, whose first child gives the cell's text when it is text.
class SheetBuilder
{
  public:
    SheetBuilder(ExcelSheet& sheet, std::int32_t worksheetNumber) : sheet_(sheet), wanted_(worksheetNumber) {}

    bool tableFound() const { return tableFound_; }

    // An element at `depth` (0 for the top level) whose start tag was read.
    void open(std::int32_t depth, std::string_view name, const std::vector<RawAttribute>& attributes)
    {
        // An element counts only when its parent is the deepest open element of the chosen path.
        // Anything inside a skipped element is deeper than level_ and is ignored, whatever its
        // name.
        if (depth != level_)
            return;
        switch (level_)
        {
        case kTop:
            if (name == "Workbook" && !workbookFound_)
            {
                workbookFound_ = true;
                const std::optional<std::string> excel = DecodedAttribute(attributes, "xmlns:x");
                excelNamespace_ = excel && *excel == kExcelNamespace;
                level_ = kInWorkbook;
            }
            break;
        case kInWorkbook:
            // Worksheets are counted in document order, and the count matches the wanted number
            // once. A number of 0 or less selects none, so no table is found.
            if (name == "Worksheet" && wanted_ > 0 && ++worksheetsSeen_ == wanted_)
                level_ = kInWorksheet;
            break;
        case kInWorksheet:
            if (name == "Table" && !tableFound_)
                openTable(attributes);
            break;
        case kInTable:
            // Row elements fill the presized rows in document order, and those beyond the declared
            // count are skipped. The vector is not resized after openTable, which keeps row_
            // valid.
            if (name == "Row" && rowsTaken_ < sheet_.rows.size())
            {
                row_ = &sheet_.rows[rowsTaken_++];
                cells_ = 0;
                level_ = kInRow;
            }
            break;
        case kInRow:
            if (!rowFull() && name == "Cell")
                openCell(attributes);
            break;
        case kInCell:
            if (name == "Data" && !dataFound_)
            {
                dataFound_ = true;
                dataHasChild_ = false;
                level_ = kInData;
            }
            break;
        case kInData:
            // An element that comes first inside Data uses up the place of the first child, so
            // text after it is not taken and the cell stays empty.
            dataHasChild_ = true;
            break;
        default:
            break;
        }
    }

    // Text (decoded on demand) or a CDATA section inside an element at depth - 1.
    void text(std::int32_t depth, std::string_view raw, bool cdata)
    {
        // Text directly inside Data, an element at depth 5, arrives with depth 6, which equals
        // kInData. Only the first such run is kept: "a<!-- -->b" gives "a".
        if (level_ != kInData || depth != kInData || dataHasChild_)
            return;
        dataHasChild_ = true;
        // openCell has already appended the cell's empty text, so back() exists here; CDATA is
        // stored without decoding references.
        row_->back() = cdata ? std::string(raw) : UnescapeXmlText(raw);
    }

    void close(std::int32_t depth)
    {
        // Only the end of an element that raised the level lowers it again. Closing a skipped Row
        // at depth 3 while level_ is 3 changes nothing.
        if (level_ == depth + 1)
            level_ = depth;
    }

  private:
    // The levels of the chosen path: how many of its elements are open.
    static constexpr std::int32_t kTop = 0;
    static constexpr std::int32_t kInWorkbook = 1;
    static constexpr std::int32_t kInWorksheet = 2;
    static constexpr std::int32_t kInTable = 3;
    static constexpr std::int32_t kInRow = 4;
    static constexpr std::int32_t kInCell = 5;
    static constexpr std::int32_t kInData = 6;

    // Keeps the declared counts in the sheet as read and applies the caps only to its own limits:
    // 70000 declared rows leave rowCount at 70000 but allocate 65536. A missing column count
    // leaves the limit at 0, so no cell is taken.
    void openTable(const std::vector<RawAttribute>& attributes)
    {
        tableFound_ = true;
        level_ = kInTable;
        bool digits = false;
        if (const std::optional<std::string> columns = DecodedAttribute(attributes, "ss:ExpandedColumnCount"))
            sheet_.columnCount = ClampedInteger(*columns, digits);
        if (const std::optional<std::string> rows = DecodedAttribute(attributes, "ss:ExpandedRowCount"))
            sheet_.rowCount = ClampedInteger(*rows, digits);
        columnLimit_ = std::min(sheet_.columnCount, kMaxColumns);
        const std::int32_t rowLimit = std::min(sheet_.rowCount, kMaxRows);
        // Without the expected xmlns:x value on Workbook the rows stay empty, yet the table still
        // counts as found.
        if (excelNamespace_ && rowLimit > 0)
            sheet_.rows.resize(static_cast<std::size_t>(rowLimit));
    }

    // A row never holds more texts than the column cap, also when ss:Index jumps back; once
    // full, the rest of the row is left out (only a taken cell changes what this says).
    bool rowFull() const
    {
        // Two limits are needed because cells_ follows the column position while row_->size()
        // counts the stored texts, and the two part when ss:Index jumps back.
        return cells_ >= columnLimit_ || row_->size() >= static_cast<std::size_t>(kMaxColumns);
    }

    void openCell(const std::vector<RawAttribute>& attributes)
    {
        if (const std::optional<std::string> index = DecodedAttribute(attributes, "ss:Index"))
        {
            bool digits = false;
            std::int32_t v = ClampedInteger(*index, digits);
            // An index without digits or below 2 is ignored, and the cell simply follows the
            // previous one.
            if (digits && v >= 2)
            {
                v = std::min(v, kMaxColumns);
                // Pads skipped columns with empty texts. After one cell, ss:Index 4 grows the row
                // to 3 texts, and the append below then puts this cell at position 4. Stopping one
                // short of the cap leaves room for that append.
                if (cells_ < v - 1)
                    row_->resize(std::min(row_->size() + static_cast<std::size_t>(v - 1 - cells_),
                                          static_cast<std::size_t>(kMaxColumns - 1)));
                cells_ = v - 1;
            }
        }
        // Appended before any Data is seen, so a Cell without text still holds its place and later
        // cells keep their columns.
        row_->emplace_back();
        ++cells_;
        dataFound_ = false;
        level_ = kInCell;
    }

    ExcelSheet& sheet_;
    const std::int32_t wanted_;
    // Equals the depth at which the next element of the path is expected, which is why open can
    // compare the two directly.
    std::int32_t level_ = kTop;
    bool workbookFound_ = false;
    bool excelNamespace_ = false;
    std::int32_t worksheetsSeen_ = 0;
    bool tableFound_ = false;
    std::int32_t columnLimit_ = 0;
    std::size_t rowsTaken_ = 0;
    // Points into sheet_.rows without owning it; set when a Row is taken and used only at the
    // levels below it.
    std::vector<std::string>* row_ = nullptr;
    // Column number of the last cell taken in the current row, not the number of stored texts.
    std::int32_t cells_ = 0;
    bool dataFound_ = false;
    bool dataHasChild_ = false;
};

// A recursive reader with one shared cursor, pos_. Each parse method leaves the cursor behind what
// it read, and a false result is passed up through every level and rejects the whole document, so
// nothing has to be restored on failure.
class XmlReader
{
  public:
    XmlReader(std::string_view text, std::size_t start, SheetBuilder& builder)
        : builder_(builder), text_(text), pos_(start)
    {
    }

    bool parseDocument()
    {
        // Allows several top-level items, such as a declaration, comments and elements, but any
        // text between them other than blanks fails. Empty input succeeds here and is turned away
        // later because no table was found.
        for (;;)
        {
            skipSpace();
            if (pos_ >= text_.size())
                return true;
            if (text_[pos_] != '<' || !parseMarkup(0))
                return false;
        }
    }

  private:
    // The cursor may stand at the end of the text but not past it, since substr throws beyond the
    // end.
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

    void skipSpace()
    {
        while (pos_ < text_.size() && IsXmlSpace(text_[pos_]))
            ++pos_;
    }

    // Gives an empty view when the cursor is already on an ending character; callers treat that as
    // a syntax error.
    std::string_view readName()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsNameEnd(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // Markup at `depth`: an element there is at that depth, a text inside the parent.
    bool parseMarkup(std::int32_t depth)
    {
        // Comments and CDATA must be tested before the general "<!" case below, which would end
        // them at their first ">". Comments are not reported to the builder, so they do not count
        // as a first child.
        if (startsWith("<!--"))
        {
            // Searched from the comment's "<", as the game's files were written against.
            const std::size_t end = text_.find("-->", pos_);
            if (end == std::string_view::npos)
                return false;
            // In "<!-->" the match begins at offset 2, so these five characters already form a
            // complete comment.
            pos_ = end + 3;
            return true;
        }
        if (startsWith("<![CDATA["))
        {
            // Nine is the length of "<![CDATA[". The search starts behind it, and the content is
            // passed on as written.
            const std::size_t begin = pos_ + 9;
            const std::size_t end = text_.find("]]>", begin);
            if (end == std::string_view::npos)
                return false;
            builder_.text(depth, text_.substr(begin, end - begin), true);
            pos_ = end + 3;
            return true;
        }
        if (startsWith("<?") || startsWith("<!"))
        {
            const std::size_t end = text_.find('>', pos_);
            if (end == std::string_view::npos)
                return false;
            pos_ = end + 1;
            return true;
        }
        return parseElement(depth);
    }

    bool parseElement(std::int32_t depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++pos_; // "<"
        const std::string_view name = readName();
        if (name.empty())
            return false;

        // One list for every start tag: the reader holds no more than the tag being read.
        attributes_.clear();
        for (;;)
        {
            skipSpace();
            if (pos_ >= text_.size())
                return false;
            if (startsWith("/>"))
            {
                pos_ += 2;
                builder_.open(depth, name, attributes_);
                // An empty element gets both calls, so the builder's level returns to where it was
                // just as with a separate end tag.
                builder_.close(depth);
                return true;
            }
            if (text_[pos_] == '>')
            {
                ++pos_;
                break;
            }
            const std::string_view attribute = readName();
            if (attribute.empty())
                return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '=')
                return false;
            ++pos_;
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                return false;
            // The value ends at the same kind of quote that opened it, so the other quote and ">"
            // may appear inside.
            const std::size_t close = text_.find(text_[pos_], pos_ + 1);
            if (close == std::string_view::npos)
                return false;
            // A repeated attribute name in one tag fails the whole document.
            if (FindRaw(attributes_, attribute) != nullptr)
                return false;
            attributes_.push_back({attribute, text_.substr(pos_ + 1, close - pos_ - 1)});
            pos_ = close + 1;
        }
        // The builder has to read the attributes during this call, because the first child's start
        // tag clears the shared list. The name is a view into the markup and stays usable for the
        // end tag check.
        builder_.open(depth, name, attributes_);

        while (pos_ < text_.size())
        {
            if (text_[pos_] != '<')
            {
                const std::size_t end = text_.find('<', pos_);
                if (end == std::string_view::npos)
                    return false;
                const std::string_view run = text_.substr(pos_, end - pos_);
                // Runs of blanks alone, such as indentation, are dropped and do not count as a
                // first child; a run with any other character is passed on with its blanks intact.
                if (std::any_of(run.begin(), run.end(), [](char c) { return !IsXmlSpace(c); }))
                    builder_.text(depth + 1, run, false);
                pos_ = end;
            }
            else if (startsWith("</"))
            {
                pos_ += 2;
                const std::string_view closing = readName();
                skipSpace();
                // The end tag must repeat the start tag's name exactly, with nothing but blanks
                // before ">".
                if (closing != name || pos_ >= text_.size() || text_[pos_] != '>')
                    return false;
                ++pos_;
                builder_.close(depth);
                return true;
            }
            else if (!parseMarkup(depth + 1))
            {
                return false;
            }
        }
        // The text ended before this element was closed.
        return false;
    }

    SheetBuilder& builder_;
    std::string_view text_;
    std::size_t pos_;
    std::vector<RawAttribute> attributes_;
};

// Created once on first use and kept for the life of the process. With it strtod_l takes "." as
// the decimal point whatever locale the process has set.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Values beyond the float range become infinities rather than undefined conversions.
float NarrowToFloat(double value)
{
    // A NaN fails both comparisons and passes through the cast unchanged.
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

ExcelSheet LoadExcelSheet(std::span<const std::uint8_t> bytes, std::int32_t worksheetNumber)
{
    // Returns early because the data pointer of an empty span may be null and must not reach
    // memchr.
    if (bytes.empty())
        return {};

    // The markup ends at the first zero byte; line ends are folded to line feeds (a copy is
    // made only when the file has carriage returns).
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    const std::size_t length = zero == nullptr ? bytes.size() : static_cast<std::size_t>(zero - bytes.data());
    std::string_view markup(reinterpret_cast<const char*>(bytes.data()), length);
    std::string folded;
    if (markup.find('\r') != std::string_view::npos)
    {
        folded.reserve(markup.size());
        for (std::size_t i = 0; i < markup.size(); ++i)
        {
            if (markup[i] == '\r')
            {
                folded.push_back('\n');
                // A CR LF pair becomes one line feed and a lone CR also becomes one: "a\r\nb\rc"
                // gives "a\nb\nc".
                if (i + 1 < markup.size() && markup[i + 1] == '\n')
                    ++i;
            }
            else
            {
                folded.push_back(markup[i]);
            }
        }
        // From here the view points into folded, which therefore has to live until parsing is
        // done.
        markup = folded;
    }
    // Skips a UTF-8 byte order mark, which would otherwise count as text before the first element
    // and fail the document.
    const std::size_t start = markup.starts_with("\xEF\xBB\xBF") ? 3 : 0;

    ExcelSheet sheet;
    SheetBuilder builder(sheet, worksheetNumber);
    XmlReader reader(markup, start, builder);
    // A document that does not parse to its end, or has no such table, gives no sheet.
    if (!reader.parseDocument() || !builder.tableFound())
        return {};

    const std::int32_t columnLimit = std::min(sheet.columnCount, kMaxColumns);
    if (columnLimit > 0 && sheet.rows.size() >= 2)
    {
        const std::vector<std::string>& names = sheet.rows[1];
        for (std::int32_t i = 1; i <= columnLimit; ++i)
        {
            // The header ends at the first empty or absent name: with "ID", "Name", "", "X" only
            // columns 1 and 2 can be looked up.
            if (names.size() < static_cast<std::size_t>(i) || names[i - 1].empty())
                break;
            // When two names differ only in case or not at all, the later column replaces the
            // earlier one.
            sheet.header[LowerAscii(names[i - 1])] = i;
        }
    }
    // A sheet with fewer than two rows is still valid, but its header is empty and every lookup by
    // name fails.
    sheet.valid = true;
    return sheet;
}

// Has three outcomes: known false for an unknown column, known true with null for a row or cell
// that is not there, and otherwise a pointer into rows. Padding added for skipped columns counts
// as present and empty. The pointer lasts only while rows is unchanged.
const std::string* ExcelSheet::cell(std::int32_t row, std::string_view column, bool& known) const
{
    const auto found = header.find(LowerAscii(column));
    known = found != header.end();
    if (!known)
        return nullptr;
    const std::int32_t number = found->second;
    if (row < 1 || number < 1 || rows.size() < static_cast<std::size_t>(row))
        return nullptr;
    const std::vector<std::string>& texts = rows[static_cast<std::size_t>(row) - 1];
    if (texts.size() < static_cast<std::size_t>(number))
        return nullptr;
    return &texts[static_cast<std::size_t>(number) - 1];
}

bool ExcelSheet::intCell(std::int32_t row, std::string_view column, std::int32_t& out) const
{
    bool known = false;
    const std::string* text = cell(row, column, known);
    if (!known)
        return false;
    // Set before the null test, so a known column with an absent cell gives 0, while an unknown
    // column leaves the caller's default in place.
    out = 0;
    if (text == nullptr)
        return false;
    std::size_t i = 0;
    while (i < text->size() && IsNumberSpace((*text)[i]))
        ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == '+' || (*text)[i] == '-'))
        negative = (*text)[i++] == '-';
    // The magnitude saturates at the signed 64-bit limits; the table keeps its low 32 bits.
    const std::uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i)
    {
        const std::uint64_t digit = static_cast<std::uint64_t>((*text)[i] - '0');
        // Dividing the limit instead of multiplying the magnitude tests for overflow without
        // causing one; once at the limit the value stays there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const std::uint64_t value = negative ? 0 - magnitude : magnitude;
    // Keeps the low 32 bits instead of clamping as ClampedInteger does: "4294967297" reads as 1,
    // and "99999999999999999999" saturates at 2^63 - 1 and reads as -1.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
}

bool ExcelSheet::floatCell(std::int32_t row, std::string_view column, float& out) const
{
    bool known = false;
    const std::string* text = cell(row, column, known);
    if (!known)
        return false;
    out = 0.0f;
    if (text == nullptr)
        return false;
    // No end pointer is taken, so text after the number is ignored and text without a number gives
    // 0; both still return true.
    out = NarrowToFloat(strtod_l(text->c_str(), nullptr, CLocale()));
    return true;
}

bool ExcelSheet::textCell(std::int32_t row, std::string_view column, std::string& out) const
{
    bool known = false;
    const std::string* text = cell(row, column, known);
    if (!known)
        return false;
    // Cleared before the null test so that an absent cell does not leave the caller's old text
    // behind.
    out.clear();
    if (text == nullptr)
        return false;
    out = *text;
    return true;
}

} // namespace native
