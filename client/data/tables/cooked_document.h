#pragma once
// Shared steps of the cooked JSON readers of the table files. Included only by .cpp files
// that read cooked documents.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace native
{

// Parses a cooked document and checks its "format" and "version" header; failures are
// std::runtime_error texts that begin "Cooked JSON ".
nlohmann::json OpenCookedDocument(std::span<const std::uint8_t> bytes, const std::string& format);

// Runs read; an error of the JSON library inside it (missing member, wrong type, index out
// of range) becomes std::runtime_error "Cooked JSON <format>: <library message>".
void ReadCookedMembers(const std::string& format, const std::function<void()>& read);

// Integer members: a whole number as its low 32 bits, a fraction truncated toward zero
// (saturating at the 32-bit limits), true or false as 1 or 0.
std::int32_t CookedInt(const nlohmann::json& value);
// Number members: any JSON number or true/false, narrowed to 32-bit float.
float CookedNumber(const nlohmann::json& value);
std::string CookedText(const nlohmann::json& value);
// The value itself when it is an array; otherwise the library's "type must be array" error.
const nlohmann::json& CookedArray(const nlohmann::json& value);

} // namespace native
