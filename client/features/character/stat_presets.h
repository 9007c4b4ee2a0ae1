#pragma once
// The automatic stat presets: six ratios per (game mode, class), read from AutoStat_Mode.cfg in
// its section-and-key text or as the cooked JSON document "quillmere.autostat".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

using StatPresetRow = std::array<std::uint16_t, 6>;
// Row index = mode x 6 + class; a row of zeros is no preset.
using StatPresetTable = std::array<StatPresetRow, 24>;

inline constexpr const char* kCookedStatPresetFormat = "quillmere.autostat";

std::string TrimText(std::string_view text);
StatPresetRow ParsePresetValues(std::string_view value);
// Throws std::runtime_error for a broken document; never fails on the text form.
StatPresetTable ParseStatPresets(std::string_view text);
StatPresetTable ParseCookedStatPresets(std::string_view text);
std::optional<StatPresetRow> PresetRow(const StatPresetTable& table, std::uint8_t mode, std::uint8_t classIndex);

} // namespace native
