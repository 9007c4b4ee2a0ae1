/*
 * Picks a picture's decoder from its leading bytes, and uses libjpeg to turn JPEG data into RGBA
 * pixels and pixel rows into JPEG data. DecodePicture sniffs the format and hands the same bytes
 * and limits to the matching decoder. DecodeJpeg runs RunDecompress twice over one decompressor:
 * first for the header, then, once the declared size has passed the limits and the pixel buffer
 * exists, for the scanlines. Both encoders check their sizes and meet in CompressRows. Decoding
 * failures leave libjpeg by a long jump and become C++ exceptions only after RunDecompress has
 * returned.
 */
#include "platform/image.h"
#include "platform/image_checks.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <jpeglib.h>

namespace platform
{
namespace
{

// libjpeg reports errors through a callback that must not return; it jumps back to the call
// that set the jump point, and the message is kept for the exception thrown there.
struct JpegErrors
{
    // Must stay the first member: OnJpegError casts libjpeg's pointer to this manager back to the
    // whole JpegErrors.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's default output, which would print warnings to stderr.
void QuietJpegMessage(j_common_ptr) {}

void InstallErrors(JpegErrors& errors)
{
    // jpeg_std_error fills in the whole handler table, so the two replacements must come after it.
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.output_message = QuietJpegMessage;
}

// Destroys a decompressor on every way out, the jump back included.
struct DecompressGuard
{
    jpeg_decompress_struct* info = nullptr;
    ~DecompressGuard()
    {
        if (info != nullptr)
        {
            jpeg_destroy_decompress(info);
        }
    }
};

struct CompressGuard
{
    jpeg_compress_struct* info = nullptr;
    ~CompressGuard()
    {
        if (info != nullptr)
        {
            jpeg_destroy_compress(info);
        }
    }
};

// Header must run before Pixels on the same decompressor, because Pixels relies on the data source
// and output colours set there.
enum class Stage
{
    Header,
    Pixels,
};

// Runs the header read (and, in the pixel stage, the decoding into out) under the jump point.
// Returns false with errors.message set when libjpeg refused the data. Kept free of objects with
// destructors between the jump point and the jump.
bool RunDecompress(jpeg_decompress_struct& info, JpegErrors& errors, std::span<const std::uint8_t> bytes, Stage stage,
                   std::uint8_t* out, std::size_t rowBytes)
{
    if (setjmp(errors.jump) != 0)
    {
        return false;
    }
    if (stage == Stage::Header)
    {
        // The memory source only points at the bytes, so they must stay alive through the Pixels
        // call too.
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_RGBA;
        // libjpeg does not convert CMYK or YCCK to RGB itself. These come out as four ink bytes,
        // which fit the same 4-byte pixel slots and become RGBA in the row loop below.
        if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        {
            info.out_color_space = JCS_CMYK;
        }
        return true;
    }
    jpeg_start_decompress(&info);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = out + static_cast<std::size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk)
        {
            // Adobe writes inverted CMYK; the plain product of the inverted inks is the colour.
            for (std::size_t x = 0; x < info.output_width; ++x)
            {
                std::uint8_t* pixel = row + x * 4;
                // K is read first because its byte becomes alpha. A colour byte of 200 with K 128
                // gives 200 * 128 / 255 = 100, rounded down; K 0 gives black.
                const unsigned k = pixel[3];
                pixel[0] = static_cast<std::uint8_t>(pixel[0] * k / 255);
                pixel[1] = static_cast<std::uint8_t>(pixel[1] * k / 255);
                pixel[2] = static_cast<std::uint8_t>(pixel[2] * k / 255);
                pixel[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

[[noreturn]] void ThrowBadJpeg(const JpegErrors& errors)
{
    throw PictureDecodeError(std::string("JPEG decode failed: ") + errors.message, kWincodecErrBadImage);
}

} // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> bytes)
{
    const auto startsWith = [&](std::string_view signature) {
        return bytes.size() >= signature.size() &&
               std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    };
    if (LooksLikeJpeg(bytes))
    {
        return PictureFormat::Jpeg;
    }
    // The 8-byte PNG signature holds no zero byte, so the string_view built from the literal keeps
    // its full length.
    if (startsWith("\x89PNG\r\n\x1a\n"))
    {
        return PictureFormat::Png;
    }
    if (startsWith("GIF87a") || startsWith("GIF89a"))
    {
        return PictureFormat::Gif;
    }
    if (startsWith("BM"))
    {
        return PictureFormat::Bitmap;
    }
    return SniffTga(bytes);
}

DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    switch (SniffPictureFormat(bytes))
    {
    case PictureFormat::Jpeg:
        return DecodeJpeg(bytes, limits);
    case PictureFormat::Png:
        return DecodePng(bytes, limits);
    case PictureFormat::Gif:
        return DecodeGif(bytes, limits);
    case PictureFormat::Bitmap:
        return DecodeBitmap(bytes, limits);
    case PictureFormat::Tga:
        return DecodeTga(bytes, limits);
    case PictureFormat::Unknown:
        break;
    }
    throw PictureDecodeError("No decoder recognises the picture", kWincodecErrComponentNotFound);
}

DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureLimits& limits)
{
    // Empty input is refused before any libjpeg object exists, so there is nothing to destroy yet.
    if (bytes.empty())
    {
        throw PictureDecodeError("JPEG decode failed: no data", kWincodecErrBadImage);
    }
    jpeg_decompress_struct info{};
    JpegErrors errors;
    InstallErrors(errors);
    info.err = &errors.manager;
    jpeg_create_decompress(&info);
    // From here on every throw, a failed pixel allocation included, releases libjpeg's memory
    // through the guard.
    DecompressGuard guard{&info};

    if (!RunDecompress(info, errors, bytes, Stage::Header, nullptr, 0))
    {
        ThrowBadJpeg(errors);
    }
    const std::uint32_t width = info.image_width;
    const std::uint32_t height = info.image_height;
    // Widened to 64 bits before multiplying: 40000 x 40000 pixels need 6,400,000,000 bytes, more
    // than 32 bits can hold.
    const std::uint64_t decodedBytes = std::uint64_t{width} * height * 4;
    // A limit left at 0 refuses every picture rather than lifting the cap.
    if (width == 0 || height == 0 || width > limits.maxWidth || height > limits.maxHeight ||
        decodedBytes > limits.maxBytes)
    {
        throw PictureTooLarge("JPEG picture of " + std::to_string(width) + " x " + std::to_string(height) +
                              " exceeds the limits");
    }

    DecodedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(static_cast<std::size_t>(decodedBytes), 0);
    if (!RunDecompress(info, errors, bytes, Stage::Pixels, picture.rgba.data(), std::size_t{width} * 4))
    {
        ThrowBadJpeg(errors);
    }
    return picture;
}

namespace
{

// One baseline JPEG from rows of `components` bytes per pixel in the given libjpeg layout.
std::vector<std::uint8_t> CompressRows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                       int components, J_COLOR_SPACE space, int quality)
{
    jpeg_compress_struct info{};
    JpegErrors errors;
    InstallErrors(errors);
    info.err = &errors.manager;
    jpeg_create_compress(&info);
    CompressGuard guard{&info};

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = false;
    if (setjmp(errors.jump) == 0)
    {
        // Given a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
        // needed.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = width;
        info.image_height = height;
        info.input_components = components;
        info.in_color_space = space;
        // The defaults depend on in_color_space, so that is set first; they also choose a quality,
        // so jpeg_set_quality must follow.
        jpeg_set_defaults(&info);
        // Out-of-range qualities are clamped: 0 becomes 1 and 150 becomes 100. The TRUE keeps
        // quantisation entries within 8 bits, as baseline JPEG requires.
        jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
        jpeg_start_compress(&info, TRUE);
        const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(components);
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = const_cast<std::uint8_t*>(pixels) + std::size_t{info.next_scanline} * stride;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        ok = true;
    }
    std::vector<std::uint8_t> out;
    if (ok)
    {
        out.assign(buffer, buffer + size);
    }
    std::free(buffer);
    if (!ok)
    {
        throw std::runtime_error(std::string("JPEG encode failed: ") + errors.message);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                     int quality)
{
    // 65500 is libjpeg's own limit for a side. The exact size match matters because CompressRows
    // computes row addresses without checking them: 2 x 3 pixels need exactly 24 bytes.
    if (width == 0 || height == 0 || width > 65500 || height > 65500 ||
        rgba.size() != std::size_t{width} * height * 4)
    {
        throw std::runtime_error("JPEG encode: pixel count does not match the size");
    }
    return CompressRows(rgba.data(), width, height, 4, JCS_EXT_RGBA, quality);
}

std::vector<std::uint8_t> EncodeJpegBgr(std::span<const std::uint8_t> bgr, std::uint32_t width, std::uint32_t height,
                                        int quality)
{
    // Three bytes per pixel and no row padding: 2 x 3 pixels need exactly 18 bytes, so rows
    // aligned to 4 bytes must be packed first.
    if (width == 0 || height == 0 || width > 65500 || height > 65500 ||
        bgr.size() != std::size_t{width} * height * 3)
    {
        throw std::runtime_error("JPEG encode: pixel count does not match the size");
    }
    return CompressRows(bgr.data(), width, height, 3, JCS_EXT_BGR, quality);
}

} // namespace platform
