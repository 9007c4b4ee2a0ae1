#pragma once
// Fixture helpers shared by the tests of the cooked asset readers.

#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_test_support.h"

#include <memory>
#include <string>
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

inline std::vector<std::unique_ptr<cooked::CookedNameT>> StoredNames(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<cooked::CookedNameT>> result;
    for (const std::string& name : names)
    {
        auto entry = std::make_unique<cooked::CookedNameT>();
        entry->name = Bytes(name);
        result.push_back(std::move(entry));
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

} // namespace native::testing_support
