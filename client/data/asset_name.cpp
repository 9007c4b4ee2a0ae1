/*
 * Checks asset names and turns them into keys that compare equal whatever the ASCII case. A
 * caller's wide name goes through ValidateAssetPath, conversion to ANSI bytes and
 * KvpakCheckEntryName before AssetNameKey folds it to upper case. Names read from an archive are
 * already bytes and can enter at the later steps. Refusals are thrown through RaiseAssetError.
 */
#include "client/data/asset_name.h"

#include "client/foundation/game_text.h"
#include "platform/codepage.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

constexpr std::size_t kMaxEntryNameBytes = 240;
constexpr std::size_t kMaxEntryComponents = 32;

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Expects the part before the first dot. "com1" matches, while "COM0" and "COM10" do not: the
// digit must be 1 to 9 and the length exactly 4.
bool IsReservedDeviceName(std::string_view stem)
{
    const std::string upper = AsciiUpper(stem);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

} // namespace

// The exception type matters: callers that treat a refused name as a normal outcome catch
// std::runtime_error.
void RaiseAssetError(const std::string& text)
{
    throw std::runtime_error(text);
}

// Changes only a to z, so the result does not depend on the locale and other bytes stay as they
// are.
std::string AsciiUpper(std::string_view bytes)
{
    std::string out(bytes);
    for (char& c : out)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::u16string AsciiUpper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
    {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

// Both slashes separate components here, but KvpakCheckEntryName later refuses "/" in names that
// go on to become entry names.
std::u16string_view ValidateAssetPath(std::u16string_view name)
{
    static const std::string streams = "Asset name must be a relative path without streams";
    if (name.empty() || IsSeparator(name.front()) || name.find(u':') != std::u16string_view::npos ||
        name.find(u'\0') != std::u16string_view::npos)
        RaiseAssetError(streams);

    std::size_t start = 0;
    while (true)
    {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::u16string_view part = name.substr(start, end - start);
        // Doubled or trailing separators show up as an empty part: "a\" splits into "a" and "".
        if (part.empty() || part == u"." || part == u".." || part.back() == u'.' || part.back() == u' ' ||
            part.find_first_of(u"<>\"|?*") != std::u16string_view::npos)
            RaiseAssetError("Invalid asset path component");
        if (end == name.size())
            break;
        start = end + 1;
    }
    return name;
}

// An empty name passes, so callers must handle it themselves.
void RequireSingleFileName(std::u16string_view name, const char* message)
{
    if (name.find_first_of(u"\\/:") != std::u16string_view::npos)
        RaiseAssetError(message);
}

void KvpakCheckEntryName(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kMaxEntryNameBytes)
        RaiseAssetError("KVPAK invalid entry name");
    for (char c : bytes)
    {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be refused as
        // control characters.
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127 || std::string_view("<>:\"/|?*").find(c) != std::string_view::npos)
            RaiseAssetError("KVPAK invalid entry name");
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;)
    {
        // When no backslash is left, find gives npos and min turns it into the end of the text.
        const std::size_t end = std::min(bytes.find('\\', start), bytes.size());
        parts.push_back(bytes.substr(start, end - start));
        if (end == bytes.size())
            break;
        start = end + 1;
    }
    // The whole name is judged unsafe before any component is judged a device name, so a
    // name breaking both rules always gives the same refusal whatever the order of its parts.
    if (parts.size() > kMaxEntryComponents)
        RaiseAssetError("KVPAK unsafe entry name");
    for (std::string_view part : parts)
    {
        if (part.empty() || part.back() == '.' || part.back() == ' ')
            RaiseAssetError("KVPAK unsafe entry name");
    }
    for (std::string_view part : parts)
    {
        // Extensions do not help: "nul.txt" is judged by "nul". Each component is tested, folders
        // included.
        if (IsReservedDeviceName(part.substr(0, part.find('.'))))
            RaiseAssetError("KVPAK reserved entry name");
    }
}

std::string KvpakEntryName(std::u16string_view assetName)
{
    ValidateAssetPath(assetName);
    // This counts UTF-16 units; the byte limit is checked again after conversion, since 200
    // accented letters can take 400 bytes in UTF-8.
    if (assetName.size() > kMaxEntryNameBytes)
        RaiseAssetError("KVPAK entry name is too long");
    std::string bytes;
    if (platform::AnsiCodePage() == platform::kCpUtf8)
    {
        try
        {
            bytes = WideToUtf8(assetName);
        }
        catch (const std::runtime_error&)
        {
            RaiseAssetError("KVPAK entry name cannot be represented in Windows ANSI");
        }
    }
    else
    {
        bool exact = false;
        bytes = WideToMultiByteExact(0, assetName, exact);
        // An inexact conversion is refused, because an altered name could match a different entry.
        if (!exact || bytes.empty())
            RaiseAssetError("KVPAK entry name cannot be represented in Windows ANSI");
    }
    KvpakCheckEntryName(bytes);
    return bytes;
}

// "interface\icon.DDS" becomes "INTERFACE\ICON.DDS". Throws if the name breaks a path or entry
// rule.
AssetNameKey AssetNameKey::fromAssetName(std::u16string_view assetName)
{
    return AssetNameKey(AsciiUpper(KvpakEntryName(assetName)));
}

// Only folds case; none of the name rules are checked here.
AssetNameKey AssetNameKey::fromEntryBytes(std::string_view bytes)
{
    return AssetNameKey(AsciiUpper(bytes));
}

// The view points into the key's own text, so the key must outlive it.
std::string_view AssetNameKey::fileName() const
{
    const std::size_t slash = text_.rfind('\\');
    return slash == std::string::npos ? std::string_view(text_) : std::string_view(text_).substr(slash + 1);
}

// Keeps the trailing backslash: "A\B\C.TXT" gives "A\B\", and a name without a folder gives an
// empty view. OriginalArchive builds its folder keys in this form, so the two must change
// together.
std::string_view AssetNameKey::folder() const
{
    const std::size_t slash = text_.rfind('\\');
    return slash == std::string::npos ? std::string_view() : std::string_view(text_).substr(0, slash + 1);
}

} // namespace native
