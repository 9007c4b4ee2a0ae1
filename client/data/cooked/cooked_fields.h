#pragma once
// Field conversions shared by the cooked readers. Includes FlatBuffers: only the readers'
// .cpp files include this header.

#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_table.h"

#include <flatbuffers/flatbuffers.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// A cooked string field as wide text; null or empty gives the empty text.
inline std::u16string CookedTextToWide(const flatbuffers::String* text)
{
    if (text == nullptr || text->size() == 0)
    {
        return {};
    }
    return CookedTextToWide(std::string_view(text->c_str(), text->size()));
}

// A cooked [ubyte] field as a narrow string holding exactly its bytes (zero bytes included).
inline std::string CookedBytesToString(const flatbuffers::Vector<std::uint8_t>* bytes)
{
    if (bytes == nullptr)
    {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// A cooked [ushort] or [short] field as a growable array of 16-bit values.
template <typename T> std::vector<std::uint16_t> CookedShortsToVector(const flatbuffers::Vector<T>* values)
{
    static_assert(sizeof(T) == 2);
    std::vector<std::uint16_t> result;
    if (values == nullptr)
    {
        return result;
    }
    result.reserve(values->size());
    for (const T value : *values)
    {
        result.push_back(static_cast<std::uint16_t>(value));
    }
    return result;
}

// Copies a cooked vector of exactly N elements into an array, or raises
// subject + " has the wrong length" (an absent vector counts as the wrong length).
template <typename Out, std::size_t N, typename T>
std::array<Out, N> CookedFixedArray(const flatbuffers::Vector<T>* values, std::string_view subject)
{
    if (values == nullptr || values->size() != N)
    {
        RaiseCookedError(std::string(subject) + " has the wrong length");
    }
    std::array<Out, N> result{};
    for (std::size_t i = 0; i < N; ++i)
    {
        result[i] = static_cast<Out>(values->Get(static_cast<flatbuffers::uoffset_t>(i)));
    }
    return result;
}

// Cooked tables store some floats in int fields; the bits are copied unchanged.
inline float CookedBitsToFloat(std::int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

[[noreturn]] inline void RaiseCookedMissing(std::string_view subject)
{
    RaiseCookedError(std::string(subject) + " missing");
}

} // namespace native
