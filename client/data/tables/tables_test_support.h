#pragma once
// Helpers shared by the table tests.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tables_test
{

inline std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A cooked document of the format with the given members.
inline std::vector<std::uint8_t> CookedDocument(const std::string& format, nlohmann::json members)
{
    members["format"] = format;
    members["version"] = 1;
    return Bytes(members.dump());
}

template <typename F> std::string ThrownText(F&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace tables_test
