#pragma once
// The name-list readers of the cooked asset schemas. Includes FlatBuffers: only the readers'
// .cpp files include this header.

#include "client/data/cooked/cooked_common_generated.h"
#include "client/data/cooked/cooked_fields.h"

#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The names of a vector of CookedName tables in order (an entry without a name gives an empty
// string); an absent vector raises words + " missing".
inline std::vector<std::string>
ReadCookedNamedList(const flatbuffers::Vector<flatbuffers::Offset<cooked::CookedName>>* names,
                    std::string_view words)
{
    if (names == nullptr)
    {
        RaiseCookedMissing(words);
    }
    std::vector<std::string> result;
    result.reserve(names->size());
    for (const cooked::CookedName* name : *names)
    {
        result.push_back(CookedBytesToString(name->name()));
    }
    return result;
}

inline std::vector<std::string>
ReadCookedNameList(const flatbuffers::Vector<flatbuffers::Offset<cooked::CookedName>>* names)
{
    return ReadCookedNamedList(names, "names");
}

} // namespace native
