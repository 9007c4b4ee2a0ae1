#pragma once
// Reference pictures of the front-end picture tests: small compressed files beside the tests
// (front_end_references/<name>.kref), made by this build. A test compares its capture with the
// reference within a tolerance (font rasterisers differ slightly between machines); with the
// environment variable KORVAN_UPDATE_REFERENCES=1 it rewrites the reference instead.
//
// File: "KRZ1", u32 width, u32 height, then the RGBA rows as one zstd frame (the platform's
// delta format against an empty source).

#include "platform/delta.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native::test
{

inline std::filesystem::path ReferenceFolder()
{
    if (const char* source = std::getenv("KORVAN_SOURCE_DIR"))
        return std::filesystem::path(source) / "client" / "render" / "front_end_references";
    return std::filesystem::path(__FILE__).parent_path() / "front_end_references";
}

inline std::vector<std::uint8_t> EncodeReference(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                 std::uint32_t height)
{
    std::vector<std::uint8_t> out{'K', 'R', 'Z', '1'};
    for (const std::uint32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    const std::vector<std::uint8_t> packed = platform::CreateDelta({}, rgba);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

inline bool DecodeReference(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rgba,
                            std::uint32_t& width, std::uint32_t& height)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "KRZ1", 4) != 0)
        return false;
    const auto u32 = [&bytes](std::size_t at)
    {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    width = u32(4);
    height = u32(8);
    std::optional<std::vector<std::uint8_t>> unpacked =
        platform::ApplyDelta({}, std::span<const std::uint8_t>(bytes).subspan(12));
    if (!unpacked)
        return false;
    rgba = std::move(*unpacked);
    return rgba.size() == std::size_t(width) * height * 4;
}

// Compares the capture with the named reference (in the folder given, by default this folder's): at most 1% of the pixels may differ by more
// than 48 in a channel, and the mean difference must stay under 3.
inline void ExpectMatchesReference(const std::string& name, const std::vector<std::uint8_t>& rgba,
                                   std::uint32_t width, std::uint32_t height,
                                   const std::filesystem::path& folder = ReferenceFolder())
{
    const std::filesystem::path path = folder / (name + ".kref");
    // KORVAN_REFERENCE_PICTURES=<folder> also keeps each capture there as <name>.ppm, to look at.
    if (const char* keep = std::getenv("KORVAN_REFERENCE_PICTURES"))
    {
        std::ofstream out(std::filesystem::path(keep) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            out.write(reinterpret_cast<const char*>(&rgba[i]), 3);
    }
    const char* update = std::getenv("KORVAN_UPDATE_REFERENCES");
    if (update != nullptr && std::string(update) == "1")
    {
        std::filesystem::create_directories(path.parent_path());
        const std::vector<std::uint8_t> bytes = EncodeReference(rgba, width, height);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no reference picture " << path << " (KORVAN_UPDATE_REFERENCES=1 makes it)";
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> expected;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(DecodeReference(bytes, expected, w, h)) << path;
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    ASSERT_EQ(expected.size(), rgba.size());
    std::size_t far = 0;
    double total = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
    {
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c)
        {
            const int d = std::abs(int(rgba[i + c]) - int(expected[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
        if (worst > 48)
            ++far;
    }
    const std::size_t pixels = rgba.size() / 4;
    EXPECT_LE(far, pixels / 100) << name << ": pixels far from the reference";
    EXPECT_LT(total / double(pixels * 3), 3.0) << name << ": mean difference";
}

} // namespace native::test
