/*
 * Turns rows of text into sheath entries and picks the one that fits a weapon's category, hand and
 * length. LoadBackWeaponTable chooses between the file and the built-in rows. Both texts go
 * through ParseBackWeaponTable, which cuts lines into fields and leaves their checking to
 * ParseSheathLine. A bad line in the file costs only that line and a warning, while one in the
 * built-in text is a program error and throws. The loaded rows end up in a shared, constant
 * BackWeaponTable, which find searches without changing it.
 */
#include "client/world/back_weapons.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace native
{

namespace
{

// Written in the same format as the file and parsed by the same code, so an edit here has to parse
// without a single warning. Categories 3 and 7 appear twice for the main hand: the hip row has a
// limit of 0.8 and the back row none. The limit is part of a row's identity, so neither replaces
// the other.
constexpr std::string_view kBuiltInSheathText =
    "# category\thand\tanchor\tx\ty\tz\ttwist\tpitch\troll\tscale\tmirror\tmax length\n"
    "# axe and mace up to 0.8 m, short blade and short sword: on the left hip, tip down and back\n"
    "3\tmain\thip\t0.03\t0.02\t0.02\t90\t-20\t0\t1\t0\t0.8\n"
    "7\tmain\thip\t0.03\t0.02\t0.02\t90\t-20\t0\t1\t0\t0.8\n"
    "9\tmain\thip\t0.03\t0.02\t0.02\t90\t-20\t0\t1\t0\n"
    "10\tmain\thip\t0.03\t0.02\t0.02\t90\t-20\t0\t1\t0\n"
    "# every sword, and an axe or mace too long for the hip: diagonal across the back, grip over the\n"
    "# right shoulder, tip toward the left hip\n"
    "1\tmain\tback\t0\t-0.15\t0.02\t0\t0\t40\t1\t0\n"
    "2\tmain\tback\t0\t-0.15\t0.02\t0\t0\t40\t1\t0\n"
    "3\tmain\tback\t0\t-0.15\t0.02\t0\t0\t40\t1\t0\n"
    "7\tmain\tback\t0\t-0.15\t0.02\t0\t0\t40\t1\t0\n"
    "# double sword: crossed on the back, each grip over its own shoulder\n"
    "5\tmain\tback\t0\t-0.22\t0.02\t0\t0\t30\t1\t0\n"
    "5\toff\tback\t0\t-0.22\t0.05\t0\t0\t30\t1\t1\n"
    "# axe and hammer: the head up over the right shoulder\n"
    "4\tmain\tback\t0\t-0.22\t0.02\t180\t0\t205\t1\t0\n"
    "8\tmain\tback\t0\t-0.22\t0.02\t0\t0\t212\t1\t0\n"
    "# spear, javelin and staff: across the back, the long end up over the right shoulder\n"
    "6\tmain\tback\t0\t-0.22\t0.02\t0\t0\t210\t1\t0\n"
    "11\tmain\tback\t0\t-0.22\t0.02\t0\t0\t30\t1\t0\n"
    "12\tmain\tback\t0\t-0.22\t0.02\t0\t0\t210\t1\t0\n"
    "# bow and crossbow: across the back\n"
    "13\tmain\tback\t0\t-0.22\t0.02\t0\t0\t-35\t1\t0\n"
    "14\tmain\tback\t0\t-0.22\t0.02\t90\t0\t20\t1\t0\n"
    "# claw: one on each hip, blades down\n"
    "15\tmain\thip\t-0.13\t-0.05\t0.02\t0\t0\t90\t1\t0\n"
    "15\toff\thip\t-0.13\t-0.05\t0.02\t0\t0\t90\t1\t1\n"
    "# shields: flat on the back, the outer face out\n"
    "19\toff\tback\t0\t-0.22\t0.02\t0\t-90\t0\t1\t0\n"
    "34\toff\tback\t0\t-0.22\t0.02\t0\t-90\t0\t1\t0\n";

// A whole decimal number with nothing left over, finite.
std::optional<float> SheathNumber(std::string_view field)
{
    // from_chars ignores the locale, so the decimal mark is a point everywhere, and it takes no
    // leading plus sign.
    float value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The end check refuses trailing characters, as in "1.5m". The isfinite check is needed
    // because from_chars also accepts "inf" and "nan".
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Checks stop at the first failure, so `error` names one reason even if several fields are bad. On
// success `error` is left as it was.
std::optional<SheathEntry> ParseSheathLine(const std::vector<std::string_view>& fields, std::string& error)
{
    if (fields.size() != 11 && fields.size() != 12)
    {
        error = "needs 11 or 12 fields";
        return std::nullopt;
    }
    SheathEntry entry;
    unsigned category = 0;
    const std::string_view c = fields[0];
    // Parsed into an unsigned and range-checked before the narrowing below; a direct cast would
    // turn 256 into category 0. A minus sign already fails the parse.
    const auto [end, parsed] = std::from_chars(c.data(), c.data() + c.size(), category);
    if (parsed != std::errc() || end != c.data() + c.size() || category < 1 || category > 255)
    {
        error = "category must be 1..255";
        return std::nullopt;
    }
    entry.category = static_cast<std::uint8_t>(category);
    if (fields[1] != "main" && fields[1] != "off")
    {
        error = "hand must be main or off";
        return std::nullopt;
    }
    entry.offHand = fields[1] == "off";
    if (fields[2] != "back" && fields[2] != "hip")
    {
        error = "anchor must be back or hip";
        return std::nullopt;
    }
    entry.hip = fields[2] == "hip";
    // Fields 3 to 9 are parsed as one run, and their ranges are checked only after all seven are
    // known to be numbers.
    std::array<float, 7> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        const std::optional<float> value = SheathNumber(fields[3 + i]);
        if (!value)
        {
            error = "x, y, z, twist, pitch, roll and scale must be numbers";
            return std::nullopt;
        }
        numbers[i] = *value;
    }
    // The order of the members here is the column order of the text; changing one without the
    // other would silently swap values.
    std::tie(entry.x, entry.y, entry.z, entry.twist, entry.pitch, entry.roll, entry.scale) =
        std::tuple{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6]};
    // Exactly 3 passes. NaN cannot reach this comparison, since SheathNumber has refused it. The
    // angles have no range check.
    if (std::max({std::fabs(entry.x), std::fabs(entry.y), std::fabs(entry.z)}) > 3.0f)
    {
        error = "x, y and z must be within 3 metres";
        return std::nullopt;
    }
    if (!(entry.scale > 0.0f && entry.scale <= 4.0f))
    {
        error = "scale must be above 0 and at most 4";
        return std::nullopt;
    }
    if (fields[10] != "0" && fields[10] != "1")
    {
        error = "mirror must be 0 or 1";
        return std::nullopt;
    }
    entry.mirror = fields[10] == "1";
    // Without a twelfth field maxLength keeps its default 0, so leaving the limit out and writing
    // 0 mean the same.
    if (fields.size() == 12)
    {
        const std::optional<float> limit = SheathNumber(fields[11]);
        if (!limit || *limit < 0.0f || *limit > 10.0f)
        {
            error = "max length must be 0..10 metres";
            return std::nullopt;
        }
        entry.maxLength = *limit;
    }
    return entry;
}

std::vector<SheathEntry> ParseBackWeaponTable(std::span<const std::uint8_t> text, std::vector<std::string>& warnings)
{
    std::vector<SheathEntry> rows;
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    std::size_t start = 0;
    // Blank and comment lines count too, so the number in a warning is the line's number in the
    // file.
    for (std::size_t number = 1; start < all.size(); ++number)
    {
        const std::size_t newline = all.find('\n', start);
        std::string_view line = all.substr(start, newline == std::string_view::npos ? all.size() - start : newline - start);
        // A last line without a newline runs to the end of the text, and a final newline adds no
        // empty line after it.
        start = newline == std::string_view::npos ? all.size() : newline + 1;
        // Without a '#', find returns npos and substr keeps the whole line. A '#' inside a field
        // cuts there as well: "0#0" leaves "0" and drops the rest of the line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> fields;
        std::size_t at = 0;
        while (at < line.size())
        {
            // Whitespace includes '\r', which is how CRLF files work. Runs of it count as one
            // separator, so two tabs in a row do not make an empty field. The cast is needed
            // because isspace is undefined for negative char values.
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
                ++at;
            std::size_t end = at;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            if (end > at)
                fields.push_back(line.substr(at, end - at));
            at = end;
        }
        if (fields.empty())
            continue;
        std::string error;
        const std::optional<SheathEntry> entry = ParseSheathLine(fields, error);
        if (!entry)
        {
            warnings.push_back("line " + std::to_string(number) + ": " + error);
            continue;
        }
        // The limits are compared as parsed floats, so "0.8" and "0.80" name the same row. After
        // this step no two rows share category, hand and limit.
        const auto same = std::find_if(rows.begin(), rows.end(), [&](const SheathEntry& row)
                                       { return row.category == entry->category && row.offHand == entry->offHand &&
                                                row.maxLength == entry->maxLength; });
        if (same != rows.end())
            *same = *entry;
        else
            rows.push_back(*entry);
    }
    return rows;
}

const std::vector<SheathEntry>& DefaultBackWeaponTable()
{
    // A local static is initialised once even with several threads. If the lambda throws, it stays
    // uninitialised and the next call tries again.
    static const std::vector<SheathEntry> rows = []
    {
        std::vector<std::string> warnings;
        std::vector<SheathEntry> parsed = ParseBackWeaponTable(
            std::span(reinterpret_cast<const std::uint8_t*>(kBuiltInSheathText.data()), kBuiltInSheathText.size()),
            warnings);
        if (!warnings.empty())
            throw std::logic_error("Default weapon sheath table, " + warnings.front());
        return parsed;
    }();
    return rows;
}

std::shared_ptr<const BackWeaponTable> LoadBackWeaponTable(const std::filesystem::path& folder,
                                                           std::vector<std::string>& warnings)
{
    const std::filesystem::path path = folder / "BackWeapons.tsv";
    // With an error_code, exists reports a failure instead of throwing; a failed check is handled
    // like a missing file.
    std::error_code status;
    if (!std::filesystem::exists(path, status) || status)
        return std::make_shared<const BackWeaponTable>(DefaultBackWeaponTable());
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        warnings.push_back("BackWeapons.tsv could not be read; the built-in table is used");
        return std::make_shared<const BackWeaponTable>(DefaultBackWeaponTable());
    }
    // The extra parentheses keep this from being read as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
    {
        warnings.push_back("BackWeapons.tsv could not be read; the built-in table is used");
        return std::make_shared<const BackWeaponTable>(DefaultBackWeaponTable());
    }
    // The file replaces the built-in rows as a whole and is not merged with them: a category it
    // leaves out has no row, and an empty file gives an empty table.
    return std::make_shared<const BackWeaponTable>(ParseBackWeaponTable(bytes, warnings));
}

