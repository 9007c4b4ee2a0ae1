#pragma once
// The header check of cooked JSON documents.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace native
{

// Parses text as strict JSON and requires an object whose "format" equals format and whose
// "version" is 1. Every failure throws std::runtime_error "Cooked JSON <format>: <reason>".
nlohmann::json CheckCookedJsonHeader(std::string_view text, const std::string& format);

} // namespace native
