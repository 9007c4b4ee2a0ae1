#pragma once
// The pictures the game's --capture writes, checked against small references made by this
// build and checked in beside the tests (plain-text PPM, readable in a diff).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace native::test
{

namespace fs = std::filesystem;

// An RGB picture, top row first.
struct Picture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// The 32-bit bitmap --capture writes (bottom-up, or top-down with a negative height).
inline Picture ReadCapture(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture picture;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
    {
        return picture;
    }
    std::uint32_t offset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    std::memcpy(&width, bytes.data() + 18, 4);
    std::memcpy(&height, bytes.data() + 22, 4);
    const bool topDown = height < 0;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(topDown ? -height : height);
    if (bytes.size() < offset + std::uint64_t{picture.width} * picture.height * 4)
    {
        return {};
    }
    for (std::uint32_t row = 0; row < picture.height; ++row)
    {
        const std::uint32_t stored = topDown ? row : picture.height - 1 - row;
        const char* p = bytes.data() + offset + std::uint64_t{stored} * picture.width * 4;
        for (std::uint32_t column = 0; column < picture.width; ++column, p += 4)
        {
            picture.rgb.insert(picture.rgb.end(),
                               {static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[1]),
                                static_cast<std::uint8_t>(p[0])});
        }
    }
    return picture;
}

// Averages factor x factor blocks: small enough to check in, coarse enough that the software
// rasteriser's last-bit differences vanish.
inline Picture Shrink(const Picture& picture, std::uint32_t factor)
{
    Picture small;
    small.width = picture.width / factor;
    small.height = picture.height / factor;
    for (std::uint32_t y = 0; y < small.height; ++y)
    {
        for (std::uint32_t x = 0; x < small.width; ++x)
        {
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                std::uint32_t sum = 0;
                for (std::uint32_t dy = 0; dy < factor; ++dy)
                {
                    for (std::uint32_t dx = 0; dx < factor; ++dx)
                    {
                        sum += picture.rgb[((y * factor + dy) * picture.width + x * factor + dx) * 3 + c];
                    }
                }
                small.rgb.push_back(
                    static_cast<std::uint8_t>((sum + factor * factor / 2) / (factor * factor)));
            }
        }
    }
    return small;
}

// Plain-text PPM (P3): the reference stays readable in a diff.
inline void WritePpm(const fs::path& path, const Picture& picture)
{
    std::ofstream out(path);
    out << "P3\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
    {
        out << static_cast<int>(picture.rgb[i]) << ((i + 1) % (3 * picture.width) == 0 ? '\n' : ' ');
    }
}

inline Picture ReadPpm(const fs::path& path)
{
    std::ifstream in(path);
    std::string magic;
    Picture picture;
    int maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P3" || maximum != 255)
    {
        return {};
    }
    for (int value = 0; in >> value;)
    {
        picture.rgb.push_back(static_cast<std::uint8_t>(value));
    }
    return picture;
}

// Compares the 1280 x 720 capture, shrunk by `factor`, with the reference: a block may differ
// a little anywhere, at most `farPercent` % of them (1 unless a picture says otherwise) by more
// than 12. With KORVAN_UPDATE_REFERENCES=1 the reference is rewritten instead and the test is
// marked skipped.
// A rectangle of the shrunk picture, in blocks, left out of the comparison.
struct BlockRect
{
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;  // past the last block
    std::uint32_t bottom = 0; // past the last block
};

inline void ExpectMatchesReference(const fs::path& capturePath, const fs::path& reference, std::uint32_t factor,
                                   std::size_t farPercent = 1, const std::vector<BlockRect>& ignored = {})
{
    const Picture capture = ReadCapture(capturePath);
    ASSERT_EQ(capture.width, 1280u) << capturePath;
    ASSERT_EQ(capture.height, 720u);
    const Picture small = Shrink(capture, factor);
    const char* update = std::getenv("KORVAN_UPDATE_REFERENCES");
    if (update != nullptr && std::string(update) == "1")
    {
        WritePpm(reference, small);
        GTEST_SKIP() << "reference rewritten: " << reference;
    }
    const Picture expected = ReadPpm(reference);
    ASSERT_EQ(expected.width, small.width) << reference;
    ASSERT_EQ(expected.height, small.height);
    ASSERT_EQ(expected.rgb.size(), small.rgb.size());
    // A block may differ a little anywhere; only a few may differ by more.
    std::size_t far = 0;
    for (std::size_t i = 0; i < small.rgb.size(); i += 3)
    {
        const std::size_t block = i / 3;
        const std::uint32_t x = static_cast<std::uint32_t>(block % small.width);
        const std::uint32_t y = static_cast<std::uint32_t>(block / small.width);
        if (std::any_of(ignored.begin(), ignored.end(), [&](const BlockRect& r)
                        { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }))
        {
            continue;
        }
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c)
        {
            worst = std::max(
                worst, std::abs(static_cast<int>(small.rgb[i + c]) - static_cast<int>(expected.rgb[i + c])));
        }
        far += worst > 12 ? 1 : 0;
    }
    EXPECT_LE(far, small.rgb.size() / 3 * farPercent / 100)
        << "blocks that differ by more than 12 from " << reference;
}

} // namespace native::test
