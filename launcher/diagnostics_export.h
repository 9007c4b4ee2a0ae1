#pragma once
// The diagnostics the page offers to save for support: seven plain-text lines on the
// launcher's build, client, channel, update mode and busy states.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher
{

struct LauncherState;

std::string BuildDiagnosticsText(const LauncherState& state);

// What the save dialog gave: a chosen path, a cancel, or a failure of the dialog itself.
struct SaveDialogOutcome
{
    enum class Kind
    {
        Chosen,
        Cancelled,
        Failed,
    } kind = Kind::Failed;
    std::filesystem::path path;
};
// Shows the save dialog (file name "Lumaris-diagnostics.txt", type "Text report" *.txt,
// title "Save Lumaris diagnostics") owned by the launcher window; the window supplies it.
using SaveDialog = std::function<SaveDialogOutcome()>;

// "diagnostics.save": asks for a place, writes the text there and posts one
// "diagnostics.saved" message with "saved", "cancelled" or "error". Window thread.
void SaveDiagnostics(LauncherState& state, const SaveDialog& dialog);

} // namespace launcher
