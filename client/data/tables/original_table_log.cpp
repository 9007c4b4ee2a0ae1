/*
 * Puts the table's file name and the reason into one session-log line.
 */
#include "client/data/tables/original_table_log.h"

#include "client/foundation/session_log.h"

namespace native
{

void LogOptionalTableEmpty(const char* file, const char* why)
{
    LogPrintf("original table %s reads as empty: %s", file, why);
}

} // namespace native
