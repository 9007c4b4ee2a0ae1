#include "shared/launcher_helpers.h"

#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/protected_memory.h"
#include "platform/user_protection.h"

#include <algorithm>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace launcher
{
namespace
{

bool EqualAsciiNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool Absent(const std::filesystem::path& path)
{
    const platform::EntryKind kind = platform::QueryEntryKind(path);
    return kind == platform::EntryKind::None || kind == platform::EntryKind::Unknown;
}

std::filesystem::path ProductFolder(platform::KnownFolder known, std::u16string_view kind,
                                    const std::filesystem::path& subPath)
{
    std::filesystem::path folder;
    const std::filesystem::path sandbox = SetupSandboxRoot(kind);
    if (!sandbox.empty())
    {
        folder = sandbox / subPath;
    }
    else
    {
        const std::optional<std::filesystem::path> base = platform::KnownFolderPath(known, true);
        if (!base)
        {
            return {};
        }
        folder = AdoptLegacyFolder(*base, u"Lumaris", u"Quillmere") / subPath;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace

Sha256Hasher::Sha256Hasher() = default;
Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::open()
{
    hash_ = std::make_unique<platform::Sha256Hasher>();
}

void Sha256Hasher::update(const void* bytes, std::uint32_t count)
{
    updateLarge(bytes, count);
}

void Sha256Hasher::updateLarge(const void* bytes, std::size_t count)
{
    if (hash_)
    {
        hash_->update(std::span(static_cast<const std::uint8_t*>(bytes), count));
    }
}

std::string Sha256Hasher::finishHex()
{
    if (!hash_)
    {
        return {};
    }
    const platform::Sha256Digest digest = hash_->finish();
    hash_.reset();
    return platform::HexLower(digest);
}

void Sha256Hasher::close()
{
    hash_.reset();
}

std::string Sha256Hex(const void* bytes, std::size_t count)
{
    return platform::HexLower(platform::Sha256(std::span(static_cast<const std::uint8_t*>(bytes), count)));
}

std::string Sha256HexOfText(std::string_view bytes)
{
    return Sha256Hex(bytes.data(), bytes.size());
}

std::string FileSha256Hex(const std::filesystem::path& path)
{
    platform::File file =
        platform::File::open(path, platform::File::Access::Read, platform::File::Disposition::OpenExisting);
    if (!file.valid())
    {
        return {};
    }
    platform::Sha256Hasher hasher;
    std::vector<std::uint8_t> block(1 << 20);
    for (;;)
    {
        const std::optional<std::size_t> got = file.read(block.data(), block.size());
        if (!got)
        {
            return {};
        }
        if (*got == 0)
        {
            return platform::HexLower(hasher.finish());
        }
        hasher.update(std::span(block.data(), *got));
    }
}

bool IsSha256Hex(std::string_view text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return platform::Utf16ToUtf8(text);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return platform::Utf8ToUtf16(text);
}

std::filesystem::path ModulePath()
{
    return platform::ExecutablePath().value_or(std::filesystem::path());
}

std::filesystem::path ModuleFolder()
{
    return ModulePath().parent_path();
}

bool IsLauncherSlotExecutable(const std::filesystem::path& executable)
{
    const std::filesystem::path folder = executable.parent_path();
    const std::string slot = folder.filename().string();
    return (slot == "A" || slot == "B") && EqualAsciiNoCase(folder.parent_path().filename().string(), "Launcher");
}

bool RunsFromLauncherSlot()
{
    return IsLauncherSlotExecutable(ModulePath());
}

std::filesystem::path SetupSandboxRoot(std::u16string_view kind)
{
    char16_t buffer[260];
    const std::uint32_t length = platform::GetEnvironmentVariableW("LUMARIS_SETUP_SANDBOX", buffer, 260);
    if (length == 0 || length > 259)
    {
        return {};
    }
    return std::filesystem::path(std::u16string(buffer, length)) / std::u16string(kind) / "Lumaris";
}

std::filesystem::path AdoptLegacyFolder(const std::filesystem::path& base, std::u16string_view current,
                                        std::u16string_view legacy)
{
    const std::filesystem::path target = base / std::u16string(current);
    const std::filesystem::path old = base / std::u16string(legacy);
    if (Absent(target) && platform::QueryEntryKind(old) == platform::EntryKind::Directory)
    {
        std::error_code ignored;
        std::filesystem::rename(old, target, ignored);
    }
    return target;
}

std::filesystem::path LocalProductFolder(const std::filesystem::path& subPath)
{
    return ProductFolder(platform::KnownFolder::LocalAppData, u"Local", subPath);
}

std::filesystem::path RoamingProductFolder(const std::filesystem::path& subPath)
{
    return ProductFolder(platform::KnownFolder::RoamingAppData, u"Roaming", subPath);
}

std::filesystem::path LauncherDataFolder()
{
    if (RunsFromLauncherSlot())
    {
        return LocalProductFolder("Cache");
    }
    const std::optional<std::filesystem::path> base = platform::KnownFolderPath(platform::KnownFolder::LocalAppData, true);
    if (!base)
    {
        return {};
    }
    const std::filesystem::path folder = AdoptLegacyFolder(*base, u"LumarisLauncher", u"QuillmereLauncher");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::filesystem::path PreferExistingSibling(const std::filesystem::path& path, std::u16string_view name)
{
    if (!Absent(path))
    {
        return path;
    }
    const std::filesystem::path sibling = path.parent_path() / std::u16string(name);
    return Absent(sibling) ? path : sibling;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    return platform::ReadWholeFileText(path).value_or(std::string());
}

bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    platform::File file =
        platform::OpenNoFollow(path, platform::File::Access::Write, platform::File::Disposition::CreateAlways);
    if (!file.valid() || !file.write(bytes) || !file.flush())
    {
        return false;
    }
    file.close();
    return platform::SyncDirectory(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

std::string ProtectForUser(std::string_view bytes)
{
    const std::optional<std::vector<std::uint8_t>> blob = platform::ProtectDataForUser(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return blob ? std::string(blob->begin(), blob->end()) : std::string();
}

std::string UnprotectForUser(std::string_view bytes)
{
    if (bytes.empty())
    {
        return {};
    }
    std::optional<std::vector<std::uint8_t>> plain = platform::UnprotectDataForUser(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!plain)
    {
        return {};
    }
    std::string out(plain->begin(), plain->end());
    // The platform's plaintext buffer is not left behind for the allocator to hand out.
    platform::SecureZeroMemory(plain->data(), plain->size());
    return out;
}

std::u16string QuoteArgument(std::u16string_view argument)
{
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument)
    {
        if (c == u'\\')
        {
            ++backslashes;
            continue;
        }
        if (c == u'"')
        {
            out.append(backslashes * 2 + 1, u'\\');
        }
        else
        {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

} // namespace launcher
