#pragma once
// Where a world character carries the weapons it does not hold: per weapon attachment category
// and hand, an anchor (back or hip), an offset, three angles, a scale, a mirror switch and an
// optional length limit. The table comes from BackWeapons.tsv beside the game program or,
// without that file, from the rows built in here; it is reloaded with the game options.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

struct SheathEntry
{
    std::uint8_t category = 0;
    bool offHand = false;
    bool hip = false;
    float x = 0, y = 0, z = 0;          // metres, within 3
    float twist = 0, pitch = 0, roll = 0; // degrees about y, x and z, in that order
    float scale = 1;                   // above 0, at most 4
    bool mirror = false;
    float maxLength = 0; // metres, 0..10; 0: no limit
    bool operator==(const SheathEntry&) const = default;
};

class BackWeaponTable
{
  public:
    explicit BackWeaponTable(std::vector<SheathEntry> rows) : rows_(std::move(rows)) {}
    // The row for a weapon of that category, hand and length: of the rows whose limit the
    // length keeps within (0 is no limit), the one with the smallest limit, the earliest among
    // equals; none without a row.
    std::optional<SheathEntry> find(std::uint8_t category, bool offHand, float length) const;
    const std::vector<SheathEntry>& rows() const { return rows_; }

  private:
    std::vector<SheathEntry> rows_;
};

// One line's fields (11 or 12); on a failure `error` holds the reason.
std::optional<SheathEntry> ParseSheathLine(const std::vector<std::string_view>& fields, std::string& error);
// The file's text: each bad line adds "line <n>: <reason>" to the warnings and is skipped; a row
// with the category, hand and limit of an earlier one replaces it in place.
std::vector<SheathEntry> ParseBackWeaponTable(std::span<const std::uint8_t> text, std::vector<std::string>& warnings);
// The built-in rows, parsed once; a fault in them throws std::logic_error "Default weapon sheath
// table, <first warning>".
const std::vector<SheathEntry>& DefaultBackWeaponTable();
// folder/BackWeapons.tsv, or the built-in rows when it is missing (silently) or cannot be read
// (with the warning "BackWeapons.tsv could not be read; the built-in table is used").
std::shared_ptr<const BackWeaponTable> LoadBackWeaponTable(const std::filesystem::path& folder,
                                                           std::vector<std::string>& warnings);

// 0.7 x the larger of |a| and |b|, within 0.2..4.
float ExtentRadius(float a, float b);

} // namespace native
