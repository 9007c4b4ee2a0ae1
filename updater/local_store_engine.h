#pragma once
// The update engine LumarisUpdateHelper runs: the supervisor's operations for a local-store
// source, with the same checks, output lines, files and journal lines, so an install can be
// worked on by the supervisor and the helper in turn.

#include "updater/signed_fields.h"
#include "updater/update_helper.h"

#include <chrono>
#include <memory>

namespace updater
{

// keys: the records' keys; lockPatience: how long a verb waits for the store lock.
std::unique_ptr<LocalStoreEngine> MakeLocalStoreEngine(
    const RecordKeys& keys, std::chrono::milliseconds lockPatience = std::chrono::seconds(30));

} // namespace updater
