/*
 * Fetches a .KData file from the game data and unwraps it, and logs optional tables that read as
 * empty.
 */
#include "client/data/tables/original_table_loading.h"

#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/foundation/session_log.h"

namespace native
{

std::vector<std::uint8_t> ReadKDataTable(const GameData& gameData, const char* file)
{
    const std::u16string name = AssetName(file);
    // Tested before reading, so an absent file gives this fixed text.
    if (!gameData.exists(name))
    {
        throw std::runtime_error("file is missing");
    }
    return ReadKDataEnvelope(gameData.read(name));
}

void LogOptionalTableEmpty(const char* file, const char* why)
{
    LogPrintf("original table %s reads as empty: %s", file, why);
}

} // namespace native
