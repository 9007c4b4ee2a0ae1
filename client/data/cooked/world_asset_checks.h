#pragma once
// The limits of the original world formats, applied to a filled record whichever reader
// filled it. Each check throws std::runtime_error with a fixed text on the first fault.

#include "client/data/cooked/world_asset_records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The field rules of the original formats, for values that have no file offset: a scalar is
// finite with magnitude at most 1000000 ("Invalid login asset scalar: <value>"); a reference
// fits its field and holds no byte below 32 and no 127; a reference list holds at most 10000
// references of 256 bytes.
void CheckAssetScalar(float value);
void CheckReference(std::string_view text, std::size_t width);
void CheckReferenceList(const std::vector<std::string>& names);

// A terrain material name (game code page) must be a plain relative asset path; the asset
// layer's own message passes through.
void CheckTerrainAssetPath(std::string_view name);

// The terrain material slot rules a field world's slots follow in both forms.
void CheckFieldMaterialSlot(const WorldLayerRecord& slot);

void CheckWorldRecord(const WorldFile& world);
void CheckDungeonGeometry(const DungeonGeometry& geometry);
void CheckStaticModel(const QmodModel& model);

} // namespace native
