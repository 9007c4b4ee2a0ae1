#pragma once
// The limits of the original world formats, applied to a filled record whichever reader
// filled it. Each check throws std::runtime_error with a fixed text on the first fault.

#include "client/data/cooked/world_asset_records.h"

namespace native
{

void CheckWorldRecord(const WorldFile& world);
void CheckDungeonGeometry(const DungeonGeometry& geometry);
void CheckStaticModel(const QmodModel& model);

} // namespace native
