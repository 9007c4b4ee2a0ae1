#pragma once
// Helpers shared by the cooked readers' tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace native::testing_support
{

// Runs call and returns the text of the std::runtime_error it throws ("" when it returns).
template <typename Call> std::string ErrorText(Call&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}

// The bytes of a text, for [ubyte] fields.
inline std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace native::testing_support
