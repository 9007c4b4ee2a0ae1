#pragma once
// Small helpers that the launcher, the supervisor, the update helper and the bootstrap all
// link: SHA-256 in text form, UTF-8/UTF-16 conversion, the running program's paths, the
// per-user product folders, whole-file reads and writes and command-line quoting. They keep
// no state and may run on any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform
{
class Sha256Hasher;
}

namespace launcher
{

// Incremental SHA-256 whose result is text. Used by one thread at a time.
class Sha256Hasher
{
  public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void open();
    void update(const void* bytes, std::uint32_t count);
    void update(std::string_view bytes) { updateLarge(bytes.data(), bytes.size()); }
    void updateLarge(const void* bytes, std::size_t count);
    // The digest as 64 lower-case hexadecimal digits; afterwards the hasher can only be closed.
    std::string finishHex();
    void close();

  private:
    std::unique_ptr<platform::Sha256Hasher> hash_;
};

// SHA-256 as 64 lower-case hexadecimal digits. Throws std::runtime_error when the platform's
// hash fails.
std::string Sha256Hex(const void* bytes, std::size_t count);
std::string Sha256HexOfText(std::string_view bytes);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in 1 MiB blocks; empty when
// the file cannot be opened or a read fails.
std::string FileSha256Hex(const std::filesystem::path& path);

// True for exactly 64 characters from "0123456789abcdef".
bool IsSha256Hex(std::string_view text);

// Invalid sequences become U+FFFD; empty gives empty.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// The running executable and its folder (empty when it cannot be found).
std::filesystem::path ModulePath();
std::filesystem::path ModuleFolder();

// The executable lives in a launcher slot: its folder is named exactly "A" or "B" and that
// folder's parent is named "Launcher" in any letter case.
bool RunsFromLauncherSlot();
bool IsLauncherSlotExecutable(const std::filesystem::path& executable);

// kind "Local" or "Roaming": LUMARIS_SETUP_SANDBOX (1 to 259 characters) joined with the
// kind and "Lumaris"; empty when the variable is not set to such a value.
std::filesystem::path SetupSandboxRoot(std::u16string_view kind);

// base/current, after moving base/legacy there when only the legacy folder exists.
std::filesystem::path AdoptLegacyFolder(const std::filesystem::path& base, std::u16string_view current,
                                        std::u16string_view legacy);

// The product's per-user folders (created; creation errors ignored). Empty when the user's
// application-data folder cannot be found.
std::filesystem::path LocalProductFolder(const std::filesystem::path& subPath);
std::filesystem::path RoamingProductFolder(const std::filesystem::path& subPath);

// The launcher's own data (cache) folder: Local\Lumaris\Cache from a launcher slot, else
// LumarisLauncher in the local application-data folder.
std::filesystem::path LauncherDataFolder();
inline std::filesystem::path CacheFolder()
{
    return LauncherDataFolder();
}

// The sibling called name when nothing exists at path but the sibling does; else path.
std::filesystem::path PreferExistingSibling(const std::filesystem::path& path, std::u16string_view name);

// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Creates or truncates the file (refusing a link in its place) and writes the bytes through
// to the disk. Not atomic: callers that replace shared state write a temporary file.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The bytes protected for the current user (no prompt, no extra entropy); empty on failure.
std::string ProtectForUser(std::string_view bytes);
// The plaintext of protected bytes; empty for empty input or on failure.
std::string UnprotectForUser(std::string_view bytes);

// One argument quoted for the Windows command-line splitter; always quoted.
std::u16string QuoteArgument(std::u16string_view argument);

} // namespace launcher
