#pragma once
// Fixture helpers shared by the tests of the cooked asset readers.

#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_write_options.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native::testing_support
{

// A stored vector and the record value it reads as; distinct seeds give distinct vectors.
inline cooked::CookedVec3 StoredVec(float seed)
{
    return cooked::CookedVec3(seed, seed + 0.25f, seed + 0.5f);
}

inline CookedVec3 RecordVec(float seed)
{
    return {seed, seed + 0.25f, seed + 0.5f};
}

inline std::unique_ptr<cooked::CookedVec3> StoredVecField(float seed)
{
    return std::make_unique<cooked::CookedVec3>(StoredVec(seed));
}

inline std::unique_ptr<cooked::CookedVec3> StoredVecField(float x, float y, float z)
{
    return std::make_unique<cooked::CookedVec3>(x, y, z);
}

inline std::unique_ptr<cooked::CookedNameT> StoredName(std::string_view text)
{
    auto name = std::make_unique<cooked::CookedNameT>();
    name->name = Bytes(text);
    return name;
}

inline std::vector<std::unique_ptr<cooked::CookedNameT>> StoredNames(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<cooked::CookedNameT>> result;
    for (const std::string& name : names)
    {
        result.push_back(StoredName(name));
    }
    return result;
}

inline std::array<float, 16> MatrixValues(float seed)
{
    std::array<float, 16> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        values[i] = seed + static_cast<float>(i);
    }
    return values;
}

inline cooked::CookedMat4 StoredMatrix(float seed)
{
    const std::array<float, 16> values = MatrixValues(seed);
    return cooked::CookedMat4(flatbuffers::span<const float, 16>(values.data(), 16));
}

inline CookedMat4 RecordMatrix(float seed)
{
    return {MatrixValues(seed)};
}

// Game data held in memory, for the cooked-first loading rule; it records every name read.
struct MemoryAssetSource
{
    std::map<std::u16string, std::vector<std::uint8_t>, std::less<>> files;
    mutable std::vector<std::u16string> reads;

    bool exists(std::u16string_view name) const { return files.find(name) != files.end(); }
    std::vector<std::uint8_t> read(std::u16string_view name) const
    {
        reads.emplace_back(name);
        const auto found = files.find(name);
        if (found == files.end())
        {
            throw std::runtime_error("Loose data asset not found");
        }
        return found->second;
    }
};

// Write options that leave the named fields ("Table.field") out.
inline cooked_writer::CookedAssetWriteOptions WithoutFields(std::vector<std::string> fields)
{
    return {{}, std::move(fields)};
}

// One way to break a stored table: the fields left out of it ("Table.field"), a change made
// to it, and the error text its reader must raise.
template <typename Table> struct BrokenTable
{
    std::vector<std::string> absent;
    std::function<void(Table&)> change;
    std::string text;
};

// For each case: makes a table with fixture, applies the change, writes it without the absent
// fields and expects read to fail with the case's text.
template <typename Table, typename Fixture, typename Write, typename Read>
void ExpectBrokenTablesRefused(const std::vector<BrokenTable<Table>>& cases, Fixture fixture, Write write,
                               Read read)
{
    for (const BrokenTable<Table>& c : cases)
    {
        Table table = fixture();
        if (c.change)
        {
            c.change(table);
        }
        const std::vector<std::uint8_t> bytes = write(table, WithoutFields(c.absent));
        EXPECT_EQ(ErrorText([&] { read(bytes); }), c.text)
            << c.text << (c.absent.empty() ? "" : " without " + c.absent.front());
    }
}

} // namespace native::testing_support
