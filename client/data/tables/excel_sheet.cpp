#include "client/data/tables/excel_sheet.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace native
{
namespace
{

constexpr std::int32_t kMaxDepth = 255; // 256 nested element levels, top level at depth 0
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
    std::size_t pos = at + 2;
    int base = 10;
    if (pos < raw.size() && (raw[pos] == 'x' || raw[pos] == 'X'))
    {
        base = 16;
        ++pos;
    }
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
        if (v > 0x10FFFF)
            return false;
    }
    value = v;
    next = end + 1;
    return true;
}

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
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 2147483648LL);
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, 2147483647LL));
}

const std::string* FindAttribute(const XmlNode& node, std::string_view name)
{
    for (const auto& [key, value] : node.attributes)
        if (key == name)
            return &value;
    return nullptr;
}

const XmlNode* FirstElement(const XmlNode& parent, std::string_view name)
{
    for (const XmlNode& child : parent.children)
        if (!child.isText && child.name == name)
            return &child;
    return nullptr;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

class XmlReader
{
  public:
    explicit XmlReader(std::string text, std::size_t start) : text_(std::move(text)), pos_(start) {}

    bool parseDocument(XmlNode& root)
    {
        for (;;)
        {
            skipSpace();
            if (pos_ >= text_.size())
                return true;
            if (text_[pos_] != '<' || !parseMarkup(root, 0))
                return false;
        }
    }

  private:
    bool startsWith(std::string_view prefix) const
    {
        return std::string_view(text_).substr(pos_, prefix.size()) == prefix;
    }

    void skipSpace()
    {
        while (pos_ < text_.size() && IsXmlSpace(text_[pos_]))
            ++pos_;
    }

    std::string_view readName()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsNameEnd(text_[pos_]))
            ++pos_;
        return std::string_view(text_).substr(start, pos_ - start);
    }

    bool parseMarkup(XmlNode& parent, std::int32_t depth)
    {
        if (startsWith("<!--"))
        {
            // Searched from the comment's "<", as the game's files were written against.
            const std::size_t end = text_.find("-->", pos_);
            if (end == std::string::npos)
                return false;
            pos_ = end + 3;
            return true;
        }
        if (startsWith("<![CDATA["))
        {
            const std::size_t begin = pos_ + 9;
            const std::size_t end = text_.find("]]>", begin);
            if (end == std::string::npos)
                return false;
            XmlNode node;
            node.isText = true;
            node.text = text_.substr(begin, end - begin);
            parent.children.push_back(std::move(node));
            pos_ = end + 3;
            return true;
        }
        if (startsWith("<?") || startsWith("<!"))
        {
            const std::size_t end = text_.find('>', pos_);
            if (end == std::string::npos)
                return false;
            pos_ = end + 1;
            return true;
        }
        return parseElement(parent, depth);
    }

    bool parseElement(XmlNode& parent, std::int32_t depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++pos_; // "<"
        XmlNode node;
        node.name = std::string(readName());
        if (node.name.empty())
            return false;

        for (;;)
        {
            skipSpace();
            if (pos_ >= text_.size())
                return false;
            if (startsWith("/>"))
            {
                pos_ += 2;
                parent.children.push_back(std::move(node));
                return true;
            }
            if (text_[pos_] == '>')
            {
                ++pos_;
                break;
            }
            std::string name(readName());
            if (name.empty())
                return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '=')
                return false;
            ++pos_;
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                return false;
            const std::size_t close = text_.find(text_[pos_], pos_ + 1);
            if (close == std::string::npos)
                return false;
            if (FindAttribute(node, name) != nullptr)
                return false;
            std::string_view raw = std::string_view(text_).substr(pos_ + 1, close - pos_ - 1);
            node.attributes.emplace_back(std::move(name), UnescapeXmlText(raw));
            pos_ = close + 1;
        }

        while (pos_ < text_.size())
        {
            if (text_[pos_] != '<')
            {
                const std::size_t end = text_.find('<', pos_);
                if (end == std::string::npos)
                    return false;
                std::string_view run = std::string_view(text_).substr(pos_, end - pos_);
                if (std::any_of(run.begin(), run.end(), [](char c) { return !IsXmlSpace(c); }))
                {
                    XmlNode textNode;
                    textNode.isText = true;
                    textNode.text = UnescapeXmlText(run);
                    node.children.push_back(std::move(textNode));
                }
                pos_ = end;
            }
            else if (startsWith("</"))
            {
                pos_ += 2;
                const std::string_view closing = readName();
                skipSpace();
                if (closing != node.name || pos_ >= text_.size() || text_[pos_] != '>')
                    return false;
                ++pos_;
                parent.children.push_back(std::move(node));
                return true;
            }
            else if (!parseMarkup(node, depth + 1))
            {
                return false;
            }
        }
        return false;
    }

    std::string text_;
    std::size_t pos_;
};

