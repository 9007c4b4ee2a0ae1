#include "platform/image.h"
#include "platform/image_checks.h"

#include <png.h>

namespace platform
{
namespace
{

// Frees libpng's reading state on every way out; png_image_free may be called more than once.
struct PngImageGuard
{
    png_image* image = nullptr;
    ~PngImageGuard() { png_image_free(image); }
};

} // namespace

// libpng's simplified reader catches its own errors internally (no jump crosses our frames)
// and reports them through the image's message.
DecodedPicture DecodePng(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    if (bytes.empty())
    {
        ThrowBadPicture("PNG", "no data");
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngImageGuard guard{&image};
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    {
        ThrowBadPicture("PNG", image.message);
    }
    const std::uint64_t decodedBytes = CheckPictureSize("PNG", image.width, image.height, limits);
    image.format = PNG_FORMAT_RGBA;
    // Untagged 16-bit samples are sRGB like untagged 8-bit ones, not linear light, so that a
    // 16-bit copy of a picture shows the same colours.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

    DecodedPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.assign(static_cast<std::size_t>(decodedBytes), 0);
    if (png_image_finish_read(&image, nullptr, picture.rgba.data(), static_cast<png_int_32>(image.width * 4),
                              nullptr) == 0)
    {
        ThrowBadPicture("PNG", image.message);
    }
    return picture;
}

} // namespace platform
