#pragma once
// The launcher window's modal dialogs and the page engine's version. Each dialog runs on the
// window thread and returns when the player has answered it.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::webview
{

// A folder picker with the given title and accept button; nothing when cancelled.
std::optional<std::filesystem::path> PickFolder(const std::string& title, const std::string& acceptButton);

struct SaveFileChoice
{
    enum class Outcome
    {
        Chosen,
        Cancelled,
        Failed,
    } outcome = Outcome::Failed;
    std::filesystem::path path;
};
// A save dialog proposing fileName, filtered to one file type (e.g. "Text report" and "*.txt"),
// asking before an existing file is replaced.
SaveFileChoice ChooseSaveFile(const std::string& title, const std::string& fileName, const std::string& typeName,
                              const std::string& pattern);

// An error box over the launcher's windows.
void ShowErrorBox(const std::string& title, const std::string& message);

// "major.minor.micro" of the page engine this program runs with.
std::string PageEngineVersion();

} // namespace platform::webview
