/*
 * Reads the table that says which model a companion uses, where it sits and how it moves. Text is
 * cut into lines and fields, each row is checked as a whole before a record is made, and a bad row
 * costs only itself and a warning. LoadCompanionTemplates chooses between the user's table and the
 * built-in text, and both go through ParseCompanionTemplates. The finished table is shared as
 * const, and its find picks the most specific row for a race and sex.
 */
#include "client/world/companion_templates.h"

#include "platform/fs.h"

#include <array>
#include <charconv>
#include <cmath>

namespace native
{
namespace
{

// Held to the same rules as a user's table, with the two heading lines dropped as comments. The
// first row has 16 fields and keeps the record's animation defaults; the others have all 26. A row
// broken by an edit here would vanish silently, because DefaultCompanionTemplates throws the
// warnings away.
constexpr std::string_view kBuiltInCompanionTemplates =
    "# companion template race sex shoulder x y z yaw pitch roll height mirror mounted speed hover\n"
    "#   [idle fidget alert flight perform fidget-every alert-s perform-s] [perch-hold look-degrees]\n"
    "4001 4157 * * right 0.05 -0.10 -0.08 0 0 0 0.34 1 hide 9 1.2\n"
    "4002 4003 * * left -0.03 -0.07 0.0 0 0 0 0.32 1 hide 8 3.0 6 8 1 1 1 6 0.6 3.0 1 35\n"
    "4003 4002 * * right 0.03 -0.05 0.0 0 0 0 0.26 1 hide 9 0.8 6 8 1 1 1 7 0.4 1.5 0 0\n"
    "4004 4103 * * left 0.02 -0.06 0.0 0 0 0 0.30 1 hide 6 -1.2 6 8 8 1 2 9 0.4 2.0 0 0\n"
    "4005 4200 * * right 0.02 -0.16 0.0 0 0 0 0.28 1 hide 9 1.0 6 8 8 1 2 8 0.3 2.0 0 0\n"
    "4006 4208 * * left 0.0 -0.05 0.02 0 0 0 0.15 1 hide 5 -1.2 6 8 8 0 2 10 0.4 2.0 0 0\n"
    "4007 4183 * * right 0.02 -0.18 -0.02 0 0 0 0.26 1 hide 10 1.0 6 8 8 1 2 0 0.3 1.2 0 0\n"
    "4008 990 * * left 0.03 -0.08 0.0 0 0 0 0.34 1 hide 9 2.5 6 8 8 1 2 0 0.3 2.0 0 0\n";

bool IsCompanionWhole(float value)
{
    return value == std::trunc(value);
}

bool InCompanionRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

// "*" (255) or a whole number up to `maximum`.
std::optional<std::uint8_t> CompanionFilter(std::string_view field, float maximum)
{
    // 255 can only come from the star: the callers allow numbers up to 3 and 1, so a written 255
    // is refused.
    if (field == "*")
        return 255;
    // The value is parsed as a float, so "1.0" is accepted as 1. The checks come before the cast,
    // which needs a value that fits a byte.
    const std::optional<float> value = ParseCompanionNumber(field);
    if (!value || !IsCompanionWhole(*value) || !InCompanionRange(*value, 0.0f, maximum))
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// The fields are views into the given text and must not outlive it. Runs of blanks count as one
// separator, so two tabs in a row do not make an empty field.
std::vector<std::string_view> CompanionFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    // A hash cuts the line wherever it stands, even inside a field: "1.2#note" leaves "1.2".
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::size_t i = 0;
    // Counting the carriage return as a blank lets lines with Windows endings parse without a
    // stray character on the last field.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size())
    {
        while (i < line.size() && space(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !space(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// One row, or the reason it is refused.
std::optional<CompanionTemplate> ParseCompanionRow(const std::vector<std::string_view>& f, const char*& reason)
{
    const std::size_t n = f.size();
    // The optional groups come whole or not at all, so the indexes used below exist; 25 fields, a
    // perch hold without look degrees, are refused.
    if (n != 16 && n != 24 && n != 26)
    {
        reason = "expected 16 fields, 24 with the animation mapping or 26 with the perch hold";
        return std::nullopt;
    }
    std::array<float, 16> number{};
    // These are the numeric columns. The gaps, 2 to 4 and 13, hold the filters, the shoulder and
    // the mounted rule, which are matched as text or parsed by CompanionFilter.
    for (const std::size_t i : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 14u, 15u})
    {
        const std::optional<float> value = ParseCompanionNumber(f[i]);
        if (!value)
        {
            reason = "a number does not parse";
            return std::nullopt;
        }
        number[i] = *value;
    }
    const std::optional<std::uint8_t> race = CompanionFilter(f[2], 3.0f);
    const std::optional<std::uint8_t> sex = CompanionFilter(f[3], 1.0f);
    // Ids must fit 16 bits and not be 0, which the scene uses for no model copy. A float holds
    // whole numbers of this size exactly.
    const auto id = [](float value) { return IsCompanionWhole(value) && InCompanionRange(value, 1.0f, 65535.0f); };
    if (!race || !sex || !id(number[0]) || !id(number[1]) || (f[4] != "left" && f[4] != "right") ||
        (f[13] != "hide" && f[13] != "keep") || (number[12] != 0.0f && number[12] != 1.0f))
    {
        reason = "an id, filter, shoulder, mirror or mounted rule is out of range";
        return std::nullopt;
    }
    // Bounds are inclusive, and an offset may be at most 0.5 either way on each axis. Yaw, pitch
    // and roll have no limit beyond being finite.
    if (!InCompanionRange(number[11], 0.05f, 1.0f) || std::fabs(number[5]) > 0.5f || std::fabs(number[6]) > 0.5f ||
        std::fabs(number[7]) > 0.5f || !InCompanionRange(number[14], 1.0f, 40.0f) ||
        !InCompanionRange(number[15], -3.0f, 5.0f))
    {
        reason = "height, offset, speed or hover is out of range";
        return std::nullopt;
    }
    // The narrowing casts below rely on the checks above. Columns a shorter row leaves out keep
    // the record's defaults.
    CompanionTemplate row;
    row.companion = static_cast<std::uint16_t>(number[0]);
    row.templateId = static_cast<std::uint16_t>(number[1]);
    row.race = *race;
    row.sex = *sex;
    row.rightShoulder = f[4] == "right" ? 1 : 0;
    row.x = number[5];
    row.y = number[6];
    row.z = number[7];
    row.yaw = number[8];
    row.pitch = number[9];
    row.roll = number[10];
    row.height = number[11];
    row.mirror = number[12] == 1.0f ? 1 : 0;
    row.hideMounted = f[13] == "hide" ? 1 : 0;
    row.speed = number[14];
    row.hover = number[15];
    if (n >= 24)
    {
        std::array<float, 8> animation{};
        for (std::size_t i = 0; i < 8; ++i)
        {
            const std::optional<float> value = ParseCompanionNumber(f[16 + i]);
            const bool clip = i < 5;
            // A missing value fails first, so it is not read by the later tests. The first five
            // columns are whole clip slots 0 to 8; then come the fidget interval 0 to 60, the
            // alert time 0 to 3 and the perform time 0.2 to 8. An interval of 0 is allowed, and
            // the built-in row 4007 uses it.
            const bool ok = value && (!clip || (IsCompanionWhole(*value) && InCompanionRange(*value, 0.0f, 8.0f))) &&
                            (i != 5 || InCompanionRange(*value, 0.0f, 60.0f)) &&
                            (i != 6 || InCompanionRange(*value, 0.0f, 3.0f)) &&
                            (i != 7 || InCompanionRange(*value, 0.2f, 8.0f));
            if (!ok)
            {
                reason = "an animation slot or timing is out of range";
                return std::nullopt;
            }
            animation[i] = *value;
        }
        row.idleClip = static_cast<std::uint32_t>(animation[0]);
        row.fidgetClip = static_cast<std::uint32_t>(animation[1]);
        row.alertClip = static_cast<std::uint32_t>(animation[2]);
        row.flightClip = static_cast<std::uint32_t>(animation[3]);
        row.performClip = static_cast<std::uint32_t>(animation[4]);
        row.fidgetEvery = animation[5];
        row.alertTime = animation[6];
        row.performTime = animation[7];
    }
    if (n == 26)
    {
        const std::optional<float> look = ParseCompanionNumber(f[25]);
        // The hold is compared as text, so "1.0" is refused here although the mirror column
        // accepts it.
        if ((f[24] != "0" && f[24] != "1") || !look || !InCompanionRange(*look, 0.0f, 90.0f))
        {
            reason = "the perch hold or look degrees is out of range";
            return std::nullopt;
        }
        row.perchHold = f[24] == "1" ? 1 : 0;
        row.lookDegrees = *look;
    }
    return row;
}

} // namespace

// The field must be one finite number from end to end. "9x" stops early and "+9" does not start a
// number for from_chars, so both are refused; "1e1" gives 10. Words such as "inf" do parse and are
// caught by the finite test, and a value too large for a float comes back as an error. The locale
// plays no part.
std::optional<float> ParseCompanionNumber(std::string_view field)
{
    if (field.empty())
        return std::nullopt;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<CompanionTemplate> ParseCompanionTemplates(std::span<const std::uint8_t> text,
                                                       std::vector<std::string>& warnings)
{
    std::vector<CompanionTemplate> rows;
    // The lines and fields are views into the caller's bytes; the rows copy what they need, so the
    // text may go once this returns.
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    std::size_t start = 0;
    std::size_t lineNumber = 0;
    while (start < all.size())
    {
        std::size_t end = all.find('\n', start);
        // The last line needs no line break; its start then moves past the end and stops the loop.
        if (end == std::string_view::npos)
            end = all.size();
        // Blank and comment lines are counted too, so a warning's number matches what an editor
        // shows.
        ++lineNumber;
        const std::vector<std::string_view> fields = CompanionFields(all.substr(start, end - start));
        start = end + 1;
        if (fields.empty())
            continue;
        const char* reason = "";
        std::optional<CompanionTemplate> row = ParseCompanionRow(fields, reason);
        if (!row)
        {
            warnings.push_back("line " + std::to_string(lineNumber) + ": " + reason);
            continue;
        }
        // A later row with the same companion, race and sex takes the earlier one's place. The
        // triple therefore stays unique, and a lookup cannot meet two equally specific rows.
        bool replaced = false;
        for (CompanionTemplate& earlier : rows)
            if (earlier.companion == row->companion && earlier.race == row->race && earlier.sex == row->sex)
            {
                earlier = *row;
                replaced = true;
                break;
            }
        if (!replaced)
            rows.push_back(*row);
    }
    return rows;
}

// The answer points into the table and is valid only as long as the table is; null means no row
// fits.
const CompanionTemplate* CompanionTemplateTable::find(std::uint16_t companion, std::uint8_t race,
                                                      std::uint8_t sex) const
{
    const CompanionTemplate* best = nullptr;
    int bestScore = -1;
    for (const CompanionTemplate& row : rows_)
    {
        if (row.companion != companion || (row.race != 255 && row.race != race) || (row.sex != 255 && row.sex != sex))
            continue;
        // A named race outweighs a named sex. For race 1 and sex 0, a row "1 *" scores 2 and beats
        // "* 0" with 1, while "1 0" scores 3 and beats both.
        const int score = (row.race != 255 ? 2 : 0) + (row.sex != 255 ? 1 : 0);
        if (score > bestScore)
        {
            best = &row;
            bestScore = score;
        }
    }
    return best;
}

std::shared_ptr<const CompanionTemplateTable> LoadCompanionTemplates(const std::filesystem::path& folder,
                                                                     std::vector<std::string>& warnings)
{
    const std::filesystem::path path = folder / "ShoulderCompanions.tsv";
    // Only a clearly absent table falls back without a word. When the check itself fails, the read
    // is still tried, and its failure gives the warning.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error)
        return DefaultCompanionTemplates();
    // A regular file of a sensible size only: a FIFO or device there must not stall the options load.
    const std::optional<std::vector<std::uint8_t>> bytes = platform::ReadRegularFile(path, 1u << 20);
    if (!bytes)
    {
        warnings.push_back("ShoulderCompanions.tsv could not be read; the built-in table is used");
        return DefaultCompanionTemplates();
    }
    // A readable table replaces the built-in one completely: a companion it does not list, or
    // whose row was refused, has no row at all, and an empty table leaves none.
    return std::make_shared<const CompanionTemplateTable>(ParseCompanionTemplates(*bytes, warnings));
}

std::string_view BuiltInCompanionTemplateText()
{
    // A view of a string constant, so it stays valid for the whole run.
    return kBuiltInCompanionTemplates;
}

std::shared_ptr<const CompanionTemplateTable> DefaultCompanionTemplates()
{
    // Parsed once, on first use; later calls share the same table.
    static const std::shared_ptr<const CompanionTemplateTable> table = []
    {
        std::vector<std::string> dropped;
        const std::string_view text = kBuiltInCompanionTemplates;
        return std::make_shared<const CompanionTemplateTable>(ParseCompanionTemplates(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), dropped));
    }();
    return table;
}

} // namespace native
