#pragma once
// World labels: the side file "<stem>.txt" beside a world file names the world's named boxes,
// one "<index>\t<name>" line each, as UTF-16 text or as a cooked JSON document.

#include "client/data/cooked/world_asset_records.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr const char* kWorldLabelsFormat = "quillmere.worldlabels";

// Sets the names of the boxes the lines index (boxes whose value is 0 only) and marks them.
void ApplyWorldLabels(std::span<const std::uint8_t> bytes, std::vector<WorldNamedBox>& boxes);

// The label lines of either form; a cooked document's errors propagate.
std::vector<std::u16string> ReadWorldLabelLines(std::span<const std::uint8_t> bytes);

std::vector<std::u16string> ReadWorldLabelsDocument(std::string_view text, const std::string& format);
std::vector<std::u16string> ReadWorldLabelsJsonLines(const nlohmann::json& document);

} // namespace native
