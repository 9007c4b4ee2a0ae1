/*
 * Decides from the files in a folder which game client it holds and starts that client with the
 * player's sign-in. Detection first picks the executable, then judges by its name and the files
 * around it. A start runs the same detection again, compares it with the kind the caller expects
 * and refuses what does not fit. It then hands the secret over in one of three ways: the clipboard
 * for the classic client, the environment for a password, standard input for a grant. No state is
 * kept between calls.
 */
#include "launcher/game_clients.h"

#include "shared/launcher_helpers.h"

#include "platform/errors.h"
#include "platform/process_spawn.h"
#include "platform/protected_memory.h"

#include <system_error>
#include <vector>

namespace launcher
{
namespace
{

// The error_code form makes a path that is missing or cannot be examined count as no file instead
// of throwing. A folder with the name does not count either.
bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Overwrites the characters the string holds now and leaves its length alone, so it has to run
// before the string is cleared or freed.
void Wipe(std::string& text)
{
    if (!text.empty())
    {
        platform::SecureZeroMemory(text.data(), text.size());
    }
}

// The closing blank belongs to the 16 bytes, so a secret that ends right after the 1 is no grant.
constexpr std::string_view kGrantPrefix = "lumaris.grant/1 ";
constexpr const char* kOwnGameName = "game";
constexpr const char* kInstalledGameName = "game.exe";

} // namespace

std::string_view ClientKindName(std::int32_t kind)
{
    switch (kind)
    {
    case 1:
        return "unreal";
    case 2:
        return "remastered";
    case 3:
        return "classic";
    default:
        return "missing";
    }
}

bool IsEnginePortClient(const std::filesystem::path& gameFolder)
{
    const std::filesystem::path binaries = gameFolder / "QuillmereClient/Binaries/Win64";
    return IsFile(binaries / "QuillmereClient.exe") || IsFile(binaries / "QuillmereClient-Win64-Shipping.exe");
}

// The first match wins, so Lumaris.exe hides the other names. QuillmereClient.exe counts together
// with the port's inner executable; alone it is passed over. A result of "game" may name a file
// that does not exist, which DetectClientKind checks.
std::filesystem::path FindGameExecutable(const std::filesystem::path& gameFolder)
{
    if (IsFile(gameFolder / "Lumaris.exe"))
    {
        return gameFolder / "Lumaris.exe";
    }
    if (IsFile(gameFolder / "Quillmere.exe"))
    {
        return gameFolder / "Quillmere.exe";
    }
    if (IsFile(gameFolder / "QuillmereClient.exe") && IsEnginePortClient(gameFolder))
    {
        return gameFolder / "QuillmereClient.exe";
    }
    // Our own game is built as "game" on Linux; "game.exe" is the name the release layout
    // installs it under (Game/Runtime), and the name of the older game's own client.
    if (IsFile(gameFolder / kOwnGameName) || !IsFile(gameFolder / kInstalledGameName))
    {
        return gameFolder / kOwnGameName;
    }
    return gameFolder / kInstalledGameName;
}

ClientKind DetectClientKind(const std::filesystem::path& gameFolder)
{
    const std::filesystem::path executable = FindGameExecutable(gameFolder);
    const std::filesystem::path name = executable.filename();
    if (name != kOwnGameName && name != kInstalledGameName)
    {
        if (IsEnginePortClient(gameFolder))
        {
            const std::filesystem::path paks = gameFolder / "QuillmereClient/Content/Paks";
            // Container data lost: the client needs a repair.
            if (IsFile(paks / "QuillmereClient-Windows.utoc") && !IsFile(paks / "QuillmereClient-Windows.ucas"))
            {
                return ClientKind::Missing;
            }
            return ClientKind::Unreal;
        }
        std::error_code error;
        // Parts of an engine port without its inner executable mean an incomplete port, whichever
        // name was found above. Without this test, Quillmere.exe beside an emptied QuillmereClient
        // folder would pass as Remastered.
        if (IsFolder(gameFolder / "QuillmereClient") ||
            std::filesystem::exists(gameFolder / "QuillmereClient.exe", error))
        {
            return ClientKind::Missing;
        }
        return ClientKind::Remastered;
    }
    if (!IsFile(executable))
    {
        return ClientKind::Missing;
    }
    // No other client is called "game": it is ours whatever lies beside it. Only a game.exe
    // needs the markers to tell our build from the older game's own client.
    if (name == kOwnGameName)
    {
        return ClientKind::Remastered;
    }
    if (IsFile(gameFolder / "client.toml") || IsFile(gameFolder / "game.ini") || IsFile(gameFolder / "runtime.id"))
    {
        return ClientKind::Remastered;
    }
    return ClientKind::Classic;
}

bool IsSignInGrant(std::string_view secret)
{
    return secret.size() >= kGrantPrefix.size() && secret.substr(0, kGrantPrefix.size()) == kGrantPrefix;
}

namespace
{

// The older game's own client takes the one-time code from the clipboard and "start game" on
// its command line, with the launcher's environment as it is.
std::optional<int> StartClassicClient(const std::filesystem::path& executable, const std::filesystem::path& gameFolder,
                                      const PlayRequest& request, std::string& error)
{
    // An empty std::function would throw when called, so its absence is reported here.
    if (!request.clipboard)
    {
        error = "The clipboard of the desktop session could not take the one-time code. Try again.";
        return std::nullopt;
    }
    std::u16string code = Utf8ToUtf16(request.secret);
    const bool copied = request.clipboard(code);
    std::fill(code.begin(), code.end(), u'\0');
    if (!copied)
    {
        error = "The one-time code could not be copied to the clipboard. Try again.";
        return std::nullopt;
    }
    platform::SpawnOptions options;
    options.workingFolder = gameFolder;
    const std::optional<int> child =
        platform::SpawnProcess(executable, {executable.string(), "start", "game"}, options);
    if (!child)
    {
        error = "The game could not be started (error " + std::to_string(platform::GetLastError()) + ").";
    }
    return child;
}

} // namespace

std::optional<int> StartGameClient(const std::filesystem::path& gameFolder, std::int32_t expectedKind,
                                   const PlayRequest& request, std::string& error)
{
    // The state lies beside the game folder: for X/Game it is X/State/update-state. The path must
    // come without a closing slash, or parent_path() would give the folder itself.
    const std::string updateState = ReadFileBytes(gameFolder.parent_path() / "State" / "update-state");
    if (updateState.find("phase=applying") != std::string::npos)
    {
        error = "An update is being installed. Wait a moment, then press Play again.";
        return std::nullopt;
    }
    const std::filesystem::path executable = FindGameExecutable(gameFolder);
    const ClientKind kind = DetectClientKind(gameFolder);
    // Kind 0 is refused by itself: a folder without a usable client is Missing, which is also 0,
    // and would otherwise match an expected 0 and go on to the start.
    if (expectedKind == 0 || expectedKind != static_cast<std::int32_t>(kind))
    {
        error = "The game installation changed. Check the game files and try again.";
        return std::nullopt;
    }
    const bool grant = IsSignInGrant(request.secret);
    if (grant && kind != ClientKind::Remastered)
    {
        error = "This game client cannot sign in to Lumaris. Repair the installation to get the Lumaris client.";
        return std::nullopt;
    }
    if (kind == ClientKind::Classic)
    {
        return StartClassicClient(executable, gameFolder, request, error);
    }

    std::vector<std::string> argv{executable.string()};
    // The map has to stand before the switches, as Unreal Engine takes the first argument for the
    // map to open. Server 0 is a real choice; a negative number means none.
    if (kind == ClientKind::Unreal && (request.slot != 0 || request.server >= 0))
    {
        argv.emplace_back("/Engine/Maps/Entry");
    }
    if (grant)
    {
        argv.emplace_back("--platform-login");
        if (!request.clientRelease.empty())
        {
            argv.emplace_back("--client-release");
            argv.push_back(request.clientRelease);
        }
        // With a slot outside 1 to 8, or a release file without the entry, the game just gets no
        // slot argument. The leading line break ties the entry to the start of a line, from the
        // second line on.
        if (request.slot >= 1 && request.slot <= 8 &&
            ReadFileBytes(executable.parent_path() / "platform-release.txt").find("\nplatform_slot=1") !=
                std::string::npos)
        {
            argv.emplace_back("--platform-slot");
            argv.push_back(std::to_string(request.slot));
        }
    }
    else
    {
        argv.emplace_back("--auto-login");
        // Slot 0 means no choice, so --auto-roster takes the place of the number.
        argv.push_back(request.slot != 0 ? std::to_string(request.slot) : "--auto-roster");
        if (request.server >= 0)
        {
            argv.emplace_back("--auto-server");
            argv.push_back(std::to_string(request.server));
        }
    }
    if (request.multiClient)
    {
        argv.emplace_back("--multi-client");
    }
    if (request.graphicsApi == u"dx11")
    {
        argv.emplace_back("-dx11");
    }
    if (kind == ClientKind::Remastered && !request.reportPath.empty())
    {
        argv.emplace_back("--report");
        argv.push_back(Utf16ToUtf8(request.reportPath));
    }

    platform::SpawnOptions options;
    options.workingFolder = gameFolder;
    // Test sign-ins never leak from the launcher's own environment into the game.
    options.removedNamePrefix = "KORVAN_TEST_";
    // The prefix removal applies to inherited variables; the two added here reach the game
    // although they carry it.
    if (!grant)
    {
        // Each entry is made once and moved in: a braced list would copy them and leave the
        // password in the list's own strings, freed unwiped.
        std::string user = "KORVAN_TEST_USER=" + request.account;
        std::string password = "KORVAN_TEST_PASSWORD=" + request.secret;
        options.environment.reserve(2);
        options.environment.push_back(std::move(user));
        options.environment.push_back(std::move(password));
    }
    // Declared out here because options holds just the native handle of the read end, so the pipe
    // has to live until the spawn is done.
    std::optional<platform::AnonymousPipe> pipe;
    if (grant)
    {
        pipe = platform::CreateAnonymousPipe();
        if (!pipe)
        {
            error = "The sign-in for the game could not be prepared: no pipe to the game could be opened (error " +
                    std::to_string(platform::GetLastError()) + ").";
            return std::nullopt;
        }
        options.standardInput = pipe->readEnd.nativeHandle();
    }
    const std::optional<int> child = platform::SpawnProcess(executable, argv, options);
    // Read at once, before wiping and building texts can change it.
    const std::uint32_t startError = platform::GetLastError();
    // Runs before the result is looked at, so the entries are wiped after a failed start too.
    for (std::string& entry : options.environment)
    {
        Wipe(entry);
    }
    if (!child)
    {
        error = "The game could not be started (error " + std::to_string(startError) + ").";
        return std::nullopt;
    }
    if (grant)
    {
        // The game has its own read end by now. If the launcher kept this one open, a game that
        // has already exited would not make the write fail.
        pipe->readEnd = platform::File();
        std::string line; // one buffer, wiped below: no copy of the grant is left to grow
        line.reserve(request.secret.size() + 1);
        line.append(request.secret).push_back('\n');
        const bool delivered = platform::WriteAllToPipe(pipe->writeEnd, line);
        // Closing the write end lets a game that reads to the end of its input finish reading.
        pipe->writeEnd = platform::File();
        Wipe(line);
        if (!delivered)
        {
            // The game already runs but has no sign-in, and its id is not returned, so the caller
            // could not wait for it.
            platform::EndChild(*child);
            error = "The game could not receive its sign-in. Select Play again.";
            return std::nullopt;
        }
    }
    return child;
}

} // namespace launcher