std::string CellText(const XmlNode& cell)
{
    const XmlNode* data = FirstElement(cell, "Data");
    if (data == nullptr || data->children.empty() || !data->children.front().isText)
        return {};
    return data->children.front().text;
}

void ReadExcelTableRows(const XmlNode& workbook, const XmlNode& table, ExcelSheet& sheet)
{
    const std::string* excelNamespace = FindAttribute(workbook, "xmlns:x");
    if (excelNamespace == nullptr || *excelNamespace != kExcelNamespace)
        return;
    const std::int32_t rowLimit = std::min(sheet.rowCount, kMaxRows);
    const std::int32_t columnLimit = std::min(sheet.columnCount, kMaxColumns);
    if (rowLimit <= 0)
        return;

    std::vector<const XmlNode*> rowNodes;
    for (const XmlNode& child : table.children)
        if (!child.isText && child.name == "Row" && rowNodes.size() < static_cast<std::size_t>(rowLimit))
            rowNodes.push_back(&child);

    sheet.rows.resize(static_cast<std::size_t>(rowLimit));
    for (std::size_t k = 0; k < rowNodes.size(); ++k)
    {
        std::vector<std::string>& row = sheet.rows[k];
        std::int32_t n = 0;
        for (const XmlNode& cell : rowNodes[k]->children)
        {
            // A row never holds more texts than the column cap, also when ss:Index jumps back.
            if (n >= columnLimit || row.size() >= static_cast<std::size_t>(kMaxColumns))
                break;
            if (cell.isText || cell.name != "Cell")
                continue;
            if (const std::string* index = FindAttribute(cell, "ss:Index"))
            {
                bool digits = false;
                std::int32_t v = ClampedInteger(*index, digits);
                if (digits && v >= 2)
                {
                    v = std::min(v, kMaxColumns);
                    if (n < v - 1)
                        row.resize(std::min(row.size() + static_cast<std::size_t>(v - 1 - n),
                                            static_cast<std::size_t>(kMaxColumns - 1)));
                    n = v - 1;
                }
            }
            row.push_back(CellText(cell));
            ++n;
        }
    }

    if (columnLimit <= 0 || sheet.rows.size() < 2)
        return;
    const std::vector<std::string>& names = sheet.rows[1];
    for (std::int32_t i = 1; i <= columnLimit; ++i)
    {
        if (names.size() < static_cast<std::size_t>(i) || names[i - 1].empty())
            break;
        sheet.header[LowerAscii(names[i - 1])] = i;
    }
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Values beyond the float range become infinities rather than undefined conversions.
float NarrowToFloat(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

ExcelSheet LoadExcelSheet(std::span<const std::uint8_t> bytes, std::int32_t worksheetNumber)
{
    ExcelSheet sheet;
    if (bytes.empty())
        return sheet;

    // The markup ends at the first zero byte; line ends are folded to line feeds.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i)
    {
        const char c = static_cast<char>(bytes[i]);
        if (c == '\r')
        {
            text.push_back('\n');
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        }
        else
        {
            text.push_back(c);
        }
    }
    const std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;

    XmlNode root;
    {
        XmlReader reader(std::move(text), start);
        if (!reader.parseDocument(root))
            return sheet;
    }

    const XmlNode* workbook = FirstElement(root, "Workbook");
    if (workbook == nullptr || worksheetNumber <= 0)
        return sheet;
    const XmlNode* worksheet = nullptr;
    std::int32_t seen = 0;
    for (const XmlNode& child : workbook->children)
    {
        if (!child.isText && child.name == "Worksheet" && ++seen == worksheetNumber)
        {
            worksheet = &child;
            break;
        }
    }
    if (worksheet == nullptr)
        return sheet;
    const XmlNode* table = FirstElement(*worksheet, "Table");
    if (table == nullptr)
        return sheet;

    bool digits = false;
    if (const std::string* columns = FindAttribute(*table, "ss:ExpandedColumnCount"))
        sheet.columnCount = ClampedInteger(*columns, digits);
    if (const std::string* rows = FindAttribute(*table, "ss:ExpandedRowCount"))
        sheet.rowCount = ClampedInteger(*rows, digits);
    ReadExcelTableRows(*workbook, *table, sheet);
    sheet.valid = true;
    return sheet;
}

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
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const std::uint64_t value = negative ? 0 - magnitude : magnitude;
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
    out = NarrowToFloat(strtod_l(text->c_str(), nullptr, CLocale()));
    return true;
}

bool ExcelSheet::textCell(std::int32_t row, std::string_view column, std::string& out) const
{
    bool known = false;
    const std::string* text = cell(row, column, known);
    if (!known)
        return false;
    out.clear();
    if (text == nullptr)
        return false;
    out = *text;
    return true;
}

} // namespace native
