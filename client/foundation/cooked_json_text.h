#pragma once
// Code-page-949 text stored in cooked JSON documents.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace native
{

// A JSON string is UTF-8 and is converted strictly to code page 949; an object carries the
// bytes as lower-case hexadecimal in its member "cp949". Throws the JSON library's errors for
// a missing member or another type, and std::runtime_error for bad text or bad digits.
std::string ReadCookedJsonCp949Text(const nlohmann::json& value);

} // namespace native
