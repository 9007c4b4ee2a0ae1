#pragma once
// The checks every picture reader of the layer shares: the caller's size limits, applied to the
// header's size before any pixel is decoded, and the error a damaged picture raises.

#include "platform/image.h"

#include <cstdint>
#include <string>

namespace platform
{

// Throws PictureTooLarge for a zero size or one over the limits; returns the byte count of the
// decoded RGBA pixels.
inline std::uint64_t CheckPictureSize(const char* format, std::uint64_t width, std::uint64_t height,
                                      const PictureLimits& limits)
{
    // The sides are checked first, so the product of two sides within 32-bit limits cannot overflow.
    if (width == 0 || height == 0 || width > limits.maxWidth || height > limits.maxHeight ||
        width * height * 4 > limits.maxBytes)
    {
        throw PictureTooLarge(std::string(format) + " picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " exceeds the limits");
    }
    return width * height * 4;
}

[[noreturn]] inline void ThrowBadPicture(const char* format, const std::string& detail)
{
    throw PictureDecodeError(std::string(format) + " decode failed: " + detail, kWincodecErrBadImage);
}

// Tga when the bytes start with a TGA header whose fields make sense (image_tga.cpp).
PictureFormat SniffTga(std::span<const std::uint8_t> bytes);

} // namespace platform
