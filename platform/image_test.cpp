/*
 * Tests the JPEG side of the picture layer: a lossy round trip, the size limits and the rejection
 * of damaged input. The JPEG bytes come from the layer's own encoder fed with Gradient, so no
 * sample files are needed and the two directions are exercised together.
 */
#include "platform/image.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = 128;
            p[3] = 17; // dropped by the encoder
        }
    }
    return rgba;
}

// 1 << 26 bytes is exactly 4096 x 4096 x 4, so the byte limit is no tighter than the sides.
const platform::PictureLimits kRoomy{4096, 4096, 1u << 26};

TEST(Jpeg, RoundTripKeepsSizeAndColoursWithOpaqueAlpha)
{
    const auto source = Gradient(37, 21);
    const auto jpeg = platform::EncodeJpeg(source, 37, 21, 95);
    ASSERT_TRUE(platform::LooksLikeJpeg(jpeg));
    const auto picture = platform::DecodeJpeg(jpeg, kRoomy);
    ASSERT_EQ(picture.width, 37u);
    ASSERT_EQ(picture.height, 21u);
    ASSERT_EQ(picture.rgba.size(), source.size());
    // Largest difference in any colour channel; JPEG is lossy, so it is bounded rather than
    // compared exactly.
    int worst = 0;
    for (std::size_t i = 0; i < source.size(); i += 4)
    {
        for (int c = 0; c < 3; ++c)
        {
            worst = std::max(worst, std::abs(int(source[i + c]) - int(picture.rgba[i + c])));
        }
        ASSERT_EQ(picture.rgba[i + 3], 255);
    }
    EXPECT_LT(worst, 24);
}

TEST(Jpeg, LimitsAreCheckedBeforeDecoding)
{
    const auto jpeg = platform::EncodeJpeg(Gradient(64, 32), 64, 32, 80);
    // Each of the three throwing calls breaks one limit by one (64 x 32 x 4 is 8192, against
    // 8191); the last call shows that a size equal to the limits is allowed.
    EXPECT_THROW(platform::DecodeJpeg(jpeg, {63, 4096, 1u << 26}), platform::PictureTooLarge);
    EXPECT_THROW(platform::DecodeJpeg(jpeg, {4096, 31, 1u << 26}), platform::PictureTooLarge);
    EXPECT_THROW(platform::DecodeJpeg(jpeg, {4096, 4096, 64 * 32 * 4 - 1}), platform::PictureTooLarge);
    EXPECT_NO_THROW(platform::DecodeJpeg(jpeg, {64, 32, 64 * 32 * 4}));
}

TEST(Jpeg, DamagedDataIsABadImage)
{
    auto jpeg = platform::EncodeJpeg(Gradient(16, 16), 16, 16, 80);
    // Empty input, a bare JPEG start, a file cut after 40 bytes and the signature of another
    // format must all raise the same error.
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {},
        {0xFF, 0xD8, 0xFF},
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40),
        {'B', 'M', 0, 0},
    };
    for (const auto& bytes : damaged)
    {
        try
        {
            platform::DecodeJpeg(bytes, kRoomy);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        }
        catch (const platform::PictureDecodeError& error)
        {
            EXPECT_EQ(error.hresult(), -2003292320);
        }
    }
}

} // namespace
