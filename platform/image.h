#pragma once
// Picture codecs the Windows Imaging Component supplies on Windows. Here: JPEG through
// libjpeg-turbo, PNG through libpng, GIF through giflib (their headers stay inside the layer's
// image_*.cpp files), and our own readers of Windows bitmaps and Truevision TGA. Decoding is
// stateless and may run on several threads at once.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform
{

// WIC's HRESULTs for a stream no installed codec recognises and for a recognised but damaged one.
inline constexpr std::int32_t kWincodecErrComponentNotFound = static_cast<std::int32_t>(0x88982F50u);
inline constexpr std::int32_t kWincodecErrBadImage = static_cast<std::int32_t>(0x88982F60u);

// Size caps a caller checks before any pixel is decoded, so a header that claims a huge picture
// costs nothing.
struct PictureLimits
{
    std::uint32_t maxWidth = 0;
    std::uint32_t maxHeight = 0;
    std::uint64_t maxBytes = 0; // of the decoded RGBA pixels
};

// A decoded picture: rows of 4-byte R, G, B, A pixels, top row first, no padding.
struct DecodedPicture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The picture's header promised more than the limits allow; nothing was decoded.
class PictureTooLarge : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// A codec refused the bytes. hresult() is the WIC code a Windows build would have reported.
class PictureDecodeError : public std::runtime_error
{
  public:
    PictureDecodeError(const std::string& what, std::int32_t hresult) : std::runtime_error(what), hresult_(hresult) {}
    std::int32_t hresult() const { return hresult_; }

  private:
    std::int32_t hresult_;
};

// The picture never showed an image: a GIF whose stream ends before its first frame.
class PictureHasNoFrame : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

enum class PictureFormat
{
    Unknown,
    Jpeg,
    Png,
    Gif,
    Bitmap,
    Tga,
};

// Recognises a picture by its first bytes, as a codec chooser does: the JPEG, PNG and GIF
// signatures, "BM", and (having no signature) a TGA header whose fields all make sense.
PictureFormat SniffPictureFormat(std::span<const std::uint8_t> bytes);

// Decodes the first frame of a picture of any format above to RGBA (straight alpha). Throws
// PictureTooLarge (a zero size or one over the limits, before any pixel is decoded),
// PictureHasNoFrame, PictureDecodeError with kWincodecErrBadImage for damaged data, or with
// kWincodecErrComponentNotFound when no format is recognised.
DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// True when the bytes start with the JPEG start-of-image marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

// Decodes a baseline or progressive JPEG (grey, YCbCr, RGB or CMYK) to RGBA with alpha 255.
// Throws PictureTooLarge when a zero size or a size over the limits is declared, and
// PictureDecodeError (kWincodecErrBadImage) for damaged data.
DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// PNG of every colour type and bit depth, interlaced or not. A 16-bit file without gamma
// information is taken as sRGB, as 8-bit ones are (the high byte, rounded).
DecodedPicture DecodePng(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// The first frame of a GIF (87a or 89a), at the frame's own size, interlaced or not; the
// transparent index of its graphic control extension gets alpha 0.
DecodedPicture DecodeGif(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// A Windows bitmap: core (12-byte) or info headers of 40 bytes and more; 1, 4 and 8 bits with a
// palette (plain, or run-length RLE8/RLE4 bottom-up), 16 bits (5-5-5 or bit-field masks), 24
// bits, 32 bits (the fourth byte ignored, or bit-field masks where an alpha mask counts);
// bottom-up or top-down rows.
DecodedPicture DecodeBitmap(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// A Truevision TGA: colour-mapped (8-bit indices into 15-, 16-, 24- or 32-bit entries),
// true colour (15, 16, 24 or 32 bits) or grey (8 bits, or 16 with alpha), plain or
// run-length; any of the four origins. 32-bit pixels keep their alpha; 16-bit ones their
// alpha bit when the descriptor declares an attribute bit.
DecodedPicture DecodeTga(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// Encodes RGBA pixels (alpha dropped) as a baseline JPEG of the given quality (1..100), for
// tools and tests that need a picture to decode. Throws std::runtime_error on a bad size.
std::vector<std::uint8_t> EncodeJpeg(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height, int quality);

// Encodes rows of 3-byte B, G, R pixels, top row first (WIC's 24bpp BGR), as a baseline JPEG of
// the given quality (1..100): the screenshot encoder. Throws std::runtime_error on a bad size or
// a failed encode.
std::vector<std::uint8_t> EncodeJpegBgr(std::span<const std::uint8_t> bgr, std::uint32_t width,
                                        std::uint32_t height, int quality);

} // namespace platform
