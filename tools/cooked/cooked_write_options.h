#pragma once
// Options of the cooked writers, kept apart from the writers' FlatBuffers code so that a test
// names them without parsing any generated schema header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native::cooked_writer
{

struct CookedHeaderFields
{
    std::uint16_t version = 1;
    std::uint16_t requiredReaderVersion = 1;
    std::optional<std::uint32_t> releaseStamp; // the build's stamp when not set
};

struct CookedWriteOptions
{
    CookedHeaderFields header;
    std::vector<int> absentRootSlots; // root fields left out of the buffer
};

struct CookedAssetWriteOptions
{
    CookedHeaderFields header;
    // Fields left out of the buffer, named "Table.field" as in the schema
    // ("PlacementList.rows", "EffectRecord.textureIds"); a name applies to every table of its type.
    std::vector<std::string> absentFields;
};

} // namespace native::cooked_writer
