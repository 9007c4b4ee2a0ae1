#pragma once
// The game clients the launcher can drive: which kind a game folder holds (decided from its
// files alone, nothing cached) and the start of that client for one press of Play, with the
// player's sign-in handed over in the form that kind understands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace launcher
{

enum class ClientKind : std::int32_t
{
    Missing = 0,
    Unreal = 1,
    Remastered = 2,
    Classic = 3,
};

// "missing", "unreal", "remastered", "classic"; "missing" for any other value.
std::string_view ClientKindName(std::int32_t kind);

// The executable that starts the folder's client: Lumaris.exe, Quillmere.exe, an engine-port
// QuillmereClient.exe, else our own "game" (or the game.exe the release layout installs);
// "game" in the folder when nothing matches.
std::filesystem::path FindGameExecutable(const std::filesystem::path& gameFolder);
bool IsEnginePortClient(const std::filesystem::path& gameFolder);
ClientKind DetectClientKind(const std::filesystem::path& gameFolder);

struct PlayRequest
{
    std::string account;
    std::string secret; // a password or one-time code, or a sign-in grant
    std::int32_t slot = 0;
    std::int32_t server = -1;
    bool multiClient = false;
    std::u16string graphicsApi;
    std::u16string reportPath;
    std::string clientRelease;
    // The launcher window's clipboard for the classic client's one-time code: puts the text
    // there, kept out of clipboard history and monitors; false when the text was not set.
    // Absent: the clipboard cannot be opened.
    std::function<bool(std::u16string_view text)> clipboard;
};

// At least 16 bytes, beginning with "lumaris.grant/1 ".
bool IsSignInGrant(std::string_view secret);

// Starts the folder's client; its process id (the caller waits for it), or nullopt with the
// error text the page shows. Every copy of the secret made here is wiped.
std::optional<int> StartGameClient(const std::filesystem::path& gameFolder, std::int32_t expectedKind,
                                   const PlayRequest& request, std::string& error);

} // namespace launcher
