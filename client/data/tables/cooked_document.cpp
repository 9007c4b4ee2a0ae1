/*
 * Opens cooked JSON documents and converts their members to the plain types the table loaders
 * store. A loader first gets a checked document from OpenCookedDocument, then does its member
 * access inside ReadCookedMembers, so that library errors raised by the converters leave as
 * runtime_error with the format name.
 */
#include "client/data/tables/cooked_document.h"

#include "client/data/cooked/cooked_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace native
{

nlohmann::json OpenCookedDocument(std::span<const std::uint8_t> bytes, const std::string& format)
{
    return CheckCookedJsonHeader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 format);
}

void ReadCookedMembers(const std::string& format, const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const nlohmann::json::exception& error)
    {
        throw std::runtime_error("Cooked JSON " + format + ": " + error.what());
    }
}

std::int32_t CookedInt(const nlohmann::json& value)
{
    // The cast through uint32_t keeps the low 32 bits: 4294967297 gives 1, and
    // 18446744073709551615 gives -1.
    if (value.is_number_unsigned())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    if (value.is_number_float())
    {
        // A direct conversion of an out-of-range double is undefined; clamp it instead.
        const double truncated = std::trunc(value.get<double>());
        // NaN has to be caught first, because it fails both range comparisons and would reach the
        // cast.
        if (std::isnan(truncated))
            return 0;
        if (truncated >= 2147483647.0)
            return std::numeric_limits<std::int32_t>::max();
        if (truncated <= -2147483648.0)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(truncated);
    }
    // Booleans convert to 1 or 0 here; text, null, arrays and objects raise the library's type
    // error.
    return value.get<std::int32_t>();
}

float CookedNumber(const nlohmann::json& value)
{
    // Handled apart because the library's conversion to double rejects booleans.
    if (value.is_boolean())
        return value.get<bool>() ? 1.0f : 0.0f;
    const double number = value.get<double>();
    if (number > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (number < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

std::string CookedText(const nlohmann::json& value)
{
    return value.get<std::string>();
}

const nlohmann::json& CookedArray(const nlohmann::json& value)
{
    if (!value.is_array())
        (void)value.get<std::vector<int>>(); // raises the library's own type error
    return value;
}

} // namespace native
