#pragma once
// Guild and cloak emblems: the three lists of artwork names (symbols, back and front
// backgrounds), the texture path of a chosen entry, the fixed emblem palette and the
// nine-point patch a cloak emblem is drawn on.

#include "client/data/cooked/table_records.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

// The list of an emblemlist.dat, emblemback.dat or emblemfront.dat file (or its cooked
// form, tagged "NEMB"); absent when the file holds 3 bytes or fewer. Original bytes never
// fail; the cooked reader's errors pass.
std::optional<EmblemList> ReadEmblemList(std::span<const std::uint8_t> bytes);

struct EmblemSet
{
    std::vector<std::string> listNames;
    std::vector<std::string> backNames;
    std::vector<std::string> frontNames;
    std::int32_t listCount = 0;
    std::int32_t frontBackCount = 0;
    bool valid = false;

    bool operator==(const EmblemSet&) const = default;
};

// Each source is the bytes of its file, or nothing when the file is missing. The front list's
// count replaces the back list's as the count both background lists share.
EmblemSet ComposeEmblemSet(const std::optional<std::vector<std::uint8_t>>& listSource,
                           const std::optional<std::vector<std::uint8_t>>& backSource,
                           const std::optional<std::vector<std::uint8_t>>& frontSource);

inline constexpr std::uint8_t kEmblemBackList = 0;
inline constexpr std::uint8_t kEmblemFrontList = 1;
inline constexpr std::uint8_t kEmblemSymbolList = 2;

// cloak/emblem/<emblemtex|backgroundtex>/<name> for the 1-based entry `index` of list `kind`;
// nothing for index 0, an index past the count or the names, or another kind. The name is
// taken from the process's ANSI code page; a name that cannot be converted throws.
std::optional<std::filesystem::path> EmblemTexturePath(const EmblemSet& set, std::uint8_t kind,
                                                       std::uint8_t index);

// Opaque ARGB of a palette index; indices of 36 or more take the last colour.
std::uint32_t PaletteColor(std::uint8_t index);

bool ColorIsSet(std::uint8_t first, std::uint8_t second, std::uint8_t third);

struct EmblemPatchPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t unused = 0;
};

struct EmblemVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const EmblemVertex&) const = default;
};

// Points in the order: corners (top left, top right, bottom left, bottom right), edge
// midpoints (left, right, top, bottom), centre. The result is a 3-by-3 grid in rows from
// the top, each from the left, with texture coordinates 0, 0.5 and 1.
std::array<EmblemVertex, 9> BuildEmblemPatchVertices(const std::array<EmblemPatchPoint, 9>& points,
                                                     std::uint32_t colour);

} // namespace native
