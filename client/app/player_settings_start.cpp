/*
 * Turns a failed import of the player settings into a notice for the log and the console, and
 * still returns the config path so that start-up can go on.
 */
#include "client/app/player_settings_start.h"

#include "client/app/startup_notice.h"
#include "client/foundation/session_log.h"
#include "client/settings/player_settings_folder.h"

namespace native
{

PlayerSettingsStart StartPlayerSettings()
{
    PlayerSettingsStart start;
    std::string failure;
    start.configPath = PlayerSettingsFolder(&failure);
    // The failure text is the only sign of a failed import.
    if (!failure.empty())
    {
        start.notice = "The player settings could not be imported (" + failure +
                       "); the game starts with default settings and imports them again at the next start.";
        SessionLogPrintf("settings: %s", start.notice.c_str());
        PrintStartupNotice(start.notice, NoticeIcon::Error);
    }
    return start;
}

} // namespace native
