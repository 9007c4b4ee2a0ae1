#pragma once
// Helpers shared by the table tests.

#include "client/data/tables/cooked_document.h"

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

// Stands in for the cooked data's header check: strict parse, "format" and "version" 1.
inline nlohmann::json CheckHeaderForTests(std::string_view bytes, const std::string& format)
{
    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse(bytes);
        if (document.is_object() && document.at("format").get<std::string>() == format &&
            document.at("version").get<int>() == 1)
            return document;
    }
    catch (const nlohmann::json::exception& error)
    {
        throw std::runtime_error("Cooked JSON " + format + ": " + error.what());
    }
    throw std::runtime_error("Cooked JSON is not " + format + " version 1");
}

inline const bool kHeaderCheckBound = (native::BindCookedJsonHeaderCheck(&CheckHeaderForTests), true);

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
