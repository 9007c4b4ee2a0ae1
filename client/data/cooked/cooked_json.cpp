/*
 * Parses a cooked JSON document and hands it back only once its header matches; a failure at any
 * step leaves through one catch that adds the format name.
 */
#include "client/data/cooked/cooked_json.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace native
{

nlohmann::json CheckCookedJsonHeader(std::string_view text, const std::string& format)
{
    try
    {
        // No callback, exceptions on and comments refused, so a syntax error throws into the catch
        // below.
        nlohmann::json document = nlohmann::json::parse(text, nullptr, true, false);
        bool matches = document.is_object();
        if (matches)
        {
            const auto formatMember = document.find("format");
            const std::string documentFormat =
                formatMember == document.end() ? std::string() : formatMember->get<std::string>();
            const auto versionMember = document.find("version");
            if (versionMember != document.end() && !versionMember->is_number())
            {
                throw std::runtime_error("Cooked JSON \"version\" is not a number");
            }
            // A missing version counts as 0.0 and fails the match; 1.0 passes as well as 1.
            const double version = versionMember == document.end() ? 0.0 : versionMember->get<double>();
            matches = documentFormat == format && version == 1.0;
        }
        if (!matches)
        {
            throw std::runtime_error("Cooked JSON is not " + format + " version 1");
        }
        return document;
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error("Cooked JSON " + format + ": " + error.what());
    }
}

} // namespace native
