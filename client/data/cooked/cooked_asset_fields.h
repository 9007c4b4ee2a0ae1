#pragma once
// Field readers shared by the cooked asset readers: name lists, vectors and matrices.
// Includes FlatBuffers: only the readers' .cpp files include this header.

#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_fields.h"

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace native
{

// A required field: absent raises words + " missing".
template <typename T> const T* RequiredCookedField(const T* field, std::string_view words)
{
    if (field == nullptr)
    {
        RaiseCookedMissing(words);
    }
    return field;
}

// Whether a name fits a fixed record of width bytes of the original format: no longer than
// the record and free of zero bytes.
inline bool FitsCookedNameRecord(std::string_view name, std::size_t width)
{
    return name.size() <= width && name.find('\0') == std::string_view::npos;
}

using CookedNameVector = flatbuffers::Vector<flatbuffers::Offset<cooked::CookedName>>;

// The names of a list in order (an entry without a name gives ""); an absent list raises
// words + " missing".
inline std::vector<std::string> ReadCookedNamedList(const CookedNameVector* names, std::string_view words)
{
    const CookedNameVector& list = *RequiredCookedField(names, words);
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const cooked::CookedName* entry : list)
    {
        result.push_back(CookedBytesToString(entry->name()));
    }
    return result;
}

// As ReadCookedNamedList with the words "names".
inline std::vector<std::string> ReadCookedNameList(const CookedNameVector* names)
{
    return ReadCookedNamedList(names, "names");
}

inline CookedVec3 ToCookedVec3(const cooked::CookedVec3& vector)
{
    return {vector.x(), vector.y(), vector.z()};
}

// A required struct field: absent raises words + " missing".
inline CookedVec3 RequiredCookedVec3(const cooked::CookedVec3* vector, std::string_view words)
{
    return ToCookedVec3(*RequiredCookedField(vector, words));
}

// The required vector most asset tables hold: absent raises "world vector missing".
inline CookedVec3 RequiredWorldVector(const cooked::CookedVec3* vector)
{
    return RequiredCookedVec3(vector, "world vector");
}

inline CookedMat4 ToCookedMat4(const cooked::CookedMat4& matrix)
{
    CookedMat4 result;
    for (int i = 0; i < 16; ++i)
    {
        result.m[static_cast<std::size_t>(i)] = matrix.m()->Get(i);
    }
    return result;
}

// Copies a vector of fixed-size structs whose layout the record type shares byte for byte.
template <typename Out, typename T>
std::vector<Out> CopyCookedStructs(const flatbuffers::Vector<const T*>* rows)
{
    static_assert(sizeof(Out) == sizeof(T) && std::is_trivially_copyable_v<Out>);
    std::vector<Out> result(rows->size());
    if (!result.empty())
    {
        std::memcpy(static_cast<void*>(result.data()), rows->Data(), rows->size() * sizeof(T));
    }
    return result;
}

// A required vector of 16-bit indices: absent raises words + " missing".
inline std::vector<std::uint16_t> RequiredCookedShorts(const flatbuffers::Vector<std::uint16_t>* values,
                                                       std::string_view words)
{
    return CookedShortsToVector(RequiredCookedField(values, words));
}

// A required vector of such structs: absent raises words + " missing".
template <typename Out, typename T>
std::vector<Out> RequiredCookedStructs(const flatbuffers::Vector<const T*>* rows, std::string_view words)
{
    return CopyCookedStructs<Out>(RequiredCookedField(rows, words));
}

} // namespace native
