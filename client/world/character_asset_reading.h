#pragma once
// The reading rules every original character file shares (ALT action tables, ANI clips, 3DC and
// 3DO meshes, ITM and MLT part tables, MON catalogs): a size cap, a little-endian cursor that
// checks every read against the end, element counts checked against a limit and against the
// smallest size their elements can have (so an impossible count is refused before anything is
// allocated), references that must be plain printable file names, and checked scalars. The
// readers take the whole file's bytes and open nothing themselves.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace native
{

// A character file may be exactly 32 MiB; one byte more is refused.
inline constexpr std::uint64_t kMaxCharacterAssetBytes = 0x2000000;
// A reference field holds at most this many bytes.
inline constexpr std::uint32_t kMaxCharacterReferenceBytes = 256;
// Checked scalars are finite and at most this far from zero.
inline constexpr float kMaxCharacterAssetScalar = 1.0e8f;

// Throws "Character asset exceeds 32 MiB" for a longer file.
void CheckCharacterAssetSize(std::span<const std::uint8_t> bytes);

// True when the bytes are the cooked twin under the tag ("NCHR", "NANI", "NMSH"): at least 16
// bytes beginning with it. The cooked twin replaces the original file under the same name.
bool IsCookedCharacterAsset(std::span<const std::uint8_t> bytes, const char* tag) noexcept;

// Every read throws "Truncated character asset" when its bytes run past the end; nothing is
// padded or aligned.
class CharacterAssetCursor
{
  public:
    explicit CharacterAssetCursor(std::span<const std::uint8_t> bytes, std::uint64_t position = 0);

    std::uint64_t position() const { return position_; }
    // Moves back to a position read before (never past the end).
    void rewind(std::uint64_t position);
    std::uint64_t size() const { return bytes_.size(); }
    std::uint64_t remaining() const { return bytes_.size() - position_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::int32_t readI32();
    float readF32();
    // A finite f32 of magnitude at most 1e8, else "Nonfinite or excessive character asset scalar".
    float readScalar();
    // The next n bytes, which the caller reads itself; the cursor moves past them.
    std::span<const std::uint8_t> take(std::uint64_t n);

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// Reads a u32 count and accepts it when it is at most the limit and count x width bytes remain
// after it; width is the smallest size of one element. Otherwise throws "Invalid character asset
// count/extent at byte <offset of the count>: count=<n>, limit=<l>, width=<w>, remaining=<r>".
std::uint32_t ReadCharacterCount(CharacterAssetCursor& cursor, std::uint32_t limit, std::uint64_t width);

// A reference field (u32 length of at most 256, then the bytes): the text up to the first zero
// byte, or the whole field without one; the cursor moves past the whole field. Throws "Invalid
// character asset reference encoding/termination" for a control byte or 0x7F in the text and
// "Character reference must be a safe basename" for a path, a drive or "." / "..".
std::string ReadCharacterReference(CharacterAssetCursor& cursor);

// As ReadCharacterReference, but a field that is no usable reference reads as an empty text;
// only a field that runs past the end still throws.
std::string ReadLenientCharacterReference(CharacterAssetCursor& cursor);

// Throws "Truncated character asset" when fewer than n bytes remain.
void SkipCharacterBytes(CharacterAssetCursor& cursor, std::uint64_t n);

// Throws "Unsupported trailing character asset bytes" unless the cursor stands at the end.
void RequireCharacterAssetEnd(const CharacterAssetCursor& cursor);

} // namespace native
