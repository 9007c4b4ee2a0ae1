#pragma once
// The older game's section-and-key settings interface over the player settings files.
// Writes made on one thread inside an OriginalConfigBatch are saved together when the batch
// commits; reads on that thread see them at once.

#include "client/settings/player_settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// Longest value, in UTF-16 units, the interface stores.
inline constexpr std::size_t kOriginalConfigValueLimit = 510;

std::optional<std::u16string> ReadOriginalConfigValue(const std::filesystem::path& configPath,
                                                      std::u16string_view section, std::u16string_view key);

// Validates the whole list, then adds it to this thread's batch for the same path, or saves
// it at once.
void WriteOriginalConfigValues(const std::filesystem::path& configPath,
                               const std::vector<OriginalConfigEdit>& edits);

// Drops edits overridden by a later edit of the same section and key, then saves.
void CommitOriginalConfigEdits(const std::filesystem::path& configPath,
                               const std::vector<OriginalConfigEdit>& edits);

// The per-thread batch. Only a batch created while none is current on its thread gathers
// edits; a nested one is inert.
class OriginalConfigBatch
{
  public:
    explicit OriginalConfigBatch(std::filesystem::path configPath);
    ~OriginalConfigBatch();
    OriginalConfigBatch(const OriginalConfigBatch&) = delete;
    OriginalConfigBatch& operator=(const OriginalConfigBatch&) = delete;

    // Saves the gathered edits and returns how many were handed over; 0 for an inert batch.
    std::size_t commit();

    std::filesystem::path configPath;
    std::vector<OriginalConfigEdit> edits;
    bool isCurrent = false;
};

} // namespace native
