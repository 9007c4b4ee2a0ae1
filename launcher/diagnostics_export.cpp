/*
 * Builds a short plain-text report from the launcher's state and saves it where the user chooses.
 * The dialog runs first, and the report is built only once a path has been chosen, so it shows the
 * state at the moment of saving. The page then gets one status message, if a way to post to it is
 * set.
 */
#include "launcher/diagnostics_export.h"

#include "launcher/game_clients.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "shared/launcher_helpers.h"

namespace launcher
{

std::string BuildDiagnosticsText(const LauncherState& state)
{
    const std::u16string channel = ReadLauncherString(state, u"Channel", u"stable");
    // The comparison is exact, and other text, "Beta" included, is reported as "unknown" instead
    // of being copied into the report.
    const char* channelText = channel == u"stable" ? "stable" : channel == u"beta" ? "beta" : channel == u"internal" ? "internal" : "unknown";
    const char* updates = "off";
    if (!state.noPatch)
    {
        const int mode = PatchListMode(state);
        updates = mode == 2 ? "enabled" : mode == 1 ? "launcher only" : "off";
    }
    std::string text = "Lumaris Launcher " + std::string(kLauncherVersion);
    text += "\r\nBuild " + BuildIdentityText();
    text += "\r\nClient " + std::string(ClientKindName(state.clientKind.load()));
    text += "\r\nChannel " + std::string(channelText);
    text += "\r\nWebsite updates " + std::string(updates);
    text += "\r\nGame running " + std::string(state.playBusy.load() ? "yes" : "no");
    text += "\r\nPatch operation " + std::string(state.operationBusy.load() ? "active" : "idle");
    text += "\r\n";
    return text;
}

void SaveDiagnostics(LauncherState& state, const SaveDialog& dialog)
{
    const SaveDialogOutcome outcome = dialog ? dialog() : SaveDialogOutcome{};
    // Stays "error" for a failed dialog, an empty path or a failed write; a missing dialog
    // function counts as a failed dialog.
    std::string status = "error";
    if (outcome.kind == SaveDialogOutcome::Kind::Cancelled)
    {
        status = "cancelled";
    }
    else if (outcome.kind == SaveDialogOutcome::Kind::Chosen && !outcome.path.empty() &&
             WriteFileBytes(outcome.path, BuildDiagnosticsText(state)))
    {
        status = "saved";
    }
    if (state.postToPage)
    {
        state.postToPage(R"({"type":"diagnostics.saved","status":")" + status + "\"}");
    }
}

} // namespace launcher
