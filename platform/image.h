#pragma once
// Picture codecs the Windows Imaging Component supplies on Windows. Here: JPEG through
// libjpeg-turbo, whose headers stay inside image.cpp. Decoding is stateless and may run on
// several threads at once.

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

// True when the bytes start with the JPEG start-of-image marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

// Decodes a baseline or progressive JPEG (grey, YCbCr, RGB or CMYK) to RGBA with alpha 255.
// Throws PictureTooLarge when a zero size or a size over the limits is declared, and
// PictureDecodeError (kWincodecErrBadImage) for damaged data.
DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureLimits& limits);

// Encodes RGBA pixels (alpha dropped) as a baseline JPEG of the given quality (1..100), for
// tools and tests that need a picture to decode. Throws std::runtime_error on a bad size.
std::vector<std::uint8_t> EncodeJpeg(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height, int quality);

} // namespace platform