// With the built-in rows, category 3 in the main hand at length 0.8 fits both the hip row (limit
// 0.8) and the back row (no limit), and the smaller limit wins: hip. At 0.81 the hip row is passed
// over and the back row remains.
std::optional<SheathEntry> BackWeaponTable::find(std::uint8_t category, bool offHand, float length) const
{
    std::optional<SheathEntry> kept;
    // No limit is stored as 0 but has to rank as the largest, or an unlimited row would beat each
    // limited one.
    const auto limitOf = [](const SheathEntry& row)
    { return row.maxLength > 0.0f ? row.maxLength : std::numeric_limits<float>::infinity(); };
    for (const SheathEntry& row : rows_)
    {
        if (row.category != category || row.offHand != offHand)
            continue;
        if (row.maxLength > 0.0f && row.maxLength < length)
            continue;
        // The strict comparison keeps the earlier row when two limits are equal.
        if (!kept || limitOf(row) < limitOf(*kept))
            kept = row;
    }
    return kept;
}

// The sign of either extent is ignored: 1 and 0.5 give 0.7, 0.1 and -0.2 give 0.14, raised to 0.2,
// and 3 and -10 give 7, cut to 4.
float ExtentRadius(float a, float b)
{
    return std::clamp(0.7f * std::max(std::fabs(a), std::fabs(b)), 0.2f, 4.0f);
}

} // namespace native
