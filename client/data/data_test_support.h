#pragma once
// Helpers shared by the game-data tests (not part of the library).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace native::testing_support
{

inline std::u16string U(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Bytes that compress well but are not constant, so chunk boundaries show in the output.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (i % 64 == 0)
            state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<std::uint8_t>((state >> 24) + i / 64);
    }
    return bytes;
}

// The text of the std::runtime_error that `action` throws ("" when it throws none).
inline std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "";
}

} // namespace native::testing_support
