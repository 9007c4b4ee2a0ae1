#pragma once
// Rules for asset names (relative UTF-16 paths with backslashes), the checked entry-name
// bytes that packs and the original archive are keyed by, and the asset layer's error.

#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

// Throws std::runtime_error carrying the fixed text; every fixed message of the asset
// layer is raised through here.
[[noreturn]] void RaiseAssetError(const std::string& text);

// Returns the name when it is a plain relative path; throws "Asset name must be a relative
// path without streams" or "Invalid asset path component".
std::u16string_view ValidateAssetPath(std::u16string_view name);

// Throws `message` unless the name is one file name without a folder part (an empty name
// passes).
void RequireSingleFileName(std::u16string_view name, const char* message);

// The rules for the bytes of an entry name ("KVPAK invalid entry name", "KVPAK unsafe entry
// name", "KVPAK reserved entry name").
void KvpakCheckEntryName(std::string_view bytes);

// The entry name of an asset name: validated, converted to the ANSI code page without
// best-fit or default characters, checked with KvpakCheckEntryName.
std::string KvpakEntryName(std::u16string_view assetName);

std::string AsciiUpper(std::string_view bytes);
std::u16string AsciiUpper(std::u16string_view text);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);

// The normalised lookup key of an asset name: the entry name with a-z upper-cased, so
// case does not matter and the backslash is the one separator. Packs hash it; the
// original archive compares it.
class AssetNameKey
{
  public:
    static AssetNameKey fromAssetName(std::u16string_view assetName);
    // From entry-name bytes that already passed the rules.
    static AssetNameKey fromEntryBytes(std::string_view bytes);

    const std::string& text() const { return text_; }
    // The part after the last backslash.
    std::string_view fileName() const;
    // The part up to and including the last backslash (empty without one).
    std::string_view folder() const;

  private:
    explicit AssetNameKey(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace native
